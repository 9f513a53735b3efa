/*
 * Builds file and folder names for generated documents, packets and exports from free text, and
 * finds a free path when a name is taken. Each builder turns its texts into parts, cleaned and
 * capped or fixed, and join_name puts them together with " - " and an optional extension. Outside
 * Windows the parts are first shortened until the name fits a byte limit. The builders touch no
 * files; make_unique_path is a separate step that looks at the disk and is given the full path.
 */
#include "services/document_file_name_builder.h"

#include "platform/path_utils.h"
#include "services/time_utils.h"

#include <QList>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView kSeparator = u" - ";

// These caps count code points, not bytes, and apply to each part before joining. They do not
// bound the whole name in bytes; fit_name_bytes does that.
constexpr int kTitleCap = 80;
constexpr int kEmployeeCap = 60;
constexpr int kEmployerCap = 50;
constexpr int kCountCap = 30;
constexpr int kProfileCap = 80;
constexpr int kSubjectCap = 80;
constexpr int kPeriodEndCap = 20;

const QString &no_employee() {
    static const QString text = u"Без работника"_s;
    return text;
}
const QString &no_employer() {
    static const QString text = u"Без работодателя"_s;
    return text;
}
const QString &packet_words() {
    static const QString text = u"Пакет документов"_s;
    return text;
}

#ifndef Q_OS_WIN
// ext4 and most Unix file systems allow 255 bytes per name. Eight of them stay
// free for a " (NNNNN)" counter, so that a name taken twice still fits.
constexpr qsizetype kMaxNameBytes = 255 - 8;
#endif

bool is_control(QChar c) { return c.unicode() < 0x20; }
bool is_forbidden(QChar c) { return QStringView(WINDOWS_FORBIDDEN_FILENAME_CHARS).contains(c); }
bool is_white_space(QChar c) { return c.isSpace(); }

QString replace_runs_with_blank(const QString &text, bool (*matches)(QChar)) {
    QString out;
    out.reserve(text.size());
    bool in_run = false;
    for (const QChar c : text) {
        if (matches(c)) {
            if (!in_run)
                out += u' ';
            in_run = true;
        } else {
            out += c;
            in_run = false;
        }
    }
    return out;
}

QString strip_end(QString text, QStringView chars) {
    qsizetype end = text.size();
    while (end > 0 && chars.contains(text.at(end - 1)))
        --end;
    text.truncate(end);
    return text;
}

QString strip_both(const QString &text, QStringView chars) {
    qsizetype begin = 0;
    while (begin < text.size() && chars.contains(text.at(begin)))
        ++begin;
    return strip_end(text.mid(begin), chars);
}

// The bounds test lets a lone high surrogate at the end count as one character instead of reading
// past the text.
bool starts_pair(const QString &s, qsizetype i) {
    return s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate();
}

qsizetype code_point_count(const QString &s) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < s.size(); ++count)
        i += starts_pair(s, i) ? 2 : 1;
    return count;
}

// Cuts between code points, so a surrogate pair is kept or dropped whole; a plain left() could
// leave half a character.
QString left_code_points(const QString &s, qsizetype n) {
    qsizetype i = 0;
    for (qsizetype seen = 0; i < s.size() && seen < n; ++seen)
        i += starts_pair(s, i) ? 2 : 1;
    return s.left(i);
}

// One part of a name: cleaned, cut to its cap (in code points), or the
// fallback, which is used exactly as given.
QString clean_part(const QString &value, int cap, const QString &fallback) {
    QString text = value.trimmed();
    if (text.isEmpty())
        return fallback;
    text = replace_runs_with_blank(text, is_control);
    text = replace_runs_with_blank(text, is_forbidden);
    // White space has to be collapsed last, because the two passes before it can put a blank
    // beside an existing one: "Акт: 5" first becomes "Акт  5" and only here "Акт 5".
    text = replace_runs_with_blank(text, is_white_space);
    // Windows drops trailing dots and blanks from names, and a leading dot hides a file on Unix.
    // Text made only of such characters ends up empty and takes the fallback.
    text = strip_both(text, u" .");
    if (text.isEmpty())
        return fallback;
    // Only a cut text loses trailing hyphens as well, so that the cut does not end right before a
    // separator. A text within its cap keeps its final hyphen.
    if (code_point_count(text) > cap)
        text = strip_end(left_code_points(text, cap), u" .-");
    // The cut can leave nothing, for instance when a text longer than the cap consists of hyphens
    // only.
    return text.isEmpty() ? fallback : text;
}

