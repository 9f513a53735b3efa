/*
 * Runs the HTTP client against scripted local servers and checks how each exchange is classified,
 * how long it takes and what the response carries. Most tests register routes on the fixture's
 * server, build a request with the same short limits and change only the field under test, then
 * send it and inspect both the response and the requests the server recorded. Failures are
 * described by a kind and a phase, while an HTTP error status counts as a completed exchange. The
 * tests at the end cover the helpers for loopback hosts, form encoding and failure names, which
 * need no server.
 */
#include "platform/http_client.h"

#include "platform/http_test_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// The deadline has to stay well above the single wait. A silent peer then ends at about 600 ms
// through the read timeout, while a peer that keeps sending small pieces ends at 1500 ms through
// the deadline, and the two can be told apart by elapsed time.
constexpr int WAIT_MS = 600;
constexpr int DEADLINE_MS = 1500;
constexpr qint64 CAP = 4096;
// Slack for a loaded machine on top of a bound.
constexpr int SLACK_MS = 1500;

// Gives every request the same tight limits, so a test that needs longer waits or a larger cap
// must override them after this call. The User-Agent is checked again in the POST test.
HttpRequest request_to(const QString &url) {
    HttpRequest request;
    request.url = QUrl(url);
    request.headers = {{"User-Agent", "Kadrion-Test/1"}};
    request.connect_timeout_ms = WAIT_MS;
    request.read_timeout_ms = WAIT_MS;
    request.overall_deadline_ms = DEADLINE_MS;
    request.body_cap = CAP;
    return request;
}

struct Timed {
    HttpResponse response;
    qint64 elapsed_ms;
};

Timed timed_send(const HttpRequest &request) {
    QElapsedTimer timer;
    timer.start();
    // The response is stored before the timer is read, so the time covers the whole exchange.
    HttpResponse response = http_send(request);
    return {response, timer.elapsed()};
}

// A size line of /proc/self/status ("VmHWM", "VmRSS") in bytes; -1 where there is none.
qint64 process_memory(const QByteArray &key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // Including the colon in the match keeps a key from also matching a longer name that
        // begins with it.
        if (!line.startsWith(key + ':')) continue;
        // For "VmHWM:   5120 kB" the rest of the line simplifies to "5120 kB", the first field is
        // 5120, and the result is 5120 * 1024 = 5242880 bytes.
        const QList<QByteArray> fields = line.mid(key.size() + 1).simplified().split(' ');
        return fields.value(0).toLongLong() * 1024;
    }
    return -1;
}

// Lowers the peak the kernel reports to the present size; false where that is not allowed.
bool reset_peak_memory() {
    QFile clear_refs(QStringLiteral("/proc/self/clear_refs"));
    return clear_refs.open(QIODevice::WriteOnly) && clear_refs.write("5") == 1;
}

// A new server is built for each test, so routes and recorded requests never carry over from one
// test to another. Without a listening server no address would be usable, hence the fatal
// assertion.
class HttpClientTest : public ::testing::Test {
protected:
    HttpTestServer server;
    void SetUp() override { ASSERT_TRUE(server.listening()); }
};

