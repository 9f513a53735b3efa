/*
 * Gives an existing table the selection and editing behaviour of a record list; its columns and
 * rows stay untouched.
 */
#include "ui/widgets/record_table.h"

#include <QHeaderView>
#include <QTableWidget>

void set_up_record_table(QTableWidget *table) {
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
}
