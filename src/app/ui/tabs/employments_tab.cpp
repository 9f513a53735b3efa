#include "ui/tabs/employments_tab.h"

#include "repositories/base_repository.h"
#include "services/date_utils.h"
#include "ui/dialogs/employment_dialog.h"

namespace {

ListTab::Column date_column(const char *header, const char *key) {
    const QString field = QString::fromLatin1(key);
    return {QString::fromUtf8(header), [field](const QVariantMap &r) { return format_date_for_ui(r.value(field)); }};
}

// Whether a notification is needed, not whether it was sent.
ListTab::Column flag_column(const char *header, const char *key) {
    const QString field = QString::fromLatin1(key);
    return {QString::fromUtf8(header), [field](const QVariantMap &r) {
                return r.value(field).toDouble() != 0.0 ? QStringLiteral("Да") : QStringLiteral("Нет");
            }};
}

const QString OPEN_CARD_FAILED = QStringLiteral("Не удалось открыть карточку трудоустройства.");

} // namespace

EmploymentsTab::EmploymentsTab(QWidget *parent, FirstFill first_fill)
    : ListTab(Setup{TITLE,
                    {{QStringLiteral("ID"),
                      [](const QVariantMap &r) { return QString::number(r.value(QStringLiteral("id")).toLongLong()); }},
                     text_column(QStringLiteral("Работник"), QStringLiteral("employee_full_name")),
                     text_column(QStringLiteral("Работодатель"), QStringLiteral("employer_name")),
                     text_column(QStringLiteral("Точка"), QStringLiteral("location_name")),
                     text_column(QStringLiteral("Должность"), QStringLiteral("position")),
                     text_column(QStringLiteral("Вид договора"), QStringLiteral("contract_type")),
                     date_column("Дата приема", "hire_date"),
                     date_column("Дата увольнения", "termination_date"),
                     text_column(QStringLiteral("Статус"), QStringLiteral("status")),
                     flag_column("Уведомление о приеме", "need_hire_notification"),
                     flag_column("Уведомление о прекращении", "need_termination_notification")},
                    true,
                    QStringLiteral("Не удалось загрузить список трудоустройств."),
                    QStringLiteral("Не удалось сохранить трудоустройство."),
                    QStringLiteral("Не удалось удалить трудоустройство.")},
              parent) {
    if (first_fill == FirstFill::WhileBuilt)
        refresh_data();
}

RecordList EmploymentsTab::load_records() { return m_repository.get_all(); }

void EmploymentsTab::add_record() { open_card_and_store<EmploymentDialog>(std::nullopt, m_repository, OPEN_CARD_FAILED); }

void EmploymentsTab::edit_record() {
    const std::optional<QVariantMap> record = selected_record_or_inform(QStringLiteral("Выберите запись для редактирования."));
    if (record)
        open_card_and_store<EmploymentDialog>(record, m_repository, OPEN_CARD_FAILED);
}

void EmploymentsTab::delete_record() {
    const std::optional<QVariantMap> record = selected_record_or_inform(QStringLiteral("Выберите запись для удаления."));
    if (!record)
        return;
    const qint64 id = record_id(*record, QStringLiteral("id")).value_or(0);
    QString employee = record_text(*record, QStringLiteral("employee_full_name"));
    if (employee.isEmpty())
        employee = QStringLiteral("ID %1").arg(record->value(QStringLiteral("id")).toLongLong());
    confirm_and_delete(QStringLiteral("Удаление трудоустройства"),
                       QStringLiteral("Удалить запись трудоустройства для «%1»?").arg(employee),
                       QStringLiteral("Не удалось удалить запись из-за связанных данных."),
                       [&] { m_repository.delete_record(id); });
}
