#pragma once

#include "repositories/base_repository.h"
#include "repositories/option_record.h"

#include <QStringList>

#include <optional>

inline const QString DEBT_STATUS_ARCHIVED = QStringLiteral("архив");

// The employee_debts table: worker debts. Debts are archived, never deleted.
class EmployeeDebtRepository : public BaseRepository {
public:
    static const QStringList FIELDS;

    // Filter keys: employee_id, employer_id, status (equality). Rows add employee_full_name
    // and employer_name. Latest start date first, then newest first.
    RecordList get_all(const QVariantMap &filters = {}) const;
    // The stored columns only.
    std::optional<Record> get_by_id(qint64 debt_id) const;
    // The debts not archived, of that employee and that employer where given (0 filters
    // nothing). display_name: the title, then " | остаток " and the remainder as money text
    // ("4 300,00") while one is left.
    OptionList get_options(std::optional<qint64> employee_id = std::nullopt,
                           std::optional<qint64> employer_id = std::nullopt) const;
    qint64 create(const QVariantMap &data) const;
    void update(qint64 debt_id, const QVariantMap &data) const;
    void update_repayment_totals(qint64 debt_id, double repaid_amount, double remaining_amount,
                                 const QString &status) const;
    void archive(qint64 debt_id) const;
};
