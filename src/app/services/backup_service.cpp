/*
 * Packs the working data folder into timestamped ZIP archives and puts such archives back. A
 * backup snapshots the database into a locked temporary folder through SQLite's backup API, then
 * zips it with the folders' files and a manifest. A restore unpacks into a staging folder inside
 * the target, checks it, saves what it will replace if asked to, writes a marker, replaces the
 * database, then the folders, and deletes the marker. A marker that outlives its process lets
 * finish_interrupted_restore complete the swap, so remove_leftovers spares the target's staging
 * folders while one exists. Lock files held in a process-wide table tell live temporary folders
 * from abandoned ones.
 */
#include "services/backup_service.h"

#include "database/init_db.h"
#include "database/sqlite_db.h"
#include "errors.h"
#include "platform/file_error_text.h"
#include "platform/ordered_json.h"
#include "platform/path_utils.h"
#include "platform/zip_archive.h"
#include "services/date_utils.h"
#include "services/storage_paths.h"
#include "services/time_utils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace {

// Serves as the ZIP entry, as the path inside the staging folder and as the manifest's database
// path. Archives already written depend on it: with another value they would no longer be
// recognised on restore.
const QString kDatabaseEntry = QStringLiteral("data/stavlen.db");
// Added last to a backup and skipped when staging: a restore goes by the files it finds, not by
// what the manifest says.
const QString kManifestEntry = QStringLiteral("backup_manifest.json");
// The prefixes are also how remove_leftovers finds abandoned folders, so a changed prefix leaves
// folders made under the old one lying around.
const QString kBackupPrefix = QStringLiteral("stavlen-backup-");
const QString kRestorePrefix = QStringLiteral("stavlen-restore-");
const QString kMigrationPrefix = QStringLiteral("stavlen-storage-migration-");
// Beside the database while a restore replaces the managed paths.
const QString kRestoreMarkerName = QStringLiteral("restore_in_progress.json");
// Inside each of our temporary folders while it is in use.
const QString kLockName = QStringLiteral(".stavlen.lock");
// The folders a restore replaces, in their order, after the database.
const QStringList kReplacedFolders = {QStringLiteral("attachments"), QStringLiteral("templates"),
                                      QStringLiteral("exports")};
// Ten attempts have nine pauses between them, so a locked database is waited for at least 9 × 200
// ms = 1.8 s before the restore gives up.
constexpr int kRetryPauseMs = 200;
constexpr int kReplaceAttempts = 10;

// Empty unless a test sets it, so it is checked before each call. swap_folder calls it when the
// old folder is out of the way and the new one is not yet in, the moment at which an interruption
// matters most.
std::function<void(const QString &)> &restore_step_hook() {
    static std::function<void(const QString &)> hook;
    return hook;
}

// The marker lives in the database's own folder, so each root has its own and it can be found
// before anything else about the restore is known.
QString restore_marker_path(const QString &root) {
    return join(QFileInfo(get_database_path(root)).path(), kRestoreMarkerName);
}

// The locks of the temporary folders this process uses, by folder.
QHash<QString, std::shared_ptr<QLockFile>> &temporary_folder_locks() {
    // A QLockFile unlocks when it is destroyed, so an entry here is what keeps a folder marked as
    // in use. _remove_temporary_folder drops the entry; the end of the process releases the rest.
    static QHash<QString, std::shared_ptr<QLockFile>> locks;
    return locks;
}

// Whether a live process (this one or another) holds the folder's lock. A folder without
// a lock, or with the lock of a process that has ended, is free.
bool is_folder_in_use(const QString &folder) {
    // Compares the path text exactly; a folder of ours spelled differently goes on to the lock
    // file test below.
    if (temporary_folder_locks().contains(folder))
        return true;
    QLockFile lock(join(folder, kLockName));
    lock.setStaleLockTime(0); // only a dead owner makes a lock stale, never its age
    if (!lock.tryLock(0))
        return true; // held, or not to be taken: left alone either way
    // Taking the lock was only a probe. It is given back at once, or the lock file would stay open
    // and block the removal of the folder on Windows.
    lock.unlock();
    return false;
}

// Matches finished backups only. The replaced_files archives do not match, so pruning neither
// counts nor deletes them.
const QRegularExpression &archive_name_pattern() {
    static const QRegularExpression pattern(QStringLiteral("^backup_[0-9]{8}_[0-9]{6}_[0-9]{6}\\.zip$"));
    return pattern;
}

// Our archives and the temporary files libzip writes beside them before the rename.
bool is_archive_or_partial_name(const QString &name) {
    // Accepts any suffix after ".zip.", because a match is merely left out of a new archive; the
    // stricter pattern below decides what may be deleted.
    static const QRegularExpression pattern(
        QStringLiteral("^(backup|replaced_files)_[0-9]{8}_[0-9]{6}_[0-9]{6}\\.zip(\\..+)?$"));
    return pattern.match(name).hasMatch();
}

