#pragma once

#include <QLineEdit>
#include <QString>

#include <optional>

// The one-line field every amount and count of the program is typed in. The text is taken
// as typed: a comma or a point as the decimal mark, the digit groups the field itself
// shows ("1 500,50"), a sign. Nothing is cut or clamped while typing; a text that is no
// number or whose value lies outside the field's range is refused when the dialog checks
// it, with a message that names the range.
class NumberInput : public QLineEdit {
    Q_OBJECT
public:
    // Money: a value in cents, shown as money text ("1 500,50"). WholeNumber: a count, shown
    // with its digit groups ("3 650"); a value with a fraction is no whole number.
    enum class Kind { Money, WholeNumber };

    // label: the field's name in the refusal ("Ставка").
    NumberInput(const QString &label, double minimum, double maximum, QWidget *parent = nullptr);
    NumberInput(Kind kind, const QString &label, double minimum, double maximum, QWidget *parent = nullptr);

    const QString &label() const { return m_label; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }

    // The typed value rounded to cents (an empty text is 0); none when the text is no
    // number (for a whole-number field: no whole number) or the value lies outside the
    // range.
    std::optional<double> reading() const;
    // reading(), or throws InvalidArgumentError:
    // "Поле «Ставка» должно содержать число от 0 до 10 000 000.", for a whole-number field
    // "Поле «Количество копий» должно содержать целое число от 1 до 999."
    double checked_value() const;
    // Shows the value rounded to cents (to a whole number) in the field's own form. A value
    // above the maximum raises the maximum first, so that saving the dialog unchanged gives
    // back what was stored.
    void set_value(double value);

private:
    QString shown_text(double value) const;

    Kind m_kind = Kind::Money;
    QString m_label;
    double m_minimum = 0.0;
    double m_maximum = 0.0;
};
