/*
 * Checks the date functions against tables of inputs and expected results: reading into the
 * storage form yyyy-MM-dd, the day-first display form, field validation, time stamp display and
 * the ISO 8601 reader. A loop feeds the rows to the function under test and passes the input along
 * as the failure message. In the tables of expected strings an empty string stands for no date or
 * nothing to show, while the ISO table uses std::nullopt. The tests share no changing state and
 * can run in any order.
 */
#include "services/date_utils.h"

#include "errors.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Turns a value into std::string because GoogleTest can stream that into a message, which it can't
// do with a QString. An invalid variant or a null date gives an empty string, so such a row fails
// with no visible input.
std::string show(const QVariant &value) { return value.toString().toStdString(); }

// The value is a QVariant so that one table can mix text, dates, numbers and invalid values. The
// storage text also says whether parse_date_value must return a date at all.
struct StorageCase {
    QVariant value;
    QString storage;  // empty: no date
};

// Several rows depend on the order in which readings are tried. "05012024" read year first would
// be year 0501, month 20, which does not exist, so it becomes 5 January 2024 day first. Week dates
// may leave their own year: week 53 of 2020 starts on Monday 28 December, so its day 5 is 1
// January 2021. A number is read through its digits, and the integer 5012024 has lost the leading
// zero that would make eight of them.
const StorageCase reading_cases[] = {
    // The usual ways of writing 5 January 2024.
    {u"5.1.2024"_s, u"2024-01-05"_s},
    {u"05.01.2024"_s, u"2024-01-05"_s},
    {u"05-01-2024"_s, u"2024-01-05"_s},
    {u"05/01/2024"_s, u"2024-01-05"_s},
    {u"2024.01.05"_s, u"2024-01-05"_s},
    {u"2024/1/5"_s, u"2024-01-05"_s},
    {u"2024-01-05"_s, u"2024-01-05"_s},
    {u"2024-1-5"_s, u"2024-01-05"_s},
    {u"20240105"_s, u"2024-01-05"_s},
    {u"05012024"_s, u"2024-01-05"_s},
    {u"05 01 2024"_s, u"2024-01-05"_s},
    {u"  05.01.2024 \n"_s, u"2024-01-05"_s},
    {u"29.02.2024"_s, u"2024-02-29"_s},
    {u"0001-01-01"_s, u"0001-01-01"_s},

    // ISO 8601 with a time and a zone: the date as written, never moved across zones.
    {u"2024-01-05T23:30:00+03:00"_s, u"2024-01-05"_s},
    {u"2024-01-05T23:30:00Z"_s, u"2024-01-05"_s},
    {u"2024-01-05T23:30:00-11:00"_s, u"2024-01-05"_s},
    {u"2024-01-05T00:30+1400"_s, u"2024-01-05"_s},
    {u"2024-01-05T10+03"_s, u"2024-01-05"_s},
    {u"2024-01-05T10:30:00.123456"_s, u"2024-01-05"_s},
    {u"2024-01-05T10:30:00,5"_s, u"2024-01-05"_s},
    {u"2024-01-05 10:30"_s, u"2024-01-05"_s},
    {u"2024-01-05_10:30"_s, u"2024-01-05"_s},
    {u"2024-01-05T24:00:00"_s, u"2024-01-05"_s},
    {u"2024-01-05T24:00"_s, u"2024-01-05"_s},
    // Basic forms of date and time, in any mix.
    {u"20240105T103000"_s, u"2024-01-05"_s},
    {u"20240105T1030+0300"_s, u"2024-01-05"_s},
    {u"2024-01-05T103000.5"_s, u"2024-01-05"_s},
    {u"20240105T10:30:00Z"_s, u"2024-01-05"_s},
    // Week dates: week 1 holds 4 January, day 1 is Monday.
    {u"2024-W01-1"_s, u"2024-01-01"_s},
    {u"2024-W01-5"_s, u"2024-01-05"_s},
    {u"2024W015"_s, u"2024-01-05"_s},
    {u"2024-W01"_s, u"2024-01-01"_s},
    {u"2024W01"_s, u"2024-01-01"_s},
    {u"2009-W01-1"_s, u"2008-12-29"_s},
    {u"2020-W53-5"_s, u"2021-01-01"_s},
    {u"2024-W01-5T08:00:00+05:00"_s, u"2024-01-05"_s},
    {u"2024W015T0800"_s, u"2024-01-05"_s},

    // The fixed layouts with a time: one-digit parts, Unicode blanks, up to six fraction digits.
    {u"2024-1-5 10:07:59"_s, u"2024-01-05"_s},
    {u"2024-1-5 \u00A0\u3000\t1:2:3"_s, u"2024-01-05"_s},
    {u"2024-1-5\u202810:07:59.123456"_s, u"2024-01-05"_s},
    {u"2024-1-5T1:2:3"_s, u"2024-01-05"_s},
    {u"2024-1-5T10:07:59.1"_s, u"2024-01-05"_s},

    // Eight digits with the year first and a valid month read as ISO before DDMMYYYY;
    // the same digits with a separator that is no ISO form fall back to DDMMYYYY first.
    {u"10111112"_s, u"1011-11-12"_s},
    {u"1011 1112"_s, u"1112-11-10"_s},
    // The fallback collects digits from anywhere in the text.
    {u"2024-01-05x"_s, u"2024-01-05"_s},
    {u"2024-01-05\u0665"_s, u"2024-01-05"_s},  // an Arabic-Indic digit is not one of them

    // No dates.
    {u"31.02.2024"_s, {}},
    {u"2024-13-01"_s, {}},
    {u"1.2024"_s, {}},
    {u"abc"_s, {}},
    {u"29.02.2023"_s, {}},
    {u"2024-2-31"_s, {}},
    {u"0000-01-01"_s, {}},
    {u"2024-01"_s, {}},                      // year and month alone
    {u"2024-005"_s, {}},                     // ordinal date
    {u"2024005"_s, {}},                      // ordinal date, basic
    {u"+002024-01-05"_s, {}},                // expanded year
    {u"2021-W53"_s, {}},                     // 2021 has 52 weeks
    {u"2024-W01-8"_s, {}},
    {u"2024-W00-1"_s, {}},
    {u"9999-W52-7"_s, {}},                   // falls into year 10000
    {u"2024-01-05T25:00"_s, {}},
    {u"2024-01-05T24:30"_s, {}},
    {u"2024-01-05T10:60"_s, {}},
    {u"2024-01-05T10:30:00.1234567"_s, {}},  // seven fraction digits
    {u"2024-01-05T10:3000"_s, {}},           // extended and basic mixed inside the time
    {u"2024-1-5T"_s, {}},
    {u"2024-1-5\u200B10:07:59"_s, {}},       // zero-width space is no blank
    {u"2024-1-5\u180E10:07:59"_s, {}},       // nor is the Mongolian vowel separator
    {u"2024-1-5 10:07:59.1234567"_s, {}},
    {u"\u0662\u0660\u0662\u0664-\u0660\u0661-\u0660\u0665"_s, {}},  // Arabic-Indic digits
    {u"\uFF12\uFF10\uFF12\uFF14\uFF10\uFF11\uFF10\uFF15"_s, {}},    // full-width digits
    {u"2024-01-0\u0665"_s, {}},
    {u""_s, {}},
    {u" \t\u00A0"_s, {}},
    {QVariant(), {}},
    {QVariant(QString()), {}},
    {QVariant(QDate()), {}},

    // Values that are not text.
    {QVariant(QDate(2024, 1, 5)), u"2024-01-05"_s},
    {QVariant(QDateTime(QDate(2024, 1, 5), QTime(23, 30))), u"2024-01-05"_s},
    {QVariant(QDateTime(QDate(2024, 1, 5), QTime(23, 30), QTimeZone(3 * 3600))),
     u"2024-01-05"_s},
    {QVariant(QDateTime(QDate(2024, 1, 5), QTime(23, 30), QTimeZone(-11 * 3600))),
     u"2024-01-05"_s},
    {QVariant(20240105), u"2024-01-05"_s},
    {QVariant(qlonglong(5012024)), {}},  // the seven digits "5012024"
    {QVariant(20240105.0), u"2024-01-05"_s},
    {QVariant(2.0240105e7), u"2024-01-05"_s},
    {QVariant(1e15), {}},
    {QVariant(20241301), {}},
};

}  // namespace

