/*
 * Drives the employee INN lookup against a local HTTP server and checks both ends of the exchange:
 * the bytes that leave the program and the ProviderResult built from the answer. A test sets the
 * answer for PATH, calls lookup() on the fixture and then reads the recorded requests, the result
 * or its diagnostics. Recorded requests add up over all lookups within one test, so the counts
 * expected are totals so far. Setting PATH again replaces the earlier answer, which is what lets
 * the table tests loop over many answers in one fixture.
 */
#include "services/providers/employee_inn_server_provider.h"

#include "app_metadata.h"
#include "repositories/settings_repository.h"
#include "services/providers/online_lookup_test_support.h"

#include <QUuid>

namespace {

// Kept as bytes because recorded request paths are compared with it directly; endpoint() converts
// it when a full address is needed.
const QByteArray PATH = "/api/v1/kadrion/employees/find-inn";

class EmployeeInnServerProviderTest : public OnlineLookupTest {
protected:
    // Goes through VerificationSettings so that the map has the keys the settings class itself
    // writes. Four seconds is also the lowest time-out the provider accepts, so the value reaches
    // the diagnostics unchanged. Tests that need an odd value overwrite a single key in the
    // returned map.
    QVariantMap settings(const QString &token = QString()) const {
        VerificationSettings s;
        s.server_base_url = server.origin();
        s.server_api_token = token;
        s.server_timeout_seconds = 4;
        return s.to_record();
    }
    // A new provider is made for each call, so two lookups in one test share no provider object,
    // only the server and its list of requests.
    ProviderResult lookup(const QVariantMap &given_settings) const {
        return EmployeeInnServerProvider().lookup(complete_employee(), given_settings);
    }
    ProviderResult lookup() const { return lookup(settings()); }
    // The full address expected both as the diagnostics "endpoint" and as raw_reference when the
    // answer brings no reference of its own.
    QString endpoint() const { return server.url(QString::fromLatin1(PATH)); }
};

// Two lookups for the same employee, one with a token and one without, show what depends on the
// token and what is renewed for each request. The size check is an ASSERT because at(0) and at(1)
// are out of range on a shorter list.
TEST_F(EmployeeInnServerProviderTest, SendsOnePostWithOrderedBodyAndHeaders) {
    server.route(PATH, HttpTestServer::json(R"({"ok": true, "mode": "online", "inn": "7736050003"})"));
    // The spaces around the token must be trimmed: "  secret-token " has to arrive as "Bearer
    // secret-token".
    lookup(settings(QStringLiteral("  secret-token ")));
    lookup(settings());
    ASSERT_EQ(server.requests().size(), 2);

    const RecordedHttpRequest &first = server.requests().at(0);
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.path, PATH);
    // Only the five headers named here have their order pinned; others that HTTP adds are not
    // compared.
    EXPECT_EQ(header_order(first, {"Content-Type", "Accept", "User-Agent", "Connection", "Authorization"}),
              (QList<QByteArray>{"Content-Type", "Accept", "User-Agent", "Connection", "Authorization"}));
    EXPECT_EQ(first.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(first.header("Accept"), "application/json");
    EXPECT_EQ(first.header("User-Agent"), "Ortavin-Kadrion-Desktop/" + APP_VERSION.toUtf8());
    EXPECT_EQ(first.header("Authorization"), "Bearer secret-token");
    // Without a token the header is left out altogether, not sent as "Bearer" with nothing after
    // it.
    EXPECT_FALSE(has_header(server.requests().at(1), "Authorization"));

    // The order has to be read from the raw body, because QJsonObject keeps its keys sorted and
    // would lose it. For the same reason a body written from a plain QJsonObject would fail here:
    // it would put "app_version" first.
    EXPECT_EQ(json_key_order(first.body),
              (QStringList{"last_name", "first_name", "middle_name", "birth_date", "passport_series",
                           "passport_number", "request_id", "product", "app_version"}));
    const QJsonObject body = QJsonDocument::fromJson(first.body).object();
    EXPECT_EQ(body.value("last_name").toString(), QStringLiteral("Иванов"));
    EXPECT_EQ(body.value("birth_date").toString(), QStringLiteral("31.01.1990")); // sent as typed
    // The number sign and the space stay in the request; the passport number is not cut down to
    // its digits.
    EXPECT_EQ(body.value("passport_number").toString(), QStringLiteral("№ 567890"));
    EXPECT_EQ(body.value("product").toString(), APP_NAME);
    EXPECT_EQ(body.value("app_version").toString(), APP_VERSION);
    EXPECT_TRUE(first.body.contains("Иванов")); // raw UTF-8, not escaped
    const QString id = body.value("request_id").toString();
    // 32 hex digits and 4 hyphens make 36 characters, so the id goes out without the braces that
    // QUuid::toString() adds by default, which would make it 38.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(QUuid::fromString(id).version(), QUuid::Random);
    // The employee is the same in both requests, so a different id shows that it is generated per
    // lookup and not derived from the data.
    EXPECT_NE(QJsonDocument::fromJson(server.requests().at(1).body).object().value("request_id").toString(), id);
}

TEST_F(EmployeeInnServerProviderTest, BlankTokenSendsNoAuthorizationAndApiBaseIsNotDoubled) {
    server.route(PATH, HttpTestServer::json(R"({"ok": true, "mode": "online", "inn": "7736050003"})"));
    // Three spaces are empty after trimming, so this token must act like a missing one.
    QVariantMap s = settings(QStringLiteral("   "));
    // The base address already holds the API prefix and a trailing slash. Plain joining would give
    // "/api/v1/kadrion//api/v1/kadrion/employees/find-inn"; the recorded path must still equal
    // PATH.
    s.insert(QStringLiteral("server_base_url"), server.origin() + QStringLiteral("/api/v1/kadrion/"));
    const ProviderResult result = lookup(s);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().path, PATH);
    EXPECT_FALSE(has_header(server.requests().first(), "Authorization"));
    // Diagnostics report the address really called, after the prefix has been merged, and not the
    // base address as it was entered.
    EXPECT_EQ(result.diagnostics.value("endpoint").toString(), endpoint());
}

