/*
 * Runs document generation end to end inside a sandbox and then reads back what reached the
 * exports folder, the history table and the caller. The fixture replaces process-wide
 * collaborators (the LibreOffice probe, the desktop opener, the official form service) and clears
 * them in tear-down, while each test puts templates into the custom or official folders and calls
 * the service. The rule tested most is that a file and its history row exist together or not at
 * all, whichever step fails. Other tests follow template choice between generations, packets that
 * share one folder and one moment, opening of finished files, and conversion to PDF.
 */
#include "services/document_generation_service.h"

#include "errors.h"
#include "platform/docx_document.h"
#include "platform/docx_user_template_fixture.h"
#include "platform/recording_desktop_opener.h"
#include "platform/xml_support.h"
#include "services/document_test_support.h"
#include "services/storage_paths.h"
#include "services/system_template_maintenance.h"
#include "services/working_folder_builder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/resource.h>
#endif

using namespace Qt::StringLiterals;

namespace {

const QString kLaborContract = u"labor_contract_foreign_worker"_s;
const QString kLaborContractName = u"Трудовой договор с иностранным гражданином"_s;
// The fixture's moment as file names spell it: minutes only, with a hyphen where a time has a
// colon, because Windows refuses colons in names. History rows keep the full form,
// 2024-03-07T10:00:00.
const QString kStamp = u"2024-03-07 10-00"_s;

// An official form fill that copies the source form and reports one cut field; `fail`
// makes the save stop half-way.
class FakeRenderedForm : public RenderedOfficialDocument {
public:
    FakeRenderedForm(QString source, bool fail) : m_source(std::move(source)), m_fail(fail) {}
    // The copy comes before the throw on purpose: a failing save leaves a file at the target path,
    // so a test can tell whether the service clears it away.
    void save(const QString &target_path) override {
        QFile::copy(m_source, target_path);
        if (m_fail)
            throw DataStorageError(u"Бланк не удалось записать."_s);
    }
    // The same entry comes back whatever the source holds, so a test can compare what generation
    // hands on with the same literal.
    CutFormFields cut_fields() const override { return {{u"Приложение к уведомлению"_s, u"Фамилия"_s, 10, 14}}; }

private:
    QString m_source;
    bool m_fail;
};

class FakeOfficialForms : public OfficialSourceLockedTemplateService {
public:
    // Read when a document is rendered and copied into the form, so a change takes effect from the
    // next render and not in a form already handed out.
    bool fail = false;
    // Mutable because render_document is const in the interface, yet has to leave a trace of each
    // call.
    mutable QStringList rendered;
    bool supports(const QString &code) const override { return code == u"notification_appendix"_s; }
    std::unique_ptr<RenderedOfficialDocument> render_document(const QString &code, const QString &source,
                                                              const DocumentContext &context) const override {
        // Records the code together with a value from the context, for example
        // "notification_appendix:Иванов". One entry thus proves both that the call came here and
        // that the employee's data had been loaded by then.
        rendered << code + u':' + context.value(u"employee_last_name"_s);
        return std::make_unique<FakeRenderedForm>(source, fail);
    }
};

class DocumentGenerationServiceTest : public DocumentDatabaseTest {
protected:
    // Shared with the installed opener, so a test can set its answer and read the opened paths
    // while the service uses the same object.
    std::shared_ptr<RecordingDesktopOpener> opener = std::make_shared<RecordingDesktopOpener>();

    void SetUp() override {
        DocumentDatabaseTest::SetUp();
        // A program folder without the official source forms the program ships.
        QDir().mkpath(sandbox() + u"/program"_s);
        // Official sources cannot come from this empty folder. A test that needs one writes it
        // into the working folder at the path from official_source(); the others rely on the form
        // being missing.
        set_env("STAVLEN_BUNDLE_ROOT", sandbox() + u"/program"_s);
        ExcelRuntimeService::reset_for_tests();
        // The answer is fixed to "missing", so results do not depend on whether the machine has
        // LibreOffice. The conversion test at the end looks for soffice by itself and is not
        // affected by this probe.
        ExcelRuntimeService::set_probe_for_tests(
            [] { return ExcelRuntimeReport::unavailable(SpreadsheetProbeFailure::Missing, u"нет LibreOffice"_s); });
        set_desktop_opener_for_tests(opener);
    }
    void TearDown() override {
        // These hooks outlive the fixture object, so they are cleared before the next test. The
        // form service is cleared here as well because the tests that install one do not remove it
        // themselves, and gtest still runs tear-down when an assertion ends a test early.
        set_desktop_opener_for_tests(nullptr);
        set_official_source_locked_template_service_for_tests(nullptr);
        ExcelRuntimeService::set_probe_for_tests({});
        ExcelRuntimeService::reset_for_tests();
        DocumentDatabaseTest::TearDown();
    }

    // Counts the rows of all employees, so a stray row written for somebody else would show too.
    static int document_rows() { return scalar(u"SELECT count(*) FROM generated_documents"_s).toInt(); }

    // Every file under the exports folder, relative to it.
    static QStringList exported_files() {
        QStringList out;
        const QDir root(get_exports_root());
        // Hidden files are included so that a leftover temporary file with a leading dot is seen.
        // A folder that does not exist yet gives an empty list, not an error.
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << root.relativeFilePath(it.next());
        // QDirIterator promises no order, and the tests compare whole lists.
        out.sort();
        return out;
    }

    // Makes the folder and returns the path, but does not create the file: the caller writes it,
    // and until then no custom template exists.
    static QString custom_template(const QString &file_name) {
        QDir().mkpath(get_custom_templates_root());
        return get_custom_templates_root() + u'/' + file_name;
    }

    // Gives the place in the working folder where the service looks for the official form and
    // makes its parent folder, not the file. The code must be in the catalogue, because the
    // definition is dereferenced at once.
    static QString official_source(const QString &code) {
        const QString path = working_root_path() + u'/' + get_template_definition(code)->official_source_relative_path;
        QDir().mkpath(QFileInfo(path).absolutePath());
        return path;
    }
    static QString working_root_path() { return resolve_working_data_root(); }