// Every scripted behaviour of the peer ends within its bound, with the kind and phase
// the callers classify by.
TEST_F(HttpClientTest, EachBehaviourEndsWithinItsBoundAndIsClassified) {
    server.route("/ok", HttpTestServer::json(R"({"version": "1.0"})"));
    server.route("/moved", HttpTestServer::redirect(server.url("/ok")));
    server.route("/loop", HttpTestServer::redirect(server.url("/loop")));
    server.route("/broken", HttpTestServer::answer(500, "Internal Server Error", "trace: boom", "text/plain"));
    server.route("/silent", HttpTestServer::silent());
    server.route("/reset", HttpTestServer::reset());
    server.route("/trickle", HttpTestServer::trickle(50));
    server.route("/big-announced", HttpTestServer::oversized(CAP * 4, true));
    server.route("/big-streamed", HttpTestServer::oversized(CAP * 64, false));
    // Headers announcing more than the cap, and no body: only the headers can end it in time.
    server.route("/big-withheld", [](QTcpSocket *socket, const RecordedHttpRequest &) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 209715200\r\n\r\n");
        socket->flush();
    });
    // One byte over the cap, unannounced: it tends to arrive with the end of the reply.
    server.route("/just-over", HttpTestServer::oversized(CAP + 1, false));
    const quint16 closed = closed_local_port();
    // This peer answers in plain text, so an https request to it fails in the TLS handshake. That
    // counts as the connect phase, and no status is ever received.
    HttpTestServer plain;
    plain.greet_and_close("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");

    // status is the last one received before the exchange ended: 0 if no headers came, 200 when
    // the body broke a limit, 302 for the redirect loop. bound_ms is the limit expected to end the
    // case, without slack.
    struct Case {
        const char *name;
        QString url;
        FailureKind failure;
        FailurePhase phase;
        int status;
        qint64 bound_ms;
    };
    const Case cases[] = {
        {"ok", server.url("/ok"), FailureKind::None, FailurePhase::None, 200, WAIT_MS},
        {"redirect", server.url("/moved"), FailureKind::None, FailurePhase::None, 200, WAIT_MS},
        {"server error", server.url("/broken"), FailureKind::None, FailurePhase::None, 500, WAIT_MS},
        {"closed port", QStringLiteral("http://127.0.0.1:%1/x").arg(closed), FailureKind::Refused,
         FailurePhase::Connect, 0, WAIT_MS},
        {"silent", server.url("/silent"), FailureKind::Timeout, FailurePhase::Read, 0, 2 * WAIT_MS},
        {"reset", server.url("/reset"), FailureKind::Reset, FailurePhase::Read, 0, WAIT_MS},
        {"trickle", server.url("/trickle"), FailureKind::Timeout, FailurePhase::Read, 200, DEADLINE_MS},
        {"announced too large", server.url("/big-announced"), FailureKind::BodyTooLarge, FailurePhase::Read, 200,
         WAIT_MS},
        {"announced too large, body withheld", server.url("/big-withheld"), FailureKind::BodyTooLarge,
         FailurePhase::Read, 200, WAIT_MS},
        {"streamed too large", server.url("/big-streamed"), FailureKind::BodyTooLarge, FailurePhase::Read, 200,
         WAIT_MS},
        {"just over the cap", server.url("/just-over"), FailureKind::BodyTooLarge, FailurePhase::Read, 200,
         WAIT_MS},
        {"redirect loop", server.url("/loop"), FailureKind::TooManyRedirects, FailurePhase::Read, 302, DEADLINE_MS},
        {"tls to a plain server", QStringLiteral("https://127.0.0.1:%1/ok").arg(plain.port()), FailureKind::Tls,
         FailurePhase::Connect, 0, WAIT_MS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Timed timed = timed_send(request_to(c.url));
        const HttpResponse &r = timed.response;
        EXPECT_EQ(r.failure, c.failure) << r.message.toStdString();
        EXPECT_EQ(r.phase, c.phase);
        EXPECT_EQ(r.status, c.status);
        // Only the upper bound is checked here, for example 600 + 1500 = 2100 ms for a reset. That
        // the deadline does not strike too early is checked in the trickle test.
        EXPECT_LT(timed.elapsed_ms, c.bound_ms + SLACK_MS);
        // A message is present exactly when the exchange failed, so the 500 answer has none.
        EXPECT_EQ(r.failed(), !r.message.isEmpty());
    }
}

