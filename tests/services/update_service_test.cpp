/*
 * Tests the update check in layers: comparing versions, reading the release document, the
 * service's decisions and records, and the HTTP loader. Service tests mostly inject a loader that
 * returns a fixed document or throws, so no network is needed, and pin the clock so that time
 * stamps are exact. Services are built afresh for nearly each call, and what one check leaves for
 * the next passes through the settings database. The last fixture joins the service and the real
 * loader against a local server.
 */
#include "services/update_service.h"

#include "app_metadata.h"
#include "database/init_db.h"
#include "errors.h"
#include "platform/http_test_server.h"
#include "repositories/settings_repository.h"
#include "services/time_utils.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace {

// Text that is not valid JSON, or is not an object, silently gives an empty object here. A typing
// mistake in a test document therefore shows up as missing fields, not as a parse error.
QJsonObject object_of(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

// A version is cut into its runs of digits, and the runs are compared from left to right as
// numbers. When one list is the beginning of the other, the longer one is newer.
TEST(UpdateVersionTest, ComparesByTheRunsOfDigits) {
    struct Case {
        const char *remote;
        const char *current;
        bool newer;
    };
    // "0.10.0" against "0.9.5" is decided at the second run, 10 over 9, where comparing plain text
    // would say the opposite. "0.9.5-2" gives 0, 9, 5, 2 and beats 0, 9, 5 by length. The 23-digit
    // case rules out converting the runs to built-in integers, which would overflow.
    const Case cases[] = {
        {"1.0.0", "1.0", true},        {"1.0", "1.0.0", false},       {"0.10.0", "0.9.5", true},
        {"0.9.5", "0.10.0", false},    {"v0.9.5", "0.9.5", false},    {"0.9.5", "v0.9.5", false},
        {"0.9.5-2", "0.9.5", true},    {"0.9.5", "0.9.5", false},     {"beta", "0", false},
        {"1", "beta", true},           {"0.9.05", "0.9.5", false},    {"0.9.6", "0.9.5", true},
        {"2.0", "10.0", false},        {"99999999999999999999999.1", "99999999999999999999999.0", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UpdateService::is_version_newer(QString::fromUtf8(c.remote), QString::fromUtf8(c.current)), c.newer)
            << c.remote << " over " << c.current;
    // Text without digits gets the key "0" instead of an empty list, so "beta" equals "0" and
    // loses to "1". Leading zeros are dropped, which is why "0.9.05" is not newer than "0.9.5".
    EXPECT_EQ(version_key(QStringLiteral("release")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(version_key(QStringLiteral("v007.10")), (QStringList{QStringLiteral("7"), QStringLiteral("10")}));
}

TEST(ReleaseDocumentTest, ReadsValuesAsTrimmedTexts) {
    // Null, false and the number 0 all read as empty text, just as an absent field would. Unknown
    // keys are ignored.
    const ReleaseDocument doc = read_release_document(object_of(
        R"({"version": " 1.0.0 ", "build_date": null, "release_channel": false, "title": 0,
            "extra": "ignored", "release_notes": null})"));
    EXPECT_EQ(doc.version, QStringLiteral("1.0.0"));
    EXPECT_TRUE(doc.build_date.isEmpty());
    EXPECT_TRUE(doc.release_channel.isEmpty());
    EXPECT_TRUE(doc.title.isEmpty());
    EXPECT_TRUE(doc.release_notes.isEmpty());

    // Other numbers become their shortest text, so a version written without quotes is still
    // usable: 2 gives "2", not "2.0".
    const ReleaseDocument numbers = read_release_document(object_of(R"({"version": 2, "build_date": 1.5})"));
    EXPECT_EQ(numbers.version, QStringLiteral("2"));
    EXPECT_EQ(numbers.build_date, QStringLiteral("1.5"));
}

// Notes come either as one text, split into lines, or as a list. Both forms drop empty entries and
// keep at most eight notes; a value of another kind gives no notes instead of an error.
TEST(ReleaseDocumentTest, ReadsNotesFromTextOrList) {
    struct Case {
        const char *name;
        QByteArray json;
        QStringList notes;
    };
    // In the CRLF case the first line loses its blanks and dashes at both ends and becomes "один",
    // the blank line disappears, and "два-" becomes "два". Hyphens between other characters stay,
    // as in "a-b - c".
    const Case cases[] = {
        {"text with hyphens and a blank line", R"({"release_notes": "- Первое\n\n- Второе"})",
         {QStringLiteral("Первое"), QStringLiteral("Второе")}},
        {"text with blanks, dashes at both ends and CRLF", R"({"release_notes": "  -- один -- \r\n   \r\nдва-"})",
         {QStringLiteral("один"), QStringLiteral("два")}},
        {"inner hyphens stay", R"({"release_notes": "- a-b - c"})", {QStringLiteral("a-b - c")}},
        {"list trimmed, empty and null dropped", R"({"release_notes": [" a ", "", null, "b", 3]})",
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("3")}},
        {"ten in a list keep the first eight", R"({"release_notes": ["1","2","3","4","5","6","7","8","9","10"]})",
         {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"ten lines keep the first eight", R"({"release_notes": "1\n2\n3\n4\n5\n6\n7\n8\n9\n10"})",
         {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"a number gives none", R"({"release_notes": 5})", {}},
        {"true gives none", R"({"release_notes": true})", {}},
        {"an object gives none", R"({"release_notes": {"a": "b"}})", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_release_document(object_of(c.json)).release_notes, c.notes);
    }
}

// Gives each test an initialized database and a clock standing at 2026-04-12T09:30:15, which is
// the time stamp that checks are expected to record.
class UpdateServiceTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        initialize_database();
        const QDateTime at(QDate(2026, 4, 12), QTime(9, 30, 15));
        // The time is captured by value because the clock function is called long after this local
        // variable is gone.
        set_clock_for_tests([at] { return at; });
    }
    void TearDown() override {
        // The clock is shared by the whole process, so a pinned time would leak into the tests
        // that follow.
        reset_clock();
        SandboxTest::TearDown();
    }

    // A service whose loader answers with `document` or fails with `failure`.
    UpdateService service_answering(const QByteArray &document, const QString &failure = QString()) {
        // The loader captures the fixture, so the service must not outlive the test; the document
        // and failure text are copied and may be temporaries. The call is noted before the throw,
        // so failing loads are counted too.
        return UpdateService(SettingsRepository(), QStringLiteral("https://site.invalid/data/latest-release.json"),
                             QStringLiteral("https://site.invalid/download.html"),
                             QStringLiteral("https://site.invalid/updates.html"),
                             [this, document, failure](const QString &url, double timeout) {
                                 loader_calls.append({url, timeout});
                                 if (!failure.isEmpty()) throw UserError(failure);
                                 return object_of(document);
                             });
    }

    static QString setting(const QString &key) { return SettingsRepository().get_value(key); }

    // Address and time-out in seconds of each load made through service_answering, in call order.
    // It is shared by all services that function builds within one test.
    QList<std::pair<QString, double>> loader_calls;
};

TEST_F(UpdateServiceTest, SameVersionIsUpToDate) {
    const UpdateCheckResult result = service_answering(R"({"version": "0.9.5"})").check_for_updates();
    EXPECT_TRUE(result.success);
    EXPECT_FALSE(result.should_notify);
    EXPECT_EQ(result.current_version, APP_VERSION);
    EXPECT_EQ(result.latest_version, QStringLiteral("0.9.5"));
    // The status comes from the settings that the check above wrote, which is why a new service
    // with an empty document can still report it.
    EXPECT_EQ(service_answering("{}").get_update_status().status_label, QStringLiteral("Установлена актуальная версия"));
    EXPECT_EQ(setting(APP_UPDATES_LAST_CHECKED_AT_KEY), QStringLiteral("2026-04-12T09:30:15"));
}

TEST_F(UpdateServiceTest, NewerVersionIsRememberedAndOffered) {
    const UpdateCheckResult result =
        service_answering(R"({"version": "1.0.0", "build_date": "2026-05-01", "release_channel": "stable",
                              "title": "Большое обновление", "release_notes": ["Пункт «один»", "Second"]})")
            .check_for_updates();
    ASSERT_TRUE(result.success);
    EXPECT_TRUE(result.should_notify);
    EXPECT_EQ(result.latest_version, QStringLiteral("1.0.0"));
    EXPECT_EQ(result.build_date, QStringLiteral("2026-05-01"));
    EXPECT_EQ(result.release_channel, QStringLiteral("stable"));
    EXPECT_EQ(result.title, QStringLiteral("Большое обновление"));
    EXPECT_EQ(result.release_notes, (QStringList{QStringLiteral("Пункт «один»"), QStringLiteral("Second")}));
    EXPECT_EQ(result.download_page_url, QStringLiteral("https://site.invalid/download.html"));
    EXPECT_EQ(result.updates_page_url, QStringLiteral("https://site.invalid/updates.html"));

    // A successful check leaves the error empty, and the whole document is remembered, so a later
    // start can show it without the network.
    EXPECT_EQ(setting(APP_UPDATES_LAST_CHECK_ERROR_KEY), QString());
    EXPECT_EQ(setting(APP_UPDATES_LAST_KNOWN_VERSION_KEY), QStringLiteral("1.0.0"));
    EXPECT_EQ(setting(APP_UPDATES_LAST_KNOWN_BUILD_DATE_KEY), QStringLiteral("2026-05-01"));
    EXPECT_EQ(setting(APP_UPDATES_LAST_KNOWN_CHANNEL_KEY), QStringLiteral("stable"));
    EXPECT_EQ(setting(APP_UPDATES_LAST_KNOWN_TITLE_KEY), QStringLiteral("Большое обновление"));
    // The stored notes are compared as exact text, with a space after the comma and Cyrillic
    // letters unescaped. The compact output of QJsonDocument has no such space, so switching to it
    // would fail here.
    EXPECT_EQ(setting(APP_UPDATES_LAST_KNOWN_NOTES_JSON_KEY), QStringLiteral(R"(["Пункт «один»", "Second"])"));
    EXPECT_EQ(service_answering("{}").get_update_status().status_label, QStringLiteral("Доступна новая версия 1.0.0"));
}

// A missing version is not a failure. The check still replaces everything remembered earlier, so
// 1.0.0 from the first check is cleared and cannot go on being offered; absent notes are stored as
// an empty JSON list, not as empty text.
TEST_F(UpdateServiceTest, DocumentWithoutVersionSucceedsWithoutANewerVersion) {
    service_answering(R"({"version": "1.0.0"})").check_for_updates();
    const UpdateCheckResult result = service_answering(R"({"title": "Без версии"})").check_for_updates();
    EXPECT_TRUE(result.success);
    EXPECT_FALSE(result.should_notify);
    EXPECT_TRUE(result.latest_version.isEmpty());
    EXPECT_EQ(setting(APP_UPDATES_LAST_KNOWN_VERSION_KEY), QString());
    EXPECT_EQ(setting(APP_UPDATES_LAST_KNOWN_NOTES_JSON_KEY), QStringLiteral("[]"));
}

// A failed check writes only the time of the attempt and the error text. What was learned earlier
// stays in the settings, while the returned result carries none of it, so callers cannot take old
// data for a fresh answer.
TEST_F(UpdateServiceTest, FailureKeepsWhatWasKnownAndRecordsTheText) {
    service_answering(R"({"version": "1.0.0", "title": "Известный"})").check_for_updates();
    const QDateTime later(QDate(2026, 4, 13), QTime(8, 0, 0));
    // Moving the clock to the next day lets the test tell the failed attempt's time stamp from
    // that of the first check.
    set_clock_for_tests([later] { return later; });

    const UpdateCheckResult result = service_answering({}, QStringLiteral("Сервер вернул ошибку 500")).check_for_updates();
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(result.should_notify);
    EXPECT_TRUE(result.latest_version.isEmpty());
    EXPECT_TRUE(result.title.isEmpty());
    EXPECT_EQ(result.current_version, APP_VERSION);
    EXPECT_EQ(setting(APP_UPDATES_LAST_CHECK_ERROR_KEY), QStringLiteral("Сервер вернул ошибку 500"));
    EXPECT_EQ(setting(APP_UPDATES_LAST_CHECKED_AT_KEY), QStringLiteral("2026-04-13T08:00:00"));
    EXPECT_EQ(setting(APP_UPDATES_LAST_KNOWN_VERSION_KEY), QStringLiteral("1.0.0"));
    EXPECT_EQ(setting(APP_UPDATES_LAST_KNOWN_TITLE_KEY), QStringLiteral("Известный"));
    // The newer version remembered earlier still wins over the failure.
    EXPECT_EQ(service_answering("{}").get_update_status().status_label, QStringLiteral("Доступна новая версия 1.0.0"));
}

// The order of precedence is: a known version newer than the installed one, then a recorded error,
// then a recorded check time, and last the text for a program that has not checked yet.
TEST_F(UpdateServiceTest, StatusLineFollowsItsRules) {
    struct Case {
        const char *name;
        QString known_version, checked_at, error;
        QString label;
    };
    // An error counts even without a time stamp. A known version that is older or equal gives no
    // offer and falls through to the later rules. The stored " 0.10.0 " is trimmed both for
    // comparing and for the label.
    const Case cases[] = {
        {"nothing yet", {}, {}, {}, QStringLiteral("Проверка новых версий выполняется при запуске")},
        {"checked, no error", {}, QStringLiteral("2026-04-12T09:30:15"), {}, QStringLiteral("Установлена актуальная версия")},
        {"last attempt failed", QStringLiteral("0.9.5"), QStringLiteral("2026-04-12T09:30:15"),
         QStringLiteral("Сайт недоступен"), QStringLiteral("Не удалось проверить наличие новой версии")},
        {"error without time stamp", {}, {}, QStringLiteral("Сайт недоступен"),
         QStringLiteral("Не удалось проверить наличие новой версии")},
        {"older version known", QStringLiteral("0.9.0"), QStringLiteral("2026-04-12T09:30:15"), {},
         QStringLiteral("Установлена актуальная версия")},
        {"newer known despite failure", QStringLiteral(" 0.10.0 "), QStringLiteral("2026-04-12T09:30:15"),
         QStringLiteral("Сайт недоступен"), QStringLiteral("Доступна новая версия 0.10.0")},
    };
    const SettingsRepository settings;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All three keys are written in every round, empty ones included, so no case inherits a
        // value from the one before.
        settings.set_value(APP_UPDATES_LAST_KNOWN_VERSION_KEY, c.known_version);
        settings.set_value(APP_UPDATES_LAST_CHECKED_AT_KEY, c.checked_at);
        settings.set_value(APP_UPDATES_LAST_CHECK_ERROR_KEY, c.error);
        EXPECT_EQ(UpdateService().get_update_status().status_label, c.label);
    }
}

// A newer version is offered unless it is the dismissed one. With 1.0.0 dismissed, 1.0.0 stays
// quiet but 1.1 is offered, and the dismissal is kept until the dismissed version is no longer
// newer than the installed one.
TEST_F(UpdateServiceTest, DismissedVersionIsNotOfferedAgainAndForgottenOnceNotNewer) {
    const QByteArray newer = R"({"version": "1.0.0"})";
    ASSERT_TRUE(service_answering(newer).check_for_updates().should_notify);
    // The version is trimmed before it is stored; otherwise the blanks would keep it from matching
    // the version in the document.
    service_answering(newer).dismiss_version(QStringLiteral(" 1.0.0 "));
    EXPECT_EQ(setting(APP_UPDATES_DISMISSED_VERSION_KEY), QStringLiteral("1.0.0"));

    const UpdateCheckResult again = service_answering(newer).check_for_updates();
    EXPECT_TRUE(again.success);
    EXPECT_FALSE(again.should_notify);
    EXPECT_EQ(setting(APP_UPDATES_DISMISSED_VERSION_KEY), QStringLiteral("1.0.0"));

    // An even newer release is offered although an older one was dismissed.
    EXPECT_TRUE(service_answering(R"({"version": "1.1"})").check_for_updates().should_notify);
    EXPECT_EQ(setting(APP_UPDATES_DISMISSED_VERSION_KEY), QStringLiteral("1.0.0"));

    // The dismissed version is the installed one now: its dismissal is forgotten.
    service_answering({}).dismiss_version(APP_VERSION);
    EXPECT_TRUE(service_answering(R"({"version": "0.9.5"})").check_for_updates().success);
    EXPECT_EQ(setting(APP_UPDATES_DISMISSED_VERSION_KEY), QString());
}

TEST_F(UpdateServiceTest, TimeOutDefaultsToThreeSeconds) {
    struct Case {
        std::optional<double> given;
        double used;
    };
    const Case cases[] = {{std::nullopt, 3.0}, {0.0, 3.0}, {-1.0, 3.0}, {7.5, 7.5}};
    for (const Case &c : cases) {
        // The list gathers calls over the whole test, so it is emptied before each case to make
        // the count of one meaningful.
        loader_calls.clear();
        service_answering("{}").check_for_updates(c.given);
        ASSERT_EQ(loader_calls.size(), 1);
        EXPECT_EQ(loader_calls.first().first, QStringLiteral("https://site.invalid/data/latest-release.json"));
        EXPECT_DOUBLE_EQ(loader_calls.first().second, c.used);
    }
}

// The service lets no loader exception through, whatever its type. A UserError or standard
// exception is recorded with its own text; a thrown value without one, such as 42, gets a general
// message.
TEST_F(UpdateServiceTest, AnyLoaderFailureBecomesAFailedResult) {
    struct Case {
        const char *name;
        std::function<QJsonObject()> load;
        QString recorded;
    };
    // The lambdas name their return type because a body that only throws would be deduced as void,
    // which does not fit std::function<QJsonObject()>.
    const Case cases[] = {
        {"user error", [] () -> QJsonObject { throw UserError(QStringLiteral("Сайт недоступен")); },
         QStringLiteral("Сайт недоступен")},
        {"standard exception", [] () -> QJsonObject { throw std::runtime_error("socket exploded"); },
         QStringLiteral("socket exploded")},
        {"anything else", [] () -> QJsonObject { throw 42; }, QStringLiteral("Неизвестная ошибка при проверке обновлений")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const UpdateService service(SettingsRepository(), QStringLiteral("https://site.invalid/x"), {}, {},
                                    [&c](const QString &, double) { return c.load(); });
        UpdateCheckResult result;
        EXPECT_NO_THROW(result = service.check_for_updates());
        EXPECT_FALSE(result.success);
        EXPECT_EQ(setting(APP_UPDATES_LAST_CHECK_ERROR_KEY), c.recorded);
    }
}

// Cancelling also gives an unsuccessful result, but unlike a failure it leaves no time stamp and
// no error. Otherwise stopping a check would show up in the status line as a failed attempt.
TEST_F(UpdateServiceTest, CancelledCheckRecordsNothing) {
    const UpdateService service(SettingsRepository(), QStringLiteral("https://site.invalid/x"), {}, {},
                                [](const QString &, double) -> QJsonObject { throw UpdateCheckCancelled(); });
    EXPECT_FALSE(service.check_for_updates().success);
    EXPECT_EQ(setting(APP_UPDATES_LAST_CHECKED_AT_KEY), QString());
    EXPECT_EQ(setting(APP_UPDATES_LAST_CHECK_ERROR_KEY), QString());
}

TEST_F(UpdateServiceTest, BrokenSettingsStoreGivesAFailedResultNotAnException) {
    // A folder where the database file should be: no connection opens.
    set_env("STAVLEN_DB_PATH", sandbox() + QStringLiteral("/missing/folder/db.sqlite"));
    // Both outcomes of the load lead to writing settings, so the unusable store is tried after a
    // successful load and after a failed one.
    for (const QString &failure : {QString(), QStringLiteral("Сайт недоступен")}) {
        UpdateCheckResult result;
        EXPECT_NO_THROW(result = service_answering(R"({"version": "1.0.0"})", failure).check_for_updates());
        EXPECT_FALSE(result.success);
        EXPECT_FALSE(result.should_notify);
        // Even where the loader did return 1.0.0, a check that could not be recorded reports no
        // version.
        EXPECT_TRUE(result.latest_version.isEmpty());
        EXPECT_EQ(result.current_version, APP_VERSION);
    }
}

// The HTTP loader against a server on 127.0.0.1, with a short time-out.
class ReleaseDocumentLoaderTest : public ::testing::Test {
protected:
    static constexpr double TIMEOUT_SECONDS = 0.6;
    // Added to each case's bound to allow for a slow machine. The tests set upper limits only and
    // do not check that a wait lasts a minimum time.
    static constexpr int SLACK_MS = 1500;
    HttpTestServer server;
};

// Each row expects either a version or a failure text, and a limit on the time taken. Different
// causes must keep their different texts, since these are what the service records as the last
// error.
TEST_F(ReleaseDocumentLoaderTest, EachAnswerEndsWithinItsBoundWithItsText) {
    server.route("/ok", HttpTestServer::json(R"({"version": "1.0.0"})"));
    // A UTF-8 byte order mark before the JSON must be skipped, not reported as a wrong format.
    server.route("/bom", HttpTestServer::json("\xEF\xBB\xBF{\"version\": \"1.0.1\"}"));
    server.route("/moved", HttpTestServer::redirect(server.url("/ok"), 301));
    server.route("/broken", HttpTestServer::answer(500, "Internal Server Error", "oops", "text/plain"));
    server.route("/html", HttpTestServer::answer(200, "OK", "<html><body>Sorry</body></html>", "text/html"));
    server.route("/array", HttpTestServer::json(R"(["version", "1.0.0"])"));
    server.route("/number", HttpTestServer::json("42"));
    server.route("/empty", HttpTestServer::json(""));
    // The byte E9 followed by a quotation mark is not valid UTF-8. It gets a message of its own,
    // so the encoding has to be checked apart from the JSON format.
    server.route("/latin1", HttpTestServer::json("{\"title\": \"caf\xE9\"}"));
    server.route("/silent", HttpTestServer::silent());
    server.route("/reset", HttpTestServer::reset());
    server.route("/trickle", HttpTestServer::trickle(50));
    // One byte over the cap, the smallest body that must be refused.
    server.route("/huge", HttpTestServer::oversized(RELEASE_DOCUMENT_BODY_CAP + 1, false));
    // The address redirects to itself, so the loader has to stop following at some point. It then
    // reports the redirect status, 302, as a server error.
    server.route("/loop", HttpTestServer::redirect(server.url("/loop")));
    const QString closed = QStringLiteral("http://127.0.0.1:%1/data/latest-release.json").arg(closed_local_port());

    const int wait_ms = int(TIMEOUT_SECONDS * 1000);
    struct Case {
        const char *name;
        QString url;
        QString version; // when it loads
        QString failure; // when it fails
        // With the 0.6 second time-out, a silent server is allowed 2 * 600 + 1500 = 2700 ms.
        // Answers that keep data or redirects coming get 4 * 600 + 1500 = 3900 ms, because a limit
        // on a single wait would not end them.
        int bound_ms;
    };
    const Case cases[] = {
        {"ok", server.url("/ok"), QStringLiteral("1.0.0"), {}, wait_ms},
        {"byte order mark", server.url("/bom"), QStringLiteral("1.0.1"), {}, wait_ms},
        {"redirect", server.url("/moved"), QStringLiteral("1.0.0"), {}, wait_ms},
        {"500", server.url("/broken"), {}, QStringLiteral("Сервер вернул ошибку 500"), wait_ms},
        {"404", server.url("/missing"), {}, QStringLiteral("Сервер вернул ошибку 404"), wait_ms},
        {"html", server.url("/html"), {}, QStringLiteral("Сведения о выпуске получены в неверном формате"), wait_ms},
        {"array", server.url("/array"), {}, QStringLiteral("Сведения о выпуске получены в неверном формате"), wait_ms},
        {"number", server.url("/number"), {}, QStringLiteral("Сведения о выпуске получены в неверном формате"), wait_ms},
        {"empty", server.url("/empty"), {}, QStringLiteral("Сведения о выпуске получены в неверном формате"), wait_ms},
        {"not utf-8", server.url("/latin1"), {}, QStringLiteral("Ответ сервера не является текстом в кодировке UTF-8"),
         wait_ms},
        {"closed port", closed, {}, QStringLiteral("Сайт недоступен"), wait_ms},
        {"unresolved name", QStringLiteral("http://kadrion.invalid/data/latest-release.json"), {},
         QStringLiteral("Сайт недоступен"), wait_ms},
        {"silent", server.url("/silent"), {}, QStringLiteral("Сайт недоступен"), 2 * wait_ms},
        {"reset", server.url("/reset"), {}, QStringLiteral("Сайт недоступен"), wait_ms},
        {"trickle", server.url("/trickle"), {}, QStringLiteral("Превышено общее время обмена с сервером"), 4 * wait_ms},
        {"oversized", server.url("/huge"), {}, QStringLiteral("Ответ сервера слишком большой"), 4 * wait_ms},
        {"redirect loop", server.url("/loop"), {}, QStringLiteral("Сервер вернул ошибку 302"), 4 * wait_ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer timer;
        timer.start();
        QString version;
        QString failure;
        // Only UserError is caught, so an exception of another type leaves the loop and fails the
        // test. Both texts start empty and both are compared, which also catches a load that
        // succeeds where it should fail.
        try {
            version = load_release_document(c.url, TIMEOUT_SECONDS).value(QStringLiteral("version")).toString();
        } catch (const UserError &error) {
            failure = error.message();
        }
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(failure, c.failure);
        EXPECT_LT(timer.elapsed(), c.bound_ms + SLACK_MS);
    }
}

TEST_F(ReleaseDocumentLoaderTest, SendsTheProgramsUserAgent) {
    server.route("/data/latest-release.json", HttpTestServer::json("{}"));
    load_release_document(server.url("/data/latest-release.json"), TIMEOUT_SECONDS);
    // Stops the test here when no request came, because first() on an empty list is undefined.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().method, QByteArray("GET"));
    EXPECT_EQ(server.requests().first().header("User-Agent"), ("Ortavin-Kadrion/" + APP_VERSION).toUtf8());
}

// Cancelling has its own exception type, which lets the service tell it from a failure that should
// be recorded.
TEST_F(ReleaseDocumentLoaderTest, CancelledExchangeRaisesCancelled) {
    server.route("/silent", HttpTestServer::silent());
    const HttpCancelFlag cancel = make_http_cancel_flag();
    // The load below blocks this thread, so the timer can only fire if the loader runs an event
    // loop while it waits. The flag handle is captured by value and shares its state with the one
    // passed to the loader.
    QTimer::singleShot(100, [cancel] { cancel->store(true); });
    EXPECT_THROW(load_release_document(server.url("/silent"), 30.0, cancel), UpdateCheckCancelled);
}

// Adds a real server to the pinned clock and the database of the base fixture. No loader is passed
// to the service, so its default one goes over HTTP.
class UpdateServiceOverHttpTest : public UpdateServiceTest {
protected:
    HttpTestServer server;
    UpdateService service_at(const QString &path) {
        return UpdateService(SettingsRepository(), server.url(path), server.url("/download.html"),
                             server.url("/updates.html"));
    }
};

// One success is followed by two different failures on the same settings. Each failure replaces
// the error text, while the version and title learned from "/new" survive.
TEST_F(UpdateServiceOverHttpTest, ChecksTheSiteEndToEnd) {
    server.route("/new", HttpTestServer::json(
                             R"({"version": "1.0.0", "release_notes": "- Первое\n\n- Второе", "title": "Новое"})"));
    server.route("/broken", HttpTestServer::answer(500, "Internal Server Error", "{}"));
    server.route("/plain", HttpTestServer::answer(200, "OK", "not json", "text/plain"));

    const UpdateCheckResult found = service_at("/new").check_for_updates(0.5);
    ASSERT_TRUE(found.success);
    EXPECT_TRUE(found.should_notify);
    EXPECT_EQ(found.release_notes, (QStringList{QStringLiteral("Первое"), QStringLiteral("Второе")}));
    EXPECT_EQ(found.download_page_url, server.url("/download.html"));

    EXPECT_FALSE(service_at("/broken").check_for_updates(0.5).success);
    EXPECT_EQ(setting(APP_UPDATES_LAST_CHECK_ERROR_KEY), QStringLiteral("Сервер вернул ошибку 500"));
    // The version found before the failure still decides the status line, ahead of the error just
    // recorded.
    EXPECT_EQ(service_at("/new").get_update_status().status_label, QStringLiteral("Доступна новая версия 1.0.0"));

    EXPECT_FALSE(service_at("/plain").check_for_updates(0.5).success);
    EXPECT_EQ(setting(APP_UPDATES_LAST_CHECK_ERROR_KEY),
              QStringLiteral("Сведения о выпуске получены в неверном формате"));
    EXPECT_EQ(setting(APP_UPDATES_LAST_KNOWN_TITLE_KEY), QStringLiteral("Новое"));
}

} // namespace
