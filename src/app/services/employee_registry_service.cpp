#include "services/employee_registry_service.h"

#include "services/date_utils.h"
#include "services/deadline_status.h"
#include "services/parallel_work.h"
#include "services/time_utils.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <future>
#include <limits>
#include <tuple>
#include <vector>

namespace {

const QString kInn = QStringLiteral("inn");
const QString kPatent = QStringLiteral("patent_number");
const QString kRkl = QStringLiteral("rkl_check");

const QString kTitleInn = QStringLiteral("ИНН");
const QString kTitlePatent = QStringLiteral("Патент");
const QString kTitleRkl = QStringLiteral("РКЛ");

const QString kExpired = QStringLiteral("expired");
const QString kExpiringSoon = QStringLiteral("expiring_soon");
const QString kActive = QStringLiteral("active");

const QString kStatusActive = QStringLiteral("активно");

const QString kNotFound = QStringLiteral("не найден");
const QString kFound = QStringLiteral("найден");
const QString kInfo = QStringLiteral("справочно");
const QString kValid = QStringLiteral("действителен");
const QString kInvalid = QStringLiteral("недействителен");

const QString kPatentValid = QStringLiteral("patent_valid");
const QString kPatentInvalid = QStringLiteral("patent_invalid");
const QString kPatentNotFound = QStringLiteral("patent_not_found");
const QString kRklFound = QStringLiteral("rkl_found");
const QString kRklNotFound = QStringLiteral("rkl_not_found");

const QString kLineBreak = QStringLiteral("\n");

constexpr int kCompactValueLength = 24;

QString trimmed_text(const QVariantMap &record, const QString &key) { return record_text(record, key).trimmed(); }

// DD.MM.YYYY, or the empty text without a date.
QString display_date(const std::optional<QDate> &date) {
    if (!date)
        return QString();
    const int year = date->year();
    if (year < 0 || year > 9999)
        return date->toString(QStringLiteral("dd.MM.yyyy"));
    const char16_t text[] = {
        char16_t(u'0' + date->day() / 10),   char16_t(u'0' + date->day() % 10),   u'.',
        char16_t(u'0' + date->month() / 10), char16_t(u'0' + date->month() % 10), u'.',
        char16_t(u'0' + year / 1000),        char16_t(u'0' + year / 100 % 10),    char16_t(u'0' + year / 10 % 10),
        char16_t(u'0' + year % 10)};
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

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
    QString text = QString(value).replace(u'|', u' ').simplified();
    if (text.isEmpty())
        return title;
    const QList<uint> code_points = text.toUcs4();
    if (code_points.size() > kCompactValueLength) {
        QString cut =
            QString::fromUcs4(reinterpret_cast<const char32_t *>(code_points.constData()), kCompactValueLength);
        while (!cut.isEmpty() && (cut.back() == u' ' || cut.back() == u'.' || cut.back() == u'-'))
            cut.chop(1);
        text = cut + QStringLiteral("…");
    }
    return title + QStringLiteral(": ") + text;
}

QString document_state_of(const QVariantMap &employee, const QString &legal_status) {
    const auto value_of = [&employee](const char *full_key, const char *number_key) {
        const QString full = trimmed_text(employee, QString::fromLatin1(full_key));
        return full.isEmpty() ? trimmed_text(employee, QString::fromLatin1(number_key)) : full;
    };
    const QList<QPair<QString, QString>> candidates = {
        {kTitlePatent, value_of("patent_full", "patent_number")},
        {QStringLiteral("РВП"), value_of("rvp_full", "rvp_number")},
        {QStringLiteral("ВНЖ"), value_of("vnzh_full", "vnzh_number")},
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

bool patent_rule(const QString &legal_status, const QString &document_state) {
    return legal_status.trimmed() == kTitlePatent || document_state.startsWith(kTitlePatent);
}

// The label of a check column.
QString check_label(const VerificationSummary &summary) {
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
QString patent_deadline_status_of(const QVariantMap *deadline, const std::optional<QDate> &expires_on,
                                  const QDate &today_date) {
    if (!deadline)
        return QString();
    const std::optional<DeadlineStatusPriority> state =
        running_patent_deadline_state(record_text(*deadline, QStringLiteral("status")),
                                      record_text(*deadline, QStringLiteral("priority")), expires_on, today_date);
    return state ? patent_term_of(*state) : QString();
}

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

QString latest_activity_of(const QVariantMap *employment) {
    if (!employment)
        return QString();
    QStringList parts;
    const QString position = trimmed_text(*employment, QStringLiteral("position"));
    const QString hire_date = display_date(parse_date_value(employment->value(QStringLiteral("hire_date"))));
    if (!position.isEmpty())
        parts.append(position);
    if (!hire_date.isEmpty())
        parts.append(hire_date);
    if (parts.isEmpty())
        return record_text(*employment, QStringLiteral("status"));
    return parts.join(QStringLiteral(" | "));
}

bool patent_evidence_missing(const RegistryRow &row) {
    const QString &code = row.patent_verification_result_code;
    return patent_rule(row.legal_status, row.document_state) && row.patent_verification_present &&
           !row.patent_verification_has_evidence &&
           (code == kPatentValid || code == kPatentInvalid || code == kPatentNotFound);
}

bool rkl_evidence_missing(const RegistryRow &row) {
    const QString &code = row.rkl_verification_result_code;
    return row.rkl_verification_present && !row.rkl_verification_has_evidence &&
           (code == kRklFound || code == kRklNotFound);
}

// The preferred employment: an active record first, then the latest hire date (as text),
// then the highest id.
using EmploymentRank = std::tuple<bool, QString, qint64>;

EmploymentRank employment_rank(const QVariantMap &record) {
    return {record_text(record, QStringLiteral("status")).trimmed().toLower() == kStatusActive,
            record_text(record, QStringLiteral("hire_date")), record.value(QStringLiteral("id")).toLongLong()};
}

bool check_mode_passes(const QString &mode, bool present, bool stale) {
    if (mode == QStringLiteral("Есть проверка"))
        return present;
    if (mode == QStringLiteral("Нет проверки"))
        return !present;
    if (mode == QStringLiteral("Устарела"))
        return stale;
    return true;
}

bool common_filter_passes(const RegistryRow &row, const RegistryFilters &filters) {
    if (filters.employer_id > 0 && row.employer_id != filters.employer_id)
        return false;
    if (filters.location_id > 0 && row.location_id != filters.location_id)
        return false;
    const QString status = filters.status.trimmed();
    if (!status.isEmpty() && row.employee_status.trimmed() != status)
        return false;
    const QString legal_status = filters.legal_status.trimmed();
    if (!legal_status.isEmpty() && row.legal_status.trimmed() != legal_status)
        return false;
    if (!check_mode_passes(filters.inn_verification, row.inn_verification_present, row.inn_verification_stale))
        return false;
    if (!check_mode_passes(filters.patent_verification, row.patent_verification_present, row.patent_verification_stale))
        return false;
    if (!check_mode_passes(filters.rkl_verification, row.rkl_verification_present, row.rkl_verification_stale))
        return false;

    if (filters.deadline_state == QStringLiteral("Просроченные") && row.deadline_overdue_count <= 0)
        return false;
    if (filters.deadline_state == QStringLiteral("Критические") && row.deadline_critical_count <= 0)
        return false;
    if (filters.deadline_state == QStringLiteral("Есть проблемы") && !row.has_deadline_problems)
        return false;

    if (filters.preset == QStringLiteral("Проблемные сотрудники") &&
        !(row.has_deadline_problems || row.has_verification_problems))
        return false;
    if (filters.preset == QStringLiteral("Без проверки") && row.inn_verification_present &&
        row.patent_verification_present && row.rkl_verification_present)
        return false;
    if (filters.preset == QStringLiteral("С истекающими сроками") && !row.has_deadline_problems)
        return false;
    if (filters.preset == QStringLiteral("Архив") && row.employee_status != QStringLiteral("Архив"))
        return false;

    const QString search = filters.search_text.trimmed().toLower();
    if (!search.isEmpty()) {
        const QString haystack =
            QStringList{row.full_name, row.employer_name, row.location_name, row.document_state, row.latest_activity}
                .join(u' ')
                .toLower();
        if (!haystack.contains(search))
            return false;
    }
    return true;
}

bool problem_filter_passes(const ProblemRow &row, const QString &problem_filter) {
    const QString filter = problem_filter.trimmed();
    if (filter == QStringLiteral("Без проверки"))
        return row.has_missing_verifications;
    if (filter == QStringLiteral("Истекают сроки"))
        return row.deadline_critical_count > 0 || row.patent_deadline_status == kExpiringSoon;
    if (filter == QStringLiteral("Просрочено"))
        return row.deadline_overdue_count > 0 || row.patent_deadline_status == kExpired;
    if (filter == QStringLiteral("Без вложений"))
        return row.has_attachment_problems;
    if (filter == QStringLiteral("Устаревшие проверки"))
        return row.has_stale_verifications;
    return true;
}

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

    for (const auto &[field, label] : EmployeeRegistryService::KEY_FIELD_LABELS) {
        if (trimmed_text(employee ? *employee : row.employee_record, field).isEmpty())
            problem.missing_key_fields.append(label);
    }
    const bool key_field_missing = !problem.missing_key_fields.isEmpty();

    QStringList &labels = problem.labels;
    if (!row.inn_verification_present)
        labels.append(QStringLiteral("ИНН не проверен"));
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

    problem.has_missing_verifications = !row.inn_verification_present ||
                                        (patent_required && !row.patent_verification_present) ||
                                        !row.rkl_verification_present;
    problem.has_stale_verifications =
        row.inn_verification_stale || row.patent_verification_requires_recheck || row.rkl_verification_requires_recheck;
    problem.has_attachment_problems = attachment_gap;
    return problem;
}

struct RowInputs {
    const QVariantMap *employee = nullptr; // the whole record
    const QVariantMap *view = nullptr;     // the columns the row reads
    QString full_name;
    const QVariantMap *employment = nullptr;
    const CurrentChecks *stored = nullptr;
    DeadlineSummary deadlines;
    const QVariantMap *patent_deadline = nullptr;
    AttachmentSummary attachments;
};

// checks_only: the row up to the patent and RKL check states (step 3), what deadline
// generation reads; the INN check and the check dates are left empty.
// The row is filled in place (a fresh one): the rows are large, and never moved afterwards.
void build_row(RegistryRow &row, const FieldVerificationService &verification, const RowInputs &in,
               const QDate &today_date, const VerificationStateContext &check_context, bool checks_only) {
    static const CurrentChecks kNoChecks;
    const QVariantMap &employee = *in.view;
    const CurrentChecks &stored = in.stored ? *in.stored : kNoChecks;

    // 1. Names, employment, document.
    row.id = employee.value(QStringLiteral("id")).toLongLong();
    row.full_name = in.full_name;
    row.employee_status = trimmed_text(employee, QStringLiteral("status"));
    row.legal_status = trimmed_text(employee, QStringLiteral("legal_status"));
    if (in.employment) {
        row.employer_id = record_id(*in.employment, QStringLiteral("employer_id")).value_or(0);
        row.location_id = record_id(*in.employment, QStringLiteral("location_id")).value_or(0);
        row.employment_record_id = record_id(*in.employment, QStringLiteral("id")).value_or(0);
        row.employer_name = trimmed_text(*in.employment, QStringLiteral("employer_name"));
        row.location_name = trimmed_text(*in.employment, QStringLiteral("location_name"));
    }
    row.document_state = document_state_of(employee, row.legal_status);
    row.employee_record = *in.employee;

    // 2. Patent rule.
    row.requires_patent_verification = patent_rule(row.legal_status, row.document_state);
    const bool patent_required = row.requires_patent_verification;

    // 3. Check states.
    const CurrentCheck *stored_patent = find_current_check(stored, kPatent);
    const CurrentCheck *stored_rkl = find_current_check(stored, kRkl);
    VerificationDisplayState patent_state = verification.get_display_state(kPatent, employee, stored_patent, check_context);
    VerificationDisplayState rkl_state = verification.get_display_state(kRkl, employee, stored_rkl, check_context);
    row.patent_verification_summary = verification.build_summary(kPatent, patent_state);
    row.rkl_verification_summary = verification.build_summary(kRkl, rkl_state);
    const VerificationSummary &patent = row.patent_verification_summary;
    const VerificationSummary &rkl = row.rkl_verification_summary;
    row.patent_verification_present = stored_patent != nullptr;
    row.rkl_verification_present = stored_rkl != nullptr;
    row.patent_verification_stale = patent_state.is_stale;
    row.rkl_verification_stale = rkl_state.is_stale;
    row.patent_verification_result_code = patent.result_code;
    row.rkl_verification_result_code = rkl.result_code;
    row.patent_verification_status_label = patent.normalized_status_label;
    row.rkl_verification_status_label = rkl.normalized_status_label;
    row.patent_verification_requires_recheck = patent.needs_recheck;
    row.rkl_verification_requires_recheck = rkl.needs_recheck;
    row.patent_verification_has_evidence = patent.has_evidence;
    row.rkl_verification_has_evidence = rkl.has_evidence;
    if (checks_only)
        return;

    const CurrentCheck *stored_inn = find_current_check(stored, kInn);
    VerificationDisplayState inn_state = verification.get_display_state(kInn, employee, stored_inn, check_context);
    row.inn_verification_summary = verification.build_summary(kInn, inn_state);
    const VerificationSummary &inn = row.inn_verification_summary;
    // Each check date is read once; the columns, tooltips and the latest check share it.
    const std::optional<QDate> inn_checked_on = parse_date_value(inn.verified_at);
    const std::optional<QDate> patent_checked_on = parse_date_value(patent.verified_at);
    const std::optional<QDate> rkl_checked_on = parse_date_value(rkl.verified_at);
    row.inn_verified_at_label = display_date(inn_checked_on);
    row.patent_verified_at_label = display_date(patent_checked_on);
    row.rkl_verified_at_label = display_date(rkl_checked_on);
    row.inn_verification_present = stored_inn != nullptr;
    row.inn_verification_stale = inn_state.is_stale;

    // 4. Patent deadline and expiration.
    const std::optional<QDate> deadline_expires_on =
        in.patent_deadline ? parse_date_value(in.patent_deadline->value(QStringLiteral("expiration_date")))
                           : std::nullopt;
    row.patent_deadline_status = patent_deadline_status_of(in.patent_deadline, deadline_expires_on, today_date);
    const QString deadline_date = display_date(deadline_expires_on);
    row.patent_deadline_label = patent_deadline_label_of(row.patent_deadline_status, deadline_date);
    row.patent_expiration_date =
        in.patent_deadline ? trimmed_text(*in.patent_deadline, QStringLiteral("expiration_date")) : QString();
    if (row.patent_expiration_date.isEmpty())
        row.patent_expiration_date = trimmed_text(employee, QStringLiteral("patent_expiry_date"));
    const std::optional<QDate> expires_on = parse_date_value(row.patent_expiration_date);
    if (patent_required) {
        if (!row.patent_deadline_status.isEmpty()) {
            row.patent_expiration_status = row.patent_deadline_status;
        } else if (expires_on) {
            row.patent_expiration_status = patent_term_for_days_left(today_date.daysTo(*expires_on));
        }
    }

    // 5. Indicators, tones, flags.
    row.deadline_overdue_count = in.deadlines.overdue_count;
    row.deadline_critical_count = in.deadlines.critical_count;
    if (row.deadline_overdue_count > 0)
        row.deadline_indicator = QStringLiteral("Просрочено: %1").arg(row.deadline_overdue_count);
    else if (row.deadline_critical_count > 0)
        row.deadline_indicator = QStringLiteral("Критично: %1").arg(row.deadline_critical_count);
    else
        row.deadline_indicator = QStringLiteral("OK");
    row.deadline_tone =
        row.deadline_overdue_count > 0 ? TONE_DANGER : (row.deadline_critical_count > 0 ? TONE_WARNING : TONE_SUCCESS);
    row.verification_indicator =
        QStringList{kTitleInn + QStringLiteral(": ") + short_check_status(inn, false, false),
                    kTitlePatent + QStringLiteral(": ") + short_check_status(patent, !patent_required, true),
                    kTitleRkl + QStringLiteral(": ") + short_check_status(rkl, false, true)}
            .join(QStringLiteral(" | "));
    row.verification_tone = verification_tone_of(row);
    row.attachments_count = in.attachments.attachments_count;
    row.has_primary_photo = in.attachments.primary_photo_count > 0;
    if (row.attachments_count <= 0)
        row.attachments_indicator = QStringLiteral("Нет");
    else if (row.has_primary_photo)
        row.attachments_indicator = QStringLiteral("%1 / фото").arg(row.attachments_count);
    else
        row.attachments_indicator = QString::number(row.attachments_count);
    row.attachments_tone = row.attachments_count >= 1 && row.has_primary_photo ? TONE_SUCCESS : TONE_WARNING;
    row.latest_activity = latest_activity_of(in.employment);
    row.has_deadline_problems = row.deadline_overdue_count > 0 || row.deadline_critical_count > 0;
    row.has_verification_problems = is_alert_tone(row.verification_tone);

    // 6. Check columns, evidence label, patent term, latest check.
    const QString employee_inn = trimmed_text(employee, kInn);
    if (employee_inn.isEmpty()) {
        row.inn_registry_label = QStringLiteral("Нет ИНН");
        row.inn_registry_tone = TONE_DANGER;
    } else {
        row.inn_registry_label = check_label(inn);
        if (!inn.is_checked)
            row.inn_registry_tone = TONE_DANGER;
        else if (inn.needs_recheck || inn.normalized_status_label == kInfo)
            row.inn_registry_tone = TONE_WARNING;
        else if (inn.normalized_status_label == kNotFound)
            row.inn_registry_tone = TONE_DANGER;
        else
            row.inn_registry_tone = TONE_SUCCESS;
    }
    {
        QStringList lines{employee_inn.isEmpty() ? QStringLiteral("ИНН не заполнен в карточке работника.")
                                                 : QStringLiteral("ИНН: ") + employee_inn};
        lines.append(detail_lines(inn, row.inn_verified_at_label, false));
        row.inn_registry_tooltip = lines.join(kLineBreak);
    }

    row.rkl_registry_label = check_label(rkl);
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
    row.rkl_registry_tooltip = detail_lines(rkl, row.rkl_verified_at_label, true).join(kLineBreak);

    if (!patent_required) {
        row.patent_registry_label = QStringLiteral("Не требуется");
        row.patent_registry_tone = TONE_SUCCESS;
        row.patent_registry_tooltip = QStringLiteral("Проверка патента не требуется для текущего правового статуса.");
    } else {
        row.patent_registry_label =
            row.patent_deadline_status == kExpired ? QStringLiteral("Истёк") : check_label(patent);
        const QString &label = patent.normalized_status_label;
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
        QStringList lines = detail_lines(patent, row.patent_verified_at_label, true);
        lines.append(row.patent_deadline_label.isEmpty()
                         ? QStringLiteral("Срок патента: нет данных")
                         : QStringLiteral("Срок патента: ") + row.patent_deadline_label);
        row.patent_registry_tooltip = lines.join(kLineBreak);
    }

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
    if (evidence_items.isEmpty()) {
        row.evidence_registry_label = QStringLiteral("Не требуется");
        row.evidence_registry_tooltip = QStringLiteral("По текущим результатам проверки доказательства не требуются.");
    } else {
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
        if (with_evidence == evidence_items.size())
            row.evidence_registry_label = QStringLiteral("Есть");
        else if (with_evidence > 0)
            row.evidence_registry_label = QStringLiteral("Частично");
        else
            row.evidence_registry_label = QStringLiteral("Нет");
        row.evidence_registry_tooltip = lines.join(kLineBreak);
    }

    const QString expiration_display = display_date(expires_on);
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
    if (!patent_required)
        row.patent_expiration_tone = TONE_SUCCESS;
    else if (row.patent_expiration_status == kExpired)
        row.patent_expiration_tone = TONE_DANGER;
    else if (row.patent_expiration_status == kExpiringSoon || row.patent_expiration_status.isEmpty())
        row.patent_expiration_tone = TONE_WARNING;
    else
        row.patent_expiration_tone = TONE_SUCCESS;

    {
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
            if (checked.date && (!latest || *checked.date > *latest->date))
                latest = &checked;
        }
        row.last_verification_tooltip = lines.join(kLineBreak);
        row.last_verification_label = latest ? latest->display : QStringLiteral("Нет дат");
        row.last_verification_field_label = latest ? latest->title : QString();
    }

    // 7. Summary flags and the overall tone.
    row.has_missing_evidence = patent_evidence_missing(row) || rkl_evidence_missing(row);
    row.evidence_registry_tone = row.has_missing_evidence ? TONE_WARNING : TONE_SUCCESS;
    row.requires_recheck =
        row.inn_verification_stale || row.patent_verification_requires_recheck || row.rkl_verification_requires_recheck;
    row.patent_expiration_requires_attention = is_alert_tone(row.patent_expiration_tone);
    const QStringList column_tones{row.inn_registry_tone, row.rkl_registry_tone, row.patent_registry_tone,
                                   row.patent_expiration_tone};
    if (column_tones.contains(TONE_DANGER) || row.deadline_overdue_count > 0)
        row.registry_attention_tone = TONE_DANGER;
    else if (row.deadline_critical_count > 0 || row.has_missing_evidence || row.requires_recheck ||
             row.attachments_count <= 0 || !row.has_primary_photo || column_tones.contains(TONE_WARNING) ||
             row.evidence_registry_tone == TONE_WARNING)
        row.registry_attention_tone = TONE_WARNING;
    else
        row.registry_attention_tone = TONE_SUCCESS;
    row.requires_attention = is_alert_tone(row.registry_attention_tone);
    row.is_problem_employee = !problem_keys_of(row, &employee).labels.isEmpty();
}

} // namespace

QString employee_display_name(const QVariantMap &employee) {
    QStringList parts;
    for (const char *key : {"last_name", "first_name", "middle_name"}) {
        const QString part = record_text(employee, QString::fromLatin1(key)).trimmed();
        if (!part.isEmpty())
            parts.append(part);
    }
    if (parts.isEmpty())
        return QStringLiteral("Работник #%1").arg(employee.value(QStringLiteral("id")).toLongLong());
    return parts.join(u' ');
}

const QStringList RegistryRow::KEYS = {
    QStringLiteral("id"),
    QStringLiteral("full_name"),
    QStringLiteral("employee_status"),
    QStringLiteral("legal_status"),
    QStringLiteral("employer_id"),
    QStringLiteral("location_id"),
    QStringLiteral("employment_record_id"),
    QStringLiteral("employer_name"),
    QStringLiteral("location_name"),
    QStringLiteral("document_state"),
    QStringLiteral("deadline_overdue_count"),
    QStringLiteral("deadline_critical_count"),
    QStringLiteral("deadline_indicator"),
    QStringLiteral("deadline_tone"),
    QStringLiteral("verification_indicator"),
    QStringLiteral("verification_tone"),
    QStringLiteral("attachments_indicator"),
    QStringLiteral("attachments_tone"),
    QStringLiteral("attachments_count"),
    QStringLiteral("has_primary_photo"),
    QStringLiteral("latest_activity"),
    QStringLiteral("requires_patent_verification"),
    QStringLiteral("inn_verification_present"),
    QStringLiteral("patent_verification_present"),
    QStringLiteral("rkl_verification_present"),
    QStringLiteral("inn_verification_stale"),
    QStringLiteral("patent_verification_stale"),
    QStringLiteral("rkl_verification_stale"),
    QStringLiteral("inn_verification_summary"),
    QStringLiteral("patent_verification_summary"),
    QStringLiteral("rkl_verification_summary"),
    QStringLiteral("patent_verification_result_code"),
    QStringLiteral("rkl_verification_result_code"),
    QStringLiteral("patent_verification_status_label"),
    QStringLiteral("rkl_verification_status_label"),
    QStringLiteral("patent_verification_requires_recheck"),
    QStringLiteral("rkl_verification_requires_recheck"),
    QStringLiteral("patent_verification_has_evidence"),
    QStringLiteral("rkl_verification_has_evidence"),
    QStringLiteral("patent_deadline_status"),
    QStringLiteral("patent_deadline_label"),
    QStringLiteral("patent_expiration_status"),
    QStringLiteral("patent_expiration_date"),
    QStringLiteral("has_deadline_problems"),
    QStringLiteral("has_verification_problems"),
    QStringLiteral("employee_record"),
    QStringLiteral("inn_registry_label"),
    QStringLiteral("inn_registry_tone"),
    QStringLiteral("inn_registry_tooltip"),
    QStringLiteral("rkl_registry_label"),
    QStringLiteral("rkl_registry_tone"),
    QStringLiteral("rkl_registry_tooltip"),
    QStringLiteral("patent_registry_label"),
    QStringLiteral("patent_registry_tone"),
    QStringLiteral("patent_registry_tooltip"),
    QStringLiteral("evidence_registry_label"),
    QStringLiteral("patent_verified_at_label"),
    QStringLiteral("patent_expiration_label"),
    QStringLiteral("patent_expiration_tone"),
    QStringLiteral("inn_verified_at_label"),
    QStringLiteral("rkl_verified_at_label"),
    QStringLiteral("last_verification_label"),
    QStringLiteral("last_verification_field_label"),
    QStringLiteral("last_verification_tooltip"),
    QStringLiteral("has_missing_evidence"),
    QStringLiteral("evidence_registry_tone"),
    QStringLiteral("evidence_registry_tooltip"),
    QStringLiteral("requires_recheck"),
    QStringLiteral("patent_expiration_requires_attention"),
    QStringLiteral("registry_attention_tone"),
    QStringLiteral("requires_attention"),
    QStringLiteral("is_problem_employee"),
};

QVariantMap RegistryRow::to_record() const {
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("full_name"), full_name},
        {QStringLiteral("employee_status"), employee_status},
        {QStringLiteral("legal_status"), legal_status},
        {QStringLiteral("employer_id"), employer_id},
        {QStringLiteral("location_id"), location_id},
        {QStringLiteral("employment_record_id"), employment_record_id},
        {QStringLiteral("employer_name"), employer_name},
        {QStringLiteral("location_name"), location_name},
        {QStringLiteral("document_state"), document_state},
        {QStringLiteral("deadline_overdue_count"), deadline_overdue_count},
        {QStringLiteral("deadline_critical_count"), deadline_critical_count},
        {QStringLiteral("deadline_indicator"), deadline_indicator},
        {QStringLiteral("deadline_tone"), deadline_tone},
        {QStringLiteral("verification_indicator"), verification_indicator},
        {QStringLiteral("verification_tone"), verification_tone},
        {QStringLiteral("attachments_indicator"), attachments_indicator},
        {QStringLiteral("attachments_tone"), attachments_tone},
        {QStringLiteral("attachments_count"), attachments_count},
        {QStringLiteral("has_primary_photo"), has_primary_photo},
        {QStringLiteral("latest_activity"), latest_activity},
        {QStringLiteral("requires_patent_verification"), requires_patent_verification},
        {QStringLiteral("inn_verification_present"), inn_verification_present},
        {QStringLiteral("patent_verification_present"), patent_verification_present},
        {QStringLiteral("rkl_verification_present"), rkl_verification_present},
        {QStringLiteral("inn_verification_stale"), inn_verification_stale},
        {QStringLiteral("patent_verification_stale"), patent_verification_stale},
        {QStringLiteral("rkl_verification_stale"), rkl_verification_stale},
        {QStringLiteral("inn_verification_summary"), inn_verification_summary.to_record()},
        {QStringLiteral("patent_verification_summary"), patent_verification_summary.to_record()},
        {QStringLiteral("rkl_verification_summary"), rkl_verification_summary.to_record()},
        {QStringLiteral("patent_verification_result_code"), patent_verification_result_code},
        {QStringLiteral("rkl_verification_result_code"), rkl_verification_result_code},
        {QStringLiteral("patent_verification_status_label"), patent_verification_status_label},
        {QStringLiteral("rkl_verification_status_label"), rkl_verification_status_label},
        {QStringLiteral("patent_verification_requires_recheck"), patent_verification_requires_recheck},
        {QStringLiteral("rkl_verification_requires_recheck"), rkl_verification_requires_recheck},
        {QStringLiteral("patent_verification_has_evidence"), patent_verification_has_evidence},
        {QStringLiteral("rkl_verification_has_evidence"), rkl_verification_has_evidence},
        {QStringLiteral("patent_deadline_status"), patent_deadline_status},
        {QStringLiteral("patent_deadline_label"), patent_deadline_label},
        {QStringLiteral("patent_expiration_status"), patent_expiration_status},
        {QStringLiteral("patent_expiration_date"), patent_expiration_date},
        {QStringLiteral("has_deadline_problems"), has_deadline_problems},
        {QStringLiteral("has_verification_problems"), has_verification_problems},
        {QStringLiteral("employee_record"), employee_record},
        {QStringLiteral("inn_registry_label"), inn_registry_label},
        {QStringLiteral("inn_registry_tone"), inn_registry_tone},
        {QStringLiteral("inn_registry_tooltip"), inn_registry_tooltip},
        {QStringLiteral("rkl_registry_label"), rkl_registry_label},
        {QStringLiteral("rkl_registry_tone"), rkl_registry_tone},
        {QStringLiteral("rkl_registry_tooltip"), rkl_registry_tooltip},
        {QStringLiteral("patent_registry_label"), patent_registry_label},
        {QStringLiteral("patent_registry_tone"), patent_registry_tone},
        {QStringLiteral("patent_registry_tooltip"), patent_registry_tooltip},
        {QStringLiteral("evidence_registry_label"), evidence_registry_label},
        {QStringLiteral("patent_verified_at_label"), patent_verified_at_label},
        {QStringLiteral("patent_expiration_label"), patent_expiration_label},
        {QStringLiteral("patent_expiration_tone"), patent_expiration_tone},
        {QStringLiteral("inn_verified_at_label"), inn_verified_at_label},
        {QStringLiteral("rkl_verified_at_label"), rkl_verified_at_label},
        {QStringLiteral("last_verification_label"), last_verification_label},
        {QStringLiteral("last_verification_field_label"), last_verification_field_label},
        {QStringLiteral("last_verification_tooltip"), last_verification_tooltip},
        {QStringLiteral("has_missing_evidence"), has_missing_evidence},
        {QStringLiteral("evidence_registry_tone"), evidence_registry_tone},
        {QStringLiteral("evidence_registry_tooltip"), evidence_registry_tooltip},
        {QStringLiteral("requires_recheck"), requires_recheck},
        {QStringLiteral("patent_expiration_requires_attention"), patent_expiration_requires_attention},
        {QStringLiteral("registry_attention_tone"), registry_attention_tone},
        {QStringLiteral("requires_attention"), requires_attention},
        {QStringLiteral("is_problem_employee"), is_problem_employee},
    };
}

