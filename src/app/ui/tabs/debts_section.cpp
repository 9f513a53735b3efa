/*
 * Lists worker debts under three filters and runs the four debt actions on them. The constructor
 * builds the filters and buttons; filter values then go through build_filters to fetch_rows, and a
 * fetched record becomes table cells in row_cells. Add, edit and repay hand a dialog a callback
 * that writes through m_service, while archiving writes after a yes/no question. All four run
 * inside run_action with their own failure text, and data_changed is called only after an accepted
 * dialog or a completed archive call.
 */
#include "ui/tabs/debts_section.h"

#include "repositories/employee_debt_repository.h"
#include "services/money_utils.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/employee_debt_dialog.h"
#include "ui/dialogs/payroll_adjustment_dialog.h"
#include "ui/item_data_id.h"
#include "ui/message_box.h"
#include "ui/tabs/payroll_list_helpers.h"

#include <QComboBox>

using namespace payroll_ui;

// The ten headers fix the column order that row_cells must follow. The combos are created before
// the optional first fill because build_filters dereferences them.
DebtsSection::DebtsSection(Callback on_data_changed, QWidget *parent, FirstFill first_fill)
    : PayrollListSection(TITLE,
                         {QStringLiteral("ID"), QStringLiteral("Работник"), QStringLiteral("Работодатель"),
                          QStringLiteral("Наименование долга"), QStringLiteral("Тип"), QStringLiteral("Дата начала"),
                          QStringLiteral("Сумма долга"), QStringLiteral("Погашено"), QStringLiteral("Остаток"),
                          QStringLiteral("Статус")},
                         false, std::move(on_data_changed), parent) {
    employee_filter = add_filter_combo(QStringLiteral("Работник"), QStringLiteral("employee_filter"));
    employer_filter = add_filter_combo(QStringLiteral("Работодатель"), QStringLiteral("employer_filter"));
    status_filter = add_filter_combo(QStringLiteral("Статус"), QStringLiteral("status_filter"));
    // This entry is added without item data, so currentData() gives an invalid QVariant for it,
    // while a real status carries its own text as data and is filtered by that.
    status_filter->addItem(QStringLiteral("Все статусы"));
    for (const QString &status : EmployeeDebtDialog::DEBT_STATUSES)
        status_filter->addItem(status, status);
    add_action(QStringLiteral("Добавить долг"), QStringLiteral("add_button"), [this] { add_debt(); });
    add_action(QStringLiteral("Редактировать"), QStringLiteral("edit_button"), [this] { edit_debt(); });
    add_action(QStringLiteral("Погасить частично / полностью"), QStringLiteral("repay_button"),
               [this] { repay_debt(); });
    add_action(QStringLiteral("Архивировать"), QStringLiteral("archive_button"), [this] { archive_debt(); });
    add_action(QStringLiteral("Обновить"), QStringLiteral("refresh_button"), [this] { refresh_data(); });
    // Comes last, when the filters and buttons exist. With another FirstFill value the list stays
    // unfilled here and the first refresh_data has to come from outside the constructor.
    if (first_fill == FirstFill::WhileBuilt)
        refresh_data();
}

// Passes on item data rather than the visible text, so employee and employer filter by what their
// lists store and namesakes stay apart. The keys are the names the repository query is given.
SettlementFilters DebtsSection::build_filters() const {
    return {{QStringLiteral("employee_id"), employee_filter->currentData()},
            {QStringLiteral("employer_id"), employer_filter->currentData()},
            {QStringLiteral("status"), status_filter->currentData()}};
}

RecordList DebtsSection::fetch_rows(const SettlementFilters &filters) const {
    return EmployeeDebtRepository().get_all(given_filters(filters));
}

std::optional<QVariantMap> DebtsSection::read_record(qint64 id) const {
    return EmployeeDebtRepository().get_by_id(id);
}

// Returns one cell per header, in the constructor's order; a column added there needs its cell
// here at the same position.
QList<QTableWidgetItem *> DebtsSection::row_cells(const QVariantMap &row) const {
    const QString status = folded(row.value(QStringLiteral("status")));
    // Compares the folded status, not the raw text. Whatever is neither repaid nor archived, an
    // empty status included, gets the warning colour.
    const QString status_color = status == SettlementService::DEBT_STATUS_REPAID    ? COLOR_SUCCESS
                                 : status == SettlementService::DEBT_STATUS_ARCHIVE ? COLOR_MUTED
                                                                                    : COLOR_WARNING;
    // A remainder of 500 is painted with the danger colour; 0 or a negative amount passes an empty
    // colour name instead.
    const bool remains = read_money(row.value(QStringLiteral("remaining_amount"))) > 0;
    return {id_cell(row.value(QStringLiteral("id"))),
            text_cell(row.value(QStringLiteral("employee_full_name"))),
            text_cell(row.value(QStringLiteral("employer_name"))),
            text_cell(row.value(QStringLiteral("debt_title"))),
            text_cell(row.value(QStringLiteral("debt_type"))),
            date_cell(row.value(QStringLiteral("start_date"))),
            right_aligned(money_cell(row.value(QStringLiteral("original_amount")))),
            right_aligned(money_cell(row.value(QStringLiteral("repaid_amount")))),
            painted(right_aligned(money_cell(row.value(QStringLiteral("remaining_amount")))),
                    remains ? COLOR_DANGER : QString()),
            painted(text_cell(row.value(QStringLiteral("status"))), status_color)};
}

