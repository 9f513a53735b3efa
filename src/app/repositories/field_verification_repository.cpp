/*
 * Stores the results of checks on employee fields and keeps the earlier ones as history. A new
 * check lowers the is_current flag of the previous one and adds a row of its own; no row is
 * deleted here. Reads return either the current rows, for one employee or many and in several
 * shapes, or the history. The details travel as JSON text and are decoded on reading, each
 * distinct text once per read. Should a field have several current rows, the maps keep the one
 * with the highest id, and find_current_check() picks the same one from a list.
 */
#include "repositories/field_verification_repository.h"

#include "errors.h"
#include "platform/ordered_json.h"
#include "repositories/once_per_text.h"
#include "services/time_utils.h"

#include <QHash>
#include <QPair>

// replace_current() binds its values by position in this order, so a column added here needs its
// value at the same place there.
const QStringList FieldVerificationRepository::FIELDS = {
    QStringLiteral("employee_id"),         QStringLiteral("field_name"),
    QStringLiteral("field_value"),         QStringLiteral("verification_status"),
    QStringLiteral("verification_source"), QStringLiteral("verification_result_text"),
    QStringLiteral("verified_at"),         QStringLiteral("is_live"),
    QStringLiteral("is_assisted"),         QStringLiteral("raw_reference"),
    QStringLiteral("details_json"),        QStringLiteral("is_current"),
    QStringLiteral("created_at"),          QStringLiteral("updated_at"),
};

namespace {

QString select_columns() {
    return QStringLiteral("SELECT id, ") + FieldVerificationRepository::FIELDS.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM field_verifications");
}

// Each distinct details text is decoded once per read: checks made the same way store
// the same text, and the decoded maps are shared until someone changes one.
RecordList decoded(RecordList rows) {
    // The decoded map is added under "details", and the stored text stays in the record beside it.
    const QString details_json = QStringLiteral("details_json");
    const QString details = QStringLiteral("details");
    QHash<QString, QVariantMap> known;
    for (Record &row : rows) {
        const QVariant text = row.value(details_json);
        // Only texts can serve as keys of the cache. Anything else, such as NULL, is decoded on
        // its own.
        if (text.typeId() != QMetaType::QString) {
            row.insert(details, FieldVerificationRepository::decode_details(text));
            continue;
        }
        const QString key = text.toString();
        auto found = known.constFind(key);
        if (found == known.constEnd())
            found = known.insert(key, FieldVerificationRepository::decode_details(text));
        row.insert(details, *found);
    }
    return rows;
}

} // namespace

// Expects details that JSON can represent; replace_current() checks this with is_representable()
// before it calls.
QString FieldVerificationRepository::encode_details(const QVariantMap &details) {
    return QString::fromUtf8(write_json(OrderedJson::from_variant(details), JsonLayout::Compact));
}

// Every input that is not a JSON object ends as an empty map: NULL, blanks, broken JSON, or valid
// JSON of another kind such as [1,2]. A caller therefore cannot tell these cases from details
// stored as {}.
QVariantMap FieldVerificationRepository::decode_details(const QVariant &details_json) {
    if (!details_json.isValid() || details_json.isNull())
        return {};
    const QString text = details_json.toString().trimmed();
    if (text.isEmpty())
        return {};
    const std::optional<OrderedJson> parsed = parse_json(text.toUtf8());
    if (!parsed || !parsed->is_object())
        return {};
    return parsed->to_variant().toMap();
}

// known belongs to the caller and carries the decoded maps from row to row; the row-by-row reads
// below create one for each call.
QVariantMap FieldVerificationRepository::decode_details_once(QHash<QString, QVariantMap> &known,
                                                             const QVariant &details_json) {
    return once_per_text(known, details_json, [](const QVariant &json) { return decode_details(json); });
}

// Unlike the map reads, this list keeps every current row; if a field has several, the newest
// stands first.
RecordList FieldVerificationRepository::get_current_for_employee(qint64 employee_id) const {
    return decoded(_fetch_all(
        select_columns() + QStringLiteral(" WHERE employee_id = ? AND is_current = 1 ORDER BY field_name, id DESC"),
        {employee_id}));
}

CurrentVerificationMap FieldVerificationRepository::get_current_map_for_employee(qint64 employee_id) const {
    CurrentVerificationMap map;
    // Ascending ids: a later row of the same field overwrites an earlier one.
    const RecordList rows = decoded(_fetch_all(
        select_columns() + QStringLiteral(" WHERE employee_id = ? AND is_current = 1 ORDER BY id"), {employee_id}));
    for (const Record &row : rows)
        map.insert(record_text(row, QStringLiteral("field_name")), row);
    return map;
}

