/*
 * Opens an XLSX package, reads and replaces cell contents in its worksheets' XML trees, and writes
 * the changed sheets back. Opening checks the package and lists the worksheets; a sheet's XML is
 * parsed on first use and then kept in its part object, which the light sheet handles point to. An
 * edit changes that tree and marks the part dirty, and saving serializes only dirty parts into the
 * package before the package is written out. Shared strings are loaded once on demand, and
 * removing a formula also updates the calculation chain. Element names are compared under the
 * prefix found at each part's root.
 */
#include "platform/xlsx_workbook.h"

#include "platform/opc_package.h"
#include "platform/xml_support.h"

#include <QFileInfo>
#include <QHash>

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

using Node = pugi::xml_node;
using xml_support::attribute_in;
using xml_support::detail_of;
using xml_support::node_text;
using xml_support::utf8;

namespace {

constexpr const char *kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Recognised only to give advice on how to convert the file; parts in this namespace are refused.
constexpr const char *kMainStrict = "http://purl.oclc.org/ooxml/spreadsheetml/main";
constexpr const char *kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char *kStrictOfficeDocumentRel = "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
constexpr const char *kWorksheetRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr const char *kSharedStringsRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
constexpr const char *kCalcChainRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain";

constexpr const char *kXlsxMain = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
constexpr const char *kXlsmMain = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
constexpr const char *kXltxMain = "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
constexpr const char *kXltmMain = "application/vnd.ms-excel.template.macroEnabled.main+xml";

// Puts the file name on the first line and the reason after the line break. It does not return, so
// callers need no return statement after it.
[[noreturn]] void refuse(const QString &file, const QString &reason) {
    throw XlsxFormatError(QStringLiteral("Файл «%1» не удаётся прочитать как книгу Excel (XLSX).").arg(file) + u'\n' +
                          reason);
}

// Element names under the prefix a part binds to SpreadsheetML (usually the default namespace).
struct Names {
    // Empty when SpreadsheetML is the default namespace; otherwise "x" turns "row" into "x:row".
    std::string prefix;
    std::string n(const char *local) const { return xml_support::qualified(prefix, local); }
    bool is(Node node, const char *local) const { return xml_support::has_name(node, prefix, local); }
    Node child(Node parent, const char *local) const { return parent.child(n(local).c_str()); }
};

// Parses a SpreadsheetML part whose root must be `root`; gives the prefix in use.
Names parse_part(pugi::xml_document &doc, pugi::xml_encoding &encoding, const QByteArray &bytes, const QString &name,
                 const char *root, const QString &file) {
    QString error;
    if (!xml_support::parse(doc, bytes, &error, &encoding))
        refuse(file, QStringLiteral("Часть «%1» не является корректным XML: %2").arg(name, error));
    const Node element = doc.document_element();
    const std::string uri = xml_support::namespace_of(element);
    // Tested before the general mismatch below, which would refuse the file too but without saying
    // what the user can do.
    if (uri == kMainStrict)
        refuse(file, QStringLiteral("Книга сохранена в формате «Strict Open XML»; сохраните её в Excel как обычную "
                                    "книгу Excel (.xlsx)."));
    if (uri != kMain || std::strcmp(xml_support::local_name(element.name()), root) != 0)
        refuse(file, QStringLiteral("Часть «%1» не является частью книги Excel.").arg(name));
    return Names{xml_support::prefix_of(element)};
}

// The text of a string item (<si> or <is>): plain <t>, or the <t> of each rich-text run;
// phonetic runs are left out.
QString string_item_text(const Names &x, Node item) {
    // The runs are joined without a separator: runs holding "ab" and "c" give "abc".
    QString out;
    for (Node c = item.first_child(); c; c = c.next_sibling()) {
        if (x.is(c, "t"))
            out += node_text(c);
        else if (x.is(c, "r"))
            out += node_text(x.child(c, "t"));
    }
    return out;
}

// Accepts a single cell or two corners in any order: "B2" gives B2:B2, and "C1:A3" gives A1:C3. If
// either corner does not parse, there is no range.
std::optional<XlsxRange> parse_range(QStringView ref) {
    const qsizetype colon = ref.indexOf(u':');
    const auto first = parse_xlsx_address(colon < 0 ? ref : ref.left(colon));
    const auto last = colon < 0 ? first : parse_xlsx_address(ref.mid(colon + 1));
    if (!first || !last)
        return std::nullopt;
    XlsxRange r;
    r.first = {std::min(first->row, last->row), std::min(first->column, last->column)};
    r.last = {std::max(first->row, last->row), std::max(first->column, last->column)};
    return r;
}

// Schema order of the worksheet's children up to sheetData, for a sheet that lacks one.
const char *const kBeforeSheetData[] = {"sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols"};

} // namespace

