#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// Where the working data folder is and how it is laid out. Every call resolves
// the folder anew from the environment and the storage state file.
using OptionalPath = std::optional<QString>;

// True when the executable lies in an installed program folder, which holds the marker the
// install rules put beside it; a run from a build folder, wherever it lies, is a development run.
bool is_frozen_runtime();
QString get_local_app_data_root();
QString get_local_product_root();
QString get_local_config_root();
QString get_storage_state_path();
QVariantMap load_storage_state();
void save_storage_state(const QVariantMap &state);
OptionalPath get_selected_working_data_root();
void set_selected_working_data_root(const OptionalPath &path);
QString get_default_working_data_root();
QString get_app_root();
QString resolve_working_data_root(const OptionalPath &root = std::nullopt);
QString get_bundle_root();
QString get_install_root();
QString get_bundle_path(const QString &path);
QString ensure_directory(const QString &path);
bool is_path_within(const QString &path, const QString &parent);

// Managed paths; none of them creates anything.
QString get_database_path(const OptionalPath &root = std::nullopt);
QString get_attachments_root(const OptionalPath &root = std::nullopt);
QString get_default_backup_root(const OptionalPath &root = std::nullopt);
QString get_templates_root(const OptionalPath &root = std::nullopt);
QString get_system_templates_root(const OptionalPath &root = std::nullopt);
QString get_custom_templates_root(const OptionalPath &root = std::nullopt);
QString get_exports_root(const OptionalPath &root = std::nullopt);
// Keys: root, database, attachments, backups, templates, exports.
QVariantMap get_managed_storage_roots(const OptionalPath &root = std::nullopt);
// The keys of get_managed_storage_roots but `root`, in the order their content is copied.
inline const QStringList MANAGED_STORAGE_KEYS = {QStringLiteral("database"), QStringLiteral("attachments"),
                                                 QStringLiteral("backups"), QStringLiteral("templates"),
                                                 QStringLiteral("exports")};

bool has_storage_environment_override();
OptionalPath get_database_environment_override();
QString get_storage_source_label();
QString get_storage_environment_notice();

// Path helpers shared by the storage code.
// A leading "~" (alone, or before a separator) becomes the home folder.
QString expand_home(const QString &path);
// Absolute form with "~" expanded and links resolved, also for paths that do not exist yet;
// '/' separators.
QString canonical_path(const QString &path);
// Equal after canonical_path; without regard to case on Windows only.
bool same_path(const QString &a, const QString &b);
