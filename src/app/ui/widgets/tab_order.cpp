/*
 * Links neighbouring non-null widgets pair by pair: A, null, B gives the single link A to B.
 */
#include "ui/widgets/tab_order.h"

#include <QWidget>

void set_tab_order(const QList<QWidget *> &widgets) {
    QWidget *previous = nullptr;
    for (QWidget *widget : widgets) {
        if (!widget)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}
