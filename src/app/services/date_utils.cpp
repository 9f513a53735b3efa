#include "services/date_utils.h"

#include "errors.h"

#include <QLocale>
#include <QStringView>

#include <cmath>

namespace {

// Digits are ASCII 0-9 everywhere in date reading; other scripts' digits are not digits here.
bool is_ascii_digit(QChar c) { return c >= u'0' && c <= u'9'; }

// Exactly `count` ASCII digits at `pos`.
std::optional<int> read_digits(QStringView s, qsizetype pos, int count) {
    if (pos < 0 || pos + count > s.size())
        return std::nullopt;
    int value = 0;
    for (qsizetype i = pos; i < pos + count; ++i) {
        if (!is_ascii_digit(s[i]))
            return std::nullopt;
        value = value * 10 + (s[i].unicode() - u'0');
    }
    return value;
}

bool has_char(QStringView s, qsizetype pos, char16_t c) { return pos < s.size() && s[pos] == c; }
bool has_digit(QStringView s, qsizetype pos) { return pos < s.size() && is_ascii_digit(s[pos]); }

// The storage form has a four-digit year, so dates outside 0001..9999 are no dates.
QDate checked_date(int year, int month, int day) {
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return {};
    return QDate(year, month, day);
}

// Day `day` (1 = Monday) of ISO week `week`; week 1 is the week holding 4 January.
QDate week_date(int year, int week, int day) {
    if (year < 1 || year > 9999 || day < 1 || day > 7)
        return {};
    const int weeks_in_year = QDate(year, 12, 28).weekNumber();
    if (week < 1 || week > weeks_in_year)
        return {};
    const QDate jan4(year, 1, 4);
    const QDate result = jan4.addDays(1 - jan4.dayOfWeek() + 7 * (week - 1) + (day - 1));
    if (result.year() < 1 || result.year() > 9999)
        return {};
    return result;
}

struct DatePrefix {
    QDate date;
    qsizetype length = 0;
};

// Every way the start of `s` reads as an ISO date, longest first. A week date
// with a day can also be read as the bare week followed by a separator, so the
// caller tries each reading against the rest of the text.
QList<DatePrefix> iso_date_prefixes(QStringView s) {
    QList<DatePrefix> found;
    const auto year = read_digits(s, 0, 4);
    if (!year)
        return found;
    auto add = [&](QDate date, qsizetype length) {
        if (date.isValid())
            found.append({date, length});
    };

    if (has_char(s, 4, u'-')) {
        if (has_char(s, 5, u'W')) {  // 2024-W01-5, 2024-W01
            const auto week = read_digits(s, 6, 2);
            if (!week)
                return found;
            if (has_char(s, 8, u'-'))
                if (const auto day = read_digits(s, 9, 1))
                    add(week_date(*year, *week, *day), 10);
            add(week_date(*year, *week, 1), 8);
            return found;
        }
        const auto month = read_digits(s, 5, 2);  // 2024-01-05; "2024-01" alone is no date
        const auto day = read_digits(s, 8, 2);
        if (month && has_char(s, 7, u'-') && day)
            add(checked_date(*year, *month, *day), 10);
        return found;
    }
    if (has_char(s, 4, u'W')) {  // 2024W015, 2024W01
        const auto week = read_digits(s, 5, 2);
        if (!week)
            return found;
        if (const auto day = read_digits(s, 7, 1))
            add(week_date(*year, *week, *day), 8);
        add(week_date(*year, *week, 1), 7);
        return found;
    }
    const auto month = read_digits(s, 4, 2);  // 20240105
    const auto day = read_digits(s, 6, 2);
    if (month && day)
        add(checked_date(*year, *month, *day), 8);
    return found;
}

struct IsoTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
};

// A zone at the very end: ±hh, ±hh:mm or ±hhmm. It is checked and then ignored.
bool is_zone(QStringView s) {
    if (s.isEmpty() || (s[0] != u'+' && s[0] != u'-'))
        return false;
    const auto hours = read_digits(s, 1, 2);
    if (!hours || *hours > 23)
        return false;
    if (s.size() == 3)
        return true;
    const qsizetype minutes_at = has_char(s, 3, u':') ? 4 : 3;
    const auto minutes = read_digits(s, minutes_at, 2);
    return minutes && *minutes <= 59 && s.size() == minutes_at + 2;
}

