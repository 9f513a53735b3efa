/*
 * Drives a screen of payout registers: filters and a register list on top, the totals and payment
 * rows of the current register below, and buttons that create, close, archive, delete, pay and
 * export. Data takes one path: reload reads the employers and registers, select_register sets the
 * current row, load_items fills the lower half and update_actions sets the buttons. The selection
 * lives in the tables' current rows and is resolved by id against the cached m_registers and
 * m_items. Actions that change data write through m_payouts and then go back through reload, so
 * the screen shows what was stored. m_filling keeps the list's handler quiet while rows are
 * rebuilt.
 */
#include "ui/tabs/payout_registers_section.h"

#include "platform/desktop_opener.h"
#include "errors.h"
#include "services/date_utils.h"
#include "services/storage_paths.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/payout_item_dialog.h"
#include "ui/dialogs/payout_register_dialog.h"
#include "ui/item_data_id.h"
#include "ui/message_box.h"
#include "ui/tabs/payroll_list_helpers.h"
#include "ui/ui_guard.h"
#include "ui/widgets/date_input.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/sort_key_item.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace payroll_ui;

namespace {

const QString CREATE_TITLE = QStringLiteral("Создание ведомости");

// Joins the two ends with " - " when both are present, returns the single one when the other is
// missing, and returns an empty string when neither is set.
QString period_text(const QVariant &start, const QVariant &end) {
    auto shown = [](const QVariant &value) {
        const QString text = value.isValid() && !value.isNull() ? value.toString().trimmed() : QString();
        if (text.isEmpty())
            return QString();
        const QString date = format_date_for_ui(text);
        // A value the formatter turns into nothing is shown as it was stored, so an odd date stays
        // visible instead of leaving the period blank.
        return date.isEmpty() ? text : date;
    };
    const QString a = shown(start);
    const QString b = shown(end);
    if (!a.isEmpty() && !b.isEmpty())
        return a + QStringLiteral(" - ") + b;
    return a.isEmpty() ? b : a;
}

// An invalid or null value is shown as "0", and so is text that does not read as a whole number,
// because toLongLong returns 0 for it.
QString count_text(const QVariant &value) {
    return QString::number(value.isValid() && !value.isNull() ? value.toLongLong() : 0);
}

}  // namespace

