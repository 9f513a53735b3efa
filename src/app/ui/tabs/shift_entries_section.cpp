/*
 * Shows the stored shifts as a filtered table and lets the user add, bulk-add, edit and delete
 * them. PayrollListSection is the frame; the overrides here hand it the filter values, the rows
 * read with them and the cells of a row. Adding, editing and deleting run inside run_action with a
 * failure text of their own, write through m_service and call data_changed only once the write has
 * succeeded. The location filter depends on the employer filter, so it is refilled both when that
 * choice changes and when the filters are reloaded.
 */
#include "ui/tabs/shift_entries_section.h"

#include "repositories/location_repository.h"
#include "repositories/shift_entry_repository.h"
#include "services/date_utils.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/shift_batch_dialog.h"
#include "ui/dialogs/shift_entry_dialog.h"
#include "ui/item_data_id.h"
#include "ui/message_box.h"
#include "ui/tabs/payroll_list_helpers.h"
#include "ui/widgets/date_input.h"

#include <QComboBox>
#include <QSet>

using namespace payroll_ui;

namespace {
// Heads the duplicate question and the result messages of create_batch; a failed store is reported
// under TITLE instead.
const QString BATCH_TITLE = QStringLiteral("Добавление нескольких смен");
}

// The column headings given to the base class set the order that row_cells must follow, cell by
// cell.
ShiftEntriesSection::ShiftEntriesSection(Callback on_data_changed, QWidget *parent, FirstFill first_fill)
    : PayrollListSection(TITLE,
                         {QStringLiteral("ID"), QStringLiteral("Дата"), QStringLiteral("Работник"),
                          QStringLiteral("Работодатель"), QStringLiteral("Точка"), QStringLiteral("Режим оплаты"),
                          QStringLiteral("Смен"), QStringLiteral("Часы"), QStringLiteral("Ставка"),
                          QStringLiteral("Итоговая сумма"), QStringLiteral("Комментарий")},
                         true, std::move(on_data_changed), parent) {
    employee_filter = add_filter_combo(QStringLiteral("Работник"), QStringLiteral("employee_filter"));
    employer_filter = add_filter_combo(QStringLiteral("Работодатель"), QStringLiteral("employer_filter"));
    location_filter = add_filter_combo(QStringLiteral("Точка"), QStringLiteral("location_filter"));
    date_from_filter = add_filter_date(QStringLiteral("Период с"), QStringLiteral("date_from_filter"));
    date_to_filter = add_filter_date(QStringLiteral("по"), QStringLiteral("date_to_filter"));
    add_action(QStringLiteral("Добавить"), QStringLiteral("add_button"), [this] { add_entry(); });
    add_action(QStringLiteral("Добавить несколько смен"), QStringLiteral("add_batch_button"),
               [this] { add_batch_entries(); });
    add_action(QStringLiteral("Редактировать"), QStringLiteral("edit_button"), [this] { edit_entry(); });
    add_action(QStringLiteral("Удалить"), QStringLiteral("delete_button"), [this] { delete_entry(); });
    add_action(QStringLiteral("Обновить"), QStringLiteral("refresh_button"), [this] { refresh_data(); });
    // Another employer changes which locations can be chosen. This handler refills only the
    // location list, and it goes through run_action because the refill reads from storage and may
    // fail inside a signal handler.
    connect(employer_filter, &QComboBox::currentIndexChanged, this,
            [this] { run_action(QStringLiteral("Не удалось обновить список точек."), [this] { refill_locations(); }); });
    // The first fill belongs here, after the filters exist: virtual calls made while the base
    // constructor runs would not reach the overrides of this class. With any other FirstFill value
    // the section stays unfilled until refresh_data is called.
    if (first_fill == FirstFill::WhileBuilt)
        refresh_data();
}

// Offers the locations of the chosen employer, or those of all employers when none is chosen. The
// current location is read before the list is filled and passed along as the choice to restore.
void ShiftEntriesSection::refill_locations() {
    const std::optional<qint64> employer = current_combo_id(employer_filter);
    const LocationRepository locations;
    _populate_combo(location_filter, QStringLiteral("Все точки"),
                    employer ? locations.get_options(*employer) : locations.get_options(), location_filter->currentData());
}

