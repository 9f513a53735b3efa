/*
 * Turns the outcome a user picked after searching the register by hand into a ProviderResult; no
 * request is sent from here. build_assistance_payload supplies the link, the instructions and the
 * employee data to copy, get_choices supplies the answers, and the picked answer comes back to
 * lookup as manual_choice in the payload. lookup first requires complete employee data, then
 * builds the check value, then matches the choice against a fixed table of outcomes and merges the
 * evidence into the details. All methods are const and keep no state between calls, so lookup
 * reads everything again from the form data it is given.
 */
#include "services/providers/rkl_provider.h"

#include "platform/desktop_opener.h"
#include "services/field_verification_service_constants.h"
#include "services/providers/provider_support.h"
#include "services/time_utils.h"

using namespace provider_support;

namespace {

// The pieces of the check value, in this order; the middle name may be empty.
const QStringList &rkl_value_fields() {
    // The order is part of the check value: moving, adding or renaming an entry changes the text
    // for the same employee, and it would no longer equal a value built earlier.
    static const QStringList fields = {
        QStringLiteral("last_name"),       QStringLiteral("first_name"),      QStringLiteral("middle_name"),
        QStringLiteral("birth_date"),      QStringLiteral("passport_series"), QStringLiteral("passport_number"),
        QStringLiteral("passport_issue_date"),
    };
    return fields;
}

// One row of the table that maps a manual choice to everything lookup reports for it. The choice
// is the lookup key; the other texts are copied into the result or its details, and the hint may
// be blanked on the way.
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

// Both decided outcomes finish the workflow as "confirmed", even when the person was not found:
// the state says that the check was carried out, while status and result_code carry the answer.
// Only the undecided outcome stays "pending", asks for a recheck and keeps its hint when evidence
// exists.
const QList<ChosenOutcome> &chosen_outcomes() {
    static const QString evidence_hint = QStringLiteral("При необходимости приложите доказательство проверки РКЛ.");
    static const QList<ChosenOutcome> outcomes = {
        {RKL_CHOICE_CONFIRMED, STATUS_CONFIRMED, QStringLiteral("rkl_found"), QStringLiteral("Найден в РКЛ"),
         QStringLiteral("Найден в РКЛ"),
         QStringLiteral("По результатам ассистированной проверки через официальный сервис МВД работник найден в РКЛ."),
         QStringLiteral("confirmed"), false, evidence_hint, true},
        {RKL_CHOICE_NOT_FOUND, STATUS_NOT_FOUND, QStringLiteral("rkl_not_found"), QStringLiteral("Не найден в РКЛ"),
         QStringLiteral("Не найден в РКЛ"),
         QStringLiteral("По результатам ассистированной проверки через официальный сервис МВД работник не найден в РКЛ."),
         QStringLiteral("confirmed"), false, evidence_hint, true},
        {RKL_CHOICE_INFO, STATUS_INFO, QStringLiteral("rkl_unresolved"), QStringLiteral("Требует повторной проверки"),
         QStringLiteral("Не удалось установить"),
         QStringLiteral("Ассистированная проверка РКЛ выполнена, но результат требует повторной проверки или уточнения."),
         QStringLiteral("pending"), true,
         QStringLiteral("Повторите проверку РКЛ или приложите подтверждение, если оно уже получено."), false},
    };
    return outcomes;
}

} // namespace

QString build_rkl_check_value(const QVariantMap &form_data) {
    // Every required field is one of the pieces: each value is normalised once.
    QStringList pieces;
    pieces.reserve(rkl_value_fields().size());
    for (const QString &field : rkl_value_fields()) {
        const QString value = normalized_field_value(form_data, field);
        // One empty required field voids the whole value, so incomplete data never yields a
        // partial text that could be compared. An empty middle name passes and stays as a bare
        // "middle_name=" piece, for example
        // "last_name=A|first_name=B|middle_name=|birth_date=1990-05-01|...", which keeps the
        // number of pieces constant.
        if (value.isEmpty() && RKL_REQUIRED_FIELDS.contains(field))
            return QString();
        pieces.append(field + QLatin1Char('=') + value);
    }
    return pieces.join(QLatin1Char('|'));
}

QString ManualRklProvider::get_reference_url() const {
    return RKL_OFFICIAL_URL;
}

QStringList ManualRklProvider::get_missing_fields(const QVariantMap &form_data) const {
    return missing_field_labels(form_data, RKL_REQUIRED_FIELDS);
}

// The first part of each pair is the text lookup expects back as manual_choice, so it has to match
// a row of chosen_outcomes.
VerificationChoiceList ManualRklProvider::get_choices() const {
    return {
        {RKL_CHOICE_NOT_FOUND, QStringLiteral("Не найден в РКЛ")},
        {RKL_CHOICE_CONFIRMED, QStringLiteral("Найден в РКЛ")},
        {RKL_CHOICE_INFO, QStringLiteral("Не удалось установить / нужна повторная проверка")},
    };
}

