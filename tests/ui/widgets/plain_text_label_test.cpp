/*
 * Checks that the label shows markup literally, as selectable plain text, and that its optional
 * arguments set a minimum width and turn wrapping off.
 */
#include "ui/widgets/plain_text_label.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(PlainTextLabelTest, ShowsTextAsItIsSelectableAndWrapped) {
    const QString markup = QStringLiteral("<b>ООО «Ромашка»</b> & <a href=\"file:///x\">x</a>");
    // The label is made without a parent, so the test has to own and delete it.
    const std::unique_ptr<QLabel> label(plain_text_label(markup));
    EXPECT_EQ(label->text(), markup);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->textInteractionFlags(), Qt::TextSelectableByMouse);
    EXPECT_EQ(label->minimumWidth(), 0);

    const std::unique_ptr<QLabel> wide(plain_text_label(QString(), 320));
    EXPECT_EQ(wide->text(), QString());
    EXPECT_EQ(wide->minimumWidth(), 320);

    // Turning wrapping off must leave the plain text format in place.
    const std::unique_ptr<QLabel> one_line(plain_text_label(QStringLiteral("0.9.5"), 0, false));
    EXPECT_FALSE(one_line->wordWrap());
    EXPECT_EQ(one_line->textFormat(), Qt::PlainText);
}

} // namespace
