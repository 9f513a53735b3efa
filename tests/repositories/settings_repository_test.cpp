/*
 * Tests how settings are read and saved: defaults, parsing, lower limits, flags and the backup
 * frequency go through the settings table, while the server token goes to a secret store. The
 * fixture swaps in a store held in memory and can look at the table directly, so a test can
 * compare what the repository reports with what is really stored. The later tests make the store
 * unreachable or a commit fail, and check that the verification group and the token then stay as
 * they were. A test that installs its own store relies on TearDown to replace it.
 */
#include "repositories/settings_repository.h"

#include "app_metadata.h"
#include "database/connection.h"
#include "database/init_db.h"
#include "errors.h"
#include "platform/memory_secret_store.h"
#include "platform/secret_store.h"
#include "support/test_env.h"

#include <QFile>
#include <sqlite3.h>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace {

// The repository member is constructed before SetUp runs, so constructing it must not need the
// database. Helpers that touch the table go past the repository.
class SettingsRepositoryTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        store = std::make_shared<MemorySecretStore>();
        // Installed before the database is initialized, so code that asks for the secret store
        // from here on gets the one in memory.
        set_secret_store_for_tests(store);
        initialize_database();
    }
    void TearDown() override {
        // A fresh store drops this test's tokens and also replaces a store that a test installed
        // itself. It goes in before the base class cleans up.
        set_secret_store_for_tests(std::make_shared<MemorySecretStore>());
        SandboxTest::TearDown();
    }

    // The row as the table holds it; nullopt when the key has no row.
    static std::optional<QVariant> raw(const QString &key) {
        SqliteConnection db = get_connection();
        // Tells two cases apart that the repository's text result cannot: no row gives nullopt,
        // while a row holding NULL gives a null QVariant inside the optional.
        const auto row = db.query_one(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
        if (!row)
            return std::nullopt;
        return row->value(QStringLiteral("value"));
    }
    static void put_raw(const QString &key, const QVariant &value) {
        SqliteConnection db = get_connection();
        // Inserts or overwrites, so a test can put several values under one key in turn. It skips
        // the repository's trimming, limits and token handling, which is how a plain token gets
        // into the table.
        db.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                                  "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                   {key, value});
    }
    static QByteArray database_bytes() {
        QFile file(get_live_database_path());
        // EXPECT and not ASSERT, because a fatal assertion cannot return from a function with a
        // result. If the file does not open, the result is empty, so callers that search for
        // absent text first check that there are bytes.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    // Every group's values in one record, keyed like the settings table.
    QVariantMap read_all() const {
        // Runs all four group getters, including the verification one, which may move a plain
        // token into the store. If two groups shared a key, the later insert would win.
        QVariantMap all = repo.get_backup_settings().to_record();
        all.insert(repo.get_document_settings().to_record());
        all.insert(repo.get_application_settings().to_record());
        all.insert(repo.get_verification_settings().to_record());
        return all;
    }
    // Error messages may carry more lines after the text that the tests compare.
    static QString first_line(const QString &text) { return text.section(QLatin1Char('\n'), 0, 0); }

    std::shared_ptr<MemorySecretStore> store;
    SettingsRepository repo;
};

// Rows are deleted first, so the result does not depend on what initialization writes. The backup
// frequency comes back as its label and not as the stored key.
TEST_F(SettingsRepositoryTest, EmptyTableReadsTheDefaults) {
    SqliteConnection db = get_connection();
    db.execute(QStringLiteral("DELETE FROM settings"));

    const QVariantMap expected = {
        {QStringLiteral("backup_enabled"), false},
        {QStringLiteral("backup_folder_path"), QString()},
        {QStringLiteral("backup_frequency"), QStringLiteral("при запуске")},
        {QStringLiteral("backup_max_copies"), 10},
        {QStringLiteral("backup_include_attachments"), false},
        {QStringLiteral("backup_last_success_at"), QString()},
        {QStringLiteral("documents_auto_open_after_generation"), true},
        {QStringLiteral("app_confirm_close_on_exit"), true},
        {QStringLiteral("verification_freshness_days"), 30},
        {QStringLiteral("provider_live_checks_enabled"), true},
        {QStringLiteral("provider_timeout_seconds"), 12},
        {QStringLiteral("provider_assisted_fallback_enabled"), true},
        {QStringLiteral("employer_inn_live_enabled"), false},
        {QStringLiteral("enable_server_employer_lookup"), true},
        {QStringLiteral("enable_server_employee_inn_lookup"), true},
        {QStringLiteral("server_base_url"), WEBSITE_URL},
        {QStringLiteral("server_api_token"), QString()},
        {QStringLiteral("server_timeout_seconds"), 30},
    };
    EXPECT_EQ(read_all(), expected);
}

// A default stands in only for a missing row. A row with NULL or with empty text reads as empty
// text even when the caller passes a default.
TEST_F(SettingsRepositoryTest, ValuesKeepNullEmptyAndMissingApart) {
    // Without a second argument the default is itself empty.
    EXPECT_EQ(repo.get_value(QStringLiteral("main_window_geometry")), QString());
    EXPECT_EQ(repo.get_value(QStringLiteral("main_window_geometry"), QStringLiteral("dflt")), QStringLiteral("dflt"));

    put_raw(QStringLiteral("main_window_geometry"), QVariant());
    EXPECT_EQ(repo.get_value(QStringLiteral("main_window_geometry"), QStringLiteral("dflt")), QString());

    repo.set_value(QStringLiteral("ui_settings_last_section"), QString());
    EXPECT_EQ(repo.get_value(QStringLiteral("ui_settings_last_section"), QStringLiteral("general")), QString());

    repo.set_value(QStringLiteral("ui_settings_last_section"), QStringLiteral("backup"));
    repo.set_value(QStringLiteral("ui_settings_last_section"), QStringLiteral("verification"));
    EXPECT_EQ(repo.get_value(QStringLiteral("ui_settings_last_section")), QStringLiteral("verification"));
    SqliteConnection db = get_connection();
    // Saving the same key twice has to replace the row, not add another.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE key = 'ui_settings_last_section'")).toInt(),
              1);
}

