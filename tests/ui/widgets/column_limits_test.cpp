/*
 * Puts a 300-pixel limit on the columns of a one-row table and checks that very long values stay
 * narrow while their whole text remains reachable as a tool tip. One helper builds the table, the
 * other sends a help event to the middle of a cell and reads back the tip. Qt has one tool tip for
 * the whole application, so the old one must be gone before the next cell is asked. The window is
 * shown first, so that the cells have their real places.
 */
#include "ui/widgets/column_limits.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

QTableWidget *table_with(QWidget *parent, const QStringList &cells) {
    auto *table = new QTableWidget(1, int(cells.size()), parent);
    for (int column = 0; column < cells.size(); ++column)
        table->setItem(0, column, new QTableWidgetItem(cells[column]));
    return table;
}

// The tool tip the cell shows, empty when it shows none.
QString tool_tip_at(QTableWidget *table, int column) {
    const QRect cell = table->visualRect(table->model()->index(0, column));
    QHelpEvent help(QEvent::ToolTip, cell.center(), table->viewport()->mapToGlobal(cell.center()));
    QToolTip::hideText(); // goes after a moment
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
    QApplication::sendEvent(table->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

// Columns 0 and 2 hold the same 10000 letters, but just column 2 has a tip of its own, which
// covers both forms of the tip.
TEST(ColumnLimitsTest, AVeryLongValueKeepsItsColumnNarrowAndShowsItsWholeTextInTheToolTip) {
    QWidget window;
    window.resize(900, 300);
    const QString long_name = QString(10000, QChar(u'Ж'));
    QTableWidget *table = table_with(&window, {long_name, QStringLiteral("Иванов"), long_name});
    table->item(0, 2)->setToolTip(QStringLiteral("Карточка работника"));
    ColumnLimits::apply(table, 300);
    table->resize(900, 300);
    window.show();
    table->resizeColumnsToContents();

    EXPECT_LE(table->horizontalHeader()->sectionSize(0), 300);
    EXPECT_LE(table->horizontalHeader()->length(), 900);
    EXPECT_EQ(tool_tip_at(table, 0), long_name);
    // A value that fits needs no tool tip.
    EXPECT_EQ(tool_tip_at(table, 1), QString());
    // A cell's own tip follows the whole text.
    EXPECT_EQ(tool_tip_at(table, 2), long_name + QStringLiteral("\nКарточка работника"));
}