// Works with incomplete data too: each empty value is shown as "-", so a missing series with the
// number 123456 gives "Паспорт: - 123456". The values are normalised the same way as in the check
// value, so the user searches by what is later recorded.
AssistancePayload ManualRklProvider::build_assistance_payload(const QVariantMap &form_data) const {
    const QString url = get_reference_url();
    const QStringList lines = {
        QStringLiteral("Проверка РКЛ через официальный сервис МВД"),
        QStringLiteral("ФИО: ") + dash_if_empty(full_name(form_data)),
        QStringLiteral("Дата рождения: ") + dash_if_empty(normalized_field_value(form_data, QStringLiteral("birth_date"))),
        QStringLiteral("Паспорт: ") + dash_if_empty(normalized_field_value(form_data, QStringLiteral("passport_series")))
            + QLatin1Char(' ') + dash_if_empty(normalized_field_value(form_data, QStringLiteral("passport_number"))),
        QStringLiteral("Дата выдачи паспорта: ")
            + dash_if_empty(normalized_field_value(form_data, QStringLiteral("passport_issue_date"))),
        QStringLiteral("Ссылка: ") + address_for_display(url),
    };
    AssistancePayload payload;
    payload.title = QStringLiteral("Проверка РКЛ");
    payload.source_name = SOURCE_NAME;
    payload.reference_url = url;
    payload.instructions = QStringLiteral(
        "Откройте официальный сервис МВД, выполните поиск по данным работника и после проверки выберите итоговый "
        "результат. Если есть файл, скриншот или служебная выписка, приложите это как доказательство проверки.");
    payload.copy_text = lines.join(QLatin1Char('\n'));
    return payload;
}

QString ManualRklProvider::compose_result_text(const QVariantMap &details) const {
    return compose_assisted_result_text(details);
}

// The work runs inside guarded, so an exception from any step comes back as a failed result. The
// fields set first are shared by all three normal exits: missing data, no choice and a recorded
// outcome.
ProviderResult ManualRklProvider::lookup(const QVariantMap &form_data, const QVariantMap &payload) const {
    return guarded(FIELD_RKL_CHECK, SOURCE_NAME, [&] {
        ProviderResult result;
        result.field_name = FIELD_RKL_CHECK;
        result.source_name = SOURCE_NAME;
        result.is_live = false;
        result.is_assisted = true;
        result.raw_reference = get_reference_url();
        result.checked_at = now_timestamp();

        // Checked before the choice, so that an outcome is never recorded for incomplete data. It
        // uses the same required list and normalisation as build_rkl_check_value, which is why the
        // value built below is not empty.
        const QStringList missing = get_missing_fields(form_data);
        if (!missing.isEmpty()) {
            QString text = QStringLiteral("Для проверки РКЛ заполните поля:");
            for (const QString &label : missing) {
                text += QStringLiteral("\n- ") + label;
            }
            result.success = false;
            result.status = STATUS_ERROR;
            result.result_text = text;
            result.details = QVariantMap{
                {QStringLiteral("result_code"), QStringLiteral("rkl_missing_data")},
                {QStringLiteral("status_label"), QStringLiteral("Нужны данные")},
            };
            return result;
        }

        const QString value = build_rkl_check_value(form_data);
        result.field_value = value;
        result.raw_value = value;
        result.normalized_value = value;

        const QString choice = trimmed_text(payload.value(QStringLiteral("manual_choice")));
        const ChosenOutcome *outcome = nullptr;
        // The match is exact after trimming: " info " is accepted, "Info" is not. The pointer
        // stays valid after the loop because the table is static.
        for (const ChosenOutcome &candidate : chosen_outcomes()) {
            if (candidate.choice == choice) {
                outcome = &candidate;
                break;
            }
        }
        // An absent or unknown choice ends here. Unlike the missing-data answer, this one already
        // carries the check value and a "pending" workflow state.
        if (outcome == nullptr) {
            result.success = false;
            result.status = STATUS_ERROR;
            result.result_text = QStringLiteral("Не выбран результат проверки РКЛ.");
            result.details = QVariantMap{
                {QStringLiteral("result_code"), QStringLiteral("rkl_missing_choice")},
                {QStringLiteral("workflow_state"), QStringLiteral("pending")},
                {QStringLiteral("status_label"), QStringLiteral("Требуется результат")},
                {QStringLiteral("next_step_hint"),
                 QStringLiteral("Откройте официальный сервис МВД и выберите итоговый результат проверки РКЛ.")},
            };
            return result;
        }

        // The evidence keys go in first: evidence_linked_or_chosen below reads them from this map,
        // and the outcome's own keys, inserted afterwards, win over an equal key.
        QVariantMap details = evidence_details(payload, EVIDENCE_TYPE_RKL);
        details.insert(QStringLiteral("result_code"), outcome->result_code);
        details.insert(QStringLiteral("status_label"), outcome->status_label);
        details.insert(QStringLiteral("result_label"), outcome->result_label);
        details.insert(QStringLiteral("summary_text"), outcome->summary_text);
        details.insert(QStringLiteral("workflow_state"), outcome->workflow_state);
        details.insert(QStringLiteral("needs_recheck"), outcome->needs_recheck);
        const bool drop_hint = outcome->hint_only_without_evidence && evidence_linked_or_chosen(details);
        // The key is written even when the hint is dropped, so its value is then an empty text.
        // With a file chosen, "confirmed" gives no hint while "info" still asks to repeat the
        // check.
        details.insert(QStringLiteral("next_step_hint"), drop_hint ? QString() : outcome->next_step_hint);

        result.success = true;
        result.status = outcome->status;
        result.details = details;
        // Composed last, because the text is built from the summary and evidence already gathered
        // in details.
        result.result_text = compose_result_text(details);
        return result;
    });
}
