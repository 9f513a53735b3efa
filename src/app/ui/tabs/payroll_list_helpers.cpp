/*
 * Builds, fills and sizes the tables, filter lists and cells that the payroll sections share. A
 * raw database value passes through is_blank and number_of, which decide whether a cell is empty,
 * a number with a sort key or plain text. A table is filled between begin_fill and end_fill,
 * because rows must not be sorted while their cells are being set. Rows are found again by the id
 * they carry, not by their position, which sorting changes.
 */
#include "ui/tabs/payroll_list_helpers.h"

#include "services/date_utils.h"
#include "services/money_utils.h"
#include "ui/item_data_id.h"
#include "ui/widgets/choice_list.h"
#include "ui/widgets/column_limits.h"
#include "ui/widgets/date_input.h"
#include "ui/widgets/number_input.h"
#include "ui/widgets/record_table.h"
#include "ui/widgets/sort_key_item.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTableWidget>

#include <limits>

namespace payroll_ui {

namespace {

// Text made only of spaces counts as blank too. The number 0 does not, since its text is "0", so
// zero amounts stay visible and zero values stay in a filter.
bool is_blank(const QVariant &value) {
    return !value.isValid() || value.isNull() || value.toString().trimmed().isEmpty();
}

// Whether a value reads as a number by the payroll's reader (a comma as decimal mark).
std::optional<double> number_of(const QVariant &value) {
    // Tested first, so that a missing amount stays distinct from an amount of zero.
    if (is_blank(value))
        return std::nullopt;
    // Values already stored as numbers skip the text pattern below.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return read_money(value);
    default:
        break;
    }
    // Anchored, so the whole text must be a number: "12,5" becomes "12.5" and passes, while "12
    // pcs" and "1 000" do not and are later shown as they stand. Static, so the pattern is built
    // once.
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(
        QStringLiteral("[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?")));
    QString text = value.toString().trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    return read_money(value);
}

// Empty cells sort below every number.
constexpr int MAX_COLUMN_WIDTH = 320;
constexpr double EMPTY_KEY = -std::numeric_limits<double>::infinity();

}  // namespace

QTableWidget *_create_table(const QStringList &headers, QWidget *parent) {
    auto *table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    set_up_record_table(table);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setAlternatingRowColors(true);
    // One line per row: a long comment is cut at the column edge rather than wrapped
    // into a row too low to show it.
    table->setWordWrap(false);
    table->horizontalHeader()->setMinimumSectionSize(44);
    ColumnLimits::apply(table);
    return table;
}

