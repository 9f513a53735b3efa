/*
 * Checks how a taxpayer number is cleaned, judged and reported, first through two free functions
 * and then through two providers. normalize_inn reduces whatever was typed to ASCII digits, and
 * is_valid_inn judges a string of digits by length and check digits. The local provider reads the
 * number from the form's inn key, while the assisted one takes employee data plus a number the
 * user found, and looks at that number only once the needed employee data are there. Both answer
 * with a ProviderResult, which the tests compare field by field, with exact texts and mostly whole
 * details maps, so a changed label or an added key fails here.
 */
#include "services/providers/inn_lookup_provider.h"

#include "services/providers/provider_test_support.h"

namespace {

// Twelve-digit numbers carry two check digits. In 500100732259 the first ten digits, weighted 7,
// 2, 4, 10, 3, 5, 9, 4, 6, 8, sum to 148, which leaves 5 modulo 11, the eleventh digit. The first
// eleven, weighted 3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8, sum to 141, which leaves 9, the twelfth. Both
// digits have to match.
TEST(InnCheckDigitsTest, AcceptsOnlyNumbersWhoseCheckDigitsHold) {
    struct Case {
        const char *digits;
        bool valid;
        const char *why;
    };
    // For ten digits the first nine are weighted 2, 4, 10, 3, 5, 9, 4, 6, 8 and summed, and the
    // sum is taken modulo 11, then modulo 10. 7707083893 gives 14+28+0+21+0+72+12+48+72 = 267,
    // which leaves 3, its last digit. 7707083830 gives 219, which leaves 10 and so check digit 0;
    // dropping the second modulo would reject it.
    const Case cases[] = {
        {"7707083893", true, "published company INN"},
        {"7736050003", true, "published company INN"},
        {"7728168971", true, "published company INN"},
        {"7707083894", false, "last digit altered"},
        {"7707083983", false, "two digits swapped"},
        {"7736050013", false, "ninth digit altered"},
        {"7707083830", true, "weighted sum leaves remainder 10: check digit 0"},
        {"7707083831", false, "remainder 10 must not give check digit 1"},
        {"500100732259", true, "personal INN"},
        {"500100732269", false, "personal INN, eleventh digit altered"},
        {"500100732258", false, "personal INN, twelfth digit altered"},
        {"500100732403", true, "personal INN, first check has remainder 10"},
        {"500100732413", false, "personal INN, remainder 10 read as 1"},
        {"500100732570", true, "personal INN, second check has remainder 10"},
        {"500100732571", false, "personal INN, second remainder 10 read as 1"},
        {"770708389", false, "nine digits"},
        {"77070838930", false, "eleven digits"},
        {"5001007322590", false, "thirteen digits"},
        {"", false, "empty"},
        {"0000000000", true, "all zeros keep the rule"},
        {"77070838 3", false, "blank inside: not digits"},
        {"7707O83893", false, "letter O in place of zero"},
    };
    // The strings go in without normalize_inn. The rows with a blank and with the letter O are ten
    // characters long, so a length test alone would let them through: is_valid_inn has to reject
    // non-digits itself.
    for (const Case &c : cases) {
        EXPECT_EQ(is_valid_inn(QString::fromUtf8(c.digits)), c.valid) << c.digits << " (" << c.why << ")";
    }
}

// Whatever is not an ASCII digit is dropped rather than refused, so labels, dashes and stray
// letters vanish and the digits close up. Judging the length is left to the caller.
TEST(InnCheckDigitsTest, NormaliserKeepsAsciiDigitsOnly) {
    EXPECT_EQ(normalize_inn(QStringLiteral(" 77-07 083893 ")), QStringLiteral("7707083893"));
    EXPECT_EQ(normalize_inn(QStringLiteral("ИНН 7707a083893")), QStringLiteral("7707083893"));
    // A null variant gives an empty string. QString compares null and empty as equal, so this does
    // not pin down which of the two comes back.
    EXPECT_EQ(normalize_inn(QVariant()), QString());
    // The number arrives as an integer here. 7707083893 is above the 32-bit range, hence the
    // qint64.
    EXPECT_EQ(normalize_inn(QVariant(qint64(7707083893))), QStringLiteral("7707083893"));
    // Arabic-Indic digits are no part of a taxpayer number.
    EXPECT_EQ(normalize_inn(QStringLiteral("٧٧٠٧")), QString());
}

class LocalInnValidationProviderTest : public ProviderTest {
protected:
    LocalInnValidationProvider provider;
};

// The three failures are ranked: no digits, then wrong length, then wrong check digit. An
// eleven-digit number therefore reports its length and not its checksum, and a value without a
// single digit counts as missing, not as too short.
TEST_F(LocalInnValidationProviderTest, FailuresCarryTheirCodeAloneAndTheDigits) {
    struct Case {
        QVariant inn;
        QString field_value;
        QString code;
        QString text;
    };
    // field_value is what remains after cleaning: " - " leaves nothing, and "7707-083-894" leaves
    // 7707083894, whose weighted sum 267 calls for a final 3 and not 4.
    const Case cases[] = {
        {QVariant(), QString(), QStringLiteral("inn_missing_value"), QStringLiteral("Укажите ИНН для проверки.")},
        {QStringLiteral(" - "), QString(), QStringLiteral("inn_missing_value"),
         QStringLiteral("Укажите ИНН для проверки.")},
        {QStringLiteral("77070838931"), QStringLiteral("77070838931"), QStringLiteral("inn_invalid_length"),
         QStringLiteral("ИНН должен содержать 10 или 12 цифр.")},
        {QStringLiteral("770708389"), QStringLiteral("770708389"), QStringLiteral("inn_invalid_length"),
         QStringLiteral("ИНН должен содержать 10 или 12 цифр.")},
        {QStringLiteral("7707-083-894"), QStringLiteral("7707083894"), QStringLiteral("inn_checksum_failed"),
         QStringLiteral("ИНН не прошел локальную проверку контрольной суммы.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.inn.toString().toStdString());
        const ProviderResult result = provider.lookup(QVariantMap{{QStringLiteral("inn"), c.inn}});
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.status, QStringLiteral("ошибка"));
        EXPECT_EQ(result.field_name, QStringLiteral("inn"));
        EXPECT_EQ(result.field_value, c.field_value);
        // The local provider reports the cleaned digits as the raw value too, so the text as typed
        // is not found in the result.
        EXPECT_EQ(result.raw_value, c.field_value);
        EXPECT_EQ(result.normalized_value, c.field_value);
        // The map of parts stays empty when there are no digits, instead of holding an inn key
        // with an empty string.
        const QVariantMap expected_parts =
            c.field_value.isEmpty() ? QVariantMap() : QVariantMap{{QStringLiteral("inn"), c.field_value}};
        EXPECT_EQ(result.normalized_values, expected_parts);
        EXPECT_EQ(result.result_text, c.text);
        // The whole map is compared: a local failure carries its code and nothing else. The extra
        // parentheses are needed because the preprocessor would split the macro's arguments at the
        // commas inside the braces.
        EXPECT_EQ(result.details, (QVariantMap{{QStringLiteral("result_code"), c.code}}));
        EXPECT_EQ(result.source_name, QStringLiteral("Локальная проверка"));
        EXPECT_FALSE(result.is_assisted);
        EXPECT_FALSE(result.is_live);
        EXPECT_TRUE(result.raw_reference.isEmpty());
        EXPECT_TRUE(result.suggested_field_updates.isEmpty());
        // Equality with a constant holds only while the time source is fixed for the test, so the
        // lookup has to take its time from the source that is pinned.
        EXPECT_EQ(result.checked_at, PINNED_TIMESTAMP);
        expect_no_online_keys(result);
    }
}

// The three spellings clean to the same ten digits, so they must give identical results. In
// "77070a83893" the letter is an extra character between digits, not a substitute for one;
// removing it leaves a full number.
TEST_F(LocalInnValidationProviderTest, NumberTypedWithBlanksDashesOrALetterPassesOnItsDigits) {
    for (const QString &typed : {QStringLiteral("7707083893"), QStringLiteral(" 7707 083-893 "),
                                 QStringLiteral("77070a83893")}) {
        SCOPED_TRACE(typed.toStdString());
        const ProviderResult result = provider.lookup(QVariantMap{{QStringLiteral("inn"), typed}});
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.status, QStringLiteral("подтверждено"));
        EXPECT_EQ(result.field_value, QStringLiteral("7707083893"));
        EXPECT_EQ(result.raw_value, QStringLiteral("7707083893"));
        EXPECT_EQ(result.normalized_values, (QVariantMap{{QStringLiteral("inn"), QStringLiteral("7707083893")}}));
        EXPECT_EQ(result.result_text,
                  QStringLiteral("ИНН прошел локальную проверку формата и контрольной суммы. Официальный онлайн-поиск "
                                 "в этом действии не выполнялся."));
        // Success carries labels and a hint where a local failure has only a code. The hint points
        // to the official service because this check proves the form of the number and not that it
        // was issued.
        EXPECT_EQ(result.details,
                  (QVariantMap{
                      {QStringLiteral("result_code"), QStringLiteral("inn_local_confirmed")},
                      {QStringLiteral("workflow_state"), QStringLiteral("confirmed")},
                      {QStringLiteral("status_label"), QStringLiteral("Локально проверен")},
                      {QStringLiteral("result_label"), QStringLiteral("Проверена контрольная сумма")},
                      {QStringLiteral("next_step_hint"),
                       QStringLiteral("Если нужен официальный источник, используйте серверный или ассистированный "
                                      "поиск через ФНС.")},
                  }));
        EXPECT_FALSE(result.is_assisted);
        EXPECT_TRUE(result.raw_reference.isEmpty());
        // The cleaned number is not offered as a field update here, even when the typed text held
        // blanks. The assisted provider does offer it.
        EXPECT_TRUE(result.suggested_field_updates.isEmpty());
        EXPECT_EQ(result.checked_at, PINNED_TIMESTAMP);
    }
}

// Confirms that the second permitted length gets through the provider's own length step as well as
// through is_valid_inn.
TEST_F(LocalInnValidationProviderTest, PersonalInnOfTwelveDigitsPasses) {
    const ProviderResult result = provider.lookup(QVariantMap{{QStringLiteral("inn"), QStringLiteral("500100732259")}});
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.details.value(QStringLiteral("result_code")), QStringLiteral("inn_local_confirmed"));
}

