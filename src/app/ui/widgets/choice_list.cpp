/*
 * Fills combo boxes and finds or restores their choice by data or by text. A refill remembers the
 * old choice, hands the new entries to a ChoiceListModel and selects the first match, with the
 * no-choice entry at index 0. Data is compared by same_choice_data throughout, so an id matches
 * whichever integer type carries it.
 */
#include "ui/widgets/choice_list.h"

#include "ui/widgets/choice_list_model.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <algorithm>
#include <iterator>

namespace {

bool is_whole_number(const QVariant &value) {
    static const int WHOLE_NUMBER_TYPES[] = {QMetaType::Int,  QMetaType::UInt,     QMetaType::Long,
                                             QMetaType::ULong, QMetaType::LongLong, QMetaType::ULongLong,
                                             QMetaType::Short, QMetaType::UShort};
    return std::find(std::begin(WHOLE_NUMBER_TYPES), std::end(WHOLE_NUMBER_TYPES), value.typeId()) !=
           std::end(WHOLE_NUMBER_TYPES);
}

bool is_unsigned_64(const QVariant &value) {
    return value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong;
}

bool is_nothing(const QVariant &value) { return !value.isValid(); }

// The list's own model, put in place of the standard one the first time.
ChoiceListModel *entries_of(QComboBox *combo) {
    if (auto *model = qobject_cast<ChoiceListModel *>(combo->model()))
        return model;
    // The combo is the model's parent and deletes it with itself.
    auto *model = new ChoiceListModel(combo);
    combo->setModel(model);
    return model;
}

}  // namespace

ChoiceItems choice_items_from_options(const OptionList &options) {
    ChoiceItems items;
    items.reserve(options.size());
    for (const OptionRecord &option : options) {
        const QString text = is_nothing(option.display_name) ? QString() : option.display_name.toString();
        // Ids are stored as qint64, and a missing name becomes an empty text, so the option can
        // still be chosen.
        items.append({text, QVariant::fromValue<qint64>(option.id)});
    }
    return items;
}

// Two missing values are equal, and a missing one equals nothing else. Whole numbers compare by
// value across their types, so int 5 matches qint64 5; other values must share a type, so the
// string "5" does not match the number 5.
bool same_choice_data(const QVariant &a, const QVariant &b) {
    const bool a_nothing = is_nothing(a);
    const bool b_nothing = is_nothing(b);
    if (a_nothing || b_nothing)
        return a_nothing && b_nothing;
    if (is_whole_number(a) && is_whole_number(b)) {
        // Unsigned values above the signed range compare as unsigned, and never equal a negative one.
        if (is_unsigned_64(a) || is_unsigned_64(b)) {
            // Without this check, -1 converted to unsigned would equal the largest 64-bit value.
            if ((!is_unsigned_64(a) && a.toLongLong() < 0) || (!is_unsigned_64(b) && b.toLongLong() < 0))
                return false;
            return a.toULongLong() == b.toULongLong();
        }
        return a.toLongLong() == b.toLongLong();
    }
    if (a.typeId() != b.typeId())
        return false;
    return a == b;
}

// Returns the first match when several entries carry equal data, or -1 when there is none.
int find_choice_by_data(const QComboBox *combo, const QVariant &data) {
    for (int i = 0; i < combo->count(); ++i) {
        if (same_choice_data(combo->itemData(i), data))
            return i;
    }
    return -1;
}

int find_choice_by_text(const QComboBox *combo, const QString &text) {
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) == text)
            return i;
    }
    return -1;
}

void refill_choice_list(QComboBox *combo, const QString &no_choice_text, const ChoiceItems &items,
                        RestoreChoice restore) {
    // The old choice is read before the entries are replaced, since afterwards the combo may no
    // longer hold it.
    const int previous_index = combo->currentIndex();
    const QVariant previous_data = combo->currentData();
    const QString previous_text = combo->currentText();

    // Handlers of the combo's signals do not run during a refill, even if the choice ends up
    // different; a caller that depends on the new choice has to act on it itself.
    const QSignalBlocker blocker(combo);
    // Most refills find the list as it was: then its entries stay, and only the choice is
    // made again as after a refill.
    entries_of(combo)->set_entries(no_choice_text, items);

    // The first entry that matches, the no-choice entry included, as a search of the list would find it.
    int chosen = 0;
    // Index 0 is the no-choice entry and -1 means nothing was selected; both lead to index 0
    // without a search.
    if (previous_index > 0) {
        const auto matches = [&](const QString &text, const QVariant &data) {
            return restore == RestoreChoice::ByData ? same_choice_data(data, previous_data) : text == previous_text;
        };
        if (!matches(no_choice_text, QVariant())) {
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (matches(items.at(i).text, items.at(i).data)) {
                    // The no-choice entry shifts the items by one, so a match at items index 2 is
                    // combo index 3. With no match, chosen stays 0.
                    chosen = int(i) + 1;
                    break;
                }
            }
        }
    }
    combo->setCurrentIndex(chosen);
}

quint64 choice_list_generation(const QComboBox *combo) {
    const auto *model = qobject_cast<const ChoiceListModel *>(combo->model());
    // A combo that does not yet use this model, such as one never refilled here, reports 0.
    return model ? model->generation() : 0;
}

// Leaves the current choice alone when the data is not found. Unlike a refill it does not block
// signals, so a changed index reaches the connected handlers.
bool choose_by_data(QComboBox *combo, const QVariant &data) {
    const int found = find_choice_by_data(combo, data);
    if (found < 0)
        return false;
    combo->setCurrentIndex(found);
    return true;
}

bool choose_by_text(QComboBox *combo, const QString &text) {
    const int found = find_choice_by_text(combo, text);
    if (found < 0)
        return false;
    combo->setCurrentIndex(found);
    return true;
}
