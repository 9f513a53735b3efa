#include "ui/widgets/number_input.h"

#include "errors.h"
#include "services/money_utils.h"

#include <QRegularExpression>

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
    : QLineEdit(parent), m_label(label), m_minimum(minimum), m_maximum(maximum) {
    // A value read shows again in the field's own form once the user leaves the field.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        if (const std::optional<double> value = reading()) {
            const QString shown = format_money(*value);
            if (text() != shown)
                setText(shown);
        }
    });
}

std::optional<double> NumberInput::reading() const {
    const QString typed = text().trimmed();
    if (typed.isEmpty())
        return 0.0;
    const std::optional<double> number = parse_money_text(without_group_blanks(typed));
    if (!number)
        return std::nullopt;
    const double value = round_money(*number);
    if (value < m_minimum || value > m_maximum)
        return std::nullopt;
    return value;
}

double NumberInput::checked_value() const {
    if (const std::optional<double> value = reading())
        return *value;
    throw InvalidArgumentError(QStringLiteral("Поле «%1» должно содержать число от %2 до %3.")
                                   .arg(m_label, bound_text(m_minimum), bound_text(m_maximum)));
}

void NumberInput::set_value(double value) {
    const double rounded = round_money(value);
    if (rounded > m_maximum)
        m_maximum = rounded;
    setText(format_money(rounded));
}
