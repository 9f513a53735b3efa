/*
 * Checks a table model that fetches its cells through a function and sorts by reordering row
 * numbers, so that a view row and a source row can differ. The expected order is not written by
 * hand: the same rows go into a QTableWidget of SortKeyItem cells, and the model must agree with
 * it. Rows are followed by the id kept under Qt::UserRole in column 0, which stays with its row
 * through sorting. The second test puts a QTableView on the model to check the header, the
 * selection and the replacement of rows.
 */
#include "ui/widgets/row_table_model.h"

#include "ui/item_data_id.h"
#include "ui/widgets/sort_key_item.h"

#include <QHeaderView>
#include <QTableView>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

struct Row {
    QString text;
    QVariant key; // invalid: a plain cell
    qint64 id = 0;
};

// The returned function holds a reference to the vector, not a copy, so the vector must outlive
// the model's use of it and must not shrink while the model still counts the old rows.
RowTableModel::CellFunction cells_of(const std::vector<Row> &rows) {
    return [&rows](int row, int column, int role) -> QVariant {
        const Row &r = rows[static_cast<size_t>(row)];
        // The second column has display text only: no id and no sort key.
        if (column == 1)
            return role == Qt::DisplayRole ? QVariant(QString::number(r.id)) : QVariant();
        switch (role) {
        case Qt::DisplayRole:
            return r.text;
        case Qt::UserRole:
            return r.id;
        case SortKeyItem::SORT_KEY_ROLE:
            return r.key;
        default:
            return {};
        }
    };
}

// The ids top to bottom after a QTableWidget of SortKeyItem cells sorts the same rows.
QList<qint64> table_widget_order(const std::vector<Row> &rows, Qt::SortOrder order) {
    QTableWidget table(int(rows.size()), 1);
    for (int row = 0; row < int(rows.size()); ++row) {
        auto *item = new SortKeyItem(rows[size_t(row)].text, rows[size_t(row)].key);
        // The id travels with the item when the table sorts, which is how the new order is read
        // back.
        item->setData(Qt::UserRole, rows[size_t(row)].id);
        table.setItem(row, 0, item);
    }
    table.sortItems(0, order);
    QList<qint64> ids;
    for (int row = 0; row < table.rowCount(); ++row)
        ids.append(table.item(row, 0)->data(Qt::UserRole).toLongLong());
    return ids;
}

// Reads through the model's indexes, so the ids come in view order rather than in the order of the
// source rows.
QList<qint64> model_order(const RowTableModel &model) {
    QList<qint64> ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.index(row, 0).data(Qt::UserRole).toLongLong());
    return ids;
}

TEST(RowTableModelTest, HeaderOrderMatchesSortKeyCellsAndKeepsTiesInTheScreensOrder) {
    // Keyed and plain cells are mixed on purpose, with ties of both kinds: ids 2 and 5 share the
    // key 999.0, ids 3 and 8 the text "б".
    const std::vector<Row> rows = {
        {QStringLiteral("1 000,00"), 1000.0, 1}, {QStringLiteral("999,00"), 999.0, 2},
        {QStringLiteral("б"), QVariant(), 3},    {QStringLiteral("а"), QVariant(), 4},
        {QStringLiteral("999,00"), 999.0, 5},    {QStringLiteral("z"), QVariant(), 6},
        {QString(), QVariant(), 7},              {QStringLiteral("б"), QVariant(), 8},
    };
    RowTableModel model({QStringLiteral("Значение"), QStringLiteral("Номер")});
    model.set_rows(int(rows.size()), cells_of(rows));
    EXPECT_EQ(model_order(model), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8}));

    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        SCOPED_TRACE(order == Qt::AscendingOrder ? "ascending" : "descending");
        model.sort(0, order);
        EXPECT_EQ(model_order(model), table_widget_order(rows, order));
        // Going from view to source and back must return the same row, so the two mappings stay
        // inverse after each sort.
        for (int view = 0; view < model.rowCount(); ++view)
            EXPECT_EQ(model.view_row(model.source_row(view)), view);
    }

    // Column -1 removes the sorting and brings back the source order.
    model.sort(-1);
    EXPECT_EQ(model_order(model), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Eight rows end at index 7, so 8 is just past the end; a row outside the range maps to -1.
    EXPECT_EQ(model.source_row(8), -1);
    EXPECT_EQ(model.view_row(-1), -1);
}

TEST(RowTableModelTest, NewRowsTakeTheChosenColumnOrderAndSelectionFollowsItsRow) {
    std::vector<Row> rows = {{QStringLiteral("в"), {}, 10}, {QStringLiteral("а"), {}, 20}, {QStringLiteral("б"), {}, 30}};
    RowTableModel model({QStringLiteral("Имя"), QStringLiteral("Номер")});
    QTableView view;
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    model.set_rows(int(rows.size()), cells_of(rows));

    view.selectRow(0); // "в", id 10
    view.setSortingEnabled(true);
    // With sorting enabled, moving the indicator makes the view sort the model. The selected "в"
    // goes from view row 0 to 2, and the selection must go with it.
    view.horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    EXPECT_EQ(model_order(model), (QList<qint64>{20, 30, 10}));
    EXPECT_EQ(current_view_row_id(&view), 10);
    EXPECT_EQ(selected_view_row_ids(&view), QList<qint64>{10});

    // The model's current cell function already reads this vector, now one row shorter, so
    // set_rows must follow before anything asks for a cell.
    rows = {{QStringLiteral("г"), {}, 40}, {QStringLiteral("а"), {}, 50}};
    model.set_rows(int(rows.size()), cells_of(rows));
    // No sort was asked for after set_rows: the ascending order on column 0 still applies and puts
    // "а" (50) before "г" (40).
    EXPECT_EQ(model_order(model), (QList<qint64>{50, 40}));
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("50"));
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Номер"));

    model.clear_rows();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(current_view_row_id(&view).has_value());
    EXPECT_TRUE(selected_view_row_ids(&view).isEmpty());
}

} // namespace
