/*
 * Runs an update check on a worker thread and hands the result back on the controller's thread.
 * start gives the worker a fresh cancel flag and wires its signals before the thread runs; the
 * result then arrives as a queued event, and on_worker_finished lets it out just while the check
 * still counts as running. abort_and_wait sets the shared flag, clears the running state and waits
 * for the thread. The default addresses sit behind a mutex and are read when a controller is built
 * without explicit ones.
 */
#include "services/update_check_controller.h"

#include "platform/worker_threads.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

namespace {

QMutex &addresses_mutex() {
    static QMutex mutex;
    return mutex;
}

std::optional<UpdateCheckAddresses> &test_addresses() {
    static std::optional<UpdateCheckAddresses> addresses;
    return addresses;
}

UpdateCheckAddresses default_addresses() {
    QMutexLocker lock(&addresses_mutex());
    return test_addresses().value_or(UpdateCheckAddresses{});
}

} // namespace

StartupUpdateCheckWorker::StartupUpdateCheckWorker(UpdateCheckAddresses addresses,
                                                   std::optional<double> timeout_seconds, HttpCancelFlag cancel)
    : m_addresses(std::move(addresses)), m_timeout_seconds(timeout_seconds), m_cancel(std::move(cancel)) {}

void StartupUpdateCheckWorker::run() {
    // Filled before the try, so that a failure while the service is being set up still reports the
    // program's version and both pages.
    UpdateCheckResult result;
    result.current_version = APP_VERSION;
    result.download_page_url = m_addresses.download_page_url;
    result.updates_page_url = m_addresses.updates_page_url;
    try {
        const HttpCancelFlag cancel = m_cancel;
        const UpdateService service(SettingsRepository(), m_addresses.latest_release_info_url,
                                    m_addresses.download_page_url, m_addresses.updates_page_url,
                                    [cancel](const QString &url, double timeout_seconds) {
                                        return load_release_document(url, timeout_seconds, cancel);
                                    });
        result = service.check_for_updates(m_timeout_seconds);
    } catch (...) {
        // check_for_updates raises nothing; whatever else failed, finished still goes out.
    }
    emit finished(result);
}

UpdateCheckController::UpdateCheckController(QObject *parent) : UpdateCheckController(default_addresses(), parent) {}

UpdateCheckController::UpdateCheckController(UpdateCheckAddresses addresses, QObject *parent)
    : QObject(parent), m_addresses(std::move(addresses)) {
    qRegisterMetaType<UpdateCheckResult>();
}

UpdateCheckController::~UpdateCheckController() { abort_and_wait(); }

bool UpdateCheckController::start(std::optional<double> timeout_seconds) {
    if (m_running) return false;
    // Each check gets a flag of its own: an earlier one, once set, must stay set for a thread that
    // may still be winding down.
    m_cancel = make_http_cancel_flag();

    // No parent: the thread ends by itself and releases itself afterwards, even when
    // this controller has gone first.
    auto *thread = new QThread;
    auto *worker = new StartupUpdateCheckWorker(m_addresses, timeout_seconds, m_cancel);
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &StartupUpdateCheckWorker::run);
    // Directly: the thread object lives here, and abort_and_wait blocks this thread.
    connect(worker, &StartupUpdateCheckWorker::finished, thread, &QThread::quit, Qt::DirectConnection);
    // The first check has number 1. If it is stopped and a second one started, a result of the
    // first still queued here meets generation 2 and is dropped.
    const quint64 generation = ++m_generation;
    connect(worker, &StartupUpdateCheckWorker::finished, this, [this, generation](const UpdateCheckResult &result) {
        // A result of a check stopped earlier is of no interest to anyone.
        if (generation == m_generation) on_worker_finished(result);
    });
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);

    m_thread = thread;
    m_running = true;
    track_worker_thread(thread);
    thread->start();
    return true;
}

void UpdateCheckController::on_worker_finished(const UpdateCheckResult &result) {
    if (!m_running) return; // stopped by abort_and_wait: nobody waits for this result
    m_running = false;
    emit finished(result);
}

void UpdateCheckController::abort_and_wait(int wait_ms) {
    if (m_cancel) m_cancel->store(true);
    m_running = false;
    if (QThread *thread = m_thread.data()) {
        // A thread cannot wait for itself, and a negative wait_ms counts as 0. When the time runs
        // out the thread goes on alone and releases itself later.
        if (thread != QThread::currentThread()) thread->wait(QDeadlineTimer(std::max(0, wait_ms)));
    }
}

void UpdateCheckController::set_default_addresses_for_tests(std::optional<UpdateCheckAddresses> addresses) {
    QMutexLocker lock(&addresses_mutex());
    test_addresses() = std::move(addresses);
}
