/*
 * Wraps the SQLite C interface so that callers pass SQL text with a list of variants and get
 * records, single values or exceptions back. One-off calls on a connection build a Statement,
 * bind, step and finalise it on leaving, also when something throws, while SqliteStatement keeps
 * one compiled statement for repeated runs. bind_value decides how values are stored and
 * Statement::column how they are read. SqliteTransaction rolls back unless it was committed. A
 * connection and whatever is built on it belong to one thread, because it is opened without the
 * engine's own lock.
 */
#include "database/sqlite_db.h"

#include "errors.h"
#include "platform/variant_kinds.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Compiles only the first statement of the text and ignores the rest, so several statements
// together must go through exec_script. On failure SQLite leaves the handle null, so there is
// nothing to release before throwing.
sqlite3_stmt *prepare_statement(sqlite3 *db, const QString &sql) {
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        throw_sqlite_error(db, rc);
    return stmt;
}

// SQLite would treat a parameter that was never bound as NULL without complaint, so a wrong count
// is refused up front: three question marks with two values throw before anything runs.
void bind_params(sqlite3_stmt *stmt, const QVariantList &params) {
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != params.size())
        throw DatabaseError(QStringLiteral("Неверное число параметров запроса: ожидалось %1, передано %2.")
                                .arg(expected)
                                .arg(params.size()),
                            SQLITE_MISUSE);
    // SQLite numbers parameters from 1 and the list from 0, hence the shift by one.
    for (int i = 0; i < params.size(); ++i)
        bind_value(stmt, i + 1, params.at(i));
}

} // namespace

namespace sqlite_detail {

// Owns one compiled statement for the length of a single call. Copying is disabled because two
// owners would finalise the same handle twice.
class Statement {
public:
    Statement(sqlite3 *db, const QString &sql) : m_db(db), m_stmt(prepare_statement(db, sql)) {}
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind_all(const QVariantList &params) { bind_params(m_stmt, params); }

    // true while a row is available
    bool step() {
        // Callers must stop at the first false: SQLite starts a finished statement over when it is
        // stepped again, which would repeat an insert or update.
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // throw_sqlite_error throws on every path, so no return value is needed here.
        throw_sqlite_error(m_db, rc);
    }

    int column_count() const { return sqlite3_column_count(m_stmt); }

    Record row() const {
        // Column names are read and sorted once per statement; each row is then filled in
        // key order at its end, which spares the map its comparisons.
        if (m_names.isEmpty()) {
            const int n = sqlite3_column_count(m_stmt);
            m_names.reserve(n);
            for (int i = 0; i < n; ++i)
                m_names.append(QString::fromUtf8(sqlite3_column_name(m_stmt, i)));
            m_order.resize(n);
            // Sorting column positions and not the names keeps the link to the result columns. For
            // columns b, a, b the order becomes 1, 0, 2.
            for (int i = 0; i < n; ++i)
                m_order[i] = i;
            // A name that occurs twice keeps the value of its last column, as a plain insert would.
            std::stable_sort(m_order.begin(), m_order.end(),
                             [this](int a, int b) { return m_names.at(a) < m_names.at(b); });
        }
        Record r;
        for (qsizetype k = 0; k < m_order.size(); ++k) {
            const int i = m_order.at(k);
            // Equal names are neighbours after sorting, so skipping all but the last of them
            // leaves one entry per name. With order 1, 0, 2 for b, a, b, column 1 gives a, column
            // 0 is skipped and column 2 gives b.
            if (k + 1 < m_order.size() && m_names.at(m_order.at(k + 1)) == m_names.at(i))
                continue;
            r.insert(r.cend(), m_names.at(i), column(i));
        }
        return r;
    }

    bool is_null(int i) const { return sqlite3_column_type(m_stmt, i) == SQLITE_NULL; }

