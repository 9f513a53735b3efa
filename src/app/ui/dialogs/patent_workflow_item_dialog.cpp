/*
 * Lets the user set the status and note of one checklist item, with its title and readiness shown
 * above as plain text. The constructor takes everything from the item map and the list of allowed
 * statuses, and get_data() returns just the two editable values. The map passed in is not changed.
 */
#include "ui/dialogs/patent_workflow_item_dialog.h"

#include "ui/window_size.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

PatentWorkflowItemDialog::PatentWorkflowItemDialog(const QVariantMap &item, const QStringList &status_options,
                                                   QWidget *parent)
    : StoringDialog(parent) {
    setWindowTitle(QStringLiteral("Статус пункта процесса"));
    resize_within_screen(this, QSize(500, 320));

    auto *layout = new QVBoxLayout(this);
    title_label = new QLabel(item.value(QStringLiteral("item_title")).toString(), this);
    title_label->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    title_label->setWordWrap(true);
    title_label->setTextFormat(Qt::PlainText);
    layout->addWidget(title_label);

    // Trimming drops the trailing line break when there is no problem text: "Готовность: X" stays
    // on one line, and a problem goes on the line below it.
    const QString readiness = (QStringLiteral("Готовность: ") + item.value(QStringLiteral("readiness_status")).toString() +
                               QLatin1Char('\n') + item.value(QStringLiteral("problem_text")).toString())
                                  .trimmed();
    readiness_label = new QLabel(readiness, this);
    readiness_label->setWordWrap(true);
    readiness_label->setTextFormat(Qt::PlainText);
    layout->addWidget(readiness_label);

    auto *form = new QFormLayout();
    status_combo = new QComboBox(this);
    status_combo->addItems(status_options);
    const QString current = item.value(QStringLiteral("item_status")).toString();
    // The match is exact and case-sensitive. With options A, B, C a current status of B gives
    // index 1; an empty or unlisted status gives -1, and the line below then shows A, at index 0.
    const int index = current.isEmpty() ? -1 : int(status_options.indexOf(current));
    status_combo->setCurrentIndex(index >= 0 ? index : 0);
    notes_edit = new QPlainTextEdit(item.value(QStringLiteral("notes")).toString(), this);
    notes_edit->setTabChangesFocus(true);
    notes_edit->setFixedHeight(120);
    form->addRow(QStringLiteral("Статус пункта"), status_combo);
    form->addRow(QStringLiteral("Заметка"), notes_edit);
    layout->addLayout(form);

    buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // QDialog::accept is virtual, so the connection through this pointer still reaches an override
    // in a derived class.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QVariantMap PatentWorkflowItemDialog::get_data() const {
    return {{QStringLiteral("item_status"), status_combo->currentText().trimmed()},
            {QStringLiteral("notes"), notes_edit->toPlainText().trimmed()}};
}
