/*
 * Reads and writes document_templates rows addressed by template code and custom flag. The reads
 * share one SELECT, so their records have the same keys and the same fallback for the name. upsert
 * looks the pair up first and then inserts or updates inside one unit of work, picking its row by
 * the same lowest-id rule as get_by_code. Switching a template on or off touches the flag and the
 * status text of the pair and leaves the rest of the row alone.
 */
#include "repositories/document_template_repository.h"

#include "errors.h"

const QStringList DocumentTemplateRepository::FIELDS = {
    QStringLiteral("template_code"), QStringLiteral("template_name"), QStringLiteral("document_type"),
    QStringLiteral("source_scope"),  QStringLiteral("file_name"),     QStringLiteral("file_path"),
    QStringLiteral("is_custom"),     QStringLiteral("is_active"),     QStringLiteral("status"),
};

namespace {

// COALESCE passes over NULL but not over empty text: a NULL template_name with name "A" gives "A",
// while an empty template_name stays empty.
const QString kShownName = QStringLiteral("COALESCE(template_name, name, template_code, '')");

QString select_columns() {
    return QStringLiteral("SELECT id, template_code, ") + kShownName +
           QStringLiteral(" AS template_name, document_type, source_scope, file_name, file_path,"
                          " is_custom, is_active, status, created_at, updated_at FROM document_templates");
}

// A missing key and a stored null count alike as absent; an empty text counts as present.
bool present(const QVariantMap &data, const QString &key) {
    const QVariant value = data.value(key);
    return value.isValid() && !value.isNull();
}

} // namespace

RecordList DocumentTemplateRepository::get_all() const {
    // Sorts by the same expression the caller sees as template_name, so a row named through a
    // fallback lands where its shown name belongs.
    return _fetch_all(select_columns() + QStringLiteral(" ORDER BY ") + kShownName +
                      QStringLiteral(" COLLATE NOCASE, is_custom DESC, id"));
}

std::optional<Record> DocumentTemplateRepository::get_by_id(qint64 id) const {
    return _fetch_one(select_columns() + QStringLiteral(" WHERE id = ?"), {id});
}

std::optional<Record> DocumentTemplateRepository::get_active_by_code(const QString &template_code,
                                                                     bool is_custom) const {
    // Inactive rows are dropped before the lowest id is taken: with row 3 inactive and row 7
    // active this gives 7, where get_by_code gives 3.
    return _fetch_one(
        select_columns() +
            QStringLiteral(" WHERE template_code = ? AND is_custom = ? AND is_active = 1 ORDER BY id LIMIT 1"),
        {template_code, is_custom ? 1 : 0});
}

std::optional<Record> DocumentTemplateRepository::get_by_code(const QString &template_code, bool is_custom) const {
    return _fetch_one(select_columns() +
                          QStringLiteral(" WHERE template_code = ? AND is_custom = ? ORDER BY id LIMIT 1"),
                      {template_code, is_custom ? 1 : 0});
}

void DocumentTemplateRepository::set_active_by_code(const QString &template_code, bool is_custom,
                                                    bool is_active) const {
    // Flag and status text change in one statement, so they cannot drift apart here. A pair
    // without rows changes nothing.
    _execute_changes(
        QStringLiteral(
            "UPDATE document_templates SET is_active = ?, status = ? WHERE template_code = ? AND is_custom = ?"),
        {is_active ? 1 : 0, is_active ? QStringLiteral("active") : QStringLiteral("inactive"), template_code,
         is_custom ? 1 : 0});
}

qint64 DocumentTemplateRepository::upsert(const QVariantMap &data) const {
    // Checked before the unit begins, so a refused call does no database work.
    if (!present(data, QStringLiteral("template_code")))
        throw InvalidArgumentError(QStringLiteral("Не указан код шаблона."));
    const QVariant template_code = data.value(QStringLiteral("template_code"));
    const int is_custom = data.value(QStringLiteral("is_custom")).toBool() ? 1 : 0;
    // An absent or null flag means active; an explicit false gives 0.
    const int is_active =
        present(data, QStringLiteral("is_active")) ? (data.value(QStringLiteral("is_active")).toBool() ? 1 : 0) : 1;
    const QVariant status = present(data, QStringLiteral("status")) ? data.value(QStringLiteral("status"))
                                                                    : QVariant(QStringLiteral("active"));
    const QVariant template_name = data.value(QStringLiteral("template_name"));

    // Lookup and write both go through db, which keeps them on one connection and in one unit.
    return _in_unit([&](SqliteConnection &db) {
        const QVariant found = db.scalar(
            QStringLiteral(
                "SELECT id FROM document_templates WHERE template_code = ? AND is_custom = ? ORDER BY id LIMIT 1"),
            {template_code, is_custom});
        qint64 id = 0;
        if (!found.isValid()) {
            // The one name given fills both template_name and name, so the fallback column agrees
            // with the main one.
            id = db.execute(
                QStringLiteral("INSERT INTO document_templates (template_code, template_name, name, document_type,"
                               " source_scope, file_name, file_path, is_custom, is_active, status, created_at,"
                               " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {template_code, template_name, template_name, data.value(QStringLiteral("document_type")),
                 data.value(QStringLiteral("source_scope")), data.value(QStringLiteral("file_name")),
                 data.value(QStringLiteral("file_path")), is_custom, is_active, status,
                 data.value(QStringLiteral("created_at")), data.value(QStringLiteral("updated_at"))});
        } else {
            id = found.toLongLong();
            // The pair itself and created_at stay as stored. The other columns are overwritten,
            // not merged: a key missing from data passes an empty value, so callers hand over the
            // full record.
            db.execute(QStringLiteral("UPDATE document_templates SET template_name = ?, name = ?, document_type = ?,"
                                      " source_scope = ?, file_name = ?, file_path = ?, is_active = ?, status = ?,"
                                      " updated_at = ? WHERE id = ?"),
                       {template_name, template_name, data.value(QStringLiteral("document_type")),
                        data.value(QStringLiteral("source_scope")), data.value(QStringLiteral("file_name")),
                        data.value(QStringLiteral("file_path")), is_active, status,
                        data.value(QStringLiteral("updated_at")), id});
        }
        return id;
    });
}
