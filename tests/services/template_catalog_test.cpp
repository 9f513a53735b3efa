/*
 * Checks the template catalogue against tables of expected values written out by hand, so a
 * changed code, label or file name has to be changed here too. The rows are read as an ordered
 * list, through the keyed container and through the lookup functions, and these views must agree.
 * Five codes carry official source data and the other twelve must come out as internal. Further
 * tests cover codes that have no row, the independence of returned definitions and the enrichment
 * step. No test depends on another having run.
 */
#include "services/template_catalog.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// UTF-8 std::string lets gtest print the Cyrillic text readably on a mismatch and allows
// comparison with plain string literals.
std::string u8(const QString &text) { return text.toStdString(); }

TEST(TemplateCatalogTest, CatalogueRowsInOrder) {
    struct Row {
        QString code;
        QString name;
        QString scope;
    };
    // The position in this table is part of the check: entry i is compared with catalogue row i,
    // so a new template must be inserted here at the same place as in the catalogue.
    const Row expected[] = {
        {u"employee_card"_s, u"Карточка работника"_s, u"employee"_s},
        {u"employment_summary"_s, u"Сводка по трудоустройству"_s, u"employment"_s},
        {u"employee_migration_control_summary"_s, u"Сводка миграционного контроля сотрудника"_s, u"employee"_s},
        {u"hire_notification_employer"_s, u"Уведомление о заключении договора с иностранным гражданином"_s,
         u"employment"_s},
        {u"termination_notification_employer"_s, u"Уведомление о прекращении договора с иностранным гражданином"_s,
         u"employment"_s},
        {u"notification_appendix"_s, u"Приложение к уведомлению"_s, u"employment"_s},
        {u"patent_activity_notification_worker"_s,
         u"Уведомление об осуществлении трудовой деятельности по патенту"_s, u"employment"_s},
        {u"patent_activity_notification_appendix"_s, u"Приложение к уведомлению по патенту"_s, u"employment"_s},
        {u"labor_contract_foreign_worker"_s, u"Трудовой договор с иностранным гражданином"_s, u"employment"_s},
        {u"gph_services_foreign_worker"_s, u"Договор ГПХ (оказание услуг)"_s, u"employment"_s},
        {u"gph_work_foreign_worker"_s, u"Договор ГПХ (подряд)"_s, u"employment"_s},
        {u"contract_addendum"_s, u"Дополнительное соглашение"_s, u"employment"_s},
        {u"employee_questionnaire"_s, u"Анкета работника"_s, u"employee"_s},
        {u"employee_document_checklist"_s, u"Опись / чек-лист документов работника"_s, u"employee"_s},
        {u"postal_inventory_f107"_s, u"Опись вложения ф. 107"_s, u"employment"_s},
        {u"postal_cover_sheet"_s, u"Сопроводительный лист"_s, u"employment"_s},
        {u"stitched_label"_s, u"Наклейка \"Прошито и пронумеровано\""_s, u"employment"_s},
    };
    // These are ASSERTs because the loop below indexes expected[i]; a longer catalogue would read
    // past the end of the array.
    ASSERT_EQ(SYSTEM_TEMPLATE_DEFINITIONS.size(), std::size(expected));
    // A code used twice would collapse into one key, leaving this container smaller than the list,
    // so equal sizes also prove that the codes are unique.
    ASSERT_EQ(SYSTEM_TEMPLATE_BY_CODE.size(), std::size(expected));
    for (qsizetype i = 0; i < SYSTEM_TEMPLATE_DEFINITIONS.size(); ++i) {
        const TemplateDefinition &row = SYSTEM_TEMPLATE_DEFINITIONS[i];
        SCOPED_TRACE(u8(expected[i].code));
        EXPECT_EQ(u8(row.template_code), u8(expected[i].code));
        EXPECT_EQ(u8(row.template_name), u8(expected[i].name));
        // The document type repeats the display name in each row, which is why the table has no
        // column of its own for it.
        EXPECT_EQ(u8(row.document_type), u8(expected[i].name));
        EXPECT_EQ(u8(row.source_scope), u8(expected[i].scope));
        // The catalogue file name is the code plus .docx even where the official source has
        // another format: termination_notification_employer gives
        // termination_notification_employer.docx although its source is an .xls file.
        EXPECT_EQ(u8(row.file_name), u8(expected[i].code + u".docx"_s));
        // Compares the whole row, so the keyed copy may not differ from the listed one in a field
        // that is not checked above.
        EXPECT_EQ(SYSTEM_TEMPLATE_BY_CODE.value(row.template_code), row);
    }
}

