#include "ui/tabs/patent_workflow_tab.h"

#include "ui/ui_guard.h"
#include "ui/widgets/choice_list.h"
#include "ui/widgets/tab_heading_label.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

PatentWorkflowTab::PatentWorkflowTab(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    title_label = new TabHeadingLabel(TITLE, this);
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
    refill_choice_list(employee_filter, ALL_EMPLOYEES, choice_items_from_options(m_employee_repository.get_options()),
                       RestoreChoice::ByData);
}
