/*
 * Shows payroll adjustments as a filtered list and lets the user add, edit and delete them.
 * build_filters gathers the filter values under the repository's keys, fetch_rows passes them on,
 * and row_cells turns one record into table cells. Records are read through the repository, while
 * changes go through m_service. data_changed() follows an accepted dialog or a completed delete; a
 * cancelled dialog or a declined question ends the action without it.
 */
#include "ui/tabs/adjustments_section.h"

#include "repositories/payroll_adjustment_repository.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/payroll_adjustment_dialog.h"
#include "ui/item_data_id.h"
#include "ui/message_box.h"
#include "ui/tabs/payroll_list_helpers.h"
#include "ui/widgets/date_input.h"

#include <QComboBox>

using namespace payroll_ui;

AdjustmentsSection::AdjustmentsSection(Callback on_data_changed, QWidget *parent, FirstFill first_fill)
    : PayrollListSection(TITLE,
                         {QStringLiteral("ID"), QStringLiteral("Дата"), QStringLiteral("Работник"),
                          QStringLiteral("Работодатель"), QStringLiteral("Тип"), QStringLiteral("Сумма"),
                          QStringLiteral("Связанный долг"), QStringLiteral("Комментарий")},
                         false, std::move(on_data_changed), parent) {
    employee_filter = add_filter_combo(QStringLiteral("Работник"), QStringLiteral("employee_filter"));
    employer_filter = add_filter_combo(QStringLiteral("Работодатель"), QStringLiteral("employer_filter"));
    type_filter = add_filter_combo(QStringLiteral("Тип"), QStringLiteral("type_filter"));
    // Added without item data, so while it is chosen currentData() is an invalid QVariant, which
    // stands for no type at all.
    type_filter->addItem(QStringLiteral("Все типы"));
    // The type's text is both the label and the data, so the filter passes on the same string that
    // is shown.
    for (const QString &type : PayrollAdjustmentDialog::ADJUSTMENT_TYPES)
        type_filter->addItem(type, type);
    date_from_filter = add_filter_date(QStringLiteral("Период с"), QStringLiteral("date_from_filter"));
    date_to_filter = add_filter_date(QStringLiteral("по"), QStringLiteral("date_to_filter"));
    add_action(QStringLiteral("Добавить"), QStringLiteral("add_button"), [this] { add_adjustment(); });
    add_action(QStringLiteral("Редактировать"), QStringLiteral("edit_button"), [this] { edit_adjustment(); });
    add_action(QStringLiteral("Удалить"), QStringLiteral("delete_button"), [this] { delete_adjustment(); });
    add_action(QStringLiteral("Обновить"), QStringLiteral("refresh_button"), [this] { refresh_data(); });
    // The fill comes last because build_filters dereferences each of the filter widgets made
    // above. With any other value the constructor reads no rows, and the list waits for a later
    // refresh.
    if (first_fill == FirstFill::WhileBuilt)
        refresh_data();
}

SettlementFilters AdjustmentsSection::build_filters() const {
    return {{QStringLiteral("employee_id"), employee_filter->currentData()},
            {QStringLiteral("employer_id"), employer_filter->currentData()},
            {QStringLiteral("adjustment_type"), type_filter->currentData()},
            {QStringLiteral("date_from"), _optional_filter_date(date_from_filter)},
            {QStringLiteral("date_to"), _optional_filter_date(date_to_filter)}};
}

RecordList AdjustmentsSection::fetch_rows(const SettlementFilters &filters) const {
    return PayrollAdjustmentRepository().get_all(given_filters(filters));
}

std::optional<QVariantMap> AdjustmentsSection::read_record(qint64 id) const {
    return PayrollAdjustmentRepository().get_by_id(id);
}

QList<QTableWidgetItem *> AdjustmentsSection::row_cells(const QVariantMap &row) const {
    const QString type = row.value(QStringLiteral("adjustment_type")).toString();
    // Two types count as accruals and get the success colour. Any other type, an empty or unknown
    // one included, gets the warning colour, so a new kind of accrual has to be added here.
    const bool accrual =
        type == SettlementService::ADJUSTMENT_BONUS || type == SettlementService::ADJUSTMENT_OTHER_ACCRUAL;
    // The cells must stay in the order of the headings given to the constructor, eight of each; a
    // new column needs a change in both places.
    return {id_cell(row.value(QStringLiteral("id"))),
            date_cell(row.value(QStringLiteral("adjustment_date"))),
            text_cell(row.value(QStringLiteral("employee_full_name"))),
            text_cell(row.value(QStringLiteral("employer_name"))),
            text_cell(row.value(QStringLiteral("adjustment_type"))),
            painted(right_aligned(money_cell(row.value(QStringLiteral("amount")))),
                    accrual ? COLOR_SUCCESS : COLOR_WARNING),
            text_cell(row.value(QStringLiteral("linked_debt_title"))),
            text_cell(row.value(QStringLiteral("comment")))};
}

void AdjustmentsSection::add_adjustment() {
    run_action(QStringLiteral("Не удалось добавить запись."), [this] {
        PayrollAdjustmentDialog dialog(this);
        // The store step has to be set before the dialog runs. It captures the dialog by
        // reference, which holds because the dialog lives in this scope until the run is over, and
        // it reads the data only when called, so it gets what was typed by then.
        dialog.set_store(TITLE, QStringLiteral("Не удалось сохранить запись."),
                         [&] { m_service.create_adjustment(dialog.get_data()); });
        if (DialogRunner::accepted(dialog))
            data_changed();
    });
}

void AdjustmentsSection::edit_adjustment() {
    run_action(QStringLiteral("Не удалось изменить запись."), [this] {
        const std::optional<QVariantMap> record = record_or_inform(QStringLiteral("Выберите запись для редактирования."));
        if (!record)
            return;
        // The id is fixed before the dialog opens, so the update goes to the record that was read,
        // whatever happens to the selection meanwhile. It is 0 when the record yields no id.
        const qint64 id = item_data_id(record->value(QStringLiteral("id"))).value_or(0);
        PayrollAdjustmentDialog dialog(this, *record);
        dialog.set_store(TITLE, QStringLiteral("Не удалось сохранить запись."),
                         [&] { m_service.update_adjustment(id, dialog.get_data()); });
        if (DialogRunner::accepted(dialog))
            data_changed();
    });
}

void AdjustmentsSection::delete_adjustment() {
    run_action(QStringLiteral("Не удалось удалить запись."), [this] {
        const std::optional<QVariantMap> record = record_or_inform(QStringLiteral("Выберите запись для удаления."));
        if (!record)
            return;
        const qint64 id = item_data_id(record->value(QStringLiteral("id"))).value_or(0);
        // Asked only once a record is at hand, so the user is not asked to confirm deleting
        // nothing.
        if (!MessageBox::question(this, QStringLiteral("Удаление корректировки"),
                                  QStringLiteral("Удалить выбранную корректировку?")))
            return;
        m_service.delete_adjustment(id);
        // Reached only when the delete returned normally; an exception from it skips this notice.
        data_changed();
    });
}
