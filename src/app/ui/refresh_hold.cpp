/*
 * Ties hold and release to the object's lifetime; a null navigator skips both.
 */
#include "ui/refresh_hold.h"

#include "ui/navigator.h"

RefreshHold::RefreshHold(Navigator *navigator) : m_navigator(navigator) {
    if (m_navigator)
        m_navigator->hold_refreshes();
}

RefreshHold::~RefreshHold() {
    if (m_navigator)
        m_navigator->release_refreshes();
}
