#include "services/backup_service.h"

#include "database/init_db.h"
#include "database/sqlite_db.h"
#include "errors.h"
#include "platform/ordered_json.h"
#include "platform/zip_archive.h"
#include "services/date_utils.h"
#include "services/storage_paths.h"
#include "services/time_utils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace {

const QString kDatabaseEntry = QStringLiteral("data/stavlen.db");
const QString kManifestEntry = QStringLiteral("backup_manifest.json");
constexpr int kRetryPauseMs = 200;
constexpr int kReplaceAttempts = 10;

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

std::filesystem::path fs_path(const QString &path) { return std::filesystem::path(path.toStdU16String()); }

QString join(const QString &folder, const QString &name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

bool path_exists(const QString &path) {
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

const QRegularExpression &archive_name_pattern() {
    static const QRegularExpression pattern(QStringLiteral("^backup_[0-9]{8}_[0-9]{6}_[0-9]{6}\\.zip$"));
    return pattern;
}

// Our archives and the temporary files libzip writes beside them before the rename.
bool is_archive_or_partial_name(const QString &name) {
    static const QRegularExpression pattern(QStringLiteral("^backup_[0-9]{8}_[0-9]{6}_[0-9]{6}\\.zip(\\..+)?$"));
    return pattern.match(name).hasMatch();
}

// Files under folder at any depth, relative with "/", sorted. Links are not followed or
// listed. Archives lying directly in backup_folder are left out, so that a backup folder
// chosen inside an archived folder never ends up in its own archives.
QStringList list_files(const QString &folder, const QString &backup_folder) {
    QStringList files;
    if (!QFileInfo(folder).isDir())
        return files;
    const QDir base(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        if (is_archive_or_partial_name(fi.fileName()) && same_path(fi.absolutePath(), backup_folder))
            continue;
        files.append(base.relativeFilePath(fi.absoluteFilePath()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The clock gives milliseconds; the finer digits come from the system clock, and a name
// already taken moves on by one microsecond.
QString unique_archive_path(const QString &folder) {
    const QDateTime now = now_datetime();
    QDateTime second = now.addMSecs(-now.time().msec());
    const auto since_epoch =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
    int micros = now.time().msec() * 1000 + int(since_epoch.count() % 1000);
    while (true) {
        const QString path = join(folder, BackupService::archive_file_name(second, micros));
        if (!path_exists(path))
            return path;
        if (++micros >= 1'000'000) {
            micros = 0;
            second = second.addSecs(1);
        }
    }
}

[[noreturn]] void throw_engine_error(sqlite3 *db, int code) {
    QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    if (text.isEmpty() || text == u"not an error")
        text = QString::fromUtf8(sqlite3_errstr(code));
    throw DatabaseError(text, code);
}

// The file is not a database, or one too damaged for the engine to read.
bool is_unreadable_database(const DatabaseError &e) {
    const int primary = e.code() & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// The engine's online backup of the whole main database of `from` into `to`.
// busy_waits: how many times a locked database is waited for (0.1 s each).
void copy_through_engine(sqlite3 *from, sqlite3 *to, int busy_waits) {
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        throw_engine_error(to, sqlite3_errcode(to));
    int rc = SQLITE_OK;
    int waits = 0;
    while (true) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc == SQLITE_DONE)
            break;
        const int primary = rc & 0xff;
        if ((primary == SQLITE_BUSY || primary == SQLITE_LOCKED) && waits++ < busy_waits) {
            sqlite3_sleep(100);
            continue;
        }
        break;
    }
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
    if (std::filesystem::is_directory(std::filesystem::symlink_status(to, ec)))
        throw DataStorageError(
            QStringLiteral("Не удалось скопировать файл %1: на его месте находится папка %2.").arg(native(source), native(target)));
    ec.clear();
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        throw DataStorageError(QStringLiteral("Не удалось скопировать файл %1 в %2:\n%3")
                                   .arg(native(source), native(target), QString::fromLocal8Bit(ec.message().c_str())));
    const auto modified = std::filesystem::last_write_time(from, ec);
    if (!ec)
        std::filesystem::last_write_time(to, modified, ec);
}

void remove_stale_journals(const QString &database_path);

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
    const QString temporary = target + QStringLiteral(".restoring");
    copy_file_replacing(source, temporary);
    remove_stale_journals(target); // a journal of the damaged file must never be played into the new one
    std::error_code ec;
    std::filesystem::rename(fs_path(temporary), fs_path(target), ec);
    if (ec) {
        std::filesystem::remove(fs_path(temporary), ec);
        throw BackupRestoreError(QStringLiteral("Не удалось заменить повреждённую базу данных %1.").arg(native(target)));
    }
    remove_stale_journals(target);
}

void transfer_path(const QString &source, const QString &target, bool allow_move) {
    const QFileInfo src(source);
    if (src.isSymLink() || !src.exists())
        return;
    ensure_directory(QFileInfo(target).absolutePath());
    if (allow_move && !path_exists(target) && QDir().rename(source, target))
        return;
    if (!src.isDir()) {
        copy_file_replacing(source, target);
        return;
    }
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
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(database_path + QLatin1String(suffix));
}

QString frequency_key(const QString &label) {
    for (const BackupFrequencyOption &option : BACKUP_FREQUENCY_OPTIONS)
        if (option.label == label || option.key == label)
            return option.key;
    return BACKUP_FREQUENCY_OPTIONS.first().key;
}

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

void stage_extracted(const QString &extracted, const QString &staging) {
    ensure_directory(staging);
    if (path_exists(join(extracted, kDatabaseEntry))) {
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
    BackupService::_move_path(top_database, join(staging, kDatabaseEntry));
    for (const QString &name : {QStringLiteral("attachments"), QStringLiteral("templates"), QStringLiteral("exports"),
                                QStringLiteral("data")}) {
        const QString folder = join(extracted, name);
        if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
            BackupService::_move_path(folder, join(staging, name));
    }
}

void validate_staged_database(const QString &database_path) {
    if (!QFileInfo(database_path).isFile())
        throw BackupRestoreError(QStringLiteral("В архиве не найдена база данных: %1").arg(native(database_path)));
    QStringList missing;
    try {
        missing = BackupService::_missing_required_tables(database_path);
    } catch (const DatabaseError &e) {
        throw BackupRestoreError(QStringLiteral("Архив содержит повреждённую или чужую базу данных.") + u'\n' + e.message());
    }
    if (!missing.isEmpty())
        throw BackupRestoreError(QStringLiteral("Архив не похож на рабочую базу данных Stavlen. Не найдены таблицы: %1.")
                                     .arg(missing.join(QStringLiteral(", "))));
}

} // namespace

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
    BackupSettings settings = settings_repository.get_backup_settings();
    if (settings.backup_folder_path.trimmed().isEmpty())
        settings.backup_folder_path = native(get_default_backup_root());
    return settings;
}

void BackupService::save_backup_settings(const BackupSettings &settings) const {
    BackupSettings stored = settings;
    stored.backup_folder_path = settings.backup_folder_path.trimmed();
    if (!stored.backup_folder_path.isEmpty() && same_path(stored.backup_folder_path, get_default_backup_root()))
        stored.backup_folder_path.clear();
    settings_repository.save_backup_settings(stored);
}

// ---------------------------------------------------------------- names and pruning

QString BackupService::archive_file_name(const QDateTime &moment, int microseconds) {
    return QStringLiteral("backup_%1_%2.zip")
        .arg(moment.toString(QStringLiteral("yyyyMMdd_HHmmss")))
        .arg(microseconds, 6, 10, QLatin1Char('0'));
}

bool BackupService::is_backup_archive_name(const QString &file_name) {
    return archive_name_pattern().match(file_name).hasMatch();
}

void BackupService::_prune_old_backups(const QString &folder, int max_copies) {
    const int keep = std::max(1, max_copies);
    struct Candidate {
        std::filesystem::file_time_type modified;
        QString name;
        QString path;
    };
    std::vector<Candidate> candidates;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isFile() || !is_backup_archive_name(entry.fileName()))
            continue;
        std::error_code ec;
        const auto modified = std::filesystem::last_write_time(fs_path(entry.absoluteFilePath()), ec);
        if (ec)
            continue;
        candidates.push_back({modified, entry.fileName(), entry.absoluteFilePath()});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.modified != b.modified)
            return a.modified > b.modified;
        return a.name > b.name;
    });
    for (std::size_t i = std::size_t(keep); i < candidates.size(); ++i)
        QFile::remove(candidates[i].path);
}

