/*
 * Decides which folder holds the program's working data and moves the program between such
 * folders. At start-up, older folders are inspected into RootSnapshot values, the best is compared
 * with the current one, and its data is then either copied to the default folder or that folder is
 * selected where it stands. A user-requested switch validates the new folder, makes a backup,
 * changes the stored selection and prepares the new root, undoing the selection on failure. That
 * stored selection is the state these paths share: get_app_root is read again after it changes. An
 * environment override blocks both start-up handling and switching.
 */
#include "services/data_storage_service.h"

#include "database/init_db.h"
#include "database/sqlite_db.h"
#include "errors.h"
#include "platform/path_utils.h"
#include "services/storage_paths.h"
#include "services/template_folders_hook.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace {

// Stops at the first match, so a large tree is not walked in full. Hidden files count, symbolic
// links do not, and a tree of empty folders gives false.
bool has_any_file(const QString &folder) {
    if (!QFileInfo(folder).isDir())
        return false;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    return it.hasNext();
}

// The managed paths of root for the given keys of get_managed_storage_roots, in their order.
QStringList managed_paths(const QString &root, const QStringList &keys = MANAGED_STORAGE_KEYS) {
    // A key missing from the map yields an empty string instead of being dropped, so the result
    // has one entry for each key. _copy_managed_content needs this to pair source and target by
    // index.
    const QVariantMap roots = get_managed_storage_roots(root);
    QStringList paths;
    for (const QString &key : keys)
        paths.append(roots.value(key).toString());
    return paths;
}

// The managed folders but the database, whose presence without a database marks a folder
// used by the program.
QStringList managed_folder_keys() {
    QStringList keys = MANAGED_STORAGE_KEYS;
    keys.removeAll(QStringLiteral("database"));
    return keys;
}

// The managed paths whose mere presence shows that a folder was used by the program.
QStringList app_data_paths(const QString &root) { return managed_paths(root); }

// Tests existence only: an empty attachments folder is enough. Whether there is anything worth
// keeping is a separate question, answered by has_user_content in _inspect_root.
bool has_app_data(const QString &root) {
    const QStringList paths = app_data_paths(root);
    return std::any_of(paths.begin(), paths.end(), path_exists);
}

// UserError carries its text as a QString, which is taken directly; for other exceptions what() is
// read as UTF-8. The result becomes the reason shown in the failed-migration warning.
QString error_text(const std::exception &e) {
    if (const auto *user = dynamic_cast<const UserError *>(&e))
        return user->message();
    return QString::fromUtf8(e.what());
}

QString message_taken_over(const QString &legacy_root) {
    return QStringList{
        QStringLiteral("Обнаружен прежний рабочий каталог с данными. Программа продолжит использовать его, чтобы не "
                       "открыть новый пустой контур."),
        QString(),
        QStringLiteral("Рабочий каталог:"),
        native(legacy_root),
    }
        .join(u'\n');
}

QString message_migrated(const LegacyMigrationResult &migration) {
    return QStringList{
        QStringLiteral("Рабочие данные автоматически перенесены в безопасный каталог пользователя."),
        QString(),
        QStringLiteral("Старый каталог:"),
        native(migration.legacy_root),
        QString(),
        QStringLiteral("Новый каталог:"),
        native(migration.target_root),
        QString(),
        QStringLiteral("Резервная копия перед переносом:"),
        native(migration.backup_path),
    }
        .join(u'\n');
}

QString message_migration_failed(const QString &legacy_root, const QString &reason) {
    return QStringList{
        QStringLiteral("Не удалось автоматически перенести рабочие данные в безопасный каталог."),
        QString(),
        QStringLiteral("Программа продолжит использовать прежний каталог:"),
        native(legacy_root),
        QString(),
        QStringLiteral("Причина:"),
        reason,
    }
        .join(u'\n');
}

} // namespace

// Tables absent from the map count as 0, so a folder without a usable database gives the same
// total as one whose primary tables are empty.
qint64 RootSnapshot::primary_record_count() const {
    qint64 total = 0;
    for (const QString &table : DataStorageService::PRIMARY_TABLES)
        total += database_user_counts.value(table, 0);
    return total;
}