void ShiftEntriesSection::reload_filters() {
    // The base reload goes first, because refill_locations reads the employer filter: in the other
    // order the locations would be picked for the employer selected before the reload.
    PayrollListSection::reload_filters();
    refill_locations();
}

// Collects the raw filter values under the keys that the repository query receives. Filters left
// open are not dropped here; fetch_rows passes the map through given_filters before the query.
SettlementFilters ShiftEntriesSection::build_filters() const {
    return {{QStringLiteral("employee_id"), employee_filter->currentData()},
            {QStringLiteral("employer_id"), employer_filter->currentData()},
            {QStringLiteral("location_id"), location_filter->currentData()},
            {QStringLiteral("date_from"), _optional_filter_date(date_from_filter)},
            {QStringLiteral("date_to"), _optional_filter_date(date_to_filter)}};
}

RecordList ShiftEntriesSection::fetch_rows(const SettlementFilters &filters) const {
    return ShiftEntryRepository().get_all(given_filters(filters));
}

std::optional<QVariantMap> ShiftEntriesSection::read_record(qint64 id) const {
    return ShiftEntryRepository().get_by_id(id);
}

// Returns eleven cells for the eleven headings of the constructor. A column added, removed or
// moved in one place has to change in the other too, or values appear under the wrong heading.
QList<QTableWidgetItem *> ShiftEntriesSection::row_cells(const QVariantMap &row) const {
    return {id_cell(row.value(QStringLiteral("id"))),
            date_cell(row.value(QStringLiteral("shift_date"))),
            text_cell(row.value(QStringLiteral("employee_full_name"))),
            text_cell(row.value(QStringLiteral("employer_name"))),
            text_cell(row.value(QStringLiteral("location_name"))),
            text_cell(row.value(QStringLiteral("pay_mode"))),
            quantity_cell(row.value(QStringLiteral("shift_count"))),
            quantity_cell(row.value(QStringLiteral("hours_worked"))),
            right_aligned(money_cell(row.value(QStringLiteral("rate")))),
            right_aligned(money_cell(row.value(QStringLiteral("calculated_amount")))),
            text_cell(row.value(QStringLiteral("comment")))};
}

// Prefills a new shift from the filters, so that a user who has narrowed the list need not choose
// the same things again. With employee 7 chosen and the other two combos open, the result is
// shift_count 1 and employee_id 7; the open filters add no key. The period filters are not used,
// so no date is suggested.
QVariantMap ShiftEntriesSection::filter_template() const {
    QVariantMap record{{QStringLiteral("shift_count"), 1}};
    const std::pair<QComboBox *, QString> filters[] = {{employee_filter, QStringLiteral("employee_id")},
                                                       {employer_filter, QStringLiteral("employer_id")},
                                                       {location_filter, QStringLiteral("location_id")}};
    for (const auto &[combo, key] : filters)
        if (const auto id = current_combo_id(combo))
            record.insert(key, QVariant::fromValue<qint64>(*id));
    return record;
}

void ShiftEntriesSection::add_entry() {
    run_action(QStringLiteral("Не удалось добавить смену."), [this] {
        ShiftEntryDialog dialog(this, filter_template());
        // The store callback writes while the dialog is still open, so an accepted dialog means
        // the shift is already stored and only data_changed is left to do. The callback holds the
        // dialog by reference, which is valid because both live until this action ends.
        dialog.set_store(TITLE, QStringLiteral("Не удалось сохранить смену."),
                         [&] { m_service.create_shift(dialog.get_data()); });
        if (DialogRunner::accepted(dialog))
            data_changed();
    });
}

void ShiftEntriesSection::edit_entry() {
    run_action(QStringLiteral("Не удалось изменить смену."), [this] {
        // Without a record the action ends quietly here, since record_or_inform is given the text
        // that tells the user to select one.
        const std::optional<QVariantMap> record = record_or_inform(QStringLiteral("Выберите запись для редактирования."));
        if (!record)
            return;
        // The id is fixed before the dialog opens, so the update goes to the record the form was
        // filled from, whatever row is selected by the time of saving.
        const qint64 id = item_data_id(record->value(QStringLiteral("id"))).value_or(0);
        ShiftEntryDialog dialog(this, *record);
        dialog.set_store(TITLE, QStringLiteral("Не удалось сохранить смену."),
                         [&] { m_service.update_shift(id, dialog.get_data()); });
        if (DialogRunner::accepted(dialog))
            data_changed();
    });
}

