#pragma once

#include "repositories/base_repository.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Current checks of one employee, keyed by field name.
using CurrentVerificationMap = QMap<QString, Record>;

// One current check row with the columns a check's state is read from, each value as
// query() reads it, and the decoded details.
struct CurrentCheck {
    QVariant id;
    QVariant field_name;
    QVariant field_value;
    QVariant verification_status;
    QVariant verification_source;
    QVariant verification_result_text;
    QVariant is_live;
    QVariant is_assisted;
    QVariant raw_reference;
    QVariant verified_at;
    QVariantMap details;
};
// The current check rows of one employee in ascending id.
using CurrentChecks = QList<CurrentCheck>;
// Of the rows whose field name is exactly field_name, the last (as a later row overwrites
// an earlier one in a CurrentVerificationMap); null without one.
const CurrentCheck *find_current_check(const CurrentChecks &checks, const QString &field_name);

// Stored checks of the fields under check: one current row per employee and field,
// the earlier ones kept as history. Every read adds "details", the decoded details_json
// (an empty map when the text is empty or not a JSON object).
class FieldVerificationRepository : public BaseRepository {
  public:
    // Every column but id, in table order.
    static const QStringList FIELDS;

    // Current rows, by field name, then newest first.
    RecordList get_current_for_employee(qint64 employee_id) const;
    // Of several current rows of one field (older databases), the one with the highest id.
    CurrentVerificationMap get_current_map_for_employee(qint64 employee_id) const;
    // One query for the whole list. Employees without current rows are absent.
    QMap<qint64, CurrentVerificationMap> get_current_grouped_for_employee_ids(const QList<qint64> &employee_ids) const;
    // The same grouping with the columns a check's state is read from: id, field_name,
    // field_value, verification_status, verification_source, verification_result_text,
    // verified_at, is_live, is_assisted, raw_reference and the decoded "details"; for
    // building the states of many employees at once.
    QMap<qint64, CurrentVerificationMap> get_current_states_for_employee_ids(const QList<qint64> &employee_ids) const;
    // The same rows without a record per row.
    QHash<qint64, CurrentChecks> get_current_checks_for_employee_ids(const QList<qint64> &employee_ids) const;
    // Current and retired rows, newest check first; limit below 1 counts as 1.
    RecordList get_history_for_employee(qint64 employee_id, int limit = 20) const;

    // Retires the field's current rows and inserts the new current one in one transaction;
    // returns the new id. An empty verified_at stores the moment of the call. Details that
    // JSON cannot hold raise InvalidArgumentError before anything is written.
    qint64 replace_current(qint64 employee_id, const QString &field_name, const QString &field_value,
                           const QString &verification_status, const QString &verification_source,
                           const QString &verification_result_text, const QString &verified_at = QString(),
                           bool is_live = false, bool is_assisted = false, const QString &raw_reference = QString(),
                           const QVariantMap &details = {}) const;
    // Leaves the field without a current check; history rows are not touched.
    void clear_current(qint64 employee_id, const QString &field_name) const;

    // The stored form of a details map: one compact JSON object, non-ASCII written as is.
    static QString encode_details(const QVariantMap &details);
    static QVariantMap decode_details(const QVariant &details_json);
    // decode_details for a read of many rows: a text met before is decoded only once.
    static QVariantMap decode_details_once(QHash<QString, QVariantMap> &known, const QVariant &details_json);
};