// The token and the employee's data never go over plain http to another machine,
// and never follow a redirect to another origin.
TEST_F(EmployeeInnServerProviderTest, PlainHttpToAnotherHostAndForeignRedirectsAreConnectionFailures) {
    QVariantMap remote = settings(QStringLiteral("secret-token"));
    // The .invalid domain is reserved and never resolves, so this case cannot reach a real machine
    // even if the address check stops working.
    remote.insert(QStringLiteral("server_base_url"), QStringLiteral("http://kadrion.invalid"));
    const ProviderResult refused = lookup(remote);
    EXPECT_EQ(refused.result_text, QStringLiteral("Не удалось получить ответ от серверного поиска ИНН работника.\n"
                                                  "Адрес без защищенного соединения не допускается."));
    EXPECT_EQ(refused.diagnostics.value("failure_stage"), QStringLiteral("server connect"));
    EXPECT_EQ(refused.diagnostic_code, QStringLiteral("server_unreachable"));
    EXPECT_EQ(refused.diagnostics.value("exception_class"), QStringLiteral("InvalidAddress"));

    // A second server has its own port, and a different port alone makes a different origin.
    HttpTestServer other;
    other.route(PATH, HttpTestServer::json(R"({"ok": true, "mode": "online", "inn": "7736050003"})"));
    // Status 307 keeps the method and the body, so a client that followed it would send the
    // employee's data again to the other server.
    server.route(PATH, HttpTestServer::redirect(other.url(QString::fromLatin1(PATH)), 307));
    const ProviderResult redirected = lookup(settings(QStringLiteral("secret-token")));
    EXPECT_FALSE(redirected.success);
    EXPECT_EQ(redirected.lookup_action, QStringLiteral("server_unavailable"));
    EXPECT_EQ(redirected.diagnostic_code, QStringLiteral("server_unreachable"));
    // Checked at the target itself: an error result alone would not prove that nothing was sent
    // there.
    EXPECT_TRUE(other.requests().isEmpty());

    for (const QVariant &value : refused.diagnostics) EXPECT_FALSE(value.toString().contains("secret-token"));
    for (const QVariant &value : redirected.diagnostics) EXPECT_FALSE(value.toString().contains("secret-token"));
}