struct NamePart {
    QString text;
    bool may_shorten = false;  // fixed words and time stamps are never cut
};

NamePart cleaned(const QString &value, int cap, const QString &fallback) {
    return {clean_part(value, cap, fallback), true};
}

NamePart fixed(const QString &text) { return {text, false}; }

// An absent or invalid moment means now. The hyphen in the time replaces the colon, which Windows
// forbids in names. Minutes are the finest step, so two names built within one minute can be
// equal.
QString time_stamp(const OptionalMoment &moment) {
    const QDateTime at = moment && moment->isValid() ? *moment : now_datetime();
    return at.toString(u"yyyy-MM-dd HH-mm"_s);
}

QString dotted_extension(const QString &extension) {
    if (extension.isEmpty() || extension.startsWith(u'.'))
        return extension;
    return u"."_s + extension;
}

#ifndef Q_OS_WIN
qsizetype utf8_size(const QString &s) { return s.toUtf8().size(); }

// Takes one code point at a time off the end of the longest part that may be
// cut, so the parts shrink evenly instead of one of them vanishing.
void fit_name_bytes(QList<NamePart> &parts, const QString &suffix) {
    QList<qsizetype> sizes;
    // Separators and extension are counted up front, since they cannot be cut. With four parts, a
    // 16-byte time stamp and ".pdf", 9 + 16 + 4 = 29 bytes are taken, leaving 218 of 247 for the
    // rest. Cyrillic letters take two bytes each, so three texts at caps of 80, 60 and 50 could
    // need 380.
    qsizetype total = utf8_size(suffix) + utf8_size(kSeparator.toString()) * (parts.size() - 1);
    for (const NamePart &part : parts) {
        sizes.append(utf8_size(part.text));
        total += sizes.back();
    }
    QList<bool> open;
    for (const NamePart &part : parts)
        open.append(part.may_shorten);
    // Each round either shortens a part or closes one, so the loop ends. When no part may be cut
    // any more, the name is left at the length it has.
    while (total > kMaxNameBytes) {
        qsizetype longest = -1;
        for (qsizetype i = 0; i < parts.size(); ++i)
            if (open[i] && (longest < 0 || sizes[i] > sizes[longest]))
                longest = i;
        if (longest < 0)
            return;
        const QString &text = parts[longest].text;
        const QString shorter = strip_end(left_code_points(text, code_point_count(text) - 1), u" .-");
        // A part is never cut to nothing: it keeps its last text and is closed, and the next round
        // looks for another one.
        if (shorter.isEmpty()) {
            open[longest] = false;
            continue;
        }
        const qsizetype size = utf8_size(shorter);
        // The difference is measured rather than assumed, because one step can remove several
        // bytes: a Cyrillic letter takes two, and blanks or hyphens before it go along.
        total -= sizes[longest] - size;
        sizes[longest] = size;
        parts[longest].text = shorter;
    }
}
#endif

QString join_name(QList<NamePart> parts, const QString &suffix) {
#ifndef Q_OS_WIN
    fit_name_bytes(parts, suffix);
#endif
    QStringList texts;
    for (const NamePart &part : parts)
        texts.append(part.text);
    return texts.join(kSeparator) + suffix;
}

// Keeps an empty part from leaving two separators in a row.
void append_if_not_empty(QList<NamePart> &parts, NamePart part) {
    if (!part.text.isEmpty())
        parts.append(std::move(part));
}

// A backslash separates folders only on Windows; elsewhere it is an ordinary character of a name.
bool is_separator(QChar c) {
#ifdef Q_OS_WIN
    return c == u'/' || c == u'\\';
#else
    return c == u'/';
#endif
}

}  // namespace

QString build_generated_document_file_name(const QString &document_title, const QString &employee_name,
                                           const QString &employer_name, const OptionalMoment &moment,
                                           const QString &extension) {
    return join_name(
        {cleaned(document_title, kTitleCap, u"Документ"_s), cleaned(employee_name, kEmployeeCap, no_employee()),
         cleaned(employer_name, kEmployerCap, no_employer()), fixed(time_stamp(moment))},
        dotted_extension(extension));
}

QString build_packet_folder_name(const QString &employee_name, const QString &employer_name,
                                 const OptionalMoment &moment) {
    return join_name({fixed(packet_words()), cleaned(employee_name, kEmployeeCap, no_employee()),
                      cleaned(employer_name, kEmployerCap, no_employer()), fixed(time_stamp(moment))},
                     {});
}

