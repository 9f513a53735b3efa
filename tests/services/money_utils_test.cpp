/*
 * Checks rounding to cents, reading amounts from QVariant values and showing them as text.
 * Rounding is tested against hand-picked doubles and then against exact_cents, an independent
 * integer calculation, over a wide sweep. The reading and display tests build on the same rule, so
 * 0.125 becomes 0.12 in a nullable amount and "0,12" on screen. Doubles are compared with
 * EXPECT_EQ, without tolerance, because one wrong last bit already means a different result.
 */
#include "services/money_utils.h"

#include "support/qt_printers.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Rounds the exact binary value of x to cents with ties to even, by integer arithmetic:
// x = M * 2^E exactly, so x * 100 = M * 100 * 2^E with nothing lost.
double exact_cents(double x) {
    // Minus zero also compares equal to 0.0, so it leaves here as plain zero.
    if (x == 0.0)
        return 0.0;
    const bool negative = x < 0;
    int exponent = 0;
    // frexp gives a fraction from 0.5 up to but not including 1, with |x| = fraction * 2^exponent.
    const double fraction = std::frexp(std::fabs(x), &exponent);
    // A double carries 53 significant bits, so scaling the fraction by 2^53 gives a whole number
    // and the cast drops nothing.
    const auto mantissa = static_cast<unsigned __int128>(std::ldexp(fraction, 53));
    const int shift = 53 - exponent; // x = mantissa * 2^-shift
    // The mantissa is below 2^53, so the product stays below 2^60 and cannot overflow.
    unsigned __int128 product = mantissa * 100;
    unsigned __int128 quotient = 0;
    // No fractional bits remain below the point, so there is nothing to round.
    if (shift <= 0) {
        quotient = product << -shift;
    } else {
        // The shift must stay below 128, the width of the type. The smallest nonzero size the
        // sweeps pass in, 0.001, needs only 62.
        quotient = product >> shift;
        const unsigned __int128 remainder = product - (quotient << shift);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        // Worked for 0.125: the mantissa is 2^52 and the shift 55, so the quotient is 12 and the
        // remainder 2^54, exactly half. 12 is even and stays, giving 0.12. For 0.375 the quotient
        // is 37, which is odd, so the tie goes up to 0.38.
        if (remainder > half || (remainder == half && (quotient & 1)))
            ++quotient;
    }
    // The quotient has to fit 64 bits, which limits this helper to amounts below about 1.8e17. One
    // division of a whole number by 100 gives the double nearest to the decimal amount, the same
    // one a literal such as 0.12 yields.
    const double cents = double(static_cast<std::uint64_t>(quotient)) / 100.0;
    return cents == 0.0 ? 0.0 : (negative ? -cents : cents);
}