// ---------------------------------------------------------------- addresses

int xlsx_column_number(QStringView letters) {
    // The last column, XFD, has three letters. The length limit also keeps the sum below far from
    // overflow.
    if (letters.isEmpty() || letters.size() > 3)
        return 0;
    int n = 0;
    for (QChar c : letters) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return 0;
        // Base 26 with digits 1 to 26 and no zero: "AB" is 1 * 26 + 2 = 28.
        n = n * 26 + (u - u'A' + 1);
    }
    // XFD gives 24 * 676 + 6 * 26 + 4 = 16384, the last valid column; XFE is already refused.
    return n <= 16384 ? n : 0;
}

QString xlsx_column_letters(int column) {
    QString out;
    while (column > 0) {
        // Subtracting 1 makes up for the missing zero digit. For 28, 27 % 26 = 1 gives B and 27 /
        // 26 = 1 remains, which gives A: "AB". For 26, 25 gives Z and nothing remains. Zero or a
        // negative column yields an empty string.
        const int rem = (column - 1) % 26;
        out.prepend(QChar(u'A' + rem));
        column = (column - 1) / 26;
    }
    return out;
}

// Reads an optional $, letters, an optional $ and digits, and must use up the whole text: "B3:C4"
// fails at the colon.
std::optional<XlsxCellAddress> parse_xlsx_address(QStringView address) {
    qsizetype i = 0;
    if (i < address.size() && address[i] == u'$')
        ++i;
    const qsizetype letters_start = i;
    // Only ASCII letters count. A Cyrillic letter that looks like a Latin one stops the scan,
    // which leaves no column name, so the address is refused.
    while (i < address.size() && address[i].isLetter() && address[i].unicode() < 128)
        ++i;
    const int column = xlsx_column_number(address.mid(letters_start, i - letters_start));
    if (i < address.size() && address[i] == u'$')
        ++i;
    const QStringView digits = address.mid(i);
    // A leading zero is refused, which rules out row 0 as well as a second spelling such as "B03".
    if (column == 0 || digits.isEmpty() || digits.front() == u'0')
        return std::nullopt;
    // Checked by hand because toInt would also accept a sign, as in "B+3".
    for (QChar c : digits)
        if (!c.isDigit() || c.unicode() >= 128)
            return std::nullopt;
    bool ok = false;
    const int row = digits.toInt(&ok);
    // 1048576 is the last row of a worksheet; ok is false when the number does not fit an int.
    if (!ok || row > 1048576)
        return std::nullopt;
    return XlsxCellAddress{row, column};
}

QString xlsx_address(int row, int column) { return xlsx_column_letters(column) + QString::number(row); }

QString XlsxRange::ref() const { return xlsx_address(first.row, first.column) + u':' + xlsx_address(last.row, last.column); }

// ---------------------------------------------------------------- workbook state

struct XlsxSheetPart {
    // Not owned. The Impl lives on the heap, so this pointer stays right when the XlsxWorkbook
    // object is moved.
    XlsxWorkbook::Impl *book = nullptr;
    QString name;       // the sheet's name in the workbook
    QString part_name;  // xl/worksheets/sheetN.xml
    QString sheet_id;   // the workbook's sheetId, which the calculation chain uses
    // Set only after a successful parse; doc, encoding and x mean nothing before that.
    bool loaded = false;
    // The tree holds changes that the package does not have yet.
    bool dirty = false;
    pugi::xml_document doc;
    // As found when parsing, so that the part is written back in the same encoding.
    pugi::xml_encoding encoding = pugi::encoding_utf8;
    Names x;

