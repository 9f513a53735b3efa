#pragma once

#include "database/connection.h"
#include "database/sqlite_db.h"
#include "repositories/option_record.h"

#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <type_traits>
#include <utility>

// Shared road to the rows: every operation opens its own connection, runs in one
// transaction and commits before it returns.
//
// A copy made by on_connection runs its operations on a connection the caller holds
// instead, inside the caller's transaction, and never commits: several writes of several
// repositories then stand or fall together. This holds for every operation that goes
// through _fetch_all, _fetch_one, _execute, _execute_changes and the stamped create and
// update; an operation that opens a connection of its own (several statements of one
// repository in one transaction) does not follow the binding.
//
//   SqliteConnection db = get_connection();
//   SqliteTransaction tx(db);
//   const qint64 id = on_connection(adjustments, db).create(data);
//   on_connection(debts, db).update_repayment_totals(...);
//   tx.commit();
class BaseRepository {
public:
    virtual ~BaseRepository() = default;

    template <class Repository>
    friend Repository on_connection(const Repository &repository, SqliteConnection &db);
    // A copy of repository on the connection that other runs on: bound when other is a copy
    // made by on_connection, unbound otherwise.
    template <class Repository>
    friend Repository on_connection_of(const Repository &repository, const BaseRepository &other);

    // Whether this is a copy made by on_connection.
    bool is_bound() const { return m_connection != nullptr; }

protected:
    RecordList _fetch_all(const QString &sql, const QVariantList &params = {}) const;
    std::optional<Record> _fetch_one(const QString &sql, const QVariantList &params = {}) const;
    // Options of a query whose first two columns are the id and the display name, in its
    // order; read without making a record of each row.
    OptionList _fetch_options(const QString &sql, const QVariantList &params = {}) const;
    // Runs one statement, commits, returns the inserted row id.
    qint64 _execute(const QString &sql, const QVariantList &params = {}) const;
    // Runs one statement, commits, returns the number of rows the engine reports changed.
    int _execute_changes(const QString &sql, const QVariantList &params = {}) const;

    // INSERT of the fields (values in their order, or taken from data) with created_at and
    // updated_at both set to the clock's present moment; returns the new row id.
    qint64 _create_stamped(const QString &table, const QStringList &fields, const QVariantList &values) const;
    qint64 _create_stamped(const QString &table, const QStringList &fields, const QVariantMap &data) const;
    // UPDATE of every field by row id, with updated_at set to the present moment.
    void _update_stamped(const QString &table, const QStringList &fields, qint64 id, const QVariantMap &data) const;
    // Runs work(db) for an operation of several statements: on the bound connection inside the
    // caller's transaction, else on a fresh connection in one transaction of its own.
    template <class Work>
    decltype(auto) _in_unit(Work &&work) const;
    // Runs work(db) for reads: on the bound connection, else on a fresh connection without a
    // transaction of its own.
    template <class Work>
    decltype(auto) _reading(Work &&work) const;

    // INSERT INTO table (fields...) VALUES (?...) with the values of data (missing keys bind NULL).
    static QString insert_sql(const QString &table, const QStringList &fields);
    // UPDATE table SET f1 = ?, ... WHERE id = ?
    static QString update_sql(const QString &table, const QStringList &fields);
    static QVariantList values_of(const QVariantMap &data, const QStringList &fields);

private:
    SqliteConnection *m_connection = nullptr; // set on copies made by on_connection
};

template <class Repository>
Repository on_connection(const Repository &repository, SqliteConnection &db) {
    static_assert(std::is_base_of_v<BaseRepository, Repository>);
    Repository bound(repository);
    static_cast<BaseRepository &>(bound).m_connection = &db;
    return bound;
}

template <class Repository>
Repository on_connection_of(const Repository &repository, const BaseRepository &other) {
    static_assert(std::is_base_of_v<BaseRepository, Repository>);
    Repository bound(repository);
    static_cast<BaseRepository &>(bound).m_connection = other.m_connection;
    return bound;
}

// Runs work(db) on a fresh connection inside one transaction, committed when work returns;
// an exception rolls everything back and goes on to the caller. Gives what work gives.
template <class Work>
decltype(auto) in_transaction(Work &&work) {
    SqliteConnection db = get_connection();
    SqliteTransaction tx(db);
    if constexpr (std::is_void_v<std::invoke_result_t<Work, SqliteConnection &>>) {
        work(db);
        tx.commit();
    } else {
        auto result = work(db);
        tx.commit();
        return result;
    }
}

template <class Work>
decltype(auto) BaseRepository::_in_unit(Work &&work) const {
    if (m_connection)
        return work(*m_connection);
    return in_transaction(std::forward<Work>(work));
}

template <class Work>
decltype(auto) BaseRepository::_reading(Work &&work) const {
    if (m_connection)
        return work(*m_connection);
    SqliteConnection db = get_connection();
    return work(db);
}

// The columns of a time-stamped row in table order: id, the fields, created_at, updated_at.
QStringList stamped_row_columns(const QStringList &fields);

// The column as tested against an id list in "column IN (SELECT value FROM json_each(?))":
// for a long list written "+column", so that the engine reads the table through once
// instead of seeking the column's index (and each row from it) once per id.
QString id_list_column(const QString &column, qsizetype id_count);

// Lenient id of a record value: integers as they are, text trimmed and read as a whole
// number; everything else, and ids below 1, give no id.
std::optional<qint64> record_id(const QVariant &value);
inline std::optional<qint64> record_id(const QVariantMap &record, const QString &key) {
    return record_id(record.value(key));
}
// A value read as a whole number: integers as they are, finite reals truncated, text trimmed
// read as an integer (a sign allowed); anything else, NULL and the empty text give none.
// Unlike record_id, 0 and negative numbers are numbers.
std::optional<qint64> whole_number(const QVariant &value);
// Text of a record value; NULL gives "".
QString record_text(const QVariantMap &record, const QString &key);
