#include "services/dashboard_snapshot_service.h"

#include "database/connection.h"
#include "repositories/display_names_sql.h"
#include "services/date_utils.h"
#include "services/deadline_service.h"
#include "services/parallel_work.h"
#include "services/time_utils.h"

#include <QDate>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <future>

namespace {

const QString kInn = QStringLiteral("inn");
const QString kPatent = QStringLiteral("patent_number");
const QString kRkl = QStringLiteral("rkl_check");

QString trimmed_text(const QVariantMap &record, const QString &key) { return record_text(record, key).trimmed(); }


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

// Legal status mentions a patent, or a patent series or number is on file.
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

namespace {

// The columns of the dashboard's employee read, in its order.
const QStringList kEmployeeColumns = {
    QStringLiteral("id"),
    QStringLiteral("last_name"),
    QStringLiteral("first_name"),
    QStringLiteral("middle_name"),
    QStringLiteral("citizenship"),
    QStringLiteral("birth_date"),
    QStringLiteral("passport_series"),
    QStringLiteral("passport_number"),
    QStringLiteral("passport_issue_date"),
    QStringLiteral("legal_status"),
    QStringLiteral("patent_series"),
    QStringLiteral("patent_number"),
    QStringLiteral("patent_expiry_date"),
    QStringLiteral("inn"),
    QStringLiteral("status"),
};

QString text_of(const QVariant &value) { return !value.isValid() || value.isNull() ? QString() : value.toString(); }

// Columns of the employment and deadline reads, by their place in the SELECT.
enum EmploymentColumn {
    kEmploymentId,
    kEmploymentEmployeeId,
    kEmploymentEmployerId,
    kEmploymentLocationId,
    kEmploymentPosition,
    kEmploymentStatus,
    kEmploymentHireDate,
    kEmploymentCreatedAt,
    kEmploymentUpdatedAt,
    kEmploymentEmployeeFullName,
    kEmploymentEmployeeStatus,
    kEmploymentEmployerName,
};

// UTF-16 code units in the order of the code points they encode, which is the order of
// their UTF-8 bytes: a surrogate (a code point above U+FFFF) goes after U+E000 to U+FFFF.
int code_point_order(const QString &a, const QString &b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x == y)
            continue;
        const auto ranked = [](char16_t c) -> uint {
            if (c >= 0xD800 && c <= 0xDFFF)
                return uint(c) + 0x2000;
            return c >= 0xE000 ? uint(c) - 0x800 : uint(c);
        };
        return ranked(x) < ranked(y) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The engine's ascending order of two values of one column: NULL first, then numbers by
// value, then texts by their UTF-8 bytes (the BINARY collation), then blobs by their bytes.
int sql_value_order(const QVariant &a, const QVariant &b) {
    const auto rank = [](const QVariant &value) {
        if (!value.isValid() || value.isNull())
            return 0;
        switch (value.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Double:
            return 1;
        case QMetaType::QString:
            return 2;
        default:
            return 3;
        }
    };
    const int rank_a = rank(a);
    const int rank_b = rank(b);
    if (rank_a != rank_b)
        return rank_a < rank_b ? -1 : 1;
    switch (rank_a) {
    case 0:
        return 0;
    case 1:
        if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong)
            return a.toLongLong() == b.toLongLong() ? 0 : (a.toLongLong() < b.toLongLong() ? -1 : 1);
        return a.toDouble() == b.toDouble() ? 0 : (a.toDouble() < b.toDouble() ? -1 : 1);
    case 2:
        return code_point_order(*static_cast<const QString *>(a.constData()),
                                *static_cast<const QString *>(b.constData()));
    default: {
        const int order = a.toByteArray().compare(b.toByteArray());
        return order == 0 ? 0 : (order < 0 ? -1 : 1);
    }
    }
}

} // namespace

