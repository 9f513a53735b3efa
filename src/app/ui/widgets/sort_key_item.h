#pragma once

#include <QString>
#include <QTableWidgetItem>
#include <QVariant>

// A table cell that shows its display text but sorts by a key of its own: numbers by
// value ("9" before "10", "999,00" before "1 000,00"), dates by their "yyyy-MM-dd" form
// rather than by day. Cells whose keys cannot be ordered against each other (a cell
// without a key, keys of different kinds) fall back to comparing the display texts.
class SortKeyItem : public QTableWidgetItem {
public:
    static constexpr int SORT_KEY_ROLE = Qt::UserRole + 1;

    SortKeyItem(const QString &text, const QVariant &key);

    // The key is the number itself (an amount, a count).
    static SortKeyItem *number(const QString &text, double value);
    // A row id shown as decimal text and sorted by value.
    static SortKeyItem *id(qint64 value);
    // A stored date shown as DD.MM.YYYY and sorted by its "yyyy-MM-dd" form; a value that
    // is no date shows as "" and sorts before every date.
    static SortKeyItem *date(const QVariant &stored_value);

    QVariant sort_key() const { return data(SORT_KEY_ROLE); }

    QTableWidgetItem *clone() const override;
    bool operator<(const QTableWidgetItem &other) const override;
};
