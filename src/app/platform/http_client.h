#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <utility>

class QNetworkAccessManager;

// Set from any thread to stop an exchange that is under way; the exchange then ends
// within a few tens of milliseconds with FailureKind::Cancelled.
using HttpCancelFlag = std::shared_ptr<std::atomic_bool>;

inline HttpCancelFlag make_http_cancel_flag() { return std::make_shared<std::atomic_bool>(false); }

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    // Sent in this order. Set User-Agent on every request.
    HttpHeaders headers;
    QByteArray body;
    // Longest wait for the connection to be made and the request written...
    int connect_timeout_ms = 10000;
    // ...and, after that, for each further sign of the answer (headers, a piece of the body).
    int read_timeout_ms = 10000;
    // Bound on the whole exchange, redirects included; 0 for four times the longer wait.
    int overall_deadline_ms = 0;
    // Most bytes of body accepted; a longer answer fails with BodyTooLarge.
    qint64 body_cap = 1024 * 1024;
    int max_redirects = 10;
    // Refuses redirects to another scheme, host or port. Use it whenever the request
    // carries a secret: the toolkit otherwise sends custom headers on to the new host.
    bool same_origin_redirects_only = false;
    // Plain http is then refused except for loopback hosts.
    bool secure_transport_only = false;
    HttpCancelFlag cancel;
};

enum class FailureKind {
    None,
    Timeout,      // a wait or the whole exchange outlasted its bound
    Refused,      // nobody listens at the address
    HostNotFound, // the name did not resolve
    Reset,        // the peer closed or reset the connection
    Tls,          // handshake or certificate refused
    TooManyRedirects,
    InsecureRedirect,
    BodyTooLarge,
    InvalidAddress, // not an absolute http(s) address, or plain http where it is refused
    Cancelled,
    Other,
};

// Connect: before the request was written (connection, TLS, sending). Read: after it.
enum class FailurePhase { None, Connect, Read };

struct HttpResponse {
    // 0 when no answer began; an answer with an error status is not a failure.
    int status = 0;
    QString reason;
    QByteArray content_type;
    HttpHeaders headers;
    QByteArray body;
    // The address that answered, after redirects.
    QUrl final_url;
    // Each hop: from, to.
    QList<std::pair<QUrl, QUrl>> redirects;
    FailureKind failure = FailureKind::None;
    FailurePhase phase = FailurePhase::None;
    // A description of the failure for records; empty when none. For InvalidAddress,
    // BodyTooLarge and the time-outs and cancels of the layer's own timers it is the
    // layer's own Russian text, otherwise the toolkit's.
    QString message;

    bool failed() const { return failure != FailureKind::None; }
    bool answered() const { return status > 0; }
    bool ok() const { return !failed() && status >= 200 && status < 300; }
};

// Blocking HTTP on the calling thread: each send runs a local event loop until the
// exchange ends. Create and use it on one worker thread (or on a thread whose peer is
// served by that same loop, as in tests); never on the interface thread. It never
// throws: every failure comes back as a value. TLS certificates are always verified.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    HttpResponse send(const HttpRequest &request);
    HttpResponse get(HttpRequest request);
    HttpResponse post(HttpRequest request);

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

// One exchange with a client of its own.
HttpResponse http_send(const HttpRequest &request);

// For the end of the program: every exchange under way in the process ends within a few
// tens of milliseconds with FailureKind::Cancelled, and every later one before it starts.
void cancel_all_http_exchanges();

// 127.0.0.0/8, ::1 or "localhost".
bool is_loopback_host(const QString &host);

// A short name of the kind for diagnostic records, never empty: a time-out is
// "ConnectTimeout" or "ReadTimeout" by its phase, the others "ConnectionRefused",
// "HostNotFound", "ConnectionReset", "TlsFailure", "TooManyRedirects",
// "InsecureRedirect", "BodyTooLarge", "InvalidAddress", "Cancelled", "NetworkFailure".
QString failure_kind_name(FailureKind kind, FailurePhase phase);

// An application/x-www-form-urlencoded body: UTF-8, a blank as "+", every byte but
// A-Z a-z 0-9 - . _ ~ percent-encoded ("+" itself as %2B), fields in the given order.
QByteArray form_encode(const QList<std::pair<QString, QString>> &fields);
