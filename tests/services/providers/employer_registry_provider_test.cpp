/*
 * Checks how an employer lookup by INN picks its route and what comes back when that route fails.
 * The number is validated locally, then the switches decide whether the check server, the tax
 * register or no network is used. A failed online attempt turns into a local result that keeps its
 * reason and diagnostics, or is returned as the failure itself when assisted fallback is off. Two
 * scripted HTTP servers play the check server and the register and record what they receive.
 * Register failures also go into a static memory, so a test that looks up again must reset it or
 * advance the clock.
 */
#include "services/providers/employer_registry_provider.h"

#include "services/providers/employer_lookup_test_support.h"
#include "services/providers/online_lookup_test_support.h"

#include <QElapsedTimer>
#include <QUrlQuery>

namespace {

// The register answer used where a lookup has to succeed. One object in rows is enough to finish
// at the search itself, with no result request after it.
const QByteArray ROWS_ROMASHKA =
    R"({"rows": [{"n": "ООО«Ромашка»", "a": "г. Москва, ул. Ленина, 1", "g": "1027700132195", "e": ""}]})";

// Follows the server's message when the failure has no official code of its own: server
// unreachable, answer too large, or a refusal without diagnostic_code.
const QString TEXT_SERVER_TAIL = QStringLiteral(
    "Серверная проверка работодателя не завершилась подтвержденным официальным результатом. Локально можно "
    "определить только тип работодателя по формату ИНН.");
// Used for a reason that has no text of its own, such as the code "quota" or a remembered
// UnexpectedHtml.
const QString TEXT_OTHER_TAIL = QStringLiteral(
    "Официальный ответ по ИНН сейчас не получен. Локально можно определить только тип работодателя по формату "
    "ИНН. Полное наименование, ОГРН / ОГРНИП, статус и адрес онлайн не получены и требуют ручной проверки.");
// The leading space matters, because the sentence is joined straight onto a tail. Twelve digits
// are enough to name the type, so the local result also suggests it as a field.
const QString SENTENCE_12 = QStringLiteral(" По ИНН локально определен тип работодателя: ИП.");
// Ten digits show a legal entity but not its form, so a local result for such a number suggests no
// type.
const QString SENTENCE_10 =
    QStringLiteral(" По формату ИНН это юридическое лицо, но организационно-правовая форма локально не определяется.");

using EmployerRegistryProviderTest = EmployerLookupTest;

// Validation looks at the digits left once other characters are dropped, in a fixed order: there
// must be some, then 10 or 12 of them, then the checksum must match. "77 07 08 38 931" becomes
// 77070838931, which is eleven digits and is refused for its length.
TEST_F(EmployerRegistryProviderTest, BadInnIsRefusedWithoutAnyRequest) {
    struct Case {
        QString input;
        QString text;
        QString digits;
    };
    // The last row is wrong by one digit. With the standard weights 2, 4, 10, 3, 5, 9, 4, 6, 8 the
    // first nine digits of 7707083894 sum to 267; 267 mod 11 is 3, so the number would have to end
    // in 3.
    const Case cases[] = {
        {QString(), QStringLiteral("Укажите ИНН работодателя для автозаполнения."), QString()},
        {QStringLiteral("ООО Ромашка"), QStringLiteral("Укажите ИНН работодателя для автозаполнения."), QString()},
        {QStringLiteral("77 07 08 38 931"), QStringLiteral("ИНН работодателя должен содержать 10 или 12 цифр."),
         QStringLiteral("77070838931")},
        {QStringLiteral("123"), QStringLiteral("ИНН работодателя должен содержать 10 или 12 цифр."), QStringLiteral("123")},
        {QStringLiteral("7707083894"), QStringLiteral("ИНН работодателя не прошел локальную проверку контрольной суммы."),
         QStringLiteral("7707083894")},
    };
    use_register_search();
    for (const Case &c : cases) {
        const ProviderResult r = lookup(c.input);
        EXPECT_FALSE(r.success) << c.input.toStdString();
        EXPECT_EQ(r.status, QStringLiteral("ошибка"));
        EXPECT_EQ(r.source_name, QStringLiteral("Локальное определение по ИНН"));
        EXPECT_EQ(r.result_text, c.text);
        EXPECT_EQ(r.normalized_value, c.digits);
        // The normalized map is filled even for a refused number as long as some digits were left,
        // and is empty only when there were none.
        EXPECT_EQ(r.normalized_values.isEmpty(), c.digits.isEmpty());
        EXPECT_TRUE(r.is_local);
        // A refusal is not a fallback: no online attempt was made, so there is no reason to
        // report.
        EXPECT_TRUE(r.fallback_reason.isEmpty());
        EXPECT_TRUE(r.field_sources.isEmpty());
        EXPECT_EQ(r.diagnostics.value("mode"), QStringLiteral("local"));
    }
    // Checked once after the loop, so a request from any of the rows would show up here.
    EXPECT_TRUE(check_server.requests().isEmpty());
    EXPECT_TRUE(register_site.requests().isEmpty());
}

TEST_F(EmployerRegistryProviderTest, UnreachableCheckServerFallsBackToTheLocalResult) {
    set(QStringLiteral("server_base_url"), QStringLiteral("http://127.0.0.1:%1").arg(closed_local_port()));
    // The same text with spaces goes in as the input and as the snapshot's raw value, so the test
    // can tell the typed form in the diagnostics from the cleaned digits offered for copying.
    const QVariantMap snapshot{{"_lookup_raw_input", QStringLiteral("5001 0073 2259")}};
    const ProviderResult r = lookup(QStringLiteral("5001 0073 2259"), snapshot);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.status, QStringLiteral("справочно"));
    EXPECT_EQ(r.source_name, QStringLiteral("Локальное определение по ИНН"));
    // Three parts in a fixed order: the failed attempt's message, an empty line, then the local
    // explanation that ends with the sentence for this length of INN.
    EXPECT_EQ(r.result_text, QStringLiteral("Не удалось получить ответ от сервера поиска работодателя.\n\n") +
                                 TEXT_SERVER_TAIL + SENTENCE_12);
    EXPECT_EQ(r.fallback_reason, QStringLiteral("server_unreachable"));
    // The exact map is compared, so a local result may suggest the type and nothing else; names,
    // address and status must not appear even as empty entries.
    EXPECT_EQ(r.suggested_field_updates, (QVariantMap{{"type", QStringLiteral("ИП")}}));
    EXPECT_EQ(r.field_sources, (QVariantMap{{"type", QStringLiteral("local")}}));
    EXPECT_FALSE(r.is_live);
    EXPECT_TRUE(r.is_local);
    EXPECT_EQ(r.raw_reference, MANUAL_SEARCH_URL);
    EXPECT_EQ(r.assistance_url, MANUAL_SEARCH_URL);
    EXPECT_EQ(r.assistance_copy_text, INN_12);
    // The failed attempt's record, taken over.
    EXPECT_EQ(r.diagnostics.value("mode"), QStringLiteral("local"));
    EXPECT_EQ(r.diagnostics.value("fallback_reason"), QStringLiteral("server_unreachable"));
    EXPECT_EQ(r.diagnostics.value("failure_stage"), QStringLiteral("server connect"));
    EXPECT_EQ(r.diagnostics.value("raw_input_value"), QStringLiteral("5001 0073 2259"));
    // The snapshot built above names no input source, yet the record carries this one.
    EXPECT_EQ(r.diagnostics.value("input_source"), QStringLiteral("current_ui_field"));

