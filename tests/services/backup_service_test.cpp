/*
 * Runs BackupService against real folders, SQLite databases and ZIP archives inside a sandbox,
 * covering backup, restore, pruning, scheduling and clean-up after a killed run. The fixture lays
 * out a working folder with three employees and pins the clock; a test then changes files,
 * settings or environment variables, calls the service, and reads the outcome back from disk, from
 * the archive or from the exception message. Archives that the service itself would not produce
 * are written directly through libzip or patched byte by byte. Refusal tests take a picture of the
 * working data first and compare it afterwards, because a refused restore must leave that data as
 * it was.
 */
#include "services/backup_service.h"

#include "errors.h"
#include "platform/zip_archive.h"
#include "services/storage_paths.h"
#include "services/time_utils.h"
#include "support/test_env.h"
#include "working_folder_builder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <zip.h>

#include <csignal>
#include <filesystem>
#include <functional>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace test_storage;

namespace {
// Messages and manifests show paths with the platform's separators while the tests build paths
// with '/', so expected texts pass through here before they are compared.
QString native(const QString &path) { return QDir::toNativeSeparators(path); }
} // namespace

namespace {

// The 123 milliseconds are there to tell two formats apart: archive names carry them
// (backup_20240307_140509_123...), while the manifest and the stored success time stop at the
// second (2024-03-07T14:05:09).
const QDateTime kPinnedNow(QDate(2024, 3, 7), QTime(14, 5, 9, 123));

// The lambda holds its own copy of the time, so the clock stays valid after the argument is gone.
// A later call replaces the pinned time, which the schedule test uses to move the clock between
// cases.
void pin_clock(const QDateTime &now) {
    set_clock_for_tests([now] { return now; });
}

// Keeps the order in which ZipReader lists the entries, so a caller can check the sequence as well
// as the set.
QStringList entry_names(const QString &archive) {
    QStringList names;
    const ZipReader zip(archive);
    for (const ZipEntry &e : zip.entries())
        names << e.name;
    return names;
}

// Names that count as our archives, sorted by name. QDir::Files also returns links to files and
// leaves folders out, so links need their own check. A folder that does not exist gives an empty
// list, which lets tests assert that no backup was made without creating the folder first.
QStringList archives_in(const QString &folder) {
    QStringList names;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
        if (!entry.isSymLink() && BackupService::is_backup_archive_name(entry.fileName()))
            names << entry.fileName();
    return names;
}

// libzip itself, so that names our writer refuses ("../x", "/x") can be stored.
void write_raw_zip(const QString &path, const QList<QPair<QByteArray, QByteArray>> &entries) {
    // ZIP_TRUNCATE drops whatever an earlier call left at this path, so a test can reuse one
    // archive name for several cases without entries carrying over.
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // A failed ASSERT leaves only this helper, not the test that called it; the test carries on
    // with an incomplete archive and reports further failures.
    ASSERT_NE(za, nullptr);
    for (const auto &[name, data] : entries) {
        // The last argument, 0, tells libzip not to free the buffer. It does not copy it either
        // and reads it only in zip_close, so the data must outlive the loop; it does, because the
        // caller's list stays alive for the whole call.
        zip_source_t *source = zip_source_buffer(za, data.constData(), zip_uint64_t(data.size()), 0);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(za, name.constData(), source, ZIP_FL_ENC_UTF_8), 0) << name.constData();
    }
    // The archive is compressed and written here, not while entries are added, so a write error
    // shows up only in this result.
    ASSERT_EQ(zip_close(za), 0);
}

// Setting a file time needs an open file. ReadWrite opens it without truncating, so the content
// written before stays in place.
void set_mtime(const QString &path, const QDateTime &when) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace

// Fixture shared by the tests below. Each test gets a fresh object, and its service member is
// constructed before SetUp runs, so before the working folder is laid out and the clock is pinned.
class BackupServiceTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // One file for each optional folder that a backup may include, so that a test can see from
        // the entry names which of them went in.
        lay_out_working_folder(working_root(), {.employees = 3,
                                                .attachment = true,
                                                .export_file = true,
                                                .custom_template = true});
        pin_clock(kPinnedNow);
    }

    // Loads the current settings, lets the caller change some, and saves the whole set. Fields
    // that the callback leaves alone are written back with their loaded values, so successive
    // calls build on each other.
    void save_settings(const std::function<void(BackupSettings &)> &change) {
        BackupSettings settings = service.get_backup_settings();
        change(settings);
        service.save_backup_settings(settings);
    }

    // The folder that backups go to when no other is configured. Many tests expect it to hold no
    // archives after a refusal.
    QString backups_root() const { return working_root() + QStringLiteral("/data/backups"); }

    BackupService service;
};

// The option overrides the stored setting, which leaves attachments out by default. The database
// comes first in the archive and the manifest last.
TEST_F(BackupServiceTest, ArchiveListsSnapshotFilesAndManifestInOrder) {
    const QString archive = service.create_backup_now({.include_attachments = true});

    // The service returns a resolved path, so the expected one is resolved too; otherwise a
    // sandbox reached through a symbolic link would fail the comparison.
    EXPECT_EQ(QFileInfo(archive).absolutePath(), canonical_path(backups_root()));
    // Only the start of the name is compared, since more characters follow the milliseconds.
    EXPECT_TRUE(QFileInfo(archive).fileName().startsWith(QStringLiteral("backup_20240307_140509_123")));
    EXPECT_EQ(entry_names(archive), (QStringList{QStringLiteral("data/stavlen.db"), kCustomTemplatePath, kExportPath,
                                                 kAttachmentPath, QStringLiteral("backup_manifest.json")}));
    // The manifest is compared as whole text, so key order, indentation and the missing final
    // newline are part of the expectation, not just the values.
    const QString expected_manifest = QStringLiteral("{\n"
                                                     "  \"format_version\": 2,\n"
                                                     "  \"created_at\": \"2024-03-07T14:05:09\",\n"
                                                     "  \"reason\": \"manual\",\n"
                                                     "  \"source_root\": \"%1\",\n"
                                                     "  \"database_relative_path\": \"data/stavlen.db\",\n"
                                                     "  \"includes_attachments\": true,\n"
                                                     "  \"includes_templates\": true,\n"
                                                     "  \"includes_exports\": true\n"
                                                     "}")
                                          .arg(QDir::toNativeSeparators(canonical_path(working_root())));
    EXPECT_EQ(QString::fromUtf8(ZipReader(archive).read(QStringLiteral("backup_manifest.json"))), expected_manifest);
}

