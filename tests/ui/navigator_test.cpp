/*
 * Checks the lookup that climbs from a widget through its parents to the closest navigator, and
 * the scoped hold whose count on a navigator rises and falls with the object's lifetime.
 */
#include "ui/navigator.h"

#include "support/fake_navigator.h"
#include "ui/refresh_hold.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(FindNavigator, TheNearestNavigatorAmongTheWidgetAndItsParents) {
    FakeNavigator window;
    auto *holder = new QWidget(&window);
    auto *tab = new QWidget(holder);
    EXPECT_EQ(find_navigator(tab), &window);
    EXPECT_EQ(find_navigator(&window), &window);

    // A second navigator below the first shows that the search stops early: leaf sits under both,
    // and inner must win.
    auto *inner = new FakeNavigator;
    inner->setParent(holder);
    auto *leaf = new QWidget(inner);
    EXPECT_EQ(find_navigator(leaf), inner);

    QWidget alone;
    EXPECT_EQ(find_navigator(&alone), nullptr);
    EXPECT_EQ(find_navigator(nullptr), nullptr);
}

TEST(RefreshHold, HoldsWhileItLivesAndDoesNothingWithoutANavigator) {
    FakeNavigator navigator;
    {
        const RefreshHold outer(&navigator);
        const RefreshHold inner(&navigator);
        EXPECT_EQ(navigator.holds, 2);
    }
    EXPECT_EQ(navigator.holds, 0);
    EXPECT_EQ(navigator.max_holds, 2);
    const RefreshHold none(nullptr);
}

} // namespace
