/*
 * Tests reading and editing XLSX workbooks on a small workbook assembled from the XML constants
 * below. Tests on the fixture class get a fresh form.xlsx in their own temporary folder. Those
 * that edit it save under another name, then inspect the raw XML, reopen the result, or both: the
 * raw parts show what was left untouched, the reopened workbook shows what a reader gets. The
 * constants refer to each other by string index, style index, relationship id and sheetId, so a
 * change in one usually needs a change in others.
 */
#include "platform/xlsx_workbook.h"

#include "platform/office_test_support.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace {

// These are macros because the compiler joins only adjacent string literals; a named array could
// not be placed between the raw literals below.
#define S_NS "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
#define R_NS "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
#define REL "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
// The declaration ends with CR LF, and the byte comparisons of saved parts cover that too.
#define DECL "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
#define SML "application/vnd.openxmlformats-officedocument.spreadsheetml."

// The content type of /xl/workbook.xml decides whether the file counts as a plain XLSX; one test
// swaps it for the macro-enabled type. The calcChain override has to disappear when the chain
// does.
const char kContentTypes[] = DECL
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="bin" ContentType=")" SML R"(printerSettings"/>)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType=")" SML R"(sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType=")" SML R"(worksheet+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet2.xml" ContentType=")" SML R"(worksheet+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType=")" SML R"(styles+xml"/>)"
    R"(<Override PartName="/xl/sharedStrings.xml" ContentType=")" SML R"(sharedStrings+xml"/>)"
    R"(<Override PartName="/xl/calcChain.xml" ContentType=")" SML R"(calcChain+xml"/>)"
    R"(</Types>)";

// Relationship ids are local to their part: rId1 is the workbook here, sheet1.xml in the
// workbook's relationships and the printer settings in those of sheet2.xml.
const char kPackageRels[] = DECL
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type=")" REL R"(officeDocument" Target="xl/workbook.xml"/></Relationships>)";

// The first sheet lives in sheet2.xml and has sheetId 3: neither says its position.
const char kWorkbook[] = DECL
    R"(<workbook xmlns=")" S_NS R"(" xmlns:r=")" R_NS R"("><bookViews><workbookView/></bookViews><sheets>)"
    R"(<sheet name="Первый" sheetId="3" r:id="rId2"/><sheet name="Второй" sheetId="1" r:id="rId1"/>)"
    R"(</sheets><calcPr calcId="191029"/></workbook>)";

// The sheet "Первый" has r:id rId2, which leads to worksheets/sheet2.xml and so to kFirstSheet.
// Tests that edit sheet(0) therefore look into sheet2.xml.
const char kWorkbookRels[] = DECL
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type=")" REL R"(worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type=")" REL R"(worksheet" Target="worksheets/sheet2.xml"/>)"
    R"(<Relationship Id="rId3" Type=")" REL R"(styles" Target="styles.xml"/>)"
    R"(<Relationship Id="rId4" Type=")" REL R"(sharedStrings" Target="sharedStrings.xml"/>)"
    R"(<Relationship Id="rId5" Type=")" REL R"(calcChain" Target="calcChain.xml"/>)"
    R"(</Relationships>)";

// Cells refer to cellXfs by index from 0. The third entry equals the first, so index 2 changes no
// appearance and serves only to show that a new cell took over the style of its column or row.
const char kStyles[] = DECL
    R"(<styleSheet xmlns=")" S_NS R"("><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
    R"(<xf numFmtId="49" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
    R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>)";

