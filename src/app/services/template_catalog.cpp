/*
 * Holds the catalogue of system templates in code and answers questions about a template by its
 * code. build_system_template_definitions() starts from a table of code, name and scope, and
 * _enrich_template_definition() adds what official_template_data() holds for that code, or the
 * values of an internal template. The inline variables in the header run this during static
 * initialisation, first the list and then the index made from it. The lookups at the end read only
 * that index, so a changed table takes effect through a rebuild of the program, not at run time.
 */
#include "services/template_catalog.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// What is known of a template's official source form. A default-constructed value, with all
// strings null, stands for "no official form" and makes _enrich_template_definition() fall back to
// the internal values.
struct OfficialTemplateData {
    QString classification;
    QString source_format;
    QString generation_mode;
    QString runtime_requirement;
    QString source_relative_path;
    QString status_reason;
};

// Keyed by template_code, not by file name or kind; a key that matches no catalogue code is simply
// not looked up. The map is a function-local static because the catalogue list is built during
// static initialisation and calls this function: a map at namespace scope in this file could be
// read before it was constructed.
const QMap<QString, OfficialTemplateData> &official_template_data() {
    static const QMap<QString, OfficialTemplateData> data = {
        {u"hire_notification_employer"_s,
         {u"official_source_locked"_s, u"docx"_s, u"official_source_docx"_s, QString(),
          u"templates/sources/official/uvedomlenie-o-zaklyuchenii-trudovogo-dogovora-ili-grazhdansko-pravovogo-"
          u"dogovora-na-vypolnenie-rabot-okazanie-uslug-s-inostrannym-grazhdaninom.docx"_s,
          u"Для генерации используется официальный DOCX-источник. Сетка, таблицы, расположение полей и печатная "
          u"структура сохраняются; данные записываются в конкретные ячейки официального бланка без его "
          u"пересборки."_s}},
        {u"termination_notification_employer"_s,
         {u"official_source_locked"_s, u"xls"_s, u"official_source_xls"_s, u"excel"_s,
          u"templates/sources/official/uvedomlenie-o-prekrashchenii-rastorzhenii-trudovogo-dogovora-ili-"
          u"grazhdansko-pravovogo-dogovora-na-vypolnenie-rabot-okazanie-uslug-s-inostrannym-grazhdaninom.xls"_s,
          u"Для генерации используется официальный XLS-источник. Бланк заполняется через LibreOffice (soffice) без "
          u"пересборки формы: сохраняются исходная сетка, объединения ячеек, размеры строк и столбцов, а также "
          u"печатная структура."_s}},
        {u"notification_appendix"_s,
         {u"official_source_locked"_s, u"docx"_s, u"official_source_docx"_s, QString(),
          u"templates/sources/official/prilozhenie-1-k-poryadku-podachi-rabotodatelyami-ili-zakazchikami-rabot-"
          u"uslug-uvedomlenij-o-zaklyuchenii-i-prekrashchenii-rastorzhenii-trudovogo-dogovora.docx"_s,
          u"Для генерации используется официальный DOCX-источник. Сетка, таблицы и положение ячеек сохраняются; "
          u"данные заполняются в фиксированные поля официального приложения."_s}},
        {u"patent_activity_notification_worker"_s,
         {u"official_source_locked"_s, u"xlsx"_s, u"official_source_xlsx"_s, QString(),
          u"templates/sources/official/uvedomlenie-ob-osushchestvlenii-trudovoj-deyatelnosti-inostrannym-"
          u"grazhdaninom-ili-licom-bez-grazhdanstva-poluchivshim-patent.xlsx"_s,
          u"Для генерации используется официальный XLSX-источник. Сетка, объединения ячеек, размеры строк и "
          u"столбцов, а также базовые параметры печати сохраняются; данные записываются в фиксированные поля "
          u"исходного бланка без его пересборки."_s}},
        {u"patent_activity_notification_appendix"_s,
         {u"official_source_locked"_s, u"docx"_s, u"official_source_docx"_s, QString(),
          u"templates/sources/official/prilozhenie-k-uvedomleniyu-ob-osushchestvlenii-trudovoj-deyatelnosti-"
          u"inostrannym-grazhdaninom.docx"_s,
          u"Для генерации используется официальный DOCX-источник. Сетка, таблицы и положение ячеек сохраняются; "
          u"данные заполняются в фиксированные поля официального приложения."_s}},
    };
    return data;
}