// Uses the default options, so the stored settings decide: attachments stay out, templates go in.
// Exports are switched on as well, but the folder is deleted first, and the manifest must then say
// false, describing what the archive holds and not what was asked for.
TEST_F(BackupServiceTest, SettingsDecideAttachmentsAndMissingFoldersAddNothing) {
    QDir(working_root() + QStringLiteral("/exports")).removeRecursively();
    // The clock is pinned, so both calls see 14:05:09.123. The second archive needs a different
    // name all the same, or it would replace the first.
    const QString first = service.create_backup_now();
    const QString second = service.create_backup_now();

    EXPECT_NE(first, second) << "two backups in the same clock reading";
    const QStringList names = entry_names(first);
    // Joining the names gives one string in which a folder prefix is found whichever entry carries
    // it.
    EXPECT_FALSE(names.join(u'|').contains(QStringLiteral("attachments/")));
    EXPECT_FALSE(names.join(u'|').contains(QStringLiteral("exports/")));
    const QString manifest = QString::fromUtf8(ZipReader(first).read(QStringLiteral("backup_manifest.json")));
    EXPECT_TRUE(manifest.contains(QStringLiteral("\"includes_attachments\": false")));
    EXPECT_TRUE(manifest.contains(QStringLiteral("\"includes_exports\": false")));
    EXPECT_TRUE(manifest.contains(QStringLiteral("\"includes_templates\": true")));
    // A successful backup records the clock reading, cut to whole seconds.
    EXPECT_EQ(service.get_backup_settings().backup_last_success_at, QStringLiteral("2024-03-07T14:05:09"));
}

// Restores into a folder that already has a database and files of its own. The three content
// folders must be replaced as a whole, while other files in data stay.
TEST_F(BackupServiceTest, RoundTripRestoresRowsAndFilesIntoAnotherFolder) {
    const QString archive = service.create_backup_now({.include_attachments = true});

    const QString other = sandbox() + QStringLiteral("/other");
    lay_out_working_folder(other, {.employees = 1, .employee_prefix = QStringLiteral("Чужой"), .attachment = true});
    // Files that the archive does not have. If the restore merged folders instead of replacing
    // them, these would survive and the tree comparison below would fail.
    write_file(other + QStringLiteral("/attachments/9/extra.pdf"), "stale");
    write_file(other + QStringLiteral("/exports/old.txt"), "stale");
    // Sits beside the database, in a folder from which the restore replaces only the database
    // file.
    write_file(other + QStringLiteral("/data/notes.txt"), "kept");

    const RestoreResult result = service.restore_backup(archive, {.target_root = other});

    EXPECT_EQ(result.restored_root, canonical_path(other));
    EXPECT_EQ(result.restored_database_path, get_database_path(other));
    EXPECT_EQ(result.archive_path, archive);
    // The target had a database, so the restore must first save the target's old state and report
    // where. That copy belongs to the target's own backup folder, not to the one the archive came
    // from.
    ASSERT_TRUE(result.safety_backup_path.has_value());
    EXPECT_TRUE(QFileInfo::exists(*result.safety_backup_path));
    EXPECT_TRUE(is_path_within(*result.safety_backup_path, other + QStringLiteral("/data/backups")));
    // An ordinary backup with default settings leaves attachments out, but the restore is about to
    // replace them, so the safety backup has to hold them or there would be no way back.
    EXPECT_TRUE(entry_names(*result.safety_backup_path).contains(QStringLiteral("attachments/1/passport/Паспорт скан.pdf")));

    EXPECT_EQ(employee_names(get_database_path(other)), employee_names(get_database_path(working_root())));
    for (const QString &folder : {QStringLiteral("attachments"), QStringLiteral("templates"), QStringLiteral("exports")}) {
        SCOPED_TRACE(folder.toStdString());
        // Compares complete trees, so both a missing file and a leftover one fail.
        EXPECT_EQ(file_tree(other + u'/' + folder), file_tree(working_root() + u'/' + folder));
    }
    EXPECT_EQ(read_file(other + QStringLiteral("/data/notes.txt")), "kept");
    EXPECT_TRUE(SqliteConnection::open(get_database_path(other)).table_exists(QStringLiteral("field_settings")));
}

// An older archive has stavlen.db at its top level and no manifest, and must still restore. The
// target folder does not exist yet, so there is nothing to save and no safety backup is expected.
TEST_F(BackupServiceTest, OlderArchiveFormAndTargetWithoutDatabase) {
    const QString scratch = sandbox() + QStringLiteral("/scratch");
    lay_out_working_folder(scratch, {.employees = 2, .employee_prefix = QStringLiteral("Старый")});
    const QByteArray database = read_file(get_database_path(scratch));
    const QString archive = sandbox() + QStringLiteral("/old-form.zip");
    // Only known places are restored: the attachment reaches the target, while stray.txt at the
    // top level is ignored and does not cause a refusal.
    write_raw_zip(archive, {{"stavlen.db", database},
                            {"attachments/7/photo.jpg", "jpeg"},
                            {"data/notes.txt", "notes"},
                            {"stray.txt", "not restored"}});

    const QString fresh = sandbox() + QStringLiteral("/fresh");
    const RestoreResult result = service.restore_backup(archive, {.target_root = fresh});

    EXPECT_FALSE(result.safety_backup_path.has_value());
    EXPECT_EQ(employee_names(get_database_path(fresh)), (QStringList{QStringLiteral("Старый 1"), QStringLiteral("Старый 2")}));
    EXPECT_EQ(read_file(fresh + QStringLiteral("/attachments/7/photo.jpg")), "jpeg");
    EXPECT_FALSE(QFileInfo::exists(fresh + QStringLiteral("/stray.txt")));
}

