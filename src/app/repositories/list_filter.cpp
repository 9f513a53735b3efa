/*
 * Turns a map of filter values into a WHERE clause and the values to bind to it. The public calls
 * word a condition, and add() stores it together with its value or drops both, so the placeholders
 * and params() stay in step.
 */
#include "repositories/list_filter.h"

#include "platform/variant_kinds.h"

bool filter_value_set(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return false;
    if (holds_integer(value))
        return value.toLongLong() != 0;
    if (holds_real(value))
        return value.toDouble() != 0.0;
    switch (value.typeId()) {
    case QMetaType::QString:
        return !value.toString().isEmpty();
    case QMetaType::Bool:
        return value.toBool();
    // Other kinds, such as a date or a list, take part whenever they are not null.
    default:
        return true;
    }
}

void ListFilter::add(const QString &key, const QString &condition) {
    const QVariant value = m_filters.value(key);
    if (!filter_value_set(value))
        return;
    m_conditions.append(condition);
    m_params.append(value);
}

ListFilter &ListFilter::equal(const QString &key, const QString &column) {
    add(key, column + QStringLiteral(" = ?"));
    return *this;
}

ListFilter &ListFilter::not_before(const QString &key, const QString &column) {
    // A NULL column compares as '', so against the text '2024-01-01' such a row fails here but
    // passes not_after.
    add(key, QStringLiteral("coalesce(%1, '') >= ?").arg(column));
    return *this;
}

ListFilter &ListFilter::not_after(const QString &key, const QString &column) {
    add(key, QStringLiteral("coalesce(%1, '') <= ?").arg(column));
    return *this;
}

QString ListFilter::where_sql() const {
    if (m_conditions.isEmpty())
        return QString();
    return QStringLiteral(" WHERE ") + m_conditions.join(QStringLiteral(" AND "));
}
