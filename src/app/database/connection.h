#pragma once

#include "database/sqlite_db.h"

#include <QString>

// Path of the live database: STAVLEN_DB_PATH when set, else the database of the working data folder.
QString get_live_database_path();
// A fresh connection to the live database: foreign keys on, 5 s busy time-out.
// The caller owns it for one operation.
SqliteConnection get_connection();
