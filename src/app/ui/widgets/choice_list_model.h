#pragma once

#include "ui/widgets/choice_list.h"

#include <QAbstractListModel>

// The entries of a choice list held as plain texts and data: a list of thousands of workers
// costs no item object per entry, and a refill replaces it in one reset. It also takes the
// insertions, removals and changes a combo box makes itself (addItem, clear, setItemText).
class ChoiceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ChoiceListModel(QObject *parent = nullptr);

    // The no-choice entry (no data) and then the items, replacing every entry at once; false,
    // and nothing changed, when the list holds exactly these entries already.
    bool set_entries(const QString &no_choice_text, const ChoiceItems &items);
    // Changes whenever the entries change.
    quint64 generation() const { return m_generation; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex &parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

private:
    void changed();

    ChoiceItems m_entries;
    quint64 m_generation = 0;
};
