/*
 * Caps the column widths of a view once, when apply is called, and from then on answers the tool
 * tip events of its viewport. The filter object is a child of the view, so it lives as long as the
 * view does.
 */
#include "ui/widgets/column_limits.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QHelpEvent>
#include <QTableView>
#include <QToolTip>
#include <QTreeView>

ColumnLimits::ColumnLimits(QAbstractItemView *view) : QObject(view), m_view(view) {
    view->viewport()->installEventFilter(this);
}

ColumnLimits *ColumnLimits::apply(QAbstractItemView *view, int maximum_width) {
    QHeaderView *header = nullptr;
    if (auto *table = qobject_cast<QTableView *>(view))
        header = table->horizontalHeader();
    else if (auto *tree = qobject_cast<QTreeView *>(view))
        header = tree->header();
    // A view that is neither table nor tree has no header here and gets only the elided text and
    // the tool tips.
    if (header) {
        header->setMaximumSectionSize(maximum_width);
        header->setTextElideMode(Qt::ElideRight);
        for (int column = 0; column < header->count(); ++column) {
            if (header->sectionSize(column) > maximum_width)
                header->resizeSection(column, maximum_width);
        }
    }
    view->setTextElideMode(Qt::ElideRight);
    return new ColumnLimits(view);
}

bool ColumnLimits::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::ToolTip || watched != m_view->viewport())
        return QObject::eventFilter(watched, event);
    auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = m_view->indexAt(help->pos());
    if (!index.isValid())
        return QObject::eventFilter(watched, event);
    const QString tip = index.data(Qt::ToolTipRole).toString();
    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect cell = m_view->visualRect(index);
    // A cell counts as cut when its size hint is wider than its rectangle, say 500 in a column of
    // 420.
    const bool cut = !text.isEmpty() && m_view->sizeHintForIndex(index).width() > cell.width();
    // A cell's own tip stands where it already holds the whole text or nothing is cut.
    if (!tip.isEmpty() && (!cut || tip.contains(text)))
        return QObject::eventFilter(watched, event);
    if (!cut) {
        // Hides a tip still open from another cell; returning true keeps the view from handling
        // the event as well.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // With the cell's rectangle given, the tip closes once the mouse leaves that cell.
    QToolTip::showText(help->globalPos(), tip.isEmpty() ? text : text + QLatin1Char('\n') + tip, m_view->viewport(),
                       cell);
    return true;
}
