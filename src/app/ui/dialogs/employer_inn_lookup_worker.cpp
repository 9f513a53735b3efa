#include "ui/dialogs/employer_inn_lookup_worker.h"

#include "errors.h"

EmployerInnLookupWorker::EmployerInnLookupWorker(Operation operation, QString inn, QVariantMap current_values)
    : m_operation(std::move(operation)), m_inn(std::move(inn)), m_current_values(std::move(current_values)) {
    qRegisterMetaType<EmployerAutofillResult>();
}

void EmployerInnLookupWorker::run() {
    // Whatever goes wrong ends in one of the two signals: a worker that reports nothing
    // leaves its thread running for ever.
    EmployerAutofillResult result;
    try {
        result = m_operation(m_inn, m_current_values, QStringLiteral("current_ui_field"));
    } catch (const UserError &e) {
        emit failed(e.message());
        return;
    } catch (const std::exception &e) {
        emit failed(QString::fromUtf8(e.what()));
        return;
    } catch (...) {
        emit failed(QStringLiteral("Неизвестная ошибка."));
        return;
    }
    emit finished(result);
}
