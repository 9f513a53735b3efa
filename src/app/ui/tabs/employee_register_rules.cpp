/*
 * Turns registry and problem rows into what the employees tab shows: sort keys, cell texts, tips,
 * colours, counters and the quick filter's answer. A row is first boiled down to flags, by
 * Importance for the register and by Urgency for the problem view. The key functions lay those
 * flags out as ranks, and problem_cells picks its labels and tones from the same Urgency, so the
 * order and the wording rest on the same facts. Nothing is kept between calls but constants. Codes
 * and tones are compared as exact strings, so a code spelled differently makes a test false
 * without any error.
 */
#include "ui/tabs/employee_register_rules.h"

#include "services/tones.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace employee_register {

namespace {

const QString EXPIRED = QStringLiteral("expired");
const QString EXPIRING_SOON = QStringLiteral("expiring_soon");

// Takes the plain RegistryRow so that Importance and Urgency share one test: a ProblemRow can be
// passed here as well.
bool patent_invalid_or_not_found(const RegistryRow &row) {
    return row.patent_verification_result_code == QStringLiteral("patent_invalid") ||
           row.patent_verification_result_code == QStringLiteral("patent_not_found");
}
bool rkl_found(const RegistryRow &row) { return row.rkl_verification_result_code == QStringLiteral("rkl_found"); }

// Terms of the register's importance order.
struct Importance {
    bool check_gap = false;
    bool critical = false;
    bool gap = false;
    bool attention = false;
    int gap_count = 0;

    explicit Importance(const RegistryRow &row) {
        // A patent check counts as missing only where the row requires one, so a row without that
        // need gets no gap from it.
        const bool missing_patent = row.requires_patent_verification && !row.patent_verification_present;
        check_gap = !row.inn_verification_present || !row.rkl_verification_present || missing_patent;
        // The danger tone makes a row critical only while no check is missing. A row with a danger
        // tone and no INN check, but nothing else against it, is therefore a gap and not critical.
        critical = row.patent_expiration_status == EXPIRED || row.deadline_overdue_count > 0 ||
                   patent_invalid_or_not_found(row) || rkl_found(row) ||
                   (row.registry_attention_tone == TONE_DANGER && !check_gap);
        gap = check_gap || row.has_missing_evidence;
        // Needs critical and gap to be set already: attention is what remains once both are ruled
        // out, so a row with a missing check does not count here even if it requires attention.
        attention = (row.requires_attention || row.registry_attention_tone == TONE_WARNING) && !critical && !gap;
        // Runs from 0 to 4. With no INN check, no RKL check, no patent required and evidence
        // missing it is 1 + 1 + 0 + 1 = 3.
        gap_count = int(!row.inn_verification_present) + int(!row.rkl_verification_present) + int(missing_patent) +
                    int(row.has_missing_evidence);
    }
};

// Terms of the problem view.
struct Urgency {
    QString patent_status;
    bool overdue = false;
    bool critical_deadline = false;
    bool rkl = false;
    bool patent_bad = false;
    bool missing_fields = false;
    bool missing_checks = false;
    bool stale = false;
    bool recheck = false;
    bool missing_evidence = false;
    bool attachments = false;
    bool critical = false;
    bool attention = false;
    bool gap = false;