// Builds the screen from top to bottom and connects the table signals only after both tables and
// the buttons exist, since their handlers use them without null checks. With a first_fill other
// than WhileBuilt the tables stay empty until refresh_data is called.
PayoutRegistersSection::PayoutRegistersSection(QWidget *parent, FirstFill first_fill) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(SECTION_MARGINS);

    auto *params = new QGroupBox(QStringLiteral("Параметры ведомостей"), this);
    auto *params_row = new FlowLayout(params);
    params_row->setContentsMargins(GROUP_MARGINS);
    employer_filter = new QComboBox(params);
    employer_filter->setObjectName(QStringLiteral("employer_filter"));
    size_filter_combo(employer_filter);
    status_filter = new QComboBox(params);
    status_filter->setObjectName(QStringLiteral("status_filter"));
    // This item carries no data, so currentData() is an invalid QVariant when it is chosen;
    // fill_registers passes that on as "no status". The items added below carry the status text
    // itself as data.
    status_filter->addItem(QStringLiteral("Все статусы"));
    for (const QString &status : {PayoutService::REGISTER_STATUS_DRAFT, PayoutService::REGISTER_STATUS_CLOSED,
                                  PayoutService::REGISTER_STATUS_ARCHIVE})
        status_filter->addItem(status, status);
    period_start_filter = new DateInput(params);
    period_start_filter->setObjectName(QStringLiteral("period_start_filter"));
    size_date_field(period_start_filter);
    period_end_filter = new DateInput(params);
    period_end_filter->setObjectName(QStringLiteral("period_end_filter"));
    size_date_field(period_end_filter);
    params_row->addWidget(labelled_field(QStringLiteral("Работодатель"), employer_filter, params));
    params_row->addWidget(labelled_field(QStringLiteral("Статус"), status_filter, params));
    params_row->addWidget(labelled_field(QStringLiteral("Период с"), period_start_filter, params));
    params_row->addWidget(labelled_field(QStringLiteral("по"), period_end_filter, params));
    layout->addWidget(params);

    // The button's clicked(bool) flag is dropped by the inner lambda, so an action takes no
    // argument. The connection has this section as its context and ends with it.
    auto make_button = [this](QLayout *row, const QString &text, const QString &name, std::function<void()> action) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(name);
        row->addWidget(button);
        connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
        return button;
    };
    // Created without a parent; the section's layout takes ownership when addLayout is called
    // after the last button.
    auto *actions = new FlowLayout;
    create_button = make_button(actions, QStringLiteral("Создать ведомость"), QStringLiteral("create_button"),
                                [this] { create_register(); });
    close_button = make_button(actions, QStringLiteral("Закрыть ведомость"), QStringLiteral("close_button"),
                               [this] { close_register(); });
    archive_button = make_button(actions, QStringLiteral("Архивировать"), QStringLiteral("archive_button"),
                                 [this] { archive_register(); });
    delete_button =
        make_button(actions, QStringLiteral("Удалить"), QStringLiteral("delete_button"), [this] { delete_register(); });
    refresh_button =
        make_button(actions, QStringLiteral("Обновить"), QStringLiteral("refresh_button"), [this] { refresh_data(); });
    layout->addLayout(actions);

    auto *list_box = new QGroupBox(QStringLiteral("Список ведомостей"), this);
    auto *list_layout = new QVBoxLayout(list_box);
    list_layout->setContentsMargins(GROUP_MARGINS);
    registers_table = _create_table({QStringLiteral("ID"), QStringLiteral("Ведомость"), QStringLiteral("Работодатель"),
                                     QStringLiteral("Период"), QStringLiteral("Статус"), QStringLiteral("Сотрудников"),
                                     QStringLiteral("К выплате"), QStringLiteral("Выплачено"), QStringLiteral("Остаток")},
                                    list_box);
    registers_table->setObjectName(QStringLiteral("registers_table"));
    // Column 0 holds the id, so descending order puts register 12 above register 11.
    registers_table->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    // Room for a few registers however many payment rows there are below.
    registers_table->setMinimumHeight(registers_table->horizontalHeader()->sizeHint().height() +
                                      3 * registers_table->verticalHeader()->defaultSectionSize() +
                                      registers_table->horizontalScrollBar()->sizeHint().height() +
                                      2 * registers_table->frameWidth());
    list_layout->addWidget(registers_table);
    // The stretch factors 2 here and 3 on the payment rows share out the spare height: of 500
    // spare pixels about 200 go to this list and 300 to the payments, as long as the minimum
    // heights allow it.
    layout->addWidget(list_box, 2);

    auto *totals_box = new QGroupBox(QStringLiteral("Итоги ведомости"), this);
    auto *totals = new FlowLayout(totals_box);
    totals->setContentsMargins(GROUP_MARGINS);
    // Each key serves three times: as the label's object name, as its key in total_labels and as
    // the field name load_items reads from the register totals. The "_count" ending also decides
    // the format there, so a renamed key must still match the totals record.
    const std::pair<QString, QString> total_fields[] = {
        {QStringLiteral("Сотрудников всего"), QStringLiteral("employees_count")},
        {QStringLiteral("К выплате всего"), QStringLiteral("payable_total")},
        {QStringLiteral("Выплачено всего"), QStringLiteral("paid_total")},
        {QStringLiteral("Не выплачено"), QStringLiteral("unpaid_count")},
        {QStringLiteral("Частично выплачено"), QStringLiteral("partial_count")},
        {QStringLiteral("Остаток невыплаченного"), QStringLiteral("remaining_unpaid_total")}};
    for (const auto &[caption, key] : total_fields) {
        auto *value = new QLabel(QStringLiteral("-"), totals_box);
        value->setObjectName(key);
        value->setStyleSheet(QStringLiteral("font-weight: 600;"));
        totals->addWidget(labelled_field(caption, value, totals_box));
        total_labels.insert(key, value);
    }
    layout->addWidget(totals_box);

    auto *items_box = new QGroupBox(QStringLiteral("Строки выплат"), this);
    auto *items_layout = new QVBoxLayout(items_box);
    items_layout->setContentsMargins(GROUP_MARGINS);
    auto *item_actions = new FlowLayout;
    edit_payment_button = make_button(item_actions, QStringLiteral("Редактировать выплату"),
                                      QStringLiteral("edit_payment_button"), [this] { edit_payment(); });
    // Takes the same path as the edit button; only the title handed to the dialog differs.
    partial_payment_button =
        make_button(item_actions, QStringLiteral("Частичная выплата"), QStringLiteral("partial_payment_button"),
                    [this] { edit_payment(QStringLiteral("Частичная выплата")); });
    mark_paid_button = make_button(item_actions, QStringLiteral("Отметить выплаченным"),
                                   QStringLiteral("mark_paid_button"), [this] { mark_paid(); });
    // The exports share the row of the payment actions, which wraps on a narrow window.
    export_type_combo = new QComboBox(items_box);
    // The item data selects the table the service builds, while the visible caption becomes the
    // title of the exported document, so changing a caption changes the output too.
    export_type_combo->setObjectName(QStringLiteral("export_type_combo"));
    export_type_combo->addItem(QStringLiteral("Ведомость выплат за период"), EXPORT_REGISTER);
    export_type_combo->addItem(QStringLiteral("Свод по выплатам работодателя"), EXPORT_SUMMARY);
    export_type_combo->addItem(QStringLiteral("Невыплаченные суммы"), EXPORT_UNPAID);
    item_actions->addWidget(labelled_field(QStringLiteral("Тип выгрузки"), export_type_combo, items_box));
    export_docx_button = make_button(item_actions, QStringLiteral("Экспорт ведомости в DOCX"),
                                     QStringLiteral("export_docx_button"), [this] { export_docx(); });
    export_csv_button = make_button(item_actions, QStringLiteral("Экспорт ведомости в CSV"),
                                    QStringLiteral("export_csv_button"), [this] { export_csv(); });
    open_folder_button = make_button(item_actions, QStringLiteral("Открыть папку выгрузки"),
                                     QStringLiteral("open_folder_button"), [this] { open_exports_folder(); });
    items_layout->addLayout(item_actions);
    items_empty_label = new QLabel(QStringLiteral("Выберите ведомость, чтобы увидеть строки выплат."), items_box);
    items_empty_label->setObjectName(QStringLiteral("items_empty_label"));
    items_empty_label->setWordWrap(true);
    items_empty_label->setStyleSheet(QStringLiteral("color: %1;").arg(COLOR_MUTED));
    items_layout->addWidget(items_empty_label);
    items_table = _create_table({QStringLiteral("ID"), QStringLiteral("Работник"), QStringLiteral("Начислено"),
                                 QStringLiteral("Удержано"), QStringLiteral("К выплате"), QStringLiteral("Выплачено"),
                                 QStringLiteral("Остаток"), QStringLiteral("Статус"), QStringLiteral("Дата выплаты"),
                                 QStringLiteral("Способ выплаты"), QStringLiteral("Комментарий")},
                                items_box);
    items_table->setObjectName(QStringLiteral("items_table"));
    items_layout->addWidget(items_table, 1);
    layout->addWidget(items_box, 3);

    auto *note = new QLabel(QStringLiteral("Ведомости выплат отражают управленческий расчет сумм к выдаче по сотрудникам. "
                                           "Это не официальный бухгалтерский или налоговый расчет."),
                            this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(COLOR_MUTED));
    layout->addWidget(note);

    // The signal fires on a change of column as well as of row, so moving sideways within a
    // register also reads its payments again. While m_filling is set the change comes from the
    // code, and the filling functions call load_items themselves.
    connect(registers_table, &QTableWidget::currentCellChanged, this, [this] {
        if (m_filling)
            return;
        run(QStringLiteral("Не удалось загрузить строки выплат."), [this] { load_items(); });
    });
    // Moving between payments changes only which buttons are enabled; nothing is read from the
    // database.
    connect(items_table, &QTableWidget::currentCellChanged, this, [this] { update_actions(); });
    // A double click arrives even when the edit button is disabled, so edit_payment relies on
    // item_for_payment to turn away registers that are not drafts.
    connect(items_table, &QTableWidget::cellDoubleClicked, this, [this] { edit_payment(); });
    if (first_fill == FirstFill::WhileBuilt)
        refresh_data();
}

