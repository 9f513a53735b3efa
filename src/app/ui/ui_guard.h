#pragma once

#include <QString>

#include <functional>

class QWidget;

// Runs a user action or a refresh. An exception must never leave a Qt slot (it ends the
// process), so any error is shown as a warning titled after the screen: the fixed first
// line, then the error's own text on the next line. Returns false when the action failed.
bool guard(QWidget *parent, const QString &title, const QString &first_line, const std::function<void()> &action);

// The same net for making a document (or a summary, or a packet), whose own errors speak to
// the user: invalid input and a failed generation are shown as their text stands, anything
// else after the fixed first line as guard shows it. Returns false when the action failed.
bool guard_generation(QWidget *parent, const QString &title, const QString &first_line,
                      const std::function<void()> &action);

// The text of the error that is being handled (inside a catch block).
QString current_error_text();
