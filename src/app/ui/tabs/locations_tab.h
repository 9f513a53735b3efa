/*
 * Ties the shared list tab to work locations: the overrides turn its requests to load, read, add,
 * edit and delete into calls on this class's public methods and its repository.
 */
#pragma once

#include "ui/first_fill.h"

#include "repositories/location_repository.h"
#include "ui/widgets/list_tab.h"

// The tab "Точки": every work location, added, edited and deleted through the location card.
class LocationsTab : public ListTab {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Точки");

    explicit LocationsTab(QWidget *parent = nullptr, FirstFill first_fill = FirstFill::WhileBuilt);

    void add_location();
    void edit_location();
    void delete_location();

protected:
    RecordList load_records() override;
    // Reads a single location by id, while load_records fetches the whole list.
    std::optional<QVariantMap> read_record(qint64 id) const override { return m_repository.get_by_id(id); }
    void add_requested() override { add_location(); }
    void edit_requested() override { edit_location(); }
    void delete_requested() override { delete_location(); }

private:
    LocationRepository m_repository;
};
