#include "ui/tabs/settings_tab.h"

#include "app_metadata.h"
#include "database/connection.h"
#include "database/init_db.h"
#include "platform/memory_secret_store.h"
#include "platform/recording_desktop_opener.h"
#include "platform/secret_store.h"
#include "platform/zip_archive.h"
#include "repositories/field_settings_repository.h"
#include "repositories/settings_repository.h"
#include "services/backup_service.h"
#include "services/release_info_service.h"
#include "support/fake_navigator.h"
#include "support/find_widget.h"
#include "support/test_env.h"
#include "ui/dialog_runner.h"
#include "ui/message_box.h"
#include "ui/widgets/number_input.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QUrl>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Stands in for the main window: the settings screen asks its top-level window to reload
// every tab after a restore or a folder switch.
class FakeMainWindow : public FakeNavigator {
public:
    // Tells one reload from none: cancelled and refused actions leave it as it was, a successful
    // restore adds exactly one.
    int storage_refreshes = 0;
    // Optional. It runs synchronously inside storage_changed, which lets a test look at the tab at
    // the very moment the window is told to reload.
    std::function<void()> on_storage_refresh;
    void storage_changed() override {
        ++storage_refreshes;
        if (on_storage_refresh)
            on_storage_refresh();
    }
};

// A credential store that runs a hook inside each call, as the real one runs its own event
// loop while the system answers, and counts how deeply calls nest.
class ReentrantSecretStore : public MemorySecretStore {
public:
    // Good for one call: enter() empties it before running it. A test that wants a second
    // interruption has to set it again; while it is empty the store behaves like its base class.
    std::function<void()> hook;
    // Raised in enter() and lowered by read() or write() once the base call has returned, so the
    // hook runs while its own call still counts as open.
    int depth = 0;
    // Highest depth since a test last set it to zero. A value of 1 means that no call to the store
    // began inside another one.
    int max_depth = 0;
    // Counts reads started from a hook as well, while writes are left out; the refresh test uses
    // it to count how many reloads took place.
    int reads = 0;

    // The hook runs before the value is fetched, so a change it makes to the store would already
    // show in the result.
    std::optional<QString> read(const QString &key) override {
        ++reads;
        enter();
        auto value = MemorySecretStore::read(key);
        --depth;
        return value;
    }
    // The hook runs before the new value is written, so it still finds the old entry in the store.
    void write(const QString &key, const QString &value) override {
        enter();
        MemorySecretStore::write(key, value);
        --depth;
    }

private:
    void enter() {
        // Depth goes up before the hook is called, so a call made from the hook counts as nested:
        // the outer call takes depth from 0 to 1, an inner one would take it to 2 and leave
        // max_depth at 2.
        max_depth = std::max(max_depth, ++depth);
        if (hook) {
            // The hook is moved out and cleared before it runs. Otherwise a hook that refreshes
            // the screen could trigger itself again from a nested read and recurse without end.
            // The explicit nullptr is needed because a moved-from std::function is not guaranteed
            // to be empty.
            auto once = std::move(hook);
            hook = nullptr;
            once();
        }
    }
};

// Shared setup for the tests below. The window member owns the widget tree, so a tab pointer from
// make_tab() is valid until window.reset() or the next make_tab().
class SettingsTabTest : public SandboxTest {
protected:
    void SetUp() override {
        // The sandbox has to be in place first, because the database is then created inside it.
        SandboxTest::SetUp();
        initialize_database();
        opener = std::make_shared<RecordingDesktopOpener>();
        set_desktop_opener_for_tests(opener);
        MessageBox::set_responder_for_tests(current_responder());
        // Answers are looked up by dialog caption. A caption without an entry yields an empty
        // string, which the screen takes as a cancelled dialog. Recording the caption lets a test
        // prove that a dialog was opened, or that none was.
        FileDialog::set_responder_for_tests([this](const QString &caption) {
            captions.append(caption);
            return file_answers.value(caption);
        });
    }
    void TearDown() override {
        // Both responders capture this, so they have to be removed before the fixture is
        // destroyed.
        MessageBox::reset_for_tests();
        FileDialog::reset_for_tests();
        // A fresh opener that refuses is left behind instead of the test's own, so the global
        // setting no longer refers to the recorder whose answer a test may have changed.
        auto refusing = std::make_shared<RecordingDesktopOpener>();
        refusing->answer = false;
        set_desktop_opener_for_tests(refusing);
        SandboxTest::TearDown();
    }

    // The screen inside a stand-in main window, as the program embeds it. Building it shows
    // no message; the boxes recorded afterwards are those of the test's own actions.
    SettingsTab *make_tab() {
        // Starts an empty record, so the check after construction sees the boxes of the
        // constructor alone. The second install below starts another one for the test itself.
        MessageBox::set_responder_for_tests(current_responder());
        // Assigning here also deletes the window of an earlier call, together with the tab inside
        // it.
        window = std::make_unique<FakeMainWindow>();
        auto *layout = new QVBoxLayout(window.get());
        auto *holder = new QWidget(window.get());
        layout->addWidget(holder);
        // The tab's parent is the holder and not the window, so the tab can reach
        // storage_changed() only through its top-level window, not through its direct parent.
        auto *tab = new SettingsTab(holder);
        // EXPECT and not ASSERT, because ASSERT macros return without a value and cannot be used
        // in a function that returns a pointer.
        EXPECT_EQ(shown_texts(), QStringList());
        MessageBox::set_responder_for_tests(current_responder());
        return tab;
    }
    MessageBox::Responder current_responder() {
        // answer_yes is read when a box appears, not when the responder is installed, so a test
        // may change it in between. Boxes that are not questions get Ok.
        return [this](const MessageBox::Shown &shown) {
            if (shown.kind == MessageBox::Kind::Question)
                return answer_yes ? QMessageBox::Yes : QMessageBox::No;
            return QMessageBox::Ok;
        };
    }

