/*
 * Lets the user enter or edit one adjustment of a worker's pay, with the debt list tied to the
 * chosen worker and employer. The constructor loads the debts and lists, lays the record over the
 * preset, fills the fields and connects the signals last. From then on a new worker or employer
 * reloads the debts, while a chosen debt sets worker and employer from its own row.
 * PayrollDialog::accept calls validate_input, and get_data reads the widgets anew, so it belongs
 * after a successful acceptance.
 */
#include "ui/dialogs/payroll_adjustment_dialog.h"

#include "errors.h"
#include "repositories/employee_debt_repository.h"
#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
#include "repositories/employment_repository.h"
#include "services/money_utils.h"
#include "services/settlement_service.h"
#include "ui/item_data_id.h"
#include "ui/tabs/payroll_list_helpers.h"
#include "ui/widgets/choice_list.h"
#include "ui/widgets/date_input.h"
#include "ui/widgets/number_input.h"
#include "ui/window_size.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace payroll_ui;

// The order here is the order in the type list. The first entry also serves as the fallback when a
// record has no type or one that is not listed, so moving another type to the front changes that
// default.
const QStringList PayrollAdjustmentDialog::ADJUSTMENT_TYPES = {
    SettlementService::ADJUSTMENT_BONUS,           SettlementService::ADJUSTMENT_FINE,
    SettlementService::ADJUSTMENT_ADVANCE,         SettlementService::ADJUSTMENT_DOCUMENT_DEDUCTION,
    SettlementService::ADJUSTMENT_OTHER_ACCRUAL,   SettlementService::ADJUSTMENT_OTHER_DEDUCTION,
    SettlementService::ADJUSTMENT_DEBT_REPAYMENT};

namespace {

// Passes the current item's data through id_item_data, so a remembered choice and the ids returned
// by get_data have the same form.
QVariant chosen_id(const QComboBox *combo) { return id_item_data(combo->currentData()); }

// Combo whose width is reckoned from 20 characters and not from its longest entry, so long worker
// or employer names don't stretch the dialog. The object name is the key of the field in the
// record.
QComboBox *make_combo(QWidget *parent, const QString &name) {
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setMinimumContentsLength(20);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return combo;
}

}  // namespace

