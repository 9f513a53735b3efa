#include "services/excel_runtime_service.h"

#include <mutex>
#include <optional>

using namespace Qt::StringLiterals;

QVariantMap ExcelRuntimeReport::to_record() const {
    return {{u"is_available"_s, is_available},
            {u"status_label"_s, status_label},
            {u"status_tone"_s, status_tone},
            {u"details"_s, details}};
}

QString ExcelRuntimeReport::explanation() const {
    // Reports made by unavailable() carry advice, so the general line serves reports built without
    // details.
    if (!details.isEmpty())
        return details;
    return u"Проверьте, что LibreOffice установлен и программа soffice запускается на этом компьютере."_s;
}

QString ExcelRuntimeReport::requirement_note() const {
    return u"Для генерации этого официального шаблона нужен LibreOffice (soffice). "_s +
           (is_available ? u"LibreOffice доступен."_s : u"Сейчас LibreOffice недоступен."_s);
}

QString ExcelRuntimeReport::status_message() const {
    if (is_available)
        return u"LibreOffice доступен для генерации этого официального шаблона."_s;
    return u"Для генерации этого официального шаблона требуется LibreOffice (soffice).\n"_s + explanation();
}

ExcelRuntimeReport ExcelRuntimeReport::available(const QString &version) {
    // The product name is dropped to avoid saying it twice: "LibreOffice 7.4" loses its first 12
    // characters and the label ends in "(7.4)". An empty version gives the label without brackets.
    QString v = version.trimmed();
    if (v.startsWith(u"LibreOffice "_s))
        v = v.mid(12).trimmed();
    return {true, v.isEmpty() ? u"LibreOffice доступен"_s : u"LibreOffice доступен ("_s + v + u')', u"success"_s,
            QString()};
}

ExcelRuntimeReport ExcelRuntimeReport::unavailable(SpreadsheetProbeFailure failure, const QString &cause) {
    QString label, advice;
    switch (failure) {
    case SpreadsheetProbeFailure::Missing:
        label = u"LibreOffice не найден"_s;
        advice = u"Установите LibreOffice или добавьте папку с программой soffice в переменную окружения PATH, "
                 u"затем перезапустите программу."_s;
        break;
    case SpreadsheetProbeFailure::TimedOut:
        label = u"LibreOffice не отвечает"_s;
        advice = u"Закройте зависшие процессы LibreOffice (soffice, soffice.bin) и перезапустите программу; если "
                 u"LibreOffice не отвечает и после этого, переустановите его."_s;
        break;
    // An unavailable probe that names no failure gets the same general advice as a failed start.
    case SpreadsheetProbeFailure::None:
    case SpreadsheetProbeFailure::Failed:
        label = u"LibreOffice не запускается"_s;
        advice = u"Проверьте, что LibreOffice запускается на этом компьютере (при необходимости переустановите его), "
                 u"затем перезапустите программу."_s;
        break;
    }
    const QString said = cause.trimmed();
    // The cause comes first and the advice on the next line; a blank cause leaves the advice
    // alone, without an empty first line.
    return {false, label, u"danger"_s, said.isEmpty() ? advice : said + u'\n' + advice};
}

namespace {

struct Memory {
    std::mutex mutex;
    std::optional<ExcelRuntimeReport> report;
    std::function<ExcelRuntimeReport()> probe_for_tests;
};

Memory &memory() {
    // A function-local static is built on first use, and the language makes that construction
    // thread-safe.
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
        // The probe is copied under the lock but run after its release: std::mutex is not
        // recursive, so a probe that came back into this class would otherwise block itself.
        probe = m.probe_for_tests;
    }
    const ExcelRuntimeReport report = probe ? probe() : _probe_runtime();
    const std::lock_guard lock(m.mutex);
    // Failures are memorised as well, so a LibreOffice installed meanwhile shows up after a
    // refresh or a restart.
    m.report = report;
    return report;
}

bool ExcelRuntimeService::is_available(bool refresh) const { return get_report(refresh).is_available; }

QString ExcelRuntimeService::build_unavailable_message(const QString &template_name, const ExcelRuntimeReport &report) {
    return u"Для официального шаблона «"_s + template_name +
           u"» требуется LibreOffice (soffice). Генерация сейчас недоступна.\n\n"_s + report.explanation();
}

void ExcelRuntimeService::set_probe_for_tests(std::function<ExcelRuntimeReport()> probe) {
    Memory &m = memory();
    const std::lock_guard lock(m.mutex);
    m.probe_for_tests = std::move(probe);
}

void ExcelRuntimeService::reset_for_tests() {
    Memory &m = memory();
    const std::lock_guard lock(m.mutex);
    // The test probe stays in place; the next get_report runs it again.
    m.report.reset();
}

// Excel over COM is not part of this build: the spreadsheet automation of the platform
// (LibreOffice headless) stands in. The probe only finds the program and asks its version; it
// converts nothing.
ExcelRuntimeReport ExcelRuntimeService::_probe_runtime() {
    const SpreadsheetProbe probe = spreadsheet_automation()->probe();
    return probe.available ? ExcelRuntimeReport::available(probe.version)
                           : ExcelRuntimeReport::unavailable(probe.failure, probe.details);
}