TEST(MoneyUtilsTest, RoundsTheExactBinaryValueWithTiesToEven) {
    struct Case {
        double value;
        double expected;
    };
    // The last value would overflow to infinity if it were multiplied by 100, yet it must come
    // back unchanged.
    const Case cases[] = {
        {2.675, 2.67},   // held just below the tie
        {0.125, 0.12},   // exact tie, to the even hundredth
        {0.375, 0.38},   // exact tie, to the even hundredth
        {0.625, 0.62},   // exact tie
        {1.115, 1.11},   // below the tie: std::round(x * 100) gives 1.12
        {0.045, 0.04},   // below the tie
        {4.445, 4.45},   // above the tie: nearbyint(x * 100) gives 4.44
        {0.5 * 0.25, 0.12},
        {-2.675, -2.67},
        {-0.125, -0.12},
        {1000.5, 1000.5},
        {10000000.0, 10000000.0},
        {1e15 + 0.125, 1e15 + 0.125}, // already a multiple of 1/8 beyond cent precision
        {1.7e308, 1.7e308},
    };
    for (const Case &c : cases)
        EXPECT_EQ(round_money(c.value), c.expected) << c.value;
    // No minus zero, and nothing infinite or NaN gets through.
    for (double v : {-0.0, -0.001, -0.004999}) {
        EXPECT_EQ(round_money(v), 0.0) << v;
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so only the sign bit can show a minus zero.
        EXPECT_FALSE(std::signbit(round_money(v))) << v;
    }
    EXPECT_EQ(round_money(std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ(round_money(-std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ(round_money(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

TEST(MoneyUtilsTest, AgreesWithExactIntegerRoundingOverManyValues) {
    // Steps of a thousandth from -200 to 2000 put every tenth value at or right beside a tie.
    for (int c = -200000; c <= 2000000; ++c) {
        const double x = c / 1000.0;
        // ASSERT stops at the first mismatch instead of printing up to millions of them.
        ASSERT_EQ(round_money(x), exact_cents(x)) << c;
    }
    // Sums as the payroll forms them.
    for (int a = 0; a < 300; ++a)
        for (int b = 0; b < 300; ++b) {
            // These sums carry binary error and may lie slightly off the decimal result. The
            // expected value is the rounding of the double as computed, not of the ideal sum.
            const double x = a * 0.37 + b * 0.013;
            ASSERT_EQ(round_money(x), exact_cents(x)) << a << " " << b;
        }
}

TEST(MoneyUtilsTest, ReaderNeverFailsAndTakesOnlyPlainDecimals) {
    struct Case {
        QVariant value;
        double expected;
    };
    // A comma counts as the decimal point and outer blanks, no-break ones included, are dropped.
    // Text that is not wholly one finite number gives 0.0, with no partial reading: "12abc" is not
    // 12. A bool is no amount either.
    const Case cases[] = {
        {QVariant(), 0.0},
        {QVariant(QMetaType(QMetaType::QString)), 0.0},
        {QVariant(QMetaType(QMetaType::Double)), 0.0},
        {QStringLiteral(""), 0.0},
        {QStringLiteral("   "), 0.0},
        {7, 7.0},
        {qint64(1500), 1500.0},
        {2.675, 2.675}, // a number is used unchanged, not rounded
        {QStringLiteral("1,5"), 1.5},
        {QStringLiteral(" 2.5 "), 2.5},
        {QStringLiteral("\u00A012,5\u00A0"), 12.5},
        {QStringLiteral("+3"), 3.0},
        {QStringLiteral("-4,25"), -4.25},
        {QStringLiteral("1e3"), 1000.0},
        {QStringLiteral("2,5E-1"), 0.25},
        {QStringLiteral(".5"), 0.5},
        {QStringLiteral("5."), 5.0},
        {QStringLiteral("-0"), 0.0},
        {QStringLiteral("1 000,50"), 0.0}, // a blank inside
        {QStringLiteral("1,000.50"), 0.0}, // two points once commas are points
        {QStringLiteral("abc"), 0.0},
        {QStringLiteral("12abc"), 0.0},
        {QStringLiteral("1e309"), 0.0}, // beyond a double
        {QStringLiteral("-1e309"), 0.0},
        {QStringLiteral("inf"), 0.0},
        {QStringLiteral("nan"), 0.0},
        {QStringLiteral("0x10"), 0.0},
        {QStringLiteral("--1"), 0.0},
        {QStringLiteral("1e"), 0.0},
        {QStringLiteral("."), 0.0},
        {std::numeric_limits<double>::infinity(), 0.0},
        {std::numeric_limits<double>::quiet_NaN(), 0.0},
        {true, 0.0},
    };
    for (const Case &c : cases) {
        const double read = read_money(c.value);
        EXPECT_EQ(read, c.expected) << c.value.toString().toStdString();
        // Catches "-0", which would pass the comparison above even if the sign were kept.
        EXPECT_FALSE(std::signbit(read) && read == 0.0) << c.value.toString().toStdString();
    }
}

TEST(MoneyUtilsTest, NullableAmountsStayEmptyOnlyWhenNothingWasGiven) {
    EXPECT_FALSE(read_nullable_money(QVariant()).isValid());
    EXPECT_FALSE(read_nullable_money(QVariant(QMetaType(QMetaType::Double))).isValid());
    EXPECT_FALSE(read_nullable_money(QStringLiteral("")).isValid());
    EXPECT_FALSE(read_nullable_money(QStringLiteral("  ")).isValid());
    // A given zero is an amount and stays valid, and so does unreadable text, which becomes 0.0
    // rather than empty.
    EXPECT_EQ(read_nullable_money(0), QVariant(0.0));
    EXPECT_EQ(read_nullable_money(QStringLiteral("abc")), QVariant(0.0));
    EXPECT_EQ(read_nullable_money(QStringLiteral("0,125")), QVariant(0.12));
    // Unlike read_money, which hands 2.675 back as it is, this reader also rounds.
    EXPECT_EQ(read_nullable_money(2.675), QVariant(2.67));
}

TEST(MoneyUtilsTest, DisplayGroupsByThreeWithABlankAndACommaBeforeTheCents) {
    struct Case {
        double value;
        const char *shown;
    };
    // Rounding has to come before grouping: 999.995 turns into 1000.00 and only then needs a
    // blank. The minus sign stands outside the groups, and three digits such as 100 get no leading
    // blank.
    const Case cases[] = {
        {10000000.0, "10 000 000,00"},
        {0.125, "0,12"},
        {-1000.5, "-1 000,50"},
        {0.0, "0,00"},
        {-0.0, "0,00"},
        {-0.001, "0,00"},
        {-0.005, "-0,01"}, // held just above the tie in size
        {999.995, "1 000,00"},
        {1234567.5, "1 234 567,50"},
        {100.0, "100,00"},
        {1000.0, "1 000,00"},
        {2.675, "2,67"},
        {std::numeric_limits<double>::quiet_NaN(), "0,00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format_money(c.value), QString::fromUtf8(c.shown)) << c.value;
    // A plain blank, never a no-break space.
    EXPECT_FALSE(format_money(1234567.0).contains(QChar(0x00A0)));
}

TEST(MoneyUtilsTest, ScreenCellsShowEmptyAsEmptyAndNoNumberUnchanged) {
    struct Case {
        QVariant value;
        const char *shown;
    };
    // read_money answers 0.0 both for "abc" and for a real zero, so a cell has to tell them apart
    // itself. Otherwise unreadable text would appear as "0,00" and the stored value would be
    // hidden from the user.
    const Case cases[] = {
        {QVariant(), ""},
        {QVariant(QMetaType(QMetaType::Double)), ""},
        {QStringLiteral(""), ""},
        {QStringLiteral("  "), ""},
        {1500.5, "1 500,50"},
        {qint64(-2000), "-2 000,00"},
        {QStringLiteral("1500,5"), "1 500,50"},
        {QStringLiteral("1 000,50"), "1 000,50"}, // no number by the reader's rule: as it is
        {QStringLiteral("abc"), "abc"},
        {QStringLiteral("1e309"), "1e309"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format_money_cell(c.value), QString::fromUtf8(c.shown)) << c.value.toString().toStdString();
}

TEST(MoneyUtilsTest, QuantitiesShowWholeNumbersWithoutAPoint) {
    struct Case {
        double value;
        const char *shown;
    };
    // The value is rounded to hundredths first and trailing zeros go afterwards: 0.999 becomes
    // 1.00 and shows as "1", while 1.1 shows as "1,1". Thousands are not grouped here, unlike in
    // format_money.
    const Case cases[] = {
        {2.0, "2"},     {7.5, "7,5"},   {0.125, "0,12"}, {1000.0, "1000"}, {1.1, "1,1"},
        {12.25, "12,25"}, {-3.0, "-3"}, {-0.001, "0"},   {0.0, "0"},       {0.999, "1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format_quantity(c.value), QString::fromUtf8(c.shown)) << c.value;
}

} // namespace
