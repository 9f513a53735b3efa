/*
 * Stores and reads payout registers, adding the employer's name and sums over the register's items
 * when they are read. with_employer_sql() starts the SELECT for all reads; list_sql() extends it
 * with the sums for get_all() and get_by_id(), while find_similar() completes it without them.
 * Inserts and full updates use the stamped helpers with FIELDS, and update_status() writes its own
 * timestamp.
 */
#include "repositories/payout_register_repository.h"

#include "repositories/display_names_sql.h"
#include "repositories/list_filter.h"
#include "services/time_utils.h"

const QStringList PayoutRegisterRepository::FIELDS = {
    QStringLiteral("employer_id"),    QStringLiteral("period_start"), QStringLiteral("period_end"),
    QStringLiteral("register_title"), QStringLiteral("status"),       QStringLiteral("comment"),
};

namespace {

// FIELDS plus id and the two timestamps, written out separately: a column added to FIELDS is read
// back only when it is added here too.
const QStringList STORED_COLUMNS = {
    QStringLiteral("id"),         QStringLiteral("employer_id"),    QStringLiteral("period_start"),
    QStringLiteral("period_end"), QStringLiteral("register_title"), QStringLiteral("status"),
    QStringLiteral("created_at"), QStringLiteral("updated_at"),     QStringLiteral("comment"),
};

// Stops before FROM so that a caller can add more columns. The caller's FROM has to name
// payout_registers p and employers m.
QString with_employer_sql() {
    return QStringLiteral("SELECT %1, %2 AS employer_name")
        .arg(qualified_columns_sql(QStringLiteral("p"), STORED_COLUMNS), employer_shown_name_sql(QStringLiteral("m")));
}

QString list_sql() {
    // The items are summed per register before the join, so t has at most one row for a register
    // and cannot multiply it. Items payable at 100 and 50 give one row with employees_count 2 and
    // payable_total 150. A register without items finds no t row, and coalesce turns its NULLs
    // into zeros.
    return with_employer_sql() +
           QStringLiteral(", coalesce(t.employees_count, 0) AS employees_count, "
                          "coalesce(t.payable_total, 0.0) AS payable_total, "
                          "coalesce(t.paid_total, 0.0) AS paid_total, "
                          "coalesce(t.remaining_total, 0.0) AS remaining_total "
                          "FROM payout_registers p "
                          "LEFT JOIN employers m ON m.id = p.employer_id "
                          "LEFT JOIN (SELECT payout_register_id, count(*) AS employees_count, "
                          "total(payable_amount) AS payable_total, total(paid_amount) AS paid_total, "
                          "total(remaining_unpaid_amount) AS remaining_total "
                          "FROM payout_items GROUP BY payout_register_id) t ON t.payout_register_id = p.id");
}

} // namespace

RecordList PayoutRegisterRepository::get_all(const QVariantMap &filters) const {
    ListFilter filter(filters);
    // The two period keys bound different columns, so a register passes when its whole period lies
    // inside the asked one; a period that merely overlaps it is left out.
    filter.equal(QStringLiteral("id"), QStringLiteral("p.id"))
        .equal(QStringLiteral("employer_id"), QStringLiteral("p.employer_id"))
        .equal(QStringLiteral("status"), QStringLiteral("p.status"))
        .not_before(QStringLiteral("period_start"), QStringLiteral("p.period_start"))
        .not_after(QStringLiteral("period_end"), QStringLiteral("p.period_end"));
    return _fetch_all(list_sql() + filter.where_sql() + QStringLiteral(" ORDER BY p.period_start DESC, p.id DESC"),
                      filter.params());
}

std::optional<Record> PayoutRegisterRepository::get_by_id(qint64 register_id) const {
    return _fetch_one(list_sql() + QStringLiteral(" WHERE p.id = ?"), {register_id});
}

std::optional<Record> PayoutRegisterRepository::find_similar(qint64 employer_id, const QString &period_start,
                                                             const QString &period_end) const {
    // In SQL, NULL = '' is not true, so both dates pass through coalesce first: an empty
    // period_start matches a register stored with NULL as well as one stored with empty text. Of
    // several matches the highest id wins.
    return _fetch_one(with_employer_sql() +
                          QStringLiteral(" FROM payout_registers p LEFT JOIN employers m ON m.id = p.employer_id "
                                         "WHERE p.employer_id = ? AND coalesce(p.period_start, '') = ? "
                                         "AND coalesce(p.period_end, '') = ? ORDER BY p.id DESC LIMIT 1"),
                      {employer_id, period_start, period_end});
}

qint64 PayoutRegisterRepository::create(const QVariantMap &data) const {
    return _create_stamped(QStringLiteral("payout_registers"), FIELDS, data);
}

void PayoutRegisterRepository::update(qint64 register_id, const QVariantMap &data) const {
    _update_stamped(QStringLiteral("payout_registers"), FIELDS, register_id, data);
}

// Touches the status alone and so bypasses _update_stamped(); updated_at therefore has to be set
// here.
void PayoutRegisterRepository::update_status(qint64 register_id, const QString &status) const {
    _execute(QStringLiteral("UPDATE payout_registers SET status = ?, updated_at = ? WHERE id = ?"),
             {status, now_timestamp(), register_id});
}

void PayoutRegisterRepository::delete_record(qint64 register_id) const {
    _execute(QStringLiteral("DELETE FROM payout_registers WHERE id = ?"), {register_id});
}
