/*
 * Hooks the employer list into the shared list tab: the constructor hands over columns and texts,
 * and load_records supplies the rows from the repository. Adding and editing share one card call
 * and differ only in passing no record or the selected one. Deletion runs in a fixed order: the
 * selection, the repository's can_delete, then the question and the deletion itself.
 */
#include "ui/tabs/employers_tab.h"

#include "repositories/base_repository.h"
#include "ui/dialogs/employer_dialog.h"
#include "ui/message_box.h"
#include "ui/ui_guard.h"

namespace {

const QString OPEN_CARD_FAILED = QStringLiteral("Не удалось открыть карточку работодателя.");
const QString DELETE_FAILED = QStringLiteral("Не удалось удалить работодателя.");

} // namespace

EmployersTab::EmployersTab(QWidget *parent, FirstFill first_fill)
    : ListTab(Setup{TITLE,
                    {{QStringLiteral("Краткое наименование"), &EmployersTab::employer_name},
                     text_column(QStringLiteral("Тип"), QStringLiteral("type")),
                     text_column(QStringLiteral("ИНН"), QStringLiteral("inn")),
                     text_column(QStringLiteral("Телефон"), QStringLiteral("phone")),
                     text_column(QStringLiteral("Email"), QStringLiteral("email")),
                     text_column(QStringLiteral("Статус"), QStringLiteral("status"))},
                    false,
                    QStringLiteral("Не удалось загрузить список работодателей."),
                    QStringLiteral("Не удалось сохранить работодателя."),
                    DELETE_FAILED},
              parent) {
    // By now the base and m_repository are constructed, so virtual calls made during the fill
    // reach this class's overrides. With another FirstFill value the tab stays unfilled until
    // refresh_data is called.
    if (first_fill == FirstFill::WhileBuilt)
        refresh_data();
}

// Static, because the constructor passes its address as the first column's cell function;
// delete_employer uses it too, so the question names the employer as the table does.
QString EmployersTab::employer_name(const QVariantMap &record) {
    const QString short_name = record_text(record, QStringLiteral("short_name"));
    return short_name.isEmpty() ? record_text(record, QStringLiteral("full_name")) : short_name;
}

RecordList EmployersTab::load_records() { return m_repository.get_all(); }

void EmployersTab::add_employer() { open_card_and_store<EmployerDialog>(std::nullopt, m_repository, OPEN_CARD_FAILED); }

void EmployersTab::edit_employer() {
    const std::optional<QVariantMap> record =
        selected_record_or_inform(QStringLiteral("Выберите работодателя для редактирования."), OPEN_CARD_FAILED);
    if (record)
        open_card_and_store<EmployerDialog>(record, m_repository, OPEN_CARD_FAILED);
}

void EmployersTab::delete_employer() {
    const std::optional<QVariantMap> record =
        selected_record_or_inform(QStringLiteral("Выберите работодателя для удаления."), DELETE_FAILED);
    if (!record)
        return;
    const qint64 id = record_id(*record, QStringLiteral("id")).value_or(0);

    EmployerDeleteCheck check;
    // When guard returns false, check may still hold its defaults, so nothing below may read it.
    if (!guard(this, TITLE, DELETE_FAILED,
               [&] { check = m_repository.can_delete(id); }))
        return;
    if (!check.allowed) {
        MessageBox::warning(this, DELETE_REFUSED_TITLE, check.message);
        return;
    }

    // With both names empty, the fallback keeps the question from showing empty quotes.
    QString name = employer_name(*record);
    if (name.isEmpty())
        name = QStringLiteral("выбранного работодателя");
    // The lambda captures id by reference, so it must run before this method returns.
    confirm_and_delete(QStringLiteral("Удаление работодателя"), QStringLiteral("Удалить запись «%1»?").arg(name),
                       QStringLiteral("Не удалось удалить работодателя из-за связанных записей."),
                       [&] { m_repository.delete_record(id); });
}
