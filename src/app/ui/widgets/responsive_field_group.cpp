/*
 * Arranges field rows in a grid of one or two columns. The items are kept in the order they were
 * added, and the grid is laid out again from that list after each addition or change of column
 * count.
 */
#include "ui/widgets/responsive_field_group.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

ResponsiveFieldGroup::ResponsiveFieldGroup(const QString &title, QWidget *parent) : QGroupBox(title, parent) {
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(12, 12, 12, 12);
    m_grid->setHorizontalSpacing(14);
    m_grid->setVerticalSpacing(10);
}

void ResponsiveFieldGroup::add_row_widget(QWidget *row, bool full_width) {
    row->setParent(this);
    m_items.append({row, full_width});
    rebuild_layout();
}

void ResponsiveFieldGroup::set_column_count(int count) {
    // Counts outside the range are pulled in: 0 becomes 1 and 3 becomes 2.
    const int clamped = std::clamp(count, 1, 2);
    if (clamped == m_column_count)
        return;
    m_column_count = clamped;
    rebuild_layout();
}

void ResponsiveFieldGroup::rebuild_layout() {
    for (const Item &item : m_items)
        m_grid->removeWidget(item.widget);
    // Columns of an earlier two-column layout keep their stretch otherwise.
    for (int column = 0; column < 2; ++column)
        m_grid->setColumnStretch(column, column < m_column_count ? 1 : 0);
    int row = 0;
    int column = 0;
    for (const Item &item : m_items) {
        if (item.full_width || m_column_count == 1) {
            // A full-width item cannot share a started row, so it moves to the next one and leaves
            // a gap. With two columns, a normal, a full-width and a normal item land in rows 0, 1
            // and 2.
            if (column > 0) {
                ++row;
                column = 0;
            }
            m_grid->addWidget(item.widget, row, 0, 1, m_column_count);
            ++row;
            continue;
        }
        m_grid->addWidget(item.widget, row, column);
        ++column;
        if (column >= m_column_count) {
            column = 0;
            ++row;
        }
    }
}

QWidget *make_field_row(const QString &label, QWidget *input, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *caption = new QLabel(label, row);
    caption->setWordWrap(true);
    // The buddy lets a shortcut marked with "&" in the label move the focus to the input.
    caption->setBuddy(input);
    layout->addWidget(caption);
    input->setParent(row);
    layout->addWidget(input);
    return row;
}
