/*
 * Builds a working data folder from a Layout and reads folders and databases back as plain values
 * to compare. lay_out_working_folder has the program initialise the database, adds numbered
 * employees, then writes the requested sample files through write_file under the path constants,
 * which are relative to the root. file_tree and employee_names go the other way, from disk to a
 * map or a list. A failed assertion in write_file leaves only that function, so its caller carries
 * on with the test already marked as failed.
 */
#pragma once

// Lays out working data folders for the backup and storage tests.

#include "database/init_db.h"
#include "database/sqlite_db.h"
#include "services/storage_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

namespace test_storage {

// Creates missing parent folders first, and replaces an existing file rather than appending to it.
// It returns void because the fatal gtest assertions need that.
inline void write_file(const QString &path, const QByteArray &content) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

// An unreadable or missing file gives the same empty array as an empty file, so a test that must
// tell them apart has to check existence itself.
inline QByteArray read_file(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Every file under folder: relative path -> content.
inline QMap<QString, QByteArray> file_tree(const QString &folder) {
    QMap<QString, QByteArray> tree;
    // Hidden has to be asked for, or dot files would be left out of the tree.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative, so trees under two different roots can be compared directly:
        // root/data/a.txt becomes data/a.txt. Empty folders leave no entry.
        tree.insert(QDir(folder).relativeFilePath(path), read_file(path));
    }
    return tree;
}

// Sorting by id gives the order of insertion for a database laid out here. The read-only mode
// keeps the check from changing the file under test.
inline QStringList employee_names(const QString &database_path) {
    QStringList names;
    SqliteConnection db = SqliteConnection::open(database_path, SqliteConnection::Mode::ReadOnly);
    for (const Record &row : db.query(QStringLiteral("SELECT last_name FROM employees ORDER BY id")))
        names << row.value(QStringLiteral("last_name")).toString();
    return names;
}

// A database holding only the given tables, each with one column.
inline void write_foreign_database(const QString &path, const QStringList &tables) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    SqliteConnection db = SqliteConnection::open(path);
    // A table name cannot be a bound parameter, so it is pasted into the SQL and must be a plain
    // identifier.
    for (const QString &table : tables)
        db.exec_script(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY);").arg(table));
}

struct Layout {
    bool database = true;
    // Has no effect when database is false.
    int employees = 0;
    // Also goes into the attachment, export and template contents, so two layouts with different
    // prefixes differ there too.
    QString employee_prefix = QStringLiteral("Сотрудник");
    bool attachment = false;
    bool export_file = false;
    bool custom_template = false;
    bool backup_file = false;
};

inline const QString kAttachmentPath = QStringLiteral("attachments/1/passport/Паспорт скан.pdf");
inline const QString kExportPath = QStringLiteral("exports/registers/Реестр.xlsx");
inline const QString kCustomTemplatePath = QStringLiteral("templates/custom/Договор.docx");
inline const QString kBackupFilePath = QStringLiteral("data/backups/backup_20200101_120000_000000.zip");

// A database made by the program's own initialisation with `employees` rows
// ("<prefix> 1", "<prefix> 2", ...), and the files asked for.
inline void lay_out_working_folder(const QString &root, const Layout &layout) {
    QDir().mkpath(root);
    if (layout.database) {
        const QString database = get_database_path(root);
        // The employees table must exist before the inserts below.
        initialize_database(database);
        SqliteConnection db = SqliteConnection::open(database);
        // Counts from 1: two employees with the prefix "Иван" become "Иван 1" and "Иван 2".
        for (int i = 1; i <= layout.employees; ++i)
            db.execute(QStringLiteral("INSERT INTO employees (last_name, first_name) VALUES (?, ?)"),
                       {QStringLiteral("%1 %2").arg(layout.employee_prefix).arg(i), QStringLiteral("Имя")});
    }
    const QString base = root + u'/';
    if (layout.attachment)
        write_file(base + kAttachmentPath, QByteArray("%PDF-1.4 scan of ") + layout.employee_prefix.toUtf8());
    if (layout.export_file)
        write_file(base + kExportPath, QByteArray("export of ") + layout.employee_prefix.toUtf8());
    if (layout.custom_template)
        write_file(base + kCustomTemplatePath, QByteArray("template of ") + layout.employee_prefix.toUtf8());
    // 4 + 18 = 22 bytes, the size of a bare ZIP end record: an archive without entries.
    if (layout.backup_file)
        write_file(base + kBackupFilePath, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
}

} // namespace test_storage
