/*
 * Loads the registry's employees with their employments, current checks, deadlines, attachment
 * counts and, on request, generated deadlines and recent documents into one RegistrySnapshot. The
 * reading functions take a connection and know nothing of threads, so read() can call them one
 * after another on a single connection or start them side by side, each on its own. Long tables
 * are then split into consecutive id ranges, and the join() overloads put the parts together in id
 * order, so the result equals that of one pass. The list reads at the end fetch display rows for
 * given ids.
 */
#include "repositories/registry_snapshot_reader.h"

#include "errors.h"
#include "repositories/display_names_sql.h"
#include "repositories/employee_repository.h"
#include "services/deadline_status.h"
#include "services/parallel_work.h"

#include <algorithm>
#include <future>
#include <limits>
#include <numeric>
#include <vector>

namespace {

using Employees = QList<SnapshotEmployee>;
using Employments = QList<SnapshotEmployment>;
using Checks = QHash<qint64, CurrentChecks>;
using Attachments = QHash<qint64, AttachmentSummary>;
using Generated = QList<StoredDeadlineValues>;

// What one pass over the deadlines yields: counts and patent_terms are filled for the counters
// option, deadlines for the dashboard, and either group stays empty when not asked for.
struct DeadlineRead {
    QHash<qint64, DeadlineSummary> counts;
    QHash<qint64, SnapshotPatentTerm> patent_terms;
    QList<SnapshotDeadline> deadlines;
};

// total counts the whole table, while recent holds the newest rows up to the limit.
struct DocumentRead {
    RecordList recent;
    int total = 0;
};

// The rows of one table whose id lies in [first, last]; every row without one.
struct IdRange {
    // Without a value here, last is ignored and no condition is added to the SQL.
    std::optional<qint64> first;
    qint64 last = 0;
};

// " WHERE <column> BETWEEN ? AND ?" (or " AND ...") for the rows of a range, with its parameters.
QString range_filter(const IdRange &range, const QString &column, QVariantList &params, const char *joiner) {
    if (!range.first)
        return QString();
    // BETWEEN includes both ends, so neighbouring ranges must not share an id or its row would be
    // read twice.
    params << *range.first << range.last;
    return QString::fromLatin1(joiner) + column + QStringLiteral(" BETWEEN ? AND ?");
}

// " WHERE <column> = ?" (or " AND ...") for one employee's rows, with its parameter.
QString one_employee_filter(const RegistrySnapshotOptions &options, const QString &column, QVariantList &params,
                            const char *joiner = " WHERE ") {
    if (!options.only_employee)
        return QString();
    // The value is appended when the text is made, so the text has to stand behind the
    // placeholders whose values are already in params.
    params.append(*options.only_employee);
    return QString::fromLatin1(joiner) + column + QStringLiteral(" = ?");
}

// Finds the place of each wanted column once, before the query, and then fills the employees by
// place, with no search by name for each row.
Employees read_employees(SqliteConnection &db, const RegistrySnapshotOptions &options, const IdRange &range) {
    const QList<QPair<QString, QVariant SnapshotEmployee::*>> &columns = SnapshotEmployee::columns();
    // The SELECT: id and the fixed columns, or id and every field for whole records; the
    // extra columns after them.
    QStringList selected{QStringLiteral("id")};
    // The fixed columns are looked up among the selected names below, so each has to occur in
    // EmployeeRepository::FIELDS when whole records are read; indexOf() would otherwise give -1,
    // which is no usable place.
    if (options.whole_records) {
        selected += EmployeeRepository::FIELDS;
    } else {
        for (const auto &column : columns)
            selected.append(column.first);
    }
    // Marks where the extra columns begin. Without whole records it is 20, the id and 19 fixed
    // columns, so the first extra value has place 20.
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
    // Sorting places by name prepares the ordered inserts below: id, status, inn at places 0, 1, 2
    // give the order 0, 2, 1. The sort must be stable, so that the last entry in a run of equal
    // names is the one selected last.
    std::stable_sort(record_order.begin(), record_order.end(),
                     [&selected](int a, int b) { return selected.at(a) < selected.at(b); });

    QVariantList params;
    // At most one of the two filters may add text, since both begin with WHERE. read() keeps to
    // this: it passes no range when one employee is asked for.
    const QString sql = QStringLiteral("SELECT ") + selected.join(QStringLiteral(", ")) +
                        QStringLiteral(" FROM employees") + one_employee_filter(options, QStringLiteral("id"), params) +
                        range_filter(range, QStringLiteral("id"), params, " WHERE ");
    Employees employees;
    // One buffer for all rows; each row overwrites every value before any is used.
    QVariantList values(selected.size());
    db.for_each_row(sql, params, [&](const SqliteRow &row) {
        for (qsizetype i = 0; i < values.size(); ++i)
            values[i] = row.value(int(i));
        // The reference holds until the next emplace_back() and so must not outlive this call.
        SnapshotEmployee &employee = employees.emplace_back();
        employee.id = values.at(0).toLongLong();
        for (qsizetype i = 0; i < columns.size(); ++i)
            employee.*columns.at(i).second = values.at(places.at(i));
        // Taken by position, so the extra values come in the order of options.extra_columns; the
        // list is empty when none were asked for.
        employee.extra = values.mid(record_columns);
        if (options.whole_records) {
            for (qsizetype k = 0; k < record_order.size(); ++k) {
                const int at = record_order.at(k);
                // Skips a name while the next one is the same, which leaves the last of the run.
                if (k + 1 < record_order.size() && selected.at(record_order.at(k + 1)) == selected.at(at))
                    continue;
                // The keys arrive in ascending order, so the end is the right hint and the map
                // needs no search for the insert. This depends on the sorting of record_order.
                employee.record.insert(employee.record.cend(), selected.at(at), values.at(at));
            }
        }
    });
    return employees;
}

// Fills different members in its two forms: changed and employee_status for the dashboard alone;
// position, the dates, the notification flags and the two names otherwise. Members not read keep
// their default values.
Employments read_employments(SqliteConnection &db, const RegistrySnapshotOptions &options) {
    QVariantList params;
    Employments employments;
    if (options.dashboard) {
        // nullif() turns empty text into NULL so that coalesce() passes over it: an empty
        // updated_at falls back to created_at, and empty text remains when both are blank. There
        // is no employee filter here, because read() switches the dashboard off for a single
        // employee.
        const QString sql = QStringLiteral("SELECT r.id, r.employee_id, r.employer_id, r.location_id, r.status,"
                                           " coalesce(nullif(r.updated_at, ''), nullif(r.created_at, ''), ''),"
                                           " e.status FROM employment_records r"
                                           " LEFT JOIN employees e ON e.id = r.employee_id");
        // Values are taken by place, so a column added to the SELECT shifts the numbers of those
        // after it.
        db.for_each_row(sql, params, [&](const SqliteRow &row) {
            SnapshotEmployment &e = employments.emplace_back();
            e.id = row.value(0);
            e.employee_id = row.value(1);
            e.employer_id = row.value(2);
            e.location_id = row.value(3);
            e.status = row.value(4);
            e.changed = row.value(5);
            e.employee_status = row.value(6);
        });
        return employments;
    }
    // The names are joined with LEFT JOIN to keep records without an employer or location. They
    // stand last, at places 10 and 11, in the order the callback reads them.
    const QString sql = QStringLiteral("SELECT r.id, r.employee_id, r.employer_id, r.location_id, r.position,"
                                       " r.hire_date, r.termination_date, r.status, r.need_hire_notification,"
                                       " r.need_termination_notification, ") +
                        employer_shown_name_sql(QStringLiteral("m")) +
                        QStringLiteral(", coalesce(l.name, '') FROM employment_records r"
                                       " LEFT JOIN employers m ON m.id = r.employer_id"
                                       " LEFT JOIN locations l ON l.id = r.location_id") +
                        one_employee_filter(options, QStringLiteral("r.employee_id"), params);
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
    });
    return employments;
}