// Cells refer to these strings by index. The second is split into two formatted runs plus a
// phonetic run (rPh), which is no part of the cell's text. No cell uses the third, yet it must
// survive a save.
const char kSharedStrings[] = DECL
    R"(<sst xmlns=")" S_NS R"(" count="3" uniqueCount="3"><si><t>Привет</t></si>)"
    R"(<si><r><rPr><b/></rPr><t>Жирный</t></r><r><t xml:space="preserve"> текст</t></r><rPh sb="0" eb="1"><t>фон</t></rPh></si>)"
    R"(<si><t>unused</t></si></sst>)";

// D1 has no "i": it belongs to the sheet of the entry before it.
const char kCalcChain[] = DECL R"(<calcChain xmlns=")" S_NS R"("><c r="C1" i="3"/><c r="D1"/><c r="A2" i="1"/></calcChain>)";

// The details here carry the tests. The dimension is too small, row 2 is missing, and column B and
// row 4 both have style 2. D3 holds the shared formula for D3:D4, which D4 only refers to by its
// index. The merged range E1:G2 has no cells of its own.
const char kFirstSheet[] = DECL
    R"(<worksheet xmlns=")" S_NS R"(" xmlns:r=")" R_NS R"("><dimension ref="A1:B2"/>)"
    R"(<sheetViews><sheetView workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="15"/>)"
    R"(<cols><col min="2" max="2" width="20" style="2" customWidth="1"/></cols><sheetData>)"
    R"(<row r="1" spans="1:4"><c r="A1" s="1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>)"
    R"(<c r="C1"><f>1+1</f><v>2</v></c><c r="D1" t="str"><f>"x"&amp;"y"</f><v>xy</v></c></row>)"
    R"(<row r="3"><c r="A3" t="inlineStr"><is><t>встроенная</t></is></c><c r="B3" s="1"><v>5</v></c>)"
    R"(<c r="C3" t="b"><v>1</v></c><c r="D3"><f t="shared" ref="D3:D4" si="0">B3*2</f><v>10</v></c></row>)"
    R"(<row r="4" s="2" customFormat="1"><c r="A4" s="1"/><c r="D4"><f t="shared" si="0"/><v>0</v></c></row>)"
    R"(</sheetData><mergeCells count="1"><mergeCell ref="E1:G2"/></mergeCells>)"
    R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"
    R"(<pageSetup paperSize="9" orientation="portrait" r:id="rId1"/></worksheet>)";

// Rows and cells without "r", as some producers write them.
const char kSecondSheet[] = DECL
    R"(<worksheet xmlns=")" S_NS R"("><sheetData><row><c><v>10</v></c><c t="s"><v>0</v></c></row>)"
    R"(<row><c><f>A1*2</f><v>20</v></c></row></sheetData></worksheet>)";

// Binary filler: since 7 and 256 share no factor, the 512 bytes run through all byte values twice,
// zero included. A save that treated the part as text would show up in the byte comparison.
QByteArray printer_settings() {
    QByteArray b;
    for (int i = 0; i < 512; ++i)
        b.append(char(i * 7));
    return b;
}

// Tests replace parts by position: 0 is the content types, 2 the workbook and 4 the first sheet.
// Reordering the list breaks them.
Parts workbook_parts() {
    return {
        {QStringLiteral("[Content_Types].xml"), kContentTypes},
        {QStringLiteral("_rels/.rels"), kPackageRels},
        {QStringLiteral("xl/workbook.xml"), kWorkbook},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), kWorkbookRels},
        {QStringLiteral("xl/worksheets/sheet2.xml"), kFirstSheet},
        {QStringLiteral("xl/worksheets/_rels/sheet2.xml.rels"),
         DECL R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
              R"(<Relationship Id="rId1" Type=")" REL R"(printerSettings" Target="../printerSettings/printerSettings1.bin"/>)"
              R"(</Relationships>)"},
        {QStringLiteral("xl/worksheets/sheet1.xml"), kSecondSheet},
        {QStringLiteral("xl/printerSettings/printerSettings1.bin"), printer_settings()},
        {QStringLiteral("xl/styles.xml"), kStyles},
        {QStringLiteral("xl/sharedStrings.xml"), kSharedStrings},
        {QStringLiteral("xl/calcChain.xml"), kCalcChain},
    };
}