PayrollAdjustmentDialog::PayrollAdjustmentDialog(QWidget *parent, const QVariantMap &record, const QVariantMap &preset)
    : PayrollDialog(parent) {
    setWindowTitle(QStringLiteral("Начисление / удержание"));
    resize_within_screen(this, QSize(620, 420));
    // Debts are kept by id for on_debt_chosen, which needs the worker and employer of a debt and
    // not just its text. Rows without a usable id are left out, as no combo choice could lead to
    // them. The map is filled once, while reload_debts asks the repository again at each call.
    for (const QVariantMap &debt : EmployeeDebtRepository().get_all())
        if (const auto id = item_data_id(debt.value(QStringLiteral("id"))))
            m_debts.insert(*id, debt);

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    employee_combo = make_combo(this, QStringLiteral("employee_id"));
    employer_combo = make_combo(this, QStringLiteral("employer_id"));
    employment_combo = make_combo(this, QStringLiteral("employment_record_id"));
    date_input = new DateInput(this);
    date_input->setObjectName(QStringLiteral("adjustment_date"));
    type_combo = make_combo(this, QStringLiteral("adjustment_type"));
    type_combo->addItems(ADJUSTMENT_TYPES);
    amount_input = make_number_field(QStringLiteral("Сумма"), 10000000.0, this, QStringLiteral("amount"));
    debt_combo = make_combo(this, QStringLiteral("linked_debt_id"));
    comment_edit = new QPlainTextEdit(this);
    // Tab moves on to the next field instead of putting a tab character into the comment.
    comment_edit->setTabChangesFocus(true);
    comment_edit->setObjectName(QStringLiteral("comment"));
    form->addRow(QStringLiteral("Работник"), employee_combo);
    form->addRow(QStringLiteral("Работодатель"), employer_combo);
    form->addRow(QStringLiteral("Трудоустройство"), employment_combo);
    form->addRow(QStringLiteral("Дата"), date_input);
    form->addRow(QStringLiteral("Тип корректировки"), type_combo);
    form->addRow(QStringLiteral("Сумма"), amount_input);
    form->addRow(QStringLiteral("Связанный долг"), debt_combo);
    form->addRow(QStringLiteral("Комментарий"), comment_edit);
    layout->addLayout(form, 1);
    buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Сохранить"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &PayrollAdjustmentDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PayrollAdjustmentDialog::reject);
    layout->addWidget(buttons);

    // The lists must be filled before the values are set below, because a stored id can be chosen
    // only when an item carries it.
    refill_choice_list(employee_combo, QStringLiteral("Выберите работника"),
                       choice_items_from_options(EmployeeRepository().get_options()), RestoreChoice::ByData);
    refill_choice_list(employer_combo, QStringLiteral("Выберите работодателя"),
                       choice_items_from_options(EmployerRepository().get_options()), RestoreChoice::ByData);
    refill_choice_list(employment_combo, QStringLiteral("Не выбрано"),
                       choice_items_from_options(EmploymentRepository().get_options()), RestoreChoice::ByData);

    // The preset is copied first and the record inserted over it. With employee_id 5 in the preset
    // and 7 in the record the result is 7; a key the record holds with a null value replaces the
    // preset's value too.
    QVariantMap values = preset;
    for (auto it = record.constBegin(); it != record.constEnd(); ++it)
        values.insert(it.key(), it.value());
    {
        const QSignalBlocker employee_blocker(employee_combo);
        const QSignalBlocker employer_blocker(employer_combo);
        choose_id_or_first(employee_combo, values.value(QStringLiteral("employee_id")));
        choose_id_or_first(employer_combo, values.value(QStringLiteral("employer_id")));
    }
    choose_id_or_first(employment_combo, values.value(QStringLiteral("employment_record_id")));
    date_input->set_date_value(values.value(QStringLiteral("adjustment_date")));
    // The type is stored as text, so it is looked up by text. A negative index means no match, and
    // index 0 is taken instead.
    const int type_index = find_choice_by_text(type_combo, values.value(QStringLiteral("adjustment_type")).toString().trimmed());
    type_combo->setCurrentIndex(type_index >= 0 ? type_index : 0);
    amount_input->set_value(read_money(values.value(QStringLiteral("amount"))));
    // The debt list depends on worker and employer, so it is loaded after both are set, and the
    // linked debt is chosen after that. In another order the stored debt might not be in the list
    // yet.
    reload_debts();
    {
        const QSignalBlocker blocker(debt_combo);
        choose_id_or_first(debt_combo, values.value(QStringLiteral("linked_debt_id")));
    }
    comment_edit->setPlainText(values.value(QStringLiteral("comment")).toString());
    // The type signal is not connected yet, so the state of the debt list has to be set by hand
    // once.
    update_debt_state();

    // Connected after the stored values are in place. Otherwise choosing the linked debt during
    // the fill would run on_debt_chosen and replace the record's worker and employer with those of
    // the debt.
    connect(employee_combo, &QComboBox::currentIndexChanged, this, &PayrollAdjustmentDialog::reload_debts);
    connect(employer_combo, &QComboBox::currentIndexChanged, this, &PayrollAdjustmentDialog::reload_debts);
    connect(type_combo, &QComboBox::currentIndexChanged, this, &PayrollAdjustmentDialog::update_debt_state);
    connect(debt_combo, &QComboBox::currentIndexChanged, this, &PayrollAdjustmentDialog::on_debt_chosen);
}

// Narrows the debt list to the chosen worker and employer. The current debt is read before the
// refill, which replaces the items, and is chosen again afterwards if it is still listed. Signals
// of the debt list are blocked meanwhile, since on_debt_chosen calls this method and would
// otherwise be entered again.
void PayrollAdjustmentDialog::reload_debts() {
    const QVariant remembered = chosen_id(debt_combo);
    const auto employee = current_combo_id(employee_combo);
    const auto employer = current_combo_id(employer_combo);
    const OptionList options = EmployeeDebtRepository().get_options(employee, employer);
    const QSignalBlocker blocker(debt_combo);
    refill_choice_list(debt_combo, QStringLiteral("Не выбрано"), choice_items_from_options(options),
                       RestoreChoice::ByData);
    choose_id_or_first(debt_combo, remembered);
}

