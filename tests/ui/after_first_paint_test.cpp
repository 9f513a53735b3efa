/*
 * Checks that work given to run_after_first_paint waits for the window's first paint, runs a
 * single time, and is dropped if the window is destroyed first.
 */
#include "ui/after_first_paint.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts its paints, and what had been painted when the work ran.
class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

} // namespace

TEST(AfterFirstPaintTest, TheWorkRunsOnceAfterTheWindowWasDrawnAndNeverForAWindowGoneBefore) {
    PaintCounter window;
    window.resize(200, 100);
    int runs = 0;
    // Starts at -1 so that work that never ran differs from work that ran before any paint, which
    // would give 0.
    int paints_when_run = -1;
    run_after_first_paint(&window, [&] {
        ++runs;
        paints_when_run = window.paints;
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0); // not shown, not drawn: nothing yet
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Exposure alone does not prove the work has run, so wait for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 5000));
    EXPECT_GE(paints_when_run, 1);
    // A further paint must not start the work again.
    window.update();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);

    int late_runs = 0;
    {
        // Destroyed without ever being shown.
        auto gone = std::make_unique<QWidget>();
        run_after_first_paint(gone.get(), [&] { ++late_runs; });
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(late_runs, 0);
}