// Passes the action to guard with this section's title and drops the result. An action that must
// know whether it succeeded calls guard itself, as export_register does.
void PayoutRegistersSection::run(const QString &first_line, const std::function<void()> &action) {
    guard(this, TITLE, first_line, action);
}

// With no id given and keep_selection true, the current register stays selected, or the first one
// read is chosen when none was current.
void PayoutRegistersSection::refresh_data() {
    run(QStringLiteral("Не удалось обновить ведомости."), [this] { reload(std::nullopt, true); });
}

// Picks the register to select in this order: select_id, then, only with keep_selection, the
// remembered one, then the first one read. A remembered id that the filters now exclude does not
// fall back to the first: if 7 was current and only 3 and 5 are listed, nothing is selected.
void PayoutRegistersSection::reload(std::optional<qint64> select_id, bool keep_selection) {
    // Must be read before fill_registers, which leaves the table without a current row.
    const std::optional<qint64> remembered = current_table_row_id(registers_table);
    // The employer filter is refilled before the registers are read because fill_registers takes
    // its condition from this combo. The present choice is read as an argument, before the items
    // are replaced.
    _populate_combo(employer_filter, QStringLiteral("Все работодатели"), m_employers.get_options(),
                    employer_filter->currentData());
    fill_registers();
    std::optional<qint64> wanted = select_id;
    if (!wanted && keep_selection) {
        wanted = remembered;
        // First means first in the order the repository returned, which need not be the top row
        // once the table is sorted.
        if (!wanted && !m_registers.isEmpty())
            wanted = item_data_id(m_registers.first().value(QStringLiteral("id")));
    }
    select_register(wanted);
}

