/*
 * Builds a read-only window from the constants compiled into the program, with the release details
 * above and the notes below, so it needs no network or database and has no state of its own to
 * keep.
 */
#include "ui/dialogs/whats_new_dialog.h"

#include "app_metadata.h"
#include "ui/widgets/plain_text_label.h"
#include "ui/window_size.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

WhatsNewDialog::WhatsNewDialog(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Что нового — ") + APP_NAME);
    resize_within_screen(this, QSize(560, 380));

    auto *layout = new QVBoxLayout(this);

    auto *release_group = new QGroupBox(QStringLiteral("Информация о релизе"));
    auto *form = new QFormLayout(release_group);
    form->addRow(QStringLiteral("Продукт"), plain_text_label(APP_NAME, 0, false));
    form->addRow(QStringLiteral("Версия"), plain_text_label(APP_VERSION, 0, false));
    form->addRow(QStringLiteral("Дата сборки"), plain_text_label(BUILD_DATE, 0, false));
    form->addRow(QStringLiteral("Канал релиза"), plain_text_label(RELEASE_CHANNEL, 0, false));
    layout->addWidget(release_group);

    auto *notes_group = new QGroupBox(QStringLiteral("Что нового"));
    auto *notes_layout = new QVBoxLayout(notes_group);
    auto *notes = new QPlainTextEdit;
    // Without this, Tab would stay in the notes and keyboard users could not reach the Close
    // button with it.
    notes->setTabChangesFocus(true);
    notes->setObjectName(QStringLiteral("release_notes"));
    notes->setReadOnly(true);
    notes->setPlainText(CURRENT_RELEASE_NOTES);
    notes_layout->addWidget(notes);
    layout->addWidget(notes_group, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // A Close button has the reject role, so the box emits rejected and not accepted. Without this
    // connection the button would do nothing, and with it the dialog's result is Rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
