/*
 * Stores the deadlines and reads them back for lists, summaries and regeneration, joined where
 * needed to employees, employment records and employers. Both list readers, get_all and
 * for_each_list_entry, build their conditions with list_conditions but test the status row by row
 * in list_status_matches, since the status of a patent deadline can depend on today's date. Rows
 * with a non-empty source_field count as generated and have their own readers. Methods using the
 * BaseRepository helpers follow a bound connection; for_each_list_entry, get_filter_choices,
 * get_generated_values and get_summary_for_employee_ids open their own.
 */
#include "repositories/deadline_repository.h"

#include "repositories/display_names_sql.h"
#include "services/date_utils.h"
#include "services/deadline_status.h"
#include "services/time_utils.h"

// The order matters beyond the SQL: get_generated_values selects the id and then these columns, so
// values[i] of a StoredDeadlineValues belongs to FIELDS[i].
const QStringList DeadlineRepository::FIELDS = {
    QStringLiteral("employee_id"),     QStringLiteral("employment_record_id"),
    QStringLiteral("deadline_type"),   QStringLiteral("source_field"),
    QStringLiteral("expiration_date"), QStringLiteral("reminder_date_1"),
    QStringLiteral("reminder_date_2"), QStringLiteral("status"),
    QStringLiteral("priority"),        QStringLiteral("comment"),
};

namespace {

// These texts are bound as parameters and compared with the stored status and priority exactly, so
// a changed letter here would stop matching the rows already stored.
const QString kOverdue = QStringLiteral("истек");
const QString kActive = QStringLiteral("активно");
const QString kCompleted = QStringLiteral("исполнено");
const QString kCritical = QStringLiteral("критический");
const QString kHigh = QStringLiteral("высокий");
const QString kMedium = QStringLiteral("средний");
const QString kLow = QStringLiteral("низкий");

// The 13 columns of the table, read through the alias d.
QString deadline_columns() {
    return qualified_columns_sql(QStringLiteral("d"), stamped_row_columns(DeadlineRepository::FIELDS));
}

// The expression reads its columns through the alias e, and the next one through er; a query using
// them must join employees and employers under these aliases, as kListJoins does.
const QString kFullName = employee_full_name_sql(QStringLiteral("e"));
const QString kEmployerName = employer_shown_name_sql(QStringLiteral("er"));

// The generated deadlines of one type (of one employee when an id is given), oldest first.
QString generated_of_type_sql(const QString &columns, const QString &deadline_type,
                              std::optional<qint64> employee_id, QVariantList &params) {
    // The type is trimmed on both sides, in SQL for the stored text and in C++ for the parameter,
    // so a stored "x " is found by " x". Parameters are appended in the order of their markers, so
    // params should come in holding only values for markers that precede these.
    QString sql = QStringLiteral("SELECT ") + columns +
                  QStringLiteral(" FROM deadlines d WHERE d.source_field IS NOT NULL AND d.source_field <> ''"
                                 " AND trim(d.deadline_type) = ?");
    params.append(deadline_type.trimmed());
    if (employee_id) {
        sql += QStringLiteral(" AND d.employee_id = ?");
        params.append(*employee_id);
    }
    sql += QStringLiteral(" ORDER BY d.id");
    return sql;
}

} // namespace

StoredDeadlineValues StoredDeadlineValues::from_row(const SqliteRow &row, int count) {
    StoredDeadlineValues stored;
    stored.id = row.value(0).toLongLong();
    stored.values.reserve(count);
    // Column 0 is the id, so the values start at column 1 and the loop runs up to and including
    // count: with 10 fields, columns 1 to 10.
    for (int i = 1; i <= count; ++i)
        stored.values.append(row.value(i));
    return stored;
}

bool DeadlineListFilter::narrows() const {
    // The search text is trimmed as in list_conditions, so blanks alone do not count as narrowing.
    // The other texts are taken as they are.
    return !status.isEmpty() || !deadline_type.isEmpty() || employer_id || !search_text.trimmed().isEmpty();
}

