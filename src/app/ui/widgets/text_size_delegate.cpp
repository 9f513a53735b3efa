/*
 * Remembers a size hint under its column and display text; the first cell measured answers for
 * later cells with the same pair.
 */
#include "ui/widgets/text_size_delegate.h"

QSize TextSizeDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QPair<int, QString> key(index.column(), index.data(Qt::DisplayRole).toString());
    if (const auto found = m_sizes.constFind(key); found != m_sizes.constEnd())
        return *found;
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    m_sizes.insert(key, size);
    return size;
}
