/*
 * Works out payroll amounts before shifts, debts and adjustments are stored, and sums the stored
 * records into reports. Created and updated records pass through a prepare method, which
 * normalises their amounts and, for shifts and debts, replaces the derived fields whatever the
 * caller gave. Writing or deleting an adjustment also moves the repaid total of the debt it is
 * linked to, in the same transaction, so repayments must go through these methods to keep both in
 * step. The employer summary is built from the lines of the period report, while the debt summary
 * reads the debts directly.
 */
#include "services/settlement_service.h"

#include "services/money_utils.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

const QString kNoEmployer = QStringLiteral("Без работодателя");

// Modes, types and statuses are compared in this form, so the constants they are compared with
// must be trimmed and in lower case.
QString vocabulary_key(const QVariant &value) { return value.toString().trimmed().toLower(); }

// Lower-cased text as code points, for orders that compare character by character by
// Unicode code point (QString's own comparison goes by UTF-16 units).
QList<uint> sort_key(const QString &text) { return text.toLower().toUcs4(); }

// Accumulates with a rounding after every addition.
void add_rounded(double &sum, double value) { sum = round_money(sum + value); }

} // namespace

// ---------------------------------------------------------------- shifts

double SettlementService::calculate_shift_amount(const QVariantMap &shift) const {
    // A mode other than these two, an empty one included, takes the manual amount and ignores the
    // rate. Per shift, 1.5 shifts at 2000 give 3000, whatever the hours and the manual amount
    // hold.
    const QString mode = vocabulary_key(shift.value(QStringLiteral("pay_mode")));
    const double rate = read_money(shift.value(QStringLiteral("rate")));
    if (mode == SHIFT_PAY_MODE_PER_SHIFT)
        return round_money(read_money(shift.value(QStringLiteral("shift_count"))) * rate);
    if (mode == SHIFT_PAY_MODE_PER_HOUR)
        return round_money(read_money(shift.value(QStringLiteral("hours_worked"))) * rate);
    return round_money(read_money(shift.value(QStringLiteral("manual_amount"))));
}

QVariantMap SettlementService::prepare_shift_data(const QVariantMap &shift) const {
    QVariantMap prepared = shift;
    for (const char *key : {"shift_count", "hours_worked", "rate", "manual_amount"}) {
        const QString field = QString::fromLatin1(key);
        prepared.insert(field, read_nullable_money(shift.value(field)));
    }
    // Worked out from the normalised copy, not from the input, so the stored amount agrees with
    // the stored count, hours and rate. It replaces an amount given by the caller.
    prepared.insert(QStringLiteral("calculated_amount"), calculate_shift_amount(prepared));
    return prepared;
}

qint64 SettlementService::create_shift(const QVariantMap &shift) const {
    return m_shifts.create(prepare_shift_data(shift));
}

void SettlementService::update_shift(qint64 entry_id, const QVariantMap &shift) const {
    m_shifts.update(entry_id, prepare_shift_data(shift));
}

void SettlementService::delete_shift(qint64 entry_id) const { m_shifts.delete_record(entry_id); }

std::optional<Record> SettlementService::get_last_shift_defaults(const QVariant &employee_id) const {
    const auto id = record_id(employee_id);
    if (!id)
        return std::nullopt;
    return m_shifts.get_latest_for_employee(*id);
}

QStringList SettlementService::get_duplicate_shift_dates(const QVariantMap &base, const QStringList &dates) const {
    const auto employee = record_id(base, QStringLiteral("employee_id"));
    if (!employee)
        return {};
    // An entry is a duplicate within the same employer, location and employment record, not by
    // employee and date alone.
    return m_shifts.get_existing_dates(*employee, dates, whole_number(base.value(QStringLiteral("employer_id"))),
                                       whole_number(base.value(QStringLiteral("location_id"))),
                                       whole_number(base.value(QStringLiteral("employment_record_id"))));
}

