#pragma once

#include <QString>

// The tones a computed indicator carries; screens choose the colours.
inline const QString TONE_SUCCESS = QStringLiteral("success");
inline const QString TONE_WARNING = QStringLiteral("warning");
inline const QString TONE_DANGER = QStringLiteral("danger");
inline const QString TONE_NEUTRAL = QStringLiteral("neutral");
inline const QString TONE_MUTED = QStringLiteral("muted");
