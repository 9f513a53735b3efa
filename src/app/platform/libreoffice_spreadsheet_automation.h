#pragma once

// Spreadsheet automation through LibreOffice headless: a conversion of the source to XLSX,
// the cells set with our own XLSX writer, a conversion to XLS. Each fill works in a
// temporary folder of its own with a private LibreOffice profile, so it never talks to a
// LibreOffice the user has open; every run has a time-out after which the whole process
// group is ended. No option that enables macros is passed.

#include "platform/spreadsheet_automation.h"

#include <QStringList>

class LibreOfficeSpreadsheetAutomation : public SpreadsheetAutomation {
public:
    static constexpr int DEFAULT_TIMEOUT_MS = 120'000;
    static constexpr int PROBE_TIMEOUT_MS = 10'000;
    // Each fill's temporary folder: this prefix and six letters or digits.
    static inline const QString WORK_FOLDER_PREFIX = QStringLiteral("kadrion-office-");

    // An empty program is looked for (find_program) at each use.
    explicit LibreOfficeSpreadsheetAutomation(QString program = {}, int timeout_ms = DEFAULT_TIMEOUT_MS);

    // soffice on the search path, else in the usual installation folders; "" when none.
    static QString find_program();

    // The product and version the installation names beside the program ("LibreOffice 7.4");
    // where it names none, "soffice --version" (no document, no profile) is asked.
    SpreadsheetProbe probe() override;
    void fill_and_save(const QString &source_path, const QString &target_path, SpreadsheetSaveFormat format,
                       const SpreadsheetCells &cells) override;

    // One conversion of `input` into `output_dir` ("xlsx", "xls:MS Excel 97", "pdf") with the
    // profile folder given; returns the path of the checked output file.
    QString convert(const QString &input, const QString &filter, const QString &output_dir,
                    const QString &profile_dir) const;

private:
    QString program() const;

    QString m_program;
    int m_timeout_ms;
};