// A peer that streams faster than the reader takes it must not pile the answer up in
// memory: the exchange stops as soon as the cap is passed, or at the headers when they
// announce more than the cap.
TEST_F(HttpClientTest, AFloodIsCutAtTheCapWithoutPilingUpInMemory) {
    if (process_memory("VmHWM") < 0) GTEST_SKIP() << "no /proc/self/status here";
    constexpr qint64 cap = 1024 * 1024;
    // The toolkit's own buffers and the allocator's slack come on top of the cap.
    constexpr qint64 allowed_growth = 8 * cap + 16 * 1024 * 1024;
    // How far a reader falls behind depends on the scheduler: a few rounds each.
    constexpr int rounds = 3;
    // declared_length matters only for the Declared framing; the chunked answer announces no
    // length and passes 0.
    struct Case {
        const char *name;
        FloodingHttpPeer::Framing framing;
        qint64 declared_length;
    };
    const Case cases[] = {
        {"endless chunked answer", FloodingHttpPeer::Framing::Chunked, 0},
        {"200 MB announced", FloodingHttpPeer::Framing::Declared, 200 * 1024 * 1024},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool peak_reset = reset_peak_memory();
        // After a successful reset the peak starts from the present resident size, so VmRSS is the
        // baseline. Without the reset the old peak remains, and only growth beyond it can be
        // measured.
        const qint64 before = process_memory(peak_reset ? "VmRSS" : "VmHWM");
        for (int round = 0; round < rounds; ++round) {
            FloodingHttpPeer peer(c.framing, c.declared_length);
            HttpRequest request = request_to(peer.url("/flood"));
            request.body_cap = cap;
            // These limits are far looser than the usual ones, so that on a slow machine the cap
            // still ends the exchange and not a timeout.
            request.read_timeout_ms = 5000;
            request.overall_deadline_ms = 20000;
            const HttpResponse response = http_send(request);
            EXPECT_EQ(response.failure, FailureKind::BodyTooLarge) << response.message.toStdString();
            EXPECT_EQ(response.phase, FailurePhase::Read);
            // A body cut at the cap is dropped, not handed over in part.
            EXPECT_TRUE(response.body.isEmpty());
        }
        // The peak covers all rounds of this case. The allowance is 8 + 16 = 24 MiB, far below the
        // 200 MiB announced, so an answer collected in full would fail the check.
        const qint64 growth = process_memory("VmHWM") - before;
        EXPECT_LT(growth, allowed_growth) << "the peak grew by " << growth / (1024 * 1024) << " MiB";
    }
}

TEST_F(HttpClientTest, TrickleIsCutByTheOverallDeadlineNotBeforeIt) {
    // One byte every 50 ms never lets the 600 ms wait expire: only the deadline ends it.
    server.route("/trickle", HttpTestServer::trickle(50));
    const Timed timed = timed_send(request_to(server.url("/trickle")));
    EXPECT_EQ(timed.response.failure, FailureKind::Timeout);
    // The 50 ms tolerate a timer firing slightly early. The remaining 1450 ms are still well above
    // the 600 ms read wait, so a read timeout could not pass for the deadline.
    EXPECT_GE(timed.elapsed_ms, DEADLINE_MS - 50);
    EXPECT_TRUE(timed.response.body.isEmpty());
}

TEST_F(HttpClientTest, AnswersCarryStatusHeadersBodyAndFinalAddress) {
    server.route("/moved", HttpTestServer::redirect(server.url("/final")));
    server.route("/final", HttpTestServer::json(R"({"a": 1})"));
    server.route("/broken", HttpTestServer::answer(500, "Internal Server Error", "trace: boom", "text/plain"));

    const HttpResponse moved = http_send(request_to(server.url("/moved")));
    ASSERT_TRUE(moved.ok()) << moved.message.toStdString();
    EXPECT_EQ(moved.final_url, QUrl(server.url("/final")));
    ASSERT_EQ(moved.redirects.size(), 1);
    EXPECT_EQ(moved.redirects.first().first, QUrl(server.url("/moved")));
    EXPECT_EQ(moved.redirects.first().second, QUrl(server.url("/final")));
    EXPECT_EQ(moved.body, QByteArray(R"({"a": 1})"));
    EXPECT_EQ(moved.content_type, QByteArray("application/json; charset=utf-8"));

    // A 500 answer is neither failed() nor ok(): the exchange completed and its body and reason
    // are kept, but the status is no success.
    const HttpResponse broken = http_send(request_to(server.url("/broken")));
    EXPECT_FALSE(broken.failed());
    EXPECT_FALSE(broken.ok());
    EXPECT_EQ(broken.status, 500);
    EXPECT_EQ(broken.reason, QStringLiteral("Internal Server Error"));
    EXPECT_EQ(broken.body, QByteArray("trace: boom"));
    bool has_length = false;
    // Header names are compared without case, as HTTP requires; "trace: boom" is 11 bytes long.
    for (const auto &[name, value] : broken.headers)
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) has_length = value == "11";
    EXPECT_TRUE(has_length);
}

