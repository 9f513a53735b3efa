/*
 * Turns an employee record into the check values of three fields, gives each field its default
 * source and evidence type, and flattens the check structures into string-keyed maps. Fresh check
 * values come from the provider functions, while normalize_check_value brings a value that is
 * already held into the form they are compared in, so a change in the shape of a value has to be
 * made on both sides. The to_record methods go one way, from struct to map; nothing here reads a
 * map back.
 */
#include "services/field_verification_service_constants.h"

#include "services/providers/inn_lookup_provider.h"
#include "services/providers/patent_provider.h"
#include "services/providers/provider_support.h"
#include "services/providers/rkl_provider.h"

// The comparison is exact, so an empty or unknown text gives false. A check that ended in "ошибка"
// does not count as completed either, while "справочно" does, although it neither confirms nor
// denies the value.
bool is_checked_status(const QString &status) {
    return status == STATUS_CONFIRMED || status == STATUS_NOT_FOUND || status == STATUS_INFO;
}

// Computes only the field asked for, with the same three calls as build_field_values; the two must
// change together or one field would get different check values by different routes. The INN needs
// a single entry, the other two take the whole record.
QString build_field_value(const QString &field_name, const QVariantMap &form_data) {
    if (field_name == FIELD_INN)
        return normalize_inn(form_data.value(FIELD_INN));
    if (field_name == FIELD_PATENT_NUMBER)
        return build_patent_check_value(form_data);
    if (field_name == FIELD_RKL_CHECK)
        return build_rkl_check_value(form_data);
    // A null string, so a caller can't tell an unknown field name from a known field that has no
    // value.
    return QString();
}

// All three keys are present even when their values are empty, so an absent key never stands for
// an unfilled field.
VerificationFieldValues build_field_values(const QVariantMap &form_data) {
    VerificationFieldValues values;
    values.insert(FIELD_INN, normalize_inn(form_data.value(FIELD_INN)));
    values.insert(FIELD_PATENT_NUMBER, build_patent_check_value(form_data));
    values.insert(FIELD_RKL_CHECK, build_rkl_check_value(form_data));
    return values;
}

QString normalize_check_value(const QString &field_name, const QVariant &field_value) {
    // An absent entry and a database NULL both become an empty text here, and so compare equal to
    // a field that was never filled.
    const QString text = field_value.isValid() && !field_value.isNull() ? field_value.toString() : QString();
    if (field_name == FIELD_INN)
        return provider_support::digits_only(text);
    if (field_name == FIELD_PATENT_NUMBER) {
        // The "|" separates parts of a composite value, and reducing it to digits would erase the
        // border: "77|1234" and "771|234" would both become "771234" and pass for the same patent.
        if (text.contains(QLatin1Char('|')))
            return text.trimmed();
        return provider_support::digits_only(text);
    }
    // Case and inner blanks are kept, so two texts that differ only in these count as different
    // values.
    return text.trimmed();
}

// The INN has no branch of its own: it gets the local source by falling through, as does any
// unknown name. A new field needs a branch here if its default is to differ.
QString default_source_for_field(const QString &field_name) {
    if (field_name == FIELD_RKL_CHECK)
        return SOURCE_RKL_MANUAL;
    if (field_name == FIELD_PATENT_NUMBER)
        return SOURCE_PATENT_ASSISTED;
    return SOURCE_LOCAL;
}

// Evidence for the INN is filed under the general type, because only the patent and register
// checks have their own.
QString default_evidence_type_for_field(const QString &field_name) {
    if (field_name == FIELD_PATENT_NUMBER)
        return EVIDENCE_TYPE_PATENT;
    if (field_name == FIELD_RKL_CHECK)
        return EVIDENCE_TYPE_RKL;
    return EVIDENCE_TYPE_OTHER;
}

// Every member takes part, so a member added to the struct has to be added here too. A source that
// is present but holds an empty text already makes the result non-empty, and so does a field name
// alone, even with success still false.
bool VerificationResult::is_empty() const {
    return field_name.isEmpty() && field_value.isEmpty() && verification_status.isEmpty() &&
           !verification_source.has_value() && verification_result_text.isEmpty() && verified_at.isEmpty() &&
           !success && !is_live && !is_assisted && raw_reference.isEmpty() && normalized_value.isEmpty() &&
           normalized_values.isEmpty() && suggested_field_updates.isEmpty() && details.isEmpty();
}

