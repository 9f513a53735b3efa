#pragma once

#include <QList>
#include <QObject>

class QTableView;

// Sizes a table's columns to their contents and, where the contents are wider than the
// table, narrows the chosen columns (widest first, never below a minimum) so that every
// column stays in view; narrowed cells elide their text. The fit is redone from the
// measured contents whenever the table changes its width. With KeepWhole, a narrowed column
// never gets narrower than its header text, so that every header stays readable.
class ColumnFitter : public QObject {
    Q_OBJECT
public:
    static constexpr int DEFAULT_MINIMUM_WIDTH = 90;
    enum class Headers { MayElide, KeepWhole };

    ColumnFitter(QTableView *table, QList<int> narrowable_columns, int minimum_width = DEFAULT_MINIMUM_WIDTH,
                 Headers headers = Headers::MayElide);

    // Measures the columns anew (after a fill) and fits them.
    void fit_to_contents();
    // The widths the columns take in a table of that inner width.
    static QList<int> fitted_widths(const QList<int> &content_widths, const QList<int> &narrowable_columns,
                                    int available_width, int minimum_width);
    // The same with a minimum for each column (a column without one: 0).
    static QList<int> fitted_widths(const QList<int> &content_widths, const QList<int> &narrowable_columns,
                                    int available_width, const QList<int> &minimum_widths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();

    QTableView *m_table;
    QList<int> m_narrowable;
    int m_minimum_width;
    Headers m_headers;
    QList<int> m_content_widths;
    QList<int> m_minimum_widths;
};