    // With assisted fallback off, the same unreachable server gives a failure under the server's
    // own source name, and the message stands alone without the local tail.
    assisted_fallback(false);
    const ProviderResult failed = lookup(INN_10);
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.source_name, QStringLiteral("Сервер Ортавин"));
    EXPECT_EQ(failed.result_text, QStringLiteral("Не удалось получить ответ от сервера поиска работодателя."));
    EXPECT_EQ(failed.fallback_reason, QStringLiteral("server_unreachable"));
}

TEST_F(EmployerRegistryProviderTest, AnAnswerOverTheCapFallsBackWithItsReasonUnderTheFirstLine) {
    // The body is 5,242,880 bytes, which is over what the client accepts. The path is the one the
    // provider itself must request; a different path would miss this route.
    check_server.route("/api/v1/kadrion/employers/lookup-by-inn", HttpTestServer::oversized(5 * 1024 * 1024, true));
    const ProviderResult r = lookup(INN_10);
    EXPECT_TRUE(r.success);
    EXPECT_TRUE(r.is_local);
    // The detail about the size sits on the second line after a single line break; the empty line
    // still separates the server's part from the local part.
    EXPECT_EQ(r.result_text, QStringLiteral("Не удалось получить ответ от сервера поиска работодателя.\n"
                                            "Ответ сервера слишком большой.\n\n") +
                                 TEXT_SERVER_TAIL + SENTENCE_10);
    EXPECT_EQ(r.fallback_reason, QStringLiteral("server_response_too_large"));
    EXPECT_EQ(r.diagnostics.value("failure_stage"), QStringLiteral("server read"));
    // The status survives although the body was given up, because the status line arrives before
    // the body does.
    EXPECT_EQ(r.diagnostics.value("http_status_code"), 200);
    EXPECT_EQ(r.diagnostics.value("exception_class"), QStringLiteral("BodyTooLarge"));
}

