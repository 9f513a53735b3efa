// The official forms through document generation: the program folder's forms, the working
// data folder's copy first, the spreadsheet automation's failures and its absence.

#include "platform/docx_document.h"
#include "platform/libreoffice_spreadsheet_automation.h"
#include "platform/spreadsheet_automation.h"
#include "repositories/employee_repository.h"
#include "services/document_generation_service.h"
#include "services/document_test_support.h"
#include "services/storage_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Records what the termination form would be filled with; fails or writes a file on demand.
class FakeAutomation : public SpreadsheetAutomation {
public:
    // Reports a working program with its full version line. The availability label checked at the
    // end of the file shows the number without the program name.
    SpreadsheetProbe probe() override { return {true, u"LibreOffice 7.4.7.2"_s, QString()}; }
    // Sources and formats grow with each call, while written holds the cells of the latest call
    // alone.
    void fill_and_save(const QString &source, const QString &target, SpreadsheetSaveFormat format,
                       const SpreadsheetCells &cells) override {
        sources << source;
        formats << format;
        written = cells;
        // The target is written before the failure is thrown, so a failing call leaves a partial
        // file behind that the generation service has to remove.
        QFile out(target);
        out.open(QIODevice::WriteOnly);
        out.write("partial");
        out.close();
        if (!failure.isEmpty())
            throw DataStorageError(failure);
    }
    QStringList sources;
    QList<SpreadsheetSaveFormat> formats;
    SpreadsheetCells written;
    // An empty text means success; any other text is thrown as the storage error's message after
    // the partial file is written.
    QString failure;
};

// Runs document generation against the test database with the fake in place of LibreOffice. The
// fixture and the global setting share one fake object, so a test can set its failure text and
// read its records directly.
class OfficialFormGenerationTest : public DocumentDatabaseTest {
protected:
    std::shared_ptr<FakeAutomation> automation = std::make_shared<FakeAutomation>();

    void SetUp() override {
        DocumentDatabaseTest::SetUp();
        // The reset comes with each change of automation, so that an availability result from an
        // earlier one cannot answer for the new one.
        ExcelRuntimeService::reset_for_tests();
        set_spreadsheet_automation_for_tests(automation);
    }
    void TearDown() override {
        set_spreadsheet_automation_for_tests(nullptr);
        ExcelRuntimeService::reset_for_tests();
        DocumentDatabaseTest::TearDown();
    }