// A null argument is replaced by a new BackupService, since backup, restore, migration and
// switching all dereference the pointer without a check.
DataStorageService::DataStorageService(std::shared_ptr<BackupService> service)
    : backup_service(service ? std::move(service) : std::make_shared<BackupService>()) {}

// ---------------------------------------------------------------- inspection

QMap<QString, qint64> DataStorageService::_get_database_user_counts(const QString &database_path) {
    // The database is opened read-only because this also runs on folders that are merely
    // candidates, and inspecting them must not alter them.
    QMap<QString, qint64> counts;
    if (!QFileInfo(database_path).isFile())
        return counts;
    try {
        SqliteConnection db = SqliteConnection::open(database_path, SqliteConnection::Mode::ReadOnly);
        const QStringList tables = db.table_names();
        // One absent primary table makes the whole database unusable here: the map comes back
        // empty, not partly filled.
        for (const QString &table : PRIMARY_TABLES)
            if (!tables.contains(table))
                return {};
        // The tables beyond the primary ones are optional. If one is absent it gets no entry, and
        // readers of the map treat it as 0.
        for (const QString &table : COUNTED_TABLES)
            if (tables.contains(table))
                counts.insert(table, db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).toLongLong());
    } catch (const DatabaseError &) {
        // An error halfway through discards the counts already read, so a damaged database is not
        // ranked by a partial total.
        return {};
    }
    return counts;
}

// The root is made canonical first and the other paths are derived from it, so snapshots can be
// compared and their root stored as the selection.
RootSnapshot DataStorageService::_inspect_root(const QString &root) {
    RootSnapshot s;
    s.root = canonical_path(root);
    s.database_path = get_database_path(s.root);
    s.database_user_counts = _get_database_user_counts(s.database_path);
    s.has_app_data = has_app_data(s.root);
    s.has_attachment_files = has_any_file(get_attachments_root(s.root));
    s.has_backup_files = has_any_file(get_default_backup_root(s.root));
    s.has_custom_templates = has_any_file(get_custom_templates_root(s.root));
    s.has_exports = has_any_file(get_exports_root(s.root));
    // Backups are left out of user content on purpose: a folder holding only backups ranks below
    // one with rows, attachments, templates or exports.
    const bool has_rows = std::any_of(s.database_user_counts.cbegin(), s.database_user_counts.cend(),
                                      [](qint64 count) { return count > 0; });
    s.has_user_content = has_rows || s.has_attachment_files || s.has_custom_templates || s.has_exports;
    return s;
}

// Each counted row adds 1 and each kind of file a fixed bonus, however many files there are. For
// example, 3 employees, attachments and exports give 3 + 100 + 25 = 128. The score serves only to
// compare two folders.
qint64 DataStorageService::_get_snapshot_signal_score(const RootSnapshot &snapshot) {
    qint64 score = 0;
    for (const QString &table : COUNTED_TABLES)
        score += snapshot.database_user_counts.value(table, 0);
    if (snapshot.has_attachment_files)
        score += 100;
    if (snapshot.has_custom_templates)
        score += 50;
    if (snapshot.has_exports)
        score += 25;
    if (snapshot.has_backup_files)
        score += 15;
    return score;
}

// A single primary row in the current folder settles the matter in its favour, however much the
// older one holds. With none there, 2 employees in the older folder win at once; if it has none
// either, the scores decide, so templates alone (50) beat an empty folder (0).
bool DataStorageService::_should_prefer_legacy_root(const RootSnapshot &legacy, const RootSnapshot &current) {
    if (!legacy.has_app_data)
        return false;
    if (current.primary_record_count() > 0)
        return false;
    if (legacy.primary_record_count() > current.primary_record_count())
        return true;
    // The comparison is strict, so on a tie the program stays with the current folder.
    return _get_snapshot_signal_score(legacy) > _get_snapshot_signal_score(current);
}