// A linked debt can be picked just for the repayment type. Disabling the list leaves its choice
// alone, so switching to another type and back finds the same debt selected.
void PayrollAdjustmentDialog::update_debt_state() {
    debt_combo->setEnabled(type_combo->currentText().trimmed().toLower() == SettlementService::ADJUSTMENT_DEBT_REPAYMENT);
}

// Takes worker and employer from the chosen debt. If debt 12 belongs to worker 3 and employer 8,
// both lists move to those ids, the debts are narrowed to that pair, and 12 is selected again.
void PayrollAdjustmentDialog::on_debt_chosen() {
    const auto id = current_combo_id(debt_combo);
    // Going back to the item without an id leaves worker and employer as they are.
    if (!id)
        return;
    const auto found = m_debts.constFind(*id);
    // The repository may list a debt that was added after the dialog opened and so is not in
    // m_debts. It stays chosen, but worker and employer are not adjusted.
    if (found == m_debts.constEnd())
        return;
    const QVariant debt = QVariant::fromValue<qint64>(*id);
    {
        // Both are changed with signals blocked, so the debts are not reloaded for a half-changed
        // pair of new worker and old employer. One reload follows when both are set.
        const QSignalBlocker employee_blocker(employee_combo);
        const QSignalBlocker employer_blocker(employer_combo);
        choose_id_or_first(employee_combo, found->value(QStringLiteral("employee_id")));
        choose_id_or_first(employer_combo, found->value(QStringLiteral("employer_id")));
    }
    reload_debts();
    const QSignalBlocker blocker(debt_combo);
    choose_id_or_first(debt_combo, debt);
}

// Throws at the first failed check, so the order decides which message the user sees.
// PayrollDialog::accept shows the text and keeps the dialog open.
void PayrollAdjustmentDialog::validate_input() {
    if (!current_combo_id(employee_combo))
        throw InvalidArgumentError(QStringLiteral("Выберите работника."));
    if (!current_combo_id(employer_combo))
        throw InvalidArgumentError(QStringLiteral("Выберите работодателя."));
    // An empty date gets its own message here; a date that is filled in but malformed is left to
    // the last check of this method, whose result is not needed.
    if (date_input->is_empty())
        throw InvalidArgumentError(QStringLiteral("Укажите дату корректировки."));
    if (amount_input->checked_value() <= 0)
        throw InvalidArgumentError(QStringLiteral("Сумма должна быть больше нуля."));
    // The debt is required for the repayment type alone. The text is lowered in the same way as in
    // update_debt_state, so the type that enables the list is the one that demands a choice.
    if (type_combo->currentText().trimmed().toLower() == SettlementService::ADJUSTMENT_DEBT_REPAYMENT &&
        !current_combo_id(debt_combo))
        throw InvalidArgumentError(QStringLiteral("Для погашения долга выберите связанный долг."));
    date_input->validate_and_get_storage_value(QStringLiteral("Дата"), true);
}

// The keys match those the constructor reads, so a returned map can be passed back as a record.
// The date is validated again while it is converted to its storage form.
QVariantMap PayrollAdjustmentDialog::get_data() const {
    return {{QStringLiteral("employee_id"), chosen_id(employee_combo)},
            {QStringLiteral("employer_id"), chosen_id(employer_combo)},
            {QStringLiteral("employment_record_id"), chosen_id(employment_combo)},
            {QStringLiteral("adjustment_date"), date_input->validate_and_get_storage_value(QStringLiteral("Дата"), true)},
            {QStringLiteral("adjustment_type"), type_combo->currentText().trimmed()},
            {QStringLiteral("amount"), amount_input->checked_value()},
            {QStringLiteral("linked_debt_id"), chosen_id(debt_combo)},
            {QStringLiteral("comment"), comment_edit->toPlainText().trimmed()}};
}
