/*
 * Keeps worker debts in employee_debts and serves them as full lists, single rows and short
 * options for a chooser. Filters become SQL conditions whose values are bound as parameters, in
 * the order of their placeholders. Creating and updating go through the stamped helpers of the
 * base class with FIELDS, while repayment totals and archiving use narrow updates that set
 * updated_at themselves. Archiving is a change of status: the row stays readable through get_all
 * and get_by_id but leaves the options.
 */
#include "repositories/employee_debt_repository.h"

#include "platform/variant_kinds.h"
#include "repositories/display_names_sql.h"
#include "repositories/list_filter.h"
#include "services/money_utils.h"
#include "services/time_utils.h"

const QStringList EmployeeDebtRepository::FIELDS = {
    QStringLiteral("employee_id"),   QStringLiteral("employer_id"),      QStringLiteral("debt_title"),
    QStringLiteral("debt_type"),     QStringLiteral("start_date"),       QStringLiteral("original_amount"),
    QStringLiteral("repaid_amount"), QStringLiteral("remaining_amount"), QStringLiteral("status"),
    QStringLiteral("comment"),
};

namespace {

QStringList stored_columns() { return stamped_row_columns(EmployeeDebtRepository::FIELDS); }

} // namespace

RecordList EmployeeDebtRepository::get_all(const QVariantMap &filters) const {
    ListFilter filter(filters);
    // Columns carry the d. prefix because the query joins employees, which has a status column of
    // its own.
    filter.equal(QStringLiteral("employee_id"), QStringLiteral("d.employee_id"))
        .equal(QStringLiteral("employer_id"), QStringLiteral("d.employer_id"))
        .equal(QStringLiteral("status"), QStringLiteral("d.status"));
    // Left joins keep a debt whose employee or employer row is gone; its name is then empty text.
    // The three-argument arg fills the places in one pass, so inserted SQL is not scanned for
    // markers again.
    return _fetch_all(QStringLiteral("SELECT %1, %2 AS employee_full_name, %3 AS employer_name "
                                     "FROM employee_debts d "
                                     "LEFT JOIN employees e ON e.id = d.employee_id "
                                     "LEFT JOIN employers m ON m.id = d.employer_id")
                              .arg(qualified_columns_sql(QStringLiteral("d"), stored_columns()),
                                   employee_full_name_sql(QStringLiteral("e")),
                                   employer_shown_name_sql(QStringLiteral("m"))) +
                          filter.where_sql() + QStringLiteral(" ORDER BY d.start_date DESC, d.id DESC"),
                      filter.params());
}

std::optional<Record> EmployeeDebtRepository::get_by_id(qint64 debt_id) const {
    return _fetch_one(
        QStringLiteral("SELECT %1 FROM employee_debts WHERE id = ?").arg(stored_columns().join(QStringLiteral(", "))),
        {debt_id});
}

OptionList EmployeeDebtRepository::get_options(std::optional<qint64> employee_id,
                                               std::optional<qint64> employer_id) const {
    // Without coalesce, a NULL status compared with <> would yield NULL and drop the debt from the
    // options.
    QString sql = QStringLiteral("SELECT id, debt_title, remaining_amount FROM employee_debts "
                                 "WHERE coalesce(status, '') <> ?");
    // The archived status is bound first because its placeholder comes first; each condition below
    // adds its text and its value together to keep that order.
    QVariantList params{DEBT_STATUS_ARCHIVED};
    if (employee_id && *employee_id != 0) {
        sql += QStringLiteral(" AND employee_id = ?");
        params.append(*employee_id);
    }
    if (employer_id && *employer_id != 0) {
        sql += QStringLiteral(" AND employer_id = ?");
        params.append(*employer_id);
    }
    sql += QStringLiteral(" ORDER BY start_date DESC, id DESC");
    OptionList options;
    for (const Record &row : _fetch_all(sql, params)) {
        const QVariant title = row.value(QStringLiteral("debt_title"));
        QVariant shown = title;
        // A remainder that is no number (text left in the column) counts as nothing left.
        const QVariant remaining = row.value(QStringLiteral("remaining_amount"));
        // The null test comes first so that a debt without a title stays null instead of turning
        // into text that begins with the separator. A remainder of 0 or below shows the title
        // alone.
        if (!title.isNull() && (holds_integer(remaining) || holds_real(remaining)) && remaining.toDouble() > 0)
            shown = title.toString() + QStringLiteral(" | остаток ") + format_money(remaining.toDouble());
        options.append(OptionRecord{row.value(QStringLiteral("id")).toLongLong(), shown});
    }
    return options;
}

qint64 EmployeeDebtRepository::create(const QVariantMap &data) const {
    return _create_stamped(QStringLiteral("employee_debts"), FIELDS, data);
}

void EmployeeDebtRepository::update(qint64 debt_id, const QVariantMap &data) const {
    _update_stamped(QStringLiteral("employee_debts"), FIELDS, debt_id, data);
}

void EmployeeDebtRepository::update_repayment_totals(qint64 debt_id, double repaid_amount, double remaining_amount,
                                                     const QString &status) const {
    // Stores the totals as given, without checking them against original_amount, so the caller
    // must pass amounts and status that agree. Title, dates and comment stay untouched.
    _execute(QStringLiteral("UPDATE employee_debts SET repaid_amount = ?, remaining_amount = ?, status = ?, "
                            "updated_at = ? WHERE id = ?"),
             {repaid_amount, remaining_amount, status, now_timestamp(), debt_id});
}

void EmployeeDebtRepository::archive(qint64 debt_id) const {
    // The amounts remain as they were, so an archived debt still shows what was left. Archiving
    // again just renews updated_at.
    _execute(QStringLiteral("UPDATE employee_debts SET status = ?, updated_at = ? WHERE id = ?"),
             {DEBT_STATUS_ARCHIVED, now_timestamp(), debt_id});
}
