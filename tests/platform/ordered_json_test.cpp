/*
 * Pins down the JSON writer and parser: member order, both layouts, the exact text of scalars,
 * refused input, parsing time and which QVariant values have a JSON form. Many checks are tables
 * of input and expected result. The result of parse_json is empty for refused text, so tests
 * assert that it holds a value before they reach into it.
 */
#include "platform/ordered_json.h"

#include <QDate>
#include <QElapsedTimer>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

TEST(OrderedJsonTest, WritesMembersInInsertionOrderInBothLayouts) {
    OrderedJson obj = OrderedJson::object({{"b", 1}, {"a", OrderedJson::array({1, 2})}, {"c", OrderedJson::object()}});
    obj.set("d", QStringLiteral("Кадрион \"x\"\n"));
    EXPECT_EQ(QString::fromUtf8(write_json(obj)),
              QStringLiteral("{\"b\": 1, \"a\": [1, 2], \"c\": {}, \"d\": \"Кадрион \\\"x\\\"\\n\"}"));
    // An empty object stays "{}" on its line even when indented, and no line break follows the
    // last brace.
    EXPECT_EQ(QString::fromUtf8(write_json(obj, JsonLayout::Indented)),
              QStringLiteral("{\n  \"b\": 1,\n  \"a\": [\n    1,\n    2\n  ],\n  \"c\": {},\n  \"d\": \"Кадрион \\\"x\\\"\\n\"\n}"));
}

