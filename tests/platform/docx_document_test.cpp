#include "platform/docx_document.h"

#include "platform/xml_support.h"
#include "platform/docx_test_files.h"
#include "platform/office_test_support.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <functional>

#include <QFile>

#include <gtest/gtest.h>

namespace {

#define W_NS "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
#define R_NS "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
#define REL "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
#define DECL "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
#define WML "application/vnd.openxmlformats-officedocument.wordprocessingml."

const char kContentTypes[] = DECL
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="png" ContentType="image/png"/>)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType=")" WML R"(document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType=")" WML R"(styles+xml"/>)"
    R"(<Override PartName="/word/header1.xml" ContentType=")" WML R"(header+xml"/>)"
    R"(<Override PartName="/word/header2.xml" ContentType=")" WML R"(header+xml"/>)"
    R"(<Override PartName="/word/header3.xml" ContentType=")" WML R"(header+xml"/>)"
    R"(<Override PartName="/word/footer1.xml" ContentType=")" WML R"(footer+xml"/>)"
    R"(<Override PartName="/customXml/itemProps1.xml" ContentType="application/vnd.openxmlformats-officedocument.customXmlProperties+xml"/>)"
    R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
    R"(</Types>)";

const char kPackageRels[] = DECL
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
    R"(<Relationship Id="rId1" Type=")" REL R"(officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

const char kDocumentRels[] = DECL
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rIdStyles" Type=")" REL R"(styles" Target="styles.xml"/>)"
    R"(<Relationship Id="rIdHdr1" Type=")" REL R"(header" Target="header1.xml"/>)"
    R"(<Relationship Id="rIdHdr2" Type=")" REL R"(header" Target="/word/header2.xml"/>)"
    R"(<Relationship Id="rIdHdrFirst" Type=")" REL R"(header" Target="header3.xml"/>)"
    R"(<Relationship Id="rIdFtr1" Type=")" REL R"(footer" Target="footer1.xml"/>)"
    R"(<Relationship Id="rIdImg" Type=")" REL R"(image" Target="media/image1.png"/>)"
    R"(<Relationship Id="rIdLink" Type=")" REL R"(hyperlink" Target="https://example.org/" TargetMode="External"/>)"
    R"(<Relationship Id="rIdCustom" Type=")" REL R"(customXml" Target="../customXml/item1.xml"/>)"
    R"(</Relationships>)";

#define CELL(text) "<w:tc><w:p><w:r><w:t>" text "</w:t></w:r></w:p></w:tc>"

// Split placeholder runs, tabs and breaks, deleted text and a field code, a block content
// control, a table with spans, vertical merges, a cell content control and gridBefore, a
// nested table, and two sections with their own and inherited headers and footers.
const char kDocument[] = DECL
    R"(<w:document xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" xmlns:r=")" R_NS
    R"(" xmlns:w=")" W_NS R"(" xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" mc:Ignorable="w14"><w:body>)"
    R"(<w:p w14:paraId="1A2B3C4D"><w:pPr><w:jc w:val="center"/></w:pPr><w:bookmarkStart w:id="0" w:name="start"/>)"
    R"(<w:r><w:rPr><w:b/></w:rPr><w:t>Сотрудник: {{</w:t></w:r><w:proofErr w:type="spellStart"/>)"
    R"(<w:r><w:t>employee</w:t></w:r><w:proofErr w:type="spellEnd"/><w:r><w:rPr><w:i/></w:rPr><w:t>_name}}</w:t></w:r>)"
    R"(<w:bookmarkEnd w:id="0"/></w:p>)"
    R"(<w:p><w:r><w:t xml:space="preserve">A </w:t></w:r><w:r><w:tab/><w:t>B</w:t><w:br/><w:t>C</w:t></w:r>)"
    R"(<w:del w:id="1" w:author="x" w:date="2024-01-01T00:00:00Z"><w:r><w:delText>gone</w:delText></w:r></w:del>)"
    R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> PAGE </w:instrText></w:r>)"
    R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>7</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)"
    R"(<w:hyperlink r:id="rIdLink"><w:r><w:t xml:space="preserve"> link</w:t></w:r></w:hyperlink>)"
    R"(<w:r><w:br w:type="page"/></w:r></w:p>)"
    R"(<w:sdt><w:sdtPr><w:alias w:val="block"/></w:sdtPr><w:sdtContent><w:p><w:r><w:t>in sdt</w:t></w:r></w:p></w:sdtContent></w:sdt>)"
    R"(<w:tbl><w:tblPr><w:tblStyle w:val="a3"/><w:tblW w:w="0" w:type="auto"/></w:tblPr>)"
    R"(<w:tblGrid><w:gridCol w:w="1000"/><w:gridCol w:w="1000"/><w:gridCol w:w="1000"/><w:gridCol w:w="1000"/></w:tblGrid>)"
    R"(<w:tr><w:tc><w:tcPr><w:tcW w:w="2000" w:type="dxa"/><w:gridSpan w:val="2"/></w:tcPr><w:p><w:r><w:t>wide</w:t></w:r></w:p></w:tc>)"
    R"(<w:tc><w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:rPr><w:sz w:val="16"/></w:rPr><w:t>b</w:t></w:r></w:p></w:tc>)"
    CELL("c") R"(</w:tr>)"
    R"(<w:tr><w:tc><w:tcPr><w:vMerge w:val="restart"/></w:tcPr><w:p><w:r><w:t>top</w:t></w:r></w:p></w:tc>)"
    R"(<w:tc><w:tcPr><w:gridSpan w:val="3"/></w:tcPr><w:p><w:r><w:t>rest</w:t></w:r></w:p></w:tc></w:tr>)"
    R"(<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc>)"
    R"(<w:sdt><w:sdtContent>)" CELL("in cell sdt") R"(</w:sdtContent></w:sdt>)"
    R"(<w:tc><w:tcPr><w:gridSpan w:val="2"/></w:tcPr><w:p><w:r><w:t>two</w:t></w:r></w:p></w:tc></w:tr>)"
    R"(<w:tr><w:trPr><w:gridBefore w:val="1"/></w:trPr>)"
    R"(<w:tc><w:tcPr><w:vMerge w:val="restart"/></w:tcPr><w:p><w:r><w:t>after gap</w:t></w:r></w:p></w:tc>)"
    R"(<w:tc><w:tcPr><w:gridSpan w:val="2"/></w:tcPr><w:p><w:r><w:t>end</w:t></w:r></w:p></w:tc></w:tr>)"
    R"(<w:tr>)" CELL("left") R"(<w:tc><w:tcPr><w:vMerge w:val="continue"/></w:tcPr><w:p/></w:tc>)" CELL("x") CELL("y") R"(</w:tr>)"
    R"(</w:tbl>)"
    R"(<w:p><w:pPr><w:sectPr><w:headerReference w:type="first" r:id="rIdHdrFirst"/>)"
    R"(<w:headerReference w:type="default" r:id="rIdHdr1"/><w:footerReference w:type="default" r:id="rIdFtr1"/>)"
    R"(<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1134" w:right="850" w:bottom="1134" w:left="1701" w:header="709" w:footer="709" w:gutter="0"/>)"
    R"(<w:titlePg/></w:sectPr></w:pPr><w:r><w:t>end of section one</w:t></w:r></w:p>)"
    R"(<w:tbl><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid><w:tr>)"
    R"(<w:tc><w:p><w:r><w:t>outer</w:t></w:r></w:p><w:tbl><w:tblGrid><w:gridCol w:w="1000"/></w:tblGrid>)"
    R"(<w:tr>)" CELL("inner") R"(</w:tr></w:tbl><w:p/></w:tc>)" CELL("side") R"(</w:tr></w:tbl>)"
    R"(<w:p><w:r><w:t>section two</w:t></w:r></w:p>)"
    R"(<w:sectPr><w:headerReference w:type="default" r:id="rIdHdr2"/><w:pgSz w:w="11906" w:h="16838"/>)"
    R"(<w:pgMar w:top="567" w:right="567" w:bottom="567" w:left="567" w:header="0" w:footer="0" w:gutter="0"/></w:sectPr>)"
    R"(</w:body></w:document>)";

