#pragma once

// Excel workbooks (XLSX) on our own package layer: read cells, write texts, keep the rest.
//
//   XlsxWorkbook book = XlsxWorkbook::open(path);      // XlsxFormatError when it is no readable XLSX
//   XlsxSheet sheet = book.sheet(0);                   // by position, never by name
//   QString v = sheet.cell_text(QStringLiteral("B3"));
//   sheet.set_cell_text(QStringLiteral("B3"), QStringLiteral("05"));   // stays text, keeps the style
//   for (const XlsxRange &r : sheet.merged_ranges()) ...; int last = sheet.last_column();
//   book.save(out_path);                               // every other part copied as it was
//
// Writing stores an inline string and removes the cell's formula together with its entry in the
// calculation chain. A covered cell of a merged range (any but its top-left one) cannot be
// written: InvalidArgumentError names the cell and the range. New rows and cells are put in
// ascending order. Handles stay valid while their workbook lives.

#include "errors.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

// "Cannot be read as XLSX": not a ZIP, no content types, no workbook, XML that does not parse,
// or a variant that is refused (Strict Open XML, macro-enabled, template).
class XlsxFormatError : public DataStorageError {
public:
    using DataStorageError::DataStorageError;
};

struct XlsxCellAddress {
    int row = 0;    // from 1
    int column = 0; // from 1 (A = 1)
    bool operator==(const XlsxCellAddress &) const = default;
};

// "A" -> 1, "Z" -> 26, "AA" -> 27; 0 for anything that is no column name.
int xlsx_column_number(QStringView letters);
QString xlsx_column_letters(int column);
// "B3" (also "$B$3", lower case) -> {3, 2}.
std::optional<XlsxCellAddress> parse_xlsx_address(QStringView address);
QString xlsx_address(int row, int column);

struct XlsxRange {
    XlsxCellAddress first; // top left
    XlsxCellAddress last;  // bottom right
    QString ref() const;   // "A1:C2"
    bool contains(int row, int column) const {
        return row >= first.row && row <= last.row && column >= first.column && column <= last.column;
    }
};

struct XlsxSheetPart;

class XlsxSheet {
public:
    explicit XlsxSheet(XlsxSheetPart *part) : m_part(part) {}

    QString name() const;
    // The value as stored, as text: a shared or inline string, a formula's last result, a number
    // as written ("45000", "1.5"), "0"/"1" for a boolean; "" for a missing or empty cell.
    QString cell_text(const QString &address) const;
    // An empty text leaves the cell without value (its style stays).
    void set_cell_text(const QString &address, const QString &text);
    QList<XlsxRange> merged_ranges() const;
    // The highest column holding a cell element or reached by a merged range; 0 for an empty sheet.
    int last_column() const;

private:
    XlsxSheetPart *m_part;
};

class XlsxWorkbook {
public:
    static XlsxWorkbook open(const QString &path);
    XlsxWorkbook(XlsxWorkbook &&) noexcept;
    XlsxWorkbook &operator=(XlsxWorkbook &&) noexcept;
    ~XlsxWorkbook();

    int sheet_count() const;
    // From 0, among the worksheets (chart sheets do not count); InvalidArgumentError when there is none.
    XlsxSheet sheet(int index) const;

    void save(const QString &path);

    struct Impl;

private:
    explicit XlsxWorkbook(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};
