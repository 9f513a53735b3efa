#pragma once

#include "services/providers/provider_result.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

Q_DECLARE_METATYPE(ProviderResult)

// The check server's INN search: values, the verification settings record and the input
// source in, the provider's answer out. It must not throw, but the worker catches anyway.
using EmployeeInnLookupOperation =
    std::function<ProviderResult(const QVariantMap &values, const QVariantMap &settings, const QString &input_source)>;

// The search the employee card runs: the check server's INN search, unless a test put
// another in its place.
EmployeeInnLookupOperation employee_inn_lookup_operation();
// Replaces the search for every card opened afterwards; an empty operation puts the
// program's own back.
void set_employee_inn_lookup_operation(EmployeeInnLookupOperation operation);

// Runs one INN search on a worker thread with copies of the card's values and settings,
// made on the interface thread; it reads no widget and writes nothing.
class EmployeeInnLookupWorker : public QObject {
    Q_OBJECT
public:
    EmployeeInnLookupWorker(EmployeeInnLookupOperation lookup, const QVariantMap &values, const QVariantMap &settings);

public slots:
    void run();

signals:
    void finished(const ProviderResult &result);
    void failed(const QString &error_text);

private:
    EmployeeInnLookupOperation m_lookup;
    QVariantMap m_values;
    QVariantMap m_settings;
};
