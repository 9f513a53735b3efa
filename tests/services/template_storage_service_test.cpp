/*
 * Runs the template storage service against a sandboxed working folder and a real SQLite database.
 * A preparation creates the folders, writes the system template files and then syncs the
 * document_templates rows with the catalogue and the custom folder. The tests disturb files or
 * rows directly, call the service again and read the result back through the repository or plain
 * SQL. Time is pinned, so the updated_at stamp of a row shows which call last wrote it. The
 * service object remembers earlier successful work, so the order of calls within a test matters.
 */
#include "services/template_storage_service.h"

#include "database/connection.h"
#include "database/init_db.h"
#include "database/sqlite_db.h"
#include "errors.h"
#include "platform/docx_document.h"
#include "repositories/document_template_repository.h"
#include "services/storage_paths.h"
#include "services/system_template_expectations.h"
#include "services/system_template_maintenance.h"
#include "services/template_catalog.h"
#include "services/time_utils.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened gives the same empty result as an empty one, so comparing two
// results proves something only when one is known to have content.
QByteArray read_bytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs it. A failed open ends just this helper and the calling
// test runs on, with the failure recorded. Missing parent folders are created first, and empty
// bytes leave a file of length zero.
void write_bytes(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Labels a row in failure messages as code/is_custom, for example employee_card/0 for the system
// row, since one code can have both a system and a custom row.
std::string s(const Record &row) {
    return (row.value("template_code").toString() + u'/' + row.value("is_custom").toString()).toStdString();
}

// Time stands still until the next call. The lambda holds its own copy of the moment, because the
// local variable is gone by the time the clock is read.
void pin_clock(const QString &stamp) {
    const QDateTime at = QDateTime::fromString(stamp, Qt::ISODate);
    set_clock_for_tests([at] { return at; });
}

// Each test gets a new fixture object, so the service starts without memory of what another test
// prepared.
class TemplateStorageServiceTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // The clock is pinned before the database is set up, so the seeded rows carry 10:00 and
        // later writes can be told apart from them.
        pin_clock(u"2024-03-07T10:00:00"_s);
        initialize_database();
    }

    // The condition is pasted into the SQL as it stands, and values belong in params as ? marks.
    // The default 1 matches all rows. The connection is opened per call, so it follows a change of
    // working folder.
    static RecordList rows(const QString &where = u"1"_s, const QVariantList &params = {}) {
        SqliteConnection db = get_connection();
        return db.query(u"SELECT * FROM document_templates WHERE "_s + where + u" ORDER BY id"_s, params);
    }

    // Changes the table without going through the service or the repository, which is how the
    // tests imitate edits the service has not seen.
    static void exec(const QString &sql, const QVariantList &params = {}) {
        SqliteConnection db = get_connection();
        db.execute(sql, params);
    }

    // The root is asked for on each call, so these paths move along when a test switches the
    // working folder.
    QString custom_file(const QString &name) const { return working_root() + u"/templates/custom/"_s + name; }
    QString system_file(const QString &name) const { return working_root() + u"/templates/system/"_s + name; }

    TemplateStorageService service;
    DocumentTemplateRepository repo;
};

TEST_F(TemplateStorageServiceTest, PreparationMakesFoldersTemplatesAndSystemRows) {
    // An hour and a half after the seeding, so created_at (10:00) and updated_at (11:30) must
    // differ if the sync updates the seeded rows instead of replacing them.
    pin_clock(u"2024-03-07T11:30:00"_s);
    service.ensure_storage_ready();

    for (const QString &folder : {u"templates"_s, u"templates/system"_s, u"templates/custom"_s, u"exports"_s})
        EXPECT_TRUE(QFileInfo(working_root() + u'/' + folder).isDir()) << folder.toStdString();
    // More files than catalogue rows: the folder holds 21 templates while the registry gets 17
    // system rows, so neither number can be derived from the other.
    EXPECT_EQ(QDir(working_root() + u"/templates/system"_s).entryList(QDir::Files).size(), 21);

    const RecordList all = rows();
    ASSERT_EQ(all.size(), SYSTEM_TEMPLATE_DEFINITIONS.size()) << "one system row per entry, no stub rows";
    for (const TemplateDefinition &d : SYSTEM_TEMPLATE_DEFINITIONS) {
        SCOPED_TRACE(d.template_code.toStdString());
        const std::optional<Record> row = repo.get_by_code(d.template_code, false);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->value("template_name").toString(), d.template_name);
        EXPECT_EQ(row->value("document_type").toString(), d.document_type);
        EXPECT_EQ(row->value("source_scope").toString(), d.source_scope);
        EXPECT_EQ(row->value("file_name").toString(), d.file_name);
        // The path is stored relative to the working folder, not as a full path.
        EXPECT_EQ(row->value("file_path").toString(), u"templates/system/"_s + d.file_name);
        EXPECT_EQ(row->value("is_active").toInt(), 1);
        EXPECT_EQ(row->value("status").toString(), u"active"_s);
        EXPECT_EQ(row->value("created_at").toString(), u"2024-03-07T10:00:00"_s) << "the seeded row keeps it";
        EXPECT_EQ(row->value("updated_at").toString(), u"2024-03-07T11:30:00"_s);
        // The custom folder is still empty, so no code may have a custom row, not even an inactive
        // one.
        EXPECT_FALSE(repo.get_by_code(d.template_code, true));
    }
}

