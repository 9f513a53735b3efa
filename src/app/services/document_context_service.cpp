/*
 * Resolves a choice of record ids into an employee, employer, location and employment, then turns
 * their stored values into placeholder texts. build_context drives the work: it settles the ids
 * first, because one record can supply the ids of others, stops with an exception when no employee
 * is found, and then writes the keys group by group through the small text and date helpers.
 * Absent records give empty texts or fixed wording, so a key is present either way. For the
 * migration-control summary template, add_migration_summary then appends further keys drawn from
 * registry rows, deadlines and attachments.
 */
#include "services/document_context_service.h"

#include "errors.h"
#include "services/date_utils.h"
#include "services/employee_helpers.h"
#include "services/time_utils.h"

#include <cmath>
#include <tuple>

using namespace Qt::StringLiterals;

// build_context rewrites these fields for display in the copy it hands to the compose helpers. An
// employee date that is to appear inside a composed line must be listed here, or its stored form
// would reach the helper.
const QStringList DocumentContextService::EMPLOYEE_DATE_FIELDS = {
    u"birth_date"_s,      u"passport_issue_date"_s, u"passport_expiry_date"_s, u"migration_entry_date"_s,
    u"migration_registration_expiry"_s, u"patent_issue_date"_s, u"patent_expiry_date"_s, u"rvp_issue_date"_s,
    u"rvp_expiry_date"_s, u"vnzh_issue_date"_s,     u"vnzh_expiry_date"_s,
};

const QStringList DocumentContextService::EMPLOYMENT_DATE_FIELDS = {
    u"hire_date"_s, u"contract_date"_s, u"termination_date"_s, u"hire_notification_sent_date"_s,
    u"termination_notification_sent_date"_s,
};

// build_context does not read this list; it inserts the keys by hand in the same order. A key
// added or renamed in one place has to be changed in the other as well.
const QStringList DocumentContextService::CONTEXT_KEYS = {
    u"employee_last_name"_s, u"employee_first_name"_s, u"employee_middle_name"_s, u"employee_full_name"_s,
    u"citizenship"_s, u"birth_date"_s, u"passport_doc_name"_s, u"identity_doc_name"_s, u"passport_series"_s,
    u"passport_number"_s, u"passport_issue_date"_s, u"passport_expiry_date"_s, u"passport_issued_by"_s,
    u"passport_full"_s, u"migration_card_number"_s, u"migration_entry_date"_s, u"patent_document_name"_s,
    u"patent_series"_s, u"patent_number"_s, u"patent_issue_date"_s, u"patent_expiry_date"_s,
    u"patent_issued_by"_s, u"patent_region"_s, u"patent_profession"_s, u"patent_full"_s, u"rvp_series"_s,
    u"rvp_number"_s, u"rvp_issue_date"_s, u"rvp_expiry_date"_s, u"rvp_issued_by"_s, u"rvp_decision_number"_s,
    u"rvp_full"_s, u"vnzh_series"_s, u"vnzh_number"_s, u"vnzh_issue_date"_s, u"vnzh_expiry_date"_s,
    u"vnzh_issued_by"_s, u"vnzh_decision_number"_s, u"vnzh_full"_s, u"migration_address_full"_s,
    u"residence_address_full"_s, u"snils"_s, u"inn"_s, u"phone"_s,
    u"employer_status"_s, u"employer_type"_s, u"employer_short_name"_s, u"employer_full_name"_s,
    u"employer_inn"_s, u"employer_ogrn"_s, u"employer_ogrn_or_ogrnip"_s, u"employer_phone"_s,
    u"employer_email"_s, u"employer_address"_s, u"employer_okved"_s, u"employer_registration_address"_s,
    u"employer_actual_address"_s, u"employer_signer_name"_s, u"employer_signer_position"_s,
    u"employer_signer_authority_basis"_s, u"representative_name"_s, u"representative_position"_s,
    u"representative_authority_basis"_s, u"representative_trust_number"_s, u"representative_trust_date"_s,
    u"representative_passport_series"_s, u"representative_passport_number"_s,
    u"representative_passport_issue_date"_s, u"representative_passport_issued_by"_s, u"sender_name"_s,
    u"sender_address"_s, u"territorial_mvd_body_name"_s, u"recipient_name"_s, u"recipient_address"_s,
    u"location_name"_s, u"location_address"_s, u"work_location_full_address"_s,
    u"position"_s, u"contract_type"_s, u"hire_date"_s, u"termination_date"_s, u"salary"_s, u"schedule"_s,
    u"contract_number"_s, u"contract_date"_s, u"employment_status"_s,
    u"appendix_field_number"_s, u"appendix_field_name"_s, u"appendix_extra_text"_s, u"today"_s,
    u"current_date"_s, u"template_name"_s,
};

