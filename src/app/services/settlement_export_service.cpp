/*
 * Writes a table of display texts to a CSV file or a DOCX document under a unique name in the
 * exports folder. Both exports check the row lengths first and choose the target path just before
 * writing. For DOCX the texts are first measured into column needs in em; these decide the page
 * orientation and font size, and the column widths in twips follow from that choice. The helpers
 * share no changing state, so the layout depends on the texts and the page sizes alone.
 */
#include "services/settlement_export_service.h"

#include "errors.h"
#include "platform/csv_writer.h"
#include "platform/docx_document.h"
#include "services/date_utils.h"
#include "services/document_file_name_builder.h"
#include "services/storage_paths.h"
#include "services/time_utils.h"

#include <algorithm>
#include <iterator>
#include <numeric>

namespace {

// Runs before a path is chosen or a document begun, so a row that is too long stops the export
// early. Shorter rows pass. column_needs relies on this check, since it indexes the columns by the
// length of each row.
void check_row_lengths(const QStringList &headers, const QList<QStringList> &rows) {
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows.at(i).size() > headers.size())
            throw InvalidArgumentError(
                QStringLiteral("Строка %1 выгрузки содержит больше значений (%2), чем столбцов (%3).")
                    .arg(i + 1)
                    .arg(rows.at(i).size())
                    .arg(headers.size()));
}

QString target_path(const QString &report_title, const QString &subject_name, const QString &period_from,
                    const QString &period_to, const QString &extension) {
    const QString folder = ensure_directory(get_exports_root());
    return make_unique_path(
        folder + u'/' +
        build_report_export_file_name(report_title, subject_name, period_from, period_to, extension));
}

// A table's text is set at kFontSizes[0] on a portrait page when its columns fit there, else on
// a landscape page at the first size at which they fit there (the last size when none does).
constexpr double kFontSizes[] = {11, 10, 9, 8};
constexpr int kCellSideMargin = 57; // 0.1 cm on each side of a cell's text
const DocxPageMargins kLandscapeMargins{1134, 1134, 1134, 850};

// Amounts, quantities ("5 / 4,5") and dates: texts that must not be broken over lines.
bool is_number_text(const QString &text) {
    bool digit = false;
    for (const QChar c : text) {
        if (c.isDigit())
            digit = true;
        else if (!c.isSpace() && !QStringView(u",.-/").contains(c))
            return false;
    }
    // Without a digit, an empty text or a lone "-" would pass for a number.
    return digit;
}

// The width of a text set on one line in the document's Times New Roman, in em, with a tenth
// to spare.
double text_em(QStringView text) {
    // Adds up rough widths by class of character: "Итого" is 0.72 + 4 * 0.5 = 2.72, and with the
    // tenth 2.992 em.
    double em = 0;
    for (const QChar c : text) {
        if (c.isDigit())
            em += 0.5;
        else if (c.isSpace() || QStringView(u",.;:'!|-/").contains(c))
            em += 0.3;
        else if (QStringView(u"жшщюыфмЖШЩЮЫФМmwMW").contains(c))
            em += c.isUpper() ? 0.95 : 0.75;
        else
            em += c.isUpper() ? 0.72 : 0.5;
    }
    return em * 1.1;
}

// A bound from above of the width of a number set on one line, in em: it holds for Times New
// Roman and for the wider fonts a reader may take in its place (DejaVu Serif).
double number_em(QStringView text) {
    // "1 250,50" has six digits and two other characters: 6 * 0.64 + 2 * 0.34 = 4.52 em. Nothing
    // is added on top, as the figures are already upper bounds.
    double em = 0;
    for (const QChar c : text)
        em += c.isDigit() ? 0.64 : 0.34;
    return em;
}

// What each column needs, in em: `number` its widest number, `word` its widest word or number,
// `line` its widest line.
struct ColumnNeeds {
    double number = 0;
    double word = 0;
    double line = 0;
};

