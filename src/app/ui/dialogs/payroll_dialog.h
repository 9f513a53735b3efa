#pragma once

#include "ui/dialogs/storing_dialog.h"

// A dialog of the payroll tab. Acceptance runs the dialog's checks (an invalid value shows
// "Проверка данных" with its text), then what the section stores with the dialog's data;
// when either fails the dialog stays open with everything typed in it.
class PayrollDialog : public StoringDialog {
    Q_OBJECT
public:
    using StoringDialog::StoringDialog;

public slots:
    void accept() override;

protected:
    // Throws InvalidArgumentError (DateValidationError included) with the text to show.
    virtual void validate_input() = 0;
};