// "r" of each row and cell of a saved sheet, in document order: "1:A1,B1|2:B2".
QString layout_of(const QByteArray &sheet_xml) {
    pugi::xml_document doc;
    doc.load_buffer(sheet_xml.constData(), size_t(sheet_xml.size()));
    QStringList rows;
    for (pugi::xml_node row : doc.document_element().child("sheetData").children("row")) {
        QStringList cells;
        // A cell without "r" adds an empty string, so a row whose only cell has no address prints
        // as "2:", the same as a row without cells.
        for (pugi::xml_node c : row.children("c"))
            cells << QString::fromUtf8(c.attribute("r").value());
        rows << QString::fromUtf8(row.attribute("r").value()) + u':' + cells.join(u',');
    }
    return rows.join(u'|');
}

// GoogleTest builds a new fixture object for each test, so every test has its own folder, which
// QTemporaryDir deletes at the end.
class XlsxWorkbookTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(m_dir.isValid());
        write_package(fixture(), workbook_parts());
    }
    QString path(const QString &name) const { return m_dir.path() + u'/' + name; }
    QString fixture() const { return path(QStringLiteral("form.xlsx")); }
    // Saves and returns the raw zip entries. A later call in the same test overwrites saved.xlsx.
    Parts save(XlsxWorkbook &book) {
        book.save(path(QStringLiteral("saved.xlsx")));
        return read_package(path(QStringLiteral("saved.xlsx")));
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(XlsxWorkbookTest, ReadsCellValuesOfSheetsByPosition) {
    const XlsxWorkbook book = XlsxWorkbook::open(fixture());
    ASSERT_EQ(book.sheet_count(), 2);
    EXPECT_EQ(book.sheet(0).name(), QStringLiteral("Первый"));
    EXPECT_EQ(book.sheet(1).name(), QStringLiteral("Второй"));
    // Positions count from 0, so 2 is the first one past the end.
    EXPECT_THROW(book.sheet(2), InvalidArgumentError);

    struct Case {
        int sheet;
        const char *address;
        const char *value;
    };
    // Formula cells give their stored result, and the boolean C3 gives "1". An address may be in
    // lower case or carry "$". A4, which has no value, and Z99, which does not exist, both read as
    // empty text. On the second sheet the position comes from counting, so the second cell of the
    // first row is B1.
    const Case cases[] = {
        {0, "A1", "Привет"},     {0, "a1", "Привет"}, {0, "B1", "Жирный текст"}, // rich text, no phonetic run
        {0, "C1", "2"},          {0, "D1", "xy"},     {0, "A3", "встроенная"},
        {0, "B3", "5"},          {0, "C3", "1"},      {0, "A4", ""},
        {0, "$Z$99", ""},        {1, "A1", "10"},     {1, "B1", "Привет"}, // counted positions
        {1, "A2", "20"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(book.sheet(c.sheet).cell_text(QString::fromUtf8(c.address)), QString::fromUtf8(c.value))
            << c.sheet << " " << c.address;
    // A malformed address is an error, unlike a valid address without a cell.
    EXPECT_THROW(book.sheet(0).cell_text(QStringLiteral("1A")), InvalidArgumentError);
}

TEST_F(XlsxWorkbookTest, MergedRangesAndTheLastUsedColumn) {
    const XlsxWorkbook book = XlsxWorkbook::open(fixture());
    const QList<XlsxRange> ranges = book.sheet(0).merged_ranges();
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(ranges[0].ref(), QStringLiteral("E1:G2"));
    // The cells end at D, column 4, and the dimension says B, but the merged range ends at G,
    // column 7.
    EXPECT_EQ(book.sheet(0).last_column(), 7) << "a merged range reaches past the cells; the dimension is stale";
    EXPECT_EQ(book.sheet(1).last_column(), 2);
}

TEST_F(XlsxWorkbookTest, WritingTextKeepsOrderAndStylesAndTheRestOfTheWorkbook) {
    const Parts original = read_package(fixture());
    XlsxWorkbook book = XlsxWorkbook::open(fixture());
    // The sheet object is a handle onto the workbook: what is written through it appears when
    // `book` is saved.
    XlsxSheet sheet = book.sheet(0);
    // The writes cover the different places a cell can go: over an existing one, past the end of a
    // row, into a missing row, between two cells and after the last row. C2 comes before B2 on
    // purpose, so that the second cell of the new row must be inserted ahead of the first.
    sheet.set_cell_text(QStringLiteral("B3"), QStringLiteral("05"));
    sheet.set_cell_text(QStringLiteral("A1"), QStringLiteral(" Пробел "));
    sheet.set_cell_text(QStringLiteral("H1"), QStringLiteral("справа"));
    sheet.set_cell_text(QStringLiteral("C2"), QStringLiteral("новая строка"));
    sheet.set_cell_text(QStringLiteral("B2"), QStringLiteral("B2"));
    sheet.set_cell_text(QStringLiteral("C4"), QStringLiteral("c4"));
    sheet.set_cell_text(QStringLiteral("A7"), QStringLiteral("в конце"));
    const Parts saved = save(book);

    // New text is stored inside the cell, so the shared strings stay as they were and no part is
    // added. No formula is overwritten either, so the calculation chain is unchanged.
    ASSERT_EQ(names_of(saved), names_of(original));
    for (qsizetype i = 0; i < saved.size(); ++i) {
        if (saved[i].first != u"xl/worksheets/sheet2.xml") {
            EXPECT_EQ(saved[i].second, original[i].second) << saved[i].first.toStdString();
        }
    }

    const QByteArray xml = part_of(saved, QStringLiteral("xl/worksheets/sheet2.xml"));
    EXPECT_EQ(layout_of(xml), QStringLiteral("1:A1,B1,C1,D1,H1|2:B2,C2|3:A3,B3,C3,D3|4:A4,C4,D4|7:A7"));
    // The cell keeps its style 1 while its number becomes inline text, which preserves the leading
    // zero.
    EXPECT_TRUE(xml.contains(R"(<c r="B3" s="1" t="inlineStr"><is><t>05</t></is></c>)")) << xml.constData();
    // Without xml:space="preserve" a reader may drop the blanks at both ends.
    EXPECT_TRUE(xml.contains(QStringLiteral(R"(<c r="A1" s="1" t="inlineStr"><is><t xml:space="preserve"> Пробел </t></is></c>)").toUtf8()));
    // H is column 8, so the span of 1:4 has to grow to 1:8.
    EXPECT_TRUE(xml.contains(R"(<row r="1" spans="1:8">)"));
    EXPECT_TRUE(xml.contains(R"(<c r="B2" s="2" t="inlineStr">)")) << "a new cell takes its column's style";
    // Row 4 has style 2 and column C has none; for B2 above it was the other way round.
    EXPECT_TRUE(xml.contains(R"(<c r="C4" s="2" t="inlineStr">)")) << "a new cell takes its row's style";
    // Neither row 2 nor column C has a style, so the attribute is left out.
    EXPECT_TRUE(xml.contains(R"(<c r="C2" t="inlineStr">)"));
    EXPECT_TRUE(xml.contains("<mergeCells count=\"1\"><mergeCell ref=\"E1:G2\"/></mergeCells><pageMargins"));

    const XlsxWorkbook again = XlsxWorkbook::open(path(QStringLiteral("saved.xlsx")));
    EXPECT_EQ(again.sheet(0).cell_text(QStringLiteral("B3")), QStringLiteral("05"));
    EXPECT_EQ(again.sheet(0).cell_text(QStringLiteral("A1")), QStringLiteral(" Пробел "));
    EXPECT_EQ(again.sheet(0).cell_text(QStringLiteral("C2")), QStringLiteral("новая строка"));
    EXPECT_EQ(again.sheet(0).cell_text(QStringLiteral("B1")), QStringLiteral("Жирный текст"));
}

TEST_F(XlsxWorkbookTest, OverwritingAFormulaRemovesItsCalculationChainEntry) {
    {
        XlsxWorkbook book = XlsxWorkbook::open(fixture());
        // In the chain the entry of C1 carries i="3", and D1 after it relies on that. Dropping C1
        // must hand the attribute on to D1.
        book.sheet(0).set_cell_text(QStringLiteral("C1"), QStringLiteral("текст"));
        const Parts saved = save(book);
        const QByteArray xml = part_of(saved, QStringLiteral("xl/worksheets/sheet2.xml"));
        EXPECT_TRUE(xml.contains(QStringLiteral(R"(<c r="C1" t="inlineStr"><is><t>текст</t></is></c>)").toUtf8()));
        EXPECT_TRUE(part_of(saved, QStringLiteral("xl/calcChain.xml"))
                        .contains(R"(<calcChain xmlns=")" S_NS R"("><c r="D1" i="3"/><c r="A2" i="1"/></calcChain>)"))
            << "the next entry keeps its sheet";
    }
    // Opened again from form.xlsx, so the edit above, saved under another name, is not in it.
    XlsxWorkbook book = XlsxWorkbook::open(fixture());
    // These three cells are the whole chain. Its "i" is the sheetId and not the position: C1 and
    // D1 belong to sheetId 3, which is sheet(0), and A2 to sheetId 1, which is sheet(1).
    book.sheet(0).set_cell_text(QStringLiteral("C1"), QStringLiteral("1"));
    book.sheet(0).set_cell_text(QStringLiteral("D1"), QStringLiteral("2"));
    book.sheet(1).set_cell_text(QStringLiteral("A2"), QStringLiteral("3"));
    // Cells and rows of this sheet have no "r". A new C1 next to counted cells, and a row 4 with
    // no row 3 before it, can only be placed once the neighbours have explicit positions.
    book.sheet(1).set_cell_text(QStringLiteral("C1"), QStringLiteral("c1"));
    book.sheet(1).set_cell_text(QStringLiteral("A4"), QStringLiteral("a4"));
    const Parts saved = save(book);
    EXPECT_FALSE(names_of(saved).contains(QStringLiteral("xl/calcChain.xml"))) << "an empty chain goes entirely";
    // The relationship and the override must go with the part, or they would refer to something
    // that is no longer in the package.
    EXPECT_FALSE(part_of(saved, QStringLiteral("xl/_rels/workbook.xml.rels")).contains("calcChain"));
    EXPECT_FALSE(part_of(saved, QStringLiteral("[Content_Types].xml")).contains("calcChain"));
    // The "2:" stands for the row of A2: overwriting an existing cell inserts nothing, so that
    // cell still has no "r".
    EXPECT_EQ(layout_of(part_of(saved, QStringLiteral("xl/worksheets/sheet1.xml"))), QStringLiteral("1:A1,B1,C1|2:|4:A4"))
        << "counted positions are made explicit where a new row or cell goes in";
    const XlsxWorkbook again = XlsxWorkbook::open(path(QStringLiteral("saved.xlsx")));
    EXPECT_EQ(again.sheet(1).cell_text(QStringLiteral("A2")), QStringLiteral("3"));
    EXPECT_EQ(again.sheet(1).cell_text(QStringLiteral("B1")), QStringLiteral("Привет"));
    EXPECT_EQ(again.sheet(1).cell_text(QStringLiteral("A1")), QStringLiteral("10"));
    EXPECT_EQ(again.sheet(1).cell_text(QStringLiteral("A4")), QStringLiteral("a4"));
}

TEST_F(XlsxWorkbookTest, EmptyTextLeavesAStyledEmptyCell) {
    XlsxWorkbook book = XlsxWorkbook::open(fixture());
    // Empty text takes away the value and the type but not the cell: <c r="A1" s="1"
    // t="s"><v>0</v></c> becomes <c r="A1" s="1"/>, and the style stays.
    book.sheet(0).set_cell_text(QStringLiteral("A1"), QString());
    const QByteArray xml = part_of(save(book), QStringLiteral("xl/worksheets/sheet2.xml"));
    EXPECT_TRUE(xml.contains(R"(<row r="1" spans="1:4"><c r="A1" s="1"/><c r="B1")")) << xml.constData();
}

TEST_F(XlsxWorkbookTest, RefusesCoveredCellsOfMergedRangesAndSharedFormulaHeads) {
    XlsxWorkbook book = XlsxWorkbook::open(fixture());
    XlsxSheet sheet = book.sheet(0);
    // Only the top left cell of a merged range, here E1, can be written. The message has to name
    // both the refused cell and the range.
    for (const char *covered : {"F1", "G1", "E2", "G2"}) {
        try {
            sheet.set_cell_text(QString::fromUtf8(covered), QStringLiteral("X"));
            ADD_FAILURE() << covered << " was written";
        } catch (const InvalidArgumentError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(covered))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("E1:G2")));
        }
    }
    // D3 holds the text of the shared formula; without it, D4 would refer to a formula that no
    // longer exists.
    EXPECT_THROW(sheet.set_cell_text(QStringLiteral("D3"), QStringLiteral("X")), InvalidArgumentError);
    // The comparison is exact, so even a reformatting of the sheet during the refused writes would
    // fail it.
    EXPECT_EQ(part_of(save(book), QStringLiteral("xl/worksheets/sheet2.xml")), QByteArray(kFirstSheet))
        << "a refused write changes nothing";

    // The permitted counterparts, written through the same workbook after the refusals: E1 is the
    // anchor of the range, and D4 merely uses the shared formula, so no other cell depends on it.
    sheet.set_cell_text(QStringLiteral("E1"), QStringLiteral("X"));
    sheet.set_cell_text(QStringLiteral("D4"), QStringLiteral("X"));
    // The lambda saves first and then returns the path, so the file exists when open() reads it.
    const XlsxWorkbook again = XlsxWorkbook::open([&] {
        book.save(path(QStringLiteral("anchor.xlsx")));
        return path(QStringLiteral("anchor.xlsx"));
    }());
    EXPECT_EQ(again.sheet(0).cell_text(QStringLiteral("E1")), QStringLiteral("X"));
    EXPECT_EQ(again.sheet(0).cell_text(QStringLiteral("D4")), QStringLiteral("X"));
}

