/*
 * Builds and edits an in-memory JSON tree, converts it from and to QVariant, and turns it into
 * UTF-8 text and back. A value carries a type tag and one payload field for each kind, so
 * accessors and converters first look at the tag. Writing recurses through write_value, which
 * appends to one shared byte buffer. Reading checks the bytes as UTF-8, then a recursive descent
 * Parser moves a single position through the decoded text, and a failure at any depth makes the
 * whole result nullopt.
 */
#include "platform/ordered_json.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMetaType>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

OrderedJson OrderedJson::array(QList<OrderedJson> items) {
    OrderedJson v;
    v.m_type = Type::Array;
    v.m_items = std::move(items);
    return v;
}

OrderedJson OrderedJson::object(QList<Member> members) {
    OrderedJson v;
    v.m_type = Type::Object;
    v.m_members = std::move(members);
    return v;
}

// Members are searched in order without an index, so the cost grows with their number. A value
// that is not an object has no members and gives false.
bool OrderedJson::contains(const QString &key) const {
    for (const Member &m : m_members)
        if (m.first == key)
            return true;
    return false;
}

// The result is a copy, so changing it leaves this object as it was. A stored null and an absent
// key look the same here; contains() tells them apart.
OrderedJson OrderedJson::value(const QString &key) const {
    for (const Member &m : m_members)
        if (m.first == key)
            return m.second;
    return OrderedJson();
}

// Calling this on a value of another type first replaces it with an empty object, and its former
// content is lost. A null value can therefore be filled directly.
void OrderedJson::set(const QString &key, const OrderedJson &value) {
    if (m_type != Type::Object) {
        *this = object();
    }
    // A key already present keeps its place and gets the new value. Only the first match is
    // changed, since object() takes its list without looking for repeated keys.
    for (Member &m : m_members) {
        if (m.first == key) {
            m.second = value;
            return;
        }
    }
    m_members.append({key, value});
}

// Drops every member with that key, not just the first; an absent key changes nothing.
void OrderedJson::remove(const QString &key) {
    m_members.removeIf([&](const Member &m) { return m.first == key; });
}

// As with set(), a value of another type is discarded and becomes an array holding just this item.
void OrderedJson::append(const OrderedJson &item) {
    if (m_type != Type::Array)
        *this = array();
    m_items.append(item);
}

namespace {

// What a Qt value becomes in JSON; one switch for the conversion and the check before it.
enum class VariantKind { Null, Bool, Integer, Unsigned, Double, String, List, Map, Date, DateTime, Other };

VariantKind kind_of(const QVariant &value) {
    // This must come before the type switch: a QVariant can have a type such as Int and still hold
    // no value, and would otherwise be converted to 0.
    if (!value.isValid() || value.isNull())
        return VariantKind::Null;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return VariantKind::Bool;
    // These types all fit into qint64, so toLongLong() keeps their value exactly.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return VariantKind::Integer;
    // Kept apart because a 64-bit unsigned value can exceed qint64; ULong is that wide on some
    // platforms.
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return VariantKind::Unsigned;
    case QMetaType::Double:
    case QMetaType::Float:
        return VariantKind::Double;
    case QMetaType::QString:
        return VariantKind::String;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return VariantKind::List;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return VariantKind::Map;
    case QMetaType::QDate:
        return VariantKind::Date;
    case QMetaType::QDateTime:
        return VariantKind::DateTime;
    default:
        return VariantKind::Other;
    }
}

} // namespace

