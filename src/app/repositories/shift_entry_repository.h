#pragma once

#include "repositories/base_repository.h"

#include <QStringList>

#include <optional>

// The shift_entries table: shifts worked.
class ShiftEntryRepository : public BaseRepository {
public:
    static const QStringList FIELDS;

    // Filter keys: employee_id, id, employment_record_id, employer_id, location_id (equality),
    // date_from, date_to (bounds on shift_date). Rows add employee_full_name, employer_name,
    // location_name and employment_position. Latest shift date first, then newest first.
    RecordList get_all(const QVariantMap &filters = {}) const;
    // As get_all lists it.
    std::optional<Record> get_by_id(qint64 entry_id) const;
    qint64 create(const QVariantMap &data) const;
    void update(qint64 entry_id, const QVariantMap &data) const;
    void delete_record(qint64 entry_id) const;
    // The employee's entry with the latest shift date (one without a date counts as the
    // earliest), of two on one date the newer; stored columns only.
    std::optional<Record> get_latest_for_employee(qint64 employee_id) const;
    // The dates, ascending and one per entry, of the employee's entries dated on one of the
    // given dates; each context id that is given (zero included) must equal the entry's,
    // an entry without one counting as 0.
    QStringList get_existing_dates(qint64 employee_id, const QStringList &dates,
                                   std::optional<qint64> employer_id = std::nullopt,
                                   std::optional<qint64> location_id = std::nullopt,
                                   std::optional<qint64> employment_record_id = std::nullopt) const;
};
