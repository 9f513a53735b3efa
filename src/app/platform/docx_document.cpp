/*
 * Reads, edits and writes Word documents as XML trees taken from an OPC package. Opening checks
 * the package and parses the main part; headers, styles and core properties are parsed when first
 * needed and then kept. Paragraph, table, row, cell and section objects are light handles, a part
 * pointer plus a raw node, so they work directly on the tree and stay usable only while the
 * document and that node exist. Every edit marks its part dirty, and saving first serializes the
 * dirty parts back into the package. The last section holds the template for new documents.
 */
#include "platform/docx_document.h"

#include "platform/opc_package.h"
#include "platform/xml_support.h"

#include <QFileInfo>
#include <QHash>

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

using xml_support::attribute_in;
using xml_support::detail_of;
using xml_support::node_text;
using xml_support::qualified;
using xml_support::utf8;

namespace {

// The code works in this namespace alone; a root in the strict one is refused with the advice to
// save the file again.
constexpr const char *kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char *kWStrict = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr const char *kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char *kDc = "http://purl.org/dc/elements/1.1/";
constexpr const char *kStrictOfficeDocumentRel = "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
constexpr const char *kStylesRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";

// main_document_part accepts only this first type. The other three are recognised just to give
// macro files and templates a message of their own.
constexpr const char *kDocxMain = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
constexpr const char *kDocmMain = "application/vnd.ms-word.document.macroEnabled.main+xml";
constexpr const char *kDotxMain = "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
constexpr const char *kDotmMain = "application/vnd.ms-word.template.macroEnabledTemplate.main+xml";

// Schema orders of the property elements this layer creates, so a new child lands in its place.
const std::vector<const char *> kPPrOrder = {
    "pStyle", "keepNext", "keepLines", "pageBreakBefore", "framePr", "widowControl", "numPr",
    "suppressLineNumbers", "pBdr", "shd", "tabs", "suppressAutoHyphens", "kinsoku", "wordWrap",
    "overflowPunct", "topLinePunct", "autoSpaceDE", "autoSpaceDN", "bidi", "adjustRightInd", "snapToGrid",
    "spacing", "ind", "contextualSpacing", "mirrorIndents", "suppressOverlap", "jc", "textDirection",
    "textAlignment", "textboxTightWrap", "outlineLvl", "divId", "cnfStyle", "rPr", "sectPr", "pPrChange"};
// ensure() compares positions in this list. With b (2) and u (26) present, a new sz (23) goes
// between them.
const std::vector<const char *> kRPrOrder = {
    "rStyle", "rFonts", "b", "bCs", "i", "iCs", "caps", "smallCaps", "strike", "dstrike", "outline", "shadow",
    "emboss", "imprint", "noProof", "snapToGrid", "vanish", "webHidden", "color", "spacing", "w", "kern",
    "position", "sz", "szCs", "highlight", "u", "effect", "bdr", "shd", "fitText", "vertAlign", "rtl", "cs", "em",
    "lang", "eastAsianLayout", "specVanish", "oMath", "rPrChange"};
// A new rPr lands after name, basedOn and pPr but before the table properties of a table style.
const std::vector<const char *> kStyleOrder = {
    "name", "aliases", "basedOn", "next", "link", "autoRedefine", "hidden", "uiPriority", "semiHidden",
    "unhideWhenUsed", "qFormat", "locked", "personal", "personalCompose", "personalReply", "rsid", "pPr", "rPr",
    "tblPr", "trPr", "tcPr", "tblStylePr"};
const std::vector<const char *> kTblPrOrder = {
    "tblStyle", "tblpPr", "tblOverlap", "bidiVisual", "tblStyleRowBandSize", "tblStyleColBandSize", "tblW", "jc",
    "tblCellSpacing", "tblInd", "tblBorders", "shd", "tblLayout", "tblCellMar", "tblLook", "tblCaption",
    "tblDescription", "tblPrChange"};
const std::vector<const char *> kTblCellMarOrder = {"top", "start", "left", "bottom", "end", "right"};
const std::vector<const char *> kTcPrOrder = {
    "cnfStyle", "tcW", "gridSpan", "hMerge", "vMerge", "tcBorders", "shd", "noWrap", "tcMar", "textDirection",
    "tcFitText", "vAlign", "hideMark", "headers", "cellIns", "cellDel", "cellMerge", "tcPrChange"};
// The references to headers and footers stand first, so a page size or margin element created
// later never lands before them.
const std::vector<const char *> kSectPrOrder = {
    "headerReference", "footerReference", "footnotePr", "endnotePr", "type", "pgSz", "pgMar", "paperSrc",
    "pgBorders", "lnNumType", "pgNumType", "cols", "formProt", "vAlign", "noEndnote", "titlePg", "textDirection",
    "bidi", "rtlGutter", "docGrid", "printerSettings", "sectPrChange"};

// Every refusal to read a document ends here, which gives them all the same shape: the file name
// on the first line, the reason on the second. Because it never returns, functions with a result
// can end in a call to it.
[[noreturn]] void refuse(const QString &file, const QString &reason) {
    throw DocxFormatError(QStringLiteral("Файл «%1» не удаётся прочитать как документ DOCX.").arg(file) + u'\n' +
                          reason);
}

// Reads and parses one XML part. `used` adds up what the parts of one document hold, so that
// many parts each under the bound cannot together fill the memory either.
void parse_xml_part(const OpcPackage &package, const QString &file, const QString &name, pugi::xml_document &doc,
                    pugi::xml_encoding *encoding, qint64 &used) {
    QByteArray bytes;
    try {
        bytes = package.read_xml_part(name);
    } catch (const DataStorageError &e) {
        refuse(file, detail_of(e));
    }
    // The bytes are counted before parsing, so the part that crosses the limit is refused without
    // building a tree for it. The caller keeps the running sum.
    used += bytes.size();
    if (used > xml_support::kMaxDocumentSize)
        refuse(file, QStringLiteral("Части документа вместе больше %1 МБ: такой документ считается повреждённым.")
                         .arg(xml_support::kMaxDocumentSize / (1024 * 1024)));
    QString error;
    if (!xml_support::parse(doc, bytes, &error, encoding))
        refuse(file, QStringLiteral("Часть «%1» не является корректным XML: %2").arg(name, error));
}

// Replaces everything inside the node, child elements included. Empty text leaves an element with
// no text node at all.
void set_node_text(pugi::xml_node n, const QString &text) {
    while (n.first_child())
        n.remove_child(n.first_child());
    const QString safe = xml_support::xml_safe(text);
    if (!safe.isEmpty())
        n.append_child(pugi::node_pcdata).set_value(utf8(safe).c_str());
}

// An empty value is not "on" here. Callers decide what a missing attribute means: no_wrap() takes
// it as on, add_paragraph() takes a missing default flag as off.
bool is_on(const char *value) {
    return std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0 || std::strcmp(value, "on") == 0;
}

} // namespace

// One parsed XML part of the document, with the prefix it binds to WordprocessingML.
struct DocxPart {
    // The key under which the part is found again and written back to the package.
    QString name;
    pugi::xml_document doc;
    // Filled in when the part is read and used again when it is serialized, so a part keeps its
    // encoding.
    pugi::xml_encoding encoding = pugi::encoding_utf8;
    // Taken from the root element, since a file may bind another prefix than the usual one. It
    // stays empty for the core properties, which are not WordprocessingML.
    std::string w;
    // Set by whoever changes the tree. A change without it is not written on save.
    bool dirty = false;

    // Returns a temporary string; c_str() of it lives only to the end of the calling expression,
    // which is enough because pugixml copies the names it is given.
    std::string n(const char *local) const { return qualified(w, local); }

    bool is(pugi::xml_node node, const char *local) const { return xml_support::has_name(node, w, local); }
    bool in_w(pugi::xml_node node) const { return xml_support::has_prefix(node, w); }

    // An empty parent gives an empty child in pugixml, so lookups can be chained: asking for jc
    // inside a missing pPr is simply empty.
    pugi::xml_node child(pugi::xml_node parent, const char *local) const { return parent.child(n(local).c_str()); }
    // A missing attribute reads as the empty string, never as a null pointer; the strcmp calls and
    // the tests of the first character depend on this.
    const char *attr(pugi::xml_node node, const char *local) const { return node.attribute(n(local).c_str()).value(); }

    // Reuses an existing attribute, because a second one of the same name would make the XML
    // malformed. It leaves the dirty flag to the caller.
    void set_attr(pugi::xml_node node, const char *local, const QString &value) const {
        const std::string name = n(local);
        pugi::xml_attribute a = node.attribute(name.c_str());
        if (!a)
            a = node.append_attribute(name.c_str());
        a.set_value(utf8(value).c_str());
    }

