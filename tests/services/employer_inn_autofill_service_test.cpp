/*
 * Runs prepare_assisted_fill of the autofill service against local test servers and compares the
 * whole result it returns: fields, the source of each field, texts and fallback reason. The tests
 * cover an answer from the check server, an answer from the register search, the local result used
 * when the server can't be reached, and the errors thrown for refused input. The last two tests
 * run the service on a worker thread with a token read beforehand, while a recording wrapper round
 * the secret store notes which thread read it. The secret store is shared by the whole process, so
 * the fixture puts a fresh one in place after each test.
 */
#include "services/employer_inn_autofill_service.h"

#include "database/connection.h"
#include "errors.h"
#include "platform/keychain_secret_store.h"
#include "platform/memory_secret_store.h"
#include "services/providers/employer_lookup_test_support.h"

#include <QThread>

#include <mutex>

namespace {

// The route registered on the test server and the raw_reference expected in the result are both
// built from this path, so the two can't drift apart.
const QByteArray SERVER_PATH = "/api/v1/kadrion/employers/lookup-by-inn";

// Passes every call to the store under it and notes the thread of each read.
class ThreadRecordingSecretStore : public SecretStore {
public:
    explicit ThreadRecordingSecretStore(std::shared_ptr<SecretStore> inner) : m_inner(std::move(inner)) {}
    std::optional<QString> read(const QString &key) override {
        {
            // The thread is noted before the inner read and the lock is dropped first, so a read
            // that throws or finds nothing still counts, and a slow store doesn't hold up the
            // counters.
            std::lock_guard lock(m_mutex);
            m_read_threads.append(QThread::currentThread());
        }
        return m_inner->read(key);
    }
    void write(const QString &key, const QString &value) override { m_inner->write(key, value); }
    void remove(const QString &key) override { m_inner->remove(key); }
    int reads_on(QThread *thread) const {
        std::lock_guard lock(m_mutex);
        return int(m_read_threads.count(thread));
    }
    // All reads minus those on the given thread: with three reads, two of them on the thread, the
    // result is 1. Zero proves that no other thread came near the store.
    int reads_elsewhere_than(QThread *thread) const {
        std::lock_guard lock(m_mutex);
        return int(m_read_threads.size() - m_read_threads.count(thread));
    }

private:
    std::shared_ptr<SecretStore> m_inner;
    // Mutable because the const counters lock it too; reads may arrive from the worker while the
    // test thread is counting.
    mutable std::mutex m_mutex;
    QList<QThread *> m_read_threads;
};

class EmployerInnAutofillServiceTest : public EmployerLookupTest {
protected:
    void TearDown() override {
        // Drops the store a test installed, the recorder or the platform's own, before the base
        // fixture takes its parts down, so the next test doesn't read through it.
        set_secret_store_for_tests(std::make_shared<MemorySecretStore>());
        EmployerLookupTest::TearDown();
    }
    EmployerInnAutofillService service;
};

TEST_F(EmployerInnAutofillServiceTest, CheckServerDataForAnIndividualEntrepreneur) {
    check_server.route(SERVER_PATH, HttpTestServer::json(R"({"ok": true, "mode": "online",
        "employer": {"type": "ИП", "short_name": "ИП Петров П.П.", "ogrn_or_ogrnip": "304500116000157"},
        "field_sources": {"type": "online", "short_name": "online", "ogrn_or_ogrnip": "online"}})"));
    const QVariantMap card{{"short_name", QStringLiteral("старое имя")}};
    // Blanks and hyphens are stripped before the lookup, so this input becomes 500100732259, which
    // must equal INN_12. The raw text is still kept, unstripped, in the card data and the
    // diagnostics checked below.
    const EmployerAutofillResult r = service.prepare_assisted_fill(QStringLiteral(" 5001-0073-2259 "), card);

    EXPECT_EQ(r.inn, INN_12);
    EXPECT_TRUE(r.is_live);
    EXPECT_FALSE(r.is_local);
    EXPECT_FALSE(r.is_assisted);
    EXPECT_EQ(r.source, QStringLiteral("Сервер Ортавин"));
    EXPECT_EQ(r.status, QStringLiteral("справочно"));
    EXPECT_EQ(r.message, QStringLiteral("Данные получены через сервер."));
    EXPECT_EQ(r.fields, (QVariantMap{{"type", QStringLiteral("ИП")},
                                     {"short_name", QStringLiteral("ИП Петров П.П.")},
                                     {"ogrn_or_ogrnip", QStringLiteral("304500116000157")}}));
    EXPECT_EQ(r.field_sources.value("short_name"), QStringLiteral("online"));
    EXPECT_TRUE(r.assistance_url.isEmpty());
    EXPECT_EQ(r.assistance_copy_text, INN_12);
    EXPECT_TRUE(r.fallback_reason.isEmpty());
    EXPECT_EQ(r.raw_reference, check_server.url(QString::fromLatin1(SERVER_PATH)));
    // The name from the server goes to fields, while the card copy keeps the name it came with.
    // The copy also gains the two _lookup_ keys, which is why the caller's map is checked for
    // growth at the end.
    EXPECT_EQ(r.current_card_data.value("short_name"), QStringLiteral("старое имя"));
    EXPECT_EQ(r.current_card_data.value("_lookup_input_source"), QStringLiteral("current_ui_field"));
    EXPECT_EQ(r.current_card_data.value("_lookup_raw_input"), QStringLiteral(" 5001-0073-2259 "));
    EXPECT_EQ(r.diagnostics.value("raw_input_value"), QStringLiteral(" 5001-0073-2259 "));
    EXPECT_EQ(r.provider_result.source_name, QStringLiteral("Сервер Ортавин"));
    EXPECT_EQ(card.size(), 1); // the caller's map is left alone
}

TEST_F(EmployerInnAutofillServiceTest, RegisterDataForALimitedCompany) {
    use_register_search();
    register_site.route("/", HttpTestServer::json(
        R"({"rows": [{"n": "ООО «Ромашка»", "a": "г. Москва", "g": "1027700132195", "e": "действует"}]})"));
    const EmployerAutofillResult r = service.prepare_assisted_fill(INN_10);
    EXPECT_TRUE(r.is_live);
    EXPECT_EQ(r.source, QStringLiteral("ФНС ЕГРЮЛ/ЕГРИП"));
    // The register row has no separate legal form. The type is worked out from the name, so its
    // source is local although the name itself came from the register.
    EXPECT_EQ(r.fields.value("type"), QStringLiteral("ООО"));
    EXPECT_EQ(r.fields.value("short_name"), QStringLiteral("ООО «Ромашка»"));
    // The register's word for an operating company is translated to the application's own status
    // word.
    EXPECT_EQ(r.fields.value("status"), QStringLiteral("активен"));
    EXPECT_EQ(r.fields.value("actual_address"), QString());
    EXPECT_EQ(r.field_sources.value("type"), QStringLiteral("local"));
    EXPECT_EQ(r.field_sources.value("short_name"), QStringLiteral("local"));
    EXPECT_EQ(r.field_sources.value("full_name"), QStringLiteral("online"));
    EXPECT_EQ(r.field_sources.value("registration_address"), QStringLiteral("online"));
    EXPECT_EQ(r.field_sources.value("okved"), QString());
    EXPECT_TRUE(r.assistance_url.isEmpty());
    EXPECT_EQ(r.assistance_copy_text, INN_10);
}

TEST_F(EmployerInnAutofillServiceTest, LocalResultWhenTheServerIsUnreachable) {
    set(QStringLiteral("server_base_url"), QStringLiteral("http://127.0.0.1:%1").arg(closed_local_port()));
    // Nothing listens on the closed port, so the request fails without any outside network. Twelve
    // digits mean a person rather than a company, so the type can still be told from the number
    // alone, and it is the one field filled.
    const EmployerAutofillResult ip = service.prepare_assisted_fill(INN_12);
    EXPECT_FALSE(ip.is_live);
    EXPECT_TRUE(ip.is_local);
    EXPECT_EQ(ip.source, QStringLiteral("Локальное определение по ИНН"));
    EXPECT_EQ(ip.fields, (QVariantMap{{"type", QStringLiteral("ИП")}}));
    EXPECT_EQ(ip.field_sources, (QVariantMap{{"type", QStringLiteral("local")}}));
    EXPECT_EQ(ip.fallback_reason, QStringLiteral("server_unreachable"));
    EXPECT_EQ(ip.assistance_url, MANUAL_SEARCH_URL);
    EXPECT_EQ(ip.assistance_copy_text, INN_12);

    // Ten digits mean a legal entity, but not which legal form it has. The local result therefore
    // has no fields at all, rather than a guessed type.
    const EmployerAutofillResult company = service.prepare_assisted_fill(INN_10);
    EXPECT_TRUE(company.fields.isEmpty());
    EXPECT_TRUE(company.field_sources.isEmpty());

    // With the fallback switched off, the same connection failure is thrown as an error instead of
    // being turned into a local result.
    assisted_fallback(false);
    try {
        service.prepare_assisted_fill(INN_12);
        ADD_FAILURE() << "no error";
    } catch (const InvalidArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Не удалось получить ответ от сервера поиска работодателя."));
    }
}

TEST_F(EmployerInnAutofillServiceTest, RefusalsBecomeErrorsWithTheirTexts) {
    struct Case {
        QVariant value;
        QString text;
    };
    const Case cases[] = {
        {QVariant(), QStringLiteral("Укажите ИНН работодателя для автозаполнения.")},
        {QStringLiteral("   "), QStringLiteral("Укажите ИНН работодателя для автозаполнения.")},
        {QStringLiteral("77070838931"), QStringLiteral("ИНН работодателя должен содержать 10 или 12 цифр.")},
        {QStringLiteral("7707083894"), QStringLiteral("ИНН работодателя не прошел локальную проверку контрольной суммы.")},
    };
    // The third number has 11 digits, so it fails on length. The fourth has a valid length, but
    // its first nine digits call for a final 3, not 4. An unset value and one made of blanks get
    // the same text.
    for (const Case &c : cases) {
        try {
            service.prepare_assisted_fill(c.value);
            ADD_FAILURE() << "no error for " << c.value.toString().toStdString();
        } catch (const InvalidArgumentError &e) {
            EXPECT_EQ(e.message(), c.text);
        }
    }
    // All four inputs are refused before a request goes out; a single request here would mean that
    // unchecked input reached the server.
    EXPECT_TRUE(check_server.requests().isEmpty());
}

TEST_F(EmployerInnAutofillServiceTest, DatabaseFailureWhileReadingSettingsPropagates) {
    // Without the table the settings can't be read. The failure has to come out as DatabaseError,
    // not be taken for an unreachable server and answered with a local result.
    get_connection().execute(QStringLiteral("DROP TABLE settings"));
    EXPECT_THROW(service.prepare_assisted_fill(INN_10), DatabaseError);
    EXPECT_TRUE(check_server.requests().isEmpty());
}

// The employer card reads the token on the interface thread and hands a copy to its
// worker: the worker never asks the credential store, whose jobs belong to the
// interface thread.
TEST_F(EmployerInnAutofillServiceTest, WorkerUsesTheTokenCopyAndNeverTheStore) {
    auto memory = std::make_shared<MemorySecretStore>();
    // Written straight to the inner store. The recorder notes reads alone, so the count of one
    // expected below comes from the get_value call on this thread.
    memory->write(SERVER_API_TOKEN_KEY, QStringLiteral("tok-123"));
    auto store = std::make_shared<ThreadRecordingSecretStore>(memory);
    set_secret_store_for_tests(store);
    check_server.route(SERVER_PATH, HttpTestServer::json(R"({"ok": true, "mode": "online"})"));

    const QString token = SettingsRepository().get_value(SERVER_API_TOKEN_KEY); // the interface thread
    std::optional<EmployerAutofillResult> result;
    QString error;
    // The lambda works on this function's locals by reference, so the worker has to end before
    // they go out of scope. The error is caught inside because an exception that leaves a
    // QThread's run ends the process.
    QThread *worker = QThread::create([&] {
        try {
            result = service.prepare_assisted_fill(INN_10, {}, QStringLiteral("current_ui_field"), token);
        } catch (const UserError &e) {
            error = e.message();
        }
    });
    worker->start();
    // The peer lives on this thread: its event loop runs while the worker waits.
    ASSERT_TRUE(wait_until([&] { return worker->isFinished(); }, 10000));
    // Joins the thread, so that result and error are fully written before this thread reads them
    // and the QThread object can be deleted.
    worker->wait();

    ASSERT_TRUE(result.has_value()) << error.toStdString();
    EXPECT_TRUE(result->is_live);
    ASSERT_EQ(check_server.requests().size(), 1);
    // Shows that the token passed as an argument is what the request carried, so the zero reads on
    // other threads don't come from a request sent without a token.
    EXPECT_EQ(check_server.requests().first().header("Authorization"), "Bearer tok-123");
    EXPECT_EQ(store->reads_on(QThread::currentThread()), 1);
    EXPECT_EQ(store->reads_elsewhere_than(QThread::currentThread()), 0);
    // QThread::create hands ownership to the caller.
    delete worker;
}

// The same with the platform's credential store. It runs only under scripts/with_keyring,
// which starts a session bus and an unlocked keyring (CI does it through ctest); a plain
// test run skips it. Jobs of that store started on another thread have crashed the
// process once the interface thread handled the store's events, which is why the token
// travels as a copy.
TEST_F(EmployerInnAutofillServiceTest, WorkerWithTheTokenReadFromTheRealStoreOnThisThread) {
    // An unset variable reads as an empty string and skips the test too; the value has to be
    // exactly 1.
    if (qEnvironmentVariable("KADRION_REAL_KEYRING") != QLatin1String("1"))
        GTEST_SKIP() << "needs a session bus with an unlocked keyring (scripts/with_keyring)";
    auto real = std::make_shared<KeychainSecretStore>(QStringLiteral("Ortavin Kadrion Test"), 5000);
    auto store = std::make_shared<ThreadRecordingSecretStore>(real);
    set_secret_store_for_tests(store);
    SettingsRepository().set_value(SERVER_API_TOKEN_KEY, QStringLiteral("real-tok"));
    check_server.route(SERVER_PATH, HttpTestServer::json(R"({"ok": true, "mode": "online"})"));

    // Reads back through the recorder what set_value has just stored, on this thread, and keeps
    // the copy for the worker.
    const QString token = SettingsRepository().get_verification_settings().server_api_token;
    EXPECT_EQ(token, QStringLiteral("real-tok"));
    std::optional<EmployerAutofillResult> result;
    QThread *worker = QThread::create([&] {
        try {
            // Whatever is thrown is swallowed here, since it must not leave the thread; a failure
            // shows up below as a result without a value.
            result = service.prepare_assisted_fill(INN_10, {}, QStringLiteral("current_ui_field"), token);
        } catch (...) {
        }
    });
    worker->start();
    ASSERT_TRUE(wait_until([&] { return worker->isFinished(); }, 10000));
    worker->wait();
    delete worker;
    // Let whatever the store posted to this thread run, as the interface's loop would.
    wait_until([] { return false; }, 300);

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(check_server.requests().first().header("Authorization"), "Bearer real-tok");
    EXPECT_EQ(store->reads_elsewhere_than(QThread::currentThread()), 0);
    // The platform's keyring outlives the process, so the entry is taken out again by hand.
    real->remove(SERVER_API_TOKEN_KEY);
}

} // namespace
