#pragma once

// Word documents (DOCX) on our own package layer.
//
//   DocxDocument doc = DocxDocument::open(path);          // DocxFormatError when it is no readable DOCX
//   for (DocxParagraph p : doc.paragraphs()) p.set_text(p.text().replace(...));
//   doc.table(3).row(0).cell(5).set_text(QStringLiteral("X"));   // cell index = position in the layout grid
//   for (const DocxSection &s : doc.sections()) if (auto h = s.header()) ... h->paragraphs() ...
//   doc.save(out_path);                                     // untouched parts are copied as they were
//
//   DocxCoreProperties props = DocxDocument::read_core_properties(path);   // cheap: no body parsing
//
//   DocxDocument doc = DocxDocument::create_default();    // see create_default() for what it holds
//   doc.set_style_font(QStringLiteral("Normal"), QStringLiteral("Times New Roman"), 11);
//   doc.add_heading(title, 0).set_alignment(DocxAlignment::Center);
//   DocxTable t = doc.add_table(1 + rows, columns);        // "Table Grid", one empty paragraph per cell
//   t.cell(0, 0).paragraphs().first().add_run(header, /*bold*/ true);
//   t.cell(1, 0).set_text(QStringLiteral("строка 1\nстрока 2"));
//
// Handles (paragraphs, tables, rows, cells, sections, headers) stay valid while their document
// lives and the element exists: setting a cell's text removes the paragraphs and tables it held.
// Every text set here is cleaned of characters XML 1.0 forbids; "\t" becomes a tab and "\n"
// ("\r\n", "\r") a line break. Bad addresses (no table 58, no cell 40) throw InvalidArgumentError.

#include "errors.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace pugi {
struct xml_node_struct;
}
struct DocxPart;
class OpcPackage;

// "Cannot be read as DOCX": not a ZIP, no content types, no main document, XML that does not
// parse, no body, or a variant that is refused (Strict Open XML, macro-enabled, template).
class DocxFormatError : public DataStorageError {
public:
    using DataStorageError::DataStorageError;
};

enum class DocxAlignment { Left, Center, Right, Justify };

// What setting a text keeps of the old content's formatting.
enum class DocxTextFormat {
    KeepFirst, // the first run's character formatting (for a cell also its first paragraph's properties)
    Plain,     // none: one run without character formatting (a paragraph keeps its own properties)
};

enum class DocxVerticalMerge { None, Restart, Continue };

enum class DocxOrientation { Portrait, Landscape };

struct DocxPageSize { // twips
    int width = 0;
    int height = 0;
    DocxOrientation orientation = DocxOrientation::Portrait;
};

struct DocxPageMargins { // twips (1 cm = 567)
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
};

struct DocxCoreProperties {
    QString title;       // dc:title; null when absent
    QString description; // dc:description, Word's "comments"; null when absent
};

class DocxCell;
class DocxRow;

class DocxParagraph {
public:
    DocxParagraph(DocxPart *part, pugi::xml_node_struct *node) : m_part(part), m_node(node) {}

    // The runs' text joined: tabs as "\t", line breaks as "\n"; deleted text and field codes left out.
    QString text() const;
    // Replaces every run (also inside hyperlinks, insertions, fields, content controls) by one run.
    // The paragraph's own properties and its bookmarks stay.
    void set_text(const QString &text, DocxTextFormat format = DocxTextFormat::KeepFirst);
    void add_run(const QString &text, bool bold = false);
    void set_alignment(DocxAlignment alignment);
    QString style_id() const;

    // For editing layers of our own that work on the XML itself (placeholder replacement):
    // the w:p element, and the call that has its part written at the next save.
    pugi::xml_node_struct *xml_node() const { return m_node; }
    void mark_changed() const;

    bool operator==(const DocxParagraph &o) const { return m_node == o.m_node; }

private:
    DocxPart *m_part;
    pugi::xml_node_struct *m_node;
};

class DocxTable {
public:
    DocxTable(DocxPart *part, pugi::xml_node_struct *node) : m_part(part), m_node(node) {}

    QList<DocxRow> rows() const;
    int row_count() const;
    DocxRow row(int index) const;
    DocxCell cell(int row, int grid_index) const;

    // One width per grid column (twips): the grid, every cell (a spanning cell the sum of its
    // columns) and the table's own width.
    void set_column_widths(const QList<int> &widths);
    // The space between a cell's border and its text on the left and on the right (twips).
    void set_cell_side_margins(int twips);
    // The size of every run in the table's cells, and of their paragraphs' marks.
    void set_font_size(double size_pt);

    bool operator==(const DocxTable &o) const { return m_node == o.m_node; }

private:
    DocxPart *m_part;
    pugi::xml_node_struct *m_node;
};

using DocxBlock = std::variant<DocxParagraph, DocxTable>;

