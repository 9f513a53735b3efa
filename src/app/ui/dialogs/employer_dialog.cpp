/*
 * Shows an employer card as a scrolling form, hands its contents back as a map, and can fill part
 * of it from a lookup by INN. One table of groups and fields drives both the widgets and the list
 * of keys, so build() has to run before fill() and before values are read. A lookup runs on its
 * own thread and reports back to the card, which asks for confirmation in a live or a fallback
 * dialog before it changes fields other than the INN. The running flag, the closed flag and a
 * serial number shared by these steps keep a late report from touching a card that has closed or
 * moved on.
 */
#include "ui/dialogs/employer_dialog.h"

#include "errors.h"
#include "platform/worker_threads.h"
#include "repositories/base_repository.h"
#include "repositories/settings_repository.h"
#include "ui/dialogs/employer_inn_autofill_dialog.h"
#include "ui/dialogs/employer_inn_fallback_dialog.h"
#include "ui/dialogs/employer_inn_lookup_texts.h"
#include "ui/dialogs/employer_inn_lookup_worker.h"
#include "ui/dialog_runner.h"
#include "ui/message_box.h"
#include "ui/widgets/choice_list.h"
#include "ui/widgets/date_input.h"
#include "ui/widgets/generated_documents_history_widget.h"
#include "ui/window_size.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>
#include <QVBoxLayout>

