/*
 * Copies files into a folder per employee under the application root, records each copy as an
 * attachment row, and later finds, opens or deletes the file through that row. Rows hold a path
 * relative to the root; opening resolves it again and refuses one outside the working root.
 * Verification evidence is followed from the current check's details to a row and then to a file,
 * while the INN document is the employee's latest attachment of its type. Both of these report
 * expected failures, such as a missing file, as a status with a message.
 */
#include "services/attachment_service.h"

#include "database/connection.h"
#include "database/sqlite_db.h"
#include "errors.h"
#include "platform/desktop_opener.h"
#include "services/date_utils.h"
#include "services/document_file_name_builder.h"
#include "services/storage_paths.h"
#include "services/stored_path_resolver.h"
#include "services/time_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMimeDatabase>
#include <QStringView>

#include <filesystem>
#include <system_error>

namespace {

const QString kInfo = QStringLiteral("info");
const QString kWarning = QStringLiteral("warning");

struct TypeInfo {
    QString label;
    QString folder;
};

// The lookup is built once, on the first call, by joining the labels of ATTACHMENT_TYPE_OPTIONS
// with the folders listed here. A type added to the options needs a folder here too: otherwise its
// entry holds an empty folder, and the "other" fallback of attachment_type_folder does not apply,
// since the key is present.
const QMap<QString, TypeInfo> &type_infos() {
    static const QMap<QString, TypeInfo> infos = [] {
        const QMap<QString, QString> folders = {
            {ATTACHMENT_TYPE_PHOTO, QStringLiteral("photo")},
            {ATTACHMENT_TYPE_PASSPORT, QStringLiteral("passport")},
            {ATTACHMENT_TYPE_PATENT, QStringLiteral("patent")},
            {ATTACHMENT_TYPE_PATENT_EVIDENCE, QStringLiteral("patent")},
            {ATTACHMENT_TYPE_RKL_EVIDENCE, QStringLiteral("verification")},
            {ATTACHMENT_TYPE_MIGRATION_REGISTRATION, QStringLiteral("migration_registration")},
            {ATTACHMENT_TYPE_MEDICAL_BOOK, QStringLiteral("medical_book")},
            {ATTACHMENT_TYPE_MEDICAL_BOOK_PHOTO, QStringLiteral("medical_book")},
            {ATTACHMENT_TYPE_OTHER, QStringLiteral("other")},
            {ATTACHMENT_TYPE_INN_DOCUMENT, QStringLiteral("inn_document")},
        };
        QMap<QString, TypeInfo> out;
        for (const AttachmentChoice &choice : ATTACHMENT_TYPE_OPTIONS)
            out.insert(choice.key, {choice.label, folders.value(choice.key)});
        // Inserted after the loop, so this label holds whether or not the options list the type: a
        // second insert replaces the first.
        out.insert(ATTACHMENT_TYPE_INN_DOCUMENT, {INN_DOCUMENT_TYPE_LABEL, folders.value(ATTACHMENT_TYPE_INN_DOCUMENT)});
        return out;
    }();
    return infos;
}

// An unknown key serves as its own label, so an unrecognised stored value stays visible to the
// user.
QString choice_label(const QList<AttachmentChoice> &choices, const QString &key) {
    for (const AttachmentChoice &choice : choices)
        if (choice.key == key)
            return choice.label;
    return key;
}

// Lowers only the first character, so a label can follow a colon while abbreviations further on
// keep their capitals.
QString lower_first(const QString &text) {
    return text.isEmpty() ? text : text.left(1).toLower() + text.mid(1);
}

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// Goes through UTF-16 so that Cyrillic names do not depend on the narrow character encoding of the
// system.
std::filesystem::path to_fs_path(const QString &path) { return std::filesystem::path(path.toStdU16String()); }

// The first value that is not blank, else "".
QString first_filled(std::initializer_list<QString> values) {
    // Blankness is judged on the trimmed text, but the value is returned as it was, outer spaces
    // included.
    for (const QString &value : values)
        if (!value.trimmed().isEmpty())
            return value;
    return QString();
}

bool is_existing_file(const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// Details come from JSON written by several versions: read ids and flags leniently.
qint64 details_id(const QVariant &value) {
    // Zero stands for "no id" in every branch that cannot read a whole number.
    if (!value.isValid() || value.isNull())
        return 0;
    switch (value.typeId()) {
    case QMetaType::Bool:
        // A plain conversion would turn true into 1 and point at the attachment with that id.
        return 0;
    case QMetaType::Double: {
        const double d = value.toDouble();
        // A JSON number may arrive as a double: 12.0 gives 12, while 12.5 gives 0 instead of being
        // cut to another row's id.
        return d == qint64(d) ? qint64(d) : 0;
    }
    case QMetaType::QString: {
        bool ok = false;
        // The whole trimmed text must be a number: " 42 " gives 42, "42a" gives 0.
        const qint64 id = value.toString().trimmed().toLongLong(&ok);
        return ok ? id : 0;
    }
    default: {
        bool ok = false;
        const qint64 id = value.toLongLong(&ok);
        return ok ? id : 0;
    }
    }
}

bool details_flag(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString: {
        // Only "true" in any letter case and "1" count as set; other text, "yes" or "2" included,
        // is false. Numbers, by contrast, are true whenever they are not zero.
        const QString text = value.toString().trimmed().toLower();
        return text == QLatin1String("true") || text == QLatin1String("1");
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
        return false;
    default:
        return value.toDouble() != 0.0;
    }
}

QString details_text(const QVariant &value) {
    // A map or list has no sensible text form here and counts as absent, like null. A number is
    // accepted and becomes its decimal text.
    if (!value.isValid() || value.isNull() || value.typeId() == QMetaType::QVariantMap ||
        value.typeId() == QMetaType::QVariantList)
        return QString();
    return value.toString().trimmed();
}

QString percent_encode_all(const QString &text) {
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    // The bytes are taken as unsigned because a signed byte above 0x7F would shift to a negative
    // index into hex. Every byte is encoded, ASCII letters too: a space becomes %20 and "A"
    // becomes %41.
    for (const unsigned char byte : text.toUtf8()) {
        out += QLatin1Char('%');
        out += QLatin1Char(hex[byte >> 4]);
        out += QLatin1Char(hex[byte & 0x0F]);
    }
    return out;
}

void remove_copied_file(const QString &path) {
    QFile::remove(path); // the caller reports the original failure
}

} // namespace

QString attachment_type_label(const QString &attachment_type) {
    const auto it = type_infos().constFind(attachment_type);
    return it == type_infos().constEnd() ? attachment_type : it->label;
}

// Unlike the label, which falls back to the type itself, an unknown type goes to "other", so
// arbitrary type text does not become part of a path.
QString attachment_type_folder(const QString &attachment_type) {
    const auto it = type_infos().constFind(attachment_type);
    return it == type_infos().constEnd() ? QStringLiteral("other") : it->folder;
}

QString inn_document_kind_label(const QString &document_kind) {
    return choice_label(INN_DOCUMENT_KIND_OPTIONS, document_kind);
}

QString inn_document_source_label(const QString &source_kind) {
    return choice_label(INN_DOCUMENT_SOURCE_OPTIONS, source_kind);
}

// An empty result means that the field has no evidence type; resolve_verification_evidence then
// reports it as unsupported. A field added here needs a label in evidence_field_label as well.
QString evidence_attachment_type_for_field(const QString &field_name) {
    if (field_name == QLatin1String("patent_number"))
        return ATTACHMENT_TYPE_PATENT_EVIDENCE;
    if (field_name == QLatin1String("rkl_check"))
        return ATTACHMENT_TYPE_RKL_EVIDENCE;
    return QString();
}

// The labels are in the genitive case because the messages place them after "проверки".
QString evidence_field_label(const QString &field_name) {
    if (field_name == QLatin1String("patent_number"))
        return QStringLiteral("патента");
    if (field_name == QLatin1String("rkl_check"))
        return QStringLiteral("РКЛ");
    return field_name;
}

// Replaces each character outside letters, digits, space, hyphen, dot and underscore with an
// underscore: "a/b:c.pdf" becomes "a_b_c.pdf". The extension survives because dots are kept.
QString AttachmentService::safe_file_name(const QString &file_name) {
    QString safe;
    safe.reserve(file_name.size());
    // Working on code points rather than UTF-16 units keeps letters outside the basic plane whole
    // and turns any other such character into one underscore, not two.
    const QList<uint> code_points = file_name.toUcs4();
    for (const uint cp : code_points) {
        const char32_t c = char32_t(cp);
        if (QChar::isLetter(c) || QChar::isDigit(c) || c == U' ' || c == U'-' || c == U'.' || c == U'_')
            safe += QString::fromUcs4(&c, 1);
        else
            safe += QLatin1Char('_');
    }
    safe = safe.trimmed();
    // Since rejected characters leave underscores behind, the result is empty only for a name that
    // was empty or all spaces. Three spaces then give "file_%20%20%20", and an empty name gives
    // "file_".
    if (!safe.isEmpty())
        return safe;
    // Limiting the input to 16 code points bounds the length of the name, as each encoded byte
    // takes three characters.
    const QList<uint> head = code_points.mid(0, 16);
    return QStringLiteral("file_") +
           percent_encode_all(QString::fromUcs4(reinterpret_cast<const char32_t *>(head.constData()), head.size()));
}

QString AttachmentService::guess_mime_type(const QString &file_name) {
    // Matches by extension alone, so the file is not opened and need not exist. The database's
    // default type means that nothing matched, and is reported as an empty string.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file_name, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QString();
    return type.name();
}

QString AttachmentService::resolve_file_path(const QString &stored_path) {
    return resolve_stored_path(stored_path).path;
}

// Works on a copy and adds display keys beside the stored ones, so the raw type, kind and source
// remain readable in the result.
Record AttachmentService::decorate(const Record &attachment) {
    Record decorated = attachment;
    const QString type = record_text(attachment, QStringLiteral("attachment_type"));
    const QString kind = record_text(attachment, QStringLiteral("document_kind")).trimmed();
    const QString source = record_text(attachment, QStringLiteral("source_kind")).trimmed();
    const QString kind_label = inn_document_kind_label(kind);
    QString type_label = attachment_type_label(type);
    // Only INN documents with a kind get the combined form, the type label, a colon and the kind
    // in lower case; one without a kind keeps the plain type label.
    if (type == ATTACHMENT_TYPE_INN_DOCUMENT && !kind_label.isEmpty())
        type_label = INN_DOCUMENT_TYPE_LABEL + QStringLiteral(": ") + lower_first(kind_label);
    decorated.insert(QStringLiteral("attachment_type_label"), type_label);
    decorated.insert(QStringLiteral("document_kind_label"), kind_label);
    decorated.insert(QStringLiteral("source_kind_label"), inn_document_source_label(source));
    decorated.insert(QStringLiteral("note"), record_text(attachment, QStringLiteral("comment")).trimmed());
    return decorated;
}

RecordList AttachmentService::get_employee_attachments(qint64 employee_id) const {
    RecordList rows = repository.get_by_employee(employee_id);
    for (Record &row : rows)
        row = decorate(row);
    return rows;
}

// Copies the file first and inserts the row second, so a row is not written for a file that failed
// to copy. Returns what the repository's create gives for the new row; a source that is missing or
// not a regular file raises DataStorageError before any folder is made.
qint64 AttachmentService::add_attachment(qint64 employee_id, const QString &source_path, const QString &attachment_type,
                                         const QString &comment, bool is_primary_photo, const QString &document_kind,
                                         const QString &source_kind, const QString &obtained_at) const {
    const QFileInfo source(source_path);
    if (source_path.isEmpty() || !source.isFile())
        throw DataStorageError(QStringLiteral("Файл для вложения не найден: %1").arg(native(source_path)));

    // For employee 7 and a passport this is "attachments/7/passport". The row stores this part
    // without the application root, always with forward slashes.
    const QString folder_relative = QStringLiteral("attachments/%1/%2")
                                        .arg(QString::number(employee_id), attachment_type_folder(attachment_type));
    const QString target_folder = get_app_root() + QLatin1Char('/') + folder_relative;
    ensure_directory(target_folder);

    const QString stamp = now_timestamp();
    // Windows does not allow colons in file names, so a stamp like 2024-05-01T10:20:30 becomes
    // 2024-05-01_10-20-30 in the name. The unchanged stamp goes into added_at.
    QString name_stamp = stamp;
    name_stamp.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('T'), QLatin1Char('_'));
    const QString wanted = target_folder + QLatin1Char('/') + name_stamp + QLatin1Char('_') +
                           safe_file_name(source.fileName());