namespace {

// The deadlines with their employee and the employer of their employment record.
const QString kListJoins = QStringLiteral(" FROM deadlines d"
                                          " LEFT JOIN employees e ON e.id = d.employee_id"
                                          " LEFT JOIN employment_records emp ON emp.id = d.employment_record_id"
                                          " LEFT JOIN employers er ON er.id = emp.employer_id");

// The conditions of the list's filters but the status, which list_status_matches tests.
QString list_conditions(const DeadlineListFilter &filter, QVariantList &params) {
    // The always true condition lets each filter add its " AND ..." without knowing whether it is
    // the first. Every marker added here gets its value in params at once, so a caller with
    // markers further on must append their values after this call.
    QString sql = QStringLiteral(" WHERE 1 = 1");
    if (!filter.deadline_type.isEmpty()) {
        sql += QStringLiteral(" AND d.deadline_type = ?");
        params.append(filter.deadline_type);
    }
    // Deadlines without an employment record have a NULL employer_id from the left join, so this
    // condition drops them.
    if (filter.employer_id) {
        sql += QStringLiteral(" AND emp.employer_id = ?");
        params.append(*filter.employer_id);
    }
    const QString search = filter.search_text.trimmed();
    if (!search.isEmpty()) {
        // Case folded on both sides, Cyrillic as Latin; the user's % and _ act as wildcards.
        sql += QStringLiteral(" AND fold_case(") + kFullName + QStringLiteral(") LIKE '%' || fold_case(?) || '%'");
        params.append(search);
    }
    return sql;
}

// A running patent deadline stands at the status its date gives today, whatever its stored
// status says; every other row at its stored status.
bool list_status_matches(const QString &status_filter, const QString &status, const QString &deadline_type,
                         const QString &priority, const QString &expiration_date, const QDate &today_date) {
    if (status_filter.isEmpty())
        return true;
    // The stored status is passed over only when running_patent_deadline_state gives a state.
    // Without one, a patent deadline falls through to the comparison used for the other types.
    if (is_patent_deadline_type(deadline_type)) {
        const std::optional<DeadlineStatusPriority> state =
            running_patent_deadline_state(status, priority, parse_date_value(expiration_date), today_date);
        if (state)
            return state->status == status_filter;
    }
    return status == status_filter;
}

// An integer as the engine stored it, else none.
std::optional<qint64> stored_integer(const QVariant &value) {
    // SQLite keeps a type per value, so an id column may also hold text or a real. Only a true
    // integer passes here, which for_each_list_entry relies on when it compares ids of
    // neighbouring rows.
    return value.typeId() == QMetaType::LongLong ? std::optional<qint64>(qvariant_cast<qint64>(value))
                                                 : std::nullopt;
}

// The value as whole_number reads it; an integer the engine stored as one is taken as it is.
std::optional<qint64> number_of(const QVariant &value) {
    const std::optional<qint64> stored = stored_integer(value);
    // Text "12" and the real 12.7 both give 12 through whole_number; NULL and non-numeric text
    // give none.
    return stored ? stored : whole_number(value);
}

std::optional<qint64> id_of(const SqliteRow &row, int column) { return number_of(row.value(column)); }

// The text of employee_full_name_sql from the name parts as read (NULL as empty): the parts
// joined by single blanks, blanks alone trimmed at both ends. Made here instead of by the
// engine, which would join the parts for every deadline anew.
QString employee_full_name(const QString &last_name, const QString &first_name, const QString &middle_name) {
    // An empty part still brings its blank: "A", "" and "C" give "A  C" with two blanks inside,
    // which stay. "A" alone gives "A" and two blanks, trimmed to "A"; three empty parts leave two
    // blanks, which the first loop uses up, giving an empty text.
    const QString joined = last_name + u' ' + first_name + u' ' + middle_name;
    qsizetype begin = 0;
    qsizetype end = joined.size();
    while (begin < end && joined[begin] == u' ')
        ++begin;
    while (end > begin && joined[end - 1] == u' ')
        --end;
    // When nothing was trimmed the joined text is returned itself, which spares the copy mid would
    // make.
    return begin == 0 && end == joined.size() ? joined : joined.mid(begin, end - begin);
}

} // namespace