// All ids travel as one JSON array in a single parameter, which json_each() unfolds into rows: the
// ids 3 and 8 are bound as [3,8]. The SQL text thus stays the same for any number of ids and does
// not meet SQLite's limit on bound parameters. An employee without a current check has no entry in
// the result.
QMap<qint64, CurrentVerificationMap>
FieldVerificationRepository::get_current_grouped_for_employee_ids(const QList<qint64> &employee_ids) const {
    QMap<qint64, CurrentVerificationMap> grouped;
    if (employee_ids.isEmpty())
        return grouped;
    // Ascending ids: a later row of the same field overwrites an earlier one.
    const RecordList rows = decoded(_fetch_all(
        select_columns() +
            QStringLiteral(" WHERE is_current = 1 AND employee_id IN (SELECT value FROM json_each(?)) ORDER BY id"),
        {json_list_param(employee_ids)}));
    for (const Record &row : rows)
        grouped[row.value(QStringLiteral("employee_id")).toLongLong()].insert(
            record_text(row, QStringLiteral("field_name")), row);
    return grouped;
}

// Selects the same rows as get_current_grouped_for_employee_ids() but builds smaller records
// straight from the cursor: employee_id, is_current, the raw details_json and the two row stamps
// are left out.
QMap<qint64, CurrentVerificationMap>
FieldVerificationRepository::get_current_states_for_employee_ids(const QList<qint64> &employee_ids) const {
    // The record's keys in their sorted order, each with its place in the SELECT below
    // (-1: the decoded details).
    static const QList<QPair<QString, int>> keys = {
        {QStringLiteral("details"), -1},
        {QStringLiteral("field_name"), 2},
        {QStringLiteral("field_value"), 3},
        {QStringLiteral("id"), 0},
        {QStringLiteral("is_assisted"), 8},
        {QStringLiteral("is_live"), 7},
        {QStringLiteral("raw_reference"), 9},
        {QStringLiteral("verification_result_text"), 6},
        {QStringLiteral("verification_source"), 5},
        {QStringLiteral("verification_status"), 4},
        {QStringLiteral("verified_at"), 10},
    };
    QMap<qint64, CurrentVerificationMap> grouped;
    if (employee_ids.isEmpty())
        return grouped;
    QHash<QString, QVariantMap> known_details;
    SqliteConnection db = get_connection();
    {
        // Ascending ids: a later row of the same field overwrites an earlier one.
        db.for_each_row(
            QStringLiteral("SELECT id, employee_id, field_name, field_value, verification_status,"
                           " verification_source, verification_result_text, is_live, is_assisted, raw_reference,"
                           " verified_at, details_json FROM field_verifications"
                           " WHERE is_current = 1 AND employee_id IN (SELECT value FROM json_each(?)) ORDER BY id"),
            {json_list_param(employee_ids)}, [&](const SqliteRow &row) {
                const QVariantMap details = decode_details_once(known_details, row.value(11));
                Record record;
                // The keys come in ascending order, so each belongs at the end of the map and the
                // cend() hint spares the search. A new key must be put at its sorted place in the
                // list, or the hint no longer fits.
                for (const auto &[key, column] : keys)
                    record.insert(record.cend(), key, column < 0 ? QVariant(details) : row.value(column));
                // A NULL field name is filed under the empty text.
                const QVariant field = row.value(2);
                grouped[row.value(1).toLongLong()].insert(
                    !field.isValid() || field.isNull() ? QString() : field.toString(), record);
            });
    }
    return grouped;
}

// Walks from the back because the lists are filled in ascending id order: if checks 4 and 9 are
// both for the same field, 9 is returned. A list in another order would give another answer. The
// pointer leads into checks and holds only until that list is changed or destroyed; without a
// match it is null.
const CurrentCheck *find_current_check(const CurrentChecks &checks, const QString &field_name) {
    for (qsizetype i = checks.size() - 1; i >= 0; --i) {
        // The type test below must come before the cast, which is valid only if the variant really
        // holds a QString. A NULL field name counts as the empty text here, as in the map reads.
        const QVariant &field = checks.at(i).field_name;
        // A text is compared where it is, without a copy.
        const bool same = field.typeId() == QMetaType::QString
                              ? *static_cast<const QString *>(field.constData()) == field_name
                              : (!field.isValid() || field.isNull() ? QString() : field.toString()) == field_name;
        if (same)
            return &checks.at(i);
    }
    return nullptr;
}

