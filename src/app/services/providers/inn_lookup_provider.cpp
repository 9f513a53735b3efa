/*
 * Checks an INN by its length and check digits without any network request, and supports a search
 * that the user carries out by hand on the tax service's site. Both lookups meet in
 * check_inn_value, which normalises the value, tests it and has build_result fill in the common
 * fields. The assisted lookup first insists on the form fields needed for the search, then reworks
 * the local result into an assisted one. Its build_assistance_payload prepares the texts for that
 * search and does not depend on the lookup having run.
 */
#include "services/providers/inn_lookup_provider.h"

#include "platform/desktop_opener.h"
#include "services/field_verification_service_constants.h"
#include "services/providers/provider_support.h"
#include "services/time_utils.h"

#include <array>

using namespace provider_support;

namespace {

// Weighs the first N digits, then takes the sum modulo 11 and modulo 10. The second step turns a
// remainder of 10 into 0: 500000000 gives 5*2 = 10, so its check digit is 0. The caller must make
// sure that there are at least N characters, all of them digits.
template <std::size_t N>
int check_digit(const QString &digits, const std::array<int, N> &weights) {
    int sum = 0;
    for (std::size_t i = 0; i < N; ++i) {
        sum += weights[i] * digits.at(qsizetype(i)).digitValue();
    }
    return sum % 11 % 10;
}

// Failures of the local check carry the code alone; the assisted lookup relies on this when it
// adds its own labels.
QVariantMap details_with_code(const QString &code) {
    return QVariantMap{{QStringLiteral("result_code"), code}};
}

} // namespace

QString normalize_inn(const QVariant &value) {
    return digits_only(value);
}