int SettlementService::create_batch_shifts(const QVariantMap &base, const QStringList &dates) const {
    QStringList distinct;
    // Blank dates are dropped and repeats of the same text collapse in order of first appearance:
    // "A", "", "B", "A" give two entries, A and B. The count returned is that of the entries
    // created, not of the dates passed in.
    for (const QString &date : dates)
        if (!date.trimmed().isEmpty() && !distinct.contains(date))
            distinct.append(date);
    if (distinct.isEmpty())
        return 0;
    // All entries or none: a failure half-way would leave a batch the user cannot tell apart.
    return in_transaction([&](SqliteConnection &db) {
        // Bound to the transaction's connection, so that the entries belong to the transaction and
        // are undone together.
        const ShiftEntryRepository shifts = on_connection(m_shifts, db);
        for (const QString &date : std::as_const(distinct)) {
            QVariantMap entry = base;
            entry.insert(QStringLiteral("shift_date"), date);
            shifts.create(prepare_shift_data(entry));
        }
        return int(distinct.size());
    });
}

// ---------------------------------------------------------------- debts

double SettlementService::calculate_remaining_amount(double debt_amount, double repaid_amount) {
    // An overpaid debt has nothing left rather than a negative rest: 1000 owed and 1200 repaid
    // give 0.
    return std::max(round_money(debt_amount - repaid_amount), 0.0);
}

QString SettlementService::resolve_debt_status(const QString &given_status, double remaining_amount) {
    // Archive is the one given status that is kept, so a repayment cannot bring an archived debt
    // back. Otherwise the remaining amount decides: a repaid debt turns active again when a
    // repayment is taken back, and a debt of 0 counts as repaid from the start.
    if (vocabulary_key(given_status) == DEBT_STATUS_ARCHIVE)
        return DEBT_STATUS_ARCHIVE;
    return remaining_amount <= 0 ? DEBT_STATUS_REPAID : DEBT_STATUS_ACTIVE;
}

QVariantMap SettlementService::prepare_debt_data(const QVariantMap &debt) const {
    QVariantMap prepared = debt;
    const double original = read_money(debt.value(QStringLiteral("original_amount")));
    const double repaid = read_money(debt.value(QStringLiteral("repaid_amount")));
    const double remaining = calculate_remaining_amount(original, repaid);
    prepared.insert(QStringLiteral("original_amount"), round_money(original));
    prepared.insert(QStringLiteral("repaid_amount"), round_money(repaid));
    prepared.insert(QStringLiteral("remaining_amount"), remaining);
    prepared.insert(QStringLiteral("status"),
                    resolve_debt_status(debt.value(QStringLiteral("status")).toString(), remaining));
    return prepared;
}

qint64 SettlementService::create_debt(const QVariantMap &debt) const { return m_debts.create(prepare_debt_data(debt)); }

void SettlementService::update_debt(qint64 debt_id, const QVariantMap &debt) const {
    m_debts.update(debt_id, prepare_debt_data(debt));
}

void SettlementService::archive_debt(qint64 debt_id) const { m_debts.archive(debt_id); }

// ---------------------------------------------------------------- adjustments

QVariantMap SettlementService::prepare_adjustment_data(const QVariantMap &adjustment) const {
    QVariantMap prepared = adjustment;
    // create_adjustment and update_adjustment pass this rounded amount to apply_repayment too, so
    // the debt changes by exactly what is stored.
    prepared.insert(QStringLiteral("amount"), round_money(read_money(adjustment.value(QStringLiteral("amount")))));
    return prepared;
}

