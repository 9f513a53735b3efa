#pragma once

#include "database/sqlite_db.h"

#include <QString>

// Path of the live database, worked out anew on every call: STAVLEN_DB_PATH when set
// (made absolute, its folder not created), else the database of the working data folder
// (its folder "data" created).
QString get_live_database_path();
// A fresh connection to the live database, opened as open_database does.
// The caller owns it for one operation.
SqliteConnection get_connection();
// Opens (and creates when missing) the database file at path with the program's
// connection policy: foreign keys on, the rollback journal kept in a file (the
// engine's crash-safe default), a 5 s busy time-out.
SqliteConnection open_database(const QString &path);
// How long the connections opened from now on wait for a locked database (tests that
// hold the database with another connection shorten it; a negative value restores 5 s).
void set_busy_timeout_for_tests(int milliseconds);