RecordList DeadlineRepository::get_all(const QString &status_filter, const QString &deadline_type_filter,
                                       std::optional<qint64> employer_id, const QString &search_text) const {
    QVariantList params;
    // The status filter is passed on as an empty text, because the status is tested on the fetched
    // rows below.
    QString sql = QStringLiteral("SELECT ") + deadline_columns() + QStringLiteral(", ") + kFullName +
                  QStringLiteral(" AS employee_full_name, e.status AS employee_status, ") + kEmployerName +
                  QStringLiteral(" AS employer_name, er.id AS employer_id") + kListJoins +
                  list_conditions({QString(), deadline_type_filter, employer_id, search_text}, params);
    // CASE turns the words into ranks, since their alphabetical order means nothing here: overdue
    // rows come first, then active, then completed, then other statuses, and within a status
    // critical before high, medium and low. Equal ranks go by expiration date, then by the higher
    // id.
    sql += QStringLiteral(" ORDER BY CASE d.status WHEN ? THEN 0 WHEN ? THEN 1 WHEN ? THEN 2 ELSE 3 END,"
                          " CASE d.priority WHEN ? THEN 0 WHEN ? THEN 1 WHEN ? THEN 2 WHEN ? THEN 3 ELSE 4 END,"
                          " d.expiration_date, d.id DESC");
    // The seven ranking values follow the filter values already in params, as ORDER BY stands
    // after WHERE. They must keep the order of the markers: three statuses, then four priorities.
    params << kOverdue << kActive << kCompleted << kCritical << kHigh << kMedium << kLow;
    RecordList rows = _fetch_all(sql, params);
    if (!status_filter.isEmpty()) {
        // Today is read once, so a list built across midnight judges its rows by one date.
        const QDate today_date = today();
        rows.removeIf([&](const QVariantMap &row) {
            return !list_status_matches(status_filter, record_text(row, QStringLiteral("status")),
                                        record_text(row, QStringLiteral("deadline_type")),
                                        record_text(row, QStringLiteral("priority")),
                                        record_text(row, QStringLiteral("expiration_date")), today_date);
        });
    }
    return rows;
}

void DeadlineRepository::for_each_list_entry(const DeadlineListFilter &filter,
                                             const std::function<void(const DeadlineListEntry &)> &visit) const {
    QVariantList params;
    // The callback reads these columns by number, 0 for d.id up to 15 for the location name. A
    // column put in between shifts the numbers after it.
    const QString sql = QStringLiteral("SELECT d.id, d.employee_id, d.employment_record_id, d.deadline_type,"
                                       " d.source_field, d.expiration_date, d.status, d.priority, d.comment,"
                                       " e.last_name, e.first_name, e.middle_name, e.status, er.id, ") +
                        kEmployerName + QStringLiteral(", l.name") + kListJoins +
                        QStringLiteral(" LEFT JOIN locations l ON l.id = emp.location_id") +
                        list_conditions(filter, params);
    const QDate today_date = today();
    // One entry is reused for all rows, so the reference given to visit holds its values only
    // during that call; a visitor that keeps an entry must copy it.
    DeadlineListEntry entry;
    // The names are read again only where the employee or the employment record is another
    // than the row's before (most deadlines of one employee follow one another): an id stored
    // as an integer joins one row at most.
    std::optional<qint64> names_of_employee;
    std::optional<qint64> names_of_employment;
    SqliteConnection db = get_connection();
    db.for_each_row(sql, params, [&](const SqliteRow &row) {
        entry.deadline_type = row.text(3);
        entry.expiration_date = row.text(5);
        entry.status = row.text(6);
        entry.priority = row.text(7);
        // The test stands before the names are read. A row that fails it changes neither the names
        // nor the remembered ids, so the two still belong together when the next row arrives.
        if (!list_status_matches(filter.status, entry.status, entry.deadline_type, entry.priority,
                                 entry.expiration_date, today_date))
            return;
        // An id that cannot be read as a number is shown as 0, whereas the employee and employment
        // ids below stay empty in that case.
        entry.id = id_of(row, 0).value_or(0);
        const QVariant employee = row.value(1);
        const QVariant employment = row.value(2);
        entry.employee_id = number_of(employee);
        entry.employment_record_id = number_of(employment);
        entry.source_field = row.text(4);
        entry.comment = row.text(8);
        const std::optional<qint64> employee_key = stored_integer(employee);
        // Employee ids 5, 5, 7 read the names at the first and third row. The test for a missing
        // key is needed because two empty optionals compare equal: two rows with different text
        // ids would otherwise share the names of the first.
        if (!employee_key || employee_key != names_of_employee) {
            entry.employee_full_name = employee_full_name(row.text(9), row.text(10), row.text(11));
            entry.employee_status = row.text(12);
            names_of_employee = employee_key;
        }
        const std::optional<qint64> employment_key = stored_integer(employment);
        // Employer id, employer name and location all hang on the employment record, so one key
        // covers the three. It is kept apart from the employee key because one employee can have
        // several records.
        if (!employment_key || employment_key != names_of_employment) {
            entry.employer_id = id_of(row, 13);
            entry.employer_name = row.text(14);
            entry.location_name = row.text(15);
            names_of_employment = employment_key;
        }
        visit(entry);
    });
}

