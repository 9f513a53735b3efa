/*
 * Checks how a patent's series and number become one comparable value and how the provider turns
 * that value, plus a result chosen by the user, into a recorded answer. lookup first tests that a
 * number is there, then whether the payload holds a known manual_choice. Without one the patent is
 * recorded locally as unconfirmed; with one the answer is marked as assisted and carries evidence
 * keys in its details. compose_result_text rebuilds the shown text from those details alone, so
 * the two must stay in step. Nearly every text, code and label is compared exactly.
 */
#include "services/providers/patent_provider.h"

#include "services/field_verification_service_constants.h"
#include "services/providers/provider_test_support.h"

namespace {

// Takes variants so that a test can pass a null value as well as text. The inserts replace
// whatever the complete employee form already holds under these keys.
QVariantMap patent(const QVariant &series, const QVariant &number) {
    QVariantMap form = complete_employee();
    form.insert(QStringLiteral("patent_series"), series);
    form.insert(QStringLiteral("patent_number"), number);
    // The date is given as day.month.year; the assistance text is expected to show it as
    // 2024-02-15.
    form.insert(QStringLiteral("patent_issue_date"), QStringLiteral("15.02.2024"));
    return form;
}

// Expected twice in an unconfirmed result, as result_text and as summary_text, since no evidence
// or comment line is added in that case.
const QString LOCAL_ONLY_TEXT = QStringLiteral(
    "Серия и номер патента сохранены, но подтверждение по документам еще не получено. Откройте официальный сервис "
    "МВД, выберите результат проверки и при необходимости приложите файл подтверждения.");

// The key under comparison is built in one place and used by both the provider and the field
// comparison. If the two built it differently, a stored check would no longer match the form it
// was made for.
TEST(PatentCheckValueTest, OneRuleForTheProviderAndTheComparison) {
    struct Case {
        QVariant series;
        QVariant number;
        QString value;
    };
    // "77 ПР" and "№ 1234567" are cut to their digits and joined as 77|1234567. The bar appears
    // only when both parts have digits: a series without a number gives 77, and the series "ПР"
    // has none, so the number stands alone. A number that already holds a bar is trimmed and taken
    // whole in place of the joined value, but with an empty series the same input is cut to 1234.
    const Case cases[] = {
        {QStringLiteral("77 ПР"), QStringLiteral("№ 1234567"), QStringLiteral("77|1234567")},
        {QStringLiteral("77"), QStringLiteral(" 12|34 "), QStringLiteral("12|34")}, // a number holding "|" as typed
        {QString(), QStringLiteral("12|34"), QStringLiteral("1234")},
        {QStringLiteral("77"), QString(), QStringLiteral("77")},
        {QVariant(), QStringLiteral("1234567"), QStringLiteral("1234567")},
        {QStringLiteral("ПР"), QStringLiteral("1234567"), QStringLiteral("1234567")},
        {QVariant(), QVariant(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.series.toString() + QStringLiteral(" / ") + c.number.toString()).toStdString());
        const QVariantMap form = patent(c.series, c.number);
        EXPECT_EQ(build_patent_check_value(form), c.value);
        // The combined value is filed under patent_number, although it also contains the series.
        EXPECT_EQ(build_field_values(form).value(QStringLiteral("patent_number")), c.value);
        // Whatever the provider answers, it answers for the value the comparison builds.
        EXPECT_EQ(LocalPatentVerificationProvider().lookup(form).field_value, c.value);
        // Normalising a finished value must leave it unchanged. A rule that kept digits only would
        // turn 77|1234567 into 771234567 and break the match.
        EXPECT_EQ(normalize_check_value(QStringLiteral("patent_number"), c.value), c.value);
    }
}

class PatentProviderTest : public ProviderTest {
protected:
    LocalPatentVerificationProvider provider;
};

// The number is what the check cannot do without. A missing series is accepted, as the next test
// shows, while a series alone still fails, with a code and text of its own.
TEST_F(PatentProviderTest, MissingDataFailsLocallyWithoutAssistance) {
    struct Case {
        QVariant series;
        QVariant number;
        QString field_value;
        QVariantMap normalized_values;
        QString text;
        QString code;
        QString status_label;
    };
    // With nothing given, the map of parts is empty. With only a series, both keys are present and
    // the number is an empty string, so the caller can see which half is lacking.
    const Case cases[] = {
        {QVariant(), QStringLiteral(" "), QString(), QVariantMap(),
         QStringLiteral("Укажите серию и/или номер патента для проверки."), QStringLiteral("patent_missing_data"),
         QStringLiteral("Нужны данные")},
        {QStringLiteral("77"), QString(), QStringLiteral("77"),
         QVariantMap{{QStringLiteral("patent_series"), QStringLiteral("77")},
                     {QStringLiteral("patent_number"), QString()}},
         QStringLiteral("Для проверки патента нужен номер патента."), QStringLiteral("patent_missing_number"),
         QStringLiteral("Нужен номер")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        // A chosen result does not help while the data are missing.
        const ProviderResult result =
            provider.lookup(patent(c.series, c.number), QVariantMap{{QStringLiteral("manual_choice"), QStringLiteral("confirmed")}});
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.status, QStringLiteral("ошибка"));
        EXPECT_EQ(result.field_name, QStringLiteral("patent_number"));
        EXPECT_EQ(result.field_value, c.field_value);
        EXPECT_EQ(result.raw_value, c.field_value);
        EXPECT_EQ(result.normalized_value, c.field_value);
        EXPECT_EQ(result.normalized_values, c.normalized_values);
        EXPECT_EQ(result.result_text, c.text);
        // needs_recheck is false because there is nothing recorded yet to check again; the user
        // has to fill in the data first.
        EXPECT_EQ(result.details, (QVariantMap{{QStringLiteral("result_code"), c.code},
                                               {QStringLiteral("status_label"), c.status_label},
                                               {QStringLiteral("needs_recheck"), false}}));
        // The source stays local and the reference stays empty even though the payload claims
        // "confirmed": the data test comes before the choice is used.
        EXPECT_EQ(result.source_name, QStringLiteral("Локальная проверка"));
        EXPECT_FALSE(result.is_assisted);
        EXPECT_FALSE(result.is_live);
        EXPECT_TRUE(result.raw_reference.isEmpty());
        EXPECT_TRUE(result.suggested_field_updates.isEmpty());
        EXPECT_EQ(result.checked_at, PINNED_TIMESTAMP);
        expect_no_online_keys(result);
    }
}

// An absent choice, an unknown word and a blank one are treated alike. "valid" is not one of the
// offered codes, so it must not pass as a confirmation.
TEST_F(PatentProviderTest, WithoutAKnownChoiceThePatentIsRecordedUnconfirmed) {
    for (const QVariantMap &payload :
         {QVariantMap(), QVariantMap{{QStringLiteral("manual_choice"), QStringLiteral("valid")}},
          QVariantMap{{QStringLiteral("manual_choice"), QStringLiteral("  ")},
                      {QStringLiteral("pending_evidence_file_path"), QStringLiteral("/tmp/x.png")}}}) {
        SCOPED_TRACE(payload.value(QStringLiteral("manual_choice")).toString().toStdString());
        const ProviderResult result = provider.lookup(patent(QVariant(), QStringLiteral("1234567")), payload);
        // Success here means only that the patent was recorded. That it is unconfirmed shows in
        // the status, in the evidence_required state and in needs_recheck.
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.status, QStringLiteral("справочно"));
        EXPECT_EQ(result.field_value, QStringLiteral("1234567"));
        EXPECT_EQ(result.normalized_values, (QVariantMap{{QStringLiteral("patent_series"), QString()},
                                                         {QStringLiteral("patent_number"), QStringLiteral("1234567")}}));
        EXPECT_EQ(result.source_name, QStringLiteral("Локальная проверка"));
        EXPECT_FALSE(result.is_assisted);
        EXPECT_TRUE(result.raw_reference.isEmpty());
        EXPECT_EQ(result.result_text, LOCAL_ONLY_TEXT);
        // The exact map shows that a pending file without a choice leaves no trace: the path from
        // the third payload appears under no key.
        EXPECT_EQ(result.details,
                  (QVariantMap{
                      {QStringLiteral("result_code"), QStringLiteral("patent_local_only")},
                      {QStringLiteral("workflow_state"), QStringLiteral("evidence_required")},
                      {QStringLiteral("status_label"), QStringLiteral("Требуется подтверждение")},
                      {QStringLiteral("result_label"), QStringLiteral("Ожидается проверка по документам")},
                      {QStringLiteral("summary_text"), LOCAL_ONLY_TEXT},
                      {QStringLiteral("needs_recheck"), true},
                      {QStringLiteral("next_step_hint"),
                       QStringLiteral("Откройте официальный сервис МВД, выберите итоговый результат и при возможности "
                                      "приложите подтверждение.")},
                  }));
    }
}

