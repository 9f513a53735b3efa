/*
 * Pins down how an employee form and a choice made by hand become the outcome of an RKL check. The
 * form is reduced to one check value; lookup refuses when required data are missing or the choice
 * is not an accepted key, and otherwise turns choice and evidence into a status, details and a
 * text. Assistance texts come from the same form but tolerate gaps. Expected values are exact
 * strings, so a change of wording, field order or normalisation shows up as a failure.
 */
#include "services/providers/rkl_provider.h"

#include "services/field_verification_service_constants.h"
#include "services/providers/provider_test_support.h"

namespace {

// The check value of complete_employee(): key=piece pairs joined by | in a fixed order. Blanks
// around the surname go, both dates read year-month-day, "12 34" becomes 1234 and "№ 567890"
// becomes 567890. Several tests compare with this string or derive others from it, so it must
// change together with the form.
const QString COMPLETE_VALUE = QStringLiteral(
    "last_name=Иванов|first_name=Иван|middle_name=Петрович|birth_date=1990-01-31|passport_series=1234|"
    "passport_number=567890|passport_issue_date=2020-05-01");

class RklProviderTest : public ProviderTest {
protected:
    // GoogleTest builds a new fixture for each test, so no provider state carries over from one
    // test to the next.
    ManualRklProvider provider;
};

TEST_F(RklProviderTest, CheckValueIsTheSevenNormalisedPieces) {
    EXPECT_EQ(build_rkl_check_value(complete_employee()), COMPLETE_VALUE);
    // The field map must give the same string under rkl_check as the direct call does, or the
    // value would depend on the path that built it.
    EXPECT_EQ(build_field_values(complete_employee()).value(QStringLiteral("rkl_check")), COMPLETE_VALUE);

    // A missing middle name does not spoil the value: its key stays with nothing after the equals
    // sign, so there are still seven pieces.
    QVariantMap no_middle_name = complete_employee();
    no_middle_name.remove(QStringLiteral("middle_name"));
    EXPECT_EQ(build_rkl_check_value(no_middle_name),
              QStringLiteral("last_name=Иванов|first_name=Иван|middle_name=|birth_date=1990-01-31|"
                             "passport_series=1234|passport_number=567890|passport_issue_date=2020-05-01"));

    // An issue date that cannot be read empties the whole value, not just its own piece.
    QVariantMap unreadable = complete_employee();
    unreadable.insert(QStringLiteral("passport_issue_date"), QStringLiteral("не помню"));
    EXPECT_EQ(build_rkl_check_value(unreadable), QString());
}

// Passports carry letter series ("FA", "AB"): a series keeps its Latin and Cyrillic letters
// and its digits, and loses blanks and punctuation, in the check value, the required-field
// rule and the assistance texts alike. A series of digits reads as its digits, as before.
TEST_F(RklProviderTest, PassportSeriesKeepsItsLettersAndDigits) {
    struct Case {
        QString series;
        QString value; // empty: the series counts as missing
    };
    // Letter case is kept as typed (fa stays fa), and И with a combining breve is joined into the
    // single letter Й. Two rows end up empty: one holds only punctuation, the other Greek letters
    // that merely look like Latin A and B.
    const Case cases[] = {
        {QStringLiteral("12 34"), QStringLiteral("1234")},
        {QStringLiteral("AB"), QStringLiteral("AB")},
        {QStringLiteral("AB 12"), QStringLiteral("AB12")},
        {QStringLiteral(" fa-123."), QStringLiteral("fa123")},
        {QStringLiteral("АБ №12"), QStringLiteral("АБ12")},
        {QStringLiteral("ЁИ\u0306"), QStringLiteral("ЁЙ")}, // a letter and its combining mark
        {QStringLiteral(" - / "), QString()},
        {QStringLiteral("ΑΒ"), QString()}, // Greek letters
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.series.toStdString());
        QVariantMap form = complete_employee();
        form.insert(QStringLiteral("passport_series"), c.series);
        // The rest of the form is complete, so the series must be the one label reported as
        // missing.
        if (c.value.isEmpty()) {
            EXPECT_EQ(build_rkl_check_value(form), QString());
            EXPECT_EQ(provider.get_missing_fields(form), QStringList{QStringLiteral("Серия паспорта")});
            continue;
        }
        // Only the series piece is swapped, which also proves that the other six stay as they
        // were. For "AB 12" it becomes passport_series=AB12; for "12 34" the replacement changes
        // nothing. The copy is needed because replace edits the string in place.
        EXPECT_EQ(build_rkl_check_value(form),
                  QString(COMPLETE_VALUE).replace(QStringLiteral("passport_series=1234"),
                                                  QStringLiteral("passport_series=") + c.value));
        EXPECT_TRUE(provider.get_missing_fields(form).isEmpty());
        // The line breaks at both ends pin the whole passport line: "AB 12" must give exactly
        // "Паспорт: AB12 567890", with nothing before or after it.
        EXPECT_TRUE(provider.build_assistance_payload(form).copy_text.contains(QStringLiteral("\nПаспорт: ") +
                                                                               c.value + QStringLiteral(" 567890\n")));
    }
}

