#pragma once

#include "ui/first_fill.h"

#include "repositories/employer_repository.h"
#include "ui/widgets/list_tab.h"

// The tab "Работодатели": every employer, added, edited and deleted through the employer
// card. An employer still named by employment records is refused before any question.
class EmployersTab : public ListTab {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Работодатели");

    explicit EmployersTab(QWidget *parent = nullptr, FirstFill first_fill = FirstFill::WhileBuilt);

    void add_employer();
    void edit_employer();
    void delete_employer();

    // The shown name: the short name, else the full name, else "".
    static QString employer_name(const QVariantMap &record);

protected:
    RecordList load_records() override;
    std::optional<QVariantMap> read_record(qint64 id) const override { return m_repository.get_by_id(id); }
    void add_requested() override { add_employer(); }
    void edit_requested() override { edit_employer(); }
    void delete_requested() override { delete_employer(); }

private:
    EmployerRepository m_repository;
};
