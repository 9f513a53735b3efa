#include "ui/widgets/scroll_page.h"

#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

QWidget *scroll_page(const QList<QWidget *> &groups) {
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes from field to field; the page scrolls to the field that has the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    for (QWidget *group : groups)
        layout->addWidget(group);
    layout->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}