TEST_F(TemplateStorageServiceTest, SyncFollowsTheCustomFolder) {
    service.ensure_storage_ready();
    const QString card = u"employee_card"_s;

    // A copy placed by the user becomes the active custom row.
    ASSERT_TRUE(QFile::copy(system_file(u"employee_card.docx"_s), custom_file(u"employee_card.docx"_s)));
    write_bytes(custom_file(u"unknown_form.docx"_s), "not ours");
    pin_clock(u"2024-03-08T09:00:00"_s);
    service.ensure_storage_ready();
    std::optional<Record> custom = repo.get_active_by_code(card, true);
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->value("file_path").toString(), u"templates/custom/employee_card.docx"_s);
    EXPECT_EQ(custom->value("template_name").toString(), u"Карточка работника"_s);
    EXPECT_EQ(custom->value("created_at").toString(), u"2024-03-08T09:00:00"_s);
    // Kept to show later that switching the row off and on reuses it instead of deleting and
    // inserting.
    const qint64 custom_id = custom->value("id").toLongLong();
    EXPECT_EQ(rows(u"is_custom = 1"_s).size(), 1) << "a file of no catalogue name gets no row";

    // Removed again: the row stays, switched off, its time stamp unchanged.
    ASSERT_TRUE(QFile::remove(custom_file(u"employee_card.docx"_s)));
    // The clock moves although no row should be stamped: if switching off touched updated_at, the
    // check below would find the 9th instead of the 8th.
    pin_clock(u"2024-03-09T09:00:00"_s);
    service.sync_registry();
    EXPECT_FALSE(repo.get_active_by_code(card, true));
    custom = repo.get_by_code(card, true);
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->value("id").toLongLong(), custom_id);
    EXPECT_EQ(custom->value("is_active").toInt(), 0);
    EXPECT_EQ(custom->value("status").toString(), u"inactive"_s);
    EXPECT_EQ(custom->value("updated_at").toString(), u"2024-03-08T09:00:00"_s);

    // Back again: the same row is active again.
    ASSERT_TRUE(QFile::copy(system_file(u"employee_card.docx"_s), custom_file(u"employee_card.docx"_s)));
    // The clock still stands on the 9th, so reactivating the row moves its stamp from the 8th to
    // the 9th, unlike switching it off.
    service.sync_registry();
    custom = repo.get_active_by_code(card, true);
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->value("id").toLongLong(), custom_id);
    EXPECT_EQ(custom->value("updated_at").toString(), u"2024-03-09T09:00:00"_s);

    // A folder of the template's name is no template.
    ASSERT_TRUE(QFile::remove(custom_file(u"employee_card.docx"_s)));
    // The file must be removed first, as a folder cannot be created over it. The sync then has to
    // test for a regular file, since a mere existence check would accept this folder.
    ASSERT_TRUE(QDir().mkpath(custom_file(u"employee_card.docx"_s)));
    service.sync_registry();
    EXPECT_FALSE(repo.get_active_by_code(card, true));
}

TEST_F(TemplateStorageServiceTest, SyncSwitchesSystemRowsOnAgainAndLeavesOtherCodesAlone) {
    service.ensure_storage_ready();
    repo.set_active_by_code(u"labor_contract_foreign_worker"_s, false, false);
    // A code outside the catalogue, inactive and with an old stamp, so that either a reactivation
    // or a mere rewrite by the sync would show.
    exec(u"INSERT INTO document_templates (template_code, template_name, name, is_custom, is_active, status,"
         " updated_at) VALUES ('retired_form', 'Старая форма', 'Старая форма', 0, 0, 'inactive', '2020-01-01T00:00:00')"_s);

    service.sync_registry();

    const std::optional<Record> contract = repo.get_active_by_code(u"labor_contract_foreign_worker"_s, false);
    ASSERT_TRUE(contract);
    EXPECT_EQ(contract->value("status").toString(), u"active"_s);
    const RecordList retired = rows(u"template_code = 'retired_form'"_s);
    ASSERT_EQ(retired.size(), 1);
    EXPECT_EQ(retired[0].value("is_active").toInt(), 0);
    EXPECT_EQ(retired[0].value("updated_at").toString(), u"2020-01-01T00:00:00"_s);
}

