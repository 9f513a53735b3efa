#include "services/dashboard_snapshot_service.h"

#include "repositories/once_per_text.h"
#include "services/date_utils.h"
#include "services/deadline_status.h"
#include "services/registry_row_builder.h"
#include "services/time_utils.h"

#include <QDate>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {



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

QString trimmed_text(const QVariant &value) { return text_of(value).trimmed(); }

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

namespace {

// A deadline with its status and priority worked out for today.
struct Decoration {
    qint64 id;
    QVariant expiration_date;
    QString dashboard_status;
    QString dashboard_priority;
    QVariant days_left; // NULL when completed or without a date that can be read
};

// The overdue list's order: expiration_date ascending as the engine orders it, then the
// higher id first.
bool overdue_before(const Decoration &a, const Decoration &b) {
    const int order = sql_value_order(a.expiration_date, b.expiration_date);
    return order != 0 ? order < 0 : a.id > b.id;
}

// The upcoming list's order: fewer days left first, then the lower id.
bool upcoming_before(const Decoration &a, const Decoration &b) {
    const qint64 days_a = a.days_left.toLongLong();
    const qint64 days_b = b.days_left.toLongLong();
    return days_a != days_b ? days_a < days_b : a.id < b.id;
}

// An employment record in the list order: the latest change first, as the engine orders the
// change times, then the higher id first.
struct Listed {
    qint64 id;
    QVariant changed;
};

bool changed_before(const Listed &a, const Listed &b) {
    const int order = sql_value_order(a.changed, b.changed);
    return order != 0 ? order > 0 : a.id > b.id;
}

// Keeps in list the limit first items of all it is given, in the order of before.
template <class Item, class Before>
void keep_first(QList<Item> &list, Item item, qsizetype limit, const Before &before) {
    if (list.size() >= limit && !before(item, list.last()))
        return;
    qsizetype at = list.size();
    while (at > 0 && before(item, list.at(at - 1)))
        --at;
    list.insert(at, std::move(item));
    if (list.size() > limit)
        list.removeLast();
}

// The date a deadline's value reads as, each text read once.
std::optional<QDate> date_of(QHash<QString, std::optional<QDate>> &dates, const QVariant &value) {
    return once_per_text(dates, value, [](const QVariant &date) { return parse_date_value(date); });
}

// Counts one operational employee into the check figures (by the dashboard's own rules),
// the active employees and the migration figures.
void count_figures(const RegistryRowBuilder &builder, const RowSources &sources, DashboardSummary &summary,
                   MigrationSummary &migration, QSet<qint64> &stale) {
    const SnapshotEmployee &employee = *sources.employee;
    RegistryRow row;
    builder.build_row(row, sources, RowContent::Figures);

    const std::optional<qint64> id = record_id(QVariant(row.id));
    const auto count = [&](const VerificationSummary &check, bool is_stale, int &without) {
        if (!check.is_checked)
            ++without;
        else if (is_stale)
            stale.insert(id.value_or(0));
    };
    if (!trimmed_text(employee.inn).isEmpty())
        count(row.inn_verification_summary, row.inn_verification_stale, summary.employees_without_inn_verification);
    if (row.legal_status.toLower().contains(QStringLiteral("патент")) ||
        !trimmed_text(employee.patent_series).isEmpty() || !trimmed_text(employee.patent_number).isEmpty())
        count(row.patent_verification_summary, row.patent_verification_stale,
              summary.employees_without_patent_verification);
    if (id)
        count(row.rkl_verification_summary, row.rkl_verification_stale, summary.employees_without_rkl_verification);
    if (DashboardSnapshotService::ACTIVE_EMPLOYEE_STATUSES.contains(row.employee_status.toLower()))
        ++summary.employees_active;

    // The rows are those of operational employees, so each row with a problem label is one
    // problem row; a missing check always gives a label.
    if (row.is_problem_employee) {
        ++migration.problem_employees;
        if (!row.inn_verification_present || (row.requires_patent_verification && !row.patent_verification_present) ||
            !row.rkl_verification_present)
            ++migration.critical_checks_missing;
    }
    migration.requires_attention += row.requires_attention ? 1 : 0;
    migration.patent_expiring_soon += row.patent_expiration_status == QStringLiteral("expiring_soon") ? 1 : 0;
    migration.patent_expired += row.patent_expiration_status == QStringLiteral("expired") ? 1 : 0;
    migration.patent_recheck += row.requires_patent_verification && row.patent_verification_requires_recheck ? 1 : 0;
    migration.rkl_recheck += row.rkl_verification_requires_recheck ? 1 : 0;
    migration.missing_evidence += row.has_missing_evidence ? 1 : 0;
}

} // namespace

