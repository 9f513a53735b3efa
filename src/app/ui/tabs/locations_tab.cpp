/*
 * Hooks the work locations into the shared list tab: the columns read record fields by key, and
 * load_records fetches every location from the repository. Adding opens the card without a record,
 * editing with the selected one, and deletion goes through a question first.
 */
#include "ui/tabs/locations_tab.h"

#include "repositories/base_repository.h"
#include "ui/dialogs/location_dialog.h"

namespace {

const QString OPEN_CARD_FAILED = QStringLiteral("Не удалось открыть карточку точки.");
const QString DELETE_FAILED = QStringLiteral("Не удалось удалить точку.");

} // namespace

// Each column pairs a title with the record key it shows, so the keys must match those in the
// records from get_all.
LocationsTab::LocationsTab(QWidget *parent, FirstFill first_fill)
    : ListTab(Setup{TITLE,
                    {text_column(QStringLiteral("Наименование точки"), QStringLiteral("name")),
                     text_column(QStringLiteral("Адрес точки"), QStringLiteral("address")),
                     text_column(QStringLiteral("Работодатель по умолчанию"), QStringLiteral("default_employer_name")),
                     text_column(QStringLiteral("Статус"), QStringLiteral("status"))},
                    false,
                    QStringLiteral("Не удалось загрузить список точек."),
                    QStringLiteral("Не удалось сохранить точку."),
                    DELETE_FAILED},
              parent) {
    // Runs in the constructor body, once m_repository exists, because the fill needs it to load
    // the rows.
    if (first_fill == FirstFill::WhileBuilt)
        refresh_data();
}

RecordList LocationsTab::load_records() { return m_repository.get_all(); }

void LocationsTab::add_location() { open_card_and_store<LocationDialog>(std::nullopt, m_repository, OPEN_CARD_FAILED); }

void LocationsTab::edit_location() {
    const std::optional<QVariantMap> record =
        selected_record_or_inform(QStringLiteral("Выберите точку для редактирования."), OPEN_CARD_FAILED);
    if (record)
        open_card_and_store<LocationDialog>(record, m_repository, OPEN_CARD_FAILED);
}

// Unlike the employer deletion, this asks the repository for no permission beforehand; the text
// about linked records is handed over together with the deletion.
void LocationsTab::delete_location() {
    const std::optional<QVariantMap> record =
        selected_record_or_inform(QStringLiteral("Выберите точку для удаления."), DELETE_FAILED);
    if (!record)
        return;
    const qint64 id = record_id(*record, QStringLiteral("id")).value_or(0);
    confirm_and_delete(QStringLiteral("Удаление точки"),
                       QStringLiteral("Удалить точку «%1»?").arg(record_text(*record, QStringLiteral("name"))),
                       QStringLiteral("Не удалось удалить точку из-за связанных записей."),
                       [&] { m_repository.delete_record(id); });
}
