#pragma once

// An Open Packaging Conventions package (DOCX, XLSX): a ZIP of parts with content types
// and relationships. Parts are named as ZIP entries, without a leading "/" ("word/document.xml").
//
//   OpcPackage pkg = OpcPackage::open(path);        // the file is read into memory at once
//   auto main = pkg.related_part({}, QString::fromUtf8(OpcPackage::kOfficeDocumentRelType));
//   QByteArray xml = pkg.read_part(*main);
//   pkg.write_part(*main, changed_xml);
//   pkg.save(out_path);                             // temporary file beside out_path, then rename
//   QByteArray bytes = pkg.to_bytes();               // the same archive, in memory
//
// Saving writes the parts in their original order; every part that was not written is copied
// from the source archive as it was. New parts go to the end. Failures throw DataStorageError.

#include "platform/zip_archive.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct OpcRelationship {
    QString id;
    QString type;
    QString target; // as written in the relationships part
    bool external = false;
};

class OpcPackage {
public:
    static constexpr const char *kContentTypesPart = "[Content_Types].xml";
    static constexpr const char *kOfficeDocumentRelType =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
    static constexpr const char *kCorePropertiesRelType =
        "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
    static constexpr const char *kCorePropertiesContentType = "application/vnd.openxmlformats-package.core-properties+xml";

    OpcPackage(); // empty, for a package built from scratch
    static OpcPackage open(const QString &path);
    OpcPackage(OpcPackage &&) noexcept;
    OpcPackage &operator=(OpcPackage &&) noexcept;
    ~OpcPackage();

    QString display_name() const { return m_display_name; }

    QStringList part_names() const;
    bool has_part(const QString &name) const;
    QByteArray read_part(const QString &name) const; // throws when absent
    // The uncompressed size (as the archive declares it for a part not yet written).
    qint64 part_size(const QString &name) const;
    // An XML part to parse: refused before it is inflated when larger than
    // xml_support::kMaxPartSize.
    QByteArray read_xml_part(const QString &name) const;
    void write_part(const QString &name, const QByteArray &data);
    void remove_part(const QString &name);

    // From an Override, else the Default of the extension; "" when neither names it.
    QString content_type(const QString &part) const;
    void set_content_type(const QString &part, const QString &type); // an Override
    void set_default_content_type(const QString &extension, const QString &type);
    void remove_content_type_override(const QString &part);

    // Relationships of a part; the empty source names the package itself (_rels/.rels).
    static QString relationships_part(const QString &source);
    QList<OpcRelationship> relationships(const QString &source) const;
    // The part an internal relationship leads to ("" for an external one).
    static QString target_part(const QString &source, const OpcRelationship &relationship);
    // The part of the first internal relationship of that type, when the part exists.
    std::optional<QString> related_part(const QString &source, const QString &type) const;
    // Returns the new relationship's id.
    QString add_relationship(const QString &source, const QString &type, const QString &target_part);
    void remove_relationship(const QString &source, const QString &id);

    void save(const QString &path) const;
    // The package as the bytes save would write.
    QByteArray to_bytes() const;

private:
    struct Entry {
        QString name;
        std::optional<qsizetype> source_index; // set while the part is the source archive's own
        QByteArray data;
        QDateTime modified;
    };
    qsizetype index_of(const QString &name) const;

    std::unique_ptr<ZipReader> m_source;
    QList<Entry> m_entries;
    QString m_display_name;
};