// Only the temporary file libzip writes beside one of our archives ("….zip.XXXXXX").
bool is_partial_archive_name(const QString &name) {
    // Exactly six letters or digits must follow ".zip.": a user's own "….zip.old" is not matched
    // and so is never deleted as a leftover.
    static const QRegularExpression pattern(
        QStringLiteral("^(backup|replaced_files)_[0-9]{8}_[0-9]{6}_[0-9]{6}\\.zip\\.[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

// Removes the temporary files libzip left beside `archive` (an interrupted close).
void remove_partial_archives(const QString &archive) {
    // The wildcard only narrows the listing to names starting with this archive's name;
    // is_partial_archive_name still has to agree before a file is deleted.
    const QFileInfo fi(archive);
    const QFileInfoList entries = QDir(fi.absolutePath())
                                      .entryInfoList({fi.fileName() + QStringLiteral(".*")},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries)
        if (!entry.isSymLink() && is_partial_archive_name(entry.fileName()))
            QFile::remove(entry.absoluteFilePath());
}

// Files under folder at any depth, relative with "/", sorted. Links are not followed or
// listed. Archives lying directly in backup_folder are left out, so that a backup folder
// chosen inside an archived folder never ends up in its own archives.
QStringList list_files(const QString &folder, const QString &backup_folder) {
    QStringList files;
    // A missing folder counts as an empty one, so a backup works without templates, exports or
    // attachments.
    if (!QFileInfo(folder).isDir())
        return files;
    const QDir base(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        // Both conditions are needed: a file with an archive's name that lies anywhere but
        // directly in the backup folder is user data and is archived.
        if (is_archive_or_partial_name(fi.fileName()) && same_path(fi.absolutePath(), backup_folder))
            continue;
        files.append(base.relativeFilePath(fi.absoluteFilePath()));
    }
    // The iterator's order depends on the file system; sorting gives the same entry order for the
    // same files.
    std::sort(files.begin(), files.end());
    return files;
}

// The clock gives milliseconds; the finer digits come from the system clock, and a name
// already taken moves on by one microsecond.
QString unique_archive_path(const QString &folder,
                            QString (*file_name)(const QDateTime &, int) = &BackupService::archive_file_name) {
    const QDateTime now = now_datetime();
    // Cut to the whole second, because the fraction is carried separately in micros and a carry
    // has to add exactly one second.
    QDateTime second = now.addMSecs(-now.time().msec());
    const auto since_epoch =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
    // Milliseconds fill the upper three digits and the system clock's sub-millisecond part the
    // lower three: 123 ms with a finer part of 456 gives 123456.
    int micros = now.time().msec() * 1000 + int(since_epoch.count() % 1000);
    while (true) {
        const QString path = join(folder, file_name(second, micros));
        if (!path_exists(path))
            return path;
        // 999999 + 1 would need a seventh digit, and the name would no longer match the archive
        // pattern; the count restarts at 0 in the next second.
        if (++micros >= 1'000'000) {
            micros = 0;
            second = second.addSecs(1);
        }
    }
}

[[noreturn]] void throw_engine_error(sqlite3 *db, int code) {
    // The connection's message is the more precise one, but it may be empty or say "not an error"
    // when the failure was not recorded there; then the general text for the code is used.
    QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    if (text.isEmpty() || text == u"not an error")
        text = QString::fromUtf8(sqlite3_errstr(code));
    throw DatabaseError(text, code);
}

// The file is not a database, or one too damaged for the engine to read.
bool is_unreadable_database(const DatabaseError &e) {
    // Extended result codes keep the primary code in their low byte: SQLITE_CORRUPT_INDEX is 779,
    // and 779 & 0xff = 11 = SQLITE_CORRUPT.
    const int primary = e.code() & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// The engine's online backup of the whole main database of `from` into `to`.
// busy_waits: how many times a locked database is waited for (0.1 s each).
void copy_through_engine(sqlite3 *from, sqlite3 *to, int busy_waits) {
    // SQLite records a failure to start on the destination connection, which is why the error is
    // read from `to`.
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        throw_engine_error(to, sqlite3_errcode(to));
    int rc = SQLITE_OK;
    int waits = 0;
    while (true) {
        // -1 asks for all remaining pages in one step, so without a lock in the way the loop runs
        // once.
        rc = sqlite3_backup_step(backup, -1);
        if (rc == SQLITE_DONE)
            break;
        const int primary = rc & 0xff;
        // waits is counted up only for a busy or locked result. With busy_waits = 50 the pauses
        // add up to 5 s; with 0 the first lock ends the copy and the caller decides about
        // retrying.
        if ((primary == SQLITE_BUSY || primary == SQLITE_LOCKED) && waits++ < busy_waits) {
            sqlite3_sleep(100);
            continue;
        }
        break;
    }
    // Must run on failure too: it frees the backup object and rolls back an unfinished write to
    // the destination, so a failed copy leaves the old contents there. The step's own error is
    // reported ahead of the one from finishing.
    const int finish_rc = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw_engine_error(to, rc);
    if (finish_rc != SQLITE_OK)
        throw_engine_error(to, finish_rc);
}

// Replaces or creates target with a copy of source, keeping the modification time.
void copy_file_replacing(const QString &source, const QString &target) {
    std::error_code ec;
    const auto from = fs_path(source);
    const auto to = fs_path(target);
    // symlink_status does not follow links, so only a real folder at the target is refused here.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(to, ec)))
        throw DataStorageError(
            QStringLiteral("Не удалось скопировать файл %1: на его месте находится папка %2.").arg(native(source), native(target)));
    // Asking for the status of a target that does not exist can leave an error in ec, and that is
    // no failure here.
    ec.clear();
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        throw DataStorageError(QStringLiteral("Не удалось скопировать файл %1 в %2:\n%3")
                                   .arg(native(source), native(target), file_error_reason(ec)));
    // The contents are already in place, so a time that cannot be read or set is ignored rather
    // than failing the copy.
    const auto modified = std::filesystem::last_write_time(from, ec);
    if (!ec)
        std::filesystem::last_write_time(to, modified, ec);
}

void remove_stale_journals(const QString &database_path);

// Opening a database does not read it yet; the query forces the engine to look at the file. Only
// "not a database" and "corrupt" give false: a locked file counts as readable, so it is never
// swapped by a rename. The caller needs this separate test because its error may have come from
// the staged file instead of the target.
bool target_is_readable_database(const QString &path) {
    try {
        SqliteConnection db = SqliteConnection::open(path, SqliteConnection::Mode::ReadOnly, 100);
        db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        return true;
    } catch (const DatabaseError &e) {
        return !is_unreadable_database(e);
    }
}

// Copies source beside target under a temporary name, then renames it over target.
void replace_file_atomically(const QString &source, const QString &target) {
    // The temporary name lies in the target's own folder, hence on the same volume, so the rename
    // replaces the file in one step and the target is never half written.
    const QString temporary = target + QStringLiteral(".restoring");
    copy_file_replacing(source, temporary);
    remove_stale_journals(target); // a journal of the damaged file must never be played into the new one
    std::error_code ec;
    std::filesystem::rename(fs_path(temporary), fs_path(target), ec);
    if (ec) {
        // ec is reused because the outcome of this clean-up does not matter; the failed rename is
        // what gets reported.
        std::filesystem::remove(fs_path(temporary), ec);
        throw BackupRestoreError(QStringLiteral("Не удалось заменить повреждённую базу данных %1.").arg(native(target)));
    }
    remove_stale_journals(target);
}

// Shared by _copy_path and _move_path. Folders are merged: files under the same name are
// overwritten, others in the target stay. Links and missing sources are skipped silently.
void transfer_path(const QString &source, const QString &target, bool allow_move) {
    const QFileInfo src(source);
    if (src.isSymLink() || !src.exists())
        return;
    ensure_directory(QFileInfo(target).absolutePath());
    // A rename moves a whole tree at once, but only to a free place on the same volume. Otherwise
    // the code below copies, and each child gets its own chance of a rename. What had to be copied
    // stays in the source even for a move.
    if (allow_move && !path_exists(target) && QDir().rename(source, target))
        return;
    if (!src.isDir()) {
        copy_file_replacing(source, target);
        return;
    }
    // A file standing where a folder is needed would make ensure_directory fail, so it is removed
    // first.
    const QFileInfo dst(target);
    if (dst.exists() && !dst.isDir())
        BackupService::_remove_path_with_retry(target);
    ensure_directory(target);
    const QFileInfoList children =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &child : children)
        transfer_path(child.absoluteFilePath(), join(target, child.fileName()), allow_move);
}

// Removes journal files left beside a database file that no longer exists: the engine
// would otherwise play them back into the new file.
void remove_stale_journals(const QString &database_path) {
    // Most of these files usually do not exist; remove then just returns false, which is ignored.
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(database_path + QLatin1String(suffix));
}

// Settings may hold either the key or the label shown to the user; both lead to the key. Anything
// else falls back to the first option.
QString frequency_key(const QString &label) {
    for (const BackupFrequencyOption &option : BACKUP_FREQUENCY_OPTIONS)
        if (option.label == label || option.key == label)
            return option.key;
    return BACKUP_FREQUENCY_OPTIONS.first().key;
}

// Turns the other user errors of unpacking into BackupRestoreError with the same message, so
// callers of a restore meet one type for a bad archive.
void extract_archive(const QString &archive, const QString &folder) {
    try {
        const ZipReader zip(archive);
        zip.extract_all(folder);
    } catch (const BackupRestoreError &) {
        throw;
    } catch (const UserError &e) {
        throw BackupRestoreError(e.message());
    }
}

// Brings both archive layouts to one form, with the database at kDatabaseEntry and the folders
// beside it, so the later steps need not know which kind was unpacked. An archive with neither
// database path is refused.
void stage_extracted(const QString &extracted, const QString &staging) {
    ensure_directory(staging);
    if (path_exists(join(extracted, kDatabaseEntry))) {
        // Everything at the top level is taken over, but restore_backup later uses only the
        // database and the names in kReplacedFolders; the rest disappears with the temporary
        // folder.
        const QFileInfoList entries =
            QDir(extracted).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &entry : entries) {
            if (entry.fileName() == kManifestEntry)
                continue;
            BackupService::_move_path(entry.absoluteFilePath(), join(staging, entry.fileName()));
        }
        return;
    }
    // The older form: the database at the top level.
    const QString top_database = join(extracted, QStringLiteral("stavlen.db"));
    if (!path_exists(top_database))
        throw BackupRestoreError(QStringLiteral("Архив не содержит рабочую базу данных Stavlen."));
    // This creates staging/data. If the archive also has a "data" folder, the loop below merges it
    // into that one, file by file.
    BackupService::_move_path(top_database, join(staging, kDatabaseEntry));
    for (const QString &name : {QStringLiteral("attachments"), QStringLiteral("templates"), QStringLiteral("exports"),
                                QStringLiteral("data")}) {
        const QString folder = join(extracted, name);
        if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
            BackupService::_move_path(folder, join(staging, name));
    }
}

// Runs before anything in the target is touched, so each refusal here leaves the working data as
// it was.
void validate_staged_database(const QString &database_path) {
    if (!QFileInfo(database_path).isFile())
        throw BackupRestoreError(QStringLiteral("В архиве не найдена база данных: %1").arg(native(database_path)));
    QStringList missing;
    try {
        // Doubles as the check that the file is a database at all: reading the table list of
        // anything else makes the engine raise an error.
        missing = BackupService::_missing_required_tables(database_path);
    } catch (const DatabaseError &e) {
        throw BackupRestoreError(QStringLiteral("Архив содержит повреждённую или чужую базу данных.") + u'\n' + e.message());
    }
    if (!missing.isEmpty())
        throw BackupRestoreError(QStringLiteral("Архив не похож на рабочую базу данных Stavlen. Не найдены таблицы: %1.")
                                     .arg(missing.join(QStringLiteral(", "))));
    // The program's schema has neither: one brought in by an archive would act on every later change.
    QStringList foreign;
    // One trigger or view is enough to refuse the archive. All of them are listed by type and
    // name, so the message tells what was found.
    try {
        SqliteConnection db = SqliteConnection::open(database_path, SqliteConnection::Mode::ReadOnly);
        for (const Record &row : db.query(QStringLiteral("SELECT type, name FROM sqlite_master "
                                                         "WHERE type IN ('trigger', 'view') ORDER BY type, name")))
            foreign << QStringLiteral("%1 %2").arg(row.value(QStringLiteral("type")).toString() == u"trigger"
                                                        ? QStringLiteral("триггер")
                                                        : QStringLiteral("представление"),
                                                    row.value(QStringLiteral("name")).toString());
    } catch (const DatabaseError &e) {
        throw BackupRestoreError(QStringLiteral("Архив содержит повреждённую или чужую базу данных.") + u'\n' + e.message());
    }
    if (!foreign.isEmpty())
        throw BackupRestoreError(QStringLiteral("База данных в архиве содержит объекты, которых нет в базе данных "
                                                "программы: %1. Такой архив не восстанавливается.")
                                     .arg(foreign.join(QStringLiteral(", "))));
}

// The text says that the working data is unchanged, so this may be thrown only before the first
// folder is swapped. Both callers keep to that, since the database is replaced ahead of the
// folders.
BackupRestoreError database_busy_error(const QString &target_path, const QString &engine_text) {
    return BackupRestoreError(
        QStringLiteral("Не удалось восстановить базу данных %1: файл занят другой программой или недоступен для "
                       "записи. Рабочие данные не изменены. Закройте другие окна программы и повторите восстановление.")
            .arg(native(target_path)) +
        u'\n' + engine_text);
}

// Refuses, with the waits of the replacement, a target database that another connection
// keeps locked, before any copy of the target is made for a restore that cannot go ahead.
void check_database_writable(const QString &target_path) {
    // No file means no lock to wait for; the database will simply be created.
    if (!path_exists(target_path))
        return;
    QString last_error;
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
        try {
            SqliteConnection db = SqliteConnection::open(target_path, SqliteConnection::Mode::ReadWrite, 100);
            // BEGIN IMMEDIATE takes the write lock without changing a byte, and ROLLBACK gives it
            // back. It fails if another connection is writing, as the real replacement would.
            db.exec_script(QStringLiteral("BEGIN IMMEDIATE; ROLLBACK;"));
            return;
        } catch (const DatabaseError &e) {
            if (is_unreadable_database(e))
                return; // a damaged file is replaced by a rename
            last_error = e.message();
        }
        if (attempt + 1 < kReplaceAttempts)
            QThread::msleep(kRetryPauseMs);
    }
    throw database_busy_error(target_path, last_error);
}

// Puts the staged folder in place of destination: the old folder is renamed aside first
// (one volume) and removed with the temporary folder afterwards; where a rename is not
// possible, the old folder is removed and the staged one copied. On failure the old folder
// goes back when it still can.
void swap_folder(const QString &staged, const QString &destination, const QString &aside) {
    // Remembers whether the old folder still exists under `aside`; only then can a failed copy be
    // undone.
    bool set_aside = false;
    if (path_exists(destination)) {
        ensure_directory(QFileInfo(aside).absolutePath());
        // `aside` lies in the restore's temporary folder, on the same volume as the target, so
        // setting a folder aside costs one rename however large it is.
        set_aside = QDir().rename(destination, aside);
        if (!set_aside)
            BackupService::_remove_path_with_retry(destination);
        if (restore_step_hook())
            restore_step_hook()(QFileInfo(destination).fileName());
    }
    ensure_directory(QFileInfo(destination).absolutePath());
    if (QDir().rename(staged, destination))
        return;
    try {
        // Reached when the staged folder cannot be renamed into place. A copy can fail halfway,
        // hence the handler below.
        BackupService::_copy_path(staged, destination);
    } catch (...) {
        // The half-copied folder has to go first, since the rename back needs a free place. If it
        // cannot be removed, the rename fails quietly, the old files stay under `aside`, and the
        // original error is still the one raised.
        if (set_aside) {
            try {
                BackupService::_remove_path_with_retry(destination);
            } catch (...) {
            }
            QDir().rename(aside, destination);
        }
        throw;
    }
}

// Archives the files of the given folders of root, for a restore into a folder without a
// database, where no safety backup can be made. nullopt when they hold no file.
std::optional<QString> archive_replaced_files(const QString &root, const QStringList &folders) {
    // Only the folders the archive will replace are passed in, so a folder the restore leaves
    // alone is not saved. The default backup folder is handed to list_files so that earlier
    // archives in it are not packed again.
    const QString backup_folder = get_default_backup_root(root);
    QList<QPair<QString, QString>> files; // entry, file
    // Entries keep the layout of a backup, for example "templates/a/b.docx", but there is no
    // database and no manifest, so restore_backup will not accept such an archive; its files are
    // taken out by hand.
    for (const QString &name : folders)
        for (const QString &relative : list_files(join(root, name), backup_folder))
            files.append({name + u'/' + relative, join(join(root, name), relative)});
    if (files.isEmpty())
        return std::nullopt;
    QString archive;
    try {
        archive = unique_archive_path(ensure_directory(backup_folder), &BackupService::replaced_files_archive_name);
        ZipWriter zip(archive);
        for (const auto &[entry, file] : files)
            zip.add_file(entry, file);
        zip.commit();
    } catch (const UserError &e) {
        // The name is empty when the failure came before it was chosen, for instance when the
        // backup folder could not be created; then there is nothing to clean up.
        if (!archive.isEmpty()) {
            QFile::remove(archive);
            remove_partial_archives(archive);
        }
        throw BackupRestoreError(QStringLiteral("Не удалось сохранить копию файлов, которые заменит восстановление. "
                                                "Рабочие данные не изменены.") +
                                 u'\n' + e.message());
    }
    return archive;
}

void write_restore_marker(const QString &path, const QString &archive, const QString &temporary,
                          const RestoreResult &result) {
    // finish_interrupted_restore reads these keys back, all but started_at, so both places must
    // change together. At most one of the last two paths is set, and an absent one is written from
    // an empty string.
    const OrderedJson json = OrderedJson::object({
        {QStringLiteral("started_at"), now_timestamp()},
        {QStringLiteral("archive_path"), native(archive)},
        {QStringLiteral("temporary_folder"), native(temporary)},
        {QStringLiteral("safety_backup_path"), native(result.safety_backup_path.value_or(QString()))},
        {QStringLiteral("replaced_files_archive_path"), native(result.replaced_files_archive_path.value_or(QString()))},
    });
    // QSaveFile writes to a temporary file and renames it on commit, so a crash leaves either a
    // complete marker or none.
    QSaveFile file(path);
    const QByteArray bytes = write_json(json, JsonLayout::Indented) + '\n';
    // Clears an older error, so that the reason reported below belongs to this write.
    clear_system_error();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw BackupRestoreError(QStringLiteral("Не удалось начать восстановление: не записан файл %1.\n%2")
                                     .arg(native(path), file_error_reason(last_system_error(), file.errorString())));
}

QString interrupted_restore_notice(const QString &archive, const QString &safety, const QString &replaced) {
    QStringList lines = {
        QStringLiteral("Последнее восстановление рабочего каталога из резервной копии было прервано: данные могли "
                       "восстановиться не полностью."),
        QString(),
    };
    // The safety backup comes first because it can be restored by the program; the archive of
    // replaced files is offered only when there was no database to back up.
    if (!safety.isEmpty())
        lines << QStringLiteral("Чтобы вернуться к состоянию до восстановления, восстановите защитную копию:") << safety;
    else if (!replaced.isEmpty())
        lines << QStringLiteral("Копия заменённых файлов:") << replaced;
    else
        lines << QStringLiteral("Защитная копия перед восстановлением не создавалась.");
    if (!archive.isEmpty())
        lines << QString() << QStringLiteral("Архив, из которого выполнялось восстановление:") << archive;
    return lines.join(u'\n');
}

} // namespace