// A QRegularExpression with a syntax error does not throw; it just matches nothing. Without this
// test a broken pattern would show up merely as dates being refused.
TEST(DateUtilsTest, EveryFixedPatternCompiles) {
    // Fixes the length of the list, so adding or removing a pattern means changing this number
    // too.
    ASSERT_EQ(date_text_patterns().size(), 10);
    for (const QRegularExpression &pattern : date_text_patterns())
        EXPECT_TRUE(pattern.isValid()) << pattern.pattern().toStdString() << ": "
                                       << pattern.errorString().toStdString();
}

// Runs both readers over the same table, which forces them to agree on what counts as a date and
// on which day it is.
TEST(DateUtilsTest, ReadsEveryAcceptedFormAndNothingElse) {
    for (const StorageCase &c : reading_cases) {
        // A null and an empty QString compare equal, so a row with {} accepts either as the answer
        // for no date.
        EXPECT_EQ(normalize_date_for_storage(c.value), c.storage) << show(c.value);
        const auto date = parse_date_value(c.value);
        EXPECT_EQ(date.has_value(), !c.storage.isEmpty()) << show(c.value);
        // The mismatch above is a non-fatal EXPECT, so the loop goes on and an absent date must
        // not be dereferenced here.
        if (date) {
            EXPECT_EQ(date->toString(u"yyyy-MM-dd"), c.storage) << show(c.value);
        }
    }
}

