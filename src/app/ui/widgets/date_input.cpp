/*
 * Turns the masked line into plain text for validation and shows stored dates in it. Both is_empty
 * and the storage value rest on ui_value, so a half-typed date counts as filled in and reaches the
 * validation.
 */
#include "ui/widgets/date_input.h"

#include "services/date_utils.h"

#include <QSignalBlocker>

DateInput::DateInput(QWidget *parent) : QLineEdit(parent) {
    setInputMask(QStringLiteral("99.99.9999;_"));
    // Not painted while a mask is set, but kept for accessibility tools and tests.
    setPlaceholderText(QStringLiteral("ДД.ММ.ГГГГ"));
}

QString DateInput::ui_value() const {
    // displayText keeps the mask's blanks as underscores: "12.05.____" becomes "12.05." and then
    // "12.05", while "12.__.2024" becomes "12..2024", its inner dots kept.
    QString text = displayText();
    text.remove(QLatin1Char('_'));
    text = text.trimmed();
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char('.'))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char('.'))
        --end;
    text = text.mid(begin, end - begin);
    for (const QChar c : text) {
        if (c.isDigit())
            return text;
    }
    return QString();
}

bool DateInput::is_empty() const { return ui_value().isEmpty(); }

void DateInput::set_date_value(const QVariant &value) {
    const QSignalBlocker blocker(this);
    const QString shown = format_date_for_ui(value);
    if (shown.isEmpty())
        clear();
    else
        setText(shown);
}

QString DateInput::validate_and_get_storage_value(const QString &field_label, bool required) const {
    return validate_date_value(ui_value(), field_label, required);
}
