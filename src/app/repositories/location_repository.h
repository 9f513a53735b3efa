#pragma once

#include "repositories/base_repository.h"
#include "repositories/option_record.h"

#include <QStringList>

#include <optional>

// The locations table. Whole-record reads add default_employer_name.
class LocationRepository : public BaseRepository {
public:
    static const QStringList FIELDS;

    // Ordered by name (case-insensitive for Latin letters), then newest first.
    RecordList get_all() const;
    // With an employer id (zero included) only the locations whose default employer it is.
    // display_name is the name as stored, NULL included.
    OptionList get_options(std::optional<qint64> employer_id = std::nullopt) const;
    std::optional<Record> get_by_id(qint64 location_id) const;
    qint64 create(const QVariantMap &data) const;
    void update(qint64 location_id, const QVariantMap &data) const;
    void delete_record(qint64 location_id) const;
};