TEST_F(HttpClientTest, PostSendsMethodHeadersAndBody) {
    server.route("/submit", HttpTestServer::json("{}"));
    HttpRequest request = request_to(server.url("/submit"));
    request.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    request.headers.append(std::pair<QByteArray, QByteArray>("X-Request-Id", "abc"));
    // The keys are deliberately out of alphabetical order: the server must see these exact bytes,
    // so parsing and rewriting the JSON on the way would show.
    request.body = R"({"b": 2, "a": 1})";
    HttpClient client;
    const HttpResponse response = client.post(request);
    ASSERT_TRUE(response.ok()) << response.message.toStdString();
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedHttpRequest &seen = server.requests().first();
    EXPECT_EQ(seen.method, QByteArray("POST"));
    EXPECT_EQ(seen.body, request.body);
    EXPECT_EQ(seen.header("User-Agent"), QByteArray("Kadrion-Test/1"));
    EXPECT_EQ(seen.header("X-Request-Id"), QByteArray("abc"));
}

TEST_F(HttpClientTest, SameOriginPolicyKeepsASecretHeaderFromAnotherOrigin) {
    // A second listening server has its own address and therefore counts as another origin.
    HttpTestServer other;
    other.route("/elsewhere", HttpTestServer::json("{}"));
    server.route("/cross", HttpTestServer::redirect(other.url("/elsewhere")));

    HttpRequest request = request_to(server.url("/cross"));
    request.headers.append(std::pair<QByteArray, QByteArray>("Authorization", "Bearer secret-token"));
    request.same_origin_redirects_only = true;
    const HttpResponse refused = http_send(request);
    EXPECT_EQ(refused.failure, FailureKind::InsecureRedirect);
    // The redirect must be refused before the target is contacted, since a request that arrived
    // there could already carry the header.
    EXPECT_TRUE(other.requests().isEmpty());
    EXPECT_FALSE(refused.message.contains(QStringLiteral("secret-token")));

    // The same request with the policy off follows the redirect, which shows that the policy alone
    // caused the refusal.
    request.same_origin_redirects_only = false;
    const HttpResponse followed = http_send(request);
    EXPECT_TRUE(followed.ok()) << followed.message.toStdString();
    EXPECT_EQ(followed.final_url, QUrl(other.url("/elsewhere")));
}

TEST_F(HttpClientTest, AddressesOutsideTheRulesAreRefusedBeforeConnecting) {
    struct Case {
        const char *name;
        QString url;
        bool secure_only;
        FailureKind failure;
    };
    // The same remote address appears twice: with secure_only it is rejected by the rules, without
    // it the lookup fails, because names under .invalid never resolve. Loopback is exempt from the
    // https rule. Its path has no route, yet any answer from the server counts as no failure,
    // whatever the status.
    const Case cases[] = {
        {"ftp", QStringLiteral("ftp://127.0.0.1/file"), false, FailureKind::InvalidAddress},
        {"relative", QStringLiteral("/data/latest-release.json"), false, FailureKind::InvalidAddress},
        {"no host", QStringLiteral("http:///x"), false, FailureKind::InvalidAddress},
        {"plain http to a remote host", QStringLiteral("http://kadrion.invalid/x"), true,
         FailureKind::InvalidAddress},
        {"unresolved name", QStringLiteral("http://kadrion.invalid/x"), false, FailureKind::HostNotFound},
        {"plain http to loopback", server.url("/missing"), true, FailureKind::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request = request_to(c.url);
        request.secure_transport_only = c.secure_only;
        const HttpResponse response = http_send(request);
        EXPECT_EQ(response.failure, c.failure) << response.message.toStdString();
        if (c.failure != FailureKind::None) {
            EXPECT_EQ(response.phase, FailurePhase::Connect);
        }
    }
    // Nothing refused by the rules reached the server; only the loopback request did.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(HttpClientTest, CancelFlagStopsASilentExchangeAtOnce) {
    server.route("/silent", HttpTestServer::silent());
    HttpRequest request = request_to(server.url("/silent"));
    // Both limits lie far beyond the time allowed below, so only the flag can end the exchange in
    // time.
    request.read_timeout_ms = 20000;
    request.overall_deadline_ms = 60000;
    request.cancel = make_http_cancel_flag();
    const HttpCancelFlag cancel = request.cancel;
    // The timer fires in this thread, so it can run only if http_send processes events while it
    // waits. The lambda keeps its own copy of the handle, and both refer to the same flag.
    QTimer::singleShot(200, [cancel] { cancel->store(true); });

    const Timed timed = timed_send(request);
    EXPECT_EQ(timed.response.failure, FailureKind::Cancelled);
    EXPECT_LT(timed.elapsed_ms, 200 + SLACK_MS);

    // A flag set before the call stops it before anything is sent.
    const auto requests_before = server.requests().size();
    // The flag is still set from the first exchange, so the request is reused unchanged.
    const HttpResponse again = http_send(request);
    EXPECT_EQ(again.failure, FailureKind::Cancelled);
    EXPECT_EQ(server.requests().size(), requests_before);
}

TEST(HttpLoopbackTest, RecognisesLoopbackHostsOnly) {
    struct Case {
        const char *host;
        bool loopback;
    };
    // The whole 127.x.x.x range counts, and the name is matched without case but in full:
    // localhost.example only begins like it. An empty host is not loopback.
    const Case cases[] = {{"127.0.0.1", true}, {"127.8.9.10", true}, {"::1", true},
                          {"localhost", true}, {"LOCALHOST", true}, {"10.0.0.1", false},
                          {"128.0.0.1", false}, {"localhost.example", false}, {"", false}};
    for (const Case &c : cases) EXPECT_EQ(is_loopback_host(QString::fromLatin1(c.host)), c.loopback) << c.host;
}

} // namespace

