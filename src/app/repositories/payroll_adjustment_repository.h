#pragma once

#include "repositories/base_repository.h"

#include <QStringList>

// The payroll_adjustments table: accruals and deductions.
class PayrollAdjustmentRepository : public BaseRepository {
public:
    static const QStringList FIELDS;

    // Filter keys: employee_id, employment_record_id, employer_id, adjustment_type (equality),
    // date_from, date_to (bounds on adjustment_date). Rows add employee_full_name,
    // employer_name and linked_debt_title. Latest date first, then newest first.
    RecordList get_all(const QVariantMap &filters = {}) const;
    // The stored columns only.
    std::optional<Record> get_by_id(qint64 adjustment_id) const;
    qint64 create(const QVariantMap &data) const;
    void update(qint64 adjustment_id, const QVariantMap &data) const;
    void delete_record(qint64 adjustment_id) const;
};