QStringList DataStorageService::_iter_legacy_root_candidates(const QString &default_root) {
    const QStringList raw = {
        get_install_root(),
        get_bundle_root(),
        join(get_local_app_data_root(), QStringLiteral("Programs/Ortavin/Kadrion")),
    };
    QStringList candidates;
    for (const QString &path : raw) {
        // Paths are made canonical before they are compared, so different spellings of one folder
        // do not produce two candidates. The list order matters later, as it breaks ties in
        // _find_legacy_working_root.
        const QString candidate = canonical_path(path);
        if (same_path(candidate, default_root))
            continue;
        if (std::any_of(candidates.begin(), candidates.end(), [&](const QString &c) { return same_path(c, candidate); }))
            continue;
        candidates.append(candidate);
    }
    return candidates;
}

std::optional<RootSnapshot> DataStorageService::_find_legacy_working_root(const QString &default_root) {
    std::optional<RootSnapshot> best;
    int best_priority = 0;
    for (const QString &candidate : _iter_legacy_root_candidates(default_root)) {
        RootSnapshot snapshot = _inspect_root(candidate);
        if (!snapshot.has_app_data)
            continue;
        // User content ranks 3, backups alone 2, bare managed paths 1. With candidates ranked 1, 3
        // and 3, the second is chosen: the strict comparison below lets a later folder win only
        // with a higher rank.
        const int priority = snapshot.has_user_content ? 3 : snapshot.has_backup_files ? 2 : 1;
        if (priority > best_priority) {
            best_priority = priority;
            best = std::move(snapshot);
        }
    }
    return best;
}

// ---------------------------------------------------------------- copying and validation

void DataStorageService::_copy_managed_content(const QString &source_root, const QString &target_root) {
    // Both lists come from the same keys in the same order, so index i names the same managed item
    // on each side.
    const QStringList sources = managed_paths(source_root);
    const QStringList targets = managed_paths(target_root);
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QFileInfo fi(sources[i]);
        // Items absent from the source are skipped, which lets a partly filled folder be copied. A
        // managed path that is itself a symbolic link is not followed, so data outside the root is
        // not pulled in.
        if (!fi.exists() || fi.isSymLink())
            continue;
        BackupService::_copy_path(sources[i], targets[i]);
    }
}

// Three failures end in the same exception type with different texts: no file, a file that cannot
// be read as a database, and a readable database lacking required tables. Callers therefore handle
// one type and can show its message.
void DataStorageService::_validate_database_file(const QString &database_path) {
    if (!QFileInfo(database_path).isFile())
        throw WorkingDirectoryValidationError(QStringLiteral("База данных не найдена: %1").arg(native(database_path)));
    QStringList missing;
    try {
        missing = BackupService::_missing_required_tables(database_path);
    } catch (const DatabaseError &e) {
        throw WorkingDirectoryValidationError(QStringLiteral("Файл базы данных повреждён или не относится к Stavlen.") +
                                              u'\n' + e.message());
    }
    if (!missing.isEmpty())
        throw WorkingDirectoryValidationError(
            QStringLiteral("Выбранный каталог содержит чужую или несовместимую базу данных. Не найдены таблицы: %1.")
                .arg(missing.join(QStringLiteral(", "))));
}

LegacyMigrationResult DataStorageService::_migrate_legacy_root(const QString &legacy_root,
                                                               const QString &target_root) const {
    // Checked before the backup and the copying, so an unusable old database stops the migration
    // before this method writes anything to the target.
    _validate_database_file(get_database_path(legacy_root));

    BackupRequest request;
    request.source_root = legacy_root;
    // The backup of the old folder is placed in the backup folder of the new one, where it sits
    // beside the migrated data.
    request.destination_dir = get_default_backup_root(target_root);
    request.include_attachments = true;
    request.record_success = false;
    request.prune_old_backups = false;
    request.reason = QStringLiteral("legacy_storage_migration");
    // The backup is made while the result is being built, ahead of any copying. If it throws, no
    // managed content has been copied.
    LegacyMigrationResult result{backup_service->create_backup_now(request), legacy_root, target_root};

    // Created outside the try block: if this call throws, there is no folder name to clean up.
    const QString temporary = BackupService::_make_temporary_folder(QStringLiteral("stavlen-storage-migration-"));
    try {
        const QString staging = join(temporary, QStringLiteral("staging"));
        // Data goes through a staging folder so that the copy, and not just the original, is
        // validated before it reaches the target. A database spoiled in copying stops the
        // migration here.
        _copy_managed_content(legacy_root, staging);
        _validate_database_file(get_database_path(staging));
        _copy_managed_content(staging, target_root);
    } catch (...) {
        // Cleanup runs for exceptions of every type, and the original one is passed on;
        // prepare_startup_storage turns it into a warning.
        BackupService::_remove_temporary_folder(temporary);
        throw;
    }
    BackupService::_remove_temporary_folder(temporary);
    return result;
}