    // The properties child `local` (pPr, rPr, tblPr, tcPr), which comes first, created when missing.
    pugi::xml_node ensure_first(pugi::xml_node parent, const char *local) const {
        if (pugi::xml_node c = child(parent, local))
            return c;
        return parent.prepend_child(n(local).c_str());
    }

    // The child `local`, created at its schema place when missing.
    pugi::xml_node ensure(pugi::xml_node parent, const char *local, const std::vector<const char *> &order) const {
        if (pugi::xml_node c = child(parent, local))
            return c;
        const auto rank = [&](const char *l) {
            const auto it = std::find_if(order.begin(), order.end(), [&](const char *o) { return std::strcmp(o, l) == 0; });
            // A name outside the list ranks -1, so such a sibling never counts as a later one and
            // the new element goes after it.
            return it == order.end() ? -1 : int(it - order.begin());
        };
        const int mine = rank(local);
        for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
            if (!in_w(c))
                continue;
            const int theirs = rank(xml_support::local_name(c.name()));
            // The first sibling that ranks later marks the place. For jc in a pPr holding pStyle,
            // spacing and rPr, that sibling is rPr, so jc goes between spacing and rPr. With no
            // later sibling the element is appended.
            if (theirs > mine)
                return parent.insert_child_before(n(local).c_str(), c);
        }
        return parent.append_child(n(local).c_str());
    }
};

namespace {

using Node = pugi::xml_node;

// Paragraphs and tables of a block container in order, block content controls seen through.
void collect_block_nodes(const DocxPart *part, Node container, std::vector<Node> &out) {
    for (Node c = container.first_child(); c; c = c.next_sibling()) {
        // A table is taken whole and not entered, so paragraphs inside its cells are not listed
        // among the container's own. Elements other than these four are passed over.
        if (part->is(c, "p") || part->is(c, "tbl"))
            out.push_back(c);
        else if (part->is(c, "sdt"))
            collect_block_nodes(part, part->child(c, "sdtContent"), out);
        else if (part->is(c, "customXml"))
            collect_block_nodes(part, c, out);
    }
}

// Turns the collected nodes into handles. collect_block_nodes yields only paragraphs and tables,
// so whatever is not a paragraph here is a table.
void collect_blocks(DocxPart *part, Node container, QList<DocxBlock> &out) {
    std::vector<Node> nodes;
    collect_block_nodes(part, container, nodes);
    for (Node n : nodes) {
        if (part->is(n, "p"))
            out.append(DocxParagraph(part, n.internal_object()));
        else
            out.append(DocxTable(part, n.internal_object()));
    }
}

// Keeps the order of the blocks. Paragraphs inside tables are absent, because the blocks hold a
// table as one item.
QList<DocxParagraph> paragraphs_of(const QList<DocxBlock> &blocks) {
    QList<DocxParagraph> out;
    for (const DocxBlock &b : blocks)
        if (const auto *p = std::get_if<DocxParagraph>(&b))
            out.append(*p);
    return out;
}

// Likewise, a table nested in a cell is reached through that cell and is not listed here.
QList<DocxTable> tables_of(const QList<DocxBlock> &blocks) {
    QList<DocxTable> out;
    for (const DocxBlock &b : blocks)
        if (const auto *t = std::get_if<DocxTable>(&b))
            out.append(*t);
    return out;
}

// The runs of a paragraph in order, also those inside hyperlinks, insertions, simple fields
// and inline content controls; deleted and moved-away runs are left out.
void collect_runs(const DocxPart *part, Node container, std::vector<Node> &runs) {
    // Deletions (del) and moved-away text (moveFrom) are missing from this list, and that alone
    // keeps their runs out.
    static const char *const kContainers[] = {"hyperlink", "ins", "smartTag", "fldSimple", "customXml", "moveTo", "dir", "bdo"};
    for (Node c = container.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (part->is(c, "r")) {
            runs.push_back(c);
        } else if (part->is(c, "sdt")) {
            // A control without sdtContent gives an empty node, over which the recursion does
            // nothing.
            collect_runs(part, part->child(c, "sdtContent"), runs);
        } else {
            for (const char *name : kContainers)
                if (part->is(c, name)) {
                    collect_runs(part, c, runs);
                    break;
                }
        }
    }
}

// Elements not named below, such as drawings or field codes, add nothing to the text.
void append_run_text(const DocxPart *part, Node run, QString &out) {
    for (Node c = run.first_child(); c; c = c.next_sibling()) {
        if (part->is(c, "t")) {
            out += node_text(c);
        } else if (part->is(c, "tab") || part->is(c, "ptab")) {
            out += u'\t';
        } else if (part->is(c, "br")) {
            // Only a line break counts as text: a missing type means textWrapping, while page and
            // column breaks are dropped.
            const char *type = part->attr(c, "type");
            if (!*type || std::strcmp(type, "textWrapping") == 0)
                out += u'\n';
        } else if (part->is(c, "cr")) {
            out += u'\n';
        } else if (part->is(c, "noBreakHyphen")) {
            // Reads as a plain hyphen; fill_run never writes this element.
            out += u'-';
        }
    }
}

// The runs are joined without a separator, since one word may be split over several runs when its
// formatting or editing history differs.
QString paragraph_text(const DocxPart *part, Node p) {
    std::vector<Node> runs;
    collect_runs(part, p, runs);
    QString out;
    for (Node r : runs)
        append_run_text(part, r, out);
    return out;
}

// Writes `raw` into an empty run as w:t pieces, w:tab and w:br.
void fill_run(const DocxPart *part, Node run, const QString &raw) {
    const QString text = xml_support::xml_safe(raw);
    QString buffer;
    // Writes the text gathered so far as one w:t. It is called before each tab or break and once
    // at the end, which keeps the pieces in order; an empty buffer writes no element.
    const auto flush = [&] {
        if (buffer.isEmpty())
            return;
        Node t = run.append_child(part->n("t").c_str());
        // Without this attribute Word drops white space at the ends of a w:t, and words next to a
        // tab or another run would lose their spaces.
        if (buffer.front().isSpace() || buffer.back().isSpace())
            t.append_attribute("xml:space") = "preserve";
        t.append_child(pugi::node_pcdata).set_value(utf8(buffer).c_str());
        buffer.clear();
    };
    // "a", tab, "b", CR LF, "c" becomes t, tab, t, br, t. append_run_text reads that back with a
    // single LF for the break.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\t') {
            flush();
            run.append_child(part->n("tab").c_str());
        } else if (c == u'\r' || c == u'\n') {
            // CR LF counts as one break: the LF is skipped here. A lone CR or a lone LF is a break
            // as well.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            flush();
            run.append_child(part->n("br").c_str());
        } else {
            buffer += c;
        }
    }
    flush();
}

// The run properties are added before the text because rPr has to be the first child of a run.
Node append_run(const DocxPart *part, Node p, const QString &text, bool bold) {
    Node run = p.append_child(part->n("r").c_str());
    if (bold)
        run.append_child(part->n("rPr").c_str()).append_child(part->n("b").c_str());
    fill_run(part, run, text);
    return run;
}

// The `local` children of `parent` in order, content controls and custom XML seen through.
void collect_through_controls(const DocxPart *part, Node parent, const char *local, std::vector<Node> &out) {
    for (Node c = parent.first_child(); c; c = c.next_sibling()) {
        if (part->is(c, local))
            out.push_back(c);
        else if (part->is(c, "sdt"))
            collect_through_controls(part, part->child(c, "sdtContent"), local, out);
        else if (part->is(c, "customXml"))
            collect_through_controls(part, c, local, out);
    }
}

std::vector<Node> row_cells(const DocxPart *part, Node tr) {
    std::vector<Node> cells;
    // The search stops at each cell it finds, so cells of a table nested inside one are not mixed
    // into this row.
    collect_through_controls(part, tr, "tc", cells);
    return cells;
}

std::vector<Node> table_rows(const DocxPart *part, Node tbl) {
    std::vector<Node> rows;
    // Rows of nested tables stay out for the same reason: no row is entered.
    collect_through_controls(part, tbl, "tr", rows);
    return rows;
}

