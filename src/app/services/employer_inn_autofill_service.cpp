/*
 * Turns an INN typed on a card into values ready to fill an employer. The snapshot is copied and
 * tagged with the input's source and raw text, passed through lookup_by_inn to the provider
 * manager, and the answer is flattened into an EmployerAutofillResult. A failed answer leaves as
 * an exception, so a returned result stands for a successful lookup.
 */
#include "services/employer_inn_autofill_service.h"

#include "errors.h"
#include "services/providers/online_lookup_support.h"

namespace {

// A missing or null value becomes an empty string, so the manager receives text in both cases.
QString inn_text(const QVariant &value) {
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

} // namespace

ProviderResult EmployerInnAutofillService::lookup_by_inn(const QVariant &inn_value, const QVariantMap &snapshot,
                                                         const std::optional<QString> &server_api_token) const {
    return m_manager.prepare_employer_lookup(inn_text(inn_value), snapshot, server_api_token);
}

EmployerAutofillResult EmployerInnAutofillService::prepare_assisted_fill(
    const QVariant &inn_value, const QVariantMap &snapshot, const QString &input_source,
    const std::optional<QString> &server_api_token) const {
    QVariantMap card_data = snapshot;
    // The tags go in before the lookup, so the provider chain and the returned current_card_data
    // see the same map.
    card_data.insert(QStringLiteral("_lookup_input_source"), input_source);
    card_data.insert(QStringLiteral("_lookup_raw_input"), inn_text(inn_value));

    const ProviderResult answer = lookup_by_inn(inn_value, card_data, server_api_token);
    if (!answer.success) {
        throw InvalidArgumentError(answer.result_text.isEmpty()
                                       ? QStringLiteral("Не удалось подготовить автозаполнение по ИНН.")
                                       : answer.result_text);
    }

    EmployerAutofillResult result;
    result.inn = answer.normalized_value;
    result.fields = answer.suggested_field_updates;
    result.source = answer.source_name.isEmpty() ? SOURCE_LOCAL : answer.source_name;
    result.message = answer.result_text;
    result.is_live = answer.is_live;
    result.is_assisted = answer.is_assisted;
    result.is_local = answer.is_local;
    result.status = answer.status;
    result.field_sources = answer.field_sources;
    result.raw_reference = answer.raw_reference;
    result.fallback_reason = answer.fallback_reason;
    result.assistance_url = online_lookup::web_address_or_empty(answer.assistance_url);
    // With no copy text of its own, a manual search gets the normalised INN, not the raw input.
    result.assistance_copy_text = answer.assistance_copy_text.isEmpty() ? result.inn : answer.assistance_copy_text;
    result.diagnostics = answer.diagnostics;
    result.current_card_data = card_data;
    result.provider_result = answer;
    return result;
}
