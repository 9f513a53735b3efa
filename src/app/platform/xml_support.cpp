/*
 * Wraps pugixml for reading document parts and writing them back with little change. Parsing
 * limits size and depth and reports the encoding, which serializing takes to write the same form
 * again. The other functions compare names by namespace prefix, look up namespace declarations
 * through the ancestors, collect text, and strip characters that XML does not allow. Failed
 * lookups give null nodes, null attributes or empty values, not exceptions.
 */
#include "platform/xml_support.h"

#include <cstring>

namespace xml_support {

namespace {

// Whitespace text, the declaration, comments and processing instructions are kept, which pugixml
// drops by default; without these options they would be lost when a part is written back.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration |
                                   pugi::parse_comments | pugi::parse_pi;

// Collects the output, which pugixml delivers in several chunks.
struct ByteWriter : pugi::xml_writer {
    QByteArray out;
    void write(const void *data, size_t size) override { out.append(static_cast<const char *>(data), qsizetype(size)); }
};

// Walks the tree without recursion.
bool depth_exceeds(const pugi::xml_document &doc, int limit) {
    // The level below the document's own children: in <a><b>t</b></a>, a is at 0, b at 1 and the
    // text at 2, so a limit of 1 is exceeded.
    int depth = 0;
    pugi::xml_node n = doc.first_child();
    while (n) {
        if (pugi::xml_node child = n.first_child()) {
            if (++depth > limit)
                return true;
            n = child;
            continue;
        }
        // Climbs until a node has a next sibling. After the last node the climb passes the
        // document itself and ends at null, which stops the outer loop.
        while (n && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        if (n)
            n = n.next_sibling();
    }
    return false;
}

} // namespace

// Fills doc and returns true, or returns false with a short reason. Both error and encoding may be
// null.
bool parse(pugi::xml_document &doc, const QByteArray &bytes, QString *error, pugi::xml_encoding *encoding) {
    if (bytes.size() > kMaxPartSize) {
        // Emptied so that content from an earlier parse cannot be taken for this part's.
        doc.reset();
        if (error)
            *error = QStringLiteral("больше %1 МБ").arg(kMaxPartSize / (1024 * 1024));
        return false;
    }
    const pugi::xml_parse_result result = doc.load_buffer(bytes.constData(), size_t(bytes.size()), kParseOptions);
    if (!result) {
        if (error)
            *error = QStringLiteral("%1 (offset %2)").arg(QString::fromUtf8(result.description())).arg(result.offset);
        return false;
    }
    // The readers above walk nested elements recursively; a bounded depth keeps them on the stack.
    if (depth_exceeds(doc, kMaxDepth)) {
        // The tree is complete by now, so it has to be dropped for the refusal to hold.
        doc.reset();
        if (error)
            *error = QStringLiteral("элементы вложены глубже %1 уровней").arg(kMaxDepth);
        return false;
    }
    if (encoding)
        *encoding = result.encoding;
    return true;
}

// Writes the tree without added indentation, because the original whitespace is already in it as
// text nodes and more would change the content.
QByteArray serialize(const pugi::xml_document &doc, pugi::xml_encoding encoding) {
    ByteWriter writer;
    bool has_declaration = false;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_declaration)
            has_declaration = true;
    unsigned flags = pugi::format_raw;
    // Without this flag pugixml would add a declaration that the part did not have.
    if (!has_declaration)
        flags |= pugi::format_no_declaration;
    doc.save(writer, "", flags, encoding);
    return writer.out;
}

// Keeps the characters XML 1.0 allows and drops the others without a substitute: "a", U+0001, "b"
// becomes "ab".
QString xml_safe(const QString &s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        // A valid pair stands for one character above U+FFFF and is copied whole; the inner
        // increment skips its second half.
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            out += s[i];
            out += s[++i];
            continue;
        }
        // Half a pair is no character and cannot be written as UTF-8.
        if (QChar::isSurrogate(c))
            continue;
        if (c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD))
            out += s[i];
    }
    return out;
}

std::string utf8(const QString &text) { return text.toStdString(); }

QString text(const char *utf8) { return QString::fromUtf8(utf8); }