    explicit Urgency(const ProblemRow &row) {
        // The expiration status wins, and the deadline status is read only when the first is
        // empty. The two are never combined.
        patent_status =
            !row.patent_expiration_status.isEmpty() ? row.patent_expiration_status : row.patent_deadline_status;
        overdue = row.deadline_overdue_count > 0;
        critical_deadline = row.deadline_critical_count > 0;
        rkl = rkl_found(row);
        patent_bad = patent_invalid_or_not_found(row);
        missing_fields = !row.missing_key_fields.isEmpty();
        missing_checks = row.has_missing_verifications;
        stale = row.has_stale_verifications;
        recheck = row.requires_recheck;
        missing_evidence = row.has_missing_evidence;
        attachments = row.has_attachment_problems;
        // Missing key fields weigh as much as an expired patent here, while a critical deadline
        // that is not yet overdue only raises attention below.
        critical = patent_status == EXPIRED || overdue || rkl || patent_bad || missing_fields;
        attention = patent_status == EXPIRING_SOON || critical_deadline || recheck || stale;
        gap = missing_checks || missing_evidence || attachments;
    }
    // The first flag that holds decides, so a row with an expired patent and missing evidence is
    // in group 0, not 2. The number becomes the leading rank of urgency_key.
    int group() const { return critical ? 0 : (attention ? 1 : (gap ? 2 : 3)); }
};

// Drops blank labels, so that the "+ ещё" figure in problem_cells counts only labels with text in
// them.
QStringList clean_labels(const QStringList &labels) {
    QStringList out;
    for (const QString &label : labels) {
        const QString trimmed = label.trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
    return out;
}

} // namespace

// The arrays compare from the left, so the first rank that differs settles the order and later
// ones are not looked at. Names are compared case-sensitively, which is why both key functions
// lower-case them first. The id comes last and gives rows with equal ranks and names a fixed
// order.
bool OrderKey::operator<(const OrderKey &other) const {
    if (ranks != other.ranks)
        return ranks < other.ranks;
    if (const int c = name.compare(other.name); c != 0)
        return c < 0;
    if (const int c = employer.compare(other.employer); c != 0)
        return c < 0;
    return id < other.id;
}

OrderKey importance_key(const RegistryRow &row) {
    const Importance x(row);
    // A key that holds ranks 0, so its rows come first.
    const auto first = [](bool holds) { return holds ? 0 : 1; };
    OrderKey key;
    // The first three ranks form the groups: critical rows start 0, 1, 1, attention rows 1, 0, 1,
    // gap rows 1, 1, 0 and the others 1, 1, 1. The gap count is negated so that more gaps stand
    // higher: -3 sorts before -1. The closing zeros only fill the array, which both orders share,
    // up to its twelve places.
    key.ranks = {first(x.critical),
                 first(x.attention),
                 first(x.gap && !x.critical && !x.attention),
                 first(row.patent_expiration_status == EXPIRED),
                 first(row.deadline_overdue_count > 0),
                 first(row.patent_expiration_status == EXPIRING_SOON),
                 first(row.requires_recheck),
                 first(x.check_gap),
                 -x.gap_count,
                 first(row.has_missing_evidence),
                 0,
                 0};
    key.name = row.full_name.toLower();
    key.employer = row.employer_name.toLower();
    key.id = row.id;
    return key;
}

OrderKey urgency_key(const ProblemRow &row) {
    const Urgency u(row);
    const auto first = [](bool holds) { return holds ? 0 : 1; };
    OrderKey key;
    // The group leads, and the flags after it order rows within a group. Recheck and stale share
    // one rank, and attachment problems have none of their own, acting through the group alone.
    // The problem count is negated, so of two otherwise equal rows one with 5 problems (-5) stands
    // before one with 2 (-2).
    key.ranks = {u.group(),
                 first(u.patent_status == EXPIRED),
                 first(u.overdue),
                 first(u.rkl),
                 first(u.patent_bad),
                 first(u.missing_fields),
                 first(u.patent_status == EXPIRING_SOON),
                 first(u.critical_deadline),
                 first(u.recheck || u.stale),
                 first(u.missing_checks),
                 first(u.missing_evidence),
                 -row.problem_count};
    key.name = row.full_name.toLower();
    key.employer = row.employer_name.toLower();
    key.id = row.id;
    return key;
}

// Builds both keys on every call. For sorting a whole list ordered_positions is the cheaper way,
// since it makes one key per row.
bool importance_less(const RegistryRow &a, const RegistryRow &b) { return importance_key(a) < importance_key(b); }

int urgency_group(const ProblemRow &row) { return Urgency(row).group(); }

bool urgency_less(const ProblemRow &a, const ProblemRow &b) { return urgency_key(a) < urgency_key(b); }

QString last_check_text(const RegistryRow &row) {
    const QString date = row.last_verification_label;
    // The placeholder is tested as well as the empty text, otherwise a field label would be put in
    // front of it, as in "ИНН · Нет дат".
    if (date.isEmpty() || date == NO_DATES)
        return NO_DATES;
    if (row.last_verification_field_label.isEmpty())
        return date;
    return row.last_verification_field_label + QStringLiteral(" · ") + date;
}

// Empty indicators leave no line behind, so a row without any of them gives "", which the tab
// shows as no tip at all.
QString overview_tip(const RegistryRow &row) {
    QStringList lines;
    if (!row.verification_indicator.isEmpty())
        lines.append(QStringLiteral("Проверки: ") + row.verification_indicator);
    if (!row.deadline_indicator.isEmpty())
        lines.append(QStringLiteral("Сроки: ") + row.deadline_indicator);
    if (!row.attachments_indicator.isEmpty())
        lines.append(QStringLiteral("Вложения: ") + row.attachments_indicator);
    if (!row.patent_expiration_label.isEmpty())
        lines.append(QStringLiteral("Срок патента: ") + row.patent_expiration_label);
    return lines.join(QLatin1Char('\n'));
}

QString patent_term_tip(const RegistryRow &row) {
    QStringList lines;
    if (!row.patent_expiration_label.isEmpty())
        lines.append(row.patent_expiration_label);
    // The deadline label is left out when it equals the expiration label, so the tip does not say
    // the same thing twice.
    if (!row.patent_deadline_label.isEmpty() && row.patent_deadline_label != row.patent_expiration_label)
        lines.append(row.patent_deadline_label);
    return lines.join(QLatin1Char('\n'));
}

QString tone_color(const QString &tone) {
    if (tone == TONE_SUCCESS)
        return QStringLiteral("#2e7d32");
    if (tone == TONE_WARNING)
        return QStringLiteral("#ef6c00");
    if (tone == TONE_DANGER)
        return QStringLiteral("#c62828");
    return {};
}

QString register_cell_color(const QString &text, const QString &tone) {
    // The entries must be in lower case, because the cell's text is trimmed and lower-cased before
    // the lookup: " Нет дат " becomes "нет дат" and is grey whatever its tone.
    static const QSet<QString> muted = {QStringLiteral("нет дат"), QStringLiteral("не проверен"),
                                        QStringLiteral("не требуется")};
    if (muted.contains(text.trimmed().toLower()))
        return GREY;
    return tone_color(tone);
}

// Each text has to equal the quick filter's item letter for letter. An item without a branch here
// reaches the last return and hides nothing.
bool matches_preset(const RegistryRow &row, const QString &preset) {
    if (preset == QStringLiteral("Требуют внимания"))
        return row.requires_attention;
    if (preset == QStringLiteral("Патент не проверен"))
        return row.requires_patent_verification && !row.patent_verification_present;
    if (preset == QStringLiteral("Патент истекает скоро"))
        return row.patent_expiration_status == EXPIRING_SOON;
    if (preset == QStringLiteral("Патент истёк"))
        return row.patent_expiration_status == EXPIRED;
    if (preset == QStringLiteral("РКЛ не проверен"))
        return !row.rkl_verification_present;
    if (preset == QStringLiteral("Требуется повторная проверка"))
        return row.requires_recheck;
    if (preset == QStringLiteral("Нет доказательств"))
        return row.has_missing_evidence;
    if (preset == QStringLiteral("Только проблемные"))
        return row.is_problem_employee;
    return true;
}

QList<qsizetype> all_positions(qsizetype count) {
    // A negative count is raised to 0 and gives an empty list.
    QList<qsizetype> positions(std::max<qsizetype>(count, 0));
    std::iota(positions.begin(), positions.end(), qsizetype(0));
    return positions;
}

QList<Counter> counters(const QList<RegistryRow> &rows) { return counters(rows, all_positions(rows.size())); }

QList<Counter> counters(const QList<RegistryRow> &rows, const QList<qsizetype> &positions) {
    // The order is fixed: the loop below adds to the entries by index, and the tab fills its
    // counter labels in the same order.
    QList<Counter> out = {
        {QStringLiteral("Всего работников"), QString(), 0},
        {QStringLiteral("Требуют внимания"), TONE_WARNING, 0},
        {QStringLiteral("Патент истекает скоро"), TONE_WARNING, 0},
        {QStringLiteral("Патент истёк"), TONE_DANGER, 0},
        {QStringLiteral("Нет доказательств"), TONE_WARNING, 0},
        {QStringLiteral("Требуется повторная проверка"), TONE_WARNING, 0},
    };
    for (const qsizetype position : positions) {
        const RegistryRow &row = rows.at(position);
        ++out[0].value;
        // Rows whose status is not operational count towards the total only. With 10 rows, 2 of
        // them not operational, the first counter shows 10 and the other five are taken over 8
        // rows.
        if (!EmployeeRegistryService::is_operational_employee_status(row.employee_status))
            continue;
        out[1].value += int(row.requires_attention);
        out[2].value += int(row.patent_expiration_status == EXPIRING_SOON);
        out[3].value += int(row.patent_expiration_status == EXPIRED);
        out[4].value += int(row.has_missing_evidence);
        out[5].value += int(row.requires_recheck);
    }
    return out;
}

RegistryFilterOptions filter_options(const QList<RegistryRow> &rows) {
    return EmployeeRegistryService::get_filter_options(rows);
}

// Each text below has its own chain of cases with its own order, so a row may be named by one
// problem in one cell and by another in the next. The flags come from one Urgency, the wording
// from the row's labels and indicators.
ProblemCells problem_cells(const ProblemRow &row) {
    const Urgency u(row);
    const QString last_check = last_check_text(row);
    ProblemCells cells;

    const bool has_employer = !row.employer_name.isEmpty();
    const bool has_location = !row.location_name.isEmpty();
    if (has_employer && has_location)
        cells.owner_text = row.employer_name + QStringLiteral(" / ") + row.location_name;
    else if (has_employer || has_location)
        cells.owner_text = has_employer ? row.employer_name : row.location_name;
    else
        cells.owner_text = QStringLiteral("Без привязки");
    QStringList owner_lines;
    if (has_employer)
        owner_lines.append(QStringLiteral("Работодатель: ") + row.employer_name);
    if (has_location)
        owner_lines.append(QStringLiteral("Точка: ") + row.location_name);
    cells.owner_tip = owner_lines.join(QLatin1Char('\n'));

    // A patent that has expired or soon will names the type before anything else, even a found RKL
    // entry. Such a row, if it is only expiring soon, reads "Патент" here but "Проблема" under
    // urgency, because that chain looks at the RKL earlier.
    if (u.patent_status == EXPIRED || u.patent_status == EXPIRING_SOON)
        cells.type_label = QStringLiteral("Патент");
    else if (u.rkl)
        cells.type_label = QStringLiteral("РКЛ");
    else if (u.patent_bad)
        cells.type_label = QStringLiteral("Патент");
    else if (u.overdue || u.critical_deadline)
        cells.type_label = QStringLiteral("Сроки");
    else if (u.missing_fields)
        cells.type_label = QStringLiteral("Данные");
    else if (u.missing_checks || u.stale)
        cells.type_label = QStringLiteral("Проверки");
    else if (u.missing_evidence)
        cells.type_label = QStringLiteral("Доказательства");
    else if (u.attachments)
        cells.type_label = QStringLiteral("Вложения");
    else
        cells.type_label = QStringLiteral("Проблема");

    // Three labels give the first one followed by "(+ ещё 2)", while the tip lists all three. The
    // row's summary stands in only when no label has text.
    const QStringList labels = clean_labels(row.problem_labels);
    if (labels.isEmpty())
        cells.reason_text = row.problem_summary;
    else if (labels.size() == 1)
        cells.reason_text = labels.first();
    else
        cells.reason_text = labels.first() + QStringLiteral(" (+ ещё %1)").arg(labels.size() - 1);
    QStringList reason_lines = labels;
    if (!row.missing_key_fields.isEmpty())
        reason_lines.append(QStringLiteral("Неполные данные: ") + row.missing_key_fields.join(QStringLiteral(", ")));
    cells.reason_tip = reason_lines.join(QLatin1Char('\n'));

    if (u.patent_status == EXPIRED || u.overdue)
        cells.urgency_label = QStringLiteral("Критично");
    else if (u.rkl || u.patent_bad)
        cells.urgency_label = QStringLiteral("Проблема");
    else if (u.patent_status == EXPIRING_SOON || u.critical_deadline)
        cells.urgency_label = QStringLiteral("Срочно");
    else if (u.recheck || u.stale)
        cells.urgency_label = QStringLiteral("Повторная проверка");
    else if (u.missing_checks)
        cells.urgency_label = QStringLiteral("Не проверено");
    else if (u.missing_evidence)
        cells.urgency_label = QStringLiteral("Нет доказательств");
    else if (u.attachments)
        cells.urgency_label = QStringLiteral("Нужны вложения");
    else
        cells.urgency_label = QStringLiteral("Требует внимания");
    QStringList urgency_lines = {cells.urgency_label,
                                 QStringLiteral("Проблем по строке: %1").arg(row.problem_count)};
    if (row.requires_attention)
        urgency_lines.append(QStringLiteral("Сотрудник требует внимания и в реестре работников."));
    cells.urgency_tip = urgency_lines.join(QLatin1Char('\n'));

    QStringList parts;
    if ((u.patent_status == EXPIRED || u.patent_status == EXPIRING_SOON) && !row.patent_expiration_label.isEmpty())
        parts.append(row.patent_expiration_label);
    // "OK" says that there is nothing to report, so it is kept out of both the text and the tip.
    const bool deadline_part = !row.deadline_indicator.isEmpty() && row.deadline_indicator != QStringLiteral("OK");
    if (deadline_part)
        parts.append(row.deadline_indicator);
    if (u.missing_evidence)
        parts.append(QStringLiteral("Нет доказательств"));
    else if (u.attachments)
        parts.append(row.attachments_indicator.isEmpty() ? QStringLiteral("Нужны вложения")
                                                         : row.attachments_indicator);
    if (u.recheck && last_check != NO_DATES)
        parts.append(QStringLiteral("Проверка: ") + last_check);
    else if (u.missing_checks)
        parts.append(QStringLiteral("Есть непроверенные поля"));
    // The last check is a fallback here: it is added only when none of the cases above had
    // anything to say.
    if (parts.isEmpty() && last_check != NO_DATES)
        parts.append(QStringLiteral("Проверка: ") + last_check);
    // Up to four parts can gather above, and only the first three are shown, so the order of the
    // appends is their priority. With a patent term, a deadline, missing evidence and a recheck,
    // the recheck is the one left out.
    cells.context_text = parts.isEmpty() ? QStringLiteral("Требует разбора") : parts.mid(0, 3).join(QStringLiteral(" · "));

    QStringList context_lines;
    if (!row.patent_expiration_label.isEmpty())
        context_lines.append(QStringLiteral("Срок патента: ") + row.patent_expiration_label);
    if (deadline_part)
        context_lines.append(QStringLiteral("Сроки: ") + row.deadline_indicator);
    if (!row.verification_indicator.isEmpty())
        context_lines.append(QStringLiteral("Проверки: ") + row.verification_indicator);
    if (!row.last_verification_tooltip.isEmpty())
        context_lines.append(row.last_verification_tooltip);
    if (!row.evidence_registry_tooltip.isEmpty() && u.missing_evidence)
        context_lines.append(row.evidence_registry_tooltip);
    if (!row.attachments_indicator.isEmpty() && u.attachments)
        context_lines.append(QStringLiteral("Вложения: ") + row.attachments_indicator);
    // Removes only lines that are the bare placeholder, such as a verification tip with no date.
    // Lines with a heading in front stay.
    context_lines.removeAll(NO_DATES);
    cells.context_tip = context_lines.join(QLatin1Char('\n'));

    if (u.critical)
        cells.display_tone = TONE_DANGER;
    else if (u.attention || u.gap)
        cells.display_tone = TONE_WARNING;
    else
        cells.display_tone = row.problem_tone;
    // Only danger and warning decide the context tone. Any other tone lets the search go on to the
    // next source.
    const auto loud = [](const QString &tone) { return tone == TONE_DANGER || tone == TONE_WARNING; };
    // The patent's tone is asked before the deadline's, and the flags only after both. With quiet
    // tones a row that merely lacks a check gets danger here, though its display tone is warning.
    if (loud(row.patent_expiration_tone))
        cells.context_tone = row.patent_expiration_tone;
    else if (loud(row.deadline_tone))
        cells.context_tone = row.deadline_tone;
    else if (u.missing_checks)
        cells.context_tone = TONE_DANGER;
    else if (u.missing_evidence || u.attachments || u.recheck || u.stale)
        cells.context_tone = TONE_WARNING;
    else
        cells.context_tone = cells.display_tone;
    return cells;
}

} // namespace employee_register
