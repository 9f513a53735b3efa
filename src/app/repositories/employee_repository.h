#pragma once

#include "repositories/base_repository.h"
#include "repositories/option_record.h"

#include <QStringList>
#include <QVariantList>

#include <optional>
#include <utility>

// The employees table. Records hold id and the 64 employee fields; the columns that
// nothing writes (visa, insurance, medical book) are neither read nor written.
class EmployeeRepository : public BaseRepository {
public:
    static const QStringList FIELDS;

    // Ordered by last name, then first name (both case-insensitive for Latin letters), then newest first.
    RecordList get_all() const;
    // display_name is the full name; ordered by it case-insensitively, then newest first.
    OptionList get_options() const;
    std::optional<Record> get_by_id(qint64 employee_id) const;
    // id and the given columns (names of FIELDS) of all employees, or of that one, in no
    // particular order: for reads that need a few columns of many employees.
    RecordList get_columns(const QStringList &columns, std::optional<qint64> employee_id = std::nullopt) const;
    // get_all(), or that one employee's record, with beside each record the same
    // employee's id and given columns alone, from the same read: a small record for code
    // that looks up many of those columns of many employees.
    RecordList get_with_columns(const QStringList &columns, RecordList &column_records,
                                std::optional<qint64> employee_id = std::nullopt) const;
    // The same for the employees whose id lies in [first_id, last_id], in id order: one
    // part of a long read split over several threads.
    RecordList get_with_columns_between(const QStringList &columns, RecordList &column_records, qint64 first_id,
                                        qint64 last_id) const;
    // The lowest and the highest employee id; none without employees.
    std::optional<std::pair<qint64, qint64>> get_id_bounds() const;
    qint64 create(const QVariantMap &data) const;
    void update(qint64 employee_id, const QVariantMap &data) const;
    void delete_record(qint64 employee_id) const;
    // Sets status of every listed employee in one statement; ids below 1 are dropped and
    // with none left the database is not touched. Returns the number of rows changed.
    // An id that is not a whole number raises InvalidArgumentError.
    int update_status_bulk(const QVariantList &employee_ids, const QString &status) const;

private:
    // The whole records read by select_sql() + tail, with the small records of the columns.
    RecordList read_with_columns(const QStringList &columns, RecordList &column_records, const QString &tail,
                                 const QVariantList &params) const;
};