TEST_F(EmployeeInnServerProviderTest, FoundAnswerIsALiveConfirmedInn) {
    // The answer is untidy on purpose: a byte order mark before the JSON, a mode with spaces and
    // capitals, and an INN with hyphens. All three must be normalized for the lookup to count as a
    // success. The mark sits in an ordinary literal because a raw one does not process \x escapes.
    server.route(PATH, HttpTestServer::json("\xEF\xBB\xBF" R"({"ok": true, "verification_mode": " ONLINE ",
        "inn": "7736-050-003", "source_label": "ФНС через сервер", "display_message": "Найден.",
        "raw_reference": "ref-1", "checked_at": "2024-03-01T10:00:00", "provider_code": "p1"})"));
    const ProviderResult r = lookup();
    EXPECT_TRUE(r.success);
    EXPECT_TRUE(r.is_live);
    EXPECT_FALSE(r.is_assisted);
    EXPECT_FALSE(r.is_local);
    EXPECT_EQ(r.status, QStringLiteral("подтверждено"));
    EXPECT_EQ(r.source_name, QStringLiteral("ФНС через сервер"));
    EXPECT_EQ(r.result_text, QStringLiteral("Найден."));
    // "7736-050-003" is reduced to its digits, and the same ten digits must appear in raw_value,
    // field_value and the suggested update.
    EXPECT_EQ(r.raw_value, QStringLiteral("7736050003"));
    EXPECT_EQ(r.field_name, QStringLiteral("inn"));
    EXPECT_EQ(r.field_value, QStringLiteral("7736050003"));
    EXPECT_EQ(r.suggested_field_updates, (QVariantMap{{"inn", QStringLiteral("7736050003")}}));
    // This answer has no "field_sources", so the provider fills in "online" itself; the assisted
    // test shows that a source sent by the server is kept.
    EXPECT_EQ(r.field_sources, (QVariantMap{{"inn", QStringLiteral("online")}}));
    // Reference and time come from the answer here. When the answer lacks them, the endpoint and
    // the program's own clock are used, as the next test checks.
    EXPECT_EQ(r.raw_reference, QStringLiteral("ref-1"));
    EXPECT_EQ(r.checked_at, QStringLiteral("2024-03-01T10:00:00"));
    EXPECT_EQ(r.lookup_action, QStringLiteral("online"));
    EXPECT_EQ(r.details.value("result_code"), QStringLiteral("inn_online_found"));
    EXPECT_EQ(r.details.value("workflow_state"), QStringLiteral("online_success"));
    EXPECT_TRUE(r.diagnostic_code.isEmpty());
    EXPECT_TRUE(r.assistance_title.isEmpty());

    const QVariantMap &d = r.diagnostics;
    EXPECT_EQ(d.value("input_source"), QStringLiteral("current_ui_fields"));
    EXPECT_EQ(d.value("used_current_ui_fields"), true);
    EXPECT_EQ(d.value("lookup_last_name"), QStringLiteral("Иванов"));
    EXPECT_EQ(d.value("lookup_passport_series"), QStringLiteral("12 34"));
    EXPECT_EQ(d.value("server_timeout_seconds"), 4);
    EXPECT_EQ(d.value("http_status_code"), 200);
    EXPECT_EQ(d.value("content_type"), QStringLiteral("application/json; charset=utf-8"));
    // A code in the answer replaces the default "server_employee_inn_lookup".
    EXPECT_EQ(d.value("provider_code"), QStringLiteral("p1"));
    EXPECT_TRUE(d.value("failure_stage").toString().isEmpty());
    // The bytes EF BB BF decode to U+FEFF, which must be gone before the preview is made.
    EXPECT_FALSE(d.value("body_preview").toString().startsWith(QChar(0xFEFF)));
}

