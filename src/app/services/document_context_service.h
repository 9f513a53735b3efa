#pragma once

#include "repositories/deadline_repository.h"
#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
#include "repositories/employment_repository.h"
#include "repositories/location_repository.h"
#include "services/attachment_service.h"
#include "services/document_context.h"
#include "services/employee_registry_service.h"

#include <QString>
#include <QStringList>

#include <optional>

// An id the caller chose; no value, 0 or below mean that nothing was chosen.
using OptionalId = std::optional<qint64>;

// The stored records a context was built from; each is absent when none was resolved.
struct DocumentSourceRecords {
    std::optional<Record> employee;
    std::optional<Record> employer;
    std::optional<Record> location;
    std::optional<Record> employment;
};

struct BuiltDocumentContext {
    DocumentContext context;
    DocumentSourceRecords records;
};

// Turns one choice of employee, employer, location and employment into the texts of the
// placeholder keys: the one place where stored records become document wording.
class DocumentContextService {
public:
    static inline const QString MIGRATION_CONTROL_SUMMARY_TEMPLATE_NAME =
        QStringLiteral("Сводка миграционного контроля сотрудника");
    static const QStringList EMPLOYEE_DATE_FIELDS;
    static const QStringList EMPLOYMENT_DATE_FIELDS;
    // The 92 keys every context holds, in their order.
    static const QStringList CONTEXT_KEYS;
    // The 27 keys the migration-control summary adds after them.
    static const QStringList MIGRATION_SUMMARY_KEYS;

    EmployeeRepository employee_repository;
    EmployerRepository employer_repository;
    LocationRepository location_repository;
    EmploymentRepository employment_repository;
    DeadlineRepository deadline_repository;
    AttachmentService attachment_service;
    EmployeeRegistryService registry_service;

    // A copy whose record reads run on db, a connection the caller holds for one operation;
    // the migration-control summary's registry and attachment reads keep their own.
    DocumentContextService bound_to(SqliteConnection &db) const;

    // Raises InvalidArgumentError "Выберите работника или трудоустройство с работником."
    // when no employee can be resolved.
    BuiltDocumentContext build_context(const QString &template_name, OptionalId employee_id = std::nullopt,
                                       OptionalId employer_id = std::nullopt, OptionalId location_id = std::nullopt,
                                       OptionalId employment_id = std::nullopt) const;

    // The record that stands for an employee's employment: active records first, then the
    // latest hire date (compared as text), then the highest id; none without records.
    static std::optional<Record> preferred_employment(const RecordList &employments);
    // 800.0 -> "800", 12.567 -> "12.57", 12.50 -> "12.5"; a text that is no number stays as
    // it is; empty gives "".
    static QString format_salary(const QVariant &value);

private:
    void add_migration_summary(DocumentContext &context, const Record &employee,
                               const std::optional<Record> &employer, const std::optional<Record> &location,
                               const std::optional<Record> &employment) const;
};
