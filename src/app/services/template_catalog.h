#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// One system template: the five base fields and what follows from its official
// source form, if it has one.
struct TemplateDefinition {
    QString template_code;
    QString template_name;
    QString document_type;
    QString source_scope;  // "employee" or "employment"
    QString file_name;

    QString template_classification;
    QString template_classification_label;
    bool is_official_template = false;
    QString official_status;
    QString official_status_label;
    QString official_status_reason;
    QString official_source_relative_path;
    QString official_source_file_name;
    QString official_source_format;
    QString official_source_format_label;
    QString official_generation_mode;
    QString runtime_requirement;
    QString runtime_requirement_label;
    bool requires_excel_runtime = false;

    bool operator==(const TemplateDefinition &) const = default;
};

// Fills the enriched fields of a base row from the official-form data of its code.
TemplateDefinition _enrich_template_definition(const TemplateDefinition &base);

namespace template_catalog_detail {
QList<TemplateDefinition> build_system_template_definitions();
QMap<QString, TemplateDefinition> index_by_code(const QList<TemplateDefinition> &definitions);
}  // namespace template_catalog_detail

// The seventeen system templates, enriched, in catalogue order.
inline const QList<TemplateDefinition> SYSTEM_TEMPLATE_DEFINITIONS =
    template_catalog_detail::build_system_template_definitions();
inline const QMap<QString, TemplateDefinition> SYSTEM_TEMPLATE_BY_CODE =
    template_catalog_detail::index_by_code(SYSTEM_TEMPLATE_DEFINITIONS);

std::optional<TemplateDefinition> get_template_definition(const QString &template_code);
bool is_source_locked_official_template(const QString &template_code);
// No catalogue row is blocked today; callers still keep their refusal path.
bool is_blocked_official_template(const QString &template_code);
bool requires_excel_runtime(const QString &template_code);
