/*
 * Brings an SQLite file up to the shape the program expects and can be run on the same file again.
 * The schema script runs first in its own transaction, then missing columns are added one by one,
 * and a last transaction adds unique keys, runs the index script and writes the seed rows. That
 * order matters: columns can only be added to tables that exist, indexes may name columns that
 * were just added, and the seed's conflict clause needs its unique key. The column list is plain
 * data, built once and read by the migration step.
 */
#include "database/init_db.h"

#include "database/connection.h"
#include "errors.h"
#include "services/employee_helpers.h"
#include "services/storage_paths.h"
#include "services/template_catalog.h"
#include "services/time_utils.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <mutex>

// The scripts are compiled into the static core library; its resources must be
// registered by name before the first read.
static void register_database_resources() {
    // Concurrent first callers wait here until the registration has finished, and later calls cost
    // almost nothing.
    static std::once_flag once;
    // Q_INIT_RESOURCE declares an outside function and cannot be used inside a namespace, so this
    // function has to stay out of the unnamed one below.
    std::call_once(once, [] { Q_INIT_RESOURCE(database); });
}

namespace {

// Pairs every name with the same declaration and keeps the order of the names: REAL with salary
// gives the single entry {salary, REAL}.
QList<ColumnUpgrade> columns_of(const QString &declaration, const QStringList &names) {
    QList<ColumnUpgrade> columns;
    for (const QString &name : names)
        columns.append({name, declaration});
    return columns;
}

QList<ColumnUpgrade> text_columns(const QStringList &names) { return columns_of(QStringLiteral("TEXT"), names); }

// Joins the parts in the order given. That order is kept through to ensure_columns, and since
// SQLite appends a new column at the end of the table, it is also the order in which missing
// columns appear there.
QList<ColumnUpgrade> concat(std::initializer_list<QList<ColumnUpgrade>> parts) {
    QList<ColumnUpgrade> all;
    for (const auto &part : parts)
        all.append(part);
    return all;
}

// These strings are set during static initialisation, while column_upgrades() builds its list at
// the first call and copies them. That first call must therefore not come from a static
// initialiser in another source file, where they could still be empty.
const QString kInteger = QStringLiteral("INTEGER");
const QString kReal = QStringLiteral("REAL");
// SQLite refuses to add a NOT NULL column without a default to a table that already holds rows.
// Where such a column is missing from a filled table, the upgrade stops with the engine's error.
const QString kRequiredInteger = QStringLiteral("INTEGER NOT NULL");
// The default also fills the rows that exist when the column is added, so they read 0 and not
// NULL. display_order uses it too, so it is not limited to yes/no values.
const QString kFlagOff = QStringLiteral("INTEGER NOT NULL DEFAULT 0");
// Rows that exist when the column is added read 1, so old field settings become visible, old
// templates active, old verifications current and old workflow items required.
const QString kFlagOn = QStringLiteral("INTEGER NOT NULL DEFAULT 1");

// Every table named here must exist before the list is applied, since only columns are added. A
// new entry has to be something ALTER TABLE ADD COLUMN accepts: no PRIMARY KEY or UNIQUE, and a
// constant default wherever NOT NULL must work on a filled table. For example, a deadlines table
// without priority gets ALTER TABLE "deadlines" ADD COLUMN "priority" TEXT, and its old rows hold
// NULL there.
QList<TableUpgrade> build_column_upgrades() {
    return {
        {QStringLiteral("employers"),
         text_columns({"okved", "territorial_mvd_body_name", "representative_name", "representative_position",
                       "representative_authority_basis", "representative_trust_number", "representative_trust_date",
                       "representative_passport_series", "representative_passport_number",
                       "representative_passport_issued_by", "representative_passport_issue_date"})},
        {QStringLiteral("employment_records"),
         concat({text_columns({"position", "contract_type", "hire_date", "termination_date"}),
                 columns_of(kReal, {"salary"}),
                 text_columns({"schedule", "contract_number", "contract_date", "status"}),
                 columns_of(kInteger, {"need_hire_notification", "need_termination_notification"}),
                 text_columns({"hire_notification_sent_date", "termination_notification_sent_date", "comment",
                               "created_at", "updated_at"})})},
        {QStringLiteral("employees"),
         concat({text_columns({"passport_series",
                               "passport_number",
                               "passport_issue_date",
                               "passport_expiry_date",
                               "passport_issued_by",
                               "migration_card_number",
                               "migration_entry_date",
                               "migration_registration_address",
                               "migration_registration_expiry",
                               "migration_region",
                               "migration_district",
                               "migration_city",
                               "migration_settlement",
                               "migration_street",
                               "migration_house",
                               "migration_building",
                               "migration_structure",
                               "migration_apartment",
                               "migration_address_full",
                               "patent_series",
                               "patent_number",
                               "patent_full",
                               "patent_issue_date",
                               "patent_expiry_date",
                               "patent_issued_by",
                               "patent_region",
                               "patent_profession",
                               "rvp_series",
                               "rvp_number",
                               "rvp_full",
                               "rvp_issue_date",
                               "rvp_expiry_date",
                               "rvp_issued_by",
                               "rvp_decision_number",
                               "vnzh_series",
                               "vnzh_number",
                               "vnzh_full",
                               "vnzh_issue_date",
                               "vnzh_issued_by",
                               "vnzh_decision_number"}),
                 columns_of(kFlagOff, {"vnzh_is_indefinite"}),
                 text_columns({"vnzh_expiry_date",
                               "snils",
                               "inn",
                               "phone",
                               "residence_region",
                               "residence_district",
                               "residence_city",
                               "residence_settlement",
                               "residence_street",
                               "residence_house",
                               "residence_building",
                               "residence_structure",
                               "residence_apartment",
                               "residence_address_full",
                               "residence_address",
                               "visa_number",
                               "visa_expiry_date",
                               "migration_registration_date",
                               "insurance_policy",
                               "insurance_expiry_date",
                               "medical_book_number",
                               "medical_book_expiry"})})},
        {QStringLiteral("deadlines"),
         concat({columns_of(kInteger, {"employee_id", "employment_record_id"}),
                 text_columns({"deadline_type", "source_field", "expiration_date", "reminder_date_1",
                               "reminder_date_2", "status", "priority", "comment", "created_at", "updated_at"})})},
        {QStringLiteral("attachments"),
         concat({columns_of(kInteger, {"employee_id"}),
                 text_columns({"attachment_type", "file_name", "original_file_name", "file_path", "mime_type",
                               "added_at", "comment", "document_kind", "source_kind", "obtained_at"}),
                 columns_of(kFlagOff, {"is_primary_photo"})})},
        {QStringLiteral("field_settings"),
         concat({text_columns({"entity_name", "field_name"}),
                 columns_of(kFlagOff, {"is_required", "is_read_only"}),
                 columns_of(kFlagOn, {"is_visible"}),
                 columns_of(kFlagOff, {"display_order", "is_computed"}),
                 text_columns({"updated_at"})})},
        {QStringLiteral("document_templates"),
         concat({text_columns({"template_code", "template_name", "source_scope", "file_name"}),
                 columns_of(kFlagOff, {"is_custom"}),
                 columns_of(kFlagOn, {"is_active"}),
                 text_columns({"created_at", "updated_at"})})},
        {QStringLiteral("field_verifications"),
         concat({columns_of(kRequiredInteger, {"employee_id"}),
                 columns_of(QStringLiteral("TEXT NOT NULL"), {"field_name"}),
                 text_columns({"field_value", "verification_status", "verification_source",
                               "verification_result_text", "verified_at"}),
                 columns_of(kFlagOff, {"is_live", "is_assisted"}),
                 text_columns({"raw_reference"}),
                 columns_of(QStringLiteral("TEXT NOT NULL DEFAULT ''"), {"details_json"}),
                 columns_of(kFlagOn, {"is_current"}),
                 text_columns({"created_at", "updated_at"})})},
        {QStringLiteral("shift_entries"),
         concat({columns_of(kRequiredInteger, {"employee_id"}),
                 columns_of(kInteger, {"employment_record_id", "employer_id", "location_id"}),
                 text_columns({"shift_date"}),
                 columns_of(kReal, {"shift_count", "hours_worked"}),
                 text_columns({"pay_mode"}),
                 columns_of(kReal, {"rate", "calculated_amount", "manual_amount"}),
                 text_columns({"comment", "created_at", "updated_at"})})},
        {QStringLiteral("payroll_adjustments"),
         concat({columns_of(kRequiredInteger, {"employee_id"}),
                 columns_of(kInteger, {"employment_record_id", "employer_id"}),
                 text_columns({"adjustment_date", "adjustment_type"}),
                 columns_of(kReal, {"amount"}),
                 text_columns({"comment"}),
                 columns_of(kInteger, {"linked_debt_id"}),
                 text_columns({"created_at", "updated_at"})})},
        {QStringLiteral("employee_debts"),
         concat({columns_of(kRequiredInteger, {"employee_id"}),
                 columns_of(kInteger, {"employer_id"}),
                 text_columns({"debt_title", "debt_type", "start_date"}),
                 columns_of(kReal, {"original_amount", "repaid_amount", "remaining_amount"}),
                 text_columns({"status", "comment", "created_at", "updated_at"})})},
        {QStringLiteral("payout_registers"),
         concat({columns_of(kRequiredInteger, {"employer_id"}),
                 text_columns({"period_start", "period_end", "register_title", "status", "created_at",
                               "updated_at", "comment"})})},
        {QStringLiteral("payout_items"),
         concat({columns_of(kRequiredInteger, {"payout_register_id", "employee_id"}),
                 columns_of(kInteger, {"employment_record_id"}),
                 columns_of(kReal, {"accrued_total", "deductions_total", "debt_balance_snapshot", "payable_amount",
                                    "paid_amount", "remaining_unpaid_amount"}),
                 text_columns({"payment_status", "payment_date", "payment_method", "comment", "created_at",
                               "updated_at"})})},
        {QStringLiteral("patent_workflows"),
         concat({columns_of(kRequiredInteger, {"employee_id"}),
                 columns_of(kInteger, {"employer_id", "employment_record_id"}),
                 text_columns({"workflow_type", "workflow_status", "created_at", "updated_at", "notes"})})},
        {QStringLiteral("patent_workflow_items"),
         concat({columns_of(kRequiredInteger, {"workflow_id"}),
                 text_columns({"item_code", "item_title", "item_group"}),
                 columns_of(kFlagOn, {"is_required"}),
                 text_columns({"readiness_status", "item_status"}),
                 columns_of(kInteger, {"generated_document_id"}),
                 text_columns({"due_date", "notes", "created_at", "updated_at"})})},
    };
}

// Table and column names cannot be bound as parameters, so they are pasted into the SQL as quoted
// identifiers. An inner quote is doubled to keep it from ending the name early: a"b becomes
// "a""b".
QString quoted(const QString &identifier) {
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Registers the resources before opening, so callers need no setup of their own. A resource that
// cannot be opened raises DataStorageError with the path and the reason, while an empty one simply
// gives an empty script.
QString read_script(const QString &resource) {
    register_database_resources();
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw DataStorageError(
            QStringLiteral("Не удалось прочитать схему базы данных %1:\n%2").arg(resource, file.errorString()));
    return QString::fromUtf8(file.readAll());
}

// Looks for a unique index over just these columns, in whatever order, because both sides are
// compared as sets: an index on (field_name, entity_name) satisfies a request for (entity_name,
// field_name). The engine's list also includes the indexes it makes itself for UNIQUE constraints,
// so a table declared with one passes too.
bool has_unique_index_on(SqliteConnection &db, const QString &table, const QStringList &columns) {
    const QSet<QString> wanted(columns.cbegin(), columns.cend());
    for (const Record &index : db.query(QStringLiteral("SELECT name FROM pragma_index_list(?) WHERE \"unique\" = 1"),
                                        {table})) {
        // Starts empty for each index, so columns of different indexes are never added together.
        // An indexed expression has no column name and enters as empty text, which keeps that
        // index from matching.
        QSet<QString> indexed;
        for (const Record &column : db.query(QStringLiteral("SELECT name FROM pragma_index_info(?)"),
                                             {index.value(QStringLiteral("name"))}))
            indexed.insert(column.value(QStringLiteral("name")).toString());
        // The sets must be equal, not merely overlap. A unique index over these columns plus
        // another would still let the wanted key repeat, and an ON CONFLICT clause needs a key
        // made of exactly the columns it names.
        if (indexed == wanted)
            return true;
    }
    return false;
}

// The upserts and the seed rely on a unique key. A table made by an older program may
// lack it: rows that repeat a key are merged into the oldest one, then the key is added.
void ensure_unique_key(SqliteConnection &db, const QString &table, const QStringList &columns,
                       const QString &index_name) {
    // With the key in place there can be no duplicates to remove, so repeated runs stop here and
    // delete nothing.
    if (has_unique_index_on(db, table, columns))
        return;
    QStringList quoted_columns;
    QStringList not_null;
    for (const QString &column : columns) {
        quoted_columns.append(quoted(column));
        not_null.append(quoted(column) + QStringLiteral(" IS NOT NULL"));
    }
    // The same quoted list serves as the GROUP BY of the delete and as the column list of the
    // index, so both work on one and the same key.
    const QString key = quoted_columns.join(QStringLiteral(", "));
    // GROUP BY puts NULLs into one group although a unique index tells them apart, so the
    // condition has to stand both in the outer delete and in the subquery. If rowids 3, 7 and 9
    // share a full key, 3 stays and 7 and 9 are deleted whole, without their other values being
    // carried over. A row 12 with a NULL key part is not touched.
    const QString filled = not_null.join(QStringLiteral(" AND "));
    // NULLs never clash in a unique index, so rows with a missing key part all stay.
    db.execute(QStringLiteral("DELETE FROM %1 WHERE %2 AND rowid NOT IN (SELECT MIN(rowid) FROM %1 WHERE %2 GROUP BY %3)")
                   .arg(quoted(table), filled, key));
    // Has to follow the delete, because SQLite will not build a unique index over rows that still
    // repeat a key.
    db.execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2(%3)").arg(quoted(index_name), quoted(table), key));
}

} // namespace

// The list is built at the first call, safely even with several threads, and the returned
// reference stays valid until the program ends.
const QList<TableUpgrade> &column_upgrades() {
    static const QList<TableUpgrade> upgrades = build_column_upgrades();
    return upgrades;
}

// Compares the wanted columns with those the table has and adds the difference in list order. A
// table that does not exist reports no columns, so the first ALTER TABLE fails with the engine's
// error. An error leaves the columns added before it in place unless the caller has a transaction
// open.
QStringList ensure_columns(SqliteConnection &db, const QString &table, const QList<ColumnUpgrade> &columns) {
    QStringList present = db.table_columns(table);
    QStringList added;
    for (const ColumnUpgrade &column : columns) {
        if (present.contains(column.name))
            continue;
        // Both names are quoted, but the declaration goes in as raw SQL, so it must come from the
        // program's own lists and not from user input.
        db.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                       .arg(quoted(table), quoted(column.name), column.declaration));
        // Remembering the new name lets a column listed twice be added once; a second ALTER TABLE
        // would fail on the duplicate name.
        present.append(column.name);
        added.append(column.name);
    }
    return added;
}

