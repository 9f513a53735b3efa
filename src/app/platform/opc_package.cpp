/*
 * Turns a ZIP archive into an ordered list of entries and writes that list back as an archive. An
 * entry either points into the source archive or carries its own bytes, and reading, sizing and
 * saving all choose between the two by source_index. Content types and relationships are not
 * cached: a query parses their XML part again, and an edit parses, changes and rewrites it as an
 * ordinary part, so the next query or save sees the change. The source reader must live as long as
 * entries refer to it.
 */
#include "platform/opc_package.h"

#include "errors.h"
#include "platform/xml_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstring>

namespace {

constexpr const char *kRelationshipsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char *kContentTypesNamespace = "http://schemas.openxmlformats.org/package/2006/content-types";

// Both spellings give the key stored in the entries: "/word/document.xml" and "word/document.xml"
// become "word/document.xml". One leading slash is dropped, no more.
QString part_key(const QString &name) { return name.startsWith(u'/') ? name.mid(1) : name; }

// Word and Excel stamp their entries with the earliest DOS time; new parts do the same.
QDateTime new_part_time() { return QDateTime(QDate(1980, 1, 1), QTime(0, 0)); }

QString folder_of(const QString &part) {
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

// Climbs from the source's folder to the deepest shared folder, then descends to the target. From
// "word/document.xml", "word/media/image1.png" gives "media/image1.png" and "docProps/core.xml"
// gives "../docProps/core.xml". An empty source has no folder, so the target comes out whole.
QString relative_target(const QString &source, const QString &target) {
    const QStringList from = folder_of(part_key(source)).split(u'/', Qt::SkipEmptyParts);
    const QStringList to = part_key(target).split(u'/', Qt::SkipEmptyParts);
    qsizetype common = 0;
    // The bound to.size() - 1 keeps the target's file name out of the shared part, so the result
    // still ends with that name even when a source folder is called the same.
    while (common < from.size() && common < to.size() - 1 && from[common] == to[common])
        ++common;
    QStringList parts;
    for (qsizetype i = common; i < from.size(); ++i)
        parts << QStringLiteral("..");
    for (qsizetype i = common; i < to.size(); ++i)
        parts << to[i];
    return parts.join(u'/');
}

void load_or_throw(pugi::xml_document &doc, const QByteArray &bytes, const QString &part,
                   pugi::xml_encoding *encoding = nullptr) {
    QString error;
    if (!xml_support::parse(doc, bytes, &error, encoding))
        throw DataStorageError(QStringLiteral("Часть «%1» пакета не является корректным XML.\n%2").arg(part, error));
}

// Loads a part of the package's own XML (or starts one with an empty `root` element in
// `uri`), lets `edit` change it under the prefix bound to `uri`, and writes it back in the
// encoding it was read in.
template <class Edit>
void edit_package_xml(OpcPackage &pkg, const QString &part, const char *root_name, const char *uri, Edit edit) {
    pugi::xml_document doc;
    // This default serves a part started here; for an existing part the parser is handed the
    // variable to report the encoding found.
    pugi::xml_encoding encoding = pugi::encoding_utf8;
    if (pkg.has_part(part)) {
        load_or_throw(doc, pkg.read_xml_part(part), part, &encoding);
    } else {
        pugi::xml_node decl = doc.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
        decl.append_attribute("standalone") = "yes";
        doc.append_child(root_name).append_attribute("xmlns") = uri;
    }
    pugi::xml_node root = doc.document_element();
    // New elements must be named with this prefix to fall into the namespace of the root. When
    // none is found, the empty prefix makes the edit append unprefixed names.
    const std::string prefix = xml_support::prefix_for(root, uri).value_or(std::string());
    edit(root, prefix);
    // The package changes only at this point: if parsing or the edit throws, the old part stays as
    // it was.
    pkg.write_part(part, xml_support::serialize(doc, encoding));
}

} // namespace

OpcPackage::OpcPackage() = default;
// The entries hold indices into the reader, so both move together.
OpcPackage::OpcPackage(OpcPackage &&) noexcept = default;
OpcPackage &OpcPackage::operator=(OpcPackage &&) noexcept = default;
OpcPackage::~OpcPackage() = default;

OpcPackage OpcPackage::open(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DataStorageError(QStringLiteral("Не удалось открыть файл «%1».\n%2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // The reader is built from the bytes in memory, so the file need not stay open, and a later
    // save may go to the same path.
    file.close();
    OpcPackage pkg;
    pkg.m_display_name = QFileInfo(path).fileName();
    pkg.m_source = std::make_unique<ZipReader>(ZipReader::from_bytes(bytes, pkg.m_display_name));
    // Records names, indices and times in archive order without reading the contents; a part is
    // fetched from the reader when it is asked for.
    for (const ZipEntry &e : pkg.m_source->entries())
        pkg.m_entries.append({e.name, e.index, {}, e.modified});
    return pkg;
}

// The exact spelling is tried over the whole list first, so it wins when two entries differ only
// in case. The position holds only until an entry is removed.
qsizetype OpcPackage::index_of(const QString &name) const {
    const QString key = part_key(name);
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name == key)
            return i;
    // Part names are case-insensitive in a package.
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList OpcPackage::part_names() const {
    QStringList names;
    for (const Entry &e : m_entries)
        names << e.name;
    return names;
}

bool OpcPackage::has_part(const QString &name) const { return index_of(name) >= 0; }

QByteArray OpcPackage::read_part(const QString &name) const {
    const qsizetype i = index_of(name);
    if (i < 0)
        throw DataStorageError(QStringLiteral("В пакете «%1» нет части «%2».").arg(m_display_name, part_key(name)));
    const Entry &e = m_entries[i];
    // An unwritten part is read from the archive at each call and is not kept in the entry.
    return e.source_index ? m_source->read(*e.source_index) : e.data;
}

qint64 OpcPackage::part_size(const QString &name) const {
    const qsizetype i = index_of(name);
    if (i < 0)
        throw DataStorageError(QStringLiteral("В пакете «%1» нет части «%2».").arg(m_display_name, part_key(name)));
    const Entry &e = m_entries[i];
    // The archive's entry list gives the size without touching the contents, which is what lets
    // read_xml_part check the limit first.
    return e.source_index ? m_source->entries().at(*e.source_index).size : e.data.size();
}

QByteArray OpcPackage::read_xml_part(const QString &name) const {
    // A part of exactly kMaxPartSize still passes.
    if (part_size(name) > xml_support::kMaxPartSize)
        throw DataStorageError(QStringLiteral("Часть «%1» пакета больше %2 МБ: такой документ считается повреждённым.")
                                   .arg(part_key(name))
                                   .arg(xml_support::kMaxPartSize / (1024 * 1024)));
    return read_part(name);
}

// An existing part is replaced in place and keeps its position, its stored spelling and its time.
// The content type and relationships of a new part are not registered here; the caller does that
// separately.
void OpcPackage::write_part(const QString &name, const QByteArray &data) {
    const qsizetype i = index_of(name);
    if (i >= 0) {
        // Clearing the index is what makes reads and saving use the new data instead of the
        // archive's bytes.
        m_entries[i].source_index.reset();
        m_entries[i].data = data;
        return;
    }
    m_entries.append({part_key(name), std::nullopt, data, new_part_time()});
}

// An absent name is ignored. The part's content type override and the relationships leading to it
// remain until they are removed by their own methods.
void OpcPackage::remove_part(const QString &name) {
    const qsizetype i = index_of(name);
    if (i >= 0)
        m_entries.removeAt(i);
}

// ---------------------------------------------------------------- content types

namespace {

// A content-types entry ("Override" by PartName, "Default" by Extension) whose `attribute`
// matches `value` without regard to case; with an empty `attribute`, the first of that kind.
pugi::xml_node content_type_entry(pugi::xml_node root, const char *kind, const char *attribute, const QString &value) {
    // Comparing local names finds entries with and without a namespace prefix; comments and text
    // between the elements are skipped.
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && std::strcmp(xml_support::local_name(n.name()), kind) == 0 &&
            (!*attribute || QString::fromUtf8(n.attribute(attribute).value()).compare(value, Qt::CaseInsensitive) == 0))
            return n;
    return {};
}

// Loads [Content_Types].xml (or starts one), lets `edit` change it, writes it back.
template <class Edit> void edit_content_types(OpcPackage &pkg, Edit edit) {
    edit_package_xml(pkg, QString::fromUtf8(OpcPackage::kContentTypesPart), "Types", kContentTypesNamespace, edit);
}

} // namespace

QString OpcPackage::content_type(const QString &part) const {
    if (!has_part(QString::fromUtf8(kContentTypesPart)))
        return {};
    pugi::xml_document doc;
    load_or_throw(doc, read_xml_part(QString::fromUtf8(kContentTypesPart)), QString::fromUtf8(kContentTypesPart));
    // PartName values begin with a slash, unlike the entry names.
    const QString key = u'/' + part_key(part);
    const pugi::xml_node root = doc.document_element();
    if (const pugi::xml_node n = content_type_entry(root, "Override", "PartName", key))
        return QString::fromUtf8(n.attribute("ContentType").value());
    // The extension is sought in the file name alone, so a dot in a folder name does not count.
    // "/word/media/image1.png" gives "png", "/_rels/.rels" gives "rels", and "/a.b/c" has none.
    const QString file = key.mid(key.lastIndexOf(u'/') + 1);
    const qsizetype dot = file.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    if (const pugi::xml_node n = content_type_entry(root, "Default", "Extension", file.mid(dot + 1)))
        return QString::fromUtf8(n.attribute("ContentType").value());
    return {};
}

void OpcPackage::set_content_type(const QString &part, const QString &type) {
    const QString key = u'/' + part_key(part);
    edit_content_types(*this, [&](pugi::xml_node root, const std::string &prefix) {
        // An existing override is changed in place, so that the part does not get a second one.
        pugi::xml_node n = content_type_entry(root, "Override", "PartName", key);
        if (!n) {
            n = root.append_child(xml_support::qualified(prefix, "Override").c_str());
            n.append_attribute("PartName") = xml_support::utf8(key).c_str();
            n.append_attribute("ContentType");
        }
        n.attribute("ContentType").set_value(xml_support::utf8(type).c_str());
    });
}

// The extension is passed without its dot ("png"), since content_type compares it with the text
// after the dot.
void OpcPackage::set_default_content_type(const QString &extension, const QString &type) {
    edit_content_types(*this, [&](pugi::xml_node root, const std::string &prefix) {
        pugi::xml_node n = content_type_entry(root, "Default", "Extension", extension);
        if (!n) {
            // Defaults come before the overrides.
            const pugi::xml_node first_override = content_type_entry(root, "Override", "", {});
            const std::string name = xml_support::qualified(prefix, "Default");
            n = first_override ? root.insert_child_before(name.c_str(), first_override) : root.append_child(name.c_str());
            n.append_attribute("Extension") = xml_support::utf8(extension).c_str();
            n.append_attribute("ContentType");
        }
        n.attribute("ContentType").set_value(xml_support::utf8(type).c_str());
    });
}

void OpcPackage::remove_content_type_override(const QString &part) {
    const QString key = u'/' + part_key(part);
    edit_content_types(*this, [&](pugi::xml_node root, const std::string &) {
        // Searches again from the start after each removal, so repeated overrides of one part all
        // go. content_type then falls back to the extension's default.
        while (const pugi::xml_node n = content_type_entry(root, "Override", "PartName", key))
            root.remove_child(n);
    });
}

// ---------------------------------------------------------------- relationships

QString OpcPackage::relationships_part(const QString &source) {
    // "word/document.xml" gives "word/_rels/document.xml.rels", and "document.xml" at the root
    // gives "_rels/document.xml.rels".
    const QString key = part_key(source);
    if (key.isEmpty())
        return QStringLiteral("_rels/.rels");
    const QString folder = folder_of(key);
    const QString file = key.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") + file + QStringLiteral(".rels");
}

QList<OpcRelationship> OpcPackage::relationships(const QString &source) const {
    QList<OpcRelationship> list;
    const QString rels = relationships_part(source);
    // A part without relationships normally has no such file, so this is an empty list and not an
    // error; malformed XML does throw.
    if (!has_part(rels))
        return list;
    pugi::xml_document doc;
    load_or_throw(doc, read_xml_part(rels), rels);
    for (pugi::xml_node n = doc.document_element().first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element || std::strcmp(xml_support::local_name(n.name()), "Relationship") != 0)
            continue;
        OpcRelationship r;
        r.id = QString::fromUtf8(n.attribute("Id").value());
        r.type = QString::fromUtf8(n.attribute("Type").value());
        r.target = QString::fromUtf8(n.attribute("Target").value());
        // Without a TargetMode attribute the relationship counts as internal.
        r.external = QString::fromUtf8(n.attribute("TargetMode").value()).compare(u"External", Qt::CaseInsensitive) == 0;
        list.append(r);
    }
    return list;
}

QString OpcPackage::target_part(const QString &source, const OpcRelationship &relationship) {
    if (relationship.external)
        return {};
    QString target = relationship.target;
    // The fragment is cut before percent-decoding, so that an encoded "%23" stays in the name as
    // "#" and is not taken for the start of a fragment.
    const qsizetype hash = target.indexOf(u'#');
    if (hash >= 0)
        target.truncate(hash);
    target = QUrl::fromPercentEncoding(target.toUtf8());
    target.replace(u'\\', u'/');
    if (target.isEmpty())
        return {};
    QString joined;
    if (target.startsWith(u'/')) {
        joined = target;
    } else {
        const QString folder = folder_of(part_key(source));
        joined = u'/' + (folder.isEmpty() ? QString() : folder + u'/') + target;
    }
    // Resolves the dots: "../docProps/core.xml" from "word/document.xml" becomes
    // "/word/../docProps/core.xml", then "/docProps/core.xml". A path that still starts with "/.."
    // climbs above the package root and gives "". Whether the part exists is left to the caller.
    const QString clean = QDir::cleanPath(joined);
    if (!clean.startsWith(u'/') || clean.startsWith(u"/.."))
        return {};
    return clean.mid(1);
}

std::optional<QString> OpcPackage::related_part(const QString &source, const QString &type) const {
    // A relationship whose part is missing does not end the search; the next one of the same type
    // is tried.
    for (const OpcRelationship &r : relationships(source)) {
        if (r.external || r.type != type)
            continue;
        const QString part = target_part(source, r);
        if (!part.isEmpty() && has_part(part))
            return m_entries[index_of(part)].name;
    }
    return std::nullopt;
}

namespace {

template <class Edit> void edit_relationships(OpcPackage &pkg, const QString &source, Edit edit) {
    const QString rels = OpcPackage::relationships_part(source);
    edit_package_xml(pkg, rels, "Relationships", kRelationshipsNamespace, edit);
    // A relationships part just created may have no content type yet. One already given by an
    // override or a default is left alone.
    if (pkg.content_type(rels).isEmpty())
        pkg.set_default_content_type(QStringLiteral("rels"),
                                     QStringLiteral("application/vnd.openxmlformats-package.relationships+xml"));
}

} // namespace

QString OpcPackage::add_relationship(const QString &source, const QString &type, const QString &target) {
    // Numbers on from the highest "rId" in use: with "rId1", "rId7" and "image", the new id is
    // "rId8". An id whose tail is not a number counts as 0.
    int highest = 0;
    QStringList ids;
    for (const OpcRelationship &r : relationships(source)) {
        ids << r.id;
        if (r.id.startsWith(u"rId"))
            highest = std::max(highest, r.id.mid(3).toInt());
    }
    QString id;
    do
        id = QStringLiteral("rId%1").arg(++highest);
    while (ids.contains(id));
    edit_relationships(*this, source, [&](pugi::xml_node root, const std::string &prefix) {
        pugi::xml_node n = root.append_child(xml_support::qualified(prefix, "Relationship").c_str());
        n.append_attribute("Id") = xml_support::utf8(id).c_str();
        n.append_attribute("Type") = xml_support::utf8(type).c_str();
        // The target is given as a part name and written relative to the source's folder, the form
        // target_part resolves back.
        n.append_attribute("Target") = xml_support::utf8(relative_target(source, target)).c_str();
    });
    return id;
}

void OpcPackage::remove_relationship(const QString &source, const QString &id) {
    // Without this test the edit would create an empty relationships part just to remove nothing
    // from it.
    if (!has_part(relationships_part(source)))
        return;
    edit_relationships(*this, source, [&](pugi::xml_node root, const std::string &) {
        for (pugi::xml_node n = root.first_child(); n;) {
            // The next node is taken first because removal destroys the current one. The loop runs
            // to the end, so every element with this id is removed.
            pugi::xml_node next = n.next_sibling();
            if (n.type() == pugi::node_element && QString::fromUtf8(n.attribute("Id").value()) == id)
                root.remove_child(n);
            n = next;
        }
    });
}

// ---------------------------------------------------------------- saving

namespace {

// Parts written anew are compressed at zlib's fastest level: documents are generated one after
// another and read once, and a few per cent of size are not worth twice the time. Parts
// copied from the source archive keep their compressed form.
template <class Entries>
void add_entries(ZipWriter &writer, const Entries &entries, const ZipReader *source) {
    writer.set_compression_level(1);
    // The list type is a template parameter because Entry is private to OpcPackage and cannot be
    // named here. The source may be null for a package built from scratch, whose entries have no
    // source_index and so never reach the copying branch.
    for (const auto &e : entries) {
        if (e.source_index)
            writer.add_copy(*source, *e.source_index, e.name);
        else
            writer.add_bytes(e.name, e.data, e.modified.isValid() ? e.modified : new_part_time());
    }
}

} // namespace

// The entries and the reader are left as they are, so the package can be edited and saved again.
void OpcPackage::save(const QString &path) const {
    ZipWriter writer(path);
    add_entries(writer, m_entries, m_source.get());
    writer.commit();
}

// Shares add_entries with save, so both write the same parts in the same order; the display name
// stands where save passes a path.
QByteArray OpcPackage::to_bytes() const {
    ZipWriter writer(m_display_name, ZipWriter::Target::Memory);
    add_entries(writer, m_entries, m_source.get());
    writer.commit();
    return writer.bytes();
}
