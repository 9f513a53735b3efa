#pragma once

#include "services/attachment_service.h"
#include "services/providers/provider_result.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// Employee data the assisted INN search needs, in this order.
inline const QStringList INN_LOOKUP_REQUIRED_FIELDS = {
    QStringLiteral("last_name"),       QStringLiteral("first_name"),      QStringLiteral("birth_date"),
    QStringLiteral("passport_series"), QStringLiteral("passport_number"),
};

// The tax service's public page for finding a taxpayer number (the same build
// setting as the INN document's page).
inline const QString OFFICIAL_INN_LOOKUP_URL = FNS_INN_SERVICE_URL;

// The digits of an INN as typed; blanks, dashes and letters are dropped.
QString normalize_inn(const QVariant &value);

// The check digits of a taxpayer number. The text must consist of exactly 10 or
// 12 decimal digits (normalise typed input with normalize_inn first); any other
// text fails. Used for employees and employers alike.
bool is_valid_inn(const QString &digits);

// Checks the employee's INN by its length and check digits, without network access.
class LocalInnValidationProvider {
public:
    static inline const QString SOURCE_NAME = QStringLiteral("Локальная проверка");

    virtual ~LocalInnValidationProvider() = default;

    // Checks the form's inn.
    ProviderResult lookup(const QVariantMap &form_data) const;

protected:
    // The source named in every result this provider builds.
    virtual QString source_name() const { return SOURCE_NAME; }
    // The local check of one value (missing, length, check digits, success).
    ProviderResult check_inn_value(const QVariant &value) const;
    // A result with the fields every INN answer shares; the value fills
    // field_value, raw_value, normalized_value and normalized_values.
    ProviderResult build_result(bool success, const QString &status, const QString &value,
                                const QString &result_text, const QVariantMap &details) const;
};

// The assisted INN search: the user finds the number on the tax service's page
// and types it in; the number must pass the local check.
class AssistedEmployeeInnLookupProvider : public LocalInnValidationProvider {
public:
    static inline const QString SOURCE_NAME = QStringLiteral("Официальный сервис ФНС (ассистированный режим)");

    QString get_reference_url() const;
    // Labels of the missing employee data of INN_LOOKUP_REQUIRED_FIELDS.
    QStringList get_missing_lookup_fields(const QVariantMap &form_data) const;
    AssistancePayload build_assistance_payload(const QVariantMap &form_data) const;
    // Checks the number the user entered against the employee's data.
    ProviderResult lookup(const QVariantMap &form_data, const QString &manual_inn) const;

protected:
    QString source_name() const override { return SOURCE_NAME; }
};
