#include "ui/tabs/employees_tab.h"

#include "ui/employee_card_protocol.h"
#include "ui/widgets/tab_heading_label.h"

#include <QVBoxLayout>

EmployeesTab::EmployeesTab(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    title_label = new TabHeadingLabel(TITLE, this);
    layout->addWidget(title_label);
    layout->addStretch(1);
    refresh_data();
}

void EmployeesTab::refresh_data() {}

void EmployeesTab::add_employee() {
    run_employee_card(this, {std::nullopt, QString(), TITLE,
                             QStringLiteral("Работник сохранен, но статус проверки не удалось записать."),
                             [this] { refresh_data(); }});
}