// Reads the registers that match the filters and rebuilds the list. It leaves no row current and
// does not touch the payments, so the caller has to follow it with select_register, as reload
// does.
void PayoutRegistersSection::fill_registers() {
    QVariantMap filters{{QStringLiteral("employer_id"), employer_filter->currentData()},
                        {QStringLiteral("status"), status_filter->currentData()},
                        {QStringLiteral("period_start"), _optional_filter_date(period_start_filter)},
                        {QStringLiteral("period_end"), _optional_filter_date(period_end_filter)}};
    // The query comes before m_filling is set and before the table is cleared, so if it throws,
    // the old rows and the cached list still belong together.
    m_registers = m_registers_repo.get_all(given_filters(filters));
    m_filling = true;
    const QSignalBlocker blocker(registers_table);
    begin_fill(registers_table);
    registers_table->clearContents();
    registers_table->setRowCount(int(m_registers.size()));
    for (int row = 0; row < m_registers.size(); ++row) {
        const QVariantMap &r = m_registers.at(row);
        // Drafts get the warning colour and closed registers the success colour; an archived
        // register and an unknown status both end up muted.
        const QString status = folded(r.value(QStringLiteral("status")));
        const QString color = status == PayoutService::REGISTER_STATUS_DRAFT    ? COLOR_WARNING
                              : status == PayoutService::REGISTER_STATUS_CLOSED ? COLOR_SUCCESS
                                                                                : COLOR_MUTED;
        const qint64 count = r.value(QStringLiteral("employees_count")).toLongLong();
        // The order must follow the nine headers given in the constructor, and the loop bound
        // below has to change with them. The table takes ownership of the items. The period cell
        // shows both dates but has the normalised start date as its sort key, and the head count
        // has a numeric key, so 9 comes before 10 where plain text would put 10 first.
        QTableWidgetItem *cells[] = {
            id_cell(r.value(QStringLiteral("id"))),
            text_cell(r.value(QStringLiteral("register_title"))),
            text_cell(r.value(QStringLiteral("employer_name"))),
            new SortKeyItem(period_text(r.value(QStringLiteral("period_start")), r.value(QStringLiteral("period_end"))),
                            normalize_date_for_storage(r.value(QStringLiteral("period_start")))),
            painted(text_cell(r.value(QStringLiteral("status"))), color),
            right_aligned(SortKeyItem::number(QString::number(count), double(count))),
            right_aligned(money_cell(r.value(QStringLiteral("payable_total")))),
            right_aligned(money_cell(r.value(QStringLiteral("paid_total")))),
            right_aligned(money_cell(r.value(QStringLiteral("remaining_total"))))};
        for (int column = 0; column < 9; ++column)
            registers_table->setItem(row, column, cells[column]);
    }
    end_fill(registers_table, true);
    // Clears the current cell so that a row left over from the rebuild does not pass for the
    // user's choice; select_register sets the wanted one.
    registers_table->setCurrentCell(-1, -1);
    m_filling = false;
}

