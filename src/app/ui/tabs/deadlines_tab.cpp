#include "ui/tabs/deadlines_tab.h"

#include "ui/widgets/tab_heading_label.h"

#include <QVBoxLayout>

DeadlinesTab::DeadlinesTab(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    title_label = new TabHeadingLabel(TITLE, this);
    layout->addWidget(title_label);
    layout->addStretch(1);
    refresh_data();
}

void DeadlinesTab::refresh_data() {}

void DeadlinesTab::refresh_after_external_change() { refresh_data(); }
