#pragma once

#include <QString>

class QLabel;

// A read-only value as the settings screen and the dialogs show it: the text as it is, never
// taken for markup (values come from build settings, servers and users), selectable with the
// mouse, word-wrapped unless told otherwise, at least minimum_width wide when that is above 0.
QLabel *plain_text_label(const QString &text = QString(), int minimum_width = 0, bool word_wrap = true);