// Each case replaces the same archive file, tries to restore it into the working folder, and
// checks the message and the untouched data. A failing case does not stop the later ones.
TEST_F(BackupServiceTest, RestoreRefusesBadArchivesAndLeavesTargetUnchanged) {
    const QString good_db_root = sandbox() + QStringLiteral("/good");
    lay_out_working_folder(good_db_root, {.employees = 1});
    // A valid database for the cases with bad entry names. With it in place, the name is the only
    // possible reason for the refusal.
    const QByteArray good_db = read_file(get_database_path(good_db_root));
    const QString foreign_path = sandbox() + QStringLiteral("/foreign.db");
    // Has three of the required tables, so the message must name exactly the two that are absent:
    // locations and settings.
    write_foreign_database(foreign_path, {QStringLiteral("employees"), QStringLiteral("employers"),
                                          QStringLiteral("employment_records")});
    const QByteArray foreign_db = read_file(foreign_path);
    const QString archive = sandbox() + QStringLiteral("/case.zip");

    // message_start is matched at the beginning of the error text and message_part anywhere in it,
    // because paths and library wording in between vary.
    struct Case {
        const char *name;
        std::function<void()> make_archive; // writes `archive`, or nothing for a missing one
        QString message_start;
        QString message_part;
    };
    // The lambdas capture by reference and run only inside the loop, one at a time, so each case
    // finds the archive as its own lambda has just left it. The last three cases cover the ways in
    // which an entry name can point outside the unpack folder: a parent step, a leading slash and
    // a drive letter.
    const Case cases[] = {
        {"missing", [&] { QFile::remove(archive); },
         QStringLiteral("Архив не найден: ") + QDir::toNativeSeparators(archive), {}},
        {"not a zip", [&] { write_file(archive, "plain text"); }, QStringLiteral("Не удалось открыть архив"),
         QStringLiteral("\nФайл не является ZIP-архивом.")},
        {"no database", [&] { write_raw_zip(archive, {{"readme.txt", "hello"}}); },
         QStringLiteral("Архив не содержит рабочую базу данных Stavlen."), {}},
        {"damaged database", [&] { write_raw_zip(archive, {{"data/stavlen.db", QByteArray(4096, 'x')}}); },
         QStringLiteral("Архив содержит повреждённую или чужую базу данных.\n"), QStringLiteral("not a database")},
        {"lacks settings and locations", [&] { write_raw_zip(archive, {{"data/stavlen.db", foreign_db}}); },
         QStringLiteral("Архив не похож на рабочую базу данных Stavlen. Не найдены таблицы: locations, settings."), {}},
        {"parent entry", [&] { write_raw_zip(archive, {{"data/stavlen.db", good_db}, {"../evil.txt", "evil"}}); },
         QStringLiteral("Архив «"), QStringLiteral("за пределы папки распаковки")},
        {"absolute entry", [&] { write_raw_zip(archive, {{"data/stavlen.db", good_db}, {"/evil.txt", "evil"}}); },
         QStringLiteral("Архив «"), QStringLiteral("за пределы папки распаковки")},
        {"drive entry",
         [&] { write_raw_zip(archive, {{"data/stavlen.db", good_db}, {"C:/evil.txt", "evil"}}); },
         QStringLiteral("Архив «"), QStringLiteral("за пределы папки распаковки")},
    };

    // Taken once before the loop and compared after every case, so the first case that changes
    // something is the one named by SCOPED_TRACE.
    const QStringList names_before = employee_names(get_database_path(working_root()));
    const auto attachments_before = file_tree(working_root() + QStringLiteral("/attachments"));
    const auto exports_before = file_tree(working_root() + QStringLiteral("/exports"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.make_archive();
        try {
            service.restore_backup(archive);
            // Reached only when no exception was thrown. It records a failure without leaving the
            // loop, so the data checks below still run for this case.
            ADD_FAILURE() << "restore succeeded";
        } catch (const BackupRestoreError &e) {
            EXPECT_TRUE(e.message().startsWith(c.message_start)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.message_part)) << e.message().toStdString();
        }
        EXPECT_EQ(employee_names(get_database_path(working_root())), names_before);
        EXPECT_EQ(file_tree(working_root() + QStringLiteral("/attachments")), attachments_before);
        EXPECT_EQ(file_tree(working_root() + QStringLiteral("/exports")), exports_before);
        // Looks where an escaping entry might have landed; the sandbox itself is checked once more
        // after the loop.
        EXPECT_FALSE(QFileInfo::exists(QDir::tempPath() + QStringLiteral("/evil.txt")));
    }
    EXPECT_FALSE(QFileInfo::exists(sandbox() + QStringLiteral("/evil.txt")));
    // A refused archive makes no safety backup: it would push real backups out.
    EXPECT_TRUE(archives_in(backups_root()).isEmpty());
}

// Another connection holds the write lock during the restore. The restore must give up before it
// touches attachments or makes a safety backup, and its message must say that the data is
// unchanged.
TEST_F(BackupServiceTest, LockedDatabaseIsNeverOverwritten) {
    const QString source = sandbox() + QStringLiteral("/source");
    lay_out_working_folder(source, {.employees = 2, .employee_prefix = QStringLiteral("Новый"), .attachment = true});
    // Backing up another root puts the archive into that root's own folder, so the working
    // folder's backup folder is still empty and the check for no safety backup at the end means
    // something.
    const QString archive = service.create_backup_now({.source_root = source});

    SqliteConnection holder = SqliteConnection::open(get_database_path(working_root()));
    // BEGIN IMMEDIATE takes the write lock at once instead of at the first write. The transaction
    // stays open across the restore, so the lock is held for the whole attempt.
    holder.exec_script(QStringLiteral("BEGIN IMMEDIATE; INSERT INTO employees (last_name) VALUES ('Держатель');"));
    const auto attachments_before = file_tree(working_root() + QStringLiteral("/attachments"));
    try {
        service.restore_backup(archive);
        ADD_FAILURE() << "restore succeeded over a locked database";
    } catch (const BackupRestoreError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не удалось восстановить базу данных ")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("Рабочие данные не изменены.")));
    }
    // Undoes the inserted row and releases the lock before the checks open the database. The count
    // must therefore be the original 3, neither 4 with the holder's row nor 2 from the archive.
    holder.exec_script(QStringLiteral("ROLLBACK;"));
    holder.close();

    EXPECT_EQ(employee_names(get_database_path(working_root())).size(), 3);
    EXPECT_EQ(file_tree(working_root() + QStringLiteral("/attachments")), attachments_before);
    EXPECT_TRUE(archives_in(backups_root()).isEmpty()) << "a restore that cannot go ahead makes no safety backup";
    EXPECT_EQ(SqliteConnection::open(get_database_path(working_root()))
                  .scalar(QStringLiteral("PRAGMA integrity_check"))
                  .toString(),
              QStringLiteral("ok"));
}

