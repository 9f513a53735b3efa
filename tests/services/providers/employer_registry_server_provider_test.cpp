/*
 * Tests the provider that asks the application's own server about an employer, called directly and
 * without the local fallback around it. A local HTTP server plays the remote side, and its
 * requests are checked along with the result and diagnostics built from its answer. Answers fall
 * into three groups: a confirmed online success, a controlled refusal that keeps a reference, and
 * a failure without a usable answer that has none. Settings are passed in as a record, so a test
 * changes a key to cover a missing or unusual value.
 */
#include "services/providers/employer_registry_server_provider.h"

#include "app_metadata.h"
#include "repositories/settings_repository.h"
#include "services/providers/online_lookup_test_support.h"

namespace {

const QByteArray PATH = "/api/v1/kadrion/employers/lookup-by-inn";
const QString INN = QStringLiteral("7707083893");

class EmployerRegistryServerProviderTest : public OnlineLookupTest {
protected:
    // Starts from a working setup with the lookup switched on and the address of the local server.
    // Tests then remove or replace single keys, which keeps the key names the same as those the
    // settings class writes.
    QVariantMap settings(const QString &token = QString()) const {
        VerificationSettings s;
        s.server_base_url = server.origin();
        s.server_api_token = token;
        s.enable_server_employer_lookup = true;
        return s.to_record();
    }
    // The INN is fixed; what varies between tests is the answer, the settings and the snapshot.
    ProviderResult lookup(const QVariantMap &given_settings, const QVariantMap &snapshot = {}) const {
        return EmployerRegistryServerProvider().lookup(INN, snapshot, given_settings);
    }
    QString endpoint() const { return server.url(QString::fromLatin1(PATH)); }
};

TEST_F(EmployerRegistryServerProviderTest, OnlineSuccessCarriesTheServersEmployerUnchanged) {
    // " Online " with spaces and a capital is accepted as the online mode, so the value is trimmed
    // and compared without regard to case.
    server.route(PATH, HttpTestServer::json(R"({"ok": true, "mode": " Online ",
        "employer": {"type": "ООО", "short_name": "ООО «Ромашка»", "full_name": "ОБЩЕСТВО «РОМАШКА»", "okved": "47.11"},
        "field_sources": {"type": "local", "full_name": "online"}, "provider_code": "egrul-proxy",
        "checked_at": "2024-03-06T09:00:00"})"));
    // The raw text differs from the INN that is looked up. It may appear in the diagnostics, while
    // the request has to carry the plain digits.
    const QVariantMap snapshot{{"_lookup_input_source", QStringLiteral("current_ui_field")},
                               {"_lookup_raw_input", QStringLiteral(" 7707-083893 ")}};
    const ProviderResult r = lookup(settings(QStringLiteral("tok")), snapshot);

    ASSERT_EQ(server.requests().size(), 1);
    const RecordedHttpRequest &sent = server.requests().first();
    EXPECT_EQ(sent.method, "POST");
    // Compares the order of keys in the raw text; a parsed QJsonObject is sorted by key and could
    // not show it.
    EXPECT_EQ(json_key_order(sent.body), (QStringList{"inn", "request_id", "product", "app_version"}));
    EXPECT_EQ(QJsonDocument::fromJson(sent.body).object().value("inn").toString(), INN);
    // The Authorization header is expected because a token is set, and it comes after the others.
    EXPECT_EQ(header_order(sent, {"Content-Type", "Accept", "User-Agent", "Connection", "Authorization"}),
              (QList<QByteArray>{"Content-Type", "Accept", "User-Agent", "Connection", "Authorization"}));
    EXPECT_EQ(sent.header("Authorization"), "Bearer tok");

    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.status, QStringLiteral("справочно"));
    EXPECT_TRUE(r.is_live);
    EXPECT_FALSE(r.is_local);
    EXPECT_EQ(r.source_name, QStringLiteral("Сервер Ортавин"));
    EXPECT_EQ(r.result_text, QStringLiteral("Данные получены через сервер."));
    EXPECT_EQ(r.suggested_field_updates.value("short_name"), QStringLiteral("ООО «Ромашка»"));
    EXPECT_EQ(r.suggested_field_updates.value("okved"), QStringLiteral("47.11"));
    // The server's four fields pass through as they are: "okved" is kept and missing fields are
    // not added.
    EXPECT_EQ(r.suggested_field_updates.size(), 4);
    // Sources are given for two of the four fields, and the gaps are not filled in.
    EXPECT_EQ(r.field_sources, (QVariantMap{{"type", QStringLiteral("local")}, {"full_name", QStringLiteral("online")}}));
    EXPECT_EQ(r.raw_reference, endpoint());
    // The server's own time is used for the result, while started_at and finished_at below come
    // from the pinned local clock.
    EXPECT_EQ(r.checked_at, QStringLiteral("2024-03-06T09:00:00"));
    EXPECT_TRUE(r.fallback_reason.isEmpty());

