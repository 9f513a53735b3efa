#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

using Record = QVariantMap;
using RecordList = QList<QVariantMap>;

class SqliteRow;
namespace sqlite_detail {
class Statement;
}

// One open SQLite connection; closed when the object goes. Every value reaches the
// engine as a bound parameter. Engine failures raise DatabaseIntegrityError for
// constraint violations and DatabaseError otherwise, both with the engine's text.
// Every connection knows the SQL function fold_case(text): the text lower-cased by
// QString::toLower (Cyrillic as Latin, where the engine's lower() and LIKE fold ASCII
// alone), NULL for NULL; searches compare fold_case of both sides.
class SqliteConnection {
public:
    enum class Mode { ReadWriteCreate, ReadWrite, ReadOnly };

    // busy_timeout_ms: how long a statement waits for a locked database.
    static SqliteConnection open(const QString &path, Mode mode = Mode::ReadWriteCreate, int busy_timeout_ms = 5000);

    SqliteConnection(SqliteConnection &&other) noexcept;
    SqliteConnection &operator=(SqliteConnection &&other) noexcept;
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;
    ~SqliteConnection();

    sqlite3 *handle() const { return m_db; }
    bool is_open() const { return m_db != nullptr; }
    void close();

    // Runs a script of statements without parameters.
    void exec_script(const QString &sql);
    // Rows of one query in its order; columns keyed by name. NULL reads as an invalid QVariant,
    // INTEGER as qint64, REAL as double, TEXT as QString, BLOB as QByteArray.
    RecordList query(const QString &sql, const QVariantList &params = {});
    std::optional<Record> query_one(const QString &sql, const QVariantList &params = {});
    // First column of the first row; an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    // Runs one statement to its end; returns the row id of the last insert on this connection.
    qint64 execute(const QString &sql, const QVariantList &params = {});
    // Calls visit for each row of one query, in its order, without building records: for
    // reads of many rows that need a few typed columns (by their place in the SELECT).
    void for_each_row(const QString &sql, const QVariantList &params,
                      const std::function<void(const SqliteRow &)> &visit);
    int changes() const;
    // Column names of a table, in table order; empty when the table does not exist.
    QStringList table_columns(const QString &table);
    bool table_exists(const QString &table);
    // Names of every table of the database.
    QStringList table_names();

private:
    explicit SqliteConnection(sqlite3 *db) : m_db(db) {}
    sqlite3 *m_db = nullptr;
};

// One prepared statement, run as often as needed with new parameters: for writing many
// rows through the same statement without preparing it anew for each. Lives no longer
// than its connection.
class SqliteStatement {
public:
    SqliteStatement(SqliteConnection &connection, const QString &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Binds the parameters, runs the statement to its end and resets it; returns the row
    // id of the last insert on the connection.
    qint64 execute(const QVariantList &params);

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// The current row of for_each_row; valid only inside the call. value() and record() may
// read a column again; text() of a number converts it inside the engine, so a column read
// with text() is read with nothing else.
class SqliteRow {
public:
    int column_count() const;
    bool is_null(int column) const;
    // The value as query() reads it.
    QVariant value(int column) const;
    // TEXT as it is, a number as the engine renders it as text, NULL as the empty text.
    QString text(int column) const;
    // The column's value when it holds an INTEGER; none for any other kind of value.
    std::optional<qint64> integer(int column) const;
    // The whole row as query() makes it.
    Record record() const;

private:
    friend class SqliteConnection;
    explicit SqliteRow(const sqlite_detail::Statement &statement) : m_statement(statement) {}
    const sqlite_detail::Statement &m_statement;
};

// BEGIN IMMEDIATE (or DEFERRED for readers) ... COMMIT; rolls back when left without commit().
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteConnection &connection, bool immediate = true);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction &) = delete;
    SqliteTransaction &operator=(const SqliteTransaction &) = delete;
    void commit();

private:
    SqliteConnection &m_connection;
    bool m_active = false;
};

// Binding rule shared by every statement: invalid or null QVariant -> NULL; text as text
// (the empty text stays ''); bool/integers as integers; double as real; QDate as YYYY-MM-DD;
// QDateTime as YYYY-MM-DDTHH:MM:SS; QByteArray as blob.
void bind_value(sqlite3_stmt *stmt, int index, const QVariant &value);

// Raises the error kind that matches an engine result code.
[[noreturn]] void throw_sqlite_error(sqlite3 *db, int code, const QString &context = QString());

// A whole list as one bound value, for "IN (SELECT value FROM json_each(?))": one
// parameter however long the list is, so no statement meets the engine's limit on bound
// parameters. Ids read back as integers, texts as texts.
QString json_list_param(const QList<qint64> &ids);
QString json_list_param(const QStringList &texts);
// "?, ?, ?" for count placeholders.
QString placeholders(int count);
