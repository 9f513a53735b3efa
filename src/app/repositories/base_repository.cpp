/*
 * Runs the SQL of the repositories and builds their common statements. Each fetch or execute
 * helper first looks at m_connection: when it is set, the statement runs there and the commit is
 * left to the caller; otherwise a fresh connection is opened, and writes get a transaction that is
 * committed before returning. The stamped create and update build their SQL with insert_sql and
 * update_sql and hand it to _execute, so they follow the same rule. The free functions turn
 * loosely typed record values into ids, numbers and text.
 */
#include "repositories/base_repository.h"

#include "platform/variant_kinds.h"
#include "services/time_utils.h"

#include <cmath>

RecordList BaseRepository::_fetch_all(const QString &sql, const QVariantList &params) const {
    if (m_connection)
        return m_connection->query(sql, params);
    SqliteConnection db = get_connection();
    return db.query(sql, params);
}

std::optional<Record> BaseRepository::_fetch_one(const QString &sql, const QVariantList &params) const {
    if (m_connection)
        return m_connection->query_one(sql, params);
    SqliteConnection db = get_connection();
    return db.query_one(sql, params);
}

OptionList BaseRepository::_fetch_options(const QString &sql, const QVariantList &params) const {
    OptionList options;
    // Columns are read by position, so the query must select the id first and the name second.
    // Both branches below share this reader and give the same options.
    const auto read = [&options](const SqliteRow &row) { options.append({row.value(0).toLongLong(), row.value(1)}); };
    if (m_connection) {
        m_connection->for_each_row(sql, params, read);
        return options;
    }
    SqliteConnection db = get_connection();
    db.for_each_row(sql, params, read);
    return options;
}

qint64 BaseRepository::_execute(const QString &sql, const QVariantList &params) const {
    if (m_connection)
        return m_connection->execute(sql, params);
    SqliteConnection db = get_connection();
    SqliteTransaction tx(db);
    const qint64 id = db.execute(sql, params);
    tx.commit();
    return id;
}

int BaseRepository::_execute_changes(const QString &sql, const QVariantList &params) const {
    if (m_connection) {
        m_connection->execute(sql, params);
        return m_connection->changes();
    }
    SqliteConnection db = get_connection();
    SqliteTransaction tx(db);
    db.execute(sql, params);
    // The count is taken on the same connection right after the statement, before anything else
    // runs there that could replace it.
    const int changed = db.changes();
    tx.commit();
    return changed;
}

qint64 BaseRepository::_create_stamped(const QString &table, const QStringList &fields,
                                       const QVariantList &values) const {
    // The clock is read once, so created_at and updated_at of a new row are equal.
    const QString now = now_timestamp();
    return _execute(insert_sql(table, fields + QStringList{QStringLiteral("created_at"), QStringLiteral("updated_at")}),
                    values + QVariantList{now, now});
}

qint64 BaseRepository::_create_stamped(const QString &table, const QStringList &fields,
                                       const QVariantMap &data) const {
    return _create_stamped(table, fields, values_of(data, fields));
}

void BaseRepository::_update_stamped(const QString &table, const QStringList &fields, qint64 id,
                                     const QVariantMap &data) const {
    // The values follow the markers of update_sql: the fields, then updated_at as the last SET
    // column, then the id for the WHERE. A field whose key is missing from data is overwritten
    // with NULL.
    _execute(update_sql(table, fields + QStringList{QStringLiteral("updated_at")}),
             values_of(data, fields) + QVariantList{now_timestamp(), id});
}

QString BaseRepository::insert_sql(const QString &table, const QStringList &fields) {
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, fields.join(QStringLiteral(", ")), placeholders(int(fields.size())));
}

// Fields a and b give "UPDATE t SET a = ?, b = ? WHERE id = ?", so the id is bound last.
QString BaseRepository::update_sql(const QString &table, const QStringList &fields) {
    QStringList sets;
    for (const QString &f : fields)
        sets.append(f + QStringLiteral(" = ?"));
    return QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(table, sets.join(QStringLiteral(", ")));
}

QVariantList BaseRepository::values_of(const QVariantMap &data, const QStringList &fields) {
    QVariantList values;
    values.reserve(fields.size());
    for (const QString &f : fields)
        values.append(data.value(f));
    return values;
}

QString id_list_column(const QString &column, qsizetype id_count) {
    constexpr qsizetype kSeekLimit = 64;
    // With 64 ids the column stays "employee_id"; with 65 it becomes "+employee_id", an expression
    // SQLite does not match to the column's index.
    return id_count > kSeekLimit ? u'+' + column : column;
}

QStringList stamped_row_columns(const QStringList &fields) {
    return QStringList{QStringLiteral("id")} + fields +
           QStringList{QStringLiteral("created_at"), QStringLiteral("updated_at")};
}

std::optional<qint64> record_id(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    qint64 id = 0;
    if (holds_integer(value)) {
        id = value.toLongLong();
    } else if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const QString text = value.toString().trimmed();
        // Checking for plain digits refuses signs that toLongLong would accept, so "+5" gives no
        // id. Empty text passes the loop and then fails the conversion, as does a number too large
        // for qint64.
        for (QChar c : text)
            if (c < u'0' || c > u'9')
                return std::nullopt;
        id = text.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (id < 1)
        return std::nullopt;
    return id;
}

std::optional<qint64> whole_number(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (holds_integer(value))
        return value.toLongLong();
    if (holds_real(value)) {
        const double d = value.toDouble();
        // The limit lies below 2^63, about 9.22e18, so the cast cannot overflow. 12.9 gives 12 and
        // -0.5 gives 0; NaN and infinities give none.
        if (std::isfinite(d) && std::fabs(d) < 9e18)
            return qint64(std::trunc(d));
        return std::nullopt;
    }
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        // " -3 " gives -3, while "3.5" gives none: reals are truncated only when they are stored
        // as reals.
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

QString record_text(const QVariantMap &record, const QString &key) {
    const QVariant v = record.value(key);
    if (!v.isValid() || v.isNull())
        return QString();
    return v.toString();
}