    // Must run before doc or x is used; repeated calls do nothing.
    void load();
    // With create false, a sheet without sheetData gives a null node, on which the searches below
    // find nothing.
    Node sheet_data(bool create);
};

struct XlsxWorkbook::Impl {
    OpcPackage package;
    QString file;
    QString workbook_part;
    // Held by pointer so that each part keeps its address while the vector grows; sheet handles
    // store that address.
    std::vector<std::unique_ptr<XlsxSheetPart>> sheets;
    // No value until a cell first needs it; an empty list when the workbook has no shared strings
    // part.
    std::optional<QStringList> shared_strings;

    const QStringList &strings() {
        if (!shared_strings) {
            shared_strings.emplace();
            if (const auto part = package.related_part(workbook_part, QString::fromUtf8(kSharedStringsRel))) {
                pugi::xml_document doc;
                pugi::xml_encoding encoding;
                const Names x = parse_part(doc, encoding, package.read_xml_part(*part), *part, "sst", file);
                // Each item takes a place in the list, even one with empty text, because cells
                // refer to items by position from 0.
                for (Node si = doc.document_element().first_child(); si; si = si.next_sibling())
                    if (x.is(si, "si"))
                        shared_strings->append(string_item_text(x, si));
            }
        }
        return *shared_strings;
    }

    // Removes the calculation chain's entry of a cell; drops the whole part when it empties.
    void remove_calc_chain_entry(const QString &sheet_id, const QString &address) {
        // A workbook without a calculation chain has nothing to update.
        const auto part = package.related_part(workbook_part, QString::fromUtf8(kCalcChainRel));
        if (!part)
            return;
        pugi::xml_document doc;
        pugi::xml_encoding encoding = pugi::encoding_utf8;
        const Names x = parse_part(doc, encoding, package.read_xml_part(*part), *part, "calcChain", file);
        Node root = doc.document_element();
        QString current; // an entry without i belongs to the sheet of the entry before it
        bool changed = false;
        for (Node c = root.first_child(); c;) {
            // Taken before the entry may be removed, because a removed node can no longer lead to
            // its sibling.
            const Node next = c.next_sibling();
            if (x.is(c, "c")) {
                // Tracked for the entries of other sheets too, since later entries may inherit the
                // id from them.
                if (pugi::xml_attribute i = c.attribute("i"))
                    current = QString::fromUtf8(i.value());
                // The sheet must match as well as the address, because the chain lists the cells
                // of all sheets together. A $ and the letter case are ignored.
                if (current == sheet_id &&
                    QString::fromUtf8(c.attribute("r").value()).remove(u'$').compare(address, Qt::CaseInsensitive) == 0) {
                    // The next entry may inherit its sheet from the one being removed, so it gets
                    // the id written out first. With entries A1 (i=1), B1 and C1 (no i), removing
                    // A1 gives B1 i=1, and C1 still inherits 1 from it.
                    Node following = next;
                    while (following && !x.is(following, "c"))
                        following = following.next_sibling();
                    if (following && !following.attribute("i"))
                        following.append_attribute("i") = utf8(current).c_str();
                    root.remove_child(c);
                    changed = true;
                }
            }
            c = next;
        }
        // Without a match the part is not rewritten and keeps its original bytes.
        if (!changed)
            return;
        // Only cell entries count; whitespace or other nodes do not keep the part alive.
        bool any_left = false;
        for (Node c = root.first_child(); c; c = c.next_sibling())
            any_left = any_left || x.is(c, "c");
        if (any_left) {
            package.write_part(*part, xml_support::serialize(doc, encoding));
            return;
        }
        // An empty chain is not allowed; Excel rebuilds a missing one.
        for (const OpcRelationship &r : package.relationships(workbook_part))
            if (r.type == QString::fromUtf8(kCalcChainRel))
                package.remove_relationship(workbook_part, r.id);
        package.remove_content_type_override(*part);
        package.remove_part(*part);
    }
};

