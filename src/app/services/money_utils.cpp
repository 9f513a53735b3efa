/*
 * Reads, rounds and prints money held as doubles. Text enters through parse_money_text, stored
 * variants through read_money or read_nullable_money, and the formatters round again before they
 * print. Rounding goes through decimal text and back instead of multiplying by 100, which would
 * add a binary error of its own.
 */
#include "services/money_utils.h"

#include "platform/variant_kinds.h"

#include <QRegularExpression>

#include <charconv>
#include <optional>
#include <cmath>

namespace {

// Fixed notation with two decimals of the exact binary value, ties to even; independent of
// the C locale. The longest finite double needs about 313 characters.
QString fixed_two(double value) {
    char buf[512];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    return QString::fromLatin1(buf, result.ptr - buf);
}

} // namespace

std::optional<double> parse_money_text(const QString &value) {
    QString text = value.trimmed();
    text.replace(u',', u'.');
    // QString::toDouble alone would also take "inf", "nan" and hexadecimal forms.
    static const QRegularExpression plain_decimal(QRegularExpression::anchoredPattern(
        QStringLiteral("[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?")));
    if (!plain_decimal.match(text).hasMatch())
        return std::nullopt;
    if (text.startsWith(u'+'))
        text.remove(0, 1); // from_chars takes no plus sign
    const QByteArray bytes = text.toLatin1();
    double number = 0.0;
    const auto result = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), number);
    // Three failures are caught: a number out of range such as "1e400", unread trailing
    // characters, and a non-finite result.
    if (result.ec != std::errc() || result.ptr != bytes.constData() + bytes.size() || !std::isfinite(number))
        return std::nullopt;
    // Negative zero equals 0.0, so "-0" comes out as plain zero and no sign leaks into later
    // output.
    return number == 0.0 ? 0.0 : number;
}

// Prints two decimals and reads them back: -0.004 becomes "-0.00", is read as negative zero and
// returned as 0.
double round_money(double value) {
    if (!std::isfinite(value))
        return 0.0;
    char buf[512];
    const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2).ptr;
    double out = 0.0;
    std::from_chars(buf, end, out);
    return out == 0.0 ? 0.0 : out;
}

double read_money(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return 0.0;
    if (holds_integer(value) || holds_real(value)) {
        const double number = value.toDouble();
        return std::isfinite(number) && number != 0.0 ? number : 0.0;
    }
    return parse_money_text(value.toString()).value_or(0.0);
}

QVariant read_nullable_money(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return QVariant();
    // Only blank text stays empty. Text that can't be read, such as "abc", passes on to read_money
    // and becomes 0.
    if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
        return QVariant();
    return round_money(read_money(value));
}

QString format_money(double value) {
    const double rounded = round_money(value);
    const QString digits = fixed_two(std::fabs(rounded)); // "1234567.50"
    const qsizetype point = digits.indexOf(u'.');
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (rounded < 0)
        out += u'-';
    for (qsizetype i = 0; i < point; ++i) {
        // Counts digits left before the point: in "1234567.50" point is 7, so blanks go before
        // indexes 1 and 4, giving "1 234 567,50".
        if (i > 0 && (point - i) % 3 == 0)
            out += u' ';
        out += digits.at(i);
    }
    out += u',';
    out += digits.mid(point + 1);
    return out;
}

QString format_money_cell(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return QString();
    if (holds_integer(value) || holds_real(value))
        return format_money(read_money(value));
    const QString text = value.toString();
    if (text.trimmed().isEmpty())
        return QString();
    const auto number = parse_money_text(text);
    return number ? format_money(*number) : text;
}

QString format_quantity(double value) {
    const double rounded = round_money(value);
    QString digits = fixed_two(std::fabs(rounded));
    // Zeros go before the point does: "10.00" shrinks to "10." and then "10". The point stops the
    // loop from eating the zero of the ten.
    while (digits.endsWith(u'0'))
        digits.chop(1);
    if (digits.endsWith(u'.'))
        digits.chop(1);
    digits.replace(u'.', u',');
    return rounded < 0 ? u'-' + digits : digits;
}