// Adds the adjustment's amount to the linked debt's repaid total (sign +1) or takes it back (-1),
// then derives the remaining amount and the status anew. Another type, a missing link or a debt
// that is not found changes nothing and raises no error. `debts` must be bound to the transaction
// that writes the adjustment.
void SettlementService::apply_repayment(const EmployeeDebtRepository &debts, const QVariantMap &adjustment, int sign) {
    if (vocabulary_key(adjustment.value(QStringLiteral("adjustment_type"))) != ADJUSTMENT_DEBT_REPAYMENT)
        return;
    const auto debt_id = record_id(adjustment, QStringLiteral("linked_debt_id"));
    if (!debt_id)
        return;
    const auto debt = debts.get_by_id(*debt_id);
    if (!debt)
        return;
    const double change = round_money(read_money(adjustment.value(QStringLiteral("amount"))) * sign);
    // With 1000 owed and 300 repaid, a repayment of 200 gives 500 repaid and 500 remaining; taking
    // it back restores 300 and 700. The floor at 0 matters when the repaid total was lowered by a
    // debt edit in between.
    const double repaid =
        std::max(round_money(read_money(debt->value(QStringLiteral("repaid_amount"))) + change), 0.0);
    const double remaining =
        calculate_remaining_amount(read_money(debt->value(QStringLiteral("original_amount"))), repaid);
    debts.update_repayment_totals(*debt_id, repaid, remaining,
                                  resolve_debt_status(debt->value(QStringLiteral("status")).toString(), remaining));
}

// The adjustment write and the debt it repays go together on one connection: apart, a
// failure between them would leave the debt's remaining amount wrong for good.
qint64 SettlementService::create_adjustment(const QVariantMap &adjustment) const {
    const QVariantMap prepared = prepare_adjustment_data(adjustment);
    return in_transaction([&](SqliteConnection &db) {
        const qint64 id = on_connection(m_adjustments, db).create(prepared);
        apply_repayment(on_connection(m_debts, db), prepared, +1);
        return id;
    });
}

void SettlementService::update_adjustment(qint64 adjustment_id, const QVariantMap &adjustment) const {
    in_transaction([&](SqliteConnection &db) {
        const PayrollAdjustmentRepository adjustments = on_connection(m_adjustments, db);
        const EmployeeDebtRepository debts = on_connection(m_debts, db);
        const auto stored = adjustments.get_by_id(adjustment_id);
        if (!stored)
            return;
        // The stored version is taken back before the new one is applied, which also covers a
        // change of type or of linked debt. On the same debt, raising a repayment from 200 to 350
        // moves a repaid total of 500 to 300 and then to 650; the second call reads the debt again
        // and builds on the first.
        apply_repayment(debts, *stored, -1);
        const QVariantMap prepared = prepare_adjustment_data(adjustment);
        adjustments.update(adjustment_id, prepared);
        apply_repayment(debts, prepared, +1);
    });
}

void SettlementService::delete_adjustment(qint64 adjustment_id) const {
    in_transaction([&](SqliteConnection &db) {
        const PayrollAdjustmentRepository adjustments = on_connection(m_adjustments, db);
        // Read before the deletion, because the stored record alone tells which debt to correct
        // and by how much.
        const auto stored = adjustments.get_by_id(adjustment_id);
        if (!stored)
            return;
        apply_repayment(on_connection(m_debts, db), *stored, -1);
        adjustments.delete_record(adjustment_id);
    });
}

// ---------------------------------------------------------------- reports