// ---------------------------------------------------------------- file helpers

void BackupService::_remove_path_with_retry(const QString &path, int attempts) {
    const QFileInfo fi(path);
    if (!fi.exists() && !fi.isSymLink())
        return;
    const bool is_dir = fi.isDir() && !fi.isSymLink();
    for (int i = 0; i < attempts; ++i) {
        const bool ok = is_dir ? QDir(path).removeRecursively() : QFile::remove(path);
        if (ok || !path_exists(path))
            return;
        if (i + 1 < attempts)
            QThread::msleep(kRetryPauseMs);
    }
    if (is_dir) {
        std::error_code ec;
        std::filesystem::remove_all(fs_path(path), ec);
        return;
    }
    QFile file(path);
    if (!file.remove())
        throw DataStorageError(QStringLiteral("Не удалось удалить файл %1:\n%2").arg(native(path), file.errorString()));
}

QString BackupService::_make_temporary_folder(const QString &prefix) {
    QTemporaryDir dir(QDir::tempPath() + u'/' + prefix + QStringLiteral("XXXXXX"));
    if (!dir.isValid())
        throw DataStorageError(QStringLiteral("Не удалось создать временную папку:\n%1").arg(dir.errorString()));
    dir.setAutoRemove(false);
    return dir.path();
}

