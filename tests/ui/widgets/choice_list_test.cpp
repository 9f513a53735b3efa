/*
 * Checks the helpers that fill a combo box, restore its choice and find entries by text or by
 * data. A refill puts a no-choice entry before the given items and then looks for the previous
 * choice, falling back to that first entry. Data is matched by kind as well as value, so the
 * number 1 and the text "1" are different choices. The tests also cover when a refill keeps the
 * existing items, seen through the model's reset signal and a generation number, and which calls
 * emit signals.
 */
#include "ui/widgets/choice_list.h"

#include <QComboBox>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Stands at index 0 after a refill, so the given items begin at index 1. The indexes expected in
// these tests count it.
const QString NO_CHOICE = QStringLiteral("Все работники");

// Fixes the stored type as qint64. A plain QVariant(9) would hold an int, which some checks below
// tell apart.
QVariant id(qint64 value) { return QVariant::fromValue<qint64>(value); }

ChoiceItems people(const QList<std::pair<QString, qint64>> &rows) {
    ChoiceItems items;
    for (const auto &[text, value] : rows)
        items.append({text, id(value)});
    return items;
}

// Reads the entries in index order, the no-choice entry included.
QStringList texts(const QComboBox &combo) {
    QStringList out;
    for (int i = 0; i < combo.count(); ++i)
        out.append(combo.itemText(i));
    return out;
}

TEST(ChoiceListTest, RefillPutsTheNoChoiceEntryFirstAndEmitsNothing) {
    QComboBox combo;
    refill_choice_list(&combo, NO_CHOICE, people({{QStringLiteral("Иванов"), 5}, {QStringLiteral("Петров"), 9}}),
                       RestoreChoice::ByData);
    EXPECT_EQ(texts(combo), QStringList({NO_CHOICE, QStringLiteral("Иванов"), QStringLiteral("Петров")}));
    // The no-choice entry carries an invalid QVariant, and this is what choosing by QVariant()
    // finds later.
    EXPECT_FALSE(combo.itemData(0).isValid());
    EXPECT_EQ(combo.itemData(2).typeId(), QMetaType::LongLong);
    EXPECT_EQ(combo.itemData(2).toLongLong(), 9);
    EXPECT_EQ(combo.currentIndex(), 0);

    combo.setCurrentIndex(2);
    // The spies are attached after the index is set, so they count only what the refills emit.
    QSignalSpy index_changes(&combo, &QComboBox::currentIndexChanged);
    QSignalSpy text_changes(&combo, &QComboBox::currentTextChanged);
    // The chosen item moves and another list replaces the old one: still no signal.
    refill_choice_list(&combo, NO_CHOICE, people({{QStringLiteral("Петров"), 9}}), RestoreChoice::ByData);
    // Id 9 was at index 2 and is now at index 1. Its index changed, yet the spies must stay at
    // zero.
    EXPECT_EQ(combo.currentIndex(), 1);
    refill_choice_list(&combo, NO_CHOICE, {}, RestoreChoice::ByData);
    // Id 9 is gone with an empty list, so the choice falls back to the no-choice entry.
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(index_changes.count(), 0);
    EXPECT_EQ(text_changes.count(), 0);
    // A combo box left blocked would stay silent about every later choice of the user.
    EXPECT_FALSE(combo.signalsBlocked());
}

