/*
 * Turns a set of options into a form for a check that the user carries out by hand, and gathers
 * the answers into a map. Instructions, the link and copy buttons and the text to copy are built
 * in every case, while the input, choice, comment and evidence rows depend on the options. The
 * pointers of a row that is not built stay null, and get_payload() reads such a row as an empty
 * string. The chosen result travels as a key, found through a list kept in step with the combo
 * box.
 */
#include "ui/dialogs/assisted_verification_dialog.h"

#include "platform/desktop_opener.h"
#include "ui/message_box.h"
#include "ui/window_size.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Puts a caption above a field and returns the widget holding both, so that they can be shown,
// hidden or placed as one. The content may come without a parent: the row takes it over.
QWidget *labelled_row(const QString &label, QWidget *content, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *caption = new QLabel(label, row);
    caption->setWordWrap(true);
    layout->addWidget(caption);
    content->setParent(row);
    layout->addWidget(content);
    return row;
}

} // namespace

AssistedVerificationDialog::AssistedVerificationDialog(const Options &options, QWidget *parent)
    : QDialog(parent), m_reference_url(options.reference_url),
      m_evidence_attachment_type(options.evidence_attachment_type) {
    setWindowTitle(options.title);
    resize_within_screen(this, QSize(660, 560));
    auto *layout = new QVBoxLayout(this);

    instructions_label = new QLabel(options.instructions, this);
    instructions_label->setWordWrap(true);
    // Plain text shows any markup in the instructions literally instead of rendering it.
    instructions_label->setTextFormat(Qt::PlainText);
    layout->addWidget(instructions_label);

    auto *actions = new QHBoxLayout;
    open_service_button = new QPushButton(QStringLiteral("Открыть официальный сервис"), this);
    // An address of blanks only counts as none. The button shows only that there is an address;
    // whether it is a web address is decided in open_reference().
    open_service_button->setEnabled(!m_reference_url.trimmed().isEmpty());
    copy_button = new QPushButton(QStringLiteral("Скопировать данные"), this);
    actions->addWidget(open_service_button);
    actions->addWidget(copy_button);
    actions->addStretch(1);
    layout->addLayout(actions);

    copy_box = new QPlainTextEdit(this);
    copy_box->setTabChangesFocus(true);
    copy_box->setReadOnly(true);
    copy_box->setFixedHeight(140);
    copy_box->setPlainText(options.copy_text);
    layout->addWidget(copy_box);

    if (!options.input_label.isEmpty()) {
        // The field gets its parent inside labelled_row(), as do the choice, comment and evidence
        // contents below.
        input_edit = new QLineEdit(options.input_value);
        input_edit->setObjectName(QStringLiteral("manual_inn"));
        input_row = labelled_row(options.input_label, input_edit, this);
        layout->addWidget(input_row);
    }

    // The empty key stands for the prompt at index 0 of the combo box, so a combo index can be
    // used in this list unchanged. With three options both hold four entries, and the second
    // option is index 2 in each. An item added to one must be added to the other at the same
    // place.
    m_choice_keys.append(QString());
    if (!options.choice_options.isEmpty()) {
        choice_combo = new QComboBox;
        choice_combo->setObjectName(QStringLiteral("manual_choice"));
        choice_combo->addItem(QStringLiteral("Выберите результат"));
        int selected = 0;
        for (const VerificationChoice &choice : options.choice_options) {
            choice_combo->addItem(choice.label);
            m_choice_keys.append(choice.key);
            // The first match wins. With keys a, b, b and b selected, the second option leaves
            // three keys in the list and selects index 2; the third option is then passed over
            // because selected is no longer 0. An empty selected key leaves the prompt showing,
            // even if an option has an empty key itself.
            if (!options.selected_choice_key.isEmpty() && choice.key == options.selected_choice_key && selected == 0)
                selected = int(m_choice_keys.size()) - 1;
        }
        choice_combo->setCurrentIndex(selected);
        choice_row = labelled_row(QStringLiteral("Результат проверки"), choice_combo, this);
        layout->addWidget(choice_row);
    }

    if (options.allow_comment) {
        comment_edit = new QPlainTextEdit;
        // Tab moves on to the next field instead of being typed into the comment.
        comment_edit->setTabChangesFocus(true);
        comment_edit->setObjectName(QStringLiteral("verification_comment"));
        comment_edit->setFixedHeight(90);
        comment_edit->setPlainText(options.comment_value);
        comment_row = labelled_row(options.comment_label, comment_edit, this);
        layout->addWidget(comment_row);
    }

    if (options.allow_evidence) {
        auto *line = new QWidget;
        auto *line_layout = new QHBoxLayout(line);
        line_layout->setContentsMargins(0, 0, 0, 0);
        evidence_path_edit = new QLineEdit(options.evidence_path, line);
        evidence_path_edit->setObjectName(QStringLiteral("pending_evidence_file_path"));
        // The path cannot be typed: after the initial value it changes through the two buttons
        // beside it.
        evidence_path_edit->setReadOnly(true);
        choose_file_button = new QPushButton(QStringLiteral("Выбрать файл"), line);
        clear_file_button = new QPushButton(QStringLiteral("Очистить"), line);
        line_layout->addWidget(evidence_path_edit, 1);
        line_layout->addWidget(choose_file_button);
        line_layout->addWidget(clear_file_button);
        evidence_row = labelled_row(options.evidence_label, line, this);
        layout->addWidget(evidence_row);
        // Connected inside this branch because these buttons exist only with the evidence row.
        connect(choose_file_button, &QPushButton::clicked, this, &AssistedVerificationDialog::choose_evidence_file);
        connect(clear_file_button, &QPushButton::clicked, evidence_path_edit, &QLineEdit::clear);
    }

    layout->addStretch(1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(open_service_button, &QPushButton::clicked, this, &AssistedVerificationDialog::open_reference);
    connect(copy_button, &QPushButton::clicked, this, &AssistedVerificationDialog::copy_data);
}

// All five keys are present whatever rows were built, so a reader of the map cannot tell a missing
// row from one left blank.
QVariantMap AssistedVerificationDialog::get_payload() const {
    QString choice;
    if (choice_combo) {
        const int index = choice_combo->currentIndex();
        // Index 0 is the prompt and -1 means no current item; both leave the choice empty.
        if (index > 0 && index < m_choice_keys.size())
            choice = m_choice_keys.at(index);
    }
    return {
        {QStringLiteral("manual_inn"), input_edit ? input_edit->text().trimmed() : QString()},
        {QStringLiteral("manual_choice"), choice},
        {QStringLiteral("verification_comment"), comment_edit ? comment_edit->toPlainText().trimmed() : QString()},
        {QStringLiteral("pending_evidence_file_path"),
         evidence_path_edit ? evidence_path_edit->text().trimmed() : QString()},
        {QStringLiteral("evidence_attachment_type"), m_evidence_attachment_type},
    };
}

// A refused address and a failed opening end in the same warning. The test order matters: the
// opener is not asked at all when the address is not a web address.
void AssistedVerificationDialog::open_reference() {
    const QString address = m_reference_url.trimmed();
    // The address may come from the check server: only a web address goes to the desktop.
    if (!is_web_url(address) || !desktop_opener()->open_url(QUrl(address)))
        MessageBox::warning(this, QStringLiteral("Официальный сервис"),
                            QStringLiteral("Не удалось открыть ссылку:\n") + address_for_display(address));
}

// Copies what the box shows, so the user gets exactly the text on the screen.
void AssistedVerificationDialog::copy_data() {
    QApplication::clipboard()->setText(copy_box->toPlainText());
    MessageBox::information(this, QStringLiteral("Проверка данных"), QStringLiteral("Данные скопированы в буфер обмена."));
}

// Needs the evidence row, since the path field exists only then. A cancelled file choice returns
// an empty path and keeps the file chosen earlier.
void AssistedVerificationDialog::choose_evidence_file() {
    const QString path = FileDialog::get_open_file_name(this, QStringLiteral("Выберите файл доказательства"));
    if (!path.isEmpty())
        evidence_path_edit->setText(path);
}
