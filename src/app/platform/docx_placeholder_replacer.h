#pragma once

// Fills "{{key}}" placeholders of a DOCX document with texts, in one pass over the text.
//
//   DocxDocument doc = DocxDocument::open(path);
//   replace_docx_placeholders(doc, context.lookup());
//   doc.save(out_path);
//
// A placeholder may be spread over several runs of one paragraph (as Word splits what was
// typed): the value goes into the run where the placeholder begins, with that run's
// formatting, and the other runs lose only the placeholder's characters. Paragraphs without
// a replaced placeholder are not touched at all, so their formatting, fields, pictures and
// hyperlinks stay exactly as they were; a part without any stays byte for byte. A value is
// written as given, never searched for placeholders again. Unknown keys stay as typed.
// Tabs and line breaks in a value become tabs and line breaks.

#include "platform/docx_document.h"

#include <QHash>
#include <QString>

// Body paragraphs, every table of the body with the tables nested in its cells at any depth,
// and the paragraphs of each section's main header and footer (each part once).
// Returns the number of placeholders replaced.
int replace_docx_placeholders(DocxDocument &document, const QHash<QString, QString> &values);

int replace_paragraph_placeholders(const DocxParagraph &paragraph, const QHash<QString, QString> &values);