// With a limit of three, six archives compete: five old ones and the fresh one. The fresh one and
// those modified on 5 and 4 January stay; the ones from 3, 2 and 1 January go. Sorting by name
// would instead keep 20200105 and 20200104, so the result shows which order was used.
TEST_F(BackupServiceTest, PruningDeletesOnlyOurOlderArchives) {
    save_settings([](BackupSettings &s) { s.backup_max_copies = 3; });
    const QString folder = backups_root();
    // Names and times disagree on purpose: the modification time decides.
    const QList<QPair<QString, QDateTime>> old_archives = {
        {QStringLiteral("backup_20200105_000000_000000.zip"), QDateTime(QDate(2020, 1, 1), QTime(0, 0))},
        {QStringLiteral("backup_20200104_000000_000000.zip"), QDateTime(QDate(2020, 1, 2), QTime(0, 0))},
        {QStringLiteral("backup_20200103_000000_000000.zip"), QDateTime(QDate(2020, 1, 3), QTime(0, 0))},
        {QStringLiteral("backup_20190101_000000_000000.zip"), QDateTime(QDate(2020, 1, 5), QTime(0, 0))},
        {QStringLiteral("backup_20200102_000000_000000.zip"), QDateTime(QDate(2020, 1, 4), QTime(0, 0))},
    };
    for (const auto &[name, when] : old_archives) {
        write_file(folder + u'/' + name, "old");
        set_mtime(folder + u'/' + name, when);
    }
    // Near misses: a wrong stamp, an extra extension, and a folder whose name matches a real
    // archive exactly. All get a time in 2000, older than every archive, so they would be the
    // first to go if pruning counted them.
    const QStringList foreign_files = {QStringLiteral("notes.txt"), QStringLiteral("backup_old.zip"),
                                       QStringLiteral("backup_20200101_000000_000000.zip.txt"),
                                       QStringLiteral("backup_x/inside.zip"),
                                       QStringLiteral("backup_20000101_000000_000000.zip/inside.txt")};
    for (const QString &name : foreign_files) {
        write_file(folder + u'/' + name, "foreign");
        set_mtime(folder + u'/' + name, QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    }
    // The link bears a valid archive name but points outside the backup folder. Neither the link
    // nor its target may be deleted, and the link takes up none of the three places.
    write_file(sandbox() + QStringLiteral("/outside.zip"), "outside");
    ASSERT_TRUE(QFile::link(sandbox() + QStringLiteral("/outside.zip"),
                            folder + QStringLiteral("/backup_20000102_000000_000000.zip")));

    const QString fresh = service.create_backup_now();

    // The list is in name order, so the archive named 2019 comes first although it was modified
    // later than the one after it.
    EXPECT_EQ(archives_in(folder), (QStringList{QStringLiteral("backup_20190101_000000_000000.zip"),
                                                QStringLiteral("backup_20200102_000000_000000.zip"),
                                                QFileInfo(fresh).fileName()}));
    for (const QString &name : foreign_files)
        EXPECT_TRUE(QFileInfo::exists(folder + u'/' + name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/backup_20000102_000000_000000.zip")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(sandbox() + QStringLiteral("/outside.zip")));

    // A limit of zero still keeps the newest archive, so pruning cannot remove the last backup.
    BackupService::_prune_old_backups(folder, 0);
    EXPECT_EQ(archives_in(folder), QStringList{QFileInfo(fresh).fileName()});
}

// The default folder is stored as an empty value and worked out on each read, so a database moved
// to another working folder does not keep pointing at the old location. A trailing slash must not
// hide that the path is the default one.
TEST_F(BackupServiceTest, DefaultBackupFolderIsStoredEmpty) {
    save_settings([&](BackupSettings &s) { s.backup_folder_path = backups_root() + u'/'; });
    // The fallback "unset" separates a key stored as empty from a key that was not stored at all.
    EXPECT_EQ(service.settings_repository.get_value(QStringLiteral("backup_folder_path"), QStringLiteral("unset")), QString());
    EXPECT_EQ(service.get_backup_settings().backup_folder_path, QDir::toNativeSeparators(get_default_backup_root()));

    // A backup also saves settings, since it records its success time. That save must not turn the
    // empty value into a full path.
    service.create_backup_now();
    EXPECT_EQ(service.settings_repository.get_value(QStringLiteral("backup_folder_path"), QStringLiteral("unset")), QString());

    // The database moves to another working data folder and backs up into that folder's own.
    const QString moved = sandbox() + QStringLiteral("/moved");
    // QFile::copy does not create parent folders, so the data folder has to exist first.
    ASSERT_TRUE(QDir().mkpath(moved + QStringLiteral("/data")));
    ASSERT_TRUE(QFile::copy(get_database_path(working_root()), get_database_path(moved)));
    // The same service object is used after the change, so the test also requires the working root
    // to be looked up again on each call and not remembered.
    set_env("STAVLEN_HOME", moved);
    const QString archive = service.create_backup_now();
    EXPECT_EQ(QFileInfo(archive).absolutePath(), canonical_path(moved + QStringLiteral("/data/backups")));

    const QString own = sandbox() + QStringLiteral("/own backups");
    // Spaces around the path are trimmed, while the one inside "own backups" stays. The folder
    // does not exist yet; the backup creates it.
    save_settings([&](BackupSettings &s) { s.backup_folder_path = QStringLiteral("  ") + own + QStringLiteral(" "); });
    EXPECT_EQ(service.settings_repository.get_value(QStringLiteral("backup_folder_path")), own);
    EXPECT_EQ(QFileInfo(service.create_backup_now()).absolutePath(), canonical_path(own));
}

// Exports are part of every backup here, so a backup folder inside them would make each archive
// contain the earlier ones and grow with every run. Only our archives are skipped; the user's
// notes.txt beside them is still backed up.
TEST_F(BackupServiceTest, BackupFolderInsideExportsIsNotArchivedIntoItself) {
    const QString inside = working_root() + QStringLiteral("/exports/backups");
    write_file(inside + QStringLiteral("/notes.txt"), "user file");
    save_settings([&](BackupSettings &s) { s.backup_folder_path = inside; });

    // The second backup is the one to inspect, because only then does the folder already hold an
    // archive that could be swept in.
    const QString first = service.create_backup_now();
    const QString second = service.create_backup_now();

    const QStringList names = entry_names(second);
    EXPECT_TRUE(names.contains(QStringLiteral("exports/backups/notes.txt")));
    EXPECT_FALSE(names.contains(QStringLiteral("exports/backups/") + QFileInfo(first).fileName()));
}

// Two failures: no source database, and a backup folder that cannot be created. Neither may leave
// a file behind or count as a success.
TEST_F(BackupServiceTest, FailedBackupLeavesNoArchive) {
    const QString destination = sandbox() + QStringLiteral("/dest");
    try {
        service.create_backup_now({.source_root = sandbox() + QStringLiteral("/nothing"), .destination_dir = destination});
        ADD_FAILURE() << "backup without a database";
    } catch (const DataStorageError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("База данных не найдена: ") +
                                   QDir::toNativeSeparators(canonical_path(sandbox() + QStringLiteral("/nothing/data/stavlen.db"))));
    }
    // Listing all entries also catches a partial archive under a temporary name, which a check by
    // archive name would miss.
    EXPECT_TRUE(QDir(destination).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // A backup folder that cannot be created: a file stands in its way.
    write_file(sandbox() + QStringLiteral("/blocker"), "file");
    save_settings([&](BackupSettings &s) { s.backup_folder_path = sandbox() + QStringLiteral("/blocker/backups"); });
    EXPECT_THROW(service.create_backup_now(), DataStorageError);
    // Had the failed attempt been recorded, the schedule would treat the backup as done and wait
    // for the next period.
    EXPECT_EQ(service.get_backup_settings().backup_last_success_at, QString());
}

// Daily and monthly schedules compare calendar dates, while the weekly one measures elapsed time.
// Two minutes across midnight are enough for daily, and 65 minutes from 31 March 23:00 to 1 April
// 00:05 for monthly, yet almost 30 days within April are not. Weekly needs the full seven days:
// due at 10:00:00, not at 09:59:59.
TEST_F(BackupServiceTest, ScheduleBoundaries) {
    // last_success is the stored text exactly as written, so a case can hold a value with a zone
    // mark, an unreadable one or none. due says whether a backup must be made at the time now.
    struct Case {
        const char *name;
        bool enabled;
        QString frequency;
        QString last_success;
        QDateTime now;
        bool due;
    };
    const QDateTime morning(QDate(2024, 1, 17), QTime(0, 1, 0));
    // A time that is absent or unreadable counts as never backed up, so the backup is due. The
    // mark Z is ignored: 00:00:10Z means ten seconds past midnight local time, whereas converting
    // it in a zone west of UTC would give 16 January and a second backup on the same day. Starting
    // the program makes a backup whatever the last success, and disabling wins over every
    // frequency.
    const Case cases[] = {
        {"daily, yesterday 23:59", true, QStringLiteral("ежедневно"), QStringLiteral("2024-01-16T23:59:00"), morning, true},
        {"daily, earlier today", true, QStringLiteral("ежедневно"), QStringLiteral("2024-01-17T00:00:30"), morning, false},
        {"weekly, exactly 7 days", true, QStringLiteral("еженедельно"), QStringLiteral("2024-01-10T10:00:00"),
         QDateTime(QDate(2024, 1, 17), QTime(10, 0, 0)), true},
        {"weekly, a second short", true, QStringLiteral("еженедельно"), QStringLiteral("2024-01-10T10:00:00"),
         QDateTime(QDate(2024, 1, 17), QTime(9, 59, 59)), false},
        {"monthly, 31 March to 1 April", true, QStringLiteral("ежемесячно"), QStringLiteral("2024-03-31T23:00:00"),
         QDateTime(QDate(2024, 4, 1), QTime(0, 5)), true},
        {"monthly, same month", true, QStringLiteral("ежемесячно"), QStringLiteral("2024-04-01T00:00:00"),
         QDateTime(QDate(2024, 4, 30), QTime(23, 59)), false},
        {"daily, zone Z read as written", true, QStringLiteral("ежедневно"), QStringLiteral("2024-01-17T00:00:10Z"),
         morning, false},
        {"at start, succeeded a minute ago", true, QStringLiteral("при запуске"), QStringLiteral("2024-01-17T00:00:00"),
         morning, true},
        {"daily, never succeeded", true, QStringLiteral("ежедневно"), QString(), morning, true},
        {"weekly, never succeeded", true, QStringLiteral("еженедельно"), QString(), morning, true},
        {"monthly, unreadable", true, QStringLiteral("ежемесячно"), QStringLiteral("вчера"), morning, true},
        {"disabled, never succeeded", false, QStringLiteral("ежедневно"), QString(), morning, false},
        {"disabled, at start", false, QStringLiteral("при запуске"), QString(), morning, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's archive, so the count below is 1 or 0 for this case alone.
        QDir(backups_root()).removeRecursively();
        save_settings([&](BackupSettings &s) {
            s.backup_enabled = c.enabled;
            s.backup_frequency = c.frequency;
            s.backup_last_success_at = c.last_success;
        });
        pin_clock(c.now);

        const std::optional<QString> made = service.run_scheduled_backup_if_needed();

        EXPECT_EQ(made.has_value(), c.due);
        EXPECT_EQ(archives_in(backups_root()).size(), c.due ? 1 : 0);
        // When nothing was due, the stored text must come back unchanged, including the unreadable
        // value and the one ending in Z.
        EXPECT_EQ(service.get_backup_settings().backup_last_success_at,
                  c.due ? format_timestamp(c.now) : c.last_success);
    }
}

// A damaged database must not stand in the way of the restore that repairs it. SQLite cannot read
// it, so the safety backup has to take the file byte for byte.
TEST_F(BackupServiceTest, RestoreReplacesADamagedDatabaseAndKeepsItsBytes) {
    const QString archive = service.create_backup_now({.include_attachments = true});
    const QStringList names = employee_names(get_database_path(working_root()));

    // Filled with one letter, so there is no SQLite header and opening it as a database fails.
    const QByteArray damaged(8192, 'x');
    write_file(get_database_path(working_root()), damaged);

    const RestoreResult result = service.restore_backup(archive);

    EXPECT_EQ(employee_names(get_database_path(working_root())), names);
    ASSERT_TRUE(result.safety_backup_path.has_value());
    // Read back from the archive and compared with the damaged bytes; a safety backup that tried
    // to repair or skip the file would fail here.
    const ZipReader safety(*result.safety_backup_path);
    EXPECT_EQ(safety.read(QStringLiteral("data/stavlen.db")), damaged) << "the way back holds the damaged file as it was";
    // The new database is prepared beside the old one under this suffix; after a finished restore
    // it must not be left there.
    EXPECT_FALSE(QFileInfo::exists(get_database_path(working_root()) + QStringLiteral(".restoring")));

    // An ordinary backup of a damaged database still fails: it would pass for a good one.
    write_file(get_database_path(working_root()), damaged);
    // The raw copy is allowed only for the safety backup of a restore. Here the same damage has to
    // end in an error.
    EXPECT_THROW(service.create_backup_now(), DatabaseError);
}

namespace {

// Sets the uncompressed size that the local headers and the central directory declare for
// every entry, so that an archive can lie about what it holds.
void declare_sizes(const QString &archive, quint32 size) {
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Writes the size as four bytes, lowest first, as ZIP headers store it: 1000 is 0x3E8 and
    // becomes E8 03 00 00.
    const auto put = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((size >> (8 * i)) & 0xff);
    };
    // A local header starts with PK 03 04 and holds the uncompressed size at offset 22; a central
    // directory header starts with PK 01 02 and holds it at offset 24. Both are changed so that
    // they agree with each other. The compressed size and the data stay as they are, so the entry
    // can still be unpacked.
    for (qsizetype at = bytes.indexOf("PK\x03\x04"); at >= 0; at = bytes.indexOf("PK\x03\x04", at + 4))
        put(at + 22);
    for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4))
        put(at + 24);
    // The length has not changed, so writing from the start replaces the old bytes exactly and
    // nothing has to be cut off.
    file.seek(0);
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Includes hidden entries, so a forgotten lock or staging folder shows up in comparisons with an
// exact list. The names come sorted, which is why the expected lists are alphabetical.
QStringList names_in(const QString &folder) { return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

} // namespace

// Without a database there is nothing to make a normal safety backup from, but the files about to
// be replaced still need a copy. That copy is a separate archive with its own result field, and if
// it cannot be written the restore must not begin.
TEST_F(BackupServiceTest, RestoreIntoFolderWithoutDatabaseKeepsACopyOfReplacedFiles) {
    const QString archive = sandbox() + QStringLiteral("/backup.zip");
    // Moves the archive out of the backup folder, because that folder is deleted further down and
    // the second restore still needs the archive.
    ASSERT_TRUE(QFile::rename(service.create_backup_now({.include_attachments = true}), archive));
    // Exists only in the working folder. After the restore it is gone from there, so the copy of
    // replaced files is the only place that still has it.
    write_file(working_root() + QStringLiteral("/attachments/1/later/Договор.pdf"), "added after the backup");
    ASSERT_TRUE(QFile::remove(get_database_path(working_root())));

    const RestoreResult result = service.restore_backup(archive);

    EXPECT_FALSE(result.safety_backup_path.has_value());
    ASSERT_TRUE(result.replaced_files_archive_path.has_value());
    const QString copy = *result.replaced_files_archive_path;
    EXPECT_TRUE(is_path_within(copy, backups_root()));
    // A name outside the backup_ pattern keeps this archive out of pruning and out of the count of
    // copies.
    EXPECT_FALSE(QFileInfo(copy).fileName().startsWith(QStringLiteral("backup_")));
    EXPECT_EQ(ZipReader(copy).read(QStringLiteral("attachments/1/later/Договор.pdf")), "added after the backup");
    EXPECT_TRUE(entry_names(copy).contains(kExportPath));
    EXPECT_FALSE(QFileInfo::exists(working_root() + QStringLiteral("/attachments/1/later/Договор.pdf")));
    EXPECT_EQ(employee_names(get_database_path(working_root())).size(), 3);

    // Pruning never takes it.
    BackupService::_prune_old_backups(backups_root(), 1);
    EXPECT_TRUE(QFileInfo::exists(copy));

    // When the copy cannot be written, nothing is replaced.
    write_file(working_root() + QStringLiteral("/exports/later.txt"), "kept");
    // The first restore brought the database back, so it is removed again to reach the same path a
    // second time.
    ASSERT_TRUE(QFile::remove(get_database_path(working_root())));
    ASSERT_TRUE(QDir(backups_root()).removeRecursively());
    // A plain file under the folder's name makes creating the folder impossible.
    write_file(backups_root(), "a file where the backup folder belongs");
    try {
        service.restore_backup(archive);
        ADD_FAILURE() << "restore went ahead without a copy";
    } catch (const BackupRestoreError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не удалось сохранить копию файлов, которые заменит "
                                                          "восстановление. Рабочие данные не изменены.\n")))
            << e.message().toStdString();
    }
    // The restore stopped before its first change: it has put no database in place, and the new
    // export file is still there.
    EXPECT_FALSE(QFileInfo::exists(get_database_path(working_root())));
    EXPECT_EQ(read_file(working_root() + QStringLiteral("/exports/later.txt")), "kept");
}

