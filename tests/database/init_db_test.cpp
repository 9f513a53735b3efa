/*
 * Runs initialize_database on real SQLite files in a sandbox and checks what it leaves behind:
 * tables, columns, seeded rows, upgraded older files and the references between tables. Most tests
 * lay down or alter a file, initialize it and read the result through a new connection.
 * Connections used for the preparation close with their block before the file is initialized
 * again. A hand-written catalogue is the measure for both new and upgraded files. The
 * ReferencesTest group starts from an initialized database with a few linked rows and tries
 * deletes on it.
 */
#include "database/init_db.h"

#include "database/connection.h"
#include "errors.h"
#include "services/employee_helpers.h"
#include "services/storage_paths.h"
#include "services/template_catalog.h"
#include "services/time_utils.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

namespace {

// Every table with every column it must hold, written out independently of the schema.
const QMap<QString, QStringList> &expected_catalogue() {
    // A new table or column has to be entered here by hand too, or the comparisons for new and
    // older files fail; a list read from the schema would agree with any mistake in it. The map is
    // static so that cbegin() and cend() from two separate calls belong to the same object.
    static const QMap<QString, QStringList> catalogue = {
        {"settings", {"key", "value"}},
        {"employers",
         {"id", "type", "short_name", "full_name", "inn", "ogrn_or_ogrnip", "registration_address", "actual_address",
          "phone", "email", "okved", "territorial_mvd_body_name", "signer_name", "signer_position",
          "signer_authority_basis", "representative_name", "representative_position",
          "representative_authority_basis", "representative_trust_number", "representative_trust_date",
          "representative_passport_series", "representative_passport_number", "representative_passport_issued_by",
          "representative_passport_issue_date", "notes", "status"}},
        {"locations", {"id", "name", "address", "default_employer_id", "notes", "status"}},
        {"employees",
         {"id",
          "last_name",
          "first_name",
          "middle_name",
          "birth_date",
          "citizenship",
          "legal_status",
          "passport_series",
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
          "vnzh_decision_number",
          "vnzh_is_indefinite",
          "vnzh_expiry_date",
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
          "notes",
          "status",
          "visa_number",
          "visa_expiry_date",
          "migration_registration_date",
          "insurance_policy",
          "insurance_expiry_date",
          "medical_book_number",
          "medical_book_expiry"}},
        {"employment_records",
         {"id", "employee_id", "employer_id", "location_id", "position", "contract_type", "hire_date",
          "termination_date", "salary", "schedule", "contract_number", "contract_date", "status",
          "need_hire_notification", "need_termination_notification", "hire_notification_sent_date",
          "termination_notification_sent_date", "comment", "created_at", "updated_at"}},
        {"deadlines",
         {"id", "employee_id", "employment_record_id", "deadline_type", "source_field", "expiration_date",
          "reminder_date_1", "reminder_date_2", "status", "priority", "comment", "created_at", "updated_at"}},
        {"attachments",
         {"id", "employee_id", "attachment_type", "file_name", "original_file_name", "file_path", "mime_type",
          "added_at", "comment", "document_kind", "source_kind", "obtained_at", "is_primary_photo"}},
        {"field_settings",
         {"id", "entity_name", "field_name", "is_required", "is_read_only", "is_visible", "display_order",
          "is_computed", "updated_at"}},
        {"field_verifications",
         {"id", "employee_id", "field_name", "field_value", "verification_status", "verification_source",
          "verification_result_text", "verified_at", "is_live", "is_assisted", "raw_reference", "details_json",
          "is_current", "created_at", "updated_at"}},
        {"document_templates",
         {"id", "name", "document_type", "file_path", "status", "template_code", "template_name", "source_scope",
          "file_name", "is_custom", "is_active", "created_at", "updated_at"}},
        {"generated_documents",
         {"id", "document_type", "employee_id", "employer_id", "employment_record_id", "generated_at",
          "template_version", "file_path", "status"}},
        {"patent_workflows",
         {"id", "employee_id", "employer_id", "employment_record_id", "workflow_type", "workflow_status",
          "created_at", "updated_at", "notes"}},
        {"patent_workflow_items",
         {"id", "workflow_id", "item_code", "item_title", "item_group", "is_required", "readiness_status",
          "item_status", "generated_document_id", "due_date", "notes", "created_at", "updated_at"}},
        {"shift_entries",
         {"id", "employee_id", "employment_record_id", "employer_id", "location_id", "shift_date", "shift_count",
          "hours_worked", "pay_mode", "rate", "calculated_amount", "manual_amount", "comment", "created_at",
          "updated_at"}},
        {"payroll_adjustments",
         {"id", "employee_id", "employment_record_id", "employer_id", "adjustment_date", "adjustment_type", "amount",
          "comment", "linked_debt_id", "created_at", "updated_at"}},
        {"employee_debts",
         {"id", "employee_id", "employer_id", "debt_title", "debt_type", "start_date", "original_amount",
          "repaid_amount", "remaining_amount", "status", "comment", "created_at", "updated_at"}},
        {"payout_registers",
         {"id", "employer_id", "period_start", "period_end", "register_title", "status", "created_at", "updated_at",
          "comment"}},
        {"payout_items",
         {"id", "payout_register_id", "employee_id", "employment_record_id", "accrued_total", "deductions_total",
          "debt_balance_snapshot", "payable_amount", "paid_amount", "remaining_unpaid_amount", "payment_status",
          "payment_date", "payment_method", "comment", "created_at", "updated_at"}},
    };
    return catalogue;
}

// Comparing sets ignores column order, which differs between a new table and an older one: SQLite
// puts added columns at the end.
QSet<QString> to_set(const QStringList &list) { return QSet<QString>(list.cbegin(), list.cend()); }

QStringList user_tables(SqliteConnection &db) {
    QStringList names;
    // The name filter leaves out SQLite's own tables, such as sqlite_sequence, which appears as
    // soon as a table uses AUTOINCREMENT.
    for (const Record &row :
         db.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"))
        names.append(row.value("name").toString());
    return names;
}

qint64 count(SqliteConnection &db, const QString &table) {
    // SQLite cannot bind a table name as a parameter, so it is joined into the statement. Callers
    // pass literals or names read from sqlite_master.
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
}

// A text without an offset is read as local time.
QDateTime at(const QString &text) { return QDateTime::fromString(text, Qt::ISODate); }

} // namespace

class InitDbTest : public SandboxTest {
protected:
    // Also the file the program picks by itself in the sandbox, so tests may call
    // initialize_database() without a path and still look here.
    QString db_path() const { return working_root() + QStringLiteral("/data/stavlen.db"); }

