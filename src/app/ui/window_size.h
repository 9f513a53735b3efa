#pragma once

#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

// A window's preferred size, cut down to the screen's available area (less room for the
// window's frame) so that its buttons stay reachable on a small screen; unchanged
// without a screen.
QSize size_within(const QSize &preferred, const std::optional<QRect> &available_area);

// Resizes a top-level window (a dialog before it is shown) to its preferred size within
// the screen of its parent, or the primary screen; a minimum size is cut down alike.
void resize_within_screen(QWidget *window, const QSize &preferred, const QSize &minimum = QSize());
