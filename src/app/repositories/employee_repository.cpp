/*
 * Reads and writes employee rows through one ordered column list, FIELDS, which serves as SELECT
 * list, write order and list of permitted column names. Full reads can also fill a second list of
 * small records with chosen columns, taken from the same pass over the rows. Values to write are
 * gathered in FIELDS order before they meet the generated INSERT or UPDATE. For reading in
 * portions, get_id_bounds gives the id range and get_with_columns_between reads a part of it.
 */
#include "repositories/employee_repository.h"

#include "errors.h"
#include "repositories/display_names_sql.h"

#include <QPair>

#include <algorithm>



// The order matters: select_sql puts id at place 0 and the field with index i at place i + 1, and
// write_values yields values in this same order. A new column must exist in the table, since reads
// and writes both name it.
const QStringList EmployeeRepository::FIELDS = {
    QStringLiteral("last_name"),
    QStringLiteral("first_name"),
    QStringLiteral("middle_name"),
    QStringLiteral("birth_date"),
    QStringLiteral("citizenship"),
    QStringLiteral("legal_status"),
    QStringLiteral("passport_series"),
    QStringLiteral("passport_number"),
    QStringLiteral("passport_issue_date"),
    QStringLiteral("passport_expiry_date"),
    QStringLiteral("passport_issued_by"),
    QStringLiteral("migration_card_number"),
    QStringLiteral("migration_entry_date"),
    QStringLiteral("migration_registration_address"),
    QStringLiteral("migration_registration_expiry"),
    QStringLiteral("migration_region"),
    QStringLiteral("migration_district"),
    QStringLiteral("migration_city"),
    QStringLiteral("migration_settlement"),
    QStringLiteral("migration_street"),
    QStringLiteral("migration_house"),
    QStringLiteral("migration_building"),
    QStringLiteral("migration_structure"),
    QStringLiteral("migration_apartment"),
    QStringLiteral("migration_address_full"),
    QStringLiteral("patent_series"),
    QStringLiteral("patent_number"),
    QStringLiteral("patent_full"),
    QStringLiteral("patent_issue_date"),
    QStringLiteral("patent_expiry_date"),
    QStringLiteral("patent_issued_by"),
    QStringLiteral("patent_region"),
    QStringLiteral("patent_profession"),
    QStringLiteral("rvp_series"),
    QStringLiteral("rvp_number"),
    QStringLiteral("rvp_full"),
    QStringLiteral("rvp_issue_date"),
    QStringLiteral("rvp_expiry_date"),
    QStringLiteral("rvp_issued_by"),
    QStringLiteral("rvp_decision_number"),
    QStringLiteral("vnzh_series"),
    QStringLiteral("vnzh_number"),
    QStringLiteral("vnzh_full"),
    QStringLiteral("vnzh_issue_date"),
    QStringLiteral("vnzh_issued_by"),
    QStringLiteral("vnzh_decision_number"),
    QStringLiteral("vnzh_is_indefinite"),
    QStringLiteral("vnzh_expiry_date"),
    QStringLiteral("snils"),
    QStringLiteral("inn"),
    QStringLiteral("phone"),
    QStringLiteral("residence_region"),
    QStringLiteral("residence_district"),
    QStringLiteral("residence_city"),
    QStringLiteral("residence_settlement"),
    QStringLiteral("residence_street"),
    QStringLiteral("residence_house"),
    QStringLiteral("residence_building"),
    QStringLiteral("residence_structure"),
    QStringLiteral("residence_apartment"),
    QStringLiteral("residence_address_full"),
    QStringLiteral("residence_address"),
    QStringLiteral("notes"),
    QStringLiteral("status"),
};

namespace {

QString select_sql() {
    return QStringLiteral("SELECT id, %1 FROM employees").arg(EmployeeRepository::FIELDS.join(QStringLiteral(", ")));
}

// A whole number of the id list; integers as they are, reals truncated, text trimmed.
qint64 bulk_id(const QVariant &value) {
    if (const auto id = whole_number(value))
        return *id;
    // One unreadable id stops the whole bulk change, as the ids are converted before the UPDATE
    // runs.
    throw InvalidArgumentError(QStringLiteral("Некорректный идентификатор работника: «%1».").arg(value.toString()));
}

// The columns' values of a record; the flag that the table keeps NOT NULL takes its
// default 0 when the record has no value for it.
QVariantList write_values(const QVariantMap &data) {
    // A key missing from data becomes an empty value, so an update replaces the whole row and does
    // not keep old values for omitted fields.
    QVariantList values;
    for (const QString &field : EmployeeRepository::FIELDS)
        values.append(data.value(field));
    // Looked up once, at the first call; the name has to stay in FIELDS, or the index would be -1
    // and the access below out of range.
    static const qsizetype flag = EmployeeRepository::FIELDS.indexOf(QStringLiteral("vnzh_is_indefinite"));
    if (values.at(flag).isNull())
        values[flag] = 0;
    return values;
}

} // namespace

RecordList EmployeeRepository::get_all() const {
    // Among equal last and first names the newest row comes first.
    return _fetch_all(select_sql() +
                      QStringLiteral(" ORDER BY last_name COLLATE NOCASE, first_name COLLATE NOCASE, id DESC"));
}

OptionList EmployeeRepository::get_options() const {
    const QString name = employee_full_name_sql(QStringLiteral("e"));
    // arg replaces both occurrences of %1, so the list is sorted by exactly the name it shows.
    return _fetch_options(QStringLiteral("SELECT e.id AS id, %1 AS display_name FROM employees e "
                                                       "ORDER BY %1 COLLATE NOCASE, e.id DESC")
                                            .arg(name));
}

