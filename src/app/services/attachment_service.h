#pragma once

#include "repositories/attachment_repository.h"
#include "repositories/field_verification_repository.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// Attachment types. The first nine, in ATTACHMENT_TYPE_OPTIONS order, are what the
// attachment dialog offers; inn_document is added only through the INN document flow.
inline const QString ATTACHMENT_TYPE_PHOTO = QStringLiteral("photo");
inline const QString ATTACHMENT_TYPE_PASSPORT = QStringLiteral("passport");
inline const QString ATTACHMENT_TYPE_PATENT = QStringLiteral("patent");
inline const QString ATTACHMENT_TYPE_PATENT_EVIDENCE = QStringLiteral("patent_evidence");
inline const QString ATTACHMENT_TYPE_RKL_EVIDENCE = QStringLiteral("rkl_evidence");
inline const QString ATTACHMENT_TYPE_MIGRATION_REGISTRATION = QStringLiteral("migration_registration");
inline const QString ATTACHMENT_TYPE_MEDICAL_BOOK = QStringLiteral("medical_book");
inline const QString ATTACHMENT_TYPE_MEDICAL_BOOK_PHOTO = QStringLiteral("medical_book_photo");
inline const QString ATTACHMENT_TYPE_OTHER = QStringLiteral("other");
inline const QString ATTACHMENT_TYPE_INN_DOCUMENT = QStringLiteral("inn_document");

inline const QString INN_DOCUMENT_KIND_LEGACY_CERTIFICATE = QStringLiteral("legacy_inn_certificate");
inline const QString INN_DOCUMENT_KIND_TAX_REGISTRY_EXTRACT = QStringLiteral("tax_registry_extract");

struct AttachmentChoice {
    QString key;
    QString label;

    bool operator==(const AttachmentChoice &) const = default;
};

inline const QList<AttachmentChoice> ATTACHMENT_TYPE_OPTIONS = {
    {ATTACHMENT_TYPE_PHOTO, QStringLiteral("Фото работника")},
    {ATTACHMENT_TYPE_PASSPORT, QStringLiteral("Паспорт")},
    {ATTACHMENT_TYPE_PATENT, QStringLiteral("Патент")},
    {ATTACHMENT_TYPE_PATENT_EVIDENCE, QStringLiteral("Доказательство проверки патента")},
    {ATTACHMENT_TYPE_RKL_EVIDENCE, QStringLiteral("Доказательство проверки РКЛ")},
    {ATTACHMENT_TYPE_MIGRATION_REGISTRATION, QStringLiteral("Миграционный учет")},
    {ATTACHMENT_TYPE_MEDICAL_BOOK, QStringLiteral("Медкнижка")},
    {ATTACHMENT_TYPE_MEDICAL_BOOK_PHOTO, QStringLiteral("Фото медкнижки")},
    {ATTACHMENT_TYPE_OTHER, QStringLiteral("Другое")},
};

inline const QString INN_DOCUMENT_TYPE_LABEL = QStringLiteral("Документ ФНС по ИНН");

// The INN document dialog's lists, the certificate and manual entry first.
inline const QList<AttachmentChoice> INN_DOCUMENT_KIND_OPTIONS = {
    {INN_DOCUMENT_KIND_LEGACY_CERTIFICATE, QStringLiteral("Ранее выданное свидетельство")},
    {INN_DOCUMENT_KIND_TAX_REGISTRY_EXTRACT, QStringLiteral("Актуальная выписка ФНС")},
};
inline const QList<AttachmentChoice> INN_DOCUMENT_SOURCE_OPTIONS = {
    {QStringLiteral("manual"), QStringLiteral("Вручную")},
    {QStringLiteral("fns"), QStringLiteral("ФНС")},
    {QStringLiteral("gosuslugi"), QStringLiteral("Госуслуги")},
    {QStringLiteral("other"), QStringLiteral("Другое")},
};

// The tax service's public page for finding a taxpayer number. A build may point it
// elsewhere with -DKADRION_FNS_INN_SERVICE_URL="...".
#ifdef KADRION_FNS_INN_SERVICE_URL
inline const QString FNS_INN_SERVICE_URL = QStringLiteral(KADRION_FNS_INN_SERVICE_URL);
#else
inline const QString FNS_INN_SERVICE_URL = QStringLiteral("https://service.nalog.ru/inn.do");
#endif