    static int document_rows() { return scalar(u"SELECT count(*) FROM generated_documents"_s).toInt(); }
    // Walks subfolders and hidden files too, so a leftover temporary file would show up as well as
    // a finished document.
    static QStringList exported_files() {
        QStringList out;
        QDirIterator it(get_exports_root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
        return out;
    }
    // Catches the generation error alone; an exception of another type escapes and fails the test.
    // The fixed text for a call that succeeds matches no expected message, so a missing error is
    // seen in the comparison.
    template <class Call> static QString error_of(Call call) {
        try {
            call();
        } catch (const DocumentGenerationError &e) {
            return e.message();
        }
        return u"(no error)"_s;
    }
    // The precheck is skipped because the fixture lacks some required data. Errors seen through
    // this helper therefore come from the generation step itself.
    GeneratedDocumentResult generate(const QString &code) const {
        return service.generate_document(code, employee_id, std::nullopt, std::nullopt, active_employment_id,
                                         std::nullopt, std::nullopt, /*skip_precheck*/ true);
    }

    const DocumentGenerationService service;
};

TEST_F(OfficialFormGenerationTest, FormsOfTheProgramFolderAreFilledAndCutValuesComeBack) {
    QVariantMap employee = *EmployeeRepository().get_by_id(employee_id);
    // The surname has 44 characters and the form gives it 28 boxes, so it must be cut.
    employee.insert(u"last_name"_s, u"Абдурахмонов-Бахтиёров-Ибрагимов-Шамсиддинов"_s);
    EmployeeRepository().update(employee_id, employee);

    const GeneratedDocumentResult hire = generate(u"hire_notification_employer"_s);
    EXPECT_TRUE(hire.file_path.endsWith(u".docx"_s));
    const DocxDocument doc = DocxDocument::open(hire.file_path);
    // Cell 0 of this row holds the printed label, so the first letter of the surname stands in
    // cell 1.
    EXPECT_EQ(doc.table(22).row(0).cell(1).text(), u"А"_s);
    EXPECT_EQ(doc.table(4).row(0).cell(0).text(), u"X"_s); // ООО «Ромашка»
    const QString hire_name = u"Уведомление о заключении договора с иностранным гражданином"_s;
    // A cut is reported as form name, field label, boxes available and full length, here 28 and
    // 44.
    EXPECT_EQ(hire.cut_fields, (CutFormFields{{hire_name, u"Фамилия"_s, 28, 44}}));

    // The XLS form: the list of writes goes to the automation with the program folder's form.
    const GeneratedDocumentResult termination = generate(u"termination_notification_employer"_s);
    EXPECT_TRUE(termination.file_path.endsWith(u".xls"_s));
    // One call in total, although two forms were made: the DOCX form is filled without the
    // automation.
    ASSERT_EQ(automation->sources.size(), 1);
    EXPECT_EQ(QFileInfo(automation->sources[0]).absolutePath(),
              get_bundle_root() + u"/templates/sources/official"_s);
    EXPECT_EQ(automation->formats, QList<SpreadsheetSaveFormat>{SpreadsheetSaveFormat::Xls});
    // The pairs keep the order of writing, so the first one is the first letter of the first box
    // run.
    EXPECT_EQ(automation->written.first(), (std::pair<QString, QString>{u"A12"_s, u"Т"_s}));
    EXPECT_EQ(termination.cut_fields.size(), 1);
    EXPECT_EQ(document_rows(), 2);
}

TEST_F(OfficialFormGenerationTest, FailuresLeaveNoFileAndNoRow) {
    // The working data folder's copy of a form goes before the program folder's: here a broken one.
    const QString copy = resolve_working_data_root() + u'/' +
                         get_template_definition(u"hire_notification_employer"_s)->official_source_relative_path;
    QDir().mkpath(QFileInfo(copy).absolutePath());
    DocxDocument small = DocxDocument::create_default();
    // Five tables have the indexes 0 to 4, so the first access to table 5 fails. The error text
    // gives that zero-based index next to the total of 5.
    for (int i = 0; i < 5; ++i) {
        small.add_table(1, 40);
        small.add_paragraph();
    }
    small.save(copy);
    EXPECT_EQ(error_of([&] { generate(u"hire_notification_employer"_s); }),
              u"Не удалось сгенерировать документ «Уведомление о заключении договора с иностранным гражданином».\n"
              u"В документе нет таблицы № 5 (всего таблиц: 5)."_s);

    // The fake writes its partial file before throwing this, so the second failure also tests the
    // cleanup.
    automation->failure = u"LibreOffice не закончил преобразование файла «form.xls» за 120 с и был остановлен."_s;
    // Three layers make up the text: the document that failed, the step that failed, and the
    // automation's own message unchanged.
    EXPECT_EQ(error_of([&] { generate(u"termination_notification_employer"_s); }),
              u"Не удалось сгенерировать документ «Уведомление о прекращении договора с иностранным гражданином».\n"
              u"Не удалось заполнить официальный XLS-бланк через LibreOffice (soffice).\n"_s +
                  automation->failure);
    // Checked after both failures, so neither the broken DOCX copy nor the partial XLS left a file
    // or a database row.
    EXPECT_EQ(exported_files(), QStringList());
    EXPECT_EQ(document_rows(), 0);
}

// LibreOffice missing, hanging at start or failing: the availability line and the refusal say
// which, and what to do about it.
TEST_F(OfficialFormGenerationTest, WithoutAWorkingLibreOfficeTheFormIsRefusedWithWhatToDo) {
    const QString fake = sandbox() + u"/fake-soffice"_s;
    // Writes a small shell script that plays the program. A fatal assertion needs a function
    // returning void and leaves just this lambda, not the test.
    const auto write_fake = [&](const QByteArray &body) {
        QFile f(fake);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        // Without the execute permission the script could not be started, and the hanging and
        // failing cases would not reach their bodies.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const QString name = u"Уведомление о прекращении договора с иностранным гражданином"_s;
    const QString refusal = u"Для официального шаблона «"_s + name +
                            u"» требуется LibreOffice (soffice). Генерация сейчас недоступна.\n\n"_s;
    struct Case {
        const char *situation;
        QString program;
        QByteArray body;
        QString label;
        QString details;
    };
    // The first case has an empty body because no script is written for it: its path points into a
    // folder that does not exist. The third one's error output and exit code imitate a broken
    // installation, and its error line is expected back in the details.
    const Case cases[] = {
        {"missing", sandbox() + u"/no/soffice"_s, QByteArray(), u"LibreOffice не найден"_s,
         u"Программа LibreOffice (soffice) не найдена.\n"
         u"Установите LibreOffice или добавьте папку с программой soffice в переменную окружения PATH, затем "
         u"перезапустите программу."_s},
        {"hangs at start", fake, "sleep 30", u"LibreOffice не отвечает"_s,
         u"LibreOffice не сообщил свою версию за 1 с и был остановлен.\n"
         u"Закройте зависшие процессы LibreOffice (soffice, soffice.bin) и перезапустите программу; если LibreOffice "
         u"не отвечает и после этого, переустановите его."_s},
        {"fails", fake, "echo 'soffice.bin: error while loading shared libraries: libuno_sal.so.3' >&2; exit 127",
         u"LibreOffice не запускается"_s,
         u"LibreOffice не сообщил свою версию.\n"
         u"soffice.bin: error while loading shared libraries: libuno_sal.so.3\n"
         u"Проверьте, что LibreOffice запускается на этом компьютере (при необходимости переустановите его), затем "
         u"перезапустите программу."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.situation);
        if (!c.body.isEmpty())
            write_fake(c.body);
        ExcelRuntimeService::reset_for_tests();
        // The script sleeps for 30 s against a limit of 700 ms, so it is stopped. The message
        // gives the limit in whole seconds, as 1 s.
        set_spreadsheet_automation_for_tests(
            std::make_shared<LibreOfficeSpreadsheetAutomation>(c.program, /*timeout_ms*/ 700));

        const ExcelRuntimeReport report = ExcelRuntimeService().get_report();
        EXPECT_EQ(report, (ExcelRuntimeReport{false, c.label, u"danger"_s, c.details}));
        // Generation runs here with the precheck skipped, so this refusal is made by generation
        // itself, with the same details as the availability report.
        EXPECT_EQ(error_of([&] { generate(u"termination_notification_employer"_s); }), refusal + c.details);
        EXPECT_EQ(exported_files(), QStringList());

        // The precheck must give the same refusal word for word, so the user reads one explanation
        // before and during generation.
        const PrecheckReport precheck = service.get_template_precheck(
            u"termination_notification_employer"_s, employee_id, std::nullopt, std::nullopt, active_employment_id);
        EXPECT_EQ(precheck.summary_text, u"Для генерации нужен LibreOffice (soffice)"_s);
        EXPECT_EQ(precheck.message, refusal + c.details);

        // The template list opens with its own sentence and then repeats the same details. Rows of
        // other templates are passed over.
        for (const QVariantMap &row : service.get_templates_for_ui()) {
            if (row.value(u"template_code"_s) != u"termination_notification_employer"_s)
                continue;
            EXPECT_EQ(row.value(u"excel_runtime_status_label"_s), c.label);
            EXPECT_EQ(row.value(u"excel_runtime_status_message"_s),
                      u"Для генерации этого официального шаблона требуется LibreOffice (soffice).\n"_s + c.details);
        }
    }

    // A present automation: its version stands in the availability line.
    ExcelRuntimeService::reset_for_tests();
    set_spreadsheet_automation_for_tests(automation);
    EXPECT_EQ(ExcelRuntimeService().get_report().status_label, u"LibreOffice доступен (7.4.7.2)"_s);
}

} // namespace