// add_migration_summary alone writes these, so a context built for another template lacks them
// rather than holding them empty.
const QStringList DocumentContextService::MIGRATION_SUMMARY_KEYS = {
    u"migration_summary_employer_label"_s, u"migration_summary_location_label"_s,
    u"migration_summary_employment_label"_s, u"inn_presence_label"_s, u"inn_value_label"_s,
    u"inn_verification_status_label"_s, u"inn_verification_mode_label"_s, u"inn_verification_verified_at_label"_s,
    u"inn_verification_comment"_s, u"rkl_verification_status_label"_s, u"rkl_verification_mode_label"_s,
    u"rkl_verification_verified_at_label"_s, u"rkl_verification_evidence_label"_s,
    u"rkl_verification_recheck_label"_s, u"rkl_verification_comment"_s, u"patent_verification_status_label"_s,
    u"patent_verification_mode_label"_s, u"patent_verification_verified_at_label"_s,
    u"patent_verification_recheck_label"_s, u"patent_verification_evidence_label"_s,
    u"patent_verification_comment"_s, u"migration_summary_patent_expiration_label"_s,
    u"migration_summary_patent_risk_label"_s, u"migration_summary_deadlines_overview"_s,
    u"migration_summary_other_signals"_s, u"migration_summary_operational_status"_s,
    u"migration_summary_operational_conclusion"_s,
};

