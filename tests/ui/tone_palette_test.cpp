/*
 * Checks the amber and orange palettes by what they return for a tone name: a text colour, a
 * background, a label style or the foreground of a table cell. One table drives the colour lookups
 * in both palettes. A name that no palette knows gives an empty string, or false when a cell is
 * painted.
 */
#include "ui/tone_palette.h"

#include <QColor>
#include <QTableWidgetItem>
#include <gtest/gtest.h>

namespace {

TEST(TonePaletteTest, ColoursOfBothPalettes) {
    struct Case {
        QString tone;
        QString amber;
        QString orange;
        QString background;  // the orange palette's counter background
    };
    // The palettes differ only for the warning tone: #b26a00 against #ef6c00. Empty columns mark
    // names that are not found.
    const Case cases[] = {
        {TONE_SUCCESS, QStringLiteral("#2e7d32"), QStringLiteral("#2e7d32"), QStringLiteral("#edf8ee")},
        {TONE_WARNING, QStringLiteral("#b26a00"), QStringLiteral("#ef6c00"), QStringLiteral("#fff4e8")},
        {TONE_DANGER, QStringLiteral("#c62828"), QStringLiteral("#c62828"), QStringLiteral("#fdeeee")},
        {TONE_NEUTRAL, QStringLiteral("#38598b"), QStringLiteral("#38598b"), QStringLiteral("#eef3ff")},
        {TONE_MUTED, QStringLiteral("#5f6b7a"), QStringLiteral("#5f6b7a"), QStringLiteral("#f2f4f7")},
        {QString(), QString(), QString(), QString()},
        {QStringLiteral("Warning"), QString(), QString(), QString()},  // names are exact
        {QStringLiteral(" danger"), QString(), QString(), QString()},
        {QStringLiteral("info"), QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tone.toStdString());
        EXPECT_EQ(TonePalette::amber().color(c.tone), c.amber);
        EXPECT_EQ(TonePalette::orange().color(c.tone), c.orange);
        EXPECT_EQ(TonePalette::orange().background(c.tone), c.background);
        // The amber palette has no backgrounds, even for tones it colours.
        EXPECT_EQ(TonePalette::amber().background(c.tone), QString());
        // A tone counts as known exactly when the row gives it an orange colour.
        EXPECT_EQ(TonePalette::orange().knows(c.tone), !c.orange.isEmpty());
    }
}

TEST(TonePaletteTest, LabelsAndCells) {
    EXPECT_EQ(TonePalette::orange().label_style(TONE_WARNING), QStringLiteral("color: #ef6c00; font-weight: 600;"));
    EXPECT_EQ(TonePalette::amber().label_style(TONE_WARNING), QStringLiteral("color: #b26a00; font-weight: 600;"));
    EXPECT_EQ(TonePalette::orange().label_style(QStringLiteral("unknown")), QString());

    QTableWidgetItem item(QStringLiteral("Истёк"));
    EXPECT_TRUE(TonePalette::orange().paint_item(&item, TONE_DANGER));
    EXPECT_EQ(item.foreground().color(), QColor(QStringLiteral("#c62828")));
    // No tone leaves the cell as it was; the screen decides what that means.
    EXPECT_FALSE(TonePalette::orange().paint_item(&item, QString()));
    // Still the red of the first call, so a refused tone does not reset the foreground.
    EXPECT_EQ(item.foreground().color(), QColor(QStringLiteral("#c62828")));
    // The tone is known here, so the null item alone makes the result false.
    EXPECT_FALSE(TonePalette::orange().paint_item(nullptr, TONE_DANGER));
}

}  // namespace