// Makes the register current and loads its payments. An empty id, or one that is not listed,
// clears the selection, and load_items then shows the empty state. It reloads even when the same
// register is chosen again, which is how changed payments reach the lower table.
void PayoutRegistersSection::select_register(std::optional<qint64> id) {
    m_filling = true;
    {
        // Signals are blocked during the change and load_items is called once at the end, whether
        // or not the row actually moved.
        const QSignalBlocker blocker(registers_table);
        if (!id || !select_row_by_id(registers_table, QVariant::fromValue<qint64>(*id))) {
            // Qt keeps the selection and the current cell separately, so both are reset; the
            // lookups in this class go by the table's current row.
            registers_table->clearSelection();
            registers_table->setCurrentCell(-1, -1);
        }
    }
    m_filling = false;
    load_items();
}

// Looks the record up by id, not by row number, because sorting makes the table's order differ
// from that of m_registers. The result is a copy, so it stays usable after a reload replaces the
// list.
std::optional<QVariantMap> PayoutRegistersSection::selected_register() const {
    const std::optional<qint64> id = current_table_row_id(registers_table);
    if (!id)
        return std::nullopt;
    // A record without a readable id gives an empty optional here and cannot match, because id is
    // known to hold a value.
    for (const QVariantMap &r : m_registers)
        if (item_data_id(r.value(QStringLiteral("id"))) == id)
            return r;
    return std::nullopt;
}

// The same lookup for payments. m_items and the rows of items_table are replaced together in
// load_items, so an id taken from the table is expected in this list.
std::optional<QVariantMap> PayoutRegistersSection::selected_item() const {
    const std::optional<qint64> id = current_table_row_id(items_table);
    if (!id)
        return std::nullopt;
    for (const QVariantMap &item : m_items)
        if (item_data_id(item.value(QStringLiteral("id"))) == id)
            return item;
    return std::nullopt;
}

// Rebuilds the lower half for the current register. The old payments are dropped before the new
// ones are read, so a failed read leaves an empty table and not the payments of another register.
void PayoutRegistersSection::load_items() {
    const std::optional<QVariantMap> selected = selected_register();
    m_items.clear();
    // Held until the function returns, so update_actions does not run through the signal while
    // rows change; for that reason both ways out call it directly.
    const QSignalBlocker blocker(items_table);
    items_table->clearContents();
    items_table->setRowCount(0);
    if (!selected) {
        for (QLabel *label : std::as_const(total_labels))
            label->setText(QStringLiteral("-"));
        items_table->setVisible(false);
        items_empty_label->setVisible(true);
        update_actions();
        return;
    }
    // The fallback 0 is not reached, since selected_register returns only records whose id could
    // be read.
    const qint64 id = item_data_id(selected->value(QStringLiteral("id"))).value_or(0);
    m_items = m_items_repo.get_all({{QStringLiteral("payout_register_id"), id}});
    items_table->setRowCount(int(m_items.size()));
    for (int row = 0; row < m_items.size(); ++row) {
        const QVariantMap &item = m_items.at(row);
        // Paid rows get the success colour and partly paid ones the warning colour; anything else,
        // an unknown status included, is marked as danger.
        const QString status = folded(item.value(QStringLiteral("payment_status")));
        const QString color = status == PayoutService::PAYMENT_STATUS_PAID      ? COLOR_SUCCESS
                              : status == PayoutService::PAYMENT_STATUS_PARTIAL ? COLOR_WARNING
                                                                                : COLOR_DANGER;
        // Eleven cells in the order of the headers given to items_table in the constructor; the
        // array, the headers and the loop bound below must be changed together.
        QTableWidgetItem *cells[] = {id_cell(item.value(QStringLiteral("id"))),
                                     text_cell(item.value(QStringLiteral("employee_full_name"))),
                                     right_aligned(money_cell(item.value(QStringLiteral("accrued_total")))),
                                     right_aligned(money_cell(item.value(QStringLiteral("deductions_total")))),
                                     right_aligned(money_cell(item.value(QStringLiteral("payable_amount")))),
                                     right_aligned(money_cell(item.value(QStringLiteral("paid_amount")))),
                                     right_aligned(money_cell(item.value(QStringLiteral("remaining_unpaid_amount")))),
                                     painted(text_cell(item.value(QStringLiteral("payment_status"))), color),
                                     date_cell(item.value(QStringLiteral("payment_date"))),
                                     text_cell(item.value(QStringLiteral("payment_method"))),
                                     text_cell(item.value(QStringLiteral("comment")))};
        for (int column = 0; column < 11; ++column)
            items_table->setItem(row, column, cells[column]);
    }
    fit_columns(items_table);
    // A register without payments shows the label in place of an empty table, just as no selection
    // does, but its totals are still filled in below.
    items_table->setVisible(!m_items.isEmpty());
    items_empty_label->setVisible(m_items.isEmpty());
    // The totals come from the service and are not added up from the rows shown above.
    const QVariantMap totals = m_payouts.get_register_totals(id).to_record();
    for (auto it = total_labels.constBegin(); it != total_labels.constEnd(); ++it) {
        // The key's ending picks the format: "unpaid_count" is written as a plain number,
        // "paid_total" as money.
        const bool count = it.key().endsWith(QStringLiteral("_count"));
        it.value()->setText(count ? count_text(totals.value(it.key())) : _format_money(totals.value(it.key())));
    }
    update_actions();
}