namespace {

const QString FORM_CHECK_TITLE = QStringLiteral("Проверка формы");
const QString FILL_TITLE = QStringLiteral("Заполнение по ИНН");
// These two labels go to the date validation, apart from the row labels in the table; the passport
// one is worded differently there, so a change of wording may be needed in both places.
const QString TRUST_DATE_LABEL = QStringLiteral("Дата доверенности");
const QString PASSPORT_DATE_LABEL = QStringLiteral("Дата выдачи паспорта представителя");

// Selects the widget build() makes for a field. Inn, TypeChoice and StatusChoice each store their
// widget in a single member, so a second field of such a kind would replace the pointer to the
// first.
enum class Kind { Text, Inn, TypeChoice, StatusChoice, Date };

struct Field {
    // Serves as record key, result key and widget object name at once. It is read as Latin-1,
    // while labels are read as UTF-8, so keep keys to plain ASCII.
    const char *key;
    const char *label;
    Kind kind = Kind::Text;
};

struct Group {
    const char *title;
    QList<Field> fields;
};

const QList<Group> &form_groups() {
    // Built on the first call, which the initialiser of FIELD_KEYS makes before the program opens
    // a card. The order here is the order on screen and in FIELD_KEYS.
    static const QList<Group> groups = {
        {"Основные реквизиты",
         {{"type", "Тип работодателя", Kind::TypeChoice},
          {"short_name", "Краткое наименование"},
          {"full_name", "Полное наименование"},
          {"inn", "ИНН", Kind::Inn},
          {"ogrn_or_ogrnip", "ОГРН / ОГРНИП"},
          {"okved", "ОКВЭД"},
          {"registration_address", "Адрес регистрации"},
          {"actual_address", "Фактический адрес"},
          {"phone", "Телефон"},
          {"email", "Email"},
          {"status", "Статус", Kind::StatusChoice}}},
        {"Подписант",
         {{"signer_name", "ФИО подписанта"},
          {"signer_position", "Должность подписанта"},
          {"signer_authority_basis", "Основание подписанта"}}},
        {"Подача и представитель",
         {{"territorial_mvd_body_name", "Территориальный орган МВД"},
          {"representative_name", "Представитель"},
          {"representative_position", "Должность представителя"},
          {"representative_authority_basis", "Основание полномочий"},
          {"representative_trust_number", "Номер доверенности"},
          {"representative_trust_date", "Дата доверенности", Kind::Date},
          {"representative_passport_series", "Паспорт представителя: серия"},
          {"representative_passport_number", "Паспорт представителя: номер"},
          {"representative_passport_issue_date", "Паспорт представителя: дата выдачи", Kind::Date},
          {"representative_passport_issued_by", "Паспорт представителя: кем выдан"}}},
    };
    return groups;
}

// The key constants repeat strings from the table, apart from the notes key, which has no row
// there. NOTES_KEY has to stay above FIELD_KEYS, because statics of one source file are
// initialised from top to bottom and that list copies it.
const QString TYPE_KEY = QStringLiteral("type");
const QString STATUS_KEY = QStringLiteral("status");
const QString NOTES_KEY = QStringLiteral("notes");
const QString TRUST_DATE_KEY = QStringLiteral("representative_trust_date");
const QString PASSPORT_DATE_KEY = QStringLiteral("representative_passport_issue_date");
const QString STATUS_ACTIVE = QStringLiteral("активен");

// The item with that text, else the empty item.
void show_item_or_empty(QComboBox *combo, const QString &text) {
    const int index = find_choice_by_text(combo, text);
    // Index 0 is the empty item in both lists because build() adds an empty string first. If a
    // real value came first, an unknown text would silently select it.
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

// Keeps ASCII digits and drops the rest, including digits of other scripts, which QChar::isDigit()
// would let through. "77 01-234" becomes "7701234", and a text without digits gives an empty
// string.
QString digits_of(const QString &text) {
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits;
}

// Used once the official source has been opened for the user. Only NotFound has its own wording;
// SwitchedOff and Unavailable share the second one.
QString group_text_after_assisted(InnReasonGroup group) {
    return group == InnReasonGroup::NotFound
               ? QStringLiteral("Запись по ИНН не найдена автоматически. Официальный источник открыт для ручной "
                                "проверки реквизитов.")
               : QStringLiteral("Автоматический официальный ответ не получен. Официальный источник открыт, "
                                "остальные реквизиты нужно подтвердить вручную.");
}

QString group_text_local(InnReasonGroup group) {
    switch (group) {
    case InnReasonGroup::NotFound:
        return QStringLiteral("По ИНН запись не найдена в официальном источнике. Доступно только локальное "
                              "определение типа работодателя.");
    case InnReasonGroup::SwitchedOff:
        return QStringLiteral("Официальная проверка сейчас отключена или не настроена. Доступно локальное "
                              "определение типа работодателя.");
    case InnReasonGroup::Unavailable:
        // Leaves the switch for the general text below, which also answers for a value outside the
        // enum. Without a default label, compilers can warn when a new group is added but not
        // handled here.
        break;
    }
    return QStringLiteral("Официальный источник временно недоступен или серверная проверка не завершилась. Доступно "
                          "локальное определение типа работодателя и ручная проверка через ФНС.");
}

QString source_and_mode(const QString &source, const QString &mode) {
    // Both values go in with one arg() call, so a placeholder inside the source is not replaced
    // again: source "A%2" with mode "B" keeps "A%2". Two chained calls would put the mode into the
    // source text.
    return QStringLiteral("Источник: %1 | Режим: %2.").arg(source, mode);
}

} // namespace

// Table keys in screen order, then the notes: 11 + 3 + 10 + 1 = 25 keys. values() returns the same
// set, though by another route, so a new kind of field has to be added there as well.
const QStringList EmployerDialog::FIELD_KEYS = [] {
    QStringList keys;
    for (const Group &group : form_groups())
        for (const Field &field : group.fields)
            keys.append(QString::fromLatin1(field.key));
    keys.append(NOTES_KEY);
    return keys;
}();

EmployerDialog::EmployerDialog(QWidget *parent, const std::optional<QVariantMap> &record)
    : StoringDialog(parent), m_service(std::make_shared<const EmployerInnAutofillService>()) {
    // The result travels from the worker's thread to this one in a queued signal, and Qt must know
    // the type to copy it into the event.
    qRegisterMetaType<EmployerAutofillResult>();
    // Has to be set before build(), which passes it to the documents history. A new card, or a
    // record without a usable id, has 0.
    if (record)
        m_employer_id = record_id(*record, QStringLiteral("id")).value_or(0);
    // The lambda captures this local copy and not the dialog, so a lookup that outlives the card
    // still holds the service alive.
    const std::shared_ptr<const EmployerInnAutofillService> service = m_service;
    m_lookup = [service](const QString &inn, const QVariantMap &current, const QString &input_source,
                         const std::optional<QString> &token) {
        return service->prepare_assisted_fill(inn, current, input_source, token);
    };

    setWindowTitle(QStringLiteral("Работодатель"));
    resize_within_screen(this, QSize(820, 860), QSize(720, 700));
    build();
    fill(record.value_or(QVariantMap()), record.has_value());
}

// Also covers a card destroyed with a lookup still running. After closing() there is nothing left
// to disconnect, and the call merely raises the serial.
EmployerDialog::~EmployerDialog() { detach_lookup(); }

// Makes the widgets from the table and stores those that other methods need in members. Parents
// own the widgets, so nothing here is deleted by hand.
void EmployerDialog::build() {
    auto *layout = new QVBoxLayout(this);
    scroll_area = new QScrollArea(this);
    scroll_area->setWidgetResizable(true);
    scroll_area->setFrameShape(QFrame::NoFrame);
    // Tab goes from field to field; the form scrolls to the field that has the focus.
    scroll_area->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget(scroll_area);
    auto *content_layout = new QVBoxLayout(content);

    QList<QLabel *> row_labels;
    for (const Group &group : form_groups()) {
        auto *box = new QGroupBox(QString::fromUtf8(group.title), content);
        auto *form = new QFormLayout(box);
        // Some platform styles keep fields at their preferred width by default; this makes the
        // inputs use the full width of the form everywhere.
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        for (const Field &field : group.fields) {
            const QString key = QString::fromLatin1(field.key);
            auto *label = new QLabel(QString::fromUtf8(field.label), box);
            row_labels.append(label);
            switch (field.kind) {
            case Kind::Text: {
                auto *edit = new QLineEdit(box);
                edit->setObjectName(key);
                // fill() and values() walk this map, so a new Text row in the table is loaded and
                // returned without further code.
                line_edits.insert(key, edit);
                form->addRow(label, edit);
                break;
            }
            case Kind::Inn: {
                auto *row = new QWidget(box);
                auto *row_layout = new QVBoxLayout(row);
                row_layout->setContentsMargins(0, 0, 0, 0);
                row_layout->setSpacing(4);
                auto *field_row = new QHBoxLayout;
                field_row->setContentsMargins(0, 0, 0, 0);
                inn_edit = new QLineEdit(row);
                inn_edit->setObjectName(key);
                // The INN field sits in a row of its own with a button and a status line, yet it
                // is in the same map, so it is loaded and collected like the plain text fields.
                line_edits.insert(key, inn_edit);
                fill_by_inn_button = new QPushButton(QStringLiteral("Заполнить по ИНН"), row);
                fill_by_inn_button->setObjectName(QStringLiteral("fill_by_inn"));
                field_row->addWidget(inn_edit, 1);
                field_row->addWidget(fill_by_inn_button, 0);
                row_layout->addLayout(field_row);
                inn_status_label = new QLabel(row);
                inn_status_label->setObjectName(QStringLiteral("inn_status"));
                inn_status_label->setWordWrap(true);
                // The status line includes the source name taken from the lookup result. Plain
                // text shows characters such as "<" as they are, where automatic detection could
                // take them for markup.
                inn_status_label->setTextFormat(Qt::PlainText);
                row_layout->addWidget(inn_status_label);
                form->addRow(label, row);
                break;
            }
            case Kind::TypeChoice:
                type_combo = new QComboBox(box);
                type_combo->setObjectName(key);
                type_combo->addItems({QString(), QStringLiteral("ИП"), QStringLiteral("ООО")});
                form->addRow(label, type_combo);
                break;
            case Kind::StatusChoice:
                status_combo = new QComboBox(box);
                status_combo->setObjectName(key);
                status_combo->addItems({QString(), STATUS_ACTIVE, QStringLiteral("архив")});
                // Selects the active status, which is at index 1 after the empty item. fill()
                // leaves it alone for a new card, so new employers start as active.
                status_combo->setCurrentIndex(1);
                form->addRow(label, status_combo);
                break;
            case Kind::Date: {
                auto *date = new DateInput(box);
                date->setObjectName(key);
                // The two dates are told apart by key, and any key other than the trust date lands
                // in the passport member. A third date in the table would need its own branch, or
                // it would replace that pointer.
                if (key == TRUST_DATE_KEY)
                    trust_date_input = date;
                else
                    passport_issue_date_input = date;
                form->addRow(label, date);
                break;
            }
            }
        }
        content_layout->addWidget(box);
    }
    // One label column for all groups, so that the fields line up from group to group.
    int label_width = 0;
    for (const QLabel *label : std::as_const(row_labels))
        label_width = std::max(label_width, label->sizeHint().width());
    // Runs after the last group is built, since the widest label may be in any of them. With
    // preferred widths of 120, 210 and 180, each label gets a minimum of 210.
    for (QLabel *label : std::as_const(row_labels))
        label->setMinimumWidth(label_width);

    auto *notes_box = new QGroupBox(QStringLiteral("Примечание"), content);
    auto *notes_layout = new QVBoxLayout(notes_box);
    notes_edit = new QPlainTextEdit(notes_box);
    // Tab then moves on to the next field, as in the rest of the form, where a plain text editor
    // would insert a tab character.
    notes_edit->setTabChangesFocus(true);
    notes_edit->setObjectName(NOTES_KEY);
    notes_edit->setFixedHeight(90);
    notes_layout->addWidget(notes_edit);
    content_layout->addWidget(notes_box);

    auto *documents_box = new QGroupBox(QStringLiteral("Документы"), content);
    auto *documents_layout = new QVBoxLayout(documents_box);
    history_widget = new GeneratedDocumentsHistoryWidget(
        QStringLiteral("employer"), m_employer_id,
        QStringLiteral("Здесь отображаются документы, связанные с этим работодателем."), documents_box);
    history_widget->setFixedHeight(220);
    documents_layout->addWidget(history_widget);
    content_layout->addWidget(documents_box);
    content_layout->addStretch(1);

    scroll_area->setWidget(content);
    layout->addWidget(scroll_area, 1);

    button_box = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    // Save goes through accept() below, which may refuse and leave the card open; Cancel skips
    // those checks.
    connect(button_box, &QDialogButtonBox::accepted, this, &EmployerDialog::accept);
    connect(button_box, &QDialogButtonBox::rejected, this, &EmployerDialog::reject);
    layout->addWidget(button_box);

    connect(fill_by_inn_button, &QPushButton::clicked, this, &EmployerDialog::start_inn_lookup);
}

// Loads a record into the built widgets. A new card passes an empty map with has_record false,
// which matters for the status.
void EmployerDialog::fill(const QVariantMap &record, bool has_record) {
    for (auto it = line_edits.cbegin(); it != line_edits.cend(); ++it) {
        it.value()->setText(record_text(record, it.key()));
        // setText() leaves the cursor at the end, so a long address would show its tail; moving it
        // back shows the beginning.
        it.value()->setCursorPosition(0);
    }
    trust_date_input->set_date_value(record.value(TRUST_DATE_KEY));
    passport_issue_date_input->set_date_value(record.value(PASSPORT_DATE_KEY));
    notes_edit->setPlainText(record_text(record, NOTES_KEY));

    // A stored text that is none of the items leaves the list as it is.
    choose_by_text(type_combo, record_text(record, TYPE_KEY));
    const QVariant status = record.value(STATUS_KEY);
    // A new card or a stored null status keeps the active item selected in build(). A status that
    // is present is looked up by its text.
    if (has_record && status.isValid() && !status.isNull())
        choose_by_text(status_combo, status.toString());
}

// Collects the form into one map. Text fields are trimmed, while notes are returned exactly as
// typed. With validate_dates the call can throw DateValidationError and then returns nothing.
QVariantMap EmployerDialog::values(bool validate_dates) const {
    QVariantMap data;
    for (auto it = line_edits.cbegin(); it != line_edits.cend(); ++it)
        data.insert(it.key(), it.value()->text().trimmed());
    data.insert(TYPE_KEY, type_combo->currentText());
    data.insert(STATUS_KEY, status_combo->currentText());
    data.insert(NOTES_KEY, notes_edit->toPlainText());
    if (validate_dates) {
        data.insert(TRUST_DATE_KEY, trust_date_input->validate_and_get_storage_value(TRUST_DATE_LABEL));
        data.insert(PASSPORT_DATE_KEY, passport_issue_date_input->validate_and_get_storage_value(PASSPORT_DATE_LABEL));
    } else {
        // Takes the dates without the validating call, so an unfinished date does not stop a
        // lookup by INN.
        data.insert(TRUST_DATE_KEY, trust_date_input->ui_value());
        data.insert(PASSPORT_DATE_KEY, passport_issue_date_input->ui_value());
    }
    return data;
}

// Repeats the date checks made in accept(), so a caller that reads the data without a successful
// accept() must be ready for DateValidationError.
QVariantMap EmployerDialog::get_data() const { return values(true); }

// Snapshot for the lookup and the confirmation dialogs, taken while the user may still be editing.
QVariantMap EmployerDialog::current_values() const { return values(false); }

void EmployerDialog::accept() {
    // One of the two names is enough, and a name of spaces counts as empty. Both keys must stay
    // text fields in the table: value() gives a null pointer for an unknown key, and it is used at
    // once.
    if (line_edits.value(QStringLiteral("short_name"))->text().trimmed().isEmpty() &&
        line_edits.value(QStringLiteral("full_name"))->text().trimmed().isEmpty()) {
        MessageBox::warning(this, FORM_CHECK_TITLE, QStringLiteral("Укажите краткое или полное наименование работодателя."));
        return;
    }
    try {
        // Called for the exception alone; the returned values are dropped, and get_data() reads
        // them again. The first date that fails is reported, and the card stays open.
        trust_date_input->validate_and_get_storage_value(TRUST_DATE_LABEL);
        passport_issue_date_input->validate_and_get_storage_value(PASSPORT_DATE_LABEL);
    } catch (const DateValidationError &e) {
        MessageBox::warning(this, FORM_CHECK_TITLE, e.message());
        return;
    }
    QDialog::accept();
}

void EmployerDialog::closing() {
    // Set for a lookup that is still reading the token: it has no thread to detach yet, and checks
    // this flag when the read returns.
    m_closed = true;
    detach_lookup();
}

// ----- fill by INN -----

void EmployerDialog::start_inn_lookup() {
    if (m_lookup_running || m_closed)
        return;
    // Set before the token is read, because that read may run the event loop and let another start
    // come in.
    m_lookup_running = true;

    const QString inn = inn_edit->text();
    QVariantMap current = current_values();
    // current_values() trims the INN, so the raw text is put back: the map and the separate
    // argument then carry the same string.
    current.insert(QStringLiteral("inn"), inn);

    fill_by_inn_button->setEnabled(false);
    set_status_line(QStringLiteral("Проверяем ИНН..."), QString());

    // The credential store answers only on this thread; the worker gets a copy. Reading
    // it may run the event loop, and the card may close meanwhile.
    std::optional<QString> token;
    try {
        token = SettingsRepository().get_value(SERVER_API_TOKEN_KEY);
    } catch (const UserError &e) {
        // No thread exists yet, so the failure is reported directly, by the same method that
        // handles a failed worker.
        m_lookup_running = false;
        on_lookup_failed(e.message());
        return;
    }
    // closing() has already run by now, so a thread started here would not be detached by it.
    // Leaving at this point means none is created.
    if (m_closed) {
        m_lookup_running = false;
        return;
    }

    // A local copy, so the worker's function holds the lookup and the token but no pointer to the
    // card, which may be gone before the call ends.
    const Lookup lookup = m_lookup;
    auto *worker = new EmployerInnLookupWorker(
        [lookup, token](const QString &text, const QVariantMap &values, const QString &input_source) {
            return lookup(text, values, input_source, token);
        },
        inn, current);
    // Has no parent on purpose: a dialog would delete its child thread along with itself, and
    // destroying a QThread that is still running aborts the program. The worker has none either,
    // since an object with a parent cannot be moved to another thread.
    auto *thread = new QThread;
    worker->moveToThread(thread);

    // Marks this lookup. If it gets 1 and the card then detaches, the serial becomes 2, and a
    // report that still carries 1 is ignored.
    const quint64 serial = ++m_lookup_serial;
    // The worker now lives on the new thread, so run() executes there and the window stays
    // responsive.
    connect(thread, &QThread::started, worker, &EmployerInnLookupWorker::run);
    // Directly, on the worker's thread: the thread ends itself without this card.
    connect(worker, &EmployerInnLookupWorker::finished, thread, &QThread::quit, Qt::DirectConnection);
    connect(worker, &EmployerInnLookupWorker::failed, thread, &QThread::quit, Qt::DirectConnection);
    // With the card as context object, the lambda runs on the card's thread, where widgets may be
    // touched, and the connection goes away with the card.
    connect(worker, &EmployerInnLookupWorker::finished, this, [this, serial](const EmployerAutofillResult &result) {
        if (serial == m_lookup_serial && !m_closed)
            on_lookup_finished(result);
    });
    connect(worker, &EmployerInnLookupWorker::failed, this, [this, serial](const QString &text) {
        if (serial == m_lookup_serial && !m_closed)
            on_lookup_failed(text);
    });
    // Qt carries out this deferred deletion as the thread finishes, although its event loop has
    // ended. The thread object itself belongs to the thread that created it and is deleted there.
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);

