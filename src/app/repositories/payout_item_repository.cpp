/*
 * Stores and reads the lines of payout registers. Both row reads share the SELECT built by
 * list_sql(), which adds display names to the stored columns; get_all() appends conditions and an
 * order to it, get_by_id() a condition on the id. Inserts and updates go through the stamped
 * helpers of the base class with FIELDS as the column list. get_summary() leaves counting and
 * adding to SQLite and copies the one resulting row into a PayoutItemSummary.
 */
#include "repositories/payout_item_repository.h"

#include "repositories/display_names_sql.h"
#include "repositories/list_filter.h"

// Feeds the insert, the update and, through stored_columns(), the SELECT, so a name added here has
// to exist as a column of payout_items.
const QStringList PayoutItemRepository::FIELDS = {
    QStringLiteral("payout_register_id"),
    QStringLiteral("employee_id"),
    QStringLiteral("employment_record_id"),
    QStringLiteral("accrued_total"),
    QStringLiteral("deductions_total"),
    QStringLiteral("debt_balance_snapshot"),
    QStringLiteral("payable_amount"),
    QStringLiteral("paid_amount"),
    QStringLiteral("remaining_unpaid_amount"),
    QStringLiteral("payment_status"),
    QStringLiteral("payment_date"),
    QStringLiteral("payment_method"),
    QStringLiteral("comment"),
};

namespace {

// Derived from FIELDS at each call, so the reads follow that list without a second one to keep in
// step.
QStringList stored_columns() { return stamped_row_columns(PayoutItemRepository::FIELDS); }

QString list_sql() {
    // The LEFT JOINs keep an item whose employee, register, employer or employment record is not
    // found. The employer is reached through the register, not through the employment record, and
    // a missing position becomes empty text.
    return QStringLiteral("SELECT %1, %2 AS employee_full_name, %3 AS employer_name, "
                          "coalesce(r.position, '') AS employment_position "
                          "FROM payout_items i "
                          "LEFT JOIN employees e ON e.id = i.employee_id "
                          "LEFT JOIN payout_registers p ON p.id = i.payout_register_id "
                          "LEFT JOIN employers m ON m.id = p.employer_id "
                          "LEFT JOIN employment_records r ON r.id = i.employment_record_id")
        .arg(qualified_columns_sql(QStringLiteral("i"), stored_columns()), employee_full_name_sql(QStringLiteral("e")),
             employer_shown_name_sql(QStringLiteral("m")));
}

} // namespace

// The keys match the column aliases in get_summary(); rename them together.
QVariantMap PayoutItemSummary::to_record() const {
    return {
        {QStringLiteral("employees_count"), employees_count},
        {QStringLiteral("payable_total"), payable_total},
        {QStringLiteral("paid_total"), paid_total},
        {QStringLiteral("remaining_unpaid_total"), remaining_unpaid_total},
        {QStringLiteral("unpaid_count"), unpaid_count},
        {QStringLiteral("partial_count"), partial_count},
        {QStringLiteral("paid_count"), paid_count},
    };
}

RecordList PayoutItemRepository::get_all(const QVariantMap &filters) const {
    ListFilter filter(filters);
    // The columns carry the alias i because the joined tables have an id too, and a bare id would
    // be ambiguous.
    filter.equal(QStringLiteral("id"), QStringLiteral("i.id"))
        .equal(QStringLiteral("payout_register_id"), QStringLiteral("i.payout_register_id"))
        .equal(QStringLiteral("employee_id"), QStringLiteral("i.employee_id"))
        .equal(QStringLiteral("payment_status"), QStringLiteral("i.payment_status"));
    // The id settles the order of equal names, such as one employee's lines in several registers.
    return _fetch_all(
        list_sql() + filter.where_sql() +
            QStringLiteral(" ORDER BY %1 COLLATE NOCASE, i.id DESC").arg(employee_full_name_sql(QStringLiteral("e"))),
        filter.params());
}

std::optional<Record> PayoutItemRepository::get_by_id(qint64 item_id) const {
    return _fetch_one(list_sql() + QStringLiteral(" WHERE i.id = ?"), {item_id});
}

qint64 PayoutItemRepository::create(const QVariantMap &data) const {
    return _create_stamped(QStringLiteral("payout_items"), FIELDS, data);
}

void PayoutItemRepository::update(qint64 item_id, const QVariantMap &data) const {
    _update_stamped(QStringLiteral("payout_items"), FIELDS, item_id, data);
}

// Removes all lines of the register in one statement; a register without lines is no error.
void PayoutItemRepository::delete_by_register(qint64 register_id) const {
    _execute(QStringLiteral("DELETE FROM payout_items WHERE payout_register_id = ?"), {register_id});
}

PayoutItemSummary PayoutItemRepository::get_summary(qint64 register_id) const {
    // total() gives 0.0 where sum() would give NULL for no rows. A CASE without ELSE yields NULL,
    // which count() skips: statuses paid, paid, partial give paid_count 2 and partial_count 1. A
    // row with another status counts in employees_count alone, which counts rows, not distinct
    // employees. The bound values follow the placeholders: three statuses, then the register.
    const Record row =
        _fetch_one(QStringLiteral("SELECT count(*) AS employees_count, total(payable_amount) AS payable_total, "
                                  "total(paid_amount) AS paid_total, "
                                  "total(remaining_unpaid_amount) AS remaining_unpaid_total, "
                                  "count(CASE WHEN payment_status = ? THEN 1 END) AS unpaid_count, "
                                  "count(CASE WHEN payment_status = ? THEN 1 END) AS partial_count, "
                                  "count(CASE WHEN payment_status = ? THEN 1 END) AS paid_count "
                                  "FROM payout_items WHERE payout_register_id = ?"),
                   {PAYMENT_STATUS_UNPAID, PAYMENT_STATUS_PARTIAL, PAYMENT_STATUS_PAID, register_id})
            .value_or(Record());
    // An aggregate without GROUP BY returns one row even for a register without items, so the
    // summary then holds zeros.
    PayoutItemSummary summary;
    summary.employees_count = row.value(QStringLiteral("employees_count")).toLongLong();
    summary.payable_total = row.value(QStringLiteral("payable_total")).toDouble();
    summary.paid_total = row.value(QStringLiteral("paid_total")).toDouble();
    summary.remaining_unpaid_total = row.value(QStringLiteral("remaining_unpaid_total")).toDouble();
    summary.unpaid_count = row.value(QStringLiteral("unpaid_count")).toLongLong();
    summary.partial_count = row.value(QStringLiteral("partial_count")).toLongLong();
    summary.paid_count = row.value(QStringLiteral("paid_count")).toLongLong();
    return summary;
}
