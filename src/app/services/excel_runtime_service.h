#pragma once

#include "platform/spreadsheet_automation.h"

#include <QString>
#include <QVariantMap>

#include <functional>

// Whether the office program that fills the XLS form can be started on this computer, as the
// first probe found it. In this build that program is LibreOffice (soffice); Excel over COM
// is not part of it.
struct ExcelRuntimeReport {
    bool is_available = false;
    // "LibreOffice доступен (7.4)", "LibreOffice доступен", "LibreOffice не найден",
    // "LibreOffice не отвечает" or "LibreOffice не запускается"
    QString status_label;
    QString status_tone; // "success" or "danger"
    QString details;     // when not available: what went wrong, then on the next line what to do

    QVariantMap to_record() const;
    bool operator==(const ExcelRuntimeReport &) const = default;

    // The details, or a general line on what to check when there are none.
    QString explanation() const;
    // The template list's note and status message for a template that needs the program.
    QString requirement_note() const;
    QString status_message() const;

    static ExcelRuntimeReport available(const QString &version);
    static ExcelRuntimeReport unavailable(SpreadsheetProbeFailure failure, const QString &cause);
};

// The probe runs at most once per process; every instance shares its answer, and callers get
// copies. Used on the user-interface thread.
class ExcelRuntimeService {
public:
    // The memorised report, probing first when there is none or refresh is set.
    ExcelRuntimeReport get_report(bool refresh = false) const;
    bool is_available(bool refresh = false) const;
    // The text wherever a template is refused because the program is not available.
    static QString build_unavailable_message(const QString &template_name, const ExcelRuntimeReport &report);

    // Tests: the probe that runs instead of the real one (an empty function puts the real
    // one back), and forgetting the memorised report.
    static void set_probe_for_tests(std::function<ExcelRuntimeReport()> probe);
    static void reset_for_tests();

private:
    // The probe proper: the platform's spreadsheet automation finds the program and its version.
    static ExcelRuntimeReport _probe_runtime();
};