TEST_F(RklProviderTest, MissingDataListsTheLabels) {
    struct Case {
        const char *why;
        QStringList removed;
        QString text;
    };
    // Labels follow the provider's own order. The second row removes number, first name and last
    // name, yet its text lists surname, first name, number. That is not the map's key order
    // either, where first_name sorts before last_name.
    const Case cases[] = {
        {"no issue date", {QStringLiteral("passport_issue_date")},
         QStringLiteral("Для проверки РКЛ заполните поля:\n- Дата выдачи паспорта")},
        {"no names, no passport number",
         {QStringLiteral("passport_number"), QStringLiteral("first_name"), QStringLiteral("last_name")},
         QStringLiteral("Для проверки РКЛ заполните поля:\n- Фамилия\n- Имя\n- Номер паспорта")},
        {"everything missing but the middle name",
         {QStringLiteral("last_name"), QStringLiteral("first_name"), QStringLiteral("birth_date"),
          QStringLiteral("passport_series"), QStringLiteral("passport_number"), QStringLiteral("passport_issue_date")},
         QStringLiteral("Для проверки РКЛ заполните поля:\n- Фамилия\n- Имя\n- Дата рождения\n- Серия паспорта\n"
                        "- Номер паспорта\n- Дата выдачи паспорта")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Each row starts from a full form, so the keys removed for one row are back for the next.
        QVariantMap form = complete_employee();
        for (const QString &key : c.removed) {
            form.remove(key);
        }
        // The choice is an accepted one, so the refusal can come only from the missing data: a
        // valid choice does not make up for an incomplete form.
        const ProviderResult result =
            provider.lookup(form, QVariantMap{{QStringLiteral("manual_choice"), QStringLiteral("not_found")}});
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.status, QStringLiteral("ошибка"));
        EXPECT_EQ(result.result_text, c.text);
        EXPECT_EQ(result.field_name, QStringLiteral("rkl_check"));
        // An incomplete form has no check value, so the fields that would carry it stay empty.
        EXPECT_TRUE(result.field_value.isEmpty());
        EXPECT_TRUE(result.raw_value.isEmpty());
        EXPECT_TRUE(result.normalized_values.isEmpty());
        // The map is compared whole, so an extra key would fail here. The outer parentheses keep
        // the preprocessor from splitting the braced list at its commas.
        EXPECT_EQ(result.details, (QVariantMap{{QStringLiteral("result_code"), QStringLiteral("rkl_missing_data")},
                                               {QStringLiteral("status_label"), QStringLiteral("Нужны данные")}}));
        // Failures too rest on the official page.
        EXPECT_TRUE(result.is_assisted);
        EXPECT_EQ(result.raw_reference, RKL_OFFICIAL_URL);
        EXPECT_EQ(result.source_name, QStringLiteral("Официальный реестр МВД (ассистированный режим)"));
        EXPECT_EQ(result.checked_at, PINNED_TIMESTAMP);
        // Holds because every key removed above is a required one: 1, 3 and 6 labels for the three
        // rows. A row that removed an optional key would need a count of its own.
        EXPECT_EQ(provider.get_missing_fields(form).size(), c.removed.size());
    }
}

TEST_F(RklProviderTest, ChoiceOutsideTheThreeIsRefused) {
    // No choice, a word that is not a key, and a key in the wrong case are refused alike. Keys
    // match exactly, so CONFIRMED is not confirmed, and found is not a choice although a result
    // code is called rkl_found.
    for (const QVariantMap &payload : {QVariantMap(), QVariantMap{{QStringLiteral("manual_choice"), QStringLiteral("found")}},
                                       QVariantMap{{QStringLiteral("manual_choice"), QStringLiteral("CONFIRMED")}}}) {
        SCOPED_TRACE(payload.value(QStringLiteral("manual_choice")).toString().toStdString());
        const ProviderResult result = provider.lookup(complete_employee(), payload);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.status, QStringLiteral("ошибка"));
        // Unlike the refusal for missing data, this one has a complete form behind it, so the
        // check value is kept in all three fields although the lookup failed.
        EXPECT_EQ(result.field_value, COMPLETE_VALUE);
        EXPECT_EQ(result.raw_value, COMPLETE_VALUE);
        EXPECT_EQ(result.normalized_value, COMPLETE_VALUE);
        EXPECT_EQ(result.result_text, QStringLiteral("Не выбран результат проверки РКЛ."));
        // The state stays pending and a next step is given, since choosing a result is all that is
        // still needed to finish the check.
        EXPECT_EQ(result.details,
                  (QVariantMap{
                      {QStringLiteral("result_code"), QStringLiteral("rkl_missing_choice")},
                      {QStringLiteral("workflow_state"), QStringLiteral("pending")},
                      {QStringLiteral("status_label"), QStringLiteral("Требуется результат")},
                      {QStringLiteral("next_step_hint"),
                       QStringLiteral("Откройте официальный сервис МВД и выберите итоговый результат проверки РКЛ.")},
                  }));
        EXPECT_TRUE(result.is_assisted);
        EXPECT_EQ(result.raw_reference, RKL_OFFICIAL_URL);
    }
}

