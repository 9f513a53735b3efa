/*
 * Collects what is needed to attach a tax-service document to an employee: its kind, source, date,
 * file and note. The constructor builds the form from a prefill and connects the buttons; the file
 * is chosen anew each time, as the prefill carries no path. OK checks the file and the date before
 * the dialog accepts, and get_payload() then hands the values over as a map. The dialog itself
 * neither reads nor copies the file, and the service button only opens a web page.
 */
#include "ui/dialogs/inn_document_dialog.h"

#include "errors.h"
#include "platform/desktop_opener.h"
#include "services/attachment_service.h"
#include "ui/message_box.h"
#include "ui/widgets/date_input.h"
#include "ui/window_size.h"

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

// Puts the caption on a line above its field, not beside it. The caption wraps, so a long one
// doesn't force the dialog wider.
void add_labelled(QVBoxLayout *layout, const QString &label, QWidget *content, QWidget *parent) {
    auto *caption = new QLabel(label, parent);
    caption->setWordWrap(true);
    layout->addWidget(caption);
    layout->addWidget(content);
}

// Shows the label but keeps the key as item data, so rewording a label does not change what
// get_payload() returns.
void fill_choices(QComboBox *combo, const QList<AttachmentChoice> &choices, const QString &key) {
    for (const AttachmentChoice &choice : choices)
        combo->addItem(choice.label, choice.key);
    const QString wanted = key.trimmed();
    // The first choice stands when the wanted key is empty or unknown, so a prefill with an
    // outdated key still opens with a valid selection.
    combo->setCurrentIndex(0);
    for (int i = 0; i < combo->count(); ++i) {
        // Keys are compared exactly, after trimming the wanted one only. With duplicate keys the
        // first match wins.
        if (combo->itemData(i).toString() == wanted) {
            combo->setCurrentIndex(i);
            break;
        }
    }
}

} // namespace

InnDocumentDialog::InnDocumentDialog(const Prefill &prefill, QWidget *parent) : StoringDialog(parent) {
    setWindowTitle(TITLE);
    resize_within_screen(this, QSize(680, 520));
    auto *layout = new QVBoxLayout(this);
    auto *instructions = new QLabel(
        QStringLiteral("Приложите ранее выданное свидетельство или актуальную выписку ФНС. Программа не получает "
                       "документ автоматически: сначала откройте официальный сервис во внешнем браузере или "
                       "используйте уже имеющийся файл, затем приложите документ вручную."),
        this);
    instructions->setWordWrap(true);
    layout->addWidget(instructions);
    auto *service_row = new QHBoxLayout;
    open_service_button = new QPushButton(QStringLiteral("Открыть сервис ФНС"), this);
    service_row->addWidget(open_service_button);
    service_row->addStretch(1);
    layout->addLayout(service_row);

    kind_combo = new QComboBox(this);
    kind_combo->setObjectName(QStringLiteral("document_kind"));
    fill_choices(kind_combo, INN_DOCUMENT_KIND_OPTIONS, prefill.document_kind);
    add_labelled(layout, QStringLiteral("Вариант документа"), kind_combo, this);
    source_combo = new QComboBox(this);
    source_combo->setObjectName(QStringLiteral("source_kind"));
    fill_choices(source_combo, INN_DOCUMENT_SOURCE_OPTIONS, prefill.source_kind);
    add_labelled(layout, QStringLiteral("Источник файла"), source_combo, this);
    obtained_at_input = new DateInput(this);
    obtained_at_input->setObjectName(QStringLiteral("obtained_at"));
    obtained_at_input->set_date_value(prefill.obtained_at);
    add_labelled(layout, DATE_LABEL, obtained_at_input, this);

    auto *file_line = new QWidget(this);
    auto *file_layout = new QHBoxLayout(file_line);
    file_layout->setContentsMargins(0, 0, 0, 0);
    file_path_edit = new QLineEdit(file_line);
    file_path_edit->setObjectName(QStringLiteral("file_path"));
    // The path can't be typed: it comes from the file picker alone, and the clear button is the
    // way to remove it.
    file_path_edit->setReadOnly(true);
    choose_file_button = new QPushButton(QStringLiteral("Выбрать файл"), file_line);
    clear_file_button = new QPushButton(QStringLiteral("Очистить"), file_line);
    file_layout->addWidget(file_path_edit, 1);
    file_layout->addWidget(choose_file_button);
    file_layout->addWidget(clear_file_button);
    add_labelled(layout, QStringLiteral("Файл документа"), file_line, this);

    note_edit = new QPlainTextEdit(this);
    note_edit->setTabChangesFocus(true);
    note_edit->setObjectName(QStringLiteral("note"));
    note_edit->setFixedHeight(90);
    note_edit->setPlainText(prefill.note);
    add_labelled(layout, QStringLiteral("Заметка"), note_edit, this);
    layout->addStretch(1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Connected to the override, so OK passes through the file and date checks. Cancel goes
    // straight to QDialog::reject and checks nothing.
    connect(buttons, &QDialogButtonBox::accepted, this, &InnDocumentDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(open_service_button, &QPushButton::clicked, this, &InnDocumentDialog::open_service);
    connect(choose_file_button, &QPushButton::clicked, this, &InnDocumentDialog::choose_file);
    // Read-only blocks typing but not clear(), so the button works on the field directly.
    connect(clear_file_button, &QPushButton::clicked, file_path_edit, &QLineEdit::clear);
}

// Returns the keys of the two choices, not their labels, and trims the note and path. It validates
// the date itself, so it can throw when called without a successful accept().
QVariantMap InnDocumentDialog::get_payload() const {
    return {
        {QStringLiteral("document_kind"), kind_combo->currentData().toString()},
        {QStringLiteral("source_kind"), source_combo->currentData().toString()},
        {QStringLiteral("obtained_at"), obtained_at_input->validate_and_get_storage_value(DATE_LABEL, false)},
        {QStringLiteral("note"), note_edit->toPlainText().trimmed()},
        {QStringLiteral("file_path"), file_path_edit->text().trimmed()},
    };
}

// Each failed check shows a warning and returns before QDialog::accept(), leaving the dialog open
// with its input. Only the presence of a path is checked here, not whether the file can be read.
void InnDocumentDialog::accept() {
    if (file_path_edit->text().trimmed().isEmpty()) {
        MessageBox::warning(this, TITLE, QStringLiteral("Выберите файл, который нужно приложить к карточке работника."));
        return;
    }
    try {
        // Called for its exception only; the value is fetched again in get_payload(). The false
        // marks the date as optional, so an empty one passes.
        obtained_at_input->validate_and_get_storage_value(DATE_LABEL, false);
    } catch (const DateValidationError &error) {
        MessageBox::warning(this, TITLE, error.message());
        return;
    }
    QDialog::accept();
}

void InnDocumentDialog::open_service() {
    // When the page can't be handed over, the message includes the address, so the user can open
    // it by hand.
    if (!desktop_opener()->open_url(QUrl(FNS_INN_SERVICE_URL)))
        MessageBox::warning(this, TITLE, QStringLiteral("Не удалось открыть ссылку:\n") +
                                             address_for_display(FNS_INN_SERVICE_URL));
}

void InnDocumentDialog::choose_file() {
    const QString path = FileDialog::get_open_file_name(this, QStringLiteral("Выберите документ ФНС по ИНН"));
    // An empty path means nothing was picked, and a file chosen earlier stays in the field.
    if (!path.isEmpty())
        file_path_edit->setText(path);
}
