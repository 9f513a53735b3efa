/*
 * Turns checks of an employee's INN, patent, RKL and other fields into display states and
 * summaries, runs new checks through the providers and stores their results. For reading, the
 * card's normalised value is compared with the pending result, then with the stored check; a match
 * is converted to a state, a mismatch starts from empty_state, and decorate_state adds labels,
 * hint, tone and staleness. The rule functions share one RuleInput, so states and summaries follow
 * the same rules. For storing, store_fields writes matching pending results and clears checks of
 * other values, and its callers regenerate the deadlines afterwards.
 */
#include "services/field_verification_service.h"

#include "errors.h"
#include "platform/variant_kinds.h"
#include "services/date_utils.h"
#include "services/deadline_service.h"
#include "services/time_utils.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Result codes the reading rules look at.
const QString CODE_INN_ASSISTED_REQUIRED = QStringLiteral("inn_assisted_required");
// Matched with startsWith, so every code of this family reads as an unfinished server check of the
// INN without being listed here.
const QString CODE_SERVER_PREFIX = QStringLiteral("server_");
const QString CODE_PATENT_LOCAL_ONLY = QStringLiteral("patent_local_only");
const QString CODE_PATENT_UNRESOLVED = QStringLiteral("patent_unresolved");
const QString CODE_PATENT_VALID = QStringLiteral("patent_valid");
const QString CODE_PATENT_INVALID = QStringLiteral("patent_invalid");
const QString CODE_PATENT_NOT_FOUND = QStringLiteral("patent_not_found");
const QString CODE_RKL_UNRESOLVED = QStringLiteral("rkl_unresolved");
const QString CODE_RKL_FOUND = QStringLiteral("rkl_found");
const QString CODE_RKL_NOT_FOUND = QStringLiteral("rkl_not_found");

// An invalid or null variant gives an empty string, so callers test isEmpty once for both missing
// and blank values.
QString text_value(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return QString();
    return value.toString();
}

QString trimmed_value(const QVariantMap &record, const QString &key) { return text_value(record.value(key)).trimmed(); }

// Flags may arrive as bool, integer, real or text, depending on where the record came from. Any
// nonzero number is true, but of texts just "1" and "true" are, after trimming and lower-casing:
// the number 2 is true while the text "2" is false.
bool flag_value(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (holds_integer(value))
        return value.toLongLong() != 0;
    if (holds_real(value))
        return value.toDouble() != 0.0;
    const QString text = value.toString().trimmed().toLower();
    return text == QLatin1String("1") || text == QLatin1String("true");
}

bool has_nonzero_id(const QVariant &value) {
    // An absent id and an id of 0 both mean that there is no attachment.
    const std::optional<qint64> id = record_id(value);
    return id && *id != 0;
}

QString with_upper_first(const QString &text) {
    if (text.isEmpty())
        return text;
    // The rest of the text is kept as it is: "не проверен" becomes "Не проверен".
    return text.left(1).toUpper() + text.mid(1);
}

bool field_ages(const QString &field_name) {
    // Other fields, the INN among them, do not grow old with time; their checks go stale when the
    // card's value changes.
    return field_name == FIELD_PATENT_NUMBER || field_name == FIELD_RKL_CHECK;
}

// A check time in local time. "Z" and offsets are honoured; a time without a zone is
// local already.
std::optional<QDateTime> parse_check_time(const QString &text) {
    const QString value = text.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    // The conversion to local time can change the calendar day, which the day count below depends
    // on: 22:30Z in a UTC+3 zone becomes 01:30 of the next day. Text that Qt does not accept as
    // ISO goes to the program's own parser.
    QDateTime parsed = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (parsed.isValid())
        return parsed.toLocalTime();
    return parse_iso_datetime(value);
}

// Whole days on the local wall clock from the check to now; the part of a day short
// of a full one does not count.
// context: the present moment and the check times already read, shared by one build.
bool stale_by_age(const QString &verified_at, int threshold_days, const VerificationStateContext *context) {
    std::optional<QDateTime> checked;
    if (context) {
        // The raw text is the key, so many states with the same check time parse it once, and an
        // unreadable text is remembered as such too. The cache is filled through a pointer to
        // const, which makes a context something to keep on one thread at a time.
        auto found = context->check_times.constFind(verified_at);
        if (found == context->check_times.constEnd())
            found = context->check_times.insert(verified_at, parse_check_time(verified_at));
        checked = *found;
    } else {
        checked = parse_check_time(verified_at);
    }
    // An unreadable time gives no age, so the check does not count as stale because of it.
    if (!checked)
        return false;
    const QDateTime now = context ? context->now : now_datetime().toLocalTime();
    // A check time ahead of the clock, for instance after the computer's clock was set back, is
    // treated as fresh.
    if (*checked > now)
        return false;
    // daysTo counts calendar dates, so a day that is not yet full is taken off. A check made on
    // the 1st at 15:00 and read on the 11th at 14:00 is 10 dates apart but 9 full days old; from
    // 15:00 on it is 10.
    qint64 days = checked->date().daysTo(now.date());
    if (days > 0 && now.time() < checked->time())
        --days;
    // The limit itself is still fresh: with a threshold of 30 a check is stale from its 31st full
    // day.
    return days > threshold_days;
}

// What the reading rules look at, for one state.
struct RuleInput {
    QString field_name;
    QString status;
    QString code;
    // Derived from the status by is_checked_status; the rules test it first where an unchecked
    // field needs its own words.
    bool done = false;
    bool is_live = false;
    bool is_assisted = false;
    // From rule_input_of this is the stored recheck flag alone. The summaries widen it with
    // staleness before they ask for the short label, so the same rule can answer differently for a
    // state and for its summary.
    bool recheck = false;
    bool has_evidence = false;
    // The state's details, where they are: every state of a build of many shares its
    // stored details, and a copy of a map counts its users on one counter for all threads.
    const VerificationDetails *details = &kNoDetails;

    // A shared empty map as the pointer's default, so the rules can dereference details without a
    // null test.
    static inline const VerificationDetails kNoDetails;
};

QString workflow_state_for(const RuleInput &in) {
    // A state recorded in the details wins over the rules. decorate_state writes its answer there,
    // so build_summary, which calls this again on a decorated state, gets the same answer even
    // though its recheck flag is wider.
    const QString own = trimmed_value(*in.details, details_keys::WORKFLOW_STATE);
    if (!own.isEmpty())
        return own;
    if (!in.done)
        return WORKFLOW_NOT_STARTED;
    // The order matters: a live answer is an online success whatever its code says, and just then
    // do the codes tell an assisted search from a server failure. A finished check with none of
    // these codes was settled locally or by hand and counts as completed.
    if (in.field_name == FIELD_INN) {
        if (in.is_live)
            return WORKFLOW_ONLINE_SUCCESS;
        if (in.code == CODE_INN_ASSISTED_REQUIRED)
            return WORKFLOW_ASSISTED_REQUIRED;
        if (in.code.startsWith(CODE_SERVER_PREFIX))
            return WORKFLOW_TEMPORARY_UNAVAILABLE;
        return WORKFLOW_CONFIRMED;
    }
    if (in.field_name == FIELD_PATENT_NUMBER) {
        // Tested before the recheck flag, so a patent looked at just locally asks for evidence
        // even when a recheck is also due.
        if (in.code == CODE_PATENT_LOCAL_ONLY)
            return WORKFLOW_EVIDENCE_REQUIRED;
        if (in.recheck || in.code == CODE_PATENT_UNRESOLVED)
            return WORKFLOW_PENDING;
        // This speaks of the step and not of the verdict: a patent found invalid also ends here,
        // and its label and tone carry the bad news.
        return WORKFLOW_CONFIRMED;
    }
    if (in.field_name == FIELD_RKL_CHECK) {
        if (in.recheck || in.code == CODE_RKL_UNRESOLVED)
            return WORKFLOW_PENDING;
        return WORKFLOW_CONFIRMED;
    }
    // Fields without rules of their own depend on the status alone, so a finished check that did
    // not confirm the value reads as not started.
    return in.status == STATUS_CONFIRMED ? WORKFLOW_CONFIRMED : WORKFLOW_NOT_STARTED;
}

