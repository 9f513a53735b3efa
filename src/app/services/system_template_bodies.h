#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The fixed content of the system templates: what follows the title and the date line.
// Texts of the form {{key}} are placeholders filled at generation.

struct TemplateBlock {
    enum class Type { Heading, Paragraph, CentredParagraph, BoldCentredParagraph, Table };

    Type type = Type::Paragraph;
    QString text;            // headings and paragraphs
    QStringList headers;     // tables: the header row
    QList<QStringList> rows; // tables: "\n" in a value is a line break, an empty value an empty cell
};

using TemplateBody = QList<TemplateBlock>;

// The body of a template kind ("employee_card", "labor_contract", ...); a kind without a
// body of its own gets the starter body of "generic".
TemplateBody system_template_body(const QString &kind);
