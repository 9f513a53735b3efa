#include "ui/window_size.h"

#include "ui/widgets/form_scroll_area.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
// Room left for the frame and title bar the window manager adds around the window.
const QSize FRAME_ALLOWANCE(16, 48);

std::optional<QRect> g_area_for_tests;
}  // namespace

QSize size_within(const QSize &preferred, const std::optional<QRect> &available_area) {
    if (!available_area || available_area->isEmpty())
        return preferred;
    return preferred.boundedTo((available_area->size() - FRAME_ALLOWANCE).expandedTo(QSize(1, 1)));
}

std::optional<QRect> available_screen_area(const QWidget *window) {
    if (g_area_for_tests)
        return g_area_for_tests;
    const QWidget *parent = window ? window->parentWidget() : nullptr;
    QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    return screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt;
}

void resize_within_screen(QWidget *window, const QSize &preferred, const QSize &minimum) {
    const std::optional<QRect> area = available_screen_area(window);
    if (minimum.isValid())
        window->setMinimumSize(size_within(minimum, area));
    window->resize(size_within(preferred, area));
}

void resize_to_layout_within_screen(QWidget *window, const QSize &preferred, const QSize &minimum) {
    // At the preferred width first: wrapped texts in a form take their height at that width.
    resize_within_screen(window, preferred, minimum);
    // The forms lie one above the other.
    QSize needed = window->minimumSizeHint();
    for (const FormScrollArea *form : window->findChildren<const FormScrollArea *>())
        needed.rheight() += form->height_beyond_minimum();
    resize_within_screen(window, preferred.expandedTo(needed), minimum);
}

void set_available_area_for_tests(const std::optional<QRect> &area) { g_area_for_tests = area; }