// Parses the sheet's part on first use. The package's own errors are turned into XlsxFormatError,
// so callers see one error type for an unreadable book.
void XlsxSheetPart::load() {
    if (loaded)
        return;
    try {
        x = parse_part(doc, encoding, book->package.read_xml_part(part_name), part_name, "worksheet", book->file);
    } catch (const XlsxFormatError &) {
        // This handler must stand first: XlsxFormatError derives from DataStorageError, and the
        // handler below would wrap the message a second time.
        throw;
    } catch (const DataStorageError &e) {
        refuse(book->file, detail_of(e));
    }
    loaded = true;
}

// Finds the element that holds the rows. When asked to create it, places it where the schema order
// wants it, because Excel may reject a sheet whose children are out of order.
Node XlsxSheetPart::sheet_data(bool create) {
    Node root = doc.document_element();
    Node data = x.child(root, "sheetData");
    if (data || !create)
        return data;
    // Ends as the last child that belongs before sheetData: with dimension and cols present, the
    // new element goes after cols. With none of them it becomes the first child.
    Node after;
    for (Node c = root.first_child(); c; c = c.next_sibling())
        for (const char *name : kBeforeSheetData)
            if (x.is(c, name))
                after = c;
    return after ? root.insert_child_after(x.n("sheetData").c_str(), after) : root.prepend_child(x.n("sheetData").c_str());
}