TEST_F(RklProviderTest, ChosenResultsByChoiceAndEvidence) {
    const QString found_summary =
        QStringLiteral("По результатам ассистированной проверки через официальный сервис МВД работник найден в РКЛ.");
    const QString not_found_summary =
        QStringLiteral("По результатам ассистированной проверки через официальный сервис МВД работник не найден в РКЛ.");
    const QString info_summary = QStringLiteral(
        "Ассистированная проверка РКЛ выполнена, но результат требует повторной проверки или уточнения.");
    const QString evidence_hint = QStringLiteral("При необходимости приложите доказательство проверки РКЛ.");
    // Starts with a line break because the evidence line is appended to the summary.
    const QString no_evidence = QStringLiteral("\nДоказательство проверки не приложено.");

    struct Case {
        const char *why;
        QVariantMap payload;
        QString status;
        QString code;
        QString status_label;
        // Differs from status_label in the unresolved row: the status says that a repeat is
        // needed, the result that nothing could be established.
        QString result_label;
        QString workflow_state;
        // True for the info choice alone, which also leaves the workflow pending; the other two
        // choices finish it.
        bool needs_recheck;
        QString hint;
        QString text;
    };
    // The choice decides status, code, labels and summary; the evidence decides the second line of
    // the text. In the two not_found rows it also decides the hint: without evidence the hint asks
    // for it, with a chosen file it is empty. The info row keeps asking for a repeat even though
    // evidence is stored under id 3, and its comment becomes the third line.
    const Case cases[] = {
        {"found", {{QStringLiteral("manual_choice"), QStringLiteral("confirmed")}}, QStringLiteral("подтверждено"),
         QStringLiteral("rkl_found"), QStringLiteral("Найден в РКЛ"), QStringLiteral("Найден в РКЛ"),
         QStringLiteral("confirmed"), false, evidence_hint, found_summary + no_evidence},
        {"not found with a chosen file",
         {{QStringLiteral("manual_choice"), QStringLiteral("not_found")},
          {QStringLiteral("pending_evidence_file_path"), QStringLiteral("/home/u/rkl.png")}},
         QStringLiteral("не найдено"), QStringLiteral("rkl_not_found"), QStringLiteral("Не найден в РКЛ"),
         QStringLiteral("Не найден в РКЛ"), QStringLiteral("confirmed"), false, QString(),
         not_found_summary
             + QStringLiteral("\nФайл доказательства выбран и будет привязан после сохранения карточки.")},
        {"not found without evidence", {{QStringLiteral("manual_choice"), QStringLiteral("not_found")}},
         QStringLiteral("не найдено"), QStringLiteral("rkl_not_found"), QStringLiteral("Не найден в РКЛ"),
         QStringLiteral("Не найден в РКЛ"), QStringLiteral("confirmed"), false, evidence_hint,
         not_found_summary + no_evidence},
        {"unresolved with stored evidence and a comment",
         {{QStringLiteral("manual_choice"), QStringLiteral("info")},
          {QStringLiteral("evidence_attachment_id"), 3},
          {QStringLiteral("verification_comment"), QStringLiteral("сайт не отвечал")}},
         QStringLiteral("справочно"), QStringLiteral("rkl_unresolved"), QStringLiteral("Требует повторной проверки"),
         QStringLiteral("Не удалось установить"), QStringLiteral("pending"), true,
         QStringLiteral("Повторите проверку РКЛ или приложите подтверждение, если оно уже получено."),
         info_summary + QStringLiteral("\nДоказательство приложено.\nКомментарий: сайт не отвечал")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const ProviderResult result = provider.lookup(complete_employee(), c.payload);
        // Every accepted choice is a success, even info: the finding itself is carried by status
        // and result_code, so success must not be read as a good result for the employee.
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.source_name, QStringLiteral("Официальный реестр МВД (ассистированный режим)"));
        EXPECT_EQ(result.field_value, COMPLETE_VALUE);
        EXPECT_TRUE(result.normalized_values.isEmpty());
        EXPECT_TRUE(result.suggested_field_updates.isEmpty());
        EXPECT_TRUE(result.is_assisted);
        EXPECT_FALSE(result.is_live);
        EXPECT_EQ(result.raw_reference, RKL_OFFICIAL_URL);
        EXPECT_EQ(result.checked_at, PINNED_TIMESTAMP);
        EXPECT_EQ(result.result_text, c.text);
        const QVariantMap &d = result.details;
        EXPECT_EQ(d.value(QStringLiteral("result_code")), c.code);
        EXPECT_EQ(d.value(QStringLiteral("status_label")), c.status_label);
        EXPECT_EQ(d.value(QStringLiteral("result_label")), c.result_label);
        EXPECT_EQ(d.value(QStringLiteral("workflow_state")), c.workflow_state);
        EXPECT_EQ(d.value(QStringLiteral("needs_recheck")), c.needs_recheck);
        EXPECT_EQ(d.value(QStringLiteral("next_step_hint")), c.hint);
        EXPECT_EQ(d.value(QStringLiteral("evidence_attachment_type")), QStringLiteral("rkl_evidence"));
        // The details alone must be enough to rebuild the text, so the state of the evidence and
        // the comment have to be kept in them. If one were dropped there, the two texts would
        // drift apart.
        EXPECT_EQ(provider.compose_result_text(d), c.text);
        expect_no_online_keys(result);
    }
}

