#pragma once

#include "database/connection.h"
#include "database/sqlite_db.h"

#include <QStringList>
#include <QVariantMap>

#include <optional>

// Shared road to the rows: every operation opens its own connection, runs in one
// transaction and commits before it returns.
class BaseRepository {
public:
    virtual ~BaseRepository() = default;

protected:
    RecordList _fetch_all(const QString &sql, const QVariantList &params = {}) const;
    std::optional<Record> _fetch_one(const QString &sql, const QVariantList &params = {}) const;
    // Runs one statement, commits, returns the inserted row id.
    qint64 _execute(const QString &sql, const QVariantList &params = {}) const;
    // Runs one statement, commits, returns the number of rows the engine reports changed.
    int _execute_changes(const QString &sql, const QVariantList &params = {}) const;

    // INSERT INTO table (fields...) VALUES (?...) with the values of data (missing keys bind NULL).
    static QString insert_sql(const QString &table, const QStringList &fields);
    // UPDATE table SET f1 = ?, ... WHERE id = ?
    static QString update_sql(const QString &table, const QStringList &fields);
    static QVariantList values_of(const QVariantMap &data, const QStringList &fields);
};

// Lenient id of a record value: integers as they are, text trimmed and read as a whole
// number; everything else, and ids below 1, give no id.
std::optional<qint64> record_id(const QVariant &value);
inline std::optional<qint64> record_id(const QVariantMap &record, const QString &key) {
    return record_id(record.value(key));
}
// Text of a record value; NULL gives "".
QString record_text(const QVariantMap &record, const QString &key);
