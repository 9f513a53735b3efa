/*
 * Edits the payment of one payout item and shows, as the user types, what remains unpaid and which
 * status follows. The constructor keeps the payable amount as a number, fills the fields from the
 * item and runs update_preview() once; after that each change of the paid amount runs it again.
 * PayoutService works out the remainder and the status, so the dialog holds no payment rules of
 * its own. validate_input() and get_data() read the amount and the date through the same checking
 * calls.
 */
#include "ui/dialogs/payout_item_dialog.h"

#include "services/money_utils.h"
#include "services/payout_service.h"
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

PayoutItemDialog::PayoutItemDialog(const QVariantMap &item, QWidget *parent, const QString &title)
    : PayrollDialog(parent) {
    setWindowTitle(title.isEmpty() ? QStringLiteral("Выплата") : title);
    resize_within_screen(this, QSize(560, 360));
    // Kept as a number for the calculations; payable_edit holds only the formatted text. It must
    // be set before update_preview() first runs.
    m_payable = read_money(item.value(QStringLiteral("payable_amount")));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Builds a field that shows a value but cannot be edited; the object name matches the item key
    // it stands for.
    auto read_only = [this](const QString &name, const QString &text) {
        auto *edit = new QLineEdit(text, this);
        edit->setObjectName(name);
        edit->setReadOnly(true);
        return edit;
    };
    employee_edit = read_only(QStringLiteral("employee_full_name"), item.value(QStringLiteral("employee_full_name")).toString());
    QString payable = _format_money(item.value(QStringLiteral("payable_amount")));
    // A payable amount that formats to nothing is shown as "0,00", so the field is not left blank.
    payable_edit = read_only(QStringLiteral("payable_amount"), payable.isEmpty() ? QStringLiteral("0,00") : payable);
    paid_amount_input = make_number_field(QStringLiteral("Выплачено"), 10000000.0, this, QStringLiteral("paid_amount"));
    payment_date_input = new DateInput(this);
    payment_date_input->setObjectName(QStringLiteral("payment_date"));
    payment_method_combo = new QComboBox(this);
    payment_method_combo->setObjectName(QStringLiteral("payment_method"));
    payment_method_combo->addItems({PayoutService::PAYMENT_METHOD_CASH, PayoutService::PAYMENT_METHOD_TRANSFER,
                                    PayoutService::PAYMENT_METHOD_OTHER});
    // This field and the remainder start empty because they depend on the paid amount;
    // update_preview() fills them at the end of the constructor.
    status_edit = read_only(QStringLiteral("payment_status"), QString());
    remaining_edit = read_only(QStringLiteral("remaining_unpaid_amount"), QString());
    comment_edit = new QPlainTextEdit(this);
    comment_edit->setTabChangesFocus(true);
    comment_edit->setObjectName(QStringLiteral("comment"));
    form->addRow(QStringLiteral("Работник"), employee_edit);
    form->addRow(QStringLiteral("К выплате"), payable_edit);
    form->addRow(QStringLiteral("Выплачено"), paid_amount_input);
    form->addRow(QStringLiteral("Дата выплаты"), payment_date_input);
    form->addRow(QStringLiteral("Способ выплаты"), payment_method_combo);
    form->addRow(QStringLiteral("Статус"), status_edit);
    form->addRow(QStringLiteral("Остаток невыплаченного"), remaining_edit);
    form->addRow(QStringLiteral("Комментарий"), comment_edit);
    layout->addLayout(form, 1);
    buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    // The captions are set by hand because the standard ones depend on which Qt translation is
    // loaded.
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Сохранить"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &PayoutItemDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PayoutItemDialog::reject);
    layout->addWidget(buttons);

    paid_amount_input->set_value(read_money(item.value(QStringLiteral("paid_amount"))));
    payment_date_input->set_date_value(item.value(QStringLiteral("payment_date")));
    QString method = item.value(QStringLiteral("payment_method")).toString().trimmed();
    // An item with no payment method yet, or one made only of spaces, starts as cash.
    if (method.isEmpty())
        method = PayoutService::PAYMENT_METHOD_CASH;
    choose_by_text(payment_method_combo, method);
    comment_edit->setPlainText(item.value(QStringLiteral("comment")).toString());
    // The signal is connected only after this call, so filling the amount above did not refresh
    // the preview. Without the call both derived fields would stay empty until the user edited the
    // amount.
    update_preview();
    connect(paid_amount_input, &QLineEdit::textChanged, this, &PayoutItemDialog::update_preview);
}

void PayoutItemDialog::update_preview() {
    const std::optional<double> paid = paid_amount_input->reading();
    // While the amount holds no number of its range there is nothing to show.
    if (!paid) {
        remaining_edit->clear();
        status_edit->clear();
        return;
    }
    remaining_edit->setText(format_money(PayoutService::calculate_remaining_unpaid(m_payable, *paid)));
    status_edit->setText(PayoutService::resolve_payment_status(m_payable, *paid));
}

// The returned values are dropped; the calls are made for their checks. The false argument lets
// the payment date stay empty.
void PayoutItemDialog::validate_input() {
    paid_amount_input->checked_value();
    payment_date_input->validate_and_get_storage_value(QStringLiteral("Дата выплаты"), false);
}

// Reads through the same checks as validate_input(), so call it once the input has passed them.
// The remainder and status are left out because they follow from the payable and paid amounts.
QVariantMap PayoutItemDialog::get_data() const {
    return {{QStringLiteral("paid_amount"), paid_amount_input->checked_value()},
            {QStringLiteral("payment_date"),
             payment_date_input->validate_and_get_storage_value(QStringLiteral("Дата выплаты"), false)},
            {QStringLiteral("payment_method"), payment_method_combo->currentText().trimmed()},
            {QStringLiteral("comment"), comment_edit->toPlainText().trimmed()}};
}
