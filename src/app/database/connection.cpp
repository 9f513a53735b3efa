#include "database/connection.h"

#include "errors.h"
#include "services/storage_paths.h"

#include <QFileInfo>

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr int kJournalSizeLimit = 1 << 20;

int busy_timeout_ms = kBusyTimeoutMs;

} // namespace

QString get_live_database_path() {
    if (const auto override_path = get_database_environment_override())
        return *override_path;
    const QString path = get_database_path();
    ensure_directory(QFileInfo(path).absolutePath());
    return path;
}

SqliteConnection get_connection() { return open_database(get_live_database_path()); }

SqliteConnection open_database(const QString &path) {
    SqliteConnection db = SqliteConnection::open(path, SqliteConnection::Mode::ReadWriteCreate, busy_timeout_ms);
    // Off by default on every new connection, and a no-op inside a transaction.
    db.exec_script(QStringLiteral("PRAGMA foreign_keys = ON"));
    // The only place the journal mode is chosen. A rollback journal on disk survives a crash
    // in the middle of a write. PERSIST keeps the journal file and blanks its header at each
    // commit instead of deleting it, so a commit creates, removes and resizes no file; a
    // journal with a blank header is never played back, so the database file alone is still
    // a whole copy. After a large transaction the journal is cut back to the limit. A file
    // left in WAL mode is brought back. An engine that refuses the change keeps its own mode.
    try {
        db.query(QStringLiteral("PRAGMA journal_mode = PERSIST"));
        db.query(QStringLiteral("PRAGMA journal_size_limit = %1").arg(kJournalSizeLimit));
    } catch (const DatabaseIntegrityError &) {
        throw;
    } catch (const DatabaseError &) {
    }
    return db;
}

void set_busy_timeout_for_tests(int milliseconds) { busy_timeout_ms = milliseconds < 0 ? kBusyTimeoutMs : milliseconds; }
