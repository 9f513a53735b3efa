/*
 * Runs an HTTP exchange to its end while the caller waits in a local event loop. send first turns
 * away unusable addresses and cancelled requests, then starts a reply whose signals and three
 * timers share the local variables of that call. The first limit to be broken is recorded as the
 * exchange's own failure and aborts the reply; a finished reply ends the loop, whatever the cause.
 * Only then are status, headers, failure and body put into the response. get, post and http_send
 * all go through send, and one process-wide flag can cancel every exchange.
 */
#include "platform/http_client.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// Setting an atomic flag does not wake an event loop, so a waiting exchange looks at the flags at
// this interval.
constexpr int CANCEL_POLL_INTERVAL_MS = 20;
// Most bytes of an answer the toolkit holds for us before it stops reading from the
// connection. Unbounded by default, and the toolkit reads on a thread of its own, so a
// fast peer could pile up far more than any cap before the cap is ever looked at.
constexpr qint64 READ_BUFFER_BYTES = 64 * 1024;

// Nothing sets this back to false: once raised, it also stops every later send in the process.
std::atomic_bool g_all_cancelled{false};

const QString WAIT_TIMEOUT_TEXT = QStringLiteral("Истекло время ожидания ответа сервера");
const QString DEADLINE_TEXT = QStringLiteral("Превышено общее время обмена с сервером");
const QString BODY_TOO_LARGE_TEXT = QStringLiteral("Ответ сервера слишком большой");
const QString CANCELLED_TEXT = QStringLiteral("Запрос прерван");
const QString INVALID_ADDRESS_TEXT = QStringLiteral("Адрес не поддерживается");
const QString INSECURE_ADDRESS_TEXT = QStringLiteral("Адрес без защищенного соединения не допускается");

// The errors Qt reports for an answer that arrived with an HTTP error status.
bool is_http_status_error(QNetworkReply::NetworkError error) {
    // These are Qt's error numbers, not HTTP statuses: a 404 is reported as ContentNotFoundError,
    // 203, and a 500 as InternalServerError, 401. Protocol errors such as ProtocolUnknownError,
    // 301, lie outside both ranges and stay failures.
    const int code = int(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

// Used only when send did not end the exchange itself, so the error left by its own abort is not
// translated here. Errors without a case of their own become Other.
FailureKind kind_of(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return FailureKind::Refused;
    case QNetworkReply::HostNotFoundError:
        return FailureKind::HostNotFound;
    case QNetworkReply::RemoteHostClosedError:
        return FailureKind::Reset;
    case QNetworkReply::TimeoutError:
        return FailureKind::Timeout;
    case QNetworkReply::SslHandshakeFailedError:
        return FailureKind::Tls;
    case QNetworkReply::TooManyRedirectsError:
        return FailureKind::TooManyRedirects;
    case QNetworkReply::InsecureRedirectError:
        return FailureKind::InsecureRedirect;
    case QNetworkReply::ProtocolUnknownError:
        return FailureKind::InvalidAddress;
    default:
        return FailureKind::Other;
    }
}

// Qt names the address in some of its messages; the path or query may hold a token.
QString without_addresses(QString message, const QList<QUrl> &urls) {
    for (const QUrl &url : urls) {
        if (url.isEmpty()) continue;
        const QString origin = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                            QUrl::RemoveUserInfo)
                                   .toString();
        // The message may spell the address in full, in display form without the password, or
        // percent-encoded, so each form is looked for.
        for (const QString &form : {url.toString(), url.toDisplayString(), QString::fromLatin1(url.toEncoded())})
            if (!form.isEmpty()) message.replace(form, origin);
    }
    return message;
}

// Builds the answer for a request that is never sent, hence the Connect phase and a status of 0.
// send reuses it for early cancels and then replaces the kind.
HttpResponse refused_address(const HttpRequest &request, const QString &message) {
    HttpResponse response;
    response.final_url = request.url;
    response.failure = FailureKind::InvalidAddress;
    response.phase = FailurePhase::Connect;
    response.message = message;
    return response;
}

} // namespace