// Reads the leading number of an attribute: "12.5" gives 12, while "" and "abc" give the fallback.
// Values too large for int are held at its limits instead of wrapping, so "99999999999" gives
// 2147483647.
int int_attr(const char *value, int fallback) {
    if (!*value)
        return fallback;
    char *end = nullptr;
    const long long v = std::strtoll(value, &end, 10);
    if (end == value)
        return fallback;
    return int(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Starts at the parent and returns the nearest match, so a cell of a nested table finds the inner
// table. Returns an empty node at the top of the tree.
Node ancestor(const DocxPart *part, Node n, const char *local) {
    for (Node p = n.parent(); p; p = p.parent())
        if (part->is(p, local))
            return p;
    return {};
}

// Word tables have at most 63 columns; a table without a grid of its own gets that many.
constexpr int kMaxGridColumns = 63;

// The columns of the table grid of a row or cell, at least 1.
int grid_columns(const DocxPart *part, Node row_or_cell) {
    // Counts the gridCol elements of the nearest enclosing table anew on each call, so a change to
    // the grid affects the clamping below at once.
    const Node tbl = ancestor(part, row_or_cell, "tbl");
    int columns = 0;
    for (Node c = part->child(tbl, "tblGrid").first_child(); c; c = c.next_sibling())
        if (part->is(c, "gridCol"))
            ++columns;
    return columns > 0 ? columns : kMaxGridColumns;
}

// Spans and leading gaps are clamped to the table grid, so that no count over a row can overflow.
int cell_span(const DocxPart *part, Node tc) {
    const Node span = part->child(part->child(tc, "tcPr"), "gridSpan");
    // In a table of 4 grid columns, a gridSpan of 500 counts as 4 and a gridSpan of 0 as 1. A cell
    // without the element covers one column.
    return span ? std::clamp(int_attr(part->attr(span, "val"), 1), 1, grid_columns(part, tc)) : 1;
}

DocxVerticalMerge cell_vmerge(const DocxPart *part, Node tc) {
    const Node vm = part->child(part->child(tc, "tcPr"), "vMerge");
    if (!vm)
        return DocxVerticalMerge::None;
    // A vMerge without a value means "continue" in WordprocessingML, so everything but "restart"
    // is taken that way.
    return std::strcmp(part->attr(vm, "val"), "restart") == 0 ? DocxVerticalMerge::Restart : DocxVerticalMerge::Continue;
}

// The number of grid columns a row leaves empty before its first cell.
int grid_before(const DocxPart *part, Node tr) {
    const Node gb = part->child(part->child(tr, "trPr"), "gridBefore");
    return gb ? std::clamp(int_attr(part->attr(gb, "val"), 0), 0, grid_columns(part, tr)) : 0;
}

// The cell of `tr` that covers grid column `column`, counted with gridBefore.
Node cell_at_column(const DocxPart *part, Node tr, int column) {
    // With gridBefore 1 and cells spanning 2 and 1, column 0 has no cell, columns 1 and 2 belong
    // to the first and column 3 to the second.
    int at = grid_before(part, tr);
    for (Node tc : row_cells(part, tr)) {
        const int span = cell_span(part, tc);
        if (column >= at && column < at + span)
            return tc;
        at += span;
    }
    return {};
}

// Walks a continued vertical merge up to its first cell.
Node merge_top(const DocxPart *part, Node tc, int column) {
    const Node tr = ancestor(part, tc, "tr");
    const Node tbl = ancestor(part, tr, "tbl");
    // A cell outside a row or table has nothing above it and is its own answer.
    if (!tr || !tbl)
        return tc;
    const std::vector<Node> rows = table_rows(part, tbl);
    const auto it = std::find(rows.begin(), rows.end(), tr);
    Node current = tc;
    // Goes up one row at a time. With restart in row 0 and continue in rows 1 and 2, a start in
    // row 2 passes row 1 and ends at row 0. A start in the first row returns the cell itself.
    for (auto r = it; r != rows.begin();) {
        --r;
        const Node above = cell_at_column(part, *r, column);
        // The row above has no cell in this column, so the climb ends with the last cell found.
        if (!above)
            break;
        current = above;
        // A cell that does not continue the merge is where the climb ends, and it is the answer.
        if (cell_vmerge(part, above) != DocxVerticalMerge::Continue)
            break;
    }
    return current;
}

} // namespace

// ---------------------------------------------------------------- paragraph

QString DocxParagraph::text() const { return paragraph_text(m_part, Node(m_node)); }

// Puts one new run in place of the paragraph's content. The formatting to keep is only a handle
// into an old run, so it is copied into the new run before the old ones are removed.
void DocxParagraph::set_text(const QString &text, DocxTextFormat format) {
    Node p(m_node);
    Node rpr;
    if (format == DocxTextFormat::KeepFirst) {
        std::vector<Node> runs;
        // The first run may sit inside a hyperlink or a content control, which a look at the
        // direct children would miss.
        collect_runs(m_part, p, runs);
        if (!runs.empty())
            rpr = m_part->child(runs.front(), "rPr");
    }
    const Node ppr = m_part->child(p, "pPr");
    // The new run goes right after pPr, which must stay the first child of the paragraph.
    Node run = ppr ? p.insert_child_after(m_part->n("r").c_str(), ppr) : p.prepend_child(m_part->n("r").c_str());
    if (rpr)
        run.append_copy(rpr);
    // The next sibling is fetched before the removal, because a removed node no longer leads
    // anywhere.
    for (Node c = p.first_child(); c;) {
        const Node next = c.next_sibling();
        // Bookmark marks are kept, so cross-references to this paragraph still find their target.
        // They end up after the new run.
        if (c != ppr && c != run && !m_part->is(c, "bookmarkStart") && !m_part->is(c, "bookmarkEnd"))
            p.remove_child(c);
        c = next;
    }
    fill_run(m_part, run, text);
    m_part->dirty = true;
}

// Adds to the end and leaves the existing runs alone. The new run takes no formatting from its
// neighbours; bold is the one property it can get.
void DocxParagraph::add_run(const QString &text, bool bold) {
    append_run(m_part, Node(m_node), text, bold);
    m_part->dirty = true;
}

void DocxParagraph::set_alignment(DocxAlignment alignment) {
    Node p(m_node);
    Node ppr = m_part->child(p, "pPr");
    if (!ppr)
        ppr = p.prepend_child(m_part->n("pPr").c_str());
    const Node jc = m_part->ensure(ppr, "jc", kPPrOrder);
    // Indexed by the number of the enumerator, so this order has to follow the declaration of
    // DocxAlignment. "both" is the WordprocessingML word for justified text.
    static const char *const kValues[] = {"left", "center", "right", "both"};
    m_part->set_attr(jc, "val", QString::fromLatin1(kValues[int(alignment)]));
    m_part->dirty = true;
}

// Returns the id, not the name a user sees. It is empty when the paragraph names no style and so
// takes the document's default.
QString DocxParagraph::style_id() const {
    const Node style = m_part->child(m_part->child(Node(m_node), "pPr"), "pStyle");
    return style ? QString::fromUtf8(m_part->attr(style, "val")) : QString();
}

// ---------------------------------------------------------------- table, row, cell

QList<DocxRow> DocxTable::rows() const {
    QList<DocxRow> out;
    for (Node tr : table_rows(m_part, Node(m_node)))
        out.append(DocxRow(m_part, tr.internal_object()));
    return out;
}

// Collects all rows on each call, as row() does too; a loop over rows() walks the table only once.
int DocxTable::row_count() const { return int(table_rows(m_part, Node(m_node)).size()); }

DocxRow DocxTable::row(int index) const {
    const std::vector<Node> rows = table_rows(m_part, Node(m_node));
    // The index counts from 0, so a table of 3 rows accepts 0 to 2.
    if (index < 0 || index >= int(rows.size()))
        throw InvalidArgumentError(
            QStringLiteral("В таблице нет строки № %1 (всего строк: %2).").arg(index).arg(rows.size()));
    return DocxRow(m_part, rows[size_t(index)].internal_object());
}

// The second number is a grid position and not the number of the cell; DocxRow::cell explains how
// they differ when cells span columns.
DocxCell DocxTable::cell(int row, int grid_index) const { return this->row(row).cell(grid_index); }

QList<DocxCell> DocxRow::cells() const {
    QList<DocxCell> out;
    for (Node tc : row_cells(m_part, Node(m_node)))
        out.append(DocxCell(m_part, tc.internal_object()));
    return out;
}

// Adds up the spans, not the cells: spans 2, 1 and 1 give 4. A leading gap is not counted, so the
// positions that cell() accepts are exactly 0 to this size minus 1.
int DocxRow::grid_size() const {
    int size = 0;
    for (Node tc : row_cells(m_part, Node(m_node)))
        size += cell_span(m_part, tc);
    return size;
}

// Finds the cell that covers a position of the row. With spans 2 and 1, positions 0 and 1 give the
// first cell and position 2 the second. A cell that continues a vertical merge is replaced by the
// first cell of that merge, where the visible content is.
DocxCell DocxRow::cell(int grid_index) const {
    const Node tr(m_node);
    int at = 0;
    for (Node tc : row_cells(m_part, tr)) {
        const int span = cell_span(m_part, tc);
        if (grid_index >= at && grid_index < at + span) {
            if (cell_vmerge(m_part, tc) == DocxVerticalMerge::Continue)
                return DocxCell(m_part, merge_top(m_part, tc, grid_before(m_part, tr) + at).internal_object());
            return DocxCell(m_part, tc.internal_object());
        }
        at += span;
    }
    // Also reached for negative positions. By now `at` holds the number of positions in the row,
    // which the message reports.
    throw InvalidArgumentError(
        QStringLiteral("В строке таблицы нет ячейки № %1 (позиций в строке: %2).").arg(grid_index).arg(at));
}

QList<DocxBlock> DocxCell::blocks() const {
    QList<DocxBlock> out;
    collect_blocks(m_part, Node(m_node), out);
    return out;
}

QList<DocxParagraph> DocxCell::paragraphs() const { return paragraphs_of(blocks()); }

QList<DocxTable> DocxCell::tables() const { return tables_of(blocks()); }

// One line for each paragraph directly in the cell. Text of nested tables is left out; it is read
// through tables().
QString DocxCell::text() const {
    QStringList parts;
    for (const DocxParagraph &p : paragraphs())
        parts << p.text();
    return parts.join(u'\n');
}

// Empties the cell down to one paragraph with one run, nested tables included. The properties to
// keep are handles into the old content, so the new paragraph is built and filled with copies
// before the old blocks are removed.
void DocxCell::set_text(const QString &text, DocxTextFormat format) {
    Node tc(m_node);
    Node old_ppr, old_rpr;
    if (format == DocxTextFormat::KeepFirst) {
        std::vector<Node> blocks;
        collect_block_nodes(m_part, tc, blocks);
        // A cell may begin with a nested table, so the first paragraph need not be the first
        // block. With no paragraph at all nothing is carried over.
        const auto first = std::find_if(blocks.begin(), blocks.end(), [&](Node b) { return m_part->is(b, "p"); });
        if (first != blocks.end()) {
            old_ppr = m_part->child(*first, "pPr");
            std::vector<Node> runs;
            collect_runs(m_part, *first, runs);
            if (!runs.empty())
                old_rpr = m_part->child(runs.front(), "rPr");
        }
    }
    const Node tcpr = m_part->child(tc, "tcPr");
    // The cell properties have to stay first in the cell, so the paragraph goes behind them.
    Node p = tcpr ? tc.insert_child_after(m_part->n("p").c_str(), tcpr) : tc.prepend_child(m_part->n("p").c_str());
    if (old_ppr)
        p.append_copy(old_ppr);
    Node run = p.append_child(m_part->n("r").c_str());
    if (old_rpr)
        run.append_copy(old_rpr);
    for (Node c = tc.first_child(); c;) {
        const Node next = c.next_sibling();
        if (c != tcpr && c != p)
            tc.remove_child(c);
        c = next;
    }
    fill_run(m_part, run, text);
    m_part->dirty = true;
}

// Rewrites the grid, the table width and the width of each cell together, so that the three agree.
// The checks come before the first change, and a refused list leaves the table as it was.
void DocxTable::set_column_widths(const QList<int> &widths) {
    if (widths.isEmpty() || std::any_of(widths.begin(), widths.end(), [](int w) { return w < 0; }))
        throw InvalidArgumentError(QStringLiteral("Недопустимые ширины столбцов таблицы."));
    Node tbl(m_node);
    const Node pr = m_part->ensure_first(tbl, "tblPr");
    Node grid = m_part->child(tbl, "tblGrid");
    if (!grid)
        grid = tbl.insert_child_after(m_part->n("tblGrid").c_str(), pr);
    // Only the column elements go; other children of the grid keep their place.
    for (Node c = grid.first_child(); c;) {
        const Node next = c.next_sibling();
        if (m_part->is(c, "gridCol"))
            grid.remove_child(c);
        c = next;
    }
    const Node change = grid.first_child(); // a tblGridChange stays after the columns
    // The sum is kept in 64 bits, since a list of int widths may add up to more than an int holds.
    qint64 total = 0;
    for (int w : widths) {
        const Node col = change ? grid.insert_child_before(m_part->n("gridCol").c_str(), change)
                                : grid.append_child(m_part->n("gridCol").c_str());
        m_part->set_attr(col, "w", QString::number(w));
        total += w;
    }
    // "dxa" says that the number is in twips, twentieths of a point.
    const auto set_width = [&](Node width, qint64 twips) {
        m_part->set_attr(width, "w", QString::number(twips));
        m_part->set_attr(width, "type", QStringLiteral("dxa"));
    };
    set_width(m_part->ensure(pr, "tblW", kTblPrOrder), total);
    // This has to follow the rewriting of the grid: spans and gaps are clamped to the number of
    // gridCol elements, which is now the number of widths given.
    for (Node tr : table_rows(m_part, tbl)) {
        int at = grid_before(m_part, tr);
        for (Node tc : row_cells(m_part, tr)) {
            const int span = cell_span(m_part, tc);
            qint64 width = 0;
            // A cell gets the sum of the columns it covers. With widths 1000, 2000 and 3000, a gap
            // of 1 and a span of 2, it gets 2000 + 3000 = 5000. Columns past the end of the list
            // add nothing.
            for (int c = at; c < at + span && c < widths.size(); ++c)
                width += widths[c];
            at += span;
            set_width(m_part->ensure(m_part->ensure_first(tc, "tcPr"), "tcW", kTcPrOrder), width);
        }
    }
    m_part->dirty = true;
}

// Sets the default margins of the whole table in twips. Top and bottom margins are not touched,
// nor are margins that a single cell sets for itself.
void DocxTable::set_cell_side_margins(int twips) {
    const Node pr = m_part->ensure_first(Node(m_node), "tblPr");
    const Node margins = m_part->ensure(pr, "tblCellMar", kTblPrOrder);
    for (const char *side : {"left", "right"}) {
        const Node margin = m_part->ensure(margins, side, kTblCellMarOrder);
        m_part->set_attr(margin, "w", QString::number(twips));
        m_part->set_attr(margin, "type", QStringLiteral("dxa"));
    }
    m_part->dirty = true;
}

void DocxTable::set_font_size(double size_pt) {
    // Word stores font sizes in half points, so 10.5 pt is written as 21. Rounding takes any other
    // size to the nearest half point.
    const QString half_points = QString::number(qRound(size_pt * 2));
    const auto set_size = [&](Node rpr) {
        // sz covers ordinary text and szCs complex scripts such as Arabic, so both are set.
        m_part->set_attr(m_part->ensure(rpr, "sz", kRPrOrder), "val", half_points);
        m_part->set_attr(m_part->ensure(rpr, "szCs", kRPrOrder), "val", half_points);
    };
    // The list of pending nodes replaces recursion, so deep nesting does not use up the call
    // stack. Nodes are not visited in document order, which does not matter because each is
    // changed on its own.
    std::vector<Node> pending{Node(m_node)};
    while (!pending.empty()) {
        const Node node = pending.back();
        pending.pop_back();
        for (Node c = node.first_child(); c; c = c.next_sibling()) {
            if (m_part->is(c, "r"))
                set_size(m_part->ensure_first(c, "rPr"));
            else if (m_part->is(c, "p"))
                set_size(m_part->ensure(m_part->ensure_first(c, "pPr"), "rPr", kPPrOrder));
            // Going into everything but runs reaches nested tables, hyperlinks and content
            // controls. Paragraphs get the size on their mark as well, which is what gives an
            // empty paragraph its height.
            if (c.type() == pugi::node_element && !m_part->is(c, "r"))
                pending.push_back(c);
        }
    }
    m_part->dirty = true;
}

int DocxCell::grid_span() const { return cell_span(m_part, Node(m_node)); }

void DocxCell::set_no_wrap() {
    m_part->ensure(m_part->ensure_first(Node(m_node), "tcPr"), "noWrap", kTcPrOrder);
    m_part->dirty = true;
}

// The flag is on when the element is present without a value or with an "on" value, and off when
// it is absent or says something else, such as "0".
bool DocxCell::no_wrap() const {
    const Node flag = m_part->child(m_part->child(Node(m_node), "tcPr"), "noWrap");
    const char *value = m_part->attr(flag, "val");
    return flag && (!*value || is_on(value));
}

DocxVerticalMerge DocxCell::vertical_merge() const { return cell_vmerge(m_part, Node(m_node)); }

// ---------------------------------------------------------------- headers, footers, sections

QString DocxHeaderFooter::part_name() const { return m_part->name; }

// The root element of a header or footer part is itself the block container; there is no body
// element as in the main part.
QList<DocxBlock> DocxHeaderFooter::blocks() const {
    QList<DocxBlock> out;
    collect_blocks(m_part, m_part->doc.document_element(), out);
    return out;
}

QList<DocxParagraph> DocxHeaderFooter::paragraphs() const { return paragraphs_of(blocks()); }

QList<DocxTable> DocxHeaderFooter::tables() const { return tables_of(blocks()); }

// Appends after what is already there. In a document from create_default the part holds one empty
// paragraph, so the first one added becomes the second. Empty text gives a paragraph without a
// run.
DocxParagraph DocxHeaderFooter::add_paragraph(const QString &text) {
    Node p = m_part->doc.document_element().append_child(m_part->n("p").c_str());
    if (!text.isEmpty())
        append_run(m_part, p, text, false);
    m_part->dirty = true;
    return DocxParagraph(m_part, p.internal_object());
}

// The part was already settled by sections(), including one taken over from an earlier section;
// here it is only wrapped.
std::optional<DocxHeaderFooter> DocxSection::header() const {
    return m_header ? std::optional<DocxHeaderFooter>(DocxHeaderFooter(m_header)) : std::nullopt;
}

std::optional<DocxHeaderFooter> DocxSection::footer() const {
    return m_footer ? std::optional<DocxHeaderFooter>(DocxHeaderFooter(m_footer)) : std::nullopt;
}

// In twips. A missing pgMar or a missing side reads as 0.
DocxPageMargins DocxSection::page_margins() const {
    const Node mar = m_part->child(Node(m_node), "pgMar");
    DocxPageMargins m;
    m.top = int_attr(m_part->attr(mar, "top"), 0);
    m.bottom = int_attr(m_part->attr(mar, "bottom"), 0);
    m.left = int_attr(m_part->attr(mar, "left"), 0);
    m.right = int_attr(m_part->attr(mar, "right"), 0);
    return m;
}

void DocxSection::set_page_margins(const DocxPageMargins &margins) {
    const Node sect(m_node);
    // Has to be asked before ensure() creates the element, or it would be true every time.
    const bool existed = bool(m_part->child(sect, "pgMar"));
    const Node mar = m_part->ensure(sect, "pgMar", kSectPrOrder);
    m_part->set_attr(mar, "top", QString::number(margins.top));
    m_part->set_attr(mar, "right", QString::number(margins.right));
    m_part->set_attr(mar, "bottom", QString::number(margins.bottom));
    m_part->set_attr(mar, "left", QString::number(margins.left));
    // A pgMar needs these attributes too, so a new one gets the same values as the default
    // template: 709 twips is about 1.25 cm. An existing element keeps its own.
    if (!existed) {
        m_part->set_attr(mar, "header", QStringLiteral("709"));
        m_part->set_attr(mar, "footer", QStringLiteral("709"));
        m_part->set_attr(mar, "gutter", QStringLiteral("0"));
    }
    m_part->dirty = true;
}

// A missing size reads as 0 by 0. The orientation comes from the orient attribute alone and is not
// worked out from width and height.
DocxPageSize DocxSection::page_size() const {
    const Node size = m_part->child(Node(m_node), "pgSz");
    DocxPageSize out;
    out.width = int_attr(m_part->attr(size, "w"), 0);
    out.height = int_attr(m_part->attr(size, "h"), 0);
    if (std::strcmp(m_part->attr(size, "orient"), "landscape") == 0)
        out.orientation = DocxOrientation::Landscape;
    return out;
}

void DocxSection::set_orientation(DocxOrientation orientation) {
    Node size = m_part->ensure(Node(m_node), "pgSz", kSectPrOrder);
    // Without a size, A4 portrait in twips is assumed, as in the default template.
    const int width = int_attr(m_part->attr(size, "w"), 11906);
    const int height = int_attr(m_part->attr(size, "h"), 16838);
    const bool landscape = orientation == DocxOrientation::Landscape;
    // Width and height change places only when the shape does not fit yet: 11906 by 16838 becomes
    // 16838 by 11906 for landscape, and a second call leaves it so. A square page never turns.
    const bool turn = landscape ? width < height : width > height;
    m_part->set_attr(size, "w", QString::number(turn ? height : width));
    m_part->set_attr(size, "h", QString::number(turn ? width : height));
    // Portrait is what a missing orient attribute means, so the attribute is removed for it.
    if (landscape)
        m_part->set_attr(size, "orient", QStringLiteral("landscape"));
    else
        size.remove_attribute(m_part->n("orient").c_str());
    m_part->dirty = true;
}

// ---------------------------------------------------------------- document

namespace {
// Declared ahead because the template texts stand at the end of the file, after the code that uses
// them.
QByteArray default_part(const char *name);
const char *const kDefaultParts[] = {"[Content_Types].xml", "_rels/.rels",       "word/document.xml",
                                     "word/_rels/document.xml.rels", "word/styles.xml", "word/settings.xml",
                                     "word/header1.xml", "word/footer1.xml", "docProps/core.xml"};
} // namespace

struct DocxDocument::Impl {
    OpcPackage package;
    QString file; // for messages
    // Held by pointer so that a part keeps its address when the vector grows or the document is
    // moved; all handles store that address.
    std::vector<std::unique_ptr<DocxPart>> parts;
    // Points into parts, which owns it. It is set once by open() or create_default().
    DocxPart *main = nullptr;
    std::optional<QHash<QString, QString>> main_rels; // id -> part, internal ones only
    qint64 parsed_size = 0;                             // bytes of the XML parts parsed so far

    Node body() const { return main->child(main->doc.document_element(), "body"); }

    // An exact match on the name. A plain search is enough for the few parts that get parsed.
    DocxPart *find_part(const QString &name) const {
        for (const auto &p : parts)
            if (p->name == name)
                return p.get();
        return nullptr;
    }

    // Parses a part once; `root` is the local name its WordprocessingML root must have.
    DocxPart *load_part(const QString &name, const char *root) {
        // A second parse would make a second tree for the same part, and on save one would
        // overwrite the changes of the other.
        if (DocxPart *known = find_part(name))
            return known;
        auto part = std::make_unique<DocxPart>();
        part->name = name;
        parse_xml_part(package, file, name, part->doc, &part->encoding, parsed_size);
        const Node element = part->doc.document_element();
        // The root is judged by namespace and local name, not by its prefix, which each file may
        // choose freely.
        const std::string uri = xml_support::namespace_of(element);
        if (uri == kWStrict)
            refuse(file, QStringLiteral("Документ сохранён в формате «Strict Open XML»; сохраните его в Word как "
                                        "обычный документ Word (.docx)."));
        if (uri != kW || std::strcmp(xml_support::local_name(element.name()), root) != 0)
            refuse(file, QStringLiteral("Часть «%1» не является частью документа Word.").arg(name));
        // The prefix is set before the part is stored, and a part that fails a check above is
        // never stored.
        part->w = xml_support::prefix_of(element);
        parts.push_back(std::move(part));
        return parts.back().get();
    }

    const QHash<QString, QString> &relationships() {
        // Read from the package on the first call and kept from then on.
        if (!main_rels) {
            QHash<QString, QString> map;
            // External targets lead outside the package and name no part that could be loaded.
            for (const OpcRelationship &r : package.relationships(main->name))
                if (!r.external)
                    map.insert(r.id, OpcPackage::target_part(main->name, r));
            main_rels = map;
        }
        return *main_rels;
    }

    // The header or footer a reference in a section leads to.
    DocxPart *referenced_part(Node sect_pr, const char *reference, const char *root) {
        for (Node ref = sect_pr.first_child(); ref; ref = ref.next_sibling()) {
            if (!main->is(ref, reference))
                continue;
            // A section may name separate headers for first and even pages. Only the default one
            // is taken, and a missing type counts as default.
            const char *type = main->attr(ref, "type");
            if (*type && std::strcmp(type, "default") != 0)
                continue;
            // The id attribute lives in the relationships namespace, whose prefix the file
            // chooses, so it is looked up by namespace.
            const QString id = QString::fromUtf8(attribute_in(ref, "id", kR).value());
            const QString target = relationships().value(id);
            // An unknown or external id, or a target the package does not hold, counts as no
            // reference, and the search goes on.
            if (target.isEmpty() || !package.has_part(target))
                continue;
            return load_part(target, root);
        }
        return nullptr;
    }

    DocxPart *styles() {
        const auto name = package.related_part(main->name, QString::fromUtf8(kStylesRel));
        if (!name)
            throw InvalidArgumentError(QStringLiteral("В документе нет таблицы стилей."));
        return load_part(*name, "styles");
    }

    // Two passes, so that a match by display name anywhere in the list beats a match by id. Names
    // ignore case, so "Heading 1" finds "heading 1"; ids such as "Heading1" must match exactly.
    Node find_style(DocxPart *styles, const QString &style_name) const {
        const Node root = styles->doc.document_element();
        for (Node s = root.first_child(); s; s = s.next_sibling())
            if (styles->is(s, "style") &&
                QString::fromUtf8(styles->attr(styles->child(s, "name"), "val")).compare(style_name, Qt::CaseInsensitive) == 0)
                return s;
        for (Node s = root.first_child(); s; s = s.next_sibling())
            if (styles->is(s, "style") && QString::fromUtf8(styles->attr(s, "styleId")) == style_name)
                return s;
        throw InvalidArgumentError(QStringLiteral("В документе нет стиля «%1».").arg(style_name));
    }

    // The package relationship decides. The usual path is only a fallback for packages that hold
    // the part without naming it.
    std::optional<QString> core_part_name() const {
        if (auto related = package.related_part({}, QString::fromUtf8(OpcPackage::kCorePropertiesRelType)))
            return related;
        if (package.has_part(QStringLiteral("docProps/core.xml")))
            return QStringLiteral("docProps/core.xml");
        return std::nullopt;
    }

    // With create false this only looks and parses, and returns nullptr when there is no such
    // part. With create true it also adds what is missing: the part, the relationship that leads
    // to it and its content type.
    DocxPart *core(bool create) {
        auto name = core_part_name();
        if (!name) {
            if (!create)
                return nullptr;
            name = QStringLiteral("docProps/core.xml");
            package.write_part(*name, default_part("docProps/core.xml"));
        }
        if (!package.related_part({}, QString::fromUtf8(OpcPackage::kCorePropertiesRelType)) && create)
            package.add_relationship({}, QString::fromUtf8(OpcPackage::kCorePropertiesRelType), *name);
        if (package.content_type(*name) != QString::fromUtf8(OpcPackage::kCorePropertiesContentType) && create)
            package.set_content_type(*name, QString::fromUtf8(OpcPackage::kCorePropertiesContentType));
        if (DocxPart *known = find_part(*name))
            return known;
        auto part = std::make_unique<DocxPart>();
        // Parsed here and not by load_part, which would refuse a root outside WordprocessingML.
        // The size still counts toward the document's total.
        part->name = *name;
        parse_xml_part(package, file, *name, part->doc, &part->encoding, parsed_size);
        parts.push_back(std::move(part));
        return parts.back().get();
    }
};

namespace {

// Checks what a cheap look needs (content types, main part and its type) and names the main part.
QString main_document_part(const OpcPackage &package, const QString &file) {
    if (!package.has_part(QString::fromUtf8(OpcPackage::kContentTypesPart)))
        refuse(file, QStringLiteral("В пакете нет описания типов содержимого ([Content_Types].xml)."));
    QList<OpcRelationship> rels;
    try {
        // Read inside the try so that damage in the relationships or the content types is reported
        // here as a format error. The result of the content type call is not needed.
        rels = package.relationships({});
        (void)package.content_type(QStringLiteral("word/document.xml"));
    } catch (const DataStorageError &e) {
        refuse(file, detail_of(e));
    }
    // Checked before the main part is looked up: a strict package uses another relationship type,
    // and without this step the message would say that there is no main document.
    for (const OpcRelationship &r : rels)
        if (r.type == QString::fromUtf8(kStrictOfficeDocumentRel))
            refuse(file, QStringLiteral("Документ сохранён в формате «Strict Open XML»; сохраните его в Word как "
                                        "обычный документ Word (.docx)."));
    const auto main = package.related_part({}, QString::fromUtf8(OpcPackage::kOfficeDocumentRelType));
    if (!main)
        refuse(file, QStringLiteral("В пакете нет основного документа."));
    const QString type = package.content_type(*main);
    if (type == QString::fromUtf8(kDocmMain) || type == QString::fromUtf8(kDotmMain))
        refuse(file, QStringLiteral("Документы с макросами не поддерживаются; сохраните файл как документ Word (.docx)."));
    if (type == QString::fromUtf8(kDotxMain))
        refuse(file, QStringLiteral("Шаблоны Word (.dotx) не поддерживаются; сохраните файл как документ Word (.docx)."));
    if (type != QString::fromUtf8(kDocxMain))
        refuse(file, QStringLiteral("Основная часть пакета не является документом Word (%1).").arg(type));
    return *main;
}

OpcPackage open_package(const QString &path) {
    try {
        return OpcPackage::open(path);
    } catch (const DataStorageError &e) {
        // Any failure to open the package is reported as an unreadable document, under the bare
        // file name.
        refuse(QFileInfo(path).fileName(), detail_of(e));
    }
}

// Finds an element by local name and namespace, so "dc:title" is found under any prefix. The first
// match counts; no match gives an empty string.
QString child_text_in(Node root, const char *local, const char *uri) {
    for (Node c = root.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && std::strcmp(xml_support::local_name(c.name()), local) == 0 &&
            xml_support::namespace_of(c) == uri)
            return node_text(c);
    return {};
}

} // namespace

// These members are defined here because unique_ptr needs the complete Impl to destroy it, and
// Impl is complete only in this file.
DocxDocument::DocxDocument(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
DocxDocument::DocxDocument(DocxDocument &&) noexcept = default;
DocxDocument &DocxDocument::operator=(DocxDocument &&) noexcept = default;
DocxDocument::~DocxDocument() = default;

DocxDocument DocxDocument::open(const QString &path) {
    auto impl = std::make_unique<Impl>();
    // Set first, since every refusal on the way names the file.
    impl->file = QFileInfo(path).fileName();
    impl->package = open_package(path);
    const QString main = main_document_part(impl->package, impl->file);
    try {
        impl->main = impl->load_part(main, "document");
    } catch (const DocxFormatError &) {
        // This error already has the file name and reason; the handler below would wrap it a
        // second time.
        throw;
    } catch (const DataStorageError &e) {
        refuse(impl->file, detail_of(e));
    }
    // Later calls take the body for granted, so a document without one is refused at opening.
    if (!impl->body())
        refuse(impl->file, QStringLiteral("В документе нет тела (w:body)."));
    return DocxDocument(std::move(impl));
}

// Fills an empty package with the template parts and parses the main one like any opened file. The
// others are parsed when first asked for, and nothing reaches the disk before save().
DocxDocument DocxDocument::create_default() {
    auto impl = std::make_unique<Impl>();
    for (const char *name : kDefaultParts)
        impl->package.write_part(QString::fromUtf8(name), default_part(name));
    impl->main = impl->load_part(QStringLiteral("word/document.xml"), "document");
    return DocxDocument(std::move(impl));
}

// Reads title and description without building the main document's tree, which keeps it cheap for
// large files. The same package checks apply as in open(), so a file refused there for its type is
// refused here too.
DocxCoreProperties DocxDocument::read_core_properties(const QString &path) {
    const QString file = QFileInfo(path).fileName();
    OpcPackage package = open_package(path);
    main_document_part(package, file);
    DocxCoreProperties props;
    std::optional<QString> name = package.related_part({}, QString::fromUtf8(OpcPackage::kCorePropertiesRelType));
    if (!name && package.has_part(QStringLiteral("docProps/core.xml")))
        name = QStringLiteral("docProps/core.xml");
    if (!name)
        return props;
    pugi::xml_document doc;
    qint64 parsed_size = 0;
    // No encoding is asked for because nothing is written back.
    parse_xml_part(package, file, *name, doc, nullptr, parsed_size);
    const Node root = doc.document_element();
    props.title = child_text_in(root, "title", kDc);
    props.description = child_text_in(root, "description", kDc);
    return props;
}

QList<DocxBlock> DocxDocument::blocks() const {
    QList<DocxBlock> out;
    collect_blocks(d->main, d->body(), out);
    return out;
}

QList<DocxParagraph> DocxDocument::paragraphs() const { return paragraphs_of(blocks()); }

QList<DocxTable> DocxDocument::tables() const { return tables_of(blocks()); }

// The index counts from 0 over the tables of the body itself; a table nested in a cell is not
// counted.
DocxTable DocxDocument::table(int index) const {
    const QList<DocxTable> all = tables();
    if (index < 0 || index >= all.size())
        throw InvalidArgumentError(
            QStringLiteral("В документе нет таблицы № %1 (всего таблиц: %2).").arg(index).arg(all.size()));
    return all[index];
}

QList<DocxSection> DocxDocument::sections() const {
    DocxPart *main = d->main;
    std::vector<Node> sect_prs;
    std::vector<Node> blocks;
    collect_block_nodes(main, d->body(), blocks);
    // Each section but the last keeps its properties in its last paragraph, and the last one keeps
    // them directly in the body. Collecting in this order gives the sections in document order.
    for (Node b : blocks)
        if (main->is(b, "p"))
            if (Node s = main->child(main->child(b, "pPr"), "sectPr"))
                sect_prs.push_back(s);
    if (Node s = main->child(d->body(), "sectPr"))
        sect_prs.push_back(s);

    QList<DocxSection> out;
    // These live outside the loop because a section without a reference of its own takes over the
    // header or footer of the one before. If only the first of three sections names a header, all
    // three get it.
    DocxPart *header = nullptr;
    DocxPart *footer = nullptr;
    for (Node s : sect_prs) {
        try {
            if (DocxPart *h = d->referenced_part(s, "headerReference", "hdr"))
                header = h;
            if (DocxPart *f = d->referenced_part(s, "footerReference", "ftr"))
                footer = f;
        } catch (const DocxFormatError &) {
            throw;
        } catch (const DataStorageError &e) {
            refuse(d->file, detail_of(e));
        }
        out.append(DocxSection(main, s.internal_object(), header, footer));
    }
    return out;
}

DocxCoreProperties DocxDocument::core_properties() const {
    DocxCoreProperties props;
    // Asked without creating, so reading the properties does not add a part to the document.
    if (DocxPart *core = d->core(false)) {
        const Node root = core->doc.document_element();
        props.title = child_text_in(root, "title", kDc);
        props.description = child_text_in(root, "description", kDc);
    }
    return props;
}

namespace {

void set_core_element(DocxPart *core, const char *local, const QString &value) {
    Node root = core->doc.document_element();
    for (Node c = root.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && std::strcmp(xml_support::local_name(c.name()), local) == 0 &&
            xml_support::namespace_of(c) == kDc) {
            // An existing element is reused whatever its prefix, so the title does not appear
            // twice.
            set_node_text(c, value);
            core->dirty = true;
            return;
        }
    // Uses the prefix the root already binds to this namespace and declares one only when there is
    // none; an undeclared prefix would make the part invalid.
    std::optional<std::string> prefix = xml_support::prefix_for(root, kDc);
    if (!prefix) {
        root.append_attribute("xmlns:dc") = kDc;
        prefix = "dc";
    }
    set_node_text(root.append_child(qualified(*prefix, local).c_str()), value);
    core->dirty = true;
}

} // namespace

// Creates the core properties part when the document has none, as set_description does.
void DocxDocument::set_title(const QString &title) { set_core_element(d->core(true), "title", title); }

void DocxDocument::set_description(const QString &description) {
    set_core_element(d->core(true), "description", description);
}

DocxParagraph DocxDocument::add_paragraph(const QString &text, const QString &style_name) {
    DocxPart *main = d->main;
    QString style_id;
    if (!style_name.isEmpty()) {
        DocxPart *styles = d->styles();
        const Node style = d->find_style(styles, style_name);
        // A paragraph without pStyle already takes the default paragraph style, so that style is
        // looked up, which proves it exists, but not written.
        const bool is_default = std::strcmp(styles->attr(style, "type"), "paragraph") == 0 &&
                                is_on(styles->attr(style, "default"));
        if (!is_default)
            style_id = QString::fromUtf8(styles->attr(style, "styleId"));
    }
    Node body = d->body();
    const Node sect = main->child(body, "sectPr");
    // The section properties of the body have to remain its last child, so new content goes in
    // front of them.
    Node p = sect ? body.insert_child_before(main->n("p").c_str(), sect) : body.append_child(main->n("p").c_str());
    if (!style_id.isEmpty())
        main->set_attr(p.append_child(main->n("pPr").c_str()).append_child(main->n("pStyle").c_str()), "val", style_id);
    if (!text.isEmpty())
        append_run(main, p, text, false);
    main->dirty = true;
    return DocxParagraph(main, p.internal_object());
}

DocxParagraph DocxDocument::add_heading(const QString &text, int level) {
    if (level < 0 || level > 9)
        throw InvalidArgumentError(QStringLiteral("Недопустимый уровень заголовка: %1.").arg(level));
    // Level 0 is the title, 1 to 9 are "heading 1" to "heading 9". The style must exist: the
    // default template brings Title and heading 1, and other levels raise the error of find_style
    // in such a document.
    return add_paragraph(text, level == 0 ? QStringLiteral("Title") : QStringLiteral("heading %1").arg(level));
}

// Zero rows are allowed and give a table with a grid only; at least one column is needed, also
// because the width is divided by their number.
DocxTable DocxDocument::add_table(int rows, int columns, const QString &style_name) {
    if (rows < 0 || columns < 1)
        throw InvalidArgumentError(QStringLiteral("Недопустимый размер таблицы: %1 × %2.").arg(rows).arg(columns));
    DocxPart *main = d->main;
    QString style_id;
    if (!style_name.isEmpty()) {
        DocxPart *styles = d->styles();
        style_id = QString::fromUtf8(styles->attr(d->find_style(styles, style_name), "styleId"));
    }
    Node body = d->body();
    const Node sect = main->child(body, "sectPr");

    // Columns share the text width of the page.
    int width = 9638;
    if (sect) {
        const int page = int_attr(main->attr(main->child(sect, "pgSz"), "w"), 0);
        const Node mar = main->child(sect, "pgMar");
        const qint64 text_width =
            qint64(page) - int_attr(main->attr(mar, "left"), 0) - int_attr(main->attr(mar, "right"), 0);
        // The fallback width stays when the page size is missing, when the margins leave no room,
        // or when negative margins would make the text wider than the page.
        if (page > 0 && text_width > 0 && text_width <= page)
            width = int(text_width);
    }
    // With the default page, 11906 - 1701 - 850 = 9355 twips; three columns get 3118 each, and the
    // remainder of 1 is dropped.
    const QString column_width = QString::number(width / columns);

    Node tbl = sect ? body.insert_child_before(main->n("tbl").c_str(), sect) : body.append_child(main->n("tbl").c_str());
    Node pr = tbl.append_child(main->n("tblPr").c_str());
    if (!style_id.isEmpty())
        main->set_attr(pr.append_child(main->n("tblStyle").c_str()), "val", style_id);
    Node tbl_w = pr.append_child(main->n("tblW").c_str());
    // Width 0 of type "auto" leaves the width of the table to Word, which starts from the column
    // and cell widths written below.
    main->set_attr(tbl_w, "w", QStringLiteral("0"));
    main->set_attr(tbl_w, "type", QStringLiteral("auto"));
    Node look = pr.append_child(main->n("tblLook").c_str());
    main->set_attr(look, "val", QStringLiteral("04A0"));
    Node grid = tbl.append_child(main->n("tblGrid").c_str());
    for (int c = 0; c < columns; ++c)
        main->set_attr(grid.append_child(main->n("gridCol").c_str()), "w", column_width);
    for (int r = 0; r < rows; ++r) {
        Node tr = tbl.append_child(main->n("tr").c_str());
        for (int c = 0; c < columns; ++c) {
            Node tc = tr.append_child(main->n("tc").c_str());
            Node tc_w = tc.append_child(main->n("tcPr").c_str()).append_child(main->n("tcW").c_str());
            main->set_attr(tc_w, "w", column_width);
            main->set_attr(tc_w, "type", QStringLiteral("dxa"));
            // A cell must hold at least one paragraph; Word reports a file with an empty cell as
            // damaged.
            tc.append_child(main->n("p").c_str());
        }
    }
    main->dirty = true;
    return DocxTable(main, tbl.internal_object());
}

// Changes the style itself, so all text that uses it follows, except where a run or paragraph sets
// its own font or size.
void DocxDocument::set_style_font(const QString &style_name, const QString &font_name, double size_pt) {
    DocxPart *styles = d->styles();
    const Node style = d->find_style(styles, style_name);
    const Node rpr = styles->ensure(style, "rPr", kStyleOrder);
    Node fonts = styles->ensure(rpr, "rFonts", kRPrOrder);
    const QString font = xml_support::xml_safe(font_name);
    // Word picks one of these four by the script of each character, so all get the same font.
    for (const char *which : {"ascii", "hAnsi", "cs", "eastAsia"})
        styles->set_attr(fonts, which, font);
    // Theme fonts would win over the names just set.
    for (const char *theme : {"asciiTheme", "hAnsiTheme", "cstheme", "eastAsiaTheme"})
        fonts.remove_attribute(styles->n(theme).c_str());
    const QString half_points = QString::number(qRound(size_pt * 2));
    styles->set_attr(styles->ensure(rpr, "sz", kRPrOrder), "val", half_points);
    styles->set_attr(styles->ensure(rpr, "szCs", kRPrOrder), "val", half_points);
    styles->dirty = true;
}

void DocxDocument::save(const QString &path) {
    // The package knows nothing of edits made in the trees until they are written into it; saving
    // it alone would store the old XML.
    write_changed_parts();
    try {
        d->package.save(path);
    } catch (const DataStorageError &e) {
        throw DataStorageError(QStringLiteral("Не удалось сохранить документ «%1».").arg(path) + u'\n' + detail_of(e));
    }
}

QByteArray DocxDocument::to_bytes() {
    // The same two steps as in save(), with the result kept in memory.
    write_changed_parts();
    try {
        return d->package.to_bytes();
    } catch (const DataStorageError &e) {
        throw DataStorageError(QStringLiteral("Не удалось сохранить документ «%1».").arg(d->package.display_name()) +
                               u'\n' + detail_of(e));
    }
}

// Only changed parts are serialized again; the rest stay in the package as they were read. The
// flag is cleared after write_part returns, so a part whose writing throws is tried again next
// time.
void DocxDocument::write_changed_parts() {
    for (const auto &part : d->parts)
        if (part->dirty) {
            d->package.write_part(part->name, xml_support::serialize(part->doc, part->encoding));
            part->dirty = false;
        }
}

// ---------------------------------------------------------------- our default template

namespace {

// Macros and not the constants above, because only literals can be joined with the text around
// them at compile time. They are undefined again after the last template.
#define W_NS "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
#define R_NS "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
#define REL_NS "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
#define DECL "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
#define WML "application/vnd.openxmlformats-officedocument.wordprocessingml."

// Each part of the template needs its type listed here; load checks and Word both go by it. A part
// added to kDefaultParts has to be added here as well.
const char kContentTypes[] = DECL
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType=")" WML R"(document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType=")" WML R"(styles+xml"/>)"
    R"(<Override PartName="/word/settings.xml" ContentType=")" WML R"(settings+xml"/>)"
    R"(<Override PartName="/word/header1.xml" ContentType=")" WML R"(header+xml"/>)"
    R"(<Override PartName="/word/footer1.xml" ContentType=")" WML R"(footer+xml"/>)"
    R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
    R"(</Types>)";

// Leads from the package to the main document and the core properties. Without the first entry
// main_document_part would find no document.
const char kPackageRels[] = DECL
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type=")" REL_NS R"(officeDocument" Target="word/document.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
    R"(</Relationships>)";

// rId3 and rId4 are the ids that the section properties in kDocument refer to, so the two texts
// have to change together.
const char kDocumentRels[] = DECL
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type=")" REL_NS R"(styles" Target="styles.xml"/>)"
    R"(<Relationship Id="rId2" Type=")" REL_NS R"(settings" Target="settings.xml"/>)"
    R"(<Relationship Id="rId3" Type=")" REL_NS R"(header" Target="header1.xml"/>)"
    R"(<Relationship Id="rId4" Type=")" REL_NS R"(footer" Target="footer1.xml"/>)"
    R"(</Relationships>)";

// A4 portrait; margins top and bottom 2 cm, left 3 cm, right 1.5 cm.
const char kDocument[] = DECL
    R"(<w:document xmlns:w=")" W_NS R"(" xmlns:r=")" R_NS R"("><w:body>)"
    R"(<w:sectPr><w:headerReference w:type="default" r:id="rId3"/><w:footerReference w:type="default" r:id="rId4"/>)"
    R"(<w:pgSz w:w="11906" w:h="16838"/>)"
    R"(<w:pgMar w:top="1134" w:right="850" w:bottom="1134" w:left="1701" w:header="709" w:footer="709" w:gutter="0"/>)"
    R"(<w:cols w:space="708"/><w:docGrid w:linePitch="360"/></w:sectPr>)"
    R"(</w:body></w:document>)";

// The single empty paragraph is there because a header or footer needs at least one block.
const char kHeader[] = DECL R"(<w:hdr xmlns:w=")" W_NS R"(" xmlns:r=")" R_NS R"("><w:p/></w:hdr>)";
const char kFooter[] = DECL R"(<w:ftr xmlns:w=")" W_NS R"(" xmlns:r=")" R_NS R"("><w:p/></w:ftr>)";

// Border widths are counted in eighths of a point, so 4 is half a point.
#define BORDER(side) "<w:" side R"( w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"

// Text is 11 pt (22 half points) with 6 pt after each paragraph (120 twips). add_heading looks up
// "Title" and "heading 1" by name, so renaming them here breaks it. "Table Grid" builds on the
// default table style and adds single lines around and between the cells.
const char kStyles[] = DECL
    R"(<w:styles xmlns:w=")" W_NS R"(">)"
    R"(<w:docDefaults><w:rPrDefault><w:rPr>)"
    R"(<w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman" w:eastAsia="Times New Roman" w:cs="Times New Roman"/>)"
    R"(<w:sz w:val="22"/><w:szCs w:val="22"/><w:lang w:val="ru-RU" w:eastAsia="en-US" w:bidi="ar-SA"/>)"
    R"(</w:rPr></w:rPrDefault>)"
    R"(<w:pPrDefault><w:pPr><w:spacing w:after="120" w:line="259" w:lineRule="auto"/></w:pPr></w:pPrDefault>)"
    R"(</w:docDefaults>)"
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/>)"
    R"(<w:next w:val="Normal"/><w:uiPriority w:val="10"/><w:qFormat/>)"
    R"(<w:pPr><w:spacing w:before="120" w:after="240"/><w:contextualSpacing/></w:pPr>)"
    R"(<w:rPr><w:b/><w:bCs/><w:sz w:val="32"/><w:szCs w:val="32"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>)"
    R"(<w:next w:val="Normal"/><w:uiPriority w:val="9"/><w:qFormat/>)"
    R"(<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="240" w:after="120"/><w:outlineLvl w:val="0"/></w:pPr>)"
    R"(<w:rPr><w:b/><w:bCs/><w:sz w:val="28"/><w:szCs w:val="28"/></w:rPr></w:style>)"
    R"(<w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont"><w:name w:val="Default Paragraph Font"/>)"
    R"(<w:uiPriority w:val="1"/><w:semiHidden/><w:unhideWhenUsed/></w:style>)"
    R"(<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/>)"
    R"(<w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/>)"
    R"(<w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/>)"
    R"(<w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/>)"
    R"(</w:tblCellMar></w:tblPr></w:style>)"
    R"(<w:style w:type="numbering" w:default="1" w:styleId="NoList"><w:name w:val="No List"/>)"
    R"(<w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/></w:style>)"
    R"(<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:basedOn w:val="TableNormal"/>)"
    R"(<w:uiPriority w:val="39"/><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr>)"
    R"(<w:tblPr><w:tblBorders>)" BORDER("top") BORDER("left") BORDER("bottom") BORDER("right")
        BORDER("insideH") BORDER("insideV") R"(</w:tblBorders></w:tblPr></w:style>)"
    R"(</w:styles>)";