const QStringList ProblemRow::PROBLEM_KEYS = {
    QStringLiteral("problem_labels"),          QStringLiteral("problem_summary"),
    QStringLiteral("problem_count"),           QStringLiteral("problem_tone"),
    QStringLiteral("missing_key_fields"),      QStringLiteral("has_missing_verifications"),
    QStringLiteral("has_stale_verifications"), QStringLiteral("has_attachment_problems"),
};

QVariantMap ProblemRow::to_record() const {
    QVariantMap record = RegistryRow::to_record();
    record.insert(QStringLiteral("problem_labels"), problem_labels);
    record.insert(QStringLiteral("problem_summary"), problem_summary);
    record.insert(QStringLiteral("problem_count"), problem_count);
    record.insert(QStringLiteral("problem_tone"), problem_tone);
    record.insert(QStringLiteral("missing_key_fields"), missing_key_fields);
    record.insert(QStringLiteral("has_missing_verifications"), has_missing_verifications);
    record.insert(QStringLiteral("has_stale_verifications"), has_stale_verifications);
    record.insert(QStringLiteral("has_attachment_problems"), has_attachment_problems);
    return record;
}

bool EmployeeRegistryService::is_operational_employee_status(const QVariant &status) {
    const QString text = status.isValid() && !status.isNull() ? status.toString().trimmed().toLower() : QString();
    if (text.isEmpty())
        return true;
    for (const QString &marker : INACTIVE_STATUS_MARKERS) {
        if (text.contains(marker))
            return false;
    }
    return true;
}