// A preparation after one that found everything in order writes nothing; a row changed or
// removed behind the service's back is put right by the next one, as a new service would.
TEST_F(TemplateStorageServiceTest, ARepeatedPreparationWritesOnlyWhatChanged) {
    pin_clock(u"2024-03-07T11:30:00"_s);
    service.ensure_storage_ready();
    // If the second preparation wrote a row, that row would show 12:00 instead of 11:30.
    pin_clock(u"2024-03-07T12:00:00"_s);
    service.ensure_storage_ready();
    for (const Record &row : rows())
        EXPECT_EQ(row.value("updated_at").toString(), u"2024-03-07T11:30:00"_s) << s(row);

    const QString contract = u"labor_contract_foreign_worker"_s;
    // Each statement has a single ? for the template code. None of them sets updated_at, so after
    // the first change a stamp of 12:00 can come only from the repair.
    const struct {
        const char *what;
        QString sql;
    } changes[] = {
        {"switched off", u"UPDATE document_templates SET is_active = 0, status = 'inactive' WHERE template_code = ?"_s},
        {"moved", u"UPDATE document_templates SET file_path = 'elsewhere.docx' WHERE template_code = ?"_s},
        {"renamed", u"UPDATE document_templates SET template_name = NULL, name = 'Договор' WHERE template_code = ?"_s},
        {"removed", u"DELETE FROM document_templates WHERE template_code = ?"_s},
        {"custom row switched on", u"INSERT INTO document_templates (template_code, template_name, is_custom,"
                                   " is_active, status) VALUES (?, 'Договор', 1, 1, 'active')"_s},
    };
    // The same service and table are used throughout, so each change starts from the row the
    // previous repair left. The inserted custom row has no file in the custom folder, and the
    // preparation must switch it off again.
    for (const auto &change : changes) {
        SCOPED_TRACE(change.what);
        exec(change.sql, {contract});
        service.ensure_storage_ready();
        const std::optional<Record> row = repo.get_active_by_code(contract, false);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->value("file_path").toString(), u"templates/system/labor_contract_foreign_worker.docx"_s);
        EXPECT_EQ(row->value("template_name").toString(), u"Трудовой договор с иностранным гражданином"_s);
        EXPECT_EQ(row->value("updated_at").toString(), u"2024-03-07T12:00:00"_s);
        EXPECT_FALSE(repo.get_active_by_code(contract, true));
    }

    // Another service remembers nothing: its first preparation stamps every row.
    pin_clock(u"2024-03-07T12:30:00"_s);
    // The memory of a finished preparation belongs to the service object, not to the process or
    // the database. The filter leaves out the custom row added by the last change, which stays in
    // the table switched off.
    TemplateStorageService().ensure_storage_ready();
    for (const Record &row : rows(u"is_custom = 0"_s))
        EXPECT_EQ(row.value("updated_at").toString(), u"2024-03-07T12:30:00"_s) << s(row);
}