    m_lookup_thread = thread;
    m_lookup_worker = worker;
    track_worker_thread(thread);
    thread->start();
}

// Naming the card as receiver also matches the lambda connections, because it was their context
// object. The links between worker and thread remain, so quitting and deletion still work.
void EmployerDialog::detach_lookup() {
    // A lookup still running keeps its thread, which quits and frees itself once the
    // worker reports; the report no longer reaches this card.
    if (EmployerInnLookupWorker *worker = m_lookup_worker.data())
        QObject::disconnect(worker, nullptr, this, nullptr);
    if (QThread *thread = m_lookup_thread.data())
        QObject::disconnect(thread, nullptr, this, nullptr);
    // Disconnecting does not take back a report already queued for this thread. The new serial
    // makes its handler drop it.
    ++m_lookup_serial;
    m_lookup_running = false;
    m_lookup_worker.clear();
    m_lookup_thread.clear();
}

// An empty tool tip removes the one left by an earlier result.
void EmployerDialog::set_status_line(const QString &text, const QString &tool_tip) {
    inn_status_label->setText(text);
    inn_status_label->setToolTip(tool_tip);
}

// Serves both a failed token read and a failed worker. The form keeps its contents, and the button
// is enabled before the message appears, so the user can try again.
void EmployerDialog::on_lookup_failed(const QString &error_text) {
    m_lookup_running = false;
    fill_by_inn_button->setEnabled(true);
    set_status_line(QStringLiteral("Проверка по ИНН не завершилась."), QString());
    MessageBox::warning(this, FILL_TITLE, error_text);
}

