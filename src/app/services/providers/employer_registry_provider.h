#pragma once

#include "build_config.h"
#include "repositories/settings_repository.h"
#include "services/providers/employer_registry_server_provider.h"
#include "services/providers/provider_result.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// The tax service's sites (build settings). The search form is posted to the root
// address, which also serves as Referer and, without its trailing "/", as Origin.
inline const QString FNS_EGRUL_SEARCH_URL = QString::fromUtf8(KADRION_FNS_EGRUL_SEARCH_URL);
// Relative to the search site's root; {token} is one percent-encoded path segment.
inline const QString FNS_EGRUL_RESULT_URL_TEMPLATE = QStringLiteral("search-result/{token}?r={random_value}");
inline const QString FNS_EMPLOYER_MANUAL_SEARCH_URL = QString::fromUtf8(KADRION_FNS_EMPLOYER_MANUAL_SEARCH_URL);
inline constexpr int LIVE_FAILURE_CACHE_SECONDS = 45;

// The addresses in force: the build settings above unless a test put others in
// place (a local peer's port is known only at run time).
struct TaxServiceAddresses {
    QString search_url;        // root, with a trailing "/"
    QString manual_search_url;
};
TaxServiceAddresses tax_service_addresses();
void set_tax_service_addresses_for_tests(std::optional<TaxServiceAddresses> addresses);

// The employer lookup by INN behind the provider manager.
class EmployerLookupProvider {
public:
    virtual ~EmployerLookupProvider() = default;
    // inn as entered; snapshot of the employer card's data (may be empty).
    // server_api_token: a copy of the check server's token read by the caller on the
    // interface thread; nullopt reads it from the credential store on this thread.
    virtual ProviderResult lookup(const QString &inn, const QVariantMap &snapshot,
                                  const std::optional<QString> &server_api_token) = 0;
};

// The employer lookup chain: the INN tested locally, then the check server or the tax
// register's search site, and a local result where these are off or fail. Never
// throws for input, network or answers; a database failure while the settings are
// read propagates.
//
// The register search remembers its last failure for 45 seconds, once per process,
// so that lookups in that time do not wait on the site again.
class AssistedEmployerRegistryProvider : public EmployerLookupProvider {
public:
    static inline const QString LOCAL_SOURCE_NAME = QStringLiteral("Локальное определение по ИНН");
    static inline const QString LIVE_SOURCE_NAME = QStringLiteral("ФНС ЕГРЮЛ/ЕГРИП");

    AssistedEmployerRegistryProvider();

    ProviderResult lookup(const QString &inn, const QVariantMap &snapshot,
                          const std::optional<QString> &server_api_token = std::nullopt) override;

    // The memory of the last failure: (until as wall-clock seconds, reason, details).
    struct FailureMemory {
        double until = 0;
        QString reason;
        QString details;
    };
    static FailureMemory live_failure_memory();
    static void reset_live_failure_memory_for_tests();

private:
    SettingsRepository m_settings;
    EmployerRegistryServerProvider m_server_provider;
};
