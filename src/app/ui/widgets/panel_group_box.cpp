/*
 * Paints a group box by hand in two passes: first the rounded panel, then the title over its top
 * line. The panel drawing is static and takes any widget, so other widgets can share it.
 */
#include "ui/widgets/panel_group_box.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kRadius = 8;
constexpr int kTitleLeft = 10;
constexpr int kTitlePadding = 4;

QFont title_font(const QWidget *widget) {
    QFont font = widget->font();
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

PanelGroupBox::PanelGroupBox(const QString &title, QWidget *parent) : QGroupBox(title, parent) {}

void PanelGroupBox::paint_panel(QWidget *widget, const QRectF &area, const QColor &border, const QColor &fill) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // A pen 1 wide is centred on its path, so the half-unit inset keeps the line inside the area:
    // a width of 100 is drawn from 0.5 to 99.5.
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void PanelGroupBox::paintEvent(QPaintEvent *) {
    const QFont font = title_font(this);
    const QFontMetrics metrics(font);
    const int top = metrics.height() / 2;
    // The panel starts half a title height down, so its top line runs behind the title's middle:
    // height 20 gives top 10. The painter inside paint_panel() ends before the next one opens on
    // this widget.
    paint_panel(this, QRectF(rect()).adjusted(0, top, 0, 0), BORDER, Qt::white);
    if (title().isEmpty())
        return;
    QPainter painter(this);
    const QString text = metrics.elidedText(title(), Qt::ElideRight, width() - 2 * (kTitleLeft + kTitlePadding));
    const QRect text_rect(kTitleLeft, 0, metrics.horizontalAdvance(text) + 2 * kTitlePadding, metrics.height());
    // The title interrupts the border's top line.
    painter.fillRect(text_rect, palette().color(backgroundRole()));
    painter.setFont(font);
    painter.setPen(TITLE);
    painter.drawText(text_rect, Qt::AlignCenter, text);
}
