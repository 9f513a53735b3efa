#pragma once

#include <QList>

class QWidget;

// A page that scrolls when the window is too small for it: the groups from the top down,
// the room left below them.
QWidget *scroll_page(const QList<QWidget *> &groups);