TEST_F(EmployeeInnServerProviderTest, AnswersWithoutAnInnPickTheirAction) {
    // One server answer and the outcome it must lead to; "why" only labels the row in failure
    // messages.
    struct Case {
        const char *why;
        QByteArray body;
        QString action;
        QString status;
        QString result_code;
        QString workflow_state;
    };
    // The rows fix the order of the decision. "ok" must be a JSON true, so "true" as text or 1
    // fails even with a full INN beside it. "verification_mode" beats "mode", and a given mode
    // beats the diagnostic code: missing_required_fields means validation_error only when no mode
    // is sent. A server code becomes the result_code for server_unavailable, while a validation
    // error has a fixed one.
    const Case cases[] = {
        {"ok as text", R"({"ok": "true", "mode": "online", "inn": "7736050003"})", "server_unavailable", "ошибка",
         "inn_server_failure", "temporary_unavailable"},
        {"ok as 1", R"({"ok": 1, "mode": "online", "inn": "7736050003"})", "server_unavailable", "ошибка",
         "inn_server_failure", "temporary_unavailable"},
        {"verification_mode wins", R"({"ok": true, "verification_mode": "assisted_required", "mode": "online"})",
         "assisted_required", "справочно", "inn_assisted_required", "assisted_required"},
        {"validation mode", R"({"ok": false, "mode": "validation_error"})", "validation_error", "ошибка",
         "inn_lookup_validation_error", "pending"},
        {"server failure mode", R"({"mode": "server_failure", "diagnostic_code": "missing_required_fields"})",
         "server_unavailable", "ошибка", "missing_required_fields", "temporary_unavailable"},
        {"missing fields code", R"({"ok": false, "diagnostic_code": " missing_required_fields "})", "validation_error",
         "ошибка", "inn_lookup_validation_error", "pending"},
        {"no inn", R"({"ok": true, "mode": "online", "inn": "", "diagnostic_code": "nothing"})", "server_unavailable",
         "ошибка", "nothing", "temporary_unavailable"},
        {"empty object", "{}", "server_unavailable", "ошибка", "inn_server_failure", "temporary_unavailable"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        server.route(PATH, HttpTestServer::json(c.body));
        const ProviderResult r = lookup();
        EXPECT_FALSE(r.success);
        EXPECT_FALSE(r.is_live);
        EXPECT_EQ(r.lookup_action, c.action);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.is_assisted, c.action == QLatin1String("assisted_required"));
        EXPECT_EQ(r.details.value("result_code").toString(), c.result_code);
        EXPECT_EQ(r.details.value("workflow_state").toString(), c.workflow_state);
        // None of the answers has a label, message, title, reference or time, so the remaining
        // checks pin the provider's defaults, which must be the same for every action.
        EXPECT_EQ(r.source_name, QStringLiteral("Сервер Ортавин"));
        EXPECT_EQ(r.result_text,
                  QStringLiteral("Автоматический поиск ИНН работника не дал подтвержденного официального результата."));
        EXPECT_EQ(r.assistance_title, QStringLiteral("Поиск ИНН"));
        EXPECT_EQ(r.raw_reference, endpoint());
        EXPECT_EQ(r.checked_at, PINNED_TIMESTAMP);
        EXPECT_EQ(r.diagnostics.value("provider_code"), QStringLiteral("server_employee_inn_lookup"));
    }
}

TEST_F(EmployeeInnServerProviderTest, AssistedAnswerCarriesItsTextsAndOnlyAWebAddress) {
    // "77-36" has only four digits. An assisted answer still offers them as normalized_value and
    // as a suggested update, but raw_value stays empty, unlike in a confirmed result.
    server.route(PATH, HttpTestServer::json(R"({"ok": false, "mode": "assisted_required", "inn": "77-36",
        "display_message": "Нужна ручная проверка.", "assistance_title": "Поиск на сайте",
        "assistance_instructions": "Откройте страницу.", "assistance_url": "https://service.example/inn",
        "assistance_copy_text": "Иванов", "missing_fields": ["birth_date", "passport_number"],
        "field_sources": {"inn": "server"}})"));
    ProviderResult r = lookup();
    EXPECT_EQ(r.result_text, QStringLiteral("Нужна ручная проверка."));
    EXPECT_EQ(r.assistance_title, QStringLiteral("Поиск на сайте"));
    EXPECT_EQ(r.assistance_instructions, QStringLiteral("Откройте страницу."));
    EXPECT_EQ(r.assistance_url, QStringLiteral("https://service.example/inn"));
    EXPECT_EQ(r.assistance_copy_text, QStringLiteral("Иванов"));
    EXPECT_EQ(r.missing_fields, (QStringList{"birth_date", "passport_number"}));
    EXPECT_EQ(r.normalized_value, QStringLiteral("7736"));
    EXPECT_TRUE(r.raw_value.isEmpty());
    EXPECT_EQ(r.suggested_field_updates, (QVariantMap{{"inn", QStringLiteral("7736")}}));
    EXPECT_EQ(r.field_sources, (QVariantMap{{"inn", QStringLiteral("server")}}));

    // A local file, a script, a relative path and a network share must each be dropped, leaving
    // the address empty while the https one above passes.
    for (const char *address : {"file:///C:/Windows/System32/calc.exe", "javascript:alert(1)", "/relative/page",
                                "\\\\host\\share"}) {
        // Backslashes are doubled to keep the JSON valid. A bare "\h" is an illegal escape, so the
        // whole answer would fail to parse and the address would be empty for the wrong reason.
        server.route(PATH, HttpTestServer::json(QByteArray(R"({"mode": "assisted_required", "assistance_url": ")") +
                                                QByteArray(address).replace("\\", "\\\\") + "\"}"));
        EXPECT_TRUE(lookup().assistance_url.isEmpty()) << address;
    }
}

