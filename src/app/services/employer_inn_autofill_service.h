#pragma once

#include "services/providers/verification_provider_manager.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// What the employer card fills from, or offers the manual search with, after a
// lookup by INN.
struct EmployerAutofillResult {
    QString inn;                 // the INN's digits
    QVariantMap fields;          // employer card field -> value
    QString source;
    QString message;
    bool is_live = false;
    bool is_assisted = false;
    bool is_local = false;
    QString status;
    QVariantMap field_sources;   // field -> "online", "local" or the server's word
    QString raw_reference;
    QString fallback_reason;
    QString assistance_url;      // the page for a manual search; empty for online data
    QString assistance_copy_text;
    QVariantMap diagnostics;
    QVariantMap current_card_data; // the snapshot handed to the lookup
    ProviderResult provider_result;
};

// Fills an employer from its INN through the provider manager's employer lookup.
// The employer card calls prepare_assisted_fill on a worker thread; it reads the
// check server's token on the interface thread and hands a copy, since the
// credential store answers only while that thread runs its event loop.
class EmployerInnAutofillService {
public:
    static inline const QString SOURCE_LOCAL = QStringLiteral("Локальное определение по ИНН");

    EmployerInnAutofillService() = default;

    // The chain's answer unchanged.
    ProviderResult lookup_by_inn(const QVariant &inn_value, const QVariantMap &snapshot = {},
                                 const std::optional<QString> &server_api_token = std::nullopt) const;

    // Raises InvalidArgumentError with the answer's text when the lookup gives nothing
    // usable (a refused INN, an online failure with the assisted fallback off); a
    // database failure while the settings are read propagates unchanged.
    EmployerAutofillResult prepare_assisted_fill(const QVariant &inn_value, const QVariantMap &snapshot = {},
                                                 const QString &input_source = QStringLiteral("current_ui_field"),
                                                 const std::optional<QString> &server_api_token = std::nullopt) const;

private:
    VerificationProviderManager m_manager;
};