// A classification without a label is shown as its raw code, so a new one needs an entry here to
// get readable text.
QString classification_label(const QString &classification) {
    static const QMap<QString, QString> labels = {
        {u"internal_system"_s, u"Внутренний / системный"_s},
        {u"official_source_locked"_s, u"Официальный, source-locked"_s},
        {u"official_adapted"_s, u"Официальный, адаптированный"_s},
        {u"official_not_ready"_s, u"Официальный, не готов"_s},
    };
    return labels.value(classification, classification);
}

QString format_label(const QString &format) {
    // DOCX, XLSX, XLS and PDF are their own names in capitals, as is any other format.
    return format.toUpper();
}

// The stored value "excel" is only a key: what the user is told to have is LibreOffice. Other
// requirements are shown as they are.
QString runtime_requirement_label(const QString &requirement) {
    if (requirement == u"excel"_s)
        return u"Требуется LibreOffice (soffice)"_s;
    return requirement;
}

// A new kind of official source needs its mode added here, or is_source_locked_official_template()
// answers false for it. The comparison is case-sensitive, and enrichment trims the mode but does
// not change its case.
bool is_source_locked_mode(const QString &mode) {
    return mode == u"official_source_docx"_s || mode == u"official_source_xlsx"_s ||
           mode == u"official_source_xls"_s;
}

}  // namespace

// Works on a copy and sets the derived fields anew, so values already in them are lost and
// enriching a row twice gives the same result. For termination_notification_employer the source
// format "xls" gets the label "XLS", and the requirement "excel" sets requires_excel_runtime. For
// employee_card, which has no official data, the classification becomes "internal_system" and the
// source fields stay empty.
TemplateDefinition _enrich_template_definition(const TemplateDefinition &base) {
    TemplateDefinition row = base;
    const auto &data = official_template_data();
    const auto found = data.constFind(base.template_code);
    const OfficialTemplateData official = found != data.constEnd() ? *found : OfficialTemplateData{};

    const QString classification = official.classification.trimmed();
    // This must be settled first: the label, the official flag and the status below are all
    // derived from it.
    row.template_classification = classification.isEmpty() ? u"internal_system"_s : classification;
    row.template_classification_label = classification_label(row.template_classification);
    row.is_official_template = row.template_classification != u"internal_system"_s;
    // An internal template has an empty status but still gets a status label, the one of its
    // classification. Code that wants to know whether a form is official should test the flag or
    // the status, not the label.
    row.official_status = row.is_official_template ? row.template_classification : QString();
    row.official_status_label = row.template_classification_label;
    row.official_status_reason = official.status_reason.trimmed();
    row.official_source_relative_path = official.source_relative_path.trimmed();
    // The name is the part after the last slash of the relative path; the file itself is not
    // looked at, so it need not exist.
    row.official_source_file_name =
        row.official_source_relative_path.isEmpty() ? QString() : QFileInfo(row.official_source_relative_path).fileName();
    row.official_source_format = official.source_format.trimmed().toLower();
    row.official_source_format_label =
        row.official_source_format.isEmpty() ? QString() : format_label(row.official_source_format);
    const QString mode = official.generation_mode.trimmed();
    // The fallback mode is neither source-locked nor "blocked", so both of those questions are
    // answered with false for a template without official data.
    row.official_generation_mode = mode.isEmpty() ? u"catalog_resolved_template"_s : mode;
    row.runtime_requirement = official.runtime_requirement.trimmed().toLower();
    row.runtime_requirement_label =
        row.runtime_requirement.isEmpty() ? QString() : runtime_requirement_label(row.runtime_requirement);
    // Compared after trimming and lower-casing, so " Excel " in the table would count too.
    row.requires_excel_runtime = row.runtime_requirement == u"excel"_s;
    return row;
}