std::optional<Record> EmployeeRepository::get_by_id(qint64 employee_id) const {
    return _fetch_one(select_sql() + QStringLiteral(" WHERE id = ?"), {employee_id});
}

RecordList EmployeeRepository::get_columns(const QStringList &columns, std::optional<qint64> employee_id) const {
    // Column names cannot be bound as parameters and go into the SQL text, so each must match a
    // known field. "id" is refused too, being selected anyway. At least one column is needed,
    // because a comma follows id in the statement.
    for (const QString &column : columns) {
        if (!FIELDS.contains(column))
            throw InvalidArgumentError(QStringLiteral("Неизвестное поле работника: «%1».").arg(column));
    }
    QString sql = QStringLiteral("SELECT id, %1 FROM employees").arg(columns.join(QStringLiteral(", ")));
    // Without an id the rows come in no promised order.
    if (!employee_id)
        return _fetch_all(sql);
    return _fetch_all(sql + QStringLiteral(" WHERE id = ?"), {*employee_id});
}

RecordList EmployeeRepository::get_with_columns(const QStringList &columns, RecordList &column_records,
                                                std::optional<qint64> employee_id) const {
    if (employee_id)
        return read_with_columns(columns, column_records, QStringLiteral(" WHERE id = ?"), {*employee_id});
    return read_with_columns(columns, column_records,
                             QStringLiteral(" ORDER BY last_name COLLATE NOCASE, first_name COLLATE NOCASE, id DESC"),
                             {});
}

RecordList EmployeeRepository::get_with_columns_between(const QStringList &columns, RecordList &column_records,
                                                        qint64 first_id, qint64 last_id) const {
    // BETWEEN includes both ends, so neighbouring ranges must not share one: 1 to 100 is followed
    // by 101 to 200, or row 100 is read twice. Gaps in the ids make a range return fewer rows than
    // its width.
    return read_with_columns(columns, column_records, QStringLiteral(" WHERE id BETWEEN ? AND ? ORDER BY id"),
                             {first_id, last_id});
}

std::optional<std::pair<qint64, qint64>> EmployeeRepository::get_id_bounds() const {
    const std::optional<Record> row =
        _fetch_one(QStringLiteral("SELECT min(id) AS first, max(id) AS last FROM employees"));
    // min and max over an empty table still give one row, holding NULLs, so the value has to be
    // tested and not just the row.
    if (!row || !row->value(QStringLiteral("first")).isValid())
        return std::nullopt;
    return std::pair{row->value(QStringLiteral("first")).toLongLong(), row->value(QStringLiteral("last")).toLongLong()};
}

RecordList EmployeeRepository::read_with_columns(const QStringList &columns, RecordList &column_records,
                                                 const QString &tail, const QVariantList &params) const {
    // The small record's keys in their sorted order, each with its place in the SELECT.
    QList<QPair<QString, int>> places{{QStringLiteral("id"), 0}};
    for (const QString &column : columns) {
        const qsizetype field = FIELDS.indexOf(column);
        if (field < 0)
            throw InvalidArgumentError(QStringLiteral("Неизвестное поле работника: «%1».").arg(column));
        // The shift by one makes room for id: last_name has index 0 and place 1, birth_date index
        // 3 and place 4.
        places.append({column, int(field) + 1});
    }
    // Sorted keys let each insert below be hinted at the end of the map, and bring repeated
    // columns together so that unique can drop them.
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());

    RecordList records;
    // Cleared after the column check, so an unknown column throws with the caller's list still
    // intact.
    column_records.clear();
    SqliteConnection db = get_connection();
    // Both lists grow by one per row, so the records at the same index describe the same employee.
    db.for_each_row(select_sql() + tail, params, [&](const SqliteRow &row) {
        records.append(row.record());
        Record small;
        for (const auto &[key, place] : std::as_const(places))
            small.insert(small.cend(), key, row.value(place));
        column_records.append(std::move(small));
    });
    return records;
}

qint64 EmployeeRepository::create(const QVariantMap &data) const {
    // Hands back the result of the INSERT as the new employee's id.
    return _execute(insert_sql(QStringLiteral("employees"), FIELDS), write_values(data));
}

void EmployeeRepository::update(qint64 employee_id, const QVariantMap &data) const {
    QVariantList params = write_values(data);
    // The id follows the field values because the row condition comes after the assigned columns.
    params.append(employee_id);
    _execute(update_sql(QStringLiteral("employees"), FIELDS), params);
}

void EmployeeRepository::delete_record(qint64 employee_id) const {
    _execute(QStringLiteral("DELETE FROM employees WHERE id = ?"), {employee_id});
}

int EmployeeRepository::update_status_bulk(const QVariantList &employee_ids, const QString &status) const {
    QList<qint64> ids;
    for (const QVariant &value : employee_ids) {
        const qint64 id = bulk_id(value);
        // Numbers below 1 are skipped silently, unlike text that is no number: from "12", 7.9 and
        // 0 the ids 12 and 7 remain.
        if (id >= 1)
            ids.append(id);
    }
    // With nothing left to change, the database is not touched.
    if (ids.isEmpty())
        return 0;
    // The ids travel as one JSON parameter that json_each turns back into rows, so the statement
    // keeps two placeholders however long the list is. An id given twice still updates its row
    // once.
    return _execute_changes(QStringLiteral("UPDATE employees SET status = ? "
                                           "WHERE id IN (SELECT value FROM json_each(?))"),
                            {status, json_list_param(ids)});
}
