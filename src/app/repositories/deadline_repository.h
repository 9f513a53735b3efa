#pragma once

#include "repositories/base_repository.h"
#include "repositories/option_record.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct DeadlineSummary {
    int overdue_count = 0;  // status "истек"
    int critical_count = 0; // status "активно" with priority "критический"

    bool operator==(const DeadlineSummary &other) const = default;
};

// A stored deadline: its id and the values of DeadlineRepository::FIELDS in their order.
struct StoredDeadlineValues {
    qint64 id = 0;
    QVariantList values;

    // From a row that holds the id and then the count values.
    static StoredDeadlineValues from_row(const SqliteRow &row, int count);
};

// The filters of the deadline control list: empty texts and no employer id filter nothing.
struct DeadlineListFilter {
    QString status;
    QString deadline_type;
    std::optional<qint64> employer_id;
    QString search_text;

    // Whether any of them leaves rows out (a blank search does not).
    bool narrows() const;
};

// A deadline of the deadline control list: what the list shows and tests of the stored row,
// NULL read as the empty text, with the names of its employee, of the employer and the
// location of its employment record.
struct DeadlineListEntry {
    qint64 id = 0;
    std::optional<qint64> employee_id;
    std::optional<qint64> employment_record_id;
    QString deadline_type;
    QString source_field;
    QString expiration_date;
    QString status;
    QString priority;
    QString comment;
    QString employee_full_name;
    QString employee_status;
    std::optional<qint64> employer_id;
    QString employer_name;
    QString location_name;
};

// One distinct combination, among all deadlines, of what the list's filter choices are made of.
struct DeadlineFilterChoice {
    QString deadline_type;
    std::optional<qint64> employer_id;
    QString employer_name;
    QString employee_status;
};

// Generated and manual deadlines. A row with a non-empty source_field is generated.
class DeadlineRepository : public BaseRepository {
  public:
    static const QStringList FIELDS;

    // The deadline control list with employee_full_name, employee_status, employer_name and
    // employer_id added. Empty filters (and no employer id) filter nothing; a status filter
    // matches the stored status, or of a running patent deadline the status its date gives
    // today (running_patent_deadline_state); the search text is trimmed and matched against
    // the full name with the engine's LIKE, case folded on both sides (fold_case).
    RecordList get_all(const QString &status_filter = QString(), const QString &deadline_type_filter = QString(),
                       std::optional<qint64> employer_id = std::nullopt, const QString &search_text = QString()) const;
    // The rows get_all gives under the same filters, each handed to visit as it is read, in
    // no promised order, without building records.
    void for_each_list_entry(const DeadlineListFilter &filter,
                             const std::function<void(const DeadlineListEntry &)> &visit) const;
    // What the list's filter choices are made of, read from every deadline in one pass.
    QList<DeadlineFilterChoice> get_filter_choices() const;
    // Rows whose source_field is neither NULL nor empty; in no promised order.
    RecordList get_generated(std::optional<qint64> employee_id = std::nullopt) const;
    // The generated rows, oldest first, each as its id and the values of FIELDS in their
    // order: what regeneration compares, read without building records.
    QList<StoredDeadlineValues> get_generated_values(std::optional<qint64> employee_id = std::nullopt) const;
    // The generated rows of one deadline type (compared trimmed), oldest first.
    RecordList get_generated_of_type(const QString &deadline_type,
                                     std::optional<qint64> employee_id = std::nullopt) const;
    // The same rows with only id, employee_id, expiration_date, status and priority: the
    // term of a document as the register reads it.
    RecordList get_generated_terms_of_type(const QString &deadline_type,
                                           std::optional<qint64> employee_id = std::nullopt) const;
    QStringList get_deadline_types() const;
    // Employers reached through the deadlines' employment records.
    OptionList get_employer_options() const;

    qint64 create(const QVariantMap &data) const;
    void update(qint64 id, const QVariantMap &data) const;
    void delete_record(qint64 id) const;
    void mark_completed(qint64 id) const;
    // One statement for the whole list.
    void delete_many(const QList<qint64> &ids) const;

    // One grouped query for the list; employees without deadlines are absent.
    QMap<qint64, DeadlineSummary> get_summary_for_employee_ids(const QList<qint64> &employee_ids) const;
    // The 13 columns of the rows matching every id given, by expiration_date (rows without
    // a date first), then newest first.
    RecordList get_for_context(std::optional<qint64> employee_id = std::nullopt,
                               std::optional<qint64> employment_record_id = std::nullopt) const;
};