    // Goes by the type of the value in the current row, not by the declared column type, so one
    // column can yield a number in one row and text in the next. NULL becomes an invalid variant,
    // unlike text_of, which gives empty text.
    QVariant column(int i) const {
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_column_int64(m_stmt, i)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_stmt, i));
        case SQLITE_TEXT:
            return QVariant(text_of(i));
        case SQLITE_BLOB: {
            // The pointer belongs to SQLite and is only good until the next step, so the bytes are
            // copied into the array.
            const auto *p = static_cast<const char *>(sqlite3_column_blob(m_stmt, i));
            return QVariant(QByteArray(p, sqlite3_column_bytes(m_stmt, i)));
        }
        default:
            return QVariant();
        }
    }

    // The column as text (the engine renders numbers); NULL gives the empty text. A text
    // equal to one of the last few this column held is shared, not converted again: the
    // values that repeat down a column (statuses, types, names, dates) cost one conversion.
    QString text_of(int i) const {
        // Asking for a number as text converts it inside the statement, and its column type is
        // undefined from then on. A visitor that needs is_null, value or integer for the same
        // column has to call them before text.
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
        if (!p)
            return QString();
        // The size is asked for after the text, so it counts the bytes of the UTF-8 form just
        // produced.
        const int size = sqlite3_column_bytes(m_stmt, i);
        if (m_recent.size() <= size_t(i))
            m_recent.resize(size_t(i) + 1);
        RecentTexts &recent = m_recent[size_t(i)];
        // Slots fill from the front, so the first count entries are the ones in use. Comparing raw
        // bytes avoids decoding the text just to find out that it is known.
        for (int k = 0; k < recent.count; ++k) {
            const RecentText &known = recent.texts[k];
            if (known.bytes.size() == size_t(size) && std::memcmp(known.bytes.data(), p, size_t(size)) == 0)
                return known.text;
        }
        // The slots form a ring: after eight different texts next is back at 0 and count stays at
        // 8, so the ninth replaces the first. A hit does not move an entry, so the one stored
        // longest ago goes, even if it was used recently.
        RecentText &slot = recent.texts[recent.next];
        recent.next = (recent.next + 1) % kRecentTexts;
        recent.count = std::min(recent.count + 1, kRecentTexts);
        // The bytes need their own copy because SQLite's buffer changes with the next step, while
        // later rows are compared with this entry.
        slot.bytes.assign(p, size_t(size));
        slot.text = QString::fromUtf8(p, size);
        return slot.text;
    }

    sqlite3_stmt *handle() const { return m_stmt; }

private:
    // The caches are mutable because const readers fill them. They live and die with the
    // statement, so nothing is carried from one query to another.
    mutable QStringList m_names;
    mutable QList<int> m_order;
    static constexpr int kRecentTexts = 8;
    struct RecentText {
        std::string bytes;
        QString text;
    };
    struct RecentTexts {
        RecentText texts[kRecentTexts];
        int count = 0;
        int next = 0;
    };
    mutable std::vector<RecentTexts> m_recent;
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace sqlite_detail

using sqlite_detail::Statement;

// The message is that of the latest call on the connection, so this must run before any other call
// on it. Without a connection, the general text for the code is used.
void throw_sqlite_error(sqlite3 *db, int code, const QString &context) {
    QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
    if (!context.isEmpty())
        text = context + QLatin1Char('\n') + text;
    // The low byte of an extended code is its basic code: a unique key violation, 2067, is 8 * 256
    // + 19, and 19 is SQLITE_CONSTRAINT. The exception still carries the full code.
    const int primary = code & 0xff;
    if (primary == SQLITE_CONSTRAINT)
        throw DatabaseIntegrityError(text, code);
    throw DatabaseError(text, code);
}

