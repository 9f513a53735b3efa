#include "services/excel_runtime_service.h"

#include "platform/spreadsheet_automation.h"

#include <mutex>
#include <optional>

using namespace Qt::StringLiterals;

QVariantMap ExcelRuntimeReport::to_record() const {
    return {{u"is_available"_s, is_available},
            {u"status_label"_s, status_label},
            {u"status_tone"_s, status_tone},
            {u"details"_s, details}};
}

ExcelRuntimeReport ExcelRuntimeReport::available(const QString &version) {
    const QString v = version.trimmed();
    return {true, v.isEmpty() ? u"Microsoft Excel доступен"_s : u"Microsoft Excel доступен ("_s + v + u')',
            u"success"_s, QString()};
}

ExcelRuntimeReport ExcelRuntimeReport::unavailable(const QString &details) {
    return {false, u"Microsoft Excel не найден"_s, u"danger"_s, details};
}

namespace {

struct Memory {
    std::mutex mutex;
    std::optional<ExcelRuntimeReport> report;
    std::function<ExcelRuntimeReport()> probe_for_tests;
};

Memory &memory() {
    static Memory instance;
    return instance;
}

} // namespace

ExcelRuntimeReport ExcelRuntimeService::get_report(bool refresh) const {
    Memory &m = memory();
    std::function<ExcelRuntimeReport()> probe;
    {
        const std::lock_guard lock(m.mutex);
        if (m.report && !refresh)
            return *m.report;
        probe = m.probe_for_tests;
    }
    const ExcelRuntimeReport report = probe ? probe() : _probe_runtime();
    const std::lock_guard lock(m.mutex);
    m.report = report;
    return report;
}

bool ExcelRuntimeService::is_available(bool refresh) const { return get_report(refresh).is_available; }

QString ExcelRuntimeService::build_unavailable_message(const QString &template_name) {
    return u"Для официального шаблона «"_s + template_name +
           u"» требуется установленный Microsoft Excel. Генерация сейчас недоступна.\n\n"
           u"Проверьте, что Microsoft Excel установлен на этом компьютере и может запускаться от имени текущего "
           u"пользователя Windows."_s;
}

void ExcelRuntimeService::set_probe_for_tests(std::function<ExcelRuntimeReport()> probe) {
    Memory &m = memory();
    const std::lock_guard lock(m.mutex);
    m.probe_for_tests = std::move(probe);
}

void ExcelRuntimeService::reset_for_tests() {
    Memory &m = memory();
    const std::lock_guard lock(m.mutex);
    m.report.reset();
}

// Excel over COM is not part of this build: the spreadsheet automation of the platform
// (LibreOffice headless) stands in, and its version takes the place of Excel's. The probe
// only finds the program and asks its version; it converts nothing.
ExcelRuntimeReport ExcelRuntimeService::_probe_runtime() {
    const SpreadsheetProbe probe = spreadsheet_automation()->probe();
    return probe.available ? ExcelRuntimeReport::available(probe.version) : ExcelRuntimeReport::unavailable(probe.details);
}
