#include "repositories/registry_snapshot_reader.h"

#include "repositories/display_names_sql.h"
#include "repositories/employee_repository.h"
#include "services/deadline_status.h"
#include "services/parallel_work.h"

#include <algorithm>
#include <future>
#include <numeric>

namespace {

using Employees = QList<SnapshotEmployee>;
using Employments = QList<SnapshotEmployment>;
using Checks = QHash<qint64, CurrentChecks>;
using Attachments = QHash<qint64, AttachmentSummary>;
using Generated = QList<StoredDeadlineValues>;

struct DeadlineRead {
    QHash<qint64, DeadlineSummary> counts;
    QHash<qint64, SnapshotPatentTerm> patent_terms;
    QList<SnapshotDeadline> deadlines;
};

struct DocumentRead {
    RecordList recent;
    int total = 0;
};

// The employee a row of another table belongs to: an integer id, as the grouped reads
// matched it against their id lists.
std::optional<qint64> owner_of(const QVariant &employee_id) {
    if (employee_id.typeId() != QMetaType::LongLong)
        return std::nullopt;
    return employee_id.toLongLong();
}

// " WHERE <column> = ?" (or " AND ...") for one employee's rows, with its parameter.
QString one_employee_filter(const RegistrySnapshotOptions &options, const QString &column, QVariantList &params,
                            const char *joiner = " WHERE ") {
    if (!options.only_employee)
        return QString();
    params.append(*options.only_employee);
    return QString::fromLatin1(joiner) + column + QStringLiteral(" = ?");
}

Employees read_employees(SqliteConnection &db, const RegistrySnapshotOptions &options) {
    const QList<QPair<QString, QVariant SnapshotEmployee::*>> &columns = SnapshotEmployee::columns();
    // The SELECT: id and the fixed columns, or id and every field for whole records; the
    // extra columns after them.
    QStringList selected{QStringLiteral("id")};
    if (options.whole_records) {
        selected += EmployeeRepository::FIELDS;
    } else {
        for (const auto &column : columns)
            selected.append(column.first);
    }
    const int record_columns = int(selected.size());
    selected += options.extra_columns;

    QList<int> places; // of the fixed columns, in the order of columns
    places.reserve(columns.size());
    for (const auto &column : columns)
        places.append(int(selected.indexOf(column.first)));
    // The whole record's keys in their order, each with its place; a name given twice keeps
    // its last place, as query() does.
    QList<int> record_order(record_columns);
    std::iota(record_order.begin(), record_order.end(), 0);
    std::stable_sort(record_order.begin(), record_order.end(),
                     [&selected](int a, int b) { return selected.at(a) < selected.at(b); });

    QVariantList params;
    const QString sql = QStringLiteral("SELECT ") + selected.join(QStringLiteral(", ")) +
                        QStringLiteral(" FROM employees") +
                        one_employee_filter(options, QStringLiteral("id"), params);
    Employees employees;
    QVariantList values(selected.size());
    db.for_each_row(sql, params, [&](const SqliteRow &row) {
        for (qsizetype i = 0; i < values.size(); ++i)
            values[i] = row.value(int(i));
        SnapshotEmployee &employee = employees.emplace_back();
        employee.id = values.at(0).toLongLong();
        for (qsizetype i = 0; i < columns.size(); ++i)
            employee.*columns.at(i).second = values.at(places.at(i));
        employee.extra = values.mid(record_columns);
        if (options.whole_records) {
            for (qsizetype k = 0; k < record_order.size(); ++k) {
                const int at = record_order.at(k);
                if (k + 1 < record_order.size() && selected.at(record_order.at(k + 1)) == selected.at(at))
                    continue;
                employee.record.insert(employee.record.cend(), selected.at(at), values.at(at));
            }
        }
    });
    return employees;
}

Employments read_employments(SqliteConnection &db, const RegistrySnapshotOptions &options) {
    QString sql = QStringLiteral("SELECT r.id, r.employee_id, r.employer_id, r.location_id, r.position, r.hire_date,"
                                 " r.termination_date, r.status, r.need_hire_notification,"
                                 " r.need_termination_notification, ") +
                  employer_shown_name_sql(QStringLiteral("m")) + QStringLiteral(", coalesce(l.name, '')");
    if (options.dashboard)
        sql += QStringLiteral(", r.created_at, r.updated_at, ") + employee_full_name_sql(QStringLiteral("e")) +
               QStringLiteral(", e.status");
    sql += QStringLiteral(" FROM employment_records r"
                          " LEFT JOIN employers m ON m.id = r.employer_id"
                          " LEFT JOIN locations l ON l.id = r.location_id");
    if (options.dashboard)
        sql += QStringLiteral(" LEFT JOIN employees e ON e.id = r.employee_id");
    QVariantList params;
    sql += one_employee_filter(options, QStringLiteral("r.employee_id"), params);
    if (options.dashboard)
        sql += QStringLiteral(" ORDER BY coalesce(nullif(r.updated_at, ''), nullif(r.created_at, ''), '') DESC,"
                              " r.id DESC");
    Employments employments;
    db.for_each_row(sql, params, [&](const SqliteRow &row) {
        SnapshotEmployment &e = employments.emplace_back();
        e.id = row.value(0);
        e.employee_id = row.value(1);
        e.employer_id = row.value(2);
        e.location_id = row.value(3);
        e.position = row.value(4);
        e.hire_date = row.value(5);
        e.termination_date = row.value(6);
        e.status = row.value(7);
        e.need_hire_notification = row.value(8);
        e.need_termination_notification = row.value(9);
        e.employer_name = row.value(10);
        e.location_name = row.value(11);
        if (options.dashboard) {
            e.created_at = row.value(12);
            e.updated_at = row.value(13);
            e.employee_full_name = row.value(14);
            e.employee_status = row.value(15);
        }
    });
    return employments;
}

Checks read_checks(SqliteConnection &db, const RegistrySnapshotOptions &options) {
    QVariantList params;
    const QString sql = QStringLiteral("SELECT id, employee_id, field_name, field_value, verification_status,"
                                       " verification_source, verification_result_text, is_live, is_assisted,"
                                       " raw_reference, verified_at, details_json FROM field_verifications"
                                       " WHERE is_current = 1") +
                        one_employee_filter(options, QStringLiteral("employee_id"), params, " AND ") +
                        QStringLiteral(" ORDER BY id");
    Checks grouped;
    // The same details text decodes to the same map: each is decoded once.
    QHash<QString, QVariantMap> known_details;
    db.for_each_row(sql, params, [&](const SqliteRow &row) {
        const std::optional<qint64> owner = owner_of(row.value(1));
        if (!owner)
            return;
        CurrentCheck check;
        const QVariant details_json = row.value(11);
        if (details_json.typeId() == QMetaType::QString) {
            const QString text = details_json.toString();
            auto found = known_details.constFind(text);
            if (found == known_details.constEnd())
                found = known_details.insert(text, FieldVerificationRepository::decode_details(details_json));
            check.details = *found;
        } else {
            check.details = FieldVerificationRepository::decode_details(details_json);
        }
        check.id = row.value(0);
        check.field_name = row.value(2);
        check.field_value = row.value(3);
        check.verification_status = row.value(4);
        check.verification_source = row.value(5);
        check.verification_result_text = row.value(6);
        check.is_live = row.value(7);
        check.is_assisted = row.value(8);
        check.raw_reference = row.value(9);
        check.verified_at = row.value(10);
        grouped[*owner].append(std::move(check));
    });
    return grouped;
}

DeadlineRead read_deadlines(SqliteConnection &db, const RegistrySnapshotOptions &options) {
    QVariantList params{DEADLINE_STATUS_EXPIRED, DEADLINE_STATUS_ACTIVE, DEADLINE_PRIORITY_CRITICAL,
                        RegistrySnapshotReader::PATENT_DEADLINE_TYPE.trimmed()};
    const QString sql =
        QStringLiteral("SELECT id, employee_id, CASE WHEN status = ? THEN 1 ELSE 0 END,"
                       " CASE WHEN status = ? AND priority = ? THEN 1 ELSE 0 END,"
                       " CASE WHEN source_field IS NOT NULL AND source_field <> '' AND trim(deadline_type) = ?"
                       " THEN 1 ELSE 0 END, expiration_date, status, priority FROM deadlines") +
        one_employee_filter(options, QStringLiteral("employee_id"), params) + QStringLiteral(" ORDER BY id");
    DeadlineRead read;
    db.for_each_row(sql, params, [&](const SqliteRow &row) {
        const QVariant employee_id = row.value(1);
        if (options.counters) {
            if (const std::optional<qint64> owner = owner_of(employee_id)) {
                DeadlineSummary &summary = read.counts[*owner];
                summary.overdue_count += int(row.value(2).toLongLong());
                summary.critical_count += int(row.value(3).toLongLong());
            }
            // The patent term is looked up by the employee's id read leniently.
            if (row.value(4).toLongLong() != 0) {
                const std::optional<qint64> owner = record_id(employee_id);
                if (owner && !read.patent_terms.contains(*owner))
                    read.patent_terms.insert(*owner, {row.value(5), row.value(6), row.value(7)});
            }
        }
        if (options.dashboard)
            read.deadlines.append({row.value(0).toLongLong(), employee_id, row.value(5), row.value(6), row.value(7)});
    });
    return read;
}

Attachments read_attachments(SqliteConnection &db, const RegistrySnapshotOptions &options) {
    QVariantList params;
    const QString sql = QStringLiteral("SELECT employee_id, CASE WHEN is_primary_photo = 1 THEN 1 ELSE 0 END,"
                                       " CASE WHEN attachment_type IN ('patent', 'patent_evidence') THEN 1 ELSE 0 END,"
                                       " CASE WHEN attachment_type = 'rkl_evidence' THEN 1 ELSE 0 END"
                                       " FROM attachments") +
                        one_employee_filter(options, QStringLiteral("employee_id"), params);
    Attachments summaries;
    db.for_each_row(sql, params, [&summaries](const SqliteRow &row) {
        const std::optional<qint64> owner = owner_of(row.value(0));
        if (!owner)
            return;
        AttachmentSummary &summary = summaries[*owner];
        ++summary.attachments_count;
        summary.primary_photo_count += int(row.value(1).toLongLong());
        summary.patent_evidence_count += int(row.value(2).toLongLong());
        summary.rkl_evidence_count += int(row.value(3).toLongLong());
    });
    return summaries;
}

Generated read_generated(SqliteConnection &db, const RegistrySnapshotOptions &options) {
    QVariantList params;
    const QString sql = QStringLiteral("SELECT d.id, ") + qualified_columns_sql(QStringLiteral("d"), DeadlineRepository::FIELDS) +
                        QStringLiteral(" FROM deadlines d WHERE d.source_field IS NOT NULL AND d.source_field <> ''") +
                        one_employee_filter(options, QStringLiteral("d.employee_id"), params, " AND ") +
                        QStringLiteral(" ORDER BY d.id");
    Generated rows;
    const int count = int(DeadlineRepository::FIELDS.size());
    db.for_each_row(sql, params, [&rows, count](const SqliteRow &row) {
        StoredDeadlineValues stored;
        stored.id = row.value(0).toLongLong();
        stored.values.reserve(count);
        for (int i = 1; i <= count; ++i)
            stored.values.append(row.value(i));
        rows.append(std::move(stored));
    });
    return rows;
}

DocumentRead read_documents(SqliteConnection &db) {
    DocumentRead read;
    read.recent = db.query(QStringLiteral("SELECT g.id AS id, g.document_type AS document_type,"
                                          " g.generated_at AS generated_at, g.file_path AS file_path, ") +
                               employee_full_name_sql(QStringLiteral("e")) + QStringLiteral(" AS employee_full_name, ") +
                               employer_shown_name_sql(QStringLiteral("m")) +
                               QStringLiteral(" AS employer_name"
                                              " FROM generated_documents g"
                                              " LEFT JOIN employees e ON e.id = g.employee_id"
                                              " LEFT JOIN employers m ON m.id = g.employer_id"
                                              " ORDER BY g.generated_at DESC, g.id DESC LIMIT ?"),
                           {RegistrySnapshotReader::RECENT_DOCUMENTS});
    read.total = db.scalar(QStringLiteral("SELECT COUNT(*) FROM generated_documents")).toInt();
    return read;
}

void take_deadlines(RegistrySnapshot &snapshot, DeadlineRead &&read, bool with_employees) {
    if (with_employees) {
        snapshot.deadline_counts = std::move(read.counts);
        snapshot.patent_terms = std::move(read.patent_terms);
    }
    snapshot.deadlines = std::move(read.deadlines);
}

void take_documents(RegistrySnapshot &snapshot, DocumentRead &&read) {
    snapshot.recent_documents = std::move(read.recent);
    snapshot.documents_total = read.total;
}

} // namespace

