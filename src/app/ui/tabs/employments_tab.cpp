#include "ui/tabs/employments_tab.h"

#include <QLabel>
#include <QVBoxLayout>

EmploymentsTab::EmploymentsTab(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    title_label = new QLabel(TITLE, this);
    title_label->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600;"));
    layout->addWidget(title_label);
    layout->addStretch(1);
    refresh_data();
}

void EmploymentsTab::refresh_data() {}

void EmploymentsTab::add_record() {
    // The employment card is not part of the program yet: the add ends as a cancelled card does.
}