    // A connection without the program's policy, to lay down files as older versions left them.
    SqliteConnection raw(const QString &path) {
        // SQLite creates a missing file but not a missing folder.
        QDir().mkpath(QFileInfo(path).absolutePath());
        return SqliteConnection::open(path);
    }

    void pin_clock(const QString &text) {
        const QDateTime moment = at(text);
        // The lambda holds its own copy of the moment, since the clock is read long after this
        // method has returned. A later call replaces the clock, which is how a test moves on to
        // another day.
        set_clock_for_tests([moment] { return moment; });
    }
};

TEST_F(InitDbTest, NewFileGetsEveryTableColumnAndBothSeeds) {
    // With the clock standing still, stamps written by this run can be compared exactly.
    pin_clock("2024-03-07T14:05:09");
    initialize_database(db_path());
    SqliteConnection db = open_database(db_path());

    EXPECT_EQ(to_set(user_tables(db)), to_set(expected_catalogue().keys()));
    // The number is written apart from the catalogue, so a table dropped from both the schema and
    // the catalogue still fails here.
    EXPECT_EQ(user_tables(db).size(), 18);
    for (auto it = expected_catalogue().cbegin(); it != expected_catalogue().cend(); ++it)
        EXPECT_EQ(to_set(db.table_columns(it.key())), to_set(it.value())) << it.key().toStdString();

    // An upgrade that named a column the catalogue lacks would add a stray column to older files.
    for (const TableUpgrade &upgrade : column_upgrades()) {
        // Stops at an unknown table: value() would return an empty list for it, and every one of
        // its columns would be reported as missing.
        ASSERT_TRUE(expected_catalogue().contains(upgrade.table)) << upgrade.table.toStdString();
        for (const ColumnUpgrade &column : upgrade.columns)
            EXPECT_TRUE(expected_catalogue().value(upgrade.table).contains(column.name))
                << upgrade.table.toStdString() << "." << column.name.toStdString();
    }
    // The loop above would also pass on an empty list of upgrades; the fixed count rules that out.
    EXPECT_EQ(column_upgrades().size(), 15);

    const RecordList settings = db.query("SELECT * FROM field_settings ORDER BY id");
    // The first check ties the table to the seed list, the second keeps the list itself from
    // shrinking unnoticed. Both must hold before the loop reads the seed by row number.
    ASSERT_EQ(settings.size(), EMPLOYEE_FIELD_SETTINGS_SEED.size());
    ASSERT_EQ(settings.size(), 19);
    for (int i = 0; i < settings.size(); ++i) {
        // Rows come in id order, so this also checks that the seed is inserted in the order of its
        // list.
        const QVariantMap &seed = EMPLOYEE_FIELD_SETTINGS_SEED.at(i);
        // Comparing as text lets integers of different types agree: an int 1 and a qint64 1 both
        // give "1".
        for (const char *key : {"entity_name", "field_name", "is_required", "is_read_only", "is_visible",
                                "display_order", "is_computed"})
            EXPECT_EQ(settings.at(i).value(key).toString(), seed.value(key).toString()) << key;
        EXPECT_EQ(settings.at(i).value("updated_at").toString(), QStringLiteral("2024-03-07T14:05:09"));
    }

    const RecordList templates = db.query("SELECT * FROM document_templates ORDER BY id");
    ASSERT_EQ(templates.size(), 17);
    for (int i = 0; i < templates.size(); ++i) {
        // Row i is compared with definition i, so the order of the definitions decides the ids in
        // a new file.
        const TemplateDefinition &definition = SYSTEM_TEMPLATE_DEFINITIONS.at(i);
        const Record &row = templates.at(i);
        EXPECT_EQ(row.value("template_code").toString(), definition.template_code);
        EXPECT_EQ(row.value("template_name").toString(), definition.template_name);
        // The name column, which older files already have, gets the same text as template_name.
        EXPECT_EQ(row.value("name").toString(), definition.template_name);
        EXPECT_EQ(row.value("document_type").toString(), definition.document_type);
        EXPECT_EQ(row.value("source_scope").toString(), definition.source_scope);
        EXPECT_EQ(row.value("file_name").toString(), definition.file_name);
        // The path is stored relative and with forward slashes. Later tests show that a row of an
        // older file can be recognised by this text alone, so its form matters beyond display.
        EXPECT_EQ(row.value("file_path").toString(), "templates/system/" + definition.file_name);
        EXPECT_EQ(row.value("is_custom").toLongLong(), 0);
        EXPECT_EQ(row.value("is_active").toLongLong(), 1);
        EXPECT_EQ(row.value("status").toString(), QStringLiteral("active"));
        EXPECT_EQ(row.value("created_at").toString(), QStringLiteral("2024-03-07T14:05:09"));
    }
}

TEST_F(InitDbTest, SecondRunKeepsRowsAndOnlyRestampsSystemTemplates) {
    // The two runs are a day apart, so the stamp on a row tells which run wrote it last.
    pin_clock("2024-03-07T10:00:00");
    initialize_database(db_path());
    {
        SqliteConnection db = open_database(db_path());
        // Stands for a choice made by the user in a seeded row. The second run may add rows that
        // are missing but must leave these two values as they are.
        db.execute("UPDATE field_settings SET is_required = 1, display_order = 5 WHERE field_name = 'patent_number'");
        db.execute("INSERT INTO settings (key, value) VALUES ('theme', 'dark')");
    }
    pin_clock("2024-03-08T11:00:00");
    initialize_database(db_path());

    SqliteConnection db = open_database(db_path());
    EXPECT_EQ(count(db, "field_settings"), 19);
    EXPECT_EQ(count(db, "document_templates"), 17);
    EXPECT_EQ(count(db, "settings"), 1);
    const Record patent = *db.query_one("SELECT * FROM field_settings WHERE field_name = 'patent_number'");
    EXPECT_EQ(patent.value("is_required").toLongLong(), 1);
    EXPECT_EQ(patent.value("display_order").toLongLong(), 5);
    // The direct update above did not touch the stamp, so the first run's time here means that the
    // second run did not write to this row.
    EXPECT_EQ(patent.value("updated_at").toString(), QStringLiteral("2024-03-07T10:00:00"));
    // The same for the whole table: no row carries another stamp, so the seed does not rewrite
    // rows with equal values either.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM field_settings WHERE updated_at <> '2024-03-07T10:00:00'").toLongLong(), 0);

    // Ids 1 to 17 together with the first run's created_at mean that the templates were updated in
    // place. Deleting and inserting them again would have given created_at the second day.
    EXPECT_EQ(db.scalar("SELECT MIN(id) || '-' || MAX(id) FROM document_templates").toString(), QStringLiteral("1-17"));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM document_templates WHERE updated_at = '2024-03-08T11:00:00' "
                        "AND created_at = '2024-03-07T10:00:00'")
                  .toLongLong(),
              17);
}