// Localised style ids, as a Russian Word writes them.
const char kStyles[] = DECL
    R"(<w:styles xmlns:w=")" W_NS R"(">)"
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="a"><w:name w:val="Normal"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="1"><w:name w:val="heading 1"/><w:basedOn w:val="a"/></w:style>)"
    R"(<w:style w:type="table" w:styleId="a3"><w:name w:val="Table Grid"/></w:style>)"
    R"(</w:styles>)";

const char kHeader1[] = DECL R"(<w:hdr xmlns:w=")" W_NS R"("><w:p><w:r><w:t>Header one</w:t></w:r></w:p></w:hdr>)";
const char kHeader2[] = DECL R"(<w:hdr xmlns:w=")" W_NS R"("><w:p><w:r><w:t>Header two</w:t></w:r></w:p></w:hdr>)";
const char kHeader3[] = DECL R"(<w:hdr xmlns:w=")" W_NS R"("><w:p><w:r><w:t>First page</w:t></w:r></w:p></w:hdr>)";
const char kFooter1[] = DECL
    R"(<w:ftr xmlns:w=")" W_NS R"("><w:p><w:r><w:t xml:space="preserve">Page </w:t></w:r>)"
    R"(<w:fldSimple w:instr=" PAGE "><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p></w:ftr>)";

const char kCore[] = DECL
    R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
    R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:title>Трудовой договор</dc:title>)"
    R"(<dc:description>stavlen-contract-forms-v3</dc:description>)"
    R"(<dcterms:created xsi:type="dcterms:W3CDTF">2024-01-01T00:00:00Z</dcterms:created></cp:coreProperties>)";

#undef CELL

