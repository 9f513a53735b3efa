#pragma once

#include "services/providers/employer_registry_provider.h"
#include "services/providers/inn_lookup_provider.h"
#include "services/providers/patent_provider.h"
#include "services/providers/provider_result.h"
#include "services/providers/rkl_provider.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

// The single entry to the check providers. Routes by its arguments alone, reads
// no settings and returns what the provider returns.
class VerificationProviderManager {
public:
    VerificationProviderManager();

    LocalInnValidationProvider local_inn_provider;
    AssistedEmployeeInnLookupProvider assisted_inn_provider;
    LocalPatentVerificationProvider patent_provider;
    ManualRklProvider rkl_provider;
    // AssistedEmployerRegistryProvider; tests may put another lookup in its place.
    std::shared_ptr<EmployerLookupProvider> employer_registry_provider;

    // The assisted search when a number was entered (any non-empty text, blanks
    // included), else the local check of the form's inn.
    ProviderResult verify_inn(const QVariantMap &form_data, const QString &manual_inn = QString()) const;
    QStringList get_missing_inn_lookup_fields(const QVariantMap &form_data) const;
    AssistancePayload build_inn_lookup_assistance(const QVariantMap &form_data) const;

    ProviderResult verify_patent(const QVariantMap &form_data, const QVariantMap &payload = {}) const;
    VerificationChoiceList get_patent_choices() const;
    AssistancePayload build_patent_assistance(const QVariantMap &form_data) const;

    ProviderResult verify_rkl(const QVariantMap &form_data, const QVariantMap &payload = {}) const;
    QStringList get_missing_rkl_fields(const QVariantMap &form_data) const;
    VerificationChoiceList get_rkl_choices() const;
    AssistancePayload build_rkl_assistance(const QVariantMap &form_data) const;

    // The employer lookup chain. server_api_token: a copy the caller read on the
    // interface thread; nullopt reads the credential store on this thread. A failure
    // of the database while the settings are read propagates; nothing else does.
    ProviderResult prepare_employer_lookup(const QString &inn, const QVariantMap &snapshot = {},
                                           const std::optional<QString> &server_api_token = std::nullopt) const;
};