TEST_F(InitDbTest, SeedAdoptsOldTemplateRowsAndKeepsTheUsersSwitch) {
    // This run only supplies the schema. Its 17 templates are deleted next and replaced by three
    // rows that differ in what the seed can recognise them by: a file name, a path, or a code on a
    // custom row.
    initialize_database(db_path());
    {
        SqliteConnection db = open_database(db_path());
        db.execute("DELETE FROM document_templates");
        // An old row known only by its file name, switched off by the user.
        db.execute("INSERT INTO document_templates (id, name, document_type, file_path, status, template_code, "
                   "file_name, is_custom, is_active) VALUES (40, 'Карточка', 'Старый тип', 'old/place.docx', 'active', "
                   "'', 'employee_card.docx', 0, 0)");
        // Known only by its path, with a status text that disagrees with its flag.
        db.execute("INSERT INTO document_templates (id, name, file_path, status, is_custom, is_active) "
                   "VALUES (41, 'Анкета', 'templates/system/employee_questionnaire.docx', 'inactive', 0, 1)");
        // The user's own template of the same code is never touched.
        db.execute("INSERT INTO document_templates (id, name, document_type, file_path, status, template_code, "
                   "template_name, file_name, is_custom, is_active) VALUES (42, 'Моя сводка', 'Мой тип', "
                   "'templates/custom/employment_summary.docx', 'active', 'employment_summary', 'Моя сводка', "
                   "'employment_summary.docx', 1, 1)");
    }
    initialize_database(db_path());

    SqliteConnection db = open_database(db_path());
    EXPECT_EQ(count(db, "document_templates"), 18); // 15 inserted, 2 adopted, 1 custom
    // Row 40 had an empty code and a path that matched nothing, so its file name was the only link
    // to the definition. It keeps its id, while name, document type and path are overwritten from
    // the definition.
    const Record card = *db.query_one("SELECT * FROM document_templates WHERE id = 40");
    EXPECT_EQ(card.value("template_code").toString(), QStringLiteral("employee_card"));
    EXPECT_EQ(card.value("name").toString(), QStringLiteral("Карточка работника"));
    EXPECT_EQ(card.value("document_type").toString(), QStringLiteral("Карточка работника"));
    EXPECT_EQ(card.value("file_path").toString(), QStringLiteral("templates/system/employee_card.docx"));
    // The switch is the one thing taken over from the old row: is_active stays 0, and the status
    // text, which said 'active', is brought into line with it.
    EXPECT_EQ(card.value("is_active").toLongLong(), 0);
    EXPECT_EQ(card.value("status").toString(), QStringLiteral("inactive"));

    const Record questionnaire = *db.query_one("SELECT * FROM document_templates WHERE id = 41");
    // Row 41 had neither code nor file name; both are filled in once its path has matched.
    EXPECT_EQ(questionnaire.value("template_code").toString(), QStringLiteral("employee_questionnaire"));
    EXPECT_EQ(questionnaire.value("file_name").toString(), QStringLiteral("employee_questionnaire.docx"));
    // The flag decides here as well, in the other direction: is_active 1 turns the status
    // 'inactive' into 'active'.
    EXPECT_EQ(questionnaire.value("is_active").toLongLong(), 1);
    EXPECT_EQ(questionnaire.value("status").toString(), QStringLiteral("active"));

    const Record custom = *db.query_one("SELECT * FROM document_templates WHERE id = 42");
    EXPECT_EQ(custom.value("name").toString(), QStringLiteral("Моя сводка"));
    EXPECT_EQ(custom.value("document_type").toString(), QStringLiteral("Мой тип"));
    // The custom row was inserted without a stamp, so a missing value here shows that the seed
    // wrote nothing to it.
    EXPECT_FALSE(custom.value("updated_at").isValid());
    // A custom row does not take the place of the system template with the same code: one system
    // row is added beside it.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM document_templates WHERE template_code = 'employment_summary' "
                        "AND is_custom = 0")
                  .toLongLong(),
              1);
}

