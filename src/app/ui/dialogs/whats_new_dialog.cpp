#include "ui/dialogs/whats_new_dialog.h"

#include "app_metadata.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

QLabel *value_label(const QString &text) {
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

WhatsNewDialog::WhatsNewDialog(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Что нового — ") + APP_NAME);
    resize(560, 380);

    auto *layout = new QVBoxLayout(this);

    auto *release_group = new QGroupBox(QStringLiteral("Информация о релизе"));
    auto *form = new QFormLayout(release_group);
    form->addRow(QStringLiteral("Продукт"), value_label(APP_NAME));
    form->addRow(QStringLiteral("Версия"), value_label(APP_VERSION));
    form->addRow(QStringLiteral("Дата сборки"), value_label(BUILD_DATE));
    form->addRow(QStringLiteral("Канал релиза"), value_label(RELEASE_CHANNEL));
    layout->addWidget(release_group);

    auto *notes_group = new QGroupBox(QStringLiteral("Что нового"));
    auto *notes_layout = new QVBoxLayout(notes_group);
    auto *notes = new QPlainTextEdit;
    notes->setObjectName(QStringLiteral("release_notes"));
    notes->setReadOnly(true);
    notes->setPlainText(CURRENT_RELEASE_NOTES);
    notes_layout->addWidget(notes);
    layout->addWidget(notes_group, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
