/*
 * Shows a heading that a layout may shrink below the width of its text. minimumSizeHint permits
 * the shrinking, paintEvent draws as much as fits, and resizeEvent sets or clears the tool tip by
 * the same width test that is_elided gives.
 */
#include "ui/widgets/tab_heading_label.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

#include <algorithm>

namespace {
// What an elided heading keeps at the least: a few letters and the ellipsis.
const QString kShortestShown = QStringLiteral("Ааа…");
}  // namespace

TabHeadingLabel::TabHeadingLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setStyleSheet(STYLE);
    setTextFormat(Qt::PlainText);
}

QSize TabHeadingLabel::minimumSizeHint() const {
    // The style sheet's larger font applies only once the widget is polished; measured before
    // that, the width would be too small.
    ensurePolished();
    const QMargins margins = contentsMargins();
    // A heading shorter than the sample asks for no more than its own width.
    const int width = std::min(fontMetrics().horizontalAdvance(text()), fontMetrics().horizontalAdvance(kShortestShown));
    return QSize(width + margins.left() + margins.right(), QLabel::minimumSizeHint().height());
}

bool TabHeadingLabel::is_elided() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

void TabHeadingLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}

void TabHeadingLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    setToolTip(is_elided() ? text() : QString());
}