    // The expected exception type is named by the caller and is part of the check: an exception
    // that is not of that type passes through and fails the test. A call that returns normally
    // gives "(no error)", which then shows up in the failed comparison.
    template <class Error, class Call> static QString error_of(Call call) {
        try {
            call();
        } catch (const Error &e) {
            return e.message();
        }
        return u"(no error)"_s;
    }

    // gtest constructs the fixture before SetUp runs, so this service exists before the
    // environment and the replaced collaborators are in place. The tests therefore depend on the
    // service finding them at the time of a call, not at construction.
    const DocumentGenerationService service;
};

// Only the employment id is passed. The employee and employer in the file name and in the row have
// to be worked out from it.
TEST_F(DocumentGenerationServiceTest, LabourContractIsSavedNamedAndRecorded) {
    const GeneratedDocumentResult first =
        service.generate_document(kLaborContract, std::nullopt, std::nullopt, std::nullopt, active_employment_id);
    const QString name = kLaborContractName + u" - Иванов Иван Иванович - ООО «Ромашка» - "_s + kStamp;
    EXPECT_EQ(first.file_path, get_exports_root() + u'/' + name + u".docx"_s);
    EXPECT_TRUE(first.cut_fields.isEmpty());
    const GeneratedDocumentResult second =
        service.generate_document(kLaborContract, std::nullopt, std::nullopt, std::nullopt, active_employment_id);
    // The clock stands still, so both calls want the same name. The second gets " (2)" before the
    // extension and the first file is left alone.
    EXPECT_EQ(second.file_path, get_exports_root() + u'/' + name + u" (2).docx"_s);
    // The numbered name sorts first because the space before "(2)" has a lower code than the dot
    // of ".docx".
    EXPECT_EQ(exported_files(), (QStringList{name + u" (2).docx"_s, name + u".docx"_s})) << "no temporary file stays";

    const RecordList rows = GeneratedDocumentRepository().get_by_employee(employee_id);
    ASSERT_EQ(rows.size(), 2);
    // The list runs from newest to oldest, so the last row belongs to the first document, the one
    // without a number in its name.
    const Record &row = rows.last();
    EXPECT_EQ(row.value(u"document_type"_s), kLaborContractName);
    EXPECT_EQ(row.value(u"employee_id"_s).toLongLong(), employee_id);
    EXPECT_EQ(row.value(u"employer_id"_s).toLongLong(), employer_id);
    EXPECT_EQ(row.value(u"employment_record_id"_s).toLongLong(), active_employment_id);
    EXPECT_EQ(row.value(u"generated_at"_s), u"2024-03-07T10:00:00"_s);
    EXPECT_EQ(row.value(u"template_version"_s), kLaborContract);
    // The stored path is relative to the working data folder and uses forward slashes, unlike the
    // absolute path in the result.
    EXPECT_EQ(row.value(u"file_path"_s), u"exports/"_s + name + u".docx"_s);
    EXPECT_EQ(row.value(u"status"_s), u"generated"_s);

    const DocxDocument doc = DocxDocument::open(first.file_path);
    // Filled values can stand in body paragraphs or in table cells, so both are gathered before
    // the search. Without the tables, a placeholder left in a cell would go unnoticed.
    QString all;
    for (const DocxParagraph &p : doc.paragraphs())
        all += p.text() + u'\n';
    for (const DocxTable &t : doc.tables())
        for (const DocxRow &r : t.rows())
            for (const DocxCell &c : r.cells())
                all += c.text() + u'\n';
    EXPECT_TRUE(all.contains(u"Иванов Иван Иванович"_s)) << all.toStdString();
    EXPECT_FALSE(all.contains(u"{{"_s)) << all.toStdString();
    // The bold header cells of the template's tables stay bold.
    const QByteArray template_body =
        part_of(read_package(get_system_templates_root() + u"/labor_contract_foreign_worker.docx"_s),
                u"word/document.xml"_s);
    const QByteArray generated_body = part_of(read_package(first.file_path), u"word/document.xml"_s);
    // Shows that the template has bold runs at all. Otherwise the equality below would also hold
    // as 0 == 0.
    EXPECT_GT(template_body.count("<w:b/>"), 0);
    EXPECT_EQ(generated_body.count("<w:b/>"), template_body.count("<w:b/>"));

    // A given moment names the file and stamps the row.
    const QDateTime moment(QDate(2023, 12, 31), QTime(23, 59, 58));
    const GeneratedDocumentResult dated = service.generate_document(
        kLaborContract, employee_id, std::nullopt, std::nullopt, active_employment_id, std::nullopt, moment);
    // The name drops the seconds and does not round: 23:59:58 gives 23-59 on the same day, while
    // the row below keeps 23:59:58.
    EXPECT_TRUE(dated.file_path.endsWith(u" - 2023-12-31 23-59.docx"_s));
    EXPECT_EQ(GeneratedDocumentRepository().get_latest_by_file_path(
                  QDir(working_root_path()).relativeFilePath(dated.file_path))->value(u"generated_at"_s),
              u"2023-12-31T23:59:58"_s);
}

TEST_F(DocumentGenerationServiceTest, UserTemplateKeepsItsBoldWordsFieldsAndUntouchedParagraphs) {
    user_template::write(custom_template(u"labor_contract_foreign_worker.docx"_s));
    // resolve_template does not do the preparation that a generation starts with, so the new
    // custom file has to be made known here before it is resolved.
    service.storage_service.ensure_storage_ready();
    EXPECT_EQ(service.resolve_template(kLaborContract).resolution_source, u"custom"_s);
    const QString path =
        service.generate_document(kLaborContract, employee_id, std::nullopt, std::nullopt, active_employment_id)
            .file_path;
    const DocxDocument doc = DocxDocument::open(path);
    EXPECT_EQ(doc.paragraphs()[0].text(), u"Договор с Иванов Иван Иванович заключён"_s);
    // A key the context does not know stays in the text as written, so the user can see the
    // mistyped name in the document.
    EXPECT_EQ(doc.paragraphs()[2].text(), u"Иванов Иван Иванович {{unknown_key}}"_s);
    EXPECT_EQ(doc.paragraphs()[3].text(), u"ООО «Ромашка»|Повар"_s);
    // The value sits in a table inside a table cell, so filling has to descend into nested tables
    // and not stop at the outer one.
    EXPECT_EQ(doc.table(0).cell(0, 0).tables().first().cell(0, 0).text(), u"Повар"_s);
    EXPECT_EQ(doc.sections()[1].header()->paragraphs()[0].text(), u"Раздел 2: Иванов"_s);

    const Parts before = user_template::parts(), after = read_package(path);
    const QByteArray footer = part_of(after, u"word/footer1.xml"_s);
    // The raw XML is compared because text alone would not show the loss: putting the footer's
    // text into a single run would read the same but drop the bold run and turn the PAGE field
    // into a fixed number.
    EXPECT_TRUE(footer.contains(R"(<w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">Страница </w:t></w:r>)"
                                R"(<w:fldSimple w:instr=" PAGE "><w:r><w:t>1</w:t></w:r></w:fldSimple>)"))
        << footer.toStdString();
    EXPECT_TRUE(footer.contains("Дата: 07.03.2024"));
    // This header must come through byte for byte, so even a rewrite with the same meaning fails
    // here.
    EXPECT_EQ(part_of(after, u"word/header1.xml"_s), part_of(before, u"word/header1.xml"_s));
    const QByteArray body = part_of(after, u"word/document.xml"_s);
    // This paragraph has nothing to fill, so its plain run, bold run and hyperlink must keep their
    // own boundaries.
    EXPECT_TRUE(body.contains(R"(<w:p><w:r><w:t xml:space="preserve">Обычный </w:t></w:r><w:r><w:rPr><w:b/></w:rPr>)"
                              R"(<w:t>жирный</w:t></w:r><w:hyperlink r:id="rIdLink">)"));
}

