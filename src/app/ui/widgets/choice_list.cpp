#include "ui/widgets/choice_list.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QStandardItemModel>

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

// What a list was last filled with, kept beside it (the texts are shared with the list's
// items) to tell whether a refill would change anything.
class FilledEntries : public QObject {
public:
    static inline const QString NAME = QStringLiteral("choice_list_filled_entries");

    explicit FilledEntries(QComboBox *combo) : QObject(combo) { setObjectName(NAME); }
    static FilledEntries *of(const QComboBox *combo) {
        return dynamic_cast<FilledEntries *>(combo->findChild<QObject *>(NAME, Qt::FindDirectChildrenOnly));
    }

    QString no_choice_text;
    ChoiceItems items;
    quint64 generation = 0;
};

quint64 g_generations = 0;

bool same_entries(const ChoiceItems &a, const ChoiceItems &b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const ChoiceItem &x = a.at(i);
        const ChoiceItem &y = b.at(i);
        if (x.text != y.text || x.data.typeId() != y.data.typeId() || x.data != y.data)
            return false;
    }
    return true;
}

void fill_entries(QComboBox *combo, const QString &no_choice_text, const ChoiceItems &items) {
    auto *model = qobject_cast<QStandardItemModel *>(combo->model());
    if (!model) {
        combo->addItem(no_choice_text);
        for (const ChoiceItem &item : items)
            combo->addItem(item.text, item.data);
        return;
    }
    // Inserted at once: item by item, a list of thousands of workers costs far more.
    QList<QStandardItem *> rows;
    rows.reserve(items.size() + 1);
    rows.append(new QStandardItem(no_choice_text));
    for (const ChoiceItem &item : items) {
        auto *row = new QStandardItem(item.text);
        if (item.data.isValid())
            row->setData(item.data, Qt::UserRole);
        rows.append(row);
    }
    model->invisibleRootItem()->appendRows(rows);
}

}  // namespace

ChoiceItems choice_items_from_options(const OptionList &options) {
    ChoiceItems items;
    items.reserve(options.size());
    for (const OptionRecord &option : options) {
        const QString text = is_nothing(option.display_name) ? QString() : option.display_name.toString();
        items.append({text, QVariant::fromValue<qint64>(option.id)});
    }
    return items;
}

bool same_choice_data(const QVariant &a, const QVariant &b) {
    const bool a_nothing = is_nothing(a);
    const bool b_nothing = is_nothing(b);
    if (a_nothing || b_nothing)
        return a_nothing && b_nothing;
    if (is_whole_number(a) && is_whole_number(b)) {
        // Unsigned values above the signed range compare as unsigned, and never equal a negative one.
        if (is_unsigned_64(a) || is_unsigned_64(b)) {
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
    const int previous_index = combo->currentIndex();
    const QVariant previous_data = combo->currentData();
    const QString previous_text = combo->currentText();

    const QSignalBlocker blocker(combo);
    // Most refills find the list as it was: then its items stay, and only the choice is made
    // again as after a refill.
    FilledEntries *filled = FilledEntries::of(combo);
    if (!filled || combo->count() != items.size() + 1 || filled->no_choice_text != no_choice_text ||
        !same_entries(filled->items, items)) {
        combo->clear();
        fill_entries(combo, no_choice_text, items);
        if (!filled)
            filled = new FilledEntries(combo);
        filled->no_choice_text = no_choice_text;
        filled->items = items;
        filled->generation = ++g_generations;
    }

    // The first entry that matches, the no-choice entry included, as a search of the list would find it.
    int chosen = 0;
    if (previous_index > 0) {
        const auto matches = [&](const QString &text, const QVariant &data) {
            return restore == RestoreChoice::ByData ? same_choice_data(data, previous_data) : text == previous_text;
        };
        if (!matches(no_choice_text, QVariant())) {
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (matches(items.at(i).text, items.at(i).data)) {
                    chosen = int(i) + 1;
                    break;
                }
            }
        }
    }
    combo->setCurrentIndex(chosen);
}

quint64 choice_list_generation(const QComboBox *combo) {
    const FilledEntries *filled = FilledEntries::of(combo);
    return filled ? filled->generation : 0;
}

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