// Groups the current checks by employee. Rows come in id order, so each employee's list ascends by
// id, and join() keeps that across parts.
Checks read_checks(SqliteConnection &db, const RegistrySnapshotOptions &options, const IdRange &range) {
    QVariantList params;
    const QString sql = QStringLiteral("SELECT id, employee_id, field_name, field_value, verification_status,"
                                       " verification_source, verification_result_text, is_live, is_assisted,"
                                       " raw_reference, verified_at, details_json FROM field_verifications"
                                       " WHERE is_current = 1") +
                        one_employee_filter(options, QStringLiteral("employee_id"), params, " AND ") +
                        range_filter(range, QStringLiteral("id"), params, " AND ") + QStringLiteral(" ORDER BY id");
    Checks grouped;
    // The same details text decodes to the same map: each is decoded once.
    QHash<QString, QVariantMap> known_details;
    db.for_each_row(sql, params, [&](const SqliteRow &row) {
        // The employee a row belongs to: an integer id, as the reads by id lists matched it.
        const std::optional<qint64> owner = row.integer(1);
        if (!owner)
            return;
        CurrentCheck check;
        // The cache of decoded texts belongs to this call, so parts running in different threads
        // do not share it and need no lock.
        check.details = FieldVerificationRepository::decode_details_once(known_details, row.value(11));
        check.id = row.value(0);
        check.field_name = row.value(2);
        check.field_value = row.value(3);
        check.verification_status = row.value(4);
        // These texts stay unset unless asked for. The columns are selected in either case, which
        // keeps the places of the others the same.
        if (options.check_texts) {
            check.verification_source = row.value(5);
            check.verification_result_text = row.value(6);
            check.raw_reference = row.value(9);
        }
        check.is_live = row.value(7);
        check.is_assisted = row.value(8);
        check.verified_at = row.value(10);
        grouped[*owner].append(std::move(check));
    });
    return grouped;
}