TEST_F(DocumentGenerationServiceTest, TemplatesThatCannotBeReadLeaveNeitherFileNorRow) {
    // A proper archive whose third part is replaced by XML with a paragraph that is never closed,
    // so the failure comes from parsing and not from unpacking. The index relies on the order of
    // parts in user_template::parts().
    const QByteArray broken_docx = [&] {
        const QString path = sandbox() + u"/broken.docx"_s;
        Parts parts = user_template::parts();
        parts[2].second = "<?xml version=\"1.0\"?><w:document xmlns:w=\"x\"><w:body><w:p></w:body>";
        write_package(path, parts);
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // Each case fails at a different depth: no bytes at all, bytes that are no archive, and an
    // archive with bad XML inside. The user gets the same message for all three.
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not a DOCX", QByteArray("это не документ")},
        {"broken XML", broken_docx},
    };
    for (const auto &c : cases) {
        test_storage::write_file(custom_template(u"employee_card.docx"_s), c.bytes);
        // Preparation runs before the template is read, so this also shows that it accepts a
        // custom file by its name and leaves the judgement of its content to generation.
        const QString error = error_of<DocumentGenerationError>([&] {
            service.generate_document(u"employee_card"_s, employee_id);
        });
        EXPECT_TRUE(error.startsWith(u"Не удалось сгенерировать документ «Карточка работника».\nФайл "
                                     u"«employee_card.docx» не удаётся прочитать как документ DOCX."_s))
            << c.what << ": " << error.toStdString();
        EXPECT_EQ(exported_files(), QStringList()) << c.what;
        EXPECT_EQ(document_rows(), 0) << c.what;
    }
}

#ifndef Q_OS_WIN
// A file that cannot be written leaves no row, and a row that cannot be stored takes its
// file away again.
TEST_F(DocumentGenerationServiceTest, AFailedSaveOrAFailedRowLeavesNeitherFileNorRow) {
    // A user template with 2 MiB that do not compress, against files limited to 1 MiB:
    // the save fails as on a full disk, while the database stays well below the limit.
    QByteArray noise(2 << 20, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, so the size of the package does not vary
    // between runs.
    QRandomGenerator random(11);
    // Fills whole 32-bit words: 2,097,152 bytes are 524,288 of them with no remainder, so no byte
    // of the uninitialized array is left unset.
    random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    Parts parts = user_template::parts();
    parts.append({u"word/media/noise.bin"_s, noise});
    write_package(custom_template(u"employee_card.docx"_s), parts);

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an ordinary "file too large" error, which the service can report.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again after each round without special rights.
    limited.rlim_cur = 1 << 20;
    // Repeated so that leftovers of one failure, such as a temporary file or a reserved name,
    // would show in the next round.
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const QString error = error_of<DocumentGenerationError>([&] {
            service.generate_document(u"employee_card"_s, employee_id);
        });
        // Restored before the checks, so the limit covers only the generation and a failed
        // expectation cannot leave it in force.
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_TRUE(error.startsWith(u"Не удалось сгенерировать документ «Карточка работника».\nНе удалось "
                                     u"сохранить документ «"_s))
            << error.toStdString();
        EXPECT_TRUE(error.endsWith(u"Файл слишком велик для этого диска."_s)) << error.toStdString();
        EXPECT_EQ(exported_files(), QStringList()) << round;
        EXPECT_EQ(document_rows(), 0) << round;
    }
    std::signal(SIGXFSZ, previous_handler);
    // The same template now succeeds, which shows that the limit caused the failures and that they
    // left nothing in the way.
    const QString saved_path = service.generate_document(u"employee_card"_s, employee_id).file_path;
    EXPECT_EQ(exported_files(), QStringList{QFileInfo(saved_path).fileName()});
    EXPECT_EQ(document_rows(), 1);
    // The rounds below expect zero files and zero rows, so this document is taken away by hand:
    // its file here, its row in the script.
    QFile::remove(saved_path);
    {
        SqliteConnection db = get_connection();
        // The delete empties the table for the counts below, and the trigger then refuses each
        // insert. By that time the document has been written, so the service has to take its file
        // away again.
        db.exec_script(u"DELETE FROM generated_documents;"
                       u" CREATE TRIGGER refuse_document BEFORE INSERT ON generated_documents"
                       u" BEGIN SELECT RAISE(ABORT, 'refused'); END;"_s);
    }
    for (int round = 0; round < 5; ++round) {
        // The database error reaches the caller as it is, not wrapped in a DocumentGenerationError
        // as a failed save is.
        EXPECT_THROW(service.generate_document(u"employee_card"_s, employee_id), DatabaseError);
        EXPECT_EQ(exported_files(), QStringList()) << round;
        EXPECT_EQ(document_rows(), 0) << round;
    }
}
#endif