    const QVariantMap &d = r.diagnostics;
    EXPECT_EQ(d.value("mode"), QStringLiteral("server"));
    EXPECT_EQ(d.value("lookup_inn"), INN);
    EXPECT_EQ(d.value("raw_input_value"), QStringLiteral(" 7707-083893 "));
    EXPECT_EQ(d.value("used_current_ui_field"), true);
    EXPECT_EQ(d.value("provider_code"), QStringLiteral("egrul-proxy"));
    EXPECT_EQ(d.value("final_url"), endpoint());
    EXPECT_EQ(d.value("http_status_code"), 200);
    EXPECT_EQ(d.value("started_at"), PINNED_TIMESTAMP);
    EXPECT_EQ(d.value("finished_at"), PINNED_TIMESTAMP);
    EXPECT_GE(d.value("elapsed_ms").toLongLong(), 0);
    // The token may go out in the header but must not turn up in the diagnostics.
    for (const QVariant &value : d) EXPECT_FALSE(value.toString().contains("tok"));
}

// Success needs ok as a real boolean true and mode equal to online. An answer that misses either
// one is a refusal, even with HTTP status 200.
TEST_F(EmployerRegistryServerProviderTest, OtherAnswersAreControlledFailures) {
    struct Case {
        const char *why;
        QByteArray body;
        QString code;
        QString stage;
        QString text;
        QString reference;
    };
    const QString default_text = QStringLiteral("Серверный поиск работодателя не вернул официальный результат.");
    // The first three rows each break one condition: another mode, the mode under a different key,
    // and "true" as text. With no code or message from the server, defaults are filled in; the
    // last row shows that the server's own values win when present.
    const Case cases[] = {
        {"assisted mode", R"({"ok": true, "mode": "assisted_required"})", "server_lookup_failed",
         "server controlled failure", default_text, ""},
        {"verification_mode is not read", R"({"ok": true, "verification_mode": "online"})", "server_lookup_failed",
         "server controlled failure", default_text, ""},
        {"ok as text", R"({"ok": "true", "mode": "online"})", "server_lookup_failed", "server controlled failure",
         default_text, ""},
        {"named failure", R"({"ok": false, "diagnostic_code": "official_not_found", "failure_stage": "egrul",
           "display_message": "Записи нет.", "raw_reference": "egrul:7707083893"})",
         "official_not_found", "egrul", "Записи нет.", "egrul:7707083893"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        server.route(PATH, HttpTestServer::json(c.body));
        const ProviderResult r = lookup(settings());
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.status, QStringLiteral("ошибка"));
        EXPECT_EQ(r.fallback_reason, c.code);
        EXPECT_EQ(r.result_text, c.text);
        // An empty expectation means that the server named no reference, in which case the address
        // asked is used.
        EXPECT_EQ(r.raw_reference, c.reference.isEmpty() ? endpoint() : c.reference);
        EXPECT_EQ(r.diagnostics.value("diagnostic_code").toString(), c.code);
        EXPECT_EQ(r.diagnostics.value("failure_stage").toString(), c.stage);
        // None of the bodies has a provider code, so the default is expected; the success test
        // above shows a given code being kept.
        EXPECT_EQ(r.diagnostics.value("provider_code"), QStringLiteral("server_employer_inn_lookup"));
        EXPECT_TRUE(r.suggested_field_updates.isEmpty());
        // The looked-up INN stays in the result even though no employer data came back.
        EXPECT_EQ(r.normalized_values, (QVariantMap{{"inn", INN}}));
    }
}

