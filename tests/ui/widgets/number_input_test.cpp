/*
 * Pins how typed text becomes a number, first in a field of amounts and then in one of whole
 * numbers. A test builds a field from a title and a range, puts raw text in with setText and reads
 * it back through reading(), which gives an empty optional for refused text, or checked_value(),
 * which throws InvalidArgumentError with a message built from the title and range. editingFinished
 * and set_value rewrite the text in the field's own grouped form, while a refused text stays as
 * typed.
 */
#include "ui/widgets/number_input.h"

#include "errors.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(NumberInputTest, ReadsWhatIsTypedOrNothing) {
    struct Case {
        QString typed;
        // Empty means refused. Blank text is not refused here: it reads as a real 0.0.
        std::optional<double> reading;
    };
    // Spaces count only as separators of three-digit groups, so "10 000 000" reads but "15 00" and
    // the doubled space in "1  500" do not. Since 0.125 is exact in binary, 0.12 shows that a tie
    // does not simply round up to 0.13.
    const Case cases[] = {
        {"", 0.0},
        {"  ", 0.0},
        {"1500.5", 1500.5},
        {"1500,5", 1500.5},
        {" 7 ", 7.0},
        {"1 500,50", 1500.5},               // as the field shows it
        {"1\u00a0500,50", 1500.5},          // no-break space, as a Russian locale groups
        {"10 000 000", 10000000.0},
        {"1e3", 1000.0},
        {"0.125", 0.12},                    // cents by the money rule
        {"10000000.004", 10000000.0},       // within the range once rounded
        {"-0", 0.0},
        {"1  500", std::nullopt},
        {"15 00", std::nullopt},
        {"1.500,5", std::nullopt},
        {"12 500 руб.", std::nullopt},
        {"-5", std::nullopt},
        {"10000000.01", std::nullopt},
        {"inf", std::nullopt},
        {",", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        NumberInput field(QStringLiteral("Ставка"), 0.0, 10000000.0);
        field.setText(c.typed);
        // The comparison is exact, but -0.0 equals 0.0, so the "-0" row passes with either sign of
        // zero.
        EXPECT_EQ(field.reading(), c.reading);
    }
}

TEST(NumberInputTest, RefusalNamesTheFieldAndItsRange) {
    NumberInput field(QStringLiteral("Часы"), 0.0, 1000.0);
    field.setText(QStringLiteral("5000"));
    try {
        field.checked_value();
        // Without this line the test would pass silently if checked_value did not throw.
        ADD_FAILURE() << "5000 hours accepted";
    } catch (const InvalidArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Поле «Часы» должно содержать число от 0 до 1 000."));
    }
    // A stored value above the maximum raises it: saved unchanged, it comes back as it was.
    field.set_value(1234.567);
    // 1234.567 is rounded to cents before it is shown and before it becomes the maximum, so the
    // limit moves from 1000 to 1234.57.
    EXPECT_EQ(field.text(), QStringLiteral("1 234,57"));
    EXPECT_EQ(field.checked_value(), 1234.57);
    // The limit is raised, not dropped: 2000 is still refused, and the message now quotes the new
    // maximum.
    field.setText(QStringLiteral("2000"));
    try {
        field.checked_value();
        ADD_FAILURE() << "2000 hours accepted";
    } catch (const InvalidArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Поле «Часы» должно содержать число от 0 до 1 234,57."));
    }
}

TEST(NumberInputTest, LeavingTheFieldShowsTheValueReadInTheFieldsOwnForm) {
    NumberInput field(QStringLiteral("Ставка"), 0.0, 10000000.0);
    field.setText(QStringLiteral("1500.5"));
    // setText does not emit this signal, so the test emits it in place of a user leaving the
    // field.
    emit field.editingFinished();
    EXPECT_EQ(field.text(), QStringLiteral("1 500,50"));
    field.setText(QStringLiteral("15.00.5")); // no number: left as typed, to be corrected
    emit field.editingFinished();
    EXPECT_EQ(field.text(), QStringLiteral("15.00.5"));
}

TEST(NumberInputTest, AWholeNumberFieldReadsCountsOnly) {
    struct Case {
        QString typed;
        std::optional<double> reading;
    };
    // A zero fraction is accepted, so "30,0" reads as 30. "3650.004" is refused although rounding
    // to cents would give 3650, so the fraction is not rounded away first. Blank text gives
    // nothing in this field, whose minimum is 1.
    const Case cases[] = {
        {"30", 30.0},       {" 3650 ", 3650.0}, {"3 650", 3650.0}, {"3\u00a0650", 3650.0},
        {"30,0", 30.0},     {"30.0", 30.0},     {"1", 1.0},        {"30,5", std::nullopt},
        {"0", std::nullopt}, {"", std::nullopt}, {"-5", std::nullopt}, {"5000", std::nullopt},
        {"3651", std::nullopt}, {"3650.004", std::nullopt}, {"30 дней", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        NumberInput field(NumberInput::Kind::WholeNumber, QStringLiteral("Свежесть проверки (дней)"), 1.0, 3650.0);
        field.setText(c.typed);
        EXPECT_EQ(field.reading(), c.reading);
    }

    NumberInput field(NumberInput::Kind::WholeNumber, QStringLiteral("Свежесть проверки (дней)"), 1.0, 3650.0);
    field.setText(QStringLiteral("12,5"));
    try {
        field.checked_value();
        ADD_FAILURE() << "12,5 days accepted";
    } catch (const InvalidArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Поле «Свежесть проверки (дней)» должно содержать целое число от 1 до 3 650."));
    }
    EXPECT_EQ(field.text(), QStringLiteral("12,5")) << "left as typed";
    field.set_value(3650);
    EXPECT_EQ(field.text(), QStringLiteral("3 650"));
    // The rewritten form has no decimals here, so the accepted ",0" disappears.
    field.setText(QStringLiteral("45,0"));
    emit field.editingFinished();
    EXPECT_EQ(field.text(), QStringLiteral("45"));
}

} // namespace