// ---------------------------------------------------------------- operations

StorageOverview DataStorageService::get_storage_overview() const {
    StorageOverview o;
    const QVariantMap roots = get_managed_storage_roots(get_app_root());
    o.working_root = roots.value(QStringLiteral("root")).toString();
    o.database_path = roots.value(QStringLiteral("database")).toString();
    o.attachments_root = roots.value(QStringLiteral("attachments")).toString();
    o.backup_root = roots.value(QStringLiteral("backups")).toString();
    o.templates_root = roots.value(QStringLiteral("templates")).toString();
    o.exports_root = roots.value(QStringLiteral("exports")).toString();
    o.install_root = get_install_root();
    o.default_working_root = get_default_working_data_root();
    o.selected_working_root = get_selected_working_data_root();
    o.storage_source_label = get_storage_source_label();
    o.environment_notice = get_storage_environment_notice();
    o.database_override_path = get_database_environment_override();
    // All three conditions must hold. A folder chosen explicitly does not count as the default,
    // even when its path equals the default one.
    o.is_using_safe_default = !has_storage_environment_override() && !o.selected_working_root &&
                              same_path(o.working_root, o.default_working_root);
    o.is_inside_install_root = is_path_within(o.working_root, o.install_root);
    o.has_app_data = has_app_data(o.working_root);
    return o;
}

StartupStorageResult DataStorageService::prepare_startup_storage() const {
    // A folder fixed by the environment takes precedence over older data. The empty result means
    // no migration and no message to show.
    if (has_storage_environment_override())
        return {};
    const QString current_root = get_app_root();
    const QString default_root = get_default_working_data_root();
    // Most starts find no older folder: the current one is inspected only when there is one.
    const std::optional<RootSnapshot> legacy = _find_legacy_working_root(default_root);
    // An older folder that is already the current one needs no action, as happens on starts after
    // it was taken over through the selection.
    if (!legacy || same_path(legacy->root, current_root))
        return {};
    const RootSnapshot current = _inspect_root(current_root);
    if (!_should_prefer_legacy_root(*legacy, current))
        return {};

    // Files are migrated only into the default folder, and only if it has no user content, so two
    // data sets are not mixed. For instance, a current folder with no employees but one row in
    // deadlines has user content; an older folder with 5 employees is then selected in place, not
    // copied.
    if (!same_path(current.root, default_root) || current.has_user_content) {
        set_selected_working_data_root(legacy->root);
        return {false, message_taken_over(legacy->root), QString()};
    }

    // On success the selection is left alone, because the current root is already the migration
    // target. On failure the older folder is selected, so the user still reaches the existing
    // data, and the reason goes into the warning field.
    try {
        const LegacyMigrationResult migration = _migrate_legacy_root(legacy->root, default_root);
        return {true, message_migrated(migration), QString()};
    } catch (const std::exception &e) {
        set_selected_working_data_root(legacy->root);
        return {false, QString(), message_migration_failed(legacy->root, error_text(e))};
    }
}