TEST_F(EmployerRegistryServerProviderTest, FailuresWithoutAnswerHaveNoReference) {
    struct Case {
        const char *why;
        HttpTestServer::Handler handler;
        QString code;
        QString stage;
        QString text;
    };
    // The last two rows separate two kinds of bad body: HTML cannot be parsed at all, while "[]"
    // is valid JSON but not an object. The oversized body keeps the unreachable text and adds its
    // detail on a second line.
    const Case cases[] = {
        {"503", HttpTestServer::answer(503, "Service Unavailable", "{}"), "server_http_error", "server http",
         "Сервер поиска работодателя вернул ошибку."},
        {"silence", HttpTestServer::silent(), "server_unreachable", "server connect",
         "Не удалось получить ответ от сервера поиска работодателя."},
        {"over the body cap", HttpTestServer::oversized(5 * 1024 * 1024, false), "server_response_too_large",
         "server read", "Не удалось получить ответ от сервера поиска работодателя.\nОтвет сервера слишком большой."},
        {"html", HttpTestServer::answer(200, "OK", "<html></html>", "text/html"), "server_invalid_json",
         "server parse", "Сервер поиска работодателя вернул неожиданный ответ."},
        {"array", HttpTestServer::json("[]"), "server_invalid_payload", "server parse",
         "Сервер поиска работодателя вернул неожиданный формат ответа."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        server.route(PATH, c.handler);
        const ProviderResult r = lookup(settings());
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.fallback_reason, c.code);
        EXPECT_EQ(r.result_text, c.text);
        // Unlike a controlled refusal, which falls back to the address asked, these failures leave
        // the reference empty.
        EXPECT_TRUE(r.raw_reference.isEmpty());
        EXPECT_EQ(r.diagnostics.value("failure_stage").toString(), c.stage);
        // The record is closed with an end time on failure too.
        EXPECT_EQ(r.diagnostics.value("finished_at"), PINNED_TIMESTAMP);
    }
}

TEST_F(EmployerRegistryServerProviderTest, TimeOutIsAtLeastTwelveSeconds) {
    server.route(PATH, HttpTestServer::json(R"({"ok": true, "mode": "online"})"));
    struct Case {
        QVariant setting;
        int seconds;
    };
    // Missing and 0 both give the default of 30. A value of 5 is raised to the minimum of 12, and
    // 45 is used as it is.
    const Case cases[] = {{QVariant(), 30}, {0, 30}, {5, 12}, {45, 45}};
    for (const Case &c : cases) {
        QVariantMap s = settings();
        // An invalid QVariant marks the row where the key must be absent, which is a different
        // case from a stored 0.
        if (c.setting.isValid()) s.insert("server_timeout_seconds", c.setting);
        else s.remove("server_timeout_seconds");
        EXPECT_EQ(lookup(s).diagnostics.value("server_timeout_seconds"), c.seconds) << c.setting.toString().toStdString();
    }
}

TEST_F(EmployerRegistryServerProviderTest, SwitchedOffOrMissingSwitchSendsNothing) {
    QVariantMap s = settings();
    // A missing key counts as off, so the lookup has to be enabled explicitly.
    s.remove("enable_server_employer_lookup");
    const ProviderResult r = lookup(s);
    EXPECT_EQ(r.fallback_reason, QStringLiteral("server_lookup_disabled"));
    EXPECT_EQ(r.result_text, QStringLiteral("Серверный поиск работодателя по ИНН отключен."));
    EXPECT_EQ(r.diagnostics.value("failure_stage"), QStringLiteral("server disabled"));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(EmployerRegistryServerProviderTest, TokenGoesOnlyOverTlsOrToThisMachine) {
    // The token is what makes the plain address unacceptable. The tests above send the same token
    // over plain HTTP to the local server, and that is allowed.
    QVariantMap remote = settings(QStringLiteral("tok"));
    remote.insert("server_base_url", QStringLiteral("http://kadrion.invalid"));
    const ProviderResult refused = lookup(remote);
    EXPECT_EQ(refused.fallback_reason, QStringLiteral("server_unreachable"));
    EXPECT_EQ(refused.result_text, QStringLiteral("Не удалось получить ответ от сервера поиска работодателя.\n"
                                                  "Адрес без защищенного соединения не допускается."));
    // The reason is the same as for a server that does not answer; the exception class shows that
    // the address itself was refused.
    EXPECT_EQ(refused.diagnostics.value("exception_class"), QStringLiteral("InvalidAddress"));

    // With a token, a redirect to another origin is not followed.
    HttpTestServer other;
    // The second server would give a valid success, so the failure below can only come from not
    // following the redirect. Another port on the same machine already makes it another origin.
    other.route(PATH, HttpTestServer::json(R"({"ok": true, "mode": "online"})"));
    // 308 keeps the method and body, so a client that followed it would repeat the whole request
    // at the new address.
    server.route(PATH, HttpTestServer::redirect(other.url(QString::fromLatin1(PATH)), 308));
    EXPECT_EQ(lookup(settings(QStringLiteral("tok"))).fallback_reason, QStringLiteral("server_unreachable"));
    EXPECT_TRUE(other.requests().isEmpty());
}

} // namespace
