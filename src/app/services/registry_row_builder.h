#pragma once

#include "repositories/registry_snapshot_reader.h"
#include "services/employee_registry_service.h"
#include "services/field_verification_service.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// How much of a row a build fills; what it leaves out stays empty.
enum class RowContent {
    // Every key.
    Full,
    // Every key, with only the key fields of the problem rules (KEY_FIELD_LABELS) in
    // employee_record: the rows a screen shows and hands on to nobody.
    Shown,
    // Up to the patent and RKL check states: id, names, employment, document, the patent
    // rule, those two checks' flags and summaries. What deadline generation reads.
    Checks,
    // What the dashboard counts: the statuses, the document and the patent rule, the flags
    // and summaries of the three checks, the patent terms, the counters, the tones of the
    // check and term columns and the row's flags and overall tone. No names, employment,
    // labels, tooltips, check dates or employee record.
    Figures,
};

// What one row is built from: an employee of a snapshot and what belongs to the employee.
struct RowSources {
    const SnapshotEmployee *employee = nullptr;
    const SnapshotEmployment *employment = nullptr; // the preferred one
    const CurrentChecks *checks = nullptr;
    DeadlineSummary deadlines;
    const SnapshotPatentTerm *patent_term = nullptr;
    AttachmentSummary attachments;
};

// Registry rows made of what a snapshot read, today's date and the check-state context,
// without reading anything. One builder is used on one thread at a time (the context keeps
// its memory of check times); a copy has a memory of its own.
class RegistryRowBuilder {
public:
    RegistryRowBuilder(const FieldVerificationService &verification, const QDate &today,
                       const VerificationStateContext &context);
    // A builder of the same rows with a memory of check times of its own.
    RegistryRowBuilder(const RegistryRowBuilder &other);

    // The sources of the snapshot's employees (only the operational ones unless
    // include_inactive), in the snapshot's order. The preferred employment: an active record
    // first (status trimmed and lower-cased "активно"), then the latest hire date as text,
    // then the highest id; none without with_employment (what the figures read).
    static QList<RowSources> sources_of(const RegistrySnapshot &snapshot, bool include_inactive,
                                        bool with_employment = true);

    // Fills a fresh row in place (rows are large, and never moved afterwards).
    void build_row(RegistryRow &row, const RowSources &sources, RowContent content) const;
    // The rows of sources_of, sorted by lower-cased full name, lower-cased employer name, id;
    // built in parts the way the reader that read the snapshot runs (for_each_part).
    QList<RegistryRow> build_rows(const RegistrySnapshot &snapshot, bool include_inactive, RowContent content,
                                  const RegistrySnapshotReader &reader) const;

    // The problem keys of one row (labels in the fixed order of the rules).
    static ProblemRow build_problem_row(const RegistryRow &row);

private:
    const FieldVerificationService &m_verification;
    QDate m_today;
    VerificationStateContext m_context;
};

// The trimmed name parts joined by single blanks, or "Работник #id" when there are none.
QString employee_display_name(const QVariant &last_name, const QVariant &first_name, const QVariant &middle_name,
                              qint64 id);

// The employee's id and fixed columns as a record: the form data the check states read.
QVariantMap check_form_of(const SnapshotEmployee &employee);
