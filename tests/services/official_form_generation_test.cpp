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
    SpreadsheetProbe probe() override { return {true, u"LibreOffice 7.4.7.2"_s, QString()}; }
    void fill_and_save(const QString &source, const QString &target, SpreadsheetSaveFormat format,
                       const SpreadsheetCells &cells) override {
        sources << source;
        formats << format;
        written = cells;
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
    QString failure;
};

class OfficialFormGenerationTest : public DocumentDatabaseTest {
protected:
    std::shared_ptr<FakeAutomation> automation = std::make_shared<FakeAutomation>();

    void SetUp() override {
        DocumentDatabaseTest::SetUp();
        ExcelRuntimeService::reset_for_tests();
        set_spreadsheet_automation_for_tests(automation);
    }
    void TearDown() override {
        set_spreadsheet_automation_for_tests(nullptr);
        ExcelRuntimeService::reset_for_tests();
        DocumentDatabaseTest::TearDown();
    }

    static int document_rows() { return scalar(u"SELECT count(*) FROM generated_documents"_s).toInt(); }
    static QStringList exported_files() {
        QStringList out;
        QDirIterator it(get_exports_root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
        return out;
    }
    template <class Call> static QString error_of(Call call) {
        try {
            call();
        } catch (const DocumentGenerationError &e) {
            return e.message();
        }
        return u"(no error)"_s;
    }
    GeneratedDocumentResult generate(const QString &code) const {
        return service.generate_document(code, employee_id, std::nullopt, std::nullopt, active_employment_id,
                                         std::nullopt, std::nullopt, /*skip_precheck*/ true);
    }

    const DocumentGenerationService service;
};

TEST_F(OfficialFormGenerationTest, FormsOfTheProgramFolderAreFilledAndCutValuesComeBack) {
    QVariantMap employee = *EmployeeRepository().get_by_id(employee_id);
    employee.insert(u"last_name"_s, u"Абдурахмонов-Бахтиёров-Ибрагимов-Шамсиддинов"_s);
    EmployeeRepository().update(employee_id, employee);

    const GeneratedDocumentResult hire = generate(u"hire_notification_employer"_s);
    EXPECT_TRUE(hire.file_path.endsWith(u".docx"_s));
    const DocxDocument doc = DocxDocument::open(hire.file_path);
    EXPECT_EQ(doc.table(22).row(0).cell(1).text(), u"А"_s);
    EXPECT_EQ(doc.table(4).row(0).cell(0).text(), u"X"_s); // ООО «Ромашка»
    const QString hire_name = u"Уведомление о заключении договора с иностранным гражданином"_s;
    EXPECT_EQ(hire.cut_fields, (CutFormFields{{hire_name, u"Фамилия"_s, 28, 44}}));

    // The XLS form: the list of writes goes to the automation with the program folder's form.
    const GeneratedDocumentResult termination = generate(u"termination_notification_employer"_s);
    EXPECT_TRUE(termination.file_path.endsWith(u".xls"_s));
    ASSERT_EQ(automation->sources.size(), 1);
    EXPECT_EQ(QFileInfo(automation->sources[0]).absolutePath(),
              get_bundle_root() + u"/templates/sources/official"_s);
    EXPECT_EQ(automation->formats, QList<SpreadsheetSaveFormat>{SpreadsheetSaveFormat::Xls});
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
    for (int i = 0; i < 5; ++i) {
        small.add_table(1, 40);
        small.add_paragraph();
    }
    small.save(copy);
    EXPECT_EQ(error_of([&] { generate(u"hire_notification_employer"_s); }),
              u"Не удалось сгенерировать документ «Уведомление о заключении договора с иностранным гражданином».\n"
              u"В документе нет таблицы № 5 (всего таблиц: 5)."_s);

    automation->failure = u"LibreOffice не закончил преобразование файла «form.xls» за 120 с и был остановлен."_s;
    EXPECT_EQ(error_of([&] { generate(u"termination_notification_employer"_s); }),
              u"Не удалось сгенерировать документ «Уведомление о прекращении договора с иностранным гражданином».\n"
              u"Не удалось заполнить официальный XLS-бланк через Excel automation.\n"_s +
                  automation->failure);
    EXPECT_EQ(exported_files(), QStringList());
    EXPECT_EQ(document_rows(), 0);
}

TEST_F(OfficialFormGenerationTest, WithoutLibreOfficeTheFormIsRefusedAsWithoutExcel) {
    set_spreadsheet_automation_for_tests(std::make_shared<LibreOfficeSpreadsheetAutomation>(sandbox() + u"/no/soffice"_s));
    const ExcelRuntimeReport report = ExcelRuntimeService().get_report();
    EXPECT_EQ(report, ExcelRuntimeReport::unavailable(u"Программа LibreOffice (soffice) не найдена."_s));
    EXPECT_EQ(error_of([&] { generate(u"termination_notification_employer"_s); }),
              ExcelRuntimeService::build_unavailable_message(
                  u"Уведомление о прекращении договора с иностранным гражданином"_s));
    EXPECT_EQ(exported_files(), QStringList());

    // A present automation: the version found stands where Excel's would.
    ExcelRuntimeService::reset_for_tests();
    set_spreadsheet_automation_for_tests(automation);
    EXPECT_EQ(ExcelRuntimeService().get_report().status_label, u"Microsoft Excel доступен (LibreOffice 7.4.7.2)"_s);
}

} // namespace
