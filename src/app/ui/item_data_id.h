#pragma once

#include <QVariant>

#include <QList>

#include <optional>

class QAbstractItemView;
class QComboBox;
class QTableWidget;

// Ids kept as item data of lists and tables, read leniently: no data, an empty text, a
// text or value that is not a whole number, and numbers below 1 are no id.
std::optional<qint64> item_data_id(const QVariant &data);
// The id as item data: a qint64, or no data where item_data_id finds no id.
QVariant id_item_data(const QVariant &value);
// Chooses the item with that id as its data (no id: the item without data), else the first.
void choose_id_or_first(QComboBox *combo, const QVariant &id);

// The id in the data of a list's item; no id for an index outside the list.
std::optional<qint64> combo_item_id(const QComboBox *combo, int index);
std::optional<qint64> current_combo_id(const QComboBox *combo);

// Tables keep a row's id in the Qt::UserRole data of one cell of the row, the first
// unless a screen says otherwise. set_row_id makes the cell when it is missing.
void set_row_id(QTableWidget *table, int row, qint64 id, int column = 0);
std::optional<qint64> table_row_id(const QTableWidget *table, int row, int column = 0);
// The id of the current row; no id without a current row.
std::optional<qint64> current_table_row_id(const QTableWidget *table, int column = 0);

// The same over any table view (a model-backed one shows its rows through a model).
std::optional<qint64> view_row_id(const QAbstractItemView *view, int row, int column = 0);
std::optional<qint64> current_view_row_id(const QAbstractItemView *view, int column = 0);
// The ids of the selected rows, each once, rows without an id skipped, in the order the
// view's selection lists the rows.
QList<qint64> selected_view_row_ids(const QAbstractItemView *view, int column = 0);