// The server answers properly here but refuses. The diagnostic code becomes the fallback reason
// unchanged and selects the local explanation.
TEST_F(EmployerRegistryProviderTest, ControlledServerFailuresChooseTheLocalText) {
    struct Case {
        QByteArray body;
        QString reason;
        QString tail;
    };
    // Three codes have their own text. "quota" is unknown, so it keeps its code and takes the
    // general tail; a body with no code is given server_lookup_failed and the server tail.
    const Case cases[] = {
        {R"({"ok": false, "diagnostic_code": "official_not_found"})", "official_not_found",
         "По указанному ИНН запись в официальном источнике ФНС не найдена. Локально можно определить только тип "
         "работодателя по формату ИНН. Полные реквизиты работодателя нужно проверить вручную по официальному "
         "источнику."},
        {R"({"ok": false, "diagnostic_code": "official_lookup_disabled"})", "official_lookup_disabled",
         "Официальная проверка работодателя по ИНН сейчас отключена. Локально можно определить только тип "
         "работодателя по формату ИНН."},
        {R"({"ok": false, "diagnostic_code": "egrul_error"})", "egrul_error",
         "Официальный источник ФНС временно недоступен или не вернул подтвержденный ответ. Локально можно определить "
         "только тип работодателя по формату ИНН."},
        {R"({"ok": false, "diagnostic_code": "quota"})", "quota", TEXT_OTHER_TAIL},
        {R"({"ok": false})", "server_lookup_failed", TEXT_SERVER_TAIL},
    };
    for (const Case &c : cases) {
        check_server.route("/api/v1/kadrion/employers/lookup-by-inn", HttpTestServer::json(c.body));
        const ProviderResult r = lookup(INN_10);
        EXPECT_EQ(r.fallback_reason, c.reason);
        // None of the bodies has a display message, so the default first line is expected in every
        // row.
        EXPECT_EQ(r.result_text, QStringLiteral("Серверный поиск работодателя не вернул официальный результат.\n\n") +
                                     c.tail + SENTENCE_10)
            << c.reason.toStdString();
        // The number has ten digits, which is not enough to suggest a type, so the local result
        // has no field to offer.
        EXPECT_TRUE(r.suggested_field_updates.isEmpty());
    }
}

TEST_F(EmployerRegistryProviderTest, SwitchesNameTheirReason) {
    struct Case {
        const char *live;
        const char *server;
        const char *registry;
        QString reason;
    };
    // The rows fix which switch is named when several are off. The server switch wins whenever it
    // is off (rows three and four). With it on, the register's own switch is named before the
    // general one: in row one both are off and the reason is employer_live_disabled.
    const Case cases[] = {
        {"0", "1", "0", "employer_live_disabled"},
        {"0", "1", "1", "live_checks_disabled"},
        {"0", "0", "1", "server_lookup_disabled"},
        {"1", "0", "0", "server_lookup_disabled"},
    };
    for (const Case &c : cases) {
        set(QStringLiteral("provider_live_checks_enabled"), QString::fromLatin1(c.live));
        set(QStringLiteral("enable_server_employer_lookup"), QString::fromLatin1(c.server));
        set(QStringLiteral("employer_inn_live_enabled"), QString::fromLatin1(c.registry));
        const ProviderResult r = lookup(INN_10);
        // Switching online checks off is not an error for the user: the local result still counts
        // as a success.
        EXPECT_TRUE(r.success);
        EXPECT_EQ(r.fallback_reason, c.reason);
        EXPECT_EQ(r.diagnostics.value("fallback_reason"), c.reason);
        // toList() on a missing key gives an empty list, so this holds both for an empty log and
        // for no log.
        EXPECT_EQ(r.diagnostics.value("request_log").toList().size(), 0);
    }
    set(QStringLiteral("provider_live_checks_enabled"), QStringLiteral("0"));
    set(QStringLiteral("enable_server_employer_lookup"), QStringLiteral("1"));
    set(QStringLiteral("employer_inn_live_enabled"), QStringLiteral("0"));
    // The settings are put back to the first row because the loop ended on the last one. No
    // attempt was made, so the text starts directly with the explanation, without a message and an
    // empty line before it.
    EXPECT_EQ(lookup(INN_10).result_text,
              QStringLiteral("Онлайн-заполнение работодателя по ИНН сейчас отключено по умолчанию, потому что "
                             "официальный источник не подтвержден как стабильно доступный в текущей среде. Локально "
                             "можно определить только тип работодателя по формату ИНН.") +
                  SENTENCE_10);
    EXPECT_TRUE(check_server.requests().isEmpty());
    EXPECT_TRUE(register_site.requests().isEmpty());
}

