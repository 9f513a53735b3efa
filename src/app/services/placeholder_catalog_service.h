#pragma once

#include "services/document_context.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct PlaceholderCatalogEntry {
    QString group;
    QString key;
    QString description;
};

// The placeholders users may put in their own templates, in display order.
extern const QList<PlaceholderCatalogEntry> PLACEHOLDER_CATALOG;
extern const QStringList PLACEHOLDER_GROUP_ORDER;

struct PlaceholderRow {
    QString group;
    QString placeholder; // "{{key}}"
    QString key;
    QString description;
    QString example_value; // the context's value; empty without a context

    bool operator==(const PlaceholderRow &) const = default;
};

class PlaceholderCatalogService {
public:
    // One row per catalogue entry, in catalogue order; keys the context has beyond the
    // catalogue are not shown.
    QList<PlaceholderRow> build_rows(const std::optional<DocumentContext> &context = std::nullopt) const;
};
