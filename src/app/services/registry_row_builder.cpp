/*
 * Builds the rows of the employee registry from a snapshot and derives the problem view from a
 * finished row. sources_of joins the records of each employee by id as pointers into the snapshot,
 * so the snapshot has to outlive them. build_rows fixes the order on small sort keys and then
 * fills the rows in parts, each part with its own copy of the builder because the check context
 * holds per-builder memory. build_row works through numbered steps in which later ones read what
 * earlier ones stored: document state, patent rule, check summaries, deadlines, column tones,
 * overall tone. RowContent decides how much of this is filled.
 */
#include "services/registry_row_builder.h"

#include "repositories/once_per_text.h"
#include "services/date_utils.h"
#include "services/deadline_status.h"

#include <QHash>
#include <QPair>
#include <QStringList>

#include <algorithm>
#include <tuple>

namespace {


// Field names under which the stored checks are looked up and summarised.
const QString kInn = QStringLiteral("inn");
const QString kPatent = QStringLiteral("patent_number");
const QString kRkl = QStringLiteral("rkl_check");

const QString kTitleInn = QStringLiteral("ИНН");
const QString kTitlePatent = QStringLiteral("Патент");
const QString kTitleRkl = QStringLiteral("РКЛ");

// Values of the patent term as kept in patent_deadline_status and patent_expiration_status. Tones
// and labels are chosen by comparing with them; an empty text means that no term is known or
// running.
const QString kExpired = QStringLiteral("expired");
const QString kExpiringSoon = QStringLiteral("expiring_soon");
const QString kActive = QStringLiteral("active");

// Lower case, because employment_rank lowers the stored status before comparing.
const QString kStatusActive = QStringLiteral("активно");

// Compared letter for letter with normalized_status_label, without trimming or case folding; the
// display form with a capital letter is made by check_label.
const QString kNotFound = QStringLiteral("не найден");
const QString kFound = QStringLiteral("найден");
const QString kInfo = QStringLiteral("справочно");
const QString kValid = QStringLiteral("действителен");
const QString kInvalid = QStringLiteral("недействителен");

// Result codes of decided outcomes. The two RKL codes equal those ManualRklProvider writes; its
// third code, for an unresolved check, is left out here, so such a check never asks for evidence.
const QString kPatentValid = QStringLiteral("patent_valid");
const QString kPatentInvalid = QStringLiteral("patent_invalid");
const QString kPatentNotFound = QStringLiteral("patent_not_found");
const QString kRklFound = QStringLiteral("rkl_found");
const QString kRklNotFound = QStringLiteral("rkl_not_found");

const QString kLineBreak = QStringLiteral("\n");

// Counted in Unicode code points and without the title or the ellipsis.
constexpr int kCompactValueLength = 24;

// The text of a value as record_text reads it: NULL gives the empty text.
QString text_of(const QVariant &value) { return !value.isValid() || value.isNull() ? QString() : value.toString(); }

QString trimmed_text(const QVariant &value) { return text_of(value).trimmed(); }

// DD.MM.YYYY, or the empty text without a date.
QString display_date(const std::optional<QDate> &date) {
    if (!date)
        return QString();
    const int year = date->year();
    // The digit arithmetic below holds only for years of up to four digits, so any other year is
    // left to Qt.
    if (year < 0 || year > 9999)
        return date->toString(QStringLiteral("dd.MM.yyyy"));
    // Each digit is computed directly, with leading zeros: 5 March 2024 gives '0' '5' '.' '0' '3'
    // '.' '2' '0' '2' '4'. The array has no terminator, hence the explicit length of 10 in the
    // constructor below.
    const char16_t text[] = {
        char16_t(u'0' + date->day() / 10),   char16_t(u'0' + date->day() % 10),   u'.',
        char16_t(u'0' + date->month() / 10), char16_t(u'0' + date->month() % 10), u'.',
        char16_t(u'0' + year / 1000),        char16_t(u'0' + year / 100 % 10),    char16_t(u'0' + year / 10 % 10),
        char16_t(u'0' + year % 10)};
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

// Filters a tone that comes from a check summary; callers replace anything else with TONE_WARNING,
// so a column never shows an unknown tone.
bool is_one_of_tones(const QString &tone) {
    return tone == TONE_SUCCESS || tone == TONE_WARNING || tone == TONE_DANGER;
}

bool is_alert_tone(const QString &tone) { return tone == TONE_DANGER || tone == TONE_WARNING; }

QString upper_first(const QString &text) {
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

// "{title}: {value}" with bars turned into blanks, white space collapsed and a long value cut.
QString compact_document_label(const QString &title, const QString &value) {
    // Works on a copy, since replace changes the text in place. Bars go first because " | "
    // separates parts in other row texts, and simplified then collapses the blanks they leave.
    QString text = QString(value).replace(u'|', u' ').simplified();
    if (text.isEmpty())
        return title;
    // Cutting by code points keeps a surrogate pair whole, which a cut by QString length could
    // split.
    const QList<uint> code_points = text.toUcs4();
    if (code_points.size() > kCompactValueLength) {
        QString cut =
            QString::fromUcs4(reinterpret_cast<const char32_t *>(code_points.constData()), kCompactValueLength);
        // Trailing separators are removed so that the ellipsis follows a letter or digit. For
        // example "77 №1234567890 выдан ГУ МВД" has 27 characters; the first 24 end in a blank,
        // which is dropped, and the result is "77 №1234567890 выдан ГУ…".
        while (!cut.isEmpty() && (cut.back() == u' ' || cut.back() == u'.' || cut.back() == u'-'))
            cut.chop(1);
        text = cut + QStringLiteral("…");
    }
    return title + QStringLiteral(": ") + text;
}

// Picks the one document shown for an employee. The document named by the legal status wins even
// when its number is empty, and then only its title is returned. Otherwise the first filled
// document is taken in the order patent, РВП, ВНЖ, and after that the legal status itself. The
// result also feeds patent_rule, so changing the titles or the order changes who needs a patent
// check.
QString document_state_of(const SnapshotEmployee &employee, const QString &legal_status) {
    // The full text of a document is preferred; the bare number stands in when it is blank.
    const auto value_of = [](const QVariant &full_value, const QVariant &number) {
        const QString full = trimmed_text(full_value);
        return full.isEmpty() ? trimmed_text(number) : full;
    };
    const QList<QPair<QString, QString>> candidates = {
        {kTitlePatent, value_of(employee.patent_full, employee.patent_number)},
        {QStringLiteral("РВП"), value_of(employee.rvp_full, employee.rvp_number)},
        {QStringLiteral("ВНЖ"), value_of(employee.vnzh_full, employee.vnzh_number)},
    };
    for (const auto &candidate : candidates) {
        if (legal_status == candidate.first)
            return compact_document_label(candidate.first, candidate.second);
    }
    for (const auto &candidate : candidates) {
        if (!candidate.second.isEmpty())
            return compact_document_label(candidate.first, candidate.second);
    }
    return legal_status.isEmpty() ? QStringLiteral("Нет данных") : legal_status;
}

// The second condition catches an employee whose legal status does not name a document but who has
// a patent number: an empty status with number 123 gives "Патент: 123", and the patent is
// required. With the status "РВП" the label starts with "РВП", so a patent number left in the
// record does not count.
bool patent_rule(const QString &legal_status, const QString &document_state) {
    return legal_status.trimmed() == kTitlePatent || document_state.startsWith(kTitlePatent);
}

// The label of a check column.
QString check_label(const VerificationSummary &summary) {
    // The label prepared for the interface has priority in all three cases. The recheck case comes
    // before the unchecked one, so a check that is both reads as needing a recheck. The normalised
    // label is used only for a finished check and gets a capital letter there: "найден" becomes
    // "Найден".
    const QString ui_label = summary.status_label_for_ui.trimmed();
    if (summary.needs_recheck)
        return ui_label.isEmpty() ? QStringLiteral("Требует повторной проверки") : ui_label;
    if (!summary.is_checked)
        return ui_label.isEmpty() ? QStringLiteral("Не проверен") : ui_label;
    const QString label = ui_label.isEmpty() ? summary.normalized_status_label.trimmed() : ui_label;
    return label.isEmpty() ? QStringLiteral("Не проверен") : upper_first(label);
}

// checked_on: the check's date in display form.
QStringList detail_lines(const VerificationSummary &summary, const QString &checked_on, bool with_evidence) {
    // The status line is always present, and so is the evidence line when asked for; the other
    // lines disappear when their value is blank. The INN tooltip is built without the evidence
    // line.
    QStringList lines{QStringLiteral("Статус: ") + check_label(summary)};
    const auto add = [&lines](const QString &prefix, const QString &value) {
        const QString text = value.trimmed();
        if (!text.isEmpty())
            lines.append(prefix + text);
    };
    add(QStringLiteral("Дата проверки: "), checked_on);
    add(QStringLiteral("Режим: "), summary.mode_label);
    add(QStringLiteral("Источник: "), summary.source_text);
    if (with_evidence) {
        const QString file_name = summary.evidence_file_name.trimmed();
        QString presence = QStringLiteral("нет");
        if (summary.has_evidence)
            presence = file_name.isEmpty() ? QStringLiteral("есть") : QStringLiteral("есть: ") + file_name;
        lines.append(QStringLiteral("Доказательство: ") + presence);
    }
    add(QStringLiteral("Комментарий: "), summary.result_text);
    add(QStringLiteral("Следующий шаг: "), summary.next_step_hint);
    return lines;
}

// The term of a patent by the status and priority its deadline stands at: the thresholds
// that regeneration stores.
QString patent_term_of(const DeadlineStatusPriority &state) {
    // Order matters: expiry is decided by status alone, and priority is looked at only for an
    // active deadline. Critical, high and medium priority all count as expiring soon, and any
    // remaining priority as active. A status that is neither expired nor active gives the empty
    // term.
    if (state.status == DEADLINE_STATUS_EXPIRED)
        return kExpired;
    if (state.status != DEADLINE_STATUS_ACTIVE)
        return QString();
    const QString &priority = state.priority;
    if (priority == DEADLINE_PRIORITY_HIGH || priority == DEADLINE_PRIORITY_MEDIUM ||
        priority == DEADLINE_PRIORITY_CRITICAL)
        return kExpiringSoon;
    return kActive;
}

// By the days left until the patent's date.
QString patent_term_for_days_left(qint64 days_left) { return patent_term_of(deadline_status_for_days_left(days_left)); }

// The term of the patent deadline as it runs today; empty when it does not run (the user
// marked it done).
QString patent_deadline_status_of(const SnapshotPatentTerm *deadline, const std::optional<QDate> &expires_on,
                                  const QDate &today_date) {
    if (!deadline)
        return QString();
    // The stored status and priority are passed on together with the date and today, so the term
    // is worked out for today and not simply read from the record. No state means that the
    // deadline is not running, and the empty text then lets build_row fall back to the expiration
    // date.
    const std::optional<DeadlineStatusPriority> state = running_patent_deadline_state(
        text_of(deadline->status), text_of(deadline->priority), expires_on, today_date);
    return state ? patent_term_of(*state) : QString();
}

// An expired or soon expiring term has wording of its own without a date; an active one has not
// and then gives the empty text. Without any term the bare date is returned.
QString patent_deadline_label_of(const QString &status, const QString &date) {
    if (status == kExpired)
        return date.isEmpty() ? QStringLiteral("Истёк") : QStringLiteral("Истёк: ") + date;
    if (status == kExpiringSoon)
        return date.isEmpty() ? QStringLiteral("Истекает скоро") : QStringLiteral("Истекает скоро: ") + date;
    if (status == kActive && !date.isEmpty())
        return QStringLiteral("Действует до ") + date;
    return date;
}

// The three parts of the one-line check summary.
QString short_check_status(const VerificationSummary &summary, bool not_required, bool evidence_suffix) {
    // "не требуется" replaces whatever the summary says, but the evidence suffix is still added
    // when evidence exists.
    QString status;
    if (not_required) {
        status = QStringLiteral("не требуется");
    } else {
        status = summary.status_label_for_ui.trimmed();
        if (status.isEmpty())
            status = summary.normalized_status_label.trimmed();
        if (status.isEmpty())
            status = QStringLiteral("не проверен");
    }
    if (evidence_suffix && summary.has_evidence)
        status += QStringLiteral(", док-во");
    return status;
}

// Severity is decided in passes over all relevant checks, not check by check. A single unchecked
// field gives danger; only when all are checked does a needed recheck give warning, and only then
// do the results count. So an RKL result "найден" that needs a recheck gives warning, while the
// same result without one gives danger. The patent takes part only when the row requires it, so
// that flag and the summaries have to be set first.
QString verification_tone_of(const RegistryRow &row) {
    QList<const VerificationSummary *> relevant{&row.inn_verification_summary, &row.rkl_verification_summary};
    if (row.requires_patent_verification)
        relevant.append(&row.patent_verification_summary);
    for (const VerificationSummary *summary : relevant) {
        if (!summary->is_checked)
            return TONE_DANGER;
    }
    for (const VerificationSummary *summary : relevant) {
        if (summary->needs_recheck)
            return TONE_WARNING;
    }
    const QString &inn_label = row.inn_verification_summary.normalized_status_label;
    if (inn_label == kNotFound)
        return TONE_DANGER;
    if (inn_label == kInfo)
        return TONE_WARNING;
    if (row.rkl_verification_summary.normalized_status_label == kFound)
        return TONE_DANGER;
    if (row.requires_patent_verification) {
        const QString &patent_label = row.patent_verification_summary.normalized_status_label;
        if (patent_label == kNotFound || patent_label == kInvalid)
            return TONE_DANGER;
    }
    return TONE_SUCCESS;
}

// Joins position and hire date, leaving out what is missing. The employment status is used only
// when both are empty, and no employment gives the empty text.
QString latest_activity_of(const SnapshotEmployment *employment) {
    if (!employment)
        return QString();
    QStringList parts;
    const QString position = trimmed_text(employment->position);
    const QString hire_date = display_date(parse_date_value(employment->hire_date));
    if (!position.isEmpty())
        parts.append(position);
    if (!hire_date.isEmpty())
        parts.append(hire_date);
    if (parts.isEmpty())
        return text_of(employment->status);
    return parts.join(QStringLiteral(" | "));
}

// A gap exists only when the patent rule applies, a check is stored, it has no evidence and its
// code is one of the decided outcomes. An unchecked patent is reported as unchecked instead. Reads
// only row fields, so it also works on a finished row.
bool patent_evidence_missing(const RegistryRow &row) {
    const QString &code = row.patent_verification_result_code;
    return patent_rule(row.legal_status, row.document_state) && row.patent_verification_present &&
           !row.patent_verification_has_evidence &&
           (code == kPatentValid || code == kPatentInvalid || code == kPatentNotFound);
}

// The RKL check applies to every employee, so no rule is tested here, unlike for the patent.
bool rkl_evidence_missing(const RegistryRow &row) {
    const QString &code = row.rkl_verification_result_code;
    return row.rkl_verification_present && !row.rkl_verification_has_evidence &&
           (code == kRklFound || code == kRklNotFound);
}

// The preferred employment: an active record first, then the latest hire date (as text),
// then the highest id.
using EmploymentRank = std::tuple<bool, QString, qint64>;

// The tuple compares from left to right. An active record hired 2020-01-01 therefore beats an
// inactive one from 2024-01-01, because true is greater than false. Text order equals calendar
// order for dates written yyyy-MM-dd, and an empty date ranks lowest.
EmploymentRank employment_rank(const SnapshotEmployment &record) {
    return {text_of(record.status).trimmed().toLower() == kStatusActive, text_of(record.hire_date),
            record.id.toLongLong()};
}

// The derived problem data without the row itself, so that build_row can ask for the labels
// without copying a large RowSources target.
struct ProblemKeys {
    QStringList labels;
    QString tone;
    QStringList missing_key_fields;
    bool has_missing_verifications = false;
    bool has_stale_verifications = false;
    bool has_attachment_problems = false;
};

// The problem keys of a row; the row itself is not copied. employee: where the key fields
// are read, the row's employee record unless given.
ProblemKeys problem_keys_of(const RegistryRow &row, const QVariantMap *employee = nullptr) {
    ProblemKeys problem;
    const bool patent_required = patent_rule(row.legal_status, row.document_state);
    const bool patent_evidence_gap = patent_evidence_missing(row);
    const bool rkl_evidence_gap = rkl_evidence_missing(row);

    // The parameter exists for build_row: rows built for figures carry no employee_record, and
    // every key field would look missing if it were read from there. A field of blanks counts as
    // missing.
    for (const auto &[field, label] : EmployeeRegistryService::KEY_FIELD_LABELS) {
        if (record_text(employee ? *employee : row.employee_record, field).trimmed().isEmpty())
            problem.missing_key_fields.append(label);
    }
    const bool key_field_missing = !problem.missing_key_fields.isEmpty();

    QStringList &labels = problem.labels;
    if (!row.inn_verification_present)
        labels.append(QStringLiteral("ИНН не проверен"));
    // At most one of these labels is added, the first that applies. A needed recheck hides the
    // stored result, so an old "patent_invalid" is not reported as invalid until it has been
    // checked again.
    if (patent_required) {
        if (!row.patent_verification_present)
            labels.append(QStringLiteral("Патент не проверен"));
        else if (row.patent_verification_requires_recheck)
            labels.append(QStringLiteral("Патент требует повторной проверки"));
        else if (row.patent_verification_result_code == kPatentInvalid)
            labels.append(QStringLiteral("Патент недействителен"));
        else if (row.patent_verification_result_code == kPatentNotFound)
            labels.append(QStringLiteral("Патент не найден"));
    }
    // The same precedence as for the patent: not checked, then recheck, then the result. Being
    // found in the register is the problem here, so "rkl_not_found" adds nothing.
    if (!row.rkl_verification_present)
        labels.append(QStringLiteral("РКЛ не проверен"));
    else if (row.rkl_verification_requires_recheck)
        labels.append(QStringLiteral("РКЛ требует повторной проверки"));
    else if (row.rkl_verification_result_code == kRklFound)
        labels.append(QStringLiteral("РКЛ: найден"));
    if (row.patent_deadline_status == kExpired)
        labels.append(QStringLiteral("Патент истёк"));
    else if (row.patent_deadline_status == kExpiringSoon)
        labels.append(QStringLiteral("Патент истекает скоро"));
    if (patent_evidence_gap)
        labels.append(QStringLiteral("Нет доказательства по проверке патента"));
    if (rkl_evidence_gap)
        labels.append(QStringLiteral("Нет доказательства по проверке РКЛ"));
    // Overdue deadlines hide critical ones, and a missing attachment below hides the missing
    // photo, so each pair contributes one label.
    if (row.deadline_overdue_count > 0)
        labels.append(QStringLiteral("Есть просроченные сроки"));
    else if (row.deadline_critical_count > 0)
        labels.append(QStringLiteral("Есть критические сроки"));
    if (row.attachments_count <= 0)
        labels.append(QStringLiteral("Нет вложений"));
    else if (!row.has_primary_photo)
        labels.append(QStringLiteral("Нет фото"));
    if (key_field_missing)
        labels.append(QStringLiteral("Неполные ключевые данные"));

    const bool attachment_gap = row.attachments_count <= 0 || !row.has_primary_photo;
    // The tone is worked out from the row fields rather than from the labels. All danger causes
    // are tested before any warning cause, so one missing key field gives danger even if the rest
    // only deserves a warning. A missing attachment or photo alone gives warning.
    if (row.deadline_overdue_count > 0 || row.patent_deadline_status == kExpired || key_field_missing ||
        !row.inn_verification_present || !row.rkl_verification_present ||
        (patent_required && !row.patent_verification_present) || row.rkl_verification_result_code == kRklFound ||
        (patent_required && (row.patent_verification_result_code == kPatentInvalid ||
                             row.patent_verification_result_code == kPatentNotFound)))
        problem.tone = TONE_DANGER;
    else if (row.inn_verification_stale || row.patent_verification_requires_recheck ||
             row.rkl_verification_requires_recheck || row.patent_deadline_status == kExpiringSoon ||
             row.deadline_critical_count > 0 || patent_evidence_gap || rkl_evidence_gap || attachment_gap)
        problem.tone = TONE_WARNING;
    else
        problem.tone = TONE_SUCCESS;

    // Missing means that no check is stored; the stale flag below covers checks that are stored
    // but need repeating.
    problem.has_missing_verifications = !row.inn_verification_present ||
                                        (patent_required && !row.patent_verification_present) ||
                                        !row.rkl_verification_present;
    problem.has_stale_verifications =
        row.inn_verification_stale || row.patent_verification_requires_recheck || row.rkl_verification_requires_recheck;
    problem.has_attachment_problems = attachment_gap;
    return problem;
}

// Whether an employee of this status is operational, each status text judged once.
bool is_operational(QHash<QString, bool> &known, const QVariant &status) {
    // The map belongs to the caller and lives for one pass over the employees, so each distinct
    // status text is passed to the service once.
    return once_per_text(known, status, [](const QVariant &value) {
        return EmployeeRegistryService::is_operational_employee_status(value);
    });
}

// The evidence column of a row whose check summaries are set.
void fill_evidence_column(RegistryRow &row, bool patent_required) {
    const VerificationSummary &patent = row.patent_verification_summary;
    const VerificationSummary &rkl = row.rkl_verification_summary;
    struct EvidenceItem {
        QString title;
        bool has_evidence;
        QString file_name;
    };
    QList<EvidenceItem> evidence_items;
    {
        const QString &code = patent.result_code;
        const QString &label = patent.normalized_status_label;
        if (patent_required && (code == kPatentValid || code == kPatentInvalid || code == kPatentNotFound ||
                                label == kNotFound || label == kValid || label == kInvalid))
            evidence_items.append({kTitlePatent, patent.has_evidence, patent.evidence_file_name.trimmed()});
    }
    {
        const QString &code = rkl.result_code;
        const QString &label = rkl.normalized_status_label;
        if (code == kRklFound || code == kRklNotFound || label == kFound || label == kNotFound)
            evidence_items.append({kTitleRkl, rkl.has_evidence, rkl.evidence_file_name.trimmed()});
    }
    // Without a decided outcome there is nothing to prove, and the label says so instead of
    // reporting missing evidence.
    if (evidence_items.isEmpty()) {
        row.evidence_registry_label = QStringLiteral("Не требуется");
        row.evidence_registry_tooltip = QStringLiteral("По текущим результатам проверки доказательства не требуются.");
        return;
    }
    int with_evidence = 0;
    QStringList lines;
    for (const EvidenceItem &item : evidence_items) {
        if (item.has_evidence) {
            ++with_evidence;
            lines.append(item.title + QStringLiteral(": есть") +
                         (item.file_name.isEmpty() ? QString() : QStringLiteral(": ") + item.file_name));
        } else {
            lines.append(item.title + QStringLiteral(": нет"));
        }
    }
    // With both a patent and an RKL result listed, evidence for two gives "Есть", for one
    // "Частично" and for none "Нет". With a single item the middle case cannot occur.
    if (with_evidence == evidence_items.size())
        row.evidence_registry_label = QStringLiteral("Есть");
    else if (with_evidence > 0)
        row.evidence_registry_label = QStringLiteral("Частично");
    else
        row.evidence_registry_label = QStringLiteral("Нет");
    row.evidence_registry_tooltip = lines.join(kLineBreak);
}

} // namespace

QString employee_display_name(const QVariant &last_name, const QVariant &first_name, const QVariant &middle_name,
                              qint64 id) {
    QStringList parts;
    for (const QVariant *part : {&last_name, &first_name, &middle_name}) {
        const QString text = trimmed_text(*part);
        if (!text.isEmpty())
            parts.append(text);
    }
    // The fallback keeps a nameless employee visible and distinguishable: with id 17 the name is
    // "Работник #17".
    if (parts.isEmpty())
        return QStringLiteral("Работник #%1").arg(id);
    return parts.join(u' ');
}

QVariantMap check_form_of(const SnapshotEmployee &employee) {
    static const QString kId = QStringLiteral("id");
    QVariantMap form;
    bool id_placed = false;
    // Filled in key order at its end: the columns are sorted, and "id" goes among them.
    for (const auto &[name, member] : SnapshotEmployee::columns()) {
        // "id" is placed before the first column name that sorts after it; "inn" is such a name,
        // as 'd' is less than 'n'. Inserting at the end is cheap only while keys arrive in
        // ascending order, so columns() has to stay sorted.
        if (!id_placed && kId < name) {
            form.insert(form.cend(), kId, employee.id);
            id_placed = true;
        }
        form.insert(form.cend(), name, employee.*member);
    }
    // Covers the case that every column name sorts before "id".
    if (!id_placed)
        form.insert(form.cend(), kId, employee.id);
    return form;
}

// Takes only the threshold and the current time from the given context; the remaining part, the
// memory, starts empty and fills up during use.
RegistryRowBuilder::RegistryRowBuilder(const FieldVerificationService &verification, const QDate &today,
                                       const VerificationStateContext &context)
    : m_verification(verification), m_today(today), m_context{context.threshold_days, context.now, {}} {}

// Written out so that the memory is not copied: each copy starts with an empty one. build_rows
// relies on this when it makes a builder for each part.
RegistryRowBuilder::RegistryRowBuilder(const RegistryRowBuilder &other)
    : m_verification(other.m_verification), m_today(other.m_today),
      m_context{other.m_context.threshold_days, other.m_context.now, {}} {}

// Joins the snapshot by employee id in one pass over the employments and one over the employees,
// instead of searching the lists for each row. The result keeps the snapshot's employee order and
// points into its records, so the snapshot must neither be changed nor destroyed while the sources
// are in use.
QList<RowSources> RegistryRowBuilder::sources_of(const RegistrySnapshot &snapshot, bool include_inactive,
                                                 bool with_employment) {
    QHash<qint64, qsizetype> preferred; // employee id -> index into the employment records
    QHash<qint64, EmploymentRank> preferred_rank;
    if (with_employment)
        preferred.reserve(snapshot.employments.size());
    for (qsizetype i = 0; with_employment && i < snapshot.employments.size(); ++i) {
        const SnapshotEmployment &employment = snapshot.employments.at(i);
        // An employment without a usable employee id belongs to no row and is passed over.
        const std::optional<qint64> owner = record_id(employment.employee_id);
        if (!owner)
            continue;
        EmploymentRank rank = employment_rank(employment);
        const auto found = preferred_rank.constFind(*owner);
        // The rank kept beside the index saves computing it again for each comparison. The
        // comparison is strict, so of two equal ranks the first record stays.
        if (found == preferred_rank.constEnd() || *found < rank) {
            preferred.insert(*owner, i);
            preferred_rank.insert(*owner, std::move(rank));
        }
    }

    QList<RowSources> sources;
    sources.reserve(snapshot.employees.size());
    // The statuses repeat: each is judged once.
    QHash<QString, bool> operational;
    for (const SnapshotEmployee &employee : snapshot.employees) {
        if (!include_inactive && !is_operational(operational, employee.status))
            continue;
        // Filled in place. The pointers stay unset when nothing is found, and build_row handles
        // each of these cases; the counts come by value, default-constructed for an employee
        // without an entry.
        RowSources &in = sources.emplace_back();
        in.employee = &employee;
        if (const auto found = preferred.constFind(employee.id); found != preferred.constEnd())
            in.employment = &snapshot.employments.at(*found);
        if (const auto found = snapshot.checks.constFind(employee.id); found != snapshot.checks.constEnd())
            in.checks = &*found;
        in.deadlines = snapshot.deadline_counts.value(employee.id);
        if (const auto found = snapshot.patent_terms.constFind(employee.id); found != snapshot.patent_terms.constEnd())
            in.patent_term = &*found;
        in.attachments = snapshot.attachment_counts.value(employee.id);
    }
    return sources;
}

// Joins, sorts and fills, in that order. The returned rows are sorted by name, whatever order the
// snapshot had.
QList<RegistryRow> RegistryRowBuilder::build_rows(const RegistrySnapshot &snapshot, bool include_inactive,
                                                  RowContent content, const RegistrySnapshotReader &reader) const {
    const QList<RowSources> sources = sources_of(snapshot, include_inactive);
    // Rows are built straight into their order (lower-cased full name, lower-cased employer
    // name, id), so that the large rows are never moved afterwards.
    struct Entry {
        qsizetype index;
        qint64 id;
        QString name_key;
        QString employer_key;
    };
    // Only these light entries are moved during sorting; index leads back to the source of each
    // row.
    QList<Entry> order;
    order.reserve(sources.size());
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const SnapshotEmployee &employee = *sources.at(i).employee;
        // The key uses the display name, so a nameless employee is sorted by the fallback text
        // with the number.
        Entry entry{i, employee.id,
                    employee_display_name(employee.last_name, employee.first_name, employee.middle_name, employee.id)
                        .toLower(),
                    QString()};
        // Without an employment the key stays empty, which places the row before those of the same
        // name that have an employer.
        if (const SnapshotEmployment *employment = sources.at(i).employment)
            entry.employer_key = trimmed_text(employment->employer_name).toLower();
        order.append(std::move(entry));
    }
    // The id settles full ties; std::sort does not keep the order of equal elements, so rows could
    // otherwise change places between runs. The comparison goes by character code and not by
    // language rules: "ё" sorts after "я".
    std::sort(order.begin(), order.end(), [](const Entry &a, const Entry &b) {
        if (const int c = a.name_key.compare(b.name_key); c != 0)
            return c < 0;
        if (const int c = a.employer_key.compare(b.employer_key); c != 0)
            return c < 0;
        return a.id < b.id;
    });
    // Rows per part below which a thread costs more than it saves.
    constexpr qsizetype kRowsPerPart = 64;
    // All rows exist before the parts start, and data() detaches the list once, here. The parts
    // then write through the plain pointer into separate ranges, which avoids the detach check of
    // a shared list on several threads.
    QList<RegistryRow> rows(order.size());
    RegistryRow *const built = rows.data();
    reader.for_each_part(order.size(), kRowsPerPart, [&](qsizetype, qsizetype begin, qsizetype end) {
        // Each part keeps its own memory of the check times it has read.
        const RegistryRowBuilder part(*this);
        // as_const prevents a detach of the shared lists while parts read them. Position i is both
        // the sorted place and the target row; the index in the entry selects the source.
        for (qsizetype i = begin; i < end; ++i)
            part.build_row(built[i], std::as_const(sources).at(std::as_const(order).at(i).index), content);
    });
    return rows;
}

// Needs a row that carries employee_record with the key fields, as Full and Shown rows do;
// otherwise all key fields would be reported missing. The keys are moved into the result, and
// summary and count are taken from the moved labels, so these three always agree.
ProblemRow RegistryRowBuilder::build_problem_row(const RegistryRow &row) {
    ProblemRow problem(row);
    ProblemKeys keys = problem_keys_of(row);
    problem.problem_labels = std::move(keys.labels);
    problem.problem_summary = problem.problem_labels.join(QStringLiteral("; "));
    problem.problem_count = int(problem.problem_labels.size());
    problem.problem_tone = std::move(keys.tone);
    problem.missing_key_fields = std::move(keys.missing_key_fields);
    problem.has_missing_verifications = keys.has_missing_verifications;
    problem.has_stale_verifications = keys.has_stale_verifications;
    problem.has_attachment_problems = keys.has_attachment_problems;
    return problem;
}

// Expects a fresh row: fields that the chosen content does not cover are left as they came. The
// tones are worked out for figures as well, since counts depend on them, whereas labels, tooltips
// and dates are skipped.
void RegistryRowBuilder::build_row(RegistryRow &row, const RowSources &in, RowContent content) const {
    // A shared empty set stands in when an employee has no stored checks, so the lookups below
    // need no null test.
    static const CurrentChecks kNoChecks;
    const SnapshotEmployee &person = *in.employee;
    // The form data the check states are read from.
    const QVariantMap employee = check_form_of(person);
    const CurrentChecks &stored = in.checks ? *in.checks : kNoChecks;
    const FieldVerificationService &verification = m_verification;
    const VerificationStateContext &check_context = m_context;
    const QDate &today_date = m_today;
    // Full and Shown differ only in how much of the employee record they keep; all display texts
    // are built for both.
    const bool full = content == RowContent::Full || content == RowContent::Shown;

    // 1. Names, employment, document.
    row.id = person.id;
    row.employee_status = trimmed_text(person.status);
    row.legal_status = trimmed_text(person.legal_status);
    // Figures skip names and employment. An id that is absent or unreadable becomes 0.
    if (content != RowContent::Figures) {
        row.full_name = employee_display_name(person.last_name, person.first_name, person.middle_name, person.id);
        if (in.employment) {
            row.employer_id = record_id(in.employment->employer_id).value_or(0);
            row.location_id = record_id(in.employment->location_id).value_or(0);
            row.employment_record_id = record_id(in.employment->id).value_or(0);
            row.employer_name = trimmed_text(in.employment->employer_name);
            row.location_name = trimmed_text(in.employment->location_name);
        }
    }
    // Follows legal_status, which it reads, and precedes the patent rule, which reads both.
    row.document_state = document_state_of(person, row.legal_status);
    if (content == RowContent::Full) {
        row.employee_record = person.record;
    } else if (content == RowContent::Shown) {
        // Only the key fields are kept, enough for problem_keys_of to work on the row later.
        for (const auto &key_field : EmployeeRegistryService::KEY_FIELD_LABELS)
            row.employee_record.insert(key_field.first, employee.value(key_field.first));
    }

    // 2. Patent rule.
    row.requires_patent_verification = patent_rule(row.legal_status, row.document_state);
    const bool patent_required = row.requires_patent_verification;

    // 3. Check states; for the figures their flags alone.
    const auto summary_of = [&](const QString &field, const CurrentCheck *check) {
        if (content == RowContent::Figures)
            return verification.get_summary_flags(field, employee, check, check_context);
        return verification.build_summary(field, verification.get_display_state(field, employee, check, check_context));
    };
    // A null pointer means that no check is stored for the field; it is still handed to the
    // service, which supplies the summary for that case.
    const CurrentCheck *stored_patent = find_current_check(stored, kPatent);
    const CurrentCheck *stored_rkl = find_current_check(stored, kRkl);
    row.patent_verification_summary = summary_of(kPatent, stored_patent);
    row.rkl_verification_summary = summary_of(kRkl, stored_rkl);
    const VerificationSummary &patent = row.patent_verification_summary;
    const VerificationSummary &rkl = row.rkl_verification_summary;
    // Presence comes from the stored record and not from is_checked in the summary. The problem
    // labels use presence, the column tones use is_checked.
    row.patent_verification_present = stored_patent != nullptr;
    row.rkl_verification_present = stored_rkl != nullptr;
    row.patent_verification_stale = patent.is_stale;
    row.rkl_verification_stale = rkl.is_stale;
    row.patent_verification_result_code = patent.result_code;
    row.rkl_verification_result_code = rkl.result_code;
    row.patent_verification_status_label = patent.normalized_status_label;
    row.rkl_verification_status_label = rkl.normalized_status_label;
    row.patent_verification_requires_recheck = patent.needs_recheck;
    row.rkl_verification_requires_recheck = rkl.needs_recheck;
    row.patent_verification_has_evidence = patent.has_evidence;
    row.rkl_verification_has_evidence = rkl.has_evidence;
    // Rows for checks end after patent and RKL; the INN summary and everything below keep their
    // initial values, including tones and the problem flag.
    if (content == RowContent::Checks)
        return;

    const CurrentCheck *stored_inn = find_current_check(stored, kInn);
    row.inn_verification_summary = summary_of(kInn, stored_inn);
    const VerificationSummary &inn = row.inn_verification_summary;
    row.inn_verification_present = stored_inn != nullptr;
    row.inn_verification_stale = inn.is_stale;
    // Each check date is read once; the columns, tooltips and the latest check share it.
    std::optional<QDate> inn_checked_on;
    std::optional<QDate> patent_checked_on;
    std::optional<QDate> rkl_checked_on;
    if (full) {
        inn_checked_on = parse_date_value(inn.verified_at);
        patent_checked_on = parse_date_value(patent.verified_at);
        rkl_checked_on = parse_date_value(rkl.verified_at);
        row.inn_verified_at_label = display_date(inn_checked_on);
        row.patent_verified_at_label = display_date(patent_checked_on);
        row.rkl_verified_at_label = display_date(rkl_checked_on);
    }

    // 4. Patent deadline and expiration.
    const std::optional<QDate> deadline_expires_on =
        in.patent_term ? parse_date_value(in.patent_term->expiration_date) : std::nullopt;
    // Uses the date of the deadline record alone; the date in the employee's own record comes in
    // only through the expiration below.
    row.patent_deadline_status = patent_deadline_status_of(in.patent_term, deadline_expires_on, today_date);
    if (full)
        row.patent_deadline_label =
            patent_deadline_label_of(row.patent_deadline_status, display_date(deadline_expires_on));
    // The deadline record has priority and the employee's own date fills the gap. The text is kept
    // as stored, even when it turns out not to be a date.
    row.patent_expiration_date = in.patent_term ? trimmed_text(in.patent_term->expiration_date) : QString();
    if (row.patent_expiration_date.isEmpty())
        row.patent_expiration_date = trimmed_text(person.patent_expiry_date);
    const std::optional<QDate> expires_on = parse_date_value(row.patent_expiration_date);
    if (patent_required) {
        // A running deadline decides the term. Without one it follows from the days left, counted
        // from today and negative for a past date: a patent that ended yesterday gives -1. If
        // there is no readable date either, the status stays empty, which is treated as a warning
        // below.
        if (!row.patent_deadline_status.isEmpty()) {
            row.patent_expiration_status = row.patent_deadline_status;
        } else if (expires_on) {
            row.patent_expiration_status = patent_term_for_days_left(today_date.daysTo(*expires_on));
        }
    }

    // 5. Indicators, tones, flags.
    row.deadline_overdue_count = in.deadlines.overdue_count;
    row.deadline_critical_count = in.deadlines.critical_count;
    row.attachments_count = in.attachments.attachments_count;
    row.has_primary_photo = in.attachments.primary_photo_count > 0;
    // Set for figures too, as it needs nothing but the counts.
    row.has_deadline_problems = row.deadline_overdue_count > 0 || row.deadline_critical_count > 0;
    if (full) {
        // The worse group hides the other: two overdue and three critical deadlines show
        // "Просрочено: 2" with the danger tone.
        if (row.deadline_overdue_count > 0)
            row.deadline_indicator = QStringLiteral("Просрочено: %1").arg(row.deadline_overdue_count);
        else if (row.deadline_critical_count > 0)
            row.deadline_indicator = QStringLiteral("Критично: %1").arg(row.deadline_critical_count);
        else
            row.deadline_indicator = QStringLiteral("OK");
        row.deadline_tone = row.deadline_overdue_count > 0
                                ? TONE_DANGER
                                : (row.deadline_critical_count > 0 ? TONE_WARNING : TONE_SUCCESS);
        // Gives for example "ИНН: найден | Патент: не требуется | РКЛ: не найден, док-во". The INN
        // part is never given the evidence suffix.
        row.verification_indicator =
            QStringList{kTitleInn + QStringLiteral(": ") + short_check_status(inn, false, false),
                        kTitlePatent + QStringLiteral(": ") + short_check_status(patent, !patent_required, true),
                        kTitleRkl + QStringLiteral(": ") + short_check_status(rkl, false, true)}
                .join(QStringLiteral(" | "));
        // Placed after the summaries and the patent flag, from which it is worked out.
        row.verification_tone = verification_tone_of(row);
        if (row.attachments_count <= 0)
            row.attachments_indicator = QStringLiteral("Нет");
        else if (row.has_primary_photo)
            row.attachments_indicator = QStringLiteral("%1 / фото").arg(row.attachments_count);
        else
            row.attachments_indicator = QString::number(row.attachments_count);
        // A missing photo is as much a warning as having no attachment; attachments alone never
        // give danger.
        row.attachments_tone = row.attachments_count >= 1 && row.has_primary_photo ? TONE_SUCCESS : TONE_WARNING;
        row.latest_activity = latest_activity_of(in.employment);
        row.has_verification_problems = is_alert_tone(row.verification_tone);
    }

    // 6. Check columns, evidence label, patent term, latest check.
    const QString employee_inn = trimmed_text(person.inn);
    // An empty INN in the employee's record outranks any stored check, so an earlier successful
    // check cannot colour the column green.
    if (employee_inn.isEmpty()) {
        row.inn_registry_tone = TONE_DANGER;
        if (full)
            row.inn_registry_label = QStringLiteral("Нет ИНН");
    } else {
        // Same order as in the other check columns: unchecked, recheck, result. An informational
        // result counts as a warning, and any other finished result except "не найден" as success.
        if (!inn.is_checked)
            row.inn_registry_tone = TONE_DANGER;
        else if (inn.needs_recheck || inn.normalized_status_label == kInfo)
            row.inn_registry_tone = TONE_WARNING;
        else if (inn.normalized_status_label == kNotFound)
            row.inn_registry_tone = TONE_DANGER;
        else
            row.inn_registry_tone = TONE_SUCCESS;
        if (full)
            row.inn_registry_label = check_label(inn);
    }
    if (full) {
        // The first line says whether a number exists at all; the lines about the check follow
        // even when it does not.
        QStringList lines{employee_inn.isEmpty() ? QStringLiteral("ИНН не заполнен в карточке работника.")
                                                 : QStringLiteral("ИНН: ") + employee_inn};
        lines.append(detail_lines(inn, row.inn_verified_at_label, false));
        row.inn_registry_tooltip = lines.join(kLineBreak);
    }

    // The meaning of the result is reversed compared with the INN: being found in the register is
    // danger, not being found is success. A finished check with any other label takes the tone of
    // its summary, limited to the known tones.
    if (!rkl.is_checked)
        row.rkl_registry_tone = TONE_DANGER;
    else if (rkl.needs_recheck)
        row.rkl_registry_tone = TONE_WARNING;
    else if (rkl.normalized_status_label == kFound)
        row.rkl_registry_tone = TONE_DANGER;
    else if (rkl.normalized_status_label == kNotFound)
        row.rkl_registry_tone = TONE_SUCCESS;
    else
        row.rkl_registry_tone = is_one_of_tones(rkl.ui_tone) ? rkl.ui_tone : TONE_WARNING;
    if (full) {
        row.rkl_registry_label = check_label(rkl);
        row.rkl_registry_tooltip = detail_lines(rkl, row.rkl_verified_at_label, true).join(kLineBreak);
    }

    // The column is green without a patent requirement, so it cannot raise the overall tone; the
    // same applies to the expiration column below.
    if (!patent_required) {
        row.patent_registry_tone = TONE_SUCCESS;
        if (full) {
            row.patent_registry_label = QStringLiteral("Не требуется");
            row.patent_registry_tooltip =
                QStringLiteral("Проверка патента не требуется для текущего правового статуса.");
        }
    } else {
        const QString &label = patent.normalized_status_label;
        // An expired term comes first, so even a valid check result cannot hide it. A term that
        // expires soon ranks below an unchecked patent but above the result, which means that a
        // valid patent about to expire shows a warning.
        if (row.patent_deadline_status == kExpired)
            row.patent_registry_tone = TONE_DANGER;
        else if (!patent.is_checked)
            row.patent_registry_tone = TONE_DANGER;
        else if (patent.needs_recheck || row.patent_deadline_status == kExpiringSoon)
            row.patent_registry_tone = TONE_WARNING;
        else if (label == kNotFound || label == kInvalid)
            row.patent_registry_tone = TONE_DANGER;
        else if (label == kValid)
            row.patent_registry_tone = TONE_SUCCESS;
        else
            row.patent_registry_tone = is_one_of_tones(patent.ui_tone) ? patent.ui_tone : TONE_WARNING;
        if (full) {
            // Mirrors the tone: expiry replaces the check's label here, while the tooltip still
            // starts with the real check status.
            row.patent_registry_label =
                row.patent_deadline_status == kExpired ? QStringLiteral("Истёк") : check_label(patent);
            QStringList lines = detail_lines(patent, row.patent_verified_at_label, true);
            // Always adds a line on the term, so missing data is visible as such.
            lines.append(row.patent_deadline_label.isEmpty()
                             ? QStringLiteral("Срок патента: нет данных")
                             : QStringLiteral("Срок патента: ") + row.patent_deadline_label);
            row.patent_registry_tooltip = lines.join(kLineBreak);
        }
    }

    if (full)
        fill_evidence_column(row, patent_required);

    // An unknown term counts as a warning rather than as success, because a required patent
    // without a date cannot be shown to be in force.
    if (!patent_required)
        row.patent_expiration_tone = TONE_SUCCESS;
    else if (row.patent_expiration_status == kExpired)
        row.patent_expiration_tone = TONE_DANGER;
    else if (row.patent_expiration_status == kExpiringSoon || row.patent_expiration_status.isEmpty())
        row.patent_expiration_tone = TONE_WARNING;
    else
        row.patent_expiration_tone = TONE_SUCCESS;
    if (full) {
        const QString expiration_display = display_date(expires_on);
        // The missing date is tested before the term, so every wording below it has a date to
        // show.
        if (!patent_required)
            row.patent_expiration_label = QStringLiteral("Не требуется");
        else if (expiration_display.isEmpty())
            row.patent_expiration_label = QStringLiteral("Нет данных о сроке");
        else if (row.patent_expiration_status == kExpired)
            row.patent_expiration_label = QStringLiteral("Истёк: ") + expiration_display;
        else if (row.patent_expiration_status == kExpiringSoon)
            row.patent_expiration_label = QStringLiteral("Истекает скоро: ") + expiration_display;
        else
            row.patent_expiration_label = QStringLiteral("Действует до ") + expiration_display;

        // Holds references only, into the title constants, the local dates and the labels in the
        // row; it is used inside this block while all of them are alive and unchanged.
        struct Checked {
            const QString &title;
            const std::optional<QDate> &date;
            const QString &display;
        };
        QList<Checked> relevant{{kTitleInn, inn_checked_on, row.inn_verified_at_label},
                                {kTitleRkl, rkl_checked_on, row.rkl_verified_at_label}};
        if (patent_required)
            relevant.append({kTitlePatent, patent_checked_on, row.patent_verified_at_label});
        QStringList lines;
        const Checked *latest = nullptr;
        for (const Checked &checked : relevant) {
            lines.append(checked.title + QStringLiteral(": ") +
                         (checked.date ? checked.display : QStringLiteral("нет даты")));
            // Strictly later, so with equal dates the check listed first stays: INN before RKL
            // before patent. INN on 10.03.2024, RKL on 12.03.2024 and patent on 12.03.2024 give
            // RKL. Checks without a date take no part but still get a line in the tooltip.
            if (checked.date && (!latest || *checked.date > *latest->date))
                latest = &checked;
        }
        row.last_verification_tooltip = lines.join(kLineBreak);
        row.last_verification_label = latest ? latest->display : QStringLiteral("Нет дат");
        row.last_verification_field_label = latest ? latest->title : QString();
    }

    // 7. Summary flags and the overall tone.
    row.has_missing_evidence = patent_evidence_missing(row) || rkl_evidence_missing(row);
    // Covers missing evidence alone and is never danger. It reads the flag set just above and is
    // read by the overall tone below.
    row.evidence_registry_tone = row.has_missing_evidence ? TONE_WARNING : TONE_SUCCESS;
    row.requires_recheck =
        row.inn_verification_stale || row.patent_verification_requires_recheck || row.rkl_verification_requires_recheck;
    row.patent_expiration_requires_attention = is_alert_tone(row.patent_expiration_tone);
    // Pointers to the four column tones, all final by now; a tone changed after this point would
    // not reach the overall tone unless it were set before the tests below.
    const QString *const column_tones[] = {&row.inn_registry_tone, &row.rkl_registry_tone, &row.patent_registry_tone,
                                           &row.patent_expiration_tone};
    const auto any_column_tone = [&column_tones](const QString &tone) {
        return std::any_of(std::begin(column_tones), std::end(column_tones),
                           [&tone](const QString *column) { return *column == tone; });
    };
    // The overall tone is the worst of its parts. One column with danger or one overdue deadline
    // is enough for danger, and any weaker sign gives warning. Verification_tone is not consulted,
    // since it is filled only for full rows and figures have to reach the same result.
    if (any_column_tone(TONE_DANGER) || row.deadline_overdue_count > 0)
        row.registry_attention_tone = TONE_DANGER;
    else if (row.deadline_critical_count > 0 || row.has_missing_evidence || row.requires_recheck ||
             row.attachments_count <= 0 || !row.has_primary_photo || any_column_tone(TONE_WARNING) ||
             row.evidence_registry_tone == TONE_WARNING)
        row.registry_attention_tone = TONE_WARNING;
    else
        row.registry_attention_tone = TONE_SUCCESS;
    row.requires_attention = is_alert_tone(row.registry_attention_tone);
    // Comes last because problem_keys_of reads the presence flags, terms, counts and evidence
    // fields set above. The form data is passed so that the key fields are found for every content
    // that gets this far, including figures without an employee record.
    row.is_problem_employee = !problem_keys_of(row, &employee).labels.isEmpty();
}
