#pragma once

#include "services/providers/inn_lookup_provider.h"
#include "services/providers/patent_provider.h"
#include "services/providers/provider_result.h"
#include "services/providers/rkl_provider.h"

#include <QString>
#include <QVariantMap>

#include <memory>

// The employer lookup by INN behind the manager. The register search that answers
// it is built separately; until it is installed the lookup answers that it is not
// available.
class EmployerLookupProvider {
public:
    virtual ~EmployerLookupProvider() = default;
    // inn as entered; snapshot of the employer card's data (may be empty).
    virtual ProviderResult lookup(const QString &inn, const QVariantMap &snapshot) = 0;
};

class UnavailableEmployerLookupProvider : public EmployerLookupProvider {
public:
    static inline const QString SOURCE_NAME = QStringLiteral("Локальное определение по ИНН");
    static inline const QString UNAVAILABLE_TEXT = QStringLiteral("Поиск работодателя по ИНН сейчас недоступен.");
    static inline const QString UNAVAILABLE_REASON = QStringLiteral("lookup_unavailable");

    ProviderResult lookup(const QString &inn, const QVariantMap &snapshot) override;
};

// The single entry to the check providers. Routes by its arguments alone, reads
// no settings and returns what the provider returns.
class VerificationProviderManager {
public:
    VerificationProviderManager();

    LocalInnValidationProvider local_inn_provider;
    AssistedEmployeeInnLookupProvider assisted_inn_provider;
    LocalPatentVerificationProvider patent_provider;
    ManualRklProvider rkl_provider;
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

    ProviderResult prepare_employer_lookup(const QString &inn, const QVariantMap &snapshot = {}) const;
};