QString label_for_ui(const RuleInput &in) {
    // As with the workflow state, a label already in the details is final, which keeps a decorated
    // state and its summary in step.
    const QString own = trimmed_value(*in.details, details_keys::STATUS_LABEL_FOR_UI);
    if (!own.isEmpty())
        return own;
    if (in.field_name == FIELD_INN) {
        if (!in.done)
            return QStringLiteral("Не проверен");
        if (in.is_live)
            return QStringLiteral("Официальный ответ получен");
        // The codes come before the statuses, since they say more: an answer with this code offers
        // the assisted search even if its status is STATUS_INFO, which further down would give a
        // general reference label.
        if (in.code == CODE_INN_ASSISTED_REQUIRED)
            return QStringLiteral("Доступен ассистированный поиск");
        if (in.code.startsWith(CODE_SERVER_PREFIX))
            return QStringLiteral("Серверная проверка не завершилась");
        if (in.is_assisted)
            return QStringLiteral("Подтвержден через ФНС");
        if (in.status == STATUS_CONFIRMED)
            return QStringLiteral("Локально проверен");
        if (in.status == STATUS_NOT_FOUND)
            return QStringLiteral("Не найден");
        if (in.status == STATUS_INFO)
            return QStringLiteral("Проверка справочная");
        // An empty label is a valid answer for a finished INN check with another status, such as
        // STATUS_ERROR. decorate_state then falls back on the labels in the details or the status,
        // and build_summary on its own short label.
        return QString();
    }
    if (in.field_name == FIELD_PATENT_NUMBER) {
        if (!in.done)
            return QStringLiteral("Ожидается подтверждение");
        if (in.code == CODE_PATENT_LOCAL_ONLY)
            return QStringLiteral("Требуются подтверждения");
        // Verdicts are tested before the recheck flag, so a confirmed patent that is due for a
        // recheck keeps this label; the recheck shows in the warning tone and in the summary's
        // short label.
        if (in.code == CODE_PATENT_VALID || in.status == STATUS_CONFIRMED)
            return QStringLiteral("Патент подтвержден");
        if (in.code == CODE_PATENT_INVALID)
            return QStringLiteral("Патент недействителен");
        if (in.code == CODE_PATENT_NOT_FOUND || in.status == STATUS_NOT_FOUND)
            return QStringLiteral("Патент не найден");
        // Reached by checks without a verdict, which the flag or the code marks as open.
        if (in.recheck || in.code == CODE_PATENT_UNRESOLVED)
            return QStringLiteral("Требует уточнения");
        return QStringLiteral("Требуется подтверждение");
    }
    if (in.field_name == FIELD_RKL_CHECK) {
        if (!in.done)
            return QStringLiteral("Ожидается результат");
        // For this field STATUS_CONFIRMED means that the person was found in the register, which
        // is the unwelcome outcome; tone_for colours it accordingly.
        if (in.code == CODE_RKL_FOUND || in.status == STATUS_CONFIRMED)
            return QStringLiteral("Найден в РКЛ");
        if (in.code == CODE_RKL_NOT_FOUND || in.status == STATUS_NOT_FOUND)
            return QStringLiteral("Не найден в РКЛ");
        if (in.recheck || in.code == CODE_RKL_UNRESOLVED)
            return QStringLiteral("Требует уточнения");
        return QStringLiteral("Проверка справочная");
    }
    // Other fields take their wording from the details, first the status label and then the result
    // label, and fall back on the raw status, so the label is blank just when all three are.
    QString label = trimmed_value(*in.details, details_keys::STATUS_LABEL);
    if (label.isEmpty())
        label = trimmed_value(*in.details, details_keys::RESULT_LABEL);
    if (label.isEmpty())
        label = in.status.trimmed();
    return with_upper_first(label);
}

QString next_step_hint_for(const RuleInput &in, const QString &workflow_state) {
    // A hint from the details replaces the rules below. empty_state depends on this to keep its
    // more exact hints, such as the one for missing RKL data.
    const QString own = trimmed_value(*in.details, details_keys::NEXT_STEP_HINT);
    if (!own.isEmpty())
        return own;
    if (in.field_name == FIELD_INN) {
        if (workflow_state == WORKFLOW_NOT_STARTED)
            return QStringLiteral(
                "Запустите проверку ИНН. Если полный online недоступен, будет предложен ассистированный поиск через ФНС.");
        if (workflow_state == WORKFLOW_ASSISTED_REQUIRED)
            return QStringLiteral("Откройте официальный сервис ФНС и при необходимости приложите документ по ИНН.");
        if (workflow_state == WORKFLOW_TEMPORARY_UNAVAILABLE)
            return QStringLiteral("Повторите попытку позже или перейдите к ассистированному поиску через ФНС.");
        // Comes after the workflow states, so an assisted check that still needs the search or a
        // retry gets that instruction and not the one about the document.
        if (in.is_assisted)
            return QStringLiteral("При необходимости приложите документ ФНС по ИНН в карточке работника.");
        return QString();
    }
    if (in.field_name == FIELD_PATENT_NUMBER) {
        // An unstarted check and one that was just local need the same next step, the official
        // service, so they share a hint.
        if (workflow_state == WORKFLOW_NOT_STARTED || workflow_state == WORKFLOW_EVIDENCE_REQUIRED)
            return QStringLiteral("Откройте официальный сервис МВД, выберите результат проверки патента и при "
                                  "необходимости приложите доказательство.");
        if (workflow_state == WORKFLOW_PENDING)
            return QStringLiteral("Уточните результат проверки патента и приложите подтверждение, если оно доступно.");
        // Evidence is suggested just while none is attached; with evidence present, a completed
        // check has an empty hint, meaning nothing is left to do.
        if (in.done && !in.has_evidence)
            return QStringLiteral("При необходимости приложите подтверждение проверки патента.");
        return QString();
    }
    if (in.field_name == FIELD_RKL_CHECK) {
        if (workflow_state == WORKFLOW_NOT_STARTED)
            return QStringLiteral("Откройте официальный сервис МВД, выберите результат проверки РКЛ и при "
                                  "необходимости приложите доказательство.");
        if (workflow_state == WORKFLOW_PENDING)
            return QStringLiteral("Повторите проверку РКЛ или приложите подтверждение, если оно уже получено.");
        // The same rule as for patents: the suggestion disappears once evidence is attached.
        if (in.done && !in.has_evidence)
            return QStringLiteral("При необходимости приложите доказательство проверки РКЛ.");
        return QString();
    }
    return QString();
}

