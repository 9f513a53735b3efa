/*
 * Keeps a replaceable INN search behind a mutex and runs one search per run() call, answering by
 * signal. The caller takes the current operation, hands it to a worker and starts run(), which
 * emits either finished or failed. The operation is copied out under the lock and called after its
 * release, so a slow search does not hold up a replacement.
 */
#include "ui/employee_inn_lookup_worker.h"

#include "services/providers/employee_inn_server_provider.h"
#include "ui/ui_guard.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex &operation_mutex() {
    static QMutex mutex;
    return mutex;
}

EmployeeInnLookupOperation &installed_operation() {
    static EmployeeInnLookupOperation operation;
    return operation;
}

ProviderResult ask_check_server(const QVariantMap &values, const QVariantMap &settings, const QString &input_source) {
    return EmployeeInnServerProvider().lookup(values, settings, input_source);
}

} // namespace

EmployeeInnLookupOperation employee_inn_lookup_operation() {
    QMutexLocker lock(&operation_mutex());
    if (installed_operation())
        return installed_operation();
    return ask_check_server;
}

void set_employee_inn_lookup_operation(EmployeeInnLookupOperation operation) {
    QMutexLocker lock(&operation_mutex());
    installed_operation() = std::move(operation);
}

EmployeeInnLookupWorker::EmployeeInnLookupWorker(EmployeeInnLookupOperation lookup, const QVariantMap &values,
                                                 const QVariantMap &settings)
    : m_lookup(std::move(lookup)), m_values(values), m_settings(settings) {
    // Queued signals between threads need ProviderResult registered as a meta-type; the static
    // does that once.
    static const int registered = qRegisterMetaType<ProviderResult>();
    Q_UNUSED(registered);
}

void EmployeeInnLookupWorker::run() {
    ProviderResult result;
    try {
        result = m_lookup(m_values, m_settings, QStringLiteral("current_ui_fields"));
    } catch (...) {
        emit failed(current_error_text());
        return;
    }
    emit finished(result);
}
