#include "services/dashboard_snapshot_service.h"

#include "database/connection.h"
#include "repositories/display_names_sql.h"
#include "services/date_utils.h"
#include "services/deadline_service.h"
#include "services/time_utils.h"

#include <QDate>
#include <QSet>

#include <algorithm>

namespace {

const QString kInn = QStringLiteral("inn");
const QString kPatent = QStringLiteral("patent_number");
const QString kRkl = QStringLiteral("rkl_check");

QString trimmed_text(const QVariantMap &record, const QString &key) { return record_text(record, key).trimmed(); }

QString lowered(const QVariantMap &record, const QString &key) { return trimmed_text(record, key).toLower(); }

bool operational(const QVariantMap &record, const QString &status_key) {
    return EmployeeRegistryService::is_operational_employee_status(record.value(status_key));
}

QString display_status(const QString &stored) {
    const QString key = stored.trimmed().toLower();
    if (DashboardSnapshotService::COMPLETED_STATUSES.contains(key))
        return DashboardSnapshotService::STATUS_COMPLETED;
    if (key == QStringLiteral("истек") || key == QStringLiteral("expired"))
        return DashboardSnapshotService::STATUS_OVERDUE;
    if (key == QStringLiteral("активно") || key == QStringLiteral("активный") || key == QStringLiteral("active"))
        return DashboardSnapshotService::STATUS_ACTIVE;
    return stored.trimmed();
}

QString display_priority(const QString &stored) {
    const QString key = stored.trimmed().toLower();
    if (key == QStringLiteral("низкий") || key == QStringLiteral("low"))
        return DashboardSnapshotService::PRIORITY_LOW;
    if (key == QStringLiteral("средний") || key == QStringLiteral("medium"))
        return DashboardSnapshotService::PRIORITY_MEDIUM;
    if (key == QStringLiteral("высокий") || key == QStringLiteral("high"))
        return DashboardSnapshotService::PRIORITY_HIGH;
    if (key == QStringLiteral("критический") || key == QStringLiteral("critical"))
        return DashboardSnapshotService::PRIORITY_CRITICAL;
    return stored.trimmed();
}

// A copy of the row with dashboard_status, dashboard_priority and days_left worked out for today.
QVariantMap decorate_deadline(const QVariantMap &row, const QDate &today_date) {
    QVariantMap decorated = row;
    const QString status = record_text(row, QStringLiteral("status"));
    QString dashboard_status;
    QString dashboard_priority;
    QVariant days_left;
    if (DashboardSnapshotService::COMPLETED_STATUSES.contains(status.trimmed().toLower())) {
        dashboard_status = DashboardSnapshotService::STATUS_COMPLETED;
        dashboard_priority = DashboardSnapshotService::PRIORITY_LOW;
    } else if (const auto date = parse_date_value(row.value(QStringLiteral("expiration_date")))) {
        const qint64 days = today_date.daysTo(*date);
        const DeadlineStatusPriority state = deadline_status_for_days_left(days);
        dashboard_status = state.status;
        dashboard_priority = state.priority;
        days_left = days;
    } else {
        dashboard_status = display_status(status);
        dashboard_priority = display_priority(record_text(row, QStringLiteral("priority")));
    }
    decorated.insert(QStringLiteral("dashboard_status"), dashboard_status);
    decorated.insert(QStringLiteral("dashboard_priority"), dashboard_priority);
    decorated.insert(QStringLiteral("days_left"), days_left);
    return decorated;
}

// Legal status mentions a patent, or a patent series or number is on file.
bool needs_patent_check(const QVariantMap &employee) {
    return lowered(employee, QStringLiteral("legal_status")).contains(QStringLiteral("патент")) ||
           !trimmed_text(employee, QStringLiteral("patent_series")).isEmpty() ||
           !trimmed_text(employee, kPatent).isEmpty();
}

QVariantList records_of(const RecordList &rows) {
    QVariantList list;
    list.reserve(rows.size());
    for (const QVariantMap &row : rows)
        list.append(row);
    return list;
}

} // namespace

QVariantMap DashboardSummary::to_record() const {
    return {
        {QStringLiteral("employees_total"), employees_total},
        {QStringLiteral("employees_active"), employees_active},
        {QStringLiteral("employments_active"), employments_active},
        {QStringLiteral("deadlines_overdue"), deadlines_overdue},
        {QStringLiteral("deadlines_critical"), deadlines_critical},
        {QStringLiteral("documents_total"), documents_total},
        {QStringLiteral("last_successful_backup"), last_successful_backup},
        {QStringLiteral("employees_without_inn_verification"), employees_without_inn_verification},
        {QStringLiteral("employees_without_patent_verification"), employees_without_patent_verification},
        {QStringLiteral("employees_without_rkl_verification"), employees_without_rkl_verification},
        {QStringLiteral("stale_verifications"), stale_verifications},
    };
}