void BackupService::_remove_temporary_folder(const QString &path) {
    try {
        _remove_path_with_retry(path, 5);
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove_all(fs_path(path), ec);
    }
}

void BackupService::_copy_path(const QString &source, const QString &target) { transfer_path(source, target, false); }

void BackupService::_move_path(const QString &source, const QString &target) { transfer_path(source, target, true); }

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
    std::sort(missing.begin(), missing.end());
    return missing;
}

void BackupService::_replace_database_file(const QString &staged_path, const QString &target_path) {
    ensure_directory(QFileInfo(target_path).absolutePath());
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
    throw BackupRestoreError(
        QStringLiteral("Не удалось восстановить базу данных %1: файл занят другой программой или недоступен для "
                       "записи. Рабочие данные не изменены. Закройте другие окна программы и повторите восстановление.")
            .arg(native(target_path)) +
        u'\n' + last_error);
}

// ---------------------------------------------------------------- backup

QString BackupService::create_backup_now(const BackupRequest &request) const {
    const QString current = get_app_root();
    const QString source = request.source_root ? canonical_path(*request.source_root) : current;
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
    const bool include_attachments = request.include_attachments.value_or(settings.backup_include_attachments);
    const QString backup_folder = ensure_directory(canonical_path(settings.backup_folder_path));
    const QString archive = unique_archive_path(backup_folder);
    const QString database = get_database_path(source);

    try {
        const QString temporary = _make_temporary_folder(QStringLiteral("stavlen-backup-"));
        try {
            if (!QFileInfo(database).isFile())
                throw DataStorageError(QStringLiteral("База данных не найдена: %1").arg(native(database)));
            const QString snapshot = join(temporary, QStringLiteral("stavlen.db"));
            try {
                _snapshot_database(database, snapshot);
            } catch (const DatabaseError &e) {
                // Before a restore the damaged database is exactly what is being replaced:
                // keep its bytes as the way back instead of refusing the restore.
                if (request.reason != QStringLiteral("before_restore") || !is_unreadable_database(e))
                    throw;
                copy_file_replacing(database, snapshot);
            }

            const QString templates = get_templates_root(source);
            const QString exports = get_exports_root(source);
            QList<QPair<QString, QString>> folders = {{QStringLiteral("templates"), templates},
                                                      {QStringLiteral("exports"), exports}};
            if (include_attachments)
                folders.append({QStringLiteral("attachments"), get_attachments_root(source)});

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

        if (request.record_success && !explicit_paths) {
            settings.backup_last_success_at = now_timestamp();
            save_backup_settings(settings);
        }
        if (request.prune_old_backups)
            _prune_old_backups(backup_folder, settings.backup_max_copies);
    } catch (...) {
        QFile::remove(archive);
        throw;
    }
    return archive;
}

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
        const auto last = stamp.isEmpty() ? std::nullopt : parse_iso_datetime(stamp);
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

    if (request.create_safety_backup && path_exists(result.restored_database_path)) {
        BackupRequest safety;
        safety.source_root = target;
        safety.destination_dir = get_default_backup_root(target);
        safety.include_attachments = true;
        safety.record_success = false;
        safety.prune_old_backups = false;
        safety.reason = QStringLiteral("before_restore");
        result.safety_backup_path = create_backup_now(safety);
    }

    const QString temporary = _make_temporary_folder(QStringLiteral("stavlen-restore-"));
    try {
        const QString extracted = join(temporary, QStringLiteral("extracted"));
        const QString staging = join(temporary, QStringLiteral("staging"));
        extract_archive(archive, extracted);
        stage_extracted(extracted, staging);
        validate_staged_database(join(staging, kDatabaseEntry));

        _replace_database_file(join(staging, kDatabaseEntry), result.restored_database_path);
        for (const QString &name : {QStringLiteral("attachments"), QStringLiteral("templates"), QStringLiteral("exports")}) {
            const QString staged = join(staging, name);
            const QFileInfo fi(staged);
            if (!fi.isDir() || fi.isSymLink())
                continue;
            const QString destination = join(target, name);
            _remove_path_with_retry(destination);
            _move_path(staged, destination);
        }
    } catch (...) {
        _remove_temporary_folder(temporary);
        throw;
    }
    _remove_temporary_folder(temporary);

    initialize_database(result.restored_database_path);
    return result;
}
