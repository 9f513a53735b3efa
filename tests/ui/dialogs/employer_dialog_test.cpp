/*
 * Drives the employer card dialog the way a user would and checks what it stores, refuses and
 * shows. Fixed answers or a local check server feed the fill-by-INN path: a press starts a worker
 * thread, the worker's answer returns to the test's thread through the event loop, a confirmation
 * or fallback dialog opens, and its outcome changes the card's fields, status line and tooltip.
 * Modal dialogs and message boxes are answered by responders and recorded, so a test must set its
 * reply before it triggers the action. The worker shares its notes with the test through
 * reference-counted, mutex-guarded objects. The closing tests cover a card that goes away while
 * its lookup is still running.
 */
#include "ui/dialogs/employer_dialog.h"

#include "errors.h"
#include "platform/memory_secret_store.h"
#include "platform/recording_desktop_opener.h"
#include "platform/secret_store.h"
#include "services/providers/employer_lookup_test_support.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/employer_inn_autofill_dialog.h"
#include "ui/dialogs/employer_inn_fallback_dialog.h"
#include "ui/message_box.h"
#include "ui/widgets/date_input.h"
#include "ui/widgets/generated_documents_history_widget.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

// Titles of the message boxes. They are joined with the text in the same "title | text" form that
// boxes() returns, so the title is checked along with the message.
const QString CARD_CHECK = QStringLiteral("Проверка формы");
const QString FILL = QStringLiteral("Заполнение по ИНН");

// What the injected lookups saw, written on the worker thread.
struct LookupCalls {
    // Held by the lookup while it writes the fields below, since that happens on the worker and
    // the test reads them from its own thread.
    std::mutex mutex;
    int count = 0;
    QString inn;
    QVariantMap values;
    QString input_source;
    std::optional<QString> token;
    // Kept for comparison only. The thread object may already be deleted when a test looks at
    // this, so it must not be dereferenced.
    QThread *thread = nullptr;
};

// Passes every call to a store in memory and notes the thread of each read.
class ThreadNotingSecretStore : public MemorySecretStore {
public:
    // The lock covers just the list and is released before the base class reads, so the note is
    // made whether or not the key exists.
    std::optional<QString> read(const QString &key) override {
        {
            std::lock_guard lock(mutex);
            read_threads.append(QThread::currentThread());
        }
        return MemorySecretStore::read(key);
    }
    std::mutex mutex;
    // One entry per read, duplicates included. That lets a test compare the count for one thread
    // with the full size to prove that no other thread read the store.
    QList<QThread *> read_threads;
};

// A live answer with gaps left on purpose: it carries no okved, actual address, phone or status,
// so tests can see what the card does with values that did not come.
EmployerAutofillResult online_result() {
    EmployerAutofillResult r;
    r.inn = INN_10;
    r.is_live = true;
    r.source = QStringLiteral("Сервер Ортавин");
    r.message = QStringLiteral("Данные получены через сервер.");
    r.fields = {{"type", QStringLiteral("ООО")},
                {"short_name", QStringLiteral("ООО «Ромашка»")},
                {"full_name", QStringLiteral("Общество с ограниченной ответственностью «Ромашка»")},
                {"ogrn_or_ogrnip", QStringLiteral("1027700132195")},
                {"registration_address", QStringLiteral("г. Москва")}};
    // The type is marked local although the answer is live, and the remaining fields have no
    // source entry.
    r.field_sources = {{"type", QStringLiteral("local")}, {"short_name", QStringLiteral("online")}};
    r.raw_reference = QStringLiteral("http://127.0.0.1/api");
    // The tooltip is built from these values, not from the card's own field or a clock. The blanks
    // around the number and the 42 ms therefore turn up again in the expected tooltip text.
    r.diagnostics = {{"raw_input_value", QStringLiteral(" 7707083893 ")},
                     {"lookup_inn", INN_10},
                     {"input_source", QStringLiteral("current_ui_field")},
                     {"used_current_ui_field", true},
                     {"elapsed_ms", 42}};
    return r;
}

// An offline answer that knows at most the employer type. With an empty `type` both maps stay
// empty, so the fallback dialog has nothing to apply and the card keeps the type it had.
EmployerAutofillResult local_result(const QString &reason, const QString &type = QStringLiteral("ИП")) {
    EmployerAutofillResult r;
    r.inn = INN_12;
    r.is_local = true;
    r.source = QStringLiteral("Локальное определение по ИНН");
    r.message = QStringLiteral("Не удалось получить ответ.");
    if (!type.isEmpty()) {
        r.fields = {{"type", type}};
        r.field_sources = {{"type", QStringLiteral("local")}};
    }
    r.fallback_reason = reason;
    r.assistance_url = QStringLiteral("https://pb.example/search.html");
    // This text is expected on the clipboard once the user asks for the official page.
    r.assistance_copy_text = INN_12;
    r.diagnostics = {{"raw_input_value", INN_12}, {"lookup_inn", INN_12}, {"fallback_reason", reason}};
    return r;
}

