#pragma once

#include "services/document_context.h"
#include "services/placeholder_catalog_service.h"

#include <QDialog>
#include <QList>

#include <optional>

class QLineEdit;
class QPushButton;
class QTreeWidget;

// Every placeholder templates may use, grouped and searchable, with an example value from
// the data chosen on the documents tab; copies a placeholder or its value to the clipboard.
class PlaceholderCatalogDialog : public QDialog {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Каталог плейсхолдеров");

    explicit PlaceholderCatalogDialog(QWidget *parent = nullptr,
                                      const std::optional<DocumentContext> &context = std::nullopt);

    const QList<PlaceholderRow> &rows() const { return m_rows; }
    // The row of the current tree item; a group item is no selection.
    std::optional<PlaceholderRow> selected_row() const;

    void copy_placeholder();
    void copy_value();

    QLineEdit *search_edit = nullptr;
    QTreeWidget *tree = nullptr;
    QPushButton *copy_placeholder_button = nullptr;
    QPushButton *copy_value_button = nullptr;

private:
    void rebuild_tree();
    void update_buttons();

    QList<PlaceholderRow> m_rows;
};