QString tone_for(const RuleInput &in, bool stale) {
    // Tested before any verdict, so an old confirmation turns from success to warning. The flag is
    // read from the details and staleness comes as an argument, which keeps the tone independent
    // of how widely the caller has set in.recheck.
    if (stale || flag_value(in.details->value(details_keys::NEEDS_RECHECK)))
        return TONE_WARNING;
    if (in.status == STATUS_NOT_CHECKED)
        return TONE_WARNING;
    if (in.field_name == FIELD_RKL_CHECK) {
        // The scale is reversed for the register: not being found is the good result and being
        // found is the bad one. Moving this field to the general rules below would swap the two
        // colours' meaning.
        if (in.code == CODE_RKL_NOT_FOUND || in.status == STATUS_NOT_FOUND)
            return TONE_SUCCESS;
        if (in.code == CODE_RKL_FOUND || in.status == STATUS_CONFIRMED)
            return TONE_DANGER;
        if (in.status == STATUS_INFO)
            return TONE_WARNING;
        // A finished check with any other outcome, an error for example, is shown as danger and
        // not passed over.
        return TONE_DANGER;
    }
    if (in.field_name == FIELD_PATENT_NUMBER) {
        if (in.code == CODE_PATENT_VALID || in.status == STATUS_CONFIRMED)
            return TONE_SUCCESS;
        // The code and the status are both looked at, so a result that carries just one of them
        // still gets its colour.
        if (in.code == CODE_PATENT_INVALID || in.code == CODE_PATENT_NOT_FOUND || in.status == STATUS_ERROR ||
            in.status == STATUS_NOT_FOUND)
            return TONE_DANGER;
        if (in.status == STATUS_INFO)
            return TONE_WARNING;
        return TONE_DANGER;
    }
    // The INN and the remaining fields end up here. A status that is neither confirmed nor
    // informational, such as STATUS_NOT_FOUND, is a danger.
    if (in.status == STATUS_CONFIRMED)
        return TONE_SUCCESS;
    if (in.status == STATUS_INFO)
        return TONE_WARNING;
    return TONE_DANGER;
}

// A live answer outranks the assisted flag when both are set. A source without either flag marks a
// local check, and no source at all gives no label, as for a field that was not checked, since
// empty_state leaves the source blank.
QString mode_label_for(bool is_live, bool is_assisted, const QString &source) {
    if (is_live)
        return MODE_LABEL_ONLINE;
    if (is_assisted)
        return MODE_LABEL_ASSISTED;
    if (!source.trimmed().isEmpty())
        return MODE_LABEL_LOCAL;
    return QString();
}

QString summary_label_for(const RuleInput &in) {
    // Comes first, so a field whose stored check belongs to another value reads as unchecked,
    // although its summary also has needs_recheck set through staleness.
    if (!in.done)
        return QStringLiteral("не проверен");
    if (in.field_name == FIELD_PATENT_NUMBER) {
        // Unlike label_for_ui, a due recheck hides the verdict here. As the summaries fold
        // staleness into this flag, a confirmed patent past the threshold reads "требует повторной
        // проверки" and not "действителен".
        if (in.recheck)
            return QStringLiteral("требует повторной проверки");
        if (in.code == CODE_PATENT_VALID || in.status == STATUS_CONFIRMED)
            return QStringLiteral("действителен");
        if (in.code == CODE_PATENT_INVALID)
            return QStringLiteral("недействителен");
        if (in.code == CODE_PATENT_NOT_FOUND || in.status == STATUS_NOT_FOUND)
            return QStringLiteral("не найден");
        return QStringLiteral("не удалось установить");
    }
    if (in.field_name == FIELD_RKL_CHECK) {
        if (in.recheck)
            return QStringLiteral("требует повторной проверки");
        // The code or the status is enough; when neither gives a verdict, the text below says that
        // the result could not be established.
        if (in.code == CODE_RKL_FOUND || in.status == STATUS_CONFIRMED)
            return QStringLiteral("найден");
        if (in.code == CODE_RKL_NOT_FOUND || in.status == STATUS_NOT_FOUND)
            return QStringLiteral("не найден");
        return QStringLiteral("не удалось установить");
    }
    // Here the recheck flag has no effect: a confirmed INN keeps its word, and a due recheck is
    // visible through needs_recheck and the tone. An unlisted status gives an empty label, for
    // which build_summary has a fallback.
    if (in.status == STATUS_CONFIRMED)
        return QStringLiteral("подтвержден");
    if (in.status == STATUS_NOT_FOUND)
        return QStringLiteral("не найден");
    if (in.status == STATUS_INFO)
        return QStringLiteral("справочно");
    return QString();
}

bool details_has_evidence(const VerificationDetails &details) {
    // Either sign is enough: a result not yet stored may have just the flag, and a stored row may
    // have just the attachment's id.
    return flag_value(details.value(details_keys::EVIDENCE_PRESENT)) ||
           has_nonzero_id(details.value(details_keys::EVIDENCE_ATTACHMENT_ID));
}

void put_where_absent(VerificationDetails &details, const QString &key, const QString &value) {
    // A blank text counts as absent, so it is overwritten; a value with content is kept.
    if (text_value(details.value(key)).trimmed().isEmpty())
        details.insert(key, value);
}

VerificationDisplayState state_from_row(const Record &row) {
    VerificationDisplayState state;
    // The whole record stays with the state, so columns without a member of their own remain
    // within reach. Columns missing from the row read as empty text or false.
    state.base = row;
    state.field_name = text_value(row.value(QStringLiteral("field_name")));
    state.field_value = text_value(row.value(QStringLiteral("field_value")));
    state.verification_status = text_value(row.value(QStringLiteral("verification_status")));
    state.verification_source = text_value(row.value(QStringLiteral("verification_source")));
    state.verification_result_text = text_value(row.value(QStringLiteral("verification_result_text")));
    state.verified_at = text_value(row.value(QStringLiteral("verified_at")));
    state.is_live = flag_value(row.value(QStringLiteral("is_live")));
    state.is_assisted = flag_value(row.value(QStringLiteral("is_assisted")));
    state.raw_reference = text_value(row.value(QStringLiteral("raw_reference")));
    // A value that cannot be converted to a map gives empty details, and the rules then work from
    // the status and the flags.
    state.details = row.value(QStringLiteral("details")).toMap();
    return state;
}

// The same as state_from_row without the base record.
VerificationDisplayState state_from_check(const CurrentCheck &check) {
    VerificationDisplayState state;
    state.field_name = text_value(check.field_name);
    state.field_value = text_value(check.field_value);
    state.verification_status = text_value(check.verification_status);
    state.verification_source = text_value(check.verification_source);
    state.verification_result_text = text_value(check.verification_result_text);
    state.verified_at = text_value(check.verified_at);
    state.is_live = flag_value(check.is_live);
    state.is_assisted = flag_value(check.is_assisted);
    state.raw_reference = text_value(check.raw_reference);
    state.details = check.details;
    return state;
}

