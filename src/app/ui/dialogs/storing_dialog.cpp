/*
 * Accepting the dialog goes through done(), which has stored() run the store step under guard and
 * passes the result on to QDialog::done only if nothing kept the dialog open.
 */
#include "ui/dialogs/storing_dialog.h"

#include "errors.h"
#include "ui/dialog_runner.h"
#include "ui/message_box.h"
#include "ui/ui_guard.h"

void StoringDialog::set_store(const QString &title, const QString &first_line, std::function<void()> store) {
    m_store_title = title;
    m_store_first_line = first_line;
    m_store = std::move(store);
}

bool StoringDialog::stored() {
    // Cleared for every attempt, so a keep_open() from an earlier try cannot block a later one.
    m_keep_open = false;
    bool refused = false;
    QString reason;
    const bool ran = guard(this, m_store_title, m_store_first_line, [&] {
        // Caught inside the guard, so the guard sees a normal return; that is why refused is
        // tested as well as ran.
        try {
            m_store();
        } catch (const InvalidArgumentError &e) {
            refused = true;
            reason = e.message();
        }
    });
    if (refused)
        MessageBox::warning(this, m_store_title, reason);
    return ran && !refused && !m_keep_open;
}

void StoringDialog::done(int result) {
    if (result == QDialog::Accepted && m_store && !stored())
        return;
    closing();
    QDialog::done(result);
}

bool run_and_store(StoringDialog &dialog, const QString &title, const QString &first_line,
                   std::function<void()> store) {
    dialog.set_store(title, first_line, std::move(store));
    return DialogRunner::accepted(dialog);
}
