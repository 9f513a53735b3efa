/*
 * Puts validate_input between the Save button and the real acceptance, run under guard.
 */
#include "ui/dialogs/payroll_dialog.h"

#include "errors.h"
#include "ui/message_box.h"
#include "ui/tabs/payroll_list_helpers.h"
#include "ui/ui_guard.h"

void PayrollDialog::accept() {
    bool invalid = false;
    QString reason;
    const QString title = store_title().isEmpty() ? windowTitle() : store_title();
    const bool checked = guard(this, title, QStringLiteral("Не удалось проверить данные."), [&] {
        try {
            validate_input();
        } catch (const InvalidArgumentError &e) {
            // Handled inside the lambda, so guard sees a normal return and the dialog itself shows
            // the reason as a warning under the validation title.
            invalid = true;
            reason = e.message();
        }
    });
    if (!checked)
        return;
    if (invalid) {
        MessageBox::warning(this, payroll_ui::VALIDATION_TITLE, reason);
        return;
    }
    QDialog::accept();
}
