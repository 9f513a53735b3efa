#pragma once

#include "ui/dialogs/payroll_dialog.h"

#include <QVariantMap>

class DateInput;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPlainTextEdit;

// "Создать ведомость выплат": employer, period, title (worked out until the user types one)
// and comment of a new payout register.
class PayoutRegisterDialog : public PayrollDialog {
    Q_OBJECT
public:
    // initial keys, each optional: employer_id, period_start, period_end, register_title, comment.
    explicit PayoutRegisterDialog(QWidget *parent = nullptr, const QVariantMap &initial = {});

    // employer_id, employer_name, period_start, period_end, register_title, comment.
    QVariantMap get_data() const;

    QComboBox *employer_combo = nullptr;
    DateInput *period_start_input = nullptr;
    DateInput *period_end_input = nullptr;
    QLineEdit *title_edit = nullptr;
    QPlainTextEdit *comment_edit = nullptr;
    QDialogButtonBox *buttons = nullptr;

protected:
    void validate_input() override;

private:
    void update_title();

    bool m_title_typed = false;
};
