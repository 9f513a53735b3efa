/*
 * Inserts rows into generated_documents and reads them back through one shared SELECT. Each read
 * starts from _base_query, whose always-true WHERE lets conditions be appended as AND terms, and
 * from _base_parameters, whose four values fill the placeholders in the select list. Further
 * values must follow those four in the order of their conditions, and the ordering comes after the
 * last condition.
 */
#include "repositories/generated_document_repository.h"

#include "repositories/display_names_sql.h"
#include "services/internal_generated_artifact_catalog.h"

const QStringList GeneratedDocumentRepository::FIELDS = {
    QStringLiteral("document_type"), QStringLiteral("employee_id"),
    QStringLiteral("employer_id"),   QStringLiteral("employment_record_id"),
    QStringLiteral("generated_at"),  QStringLiteral("template_version"),
    QStringLiteral("file_path"),     QStringLiteral("status"),
};

namespace {

// The id settles equal times: of rows 4 and 9 with one generated_at, 9 comes first, and LIMIT 1 in
// get_latest_by_file_path returns it.
const QString kOrder = QStringLiteral(" ORDER BY g.generated_at DESC, g.id DESC");

} // namespace

QString GeneratedDocumentRepository::_base_query() {
    // Several template rows may share a code, so the subquery takes a custom one first, then an
    // active one, then the lowest id. A NULL template_version matches no branch and no template
    // row and ends as ''. The LEFT JOIN keeps documents without an employee row.
    return QStringLiteral("SELECT ") +
           qualified_columns_sql(QStringLiteral("g"), QStringList{QStringLiteral("id")} + FIELDS) +
           QStringLiteral(", ") + employee_full_name_sql(QStringLiteral("e")) +
           QStringLiteral(" AS employee_name,"
                          " CASE WHEN g.template_version = ? THEN ?"
                          " WHEN g.template_version = ? THEN ?"
                          " ELSE COALESCE("
                          "(SELECT COALESCE(t.template_name, t.name, t.template_code, '') FROM document_templates t"
                          " WHERE t.template_code = g.template_version"
                          " ORDER BY t.is_custom DESC, t.is_active DESC, t.id LIMIT 1),"
                          " g.template_version, '') END AS template_name"
                          " FROM generated_documents g"
                          " LEFT JOIN employees e ON e.id = g.employee_id"
                          " WHERE 1 = 1");
}

QVariantList GeneratedDocumentRepository::_base_parameters() {
    // Code and name alternate because each CASE branch binds the code it compares, then the name
    // it yields.
    return {MIGRATION_CONTROL_PACKET_TEMPLATE_CODE, MIGRATION_CONTROL_PACKET_TEMPLATE_NAME,
            MIGRATION_CONTROL_SUMMARY_TEMPLATE_CODE, MIGRATION_CONTROL_SUMMARY_TEMPLATE_NAME};
}

qint64 GeneratedDocumentRepository::create(const QVariantMap &data) const {
    return _execute(insert_sql(QStringLiteral("generated_documents"), FIELDS), values_of(data, FIELDS));
}

RecordList GeneratedDocumentRepository::get_by_employee(qint64 employee_id) const {
    return get_by_context(employee_id);
}

RecordList GeneratedDocumentRepository::get_by_employer(qint64 employer_id) const {
    return get_by_context(std::nullopt, employer_id);
}

RecordList GeneratedDocumentRepository::get_by_context(std::optional<qint64> employee_id,
                                                       std::optional<qint64> employer_id,
                                                       std::optional<qint64> employment_record_id) const {
    QString sql = _base_query();
    QVariantList params = _base_parameters();
    // Presence is tested, not the value, so an id of 0 still filters. Employee 5 with record 8
    // adds two conditions and binds 5, then 8, after the base four.
    if (employee_id) {
        sql += QStringLiteral(" AND g.employee_id = ?");
        params.append(*employee_id);
    }
    if (employer_id) {
        sql += QStringLiteral(" AND g.employer_id = ?");
        params.append(*employer_id);
    }
    if (employment_record_id) {
        sql += QStringLiteral(" AND g.employment_record_id = ?");
        params.append(*employment_record_id);
    }
    return _fetch_all(sql + kOrder, params);
}

std::optional<Record> GeneratedDocumentRepository::get_latest_by_file_path(const QString &file_path) const {
    QVariantList params = _base_parameters();
    params.append(file_path);
    return _fetch_one(_base_query() + QStringLiteral(" AND g.file_path = ?") + kOrder + QStringLiteral(" LIMIT 1"),
                      params);
}
