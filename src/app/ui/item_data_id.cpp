#include "ui/item_data_id.h"

#include "repositories/base_repository.h"

#include <QComboBox>
#include <QTableWidget>

std::optional<qint64> item_data_id(const QVariant &data) { return record_id(data); }

std::optional<qint64> combo_item_id(const QComboBox *combo, int index) {
    if (!combo || index < 0 || index >= combo->count())
        return std::nullopt;
    return item_data_id(combo->itemData(index));
}

std::optional<qint64> current_combo_id(const QComboBox *combo) {
    return combo ? combo_item_id(combo, combo->currentIndex()) : std::nullopt;
}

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