TEST_F(InitDbTest, OlderDatabaseGetsMissingColumnsAndKeepsItsRows) {
    {
        SqliteConnection db = raw(db_path());
        // Five tables in an older shape, each with rows, so the upgrade has to add columns to
        // filled tables. The first employee gets id 1, the number both verification rows use.
        db.exec_script(R"(
            CREATE TABLE employees (id INTEGER PRIMARY KEY AUTOINCREMENT, last_name TEXT, first_name TEXT,
                                    middle_name TEXT, birth_date TEXT, citizenship TEXT, legal_status TEXT,
                                    notes TEXT, status TEXT);
            INSERT INTO employees (last_name, first_name, status) VALUES ('Иванов', 'Пётр', 'Активный');
            INSERT INTO employees (last_name, first_name, status) VALUES ('Smith', 'John', 'Архив');
            CREATE TABLE field_verifications (id INTEGER PRIMARY KEY AUTOINCREMENT, employee_id INTEGER NOT NULL,
                                              field_name TEXT NOT NULL, field_value TEXT);
            INSERT INTO field_verifications (employee_id, field_name, field_value) VALUES (1, 'inn', '7700');
            INSERT INTO field_verifications (employee_id, field_name, field_value) VALUES (1, 'inn', '7701');
            -- No employee_id yet: an index on it must wait for the upgrade.
            CREATE TABLE deadlines (id INTEGER PRIMARY KEY AUTOINCREMENT, expiration_date TEXT);
            INSERT INTO deadlines (expiration_date) VALUES ('2024-05-01');
            CREATE TABLE document_templates (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, document_type TEXT,
                                             file_path TEXT, status TEXT);
            INSERT INTO document_templates (name, document_type, file_path, status)
                VALUES ('Старая карточка', 'Карточка', 'templates/system/employee_card.docx', 'active');
            -- Made without the unique pair, and holding a repeated one.
            CREATE TABLE field_settings (id INTEGER PRIMARY KEY AUTOINCREMENT, entity_name TEXT, field_name TEXT,
                                         is_visible INTEGER);
            INSERT INTO field_settings (entity_name, field_name, is_visible) VALUES ('employee', 'passport_series', 0);
            INSERT INTO field_settings (entity_name, field_name, is_visible) VALUES ('employee', 'passport_series', 1);
        )");
    }
    initialize_database(db_path());
    // The second run meets a file that is already upgraded: it must not stumble over columns that
    // now exist, nor seed anything twice.
    initialize_database(db_path());

    SqliteConnection db = open_database(db_path());
    EXPECT_EQ(user_tables(db).size(), 18);
    // An upgraded file has to end with the same columns as a new one, so both are held against the
    // same catalogue.
    for (auto it = expected_catalogue().cbegin(); it != expected_catalogue().cend(); ++it)
        EXPECT_EQ(to_set(db.table_columns(it.key())), to_set(it.value())) << it.key().toStdString();

    const RecordList employees = db.query("SELECT * FROM employees ORDER BY id");
    ASSERT_EQ(employees.size(), 2);
    EXPECT_EQ(employees.at(0).value("last_name").toString(), QStringLiteral("Иванов"));
    EXPECT_EQ(employees.at(1).value("status").toString(), QStringLiteral("Архив"));
    for (const Record &row : employees) {
        // Rows older than the column receive its default of 0. A column added without a default,
        // such as passport_number in the next check, has no value and reads as an invalid variant.
        EXPECT_EQ(row.value("vnzh_is_indefinite"), QVariant(qint64(0)));
        EXPECT_FALSE(row.value("passport_number").isValid());
    }

    const RecordList checks = db.query("SELECT * FROM field_verifications ORDER BY id");
    ASSERT_EQ(checks.size(), 2);
    for (const Record &row : checks) {
        // Both rows concern the same employee and field, yet both become current: the upgrade
        // gives each the default 1 and does not choose between them.
        EXPECT_EQ(row.value("is_current"), QVariant(qint64(1)));
        EXPECT_EQ(row.value("is_live"), QVariant(qint64(0)));
        EXPECT_EQ(row.value("details_json"), QVariant(QString()));
    }
    // The later row keeps its own value, so the repeated check was not merged the way a repeated
    // field setting is.
    EXPECT_EQ(checks.at(1).value("field_value").toString(), QStringLiteral("7701"));

    EXPECT_EQ(db.scalar("SELECT expiration_date FROM deadlines").toString(), QStringLiteral("2024-05-01"));
    // The old deadlines table had no employee_id, so this index can exist only if it is made after
    // the columns have been added.
    EXPECT_TRUE(db.scalar("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'idx_deadlines_employee'")
                    .isValid());

    // The old template row is adopted by path, not doubled.
    EXPECT_EQ(count(db, "document_templates"), 17);
    // The old row had only a name, a type, a path and a status. It keeps id 1 and gets its code
    // from the definition; the flags are new columns and end as active and not custom.
    const Record card = *db.query_one("SELECT * FROM document_templates WHERE id = 1");
    EXPECT_EQ(card.value("template_code").toString(), QStringLiteral("employee_card"));
    EXPECT_EQ(card.value("is_active").toLongLong(), 1);
    EXPECT_EQ(card.value("is_custom").toLongLong(), 0);
    EXPECT_EQ(card.value("status").toString(), QStringLiteral("active"));

    // The repeated pair is merged into its oldest row; two runs seed each field once.
    EXPECT_EQ(count(db, "field_settings"), 19);
    // Row 1 held is_visible 0 and row 2 held 1. The survivor keeps its own 0, so a field the user
    // had hidden does not come back into view.
    const Record series = *db.query_one("SELECT * FROM field_settings WHERE field_name = 'passport_series'");
    EXPECT_EQ(series.value("id").toLongLong(), 1);
    EXPECT_EQ(series.value("is_visible").toLongLong(), 0);
}

