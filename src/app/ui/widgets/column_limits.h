#pragma once

#include <QObject>

class QAbstractItemView;

// Keeps a long value from widening its column without end: every column of the table is
// capped at a width (its contents elided at the right), and a cell whose text does not fit
// shows its whole text in its tool tip, above the cell's own tip where it has one.
class ColumnLimits : public QObject {
    Q_OBJECT
public:
    static constexpr int DEFAULT_MAXIMUM_WIDTH = 420;

    // Works on tables (QTableView and QTableWidget) and trees; owned by the view.
    static ColumnLimits *apply(QAbstractItemView *view, int maximum_width = DEFAULT_MAXIMUM_WIDTH);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ColumnLimits(QAbstractItemView *view);

    QAbstractItemView *m_view;
};
