/*
 * Keeps the checklist rows of patent workflows: creates them, reads them by workflow or code,
 * updates them and removes those no longer wanted. Two separate updates divide the columns:
 * update_sync_fields writes readiness, document link and due date, update_manual_fields writes the
 * notes, and both write item_status, so the later call decides it. Both also renew updated_at.
 */
#include "repositories/patent_workflow_item_repository.h"

#include "repositories/display_names_sql.h"
#include "services/time_utils.h"


const QStringList PatentWorkflowItemRepository::FIELDS = {
    QStringLiteral("workflow_id"), QStringLiteral("item_code"),
    QStringLiteral("item_title"),  QStringLiteral("item_group"),
    QStringLiteral("is_required"), QStringLiteral("readiness_status"),
    QStringLiteral("item_status"), QStringLiteral("generated_document_id"),
    QStringLiteral("due_date"),    QStringLiteral("notes"),
};

namespace {

QStringList stored_columns() { return stamped_row_columns(PatentWorkflowItemRepository::FIELDS); }

// is_required is NOT NULL in the table: an item without a value for it is required.
QVariantList write_values(const QVariantMap &data) {
    // The values are collected in the order of FIELDS, since create() passes them on as a plain
    // list without their names.
    QVariantList values;
    for (const QString &field : PatentWorkflowItemRepository::FIELDS)
        values.append(data.value(field));
    static const qsizetype flag = PatentWorkflowItemRepository::FIELDS.indexOf(QStringLiteral("is_required"));
    // A missing key and an explicit NULL both become 1, while a given 0 stays 0 and marks the item
    // as optional.
    if (values.at(flag).isNull())
        values[flag] = 1;
    return values;
}

} // namespace

RecordList PatentWorkflowItemRepository::get_by_workflow(qint64 workflow_id) const {
    // The LEFT JOIN keeps items that have no generated document. Columns are qualified with i
    // because the joined table has an id of its own.
    return _fetch_all(QStringLiteral("SELECT %1, g.file_path AS generated_file_path, "
                                     "g.document_type AS generated_document_type, "
                                     "g.generated_at AS generated_document_generated_at "
                                     "FROM patent_workflow_items i "
                                     "LEFT JOIN generated_documents g ON g.id = i.generated_document_id "
                                     "WHERE i.workflow_id = ? "
                                     "ORDER BY i.item_group COLLATE NOCASE, i.id ASC")
                          .arg(qualified_columns_sql(QStringLiteral("i"), stored_columns())),
                      {workflow_id});
}

std::optional<Record> PatentWorkflowItemRepository::get_by_code(qint64 workflow_id, const QString &item_code) const {
    // Ordering by id makes the choice stable when a code occurs twice: of rows 3 and 7, row 3 is
    // returned each time.
    return _fetch_one(QStringLiteral("SELECT %1 FROM patent_workflow_items WHERE workflow_id = ? AND item_code = ? "
                                     "ORDER BY id LIMIT 1")
                          .arg(stored_columns().join(QStringLiteral(", "))),
                      {workflow_id, item_code});
}

qint64 PatentWorkflowItemRepository::create(const QVariantMap &data) const {
    return _create_stamped(QStringLiteral("patent_workflow_items"), FIELDS, write_values(data));
}

void PatentWorkflowItemRepository::update_sync_fields(qint64 item_id, const QString &readiness_status,
                                                      const QString &item_status,
                                                      std::optional<qint64> generated_document_id,
                                                      const QVariant &due_date) const {
    // Without a document id an invalid QVariant takes its place, so an earlier link is overwritten
    // instead of being left as it was. The same holds for due_date: the caller must pass the
    // current value to keep it.
    _execute(QStringLiteral("UPDATE patent_workflow_items SET readiness_status = ?, item_status = ?, "
                            "generated_document_id = ?, due_date = ?, updated_at = ? WHERE id = ?"),
             {readiness_status, item_status, generated_document_id ? QVariant(*generated_document_id) : QVariant(),
              due_date, now_timestamp(), item_id});
}

void PatentWorkflowItemRepository::update_manual_fields(qint64 item_id, const QString &item_status,
                                                        const QString &notes) const {
    _execute(QStringLiteral("UPDATE patent_workflow_items SET item_status = ?, notes = ?, updated_at = ? WHERE id = ?"),
             {item_status, notes, now_timestamp(), item_id});
}

void PatentWorkflowItemRepository::delete_missing_codes(qint64 workflow_id, const QStringList &codes_to_keep) const {
    // With nothing to keep, the code test is dropped and the workflow id alone selects the rows.
    if (codes_to_keep.isEmpty()) {
        _execute(QStringLiteral("DELETE FROM patent_workflow_items WHERE workflow_id = ?"), {workflow_id});
        return;
    }
    // In SQL, NULL NOT IN a non-empty list gives NULL, not true, so items without a code need
    // their own test. The codes travel as one JSON parameter, which keeps the statement the same
    // for a list of any length. Keeping A and B among rows A, C and NULL deletes C and NULL.
    _execute(QStringLiteral("DELETE FROM patent_workflow_items WHERE workflow_id = ? AND "
                            "(item_code IS NULL OR item_code NOT IN (SELECT value FROM json_each(?)))"),
             {workflow_id, json_list_param(codes_to_keep)});
}
