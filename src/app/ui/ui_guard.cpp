#include "ui/ui_guard.h"

#include "errors.h"
#include "ui/message_box.h"

#include <exception>

QString current_error_text() {
    try {
        throw;
    } catch (const UserError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка.");
    }
}

bool guard(QWidget *parent, const QString &title, const QString &first_line, const std::function<void()> &action) {
    try {
        action();
        return true;
    } catch (...) {
        const QString text = current_error_text();
        try {
            MessageBox::warning(parent, title, text.isEmpty() ? first_line : first_line + QLatin1Char('\n') + text);
        } catch (...) {
        }
        return false;
    }
}
