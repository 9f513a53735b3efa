#include "ui/widgets/tab_heading_label.h"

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
