#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>

struct RecordedHttpRequest {
    QByteArray method;
    QByteArray path;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const {
        for (const auto &[key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
        return {};
    }
};

// An HTTP peer on 127.0.0.1 for tests. It lives on the thread that made it, so that
// thread must run its event loop while a client waits (a client's own local loop on the
// same thread does). Requests are recorded; each path answers with its handler, others
// with 404.
class HttpTestServer {
public:
    using Handler = std::function<void(QTcpSocket *socket, const RecordedHttpRequest &request)>;

    HttpTestServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) serve(socket);
        });
    }

    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    QString url(const QString &path) const { return origin() + path; }
    void close() { m_server.close(); }

    void route(const QByteArray &path, Handler handler) { m_routes.insert(path, std::move(handler)); }
    // Answers every path without a route of its own (a query string is part of the path).
    void fallback(Handler handler) { m_fallback = std::move(handler); }
    const QList<RecordedHttpRequest> &requests() const { return m_requests; }

    // A whole answer, then the connection closes.
    static void respond(QTcpSocket *socket, int status, const QByteArray &reason, const QByteArray &body,
                        const QByteArray &content_type = "application/json; charset=utf-8",
                        const QList<std::pair<QByteArray, QByteArray>> &extra = {}) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
        if (!content_type.isEmpty()) head += "Content-Type: " + content_type + "\r\n";
        for (const auto &[key, value] : extra) head += key + ": " + value + "\r\n";
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
        socket->write(head + body);
        socket->flush();
        socket->disconnectFromHost();
    }

    static Handler answer(int status, const QByteArray &reason, const QByteArray &body,
                          const QByteArray &content_type = "application/json; charset=utf-8") {
        return [=](QTcpSocket *socket, const RecordedHttpRequest &) {
            respond(socket, status, reason, body, content_type);
        };
    }
    static Handler json(const QByteArray &body) { return answer(200, "OK", body); }
    static Handler redirect(const QString &location, int status = 302) {
        return [=](QTcpSocket *socket, const RecordedHttpRequest &) {
            respond(socket, status, "Found", {}, {}, {{"Location", location.toUtf8()}});
        };
    }
    // Accepts the request and never answers.
    static Handler silent() {
        return [](QTcpSocket *, const RecordedHttpRequest &) {};
    }
    // Drops the connection once the request is read.
    static Handler reset() {
        return [](QTcpSocket *socket, const RecordedHttpRequest &) { socket->abort(); };
    }
    // Headers at once, then one byte of body every interval_ms until `length` bytes.
    static Handler trickle(int interval_ms, qint64 length = 2000) {
        return [=](QTcpSocket *socket, const RecordedHttpRequest &) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(length) + "\r\n\r\n{");
            socket->flush();
            auto *timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket] {
                socket->write(" ");
                socket->flush();
            });
            timer->start(interval_ms);
        };
    }
    // A body of `size` bytes; with its length announced, or delimited by the close.
    static Handler oversized(qint64 size, bool announce_length) {
        return [=](QTcpSocket *socket, const RecordedHttpRequest &) {
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
            if (announce_length) head += "Content-Length: " + QByteArray::number(size) + "\r\n";
            head += "Connection: close\r\n\r\n";
            socket->write(head);
            socket->write(QByteArray(size, ' '));
            socket->flush();
            socket->disconnectFromHost();
        };
    }

    // Answers anything at once with plain text and closes: what a TLS client meets at
    // an address where no TLS is spoken.
    void greet_and_close(const QByteArray &bytes) { m_greeting = bytes; }

