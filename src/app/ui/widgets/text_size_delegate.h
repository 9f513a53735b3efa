#pragma once

#include <QHash>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>

// The standard delegate, but a size hint is worked out once per column and display text:
// sizing the columns of a long table to their contents lays out the same short texts
// (statuses, labels, dates) again and again. Fit for tables whose cells differ only in
// their texts as far as size goes: one font, no icons, no check boxes, no wrapping.
// clear_sizes forgets every size; call it when the rows are replaced.
class TextSizeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void clear_sizes() { m_sizes.clear(); }

private:
    mutable QHash<QPair<int, QString>, QSize> m_sizes;
};