// A refill that finds the list as it was keeps its items (a list of thousands of workers is
// not built again at each refresh) and makes the choice as a refill does; any change of a
// text, an id, the id's type or the no-choice text builds the list anew.
TEST(ChoiceListTest, ARefillWithTheSameEntriesKeepsTheItems) {
    // Two entries share a text but not an id, so restoring by text gives a different index from
    // keeping the old one.
    const ChoiceItems same = people({{QStringLiteral("Иванов"), 5}, {QStringLiteral("Иванов"), 7}, {QStringLiteral("Петров"), 9}});
    ChoiceItems other_type = same;
    // The value is still 9, but as an int instead of a qint64.
    other_type[2].data = QVariant(9);
    struct Case {
        const char *name;
        QString no_choice;
        ChoiceItems after;
        bool kept;
    };
    const Case cases[] = {
        {"the same", NO_CHOICE, same, true},
        {"a text changed", NO_CHOICE, people({{QStringLiteral("Иванов"), 5}, {QStringLiteral("Иванов"), 7}, {QStringLiteral("Петрова"), 9}}), false},
        {"an id changed", NO_CHOICE, people({{QStringLiteral("Иванов"), 5}, {QStringLiteral("Иванов"), 7}, {QStringLiteral("Петров"), 10}}), false},
        {"an id of another type", NO_CHOICE, other_type, false},
        {"another no-choice text", QStringLiteral("Все"), same, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QComboBox combo;
        refill_choice_list(&combo, NO_CHOICE, same, RestoreChoice::ByText);
        combo.setCurrentIndex(2);  // the second "Иванов"
        // Watches the model that the first refill left in place. A rebuild has to reset this same
        // model exactly once to be counted.
        QSignalSpy rebuilt(combo.model(), &QAbstractItemModel::modelReset);
        // The number stays the same while the items are kept and changes when they are rebuilt.
        // Zero is left for a combo box that was never refilled.
        const quint64 generation = choice_list_generation(&combo);
        EXPECT_NE(generation, 0u);
        refill_choice_list(&combo, c.no_choice, c.after, RestoreChoice::ByText);
        EXPECT_EQ(rebuilt.count(), c.kept ? 0 : 1);
        EXPECT_EQ(choice_list_generation(&combo) == generation, c.kept);
        EXPECT_EQ(texts(combo).first(), c.no_choice);
        EXPECT_EQ(texts(combo).mid(1), QStringList({c.after[0].text, c.after[1].text, c.after[2].text}));
        EXPECT_EQ(combo.itemData(3), c.after[2].data);
        // QVariant's == treats int 9 and qint64 9 as equal, so the type needs a check of its own.
        EXPECT_EQ(combo.itemData(3).typeId(), c.after[2].data.typeId());
        // By text, as a refill finds it: the first "Иванов".
        EXPECT_EQ(combo.currentIndex(), 1);
    }
    // The list still takes what the combo box itself does to it, and a list changed by other
    // hands is built anew.
    QComboBox combo;
    refill_choice_list(&combo, NO_CHOICE, same, RestoreChoice::ByData);
    combo.addItem(QStringLiteral("Сидоров"), id(11));
    combo.setItemText(1, QStringLiteral("Иванова"));
    // Removes the second "Иванов", id 7. Id 9 moves from index 3 to 2, and the added id 11 from 4
    // to 3.
    combo.removeItem(2);
    EXPECT_EQ(texts(combo), QStringList({NO_CHOICE, QStringLiteral("Иванова"), QStringLiteral("Петров"),
                                         QStringLiteral("Сидоров")}));
    EXPECT_EQ(combo.itemData(3), id(11));
    EXPECT_EQ(combo.findData(id(9)), 2);
    // The arguments equal those of the last refill, but the entries were edited in between.
    // Comparing arguments alone would wrongly keep the edited list.
    refill_choice_list(&combo, NO_CHOICE, same, RestoreChoice::ByData);
    EXPECT_EQ(texts(combo), QStringList({NO_CHOICE, QStringLiteral("Иванов"), QStringLiteral("Иванов"),
                                         QStringLiteral("Петров")}));
    combo.clear();
    EXPECT_EQ(combo.count(), 0);
    QComboBox never_refilled;
    EXPECT_EQ(choice_list_generation(&never_refilled), 0u);
}

TEST(ChoiceListTest, RefillRestoresThePreviousChoice) {
    struct Case {
        const char *name;
        ChoiceItems before;
        // Counts the no-choice entry: 0 is no choice and 1 is the first item of the list before
        // the refill.
        int chosen;  // index chosen before the refill
        ChoiceItems after;
        RestoreChoice restore;
        int expected;
    };
    const QString ivanov = QStringLiteral("Иванов");
    const QString petrov = QStringLiteral("Петров");
    // In the first case index 2 holds id 9. After the refill id 9 comes first in the new items, so
    // the expected index is 1, although its text has changed.
    const Case cases[] = {
        {"by data: same id, new place and new name", people({{ivanov, 5}, {petrov, 9}}), 2,
         people({{QStringLiteral("Петров-Водкин"), 9}, {ivanov, 5}}), RestoreChoice::ByData, 1},
        {"by data: id gone gives the no-choice entry", people({{ivanov, 5}, {petrov, 9}}), 2, people({{ivanov, 5}}),
         RestoreChoice::ByData, 0},
        {"by data: no-choice stays no-choice", people({{ivanov, 5}}), 0, people({{ivanov, 5}}), RestoreChoice::ByData, 0},
        // "5" as text is a code, not the id 5.
        {"by data: a text code is not an id", {{QStringLiteral("Пять"), QStringLiteral("5")}}, 1,
         people({{ivanov, 5}}), RestoreChoice::ByData, 0},
        {"by data: codes by exact text", {{QStringLiteral("Действует"), QStringLiteral("active")}}, 1,
         {{QStringLiteral("Архив"), QStringLiteral("archive")}, {QStringLiteral("Действует"), QStringLiteral("active")}},
         RestoreChoice::ByData, 2},
        {"by text: same text, other data", people({{ivanov, 5}, {petrov, 9}}), 2, people({{petrov, 3}}),
         RestoreChoice::ByText, 1},
        {"by text: white space counts", people({{ivanov, 5}}), 1, people({{QStringLiteral(" Иванов"), 5}}),
         RestoreChoice::ByText, 0},
        {"by text: case counts", people({{ivanov, 5}}), 1, people({{QStringLiteral("иванов"), 5}}),
         RestoreChoice::ByText, 0},
        {"by text: first of two equal texts", people({{petrov, 9}}), 1, people({{ivanov, 1}, {petrov, 2}, {petrov, 3}}),
         RestoreChoice::ByText, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QComboBox combo;
        // Only sets up the starting list. The mode under test is the one given to the second
        // refill.
        refill_choice_list(&combo, NO_CHOICE, c.before, RestoreChoice::ByData);
        combo.setCurrentIndex(c.chosen);
        refill_choice_list(&combo, NO_CHOICE, c.after, c.restore);
        EXPECT_EQ(combo.currentIndex(), c.expected);
    }
}

TEST(ChoiceListTest, SameChoiceDataConvertsNothing) {
    struct Case {
        const char *name;
        QVariant a;
        QVariant b;
        bool same;
    };
    // Whole numbers compare by value across integer types, so int 7 equals qint64 7. As 64 bits,
    // -1 and the largest unsigned number look alike, so a plain cast would wrongly match them. A
    // double never matches a whole number here, even 1.0 against 1.
    const Case cases[] = {
        {"no data and no data", QVariant(), QVariant(), true},
        {"no data and empty text", QVariant(), QVariant(QString()), false},
        {"no data and 0", QVariant(), id(0), false},
        {"int and qint64 of one value", QVariant(7), id(7), true},
        {"unsigned and signed of one value", QVariant::fromValue<quint64>(7), id(7), true},
        {"-1 is not the largest unsigned", id(-1), QVariant::fromValue<quint64>(~quint64(0)), false},
        {"other ids", id(7), id(8), false},
        {"text digits are not a number", QVariant(QStringLiteral("1")), id(1), false},
        {"equal texts", QVariant(QStringLiteral("active")), QVariant(QStringLiteral("active")), true},
        {"texts differing by a blank", QVariant(QStringLiteral("active")), QVariant(QStringLiteral("active ")), false},
        {"a number is not a whole number", QVariant(1.0), id(1), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(same_choice_data(c.a, c.b), c.same);
        // The answer must not depend on which value comes first.
        EXPECT_EQ(same_choice_data(c.b, c.a), c.same);
    }
}

TEST(ChoiceListTest, ChoosingFindsExactlyOrLeavesTheChoice) {
    QComboBox combo;
    // The two items carry the number 1 and the text "1", so a lookup that converted between them
    // could pick the wrong one.
    refill_choice_list(&combo, NO_CHOICE,
                       {{QStringLiteral("Патент истёк"), id(1)}, {QStringLiteral("Код"), QStringLiteral("1")}},
                       RestoreChoice::ByData);
    combo.setCurrentIndex(1);
    QSignalSpy changes(&combo, &QComboBox::currentIndexChanged);

    EXPECT_FALSE(choose_by_text(&combo, QStringLiteral("Патент истек")));  // "е" for "ё"
    EXPECT_FALSE(choose_by_data(&combo, id(4)));
    EXPECT_FALSE(choose_by_text(&combo, QString()));
    // A failed search leaves the index at 1 instead of falling back to the no-choice entry as a
    // refill does.
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(changes.count(), 0);

    // The four successful choices move the index from 1 to 2, 1, 0 and 2. Each is a real change,
    // which gives the four signals counted below.
    EXPECT_TRUE(choose_by_data(&combo, QStringLiteral("1")));
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_TRUE(choose_by_data(&combo, id(1)));
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_TRUE(choose_by_data(&combo, QVariant()));
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_TRUE(choose_by_text(&combo, QStringLiteral("Код")));
    EXPECT_EQ(combo.currentIndex(), 2);
    // The caller decides about signals: here they are on, so a choice is announced.
    EXPECT_EQ(changes.count(), 4);
    // Not found is -1, because 0 is the index of the no-choice entry.
    EXPECT_EQ(find_choice_by_text(&combo, QStringLiteral("нет такого")), -1);
}

TEST(ChoiceListTest, ItemsFromOptionRecords) {
    const OptionList options = {{3, QStringLiteral("Точка")}, {4, QVariant()}};
    const ChoiceItems items = choice_items_from_options(options);
    // Stops the test before items[0] and items[1] are read from a shorter list.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].text, QStringLiteral("Точка"));
    EXPECT_TRUE(same_choice_data(items[0].data, id(3)));
    // same_choice_data also accepts an int 3, so the stored type is checked separately.
    EXPECT_EQ(items[0].data.typeId(), QMetaType::LongLong);
    EXPECT_EQ(items[1].text, QString());  // a NULL name shows as empty text
    EXPECT_TRUE(same_choice_data(items[1].data, id(4)));
}

}  // namespace
