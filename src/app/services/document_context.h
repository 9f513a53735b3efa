#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The texts the placeholders of one document stand for: key ("employee_full_name") to
// text, in the order the keys were first inserted. Every value is a text; a key that is
// not there reads as the empty text.
class DocumentContext {
public:
    using Item = QPair<QString, QString>;

    // Appends a new key; a key already present keeps its place and takes the new value.
    void insert(const QString &key, const QString &value);
    bool contains(const QString &key) const { return m_index.contains(key); }
    QString value(const QString &key) const;
    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }

    const QList<Item> &items() const { return m_items; }
    QStringList keys() const;
    // For lookups that need no order (placeholder replacement).
    const QHash<QString, QString> &lookup() const { return m_values; }
    QVariantMap to_variant_map() const;

    bool operator==(const DocumentContext &other) const { return m_items == other.m_items; }

private:
    QList<Item> m_items;
    QHash<QString, qsizetype> m_index;
    QHash<QString, QString> m_values;
};