namespace template_catalog_detail {

QList<TemplateDefinition> build_system_template_definitions() {
    struct BaseRow {
        QString code;
        QString name;
        QString scope;
    };
    const QString employee = u"employee"_s;
    const QString employment = u"employment"_s;
    // The order of these rows is the catalogue order, which the list of custom files in the
    // storage service follows by position. A new row also needs its file name in
    // template_kind_for_file_name() unless the generic body is wanted.
    const BaseRow rows[] = {
        {u"employee_card"_s, u"Карточка работника"_s, employee},
        {u"employment_summary"_s, u"Сводка по трудоустройству"_s, employment},
        {u"employee_migration_control_summary"_s, u"Сводка миграционного контроля сотрудника"_s, employee},
        {u"hire_notification_employer"_s, u"Уведомление о заключении договора с иностранным гражданином"_s,
         employment},
        {u"termination_notification_employer"_s, u"Уведомление о прекращении договора с иностранным гражданином"_s,
         employment},
        {u"notification_appendix"_s, u"Приложение к уведомлению"_s, employment},
        {u"patent_activity_notification_worker"_s, u"Уведомление об осуществлении трудовой деятельности по патенту"_s,
         employment},
        {u"patent_activity_notification_appendix"_s, u"Приложение к уведомлению по патенту"_s, employment},
        {u"labor_contract_foreign_worker"_s, u"Трудовой договор с иностранным гражданином"_s, employment},
        {u"gph_services_foreign_worker"_s, u"Договор ГПХ (оказание услуг)"_s, employment},
        {u"gph_work_foreign_worker"_s, u"Договор ГПХ (подряд)"_s, employment},
        {u"contract_addendum"_s, u"Дополнительное соглашение"_s, employment},
        {u"employee_questionnaire"_s, u"Анкета работника"_s, employee},
        {u"employee_document_checklist"_s, u"Опись / чек-лист документов работника"_s, employee},
        {u"postal_inventory_f107"_s, u"Опись вложения ф. 107"_s, employment},
        {u"postal_cover_sheet"_s, u"Сопроводительный лист"_s, employment},
        {u"stitched_label"_s, u"Наклейка \"Прошито и пронумеровано\""_s, employment},
    };
    QList<TemplateDefinition> definitions;
    for (const BaseRow &row : rows) {
        TemplateDefinition base;
        base.template_code = row.code;
        base.template_name = row.name;
        // The name serves as the document type too, so rewording it changes both fields, and the
        // registry rows no longer match until the next sync.
        base.document_type = row.name;
        base.source_scope = row.scope;
        // The name ends in .docx even where the official source is XLS or XLSX: it names the file
        // in the template folders, while the source form keeps its own path and format.
        base.file_name = row.code + u".docx"_s;
        definitions << _enrich_template_definition(base);
    }
    return definitions;
}

// If a code occurred twice, the later definition would replace the earlier one. QMap sorts by
// code, so code that needs catalogue order has to go through the list instead.
QMap<QString, TemplateDefinition> index_by_code(const QList<TemplateDefinition> &definitions) {
    QMap<QString, TemplateDefinition> by_code;
    for (const TemplateDefinition &definition : definitions)
        by_code.insert(definition.template_code, definition);
    return by_code;
}

}  // namespace template_catalog_detail

// Returns a copy, or nullopt for an unknown code. The three questions below turn nullopt into
// false, so a false answer does not prove that the template exists.
std::optional<TemplateDefinition> get_template_definition(const QString &template_code) {
    const auto found = SYSTEM_TEMPLATE_BY_CODE.constFind(template_code);
    if (found == SYSTEM_TEMPLATE_BY_CODE.constEnd())
        return std::nullopt;
    return *found;
}

bool is_source_locked_official_template(const QString &template_code) {
    const auto definition = get_template_definition(template_code);
    return definition && is_source_locked_mode(definition->official_generation_mode);
}

// A template becomes blocked by giving its row in official_template_data() the generation mode
// "blocked"; it then stops being source-locked, as one mode holds both facts.
bool is_blocked_official_template(const QString &template_code) {
    const auto definition = get_template_definition(template_code);
    return definition && definition->official_generation_mode == u"blocked"_s;
}

bool requires_excel_runtime(const QString &template_code) {
    const auto definition = get_template_definition(template_code);
    return definition && definition->requires_excel_runtime;
}