// The choice decides status, code and labels; the evidence decides the second line of the text
// and, for "confirmed" and "not_found", whether a hint is still given.
TEST_F(PatentProviderTest, ChosenResultsByChoiceAndEvidence) {
    const QString no_evidence = QStringLiteral("Доказательство проверки не приложено.");
    const QString file_chosen = QStringLiteral("Файл доказательства выбран и будет привязан после сохранения карточки.");
    const QString confirmed_summary =
        QStringLiteral("Патент подтвержден по результатам ассистированной проверки через официальный сервис МВД.");
    const QString not_found_summary =
        QStringLiteral("По результатам ассистированной проверки через официальный сервис МВД патент не подтвержден.");
    const QString info_summary =
        QStringLiteral("Проверка патента выполнена в ассистированном режиме и сохранена как справочная. При "
                       "необходимости уточните результат дополнительно.");
    const QString info_hint = QStringLiteral("Уточните результат проверки и приложите подтверждение, если оно доступно.");

    struct Case {
        const char *why;
        QVariantMap payload;
        QString status;
        QString code;
        QString status_label;
        QString result_label;
        QString workflow_state;
        // Set only for "info", the choice that leaves the question open.
        bool needs_recheck;
        QString hint;
        QString text;
    };
    // The choice is trimmed before it is matched, so " confirmed " works. A stored attachment or a
    // chosen file empties the hint for the two final choices, but "info" keeps its hint, since the
    // result still needs clarifying. An attachment id of 0 counts as none, so that row reads like
    // one without evidence. workflow_state tells whether the check is settled, not how it ended:
    // "not_found" also gives "confirmed".
    const Case cases[] = {
        {"confirmed without evidence", {{QStringLiteral("manual_choice"), QStringLiteral("confirmed")}},
         QStringLiteral("подтверждено"), QStringLiteral("patent_valid"), QStringLiteral("Подтверждено"),
         QStringLiteral("Патент подтвержден"), QStringLiteral("confirmed"), false,
         QStringLiteral("При необходимости приложите подтверждение проверки патента."),
         confirmed_summary + QLatin1Char('\n') + no_evidence},
        {"confirmed with a chosen file and a comment",
         {{QStringLiteral("manual_choice"), QStringLiteral(" confirmed ")},
          {QStringLiteral("pending_evidence_file_path"), QStringLiteral(" /home/u/check.png ")},
          {QStringLiteral("verification_comment"), QStringLiteral("  проверено 07.03  ")}},
         QStringLiteral("подтверждено"), QStringLiteral("patent_valid"), QStringLiteral("Подтверждено"),
         QStringLiteral("Патент подтвержден"), QStringLiteral("confirmed"), false, QString(),
         confirmed_summary + QLatin1Char('\n') + file_chosen + QStringLiteral("\nКомментарий: проверено 07.03")},
        {"not found with stored evidence",
         {{QStringLiteral("manual_choice"), QStringLiteral("not_found")},
          {QStringLiteral("evidence_attachment_id"), 12},
          {QStringLiteral("evidence_file_name"), QStringLiteral(" скрин.png ")}},
         QStringLiteral("не найдено"), QStringLiteral("patent_not_found"), QStringLiteral("Не подтверждено"),
         QStringLiteral("Патент не подтвержден"), QStringLiteral("confirmed"), false, QString(),
         not_found_summary + QStringLiteral("\nДоказательство приложено: скрин.png.")},
        {"not found, attachment id zero is no evidence",
         {{QStringLiteral("manual_choice"), QStringLiteral("not_found")},
          {QStringLiteral("evidence_attachment_id"), 0}},
         QStringLiteral("не найдено"), QStringLiteral("patent_not_found"), QStringLiteral("Не подтверждено"),
         QStringLiteral("Патент не подтвержден"), QStringLiteral("confirmed"), false,
         QStringLiteral("При необходимости приложите подтверждение результата проверки."),
         not_found_summary + QLatin1Char('\n') + no_evidence},
        {"info keeps its hint even with a file",
         {{QStringLiteral("manual_choice"), QStringLiteral("info")},
          {QStringLiteral("pending_evidence_file_path"), QStringLiteral("/home/u/check.png")}},
         QStringLiteral("справочно"), QStringLiteral("patent_unresolved"), QStringLiteral("Требует уточнения"),
         QStringLiteral("Проверка справочная"), QStringLiteral("pending"), true, info_hint,
         info_summary + QLatin1Char('\n') + file_chosen},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const ProviderResult result = provider.lookup(patent(QStringLiteral("77"), QStringLiteral("1234567")), c.payload);
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.status, c.status);
        // Any of the known choices moves the source from the local check to the official service
        // in assisted mode, even without evidence attached.
        EXPECT_EQ(result.source_name, QStringLiteral("Официальный сервис МВД (ассистированный режим)"));
        EXPECT_TRUE(result.is_assisted);
        EXPECT_FALSE(result.is_live);
        EXPECT_EQ(result.raw_reference, PATENT_OFFICIAL_URL);
        EXPECT_EQ(result.field_value, QStringLiteral("77|1234567"));
        EXPECT_EQ(result.checked_at, PINNED_TIMESTAMP);
        EXPECT_EQ(result.result_text, c.text);
        const QVariantMap &d = result.details;
        EXPECT_EQ(d.value(QStringLiteral("result_code")), c.code);
        EXPECT_EQ(d.value(QStringLiteral("status_label")), c.status_label);
        EXPECT_EQ(d.value(QStringLiteral("result_label")), c.result_label);
        EXPECT_EQ(d.value(QStringLiteral("workflow_state")), c.workflow_state);
        EXPECT_EQ(d.value(QStringLiteral("needs_recheck")), c.needs_recheck);
        EXPECT_EQ(d.value(QStringLiteral("next_step_hint")), c.hint);
        // The summary is the first line of the full text. Taking it from the expected text with
        // section spares the table another column.
        EXPECT_EQ(d.value(QStringLiteral("summary_text")).toString(), c.text.section(QLatin1Char('\n'), 0, 0));
        // The details alone must be enough to rebuild the text, so that it can be composed again
        // after they change, for instance when a chosen file becomes a stored attachment.
        EXPECT_EQ(provider.compose_result_text(d), c.text);
        // Thirteen keys: the seven checked above plus the six for evidence and comment that the
        // next test reads. A new key has to be counted here as well.
        EXPECT_EQ(d.size(), 13);
        expect_no_online_keys(result);
    }
}