// Only a draft can have its payments changed; with no register selected the answer is false.
// update_actions and item_for_payment both rely on this one test.
bool PayoutRegistersSection::editable() const {
    const std::optional<QVariantMap> selected = selected_register();
    return selected && folded(selected->value(QStringLiteral("status"))) == PayoutService::REGISTER_STATUS_DRAFT;
}

// Closing needs a draft, archiving, deleting and exporting need just a register, and the payment
// buttons need a draft and a current payment. With a closed register and a payment row chosen,
// archive and export are enabled while close and edit are not. It must run after a change to
// either selection.
void PayoutRegistersSection::update_actions() {
    const bool any = selected_register().has_value();
    const bool draft = editable();
    close_button->setEnabled(any && draft);
    archive_button->setEnabled(any);
    delete_button->setEnabled(any);
    export_docx_button->setEnabled(any);
    export_csv_button->setEnabled(any);
    const bool item = draft && selected_item().has_value();
    edit_payment_button->setEnabled(item);
    partial_payment_button->setEnabled(item);
    mark_paid_button->setEnabled(item);
}

// Opens the dialog prefilled from the filters and stores from inside it. The callback reports back
// through two variables: existing is set when the user prefers a register already there, created
// is non-zero when a new one was made, and neither is set when the user cancelled at the question.
void PayoutRegistersSection::create_register() {
    run(QStringLiteral("Не удалось создать ведомость."), [this] {
        const auto employer = current_combo_id(employer_filter);
        PayoutRegisterDialog dialog(this, {{QStringLiteral("employer_id"),
                                            employer ? QVariant::fromValue<qint64>(*employer) : QVariant()},
                                           {QStringLiteral("period_start"), _optional_filter_date(period_start_filter)},
                                           {QStringLiteral("period_end"), _optional_filter_date(period_end_filter)}});
        // Created while the dialog is still open, so that a failure keeps what was typed.
        std::optional<qint64> existing;
        qint64 created = 0;
        const bool accepted = run_and_store(dialog, TITLE, QStringLiteral("Не удалось создать ведомость."), [&] {
            // The callback can run again after a failed attempt kept the dialog open, so results
            // of the earlier attempt are cleared first.
            existing.reset();
            created = 0;
            const QVariantMap data = dialog.get_data();
            const qint64 employer_id = item_data_id(data.value(QStringLiteral("employer_id"))).value_or(0);
            const QString start = data.value(QStringLiteral("period_start")).toString();
            const QString end = data.value(QStringLiteral("period_end")).toString();
            if (const std::optional<Record> similar = m_registers_repo.find_similar(employer_id, start, end)) {
                const QMessageBox::StandardButton answer = MessageBox::question_with_cancel(
                    &dialog, CREATE_TITLE,
                    QStringLiteral("Похожая ведомость за этот период уже существует.\n\n"
                                   "Да - открыть существующую\nНет - создать новую\nОтмена - отменить действие"));
                if (answer == QMessageBox::Yes) {
                    // Leaving here creates nothing; the code after the dialog selects the found
                    // register instead.
                    existing = item_data_id(similar->value(QStringLiteral("id")));
                    return;
                }
                // Cancelling or closing the question leaves both results unset, and the check of
                // created further down then ends the action without a reload or a message.
                if (answer != QMessageBox::No)
                    return;
            }
            try {
                created = m_payouts.create_register(employer_id, data.value(QStringLiteral("employer_name")).toString(),
                                                    start, end, data.value(QStringLiteral("register_title")).toString(),
                                                    data.value(QStringLiteral("comment")).toString());
            } catch (const InvalidArgumentError &e) {
                // An invalid input is explained with the error's own message, and the dialog stays
                // open so the entries can be corrected. Other errors pass on to run_and_store.
                MessageBox::information(&dialog, CREATE_TITLE, e.message());
                dialog.keep_open();
            }
        });
        if (!accepted)
            return;
        if (existing) {
            reload(existing, false);
            return;
        }
        if (created == 0)
            return;
        // The filters still apply: with the list limited to one employer, a register just created
        // for another is not listed and nothing is selected. The reload precedes the message, so
        // the list is already up to date behind it.
        reload(created, false);
        MessageBox::information(this, CREATE_TITLE, QStringLiteral("Ведомость выплат успешно создана."));
    });
}

