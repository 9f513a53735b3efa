/*
 * Reads employment records together with the names of their employee, employer and location, and
 * writes the employment_records table alone. The reads differ in width: full records, a narrow
 * entry streamed row by row, a brief record and a one-line option text. Each builds its own SELECT
 * around the same LEFT JOINs and the aliases r, e, m and l, so a change to a join or to the common
 * order has to be repeated in each of them. Creating and updating go through the stamped helpers
 * of the base class, which look after the time stamps.
 */
#include "repositories/employment_repository.h"

#include "repositories/display_names_sql.h"

// created_at and updated_at are not listed, because the stamped helpers deal with them on writing;
// select_sql() names them separately for reading.
const QStringList EmploymentRepository::FIELDS = {
    QStringLiteral("employee_id"),
    QStringLiteral("employer_id"),
    QStringLiteral("location_id"),
    QStringLiteral("position"),
    QStringLiteral("contract_type"),
    QStringLiteral("hire_date"),
    QStringLiteral("termination_date"),
    QStringLiteral("salary"),
    QStringLiteral("schedule"),
    QStringLiteral("contract_number"),
    QStringLiteral("contract_date"),
    QStringLiteral("status"),
    QStringLiteral("need_hire_notification"),
    QStringLiteral("need_termination_notification"),
    QStringLiteral("hire_notification_sent_date"),
    QStringLiteral("termination_notification_sent_date"),
    QStringLiteral("comment"),
};

namespace {

// The columns are qualified with r because the joined tables share names: id and status, for
// example, exist in employers too and would be ambiguous. One arg() call fills all three places in
// a single pass, so text already inserted is not searched for place markers again.
QString select_sql() {
    return QStringLiteral("SELECT r.id AS id, %1, r.created_at AS created_at, r.updated_at AS updated_at, "
                          "%2 AS employee_full_name, %3 AS employer_name, coalesce(l.name, '') AS location_name "
                          "FROM employment_records r "
                          "LEFT JOIN employees e ON e.id = r.employee_id "
                          "LEFT JOIN employers m ON m.id = r.employer_id "
                          "LEFT JOIN locations l ON l.id = r.location_id")
        .arg(qualified_columns_sql(QStringLiteral("r"), EmploymentRepository::FIELDS),
             employee_full_name_sql(QStringLiteral("e")), employer_shown_name_sql(QStringLiteral("m")));
}

} // namespace

RecordList EmploymentRepository::get_all() const {
    return _fetch_all(select_sql() + QStringLiteral(" ORDER BY r.hire_date DESC, r.id DESC"));
}

// Only one entry exists at a time, so a long list is never held here as a whole. visit runs while
// the statement is still being read, and the entry is gone once it returns: whatever the visitor
// keeps must be moved or copied out.
void EmploymentRepository::for_each_list_entry(const std::function<void(EmploymentListEntry &entry)> &visit) const {
    const QString sql =
        QStringLiteral("SELECT r.id, %1, %2, coalesce(l.name, ''), r.position, r.contract_type, r.hire_date, "
                       "r.termination_date, r.status, r.need_hire_notification, r.need_termination_notification "
                       "FROM employment_records r "
                       "LEFT JOIN employees e ON e.id = r.employee_id "
                       "LEFT JOIN employers m ON m.id = r.employer_id "
                       "LEFT JOIN locations l ON l.id = r.location_id "
                       "ORDER BY r.hire_date DESC, r.id DESC")
            .arg(employee_full_name_sql(QStringLiteral("e")), employer_shown_name_sql(QStringLiteral("m")));
    SqliteConnection db = get_connection();
    db.for_each_row(sql, {}, [&visit](const SqliteRow &row) {
        // Filled by position: columns 0 to 10 of the SELECT go to the members of
        // EmploymentListEntry in the order of their declaration. The SELECT, this list and the
        // struct must be changed together. The two flags stay variants, so they arrive as stored.
        EmploymentListEntry entry{row.value(0).toLongLong(), row.text(1), row.text(2), row.text(3), row.text(4),
                                  row.text(5), row.text(6), row.text(7), row.text(8), row.value(9), row.value(10)};
        visit(entry);
    });
}

RecordList EmploymentRepository::get_for_employee(qint64 employee_id) const {
    return _fetch_all(select_sql() + QStringLiteral(" WHERE r.employee_id = ? ORDER BY r.hire_date DESC, r.id DESC"),
                      {employee_id});
}

RecordList EmploymentRepository::get_brief(std::optional<qint64> employee_id) const {
    // Built on the first call and shared by later ones. id and the two names are added by the
    // SELECT itself; employees is not joined, as no employee name is returned.
    static const QStringList columns = {
        QStringLiteral("employee_id"),      QStringLiteral("employer_id"),
        QStringLiteral("location_id"),      QStringLiteral("position"),
        QStringLiteral("hire_date"),        QStringLiteral("termination_date"),
        QStringLiteral("status"),           QStringLiteral("need_hire_notification"),
        QStringLiteral("need_termination_notification"),
    };
    QString sql = QStringLiteral("SELECT r.id AS id, %1, %2 AS employer_name, coalesce(l.name, '') AS location_name "
                                 "FROM employment_records r "
                                 "LEFT JOIN employers m ON m.id = r.employer_id "
                                 "LEFT JOIN locations l ON l.id = r.location_id")
                      .arg(qualified_columns_sql(QStringLiteral("r"), columns),
                           employer_shown_name_sql(QStringLiteral("m")));
    QVariantList params;
    // The placeholder and its value are added together, so their numbers match in both cases. The
    // ORDER BY is appended only afterwards, since SQL wants it behind the WHERE.
    if (employee_id) {
        sql += QStringLiteral(" WHERE r.employee_id = ?");
        params.append(*employee_id);
    }
    return _fetch_all(sql + QStringLiteral(" ORDER BY r.hire_date DESC, r.id DESC"), params);
}

std::optional<Record> EmploymentRepository::get_by_id(qint64 record_id) const {
    return _fetch_one(select_sql() + QStringLiteral(" WHERE r.id = ?"), {record_id});
}

OptionList EmploymentRepository::get_options() const {
    // Used twice in the SELECT, once to test for a name and once to show it. Each CASE yields ''
    // for a missing part, since joining NULL with || would turn the whole text into NULL. A record
    // without an employer thus reads "full name | 2024-03-01", with no empty place between two
    // bars.
    const QString employer = employer_shown_name_sql(QStringLiteral("m"));
    return _fetch_options(
        QStringLiteral("SELECT r.id AS id, %1 "
                       "|| (CASE WHEN %2 <> '' THEN ' | ' || %2 ELSE '' END) "
                       "|| (CASE WHEN coalesce(r.hire_date, '') <> '' THEN ' | ' || r.hire_date ELSE '' END) "
                       "AS display_name "
                       "FROM employment_records r "
                       "LEFT JOIN employees e ON e.id = r.employee_id "
                       "LEFT JOIN employers m ON m.id = r.employer_id "
                       "ORDER BY r.hire_date DESC, r.id DESC")
            .arg(employee_full_name_sql(QStringLiteral("e")), employer));
}

qint64 EmploymentRepository::create(const QVariantMap &data) const {
    return _create_stamped(QStringLiteral("employment_records"), FIELDS, data);
}

void EmploymentRepository::update(qint64 record_id, const QVariantMap &data) const {
    _update_stamped(QStringLiteral("employment_records"), FIELDS, record_id, data);
}

void EmploymentRepository::delete_record(qint64 record_id) const {
    _execute(QStringLiteral("DELETE FROM employment_records WHERE id = ?"), {record_id});
}
