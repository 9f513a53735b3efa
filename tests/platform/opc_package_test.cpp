/*
 * Checks how an OPC package resolves relationship targets to part names, and how edits to its
 * parts, content types and relationships reach the saved file. The first test is a table of names
 * and needs no file. The second writes a small package with write_package, edits it through one
 * OpcPackage, and reads the result back as plain zip entries, so its assertions see the stored
 * bytes and their order. Its steps build on each other: later expectations depend on ids and
 * defaults set earlier.
 */
#include "platform/opc_package.h"

#include "errors.h"

#include "platform/office_test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// There is no default for "png" or "rels" and no override for styles.xml. That makes the lookups
// fall back to the "xml" default, find nothing for the picture, and need new defaults while
// editing.
const char kTypes[] = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                      R"(<Default Extension="xml" ContentType="application/xml"/>)"
                      R"(<Override PartName="/word/document.xml" ContentType="main"/></Types>)";

// The ids are out of order and leave gaps. The next free id is therefore rId8, one above the
// highest, and not rId3 as a count of the entries would give.
const char kDocumentRels[] = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                             R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                             R"(<Relationship Id="rId7" Type="t/styles" Target="styles.xml"/>)"
                             R"(<Relationship Id="rId2" Type="t/link" Target="https://example.org/" TargetMode="External"/>)"
                             R"(</Relationships>)";

} // namespace

TEST(OpcPackageTest, RelationshipTargetsResolveToPartNames) {
    // An empty `part` means that the target names no part inside the package.
    struct Case {
        const char *source;
        const char *target;
        bool external;
        const char *part;
    };
    // Relative targets start from the folder of the source part: "../customXml/item1.xml" from
    // word/document.xml leaves "word" and gives customXml/item1.xml. One more ".." would climb
    // above the package root, so "../../escape.xml" gives nothing. Percent escapes are decoded and
    // a fragment is cut off. An empty source stands for the package itself, whose targets start at
    // the root.
    const Case cases[] = {
        {"word/document.xml", "styles.xml", false, "word/styles.xml"},
        {"word/document.xml", "/word/media/image1.png", false, "word/media/image1.png"},
        {"word/document.xml", "../customXml/item1.xml", false, "customXml/item1.xml"},
        {"word/document.xml", "media/a%20b.png", false, "word/media/a b.png"},
        {"word/document.xml", "media/x.png#frag", false, "word/media/x.png"},
        {"word/document.xml", "../../escape.xml", false, ""},
        {"word/document.xml", "https://example.org/", true, ""},
        {"", "word/document.xml", false, "word/document.xml"},
        {"xl/workbook.xml", "worksheets/sheet1.xml", false, "xl/worksheets/sheet1.xml"},
    };
    for (const Case &c : cases) {
        OpcRelationship r;
        r.target = QString::fromUtf8(c.target);
        r.external = c.external;
        EXPECT_EQ(OpcPackage::target_part(QString::fromUtf8(c.source), r), QString::fromUtf8(c.part)) << c.target;
    }
    EXPECT_EQ(OpcPackage::relationships_part(QStringLiteral("word/document.xml")), QStringLiteral("word/_rels/document.xml.rels"));
    // An empty source has neither folder nor file name, which leaves the package's own
    // relationships part.
    EXPECT_EQ(OpcPackage::relationships_part({}), QStringLiteral("_rels/.rels"));
}