TEST_F(XlsxWorkbookTest, FilesThatAreNoReadableXlsx) {
    Parts macro = workbook_parts();
    // Only the declared type changes and the rest is still a readable workbook, so the refusal
    // rests on the type alone.
    macro[0].second = QByteArray(kContentTypes).replace(SML "sheet.main+xml", "application/vnd.ms-excel.sheet.macroEnabled.main+xml");
    Parts no_types = workbook_parts();
    // The first part is [Content_Types].xml.
    no_types.removeFirst();
    Parts broken_workbook = workbook_parts();
    broken_workbook[2].second = "<workbook";
    struct Case {
        const char *name;
        // nullopt stands for a file that is no zip archive at all.
        std::optional<Parts> parts;
    };
    const Case cases[] = {{"text.xlsx", std::nullopt}, {"no_types.xlsx", no_types}, {"macro.xlsx", macro},
                          {"broken.xlsx", broken_workbook}};
    for (const Case &c : cases) {
        const QString file = path(QString::fromUtf8(c.name));
        if (c.parts)
            write_package(file, *c.parts);
        else
            write_bytes(file, "plain text");
        try {
            XlsxWorkbook::open(file);
            ADD_FAILURE() << c.name << " opened";
        } catch (const XlsxFormatError &e) {
            // The message names the file without its folder. Only the first line is compared; the
            // reason after the line break may differ from case to case.
            EXPECT_TRUE(e.message().startsWith(
                QStringLiteral("Файл «%1» не удаётся прочитать как книгу Excel (XLSX).\n").arg(QString::fromUtf8(c.name))))
                << e.message().toStdString();
        }
    }
    Parts broken_sheet = workbook_parts();
    broken_sheet[4].second = "<worksheet xmlns=\"" S_NS "\"><sheetData>";
    write_package(path(QStringLiteral("broken_sheet.xlsx")), broken_sheet);
    // Opening succeeds although a sheet is damaged; the error appears when that sheet is
    // requested.
    const XlsxWorkbook book = XlsxWorkbook::open(path(QStringLiteral("broken_sheet.xlsx")));
    EXPECT_THROW(book.sheet(0), XlsxFormatError);
}