    // QFile::copy never replaces an existing file, so a name taken between the check and
    // the copy makes the copy fail; then the next free name is tried.
    QString target;
    for (int attempt = 0;; ++attempt) {
        target = make_unique_path(wanted);
        // A new QFile for each try keeps errorString tied to the latest failure.
        QFile file(source_path);
        if (file.copy(target))
            break;
        // Attempts 0 to 9 may be retried, so the eleventh failure is final. A failure that leaves
        // no file at the target, or a source that has vanished, ends the loop at once, because
        // another name would not help.
        if (attempt < 10 && QFileInfo::exists(target) && QFileInfo(source_path).isFile())
            continue;
        throw DataStorageError(QStringLiteral("Не удалось скопировать файл во вложения: %1\n%2")
                                   .arg(native(source_path), file.errorString()));
    }

    // The copy does not keep the modification time everywhere; set it from the source.
    std::error_code ec;
    // The error_code overloads do not throw for file system errors: a time that cannot be read or
    // set is ignored, and the attachment is still added.
    const auto modified = std::filesystem::last_write_time(to_fs_path(source.absoluteFilePath()), ec);
    if (!ec)
        std::filesystem::last_write_time(to_fs_path(target), modified, ec);

    // Taken from the target, not from the wanted name, because make_unique_path may have chosen
    // another one.
    const QString stored_name = QFileInfo(target).fileName();
    // The primary mark applies to photos only; for another type the caller's flag is ignored, and
    // create is not asked to clear the existing mark.
    const bool primary = attachment_type == ATTACHMENT_TYPE_PHOTO && is_primary_photo;
    Record row;
    row.insert(QStringLiteral("employee_id"), employee_id);
    row.insert(QStringLiteral("attachment_type"), attachment_type);
    row.insert(QStringLiteral("file_name"), stored_name);
    row.insert(QStringLiteral("original_file_name"), source.fileName());
    row.insert(QStringLiteral("file_path"), folder_relative + QLatin1Char('/') + stored_name);
    row.insert(QStringLiteral("mime_type"), guess_mime_type(source.fileName()));
    row.insert(QStringLiteral("added_at"), stamp);
    // A default QString is null, not merely empty; this passes on an empty string that is not
    // null.
    row.insert(QStringLiteral("comment"), comment.isNull() ? QStringLiteral("") : comment);
    row.insert(QStringLiteral("document_kind"), document_kind.trimmed());
    row.insert(QStringLiteral("source_kind"), source_kind.trimmed());
    row.insert(QStringLiteral("obtained_at"), normalize_date_for_storage(obtained_at));
    row.insert(QStringLiteral("is_primary_photo"), primary ? 1 : 0);