bool is_loopback_host(const QString &host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    if (!address.setAddress(host)) return false;
    return address.isLoopback();
}

// The phase matters only for a time-out; any phase other than Connect gives ReadTimeout.
QString failure_kind_name(FailureKind kind, FailurePhase phase) {
    switch (kind) {
    case FailureKind::Timeout:
        return phase == FailurePhase::Connect ? QStringLiteral("ConnectTimeout") : QStringLiteral("ReadTimeout");
    case FailureKind::Refused:
        return QStringLiteral("ConnectionRefused");
    case FailureKind::HostNotFound:
        return QStringLiteral("HostNotFound");
    case FailureKind::Reset:
        return QStringLiteral("ConnectionReset");
    case FailureKind::Tls:
        return QStringLiteral("TlsFailure");
    case FailureKind::TooManyRedirects:
        return QStringLiteral("TooManyRedirects");
    case FailureKind::InsecureRedirect:
        return QStringLiteral("InsecureRedirect");
    case FailureKind::BodyTooLarge:
        return QStringLiteral("BodyTooLarge");
    case FailureKind::InvalidAddress:
        return QStringLiteral("InvalidAddress");
    case FailureKind::Cancelled:
        return QStringLiteral("Cancelled");
    case FailureKind::None:
    case FailureKind::Other:
        break;
    }
    return QStringLiteral("NetworkFailure");
}

QByteArray form_encode(const QList<std::pair<QString, QString>> &fields) {
    // QUrlQuery follows the rules of a query, not of a form: it writes a blank as %20
    // and leaves "+" alone, which the server would read back as a blank.
    const auto encode = [](const QString &text) { return QUrl::toPercentEncoding(text).replace("%20", "+"); };
    // The name "a b" with the value "1+1" becomes a+b=1%2B1: the plus is already encoded when
    // blanks are turned into pluses, so the two stay distinct.
    QByteArray out;
    for (const auto &[name, value] : fields) {
        // Every field adds at least "=", so out is empty only before the first field.
        if (!out.isEmpty()) out += '&';
        out += encode(name) + '=' + encode(value);
    }
    return out;
}

HttpClient::HttpClient() : m_manager(std::make_unique<QNetworkAccessManager>()) {}

HttpClient::~HttpClient() = default;

// The request is taken by value, so overwriting the method leaves the caller's copy alone.
HttpResponse HttpClient::get(HttpRequest request) {
    request.method = "GET";
    return send(request);
}

HttpResponse HttpClient::post(HttpRequest request) {
    request.method = "POST";
    return send(request);
}

