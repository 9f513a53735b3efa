#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// While it lives, the main window above the widget (where there is one) holds the
// refreshes asked of it and refreshes the tab shown once when the last hold ends: a step
// that asks for the related views more than once (a card's own notice, then its opener's
// refresh) costs one refresh of what the user sees. Without such a window it does nothing.
class RefreshHold {
public:
    explicit RefreshHold(const QWidget *widget);
    ~RefreshHold();
    RefreshHold(const RefreshHold &) = delete;
    RefreshHold &operator=(const RefreshHold &) = delete;

private:
    QPointer<QObject> m_window;
};