    // Reads through a fresh repository, so it sees the database and not the state of the tab. The
    // "<missing>" default tells an absent row from a stored empty string.
    static QString stored(const QString &key) {
        return SettingsRepository().get_value(key, QStringLiteral("<missing>"));
    }
    // Writes past the tab: a screen that is already built does not show the value until it is
    // refreshed.
    static void store(const QString &key, const QString &value) { SettingsRepository().set_value(key, value); }
    static QList<MessageBox::Shown> shown() { return MessageBox::shown_for_tests(); }
    // Joins title and text into one string per box, so a whole sequence of boxes can be compared
    // at once and a failure prints what was really shown.
    static QStringList shown_texts() {
        QStringList texts;
        for (const auto &s : MessageBox::shown_for_tests())
            texts.append(s.title + QStringLiteral(" | ") + s.text);
        return texts;
    }
    // The internal field name sits in the UserRole data of column 0, apart from the visible label.
    // Returns -1 when no row matches; callers have to rule that out first, as QTableWidget::item()
    // returns null for such a row.
    static int row_of_field(SettingsTab &tab, const QString &field_name) {
        for (int row = 0; row < widget<QTableWidget>(&tab, "field_table")->rowCount(); ++row)
            if (widget<QTableWidget>(&tab, "field_table")->item(row, 0)->data(Qt::UserRole).toString() == field_name)
                return row;
        return -1;
    }

    // Shared with the global opener setting, so a test can set answer to false in mid-test and
    // read the recorded folders and URLs afterwards.
    std::shared_ptr<RecordingDesktopOpener> opener;
    std::unique_ptr<FakeMainWindow> window;
    bool answer_yes = true;
    // Maps a dialog caption to the path that the dialog returns.
    QMap<QString, QString> file_answers;
    QStringList captions;
};

// Every group is saved by its own button, shows its message and reloads the whole screen:
// an unsaved edit in another section is gone afterwards.
TEST_F(SettingsTabTest, EachSectionSavesItsKeysAndReloadsTheWholeScreen) {
    // One row of the table: edit changes widgets, save calls the section's own action, and check
    // compares both the database and the reloaded widgets.
    struct Case {
        const char *name;
        std::function<void(SettingsTab &)> edit;
        std::function<void(SettingsTab &)> save;
        QString title;
        QString message;
        std::function<void(SettingsTab &)> check;
        bool unsaved_in_backup; // where the unsaved edit is made: backup section, else check section
    };
    const QString bk = sandbox() + QStringLiteral("/bk");
    const Case cases[] = {
        {"field settings",
         [](SettingsTab &t) {
             // An ASSERT in these lambdas leaves the lambda alone and not the test; the failure is
             // still recorded.
             const int row = row_of_field(t, QStringLiteral("patent_number"));
             ASSERT_GE(row, 0);
             // The field must start out as not required, otherwise the checked state found later
             // would not prove that anything was saved.
             ASSERT_EQ(widget<QTableWidget>(&t, "field_table")->item(row, 1)->checkState(), Qt::Unchecked);
             widget<QTableWidget>(&t, "field_table")->item(row, 1)->setCheckState(Qt::Checked);
             widget<QTableWidget>(&t, "field_table")->item(row, 3)->setCheckState(Qt::Unchecked);
         },
         [](SettingsTab &t) { t.save_field_settings(); }, QStringLiteral("Настройки"),
         QStringLiteral("Настройки полей работников сохранены."),
         [](SettingsTab &t) {
             const QVariantMap setting =
                 FieldSettingsRepository().get_employee_field_settings_map().value("patent_number");
             EXPECT_EQ(setting.value("is_required").toInt(), 1);
             EXPECT_EQ(setting.value("is_visible").toInt(), 0);
             // The edit does not touch the order, so this shows that saving the two flags carries
             // the remaining values of the row along.
             EXPECT_EQ(setting.value("display_order").toInt(), 40);
             // Looked up again because the save has reloaded the table, so the row from before the
             // save is not relied on.
             const int row = row_of_field(t, QStringLiteral("patent_number"));
             EXPECT_EQ(widget<QTableWidget>(&t, "field_table")->item(row, 1)->checkState(), Qt::Checked);
             EXPECT_EQ(widget<QTableWidget>(&t, "field_table")->item(row, 3)->checkState(), Qt::Unchecked);
         },
         true},
        {"program", [](SettingsTab &t) { widget<QCheckBox>(&t, "confirm_close_checkbox")->setChecked(false); },
         [](SettingsTab &t) { t.save_application_settings(); }, QStringLiteral("Программа"),
         QStringLiteral("Настройки программы сохранены."),
         [](SettingsTab &t) {
             EXPECT_EQ(stored("app_confirm_close_on_exit"), QStringLiteral("0"));
             EXPECT_FALSE(widget<QCheckBox>(&t, "confirm_close_checkbox")->isChecked());
         },
         true},
        {"documents", [](SettingsTab &t) { widget<QCheckBox>(&t, "auto_open_documents_checkbox")->setChecked(false); },
         [](SettingsTab &t) { t.save_document_settings(); }, QStringLiteral("Документы"),
         QStringLiteral("Настройки документов сохранены."),
         [](SettingsTab &t) {
             EXPECT_EQ(stored("documents_auto_open_after_generation"), QStringLiteral("0"));
             EXPECT_FALSE(widget<QCheckBox>(&t, "auto_open_documents_checkbox")->isChecked());
         },
         true},
        {"checks",
         [](SettingsTab &t) {
             widget<NumberInput>(&t, "verification_freshness_input")->setText(QStringLiteral("45"));
             widget<NumberInput>(&t, "provider_timeout_input")->setText(QStringLiteral("20"));
             widget<QLineEdit>(&t, "server_base_url_edit")->setText(QStringLiteral("  https://checks.example.org//  "));
             widget<NumberInput>(&t, "server_timeout_input")->setText(QStringLiteral("10"));
             widget<QCheckBox>(&t, "live_checks_checkbox")->setChecked(false);
             widget<QCheckBox>(&t, "server_employer_lookup_checkbox")->setChecked(false);
             widget<QCheckBox>(&t, "server_employee_inn_lookup_checkbox")->setChecked(false);
             widget<QCheckBox>(&t, "assisted_fallback_checkbox")->setChecked(false);
         },
         [](SettingsTab &t) { t.save_verification_settings(); }, QStringLiteral("Проверки"),
         QStringLiteral("Настройки проверок сохранены."),
         [](SettingsTab &t) {
             // One save writes the whole group, so all nine keys are compared; the key is added to
             // the failure text to show which one differs.
             const QList<QPair<QString, QString>> expected = {
                 {"verification_freshness_days", "45"},      {"provider_live_checks_enabled", "0"},
                 {"provider_timeout_seconds", "20"},         {"provider_assisted_fallback_enabled", "0"},
                 {"employer_inn_live_enabled", "0"},         {"enable_server_employer_lookup", "0"},
                 {"enable_server_employee_inn_lookup", "0"}, {"server_base_url", "https://checks.example.org"},
                 {"server_timeout_seconds", "10"},
             };
             for (const auto &[key, value] : expected)
                 EXPECT_EQ(stored(key), value) << key.toStdString();
             EXPECT_EQ(widget<QLineEdit>(&t, "server_base_url_edit")->text(), QStringLiteral("https://checks.example.org"));
             EXPECT_EQ(widget<NumberInput>(&t, "verification_freshness_input")->text(), QStringLiteral("45"));
             EXPECT_FALSE(widget<QCheckBox>(&t, "server_employer_lookup_checkbox")->isChecked());
         },
         true},
        {"backup",
         [bk](SettingsTab &t) {
             widget<QCheckBox>(&t, "backup_enabled_checkbox")->setChecked(true);
             widget<QLineEdit>(&t, "backup_folder_edit")->setText(QStringLiteral("  ") + bk + QStringLiteral(" "));
             // Chosen by its visible text, while the database keeps a key: "еженедельно" is stored
             // as "weekly". If the text were absent, findText() would give -1, the selection would
             // be cleared and the stored value would not match.
             widget<QComboBox>(&t, "backup_frequency_combo")->setCurrentIndex(
                 widget<QComboBox>(&t, "backup_frequency_combo")->findText(QStringLiteral("еженедельно")));
             widget<NumberInput>(&t, "backup_max_copies_input")->setText(QStringLiteral("3"));
             widget<QCheckBox>(&t, "backup_include_attachments_checkbox")->setChecked(true);
         },
         [](SettingsTab &t) { t.save_backup_settings(); }, QStringLiteral("Резервное копирование"),
         QStringLiteral("Настройки резервного копирования сохранены."),
         [bk](SettingsTab &t) {
             EXPECT_EQ(stored("backup_enabled"), QStringLiteral("1"));
             EXPECT_EQ(stored("backup_folder_path"), bk);
             EXPECT_EQ(stored("backup_frequency"), QStringLiteral("weekly"));
             EXPECT_EQ(stored("backup_max_copies"), QStringLiteral("3"));
             EXPECT_EQ(stored("backup_include_attachments"), QStringLiteral("1"));
             EXPECT_EQ(widget<QComboBox>(&t, "backup_frequency_combo")->currentText(), QStringLiteral("еженедельно"));
             EXPECT_EQ(widget<QLabel>(&t, "backup_folder_value")->text(), bk);
         },
         false},
    };
    // The database lives on from case to case and only the window is rebuilt, so the order of the
    // table matters. Backup has to stay last: it stores 3 copies, while the four cases before it
    // expect the copies field to return to 10.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // None of the edits names this key. Setting it to 1 first makes the 0 expected by the
        // checks case proof that saving that section writes it as well.
        store(QStringLiteral("employer_inn_live_enabled"), QStringLiteral("1"));
        SettingsTab *tab = make_tab();
        c.edit(*tab);
        // The unsaved edit goes into a section other than the one being saved. 77 is within the
        // range of both fields, so it would still be visible if the reload skipped that section.
        if (c.unsaved_in_backup)
            widget<NumberInput>(tab, "backup_max_copies_input")->setText(QStringLiteral("77"));
        else
            widget<NumberInput>(tab, "verification_freshness_input")->setText(QStringLiteral("77"));
        c.save(*tab);
        // ASSERT, since the lines below index into the list.
        ASSERT_EQ(shown().size(), 1);
        EXPECT_EQ(shown().at(0).kind, MessageBox::Kind::Information);
        EXPECT_EQ(shown().at(0).title, c.title);
        EXPECT_EQ(shown().at(0).text, c.message);
        c.check(*tab);
        EXPECT_EQ(widget<NumberInput>(tab, "backup_max_copies_input")->text(), c.unsaved_in_backup ? QStringLiteral("10") : QStringLiteral("3"));
        // Compared with 77 alone because the right value changes along the loop: it is 45 from the
        // checks case onwards and the initial value before that.
        EXPECT_NE(widget<NumberInput>(tab, "verification_freshness_input")->text(), QStringLiteral("77"));
        EXPECT_FALSE(tab->is_busy());
        window.reset();
    }
}