VerificationDisplayState state_from_result(const VerificationResult &result) {
    VerificationDisplayState state;
    state.base = result.to_record();
    state.field_name = result.field_name;
    state.field_value = result.field_value;
    state.verification_status = result.verification_status;
    // A result without a source becomes an empty text here, so it gets no local mode label;
    // store_fields fills in the field's default source when the result is saved.
    state.verification_source = result.verification_source.value_or(QString());
    state.verification_result_text = result.verification_result_text;
    state.verified_at = result.verified_at;
    state.is_live = result.is_live;
    state.is_assisted = result.is_assisted;
    state.raw_reference = result.raw_reference;
    state.details = result.details;
    return state;
}

// get_history_for_employee chooses the kind from each row's is_current flag; the other readers go
// through decorate and use Current.
enum class HistoryKind { Current, Earlier };

// Decoration of a base state. An earlier history row reads as it was recorded: never
// stale, no threshold, and its details get the hint even when it is empty.
// What the reading rules read of a state's stored values.
RuleInput rule_input_of(const QString &field_name, const QString &verification_status, bool is_live,
                        bool is_assisted, const VerificationDetails &details) {
    RuleInput in;
    // Names and statuses are trimmed because the rules compare them exactly; a blank status is
    // read as STATUS_NOT_CHECKED, so no rule meets an empty one.
    in.field_name = field_name.trimmed();
    in.status = verification_status.trimmed();
    if (in.status.isEmpty())
        in.status = STATUS_NOT_CHECKED;
    in.code = trimmed_value(details, details_keys::RESULT_CODE);
    in.done = is_checked_status(in.status);
    in.is_live = is_live;
    in.is_assisted = is_assisted;
    in.recheck = flag_value(details.value(details_keys::NEEDS_RECHECK));
    in.has_evidence = details_has_evidence(details);
    // Points at the caller's map and does not copy it: that map must outlive the RuleInput, so a
    // temporary must not be passed for details.
    in.details = &details;
    return in;
}

// Whether a current state is stale: made for another value (outdated), or a patent or RKL
// check older than the threshold.
bool current_state_is_stale(const RuleInput &in, bool outdated, const QString &verified_at, int threshold,
                            const VerificationStateContext *context) {
    // An outdated value makes any field stale, the INN included, while age is asked about just for
    // fields that have it. A blank check time is left out, so a patent that was never checked is
    // not stale.
    return outdated || (field_ages(in.field_name) && !verified_at.trimmed().isEmpty() &&
                        stale_by_age(verified_at, threshold, context));
}

VerificationDisplayState decorate_state(const VerificationDisplayState &base, bool outdated, int threshold,
                                        HistoryKind kind, const VerificationStateContext *context = nullptr) {
    // The state is a copy that gets filled in, while the rules keep reading the details of base.
    // The insertions below therefore cannot influence the label, hint or tone worked out in the
    // same call.
    VerificationDisplayState state = base;
    const RuleInput in =
        rule_input_of(base.field_name, base.verification_status, base.is_live, base.is_assisted, base.details);
    const bool stale =
        kind == HistoryKind::Current && current_state_is_stale(in, outdated, base.verified_at, threshold, context);

    // Computed before the hint, which depends on it.
    const QString workflow_state = workflow_state_for(in);
    const QString label = label_for_ui(in);
    const QString hint = next_step_hint_for(in, workflow_state);

    // Stored in the details as well, where later readers such as build_summary find the same
    // answers instead of working them out anew.
    put_where_absent(state.details, details_keys::WORKFLOW_STATE, workflow_state);
    put_where_absent(state.details, details_keys::STATUS_LABEL_FOR_UI, label);
    // A current state gets a hint when there is one to give; an empty hint leaves its details
    // without the key. The inner test keeps a hint that is already there and replaces a blank one.
    if (kind == HistoryKind::Earlier || !hint.isEmpty()) {
        if (!state.details.contains(details_keys::NEXT_STEP_HINT) ||
            (!hint.isEmpty() && trimmed_value(state.details, details_keys::NEXT_STEP_HINT).isEmpty()))
            state.details.insert(details_keys::NEXT_STEP_HINT, hint);
    }

    // The display text takes the first that is not blank of the label, the details' status label,
    // their result label and the status itself. The status is never blank here, since
    // rule_input_of has filled it in, so something is always shown.
    QString display = label;
    if (display.isEmpty())
        display = trimmed_value(base.details, details_keys::STATUS_LABEL);
    if (display.isEmpty())
        display = trimmed_value(base.details, details_keys::RESULT_LABEL);
    if (display.isEmpty())
        display = in.status;
    // A field with an outdated check is stale, but its status is STATUS_NOT_CHECKED, and a suffix
    // about an old result would make no sense beside it. A confirmed patent past the threshold
    // does get the suffix after its label.
    if (stale && in.status != STATUS_NOT_CHECKED)
        display += STALE_SUFFIX;

    state.display_status = display;
    state.is_stale = stale;
    state.is_checked = in.done;
    // Uses the same stale value as the suffix, so a check marked as old is also shown in the
    // warning tone.
    state.ui_tone = tone_for(in, stale);
    state.freshness_threshold_days = kind == HistoryKind::Current ? std::optional<int>(threshold) : std::nullopt;
    state.verification_mode_label = mode_label_for(base.is_live, base.is_assisted, base.verification_source);
    state.has_evidence = in.has_evidence;
    state.needs_recheck = in.recheck;
    return state;
}

QString evidence_comment(const QString &field_name, const QString &user_comment) {
    QString title = QStringLiteral("Доказательство проверки");
    if (field_name == FIELD_PATENT_NUMBER)
        title = QStringLiteral("Доказательство проверки патента");
    else if (field_name == FIELD_RKL_CHECK)
        title = QStringLiteral("Доказательство проверки РКЛ");
    // The user's words follow the title after a full stop, and closing full stops are cut: for a
    // patent, "скан." gives "Доказательство проверки патента. скан". A blank comment leaves the
    // title alone.
    const QString comment = user_comment.trimmed();
    if (comment.isEmpty())
        return title;
    QString text = (title + QStringLiteral(". ") + comment).trimmed();
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString attachment_display_name(const std::optional<Record> &row) {
    if (!row)
        return QString();
    // The name that the user's file had is preferred to the stored one. No row, or a row with both
    // names blank, gives an empty string, and the caller decides what to show then.
    QString name = trimmed_value(*row, QStringLiteral("original_file_name"));
    if (name.isEmpty())
        name = trimmed_value(*row, QStringLiteral("file_name"));
    return name;
}

} // namespace

// --- reading ---

CurrentVerificationMap FieldVerificationService::get_current_map_for_employee(qint64 employee_id) const {
    // Ids start at 1, so a card not saved yet has no rows and the repository is not asked.
    if (employee_id < 1)
        return {};
    return repository.get_current_map_for_employee(employee_id);
}