class AssistedInnLookupProviderTest : public ProviderTest {
protected:
    AssistedEmployeeInnLookupProvider provider;

    // Builds the details expected when the employee data are complete but the entered number
    // fails. Only the code varies with the cause; the labels and the hint are shared. Missing
    // employee data have a separate set of texts, so this helper does not fit that case.
    static QVariantMap assisted_failure_details(const QString &code) {
        return QVariantMap{
            {QStringLiteral("result_code"), code},
            {QStringLiteral("workflow_state"), QStringLiteral("assisted_required")},
            {QStringLiteral("status_label"), QStringLiteral("Проверка не завершилась")},
            {QStringLiteral("result_label"), QStringLiteral("Нужна корректировка ИНН")},
            {QStringLiteral("next_step_hint"),
             QStringLiteral("Уточните ИНН и повторите ассистированный поиск через официальный сервис ФНС.")},
        };
    }
};

// The form supplies the employee and the second argument supplies the number, so the result
// describes the entered number, whatever inn the form may hold.
TEST_F(AssistedInnLookupProviderTest, EnteredNumberThatPassesIsSuggestedForTheField) {
    const ProviderResult result = provider.lookup(complete_employee(), QStringLiteral(" 7707 083893 "));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.status, QStringLiteral("справочно"));
    EXPECT_EQ(result.source_name, QStringLiteral("Официальный сервис ФНС (ассистированный режим)"));
    EXPECT_EQ(result.field_name, QStringLiteral("inn"));
    EXPECT_EQ(result.field_value, QStringLiteral("7707083893"));
    EXPECT_EQ(result.normalized_value, QStringLiteral("7707083893"));
    // On success the raw value keeps the text exactly as entered, blanks included, while
    // field_value and normalized_value hold the digits. On failure the raw value is the cleaned
    // digits, as in the local check.
    EXPECT_EQ(result.raw_value, QStringLiteral(" 7707 083893 "));
    EXPECT_EQ(result.normalized_values, (QVariantMap{{QStringLiteral("inn"), QStringLiteral("7707083893")}}));
    // The suggestion holds the cleaned digits, so taking it over does not bring the typed blanks
    // into the field.
    EXPECT_EQ(result.suggested_field_updates, (QVariantMap{{QStringLiteral("inn"), QStringLiteral("7707083893")}}));
    EXPECT_TRUE(result.is_assisted);
    EXPECT_FALSE(result.is_live);
    EXPECT_EQ(result.raw_reference, OFFICIAL_INN_LOOKUP_URL);
    EXPECT_EQ(result.checked_at, PINNED_TIMESTAMP);
    EXPECT_EQ(result.result_text,
              QStringLiteral("ИНН найден пользователем через официальный сервис ФНС в ассистированном режиме и прошел "
                             "локальную проверку контрольной суммы. При необходимости приложите документ ФНС по ИНН в "
                             "карточке работника."));
    EXPECT_EQ(result.details,
              (QVariantMap{
                  {QStringLiteral("result_code"), QStringLiteral("inn_assisted_confirmed")},
                  {QStringLiteral("workflow_state"), QStringLiteral("confirmed")},
                  {QStringLiteral("status_label"), QStringLiteral("Подтвержден через ФНС")},
                  {QStringLiteral("result_label"), QStringLiteral("ИНН найден вручную")},
                  {QStringLiteral("next_step_hint"),
                   QStringLiteral("При необходимости приложите документ ФНС по ИНН в карточке работника.")},
              }));
    expect_no_online_keys(result);
}