TEST_F(EmployerRegistryProviderTest, RegisterSearchSendsTheFormThenFetchesTheResultByToken) {
    use_register_search();
    // The search gives a token and no rows, which sends the provider on to the result request. The
    // token has outer spaces to be trimmed and inner characters that would break a URL if sent
    // raw.
    register_site.route("/", HttpTestServer::json(R"({"t": " a/b?c d#e ", "rows": []})"));
    // The first result answer is still empty and offers another token, "x". The second request
    // must still use the token from the search, as the path check in the loop below shows.
    register_site.fallback(in_turn({HttpTestServer::json(R"({"rows": [], "t": "x"})"), HttpTestServer::json(ROWS_ROMASHKA)}));
    QElapsedTimer timer;
    timer.start();
    const ProviderResult r = lookup(INN_10);
    // Two pauses of 250 ms make 500 ms; the check accepts 480 so that a timer firing slightly
    // early does not fail the test.
    EXPECT_GE(timer.elapsed(), 2 * 250 - 20); // a pause before each result request

    // One search and two result requests. The test must stop here on another count, because the
    // entries are read by index below.
    ASSERT_EQ(register_site.requests().size(), 3);
    const RecordedHttpRequest &search = register_site.requests().at(0);
    EXPECT_EQ(search.method, "POST");
    EXPECT_EQ(search.path, "/");
    // The empty fields are sent too and in this order, as a browser form would send them.
    EXPECT_EQ(search.body, "query=7707083893&page=&region=&PreventChromeAutocomplete=");
    const QList<QByteArray> names{"User-Agent", "Accept", "Accept-Language", "X-Requested-With",
                                  "Content-Type", "Referer", "Origin", "Connection"};
    // Compares the order in which the headers were sent, not just their presence, so reordering
    // them in the provider fails here.
    EXPECT_EQ(header_order(search, names), names);
    EXPECT_EQ(search.header("User-Agent"), "Mozilla/5.0");
    EXPECT_EQ(search.header("Accept"), "application/json, text/javascript, */*; q=0.01");
    EXPECT_EQ(search.header("Accept-Language"), "ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7");
    EXPECT_EQ(search.header("X-Requested-With"), "XMLHttpRequest");
    EXPECT_EQ(search.header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(search.header("Referer"), register_site.url("/").toUtf8());
    EXPECT_EQ(search.header("Origin"), register_site.origin().toUtf8());
    EXPECT_EQ(search.header("Connection").toLower(), "close");

    QSet<QByteArray> randoms;
    // Entry 0 is the search, so the two result requests are entries 1 and 2.
    for (int i = 1; i <= 2; ++i) {
        const RecordedHttpRequest &result = register_site.requests().at(i);
        EXPECT_EQ(result.method, "GET");
        const QList<QByteArray> parts = result.path.split('?');
        // Exactly two parts also proves that the question mark inside the token was encoded; left
        // raw, it would split the path into three.
        ASSERT_EQ(parts.size(), 2) << result.path.toStdString();
        // The token is one path segment, whatever characters it holds.
        EXPECT_EQ(parts.at(0), "/search-result/a%2Fb%3Fc%20d%23e");
        // Must hold before the next line, which cuts off the first two characters without looking
        // at them.
        ASSERT_TRUE(parts.at(1).startsWith("r="));
        // toInt() gives 0 for text that is not a number, and 0 fails the lower bound below.
        const int r_value = parts.at(1).mid(2).toInt();
        EXPECT_GE(r_value, 100000);
        EXPECT_LE(r_value, 999999);
        randoms.insert(parts.at(1));
        // The result request is a GET without a body, so the two headers that belong to the posted
        // form must not be carried over.
        EXPECT_FALSE(has_header(result, "Content-Type"));
        EXPECT_FALSE(has_header(result, "Origin"));
        EXPECT_EQ(header_order(result, names),
                  (QList<QByteArray>{"User-Agent", "Accept", "Accept-Language", "X-Requested-With", "Referer", "Connection"}));
    }

    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.source_name, QStringLiteral("ФНС ЕГРЮЛ/ЕГРИП"));
    EXPECT_EQ(r.suggested_field_updates.value("full_name"), QStringLiteral("ООО«Ромашка»"));
    const QVariantList log = r.diagnostics.value("request_log").toList();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log.at(0).toMap().value("stage"), QStringLiteral("search"));
    EXPECT_EQ(log.at(1).toMap().value("stage"), QStringLiteral("result"));
    // The second result request has attempt 1, the same number a first search attempt gets in the
    // 504 test below: asking again for a pending result does not count as a repeated attempt.
    EXPECT_EQ(log.at(2).toMap().value("attempt"), 1);
    EXPECT_EQ(log.at(2).toMap().value("http_status_code"), 200);
    // For the same reason two result requests in a row leave this flag false.
    EXPECT_EQ(r.diagnostics.value("retry_attempted"), false);
}

TEST_F(EmployerRegistryProviderTest, FoundEntryFillsTheEightFields) {
    struct Case {
        const char *why;
        QString inn;
        QByteArray row;
        QVariantMap fields;   // the non-empty ones
        QVariantMap sources;  // the non-empty ones
    };
    // The rows use different key spellings for the same fields: n or name, a or address, g or
    // ogrn, and e, state or v for the status. They also show the derived values: "дата
    // прекращения" and "ликвидировано" both become "архив", the long form for an entrepreneur is
    // shortened to "ИП" only in normal case, and "АО" yields no type.
    const Case cases[] = {
        {"ИП", INN_12,
         R"({"n": "Индивидуальный предприниматель Петров Петр Петрович", "a": "г. Тула", "g": "304500116000157", "e": "Действующий"})",
         {{"type", "ИП"}, {"short_name", "ИП Петров Петр Петрович"},
          {"full_name", "Индивидуальный предприниматель Петров Петр Петрович"}, {"ogrn_or_ogrnip", "304500116000157"},
          {"registration_address", "г. Тула"}, {"status", "активен"}},
         {{"type", "local"}, {"short_name", "local"}, {"full_name", "online"}, {"ogrn_or_ogrnip", "online"},
          {"registration_address", "online"}, {"status", "online"}}},
        {"ИП in capitals keeps its name", INN_12, R"({"name": "ИНДИВИДУАЛЬНЫЙ ПРЕДПРИНИМАТЕЛЬ ПЕТРОВ П.П."})",
         {{"type", "ИП"}, {"short_name", "ИНДИВИДУАЛЬНЫЙ ПРЕДПРИНИМАТЕЛЬ ПЕТРОВ П.П."},
          {"full_name", "ИНДИВИДУАЛЬНЫЙ ПРЕДПРИНИМАТЕЛЬ ПЕТРОВ П.П."}},
         {{"type", "local"}, {"short_name", "local"}, {"full_name", "online"}}},
        {"ООО", INN_10,
         R"({"n": " ООО«Ромашка» ", "address": "Москва", "ogrn": "1027700132195", "state": "дата прекращения: 01.01.2020"})",
         {{"type", "ООО"}, {"short_name", "ООО«Ромашка»"}, {"full_name", "ООО«Ромашка»"},
          {"ogrn_or_ogrnip", "1027700132195"}, {"registration_address", "Москва"}, {"status", "архив"}},
         {{"type", "local"}, {"short_name", "local"}, {"full_name", "online"}, {"ogrn_or_ogrnip", "online"},
          {"registration_address", "online"}, {"status", "online"}}},
        {"another legal form", INN_10, R"({"n": "АО «Банк»", "v": "ликвидировано"})",
         {{"short_name", "АО «Банк»"}, {"full_name", "АО «Банк»"}, {"status", "архив"}},
         {{"short_name", "local"}, {"full_name", "online"}, {"status", "online"}}},
    };
    use_register_search();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The list starts with the number 7, which is not an entry; it has to be skipped rather
        // than end the search or be taken as the result.
        register_site.route("/", HttpTestServer::json("{\"rows\": [7, " + c.row + "]}"));
        const ProviderResult r = lookup(c.inn);
        ASSERT_TRUE(r.success);
        EXPECT_TRUE(r.is_live);
        EXPECT_EQ(r.status, QStringLiteral("справочно"));
        EXPECT_EQ(r.result_text, QStringLiteral("Данные получены из официального веб-реестра ФНС. Перед применением "
                                                "проверьте наименование, статус и адрес."));
        // Both maps hold eight keys whatever the register sent; a field it did not supply is
        // present with an empty value.
        EXPECT_EQ(r.suggested_field_updates.size(), 8);
        EXPECT_EQ(r.field_sources.size(), 8);
        // A key missing from the expected map reads as an empty string, so this also checks the
        // fields that must stay empty. For "АО «Банк»" the type is absent from the expectation and
        // must therefore be empty, and so must its source.
        for (auto it = r.suggested_field_updates.cbegin(); it != r.suggested_field_updates.cend(); ++it) {
            EXPECT_EQ(it.value().toString(), c.fields.value(it.key()).toString()) << it.key().toStdString();
            EXPECT_EQ(r.field_sources.value(it.key()).toString(), c.sources.value(it.key()).toString())
                << it.key().toStdString();
        }
        // The entry is kept as received: the name with outer spaces stays untrimmed here although
        // the suggested full name is trimmed.
        EXPECT_EQ(r.normalized_values.value("registry_row").toMap(),
                  QJsonDocument::fromJson(c.row).object().toVariantMap());
        // A successful lookup has no failure stage, so the reference shows n/a in its place.
        EXPECT_TRUE(r.raw_reference.startsWith(register_site.url("/") + QStringLiteral(" | status=200 | stage=n/a")))
            << r.raw_reference.toStdString();
    }
}