    // Clearing the old primary mark and inserting the new row stand or fall together.
    try {
        return repository.create(row, primary);
    } catch (...) {
        // Without a row nothing would refer to the copy, so it is removed. The bare throw then
        // passes on the original exception with its type intact.
        remove_copied_file(target);
        throw;
    }
}

void AttachmentService::delete_attachment(qint64 attachment_id) const {
    const std::optional<Record> row = repository.get_by_id(attachment_id);
    if (!row)
        return;
    // The path must be read while the row still exists. The row goes before the file, so if its
    // deletion throws, the file is still there and the attachment stays usable.
    const QString path = resolve_file_path(record_text(*row, QStringLiteral("file_path")));
    repository.delete_record(attachment_id);
    // Stored paths arrive with restored archives and switched folders: only a file the
    // program manages may be removed.
    if (is_existing_file(path) && is_path_within(path, get_attachments_root()))
        QFile::remove(path);
}

// False covers an unknown id, a missing file and an opener that failed; only a path outside the
// working root raises an error, as its refusal message has to reach the user.
bool AttachmentService::open_attachment(qint64 attachment_id) const {
    const std::optional<Record> row = repository.get_by_id(attachment_id);
    if (!row)
        return false;
    const StoredPathResolution resolved = resolve_stored_path(record_text(*row, QStringLiteral("file_path")));
    if (resolved.outside_working_root)
        throw DataStorageError(resolved.refusal_message);
    if (!is_existing_file(resolved.path))
        return false;
    return desktop_opener()->open_file(resolved.path);
}

