#pragma once

#include "repositories/attachment_repository.h"
#include "repositories/base_repository.h"
#include "repositories/deadline_repository.h"
#include "repositories/field_verification_repository.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// One employee as a snapshot reads it: the columns that the register rows, the dashboard
// and deadline generation read, each value as query() reads it.
struct SnapshotEmployee {
    qint64 id = 0;
    QVariant status;
    QVariant legal_status;
    QVariant last_name;
    QVariant first_name;
    QVariant middle_name;
    QVariant birth_date;
    QVariant citizenship;
    QVariant passport_series;
    QVariant passport_number;
    QVariant passport_issue_date;
    QVariant patent_series;
    QVariant patent_number;
    QVariant patent_full;
    QVariant patent_expiry_date;
    QVariant rvp_number;
    QVariant rvp_full;
    QVariant vnzh_number;
    QVariant vnzh_full;
    QVariant inn;
    // The values of RegistrySnapshotOptions::extra_columns, in their order.
    QVariantList extra;
    // The whole record as EmployeeRepository reads it, with whole_records; else empty.
    Record record;

    // The columns above (id apart) with their names, sorted by name.
    static const QList<QPair<QString, QVariant SnapshotEmployee::*>> &columns();
};

// One employment record with the names it joins.
struct SnapshotEmployment {
    QVariant id;
    QVariant employee_id;
    QVariant employer_id;
    QVariant location_id;
    QVariant position;
    QVariant hire_date;
    QVariant termination_date;
    QVariant status;
    QVariant need_hire_notification;
    QVariant need_termination_notification;
    QVariant employer_name; // short name, else full name, else the empty text
    QVariant location_name; // the empty text without a location
    // Read for the dashboard, which reads no names or dates of the records.
    QVariant changed;         // updated_at, else created_at (each when not empty), else the empty text
    QVariant employee_status; // NULL when the employee row is missing

    // A column above by its name; an invalid value for any other name.
    QVariant value(const QString &column) const;
};

// The generated deadline of an employee's patent: what the register reads of it.
struct SnapshotPatentTerm {
    QVariant expiration_date;
    QVariant status;
    QVariant priority;
};

// One deadline, manual or generated, as the dashboard counts it.
struct SnapshotDeadline {
    qint64 id = 0;
    std::optional<qint64> employee_id; // when the column holds an integer
    QVariant expiration_date;
    QVariant status;
    QVariant priority;
};

struct RegistrySnapshotOptions {
    // That employee's rows alone (none of the dashboard's): what regenerating the
    // deadlines of one employee reads.
    std::optional<qint64> only_employee;
    // SnapshotEmployee::record of each employee.
    bool whole_records = false;
    // Further columns of the employees table (the caller's own names, composed into the
    // statement), into SnapshotEmployee::extra.
    QStringList extra_columns;
    // The deadline counters, the patent terms and the attachment counters.
    bool counters = true;
    // The stored generated deadlines (DeadlineRepository::get_generated_values).
    bool generated_deadlines = false;
    // What the dashboard reads instead of the employment records' names and dates: when each
    // was changed and its employee's status; and besides: every deadline, the latest documents
    // and the number of documents.
    bool dashboard = false;
    // The check rows' source, result text and reference, which only the texts of the rows read.
    bool check_texts = true;
};

// What one read gives. Employees, records and rows come in no promised order unless said.
struct RegistrySnapshot {
    QList<SnapshotEmployee> employees; // all of them, inactive ones included
    QList<SnapshotEmployment> employments;
    // The current checks by employee, each employee's in ascending id.
    QHash<qint64, CurrentChecks> checks;
    // By employee: deadlines stored "истек", and "активно" with priority "критический".
    QHash<qint64, DeadlineSummary> deadline_counts;
    // By employee: of the generated deadlines whose type, trimmed, is PATENT_DEADLINE_TYPE,
    // the one with the lowest id.
    QHash<qint64, SnapshotPatentTerm> patent_terms;
    QHash<qint64, AttachmentSummary> attachment_counts;
    QList<StoredDeadlineValues> generated_deadlines; // oldest first
    QList<SnapshotDeadline> deadlines;               // the dashboard's, oldest first
    RecordList recent_documents;                     // the dashboard's, newest first
    int documents_total = 0;
};

// Reads in one go what the employee register, the dashboard and deadline generation are
// built from. Unbound, the reads run beside each other, each on a connection of its own in
// a thread of its own, the long tables in parts of their id ranges (one employee's rows are
// read in order on one connection); bound to a caller's connection by on_connection, every
// read runs on that connection, in order, on the calling thread, and sees the caller's
// writes not yet committed. In order: employees, employment records, checks, deadlines,
// attachments, generated deadlines, documents. A failing read raises the engine's error; of
// several, the first in that order. Without employees, what belongs to employees alone
// (their checks, counters and, apart from the dashboard's, employment records) is not read,
// or its failure not reported.
class RegistrySnapshotReader : public BaseRepository {
public:
    static inline const QString PATENT_DEADLINE_TYPE = QStringLiteral("Патент");
    static inline const int RECENT_DOCUMENTS = 5;

    RegistrySnapshot read(const RegistrySnapshotOptions &options) const;

    using PartWork = std::function<void(qsizetype part, qsizetype begin, qsizetype end)>;
    // Runs work over [0, count) in consecutive parts of at least min_part items (the parts
    // numbered from 0), the way this reader's reads run: unbound, beside each other on several
    // threads, the first on the calling thread; bound, as one part on the calling thread.
    // Returns when every part is done; a part's exception goes on to the caller, the first
    // part's first. What the parts share is only read there.
    void for_each_part(qsizetype count, qsizetype min_part, const PartWork &work) const;
    // How many parts for_each_part makes of count items.
    qsizetype part_count(qsizetype count, qsizetype min_part) const;

    // The dashboard's listed deadlines: the rows of these ids with employee_full_name,
    // employee_status and employer_name (of the deadline's employment record); in no order.
    RecordList read_deadline_list(const QList<qint64> &ids) const;
    // The dashboard's listed employment records: id, employee_id, employer_id, location_id,
    // position, status, hire_date, created_at, updated_at, employee_full_name,
    // employee_status and employer_name of these ids; in no order.
    RecordList read_employment_list(const QList<qint64> &ids) const;
};