void set_restore_step_hook_for_tests(std::function<void(const QString &)> hook) { restore_step_hook() = std::move(hook); }

// ---------------------------------------------------------------- manifest

QByteArray BackupManifest::to_json() const {
    const OrderedJson json = OrderedJson::object({
        {QStringLiteral("format_version"), format_version},
        {QStringLiteral("created_at"), created_at},
        {QStringLiteral("reason"), reason},
        {QStringLiteral("source_root"), source_root},
        {QStringLiteral("database_relative_path"), database_relative_path},
        {QStringLiteral("includes_attachments"), includes_attachments},
        {QStringLiteral("includes_templates"), includes_templates},
        {QStringLiteral("includes_exports"), includes_exports},
    });
    return write_json(json, JsonLayout::Indented);
}

// ---------------------------------------------------------------- settings

BackupSettings BackupService::get_backup_settings() const {
    // An empty stored path stands for the default folder. It is filled in here, so callers receive
    // a path they can use.
    BackupSettings settings = settings_repository.get_backup_settings();
    if (settings.backup_folder_path.trimmed().isEmpty())
        settings.backup_folder_path = native(get_default_backup_root());
    return settings;
}

void BackupService::save_backup_settings(const BackupSettings &settings) const {
    BackupSettings stored = settings;
    stored.backup_folder_path = settings.backup_folder_path.trimmed();
    // The counterpart of get_backup_settings: the default folder is stored as an empty path. It is
    // then worked out afresh at each read instead of being fixed to today's location.
    if (!stored.backup_folder_path.isEmpty() && same_path(stored.backup_folder_path, get_default_backup_root()))
        stored.backup_folder_path.clear();
    settings_repository.save_backup_settings(stored);
}