namespace {

// Serves twice: as the recipient in every context, and as the territorial body when the employer
// record names none.
const QString kMvdBody = u"Территориальный орган МВД России"_s;

// Folds 0 and negative ids into no value, so that build_context can test ids by presence alone: 5
// stays 5, while 0 and -1 become nullopt.
OptionalId chosen(OptionalId id) { return id && *id > 0 ? id : std::nullopt; }

// The stored value as text, trimmed; no record or no value gives "".
QString text_of(const std::optional<Record> &record, const QString &key) {
    return record ? record_text(*record, key).trimmed() : QString();
}

QString date_of(const std::optional<Record> &record, const QString &key) {
    return record ? format_date_for_ui(record->value(key)) : QString();
}

// The first source whose stored value is not empty (blanks count as a value), trimmed.
QString first_stored(const std::optional<Record> &record, const QString &key, const QString &fallback_key) {
    if (!record)
        return QString();
    const QString stored = record_text(*record, key);
    // Emptiness is tested before trimming: a stored actual address of three blanks wins over the
    // registration address and comes out as "", while a truly empty one lets the fallback in.
    return (stored.isEmpty() ? record_text(*record, fallback_key) : stored).trimmed();
}

QString full_name_of(const std::optional<Record> &employee) {
    QStringList parts;
    for (const QString &key : {u"last_name"_s, u"first_name"_s, u"middle_name"_s}) {
        const QString part = text_of(employee, key);
        // Blank parts are dropped before joining, so a missing middle name leaves no trailing
        // blank and a missing first name no double one.
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(u' ');
}

// Works on a copy, so the caller's record keeps its stored dates and can still be formatted from
// the raw values later.
Record with_display_dates(const Record &record, const QStringList &fields) {
    Record out = record;
    for (const QString &field : fields)
        out.insert(field, format_date_for_ui(record.value(field)));
    return out;
}

// Raises only the first character and leaves the rest alone, so abbreviations inside a label
// survive: "проверен по РКЛ" becomes "Проверен по РКЛ".
QString upper_first(const QString &text) {
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

// The order of the tests is the precedence: a pending recheck hides any earlier result, and an
// unchecked item never shows its stored label. Only a checked item gets that far; its normalized
// label wins over display_status, and if both are blank it reads as not checked.
QString status_label(const VerificationSummary &s) {
    if (s.needs_recheck)
        return u"Требует повторной проверки"_s;
    if (!s.is_checked)
        return u"Не проверен"_s;
    QString label = s.normalized_status_label.trimmed();
    if (label.isEmpty())
        label = s.display_status.trimmed();
    if (label.isEmpty())
        label = u"Не проверен"_s;
    return upper_first(label);
}

QString mode_label(const VerificationSummary &s) {
    const QString mode = s.mode_label.trimmed();
    return mode.isEmpty() ? u"Не указан"_s : mode;
}

// Goes by the date alone and does not look at is_checked, so a checked item without a usable date
// still reads "Не проверялся".
QString checked_on_label(const VerificationSummary &s) {
    const QString date = format_date_for_ui(s.verified_at);
    return date.isEmpty() ? u"Не проверялся"_s : date;
}

// The has_evidence flag decides first, and a file name without it is ignored. With the flag set, a
// blank name gives just "Есть", a name such as scan.pdf gives "Есть: scan.pdf".
QString evidence_label(const VerificationSummary &s) {
    if (!s.has_evidence)
        return u"Нет"_s;
    const QString name = s.evidence_file_name.trimmed();
    return name.isEmpty() ? u"Есть"_s : u"Есть: "_s + name;
}

QString yes_no(bool value) { return value ? u"Да"_s : u"Нет"_s; }

// A stored result text outranks everything, even a pending recheck, so the comment can describe
// the old result while status_label already asks for a new check. The field argument matters only
// in the last step, where INN gets a shorter sentence than the other checks; default_text is used
// for unchecked items.
QString check_comment(const VerificationSummary &s, const QString &field, const QString &default_text) {
    const QString result = s.result_text.trimmed();
    if (!result.isEmpty())
        return result;
    if (s.needs_recheck)
        return u"Требуется повторная проверка."_s;
    if (!s.is_checked)
        return default_text;
    return field == u"inn"_s ? u"Проверка выполнена."_s : u"Проверка выполнена, дополнительных комментариев нет."_s;
}

// Without a date the wording shrinks instead of leaving a gap: an overdue entry reads "Патент:
// истёк", a running one just "Патент".
QString deadline_signal(const Record &deadline) {
    QString type = record_text(deadline, u"deadline_type"_s).trimmed();
    if (type.isEmpty())
        type = u"Срок"_s;
    const QString date = format_date_for_ui(deadline.value(u"expiration_date"_s));
    // The stored status is spelled with "е" and the shown word with "ё". The comparison must keep
    // the stored spelling, or overdue entries would be worded as still running.
    if (record_text(deadline, u"status"_s).trimmed() == u"истек"_s)
        return date.isEmpty() ? type + u": истёк"_s : type + u": истёк "_s + date;
    return date.isEmpty() ? type : type + u": до "_s + date;
}

// Counts overdue deadlines and active critical ones, then quotes a few of them. Deadlines with
// another status, or active ones of a lower priority, are left out of both counts and quotes.
QString deadlines_overview(const RecordList &deadlines) {
    RecordList overdue, critical;
    for (const Record &d : deadlines) {
        const QString status = record_text(d, u"status"_s).trimmed();
        // The overdue test comes first and ignores the priority, so a deadline lands in one list
        // at most and is not counted twice.
        if (status == u"истек"_s)
            overdue << d;
        else if (status == u"активно"_s && record_text(d, u"priority"_s).trimmed() == u"критический"_s)
            critical << d;
    }
    if (overdue.isEmpty() && critical.isEmpty())
        return u"Просроченных и критичных сроков нет."_s;
    QStringList parts;
    if (!overdue.isEmpty())
        parts << u"Просрочено: "_s + QString::number(overdue.size());
    if (!critical.isEmpty())
        parts << u"Критичных сроков: "_s + QString::number(critical.size());
    QStringList signals_;
    // Overdue entries stand before critical ones, so they take the three places first. With 2
    // overdue and 4 critical, the counts say 2 and 4, and the quotes are both overdue entries and
    // the first critical one.
    for (const Record &d : overdue + critical) {
        if (signals_.size() == 3)
            break;
        signals_ << deadline_signal(d);
    }
    parts << u"Ключевые сигналы: "_s + signals_.join(u"; "_s);
    // The parts carry no full stop of their own; the join puts one between them and the last is
    // added here, as in "Просрочено: 1. Ключевые сигналы: Патент: истёк."
    return parts.join(u". "_s) + u'.';
}

// Problem labels whose content the summary already gives under its patent, deadline or recheck
// keys; they are filtered out of the other signals. The match is exact, so a label reworded in the
// registry would no longer be filtered. The closing conclusion still uses them.
const QStringList kSignalsCoveredElsewhere = {
    u"Патент истёк"_s,           u"Патент истекает скоро"_s,          u"Есть критические сроки"_s,
    u"Есть просроченные сроки"_s, u"РКЛ требует повторной проверки"_s, u"Патент требует повторной проверки"_s,
};

} // namespace

std::optional<Record> DocumentContextService::preferred_employment(const RecordList &employments) {
    // Tuples compare left to right, so the hire date counts only between records of equal
    // activity, and the id only when the dates match too. Text order equals date order only for
    // year-first dates: "2024-02-01" sorts after "2024-01-15".
    const auto rank = [](const Record &r) {
        return std::make_tuple(record_text(r, u"status"_s).trimmed().toLower() == u"активно"_s,
                               record_text(r, u"hire_date"_s), record_id(r, u"id"_s).value_or(0));
    };
    std::optional<Record> best;
    // The strict comparison keeps the earlier record of the list when two rank the same, and the
    // first record is taken without a comparison.
    for (const Record &r : employments)
        if (!best || rank(*best) < rank(r))
            best = r;
    return best;
}

QString DocumentContextService::format_salary(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return QString();
    const QString text = value.toString();
    if (text.trimmed().isEmpty())
        return QString();
    bool ok = false;
    // A stored double is used directly, while integers and texts are parsed from their trimmed
    // text. Parsing follows the C locale, so "12.5" is a number and "12,5" is not.
    const double number = value.typeId() == QMetaType::Double ? value.toDouble(&ok) : text.trimmed().toDouble(&ok);
    // Text that is no number, and also "nan" or "inf", which do parse, is returned untrimmed and
    // unchanged.
    if (!ok || !std::isfinite(number))
        return text;
    if (std::floor(number) == number)
        return QString::number(number, 'f', 0);
    // Only numbers with a fraction get here, so the text has a point that stops the removal of
    // zeros before it reaches the whole part. 12.001 gives "12.00", then "12.", and the last step
    // drops the point to leave "12".
    QString out = QString::number(number, 'f', 2);
    while (out.endsWith(u'0'))
        out.chop(1);
    if (out.endsWith(u'.'))
        out.chop(1);
    return out;
}

DocumentContextService DocumentContextService::bound_to(SqliteConnection &db) const {
    // Starts from a full copy and replaces the five record repositories, leaving this service as
    // it was. A further repository added to the class needs a line here, or its reads in the copy
    // would stay on the former connection.
    DocumentContextService bound(*this);
    bound.employee_repository = on_connection(employee_repository, db);
    bound.employer_repository = on_connection(employer_repository, db);
    bound.location_repository = on_connection(location_repository, db);
    bound.employment_repository = on_connection(employment_repository, db);
    bound.deadline_repository = on_connection(deadline_repository, db);
    return bound;
}

BuiltDocumentContext DocumentContextService::build_context(const QString &template_name, OptionalId employee_id,
                                                           OptionalId employer_id, OptionalId location_id,
                                                           OptionalId employment_id) const {
    employee_id = chosen(employee_id);
    employer_id = chosen(employer_id);
    location_id = chosen(location_id);
    employment_id = chosen(employment_id);
    const bool is_summary = template_name.trimmed() == MIGRATION_CONTROL_SUMMARY_TEMPLATE_NAME;

    // Employment is loaded before anything else because it can supply the other three ids. An id
    // the caller chose is kept; the employment only fills the ones left open.
    std::optional<Record> employment;
    if (employment_id)
        employment = employment_repository.get_by_id(*employment_id);
    if (!employee_id && employment)
        employee_id = record_id(*employment, u"employee_id"_s);
    // Only the summary picks an employment by itself. For other templates an employee chosen
    // without an employment leaves position, salary and the other employment keys empty. The step
    // has to stand before the next two, which take employer and location from the employment found
    // here.
    if (!employment && employee_id && is_summary)
        employment = preferred_employment(employment_repository.get_for_employee(*employee_id));
    if (!employer_id && employment)
        employer_id = record_id(*employment, u"employer_id"_s);
    if (!location_id && employment)
        location_id = record_id(*employment, u"location_id"_s);

    const std::optional<Record> employee = employee_id ? employee_repository.get_by_id(*employee_id) : std::nullopt;
    std::optional<Record> employer = employer_id ? employer_repository.get_by_id(*employer_id) : std::nullopt;
    const std::optional<Record> location = location_id ? location_repository.get_by_id(*location_id) : std::nullopt;
    // The location's default employer is the last resort. It applies when no employer record was
    // loaded, be it that no id was known or that the id led to no record.
    if (!employer && location)
        if (const OptionalId fallback = record_id(*location, u"default_employer_id"_s))
            employer = employer_repository.get_by_id(*fallback);
    // The record is tested, not the id, so an employee id that finds nothing stops here just like
    // no choice at all. From here on the employee can be dereferenced without a check.
    if (!employee)
        throw InvalidArgumentError(u"Выберите работника или трудоустройство с работником."_s);

    // Two forms of the employee are in use from here: shown has display dates and goes only to the
    // compose helpers, while e keeps the stored values that date_of formats itself. Mixing them up
    // would format a date twice or put a stored date into a composed line.
    const Record shown = with_display_dates(*employee, EMPLOYEE_DATE_FIELDS);
    const std::optional<Record> e = employee;
    DocumentContext c;
    const auto copy = [&](const QString &key, const std::optional<Record> &record, const QString &field) {
        c.insert(key, text_of(record, field));
    };
    const auto date = [&](const QString &key, const std::optional<Record> &record, const QString &field) {
        c.insert(key, date_of(record, field));
    };
    // Used where the employee record can hold a ready line of its own: a non-blank stored text
    // wins over the one composed from single fields.
    const auto stored_or_composed = [&](const QString &key, const QString &composed) {
        const QString stored = record_text(*employee, key).trimmed();
        c.insert(key, stored.isEmpty() ? composed : stored);
    };

    copy(u"employee_last_name"_s, e, u"last_name"_s);
    copy(u"employee_first_name"_s, e, u"first_name"_s);
    copy(u"employee_middle_name"_s, e, u"middle_name"_s);
    c.insert(u"employee_full_name"_s, full_name_of(e));
    copy(u"citizenship"_s, e, u"citizenship"_s);
    date(u"birth_date"_s, e, u"birth_date"_s);
    c.insert(u"passport_doc_name"_s, u"Паспорт иностранного гражданина"_s);
    c.insert(u"identity_doc_name"_s, u"Паспорт иностранного гражданина"_s);
    for (const QString &key : {u"passport_series"_s, u"passport_number"_s})
        copy(key, e, key);
    for (const QString &key : {u"passport_issue_date"_s, u"passport_expiry_date"_s})
        date(key, e, key);
    copy(u"passport_issued_by"_s, e, u"passport_issued_by"_s);
    // Passport and patent lines are composed afresh each time; a stored passport_full or
    // patent_full would be ignored, unlike the RVP and VNZH lines below.
    c.insert(u"passport_full"_s, compose_passport_full(shown));
    copy(u"migration_card_number"_s, e, u"migration_card_number"_s);
    date(u"migration_entry_date"_s, e, u"migration_entry_date"_s);
    c.insert(u"patent_document_name"_s, u"Патент"_s);
    for (const QString &key : {u"patent_series"_s, u"patent_number"_s})
        copy(key, e, key);
    for (const QString &key : {u"patent_issue_date"_s, u"patent_expiry_date"_s})
        date(key, e, key);
    for (const QString &key : {u"patent_issued_by"_s, u"patent_region"_s, u"patent_profession"_s})
        copy(key, e, key);
    c.insert(u"patent_full"_s, compose_patent_full(shown));
    // Both permits share the same field suffixes, so one pass builds "rvp_series", "rvp_number"
    // and so on, and the next the same with "vnzh". Only the compose helper differs.
    for (const QString &doc : {u"rvp"_s, u"vnzh"_s}) {
        copy(doc + u"_series"_s, e, doc + u"_series"_s);
        copy(doc + u"_number"_s, e, doc + u"_number"_s);
        date(doc + u"_issue_date"_s, e, doc + u"_issue_date"_s);
        date(doc + u"_expiry_date"_s, e, doc + u"_expiry_date"_s);
        copy(doc + u"_issued_by"_s, e, doc + u"_issued_by"_s);
        copy(doc + u"_decision_number"_s, e, doc + u"_decision_number"_s);
        stored_or_composed(doc + u"_full"_s, doc == u"rvp"_s ? compose_rvp_full(shown) : compose_vnzh_full(shown));
    }
    // Each pair names the prefix of the split address fields and the single field holding the same
    // address as one text. That text goes to compose_address_full along with the split fields.
    for (const auto &[prefix, legacy] : {std::pair{u"migration"_s, u"migration_registration_address"_s},
                                         std::pair{u"residence"_s, u"residence_address"_s}}) {
        const QString key = prefix + u"_address_full"_s;
        const QString stored = record_text(*employee, key);
        // A stored full address is tested before trimming, so one made of blanks counts as stored
        // and yields an empty text instead of a composed address.
        c.insert(key, (stored.isEmpty() ? compose_address_full(shown, prefix, QVariant(), employee->value(legacy))
                                        : stored)
                          .trimmed());
    }
    for (const QString &key : {u"snils"_s, u"inn"_s, u"phone"_s})
        copy(key, e, key);

    // Bound only now, after the location's default employer had its chance. Without an employer
    // these keys become empty, except for the territorial body, which has a fixed text.
    const std::optional<Record> &m = employer;
    copy(u"employer_status"_s, m, u"status"_s);
    copy(u"employer_type"_s, m, u"type"_s);
    copy(u"employer_short_name"_s, m, u"short_name"_s);
    copy(u"employer_full_name"_s, m, u"full_name"_s);
    copy(u"employer_inn"_s, m, u"inn"_s);
    copy(u"employer_ogrn"_s, m, u"ogrn_or_ogrnip"_s);
    copy(u"employer_ogrn_or_ogrnip"_s, m, u"ogrn_or_ogrnip"_s);
    copy(u"employer_phone"_s, m, u"phone"_s);
    copy(u"employer_email"_s, m, u"email"_s);
    // Kept in a variable because the sender address below must show the same choice as the
    // employer address.
    const QString employer_address = first_stored(m, u"actual_address"_s, u"registration_address"_s);
    c.insert(u"employer_address"_s, employer_address);
    copy(u"employer_okved"_s, m, u"okved"_s);
    copy(u"employer_registration_address"_s, m, u"registration_address"_s);
    copy(u"employer_actual_address"_s, m, u"actual_address"_s);
    copy(u"employer_signer_name"_s, m, u"signer_name"_s);
    copy(u"employer_signer_position"_s, m, u"signer_position"_s);
    copy(u"employer_signer_authority_basis"_s, m, u"signer_authority_basis"_s);
    // An employer without a separate representative is represented by its signer. Each of the
    // three fields falls back on its own, so a representative's name can stand beside the signer's
    // position when only the name is stored.
    c.insert(u"representative_name"_s, first_stored(m, u"representative_name"_s, u"signer_name"_s));
    c.insert(u"representative_position"_s, first_stored(m, u"representative_position"_s, u"signer_position"_s));
    c.insert(u"representative_authority_basis"_s,
             first_stored(m, u"representative_authority_basis"_s, u"signer_authority_basis"_s));
    copy(u"representative_trust_number"_s, m, u"representative_trust_number"_s);
    date(u"representative_trust_date"_s, m, u"representative_trust_date"_s);
    copy(u"representative_passport_series"_s, m, u"representative_passport_series"_s);
    copy(u"representative_passport_number"_s, m, u"representative_passport_number"_s);
    date(u"representative_passport_issue_date"_s, m, u"representative_passport_issue_date"_s);
    copy(u"representative_passport_issued_by"_s, m, u"representative_passport_issued_by"_s);
    c.insert(u"sender_name"_s, first_stored(m, u"short_name"_s, u"full_name"_s));
    c.insert(u"sender_address"_s, employer_address);
    // A blank stored body gives way to the general wording, since the value is trimmed before the
    // test. The recipient name below does not follow the stored body and keeps the general
    // wording.
    const QString mvd_body = text_of(m, u"territorial_mvd_body_name"_s);
    c.insert(u"territorial_mvd_body_name"_s, mvd_body.isEmpty() ? kMvdBody : mvd_body);
    c.insert(u"recipient_name"_s, kMvdBody);
    c.insert(u"recipient_address"_s, QString(28, u'_'));

    copy(u"location_name"_s, location, u"name"_s);
    copy(u"location_address"_s, location, u"address"_s);
    copy(u"work_location_full_address"_s, location, u"address"_s);

    copy(u"position"_s, employment, u"position"_s);
    copy(u"contract_type"_s, employment, u"contract_type"_s);
    date(u"hire_date"_s, employment, u"hire_date"_s);
    date(u"termination_date"_s, employment, u"termination_date"_s);
    // Salary skips the text helpers because format_salary needs the stored type to treat a double
    // as a number.
    c.insert(u"salary"_s, employment ? format_salary(employment->value(u"salary"_s)) : QString());
    copy(u"schedule"_s, employment, u"schedule"_s);
    copy(u"contract_number"_s, employment, u"contract_number"_s);
    date(u"contract_date"_s, employment, u"contract_date"_s);
    copy(u"employment_status"_s, employment, u"status"_s);

    // No record supplies these, but the keys are still written, so the context stays complete for
    // templates that use them.
    for (const QString &key : {u"appendix_field_number"_s, u"appendix_field_name"_s, u"appendix_extra_text"_s})
        c.insert(key, QString());
    // Read once, so both date keys agree even if midnight passes between the two insertions.
    const QString today_text = today().toString(u"dd.MM.yyyy"_s);
    c.insert(u"today"_s, today_text);
    c.insert(u"current_date"_s, today_text);
    c.insert(u"template_name"_s, template_name);

    if (is_summary)
        add_migration_summary(c, *employee, employer, location, employment);
    // Returns the records as resolved, which may differ from the ids passed in: an employment
    // picked for the summary or a location's default employer is included.
    return {c, {employee, employer, location, employment}};
}

void DocumentContextService::add_migration_summary(DocumentContext &c, const Record &employee,
                                                   const std::optional<Record> &employer,
                                                   const std::optional<Record> &location,
                                                   const std::optional<Record> &employment) const {
    const qint64 employee_id = record_id(employee, u"id"_s).value_or(0);
    // The registry offers its rows as a whole list, so the employee's row is searched by id. It
    // may be absent; whatever reads it below then falls back to the employee record or to default
    // values.
    std::optional<RegistryRow> row;
    for (const RegistryRow &r : registry_service.get_registry_rows())
        if (r.id == employee_id) {
            row = r;
            break;
        }
    std::optional<ProblemRow> problems;
    if (row) {
        // Problems are computed from a list holding just this row, so the first entry belongs to
        // this employee. An empty answer leaves problems unset, which later means no labels and no
        // tone.
        const QList<ProblemRow> rows = registry_service.get_problem_rows(QList<RegistryRow>{*row});
        if (!rows.isEmpty())
            problems = rows.first();
    }
    const OptionalId employment_id = employment ? record_id(*employment, u"id"_s) : std::nullopt;
    const RecordList deadlines = deadline_repository.get_for_context(employee_id, employment_id);
    const InnDocumentSummary inn_document = attachment_service.get_inn_document_summary(employee_id);
    // Default-constructed summaries stand in for a missing row, so the label helpers need no
    // separate case for it.
    const VerificationSummary inn = row ? row->inn_verification_summary : VerificationSummary{};
    const VerificationSummary rkl = row ? row->rkl_verification_summary : VerificationSummary{};
    const VerificationSummary patent = row ? row->patent_verification_summary : VerificationSummary{};
    bool patent_required = false;
    if (row) {
        // The registry's own flag is used as it is when there is a row; the employee's fields are
        // consulted only without one.
        patent_required = row->requires_patent_verification;
    } else {
        // One hint is enough: a legal status containing "патент" in any letter case, or a
        // non-blank patent series, number or expiry date. An employee with only an expiry date
        // therefore still gets the patent wording.
        patent_required = record_text(employee, u"legal_status"_s).toLower().contains(u"патент"_s);
        for (const QString &key : {u"patent_series"_s, u"patent_number"_s, u"patent_expiry_date"_s})
            patent_required = patent_required || !record_text(employee, key).trimmed().isEmpty();
    }
    const QStringList labels = problems ? problems->problem_labels : QStringList();

    const std::optional<Record> e = employee;
    QString employer_label = text_of(employer, u"short_name"_s);
    if (employer_label.isEmpty())
        employer_label = text_of(employer, u"full_name"_s);
    c.insert(u"migration_summary_employer_label"_s, employer_label.isEmpty() ? u"Не указан"_s : employer_label);
    QString location_label = text_of(location, u"name"_s);
    if (location_label.isEmpty())
        location_label = text_of(location, u"address"_s);
    c.insert(u"migration_summary_location_label"_s, location_label.isEmpty() ? u"Не указана"_s : location_label);
    // Empty fields are skipped, so no bare separators appear: position and status alone give
    // "position | status".
    QStringList line;
    for (const QString &part : {text_of(employment, u"position"_s), text_of(employment, u"contract_type"_s),
                                date_of(employment, u"hire_date"_s), text_of(employment, u"status"_s)})
        if (!part.isEmpty())
            line << part;
    c.insert(u"migration_summary_employment_label"_s,
             line.isEmpty() ? u"Нет данных о трудоустройстве"_s : line.join(u" | "_s));

    const QString inn_value = text_of(e, u"inn"_s);
    c.insert(u"inn_presence_label"_s, inn_value.isEmpty() ? u"Нет"_s : u"Есть"_s);
    c.insert(u"inn_value_label"_s, inn_value.isEmpty() ? u"Не указан"_s : inn_value);
    c.insert(u"inn_verification_status_label"_s, status_label(inn));
    c.insert(u"inn_verification_mode_label"_s, mode_label(inn));
    c.insert(u"inn_verification_verified_at_label"_s, checked_on_label(inn));
    // An absent INN is named as the reason only while no check is recorded. Once one is, its own
    // comment is shown even with the field empty.
    QString inn_comment = inn_value.isEmpty() && !inn.is_checked
                              ? u"ИНН в карточке не заполнен."_s
                              : check_comment(inn, u"inn"_s, u"Проверка ИНН не выполнялась."_s);
    const QString document_label = inn_document.status_label.trimmed();
    if (!document_label.isEmpty()) {
        inn_comment += u" Документ ФНС по ИНН: "_s + document_label.toLower();
        // The label is lowercased because it continues a sentence. With the label "Загружен" and a
        // date, the added text reads " Документ ФНС по ИНН: загружен, добавлен", followed by the
        // date and a full stop; without a date the stop comes right after the label.
        const QString added = format_date_for_ui(inn_document.added_at);
        if (!added.isEmpty())
            inn_comment += u", добавлен "_s + added;
        inn_comment += u'.';
    }
    c.insert(u"inn_verification_comment"_s, inn_comment);

    c.insert(u"rkl_verification_status_label"_s, status_label(rkl));
    c.insert(u"rkl_verification_mode_label"_s, mode_label(rkl));
    c.insert(u"rkl_verification_verified_at_label"_s, checked_on_label(rkl));
    c.insert(u"rkl_verification_evidence_label"_s, evidence_label(rkl));
    c.insert(u"rkl_verification_recheck_label"_s, yes_no(rkl.needs_recheck));
    c.insert(u"rkl_verification_comment"_s, check_comment(rkl, u"rkl_check"_s, u"Проверка РКЛ не выполнялась."_s));

    // When no patent is required, fixed wording replaces the check data, so a leftover check
    // result does not read as an open task.
    c.insert(u"patent_verification_status_label"_s, patent_required ? status_label(patent) : u"Не требуется"_s);
    c.insert(u"patent_verification_mode_label"_s, patent_required ? mode_label(patent) : u"Не применяется"_s);
    c.insert(u"patent_verification_verified_at_label"_s, checked_on_label(patent));
    c.insert(u"patent_verification_recheck_label"_s, patent_required ? yes_no(patent.needs_recheck) : u"Нет"_s);
    c.insert(u"patent_verification_evidence_label"_s, patent_required ? evidence_label(patent) : u"Не требуется"_s);
    c.insert(u"patent_verification_comment"_s,
             patent_required ? check_comment(patent, u"patent_number"_s, u"Проверка патента не выполнялась."_s)
                             : u"Основание работы сотрудника не связано с патентом."_s);

    QString expiration = u"Не требуется"_s;
    if (patent_required) {
        // The registry's label is preferred; if it is blank or there is no row, the text is built
        // from the employee's own expiry date.
        expiration = row ? row->patent_expiration_label.trimmed() : QString();
        if (expiration.isEmpty()) {
            const QString expiry = date_of(e, u"patent_expiry_date"_s);
            expiration = expiry.isEmpty() ? u"Нет данных о сроке"_s : u"Действует до "_s + expiry;
        }
    }
    c.insert(u"migration_summary_patent_expiration_label"_s, expiration);
    QString risk = u"Патентный риск не актуален"_s;
    if (patent_required) {
        risk = row ? row->patent_deadline_label.trimmed() : QString();
        // Without a deadline label the risk repeats the expiration text, which has to be settled
        // before this point.
        if (risk.isEmpty())
            risk = expiration;
    }
    c.insert(u"migration_summary_patent_risk_label"_s, risk);
    c.insert(u"migration_summary_deadlines_overview"_s, deadlines_overview(deadlines));

    QStringList other;
    for (const QString &label : labels)
        if (!kSignalsCoveredElsewhere.contains(label))
            other << label;
    c.insert(u"migration_summary_other_signals"_s, other.isEmpty() ? u"Не выявлены"_s : other.join(u"; "_s));

    QString status;
    const QString tone = problems ? problems->problem_tone : QString();
    // Looks at the deadlines read for this employee and employment, not at the registry row, so an
    // overdue one is noticed even when the employee has no row.
    const bool any_overdue = std::any_of(deadlines.begin(), deadlines.end(), [](const Record &d) {
        return record_text(d, u"status"_s).trimmed() == u"истек"_s;
    });
    // The registry's tone speaks first, and deadlines count only when it is neither "danger" nor
    // "warning". With no tone and one overdue deadline the status is "Критичные проблемы"; with no
    // tone, no overdue deadline and requires_attention set it is "Требует внимания".
    if (tone == u"danger"_s)
        status = u"Критичные проблемы"_s;
    else if (tone == u"warning"_s)
        status = u"Требует внимания"_s;
    else if (any_overdue)
        status = u"Критичные проблемы"_s;
    else if (row && row->requires_attention)
        status = u"Требует внимания"_s;
    else
        status = u"Всё в порядке"_s;
    c.insert(u"migration_summary_operational_status"_s, status);
    QString conclusion;
    // The reassuring sentence depends on the status alone. Otherwise the unfiltered labels are
    // used and at most four are quoted: of six labels, the last two do not appear. An overdue
    // deadline without labels leads to the general sentence.
    if (status == u"Всё в порядке"_s)
        conclusion = u"Критичных рисков не выявлено. Проверки и сроки по сотруднику находятся в рабочем состоянии."_s;
    else if (labels.isEmpty())
        conclusion = u"Требуется дополнительная проверка статусов и сроков по сотруднику."_s;
    else
        conclusion = status + u": "_s + labels.mid(0, 4).join(u"; "_s) + u'.';
    c.insert(u"migration_summary_operational_conclusion"_s, conclusion);
}