// Loading and typing treat a number outside the range differently: a stored one is cut to the
// upper bound without a message, a typed one is refused, as the next test shows.
TEST_F(SettingsTabTest, NumbersAboveTheirRangeAreShownAndStoredAsTheUpperBound) {
    store(QStringLiteral("verification_freshness_days"), QStringLiteral("5000"));
    store(QStringLiteral("provider_timeout_seconds"), QStringLiteral("500"));
    store(QStringLiteral("server_timeout_seconds"), QStringLiteral("61"));
    store(QStringLiteral("backup_max_copies"), QStringLiteral("1000"));
    SettingsTab *tab = make_tab();
    // The field shows the digits grouped, while the table below holds the plain "3650".
    EXPECT_EQ(widget<NumberInput>(tab, "verification_freshness_input")->text(), QStringLiteral("3 650"));
    EXPECT_EQ(widget<NumberInput>(tab, "provider_timeout_input")->text(), QStringLiteral("120"));
    EXPECT_EQ(widget<NumberInput>(tab, "server_timeout_input")->text(), QStringLiteral("60"));
    EXPECT_EQ(widget<NumberInput>(tab, "backup_max_copies_input")->text(), QStringLiteral("999"));
    // Nothing was typed, yet saving writes the cut values back: 5000 becomes 3650, 500 becomes 120
    // and 61 becomes 60.
    tab->save_verification_settings();
    EXPECT_EQ(stored("verification_freshness_days"), QStringLiteral("3650"));
    EXPECT_EQ(stored("provider_timeout_seconds"), QStringLiteral("120"));
    EXPECT_EQ(stored("server_timeout_seconds"), QStringLiteral("60"));
    EXPECT_EQ(stored("backup_max_copies"), QStringLiteral("1000")); // its own section was not saved
}