namespace {

// Row numbers and cell columns, counting positions where a producer left out "r".
struct RowRef {
    // A handle into the tree, not a copy, so changes made through it reach the document.
    Node node;
    int number;
};
struct CellRef {
    Node node;
    int column;
};

// A row without a number follows the one before it: r=5 and then no r gives 5 and 6. A first row
// without a number is 1.
std::vector<RowRef> rows_of(const Names &x, Node sheet_data) {
    std::vector<RowRef> rows;
    int previous = 0;
    for (Node r = sheet_data.first_child(); r; r = r.next_sibling()) {
        if (!x.is(r, "row"))
            continue;
        const int number = r.attribute("r") ? r.attribute("r").as_int() : previous + 1;
        rows.push_back({r, number});
        previous = number;
    }
    return rows;
}

// Cells marked B2, unmarked and F2 give columns 2, 3 and 6. An address that does not parse is
// counted like a missing one, and the row part of an address is not compared with the row.
std::vector<CellRef> cells_of(const Names &x, Node row) {
    std::vector<CellRef> cells;
    int previous = 0;
    for (Node c = row.first_child(); c; c = c.next_sibling()) {
        if (!x.is(c, "c"))
            continue;
        int column = previous + 1;
        if (pugi::xml_attribute r = c.attribute("r"))
            if (const auto a = parse_xlsx_address(QString::fromUtf8(r.value())))
                column = a->column;
        cells.push_back({c, column});
        previous = column;
    }
    return cells;
}

// Searches the numbered rows and cells without changing the tree. A null node means that the cell
// has no element, which differs from a cell that exists but is empty.
Node find_cell(const Names &x, Node sheet_data, const XlsxCellAddress &a) {
    for (const RowRef &r : rows_of(x, sheet_data))
        if (r.number == a.row)
            for (const CellRef &c : cells_of(x, r.node))
                if (c.column == a.column)
                    return c.node;
    return {};
}

// Changes the attribute in place if it exists, so the element does not end up with two of the same
// name.
void set_attribute(Node node, const char *name, const QString &value) {
    pugi::xml_attribute a = node.attribute(name);
    if (!a)
        a = node.append_attribute(name);
    a.set_value(utf8(value).c_str());
}

// The style a new cell takes: its row's, else its column's, as Excel does on typing.
QString inherited_style(const Names &x, Node root, Node row, int column) {
    // The row's style index counts only when the row says that it applies to the row's cells.
    if (std::strcmp(row.attribute("customFormat").value(), "1") == 0 && row.attribute("s"))
        return QString::fromUtf8(row.attribute("s").value());
    for (Node col = x.child(x.child(root, "cols"), "col"); col; col = col.next_sibling()) {
        if (!x.is(col, "col"))
            continue;
        // One col element covers a span: min=2, max=4, style=7 gives column 3 the style 7. An
        // element without a style is passed over.
        if (column >= col.attribute("min").as_int() && column <= col.attribute("max").as_int() && col.attribute("style"))
            return QString::fromUtf8(col.attribute("style").value());
    }
    // Empty tells the caller to write no style attribute, which leaves the default format.
    return {};
}

// Returns the cell's node, creating the row and the cell when they are missing. Both are inserted
// before the first one with a higher number, which keeps an ascending sheet ascending.
Node ensure_cell(const Names &x, Node root, Node sheet_data, const XlsxCellAddress &a) {
    std::vector<RowRef> rows = rows_of(x, sheet_data);
    Node row;
    for (const RowRef &r : rows)
        if (r.number == a.row)
            row = r.node;
    if (!row) {
        // Numbers made explicit first, so that an inserted row cannot shift counted ones.
        for (const RowRef &r : rows)
            set_attribute(r.node, "r", QString::number(r.number));
        // With rows 2 and 5, a new row 3 goes before 5 and a new row 8 goes to the end.
        const auto later = std::find_if(rows.begin(), rows.end(), [&](const RowRef &r) { return r.number > a.row; });
        row = later == rows.end() ? sheet_data.append_child(x.n("row").c_str())
                                  : sheet_data.insert_child_before(x.n("row").c_str(), later->node);
        set_attribute(row, "r", QString::number(a.row));
    }
    std::vector<CellRef> cells = cells_of(x, row);
    for (const CellRef &c : cells)
        if (c.column == a.column)
            return c.node;
    // As with rows, counted positions are written out before the insertion, so the new cell cannot
    // change them.
    for (const CellRef &c : cells)
        set_attribute(c.node, "r", xlsx_address(a.row, c.column));
    const auto later = std::find_if(cells.begin(), cells.end(), [&](const CellRef &c) { return c.column > a.column; });
    Node cell = later == cells.end() ? row.append_child(x.n("c").c_str())
                                     : row.insert_child_before(x.n("c").c_str(), later->node);
    set_attribute(cell, "r", xlsx_address(a.row, a.column));
    // Only a new cell inherits a style; an existing one was returned above with its own.
    const QString style = inherited_style(x, root, row, a.column);
    if (!style.isEmpty())
        set_attribute(cell, "s", style);
    // Keep the row's span hint covering its cells.
    if (pugi::xml_attribute spans = row.attribute("spans")) {
        // With spans "1:3", a new cell in column 5 gives "1:5". A value that is not exactly two
        // numbers, such as a list of several spans, is left as it is.
        const QStringList parts = QString::fromUtf8(spans.value()).split(u':');
        bool ok_low = false, ok_high = false;
        if (parts.size() == 2) {
            const int low = parts[0].toInt(&ok_low), high = parts[1].toInt(&ok_high);
            if (ok_low && ok_high && (a.column < low || a.column > high))
                spans.set_value(utf8(QStringLiteral("%1:%2").arg(std::min(low, a.column)).arg(std::max(high, a.column))).c_str());
        }
    }
    return cell;
}

} // namespace

// ---------------------------------------------------------------- sheet

QString XlsxSheet::name() const { return m_part->name; }

