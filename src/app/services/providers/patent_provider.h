#pragma once

#include "services/providers/provider_result.h"

#include <QString>
#include <QVariantMap>

inline const QString PATENT_CHOICE_CONFIRMED = QStringLiteral("confirmed");
inline const QString PATENT_CHOICE_NOT_FOUND = QStringLiteral("not_found");
inline const QString PATENT_CHOICE_INFO = QStringLiteral("info");

// The migration authority's public page for checking a patent. The host is a
// build setting: -DKADRION_MVD_PATENT_CHECK_HOST="https://...".
#ifndef KADRION_MVD_PATENT_CHECK_HOST
#define KADRION_MVD_PATENT_CHECK_HOST "https://services.fms.gov.ru"
#endif
inline const QString PATENT_OFFICIAL_URL = QStringLiteral(KADRION_MVD_PATENT_CHECK_HOST "/tm");

// The value a patent check is made for and compared by: when both series and
// number are filled and the number text holds "|", the trimmed number text as it
// is; otherwise the digits of series and number as "{series}|{number}" when both
// have digits, else whichever has, else "". The provider's field_value and the
// comparison with stored checks both come from here.
QString build_patent_check_value(const QVariantMap &form_data);

// Records the work patent and the result the user chose after checking it on the
// official page.
class LocalPatentVerificationProvider {
public:
    static inline const QString SOURCE_NAME = QStringLiteral("Локальная проверка");
    static inline const QString ASSISTED_SOURCE_NAME = QStringLiteral("Официальный сервис МВД (ассистированный режим)");

    QString get_reference_url() const;
    // confirmed, not_found, info, in this order.
    VerificationChoiceList get_choices() const;
    AssistancePayload build_assistance_payload(const QVariantMap &form_data) const;
    // payload: manual_choice, verification_comment, pending_evidence_file_path,
    // evidence_attachment_type, evidence_attachment_id, evidence_file_name (all optional).
    ProviderResult lookup(const QVariantMap &form_data, const QVariantMap &payload = {}) const;
    QString compose_result_text(const QVariantMap &details) const;
};
