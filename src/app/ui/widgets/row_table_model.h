#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

// A read-only table over rows the screen keeps itself: the model holds no copy of them and
// asks `cell` for a cell's data only when a view needs it, so a list of tens of thousands of
// rows is shown without making an item per cell. Rows are numbered as the screen gave them;
// a click on a column header puts them in that column's order (stable, by the cell's
// SortKeyItem::SORT_KEY_ROLE data where both cells have one, else by the display text), and
// sort column -1 gives the screen's own order back.
class RowTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using CellFunction = std::function<QVariant(int row, int column, int role)>;

    explicit RowTableModel(const QStringList &headers, QObject *parent = nullptr);

    // Replaces every row at once. `cell` must answer for rows 0 .. row_count - 1 until the
    // next set_rows or clear_rows. A column order chosen before is applied to the new rows.
    void set_rows(int row_count, CellFunction cell);
    void clear_rows();

    // The screen's row shown at a row of the view, and back; -1 outside the table.
    int source_row(int view_row) const;
    int view_row(int source_row) const;
    // The column the rows are ordered by, -1 for the screen's own order.
    int sort_column() const { return m_sort_column; }
    Qt::SortOrder sort_order() const { return m_sort_order; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void apply_order();

    QStringList m_headers;
    int m_row_count = 0;
    CellFunction m_cell;
    std::vector<int> m_order;   // view row -> screen row; empty while in the screen's order
    std::vector<int> m_place;   // screen row -> view row; empty while in the screen's order
    int m_sort_column = -1;
    Qt::SortOrder m_sort_order = Qt::AscendingOrder;
    bool m_order_current = true;
};