// Numbers are trimmed and must be whole: " +45 " gives 45, while "2.5" and "1e2" fall back to the
// default. A number that parses but is too small is raised to its lower limit, so "-7" days
// becomes 1 and "3" server seconds becomes 4. Flags are compared without trimming, so " 1" does
// not switch a backup flag on and " 0" does not switch another flag off.
TEST_F(SettingsRepositoryTest, StoredValuesReadByTheirRules) {
    struct Case {
        const char *key;
        QVariant stored; // invalid: NULL
        QVariant expected;
    };
    // An empty text and a missing row are different for employer_inn_live_enabled: empty reads as
    // on, while the defaults test expects off when there is no row. The server address loses outer
    // spaces and then trailing slashes, and whatever ends up empty, such as "///", gives the
    // default address.
    const Case cases[] = {
        {"verification_freshness_days", QStringLiteral("0"), 1},
        {"verification_freshness_days", QStringLiteral("-7"), 1},
        {"verification_freshness_days", QStringLiteral("abc"), 30},
        {"verification_freshness_days", QStringLiteral("2.5"), 30},
        {"verification_freshness_days", QStringLiteral(""), 30},
        {"verification_freshness_days", QVariant(), 30},
        {"verification_freshness_days", QStringLiteral(" +45 "), 45},
        {"provider_timeout_seconds", QStringLiteral("2"), 3},
        {"provider_timeout_seconds", QStringLiteral("x"), 12},
        {"provider_timeout_seconds", QStringLiteral("60"), 60},
        {"server_timeout_seconds", QStringLiteral("3"), 4},
        {"server_timeout_seconds", QStringLiteral("1e2"), 30},
        {"server_timeout_seconds", QStringLiteral("4"), 4},
        {"backup_max_copies", QStringLiteral("0"), 1},
        {"backup_max_copies", QStringLiteral("семь"), 10},
        {"backup_max_copies", QStringLiteral("3"), 3},
        // flags of the backups: on only for exactly "1"
        {"backup_enabled", QStringLiteral("yes"), false},
        {"backup_enabled", QStringLiteral(" 1"), false},
        {"backup_enabled", QStringLiteral("1"), true},
        {"backup_include_attachments", QStringLiteral(""), false},
        {"backup_include_attachments", QStringLiteral("1"), true},
        // every other flag: on unless exactly "0"
        {"provider_live_checks_enabled", QStringLiteral(""), true},
        {"provider_live_checks_enabled", QStringLiteral("0"), false},
        {"provider_assisted_fallback_enabled", QStringLiteral("no"), true},
        {"employer_inn_live_enabled", QStringLiteral(""), true},
        {"employer_inn_live_enabled", QStringLiteral("0"), false},
        {"enable_server_employer_lookup", QStringLiteral("0"), false},
        {"enable_server_employee_inn_lookup", QVariant(), true},
        {"documents_auto_open_after_generation", QStringLiteral("0"), false},
        {"app_confirm_close_on_exit", QStringLiteral(" 0"), true},
        // texts
        {"backup_folder_path", QVariant(), QString()},
        {"backup_last_success_at", QStringLiteral("2024-05-01T10:00:00"), QStringLiteral("2024-05-01T10:00:00")},
        {"server_base_url", QStringLiteral(" https://check.example/api/v1/kadrion// "),
         QStringLiteral("https://check.example/api/v1/kadrion")},
        {"server_base_url", QStringLiteral("   "), WEBSITE_URL},
        {"server_base_url", QStringLiteral("///"), WEBSITE_URL},
    };
    for (const Case &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        // Rows of earlier cases stay in the table. That does no harm, because only the key of the
        // current case is looked up.
        put_raw(key, c.stored);
        EXPECT_EQ(read_all().value(key), c.expected) << c.key << " stored as " << c.stored.toString().toStdString();
    }
}

