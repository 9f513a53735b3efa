/*
 * Keeps the pairs in an ordered list, with one hash from key to list position and one from key to
 * text; insert keeps all three in step.
 */
#include "services/document_context.h"

void DocumentContext::insert(const QString &key, const QString &value) {
    const auto found = m_index.constFind(key);
    if (found != m_index.constEnd()) {
        m_items[*found].second = value;
    } else {
        // Read before the append, when the size equals the new item's position.
        m_index.insert(key, m_items.size());
        m_items.append({key, value});
    }
    m_values.insert(key, value);
}

QString DocumentContext::value(const QString &key) const { return m_values.value(key); }

QStringList DocumentContext::keys() const {
    QStringList out;
    out.reserve(m_items.size());
    for (const Item &item : m_items)
        out << item.first;
    return out;
}

QVariantMap DocumentContext::to_variant_map() const {
    QVariantMap out;
    for (const Item &item : m_items)
        out.insert(item.first, item.second);
    return out;
}
