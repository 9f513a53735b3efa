#pragma once

#include <QList>

class QWidget;

// Tab goes through the widgets in this order (null ones skipped); the widget after the
// last stays the one that followed it before.
void set_tab_order(const QList<QWidget *> &widgets);
