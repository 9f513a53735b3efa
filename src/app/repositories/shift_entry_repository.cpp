/*
 * Reads and writes the shift_entries table through the helpers of the base repository. One field
 * list feeds the inserts, the updates and the selects, so a column added there reaches all of
 * them. The full listing and the lookup by id share one joined select and so return rows of the
 * same shape, while the other two reads query the table alone. Ids and dates travel as bound
 * parameters; the SQL text itself is put together from fixed pieces and column names.
 */
#include "repositories/shift_entry_repository.h"

#include "repositories/display_names_sql.h"
#include "repositories/list_filter.h"

const QStringList ShiftEntryRepository::FIELDS = {
    QStringLiteral("employee_id"),   QStringLiteral("employment_record_id"),
    QStringLiteral("employer_id"),   QStringLiteral("location_id"),
    QStringLiteral("shift_date"),    QStringLiteral("shift_count"),
    QStringLiteral("hours_worked"),  QStringLiteral("pay_mode"),
    QStringLiteral("rate"),          QStringLiteral("calculated_amount"),
    QStringLiteral("manual_amount"), QStringLiteral("comment"),
};

namespace {

QStringList stored_columns() { return stamped_row_columns(ShiftEntryRepository::FIELDS); }

QString list_sql() {
    // Left joins keep an entry in the list when its employee, employer, location or employment
    // record is absent; an inner join would silently drop it. The location name and position then
    // come back as '' instead of NULL.
    return QStringLiteral("SELECT %1, %2 AS employee_full_name, %3 AS employer_name, "
                          "coalesce(l.name, '') AS location_name, coalesce(r.position, '') AS employment_position "
                          "FROM shift_entries s "
                          "LEFT JOIN employees e ON e.id = s.employee_id "
                          "LEFT JOIN employers m ON m.id = s.employer_id "
                          "LEFT JOIN locations l ON l.id = s.location_id "
                          "LEFT JOIN employment_records r ON r.id = s.employment_record_id")
        .arg(qualified_columns_sql(QStringLiteral("s"), stored_columns()), employee_full_name_sql(QStringLiteral("e")),
             employer_shown_name_sql(QStringLiteral("m")));
}

} // namespace

RecordList ShiftEntryRepository::get_all(const QVariantMap &filters) const {
    ListFilter filter(filters);
    filter.equal(QStringLiteral("employee_id"), QStringLiteral("s.employee_id"))
        .equal(QStringLiteral("id"), QStringLiteral("s.id"))
        .equal(QStringLiteral("employment_record_id"), QStringLiteral("s.employment_record_id"))
        .equal(QStringLiteral("employer_id"), QStringLiteral("s.employer_id"))
        .equal(QStringLiteral("location_id"), QStringLiteral("s.location_id"))
        .not_before(QStringLiteral("date_from"), QStringLiteral("s.shift_date"))
        .not_after(QStringLiteral("date_to"), QStringLiteral("s.shift_date"));
    return _fetch_all(list_sql() + filter.where_sql() + QStringLiteral(" ORDER BY s.shift_date DESC, s.id DESC"),
                      filter.params());
}

std::optional<Record> ShiftEntryRepository::get_by_id(qint64 entry_id) const {
    return _fetch_one(list_sql() + QStringLiteral(" WHERE s.id = ?"), {entry_id});
}

qint64 ShiftEntryRepository::create(const QVariantMap &data) const {
    return _create_stamped(QStringLiteral("shift_entries"), FIELDS, data);
}

void ShiftEntryRepository::update(qint64 entry_id, const QVariantMap &data) const {
    _update_stamped(QStringLiteral("shift_entries"), FIELDS, entry_id, data);
}

void ShiftEntryRepository::delete_record(qint64 entry_id) const {
    _execute(QStringLiteral("DELETE FROM shift_entries WHERE id = ?"), {entry_id});
}

std::optional<Record> ShiftEntryRepository::get_latest_for_employee(qint64 employee_id) const {
    // Coalescing puts NULL and '' dates on one level, so among undated entries the higher id wins.
    // Without it SQLite would rank an entry with '' above one with NULL, whatever their ids.
    return _fetch_one(QStringLiteral("SELECT %1 FROM shift_entries WHERE employee_id = ? "
                                     "ORDER BY coalesce(shift_date, '') DESC, id DESC LIMIT 1")
                          .arg(stored_columns().join(QStringLiteral(", "))),
                      {employee_id});
}

QStringList ShiftEntryRepository::get_existing_dates(qint64 employee_id, const QStringList &dates,
                                                     std::optional<qint64> employer_id,
                                                     std::optional<qint64> location_id,
                                                     std::optional<qint64> employment_record_id) const {
    if (dates.isEmpty())
        return {};
    // json_each unfolds one bound JSON array into rows, so the statement keeps the same two
    // placeholders for any number of dates. The last condition keeps undated entries out even when
    // the given list holds an empty string.
    QString sql = QStringLiteral("SELECT shift_date FROM shift_entries WHERE employee_id = ? "
                                 "AND shift_date IN (SELECT value FROM json_each(?)) AND shift_date <> ''");
    QVariantList params{employee_id, json_list_param(dates)};
    // Adds a condition and its value together, so the placeholders and params stay in the same
    // order. With employer 0, no location and record 5, two conditions are added and params ends
    // in 0, 5; the location stays unrestricted.
    const auto match = [&](const QString &column, const std::optional<qint64> &value) {
        if (!value)
            return;
        sql += QStringLiteral(" AND coalesce(%1, 0) = ?").arg(column);
        params.append(*value);
    };
    match(QStringLiteral("employer_id"), employer_id);
    match(QStringLiteral("location_id"), location_id);
    match(QStringLiteral("employment_record_id"), employment_record_id);
    sql += QStringLiteral(" ORDER BY shift_date ASC");

    QStringList found;
    for (const Record &row : _fetch_all(sql, params))
        found.append(row.value(QStringLiteral("shift_date")).toString());
    return found;
}