TEST_F(EmployerRegistryProviderTest, EachFailureIsRepeatedOnlyWhereItMayBe) {
    struct Case {
        const char *why;
        HttpTestServer::Handler handler;
        // Attempts expected from the provider: 2 where a failure is worth one repeat, otherwise 1.
        int requests;
        QString stage;
        QString text;
        QString reason;
    };
    const QString general = QStringLiteral("Не удалось получить ответ от реестра.");
    const QString unavailable = QStringLiteral("Официальный онлайн-сервис временно недоступен.");
    // Only timeouts are tried a second time: 504, 408, silence, and an answer that trickles past
    // the deadline although bytes keep coming. A plain 500, a reset, or an unusable body is final.
    // The stage "connect" also appears for an array and an oversized body, so the exception class
    // is what tells them from a refused connection.
    const Case cases[] = {
        {"504 twice", HttpTestServer::answer(504, "Gateway Timeout", "busy"), 2, "http", unavailable, "HttpErrorStatus"},
        {"408 twice", HttpTestServer::answer(408, "Request Timed Out", ""), 2, "http", unavailable, "HttpErrorStatus"},
        {"500", HttpTestServer::answer(500, "Internal Server Error", "{}"), 1, "http", unavailable, "HttpErrorStatus"},
        {"silence", HttpTestServer::silent(), 2, "read",
         QStringLiteral("Официальный онлайн-сервис временно недоступен: истек таймаут ожидания."), "ReadTimeout"},
        {"trickle past the deadline", HttpTestServer::trickle(60, 100000), 2, "read",
         QStringLiteral("Официальный онлайн-сервис временно недоступен: истек таймаут ожидания."), "ReadTimeout"},
        // The toolkit itself sends the request once more when the peer drops it unanswered:
        // still one attempt of ours.
        {"reset while reading", HttpTestServer::reset(), 1, "tls/handshake",
         QStringLiteral("Официальный онлайн-сервис временно недоступен: соединение было прервано."), "ConnectionReset"},
        {"html", HttpTestServer::answer(200, "OK", "  <!DOCTYPE html><p>robot?</p>", "text/html"), 1,
         "anti-bot / unexpected html", general, "UnexpectedHtml"},
        {"blank", HttpTestServer::answer(200, "OK", " \r\n "), 1, "empty body", general, "EmptyBody"},
        {"not JSON", HttpTestServer::json("{rows: }"), 1, "parse",
         QStringLiteral("Не удалось получить ответ от реестра в ожидаемом формате."), "InvalidJson"},
        {"array", HttpTestServer::json("[]"), 1, "connect", general, "UnexpectedJsonValue"},
        {"over the cap", HttpTestServer::oversized(5 * 1024 * 1024, false), 1, "connect", general, "BodyTooLarge"},
    };
    use_register_search();
    // Without this the local explanation would be added to the text and the source name would be
    // the local one.
    assisted_fallback(false);
    set(QStringLiteral("provider_timeout_seconds"), QStringLiteral("4"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Needed for each row: the previous failure is still remembered, and the lookup would be
        // answered from that memory without reaching the server.
        AssistedEmployerRegistryProvider::reset_live_failure_memory_for_tests();
        // The server's list grows over the whole test, so the row is judged by the difference.
        const qsizetype before = register_site.requests().size();
        register_site.route("/", c.handler);
        QElapsedTimer timer;
        timer.start();
        const ProviderResult r = lookup(INN_10);
        // The limit comes to 1600 + 200 + 2000 = 3800 ms and covers the rows with two attempts as
        // well.
        EXPECT_LT(timer.elapsed(), 2 * 4 * 4 * 50 + 200 + 2000);
        // In the reset row the server may see more requests than the provider made, so only the
        // provider's own log is held to the count there.
        if (c.reason != QLatin1String("ConnectionReset")) EXPECT_EQ(register_site.requests().size() - before, c.requests);
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.source_name, QStringLiteral("ФНС ЕГРЮЛ/ЕГРИП"));
        EXPECT_EQ(r.result_text, c.text);
        EXPECT_EQ(r.fallback_reason, c.reason);
        const QVariantMap &d = r.diagnostics;
        EXPECT_EQ(d.value("failure_stage").toString(), c.stage);
        EXPECT_EQ(d.value("exception_class").toString(), c.reason);
        // Two requests mean one repeat, so the flag is true and the count is 1; a single request
        // gives false and 0.
        EXPECT_EQ(d.value("retry_attempted").toBool(), c.requests == 2);
        EXPECT_EQ(d.value("retry_count").toInt(), c.requests - 1);
        const QVariantList log = d.value("request_log").toList();
        EXPECT_EQ(log.size(), c.requests);
        // value() with a bad index returns an empty entry, so an empty log fails this comparison
        // instead of reading out of bounds.
        EXPECT_EQ(log.value(log.size() - 1).toMap().value("attempt").toInt(), c.requests);
        EXPECT_TRUE(r.raw_reference.contains(QStringLiteral(" | stage=") + c.stage)) << r.raw_reference.toStdString();
        EXPECT_TRUE(r.raw_reference.contains(QStringLiteral(" | ") + c.reason + QStringLiteral(": ")));
        // Remembered whatever the kind.
        const auto memory = AssistedEmployerRegistryProvider::live_failure_memory();
        EXPECT_EQ(memory.reason, c.reason);
        // Zero means that nothing is remembered; a positive value is the time until which lookups
        // are answered from the memory.
        EXPECT_GT(memory.until, 0);
    }
}

