#pragma once

#include "database/connection.h"
#include "database/sqlite_db.h"

// Holds the write lock of the live database on a connection of its own, as another
// program would, until released; meanwhile the program's own connections give up after a
// short wait instead of the usual seconds.
class DatabaseWriteLock {
public:
    DatabaseWriteLock() : m_db(SqliteConnection::open(get_live_database_path())) {
        set_busy_timeout_for_tests(20);
        m_db.exec_script(QStringLiteral("BEGIN IMMEDIATE;"));
    }
    ~DatabaseWriteLock() {
        release();
        set_busy_timeout_for_tests(-1);
    }
    DatabaseWriteLock(const DatabaseWriteLock &) = delete;
    DatabaseWriteLock &operator=(const DatabaseWriteLock &) = delete;

    void release() {
        if (!m_held)
            return;
        m_held = false;
        m_db.exec_script(QStringLiteral("ROLLBACK;"));
    }

private:
    SqliteConnection m_db;
    bool m_held = true;
};