TEST_F(TemplateStorageServiceTest, ASyncThatFailsHalfWayLeavesEveryRowAsItWas) {
    service.ensure_storage_ready();
    // RAISE(ABORT) undoes just the failing statement, so earlier updates of the same sync
    // disappear only if the whole sync runs in one transaction. The refused code is the last one
    // in the catalogue.
    exec(u"CREATE TRIGGER refuse_label BEFORE UPDATE ON document_templates WHEN NEW.template_code = 'stitched_label'"
         " BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
    // Gives the sync a real change to make on the first catalogue row before it reaches the
    // refused one. It runs before the clock moves, so the row keeps a stamp of 10:00.
    repo.set_active_by_code(u"employee_card"_s, false, false);
    pin_clock(u"2024-03-08T09:00:00"_s);
    EXPECT_THROW(service.sync_registry(), DatabaseError);
    EXPECT_FALSE(repo.get_active_by_code(u"employee_card"_s, false)) << "the first row's change went back";
    for (const Record &row : rows())
        EXPECT_EQ(row.value("updated_at").toString(), u"2024-03-07T10:00:00"_s) << s(row);

    // The failed sync is not taken for a done one.
    exec(u"DROP TRIGGER refuse_label"_s);
    // The same service is used on purpose: had it remembered the failed sync as finished, it would
    // skip the work and employee_card would stay switched off.
    service.ensure_storage_ready();
    EXPECT_TRUE(repo.get_active_by_code(u"employee_card"_s, false));
}

TEST_F(TemplateStorageServiceTest, DamagedTemplatesAreWrittenAgainAtTheNextPreparation) {
    using namespace system_template_expectations;
    service.ensure_storage_ready();
    const QString good = system_file(u"gph_services_foreign_worker.docx"_s);
    // One untouched template is remembered byte for byte, to show that the repair does not rewrite
    // files that are in order.
    const QByteArray good_bytes = read_bytes(good);
    // Four kinds of damage follow: an empty file, one that is no document, a readable document
    // with changed text, and a missing file.
    write_bytes(system_file(u"employee_card.docx"_s), {});
    write_bytes(system_file(u"postal_cover_sheet.docx"_s), "garbage");
    {
        // This file still opens as a document, so the service must look at the text to notice the
        // change. The block closes the document before the next preparation.
        DocxDocument doc = DocxDocument::open(system_file(u"contract_addendum.docx"_s));
        doc.table(0).cell(1, 1).set_text(u"???"_s);
        doc.save(system_file(u"contract_addendum.docx"_s));
    }
    QFile::remove(system_file(u"stitched_label.docx"_s));

    service.ensure_storage_ready();

    SystemTemplateMaintenance maintenance;
    // Goes through all expected templates, not just the damaged ones, and compares text line by
    // line rather than bytes.
    for (const ExpectedTemplate &t : expected_templates())
        EXPECT_EQ(lines(maintenance.extract_text(system_file(t.file_name))), lines(expected_text(t))) << t.file_name.toStdString();
    EXPECT_EQ(read_bytes(good), good_bytes);
}

TEST_F(TemplateStorageServiceTest, AFailedTemplateStepLeavesTheRegistryAsItWas) {
    repo.set_active_by_code(u"employee_card"_s, false, false);
    // A folder in the place of the second template makes writing that file fail, while
    // employee_card.docx before it can still be written.
    ASSERT_TRUE(QDir().mkpath(system_file(u"employment_summary.docx"_s)));
    EXPECT_THROW(service.ensure_storage_ready(), DataStorageError);
    EXPECT_FALSE(repo.get_active_by_code(u"employee_card"_s, false)) << "no sync after the failure";
    // No earlier preparation ran in this test, so the file can come only from the call that threw.
    // Files already written are not taken back, unlike the rows of a failed sync.
    EXPECT_TRUE(QFileInfo::exists(system_file(u"employee_card.docx"_s))) << "written before the failure";
}

TEST_F(TemplateStorageServiceTest, EachCallPreparesTheFolderCurrentAtThatMoment) {
    service.ensure_storage_ready();
    const QString other = sandbox() + u"/other"_s;
    set_env("STAVLEN_HOME", other);
    // The database is set up again after the switch and before the preparation that syncs it. The
    // same service must then do its full work for the new folder, despite having finished the old
    // one.
    initialize_database();
    service.ensure_storage_ready();
    EXPECT_EQ(QDir(other + u"/templates/system"_s).entryList(QDir::Files).size(), 21);
    EXPECT_TRUE(QFileInfo(other + u"/exports"_s).isDir());
}

TEST_F(TemplateStorageServiceTest, RelativePathsResolveInTheWorkingFolderThenInTheResources) {
    const QString bundle = sandbox() + u"/bundle"_s;
    set_env("STAVLEN_BUNDLE_ROOT", bundle);
    const QString official = u"templates/sources/official/form.docx"_s;
    const QString both = u"templates/sources/official/both.docx"_s;
    // One file exists in the resources alone and the other in both places, so the second shows
    // which folder is searched first.
    write_bytes(bundle + u'/' + official, "form");
    write_bytes(bundle + u'/' + both, "form");
    write_bytes(working_root() + u'/' + both, "local");
    ASSERT_TRUE(QDir().mkpath(bundle + u"/templates/sources/extra"_s));
    // Relative inputs are expected back under the canonical root, which can differ from the plain
    // one when the sandbox is reached through a symbolic link.
    const QString work = canonical_path(working_root());

    struct Case {
        const char *name;
        QString input;
        QString expected;
    };
    // The full path names a file that does not exist and must still come back unchanged, without
    // being made canonical. A relative path found in neither place falls back to the working
    // folder, so a returned path is no proof that the file exists.
    const Case cases[] = {
        {"only in the resources", official, canonical_path(bundle) + u'/' + official},
        {"the working folder first", both, work + u'/' + both},
        {"nowhere: the working folder's path", u"templates/sources/official/missing.docx"_s,
         work + u"/templates/sources/official/missing.docx"_s},
        {"a full path as it is", sandbox() + u"/elsewhere/x.docx"_s, sandbox() + u"/elsewhere/x.docx"_s},
        {"a folder counts too", u"templates/sources/extra"_s, canonical_path(bundle) + u"/templates/sources/extra"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(service.resolve_relative_path(c.input), c.expected) << c.name;
}

} // namespace
