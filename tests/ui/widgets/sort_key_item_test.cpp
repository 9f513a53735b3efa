/*
 * Checks table cells that show one text and sort by a separate key, through real QTableWidget
 * sorts and direct comparisons. The factories number, id and date choose both text and key. When
 * either cell has no key, or the keys are of different kinds, the comparison falls back to the
 * texts, so such cells can share a column with plain items.
 */
#include "ui/widgets/sort_key_item.h"

#include <QTableWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Fills one column, sorts it ascending and gives the display texts top to bottom.
QStringList sorted_texts(const std::vector<std::function<QTableWidgetItem *()>> &cells,
                         Qt::SortOrder order = Qt::AscendingOrder) {
    QTableWidget table(int(cells.size()), 1);
    // The table takes ownership of the items and deletes them on return, so each call has to
    // create new ones.
    for (int row = 0; row < int(cells.size()); ++row)
        table.setItem(row, 0, cells[row]());
    table.sortItems(0, order);
    QStringList texts;
    for (int row = 0; row < table.rowCount(); ++row)
        texts.append(table.item(row, 0)->text());
    return texts;
}

TEST(SortKeyItemTest, SortsByKeyWhileShowingTheText) {
    struct Case {
        const char *name;
        // Functions that make cells, not cells, because each case is sorted twice, in two tables.
        std::vector<std::function<QTableWidgetItem *()>> cells;
        QStringList ascending;
    };
    // The inputs are chosen so that text order would be wrong: as text "10" and "100" come before
    // "9", and "01.02.2024" before "31.12.2023". A date that cannot be read shows an empty text
    // and sorts first.
    const Case cases[] = {
        {"amounts by value, not by text",
         {[] { return SortKeyItem::number(QStringLiteral("1 000,00"), 1000.0); },
          [] { return SortKeyItem::number(QStringLiteral("999,00"), 999.0); },
          [] { return SortKeyItem::number(QStringLiteral("-5,50"), -5.5); }},
         {QStringLiteral("-5,50"), QStringLiteral("999,00"), QStringLiteral("1 000,00")}},
        {"ids by value",
         {[] { return SortKeyItem::id(10); }, [] { return SortKeyItem::id(9); }, [] { return SortKeyItem::id(100); }},
         {QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("100")}},
        {"dates by year, month, day; no date first",
         {[] { return SortKeyItem::date(QStringLiteral("2024-01-05")); },
          [] { return SortKeyItem::date(QStringLiteral("2023-12-31")); },
          [] { return SortKeyItem::date(QStringLiteral("не дата")); },
          [] { return SortKeyItem::date(QStringLiteral("2024-02-01")); }},
         {QString(), QStringLiteral("31.12.2023"), QStringLiteral("05.01.2024"), QStringLiteral("01.02.2024")}},
        {"without keys on both sides the texts decide",
         {[] { return new QTableWidgetItem(QStringLiteral("b")); },
          [] { return new SortKeyItem(QStringLiteral("a"), QVariant()); }},
         {QStringLiteral("a"), QStringLiteral("b")}},
        {"keys of different kinds: the texts decide",
         {[] { return new SortKeyItem(QStringLiteral("b"), 1.0); },
          [] { return new SortKeyItem(QStringLiteral("a"), QStringLiteral("z")); }},
         {QStringLiteral("a"), QStringLiteral("b")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sorted_texts(c.cells), c.ascending);
        // No case holds equal cells, so the descending order is the exact reverse.
        QStringList descending = c.ascending;
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(sorted_texts(c.cells, Qt::DescendingOrder), descending);
    }
}

TEST(SortKeyItemTest, KeysAndClones) {
    // date() takes the day-first form as well as the ISO form used above. It shows the first and
    // keeps the second as its key, since ISO dates sort by time even when compared as text.
    std::unique_ptr<SortKeyItem> date(SortKeyItem::date(QStringLiteral("05.03.2024")));
    EXPECT_EQ(date->text(), QStringLiteral("05.03.2024"));
    EXPECT_EQ(date->sort_key(), QVariant(QStringLiteral("2024-03-05")));
    EXPECT_EQ(date->data(Qt::UserRole + 1), date->sort_key());

    std::unique_ptr<QTableWidgetItem> copy(SortKeyItem::number(QStringLiteral("10"), 10.0)->clone());
    std::unique_ptr<SortKeyItem> nine(SortKeyItem::number(QStringLiteral("9"), 9.0));
    // A clone that fell back to the base class would compare by text, and the dereferences below
    // need a valid item.
    ASSERT_NE(dynamic_cast<SortKeyItem *>(copy.get()), nullptr);
    // As text "9" is not less than "10", so this holds only by key. The reverse comparison runs
    // the clone's own operator.
    EXPECT_TRUE(*nine < *copy);
    EXPECT_FALSE(*copy < *nine);
}

}  // namespace
