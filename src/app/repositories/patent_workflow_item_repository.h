#pragma once

#include "repositories/base_repository.h"

#include <QStringList>

#include <optional>

// The patent_workflow_items table: the checklist items of a workflow.
class PatentWorkflowItemRepository : public BaseRepository {
public:
    static const QStringList FIELDS;

    // The workflow's items with generated_file_path, generated_document_type and
    // generated_document_generated_at of the linked generated document (NULL without one);
    // by group (case-insensitive for Latin letters), then in the order of creation.
    RecordList get_by_workflow(qint64 workflow_id) const;
    // The stored columns of the workflow's item with that code (the first created, should
    // there be several).
    std::optional<Record> get_by_code(qint64 workflow_id, const QString &item_code) const;
    qint64 create(const QVariantMap &data) const;
    void update_sync_fields(qint64 item_id, const QString &readiness_status, const QString &item_status,
                            std::optional<qint64> generated_document_id, const QVariant &due_date) const;
    void update_manual_fields(qint64 item_id, const QString &item_status, const QString &notes) const;
    // Deletes the workflow's items whose code is not among codes_to_keep (an item without a
    // code included); with an empty list every item of the workflow.
    void delete_missing_codes(qint64 workflow_id, const QStringList &codes_to_keep) const;
};