// The compatibility setting keeps Word from opening new documents in its compatibility mode. Tab
// stops stand 708 twips apart, about 1.25 cm.
const char kSettings[] = DECL
    R"(<w:settings xmlns:w=")" W_NS R"(">)"
    R"(<w:defaultTabStop w:val="708"/><w:characterSpacingControl w:val="doNotCompress"/>)"
    R"(<w:compat><w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat>)"
    R"(</w:settings>)";

// Holds no properties yet; set_core_element adds them under the dc prefix bound here. core() also
// uses this text for opened documents that lack the part.
const char kCore[] = DECL
    R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
    R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" )"
    R"(xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"/>)";

#undef BORDER
#undef WML
#undef DECL
#undef REL_NS
#undef R_NS
#undef W_NS

QByteArray default_part(const char *name) {
    // Built once, on the first call. Every name in kDefaultParts needs an entry here.
    static const QHash<QByteArray, const char *> parts = {
        {"[Content_Types].xml", kContentTypes}, {"_rels/.rels", kPackageRels},
        {"word/document.xml", kDocument},       {"word/_rels/document.xml.rels", kDocumentRels},
        {"word/styles.xml", kStyles},           {"word/settings.xml", kSettings},
        {"word/header1.xml", kHeader},          {"word/footer1.xml", kFooter},
        {"docProps/core.xml", kCore},
    };
    // Copies the text. An unknown name finds a null pointer, which gives an empty array.
    return QByteArray(parts.value(QByteArray(name)));
}

} // namespace

// Tells the document that this paragraph's part was changed other than by the setters above;
// without the flag write_changed_parts would skip it. It can be const because the flag belongs to
// the part and not to the handle.
void DocxParagraph::mark_changed() const { m_part->dirty = true; }
