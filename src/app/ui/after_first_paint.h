#pragma once

#include <functional>

class QWidget;

// Runs work once, from the event loop, right after the window has first been drawn on the
// screen: the window appears at once and what it shows is filled in a moment later. When the
// window is gone before it was drawn, the work never runs.
void run_after_first_paint(QWidget *window, std::function<void()> work);