// Gathers the counters, the patent terms and the dashboard's list in a single pass, each only if
// its option is set.
DeadlineRead read_deadlines(SqliteConnection &db, const RegistrySnapshotOptions &options, const IdRange &range) {
    // These four values belong to the placeholders in the SELECT list, which stand before those of
    // the filters, so they have to come first. The type is trimmed here and in the SQL, so
    // surrounding spaces do not prevent a match.
    QVariantList params{DEADLINE_STATUS_EXPIRED, DEADLINE_STATUS_ACTIVE, DEADLINE_PRIORITY_CRITICAL,
                        RegistrySnapshotReader::PATENT_DEADLINE_TYPE.trimmed()};
    // Overdue depends on the status alone; critical needs the active status together with the
    // critical priority. The third flag marks a patent deadline that has a source field. The order
    // by id decides which patent term is met first.
    const QString sql =
        QStringLiteral("SELECT id, employee_id, CASE WHEN status = ? THEN 1 ELSE 0 END,"
                       " CASE WHEN status = ? AND priority = ? THEN 1 ELSE 0 END,"
                       " CASE WHEN source_field IS NOT NULL AND source_field <> '' AND trim(deadline_type) = ?"
                       " THEN 1 ELSE 0 END, expiration_date, status, priority FROM deadlines") +
        one_employee_filter(options, QStringLiteral("employee_id"), params) +
        range_filter(range, QStringLiteral("id"), params, " WHERE ") + QStringLiteral(" ORDER BY id");
    DeadlineRead read;
    db.for_each_row(sql, params, [&](const SqliteRow &row) {
        const std::optional<qint64> owner = row.integer(1);
        if (options.counters) {
            // A row whose employee id is no integer is left out of the counts, but can still
            // supply a patent term below.
            if (owner) {
                DeadlineSummary &summary = read.counts[*owner];
                summary.overdue_count += int(row.integer(2).value_or(0));
                summary.critical_count += int(row.integer(3).value_or(0));
            }
            // The patent term is looked up by the employee's id read leniently.
            if (row.integer(4).value_or(0) != 0) {
                const std::optional<qint64> term_owner = record_id(row.value(1));
                // The first term met is kept, which is the one with the lowest id: of deadlines 12
                // and 40 for one employee, 12 supplies the term.
                if (term_owner && !read.patent_terms.contains(*term_owner))
                    read.patent_terms.insert(*term_owner, {row.value(5), row.value(6), row.value(7)});
            }
        }
        // The dashboard's list keeps rows without an owner too, with owner left empty.
        if (options.dashboard)
            read.deadlines.append({row.integer(0).value_or(0), owner, row.value(5), row.value(6), row.value(7)});
    });
    return read;
}

