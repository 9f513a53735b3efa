#include "ui/widgets/form_scroll_area.h"

#include <QLayout>
#include <QScrollBar>

#include <algorithm>

FormScrollArea::FormScrollArea(QLayout *form, QWidget *parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("form_scroll_area"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Tab goes from field to field; the form scrolls to the field that has the focus.
    setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget;
    setWidget(content);
    content->setLayout(form);
    form->setContentsMargins(0, 0, 0, 0);
}

QSize FormScrollArea::sizeHint() const {
    const QWidget *content = widget();
    const int frame = 2 * frameWidth();
    QSize size = content->minimumSizeHint();
    // Wrapped texts take their height at the width the area gets: before the card lays it
    // out, the card's width less its margins.
    if (content->hasHeightForWidth()) {
        int room = width() - frame;
        if (const QWidget *card = parentWidget(); card && card->layout() && !testAttribute(Qt::WA_WState_Visible)) {
            const QMargins margins = card->layout()->contentsMargins();
            room = card->width() - margins.left() - margins.right() - frame;
        }
        size.setHeight(std::max(size.height(), content->heightForWidth(std::max(size.width(), room))));
    }
    return size + QSize(frame, frame);
}

QSize FormScrollArea::minimumSizeHint() const {
    const int frame = 2 * frameWidth();
    const int bar = verticalScrollBar()->sizeHint().width();
    return QSize(widget()->minimumSizeHint().width() + bar + frame, 4 * fontMetrics().height() + frame);
}

int FormScrollArea::height_beyond_minimum() const {
    return std::max(0, sizeHint().height() - minimumSizeHint().height());
}