// The employees, their checks and the migration figures come from the registry rows the
// snapshot builds anyway (the operational employees, with their whole records and check
// states); employment records and deadlines are counted as they are read, and records
// are made only of the few rows the lists show.
DashboardSnapshot DashboardSnapshotService::get_dashboard_snapshot() const {
    const QString full_name = employee_full_name_sql(QStringLiteral("e"));
    const QString employer_name = employer_shown_name_sql(QStringLiteral("m"));
    const QDate today_date = today();

    // The registry rows are built beside the reads below, on connections of their own (as
    // they are read after them otherwise); a failure of the reads below is the one reported.
    const auto build_registry_rows = [this] { return registry_service.get_registry_rows(std::nullopt, false); };
    std::future<QList<RegistryRow>> registry_build;
    if (!registry_service.is_bound())
        registry_build = start_beside(build_registry_rows);

    DashboardSnapshot snapshot;
    DashboardSummary &summary = snapshot.summary;
    QList<DashboardWarning> employment_warnings; // the first WARNING_LIMIT of the third pass
    {
        SqliteConnection db = get_connection();
        // One snapshot for all reads: the listed deadlines are read again by id.
        SqliteTransaction read(db, false);
        db.for_each_row(
            QStringLiteral("SELECT r.id AS id, r.employee_id AS employee_id, r.employer_id AS employer_id,"
                           " r.location_id AS location_id, r.position AS position, r.status AS status,"
                           " r.hire_date AS hire_date, r.created_at AS created_at, r.updated_at AS updated_at, ") +
                full_name + QStringLiteral(" AS employee_full_name, e.status AS employee_status, ") + employer_name +
                QStringLiteral(" AS employer_name"
                               " FROM employment_records r"
                               " LEFT JOIN employees e ON e.id = r.employee_id"
                               " LEFT JOIN employers m ON m.id = r.employer_id"
                               " ORDER BY coalesce(nullif(r.updated_at, ''), nullif(r.created_at, ''), '') DESC,"
                               " r.id DESC"),
            {}, [&](const SqliteRow &row) {
                if (!EmployeeRegistryService::is_operational_employee_status(row.value(kEmploymentEmployeeStatus)))
                    return;
                if (snapshot.recent_employments.size() < RECENT_LIMIT)
                    snapshot.recent_employments.append(row.record());
                if (!ACTIVE_EMPLOYMENT_STATUSES.contains(text_of(row.value(kEmploymentStatus)).trimmed().toLower()))
                    return;
                ++summary.employments_active;
                if (employment_warnings.size() >= WARNING_LIMIT)
                    return;
                if (record_id(row.value(kEmploymentEmployerId)) && record_id(row.value(kEmploymentLocationId)))
                    return;
                QString name = text_of(row.value(kEmploymentEmployeeFullName)).trimmed();
                if (name.isEmpty())
                    name = QStringLiteral("Трудоустройство #%1").arg(row.value(kEmploymentId).toLongLong());
                employment_warnings.append(
                    {QStringLiteral("Трудоустройство"),
                     name + QStringLiteral(": активное трудоустройство без работодателя или точки.")});
            });

        // Status and priority of every deadline worked out for today from a slim read; the
        // lists keep their first rows as they go, and the whole rows are read afterwards for
        // the few that are listed.
        struct Decoration {
            qint64 id;
            QVariant expiration_date;
            QString dashboard_status;
            QString dashboard_priority;
            QVariant days_left;
        };
        QList<Decoration> overdue; // the DEADLINES_LIMIT first in the list order, ordered
        QList<Decoration> upcoming; // the DEADLINES_LIMIT smallest by (days_left, id), ordered
        // Whether each employee is operational, by id; a deadline of no employee reads its
        // employee's status as NULL, which is operational.
        QHash<qint64, bool> operational;
        db.for_each_row(QStringLiteral("SELECT id, status FROM employees"), {}, [&operational](const SqliteRow &row) {
            operational.insert(row.value(0).toLongLong(),
                               EmployeeRegistryService::is_operational_employee_status(row.value(1)));
        });
        // The dates of deadlines repeat: each text is read once.
        QHash<QString, std::optional<QDate>> dates;
        const auto date_of = [&dates](const QVariant &value) {
            if (value.typeId() != QMetaType::QString)
                return parse_date_value(value);
            const QString &text = *static_cast<const QString *>(value.constData());
            auto found = dates.constFind(text);
            if (found == dates.constEnd())
                found = dates.insert(text, parse_date_value(value));
            return *found;
        };
        db.for_each_row(
            QStringLiteral("SELECT id, expiration_date, status, priority, employee_id FROM deadlines"), {},
            [&](const SqliteRow &row) {
                const QVariant owner = row.value(4);
                if (owner.typeId() == QMetaType::LongLong) {
                    const auto found = operational.constFind(owner.toLongLong());
                    if (found != operational.constEnd() && !*found)
                        return;
                }
                const QString status = text_of(row.value(2));
                Decoration decoration{row.value(0).toLongLong(), row.value(1), QString(), QString(), QVariant()};
                if (COMPLETED_STATUSES.contains(status.trimmed().toLower())) {
                    decoration.dashboard_status = STATUS_COMPLETED;
                    decoration.dashboard_priority = PRIORITY_LOW;
                } else if (const auto date = date_of(decoration.expiration_date)) {
                    const qint64 days = today_date.daysTo(*date);
                    const DeadlineStatusPriority state = deadline_status_for_days_left(days);
                    decoration.dashboard_status = state.status;
                    decoration.dashboard_priority = state.priority;
                    decoration.days_left = days;
                } else {
                    decoration.dashboard_status = display_status(status);
                    decoration.dashboard_priority = display_priority(text_of(row.value(3)));
                }

                if (decoration.dashboard_status == STATUS_OVERDUE) {
                    ++summary.deadlines_overdue;
                    // The list order: expiration_date ascending as the engine orders it, then
                    // the higher id first.
                    const auto listed_before = [](const Decoration &a, const Decoration &b) {
                        const int order = sql_value_order(a.expiration_date, b.expiration_date);
                        return order != 0 ? order < 0 : a.id > b.id;
                    };
                    if (overdue.size() < DEADLINES_LIMIT || listed_before(decoration, overdue.last())) {
                        qsizetype at = overdue.size();
                        while (at > 0 && listed_before(decoration, overdue.at(at - 1)))
                            --at;
                        overdue.insert(at, decoration);
                        if (overdue.size() > DEADLINES_LIMIT)
                            overdue.removeLast();
                    }
                } else if (decoration.dashboard_status != STATUS_COMPLETED &&
                           decoration.dashboard_priority == PRIORITY_CRITICAL) {
                    ++summary.deadlines_critical;
                }
                if (decoration.dashboard_status == STATUS_COMPLETED || !decoration.days_left.isValid())
                    return;
                const qint64 days = decoration.days_left.toLongLong();
                if (days < 0 || days > UPCOMING_DEADLINES_DAYS)
                    return;
                const auto before = [](const Decoration &a, const Decoration &b) {
                    const qint64 days_a = a.days_left.toLongLong();
                    const qint64 days_b = b.days_left.toLongLong();
                    return days_a != days_b ? days_a < days_b : a.id < b.id;
                };
                if (upcoming.size() >= DEADLINES_LIMIT && !before(decoration, upcoming.last()))
                    return;
                qsizetype at = upcoming.size();
                while (at > 0 && before(decoration, upcoming.at(at - 1)))
                    --at;
                upcoming.insert(at, decoration);
                if (upcoming.size() > DEADLINES_LIMIT)
                    upcoming.removeLast();
            });

        QVariantList listed_ids;
        for (const Decoration &decoration : std::as_const(overdue))
            listed_ids.append(decoration.id);
        for (const Decoration &decoration : std::as_const(upcoming))
            listed_ids.append(decoration.id);
        QHash<qint64, QVariantMap> listed;
        if (!listed_ids.isEmpty()) {
            const RecordList rows = db.query(
                QStringLiteral("SELECT d.id AS id, d.employee_id AS employee_id,"
                               " d.employment_record_id AS employment_record_id, d.deadline_type AS deadline_type,"
                               " d.expiration_date AS expiration_date, d.status AS status, d.priority AS priority,"
                               " d.comment AS comment, ") +
                    full_name + QStringLiteral(" AS employee_full_name, e.status AS employee_status, ") +
                    employer_name +
                    QStringLiteral(" AS employer_name"
                                   " FROM deadlines d"
                                   " LEFT JOIN employees e ON e.id = d.employee_id"
                                   " LEFT JOIN employment_records r ON r.id = d.employment_record_id"
                                   " LEFT JOIN employers m ON m.id = r.employer_id"
                                   " WHERE d.id IN (") +
                    placeholders(int(listed_ids.size())) + u')',
                listed_ids);
            for (const QVariantMap &row : rows)
                listed.insert(row.value(QStringLiteral("id")).toLongLong(), row);
        }
        // A copy of the row with dashboard_status, dashboard_priority and days_left added.
        const auto decorated = [&listed](const Decoration &decoration) {
            QVariantMap record = listed.value(decoration.id);
            record.insert(QStringLiteral("dashboard_status"), decoration.dashboard_status);
            record.insert(QStringLiteral("dashboard_priority"), decoration.dashboard_priority);
            record.insert(QStringLiteral("days_left"), decoration.days_left);
            return record;
        };
        for (const Decoration &decoration : std::as_const(overdue))
            snapshot.overdue_deadlines.append(decorated(decoration));
        for (const Decoration &decoration : std::as_const(upcoming))
            snapshot.upcoming_deadlines.append(decorated(decoration));
        snapshot.recent_documents =
            db.query(QStringLiteral("SELECT g.id AS id, g.document_type AS document_type,"
                                    " g.generated_at AS generated_at, g.file_path AS file_path, ") +
                         full_name + QStringLiteral(" AS employee_full_name, ") + employer_name +
                         QStringLiteral(" AS employer_name"
                                        " FROM generated_documents g"
                                        " LEFT JOIN employees e ON e.id = g.employee_id"
                                        " LEFT JOIN employers m ON m.id = g.employer_id"
                                        " ORDER BY g.generated_at DESC, g.id DESC LIMIT ?"),
                     {RECENT_LIMIT});
        summary.documents_total = db.scalar(QStringLiteral("SELECT COUNT(*) FROM generated_documents")).toInt();
        read.commit();
    }

    snapshot.backup = backup_service.get_backup_settings();
    summary.last_successful_backup = snapshot.backup.backup_last_success_at;

    const QList<RegistryRow> registry_rows = registry_build.valid() ? registry_build.get() : build_registry_rows();

    // The operational employees, highest id first.
    QList<const RegistryRow *> employees;
    employees.reserve(registry_rows.size());
    for (const RegistryRow &row : registry_rows)
        employees.append(&row);
    std::sort(employees.begin(), employees.end(),
              [](const RegistryRow *a, const RegistryRow *b) { return a->id > b->id; });
    for (qsizetype i = 0; i < employees.size() && i < RECENT_LIMIT; ++i) {
        QVariantMap record;
        for (const QString &column : kEmployeeColumns)
            record.insert(column, employees.at(i)->employee_record.value(column));
        snapshot.recent_employees.append(record);
    }

    // Which of the record's fields the counts and warnings look at are empty, each record
    // read once while it is at hand (the passes below would seek through every record again).
    struct EmptyFields {
        bool inn, patent_series, patent_number, patent_expiry_date, citizenship, birth_date, passport_number;
    };
    // In chunks on several threads; the rows are only read.
    constexpr qsizetype kRecordsPerThread = 256;
    QList<EmptyFields> empty_fields(employees.size());
    EmptyFields *const empty_of = empty_fields.data();
    for_each_chunk(employees.size(), kRecordsPerThread, [&](qsizetype, qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            const QVariantMap &employee = std::as_const(employees).at(i)->employee_record;
            empty_of[i] = {trimmed_text(employee, kInn).isEmpty(),
                           trimmed_text(employee, QStringLiteral("patent_series")).isEmpty(),
                           trimmed_text(employee, kPatent).isEmpty(),
                           trimmed_text(employee, QStringLiteral("patent_expiry_date")).isEmpty(),
                           trimmed_text(employee, QStringLiteral("citizenship")).isEmpty(),
                           trimmed_text(employee, QStringLiteral("birth_date")).isEmpty(),
                           trimmed_text(employee, QStringLiteral("passport_number")).isEmpty()};
        }
    });

    // Check count, from the check states the rows carry.
    QSet<qint64> stale;
    for (qsizetype i = 0; i < employees.size(); ++i) {
        const RegistryRow *row = employees.at(i);
        const EmptyFields &empty = empty_fields.at(i);
        // The row's id, status and legal basis are the record's, read once.
        const std::optional<qint64> id = record_id(QVariant(row->id));
        const auto count = [&](const VerificationSummary &check, bool is_stale, int &without) {
            if (!check.is_checked)
                ++without;
            else if (is_stale)
                stale.insert(id.value_or(0));
        };
        if (!empty.inn)
            count(row->inn_verification_summary, row->inn_verification_stale,
                  summary.employees_without_inn_verification);
        if (row->legal_status.toLower().contains(QStringLiteral("патент")) || !empty.patent_series ||
            !empty.patent_number)
            count(row->patent_verification_summary, row->patent_verification_stale,
                  summary.employees_without_patent_verification);
        if (id)
            count(row->rkl_verification_summary, row->rkl_verification_stale,
                  summary.employees_without_rkl_verification);
    }
    summary.stale_verifications = int(stale.size());

    // Figures.
    summary.employees_total = int(employees.size());
    for (const RegistryRow *row : std::as_const(employees)) {
        if (ACTIVE_EMPLOYEE_STATUSES.contains(row->employee_status.toLower()))
            ++summary.employees_active;
    }

    MigrationSummary &migration = snapshot.migration_summary;
    migration.employees_total = int(registry_rows.size());
    // The rows are those of operational employees, so each row with a problem label is one
    // problem row; a missing check always gives a label.
    for (const RegistryRow &row : registry_rows) {
        if (row.is_problem_employee) {
            ++migration.problem_employees;
            if (!row.inn_verification_present ||
                (row.requires_patent_verification && !row.patent_verification_present) ||
                !row.rkl_verification_present)
                ++migration.critical_checks_missing;
        }
        migration.requires_attention += row.requires_attention ? 1 : 0;
        migration.patent_expiring_soon += row.patent_expiration_status == QStringLiteral("expiring_soon") ? 1 : 0;
        migration.patent_expired += row.patent_expiration_status == QStringLiteral("expired") ? 1 : 0;
        migration.patent_recheck +=
            row.requires_patent_verification && row.patent_verification_requires_recheck ? 1 : 0;
        migration.rkl_recheck += row.rkl_verification_requires_recheck ? 1 : 0;
        migration.missing_evidence += row.has_missing_evidence ? 1 : 0;
    }

    // Warnings, in three passes; a pass stops before its next record once the limit is reached.
    QList<DashboardWarning> &warnings = snapshot.warnings;
    for (qsizetype i = 0; i < employees.size(); ++i) {
        if (warnings.size() >= WARNING_LIMIT)
            break;
        const RegistryRow *row = employees.at(i);
        if (row->legal_status.toLower().contains(QStringLiteral("патент")) &&
            (empty_fields.at(i).patent_number || empty_fields.at(i).patent_expiry_date))
            warnings.append({QStringLiteral("Патент"),
                             employee_display_name(row->employee_record) +
                                 QStringLiteral(": не заполнены номер патента или срок его действия.")});
    }
    for (qsizetype i = 0; i < employees.size(); ++i) {
        if (warnings.size() >= WARNING_LIMIT)
            break;
        const QVariantMap &employee = employees.at(i)->employee_record;
        const EmptyFields &empty = empty_fields.at(i);
        QStringList missing;
        if (empty.citizenship)
            missing.append(QStringLiteral("гражданство"));
        if (empty.birth_date)
            missing.append(QStringLiteral("дата рождения"));
        if (empty.passport_number)
            missing.append(QStringLiteral("номер паспорта"));
        if (!missing.isEmpty())
            warnings.append({QStringLiteral("Данные работника"), employee_display_name(employee) +
                                                                     QStringLiteral(": отсутствуют поля: ") +
                                                                     missing.join(QStringLiteral(", ")) + u'.'});
    }
    for (const DashboardWarning &warning : std::as_const(employment_warnings)) {
        if (warnings.size() >= WARNING_LIMIT)
            break;
        warnings.append(warning);
    }
    return snapshot;
}