HttpResponse HttpClient::send(const HttpRequest &request) {
    const QUrl &url = request.url;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return refused_address(request, INVALID_ADDRESS_TEXT);
    if (request.secure_transport_only && scheme == QLatin1String("http") && !is_loopback_host(url.host()))
        return refused_address(request, INSECURE_ADDRESS_TEXT);
    // The request's own flag is optional and may be null. The same test runs here before sending
    // and later on every tick of the cancel timer.
    const auto cancel_requested = [&request] {
        return g_all_cancelled.load() || (request.cancel && request.cancel->load());
    };
    if (cancel_requested()) {
        HttpResponse response = refused_address(request, CANCELLED_TEXT);
        response.failure = FailureKind::Cancelled;
        return response;
    }

    QNetworkRequest network_request(url);
    // The wider policy still follows redirects to other hosts but refuses a step from https down
    // to http.
    network_request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                 request.same_origin_redirects_only ? QNetworkRequest::SameOriginRedirectPolicy
                                                                    : QNetworkRequest::NoLessSafeRedirectPolicy);
    // A negative limit counts as 0, which allows no redirect.
    network_request.setMaximumRedirectsAllowed(std::max(0, request.max_redirects));
    network_request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    network_request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // HTTP/1.1 only: over HTTP/2 the toolkit keeps taking data whether or not it is read,
    // so the read buffer below would no longer hold a fast peer back.
    network_request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Our own timers bound the waits; Qt's would end the exchange as "cancelled".
    network_request.setTransferTimeout(0);
    for (const auto &[name, value] : request.headers) network_request.setRawHeader(name, value);

    // An empty method means GET, and upper-casing lets "get" or "post" reach the matching branch
    // below. A GET that carries a body goes out as a custom request, since the plain get call
    // passes none.
    const QByteArray method = request.method.isEmpty() ? QByteArray("GET") : request.method.toUpper();
    QPointer<QNetworkReply> reply;
    if (method == "GET" && request.body.isEmpty())
        reply = m_manager->get(network_request);
    else if (method == "POST")
        reply = m_manager->post(network_request, request.body);
    else
        reply = m_manager->sendCustomRequest(network_request, method, request.body);
    reply->setReadBufferSize(READ_BUFFER_BYTES);

    HttpResponse response;
    response.final_url = url;
    // Begins with the requested address, so last() is valid at the first redirect. The full list
    // later serves to strip addresses from the error text.
    QList<QUrl> hops{url};

    QEventLoop loop;
    // Precise: a coarse timer may fire up to 5 % early, which would cut a bound short.
    QTimer wait_timer;
    wait_timer.setSingleShot(true);
    wait_timer.setTimerType(Qt::PreciseTimer);
    QTimer deadline_timer;
    deadline_timer.setSingleShot(true);
    deadline_timer.setTimerType(Qt::PreciseTimer);
    QTimer cancel_timer;
    cancel_timer.setInterval(CANCEL_POLL_INTERVAL_MS);

    // Selects which wait applies and which phase a failure is given; a redirect sets it back,
    // because the next hop connects and sends anew.
    bool request_sent = false;
    // Stays None unless this code ends the exchange, which is how a deliberate abort is told from
    // an error of the toolkit.
    FailureKind own_failure = FailureKind::None;
    FailurePhase own_phase = FailurePhase::None;
    QString own_message;
    QByteArray body;
    const qint64 cap = std::max<qint64>(0, request.body_cap);

    auto current_wait_ms = [&] { return request_sent ? request.read_timeout_ms : request.connect_timeout_ms; };
    auto restart_wait = [&] {
        // Starting a running timer begins its interval again, so the bound covers silence between
        // signs of progress, not the total. A wait of 0 or less switches this bound off.
        if (current_wait_ms() > 0) wait_timer.start(current_wait_ms());
        else wait_timer.stop();
    };
    auto stop_with = [&](FailureKind kind, const QString &message) {
        // The first reason wins, and a reply that has already finished is left as it is, so a late
        // timer cannot spoil a complete answer.
        if (own_failure != FailureKind::None || !reply || reply->isFinished()) return;
        // The reason has to be stored before abort, which finishes the reply and may run the
        // connected handlers at once.
        own_failure = kind;
        own_phase = request_sent ? FailurePhase::Read : FailurePhase::Connect;
        own_message = message;
        reply->abort();
    };
    // Emptying the reply's buffer also lets the toolkit go on reading from the connection; with
    // the buffer limited, an unread answer would stall. A body of exactly cap bytes is accepted,
    // one byte more is not.
    auto take_body = [&] {
        if (!reply || own_failure != FailureKind::None) return;
        body += reply->readAll();
        if (qint64(body.size()) > cap) stop_with(FailureKind::BodyTooLarge, BODY_TOO_LARGE_TEXT);
    };

    QObject::connect(reply, &QNetworkReply::requestSent, &loop, [&] {
        request_sent = true;
        restart_wait();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        restart_wait();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A declared length above the cap fails before the body is collected. A redirect is exempt
        // because its body is thrown away anyway, and an answer without a length is judged by the
        // bytes that arrive.
        if (length.isValid() && length.toLongLong() > cap &&
            !reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
            stop_with(FailureKind::BodyTooLarge, BODY_TOO_LARGE_TEXT);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        restart_wait();
        take_body();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        restart_wait();
        if (received > cap) stop_with(FailureKind::BodyTooLarge, BODY_TOO_LARGE_TEXT);
    });
    // Each piece sent restarts the wait, so a long upload that keeps moving is bounded by the
    // overall deadline instead of the connect time-out.
    QObject::connect(reply, &QNetworkReply::uploadProgress, &loop, [&](qint64, qint64) { restart_wait(); });
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl &target) {
        const QUrl to = hops.last().resolved(target);
        response.redirects.append({hops.last(), to});
        hops.append(to);
        // Drops whatever the redirecting answer carried, so the final body holds only the last
        // hop's bytes.
        body.clear();
        request_sent = false;
        restart_wait();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&wait_timer, &QTimer::timeout, &loop, [&] { stop_with(FailureKind::Timeout, WAIT_TIMEOUT_TEXT); });
    QObject::connect(&deadline_timer, &QTimer::timeout, &loop,
                     [&] { stop_with(FailureKind::Timeout, DEADLINE_TEXT); });
    QObject::connect(&cancel_timer, &QTimer::timeout, &loop, [&] {
        if (cancel_requested()) stop_with(FailureKind::Cancelled, CANCELLED_TEXT);
    });

    // With waits of 3000 and 10000 ms and no deadline given, the whole exchange gets 40000 ms. If
    // both waits are 0 as well, the result is 0 and no deadline timer starts.
    const int overall_ms = request.overall_deadline_ms > 0
                               ? request.overall_deadline_ms
                               : 4 * std::max(request.connect_timeout_ms, request.read_timeout_ms);
    restart_wait();
    if (overall_ms > 0) deadline_timer.start(overall_ms);
    cancel_timer.start();
    // A reply that is already finished may not signal again, and the loop would then have nothing
    // to end it. User input is held back so that it is not handled in the middle of the call.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    wait_timer.stop();
    deadline_timer.stop();
    cancel_timer.stop();

    response.final_url = reply->url();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Filled in for failed exchanges too: an answer rejected for its size still shows its status
    // and headers.
    if (status.isValid() && status.toInt() > 0) {
        response.status = status.toInt();
        response.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        response.content_type = reply->rawHeader("Content-Type");
        response.headers = reply->rawHeaderPairs();
    }

    const QNetworkReply::NetworkError error = reply->error();
    // Checked before the reply's error, because after our abort the reply only reports a cancelled
    // operation. An answer such as a 404 matches neither branch and so is no failure; callers see
    // it in the status.
    if (own_failure != FailureKind::None) {
        response.failure = own_failure;
        response.phase = own_phase;
        response.message = own_message;
    } else if (error != QNetworkReply::NoError && !(response.answered() && is_http_status_error(error))) {
        response.failure = kind_of(error);
        response.phase = request_sent || response.answered() ? FailurePhase::Read : FailurePhase::Connect;
        // A refused address is told in our own words, as the refusals made before sending are.
        response.message = response.failure == FailureKind::InvalidAddress ? INVALID_ADDRESS_TEXT
                                                                           : without_addresses(reply->errorString(), hops);
    }

    if (!response.failed() && response.answered()) {
        // The reply has finished, so stop_with no longer applies: check the last piece here.
        body += reply->readAll();
        if (qint64(body.size()) > cap) {
            response.failure = FailureKind::BodyTooLarge;
            response.phase = FailurePhase::Read;
            response.message = BODY_TOO_LARGE_TEXT;
        }
    }
    // A failed exchange returns an empty body, not the part received so far.
    if (!response.failed()) response.body = body;

    // The handlers refer to local variables of this call, so they are detached before the reply is
    // destroyed.
    reply->disconnect(&loop);
    delete reply.data(); // finished already, and none of its signals is on the stack
    return response;
}

// The client and its connection pool live for this one call; a caller with several requests to one
// server can reuse connections by keeping an HttpClient.
HttpResponse http_send(const HttpRequest &request) {
    HttpClient client;
    return client.send(request);
}

void cancel_all_http_exchanges() {
    g_all_cancelled = true;
}
