/*
 * Backs a choice list with a plain list of text and data pairs. A refill compares the wanted
 * entries with the held ones and resets the model only where they differ; edits of single rows
 * come through the standard model calls. Each change takes a fresh number before its closing
 * signal goes out, so a slot that reacts to the signal already reads the new generation.
 */
#include "ui/widgets/choice_list_model.h"

#include <algorithm>

namespace {

// Shared by all models, so two lists never carry the same number. The first number given is 1,
// which leaves 0 free.
quint64 g_generations = 0;

// The type is compared as well because QVariant converts between number types: an int 5 equals a
// qint64 5, and the refill would keep the old type.
bool same_entry(const ChoiceItem &a, const ChoiceItem &b) {
    return a.text == b.text && a.data.typeId() == b.data.typeId() && a.data == b.data;
}

} // namespace

ChoiceListModel::ChoiceListModel(QObject *parent) : QAbstractListModel(parent) { changed(); }

void ChoiceListModel::changed() { m_generation = ++g_generations; }

bool ChoiceListModel::set_entries(const QString &no_choice_text, const ChoiceItems &items) {
    const ChoiceItem no_choice{no_choice_text, QVariant()};
    // The size test comes first: it rules out an empty list before first() is called and gives
    // std::equal as many entries as there are items.
    if (m_entries.size() == items.size() + 1 && same_entry(m_entries.first(), no_choice) &&
        std::equal(items.cbegin(), items.cend(), m_entries.cbegin() + 1, same_entry))
        return false;
    beginResetModel();
    m_entries.clear();
    m_entries.reserve(items.size() + 1);
    m_entries.append(no_choice);
    m_entries.append(items);
    changed();
    endResetModel();
    return true;
}

int ChoiceListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_entries.size()); }

QVariant ChoiceListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const ChoiceItem &entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return entry.text;
    case Qt::UserRole:
        return entry.data;
    default:
        return {};
    }
}

Qt::ItemFlags ChoiceListModel::flags(const QModelIndex &index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool ChoiceListModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || index.row() >= m_entries.size())
        return false;
    ChoiceItem &entry = m_entries[index.row()];
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        entry.text = value.toString();
    else if (role == Qt::UserRole)
        entry.data = value;
    else
        return false;
    changed();
    emit dataChanged(index, index, {role});
    return true;
}

bool ChoiceListModel::insertRows(int row, int count, const QModelIndex &parent) {
    // A row equal to the size is allowed and appends.
    if (parent.isValid() || row < 0 || row > m_entries.size() || count < 1)
        return false;
    beginInsertRows(parent, row, row + count - 1);
    m_entries.insert(row, count, ChoiceItem{});
    changed();
    endInsertRows();
    return true;
}

bool ChoiceListModel::removeRows(int row, int count, const QModelIndex &parent) {
    if (parent.isValid() || row < 0 || count < 1 || row + count > m_entries.size())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    m_entries.remove(row, count);
    changed();
    endRemoveRows();
    return true;
}