// Keeps the checks as plain structs in one list per employee, in ascending id order, which
// find_current_check() relies on. Several current rows of one field all stay in the list; choosing
// among them is left to the lookup.
QHash<qint64, CurrentChecks>
FieldVerificationRepository::get_current_checks_for_employee_ids(const QList<qint64> &employee_ids) const {
    QHash<qint64, CurrentChecks> grouped;
    if (employee_ids.isEmpty())
        return grouped;
    // For a long list the table is read through once, in id order already.
    const QString filter = id_list_column(QStringLiteral("employee_id"), employee_ids.size());
    QHash<QString, QVariantMap> known_details;
    SqliteConnection db = get_connection();
    db.for_each_row(
        QStringLiteral("SELECT id, employee_id, field_name, field_value, verification_status,"
                       " verification_source, verification_result_text, is_live, is_assisted, raw_reference,"
                       " verified_at, details_json FROM field_verifications"
                       " WHERE is_current = 1 AND %1 IN (SELECT value FROM json_each(?)) ORDER BY id")
            .arg(filter),
        {json_list_param(employee_ids)}, [&](const SqliteRow &row) {
            // The numbers are places in the SELECT above, with employee_id (1) used only as the
            // key of the group. Reordering the SELECT means renumbering here.
            CurrentCheck check;
            check.details = decode_details_once(known_details, row.value(11));
            check.id = row.value(0);
            check.field_name = row.value(2);
            check.field_value = row.value(3);
            check.verification_status = row.value(4);
            check.verification_source = row.value(5);
            check.verification_result_text = row.value(6);
            check.is_live = row.value(7);
            check.is_assisted = row.value(8);
            check.raw_reference = row.value(9);
            check.verified_at = row.value(10);
            grouped[row.value(1).toLongLong()].append(std::move(check));
        });
    return grouped;
}

// Covers current and former checks alike. A row whose verified_at is NULL is placed by its
// creation time, and equal times are settled by the higher id. The limit is raised to at least 1,
// because SQLite takes a negative LIMIT as no limit at all.
RecordList FieldVerificationRepository::get_history_for_employee(qint64 employee_id, int limit) const {
    return decoded(_fetch_all(select_columns() +
                                  QStringLiteral(" WHERE employee_id = ?"
                                                 " ORDER BY COALESCE(verified_at, created_at) DESC, id DESC LIMIT ?"),
                              {employee_id, qMax(limit, 1)}));
}

qint64 FieldVerificationRepository::replace_current(qint64 employee_id, const QString &field_name,
                                                    const QString &field_value, const QString &verification_status,
                                                    const QString &verification_source,
                                                    const QString &verification_result_text, const QString &verified_at,
                                                    bool is_live, bool is_assisted, const QString &raw_reference,
                                                    const QVariantMap &details) const {
    // Tested before the connection is opened, so a refused check leaves the previous one current.
    if (!OrderedJson::is_representable(QVariant(details)))
        throw InvalidArgumentError(QStringLiteral("Сведения о проверке содержат значения, которые нельзя сохранить."));
    // One stamp serves the whole change: the closing of the old row, both stamps of the new one
    // and, if the caller gave no time, verified_at too. The history sorts by verified_at and falls
    // back to created_at only for NULL, not for an empty text.
    const QString stamp = now_timestamp();
    const QString stored_verified_at = verified_at.isEmpty() ? stamp : verified_at;
    const QString details_json = encode_details(details);

    SqliteConnection db = get_connection();
    SqliteTransaction tx(db);
    // Must run before the INSERT: the condition names only the employee, the field and the flag,
    // so afterwards it would match the new row too and leave the field without a current check.
    // The shared transaction keeps a failed INSERT from leaving the old row closed with nothing in
    // its place.
    db.execute(QStringLiteral("UPDATE field_verifications SET is_current = 0, updated_at = ?"
                              " WHERE employee_id = ? AND field_name = ? AND is_current = 1"),
               {stamp, employee_id, field_name});
    // Fourteen values in the order of FIELDS; the 1 after details_json is is_current, followed by
    // created_at and updated_at. The result is the id of the new row.
    const qint64 id = db.execute(insert_sql(QStringLiteral("field_verifications"), FIELDS),
                                 {employee_id, field_name, field_value, verification_status, verification_source,
                                  verification_result_text, stored_verified_at, is_live ? 1 : 0, is_assisted ? 1 : 0,
                                  raw_reference, details_json, 1, stamp, stamp});
    tx.commit();
    return id;
}

// The row stays in the history with its result and verified_at unchanged; only the flag and
// updated_at differ. If the field has no current check, nothing is changed and no error is raised
// for it.
void FieldVerificationRepository::clear_current(qint64 employee_id, const QString &field_name) const {
    _execute_changes(QStringLiteral("UPDATE field_verifications SET is_current = 0, updated_at = ?"
                                    " WHERE employee_id = ? AND field_name = ? AND is_current = 1"),
                     {now_timestamp(), employee_id, field_name});
}
