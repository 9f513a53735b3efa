#pragma once

#include "ui/dialogs/payroll_dialog.h"

#include <QVariantMap>

class DateInput;
class QComboBox;
class QDialogButtonBox;
class NumberInput;
class QLineEdit;
class QPlainTextEdit;

// The payment of one payout item: amount paid, date, method and comment, with the
// remainder and status that follow from them.
class PayoutItemDialog : public PayrollDialog {
    Q_OBJECT
public:
    explicit PayoutItemDialog(const QVariantMap &item, QWidget *parent = nullptr, const QString &title = {});

    // paid_amount, payment_date (YYYY-MM-DD or ""), payment_method, comment.
    QVariantMap get_data() const;

    QLineEdit *employee_edit = nullptr;
    QLineEdit *payable_edit = nullptr;
    NumberInput *paid_amount_input = nullptr;
    DateInput *payment_date_input = nullptr;
    QComboBox *payment_method_combo = nullptr;
    QLineEdit *status_edit = nullptr;
    QLineEdit *remaining_edit = nullptr;
    QPlainTextEdit *comment_edit = nullptr;
    QDialogButtonBox *buttons = nullptr;

protected:
    void validate_input() override;

private:
    void update_preview();

    double m_payable = 0.0;
};
