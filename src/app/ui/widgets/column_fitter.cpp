/*
 * Measures what each column needs, keeps those widths, and shares out the viewport's width from
 * them. Measuring happens only in fit_to_contents; a resize runs apply alone on the kept numbers,
 * so columns narrowed earlier widen again when room returns.
 */
#include "ui/widgets/column_fitter.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

ColumnFitter::ColumnFitter(QTableView *table, QList<int> narrowable_columns, int minimum_width, Headers headers)
    : QObject(table), m_table(table), m_narrowable(std::move(narrowable_columns)), m_minimum_width(minimum_width),
      m_headers(headers) {
    // The viewport is watched rather than the table, since its width also changes when a vertical
    // scroll bar comes or goes.
    table->viewport()->installEventFilter(this);
}

void ColumnFitter::fit_to_contents() {
    QHeaderView *header = m_table->horizontalHeader();
    // The view's own measure, as resizeColumnsToContents takes it (public only on the base).
    const QAbstractItemView *view = m_table;
    m_content_widths.clear();
    m_minimum_widths.clear();
    for (int column = 0; column < header->count(); ++column) {
        const int header_width = header->sectionSizeHint(column);
        m_content_widths.append(std::max(view->sizeHintForColumn(column), header_width));
        m_minimum_widths.append(m_headers == Headers::KeepWhole ? std::max(m_minimum_width, header_width)
                                                                : m_minimum_width);
    }
    apply();
}

QList<int> ColumnFitter::fitted_widths(const QList<int> &content_widths, const QList<int> &narrowable_columns,
                                       int available_width, int minimum_width) {
    return fitted_widths(content_widths, narrowable_columns, available_width,
                         QList<int>(content_widths.size(), minimum_width));
}

// Finds one common cap for the narrowable columns, so the widest give way first. Example: contents
// 300, 200 and 100, the first two narrowable, 450 available, minimum 90. The excess is 150; a cap
// of 175 removes 125 + 25, giving 175, 175 and 100.
QList<int> ColumnFitter::fitted_widths(const QList<int> &content_widths, const QList<int> &narrowable_columns,
                                       int available_width, const QList<int> &minimum_widths) {
    QList<int> widths = content_widths;
    int total = 0;
    for (int width : widths)
        total += width;
    if (available_width <= 0 || total <= available_width)
        return widths;

    // The largest cap on the narrowable columns that removes the excess.
    const int excess = total - available_width;
    const auto minimum_of = [&](int column) { return std::max(0, minimum_widths.value(column)); };
    const auto removed_under = [&](int cap) {
        int removed = 0;
        for (int column : narrowable_columns) {
            if (column >= 0 && column < widths.size())
                removed += std::max(0, widths[column] - std::max(cap, minimum_of(column)));
        }
        return removed;
    };
    int low = 0;
    int high = 0;
    for (int column : narrowable_columns) {
        if (column >= 0 && column < widths.size())
            high = std::max(high, widths[column]);
    }
    // A higher cap never removes more, so halving the range finds the largest cap that is enough.
    // If even 0 is not enough, low stays 0 and the minimums decide, and the total may remain wider
    // than the table.
    while (low < high) {
        // Rounded up so that low = middle always moves on: with low 4 and high 5, rounding down
        // would give 4 again without end.
        const int middle = low + (high - low + 1) / 2;
        if (removed_under(middle) >= excess)
            low = middle;
        else
            high = middle - 1;
    }
    for (int column : narrowable_columns) {
        if (column >= 0 && column < widths.size())
            widths[column] = std::min(widths[column], std::max(low, minimum_of(column)));
    }
    return widths;
}

void ColumnFitter::apply() {
    QHeaderView *header = m_table->horizontalHeader();
    // The kept widths belong to the columns that were measured; before the first measuring, or
    // after columns were added or removed, nothing is resized until the next one.
    if (m_content_widths.size() != header->count())
        return;
    const QList<int> widths =
        fitted_widths(m_content_widths, m_narrowable, m_table->viewport()->width(), m_minimum_widths);
    for (int column = 0; column < widths.size(); ++column)
        header->resizeSection(column, widths[column]);
}

bool ColumnFitter::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Resize && watched == m_table->viewport())
        apply();
    return QObject::eventFilter(watched, event);
}
