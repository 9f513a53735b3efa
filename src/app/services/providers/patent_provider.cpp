/*
 * Turns the patent fields of the employee form, and the result the user picked on the official
 * page, into a ProviderResult; it makes no network request itself. build_assistance_payload
 * supplies the texts and the address for the user's own search, and get_choices the keys to pick
 * from. The picked key comes back to lookup as manual_choice and selects a row of chosen_outcomes.
 * lookup leaves early when data is missing or no row matches; otherwise it joins the row with the
 * evidence details and composes the shown text from both.
 */
#include "services/providers/patent_provider.h"

#include "platform/desktop_opener.h"
#include "services/field_verification_service_constants.h"
#include "services/providers/provider_support.h"
#include "services/time_utils.h"

using namespace provider_support;

namespace {

// Serves both as the form field's name and as the key in normalized_values.
const QString PATENT_SERIES_KEY = QStringLiteral("patent_series");

// One row of the table that lookup searches by choice. The status goes into the result itself, the
// remaining texts and flags into its details map.
struct ChosenOutcome {
    QString choice;
    QString status;
    QString result_code;
    QString status_label;
    QString result_label;
    QString summary_text;
    QString workflow_state;
    bool needs_recheck;
    QString next_step_hint;
    bool hint_only_without_evidence; // the hint is dropped once evidence is linked or chosen
};

// Both definite outcomes, "not found" included, have the workflow state "confirmed" and need no
// recheck, because the check itself is finished. Only the info outcome stays pending.
const QList<ChosenOutcome> &chosen_outcomes() {
    // Built on the first call and unchanged afterwards, so lookup can hold a pointer to a row
    // while it works.
    static const QList<ChosenOutcome> outcomes = {
        {PATENT_CHOICE_CONFIRMED, STATUS_CONFIRMED, QStringLiteral("patent_valid"), QStringLiteral("Подтверждено"),
         QStringLiteral("Патент подтвержден"),
         QStringLiteral("Патент подтвержден по результатам ассистированной проверки через официальный сервис МВД."),
         QStringLiteral("confirmed"), false,
         QStringLiteral("При необходимости приложите подтверждение проверки патента."), true},
        {PATENT_CHOICE_NOT_FOUND, STATUS_NOT_FOUND, QStringLiteral("patent_not_found"),
         QStringLiteral("Не подтверждено"), QStringLiteral("Патент не подтвержден"),
         QStringLiteral("По результатам ассистированной проверки через официальный сервис МВД патент не подтвержден."),
         QStringLiteral("confirmed"), false,
         QStringLiteral("При необходимости приложите подтверждение результата проверки."), true},
        {PATENT_CHOICE_INFO, STATUS_INFO, QStringLiteral("patent_unresolved"), QStringLiteral("Требует уточнения"),
         QStringLiteral("Проверка справочная"),
         QStringLiteral("Проверка патента выполнена в ассистированном режиме и сохранена как справочная. "
                        "При необходимости уточните результат дополнительно."),
         QStringLiteral("pending"), true,
         QStringLiteral("Уточните результат проверки и приложите подтверждение, если оно доступно."), false},
    };
    return outcomes;
}

} // namespace

QString build_patent_check_value(const QVariantMap &form_data) {
    const QString series_text = trimmed_text(form_data.value(PATENT_SERIES_KEY));
    const QString number_text = trimmed_text(form_data.value(FIELD_PATENT_NUMBER));
    // A number text that already holds the separator is taken as a ready value: with any series
    // filled, "77|123456" comes back as it is. With the series empty it falls through to the
    // digits and becomes "77123456".
    if (!series_text.isEmpty() && !number_text.isEmpty() && number_text.contains(QLatin1Char('|'))) {
        return number_text;
    }
    // Series "77" and number "123-456" give "77|123456". A text without any digit counts as empty
    // from here on.
    const QString series = digits_only(series_text);
    const QString number = digits_only(number_text);
    if (!series.isEmpty() && !number.isEmpty()) {
        return series + QLatin1Char('|') + number;
    }
    return series.isEmpty() ? number : series;
}