// The frequency has two forms: a Latin key for storage and a Russian label for display. Either
// form is accepted as input, in any mix of case and with outer spaces. Unknown, empty and null
// values all become startup.
TEST_F(SettingsRepositoryTest, FrequencyKeysAndLabels) {
    struct Case {
        QVariant given;
        const char *key;
        const char *label;
    };
    const Case cases[] = {
        {QStringLiteral("startup"), "startup", "при запуске"},
        {QStringLiteral("DAILY"), "daily", "ежедневно"},
        {QStringLiteral("  Weekly "), "weekly", "еженедельно"},
        {QStringLiteral("Ежемесячно"), "monthly", "ежемесячно"},
        {QStringLiteral("ЕЖЕДНЕВНО"), "daily", "ежедневно"},
        {QStringLiteral("При запуске"), "startup", "при запуске"},
        {QStringLiteral("hourly"), "startup", "при запуске"},
        {QStringLiteral(""), "startup", "при запуске"},
        {QVariant(), "startup", "при запуске"},
    };
    for (const Case &c : cases) {
        const QString shown = c.given.toString();
        // Labels and keys are built with fromUtf8 because the labels are Cyrillic, which
        // fromLatin1 would garble.
        EXPECT_EQ(SettingsRepository::_normalize_backup_frequency_key(c.given), QString::fromUtf8(c.key))
            << shown.toStdString();
        EXPECT_EQ(SettingsRepository::_normalize_backup_frequency_label(c.given), QString::fromUtf8(c.label))
            << shown.toStdString();

        // Reading is tested first on the raw value. The save that follows overwrites the row, so
        // the final check sees the key that the repository wrote, not the text put there here.
        put_raw(QStringLiteral("backup_frequency"), c.given);
        EXPECT_EQ(repo.get_backup_settings().backup_frequency, QString::fromUtf8(c.label)) << shown.toStdString();

        repo.save_backup_settings(QVariantMap{{QStringLiteral("backup_frequency"), c.given}});
        EXPECT_EQ(raw(QStringLiteral("backup_frequency")), QVariant(QString::fromUtf8(c.key))) << shown.toStdString();
    }

    QStringList labels;
    for (const BackupFrequencyOption &option : BACKUP_FREQUENCY_OPTIONS)
        labels << option.label;
    // The order counts as well as the texts.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("при запуске"), QStringLiteral("ежедневно"),
                                   QStringLiteral("еженедельно"), QStringLiteral("ежемесячно")}));
}