TEST_F(InitDbTest, FailedUpgradeKeepsEarlierColumnsAndSeedsNothing) {
    {
        SqliteConnection db = raw(db_path());
        // SQLite cannot add a NOT NULL column without a default to a table that holds rows, so the
        // single item inserted here is what makes the upgrade fail.
        db.exec_script(R"(
            CREATE TABLE employees (id INTEGER PRIMARY KEY AUTOINCREMENT, last_name TEXT, notes TEXT, status TEXT);
            -- A required column that cannot be added to rows that exist without it.
            CREATE TABLE patent_workflow_items (id INTEGER PRIMARY KEY AUTOINCREMENT, item_code TEXT);
            INSERT INTO patent_workflow_items (item_code) VALUES ('passport');
        )");
    }
    EXPECT_THROW(initialize_database(db_path()), DatabaseError);

    SqliteConnection db = open_database(db_path());
    // The file started with 2 tables and has all 18 after the error, so the missing tables are
    // created before the failing upgrade and are not taken back.
    EXPECT_EQ(user_tables(db).size(), 18);
    // The employees table is upgraded before the failing one and keeps its new columns: the steps
    // do not form one transaction that is undone as a whole.
    EXPECT_TRUE(db.table_columns("employees").contains("vnzh_is_indefinite"));
    // Seeding comes after the upgrades, so an error there leaves both seeded tables empty.
    EXPECT_EQ(count(db, "field_settings"), 0);
    EXPECT_EQ(count(db, "document_templates"), 0);
}

