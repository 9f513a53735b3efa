#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QSize>
#include <QString>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// A screen as the main window holds it: one page of a tab widget under the menu bar, in a
// window of the given size (a screen's available area, say 1366 × 738 on a 1366 × 768
// screen with its panel). The tab stays the caller's: it is handed back on destruction.
class ScreenFrame {
public:
    ScreenFrame(QWidget &tab, const QSize &size) : m_tab(tab) {
        m_window.menuBar()->addMenu(QStringLiteral("Справка"));
        m_tabs = new QTabWidget(&m_window);
        m_tabs->addTab(&tab, QStringLiteral("Работники"));
        m_window.setCentralWidget(m_tabs);
        m_window.resize(size);
        m_window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        QCoreApplication::processEvents();
    }
    ~ScreenFrame() {
        m_tabs->removeTab(0);
        m_tab.hide();
        m_tab.setParent(nullptr);
    }
    ScreenFrame(const ScreenFrame &) = delete;
    ScreenFrame &operator=(const ScreenFrame &) = delete;

    QMainWindow &window() { return m_window; }
    // After a change that lays the screen out anew.
    static void settle() { QCoreApplication::processEvents(); }

private:
    QWidget &m_tab;
    QMainWindow m_window;
    QTabWidget *m_tabs = nullptr;
};

// Every visible button under the screen shows its whole text and lies whole inside the
// screen; each one that does not is reported with its text.
inline void expect_every_button_whole(const QWidget &screen) {
    for (QAbstractButton *button : screen.findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(&screen) || button->text().isEmpty())
            continue;
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_GE(button->width(), button->sizeHint().width());
        const QRect on_screen(button->mapTo(&screen, QPoint(0, 0)), button->size());
        EXPECT_TRUE(screen.rect().contains(on_screen));
    }
}
