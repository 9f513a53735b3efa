#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

// A JSON value that keeps the order of object members. Qt's own JSON classes sort
// keys, so every file or text whose member order matters is written through this.
class OrderedJson {
public:
    enum class Type { Null, Bool, Integer, Double, String, Array, Object };
    using Member = std::pair<QString, OrderedJson>;

    OrderedJson() = default; // null
    OrderedJson(std::nullptr_t) {}
    OrderedJson(bool value) : m_type(Type::Bool), m_bool(value) {}
    OrderedJson(int value) : m_type(Type::Integer), m_int(value) {}
    OrderedJson(qint64 value) : m_type(Type::Integer), m_int(value) {}
    OrderedJson(double value) : m_type(Type::Double), m_double(value) {}
    OrderedJson(const QString &value) : m_type(Type::String), m_string(value) {}
    OrderedJson(const char *utf8) : m_type(Type::String), m_string(QString::fromUtf8(utf8)) {}

    static OrderedJson array(QList<OrderedJson> items = {});
    static OrderedJson object(QList<Member> members = {});

    Type type() const { return m_type; }
    bool is_null() const { return m_type == Type::Null; }
    bool is_object() const { return m_type == Type::Object; }
    bool is_array() const { return m_type == Type::Array; }
    bool is_string() const { return m_type == Type::String; }

    bool to_bool() const { return m_bool; }
    qint64 to_integer() const { return m_type == Type::Double ? qint64(m_double) : m_int; }
    double to_double() const { return m_type == Type::Integer ? double(m_int) : m_double; }
    const QString &to_string() const { return m_string; }
    const QList<OrderedJson> &items() const { return m_items; }
    const QList<Member> &members() const { return m_members; }

    // Object access: value of a member (null when absent); set replaces in place or appends.
    bool contains(const QString &key) const;
    OrderedJson value(const QString &key) const;
    void set(const QString &key, const OrderedJson &value);
    void remove(const QString &key);
    void append(const OrderedJson &item);

    // Conversion from and to Qt values. Maps become objects with keys in the map's
    // (sorted) order; lists become arrays; an invalid or null QVariant becomes null.
    static OrderedJson from_variant(const QVariant &value);
    // Whether from_variant keeps the value as it is: null, bool, integers up to qint64, finite
    // doubles, texts, and lists and maps of those; dates and other types would become text.
    static bool is_representable(const QVariant &value);
    QVariant to_variant() const;

    bool operator==(const OrderedJson &other) const;

private:
    Type m_type = Type::Null;
    bool m_bool = false;
    qint64 m_int = 0;
    double m_double = 0;
    QString m_string;
    QList<OrderedJson> m_items;
    QList<Member> m_members;
};

enum class JsonLayout {
    Compact,  // one line: members joined by ", ", key and value by ": "
    Indented, // one member per line, two spaces per level
};

// UTF-8 bytes; non-ASCII characters are written as they are. No trailing line feed.
QByteArray write_json(const OrderedJson &value, JsonLayout layout = JsonLayout::Compact);

// Reads a whole JSON text (a leading UTF-8 BOM and surrounding white space allowed),
// keeping member order. Any value may stand at the top level. nullopt when it is not JSON.
std::optional<OrderedJson> parse_json(const QByteArray &text);
