#pragma once

#include "repositories/base_repository.h"

#include <QStringList>

// The patent_workflows table: one staged checklist per patent worker.
class PatentWorkflowRepository : public BaseRepository {
public:
    static const QStringList FIELDS;

    // Every workflow with employee_full_name, employer_name (of the workflow's own employer),
    // location_name and position (of its employment record); most recently updated first.
    RecordList get_all() const;
    // The stored columns only.
    std::optional<Record> get_by_id(qint64 workflow_id) const;
    qint64 create(const QVariantMap &data) const;
    void update(qint64 workflow_id, const QVariantMap &data) const;
    void update_status(qint64 workflow_id, const QString &status) const;
};
