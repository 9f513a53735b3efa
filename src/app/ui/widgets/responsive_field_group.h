#pragma once

#include <QGroupBox>
#include <QList>
#include <QString>

class QGridLayout;

// A titled group of field rows laid out in one or two columns. A full-width row always
// takes a whole grid row; with one column every row does.
class ResponsiveFieldGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit ResponsiveFieldGroup(const QString &title, QWidget *parent = nullptr);

    void add_row_widget(QWidget *row, bool full_width = false);
    // Clamped to 1..2; the rows are placed again only when the count changes.
    void set_column_count(int count);
    int column_count() const { return m_column_count; }
    // Takes every row out of the grid (they stay children of the group) and places them again.
    void rebuild_layout();

    QGridLayout *grid() const { return m_grid; }

private:
    struct Item {
        QWidget *widget;
        bool full_width;
    };
    QGridLayout *m_grid = nullptr;
    QList<Item> m_items;
    int m_column_count = 1;
};

// A label above its input, no margins, spacing 4; the label wraps.
QWidget *make_field_row(const QString &label, QWidget *input, QWidget *parent = nullptr);
