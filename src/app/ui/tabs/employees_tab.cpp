#include "ui/tabs/employees_tab.h"

#include <QLabel>
#include <QVBoxLayout>

EmployeesTab::EmployeesTab(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    title_label = new QLabel(TITLE, this);
    title_label->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600;"));
    layout->addWidget(title_label);
    layout->addStretch(1);
    refresh_data();
}

void EmployeesTab::refresh_data() {}

void EmployeesTab::add_employee() {
    // The employee card is not part of the program yet: the add ends as a cancelled card does.
}
