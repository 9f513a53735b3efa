/*
 * Reads and writes the rows of the attachments table on top of BaseRepository. The
 * single-statement methods go through its fetch and execute helpers, so they follow a connection
 * bound by on_connection; create and get_summary_for_employee_ids open a connection of their own
 * and stay outside the caller's transaction. FIELDS ties reading and writing together: it gives
 * the column list of the SELECTs as well as the columns and value order of the INSERT.
 */
#include "repositories/attachment_repository.h"

// is_primary_photo has to stay last, because create corrects its value through params.last(). A
// field added after it would get that correction instead.
const QStringList AttachmentRepository::FIELDS = {
    QStringLiteral("employee_id"),        QStringLiteral("attachment_type"), QStringLiteral("file_name"),
    QStringLiteral("original_file_name"), QStringLiteral("file_path"),       QStringLiteral("mime_type"),
    QStringLiteral("added_at"),           QStringLiteral("comment"),         QStringLiteral("document_kind"),
    QStringLiteral("source_kind"),        QStringLiteral("obtained_at"),     QStringLiteral("is_primary_photo"),
};

namespace {

QString select_columns() {
    return QStringLiteral("SELECT id, ") + AttachmentRepository::FIELDS.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM attachments");
}

} // namespace

RecordList AttachmentRepository::get_by_employee(qint64 employee_id) const {
    return _fetch_all(select_columns() + QStringLiteral(" WHERE employee_id = ?"
                                                        " ORDER BY is_primary_photo DESC, added_at DESC, id DESC"),
                      {employee_id});
}

std::optional<Record> AttachmentRepository::get_by_id(qint64 id) const {
    return _fetch_one(select_columns() + QStringLiteral(" WHERE id = ?"), {id});
}

std::optional<Record> AttachmentRepository::find_latest_by_employee_and_type(qint64 employee_id,
                                                                             const QString &attachment_type,
                                                                             const QString &file_name) const {
    QString sql = select_columns() + QStringLiteral(" WHERE employee_id = ? AND attachment_type = ?");
    QVariantList params{employee_id, attachment_type};
    const QString name = file_name.trimmed();
    // A name of blanks alone adds no condition, so the newest attachment of the type wins whatever
    // it is called. Otherwise the trimmed name is bound twice, once for each marker of the OR.
    if (!name.isEmpty()) {
        sql += QStringLiteral(" AND (file_name = ? OR original_file_name = ?)");
        params << name << name;
    }
    sql += QStringLiteral(" ORDER BY added_at DESC, id DESC LIMIT 1");
    return _fetch_one(sql, params);
}

qint64 AttachmentRepository::create(const QVariantMap &data, bool clear_other_primary) const {
    QVariantList params = values_of(data, FIELDS);
    // The column refuses NULL; a record without the mark is no primary photo.
    QVariant &primary = params.last();
    // A key missing from data arrives as an invalid QVariant, an explicit NULL as a null one; both
    // become 0, while a given 0 or 1 stays as it is.
    if (!primary.isValid() || primary.isNull())
        primary = 0;
    SqliteConnection db = get_connection();
    SqliteTransaction tx(db);
    // The marks are cleared before the insert because the UPDATE touches all rows of the employee;
    // run afterwards it would also wipe the mark of the new row.
    if (clear_other_primary)
        db.execute(QStringLiteral("UPDATE attachments SET is_primary_photo = 0 WHERE employee_id = ?"),
                   {data.value(QStringLiteral("employee_id"))});
    const qint64 id = db.execute(insert_sql(QStringLiteral("attachments"), FIELDS), params);
    tx.commit();
    return id;
}

void AttachmentRepository::delete_record(qint64 id) const {
    _execute_changes(QStringLiteral("DELETE FROM attachments WHERE id = ?"), {id});
}

void AttachmentRepository::clear_primary_photo(qint64 employee_id) const {
    _execute_changes(QStringLiteral("UPDATE attachments SET is_primary_photo = 0 WHERE employee_id = ?"),
                     {employee_id});
}

QMap<qint64, AttachmentSummary>
AttachmentRepository::get_summary_for_employee_ids(const QList<qint64> &employee_ids) const {
    QMap<qint64, AttachmentSummary> summaries;
    if (employee_ids.isEmpty())
        return summaries;
    // Counted here from one row each: for a long list the table is read through once.
    const QString filter = id_list_column(QStringLiteral("employee_id"), employee_ids.size());
    SqliteConnection db = get_connection();
    db.for_each_row(QStringLiteral("SELECT employee_id, CASE WHEN is_primary_photo = 1 THEN 1 ELSE 0 END,"
                                   " CASE WHEN attachment_type IN ('patent', 'patent_evidence') THEN 1 ELSE 0 END,"
                                   " CASE WHEN attachment_type = 'rkl_evidence' THEN 1 ELSE 0 END"
                                   " FROM attachments WHERE %1 IN (SELECT value FROM json_each(?))")
                        .arg(filter),
                    {json_list_param(employee_ids)}, [&summaries](const SqliteRow &row) {
                        // operator[] makes a zeroed summary at an employee's first row, and later
                        // rows add to it. The rows (7, 1, 0, 0) and (7, 0, 1, 0) leave employee 7
                        // with 2 attachments, 1 primary photo, 1 patent and 0 rkl_evidence.
                        AttachmentSummary &summary = summaries[row.value(0).toLongLong()];
                        ++summary.attachments_count;
                        summary.primary_photo_count += int(row.value(1).toLongLong());
                        summary.patent_evidence_count += int(row.value(2).toLongLong());
                        summary.rkl_evidence_count += int(row.value(3).toLongLong());
                    });
    return summaries;
}
