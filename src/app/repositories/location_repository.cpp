/*
 * Reads and writes rows of the locations table. Whole-record reads share select_sql, which joins
 * the default employer for its shown name, while get_options reads the table alone. FIELDS drives
 * the select, the insert and the update, so a column added there reaches all three.
 */
#include "repositories/location_repository.h"

#include "repositories/display_names_sql.h"

const QStringList LocationRepository::FIELDS = {
    QStringLiteral("name"),  QStringLiteral("address"), QStringLiteral("default_employer_id"),
    QStringLiteral("notes"), QStringLiteral("status"),
};

namespace {

QString select_sql() {
    // The LEFT JOIN keeps locations without a default employer. Both texts go into one arg() call,
    // which fills %1 and %2 in a single pass, so a percent sign inside the first is not taken for
    // a marker.
    return QStringLiteral("SELECT l.id AS id, %1, %2 AS default_employer_name FROM locations l "
                          "LEFT JOIN employers m ON m.id = l.default_employer_id")
        .arg(qualified_columns_sql(QStringLiteral("l"), LocationRepository::FIELDS),
             employer_shown_name_sql(QStringLiteral("m")));
}

} // namespace

RecordList LocationRepository::get_all() const {
    return _fetch_all(select_sql() + QStringLiteral(" ORDER BY l.name COLLATE NOCASE, l.id DESC"));
}

OptionList LocationRepository::get_options(std::optional<qint64> employer_id) const {
    // The alias gives the column the name that options are built from.
    QString sql = QStringLiteral("SELECT id, name AS display_name FROM locations");
    QVariantList params;
    if (employer_id) {
        sql += QStringLiteral(" WHERE default_employer_id = ?");
        params.append(*employer_id);
    }
    sql += QStringLiteral(" ORDER BY name COLLATE NOCASE, id DESC");
    return _fetch_options(sql, params);
}

std::optional<Record> LocationRepository::get_by_id(qint64 location_id) const {
    return _fetch_one(select_sql() + QStringLiteral(" WHERE l.id = ?"), {location_id});
}

qint64 LocationRepository::create(const QVariantMap &data) const {
    return _execute(insert_sql(QStringLiteral("locations"), FIELDS), values_of(data, FIELDS));
}

void LocationRepository::update(qint64 location_id, const QVariantMap &data) const {
    QVariantList params = values_of(data, FIELDS);
    // The row id is bound last, after the five field values, because it belongs to the condition
    // that follows the assignments.
    params.append(location_id);
    _execute(update_sql(QStringLiteral("locations"), FIELDS), params);
}

void LocationRepository::delete_record(qint64 location_id) const {
    _execute(QStringLiteral("DELETE FROM locations WHERE id = ?"), {location_id});
}
