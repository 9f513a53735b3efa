#pragma once

#include "services/providers/provider_result.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

inline const QString RKL_CHOICE_CONFIRMED = QStringLiteral("confirmed"); // the person is in the register
inline const QString RKL_CHOICE_NOT_FOUND = QStringLiteral("not_found");
inline const QString RKL_CHOICE_INFO = QStringLiteral("info");

// Employee data the register check needs, in this order.
inline const QStringList RKL_REQUIRED_FIELDS = {
    QStringLiteral("last_name"),       QStringLiteral("first_name"),      QStringLiteral("birth_date"),
    QStringLiteral("passport_series"), QStringLiteral("passport_number"), QStringLiteral("passport_issue_date"),
};

// The interior ministry's public page of the register of controlled persons. The
// host is a build setting: -DKADRION_MVD_RKL_HOST="https://...".
#ifndef KADRION_MVD_RKL_HOST
#define KADRION_MVD_RKL_HOST "https://xn--b1aew.xn--p1ai"
#endif
inline const QString RKL_OFFICIAL_URL = QStringLiteral(KADRION_MVD_RKL_HOST "/rkl");

// The value an RKL check is made for and compared by: "" when any field of
// RKL_REQUIRED_FIELDS is missing, else seven "name=value" pieces joined by "|"
// (last_name, first_name, middle_name, birth_date, passport_series,
// passport_number, passport_issue_date) with the values normalised.
QString build_rkl_check_value(const QVariantMap &form_data);

// Records the result the user chose after searching the employee in the register
// of controlled persons on the official page.
class ManualRklProvider {
public:
    static inline const QString SOURCE_NAME = QStringLiteral("Официальный реестр МВД (ассистированный режим)");

    QString get_reference_url() const;
    // Labels of the missing employee data of RKL_REQUIRED_FIELDS.
    QStringList get_missing_fields(const QVariantMap &form_data) const;
    // not_found first, then confirmed, then info.
    VerificationChoiceList get_choices() const;
    AssistancePayload build_assistance_payload(const QVariantMap &form_data) const;
    // payload as for the patent check.
    ProviderResult lookup(const QVariantMap &form_data, const QVariantMap &payload = {}) const;
    QString compose_result_text(const QVariantMap &details) const;
};
