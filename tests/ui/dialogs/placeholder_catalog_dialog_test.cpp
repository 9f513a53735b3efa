/*
 * Checks a dialog that lists the placeholder catalogue as a tree of groups, filters it by a search
 * text and copies a placeholder or its example value to the clipboard. The catalogue decides which
 * rows exist, and the document context only supplies their example values. Expected trees are
 * mostly computed from PLACEHOLDER_GROUP_ORDER and PLACEHOLDER_CATALOG, so they follow changes to
 * those lists. The clipboard and the recorded message boxes are shared between tests, so the
 * fixture clears the one before each test and resets the other after it.
 */
#include "ui/dialogs/placeholder_catalog_dialog.h"

#include "ui/message_box.h"
#include "ui/window_size.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class PlaceholderCatalogDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        // The clipboard belongs to the whole application; text left by an earlier test could
        // satisfy an expectation here.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override { MessageBox::reset_for_tests(); }

    // Three keys that the catalogue knows and one that it doesn't, to show that an extra context
    // value creates no row.
    static DocumentContext context() {
        DocumentContext c;
        c.insert(QStringLiteral("employee_last_name"), QStringLiteral("Каримов"));
        c.insert(QStringLiteral("employee_full_name"), QStringLiteral("Каримов Рустам Алишерович"));
        c.insert(QStringLiteral("employer_inn"), QStringLiteral("7701234567"));
        c.insert(QStringLiteral("not_in_the_catalogue"), QStringLiteral("лишнее"));
        return c;
    }

    // Group names in tree order, and the placeholders under each.
    static QList<QPair<QString, QStringList>> tree_of(const QTreeWidget *tree) {
        QList<QPair<QString, QStringList>> groups;
        // Reads two levels and only the first column. A group without children would appear with
        // an empty list, so a comparison also catches groups that should have been dropped.
        for (int g = 0; g < tree->topLevelItemCount(); ++g) {
            const QTreeWidgetItem *group = tree->topLevelItem(g);
            QStringList children;
            for (int i = 0; i < group->childCount(); ++i)
                children << group->child(i)->text(0);
            groups.append({group->text(0), children});
        }
        return groups;
    }

    // Returns the first match, still owned by the tree, or null. Passing null to setCurrentItem()
    // clears the current item, so a missing placeholder would show up as disabled copy buttons.
    static QTreeWidgetItem *child_with(const QTreeWidget *tree, const QString &placeholder) {
        for (int g = 0; g < tree->topLevelItemCount(); ++g)
            for (int i = 0; i < tree->topLevelItem(g)->childCount(); ++i)
                if (tree->topLevelItem(g)->child(i)->text(0) == placeholder)
                    return tree->topLevelItem(g)->child(i);
        return nullptr;
    }
};