// hh[:mm[:ss[.f]]] or hh[mm[ss[.f]]], then an optional zone, to the end of `s`.
std::optional<IsoTime> read_iso_time(QStringView s) {
    IsoTime t;
    const auto hour = read_digits(s, 0, 2);
    if (!hour)
        return std::nullopt;
    t.hour = *hour;
    qsizetype pos = 2;
    bool fraction_is_zero = true;

    const bool extended = has_char(s, pos, u':');
    auto next_part = [&](int &part) {
        const qsizetype at = extended ? pos + 1 : pos;
        if (extended ? !has_char(s, pos, u':') : !has_digit(s, pos))
            return false;
        const auto value = read_digits(s, at, 2);
        if (!value)
            return false;
        part = *value;
        pos = at + 2;
        return true;
    };
    if (next_part(t.minute) && next_part(t.second) && (has_char(s, pos, u'.') || has_char(s, pos, u','))) {
        ++pos;
        int digits = 0;
        int msec = 0;
        while (has_digit(s, pos)) {
            const int digit = s[pos].unicode() - u'0';
            if (digits < 3)
                msec = msec * 10 + digit;
            if (digit != 0)
                fraction_is_zero = false;
            ++digits;
            ++pos;
        }
        if (digits < 1 || digits > 6)
            return std::nullopt;
        for (int i = digits; i < 3; ++i)
            msec *= 10;
        t.msec = msec;  // truncated to milliseconds, never rounded up
    }

    if (pos < s.size() && !is_zone(s.mid(pos)))
        return std::nullopt;

    if (t.hour == 24) {
        // End of day: only 24:00, 24:00:00 or 24:00:00.000…; the caller keeps the written date.
        if (t.minute != 0 || t.second != 0 || !fraction_is_zero)
            return std::nullopt;
        return t;
    }
    if (t.hour > 23 || t.minute > 59 || t.second > 59)
        return std::nullopt;
    return t;
}

struct IsoReading {
    QDate date;
    IsoTime time;
};

std::optional<IsoReading> read_iso(QStringView text) {
    // A trailing "Z" is the zero offset; with it rewritten, "2024-01-05Z" reads like "2024-01-05+00:00".
    QString rewritten;
    if (text.endsWith(u'Z')) {
        rewritten = text.chopped(1).toString() + QStringLiteral("+00:00");
        text = rewritten;
    }
    for (const DatePrefix &prefix : iso_date_prefixes(text)) {
        const QStringView rest = text.mid(prefix.length);
        if (rest.isEmpty())
            return IsoReading{prefix.date, {}};
        // One separator character of any kind, then the time.
        if (const auto time = read_iso_time(rest.mid(1)))
            return IsoReading{prefix.date, *time};
    }
    return std::nullopt;
}

// Runs of white space as QChar::isSpace sees them: Unicode separators (Zs, Zl, Zp) and the C0 blanks.
#define BLANKS R"([\t\n\x0B\f\r\x{85}\p{Z}]+)"
#define YMD R"((?<y>[0-9]{4})-(?<m>[0-9]{1,2})-(?<d>[0-9]{1,2}))"
#define HMS R"([0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2})"
#define FRACTION R"(\.[0-9]{1,6})"

QList<QRegularExpression> build_date_text_patterns() {
    const char *const patterns[] = {
        YMD,
        R"((?<d>[0-9]{1,2})\.(?<m>[0-9]{1,2})\.(?<y>[0-9]{4}))",
        R"((?<d>[0-9]{1,2})-(?<m>[0-9]{1,2})-(?<y>[0-9]{4}))",
        R"((?<d>[0-9]{1,2})/(?<m>[0-9]{1,2})/(?<y>[0-9]{4}))",
        R"((?<y>[0-9]{4})\.(?<m>[0-9]{1,2})\.(?<d>[0-9]{1,2}))",
        R"((?<y>[0-9]{4})/(?<m>[0-9]{1,2})/(?<d>[0-9]{1,2}))",
        YMD BLANKS HMS,
        YMD BLANKS HMS FRACTION,
        YMD "T" HMS,
        YMD "T" HMS FRACTION,
    };
    QList<QRegularExpression> result;
    for (const char *pattern : patterns)
        result.append(QRegularExpression(QRegularExpression::anchoredPattern(QString::fromUtf8(pattern))));
    return result;
}

#undef BLANKS
#undef YMD
#undef HMS
#undef FRACTION