// What is typed into a number field stays as typed: a whole number of the range is stored
// as it is, anything else is refused with the field and its range named, and nothing of
// the section is stored.
TEST_F(SettingsTabTest, TypedNumbersAreStoredAsTypedOrRefusedWithTheirRange) {
    using Field = std::function<NumberInput *(SettingsTab &)>;
    // The fields are functions and not pointers because the tab is rebuilt for each case, and a
    // stored pointer would outlive its widget.
    const Field freshness = [](SettingsTab &t) { return widget<NumberInput>(&t, "verification_freshness_input"); };
    const Field provider_timeout = [](SettingsTab &t) { return widget<NumberInput>(&t, "provider_timeout_input"); };
    const Field server_timeout = [](SettingsTab &t) { return widget<NumberInput>(&t, "server_timeout_input"); };
    const Field copies = [](SettingsTab &t) { return widget<NumberInput>(&t, "backup_max_copies_input"); };
    const auto save_checks = [](SettingsTab &t) { t.save_verification_settings(); };
    const auto save_backup = [](SettingsTab &t) { t.save_backup_settings(); };
    const QString checks_saved = QStringLiteral("Проверки | Настройки проверок сохранены.");
    const QString backup_saved = QStringLiteral("Резервное копирование | Настройки резервного копирования сохранены.");
    struct Case {
        const char *name;
        Field field;
        std::function<void(SettingsTab &)> action;
        QString key;
        QString typed;
        QString stored; // empty: refused, the stored value stays
        QString box;
    };
    // The table covers the bounds themselves, digit groups ("1 000" is stored as 1000), a
    // fraction, which is refused and not rounded, and empty or non-numeric text. The last two rows
    // show that backing up now and restoring check the number of copies before they do anything
    // else, and that the box title follows the action.
    const Case cases[] = {
        {"freshness above the range", freshness, save_checks, "verification_freshness_days", "5000", "",
         "Проверки | Поле «Свежесть проверки (дней)» должно содержать целое число от 1 до 3 650."},
        {"freshness at the bound", freshness, save_checks, "verification_freshness_days", "3650", "3650", checks_saved},
        {"freshness in digit groups", freshness, save_checks, "verification_freshness_days", "1 000", "1000",
         checks_saved},
        {"provider timeout with a fraction", provider_timeout, save_checks, "provider_timeout_seconds", "12.5", "",
         "Проверки | Поле «Таймаут внешней проверки (сек)» должно содержать целое число от 3 до 120."},
        {"provider timeout below the range", provider_timeout, save_checks, "provider_timeout_seconds", "2", "",
         "Проверки | Поле «Таймаут внешней проверки (сек)» должно содержать целое число от 3 до 120."},
        {"server timeout negative", server_timeout, save_checks, "server_timeout_seconds", "-5", "",
         "Проверки | Поле «Таймаут сервера (сек)» должно содержать целое число от 4 до 60."},
        {"server timeout empty", server_timeout, save_checks, "server_timeout_seconds", "", "",
         "Проверки | Поле «Таймаут сервера (сек)» должно содержать целое число от 4 до 60."},
        {"server timeout", server_timeout, save_checks, "server_timeout_seconds", "45", "45", checks_saved},
        {"copies far above the range", copies, save_backup, "backup_max_copies", "99999999", "",
         "Резервное копирование | Поле «Количество копий» должно содержать целое число от 1 до 999."},
        {"copies at the bound", copies, save_backup, "backup_max_copies", "999", "999", backup_saved},
        {"copies zero, backup now", copies, [](SettingsTab &t) { t.create_backup_now(); }, "backup_max_copies", "0",
         "", "Резервное копирование | Поле «Количество копий» должно содержать целое число от 1 до 999."},
        {"copies no number, restore", copies, [](SettingsTab &t) { t.restore_storage_backup(); },
         "backup_max_copies", "abc", "",
         "Хранилище данных | Поле «Количество копий» должно содержать целое число от 1 до 999."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsTab *tab = make_tab();
        // Taken per case, because earlier cases have already saved values into the same database.
        const QString before = stored(c.key);
        NumberInput *field = c.field(*tab);
        // Real key events are used in place of setText(), so the field's own key handling takes
        // part. A field that dropped or rewrote a character would then fail the comparison with
        // the typed text below.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, c.typed);
        // Emptied so that the refusal branch can prove that no file dialog was opened: the range
        // check has to come before the user is asked for a file.
        captions.clear();
        c.action(*tab);
        EXPECT_EQ(shown_texts(), QStringList{c.box});
        // A refusal leaves three things alone: the stored value, the text in the field, so that
        // the user can correct it, and the file dialogs.
        if (c.stored.isEmpty()) {
            EXPECT_EQ(shown().at(0).kind, MessageBox::Kind::Warning);
            EXPECT_EQ(stored(c.key), before);
            EXPECT_EQ(field->text(), c.typed);
            EXPECT_EQ(captions, QStringList());
        } else {
            EXPECT_EQ(stored(c.key), c.stored);
        }
        window.reset();
    }
    // Covers the refused backup and restore above, and shows that saving the backup section does
    // not make a backup by itself.
    EXPECT_TRUE(SettingsRepository().get_backup_settings().backup_last_success_at.isEmpty()) << "no backup was made";
}

TEST_F(SettingsTabTest, TokenIsMaskedAndNeverReachesTheSettingsTable) {
    // The test keeps its own reference to the store, so it can look at the entries directly and
    // not through the repository.
    auto store_fake = std::make_shared<MemorySecretStore>();
    set_secret_store_for_tests(store_fake);
    const QString token = QStringLiteral("tok-Секрет-8f3a9c");
    SettingsTab *tab = make_tab();
    auto *server_api_token_edit = widget<QLineEdit>(tab, "server_api_token_edit");
    EXPECT_EQ(server_api_token_edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(server_api_token_edit->placeholderText(), QStringLiteral("Необязательно"));

    // The outer spaces are not part of the token and have to be gone in the store.
    server_api_token_edit->setText(QStringLiteral("  ") + token + QStringLiteral(" "));
    tab->save_verification_settings();
    EXPECT_EQ(store_fake->entries().value(SERVER_API_TOKEN_KEY), token);
    // The repository puts the token from the store together with the values from the table, so its
    // callers get both in one result.
    EXPECT_EQ(SettingsRepository().get_verification_settings().server_api_token, token);

    // Reloaded into the field masked: the field keeps the value, the screen shows none of it.
    EXPECT_EQ(server_api_token_edit->text(), token);
    EXPECT_FALSE(server_api_token_edit->displayText().contains(QStringLiteral("Секрет")));
    for (const auto &s : shown())
        EXPECT_FALSE(s.text.contains(token));

    // No byte of the token in the database file or anything beside it.
    const QFileInfo db(get_live_database_path());
    // The whole directory is searched, because SQLite can keep recent changes in journal or WAL
    // files beside the database.
    for (const QFileInfo &file : db.dir().entryInfoList(QDir::Files)) {
        QFile f(file.absoluteFilePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.contains(token.toUtf8())) << file.fileName().toStdString();
        // The plain ASCII start of the token is searched for as well, which would still find it if
        // the Cyrillic part had been written in another encoding.
        EXPECT_FALSE(bytes.contains(QByteArray("tok-"))) << file.fileName().toStdString();
    }
    SqliteConnection conn = get_connection();
    // Asking through SQL looks at the values as rows, wherever SQLite holds them at that moment.
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE value LIKE '%tok-%'")).toInt(), 0);

    // An empty field stores the empty token.
    server_api_token_edit->clear();
    tab->save_verification_settings();
    // The entry is gone altogether and not kept with an empty text; the repository reports the
    // absence as an empty string.
    EXPECT_FALSE(store_fake->entries().contains(SERVER_API_TOKEN_KEY));
    EXPECT_EQ(SettingsRepository().get_verification_settings().server_api_token, QString());
    EXPECT_TRUE(server_api_token_edit->text().isEmpty());
}

// A store that cannot be reached blocks only what touches the token: an untouched field saves
// the other check settings, a cleared or changed field fails as a whole.
TEST_F(SettingsTabTest, UnreachableStoreBlocksOnlyTokenChanges) {
    auto store_fake = std::make_shared<MemorySecretStore>();
    set_secret_store_for_tests(store_fake);
    // Done while the store still answers: the token goes into the store and the timeout into the
    // settings table.
    SettingsRepository().save_verification_settings(
        QVariantMap{{SERVER_API_TOKEN_KEY, QStringLiteral("kept-token")}, {QStringLiteral("server_timeout_seconds"), 40}});
    // The tab has to load the token before the store goes away, since the clearing below counts as
    // a change only against a loaded value.
    SettingsTab *tab = make_tab();
    auto *server_api_token_edit = widget<QLineEdit>(tab, "server_api_token_edit");
    auto *server_timeout_input = widget<NumberInput>(tab, "server_timeout_input");
    ASSERT_EQ(server_api_token_edit->text(), QStringLiteral("kept-token"));
    MessageBox::set_responder_for_tests(current_responder());

    store_fake->set_available(false);
    server_api_token_edit->clear();
    server_timeout_input->setText(QStringLiteral("55"));
    tab->save_verification_settings();
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown().back().kind, MessageBox::Kind::Warning);
    // The timeout of 55 must not be written ahead of a token that then fails, so the stored 40 has
    // to remain.
    EXPECT_EQ(stored("server_timeout_seconds"), QStringLiteral("40"));

    // Loaded while the store is away: the field is empty, and saving it as it is keeps the token.
    tab->refresh_data();
    // The field is as empty as after the clearing above but means something else: what counts is
    // whether it differs from what was loaded, not whether it is empty.
    ASSERT_TRUE(server_api_token_edit->text().isEmpty());
    server_timeout_input->setText(QStringLiteral("60"));
    tab->save_verification_settings();
    // Only the last box is looked at, as the record still holds the warning from the failed save.
    EXPECT_EQ(shown().back().text, QStringLiteral("Настройки проверок сохранены."));
    EXPECT_EQ(stored("server_timeout_seconds"), QStringLiteral("60"));
    store_fake->set_available(true);
    EXPECT_EQ(store_fake->entries().value(SERVER_API_TOKEN_KEY), QStringLiteral("kept-token"));
}

TEST_F(SettingsTabTest, ComputedFieldStaysReadOnly) {
    SettingsTab *tab = make_tab();
    auto *field_table = widget<QTableWidget>(tab, "field_table");
    int computed_row = -1;
    // The computed flag is kept in column 0 under UserRole + 2. The search ends at the first such
    // row, and the ASSERT below fails if there is none.
    for (int row = 0; row < field_table->rowCount() && computed_row < 0; ++row)
        if (field_table->item(row, 0)->data(Qt::UserRole + 2).toBool())
            computed_row = row;
    ASSERT_GE(computed_row, 0);
    const QString field = field_table->item(computed_row, 0)->data(Qt::UserRole).toString();
    QTableWidgetItem *read_only = field_table->item(computed_row, 2);
    EXPECT_FALSE(read_only->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(field_table->item(computed_row, 0)->flags() & Qt::ItemIsEditable);

    // Item flags hold back the user but not code, so this sets a state that cannot be reached by
    // clicking. Saving must still store the field as read-only, and the reload must show the mark
    // again.
    read_only->setCheckState(Qt::Unchecked);
    tab->save_field_settings();
    const QVariantMap saved = FieldSettingsRepository().get_employee_field_settings_map().value(field);
    EXPECT_EQ(saved.value("is_read_only").toInt(), 1);
    EXPECT_EQ(saved.value("is_computed").toInt(), 1);
    EXPECT_EQ(field_table->item(computed_row, 2)->checkState(), Qt::Checked);
}

TEST_F(SettingsTabTest, LastSectionIsRestoredAndRemembered) {
    struct Case {
        const char *name;
        QString stored_value; // empty: no row
        int row;
        QString stored_after;
    };
    // The stored value is a key and not the visible entry text, so "Проверки" is as unknown as
    // "advanced". Both lead to row 0, and the replacement "general" is written back while the
    // screen is being built.
    const Case cases[] = {
        {"nothing stored", QString(), 0, QStringLiteral("general")},
        {"backup", QStringLiteral("backup"), 4, QStringLiteral("backup")},
        {"product", QStringLiteral("product"), 5, QStringLiteral("product")},
        {"unknown key", QStringLiteral("advanced"), 0, QStringLiteral("general")},
        {"entry text instead of key", QStringLiteral("Проверки"), 0, QStringLiteral("general")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The block closes this connection before the repository and the tab work on the same
            // database.
            SqliteConnection db = get_connection();
            db.execute(QStringLiteral("DELETE FROM settings WHERE key = 'ui_settings_last_section'"));
        }
        if (!c.stored_value.isEmpty())
            store(QStringLiteral("ui_settings_last_section"), c.stored_value);
        SettingsTab *tab = make_tab();
        EXPECT_EQ(widget<QListWidget>(tab, "section_list")->currentRow(), c.row);
        EXPECT_EQ(widget<QStackedWidget>(tab, "section_stack")->currentIndex(), c.row);
        // A row exists after construction even when none was there before: the case without a
        // stored value ends with "general".
        EXPECT_EQ(stored("ui_settings_last_section"), c.stored_after);
        window.reset();
    }

    SettingsTab *tab = make_tab();
    auto *section_list = widget<QListWidget>(tab, "section_list");
    // The rows used above depend on this order and number of entries: backup is row 4 and product
    // row 5, the last of six.
    ASSERT_EQ(section_list->count(), 6);
    EXPECT_EQ(section_list->item(3)->text(), QStringLiteral("Хранилище данных"));
    // Changing the row is enough: the stack follows and the key is stored at once, without a save
    // button.
    section_list->setCurrentRow(2);
    EXPECT_EQ(widget<QStackedWidget>(tab, "section_stack")->currentIndex(), 2);
    EXPECT_EQ(tab->current_section_key(), QStringLiteral("verification"));
    EXPECT_EQ(stored("ui_settings_last_section"), QStringLiteral("verification"));
}

// A refresh asked for while the screen waits on the credential store is carried out after
// the running one, never inside it; a second save clicked meanwhile is ignored.
TEST_F(SettingsTabTest, NoReentranceWhileTheCredentialStoreWaits) {
    auto store_fake = std::make_shared<ReentrantSecretStore>();
    set_secret_store_for_tests(store_fake);
    SettingsTab *tab = make_tab();
    auto *auto_open_documents_checkbox = widget<QCheckBox>(tab, "auto_open_documents_checkbox");

    // Building the tab has already read from the store, so the counters start again here.
    store_fake->reads = 0;
    store_fake->max_depth = 0;
    // Runs inside the store read of the outer refresh. The inner request has to return without
    // reading; once the outer refresh is done, the postponed one makes the second read. Reads are
    // then 2 and max_depth stays 1, where a nested refresh would have given 2.
    store_fake->hook = [tab] { tab->refresh_data(); };
    tab->refresh_data();
    EXPECT_EQ(store_fake->max_depth, 1);
    EXPECT_EQ(store_fake->reads, 2); // the running refresh, then the one asked for meanwhile
    EXPECT_FALSE(tab->is_busy());

    MessageBox::set_responder_for_tests(current_responder());
    // A changed token makes the save go to the store, which gives the hook a call to run in.
    widget<QLineEdit>(tab, "server_api_token_edit")->setText(QStringLiteral("abc"));
    // An unsaved edit in another section. If the save attempted from the hook were carried out, it
    // would store this unchecked state.
    auto_open_documents_checkbox->setChecked(false);
    store_fake->max_depth = 0;
    // The two requests end differently: the save is dropped for good, the refresh is put off until
    // the running save is done.
    store_fake->hook = [tab] {
        tab->save_document_settings();
        tab->refresh_data();
    };
    tab->save_verification_settings();
    EXPECT_EQ(store_fake->max_depth, 1);
    EXPECT_EQ(shown_texts(), QStringList{QStringLiteral("Проверки | Настройки проверок сохранены.")});
    // Still true, so the inner save stored nothing; the checkbox below is checked again because
    // the reload has discarded the edit.
    EXPECT_TRUE(SettingsRepository().get_document_settings().documents_auto_open_after_generation);
    EXPECT_TRUE(auto_open_documents_checkbox->isChecked());
    EXPECT_FALSE(tab->is_busy());
}

TEST_F(SettingsTabTest, CancelledDialogsAndNoAnswersChangeNothing) {
    SettingsTab *tab = make_tab();
    auto *backup_folder_edit = widget<QLineEdit>(tab, "backup_folder_edit");
    // Typed but not saved. It must survive every case below, while the stored folder stays
    // "<missing>": a cancelled action neither saves nor reloads the backup section.
    backup_folder_edit->setText(sandbox() + QStringLiteral("/typed"));
    // The test creates neither this archive nor the folder below, so the boxes expected for them
    // are the question alone, with no complaint about a missing path.
    const QString archive = sandbox() + QStringLiteral("/some.zip");
    const QString folder = sandbox() + QStringLiteral("/new_root");

    struct Case {
        const char *name;
        QString answer;
        bool yes;
        std::function<void(SettingsTab &)> action;
        QString caption;
    };
    const Case cases[] = {
        {"restore: no file", QString(), true, [](SettingsTab &t) { t.restore_storage_backup(); },
         QStringLiteral("Выберите резервную копию Stavlen")},
        {"restore: no", archive, false, [](SettingsTab &t) { t.restore_storage_backup(); },
         QStringLiteral("Выберите резервную копию Stavlen")},
        {"switch: no folder", QString(), true, [](SettingsTab &t) { t.switch_working_directory(); },
         QStringLiteral("Выберите новый рабочий каталог данных")},
        {"switch: no", folder, false, [](SettingsTab &t) { t.switch_working_directory(); },
         QStringLiteral("Выберите новый рабочий каталог данных")},
        {"choose folder: none", QString(), true, [](SettingsTab &t) { t.choose_backup_folder(); },
         QStringLiteral("Выберите папку для бэкапов")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageBox::set_responder_for_tests(current_responder());
        captions.clear();
        // Bound to the expected caption, so a dialog with another caption would get an empty
        // answer and show up in the comparison of captions.
        file_answers = {{c.caption, c.answer}};
        answer_yes = c.yes;
        c.action(*tab);
        EXPECT_EQ(captions, QStringList{c.caption});
        for (const auto &s : shown())
            EXPECT_EQ(s.kind, MessageBox::Kind::Question);
        // Without a path the action ends before its question. With a path there is one question,
        // which is answered with No.
        EXPECT_EQ(shown().size(), c.answer.isEmpty() ? 0 : 1);
        EXPECT_EQ(stored("backup_folder_path"), QStringLiteral("<missing>"));
        EXPECT_EQ(backup_folder_edit->text(), sandbox() + QStringLiteral("/typed"));
        EXPECT_EQ(window->storage_refreshes, 0);
    }
    // Answering No to the switch must not leave the chosen folder behind.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(SettingsTabTest, BackupNowUsesTheTypedFolderAndStoresIt) {
    SettingsTab *tab = make_tab();
    // The test does not create this folder, so the backup has to do so.
    const QString typed = sandbox() + QStringLiteral("/typed backups");
    widget<QLineEdit>(tab, "backup_folder_edit")->setText(typed);
    widget<NumberInput>(tab, "backup_max_copies_input")->setText(QStringLiteral("5"));
    tab->create_backup_now();

    ASSERT_EQ(shown().size(), 1) << shown_texts().join('\n').toStdString();
    EXPECT_EQ(shown().at(0).title, QStringLiteral("Резервное копирование"));
    const QString prefix = QStringLiteral("Резервная копия создана:\n");
    ASSERT_TRUE(shown().at(0).text.startsWith(prefix)) << shown().at(0).text.toStdString();
    // The path of the archive is known only from the message, so it is cut off behind the prefix.
    const QFileInfo archive(shown().at(0).text.mid(prefix.size()));
    EXPECT_TRUE(archive.isFile());
    // Both sides are brought to canonical form, so a symbolic link in the sandbox path does not
    // matter. That form is empty for a missing path, which the isFile() check above rules out for
    // the archive's folder.
    EXPECT_EQ(QFileInfo(archive.absolutePath()).canonicalFilePath(), QFileInfo(typed).canonicalFilePath());
    EXPECT_EQ(stored("backup_folder_path"), typed);
    EXPECT_EQ(stored("backup_max_copies"), QStringLiteral("5"));
    EXPECT_FALSE(widget<QLineEdit>(tab, "backup_last_success_edit")->text().isEmpty()); // reloaded after the backup
}

TEST_F(SettingsTabTest, SwitchRefusedWhileTheFolderIsPinnedByTheEnvironment) {
    SettingsTab *tab = make_tab();
    // The test sets no variable itself: the sandbox already pins the working folder, which is what
    // the expected warning names.
    file_answers = {{QStringLiteral("Выберите новый рабочий каталог данных"), sandbox() + QStringLiteral("/other")}};
    tab->switch_working_directory();
    // The first box is the question, answered with Yes by default; the refusal comes after it.
    ASSERT_EQ(shown().size(), 2);
    EXPECT_EQ(shown().at(1).kind, MessageBox::Kind::Warning);
    EXPECT_EQ(shown().at(1).title, QStringLiteral("Хранилище данных"));
    EXPECT_EQ(shown().at(1).text, QStringLiteral("Рабочий каталог сейчас зафиксирован через переменную среды "
                                                 "STAVLEN_HOME. Сначала уберите внешнее переопределение."));
    EXPECT_EQ(window->storage_refreshes, 0);
}

TEST_F(SettingsTabTest, RestoreRefreshesTheWindowAndReportsBothArchives) {
    SettingsTab *tab = make_tab();
    tab->create_storage_backup();
    ASSERT_EQ(shown().size(), 1) << shown_texts().join('\n').toStdString();
    const QString made_prefix = QStringLiteral("Резервная копия рабочего каталога создана:\n");
    ASSERT_TRUE(shown().at(0).text.startsWith(made_prefix)) << shown().at(0).text.toStdString();
    const QString archive = shown().at(0).text.mid(made_prefix.size());
    ASSERT_TRUE(QFileInfo(archive).isFile());

    // A change after the backup, which the restore takes back.
    store(QStringLiteral("app_confirm_close_on_exit"), QStringLiteral("0"));
    MessageBox::set_responder_for_tests(current_responder());
    bool screen_was_busy = false;
    // The window is told to reload while the restore still counts as running. The tab's own
    // refresh, asked for here, is therefore put off, and the checkbox compared at the end shows
    // that it did take place.
    window->on_storage_refresh = [&] {
        screen_was_busy = tab->is_busy();
        tab->refresh_data();
    };
    file_answers = {{QStringLiteral("Выберите резервную копию Stavlen"), archive}};
    tab->restore_storage_backup();

    ASSERT_EQ(shown().size(), 2) << shown_texts().join('\n').toStdString();
    EXPECT_EQ(shown().at(0).kind, MessageBox::Kind::Question);
    EXPECT_EQ(shown().at(0).text, QStringLiteral("Перед восстановлением будет автоматически создана резервная копия "
                                                 "текущего состояния. Продолжить?"));
    EXPECT_EQ(window->storage_refreshes, 1);
    EXPECT_TRUE(screen_was_busy);
    const QString text = shown().at(1).text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Рабочий каталог восстановлен из резервной копии:\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n\nЗащитная копия текущего состояния:\n"))) << text.toStdString();
    // The 0 stored after the backup is gone, so the values come from the archive and not from the
    // state before the restore.
    EXPECT_TRUE(SettingsRepository().get_application_settings().app_confirm_close_on_exit);
    EXPECT_TRUE(widget<QCheckBox>(tab, "confirm_close_checkbox")->isChecked());
    EXPECT_FALSE(tab->is_busy());

    // A broken archive: the failure is reported, the window is left alone.
    const QString broken = sandbox() + QStringLiteral("/broken.zip");
    {
        // The inner block closes the file, so its content is on disk before the restore opens it.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a zip");
    }
    MessageBox::set_responder_for_tests(current_responder());
    file_answers = {{QStringLiteral("Выберите резервную копию Stavlen"), broken}};
    tab->restore_storage_backup();
    // The question still comes first, as the archive is examined only after a Yes.
    ASSERT_EQ(shown().size(), 2);
    EXPECT_EQ(shown().at(1).kind, MessageBox::Kind::Warning);
    EXPECT_TRUE(
        shown().at(1).text.startsWith(QStringLiteral("Не удалось восстановить рабочий каталог из резервной копии.\n")))
        << shown().at(1).text.toStdString();
    // The same window is used throughout, so this 1 is the successful restore from before and the
    // failure has added nothing.
    EXPECT_EQ(window->storage_refreshes, 1);
}

TEST_F(SettingsTabTest, RestoreIntoFolderWithoutDatabaseNamesTheCopyOfReplacedFiles) {
    // Creates missing parent folders and closes the file on return, so the content is complete for
    // the next step.
    const auto write = [](const QString &path, const QByteArray &bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(working_root() + QStringLiteral("/attachments/1/Паспорт.pdf"), "in the backup");
    const QString archive = sandbox() + QStringLiteral("/backup.zip");
    // The archive is moved to a known place outside the working folder, which the restore is about
    // to replace.
    ASSERT_TRUE(QFile::rename(BackupService().create_backup_now({.include_attachments = true}), archive));
    // The screen works on another database, and the folder has lost its own.
    const QString live = sandbox() + QStringLiteral("/live.db");
    // The order matters: the database is copied first, then the variable points to the copy, and
    // only then is the original removed. The screen can then be built although the working folder
    // has no database.
    ASSERT_TRUE(QFile::copy(working_root() + QStringLiteral("/data/stavlen.db"), live));
    set_env("STAVLEN_DB_PATH", live);
    ASSERT_TRUE(QFile::remove(working_root() + QStringLiteral("/data/stavlen.db")));
    // Not contained in the archive, so the restore takes it out of the folder and it has to turn
    // up in the copy of replaced files.
    const QString added = working_root() + QStringLiteral("/attachments/3/Скан.pdf");
    write(added, "added after the backup");

    SettingsTab *tab = make_tab();
    file_answers = {{QStringLiteral("Выберите резервную копию Stavlen"), archive}};
    tab->restore_storage_backup();

    ASSERT_EQ(shown().size(), 2) << shown_texts().join('\n').toStdString();
    const QString text = shown().at(1).text;
    // The message has two forms: with a database in the folder it names a protective copy of the
    // current state, without one it names an archive of the replaced files. Just one of them may
    // appear.
    const QString line = QStringLiteral("\n\nКопия заменённых файлов: ");
    ASSERT_TRUE(text.contains(line)) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Защитная копия текущего состояния:"))) << text.toStdString();
    // The path is the last thing in the message, so everything behind the label belongs to it.
    const QString copy = text.mid(text.indexOf(line) + line.size());
    // Reading the entry by its name proves that the copy holds the file's content and keeps its
    // Cyrillic name.
    EXPECT_EQ(ZipReader(copy).read(QStringLiteral("attachments/3/Скан.pdf")), "added after the backup");
    EXPECT_FALSE(QFileInfo::exists(added));
}

TEST_F(SettingsTabTest, StorageSectionShowsTheFolderAndOpensIt) {
    SettingsTab *tab = make_tab();
    auto *storage_notice_label = widget<QLabel>(tab, "storage_notice_label");
    EXPECT_EQ(widget<QLabel>(tab, "working_root_value")->text(), working_root());
    EXPECT_EQ(widget<QLabel>(tab, "database_path_value")->text(), working_root() + QStringLiteral("/data/stavlen.db"));
    EXPECT_TRUE(storage_notice_label->text().startsWith(
        QStringLiteral("Данные по умолчанию живут отдельно от папки установки программы.")));
    // With plain text, characters in a path that look like markup are shown as they are.
    EXPECT_EQ(storage_notice_label->textFormat(), Qt::PlainText);

    tab->open_working_data_folder();
    EXPECT_EQ(opener->folders, QStringList{working_root()});
    EXPECT_TRUE(shown().isEmpty());

    // From here on the opener refuses. The working folder reports this with its path, while the
    // backup folder further down stays silent.
    opener->answer = false;
    tab->open_working_data_folder();
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown().at(0).text, QStringLiteral("Не удалось открыть рабочий каталог данных:\n") + working_root());

    // The backup folder: the typed one, a leading tilde for the home folder, created when missing,
    // and no message when the desktop refuses.
    MessageBox::set_responder_for_tests(current_responder());
    widget<QLineEdit>(tab, "backup_folder_edit")->setText(QStringLiteral("~/копии"));
    tab->open_backup_folder();
    // last() is used because the opener has already recorded the two requests for the working
    // folder, the refused one included.
    EXPECT_EQ(opener->folders.last(), QDir::homePath() + QStringLiteral("/копии"));
    EXPECT_TRUE(QFileInfo(QDir::homePath() + QStringLiteral("/копии")).isDir());
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(SettingsTabTest, ProductSectionActions) {
    SettingsTab *tab = make_tab();
    auto *update_status_value = widget<QLabel>(tab, "update_status_value");
    EXPECT_EQ(widget<QLabel>(tab, "product_value")->text(), APP_NAME + QStringLiteral(" ") + APP_VERSION);
    EXPECT_EQ(update_status_value->text(), QStringLiteral("Проверка новых версий выполняется при запуске"));
    EXPECT_EQ(widget<QLabel>(tab, "requisites_value")->text(), build_formatted_requisites());

    // Stored past the tab, so the label keeps its old text until the button makes the tab read the
    // status again.
    store(QStringLiteral("app_updates_last_checked_at"), QStringLiteral("2024-03-07T10:00:00"));
    widget<QPushButton>(tab, "refresh_status_button")->click();
    EXPECT_EQ(update_status_value->text(), QStringLiteral("Установлена актуальная версия"));

    opener->answer = false;
    tab->open_website();
    tab->contact_support();
    tab->copy_requisites();
    // The first two boxes report refused openings; the third confirms the copying, which does not
    // need the opener.
    ASSERT_EQ(shown().size(), 3);
    EXPECT_EQ(shown().at(0).title, QStringLiteral("О продукте"));
    EXPECT_EQ(shown().at(0).text, QStringLiteral("Не удалось открыть сайт:\n") + WEBSITE_URL);
    EXPECT_EQ(shown().at(1).text, QStringLiteral("Не удалось открыть почтовый клиент.\nНапишите на ") + SUPPORT_EMAIL +
                                      QStringLiteral("."));
    EXPECT_EQ(shown().at(2).text, QStringLiteral("Реквизиты скопированы:\n") + build_formatted_requisites());
    // The opener records a request even when it refuses it, so the exact addresses can be
    // compared; copying adds none.
    ASSERT_EQ(opener->urls.size(), 2);
    EXPECT_EQ(opener->urls.at(0), QUrl(WEBSITE_URL));
    EXPECT_EQ(opener->urls.at(1), QUrl(build_support_mailto_url()));
}

TEST_F(SettingsTabTest, AboutAndWhatsNewOpenOverTheScreenAndOnlyWhatsNewMarksTheVersionSeen) {
    SettingsTab *tab = make_tab();
    struct Opened {
        QString class_name;
        QWidget *parent;
    };
    // Name and parent are copied out while the dialog is open, because the comparisons come after
    // it has been closed.
    QList<Opened> opened;
    // Takes the place of a user who closes each dialog at once. It captures a local list, so it
    // has to be removed before the test returns; the fixture's TearDown does not do this.
    DialogRunner::set_responder_for_tests([&opened](QDialog &dialog) {
        opened.append({QString::fromLatin1(dialog.metaObject()->className()), dialog.parentWidget()});
        dialog.reject();
    });
    widget<QPushButton>(tab, "about_button")->click();
    EXPECT_EQ(stored(PRODUCT_LAST_SEEN_VERSION_KEY), QStringLiteral("<missing>"));
    widget<QPushButton>(tab, "whats_new_button")->click();
    // The dialog was rejected, so opening it is enough for the version to count as seen.
    EXPECT_EQ(stored(PRODUCT_LAST_SEEN_VERSION_KEY), APP_VERSION);
    DialogRunner::reset_for_tests();

    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].class_name, QStringLiteral("AboutDialog"));
    EXPECT_EQ(opened[1].class_name, QStringLiteral("WhatsNewDialog"));
    EXPECT_EQ(opened[0].parent, tab);
    EXPECT_EQ(opened[1].parent, tab);
    EXPECT_TRUE(shown().isEmpty());
}

} // namespace