// Everything comes from one snapshot read: the employees with the columns the figures
// read, their checks and counters, the employment records, every deadline and the latest
// documents. Records are made only of the few rows the lists show, and the migration
// figures from rows built as far as the figures read them, one at a time.
DashboardSnapshot DashboardSnapshotService::get_dashboard_snapshot() const {
    const QDate today_date = today();
    const RegistrySnapshotReader reader = registry_service.snapshot_reader();
    RegistrySnapshotOptions options;
    options.dashboard = true;
    options.check_texts = false;
    const RegistrySnapshot read = reader.read(options);

    DashboardSnapshot snapshot;
    DashboardSummary &summary = snapshot.summary;

    // Whether each employee is operational, by id; an employment record or deadline of no
    // employee reads its employee's status as NULL, which is operational.
    QHash<qint64, bool> operational;
    operational.reserve(read.employees.size());
    QHash<QString, bool> operational_statuses;
    for (const SnapshotEmployee &employee : read.employees)
        operational.insert(employee.id, once_per_text(operational_statuses, employee.status, [](const QVariant &status) {
                               return EmployeeRegistryService::is_operational_employee_status(status);
                           }));

    // Employment records of operational employees, in the order of the list (most recently
    // changed first, as the engine orders the change times, then the higher id first): the
    // first RECENT_LIMIT are listed, the first WARNING_LIMIT active ones without employer or
    // location warned about; their whole records are read afterwards.
    QList<Listed> recent;
    QList<Listed> unplaced;
    // The statuses repeat: each text is judged once.
    QHash<QString, bool> operational_status;
    QHash<QString, bool> active_status;
    for (const SnapshotEmployment &employment : read.employments) {
        if (!once_per_text(operational_status, employment.employee_status, [](const QVariant &status) {
                return EmployeeRegistryService::is_operational_employee_status(status);
            }))
            continue;
        const Listed item{employment.id.toLongLong(), employment.changed};
        keep_first(recent, item, RECENT_LIMIT, changed_before);
        if (!once_per_text(active_status, employment.status, [](const QVariant &status) {
                return ACTIVE_EMPLOYMENT_STATUSES.contains(text_of(status).trimmed().toLower());
            }))
            continue;
        ++summary.employments_active;
        if (!record_id(employment.employer_id) || !record_id(employment.location_id))
            keep_first(unplaced, item, WARNING_LIMIT, changed_before);
    }
    QList<qint64> employment_ids;
    for (const QList<Listed> *list : {&recent, &unplaced}) {
        for (const Listed &item : *list)
            employment_ids.append(item.id);
    }
    QHash<qint64, QVariantMap> employment_records;
    for (const QVariantMap &row : reader.read_employment_list(employment_ids))
        employment_records.insert(row.value(QStringLiteral("id")).toLongLong(), row);
    for (const Listed &item : std::as_const(recent))
        snapshot.recent_employments.append(employment_records.value(item.id));
    QList<DashboardWarning> employment_warnings; // the first WARNING_LIMIT of the third pass
    for (const Listed &item : std::as_const(unplaced)) {
        const QVariantMap record = employment_records.value(item.id);
        QString name = record_text(record, QStringLiteral("employee_full_name")).trimmed();
        if (name.isEmpty())
            name = QStringLiteral("Трудоустройство #%1").arg(item.id);
        employment_warnings.append({QStringLiteral("Трудоустройство"),
                                    name + QStringLiteral(": активное трудоустройство без работодателя или точки.")});
    }

    // Status and priority of every deadline worked out for today, in parts; each part's lists
    // keep their first rows as they go, the parts' lists are joined, and the whole rows are
    // read afterwards for the few that are listed.
    struct DeadlineFigures {
        int overdue_count = 0;
        int critical_count = 0;
        QList<Decoration> overdue;  // the DEADLINES_LIMIT first in the list order, ordered
        QList<Decoration> upcoming; // the DEADLINES_LIMIT smallest by (days_left, id), ordered
    };
    constexpr qsizetype kDeadlinesPerPart = 4096;
    std::vector<DeadlineFigures> deadline_parts(size_t(reader.part_count(read.deadlines.size(), kDeadlinesPerPart)));
    reader.for_each_part(read.deadlines.size(), kDeadlinesPerPart, [&](qsizetype part, qsizetype begin, qsizetype end) {
        DeadlineFigures &figures = deadline_parts[size_t(part)];
        // Dates and statuses repeat: each text is read once.
        QHash<QString, std::optional<QDate>> dates;
        QHash<QString, bool> completed;
        for (qsizetype i = begin; i < end; ++i) {
            const SnapshotDeadline &deadline = std::as_const(read.deadlines).at(i);
            if (deadline.employee_id) {
                const auto found = operational.constFind(*deadline.employee_id);
                if (found != operational.constEnd() && !*found)
                    continue;
            }
            const QString status = text_of(deadline.status);
            Decoration decoration{deadline.id, deadline.expiration_date, QString(), QString(), QVariant()};
            if (once_per_text(completed, deadline.status, [](const QVariant &value) {
                    return COMPLETED_STATUSES.contains(text_of(value).trimmed().toLower());
                })) {
                decoration.dashboard_status = STATUS_COMPLETED;
                decoration.dashboard_priority = PRIORITY_LOW;
            } else if (const auto date = date_of(dates, decoration.expiration_date)) {
                const qint64 days = today_date.daysTo(*date);
                const DeadlineStatusPriority state = deadline_status_for_days_left(days);
                decoration.dashboard_status = state.status;
                decoration.dashboard_priority = state.priority;
                decoration.days_left = days;
            } else {
                decoration.dashboard_status = display_status(status);
                decoration.dashboard_priority = display_priority(text_of(deadline.priority));
            }

            if (decoration.dashboard_status == STATUS_OVERDUE) {
                ++figures.overdue_count;
                keep_first(figures.overdue, decoration, DEADLINES_LIMIT, overdue_before);
            } else if (decoration.dashboard_status != STATUS_COMPLETED &&
                       decoration.dashboard_priority == PRIORITY_CRITICAL) {
                ++figures.critical_count;
            }
            if (decoration.dashboard_status == STATUS_COMPLETED || !decoration.days_left.isValid())
                continue;
            const qint64 days = decoration.days_left.toLongLong();
            if (days < 0 || days > UPCOMING_DEADLINES_DAYS)
                continue;
            keep_first(figures.upcoming, std::move(decoration), DEADLINES_LIMIT, upcoming_before);
        }
    });
    QList<Decoration> overdue;
    QList<Decoration> upcoming;
    for (DeadlineFigures &figures : deadline_parts) {
        summary.deadlines_overdue += figures.overdue_count;
        summary.deadlines_critical += figures.critical_count;
        for (Decoration &decoration : figures.overdue)
            keep_first(overdue, std::move(decoration), DEADLINES_LIMIT, overdue_before);
        for (Decoration &decoration : figures.upcoming)
            keep_first(upcoming, std::move(decoration), DEADLINES_LIMIT, upcoming_before);
    }
    QList<qint64> listed_ids;
    for (const Decoration &decoration : std::as_const(overdue))
        listed_ids.append(decoration.id);
    for (const Decoration &decoration : std::as_const(upcoming))
        listed_ids.append(decoration.id);
    QHash<qint64, QVariantMap> listed;
    for (const QVariantMap &row : reader.read_deadline_list(listed_ids))
        listed.insert(row.value(QStringLiteral("id")).toLongLong(), row);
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
    snapshot.recent_documents = read.recent_documents;
    summary.documents_total = read.documents_total;

    snapshot.backup = backup_service.get_backup_settings();
    summary.last_successful_backup = snapshot.backup.backup_last_success_at;

    // The operational employees, highest id first.
    QList<RowSources> employees = RegistryRowBuilder::sources_of(read, false, false);
    std::sort(employees.begin(), employees.end(),
              [](const RowSources &a, const RowSources &b) { return a.employee->id > b.employee->id; });
    for (qsizetype i = 0; i < employees.size() && i < RECENT_LIMIT; ++i) {
        const SnapshotEmployee &employee = *employees.at(i).employee;
        QVariantMap record{{QStringLiteral("id"), employee.id}};
        for (const auto &[column, member] : SnapshotEmployee::columns()) {
            if (kEmployeeColumns.contains(column))
                record.insert(column, employee.*member);
        }
        snapshot.recent_employees.append(record);
    }

    // The figures, from each employee's row built as far as they read it, in parts.
    struct Figures {
        DashboardSummary summary;
        MigrationSummary migration;
        QSet<qint64> stale;
    };
    constexpr qsizetype kEmployeesPerPart = 256;
    std::vector<Figures> parts(size_t(reader.part_count(employees.size(), kEmployeesPerPart)));
    const RegistryRowBuilder builder = registry_service.row_builder();
    reader.for_each_part(employees.size(), kEmployeesPerPart, [&](qsizetype part, qsizetype begin, qsizetype end) {
        const RegistryRowBuilder rows(builder);
        Figures &figures = parts[size_t(part)];
        for (qsizetype i = begin; i < end; ++i)
            count_figures(rows, std::as_const(employees).at(i), figures.summary, figures.migration, figures.stale);
    });
    MigrationSummary &migration = snapshot.migration_summary;
    QSet<qint64> stale;
    for (Figures &figures : parts) {
        summary.employees_without_inn_verification += figures.summary.employees_without_inn_verification;
        summary.employees_without_patent_verification += figures.summary.employees_without_patent_verification;
        summary.employees_without_rkl_verification += figures.summary.employees_without_rkl_verification;
        summary.employees_active += figures.summary.employees_active;
        migration.requires_attention += figures.migration.requires_attention;
        migration.problem_employees += figures.migration.problem_employees;
        migration.patent_expiring_soon += figures.migration.patent_expiring_soon;
        migration.patent_expired += figures.migration.patent_expired;
        migration.patent_recheck += figures.migration.patent_recheck;
        migration.rkl_recheck += figures.migration.rkl_recheck;
        migration.missing_evidence += figures.migration.missing_evidence;
        migration.critical_checks_missing += figures.migration.critical_checks_missing;
        stale.unite(figures.stale);
    }
    summary.stale_verifications = int(stale.size());
    summary.employees_total = int(employees.size());
    migration.employees_total = int(employees.size());

    // Warnings, in three passes; a pass stops before its next record once the limit is reached.
    const auto name_of = [](const SnapshotEmployee &employee) {
        return employee_display_name(employee.last_name, employee.first_name, employee.middle_name, employee.id);
    };
    QList<DashboardWarning> &warnings = snapshot.warnings;
    for (const RowSources &sources : std::as_const(employees)) {
        if (warnings.size() >= WARNING_LIMIT)
            break;
        const SnapshotEmployee &employee = *sources.employee;
        if (trimmed_text(employee.legal_status).toLower().contains(QStringLiteral("патент")) &&
            (trimmed_text(employee.patent_number).isEmpty() || trimmed_text(employee.patent_expiry_date).isEmpty()))
            warnings.append({QStringLiteral("Патент"),
                             name_of(employee) + QStringLiteral(": не заполнены номер патента или срок его действия.")});
    }
    for (const RowSources &sources : std::as_const(employees)) {
        if (warnings.size() >= WARNING_LIMIT)
            break;
        const SnapshotEmployee &employee = *sources.employee;
        QStringList missing;
        if (trimmed_text(employee.citizenship).isEmpty())
            missing.append(QStringLiteral("гражданство"));
        if (trimmed_text(employee.birth_date).isEmpty())
            missing.append(QStringLiteral("дата рождения"));
        if (trimmed_text(employee.passport_number).isEmpty())
            missing.append(QStringLiteral("номер паспорта"));
        if (!missing.isEmpty())
            warnings.append({QStringLiteral("Данные работника"), name_of(employee) +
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
