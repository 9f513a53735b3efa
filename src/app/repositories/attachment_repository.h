#pragma once

#include "repositories/base_repository.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

struct AttachmentSummary {
    int attachments_count = 0;
    int primary_photo_count = 0;
    int patent_evidence_count = 0; // types "patent" and "patent_evidence"
    int rkl_evidence_count = 0;    // type "rkl_evidence"

    bool operator==(const AttachmentSummary &other) const = default;
};

// Rows of the stored files of employees. The attachment service supplies added_at.
class AttachmentRepository : public BaseRepository {
  public:
    static const QStringList FIELDS;

    // Primary photo first, then newest added_at, then highest id.
    RecordList get_by_employee(qint64 employee_id) const;
    std::optional<Record> get_by_id(qint64 id) const;
    // Newest attachment of that type; a file name (trimmed, empty means none) must equal
    // the stored file_name or original_file_name.
    std::optional<Record> find_latest_by_employee_and_type(qint64 employee_id, const QString &attachment_type,
                                                           const QString &file_name = QString()) const;

    // With clear_other_primary, the employee's other attachments lose their primary mark in
    // the same transaction as the insert.
    qint64 create(const QVariantMap &data, bool clear_other_primary = false) const;
    void delete_record(qint64 id) const;
    void clear_primary_photo(qint64 employee_id) const;

    // One grouped query for the whole list; employees without attachments are absent.
    QMap<qint64, AttachmentSummary> get_summary_for_employee_ids(const QList<qint64> &employee_ids) const;
};
