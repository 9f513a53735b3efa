/*
 * Checks the lookup of a method by name among an object's ancestors, and the call made through it.
 * FakeWindow offers callable methods and two that must be passed over, and Holder sits between a
 * leaf and the window to show which ancestor wins. The counters in both types record the calls
 * that arrive.
 */
#include "ui/ancestor_slot.h"

#include <QObject>
#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Stands in for the main window by what it offers.
class FakeWindow : public QWidget {
    Q_OBJECT
public:
    int related_refreshes = 0;
    int storage_refreshes = 0;
    bool throw_on_refresh = false;

    // Q_INVOKABLE rather than a slot: the lookup has to find both kinds.
    Q_INVOKABLE void refresh_employee_related_views() {
        ++related_refreshes;
        if (throw_on_refresh)
            throw std::runtime_error("refresh failed");
    }

public slots:
    void refresh_after_storage_change() { ++storage_refreshes; }
    void with_argument(int) {}

signals:
    void refresh_signal();
};

// A plain object between, not a widget: the walk follows QObject parents.
class Holder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int storage_refreshes = 0;
    Q_INVOKABLE void refresh_after_storage_change() { ++storage_refreshes; }
};

TEST(AncestorSlotTest, FindsTheNearestAncestorOfferingTheName) {
    FakeWindow window;
    auto *tab = new QWidget(&window);
    auto *inner = new QWidget(tab);

    EXPECT_EQ(find_ancestor_with_slot(inner, "refresh_employee_related_views"), &window);
    EXPECT_EQ(find_ancestor_with_slot(inner, "refresh_after_storage_change"), &window);
    EXPECT_EQ(find_ancestor_with_slot(inner, "missing"), nullptr);
    EXPECT_EQ(find_ancestor_with_slot(inner, "refresh_signal"), nullptr);  // a signal is no slot
    EXPECT_EQ(find_ancestor_with_slot(inner, "with_argument"), nullptr);   // not callable without arguments
    EXPECT_EQ(find_ancestor_with_slot(&window, "refresh_after_storage_change"), nullptr);  // not itself
    EXPECT_EQ(find_ancestor_with_slot(nullptr, "refresh_after_storage_change"), nullptr);

    auto *holder = new Holder(&window);
    // Declared after the window, so it is destroyed first and leaves its parent before the window
    // deletes holder; the other order would delete a stack object.
    QObject leaf(holder);
    // Both holder and window offer this name and the nearer one wins; the next name is missing on
    // holder, so the walk goes on to the window.
    EXPECT_EQ(find_ancestor_with_slot(&leaf, "refresh_after_storage_change"), holder);
    EXPECT_EQ(find_ancestor_with_slot(&leaf, "refresh_employee_related_views"), &window);
}

TEST(AncestorSlotTest, InvokesOnlyWherePresent) {
    FakeWindow window;
    auto *tab = new QWidget(&window);
    EXPECT_TRUE(invoke_ancestor_slot(tab, "refresh_employee_related_views"));
    EXPECT_TRUE(invoke_ancestor_slot(tab, "refresh_after_storage_change"));
    // Checked without processing events, so the calls must have been made directly, not queued.
    EXPECT_EQ(window.related_refreshes, 1);
    EXPECT_EQ(window.storage_refreshes, 1);

    QWidget alone;  // a dialog or a tab on its own, as in tests
    EXPECT_FALSE(invoke_ancestor_slot(&alone, "refresh_employee_related_views"));

    // An exception from the called method must reach the caller instead of being swallowed.
    window.throw_on_refresh = true;
    EXPECT_THROW(invoke_ancestor_slot(tab, "refresh_employee_related_views"), std::runtime_error);
}

}  // namespace

#include "ancestor_slot_test.moc"