// Stores one value at a position counted from 1, choosing the SQL type from the variant's type.
// Text, dates and blobs are handed over as copies (SQLITE_TRANSIENT), because the local buffers
// are gone before the statement is stepped.
void bind_value(sqlite3_stmt *stmt, int index, const QVariant &value) {
    int rc = SQLITE_OK;
    // To store NULL a caller has to pass an invalid variant, since a null QString goes in as empty
    // text. The literal used for that lives as long as the program and needs no copy.
    if (!value.isValid() || value.isNull()) {
        // A null QString is still text: only a genuinely null value binds NULL.
        if (value.typeId() == QMetaType::QString)
            rc = sqlite3_bind_text(stmt, index, "", 0, SQLITE_STATIC);
        else
            rc = sqlite3_bind_null(stmt, index);
    } else if (holds_integer(value)) {
        rc = sqlite3_bind_int64(stmt, index, value.toLongLong());
    } else if (holds_real(value)) {
        rc = sqlite3_bind_double(stmt, index, value.toDouble());
    } else {
        switch (value.typeId()) {
        // A bool is stored as 0 or 1. It must not reach the default branch, where its text form
        // would be true or false.
        case QMetaType::Bool:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            rc = sqlite3_bind_int64(stmt, index, value.toLongLong());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate: {
            // Year, month and day in this order make text comparison in SQL agree with the order
            // of the dates.
            const QByteArray text = value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
            rc = sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            // Stores whole seconds without a time zone, such as 2024-03-05T08:07:09; milliseconds
            // and the offset are lost.
            const QByteArray text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toUtf8();
            rc = sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    // Only the statement is passed in, so the connection that holds the error message is looked up
    // from it.
    if (rc != SQLITE_OK)
        throw_sqlite_error(sqlite3_db_handle(stmt), rc);
}

namespace {

// SQL function that lowercases text by Unicode rules. SQLite's built-in lower() changes only ASCII
// letters by default, so Cyrillic text would keep its case there. NULL stays NULL, and a number is
// folded as its text form.
void fold_case(sqlite3_context *context, int, sqlite3_value **arguments) {
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
    const QByteArray folded = QString::fromUtf8(text, sqlite3_value_bytes(arguments[0])).toLower().toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

} // namespace

SqliteConnection SqliteConnection::open(const QString &path, Mode mode, int busy_timeout_ms) {
    // The engine counts the memory it holds under one lock for the whole process, taken at
    // every allocation: connections reading on several threads at once would wait on each
    // other there. Nothing reads the count. The setting is taken only before the engine has
    // started, that is before the first connection opens.
    static const int memory_count_off = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(memory_count_off)
    // A connection is opened, used and closed by one thread (the program never shares one),
    // so the engine's own per-call lock on it would only cost time.
    int flags = SQLITE_OPEN_NOMUTEX;
    // Only ReadWriteCreate makes a missing file; the other two modes report an error for it.
    switch (mode) {
    case Mode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case Mode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    }
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails, and it has to be closed. The
        // message belongs to that handle, so it is copied first.
        const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw DatabaseError(text + QStringLiteral(": ") + path, rc);
    }
    // From here on errors carry their detailed code, for example unique violation and not just
    // constraint, and throw_sqlite_error reduces it where the basic code is enough.
    sqlite3_extended_result_codes(db, 1);
    // A locked database is retried for up to this many milliseconds before the call fails as busy;
    // zero or less turns the waiting off.
    sqlite3_busy_timeout(db, busy_timeout_ms);
    // SQL functions belong to a single connection, so each one registers its own.
    // SQLITE_DETERMINISTIC promises the same result for the same input, which SQLite requires of a
    // function used in an index.
    const int registered = sqlite3_create_function_v2(db, "fold_case", 1,
                                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                                      fold_case, nullptr, nullptr, nullptr);
    if (registered != SQLITE_OK) {
        const QString text = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        throw DatabaseError(text, registered);
    }
    return SqliteConnection(db);
}

// The source is left without a handle, so its destructor closes nothing and the connection keeps a
// single owner.
SqliteConnection::SqliteConnection(SqliteConnection &&other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}

SqliteConnection &SqliteConnection::operator=(SqliteConnection &&other) noexcept {
    // Without this check, moving an object onto itself would close the very connection it is meant
    // to keep.
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

SqliteConnection::~SqliteConnection() { close(); }

void SqliteConnection::close() {
    if (m_db) {
        // If a statement is still alive, this form of close puts off the real closing until that
        // statement is finalised. Clearing the pointer makes a second close harmless.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

// Runs all statements of the text in turn and drops any rows. Outside a transaction each statement
// commits by itself, so those before a failing one remain in effect.
void SqliteConnection::exec_script(const QString &sql) {
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // SQLite allocates this message, so it is copied and then released with sqlite3_free
        // before anything is thrown.
        const QString text = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(error);
        if ((sqlite3_extended_errcode(m_db) & 0xff) == SQLITE_CONSTRAINT)
            throw DatabaseIntegrityError(text, sqlite3_extended_errcode(m_db));
        throw DatabaseError(text, sqlite3_extended_errcode(m_db));
    }
}

// Holds the complete result in memory; for_each_row suits large results better, as it keeps no
// rows.
RecordList SqliteConnection::query(const QString &sql, const QVariantList &params) {
    Statement stmt(m_db, sql);
    stmt.bind_all(params);
    RecordList rows;
    while (stmt.step())
        rows.append(stmt.row());
    return rows;
}

// Stops after the first row, so a query that can match several needs an ORDER BY to make the
// choice definite.
std::optional<Record> SqliteConnection::query_one(const QString &sql, const QVariantList &params) {
    Statement stmt(m_db, sql);
    stmt.bind_all(params);
    if (!stmt.step())
        return std::nullopt;
    return stmt.row();
}

// No row and a NULL in the first column both give an invalid variant, so a caller cannot tell them
// apart.
QVariant SqliteConnection::scalar(const QString &sql, const QVariantList &params) {
    Statement stmt(m_db, sql);
    stmt.bind_all(params);
    if (!stmt.step())
        return QVariant();
    return stmt.column(0);
}

// Steps to the end because a statement may produce rows before it is done. The result is the id of
// the connection's latest successful insert, so after an UPDATE, a DELETE or an insert skipped by
// ON CONFLICT DO NOTHING it is an older id.
qint64 SqliteConnection::execute(const QString &sql, const QVariantList &params) {
    Statement stmt(m_db, sql);
    stmt.bind_all(params);
    while (stmt.step()) {
    }
    return sqlite3_last_insert_rowid(m_db);
}

void SqliteConnection::for_each_row(const QString &sql, const QVariantList &params,
                                    const std::function<void(const SqliteRow &)> &visit) {
    Statement stmt(m_db, sql);
    stmt.bind_all(params);
    // One row object serves the whole loop and reads from the statement's current position. A
    // visitor must copy what it needs and not keep the reference.
    const SqliteRow row(stmt);
    while (stmt.step())
        visit(row);
}

int SqliteConnection::changes() const { return sqlite3_changes(m_db); }

// An unknown table gives an empty list and no error.
QStringList SqliteConnection::table_columns(const QString &table) {
    QStringList names;
    for (const Record &row : query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}))
        names.append(row.value(QStringLiteral("name")).toString());
    return names;
}

// Includes the engine's own tables, such as sqlite_sequence, when the database has them; views are
// left out.
QStringList SqliteConnection::table_names() {
    QStringList names;
    for (const Record &row : query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        names.append(row.value(QStringLiteral("name")).toString());
    return names;
}

// The constant 1 is never NULL, so a valid result means that a row was found.
bool SqliteConnection::table_exists(const QString &table) {
    return scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table}).isValid();
}

SqliteStatement::SqliteStatement(SqliteConnection &connection, const QString &sql)
    : m_db(connection.handle()), m_stmt(prepare_statement(m_db, sql)) {}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_stmt); }

