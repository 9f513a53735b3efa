#pragma once

#include "ui/dialogs/payroll_dialog.h"

#include <QHash>
#include <QStringList>
#include <QVariantMap>

class DateInput;
class NumberInput;
class QComboBox;
class QDialogButtonBox;
class QPlainTextEdit;

// "Начисление / удержание": one accrual or deduction of a worker, or a debt repayment.
class PayrollAdjustmentDialog : public PayrollDialog {
    Q_OBJECT
public:
    static const QStringList ADJUSTMENT_TYPES;

    // record: a stored adjustment to edit; preset: starting values of a new one (the
    // record's values win where both give a key).
    explicit PayrollAdjustmentDialog(QWidget *parent = nullptr, const QVariantMap &record = {},
                                     const QVariantMap &preset = {});

    QVariantMap get_data() const;

    QComboBox *employee_combo = nullptr;
    QComboBox *employer_combo = nullptr;
    QComboBox *employment_combo = nullptr;
    DateInput *date_input = nullptr;
    QComboBox *type_combo = nullptr;
    NumberInput *amount_input = nullptr;
    QComboBox *debt_combo = nullptr;
    QPlainTextEdit *comment_edit = nullptr;
    QDialogButtonBox *buttons = nullptr;

protected:
    void validate_input() override;

private:
    void reload_debts();
    void update_debt_state();
    void on_debt_chosen();

    QHash<qint64, QVariantMap> m_debts;
};
