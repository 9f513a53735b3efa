/*
 * Brings the template folders and the registry rows in the database into line with the catalogue,
 * and finds files by relative path. Files come first: prepare_folders() settles the root, has the
 * system templates written and notes which custom files exist. prepare_registry() then compares
 * that picture with m_prepared and the stored rows, and a full sync runs only when something
 * differs. The list of custom files is indexed by position in SYSTEM_TEMPLATE_DEFINITIONS
 * throughout, so the two must keep the same order and length.
 */
#include "services/template_storage_service.h"

#include "database/connection.h"
#include "services/storage_paths.h"
#include "services/template_catalog.h"
#include "services/time_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

// The path is stored relative to the working data folder: a custom employee_card gets
// "templates/custom/employee_card.docx". A field added here must also be compared in
// registry_as_synced(), or a change in it will not bring about a sync.
QVariantMap registry_row(const TemplateDefinition &definition, bool is_custom, const QString &stamp) {
    const QString folder = is_custom ? u"templates/custom/"_s : u"templates/system/"_s;
    return {
        {u"template_code"_s, definition.template_code},
        {u"template_name"_s, definition.template_name},
        {u"document_type"_s, definition.document_type},
        {u"source_scope"_s, definition.source_scope},
        {u"file_name"_s, definition.file_name},
        {u"file_path"_s, folder + definition.file_name},
        {u"is_custom"_s, is_custom},
        {u"is_active"_s, true},
        {u"status"_s, u"active"_s},
        {u"created_at"_s, stamp},
        {u"updated_at"_s, stamp},
    };
}

// cleanPath() folds repeated slashes and dot segments, so "/data/" with "templates//a.docx" gives
// "/data/templates/a.docx".
QString joined(const QString &root, const QString &relative) { return QDir::cleanPath(root + u'/' + relative); }

// Per catalogue entry: templates/custom of the working data folder holds a file of its name.
QList<bool> custom_files_in(const QString &root) {
    const QDir custom_folder(get_custom_templates_root(root));
    QList<bool> present;
    present.reserve(SYSTEM_TEMPLATE_DEFINITIONS.size());
    for (const TemplateDefinition &definition : SYSTEM_TEMPLATE_DEFINITIONS)
        present << QFileInfo(custom_folder.filePath(definition.file_name)).isFile();
    return present;
}

} // namespace

void TemplateStorageService::ensure_storage_ready() const {
    // The connection is opened only after the files are done, so a failure there leaves the
    // registry untouched.
    const PreparedFolders folders = prepare_folders();
    SqliteConnection db = get_connection();
    prepare_registry(db, folders);
}

void TemplateStorageService::ensure_storage_ready(SqliteConnection &db) const {
    prepare_registry(db, prepare_folders());
}

TemplateStorageService::PreparedFolders TemplateStorageService::prepare_folders() const {
    PreparedFolders folders;
    // The root is resolved once and passed on, so the files, the custom list and the registry
    // check all refer to the same folder.
    folders.root = resolve_working_data_root();
    folders.templates_written = prepare_templates(folders.root);
    folders.custom_files = custom_files_in(folders.root);
    return folders;
}

void TemplateStorageService::sync_registry() const {
    SqliteConnection db = get_connection();
    sync_registry(db);
}

void TemplateStorageService::sync_registry(SqliteConnection &db) const {
    const QString root = resolve_working_data_root();
    sync_registry(db, root, custom_files_in(root));
}

int TemplateStorageService::prepare_templates(const QString &root) const {
    for (const QString &folder : {get_templates_root(root), get_system_templates_root(root),
                                  get_custom_templates_root(root), get_exports_root(root)})
        ensure_directory(folder);
    return system_template_maintenance.ensure_system_templates(get_system_templates_root(root), SYSTEM_TEMPLATE_DEFINITIONS,
                                                        &m_prepared.system_files);
}

void TemplateStorageService::prepare_registry(SqliteConnection &db, const PreparedFolders &folders) const {
    // The remembered values are compared first, as the last test reads the whole registry. That
    // read is still needed, because rows may have been changed by other code since the sync.
    if (m_prepared.registry_in_step && m_prepared.registry_root == folders.root &&
        m_prepared.database == get_live_database_path() && m_prepared.custom_files == folders.custom_files &&
        registry_as_synced(db, folders.custom_files))
        return;
    sync_registry(db, folders.root, folders.custom_files);
}