QList<VerificationDisplayState> FieldVerificationService::get_history_for_employee(qint64 employee_id,
                                                                                    int limit) const {
    if (employee_id < 1)
        return {};
    // A limit of zero or below becomes 1, so an existing history returns at least one row.
    const RecordList rows = repository.get_history_for_employee(employee_id, std::max(limit, 1));
    // Read once for the list, so all its rows are judged by the same threshold.
    const int threshold = get_freshness_threshold_days();
    QList<VerificationDisplayState> history;
    history.reserve(rows.size());
    for (const Record &row : rows) {
        const bool current = flag_value(row.value(QStringLiteral("is_current")));
        // The history has no card value to compare with, so outdated is false and a current row
        // can become stale by age alone.
        history.append(decorate_state(state_from_row(row), false, threshold,
                                      current ? HistoryKind::Current : HistoryKind::Earlier));
    }
    return history;
}

VerificationSettings FieldVerificationService::get_verification_settings() const {
    return settings_repository.get_verification_settings();
}

int FieldVerificationService::get_freshness_threshold_days() const {
    // A setting of zero or below becomes one day. As stale_by_age asks for more than the
    // threshold, a patent or RKL check stays fresh for at least its first full day.
    return std::max(1, settings_repository.get_verification_freshness_days());
}

VerificationFieldValues FieldVerificationService::build_field_values(const QVariantMap &form_data) const {
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::build_field_values(form_data);
}

VerificationDisplayState FieldVerificationService::empty_state(const QString &field_name,
                                                               const QVariantMap &form_data) const {
    QString result_text;
    QString workflow_state = WORKFLOW_NOT_STARTED;
    QString status_label;
    QString hint;
    if (field_name == FIELD_RKL_CHECK) {
        // Missing data is a reason to stop before the check is even opened, so the text lists what
        // to fill in: with two fields missing it is the heading and then two lines, each starting
        // with "- ".
        const QStringList missing = provider_manager.get_missing_rkl_fields(form_data);
        if (!missing.isEmpty()) {
            result_text = QStringLiteral("Для проверки РКЛ заполните поля:");
            for (const QString &label : missing)
                result_text += QStringLiteral("\n- ") + label;
            // Set apart from a plain unstarted check; because it lands in the details,
            // workflow_state_for returns it as it stands.
            workflow_state = WORKFLOW_PENDING;
            status_label = QStringLiteral("Нужны данные");
            hint = QStringLiteral("Заполните обязательные данные и повторите проверку РКЛ.");
        } else {
            result_text = QStringLiteral(
                "Проверка РКЛ выполняется в ассистированном режиме через официальный сервис МВД. После проверки "
                "выберите результат и при необходимости приложите доказательство.");
            status_label = QStringLiteral("Ожидается результат");
            hint = QStringLiteral("Откройте официальный сервис МВД, выберите результат проверки РКЛ и при "
                                  "необходимости приложите доказательство.");
        }
    } else if (field_name == FIELD_INN) {
        result_text = QStringLiteral("Запустите проверку ИНН. Сервер попробует получить официальный ответ, а если "
                                     "это недоступно, предложит поддерживаемый ассистированный поиск через ФНС.");
        status_label = QStringLiteral("Не проверен");
        hint = QStringLiteral(
            "Запустите проверку ИНН. Если полный online недоступен, откроется ассистированный поиск через ФНС.");
    } else if (field_name == FIELD_PATENT_NUMBER) {
        result_text = QStringLiteral("Проверка патента выполняется по подтверждению из официального сервиса МВД. "
                                     "После проверки выберите результат и при необходимости приложите "
                                     "доказательство.");
        status_label = QStringLiteral("Ожидается подтверждение");
        hint = QStringLiteral("Откройте официальный сервис МВД, выберите результат проверки патента и при "
                              "необходимости приложите доказательство.");
    } else {
        result_text = QStringLiteral("Заполните поле и запустите проверку.");
        status_label = QStringLiteral("Не начато");
        hint = QStringLiteral("Заполните поле и запустите проверку.");
    }

    // A bare state without display text, tone or mode label: it has to pass through decorate
    // before it is shown. The value and the check time stay empty, and unmatched_state adds them
    // where they apply.
    VerificationDisplayState state;
    state.field_name = field_name;
    state.verification_status = STATUS_NOT_CHECKED;
    state.verification_result_text = result_text;
    // Putting the workflow state and the hint in the details lets these exact texts win over the
    // general ones in the rule functions.
    state.details = {
        {details_keys::WORKFLOW_STATE, workflow_state},
        {details_keys::STATUS_LABEL, status_label},
        {details_keys::NEXT_STEP_HINT, hint},
    };
    return state;
}

VerificationDisplayState FieldVerificationService::decorate(const VerificationDisplayState &base, bool outdated,
                                                            int threshold,
                                                            const VerificationStateContext *context) const {
    // Callers of this method show the present check, so the threshold and the staleness rules
    // apply.
    return decorate_state(base, outdated, threshold, HistoryKind::Current, context);
}

// Build one context for a run over many employees: the settings are read once, each state is
// measured against the same moment, and the check times parsed on the way are shared.
VerificationStateContext FieldVerificationService::make_state_context() const {
    VerificationStateContext context;
    context.threshold_days = get_freshness_threshold_days();
    // Local time is needed because stale_by_age compares it with check times converted to local
    // time.
    context.now = now_datetime().toLocalTime();
    return context;
}

VerificationDisplayState FieldVerificationService::get_display_state(const QString &field_name,
                                                                     const QVariantMap &form_data,
                                                                     const CurrentVerificationMap &stored,
                                                                     const PendingVerificationMap &pending) const {
    // Reads the settings on each call; a caller that needs several fields can read the threshold
    // once and use the overload that takes it.
    return get_display_state(field_name, form_data, stored, pending, get_freshness_threshold_days());
}

VerificationDisplayState FieldVerificationService::get_display_state(const QString &field_name,
                                                                     const QVariantMap &form_data,
                                                                     const CurrentVerificationMap &stored,
                                                                     const PendingVerificationMap &pending,
                                                                     int threshold_days) const {
    // The card's value in its normalised form. The values of checks go through
    // normalize_check_value before the comparison, so differences that normalising removes do not
    // make a check look outdated.
    const QString check_value = ::build_field_value(field_name, form_data);
    const int threshold = std::max(1, threshold_days);

    // An unsaved result goes before the stored one, because it is what the user has just obtained.
    // If the card was edited afterwards, the values differ, the pending result is passed over and
    // the stored check gets its turn.
    const auto pending_it = pending.constFind(field_name);
    if (pending_it != pending.cend() && !pending_it->is_empty() &&
        normalize_check_value(field_name, pending_it->field_value) == check_value)
        return decorate(state_from_result(*pending_it), false, threshold);

    const auto stored_it = stored.constFind(field_name);
    const bool has_stored = stored_it != stored.cend();
    // The check belongs to the value on the card, so it is not outdated; age alone can still make
    // it stale.
    if (has_stored && normalize_check_value(field_name, stored_it->value(QStringLiteral("field_value"))) == check_value)
        return decorate(state_from_row(*stored_it), false, threshold);
    if (!has_stored)
        return unmatched_state(field_name, form_data, check_value, nullptr, threshold);
    // A pointer to the check time tells unmatched_state that a check of another value exists;
    // null, as above, tells it that there is none. The local variable lives through the call, so
    // the pointer stays valid.
    const QVariant verified_at = stored_it->value(QStringLiteral("verified_at"));
    return unmatched_state(field_name, form_data, check_value, &verified_at, threshold);
}

