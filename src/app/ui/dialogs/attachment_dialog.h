#pragma once

#include "ui/dialogs/storing_dialog.h"

#include <QString>
#include <QVariantMap>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;

// Asks the type, comment and main-photo mark of a file about to be attached to an employee;
// the opener attaches it while the dialog is still open.
class AttachmentDialog : public StoringDialog {
    Q_OBJECT
public:
    explicit AttachmentDialog(const QString &file_path, QWidget *parent = nullptr);

    // attachment_type, comment (trimmed), is_primary_photo.
    QVariantMap get_data() const;

    QLabel *file_label = nullptr;
    QComboBox *type_combo = nullptr;
    QPlainTextEdit *comment_edit = nullptr;
    QCheckBox *primary_photo_check = nullptr;

private:
    void on_type_changed();
};