void TemplateStorageService::sync_registry(SqliteConnection &db, const QString &root,
                                           const QList<bool> &custom_files) const {
    // Cleared before the first write and set again only after the commit, so a sync that throws
    // leaves it false and the next preparation syncs in full.
    m_prepared.registry_in_step = false;
    const QString stamp = now_timestamp();
    const DocumentTemplateRepository templates = on_connection(template_repository, db);
    SqliteTransaction tx(db);
    for (qsizetype i = 0; i < SYSTEM_TEMPLATE_DEFINITIONS.size(); ++i) {
        const TemplateDefinition &definition = SYSTEM_TEMPLATE_DEFINITIONS[i];
        templates.upsert(registry_row(definition, false, stamp));
        if (custom_files[i])
            templates.upsert(registry_row(definition, true, stamp));
        else // the custom file is gone: its row, if any, goes inactive
            templates.set_active_by_code(definition.template_code, true, false);
    }
    tx.commit();
    m_prepared.registry_in_step = true;
    m_prepared.registry_root = root;
    m_prepared.database = get_live_database_path();
    m_prepared.custom_files = custom_files;
}

// True when every catalogue row is still what the last sync wrote (time stamps aside).
bool TemplateStorageService::registry_as_synced(SqliteConnection &db, const QList<bool> &custom_files) const {
    QHash<QString, Record> first_system, first_custom;
    QSet<QString> custom_switched_on;
    for (Record &row : on_connection(template_repository, db).get_all()) {
        const QString code = record_text(row, u"template_code"_s);
        const bool is_custom = row.value(u"is_custom"_s).toInt() != 0;
        // Collected from all custom rows, not just the first: once the file is gone, a single row
        // still active, or with a status other than "inactive", calls for a sync.
        if (is_custom && (row.value(u"is_active"_s).toInt() != 0 || record_text(row, u"status"_s) != u"inactive"_s))
            custom_switched_on.insert(code);
        QHash<QString, Record> &first = is_custom ? first_custom : first_system;
        const auto known = first.constFind(code);
        if (known == first.constEnd() || row.value(u"id"_s).toLongLong() < known->value(u"id"_s).toLongLong())
            first.insert(code, std::move(row));
    }
    // The row as registry_row() writes it for the definition.
    const auto as_written = [](const QHash<QString, Record> &rows, const TemplateDefinition &d, bool is_custom) {
        const auto it = rows.constFind(d.template_code);
        if (it == rows.constEnd())
            return false;
        const Record &row = *it;
        const QString folder = is_custom ? u"templates/custom/"_s : u"templates/system/"_s;
        return record_text(row, u"template_name"_s) == d.template_name &&
               record_text(row, u"document_type"_s) == d.document_type &&
               record_text(row, u"source_scope"_s) == d.source_scope &&
               record_text(row, u"file_name"_s) == d.file_name &&
               record_text(row, u"file_path"_s) == folder + d.file_name &&
               record_text(row, u"status"_s) == u"active"_s && row.value(u"is_active"_s).toInt() == 1;
    };
    for (qsizetype i = 0; i < SYSTEM_TEMPLATE_DEFINITIONS.size(); ++i) {
        const TemplateDefinition &d = SYSTEM_TEMPLATE_DEFINITIONS[i];
        if (!as_written(first_system, d, false))
            return false;
        // With a custom file its row must match in full; without one a missing row is fine, as
        // long as none is switched on.
        if (custom_files[i] ? !as_written(first_custom, d, true) : custom_switched_on.contains(d.template_code))
            return false;
    }
    return true;
}

// An absolute path comes back unchecked. Otherwise a file in the working folder wins over the
// bundled one of the same relative path, and if neither exists the working-folder path is
// returned, so a result is no proof that the file is there.
QString TemplateStorageService::resolve_relative_path(const QString &relative_path) const {
    if (QDir::isAbsolutePath(relative_path))
        return relative_path;
    const QString in_working_folder = joined(resolve_working_data_root(), relative_path);
    if (QFileInfo::exists(in_working_folder))
        return in_working_folder;
    const QString in_resources = joined(get_bundle_root(), relative_path);
    if (QFileInfo::exists(in_resources))
        return in_resources;
    return in_working_folder;
}