bool EmployeeRegistryService::is_bound() const {
    return employee_repository.is_bound() || employment_repository.is_bound() || deadline_repository.is_bound() ||
           attachment_repository.is_bound() || verification_repository.is_bound() ||
           verification_service.repository.is_bound();
}

void EmployeeRegistryService::read_employees_beside(const QStringList &columns, RecordList &employees,
                                                    RecordList &views) const {
    // Employees per part below which a thread of its own costs more than it saves.
    constexpr qint64 kEmployeesPerPart = 256;
    const std::optional<std::pair<qint64, qint64>> bounds = employee_repository.get_id_bounds();
    // Ids so far apart that their distance is no qint64 are read in one part.
    if (!bounds || quint64(bounds->second) - quint64(bounds->first) >= quint64(std::numeric_limits<qint64>::max())) {
        employees = employee_repository.get_with_columns(columns, views);
        return;
    }
    // The whole records take most of the time: parts of the id range are read beside each
    // other. The rows are ordered afterwards, so the order read in does not matter.
    const auto [first_id, last_id] = *bounds;
    const qint64 span = last_id - first_id + 1;
    const qint64 parts =
        chunk_count(qsizetype(std::min<qint64>(span, std::numeric_limits<qsizetype>::max())), kEmployeesPerPart);
    struct Part {
        RecordList employees;
        RecordList views;
    };
    const auto read_part = [this, &columns, first_id, last_id, span, parts](qint64 part) {
        Part read;
        const qint64 from = part == 0 ? first_id : first_id + span / parts * part;
        const qint64 to = part == parts - 1 ? last_id : first_id + span / parts * (part + 1) - 1;
        read.employees = employee_repository.get_with_columns_between(columns, read.views, from, to);
        return read;
    };
    std::vector<std::future<Part>> others;
    for (qint64 part = 1; part < parts; ++part)
        others.push_back(start_beside([&read_part, part] { return read_part(part); }));
    Part first = read_part(0);
    employees = std::move(first.employees);
    views = std::move(first.views);
    for (std::future<Part> &other : others) {
        Part read = other.get();
        employees.append(std::move(read.employees));
        views.append(std::move(read.views));
    }
}

