#pragma once

#include "services/backup_service.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// What one folder holds, as far as the storage service cares.
struct RootSnapshot {
    QString root;
    QString database_path;
    QMap<QString, qint64> database_user_counts; // empty: no usable database
    bool has_app_data = false;
    bool has_user_content = false;
    bool has_attachment_files = false;
    bool has_backup_files = false;
    bool has_custom_templates = false;
    bool has_exports = false;

    qint64 primary_record_count() const;
};

struct StartupStorageResult {
    bool migrated = false;
    QString info_message;
    QString warning_message;
};

struct StorageOverview {
    QString working_root;
    QString database_path;
    QString attachments_root;
    QString backup_root;
    QString templates_root;
    QString exports_root;
    QString install_root;
    QString default_working_root;
    std::optional<QString> selected_working_root;
    QString storage_source_label;
    QString environment_notice;
    std::optional<QString> database_override_path;
    bool is_using_safe_default = false;
    bool is_inside_install_root = false;
    bool has_app_data = false;
};

struct WorkingDirectoryValidation {
    QString working_root;
    QString database_path;
    bool created_new_database = false;
    bool is_current_root = false;
};

struct WorkingDirectorySwitchResult {
    bool changed = false;
    QString working_root;
    QString database_path;
    std::optional<QString> backup_path;
    bool created_new_database = false;
};

struct LegacyMigrationResult {
    QString backup_path;
    QString legacy_root;
    QString target_root;
};

// The working data folder as a whole: start-up take-over or migration of an older folder,
// the storage overview, validation of and switch to another folder, manual backup and restore.
class DataStorageService {
public:
    static inline const QStringList PRIMARY_TABLES = {
        QStringLiteral("employees"),
        QStringLiteral("employers"),
        QStringLiteral("locations"),
        QStringLiteral("employment_records"),
    };
    // The primary tables, then the two more whose rows count as user data.
    static inline const QStringList COUNTED_TABLES = {
        QStringLiteral("employees"),          QStringLiteral("employers"),           QStringLiteral("locations"),
        QStringLiteral("employment_records"), QStringLiteral("generated_documents"), QStringLiteral("deadlines"),
    };

    explicit DataStorageService(std::shared_ptr<BackupService> backup_service = nullptr);

    std::shared_ptr<BackupService> backup_service;

    StorageOverview get_storage_overview() const;
    StartupStorageResult prepare_startup_storage() const;
    // Creates the folder and creates or upgrades its database; raises
    // WorkingDirectoryValidationError with the reason for a folder that cannot be used.
    WorkingDirectoryValidation validate_working_directory(const QString &path) const;
    QString create_manual_backup() const;
    RestoreResult restore_backup(const QString &archive_path) const;
    WorkingDirectorySwitchResult switch_working_directory(const QString &path) const;

    static RootSnapshot _inspect_root(const QString &root);
    static QMap<QString, qint64> _get_database_user_counts(const QString &database_path);
    static qint64 _get_snapshot_signal_score(const RootSnapshot &snapshot);
    static bool _should_prefer_legacy_root(const RootSnapshot &legacy, const RootSnapshot &current);
    // Installation folder, resource folder, Programs/Ortavin/Kadrion of the local
    // application-data folder; without the default folder and repeats.
    static QStringList _iter_legacy_root_candidates(const QString &default_root);
    static std::optional<RootSnapshot> _find_legacy_working_root(const QString &default_root);
    // Database file, attachments, data/backups, templates, exports; folders merged.
    static void _copy_managed_content(const QString &source_root, const QString &target_root);
    // Raises WorkingDirectoryValidationError when the file is missing, unreadable or foreign.
    static void _validate_database_file(const QString &database_path);
    LegacyMigrationResult _migrate_legacy_root(const QString &legacy_root, const QString &target_root) const;
};