// A drive prefix such as C:/ is refused on restore, but a colon elsewhere is an ordinary character
// and must not be mistaken for one. The names have to go through backup and restore unchanged.
TEST_F(BackupServiceTest, NamesWithColonsAndBackslashesAreBackedUpAndRestored) {
    QStringList names = {QStringLiteral("exports/Отчёт 12:30.txt")};
#ifndef Q_OS_WIN
    // Outside Windows a backslash is a normal character in a file name. Treating it as a separator
    // would turn this one file into a folder and a file.
    names << QStringLiteral("exports/Акт 1\\2.txt");
#endif
    // Each file contains its own name, so files swapped or merged on the way are noticed.
    for (const QString &name : names)
        write_file(working_root() + u'/' + name, name.toUtf8());

    const QString archive = service.create_backup_now();

    for (const QString &name : names)
        EXPECT_TRUE(entry_names(archive).contains(name)) << name.toStdString();
    const QString other = sandbox() + QStringLiteral("/other");
    service.restore_backup(archive, {.target_root = other});
    for (const QString &name : names)
        EXPECT_EQ(read_file(other + u'/' + name), name.toUtf8()) << name.toStdString();
}

// The declared sizes are used twice: their sum is checked against the free disk space before
// unpacking, and each one is the upper limit for what its entry may produce while it is unpacked.
TEST_F(BackupServiceTest, ArchiveEntriesAreBoundByTheirDeclaredSizesAndTheFreeSpace) {
    const QByteArray database = read_file(get_database_path(working_root()));
    const QString archive = sandbox() + QStringLiteral("/hostile.zip");
    const auto attachments_before = file_tree(working_root() + QStringLiteral("/attachments"));
    // Restores whatever archive is on disk at the moment and expects a refusal with the given
    // text. It then checks that attachments are unchanged, that no safety backup was made and that
    // the staging folder in the working root was removed.
    const auto expect_refused = [&](const QString &part) {
        try {
            service.restore_backup(archive);
            ADD_FAILURE() << "restore succeeded";
        } catch (const BackupRestoreError &e) {
            EXPECT_TRUE(e.message().contains(part)) << e.message().toStdString();
        }
        EXPECT_EQ(file_tree(working_root() + QStringLiteral("/attachments")), attachments_before);
        EXPECT_TRUE(archives_in(backups_root()).isEmpty()) << "no safety backup for a refused archive";
        for (const QString &name : names_in(working_root()))
            EXPECT_FALSE(name.startsWith(QStringLiteral("stavlen-restore-"))) << name.toStdString();
    };

    // More than any disk holds, declared by small entries: refused before anything is written.
    {
        // The real database goes first, so the archive would pass as a valid one if the sizes were
        // believable.
        QList<QPair<QByteArray, QByteArray>> entries = {{"data/stavlen.db", database}};
        for (int i = 0; i < 5000; ++i)
            entries.append({"attachments/9/f" + QByteArray::number(i), "x"});
        write_raw_zip(archive, entries);
        // 0xF0000000 is about 4 billion bytes. Over 5001 entries that declares some 20 TB, while
        // the archive on disk stays small.
        declare_sizes(archive, 0xF0000000u);
        SCOPED_TRACE("declared beyond the free space");
        expect_refused(QStringLiteral("Недостаточно места на диске для распаковки архива"));
    }

#ifndef Q_OS_WIN
    // An entry that inflates beyond what it declares is stopped at once: with files limited
    // to 2 MiB, 8 MiB of zeros declared as 1000 bytes never reach the limit.
    {
        // Zeros compress to very little, so the archive itself stays far below the 2 MiB limit
        // that is set afterwards.
        write_raw_zip(archive, {{"data/stavlen.db", QByteArray(8 << 20, '\0')}});
        declare_sizes(archive, 1000);
        struct rlimit saved {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Going over the file size limit raises SIGXFSZ, which by default ends the process. When
        // it is ignored, the write fails with an error instead, and the test can tell that error
        // from the expected message about the size.
        const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = saved;
        // Only the soft limit is lowered, so the process may raise it again afterwards without
        // special rights.
        limited.rlim_cur = 2 << 20;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        SCOPED_TRACE("inflates beyond its declared size");
        expect_refused(QStringLiteral("Размер элемента не совпадает с оглавлением."));
        // Has to happen before the next part, which writes a 6 MiB file and would otherwise hit
        // the limit itself.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous_handler);
    }
#endif

    // A large attachment that tells the truth still restores.
    QByteArray large(6 << 20, Qt::Uninitialized);
    // A fixed formula gives the same bytes on each run, and they vary from one to the next, unlike
    // the zeros above that shrink to almost nothing.
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 2654435761u) >> 13);
    // Added only after the refusal checks, since they compare the attachments with a picture taken
    // at the start.
    write_file(working_root() + QStringLiteral("/attachments/2/scan.tif"), large);
    const QString good = service.create_backup_now({.include_attachments = true});
    // Removed so that the comparison below can succeed only if the restore brought the file back.
    QFile::remove(working_root() + QStringLiteral("/attachments/2/scan.tif"));
    service.restore_backup(good);
    EXPECT_EQ(read_file(working_root() + QStringLiteral("/attachments/2/scan.tif")), large);
}