VerificationDisplayState FieldVerificationService::get_display_state(const QString &field_name,
                                                                     const QVariantMap &form_data,
                                                                     const CurrentCheck *stored,
                                                                     const VerificationStateContext &context) const {
    const QString check_value = ::build_field_value(field_name, form_data);
    // Repeated here because a context can also be filled in by hand, without the lower limit that
    // get_freshness_threshold_days applies.
    const int threshold = std::max(1, context.threshold_days);
    // This path has no pending results: stored checks are the one source, and a null pointer means
    // that the field has none.
    if (stored && normalize_check_value(field_name, stored->field_value) == check_value)
        return decorate(state_from_check(*stored), false, threshold, &context);
    return unmatched_state(field_name, form_data, check_value, stored ? &stored->verified_at : nullptr, threshold,
                           &context);
}

VerificationSummary FieldVerificationService::get_summary_flags(const QString &field_name,
                                                                 const QVariantMap &form_data,
                                                                 const CurrentCheck *stored,
                                                                 const VerificationStateContext &context) const {
    // A shorter way to a summary for long lists: it runs the rules directly on the stored check,
    // without building a state, copying its details or composing hints. Source, mode, result text,
    // file name, workflow state and interface label stay empty. The fields it does fill have to
    // follow the same steps as get_display_state with build_summary, so a change to one path
    // belongs in the other too.
    const QString check_value = ::build_field_value(field_name, form_data);
    const int threshold = std::max(1, context.threshold_days);
    RuleInput in;
    bool stale = false;
    QString verified_at;
    // The same match as in get_display_state; the row's own field name goes to the rules, as it
    // does when a state is made from the check.
    if (stored && normalize_check_value(field_name, stored->field_value) == check_value) {
        verified_at = text_value(stored->verified_at);
        in = rule_input_of(text_value(stored->field_name), text_value(stored->verification_status),
                           flag_value(stored->is_live), flag_value(stored->is_assisted), stored->details);
        stale = current_state_is_stale(in, false, verified_at, threshold, &context);
    } else {
        // As empty_state: not checked, nothing in its details that the rules below read; stale
        // when a check of another value is stored.
        const bool outdated = stored && !check_value.isEmpty();
        // The time of the other value's check is kept, as unmatched_state does, so the summary can
        // say when the last check was made. With an empty card value it stays blank.
        if (outdated)
            verified_at = text_value(stored->verified_at);
        in = rule_input_of(field_name, STATUS_NOT_CHECKED, false, false, RuleInput::kNoDetails);
        stale = current_state_is_stale(in, outdated, verified_at, threshold, &context);
    }
    VerificationSummary summary;
    summary.field_name = field_name;
    summary.status = in.status;
    summary.result_code = in.code;
    summary.is_checked = in.done;
    summary.is_stale = stale;
    // A stale check asks for a new one even without a stored flag; build_summary widens the flag
    // in the same way.
    summary.needs_recheck = in.recheck || stale;
    summary.has_evidence = in.has_evidence;
    summary.verified_at = verified_at.trimmed();
    summary.ui_tone = tone_for(in, stale);
    // From here the input is changed for the short label: it uses the requested field name and the
    // widened flag. The tone above is taken first, from the values as decorate_state would see
    // them.
    in.field_name = field_name;
    in.recheck = summary.needs_recheck;
    summary.normalized_status_label = summary_label_for(in);
    return summary;
}

VerificationDisplayState FieldVerificationService::unmatched_state(const QString &field_name,
                                                                   const QVariantMap &form_data,
                                                                   const QString &check_value,
                                                                   const QVariant *stored_verified_at, int threshold,
                                                                   const VerificationStateContext *context) const {
    VerificationDisplayState state = empty_state(field_name, form_data);
    // An emptied field is shown as simply unchecked even when an old check is stored: with no
    // value on the card there is nothing to be outdated.
    if (check_value.isEmpty())
        return decorate(state, false, threshold, context);

    state.field_value = check_value;
    // The card was changed after its check. The state keeps the status STATUS_NOT_CHECKED and the
    // old check time but is marked outdated, so it gets a warning tone and the text about the
    // changed value. Example: the check was for patent A and the card now shows B, so B reads as
    // unchecked and the verdict on A is not carried over.
    if (stored_verified_at) {
        state.verification_result_text = CHANGED_VALUE_RESULT_TEXT;
        state.verified_at = text_value(*stored_verified_at);
        return decorate(state, true, threshold, context);
    }
    // A value that has no check at all: the texts of empty_state stand, with the value added.
    return decorate(state, false, threshold, context);
}

VerificationSummary FieldVerificationService::build_summary(const QString &field_name,
                                                            const VerificationDisplayState &state) const {
    // Expects a state that decorate has finished: is_checked, is_stale, the tone and the evidence
    // flag are taken from it and not worked out again.
    VerificationSummary summary;
    summary.field_name = field_name;
    summary.status = state.verification_status.trimmed();
    if (summary.status.isEmpty())
        summary.status = STATUS_NOT_CHECKED;
    summary.result_code = trimmed_value(state.details, details_keys::RESULT_CODE);
    summary.is_checked = state.is_checked;
    summary.is_stale = state.is_stale;
    summary.needs_recheck = state.needs_recheck || state.is_stale;
    summary.has_evidence = state.has_evidence;
    summary.evidence_file_name = trimmed_value(state.details, details_keys::EVIDENCE_FILE_NAME);
    summary.mode_label = state.verification_mode_label;
    summary.source_text = state.verification_source.trimmed();
    summary.verified_at = state.verified_at.trimmed();
    summary.result_text = state.verification_result_text.trimmed();
    summary.ui_tone = state.ui_tone;
    summary.status_label = trimmed_value(state.details, details_keys::STATUS_LABEL);
    summary.result_label = trimmed_value(state.details, details_keys::RESULT_LABEL);

    // The rule input is rebuilt from the state and not through rule_input_of, because it needs the
    // widened recheck flag and the field name the caller asked for.
    RuleInput in;
    in.field_name = field_name;
    in.status = summary.status;
    in.code = summary.result_code;
    in.done = state.is_checked;
    in.is_live = state.is_live;
    in.is_assisted = state.is_assisted;
    in.recheck = summary.needs_recheck;
    in.has_evidence = state.has_evidence;
    in.details = &state.details;

    summary.normalized_status_label = summary_label_for(in);
    // Must come before the hint, which takes it as an argument.
    summary.workflow_state = workflow_state_for(in);
    summary.status_label_for_ui = label_for_ui(in);
    // The label can be blank, for example for a finished INN check with STATUS_ERROR. The short
    // label is tried next; if that is blank too, display_status below takes the state's text,
    // which has its own fallback down to the status.
    if (summary.status_label_for_ui.isEmpty())
        summary.status_label_for_ui = with_upper_first(summary.normalized_status_label);
    summary.next_step_hint = next_step_hint_for(in, summary.workflow_state);
    summary.display_status =
        summary.status_label_for_ui.isEmpty() ? state.display_status : summary.status_label_for_ui;
    return summary;
}