QList<SettlementRow> SettlementService::get_period_report(const SettlementFilters &filters) const {
    // The report has one line for each pair of employee and employer found in the shifts, the
    // adjustments or the unarchived debts; a debt alone is enough for a line.
    const RecordList shifts = m_shifts.get_all(filters);
    const RecordList adjustments = m_adjustments.get_all(filters);
    RecordList debts;
    {
        // The period is left out on purpose of the debt filters: remaining_debt is the balance as
        // stored now, not a movement within the period.
        QVariantMap debt_filters;
        for (const char *key : {"employee_id", "employer_id"})
            if (filters.contains(QString::fromLatin1(key)))
                debt_filters.insert(QString::fromLatin1(key), filters.value(QString::fromLatin1(key)));
        for (const Record &debt : m_debts.get_all(debt_filters))
            if (vocabulary_key(debt.value(QStringLiteral("status"))) != DEBT_STATUS_ARCHIVE)
                debts.append(debt);
    }

    QList<SettlementRow> rows;
    // Holds positions in `rows`, not pointers, since appending may move the rows.
    QHash<QPair<qint64, qint64>, qsizetype> index;
    // The reference returned is good until the next call, which may append a row, so the loops ask
    // for the line again for each record.
    const auto line_of = [&](const Record &record) -> SettlementRow & {
        const qint64 employee = record.value(QStringLiteral("employee_id")).toLongLong();
        // A record without an employer reads as id 0, so such records of one employee share a
        // line.
        const qint64 employer = record.value(QStringLiteral("employer_id")).toLongLong();
        auto found = index.constFind({employee, employer});
        if (found == index.constEnd()) {
            SettlementRow row;
            row.employee_id = employee;
            row.employer_id = employer;
            rows.append(row);
            found = index.insert({employee, employer}, rows.size() - 1);
        }
        SettlementRow &row = rows[*found];
        // Set again for each record, so the last one read gives the names shown.
        row.employee_name = record_text(record, QStringLiteral("employee_full_name"));
        row.employer_name = record_text(record, QStringLiteral("employer_name"));
        return row;
    };

    for (const Record &shift : shifts) {
        SettlementRow &row = line_of(shift);
        add_rounded(row.shift_count, read_money(shift.value(QStringLiteral("shift_count"))));
        add_rounded(row.hours_worked, read_money(shift.value(QStringLiteral("hours_worked"))));
        add_rounded(row.shift_accrual, read_money(shift.value(QStringLiteral("calculated_amount"))));
    }
    for (const Record &adjustment : adjustments) {
        SettlementRow &row = line_of(adjustment);
        const QString type = vocabulary_key(adjustment.value(QStringLiteral("adjustment_type")));
        // A type matched by none of the branches stays here as another deduction, so its amount
        // still enters the totals.
        double *target = &row.other_deduction_amount;
        if (type == ADJUSTMENT_BONUS)
            target = &row.bonus_amount;
        else if (type == ADJUSTMENT_OTHER_ACCRUAL)
            target = &row.other_accrual_amount;
        else if (type == ADJUSTMENT_FINE)
            target = &row.fine_amount;
        else if (type == ADJUSTMENT_ADVANCE)
            target = &row.advance_amount;
        else if (type == ADJUSTMENT_DOCUMENT_DEDUCTION)
            target = &row.document_deduction_amount;
        else if (type == ADJUSTMENT_DEBT_REPAYMENT)
            target = &row.debt_repayment_amount;
        add_rounded(*target, read_money(adjustment.value(QStringLiteral("amount"))));
    }
    for (const Record &debt : std::as_const(debts))
        add_rounded(line_of(debt).remaining_debt, read_money(debt.value(QStringLiteral("remaining_amount"))));

    for (SettlementRow &row : rows) {
        // The two sums are not rounded between their terms; what is to pay uses them unrounded.
        const double accrued = row.shift_accrual + row.bonus_amount + row.other_accrual_amount;
        const double deducted = row.fine_amount + row.advance_amount + row.document_deduction_amount +
                                row.other_deduction_amount + row.debt_repayment_amount;
        row.total_accrued = round_money(accrued);
        row.total_deducted = round_money(deducted);
        // May be negative: 1000 accrued and 1500 deducted give -500. The remaining debt is not
        // subtracted; only repayments entered as adjustments lower this figure.
        row.to_pay = round_money(accrued - deducted);
    }

    // Carries the sort keys with the row, so the names are lower-cased and converted once and not
    // at every comparison.
    struct Keyed {
        QList<uint> employee;
        QList<uint> employer;
        SettlementRow row;
    };
    QList<Keyed> keyed;
    keyed.reserve(rows.size());
    for (const SettlementRow &row : std::as_const(rows))
        keyed.append({sort_key(row.employee_name), sort_key(row.employer_name), row});
    // Being stable, the sort leaves rows with equal names in the order they were first met:
    // shifts, then adjustments, then debts.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.employee != b.employee)
            return a.employee < b.employee;
        return a.employer < b.employer;
    });
    QList<SettlementRow> sorted;
    sorted.reserve(keyed.size());
    for (const Keyed &k : std::as_const(keyed))
        sorted.append(k.row);
    return sorted;
}

