#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QCoreApplication>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

#include <memory>

// The screens users have, less the task bar: 1366 × 768 (the most common laptop) and
// 1024 × 768. A tab sits in the main window's tab widget, under the menu bar.
inline constexpr QSize LAPTOP_AVAILABLE(1366, 738);
inline constexpr QSize SMALL_AVAILABLE(1024, 738);
inline constexpr int MENU_BAR_HEIGHT = 24;
// What a list tab gives its table, at the least, of its own height on the laptop screen.
inline constexpr int LIST_TABLE_SHARE_PERCENT = 60;

// A tab shown as the main window, maximised to that area, shows it: in a tab widget of that
// size. The tab widget owns the tab.
inline std::unique_ptr<QTabWidget> show_as_maximised_tab(QWidget *tab, QSize available) {
    auto tabs = std::make_unique<QTabWidget>();
    tabs->addTab(tab, QStringLiteral("tab"));
    tabs->resize(available.width(), available.height() - MENU_BAR_HEIGHT);
    tabs->show();
    QCoreApplication::processEvents();
    return tabs;
}

// Lays out what the last change showed (a section chosen, a page switched).
inline void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Whether the widget is what a scroll area scrolls.
inline bool is_scrolled_content(const QWidget *w) {
    const QWidget *viewport = w->parentWidget();
    const auto *area = viewport ? qobject_cast<const QAbstractScrollArea *>(viewport->parentWidget()) : nullptr;
    return area && area->viewport() == viewport;
}

// Every visible button and choice list under root that is narrower than it asks to be,
// or that a widget between it and root cuts off, by its text; what lies inside a scroll
// area is measured up to the scrolled content (the area may scroll to it).
inline QStringList cut_controls(QWidget *root) {
    QStringList cut;
    auto check = [&](QWidget *control, const QString &name, int wanted_width) {
        if (!control->isVisibleTo(root) || !control->isVisible())
            return;
        if (control->width() < wanted_width)
            cut << QStringLiteral("%1: %2 px of %3").arg(name).arg(control->width()).arg(wanted_width);
        for (QWidget *p = control->parentWidget(); p; p = p->parentWidget()) {
            const QRect in_parent(control->mapTo(p, QPoint(0, 0)), control->size());
            if (!p->rect().contains(in_parent)) {
                cut << QStringLiteral("%1: cut by %2 %3").arg(name, QString::fromLatin1(p->metaObject()->className()),
                                                             p->objectName());
                break;
            }
            if (p == root || is_scrolled_content(p))
                break;
        }
    };
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (button->text().isEmpty())
            continue; // the tab bar's scroll arrows and the like
        check(button, button->text(), button->sizeHint().width());
    }
    for (QComboBox *combo : root->findChildren<QComboBox *>())
        check(combo, QStringLiteral("list ") + combo->objectName(), combo->minimumSizeHint().width());
    return cut;
}