// Puts recording objects in place of the secret store, the browser opener, the message boxes and
// the modal dialogs, so a test runs without a user and can afterwards read what was shown.
class EmployerDialogTest : public EmployerLookupTest {
protected:
    void SetUp() override {
        EmployerLookupTest::SetUp();
        set_secret_store_for_tests(std::make_shared<MemorySecretStore>());
        opener = std::make_shared<RecordingDesktopOpener>();
        set_desktop_opener_for_tests(opener);
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        // `respond` is looked up when a dialog opens, not when this is installed, so a test may
        // assign or replace it at any time before the dialog appears.
        DialogRunner::set_responder_for_tests([this](QDialog &dialog) {
            if (respond)
                respond(dialog);
        });
    }
    // The hooks are process-wide, so they are replaced rather than left pointing at this test's
    // objects. The dialog responder captures `this` and has to be dropped before the fixture is
    // destroyed.
    void TearDown() override {
        auto refusing = std::make_shared<RecordingDesktopOpener>();
        // Anything that tries to open a page after the test gets a refusal from the recorder and
        // no browser starts.
        refusing->answer = false;
        set_desktop_opener_for_tests(refusing);
        set_secret_store_for_tests(std::make_shared<MemorySecretStore>());
        DialogRunner::reset_for_tests();
        MessageBox::reset_for_tests();
        EmployerLookupTest::TearDown();
    }

    // Flattens the recorded boxes to "title | text" lines in the order shown, so one list
    // comparison checks number, order, title and wording.
    static QStringList boxes() {
        QStringList out;
        for (const MessageBox::Shown &shown : MessageBox::shown_for_tests())
            out.append(shown.title + QStringLiteral(" | ") + shown.text);
        return out;
    }
    // Class names are enough to tell a confirmation from a fallback, and an empty list proves that
    // no dialog was run.
    static QStringList dialogs_shown() {
        QStringList out;
        for (const DialogRunner::Shown &shown : DialogRunner::shown_for_tests())
            out.append(shown.class_name);
        return out;
    }

    // A lookup that answers with `result` (or raises `error`) and notes what it got.
    EmployerDialog::Lookup recording_lookup(const EmployerAutofillResult &result, const QString &error = QString()) {
        // The lambda takes its own reference to the notes instead of capturing `this`, so a worker
        // that ends late still writes to live memory.
        auto calls = this->calls;
        return [calls, result, error](const QString &inn, const QVariantMap &values, const QString &source,
                                      const std::optional<QString> &token) {
            {
                // The scope ends before the throw or return below, so the call is noted in both
                // outcomes and the lock is not held while the result is copied.
                std::lock_guard lock(calls->mutex);
                ++calls->count;
                calls->inn = inn;
                calls->values = values;
                calls->input_source = source;
                calls->token = token;
                calls->thread = QThread::currentThread();
            }
            if (!error.isEmpty())
                throw InvalidArgumentError(error);
            return result;
        };
    }

    // Presses "Заполнить по ИНН" and lets the lookup end, its dialogs included.
    static void fill_by_inn(EmployerDialog &card) {
        // The click returns while the lookup is still running. The wait ends after the answer has
        // been handled on this thread, so callers can check fields, boxes and dialogs straight
        // away. A timeout fails the test but returns just from this helper, and the caller's later
        // checks still run.
        card.fill_by_inn_button->click();
        ASSERT_TRUE(wait_until([&] { return !card.lookup_running(); }, 10000));
    }

    // Runs the event loop until the thread has ended and freed itself.
    static bool wait_gone(const QPointer<QThread> &thread) {
        return wait_until(
            [&] {
                // Qt does not deliver deferred deletes from a plain processEvents() call, so they
                // are sent here by hand. Without this a finished thread that called deleteLater()
                // could stay alive until the timeout. The QPointer turns null when the object is
                // destroyed.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return thread.isNull();
            },
            10000);
    }

    // Shared with the installed hook, so a test can set `answer` and read `urls` while the dialogs
    // use the same object.
    std::shared_ptr<RecordingDesktopOpener> opener;
    // GoogleTest builds a new fixture for each test, so the count starts from zero every time.
    std::shared_ptr<LookupCalls> calls = std::make_shared<LookupCalls>();
    // Plays the user for the dialog being run. It is called on the test's thread while that dialog
    // is open, so it may capture the test's locals by reference as long as they outlive the run.
    std::function<void(QDialog &)> respond;
};

TEST_F(EmployerDialogTest, NewCardDefaults) {
    EmployerDialog card;
    EXPECT_EQ(card.windowTitle(), QStringLiteral("Работодатель"));
    EXPECT_EQ(card.minimumSize(), QSize(720, 700));
    EXPECT_EQ(card.employer_id(), 0);
    EXPECT_EQ(card.type_combo->currentText(), QString());
    EXPECT_EQ(card.status_combo->currentText(), QStringLiteral("активен"));
    EXPECT_EQ(card.inn_status_label->text(), QString());
    EXPECT_TRUE(card.fill_by_inn_button->isEnabled());
    EXPECT_EQ(card.history_widget->scope(), QStringLiteral("employer"));
    EXPECT_EQ(card.history_widget->info_label()->text(), QStringLiteral("История появится после сохранения записи."));
    // Equal minimum and maximum mean a fixed height, here and for the notes below.
    EXPECT_EQ(card.history_widget->minimumHeight(), 220);
    EXPECT_EQ(card.history_widget->maximumHeight(), 220);
    EXPECT_EQ(card.notes_edit->minimumHeight(), 90);
    EXPECT_EQ(card.notes_edit->maximumHeight(), 90);
    // Both lists are joined in order. This also fixes the indexes other tests use: type 0 is
    // blank, 1 is ИП and 2 is ООО, while status 0 is blank and 1 is активен.
    QStringList items;
    for (QComboBox *combo : {card.type_combo, card.status_combo})
        for (int i = 0; i < combo->count(); ++i)
            items.append(combo->itemText(i));
    EXPECT_EQ(items, (QStringList{"", "ИП", "ООО", "", "активен", "архив"}));

    const QVariantMap data = card.get_data();
    EXPECT_EQ(data.size(), 25);
    // A QVariantMap returns its keys sorted, so the declared list is copied and sorted before
    // comparing. Together with the size check this catches both a missing and an extra key.
    EXPECT_EQ(QStringList(data.keys()), [] {
        QStringList keys = EmployerDialog::FIELD_KEYS;
        keys.sort();
        return keys;
    }());
    EXPECT_EQ(data.value("representative_trust_date"), QString());
    EXPECT_EQ(data.value("status"), QStringLiteral("активен"));
}

