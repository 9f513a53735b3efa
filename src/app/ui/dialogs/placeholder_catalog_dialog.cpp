/*
 * Shows a searchable tree of placeholders and copies the chosen one or its example value to the
 * clipboard. The rows are built once in the constructor, and each change of the search text makes
 * rebuild_tree create the tree items from them again. An item carries the index of its row, which
 * selected_row turns back into the row; both the button states and the copy methods go through it.
 */
#include "ui/dialogs/placeholder_catalog_dialog.h"

#include "ui/message_box.h"
#include "ui/window_size.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Children keep the index of their row in the dialog's list; group items keep nothing.
constexpr int ROW_INDEX_ROLE = Qt::UserRole;

} // namespace

// The example values come from the context given here and stay as they are while the dialog lives.
// Search works on m_rows and doesn't ask the service again.
PlaceholderCatalogDialog::PlaceholderCatalogDialog(QWidget *parent, const std::optional<DocumentContext> &context)
    : QDialog(parent), m_rows(PlaceholderCatalogService().build_rows(context)) {
    setWindowTitle(TITLE);
    resize_within_screen(this, QSize(820, 560));

    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(u"Справочник доступных плейсхолдеров для шаблонов Word."_s);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    search_edit = new QLineEdit;
    search_edit->setPlaceholderText(u"Поиск по плейсхолдеру, описанию или значению..."_s);
    search_edit->setClearButtonEnabled(true);
    layout->addWidget(search_edit);

    tree = new QTreeWidget;
    tree->setColumnCount(3);
    tree->setHeaderLabels({u"Плейсхолдер"_s, u"Описание"_s, u"Пример значения"_s});
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->header()->setStretchLastSection(true);
    layout->addWidget(tree, 1);

    copy_placeholder_button = new QPushButton(u"Скопировать плейсхолдер"_s);
    copy_value_button = new QPushButton(u"Скопировать значение"_s);
    // Enter in the search field must not copy anything.
    copy_placeholder_button->setAutoDefault(false);
    copy_value_button->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(copy_placeholder_button);
    buttons->addWidget(copy_value_button);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(search_edit, &QLineEdit::textChanged, this, [this] { rebuild_tree(); });
    // In Qt the current item and the selection are separate and can change apart from each other,
    // so both signals refresh the buttons.
    connect(tree, &QTreeWidget::currentItemChanged, this, [this] { update_buttons(); });
    connect(tree, &QTreeWidget::itemSelectionChanged, this, [this] { update_buttons(); });
    connect(copy_placeholder_button, &QPushButton::clicked, this, [this] { copy_placeholder(); });
    connect(copy_value_button, &QPushButton::clicked, this, [this] { copy_value(); });

    // Must come after the tree and both buttons exist, since rebuild_tree ends by setting the
    // button states.
    rebuild_tree();
}

// Walks the groups in their fixed order and, within each, the rows in list order. A row whose
// group is not in PLACEHOLDER_GROUP_ORDER doesn't appear. Clearing the tree drops the current
// item, so the user has to pick a row again after each change of the search text.
void PlaceholderCatalogDialog::rebuild_tree() {
    const QString search = search_edit->text().trimmed().toLower();
    tree->clear();
    for (const QString &group : PLACEHOLDER_GROUP_ORDER) {
        auto *group_item = new QTreeWidgetItem({group});
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            const PlaceholderRow &row = m_rows.at(i);
            if (row.group != group)
                continue;
            // Search text and row are both lowered, so case doesn't matter. The columns are joined
            // with a space, so a search can also match the end of one column together with the
            // start of the next.
            const QString haystack =
                QStringList{row.placeholder, row.description, row.example_value}.join(u' ').toLower();
            if (!search.isEmpty() && !haystack.contains(search))
                continue;
            auto *child = new QTreeWidgetItem(group_item, {row.placeholder, row.description, row.example_value});
            child->setData(0, ROW_INDEX_ROLE, qlonglong(i));
            // The value column is the narrow one: its whole text on hovering.
            child->setToolTip(1, row.description);
            child->setToolTip(2, row.example_value);
        }
        // A group left without children by the search is not shown. It has not been handed to the
        // tree yet, so nothing else would delete it.
        if (group_item->childCount() == 0) {
            delete group_item;
            continue;
        }
        tree->addTopLevelItem(group_item);
        // Spanning and expanding take effect only on an item that is already in a tree, hence
        // after addTopLevelItem.
        group_item->setFirstColumnSpanned(true);
        group_item->setExpanded(true);
    }
    tree->resizeColumnToContents(0);
    tree->resizeColumnToContents(1);
    update_buttons();
}

// Gives a copy of the row. An item without a parent is a group heading; the index is checked
// against the list before it is used.
std::optional<PlaceholderRow> PlaceholderCatalogDialog::selected_row() const {
    const QTreeWidgetItem *item = tree->currentItem();
    if (!item || !item->parent())
        return std::nullopt;
    bool ok = false;
    const qlonglong index = item->data(0, ROW_INDEX_ROLE).toLongLong(&ok);
    if (!ok || index < 0 || index >= m_rows.size())
        return std::nullopt;
    return m_rows.at(index);
}

// A placeholder can be copied from any chosen row, a value just when the row has an example.
void PlaceholderCatalogDialog::update_buttons() {
    const auto row = selected_row();
    copy_placeholder_button->setEnabled(row.has_value());
    copy_value_button->setEnabled(row && !row->example_value.isEmpty());
}

// The method is public and can be called without the button, so a missing choice is answered with
// a message.
void PlaceholderCatalogDialog::copy_placeholder() {
    const auto row = selected_row();
    if (!row) {
        MessageBox::information(this, TITLE, u"Выберите плейсхолдер."_s);
        return;
    }
    QGuiApplication::clipboard()->setText(row->placeholder);
}

// No chosen row and a row without an example get the same message, and the clipboard keeps its
// content.
void PlaceholderCatalogDialog::copy_value() {
    const auto row = selected_row();
    if (!row || row->example_value.isEmpty()) {
        MessageBox::information(this, TITLE, u"Для выбранного плейсхолдера нет примера значения."_s);
        return;
    }
    QGuiApplication::clipboard()->setText(row->example_value);
}
