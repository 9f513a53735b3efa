#include "ui/dialogs/payroll_dialog.h"

#include "errors.h"
#include "ui/message_box.h"
#include "ui/tabs/payroll_list_helpers.h"
#include "ui/ui_guard.h"

void PayrollDialog::set_store(const QString &title, const QString &first_line, std::function<void()> store) {
    m_store_title = title;
    m_store_first_line = first_line;
    m_store = std::move(store);
}

void PayrollDialog::accept() {
    bool invalid = false;
    QString reason;
    const QString title = m_store_title.isEmpty() ? windowTitle() : m_store_title;
    const bool checked = guard(this, title, QStringLiteral("Не удалось проверить данные."), [&] {
        try {
            validate_input();
        } catch (const InvalidArgumentError &e) {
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
    if (m_store && !guard(this, title, m_store_first_line, m_store))
        return;
    QDialog::accept();
}
