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

// The record values a row is made of, in the order of their keys, so that one pass over a
// record (kept in key order) finds them all: a lookup per key costs several times more over
// tens of thousands of records.
enum Field {
    Comment,
    DeadlineType,
    EmployeeFullName,
    EmployeeId,
    EmployeeStatus,
    EmployerName,
    EmploymentRecordId,
    ExpirationDate,
    Id,
    Priority,
    SourceField,
    Status,
    FieldCount
};
const QString kFieldKeys[FieldCount] = {
    QStringLiteral("comment"),         QStringLiteral("deadline_type"),        QStringLiteral("employee_full_name"),
    QStringLiteral("employee_id"),     QStringLiteral("employee_status"),      QStringLiteral("employer_name"),
    QStringLiteral("employment_record_id"), QStringLiteral("expiration_date"), QStringLiteral("id"),
    QStringLiteral("priority"),        QStringLiteral("source_field"),         QStringLiteral("status"),
};

using KeySlot = RowPreparer::KeySlot;

class RecordFields {
public:
    // With a layout: where the fields sat among the keys of the record read before, learnt
    // anew when this record's keys are not those.
    explicit RecordFields(const QVariantMap &record, std::vector<KeySlot> *layout = nullptr) {
        if (!layout || !read_by_layout(record, *layout))
            read_by_comparing(record, layout);
    }
    const QVariant &operator[](Field field) const { return m_values[field] ? *m_values[field] : m_none; }

private:
    // The records of one read share their key texts: a key whose text is the one of the
    // same place before is the same key, known without comparing.
    bool read_by_layout(const QVariantMap &record, const std::vector<KeySlot> &layout) {
        size_t place = 0;
        for (auto it = record.cbegin(), end = record.cend(); it != end; ++it, ++place) {
            if (place >= layout.size() || layout[place].key != it.key().constData() ||
                layout[place].size != it.key().size()) {
                std::fill(std::begin(m_values), std::end(m_values), nullptr);
                return false;
            }
            if (layout[place].field >= 0)
                m_values[layout[place].field] = &it.value();
        }
        if (place == layout.size())
            return true;
        std::fill(std::begin(m_values), std::end(m_values), nullptr);
        return false;
    }
    void read_by_comparing(const QVariantMap &record, std::vector<KeySlot> *layout) {
        if (layout)
            layout->clear();
        int field = 0;
        for (auto it = record.cbegin(), end = record.cend(); it != end; ++it) {
            const QString &key = it.key();
            while (field < FieldCount && kFieldKeys[field] < key)
                ++field;
            int found = -1;
            if (field < FieldCount && kFieldKeys[field] == key) {
                found = field;
                m_values[field] = &it.value();
                ++field;
            }
            if (layout)
                layout->push_back({key.constData(), key.size(), found});
        }
    }

    const QVariant *m_values[FieldCount] = {};
    const QVariant m_none;
};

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

