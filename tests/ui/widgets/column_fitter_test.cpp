#include "ui/widgets/column_fitter.h"

#include "support/qt_printers.h"

#include <QHeaderView>
#include <QTableWidget>
#include <gtest/gtest.h>

TEST(ColumnFitter, NarrowsTheChosenColumnsWidestFirst) {
    struct Case {
        QList<int> contents;
        QList<int> narrowable;
        int available;
        QList<int> fitted;
    };
    const Case cases[] = {
        // Enough room, or no room known yet: the contents stand.
        {{100, 200, 50}, {0, 1}, 400, {100, 200, 50}},
        {{100, 200, 50}, {0, 1}, 0, {100, 200, 50}},
        // The widest gives way first, then both alike.
        {{100, 200, 50}, {0, 1}, 300, {100, 150, 50}},
        {{100, 200, 50}, {0, 1}, 250, {100, 100, 50}},
        {{300, 300, 50}, {0, 1}, 450, {200, 200, 50}},
        // Never below the minimum, even when the table stays too wide.
        {{300, 300, 50}, {0, 1}, 100, {90, 90, 50}},
        // Columns that are not chosen keep their width.
        {{300, 300, 50}, {1}, 400, {300, 90, 50}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ColumnFitter::fitted_widths(c.contents, c.narrowable, c.available, 90), c.fitted);
}

TEST(ColumnFitter, ANarrowedColumnKeepsItsOwnMinimum) {
    struct Case {
        QList<int> contents;
        QList<int> minimums;
        int available;
        QList<int> fitted;
    };
    const Case cases[] = {
        // The second column may not go under 180: the first gives way the more.
        {{300, 300, 50}, {90, 180, 0}, 400, {170, 180, 50}},
        // Both at their minimums when even that is too wide.
        {{300, 300, 50}, {90, 180, 0}, 200, {90, 180, 50}},
        // A minimum above the contents leaves the contents.
        {{100, 300, 50}, {150, 90, 0}, 300, {100, 150, 50}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ColumnFitter::fitted_widths(c.contents, {0, 1}, c.available, c.minimums), c.fitted);
}

// With KeepWhole, a narrowed column stays as wide as its header text.
TEST(ColumnFitter, KeepsHeadersWholeWhenAsked) {
    for (const ColumnFitter::Headers headers : {ColumnFitter::Headers::MayElide, ColumnFitter::Headers::KeepWhole}) {
        QTableWidget table(1, 2);
        table.setHorizontalHeaderLabels({QStringLiteral("Работодатель / точка"), QStringLiteral("Дата")});
        table.setItem(0, 0, new QTableWidgetItem(QString(300, QLatin1Char('x'))));
        table.setItem(0, 1, new QTableWidgetItem(QStringLiteral("01.01.2024")));
        auto *fitter = new ColumnFitter(&table, {0}, 20, headers);
        table.resize(200, 200);
        table.show();
        fitter->fit_to_contents();
        QHeaderView *header = table.horizontalHeader();
        if (headers == ColumnFitter::Headers::KeepWhole)
            EXPECT_EQ(header->sectionSize(0), header->sectionSizeHint(0));
        else
            EXPECT_LT(header->sectionSize(0), header->sectionSizeHint(0));
    }
}

TEST(ColumnFitter, KeepsEveryColumnInViewAfterAResize) {
    QTableWidget table(1, 3);
    table.setItem(0, 0, new QTableWidgetItem(QString(200, QLatin1Char('x'))));
    table.setItem(0, 1, new QTableWidgetItem(QStringLiteral("01.01.2024")));
    table.setItem(0, 2, new QTableWidgetItem(QStringLiteral("активно")));
    auto *fitter = new ColumnFitter(&table, {0});
    table.resize(500, 200);
    table.show();
    fitter->fit_to_contents();
    const auto total = [&table] {
        int sum = 0;
        for (int column = 0; column < 3; ++column)
            sum += table.horizontalHeader()->sectionSize(column);
        return sum;
    };
    EXPECT_LE(total(), table.viewport()->width());
    table.resize(400, 200);
    EXPECT_LE(total(), table.viewport()->width());
    EXPECT_GE(table.horizontalHeader()->sectionSize(1), table.horizontalHeader()->sectionSizeHint(1));
}
