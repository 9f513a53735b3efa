#include "services/deadline_service.h"

#include "database/connection.h"
#include "services/date_utils.h"
#include "services/registry_row_builder.h"
#include "services/time_utils.h"

#include <QDate>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

namespace {

const QString kPatentRecheck = QStringLiteral("patent_verification_recheck");
const QString kRklRecheck = QStringLiteral("rkl_verification_recheck");

// Identifies one deadline: employee, employment record (no record is 0), type, source.
using MatchKey = std::tuple<qint64, qint64, QString, QString>;

// Places of the values of DeadlineRepository::FIELDS.
enum Field {
    kEmployeeId,
    kEmploymentRecordId,
    kDeadlineType,
    kSourceField,
    kExpirationDate,
    kReminderDate1,
    kReminderDate2,
    kStatus,
    kPriority,
    kComment,
    kFieldCount
};

QString text_of(const QVariant &value) { return !value.isValid() || value.isNull() ? QString() : value.toString(); }

// values: in the order of DeadlineRepository::FIELDS.
MatchKey match_key_of(const QVariantList &values) {
    return {record_id(values.at(kEmployeeId)).value_or(0), record_id(values.at(kEmploymentRecordId)).value_or(0),
            text_of(values.at(kDeadlineType)), text_of(values.at(kSourceField))};
}

// YYYY-MM-DD.
QString storage_date(const QDate &date) {
    const int year = date.year();
    if (year < 0 || year > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    const char16_t text[] = {char16_t(u'0' + year / 1000),        char16_t(u'0' + year / 100 % 10),
                             char16_t(u'0' + year / 10 % 10),     char16_t(u'0' + year % 10),
                             u'-',                                char16_t(u'0' + date.month() / 10),
                             char16_t(u'0' + date.month() % 10),  u'-',
                             char16_t(u'0' + date.day() / 10),    char16_t(u'0' + date.day() % 10)};
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

bool flag_is_set(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return false;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return false;
    bool numeric = false;
    const double number = text.toDouble(&numeric);
    return !numeric || number != 0.0;
}

// Sorted for deadlines: status exactly "активно" first, then the latest hire date (empty
// lowest), then the highest id.
bool employment_before(const SnapshotEmployment &a, const SnapshotEmployment &b) {
    const auto rank = [](const SnapshotEmployment &r) {
        return std::make_tuple(text_of(r.status) == DEADLINE_STATUS_ACTIVE, text_of(r.hire_date), r.id.toLongLong());
    };
    return rank(a) > rank(b);
}

QString recheck_comment(const VerificationDeadlineSource &source, const VerificationSummary &summary) {
    QStringList parts{source.base_comment};
    QString label = summary.normalized_status_label.trimmed();
    if (label.isEmpty())
        label = summary.display_status.trimmed();
    if (!label.isEmpty())
        parts.append(QStringLiteral("Текущий статус: %1.").arg(label));
    const QString checked_on = format_date_for_ui(summary.verified_at);
    if (!checked_on.isEmpty())
        parts.append(QStringLiteral("Последняя проверка: %1.").arg(checked_on));
    return parts.join(u' ');
}

// Equal as text; two texts or two whole numbers are compared as they are.
bool same_value(const QVariant &a, const QVariant &b) {
    const bool a_null = !a.isValid() || a.isNull();
    const bool b_null = !b.isValid() || b.isNull();
    if (a_null || b_null)
        return a_null == b_null;
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
        return *static_cast<const QString *>(a.constData()) == *static_cast<const QString *>(b.constData());
    if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong)
        return a.toLongLong() == b.toLongLong();
    return a.toString() == b.toString();
}

bool holds_same_values(const QVariantList &stored, const QVariantList &expected) {
    for (int i = 0; i < kFieldCount; ++i) {
        if (!same_value(stored.at(i), expected.at(i)))
            return false;
    }
    return true;
}

} // namespace

const QList<EmployeeDeadlineSource> DeadlineService::EMPLOYEE_DEADLINE_SOURCES = {
    {QStringLiteral("Паспорт"), QStringLiteral("passport_expiry_date"),
     QStringLiteral("Автоматически создано по сроку действия паспорта.")},
    {QStringLiteral("Виза"), QStringLiteral("visa_expiry_date"),
     QStringLiteral("Автоматически создано по сроку действия визы.")},
    {QStringLiteral("Миграционный учет"), QStringLiteral("migration_registration_expiry"),
     QStringLiteral("Автоматически создано по сроку миграционного учета.")},
    {QStringLiteral("Патент"), QStringLiteral("patent_expiry_date"),
     QStringLiteral("Автоматически создано по сроку патента.")},
    {QStringLiteral("РВП"), QStringLiteral("rvp_expiry_date"),
     QStringLiteral("Автоматически создано по сроку действия РВП.")},
    {QStringLiteral("ВНЖ"), QStringLiteral("vnzh_expiry_date"),
     QStringLiteral("Автоматически создано по сроку действия ВНЖ.")},
    {QStringLiteral("Медкнижка"), QStringLiteral("medical_book_expiry"),
     QStringLiteral("Автоматически создано по сроку действия медкнижки.")},
    {QStringLiteral("Полис"), QStringLiteral("insurance_expiry_date"),
     QStringLiteral("Автоматически создано по сроку действия полиса.")},
};

const QList<EmploymentDeadlineSource> DeadlineService::EMPLOYMENT_DEADLINE_SOURCES = {
    {QStringLiteral("Уведомление о приеме"), QStringLiteral("hire_date"), QStringLiteral("need_hire_notification"),
     QStringLiteral("Автоматически создано по дате приема. Используется упрощенная placeholder-логика без расчета "
                    "рабочих дней.")},
    {QStringLiteral("Уведомление о прекращении"), QStringLiteral("termination_date"),
     QStringLiteral("need_termination_notification"),
     QStringLiteral("Автоматически создано по дате прекращения. Используется упрощенная placeholder-логика без "
                    "расчета рабочих дней.")},
};

const QList<VerificationDeadlineSource> DeadlineService::VERIFICATION_DEADLINE_SOURCES = {
    {QStringLiteral("Повторная проверка патента"), kPatentRecheck,
     QStringLiteral("Автоматически создано по статусу проверки патента: требуется повторная проверка.")},
    {QStringLiteral("Повторная проверка РКЛ"), kRklRecheck,
     QStringLiteral("Автоматически создано по статусу проверки РКЛ: требуется повторная проверка.")},
};

const QStringList DeadlineService::RECHECK_DEADLINE_SOURCE_FIELDS = {kPatentRecheck, kRklRecheck};

int DeadlineService::regenerate_for_all() const { return regenerate(std::nullopt); }

int DeadlineService::regenerate_for_employee(qint64 employee_id) const { return regenerate(employee_id); }

int DeadlineService::regenerate(std::optional<qint64> only_employee) const {
    Q_ASSERT(DeadlineRepository::FIELDS.size() == kFieldCount);
    // What the rows below are made of, read in one go: the employees with their expiry
    // columns and check columns, the employment records, the checks and the stored
    // generated rows.
    RegistrySnapshotOptions options;
    options.only_employee = only_employee;
    options.counters = false;
    options.generated_deadlines = true;
    for (const EmployeeDeadlineSource &source : EMPLOYEE_DEADLINE_SOURCES)
        options.extra_columns.append(source.source_field);
    const RegistrySnapshotReader reader = registry_service.snapshot_reader();
    const RegistrySnapshot snapshot = reader.read(options);

    // 1. Operational employees with their expiry dates, in ascending id.
    struct EmployeeDates {
        qint64 id;
        QList<std::optional<QDate>> dates; // in the order of EMPLOYEE_DEADLINE_SOURCES
    };
    QList<EmployeeDates> employees;
    for (const SnapshotEmployee &employee : snapshot.employees) {
        if (!EmployeeRegistryService::is_operational_employee_status(employee.status))
            continue;
        EmployeeDates dated{employee.id, {}};
        dated.dates.reserve(EMPLOYEE_DEADLINE_SOURCES.size());
        for (const QVariant &value : employee.extra)
            dated.dates.append(parse_date_value(value));
        employees.append(std::move(dated));
    }
    std::sort(employees.begin(), employees.end(),
              [](const EmployeeDates &a, const EmployeeDates &b) { return a.id < b.id; });

    // 2. Employment records by employee, in the preferred order; the registry rows below
    // are built from the same records.
    // Indexes into the records, by employee and then in that order, with each employee's range.
    const QList<SnapshotEmployment> &employments = snapshot.employments;
    std::vector<std::pair<qint64, qsizetype>> employment_order; // owner, index
    employment_order.reserve(size_t(employments.size()));
    for (qsizetype i = 0; i < employments.size(); ++i) {
        const std::optional<qint64> owner = record_id(employments[i].employee_id);
        if (!owner)
            continue;
        employment_order.emplace_back(*owner, i);
    }
    std::stable_sort(employment_order.begin(), employment_order.end(),
                     [&employments](const std::pair<qint64, qsizetype> &a, const std::pair<qint64, qsizetype> &b) {
                         if (a.first != b.first)
                             return a.first < b.first;
                         return employment_before(employments[a.second], employments[b.second]);
                     });
    QHash<qint64, std::pair<size_t, size_t>> employments_of; // employee -> [first, last) in employment_order
    for (size_t i = 0; i < employment_order.size();) {
        size_t end = i + 1;
        while (end < employment_order.size() && employment_order[end].first == employment_order[i].first)
            ++end;
        employments_of.insert(employment_order[i].first, {i, end});
        i = end;
    }

    // 3. Stored generated rows by match key, oldest first. Of rows that share a key (left by
    // an older version) the lowest id is kept in step; the others are removed with the
    // unseen ones.
    // They are sought among the rows of the same employee only: an employee has a few.
    const QList<StoredDeadlineValues> &stored = snapshot.generated_deadlines;
    std::vector<MatchKey> stored_keys;
    stored_keys.reserve(size_t(stored.size()));
    for (const StoredDeadlineValues &row : stored)
        stored_keys.push_back(match_key_of(row.values));
    std::vector<qsizetype> by_employee(stored_keys.size()); // indexes into stored, by employee, then oldest first
    for (size_t i = 0; i < by_employee.size(); ++i)
        by_employee[i] = qsizetype(i);
    std::stable_sort(by_employee.begin(), by_employee.end(), [&stored_keys](qsizetype a, qsizetype b) {
        return std::get<0>(stored_keys[size_t(a)]) < std::get<0>(stored_keys[size_t(b)]);
    });
    QHash<qint64, std::pair<size_t, size_t>> employee_range; // employee -> [first, last) in by_employee
    for (size_t i = 0; i < by_employee.size();) {
        const qint64 owner = std::get<0>(stored_keys[size_t(by_employee[i])]);
        size_t end = i + 1;
        while (end < by_employee.size() && std::get<0>(stored_keys[size_t(by_employee[end])]) == owner)
            ++end;
        employee_range.insert(owner, {i, end});
        i = end;
    }
    // The oldest stored row of the key, or -1.
    const auto stored_index_of = [&](const MatchKey &key) -> qsizetype {
        const auto range = employee_range.constFind(std::get<0>(key));
        if (range == employee_range.constEnd())
            return -1;
        for (size_t i = range->first; i < range->second; ++i) {
            if (stored_keys[size_t(by_employee[i])] == key)
                return by_employee[i];
        }
        return -1;
    };

    // 4. Registry rows of the operational employees; for one employee, that employee's row
    // alone, built by the same rules; each only as far as its check states, which is all
    // that the rechecks read.
    const QList<RegistryRow> registry_rows =
        registry_service.row_builder().build_rows(snapshot, false, RowContent::Checks, reader);

    // 5. Expected rows, as the values of DeadlineRepository::FIELDS.
    const QDate today_date = today();
    // The same days recur across employees: each date's text is made once.
    QHash<qint64, QString> date_texts;
    const auto date_text = [&date_texts](const QDate &date) {
        auto found = date_texts.constFind(date.toJulianDay());
        if (found == date_texts.constEnd())
            found = date_texts.insert(date.toJulianDay(), storage_date(date));
        return *found;
    };
    // employment_id 0: tied to no employment record.
    const auto dated_row = [&](qint64 employee_id, qint64 employment_id, const QString &type,
                               const QString &source_field, const QDate &date, int first_reminder_days,
                               int second_reminder_days, const QString &comment) {
        const DeadlineStatusPriority state = deadline_status_for_days_left(today_date.daysTo(date));
        return QVariantList{
            employee_id,
            employment_id > 0 ? QVariant(employment_id) : QVariant(),
            type,
            source_field,
            date_text(date),
            date_text(date.addDays(-first_reminder_days)),
            date_text(date.addDays(-second_reminder_days)),
            state.status,
            state.priority,
            comment,
        };
    };

    // 6. Each expected row, as it is made, is matched by key: an update when it differs
    // from the stored row, a create without one; what nothing expects is deleted.
    int count = 0;
    QList<bool> kept(stored.size(), false);
    QList<QVariantList> creates;
    QList<QPair<qint64, QVariantList>> updates;
    const auto expect = [&](QVariantList row) {
        ++count;
        const qsizetype found = stored_index_of(match_key_of(row));
        if (found < 0) {
            creates.append(std::move(row));
            return;
        }
        const QVariantList &current = stored[found].values;
        if (text_of(current.at(kStatus)).trimmed() == DEADLINE_STATUS_COMPLETED &&
            text_of(current.at(kExpirationDate)) == text_of(row.at(kExpirationDate)) &&
            !RECHECK_DEADLINE_SOURCE_FIELDS.contains(text_of(row.at(kSourceField)))) {
            row[kStatus] = DEADLINE_STATUS_COMPLETED;
            row[kPriority] = DEADLINE_PRIORITY_LOW;
        }
        // A row that already holds every value is left as it is.
        if (!holds_same_values(current, row))
            updates.append({stored[found].id, std::move(row)});
        kept[found] = true;
    };

    for (const EmployeeDates &employee : std::as_const(employees)) {
        const qint64 employee_id = employee.id;
        const auto found = employments_of.constFind(employee_id);
        const std::pair<size_t, size_t> range = found != employments_of.constEnd() ? *found : std::pair<size_t, size_t>();
        const qint64 preferred_id =
            range.first == range.second
                ? 0
                : record_id(employments[employment_order[range.first].second].id).value_or(0);
        for (qsizetype i = 0; i < EMPLOYEE_DEADLINE_SOURCES.size(); ++i) {
            const std::optional<QDate> &date = employee.dates.at(i);
            if (!date)
                continue;
            const EmployeeDeadlineSource &source = EMPLOYEE_DEADLINE_SOURCES.at(i);
            expect(dated_row(employee_id, preferred_id, source.deadline_type, source.source_field, *date, 30, 7,
                             source.comment));
        }
        for (size_t at = range.first; at < range.second; ++at) {
            const SnapshotEmployment &record = employments[employment_order[at].second];
            const qint64 record_key = record_id(record.id).value_or(0);
            for (const EmploymentDeadlineSource &source : EMPLOYMENT_DEADLINE_SOURCES) {
                if (!flag_is_set(record.value(source.flag_field)))
                    continue;
                const std::optional<QDate> date = parse_date_value(record.value(source.source_field));
                if (!date)
                    continue;
                expect(dated_row(employee_id, record_key, source.deadline_type, source.source_field, *date, 7, 1,
                                 source.comment));
            }
        }
    }
    for (const RegistryRow &row : std::as_const(registry_rows)) {
        if (row.id <= 0)
            continue;
        for (const VerificationDeadlineSource &source : VERIFICATION_DEADLINE_SOURCES) {
            const bool patent = source.source_field == kPatentRecheck;
            const bool needed = patent ? row.patent_verification_requires_recheck && row.requires_patent_verification
                                       : row.rkl_verification_requires_recheck;
            if (!needed)
                continue;
            const VerificationSummary &summary =
                patent ? row.patent_verification_summary : row.rkl_verification_summary;
            expect(dated_row(row.id, row.employment_record_id, source.deadline_type, source.source_field, today_date,
                             0, 0, recheck_comment(source, summary)));
        }
    }

    QList<qint64> obsolete;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (!kept.at(i))
            obsolete.append(stored[i].id);
    }
    if (creates.isEmpty() && updates.isEmpty() && obsolete.isEmpty())
        return count;

