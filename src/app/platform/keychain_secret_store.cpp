/*
 * Reads, writes and removes secrets in the system's credential store, making QtKeychain's
 * asynchronous jobs look like plain calls. Each public method creates a job, names its entry
 * through entry_name and hands it to run_job, which owns it, waits for it and returns it finished.
 * The method then judges the job's error itself, since a missing entry is a failure for some
 * operations and not for others. Failures leave as DataStorageError, with the failed operation on
 * the first line and the cause on the second.
 */
#include "platform/keychain_secret_store.h"

#include "errors.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QtDebug>

#include <qt6keychain/keychain.h>

#include <memory>
#include <utility>

namespace {

const QString kReadFailed = QStringLiteral("Не удалось прочитать данные из хранилища учетных данных системы.");
const QString kWriteFailed = QStringLiteral("Не удалось сохранить данные в хранилище учетных данных системы.");
const QString kRemoveFailed = QStringLiteral("Не удалось удалить данные из хранилища учетных данных системы.");
const QString kNoAnswer = QStringLiteral("Хранилище учетных данных системы не ответило вовремя.");
const QString kNoEventLoop = QStringLiteral("Приложение еще не готово к работе с хранилищем учетных данных.");

// A blank detail adds no second line.
QString with_detail(const QString &first_line, const QString &detail) {
    const QString d = detail.trimmed();
    return d.isEmpty() ? first_line : first_line + QLatin1Char('\n') + d;
}

// What went wrong, for the second line of the message: our own words where the error
// kind says enough, else the backend's text.
QString job_detail(const QKeychain::Job &job) {
    switch (job.error()) {
    case QKeychain::AccessDeniedByUser:
        return QStringLiteral("Доступ к хранилищу отклонен пользователем.");
    case QKeychain::AccessDenied:
        return QStringLiteral("Нет доступа к хранилищу.");
    case QKeychain::NoBackendAvailable:
        return QStringLiteral("В системе не найдено хранилище учетных данных.");
    case QKeychain::NotImplemented:
        return QStringLiteral("Хранилище учетных данных не поддерживается в этой системе.");
    default:
        // The backend's own text is English and says little to the user; it goes to the log.
        qWarning().noquote() << "Credential store error:" << job.errorString();
        return QStringLiteral("Хранилище учетных данных системы недоступно.");
    }
}

// Runs one job (made with new) to its end in a local event loop of this thread.
template <class Job> std::unique_ptr<Job> run_job(Job *raw, int timeout_ms, const QString &failure_text) {
    // Ownership is taken first so that a throw below frees the job. Auto-delete is off because
    // callers still read the error and the data after it has finished.
    std::unique_ptr<Job> job(raw);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    if (!QCoreApplication::instance())
        throw DataStorageError(with_detail(failure_text, kNoEventLoop));

    // Tells an answer from a time-out, as both end the loop.
    bool finished = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeout_ms);
    job->start();
    // The job may finish inside start(); a quit before exec has no effect, and the loop would then
    // sit until the time-out.
    if (!finished)
        loop.exec();

    if (!finished) {
        // The backend may still answer later: the job must outlive this call and go
        // only when it is done.
        Job *pending = job.release();
        // From here the job deletes itself. The earlier handler, which refers to locals of this
        // call, is disconnected when loop is destroyed.
        QObject::connect(pending, &QKeychain::Job::finished, pending, &QObject::deleteLater);
        throw DataStorageError(with_detail(failure_text, kNoAnswer));
    }
    return job;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, int timeout_ms)
    : m_service(std::move(service)), m_timeout_ms(timeout_ms) {}

// Service "S" and key "k" give "S/k". All three operations build the name here, so changing the
// format would leave stored secrets unreachable.
QString KeychainSecretStore::entry_name(const QString &key) const { return m_service + QLatin1Char('/') + key; }

std::optional<QString> KeychainSecretStore::read(const QString &key) {
    auto *raw = new QKeychain::ReadPasswordJob(m_service);
    raw->setKey(entry_name(key));
    const auto job = run_job(raw, m_timeout_ms, kReadFailed);
    switch (job->error()) {
    case QKeychain::NoError:
        return job->textData();
    // A key that was never stored is an ordinary result, kept apart from a store that could not be
    // read.
    case QKeychain::EntryNotFound:
        return std::nullopt;
    default:
        throw DataStorageError(with_detail(kReadFailed, job_detail(*job)));
    }
}

void KeychainSecretStore::write(const QString &key, const QString &value) {
    auto *raw = new QKeychain::WritePasswordJob(m_service);
    raw->setKey(entry_name(key));
    raw->setTextData(value);
    const auto job = run_job(raw, m_timeout_ms, kWriteFailed);
    if (job->error() != QKeychain::NoError)
        throw DataStorageError(with_detail(kWriteFailed, job_detail(*job)));
}

void KeychainSecretStore::remove(const QString &key) {
    auto *raw = new QKeychain::DeletePasswordJob(m_service);
    raw->setKey(entry_name(key));
    const auto job = run_job(raw, m_timeout_ms, kRemoveFailed);
    // Removing an absent entry counts as success, so a repeated remove does no harm.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw DataStorageError(with_detail(kRemoveFailed, job_detail(*job)));
}
