#include "ui/widgets/summary_card.h"

#include "support/qt_printers.h"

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
    EXPECT_FALSE(card.hint_label->isHidden());
    QTest::mouseClick(&card, Qt::RightButton);
    QTest::mouseClick(&card, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    card.set_navigation();
    EXPECT_TRUE(card.hint_label->isHidden());
    EXPECT_EQ(card.cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(&card, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}
