#pragma once

#include "repositories/option_record.h"

#include <QList>
#include <QString>
#include <QVariant>

class QComboBox;

// Choice lists (combo boxes) begin with an entry that means no choice and carries no item
// data; ids are kept as qint64 data, codes as text.
struct ChoiceItem {
    QString text;
    QVariant data;
};
using ChoiceItems = QList<ChoiceItem>;

// One item per option: its display name (NULL shows as "") with the id as data.
ChoiceItems choice_items_from_options(const OptionList &options);

// How a refill finds the previous choice again: by the item's data, or by its exact text.
enum class RestoreChoice { ByData, ByText };

// Clears the list and fills it anew, the no-choice entry first, with the list's signals
// blocked throughout, so no change signal fires. The previous choice is chosen again when
// an item matches it; otherwise (no match, or the no-choice entry was chosen) the no-choice
// entry is chosen.
void refill_choice_list(QComboBox *combo, const QString &no_choice_text, const ChoiceItems &items,
                        RestoreChoice restore);

// A number that changes whenever refill_choice_list builds the list's entries anew (a refill
// that finds the same entries keeps them and the number); 0 for a list it never filled.
quint64 choice_list_generation(const QComboBox *combo);

// Whether two item data are the same choice. Unlike QComboBox::findData nothing is
// converted: no data matches only no data, whole numbers match by value whatever their
// integer type, texts match exactly ("1" is not 1, "" is not no data).
bool same_choice_data(const QVariant &a, const QVariant &b);

// The first item with that data, or -1.
int find_choice_by_data(const QComboBox *combo, const QVariant &data);
// The first item with exactly that text (case and white space count), or -1.
int find_choice_by_text(const QComboBox *combo, const QString &text);

// Choose the first matching item; without a match the choice stays as it was and false
// comes back. Signals are left as the caller has them: block them (QSignalBlocker) where
// the list's owner must not react.
bool choose_by_data(QComboBox *combo, const QVariant &data);
bool choose_by_text(QComboBox *combo, const QString &text);