TEST_F(InitDbTest, ConnectionsEnforceReferencesAndKeepTheJournalOnDisk) {
    {
        // A file some other tool left in WAL mode.
        SqliteConnection db = raw(db_path());
        // WAL mode is recorded in the file itself, so it outlasts this connection and is what the
        // next one finds.
        EXPECT_EQ(db.scalar("PRAGMA journal_mode = WAL").toString(), QStringLiteral("wal"));
    }
    initialize_database();
    SqliteConnection db = get_connection();
    // In this mode SQLite keeps the journal file after a commit and overwrites its header, instead
    // of deleting the file.
    EXPECT_EQ(db.scalar("PRAGMA journal_mode").toString(), QStringLiteral("persist"));
    // This setting belongs to a connection and is not stored in the file, so each new connection
    // has to switch it on; without it the deletes refused in the tests below would go through.
    EXPECT_EQ(db.scalar("PRAGMA foreign_keys").toLongLong(), 1);
    // Leaving WAL mode also removes its side file, so the database is whole without a second file
    // holding committed pages.
    EXPECT_FALSE(QFileInfo::exists(db_path() + "-wal"));

    // The journal a commit leaves behind is never played back: a copy of the file alone, and
    // a copy taken together with that journal, both hold what was committed.
    db.exec_script(QStringLiteral("CREATE TABLE probe (x); INSERT INTO probe VALUES (1);"));
    // Without a journal on disk the second copy would be no different from the first and would
    // prove nothing.
    ASSERT_TRUE(QFileInfo::exists(db_path() + "-journal"));
    const QString folder = QFileInfo(db_path()).absolutePath();
    ASSERT_TRUE(QFile::copy(db_path(), folder + QStringLiteral("/alone.db")));
    ASSERT_TRUE(QFile::copy(db_path(), folder + QStringLiteral("/with_journal.db")));
    // SQLite looks for a journal under the full name of the database plus "-journal". Under
    // another name the copy would be ignored and the case would test nothing.
    ASSERT_TRUE(QFile::copy(db_path() + "-journal", folder + QStringLiteral("/with_journal.db-journal")));
    for (const char *copy : {"/alone.db", "/with_journal.db"})
        EXPECT_EQ(raw(folder + QLatin1String(copy)).scalar("SELECT count(*) FROM probe").toLongLong(), 1) << copy;

    // A large transaction leaves no large journal behind.
    db.exec_script(QStringLiteral("BEGIN; CREATE TABLE bulk (b); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                  "SELECT i + 1 FROM n WHERE i < 3000) INSERT INTO bulk SELECT randomblob(1000) "
                                  "FROM n; COMMIT; BEGIN; DELETE FROM bulk; COMMIT;"));
    // 1 << 20 is 1 MiB, well below the 3000 rows of 1000 bytes that the script writes and deletes.
    // In persist mode a journal keeps the size it grew to unless a size limit cuts it back.
    EXPECT_LE(QFileInfo(db_path() + "-journal").size(), 1 << 20);
}

TEST_F(InitDbTest, LiveDatabasePathFollowsTheOverride) {
    const QString working_db = get_live_database_path();
    EXPECT_EQ(working_db, canonical_path(db_path()));
    EXPECT_TRUE(QFileInfo(QFileInfo(working_db).absolutePath()).isDir());
    // Looking up the path does not create the file; that is left to initialize_database.
    EXPECT_FALSE(QFileInfo::exists(working_db));

    const QString other = sandbox() + QStringLiteral("/elsewhere/live.db");
    // The path was already looked up once above, so the next check also shows that the variable is
    // read again and not remembered from the first call.
    set_env("STAVLEN_DB_PATH", other);
    EXPECT_EQ(get_live_database_path(), canonical_path(other));
    // For an overridden path the lookup does not even create the folder.
    EXPECT_FALSE(QFileInfo::exists(sandbox() + QStringLiteral("/elsewhere")));
    // Opening a database that does not exist is an error here, where plain SQLite would make an
    // empty file without any tables.
    EXPECT_THROW(get_connection(), DatabaseError);

    // Creates the missing folder as well as the file, which the lookup and the failed connection
    // did not.
    initialize_database();
    EXPECT_TRUE(QFileInfo::exists(other));
    {
        SqliteConnection db = get_connection();
        EXPECT_EQ(count(db, "document_templates"), 17);
    }
    // The whole run went to the other file, and nothing was made at the default place along the
    // way.
    EXPECT_FALSE(QFileInfo::exists(working_db));
}

