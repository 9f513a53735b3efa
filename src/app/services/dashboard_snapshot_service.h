/*
 * Builds the dashboard's figures, short lists and warnings for today's date. The service ranks
 * deadlines and employments from a light registry snapshot, then reads whole records just for the
 * rows it lists. Deadlines and employees are counted in parts, each into its own figures, which
 * are summed afterwards. The result structs turn themselves into nested variant maps through
 * to_record.
 */
#pragma once

#include "database/sqlite_db.h"
#include "repositories/settings_repository.h"
#include "services/backup_service.h"
#include "services/employee_registry_service.h"
#include "services/field_verification_service.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Key figures of the dashboard.
struct DashboardSummary {
    int employees_total = 0;
    int employees_active = 0;
    int employments_active = 0;
    // Counts past the list limit: with 12 overdue deadlines this is 12 while overdue_deadlines
    // holds 5.
    int deadlines_overdue = 0;
    int deadlines_critical = 0;
    int documents_total = 0;
    QString last_successful_backup;
    int employees_without_inn_verification = 0;
    int employees_without_patent_verification = 0;
    int employees_without_rkl_verification = 0;
    // Distinct employees, not checks: one whose INN and RKL checks are both stale counts once,
    // because ids are gathered in a set.
    int stale_verifications = 0;

    QVariantMap to_record() const;
};

// Migration-control figures over the registry and problem rows of operational employees.
struct MigrationSummary {
    int employees_total = 0;
    int requires_attention = 0;
    int problem_employees = 0;
    int patent_expiring_soon = 0;
    int patent_expired = 0;
    int patent_recheck = 0;
    int rkl_recheck = 0;
    int missing_evidence = 0;
    int critical_checks_missing = 0;

    QVariantMap to_record() const;
};

struct DashboardWarning {
    QString category;
    QString message;

    QVariantMap to_record() const;
};

// Everything the dashboard shows, read in one call.
struct DashboardSnapshot {
    DashboardSummary summary;
    MigrationSummary migration_summary;
    // Deadline rows with dashboard_status, dashboard_priority and days_left (NULL when the
    // row is completed or has no valid date) added.
    RecordList overdue_deadlines;
    RecordList upcoming_deadlines;
    RecordList recent_documents;
    RecordList recent_employees;
    RecordList recent_employments;
    BackupSettings backup;
    // Filled in passes that share WARNING_LIMIT: patent gaps, then missing personal data, then
    // employments. Five patent warnings leave no room for the rest.
    QList<DashboardWarning> warnings;

    QVariantMap to_record() const;
};

class DashboardSnapshotService {
public:
    // Inclusive at both ends: 0 and 15 days left are listed as upcoming, 16 is not.
    static constexpr int UPCOMING_DEADLINES_DAYS = 15;
    static constexpr int DEADLINES_LIMIT = 5;
    static constexpr int RECENT_LIMIT = 5;
    static constexpr int WARNING_LIMIT = 5;
    static inline const QString STATUS_ACTIVE = QStringLiteral("активно");
    static inline const QString STATUS_OVERDUE = QStringLiteral("истек");
    static inline const QString STATUS_COMPLETED = QStringLiteral("исполнено");
    static inline const QString PRIORITY_LOW = QStringLiteral("низкий");
    static inline const QString PRIORITY_MEDIUM = QStringLiteral("средний");
    static inline const QString PRIORITY_HIGH = QStringLiteral("высокий");
    static inline const QString PRIORITY_CRITICAL = QStringLiteral("критический");
    static inline const QStringList ACTIVE_EMPLOYEE_STATUSES = {QStringLiteral("active"), QStringLiteral("активен"),
                                                                QStringLiteral("активно"), QStringLiteral("активный")};
    static inline const QStringList ACTIVE_EMPLOYMENT_STATUSES = {QStringLiteral("active"), QStringLiteral("активно"),
                                                                  QStringLiteral("активный")};
    // Stored statuses are trimmed and lowercased before the lookup, so entries here must be lower
    // case to match.
    static inline const QStringList COMPLETED_STATUSES = {QStringLiteral("исполнено"), QStringLiteral("completed")};

    BackupService backup_service;
    FieldVerificationService verification_service;
    EmployeeRegistryService registry_service;

    DashboardSnapshot get_dashboard_snapshot() const;
};
