/*
 * Checks placeholder replacement on a whole DOCX: the template is written to disk, changed in
 * memory, saved to a second path and read back. Texts are compared through the reopened document,
 * formatting and untouched content as XML or raw bytes from both packages. Each test gets its own
 * temporary directory with a fresh template, so the input file stays available as the reference.
 * The brace cases work on single paragraphs without files.
 */
#include "platform/docx_placeholder_replacer.h"

#include "platform/docx_user_template_fixture.h"
#include "platform/xml_support.h"
#include "support/qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sstream>

using namespace Qt::StringLiterals;

namespace {

// Each w:p of a part (nested ones included) in document order, as raw XML.
QStringList paragraph_xml(const QByteArray &part) {
    pugi::xml_document doc;
    EXPECT_TRUE(xml_support::parse(doc, part));
    QStringList out;
    for (const pugi::xpath_node &n : doc.select_nodes("//w:p")) {
        std::ostringstream s;
        // Raw format adds no indentation or line breaks, so paragraphs with the same nodes print
        // as the same string.
        n.node().print(s, "", pugi::format_raw);
        out << QString::fromStdString(s.str());
    }
    return out;
}

QStringList texts(const QList<DocxParagraph> &paragraphs) {
    QStringList out;
    for (const DocxParagraph &p : paragraphs)
        out << p.text();
    return out;
}

class DocxPlaceholderReplacerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString in() const { return dir.path() + u"/in.docx"_s; }
    QString out() const { return dir.path() + u"/out.docx"_s; }

    // The employer value contains {{position}}, which would turn into Повар if inserted values
    // were scanned again, and the characters &, < and >, which must survive XML escaping.
    // unknown_key has no entry, so its placeholder has to stay in the text.
    const QHash<QString, QString> values = {
        {u"employee_full_name"_s, u"Иванов Иван"_s},
        {u"employee_last_name"_s, u"Иванов"_s},
        {u"employer_full_name"_s, u"ООО «{{position}}» & Ко <1>"_s},
        {u"position"_s, u"Повар"_s},
        {u"salary"_s, u"800"_s},
        {u"today"_s, u"07.03.2024"_s},
    };

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        user_template::write(in());
    }
};

TEST_F(DocxPlaceholderReplacerTest, ReplacesEverywhereInOnePassKeepingFormattingAndUntouchedParagraphs) {
    DocxDocument doc = DocxDocument::open(in());
    // Occurrences are counted, not keys: one in the split paragraph, one beside the unknown key,
    // two in the employer paragraph, then the nested table, the salary, the second header and the
    // footer date.
    EXPECT_EQ(replace_docx_placeholders(doc, values), 8);
    doc.save(out());

    const DocxDocument back = DocxDocument::open(out());
    EXPECT_EQ(texts(back.paragraphs()),
              (QStringList{u"Договор с Иванов Иван заключён"_s, u"Обычный жирный сайт"_s,
                           u"Иванов Иван {{unknown_key}}"_s, u"ООО «{{position}}» & Ко <1>|Повар"_s,
                           u"Конец раздела"_s, u"Раздел 2"_s}));
    const DocxCell outer = back.table(0).cell(0, 0);
    EXPECT_EQ(outer.tables().first().cell(0, 0).text(), u"Повар"_s) << "nested table";
    EXPECT_EQ(back.table(0).cell(0, 1).text(), u"800 руб."_s);
    const QList<DocxSection> sections = back.sections();
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(texts(sections[1].header()->paragraphs()), QStringList{u"Раздел 2: Иванов"_s}) << "second section";
    EXPECT_EQ(texts(sections[0].footer()->paragraphs()), (QStringList{u"Страница 1"_s, u"Дата: 07.03.2024"_s}));

    const Parts before = read_package(in()), after = read_package(out());
    // The value takes the formatting of the run where the placeholder began (bold), the
    // other runs keep theirs without the placeholder's characters; the empty ones are gone.
    const QStringList body = paragraph_xml(part_of(after, u"word/document.xml"_s));
    EXPECT_EQ(body[0], u"<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr>"
                       u"<w:t>Договор с Иванов Иван</w:t></w:r><w:proofErr w:type=\"spellStart\"/>"
                       u"<w:proofErr w:type=\"spellEnd\"/><w:r><w:rPr><w:u w:val=\"single\"/></w:rPr>"
                       u"<w:t xml:space=\"preserve\"> заключён</w:t></w:r></w:p>"_s);
    // Untouched paragraphs are the same XML; untouched parts the same bytes.
    const QStringList original = paragraph_xml(part_of(before, u"word/document.xml"_s));
    ASSERT_EQ(original.size(), body.size());
    // Indexes follow document order through the tables: 4 is the outer cell's label, 5 the nested
    // cell, 6 the empty paragraph after it, 7 the salary. The skipped 0, 2, 3, 5 and 7 held known
    // placeholders.
    for (int i : {1, 4, 6, 8, 9})
        EXPECT_EQ(body[i], original[i]) << i;
    EXPECT_EQ(part_of(after, u"word/header1.xml"_s), part_of(before, u"word/header1.xml"_s));
    // The date in the second paragraph changes the footer part, so only its first paragraph can be
    // compared, and as XML.
    EXPECT_EQ(paragraph_xml(part_of(after, u"word/footer1.xml"_s))[0],
              paragraph_xml(part_of(before, u"word/footer1.xml"_s))[0])
        << "the page-number field and the bold word stay";
}

TEST_F(DocxPlaceholderReplacerTest, ValuesWithBreaksTabsAndBlanksAndDocumentsWithoutPlaceholders) {
    DocxDocument doc = DocxDocument::open(in());
    const QHash<QString, QString> multi = {{u"employee_last_name"_s, u"Строка 1\nСтрока 2\tконец "_s}};
    // Only the second section's header uses this key; placeholders without a value are not
    // counted.
    EXPECT_EQ(replace_docx_placeholders(doc, multi), 1);
    doc.save(out());
    EXPECT_EQ(DocxDocument::open(out()).sections()[1].header()->paragraphs()[0].text(),
              u"Раздел 2: Строка 1\nСтрока 2\tконец "_s);

    // Nothing to replace: every part is copied as it was.
    DocxDocument untouched = DocxDocument::open(in());
    EXPECT_EQ(replace_docx_placeholders(untouched, {{u"absent"_s, u"x"_s}}), 0);
    untouched.save(out());
    const Parts before = read_package(in()), after = read_package(out());
    for (const auto &[name, data] : before)
        EXPECT_EQ(part_of(after, name), data) << name.toStdString();
}

TEST_F(DocxPlaceholderReplacerTest, BracesThatAreNoPlaceholder) {
    // Of four opening braces the last two belong to the placeholder and the first two stay as
    // text. Blanks inside the braces, a single closing brace or an empty name leave the text
    // unchanged.
    struct Case {
        QString text;
        QString expected;
    } cases[] = {
        {u"{{{{position}}"_s, u"{{Повар"_s},
        {u"{{ position }}"_s, u"{{ position }}"_s},
        {u"{{position}"_s, u"{{position}"_s},
        {u"{position}}{{position}}"_s, u"{position}}Повар"_s},
        {u"{{}}"_s, u"{{}}"_s},
    };
    for (const Case &c : cases) {
        DocxDocument doc = DocxDocument::create_default();
        DocxParagraph p = doc.add_paragraph(c.text);
        replace_paragraph_placeholders(p, values);
        EXPECT_EQ(p.text(), c.expected) << c.text.toStdString();
    }
}

} // namespace
