#pragma once

#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

// A window's preferred size, cut down to the screen's available area (less room for the
// window's frame) so that its buttons stay reachable on a small screen; unchanged
// without a screen.
QSize size_within(const QSize &preferred, const std::optional<QRect> &available_area);

// The available area of the screen a window opens on: its parent's screen, or the
// primary screen; none without a screen.
std::optional<QRect> available_screen_area(const QWidget *window);

// Resizes a top-level window (a dialog before it is shown) to its preferred size within
// the screen of its parent, or the primary screen; a minimum size is cut down alike.
void resize_within_screen(QWidget *window, const QSize &preferred, const QSize &minimum = QSize());
// The same for a card built already whose form scrolls (FormScrollArea): its preferred size
// grows to its layout's minimum with the whole form in view, as the card opened before
// its form could scroll, where the screen has the room.
void resize_to_layout_within_screen(QWidget *window, const QSize &preferred, const QSize &minimum = QSize());

// Makes available_screen_area() answer this area for every window, as a screen of that
// size would; nullopt gives the real screens back.
void set_available_area_for_tests(const std::optional<QRect> &area);