bool is_valid_inn(const QString &digits) {
    // digitValue also accepts decimal digits of other scripts and gives -1 for letters, so
    // anything outside 0 to 9 has to be turned away before the sums. An empty string passes this
    // loop and is refused by the last return.
    for (const QChar ch : digits) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) {
            return false;
        }
    }
    // The tenth digit checks the first nine. For 123456789 the weighted sum is 279, and 279 % 11 =
    // 4, so 1234567894 is valid and 1234567890 is not.
    if (digits.size() == 10) {
        static constexpr std::array<int, 9> weights{2, 4, 10, 3, 5, 9, 4, 6, 8};
        return check_digit(digits, weights) == digits.at(9).digitValue();
    }
    // Two check digits, the second of which also covers the first. For 1234567890 the first sum is
    // 257, giving 4; with that 4 appended the second sum is 282, giving 7, so 123456789047 is
    // valid.
    if (digits.size() == 12) {
        static constexpr std::array<int, 10> first{7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
        static constexpr std::array<int, 11> second{3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
        return check_digit(digits, first) == digits.at(10).digitValue()
            && check_digit(digits, second) == digits.at(11).digitValue();
    }
    return false;
}

// ---------------------------------------------------------------------------
// LocalInnValidationProvider

ProviderResult LocalInnValidationProvider::build_result(bool success, const QString &status, const QString &value,
                                                        const QString &result_text,
                                                        const QVariantMap &details) const {
    // The field, raw and normalised values are all the same here, so raw_value does not hold what
    // was typed; a caller that wants the typed text must set it afterwards.
    ProviderResult result;
    result.field_name = FIELD_INN;
    result.field_value = value;
    result.raw_value = value;
    result.normalized_value = value;
    // Without a value the map stays empty, so that no blank INN appears among the normalised
    // values.
    if (!value.isEmpty()) {
        result.normalized_values.insert(FIELD_INN, value);
    }
    result.status = status;
    result.success = success;
    result.source_name = source_name();
    result.result_text = result_text;
    result.is_live = false;
    result.is_assisted = false;
    result.checked_at = now_timestamp();
    result.details = details;
    return result;
}

// The tests run from the plainest fault to the finest, each with its own code and message.
// is_valid_inn alone would answer false to all of them, and the user could not tell a missing
// digit from a mistyped one.
ProviderResult LocalInnValidationProvider::check_inn_value(const QVariant &value) const {
    const QString digits = normalize_inn(value);
    if (digits.isEmpty()) {
        return build_result(false, STATUS_ERROR, QString(), QStringLiteral("Укажите ИНН для проверки."),
                            details_with_code(QStringLiteral("inn_missing_value")));
    }
    // An eleven-digit value stops here with inn_invalid_length and never reaches the checksum
    // message.
    if (digits.size() != 10 && digits.size() != 12) {
        return build_result(false, STATUS_ERROR, digits, QStringLiteral("ИНН должен содержать 10 или 12 цифр."),
                            details_with_code(QStringLiteral("inn_invalid_length")));
    }
    if (!is_valid_inn(digits)) {
        return build_result(false, STATUS_ERROR, digits,
                            QStringLiteral("ИНН не прошел локальную проверку контрольной суммы."),
                            details_with_code(QStringLiteral("inn_checksum_failed")));
    }
    return build_result(
        true, STATUS_CONFIRMED, digits,
        QStringLiteral("ИНН прошел локальную проверку формата и контрольной суммы. "
                       "Официальный онлайн-поиск в этом действии не выполнялся."),
        QVariantMap{
            {QStringLiteral("result_code"), QStringLiteral("inn_local_confirmed")},
            {QStringLiteral("workflow_state"), QStringLiteral("confirmed")},
            {QStringLiteral("status_label"), QStringLiteral("Локально проверен")},
            {QStringLiteral("result_label"), QStringLiteral("Проверена контрольная сумма")},
            {QStringLiteral("next_step_hint"),
             QStringLiteral("Если нужен официальный источник, используйте серверный или ассистированный поиск через ФНС.")},
        });
}

ProviderResult LocalInnValidationProvider::lookup(const QVariantMap &form_data) const {
    return guarded(FIELD_INN, source_name(), [&] { return check_inn_value(form_data.value(FIELD_INN)); });
}

// ---------------------------------------------------------------------------
// AssistedEmployeeInnLookupProvider

QString AssistedEmployeeInnLookupProvider::get_reference_url() const {
    return OFFICIAL_INN_LOOKUP_URL;
}

QStringList AssistedEmployeeInnLookupProvider::get_missing_lookup_fields(const QVariantMap &form_data) const {
    return missing_field_labels(form_data, INN_LOOKUP_REQUIRED_FIELDS);
}

// Works with an incomplete form too: an empty field shows as a dash, and the passport series and
// number get theirs separately, so the lines keep their places. The copied text has the address in
// its display form, while reference_url keeps the original.
AssistancePayload AssistedEmployeeInnLookupProvider::build_assistance_payload(const QVariantMap &form_data) const {
    const QString url = get_reference_url();
    const QStringList lines = {
        QStringLiteral("Поиск ИНН работника через официальный сервис ФНС"),
        QStringLiteral("ФИО: ") + dash_if_empty(full_name(form_data)),
        QStringLiteral("Дата рождения: ") + dash_if_empty(normalized_field_value(form_data, QStringLiteral("birth_date"))),
        QStringLiteral("Паспорт: ") + dash_if_empty(normalized_field_value(form_data, QStringLiteral("passport_series")))
            + QLatin1Char(' ') + dash_if_empty(normalized_field_value(form_data, QStringLiteral("passport_number"))),
        QStringLiteral("Ссылка: ") + address_for_display(url),
    };
    AssistancePayload payload;
    payload.title = QStringLiteral("Поиск ИНН");
    payload.source_name = SOURCE_NAME;
    payload.reference_url = url;
    payload.instructions = QStringLiteral(
        "Откройте официальный сервис ФНС, выполните поиск по данным работника и вставьте найденный ИНН ниже. "
        "Если у вас уже есть документ ФНС по ИНН, его можно приложить в карточке работника после сохранения.");
    payload.copy_text = lines.join(QLatin1Char('\n'));
    return payload;
}

// manual_inn is the number the user brings back from the site. The form is checked first, so even
// a valid INN is refused while a required field is empty.
ProviderResult AssistedEmployeeInnLookupProvider::lookup(const QVariantMap &form_data, const QString &manual_inn) const {
    return guarded(FIELD_INN, source_name(), [&] {
        const QStringList missing = get_missing_lookup_fields(form_data);
        if (!missing.isEmpty()) {
            QString text = QStringLiteral("Для поиска ИНН заполните поля:");
            for (const QString &label : missing) {
                text += QStringLiteral("\n- ") + label;
            }
            // The value is left empty on purpose of the result: manual_inn has not been looked at
            // yet, so it must not appear as checked.
            ProviderResult result = build_result(
                false, STATUS_ERROR, QString(), text,
                QVariantMap{
                    {QStringLiteral("result_code"), QStringLiteral("inn_assisted_missing_data")},
                    {QStringLiteral("workflow_state"), QStringLiteral("assisted_required")},
                    {QStringLiteral("status_label"), QStringLiteral("Нужны данные")},
                    {QStringLiteral("result_label"), QStringLiteral("Нельзя открыть поиск ФНС")},
                    {QStringLiteral("next_step_hint"),
                     QStringLiteral("Заполните обязательные данные работника для поиска ИНН через ФНС.")},
                });
            // build_result sets is_assisted to false, so both this flag and the reference have to
            // be set after it, here and below.
            result.is_assisted = true;
            result.raw_reference = get_reference_url();
            return result;
        }

        ProviderResult result = check_inn_value(manual_inn);
        result.is_assisted = true;
        result.raw_reference = get_reference_url();
        if (!result.success) {
            const QList<std::pair<QString, QString>> completions = {
                {QStringLiteral("workflow_state"), QStringLiteral("assisted_required")},
                {QStringLiteral("status_label"), QStringLiteral("Проверка не завершилась")},
                {QStringLiteral("result_label"), QStringLiteral("Нужна корректировка ИНН")},
                {QStringLiteral("next_step_hint"),
                 QStringLiteral("Уточните ИНН и повторите ассистированный поиск через официальный сервис ФНС.")},
            };
            // Adds only keys that are not there yet, so a more exact label set by the local check
            // would win. The result_code, such as inn_checksum_failed, is not in the list and
            // remains the way to tell the cause.
            for (const auto &[key, value] : completions) {
                if (!result.details.contains(key)) {
                    result.details.insert(key, value);
                }
            }
            return result;
        }

        // Taken from field_value, which holds the normalised digits; raw_value is then changed to
        // the text as the user entered it.
        const QString digits = result.field_value;
        result.raw_value = manual_inn;
        // Replaces the confirmed status of the local check: the program tested only the check
        // digits, while the search itself was done by the user. is_live stays false for the same
        // reason.
        result.status = STATUS_INFO;
        result.result_text = QStringLiteral(
            "ИНН найден пользователем через официальный сервис ФНС в ассистированном режиме и прошел локальную "
            "проверку контрольной суммы. При необходимости приложите документ ФНС по ИНН в карточке работника.");
        // Set only on this path, so a failed check never proposes a change to the form.
        result.suggested_field_updates = QVariantMap{{FIELD_INN, digits}};
        // The whole map is replaced, not completed as in the failure branch; otherwise the code
        // and labels of the purely local check would remain.
        result.details = QVariantMap{
            {QStringLiteral("result_code"), QStringLiteral("inn_assisted_confirmed")},
            {QStringLiteral("workflow_state"), QStringLiteral("confirmed")},
            {QStringLiteral("status_label"), QStringLiteral("Подтвержден через ФНС")},
            {QStringLiteral("result_label"), QStringLiteral("ИНН найден вручную")},
            {QStringLiteral("next_step_hint"),
             QStringLiteral("При необходимости приложите документ ФНС по ИНН в карточке работника.")},
        };
        return result;
    });
}