TEST(TemplateCatalogTest, OfficialSourceLockedRows) {
    struct Row {
        QString code;
        QString format;
        QString format_label;
        QString mode;
        // True for the xls row alone. The xlsx row expects false, so the flag does not simply mean
        // that the source is a spreadsheet.
        bool excel;
        QString file_name;
    };
    const Row expected[] = {
        {u"hire_notification_employer"_s, u"docx"_s, u"DOCX"_s, u"official_source_docx"_s, false,
         u"uvedomlenie-o-zaklyuchenii-trudovogo-dogovora-ili-grazhdansko-pravovogo-dogovora-na-vypolnenie-rabot-"
         u"okazanie-uslug-s-inostrannym-grazhdaninom.docx"_s},
        {u"termination_notification_employer"_s, u"xls"_s, u"XLS"_s, u"official_source_xls"_s, true,
         u"uvedomlenie-o-prekrashchenii-rastorzhenii-trudovogo-dogovora-ili-grazhdansko-pravovogo-dogovora-na-"
         u"vypolnenie-rabot-okazanie-uslug-s-inostrannym-grazhdaninom.xls"_s},
        {u"notification_appendix"_s, u"docx"_s, u"DOCX"_s, u"official_source_docx"_s, false,
         u"prilozhenie-1-k-poryadku-podachi-rabotodatelyami-ili-zakazchikami-rabot-uslug-uvedomlenij-o-"
         u"zaklyuchenii-i-prekrashchenii-rastorzhenii-trudovogo-dogovora.docx"_s},
        {u"patent_activity_notification_worker"_s, u"xlsx"_s, u"XLSX"_s, u"official_source_xlsx"_s, false,
         u"uvedomlenie-ob-osushchestvlenii-trudovoj-deyatelnosti-inostrannym-grazhdaninom-ili-licom-bez-"
         u"grazhdanstva-poluchivshim-patent.xlsx"_s},
        {u"patent_activity_notification_appendix"_s, u"docx"_s, u"DOCX"_s, u"official_source_docx"_s, false,
         u"prilozhenie-k-uvedomleniyu-ob-osushchestvlenii-trudovoj-deyatelnosti-inostrannym-grazhdaninom.docx"_s},
    };
    for (const Row &want : expected) {
        SCOPED_TRACE(u8(want.code));
        const auto row = get_template_definition(want.code);
        // Stops the test before the optional is dereferenced, here and in the lookup after the
        // loop, whose code is also in this table.
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(u8(row->template_classification), "official_source_locked");
        EXPECT_EQ(u8(row->template_classification_label), u8(u"Официальный, source-locked"_s));
        EXPECT_TRUE(row->is_official_template);
        EXPECT_EQ(u8(row->official_status), "official_source_locked");
        EXPECT_EQ(u8(row->official_status_label), u8(u"Официальный, source-locked"_s));
        // Just the start is compared, since the text after it is not the same for all formats. For
        // the XLS row the prefix ends in "официальный XLS-источник."; its full text is checked
        // after the loop.
        EXPECT_TRUE(row->official_status_reason.startsWith(u"Для генерации используется официальный "_s +
                                                           want.format_label + u"-источник."_s));
        EXPECT_EQ(u8(row->official_source_relative_path), u8(u"templates/sources/official/"_s + want.file_name));
        EXPECT_EQ(u8(row->official_source_file_name), u8(want.file_name));
        EXPECT_EQ(u8(row->official_source_format), u8(want.format));
        EXPECT_EQ(u8(row->official_source_format_label), u8(want.format_label));
        EXPECT_EQ(u8(row->official_generation_mode), u8(want.mode));
        // The runtime fields are empty strings, not a word such as "none", when no extra program
        // is needed.
        EXPECT_EQ(u8(row->runtime_requirement), want.excel ? "excel" : "");
        EXPECT_EQ(u8(row->runtime_requirement_label), want.excel ? u8(u"Требуется LibreOffice (soffice)"_s) : "");
        EXPECT_EQ(row->requires_excel_runtime, want.excel);
        // The free functions look the code up by themselves, so they are checked against the same
        // expectation as the row's own fields.
        EXPECT_EQ(requires_excel_runtime(want.code), want.excel);
        EXPECT_TRUE(is_source_locked_official_template(want.code));
        EXPECT_FALSE(is_blocked_official_template(want.code));
    }
    EXPECT_EQ(u8(get_template_definition(u"termination_notification_employer"_s)->official_status_reason),
              u8(u"Для генерации используется официальный XLS-источник. Бланк заполняется через LibreOffice "
                 u"(soffice) без пересборки формы: сохраняются исходная сетка, объединения ячеек, размеры строк и "
                 u"столбцов, а также печатная структура."_s));
}

