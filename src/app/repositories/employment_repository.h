#pragma once

#include "repositories/base_repository.h"
#include "repositories/option_record.h"

#include <QStringList>

#include <functional>

// What the employments list shows of one record, read without its other fields. The texts
// are as stored, NULL as the empty text; the flags as stored.
struct EmploymentListEntry {
    qint64 id = 0;
    QString employee_full_name;
    QString employer_name;
    QString location_name;
    QString position;
    QString contract_type;
    QString hire_date;
    QString termination_date;
    QString status;
    QVariant need_hire_notification;
    QVariant need_termination_notification;
};

// The employment_records table. Reads add employee_full_name, employer_name and
// location_name; a record whose employee, employer or location is gone is still listed,
// with those names empty.
class EmploymentRepository : public BaseRepository {
public:
    static const QStringList FIELDS;

    // Ordered by hire date, latest first (records without one last), then newest first.
    RecordList get_all() const;
    // The listed fields of every record, with the same names and order as get_all, handed
    // to visit one record at a time (the entry may be moved from).
    void for_each_list_entry(const std::function<void(EmploymentListEntry &entry)> &visit) const;
    // The records of one employee, with the same added names and order as get_all.
    RecordList get_for_employee(qint64 employee_id) const;
    std::optional<Record> get_by_id(qint64 record_id) const;
    // What registry rows and deadline generation read of the records, in the order of
    // get_all: id, employee_id, employer_id, location_id, position, hire_date,
    // termination_date, status, the two notification flags, employer_name and
    // location_name. With an employee id, that employee's records only.
    RecordList get_brief(std::optional<qint64> employee_id = std::nullopt) const;
    // display_name: "full name | employer | YYYY-MM-DD", the last two only when present.
    OptionList get_options() const;
    // Sets created_at and updated_at to the current time stamp.
    qint64 create(const QVariantMap &data) const;
    // Overwrites every field and updated_at; created_at stays.
    void update(qint64 record_id, const QVariantMap &data) const;
    void delete_record(qint64 record_id) const;
};
