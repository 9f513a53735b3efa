#pragma once

#include <QWidget>

#include "repositories/employee_repository.h"

class QComboBox;
class QLabel;

// The tab "Патентный контур": the queue of patent workflows with its filters. It fills
// itself while it is built and again on every refresh_data.
class PatentWorkflowTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Патентный контур");
    static inline const QString ALL_EMPLOYEES = QStringLiteral("Все работники");

    explicit PatentWorkflowTab(QWidget *parent = nullptr);

    // Refills the filters, keeping the choices that are still listed.
    void refresh_data();

    QLabel *title_label = nullptr;
    // "Все работники" (no item data), then one item per employee with the employee id
    // (qint64) as its data. Other screens choose an employee in it by id after refresh_data.
    QComboBox *employee_filter = nullptr;

private:
    void reload_employee_filter();

    EmployeeRepository m_employee_repository;
};
