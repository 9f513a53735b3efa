/*
 * Tells the user why a document is not ready and lets them pick what to do next. The constructor
 * turns the report into a status line and a read-only message, then wires the two open buttons to
 * choose(), which records the action and accepts. Cancel rejects without touching the recorded
 * action, which therefore stays ACTION_CANCEL.
 */
#include "ui/dialogs/official_document_precheck_dialog.h"

#include "ui/window_size.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// An empty label falls back to "Нужны данные", and the colon appears only with a summary: an empty
// label and the summary "ИНН" give "Нужны данные: ИНН", while an empty summary gives the label
// alone.
QString status_line(const PrecheckReport &report) {
    const QString status = report.status_label.isEmpty() ? u"Нужны данные"_s : report.status_label;
    return report.summary_text.isEmpty() ? status : status + u": "_s + report.summary_text;
}

} // namespace

OfficialDocumentPrecheckDialog::OfficialDocumentPrecheckDialog(const PrecheckReport &report, bool allow_open_employee,
                                                               bool allow_open_employer, QWidget *parent)
    : QDialog(parent) {
    setWindowTitle(u"Проверка готовности документа"_s);
    resize_within_screen(this, QSize(700, 520));

    auto *layout = new QVBoxLayout(this);

    status_label = new QLabel(status_line(report));
    // QLabel guesses the format by default, so report text that looks like HTML would be rendered
    // as markup.
    status_label->setTextFormat(Qt::PlainText);
    status_label->setWordWrap(true);
    layout->addWidget(status_label);

    intro_label = new QLabel(u"Перед формированием официальной формы заполните обязательные реквизиты. Ниже "
                             u"показано, каких данных не хватает."_s);
    intro_label->setWordWrap(true);
    layout->addWidget(intro_label);

    message_edit = new QPlainTextEdit(report.message);
    message_edit->setTabChangesFocus(true);
    message_edit->setReadOnly(true);
    layout->addWidget(message_edit, 1);

    open_employee_button = new QPushButton(u"Открыть работника"_s);
    open_employer_button = new QPushButton(u"Открыть работодателя"_s);
    cancel_button = new QPushButton(u"Отмена"_s);
    // A disabled button emits no clicked signal, so choose() is not reached for a card the caller
    // did not allow.
    open_employee_button->setEnabled(allow_open_employee);
    open_employer_button->setEnabled(allow_open_employer);
    // Enter must not pick a card the user did not ask for.
    for (QPushButton *button : {open_employee_button, open_employer_button, cancel_button})
        button->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(open_employee_button);
    buttons->addWidget(open_employer_button);
    buttons->addStretch(1);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);

    connect(open_employee_button, &QPushButton::clicked, this, [this] { choose(ACTION_OPEN_EMPLOYEE); });
    connect(open_employer_button, &QPushButton::clicked, this, [this] { choose(ACTION_OPEN_EMPLOYER); });
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

void OfficialDocumentPrecheckDialog::choose(const QString &action) {
    // Set before accept(), because a handler of the accepted signal may read selected_action() at
    // once.
    m_selected_action = action;
    accept();
}
