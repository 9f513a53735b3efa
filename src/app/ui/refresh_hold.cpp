#include "ui/refresh_hold.h"

#include "ui/ancestor_slot.h"

#include <QMetaObject>
#include <QWidget>

RefreshHold::RefreshHold(const QWidget *widget) : m_window(find_ancestor_with_slot(widget, "hold_refreshes")) {
    if (m_window)
        QMetaObject::invokeMethod(m_window, "hold_refreshes", Qt::DirectConnection);
}

RefreshHold::~RefreshHold() {
    if (m_window)
        QMetaObject::invokeMethod(m_window, "release_refreshes", Qt::DirectConnection);
}