// A repeat that succeeds leaves its failed first attempt visible in the request log only; the
// top-level record describes the answer that was used.
TEST_F(EmployerRegistryProviderTest, ErrorAnswerIsLoggedButLeavesTheRecordsStatusKeys) {
    use_register_search();
    register_site.route("/", in_turn({HttpTestServer::answer(504, "Gateway Timeout", "upstream\nbusy"),
                                      HttpTestServer::json(ROWS_ROMASHKA)}));
    const ProviderResult r = lookup(INN_10);
    ASSERT_TRUE(r.success);
    // Stays false although the log has two attempts: the retry keys are set when the lookup ends
    // in failure, as in the table test above.
    EXPECT_EQ(r.diagnostics.value("retry_attempted"), false);
    EXPECT_EQ(r.diagnostics.value("retry_count"), 0);
    const QVariantList log = r.diagnostics.value("request_log").toList();
    ASSERT_EQ(log.size(), 2);
    const QVariantMap first = log.at(0).toMap();
    EXPECT_EQ(first.value("attempt"), 1);
    EXPECT_EQ(first.value("http_status_code"), 504);
    // The line break in the body is turned into a space, so the preview stays on one line.
    EXPECT_EQ(first.value("body_preview"), QStringLiteral("upstream busy"));
    EXPECT_EQ(first.value("error_class"), QStringLiteral("HttpErrorStatus"));
    // An attempt that got an HTTP status has an error class but no stage in its log entry; a
    // refused connection, tested below, does have one.
    EXPECT_FALSE(first.contains("failure_stage"));
    EXPECT_EQ(log.at(1).toMap().value("attempt"), 2);
    EXPECT_FALSE(log.at(1).toMap().contains("error_class"));
    EXPECT_EQ(r.diagnostics.value("http_status_code"), 200);
    EXPECT_EQ(r.diagnostics.value("redirect_chain").toList().size(), 0);
}