// Checks the status again although the button is enabled only for drafts, and gives closed and
// archived registers different messages. Once closed, a register fails editable(), so its payments
// can no longer be changed from this screen.
void PayoutRegistersSection::close_register() {
    run(QStringLiteral("Не удалось закрыть ведомость."), [this] {
        const std::optional<QVariantMap> selected = selected_register();
        if (!selected) {
            MessageBox::information(this, TITLE, QStringLiteral("Выберите ведомость."));
            return;
        }
        const QString status = folded(selected->value(QStringLiteral("status")));
        if (status == PayoutService::REGISTER_STATUS_CLOSED) {
            MessageBox::information(this, TITLE, QStringLiteral("Ведомость уже закрыта."));
            return;
        }
        if (status == PayoutService::REGISTER_STATUS_ARCHIVE) {
            MessageBox::information(this, TITLE, QStringLiteral("Архивную ведомость нельзя закрыть повторно."));
            return;
        }
        if (!MessageBox::question(
                this, QStringLiteral("Закрытие ведомости"),
                QStringLiteral("Закрыть выбранную ведомость? После этого редактирование выплат будет недоступно.")))
            return;
        const qint64 id = item_data_id(selected->value(QStringLiteral("id"))).value_or(0);
        m_payouts.set_register_status(id, PayoutService::REGISTER_STATUS_CLOSED);
        // Selects the same register again so its new status and disabled buttons show. If the
        // status filter is set to drafts, the register drops out of the list and the lower half
        // goes empty.
        reload(id, false);
    });
}

// Unlike closing, this makes no check of the status, so a draft can go to the archive without
// being closed first. Its payments are then no longer editable here.
void PayoutRegistersSection::archive_register() {
    run(QStringLiteral("Не удалось архивировать ведомость."), [this] {
        const std::optional<QVariantMap> selected = selected_register();
        if (!selected) {
            MessageBox::information(this, TITLE, QStringLiteral("Выберите ведомость."));
            return;
        }
        if (!MessageBox::question(this, QStringLiteral("Архивация ведомости"),
                                  QStringLiteral("Перевести выбранную ведомость в архив?")))
            return;
        const qint64 id = item_data_id(selected->value(QStringLiteral("id"))).value_or(0);
        m_payouts.set_register_status(id, PayoutService::REGISTER_STATUS_ARCHIVE);
        reload(id, false);
    });
}

void PayoutRegistersSection::delete_register() {
    run(QStringLiteral("Не удалось удалить ведомость."), [this] {
        const std::optional<QVariantMap> selected = selected_register();
        if (!selected) {
            MessageBox::information(this, TITLE, QStringLiteral("Выберите ведомость."));
            return;
        }
        if (!MessageBox::question(this, QStringLiteral("Удаление ведомости"),
                                  QStringLiteral("Удалить выбранную ведомость вместе со строками выплат?")))
            return;
        m_payouts.delete_register(item_data_id(selected->value(QStringLiteral("id"))).value_or(0));
        // Passing false keeps the first register from being selected in place of the deleted one,
        // so the next action needs a deliberate choice.
        reload(std::nullopt, false);
    });
}

// The common gate for editing and marking as paid: it tells the user why a payment cannot be
// changed and returns an empty optional, or returns a copy of the payment. The missing row is
// reported before the status, so a closed register with no row chosen asks for a row first.
std::optional<QVariantMap> PayoutRegistersSection::item_for_payment() {
    const std::optional<QVariantMap> item = selected_item();
    if (!selected_register() || !item) {
        MessageBox::information(this, TITLE, QStringLiteral("Выберите строку выплаты."));
        return std::nullopt;
    }
    if (!editable()) {
        MessageBox::information(this, TITLE, QStringLiteral("Редактирование доступно только для черновика."));
        return std::nullopt;
    }
    return item;
}