bool AttachmentService::has_verification_evidence(qint64 employee_id, const QString &field_name) const {
    // Tells whether the check refers to evidence, not whether the file can be opened: it stays
    // true when the attachment row or the file is gone.
    return resolve_verification_evidence(employee_id, field_name).has_linked_evidence;
}

// Walks from the employee to the field, the check, its details, the row and the file, and returns
// at the first step that fails with a status naming that step. "ready" is set only when the file
// exists within the working root.
EvidenceResolution AttachmentService::resolve_verification_evidence(qint64 employee_id,
                                                                    const QString &field_name) const {
    EvidenceResolution result;
    result.field_name = field_name;
    result.field_label = evidence_field_label(field_name);
    const QString &label = result.field_label;
    // Sets the three outcome fields together, so a status cannot keep the message of an earlier
    // one. The "unsupported" outcome set first is what a field without an evidence type returns.
    auto set = [&result](const QString &status, const QString &level, const QString &message) {
        result.status = status;
        result.message_level = level;
        result.message = message;
    };
    set(QStringLiteral("unsupported"), kInfo,
        QStringLiteral("Открытие доказательства для проверки %1 не поддерживается.").arg(label));

    if (employee_id <= 0) {
        set(QStringLiteral("missing_employee"), kInfo,
            QStringLiteral("Сначала сохраните карточку работника, затем откройте доказательство проверки %1.")
                .arg(label));
        return result;
    }
    const QString evidence_type = evidence_attachment_type_for_field(field_name);
    if (evidence_type.isEmpty())
        return result;

    const CurrentVerificationMap current = field_verification_repository.get_current_map_for_employee(employee_id);
    const auto check = current.constFind(field_name);
    if (check == current.constEnd()) {
        set(QStringLiteral("verification_missing"), kInfo,
            QStringLiteral("Сохранённый результат проверки %1 не найден.").arg(label));
        return result;
    }

    const QVariantMap details = check->value(QStringLiteral("details")).toMap();
    const qint64 attachment_id = details_id(details.value(QStringLiteral("evidence_attachment_id")));
    const QString file_name = details_text(details.value(QStringLiteral("evidence_file_name")));
    QString attachment_type = details_text(details.value(QStringLiteral("evidence_attachment_type")));
    // Details without a type fall back to the field's own evidence type, which the search by type
    // below needs.
    if (attachment_type.isEmpty())
        attachment_type = evidence_type;
    const bool present = details_flag(details.value(QStringLiteral("evidence_present")));
    // Any one trace is enough, so details with a false flag but a file name still count as linked.
    // From here on a failure means that a link is broken, and the later statuses are warnings.
    result.has_linked_evidence = present || attachment_id != 0 || !file_name.isEmpty();

    if (!result.has_linked_evidence) {
        set(QStringLiteral("evidence_missing"), kInfo,
            QStringLiteral("Доказательство проверки %1 ещё не приложено.").arg(label));
        return result;
    }

    std::optional<Record> attachment;
    if (attachment_id > 0)
        attachment = repository.get_by_id(attachment_id);
    // Reached when the details hold no usable id or its row no longer exists. The search then uses
    // the employee, the type and the recorded file name, which may be empty.
    if (!attachment)
        attachment = repository.find_latest_by_employee_and_type(employee_id, attachment_type, file_name);
    if (!attachment) {
        set(QStringLiteral("attachment_missing"), kWarning,
            QStringLiteral("Связь с доказательством проверки %1 найдена, но запись вложения не обнаружена.")
                .arg(label));
        return result;
    }

    const StoredPathResolution resolved = resolve_stored_path(record_text(*attachment, QStringLiteral("file_path")));
    const QString &path = resolved.path;
    // Filled in before the path is checked, so the caller also gets the row and the path with
    // "path_outside" and "file_missing".
    result.attachment = attachment;
    result.file_path = path;
    if (resolved.outside_working_root) {
        set(QStringLiteral("path_outside"), kWarning, resolved.refusal_message);
        return result;
    }
    if (!is_existing_file(path)) {
        // The name the user gave the file comes first, then the stored name, the one in the
        // check's details, and last the one in the path.
        const QString name = first_filled({record_text(*attachment, QStringLiteral("original_file_name")),
                                           record_text(*attachment, QStringLiteral("file_name")), file_name,
                                           QFileInfo(path).fileName()});
        set(QStringLiteral("file_missing"), kWarning,
            QStringLiteral("Доказательство проверки %1 найдено, но файл недоступен: %2\n%3")
                .arg(label, name, native(path)));
        return result;
    }
    set(QStringLiteral("ready"), kInfo, QString());
    return result;
}

