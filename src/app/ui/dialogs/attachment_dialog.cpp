/*
 * Collects the type, comment and main-photo mark for one file whose path is shown but not
 * editable. The type governs the mark: on_type_changed() enables it for photos and clears it for
 * other types. get_data() turns the current state of the fields into a map and does not touch the
 * file.
 */
#include "ui/dialogs/attachment_dialog.h"

#include "services/attachment_service.h"
#include "ui/window_size.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

AttachmentDialog::AttachmentDialog(const QString &file_path, QWidget *parent) : StoringDialog(parent) {
    setWindowTitle(QStringLiteral("Добавить вложение"));
    resize_within_screen(this, QSize(420, 260));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    file_label = new QLabel(file_path, this);
    file_label->setWordWrap(true);
    // A path that happens to look like markup is shown as it is.
    file_label->setTextFormat(Qt::PlainText);
    form->addRow(QStringLiteral("Файл"), file_label);
    type_combo = new QComboBox(this);
    type_combo->setObjectName(QStringLiteral("attachment_type"));
    // The label is for the user and the key goes into the item data, which is what the later
    // comparisons and get_data() read. Labels can therefore be reworded freely.
    for (const AttachmentChoice &choice : ATTACHMENT_TYPE_OPTIONS)
        type_combo->addItem(choice.label, choice.key);
    type_combo->setCurrentIndex(0);
    form->addRow(QStringLiteral("Тип вложения"), type_combo);
    comment_edit = new QPlainTextEdit(this);
    comment_edit->setTabChangesFocus(true);
    comment_edit->setObjectName(QStringLiteral("comment"));
    comment_edit->setFixedHeight(90);
    form->addRow(QStringLiteral("Комментарий"), comment_edit);
    primary_photo_check = new QCheckBox(QStringLiteral("Сделать основным фото"), this);
    primary_photo_check->setObjectName(QStringLiteral("is_primary_photo"));
    form->addRow(primary_photo_check);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(type_combo, &QComboBox::currentIndexChanged, this, &AttachmentDialog::on_type_changed);
    // The first type was selected before the signal was connected, so the check box is brought
    // into line by hand; otherwise it would start enabled for whatever type comes first.
    on_type_changed();
}

// The mark is cleared as well as disabled, so switching from photo to another type and back leaves
// it unchecked.
void AttachmentDialog::on_type_changed() {
    const bool photo = type_combo->currentData().toString() == ATTACHMENT_TYPE_PHOTO;
    if (!photo)
        primary_photo_check->setChecked(false);
    primary_photo_check->setEnabled(photo);
}

QVariantMap AttachmentDialog::get_data() const {
    return {
        {QStringLiteral("attachment_type"), type_combo->currentData().toString()},
        {QStringLiteral("comment"), comment_edit->toPlainText().trimmed()},
        {QStringLiteral("is_primary_photo"), primary_photo_check->isEnabled() && primary_photo_check->isChecked()},
    };
}
