#pragma once

#include "repositories/employee_debt_repository.h"
#include "repositories/payroll_adjustment_repository.h"
#include "repositories/shift_entry_repository.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// Filter record of the payroll reports and lists. Keys, each optional (absent, empty or 0
// filters nothing): employee_id, employer_id, location_id (shifts only), date_from, date_to
// (inclusive, YYYY-MM-DD), adjustment_type (adjustments only, exact text), status (debt
// summary only, exact text).
using SettlementFilters = QVariantMap;

// One line of the period settlement: one worker under one employer.
struct SettlementRow {
    qint64 employee_id = 0; // 0 when the records carry none
    qint64 employer_id = 0;
    QString employee_name;
    QString employer_name;
    double shift_count = 0.0;
    double hours_worked = 0.0;
    double shift_accrual = 0.0;
    double bonus_amount = 0.0;
    double other_accrual_amount = 0.0;
    double fine_amount = 0.0;
    double advance_amount = 0.0;
    double document_deduction_amount = 0.0;
    double other_deduction_amount = 0.0;
    double debt_repayment_amount = 0.0;
    double remaining_debt = 0.0;
    double total_accrued = 0.0;
    double total_deducted = 0.0;
    double to_pay = 0.0; // may be negative; the remaining debt is shown, not deducted

    bool operator==(const SettlementRow &) const = default;
};

// The period settlement summed per employer.
struct EmployerSummaryRow {
    QString employer_name; // trimmed; "Без работодателя" when empty
    qint64 employees_count = 0;
    double accrued_amount = 0.0;
    double deducted_amount = 0.0;
    double to_pay = 0.0;
    double remaining_debt = 0.0;
    QString employee_names; // ", " between names, each once, in the settlement's order

    bool operator==(const EmployerSummaryRow &) const = default;
};

// The only writer of shift entries, accruals and deductions, and worker debts, and the
// period settlement over them. Vocabulary words are compared trimmed and lower-cased; the
// caller's text is stored as given. Nothing is validated here: the forms check their fields.
class SettlementService {
public:
    static inline const QString SHIFT_PAY_MODE_PER_SHIFT = QStringLiteral("за смену");
    static inline const QString SHIFT_PAY_MODE_PER_HOUR = QStringLiteral("за час");
    static inline const QString SHIFT_PAY_MODE_MANUAL = QStringLiteral("вручную");
    static inline const QString ADJUSTMENT_BONUS = QStringLiteral("премия");
    static inline const QString ADJUSTMENT_FINE = QStringLiteral("штраф");
    static inline const QString ADJUSTMENT_ADVANCE = QStringLiteral("аванс");
    static inline const QString ADJUSTMENT_DOCUMENT_DEDUCTION = QStringLiteral("удержание за документы");
    static inline const QString ADJUSTMENT_OTHER_ACCRUAL = QStringLiteral("прочее начисление");
    static inline const QString ADJUSTMENT_OTHER_DEDUCTION = QStringLiteral("прочее удержание");
    static inline const QString ADJUSTMENT_DEBT_REPAYMENT = QStringLiteral("погашение долга");
    static inline const QString DEBT_STATUS_ACTIVE = QStringLiteral("активен");
    static inline const QString DEBT_STATUS_REPAID = QStringLiteral("погашен");
    static inline const QString DEBT_STATUS_ARCHIVE = QStringLiteral("архив");

    // Shifts times rate ("за смену"), hours times rate ("за час"), else the manual sum;
    // empty values count 0; rounded.
    double calculate_shift_amount(const QVariantMap &shift) const;
    // A copy with shift_count, hours_worked, rate and manual_amount as nullable amounts and
    // calculated_amount worked out from them.
    QVariantMap prepare_shift_data(const QVariantMap &shift) const;
    qint64 create_shift(const QVariantMap &shift) const;
    void update_shift(qint64 entry_id, const QVariantMap &shift) const;
    void delete_shift(qint64 entry_id) const;
    // The employee's latest entry (stored columns); nothing without an employee id.
    std::optional<Record> get_last_shift_defaults(const QVariant &employee_id) const;
    // Dates (ascending, one per entry) among the given ones on which the base record's
    // employee already has entries under the base record's employer, location and employment
    // where those are given.
    QStringList get_duplicate_shift_dates(const QVariantMap &base, const QStringList &dates) const;
    // One entry per distinct non-empty date, in the order given, all in one transaction;
    // gives how many were created.
    int create_batch_shifts(const QVariantMap &base, const QStringList &dates) const;

    // A copy with the debt amount, repaid amount and remaining amount rounded and the status
    // resolved.
    QVariantMap prepare_debt_data(const QVariantMap &debt) const;
    qint64 create_debt(const QVariantMap &debt) const;
    void update_debt(qint64 debt_id, const QVariantMap &debt) const;
    void archive_debt(qint64 debt_id) const;
    // The larger of debt minus repaid and 0, rounded.
    static double calculate_remaining_amount(double debt_amount, double repaid_amount);
    // "архив" stays; otherwise "погашен" when nothing remains, else "активен".
    static QString resolve_debt_status(const QString &given_status, double remaining_amount);

    // A copy with the amount read and rounded.
    QVariantMap prepare_adjustment_data(const QVariantMap &adjustment) const;
    // The adjustment and, for a debt repayment, the linked debt's totals are written in one
    // transaction: either both or neither.
    qint64 create_adjustment(const QVariantMap &adjustment) const;
    // Nothing when the id has no row. The stored repayment is taken off its debt and the new
    // one put on, with the overwrite, in one transaction.
    void update_adjustment(qint64 adjustment_id, const QVariantMap &adjustment) const;
    void delete_adjustment(qint64 adjustment_id) const;

    // Per worker and employer: shifts and adjustments of the filters, debts not archived of
    // the worker and employer filters whatever their date. By worker name, then employer
    // name, lower-cased, in code point order; ties in order of first occurrence.
    QList<SettlementRow> get_period_report(const SettlementFilters &filters = {}) const;
    // The period report grouped by employer name, sorted as above.
    QList<EmployerSummaryRow> get_employer_summary_report(const SettlementFilters &filters = {}) const;
    // The debt list of the worker, employer and status filters; a debt with a start date
    // outside date_from..date_to is left out. By worker, employer and debt title.
    RecordList get_debt_summary_report(const SettlementFilters &filters = {}) const;

private:
    // Applies an adjustment's repayment (sign +1) or takes it back (-1) on the linked debt,
    // through debts, which runs on the caller's connection.
    static void apply_repayment(const EmployeeDebtRepository &debts, const QVariantMap &adjustment, int sign);

    ShiftEntryRepository m_shifts;
    PayrollAdjustmentRepository m_adjustments;
    EmployeeDebtRepository m_debts;
};
