/*
 * Declares an editing form for one debt record: the caller passes a map, the user edits the
 * widgets, and get_data hands the fields back as a map.
 */
#pragma once

#include "ui/dialogs/payroll_dialog.h"

#include <QStringList>
#include <QVariantMap>

// Forward declarations are enough while the class only holds pointers; code that uses these
// widgets needs their headers.
class DateInput;
class NumberInput;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPlainTextEdit;

// "Долг работника": one debt of a worker towards an employer.
class EmployeeDebtDialog : public PayrollDialog {
    Q_OBJECT
public:
    static const QStringList DEBT_TYPES;
    static const QStringList DEBT_STATUSES;

    // With the default empty record the dialog can be created without existing data.
    explicit EmployeeDebtDialog(QWidget *parent = nullptr, const QVariantMap &record = {});

    QVariantMap get_data() const;

    QComboBox *employee_combo = nullptr;
    QComboBox *employer_combo = nullptr;
    QLineEdit *title_edit = nullptr;
    QComboBox *type_combo = nullptr;
    DateInput *start_date_input = nullptr;
    NumberInput *original_amount_input = nullptr;
    NumberInput *repaid_amount_input = nullptr;
    QLineEdit *remaining_edit = nullptr;
    QComboBox *status_combo = nullptr;
    QPlainTextEdit *comment_edit = nullptr;
    QDialogButtonBox *buttons = nullptr;

protected:
    void validate_input() override;

private:
    void update_preview();
};