QDate read_text_patterns(const QString &text) {
    for (const QRegularExpression &pattern : date_text_patterns()) {
        const QRegularExpressionMatch match = pattern.match(text);
        if (!match.hasMatch())
            continue;
        const QDate date = checked_date(match.captured(u"y").toInt(), match.captured(u"m").toInt(),
                                        match.captured(u"d").toInt());
        if (date.isValid())
            return date;
    }
    return {};
}

QDate read_eight_digits(const QString &text) {
    QString digits;
    for (QChar c : text)
        if (is_ascii_digit(c))
            digits.append(c);
    if (digits.size() != 8)
        return {};
    const QStringView d(digits);
    const QDate day_first = checked_date(d.mid(4, 4).toInt(), d.mid(2, 2).toInt(), d.mid(0, 2).toInt());
    if (day_first.isValid())
        return day_first;
    return checked_date(d.mid(0, 4).toInt(), d.mid(4, 2).toInt(), d.mid(6, 2).toInt());
}

std::optional<QDate> parse_date_text(const QString &text) {
    if (const auto iso = read_iso(text))
        return iso->date;
    if (const QDate date = read_text_patterns(text); date.isValid())
        return date;
    if (const QDate date = read_eight_digits(text); date.isValid())
        return date;
    return std::nullopt;
}

// The text a value is read from. Doubles are written in plain positional
// notation (20240105.0 gives "20240105", 1e15 gives "1000000000000000"), never
// with an exponent, so that a number reads like the text of its digits.
QString value_text(const QVariant &value) {
    if (!value.isValid())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return QString::number(number);
        return QString::number(number, 'f', QLocale::FloatingPointShortest);
    }
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    default:
        return value.toString();
    }
}

QString pad(int number, int width) { return QString::number(number).rightJustified(width, u'0'); }

QString storage_form(QDate date) {
    return pad(date.year(), 4) + u'-' + pad(date.month(), 2) + u'-' + pad(date.day(), 2);
}

QString display_form(QDate date) {
    return pad(date.day(), 2) + u'.' + pad(date.month(), 2) + u'.' + pad(date.year(), 4);
}

}  // namespace

const QList<QRegularExpression> &date_text_patterns() {
    static const QList<QRegularExpression> patterns = build_date_text_patterns();
    return patterns;
}

std::optional<QDate> parse_date_value(const QVariant &value) {
    if (!value.isValid())
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime date_time = value.toDateTime();
        // The date as written in the value, whatever its zone: no conversion to local time.
        if (date_time.isValid())
            return date_time.date();
        return std::nullopt;
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        if (date.isValid())
            return date;
        return std::nullopt;
    }
    default:
        break;
    }
    const QString text = value_text(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return parse_date_text(text);
}

QString format_date_for_ui(const QVariant &value) {
    const auto date = parse_date_value(value);
    return date ? display_form(*date) : QString();
}

QString normalize_date_for_storage(const QVariant &value) {
    const auto date = parse_date_value(value);
    return date ? storage_form(*date) : QString();
}

QString validate_date_value(const QVariant &value, const QString &label, bool required) {
    if (value_text(value).trimmed().isEmpty()) {
        if (required)
            throw DateValidationError(QStringLiteral("Поле «") + label + QStringLiteral("» обязательно для заполнения."));
        return {};
    }
    if (const auto date = parse_date_value(value))
        return storage_form(*date);
    throw DateValidationError(QStringLiteral("Поле «") + label +
                              QStringLiteral("» должно содержать корректную дату в формате ДД.ММ.ГГГГ."));
}

QString format_datetime_for_ui(const QVariant &value) {
    const QString text = value_text(value);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const auto reading = read_iso(trimmed);
    if (!reading)
        return text;
    // Hours and minutes as written: an end-of-day "24:00" is shown as 24:00 of its own date.
    return display_form(reading->date) + u' ' + pad(reading->time.hour, 2) + u':' + pad(reading->time.minute, 2);
}

std::optional<QDateTime> parse_iso_datetime(const QString &text) {
    const auto reading = read_iso(text);
    if (!reading)
        return std::nullopt;
    const IsoTime &t = reading->time;
    const QTime time = t.hour == 24 ? QTime(23, 59, 59, 999) : QTime(t.hour, t.minute, t.second, t.msec);
    return QDateTime(reading->date, time);
}