TEST(OrderedJsonTest, ScalarsAndEscapes) {
    struct Case {
        OrderedJson value;
        const char *expected;
    };
    // 9007199254740993 is 2^53 + 1, which a double would round to ...992, so integers must not
    // pass through one. 1e300 * 1e300 overflows to infinity, which JSON cannot express, and is
    // written as null. A lone surrogate becomes U+FFFD, the bytes EF BF BD.
    const Case cases[] = {
        {OrderedJson(), "null"},
        {OrderedJson(true), "true"},
        {OrderedJson(qint64(9007199254740993)), "9007199254740993"},
        {OrderedJson(0.1), "0.1"},
        {OrderedJson(1e300 * 1e300), "null"},
        {OrderedJson(QString(QChar(0x01))), "\"\\u0001\""},
        {OrderedJson(QStringLiteral("a/b\\c\t")), "\"a/b\\\\c\\t\""},
        {OrderedJson(QString::fromUcs4(U"\U0001F600")), "\"\xF0\x9F\x98\x80\""},
        {OrderedJson(QString(QChar(0xD800))), "\"\xEF\xBF\xBD\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(write_json(c.value), QByteArray(c.expected));
}

TEST(OrderedJsonTest, ParsesKeepingOrderAndRejectsNonJson) {
    const auto parsed = parse_json("\xEF\xBB\xBF { \"z\": 1, \"a\": {\"y\": [true, null, -2.5e1]}, \"m\": \"\\u0416\" } ");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->members().size(), 3);
    EXPECT_EQ(parsed->members().at(0).first, QStringLiteral("z"));
    EXPECT_EQ(parsed->members().at(1).first, QStringLiteral("a"));
    EXPECT_EQ(parsed->value("m").to_string(), QStringLiteral("Ж"));
    EXPECT_DOUBLE_EQ(parsed->value("a").value("y").items().at(2).to_double(), -25.0);
    EXPECT_EQ(write_json(*parsed), QByteArray("{\"z\": 1, \"a\": {\"y\": [true, null, -25]}, \"m\": \"Ж\"}"));

    for (const char *bad : {"", "{", "{\"a\":}", "[1,]", "01", "tru", "{\"a\" 1}", "1,2", "\"x", "NaN"})
        EXPECT_FALSE(parse_json(bad)) << bad;
    // A bare scalar is a complete document, not only an object or array.
    ASSERT_TRUE(parse_json("42"));
    EXPECT_EQ(parse_json("42")->to_integer(), 42);
}

// A large object reads in time linear in its members; a repeated key still keeps its first
// place and the last value.
TEST(OrderedJsonTest, ManyMembersParseInLinearTime) {
    constexpr int kMembers = 100'000;
    QByteArray text = "{";
    for (int i = 0; i < kMembers; ++i)
        text += "\"k" + QByteArray::number(i) + "\": " + QByteArray::number(i) + ", ";
    // The text holds 100,001 pairs but 100,000 distinct keys. The second "k0" replaces the value
    // at index 0 and adds no member, so the last member is still k99999.
    text += "\"k0\": -1}";
    QElapsedTimer timer;
    timer.start();
    const auto parsed = parse_json(text);
    // Searching all earlier keys for each new one would take about 100,000² / 2, or five billion,
    // comparisons; the limit is meant to catch that.
    EXPECT_LT(timer.elapsed(), 5'000);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->members().size(), kMembers);
    EXPECT_EQ(parsed->members().at(0).first, QStringLiteral("k0"));
    EXPECT_EQ(parsed->members().at(0).second.to_integer(), -1);
    EXPECT_EQ(parsed->members().at(kMembers - 1).second.to_integer(), kMembers - 1);
}

// What cannot be read back as written is no JSON: numbers beyond a double, lone surrogates
// (which would all come out as U+FFFD and merge distinct keys), bytes that are no UTF-8.
TEST(OrderedJsonTest, NumbersOutOfRangeAndLoneSurrogatesAreRefused) {
    for (const char *bad : {"1e400", "-1e400", "[1e-400]", "{\"a\": 123456789e999}",
                            "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"\\ud800x\"", "\"x\\udfff\"",
                            "{\"\\ud800\": 1, \"\\ud801\": 2}", "\"\xED\xA0\x80\"", "\"\xFF\""})
        EXPECT_FALSE(parse_json(bad)) << bad;

    // The two halves combine into one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    const auto pair = parse_json("\"\\ud83d\\ude00\"");
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->to_string(), QString::fromUcs4(U"\U0001F600"));
    // These lie just inside the limits: the largest double, the smallest one above zero, and an
    // integer too big for qint64, which is read as a double.
    ASSERT_TRUE(parse_json("[1.7976931348623157e308, 5e-324, 99999999999999999999]"));
    EXPECT_DOUBLE_EQ(parse_json("99999999999999999999")->to_double(), 1e20);
}

TEST(OrderedJsonTest, RepresentableValuesAreThoseFromVariantKeepsAsTheyAre) {
    struct Case {
        const char *name;
        QVariant value;
        bool representable;
    };
    // The unsigned limit is 9223372036854775807, and one more no longer fits qint64. Containers
    // are searched to the inside, so a single date or NaN makes the whole list or hash
    // unrepresentable.
    const Case cases[] = {
        {"null", QVariant(), true},
        {"bool", QVariant(false), true},
        {"int", QVariant(-3), true},
        {"largest unsigned that fits", QVariant(quint64(std::numeric_limits<qint64>::max())), true},
        {"unsigned beyond qint64", QVariant(quint64(std::numeric_limits<qint64>::max()) + 1), false},
        {"double", QVariant(2.5), true},
        {"infinity", QVariant(std::numeric_limits<double>::infinity()), false},
        {"text", QVariant(QStringLiteral("x")), true},
        {"text list", QVariant(QStringList{QStringLiteral("a")}), true},
        {"date", QVariant(QDate(2024, 1, 2)), false},
        {"bytes", QVariant(QByteArray("x")), false},
        {"nested map", QVariant(QVariantMap{{QStringLiteral("a"), QVariantList{1, QStringLiteral("b")}}}), true},
        {"date inside a list", QVariant(QVariantList{1, QDate(2024, 1, 2)}), false},
        {"NaN inside a hash", QVariant(QVariantHash{{QStringLiteral("a"), std::nan("")}}), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OrderedJson::is_representable(c.value), c.representable) << c.name;
}
