#include "ui/tabs/employees_tab.h"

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
    // The employee card is not part of the program yet: the add ends as a cancelled card does.
}