TEST_F(SettingsRepositoryTest, SavesClampNumbersAndFillMissingKeys) {
    struct Case {
        const char *key;
        QVariant given; // invalid with present=false: the record lacks the key
        bool present;
        const char *stored;
    };
    // A missing key does not always get the value that a read of a missing row gives. A record
    // without enable_server_employer_lookup stores "0", although an empty table reads that flag as
    // on. A null value that is present counts as given: for backup_enabled it stores "0".
    const Case cases[] = {
        {"verification_freshness_days", 0, true, "1"},
        {"verification_freshness_days", QStringLiteral("abc"), true, "30"},
        {"verification_freshness_days", 90, true, "90"},
        {"verification_freshness_days", QVariant(), false, "30"},
        {"provider_timeout_seconds", QStringLiteral("1"), true, "3"},
        {"provider_timeout_seconds", 7.5, true, "12"},
        {"server_timeout_seconds", -10, true, "4"},
        {"server_timeout_seconds", QStringLiteral(" 50 "), true, "50"},
        {"provider_live_checks_enabled", false, true, "0"},
        {"provider_live_checks_enabled", QVariant(), false, "1"},
        {"provider_assisted_fallback_enabled", QVariant(), false, "1"},
        {"employer_inn_live_enabled", true, true, "1"},
        {"employer_inn_live_enabled", QVariant(), false, "0"},
        {"enable_server_employer_lookup", true, true, "1"},
        {"enable_server_employer_lookup", QVariant(), false, "0"},
        {"enable_server_employee_inn_lookup", QVariant(), false, "1"},
        {"server_base_url", QStringLiteral("  https://check.example///  "), true, "https://check.example"},
        {"server_base_url", QStringLiteral(""), true, nullptr}, // the default address
        {"server_base_url", QVariant(), false, nullptr},
        {"backup_enabled", true, true, "1"},
        {"backup_enabled", QVariant(), true, "0"},
        {"backup_enabled", QVariant(), false, "0"},
        {"backup_folder_path", QVariant(), true, ""},
        {"backup_folder_path", QStringLiteral("D:/Копии"), true, "D:/Копии"},
        {"backup_frequency", QVariant(), false, "startup"},
        {"backup_max_copies", -3, true, "1"},
        {"backup_max_copies", QStringLiteral("x"), true, "10"},
        {"backup_max_copies", QVariant(), false, "10"},
        {"backup_include_attachments", 1, true, "1"},
        {"backup_last_success_at", QVariant(), false, ""},
        {"documents_auto_open_after_generation", false, true, "0"},
        {"documents_auto_open_after_generation", QVariant(), false, "1"},
        {"app_confirm_close_on_exit", QVariant(), false, "1"},
    };
    for (const Case &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        // The record holds one key at most, so the rest of the group is filled in by the save as
        // well.
        QVariantMap record;
        if (c.present)
            record.insert(key, c.given);
        // The key's prefix picks the group. Keys without one of the three prefixes belong to the
        // verification group.
        if (key.startsWith(QLatin1String("backup_")))
            repo.save_backup_settings(record);
        else if (key.startsWith(QLatin1String("documents_")))
            repo.save_document_settings(record);
        else if (key.startsWith(QLatin1String("app_")))
            repo.save_application_settings(record);
        else
            repo.save_verification_settings(record);
        // A null pointer in the table stands for the default address, which is a QString constant
        // and not a literal.
        const QString expected = c.stored ? QString::fromUtf8(c.stored) : WEBSITE_URL;
        EXPECT_EQ(raw(key), QVariant(expected)) << c.key << " given " << c.given.toString().toStdString();
    }
}

