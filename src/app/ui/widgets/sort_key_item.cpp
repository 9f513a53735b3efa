/*
 * Builds table cells that carry a sort key in an item role beside their text; a table's sorting
 * reaches it through operator<, which turns to the texts only when the keys settle nothing.
 */
#include "ui/widgets/sort_key_item.h"

#include "services/date_utils.h"

SortKeyItem::SortKeyItem(const QString &text, const QVariant &key) : QTableWidgetItem(text) {
    setData(SORT_KEY_ROLE, key);
}

SortKeyItem *SortKeyItem::number(const QString &text, double value) { return new SortKeyItem(text, value); }

SortKeyItem *SortKeyItem::id(qint64 value) {
    return new SortKeyItem(QString::number(value), QVariant::fromValue<qint64>(value));
}

SortKeyItem *SortKeyItem::date(const QVariant &stored_value) {
    return new SortKeyItem(format_date_for_ui(stored_value), normalize_date_for_storage(stored_value));
}

// The copy keeps the key along with the other roles; the base clone() would give a plain item that
// sorts by its text.
QTableWidgetItem *SortKeyItem::clone() const { return new SortKeyItem(*this); }

bool SortKeyItem::operator<(const QTableWidgetItem &other) const {
    const QVariant mine = data(SORT_KEY_ROLE);
    const QVariant theirs = other.data(SORT_KEY_ROLE);
    if (mine.isValid() && theirs.isValid()) {
        const QPartialOrdering order = QVariant::compare(mine, theirs);
        if (order == QPartialOrdering::Less)
            return true;
        // Equal keys are settled here, whatever their texts say.
        if (order == QPartialOrdering::Greater || order == QPartialOrdering::Equivalent)
            return false;
    }
    return QTableWidgetItem::operator<(other);
}