TEST_F(AssistedInnLookupProviderTest, EnteredNumberThatFailsKeepsTheLocalCodeWithAssistedDetails) {
    struct Case {
        QString entered;
        QString field_value;
        QString code;
        QString text;
    };
    // The codes and texts match those of the local provider. Cyrillic letters and plain blanks
    // both clean to nothing and count as missing. 7736050004 fails because its first nine digits
    // sum to 135, which leaves 3 and not 4.
    const Case cases[] = {
        {QStringLiteral("абв"), QString(), QStringLiteral("inn_missing_value"),
         QStringLiteral("Укажите ИНН для проверки.")},
        {QStringLiteral("   "), QString(), QStringLiteral("inn_missing_value"),
         QStringLiteral("Укажите ИНН для проверки.")},
        {QStringLiteral("12345678901"), QStringLiteral("12345678901"), QStringLiteral("inn_invalid_length"),
         QStringLiteral("ИНН должен содержать 10 или 12 цифр.")},
        {QStringLiteral("7736050004"), QStringLiteral("7736050004"), QStringLiteral("inn_checksum_failed"),
         QStringLiteral("ИНН не прошел локальную проверку контрольной суммы.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entered.toStdString());
        const ProviderResult result = provider.lookup(complete_employee(), c.entered);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.status, QStringLiteral("ошибка"));
        EXPECT_EQ(result.result_text, c.text);
        EXPECT_EQ(result.field_value, c.field_value);
        EXPECT_EQ(result.raw_value, c.field_value);
        EXPECT_EQ(result.details, assisted_failure_details(c.code));
        // The inherited builder names this provider, not the local check.
        EXPECT_EQ(result.source_name, QStringLiteral("Официальный сервис ФНС (ассистированный режим)"));
        EXPECT_TRUE(result.is_assisted);
        // The official address is given on failure as well, so the user can go back and search
        // again.
        EXPECT_EQ(result.raw_reference, OFFICIAL_INN_LOOKUP_URL);
        EXPECT_TRUE(result.suggested_field_updates.isEmpty());
        EXPECT_EQ(result.checked_at, PINNED_TIMESTAMP);
    }
}

// Each form is paired with a number that would pass on its own, so a refusal can only come from
// the employee data.
TEST_F(AssistedInnLookupProviderTest, MissingEmployeeDataRefusesBeforeTheNumberIsLookedAt) {
    struct Case {
        const char *why;
        QVariantMap form;
        QString text;
    };
    QVariantMap no_birth_date = complete_employee();
    no_birth_date.insert(QStringLiteral("birth_date"), QString());
    QVariantMap unreadable_date = complete_employee();
    // 31 February does not exist. A date that cannot be read is listed as missing, just like an
    // empty one.
    unreadable_date.insert(QStringLiteral("birth_date"), QStringLiteral("31.02.1990"));
    QVariantMap letters_only_passport = complete_employee();
    // Letters count as a filled passport series, so the only label expected for this form is the
    // blank last name set on the next line.
    letters_only_passport.insert(QStringLiteral("passport_series"), QStringLiteral("АБ"));
    letters_only_passport.insert(QStringLiteral("last_name"), QStringLiteral("   "));
    QVariantMap punctuation_series = complete_employee();
    // Punctuation and blanks alone do not make a series; it is reported as missing although the
    // field is not empty.
    punctuation_series.insert(QStringLiteral("passport_series"), QStringLiteral(" - / "));
    // The last row, an empty form, shows the full list of required fields and their order. The
    // patronymic is not among them, so an employee without one can still be looked up.
    const Case cases[] = {
        {"empty birth date", no_birth_date, QStringLiteral("Для поиска ИНН заполните поля:\n- Дата рождения")},
        {"unreadable birth date", unreadable_date, QStringLiteral("Для поиска ИНН заполните поля:\n- Дата рождения")},
        {"blank name, a series of letters", letters_only_passport,
         QStringLiteral("Для поиска ИНН заполните поля:\n- Фамилия")},
        {"series of punctuation", punctuation_series,
         QStringLiteral("Для поиска ИНН заполните поля:\n- Серия паспорта")},
        {"nothing at all", QVariantMap(),
         QStringLiteral("Для поиска ИНН заполните поля:\n- Фамилия\n- Имя\n- Дата рождения\n- Серия паспорта\n- "
                        "Номер паспорта")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const ProviderResult result = provider.lookup(c.form, QStringLiteral("7707083893"));
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.status, QStringLiteral("ошибка"));
        EXPECT_EQ(result.result_text, c.text);
        // The valid number that was passed in is not echoed back or suggested when the employee
        // data are incomplete.
        EXPECT_TRUE(result.field_value.isEmpty());
        EXPECT_TRUE(result.normalized_values.isEmpty());
        EXPECT_TRUE(result.suggested_field_updates.isEmpty());
        EXPECT_TRUE(result.is_assisted);
        EXPECT_EQ(result.raw_reference, OFFICIAL_INN_LOOKUP_URL);
        EXPECT_EQ(result.source_name, QStringLiteral("Официальный сервис ФНС (ассистированный режим)"));
        EXPECT_EQ(result.details,
                  (QVariantMap{
                      {QStringLiteral("result_code"), QStringLiteral("inn_assisted_missing_data")},
                      {QStringLiteral("workflow_state"), QStringLiteral("assisted_required")},
                      {QStringLiteral("status_label"), QStringLiteral("Нужны данные")},
                      {QStringLiteral("result_label"), QStringLiteral("Нельзя открыть поиск ФНС")},
                      {QStringLiteral("next_step_hint"),
                       QStringLiteral("Заполните обязательные данные работника для поиска ИНН через ФНС.")},
                  }));
    }
}

// A removed key and a null value both count as missing. The passport number is taken out first,
// yet the first name is listed first: the order is that of the provider's own list, not of the
// form or the edits.
TEST_F(AssistedInnLookupProviderTest, MissingFieldsAreListedByLabelInListOrder) {
    EXPECT_TRUE(provider.get_missing_lookup_fields(complete_employee()).isEmpty());
    QVariantMap form = complete_employee();
    form.remove(QStringLiteral("passport_number"));
    form.insert(QStringLiteral("first_name"), QVariant());
    EXPECT_EQ(provider.get_missing_lookup_fields(form), (QStringList{QStringLiteral("Имя"), QStringLiteral("Номер паспорта")}));
}

TEST_F(AssistedInnLookupProviderTest, AssistancePayloadShowsTheDataToCopy) {
    const AssistancePayload payload = provider.build_assistance_payload(complete_employee());
    EXPECT_EQ(payload.title, QStringLiteral("Поиск ИНН"));
    EXPECT_EQ(payload.source_name, QStringLiteral("Официальный сервис ФНС (ассистированный режим)"));
    EXPECT_EQ(payload.reference_url, OFFICIAL_INN_LOOKUP_URL);
    EXPECT_EQ(provider.get_reference_url(), OFFICIAL_INN_LOOKUP_URL);
    EXPECT_TRUE(OFFICIAL_INN_LOOKUP_URL.endsWith(QStringLiteral("/inn.do")));
    EXPECT_EQ(payload.instructions,
              QStringLiteral("Откройте официальный сервис ФНС, выполните поиск по данным работника и вставьте найденный "
                             "ИНН ниже. Если у вас уже есть документ ФНС по ИНН, его можно приложить в карточке "
                             "работника после сохранения."));
    // The text has one fact per line, shows the birth date as year-month-day and ends with the
    // address without a closing line break.
    EXPECT_EQ(payload.copy_text, QStringLiteral("Поиск ИНН работника через официальный сервис ФНС\n"
                                                "ФИО: Иванов Иван Петрович\n"
                                                "Дата рождения: 1990-01-31\n"
                                                "Паспорт: 1234 567890\n"
                                                "Ссылка: ")
                                     + OFFICIAL_INN_LOOKUP_URL);
    // Letters in a series are kept and only the blank is dropped, so "AB 12" becomes AB12. The
    // line breaks in the expected fragment make it match the whole line.
    QVariantMap letter_series = complete_employee();
    letter_series.insert(QStringLiteral("passport_series"), QStringLiteral("AB 12"));
    EXPECT_TRUE(provider.build_assistance_payload(letter_series)
                    .copy_text.contains(QStringLiteral("\nПаспорт: AB12 567890\n")));

    // The payload is built even when required fields are missing. Absent name parts leave no stray
    // blanks around "Иван", and each absent passport part gets a dash of its own, hence "- -".
    const AssistancePayload empty = provider.build_assistance_payload(
        QVariantMap{{QStringLiteral("first_name"), QStringLiteral(" Иван ")}});
    EXPECT_EQ(empty.copy_text, QStringLiteral("Поиск ИНН работника через официальный сервис ФНС\n"
                                              "ФИО: Иван\n"
                                              "Дата рождения: -\n"
                                              "Паспорт: - -\n"
                                              "Ссылка: ")
                                   + OFFICIAL_INN_LOOKUP_URL);
}

} // namespace