// patent_deadline: whether the type is the patent deadline's, whose running status and
// priority come from its date against today.
RowFacts facts_of(const RecordFields &record, const QString &normalized_type, bool patent_deadline,
                  const QDate &today_date) {
    RowFacts facts;
    facts.type = normalized_type;
    facts.source = normalized(record[SourceField]);
    facts.status = normalized(record[Status]);
    facts.priority = normalized(record[Priority]);
    if (patent_deadline) {
        if (const std::optional<DeadlineStatusPriority> state =
                running_patent_deadline_state(facts.status, facts.priority, parse_date_value(record[ExpirationDate]),
                                              today_date)) {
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

QString context_base(const RowFacts &facts, const QString &comment, const QString &plain_context) {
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
    const QString sentence = comment.isEmpty() ? QString() : comment.section(QLatin1Char('.'), 0, 0).trimmed();
    if (!sentence.isEmpty())
        return sentence;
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

qint64 iso_date_number(const QString &date) {
    if (date.size() != 10 || date[4] != QLatin1Char('-') || date[7] != QLatin1Char('-'))
        return -1;
    qint64 number = 0;
    for (const int place : {0, 1, 2, 3, 5, 6, 8, 9}) {
        const char16_t c = date[place].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        number = number * 10 + (c - u'0');
    }
    return number;
}

// name: the employee's name in lower case.
OrderKey order_key(const RowFacts &facts, const QString &date, const QString &name, qint64 id) {
    OrderKey key;
    key.group = group_of(facts);
    key.migration_rank = facts.migration ? 0 : 1;
    key.priority_rank = priority_rank(facts.priority);
    key.date = date.isEmpty() ? QStringLiteral("9999-12-31") : date;
    key.date_number = iso_date_number(key.date);
    key.name = name;
    key.id = id;
    return key;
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

Row RowPreparer::prepare(QVariantMap record, OrderKey *key) {
    Row row;
    // The row keeps its record: the record's memory then goes as a whole when the rows are
    // replaced, instead of leaving the texts the row shares scattered among freed nodes.
    row.record = std::move(record);
    const RecordFields fields(row.record, &m_layout);
    row.deadline_type = text_of(fields[DeadlineType]);
    const TypeTexts &type = type_texts(row.deadline_type);
    const RowFacts facts = facts_of(fields, type.normalized, type.patent_deadline, m_today);
    row.status = facts.status;
    row.priority = facts.priority;
    row.id = whole_number(fields[Id]).value_or(0);
    row.employee_id = std::max<qint64>(0, whole_number(fields[EmployeeId]).value_or(0));
    row.employment_record_id = std::max<qint64>(0, whole_number(fields[EmploymentRecordId]).value_or(0));
    row.operational = operational(fields[EmployeeStatus]);
    row.employee_full_name = text_of(fields[EmployeeFullName]);
    row.expiration_date = fields[ExpirationDate];
    if (key)
        *key = order_key(facts, text_of(row.expiration_date), row.employee_full_name.toLower(), row.id);

    row.employer_name = text_of(fields[EmployerName]).trimmed();
    row.owner_label = row.employer_name.isEmpty() ? QStringLiteral("Не указано") : row.employer_name;
    row.urgency_label = urgency_label(facts);
    row.tone = tone_of(facts);

    const QString comment = collapsed(fields[Comment]);
    row.context_label = context_base(facts, comment, type.context);
    const QString last_check = comment.isEmpty() ? QString() : last_check_value(comment);
    if (!last_check.isEmpty())
        row.context_label += QStringLiteral(". Последняя проверка: ") + last_check;

    row.next_action_label = next_action_label(facts, row.employee_id);
    row.is_migration_deadline = facts.migration;
    row.patent_related = facts.patent;
    row.rkl_related = facts.rkl;
    row.patent_jump_available = m_patent_jump_available;
    return row;
}

void RowPreparer::add_location(Row &row, const QHash<qint64, QString> &location_names) {
    if (row.employment_record_id <= 0) {
        row.location_name.clear();
        row.owner_label = row.employer_name.isEmpty() ? QStringLiteral("Не указано") : row.employer_name;
        return;
    }
    row.location_name = location_names.value(row.employment_record_id).trimmed();
    Owner &owner = m_owners[row.employment_record_id];
    if (owner.label.isEmpty() || owner.employer != row.employer_name || owner.location != row.location_name) {
        owner.employer = row.employer_name;
        owner.location = row.location_name;
        owner.label = joined_pair(row.employer_name, row.location_name, QStringLiteral(" / "));
        if (owner.label.isEmpty())
            owner.label = QStringLiteral("Не указано");
    }
    row.owner_label = owner.label;
}

bool RowPreparer::operational(const QVariant &employee_status) {
    const QString status = text_of(employee_status);
    auto it = m_operational.constFind(status);
    if (it == m_operational.constEnd())
        it = m_operational.insert(status, EmployeeRegistryService::is_operational_employee_status(employee_status));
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


bool is_patent_expiring_soon(const Row &row) {
    return is_patent_deadline_type(row.deadline_type) && row.status == DEADLINE_STATUS_ACTIVE &&
           (row.priority == DEADLINE_PRIORITY_CRITICAL || row.priority == DEADLINE_PRIORITY_HIGH ||
            row.priority == DEADLINE_PRIORITY_MEDIUM);
}

QString date_text(const Row &row) { return format_date_for_ui(row.expiration_date); }

QString status_priority_label(const Row &row) { return joined_pair(row.status, row.priority, QStringLiteral(" / ")); }

QString context_tooltip(const Row &row) {
    QString tooltip = row.context_label;
    const QString comment = collapsed(RecordFields(row.record)[Comment]);
    if (!comment.isEmpty() && comment != row.context_label)
        tooltip += QLatin1Char('\n') + comment;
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
    if (std::tie(group, migration_rank, priority_rank) != std::tie(other.group, other.migration_rank, other.priority_rank))
        return std::tie(group, migration_rank, priority_rank) <
               std::tie(other.group, other.migration_rank, other.priority_rank);
    if (date_number >= 0 && other.date_number >= 0) {
        if (date_number != other.date_number)
            return date_number < other.date_number;
    } else if (date != other.date) {
        return date < other.date;
    }
    return std::tie(name, id) < std::tie(other.name, other.id);
}

OrderKey order_key(const QVariantMap &record) {
    const RecordFields fields(record);
    const QString type = normalized(fields[DeadlineType]);
    return order_key(facts_of(fields, type, is_patent_deadline_type(type), today()), text_of(fields[ExpirationDate]),
                     text_of(fields[EmployeeFullName]).toLower(), whole_number(fields[Id]).value_or(0));
}

bool comes_before(const QVariantMap &a, const QVariantMap &b) { return order_key(a) < order_key(b); }

} // namespace deadline_rows