const QList<QPair<QString, QVariant SnapshotEmployee::*>> &SnapshotEmployee::columns() {
    static const QList<QPair<QString, QVariant SnapshotEmployee::*>> list = [] {
        QList<QPair<QString, QVariant SnapshotEmployee::*>> columns{
            {QStringLiteral("status"), &SnapshotEmployee::status},
            {QStringLiteral("legal_status"), &SnapshotEmployee::legal_status},
            {QStringLiteral("last_name"), &SnapshotEmployee::last_name},
            {QStringLiteral("first_name"), &SnapshotEmployee::first_name},
            {QStringLiteral("middle_name"), &SnapshotEmployee::middle_name},
            {QStringLiteral("birth_date"), &SnapshotEmployee::birth_date},
            {QStringLiteral("citizenship"), &SnapshotEmployee::citizenship},
            {QStringLiteral("passport_series"), &SnapshotEmployee::passport_series},
            {QStringLiteral("passport_number"), &SnapshotEmployee::passport_number},
            {QStringLiteral("passport_issue_date"), &SnapshotEmployee::passport_issue_date},
            {QStringLiteral("patent_series"), &SnapshotEmployee::patent_series},
            {QStringLiteral("patent_number"), &SnapshotEmployee::patent_number},
            {QStringLiteral("patent_full"), &SnapshotEmployee::patent_full},
            {QStringLiteral("patent_expiry_date"), &SnapshotEmployee::patent_expiry_date},
            {QStringLiteral("rvp_number"), &SnapshotEmployee::rvp_number},
            {QStringLiteral("rvp_full"), &SnapshotEmployee::rvp_full},
            {QStringLiteral("vnzh_number"), &SnapshotEmployee::vnzh_number},
            {QStringLiteral("vnzh_full"), &SnapshotEmployee::vnzh_full},
            {QStringLiteral("inn"), &SnapshotEmployee::inn},
        };
        std::sort(columns.begin(), columns.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        return columns;
    }();
    return list;
}

QVariant SnapshotEmployment::value(const QString &column) const {
    static const QHash<QString, QVariant SnapshotEmployment::*> members{
        {QStringLiteral("id"), &SnapshotEmployment::id},
        {QStringLiteral("employee_id"), &SnapshotEmployment::employee_id},
        {QStringLiteral("employer_id"), &SnapshotEmployment::employer_id},
        {QStringLiteral("location_id"), &SnapshotEmployment::location_id},
        {QStringLiteral("position"), &SnapshotEmployment::position},
        {QStringLiteral("hire_date"), &SnapshotEmployment::hire_date},
        {QStringLiteral("termination_date"), &SnapshotEmployment::termination_date},
        {QStringLiteral("status"), &SnapshotEmployment::status},
        {QStringLiteral("need_hire_notification"), &SnapshotEmployment::need_hire_notification},
        {QStringLiteral("need_termination_notification"), &SnapshotEmployment::need_termination_notification},
        {QStringLiteral("employer_name"), &SnapshotEmployment::employer_name},
        {QStringLiteral("location_name"), &SnapshotEmployment::location_name},
        {QStringLiteral("created_at"), &SnapshotEmployment::created_at},
        {QStringLiteral("updated_at"), &SnapshotEmployment::updated_at},
        {QStringLiteral("employee_full_name"), &SnapshotEmployment::employee_full_name},
        {QStringLiteral("employee_status"), &SnapshotEmployment::employee_status},
    };
    const auto found = members.constFind(column);
    return found == members.constEnd() ? QVariant() : this->*(*found);
}

RegistrySnapshot RegistrySnapshotReader::read(const RegistrySnapshotOptions &options) const {
    const bool dashboard = options.dashboard && !options.only_employee;
    const bool deadlines_read = options.counters || dashboard;
    RegistrySnapshot snapshot;

    if (is_bound() || options.only_employee) {
        return _reading([&](SqliteConnection &db) {
            snapshot.employees = read_employees(db, options);
            const bool any = !snapshot.employees.isEmpty();
            if (any || dashboard)
                snapshot.employments = read_employments(db, options);
            if (any)
                snapshot.checks = read_checks(db, options);
            if (deadlines_read && (any || dashboard))
                take_deadlines(snapshot, read_deadlines(db, options), any);
            if (options.counters && any)
                snapshot.attachment_counts = read_attachments(db, options);
            if (options.generated_deadlines)
                snapshot.generated_deadlines = read_generated(db, options);
            if (dashboard)
                take_documents(snapshot, read_documents(db));
            return std::move(snapshot);
        });
    }

    // Each read on a connection of its own in a thread of its own; the employees on this one.
    const auto beside = [](auto read) {
        return start_beside([read] {
            SqliteConnection db = get_connection();
            return read(db);
        });
    };
    std::future<Employments> employments =
        beside([&options](SqliteConnection &db) { return read_employments(db, options); });
    std::future<Checks> checks = beside([&options](SqliteConnection &db) { return read_checks(db, options); });
    std::future<DeadlineRead> deadlines;
    if (deadlines_read)
        deadlines = beside([&options](SqliteConnection &db) { return read_deadlines(db, options); });
    std::future<Attachments> attachments;
    if (options.counters)
        attachments = beside([&options](SqliteConnection &db) { return read_attachments(db, options); });
    std::future<Generated> generated;
    if (options.generated_deadlines)
        generated = beside([&options](SqliteConnection &db) { return read_generated(db, options); });
    std::future<DocumentRead> documents;
    if (dashboard)
        documents = beside([](SqliteConnection &db) { return read_documents(db); });
    {
        SqliteConnection db = get_connection();
        snapshot.employees = read_employees(db, options);
    }
    // Taken in the order of the reads one after another, so that of two failing reads the
    // same one is reported; the futures not taken wait for their threads when they go.
    const bool any = !snapshot.employees.isEmpty();
    if (any || dashboard)
        snapshot.employments = employments.get();
    if (any)
        snapshot.checks = checks.get();
    if (deadlines.valid() && (any || dashboard))
        take_deadlines(snapshot, deadlines.get(), any);
    if (attachments.valid() && any)
        snapshot.attachment_counts = attachments.get();
    if (generated.valid())
        snapshot.generated_deadlines = generated.get();
    if (documents.valid())
        take_documents(snapshot, documents.get());
    return snapshot;
}

RecordList RegistrySnapshotReader::read_deadline_list(const QList<qint64> &ids) const {
    if (ids.isEmpty())
        return {};
    return _fetch_all(QStringLiteral("SELECT d.id AS id, d.employee_id AS employee_id,"
                                     " d.employment_record_id AS employment_record_id,"
                                     " d.deadline_type AS deadline_type, d.expiration_date AS expiration_date,"
                                     " d.status AS status, d.priority AS priority, d.comment AS comment, ") +
                          employee_full_name_sql(QStringLiteral("e")) +
                          QStringLiteral(" AS employee_full_name, e.status AS employee_status, ") +
                          employer_shown_name_sql(QStringLiteral("m")) +
                          QStringLiteral(" AS employer_name"
                                         " FROM deadlines d"
                                         " LEFT JOIN employees e ON e.id = d.employee_id"
                                         " LEFT JOIN employment_records r ON r.id = d.employment_record_id"
                                         " LEFT JOIN employers m ON m.id = r.employer_id"
                                         " WHERE d.id IN (SELECT value FROM json_each(?))"),
                      {json_list_param(ids)});
}