TEST_F(EmployeeInnServerProviderTest, FailuresWithoutAUsableAnswer) {
    // 7 + 300 + 2 + 288 + 2 = 599 bytes, with the line break at offsets 307 and 308, so it falls
    // inside the 500 characters that the preview keeps.
    const QByteArray long_body = QByteArray("{\"x\": \"") + QByteArray(300, 'a') + "\r\n" + QByteArray(288, 'b') + "\"}";
    // Holds a handler and not a body, because several failures happen on the socket before a
    // complete answer exists.
    struct Case {
        const char *why;
        HttpTestServer::Handler handler;
        QString stage;
        QString code;
        QString text;
        QString exception_class; // "" for none
    };
    // The status is judged before the body, so a 500 fails even with "ok" true in it. Text that is
    // not JSON and valid JSON that is not an object get different codes, and only the first has an
    // exception class. The trickle row keeps data coming, so only a limit on the whole exchange
    // can end it. The size cap must hold whether or not the server announces the length.
    const Case cases[] = {
        {"500 with a JSON body", HttpTestServer::answer(500, "Internal Server Error", R"({"ok": true, "mode": "online"})"),
         "server http", "server_http_error", "Сервер поиска ИНН работника вернул ошибку.", "HttpErrorStatus"},
        {"not JSON", HttpTestServer::answer(200, "OK", "<html>busy</html>", "text/html"), "server parse",
         "server_invalid_json", "Сервер поиска ИНН работника вернул неожиданный ответ.", "InvalidJson"},
        {"an array", HttpTestServer::json(R"([{"ok": true}])"), "server parse", "server_invalid_payload",
         "Сервер поиска ИНН работника вернул неожиданный формат ответа.", ""},
        {"a scalar", HttpTestServer::json("true"), "server parse", "server_invalid_payload",
         "Сервер поиска ИНН работника вернул неожиданный формат ответа.", ""},
        {"reset", HttpTestServer::reset(), "server connect", "server_unreachable",
         "Не удалось получить ответ от серверного поиска ИНН работника.", "ConnectionReset"},
        {"silence past the time-out", HttpTestServer::silent(), "server connect", "server_unreachable",
         "Не удалось получить ответ от серверного поиска ИНН работника.", "ReadTimeout"},
        {"trickle past the deadline", HttpTestServer::trickle(60, 100000), "server connect", "server_unreachable",
         "Не удалось получить ответ от серверного поиска ИНН работника.", "ReadTimeout"},
        {"over the body cap, announced", HttpTestServer::oversized(5 * 1024 * 1024, true), "server read",
         "server_response_too_large",
         "Не удалось получить ответ от серверного поиска ИНН работника.\nОтвет сервера слишком большой.",
         "BodyTooLarge"},
        {"over the body cap, unannounced", HttpTestServer::oversized(5 * 1024 * 1024, false), "server read",
         "server_response_too_large",
         "Не удалось получить ответ от серверного поиска ИНН работника.\nОтвет сервера слишком большой.",
         "BodyTooLarge"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        server.route(PATH, c.handler);
        // Times the lookup alone. At 50 ms per configured second the limit below is 16 * 50 + 1500
        // = 2300 ms.
        QElapsedTimer timer;
        timer.start();
        const ProviderResult r = lookup();
        // Four seconds of time-out are 200 ms here; the whole exchange is bounded by four times that.
        EXPECT_LT(timer.elapsed(), 4 * 4 * TEST_MS_PER_SECOND + 1500);
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.status, QStringLiteral("ошибка"));
        EXPECT_EQ(r.lookup_action, QStringLiteral("server_unavailable"));
        EXPECT_EQ(r.result_text, c.text);
        // The same code must appear in diagnostic_code, in the details as result_code and in the
        // diagnostics.
        EXPECT_EQ(r.diagnostic_code, c.code);
        EXPECT_EQ(r.details.value("result_code").toString(), c.code);
        EXPECT_EQ(r.diagnostics.value("failure_stage").toString(), c.stage);
        EXPECT_EQ(r.diagnostics.value("diagnostic_code").toString(), c.code);
        // A missing entry also reads as an empty string, so rows with "" accept both an absent and
        // an empty class.
        EXPECT_EQ(r.diagnostics.value("exception_class").toString(), c.exception_class);
        EXPECT_EQ(r.raw_reference, endpoint());
        EXPECT_EQ(r.source_name, QStringLiteral("Сервер Ортавин"));
        EXPECT_EQ(r.assistance_title, QStringLiteral("Поиск ИНН"));
        EXPECT_TRUE(r.suggested_field_updates.isEmpty());
        EXPECT_EQ(r.checked_at, PINNED_TIMESTAMP);
    }

    server.route(PATH, HttpTestServer::answer(500, "Internal Server Error", long_body));
    const ProviderResult error = lookup();
    EXPECT_EQ(error.diagnostics.value("http_status_code"), 500);
    // The length is that of the full body, 599, although the preview is cut.
    EXPECT_EQ(error.diagnostics.value("body_length").toLongLong(), long_body.size());
    const QString preview = error.diagnostics.value("body_preview").toString();
    EXPECT_EQ(preview.size(), 500);
    EXPECT_FALSE(preview.contains('\n'));
    EXPECT_FALSE(preview.contains('\r'));
    // CR and LF each turn into one space, so the replacement keeps the length at 500 and the
    // position of every other character.
    EXPECT_EQ(preview, QString::fromLatin1(long_body.left(500)).replace('\r', ' ').replace('\n', ' '));
}

