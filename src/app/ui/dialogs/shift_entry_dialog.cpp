/*
 * Wraps ShiftEntryForm in a dialog with Save and Cancel for a single shift; checks and data both
 * come from the form. The form is created with its date field, and validate and get_data are told
 * to use it, so these three flags have to stay the same.
 */
#include "ui/dialogs/shift_entry_dialog.h"

#include "ui/dialogs/shift_entry_form.h"
#include "ui/window_size.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

ShiftEntryDialog::ShiftEntryDialog(QWidget *parent, const QVariantMap &record) : PayrollDialog(parent) {
    setWindowTitle(QStringLiteral("Смена"));
    resize_within_screen(this, QSize(760, 420));
    auto *layout = new QVBoxLayout(this);
    form = new ShiftEntryForm(record, true, this);
    layout->addWidget(form, 1);
    buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Сохранить"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ShiftEntryDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ShiftEntryDialog::reject);
    layout->addWidget(buttons);
}

void ShiftEntryDialog::validate_input() { form->validate(true); }

QVariantMap ShiftEntryDialog::get_data() const { return form->get_data(true); }