TEST_F(EmployerRegistryProviderTest, ConnectionFailuresAreNotRepeated) {
    use_register_search();
    assisted_fallback(false);
    // Nothing listens on this port, so the connection is refused at once and no timeout is
    // involved.
    set_tax_service_addresses_for_tests(
        TaxServiceAddresses{QStringLiteral("http://127.0.0.1:%1/").arg(closed_local_port()), MANUAL_SEARCH_URL});
    const ProviderResult r = lookup(INN_10);
    EXPECT_EQ(r.result_text, QStringLiteral("Не удалось получить ответ от реестра."));
    EXPECT_EQ(r.fallback_reason, QStringLiteral("ConnectionRefused"));
    EXPECT_EQ(r.diagnostics.value("failure_stage"), QStringLiteral("connect"));
    const QVariantList log = r.diagnostics.value("request_log").toList();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.first().toMap().value("failure_stage"), QStringLiteral("connect"));
    // No answer arrived, so the status key is left out rather than set to 0.
    EXPECT_FALSE(log.first().toMap().contains("http_status_code"));
}

TEST_F(EmployerRegistryProviderTest, TlsFailureIsNotRepeated) {
    use_register_search();
    assisted_fallback(false);
    // A peer that speaks no TLS where TLS is expected: the handshake fails.
    register_site.greet_and_close("HTTP/1.1 400 Bad Request\r\n\r\n");
    // The address says https but points to the server that was just told to speak plain HTTP, so
    // the TCP connection succeeds and only the handshake can fail.
    set_tax_service_addresses_for_tests(
        TaxServiceAddresses{QStringLiteral("https://127.0.0.1:%1/").arg(register_site.port()), MANUAL_SEARCH_URL});
    const ProviderResult r = lookup(INN_10);
    EXPECT_EQ(r.result_text, QStringLiteral("Официальный онлайн-сервис временно недоступен: не удалось завершить "
                                            "защищенное соединение."));
    EXPECT_EQ(r.fallback_reason, QStringLiteral("TlsFailure"));
    EXPECT_EQ(r.diagnostics.value("failure_stage"), QStringLiteral("tls/handshake"));
    EXPECT_EQ(r.diagnostics.value("request_log").toList().size(), 1);
}

TEST_F(EmployerRegistryProviderTest, RedirectedAnswerIsRecordedInTheChain) {
    use_register_search();
    // 307 requires the client to repeat the same method and body at the new address; after a 302
    // many clients switch to GET, and the form would be lost.
    register_site.route("/", HttpTestServer::redirect(register_site.url("/moved"), 307));
    register_site.route("/moved", HttpTestServer::json(ROWS_ROMASHKA));
    const ProviderResult r = lookup(INN_10);
    ASSERT_TRUE(r.success);
    EXPECT_EQ(register_site.requests().last().method, "POST");
    EXPECT_EQ(register_site.requests().last().body, "query=7707083893&page=&region=&PreventChromeAutocomplete=");
    EXPECT_EQ(r.diagnostics.value("final_url"), register_site.url("/moved"));
    const QVariantList chain = r.diagnostics.value("redirect_chain").toList();
    ASSERT_EQ(chain.size(), 1);
    EXPECT_EQ(chain.first().toMap(), (QVariantMap{{"from", register_site.url("/")}, {"to", register_site.url("/moved")}}));
    // The reference names the address that gave the answer, not the one first asked.
    EXPECT_TRUE(r.raw_reference.startsWith(register_site.url("/moved") + QStringLiteral(" | status=200")));
}

