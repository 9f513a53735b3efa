#pragma once

class QTableWidget;

// A table of records: whole rows chosen one at a time, cells read-only, no row numbers.
void set_up_record_table(QTableWidget *table);
