/*
 * Builds a window of product facts, release notes and action buttons, all in the constructor. Each
 * action button is made by one lambda that ties its click to a member function and runs it through
 * guard with a shared title and failure text. Those members are thin: they hand over to the
 * product contact helpers, or run the nested dialog through DialogRunner. The update status is
 * read once into a label, and later questions about it are answered from that label.
 */
#include "ui/dialogs/about_dialog.h"

#include "app_metadata.h"
#include "platform/desktop_opener.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/whats_new_dialog.h"
#include "ui/product_contact_actions.h"
#include "ui/ui_guard.h"
#include "ui/widgets/form_scroll_area.h"
#include "ui/widgets/plain_text_label.h"
#include "ui/window_size.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// Titles the messages of the actions; the window itself carries a longer title with APP_NAME.
const QString TITLE = QStringLiteral("О программе");
const QString ACTION_FAILED = QStringLiteral("Не удалось выполнить действие.");

// Lays the buttons out from the left, the closing stretch taking the spare width. The row and its
// buttons have no parent yet: they get one when the caller adds the row to the dialog's layout, so
// a row that is built must also be added.
QHBoxLayout *button_row(std::initializer_list<QPushButton *> buttons) {
    auto *row = new QHBoxLayout;
    for (QPushButton *button : buttons) row->addWidget(button);
    row->addStretch(1);
    return row;
}

} // namespace

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("О программе — ") + APP_NAME);
    auto *layout = new QVBoxLayout(this);
    // The facts scroll on a small screen; the notes scroll on their own and the buttons
    // stay in view.
    auto *facts = new QVBoxLayout;

    auto *product_group = new QGroupBox(QStringLiteral("Информация о продукте"));
    auto *form = new QFormLayout(product_group);
    form->addRow(QStringLiteral("Название"), plain_text_label(APP_NAME));
    form->addRow(QStringLiteral("Версия"), plain_text_label(APP_VERSION));
    form->addRow(QStringLiteral("Дата сборки"), plain_text_label(BUILD_DATE));
    form->addRow(QStringLiteral("Канал релиза"), plain_text_label(RELEASE_CHANNEL));
    form->addRow(QStringLiteral("Разработчик"), plain_text_label(DEVELOPER_NAME));
    form->addRow(QStringLiteral("Поддержка"), plain_text_label(SUPPORT_EMAIL));
    form->addRow(QStringLiteral("Общий контакт"), plain_text_label(GENERAL_CONTACT_EMAIL));
    form->addRow(QStringLiteral("Сайт"), plain_text_label(address_for_display(WEBSITE_URL)));
    form->addRow(QStringLiteral("Правообладатель"), plain_text_label(build_formatted_requisites()));
    form->addRow(QStringLiteral("Описание"), plain_text_label(APP_DESCRIPTION));
    // The label is kept in a member because update_status_text() reads its text back instead of
    // asking the service again.
    m_update_status_label = plain_text_label(m_update_service.get_update_status().status_label);
    m_update_status_label->setObjectName(QStringLiteral("update_status"));
    form->addRow(QStringLiteral("Обновления"), m_update_status_label);
    facts->addWidget(product_group);

    auto *notes_group = new QGroupBox(QStringLiteral("Заметки к релизу"));
    auto *notes_layout = new QVBoxLayout(notes_group);
    auto *notes = new QPlainTextEdit;
    notes->setTabChangesFocus(true);
    notes->setObjectName(QStringLiteral("release_notes"));
    notes->setReadOnly(true);
    notes->setPlainText(CURRENT_RELEASE_NOTES);
    // Only a few lines at least: at 640 × 560 the editor's own minimum would squeeze the
    // facts above and cut the requisites off. It scrolls through the rest.
    notes->setMinimumHeight(notes->fontMetrics().lineSpacing() * 3 + 2 * notes->frameWidth() + 8);
    notes_layout->addWidget(notes);
    layout->addWidget(new FormScrollArea(facts, this));
    // Stretch 1 favours the notes when the window has height to spare.
    layout->addWidget(notes_group, 1);

    // Takes a pointer to a member function, so a new action needs only a member without arguments
    // and one more call of this lambda.
    auto action_button = [this](const QString &text, void (AboutDialog::*action)()) {
        auto *button = new QPushButton(text);
        // The inner lambdas copy the member pointer because the click comes long after this call
        // has returned. Passing this as the context drops the connection together with the dialog.
        connect(button, &QPushButton::clicked, this,
                [this, action] { guard(this, TITLE, ACTION_FAILED, [this, action] { (this->*action)(); }); });
        return button;
    };
    layout->addLayout(button_row({action_button(QStringLiteral("Что нового"), &AboutDialog::open_whats_new_dialog)}));
    layout->addLayout(button_row({action_button(QStringLiteral("Открыть сайт"), &AboutDialog::open_website),
                                  action_button(QStringLiteral("Написать в поддержку"), &AboutDialog::contact_support)}));
    layout->addLayout(
        button_row({action_button(QStringLiteral("Скопировать email поддержки"), &AboutDialog::copy_support_email),
                    action_button(QStringLiteral("Скопировать реквизиты"), &AboutDialog::copy_requisites)}));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    QPushButton *close = buttons->button(QDialogButtonBox::Close);
    // Push buttons in a dialog are auto-default, so the one with the focus answers Enter. Close
    // gets both the default mark and the focus, and Enter therefore closes a freshly opened dialog
    // instead of starting one of the actions above.
    close->setDefault(true);
    close->setFocus();
    // Comes after all rows are in the layout, since the room they need depends on them.
    resize_to_layout_within_screen(this, QSize(640, 560));
}

QString AboutDialog::update_status_text() const { return m_update_status_label->text(); }

void AboutDialog::open_whats_new_dialog() {
    // The dialog can live on the stack because run() returns only once it has been answered.
    WhatsNewDialog dialog(this);
    DialogRunner::run(dialog);
}

void AboutDialog::open_website() { open_product_website(this, TITLE); }

void AboutDialog::contact_support() { contact_product_support(this, TITLE); }

// The leading :: selects the free function. Without it the name would find this member, which
// takes no arguments, and the call would not compile.
void AboutDialog::copy_support_email() { ::copy_support_email(this, TITLE); }

void AboutDialog::copy_requisites() { copy_product_requisites(this, TITLE); }