WorkingDirectoryValidation DataStorageService::validate_working_directory(const QString &path) const {
    // The path checks come before ensure_directory, so a path refused by them leaves no new folder
    // behind.
    if (path.trimmed().isEmpty())
        throw WorkingDirectoryValidationError(QStringLiteral("Не указан рабочий каталог данных."));
    const QString root = canonical_path(path.trimmed());
    if (is_path_within(root, get_install_root()))
        throw WorkingDirectoryValidationError(QStringLiteral("Рабочий каталог данных нельзя размещать внутри папки программы."));

    // The managed subfolders of the current root are refused, because a root nested there would
    // mix its files with those the program already manages.
    const QString current = get_app_root();
    // The database's folder, data, stands for the database.
    const QStringList managed =
        QStringList{QFileInfo(get_database_path(current)).path()} + managed_paths(current, managed_folder_keys());
    for (const QString &folder : managed)
        if (is_path_within(root, folder))
            throw WorkingDirectoryValidationError(
                QStringLiteral("Нельзя выбирать внутреннюю служебную подпапку текущего контура. Выберите отдельный "
                               "рабочий каталог верхнего уровня."));

    ensure_directory(root);
    WorkingDirectoryValidation result;
    result.working_root = root;
    result.database_path = get_database_path(root);
    result.is_current_root = same_path(root, current);

    if (path_exists(result.database_path)) {
        // Validation must precede initialize_database, which may change the file: a foreign
        // database is refused before it is touched.
        _validate_database_file(result.database_path);
        initialize_database(result.database_path);
    } else {
        const QStringList related = managed_paths(root, managed_folder_keys());
        // Managed folders without a database suggest a damaged or incomplete data set. A new empty
        // database beside them would hide the loss, so the folder is refused; unrelated files do
        // not matter.
        if (std::any_of(related.begin(), related.end(), path_exists))
            throw WorkingDirectoryValidationError(QStringLiteral(
                "В выбранном каталоге уже есть связанные файлы Stavlen, но не найдена основная база данных."));
        initialize_database(result.database_path);
        result.created_new_database = true;
    }
    return result;
}

QString DataStorageService::create_manual_backup() const {
    // Source and destination are not set, so the request's own defaults apply, unlike in the
    // migration, which names both.
    BackupRequest request;
    request.include_attachments = true;
    return backup_service->create_backup_now(request);
}

RestoreResult DataStorageService::restore_backup(const QString &archive_path) const {
    return backup_service->restore_backup(archive_path);
}

WorkingDirectorySwitchResult DataStorageService::switch_working_directory(const QString &path) const {
    if (has_storage_environment_override())
        throw DataStorageError(QStringLiteral("Рабочий каталог сейчас зафиксирован через переменную среды STAVLEN_HOME. "
                                              "Сначала уберите внешнее переопределение."));
    // Read before the selection changes, since get_app_root can return another folder afterwards.
    const QString current = get_app_root();
    const WorkingDirectoryValidation validation = validate_working_directory(path);
    // Choosing the folder already in use ends here, without a backup or a change to the stored
    // selection. Validation has still run on its database by then.
    if (same_path(validation.working_root, current))
        return {false, current, get_database_path(current), std::nullopt, false};

    // The backup is made while the old folder is still in effect. If it fails, the exception
    // leaves the selection as it was, though validation may already have created the new folder
    // and its database.
    BackupRequest request;
    request.include_attachments = true;
    request.reason = QStringLiteral("before_working_directory_switch");
    const QString backup_path = backup_service->create_backup_now(request);

    // May be empty, meaning no explicit choice. That state is kept too, so a rollback can return
    // to it.
    const OptionalPath previous_choice = get_selected_working_data_root();
    // The default folder is stored as the absence of a choice, not as a path, which also lets
    // get_storage_overview report it as the default.
    if (same_path(validation.working_root, get_default_working_data_root()))
        set_selected_working_data_root(std::nullopt);
    else
        set_selected_working_data_root(validation.working_root);

    try {
        // The root is resolved again instead of reusing the validated path, so the database and
        // templates are prepared in the folder the program will actually work with.
        const QString root = get_app_root();
        initialize_database(get_database_path(root));
        prepare_template_folders(root);
    } catch (...) {
        // Back to the folder the program worked with, so that it never stays half-switched.
        try {
            // An error while restoring the choice is swallowed so that the outer rethrow still
            // reports the failure that caused the rollback.
            set_selected_working_data_root(previous_choice);
        } catch (...) {
        }
        throw;
    }
    const QString root = get_app_root();
    return {true, root, get_database_path(root), backup_path, validation.created_new_database};
}