// The store callback refers to the local dialog by reference and reads its data when called, so it
// must not outlive this lambda.
void DebtsSection::add_debt() {
    run_action(QStringLiteral("Не удалось добавить долг."), [this] {
        EmployeeDebtDialog dialog(this);
        dialog.set_store(TITLE, QStringLiteral("Не удалось сохранить долг."),
                         [&] { m_service.create_debt(dialog.get_data()); });
        if (DialogRunner::accepted(dialog))
            data_changed();
    });
}

void DebtsSection::edit_debt() {
    run_action(QStringLiteral("Не удалось изменить долг."), [this] {
        const std::optional<QVariantMap> record = record_or_inform(QStringLiteral("Выберите запись для редактирования."));
        // Without a record the action ends here: no dialog opens and data_changed is not called.
        if (!record)
            return;
        const qint64 id = item_data_id(record->value(QStringLiteral("id"))).value_or(0);
        EmployeeDebtDialog dialog(this, *record);
        // Writes under the id taken from the record before the dialog opened, so the target does
        // not depend on what the form returns or on a later change of selection.
        dialog.set_store(TITLE, QStringLiteral("Не удалось сохранить долг."),
                         [&] { m_service.update_debt(id, dialog.get_data()); });
        if (DialogRunner::accepted(dialog))
            data_changed();
    });
}

// A repayment is stored as a payroll adjustment linked to the debt; this method does not itself
// change the debt's amounts. An archived debt is refused first, so one with nothing left to pay
// gets the archive message rather than the one about the remainder.
void DebtsSection::repay_debt() {
    run_action(QStringLiteral("Не удалось погасить долг."), [this] {
        const std::optional<QVariantMap> record = record_or_inform(QStringLiteral("Выберите долг для погашения."));
        if (!record)
            return;
        if (folded(record->value(QStringLiteral("status"))) == SettlementService::DEBT_STATUS_ARCHIVE) {
            MessageBox::warning(this, TITLE, QStringLiteral("Архивный долг нельзя погашать из этого экрана."));
            return;
        }
        // A remainder of 0 or below stops here; a positive one, however small, goes on to the
        // dialog.
        if (read_money(record->value(QStringLiteral("remaining_amount"))) <= 0) {
            MessageBox::information(this, TITLE, QStringLiteral("У выбранного долга уже нет остатка."));
            return;
        }
        // Starts the adjustment with the debt's worker and employer, the repayment type and
        // linked_debt_id, the link back to this debt. For a debt titled "Аванс" the comment begins
        // as "Погашение долга: Аванс".
        const QVariantMap preset{
            {QStringLiteral("employee_id"), record->value(QStringLiteral("employee_id"))},
            {QStringLiteral("employer_id"), record->value(QStringLiteral("employer_id"))},
            {QStringLiteral("adjustment_type"), SettlementService::ADJUSTMENT_DEBT_REPAYMENT},
            {QStringLiteral("linked_debt_id"), record->value(QStringLiteral("id"))},
            {QStringLiteral("comment"),
             QStringLiteral("Погашение долга: %1").arg(record->value(QStringLiteral("debt_title")).toString())}};
        // The empty second argument and the separate preset keep these values apart from a stored
        // record: the dialog makes a new adjustment, saved by create_adjustment.
        PayrollAdjustmentDialog dialog(this, {}, preset);
        dialog.set_store(TITLE, QStringLiteral("Не удалось сохранить погашение."),
                         [&] { m_service.create_adjustment(dialog.get_data()); });
        if (DialogRunner::accepted(dialog))
            data_changed();
    });
}

void DebtsSection::archive_debt() {
    run_action(QStringLiteral("Не удалось архивировать долг."), [this] {
        const std::optional<QVariantMap> record = record_or_inform(QStringLiteral("Выберите долг для архивации."));
        if (!record)
            return;
        const qint64 id = item_data_id(record->value(QStringLiteral("id"))).value_or(0);
        // Declining returns before the write, so neither the debt nor the lists change. An
        // exception from archive_debt likewise skips data_changed.
        if (!MessageBox::question(
                this, QStringLiteral("Архивация долга"),
                QStringLiteral("Перевести долг «%1» в архив?").arg(record->value(QStringLiteral("debt_title")).toString())))
            return;
        m_service.archive_debt(id);
        data_changed();
    });
}