QVariantMap MigrationSummary::to_record() const {
    return {
        {QStringLiteral("employees_total"), employees_total},
        {QStringLiteral("requires_attention"), requires_attention},
        {QStringLiteral("problem_employees"), problem_employees},
        {QStringLiteral("patent_expiring_soon"), patent_expiring_soon},
        {QStringLiteral("patent_expired"), patent_expired},
        {QStringLiteral("patent_recheck"), patent_recheck},
        {QStringLiteral("rkl_recheck"), rkl_recheck},
        {QStringLiteral("missing_evidence"), missing_evidence},
        {QStringLiteral("critical_checks_missing"), critical_checks_missing},
    };
}

QVariantMap DashboardWarning::to_record() const {
    return {{QStringLiteral("category"), category}, {QStringLiteral("message"), message}};
}

QVariantMap DashboardSnapshot::to_record() const {
    QVariantList warning_records;
    for (const DashboardWarning &warning : warnings)
        warning_records.append(warning.to_record());
    return {
        {QStringLiteral("summary"), summary.to_record()},
        {QStringLiteral("migration_summary"), migration_summary.to_record()},
        {QStringLiteral("overdue_deadlines"), records_of(overdue_deadlines)},
        {QStringLiteral("upcoming_deadlines"), records_of(upcoming_deadlines)},
        {QStringLiteral("recent_documents"), records_of(recent_documents)},
        {QStringLiteral("recent_employees"), records_of(recent_employees)},
        {QStringLiteral("recent_employments"), records_of(recent_employments)},
        {QStringLiteral("backup"), backup.to_record()},
        {QStringLiteral("warnings"), warning_records},
    };
}