TEST(XlsxAddressTest, ColumnsAndAddresses) {
    struct Case {
        const char *letters;
        int number;
    };
    // Letters count in base 26 without a zero: BP is 2 * 26 + 16 = 68, and XFD is 24 * 676 + 6 *
    // 26 + 4 = 16384, the last column.
    const Case columns[] = {{"A", 1}, {"Z", 26}, {"AA", 27}, {"AZ", 52}, {"BA", 53}, {"BP", 68}, {"XFD", 16384}};
    for (const Case &c : columns) {
        EXPECT_EQ(xlsx_column_number(QString::fromUtf8(c.letters)), c.number) << c.letters;
        EXPECT_EQ(xlsx_column_letters(c.number), QString::fromUtf8(c.letters)) << c.number;
    }
    // 0 means "no such column", both past XFD and for letters outside A to Z.
    EXPECT_EQ(xlsx_column_number(u"XFE"), 0);
    EXPECT_EQ(xlsx_column_number(u"Ы"), 0);
    // The row comes first in the struct: AS48 is row 48, column 1 * 26 + 19 = 45.
    EXPECT_EQ(parse_xlsx_address(u"AS48"), (XlsxCellAddress{48, 45}));
    EXPECT_EQ(parse_xlsx_address(u"$b$3"), (XlsxCellAddress{3, 2}));
    // Rows count from 1 and take no leading zero, so A0 and A01 are both refused.
    for (const char16_t *bad : {u"", u"A", u"12", u"A0", u"A01", u"1A", u"A1B", u"A-1"})
        EXPECT_FALSE(parse_xlsx_address(bad).has_value()) << QString::fromUtf16(bad).toStdString();
}

