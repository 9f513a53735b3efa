/*
 * Maps tone names to text and background colours and applies them to labels and table cells. The
 * two palettes are shared constants, and every query goes through find, so an unknown tone ends as
 * an empty string or, in paint_item, as false.
 */
#include "ui/tone_palette.h"

#include <QBrush>
#include <QColor>
#include <QTableWidgetItem>

// Built on the first call and kept until the program ends, so callers may hold the reference. The
// empty third value makes background return "" for each tone here.
const TonePalette &TonePalette::amber() {
    static const TonePalette palette({
        {TONE_SUCCESS, QStringLiteral("#2e7d32"), QString()},
        {TONE_WARNING, QStringLiteral("#b26a00"), QString()},
        {TONE_DANGER, QStringLiteral("#c62828"), QString()},
        {TONE_NEUTRAL, QStringLiteral("#38598b"), QString()},
        {TONE_MUTED, QStringLiteral("#5f6b7a"), QString()},
    });
    return palette;
}

const TonePalette &TonePalette::orange() {
    static const TonePalette palette({
        {TONE_SUCCESS, QStringLiteral("#2e7d32"), QStringLiteral("#edf8ee")},
        {TONE_WARNING, QStringLiteral("#ef6c00"), QStringLiteral("#fff4e8")},
        {TONE_DANGER, QStringLiteral("#c62828"), QStringLiteral("#fdeeee")},
        {TONE_NEUTRAL, QStringLiteral("#38598b"), QStringLiteral("#eef3ff")},
        {TONE_MUTED, QStringLiteral("#5f6b7a"), QStringLiteral("#f2f4f7")},
    });
    return palette;
}

// The pointer leads into m_entries and is valid as long as the palette; null means the tone is not
// listed.
const TonePalette::Entry *TonePalette::find(const QString &tone) const {
    for (const Entry &entry : m_entries) {
        if (entry.tone == tone)
            return &entry;
    }
    return nullptr;
}

QString TonePalette::color(const QString &tone) const {
    const Entry *entry = find(tone);
    return entry ? entry->color : QString();
}

QString TonePalette::background(const QString &tone) const {
    const Entry *entry = find(tone);
    return entry ? entry->background : QString();
}

QString TonePalette::label_style(const QString &tone) const {
    const QString shade = color(tone);
    // An empty shade must not reach the template, which would otherwise yield a rule without a
    // colour.
    return shade.isEmpty() ? QString() : QStringLiteral("color: %1; font-weight: 600;").arg(shade);
}

bool TonePalette::paint_item(QTableWidgetItem *item, const QString &tone) const {
    const QString shade = color(tone);
    // Both checks come before the cell is touched, so a null item or an unknown tone changes
    // nothing.
    if (!item || shade.isEmpty())
        return false;
    item->setForeground(QBrush(QColor(shade)));
    return true;
}