DashboardSnapshot DashboardSnapshotService::get_dashboard_snapshot() const {
    const QString full_name = employee_full_name_sql(QStringLiteral("e"));
    const QString employer_name = employer_shown_name_sql(QStringLiteral("m"));

    RecordList employees;
    RecordList employments;
    RecordList deadlines;
    RecordList documents;
    int documents_total = 0;
    {
        SqliteConnection db = get_connection();
        employees = db.query(QStringLiteral(
            "SELECT id, last_name, first_name, middle_name, citizenship, birth_date, passport_series, passport_number,"
            " passport_issue_date, legal_status, patent_series, patent_number, patent_expiry_date, inn, status"
            " FROM employees ORDER BY id DESC"));
        employments = db.query(
            QStringLiteral("SELECT r.id AS id, r.employee_id AS employee_id, r.employer_id AS employer_id,"
                           " r.location_id AS location_id, r.position AS position, r.status AS status,"
                           " r.hire_date AS hire_date, r.created_at AS created_at, r.updated_at AS updated_at, ") +
            full_name + QStringLiteral(" AS employee_full_name, e.status AS employee_status, ") + employer_name +
            QStringLiteral(" AS employer_name"
                           " FROM employment_records r"
                           " LEFT JOIN employees e ON e.id = r.employee_id"
                           " LEFT JOIN employers m ON m.id = r.employer_id"
                           " ORDER BY coalesce(nullif(r.updated_at, ''), nullif(r.created_at, ''), '') DESC,"
                           " r.id DESC"));
        deadlines = db.query(
            QStringLiteral("SELECT d.id AS id, d.employee_id AS employee_id,"
                           " d.employment_record_id AS employment_record_id, d.deadline_type AS deadline_type,"
                           " d.expiration_date AS expiration_date, d.status AS status, d.priority AS priority,"
                           " d.comment AS comment, ") +
            full_name + QStringLiteral(" AS employee_full_name, e.status AS employee_status, ") + employer_name +
            QStringLiteral(" AS employer_name"
                           " FROM deadlines d"
                           " LEFT JOIN employees e ON e.id = d.employee_id"
                           " LEFT JOIN employment_records r ON r.id = d.employment_record_id"
                           " LEFT JOIN employers m ON m.id = r.employer_id"
                           " ORDER BY d.expiration_date ASC, d.id DESC"));
        documents = db.query(QStringLiteral("SELECT g.id AS id, g.document_type AS document_type,"
                                            " g.generated_at AS generated_at, g.file_path AS file_path, ") +
                                 full_name + QStringLiteral(" AS employee_full_name, ") + employer_name +
                                 QStringLiteral(" AS employer_name"
                                                " FROM generated_documents g"
                                                " LEFT JOIN employees e ON e.id = g.employee_id"
                                                " LEFT JOIN employers m ON m.id = g.employer_id"
                                                " ORDER BY g.generated_at DESC, g.id DESC LIMIT ?"),
                             {RECENT_LIMIT});
        documents_total = db.scalar(QStringLiteral("SELECT COUNT(*) FROM generated_documents")).toInt();
    }

    DashboardSnapshot snapshot;
    snapshot.backup = backup_service.get_backup_settings();

    RecordList active_employees;
    for (const QVariantMap &employee : std::as_const(employees)) {
        if (operational(employee, QStringLiteral("status")))
            active_employees.append(employee);
    }
    RecordList active_employments;
    for (const QVariantMap &record : std::as_const(employments)) {
        if (operational(record, QStringLiteral("employee_status")))
            active_employments.append(record);
    }
    const QDate today_date = today();
    RecordList active_deadlines;
    for (const QVariantMap &row : std::as_const(deadlines)) {
        if (operational(row, QStringLiteral("employee_status")))
            active_deadlines.append(decorate_deadline(row, today_date));
    }

    // Lists.
    RecordList upcoming;
    for (const QVariantMap &row : std::as_const(active_deadlines)) {
        const QString status = record_text(row, QStringLiteral("dashboard_status"));
        if (status == STATUS_OVERDUE && snapshot.overdue_deadlines.size() < DEADLINES_LIMIT)
            snapshot.overdue_deadlines.append(row);
        const QVariant days_left = row.value(QStringLiteral("days_left"));
        if (status != STATUS_COMPLETED && days_left.isValid() && days_left.toLongLong() >= 0 &&
            days_left.toLongLong() <= UPCOMING_DEADLINES_DAYS)
            upcoming.append(row);
    }
    std::stable_sort(upcoming.begin(), upcoming.end(), [](const QVariantMap &a, const QVariantMap &b) {
        const qint64 da = a.value(QStringLiteral("days_left")).toLongLong();
        const qint64 db = b.value(QStringLiteral("days_left")).toLongLong();
        if (da != db)
            return da < db;
        return a.value(QStringLiteral("id")).toLongLong() < b.value(QStringLiteral("id")).toLongLong();
    });
    snapshot.upcoming_deadlines = upcoming.mid(0, DEADLINES_LIMIT);
    snapshot.recent_documents = documents;
    snapshot.recent_employees = active_employees.mid(0, RECENT_LIMIT);
    snapshot.recent_employments = active_employments.mid(0, RECENT_LIMIT);

    // Check count.
    DashboardSummary &summary = snapshot.summary;
    {
        QList<qint64> ids;
        ids.reserve(active_employees.size());
        for (const QVariantMap &employee : std::as_const(active_employees))
            ids.append(employee.value(QStringLiteral("id")).toLongLong());
        const QMap<qint64, CurrentVerificationMap> checks =
            verification_service.repository.get_current_grouped_for_employee_ids(ids);
        const CurrentVerificationMap no_checks;
        const PendingVerificationMap no_pending;
        const int freshness_days = verification_service.get_freshness_threshold_days();
        QSet<qint64> stale;
        for (const QVariantMap &employee : std::as_const(active_employees)) {
            const std::optional<qint64> id = record_id(employee, QStringLiteral("id"));
            const auto found = id ? checks.constFind(*id) : checks.constEnd();
            const CurrentVerificationMap &stored = found != checks.constEnd() ? *found : no_checks;
            const auto count = [&](const QString &field, int &without) {
                const VerificationDisplayState state =
                    verification_service.get_display_state(field, employee, stored, no_pending, freshness_days);
                if (!state.is_checked)
                    ++without;
                else if (state.is_stale)
                    stale.insert(id.value_or(0));
            };
            if (!trimmed_text(employee, kInn).isEmpty())
                count(kInn, summary.employees_without_inn_verification);
            if (needs_patent_check(employee))
                count(kPatent, summary.employees_without_patent_verification);
            if (id)
                count(kRkl, summary.employees_without_rkl_verification);
        }
        summary.stale_verifications = int(stale.size());
    }

    const QList<RegistryRow> registry_rows = registry_service.get_registry_rows(std::nullopt, false);
    const QList<ProblemRow> problem_rows = registry_service.get_problem_rows(registry_rows, false);

    // Figures.
    summary.employees_total = int(active_employees.size());
    for (const QVariantMap &employee : std::as_const(active_employees)) {
        if (ACTIVE_EMPLOYEE_STATUSES.contains(lowered(employee, QStringLiteral("status"))))
            ++summary.employees_active;
    }
    for (const QVariantMap &record : std::as_const(active_employments)) {
        if (ACTIVE_EMPLOYMENT_STATUSES.contains(lowered(record, QStringLiteral("status"))))
            ++summary.employments_active;
    }
    for (const QVariantMap &row : std::as_const(active_deadlines)) {
        const QString status = record_text(row, QStringLiteral("dashboard_status"));
        if (status == STATUS_OVERDUE)
            ++summary.deadlines_overdue;
        else if (status != STATUS_COMPLETED &&
                 record_text(row, QStringLiteral("dashboard_priority")) == PRIORITY_CRITICAL)
            ++summary.deadlines_critical;
    }
    summary.documents_total = documents_total;
    summary.last_successful_backup = snapshot.backup.backup_last_success_at;

    MigrationSummary &migration = snapshot.migration_summary;
    migration.employees_total = int(registry_rows.size());
    migration.problem_employees = int(problem_rows.size());
    for (const RegistryRow &row : registry_rows) {
        migration.requires_attention += row.requires_attention ? 1 : 0;
        migration.patent_expiring_soon += row.patent_expiration_status == QStringLiteral("expiring_soon") ? 1 : 0;
        migration.patent_expired += row.patent_expiration_status == QStringLiteral("expired") ? 1 : 0;
        migration.patent_recheck +=
            row.requires_patent_verification && row.patent_verification_requires_recheck ? 1 : 0;
        migration.rkl_recheck += row.rkl_verification_requires_recheck ? 1 : 0;
        migration.missing_evidence += row.has_missing_evidence ? 1 : 0;
    }
    for (const ProblemRow &row : problem_rows)
        migration.critical_checks_missing += row.has_missing_verifications ? 1 : 0;

    // Warnings, in three passes; a pass stops before its next record once the limit is reached.
    QList<DashboardWarning> &warnings = snapshot.warnings;
    for (const QVariantMap &employee : std::as_const(active_employees)) {
        if (warnings.size() >= WARNING_LIMIT)
            break;
        if (lowered(employee, QStringLiteral("legal_status")).contains(QStringLiteral("патент")) &&
            (trimmed_text(employee, kPatent).isEmpty() ||
             trimmed_text(employee, QStringLiteral("patent_expiry_date")).isEmpty()))
            warnings.append(
                {QStringLiteral("Патент"),
                 employee_display_name(employee) + QStringLiteral(": не заполнены номер патента или срок его действия.")});
    }
    for (const QVariantMap &employee : std::as_const(active_employees)) {
        if (warnings.size() >= WARNING_LIMIT)
            break;
        QStringList missing;
        if (trimmed_text(employee, QStringLiteral("citizenship")).isEmpty())
            missing.append(QStringLiteral("гражданство"));
        if (trimmed_text(employee, QStringLiteral("birth_date")).isEmpty())
            missing.append(QStringLiteral("дата рождения"));
        if (trimmed_text(employee, QStringLiteral("passport_number")).isEmpty())
            missing.append(QStringLiteral("номер паспорта"));
        if (!missing.isEmpty())
            warnings.append({QStringLiteral("Данные работника"), employee_display_name(employee) +
                                                                     QStringLiteral(": отсутствуют поля: ") +
                                                                     missing.join(QStringLiteral(", ")) + u'.'});
    }
    for (const QVariantMap &record : std::as_const(active_employments)) {
        if (warnings.size() >= WARNING_LIMIT)
            break;
        if (!ACTIVE_EMPLOYMENT_STATUSES.contains(lowered(record, QStringLiteral("status"))))
            continue;
        if (record_id(record, QStringLiteral("employer_id")) && record_id(record, QStringLiteral("location_id")))
            continue;
        QString name = trimmed_text(record, QStringLiteral("employee_full_name"));
        if (name.isEmpty())
            name = QStringLiteral("Трудоустройство #%1").arg(record.value(QStringLiteral("id")).toLongLong());
        warnings.append({QStringLiteral("Трудоустройство"),
                         name + QStringLiteral(": активное трудоустройство без работодателя или точки.")});
    }
    return snapshot;
}