TEST_F(PatentProviderTest, EvidenceKeysComeFromThePayloadTrimmed) {
    // A one-digit number is enough: the provider asks for digits but sets no minimum length.
    const ProviderResult plain = provider.lookup(patent(QStringLiteral("77"), QStringLiteral("1")),
                                                 {{QStringLiteral("manual_choice"), QStringLiteral("confirmed")}});
    EXPECT_EQ(plain.details.value(QStringLiteral("evidence_present")), false);
    // value() returns a null variant for an absent key too, so only contains proves that the key
    // is present with a null in it.
    EXPECT_TRUE(plain.details.contains(QStringLiteral("evidence_attachment_id")));
    EXPECT_TRUE(plain.details.value(QStringLiteral("evidence_attachment_id")).isNull());
    // This type is filled in when the payload names none; a type given in the payload replaces it,
    // as the second lookup shows.
    EXPECT_EQ(plain.details.value(QStringLiteral("evidence_attachment_type")), QStringLiteral("patent_evidence"));
    EXPECT_EQ(plain.details.value(QStringLiteral("verification_comment")), QString());
    EXPECT_EQ(plain.details.value(QStringLiteral("evidence_file_name")), QString());
    EXPECT_EQ(plain.details.value(QStringLiteral("pending_evidence_file_path")), QString());

    // The id comes as text and the path is blank. The text "7" must become the integer 7 and count
    // as evidence, while the path is trimmed to an empty string and does not count as a chosen
    // file.
    const ProviderResult linked = provider.lookup(
        patent(QStringLiteral("77"), QStringLiteral("1")),
        {{QStringLiteral("manual_choice"), QStringLiteral("confirmed")},
         {QStringLiteral("evidence_attachment_id"), QStringLiteral("7")},
         {QStringLiteral("evidence_attachment_type"), QStringLiteral("other")},
         {QStringLiteral("pending_evidence_file_path"), QStringLiteral("  ")}});
    EXPECT_EQ(linked.details.value(QStringLiteral("evidence_present")), true);
    EXPECT_EQ(linked.details.value(QStringLiteral("evidence_attachment_id")), qint64(7));
    EXPECT_EQ(linked.details.value(QStringLiteral("evidence_attachment_type")), QStringLiteral("other"));
    EXPECT_EQ(linked.details.value(QStringLiteral("pending_evidence_file_path")), QString());
    // Without a file name the evidence line ends in a full stop right after "приложено", with no
    // colon left hanging.
    EXPECT_EQ(linked.result_text,
              QStringLiteral("Патент подтвержден по результатам ассистированной проверки через официальный сервис МВД.\n"
                             "Доказательство приложено."));
}

