#include "ui/tabs/deadline_row_presentation.h"

#include "repositories/base_repository.h"
#include "services/date_utils.h"
#include "services/deadline_status.h"
#include "services/employee_registry_service.h"
#include "services/time_utils.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <tuple>

namespace deadline_rows {

namespace {

const QString kPatentExpiry = QStringLiteral("patent_expiry_date");
const QString kPatentRecheck = QStringLiteral("patent_verification_recheck");
const QString kRklRecheck = QStringLiteral("rkl_verification_recheck");
const QString kPatentType = TYPE_PATENT.toLower();
const QString kPatentRecheckType = TYPE_PATENT_RECHECK.toLower();
const QString kRklRecheckType = TYPE_RKL_RECHECK.toLower();
const QString kLastCheck = QStringLiteral("последняя проверка:");

QString text_of(const QVariant &value) { return value.isValid() && !value.isNull() ? value.toString() : QString(); }

QString joined_non_empty(const QStringList &parts, const QString &separator) {
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            kept.append(part);
    }
    return kept.join(separator);
}

// The two parts joined by the separator when both are non-empty, else the non-empty one.
QString joined_pair(const QString &first, const QString &second, const QString &separator) {
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    return first + separator + second;
}

// What the rules read of a record, normalized once.
struct RowFacts {
    QString type;
    QString source;
    QString status;
    QString priority;
    bool migration = false;
    bool patent = false;
    bool rkl = false;
    bool urgent = false;
};

// The normalized values of an entry; of a running patent deadline the status and priority
// its date gives today.
RowFacts facts_of(const QString &normalized_type, const QString &source, const QString &status,
                  const QString &priority, bool patent_deadline, const std::optional<QDate> &expires_on,
                  const QDate &today_date) {
    RowFacts facts;
    facts.type = normalized_type;
    facts.source = source;
    facts.status = status;
    facts.priority = priority;
    if (patent_deadline) {
        if (const std::optional<DeadlineStatusPriority> state =
                running_patent_deadline_state(facts.status, facts.priority, expires_on, today_date)) {
            facts.status = state->status;
            facts.priority = state->priority;
        }
    }
    facts.patent = facts.type == kPatentType || facts.type == kPatentRecheckType || facts.source == kPatentExpiry ||
                   facts.source == kPatentRecheck;
    facts.rkl = facts.type == kRklRecheckType || facts.source == kRklRecheck;
    facts.migration = facts.patent || facts.rkl;
    facts.urgent = facts.status == DEADLINE_STATUS_ACTIVE &&
                   (facts.priority == DEADLINE_PRIORITY_CRITICAL || facts.priority == DEADLINE_PRIORITY_HIGH);
    return facts;
}

Tone tone_of(const RowFacts &facts) {
    if (facts.status == DEADLINE_STATUS_EXPIRED || facts.priority == DEADLINE_PRIORITY_CRITICAL)
        return Tone::Danger;
    if (facts.status == DEADLINE_STATUS_ACTIVE &&
        (facts.priority == DEADLINE_PRIORITY_HIGH || facts.priority == DEADLINE_PRIORITY_MEDIUM))
        return Tone::Warning;
    if (facts.status == DEADLINE_STATUS_COMPLETED)
        return Tone::Muted;
    return facts.migration ? Tone::Neutral : Tone::Muted;
}

QString urgency_label(const RowFacts &facts) {
    if (facts.status == DEADLINE_STATUS_EXPIRED)
        return QStringLiteral("Просрочено");
    if (facts.status == DEADLINE_STATUS_COMPLETED)
        return QStringLiteral("Исполнено");
    if (facts.status == DEADLINE_STATUS_ACTIVE)
        return facts.urgent ? QStringLiteral("Скоро") : QStringLiteral("Активно");
    if (facts.status.isEmpty())
        return QStringLiteral("Не указано");
    return facts.status.left(1).toUpper() + facts.status.mid(1);
}

// first_sentence: of the collapsed comment, up to its first full stop, trimmed.
QString context_base(const RowFacts &facts, const QString &first_sentence, const QString &plain_context) {
    const bool expired = facts.status == DEADLINE_STATUS_EXPIRED;
    if (facts.type == kPatentType) {
        if (expired)
            return QStringLiteral("Патент истёк");
        return facts.urgent ? QStringLiteral("Патент истекает скоро") : QStringLiteral("Контроль срока патента");
    }
    if (facts.type == kPatentRecheckType)
        return expired ? QStringLiteral("Просрочена повторная проверка патента")
                       : QStringLiteral("Нужна повторная проверка патента");
    if (facts.type == kRklRecheckType)
        return expired ? QStringLiteral("Просрочена повторная проверка РКЛ")
                       : QStringLiteral("Нужна повторная проверка РКЛ");
    if (!first_sentence.isEmpty())
        return first_sentence;
    return plain_context;
}

QString plain_context_of(const QString &normalized_type) {
    if (!normalized_type.isEmpty())
        return QStringLiteral("Контроль срока: ") + normalized_type;
    return QStringLiteral("Контроль срока");
}

QString next_action_label(const RowFacts &facts, qint64 employee_id) {
    if (facts.rkl)
        return QStringLiteral("Открыть проверку РКЛ");
    if (facts.patent)
        return QStringLiteral("Открыть проверку патента");
    if (employee_id > 0)
        return QStringLiteral("Открыть карточку");
    return QStringLiteral("Проверить запись");
}

int group_of(const RowFacts &facts) {
    if (facts.status == DEADLINE_STATUS_EXPIRED)
        return 0;
    if (facts.status == DEADLINE_STATUS_ACTIVE)
        return facts.urgent ? 1 : 2;
    return 3;
}

int priority_rank(const QString &priority) {
    if (priority == DEADLINE_PRIORITY_CRITICAL)
        return 0;
    if (priority == DEADLINE_PRIORITY_HIGH)
        return 1;
    if (priority == DEADLINE_PRIORITY_MEDIUM)
        return 2;
    if (priority == DEADLINE_PRIORITY_LOW)
        return 3;
    return 4;
}

// name: the employee's name in lower case.
OrderKey order_key(const RowFacts &facts, const QString &date, const QString &name, qint64 id) {
    static const QString no_date = QStringLiteral("9999-12-31");
    OrderKey key;
    key.group = group_of(facts);
    key.migration_rank = facts.migration ? 0 : 1;
    key.priority_rank = priority_rank(facts.priority);
    key.date = date.isEmpty() ? no_date : date;
    key.name = name;
    key.id = id;
    return key;
}

QString text_value(const QVariantMap &record, const QString &key) { return text_of(record.value(key)); }

std::optional<qint64> number_value(const QVariantMap &record, const QString &key) {
    return whole_number(record.value(key));
}

} // namespace

