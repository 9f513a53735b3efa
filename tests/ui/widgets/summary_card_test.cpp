/*
 * Checks a card that shows a title and a figure and can act as a button. set_value turns a value
 * into the shown text and the accessible description, while set_navigation with a hint and a
 * callback makes the card clickable, and without arguments makes it inert again. The second test
 * narrows a shown card to see its title wrap.
 */
#include "ui/widgets/summary_card.h"

#include "support/qt_printers.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

TEST(SummaryCard, ValueHintAndClicks) {
    SummaryCard card(QStringLiteral("Всего"));
    EXPECT_EQ(card.value_label->text(), "0");
    EXPECT_GE(card.minimumHeight(), 86);
    struct Case {
        QVariant value;
        QString shown;
    };
    // Null, empty and blank values all show as "нет", but zero is a real figure and shows as "0".
    // Outer spaces are trimmed.
    const Case cases[] = {{QVariant(), "нет"}, {QString(), "нет"}, {QStringLiteral("  "), "нет"},
                          {0, "0"},            {42, "42"},          {QStringLiteral(" 7 дн. "), "7 дн."}};
    for (const Case &c : cases) {
        card.set_value(c.value);
        EXPECT_EQ(card.value_label->text(), c.shown);
    }
    card.set_tone(QStringLiteral("#c62828"));
    EXPECT_EQ(card.value_label->styleSheet(), "font-size: 18px; font-weight: 700; color: #c62828;");

    int clicks = 0;
    QTest::mouseClick(&card, Qt::LeftButton);
    card.set_navigation(QStringLiteral("Открыть сроки"), [&clicks] { ++clicks; });
    EXPECT_EQ(card.toolTip(), "Открыть сроки");
    // isHidden is used because the card is never shown here, so isVisible would be false in any
    // case.
    EXPECT_FALSE(card.hint_label->isHidden());
    // Only the left button navigates: of these two clicks, one is counted.
    QTest::mouseClick(&card, Qt::RightButton);
    QTest::mouseClick(&card, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    card.set_navigation();
    EXPECT_TRUE(card.hint_label->isHidden());
    EXPECT_EQ(card.cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(&card, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

// A screen reader names the card by its own title and reads its figure as the description;
// a long title wraps in a narrow card instead of being cut.
TEST(SummaryCard, TitleNamesTheCardAndWrapsInANarrowOne) {
    const QString title = QStringLiteral("Документы сгенерировано всего");
    SummaryCard card(title);
    card.set_value(50);
    EXPECT_EQ(card.title(), title);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&card);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), title);
    EXPECT_EQ(accessible->text(QAccessible::Description), "50");
    // The interface obtained earlier must report the new figure without being queried again.
    card.set_value(QVariant());
    EXPECT_EQ(accessible->text(QAccessible::Description), "нет");

    auto *label = card.findChild<QLabel *>(QStringLiteral("title_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), title);
    const int whole = label->fontMetrics().horizontalAdvance(title);
    card.resize(whole / 2 + 30, 200);
    card.show();
    // The layout gives the label its final size while the show and resize events are handled, so
    // the sizes are measured after this.
    QCoreApplication::processEvents();
    EXPECT_LT(card.minimumSizeHint().width(), whole);
    EXPECT_LT(label->width(), whole);
    // The label is tall enough for all of its wrapped lines, and the next check shows that there
    // is more than one.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_GT(label->heightForWidth(label->width()), label->fontMetrics().height());
}