TEST_F(EmployerRegistryProviderTest, FailureIsRememberedForFortyFiveSecondsOfTheClock) {
    use_register_search();
    assisted_fallback(false);
    // An HTML page with status 200 counts as a failure, so it is remembered just like a network
    // error.
    register_site.route("/", HttpTestServer::answer(200, "OK", "<html>captcha</html>", "text/html"));
    ASSERT_EQ(lookup(INN_10).fallback_reason, QStringLiteral("UnexpectedHtml"));
    ASSERT_EQ(register_site.requests().size(), 1);

    // One second short of the limit, so the memory must still apply.
    advance_clock(44);
    const ProviderResult cached = lookup(INN_10);
    EXPECT_EQ(register_site.requests().size(), 1); // no request
    EXPECT_FALSE(cached.success);
    EXPECT_EQ(cached.result_text, QStringLiteral("Официальный онлайн-сервис временно недоступен. Повторная "
                                                 "онлайн-попытка будет выполнена позже."));
    // The original reason is repeated, not a separate one for the memory; negative_cache_hit and
    // the stage are what show that no request was made.
    EXPECT_EQ(cached.fallback_reason, QStringLiteral("UnexpectedHtml"));
    EXPECT_EQ(cached.raw_reference, register_site.url("/") + QStringLiteral(" | cached_failure: unexpected_html_response"));
    EXPECT_EQ(cached.diagnostics.value("negative_cache_hit"), true);
    EXPECT_EQ(cached.diagnostics.value("failure_stage"), QStringLiteral("negative cache"));
    EXPECT_EQ(cached.diagnostics.value("connect_timeout_seconds"), 12);
    EXPECT_EQ(cached.diagnostics.value("exception_message"), QStringLiteral("unexpected_html_response"));

    // Turning the fallback on does not clear the memory. The same remembered failure now yields a
    // local result, still without a request.
    assisted_fallback(true);
    const ProviderResult local = lookup(INN_10);
    EXPECT_TRUE(local.success);
    EXPECT_TRUE(local.result_text.startsWith(QStringLiteral("Официальный онлайн-сервис временно недоступен. "
                                                            "Повторная онлайн-попытка будет выполнена позже.\n\n")));
    EXPECT_TRUE(local.result_text.endsWith(TEXT_OTHER_TAIL + SENTENCE_10));
    EXPECT_EQ(local.diagnostics.value("negative_cache_hit"), true);
    EXPECT_EQ(register_site.requests().size(), 1);

    // A lookup inside the 45 seconds neither extends nor clears the memory.
    advance_clock(2);
    // 44 + 2 = 46 seconds have passed since the failure, so the next lookup goes online again and
    // finds a usable entry.
    register_site.route("/", HttpTestServer::json(ROWS_ROMASHKA));
    const ProviderResult again = lookup(INN_10);
    EXPECT_TRUE(again.is_live);
    EXPECT_EQ(register_site.requests().size(), 2);
    // Success wipes the memory entirely, both the time and the reason.
    EXPECT_EQ(AssistedEmployerRegistryProvider::live_failure_memory().until, 0);
    EXPECT_TRUE(AssistedEmployerRegistryProvider::live_failure_memory().reason.isEmpty());
}

TEST_F(EmployerRegistryProviderTest, TokenWithoutRowsTwiceIsRememberedAsEmptyResponse) {
    use_register_search();
    register_site.route("/", HttpTestServer::json(R"({"rows": [], "t": "tok"})"));
    // A string in rows is not an entry, so the provider treats this answer like an empty list and
    // asks once more before giving up.
    register_site.fallback(HttpTestServer::json(R"({"rows": ["not an entry"]})"));
    const ProviderResult r = lookup(INN_12);
    EXPECT_EQ(register_site.requests().size(), 3);
    // Fallback on: the local result, with the register's text first.
    EXPECT_TRUE(r.success);
    // This reason shares its explanation with the server code egrul_error.
    EXPECT_EQ(r.fallback_reason, QStringLiteral("empty_response"));
    EXPECT_EQ(r.result_text,
              QStringLiteral("По ИНН не удалось получить запись из официального реестра ФНС.\n\nОфициальный источник "
                             "ФНС временно недоступен или не вернул подтвержденный ответ. Локально можно определить "
                             "только тип работодателя по формату ИНН.") +
                  SENTENCE_12);
    EXPECT_EQ(r.diagnostics.value("failure_stage"), QStringLiteral("empty body"));
    EXPECT_EQ(AssistedEmployerRegistryProvider::live_failure_memory().reason, QStringLiteral("empty_response"));

    // No rows and no token: no result request at all.
    AssistedEmployerRegistryProvider::reset_live_failure_memory_for_tests();
    register_site.route("/", HttpTestServer::json(R"({"rows": []})"));
    lookup(INN_12);
    // Only the search was added to the earlier three. The reset above is needed for that: the
    // remembered empty_response would otherwise have kept the count at 3.
    EXPECT_EQ(register_site.requests().size(), 4);
}

} // namespace
