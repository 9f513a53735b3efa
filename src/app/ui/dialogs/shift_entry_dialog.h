#pragma once

#include "ui/dialogs/payroll_dialog.h"

#include <QVariantMap>

class QDialogButtonBox;
class ShiftEntryForm;

// "Смена": one shift to add or edit.
class ShiftEntryDialog : public PayrollDialog {
    Q_OBJECT
public:
    explicit ShiftEntryDialog(QWidget *parent = nullptr, const QVariantMap &record = {});

    // The shift record with shift_date (YYYY-MM-DD).
    QVariantMap get_data() const;

    ShiftEntryForm *form = nullptr;
    QDialogButtonBox *buttons = nullptr;

protected:
    void validate_input() override;
};
