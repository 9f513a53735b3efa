/*
 * Checks a delegate that remembers text sizes, by comparing column widths with those of a second
 * view that uses the standard delegate on the same model. The widths must agree at first, differ
 * after a font change while the old sizes are still remembered, and agree again after clear_sizes.
 */
#include "ui/widgets/text_size_delegate.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

QList<int> widths_of(const QTableView &view) {
    QList<int> widths;
    for (int c = 0; c < view.model()->columnCount(); ++c)
        widths.append(view.columnWidth(c));
    return widths;
}

TEST(TextSizeDelegateTest, ColumnsTakeTheWidthsTheStandardDelegateGivesUntilTheSizesAreCleared) {
    QStandardItemModel model(0, 3);
    const QStringList names = {QStringLiteral("Абдуллаев Фаррух Абдурахманович"), QStringLiteral("Ким"),
                               QStringLiteral("Ли"), QStringLiteral("Ким")};
    // Forty rows repeat a few texts, so remembered sizes are reused. The dates are not padded: row
    // 0 gives "2025-03-1" and row 27 "2025-03-28", so the last column has texts of two lengths.
    for (int r = 0; r < 40; ++r) {
        auto *centred = new QStandardItem(r % 3 == 0 ? QStringLiteral("Нет дат") : QStringLiteral("OK"));
        centred->setTextAlignment(Qt::AlignCenter);
        model.appendRow({new QStandardItem(names[r % names.size()]), centred,
                         new QStandardItem(QStringLiteral("2025-03-%1").arg(r % 28 + 1))});
    }
    QTableView plain;
    plain.setModel(&model);
    plain.resizeColumnsToContents();

    QTableView cached;
    cached.setModel(&model);
    // setItemDelegate does not take ownership, so the view is made the parent in order to delete
    // the delegate.
    auto *delegate = new TextSizeDelegate(&cached);
    cached.setItemDelegate(delegate);
    cached.resizeColumnsToContents();
    EXPECT_EQ(widths_of(cached), widths_of(plain));
    // The same text in another column is sized for that column.
    EXPECT_NE(cached.columnWidth(0), cached.columnWidth(1));

    // Sizes are remembered until cleared: a larger font takes effect after clear_sizes.
    QFont big = cached.font();
    big.setPointSize(big.pointSize() * 3);
    cached.setFont(big);
    plain.setFont(big);
    // The plain view measures afresh in the larger font and so gives the new widths to compare
    // with.
    plain.resizeColumnsToContents();
    cached.resizeColumnsToContents();
    EXPECT_NE(widths_of(cached), widths_of(plain));
    delegate->clear_sizes();
    cached.resizeColumnsToContents();
    EXPECT_EQ(widths_of(cached), widths_of(plain));
}

} // namespace