// What a history row's file is at the moment the row goes in, through a SQL function that
// every new connection gets and a trigger on the insert calls.
QStringList g_files_at_insert;

// SQLite calls this through a plain C pointer that cannot capture anything, hence the global list.
// An empty file counts as missing, so a name that is merely reserved before the content arrives
// does not pass.
void note_file_at_insert(sqlite3_context *context, int, sqlite3_value **values) {
    const QString stored = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(values[0])));
    const QFileInfo file(resolve_working_data_root() + u'/' + stored);
    g_files_at_insert << (file.isFile() && file.size() > 0 ? u"in place"_s : u"missing"_s);
    sqlite3_result_null(context);
}

// Has the signature of an extension entry point, which SQLite calls for each connection it opens.
// A result other than SQLITE_OK would make that opening fail.
int install_file_note(sqlite3 *db, char **, const sqlite3_api_routines *) {
    return sqlite3_create_function(db, "note_file_at_insert", 1, SQLITE_UTF8, nullptr, note_file_at_insert, nullptr,
                                   nullptr);
}

// A stop after the row commits must never leave a row whose file is missing.
TEST_F(DocumentGenerationServiceTest, TheFileIsUnderItsNameBeforeItsRowGoesIn) {
    auto forms = std::make_shared<FakeOfficialForms>();
    set_official_source_locked_template_service_for_tests(forms);
    DocxDocument::create_default().save(official_source(u"notification_appendix"_s));
    // Comes before the trigger is made, because only connections opened afterwards get the
    // function. The cast is needed since SQLite declares the parameter without arguments but calls
    // the entry point with three.
    ASSERT_EQ(sqlite3_auto_extension(reinterpret_cast<void (*)()>(install_file_note)), SQLITE_OK);
    // The registration holds for the whole process, so the guard removes it even when an assertion
    // leaves the test early.
    const auto stop_noting = qScopeGuard(
        [] { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(install_file_note)); });
    get_connection().exec_script(u"CREATE TRIGGER note_file BEFORE INSERT ON generated_documents"
                                 u" BEGIN SELECT note_file_at_insert(NEW.file_path); END;"_s);
    // The list is global and would still hold earlier entries if the test were repeated in one
    // process.
    g_files_at_insert.clear();

    service.generate_document(kLaborContract, employee_id, std::nullopt, std::nullopt, active_employment_id);
    service.generate_document(u"notification_appendix"_s, employee_id, std::nullopt, std::nullopt,
                              active_employment_id);
    service.generate_packet(u"postal_packet"_s, {u"stitched_label"_s, u"postal_cover_sheet"_s}, employee_id);
    // Four inserts: one for the contract, one for the official form and two for the packet. The
    // lists are joined so that a failure prints readable text.
    EXPECT_EQ(g_files_at_insert.join(u", "_s), QStringList(4, u"in place"_s).join(u", "_s));
    EXPECT_EQ(document_rows(), 4);
    // Dropped while the function is still registered. Connections opened after the guard has run
    // do not know it, and an insert through the trigger would fail there.
    get_connection().exec_script(u"DROP TRIGGER note_file;"_s);
}

TEST_F(DocumentGenerationServiceTest, RefusalsAndWhatTheyLeave) {
    EXPECT_EQ(error_of<DocumentGenerationError>([&] { service.resolve_template(u"nope"_s); }),
              u"Не найден шаблон с кодом «nope» в каталоге."_s);
    // The official source forms are not in the program folder of the tests.
    const QString appendix_source = service.storage_service.resolve_relative_path(
        get_template_definition(u"notification_appendix"_s)->official_source_relative_path);
    // An error from resolving the template reaches the caller as it is, without the "Не удалось
    // сгенерировать документ" line that failures while reading, filling or saving get.
    EXPECT_EQ(error_of<DocumentGenerationError>([&] {
                  service.generate_document(u"notification_appendix"_s, employee_id, std::nullopt, std::nullopt,
                                            active_employment_id);
              }),
              u"Файл официального источника не найден:\n"_s + appendix_source);
    // Excel is refused before the precheck, also without one.
    const QString excel = ExcelRuntimeService::build_unavailable_message(
        u"Уведомление о прекращении договора с иностранным гражданином"_s, ExcelRuntimeService().get_report());
    for (bool skip : {false, true})
        EXPECT_EQ(error_of<DocumentGenerationError>([&] {
                      // Neither an employee nor an employment is given, so the refusal also comes
                      // before that choice is checked.
                      service.generate_document(u"termination_notification_employer"_s, std::nullopt, std::nullopt,
                                                std::nullopt, std::nullopt, std::nullopt, std::nullopt, skip);
                  }),
                  excel);
    // The official source of this form is missing here as well, yet the message is about missing
    // data: the precheck answers before the template is resolved.
    EXPECT_TRUE(error_of<DocumentGenerationError>([&] {
                    service.generate_document(u"hire_notification_employer"_s, employee_id);
                }).startsWith(u"Для формирования шаблона «Уведомление о заключении договора"_s));
    // An id that matches no employee is treated like no choice at all, and as a wrong argument
    // rather than a failed generation.
    EXPECT_EQ(error_of<InvalidArgumentError>([&] { service.generate_document(u"employee_card"_s, 9999); }),
              u"Выберите работника или трудоустройство с работником."_s);

    // An export folder that cannot be made: a file stands where it would go.
    test_storage::write_file(sandbox() + u"/blocker"_s, "x");
    // A path that leads through a regular file cannot be created by any user, root included. A
    // folder with restricted permissions would not stop root.
    const QString error = error_of<DocumentGenerationError>([&] {
        service.generate_document(u"employee_card"_s, employee_id, std::nullopt, std::nullopt, std::nullopt,
                                  sandbox() + u"/blocker/sub"_s);
    });
    EXPECT_TRUE(error.startsWith(u"Не удалось сгенерировать документ «Карточка работника».\nНе удалось создать папку"_s))
        << error.toStdString();
    EXPECT_EQ(document_rows(), 0);
    EXPECT_EQ(exported_files(), QStringList());

    // An employee without any employment still gets the document, with empty employment keys.
    const qint64 alone = add_employee(complete_employee({{u"last_name"_s, u"Сидоров"_s}}));
    const QString path = service.generate_document(u"employment_summary"_s, alone).file_path;
    // The employer's place in the name is filled with "Без работодателя" and not left empty, so
    // the parts of the name keep their positions.
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(u"Сводка по трудоустройству - Сидоров Иван - Без работодателя - "_s));
    EXPECT_EQ(GeneratedDocumentRepository().get_by_employee(alone).first().value(u"employment_record_id"_s), QVariant());
}

