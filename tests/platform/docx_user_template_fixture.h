#pragma once

// A DOCX as a user makes one in Word: a placeholder split over five runs (the first of them
// bold), a bold word and a hyperlink in a paragraph without placeholders, a nested table,
// two sections with headers of their own, and a footer with a page-number field.

#include "platform/office_test_support.h"

#include <QByteArray>
#include <QString>

namespace user_template {

#define UT_W_NS "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
#define UT_R_NS "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
#define UT_REL "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
#define UT_DECL "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
#define UT_WML "application/vnd.openxmlformats-officedocument.wordprocessingml."

inline const char kContentTypes[] = UT_DECL
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType=")" UT_WML R"(document.main+xml"/>)"
    R"(<Override PartName="/word/header1.xml" ContentType=")" UT_WML R"(header+xml"/>)"
    R"(<Override PartName="/word/header2.xml" ContentType=")" UT_WML R"(header+xml"/>)"
    R"(<Override PartName="/word/footer1.xml" ContentType=")" UT_WML R"(footer+xml"/>)"
    R"(</Types>)";

inline const char kPackageRels[] = UT_DECL
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type=")" UT_REL R"(officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

inline const char kDocumentRels[] = UT_DECL
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rIdH1" Type=")" UT_REL R"(header" Target="header1.xml"/>)"
    R"(<Relationship Id="rIdH2" Type=")" UT_REL R"(header" Target="header2.xml"/>)"
    R"(<Relationship Id="rIdF1" Type=")" UT_REL R"(footer" Target="footer1.xml"/>)"
    R"(<Relationship Id="rIdLink" Type=")" UT_REL R"(hyperlink" Target="https://example.org/" TargetMode="External"/>)"
    R"(</Relationships>)";

// Paragraph 0: the split placeholder; 1: untouched bold word and hyperlink; 2: a known and
// an unknown placeholder; 3: a value that itself looks like a placeholder; then a table
// whose cell holds a nested table, and the end of section one; section two after it.
inline const char kDocument[] = UT_DECL
    R"(<w:document xmlns:w=")" UT_W_NS R"(" xmlns:r=")" UT_R_NS R"("><w:body>)"
    R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr>)"
    R"(<w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">Договор с {{</w:t></w:r><w:proofErr w:type="spellStart"/>)"
    R"(<w:r><w:t>emp</w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>loyee_</w:t></w:r><w:proofErr w:type="spellEnd"/>)"
    R"(<w:r><w:t>full_na</w:t></w:r><w:r><w:rPr><w:u w:val="single"/></w:rPr><w:t xml:space="preserve">me}} заключён</w:t></w:r></w:p>)"
    R"(<w:p><w:r><w:t xml:space="preserve">Обычный </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>жирный</w:t></w:r>)"
    R"(<w:hyperlink r:id="rIdLink"><w:r><w:t xml:space="preserve"> сайт</w:t></w:r></w:hyperlink></w:p>)"
    R"(<w:p><w:r><w:t>{{employee_full_name}} {{unknown_key}}</w:t></w:r></w:p>)"
    R"(<w:p><w:r><w:t>{{employer_full_name}}|{{position}}</w:t></w:r></w:p>)"
    R"(<w:tbl><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid><w:tr>)"
    R"(<w:tc><w:p><w:r><w:t>Должность:</w:t></w:r></w:p><w:tbl><w:tblGrid><w:gridCol w:w="2000"/></w:tblGrid>)"
    R"(<w:tr><w:tc><w:p><w:r><w:t>{{position}}</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/></w:tc>)"
    R"(<w:tc><w:p><w:r><w:t>{{salary}} руб.</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
    R"(<w:p><w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rIdH1"/>)"
    R"(<w:footerReference w:type="default" r:id="rIdF1"/><w:pgSz w:w="11906" w:h="16838"/>)"
    R"(<w:pgMar w:top="1134" w:right="850" w:bottom="1134" w:left="1701" w:header="709" w:footer="709" w:gutter="0"/>)"
    R"(</w:sectPr></w:pPr><w:r><w:t>Конец раздела</w:t></w:r></w:p>)"
    R"(<w:p><w:r><w:t>Раздел 2</w:t></w:r></w:p>)"
    R"(<w:sectPr><w:headerReference w:type="default" r:id="rIdH2"/><w:pgSz w:w="11906" w:h="16838"/>)"
    R"(<w:pgMar w:top="1134" w:right="850" w:bottom="1134" w:left="1701" w:header="709" w:footer="709" w:gutter="0"/></w:sectPr>)"
    R"(</w:body></w:document>)";

// No placeholder: this part must come out byte for byte.
inline const char kHeader1[] =
    UT_DECL R"(<w:hdr xmlns:w=")" UT_W_NS R"("><w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Шапка</w:t></w:r></w:p></w:hdr>)";
inline const char kHeader2[] =
    UT_DECL R"(<w:hdr xmlns:w=")" UT_W_NS R"("><w:p><w:r><w:t>Раздел 2: {{employee_last_name}}</w:t></w:r></w:p></w:hdr>)";
// A bold word and a page number; then a paragraph with a placeholder.
inline const char kFooter1[] = UT_DECL
    R"(<w:ftr xmlns:w=")" UT_W_NS R"("><w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">Страница </w:t></w:r>)"
    R"(<w:fldSimple w:instr=" PAGE "><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p>)"
    R"(<w:p><w:r><w:t>Дата: {{today}}</w:t></w:r></w:p></w:ftr>)";

#undef UT_WML
#undef UT_DECL
#undef UT_REL
#undef UT_R_NS
#undef UT_W_NS

inline Parts parts() {
    return {
        {QStringLiteral("[Content_Types].xml"), kContentTypes},
        {QStringLiteral("_rels/.rels"), kPackageRels},
        {QStringLiteral("word/document.xml"), kDocument},
        {QStringLiteral("word/_rels/document.xml.rels"), kDocumentRels},
        {QStringLiteral("word/header1.xml"), kHeader1},
        {QStringLiteral("word/header2.xml"), kHeader2},
        {QStringLiteral("word/footer1.xml"), kFooter1},
    };
}

inline void write(const QString &path) { write_package(path, parts()); }

} // namespace user_template
