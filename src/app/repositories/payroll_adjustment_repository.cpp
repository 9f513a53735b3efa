/*
 * Stores and reads payroll adjustments. get_all() joins the names of the employee and employer and
 * the title of a linked debt, and narrows the rows by the given filters; get_by_id() reads the
 * bare row from the one table. Both take their columns from FIELDS through stored_columns(), and
 * the same list drives the insert and the update.
 */
#include "repositories/payroll_adjustment_repository.h"

#include "repositories/display_names_sql.h"
#include "repositories/list_filter.h"

const QStringList PayrollAdjustmentRepository::FIELDS = {
    QStringLiteral("employee_id"),     QStringLiteral("employment_record_id"), QStringLiteral("employer_id"),
    QStringLiteral("adjustment_date"), QStringLiteral("adjustment_type"),      QStringLiteral("amount"),
    QStringLiteral("comment"),         QStringLiteral("linked_debt_id"),
};

namespace {

// Follows FIELDS, so a column added there is written and read without a change here.
QStringList stored_columns() { return stamped_row_columns(PayrollAdjustmentRepository::FIELDS); }

} // namespace

RecordList PayrollAdjustmentRepository::get_all(const QVariantMap &filters) const {
    ListFilter filter(filters);
    // date_from and date_to both bound adjustment_date, so the same day given for both selects
    // that single day.
    filter.equal(QStringLiteral("employee_id"), QStringLiteral("a.employee_id"))
        .equal(QStringLiteral("employment_record_id"), QStringLiteral("a.employment_record_id"))
        .equal(QStringLiteral("employer_id"), QStringLiteral("a.employer_id"))
        .equal(QStringLiteral("adjustment_type"), QStringLiteral("a.adjustment_type"))
        .not_before(QStringLiteral("date_from"), QStringLiteral("a.adjustment_date"))
        .not_after(QStringLiteral("date_to"), QStringLiteral("a.adjustment_date"));
    // LEFT JOINs, since an adjustment need not have a linked debt: an inner join would drop it
    // from the list. Its linked_debt_title is then empty text instead of NULL. The parameters come
    // from the same filter object as the WHERE text, which keeps values and placeholders in step.
    return _fetch_all(QStringLiteral("SELECT %1, %2 AS employee_full_name, %3 AS employer_name, "
                                     "coalesce(d.debt_title, '') AS linked_debt_title "
                                     "FROM payroll_adjustments a "
                                     "LEFT JOIN employees e ON e.id = a.employee_id "
                                     "LEFT JOIN employers m ON m.id = a.employer_id "
                                     "LEFT JOIN employee_debts d ON d.id = a.linked_debt_id")
                              .arg(qualified_columns_sql(QStringLiteral("a"), stored_columns()),
                                   employee_full_name_sql(QStringLiteral("e")),
                                   employer_shown_name_sql(QStringLiteral("m"))) +
                          filter.where_sql() + QStringLiteral(" ORDER BY a.adjustment_date DESC, a.id DESC"),
                      filter.params());
}

std::optional<Record> PayrollAdjustmentRepository::get_by_id(qint64 adjustment_id) const {
    // With a single table the column names need no alias. The row lacks the joined names and the
    // debt title that get_all() adds.
    return _fetch_one(QStringLiteral("SELECT %1 FROM payroll_adjustments WHERE id = ?")
                          .arg(stored_columns().join(QStringLiteral(", "))),
                      {adjustment_id});
}

qint64 PayrollAdjustmentRepository::create(const QVariantMap &data) const {
    return _create_stamped(QStringLiteral("payroll_adjustments"), FIELDS, data);
}

void PayrollAdjustmentRepository::update(qint64 adjustment_id, const QVariantMap &data) const {
    _update_stamped(QStringLiteral("payroll_adjustments"), FIELDS, adjustment_id, data);
}

// Deletes the adjustment row by id; a linked debt is not touched by this statement.
void PayrollAdjustmentRepository::delete_record(qint64 adjustment_id) const {
    _execute(QStringLiteral("DELETE FROM payroll_adjustments WHERE id = ?"), {adjustment_id});
}
