#include "ui/tabs/deadline_row_presentation.h"

#include "repositories/base_repository.h"
#include "services/date_utils.h"
#include "services/deadline_status.h"
#include "services/employee_registry_service.h"
#include "services/time_utils.h"

#include <QRegularExpression>
#include <QStringList>

#include <QHash>

#include <algorithm>
#include <array>
#include <numeric>
#include <string_view>
#include <tuple>
#include <unordered_map>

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

// The date as the number YYYYMMDD when it is written as YYYY-MM-DD, else -1: two such dates
// compare as their texts do.
qint64 iso_date_number(const QString &date) {
    if (date.size() != 10 || date[4] != u'-' || date[7] != u'-')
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

// QString's own order, by UTF-16 code units, read in place.
bool code_units_before(const QString &a, const QString &b) {
    const auto view = [](const QString &text) {
        return std::u16string_view(reinterpret_cast<const char16_t *>(text.constData()), size_t(text.size()));
    };
    return view(a) < view(b);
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

struct TypeTexts {
    QString shared;     // the type as stored, one copy for all rows
    QString normalized;
    QString context;    // "Контроль срока: " and the normalized type
    bool patent_deadline = false;
};

// What a row reads as by its type, source field, status, priority and comment as stored and,
// of a patent deadline, its date: alike for all rows alike.
struct Reading {
    RowFacts facts;
    QString urgency_label;
    QString context_label;
    QString comment; // collapsed
    Tone tone = Tone::Muted;
};

// The values of the keys of texts met lately, found by the storage of the texts. Most texts
// handed in are shared copies of a few (the reader hands out again the texts it read last,
// and an entry keeps the names of the row before), so that a key met lately is found by
// comparing pointers, without reading its letters. The keys are kept, so that no other text
// takes their storage meanwhile. Sets of four keys, the one met longest ago giving way.
template <size_t N, typename T> class RecentTexts {
public:
    using Texts = std::array<const QString *, N>;

    // The value of the key, or nullptr when it was not met lately.
    T *find(const Texts &texts) {
        Set &set = set_of(texts);
        for (Slot &slot : set.ways) {
            if (slot.used && same_storage(slot.key, texts))
                return &slot.value;
        }
        return nullptr;
    }
    T &put(const Texts &texts, T value) {
        Set &set = set_of(texts);
        Slot &slot = set.ways[set.next];
        set.next = (set.next + 1) % kWays;
        for (size_t i = 0; i < N; ++i)
            slot.key[i] = *texts[i];
        slot.value = std::move(value);
        slot.used = true;
        return slot.value;
    }

private:
    static constexpr size_t kWays = 4;
    static constexpr int kSetBits = 4;
    struct Slot {
        std::array<QString, N> key;
        T value{};
        bool used = false;
    };
    struct Set {
        std::array<Slot, kWays> ways;
        size_t next = 0;
    };

    Set &set_of(const Texts &texts) {
        quint64 mix = 0;
        for (const QString *text : texts)
            mix = (mix ^ quint64(quintptr(text->constData())) ^ quint64(text->size()) << 48) * 0x9E3779B97F4A7C15ULL;
        return m_sets[mix >> (64 - kSetBits)];
    }
    static bool same_storage(const std::array<QString, N> &key, const Texts &texts) {
        for (size_t i = 0; i < N; ++i) {
            if (key[i].constData() != texts[i]->constData() || key[i].size() != texts[i]->size())
                return false;
        }
        return true;
    }

    std::array<Set, size_t(1) << kSetBits> m_sets;
};

// Values made once per key of texts: looked for among the keys met lately, then by the letters.
template <size_t N, typename T> class TextMemo {
public:
    using Texts = typename RecentTexts<N, const T *>::Texts;

    template <typename Make> const T &get(const Texts &texts, Make make) {
        if (const T *const *known = m_recent.find(texts))
            return **known;
        Key key;
        for (size_t i = 0; i < N; ++i)
            key[i] = *texts[i];
        auto it = m_values.find(key);
        if (it == m_values.end())
            it = m_values.emplace(std::move(key), make()).first;
        m_recent.put(texts, &it->second);
        return it->second;
    }

private:
    using Key = std::array<QString, N>;
    struct KeyHash {
        size_t operator()(const Key &key) const { return qHashRange(key.begin(), key.end()); }
    };
    RecentTexts<N, const T *> m_recent;
    std::unordered_map<Key, T, KeyHash> m_values; // keeps its values in place
};

Reading reading_of(const TypeTexts &type, const DeadlineListEntry &entry, const QDate &today_date) {
    Reading reading;
    const std::optional<QDate> expires_on =
        type.patent_deadline ? parse_date_value(entry.expiration_date) : std::optional<QDate>();
    reading.facts = facts_of(type.normalized, normalized(entry.source_field), normalized(entry.status),
                             normalized(entry.priority), type.patent_deadline, expires_on, today_date);
    reading.urgency_label = urgency_label(reading.facts);
    reading.tone = tone_of(reading.facts);
    reading.comment = collapsed(entry.comment);
    if (reading.comment.isEmpty()) {
        reading.context_label = context_base(reading.facts, QString(), type.context);
        return reading;
    }
    reading.context_label =
        context_base(reading.facts, reading.comment.section(QLatin1Char('.'), 0, 0).trimmed(), type.context);
    const QString last_check = last_check_value(reading.comment);
    if (!last_check.isEmpty())
        reading.context_label += QStringLiteral(". Последняя проверка: ") + last_check;
    return reading;
}

// What the rows of an employee share: the name, in lower case for the order, and whether the
// status is in operation.
struct EmployeeTexts {
    QString name;
    QString lowered_name;
    bool operational = true;
};

// What the rows of an employer and location share: both trimmed, and the owner label of a row
// with an employment record and of one without.
struct OwnerTexts {
    QString employer;
    QString location;
    QString label;
    QString employer_label;
};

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

struct RowPreparer::Caches {
    TextMemo<1, TypeTexts> types;
    // By type, source field, status, priority and comment as stored, and the date of a patent
    // deadline (else none).
    TextMemo<6, Reading> readings;
    // By name and status; most employees have all their rows together, so only those met
    // lately are kept (another is made anew).
    RecentTexts<2, EmployeeTexts> employees;
    TextMemo<1, bool> operational;        // by employee status
    TextMemo<2, OwnerTexts> owners;       // by employer and location name as read
    // One copy of each date: those written as dates by their number, the rest by their text.
    QHash<qint64, QString> iso_dates;
    TextMemo<1, QString> other_dates;

    const TypeTexts &type(const QString &type) {
        return types.get({&type}, [&type] {
            const QString lowered = normalized(type);
            return TypeTexts{type, lowered, plain_context_of(lowered), is_patent_deadline_type(lowered)};
        });
    }

    // shared_date: the entry's date as date() shares it, so that rows alike are found by storage.
    const Reading &reading(const TypeTexts &type, const DeadlineListEntry &entry, const QString &shared_date,
                           const QDate &today_date) {
        static const QString no_date;
        const QString &date = type.patent_deadline ? shared_date : no_date;
        return readings.get({&entry.deadline_type, &entry.source_field, &entry.status, &entry.priority,
                             &entry.comment, &date},
                            [&] { return reading_of(type, entry, today_date); });
    }

    const EmployeeTexts &employee(const QString &name, const QString &status) {
        if (const EmployeeTexts *known = employees.find({&name, &status}))
            return *known;
        const bool in_operation = operational.get({&status}, [&status] {
            return EmployeeRegistryService::is_operational_employee_status(status);
        });
        return employees.put({&name, &status}, EmployeeTexts{name, name.toLower(), in_operation});
    }

    const OwnerTexts &owner(const QString &employer_name, const QString &location_name) {
        return owners.get({&employer_name, &location_name}, [&] {
            OwnerTexts owner{employer_name.trimmed(), location_name.trimmed(), QString(), QString()};
            owner.label = joined_pair(owner.employer, owner.location, QStringLiteral(" / "));
            if (owner.label.isEmpty())
                owner.label = QStringLiteral("Не указано");
            owner.employer_label = owner.employer.isEmpty() ? QStringLiteral("Не указано") : owner.employer;
            return owner;
        });
    }

    QString date(const QString &text) {
        const qint64 number = iso_date_number(text);
        if (number < 0)
            return other_dates.get({&text}, [&text] { return text; });
        auto it = iso_dates.constFind(number);
        if (it == iso_dates.cend())
            it = iso_dates.insert(number, text);
        return *it;
    }
};

Row &RowList::append() {
    m_order.clear();
    if (m_blocks.empty() || m_blocks.back().size() == size_t(BLOCK_ROWS)) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(size_t(BLOCK_ROWS));
    }
    ++m_size;
    return m_blocks.back().emplace_back();
}

void RowList::remove_last() {
    if (m_size == 0)
        return;
    m_order.clear();
    m_blocks.back().pop_back();
    if (m_blocks.back().empty())
        m_blocks.pop_back();
    --m_size;
}

void RowList::put_in_order(std::vector<int> order) {
    Q_ASSERT(order.size() == size_t(m_size));
    m_order = std::move(order);
}

RowPreparer::RowPreparer(bool patent_jump_available)
    : m_patent_jump_available(patent_jump_available), m_today(today()), m_caches(std::make_unique<Caches>()) {}

RowPreparer::~RowPreparer() = default;

void RowPreparer::prepare(const DeadlineListEntry &entry, Row &row, OrderKey *key) {
    Caches &caches = *m_caches;
    row.expiration_date = caches.date(entry.expiration_date);
    const TypeTexts &type = caches.type(entry.deadline_type);
    const Reading &reading = caches.reading(type, entry, row.expiration_date, m_today);
    const EmployeeTexts &employee = caches.employee(entry.employee_full_name, entry.employee_status);
    const OwnerTexts &owner = caches.owner(entry.employer_name, entry.location_name);
    const RowFacts &facts = reading.facts;
    row.id = entry.id;
    row.employee_id = std::max<qint64>(0, entry.employee_id.value_or(0));
    row.employment_record_id = std::max<qint64>(0, entry.employment_record_id.value_or(0));
    row.operational = employee.operational;
    row.employee_full_name = employee.name;
    row.deadline_type = type.shared;
    row.status = facts.status;
    row.priority = facts.priority;
    if (key)
        *key = order_key(facts, row.expiration_date, employee.lowered_name, row.id);
    row.employer_name = owner.employer;
    if (row.employment_record_id > 0) {
        row.location_name = owner.location;
        row.owner_label = owner.label;
    } else {
        row.location_name.clear();
        row.owner_label = owner.employer_label;
    }
    row.urgency_label = reading.urgency_label;
    row.tone = reading.tone;
    row.comment = reading.comment;
    row.context_label = reading.context_label;
    row.next_action_label = next_action_label(facts, row.employee_id);
    row.is_migration_deadline = facts.migration;
    row.patent_related = facts.patent;
    row.rkl_related = facts.rkl;
    row.patent_jump_available = m_patent_jump_available;
}

Row RowPreparer::prepare(const DeadlineListEntry &entry, OrderKey *key) {
    Row row;
    prepare(entry, row, key);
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
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    // The group, migration and priority ranks in the top 6 bits of one number, the rank of the
    // date among the distinct dates in the next 26, that of the name in the low 32.
    const auto packable = [](const OrderKey &key) {
        return key.group >= 0 && key.group < 4 && key.migration_rank >= 0 && key.migration_rank < 2 &&
               key.priority_rank >= 0 && key.priority_rank < 8;
    };
    if (keys.size() >= (size_t(1) << 26) || !std::all_of(keys.begin(), keys.end(), packable)) {
        std::stable_sort(order.begin(), order.end(),
                         [&keys](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
        return order;
    }
    // The rank of each key's text among the distinct texts in their order. The distinct texts
    // are found by what tells them apart cheaply (the number of a date written as a date, else
    // the storage of the text, which the keys of one list share); equal texts found apart get
    // one rank.
    using Identity = std::pair<qint64, std::pair<const QChar *, qsizetype>>;
    const auto ranks = [&keys](QString OrderKey::*text, auto identity_of) {
        QHash<Identity, int> place;
        std::vector<const QString *> distinct;
        std::vector<quint64> rank;
        rank.reserve(keys.size());
        Identity last;
        int last_place = -1;
        for (const OrderKey &key : keys) {
            const QString &value = key.*text;
            const Identity identity = identity_of(value);
            // Keys alike often follow one another.
            if (last_place < 0 || identity != last) {
                auto it = place.find(identity);
                if (it == place.end()) {
                    it = place.insert(identity, int(distinct.size()));
                    distinct.push_back(&value);
                }
                last = identity;
                last_place = *it;
            }
            rank.push_back(quint64(last_place));
        }
        std::vector<int> sorted(distinct.size());
        std::iota(sorted.begin(), sorted.end(), 0);
        std::sort(sorted.begin(), sorted.end(),
                  [&distinct](int a, int b) { return code_units_before(*distinct[a], *distinct[b]); });
        std::vector<quint64> rank_of(distinct.size());
        quint64 current = 0;
        for (size_t i = 0; i < sorted.size(); ++i) {
            if (i > 0 && *distinct[sorted[i - 1]] != *distinct[sorted[i]])
                ++current;
            rank_of[size_t(sorted[i])] = current;
        }
        for (quint64 &r : rank)
            r = rank_of[r];
        return rank;
    };
    const auto storage = [](const QString &text) { return Identity(-1, {text.constData(), text.size()}); };
    const std::vector<quint64> date_rank = ranks(&OrderKey::date, [&storage](const QString &date) {
        const qint64 number = iso_date_number(date);
        return number >= 0 ? Identity(number, {nullptr, 0}) : storage(date);
    });
    const std::vector<quint64> name_rank = ranks(&OrderKey::name, storage);
    struct Sortable {
        quint64 head;
        qint64 id;
        int index;
    };
    std::vector<Sortable> sortable;
    sortable.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const OrderKey &key = keys[i];
        const quint64 kind = quint64((key.group * 2 + key.migration_rank) * 8 + key.priority_rank);
        sortable.push_back({kind << 58 | date_rank[i] << 32 | name_rank[i], key.id, int(i)});
    }
    std::sort(sortable.begin(), sortable.end(), [](const Sortable &a, const Sortable &b) {
        return std::tie(a.head, a.id, a.index) < std::tie(b.head, b.id, b.index);
    });
    for (size_t i = 0; i < sortable.size(); ++i)
        order[i] = sortable[i].index;
    return order;
}

OrderKey order_key(const QVariantMap &record) {
    OrderKey key;
    RowPreparer(false).prepare(record, &key);
    return key;
}

bool comes_before(const QVariantMap &a, const QVariantMap &b) { return order_key(a) < order_key(b); }

} // namespace deadline_rows
