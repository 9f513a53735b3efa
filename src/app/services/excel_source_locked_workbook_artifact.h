#pragma once

#include "services/official_source_locked_template_service.h"

#include <functional>

// The termination notification: an XLS form filled by the spreadsheet automation (LibreOffice
// here, Excel over COM on a build that has it). Nothing is opened before save, but the list of
// writes, and with it the values cut to their boxes, is worked out when the artifact is made.
class ExcelSourceLockedWorkbookArtifact : public RenderedOfficialDocument {
public:
    using RenderCallback = std::function<OfficialSourceLockedTemplateService::SpreadsheetFill(const DocumentContext &)>;

    ExcelSourceLockedWorkbookArtifact(QString source_path, DocumentContext context, RenderCallback render_callback);

    // The form with its cells set, saved as XLS (XLSX for a target ending in ".xlsx"). A failure:
    // "Не удалось заполнить официальный XLS-бланк через LibreOffice (soffice)." and, on the next line,
    // the automation's own text; nothing is left at target_path.
    void save(const QString &target_path) override;
    CutFormFields cut_fields() const override { return m_fill.cut_fields; }

    const QString source_path;
    const DocumentContext context;
    const RenderCallback render_callback;

private:
    OfficialSourceLockedTemplateService::SpreadsheetFill m_fill;
};
