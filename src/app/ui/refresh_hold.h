#pragma once

class Navigator;

// While it lives, the navigator (where there is one) holds the refreshes asked of it and
// refreshes the tab shown once when the last hold ends: a step that asks for the related
// views more than once (a card's own notice, then its opener's refresh) costs one refresh
// of what the user sees. Without a navigator it does nothing.
class RefreshHold {
public:
    explicit RefreshHold(Navigator *navigator);
    ~RefreshHold();
    RefreshHold(const RefreshHold &) = delete;
    RefreshHold &operator=(const RefreshHold &) = delete;

private:
    Navigator *m_navigator;
};