// The type's label; an unknown type is its own label.
QString attachment_type_label(const QString &attachment_type);
// The folder under the employee's folder; an unknown type goes to "other".
QString attachment_type_folder(const QString &attachment_type);
// Labels of the INN document lists; an unknown key is its own label, no key gives "".
QString inn_document_kind_label(const QString &document_kind);
QString inn_document_source_label(const QString &source_kind);
// The attachment type of a checked field's evidence; "" for a field without evidence.
QString evidence_attachment_type_for_field(const QString &field_name);
// The genitive word the evidence messages use for a field; other fields are their own key.
QString evidence_field_label(const QString &field_name);

// Where the evidence of a saved check stands.
struct EvidenceResolution {
    // unsupported, missing_employee, verification_missing, evidence_missing,
    // attachment_missing, path_outside (a relative stored path that leaves the working
    // data folder: never opened or copied), file_missing, ready; after an attempt to open
    // also opened or open_failed.
    QString status;
    QString message_level; // "info" or "warning"
    QString message;       // empty for ready and opened
    QString field_name;
    QString field_label;
    std::optional<Record> attachment; // the row as stored, without display keys
    std::optional<QString> file_path; // absolute
    bool has_linked_evidence = false;
};

// The newest INN document of an employee. open_inn_document adds status,
// message_level and message; get_inn_document_summary leaves them empty.
struct InnDocumentSummary {
    bool has_document = false;
    QString status_key;   // "missing", the document kind, or "attached" without a kind
    QString status_label;
    qint64 attachment_id = 0;
    std::optional<Record> attachment; // decorated
    QString file_name;
    QString document_kind;
    QString document_kind_label;
    QString source_kind;
    QString source_kind_label;
    QString obtained_at;
    QString added_at;
    QString note;
    QString service_url;

    QString status;
    QString message_level;
    QString message;
};

// The files of an employee inside the working data folder, one row per file in
// attachments, and where the evidence of a saved check or the INN document stands.
// Stored paths are resolved against the working data folder of the moment.
class AttachmentService {
public:
    AttachmentRepository repository;
    FieldVerificationRepository field_verification_repository;

    // Primary photo first, then newest added first, then highest id; each with
    // attachment_type_label, document_kind_label, source_kind_label and note.
    RecordList get_employee_attachments(qint64 employee_id) const;

    // Copies the file (keeping its modification time) to
    // attachments/<employee>/<type folder>/<time stamp>_<safe name> and inserts its row;
    // returns the new id. A name already taken gets " (2)", " (3)" ... before its
    // extension, and the row stores the final name. Raises DataStorageError when the file
    // cannot be copied (nothing is written then) and the engine's error when the row
    // cannot be inserted (the copy is removed again).
    qint64 add_attachment(qint64 employee_id, const QString &source_path, const QString &attachment_type,
                          const QString &comment = QString(), bool is_primary_photo = false,
                          const QString &document_kind = QString(), const QString &source_kind = QString(),
                          const QString &obtained_at = QString()) const;

    // An unknown id does nothing. The row goes; the file goes only when it lies inside the
    // current working data folder's attachments, and a failure to remove it is ignored.
    void delete_attachment(qint64 attachment_id) const;

    // true when the file was handed to a program that opens it. Raises a DataStorageError
    // naming the path when a relative stored path leads outside the working data folder.
    bool open_attachment(qint64 attachment_id) const;

    // Whether the saved check of the field names evidence, whether or not its file is there.
    bool has_verification_evidence(qint64 employee_id, const QString &field_name) const;
    EvidenceResolution resolve_verification_evidence(qint64 employee_id, const QString &field_name) const;
    EvidenceResolution open_verification_evidence(qint64 employee_id, const QString &field_name) const;

    InnDocumentSummary get_inn_document_summary(qint64 employee_id) const;
    InnDocumentSummary open_inn_document(qint64 employee_id) const;

    // An absolute stored path unchanged; a relative one joined to the current working
    // data folder (resolve_stored_path, which also tells whether it stays inside).
    static QString resolve_file_path(const QString &stored_path);

    // The file name with every character other than a letter, a digit, a blank, "-", "."
    // or "_" replaced by "_", trimmed; "file_" and the percent-encoded first 16 characters
    // of the name when nothing is left.
    static QString safe_file_name(const QString &file_name);
    // The MIME type by the name's extension; "" when the extension is unknown.
    static QString guess_mime_type(const QString &file_name);
    // The row with the display keys added.
    static Record decorate(const Record &attachment);
};