TEST_F(RklProviderTest, ChoicesPutNotFoundFirst) {
    // The order is part of the comparison. The keys are the three that lookup accepts, so a key
    // renamed on one side only would offer a choice that is then refused.
    EXPECT_EQ(provider.get_choices(),
              (VerificationChoiceList{
                  {QStringLiteral("not_found"), QStringLiteral("Не найден в РКЛ")},
                  {QStringLiteral("confirmed"), QStringLiteral("Найден в РКЛ")},
                  {QStringLiteral("info"), QStringLiteral("Не удалось установить / нужна повторная проверка")},
              }));
}

TEST_F(RklProviderTest, AssistanceShowsStorageDatesAndDashes) {
    EXPECT_EQ(provider.get_reference_url(), RKL_OFFICIAL_URL);
    EXPECT_TRUE(RKL_OFFICIAL_URL.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(RKL_OFFICIAL_URL.endsWith(QStringLiteral("/rkl")));
    // The page is requested at its ASCII address; the user reads it in its own letters.
    EXPECT_EQ(RKL_OFFICIAL_URL, QStringLiteral("https://xn--b1aew.xn--p1ai/rkl"));

    const AssistancePayload payload = provider.build_assistance_payload(complete_employee());
    EXPECT_EQ(payload.title, QStringLiteral("Проверка РКЛ"));
    EXPECT_EQ(payload.source_name, QStringLiteral("Официальный реестр МВД (ассистированный режим)"));
    EXPECT_EQ(payload.reference_url, RKL_OFFICIAL_URL);
    EXPECT_EQ(payload.instructions,
              QStringLiteral("Откройте официальный сервис МВД, выполните поиск по данным работника и после проверки "
                             "выберите итоговый результат. Если есть файл, скриншот или служебная выписка, приложите "
                             "это как доказательство проверки."));
    // The pieces are normalised as in the check value: dates read year-month-day, and the passport
    // is series, blank, number. No line break follows the last line.
    EXPECT_EQ(payload.copy_text, QStringLiteral("Проверка РКЛ через официальный сервис МВД\n"
                                                "ФИО: Иванов Иван Петрович\n"
                                                "Дата рождения: 1990-01-31\n"
                                                "Паспорт: 1234 567890\n"
                                                "Дата выдачи паспорта: 2020-05-01\n"
                                                "Ссылка: https://мвд.рф/rkl"));

    // Each gap arises in its own way: the series is absent, the number holds no digits, the issue
    // date is no calendar date. Each reads as a dash, so the passport line shows two. The empty
    // middle name gets no dash; the name simply ends after the first name, without a trailing
    // blank. Gaps do not stop the text from being built.
    QVariantMap sparse = complete_employee();
    sparse.remove(QStringLiteral("passport_series"));
    sparse.insert(QStringLiteral("passport_number"), QStringLiteral("нет"));
    sparse.insert(QStringLiteral("passport_issue_date"), QStringLiteral("32.13.2020"));
    sparse.insert(QStringLiteral("middle_name"), QString());
    EXPECT_EQ(provider.build_assistance_payload(sparse).copy_text,
              QStringLiteral("Проверка РКЛ через официальный сервис МВД\nФИО: Иванов Иван\nДата рождения: 1990-01-31\n"
                             "Паспорт: - -\nДата выдачи паспорта: -\nСсылка: https://мвд.рф/rkl"));
}

} // namespace