void ShiftEntriesSection::delete_entry() {
    run_action(QStringLiteral("Не удалось удалить смену."), [this] {
        const std::optional<QVariantMap> record = record_or_inform(QStringLiteral("Выберите запись для удаления."));
        if (!record)
            return;
        const qint64 id = item_data_id(record->value(QStringLiteral("id"))).value_or(0);
        const QString date = format_date_for_ui(record->value(QStringLiteral("shift_date")));
        // Anything but a confirmed question leaves before the delete, so nothing is written and no
        // refresh is triggered. The date in the question comes from the record just read, in its
        // display form.
        if (!MessageBox::question(this, QStringLiteral("Удаление смены"),
                                  QStringLiteral("Удалить запись смены от %1?").arg(date)))
            return;
        // If the delete throws, data_changed is skipped and run_action receives the error.
        m_service.delete_shift(id);
        data_changed();
    });
}

void ShiftEntriesSection::add_batch_entries() {
    run_action(QStringLiteral("Не удалось добавить смены."), [this] {
        const std::optional<QVariantMap> current = current_record();
        // A selected shift serves as the pattern for the batch; without one the filters supply the
        // starting values, as for a single shift.
        ShiftBatchDialog dialog(this, current ? *current : filter_template());
        // The duplicate question and the creation run before the dialog closes, so a
        // failed write leaves it open with everything typed in it.
        bool created = false;
        dialog.set_store(TITLE, QStringLiteral("Не удалось добавить смены."),
                         [&] { created = create_batch(dialog.get_batch_payload()); });
        // Acceptance alone does not prove a write: create_batch also returns false, without
        // throwing, when the user declines or no date is left. The flag keeps such a run from
        // announcing a change.
        if (DialogRunner::accepted(dialog) && created)
            data_changed();
    });
}

// Takes the common shift values and the chosen dates, and creates one batch from the dates that
// remain after the duplicates are removed. With no duplicates it asks nothing and uses all the
// dates. Errors from the service are not caught here; they pass to the dialog's store callback.
bool ShiftEntriesSection::create_batch(const std::pair<QVariantMap, QStringList> &payload) {
    const auto &[base, dates] = payload;
    const QStringList duplicates = m_service.get_duplicate_shift_dates(base, dates);
    QStringList remaining = dates;
    if (!duplicates.isEmpty()) {
        QStringList shown;
        // At most five dates are spelled out to keep the question short, while the count covers
        // them all: seven duplicates show "7", five dates and then ", ...".
        for (const QString &date : duplicates.mid(0, 5))
            shown.append(format_date_for_ui(date));
        QString listed = shown.join(QStringLiteral(", "));
        if (duplicates.size() > 5)
            listed += QStringLiteral(", ...");
        const QString question = QStringLiteral("Для части дат уже есть похожие смены.\n\n"
                                                "Найдено дублей: %1.\nДаты: %2\n\n"
                                                "Создать смены только для остальных дат?")
                                     .arg(duplicates.size())
                                     .arg(listed);
        if (!MessageBox::question(this, BATCH_TITLE, question))
            return false;
        // Dates are matched as exact strings, so the service has to return duplicates in the same
        // text form as the dates it was given. The loop keeps the chosen order: from ten dates
        // with three duplicates, the other seven remain in sequence.
        const QSet<QString> taken(duplicates.cbegin(), duplicates.cend());
        remaining.clear();
        for (const QString &date : dates)
            if (!taken.contains(date))
                remaining.append(date);
        // The question is asked even when every date is a duplicate, so agreeing to it can still
        // leave nothing to create.
        if (remaining.isEmpty()) {
            MessageBox::information(this, BATCH_TITLE,
                                    QStringLiteral("Все выбранные даты уже существуют. Новые записи не созданы."));
            return false;
        }
    }
    // The message reports the number the service returns, not the number of dates requested.
    const int created = m_service.create_batch_shifts(base, remaining);
    MessageBox::information(this, BATCH_TITLE, QStringLiteral("Создано смен: %1.").arg(created));
    return true;
}
