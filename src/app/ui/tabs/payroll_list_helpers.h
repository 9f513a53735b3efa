#pragma once

#include "repositories/option_record.h"

#include <QMargins>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class DateInput;
class QComboBox;
class NumberInput;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

// What the lists and dialogs of the payroll tab share.
namespace payroll_ui {

inline const QString COLOR_SUCCESS = QStringLiteral("#2e7d32");
inline const QString COLOR_WARNING = QStringLiteral("#b26a00");
inline const QString COLOR_DANGER = QStringLiteral("#c62828");
inline const QString COLOR_MUTED = QStringLiteral("#5f6b7a");
inline const QString VALIDATION_TITLE = QStringLiteral("Проверка данных");
// Narrow margins around a section and inside its groups: the height goes to the tables.
inline constexpr QMargins SECTION_MARGINS(4, 4, 4, 4);
inline constexpr QMargins GROUP_MARGINS(6, 4, 6, 4);

// Whole rows, one at a time, read-only cells, no row numbers, the last column stretched,
// alternating colours; columns capped in width, an elided value whole in its tool tip.
QTableWidget *_create_table(const QStringList &headers, QWidget *parent);
// The placeholder with no data, then one item per option; the remembered choice (by id)
// is chosen again when listed, else the placeholder. No change signal fires.
void _populate_combo(QComboBox *combo, const QString &placeholder, const OptionList &options,
                     const QVariant &remembered);
// The field's date as YYYY-MM-DD, or "" when it holds no complete valid date.
QString _optional_filter_date(const DateInput *field);
// "" for a missing or empty value, a number as money text, any other text unchanged.
QString _format_money(const QVariant &value);
// "" for a missing or empty value, a number as a quantity text, any other text unchanged.
QString _format_quantity(const QVariant &value);

// Cells of the payroll tables: the text shown, with a sort key of the value, so that a
// sorted column orders numbers and dates by value. The id cell also carries the row id
// in Qt::UserRole.
QTableWidgetItem *id_cell(const QVariant &id);
QTableWidgetItem *text_cell(const QVariant &value);
QTableWidgetItem *date_cell(const QVariant &stored_date);
QTableWidgetItem *money_cell(const QVariant &value);
QTableWidgetItem *quantity_cell(const QVariant &value);
QTableWidgetItem *right_aligned(QTableWidgetItem *item);
QTableWidgetItem *painted(QTableWidgetItem *item, const QString &color);
// A value as text, trimmed and lower-cased (vocabulary words compare so).
QString folded(const QVariant &value);

// A number field of the payroll dialogs, from 0 to maximum; label names it in a refusal.
NumberInput *make_number_field(const QString &label, double maximum, QWidget *parent, const QString &object_name);

// The keys of a filter record whose values filter something (no value and "" dropped).
QVariantMap given_filters(const QVariantMap &filters);

// Sorting on the header: off while a table is filled; on again after, so the rows follow
// the header's indicator (ID descending until the user clicks another header).
void begin_fill(QTableWidget *table);
void end_fill(QTableWidget *table, bool sortable);
// Columns sized to their contents, none but the last wider than a long name needs.
void fit_columns(QTableWidget *table);
// A filter date field wide enough for a whole date, and no wider.
void size_date_field(DateInput *field);
// A filter list as wide as this many letters whatever its items; a longer item is elided
// (its open list is widened by widen_popup).
inline constexpr int FILTER_COMBO_LETTERS = 18;
void size_filter_combo(QComboBox *combo);
// A filter's label and its field as one piece, so that a wrapping row keeps them together.
QWidget *labelled_field(const QString &label, QWidget *field, QWidget *parent);
// The open list of a combo as wide as its longest item, however narrow the combo.
void widen_popup(QComboBox *combo);
// Makes the row that carries the id current; false when no row does.
bool select_row_by_id(QTableWidget *table, const QVariant &id);

}  // namespace payroll_ui