// --- checking ---

VerificationResult FieldVerificationService::verify_field(const QString &field_name, const QVariantMap &form_data,
                                                          const AssistedCheckPayload &payload) const {
    if (field_name == FIELD_INN) {
        // An INN entered by hand travels in the payload and is given to the provider beside the
        // card's data; an empty string means that none was entered.
        const QString manual_inn = text_value(payload.value(QStringLiteral("manual_inn"))).trimmed();
        return build_result_from_provider(provider_manager.verify_inn(form_data, manual_inn));
    }
    if (field_name == FIELD_PATENT_NUMBER)
        return build_result_from_provider(provider_manager.verify_patent(form_data, payload));
    if (field_name == FIELD_RKL_CHECK)
        return build_result_from_provider(provider_manager.verify_rkl(form_data, payload));
    // An unknown name is a mistake of the caller and is refused, since an empty result could be
    // taken for a check that was made.
    throw InvalidArgumentError(QStringLiteral("Unsupported verification field: ") + field_name);
}

VerificationResult FieldVerificationService::build_result_from_provider(const ProviderResult &result) const {
    VerificationResult out;
    out.field_name = result.field_name;
    // This value is later compared with the card's to decide whom the result belongs to. If the
    // provider left it blank, the normalised value takes its place, so the result can still be
    // matched and stored.
    out.field_value = !result.field_value.isEmpty() ? result.field_value : result.normalized_value;
    out.verification_status = result.status.trimmed().isEmpty() ? STATUS_NOT_CHECKED : result.status;
    out.verification_source = result.source_name;
    out.verification_result_text = result.result_text;
    // A result without a time gets the present one; with a blank time its age could not be judged
    // and it would not become stale by the threshold.
    out.verified_at = !result.checked_at.trimmed().isEmpty() ? result.checked_at : now_timestamp();
    out.success = result.success;
    out.is_live = result.is_live;
    out.is_assisted = result.is_assisted;
    out.raw_reference = result.raw_reference;
    out.normalized_value = result.normalized_value;
    out.normalized_values = result.normalized_values;
    out.suggested_field_updates = result.suggested_field_updates;
    out.details = result.details;
    return out;
}

// --- storing ---

VerificationResult FieldVerificationService::prepare_for_storage(qint64 employee_id, const QString &field_name,
                                                                 const VerificationResult &result) const {
    // The work is done on copies. If something below throws, the caller's pending result is
    // unchanged and still has the path of its evidence file for another try.
    VerificationResult prepared = result;
    VerificationDetails details = result.details;

    // The type is needed by add_attachment below, so the field's default is filled in before the
    // evidence is handled, and it is stored even when there is none.
    QString attachment_type = trimmed_value(details, details_keys::EVIDENCE_ATTACHMENT_TYPE);
    if (attachment_type.isEmpty())
        attachment_type = default_evidence_type_for_field(field_name);
    details.insert(details_keys::EVIDENCE_ATTACHMENT_TYPE, attachment_type);

    const QString pending_path = trimmed_value(details, details_keys::PENDING_EVIDENCE_FILE_PATH);
    if (!pending_path.isEmpty()) {
        // A file moved or deleted since the user picked it stops the save here, before an
        // attachment is made and before the check is written.
        if (!QFileInfo(pending_path).isFile())
            throw DataStorageError(QStringLiteral("Не найден файл доказательства:\n") + pending_path);
        // This makes a lasting attachment before the check's row exists, because the row's details
        // have to contain its id. If the row then fails, store_fields deletes the attachment
        // again.
        const qint64 attachment_id = attachment_service.add_attachment(
            employee_id, pending_path, attachment_type,
            evidence_comment(field_name, text_value(details.value(details_keys::VERIFICATION_COMMENT))));
        // The name is read back from the saved attachment; when that has none, the last part of
        // the picked path is used.
        QString file_name = attachment_display_name(attachment_service.repository.get_by_id(attachment_id));
        if (file_name.isEmpty())
            file_name = QFileInfo(pending_path).fileName().trimmed();
        details.insert(details_keys::EVIDENCE_PRESENT, true);
        details.insert(details_keys::EVIDENCE_ATTACHMENT_ID, attachment_id);
        details.insert(details_keys::EVIDENCE_FILE_NAME, file_name);
        // The emptied path marks the file as attached: when the same result is stored again, it
        // takes the branch below and no second attachment is made.
        details.insert(details_keys::PENDING_EVIDENCE_FILE_PATH, QString());
    } else if (has_nonzero_id(details.value(details_keys::EVIDENCE_ATTACHMENT_ID))) {
        // The evidence was attached earlier, so no file is touched; just the flag and, if blank,
        // the name are brought into line with the id.
        details.insert(details_keys::EVIDENCE_PRESENT, true);
        if (trimmed_value(details, details_keys::EVIDENCE_FILE_NAME).isEmpty()) {
            const std::optional<qint64> attachment_id = record_id(details.value(details_keys::EVIDENCE_ATTACHMENT_ID));
            // The dereference holds because has_nonzero_id has found an id in this same value.
            const std::optional<Record> row = attachment_service.repository.get_by_id(*attachment_id);
            if (row)
                details.insert(details_keys::EVIDENCE_FILE_NAME, attachment_display_name(row));
        }
    }

    // Composed last, so the text is made from the final details, with the evidence's name and flag
    // in them. A patent's text is rebuilt for assisted checks alone, an RKL text for any check
    // with details, and an INN keeps the provider's text.
    if (field_name == FIELD_PATENT_NUMBER && !details.isEmpty() && prepared.is_assisted)
        prepared.verification_result_text = provider_manager.patent_provider.compose_result_text(details);
    else if (field_name == FIELD_RKL_CHECK && !details.isEmpty())
        prepared.verification_result_text = provider_manager.rkl_provider.compose_result_text(details);

    prepared.details = details;
    return prepared;
}

