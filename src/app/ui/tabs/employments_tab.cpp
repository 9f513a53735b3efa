#include "ui/tabs/employments_tab.h"

#include "ui/widgets/tab_heading_label.h"

#include <QVBoxLayout>

EmploymentsTab::EmploymentsTab(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    title_label = new TabHeadingLabel(TITLE, this);
    layout->addWidget(title_label);
    layout->addStretch(1);
    refresh_data();
}

void EmploymentsTab::refresh_data() {}

void EmploymentsTab::add_record() {
    // The employment card is not part of the program yet: the add ends as a cancelled card does.
}
