#include "ui/tabs/shifts_settlements_tab.h"

#include "ui/widgets/tab_heading_label.h"

#include <QVBoxLayout>

ShiftsSettlementsTab::ShiftsSettlementsTab(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    title_label = new TabHeadingLabel(TITLE, this);
    layout->addWidget(title_label);
    layout->addStretch(1);
    refresh_data();
}

void ShiftsSettlementsTab::refresh_data() {}
