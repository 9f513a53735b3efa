#include "ui/widgets/tab_heading_label.h"

TabHeadingLabel::TabHeadingLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setStyleSheet(STYLE);
}