// Text that is no date gives an empty string here, whereas format_datetime_for_ui hands such text
// back unchanged.
TEST(DateUtilsTest, DisplayFormIsZeroPaddedDayMonthYear) {
    struct Case {
        QVariant value;
        QString display;
    };
    // 7 March and 31 December would expose swapped day and month, and year 1 checks that the year
    // keeps four digits. The row with 14:05:09 shows that the time is dropped.
    const Case cases[] = {
        {u"5.1.2024"_s, u"05.01.2024"_s},
        {u"2024-03-07T14:05:09"_s, u"07.03.2024"_s},
        {QVariant(QDate(2024, 12, 31)), u"31.12.2024"_s},
        {u"0001-01-01"_s, u"01.01.0001"_s},
        {u"31.02.2024"_s, {}},
        {u"2024-13-01"_s, {}},
        {u"1.2024"_s, {}},
        {u"abc"_s, {}},
        {QVariant(), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format_date_for_ui(c.value), c.display) << show(c.value);
}

// Blank input is judged before format: it gives an empty result when optional and the "required"
// message when not. Text that can't be read is an error even for an optional field.
TEST(DateUtilsTest, ValidationGivesStorageFormOrNamesTheField) {
    const QString label = u"Дата рождения"_s;
    const QString required_message = u"Поле «Дата рождения» обязательно для заполнения."_s;
    const QString invalid_message = u"Поле «Дата рождения» должно содержать корректную дату в формате ДД.ММ.ГГГГ."_s;

    // The result field has two roles: with throws false it is the returned storage form, with
    // throws true it is the message of the error.
    struct Case {
        QVariant value;
        bool required;
        QString result;  // the storage form, or the expected error text
        bool throws;
    };
    const Case cases[] = {
        {u" 5.1.2024 "_s, true, u"2024-01-05"_s, false},
        {QVariant(QDate(2024, 1, 5)), false, u"2024-01-05"_s, false},
        {u"   "_s, false, {}, false},
        {u""_s, false, {}, false},
        {QVariant(), false, {}, false},
        {u"   "_s, true, required_message, true},
        {QVariant(), true, required_message, true},
        {u"31.02.2024"_s, false, invalid_message, true},
        {u"2024-13-01"_s, true, invalid_message, true},
        {u"1.2024"_s, false, invalid_message, true},
        {u"abc"_s, false, invalid_message, true},
    };
    for (const Case &c : cases) {
        // Both outcomes are checked against the flag, so a missing error fails in the try block
        // and an unexpected one in the handler.
        try {
            const QString result = validate_date_value(c.value, label, c.required);
            EXPECT_FALSE(c.throws) << show(c.value);
            EXPECT_EQ(result, c.result) << show(c.value);
        } catch (const DateValidationError &error) {
            EXPECT_TRUE(c.throws) << show(c.value);
            EXPECT_EQ(error.message(), c.result) << show(c.value);
        }
    }
}

// The label contains "%1", which QString::arg would treat as a placeholder if the label were
// inserted before a later substitution. The message has to show it as typed.
TEST(DateUtilsTest, LabelIsCopiedLiterallyIntoTheMessage) {
    try {
        validate_date_value(u"x"_s, u"Срок %1 «А»"_s);
        // FAIL records the failure and returns from the test, so a call that does not throw can't
        // pass unnoticed.
        FAIL() << "no error";
    } catch (const InvalidArgumentError &error) {
        EXPECT_EQ(error.message(), u"Поле «Срок %1 «А»» должно содержать корректную дату в формате ДД.ММ.ГГГГ."_s);
    }
}

// Three outcomes are covered: ISO 8601 text is shown as day-first date with hours and minutes,
// other text comes back as given, and blank input gives an empty string.
TEST(DateUtilsTest, TimeStampDisplay) {
    struct Case {
        QVariant value;
        QString display;
    };
    // Outer blanks are ignored for reading but kept when the text is returned, as "  слово "
    // shows. "24:00" stays "24:00" on the same date, although parse_iso_datetime turns it into
    // 23:59:59.999.
    const Case cases[] = {
        {u"2024-01-05T10:07:59"_s, u"05.01.2024 10:07"_s},
        {u"2024-01-05"_s, u"05.01.2024 00:00"_s},
        {u" 2024-01-05T10:07:59 "_s, u"05.01.2024 10:07"_s},
        {u"2024-01-05T10:07:59.999999"_s, u"05.01.2024 10:07"_s},  // dropped, not rounded
        {u"2024-01-05T23:59:59Z"_s, u"05.01.2024 23:59"_s},        // zone neither shown nor applied
        {u"2024-01-05T23:30:00-05:00"_s, u"05.01.2024 23:30"_s},
        {u"2024-01-05 10:07"_s, u"05.01.2024 10:07"_s},
        {u"20240105T1007"_s, u"05.01.2024 10:07"_s},
        {u"2024-W01-5T08:00"_s, u"05.01.2024 08:00"_s},
        {u"2024-01-05T24:00:00"_s, u"05.01.2024 24:00"_s},
        {QVariant(QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9))), u"07.03.2024 14:05"_s},
        // Not ISO 8601: returned exactly as given.
        {u"слово"_s, u"слово"_s},
        {u"  слово "_s, u"  слово "_s},
        {u"05.01.2024"_s, u"05.01.2024"_s},
        {u"2024-1-5 10:07:59"_s, u"2024-1-5 10:07:59"_s},
        {u"2024-01-05T25:00"_s, u"2024-01-05T25:00"_s},
        // Nothing to show.
        {u""_s, {}},
        {u" \t\u00A0"_s, {}},
        {QVariant(), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format_datetime_for_ui(c.value), c.display) << show(c.value);
}

