/*
 * Serves a view's requests from the screen's callback, passing row numbers through a permutation
 * while a column order is in force. Two vectors hold that permutation, one for each direction;
 * they are filled and emptied together. set_rows and sort change the state and then call
 * apply_order, which collects one pair of keys per row and sorts row numbers, so the rows
 * themselves never move.
 */
#include "ui/widgets/row_table_model.h"

#include "ui/widgets/sort_key_item.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <numeric>

namespace {

struct SortValue {
    QVariant key;
    QCollatorSortKey text;
};

// The order a QTableWidget of SortKeyItem cells would give: keys where both cells have
// comparable ones, the display texts in the user's collation otherwise (what
// QString::localeAwareCompare gives, from keys made once per row).
bool sorts_before(const SortValue &a, const SortValue &b) {
    if (a.key.isValid() && b.key.isValid()) {
        // Keys that have no common order, such as a number and a string, compare as unordered and
        // go on to the texts below.
        const QPartialOrdering order = QVariant::compare(a.key, b.key);
        if (order == QPartialOrdering::Less)
            return true;
        // Equal keys end here without a look at the texts, so the stable sort leaves such rows in
        // the screen's order.
        if (order == QPartialOrdering::Greater || order == QPartialOrdering::Equivalent)
            return false;
    }
    return a.text.compare(b.text) < 0;
}

} // namespace

RowTableModel::RowTableModel(const QStringList &headers, QObject *parent)
    : QAbstractTableModel(parent), m_headers(headers) {}

void RowTableModel::set_rows(int row_count, CellFunction cell) {
    beginResetModel();
    m_row_count = std::max(0, row_count);
    m_cell = std::move(cell);
    m_order.clear();
    m_place.clear();
    m_order_current = m_sort_column < 0;
    // Runs inside the reset and after the count and callback are stored, because it reads both.
    if (!m_order_current)
        apply_order();
    endResetModel();
}

// The chosen sort column stays, so the next set_rows sorts by it again.
void RowTableModel::clear_rows() { set_rows(0, {}); }

int RowTableModel::source_row(int view_row) const {
    if (view_row < 0 || view_row >= m_row_count)
        return -1;
    return m_order.empty() ? view_row : m_order[static_cast<size_t>(view_row)];
}

int RowTableModel::view_row(int source_row) const {
    if (source_row < 0 || source_row >= m_row_count)
        return -1;
    return m_place.empty() ? source_row : m_place[static_cast<size_t>(source_row)];
}

// A valid parent is a cell, and cells of a flat table have no children.
int RowTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_row_count; }

int RowTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

QVariant RowTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || !m_cell || index.row() >= m_row_count || index.column() >= m_headers.size())
        return {};
    if (role == Qt::EditRole)
        role = Qt::DisplayRole;
    return m_cell(source_row(index.row()), index.column(), role);
}

QVariant RowTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_headers.size() ? QVariant(m_headers.at(section)) : QVariant();
    // Numbers the position in the view from 1, so the numbers stay in sequence after a sort.
    return section + 1;
}

Qt::ItemFlags RowTableModel::flags(const QModelIndex &index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void RowTableModel::sort(int column, Qt::SortOrder order) {
    if (column >= m_headers.size())
        column = -1;
    if (column == m_sort_column && order == m_sort_order && m_order_current)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes hold view rows. They are turned into screen rows with the old permutation
    // here and back into view rows with the new one after apply_order; otherwise a selection would
    // stay at its position and end up on another row's data.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> before_rows;
    before_rows.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex &index : before)
        before_rows.push_back(source_row(index.row()));

    m_sort_column = column;
    m_sort_order = order;
    apply_order();

    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(index(view_row(before_rows[static_cast<size_t>(i)]), before.at(i).column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void RowTableModel::apply_order() {
    m_order_current = true;
    m_order.clear();
    m_place.clear();
    if (m_sort_column < 0 || m_row_count == 0 || !m_cell)
        return;
    const QCollator collator{QLocale()};
    std::vector<SortValue> values;
    values.reserve(static_cast<size_t>(m_row_count));
    for (int row = 0; row < m_row_count; ++row)
        values.push_back({m_cell(row, m_sort_column, SortKeyItem::SORT_KEY_ROLE),
                          collator.sortKey(m_cell(row, m_sort_column, Qt::DisplayRole).toString())});
    m_order.resize(static_cast<size_t>(m_row_count));
    std::iota(m_order.begin(), m_order.end(), 0);
    const bool ascending = m_sort_order == Qt::AscendingOrder;
    // Descending order swaps the operands instead of negating the result: negation would call
    // equal rows "before" each other, which std::stable_sort does not allow.
    std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
        const SortValue &left = values[static_cast<size_t>(a)];
        const SortValue &right = values[static_cast<size_t>(b)];
        return ascending ? sorts_before(left, right) : sorts_before(right, left);
    });
    // Inverts m_order. Keys 30, 10, 20 ascending give m_order {1, 2, 0} and m_place {2, 0, 1}:
    // view row 0 shows screen row 1, and screen row 0 is shown in view row 2.
    m_place.resize(m_order.size());
    for (size_t view = 0; view < m_order.size(); ++view)
        m_place[static_cast<size_t>(m_order[view])] = static_cast<int>(view);
}
