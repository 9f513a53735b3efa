#include "ui/widgets/number_input.h"

#include "errors.h"
#include "services/money_utils.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// A bound as the refusal names it: "10 000 000", or with its cents where it has some.
QString bound_text(double value) {
    QString text = format_money(value);
    if (text.endsWith(QStringLiteral(",00")))
        text.chop(3);
    return text;
}

// The text without the blanks between digit groups ("1 500,50" as the field shows it,
// with a plain blank, a no-break or a narrow no-break space); any other blank stays and
// makes the text no number.
QString without_group_blanks(const QString &text) {
    static const QRegularExpression grouped(QRegularExpression::anchoredPattern(
        QStringLiteral("([+-]?)([0-9]{1,3}(?:[ \\x{00a0}\\x{202f}][0-9]{3})+)(.*)")));
    const QRegularExpressionMatch match = grouped.match(text);
    if (!match.hasMatch())
        return text;
    QString digits = match.captured(2);
    digits.remove(QRegularExpression(QStringLiteral("[ \\x{00a0}\\x{202f}]")));
    return match.captured(1) + digits + match.captured(3);
}

} // namespace

NumberInput::NumberInput(const QString &label, double minimum, double maximum, QWidget *parent)
    : NumberInput(Kind::Money, label, minimum, maximum, parent) {}

NumberInput::NumberInput(Kind kind, const QString &label, double minimum, double maximum, QWidget *parent)
    : QLineEdit(parent), m_kind(kind), m_label(label), m_minimum(minimum), m_maximum(maximum) {
    // A value read shows again in the field's own form once the user leaves the field.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        if (const std::optional<double> value = reading()) {
            const QString shown = shown_text(*value);
            if (text() != shown)
                setText(shown);
        }
    });
}

std::optional<double> NumberInput::reading() const {
    const QString typed = text().trimmed();
    const std::optional<double> number =
        typed.isEmpty() ? std::optional<double>(0.0) : parse_money_text(without_group_blanks(typed));
    if (!number)
        return std::nullopt;
    if (m_kind == Kind::WholeNumber && *number != std::trunc(*number))
        return std::nullopt;
    const double value = m_kind == Kind::WholeNumber ? *number : round_money(*number);
    if (value < m_minimum || value > m_maximum)
        return std::nullopt;
    return value == 0.0 ? 0.0 : value;
}

double NumberInput::checked_value() const {
    if (const std::optional<double> value = reading())
        return *value;
    const QString what = m_kind == Kind::WholeNumber ? QStringLiteral("целое число") : QStringLiteral("число");
    throw InvalidArgumentError(QStringLiteral("Поле «%1» должно содержать %2 от %3 до %4.")
                                   .arg(m_label, what, bound_text(m_minimum), bound_text(m_maximum)));
}

void NumberInput::set_value(double value) {
    const double rounded = m_kind == Kind::WholeNumber ? std::round(value) : round_money(value);
    if (rounded > m_maximum)
        m_maximum = rounded;
    setText(shown_text(rounded));
}

QString NumberInput::shown_text(double value) const {
    return m_kind == Kind::WholeNumber ? bound_text(value) : format_money(value);
}
