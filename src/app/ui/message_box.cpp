/*
 * Shows message boxes with Russian button labels and runs file choosers, unless a responder is
 * installed to answer in their place. The public MessageBox calls only choose kind, buttons and
 * default, then meet in show; the FileDialog calls check their responder and otherwise pass a
 * dialog from make_dialog to run_file_dialog. The responders and the list of answered boxes are
 * plain globals without locking, and they last until they are replaced or reset.
 */
#include "ui/message_box.h"

#include <QFileDialog>
#include <QPushButton>

#include "ui/qt_localization.h"

#include <mutex>

namespace {
MessageBox::Responder g_box_responder;
// Grows only while a box responder is installed; boxes really shown to a user are not recorded.
QList<MessageBox::Shown> g_shown;
FileDialog::Responder g_file_responder;
}

QMessageBox::StandardButton MessageBox::show(QWidget *parent, Kind kind, const QString &title, const QString &text,
                                             QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def) {
    if (g_box_responder) {
        const Shown shown{kind, title, text};
        // Recorded before the responder runs, so the responder already finds the current box at
        // the end of the list.
        g_shown.append(shown);
        return g_box_responder(shown);
    }
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (kind) {
    case Kind::Information: icon = QMessageBox::Information; break;
    case Kind::Warning: icon = QMessageBox::Warning; break;
    case Kind::Critical: icon = QMessageBox::Critical; break;
    case Kind::Question: icon = QMessageBox::Question; break;
    case Kind::WarningQuestion: icon = QMessageBox::Warning; break;
    }
    QMessageBox box(icon, title, text, buttons, parent);
    // Plain text keeps Qt from guessing the format, so a message containing angle brackets, such
    // as a file name or an error text, appears literally.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(def);
    // Cancel is tried first, so in a box with all three buttons Escape means Cancel and not No. A
    // box with only Ok matches neither branch; Qt then uses its single button for Escape.
    if (buttons.testFlag(QMessageBox::Cancel))
        box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons.testFlag(QMessageBox::No))
        box.setEscapeButton(QMessageBox::No);
    // button returns null for a button the box does not have, hence the checks. Only the label
    // changes: the button keeps its standard value, so callers can still compare with Yes or No.
    if (auto *yes = box.button(QMessageBox::Yes))
        yes->setText(QStringLiteral("Да"));
    if (auto *no = box.button(QMessageBox::No))
        no->setText(QStringLiteral("Нет"));
    if (auto *cancel = box.button(QMessageBox::Cancel))
        cancel->setText(QStringLiteral("Отмена"));
    if (auto *ok = box.button(QMessageBox::Ok))
        ok->setText(QStringLiteral("ОК"));
    return QMessageBox::StandardButton(box.exec());
}

void MessageBox::information(QWidget *parent, const QString &title, const QString &text) {
    show(parent, Kind::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void MessageBox::warning(QWidget *parent, const QString &title, const QString &text) {
    show(parent, Kind::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void MessageBox::critical(QWidget *parent, const QString &title, const QString &text) {
    show(parent, Kind::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool MessageBox::question(QWidget *parent, const QString &title, const QString &text) {
    // Only Yes counts as consent; any other value, including an unexpected one from a responder,
    // gives false.
    return show(parent, Kind::Question, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

QMessageBox::StandardButton MessageBox::question_with_cancel(QWidget *parent, const QString &title,
                                                         const QString &text) {
    const QMessageBox::StandardButton answer =
        show(parent, Kind::Question, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
             QMessageBox::Yes);
    // A responder may return any button, so values other than Yes and No are turned into Cancel.
    // An answer of Ok, for example, comes out as Cancel.
    return answer == QMessageBox::Yes || answer == QMessageBox::No ? answer : QMessageBox::Cancel;
}

bool MessageBox::warning_question(QWidget *parent, const QString &title, const QString &text) {
    return show(parent, Kind::WarningQuestion, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

// Installing a responder also empties the list, so a test sees only the boxes answered since then.
void MessageBox::set_responder_for_tests(Responder responder) {
    g_box_responder = std::move(responder);
    g_shown.clear();
}

void MessageBox::reset_for_tests() {
    g_box_responder = nullptr;
    g_shown.clear();
}

// This is a reference to the live list: later boxes appear in it, and setting or resetting the
// responder empties it.
const QList<MessageBox::Shown> &MessageBox::shown_for_tests() { return g_shown; }

// Builds and configures the dialog without running it, so it can be examined without a modal loop.
// The caller owns the result.
std::unique_ptr<QFileDialog> FileDialog::make_dialog(QWidget *parent, const QString &caption, const QString &dir,
                                                     const QString &filter, Purpose purpose) {
    auto dialog = std::make_unique<QFileDialog>(parent, caption, dir, filter);
    switch (purpose) {
    case Purpose::OpenFile:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case Purpose::SaveFile:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // AnyFile permits a name that does not exist yet, which saving needs; ExistingFile above
        // accepts only a file that is already there.
        dialog->setFileMode(QFileDialog::AnyFile);
        break;
    case Purpose::ExistingDirectory:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    use_russian_file_columns(*dialog);
    return dialog;
}

namespace {

// Takes ownership, so the dialog is destroyed on return, after the selection has been copied out.
// A cancelled dialog gives a null string, and value(0) gives one too if the selection is empty.
QString run_file_dialog(std::unique_ptr<QFileDialog> dialog) {
    if (dialog->exec() != QDialog::Accepted)
        return QString();
    return dialog->selectedFiles().value(0);
}

} // namespace

QString FileDialog::get_open_file_name(QWidget *parent, const QString &caption, const QString &dir,
                                       const QString &filter) {
    // The responder is given only the caption, and its answer is returned unchanged; no dialog
    // object is created in that case. The two calls below do the same.
    if (g_file_responder)
        return g_file_responder(caption);
    return run_file_dialog(make_dialog(parent, caption, dir, filter, Purpose::OpenFile));
}

QString FileDialog::get_save_file_name(QWidget *parent, const QString &caption, const QString &dir,
                                       const QString &filter) {
    if (g_file_responder)
        return g_file_responder(caption);
    return run_file_dialog(make_dialog(parent, caption, dir, filter, Purpose::SaveFile));
}

QString FileDialog::get_existing_directory(QWidget *parent, const QString &caption, const QString &dir) {
    if (g_file_responder)
        return g_file_responder(caption);
    return run_file_dialog(make_dialog(parent, caption, dir, QString(), Purpose::ExistingDirectory));
}

// Independent of the message box responder: each class has to be set and reset on its own.
void FileDialog::set_responder_for_tests(Responder responder) { g_file_responder = std::move(responder); }

void FileDialog::reset_for_tests() { g_file_responder = nullptr; }
