#pragma once

#include "repositories/deadline_repository.h"
#include "repositories/employment_repository.h"
#include "services/employee_registry_service.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Statuses and priorities of deadlines.
inline const QString DEADLINE_STATUS_ACTIVE = QStringLiteral("активно");
inline const QString DEADLINE_STATUS_EXPIRED = QStringLiteral("истек");
inline const QString DEADLINE_STATUS_COMPLETED = QStringLiteral("исполнено");
inline const QString DEADLINE_PRIORITY_CRITICAL = QStringLiteral("критический");
inline const QString DEADLINE_PRIORITY_HIGH = QStringLiteral("высокий");
inline const QString DEADLINE_PRIORITY_MEDIUM = QStringLiteral("средний");
inline const QString DEADLINE_PRIORITY_LOW = QStringLiteral("низкий");

struct DeadlineStatusPriority {
    QString status;
    QString priority;
};

// Status and priority of a deadline by the days left until its date: below 0 "истек" and
// "критический"; 0 to 7 "критический", 8 to 15 "высокий", 16 to 30 "средний", else "низкий",
// all "активно".
DeadlineStatusPriority deadline_status_for_days_left(qint64 days_left);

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