    // All writes in one transaction on one connection, each statement prepared once: a
    // commit (and a connection) per row makes regenerating thousands of rows take minutes.
    // A failure leaves the stored rows as they were, and the next regeneration does the
    // whole work again.
    const QStringList &fields = DeadlineRepository::FIELDS;
    QStringList assignments;
    for (const QString &field : fields)
        assignments.append(field + QStringLiteral(" = ?"));
    const QString insert_sql = QStringLiteral("INSERT INTO deadlines (") + fields.join(QStringLiteral(", ")) +
                               QStringLiteral(", created_at, updated_at) VALUES (") +
                               placeholders(int(fields.size()) + 2) + u')';
    const QString update_sql = QStringLiteral("UPDATE deadlines SET ") + assignments.join(QStringLiteral(", ")) +
                               QStringLiteral(", updated_at = ? WHERE id = ?");
    const QString stamp = now_timestamp();
    SqliteConnection db = get_connection();
    SqliteTransaction tx(db);
    if (!updates.isEmpty()) {
        SqliteStatement update(db, update_sql);
        for (const auto &[id, row] : std::as_const(updates))
            update.execute(QVariantList(row) << stamp << id);
    }
    if (!creates.isEmpty()) {
        SqliteStatement insert(db, insert_sql);
        for (const QVariantList &row : std::as_const(creates))
            insert.execute(QVariantList(row) << stamp << stamp);
    }
    if (!obsolete.isEmpty())
        db.execute(QStringLiteral("DELETE FROM deadlines WHERE id IN (SELECT value FROM json_each(?))"),
                   {json_list_param(obsolete)});
    tx.commit();
    return count;
}
