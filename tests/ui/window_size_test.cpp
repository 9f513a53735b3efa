/*
 * Checks how a window's preferred and minimum sizes are cut to the available screen area.
 * size_within is tested as pure arithmetic, then resize_within_screen on real dialogs, first with
 * the actual screen and then with a pretended one.
 */
#include "ui/window_size.h"

#include "support/qt_printers.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

TEST(WindowSize, PreferredSizeWithinTheAvailableArea) {
    struct Case {
        const char *name;
        QSize preferred;
        std::optional<QRect> area;
        QSize expected;
    };
    // The limit is the area less 16 in width and 48 in height: 1366 × 728 allows a height of 680,
    // and 800 × 600 gives 784 × 552. The area's position plays no part, and an empty area counts
    // as no screen, leaving the preferred size whole.
    const Case cases[] = {
        {"fits", QSize(820, 860), QRect(0, 0, 1920, 1040), QSize(820, 860)},
        {"laptop: too tall", QSize(820, 860), QRect(0, 0, 1366, 728), QSize(820, 680)},
        {"too wide and too tall", QSize(820, 860), QRect(0, 0, 800, 600), QSize(784, 552)},
        {"area off the origin", QSize(620, 620), QRect(1920, 0, 1280, 800), QSize(620, 620)},
        {"no screen", QSize(820, 860), std::nullopt, QSize(820, 860)},
        {"empty area", QSize(820, 860), QRect(), QSize(820, 860)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(size_within(c.preferred, c.area), c.expected);
    }
}

TEST(WindowSize, DialogAndItsMinimumFitTheScreen) {
    const QSize area = QGuiApplication::primaryScreen()->availableGeometry().size();
    QDialog dialog;
    // Both sizes exceed the screen, so the minimum has to be cut as well: a larger one would force
    // the dialog back over the edge.
    resize_within_screen(&dialog, area + QSize(300, 300), area + QSize(100, 100));
    EXPECT_LE(dialog.width(), area.width());
    EXPECT_LE(dialog.height(), area.height());
    EXPECT_LE(dialog.minimumWidth(), dialog.width());
    EXPECT_LE(dialog.minimumHeight(), dialog.height());

    QDialog small;
    resize_within_screen(&small, QSize(300, 200), QSize(250, 150));
    EXPECT_EQ(small.size(), QSize(300, 200));
    EXPECT_EQ(small.minimumSize(), QSize(250, 150));
}

// A card opened on a 1024 × 768 screen less a task bar, as tests pretend one.
TEST(WindowSize, CardWithinAScreenTestsPretend) {
    set_available_area_for_tests(QRect(0, 0, 1024, 728));
    QDialog card;
    resize_within_screen(&card, QSize(1040, 820), QSize(820, 680));
    // 1024 - 16 = 1008 and 728 - 48 = 680. The minimum height of 680 just meets that limit and is
    // kept.
    EXPECT_EQ(card.size(), QSize(1008, 680));
    EXPECT_EQ(card.minimumSize(), QSize(820, 680));
    // The pretended area outlasts the dialog, so it is reset here, or later tests would be
    // measured against it.
    set_available_area_for_tests(std::nullopt);
    EXPECT_EQ(available_screen_area(&card), QGuiApplication::primaryScreen()->availableGeometry());
}
