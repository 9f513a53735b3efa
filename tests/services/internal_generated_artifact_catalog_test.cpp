/*
 * Pins down how a history record, a map of column names to values, is sorted into packet, summary
 * or plain document from its template_version and document_type texts. A table of records goes
 * through the kind, the label and the yes/no tests together, so these cannot drift apart. The
 * second test holds the template codes, names and filter entries to literal values and checks
 * which code the template catalogue knows.
 */
#include "services/internal_generated_artifact_catalog.h"

#include "services/template_catalog.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Compares as UTF-8 std::string, which gtest prints as readable text when a Cyrillic label
// differs.
std::string u8(const QString &text) { return text.toStdString(); }

TEST(InternalGeneratedArtifactCatalogTest, KindAndLabelOfRecords) {
    struct Case {
        const char *name;
        QVariantMap record;
        QString kind;
        QString label;
    };
    // Packet is decided first, by either column, then summary, and whatever is left is a document.
    // Blanks around a value are ignored, so "  employee_migration_control_packet \t" still
    // matches, but letter case counts. Null or absent columns must end as a document, not as an
    // error.
    const Case cases[] = {
        {"packet code", {{u"template_version"_s, u"employee_migration_control_packet"_s}}, u"packet"_s,
         u"Внутренний пакет"_s},
        {"packet code with blanks around",
         {{u"template_version"_s, u"  employee_migration_control_packet \t"_s},
          {u"document_type"_s, u"Документ"_s}},
         u"packet"_s, u"Внутренний пакет"_s},
        {"packet by document type alone",
         {{u"template_version"_s, u""_s}, {u"document_type"_s, u" Внутренний пакет "_s}}, u"packet"_s,
         u"Внутренний пакет"_s},
        {"packet document type wins over the summary code",
         {{u"template_version"_s, u"employee_migration_control_summary"_s},
          {u"document_type"_s, u"Внутренний пакет"_s}},
         u"packet"_s, u"Внутренний пакет"_s},
        {"summary",
         {{u"template_version"_s, u" employee_migration_control_summary"_s},
          {u"document_type"_s, u"Сводка миграционного контроля сотрудника"_s}},
         u"summary"_s, u"Внутренняя сводка"_s},
        {"ordinary document",
         {{u"template_version"_s, u"employee_card"_s}, {u"document_type"_s, u"Карточка работника"_s}},
         u"document"_s, u"Документ"_s},
        {"codes differ in letter case", {{u"template_version"_s, u"EMPLOYEE_MIGRATION_CONTROL_PACKET"_s}},
         u"document"_s, u"Документ"_s},
        {"null columns", {{u"template_version"_s, QVariant()}, {u"document_type"_s, QVariant()}}, u"document"_s,
         u"Документ"_s},
        {"empty record", {}, u"document"_s, u"Документ"_s},
    };
    for (const Case &c : cases) {
        // EXPECT lets the loop go on after a failure, so each message needs the case name.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(u8(get_internal_migration_artifact_kind(c.record)), u8(c.kind));
        EXPECT_EQ(u8(get_internal_migration_artifact_label(c.record)), u8(c.label));
        // The expected answers follow from the kind. The summary test is left out here because a
        // record of kind packet may still answer true to it.
        EXPECT_EQ(is_migration_control_packet_record(c.record), c.kind == u"packet"_s);
        EXPECT_EQ(is_internal_migration_record(c.record), c.kind != u"document"_s);
    }
    // A packet row may also carry the summary code; both tests answer for themselves.
    const QVariantMap both{{u"template_version"_s, u"employee_migration_control_summary"_s},
                           {u"document_type"_s, u"Внутренний пакет"_s}};
    EXPECT_TRUE(is_migration_control_summary_record(both));
    EXPECT_TRUE(is_migration_control_packet_record(both));
}

TEST(InternalGeneratedArtifactCatalogTest, MarkersAndFilters) {
    EXPECT_EQ(u8(MIGRATION_CONTROL_SUMMARY_TEMPLATE_CODE), "employee_migration_control_summary");
    EXPECT_EQ(u8(MIGRATION_CONTROL_PACKET_TEMPLATE_CODE), "employee_migration_control_packet");
    EXPECT_EQ(u8(MIGRATION_CONTROL_PACKET_TEMPLATE_NAME), u8(u"Пакет миграционного контроля сотрудника"_s));
    EXPECT_EQ(u8(MIGRATION_CONTROL_PACKET_ENTRY_FILE_NAME), "manifest.txt");

    // The summary is a catalogue template of its own; the packet is not.
    const auto summary = get_template_definition(MIGRATION_CONTROL_SUMMARY_TEMPLATE_CODE);
    // Must stop the test when empty, since the next line dereferences the optional.
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(u8(summary->template_name), u8(MIGRATION_CONTROL_SUMMARY_TEMPLATE_NAME));
    EXPECT_FALSE(get_template_definition(MIGRATION_CONTROL_PACKET_TEMPLATE_CODE).has_value());

    const std::pair<QString, QString> expected[] = {
        {u"all"_s, u"Все документы"_s},
        {u"migration_internal"_s, u"Внутренние миграционные"_s},
        {u"migration_packets"_s, u"Только пакеты"_s},
        {u"migration_summaries"_s, u"Только сводки"_s},
    };
    // An ASSERT, because the loop indexes expected by the list's own size and a longer list would
    // read past the array. Entries are compared by position, so their order is fixed too.
    ASSERT_EQ(INTERNAL_MIGRATION_HISTORY_FILTERS.size(), std::size(expected));
    for (qsizetype i = 0; i < INTERNAL_MIGRATION_HISTORY_FILTERS.size(); ++i) {
        EXPECT_EQ(u8(INTERNAL_MIGRATION_HISTORY_FILTERS[i].key), u8(expected[i].first));
        EXPECT_EQ(u8(INTERNAL_MIGRATION_HISTORY_FILTERS[i].label), u8(expected[i].second));
    }
}

}  // namespace