// Counts attachments per employee. The sums do not depend on the order of rows, so the query has
// none.
Attachments read_attachments(SqliteConnection &db, const RegistrySnapshotOptions &options, const IdRange &range) {
    QVariantList params;
    const QString sql = QStringLiteral("SELECT employee_id, CASE WHEN is_primary_photo = 1 THEN 1 ELSE 0 END,"
                                       " CASE WHEN attachment_type IN ('patent', 'patent_evidence') THEN 1 ELSE 0 END,"
                                       " CASE WHEN attachment_type = 'rkl_evidence' THEN 1 ELSE 0 END"
                                       " FROM attachments") +
                        one_employee_filter(options, QStringLiteral("employee_id"), params) +
                        range_filter(range, QStringLiteral("id"), params, " WHERE ");
    Attachments summaries;
    db.for_each_row(sql, params, [&summaries](const SqliteRow &row) {
        const std::optional<qint64> owner = row.integer(0);
        if (!owner)
            return;
        // The first row of an employee creates a summary of zeros. A row raises the total and each
        // counter whose flag is 1, so a primary photo, a patent file and an rkl_evidence file give
        // a total of 3 and 1 in each of the other counters.
        AttachmentSummary &summary = summaries[*owner];
        ++summary.attachments_count;
        summary.primary_photo_count += int(row.integer(1).value_or(0));
        summary.patent_evidence_count += int(row.integer(2).value_or(0));
        summary.rkl_evidence_count += int(row.integer(3).value_or(0));
    });
    return summaries;
}

// Reads the stored values of deadlines that have a source field, in id order. It takes no range
// and is read in one piece.
Generated read_generated(SqliteConnection &db, const RegistrySnapshotOptions &options) {
    QVariantList params;
    const QString sql = QStringLiteral("SELECT d.id, ") + qualified_columns_sql(QStringLiteral("d"), DeadlineRepository::FIELDS) +
                        QStringLiteral(" FROM deadlines d WHERE d.source_field IS NOT NULL AND d.source_field <> ''") +
                        one_employee_filter(options, QStringLiteral("d.employee_id"), params, " AND ") +
                        QStringLiteral(" ORDER BY d.id");
    Generated rows;
    // The number of FIELDS, without the id selected in front of them.
    const int count = int(DeadlineRepository::FIELDS.size());
    db.for_each_row(sql, params, [&rows, count](const SqliteRow &row) {
        rows.append(StoredDeadlineValues::from_row(row, count));
    });
    return rows;
}

// Two statements, as the limit on the list says nothing about how many documents there are. The id
// orders documents generated at the same time.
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

// Parts read one after another join as one read would have given them: the parts are
// consecutive ranges of ids, in order.
void join(Employees &into, Employees &&part) { into.append(std::move(part)); }

// Joins by employee, since one employee's checks can fall into several parts: check 10 from the
// first part and check 40000 from the second become one list in that order. The parts have to be
// joined in the order of their ranges.
void join(Checks &into, Checks &&part) {
    // The first part is moved in whole, which spares copying its groups one by one.
    if (into.isEmpty()) {
        into = std::move(part);
        return;
    }
    for (auto it = part.begin(); it != part.end(); ++it)
        into[it.key()].append(std::move(it.value()));
}

// Applies across parts the same rules as read_deadlines() does within one: counts add up, the
// earliest patent term stays, and the list continues in id order.
void join(DeadlineRead &into, DeadlineRead &&part) {
    // All three have to be empty: a dashboard read without counters fills the list alone, and
    // testing the counts alone would overwrite it.
    if (into.counts.isEmpty() && into.patent_terms.isEmpty() && into.deadlines.isEmpty()) {
        into = std::move(part);
        return;
    }
    for (auto it = part.counts.cbegin(); it != part.counts.cend(); ++it) {
        DeadlineSummary &summary = into.counts[it.key()];
        summary.overdue_count += it->overdue_count;
        summary.critical_count += it->critical_count;
    }
    // The terms already present come from lower ids, so a later part adds a term just for
    // employees who have none yet.
    for (auto it = part.patent_terms.cbegin(); it != part.patent_terms.cend(); ++it) {
        if (!into.patent_terms.contains(it.key()))
            into.patent_terms.insert(it.key(), *it);
    }
    into.deadlines.append(std::move(part.deadlines));
}