// Picks the source of the text by the cell's type attribute: the inline string, the shared string
// table or the stored value. Throws InvalidArgumentError for an address that does not parse, while
// a missing cell is no error and reads as empty.
QString XlsxSheet::cell_text(const QString &address) const {
    const auto a = parse_xlsx_address(address);
    if (!a)
        throw InvalidArgumentError(QStringLiteral("Недопустимый адрес ячейки «%1».").arg(address));
    m_part->load();
    const Names &x = m_part->x;
    const Node cell = find_cell(x, m_part->sheet_data(false), *a);
    if (!cell)
        return {};
    // Empty for a missing attribute, the usual case for numbers, which then falls through to the
    // stored value.
    const char *type = cell.attribute("t").value();
    if (std::strcmp(type, "inlineStr") == 0)
        return string_item_text(x, x.child(cell, "is"));
    const QString value = node_text(x.child(cell, "v"));
    if (std::strcmp(type, "s") == 0) {
        bool ok = false;
        // For this type the stored value is a position in the shared strings, not text: "2" means
        // the third item.
        const int index = value.trimmed().toInt(&ok);
        const QStringList &strings = m_part->book->strings();
        // A position that is no number or lies outside the table reads as empty text: with 3
        // strings, 3 is already outside.
        return ok && index >= 0 && index < strings.size() ? strings[index] : QString();
    }
    return value;
}

// Read from the tree on each call, in document order; an entry whose reference does not parse is
// skipped.
QList<XlsxRange> XlsxSheet::merged_ranges() const {
    m_part->load();
    const Names &x = m_part->x;
    QList<XlsxRange> out;
    const Node merges = x.child(m_part->doc.document_element(), "mergeCells");
    for (Node m = merges.first_child(); m; m = m.next_sibling())
        if (x.is(m, "mergeCell"))
            if (const auto r = parse_range(QString::fromUtf8(m.attribute("ref").value())))
                out.append(*r);
    return out;
}

// Takes the highest column over all rows, not that of the last cell. Cells up to D with a merged
// range B1:F1 give 6, even if no cell element exists beyond D.
int XlsxSheet::last_column() const {
    m_part->load();
    const Names &x = m_part->x;
    int last = 0;
    if (const Node data = m_part->sheet_data(false))
        for (const RowRef &r : rows_of(x, data))
            for (const CellRef &c : cells_of(x, r.node))
                last = std::max(last, c.column);
    for (const XlsxRange &r : merged_ranges())
        last = std::max(last, r.last.column);
    return last;
}