QList<ColumnNeeds> column_needs(const QStringList &headers, const QList<QStringList> &rows) {
    QList<ColumnNeeds> needs(headers.size());
    const auto take = [&](int column, const QString &text) {
        ColumnNeeds &need = needs[column];
        if (is_number_text(text)) {
            // A number is measured whole, blanks included, because its cell is set not to wrap. It
            // also raises `word`, so `word` is at least `number` and the differences taken in
            // column_widths cannot be negative.
            need.number = std::max(need.number, number_em(text));
            need.word = std::max(need.word, need.number);
        }
        for (const QString &line : text.split(u'\n')) {
            need.line = std::max(need.line, text_em(line));
            for (const QString &word : line.split(u' ', Qt::SkipEmptyParts))
                need.word = std::max(need.word, text_em(word));
        }
    };
    for (int column = 0; column < headers.size(); ++column)
        take(column, headers.at(column));
    for (const QStringList &row : rows)
        for (int column = 0; column < row.size(); ++column)
            take(column, row.at(column));
    return needs;
}

struct TableLayout {
    bool landscape = false;
    double font_size = kFontSizes[0];
    QList<int> widths; // twips, filling the text width
};

// Widths that keep every number on one line and, where the page allows, every word; what the
// page has left goes first to the columns whose lines would wrap, then to all in proportion.
QList<int> column_widths(const QList<ColumnNeeds> &needs, double font_size, int text_width) {
    // A twip is a twentieth of a point, so one em at size 11 is 220 twips.
    const double twips_per_em = font_size * 20;
    const auto sum = [](const QList<double> &values) { return std::accumulate(values.begin(), values.end(), 0.0); };
    QList<double> number, word, line;
    for (const ColumnNeeds &need : needs) {
        number << need.number * twips_per_em + 2 * kCellSideMargin;
        word << need.word * twips_per_em + 2 * kCellSideMargin;
        line << std::max(need.line, need.word) * twips_per_em + 2 * kCellSideMargin;
    }
    QList<double> widths = word;
    const double room = text_width;
    if (sum(word) > room) {
        // Words give way before numbers do.
        const double spare = room - sum(number);
        // The columns give up room in proportion to what their words need beyond their numbers.
        // Numbers of 1000 and 1000, words of 3000 and 2000 and a room of 4000 leave 2000 to spare,
        // a share of 2/3 and widths of about 2333 and 1667.
        const double share = spare > 0 ? spare / (sum(word) - sum(number)) : 0;
        // When even the numbers do not fit, they shrink by one common factor to fill the room.
        for (qsizetype c = 0; c < widths.size(); ++c)
            widths[c] = spare > 0 ? number[c] + (word[c] - number[c]) * share : number[c] * room / sum(number);
    }
    double left = room - sum(widths);
    if (left > 0) {
        QList<double> wanted;
        for (qsizetype c = 0; c < widths.size(); ++c)
            wanted << std::max(0.0, line[c] - widths[c]);
        // The cap at 1 keeps a column from growing past its widest line at this step, and the
        // lower bound of 1.0 avoids a division by zero when no line would wrap.
        const double share = std::min(1.0, left / std::max(sum(wanted), 1.0));
        for (qsizetype c = 0; c < widths.size(); ++c)
            widths[c] += wanted[c] * share;
        left = room - sum(widths);
        // Whatever is still left widens the columns by one factor: 1000 and 3000 with 1000 left
        // become 1250 and 3750.
        const double scale = 1 + std::max(0.0, left) / sum(widths);
        for (double &w : widths)
            w *= scale;
    }
    QList<int> out;
    // Fractions are cut off, not rounded, so the widths cannot add up to more than the page
    // allows.
    for (double w : widths)
        out << int(w);
    return out;
}

TableLayout lay_out(const QList<ColumnNeeds> &needs, int portrait_width, int landscape_width) {
    // Uses the same sum as `word` in column_widths, so columns that fit here are not squeezed
    // there.
    const auto fits = [&](double font_size, int text_width) {
        double total = 0;
        for (const ColumnNeeds &need : needs)
            total += need.word * font_size * 20 + 2 * kCellSideMargin;
        return total <= text_width;
    };
    TableLayout layout;
    if (!fits(kFontSizes[0], portrait_width)) {
        layout.landscape = true;
        // Stays in force when no size fits; column_widths then narrows the columns below their
        // widest words.
        layout.font_size = std::end(kFontSizes)[-1];
        for (double size : kFontSizes)
            if (fits(size, landscape_width)) {
                layout.font_size = size;
                break;
            }
    }
    layout.widths = column_widths(needs, layout.font_size, layout.landscape ? landscape_width : portrait_width);
    return layout;
}

