#include "services/excel_runtime_service.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class ExcelRuntimeServiceTest : public ::testing::Test {
protected:
    void TearDown() override {
        ExcelRuntimeService::set_probe_for_tests({});
        ExcelRuntimeService::reset_for_tests();
    }
};

TEST_F(ExcelRuntimeServiceTest, ProbesOncePerProcessAndSharesTheAnswerBetweenInstances) {
    ExcelRuntimeService::reset_for_tests();
    int probes = 0;
    ExcelRuntimeService::set_probe_for_tests([&] {
        ++probes;
        return ExcelRuntimeReport::unavailable(u"Класс не зарегистрирован"_s);
    });
    EXPECT_FALSE(ExcelRuntimeService().is_available());
    // Excel "installed" later in the same process: the memorised answer stands.
    ExcelRuntimeService::set_probe_for_tests([&] {
        ++probes;
        return ExcelRuntimeReport::available(u"16.0"_s);
    });
    const ExcelRuntimeReport report = ExcelRuntimeService().get_report();
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(report, (ExcelRuntimeReport{false, u"Microsoft Excel не найден"_s, u"danger"_s,
                                          u"Класс не зарегистрирован"_s}));
    EXPECT_TRUE(ExcelRuntimeService().get_report(/*refresh*/ true).is_available);
    EXPECT_EQ(probes, 2);
}

TEST_F(ExcelRuntimeServiceTest, LabelsAndUnavailableMessage) {
    EXPECT_EQ(ExcelRuntimeReport::available(u" 16.0 "_s).status_label, u"Microsoft Excel доступен (16.0)"_s);
    EXPECT_EQ(ExcelRuntimeReport::available(QString()).status_label, u"Microsoft Excel доступен"_s);
    EXPECT_EQ(ExcelRuntimeReport::available(QString()).status_tone, u"success"_s);
    EXPECT_EQ(ExcelRuntimeService::build_unavailable_message(u"Уведомление о прекращении"_s),
              u"Для официального шаблона «Уведомление о прекращении» требуется установленный Microsoft Excel. "
              u"Генерация сейчас недоступна.\n\nПроверьте, что Microsoft Excel установлен на этом компьютере и "
              u"может запускаться от имени текущего пользователя Windows."_s);
}

} // namespace