QString build_workflow_export_folder_name(const QString &workflow_title, const QString &employee_name,
                                          const QString &employer_name, const OptionalMoment &moment) {
    return join_name(
        {cleaned(workflow_title, kTitleCap, u"Патентный контур"_s), cleaned(employee_name, kEmployeeCap, no_employee()),
         cleaned(employer_name, kEmployerCap, no_employer()), fixed(time_stamp(moment))},
        {});
}

QString build_bulk_packet_folder_name(const QString &profile_name, qint64 employee_count,
                                      const OptionalMoment &moment) {
    // A count below 1 is written as 1, so the name never shows zero or a negative number.
    const QString count = QString::number(std::max<qint64>(employee_count, 1)) + u" сотрудников"_s;
    return join_name({fixed(packet_words()), cleaned(count, kCountCap, u"Сотрудники"_s),
                      cleaned(profile_name, kProfileCap, u"Пакет"_s), fixed(time_stamp(moment))},
                     {});
}

QString build_report_export_file_name(const QString &report_title, const QString &subject_name,
                                      const QString &period_from, const QString &period_to, const QString &extension) {
    // The empty fallback makes a blank bound, or one with nothing usable in it, count as missing.
    // Bounds "01.05.2024" and "31.05.2024" give "01.05.2024_31.05.2024", a single bound stands
    // alone, and none gives "без периода".
    const QString from = clean_part(period_from, kPeriodEndCap, {});
    const QString to = clean_part(period_to, kPeriodEndCap, {});
    QString period;
    if (!from.isEmpty() && !to.isEmpty())
        period = from + u'_' + to;
    else if (!from.isEmpty() || !to.isEmpty())
        period = from.isEmpty() ? to : from;
    else
        period = u"без периода"_s;

    QList<NamePart> parts;
    append_if_not_empty(parts, cleaned(report_title, kTitleCap, u"Отчет"_s));
    append_if_not_empty(parts, cleaned(subject_name, kSubjectCap, {}));
    // The period is marked as cuttable, unlike a time stamp, but it loses characters only once it
    // is the longest part in bytes.
    append_if_not_empty(parts, {period, true});
    return join_name(parts, dotted_extension(extension));
}

QString build_registry_export_file_name(const QString &subject_name, const OptionalMoment &moment,
                                        const QString &extension) {
    QList<NamePart> parts{fixed(u"Реестр сотрудников"_s)};
    // A blank subject is left out, so the name then consists of the fixed words and the time
    // stamp.
    append_if_not_empty(parts, cleaned(subject_name, kSubjectCap, {}));
    parts.append(fixed(time_stamp(moment)));
    return join_name(parts, dotted_extension(extension));
}

QString build_problem_export_file_name(const QString &problem_title, const QString &subject_name,
                                       const OptionalMoment &moment, const QString &extension) {
    QList<NamePart> parts;
    append_if_not_empty(parts, cleaned(problem_title, kTitleCap, u"Проблемные сотрудники"_s));
    append_if_not_empty(parts, cleaned(subject_name, kSubjectCap, {}));
    parts.append(fixed(time_stamp(moment)));
    return join_name(parts, dotted_extension(extension));
}

// Returns the path unchanged when it is free, otherwise the first free numbered one: if
// "out/a.pdf" and "out/a (2).pdf" exist, the result is "out/a (3).pdf". It only chooses a path;
// creating it is left to the caller.
QString make_unique_path(const QString &path) {
    if (!path_exists(path))
        return path;

    // Trailing separators ("folder/") stay where they are; the name before them counts.
    qsizetype end = path.size();
    // Stopping at 1 keeps a lone "/" from being stripped to nothing.
    while (end > 1 && is_separator(path.at(end - 1)))
        --end;
    const QString trailing = path.mid(end);
    qsizetype start = end;
    while (start > 0 && !is_separator(path.at(start - 1)))
        --start;
    const QString folder = path.left(start);
    const QString name = path.mid(start, end - start);

    // ".profile" and "..x" have no extension: only dots stand before their last dot.
    QString stem = name;
    QString extension;
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the last dot splits the name: "a.tar.gz" becomes "a.tar" and ".gz", so its copy is
    // "a.tar (2).gz".
    if (dot > 0 && !strip_end(name.left(dot), u".").isEmpty()) {
        stem = name.left(dot);
        extension = name.mid(dot);
    }

    for (qint64 counter = 2;; ++counter) {
        // The counter goes before the extension, so the file type stays recognizable, and trailing
        // separators are put back: "packet/" becomes "packet (2)/".
        const QString candidate = folder + stem + u" ("_s + QString::number(counter) + u')' + extension + trailing;
        if (!path_exists(candidate))
            return candidate;
    }
}