// ---------------------------------------------------------------- names and pruning

QString BackupService::archive_file_name(const QDateTime &moment, int microseconds) {
    // The fraction is padded to six digits, 123 becoming 000123. The archive pattern demands that
    // width, and it makes names sort in order of time.
    return QStringLiteral("backup_%1_%2.zip")
        .arg(moment.toString(QStringLiteral("yyyyMMdd_HHmmss")))
        .arg(microseconds, 6, 10, QLatin1Char('0'));
}

QString BackupService::replaced_files_archive_name(const QDateTime &moment, int microseconds) {
    // mid(7) drops the seven characters of "backup_" and keeps the time stamp and extension.
    return QStringLiteral("replaced_files_") + archive_file_name(moment, microseconds).mid(7);
}

bool BackupService::is_backup_archive_name(const QString &file_name) {
    return archive_name_pattern().match(file_name).hasMatch();
}

void BackupService::_prune_old_backups(const QString &folder, int max_copies) {
    // At least one copy is kept: with 0 or a negative setting, pruning right after a backup would
    // delete the archive just made.
    const int keep = std::max(1, max_copies);
    struct Candidate {
        std::filesystem::file_time_type modified;
        QString name;
        QString path;
    };
    std::vector<Candidate> candidates;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // The folder may be one the user chose and may hold other files, so only regular files
        // with the exact name of a backup are considered.
        if (entry.isSymLink() || !entry.isFile() || !is_backup_archive_name(entry.fileName()))
            continue;
        std::error_code ec;
        const auto modified = std::filesystem::last_write_time(fs_path(entry.absoluteFilePath()), ec);
        // An archive whose time cannot be read is neither counted nor deleted.
        if (ec)
            continue;
        candidates.push_back({modified, entry.fileName(), entry.absoluteFilePath()});
    }
    // Newest first. Equal times, possible where the file system stores them coarsely, are settled
    // by the name, which carries the time of creation.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.modified != b.modified)
            return a.modified > b.modified;
        return a.name > b.name;
    });
    // With keep = 3 and five archives, indexes 3 and 4, the two oldest, are removed. A failed
    // removal is ignored and tried again at the next pruning.
    for (std::size_t i = std::size_t(keep); i < candidates.size(); ++i)
        QFile::remove(candidates[i].path);
}

