/*
 * Edits one debt of an employee, starting from a record map that may be empty. The constructor
 * fills the lists from the repositories, selects the record's values in them and only then starts
 * following changes of the amounts. update_preview() derives the remainder and usually the status
 * from the two amounts while the user types. validate_input() reports a problem by throwing, and
 * get_data() builds the map of results, calculating the remainder afresh with the same settlement
 * function.
 */
#include "ui/dialogs/employee_debt_dialog.h"

#include "errors.h"
#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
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
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace payroll_ui;

// The order matters: choose_text() falls back to the first entry, so that one is the default for a
// new debt. The same holds for the statuses below.
const QStringList EmployeeDebtDialog::DEBT_TYPES = {QStringLiteral("документы"), QStringLiteral("аванс"),
                                                    QStringLiteral("штраф"), QStringLiteral("прочее")};
const QStringList EmployeeDebtDialog::DEBT_STATUSES = {
    SettlementService::DEBT_STATUS_ACTIVE, SettlementService::DEBT_STATUS_REPAID, SettlementService::DEBT_STATUS_ARCHIVE};

namespace {

// With no id chosen the result is an invalid QVariant, not 0, so an empty choice cannot pass for a
// real id.
QVariant chosen_id(const QComboBox *combo) {
    const auto id = current_combo_id(combo);
    return id ? QVariant::fromValue<qint64>(*id) : QVariant();
}

// Selects the entry with this id. A value without an id, or an id that the list does not hold,
// selects index 0, the prompt, and validate_input() then asks for a choice.
void choose_id(QComboBox *combo, const QVariant &value) {
    const auto id = item_data_id(value);
    const int index = id ? find_choice_by_data(combo, QVariant::fromValue<qint64>(*id)) : -1;
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

// Here index 0 is a real value, not a prompt: an empty or unknown type becomes the first of
// DEBT_TYPES, and an unknown status the first of DEBT_STATUSES.
void choose_text(QComboBox *combo, const QString &text) {
    const int index = find_choice_by_text(combo, text.trimmed());
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

}  // namespace

EmployeeDebtDialog::EmployeeDebtDialog(QWidget *parent, const QVariantMap &record) : PayrollDialog(parent) {
    setWindowTitle(QStringLiteral("Долг работника"));
    resize_within_screen(this, QSize(620, 420));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto combo = [this](const QString &name) {
        auto *c = new QComboBox(this);
        c->setObjectName(name);
        c->setMinimumContentsLength(20);
        // The width hint follows the 20 characters set above rather than the longest entry, so a
        // long name does not widen the whole form.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        return c;
    };
    employee_combo = combo(QStringLiteral("employee_id"));
    employer_combo = combo(QStringLiteral("employer_id"));
    title_edit = new QLineEdit(this);
    title_edit->setObjectName(QStringLiteral("debt_title"));
    type_combo = combo(QStringLiteral("debt_type"));
    type_combo->addItems(DEBT_TYPES);
    start_date_input = new DateInput(this);
    start_date_input->setObjectName(QStringLiteral("start_date"));
    original_amount_input =
        make_number_field(QStringLiteral("Сумма долга"), 10000000.0, this, QStringLiteral("original_amount"));
    repaid_amount_input =
        make_number_field(QStringLiteral("Уже погашено"), 10000000.0, this, QStringLiteral("repaid_amount"));
    remaining_edit = new QLineEdit(this);
    remaining_edit->setObjectName(QStringLiteral("remaining_amount"));
    // Read-only because the remainder is calculated from the two amounts.
    remaining_edit->setReadOnly(true);
    status_combo = combo(QStringLiteral("status"));
    status_combo->addItems(DEBT_STATUSES);
    comment_edit = new QPlainTextEdit(this);
    comment_edit->setTabChangesFocus(true);
    comment_edit->setObjectName(QStringLiteral("comment"));
    form->addRow(QStringLiteral("Работник"), employee_combo);
    form->addRow(QStringLiteral("Работодатель"), employer_combo);
    form->addRow(QStringLiteral("Наименование долга"), title_edit);
    form->addRow(QStringLiteral("Тип долга"), type_combo);
    form->addRow(QStringLiteral("Дата начала"), start_date_input);
    form->addRow(QStringLiteral("Сумма долга"), original_amount_input);
    form->addRow(QStringLiteral("Уже погашено"), repaid_amount_input);
    form->addRow(QStringLiteral("Остаток"), remaining_edit);
    form->addRow(QStringLiteral("Статус"), status_combo);
    form->addRow(QStringLiteral("Комментарий"), comment_edit);
    layout->addLayout(form, 1);
    buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Сохранить"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &EmployeeDebtDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &EmployeeDebtDialog::reject);
    layout->addWidget(buttons);

    // Both lists have to be filled before choose_id() below, which can select only what is already
    // in them.
    refill_choice_list(employee_combo, QStringLiteral("Выберите работника"),
                       choice_items_from_options(EmployeeRepository().get_options()), RestoreChoice::ByData);
    refill_choice_list(employer_combo, QStringLiteral("Выберите работодателя"),
                       choice_items_from_options(EmployerRepository().get_options()), RestoreChoice::ByData);
    choose_id(employee_combo, record.value(QStringLiteral("employee_id")));
    choose_id(employer_combo, record.value(QStringLiteral("employer_id")));
    title_edit->setText(record.value(QStringLiteral("debt_title")).toString());
    choose_text(type_combo, record.value(QStringLiteral("debt_type")).toString());
    start_date_input->set_date_value(record.value(QStringLiteral("start_date")));
    original_amount_input->set_value(read_money(record.value(QStringLiteral("original_amount"))));
    repaid_amount_input->set_value(read_money(record.value(QStringLiteral("repaid_amount"))));
    // This is only the starting status: the update_preview() call below may replace it. A record
    // stored as active whose remainder comes out at 0 opens as repaid, while an archived one stays
    // archived.
    choose_text(status_combo, record.value(QStringLiteral("status")).toString());
    comment_edit->setPlainText(record.value(QStringLiteral("comment")).toString());
    update_preview();

    // Connected once the record is in the fields, so the preview does not run with one amount set
    // and the other still empty. The direct call above makes the first calculation.
    connect(original_amount_input, &QLineEdit::textChanged, this, &EmployeeDebtDialog::update_preview);
    connect(repaid_amount_input, &QLineEdit::textChanged, this, &EmployeeDebtDialog::update_preview);
}

// Runs on each change of either amount, including half-typed ones, so it uses reading(), which can
// come back empty, and reports no error.
void EmployeeDebtDialog::update_preview() {
    const std::optional<double> original = original_amount_input->reading();
    const std::optional<double> repaid = repaid_amount_input->reading();
    // While an amount holds no number of its range there is no remainder to show.
    if (!original || !repaid) {
        // The status is left as it was, so clearing a field to type a new amount does not flip it
        // on the way.
        remaining_edit->clear();
        return;
    }
    const double remaining = SettlementService::calculate_remaining_amount(*original, *repaid);
    remaining_edit->setText(format_money(remaining));
    // Archive is kept until the user picks another status. Any other status follows the amounts: a
    // remainder of 250 gives active, 0 or less gives repaid. A hand-picked active or repaid
    // therefore lasts only until an amount changes. Nothing here listens to the status box, so
    // setting it does not lead back into this method.
    if (status_combo->currentText().trimmed() != SettlementService::DEBT_STATUS_ARCHIVE)
        choose_text(status_combo, remaining <= 0 ? SettlementService::DEBT_STATUS_REPAID
                                                 : SettlementService::DEBT_STATUS_ACTIVE);
}

// Throws at the first problem, so the user sees one message at a time; the lists and the title are
// checked before the amounts and the date.
void EmployeeDebtDialog::validate_input() {
    if (!current_combo_id(employee_combo))
        throw InvalidArgumentError(QStringLiteral("Выберите работника."));
    if (!current_combo_id(employer_combo))
        throw InvalidArgumentError(QStringLiteral("Выберите работодателя."));
    if (title_edit->text().trimmed().isEmpty())
        throw InvalidArgumentError(QStringLiteral("Укажите наименование долга."));
    const double original = original_amount_input->checked_value();
    // Called for its check alone; the value is not needed here.
    repaid_amount_input->checked_value();
    // Zero is refused too: a debt must have an amount to begin with.
    if (original <= 0)
        throw InvalidArgumentError(QStringLiteral("Сумма долга должна быть больше нуля."));
    // Again only the check matters; get_data() makes the same call to obtain the value.
    start_date_input->validate_and_get_storage_value(QStringLiteral("Дата начала"), true);
}

// Reads the amounts and the date through their checking calls once more, but does not check the
// rest: an unchosen employee or employer comes out as an invalid QVariant and a blank title as an
// empty string. Call validate_input() first where those must be present.
QVariantMap EmployeeDebtDialog::get_data() const {
    const double original = original_amount_input->checked_value();
    const double repaid = repaid_amount_input->checked_value();
    // The remainder is calculated from the numbers, not read back from remaining_edit, whose text
    // is formatted for display and may be empty.
    return {{QStringLiteral("employee_id"), chosen_id(employee_combo)},
            {QStringLiteral("employer_id"), chosen_id(employer_combo)},
            {QStringLiteral("debt_title"), title_edit->text().trimmed()},
            {QStringLiteral("debt_type"), type_combo->currentText().trimmed()},
            {QStringLiteral("start_date"),
             start_date_input->validate_and_get_storage_value(QStringLiteral("Дата начала"), true)},
            {QStringLiteral("original_amount"), original},
            {QStringLiteral("repaid_amount"), repaid},
            {QStringLiteral("remaining_amount"), SettlementService::calculate_remaining_amount(original, repaid)},
            {QStringLiteral("status"), status_combo->currentText().trimmed()},
            {QStringLiteral("comment"), comment_edit->toPlainText().trimmed()}};
}
