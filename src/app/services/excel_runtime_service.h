#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

// Whether Microsoft Excel can be started on this computer, as the first probe found it.
struct ExcelRuntimeReport {
    bool is_available = false;
    QString status_label; // "Microsoft Excel доступен (16.0)", "Microsoft Excel доступен" or "Microsoft Excel не найден"
    QString status_tone;  // "success" or "danger"
    QString details;      // the failure's own text when not available

    QVariantMap to_record() const;
    bool operator==(const ExcelRuntimeReport &) const = default;

    static ExcelRuntimeReport available(const QString &version);
    static ExcelRuntimeReport unavailable(const QString &details);
};

// The Excel probe runs at most once per process; every instance shares its answer, and
// callers get copies. Used on the user-interface thread.
class ExcelRuntimeService {
public:
    // The memorised report, probing first when there is none or refresh is set.
    ExcelRuntimeReport get_report(bool refresh = false) const;
    bool is_available(bool refresh = false) const;
    // The text wherever a template is refused for want of Excel.
    static QString build_unavailable_message(const QString &template_name);

    // Tests: the probe that runs instead of the real one (an empty function puts the real
    // one back), and forgetting the memorised report.
    static void set_probe_for_tests(std::function<ExcelRuntimeReport()> probe);
    static void reset_for_tests();

private:
    // The probe proper: start a hidden instance of Excel of our own, read its version, quit.
    static ExcelRuntimeReport _probe_runtime();
};
