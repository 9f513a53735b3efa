#pragma once

#include "repositories/base_repository.h"

#include <QString>
#include <QStringList>

#include <optional>

// History of generated files. Every read adds employee_name (the employee's full name, ""
// without one) and template_name (the fixed name of a migration-control code, else the name
// of the template row of the code, else the code, else ""), newest first.
class GeneratedDocumentRepository : public BaseRepository {
  public:
    static const QStringList FIELDS;

    // Inserts the FIELDS as data holds them; the caller supplies generated_at and status.
    qint64 create(const QVariantMap &data) const;
    RecordList get_by_employee(qint64 employee_id) const;
    RecordList get_by_employer(qint64 employer_id) const;
    // Documents matching every id given; with none, the whole history.
    RecordList get_by_context(std::optional<qint64> employee_id = std::nullopt,
                              std::optional<qint64> employer_id = std::nullopt,
                              std::optional<qint64> employment_record_id = std::nullopt) const;
    std::optional<Record> get_latest_by_file_path(const QString &file_path) const;

  protected:
    // The shared read with its parameters; callers append WHERE conditions and their values.
    static QString _base_query();
    static QVariantList _base_parameters();
};