// DISTINCT works on the whole combination of type, employer and employee status, so the same type
// comes back once for every employer and status it occurs with. A caller that wants a plain list
// of types has to remove the repeats.
QList<DeadlineFilterChoice> DeadlineRepository::get_filter_choices() const {
    QList<DeadlineFilterChoice> choices;
    SqliteConnection db = get_connection();
    db.for_each_row(QStringLiteral("SELECT DISTINCT d.deadline_type, er.id, ") + kEmployerName +
                        QStringLiteral(", e.status") + kListJoins,
                    {}, [&choices](const SqliteRow &row) {
                        choices.append({row.text(0), id_of(row, 1), row.text(2), row.text(3)});
                    });
    return choices;
}

// No ORDER BY is given, so callers must not count on the order of the rows; get_generated_values
// and get_generated_of_type sort by id. Without an employee id the generated deadlines of all
// employees are returned.
RecordList DeadlineRepository::get_generated(std::optional<qint64> employee_id) const {
    QString sql = QStringLiteral("SELECT ") + deadline_columns() +
                  QStringLiteral(" FROM deadlines d WHERE d.source_field IS NOT NULL AND d.source_field <> ''");
    QVariantList params;
    if (employee_id) {
        sql += QStringLiteral(" AND d.employee_id = ?");
        params.append(*employee_id);
    }
    return _fetch_all(sql, params);
}

// The same selection as get_generated, but each row becomes an id and a list of values by position
// instead of a record with named keys. It reads on a connection of its own, so uncommitted changes
// of a caller's transaction are not seen.
QList<StoredDeadlineValues> DeadlineRepository::get_generated_values(std::optional<qint64> employee_id) const {
    QString sql = QStringLiteral("SELECT d.id, ") + qualified_columns_sql(QStringLiteral("d"), FIELDS) +
                  QStringLiteral(" FROM deadlines d WHERE d.source_field IS NOT NULL AND d.source_field <> ''");
    QVariantList params;
    if (employee_id) {
        sql += QStringLiteral(" AND d.employee_id = ?");
        params.append(*employee_id);
    }
    sql += QStringLiteral(" ORDER BY d.id");
    QList<StoredDeadlineValues> rows;
    SqliteConnection db = get_connection();
    const int count = int(FIELDS.size());
    db.for_each_row(sql, params, [&rows, count](const SqliteRow &row) {
        rows.append(StoredDeadlineValues::from_row(row, count));
    });
    return rows;
}

RecordList DeadlineRepository::get_generated_of_type(const QString &deadline_type,
                                                     std::optional<qint64> employee_id) const {
    QVariantList params;
    // params is filled while the SQL is built, so this call has to come before the fetch.
    const QString sql = generated_of_type_sql(deadline_columns(), deadline_type, employee_id, params);
    return _fetch_all(sql, params);
}

RecordList DeadlineRepository::get_generated_terms_of_type(const QString &deadline_type,
                                                           std::optional<qint64> employee_id) const {
    QVariantList params;
    // The aliases keep the record keys the same as the plain column names, so code reading id,
    // status or expiration_date works on these shorter rows too. Other fields are absent from
    // them.
    const QString sql = generated_of_type_sql(QStringLiteral("d.id AS id, d.employee_id AS employee_id,"
                                                             " d.expiration_date AS expiration_date,"
                                                             " d.status AS status, d.priority AS priority"),
                                              deadline_type, employee_id, params);
    return _fetch_all(sql, params);
}

QStringList DeadlineRepository::get_deadline_types() const {
    QStringList types;
    const RecordList rows =
        _fetch_all(QStringLiteral("SELECT DISTINCT deadline_type FROM deadlines"
                                  " WHERE deadline_type IS NOT NULL AND deadline_type <> '' ORDER BY deadline_type"));
    for (const Record &row : rows)
        types.append(record_text(row, QStringLiteral("deadline_type")));
    return types;
}