// The summaries of an employee found in both parts are added member by member; a counter added to
// read_attachments() has to be added here as well.
void join(Attachments &into, Attachments &&part) {
    if (into.isEmpty()) {
        into = std::move(part);
        return;
    }
    for (auto it = part.cbegin(); it != part.cend(); ++it) {
        AttachmentSummary &summary = into[it.key()];
        summary.attachments_count += it->attachments_count;
        summary.primary_photo_count += it->primary_photo_count;
        summary.patent_evidence_count += it->patent_evidence_count;
        summary.rkl_evidence_count += it->rkl_evidence_count;
    }
}

// Rows per part below which a thread of its own costs more than it saves.
constexpr qint64 kEmployeesPerPart = 1024;
// The measure for checks, deadlines and attachments.
constexpr qint64 kRowsPerPart = 30000;

// The lowest and highest id of a table; none when it is empty.
using Bounds = std::optional<std::pair<qint64, qint64>>;

// Consecutive ranges of [first, last], as many as rows_per_part gives (one without bounds,
// and for ids so far apart that their distance is no qint64).
QList<IdRange> ranges_of(const Bounds &bounds, qint64 rows_per_part) {
    // Subtracting as unsigned avoids signed overflow for far apart ids. The distance must stay
    // below the largest qint64 because the span is one more than it: ids -5 to 4 have distance 9
    // and span 10.
    if (!bounds || quint64(bounds->second) - quint64(bounds->first) >= quint64(std::numeric_limits<qint64>::max()))
        return {IdRange{}};
    const auto [first, last] = *bounds;
    // Counts ids, not rows: gaps in the ids count too, so a part may hold far fewer rows than
    // rows_per_part.
    const qint64 span = last - first + 1;
    // The span is capped to what qsizetype can hold, for platforms where that type is narrower
    // than qint64.
    const qint64 parts = chunk_count(qsizetype(std::min<qint64>(span, std::numeric_limits<qsizetype>::max())),
                                     qsizetype(rows_per_part));
    // A single part needs no bounds, so its query runs without a range condition.
    if (parts <= 1)
        return {IdRange{}};
    QList<IdRange> ranges;
    for (qint64 part = 0; part < parts; ++part) {
        // Ids 1 to 100000 in 3 parts have a step of 33333: 1 to 33333, 33334 to 66666 and 66667 to
        // 100000. The last part ends at last itself and so takes the remainder of the division.
        const qint64 from = part == 0 ? first : first + span / parts * part;
        const qint64 to = part == parts - 1 ? last : first + span / parts * (part + 1) - 1;
        ranges.append(IdRange{from, to});
    }
    return ranges;
}

// A read in parts, each on a connection of its own in a thread of its own.
template <class Result>
class PartsBeside {
public:
    // Starts all parts at once. The callable and the range are copied into each thread's work,
    // since the list of ranges may be a temporary; whatever the callable refers to has to outlive
    // this object.
    template <class Read>
    PartsBeside(const QList<IdRange> &ranges, const Read &read) {
        for (const IdRange &range : ranges)
            m_parts.push_back(start_beside([read, range] {
                // Opened inside the started work, so no connection passes from one part to
                // another.
                SqliteConnection db = get_connection();
                return read(db, range);
            }));
    }
    // False when it was given no ranges, as happens for the employees when the first range is the
    // whole table.
    bool valid() const { return !m_parts.empty(); }
    // The parts joined in order; the first failing part's error goes on.
    Result get() {
        // Waits for the parts in range order, not in the order they finish, so timing does not
        // affect the result. It can be called once, as a future gives up its value.
        Result result;
        for (std::future<Result> &part : m_parts)
            join(result, part.get());
        return result;
    }

private:
    std::vector<std::future<Result>> m_parts;
};

// Without employees the counts and patent terms are dropped and just the dashboard's list is taken
// over.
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

// The one list that ties column names to members: read_employees() selects and fills by it. The
// local static is built once, on first use, and C++ makes that initialisation thread-safe, which
// matters because employee parts run in several threads.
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
        // The result is ordered by column name however the entries above are arranged;
        // read_employees() looks up places by name and does not depend on the order.
        std::sort(columns.begin(), columns.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        return columns;
    }();
    return list;
}