// ---------------------------------------------------------------- file helpers

void BackupService::_remove_path_with_retry(const QString &path, int attempts) {
    const QFileInfo fi(path);
    // exists() follows links and is false for a dangling one, so isSymLink is asked as well, or
    // such a link would be left in place.
    if (!fi.exists() && !fi.isSymLink())
        return;
    // A link to a folder is treated as a file: the link is removed and the folder it points to
    // stays untouched.
    const bool is_dir = fi.isDir() && !fi.isSymLink();
    for (int i = 0; i < attempts; ++i) {
        const bool ok = is_dir ? QDir(path).removeRecursively() : QFile::remove(path);
        // Something else may have removed the path meanwhile; what counts is that it is gone,
        // whatever the call returned.
        if (ok || !path_exists(path))
            return;
        if (i + 1 < attempts)
            QThread::msleep(kRetryPauseMs);
    }
    // A folder gets one last try whose error is dropped, so returning does not prove that it is
    // gone. Only a file that stays raises an error.
    if (is_dir) {
        std::error_code ec;
        std::filesystem::remove_all(fs_path(path), ec);
        return;
    }
    QFile file(path);
    clear_system_error();
    if (!file.remove())
        throw DataStorageError(QStringLiteral("Не удалось удалить файл %1:\n%2")
                                   .arg(native(path), file_error_reason(last_system_error(), file.errorString())));
}