// One service generating again and again (as the documents tab does) sees what the user did
// to the template folders in between.
TEST_F(DocumentGenerationServiceTest, OneServiceSeesEveryChangeOfTheTemplatesBetweenGenerations) {
    const auto text_of_document = [](const QString &path) {
        return SystemTemplateMaintenance().extract_text(path).join(u'\n');
    };
    // Puts a finished file in place by renaming, so the template is a new file each time. The old
    // one is removed first because QFile::rename does not overwrite. A failed assertion here
    // leaves only the lambda, not the test.
    const auto write_custom = [&](const QString &line) {
        DocxDocument doc = DocxDocument::create_default();
        doc.add_paragraph(line);
        const QString staged = sandbox() + u"/staged.docx"_s;
        doc.save(staged);
        const QString path = custom_template(u"employee_card.docx"_s);
        QFile::remove(path);
        ASSERT_TRUE(QFile::rename(staged, path));
    };
    const auto generate = [&] { return service.generate_document(u"employee_card"_s, employee_id).file_path; };

    EXPECT_TRUE(text_of_document(generate()).contains(u"Карточка работника"_s));
    write_custom(u"Первый вариант: {{employee_last_name}}"_s);
    EXPECT_EQ(text_of_document(generate()), u"Первый вариант: Иванов"_s);
    write_custom(u"Второй вариант: {{employee_first_name}}"_s);
    EXPECT_EQ(text_of_document(generate()), u"Второй вариант: Иван"_s);
    // Rewritten in place: the same file under the same name.
    {
        DocxDocument doc = DocxDocument::open(custom_template(u"employee_card.docx"_s));
        doc.paragraphs().first().set_text(u"Третий вариант: {{employee_first_name}}"_s);
        doc.save(sandbox() + u"/staged.docx"_s);
        QFile staged(sandbox() + u"/staged.docx"_s);
        ASSERT_TRUE(staged.open(QIODevice::ReadOnly));
        // Truncating and writing keeps the existing file, unlike the rename above, so a service
        // that remembered templates by path alone would still print the second text. The block's
        // end closes the file and flushes it before the next generation.
        QFile target(custom_template(u"employee_card.docx"_s));
        ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        target.write(staged.readAll());
    }
    EXPECT_EQ(text_of_document(generate()), u"Третий вариант: Иван"_s);

    // The custom file removed: the system template again; the system file removed: written anew.
    ASSERT_TRUE(QFile::remove(custom_template(u"employee_card.docx"_s)));
    EXPECT_TRUE(text_of_document(generate()).contains(u"Карточка работника"_s));
    ASSERT_TRUE(QFile::remove(get_system_templates_root() + u"/employee_card.docx"_s));
    EXPECT_TRUE(text_of_document(generate()).contains(u"Карточка работника"_s));
    // Spoilt in place: the generation uses the file the checks write anew, not what was read
    // beside them.
    for (int i = 0; i < 5; ++i) {
        QFile spoilt(get_system_templates_root() + u"/employee_card.docx"_s);
        ASSERT_TRUE(spoilt.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The number makes the bytes differ in each round, so recognizing one known bad content
        // would not be enough.
        spoilt.write(QByteArray("not a document ") + QByteArray::number(i));
        // Closed before generating, so the bad bytes are on disk and not still in the buffer.
        spoilt.close();
        EXPECT_TRUE(text_of_document(generate()).contains(u"Карточка работника"_s)) << i;
    }

    // A template that cannot be found gives its error, and leaves no file and no row.
    const int files = int(exported_files().size()), rows = document_rows();
    execute(u"UPDATE document_templates SET file_path = ? WHERE template_code = 'employee_card'"_s,
            {sandbox() + u"/gone/employee_card.docx"_s});
    // A row that names a file that is not there: resolving says so, and the next generation's
    // preparation puts the row right first.
    const DocumentTemplateRepository templates;
    EXPECT_EQ(error_of<DocumentGenerationError>([&] { service.resolve_template(u"employee_card"_s); }),
              u"Файл шаблона не найден:\n"_s + sandbox() + u"/gone/employee_card.docx"_s);
    EXPECT_TRUE(text_of_document(generate()).contains(u"Карточка работника"_s));
    // Preparation has replaced the stale absolute path with one relative to the working data
    // folder.
    EXPECT_EQ(templates.get_active_by_code(u"employee_card"_s, false)->value(u"file_path"_s),
              u"templates/system/employee_card.docx"_s);
    // One more than before: the failed resolve added nothing, and the generation after it added
    // one file and one row.
    EXPECT_EQ(exported_files().size(), files + 1);
    EXPECT_EQ(document_rows(), rows + 1);

    const QString source = official_source(u"notification_appendix"_s);
    auto forms = std::make_shared<FakeOfficialForms>();
    set_official_source_locked_template_service_for_tests(forms);
    DocxDocument::create_default().save(source);
    const auto appendix = [&] {
        return service.generate_document(u"notification_appendix"_s, employee_id, std::nullopt, std::nullopt,
                                         active_employment_id);
    };
    EXPECT_TRUE(QFileInfo::exists(appendix().file_path));
    EXPECT_EQ(forms->rendered.size(), 1) << "a stand-in installed after the service was made takes effect";
    // The form was read successfully a moment ago. Removing it must still give the error, so no
    // remembered copy may be used.
    ASSERT_TRUE(QFile::remove(source));
    EXPECT_EQ(error_of<DocumentGenerationError>([&] { appendix(); }),
              u"Файл официального источника не найден:\n"_s + source);
    // Two more than the start: the repaired card and the one appendix that succeeded.
    EXPECT_EQ(exported_files().size(), files + 2);
    EXPECT_EQ(document_rows(), rows + 2);
}

TEST_F(DocumentGenerationServiceTest, ADatabaseThatCannotBeOpenedStopsTheGenerationWithItsError) {
    // The template side runs beside the opening of the connection; the connection's failure
    // still reaches the caller, and nothing is written.
    const int files = int(exported_files().size());
    // SQLite cannot open a directory as a database, so the failure is certain on every machine.
    const QString folder_instead_of_file = sandbox() + u"/not-a-database"_s;
    ASSERT_TRUE(QDir().mkpath(folder_instead_of_file));
    set_env("STAVLEN_DB_PATH", folder_instead_of_file);
    // Two pieces of work run side by side and either may finish first. Many rounds give both
    // orders a chance to occur.
    for (int i = 0; i < 20; ++i)
        EXPECT_THROW(service.generate_document(kLaborContract, employee_id), DatabaseError);
    set_env("STAVLEN_DB_PATH", QString());
    EXPECT_EQ(exported_files().size(), files);
    // The same service works once the path is restored, so the failed attempts have left nothing
    // behind in it.
    EXPECT_TRUE(QFileInfo::exists(service.generate_document(kLaborContract, employee_id).file_path));
}

TEST_F(DocumentGenerationServiceTest, OfficialFormsGoThroughTheFormServiceAndReportCutFields) {
    auto forms = std::make_shared<FakeOfficialForms>();
    set_official_source_locked_template_service_for_tests(forms);
    const QString source = official_source(u"notification_appendix"_s);
    DocxDocument::create_default().save(source);
    // Built after the form service is installed, while the shared service of the fixture is built
    // before it. Both orders are covered in this way.
    const DocumentGenerationService with_forms;
    const GeneratedDocumentResult result = with_forms.generate_document(
        u"notification_appendix"_s, employee_id, std::nullopt, std::nullopt, active_employment_id);
    EXPECT_EQ(forms->rendered, QStringList{u"notification_appendix:Иванов"_s});
    EXPECT_EQ(result.cut_fields, (CutFormFields{{u"Приложение к уведомлению"_s, u"Фамилия"_s, 10, 14}}));
    EXPECT_TRUE(result.file_path.endsWith(u".docx"_s));
    EXPECT_TRUE(QFileInfo::exists(result.file_path));

    // Takes effect at the next render, which copies the flag into its form. The document made
    // above is not touched.
    forms->fail = true;
    const QString error = error_of<DocumentGenerationError>([&] {
        with_forms.generate_document(u"notification_appendix"_s, employee_id, std::nullopt, std::nullopt,
                                     active_employment_id);
    });
    // The form's own DataStorageError comes back as a DocumentGenerationError: the first line
    // names the document and the second keeps the original text.
    EXPECT_EQ(error, u"Не удалось сгенерировать документ «Приложение к уведомлению».\nБланк не удалось записать."_s);
    EXPECT_EQ(exported_files().size(), 1) << "the half-written copy is gone";
    EXPECT_EQ(document_rows(), 1);

    // A packet hands back the cut fields of its documents.
    forms->fail = false;
    const PacketGenerationResult packet =
        with_forms.generate_packet(u"employer_hire_notification_packet"_s, {u"notification_appendix"_s}, employee_id,
                                   std::nullopt, std::nullopt, active_employment_id);
    // One document was asked for, so the packet's list equals the list of that document generated
    // alone.
    EXPECT_EQ(packet.cut_fields, result.cut_fields);
    EXPECT_EQ(format_cut_form_fields(packet.cut_fields),
              QStringList{u"Не поместилось в форму «Приложение к уведомлению»: Фамилия."_s});
}

TEST_F(DocumentGenerationServiceTest, TemplateListRows) {
    user_template::write(custom_template(u"employee_card.docx"_s));
    user_template::write(custom_template(u"hire_notification_employer.docx"_s));
    const QList<QVariantMap> rows = service.get_templates_for_ui();
    // The catalogue's size and, below, the number of keys in a row are fixed here. Adding a
    // template or a key means changing these numbers together with the code that reads the rows.
    ASSERT_EQ(rows.size(), 17);
    for (const QVariantMap &row : rows)
        EXPECT_EQ(row.size(), 28) << row.value(u"template_code"_s).toString().toStdString();
    const auto row_of = [&](const QString &code) {
        // The iterator is dereferenced without a check, so the code asked for must be among the
        // rows.
        return *std::find_if(rows.begin(), rows.end(),
                             [&](const QVariantMap &r) { return r.value(u"template_code"_s) == code; });
    };
    const QVariantMap card = row_of(u"employee_card"_s);
    EXPECT_EQ(card.value(u"resolution_source"_s), u"custom"_s);
    EXPECT_EQ(card.value(u"resolution_source_label"_s), u"Пользовательский"_s);
    EXPECT_EQ(card.value(u"custom_override_active"_s), true);
    // An empty value means that the question does not arise for this template. It differs from
    // false, which the termination form below gets because it needs LibreOffice and has none.
    EXPECT_EQ(card.value(u"excel_runtime_available"_s), QVariant());
    EXPECT_EQ(card.value(u"excel_runtime_status_label"_s), u"Дополнительные программы не требуются"_s);

    const QVariantMap hire = row_of(u"hire_notification_employer"_s);
    // A custom file exists but does not override an official form. The row reports both facts, and
    // the template still counts as missing because its official source is absent.
    EXPECT_EQ(hire.value(u"has_custom_template"_s), true);
    EXPECT_EQ(hire.value(u"custom_override_active"_s), false);
    EXPECT_EQ(hire.value(u"resolution_source"_s), u"missing"_s);
    EXPECT_EQ(hire.value(u"resolution_source_label"_s), u"Не найден"_s);
    EXPECT_EQ(hire.value(u"template_origin_label"_s), u"Не найден"_s);
    EXPECT_TRUE(hire.value(u"error_message"_s).toString().startsWith(u"Файл официального источника не найден:\n"_s));
    EXPECT_EQ(hire.value(u"official_source_exists"_s), false);

    const QVariantMap termination = row_of(u"termination_notification_employer"_s);
    EXPECT_EQ(termination.value(u"excel_runtime_available"_s), false);
    EXPECT_EQ(termination.value(u"excel_runtime_status_label"_s), u"LibreOffice не найден"_s);
    EXPECT_EQ(termination.value(u"runtime_requirement_note"_s),
              u"Для генерации этого официального шаблона нужен LibreOffice (soffice). Сейчас LibreOffice "
              u"недоступен."_s);
    EXPECT_EQ(row_of(kLaborContract).value(u"system_template_path"_s),
              get_system_templates_root() + u"/labor_contract_foreign_worker.docx"_s);

    const QList<QVariantMap> profiles = service.get_packet_profiles_for_ui();
    ASSERT_EQ(profiles.size(), 8);
    // Profiles are checked by position, so their order is part of what the interface relies on.
    EXPECT_EQ(profiles[7].value(u"profile_name"_s), u"Почтовый пакет"_s);
    EXPECT_EQ(profiles[0].value(u"documents"_s).toList()[1].toMap().value(u"template_name"_s),
              u"Приложение к уведомлению"_s);
}

TEST_F(DocumentGenerationServiceTest, PacketInOneFolderAtOneMoment) {
    const QStringList postal{u"stitched_label"_s, u"postal_inventory_f107"_s, u"postal_cover_sheet"_s};
    const qint64 alone = add_employee(complete_employee({{u"last_name"_s, u"Сидоров"_s}}));
    // The clock moves on while the packet is made; every document keeps the packet's moment.
    int tick = 0;
    // Each reading moves the clock on by one second from 10:00:56, so the fifth returns 10:01:00.
    // A document that read the clock for itself could then get another stamp than its folder. The
    // lambda refers to the local counter, and the clock set further down replaces it before the
    // test ends.
    set_clock_for_tests([&] { return QDateTime(kToday, QTime(10, 0, 56)).addSecs(tick++); });
    const PacketGenerationResult result = service.generate_packet(u"postal_packet"_s, postal, alone);
    EXPECT_EQ(result.profile_name, u"Почтовый пакет"_s);
    const QString folder_name = QFileInfo(result.export_directory).fileName();
    // The prefix stops at "10-0" because the packet may take its moment before or after the minute
    // changes.
    EXPECT_TRUE(folder_name.startsWith(u"Пакет документов - Сидоров Иван - Без работодателя - 2024-03-07 10-0"_s))
        << folder_name.toStdString();
    // The stamp is 16 characters long: ten for the date, one space and five for the time, as in
    // "2024-03-07 10-00".
    const QString stamp = folder_name.right(16);
    ASSERT_EQ(result.generated_files.size(), 3);
    EXPECT_EQ(result.generated_files[0].template_code, u"stitched_label"_s) << "in the order given";
    for (const GeneratedPacketFile &file : result.generated_files) {
        EXPECT_EQ(QFileInfo(file.file_path).absolutePath(), result.export_directory);
        EXPECT_TRUE(file.file_path.endsWith(u" - "_s + stamp + u".docx"_s)) << file.file_path.toStdString();
    }
    const RecordList rows = GeneratedDocumentRepository().get_by_employee(alone);
    ASSERT_EQ(rows.size(), 3);
    // Five readings are the least that reach 10:01:00. With fewer, the equal stamps would prove
    // nothing.
    EXPECT_GE(tick, 5) << "the clock crossed a minute while the packet was made";
    for (const Record &row : rows) {
        // The rows are equal to the second, which is stricter than the minute in the names.
        EXPECT_EQ(row.value(u"generated_at"_s), rows.first().value(u"generated_at"_s));
        EXPECT_TRUE(row.value(u"file_path"_s).toString().startsWith(u"exports/"_s + folder_name + u'/'))
            << row.value(u"file_path"_s).toString().toStdString();
    }

    // Two packets within one minute.
    set_clock_for_tests([] { return QDateTime(kToday, QTime(11, 0, 0)); });
    const QString once = service.generate_packet(u"postal_packet"_s, postal, alone).export_directory;
    // A packet does not add its files to an existing folder. The number goes on the folder, and
    // the first packet stays as it was.
    EXPECT_EQ(service.generate_packet(u"postal_packet"_s, postal, alone).export_directory, once + u" (2)"_s);
}

TEST_F(DocumentGenerationServiceTest, PacketRefusalsAndAFailureOnTheThirdDocument) {
    EXPECT_EQ(error_of<InvalidArgumentError>([&] { service.generate_packet(u"nope"_s, {}, employee_id); }),
              u"Не найден выбранный профиль пакета документов."_s);
    // A code that does not belong to the profile is left out, so nothing remains chosen and the
    // refusal is the same as for an empty list.
    EXPECT_EQ(error_of<InvalidArgumentError>(
                  [&] { service.generate_packet(u"postal_packet"_s, {kLaborContract}, employee_id); }),
              u"Отметьте хотя бы один документ для генерации пакета."_s);
    EXPECT_TRUE(error_of<DocumentGenerationError>([&] {
                    service.generate_packet(u"patent_notification_packet"_s,
                                            {u"patent_activity_notification_worker"_s}, employee_id);
                }).startsWith(u"Для формирования пакета «Уведомление по патенту»"_s));
    // A resolution failure (the official form is missing) stops the packet before its folder is made.
    EXPECT_TRUE(error_of<DocumentGenerationError>([&] {
                    service.generate_packet(u"employer_hire_notification_packet"_s, {u"notification_appendix"_s},
                                            employee_id, std::nullopt, std::nullopt, active_employment_id);
                }).startsWith(u"Файл официального источника не найден:\n"_s));
    EXPECT_EQ(exported_files(), QStringList());

    // Only this template is unreadable, and it comes last in the list below, so two documents are
    // finished before the failure.
    test_storage::write_file(custom_template(u"stitched_label.docx"_s), "не DOCX");
    const QString error = error_of<DocumentGenerationError>([&] {
        service.generate_packet(u"postal_packet"_s,
                                {u"postal_inventory_f107"_s, u"postal_cover_sheet"_s, u"stitched_label"_s},
                                employee_id, std::nullopt, std::nullopt, active_employment_id);
    });
    const QString folder = get_exports_root() + u"/Пакет документов - Иванов Иван Иванович - ООО «Ромашка» - "_s + kStamp;
    const QStringList lines = error.split(u'\n');
    // Stops the test before the lines are read by index if the message is shorter than expected.
    ASSERT_GE(lines.size(), 6) << error.toStdString();
    EXPECT_EQ(lines[0], u"Не удалось полностью сформировать пакет «Почтовый пакет»."_s);
    EXPECT_EQ(lines[1], u"Ошибка на документе: Наклейка \"Прошито и пронумеровано\""_s);
    EXPECT_EQ(lines[2], u"Уже создано документов: 2 из 3."_s);
    EXPECT_EQ(lines[3], u"Папка пакета: "_s + QDir::toNativeSeparators(folder));
    // The failed document's own message follows the packet's four lines, so the user sees both how
    // far the packet got and why it stopped.
    EXPECT_EQ(lines[4], u"Не удалось сгенерировать документ «Наклейка \"Прошито и пронумеровано\"»."_s);
    // The finished documents are not taken back: their files and rows stay, and the message names
    // the folder where they are.
    EXPECT_EQ(exported_files().size(), 2);
    EXPECT_EQ(document_rows(), 2);
}

TEST_F(DocumentGenerationServiceTest, OpeningAGeneratedDocument) {
    // A missing file gives false and never reaches the opener, as the list of opened files below
    // shows.
    EXPECT_FALSE(service.open_generated_document(sandbox() + u"/missing.docx"_s));
    const QString path = service.generate_document(u"employee_card"_s, employee_id).file_path;
    EXPECT_TRUE(service.open_generated_document(path));
    EXPECT_EQ(opener->files, QStringList{path});
    // A refusal by the desktop comes back as false, not as an exception.
    opener->answer = false;
    EXPECT_FALSE(service.open_generated_document(path));

    // A stored relative path that climbs out of the working data folder is refused, not opened.
    opener->answer = true;
    // The list still holds the two earlier calls, so it is emptied to show that the refused path
    // adds none.
    opener->files.clear();
    QDir(sandbox()).mkpath(u"outside"_s);
    // The file really exists, so the refusal comes from where it lies and not from its absence.
    QFile outside(sandbox() + u"/outside/x.docx"_s);
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    const QString climbing = QDir(resolve_working_data_root()).relativeFilePath(outside.fileName());
    // The test means something only if the path really leaves the working folder, so this is made
    // certain first.
    ASSERT_TRUE(climbing.startsWith(u".."_s)) << climbing.toStdString();
    // Throws where a missing file merely gives false, so the caller can tell a forbidden path from
    // a file that is gone.
    EXPECT_THROW(service.open_generated_document(climbing), DataStorageError);
    EXPECT_TRUE(opener->files.isEmpty());
}

// LibreOffice must open and print what generation writes: system templates, a user's own
// template and a packet. One run converts them all.
TEST_F(DocumentGenerationServiceTest, GeneratedDocumentsConvertToPdfWithLibreOffice) {
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    QStringList files;
    for (const QString &code : {kLaborContract, u"employee_card"_s, u"employee_migration_control_summary"_s,
                                u"contract_addendum"_s})
        files << service.generate_document(code, employee_id, std::nullopt, std::nullopt, active_employment_id)
                     .file_path;
    for (const GeneratedPacketFile &f :
         service.generate_packet(u"postal_packet"_s, {u"postal_inventory_f107"_s, u"postal_cover_sheet"_s,
                                                      u"stitched_label"_s}, employee_id)
             .generated_files)
        files << f.file_path;
    user_template::write(custom_template(u"gph_work_foreign_worker.docx"_s));
    files << service.generate_document(u"gph_work_foreign_worker"_s, employee_id).file_path;

    // A profile of its own keeps the run apart from the user's settings and from a LibreOffice
    // that is already open, which could otherwise take over the request.
    QTemporaryDir profile;
    ASSERT_TRUE(profile.isValid());
    const QString out_dir = sandbox() + u"/pdf"_s;
    QStringList arguments{u"--headless"_s, u"--norestore"_s, u"--nolockcheck"_s,
                          u"-env:UserInstallation=file://"_s + profile.path(), u"--convert-to"_s, u"pdf"_s,
                          u"--outdir"_s, out_dir};
    arguments << files;
    QProcess process;
    // Both output channels go into one log, which is printed when a file turns out to be missing.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(soffice, arguments);
    ASSERT_TRUE(process.waitForStarted(30'000)) << process.errorString().toStdString();
    // On a timeout the process is killed and waited for, so it is not still running when the
    // QProcess object and its temporary profile are destroyed.
    if (!process.waitForFinished(300'000)) {
        process.kill();
        process.waitForFinished(10'000);
        FAIL() << "LibreOffice did not finish within five minutes";
    }
    const QString log = QString::fromUtf8(process.readAll());
    EXPECT_EQ(process.exitCode(), 0) << log.toStdString();
    // The exit code alone does not prove that each file was converted, so every input must have
    // its own PDF.
    for (const QString &file : files) {
        // completeBaseName drops only the last suffix, so a dot inside a document's name stays.
        // All results land in one folder, which requires the input names to differ.
        QFile pdf(out_dir + u'/' + QFileInfo(file).completeBaseName() + u".pdf"_s);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << file.toStdString() << "\n" << log.toStdString();
        EXPECT_TRUE(pdf.readAll().startsWith("%PDF-")) << file.toStdString();
    }
}

} // namespace