// Gives a member by its column name. An unknown name gives an invalid QVariant, and a member that
// this snapshot did not load gives its unset value.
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
        {QStringLiteral("changed"), &SnapshotEmployment::changed},
        {QStringLiteral("employee_status"), &SnapshotEmployment::employee_status},
    };
    const auto found = members.constFind(column);
    // The inner star takes the member pointer out of the iterator, the outer one applies it to
    // this record.
    return found == members.constEnd() ? QVariant() : this->*(*found);
}

// Both ways of reading leave out the same data: without employees there are no checks or counters,
// and employments and deadlines are kept for the dashboard alone.
RegistrySnapshot RegistrySnapshotReader::read(const RegistrySnapshotOptions &asked) const {
    // The threads started below hold references to this copy. It is declared before their futures,
    // which are therefore destroyed first and wait for the threads while the copy still exists.
    RegistrySnapshotOptions options = asked;
    // The dashboard covers all employees, and its employment query has no filter for one.
    options.dashboard = asked.dashboard && !asked.only_employee;
    const bool dashboard = options.dashboard;
    const bool deadlines_read = options.counters || dashboard;
    RegistrySnapshot snapshot;

    // A bound reader, or a read for one employee, does everything on the one connection that
    // _reading() passes in, without threads or ranges.
    if (is_bound() || options.only_employee) {
        return _reading([&](SqliteConnection &db) {
            // The employees have to be read first, since the outcome decides which of the other
            // reads are needed.
            snapshot.employees = read_employees(db, options, {});
            const bool any = !snapshot.employees.isEmpty();
            if (any || dashboard)
                snapshot.employments = read_employments(db, options);
            if (any)
                snapshot.checks = read_checks(db, options, {});
            if (deadlines_read && (any || dashboard))
                take_deadlines(snapshot, read_deadlines(db, options, {}), any);
            if (options.counters && any)
                snapshot.attachment_counts = read_attachments(db, options, {});
            // Does not depend on whether employees were found, unlike the counters above.
            if (options.generated_deadlines)
                snapshot.generated_deadlines = read_generated(db, options);
            if (dashboard)
                take_documents(snapshot, read_documents(db));
            // The lambda holds the snapshot by reference, so a plain return would copy it; the
            // move avoids that.
            return std::move(snapshot);
        });
    }

    // Each read on a connection of its own in a thread of its own, the long ones in parts of
    // their id ranges; the first part of the employees on this thread.
    SqliteConnection db = get_connection();
    // A table whose bounds cannot be read is read in one part, which reports the error in its turn.
    const auto bounds_of = [&db](const QString &table) -> Bounds {
        Bounds bounds;
        try {
            // Two statements' worth in one: min() and max() together would read the whole table.
            db.for_each_row(QStringLiteral("SELECT (SELECT min(id) FROM %1), (SELECT max(id) FROM %1)").arg(table), {},
                            [&bounds](const SqliteRow &row) {
                                // min() over no rows is NULL, which leaves bounds empty and makes
                                // ranges_of() return one range without limits.
                                if (!row.is_null(0))
                                    bounds = std::pair{row.value(0).toLongLong(), row.value(1).toLongLong()};
                            });
        } catch (const DatabaseError &) {
            return std::nullopt;
        }
        return bounds;
    };
    // Starts a read that is not split, with a connection opened within the started work. The
    // callable is taken and captured by value, so it does not dangle when this lambda returns.
    const auto beside = [](auto read) {
        return start_beside([read] {
            SqliteConnection own = get_connection();
            return read(own);
        });
    };
    // Started before it is known whether there are employees; if there are none and no dashboard
    // is asked for, the result is simply not taken.
    std::future<Employments> employments =
        beside([&options](SqliteConnection &on) { return read_employments(on, options); });
    // The bounds are queried on this thread's connection before the parts start.
    PartsBeside<Checks> checks(ranges_of(bounds_of(QStringLiteral("field_verifications")), kRowsPerPart),
                               [&options](SqliteConnection &on, const IdRange &range) {
                                   return read_checks(on, options, range);
                               });
    // Stays empty when no deadlines are needed, which the check further down tests before taking
    // the result.
    std::optional<PartsBeside<DeadlineRead>> deadlines;
    if (deadlines_read)
        deadlines.emplace(ranges_of(bounds_of(QStringLiteral("deadlines")), kRowsPerPart),
                          [&options](SqliteConnection &on, const IdRange &range) {
                              return read_deadlines(on, options, range);
                          });
    std::optional<PartsBeside<Attachments>> attachments;
    if (options.counters)
        attachments.emplace(ranges_of(bounds_of(QStringLiteral("attachments")), kRowsPerPart),
                            [&options](SqliteConnection &on, const IdRange &range) {
                                return read_attachments(on, options, range);
                            });
    // A future that was never given work is not valid(), which later tells whether this read was
    // asked for.
    std::future<Generated> generated;
    if (options.generated_deadlines)
        generated = beside([&options](SqliteConnection &on) { return read_generated(on, options); });
    std::future<DocumentRead> documents;
    if (dashboard)
        documents = beside([](SqliteConnection &on) { return read_documents(on); });
    QList<IdRange> employee_ranges = ranges_of(bounds_of(QStringLiteral("employees")), kEmployeesPerPart);
    // ranges_of() returns at least one range, so there is a first one to take; the others, if any,
    // go to threads.
    const IdRange first_range = employee_ranges.takeFirst();
    PartsBeside<Employees> other_employees(employee_ranges, [&options](SqliteConnection &on, const IdRange &range) {
        return read_employees(on, options, range);
    });
    // Reads on the connection used for the bounds, so this thread works too instead of waiting for
    // the others.
    snapshot.employees = read_employees(db, options, first_range);
    // The first range holds the lowest ids, so the other parts are appended behind it.
    if (other_employees.valid())
        join(snapshot.employees, other_employees.get());

    // Taken in the order of the reads one after another, so that of two failing reads the
    // same one is reported; the futures not taken wait for their threads when they go.
    const bool any = !snapshot.employees.isEmpty();
    if (any || dashboard)
        snapshot.employments = employments.get();
    if (any)
        snapshot.checks = checks.get();
    // The optional tells whether the deadlines were read, any whether their counts and terms are
    // kept.
    if (deadlines && (any || dashboard))
        take_deadlines(snapshot, deadlines->get(), any);
    if (attachments && any)
        snapshot.attachment_counts = attachments->get();
    if (generated.valid())
        snapshot.generated_deadlines = generated.get();
    if (documents.valid())
        take_documents(snapshot, documents.get());
    return snapshot;
}

