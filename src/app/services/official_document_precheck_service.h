#pragma once

#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
#include "repositories/employment_repository.h"
#include "repositories/location_repository.h"
#include "services/document_context_service.h"
#include "services/excel_runtime_service.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

struct PrecheckFieldSpec {
    QString key;
    QString group;
    QString label;
};

struct MissingItem {
    QString group;
    QString key;
    QString label;

    QVariantMap to_record() const;
    bool operator==(const MissingItem &) const = default;
};

// Whether an official document or a packet can be generated now, and what is missing.
struct PrecheckReport {
    bool is_ready = false;
    QString status_label;
    QString status_tone; // "success", "warning", "danger" or ""
    QString title;
    QString mode; // "template" or "packet"
    std::optional<QString> template_code;
    std::optional<QString> profile_code;
    QStringList template_codes;
    QList<MissingItem> missing_items;
    QList<QPair<QString, QStringList>> missing_by_group; // groups in report order
    QString message;
    QString summary_text;
    OptionalId resolved_employee_id;
    OptionalId resolved_employer_id;
    OptionalId resolved_location_id;
    OptionalId resolved_employment_id;
    DocumentContext context;
    std::optional<DocumentSourceRecords> entities; // none in the reports that look at no data

    // Every key; absent values as null, missing_by_group as an ordered list of {group, labels}.
    QVariantMap to_record() const;
};

class OfficialDocumentPrecheckService {
public:
    static const QStringList GROUP_ORDER;
    static const QList<PrecheckFieldSpec> FIELD_SPECS;
    // The required keys of each official template, in report order.
    static const QMap<QString, QStringList> TEMPLATE_REQUIREMENTS;
    static const QStringList PATENT_PACKET_PROFILE_CODES;
    static const QMap<QString, QString> PATENT_PACKET_TITLES;

    EmployeeRepository employee_repository;
    EmployerRepository employer_repository;
    LocationRepository location_repository;
    EmploymentRepository employment_repository;
    DocumentContextService context_service;
    ExcelRuntimeService excel_runtime_service;

    // A copy whose record reads (its context service's too) run on db, a connection the
    // caller holds for one operation.
    OfficialDocumentPrecheckService bound_to(SqliteConnection &db) const;

    static bool needs_precheck_for_template(const QString &template_code);
    static bool needs_precheck_for_profile(const QString &profile_code);

    PrecheckReport get_template_report(const QString &template_code, OptionalId employee_id = std::nullopt,
                                       OptionalId employer_id = std::nullopt, OptionalId location_id = std::nullopt,
                                       OptionalId employment_id = std::nullopt) const;
    PrecheckReport get_packet_report(const QString &profile_code, const QStringList &template_codes,
                                     OptionalId employee_id = std::nullopt, OptionalId employer_id = std::nullopt,
                                     OptionalId location_id = std::nullopt,
                                     OptionalId employment_id = std::nullopt) const;

private:
    PrecheckReport _evaluate_requirements(const QStringList &required_keys, const QString &title,
                                          const QString &mode, OptionalId employee_id, OptionalId employer_id,
                                          OptionalId location_id, OptionalId employment_id) const;
};
