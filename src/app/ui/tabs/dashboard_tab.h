#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// The tab "Дашборд": what needs attention now, with quick actions that the main window
// hands in as callbacks. It fills itself while it is built and again on every refresh_data.
class DashboardTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Дашборд");
    using Callback = std::function<void()>;

    // A missing callback leaves its button doing nothing.
    explicit DashboardTab(Callback on_add_employee = {}, Callback on_add_employment = {},
                          Callback on_open_documents = {}, QWidget *parent = nullptr);

    void refresh_data();

    Callback on_add_employee;
    Callback on_add_employment;
    Callback on_open_documents;

    QLabel *title_label = nullptr;
    QPushButton *refresh_button = nullptr;
    QPushButton *add_employee_button = nullptr;
    QPushButton *add_employment_button = nullptr;
    QPushButton *open_documents_button = nullptr;

private:
    // After adding an employee or an employment the dashboard refreshes itself once more.
    void run_add_action(const Callback &callback);
};
