#pragma once

#include "services/providers/provider_result.h"

#include <QString>
#include <QVariantMap>

// The check server's search for a foreign employee's INN by name, birth date and
// passport. The employee card runs it on a worker thread of its own with copies of
// its values and of the verification settings (the access token included, read on
// the interface thread); it opens no database and keeps no state.
class EmployeeInnServerProvider {
public:
    static inline const QString SERVER_ENDPOINT_PATH = QStringLiteral("/api/v1/kadrion/employees/find-inn");
    static inline const QString SERVER_PROVIDER_CODE = QStringLiteral("server_employee_inn_lookup");
    static inline const QString SERVER_USER_AGENT = QStringLiteral("Ortavin-Kadrion-Desktop");
    static inline const QString SOURCE_NAME = QStringLiteral("Сервер Ортавин");

    // values: last_name, first_name, middle_name, birth_date, passport_series,
    // passport_number. settings: a VerificationSettings record (to_record()), of which
    // enable_server_employee_inn_lookup, server_base_url, server_api_token and
    // server_timeout_seconds are read. Never throws; one request, bounded by the
    // time-out per wait and four times it overall.
    ProviderResult lookup(const QVariantMap &values, const QVariantMap &settings,
                          const QString &input_source = QStringLiteral("current_ui_fields")) const;
};