EvidenceResolution AttachmentService::open_verification_evidence(qint64 employee_id,
                                                                 const QString &field_name) const {
    EvidenceResolution result = resolve_verification_evidence(employee_id, field_name);
    // Any other status already carries its own message and is returned as it is. Past this point
    // "ready" is replaced, so a caller of this method sees the outcome of the opening instead.
    if (result.status != QLatin1String("ready"))
        return result;
    if (!result.file_path || result.file_path->isEmpty()) {
        result.status = QStringLiteral("file_missing");
        result.message_level = kWarning;
        result.message = QStringLiteral("Не удалось определить путь к файлу доказательства.");
        return result;
    }
    if (desktop_opener()->open_file(*result.file_path)) {
        result.status = QStringLiteral("opened");
        result.message_level = kInfo;
        result.message = QString();
    } else {
        result.status = QStringLiteral("open_failed");
        result.message_level = kWarning;
        result.message = QStringLiteral("Не удалось открыть доказательство проверки %1.").arg(result.field_label);
    }
    return result;
}

InnDocumentSummary AttachmentService::get_inn_document_summary(qint64 employee_id) const {
    InnDocumentSummary summary;
    // These values describe an employee without a document, and are returned unchanged for an
    // unsaved employee and when no row is found.
    summary.status_key = QStringLiteral("missing");
    summary.status_label = QStringLiteral("Документ по ИНН отсутствует");
    summary.service_url = FNS_INN_SERVICE_URL;
    if (employee_id <= 0)
        return summary;
    const std::optional<Record> row =
        repository.find_latest_by_employee_and_type(employee_id, ATTACHMENT_TYPE_INN_DOCUMENT);
    if (!row)
        return summary;

    const Record decorated = decorate(*row);
    summary.has_document = true;
    summary.attachment = decorated;
    // A row without a usable id gives 0 here, which open_inn_document reports as
    // "attachment_missing".
    summary.attachment_id = row->value(QStringLiteral("id")).toLongLong();
    summary.document_kind = record_text(*row, QStringLiteral("document_kind")).trimmed();
    summary.document_kind_label = record_text(decorated, QStringLiteral("document_kind_label"));
    summary.source_kind = record_text(*row, QStringLiteral("source_kind")).trimmed();
    summary.source_kind_label = record_text(decorated, QStringLiteral("source_kind_label"));
    // The key repeats the stored kind, even one not recognised below, while the label then stays
    // general: a kind "abc" gives the key "abc" and "Приложен документ". Without a kind the key is
    // "attached".
    summary.status_key = summary.document_kind.isEmpty() ? QStringLiteral("attached") : summary.document_kind;
    if (summary.document_kind == INN_DOCUMENT_KIND_LEGACY_CERTIFICATE)
        summary.status_label = QStringLiteral("Приложено свидетельство");
    else if (summary.document_kind == INN_DOCUMENT_KIND_TAX_REGISTRY_EXTRACT)
        summary.status_label = QStringLiteral("Приложена выписка");
    else
        summary.status_label = QStringLiteral("Приложен документ");
    // Prefers the name the file had at its source, since the stored one carries a time stamp in
    // front.
    summary.file_name = first_filled(
        {record_text(*row, QStringLiteral("original_file_name")), record_text(*row, QStringLiteral("file_name"))});
    summary.obtained_at = record_text(*row, QStringLiteral("obtained_at"));
    summary.added_at = record_text(*row, QStringLiteral("added_at"));
    summary.note = record_text(decorated, QStringLiteral("note"));
    return summary;
}

