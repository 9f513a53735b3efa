/*
 * Reads and writes record ids in the item data of combo boxes, tables and model views. Every
 * reader ends in item_data_id, so all of them agree on what counts as an id, and the "current"
 * forms pass their row or index to the checked lookup. A missing widget, row or cell gives no id
 * when reading.
 */
#include "ui/item_data_id.h"

#include "repositories/base_repository.h"
#include "ui/widgets/choice_list.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QSet>
#include <QTableWidget>

std::optional<qint64> item_data_id(const QVariant &data) { return record_id(data); }

// Makes the stored type uniform: 7 and "7" both become the qint64 7.
QVariant id_item_data(const QVariant &value) {
    const std::optional<qint64> id = item_data_id(value);
    return id ? QVariant::fromValue<qint64>(*id) : QVariant();
}

// The combo must not be null. If it is empty, index 0 does not exist and nothing is chosen.
void choose_id_or_first(QComboBox *combo, const QVariant &id) {
    const int index = find_choice_by_data(combo, id_item_data(id));
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

std::optional<qint64> combo_item_id(const QComboBox *combo, int index) {
    if (!combo || index < 0 || index >= combo->count())
        return std::nullopt;
    return item_data_id(combo->itemData(index));
}

std::optional<qint64> current_combo_id(const QComboBox *combo) {
    return combo ? combo_item_id(combo, combo->currentIndex()) : std::nullopt;
}

// The row must already exist. A new item belongs to the table after setItem, and an existing one
// keeps its text.
void set_row_id(QTableWidget *table, int row, qint64 id, int column) {
    QTableWidgetItem *item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        table->setItem(row, column, item);
    }
    item->setData(Qt::UserRole, QVariant::fromValue<qint64>(id));
}

std::optional<qint64> table_row_id(const QTableWidget *table, int row, int column) {
    if (!table || row < 0 || row >= table->rowCount())
        return std::nullopt;
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item_data_id(item->data(Qt::UserRole)) : std::nullopt;
}

std::optional<qint64> current_table_row_id(const QTableWidget *table, int column) {
    return table ? table_row_id(table, table->currentRow(), column) : std::nullopt;
}

// A column outside the model gives an invalid index, whose data is empty and so no id.
std::optional<qint64> view_row_id(const QAbstractItemView *view, int row, int column) {
    const QAbstractItemModel *model = view ? view->model() : nullptr;
    if (!model || row < 0 || row >= model->rowCount())
        return std::nullopt;
    return item_data_id(model->index(row, column).data(Qt::UserRole));
}

std::optional<qint64> current_view_row_id(const QAbstractItemView *view, int column) {
    return view ? view_row_id(view, view->currentIndex().row(), column) : std::nullopt;
}

QList<qint64> selected_view_row_ids(const QAbstractItemView *view, int column) {
    QList<qint64> ids;
    const QItemSelectionModel *selection = view ? view->selectionModel() : nullptr;
    if (!selection)
        return ids;
    QSet<qint64> seen;
    // The selection lists cells, not rows: a row selected across three columns appears three
    // times, and the set keeps only its first id.
    for (const QModelIndex &index : selection->selectedIndexes()) {
        const std::optional<qint64> id = view_row_id(view, index.row(), column);
        if (id && !seen.contains(*id)) {
            seen.insert(*id);
            ids.append(*id);
        }
    }
    return ids;
}
