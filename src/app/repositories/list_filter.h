#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Whether a filter value takes part: not NULL, not the empty text, not zero.
bool filter_value_set(const QVariant &value);

// The WHERE part of a list read built from a filter map. Each call adds one condition
// for one key when that key's value takes part; all conditions must hold. Values are
// bound; only the caller's column names are composed into the text.
class ListFilter {
public:
    explicit ListFilter(const QVariantMap &filters) : m_filters(filters) {}

    // column = value
    ListFilter &equal(const QString &key, const QString &column);
    // The stored text (NULL as empty text) not before the value.
    ListFilter &not_before(const QString &key, const QString &column);
    // The stored text (NULL as empty text) not after the value.
    ListFilter &not_after(const QString &key, const QString &column);

    // " WHERE a AND b", or empty when no key takes part.
    QString where_sql() const;
    const QVariantList &params() const { return m_params; }

private:
    void add(const QString &key, const QString &condition);

    QVariantMap m_filters;
    QStringList m_conditions;
    QVariantList m_params;
};
