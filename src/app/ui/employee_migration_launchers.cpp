/*
 * Builds an employee's migration-control summary or a whole packet folder, tells the user the
 * outcome and opens it when the settings ask for that. The packet launcher gets its summary from
 * the summary launcher, adds evidence copies, writes the manifest and then records that manifest
 * in the history. Each launch() runs the work inside a guard and shows the boxes, while the
 * methods beneath it throw or collect warnings in MigrationPacketResult. Both launchers share the
 * replaceable summary generator, which is read and set under a mutex.
 */
#include "ui/employee_migration_launchers.h"

#include "errors.h"
#include "platform/desktop_opener.h"
#include "services/document_file_name_builder.h"
#include "services/document_generation_service.h"
#include "services/field_verification_service_constants.h"
#include "services/internal_generated_artifact_catalog.h"
#include "services/storage_paths.h"
#include "services/time_utils.h"
#include "ui/message_box.h"
#include "ui/ui_guard.h"
#include "ui/widgets/generated_documents_history_widget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

namespace {

QMutex &generator_mutex() {
    static QMutex mutex;
    return mutex;
}

MigrationSummaryGenerator &installed_generator() {
    static MigrationSummaryGenerator generator;
    return generator;
}

QString generate_summary_document(qint64 employee_id, const std::optional<QString> &export_folder) {
    return DocumentGenerationService()
        .generate_document(MIGRATION_CONTROL_SUMMARY_TEMPLATE_CODE, employee_id, std::nullopt, std::nullopt,
                           std::nullopt, export_folder)
        .file_path;
}

const QString SUMMARY_NO_EMPLOYEE =
    QStringLiteral("Не удалось определить работника для формирования сводки миграционного контроля.");
const QString PACKET_NO_EMPLOYEE =
    QStringLiteral("Не удалось определить работника для формирования пакета миграционного контроля.");

// Empty or missing parts are left out before joining, so an employee without a middle name gets no
// trailing space. The result is empty when all three parts are, and callers then fall back to the
// id.
QString employee_name_of(const QVariantMap &employee) {
    QStringList parts;
    for (const char *key : {"last_name", "first_name", "middle_name"}) {
        const QString part = employee.value(QString::fromLatin1(key)).toString().trimmed();
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

// Refuses control characters (codes below 32, such as tab and line feed) as well as the listed
// ones, on every platform, so a packet's names stay usable when the folder is moved to Windows.
bool is_forbidden_name_char(QChar c) {
    if (c.unicode() < 32)
        return true;
    for (const char16_t forbidden : std::u16string_view(WINDOWS_FORBIDDEN_FILENAME_CHARS))
        if (c.unicode() == forbidden)
            return true;
    return false;
}

// Strips any run of the given characters from the end, and from the start too unless front is
// false. With chars " .", the text " .ab. " becomes "ab", or " .ab" with front false. Text made
// only of such characters comes out empty.
QString trim_chars(const QString &text, const QString &chars, bool front = true) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (front && begin < end && chars.contains(text.at(begin)))
        ++begin;
    while (end > begin && chars.contains(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString forward_slashes(const QString &path) { return QDir::fromNativeSeparators(path); }

// Forward slashes keep the paths in the manifest and the history the same on every platform.
QString relative_to(const QString &folder, const QString &path) {
    return forward_slashes(QDir(folder).relativeFilePath(path));
}

// A copy that keeps the source's time stamps; false when any step fails.
bool copy_with_times(const QString &source, const QString &target) {
    // QFile::copy does not overwrite, so the target must not exist yet; collect_evidence gets its
    // name from make_unique_path.
    if (!QFile::copy(source, target))
        return false;
    const QFileInfo info(source);
    // Times can be set only on an open file. ReadWrite matters here: WriteOnly alone would
    // truncate the bytes just copied.
    QFile copy(target);
    if (!copy.open(QIODevice::ReadWrite))
        return false;
    const bool times = copy.setFileTime(info.lastModified(), QFileDevice::FileModificationTime) &&
                       copy.setFileTime(info.lastRead(), QFileDevice::FileAccessTime);
    copy.close();
    return times;
}

} // namespace

void set_migration_summary_generator(MigrationSummaryGenerator generator) {
    QMutexLocker lock(&generator_mutex());
    installed_generator() = std::move(generator);
}

// Returns a copy, so the lock is already released while a document is being generated.
MigrationSummaryGenerator migration_summary_generator() {
    QMutexLocker lock(&generator_mutex());
    if (installed_generator())
        return installed_generator();
    return generate_summary_document;
}

// --- summary ---

std::optional<QString> EmployeeMigrationSummaryLauncher::launch(QWidget *parent, qint64 employee_id,
                                                                const QString &window_title,
                                                                const HistoryRefreshers &history_refreshers) const {
    // Checked before the guard so that a missing employee gives a plain information box;
    // generate() repeats the check by throwing, for callers that do not come through here.
    if (employee_id <= 0) {
        MessageBox::information(parent, window_title, SUMMARY_NO_EMPLOYEE);
        return std::nullopt;
    }
    QString path;
    // The path comes back through the captured reference. When the guard answers false, nothing is
    // refreshed or announced.
    if (!guard_generation(parent, window_title,
                          QStringLiteral("Не удалось сформировать сводку миграционного контроля сотрудника."),
                          [&] { path = generate(employee_id); }))
        return std::nullopt;
    // Done before the message, so the history views are already reloaded when the box appears.
    refresh_history(history_refreshers);
    // Read once, so the promise made in the message and the opening below cannot disagree.
    const bool auto_open = auto_open_after_generation_enabled();
    if (auto_open)
        MessageBox::information(parent, window_title,
                                QStringLiteral("Сводка миграционного контроля сотрудника успешно сформирована.\n"
                                               "После закрытия окна документ будет открыт автоматически.\n\n") +
                                    QDir::toNativeSeparators(path));
    else
        MessageBox::information(parent, window_title,
                                QStringLiteral("Сводка миграционного контроля сотрудника сформирована:\n") +
                                    QDir::toNativeSeparators(path));
    // A failed opening is only a warning: the document exists, so its path is still returned.
    if (auto_open && !open_path(path))
        MessageBox::warning(parent, window_title,
                            QStringLiteral("Сводка миграционного контроля сотрудника сформирована, но не удалось "
                                           "открыть её автоматически.\n") +
                                QDir::toNativeSeparators(path));
    return path;
}

QString EmployeeMigrationSummaryLauncher::generate(qint64 employee_id, const std::optional<QString> &export_folder) const {
    if (employee_id <= 0)
        throw InvalidArgumentError(SUMMARY_NO_EMPLOYEE);
    return migration_summary_generator()(employee_id, export_folder);
}

void EmployeeMigrationSummaryLauncher::refresh_history(const HistoryRefreshers &history_refreshers) const {
    for (const QPointer<GeneratedDocumentsHistoryWidget> &view : history_refreshers)
        if (view)
            view->refresh_data();
}

bool EmployeeMigrationSummaryLauncher::auto_open_after_generation_enabled() const {
    return m_settings_repository.get_document_settings().documents_auto_open_after_generation;
}

// Folders go straight to the desktop opener, and a path that is neither folder nor file gives
// false. A file is first offered to the document service; if that answers false the desktop opener
// is tried, but if it throws the attempt ends there, so the fallback cannot get round a refusal.
bool EmployeeMigrationSummaryLauncher::open_path(const QString &path) const {
    const QFileInfo info(path);
    if (info.isDir())
        return desktop_opener()->open_folder(path);
    if (!info.isFile())
        return false;
    try {
        if (DocumentGenerationService().open_generated_document(path))
            return true;
    } catch (...) {
        return false; // refused: a path outside the working data folder is not handed on
    }
    return desktop_opener()->open_file(path);
}

// --- packet ---

std::optional<QString> EmployeeMigrationPacketLauncher::launch(QWidget *parent, qint64 employee_id,
                                                               const QString &window_title,
                                                               const HistoryRefreshers &history_refreshers) const {
    MigrationPacketResult result;
    // There is no id check here, because build_packet throws for a missing employee and that
    // happens inside the guard.
    if (!guard_generation(parent, window_title,
                          QStringLiteral("Не удалось сформировать пакет миграционного контроля сотрудника."),
                          [&] { result = generate_with_history(employee_id, history_refreshers); }))
        return std::nullopt;
    const QString message = result_message(result);
    // Warnings change only the kind of box. The packet still counts as made, and its folder is
    // returned either way.
    if (result.warnings.isEmpty())
        MessageBox::information(parent, window_title, message);
    else
        MessageBox::warning(parent, window_title, message);
    bool auto_open = false;
    // The packet is finished by now, so an error while reading the setting just leaves automatic
    // opening off instead of turning success into failure.
    try {
        auto_open = m_summary_launcher.auto_open_after_generation_enabled();
    } catch (...) {
    }
    if (auto_open && !m_summary_launcher.open_path(result.packet_directory))
        MessageBox::warning(parent, window_title,
                            QStringLiteral("Пакет миграционного контроля сотрудника сформирован, но не удалось "
                                           "открыть папку автоматически.\n") +
                                QDir::toNativeSeparators(result.packet_directory));
    return result.packet_directory;
}

// The order matters: record_history needs the manifest file that build_packet writes. A failed
// history row does not undo the packet but becomes one more warning. Since the manifest is already
// on disk, that warning reaches the result message and not manifest.txt. history_recorded then
// stays unset rather than false.
MigrationPacketResult EmployeeMigrationPacketLauncher::generate_with_history(
    qint64 employee_id, const HistoryRefreshers &history_refreshers) const {
    MigrationPacketResult result = build_packet(employee_id);
    if (const std::optional<QString> warning = record_history(result, employee_id))
        result.warnings.append(*warning);
    else
        result.history_recorded = true;
    m_summary_launcher.refresh_history(history_refreshers);
    return result;
}

// Works in a fixed order: folder, summary, evidence, manifest, list of files. Each step needs the
// folder, and the manifest describes what the earlier steps produced. Errors are thrown, so a
// returned result always has a summary and a manifest, while missing evidence is only noted in its
// entry. It adds no history row for the packet itself.
MigrationPacketResult EmployeeMigrationPacketLauncher::build_packet(qint64 employee_id) const {
    if (employee_id <= 0)
        throw InvalidArgumentError(PACKET_NO_EMPLOYEE);
    const std::optional<Record> employee = m_employee_repository.get_by_id(employee_id);
    if (!employee)
        throw InvalidArgumentError(QStringLiteral("Карточка работника не найдена."));

    MigrationPacketResult result;
    // Taken once and used for the folder name, the manifest and the history row, so all three show
    // the same moment. At 14:07:45 the folder name ends in "14-07", with a hyphen because Windows
    // allows no colon in names, and the manifest says 14:07:45.
    result.generated_at = now_datetime();
    const QString employee_name = employee_name_of(*employee);
    const QString folder_name = QStringLiteral("Пакет миграционного контроля - ") +
                                folder_employee_part(employee_name, employee_id) + QStringLiteral(" - ") +
                                result.generated_at.toString(QStringLiteral("yyyy-MM-dd HH-mm"));
    const QString exports = get_exports_root();
    ensure_directory(exports);
    // The name is exact only to the minute, so two packets for one employee within a minute would
    // otherwise share a folder.
    result.packet_directory = make_unique_path(QDir(exports).filePath(folder_name));
    if (!QDir().mkpath(result.packet_directory))
        throw DataStorageError(QStringLiteral("Не удалось создать папку:\n") +
                               QDir::toNativeSeparators(result.packet_directory));

    try {
        // Passing the packet folder as the export folder puts the summary inside the packet.
        result.summary_path = m_summary_launcher.generate(employee_id, result.packet_directory);
    } catch (...) {
        // A failed summary should not leave an empty packet folder behind. The folder is removed
        // only if nothing was written to it, and the original error then goes on to the caller.
        QDir folder(result.packet_directory);
        if (folder.exists() && folder.isEmpty())
            folder.removeRecursively();
        throw;
    }

    // The order of these two calls sets the order of the evidence in the manifest, the warnings
    // and the file list.
    result.evidence_entries.append(collect_evidence(employee_id, FIELD_PATENT_NUMBER,
                                                    QStringLiteral("Доказательство патента"), QStringLiteral("patent"),
                                                    result.packet_directory));
    result.evidence_entries.append(collect_evidence(employee_id, FIELD_RKL_CHECK, QStringLiteral("Доказательство РКЛ"),
                                                    QStringLiteral("rkl"), result.packet_directory));
    // Must come before write_manifest, which prints result.warnings. Warnings that are blank after
    // trimming are dropped.
    for (const PacketEvidenceEntry &entry : result.evidence_entries) {
        const QString warning = entry.warning.trimmed();
        if (!warning.isEmpty())
            result.warnings.append(warning);
    }

    // write_manifest takes its target from the result, so the path is set first.
    result.manifest_path = QDir(result.packet_directory).filePath(MANIFEST_FILE_NAME);
    write_manifest(result, employee_name, employee_id);

    // The manifest counts as a file of the packet: two evidence copies give 4 files, none gives 2.
    result.included_files = {result.summary_path, result.manifest_path};
    for (const PacketEvidenceEntry &entry : result.evidence_entries)
        if (entry.packet_path)
            result.included_files.append(*entry.packet_path);
    return result;
}

// Turns the attachment service's answer for one field into a packet entry, copying the file when
// there is one. packet_path is set only after a successful copy, and the other methods use it as
// the test for "included". Evidence that cannot be found is described in the entry, but a folder
// or copy that fails throws and stops the whole packet.
PacketEvidenceEntry EmployeeMigrationPacketLauncher::collect_evidence(qint64 employee_id, const QString &field,
                                                                      const QString &label, const QString &subfolder,
                                                                      const QString &packet_directory) const {
    const EvidenceResolution resolution = m_attachment_service.resolve_verification_evidence(employee_id, field);
    PacketEvidenceEntry entry;
    entry.field_name = field;
    entry.label = label;
    entry.resolve_status = resolution.status;
    entry.manifest_status = QStringLiteral("отсутствует");
    // Kept as the explanation the manifest prints when no file is added.
    entry.details = resolution.message.trimmed();
    const QString &status = resolution.status;
    if (status == QStringLiteral("ready")) {
        // A ready status without a path is treated as unavailable evidence, with a warning, so the
        // rest of the packet can still be built.
        const QString source = resolution.file_path.value_or(QString());
        if (source.isEmpty()) {
            entry.manifest_status = QStringLiteral("недоступно");
            entry.warning = QStringLiteral("Не удалось определить путь к файлу для блока «%1».").arg(label);
            return entry;
        }
        QString name;
        // The name is chosen in order: the original file name, the attachment's file_name, then
        // the name of the source file itself. Blank values count as missing.
        if (resolution.attachment) {
            name = resolution.attachment->value(QStringLiteral("original_file_name")).toString().trimmed();
            if (name.isEmpty())
                name = resolution.attachment->value(QStringLiteral("file_name")).toString().trimmed();
        }
        if (name.isEmpty())
            name = QFileInfo(source).fileName();
        // Created only once there is a file to copy, so a packet without evidence has no empty
        // subfolders.
        const QString folder = QDir(packet_directory).filePath(QStringLiteral("evidence/") + subfolder);
        if (!QDir().mkpath(folder))
            throw DataStorageError(QStringLiteral("Не удалось создать папку:\n") + QDir::toNativeSeparators(folder));
        // Cleaning can turn different names into the same one, and the copy does not overwrite, so
        // the target name must be made unique last.
        const QString target = make_unique_path(QDir(folder).filePath(packet_file_name(name)));
        if (!copy_with_times(source, target))
            throw DataStorageError(QStringLiteral("Не удалось скопировать файл доказательства:\n") +
                                   QDir::toNativeSeparators(source));
        entry.manifest_status = QStringLiteral("добавлено");
        entry.packet_path = target;
        // For example "evidence/patent/scan.pdf", which stays correct when the packet folder is
        // moved.
        entry.relative_path = relative_to(packet_directory, target);
        entry.details.clear();
    } else if (status == QStringLiteral("evidence_missing") || status == QStringLiteral("verification_missing")) {
        // Having no check or no evidence on record is an ordinary outcome: there is no warning,
        // and the service's message reaches the manifest through details.
        entry.manifest_status = QStringLiteral("отсутствует");
    } else if (status == QStringLiteral("file_missing") || status == QStringLiteral("attachment_missing")) {
        // Here a link exists but its file cannot be reached, which the user should hear about, so
        // the message also becomes a warning.
        entry.manifest_status = QStringLiteral("связь есть, файл недоступен");
        entry.warning = resolution.message;
    } else {
        // Any status not named above lands here and is reported, so a new one is not silently
        // passed over.
        entry.manifest_status = QStringLiteral("недоступно");
        entry.warning = resolution.message;
    }
    return entry;
}

// Writes the packet's contents, its file list and the warnings known so far as UTF-8 text. It
// reads only the result and its arguments, so everything listed must be filled in beforehand.
void EmployeeMigrationPacketLauncher::write_manifest(const MigrationPacketResult &result,
                                                     const QString &employee_name, qint64 employee_id) const {
    const QString summary_relative = relative_to(result.packet_directory, result.summary_path);
    QStringList lines;
    lines << QStringLiteral("Пакет миграционного контроля сотрудника")
          << QStringLiteral("Собран: ") + result.generated_at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
          << QStringLiteral("Работник: ") +
                 (employee_name.isEmpty() ? QStringLiteral("Работник %1").arg(employee_id) : employee_name)
          << QStringLiteral("ID работника: %1").arg(employee_id) << QString() << QStringLiteral("Состав:")
          << QStringLiteral("- Сводка миграционного контроля: ") + summary_relative;
    for (const PacketEvidenceEntry &entry : result.evidence_entries) {
        // An included file gives "- Доказательство патента: добавлено (evidence/patent/scan.pdf)".
        // Without a file the brackets hold the details, and they are left out when there are none.
        QString line = QStringLiteral("- ") + entry.label + QStringLiteral(": ") + entry.manifest_status;
        if (entry.packet_path)
            line += QStringLiteral(" (") + entry.relative_path + QLatin1Char(')');
        else if (!entry.details.isEmpty())
            line += QStringLiteral(" (") + entry.details + QLatin1Char(')');
        lines << line;
    }
    lines << QString() << QStringLiteral("Файлы в пакете:") << QStringLiteral("- ") + summary_relative;
    for (const PacketEvidenceEntry &entry : result.evidence_entries)
        if (entry.packet_path)
            lines << QStringLiteral("- ") + entry.relative_path;
    // The manifest lists itself, so this section names the same files as included_files, though in
    // another order.
    lines << QStringLiteral("- ") + MANIFEST_FILE_NAME;
    if (!result.warnings.isEmpty()) {
        lines << QString() << QStringLiteral("Предупреждения:");
        for (const QString &warning : result.warnings)
            lines << QStringLiteral("- ") + warning;
    }
#ifdef Q_OS_WIN
    const QString line_end = QStringLiteral("\r\n");
#else
    const QString line_end = QStringLiteral("\n");
#endif
    QString text;
    for (const QString &line : lines) {
        QString adjusted = line;
        // Messages may carry line breaks of their own. They are first reduced to a bare line feed,
        // because on Windows replacing the feed in an existing "\r\n" would give "\r\r\n".
        adjusted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        adjusted.replace(QLatin1Char('\n'), line_end);
        text += adjusted + line_end;
    }
    // QSaveFile puts the file in place only on commit, so a failed write leaves no half-written
    // manifest.
    QSaveFile file(result.manifest_path);
    // The write is checked against the byte count, not the text length, since a Cyrillic letter
    // takes two bytes in UTF-8.
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw DataStorageError(QStringLiteral("Не удалось записать файл:\n") +
                               QDir::toNativeSeparators(result.manifest_path) + QLatin1Char('\n') + file.errorString());
}

// Returns the warning to show, or nothing when the row was created. A missing manifest or a failed
// insert is reported as text rather than thrown, because the packet on disk is usable without its
// row.
std::optional<QString> EmployeeMigrationPacketLauncher::record_history(MigrationPacketResult &result,
                                                                       qint64 employee_id) const {
    if (result.manifest_path.isEmpty() || !QFileInfo(result.manifest_path).isFile())
        return QStringLiteral("Пакет сформирован, но не удалось добавить его в историю: не найден manifest.txt.");
    const QString root = get_app_root();
    // A manifest under the application root is stored relative to it, so the row still fits after
    // the whole root is moved; one elsewhere needs its absolute path.
    const QString file_path = is_path_within(result.manifest_path, root)
                                  ? relative_to(root, result.manifest_path)
                                  : forward_slashes(QFileInfo(result.manifest_path).absoluteFilePath());
    try {
        // The row points at manifest.txt, not at the folder, so the packet is represented by a
        // file like other documents. The employer and employment record stay null because the
        // packet belongs to the employee alone.
        m_generated_document_repository.create({
            {QStringLiteral("document_type"), MIGRATION_CONTROL_PACKET_DOCUMENT_TYPE},
            {QStringLiteral("employee_id"), employee_id},
            {QStringLiteral("employer_id"), QVariant()},
            {QStringLiteral("employment_record_id"), QVariant()},
            {QStringLiteral("generated_at"), result.generated_at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))},
            {QStringLiteral("template_version"), MIGRATION_CONTROL_PACKET_TEMPLATE_CODE},
            {QStringLiteral("file_path"), file_path},
            {QStringLiteral("status"), QStringLiteral("generated")},
        });
    } catch (...) {
        return QStringLiteral("Пакет сформирован, но запись в историю не создана: ") + current_error_text();
    }
    return std::nullopt;
}

// Forbidden characters become spaces, which simplified() then merges, so "Иванов\t\tИван." gives
// "Иванов Иван". Outer dots and spaces are removed as well.
QString EmployeeMigrationPacketLauncher::folder_employee_part(const QString &employee_name, qint64 employee_id) {
    const QString fallback = QStringLiteral("Работник %1").arg(employee_id);
    QString text = employee_name;
    for (QChar &c : text)
        if (is_forbidden_name_char(c))
            c = QLatin1Char(' ');
    text = text.simplified();
    text = trim_chars(text, QStringLiteral(" ."));
    if (text.isEmpty())
        return fallback;
    if (text.size() > 60) {
        // The cut can land just after a space, dot or hyphen, so the end is trimmed again: with a
        // space in 60th place after a letter, 59 characters remain. The start is left alone,
        // having been cleaned above. A name beginning with 60 hyphens ends up empty here, hence
        // the second fallback.
        text = trim_chars(text.left(60), QStringLiteral(" .-"), false);
        if (text.isEmpty())
            return fallback;
    }
    return text;
}

// Uses underscores where the folder name uses spaces, so replaced characters stay visible:
// "a\tb.pdf" becomes "a_b.pdf". A name of nothing but dots and spaces becomes "evidence_file".
QString EmployeeMigrationPacketLauncher::packet_file_name(const QString &name) {
    QString text = name.trimmed();
    for (QChar &c : text)
        if (is_forbidden_name_char(c))
            c = QLatin1Char('_');
    text = trim_chars(text, QStringLiteral(" ."));
    return text.isEmpty() ? QStringLiteral("evidence_file") : text;
}

QString EmployeeMigrationPacketLauncher::result_message(const MigrationPacketResult &result) {
    // Counted from packet_path, so entries whose evidence was missing are left out. With one copy
    // the message reports 3 files in all, the summary and manifest included, and 1 piece of
    // evidence.
    int copies = 0;
    for (const PacketEvidenceEntry &entry : result.evidence_entries)
        if (entry.packet_path)
            ++copies;
    QStringList lines;
    lines << QStringLiteral("Пакет миграционного контроля сотрудника сформирован.")
          << QStringLiteral("Папка: ") + QDir::toNativeSeparators(result.packet_directory)
          << QStringLiteral("Файлов в составе: %1").arg(result.included_files.size())
          << QStringLiteral("Доказательств добавлено: %1").arg(copies)
          << QStringLiteral("Точка входа: ") + MANIFEST_FILE_NAME;
    // An unset value counts as not recorded, which covers both a failed row and a result straight
    // from build_packet.
    if (result.history_recorded.value_or(false))
        lines << QStringLiteral("Запись о пакете добавлена в историю генерации.");
    if (!result.warnings.isEmpty()) {
        lines << QString() << QStringLiteral("Предупреждения:");
        for (const QString &warning : result.warnings)
            lines << QStringLiteral("- ") + warning;
    }
    return lines.join(QLatin1Char('\n'));
}