QVariantMap VerificationResult::to_record() const {
    QVariantMap record{
        {QStringLiteral("field_name"), field_name},
        {QStringLiteral("field_value"), field_value},
        {QStringLiteral("verification_status"), verification_status},
        {QStringLiteral("verification_result_text"), verification_result_text},
        {QStringLiteral("verified_at"), verified_at},
        {QStringLiteral("success"), success},
        {QStringLiteral("is_live"), is_live},
        {QStringLiteral("is_assisted"), is_assisted},
        {QStringLiteral("raw_reference"), raw_reference},
        {QStringLiteral("normalized_value"), normalized_value},
        {QStringLiteral("normalized_values"), normalized_values},
        {QStringLiteral("suggested_field_updates"), suggested_field_updates},
        {QStringLiteral("details"), details},
    };
    // Leaving the key out lets a reader tell "no source given" from a source that is an empty
    // text.
    if (verification_source)
        record.insert(QStringLiteral("verification_source"), *verification_source);
    return record;
}

// The base is copied first and the typed members are written over it, so on a shared key the
// member wins, while keys known only to the base, such as a row's id, survive. Reversing the order
// would bring stale stored values back.
QVariantMap VerificationDisplayState::to_record() const {
    QVariantMap record = base;
    record.insert(QStringLiteral("field_name"), field_name);
    record.insert(QStringLiteral("field_value"), field_value);
    record.insert(QStringLiteral("verification_status"), verification_status);
    record.insert(QStringLiteral("verification_source"), verification_source);
    record.insert(QStringLiteral("verification_result_text"), verification_result_text);
    record.insert(QStringLiteral("verified_at"), verified_at);
    // These two flags go out as the integers 1 and 0, unlike the booleans below and unlike
    // VerificationResult::to_record, so a reader should not depend on the variant's type.
    record.insert(QStringLiteral("is_live"), is_live ? 1 : 0);
    record.insert(QStringLiteral("is_assisted"), is_assisted ? 1 : 0);
    record.insert(QStringLiteral("raw_reference"), raw_reference);
    record.insert(QStringLiteral("details"), details);
    record.insert(QStringLiteral("display_status"), display_status);
    record.insert(QStringLiteral("is_stale"), is_stale);
    record.insert(QStringLiteral("is_checked"), is_checked);
    record.insert(QStringLiteral("ui_tone"), ui_tone);
    // The base may carry this key already. Without the removal its old number would show through
    // when the member has no value.
    if (freshness_threshold_days)
        record.insert(QStringLiteral("freshness_threshold_days"), *freshness_threshold_days);
    else
        record.remove(QStringLiteral("freshness_threshold_days"));
    record.insert(QStringLiteral("verification_mode_label"), verification_mode_label);
    record.insert(QStringLiteral("has_evidence"), has_evidence);
    record.insert(QStringLiteral("needs_recheck"), needs_recheck);
    return record;
}

// QVariantMap sorts its keys alphabetically, so this list is what preserves the field order. It
// has to name the same keys as to_record below; one added in only one place would be lost to code
// that walks this list.
const QStringList VerificationSummary::KEYS = {
    QStringLiteral("field_name"),
    QStringLiteral("status"),
    QStringLiteral("result_code"),
    QStringLiteral("is_checked"),
    QStringLiteral("is_stale"),
    QStringLiteral("needs_recheck"),
    QStringLiteral("has_evidence"),
    QStringLiteral("evidence_file_name"),
    QStringLiteral("mode_label"),
    QStringLiteral("source_text"),
    QStringLiteral("verified_at"),
    QStringLiteral("display_status"),
    QStringLiteral("result_text"),
    QStringLiteral("ui_tone"),
    QStringLiteral("status_label"),
    QStringLiteral("result_label"),
    QStringLiteral("normalized_status_label"),
    QStringLiteral("workflow_state"),
    QStringLiteral("status_label_for_ui"),
    QStringLiteral("next_step_hint"),
};

QVariantMap VerificationSummary::to_record() const {
    return {
        {QStringLiteral("field_name"), field_name},
        {QStringLiteral("status"), status},
        {QStringLiteral("result_code"), result_code},
        {QStringLiteral("is_checked"), is_checked},
        {QStringLiteral("is_stale"), is_stale},
        {QStringLiteral("needs_recheck"), needs_recheck},
        {QStringLiteral("has_evidence"), has_evidence},
        {QStringLiteral("evidence_file_name"), evidence_file_name},
        {QStringLiteral("mode_label"), mode_label},
        {QStringLiteral("source_text"), source_text},
        {QStringLiteral("verified_at"), verified_at},
        {QStringLiteral("display_status"), display_status},
        {QStringLiteral("result_text"), result_text},
        {QStringLiteral("ui_tone"), ui_tone},
        {QStringLiteral("status_label"), status_label},
        {QStringLiteral("result_label"), result_label},
        {QStringLiteral("normalized_status_label"), normalized_status_label},
        {QStringLiteral("workflow_state"), workflow_state},
        {QStringLiteral("status_label_for_ui"), status_label_for_ui},
        {QStringLiteral("next_step_hint"), next_step_hint},
    };
}
