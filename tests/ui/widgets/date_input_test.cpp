/*
 * Checks a masked date field that shows dates as day.month.year and hands them back for storage as
 * year-month-day. Dates enter either as keystrokes or through the setter, and both ways end in the
 * same reading of the field: the visible text, whether it is empty, and the validated storage
 * value or a DateValidationError. The cases build a new field each time, so no text carries over
 * from one to the next.
 */
#include "ui/widgets/date_input.h"

#include "errors.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Types into the field as a user would: focus at the start, then the keys.
void type_into(DateInput &field, const QString &keys) {
    field.setFocus();
    // With an input mask, keys land in the slot at the cursor, so typing has to start at slot 0
    // for "0503" to become day 05 and month 03.
    field.setCursorPosition(0);
    QTest::keyClicks(&field, keys);
}

TEST(DateInputTest, MaskAndPlaceholder) {
    DateInput field;
    // In a Qt mask 9 takes a digit and nothing else, and the character after the semicolon fills
    // the open slots.
    EXPECT_EQ(field.inputMask(), QStringLiteral("99.99.9999;_"));
    EXPECT_EQ(field.placeholderText(), QStringLiteral("ДД.ММ.ГГГГ"));
    EXPECT_EQ(field.displayText(), QStringLiteral("__.__.____"));
}

TEST(DateInputTest, TypedValuesAndValidation) {
    struct Case {
        const char *name;
        QString keys;
        bool required;
        QString ui_value;
        QString storage; // expected result when no error is expected
        QString error;   // expected DateValidationError text, else empty
    };
    const QString invalid =
        QStringLiteral("Поле «Дата рождения» должно содержать корректную дату в формате ДД.ММ.ГГГГ.");
    const QString missing = QStringLiteral("Поле «Дата рождения» обязательно для заполнения.");
    const Case cases[] = {
        {"untouched, optional", QString(), false, QString(), QString(), QString()},
        {"untouched, required", QString(), true, QString(), QString(), missing},
        {"full date", QStringLiteral("05032024"), true, QStringLiteral("05.03.2024"), QStringLiteral("2024-03-05"),
         QString()},
        {"day and month only", QStringLiteral("0503"), false, QStringLiteral("05.03"), QString(), invalid},
        {"day only", QStringLiteral("1"), false, QStringLiteral("1"), QString(), invalid},
        {"no such day", QStringLiteral("31022024"), false, QStringLiteral("31.02.2024"), QString(), invalid},
        {"letters are refused by the mask", QStringLiteral("ab"), true, QString(), QString(), missing},
    };
    // Typing "0503" leaves "05.03": the field is not empty, so even an optional date is refused as
    // invalid. Typing "ab" leaves nothing, so a required field reports a missing value instead.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DateInput field;
        type_into(field, c.keys);
        EXPECT_EQ(field.ui_value(), c.ui_value);
        EXPECT_EQ(field.is_empty(), c.ui_value.isEmpty());
        if (c.error.isEmpty()) {
            EXPECT_EQ(field.validate_and_get_storage_value(QStringLiteral("Дата рождения"), c.required), c.storage);
        } else {
            try {
                field.validate_and_get_storage_value(QStringLiteral("Дата рождения"), c.required);
                // Reached when validation returned normally. ADD_FAILURE does not end the test, so
                // the remaining cases still run.
                ADD_FAILURE() << "no error raised";
            } catch (const DateValidationError &e) {
                EXPECT_EQ(e.message(), c.error);
            }
        }
    }
}

TEST(DateInputTest, SetDateValueShowsOrClearsWithoutChangeSignals) {
    struct Case {
        const char *name;
        QVariant value;
        QString shown;   // ui_value afterwards
        QString storage; // what validation then hands back
    };
    const Case cases[] = {
        {"storage form", QStringLiteral("2024-03-05"), QStringLiteral("05.03.2024"), QStringLiteral("2024-03-05")},
        {"time stamp", QStringLiteral("2024-03-05T10:00:00"), QStringLiteral("05.03.2024"),
         QStringLiteral("2024-03-05")},
        {"display form", QStringLiteral("05.03.2024"), QStringLiteral("05.03.2024"), QStringLiteral("2024-03-05")},
        {"a QDate", QDate(2023, 12, 31), QStringLiteral("31.12.2023"), QStringLiteral("2023-12-31")},
        {"empty", QString(), QString(), QString()},
        {"no value", QVariant(), QString(), QString()},
        {"not a date", QStringLiteral("завтра"), QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DateInput field;
        field.set_date_value(QStringLiteral("2000-01-01")); // something to clear
        // The spies start after the first date is set, so they count just the second call.
        // QLineEdit emits textChanged for changes made by code too, so a setter using a plain
        // setText would be caught here.
        QSignalSpy edited(&field, &QLineEdit::textChanged);
        QSignalSpy edited_by_user(&field, &QLineEdit::textEdited);
        field.set_date_value(c.value);
        EXPECT_EQ(field.ui_value(), c.shown);
        EXPECT_EQ(field.is_empty(), c.shown.isEmpty());
        EXPECT_EQ(edited.count(), 0);
        EXPECT_EQ(edited_by_user.count(), 0);
        // Called without the required flag: the cases with an empty field expect an empty string
        // back, not an error.
        EXPECT_EQ(field.validate_and_get_storage_value(QStringLiteral("Дата")), c.storage);
    }
}

} // namespace