QList<RegistryRow> EmployeeRegistryService::build_rows(std::optional<qint64> only_employee, bool include_inactive,
                                                       const RecordList *read_employments, bool checks_only) const {
    // The rows read these columns of the employee, from a small record of them alone (the
    // whole record has some sixty keys to seek through); the whole record is only kept.
    static const QStringList kRowColumns = {
        QStringLiteral("status"),          QStringLiteral("legal_status"),    QStringLiteral("last_name"),
        QStringLiteral("first_name"),      QStringLiteral("middle_name"),     QStringLiteral("birth_date"),
        QStringLiteral("citizenship"),     QStringLiteral("passport_series"), QStringLiteral("passport_number"),
        QStringLiteral("passport_issue_date"), QStringLiteral("patent_series"), QStringLiteral("patent_number"),
        QStringLiteral("patent_full"),     QStringLiteral("patent_expiry_date"), QStringLiteral("rvp_number"),
        QStringLiteral("rvp_full"),        QStringLiteral("vnzh_number"),     QStringLiteral("vnzh_full"),
        QStringLiteral("inn"),
    };
    // Rows per thread below which a thread costs more than it saves.
    constexpr qsizetype kRowsPerThread = 16;
    // The reads of all employees run beside each other, each on a connection of its own in a
    // thread of its own, and the rows are built in chunks on several threads. A repository
    // bound to a caller's connection (which may hold writes not yet committed) keeps every
    // read on that connection, in order, on the calling thread.
    const bool beside = !only_employee && !is_bound();

    // The employment records and the patent terms need no ids: read while the employees are.
    const auto read_brief = [this, only_employee] { return employment_repository.get_brief(only_employee); };
    const auto read_generated = [this, only_employee] {
        return deadline_repository.get_generated_terms_of_type(PATENT_DEADLINE_TYPE, only_employee);
    };
    std::future<RecordList> brief_read;
    std::future<RecordList> generated_read;
    if (beside && !read_employments)
        brief_read = start_beside(read_brief);
    if (beside && !checks_only)
        generated_read = start_beside(read_generated);

    RecordList employees; // whole records; with checks_only the small ones alone
    RecordList views;     // the small records
    if (checks_only) {
        views = employee_repository.get_columns(kRowColumns, only_employee);
        employees = views;
    } else if (beside) {
        read_employees_beside(kRowColumns, employees, views);
    } else {
        employees = employee_repository.get_with_columns(kRowColumns, views, only_employee);
    }
    if (!include_inactive) {
        qsizetype kept = 0;
        for (qsizetype i = 0; i < views.size(); ++i) {
            if (!is_operational_employee_status(views[i].value(QStringLiteral("status"))))
                continue;
            if (kept != i) {
                views[kept] = std::move(views[i]);
                employees[kept] = std::move(employees[i]);
            }
            ++kept;
        }
        views.resize(kept);
        employees.resize(kept);
    }
    if (employees.isEmpty())
        return {}; // what the reads beside gave (or raised) is not needed

    QList<qint64> ids;
    ids.reserve(views.size());
    for (const QVariantMap &view : std::as_const(views))
        ids.append(view.value(QStringLiteral("id")).toLongLong());

    // The counters and the patent term feed only the steps after the check states.
    const auto read_checks = [this, &ids] { return verification_repository.get_current_checks_for_employee_ids(ids); };
    const auto read_deadlines = [this, &ids] { return deadline_repository.get_summary_for_employee_ids(ids); };
    const auto read_attachments = [this, &ids] { return attachment_repository.get_summary_for_employee_ids(ids); };
    std::future<QHash<qint64, CurrentChecks>> checks_read;
    std::future<QMap<qint64, DeadlineSummary>> deadlines_read;
    std::future<QMap<qint64, AttachmentSummary>> attachments_read;
    if (beside) {
        checks_read = start_beside(read_checks);
        if (!checks_only) {
            deadlines_read = start_beside(read_deadlines);
            attachments_read = start_beside(read_attachments);
        }
    }

    // The results are taken in the order the reads run in one after another, so that of two
    // failing reads the same one is reported.
    const RecordList employments =
        read_employments ? *read_employments : (beside ? brief_read.get() : read_brief());
    QHash<qint64, qsizetype> preferred; // employee id -> index into employments
    QHash<qint64, EmploymentRank> preferred_rank;
    preferred.reserve(employments.size());
    for (qsizetype i = 0; i < employments.size(); ++i) {
        const std::optional<qint64> owner = record_id(employments[i], QStringLiteral("employee_id"));
        if (!owner || (only_employee && *owner != *only_employee))
            continue;
        EmploymentRank rank = employment_rank(employments[i]);
        const auto found = preferred_rank.constFind(*owner);
        if (found == preferred_rank.constEnd() || *found < rank) {
            preferred.insert(*owner, i);
            preferred_rank.insert(*owner, std::move(rank));
        }
    }

    QHash<qint64, CurrentChecks> checks;
    QMap<qint64, DeadlineSummary> deadline_summaries;
    QMap<qint64, AttachmentSummary> attachment_summaries;
    RecordList generated;
    if (!beside) {
        checks = read_checks();
        if (!checks_only) {
            deadline_summaries = read_deadlines();
            attachment_summaries = read_attachments();
            generated = read_generated();
        }
    }

    // Rows are built straight into their order (lower-cased full name, lower-cased employer
    // name, id), so that the large rows are never moved afterwards.
    struct Entry {
        qsizetype index;
        qint64 id;
        QString full_name;
        QString name_key;
        QString employer_key;
        const QVariantMap *employment;
    };
    QList<Entry> order;
    order.reserve(employees.size());
    for (qsizetype i = 0; i < employees.size(); ++i) {
        Entry entry{i, ids[i], employee_display_name(views[i]), QString(), QString(), nullptr};
        if (const auto found = preferred.constFind(entry.id); found != preferred.constEnd()) {
            entry.employment = &employments[*found];
            entry.employer_key = trimmed_text(*entry.employment, QStringLiteral("employer_name")).toLower();
        }
        entry.name_key = entry.full_name.toLower();
        order.append(std::move(entry));
    }
    std::sort(order.begin(), order.end(), [](const Entry &a, const Entry &b) {
        if (const int c = a.name_key.compare(b.name_key); c != 0)
            return c < 0;
        if (const int c = a.employer_key.compare(b.employer_key); c != 0)
            return c < 0;
        return a.id < b.id;
    });

    if (beside) {
        checks = checks_read.get();
        if (!checks_only) {
            deadline_summaries = deadlines_read.get();
            attachment_summaries = attachments_read.get();
            generated = generated_read.get();
        }
    }
    QHash<qint64, qsizetype> patent_deadlines; // employee id -> index into generated
    for (qsizetype i = 0; i < generated.size(); ++i) {
        const std::optional<qint64> owner = record_id(generated[i], QStringLiteral("employee_id"));
        if (owner && !patent_deadlines.contains(*owner))
            patent_deadlines.insert(*owner, i);
    }

    const QDate today_date = today();
    const VerificationStateContext check_context = verification_service.make_state_context();
    QList<RegistryRow> rows(order.size());
    RegistryRow *const built = rows.data();
    // Everything shared below is only read: const access alone, so that nothing detaches.
    const QList<Entry> &sorted = order;
    const RecordList &whole_records = employees;
    const RecordList &row_columns = views;
    const RecordList &patent_terms = generated;
    const QHash<qint64, CurrentChecks> &stored_checks = checks;
    const QMap<qint64, DeadlineSummary> &deadline_counts = deadline_summaries;
    const QMap<qint64, AttachmentSummary> &attachment_counts = attachment_summaries;
    const auto build_range = [&](qsizetype, qsizetype begin, qsizetype end) {
        // Each thread keeps its own memory of the check times it has read.
        const VerificationStateContext context{check_context.threshold_days, check_context.now, {}};
        for (qsizetype i = begin; i < end; ++i) {
            const Entry &entry = sorted.at(i);
            RowInputs in;
            in.employee = &whole_records.at(entry.index);
            in.view = &row_columns.at(entry.index);
            in.full_name = entry.full_name;
            in.employment = entry.employment;
            if (const auto found = stored_checks.constFind(entry.id); found != stored_checks.constEnd())
                in.stored = &*found;
            in.deadlines = deadline_counts.value(entry.id);
            if (const auto found = patent_deadlines.constFind(entry.id); found != patent_deadlines.constEnd())
                in.patent_deadline = &patent_terms.at(*found);
            in.attachments = attachment_counts.value(entry.id);
            build_row(built[i], verification_service, in, today_date, context, checks_only);
        }
    };
    if (beside)
        for_each_chunk(sorted.size(), kRowsPerThread, build_range);
    else
        build_range(0, 0, sorted.size());
    return rows;
}

