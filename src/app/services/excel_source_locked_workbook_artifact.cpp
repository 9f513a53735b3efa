/*
 * Saves an official XLS form through the spreadsheet automation. The render callback works out the
 * cell writes once, in the constructor, and save passes that same list on, so saving twice writes
 * the same cells.
 */
#include "services/excel_source_locked_workbook_artifact.h"

#include "errors.h"
#include "platform/spreadsheet_automation.h"

#include <QFile>

using namespace Qt::StringLiterals;

ExcelSourceLockedWorkbookArtifact::ExcelSourceLockedWorkbookArtifact(QString source_path_, DocumentContext context_,
                                                                     RenderCallback render_callback_)
    : source_path(std::move(source_path_)), context(std::move(context_)), render_callback(std::move(render_callback_)),
      m_fill(render_callback(context)) {}

// m_fill is declared last in the class, so the callback and the context it reads are already
// initialised when it is computed.
void ExcelSourceLockedWorkbookArtifact::save(const QString &target_path) {
    const SpreadsheetSaveFormat format =
        OfficialSourceLockedTemplateService::_resolve_file_format(target_path) ==
                OfficialSourceLockedTemplateService::XL_FILE_FORMAT_XLSX
            ? SpreadsheetSaveFormat::Xlsx
            : SpreadsheetSaveFormat::Xls;
    try {
        spreadsheet_automation()->fill_and_save(source_path, target_path, format, m_fill.cells);
    } catch (const std::exception &error) {
        // A partly written target goes before the error is raised again.
        QFile::remove(target_path);
        // A UserError carries its own text; what() of others is read in the local 8-bit encoding.
        const auto *user = dynamic_cast<const UserError *>(&error);
        throw DataStorageError(u"Не удалось заполнить официальный XLS-бланк через LibreOffice (soffice).\n"_s +
                               (user ? user->message() : QString::fromLocal8Bit(error.what())));
    }
}