// The summary and comment lines drop out when blank after trimming, but the evidence line stays,
// so even empty details give one line of text.
TEST_F(PatentProviderTest, ComposedTextLeavesEmptyLinesOut) {
    struct Case {
        QVariantMap details;
        QString text;
    };
    // In the last row both a stored file and a pending path are present. evidence_present decides,
    // so the text names a.pdf as attached and does not say that a file is still waiting to be
    // linked.
    const Case cases[] = {
        {QVariantMap(), QStringLiteral("Доказательство проверки не приложено.")},
        {{{QStringLiteral("summary_text"), QStringLiteral("  ")},
          {QStringLiteral("verification_comment"), QStringLiteral(" ок ")}},
         QStringLiteral("Доказательство проверки не приложено.\nКомментарий: ок")},
        // Stored evidence wins over a path left behind.
        {{{QStringLiteral("summary_text"), QStringLiteral("Итог.")},
          {QStringLiteral("evidence_present"), true},
          {QStringLiteral("evidence_file_name"), QStringLiteral("a.pdf")},
          {QStringLiteral("pending_evidence_file_path"), QStringLiteral("/tmp/a.pdf")}},
         QStringLiteral("Итог.\nДоказательство приложено: a.pdf.")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(provider.compose_result_text(c.details), c.text);
    }
}

TEST_F(PatentProviderTest, ChoicesAndAssistance) {
    // The list is compared in order. Its codes are the same words that lookup accepts as
    // manual_choice; renaming one in a single place would send that choice down the unconfirmed
    // path.
    EXPECT_EQ(provider.get_choices(),
              (VerificationChoiceList{
                  {QStringLiteral("confirmed"), QStringLiteral("Подтверждено / найдено")},
                  {QStringLiteral("not_found"), QStringLiteral("Не найдено / не подтверждено")},
                  {QStringLiteral("info"), QStringLiteral("Справочно / требует уточнения")},
              }));
    EXPECT_EQ(provider.get_reference_url(), PATENT_OFFICIAL_URL);
    EXPECT_TRUE(PATENT_OFFICIAL_URL.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(PATENT_OFFICIAL_URL.endsWith(QStringLiteral("/tm")));

    // The copied text shows series and number on lines of their own, each cut to its digits, and
    // not the value joined with a bar.
    const AssistancePayload payload = provider.build_assistance_payload(patent(QStringLiteral("77 ПР"), QStringLiteral("№1234567")));
    EXPECT_EQ(payload.title, QStringLiteral("Проверка патента"));
    EXPECT_EQ(payload.source_name, QStringLiteral("Официальный сервис МВД (ассистированный режим)"));
    EXPECT_EQ(payload.reference_url, PATENT_OFFICIAL_URL);
    EXPECT_EQ(payload.instructions,
              QStringLiteral("Откройте официальный сервис МВД, выполните проверку патента и после проверки выберите "
                             "итоговый результат. Если есть файл, скриншот или распечатка проверки, приложите его как "
                             "доказательство."));
    EXPECT_EQ(payload.copy_text, QStringLiteral("Проверка патента через официальный сервис МВД\n"
                                                "Работник: Иванов Иван Петрович\n"
                                                "Серия патента: 77\n"
                                                "Номер патента: 1234567\n"
                                                "Дата выдачи патента: 2024-02-15\n"
                                                "Ссылка: ")
                                     + PATENT_OFFICIAL_URL);
    // An empty form still yields a payload, with a dash on each line that has no data, although
    // lookup would refuse the same form.
    EXPECT_EQ(provider.build_assistance_payload(QVariantMap()).copy_text,
              QStringLiteral("Проверка патента через официальный сервис МВД\nРаботник: -\nСерия патента: -\n"
                             "Номер патента: -\nДата выдачи патента: -\nСсылка: ")
                  + PATENT_OFFICIAL_URL);
}

} // namespace
