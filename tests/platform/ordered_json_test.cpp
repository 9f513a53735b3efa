#include "platform/ordered_json.h"

#include <gtest/gtest.h>

TEST(OrderedJsonTest, WritesMembersInInsertionOrderInBothLayouts) {
    OrderedJson obj = OrderedJson::object({{"b", 1}, {"a", OrderedJson::array({1, 2})}, {"c", OrderedJson::object()}});
    obj.set("d", QStringLiteral("Кадрион \"x\"\n"));
    EXPECT_EQ(QString::fromUtf8(write_json(obj)),
              QStringLiteral("{\"b\": 1, \"a\": [1, 2], \"c\": {}, \"d\": \"Кадрион \\\"x\\\"\\n\"}"));
    EXPECT_EQ(QString::fromUtf8(write_json(obj, JsonLayout::Indented)),
              QStringLiteral("{\n  \"b\": 1,\n  \"a\": [\n    1,\n    2\n  ],\n  \"c\": {},\n  \"d\": \"Кадрион \\\"x\\\"\\n\"\n}"));
}

TEST(OrderedJsonTest, ScalarsAndEscapes) {
    struct Case {
        OrderedJson value;
        const char *expected;
    };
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
    ASSERT_TRUE(parse_json("42"));
    EXPECT_EQ(parse_json("42")->to_integer(), 42);
}
