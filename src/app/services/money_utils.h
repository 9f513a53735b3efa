#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// Money of the payroll. Amounts, quantities and rates are doubles, rounded to cents after
// every arithmetic step: the exact binary value goes to the nearest hundredth, an exact tie
// to the even hundredth, and the result is the double nearest that decimal (2.675, held just
// below the tie, gives 2.67; 0.125 gives 0.12; 0.375 gives 0.38). Neither std::round(x * 100)
// nor QString::number(x, 'f', 2) nor a Russian QLocale rounds this way.

// Infinite and NaN give 0; never -0.
double round_money(double value);

// The reader's rule for a text: trimmed, each "," taken as ".", a plain decimal (optional
// sign, digits with one point, optional exponent) that fits a double; none otherwise
// (an empty text, "1 000,50", "1e400", "inf").
std::optional<double> parse_money_text(const QString &value);

// Never fails: absent, NULL or empty gives 0; a number is itself (infinite or NaN gives 0);
// any other value as text, trimmed, each "," taken as ".", must be a plain decimal (optional
// sign, digits with one point, optional exponent) that fits a double, else it gives 0.
// "1 000,50" (a blank inside) gives 0.
double read_money(const QVariant &value);

// An amount that may stay empty: absent, NULL or text that is blank stays an invalid
// QVariant (written as NULL); anything else is read and rounded.
QVariant read_nullable_money(const QVariant &value);

// Rounded, digits grouped by three with a plain blank, "," before two decimals, "-" only
// when the rounded value is below zero: 10000000 -> "10 000 000,00", -1000.5 -> "-1 000,50".
QString format_money(double value);

// What the payroll screens show of a stored amount: empty for NULL or blank text, a number
// (or a text the reader takes) as format_money, any other text unchanged.
QString format_money_cell(const QVariant &value);

// Shifts and hours: rounded; a whole value without a point ("2"), otherwise up to two
// decimals without trailing zeros after ",": 7.5 -> "7,5", 0.125 -> "0,12".
QString format_quantity(double value);
