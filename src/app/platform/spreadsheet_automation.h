#pragma once

// Spreadsheet automation: an office program of the machine opens a workbook, takes texts
// into cells of its first worksheet and saves it as XLS or XLSX. The XLS form is filled
// through it; on this platform LibreOffice headless does the work (Excel over COM is not
// part of this build).
//
//   const SpreadsheetProbe p = spreadsheet_automation()->probe();   // cheap: starts no conversion
//   spreadsheet_automation()->fill_and_save(source, target, SpreadsheetSaveFormat::Xls,
//                                           {{u"A1"_s, u"05"_s}, {u"C3"_s, u"1-2"_s}});
//
// Texts stay texts ("05" keeps its zero, "1-2" is no date). Failures throw a UserError with
// a Russian text; target_path then holds nothing (a partial output is removed).

#include <QList>
#include <QString>

#include <memory>
#include <utility>

enum class SpreadsheetSaveFormat { Xls, Xlsx };

// Why the office program is not available.
enum class SpreadsheetProbeFailure {
    None,     // it is available
    Missing,  // not installed, or not where it is looked for
    TimedOut, // started, but gave no answer in time
    Failed,   // did not start, or ended without a proper answer
};

struct SpreadsheetProbe {
    bool available = false;
    QString version; // "LibreOffice 7.4"; may be empty when available
    QString details; // why it is not available
    SpreadsheetProbeFailure failure = SpreadsheetProbeFailure::None;
};

// (A1 address on the first worksheet, text), written in this order.
using SpreadsheetCells = QList<std::pair<QString, QString>>;

class SpreadsheetAutomation {
public:
    virtual ~SpreadsheetAutomation() = default;
    // Whether the office program is there, and its version. Never throws.
    virtual SpreadsheetProbe probe() = 0;
    // The source workbook (XLS or XLSX) with the cells set, saved to target_path. The source
    // file is only read.
    virtual void fill_and_save(const QString &source_path, const QString &target_path, SpreadsheetSaveFormat format,
                               const SpreadsheetCells &cells) = 0;
};

// The program's own (LibreOffice headless) unless a test installed another.
std::shared_ptr<SpreadsheetAutomation> spreadsheet_automation();
// nullptr puts the program's own back.
void set_spreadsheet_automation_for_tests(std::shared_ptr<SpreadsheetAutomation> automation);