// The flags and numbers here all differ from the defaults, for example 4 copies and not 10. A
// field that was not saved, or not read back, would therefore show its default and fail the
// comparison.
TEST_F(SettingsRepositoryTest, GroupsSurviveASaveAndReadRoundTrip) {
    BackupSettings backup;
    backup.backup_enabled = true;
    backup.backup_folder_path = QStringLiteral("/srv/копии");
    backup.backup_frequency = QStringLiteral("еженедельно");
    backup.backup_max_copies = 4;
    backup.backup_include_attachments = true;
    backup.backup_last_success_at = QStringLiteral("2024-03-07T14:05:09");
    repo.save_backup_settings(backup);

    VerificationSettings verification;
    verification.verification_freshness_days = 7;
    verification.provider_live_checks_enabled = false;
    verification.provider_timeout_seconds = 20;
    verification.provider_assisted_fallback_enabled = false;
    verification.employer_inn_live_enabled = true;
    verification.enable_server_employer_lookup = false;
    verification.enable_server_employee_inn_lookup = false;
    verification.server_base_url = QStringLiteral("https://check.example");
    verification.server_api_token = QStringLiteral("tok-1");
    verification.server_timeout_seconds = 45;
    repo.save_verification_settings(verification);

    repo.save_document_settings(DocumentSettings{false});
    repo.save_application_settings(ApplicationSettings{false});

    EXPECT_EQ(repo.get_backup_settings().to_record(), backup.to_record());
    // The struct carries the label, while the row has to hold the key.
    EXPECT_EQ(raw(QStringLiteral("backup_frequency")), QVariant(QStringLiteral("weekly")));
    EXPECT_EQ(repo.get_verification_settings().to_record(), verification.to_record());
    EXPECT_FALSE(repo.get_document_settings().documents_auto_open_after_generation);
    EXPECT_FALSE(repo.get_application_settings().app_confirm_close_on_exit);
}

// ---- the access token ---------------------------------------------------------------

TEST_F(SettingsRepositoryTest, TokenGoesToTheCredentialStoreAndNeverIntoTheDatabase) {
    const QString token = QStringLiteral("Kt9-secret-Zq41");
    repo.save_verification_settings(QVariantMap{{SERVER_API_TOKEN_KEY, QStringLiteral("  ") + token + u'\t'}});

    EXPECT_EQ(store->entries().value(SERVER_API_TOKEN_KEY), token);
    const auto row = raw(SERVER_API_TOKEN_KEY);
    // Either state is accepted: no row at all, or an empty one.
    EXPECT_TRUE(!row || row->toString().isEmpty());
    EXPECT_EQ(repo.get_verification_settings().server_api_token, token);
    EXPECT_EQ(repo.get_value(SERVER_API_TOKEN_KEY), token);

    // set_value of the token key takes the same protected road.
    const QString second = QStringLiteral("Second-Token-77x");
    repo.set_value(SERVER_API_TOKEN_KEY, second);
    EXPECT_EQ(store->entries().value(SERVER_API_TOKEN_KEY), second);
    EXPECT_EQ(repo.get_verification_settings().server_api_token, second);

    const QByteArray bytes = database_bytes();
    // An empty buffer contains no token either, so without this check the two searches below could
    // pass without proving anything.
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains(token.toUtf8()));
    EXPECT_FALSE(bytes.contains(second.toUtf8()));

    // An empty field clears the token.
    repo.save_verification_settings(QVariantMap{{SERVER_API_TOKEN_KEY, QStringLiteral("   ")}});
    EXPECT_FALSE(store->entries().contains(SERVER_API_TOKEN_KEY));
    EXPECT_EQ(repo.get_verification_settings().server_api_token, QString());
    // A cleared token counts as missing, so the caller's default is returned. An ordinary key
    // saved as empty text would give the empty text.
    EXPECT_EQ(repo.get_value(SERVER_API_TOKEN_KEY, QStringLiteral("none")), QStringLiteral("none"));
}