// The zone must be well formed but does not shift the result: 23:30 at +03:00 stays 23:30 in local
// time.
TEST(DateUtilsTest, IsoReaderGivesWallClockAsWritten) {
    struct Case {
        QString text;
        std::optional<QDateTime> expected;
    };
    // Fractions are cut to milliseconds, not rounded: .123456 gives 123, .9999 gives 999 and .05
    // gives 50. QTime has no 24:00, so that input becomes the last millisecond of the same day,
    // which keeps the date from moving to 6 January.
    const Case cases[] = {
        {u"2024-01-05T23:30:00+03:00"_s, QDateTime(QDate(2024, 1, 5), QTime(23, 30))},
        {u"2024-01-05T23:30:00Z"_s, QDateTime(QDate(2024, 1, 5), QTime(23, 30))},
        {u"20240105T233000.123456"_s, QDateTime(QDate(2024, 1, 5), QTime(23, 30, 0, 123))},
        {u"2024-01-05T10:30:00.9999"_s, QDateTime(QDate(2024, 1, 5), QTime(10, 30, 0, 999))},
        {u"2024-01-05T10:30:00.05"_s, QDateTime(QDate(2024, 1, 5), QTime(10, 30, 0, 50))},
        {u"2024-01-05"_s, QDateTime(QDate(2024, 1, 5), QTime(0, 0))},
        {u"2024-01-05Z"_s, QDateTime(QDate(2024, 1, 5), QTime(0, 0))},
        {u"2024-01-05T24:00"_s, QDateTime(QDate(2024, 1, 5), QTime(23, 59, 59, 999))},
        // The whole text must be ISO 8601, with nothing around it.
        {u"2024-01-05x"_s, std::nullopt},
        {u"2024-01-05T"_s, std::nullopt},
        {u"2024-W01-8"_s, std::nullopt},
        {u" 2024-01-05"_s, std::nullopt},
        {u"2024-01-05T10:30:00+24:00"_s, std::nullopt},
        {u"2024-01-05T10:30:00+03:0"_s, std::nullopt},
        {u"2024-01-05T10:30:00z"_s, std::nullopt},
        {u"05.01.2024"_s, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto result = parse_iso_datetime(c.text);
        // Has to be fatal, because the lines below dereference both optionals.
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.text.toStdString();
        if (!result)
            continue;
        // QDateTime equality compares moments, so an equal moment held in another zone would pass.
        // Comparing the time spec, date and time separately pins the wall clock itself.
        EXPECT_EQ(result->timeSpec(), Qt::LocalTime) << c.text.toStdString();
        EXPECT_EQ(result->date(), c.expected->date()) << c.text.toStdString();
        EXPECT_EQ(result->time(), c.expected->time()) << c.text.toStdString();
    }
}