QByteArray png_bytes() {
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

Parts word_like_parts(const QByteArray &document = kDocument) {
    return {
        {QStringLiteral("[Content_Types].xml"), kContentTypes},
        {QStringLiteral("_rels/.rels"), kPackageRels},
        {QStringLiteral("word/media/image1.png"), png_bytes()},
        {QStringLiteral("word/document.xml"), document},
        {QStringLiteral("word/_rels/document.xml.rels"), kDocumentRels},
        {QStringLiteral("word/styles.xml"), kStyles},
        {QStringLiteral("word/header1.xml"), kHeader1},
        {QStringLiteral("word/header2.xml"), kHeader2},
        {QStringLiteral("word/header3.xml"), kHeader3},
        {QStringLiteral("word/footer1.xml"), kFooter1},
        {QStringLiteral("customXml/item1.xml"), "<b:Sources xmlns:b=\"urn:x\" SelectedStyle=\"\"/>"},
        {QStringLiteral("customXml/_rels/item1.xml.rels"),
         DECL R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>)"},
        {QStringLiteral("customXml/itemProps1.xml"), DECL R"(<ds:datastoreItem xmlns:ds="urn:ds" ds:itemID="{1}"/>)"},
        {QStringLiteral("docProps/core.xml"), kCore},
    };
}

bool is_well_formed_xml(const QByteArray &xml) {
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

class DocxDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        write_package(fixture(), word_like_parts());
    }
    QString path(const QString &name) const { return m_dir.path() + u'/' + name; }
    QString fixture() const { return path(QStringLiteral("fixture.docx")); }
    QByteArray saved_part(DocxDocument &doc, const QString &part) {
        doc.save(path(QStringLiteral("saved.docx")));
        return part_of(read_package(path(QStringLiteral("saved.docx"))), part);
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(DocxDocumentTest, SavingCopiesEveryUntouchedPartByteForByteInOrder) {
    const Parts original = read_package(fixture());
    {
        DocxDocument doc = DocxDocument::open(fixture());
        doc.save(path(QStringLiteral("same.docx")));
        EXPECT_EQ(read_package(path(QStringLiteral("same.docx"))), original) << "an unchanged save rewrites nothing";
    }

    DocxDocument doc = DocxDocument::open(fixture());
    doc.paragraphs()[0].set_text(QStringLiteral("Сотрудник: Иванов"));
    doc.sections()[0].header()->paragraphs()[0].set_text(QStringLiteral("Новый колонтитул"));
    doc.save(path(QStringLiteral("edited.docx")));
    const Parts saved = read_package(path(QStringLiteral("edited.docx")));

    ASSERT_EQ(names_of(saved), names_of(original));
    for (qsizetype i = 0; i < saved.size(); ++i) {
        const QString &name = saved[i].first;
        if (name == u"word/document.xml" || name == u"word/header1.xml")
            EXPECT_NE(saved[i].second, original[i].second) << name.toStdString();
        else
            EXPECT_EQ(saved[i].second, original[i].second) << name.toStdString();
    }
    const QByteArray xml = part_of(saved, QStringLiteral("word/document.xml"));
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
    EXPECT_TRUE(xml.contains("w14:paraId=\"1A2B3C4D\"")) << "unknown attributes stay";
    EXPECT_TRUE(xml.contains("mc:Ignorable=\"w14\""));

    DocxDocument again = DocxDocument::open(path(QStringLiteral("edited.docx")));
    EXPECT_EQ(again.paragraphs()[0].text(), QStringLiteral("Сотрудник: Иванов"));
    EXPECT_EQ(again.sections()[0].header()->paragraphs()[0].text(), QStringLiteral("Новый колонтитул"));
    EXPECT_EQ(again.table(0).cell(0, 3).text(), QStringLiteral("c"));
}

TEST_F(DocxDocumentTest, TheDocumentInMemoryHoldsWhatSavingWrites) {
    const auto edit = [](DocxDocument &doc) {
        doc.paragraphs()[0].set_text(QStringLiteral("Сотрудник: Иванов"));
        doc.sections()[0].header()->paragraphs()[0].set_text(QStringLiteral("Новый колонтитул"));
    };
    DocxDocument saved = DocxDocument::open(fixture());
    edit(saved);
    saved.save(path(QStringLiteral("saved.docx")));
    DocxDocument in_memory = DocxDocument::open(fixture());
    edit(in_memory);
    const QByteArray bytes = in_memory.to_bytes();
    QFile out(path(QStringLiteral("in_memory.docx")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    EXPECT_EQ(read_package(path(QStringLiteral("in_memory.docx"))), read_package(path(QStringLiteral("saved.docx"))));
}

TEST_F(DocxDocumentTest, BodyBlocksAndParagraphTexts) {
    DocxDocument doc = DocxDocument::open(fixture());
    QString kinds;
    for (const DocxBlock &b : doc.blocks())
        kinds += std::holds_alternative<DocxParagraph>(b) ? u'p' : u't';
    EXPECT_EQ(kinds, QStringLiteral("ppptptp"));

    const QStringList expected = {
        QStringLiteral("Сотрудник: {{employee_name}}"),
        QStringLiteral("A \tB\nC7 link"), // no deleted text, no field code, no page break
        QStringLiteral("in sdt"),
        QStringLiteral("end of section one"),
        QStringLiteral("section two"),
    };
    QStringList texts;
    for (const DocxParagraph &p : doc.paragraphs())
        texts << p.text();
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(doc.tables().size(), 2) << "nested tables are not the body's";
    EXPECT_THROW(doc.table(2), InvalidArgumentError);
}

TEST_F(DocxDocumentTest, CellsAreAddressedByLayoutGridPosition) {
    DocxDocument doc = DocxDocument::open(fixture());
    const DocxTable table = doc.table(0);
    ASSERT_EQ(table.row_count(), 5);
    struct Case {
        int row;
        int grid_index;
        const char *text;
    };
    const Case cases[] = {
        {0, 0, "wide"}, {0, 1, "wide"},        {0, 2, "b"},         {0, 3, "c"},
        {1, 0, "top"},  {1, 1, "rest"},        {1, 3, "rest"},
        {2, 0, "top"}, // continued vertical merge: the merge's top cell
        {2, 1, "in cell sdt"}, {2, 2, "two"}, {2, 3, "two"},
        {3, 0, "after gap"}, // positions start at the first cell, after gridBefore
        {3, 1, "end"},  {3, 2, "end"},
        {4, 0, "left"}, {4, 1, "after gap"}, // merge found by grid column, gridBefore counted
        {4, 3, "y"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(table.cell(c.row, c.grid_index).text(), QString::fromUtf8(c.text)) << c.row << "/" << c.grid_index;

    EXPECT_TRUE(table.cell(0, 0) == table.cell(0, 1));
    EXPECT_EQ(table.row(0).grid_size(), 4);
    EXPECT_EQ(table.row(0).cells().size(), 3);
    EXPECT_EQ(table.row(2).cells().size(), 3);
    EXPECT_EQ(table.row(3).grid_size(), 3);
    EXPECT_EQ(table.cell(0, 0).grid_span(), 2);
    EXPECT_EQ(table.row(1).cell(0).vertical_merge(), DocxVerticalMerge::Restart);
    EXPECT_EQ(table.row(2).cells()[0].vertical_merge(), DocxVerticalMerge::Continue);
    EXPECT_EQ(table.cell(0, 2).vertical_merge(), DocxVerticalMerge::None);
    EXPECT_THROW(table.cell(0, 4), InvalidArgumentError);
    EXPECT_THROW(table.cell(3, 3), InvalidArgumentError);
    EXPECT_THROW(table.row(5), InvalidArgumentError);

    const DocxCell outer = doc.table(1).cell(0, 0);
    ASSERT_EQ(outer.tables().size(), 1);
    EXPECT_EQ(outer.tables()[0].cell(0, 0).text(), QStringLiteral("inner"));
    EXPECT_EQ(outer.text(), QStringLiteral("outer\n")) << "nested table text stays out of the cell's text";
}

TEST_F(DocxDocumentTest, SectionsHaveTheirOwnOrTheInheritedDefaultHeaderAndFooter) {
    DocxDocument doc = DocxDocument::open(fixture());
    const QList<DocxSection> sections = doc.sections();
    ASSERT_EQ(sections.size(), 2);
    ASSERT_TRUE(sections[0].header() && sections[0].footer() && sections[1].header() && sections[1].footer());
    EXPECT_EQ(sections[0].header()->paragraphs()[0].text(), QStringLiteral("Header one")) << "not the first-page header";
    EXPECT_EQ(sections[1].header()->paragraphs()[0].text(), QStringLiteral("Header two"));
    EXPECT_EQ(sections[0].footer()->paragraphs()[0].text(), QStringLiteral("Page 1"));
    EXPECT_EQ(sections[1].footer()->part_name(), QStringLiteral("word/footer1.xml"));
    EXPECT_EQ(sections[0].footer()->part_name(), sections[1].footer()->part_name());

    const DocxPageMargins m = sections[0].page_margins();
    EXPECT_EQ(m.top, 1134);
    EXPECT_EQ(m.right, 850);
    EXPECT_EQ(m.left, 1701);
    DocxSection second = sections[1];
    second.set_page_margins({1134, 1134, 1134, 850});
    doc.save(path(QStringLiteral("margins.docx")));
    const DocxPageMargins back = DocxDocument::open(path(QStringLiteral("margins.docx"))).sections()[1].page_margins();
    EXPECT_EQ(back.top, 1134);
    EXPECT_EQ(back.right, 850);
}

TEST_F(DocxDocumentTest, SettingParagraphTextKeepsFirstRunFormattingBlanksTabsAndBreaks) {
    DocxDocument doc = DocxDocument::open(fixture());
    doc.paragraphs()[0].set_text(QStringLiteral("  Иванов\tИ.\r\nстрока "));
    doc.paragraphs()[2].set_text(QStringLiteral(" "), DocxTextFormat::Plain);
    const QByteArray xml = saved_part(doc, QStringLiteral("word/document.xml"));
    EXPECT_TRUE(xml.contains(
        QStringLiteral("<w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">  "
                       "Иванов</w:t><w:tab/><w:t>И.</w:t><w:br/><w:t xml:space=\"preserve\">строка </w:t></w:r>"
                       "<w:bookmarkStart w:id=\"0\" w:name=\"start\"/><w:bookmarkEnd w:id=\"0\"/></w:p>")
            .toUtf8()))
        << xml.constData();
    EXPECT_FALSE(xml.contains("<w:i/>")) << "the other runs are gone";
    EXPECT_FALSE(xml.contains("proofErr"));
    EXPECT_TRUE(xml.contains("<w:sdtContent><w:p><w:r><w:t xml:space=\"preserve\"> </w:t></w:r></w:p>"));

    DocxDocument again = DocxDocument::open(path(QStringLiteral("saved.docx")));
    EXPECT_EQ(again.paragraphs()[0].text(), QStringLiteral("  Иванов\tИ.\nстрока "));
    EXPECT_EQ(again.paragraphs()[2].text(), QStringLiteral(" "));
}

TEST_F(DocxDocumentTest, CharactersXmlForbidsAreDroppedFromEveryValue) {
    const QString dirty = QStringLiteral("a") + QChar(0x01) + QChar(0x0B) + u'b' + QChar(0xFFFE) + QChar(0xD800) + u'c' +
                          QChar(0x1F) + QString::fromUcs4(U"\U0001F600");
    const QString clean = QStringLiteral("abc") + QString::fromUcs4(U"\U0001F600");
    DocxDocument doc = DocxDocument::open(fixture());
    doc.paragraphs()[0].set_text(dirty);
    doc.paragraphs()[1].add_run(dirty, true);
    doc.table(0).cell(0, 3).set_text(dirty);
    doc.set_title(dirty);
    doc.set_description(dirty);
    doc.save(path(QStringLiteral("clean.docx")));

    const Parts saved = read_package(path(QStringLiteral("clean.docx")));
    for (const QString &part : {QStringLiteral("word/document.xml"), QStringLiteral("docProps/core.xml")}) {
        EXPECT_TRUE(is_well_formed_xml(part_of(saved, part))) << part.toStdString();
        EXPECT_FALSE(part_of(saved, part).contains("&#")) << part.toStdString();
    }
    DocxDocument again = DocxDocument::open(path(QStringLiteral("clean.docx")));
    EXPECT_EQ(again.paragraphs()[0].text(), clean);
    EXPECT_TRUE(again.paragraphs()[1].text().endsWith(clean));
    EXPECT_EQ(again.table(0).cell(0, 3).text(), clean);
    EXPECT_EQ(DocxDocument::read_core_properties(path(QStringLiteral("clean.docx"))).title, clean);
}

TEST_F(DocxDocumentTest, SettingCellTextReplacesContentAndKeepsCellProperties) {
    DocxDocument doc = DocxDocument::open(fixture());
    DocxTable table = doc.table(0);
    table.cell(0, 1).set_text(QStringLiteral("X\nY"));
    EXPECT_EQ(table.cell(0, 0).text(), QStringLiteral("X\nY"));
    EXPECT_EQ(table.cell(0, 0).paragraphs().size(), 1);
    EXPECT_EQ(table.row(0).grid_size(), 4) << "the span stays";

    DocxCell outer = doc.table(1).cell(0, 0);
    outer.set_text(QStringLiteral("flat"));
    EXPECT_TRUE(outer.tables().isEmpty());
    EXPECT_EQ(outer.text(), QStringLiteral("flat"));

    struct Case {
        DocxTextFormat format;
        bool keeps;
    };
    for (const Case c : {Case{DocxTextFormat::KeepFirst, true}, Case{DocxTextFormat::Plain, false}}) {
        DocxDocument d = DocxDocument::open(fixture());
        d.table(0).cell(0, 2).set_text(QStringLiteral("Б"), c.format);
        const QByteArray xml = saved_part(d, QStringLiteral("word/document.xml"));
        const QByteArray kept = QStringLiteral("<w:tc><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:sz "
                                               "w:val=\"16\"/></w:rPr><w:t>Б</w:t></w:r></w:p></w:tc>")
                                    .toUtf8();
        const QByteArray plain = QStringLiteral("<w:tc><w:p><w:r><w:t>Б</w:t></w:r></w:p></w:tc>").toUtf8();
        EXPECT_TRUE(xml.contains(c.keeps ? kept : plain)) << xml.constData();
    }
}

TEST_F(DocxDocumentTest, CorePropertiesAreReadWithoutTheBodyAndCanBeSet) {
    const DocxCoreProperties props = DocxDocument::read_core_properties(fixture());
    EXPECT_EQ(props.title, QStringLiteral("Трудовой договор"));
    EXPECT_EQ(props.description, QStringLiteral("stavlen-contract-forms-v3"));

    // The cheap read never parses the body, so a broken body does not disturb it.
    Parts broken = word_like_parts("<w:document");
    write_package(path(QStringLiteral("broken_body.docx")), broken);
    EXPECT_EQ(DocxDocument::read_core_properties(path(QStringLiteral("broken_body.docx"))).description,
              QStringLiteral("stavlen-contract-forms-v3"));

    // A package without core properties gets the part, its relationship and content type.
    Parts bare = word_like_parts();
    bare.removeIf([](const auto &p) { return p.first == u"docProps/core.xml"; });
    write_package(path(QStringLiteral("bare.docx")), bare);
    EXPECT_TRUE(DocxDocument::read_core_properties(path(QStringLiteral("bare.docx"))).description.isNull());
    DocxDocument doc = DocxDocument::open(path(QStringLiteral("bare.docx")));
    doc.set_description(QStringLiteral("stavlen-contract-forms-v3"));
    doc.set_title(QStringLiteral("Анкета"));
    doc.save(path(QStringLiteral("with_core.docx")));
    const DocxCoreProperties back = DocxDocument::read_core_properties(path(QStringLiteral("with_core.docx")));
    EXPECT_EQ(back.title, QStringLiteral("Анкета"));
    EXPECT_EQ(back.description, QStringLiteral("stavlen-contract-forms-v3"));
    const Parts saved = read_package(path(QStringLiteral("with_core.docx")));
    EXPECT_TRUE(part_of(saved, QStringLiteral("[Content_Types].xml")).contains("/docProps/core.xml"));
    EXPECT_TRUE(part_of(saved, QStringLiteral("_rels/.rels")).contains("metadata/core-properties"));
}

TEST_F(DocxDocumentTest, FilesThatAreNoReadableDocxGiveOneErrorKind) {
    const QByteArray main_type = WML "document.main+xml";
    const auto with_document = [](const QByteArray &xml) { return word_like_parts(xml); };
    const auto without = [](const QString &name) {
        Parts parts = word_like_parts();
        parts.removeIf([&](const auto &p) { return p.first == name; });
        return parts;
    };
    Parts macro = word_like_parts();
    macro[0].second = QByteArray(kContentTypes).replace(main_type, "application/vnd.ms-word.document.macroEnabled.main+xml");

    struct Case {
        const char *name;
        std::optional<Parts> parts; // nullopt: raw bytes below
        QByteArray raw;
        bool cheap_read_refuses;
    };
    const Case cases[] = {
        {"text.docx", std::nullopt, "not an archive at all", true},
        {"empty.docx", std::nullopt, "", true},
        {"no_types.docx", without(QStringLiteral("[Content_Types].xml")), {}, true},
        {"no_rels.docx", without(QStringLiteral("_rels/.rels")), {}, true},
        {"no_main.docx", without(QStringLiteral("word/document.xml")), {}, true},
        {"macro.docx", macro, {}, true},
        {"broken.docx", with_document("<w:document xmlns:w=\"" W_NS "\"><w:body>"), {}, false},
        {"no_body.docx", with_document("<w:document xmlns:w=\"" W_NS "\"/>"), {}, false},
        {"strict.docx", with_document("<w:document xmlns:w=\"http://purl.oclc.org/ooxml/wordprocessingml/main\"><w:body/></w:document>"), {}, false},
        {"foreign.docx", with_document("<w:document xmlns:w=\"urn:other\"><w:body/></w:document>"), {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromUtf8(c.name));
        if (c.parts)
            write_package(file, *c.parts);
        else
            write_bytes(file, c.raw);
        try {
            DocxDocument::open(file);
            ADD_FAILURE() << "opened";
        } catch (const DocxFormatError &e) {
            const QStringList lines = e.message().split(u'\n');
            EXPECT_EQ(lines[0], QStringLiteral("Файл «%1» не удаётся прочитать как документ DOCX.").arg(QString::fromUtf8(c.name)));
            EXPECT_GE(lines.size(), 2);
        }
        if (c.cheap_read_refuses)
            EXPECT_THROW(DocxDocument::read_core_properties(file), DocxFormatError);
        else
            EXPECT_NO_THROW(DocxDocument::read_core_properties(file));
    }
    EXPECT_THROW(DocxDocument::open(path(QStringLiteral("missing.docx"))), DocxFormatError);
}

TEST_F(DocxDocumentTest, EntitiesOfADoctypeAreNeverExpanded) {
    const QByteArray payload = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                               R"(<!DOCTYPE w:document [<!ENTITY xxe SYSTEM "file:///etc/passwd">)"
                               R"(<!ENTITY lol "EXPANDED"><!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">]>)"
                               R"(<w:document xmlns:w=")" W_NS R"("><w:body><w:p><w:r><w:t>&lol2;|&xxe;|&amp;</w:t></w:r></w:p>)"
                               R"(</w:body></w:document>)";
    write_package(path(QStringLiteral("entities.docx")), word_like_parts(payload));
    DocxDocument doc = DocxDocument::open(path(QStringLiteral("entities.docx")));
    const QString text = doc.paragraphs()[0].text();
    EXPECT_FALSE(text.contains(QStringLiteral("EXPANDED"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("root:")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("|&")));

    pugi::xml_document raw;
    ASSERT_TRUE(xml_support::parse(raw, payload));
    EXPECT_EQ(raw.first_child().type(), pugi::node_declaration) << "the DTD is skipped, not kept";
}

// Block and run containers nested far deeper than any real document: refused as damaged, not
// walked until the stack runs out. A modest depth still reads.
TEST_F(DocxDocumentTest, DeeplyNestedDocumentsAreRefusedAsDamaged) {
    const QByteArray text = "<w:p><w:r><w:t>deep</w:t></w:r></w:p>";
    struct Case {
        const char *name;
        QByteArray open, close;
        bool inside_paragraph;
    };
    const Case cases[] = {
        {"customXml", "<w:customXml>", "</w:customXml>", false},
        {"sdt", "<w:sdt><w:sdtContent>", "</w:sdtContent></w:sdt>", false},
        {"hyperlink", "<w:hyperlink>", "</w:hyperlink>", true},
    };
    const auto body = [&](const Case &c, int levels) {
        return c.inside_paragraph ? "<w:p>" + nested(c.open, c.close, levels, "<w:r><w:t>deep</w:t></w:r>") + "</w:p>"
                                  : nested(c.open, c.close, levels, text);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString deep = path(QStringLiteral("deep_%1.docx").arg(QString::fromUtf8(c.name)));
        write_package(deep, minimal_docx_parts(word_document(body(c, 300'000))));
        try {
            DocxDocument::open(deep);
            ADD_FAILURE() << "opened";
        } catch (const DocxFormatError &e) {
            EXPECT_TRUE(e.message().endsWith(QStringLiteral("элементы вложены глубже 256 уровней"))) << e.message().toStdString();
        }

        const QString modest = path(QStringLiteral("modest_%1.docx").arg(QString::fromUtf8(c.name)));
        write_package(modest, minimal_docx_parts(word_document(body(c, 100))));
        const DocxDocument doc = DocxDocument::open(modest);
        ASSERT_EQ(doc.paragraphs().size(), 1);
        EXPECT_EQ(doc.paragraphs()[0].text(), QStringLiteral("deep"));
    }
}

// The XML of a document is bounded before it is inflated: one part, and all parts together.
TEST_F(DocxDocumentTest, XmlPartsBeyondTheSizeBoundAreRefusedBeforeParsing) {
    const auto paragraphs = [](qint64 bytes) { return QByteArray("<w:p/>").repeated(int(bytes / 6)); };
    const auto message_of = [](const std::function<void()> &action) {
        try {
            action();
        } catch (const DocxFormatError &e) {
            return e.message();
        }
        return QStringLiteral("no error");
    };

    const QString huge = path(QStringLiteral("huge.docx"));
    write_package(huge, minimal_docx_parts(word_document(paragraphs(xml_support::kMaxPartSize))));
    EXPECT_EQ(message_of([&] { DocxDocument::open(huge); }),
              QStringLiteral("Файл «huge.docx» не удаётся прочитать как документ DOCX.\n"
                             "Часть «word/document.xml» пакета больше 16 МБ: такой документ считается повреждённым."));

    // Each header under the bound, together with the body beyond what a document may hold.
    Parts parts = word_like_parts();
    const QByteArray header = "<w:hdr xmlns:w=\"" W_NS "\">" + paragraphs(xml_support::kMaxDocumentSize / 2) + "</w:hdr>";
    for (auto &[name, data] : parts)
        if (name.startsWith(QStringLiteral("word/header")))
            data = header;
    const QString many = path(QStringLiteral("many.docx"));
    write_package(many, parts);
    const DocxDocument doc = DocxDocument::open(many);
    EXPECT_EQ(message_of([&] { doc.sections(); }),
              QStringLiteral("Файл «many.docx» не удаётся прочитать как документ DOCX.\n"
                             "Части документа вместе больше 16 МБ: такой документ считается повреждённым."));

    // The cheap read of the core properties is bounded too.
    Parts core = word_like_parts();
    for (auto &[name, data] : core)
        if (name == QStringLiteral("docProps/core.xml"))
            data = "<cp:coreProperties xmlns:cp=\"urn:cp\">" + QByteArray(int(xml_support::kMaxPartSize), ' ') +
                   "</cp:coreProperties>";
    const QString big_core = path(QStringLiteral("core.docx"));
    write_package(big_core, core);
    EXPECT_THROW(DocxDocument::read_core_properties(big_core), DocxFormatError);
}

// A span as large as an int can hold covers the rest of the table grid, not 2^31 positions.
TEST_F(DocxDocumentTest, HugeGridSpansAreClampedToTheTableGrid) {
#define TC(pr, text) "<w:tc><w:tcPr>" pr "</w:tcPr><w:p><w:r><w:t>" text "</w:t></w:r></w:p></w:tc>"
    const QByteArray tables =
        "<w:tbl><w:tblGrid><w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"1000\"/></w:tblGrid>"
        "<w:tr>" TC("<w:gridSpan w:val=\"2147483647\"/>", "a") TC("", "b") "</w:tr>"
        "<w:tr><w:trPr><w:gridBefore w:val=\"2147483647\"/></w:trPr>" TC("<w:gridSpan w:val=\"99999999999\"/>", "c") "</w:tr>"
        "<w:tr>" TC("<w:gridSpan w:val=\"-2147483648\"/>", "x") TC("<w:gridSpan w:val=\"2147483647\"/><w:vMerge/>", "") "</w:tr>"
        "</w:tbl>"
        "<w:tbl><w:tr>" TC("<w:gridSpan w:val=\"2147483647\"/>", "no grid") TC("", "after") "</w:tr></w:tbl>";
#undef TC
    write_package(path(QStringLiteral("spans.docx")), minimal_docx_parts(word_document(tables)));
    const DocxDocument doc = DocxDocument::open(path(QStringLiteral("spans.docx")));

    const DocxTable t = doc.table(0);
    EXPECT_EQ(t.cell(0, 0).grid_span(), 3);
    EXPECT_EQ(t.row(0).grid_size(), 4);
    EXPECT_EQ(t.cell(0, 2).text(), QStringLiteral("a"));
    EXPECT_EQ(t.cell(0, 3).text(), QStringLiteral("b"));
    EXPECT_THROW(t.cell(0, 4), InvalidArgumentError);
    EXPECT_THROW(t.cell(0, 2147483647), InvalidArgumentError);
    EXPECT_EQ(t.row(1).grid_size(), 3);
    EXPECT_EQ(t.cell(1, 2).text(), QStringLiteral("c"));
    EXPECT_EQ(t.cell(2, 0).grid_span(), 1);
    EXPECT_EQ(t.row(2).grid_size(), 4);
    // A continued merge below a row whose cells all lie past the grid: no top above it.
    EXPECT_EQ(t.cell(2, 1).text(), QString());
    EXPECT_EQ(t.cell(2, 3).vertical_merge(), DocxVerticalMerge::Continue);

    const DocxTable no_grid = doc.table(1);
    EXPECT_EQ(no_grid.cell(0, 0).grid_span(), 63);
    EXPECT_EQ(no_grid.cell(0, 63).text(), QStringLiteral("after"));
}

TEST_F(DocxDocumentTest, WritingIntoAUserDocumentFindsStylesByTheirWordNames) {
    DocxDocument doc = DocxDocument::open(fixture());
    EXPECT_EQ(doc.add_heading(QStringLiteral("Раздел"), 1).style_id(), QStringLiteral("1"));
    EXPECT_EQ(doc.add_paragraph(QStringLiteral("Текст"), QStringLiteral("Normal")).style_id(), QString())
        << "the default style is not named";
    EXPECT_THROW(doc.add_heading(QStringLiteral("Нет стиля"), 0), InvalidArgumentError);
    doc.save(path(QStringLiteral("more.docx")));
    const DocxDocument more = DocxDocument::open(path(QStringLiteral("more.docx")));
    const QList<DocxParagraph> paragraphs = more.paragraphs();
    EXPECT_EQ(paragraphs.last().text(), QStringLiteral("Текст"));
    EXPECT_EQ(paragraphs[paragraphs.size() - 2].text(), QStringLiteral("Раздел"));
    const QByteArray xml = part_of(read_package(path(QStringLiteral("more.docx"))), QStringLiteral("word/document.xml"));
    EXPECT_TRUE(xml.endsWith("<w:p><w:r><w:t>Текст</w:t></w:r></w:p><w:sectPr><w:headerReference w:type=\"default\" "
                             "r:id=\"rIdHdr2\"/><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"567\" "
                             "w:right=\"567\" w:bottom=\"567\" w:left=\"567\" w:header=\"0\" w:footer=\"0\" "
                             "w:gutter=\"0\"/></w:sectPr></w:body></w:document>"))
        << "new blocks go before the final section properties";
}

namespace {

// A document laid out as the system templates are.
DocxDocument build_default_document() {
    DocxDocument doc = DocxDocument::create_default();
    doc.set_style_font(QStringLiteral("Normal"), QStringLiteral("Times New Roman"), 11);
    doc.sections()[0].set_page_margins({1134, 1134, 1134, 850});
    doc.set_title(QStringLiteral("Трудовой договор"));
    doc.set_description(QStringLiteral("stavlen-contract-forms-v3"));
    doc.add_heading(QStringLiteral("Трудовой договор"), 0).set_alignment(DocxAlignment::Center);
    doc.add_paragraph(QStringLiteral("Дата подготовки: {{current_date}}")).set_alignment(DocxAlignment::Center);
    doc.add_heading(QStringLiteral("Стороны"), 1);
    doc.add_paragraph(QStringLiteral("Работодатель: {{employer_full_name}}"), QStringLiteral("Normal"));
    DocxTable table = doc.add_table(2, 2);
    table.cell(0, 0).paragraphs().first().add_run(QStringLiteral("Поле"), true);
    table.cell(0, 1).paragraphs().first().add_run(QStringLiteral("Значение"), true);
    table.cell(1, 0).set_text(QStringLiteral("Адрес"));
    table.cell(1, 1).set_text(QStringLiteral("строка 1\nстрока 2"));
    return doc;
}

} // namespace

TEST_F(DocxDocumentTest, NewDocumentFromTheDefaultTemplate) {
    DocxDocument doc = build_default_document();
    const QList<DocxSection> sections = doc.sections();
    ASSERT_EQ(sections.size(), 1);
    ASSERT_TRUE(sections[0].header() && sections[0].footer());
    EXPECT_EQ(sections[0].header()->paragraphs().size(), 1);
    EXPECT_EQ(sections[0].footer()->paragraphs().size(), 1);
    doc.save(path(QStringLiteral("new.docx")));

    DocxDocument again = DocxDocument::open(path(QStringLiteral("new.docx")));
    QStringList styles, texts;
    for (const DocxParagraph &p : again.paragraphs()) {
        styles << p.style_id();
        texts << p.text();
    }
    EXPECT_EQ(styles, (QStringList{QStringLiteral("Title"), QString(), QStringLiteral("Heading1"), QString()}));
    EXPECT_EQ(texts[0], QStringLiteral("Трудовой договор"));
    EXPECT_EQ(again.table(0).cell(1, 1).text(), QStringLiteral("строка 1\nстрока 2"));
    EXPECT_EQ(again.table(0).cell(1, 1).paragraphs().size(), 1);
    const DocxPageMargins m = again.sections()[0].page_margins();
    EXPECT_EQ(m.top, 1134);
    EXPECT_EQ(m.bottom, 1134);
    EXPECT_EQ(m.left, 1134);
    EXPECT_EQ(m.right, 850);
    const DocxCoreProperties props = DocxDocument::read_core_properties(path(QStringLiteral("new.docx")));
    EXPECT_EQ(props.title, QStringLiteral("Трудовой договор"));
    EXPECT_EQ(props.description, QStringLiteral("stavlen-contract-forms-v3"));

    const Parts parts = read_package(path(QStringLiteral("new.docx")));
    const QByteArray styles_xml = part_of(parts, QStringLiteral("word/styles.xml"));
    for (const char *id : {"w:styleId=\"Normal\"", "w:styleId=\"Title\"", "w:styleId=\"Heading1\"", "w:styleId=\"TableGrid\""})
        EXPECT_TRUE(styles_xml.contains(id)) << id;
    EXPECT_TRUE(styles_xml.contains("<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
                                    "<w:qFormat/><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" "
                                    "w:cs=\"Times New Roman\" w:eastAsia=\"Times New Roman\"/><w:sz w:val=\"22\"/>"
                                    "<w:szCs w:val=\"22\"/></w:rPr></w:style>"))
        << styles_xml.constData();
    const QByteArray document_xml = part_of(parts, QStringLiteral("word/document.xml"));
    EXPECT_TRUE(document_xml.contains("<w:tblStyle w:val=\"TableGrid\"/>"));
    EXPECT_TRUE(document_xml.contains("<w:r><w:rPr><w:b/></w:rPr><w:t>Поле</w:t></w:r>"));
    EXPECT_TRUE(document_xml.contains("<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"));
    for (const auto &[name, data] : parts) {
        if (name.endsWith(u".xml") || name.endsWith(u".rels")) {
            EXPECT_TRUE(is_well_formed_xml(data)) << name.toStdString();
        }
    }
}

TEST_F(DocxDocumentTest, PageTurnColumnWidthsAndCellSettingsSurviveSaving) {
    DocxDocument doc = DocxDocument::create_default();
    DocxTable table = doc.add_table(2, 3);
    table.cell(0, 0).set_text(QStringLiteral("Сумма"));
    table.cell(1, 0).set_text(QStringLiteral("1 000,50"));
    table.cell(1, 0).set_no_wrap();
    table.set_column_widths({1000, 2000, 3000});
    table.set_cell_side_margins(57);
    table.set_font_size(8.5);
    DocxSection section = doc.sections().first();
    section.set_orientation(DocxOrientation::Landscape);
    section.set_orientation(DocxOrientation::Landscape); // a second turn changes nothing
    doc.save(path(QStringLiteral("turned.docx")));

    const DocxDocument again = DocxDocument::open(path(QStringLiteral("turned.docx")));
    const DocxPageSize page = again.sections().first().page_size();
    EXPECT_EQ(page.width, 16838);
    EXPECT_EQ(page.height, 11906);
    EXPECT_EQ(page.orientation, DocxOrientation::Landscape);
    EXPECT_TRUE(again.table(0).cell(1, 0).no_wrap());
    EXPECT_FALSE(again.table(0).cell(0, 0).no_wrap());
    EXPECT_EQ(again.table(0).cell(1, 0).text(), QStringLiteral("1 000,50"));
    const QByteArray body = part_of(read_package(path(QStringLiteral("turned.docx"))), QStringLiteral("word/document.xml"));
    for (const char *expected :
         {R"(<w:tblW w:w="6000" w:type="dxa"/>)", R"(<w:tblCellMar><w:left w:w="57" w:type="dxa"/><w:right w:w="57" w:type="dxa"/></w:tblCellMar>)",
          R"(<w:tblGrid><w:gridCol w:w="1000"/><w:gridCol w:w="2000"/><w:gridCol w:w="3000"/></w:tblGrid>)",
          R"(<w:tcPr><w:tcW w:w="1000" w:type="dxa"/><w:noWrap/></w:tcPr>)", R"(<w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr>)",
          R"(<w:r><w:rPr><w:sz w:val="17"/><w:szCs w:val="17"/></w:rPr><w:t>Сумма</w:t></w:r>)",
          R"(<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)"})
        EXPECT_TRUE(body.contains(expected)) << expected << "\n" << body.toStdString();

    section.set_orientation(DocxOrientation::Portrait);
    EXPECT_EQ(section.page_size().width, 11906);
    EXPECT_EQ(section.page_size().height, 16838);
    EXPECT_EQ(section.page_size().orientation, DocxOrientation::Portrait);
}

TEST_F(DocxDocumentTest, NewDocumentOpensInLibreOffice) {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    DocxDocument doc = build_default_document();
    doc.save(path(QStringLiteral("office.docx")));
    QString log;
    const QString text = QString::fromUtf8(convert_with_libreoffice(path(QStringLiteral("office.docx")), QStringLiteral("txt:Text"),
                                                                    QStringLiteral("txt"), m_dir.path(), &log));
    EXPECT_TRUE(text.contains(QStringLiteral("Трудовой договор"))) << log.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Дата подготовки: {{current_date}}")));
    EXPECT_TRUE(text.contains(QStringLiteral("строка 2")));
}
