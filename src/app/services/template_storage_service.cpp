#include "services/template_storage_service.h"

#include "services/storage_paths.h"
#include "services/template_catalog.h"
#include "services/time_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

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

QString joined(const QString &root, const QString &relative) { return QDir::cleanPath(root + u'/' + relative); }

} // namespace

void TemplateStorageService::ensure_storage_ready() const {
    ensure_directory(get_templates_root());
    ensure_directory(get_system_templates_root());
    ensure_directory(get_custom_templates_root());
    ensure_directory(get_exports_root());
    system_template_maintenance.ensure_system_templates(get_system_templates_root(), SYSTEM_TEMPLATE_DEFINITIONS);
    sync_registry();
}

void TemplateStorageService::sync_registry() const {
    const QString stamp = now_timestamp();
    const QDir custom_folder(get_custom_templates_root());
    for (const TemplateDefinition &definition : SYSTEM_TEMPLATE_DEFINITIONS) {
        template_repository.upsert(registry_row(definition, false, stamp));
        if (QFileInfo(custom_folder.filePath(definition.file_name)).isFile())
            template_repository.upsert(registry_row(definition, true, stamp));
        else // the custom file is gone: its row, if any, goes inactive
            template_repository.set_active_by_code(definition.template_code, true, false);
    }
}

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
