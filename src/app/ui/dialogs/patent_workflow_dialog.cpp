/*
 * Collects the type, worker, employer, employment and note for a new patent workflow. The
 * constructor fills three lists from their repositories and then starts listening to the
 * employment list. Choosing an employment reads its record and moves the worker and employer lists
 * to match, and the user can still change them afterwards. accept() checks that there is a worker
 * or an employment, and get_data() turns the choices into ids.
 */
#include "ui/dialogs/patent_workflow_dialog.h"

#include "services/patent_workflow_model.h"
#include "ui/item_data_id.h"
#include "ui/message_box.h"
#include "ui/ui_guard.h"
#include "ui/widgets/choice_list.h"
#include "ui/window_size.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// No choice becomes an invalid QVariant, so the caller can tell it from a real id without a
// reserved number such as 0.
QVariant id_or_none(const QComboBox *combo) {
    const std::optional<qint64> id = current_combo_id(combo);
    return id ? QVariant(*id) : QVariant();
}

// The first item whose data is that id; the no-choice item for an empty id; unchanged when
// no item has it.
void choose_id(QComboBox *combo, const QVariant &value) {
    const std::optional<qint64> id = item_data_id(value);
    if (!id) {
        combo->setCurrentIndex(0);
        return;
    }
    choose_by_data(combo, QVariant(*id));
}

} // namespace

PatentWorkflowDialog::PatentWorkflowDialog(QWidget *parent) : StoringDialog(parent) {
    setWindowTitle(QStringLiteral("Создание процесса"));
    resize_within_screen(this, QSize(520, 320));

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout();
    type_combo = new QComboBox(this);
    // There is no blank entry here: Qt selects the first item added to an empty combo box, so the
    // type starts as TYPE_HIRE.
    type_combo->addItems({patent_workflow::TYPE_HIRE, patent_workflow::TYPE_TERMINATION});
    employee_combo = new QComboBox(this);
    employer_combo = new QComboBox(this);
    employment_combo = new QComboBox(this);
    notes_edit = new QPlainTextEdit(this);
    notes_edit->setTabChangesFocus(true);
    notes_edit->setPlaceholderText(QStringLiteral("Примечание по процессу"));
    notes_edit->setFixedHeight(90);
    form->addRow(QStringLiteral("Тип процесса"), type_combo);
    form->addRow(QStringLiteral("Работник"), employee_combo);
    form->addRow(QStringLiteral("Работодатель"), employer_combo);
    form->addRow(QStringLiteral("Трудоустройство"), employment_combo);
    form->addRow(QStringLiteral("Примечание"), notes_edit);
    layout->addLayout(form);

    buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &PatentWorkflowDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PatentWorkflowDialog::reject);

    // The three lists load in one step, so an exception from one query skips the lists after it.
    guard(this, QStringLiteral("Патентный контур"), QStringLiteral("Не удалось загрузить списки."), [this] {
        refill_choice_list(employee_combo, CHOOSE_EMPLOYEE, choice_items_from_options(m_employee_repository.get_options()),
                           RestoreChoice::ByData);
        refill_choice_list(employer_combo, NO_EMPLOYER, choice_items_from_options(m_employer_repository.get_options()),
                           RestoreChoice::ByData);
        refill_choice_list(employment_combo, NO_EMPLOYMENT,
                           choice_items_from_options(m_employment_repository.get_options()), RestoreChoice::ByData);
    });
    // Connected after the lists are filled, so loading them does not run the handler or read an
    // employment record.
    connect(employment_combo, &QComboBox::currentIndexChanged, this, &PatentWorkflowDialog::on_employment_changed);
}

void PatentWorkflowDialog::on_employment_changed() {
    const std::optional<qint64> id = current_combo_id(employment_combo);
    // Going back to "Не выбрано" leaves the worker and employer as they are; only a chosen
    // employment overwrites them.
    if (!id)
        return;
    guard(this, QStringLiteral("Патентный контур"), QStringLiteral("Не удалось прочитать трудоустройство."), [&] {
        const std::optional<Record> employment = m_employment_repository.get_by_id(*id);
        // The employment may have disappeared since the list was loaded; the other two choices
        // then stay unchanged.
        if (!employment)
            return;
        choose_id(employee_combo, employment->value(QStringLiteral("employee_id")));
        // An employment with no employer id moves this list to its no-choice item, so an employer
        // taken from a previously chosen employment does not linger.
        choose_id(employer_combo, employment->value(QStringLiteral("employer_id")));
    });
}

QVariantMap PatentWorkflowDialog::get_data() const {
    return {
        {QStringLiteral("workflow_type"), type_combo->currentText().trimmed()},
        {QStringLiteral("employee_id"), id_or_none(employee_combo)},
        {QStringLiteral("employer_id"), id_or_none(employer_combo)},
        {QStringLiteral("employment_record_id"), id_or_none(employment_combo)},
        {QStringLiteral("notes"), notes_edit->toPlainText().trimmed()},
    };
}

void PatentWorkflowDialog::accept() {
    // Either one is enough: an employment without a worker passes, and so does a worker without an
    // employment. An employer alone is refused.
    if (!current_combo_id(employee_combo) && !current_combo_id(employment_combo)) {
        MessageBox::warning(this, QStringLiteral("Патентный контур"), REFUSAL);
        return;
    }
    QDialog::accept();
}