TEST_F(EmployeeInnServerProviderTest, RefusedPortAndSwitchedOffSearch) {
    QVariantMap closed = settings();
    // Nothing listens on this port, so the connection itself is refused, after the address has
    // passed the check.
    closed.insert(QStringLiteral("server_base_url"), QStringLiteral("http://127.0.0.1:%1").arg(closed_local_port()));
    const ProviderResult refused = lookup(closed);
    EXPECT_EQ(refused.diagnostic_code, QStringLiteral("server_unreachable"));
    EXPECT_EQ(refused.diagnostics.value("exception_class"), QStringLiteral("ConnectionRefused"));

    QVariantMap off = settings();
    off.insert(QStringLiteral("enable_server_employee_inn_lookup"), false);
    const ProviderResult disabled = lookup(off);
    EXPECT_EQ(disabled.lookup_action, QStringLiteral("disabled"));
    EXPECT_EQ(disabled.result_text, QStringLiteral("Серверный поиск ИНН работника отключен в настройках."));
    EXPECT_EQ(disabled.diagnostic_code, QStringLiteral("server_employee_lookup_disabled"));
    EXPECT_EQ(disabled.diagnostics.value("failure_stage"), QStringLiteral("server disabled"));
    EXPECT_EQ(disabled.details.value("result_code"), QStringLiteral("server_employee_lookup_disabled"));
    // No request was made, so there is no endpoint to refer to, unlike in the failures above.
    EXPECT_TRUE(disabled.raw_reference.isEmpty());
    // Covers both lookups so far: the first went to the closed port and the second must stop
    // before any network use.
    EXPECT_TRUE(server.requests().isEmpty());

    // A missing switch counts as on; a missing or zero time-out as 12 seconds, at least 4.
    QVariantMap bare{{QStringLiteral("server_base_url"), server.origin()}};
    // An empty object is enough, since only the time-out in the diagnostics matters here.
    server.route(PATH, HttpTestServer::json("{}"));
    EXPECT_EQ(lookup(bare).diagnostics.value("server_timeout_seconds"), 12);
    // The single request proves that the lookup ran although the map has no switch.
    EXPECT_EQ(server.requests().size(), 1);
    bare.insert(QStringLiteral("server_timeout_seconds"), 2);
    EXPECT_EQ(lookup(bare).diagnostics.value("server_timeout_seconds"), 4);
}

} // namespace