TEST_F(SettingsRepositoryTest, LegacyPlainTokenMovesIntoTheStoreOnFirstRead) {
    // Long enough that the blanked row cannot cover it by chance.
    const QString token = QStringLiteral("Legacy-Plain-Token-8812-aF3kQ9zL0pW7xY2mN5bV8cR1tH4jG6dS0uE3iO9");
    // Searched for in place of the whole token, because overwritten space could still hold its
    // beginning after the rest is gone.
    const QByteArray head = token.left(16).toUtf8();
    put_raw(SERVER_API_TOKEN_KEY, QStringLiteral(" ") + token + QStringLiteral(" "));
    // Shows that the search finds a plain token while it is in the file, which gives the later
    // negative result its meaning.
    ASSERT_TRUE(database_bytes().contains(token.toUtf8()));

    // This read does the move: it returns the trimmed token, writes it to the store and blanks the
    // row. The same read further down has to take the token from the store, since the row is empty
    // by then.
    EXPECT_EQ(repo.get_verification_settings().server_api_token, token);

    EXPECT_EQ(store->entries().value(SERVER_API_TOKEN_KEY), token);
    // The row stays and holds empty text; it is not deleted.
    EXPECT_EQ(raw(SERVER_API_TOKEN_KEY), QVariant(QString()));
    EXPECT_FALSE(database_bytes().contains(head)) << "the old text must not linger in free space";
    EXPECT_EQ(repo.get_verification_settings().server_api_token, token);
}

// When both places have a token, the store decides and the plain copy is blanked. Outer spaces are
// removed from the value returned, but the store's own entry is not rewritten.
TEST_F(SettingsRepositoryTest, StoredTokenWinsOverAStalePlainCopy) {
    store->write(SERVER_API_TOKEN_KEY, QStringLiteral(" current "));
    put_raw(SERVER_API_TOKEN_KEY, QStringLiteral("stale-copy"));

    EXPECT_EQ(repo.get_verification_settings().server_api_token, QStringLiteral("current"));
    EXPECT_EQ(raw(SERVER_API_TOKEN_KEY), QVariant(QString()));
    EXPECT_EQ(store->entries().value(SERVER_API_TOKEN_KEY), QStringLiteral(" current "));
}

// Without the store, a plain token that is already in the table can still be used, but a new one
// is refused. The row must not be blanked on such a read, since it is the only copy of the token.
TEST_F(SettingsRepositoryTest, UnreachableStoreKeepsThePlainRowAndRefusesToSaveAToken) {
    const QString legacy = QStringLiteral("legacy-kept");
    put_raw(SERVER_API_TOKEN_KEY, legacy);
    store->set_available(false);

    // Read still works and leaves the row for a later move.
    EXPECT_EQ(repo.get_verification_settings().server_api_token, legacy);
    EXPECT_EQ(raw(SERVER_API_TOKEN_KEY), QVariant(legacy));

    const QString typed = QStringLiteral("new-token-never-in-clear");
    // The token is passed together with two ordinary settings, so the checks after the exception
    // can tell whether any part of the group was written.
    try {
        repo.save_verification_settings(QVariantMap{
            {QStringLiteral("server_base_url"), QStringLiteral("https://saved-before.example")},
            {SERVER_API_TOKEN_KEY, typed},
            {QStringLiteral("server_timeout_seconds"), 50},
        });
        // Reached only if no exception was thrown; FAIL then ends the test.
        FAIL() << "saving a token without a reachable store must fail";
    } catch (const DataStorageError &e) {
        EXPECT_EQ(first_line(e.message()),
                  QStringLiteral("Не удалось сохранить токен доступа к серверу проверок: хранилище учетных данных "
                                 "системы недоступно. В открытом виде токен не сохраняется."));
        // The message may reach a user or a log, so the typed token must not appear in it.
        EXPECT_FALSE(e.message().contains(typed));
    }
    EXPECT_EQ(raw(SERVER_API_TOKEN_KEY), QVariant(legacy));
    EXPECT_FALSE(database_bytes().contains(typed.toUtf8()));
    // The group is saved as a whole or not at all.
    EXPECT_EQ(raw(QStringLiteral("server_base_url")), std::nullopt);
    EXPECT_EQ(raw(QStringLiteral("server_timeout_seconds")), std::nullopt);
    EXPECT_THROW(repo.set_value(SERVER_API_TOKEN_KEY, typed), DataStorageError);

    store->set_available(true);
    // The refused saves left nothing behind for the store to hold once it can be reached again.
    EXPECT_TRUE(store->entries().isEmpty());
}