void EmployerDialog::on_lookup_finished(const EmployerAutofillResult &result) {
    m_lookup_running = false;
    fill_by_inn_button->setEnabled(true);
    // Kept even when the user then cancels the confirmation.
    inn_edit->setText(digits_of(result.inn));
    if (result.is_live)
        apply_online_result(result);
    else
        apply_fallback_result(result);
}

void EmployerDialog::apply_online_result(const EmployerAutofillResult &result) {
    const QString mode = inn_result_mode_word(result);
    const QString tool_tip = inn_result_tool_tip(result, mode);
    // The form is read anew here: the fields stayed editable during the lookup, so the values sent
    // at the start may be out of date.
    EmployerInnAutofillDialog confirmation(result, current_values(), this);
    if (!DialogRunner::accepted(confirmation)) {
        set_status_line(source_and_mode(result.source, mode) + QStringLiteral(" Изменения отменены."), tool_tip);
        return;
    }
    const QVariantMap chosen = confirmation.get_data();
    // Set without a check for empty, so a missing or unknown type clears the list, unlike the
    // status below.
    show_item_or_empty(type_combo, chosen.value(TYPE_KEY).toString());
    // The text fields a live answer may overwrite. Contacts, signer, representative and notes are
    // left as the user entered them.
    for (const char *key :
         {"short_name", "full_name", "ogrn_or_ogrnip", "okved", "registration_address", "actual_address"}) {
        QLineEdit *edit = line_edits.value(QString::fromLatin1(key));
        edit->setText(chosen.value(QString::fromLatin1(key)).toString());
        edit->setCursorPosition(0);
    }
    const QString status = chosen.value(STATUS_KEY).toString();
    // An empty status means there is nothing to apply and the current one stays. A status that is
    // not in the list selects the empty item.
    if (!status.isEmpty())
        show_item_or_empty(status_combo, status);
    set_status_line(source_and_mode(result.source, mode) + QStringLiteral(" Данные применены после подтверждения."),
                    tool_tip);
    MessageBox::information(this, FILL_TITLE,
                            result.message.isEmpty() ? QStringLiteral("Данные по ИНН подготовлены.") : result.message);
}

