/*
 * Checks the dialog that shows the release data and notes of the running program, and the two ways
 * of closing it. The expected version, date, channel and notes come from shared constants, so a
 * new release needs no edit here.
 */
#include "ui/dialogs/whats_new_dialog.h"

#include "app_metadata.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Flattens a form into "label = value" strings from top to bottom, so one list comparison covers
// text, pairing and order. A group without a form layout gives an empty list, because the loop
// tests the pointer first.
QStringList form_rows(const QGroupBox *group) {
    QStringList rows;
    const auto *form = qobject_cast<QFormLayout *>(group->layout());
    for (int i = 0; form && i < form->rowCount(); ++i) {
        const auto *label = qobject_cast<QLabel *>(form->itemAt(i, QFormLayout::LabelRole)->widget());
        const auto *value = qobject_cast<QLabel *>(form->itemAt(i, QFormLayout::FieldRole)->widget());
        rows.append(label->text() + QStringLiteral(" = ") + value->text());
    }
    return rows;
}

TEST(WhatsNewDialogTest, ShowsReleaseDataAndBuiltInNotes) {
    WhatsNewDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Что нового — Ортавин Кадрион"));
    EXPECT_EQ(dialog.size(), QSize(560, 380));

    const QList<QGroupBox *> groups = dialog.findChildren<QGroupBox *>();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0]->title(), QStringLiteral("Информация о релизе"));
    EXPECT_EQ(form_rows(groups[0]), (QStringList{QStringLiteral("Продукт = Ортавин Кадрион"),
                                                 QStringLiteral("Версия = ") + APP_VERSION,
                                                 QStringLiteral("Дата сборки = ") + BUILD_DATE,
                                                 QStringLiteral("Канал релиза = ") + RELEASE_CHANNEL}));
    EXPECT_EQ(groups[1]->title(), QStringLiteral("Что нового"));
    const auto *notes = dialog.findChild<QPlainTextEdit *>(QStringLiteral("release_notes"));
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->isReadOnly());
    EXPECT_EQ(notes->toPlainText(), CURRENT_RELEASE_NOTES);
}

TEST(WhatsNewDialogTest, CloseButtonAndEscapeCloseIt) {
    {
        WhatsNewDialog dialog;
        const auto *box = dialog.findChild<QDialogButtonBox *>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->standardButtons(), QDialogButtonBox::Close);
        dialog.show();
        // The spy counts only signals emitted after it is connected, so it must exist before the
        // click.
        QSignalSpy finished(&dialog, &QDialog::finished);
        box->button(QDialogButtonBox::Close)->click();
        EXPECT_EQ(finished.size(), 1);
        EXPECT_FALSE(dialog.isVisible());
    }
    {
        WhatsNewDialog dialog;
        dialog.show();
        // The key press waits until the window is on the screen. QDialog itself turns Escape into
        // a rejection, which hides the dialog.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
    }
}

} // namespace