// Can be called again and again with new values without compiling the SQL anew. The earlier run is
// reset first, as SQLite refuses to bind to a statement that is still under way.
qint64 SqliteStatement::execute(const QVariantList &params) {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    bind_params(m_stmt, params);
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_DONE) {
        // The statement is reset on failure too, which leaves it ready for another call. The reset
        // reports the failed step's error again, so the message read next is still the right one.
        sqlite3_reset(m_stmt);
        throw_sqlite_error(m_db, rc);
    }
    // Resetting now, not at the next call, ends the statement's hold on the database while the
    // object is kept around.
    sqlite3_reset(m_stmt);
    return sqlite3_last_insert_rowid(m_db);
}

int SqliteRow::column_count() const { return m_statement.column_count(); }
bool SqliteRow::is_null(int column) const { return m_statement.is_null(column); }
QVariant SqliteRow::value(int column) const { return m_statement.column(column); }
QString SqliteRow::text(int column) const { return m_statement.text_of(column); }
// Converts nothing: NULL, the real 3.0 and the text "5" all give nullopt.
std::optional<qint64> SqliteRow::integer(int column) const {
    if (sqlite3_column_type(m_statement.handle(), column) != SQLITE_INTEGER)
        return std::nullopt;
    return qint64(sqlite3_column_int64(m_statement.handle(), column));
}
Record SqliteRow::record() const { return m_statement.row(); }

// BEGIN IMMEDIATE takes the write lock at once, so a busy database shows up here and not at the
// first write. If BEGIN fails, as it does inside another transaction, the constructor throws and
// no rollback follows.
SqliteTransaction::SqliteTransaction(SqliteConnection &connection, bool immediate) : m_connection(connection) {
    m_connection.exec_script(immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    m_active = true;
}

SqliteTransaction::~SqliteTransaction() {
    // Calls the engine directly and ignores the result, because exec_script could throw and an
    // exception leaving a destructor ends the program.
    if (m_active && m_connection.is_open())
        sqlite3_exec(m_connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit() {
    if (!m_active)
        return;
    // m_active is cleared only after COMMIT succeeds, so if it throws, the destructor still rolls
    // back. A second commit does nothing.
    m_connection.exec_script(QStringLiteral("COMMIT"));
    m_active = false;
}

// Packs a list of varying length into one bound parameter that SQL can unpack with json_each. The
// ids 3 and 7 give [3,7], and an empty list gives [].
QString json_list_param(const QList<qint64> &ids) {
    QJsonArray values;
    for (qint64 id : ids)
        values.append(id);
    return QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

// The JSON writer escapes quotes and backslashes, so texts may contain them.
QString json_list_param(const QStringList &texts) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
}

// Builds the inside of a value list: 3 gives "?, ?, ?", while zero or a negative count gives empty
// text. The caller must bind exactly as many values.
QString placeholders(int count) {
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += QStringLiteral(", ");
        text += QLatin1Char('?');
    }
    return text;
}