const char *local_name(const char *qualified) {
    const char *colon = std::strchr(qualified, ':');
    return colon ? colon + 1 : qualified;
}

// The nearest declaration wins, from the element itself upwards: "x:sst" looks for "xmlns:x",
// "sst" for "xmlns". Empty when none is found.
std::string namespace_of(pugi::xml_node element) {
    const char *name = element.name();
    const char *colon = std::strchr(name, ':');
    const std::string attr = colon ? "xmlns:" + std::string(name, size_t(colon - name)) : std::string("xmlns");
    for (pugi::xml_node n = element; n && n.type() == pugi::node_element; n = n.parent())
        if (pugi::xml_attribute a = n.attribute(attr.c_str()))
            return a.value();
    return {};
}

// Looks at this element's own declarations only. An empty string means the default namespace,
// while no value means that the URI is not declared here.
std::optional<std::string> prefix_for(pugi::xml_node element, const char *uri) {
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        const char *name = a.name();
        if (std::strcmp(a.value(), uri) != 0)
            continue;
        if (std::strcmp(name, "xmlns") == 0)
            return std::string();
        if (std::strncmp(name, "xmlns:", 6) == 0)
            return std::string(name + 6);
    }
    return std::nullopt;
}

std::string qualified(const std::string &prefix, const char *local) {
    return prefix.empty() ? std::string(local) : prefix + ':' + local;
}

// Takes the first match under any prefix, so it does not tell namespaces apart.
pugi::xml_node child_by_local_name(pugi::xml_node parent, const char *local) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && std::strcmp(local_name(c.name()), local) == 0)
            return c;
    return {};
}

std::string prefix_of(pugi::xml_node element) {
    const char *name = element.name();
    const char *colon = std::strchr(name, ':');
    return colon ? std::string(name, size_t(colon - name)) : std::string();
}

// With prefix "x", "x:row" matches "row", but "row" and "xy:row" do not. Reading the character
// after the prefix stays inside the name, because the comparison before it has matched that many
// characters.
bool has_name(pugi::xml_node node, const std::string &prefix, const char *local) {
    if (node.type() != pugi::node_element)
        return false;
    const char *name = node.name();
    if (prefix.empty())
        return std::strcmp(name, local) == 0;
    return std::strncmp(name, prefix.c_str(), prefix.size()) == 0 && name[prefix.size()] == ':' &&
           std::strcmp(name + prefix.size() + 1, local) == 0;
}

bool has_prefix(pugi::xml_node node, const std::string &prefix) {
    if (node.type() != pugi::node_element)
        return false;
    const char *name = node.name();
    // An empty prefix stands for names without a colon, not for any name.
    return prefix.empty() ? !std::strchr(name, ':')
                          : std::strncmp(name, prefix.c_str(), prefix.size()) == 0 && name[prefix.size()] == ':';
}

// Joins the node's direct text and CDATA pieces, which a comment in between can split; text in
// child elements is left out. A null node gives an empty string.
QString node_text(pugi::xml_node node) {
    QString out;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out += QString::fromUtf8(c.value());
    return out;
}

pugi::xml_attribute attribute_in(pugi::xml_node node, const char *local, const char *uri) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const char *name = a.name();
        const char *colon = std::strchr(name, ':');
        // An attribute without a prefix belongs to no namespace, even where a default one is
        // declared, so it cannot match.
        if (!colon || std::strcmp(colon + 1, local) != 0)
            continue;
        const std::string decl = "xmlns:" + std::string(name, size_t(colon - name));
        for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent())
            if (pugi::xml_attribute d = n.attribute(decl.c_str())) {
                if (std::strcmp(d.value(), uri) == 0)
                    return a;
                // The nearest declaration decides; one further out with the same prefix is hidden
                // by it.
                break;
            }
    }
    return {};
}

// Drops the first line, so that a caller can put its own in front: "A\nB\nC" gives "B\nC". A
// message of one line is returned whole.
QString detail_of(const UserError &error) {
    const qsizetype nl = error.message().indexOf(u'\n');
    return nl < 0 ? error.message() : error.message().mid(nl + 1);
}

} // namespace xml_support