QString LocalPatentVerificationProvider::get_reference_url() const {
    return PATENT_OFFICIAL_URL;
}

// Each key must have a row in chosen_outcomes; lookup treats a key without one as if no choice had
// been made.
VerificationChoiceList LocalPatentVerificationProvider::get_choices() const {
    return {
        {PATENT_CHOICE_CONFIRMED, QStringLiteral("Подтверждено / найдено")},
        {PATENT_CHOICE_NOT_FOUND, QStringLiteral("Не найдено / не подтверждено")},
        {PATENT_CHOICE_INFO, QStringLiteral("Справочно / требует уточнения")},
    };
}

AssistancePayload LocalPatentVerificationProvider::build_assistance_payload(const QVariantMap &form_data) const {
    const QString url = get_reference_url();
    // Series and number appear as digits only and the date in its storage form, so the user copies
    // the same values that lookup works with. An empty value shows as "-" and its line stays in
    // place.
    const QStringList lines = {
        QStringLiteral("Проверка патента через официальный сервис МВД"),
        QStringLiteral("Работник: ") + dash_if_empty(full_name(form_data)),
        QStringLiteral("Серия патента: ") + dash_if_empty(normalized_field_value(form_data, PATENT_SERIES_KEY)),
        QStringLiteral("Номер патента: ") + dash_if_empty(normalized_field_value(form_data, FIELD_PATENT_NUMBER)),
        QStringLiteral("Дата выдачи патента: ")
            + dash_if_empty(normalized_field_value(form_data, QStringLiteral("patent_issue_date"))),
        QStringLiteral("Ссылка: ") + address_for_display(url),
    };
    AssistancePayload payload;
    payload.title = QStringLiteral("Проверка патента");
    payload.source_name = ASSISTED_SOURCE_NAME;
    payload.reference_url = url;
    payload.instructions = QStringLiteral(
        "Откройте официальный сервис МВД, выполните проверку патента и после проверки выберите итоговый результат. "
        "Если есть файл, скриншот или распечатка проверки, приложите его как доказательство.");
    payload.copy_text = lines.join(QLatin1Char('\n'));
    return payload;
}

// Reads nothing but the details map, so the same details always give the same text.
QString LocalPatentVerificationProvider::compose_result_text(const QVariantMap &details) const {
    return compose_assisted_result_text(details);
}