// Clearing has to remove the token from the store, so it fails like a save when the store cannot
// be reached. Blanking only the plain row would report success while the stored token stayed in
// use.
TEST_F(SettingsRepositoryTest, ClearingTheTokenWithoutAReachableStoreFailsAndChangesNothing) {
    repo.save_verification_settings(QVariantMap{
        {SERVER_API_TOKEN_KEY, QStringLiteral("kept-token")},
        {QStringLiteral("server_timeout_seconds"), 40},
    });
    const QString legacy = QStringLiteral("legacy-plain");
    // Now both places hold a token, and a failed clear has to leave both as they are.
    put_raw(SERVER_API_TOKEN_KEY, legacy);
    store->set_available(false);

    // The 55 seconds are the marker of this group save: as long as the row says 40, nothing of the
    // group was written.
    const auto clear_by_group = [this] {
        repo.save_verification_settings(QVariantMap{
            {SERVER_API_TOKEN_KEY, QStringLiteral("  ")},
            {QStringLiteral("server_timeout_seconds"), 55},
        });
    };
    const auto clear_by_key = [this] { repo.set_value(SERVER_API_TOKEN_KEY, QString()); };
    // Two lambdas have two different types, so each is wrapped in std::function to let one list
    // hold both. The store stays unreachable for both rounds, and the same state is expected after
    // each.
    for (const std::function<void()> &clear : {std::function<void()>(clear_by_group), std::function<void()>(clear_by_key)}) {
        try {
            clear();
            FAIL() << "clearing the token without a reachable store must fail";
        } catch (const DataStorageError &e) {
            EXPECT_EQ(first_line(e.message()),
                      QStringLiteral("Не удалось сохранить токен доступа к серверу проверок: хранилище учетных данных "
                                     "системы недоступно. В открытом виде токен не сохраняется."));
        }
        EXPECT_EQ(raw(QStringLiteral("server_timeout_seconds")), QVariant(QStringLiteral("40")));
        EXPECT_EQ(raw(SERVER_API_TOKEN_KEY), QVariant(legacy));
    }

    store->set_available(true);
    EXPECT_EQ(store->entries().value(SERVER_API_TOKEN_KEY), QStringLiteral("kept-token"));
    // With the store back, clearing works and takes the plain copy too.
    clear_by_group();
    // The same call that failed above now removes the store entry, blanks the plain row and writes
    // the 55 seconds.
    EXPECT_FALSE(store->entries().contains(SERVER_API_TOKEN_KEY));
    EXPECT_EQ(raw(SERVER_API_TOKEN_KEY), QVariant(QString()));
    EXPECT_EQ(repo.get_verification_settings().server_api_token, QString());
    EXPECT_EQ(raw(QStringLiteral("server_timeout_seconds")), QVariant(QStringLiteral("55")));
}

// Makes the next COMMIT on any connection fail once armed, through a commit hook that
// every new connection gets.
std::atomic<bool> g_fail_next_commit{false};

// SQLite turns a COMMIT into a rollback when its commit hook returns nonzero. The exchange also
// clears the flag, so one arming stops one commit and the next one goes through.
int refuse_armed_commit(void *) { return g_fail_next_commit.exchange(false) ? 1 : 0; }

// SQLite calls this for each connection opened after it is registered; connections that are
// already open do not get the hook. A result other than SQLITE_OK would make opening the
// connection fail.
int install_commit_hook(sqlite3 *db, char **, const sqlite3_api_routines *) {
    sqlite3_commit_hook(db, refuse_armed_commit, nullptr);
    return SQLITE_OK;
}

// A store that arms the commit failure when it takes a token.
class CommitBreakingStore : public MemorySecretStore {
public:
    void write(const QString &key, const QString &value) override {
        // The value is stored before the flag is set. The commit therefore fails at the hardest
        // moment, when the store already has the new token but the table still has the old rows.
        MemorySecretStore::write(key, value);
        if (armed)
            g_fail_next_commit = true;
    }
    // Off at first, so a test can put a starting token in without arming the failure.
    bool armed = false;
};

