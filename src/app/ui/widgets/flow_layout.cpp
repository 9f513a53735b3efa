/*
 * Places widgets from left to right and starts a new line where the next one does not fit. One
 * routine, arrange, serves both the height question and the real placement, so the height promised
 * for a width is the height used. Items that report themselves empty, such as hidden widgets, take
 * no room and no gap.
 */
#include "ui/widgets/flow_layout.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget *parent, int spacing) : QLayout(parent) {
    if (spacing >= 0)
        setSpacing(spacing);
}

// The layout owns its items and deletes them here; the widgets behind them belong to their parent
// widget.
FlowLayout::~FlowLayout() {
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item) { m_items.append(item); }

int FlowLayout::count() const { return int(m_items.size()); }

// An index out of range gives null, which is how callers walking the items find the end.
QLayoutItem *FlowLayout::itemAt(int index) const { return m_items.value(index); }

QLayoutItem *FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
    QSize size;
    // The size hint counts as well as the minimum size, because arrange gives each visible item
    // its full hint and never shrinks it.
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize().expandedTo(item->isEmpty() ? QSize() : item->sizeHint()));
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    int visible = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++visible;
    }
    // Gaps lie only between visible items: three widgets of 50 with a gap of 6 need 150 + 12 =
    // 162.
    if (visible > 1)
        width += (visible - 1) * gap(QStyle::PM_LayoutHorizontalSpacing);
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::gap(QStyle::PixelMetric metric) const {
    if (spacing() >= 0)
        return spacing();
    const QWidget *owner = parentWidget();
    const QStyle *style = owner ? owner->style() : QApplication::style();
    // A style may answer with a negative number; taken as it is, it would make neighbours overlap.
    return std::max(0, style->pixelMetric(metric, nullptr, owner));
}

int FlowLayout::arrange(const QRect &rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const int h_gap = gap(QStyle::PM_LayoutHorizontalSpacing);
    const int v_gap = gap(QStyle::PM_LayoutVerticalSpacing);
    int x = area.x();
    int y = area.y();
    int line_height = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // QRect::right() is the last pixel inside, hence the + 1. In a width of 100 with a gap of
        // 10, widgets of 40 start at 0 and 50, and the third, at 100, wraps. The line_height test
        // keeps a widget wider than the area on the line it begins.
        if (line_height > 0 && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += line_height + v_gap;
            line_height = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + h_gap;
        line_height = std::max(line_height, hint.height());
    }
    return y + line_height - rect.y() + m.bottom();
}