ProviderResult LocalPatentVerificationProvider::lookup(const QVariantMap &form_data, const QVariantMap &payload) const {
    // The whole check runs inside guarded, so an exception from any step comes back as an error
    // result under this field name. The references captured by the lambda stay valid because
    // guarded calls it before returning.
    return guarded(FIELD_PATENT_NUMBER, SOURCE_NAME, [&] {
        // These digits, not the combined value, decide below whether data is missing.
        const QString series = digits_only(form_data.value(PATENT_SERIES_KEY));
        const QString number = digits_only(form_data.value(FIELD_PATENT_NUMBER));
        // One rule for the value everywhere, so that a stored check is later found
        // current by the same value.
        const QString value = build_patent_check_value(form_data);

        ProviderResult result;
        result.field_name = FIELD_PATENT_NUMBER;
        result.field_value = value;
        result.raw_value = value;
        result.normalized_value = value;
        // With one of the two filled, both keys are present and the other is empty; with neither,
        // the map stays empty.
        if (!series.isEmpty() || !number.isEmpty()) {
            result.normalized_values = QVariantMap{{PATENT_SERIES_KEY, series}, {FIELD_PATENT_NUMBER, number}};
        }
        // The local source and the unassisted state hold for the early returns; a recognised
        // choice replaces both further down.
        result.source_name = SOURCE_NAME;
        result.is_live = false;
        result.is_assisted = false;
        result.checked_at = now_timestamp();

        // Tested before the number alone, so that the message can ask for either field. Text
        // without digits, such as "none", ends here too.
        if (series.isEmpty() && number.isEmpty()) {
            result.success = false;
            result.status = STATUS_ERROR;
            result.result_text = QStringLiteral("Укажите серию и/или номер патента для проверки.");
            result.details = QVariantMap{
                {QStringLiteral("result_code"), QStringLiteral("patent_missing_data")},
                {QStringLiteral("status_label"), QStringLiteral("Нужны данные")},
                {QStringLiteral("needs_recheck"), false},
            };
            return result;
        }
        // A series by itself is not enough to check: series "77" without a number returns an
        // error, though field_value still holds "77".
        if (number.isEmpty()) {
            result.success = false;
            result.status = STATUS_ERROR;
            result.result_text = QStringLiteral("Для проверки патента нужен номер патента.");
            result.details = QVariantMap{
                {QStringLiteral("result_code"), QStringLiteral("patent_missing_number")},
                {QStringLiteral("status_label"), QStringLiteral("Нужен номер")},
                {QStringLiteral("needs_recheck"), false},
            };
            return result;
        }

        // An absent choice becomes an empty text, which matches no row, and so does an unknown
        // key; both leave outcome null.
        const QString choice = trimmed_text(payload.value(QStringLiteral("manual_choice")));
        const ChosenOutcome *outcome = nullptr;
        for (const ChosenOutcome &candidate : chosen_outcomes()) {
            if (candidate.choice == choice) {
                outcome = &candidate;
                break;
            }
        }

        // Still a success, because the series and number can be recorded; the info status,
        // needs_recheck and the "evidence_required" state show that the confirmation is
        // outstanding.
        if (outcome == nullptr) {
            const QString text = QStringLiteral(
                "Серия и номер патента сохранены, но подтверждение по документам еще не получено. Откройте "
                "официальный сервис МВД, выберите результат проверки и при необходимости приложите файл "
                "подтверждения.");
            result.success = true;
            result.status = STATUS_INFO;
            result.result_text = text;
            result.details = QVariantMap{
                {QStringLiteral("result_code"), QStringLiteral("patent_local_only")},
                {QStringLiteral("workflow_state"), QStringLiteral("evidence_required")},
                {QStringLiteral("status_label"), QStringLiteral("Требуется подтверждение")},
                {QStringLiteral("result_label"), QStringLiteral("Ожидается проверка по документам")},
                {QStringLiteral("summary_text"), text},
                {QStringLiteral("needs_recheck"), true},
                {QStringLiteral("next_step_hint"),
                 QStringLiteral("Откройте официальный сервис МВД, выберите итоговый результат и при возможности "
                                "приложите подтверждение.")},
            };
            return result;
        }

        // The evidence keys must be in the map before the hint is decided, as
        // evidence_linked_or_chosen reads them from there.
        QVariantMap details = evidence_details(payload, EVIDENCE_TYPE_PATENT);
        details.insert(QStringLiteral("result_code"), outcome->result_code);
        details.insert(QStringLiteral("status_label"), outcome->status_label);
        details.insert(QStringLiteral("result_label"), outcome->result_label);
        details.insert(QStringLiteral("summary_text"), outcome->summary_text);
        details.insert(QStringLiteral("workflow_state"), outcome->workflow_state);
        details.insert(QStringLiteral("needs_recheck"), outcome->needs_recheck);
        // A confirmed patent with attachment id 7 loses its hint, as does one with a file still
        // waiting to be linked. The info outcome keeps its hint in either case.
        const bool drop_hint = outcome->hint_only_without_evidence && evidence_linked_or_chosen(details);
        // The key is written even when the hint is dropped, so every chosen outcome has the same
        // set of details keys.
        details.insert(QStringLiteral("next_step_hint"), drop_hint ? QString() : outcome->next_step_hint);

        result.success = true;
        result.status = outcome->status;
        result.source_name = ASSISTED_SOURCE_NAME;
        result.is_assisted = true;
        result.raw_reference = get_reference_url();
        result.details = details;
        // Composed last, since it needs both the row's summary_text and the evidence keys.
        result.result_text = compose_result_text(details);
        return result;
    });
}