TEST(TemplateCatalogTest, EveryOtherRowIsInternal) {
    // Must hold the same five codes as the table in the test above; a code missing here would be
    // tested as internal and fail.
    const QSet<QString> official{u"hire_notification_employer"_s, u"termination_notification_employer"_s,
                                 u"notification_appendix"_s, u"patent_activity_notification_worker"_s,
                                 u"patent_activity_notification_appendix"_s};
    int internal = 0;
    for (const TemplateDefinition &row : SYSTEM_TEMPLATE_DEFINITIONS) {
        if (official.contains(row.template_code))
            continue;
        ++internal;
        SCOPED_TRACE(u8(row.template_code));
        EXPECT_EQ(u8(row.template_classification), "internal_system");
        EXPECT_EQ(u8(row.template_classification_label), u8(u"Внутренний / системный"_s));
        EXPECT_FALSE(row.is_official_template);
        EXPECT_TRUE(row.official_status.isEmpty());
        // The label is filled in although the status itself is empty, so an empty status must not
        // be read as an empty label.
        EXPECT_EQ(u8(row.official_status_label), u8(u"Внутренний / системный"_s));
        EXPECT_TRUE(row.official_status_reason.isEmpty());
        EXPECT_TRUE(row.official_source_relative_path.isEmpty());
        EXPECT_TRUE(row.official_source_file_name.isEmpty());
        EXPECT_TRUE(row.official_source_format.isEmpty());
        EXPECT_TRUE(row.official_source_format_label.isEmpty());
        EXPECT_EQ(u8(row.official_generation_mode), "catalog_resolved_template");
        EXPECT_TRUE(row.runtime_requirement.isEmpty());
        EXPECT_TRUE(row.runtime_requirement_label.isEmpty());
        EXPECT_FALSE(row.requires_excel_runtime);
        EXPECT_FALSE(is_source_locked_official_template(row.template_code));
        EXPECT_FALSE(is_blocked_official_template(row.template_code));
        EXPECT_FALSE(requires_excel_runtime(row.template_code));
    }
    // 17 catalogue rows less the 5 official ones. The count also catches a misspelt code in the
    // set, which would skip nothing and raise it to 13.
    EXPECT_EQ(internal, 12);
}

TEST(TemplateCatalogTest, UnknownCodeHasNoDefinition) {
    // Lookup is exact: an empty code, a leading space and upper case all miss, and so does a code
    // that differs from a real one just in its last word (packet, where the catalogue has
    // summary).
    for (const QString &code : {u"unknown"_s, QString(), u"employee_migration_control_packet"_s,
                                u" employee_card"_s, u"EMPLOYEE_CARD"_s}) {
        EXPECT_FALSE(get_template_definition(code).has_value()) << u8(code);
        // The yes/no helpers answer false for an unknown code, so false alone does not prove that
        // the template exists.
        EXPECT_FALSE(is_source_locked_official_template(code));
        EXPECT_FALSE(is_blocked_official_template(code));
        EXPECT_FALSE(requires_excel_runtime(code));
    }
}

TEST(TemplateCatalogTest, DefinitionsAreCopies) {
    auto row = get_template_definition(u"employee_card"_s);
    ASSERT_TRUE(row.has_value());
    // Changes the caller's copy; a second lookup and the shared list must both still give the old
    // name.
    row->template_name = u"changed"_s;
    EXPECT_EQ(u8(get_template_definition(u"employee_card"_s)->template_name), u8(u"Карточка работника"_s));
    // first() works here because employee_card is the first row, as the order test requires.
    EXPECT_EQ(u8(SYSTEM_TEMPLATE_DEFINITIONS.first().template_name), u8(u"Карточка работника"_s));
}

TEST(TemplateCatalogTest, EnrichingTrimsAndLowerCases) {
    // A row whose code has no official data comes out internal, whatever it carried before.
    TemplateDefinition base;
    base.template_code = u"custom_code"_s;
    // Both preset values contradict the internal result, so the checks below fail if enrichment
    // merely fills in blank fields instead of overwriting them.
    base.template_classification = u"official_adapted"_s;
    base.requires_excel_runtime = true;
    const TemplateDefinition row = _enrich_template_definition(base);
    EXPECT_EQ(u8(row.template_code), "custom_code");
    EXPECT_EQ(u8(row.template_classification), "internal_system");
    EXPECT_FALSE(row.requires_excel_runtime);
    EXPECT_EQ(u8(row.official_generation_mode), "catalog_resolved_template");

    // Enriching an enriched row changes nothing.
    for (const TemplateDefinition &definition : SYSTEM_TEMPLATE_DEFINITIONS)
        EXPECT_EQ(_enrich_template_definition(definition), definition) << u8(definition.template_code);
}

}  // namespace
