#pragma once

#include "platform/http_client.h"
#include "services/update_service.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QThread;

// The addresses a check uses; by default the maker's pages.
struct UpdateCheckAddresses {
    QString latest_release_info_url = LATEST_RELEASE_INFO_URL;
    QString download_page_url = DOWNLOAD_PAGE_URL;
    QString updates_page_url = UPDATES_PAGE_URL;
};

// Runs one check on the thread it was moved to: run() always ends by emitting
// finished, whatever happened.
class StartupUpdateCheckWorker : public QObject {
    Q_OBJECT
public:
    StartupUpdateCheckWorker(UpdateCheckAddresses addresses, std::optional<double> timeout_seconds,
                             HttpCancelFlag cancel);

public slots:
    void run();

signals:
    void finished(const UpdateCheckResult &result);

private:
    UpdateCheckAddresses m_addresses;
    std::optional<double> m_timeout_seconds;
    HttpCancelFlag m_cancel;
};

// Owns the worker thread of the update check. start() returns at once; the result
// arrives through finished() on the thread this controller lives on. Destroying the
// controller stops a running check and joins its thread.
class UpdateCheckController : public QObject {
    Q_OBJECT
public:
    explicit UpdateCheckController(QObject *parent = nullptr);
    UpdateCheckController(UpdateCheckAddresses addresses, QObject *parent = nullptr);
    ~UpdateCheckController() override;

    // false, and nothing started, while a check is running.
    bool start(std::optional<double> timeout_seconds = std::nullopt);
    bool is_running() const { return m_running; }

    // Stops a running check and waits (at most wait_ms) for its thread to end. The
    // stopped check records nothing and finished() is not emitted for it. Safe to call
    // when nothing runs, and more than once.
    void abort_and_wait(int wait_ms = 5000);

    // Addresses used by controllers built without explicit ones, for tests that aim
    // the program at a server of their own; nullopt restores the maker's.
    static void set_default_addresses_for_tests(std::optional<UpdateCheckAddresses> addresses);

signals:
    void finished(const UpdateCheckResult &result);

private:
    void on_worker_finished(const UpdateCheckResult &result);

    UpdateCheckAddresses m_addresses;
    QPointer<QThread> m_thread;
    HttpCancelFlag m_cancel;
    bool m_running = false;
    quint64 m_generation = 0;
};