// Saving touches two places that share no transaction, the table and the store. The test breaks
// each in turn and expects the earlier settings back, then lets the same record through to show
// that the failures came from the breakage and not from the values.
TEST_F(SettingsRepositoryTest, CheckSettingsAreSavedAsAWholeOrNotAtAll) {
    repo.save_verification_settings(QVariantMap{
        {QStringLiteral("verification_freshness_days"), 15},
        {QStringLiteral("server_base_url"), QStringLiteral("https://before.example")},
        {QStringLiteral("server_timeout_seconds"), 20},
        {SERVER_API_TOKEN_KEY, QStringLiteral("old-token")},
    });
    const VerificationSettings before = repo.get_verification_settings();
    const QVariantMap changed{
        {QStringLiteral("verification_freshness_days"), 90},
        {QStringLiteral("server_base_url"), QStringLiteral("https://after.example")},
        {QStringLiteral("server_timeout_seconds"), 50},
        {SERVER_API_TOKEN_KEY, QStringLiteral("new-token")},
    };

    // The store cannot take the token: no row of the group changes.
    store->set_available(false);
    EXPECT_THROW(repo.save_verification_settings(changed), DataStorageError);
    store->set_available(true);
    // Compared after the store is back, so the record also covers the token.
    EXPECT_EQ(repo.get_verification_settings().to_record(), before.to_record());

    // The commit fails after the store took the token: the old token is put back.
    auto breaking = std::make_shared<CommitBreakingStore>();
    breaking->write(SERVER_API_TOKEN_KEY, QStringLiteral("old-token"));
    // Set after the starting token is written, so that write does not arm the commit failure.
    breaking->armed = true;
    set_secret_store_for_tests(breaking);
    // The hook function has another signature than the one SQLite's registration takes, hence the
    // cast. The same pointer has to be passed when it is cancelled.
    ASSERT_EQ(sqlite3_auto_extension(reinterpret_cast<void (*)()>(install_commit_hook)), SQLITE_OK);
    EXPECT_THROW(repo.save_verification_settings(changed), DatabaseError);
    // The registration holds for the whole process, so it is taken back before the next
    // connections are opened.
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(install_commit_hook));
    // Putting the old token back can go through write as well, which would arm the flag again.
    // Clearing it here keeps the later save in this test from failing. It also covers a connection
    // that was opened with the hook and is still alive.
    g_fail_next_commit = false;
    breaking->armed = false;
    // The store is checked directly, and then the repository's view of the rows and the token
    // together.
    EXPECT_EQ(breaking->entries().value(SERVER_API_TOKEN_KEY), QStringLiteral("old-token"));
    EXPECT_EQ(repo.get_verification_settings().to_record(), before.to_record());

    // A save that goes through writes every key and the token.
    repo.save_verification_settings(changed);
    const VerificationSettings after = repo.get_verification_settings();
    EXPECT_EQ(after.verification_freshness_days, 90);
    EXPECT_EQ(after.server_base_url, QStringLiteral("https://after.example"));
    EXPECT_EQ(after.server_timeout_seconds, 50);
    EXPECT_EQ(after.server_api_token, QStringLiteral("new-token"));
}

// The worker makes its own repository, so nothing built on the test's thread is used there. The
// store is the one set for the whole process, and the token has to be found from the other thread
// too.
TEST_F(SettingsRepositoryTest, VerificationSettingsReadOnAWorkerThread) {
    store->write(SERVER_API_TOKEN_KEY, QStringLiteral("worker-token"));
    repo.set_value(QStringLiteral("server_timeout_seconds"), QStringLiteral("9"));

    std::optional<VerificationSettings> seen;
    // The lambda writes to a local variable by reference. That works because the test waits for
    // the thread to finish before it reads the variable.
    std::unique_ptr<QThread> worker(QThread::create([&] { seen = SettingsRepository().get_verification_settings(); }));
    worker->start();
    ASSERT_TRUE(worker->wait(10'000));
    // Still empty if the read never got as far as assigning a result.
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->server_api_token, QStringLiteral("worker-token"));
    EXPECT_EQ(seen->server_timeout_seconds, 9);
}

} // namespace