QList<RegistryRow> EmployeeRegistryService::get_registry_rows(const std::optional<RegistryFilters> &filters,
                                                              bool include_inactive) const {
    const QList<RegistryRow> rows = build_rows(std::nullopt, include_inactive);
    return filters ? apply_filters(rows, filters) : rows;
}

QList<RegistryRow> EmployeeRegistryService::apply_filters(const QList<RegistryRow> &rows,
                                                          const std::optional<RegistryFilters> &filters) const {
    if (!filters)
        return rows;
    QList<RegistryRow> kept;
    for (const RegistryRow &row : rows) {
        if (common_filter_passes(row, *filters))
            kept.append(row);
    }
    return kept;
}

ProblemRow EmployeeRegistryService::build_problem_row(const RegistryRow &row) {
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

QList<ProblemRow> EmployeeRegistryService::get_problem_rows(const std::optional<QList<RegistryRow>> &source_rows,
                                                            bool include_inactive) const {
    constexpr qsizetype kRowsPerThread = 64;
    const QList<RegistryRow> rows = source_rows ? *source_rows : get_registry_rows(std::nullopt, include_inactive);
    // Each chunk of the rows gives problem rows of its own, joined afterwards in their order.
    std::vector<QList<ProblemRow>> parts(size_t(chunk_count(rows.size(), kRowsPerThread)));
    for_each_chunk(rows.size(), kRowsPerThread, [&](qsizetype chunk, qsizetype begin, qsizetype end) {
        QList<ProblemRow> &part = parts[size_t(chunk)];
        for (qsizetype i = begin; i < end; ++i) {
            const RegistryRow &row = rows.at(i);
            if (!include_inactive && !is_operational_employee_status(row.employee_status))
                continue;
            ProblemRow problem = build_problem_row(row);
            if (problem.problem_count > 0)
                part.append(std::move(problem));
        }
    });
    QList<ProblemRow> problems;
    qsizetype total = 0;
    for (const QList<ProblemRow> &part : parts)
        total += part.size();
    problems.reserve(total);
    for (QList<ProblemRow> &part : parts)
        problems.append(std::move(part));
    return problems;
}

QList<ProblemRow> EmployeeRegistryService::apply_problem_filters(const QList<ProblemRow> &rows,
                                                                 const std::optional<RegistryFilters> &filters) const {
    if (!filters)
        return rows;
    QList<ProblemRow> kept;
    for (const ProblemRow &row : rows) {
        if (common_filter_passes(row, *filters) && problem_filter_passes(row, filters->problem_filter))
            kept.append(row);
    }
    return kept;
}

RegistryFilterOptions EmployeeRegistryService::get_filter_options() const {
    return get_filter_options(get_registry_rows());
}

RegistryFilterOptions EmployeeRegistryService::get_filter_options(const QList<RegistryRow> &rows) {
    QMap<qint64, QString> employers;
    QMap<qint64, QString> locations;
    QSet<QString> statuses;
    QSet<QString> legal_statuses;
    for (const RegistryRow &row : rows) {
        if (row.employer_id != 0 && !row.employer_name.trimmed().isEmpty())
            employers.insert(row.employer_id, row.employer_name.trimmed());
        if (row.location_id != 0 && !row.location_name.trimmed().isEmpty())
            locations.insert(row.location_id, row.location_name.trimmed());
        if (!row.employee_status.trimmed().isEmpty())
            statuses.insert(row.employee_status.trimmed());
        if (!row.legal_status.trimmed().isEmpty())
            legal_statuses.insert(row.legal_status.trimmed());
    }
    const auto sorted_options = [](const QMap<qint64, QString> &names) {
        OptionList options;
        for (auto it = names.constBegin(); it != names.constEnd(); ++it)
            options.append(OptionRecord{it.key(), it.value()});
        std::stable_sort(options.begin(), options.end(), [](const OptionRecord &a, const OptionRecord &b) {
            return a.display_name.toString().toLower() < b.display_name.toString().toLower();
        });
        return options;
    };
    const auto sorted_values = [](const QSet<QString> &values) {
        QStringList list(values.begin(), values.end());
        std::sort(list.begin(), list.end());
        return list;
    };
    RegistryFilterOptions options;
    options.employers = sorted_options(employers);
    options.locations = sorted_options(locations);
    options.statuses = sorted_values(statuses);
    options.legal_statuses = sorted_values(legal_statuses);
    return options;
}
