#include "ui/tabs/patent_workflow_tab.h"

#include "ui/ui_guard.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

PatentWorkflowTab::PatentWorkflowTab(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    title_label = new QLabel(TITLE, this);
    title_label->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600;"));
    layout->addWidget(title_label);

    auto *filters = new QGroupBox(QStringLiteral("Фильтры очереди"), this);
    auto *form = new QFormLayout(filters);
    employee_filter = new QComboBox(filters);
    employee_filter->addItem(ALL_EMPLOYEES);
    form->addRow(QStringLiteral("Работник"), employee_filter);
    layout->addWidget(filters);
    layout->addStretch(1);

    refresh_data();
}

void PatentWorkflowTab::refresh_data() {
    guard(this, TITLE, QStringLiteral("Не удалось обновить патентный контур."), [this] { reload_employee_filter(); });
}

void PatentWorkflowTab::reload_employee_filter() {
    const OptionList options = m_employee_repository.get_options();
    const QVariant chosen = employee_filter->currentData();
    const QSignalBlocker blocker(employee_filter);
    employee_filter->clear();
    employee_filter->addItem(ALL_EMPLOYEES);
    int restore = 0;
    for (const OptionRecord &option : options) {
        employee_filter->addItem(option.display_name.toString(), QVariant::fromValue<qint64>(option.id));
        if (chosen.isValid() && chosen.toLongLong() == option.id)
            restore = employee_filter->count() - 1;
    }
    employee_filter->setCurrentIndex(restore);
}
