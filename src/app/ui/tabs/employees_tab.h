#pragma once

#include <QWidget>

class QLabel;

// The tab "Работники": the register of employees and the problem view. It fills itself
// while it is built and again on every refresh_data.
class EmployeesTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Работники");

    explicit EmployeesTab(QWidget *parent = nullptr);

    void refresh_data();
    // Opens an empty employee card; on acceptance stores the employee and its check results
    // and refreshes the tab. A cancelled card changes nothing.
    void add_employee();

    QLabel *title_label = nullptr;
};
