/*
 * Stores patent workflows and reads them either as plain rows or as a list with names from related
 * tables. FIELDS holds the columns a caller supplies, while STORED_COLUMNS, used by both reads,
 * adds the id and the two timestamps. A column meant to be written and read back has to be entered
 * in both lists.
 */
#include "repositories/patent_workflow_repository.h"

#include "repositories/display_names_sql.h"
#include "services/time_utils.h"

const QStringList PatentWorkflowRepository::FIELDS = {
    QStringLiteral("employee_id"),   QStringLiteral("employer_id"),     QStringLiteral("employment_record_id"),
    QStringLiteral("workflow_type"), QStringLiteral("workflow_status"), QStringLiteral("notes"),
};

namespace {

const QStringList STORED_COLUMNS = {
    QStringLiteral("id"),
    QStringLiteral("employee_id"),
    QStringLiteral("employer_id"),
    QStringLiteral("employment_record_id"),
    QStringLiteral("workflow_type"),
    QStringLiteral("workflow_status"),
    QStringLiteral("created_at"),
    QStringLiteral("updated_at"),
    QStringLiteral("notes"),
};

} // namespace

RecordList PatentWorkflowRepository::get_all() const {
    // Location and position come through the employment record, so a workflow without one still
    // appears, with '' for both. Every join is a LEFT JOIN for that reason. The latest change
    // comes first, and the higher id wins between equal times.
    return _fetch_all(QStringLiteral("SELECT %1, %2 AS employee_full_name, %3 AS employer_name, "
                                     "coalesce(l.name, '') AS location_name, coalesce(r.position, '') AS position "
                                     "FROM patent_workflows w "
                                     "LEFT JOIN employees e ON e.id = w.employee_id "
                                     "LEFT JOIN employers m ON m.id = w.employer_id "
                                     "LEFT JOIN employment_records r ON r.id = w.employment_record_id "
                                     "LEFT JOIN locations l ON l.id = r.location_id "
                                     "ORDER BY w.updated_at DESC, w.id DESC")
                          .arg(qualified_columns_sql(QStringLiteral("w"), STORED_COLUMNS),
                               employee_full_name_sql(QStringLiteral("e")),
                               employer_shown_name_sql(QStringLiteral("m"))));
}

std::optional<Record> PatentWorkflowRepository::get_by_id(qint64 workflow_id) const {
    // No joins here: the result lacks the employee, employer, location and position texts that
    // get_all adds.
    return _fetch_one(
        QStringLiteral("SELECT %1 FROM patent_workflows WHERE id = ?").arg(STORED_COLUMNS.join(QStringLiteral(", "))),
        {workflow_id});
}

qint64 PatentWorkflowRepository::create(const QVariantMap &data) const {
    return _create_stamped(QStringLiteral("patent_workflows"), FIELDS, data);
}

void PatentWorkflowRepository::update(qint64 workflow_id, const QVariantMap &data) const {
    _update_stamped(QStringLiteral("patent_workflows"), FIELDS, workflow_id, data);
}

void PatentWorkflowRepository::update_status(qint64 workflow_id, const QString &status) const {
    // Only the status and updated_at change. The new timestamp also moves the workflow towards the
    // front of get_all, which sorts by it.
    _execute(QStringLiteral("UPDATE patent_workflows SET workflow_status = ?, updated_at = ? WHERE id = ?"),
             {status, now_timestamp(), workflow_id});
}