void _populate_combo(QComboBox *combo, const QString &placeholder, const OptionList &options,
                     const QVariant &remembered) {
    // Holds until the function returns, so the index set at the end is as silent as the refill. A
    // handler that refreshes on a changed choice would otherwise run in the middle of a refresh.
    const QSignalBlocker blocker(combo);
    refill_choice_list(combo, placeholder, choice_items_from_options(options), RestoreChoice::ByData);
    const std::optional<qint64> id = item_data_id(remembered);
    if (id && item_data_id(combo->currentData()) == id)
        return;  // the refill chose it again
    const int index = id ? find_choice_by_data(combo, QVariant::fromValue<qint64>(*id)) : -1;
    // Index 0 is the placeholder, so a remembered id that is no longer listed falls back to no
    // filter.
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

QString _optional_filter_date(const DateInput *field) {
    const QString typed = field->ui_value();
    if (typed.isEmpty())
        return {};
    // A date the field rejects is treated as no date, so a half-typed period does not stop the
    // list from loading.
    try {
        return field->validate_and_get_storage_value(QStringLiteral("Период"), false);
    } catch (...) {
        return {};
    }
}

QString _format_money(const QVariant &value) { return format_money_cell(value); }

QString _format_quantity(const QVariant &value) {
    if (is_blank(value))
        return {};
    const std::optional<double> number = number_of(value);
    return number ? format_quantity(*number) : value.toString();
}

// A value that is no id is still shown as text, but gets no Qt::UserRole data.
QTableWidgetItem *id_cell(const QVariant &id) {
    const std::optional<qint64> value = item_data_id(id);
    QTableWidgetItem *item = value ? SortKeyItem::id(*value) : new QTableWidgetItem(is_blank(id) ? QString() : id.toString());
    if (value)
        item->setData(Qt::UserRole, QVariant::fromValue<qint64>(*value));
    return item;
}

QTableWidgetItem *text_cell(const QVariant &value) {
    return new QTableWidgetItem(is_blank(value) ? QString() : value.toString());
}

QTableWidgetItem *date_cell(const QVariant &stored_date) { return SortKeyItem::date(stored_date); }

// The key is the rounded number, so 900 sorts before 1000 although its text would not. Blank cells
// get the lowest key, and text that is no number becomes an ordinary item without one.
QTableWidgetItem *money_cell(const QVariant &value) {
    const std::optional<double> number = number_of(value);
    if (number)
        return SortKeyItem::number(format_money(*number), round_money(*number));
    if (is_blank(value))
        return SortKeyItem::number(QString(), EMPTY_KEY);
    return new QTableWidgetItem(value.toString());
}

QTableWidgetItem *quantity_cell(const QVariant &value) {
    const std::optional<double> number = number_of(value);
    if (number)
        return SortKeyItem::number(format_quantity(*number), round_money(*number));
    if (is_blank(value))
        return SortKeyItem::number(QString(), EMPTY_KEY);
    return new QTableWidgetItem(value.toString());
}

// Changes the item in place and returns the same pointer, so that calls can be nested around a
// cell; no new item is made.
QTableWidgetItem *right_aligned(QTableWidgetItem *item) {
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QTableWidgetItem *painted(QTableWidgetItem *item, const QString &color) {
    // An empty colour leaves the table's own text colour in place.
    if (!color.isEmpty())
        item->setForeground(QBrush(QColor(color)));
    return item;
}

QString folded(const QVariant &value) { return is_blank(value) ? QString() : value.toString().trimmed().toLower(); }

NumberInput *make_number_field(const QString &label, double maximum, QWidget *parent, const QString &object_name) {
    auto *field = new NumberInput(label, 0.0, maximum, parent);
    field->setObjectName(object_name);
    return field;
}

void size_date_field(DateInput *field) {
    // The sample has one digit more than a date such as 31.12.2024, plus 16 pixels. If it measures
    // 80 pixels, the field may be 96 to 116 wide.
    const int width = field->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 16;
    field->setMinimumWidth(width);
    field->setMaximumWidth(width + 20);
}

void size_filter_combo(QComboBox *combo) {
    // This policy takes the width from the minimum contents length instead of the items, so one
    // long name cannot stretch the filter row.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(FILTER_COMBO_LETTERS);
}

QWidget *labelled_field(const QString &label, QWidget *field, QWidget *parent) {
    auto *pair = new QWidget(parent);
    auto *row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(label, pair);
    caption->setBuddy(field);
    row->addWidget(caption);
    row->addWidget(field);
    return pair;
}

void widen_popup(QComboBox *combo) {
    // Measuring every entry of a long list costs more than reading it: measured again only
    // when the refill built the entries anew.
    static const char WIDENED_FOR[] = "payroll_popup_widened_for";
    const quint64 generation = choice_list_generation(combo);
    // Generation 0 never matches, so such a list is measured on each call. Otherwise the
    // generation kept on the combo is compared: a list widened for 5 is skipped until a refill
    // gives it another number.
    if (generation != 0 && combo->property(WIDENED_FOR).toULongLong() == generation)
        return;
    combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 24);
    combo->setProperty(WIDENED_FOR, QVariant::fromValue(generation));
}

QVariantMap given_filters(const QVariantMap &filters) {
    QVariantMap used;
    for (auto it = filters.constBegin(); it != filters.constEnd(); ++it)
        if (!is_blank(it.value()))
            used.insert(it.key(), it.value());
    return used;
}

// With sorting on, setting a cell in the sorted column can move its row at once, and the remaining
// cells of that record would land in a different row.
void begin_fill(QTableWidget *table) { table->setSortingEnabled(false); }

void fit_columns(QTableWidget *table) {
    table->resizeColumnsToContents();
    // When the columns do not fit, long names and comments are cut rather than pushing
    // the amounts out of sight.
    int total = 0;
    for (int column = 0; column < table->columnCount(); ++column)
        total += table->columnWidth(column);
    const int last = table->columnCount() - 1;
    if (total <= table->viewport()->width()) {
        // Sized to its contents, the last column no longer stretches by itself: it gets the room left.
        if (last >= 0)
            table->setColumnWidth(last, table->columnWidth(last) + table->viewport()->width() - total);
        return;
    }
    // The last column is left out of the cap. Columns narrower than the limit keep their width,
    // and the total may still exceed the viewport.
    for (int column = 0; column + 1 < table->columnCount(); ++column)
        if (table->columnWidth(column) > MAX_COLUMN_WIDTH)
            table->setColumnWidth(column, MAX_COLUMN_WIDTH);
}

// Turning sorting on sorts the rows at once by the header's indicator, so this must come after the
// last cell is set. Row numbers from the fill no longer hold afterwards.
void end_fill(QTableWidget *table, bool sortable) {
    fit_columns(table);
    if (sortable)
        table->setSortingEnabled(true);
}

// The first row with the id wins. A value that is no id returns false without touching the
// selection.
bool select_row_by_id(QTableWidget *table, const QVariant &id) {
    const std::optional<qint64> wanted = item_data_id(id);
    if (!wanted)
        return false;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table_row_id(table, row) == wanted) {
            table->setCurrentCell(row, 0);
            table->selectRow(row);
            return true;
        }
    }
    return false;
}

}  // namespace payroll_ui
