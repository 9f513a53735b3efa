/*
 * Passes each check request to the provider that handles it and hands the answer back unchanged.
 * INN requests are split between a local and an assisted provider; patent and RKL requests each
 * have a single one. Only the employer lookup adds logic of its own: it runs behind the guarded
 * boundary, yet lets storage errors through to the caller.
 */
#include "services/providers/verification_provider_manager.h"

#include "errors.h"
#include "services/field_verification_service_constants.h"
#include "services/providers/provider_support.h"
#include "services/time_utils.h"

#include <exception>

using namespace provider_support;

VerificationProviderManager::VerificationProviderManager()
    : employer_registry_provider(std::make_shared<AssistedEmployerRegistryProvider>()) {}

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

ProviderResult VerificationProviderManager::prepare_employer_lookup(
    const QString &inn, const QVariantMap &snapshot, const std::optional<QString> &server_api_token) const {
    // The local copy of the pointer keeps the provider alive for the whole lookup. An empty member
    // is replaced for this call only and is itself left empty.
    std::shared_ptr<EmployerLookupProvider> provider = employer_registry_provider;
    if (!provider) {
        provider = std::make_shared<AssistedEmployerRegistryProvider>();
    }
    // A failure of the database (reading the settings) is the caller's to show; any
    // other exception becomes a failed answer.
    std::exception_ptr storage_failure;
    // guarded turns every exception that reaches it into a result, so storage errors have to be
    // caught inside the work. They are kept as an exception_ptr, which preserves their type for
    // the caller. A std::runtime_error from the lookup, by contrast, comes back as an internal
    // failure with an empty field name.
    ProviderResult result = guarded(QString(), AssistedEmployerRegistryProvider::LOCAL_SOURCE_NAME, [&] {
        try {
            return provider->lookup(inn, snapshot, server_api_token);
        } catch (const DataStorageError &) {
            storage_failure = std::current_exception();
        } catch (const DatabaseError &) {
            storage_failure = std::current_exception();
        }
        // Reached only after a storage error; this blank result is discarded by the rethrow below.
        return ProviderResult();
    });
    // Has to stay outside guarded, which would otherwise swallow the error again.
    if (storage_failure) {
        std::rethrow_exception(storage_failure);
    }
    return result;
}
