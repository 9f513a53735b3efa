/*
 * Checks the helpers that read a record id from item data, combo boxes and table cells. An id is a
 * whole number above zero; anything else gives an empty optional, never an error.
 */
#include "ui/item_data_id.h"

#include <QComboBox>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

TEST(ItemDataIdTest, ReadsIdsLeniently) {
    struct Case {
        const char *name;
        QVariant data;
        std::optional<qint64> id;
    };
    // Integers and trimmed digit text pass, while zero, negatives and text such as "12a" do not.
    // 5000000000 is above 2147483647, so a detour through int would spoil it.
    const Case cases[] = {
        {"no data", QVariant(), std::nullopt},
        {"empty text", QVariant(QString()), std::nullopt},
        {"blank text", QVariant(QStringLiteral("  ")), std::nullopt},
        {"letters", QVariant(QStringLiteral("abc")), std::nullopt},
        {"digits then letters", QVariant(QStringLiteral("12a")), std::nullopt},
        {"zero", QVariant(0), std::nullopt},
        {"zero as text", QVariant(QStringLiteral("0")), std::nullopt},
        {"negative", QVariant::fromValue<qint64>(-4), std::nullopt},
        {"negative text", QVariant(QStringLiteral("-4")), std::nullopt},
        {"int", QVariant(7), 7},
        {"qint64 above the int range", QVariant::fromValue<qint64>(5000000000LL), 5000000000LL},
        {"text digits, trimmed", QVariant(QStringLiteral(" 42 ")), 42},
        {"a fraction is no id", QVariant(3.0), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(item_data_id(c.data), c.id);
    }
}

TEST(ItemDataIdTest, ComboAndTableIds) {
    QComboBox combo;
    // The first item added becomes current, so the first check reads an entry without data.
    combo.addItem(QStringLiteral("Не выбрано"));
    combo.addItem(QStringLiteral("Первый"), QVariant::fromValue<qint64>(11));
    combo.addItem(QStringLiteral("Сломанный"), QStringLiteral("x"));
    EXPECT_EQ(current_combo_id(&combo), std::nullopt);
    combo.setCurrentIndex(1);
    EXPECT_EQ(current_combo_id(&combo), 11);
    EXPECT_EQ(combo_item_id(&combo, 2), std::nullopt);
    // Index 3 is one past the last of the three items.
    EXPECT_EQ(combo_item_id(&combo, 3), std::nullopt);
    EXPECT_EQ(combo_item_id(&combo, -1), std::nullopt);
    EXPECT_EQ(current_combo_id(nullptr), std::nullopt);

    QTableWidget table(3, 2);
    set_row_id(&table, 0, 21);
    table.setItem(1, 0, new QTableWidgetItem(QStringLiteral("без id")));
    set_row_id(&table, 1, 22);  // an existing cell keeps its text
    // This id goes to column 1, so a read of row 2 in the default column finds nothing.
    set_row_id(&table, 2, 23, 1);
    EXPECT_EQ(table.item(1, 0)->text(), QStringLiteral("без id"));
    EXPECT_EQ(table_row_id(&table, 0), 21);
    EXPECT_EQ(table_row_id(&table, 1), 22);
    EXPECT_EQ(table_row_id(&table, 2), std::nullopt);
    EXPECT_EQ(table_row_id(&table, 2, 1), 23);
    EXPECT_EQ(table_row_id(&table, 3), std::nullopt);
    EXPECT_EQ(current_table_row_id(&table), std::nullopt);
    // The current cell is in column 1, yet the id comes from column 0 of the same row.
    table.setCurrentCell(1, 1);
    EXPECT_EQ(current_table_row_id(&table), 22);
}

}  // namespace