class ReferencesTest : public InitDbTest {
protected:
    void SetUp() override {
        // The inherited set-up has to be finished before a database is made in its folders.
        InitDbTest::SetUp();
        initialize_database();
        SqliteConnection db = get_connection();
        // Employment 1 ties employee 1, employer 1 and location 1 together. Employee 2 and
        // location 2 are named by nothing, and employer 2 only by location 1 as its proposed
        // employer, so the tests can give them a single child row of their own choice.
        db.exec_script(R"(
            INSERT INTO employees (id, last_name, status) VALUES (1, 'Иванов', 'Активный');
            INSERT INTO employees (id, last_name, status) VALUES (2, 'Петров', 'Активный');
            INSERT INTO employers (id, short_name) VALUES (1, 'ООО Ромашка');
            INSERT INTO employers (id, short_name) VALUES (2, 'ИП Свободный');
            INSERT INTO locations (id, name, default_employer_id) VALUES (1, 'Склад', 2);
            INSERT INTO locations (id, name) VALUES (2, 'Офис');
            INSERT INTO employment_records (id, employee_id, employer_id, location_id) VALUES (1, 1, 1, 1);
        )");
    }

    // Counts every table, so one comparison shows rows lost or added anywhere, also in tables a
    // test does not mention. A changed value inside a row does not show.
    QMap<QString, qint64> counts(SqliteConnection &db) {
        QMap<QString, qint64> result;
        for (const QString &table : user_tables(db))
            result.insert(table, count(db, table));
        return result;
    }
};