// Recurses through lists and maps. Types without a JSON counterpart end up as text, so a caller
// that must not lose the type asks is_representable() first.
OrderedJson OrderedJson::from_variant(const QVariant &value) {
    switch (kind_of(value)) {
    case VariantKind::Null:
        return OrderedJson();
    case VariantKind::Bool:
        return OrderedJson(value.toBool());
    case VariantKind::Integer:
        return OrderedJson(value.toLongLong());
    case VariantKind::Unsigned:
        return OrderedJson(qint64(value.toULongLong()));
    case VariantKind::Double:
        return OrderedJson(value.toDouble());
    case VariantKind::Map: {
        OrderedJson obj = object();
        // toMap() also accepts a QVariantHash and sorts its keys, which makes the member order
        // predictable. Map keys are unique, so members are appended directly without the search in
        // set().
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            obj.m_members.append({it.key(), from_variant(it.value())});
        return obj;
    }
    case VariantKind::List: {
        OrderedJson arr = array();
        // toList() turns a QStringList into a list of QVariants too, so both list types share this
        // path.
        for (const QVariant &item : value.toList())
            arr.m_items.append(from_variant(item));
        return arr;
    }
    case VariantKind::Date:
        return OrderedJson(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case VariantKind::DateTime:
        // Fractions of a second and the time zone are not written, so the text alone does not
        // identify the exact moment.
        return OrderedJson(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")));
    case VariantKind::String:
    case VariantKind::Other:
        break;
    }
    // A type that QVariant cannot convert to text gives an empty string here.
    return OrderedJson(value.toString());
}

// Uses the same kind_of() classification as from_variant(), so a new kind has to be handled in
// both switches.
bool OrderedJson::is_representable(const QVariant &value) {
    switch (kind_of(value)) {
    case VariantKind::Null:
    case VariantKind::Bool:
    case VariantKind::Integer:
    case VariantKind::String:
        return true;
    case VariantKind::Unsigned:
        // 9223372036854775807 is the last value that passes; one more would turn negative in the
        // cast to qint64.
        return value.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
    case VariantKind::Double:
        // JSON has no form for infinity or NaN, and write_number() puts null in their place.
        return std::isfinite(value.toDouble());
    case VariantKind::List: {
        const QVariantList items = value.toList();
        // One unsuitable item at any depth rejects the whole list; an empty list passes.
        return std::all_of(items.cbegin(), items.cend(), [](const QVariant &item) { return is_representable(item); });
    }
    case VariantKind::Map: {
        const QVariantMap map = value.toMap();
        // Iterating a QMap yields its values, so the keys, which are texts anyway, are not
        // checked.
        return std::all_of(map.cbegin(), map.cend(), [](const QVariant &item) { return is_representable(item); });
    }
    case VariantKind::Date:
    case VariantKind::DateTime:
    case VariantKind::Other:
        return false;
    }
    return false;
}

QVariant OrderedJson::to_variant() const {
    switch (m_type) {
    case Type::Null:
        return QVariant();
    case Type::Bool:
        return QVariant(m_bool);
    case Type::Integer:
        return QVariant(m_int);
    case Type::Double:
        return QVariant(m_double);
    case Type::String:
        return QVariant(m_string);
    case Type::Array: {
        QVariantList list;
        for (const OrderedJson &item : m_items)
            list.append(item.to_variant());
        return list;
    }
    case Type::Object: {
        // QVariantMap sorts by key, so the member order is lost here. If a key is repeated, the
        // later member replaces the earlier one.
        QVariantMap map;
        for (const Member &m : m_members)
            map.insert(m.first, m.second.to_variant());
        return map;
    }
    }
    return QVariant();
}

bool OrderedJson::operator==(const OrderedJson &other) const {
    if (m_type != other.m_type) {
        // Integer and Double compare by value across the types, so 1 equals 1.0. The writer needs
        // this leniency: a Double 1.0 is written as 1 and read back as an Integer.
        const bool numbers = (m_type == Type::Integer || m_type == Type::Double) &&
                             (other.m_type == Type::Integer || other.m_type == Type::Double);
        return numbers && to_double() == other.to_double();
    }
    switch (m_type) {
    case Type::Null:
        return true;
    case Type::Bool:
        return m_bool == other.m_bool;
    case Type::Integer:
        return m_int == other.m_int;
    case Type::Double:
        return m_double == other.m_double;
    case Type::String:
        return m_string == other.m_string;
    case Type::Array:
        return m_items == other.m_items;
    case Type::Object:
        // The lists are compared pairwise, so order counts: {"a": 1, "b": 2} differs from {"b": 2,
        // "a": 1}.
        return m_members == other.m_members;
    }
    return false;
}

namespace {

void write_string(QByteArray &out, const QString &s) {
    out += '"';
    QString run;
    // Plain characters gather in run and are encoded together. It has to be flushed before an
    // escape goes straight to out, or the escape would land ahead of the text preceding it.
    auto flush = [&] {
        if (!run.isEmpty()) {
            out += run.toUtf8();
            run.clear();
        }
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        const char *escape = nullptr;
        switch (c) {
        case u'"': escape = "\\\""; break;
        case u'\\': escape = "\\\\"; break;
        case u'\b': escape = "\\b"; break;
        case u'\f': escape = "\\f"; break;
        case u'\n': escape = "\\n"; break;
        case u'\r': escape = "\\r"; break;
        case u'\t': escape = "\\t"; break;
        default: break;
        }
        if (escape) {
            flush();
            out += escape;
        } else if (c < 0x20) {
            flush();
            out += "\\u00";
            out += QByteArray::number(int(c), 16).rightJustified(2, '0');
        } else if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            // Both halves go into the same run, because toUtf8() can only form the four-byte
            // sequence when it sees them together. The extra step of i skips the low half.
            run += s.at(i);
            run += s.at(i + 1);
            ++i;
        } else if (QChar::isSurrogate(c)) {
            run += QChar(0xFFFD); // a lone surrogate has no UTF-8 form
        } else {
            run += QChar(c);
        }
    }
    flush();
    out += '"';
}

void write_number(QByteArray &out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room and res.ec needs no check.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, res.ptr - buf);
}

// depth is the number of containers around v. Children are written at depth + 1, and the closing
// bracket returns to depth.
void write_value(QByteArray &out, const OrderedJson &v, JsonLayout layout, int depth) {
    const bool indented = layout == JsonLayout::Indented;
    auto newline = [&](int level) {
        out += '\n';
        out += QByteArray(level * 2, ' ');
    };
    switch (v.type()) {
    case OrderedJson::Type::Null:
        out += "null";
        break;
    case OrderedJson::Type::Bool:
        out += v.to_bool() ? "true" : "false";
        break;
    case OrderedJson::Type::Integer:
        out += QByteArray::number(v.to_integer());
        break;
    case OrderedJson::Type::Double:
        write_number(out, v.to_double());
        break;
    case OrderedJson::Type::String:
        write_string(out, v.to_string());
        break;
    case OrderedJson::Type::Array: {
        // Empty containers stay on one line in both layouts.
        if (v.items().isEmpty()) {
            out += "[]";
            break;
        }
        out += '[';
        for (qsizetype i = 0; i < v.items().size(); ++i) {
            // The comma goes before every item but the first, so none trails. Indented omits the
            // space because a line break follows at once.
            if (i)
                out += indented ? "," : ", ";
            if (indented)
                newline(depth + 1);
            write_value(out, v.items().at(i), layout, depth + 1);
        }
        if (indented)
            newline(depth);
        out += ']';
        break;
    }
    case OrderedJson::Type::Object: {
        if (v.members().isEmpty()) {
            out += "{}";
            break;
        }
        out += '{';
        for (qsizetype i = 0; i < v.members().size(); ++i) {
            if (i)
                out += indented ? "," : ", ";
            if (indented)
                newline(depth + 1);
            // Keys go through the same escaping as string values.
            write_string(out, v.members().at(i).first);
            out += ": ";
            write_value(out, v.members().at(i).second, layout, depth + 1);
        }
        if (indented)
            newline(depth);
        out += '}';
        break;
    }
    }
}

// Each parse method starts with m_pos on the first character of its construct and leaves it just
// past the last one on success. After a failure m_pos is not put back, so callers give up instead
// of trying another reading.
class Parser {
public:
    explicit Parser(const QString &text) : m_text(text) {}

    std::optional<OrderedJson> parse_document() {
        skip_ws();
        auto v = parse_value(0);
        if (!v)
            return std::nullopt;
        skip_ws();
        // Anything left over makes the text invalid: "1 2" is refused although it starts with a
        // valid number.
        if (m_pos != m_text.size())
            return std::nullopt;
        return v;
    }

private:
    // Bounds the recursion, so deeply nested input cannot exhaust the stack. The top level is
    // depth 0, so 513 nested empty arrays are accepted and a 514th is refused.
    static constexpr int kMaxDepth = 512;

    // Only the four characters JSON allows; QChar::isSpace() would also let others through, such
    // as a no-break space.
    void skip_ws() {
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r')
                ++m_pos;
            else
                break;
        }
    }

    // Moves on only after a full match. mid() stops at the end of the text, so a cut-off word
    // simply compares unequal.
    bool consume(QStringView word) {
        if (QStringView(m_text).mid(m_pos, word.size()) == word) {
            m_pos += word.size();
            return true;
        }
        return false;
    }

    std::optional<OrderedJson> parse_value(int depth) {
        if (depth > kMaxDepth || m_pos >= m_text.size())
            return std::nullopt;
        const QChar c = m_text.at(m_pos);
        if (c == u'{')
            return parse_object(depth);
        if (c == u'[')
            return parse_array(depth);
        if (c == u'"') {
            auto s = parse_string();
            if (!s)
                return std::nullopt;
            return OrderedJson(*s);
        }
        // Only the prefix is compared: in "truex" the word is accepted here and the caller then
        // fails on the x.
        if (consume(u"true"))
            return OrderedJson(true);
        if (consume(u"false"))
            return OrderedJson(false);
        if (consume(u"null"))
            return OrderedJson();
        // Whatever is left must be a number; parse_number() refuses anything that starts with
        // neither a minus sign nor a digit.
        return parse_number();
    }

    std::optional<OrderedJson> parse_object(int depth) {
        ++m_pos; // {
        QList<OrderedJson::Member> members;
        QHash<QString, qsizetype> positions; // a repeated key keeps its first place and the last value
        skip_ws();
        if (m_pos < m_text.size() && m_text.at(m_pos) == u'}') {
            ++m_pos;
            return OrderedJson::object();
        }
        while (true) {
            skip_ws();
            if (m_pos >= m_text.size() || m_text.at(m_pos) != u'"')
                return std::nullopt;
            auto key = parse_string();
            if (!key)
                return std::nullopt;
            skip_ws();
            if (m_pos >= m_text.size() || m_text.at(m_pos) != u':')
                return std::nullopt;
            ++m_pos;
            skip_ws();
            auto value = parse_value(depth + 1);
            if (!value)
                return std::nullopt;
            // For {"a": 1, "b": 2, "a": 3} the second "a" finds index 0 and overwrites it, giving
            // a = 3, b = 2. The hash spares a search through all members for each key.
            if (const auto at = positions.constFind(*key); at != positions.cend()) {
                members[*at].second = std::move(*value);
            } else {
                // The size before the append is the new member's index. The key must be copied
                // into the hash first, as the next statement moves it away.
                positions.insert(*key, members.size());
                members.append({std::move(*key), std::move(*value)});
            }
            skip_ws();
            if (m_pos >= m_text.size())
                return std::nullopt;
            if (m_text.at(m_pos) == u',') {
                // The loop then insists on another key, so a comma before the closing brace is an
                // error.
                ++m_pos;
                continue;
            }
            if (m_text.at(m_pos) == u'}') {
                ++m_pos;
                return OrderedJson::object(std::move(members));
            }
            return std::nullopt;
        }
    }

    std::optional<OrderedJson> parse_array(int depth) {
        ++m_pos; // [
        OrderedJson arr = OrderedJson::array();
        skip_ws();
        if (m_pos < m_text.size() && m_text.at(m_pos) == u']') {
            ++m_pos;
            return arr;
        }
        while (true) {
            skip_ws();
            auto value = parse_value(depth + 1);
            if (!value)
                return std::nullopt;
            arr.append(*value);
            skip_ws();
            if (m_pos >= m_text.size())
                return std::nullopt;
            if (m_text.at(m_pos) == u',') {
                // In "[1,]" the bracket after the comma reaches parse_number() and fails there, so
                // a trailing comma is refused.
                ++m_pos;
                continue;
            }
            if (m_text.at(m_pos) == u']') {
                ++m_pos;
                return arr;
            }
            return std::nullopt;
        }
    }

    std::optional<int> hex4() {
        if (m_pos + 4 > m_text.size())
            return std::nullopt;
        bool ok = false;
        const int v = m_text.mid(m_pos, 4).toInt(&ok, 16);
        // toInt() alone would also take a sign or prefix, such as "+123" or "0x12"; all four
        // characters must be hex digits.
        for (int i = 0; i < 4; ++i)
            if (!isxdigit(m_text.at(m_pos + i).toLatin1()))
                return std::nullopt;
        if (!ok)
            return std::nullopt;
        m_pos += 4;
        return v;
    }

    std::optional<QString> parse_string() {
        ++m_pos; // opening quote
        QString out;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos++);
            if (c == u'"')
                return out;
            // JSON wants control characters escaped, so a raw line break inside a string is an
            // error.
            if (c.unicode() < 0x20)
                return std::nullopt;
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size())
                return std::nullopt;
            const QChar e = m_text.at(m_pos++);
            switch (e.unicode()) {
            case u'"': out += u'"'; break;
            case u'\\': out += u'\\'; break;
            case u'/': out += u'/'; break;
            case u'b': out += u'\b'; break;
            case u'f': out += u'\f'; break;
            case u'n': out += u'\n'; break;
            case u'r': out += u'\r'; break;
            case u't': out += u'\t'; break;
            case u'u': {
                auto code = hex4();
                if (!code)
                    return std::nullopt;
                // Only a pair stands for a character; a lone half has no form to write back.
                if (QChar::isLowSurrogate(char16_t(*code)))
                    return std::nullopt;
                if (QChar::isHighSurrogate(char16_t(*code))) {
                    if (!consume(u"\\u"))
                        return std::nullopt;
                    auto low = hex4();
                    if (!low || !QChar::isLowSurrogate(char16_t(*low)))
                        return std::nullopt;
                    out += QChar(char16_t(*code));
                    out += QChar(char16_t(*low));
                    break;
                }
                out += QChar(char16_t(*code));
                break;
            }
            default:
                return std::nullopt;
            }
        }
        // The text ended before a closing quote.
        return std::nullopt;
    }

    std::optional<OrderedJson> parse_number() {
        const qsizetype start = m_pos;
        auto digit = [&](qsizetype i) { return i < m_text.size() && m_text.at(i) >= u'0' && m_text.at(i) <= u'9'; };
        if (m_pos < m_text.size() && m_text.at(m_pos) == u'-')
            ++m_pos;
        if (!digit(m_pos))
            return std::nullopt;
        // A leading zero stands alone: "012" stops after the 0, and the caller fails on the 1.
        if (m_text.at(m_pos) == u'0') {
            ++m_pos;
        } else {
            while (digit(m_pos))
                ++m_pos;
        }
        // A fraction or an exponent makes the result a Double even when its value is whole, as in
        // 1.0 or 1e2.
        bool integral = true;
        if (m_pos < m_text.size() && m_text.at(m_pos) == u'.') {
            integral = false;
            ++m_pos;
            if (!digit(m_pos))
                return std::nullopt;
            while (digit(m_pos))
                ++m_pos;
        }
        if (m_pos < m_text.size() && (m_text.at(m_pos) == u'e' || m_text.at(m_pos) == u'E')) {
            integral = false;
            ++m_pos;
            if (m_pos < m_text.size() && (m_text.at(m_pos) == u'+' || m_text.at(m_pos) == u'-'))
                ++m_pos;
            if (!digit(m_pos))
                return std::nullopt;
            while (digit(m_pos))
                ++m_pos;
        }
        const QByteArray token = m_text.mid(start, m_pos - start).toLatin1();
        if (integral) {
            qint64 v = 0;
            // A whole number outside qint64 fails here and falls through to the double below:
            // 9223372036854775808 becomes a Double, and longer ones may be rounded.
            const auto res = std::from_chars(token.constData(), token.constData() + token.size(), v);
            if (res.ec == std::errc() && res.ptr == token.constData() + token.size())
                return OrderedJson(v);
        }
        double d = 0;
        const auto res = std::from_chars(token.constData(), token.constData() + token.size(), d);
        if (res.ec != std::errc() || res.ptr != token.constData() + token.size())
            return std::nullopt; // also beyond what a double holds, either way
        return OrderedJson(d);
    }

    QString m_text;
    // Index of the next unread UTF-16 unit, shared by all parse methods.
    qsizetype m_pos = 0;
};

} // namespace

QByteArray write_json(const OrderedJson &value, JsonLayout layout) {
    QByteArray out;
    write_value(out, value, layout, 0);
    return out;
}

std::optional<OrderedJson> parse_json(const QByteArray &text) {
    QByteArray bytes = text;
    // The mark is not JSON white space, so skip_ws() would not pass over it.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Bytes that are no UTF-8 (a surrogate's own encoding among them) would all read as U+FFFD.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens on conversion to QString, so hasError() is meaningful only afterwards.
    // Stateless makes a sequence cut off at the end count as an error instead of being held for
    // more input.
    const QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return Parser(decoded).parse_document();
}
