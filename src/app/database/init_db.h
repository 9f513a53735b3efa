#pragma once

#include "database/sqlite_db.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A column that older databases may lack, with the declaration it is added with.
struct ColumnUpgrade {
    QString name;
    QString declaration; // type, constraint and default, e.g. "INTEGER NOT NULL DEFAULT 0"
};

struct TableUpgrade {
    QString table;
    QList<ColumnUpgrade> columns;
};

// Creates or upgrades the database at path (the live database when none is given) and
// seeds it. Safe to run again on the same file. Raises the engine's error, or a
// DataStorageError when the folder cannot be created or the schema cannot be read.
void initialize_database(const std::optional<QString> &path = std::nullopt);

// The column upgrades, tables in the order they are upgraded.
const QList<TableUpgrade> &column_upgrades();
// Brings every table of column_upgrades() up to date; each addition commits on its own.
void run_migrations(SqliteConnection &db);
// Adds the listed columns the table lacks, at its end; an existing column is never altered.
// Returns the names of the columns added.
QStringList ensure_columns(SqliteConnection &db, const QString &table, const QList<ColumnUpgrade> &columns);
// Inserts the employee field settings that are missing; existing rows stay as they are.
void seed_field_settings(SqliteConnection &db);
// Registers the system templates: adopts a matching non-custom row or inserts one.
void seed_document_templates(SqliteConnection &db);
