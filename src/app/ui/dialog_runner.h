#pragma once

#include <QList>
#include <QString>

#include <functional>

class QDialog;

// Every card and dialog of the program is run modally through here, so tests can answer
// them as they answer message boxes: a test installs a responder, and no modal window
// ever waits in a test.
//
// With a responder the dialog is shown (modal, as exec would show it), the events already
// queued are delivered (so an initial action that the opener or the dialog scheduled on a
// 0 ms timer runs first, and any dialog it opens comes through here as well), and then
// the responder acts on the dialog as a user would: fills its fields, clicks its buttons,
// calls accept() or reject(). A dialog the responder leaves open (an accept that the
// dialog's own checks refused, or no answer at all) is then closed as rejected.
class DialogRunner {
public:
    struct Shown {
        QString class_name;   // the dialog's class, as its meta-object names it
        QString object_name;
        QString title;        // the window title when it was shown
        int result = 0;       // what run() returned
        bool left_open = false;  // the responder did not close it: rejected by the runner
    };
    using Responder = std::function<void(QDialog &dialog)>;

    // Shows the dialog modally and returns its result code (QDialog::Accepted, Rejected,
    // or the code given to done()), as QDialog::exec() does.
    static int run(QDialog &dialog);
    // run() == QDialog::Accepted.
    static bool accepted(QDialog &dialog);

    static void set_responder_for_tests(Responder responder);
    static void reset_for_tests();
    // Dialogs answered by the responder since it was set, in the order they opened.
    static const QList<Shown> &shown_for_tests();
};
