#pragma once

#include "repositories/settings_repository.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The tables whose presence makes a database one of this program's.
inline const QStringList REQUIRED_APPLICATION_TABLES = {
    QStringLiteral("settings"),  QStringLiteral("employees"),          QStringLiteral("employers"),
    QStringLiteral("locations"), QStringLiteral("employment_records"),
};

// The content of backup_manifest.json, written last into every archive.
struct BackupManifest {
    int format_version = 2;
    QString created_at;
    QString reason;
    QString source_root;
    QString database_relative_path;
    bool includes_attachments = false;
    bool includes_templates = false;
    bool includes_exports = false;

    // JSON with the keys in their fixed order, two-space indentation, raw UTF-8.
    QByteArray to_json() const;
};

struct RestoreResult {
    QString restored_root;
    QString restored_database_path;
    std::optional<QString> safety_backup_path;
    QString archive_path;
    // Made instead of the safety backup when the target had no database but held files that
    // the restore replaced (attachments, templates, exports); in its data/backups.
    std::optional<QString> replaced_files_archive_path;
};

// What create_backup_now is asked for; every member is optional.
struct BackupRequest {
    std::optional<QString> source_root = std::nullopt;      // default: the current working data folder
    std::optional<QString> destination_dir = std::nullopt;  // default: the configured backup folder
    std::optional<bool> include_attachments = std::nullopt; // default: the setting
    bool record_success = true;
    bool prune_old_backups = true;
    QString reason = QStringLiteral("manual");
};

struct RestoreRequest {
    std::optional<QString> target_root = std::nullopt; // default: the current working data folder
    bool create_safety_backup = true;
};

// Tests only: called during a restore after each managed folder of the target was set
// aside, with the folder's name, so that a test can end the process at that moment.
void set_restore_step_hook_for_tests(std::function<void(const QString &)> hook);

// ZIP backups of a working data folder, their schedule and pruning, and restore
// through a checked staging copy.
class BackupService {
public:
    SettingsRepository settings_repository;

    // The stored settings; an empty folder reads as the default backup folder of the
    // current working data folder.
    BackupSettings get_backup_settings() const;
    // The default backup folder of the current working data folder is stored as the empty
    // text, so that a database moved to another folder keeps backing up into its own folder.
    void save_backup_settings(const BackupSettings &settings) const;

    // The path of the new archive. On failure no archive stays behind.
    QString create_backup_now(const BackupRequest &request = {}) const;
    // Extracts, stages and checks the archive in a folder inside the target, so that every
    // refusal comes before the safety backup (or the copy of replaced files) is made; then
    // replaces the database and swaps each staged folder in by rename, with a marker beside
    // the database meanwhile for finish_interrupted_restore.
    RestoreResult restore_backup(const QString &archive_path, const RestoreRequest &request = {}) const;
    // The archive made, or nullopt when none was due.
    std::optional<QString> run_scheduled_backup_if_needed() const;

    // At start, before anything reads the folder: when a restore into it was cut off (the
    // process ended while replacing), puts the staged folders that were already set aside
    // into place, removes the staging folder and returns the notice for the user, which
    // names the copy to go back to. nullopt when no restore was cut off.
    std::optional<QString> finish_interrupted_restore(const std::optional<QString> &root = std::nullopt) const;
    // Removes what interrupted backups and restores left behind, only under the names this
    // program makes: temporary folders of operations no running process holds, partial
    // archives in the backup folders. Never throws.
    void remove_leftovers() const;

    // "backup_YYYYMMDD_HHMMSS_ffffff.zip" for that moment.
    static QString archive_file_name(const QDateTime &moment, int microseconds);
    // "replaced_files_YYYYMMDD_HHMMSS_ffffff.zip": never taken by pruning.
    static QString replaced_files_archive_name(const QDateTime &moment, int microseconds);
    // Whether the whole name is one of our archive names.
    static bool is_backup_archive_name(const QString &file_name);
    // Keeps the newest max_copies (at least 1) of our archives directly in folder and deletes
    // the rest. Folders and other files are never touched; a failed deletion is skipped.
    static void _prune_old_backups(const QString &folder, int max_copies);
    // Copies the staged database into the target through the engine. A target held by
    // another connection is never written over: after the retries it fails with a
    // BackupRestoreError.
    static void _replace_database_file(const QString &staged_path, const QString &target_path);
    // Nothing when the path does not exist; a folder goes with its content. Retries with
    // pauses of 0.2 s; a file that cannot be deleted in the end raises a DataStorageError.
    static void _remove_path_with_retry(const QString &path, int attempts = 10);

    // File helpers shared with the storage service.
    // A fresh folder whose name begins with prefix, in the system's temporary area or in
    // parent. It holds a lock while it is in use, so that remove_leftovers of another
    // running instance leaves it alone.
    static QString _make_temporary_folder(const QString &prefix, const QString &parent = {});
    // Releases the lock, then five attempts 0.2 s apart, then removal that ignores errors.
    // Never throws.
    static void _remove_temporary_folder(const QString &path);
    // Copies a file or a folder tree to target: folders merged, files of the same name
    // replaced, modification times kept, links skipped.
    static void _copy_path(const QString &source, const QString &target);
    // As _copy_path, but moves where the file system allows it (within one volume).
    static void _move_path(const QString &source, const QString &target);
    // The engine's online-backup copy of the database at source into a new file at target.
    static void _snapshot_database(const QString &source, const QString &target);
    // The table names missing from REQUIRED_APPLICATION_TABLES, in alphabetical order.
    // Opens the file read-only; engine errors reach the caller.
    static QStringList _missing_required_tables(const QString &database_path);
};