QString BackupService::_make_temporary_folder(const QString &prefix, const QString &parent) {
    // Without a parent the system's temporary folder is used. A restore passes its target so that
    // staging shares the target's volume.
    const QString base = parent.isEmpty() ? QDir::tempPath() : parent;
    QTemporaryDir dir(join(base, prefix + QStringLiteral("XXXXXX")));
    if (!dir.isValid())
        throw DataStorageError(QStringLiteral("Не удалось создать временную папку в %1:\n%2").arg(native(base), dir.errorString()));
    // The QTemporaryDir object dies at the end of this function and would take the folder with it;
    // from here on _remove_temporary_folder is responsible.
    dir.setAutoRemove(false);
    auto lock = std::make_shared<QLockFile>(join(dir.path(), kLockName));
    // With 0 a long backup never loses its lock through age, matching the test in
    // is_folder_in_use.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        _remove_path_with_retry(dir.path(), 1);
        throw DataStorageError(QStringLiteral("Не удалось создать временную папку в %1.").arg(native(base)));
    }
    // The table takes over the lock; if it were left to the local variable, returning would
    // release it and another instance could clear the folder away.
    temporary_folder_locks().insert(dir.path(), std::move(lock));
    return dir.path();
}

void BackupService::_remove_temporary_folder(const QString &path) {
    temporary_folder_locks().remove(path); // unlocks: Windows deletes no open file
    try {
        // Called from catch blocks and clean-up, so no error leaves this function; one that did
        // would replace the error being handled.
        _remove_path_with_retry(path, 5);
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove_all(fs_path(path), ec);
    }
}

void BackupService::_copy_path(const QString &source, const QString &target) { transfer_path(source, target, false); }

void BackupService::_move_path(const QString &source, const QString &target) { transfer_path(source, target, true); }

// The backup API copies a consistent state, including committed changes still in the write-ahead
// log, which a plain file copy would miss. A locked source is waited for up to 50 × 0.1 s = 5 s.
void BackupService::_snapshot_database(const QString &source, const QString &target) {
    SqliteConnection from = SqliteConnection::open(source, SqliteConnection::Mode::ReadOnly);
    SqliteConnection to = SqliteConnection::open(target, SqliteConnection::Mode::ReadWriteCreate);
    copy_through_engine(from.handle(), to.handle(), 50);
}

QStringList BackupService::_missing_required_tables(const QString &database_path) {
    SqliteConnection db = SqliteConnection::open(database_path, SqliteConnection::Mode::ReadOnly);
    const QStringList present = db.table_names();
    QStringList missing;
    for (const QString &table : REQUIRED_APPLICATION_TABLES)
        if (!present.contains(table))
            missing.append(table);
    // Sorted so that the message built from this list always names the tables in the same order.
    std::sort(missing.begin(), missing.end());
    return missing;
}

void BackupService::_replace_database_file(const QString &staged_path, const QString &target_path) {
    ensure_directory(QFileInfo(target_path).absolutePath());
    // With no file there is no connection to respect, so a plain copy will do. Journals left from
    // an earlier file must go first, or the engine could apply them to the new one.
    if (!path_exists(target_path)) {
        remove_stale_journals(target_path);
        copy_file_replacing(staged_path, target_path);
        return;
    }
    QString last_error;
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
        try {
            SqliteConnection from = SqliteConnection::open(staged_path, SqliteConnection::Mode::ReadOnly, 100);
            SqliteConnection to = SqliteConnection::open(target_path, SqliteConnection::Mode::ReadWrite, 100);
            // Writes the new contents into the existing file under the engine's own locking, so
            // connections open elsewhere see a normal change. It does not wait on a lock itself;
            // the surrounding loop opens both files anew for each attempt.
            copy_through_engine(from.handle(), to.handle(), 0);
            return;
        } catch (const DatabaseError &e) {
            last_error = e.message();
            // A target the engine cannot read as a database is held by no working connection:
            // put the staged file in its place by an atomic rename.
            if (is_unreadable_database(e) && !target_is_readable_database(target_path)) {
                replace_file_atomically(staged_path, target_path);
                return;
            }
        }
        if (attempt + 1 < kReplaceAttempts)
            QThread::msleep(kRetryPauseMs);
    }
    // Never a plain copy over the file: a connection that holds it would corrupt it.
    throw database_busy_error(target_path, last_error);
}

// ---------------------------------------------------------------- backup

