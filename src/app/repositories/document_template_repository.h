#pragma once

#include "repositories/base_repository.h"

#include <QString>
#include <QStringList>

#include <optional>

// Registry of DOCX templates: one system row per template code and, where the user
// overrides it, one custom row. Rows are addressed by (template_code, is_custom); of
// several rows of one pair the reads and upsert use the lowest id. Every read returns
// template_name as the stored template_name, else name, else template_code, else "".
class DocumentTemplateRepository : public BaseRepository {
  public:
    // The record keys upsert reads besides created_at and updated_at.
    static const QStringList FIELDS;

    // By template_name (NOCASE), custom rows before system rows, then id.
    RecordList get_all() const;
    std::optional<Record> get_by_id(qint64 id) const;
    std::optional<Record> get_active_by_code(const QString &template_code, bool is_custom) const;
    std::optional<Record> get_by_code(const QString &template_code, bool is_custom) const;
    // Every row of the pair; updated_at stays.
    void set_active_by_code(const QString &template_code, bool is_custom, bool is_active) const;
    // Inserts or updates the row of (template_code, is_custom) and returns its id; the time
    // stamps come from data. Without template_code it raises InvalidArgumentError at once.
    // Bound by on_connection, it runs inside the caller's transaction.
    qint64 upsert(const QVariantMap &data) const;
};
