/*
 * Keeps a mutex-guarded, process-wide list of worker threads and ends them within one time limit.
 * Registering a thread also hooks the stop routine to the application's aboutToQuit signal. That
 * routine cancels the HTTP exchanges first, so that threads blocked in one can return, and only
 * then waits.
 */
#include "platform/worker_threads.h"

#include "platform/http_client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace {

struct Tracked {
    QMutex mutex;
    QList<QPointer<QThread>> threads;
    QPointer<QCoreApplication> hooked_application;
};

Tracked &tracked() {
    static Tracked instance;
    return instance;
}

} // namespace

void track_worker_thread(QThread *thread) {
    Tracked &t = tracked();
    QMutexLocker lock(&t.mutex);
    // Ended and deleted threads leave the list here, so it does not grow with every lookup.
    t.threads.removeIf([](const QPointer<QThread> &known) { return known.isNull() || known->isFinished(); });
    t.threads.append(thread);
    QCoreApplication *application = QCoreApplication::instance();
    // Connects once per application object, not once per thread.
    if (application && t.hooked_application != application) {
        t.hooked_application = application;
        QObject::connect(application, &QCoreApplication::aboutToQuit, application, [] { stop_worker_threads(); });
    }
}

bool stop_worker_threads(int wait_ms) {
    cancel_all_http_exchanges();
    QList<QPointer<QThread>> threads;
    {
        Tracked &t = tracked();
        QMutexLocker lock(&t.mutex);
        // Copied so that the lock is not held during the waits.
        threads = t.threads;
    }
    // One deadline for all waits: if the first thread takes 3000 of 5000 ms, 2000 remain for the
    // others. Clamped because -1 would mean no limit.
    const QDeadlineTimer deadline(std::max(0, wait_ms));
    bool all_ended = true;
    for (const QPointer<QThread> &thread : threads) {
        if (thread.isNull() || thread == QThread::currentThread()) continue;
        if (!thread->wait(deadline)) all_ended = false;
    }
    if (!all_ended) qWarning("A lookup thread was still running when the program ended.");
    return all_ended;
}
