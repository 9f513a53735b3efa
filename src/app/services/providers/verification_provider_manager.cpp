#include "services/providers/verification_provider_manager.h"

#include "services/field_verification_service_constants.h"
#include "services/providers/provider_support.h"
#include "services/time_utils.h"

using namespace provider_support;

ProviderResult UnavailableEmployerLookupProvider::lookup(const QString &inn, const QVariantMap &) {
    return guarded(QString(), SOURCE_NAME, [&] {
        const QString digits = normalize_inn(inn);
        ProviderResult result;
        result.success = false;
        result.status = STATUS_ERROR;
        result.source_name = SOURCE_NAME;
        result.result_text = UNAVAILABLE_TEXT;
        result.raw_value = digits;
        result.normalized_value = digits;
        if (!digits.isEmpty()) {
            result.normalized_values.insert(QStringLiteral("inn"), digits);
        }
        result.is_local = true;
        result.fallback_reason = UNAVAILABLE_REASON;
        result.checked_at = now_timestamp();
        return result;
    });
}

VerificationProviderManager::VerificationProviderManager()
    : employer_registry_provider(std::make_shared<UnavailableEmployerLookupProvider>()) {}

ProviderResult VerificationProviderManager::verify_inn(const QVariantMap &form_data, const QString &manual_inn) const {
    if (!manual_inn.isEmpty()) {
        return assisted_inn_provider.lookup(form_data, manual_inn);
    }
    return local_inn_provider.lookup(form_data);
}

QStringList VerificationProviderManager::get_missing_inn_lookup_fields(const QVariantMap &form_data) const {
    return assisted_inn_provider.get_missing_lookup_fields(form_data);
}

AssistancePayload VerificationProviderManager::build_inn_lookup_assistance(const QVariantMap &form_data) const {
    return assisted_inn_provider.build_assistance_payload(form_data);
}

ProviderResult VerificationProviderManager::verify_patent(const QVariantMap &form_data,
                                                          const QVariantMap &payload) const {
    return patent_provider.lookup(form_data, payload);
}

VerificationChoiceList VerificationProviderManager::get_patent_choices() const {
    return patent_provider.get_choices();
}

AssistancePayload VerificationProviderManager::build_patent_assistance(const QVariantMap &form_data) const {
    return patent_provider.build_assistance_payload(form_data);
}

ProviderResult VerificationProviderManager::verify_rkl(const QVariantMap &form_data, const QVariantMap &payload) const {
    return rkl_provider.lookup(form_data, payload);
}

QStringList VerificationProviderManager::get_missing_rkl_fields(const QVariantMap &form_data) const {
    return rkl_provider.get_missing_fields(form_data);
}

VerificationChoiceList VerificationProviderManager::get_rkl_choices() const {
    return rkl_provider.get_choices();
}

AssistancePayload VerificationProviderManager::build_rkl_assistance(const QVariantMap &form_data) const {
    return rkl_provider.build_assistance_payload(form_data);
}

ProviderResult VerificationProviderManager::prepare_employer_lookup(const QString &inn,
                                                                    const QVariantMap &snapshot) const {
    // The lookup behind this entry may be installed from elsewhere; its answer still
    // never reaches the caller as an exception.
    std::shared_ptr<EmployerLookupProvider> provider = employer_registry_provider;
    if (!provider) {
        provider = std::make_shared<UnavailableEmployerLookupProvider>();
    }
    return guarded(QString(), UnavailableEmployerLookupProvider::SOURCE_NAME,
                   [&] { return provider->lookup(inn, snapshot); });
}