// Staging inside the target keeps the unpacked files on the same disk as their final place, so
// they can be moved there by renaming. TMPDIR is pointed at a plain file, so a restore that tried
// to create anything there would fail.
TEST_F(BackupServiceTest, RestoreStagesInTheTargetNotInTheSystemTemporaryFolder) {
    // Made while TMPDIR is still usable, so only the restore runs under the broken setting.
    const QString archive = service.create_backup_now({.include_attachments = true});
    const QString other = sandbox() + QStringLiteral("/other");
    write_file(sandbox() + QStringLiteral("/not-a-folder"), "x");
    set_env("TMPDIR", sandbox() + QStringLiteral("/not-a-folder"));

    service.restore_backup(archive, {.target_root = other, .create_safety_backup = false});

    EXPECT_EQ(file_tree(other + QStringLiteral("/attachments")), file_tree(working_root() + QStringLiteral("/attachments")));
    // The exact list shows that the staging folder is gone too, hidden entries included.
    EXPECT_EQ(names_in(other), (QStringList{QStringLiteral("attachments"), QStringLiteral("data"),
                                            QStringLiteral("exports"), QStringLiteral("templates")}));
}

// Builds by hand what a killed restore leaves behind and checks that the next start completes it.
// The notice must name the copy that leads back to the old state, which differs by case: a safety
// backup, a copy of replaced files, or none.
TEST_F(BackupServiceTest, InterruptedRestoreIsFinishedAtStartAndNamesTheCopyToGoBackTo) {
    const QString archive = service.create_backup_now({.include_attachments = true});
    // An existing archive whose path serves in the marker as either kind of copy; the cases differ
    // in the field that holds it.
    const QString safety = service.create_backup_now({.source_root = working_root()});
    struct Case {
        const char *name;
        QString safety;
        QString replaced;
        QString line;
    };
    const Case cases[] = {
        {"safety backup", safety, QString(),
         QStringLiteral("Чтобы вернуться к состоянию до восстановления, восстановите защитную копию:\n") + native(safety)},
        {"copy of replaced files", QString(), safety, QStringLiteral("Копия заменённых файлов:\n") + native(safety)},
        {"no copy", QString(), QString(), QStringLiteral("Защитная копия перед восстановлением не создавалась.")},
    };
    // The cases depend on each other's result: each one moves the attachments folder away, and
    // finishing the restore must put a new one in its place before the next case can move it
    // again.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // What a restore killed between setting the old attachments aside and putting the
        // staged ones in place leaves behind.
        const QString temporary = working_root() + QStringLiteral("/stavlen-restore-Ab12Cd");
        write_file(temporary + QStringLiteral("/staging/attachments/4/restored.pdf"), "restored");
        // Staged, but exports was not moved to previous. The missing folder in the working root is
        // what shows that a swap had begun, so this file must be dropped with the staging folder.
        write_file(temporary + QStringLiteral("/staging/exports/restored.txt"), "not needed");
        // A rename does not create the parent folder of its destination.
        ASSERT_TRUE(QDir().mkpath(temporary + QStringLiteral("/previous")));
        ASSERT_TRUE(QDir().rename(working_root() + QStringLiteral("/attachments"),
                                  temporary + QStringLiteral("/previous/attachments")));
        // This marker tells the next start that a restore was under way. The four values are
        // filled in by a single arg call, which substitutes them in one pass, so a percent sign
        // inside a path is not taken for another placeholder.
        write_file(working_root() + QStringLiteral("/data/restore_in_progress.json"),
                   QStringLiteral("{\"started_at\": \"2024-03-07T14:05:09\", \"archive_path\": \"%1\", "
                                  "\"temporary_folder\": \"%2\", \"safety_backup_path\": \"%3\", "
                                  "\"replaced_files_archive_path\": \"%4\"}")
                       .arg(native(archive), native(temporary), native(c.safety), native(c.replaced))
                       .toUtf8());

        const std::optional<QString> notice = service.finish_interrupted_restore();

        ASSERT_TRUE(notice.has_value());
        EXPECT_TRUE(notice->startsWith(QStringLiteral("Последнее восстановление рабочего каталога из резервной копии "
                                                      "было прервано")))
            << notice->toStdString();
        EXPECT_TRUE(notice->contains(c.line)) << notice->toStdString();
        EXPECT_TRUE(notice->endsWith(QStringLiteral("Архив, из которого выполнялось восстановление:\n") + native(archive)));
        EXPECT_EQ(read_file(working_root() + QStringLiteral("/attachments/4/restored.pdf")), "restored");
        EXPECT_FALSE(QFileInfo::exists(working_root() + QStringLiteral("/exports/restored.txt")))
            << "a folder that was never set aside keeps its content";
        EXPECT_FALSE(QFileInfo::exists(temporary));
        EXPECT_FALSE(QFileInfo::exists(working_root() + QStringLiteral("/data/restore_in_progress.json")));
        // Finishing removes the marker, so a second call has nothing to do and the user sees the
        // notice once.
        EXPECT_FALSE(service.finish_interrupted_restore().has_value());
    }

    // A finished restore leaves neither marker nor staging folder.
    service.restore_backup(archive);
    EXPECT_FALSE(service.finish_interrupted_restore().has_value());
    EXPECT_EQ(names_in(working_root()), (QStringList{QStringLiteral("attachments"), QStringLiteral("data"),
                                                     QStringLiteral("exports"), QStringLiteral("templates")}));
}

