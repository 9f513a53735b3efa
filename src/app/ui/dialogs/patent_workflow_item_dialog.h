#pragma once

#include "ui/dialogs/storing_dialog.h"

#include <QStringList>
#include <QVariantMap>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;

// "Статус пункта процесса": the manual status and the note of one checklist item.
// The opener's store step writes get_data (item_status and notes) while the dialog is open.
class PatentWorkflowItemDialog : public StoringDialog {
    Q_OBJECT
public:
    PatentWorkflowItemDialog(const QVariantMap &item, const QStringList &status_options, QWidget *parent = nullptr);

    // item_status (trimmed) and notes (trimmed at both ends).
    QVariantMap get_data() const;

    QLabel *title_label = nullptr;
    QLabel *readiness_label = nullptr;
    QComboBox *status_combo = nullptr;
    QPlainTextEdit *notes_edit = nullptr;
    QDialogButtonBox *buttons = nullptr;
};