// Replaces a cell's content with text. The address, merged ranges and range formulas are checked
// before the first change to the tree, so a call refused by them leaves the sheet as it was.
void XlsxSheet::set_cell_text(const QString &address, const QString &text) {
    const auto a = parse_xlsx_address(address);
    if (!a)
        throw InvalidArgumentError(QStringLiteral("Недопустимый адрес ячейки «%1».").arg(address));
    m_part->load();
    // The plain form of the address: "$b$3" becomes "B3", for the messages and for the search in
    // the calculation chain.
    const QString cell_name = xlsx_address(a->row, a->column);
    // In a range A1:C2, A1 passes and B1 is refused, because only the first cell's content is
    // shown.
    for (const XlsxRange &r : merged_ranges())
        if (r.contains(a->row, a->column) && !(r.first == *a))
            throw InvalidArgumentError(
                QStringLiteral("Ячейка %1 листа «%2» закрыта объединённой областью %3; писать можно только в её "
                               "первую ячейку %4.")
                    .arg(cell_name, m_part->name, r.ref(), xlsx_address(r.first.row, r.first.column)));

    const Names &x = m_part->x;
    Node root = m_part->doc.document_element();
    // Looked up without creating anything, because the write may still be refused below.
    const Node existing = find_cell(x, m_part->sheet_data(false), *a);
    // A null node here means that there is no formula to protect.
    if (const Node f = existing ? x.child(existing, "f") : Node()) {
        // A shared or array formula that starts here carries the formula of other cells too.
        const auto range = parse_range(QString::fromUtf8(f.attribute("ref").value()));
        // A formula with ref "B2:B10" is refused. One without ref, or whose ref is just its own
        // cell, affects no other cell and can be replaced.
        if (range && !(range->first == range->last))
            throw InvalidArgumentError(
                QStringLiteral("В ячейке %1 листа «%2» начинается формула диапазона %3; заменить её текстом нельзя.")
                    .arg(cell_name, m_part->name, range->ref()));
    }
    Node cell = existing ? existing : ensure_cell(x, root, m_part->sheet_data(true), *a);
    // Must come before the formula is deleted below, since its presence is what tells that the
    // chain may list the cell.
    if (x.child(cell, "f"))
        m_part->book->remove_calc_chain_entry(m_part->sheet_id, cell_name);

    // All old content goes, including a formula's last result. The inner loop also removes
    // repeated children of one name.
    for (const char *child : {"f", "v", "is"})
        while (Node c = x.child(cell, child))
            cell.remove_child(c);
    // These describe the old content. A leftover type would make the new content be read wrongly,
    // for instance as a shared string position; the other two point to metadata of the old value.
    for (const char *attr : {"t", "cm", "vm"})
        cell.remove_attribute(attr);

    // Characters that XML cannot hold are dropped first, since one of them would make the whole
    // sheet unreadable.
    QString value = xml_support::xml_safe(text);
    // Pairs are replaced before single returns, so that "a\r\nb" gets one line break and not two.
    value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    value.replace(u'\r', u'\n');
    // An empty value writes neither type nor string; the cell element stays with its style.
    if (!value.isEmpty()) {
        cell.append_attribute("t") = "inlineStr";
        // The string has to come before an extension list, which the schema puts last in a cell.
        const Node ext = x.child(cell, "extLst");
        Node is = ext ? cell.insert_child_before(x.n("is").c_str(), ext) : cell.append_child(x.n("is").c_str());
        Node t = is.append_child(x.n("t").c_str());
        // Without this mark a reader may strip the outer whitespace, and " 05" would come back as
        // "05".
        if (value.front().isSpace() || value.back().isSpace())
            t.append_attribute("xml:space") = "preserve";
        t.append_child(pugi::node_pcdata).set_value(utf8(value).c_str());
    }
    // The package still holds the old sheet; save() passes the changed tree on.
    m_part->dirty = true;
}

// ---------------------------------------------------------------- workbook