QList<EmployerSummaryRow> SettlementService::get_employer_summary_report(const SettlementFilters &filters) const {
    // `groups` and `names` grow together, and a position in `index` is valid for both.
    QList<EmployerSummaryRow> groups;
    QList<QStringList> names;
    QHash<QString, qsizetype> index;
    for (const SettlementRow &line : get_period_report(filters)) {
        // Groups go by the trimmed name and not by the employer's id, so employers of the same
        // name share a group, and lines without a name are gathered under kNoEmployer.
        QString employer = line.employer_name.trimmed();
        if (employer.isEmpty())
            employer = kNoEmployer;
        auto found = index.constFind(employer);
        if (found == index.constEnd()) {
            EmployerSummaryRow group;
            group.employer_name = employer;
            groups.append(group);
            names.append(QStringList());
            found = index.insert(employer, groups.size() - 1);
        }
        EmployerSummaryRow &group = groups[*found];
        // Counts report lines, while the name list below drops repeats: two employees of the same
        // name count as two but are named once.
        ++group.employees_count;
        add_rounded(group.accrued_amount, line.total_accrued);
        add_rounded(group.deducted_amount, line.total_deducted);
        add_rounded(group.to_pay, line.to_pay);
        add_rounded(group.remaining_debt, line.remaining_debt);
        // The period report is sorted by employee name, so the names are collected in that order.
        const QString name = line.employee_name.trimmed();
        QStringList &collected = names[*found];
        if (!name.isEmpty() && !collected.contains(name))
            collected.append(name);
    }
    for (qsizetype i = 0; i < groups.size(); ++i)
        groups[i].employee_names = names.at(i).join(QStringLiteral(", "));

    QList<QPair<QList<uint>, EmployerSummaryRow>> keyed;
    keyed.reserve(groups.size());
    for (const EmployerSummaryRow &group : std::as_const(groups))
        keyed.append({sort_key(group.employer_name), group});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<EmployerSummaryRow> sorted;
    sorted.reserve(keyed.size());
    for (const auto &k : std::as_const(keyed))
        sorted.append(k.second);
    return sorted;
}

RecordList SettlementService::get_debt_summary_report(const SettlementFilters &filters) const {
    QVariantMap debt_filters;
    // Unlike in the period report, the status can be filtered and archived debts are not dropped
    // here.
    for (const char *key : {"employee_id", "employer_id", "status"})
        if (filters.contains(QString::fromLatin1(key)))
            debt_filters.insert(QString::fromLatin1(key), filters.value(QString::fromLatin1(key)));
    const QString from = filters.value(QStringLiteral("date_from")).toString().trimmed();
    const QString to = filters.value(QStringLiteral("date_to")).toString().trimmed();

    struct Keyed {
        QList<uint> employee;
        QList<uint> employer;
        QList<uint> title;
        Record debt;
    };
    QList<Keyed> keyed;
    for (const Record &debt : m_debts.get_all(debt_filters)) {
        const QString start = record_text(debt, QStringLiteral("start_date"));
        // Dates are compared as text, which follows the calendar only when they are written year
        // first, as in YYYY-MM-DD. Both bounds are inclusive, an empty bound does not limit, and a
        // debt without a start date is kept whatever the period.
        if (!start.isEmpty() && ((!from.isEmpty() && start < from) || (!to.isEmpty() && start > to)))
            continue;
        keyed.append({sort_key(record_text(debt, QStringLiteral("employee_full_name"))),
                      sort_key(record_text(debt, QStringLiteral("employer_name"))),
                      sort_key(record_text(debt, QStringLiteral("debt_title"))), debt});
    }
    // The title orders the debts of one employee and employer; debts equal in all three keys keep
    // the order the repository gave.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.employee != b.employee)
            return a.employee < b.employee;
        if (a.employer != b.employer)
            return a.employer < b.employer;
        return a.title < b.title;
    });
    RecordList sorted;
    sorted.reserve(keyed.size());
    for (const Keyed &k : std::as_const(keyed))
        sorted.append(k.debt);
    return sorted;
}