// Handles a result without a live answer. The employer type is the one field it can change; the
// reason group just selects the wording of the status line.
void EmployerDialog::apply_fallback_result(const EmployerAutofillResult &result) {
    const QString mode = inn_result_mode_word(result);
    const InnReasonGroup group = inn_reason_group(result.fallback_reason);
    EmployerInnFallbackDialog confirmation(result, current_values(), this);
    if (!DialogRunner::accepted(confirmation)) {
        set_status_line(source_and_mode(result.source, mode) + QStringLiteral(" Изменения отменены."),
                        inn_result_tool_tip(result, mode));
        return;
    }
    const QVariantMap chosen = confirmation.get_data();
    // The type is applied if the user asked for it, whether or not the official source was opened
    // too.
    if (chosen.value(QStringLiteral("apply_type")).toBool())
        show_item_or_empty(type_combo, chosen.value(TYPE_KEY).toString());

    if (chosen.value(QStringLiteral("assisted_started")).toBool()) {
        // Names the official source and the assisted mode in place of those in the result, since
        // the user now continues by hand there. The early return keeps the local wording below
        // from replacing this text.
        set_status_line(source_and_mode(QStringLiteral("Официальный источник ФНС"), INN_MODE_ASSISTED) +
                            QLatin1Char(' ') + group_text_after_assisted(group),
                        inn_result_tool_tip(result, INN_MODE_ASSISTED));
        MessageBox::information(
            this, FILL_TITLE,
            (result.message.isEmpty() ? QStringLiteral("Официальный ответ не был получен автоматически.")
                                      : result.message) +
                QStringLiteral("\n\nОфициальный источник открыт в браузере. При необходимости проверьте реквизиты "
                               "вручную и заполните карточку после подтверждения."));
        return;
    }
    set_status_line(source_and_mode(result.source, mode) + QLatin1Char(' ') + group_text_local(group),
                    inn_result_tool_tip(result, mode));
    // The status line keeps the outcome on the card after this message is closed; the fixed text
    // stands in when the result brings no message.
    MessageBox::information(this, FILL_TITLE,
                            result.message.isEmpty() ? QStringLiteral("Данные по ИНН подготовлены.") : result.message);
}