private:
    void serve(QTcpSocket *socket) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (!m_greeting.isEmpty()) {
            socket->write(m_greeting);
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Several requests may share a connection; each may arrive in pieces.
            for (;;) {
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) return;
                RecordedHttpRequest request;
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                request.method = first.value(0);
                request.path = first.value(1);
                qint64 length = 0;
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const QByteArray line = lines.at(i).trimmed();
                    const qsizetype colon = line.indexOf(':');
                    if (colon <= 0) continue;
                    const QByteArray key = line.left(colon).trimmed();
                    const QByteArray value = line.mid(colon + 1).trimmed();
                    request.headers.append({key, value});
                    if (key.compare("Content-Length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
                }
                if (buffer->size() < end + 4 + length) return;
                request.body = buffer->mid(end + 4, length);
                buffer->remove(0, end + 4 + length);
                m_requests.append(request);
                const auto route = m_routes.constFind(request.path);
                if (route != m_routes.cend())
                    (*route)(socket, request);
                else if (m_fallback)
                    m_fallback(socket, request);
                else
                    respond(socket, 404, "Not Found", "{}");
                if (socket->state() != QAbstractSocket::ConnectedState) return;
            }
        });
    }

    QTcpServer m_server;
    QHash<QByteArray, Handler> m_routes;
    Handler m_fallback;
    QList<RecordedHttpRequest> m_requests;
    QByteArray m_greeting;
};

// A peer on a thread of its own that answers one request with a body as long as it
// runs, written as fast as the connection takes it, until the client goes, the time is
// up or the peer is destroyed. It does not depend on the client's event loop, so it
// outruns a client that reads too slowly.
class FloodingHttpPeer {
public:
    // Chunked: no end in sight. Declared: a Content-Length of `declared_length`.
    enum class Framing { Chunked, Declared };

    explicit FloodingHttpPeer(Framing framing, qint64 declared_length = 0, int max_ms = 8000) {
        std::promise<quint16> port;
        std::future<quint16> listening = port.get_future();
        m_thread = std::thread([this, framing, declared_length, max_ms, port = std::move(port)]() mutable {
            flood(framing, declared_length, max_ms, port);
        });
        m_port = listening.get();
    }
    ~FloodingHttpPeer() {
        m_stop = true;
        m_thread.join();
    }
    FloodingHttpPeer(const FloodingHttpPeer &) = delete;
    FloodingHttpPeer &operator=(const FloodingHttpPeer &) = delete;

    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port) + path; }
    // Bytes of body handed to the connection so far.
    qint64 body_bytes_written() const { return m_written; }

private:
    void flood(Framing framing, qint64 declared_length, int max_ms, std::promise<quint16> &port) {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        port.set_value(server.serverPort());
        QElapsedTimer running;
        running.start();
        const auto time_left = [&] { return !m_stop && running.elapsed() < max_ms; };
        while (time_left() && !server.hasPendingConnections()) server.waitForNewConnection(50);
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        if (!socket) return;
        socket->setParent(nullptr);
        QByteArray request;
        while (time_left() && !request.contains("\r\n\r\n")) {
            socket->waitForReadyRead(50);
            request += socket->readAll();
            if (socket->state() != QAbstractSocket::ConnectedState) return;
        }
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        head += framing == Framing::Chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                                            : "Content-Length: " + QByteArray::number(declared_length) + "\r\n";
        socket->write(head + "\r\n");
        const QByteArray piece(64 * 1024, ' ');
        const QByteArray chunk = framing == Framing::Chunked
                                     ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n"
                                     : piece;
        while (time_left() && socket->state() == QAbstractSocket::ConnectedState) {
            if (framing == Framing::Declared && m_written >= declared_length) break;
            if (socket->bytesToWrite() < 4 * chunk.size()) {
                if (socket->write(chunk) < 0) break;
                m_written += piece.size();
            }
            socket->waitForBytesWritten(20);
        }
        socket->abort();
    }

    std::thread m_thread;
    quint16 m_port = 0;
    std::atomic_bool m_stop{false};
    std::atomic<qint64> m_written{0};
};

// A port on 127.0.0.1 where nobody listens.
inline quint16 closed_local_port() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Runs the event loop of this thread until the condition holds or the time is up.
inline bool wait_until(const std::function<bool()> &condition, int timeout_ms = 5000) {
    QDeadlineTimer deadline(timeout_ms);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}