OptionList DeadlineRepository::get_employer_options() const {
    // Both %1 are replaced by the name expression. An employer with an empty or NULL name falls to
    // the ELSE branch and is shown by its id, as in "Работодатель #12" for id 12.
    const QString shown = QStringLiteral("CASE WHEN %1 <> '' THEN %1 ELSE ? || er.id END").arg(kEmployerName);
    // The inner joins keep only employers reached by at least one deadline. The marker inside the
    // name expression occurs once in the final SQL, so a single parameter is enough. The outer
    // query sorts by the finished display name, then by id where names are equal.
    return options_from_rows(_fetch_all(QStringLiteral("SELECT id, display_name FROM ("
                                                       "SELECT DISTINCT er.id AS id, %1 AS display_name"
                                                       " FROM deadlines d"
                                                       " JOIN employment_records emp ON emp.id = d.employment_record_id"
                                                       " JOIN employers er ON er.id = emp.employer_id)"
                                                       " ORDER BY display_name, id")
                                            .arg(shown),
                                        {QStringLiteral("Работодатель #")}));
}

qint64 DeadlineRepository::create(const QVariantMap &data) const {
    return _create_stamped(QStringLiteral("deadlines"), FIELDS, data);
}

// Every column of FIELDS is written, so data must hold the full set: a key left out sets its
// column to NULL. mark_completed shows the way to change only some columns.
void DeadlineRepository::update(qint64 id, const QVariantMap &data) const {
    _update_stamped(QStringLiteral("deadlines"), FIELDS, id, data);
}

void DeadlineRepository::delete_record(qint64 id) const {
    _execute_changes(QStringLiteral("DELETE FROM deadlines WHERE id = ?"), {id});
}

void DeadlineRepository::mark_completed(qint64 id) const {
    // The priority is lowered together with the status, so a finished deadline also sorts behind
    // other completed ones of higher priority. updated_at is set by hand because _update_stamped
    // would rewrite all the fields.
    _execute_changes(QStringLiteral("UPDATE deadlines SET status = ?, priority = ?, updated_at = ? WHERE id = ?"),
                     {kCompleted, kLow, now_timestamp(), id});
}

void DeadlineRepository::delete_many(const QList<qint64> &ids) const {
    if (ids.isEmpty())
        return;
    // The ids travel as one JSON text in a single parameter, so the SQL stays the same for any
    // number of them, and the deletion is one statement that succeeds or fails as a whole.
    _execute_changes(QStringLiteral("DELETE FROM deadlines WHERE id IN (SELECT value FROM json_each(?))"),
                     {json_list_param(ids)});
}

QMap<qint64, DeadlineSummary> DeadlineRepository::get_summary_for_employee_ids(const QList<qint64> &employee_ids) const {
    QMap<qint64, DeadlineSummary> summaries;
    if (employee_ids.isEmpty())
        return summaries;
    // Counted here from one row each: for a long list the table is read through once.
    const QString filter = id_list_column(QStringLiteral("employee_id"), employee_ids.size());
    SqliteConnection db = get_connection();
    // The values bind in marker order: overdue for the first CASE, active and critical for the
    // second, then the id list. An overdue deadline of critical priority gives 1 and 0, so it is
    // counted once, as overdue.
    db.for_each_row(QStringLiteral("SELECT employee_id, CASE WHEN status = ? THEN 1 ELSE 0 END,"
                                   " CASE WHEN status = ? AND priority = ? THEN 1 ELSE 0 END"
                                   " FROM deadlines WHERE %1 IN (SELECT value FROM json_each(?))")
                        .arg(filter),
                    {kOverdue, kActive, kCritical, json_list_param(employee_ids)}, [&summaries](const SqliteRow &row) {
                        // The entry is made even when both counts stay 0: an employee with only
                        // completed deadlines is present with zeros, one without deadlines is
                        // absent from the map.
                        DeadlineSummary &summary = summaries[row.value(0).toLongLong()];
                        summary.overdue_count += int(row.value(1).toLongLong());
                        summary.critical_count += int(row.value(2).toLongLong());
                    });
    return summaries;
}

RecordList DeadlineRepository::get_for_context(std::optional<qint64> employee_id,
                                               std::optional<qint64> employment_record_id) const {
    // Both conditions are optional and add up. With neither id the method returns all deadlines;
    // with both, only those matching the employee and the employment record together.
    QString sql = QStringLiteral("SELECT ") + deadline_columns() + QStringLiteral(" FROM deadlines d WHERE 1 = 1");
    QVariantList params;
    if (employee_id) {
        sql += QStringLiteral(" AND d.employee_id = ?");
        params.append(*employee_id);
    }
    if (employment_record_id) {
        sql += QStringLiteral(" AND d.employment_record_id = ?");
        params.append(*employment_record_id);
    }
    // Among deadlines with the same expiration date the one with the higher id comes first.
    sql += QStringLiteral(" ORDER BY d.expiration_date, d.id DESC");
    return _fetch_all(sql, params);
}