TEST_F(ReferencesTest, DeleteOfARowThatBusinessRowsNameIsRefusedAndChangesNothing) {
    struct Case {
        const char *label;
        const char *child;  // inserted before the delete; empty for the rows laid down in SetUp
        const char *remove; // the delete that must be refused
    };
    // In each case the row to be deleted is held by one row alone, so the refusal can come only
    // from the reference the label names. The shift on location 2, for example, belongs to
    // employee 1, but only the location is deleted.
    const Case cases[] = {
        {"employee of an employment", "", "DELETE FROM employees WHERE id = 1"},
        {"employer of an employment", "", "DELETE FROM employers WHERE id = 1"},
        {"location of an employment", "", "DELETE FROM locations WHERE id = 1"},
        {"employee of an attachment", "INSERT INTO attachments (employee_id, file_name) VALUES (2, 'a.pdf')",
         "DELETE FROM employees WHERE id = 2"},
        {"employee of a workflow", "INSERT INTO patent_workflows (employee_id) VALUES (2)",
         "DELETE FROM employees WHERE id = 2"},
        {"employer of a workflow", "INSERT INTO patent_workflows (employee_id, employer_id) VALUES (1, 2)",
         "DELETE FROM employers WHERE id = 2"},
        {"employee of a shift", "INSERT INTO shift_entries (employee_id) VALUES (2)",
         "DELETE FROM employees WHERE id = 2"},
        {"employment of a shift", "INSERT INTO shift_entries (employee_id, employment_record_id) VALUES (1, 1)",
         "DELETE FROM employment_records WHERE id = 1"},
        {"location of a shift", "INSERT INTO shift_entries (employee_id, location_id) VALUES (1, 2)",
         "DELETE FROM locations WHERE id = 2"},
        {"employee of an adjustment", "INSERT INTO payroll_adjustments (employee_id) VALUES (2)",
         "DELETE FROM employees WHERE id = 2"},
        {"employment of an adjustment",
         "INSERT INTO payroll_adjustments (employee_id, employment_record_id) VALUES (1, 1)",
         "DELETE FROM employment_records WHERE id = 1"},
        {"employee of a debt", "INSERT INTO employee_debts (employee_id) VALUES (2)",
         "DELETE FROM employees WHERE id = 2"},
        {"employer of a register", "INSERT INTO payout_registers (employer_id) VALUES (2)",
         "DELETE FROM employers WHERE id = 2"},
        {"employee of a payout item",
         "INSERT INTO payout_registers (id, employer_id) VALUES (7, 1);"
         "INSERT INTO payout_items (payout_register_id, employee_id) VALUES (7, 2)",
         "DELETE FROM employees WHERE id = 2"},
        {"register of its items",
         "INSERT INTO payout_registers (id, employer_id) VALUES (7, 1);"
         "INSERT INTO payout_items (payout_register_id, employee_id) VALUES (7, 1)",
         "DELETE FROM payout_registers WHERE id = 7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SqliteConnection db = get_connection();
        // The roll-back is also what lets two cases insert a register with id 7.
        SqliteTransaction outer(db); // undone after each case
        db.exec_script(QString::fromUtf8(c.child));
        // Counted after the child row is in, so the comparison covers the refused delete and
        // nothing else.
        const auto before = counts(db);
        // The integrity error is asked for by its own type, so a mistyped table name would fail
        // the case and not pass as a refusal.
        EXPECT_THROW(db.execute(QString::fromUtf8(c.remove)), DatabaseIntegrityError);
        EXPECT_EQ(counts(db), before);
    }
}

TEST_F(ReferencesTest, RefusedDeleteInATransactionLeavesEveryTableAsItWas) {
    SqliteConnection db = get_connection();
    const auto before = counts(db);
    // A try block is used because the message is examined too. The transaction lives inside it, so
    // it is rolled back while the exception leaves the block, before the catch part and the counts
    // below run.
    try {
        SqliteTransaction tx(db);
        db.execute("UPDATE locations SET default_employer_id = NULL WHERE default_employer_id = ?", {1});
        db.execute("DELETE FROM employers WHERE id = ?", {1});
        tx.commit();
        // Without this line a delete that went through would skip the catch part, and with it the
        // check of the message.
        FAIL() << "the delete went through";
    } catch (const DatabaseIntegrityError &error) {
        // Confirms that the refusal came from a reference and not from another constraint, such as
        // a unique or a required column.
        EXPECT_TRUE(error.message().contains("FOREIGN KEY")) << error.message().toStdString();
    }
    EXPECT_EQ(counts(db), before);
    EXPECT_EQ(db.scalar("SELECT default_employer_id FROM locations WHERE id = 1").toLongLong(), 2);
}

TEST_F(ReferencesTest, DerivedRowsGoWithTheEmployeeAndHistoryStays) {
    SqliteConnection db = get_connection();
    // Employee 2 gets two deadlines and two verifications, employee 1 one of each, so a delete
    // that takes too much or too little shows in the counts. The number 99 names no employment and
    // no document: with references enforced, those rows can be inserted only because their columns
    // carry none.
    db.exec_script(R"(
        INSERT INTO deadlines (employee_id, deadline_type, source_field) VALUES (2, 'Патент', 'patent_expiry_date');
        INSERT INTO deadlines (employee_id, deadline_type) VALUES (2, 'Ручной');
        INSERT INTO deadlines (employee_id, deadline_type) VALUES (1, 'Чужой');
        INSERT INTO field_verifications (employee_id, field_name, is_current) VALUES (2, 'inn', 0);
        INSERT INTO field_verifications (employee_id, field_name) VALUES (2, 'inn');
        INSERT INTO field_verifications (employee_id, field_name) VALUES (1, 'inn');
        INSERT INTO generated_documents (document_type, employee_id, employer_id, employment_record_id)
            VALUES ('Карточка работника', 2, 2, 99);
        INSERT INTO patent_workflows (id, employee_id, employment_record_id) VALUES (5, 1, 99);
        INSERT INTO patent_workflow_items (workflow_id, item_code, generated_document_id) VALUES (5, 'x', 99);
    )");

    // Employee 2 has no employment, shift or other business row, so nothing refuses this delete.
    db.execute("DELETE FROM employees WHERE id = ?", {2});
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM deadlines WHERE employee_id = 2").toLongLong(), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM field_verifications WHERE employee_id = 2").toLongLong(), 0);
    // The row left in each table is the one of employee 1.
    EXPECT_EQ(count(db, "deadlines"), 1);
    EXPECT_EQ(count(db, "field_verifications"), 1);
    // The generated document still carries the number of the deleted employee: it neither blocked
    // the delete nor went with it.
    EXPECT_EQ(db.scalar("SELECT employee_id FROM generated_documents").toLongLong(), 2);

    // No reference from a location's proposed employer: the employer goes, the dangling id stays.
    db.execute("DELETE FROM employers WHERE id = ?", {2});
    // The generated document names employer 2 as well, and that did not hold the delete back
    // either.
    EXPECT_EQ(db.scalar("SELECT default_employer_id FROM locations WHERE id = 1").toLongLong(), 2);

    // A manual deadline outlives the employment it was tied to.
    db.execute("INSERT INTO deadlines (employee_id, employment_record_id, deadline_type) VALUES (1, 1, 'Договор')");
    db.execute("DELETE FROM shift_entries");
    db.execute("DELETE FROM employment_records WHERE id = ?", {1});
    const Record contract = *db.query_one("SELECT * FROM deadlines WHERE deadline_type = 'Договор'");
    // Deleting an employment empties the link and keeps the deadline, whereas deleting an employee
    // takes the deadlines along. The row still belongs to employee 1, so it remains reachable.
    EXPECT_FALSE(contract.value("employment_record_id").isValid());
}
