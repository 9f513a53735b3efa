#include "ui/tabs/dashboard_tab.h"

#include "ui/widgets/tab_heading_label.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

DashboardTab::DashboardTab(Callback add_employee, Callback add_employment, Callback open_documents,
                           QWidget *parent)
    : QWidget(parent), on_add_employee(std::move(add_employee)), on_add_employment(std::move(add_employment)),
      on_open_documents(std::move(open_documents)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    auto *header = new QHBoxLayout;
    title_label = new TabHeadingLabel(TITLE, this);
    header->addWidget(title_label);
    header->addStretch(1);
    refresh_button = new QPushButton(QStringLiteral("Обновить"), this);
    header->addWidget(refresh_button);
    layout->addLayout(header);

    auto *actions = new QGroupBox(QStringLiteral("Быстрые действия"), this);
    auto *grid = new QGridLayout(actions);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(8);
    add_employee_button = new QPushButton(QStringLiteral("Добавить работника"), actions);
    add_employment_button = new QPushButton(QStringLiteral("Добавить трудоустройство"), actions);
    open_documents_button = new QPushButton(QStringLiteral("Перейти к документам"), actions);
    grid->addWidget(add_employee_button, 0, 0);
    grid->addWidget(add_employment_button, 0, 1);
    grid->addWidget(open_documents_button, 0, 2);
    layout->addWidget(actions);
    layout->addStretch(1);

    connect(refresh_button, &QPushButton::clicked, this, [this] { refresh_data(); });
    connect(add_employee_button, &QPushButton::clicked, this, [this] { run_add_action(on_add_employee); });
    connect(add_employment_button, &QPushButton::clicked, this, [this] { run_add_action(on_add_employment); });
    connect(open_documents_button, &QPushButton::clicked, this, [this] {
        if (on_open_documents)
            on_open_documents();
    });

    refresh_data();
}

void DashboardTab::refresh_data() {}

void DashboardTab::run_add_action(const Callback &callback) {
    if (!callback)
        return;
    callback();
    refresh_data();
}