// Additions commit singly only while no transaction is open on db, so initialize_database calls
// this between its two transactions. After a failure, the next run skips the columns already
// present and carries on from there.
void run_migrations(SqliteConnection &db) {
    for (const TableUpgrade &upgrade : column_upgrades())
        ensure_columns(db, upgrade.table, upgrade.columns);
}

// Needs the unique key on (entity_name, field_name) to exist already: without it SQLite rejects
// the ON CONFLICT clause when it compiles the statement. All rows inserted in one run share the
// same timestamp.
void seed_field_settings(SqliteConnection &db) {
    const QString timestamp = now_timestamp();
    for (const QVariantMap &row : EMPLOYEE_FIELD_SETTINGS_SEED) {
        // Values are bound by position, so their order must follow the column list. A key absent
        // from a seed row binds NULL explicitly, which overrides the column's default, so the seed
        // has to spell out every flag.
        db.execute(QStringLiteral("INSERT INTO field_settings (entity_name, field_name, is_required, is_read_only, "
                                  "is_visible, display_order, is_computed, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                                  "ON CONFLICT (entity_name, field_name) DO NOTHING"),
                   {row.value(QStringLiteral("entity_name")), row.value(QStringLiteral("field_name")),
                    row.value(QStringLiteral("is_required")), row.value(QStringLiteral("is_read_only")),
                    row.value(QStringLiteral("is_visible")), row.value(QStringLiteral("display_order")),
                    row.value(QStringLiteral("is_computed")), timestamp});
    }
}

// Needs no unique key of its own, because each definition looks for its row first and then either
// inserts or updates it. Earlier definitions are already written when a later one searches, so two
// that share a code or file name would end up on the same row, with the later one's values.
void seed_document_templates(SqliteConnection &db) {
    const QString timestamp = now_timestamp();
    for (const TemplateDefinition &definition : SYSTEM_TEMPLATE_DEFINITIONS) {
        // The stored path is relative and uses forward slashes, and it is one of the three values
        // a row can be found by.
        const QString path = QStringLiteral("templates/system/") + definition.file_name;
        // Matching on code, file name or path means a row is still recognised after a definition
        // changes one of them. If several rows match, the lowest id is taken and the rest stay as
        // they are: with matches 4 and 9, row 4 is updated. Custom templates are excluded even
        // when they use the same file name.
        const auto found = db.query_one(
            QStringLiteral("SELECT id, is_active FROM document_templates WHERE is_custom = 0 AND "
                           "(template_code = ? OR file_name = ? OR file_path = ?) ORDER BY id LIMIT 1"),
            {definition.template_code, definition.file_name, path});
        if (!found) {
            // A new template starts active, with the flag and the status text in agreement. The
            // display name goes into both template_name and name, and the update below keeps the
            // two equal as well.
            db.execute(QStringLiteral("INSERT INTO document_templates (template_code, template_name, name, "
                                      "document_type, source_scope, file_name, file_path, is_custom, is_active, status, "
                                      "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 1, 'active', ?, ?)"),
                       {definition.template_code, definition.template_name, definition.template_name,
                        definition.document_type, definition.source_scope, definition.file_name, path, timestamp,
                        timestamp});
            continue;
        }
        // The user's switch stays; only the status text follows it. A missing flag counts as off.
        const QVariant is_active = found->value(QStringLiteral("is_active"));
        // Reading the flag as a number accepts whatever type the column holds: 1, 1.0 and the text
        // "1" count as on, while 0 and text that is not a number count as off.
        const bool active = is_active.isValid() && !is_active.isNull() && is_active.toDouble() != 0.0;
        // Leaves is_active, is_custom and created_at out on purpose of keeping them as stored. The
        // other fields are overwritten from the definition on every run, and updated_at moves
        // forward even when nothing else differs.
        db.execute(QStringLiteral("UPDATE document_templates SET template_code = ?, template_name = ?, name = ?, "
                                  "document_type = ?, source_scope = ?, file_name = ?, file_path = ?, status = ?, "
                                  "updated_at = ? WHERE id = ?"),
                   {definition.template_code, definition.template_name, definition.template_name,
                    definition.document_type, definition.source_scope, definition.file_name, path,
                    active ? QStringLiteral("active") : QStringLiteral("inactive"), timestamp,
                    found->value(QStringLiteral("id"))});
    }
}

void initialize_database(const std::optional<QString> &path) {
    const QString db_path = path ? *path : get_live_database_path();
    // SQLite creates a missing database file but not a missing folder, so the folder has to be
    // there before the file is opened.
    ensure_directory(QFileInfo(db_path).absolutePath());
    // Both scripts are read before the database is opened, so an unreadable one raises its error
    // while the file is still untouched.
    const QString schema = read_script(QStringLiteral(":/database/schema.sql"));
    const QString indexes = read_script(QStringLiteral(":/database/indexes.sql"));

    SqliteConnection db = open_database(db_path);
    {
        // Runs the whole schema or none of it. The script must not hold its own BEGIN or COMMIT,
        // since SQLite does not nest transactions, and it has to tolerate tables that already
        // exist because it runs on every call. The inner block ends this transaction object before
        // the migrations start.
        SqliteTransaction tx(db);
        db.exec_script(schema);
        tx.commit();
    }
    // Each column addition commits on its own, so a later failure keeps the ones made.
    run_migrations(db);

    // Covers the removal of duplicates, the keys, the indexes and the seeds together, so a failure
    // in one of them also brings the deleted rows back. It is declared after db and is therefore
    // destroyed first, while the connection is still open for the rollback.
    SqliteTransaction tx(db);
    ensure_unique_key(db, QStringLiteral("settings"), {QStringLiteral("key")},
                      QStringLiteral("ux_settings_key"));
    ensure_unique_key(db, QStringLiteral("field_settings"), {QStringLiteral("entity_name"), QStringLiteral("field_name")},
                      QStringLiteral("ux_field_settings_entity_field"));
    // Comes after run_migrations so that an index can name a column an older table has only just
    // received.
    db.exec_script(indexes);
    seed_field_settings(db);
    seed_document_templates(db);
    tx.commit();
}
