#include "services/work_leftovers.h"

#include "platform/libreoffice_spreadsheet_automation.h"
#include "platform/path_utils.h"
#include "services/storage_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

using FileTime = std::filesystem::file_time_type;

// Taken while the program loads, before any work of this run can begin.
const FileTime g_process_started = FileTime::clock::now();

// Generation writes each document as "~kadrion-" + up to 16 hexadecimal digits + its
// extension, then renames it into place.
bool is_temporary_document_name(const QString &name) {
    static const QRegularExpression pattern(u"^~kadrion-[0-9a-f]{1,16}\\.(docx|xlsx|xls)$"_s);
    return pattern.match(name).hasMatch();
}

bool is_office_work_folder_name(const QString &name) {
    static const QRegularExpression pattern(
        u"^"_s + QRegularExpression::escape(LibreOfficeSpreadsheetAutomation::WORK_FOLDER_PREFIX) + u"[A-Za-z0-9]{6}$"_s);
    return pattern.match(name).hasMatch();
}

// The latest change of the entry and, for a folder, of everything in it (links not followed);
// nullopt when some time cannot be read, so that the entry stays.
std::optional<FileTime> last_change(const QString &path) {
    std::error_code ec;
    const std::filesystem::path root = fs_path(path);
    FileTime latest = std::filesystem::last_write_time(root, ec);
    if (ec)
        return std::nullopt;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(root, ec)))
        return latest;
    std::filesystem::recursive_directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::filesystem::file_status status = it->symlink_status(ec);
        if (ec)
            return std::nullopt;
        if (std::filesystem::is_symlink(status))
            continue;
        latest = std::max(latest, it->last_write_time(ec));
        if (ec)
            return std::nullopt;
    }
    if (ec)
        return std::nullopt;
    return latest;
}

bool changed_before_start(const QString &path) {
    const std::optional<FileTime> changed = last_change(path);
    return changed && *changed < g_process_started;
}

void remove_temporary_documents_in(const QString &folder) {
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : files)
        if (!file.isSymLink() && is_temporary_document_name(file.fileName()) && changed_before_start(file.filePath()))
            QFile::remove(file.filePath());
}

} // namespace

void remove_work_leftovers() {
    try {
        // Documents go straight into the export folder, packets into a folder of their own there.
        const QString exports = get_exports_root();
        remove_temporary_documents_in(exports);
        for (const QFileInfo &folder : QDir(exports).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
            if (!folder.isSymLink())
                remove_temporary_documents_in(folder.filePath());
    } catch (...) {
    }
    try {
        const QFileInfoList folders = QDir(QDir::tempPath()).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QFileInfo &folder : folders)
            if (!folder.isSymLink() && is_office_work_folder_name(folder.fileName()) && changed_before_start(folder.filePath()))
                QDir(folder.filePath()).removeRecursively();
    } catch (...) {
    }
}
