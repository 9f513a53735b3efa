#pragma once

#include "services/providers/provider_result.h"

#include <QString>
#include <QVariantMap>

// The check server's lookup of an employer's register data by INN: the first source
// of the employer lookup chain. It keeps no state.
class EmployerRegistryServerProvider {
public:
    static inline const QString SERVER_ENDPOINT_PATH = QStringLiteral("/api/v1/kadrion/employers/lookup-by-inn");
    static inline const QString SERVER_PROVIDER_CODE = QStringLiteral("server_employer_inn_lookup");
    static inline const QString SERVER_USER_AGENT = QStringLiteral("Ortavin-Kadrion-Desktop");
    static inline const QString SOURCE_NAME = QStringLiteral("Сервер Ортавин");

    // inn: the normalised digits. snapshot: the employer card's data, of which only
    // _lookup_input_source and _lookup_raw_input are read. settings: a
    // VerificationSettings record, of which enable_server_employer_lookup (missing:
    // off), server_base_url, server_api_token and server_timeout_seconds are read.
    // Never throws.
    ProviderResult lookup(const QString &inn, const QVariantMap &snapshot, const QVariantMap &settings) const;
};
