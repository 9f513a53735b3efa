#include "ui/tabs/documents_tab.h"

#include <QLabel>
#include <QVBoxLayout>

DocumentsTab::DocumentsTab(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    title_label = new QLabel(TITLE, this);
    title_label->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600;"));
    layout->addWidget(title_label);
    layout->addStretch(1);
    refresh_data();
}

void DocumentsTab::refresh_data() {}
