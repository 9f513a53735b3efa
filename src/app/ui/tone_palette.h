#pragma once

#include <QList>
#include <QString>

#include "services/tones.h"

class QTableWidgetItem;

// The colours screens paint the tones in. The screens differ only in the warning colour;
// the patent workflow tab adds a background per tone for its counters.

class TonePalette {
public:
    // Warning #b26a00: the employee card, the dashboard, deadline control and the payroll.
    static const TonePalette &amber();
    // Warning #ef6c00: the documents, employees and patent workflow tabs, with the
    // counter backgrounds of the patent workflow tab.
    static const TonePalette &orange();

    // "#rrggbb" of the tone's text, or "" for no tone or one the palette does not know.
    // Tone names are compared exactly.
    QString color(const QString &tone) const;
    // The counter background of the tone, or "" where the palette has none.
    QString background(const QString &tone) const;
    bool knows(const QString &tone) const { return !color(tone).isEmpty(); }
    // "color: #rrggbb; font-weight: 600;" for a label, or "" (which clears a style sheet).
    QString label_style(const QString &tone) const;
    // Sets the cell's text colour to the tone's; returns false and leaves the cell as it
    // was for no tone or an unknown one.
    bool paint_item(QTableWidgetItem *item, const QString &tone) const;

private:
    struct Entry {
        QString tone;
        QString color;
        QString background;
    };
    explicit TonePalette(QList<Entry> entries) : m_entries(std::move(entries)) {}
    const Entry *find(const QString &tone) const;

    QList<Entry> m_entries;
};
