#include "ui/tabs/documents_tab.h"

#include "ui/widgets/tab_heading_label.h"

#include <QVBoxLayout>

DocumentsTab::DocumentsTab(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    title_label = new TabHeadingLabel(TITLE, this);
    layout->addWidget(title_label);
    layout->addStretch(1);
    refresh_data();
}

void DocumentsTab::refresh_data() {}
