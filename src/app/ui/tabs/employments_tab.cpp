/*
 * Lists employment records in the shared list tab, with cells prepared here as finished text
 * instead of being looked up by field key. load_rows walks the repository's entries once and
 * builds one row of eleven cells for each, in the order of the constructor's headers. Editing and
 * deleting start from the selected record and stop when there is none.
 */
#include "ui/tabs/employments_tab.h"

#include "repositories/base_repository.h"
#include "services/date_utils.h"
#include "ui/dialogs/employment_dialog.h"

#include <QHash>

namespace {

const QString YES = QStringLiteral("Да");
const QString NO = QStringLiteral("Нет");

// Whether a notification is needed, not whether it was sent.
const QString &flag_text(const QVariant &value) { return value.toDouble() != 0.0 ? YES : NO; }

// Gives a column its title only and leaves the rest of it empty, since load_rows delivers the cell
// texts. fromUtf8 is needed for the Cyrillic titles, which arrive as plain char literals.
ListTab::Column header(const char *text) { return {QString::fromUtf8(text), {}}; }

const QString OPEN_CARD_FAILED = QStringLiteral("Не удалось открыть карточку трудоустройства.");
const QString DELETE_FAILED = QStringLiteral("Не удалось удалить трудоустройство.");

} // namespace

// Headers and the cells in load_rows match by position, so a column must be added, moved or
// removed in both. The last list counts columns from 0: 1 is "Работник" and 5 is "Вид договора"; a
// column inserted before them shifts these numbers.
EmploymentsTab::EmploymentsTab(QWidget *parent, FirstFill first_fill)
    : ListTab(Setup{TITLE,
                    {header("ID"), header("Работник"), header("Работодатель"), header("Точка"),
                     header("Должность"), header("Вид договора"), header("Дата приема"), header("Дата увольнения"),
                     header("Статус"), header("Уведомление о приеме"), header("Уведомление о прекращении")},
                    true,
                    QStringLiteral("Не удалось загрузить список трудоустройств."),
                    QStringLiteral("Не удалось сохранить трудоустройство."),
                    DELETE_FAILED,
                    // The names and texts give way; the id, dates, status and flags stay whole.
                    {1, 2, 3, 4, 5}},
              parent) {
    if (first_fill == FirstFill::WhileBuilt)
        refresh_data();
}

ListTab::Rows EmploymentsTab::load_rows() {
    // Many records share a date: each stored text is read as a date once.
    QHash<QString, QString> shown_dates;
    const auto date_text = [&shown_dates](const QString &stored) {
        auto found = shown_dates.constFind(stored);
        if (found == shown_dates.cend())
            found = shown_dates.insert(stored, format_date_for_ui(stored));
        // The lambda returns a copy, so a later insert that rehashes the table cannot spoil a text
        // already handed out.
        return *found;
    };
    Rows rows;
    // The entry comes by non-const reference and its strings are moved into the row, so each may
    // be used once and not read afterwards. The dates are only read, as they serve as cache keys.
    m_repository.for_each_list_entry([&](EmploymentListEntry &e) {
        rows.append({e.id,
                     {QString::number(e.id), std::move(e.employee_full_name), std::move(e.employer_name),
                      std::move(e.location_name), std::move(e.position), std::move(e.contract_type),
                      date_text(e.hire_date), date_text(e.termination_date), std::move(e.status),
                      flag_text(e.need_hire_notification), flag_text(e.need_termination_notification)}});
    });
    return rows;
}

void EmploymentsTab::add_record() { open_card_and_store<EmploymentDialog>(std::nullopt, m_repository, OPEN_CARD_FAILED); }

void EmploymentsTab::edit_record() {
    const std::optional<QVariantMap> record =
        selected_record_or_inform(QStringLiteral("Выберите запись для редактирования."), OPEN_CARD_FAILED);
    if (record)
        open_card_and_store<EmploymentDialog>(record, m_repository, OPEN_CARD_FAILED);
}

void EmploymentsTab::delete_record() {
    const std::optional<QVariantMap> record =
        selected_record_or_inform(QStringLiteral("Выберите запись для удаления."), DELETE_FAILED);
    if (!record)
        return;
    const qint64 id = record_id(*record, QStringLiteral("id")).value_or(0);
    QString employee = record_text(*record, QStringLiteral("employee_full_name"));
    // Without an employee name the question identifies the record by number: id 42 gives "ID 42".
    if (employee.isEmpty())
        employee = QStringLiteral("ID %1").arg(record->value(QStringLiteral("id")).toLongLong());
    confirm_and_delete(QStringLiteral("Удаление трудоустройства"),
                       QStringLiteral("Удалить запись трудоустройства для «%1»?").arg(employee),
                       QStringLiteral("Не удалось удалить запись из-за связанных данных."),
                       [&] { m_repository.delete_record(id); });
}
