#pragma once

#include "repositories/deadline_repository.h"
#include "repositories/employment_repository.h"
#include "services/deadline_status.h"
#include "services/employee_registry_service.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A column of employees whose date makes one deadline.
struct EmployeeDeadlineSource {
    QString deadline_type;
    QString source_field;
    QString comment;
};

// A date of employment records that needs a notification when the flag is set.
struct EmploymentDeadlineSource {
    QString deadline_type;
    QString source_field;
    QString flag_field;
    QString comment;
};

// A check whose recheck becomes a deadline due today.
struct VerificationDeadlineSource {
    QString deadline_type;
    QString source_field;
    QString base_comment;
};

// Keeps the generated rows of deadlines (non-empty source_field) in step with the dates
// and checks they come from. Rows entered by hand are never touched.
class DeadlineService {
public:
    static const QList<EmployeeDeadlineSource> EMPLOYEE_DEADLINE_SOURCES;
    static const QList<EmploymentDeadlineSource> EMPLOYMENT_DEADLINE_SOURCES;
    static const QList<VerificationDeadlineSource> VERIFICATION_DEADLINE_SOURCES;
    // Sources whose completed mark is never carried over.
    static const QStringList RECHECK_DEADLINE_SOURCE_FIELDS;

    DeadlineRepository deadline_repository;
    EmploymentRepository employment_repository;
    EmployeeRegistryService registry_service;

    // Returns the number of rows created or updated.
    int regenerate_for_all() const;
    // Only that employee's generated rows; the others' stay as they are.
    int regenerate_for_employee(qint64 employee_id) const;

private:
    int regenerate(std::optional<qint64> employee_id) const;
};