// A crash can leave unpacked databases with personal data in temporary folders. The clean-up
// recognises them by an exact prefix followed by six characters, and must leave alone everything
// that only looks similar.
TEST_F(BackupServiceTest, LeftoversOfInterruptedBackupsAreRemovedAndNothingElse) {
    const QString temp = sandbox() + QStringLiteral("/tmp");
    set_env("TMPDIR", temp);
    // Temporary folders of backup, restore and storage migration in the system folder, and a
    // restore folder in the working root, where restores unpack.
    const QStringList ours = {temp + QStringLiteral("/stavlen-backup-Ab12Cd"), temp + QStringLiteral("/stavlen-restore-Xy34Zw"),
                              temp + QStringLiteral("/stavlen-storage-migration-Qw56Er"),
                              working_root() + QStringLiteral("/stavlen-restore-Zz99Yy")};
    for (const QString &folder : ours)
        write_file(folder + QStringLiteral("/stavlen.db"), "copy of personal data");
    // An archive is written under its final name plus a six-character suffix, so an interrupted
    // one does not match the pattern for finished archives.
    const QString partial = backups_root() + QStringLiteral("/backup_20200101_000000_000000.zip.Ab12Cd");
    write_file(partial, "partial");
    // Each of these misses the pattern in one respect: "notours" has seven characters, notes.zip
    // is not one of our names, .txt is too short a suffix, and a complete archive has no suffix at
    // all.
    const QStringList foreign = {temp + QStringLiteral("/stavlen-backup-notours/x"), temp + QStringLiteral("/other/x"),
                                 backups_root() + QStringLiteral("/backup_20200101_000000_000000.zip"),
                                 backups_root() + QStringLiteral("/notes.zip.Ab12Cd"),
                                 backups_root() + QStringLiteral("/backup_20200101_000000_000000.zip.txt"),
                                 working_root() + QStringLiteral("/stavlen-restore-notes.txt")};
    for (const QString &file : foreign)
        write_file(file, "foreign");

    // A backup running in another instance holds its folder: it and the partial archives stay.
    const QString live = temp + QStringLiteral("/stavlen-backup-Live01");
    ASSERT_TRUE(QDir().mkpath(live));
    {
        // Stands in for a running backup. A partial archive has no lock of its own, so while any
        // backup folder is held it might belong to that backup and must stay; the unlocked folders
        // are removed all the same.
        QLockFile held(live + QStringLiteral("/.stavlen.lock"));
        ASSERT_TRUE(held.tryLock(0));
        service.remove_leftovers();
        EXPECT_TRUE(QFileInfo::exists(live));
        EXPECT_TRUE(QFileInfo::exists(partial));
        for (const QString &folder : ours)
            EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
    }

    // The lock was released at the end of the block, so the same call now treats the folder and
    // the partial archive as abandoned.
    service.remove_leftovers();
    EXPECT_FALSE(QFileInfo::exists(live));
    EXPECT_FALSE(QFileInfo::exists(partial));
    for (const QString &file : foreign)
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
}