TEST_F(XlsxWorkbookTest, WrittenWorkbookOpensInLibreOffice) {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    XlsxWorkbook book = XlsxWorkbook::open(fixture());
    // One write for each risky change: text in place of a number, text in place of a formula and a
    // cell in a row that did not exist.
    book.sheet(0).set_cell_text(QStringLiteral("B3"), QStringLiteral("05"));
    book.sheet(0).set_cell_text(QStringLiteral("C1"), QStringLiteral("формулы нет"));
    book.sheet(0).set_cell_text(QStringLiteral("C2"), QStringLiteral("ПАСПОРТ"));
    book.save(path(QStringLiteral("office.xlsx")));
    QString log;
    const QString csv = QString::fromUtf8(
        convert_with_libreoffice(path(QStringLiteral("office.xlsx")), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                                 QStringLiteral("csv"), m_dir.path(), &log));
    const QStringList lines = csv.split(u'\n');
    // A failed conversion gives empty text, which splits into a single line, so this stops the
    // test before lines[2] is read and shows LibreOffice's output.
    ASSERT_GE(lines.size(), 3) << log.toStdString() << csv.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Привет,Жирный текст,формулы нет,xy"))) << lines[0].toStdString();
    // C2 is the only cell in its row, so two empty fields come before it.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral(",,ПАСПОРТ"))) << lines[1].toStdString();
    // "05" keeps its zero only if LibreOffice took the cell for text; as a number it would come
    // out as 5.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("встроенная,05,"))) << lines[2].toStdString();
}