// A bound reader gives 1 whatever the count, in line with the single call that for_each_part()
// makes for it.
qsizetype RegistrySnapshotReader::part_count(qsizetype count, qsizetype min_part) const {
    return is_bound() ? 1 : chunk_count(count, min_part);
}

// When bound, the work runs once, on the calling thread, as part 0 over the whole count, even for
// a count of 0.
void RegistrySnapshotReader::for_each_part(qsizetype count, qsizetype min_part, const PartWork &work) const {
    if (is_bound()) {
        work(0, 0, count);
        return;
    }
    for_each_chunk(count, min_part, work);
}

// No ids means no query. The ids travel as one JSON text that json_each() unfolds, so their number
// is not held to SQLite's limit on bound variables. Ids 7, 3, 7 give at most two rows, and with no
// ORDER BY the rows need not follow the order of the ids.
RecordList RegistrySnapshotReader::read_employment_list(const QList<qint64> &ids) const {
    if (ids.isEmpty())
        return {};
    return _fetch_all(QStringLiteral("SELECT r.id AS id, r.employee_id AS employee_id, r.employer_id AS employer_id,"
                                     " r.location_id AS location_id, r.position AS position, r.status AS status,"
                                     " r.hire_date AS hire_date, r.created_at AS created_at,"
                                     " r.updated_at AS updated_at, ") +
                          employee_full_name_sql(QStringLiteral("e")) +
                          QStringLiteral(" AS employee_full_name, e.status AS employee_status, ") +
                          employer_shown_name_sql(QStringLiteral("m")) +
                          QStringLiteral(" AS employer_name"
                                         " FROM employment_records r"
                                         " LEFT JOIN employees e ON e.id = r.employee_id"
                                         " LEFT JOIN employers m ON m.id = r.employer_id"
                                         " WHERE r.id IN (SELECT value FROM json_each(?))"),
                      {json_list_param(ids)});
}

// Works like read_employment_list(), with the same handling of ids. A deadline's employer is
// reached through its employment record, so a deadline without one is still listed, though no
// employer row is joined to it.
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
