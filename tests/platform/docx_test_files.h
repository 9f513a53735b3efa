#pragma once

// Small hostile or minimal DOCX files, generated in the test that needs them.

#include "platform/zip_archive.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <utility>

// The least a DOCX needs: content types, the package relationship and the main document.
inline QList<std::pair<QString, QByteArray>> minimal_docx_parts(const QByteArray &document) {
    return {
        {QStringLiteral("[Content_Types].xml"),
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.)"
         R"(wordprocessingml.document.main+xml"/></Types>)"},
        {QStringLiteral("_rels/.rels"),
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)"
         R"(officeDocument" Target="word/document.xml"/></Relationships>)"},
        {QStringLiteral("word/document.xml"), document},
    };
}

// A WordprocessingML document whose body holds `body`.
inline QByteArray word_document(const QByteArray &body) {
    return R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" + body +
           "</w:body></w:document>";
}

// `inner` wrapped `levels` times in `open` ... `close`.
inline QByteArray nested(const QByteArray &open, const QByteArray &close, int levels, const QByteArray &inner) {
    return open.repeated(levels) + inner + close.repeated(levels);
}

inline void write_minimal_docx(const QString &path, const QByteArray &document) {
    ZipWriter writer(path);
    for (const auto &[name, data] : minimal_docx_parts(document))
        writer.add_bytes(name, data, QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8)));
    writer.commit();
}