TEST_F(EmployerDialogTest, FillsFromTheRecordAndHandsItBack) {
    QVariantMap record{{"id", 7}};
    // Every field first gets a distinct text with blanks around it, such as "  phone значение ". A
    // value that lands in the wrong field or is not trimmed then shows up below.
    for (const QString &key : EmployerDialog::FIELD_KEYS)
        record.insert(key, QStringLiteral("  %1 значение ").arg(key));
    // The fields with rules of their own are overwritten after the loop, which would otherwise
    // replace these values.
    record["type"] = QStringLiteral("ИП");
    record["status"] = QStringLiteral("архив");
    // A leap day in storage form. It should show as 29.02.2024 and come back as 2024-02-29, so
    // neither direction loses or shifts the date.
    record["representative_trust_date"] = QStringLiteral("2024-02-29");
    // An unreadable stored date opens as an empty input and is handed back as an empty string, so
    // the old text does not survive a save.
    record["representative_passport_issue_date"] = QStringLiteral("не дата");
    // Has blanks both around and inside the number, to tell trimming apart from reducing to
    // digits.
    record["inn"] = QStringLiteral(" 7707 083893 ");

    EmployerDialog card(nullptr, record);
    EXPECT_EQ(card.employer_id(), 7);
    EXPECT_EQ(card.history_widget->entity_id(), 7);
    EXPECT_EQ(card.trust_date_input->text(), QStringLiteral("29.02.2024"));
    EXPECT_TRUE(card.passport_issue_date_input->is_empty());

    const QVariantMap data = card.get_data();
    for (const QString &key : EmployerDialog::FIELD_KEYS) {
        // These fields do not follow the plain trim rule and are checked one by one after the
        // loop.
        if (key == QLatin1String("type") || key == QLatin1String("status") || key.endsWith(QLatin1String("_date")) ||
            key == QLatin1String("inn") || key == QLatin1String("notes"))
            continue;
        EXPECT_EQ(data.value(key), QStringLiteral("%1 значение").arg(key)) << key.toStdString();
    }
    EXPECT_EQ(data.value("notes"), QStringLiteral("  notes значение "));  // the note as typed
    EXPECT_EQ(data.value("inn"), QStringLiteral("7707 083893"));         // trimmed, not reduced to digits
    EXPECT_EQ(data.value("type"), QStringLiteral("ИП"));
    EXPECT_EQ(data.value("status"), QStringLiteral("архив"));
    EXPECT_EQ(data.value("representative_trust_date"), QStringLiteral("2024-02-29"));
    EXPECT_EQ(data.value("representative_passport_issue_date"), QString());
}