TEST(OpcPackageTest, EditsContentTypesRelationshipsAndPartsKeepingOrder) {
    QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/in.zip");
    // The picture's extension is in upper case, so the "png" default set below matches only if
    // extensions are compared without case.
    write_package(source, {{QStringLiteral("[Content_Types].xml"), kTypes},
                           {QStringLiteral("word/document.xml"), "<doc/>"},
                           {QStringLiteral("word/_rels/document.xml.rels"), kDocumentRels},
                           {QStringLiteral("word/styles.xml"), "<styles/>"},
                           {QStringLiteral("word/media/picture.PNG"), "png"}});
    OpcPackage pkg = OpcPackage::open(source);

    // The override wins over the "xml" default of the same extension, and a leading slash in the
    // name makes no difference.
    EXPECT_EQ(pkg.content_type(QStringLiteral("/word/document.xml")), QStringLiteral("main"));
    EXPECT_EQ(pkg.content_type(QStringLiteral("word/styles.xml")), QStringLiteral("application/xml"));
    EXPECT_EQ(pkg.content_type(QStringLiteral("word/media/picture.PNG")), QString());
    pkg.set_default_content_type(QStringLiteral("png"), QStringLiteral("image/png"));
    EXPECT_EQ(pkg.content_type(QStringLiteral("word/media/picture.PNG")), QStringLiteral("image/png"));
    EXPECT_TRUE(pkg.has_part(QStringLiteral("WORD/Styles.xml"))) << "part names ignore case";

    EXPECT_EQ(pkg.related_part(QStringLiteral("word/document.xml"), QStringLiteral("t/styles")), QStringLiteral("word/styles.xml"));
    // The relationship exists, but it is external, so there is no part to return.
    EXPECT_FALSE(pkg.related_part(QStringLiteral("word/document.xml"), QStringLiteral("t/link")));
    // The target is passed as a part name from the root and stored relative to the source's
    // folder, as "../customXml/item1.xml". The part itself is written only afterwards.
    const QString id = pkg.add_relationship(QStringLiteral("word/document.xml"), QStringLiteral("t/custom"),
                                            QStringLiteral("customXml/item1.xml"));
    EXPECT_EQ(id, QStringLiteral("rId8"));
    pkg.write_part(QStringLiteral("customXml/item1.xml"), "<item/>");
    pkg.set_content_type(QStringLiteral("customXml/item1.xml"), QStringLiteral("custom"));
    pkg.write_part(QStringLiteral("word/styles.xml"), "<styles changed=\"1\"/>");
    pkg.remove_part(QStringLiteral("word/media/picture.PNG"));
    pkg.remove_relationship(QStringLiteral("word/document.xml"), QStringLiteral("rId2"));

    const QString out = dir.path() + QStringLiteral("/out.zip");
    pkg.save(out);
    const Parts saved = read_package(out);
    // A rewritten part keeps its place, a new one goes to the end and the removed picture leaves
    // no entry.
    EXPECT_EQ(names_of(saved), (QStringList{QStringLiteral("[Content_Types].xml"), QStringLiteral("word/document.xml"),
                                            QStringLiteral("word/_rels/document.xml.rels"), QStringLiteral("word/styles.xml"),
                                            QStringLiteral("customXml/item1.xml")}));
    EXPECT_EQ(part_of(saved, QStringLiteral("word/document.xml")), QByteArray("<doc/>"));
    EXPECT_EQ(part_of(saved, QStringLiteral("word/styles.xml")), QByteArray("<styles changed=\"1\"/>"));
    const QByteArray rels = part_of(saved, QStringLiteral("word/_rels/document.xml.rels"));
    EXPECT_TRUE(rels.contains(R"(<Relationship Id="rId8" Type="t/custom" Target="../customXml/item1.xml"/>)")) << rels.constData();
    EXPECT_FALSE(rels.contains("rId2"));
    const QByteArray types = part_of(saved, QStringLiteral("[Content_Types].xml"));
    // Writing a relationships part also declared the missing "rels" default; defaults stay ahead of the overrides.
    EXPECT_TRUE(types.contains(R"(<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" )"
                               R"(ContentType="image/png"/><Default Extension="rels" )"
                               R"(ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                               R"(<Override PartName="/word/document.xml")"))
        << types.constData();
    // The override carries the leading slash although the name was given without one.
    EXPECT_TRUE(types.contains(R"(<Override PartName="/customXml/item1.xml" ContentType="custom"/>)"));

    EXPECT_THROW(pkg.read_part(QStringLiteral("word/missing.xml")), DataStorageError);
    EXPECT_THROW(OpcPackage::open(dir.path() + QStringLiteral("/missing.zip")), DataStorageError);
}