XlsxWorkbook::XlsxWorkbook(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
// A move hands over the Impl without changing its address, so sheet handles taken earlier stay
// valid. These members are defined here because unique_ptr needs the complete Impl to delete it.
XlsxWorkbook::XlsxWorkbook(XlsxWorkbook &&) noexcept = default;
XlsxWorkbook &XlsxWorkbook::operator=(XlsxWorkbook &&) noexcept = default;
XlsxWorkbook::~XlsxWorkbook() = default;

// Checks the package step by step, each with its own message, and lists the worksheets in workbook
// order. Only the workbook part is parsed here, so a damaged sheet shows up when it is first asked
// for.
XlsxWorkbook XlsxWorkbook::open(const QString &path) {
    auto impl = std::make_unique<Impl>();
    impl->file = QFileInfo(path).fileName();
    const QString &file = impl->file;
    try {
        impl->package = OpcPackage::open(path);
        OpcPackage &package = impl->package;
        if (!package.has_part(QString::fromUtf8(OpcPackage::kContentTypesPart)))
            refuse(file, QStringLiteral("В пакете нет описания типов содержимого ([Content_Types].xml)."));
        // Looked for before the main part, which is searched by the usual relationship type; a
        // strict file would otherwise be reported as having no workbook.
        for (const OpcRelationship &r : package.relationships({}))
            if (r.type == QString::fromUtf8(kStrictOfficeDocumentRel))
                refuse(file, QStringLiteral("Книга сохранена в формате «Strict Open XML»; сохраните её в Excel как "
                                            "обычную книгу Excel (.xlsx)."));
        const auto main = package.related_part({}, QString::fromUtf8(OpcPackage::kOfficeDocumentRelType));
        if (!main)
            refuse(file, QStringLiteral("В пакете нет книги."));
        // The declared content type decides, not the file extension, so a macro workbook renamed
        // to .xlsx is still refused.
        const QString type = package.content_type(*main);
        if (type == QString::fromUtf8(kXlsmMain) || type == QString::fromUtf8(kXltmMain))
            refuse(file, QStringLiteral("Книги с макросами не поддерживаются; сохраните файл как книгу Excel (.xlsx)."));
        if (type == QString::fromUtf8(kXltxMain))
            refuse(file, QStringLiteral("Шаблоны Excel (.xltx) не поддерживаются; сохраните файл как книгу Excel (.xlsx)."));
        if (type != QString::fromUtf8(kXlsxMain))
            refuse(file, QStringLiteral("Основная часть пакета не является книгой Excel (%1).").arg(type));
        impl->workbook_part = *main;

        pugi::xml_document workbook;
        pugi::xml_encoding encoding;
        const Names x = parse_part(workbook, encoding, package.read_xml_part(*main), *main, "workbook", file);
        // Sheets name their part only by relationship id, so the relationships are indexed by it.
        QHash<QString, OpcRelationship> rels;
        for (const OpcRelationship &r : package.relationships(*main))
            rels.insert(r.id, r);
        for (Node s = x.child(x.child(workbook.document_element(), "sheets"), "sheet"); s; s = s.next_sibling()) {
            if (!x.is(s, "sheet"))
                continue;
            // Found by namespace, because the prefix before "id" is the producer's choice, though
            // it is usually "r".
            const QString id = QString::fromUtf8(attribute_in(s, "id", kR).value());
            const auto rel = rels.constFind(id);
            if (rel == rels.cend() || rel->type != QString::fromUtf8(kWorksheetRel))
                continue; // chart sheets and dangling entries are no worksheets
            auto sheet = std::make_unique<XlsxSheetPart>();
            sheet->book = impl.get();
            sheet->name = QString::fromUtf8(s.attribute("name").value());
            sheet->sheet_id = QString::fromUtf8(s.attribute("sheetId").value());
            sheet->part_name = OpcPackage::target_part(*main, *rel);
            // A sheet that is listed but has no part is refused now rather than on first access.
            if (!package.has_part(sheet->part_name))
                refuse(file, QStringLiteral("В пакете нет листа «%1» (%2).").arg(sheet->name, sheet->part_name));
            impl->sheets.push_back(std::move(sheet));
        }
    } catch (const XlsxFormatError &) {
        throw;
    } catch (const DataStorageError &e) {
        refuse(file, detail_of(e));
    }
    return XlsxWorkbook(std::move(impl));
}

int XlsxWorkbook::sheet_count() const { return int(d->sheets.size()); }

// Gives a handle to a worksheet after parsing it if needed, so a broken sheet throws here. The
// message counts from 1: index 2 in a book of two sheets is reported as sheet 3.
XlsxSheet XlsxWorkbook::sheet(int index) const {
    if (index < 0 || index >= int(d->sheets.size()))
        throw InvalidArgumentError(
            QStringLiteral("В книге нет листа № %1 (всего листов: %2).").arg(index + 1).arg(d->sheets.size()));
    XlsxSheetPart *part = d->sheets[size_t(index)].get();
    part->load();
    return XlsxSheet(part);
}

// Hands the changed sheets to the package and then writes the package to the path. Sheets that
// were only read are not serialized, so their bytes stay as they were.
void XlsxWorkbook::save(const QString &path) {
    for (const auto &sheet : d->sheets)
        if (sheet->dirty) {
            d->package.write_part(sheet->part_name, xml_support::serialize(sheet->doc, sheet->encoding));
            // Cleared even if the write below fails: the package already holds the new bytes, so a
            // second save() still includes them.
            sheet->dirty = false;
        }
    try {
        d->package.save(path);
    } catch (const DataStorageError &e) {
        // Replaces the first line of the package's message with one that names the target path and
        // keeps the details after it.
        throw DataStorageError(QStringLiteral("Не удалось сохранить книгу «%1».").arg(path) + u'\n' + detail_of(e));
    }
}