TEST_F(EmployerDialogTest, StoredTypeAndStatusOutsideTheListsOpenAsTheDefaults) {
    struct Case {
        const char *name;
        QVariant type;
        QVariant status;
        bool has_status;
        QString shown_type;
        QString shown_status;
    };
    // A missing status, a NULL one and an unknown word all open as активен, but a stored empty
    // string selects the blank entry and stays blank. Matching respects case: "ип" is not ИП, so
    // the type opens blank. For the type, blank is the fallback in every such case.
    const Case cases[] = {
        {"unknown words", QStringLiteral("АО"), QStringLiteral("ликвидирован"), true, "", "активен"},
        {"no status", QStringLiteral("ООО"), QVariant(), false, "ООО", "активен"},
        {"NULL status", QVariant(), QVariant(QMetaType(QMetaType::QString)), true, "", "активен"},
        {"empty status", QString(), QStringLiteral(""), true, "", ""},
        {"case differs", QStringLiteral("ип"), QStringLiteral("Архив"), true, "", "активен"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap record{{"id", 3}, {"full_name", QStringLiteral("Имя")}, {"type", c.type}};
        // Leaves the key out altogether for the "no status" case, which is a different input from
        // a key holding NULL.
        if (c.has_status)
            record.insert("status", c.status);
        EmployerDialog card(nullptr, record);
        EXPECT_EQ(card.type_combo->currentText(), c.shown_type);
        EXPECT_EQ(card.status_combo->currentText(), c.shown_status);
        EXPECT_EQ(card.get_data().value("status"), c.shown_status);  // Save stores what is shown
    }
}

TEST_F(EmployerDialogTest, SaveChecks) {
    struct Case {
        const char *name;
        QString short_name;
        QString full_name;
        QString trust_date;
        QString passport_date;
        QString refusal;  // empty: accepted
    };
    const QString names = QStringLiteral("Укажите краткое или полное наименование работодателя.");
    // The rows also fix the order of the checks: names first, then the trust date, then the
    // passport date, and just the first failure is reported. 29.02.2024 passes because 2024 is a
    // leap year, while 30.02.2023 does not exist. An unfinished "12.0" is refused and not taken
    // for an empty date, which would be accepted.
    const Case cases[] = {
        {"only the full name", "", "ООО «Ромашка»", "", "", ""},
        {"only the short name", "Ромашка", "", "01.02.2024", "29.02.2024", ""},
        {"no names", "", "", "", "", names},
        {"names of blanks", "   ", " \t ", "", "", names},
        {"names before dates", "", "", "31.02.2024", "", names},
        {"trust date 31.02.2024", "Ромашка", "", "31.02.2024", "", "Поле «Дата доверенности» должно содержать корректную дату в формате ДД.ММ.ГГГГ."},
        {"unfinished trust date", "Ромашка", "", "12.0", "", "Поле «Дата доверенности» должно содержать корректную дату в формате ДД.ММ.ГГГГ."},
        {"trust date before passport date", "Ромашка", "", "32.01.2024", "99.99.2024", "Поле «Дата доверенности» должно содержать корректную дату в формате ДД.ММ.ГГГГ."},
        {"passport date", "Ромашка", "", "", "30.02.2023", "Поле «Дата выдачи паспорта представителя» должно содержать корректную дату в формате ДД.ММ.ГГГГ."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Installed anew for each row. The exact comparisons below rely on the record holding
        // nothing but this card's boxes.
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        EmployerDialog card;
        card.line_edits.value("short_name")->setText(c.short_name);
        card.line_edits.value("full_name")->setText(c.full_name);
        card.trust_date_input->setText(c.trust_date);
        card.passport_issue_date_input->setText(c.passport_date);
        // Accepting the dialog is what triggers the checks. With a refusal the card shows its
        // message and does not close.
        respond = [](QDialog &dialog) { dialog.accept(); };
        const bool accepted = DialogRunner::accepted(card);
        EXPECT_EQ(accepted, c.refusal.isEmpty());
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(boxes().isEmpty());
        } else {
            EXPECT_EQ(boxes(), QStringList{CARD_CHECK + " | " + c.refusal});
            EXPECT_TRUE(DialogRunner::shown_for_tests().last().left_open);  // stayed open with what was typed
            // A refusal must not clear or rewrite what was typed, even when it was just blanks.
            EXPECT_EQ(card.line_edits.value("short_name")->text(), c.short_name);
        }
    }
}

TEST_F(EmployerDialogTest, AcceptedCardHandsBackStorageDates) {
    EmployerDialog card;
    // The short name stays empty, since one of the two names is enough. The blanks around this one
    // are removed when the data is read.
    card.line_edits.value("full_name")->setText(QStringLiteral("  ООО «Ромашка» "));
    // Day and month differ so that a swap would be seen: 05.03.2024 has to become 2024-03-05.
    card.trust_date_input->setText(QStringLiteral("05.03.2024"));
    respond = [](QDialog &dialog) { dialog.accept(); };
    ASSERT_TRUE(DialogRunner::accepted(card));
    const QVariantMap data = card.get_data();
    EXPECT_EQ(data.value("full_name"), QStringLiteral("ООО «Ромашка»"));
    EXPECT_EQ(data.value("representative_trust_date"), QStringLiteral("2024-03-05"));
    EXPECT_EQ(data.value("representative_passport_issue_date"), QString());
}

// ----- fill by INN -----

TEST_F(EmployerDialogTest, LookupGetsTheInnAsTypedTheCardValuesAndTheTokenOnItsOwnThread) {
    // Stored before the press, because the card reads the token itself and passes it to the lookup
    // as an argument.
    secret_store()->write(SERVER_API_TOKEN_KEY, QStringLiteral("tok-7"));
    EmployerDialog card;
    card.set_lookup_for_tests(recording_lookup(online_result()));
    card.inn_edit->setText(QStringLiteral(" 7707083893 "));
    card.line_edits.value("phone")->setText(QStringLiteral("+7 900"));
    card.trust_date_input->setText(QStringLiteral("12.0"));  // an unfinished date does not stop the fill
    respond = [](QDialog &dialog) { dialog.reject(); };

    // Clicked directly instead of through fill_by_inn(), because the busy state has to be checked
    // before the event loop runs and delivers the answer.
    card.fill_by_inn_button->click();
    EXPECT_FALSE(card.fill_by_inn_button->isEnabled());
    EXPECT_EQ(card.inn_status_label->text(), QStringLiteral("Проверяем ИНН..."));
    EXPECT_EQ(card.inn_status_label->toolTip(), QString());
    ASSERT_TRUE(wait_until([&] { return !card.lookup_running(); }, 10000));

    std::lock_guard lock(calls->mutex);
    EXPECT_EQ(calls->count, 1);
    // The number arrives with its blanks. The card passes on the raw text and leaves cleaning and
    // checking to the lookup.
    EXPECT_EQ(calls->inn, QStringLiteral(" 7707083893 "));
    EXPECT_EQ(calls->values.value("inn"), QStringLiteral(" 7707083893 "));
    EXPECT_EQ(calls->values.value("phone"), QStringLiteral("+7 900"));
    // The lookup gets the date text as it stands in the input, not the storage form.
    EXPECT_EQ(calls->values.value("representative_trust_date"), QStringLiteral("12.0"));
    EXPECT_EQ(calls->input_source, QStringLiteral("current_ui_field"));
    EXPECT_EQ(calls->token, QStringLiteral("tok-7"));
    // The lookup must leave the window's thread free.
    EXPECT_NE(calls->thread, QThread::currentThread());
    EXPECT_TRUE(card.fill_by_inn_button->isEnabled());
}

TEST_F(EmployerDialogTest, OnlineAnswerAppliedAfterConfirmation) {
    EmployerDialog card;
    card.set_lookup_for_tests(recording_lookup(online_result()));
    card.inn_edit->setText(QStringLiteral(" 7707083893 "));
    card.line_edits.value("okved")->setText(QStringLiteral("47.11"));
    card.line_edits.value("actual_address")->setText(QStringLiteral("старый адрес"));
    card.line_edits.value("phone")->setText(QStringLiteral("+7 900"));
    QVariantMap proposed;
    // The captured locals are used during fill_by_inn(), which returns after this dialog has
    // ended.
    respond = [&](QDialog &dialog) {
        auto *confirmation = qobject_cast<EmployerInnAutofillDialog *>(&dialog);
        ASSERT_NE(confirmation, nullptr);
        // Read before the edits below, so it holds what the dialog proposed and not what the user
        // made of it.
        proposed = confirmation->get_data();
        confirmation->line_edits.value("actual_address")->clear();  // the user empties one row
        confirmation->status_combo->setCurrentIndex(0);             // and leaves the status empty
        confirmation->accept();
    };
    fill_by_inn(card);

    EXPECT_EQ(proposed.value("okved"), QStringLiteral("47.11"));  // the card's value where none came
    // The typed blanks are gone: the card takes over the number that was looked up.
    EXPECT_EQ(card.inn_edit->text(), INN_10);
    EXPECT_EQ(card.type_combo->currentText(), QStringLiteral("ООО"));
    EXPECT_EQ(card.line_edits.value("short_name")->text(), QStringLiteral("ООО «Ромашка»"));
    EXPECT_EQ(card.line_edits.value("ogrn_or_ogrnip")->text(), QStringLiteral("1027700132195"));
    EXPECT_EQ(card.line_edits.value("okved")->text(), QStringLiteral("47.11"));
    EXPECT_EQ(card.line_edits.value("actual_address")->text(), QString());  // empty ones included
    EXPECT_EQ(card.line_edits.value("phone")->text(), QStringLiteral("+7 900"));
    EXPECT_EQ(card.status_combo->currentText(), QStringLiteral("активен"));  // an empty status keeps the card's
    EXPECT_EQ(card.inn_status_label->text(),
              QStringLiteral("Источник: Сервер Ортавин | Режим: Онлайн. Данные применены после подтверждения."));
    // Built from the answer's diagnostics. The double blank after the first colon and the blank at
    // the end of that line belong to the raw input value.
    EXPECT_EQ(card.inn_status_label->toolTip(), QStringLiteral("Введено в поле:  7707083893 \n"
                                                               "ИНН для поиска: 7707083893\n"
                                                               "Источник значения ИНН: текущее поле карточки\n"
                                                               "Использовано текущее поле: да\n"
                                                               "Режим: Онлайн\n"
                                                               "Время обработки: 42 мс\n"
                                                               "Диагностика: http://127.0.0.1/api"));
    EXPECT_EQ(boxes(), QStringList{FILL + " | Данные получены через сервер."});
    EXPECT_EQ(dialogs_shown(), QStringList{"EmployerInnAutofillDialog"});
}

TEST_F(EmployerDialogTest, OnlineTypeOutsideTheListEmptiesTheCardsType) {
    EmployerAutofillResult result = online_result();
    result.fields.insert("type", QStringLiteral("АО"));
    // The source mark decides the row title, which is why the type reads as received online here.
    result.field_sources.insert("type", QStringLiteral("online"));
    // Without a message from the lookup the box falls back to a general text, checked at the end.
    result.message.clear();
    EmployerDialog card;
    // The card starts with a valid type so that a change to blank can be seen. АО is not in the
    // confirmation's list, opens there as blank and then replaces ИП. A blank type is applied,
    // unlike a blank status, which keeps the card's.
    card.type_combo->setCurrentIndex(1);  // "ИП"
    // Blank on the card and absent from the answer, so the confirmation has to propose a status by
    // itself.
    card.status_combo->setCurrentIndex(0);
    card.set_lookup_for_tests(recording_lookup(result));
    QString type_title;
    QString proposed_status;
    respond = [&](QDialog &dialog) {
        auto *confirmation = qobject_cast<EmployerInnAutofillDialog *>(&dialog);
        ASSERT_NE(confirmation, nullptr);
        type_title = confirmation->row_labels.value("type")->text();
        proposed_status = confirmation->status_combo->currentText();
        confirmation->accept();
    };
    fill_by_inn(card);
    EXPECT_EQ(type_title, QStringLiteral("Тип работодателя (получено онлайн)"));
    EXPECT_EQ(proposed_status, QStringLiteral("активен"));  // no status anywhere: proposed
    EXPECT_EQ(card.type_combo->currentText(), QString());
    EXPECT_EQ(card.status_combo->currentText(), QStringLiteral("активен"));
    EXPECT_EQ(boxes(), QStringList{FILL + " | Данные по ИНН подготовлены."});
}

TEST_F(EmployerDialogTest, CancelledConfirmationKeepsOnlyTheInnDigits) {
    struct Case {
        const char *name;
        EmployerAutofillResult result;
        QString status_line;
    };
    const Case cases[] = {
        {"online", online_result(), "Источник: Сервер Ортавин | Режим: Онлайн. Изменения отменены."},
        {"local", local_result("server_unreachable"),
         "Источник: Локальное определение по ИНН | Режим: Локальная. Изменения отменены."},
        {"assisted", [] {
             // The local flag stays set as well, so this row also shows that the assisted mode
             // wins when both are true.
             EmployerAutofillResult r = local_result("official_not_found");
             r.is_assisted = true;
             r.source = QStringLiteral("ФНС");
             return r;
         }(), "Источник: ФНС | Режим: Ассистированная. Изменения отменены."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        EmployerDialog card;
        card.set_lookup_for_tests(recording_lookup(c.result));
        // Turns 7707083893 into "ИНН 7707 083893", so the test can tell a number reduced to its
        // digits from one left as typed.
        card.inn_edit->setText(QStringLiteral("ИНН ") + c.result.inn.left(4) + " " + c.result.inn.mid(4));
        card.line_edits.value("short_name")->setText(QStringLiteral("Моё"));
        // Taken before the press and compared without the INN, the one field that may change when
        // the user cancels.
        const QVariantMap before = card.current_values();
        respond = [](QDialog &dialog) { dialog.reject(); };
        fill_by_inn(card);

        EXPECT_EQ(card.inn_edit->text(), c.result.inn);
        QVariantMap after = card.current_values();
        after.remove("inn");
        QVariantMap expected = before;
        expected.remove("inn");
        EXPECT_EQ(after, expected);
        EXPECT_EQ(card.inn_status_label->text(), c.status_line);
        EXPECT_TRUE(card.inn_status_label->toolTip().contains(QStringLiteral("\nРежим: ")));
        // Cancelling leaves a note in the status line but opens no message box.
        EXPECT_TRUE(boxes().isEmpty());
    }
}

TEST_F(EmployerDialogTest, FallbackOutcomesByReasonGroup) {
    const QString local_head = QStringLiteral("Источник: Локальное определение по ИНН | Режим: Локальная. ");
    const QString assisted_head = QStringLiteral("Источник: Официальный источник ФНС | Режим: Ассистированная. ");
    const QString opened_box = QStringLiteral("Не удалось получить ответ.\n\nОфициальный источник открыт в браузере. При "
                                              "необходимости проверьте реквизиты вручную и заполните карточку после "
                                              "подтверждения.");
    // What the user does in the fallback dialog. The two opening acts press the same button and
    // differ in whether the opener reports success.
    enum class Act { Continue, OpenThenContinue, OpenFailsThenContinue, UntickThenContinue };
    struct Case {
        const char *name;
        QString reason;
        QString local_type;
        Act act;
        QString status_line;
        QString info;
        QString type_after;
    };
    // The reason picks one of three text groups: not found, switched off, or unavailable, and an
    // empty reason counts as unavailable. Once the page has been opened, the last two share a
    // text. The card starts as ООО, so ИП afterwards proves that the local type was applied, and
    // ООО proves that the box was unticked or there was no type to apply.
    const Case cases[] = {
        {"not found, continued", "official_not_found", "ИП", Act::Continue,
         local_head + "По ИНН запись не найдена в официальном источнике. Доступно только локальное определение типа работодателя.",
         "Не удалось получить ответ.", "ИП"},
        {"switched off, continued", "server_lookup_disabled", "ИП", Act::Continue,
         local_head + "Официальная проверка сейчас отключена или не настроена. Доступно локальное определение типа работодателя.",
         "Не удалось получить ответ.", "ИП"},
        {"unavailable, continued", "server_unreachable", "ИП", Act::Continue,
         local_head + "Официальный источник временно недоступен или серверная проверка не завершилась. Доступно локальное определение типа работодателя и ручная проверка через ФНС.",
         "Не удалось получить ответ.", "ИП"},
        {"no reason is unavailable", "", "", Act::Continue,
         local_head + "Официальный источник временно недоступен или серверная проверка не завершилась. Доступно локальное определение типа работодателя и ручная проверка через ФНС.",
         "Не удалось получить ответ.", "ООО"},
        {"type not applied when unticked", "employer_live_disabled", "ИП", Act::UntickThenContinue,
         local_head + "Официальная проверка сейчас отключена или не настроена. Доступно локальное определение типа работодателя.",
         "Не удалось получить ответ.", "ООО"},
        {"not found, page opened", "official_not_found", "ИП", Act::OpenThenContinue,
         assisted_head + "Запись по ИНН не найдена автоматически. Официальный источник открыт для ручной проверки реквизитов.",
         opened_box, "ИП"},
        {"switched off, page opened", "live_checks_disabled", "", Act::OpenThenContinue,
         assisted_head + "Автоматический официальный ответ не получен. Официальный источник открыт, остальные реквизиты нужно подтвердить вручную.",
         opened_box, "ООО"},
        {"unavailable, page opened", "circuit_open", "ИП", Act::OpenThenContinue,
         assisted_head + "Автоматический официальный ответ не получен. Официальный источник открыт, остальные реквизиты нужно подтвердить вручную.",
         opened_box, "ИП"},
        {"page failed to open: the local texts", "official_not_found", "ИП", Act::OpenFailsThenContinue,
         local_head + "По ИНН запись не найдена в официальном источнике. Доступно только локальное определение типа работодателя.",
         "Не удалось получить ответ.", "ИП"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        // The clipboard belongs to the whole application and the opener is shared by all rows, so
        // both are emptied to keep one row's traces out of the next.
        QApplication::clipboard()->clear();
        opener->urls.clear();
        opener->answer = c.act != Act::OpenFailsThenContinue;
        EmployerDialog card;
        card.type_combo->setCurrentIndex(2);  // "ООО"
        card.set_lookup_for_tests(recording_lookup(local_result(c.reason, c.local_type)));
        card.inn_edit->setText(INN_12);
        respond = [&](QDialog &dialog) {
            auto *fallback = qobject_cast<EmployerInnFallbackDialog *>(&dialog);
            ASSERT_NE(fallback, nullptr);
            if (c.act == Act::UntickThenContinue)
                fallback->apply_type_check->setChecked(false);
            // The page has to be opened before continuing, because continuing ends the dialog and
            // its outcome depends on whether the opening worked.
            if (c.act == Act::OpenThenContinue || c.act == Act::OpenFailsThenContinue)
                fallback->open_source_button->click();
            fallback->continue_button->click();
        };
        fill_by_inn(card);

        EXPECT_EQ(card.inn_status_label->text(), c.status_line);
        EXPECT_EQ(card.type_combo->currentText(), c.type_after);
        QStringList expected_boxes;
        // The failure box comes first, while the fallback dialog is still open. The closing
        // information follows after it.
        if (c.act == Act::OpenFailsThenContinue)
            expected_boxes.append(FILL + " | Не удалось открыть официальный источник в браузере.");
        expected_boxes.append(FILL + " | " + c.info);
        EXPECT_EQ(boxes(), expected_boxes);
        // True for a failed opening too: the address is still tried and the INN is still copied,
        // so the user can go on by hand.
        const bool opened = c.act == Act::OpenThenContinue || c.act == Act::OpenFailsThenContinue;
        EXPECT_EQ(opener->urls, opened ? QList<QUrl>{QUrl("https://pb.example/search.html")} : QList<QUrl>{});
        EXPECT_EQ(QApplication::clipboard()->text(), opened ? INN_12 : QString());
        // Split into lines so that the mode must match a whole line. A failed opening keeps the
        // local mode.
        const QString tip = card.inn_status_label->toolTip();
        EXPECT_TRUE(tip.split('\n').contains(c.act == Act::OpenThenContinue ? QStringLiteral("Режим: Ассистированная")
                                                                            : QStringLiteral("Режим: Локальная")))
            << tip.toStdString();
        // The reason line is left out when there is no reason, instead of being shown empty.
        EXPECT_EQ(tip.contains(QStringLiteral("Причина fallback: ")), !c.reason.isEmpty());
    }
}

TEST_F(EmployerDialogTest, RefusedInnEndsInTheServiceText) {
    struct Case {
        QString typed;
        QString text;
    };
    // The first has 11 digits and the second has a letter among nine digits, so both fail the 10
    // or 12 digit rule. Blanks alone count as no INN and get a different text.
    const Case cases[] = {
        {QStringLiteral("77070838931"), QStringLiteral("ИНН работодателя должен содержать 10 или 12 цифр.")},
        {QStringLiteral("77О7083893"), QStringLiteral("ИНН работодателя должен содержать 10 или 12 цифр.")},
        {QStringLiteral("   "), QStringLiteral("Укажите ИНН работодателя для автозаполнения.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        EmployerDialog card;  // the real service
        card.inn_edit->setText(c.typed);
        fill_by_inn(card);
        EXPECT_EQ(boxes(), QStringList{FILL + " | " + c.text});
        // A refused number stays as typed for the user to correct, unlike a cancelled
        // confirmation, which leaves the digits.
        EXPECT_EQ(card.inn_edit->text(), c.typed);
        EXPECT_EQ(card.inn_status_label->text(), QStringLiteral("Проверка по ИНН не завершилась."));
        EXPECT_EQ(card.inn_status_label->toolTip(), QString());
        EXPECT_TRUE(card.fill_by_inn_button->isEnabled());
        EXPECT_TRUE(dialogs_shown().isEmpty());
    }
    // Checked once for all rows: a refused INN must not cause any network traffic.
    EXPECT_TRUE(check_server.requests().isEmpty());
}

TEST_F(EmployerDialogTest, SecondPressWhileALookupRunsDoesNothing) {
    // Starts with no permits, so the worker blocks in acquire() until the test releases it. The
    // lookup holds its own reference, which keeps the semaphore alive as long as the worker needs
    // it.
    auto gate = std::make_shared<QSemaphore>();
    EmployerDialog card;
    const EmployerDialog::Lookup answer = recording_lookup(online_result());
    card.set_lookup_for_tests([gate, answer](const QString &inn, const QVariantMap &values, const QString &source,
                                             const std::optional<QString> &token) {
        gate->acquire();
        return answer(inn, values, source, token);
    });
    card.inn_edit->setText(INN_10);
    respond = [](QDialog &dialog) { dialog.reject(); };

    // Called directly, since a disabled button would hide a missing guard. The method itself has
    // to ignore a second call while a lookup runs.
    card.start_inn_lookup();
    // A QPointer, because the thread frees itself and a plain pointer would be left dangling.
    const QPointer<QThread> thread = card.lookup_thread();
    ASSERT_FALSE(thread.isNull());
    card.start_inn_lookup();
    card.fill_by_inn_button->click();  // disabled: no click reaches it
    EXPECT_EQ(card.lookup_thread(), thread.data());
    EXPECT_TRUE(card.line_edits.value("short_name")->isEnabled());  // the card stays usable

    gate->release();
    ASSERT_TRUE(wait_until([&] { return !card.lookup_running(); }, 10000));
    // After this the worker has ended, so the count below can be read without taking the mutex.
    ASSERT_TRUE(wait_gone(thread));
    EXPECT_EQ(calls->count, 1);
    EXPECT_EQ(dialogs_shown().size(), 1);
}

TEST_F(EmployerDialogTest, CardClosedDuringTheLookupDropsTheLateResult) {
    // Rejecting hides the card but keeps the object, while destroying it removes the receiver of
    // the result. The late answer has to be dropped in both cases.
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "card destroyed" : "card closed");
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        DialogRunner::set_responder_for_tests([](QDialog &dialog) { dialog.reject(); });
        auto gate = std::make_shared<QSemaphore>();
        // Shared and atomic, because the worker sets it after the card may be gone. It proves that
        // the lookup really ran to its end and was not cut short.
        auto finished = std::make_shared<std::atomic<bool>>(false);
        auto card = std::make_unique<EmployerDialog>();
        card->set_lookup_for_tests([gate, finished](const QString &, const QVariantMap &, const QString &,
                                                    const std::optional<QString> &) {
            gate->acquire();
            finished->store(true);
            return online_result();
        });
        card->inn_edit->setText(QStringLiteral(" 7707083893 "));
        card->line_edits.value("short_name")->setText(QStringLiteral("Своё"));
        card->start_inn_lookup();
        const QPointer<QThread> thread = card->lookup_thread();
        ASSERT_FALSE(thread.isNull());

        QElapsedTimer clock;
        clock.start();
        // The gate is still closed here, so a card that waited for its thread on closing would
        // hang instead of returning within the second.
        if (destroy)
            card.reset();
        else
            card->reject();
        EXPECT_LT(clock.elapsed(), 1000);  // nobody waits for the lookup
        // The thread must outlive the card. Destroying a QThread that is still running would abort
        // the program.
        EXPECT_FALSE(thread.isNull());

        gate->release();
        ASSERT_TRUE(wait_gone(thread));
        EXPECT_TRUE(finished->load());
        // Checked after the thread has gone, when a late result would already have had its chance
        // to open something.
        EXPECT_TRUE(DialogRunner::shown_for_tests().isEmpty());
        EXPECT_TRUE(MessageBox::shown_for_tests().isEmpty());
        // Just the rejected card still exists to be inspected. Its busy text stays because the
        // dropped result touches nothing, but the pointer to the thread has to be cleared.
        if (!destroy) {
            EXPECT_EQ(card->inn_edit->text(), QStringLiteral(" 7707083893 "));
            EXPECT_EQ(card->line_edits.value("short_name")->text(), QStringLiteral("Своё"));
            EXPECT_EQ(card->inn_status_label->text(), QStringLiteral("Проверяем ИНН..."));
            EXPECT_EQ(card->lookup_thread(), nullptr);
        }
    }
}

// ----- against a check server on 127.0.0.1 -----

const QByteArray SERVER_PATH = "/api/v1/kadrion/employers/lookup-by-inn";

TEST_F(EmployerDialogTest, CheckServerAnswerWithTheTokenFromThisThread) {
    auto store = std::make_shared<ThreadNotingSecretStore>();
    store->write(SERVER_API_TOKEN_KEY, QStringLiteral("tok-123"));
    // Replaces the empty store from SetUp(), so the card takes its token from the one that notes
    // threads.
    set_secret_store_for_tests(store);
    check_server.route(SERVER_PATH, HttpTestServer::json(R"({"ok": true, "mode": "online",
        "employer": {"type": "ООО", "short_name": "ООО «Ромашка»", "ogrn_or_ogrnip": "1027700132195"},
        "field_sources": {"type": "online", "short_name": "online", "ogrn_or_ogrnip": "online"}})"));
    EmployerDialog card;
    // Blanks inside the number test the full path: the card ends up with the bare digits while the
    // tooltip keeps the text as typed.
    card.inn_edit->setText(QStringLiteral("7707 0838 93"));
    QString type_title;
    respond = [&](QDialog &dialog) {
        auto *confirmation = qobject_cast<EmployerInnAutofillDialog *>(&dialog);
        ASSERT_NE(confirmation, nullptr);
        type_title = confirmation->row_labels.value("type")->text();
        confirmation->accept();
    };
    fill_by_inn(card);

    // An assertion, since first() on an empty list would be invalid.
    ASSERT_EQ(check_server.requests().size(), 1);
    EXPECT_EQ(check_server.requests().first().header("Authorization"), "Bearer tok-123");
    {
        std::lock_guard lock(store->mutex);
        // Without this the comparison below would also pass when nothing was read at all, as 0
        // equals 0.
        EXPECT_FALSE(store->read_threads.isEmpty());
        EXPECT_EQ(store->read_threads.count(QThread::currentThread()), store->read_threads.size());  // never the worker
    }
    EXPECT_EQ(type_title, QStringLiteral("Тип работодателя (получено онлайн)"));
    EXPECT_EQ(card.inn_edit->text(), INN_10);
    EXPECT_EQ(card.type_combo->currentText(), QStringLiteral("ООО"));
    EXPECT_EQ(card.line_edits.value("short_name")->text(), QStringLiteral("ООО «Ромашка»"));
    EXPECT_TRUE(card.inn_status_label->text().startsWith(QStringLiteral("Источник: Сервер Ортавин | Режим: Онлайн.")));
    EXPECT_TRUE(card.inn_status_label->toolTip().contains(QStringLiteral("Введено в поле: 7707 0838 93\n")));
}

TEST_F(EmployerDialogTest, CardClosedWhileTheCheckServerDelaysItsAnswer) {
    // The route keeps the socket and sends nothing, which leaves the worker waiting for a reply.
    // The QPointer shows whether the connection object still exists later.
    std::vector<QPointer<QTcpSocket>> waiting;
    check_server.route(SERVER_PATH, [&](QTcpSocket *socket, const RecordedHttpRequest &) { waiting.emplace_back(socket); });
    auto card = std::make_unique<EmployerDialog>();
    card->inn_edit->setText(INN_10);
    card->start_inn_lookup();
    const QPointer<QThread> thread = card->lookup_thread();
    // Makes sure the request has reached the server, so that the card closes in the middle of a
    // call and not before it.
    ASSERT_TRUE(wait_until([&] { return !waiting.empty(); }, 10000));
    card->reject();
    card.reset();

    // Closing the card must not take the connection with it. The check also guards the reply below
    // against a null socket.
    ASSERT_FALSE(waiting.front().isNull());
    // A complete, valid answer, so nothing but the missing card can be the reason why no dialog
    // opens.
    HttpTestServer::respond(waiting.front(), 200, "OK", R"({"ok": true, "mode": "online", "employer": {"type": "ООО"}})");
    // The reply lets the worker finish, and the thread must then free itself although the card
    // that started it no longer exists.
    ASSERT_TRUE(wait_gone(thread));
    EXPECT_TRUE(DialogRunner::shown_for_tests().isEmpty());
    EXPECT_TRUE(MessageBox::shown_for_tests().isEmpty());
}

}  // namespace
