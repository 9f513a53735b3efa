/*
 * Keeps exceptions from user actions inside the interface by turning them into warning boxes and a
 * false result. Both guards run the action, catch whatever it throws and build the text while
 * still in the catch block, because current_error_text finds the error by rethrowing it.
 */
#include "ui/ui_guard.h"

#include "errors.h"
#include "ui/message_box.h"

#include <exception>

namespace {

// A box that fails to show is dropped: the error is being handled already.
void warn(QWidget *parent, const QString &title, const QString &text) {
    try {
        MessageBox::warning(parent, title, text);
    } catch (...) {
    }
}

// Inside a catch block: the first line, then the error's text on the next.
QString after_first_line(const QString &first_line) {
    const QString text = current_error_text();
    // An error without text shows the first line alone, with no empty line after it.
    return text.isEmpty() ? first_line : first_line + QLatin1Char('\n') + text;
}

} // namespace

QString current_error_text() {
    try {
        // A bare throw repeats the exception being handled; with none in progress it ends the
        // process, so this may be called only from within a catch block.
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
        warn(parent, title, after_first_line(first_line));
        return false;
    }
}

bool guard_generation(QWidget *parent, const QString &title, const QString &first_line,
                      const std::function<void()> &action) {
    try {
        action();
        return true;
    } catch (const InvalidArgumentError &e) {
        // These two kinds skip the first line; the last handler adds it for the rest.
        warn(parent, title, e.message());
    } catch (const DocumentGenerationError &e) {
        warn(parent, title, e.message());
    } catch (...) {
        warn(parent, title, after_first_line(first_line));
    }
    return false;
}