TEST_F(PlaceholderCatalogDialogTest, GroupsEveryPlaceholderInGroupAndCatalogueOrder) {
    PlaceholderCatalogDialog dialog(nullptr, context());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Каталог плейсхолдеров"));
    // Within the screen (the test screen is 800 px wide).
    EXPECT_EQ(dialog.size(), size_within(QSize(820, 560), QGuiApplication::primaryScreen()->availableGeometry()));
    EXPECT_EQ(dialog.search_edit->placeholderText(), QStringLiteral("Поиск по плейсхолдеру, описанию или значению..."));
    ASSERT_EQ(dialog.tree->columnCount(), 3);
    EXPECT_EQ(dialog.tree->headerItem()->text(0), QStringLiteral("Плейсхолдер"));
    EXPECT_EQ(dialog.tree->headerItem()->text(1), QStringLiteral("Описание"));
    EXPECT_EQ(dialog.tree->headerItem()->text(2), QStringLiteral("Пример значения"));

    QList<QPair<QString, QStringList>> expected;
    // The outer loop fixes the order of the groups and the inner one keeps catalogue order within
    // each. A group with no entries is left out, as the dialog is expected to do.
    for (const QString &group : PLACEHOLDER_GROUP_ORDER) {
        QStringList placeholders;
        for (const PlaceholderCatalogEntry &entry : PLACEHOLDER_CATALOG)
            if (entry.group == group)
                placeholders << QStringLiteral("{{") + entry.key + QStringLiteral("}}");
        if (!placeholders.isEmpty())
            expected.append({group, placeholders});
    }
    EXPECT_EQ(tree_of(dialog.tree), expected);
    for (int g = 0; g < dialog.tree->topLevelItemCount(); ++g) {
        EXPECT_TRUE(dialog.tree->topLevelItem(g)->isExpanded());
        // A spanned first column lets the group name use the full width of the row instead of
        // being cut at the placeholder column.
        EXPECT_TRUE(dialog.tree->topLevelItem(g)->isFirstColumnSpanned());
    }

    const QTreeWidgetItem *name = child_with(dialog.tree, QStringLiteral("{{employee_full_name}}"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(2), QStringLiteral("Каримов Рустам Алишерович"));
    EXPECT_EQ(child_with(dialog.tree, QStringLiteral("{{not_in_the_catalogue}}")), nullptr);
}

TEST_F(PlaceholderCatalogDialogTest, SearchMatchesPlaceholderWithItsBracesDescriptionAndValue) {
    // The query contains the opening braces, so it can match a placeholder only from the start of
    // its key; that is why the keys are picked with startsWith().
    QStringList employee_keys;
    for (const PlaceholderCatalogEntry &entry : PLACEHOLDER_CATALOG)
        if (entry.key.startsWith(QStringLiteral("employee")))
            employee_keys << QStringLiteral("{{") + entry.key + QStringLiteral("}}");
    // Without this check, an empty list would equal an empty search result and the test would
    // prove nothing.
    ASSERT_FALSE(employee_keys.isEmpty());

    PlaceholderCatalogDialog dialog(nullptr, context());

    // Capitals and outer spaces must not matter: "  {{EMPLOYEE " has to find
    // "{{employee_last_name}}".
    dialog.search_edit->setText(QStringLiteral("  {{EMPLOYEE "));
    QStringList found;
    for (const auto &[group, children] : tree_of(dialog.tree))
        found += children;
    // The found list is in tree order and the expected one in catalogue order, so equality also
    // needs both orders to agree for these keys.
    EXPECT_EQ(found, employee_keys);

    // A value only one example holds: one group with one child.
    dialog.search_edit->setText(QStringLiteral("7701234567"));
    const QList<QPair<QString, QStringList>> by_value{{QStringLiteral("Работодатель"), {QStringLiteral("{{employer_inn}}")}}};
    EXPECT_EQ(tree_of(dialog.tree), by_value);

    dialog.search_edit->setText(QStringLiteral("такого нигде нет"));
    // Groups left without a matching child disappear rather than stay as empty headings.
    EXPECT_EQ(dialog.tree->topLevelItemCount(), 0);

    dialog.search_edit->setText(QString());
    // An empty search brings all groups back. The count matches only while every group in the
    // order list has at least one catalogue entry, a condition the first test doesn't need.
    EXPECT_EQ(dialog.tree->topLevelItemCount(), PLACEHOLDER_GROUP_ORDER.size());
}

TEST_F(PlaceholderCatalogDialogTest, SelectionEnablesCopyingAndTheClipboardGetsTheTexts) {
    PlaceholderCatalogDialog dialog(nullptr, context());
    EXPECT_FALSE(dialog.copy_placeholder_button->isEnabled());
    EXPECT_FALSE(dialog.copy_value_button->isEnabled());

    dialog.tree->setCurrentItem(child_with(dialog.tree, QStringLiteral("{{employee_full_name}}")));
    EXPECT_TRUE(dialog.copy_placeholder_button->isEnabled());
    EXPECT_TRUE(dialog.copy_value_button->isEnabled());
    dialog.copy_placeholder_button->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("{{employee_full_name}}"));
    dialog.copy_value_button->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Каримов Рустам Алишерович"));

    // A placeholder without an example value.
    dialog.tree->setCurrentItem(child_with(dialog.tree, QStringLiteral("{{birth_date}}")));
    EXPECT_TRUE(dialog.copy_placeholder_button->isEnabled());
    EXPECT_FALSE(dialog.copy_value_button->isEnabled());
    // Called directly because a click on the disabled button would do nothing. The call must show
    // a message and leave the clipboard with the name copied before.
    dialog.copy_value();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Каримов Рустам Алишерович"));

    // A group is no selection.
    dialog.tree->setCurrentItem(dialog.tree->topLevelItem(0));
    EXPECT_FALSE(dialog.copy_placeholder_button->isEnabled());
    EXPECT_FALSE(dialog.copy_value_button->isEnabled());
    // Again bypasses the disabled button: with a group as the current item there is no placeholder
    // to copy, so only a message appears.
    dialog.copy_placeholder();

    // In call order: the first box comes from copy_value() on "{{birth_date}}", the second from
    // copy_placeholder() on the group. The two successful copies must show no box, or the sizes
    // would differ.
    const QList<MessageBox::Shown> expected{
        {MessageBox::Kind::Information, QStringLiteral("Каталог плейсхолдеров"),
         QStringLiteral("Для выбранного плейсхолдера нет примера значения.")},
        {MessageBox::Kind::Information, QStringLiteral("Каталог плейсхолдеров"), QStringLiteral("Выберите плейсхолдер.")},
    };
    // Stops the test on a mismatch, because the loop below indexes the recorded boxes by the
    // expected size.
    ASSERT_EQ(MessageBox::shown_for_tests().size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(MessageBox::shown_for_tests()[i].kind, expected[i].kind);
        EXPECT_EQ(MessageBox::shown_for_tests()[i].title, expected[i].title);
        EXPECT_EQ(MessageBox::shown_for_tests()[i].text, expected[i].text);
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Каримов Рустам Алишерович"));
}

TEST_F(PlaceholderCatalogDialogTest, WithoutAContextNoValueCanBeCopied) {
    PlaceholderCatalogDialog dialog(nullptr, std::nullopt);
    // The loop would also pass with no rows at all; the selection after it shows that the
    // placeholder is still listed and can be copied without a context.
    for (const PlaceholderRow &row : dialog.rows())
        EXPECT_TRUE(row.example_value.isEmpty()) << row.placeholder.toStdString();
    dialog.tree->setCurrentItem(child_with(dialog.tree, QStringLiteral("{{employee_full_name}}")));
    EXPECT_TRUE(dialog.copy_placeholder_button->isEnabled());
    EXPECT_FALSE(dialog.copy_value_button->isEnabled());
}

} // namespace