QString shown_date(const QString &value) {
    const QString shown = format_date_for_ui(value);
    return shown.isEmpty() ? value : shown;
}

} // namespace

QString SettlementExportService::period_label(const QString &period_from, const QString &period_to) {
    const bool has_from = !period_from.trimmed().isEmpty();
    const bool has_to = !period_to.trimmed().isEmpty();
    if (has_from && has_to)
        return shown_date(period_from) + QStringLiteral(" - ") + shown_date(period_to);
    if (has_from)
        return QStringLiteral("с ") + shown_date(period_from);
    if (has_to)
        return QStringLiteral("по ") + shown_date(period_to);
    return QStringLiteral("не задан");
}

QString SettlementExportService::export_to_csv(const QString &report_title, const QStringList &headers,
                                               const QList<QStringList> &rows, const QString &period_from,
                                               const QString &period_to, const QString &subject_name) const {
    check_row_lengths(headers, rows);
    const QString path = target_path(report_title, subject_name, period_from, period_to, QStringLiteral(".csv"));
    write_csv_file(path, headers, rows);
    return path;
}

QString SettlementExportService::export_to_docx(const QString &report_title, const QStringList &headers,
                                                const QList<QStringList> &rows, const QString &period_from,
                                                const QString &period_to, const QString &subject_name) const {
    check_row_lengths(headers, rows);
    DocxDocument doc = DocxDocument::create_default();
    doc.add_heading(report_title, 0);
    if (!subject_name.isEmpty())
        doc.add_paragraph(QStringLiteral("Контекст: ") + subject_name);
    doc.add_paragraph(QStringLiteral("Период: ") + period_label(period_from, period_to));
    doc.add_paragraph(QStringLiteral("Дата формирования: ") +
                      now_datetime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    // The layout divides by sums over the columns and needs at least one, so a table without
    // headers must end here as well.
    if (rows.isEmpty() || headers.isEmpty()) {
        doc.add_paragraph(QStringLiteral("Данные за выбранный период отсутствуют."));
    } else {
        DocxSection section = doc.sections().first();
        const DocxPageSize page = section.page_size();
        const DocxPageMargins margins = section.page_margins();
        // The landscape text width is taken from the page height while the section is still
        // upright, because the layout decides whether it is turned at all.
        const TableLayout layout = lay_out(column_needs(headers, rows), page.width - margins.left - margins.right,
                                           page.height - kLandscapeMargins.left - kLandscapeMargins.right);
        if (layout.landscape) {
            section.set_orientation(DocxOrientation::Landscape);
            section.set_page_margins(kLandscapeMargins);
        }

        // Row 0 holds the headers, which is why the data go to row + 1. Cells beyond the end of a
        // short row are left unfilled.
        DocxTable table = doc.add_table(int(rows.size()) + 1, int(headers.size()));
        const auto fill = [&](int row, int column, const QString &text) {
            DocxCell cell = table.cell(row, column);
            cell.set_text(text);
            // The same test as in column_needs: the cells kept from wrapping are those whose
            // unbroken width was measured.
            if (is_number_text(text))
                cell.set_no_wrap();
        };
        for (int column = 0; column < headers.size(); ++column)
            fill(0, column, headers.at(column));
        for (int row = 0; row < rows.size(); ++row) {
            const QStringList &values = rows.at(row);
            for (int column = 0; column < values.size(); ++column)
                fill(row + 1, column, values.at(column));
        }
        table.set_column_widths(layout.widths);
        table.set_cell_side_margins(kCellSideMargin);
        // The first size is not set on the table, so the document's own text size has to match
        // kFontSizes[0] for the widths to hold.
        if (layout.font_size != kFontSizes[0])
            table.set_font_size(layout.font_size);
    }
    // Chosen once the document is complete, which keeps the time between finding a free name and
    // using it short.
    const QString path = target_path(report_title, subject_name, period_from, period_to, QStringLiteral(".docx"));
    doc.save(path);
    return path;
}
