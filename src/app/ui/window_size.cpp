#include "ui/window_size.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
// Room left for the frame and title bar the window manager adds around the window.
const QSize FRAME_ALLOWANCE(16, 48);
}  // namespace

QSize size_within(const QSize &preferred, const std::optional<QRect> &available_area) {
    if (!available_area || available_area->isEmpty())
        return preferred;
    return preferred.boundedTo((available_area->size() - FRAME_ALLOWANCE).expandedTo(QSize(1, 1)));
}

void resize_within_screen(QWidget *window, const QSize &preferred, const QSize &minimum) {
    const QWidget *parent = window->parentWidget();
    QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const std::optional<QRect> area = screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt;
    if (minimum.isValid())
        window->setMinimumSize(size_within(minimum, area));
    window->resize(size_within(preferred, area));
}