QString BackupService::create_backup_now(const BackupRequest &request) const {
    // Makes one archive and returns its path. On an error the archive and libzip's partial files
    // are removed before the error goes on.
    const QString current = get_app_root();
    const QString source = request.source_root ? canonical_path(*request.source_root) : current;
    // Naming either a source or a destination turns the stored settings off altogether, so a
    // backup of another root is not shaped by this one's preferences.
    const bool explicit_paths = request.source_root.has_value() || request.destination_dir.has_value();

    BackupSettings settings;
    if (explicit_paths) {
        settings.backup_folder_path =
            request.destination_dir ? canonical_path(*request.destination_dir) : get_default_backup_root(source);
        settings.backup_max_copies = 10;
        settings.backup_include_attachments = true;
        settings.backup_last_success_at.clear();
    } else {
        settings = get_backup_settings();
    }
    // The request's own choice about attachments wins over both the settings and the default
    // above.
    const bool include_attachments = request.include_attachments.value_or(settings.backup_include_attachments);
    const QString backup_folder = ensure_directory(canonical_path(settings.backup_folder_path));
    const QString archive = unique_archive_path(backup_folder);
    const QString database = get_database_path(source);

    try {
        const QString temporary = _make_temporary_folder(kBackupPrefix);
        try {
            // Checked inside the try, so a missing database also takes the temporary folder away
            // again.
            if (!QFileInfo(database).isFile())
                throw DataStorageError(QStringLiteral("База данных не найдена: %1").arg(native(database)));
            // The archive receives this copy and not the live file, which may change while the
            // folders are being packed.
            const QString snapshot = join(temporary, QStringLiteral("stavlen.db"));
            try {
                _snapshot_database(database, snapshot);
            } catch (const DatabaseError &e) {
                // Before a restore the damaged database is exactly what is being replaced:
                // keep its bytes as the way back instead of refusing the restore.
                if (request.reason != QStringLiteral("before_restore") || !is_unreadable_database(e))
                    throw;
                // _snapshot_database has been left by the exception, so both its connections are
                // closed and the partly written snapshot can be overwritten.
                copy_file_replacing(database, snapshot);
            }

            // These folders are read live and not snapshotted; only the database is frozen at one
            // moment.
            const QString templates = get_templates_root(source);
            const QString exports = get_exports_root(source);
            QList<QPair<QString, QString>> folders = {{QStringLiteral("templates"), templates},
                                                      {QStringLiteral("exports"), exports}};
            if (include_attachments)
                folders.append({QStringLiteral("attachments"), get_attachments_root(source)});

            // libzip may read added files as late as the commit, so the temporary folder with the
            // snapshot is removed only after it.
            ZipWriter zip(archive);
            zip.add_file(kDatabaseEntry, snapshot);
            for (const auto &[entry_folder, folder] : folders)
                for (const QString &relative : list_files(folder, backup_folder))
                    zip.add_file(entry_folder + u'/' + relative, join(folder, relative));

            BackupManifest manifest;
            manifest.created_at = now_timestamp();
            manifest.reason = request.reason;
            manifest.source_root = native(source);
            manifest.database_relative_path = kDatabaseEntry;
            // Attachments record what was asked for, while the next two record whether the folder
            // exists, even if it is empty.
            manifest.includes_attachments = include_attachments;
            manifest.includes_templates = QFileInfo(templates).isDir();
            manifest.includes_exports = QFileInfo(exports).isDir();
            zip.add_bytes(kManifestEntry, manifest.to_json(), now_datetime());
            zip.commit();
        } catch (...) {
            _remove_temporary_folder(temporary);
            throw;
        }
        _remove_temporary_folder(temporary);

        // A backup with explicit paths works on made-up settings; saving them would overwrite the
        // user's own.
        if (request.record_success && !explicit_paths) {
            settings.backup_last_success_at = now_timestamp();
            save_backup_settings(settings);
        }
        // Runs after the new archive is in place, so it counts as one of the copies kept: with a
        // limit of 10, the new one and nine older ones remain.
        if (request.prune_old_backups)
            _prune_old_backups(backup_folder, settings.backup_max_copies);
    } catch (...) {
        // Covers the steps after the commit too: if the settings cannot be saved, the finished
        // archive is removed as well, so an error does not come with an archive nobody was told
        // about.
        QFile::remove(archive);
        remove_partial_archives(archive);
        throw;
    }
    return archive;
}

// Returns nullopt when backups are switched off or none is due, otherwise the path of the new
// archive.
std::optional<QString> BackupService::run_scheduled_backup_if_needed() const {
    const BackupSettings settings = get_backup_settings();
    if (!settings.backup_enabled)
        return std::nullopt;
    const QString frequency = frequency_key(settings.backup_frequency);
    bool due = false;
    if (frequency == u"startup") {
        due = true;
    } else {
        // A zone, "Z" included, is read and dropped: the stamps are local wall-clock times.
        const QString stamp = settings.backup_last_success_at.trimmed();
        // A stamp that is empty or cannot be parsed counts as no backup yet and makes one due.
        const auto last = stamp.isEmpty() ? std::nullopt : parse_iso_datetime(stamp);
        // Daily and monthly go by the calendar, weekly by elapsed time. After a success at 23:50,
        // daily is due at 00:10 and monthly too if the month changed overnight, but weekly only
        // after 7 × 24 × 3600 = 604,800 s.
        const QDateTime now = now_datetime();
        if (!last)
            due = true;
        else if (frequency == u"daily")
            due = now.date() > last->date();
        else if (frequency == u"weekly")
            due = last->secsTo(now) >= 7 * 24 * 3600;
        else if (frequency == u"monthly")
            due = now.date().year() != last->date().year() || now.date().month() != last->date().month();
    }
    if (!due)
        return std::nullopt;
    return create_backup_now();
}

// ---------------------------------------------------------------- restore

RestoreResult BackupService::restore_backup(const QString &archive_path, const RestoreRequest &request) const {
    const QString archive = canonical_path(archive_path);
    if (!QFileInfo(archive).isFile())
        throw BackupRestoreError(QStringLiteral("Архив не найден: %1").arg(native(archive)));
    const QString target = request.target_root ? canonical_path(*request.target_root) : get_app_root();

    RestoreResult result;
    result.restored_root = target;
    result.restored_database_path = get_database_path(target);
    result.archive_path = archive;

    // Staged on the target's own volume, so that the folders are swapped by renames. Every
    // check of the archive comes before any copy of the target is made.
    const bool target_existed = QFileInfo(target).isDir();
    ensure_directory(target);
    const QString temporary = _make_temporary_folder(kRestorePrefix, target);
    const QString marker = restore_marker_path(target);
    bool marked = false;
    try {
        const QString extracted = join(temporary, QStringLiteral("extracted"));
        const QString staging = join(temporary, QStringLiteral("staging"));
        // The order matters: staging brings the archive to the common layout, and the validation
        // looks for the database where that layout puts it.
        extract_archive(archive, extracted);
        stage_extracted(extracted, staging);
        validate_staged_database(join(staging, kDatabaseEntry));
        // Only folders the archive really contains are replaced; one it lacks, such as attachments
        // left out of the backup, stays as it is in the target.
        QStringList replaced;
        for (const QString &name : kReplacedFolders) {
            const QFileInfo fi(join(staging, name));
            if (fi.isDir() && !fi.isSymLink())
                replaced << name;
        }

        // Comes before the safety backup, which can be large and would be wasted if the database
        // turns out to be locked.
        check_database_writable(result.restored_database_path);

        if (request.create_safety_backup) {
            if (path_exists(result.restored_database_path)) {
                // Pruning is off so that this extra copy pushes out no older archive, not even the
                // one being restored, and success is not recorded because this is not the user's
                // regular backup.
                result.safety_backup_path = create_backup_now({.source_root = target,
                                                               .destination_dir = get_default_backup_root(target),
                                                               .include_attachments = true,
                                                               .record_success = false,
                                                               .prune_old_backups = false,
                                                               .reason = QStringLiteral("before_restore")});
            } else {
                result.replaced_files_archive_path = archive_replaced_files(target, replaced);
            }
        }

        // Everything up to here leaves the database and the managed folders unchanged. The marker
        // has to be on disk before the first replacement, or an interruption could not be
        // recognised at the next start.
        ensure_directory(QFileInfo(marker).absolutePath());
        write_restore_marker(marker, archive, temporary, result);
        marked = true;
        // The database must go first: finish_interrupted_restore relies on it when it fills a
        // missing folder from staging.
        _replace_database_file(join(staging, kDatabaseEntry), result.restored_database_path);
        // Old folders are parked under "previous" in the temporary folder and vanish with it once
        // the restore is over.
        for (const QString &name : replaced)
            swap_folder(join(staging, name), join(target, name), join(join(temporary, QStringLiteral("previous")), name));
        // Deleted before the temporary folder: if the process ends in between, remove_leftovers
        // finds a staging folder without a marker and clears it.
        QFile::remove(marker);
        marked = false;
    } catch (...) {
        _remove_temporary_folder(temporary);
        // An error that was caught is reported to the caller, so the marker goes; it is meant for
        // a process that ended without getting here.
        if (marked)
            QFile::remove(marker);
        if (!target_existed)
            QDir().rmdir(target); // only when nothing was put there
        throw;
    }
    _remove_temporary_folder(temporary);

    // Stands outside the try: the replacement is complete, and an error from here does not undo
    // it.
    initialize_database(result.restored_database_path);
    return result;
}

