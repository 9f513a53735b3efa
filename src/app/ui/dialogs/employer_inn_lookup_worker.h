#pragma once

#include "services/employer_inn_autofill_service.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

Q_DECLARE_METATYPE(EmployerAutofillResult)

// One fill by INN of the employer card, run on a thread of its own. It holds copies of
// everything it needs, never the card, so it may outlive a card closed meanwhile.
// run() reports by exactly one of finished and failed.
class EmployerInnLookupWorker : public QObject {
    Q_OBJECT
public:
    using Operation = std::function<EmployerAutofillResult(const QString &inn, const QVariantMap &current_values,
                                                           const QString &input_source)>;

    EmployerInnLookupWorker(Operation operation, QString inn, QVariantMap current_values);

public slots:
    void run();

signals:
    void finished(const EmployerAutofillResult &result);
    void failed(const QString &error_text);

private:
    Operation m_operation;
    QString m_inn;
    QVariantMap m_current_values;
};
