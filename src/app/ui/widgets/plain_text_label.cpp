/*
 * Builds a read-only text label and returns it without a parent, so the caller must place or own
 * it.
 */
#include "ui/widgets/plain_text_label.h"

#include <QLabel>

QLabel *plain_text_label(const QString &text, int minimum_width, bool word_wrap) {
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(word_wrap);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (minimum_width > 0)
        label->setMinimumWidth(minimum_width);
    return label;
}