QStringList FieldVerificationService::store_fields(qint64 employee_id, const QVariantMap &form_data,
                                                   PendingVerificationMap &pending, const QStringList &fields) const {
    // Brings the stored checks in line with form_data, one field at a time. A field can end in
    // four ways: cleared because its value is empty, written from the pending map, cleared because
    // the stored check is for another value, or left alone. The names returned are those written.
    // An exception ends the run at its field, when the fields before it have already been handled.
    const VerificationFieldValues values = ::build_field_values(form_data);
    const CurrentVerificationMap current = repository.get_current_map_for_employee(employee_id);
    QStringList stored;

    // Going through the supported fields and not the caller's list keeps the order fixed and
    // passes over unknown or repeated names.
    for (const QString &field_name : ::SUPPORTED_FIELDS) {
        if (!fields.contains(field_name))
            continue;
        const QString check_value = values.value(field_name);
        const auto current_it = current.constFind(field_name);
        const bool has_current = current_it != current.cend();

        // No value, no check: the current row is cleared, while a pending result stays in the map
        // in case the value comes back.
        if (check_value.isEmpty()) {
            if (has_current)
                repository.clear_current(employee_id, field_name);
            continue;
        }

        const auto pending_it = pending.find(field_name);
        // A pending result made for another value is not written under this one; the field then
        // goes on to the comparison with its stored row.
        if (pending_it != pending.end() && !pending_it->is_empty() &&
            normalize_check_value(field_name, pending_it->field_value) == check_value) {
            // Has to be read before prepare_for_storage empties the path. It tells an attachment
            // made in this run from one that existed before; without the difference a failed write
            // would delete evidence that was already stored.
            const bool copies_evidence =
                !trimmed_value(pending_it->details, details_keys::PENDING_EVIDENCE_FILE_PATH).isEmpty();
            VerificationResult prepared = prepare_for_storage(employee_id, field_name, *pending_it);
            // The normalised card value is stored, the same form in which later reads compare it.
            prepared.field_value = check_value;
            if (prepared.verification_status.trimmed().isEmpty())
                prepared.verification_status = STATUS_NOT_CHECKED;
            // The write below dereferences this optional, so it must hold a value by then.
            if (!prepared.verification_source)
                prepared.verification_source = default_source_for_field(field_name);
            if (prepared.verified_at.trimmed().isEmpty())
                prepared.verified_at = now_timestamp();
            try {
                repository.replace_current(employee_id, field_name, prepared.field_value,
                                           prepared.verification_status, *prepared.verification_source,
                                           prepared.verification_result_text, prepared.verified_at, prepared.is_live,
                                           prepared.is_assisted, prepared.raw_reference, prepared.details);
            } catch (...) {
                // The evidence was copied for this row only: without the row it is an
                // orphan, and every retry would add one more.
                if (copies_evidence) {
                    if (const std::optional<qint64> copied =
                            record_id(prepared.details.value(details_keys::EVIDENCE_ATTACHMENT_ID))) {
                        // A failure to delete is swallowed so that the outer throw still reports
                        // why the row could not be written, which is the error the user needs.
                        try {
                            attachment_service.delete_attachment(*copied);
                        } catch (...) {
                        }
                    }
                }
                throw;
            }
            *pending_it = prepared;
            // The pending entry now equals what was written, with the attachment's id and an
            // emptied path, so another save with the same map does not attach the file twice.
            stored.append(field_name);
            continue;
        }

        // Without a fitting pending result the stored check stays if it is for the card's value
        // and is cleared if not. With A stored and A on the card nothing is written; with B on the
        // card the check of A stops being current.
        if (has_current && normalize_check_value(field_name, current_it->value(QStringLiteral("field_value"))) !=
                               check_value)
            repository.clear_current(employee_id, field_name);
    }
    return stored;
}

void FieldVerificationService::sync_employee_verifications(qint64 employee_id, const QVariantMap &form_data,
                                                           PendingVerificationMap &pending) const {
    // A card not saved yet has no id to store under, so its results stay pending.
    if (employee_id < 1)
        return;
    // Runs before the deadlines are regenerated, so that they are worked out from the checks as
    // just written.
    store_fields(employee_id, form_data, pending, ::SUPPORTED_FIELDS);
    DeadlineService deadlines; // built here, not as a member: deadlines read registry rows, which read this service
    deadlines.regenerate_for_employee(employee_id);
}

void FieldVerificationService::sync_employee_verifications(qint64 employee_id, const QVariantMap &form_data) const {
    // With nothing pending no check is added; the call clears those that no longer fit the card
    // and renews the deadlines.
    PendingVerificationMap none;
    sync_employee_verifications(employee_id, form_data, none);
}

FieldVerificationService::SingleResult
FieldVerificationService::persist_single_result(qint64 employee_id, const QString &field_name,
                                                const QVariantMap &form_data, VerificationResult &result) const {
    // The result stays with the card until the employee has been saved and has an id.
    if (employee_id < 1)
        return SingleResult::KeptPending;
    const QString value = normalize_check_value(field_name, result.field_value);
    // The card may have been edited while the check was running. Just a result for the value it
    // shows now is worth keeping; an empty value does not count as a match.
    const bool for_card_value = !value.isEmpty() && value == ::build_field_value(field_name, form_data);
    // The comparison uses the saved row and not the form: edits that are not saved yet must not
    // clear checks of values that are still in the database.
    const QVariantMap stored_row = employee_repository.get_by_id(employee_id).value_or(QVariantMap());
    PendingVerificationMap pending;
    if (for_card_value)
        pending.insert(field_name, result);
    // All supported fields are passed, so other checks that no longer fit the saved row are
    // cleared in the same call. Whether the result itself was written shows in the returned names.
    const bool stored = store_fields(employee_id, stored_row, pending, ::SUPPORTED_FIELDS).contains(field_name);
    // The caller's result is replaced by the stored version, so it has the attachment's id and no
    // longer the pending path.
    if (stored)
        result = pending.value(field_name);
    DeadlineService deadlines; // built here, not as a member: deadlines read registry rows, which read this service
    deadlines.regenerate_for_employee(employee_id);
    if (stored)
        return SingleResult::Stored;
    // Example: the result is for B. If B is saved, it has been stored above. If A is saved and the
    // card shows B, it is kept until the card is saved. If the card already shows C, it belongs to
    // nothing on the screen and is dropped.
    return for_card_value ? SingleResult::KeptPending : SingleResult::Dropped;
}

// --- pass-throughs to the providers ---

bool FieldVerificationService::requires_manual_choice(const QString &field_name) const {
    // A patent can be checked without a choice, so it is not named here; its choices come from
    // get_patent_choices.
    return field_name == FIELD_RKL_CHECK;
}

VerificationChoiceList FieldVerificationService::get_manual_choices(const QString &field_name) const {
    // Other fields give an empty list, in agreement with requires_manual_choice.
    if (field_name == FIELD_RKL_CHECK)
        return provider_manager.get_rkl_choices();
    return {};
}

VerificationChoiceList FieldVerificationService::get_patent_choices() const {
    return provider_manager.get_patent_choices();
}

QStringList FieldVerificationService::get_missing_inn_lookup_fields(const QVariantMap &form_data) const {
    return provider_manager.get_missing_inn_lookup_fields(form_data);
}

AssistancePayload FieldVerificationService::build_inn_lookup_assistance(const QVariantMap &form_data) const {
    return provider_manager.build_inn_lookup_assistance(form_data);
}

QStringList FieldVerificationService::get_missing_rkl_fields(const QVariantMap &form_data) const {
    // The same list from which empty_state builds its text on missing data, so a caller that tests
    // it before a check agrees with what the card shows.
    return provider_manager.get_missing_rkl_fields(form_data);
}

AssistancePayload FieldVerificationService::build_rkl_assistance(const QVariantMap &form_data) const {
    return provider_manager.build_rkl_assistance(form_data);
}

AssistancePayload FieldVerificationService::build_patent_assistance(const QVariantMap &form_data) const {
    return provider_manager.build_patent_assistance(form_data);
}