void PayoutRegistersSection::edit_payment(const QString &dialog_title) {
    run(QStringLiteral("Не удалось сохранить выплату."), [this, dialog_title] {
        const std::optional<QVariantMap> item = item_for_payment();
        if (!item)
            return;
        // Taken before the reload, which clears the list's current row; the id is needed to return
        // to the same register.
        const qint64 register_id = current_table_row_id(registers_table).value_or(0);
        const qint64 item_id = item_data_id(item->value(QStringLiteral("id"))).value_or(0);
        PayoutItemDialog dialog(*item, this, dialog_title);
        // The callback refers to item_id and dialog by reference, which holds because both are
        // locals that outlive the dialog's run. The data is read from the dialog at the moment of
        // storing.
        dialog.set_store(TITLE, QStringLiteral("Не удалось сохранить выплату."),
                         [&] { m_payouts.update_payout_item(item_id, dialog.get_data()); });
        if (!DialogRunner::accepted(dialog))
            return;
        // A full reload is needed because a payment also changes the paid and remaining sums in
        // the register list. The register is selected again, but the payment row is not.
        reload(register_id, false);
    });
}

// Goes through the same gate as edit_payment but asks only for confirmation; the service gets just
// the row id and no amount from this screen.
void PayoutRegistersSection::mark_paid() {
    run(QStringLiteral("Не удалось отметить выплату."), [this] {
        const std::optional<QVariantMap> item = item_for_payment();
        if (!item)
            return;
        if (!MessageBox::question(this, QStringLiteral("Отметить выплаченным"),
                                  QStringLiteral("Отметить выбранную строку как выплаченную полностью?")))
            return;
        const qint64 register_id = current_table_row_id(registers_table).value_or(0);
        m_payouts.mark_paid(item_data_id(item->value(QStringLiteral("id"))).value_or(0));
        reload(register_id, false);
    });
}

void PayoutRegistersSection::export_docx() { export_register(true); }

void PayoutRegistersSection::export_csv() { export_register(false); }

// Both formats use the same table, title, dates and employer, and docx only picks the writer. The
// register's status is not checked, so closed and archived ones can be exported too.
void PayoutRegistersSection::export_register(bool docx) {
    const std::optional<QVariantMap> selected = selected_register();
    if (!selected) {
        MessageBox::information(this, TITLE, QStringLiteral("Выберите ведомость для выгрузки."));
        return;
    }
    QString type = export_type_combo->currentData().toString();
    if (type.isEmpty())
        type = EXPORT_REGISTER;
    const QString title = export_type_combo->currentText();
    const qint64 id = item_data_id(selected->value(QStringLiteral("id"))).value_or(0);
    ExportTable table;
    QString path;
    bool empty = false;
    // Uses guard directly because its result decides whether a closing message is shown; after a
    // failure the function ends without a second one.
    const bool written = guard(this, TITLE, QStringLiteral("Не удалось создать выгрузку."), [&] {
        table = m_payouts.get_export_payload(id, type);
        // A table without headers or without rows writes no file. Returning from the callback
        // still counts as success, so the empty flag is what separates this case from a finished
        // export.
        if (table.headers.isEmpty() || table.rows.isEmpty()) {
            empty = true;
            return;
        }
        // The dates are passed as stored in the record, without the display formatting that
        // period_text applies.
        const QString start = selected->value(QStringLiteral("period_start")).toString();
        const QString end = selected->value(QStringLiteral("period_end")).toString();
        const QString subject = selected->value(QStringLiteral("employer_name")).toString();
        path = docx ? m_export.export_to_docx(title, table.headers, table.rows, start, end, subject)
                    : m_export.export_to_csv(title, table.headers, table.rows, start, end, subject);
    });
    if (!written)
        return;
    if (empty)
        MessageBox::information(this, TITLE, QStringLiteral("Нет данных для выбранной выгрузки."));
    else
        MessageBox::information(this, TITLE, QStringLiteral("Выгрузка успешно создана:\n%1").arg(path));
}

// Opens the root export folder, whatever was exported last; it does not depend on a selected
// register.
void PayoutRegistersSection::open_exports_folder() {
    run(QStringLiteral("Не удалось открыть папку выгрузки."),
        [this] { desktop_opener()->open_folder(get_exports_root()); });
}