// Adds the outcome of the opening to the summary in status, message_level and message. The
// document's own status_key and status_label are left as they were, so the caller can still show
// the document after a failure.
InnDocumentSummary AttachmentService::open_inn_document(qint64 employee_id) const {
    InnDocumentSummary summary = get_inn_document_summary(employee_id);
    auto set = [&summary](const QString &status, const QString &level, const QString &message) {
        summary.status = status;
        summary.message_level = level;
        summary.message = message;
    };
    if (!summary.has_document) {
        set(QStringLiteral("missing"), kInfo, QStringLiteral("Документ ФНС по ИНН ещё не приложен."));
        return summary;
    }
    if (summary.attachment_id <= 0 || !summary.attachment) {
        set(QStringLiteral("attachment_missing"), kWarning,
            QStringLiteral("Не удалось определить вложение для документа ФНС по ИНН."));
        return summary;
    }
    const StoredPathResolution resolved =
        resolve_stored_path(record_text(*summary.attachment, QStringLiteral("file_path")));
    const QString &path = resolved.path;
    // Checked before the file's existence, so a path outside the working root gets the refusal
    // message whether or not a file is there.
    if (resolved.outside_working_root) {
        set(QStringLiteral("path_outside"), kWarning, resolved.refusal_message);
        return summary;
    }
    if (!is_existing_file(path)) {
        // The path's own file name is used only when the row holds neither an original nor a
        // stored name.
        const QString name = first_filled({summary.file_name, QFileInfo(path).fileName()});
        set(QStringLiteral("file_missing"), kWarning,
            QStringLiteral("Документ ФНС по ИНН найден, но файл недоступен: %1\n%2").arg(name, native(path)));
        return summary;
    }
    if (desktop_opener()->open_file(path))
        set(QStringLiteral("opened"), kInfo, QString());
    else
        set(QStringLiteral("open_failed"), kWarning, QStringLiteral("Не удалось открыть документ ФНС по ИНН."));
    return summary;
}