// A trigger in a restored database would run inside the program's later writes; the one here would
// empty deadlines whenever an employee is added. The program's own database has neither triggers
// nor views, so an archive that has them is refused.
TEST_F(BackupServiceTest, DatabaseWithTriggersOrViewsIsRefused) {
    const QString copy = sandbox() + QStringLiteral("/with-trigger.db");
    // Starts from a valid copy of the working database, so all required tables are there and only
    // the added objects can cause the refusal.
    ASSERT_TRUE(QFile::copy(get_database_path(working_root()), copy));
    {
        // The block closes the connection before the file is read below, so the new objects are
        // fully in the database file.
        SqliteConnection db = SqliteConnection::open(copy);
        db.exec_script(QStringLiteral("CREATE TRIGGER wipe_deadlines AFTER INSERT ON employees "
                                      "BEGIN DELETE FROM deadlines; END;"
                                      "CREATE VIEW everyone AS SELECT * FROM employees;"));
    }
    const QString archive = sandbox() + QStringLiteral("/trigger.zip");
    // The attachment would replace the existing folder, so a restore that checked the database too
    // late would be seen in the tree comparison.
    write_raw_zip(archive, {{"data/stavlen.db", read_file(copy)}, {"attachments/8/x.pdf", "x"}});
    const auto attachments_before = file_tree(working_root() + QStringLiteral("/attachments"));

    try {
        service.restore_backup(archive);
        ADD_FAILURE() << "restore succeeded";
    } catch (const BackupRestoreError &e) {
        // Each object is listed with its kind and its name, and the two kinds must both be found
        // in one pass.
        EXPECT_EQ(e.message(), QStringLiteral("База данных в архиве содержит объекты, которых нет в базе данных "
                                              "программы: триггер wipe_deadlines, представление everyone. Такой "
                                              "архив не восстанавливается."));
    }
    EXPECT_EQ(file_tree(working_root() + QStringLiteral("/attachments")), attachments_before);
    EXPECT_TRUE(archives_in(backups_root()).isEmpty());
    EXPECT_EQ(SqliteConnection::open(get_database_path(working_root()))
                  .scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view')"))
                  .toInt(),
              0);
}

#ifndef Q_OS_WIN
// The same recovery as above, but with a real restore killed in the middle, so the marker and
// folders are those the service writes itself. POSIX only, since it needs fork and SIGKILL.
TEST_F(BackupServiceTest, RestoreKilledWhileSwappingFoldersIsFinishedAtTheNextStart) {
    const QString source = sandbox() + QStringLiteral("/source");
    lay_out_working_folder(source, {.employees = 2, .employee_prefix = QStringLiteral("Новый"), .attachment = true,
                                    .export_file = true});
    // Lies in the source folder's own backup folder, so the one archive found later in the working
    // folder can only be the safety backup.
    const QString archive = service.create_backup_now({.source_root = source});
    // Read before the restore replaces it, to check later that the safety backup holds the old
    // content.
    const QByteArray old_attachment = read_file(working_root() + u'/' + kAttachmentPath);

    // The restore runs in a child process, because SIGKILL cannot be caught and would otherwise
    // end the test program.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ends like a killed process: nothing of the restore's own clean-up runs.
        set_restore_step_hook_for_tests([](const QString &folder) {
            if (folder == u"attachments")
                ::kill(::getpid(), SIGKILL);
        });
        try {
            BackupService().restore_backup(archive);
        } catch (...) {
            // _exit ends the child at once, without the destructors and exit handlers it shares
            // with the parent, so the child cannot delete the sandbox or go on to run other tests.
            _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Only death by a signal is accepted. An exit code of 0 would mean that the hook did not fire,
    // and 2 that the restore failed with an exception.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the restore ran to its end: " << status;
    // Confirms the moment of the kill: the old folder is set aside and the new one is not yet in
    // place.
    ASSERT_FALSE(QFileInfo::exists(working_root() + QStringLiteral("/attachments")));

    const std::optional<QString> notice = service.finish_interrupted_restore();

    ASSERT_TRUE(notice.has_value());
    const QStringList safety = archives_in(backups_root());
    ASSERT_EQ(safety.size(), 1);
    // The path comes from the marker that the killed process wrote, so this also shows that the
    // safety backup was recorded before the swap began.
    EXPECT_TRUE(notice->contains(QStringLiteral("восстановите защитную копию:\n") +
                                 native(canonical_path(backups_root()) + u'/' + safety.first())))
        << notice->toStdString();
    EXPECT_EQ(ZipReader(backups_root() + u'/' + safety.first()).read(kAttachmentPath), old_attachment);
    // The folder matches the restored database again.
    EXPECT_EQ(employee_names(get_database_path(working_root())), (QStringList{QStringLiteral("Новый 1"), QStringLiteral("Новый 2")}));
    EXPECT_EQ(file_tree(working_root() + QStringLiteral("/attachments")), file_tree(source + QStringLiteral("/attachments")));
    // Neither the staging folder nor the old attachments set aside in it remain in the working
    // root.
    EXPECT_EQ(names_in(working_root()), (QStringList{QStringLiteral("attachments"), QStringLiteral("data"),
                                                     QStringLiteral("exports"), QStringLiteral("templates")}));
    EXPECT_FALSE(service.finish_interrupted_restore().has_value());
}
#endif