TEST(HttpFormEncodeTest, FollowsTheFormRulesNotTheQueryRules) {
    // Pairs keep their order, and a null value still writes its name and the equals sign.
    EXPECT_EQ(form_encode({{QStringLiteral("query"), QStringLiteral("7707083893")},
                           {QStringLiteral("page"), QString()},
                           {QStringLiteral("region"), QString()},
                           {QStringLiteral("PreventChromeAutocomplete"), QString()}}),
              QByteArray("query=7707083893&page=&region=&PreventChromeAutocomplete="));
    // A blank is "+", a "+" is %2B, and "&", "=", Cyrillic are encoded in UTF-8.
    EXPECT_EQ(form_encode({{QStringLiteral("a b"), QStringLiteral("1+1=2 & ООО")}}),
              QByteArray("a+b=1%2B1%3D2+%26+%D0%9E%D0%9E%D0%9E"));
    EXPECT_EQ(form_encode({}), QByteArray());
}

TEST(HttpFailureNameTest, EveryKindHasANameAndTimeOutsTellTheirPhase) {
    EXPECT_EQ(failure_kind_name(FailureKind::Timeout, FailurePhase::Connect), QStringLiteral("ConnectTimeout"));
    EXPECT_EQ(failure_kind_name(FailureKind::Timeout, FailurePhase::Read), QStringLiteral("ReadTimeout"));
    EXPECT_EQ(failure_kind_name(FailureKind::Reset, FailurePhase::Read), QStringLiteral("ConnectionReset"));
    EXPECT_EQ(failure_kind_name(FailureKind::Other, FailurePhase::Read), QStringLiteral("NetworkFailure"));
    QSet<QString> names;
    // This list is kept by hand: a new kind must be added here and the expected count raised. The
    // phase is fixed to Read, because a timeout has a different name in each phase.
    for (FailureKind kind : {FailureKind::None, FailureKind::Timeout, FailureKind::Refused, FailureKind::HostNotFound,
                             FailureKind::Reset, FailureKind::Tls, FailureKind::TooManyRedirects,
                             FailureKind::InsecureRedirect, FailureKind::BodyTooLarge, FailureKind::InvalidAddress,
                             FailureKind::Cancelled, FailureKind::Other}) {
        const QString name = failure_kind_name(kind, FailurePhase::Read);
        EXPECT_FALSE(name.isEmpty());
        // The employer lookup words its texts by reason: a kind must not read as one of its codes.
        EXPECT_FALSE(name.startsWith(QStringLiteral("server_"))) << name.toStdString();
        EXPECT_FALSE(name.endsWith(QStringLiteral("_error"))) << name.toStdString();
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 11); // None and Other share the catch-all name
}
