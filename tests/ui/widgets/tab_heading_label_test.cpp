#include "ui/widgets/tab_heading_label.h"

#include <QCoreApplication>
#include <QFont>
#include <gtest/gtest.h>

namespace {

TEST(TabHeadingLabelTest, ShowsTheNameInTheHeadingStyle) {
    TabHeadingLabel label(QStringLiteral("Работодатели"));
    EXPECT_EQ(label.text(), QStringLiteral("Работодатели"));
    EXPECT_EQ(label.styleSheet(), QStringLiteral("font-size: 20px; font-weight: 600;"));
    // The style sheet is one the toolkit understands: the label's font follows it.
    label.ensurePolished();
    EXPECT_EQ(label.font().pixelSize(), 20);
    EXPECT_EQ(label.font().weight(), QFont::DemiBold);
}

}  // namespace

namespace {

// A heading never widens its tab: in a narrow tab it is elided, its whole text the tool tip.
TEST(TabHeadingLabelTest, ElidesWithTheWholeTextInTheToolTipWhereNarrow) {
    const QString text = QStringLiteral("Смены и расчеты");
    TabHeadingLabel label(text);
    label.ensurePolished();
    const int whole = label.fontMetrics().horizontalAdvance(text);
    EXPECT_GE(label.sizeHint().width(), whole);
    EXPECT_LT(label.minimumSizeHint().width(), whole / 2);

    label.resize(whole + 20, label.sizeHint().height());
    label.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(label.is_elided());
    EXPECT_TRUE(label.toolTip().isEmpty());

    label.resize(whole / 2, label.sizeHint().height());
    QCoreApplication::processEvents();
    EXPECT_TRUE(label.is_elided());
    EXPECT_EQ(label.toolTip(), text);
    EXPECT_EQ(label.text(), text);

    label.resize(whole + 20, label.sizeHint().height());
    QCoreApplication::processEvents();
    EXPECT_TRUE(label.toolTip().isEmpty());
}

}  // namespace
