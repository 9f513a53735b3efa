#pragma once

#include "ui/first_fill.h"

#include "repositories/employment_repository.h"
#include "ui/widgets/list_tab.h"

// The tab "Трудоустройства": every employment record, added, edited and deleted through
// the employment card; add_record is also the dashboard's quick action.
class EmploymentsTab : public ListTab {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Трудоустройства");

    explicit EmploymentsTab(QWidget *parent = nullptr, FirstFill first_fill = FirstFill::WhileBuilt);

    // Opens an empty employment card; on acceptance inserts the record and refreshes the tab.
    // A cancelled card changes nothing.
    void add_record();
    void edit_record();
    void delete_record();

protected:
    Rows load_rows() override;
    std::optional<QVariantMap> read_record(qint64 id) const override { return m_repository.get_by_id(id); }
    void add_requested() override { add_record(); }
    void edit_requested() override { edit_record(); }
    void delete_requested() override { delete_record(); }

private:
    EmploymentRepository m_repository;
};
