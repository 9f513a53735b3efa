#pragma once

// Shared XML plumbing of the office-document layers (OpcPackage, DocxDocument,
// XlsxWorkbook); not meant for other callers.
//
//   pugi::xml_document doc;
//   if (!xml_support::parse(doc, bytes, &error)) ...;   // never expands entities, skips any DTD
//   ... edit ...
//   QByteArray out = xml_support::serialize(doc);      // raw, declaration kept
//
// Every text that goes into a document passes xml_support::xml_safe first.

#include "errors.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <optional>
#include <string>

namespace xml_support {

// What a document this program reads may hold: an XML part larger than kMaxPartSize, all
// parts of one document together beyond kMaxDocumentSize, or elements nested deeper than
// kMaxDepth are refused as damaged. Templates and forms stay far below; pictures and other
// binary parts are never parsed and have no such bound.
constexpr qint64 kMaxPartSize = 16 * 1024 * 1024;
constexpr qint64 kMaxDocumentSize = 16 * 1024 * 1024;
constexpr int kMaxDepth = 256;

// Parses without DTD processing: a DOCTYPE with its internal subset is skipped, so no
// entity it defines is ever expanded (pugixml also never loads anything external).
// Keeps white-space text, comments, processing instructions and the declaration. Refuses
// bytes beyond kMaxPartSize and elements nested deeper than kMaxDepth.
// `encoding` receives the encoding the bytes were in, for writing them back alike.
bool parse(pugi::xml_document &doc, const QByteArray &bytes, QString *error = nullptr,
           pugi::xml_encoding *encoding = nullptr);

// Raw form (no indentation added), in the encoding the document was read in when
// `encoding` says so, UTF-8 otherwise.
QByteArray serialize(const pugi::xml_document &doc, pugi::xml_encoding encoding = pugi::encoding_utf8);

// Drops what XML 1.0 cannot carry: C0 controls other than tab, line feed and carriage
// return, U+FFFE, U+FFFF and lone surrogates.
QString xml_safe(const QString &text);

std::string utf8(const QString &text);
QString text(const char *utf8);

// "w:p" -> "p"; "p" -> "p".
const char *local_name(const char *qualified);
// The namespace URI an element's prefix is bound to, looked up on it and its ancestors.
std::string namespace_of(pugi::xml_node element);
// The prefix bound to `uri` on `element` itself ("" for the default namespace), if any.
std::optional<std::string> prefix_for(pugi::xml_node element, const char *uri);
// prefix "w", local "p" -> "w:p"; an empty prefix gives the bare local name.
std::string qualified(const std::string &prefix, const char *local);

// First element child whose local name is `local` (any prefix).
pugi::xml_node child_by_local_name(pugi::xml_node parent, const char *local);

// The prefix of an element's name ("w:document" -> "w", "Types" -> "").
std::string prefix_of(pugi::xml_node element);
// Whether `node` is an element named `local` under `prefix` ("" for unprefixed names).
bool has_name(pugi::xml_node node, const std::string &prefix, const char *local);
// Whether `node` is an element whose name carries `prefix` ("" for unprefixed names).
bool has_prefix(pugi::xml_node node, const std::string &prefix);

// The text and CDATA children of an element joined.
QString node_text(pugi::xml_node node);
// An attribute by local name and namespace, whatever prefix it carries.
pugi::xml_attribute attribute_in(pugi::xml_node node, const char *local, const char *uri);

// A lower layer's message without its first line, for a message of the layer above.
QString detail_of(const UserError &error);

} // namespace xml_support
