/*
 * Checks how the answer to "is LibreOffice usable here" is probed, remembered and put into words.
 * The probe is replaced by a lambda, so no office program is started. The answer is held for the
 * whole process and shared by separate service objects, hence the reset around tests. The second
 * test builds reports directly and compares their labels and messages.
 */
#include "services/excel_runtime_service.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class ExcelRuntimeServiceTest : public ::testing::Test {
protected:
    // The probe lambdas capture a local counter by reference, so they must be removed before
    // another test could call them; the remembered answer goes too.
    void TearDown() override {
        ExcelRuntimeService::set_probe_for_tests({});
        ExcelRuntimeService::reset_for_tests();
    }
};

TEST_F(ExcelRuntimeServiceTest, ProbesOncePerProcessAndSharesTheAnswerBetweenInstances) {
    // Clears any answer left from earlier in the process; otherwise the first probe might not run
    // and the count would be off.
    ExcelRuntimeService::reset_for_tests();
    int probes = 0;
    ExcelRuntimeService::set_probe_for_tests([&] {
        ++probes;
        return ExcelRuntimeReport::unavailable(SpreadsheetProbeFailure::Failed, u"Класс не зарегистрирован"_s);
    });
    EXPECT_FALSE(ExcelRuntimeService().is_available());
    // Excel "installed" later in the same process: the memorised answer stands.
    ExcelRuntimeService::set_probe_for_tests([&] {
        ++probes;
        return ExcelRuntimeReport::available(u"16.0"_s);
    });
    const ExcelRuntimeReport report = ExcelRuntimeService().get_report();
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(report, ExcelRuntimeReport::unavailable(SpreadsheetProbeFailure::Failed, u"Класс не зарегистрирован"_s));
    // A refresh runs the probe now installed, the second one, so the count goes from 1 to 2.
    EXPECT_TRUE(ExcelRuntimeService().get_report(/*refresh*/ true).is_available);
    EXPECT_EQ(probes, 2);
}

TEST_F(ExcelRuntimeServiceTest, LabelsAndUnavailableMessage) {
    struct Case {
        QString version;
        QString label;
    } const cases[] = {
        {u" LibreOffice 7.4.7.2 "_s, u"LibreOffice доступен (7.4.7.2)"_s},
        {u"LibreOffice 24.2"_s, u"LibreOffice доступен (24.2)"_s},
        {u"LibreOfficeDev 25.8"_s, u"LibreOffice доступен (LibreOfficeDev 25.8)"_s},
        {QString(), u"LibreOffice доступен"_s},
    };
    for (const Case &c : cases) {
        const ExcelRuntimeReport report = ExcelRuntimeReport::available(c.version);
        EXPECT_EQ(report, (ExcelRuntimeReport{true, c.label, u"success"_s, QString()})) << c.version.toStdString();
        EXPECT_EQ(report.status_message(), u"LibreOffice доступен для генерации этого официального шаблона."_s);
        EXPECT_EQ(report.requirement_note(),
                  u"Для генерации этого официального шаблона нужен LibreOffice (soffice). LibreOffice доступен."_s);
    }

    const ExcelRuntimeReport missing = ExcelRuntimeReport::unavailable(SpreadsheetProbeFailure::Missing,
                                                                       u"Программа LibreOffice (soffice) не найдена."_s);
    // The form's name comes first, then the probe's own detail, then the advice on installing.
    EXPECT_EQ(ExcelRuntimeService::build_unavailable_message(u"Уведомление о прекращении"_s, missing),
              u"Для официального шаблона «Уведомление о прекращении» требуется LibreOffice (soffice). "
              u"Генерация сейчас недоступна.\n\nПрограмма LibreOffice (soffice) не найдена.\nУстановите LibreOffice "
              u"или добавьте папку с программой soffice в переменную окружения PATH, затем перезапустите программу."_s);
    EXPECT_EQ(missing.requirement_note(),
              u"Для генерации этого официального шаблона нужен LibreOffice (soffice). Сейчас LibreOffice "
              u"недоступен."_s);
    // A report without details still says what to check.
    EXPECT_EQ(ExcelRuntimeService::build_unavailable_message(u"Форма"_s, ExcelRuntimeReport{}),
              u"Для официального шаблона «Форма» требуется LibreOffice (soffice). Генерация сейчас недоступна.\n\n"
              u"Проверьте, что LibreOffice установлен и программа soffice запускается на этом компьютере."_s);
}

} // namespace
