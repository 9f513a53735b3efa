#include "ui/dialog_runner.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>

namespace {
DialogRunner::Responder g_responder;
QList<DialogRunner::Shown> g_shown;

// Rounds of queued events delivered before the responder acts: the first runs what was
// queued before the dialog came up, the second what those calls queued in turn.
constexpr int SETTLE_ROUNDS = 2;

int answer(QDialog &dialog) {
    const qsizetype index = g_shown.size();
    g_shown.append({QString::fromLatin1(dialog.metaObject()->className()), dialog.objectName(), dialog.windowTitle()});

    QPointer<QDialog> guarded(&dialog);
    bool finished = false;
    int result = QDialog::Rejected;
    const QMetaObject::Connection connection =
        QObject::connect(&dialog, &QDialog::finished, [&finished, &result](int code) {
            finished = true;
            result = code;
        });

    // As exec() does: modal while shown, and the previous result forgotten.
    const bool was_show_modal = dialog.testAttribute(Qt::WA_ShowModal);
    dialog.setAttribute(Qt::WA_ShowModal, true);
    dialog.setResult(0);
    dialog.show();

    for (int round = 0; round < SETTLE_ROUNDS && guarded && !finished; ++round)
        QCoreApplication::processEvents();
    if (guarded && !finished) {
        // A copy: the responder may install another one while it runs.
        const DialogRunner::Responder responder = g_responder;
        if (responder)
            responder(dialog);
    }
    bool left_open = false;
    if (guarded && !finished) {
        left_open = true;
        dialog.done(QDialog::Rejected);
    }
    if (guarded) {
        QObject::disconnect(connection);
        dialog.setAttribute(Qt::WA_ShowModal, was_show_modal);
    }
    if (index < g_shown.size()) {
        g_shown[index].result = result;
        g_shown[index].left_open = left_open;
    }
    return result;
}
}  // namespace

int DialogRunner::run(QDialog &dialog) {
    if (g_responder)
        return answer(dialog);
    return dialog.exec();
}

bool DialogRunner::accepted(QDialog &dialog) { return run(dialog) == QDialog::Accepted; }

void DialogRunner::set_responder_for_tests(Responder responder) {
    g_responder = std::move(responder);
    g_shown.clear();
}

void DialogRunner::reset_for_tests() {
    g_responder = nullptr;
    g_shown.clear();
}

const QList<DialogRunner::Shown> &DialogRunner::shown_for_tests() { return g_shown; }