// Returns the text to show the user when a restore was cut short, or nullopt when there is no
// marker or the restore is still running.
std::optional<QString> BackupService::finish_interrupted_restore(const std::optional<QString> &root) const {
    const QString target = root ? canonical_path(*root) : get_app_root();
    const QString marker = restore_marker_path(target);
    if (!QFileInfo(marker).isFile())
        return std::nullopt;

    // A marker that cannot be read or parsed leaves the map empty: no folder is then touched, but
    // the marker is removed and the user still gets the general notice.
    QVariantMap recorded;
    QFile file(marker);
    if (file.open(QIODevice::ReadOnly)) {
        if (const auto json = parse_json(file.readAll()); json && json->is_object())
            recorded = json->to_variant().toMap();
        file.close();
    }
    // The marker stores paths with native separators, so they are turned back before use.
    const QString temporary = canonical_path(QDir::fromNativeSeparators(recorded.value(QStringLiteral("temporary_folder")).toString()));
    // Only a staging folder of ours directly in the target is touched.
    const bool ours = !recorded.value(QStringLiteral("temporary_folder")).toString().isEmpty() &&
                      same_path(QFileInfo(temporary).absolutePath(), target) &&
                      QFileInfo(temporary).fileName().startsWith(kRestorePrefix) && QFileInfo(temporary).isDir() &&
                      !QFileInfo(temporary).isSymLink();
    if (ours) {
        // The marker is left in place as well, because it belongs to the restore still under way.
        if (is_folder_in_use(temporary))
            return std::nullopt; // another instance is restoring right now
        // The database is always replaced first: a folder that was set aside and not yet
        // replaced takes the staged one, so the folder matches the restored database.
        const QString staging = join(temporary, QStringLiteral("staging"));
        for (const QString &name : kReplacedFolders) {
            const QString staged = join(staging, name);
            const QString destination = join(target, name);
            // A destination that exists is left alone, whether it was already swapped or not yet
            // reached. Only one missing between the two renames is filled.
            if (!path_exists(destination) && QFileInfo(staged).isDir() && !QFileInfo(staged).isSymLink()) {
                // A folder that cannot be put in place must not keep the others from being tried
                // or the user from being told.
                try {
                    swap_folder(staged, destination, join(join(temporary, QStringLiteral("previous")), name));
                } catch (...) {
                }
            }
        }
        _remove_temporary_folder(temporary);
    }
    // Removed last, so that an interruption during this repair leads to another attempt at the
    // next start.
    QFile::remove(marker);
    return interrupted_restore_notice(recorded.value(QStringLiteral("archive_path")).toString(),
                                      recorded.value(QStringLiteral("safety_backup_path")).toString(),
                                      recorded.value(QStringLiteral("replaced_files_archive_path")).toString());
}

void BackupService::remove_leftovers() const {
    const auto remove_free_folders = [](const QString &parent, const QStringList &prefixes) {
        QStringList patterns;
        // Six single-character wildcards match the six characters QTemporaryDir puts in place of
        // "XXXXXX".
        for (const QString &prefix : prefixes)
            patterns << prefix + QStringLiteral("??????");
        bool any_in_use = false;
        const QFileInfoList entries =
            QDir(parent).entryInfoList(patterns, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            if (entry.isSymLink())
                continue;
            // The lock decides, not the folder's age: another instance's live folder is kept, and
            // one whose process has ended is removed.
            if (is_folder_in_use(entry.absoluteFilePath()))
                any_in_use = true;
            else
                _remove_temporary_folder(entry.absoluteFilePath());
        }
        return any_in_use;
    };
    // Clean-up is optional work, so any error ends it silently instead of reaching the caller.
    try {
        // A backup still running somewhere may be writing its archive right now.
        const bool backup_running = remove_free_folders(QDir::tempPath(), {kBackupPrefix, kRestorePrefix, kMigrationPrefix});
        const QString root = get_app_root();
        // A restore in progress keeps its marker; a staging folder without one is a leftover.
        if (!QFileInfo::exists(restore_marker_path(root)))
            remove_free_folders(root, {kRestorePrefix});
        // Partial archives carry no lock of their own. While any temporary folder is in use, a
        // file of that kind may be growing right now, so all are left for a later run.
        if (backup_running)
            return;
        // The default folder is always swept, because safety backups go there even when the user
        // chose another one. If the settings cannot be read, it is the only one.
        QStringList folders = {get_default_backup_root(root)};
        try {
            folders << canonical_path(expand_home(get_backup_settings().backup_folder_path));
        } catch (...) {
        }
        for (const QString &folder : folders)
            for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
                if (!entry.isSymLink() && is_partial_archive_name(entry.fileName()))
                    QFile::remove(entry.absoluteFilePath());
    } catch (...) {
    }
}
