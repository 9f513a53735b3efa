#pragma once

#include "repositories/base_repository.h"
#include "repositories/option_record.h"

#include <QStringList>

// Answer of EmployerRepository::can_delete; message is empty when the delete is allowed.
struct EmployerDeleteCheck {
    bool allowed = true;
    QString message;
};

// The employers table: companies and individual entrepreneurs.
class EmployerRepository : public BaseRepository {
public:
    static const QStringList FIELDS;

    // Ordered by short name, then full name (case-insensitive for Latin letters), then newest first.
    RecordList get_all() const;
    // display_name is the shown name, or "Работодатель #<id>" for an employer without names.
    OptionList get_options() const;
    std::optional<Record> get_by_id(qint64 employer_id) const;
    qint64 create(const QVariantMap &data) const;
    void update(qint64 employer_id, const QVariantMap &data) const;
    // Clears the employer from the locations' default employer and deletes the row, in one
    // transaction: when the delete is refused (other rows still name the employer), the
    // locations keep it as well and the integrity error reaches the caller.
    void delete_record(qint64 employer_id) const;
    // Refused while employment records name the employer.
    EmployerDeleteCheck can_delete(qint64 employer_id) const;
};