class DocxCell {
public:
    DocxCell(DocxPart *part, pugi::xml_node_struct *node) : m_part(part), m_node(node) {}

    // Its paragraphs' texts joined by "\n"; nested tables are not included.
    QString text() const;
    // Replaces the whole content by one paragraph with one run; the cell's properties (width,
    // borders, shading, merging) stay. KeepFirst also keeps the first paragraph's properties.
    void set_text(const QString &text, DocxTextFormat format = DocxTextFormat::KeepFirst);

    QList<DocxBlock> blocks() const; // paragraphs and nested tables in order, content controls seen through
    QList<DocxParagraph> paragraphs() const;
    QList<DocxTable> tables() const;
    int grid_span() const;
    DocxVerticalMerge vertical_merge() const;
    // Asks the reader to keep the cell's text on one line instead of wrapping it.
    void set_no_wrap();
    bool no_wrap() const;

    bool operator==(const DocxCell &o) const { return m_node == o.m_node; }

private:
    DocxPart *m_part;
    pugi::xml_node_struct *m_node;
};

class DocxRow {
public:
    DocxRow(DocxPart *part, pugi::xml_node_struct *node) : m_part(part), m_node(node) {}

    QList<DocxCell> cells() const; // each cell once, in order
    // Number of layout-grid positions the row's cells cover (a cell spanning three columns counts 3).
    // Positions count from the row's first cell; leading grid columns without a cell (gridBefore)
    // are not positions.
    int grid_size() const;
    // The cell at a grid position: a spanning cell answers to each position it covers; a
    // continued vertical merge answers with the merge's top cell.
    DocxCell cell(int grid_index) const;

private:
    DocxPart *m_part;
    pugi::xml_node_struct *m_node;
};


// The default (main) header or footer of a section.
class DocxHeaderFooter {
public:
    explicit DocxHeaderFooter(DocxPart *part) : m_part(part) {}

    QString part_name() const; // several sections may share one part
    QList<DocxBlock> blocks() const;
    QList<DocxParagraph> paragraphs() const;
    QList<DocxTable> tables() const;
    DocxParagraph add_paragraph(const QString &text = {});

private:
    DocxPart *m_part;
};

class DocxSection {
public:
    DocxSection(DocxPart *part, pugi::xml_node_struct *sect_pr, DocxPart *header, DocxPart *footer)
        : m_part(part), m_node(sect_pr), m_header(header), m_footer(footer) {}

    // A section without a default header or footer of its own has the previous section's.
    std::optional<DocxHeaderFooter> header() const;
    std::optional<DocxHeaderFooter> footer() const;
    DocxPageMargins page_margins() const;
    void set_page_margins(const DocxPageMargins &margins);
    DocxPageSize page_size() const;
    // Turns the page: width and height change places when they do not match the orientation.
    void set_orientation(DocxOrientation orientation);

private:
    DocxPart *m_part;
    pugi::xml_node_struct *m_node;
    DocxPart *m_header;
    DocxPart *m_footer;
};

class DocxDocument {
public:
    static DocxDocument open(const QString &path);
    // A new empty document from our own default template: A4 portrait, margins 2 / 2 / 3 / 1.5 cm,
    // styles Normal (Times New Roman 11 pt), Title, heading 1 and Table Grid, and a default header
    // and footer holding one empty paragraph each.
    static DocxDocument create_default();
    // Reads only the package's content types, relationships and core properties.
    static DocxCoreProperties read_core_properties(const QString &path);

    DocxDocument(DocxDocument &&) noexcept;
    DocxDocument &operator=(DocxDocument &&) noexcept;
    ~DocxDocument();

    // The body's paragraphs and tables in document order, block content controls seen through.
    QList<DocxBlock> blocks() const;
    QList<DocxParagraph> paragraphs() const;
    QList<DocxTable> tables() const; // the body's own tables, not those nested in cells
    DocxTable table(int index) const;
    QList<DocxSection> sections() const;

    DocxCoreProperties core_properties() const;
    void set_title(const QString &title);
    void set_description(const QString &description);

    // Appended at the end of the body. A style is named as Word names it ("Normal", "Title",
    // "heading 1", "Table Grid"), also when the document's own style ids are localised.
    DocxParagraph add_paragraph(const QString &text = {}, const QString &style_name = {});
    DocxParagraph add_heading(const QString &text, int level); // 0: Title, 1..9: heading N
    DocxTable add_table(int rows, int columns, const QString &style_name = QStringLiteral("Table Grid"));
    void set_style_font(const QString &style_name, const QString &font_name, double size_pt);

    void save(const QString &path);
    // The document as save would write it, in memory.
    QByteArray to_bytes();

private:
    struct Impl;
    explicit DocxDocument(std::unique_ptr<Impl> impl);
    void write_changed_parts();
    std::unique_ptr<Impl> d;
};