QString normalized(const QVariant &value) { return text_of(value).trimmed().toLower(); }

QString collapsed(const QVariant &value) { return text_of(value).simplified(); }

QString last_check_value(const QString &collapsed_comment) {
    // The expression is dear; most comments do not name a check at all.
    if (!collapsed_comment.contains(kLastCheck, Qt::CaseInsensitive))
        return QString();
    static const QRegularExpression pattern(
        QStringLiteral("последняя проверка:\\s*(?:([0-9]{2}\\.[0-9]{2}\\.[0-9]{4})|([^.!?]*))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(collapsed_comment);
    if (!match.hasMatch())
        return QString();
    const QString date = match.captured(1);
    return (date.isEmpty() ? match.captured(2) : date).simplified();
}

QString tone_color(Tone tone) {
    switch (tone) {
    case Tone::Danger:
        return DANGER_COLOR;
    case Tone::Warning:
        return WARNING_COLOR;
    case Tone::Neutral:
        return NEUTRAL_COLOR;
    case Tone::Muted:
        break;
    }
    return MUTED_COLOR;
}

RowPreparer::RowPreparer(bool patent_jump_available)
    : m_patent_jump_available(patent_jump_available), m_today(today()) {}

Row RowPreparer::prepare(const DeadlineListEntry &entry, OrderKey *key) {
    Row row;
    row.deadline_type = entry.deadline_type;
    const TypeTexts &type = type_texts(row.deadline_type);
    const std::optional<QDate> expires_on =
        type.patent_deadline ? date_of(entry.expiration_date) : std::optional<QDate>();
    const RowFacts facts =
        facts_of(type.normalized, normalized_text(entry.source_field), normalized_text(entry.status),
                 normalized_text(entry.priority), type.patent_deadline, expires_on, m_today);
    row.status = facts.status;
    row.priority = facts.priority;
    row.id = entry.id;
    row.employee_id = std::max<qint64>(0, entry.employee_id.value_or(0));
    row.employment_record_id = std::max<qint64>(0, entry.employment_record_id.value_or(0));
    row.operational = operational(entry.employee_status);
    row.employee_full_name = entry.employee_full_name;
    row.expiration_date = entry.expiration_date;
    if (key)
        *key = order_key(facts, row.expiration_date, lowered_name(row.employee_full_name), row.id);

    row.employer_name = entry.employer_name.trimmed();
    if (row.employment_record_id > 0) {
        row.location_name = entry.location_name.trimmed();
        row.owner_label = owner_label(row.employment_record_id, row.employer_name, row.location_name);
    } else {
        row.owner_label = row.employer_name.isEmpty() ? QStringLiteral("Не указано") : row.employer_name;
    }
    row.urgency_label = urgency_label(facts);
    row.tone = tone_of(facts);

    const CommentTexts &comment = comment_texts(entry.comment);
    row.comment = comment.collapsed;
    row.context_label = context_base(facts, comment.first_sentence, type.context);
    if (!comment.last_check.isEmpty())
        row.context_label += QStringLiteral(". Последняя проверка: ") + comment.last_check;

    row.next_action_label = next_action_label(facts, row.employee_id);
    row.is_migration_deadline = facts.migration;
    row.patent_related = facts.patent;
    row.rkl_related = facts.rkl;
    row.patent_jump_available = m_patent_jump_available;
    return row;
}

Row RowPreparer::prepare(const QVariantMap &record, OrderKey *key) {
    DeadlineListEntry entry;
    entry.id = number_value(record, QStringLiteral("id")).value_or(0);
    entry.employee_id = number_value(record, QStringLiteral("employee_id"));
    entry.employment_record_id = number_value(record, QStringLiteral("employment_record_id"));
    entry.deadline_type = text_value(record, QStringLiteral("deadline_type"));
    entry.source_field = text_value(record, QStringLiteral("source_field"));
    entry.expiration_date = text_value(record, QStringLiteral("expiration_date"));
    entry.status = text_value(record, QStringLiteral("status"));
    entry.priority = text_value(record, QStringLiteral("priority"));
    entry.comment = text_value(record, QStringLiteral("comment"));
    entry.employee_full_name = text_value(record, QStringLiteral("employee_full_name"));
    entry.employee_status = text_value(record, QStringLiteral("employee_status"));
    entry.employer_id = number_value(record, QStringLiteral("employer_id"));
    entry.employer_name = text_value(record, QStringLiteral("employer_name"));
    entry.location_name = text_value(record, QStringLiteral("location_name"));
    return prepare(entry, key);
}

const QString &RowPreparer::owner_label(qint64 employment_record_id, const QString &employer,
                                        const QString &location) {
    Owner &owner = m_owners[employment_record_id];
    if (owner.label.isEmpty() || owner.employer != employer || owner.location != location) {
        owner.employer = employer;
        owner.location = location;
        owner.label = joined_pair(employer, location, QStringLiteral(" / "));
        if (owner.label.isEmpty())
            owner.label = QStringLiteral("Не указано");
    }
    return owner.label;
}

bool RowPreparer::operational(const QString &employee_status) {
    auto it = m_operational.constFind(employee_status);
    if (it == m_operational.constEnd())
        it = m_operational.insert(employee_status,
                                  EmployeeRegistryService::is_operational_employee_status(employee_status));
    return *it;
}

const RowPreparer::TypeTexts &RowPreparer::type_texts(const QString &type) {
    auto it = m_types.find(type);
    if (it == m_types.end()) {
        const QString lowered = normalized(type);
        it = m_types.insert(type, {lowered, plain_context_of(lowered), is_patent_deadline_type(lowered)});
    }
    return *it;
}

const QString &RowPreparer::normalized_text(const QString &text) {
    auto it = m_normalized.find(text);
    if (it == m_normalized.end())
        it = m_normalized.insert(text, normalized(text));
    return *it;
}

const RowPreparer::CommentTexts &RowPreparer::comment_texts(const QString &comment) {
    auto it = m_comments.find(comment);
    if (it == m_comments.end()) {
        CommentTexts texts;
        texts.collapsed = collapsed(comment);
        if (!texts.collapsed.isEmpty()) {
            texts.first_sentence = texts.collapsed.section(QLatin1Char('.'), 0, 0).trimmed();
            texts.last_check = last_check_value(texts.collapsed);
        }
        it = m_comments.insert(comment, texts);
    }
    return *it;
}

const QString &RowPreparer::lowered_name(const QString &name) {
    auto it = m_lowered_names.find(name);
    if (it == m_lowered_names.end())
        it = m_lowered_names.insert(name, name.toLower());
    return *it;
}

std::optional<QDate> RowPreparer::date_of(const QString &text) {
    auto it = m_dates.find(text);
    if (it == m_dates.end())
        it = m_dates.insert(text, parse_date_value(text));
    return *it;
}

bool is_patent_expiring_soon(const Row &row) {
    return is_patent_deadline_type(row.deadline_type) && row.status == DEADLINE_STATUS_ACTIVE &&
           (row.priority == DEADLINE_PRIORITY_CRITICAL || row.priority == DEADLINE_PRIORITY_HIGH ||
            row.priority == DEADLINE_PRIORITY_MEDIUM);
}

QString date_text(const Row &row) { return format_date_for_ui(row.expiration_date); }

QString status_priority_label(const Row &row) { return joined_pair(row.status, row.priority, QStringLiteral(" / ")); }

QString context_tooltip(const Row &row) {
    QString tooltip = row.context_label;
    if (!row.comment.isEmpty() && row.comment != row.context_label)
        tooltip += QLatin1Char('\n') + row.comment;
    const QString status_priority = status_priority_label(row);
    if (!status_priority.isEmpty())
        tooltip += QStringLiteral("\nСтатус основы: ") + status_priority;
    return tooltip;
}

QString next_action_tooltip(const Row &row) {
    QString tooltip = QStringLiteral("ПКМ по строке: Открыть карточку работника");
    if (row.patent_related)
        tooltip += QStringLiteral(", Открыть проверку патента, Приложить доказательство по патенту");
    if (row.rkl_related)
        tooltip += QStringLiteral(", Открыть проверку РКЛ, Приложить доказательство по РКЛ");
    if (row.patent_related && row.patent_jump_available)
        tooltip += QStringLiteral(", Открыть Патентный контур");
    return tooltip;
}

QString record_tooltip(const Row &row) {
    return joined_non_empty(
        {row.employee_full_name.trimmed(), row.owner_label, row.deadline_type.trimmed(), context_tooltip(row)},
        QStringLiteral("\n"));
}

bool OrderKey::operator<(const OrderKey &other) const {
    return std::tie(group, migration_rank, priority_rank, date, name, id) <
           std::tie(other.group, other.migration_rank, other.priority_rank, other.date, other.name, other.id);
}

std::vector<int> display_order(const std::vector<OrderKey> &keys) {
    // The rank of each key's text among the distinct texts in their order.
    const auto ranks = [&keys](QString OrderKey::*text) {
        QHash<QString, int> distinct;
        for (const OrderKey &key : keys)
            distinct.insert(key.*text, 0);
        QStringList texts = distinct.keys();
        std::sort(texts.begin(), texts.end());
        for (int i = 0; i < texts.size(); ++i)
            distinct[texts[i]] = i;
        std::vector<int> rank;
        rank.reserve(keys.size());
        for (const OrderKey &key : keys)
            rank.push_back(distinct.value(key.*text));
        return rank;
    };
    const std::vector<int> date_rank = ranks(&OrderKey::date);
    const std::vector<int> name_rank = ranks(&OrderKey::name);
    struct Sortable {
        int head;
        int date;
        int name;
        qint64 id;
        int index;
    };
    std::vector<Sortable> sortable;
    sortable.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const OrderKey &key = keys[i];
        sortable.push_back({(key.group * 2 + key.migration_rank) * 8 + key.priority_rank, date_rank[i], name_rank[i],
                            key.id, int(i)});
    }
    std::sort(sortable.begin(), sortable.end(), [](const Sortable &a, const Sortable &b) {
        return std::tie(a.head, a.date, a.name, a.id, a.index) < std::tie(b.head, b.date, b.name, b.id, b.index);
    });
    std::vector<int> order;
    order.reserve(keys.size());
    for (const Sortable &s : sortable)
        order.push_back(s.index);
    return order;
}

OrderKey order_key(const QVariantMap &record) {
    OrderKey key;
    RowPreparer(false).prepare(record, &key);
    return key;
}

bool comes_before(const QVariantMap &a, const QVariantMap &b) { return order_key(a) < order_key(b); }

} // namespace deadline_rows
