#pragma once

#include "repositories/document_template_repository.h"
#include "repositories/generated_document_repository.h"
#include "services/cut_form_fields.h"
#include "services/document_context_service.h"
#include "services/excel_runtime_service.h"
#include "services/official_document_precheck_service.h"
#include "services/official_source_locked_template_service.h"
#include "services/template_catalog.h"
#include "services/template_storage_service.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

// The file a template code is generated from.
struct ResolvedTemplate {
    QString template_code;
    QString template_name;
    QString document_type;
    QString source_scope;
    QString file_name;
    QString file_path;         // as stored (relative), or the catalogue's official source path
    QString resolved_path;     // the full path of the file
    QString resolution_source; // "official_source_locked", "custom" or "system"
    Record row;                // the document_templates row of a custom or system template

    // The row's columns (or the catalogue's five fields) with file_path, resolved_path and
    // resolution_source.
    QVariantMap to_record() const;
};

struct GeneratedDocumentResult {
    QString file_path;       // the full path of the saved file
    CutFormFields cut_fields; // official-form values cut to their boxes; empty for ordinary templates
};

struct GeneratedPacketFile {
    QString template_code;
    QString template_name;
    QString file_path;
};

struct PacketGenerationResult {
    QString profile_code;
    QString profile_name;
    QString export_directory;
    QList<GeneratedPacketFile> generated_files;
    CutFormFields cut_fields; // of every document of the packet, in generation order
};

using OptionalFolder = std::optional<QString>;

// The one entry of the documents subsystem for the screens: template list, context preview,
// prechecks, template resolution, generation of documents and packets, opening the result.
class DocumentGenerationService {
public:
    static const QMap<QString, QString> RESOLUTION_SOURCE_LABELS;

    DocumentTemplateRepository template_repository;
    GeneratedDocumentRepository generated_document_repository;
    DocumentContextService context_service;
    TemplateStorageService storage_service;
    OfficialDocumentPrecheckService precheck_service;
    // Empty: the one official_source_locked_template_service() gives at the moment of generation
    // (so that a test's stand-in installed after construction takes effect).
    std::shared_ptr<OfficialSourceLockedTemplateService> official_forms_service;
    ExcelRuntimeService excel_runtime_service;

    // One row per catalogue template (28 keys), in catalogue order.
    QList<QVariantMap> get_templates_for_ui() const;
    // One row per packet profile: profile_code, profile_name, description, documents
    // (each template_code, template_name, document_type).
    QList<QVariantMap> get_packet_profiles_for_ui() const;
    std::optional<TemplateDefinition> get_template_definition(const QString &template_code) const;
    DocumentContext build_context_preview(const QString &template_name, OptionalId employee_id = std::nullopt,
                                          OptionalId employer_id = std::nullopt,
                                          OptionalId location_id = std::nullopt,
                                          OptionalId employment_id = std::nullopt) const;
    PrecheckReport get_template_precheck(const QString &template_code, OptionalId employee_id = std::nullopt,
                                         OptionalId employer_id = std::nullopt, OptionalId location_id = std::nullopt,
                                         OptionalId employment_id = std::nullopt) const;
    PrecheckReport get_packet_precheck(const QString &profile_code, const QStringList &template_codes,
                                       OptionalId employee_id = std::nullopt, OptionalId employer_id = std::nullopt,
                                       OptionalId location_id = std::nullopt,
                                       OptionalId employment_id = std::nullopt) const;
    // Raises DocumentGenerationError naming the cause.
    ResolvedTemplate resolve_template(const QString &template_code) const;
    // The document is written under a temporary name in its folder and renamed into place;
    // a failure leaves neither a file nor a generated_documents row.
    GeneratedDocumentResult generate_document(const QString &template_code, OptionalId employee_id = std::nullopt,
                                              OptionalId employer_id = std::nullopt,
                                              OptionalId location_id = std::nullopt,
                                              OptionalId employment_id = std::nullopt,
                                              const OptionalFolder &export_root = std::nullopt,
                                              const std::optional<QDateTime> &generated_at = std::nullopt,
                                              bool skip_precheck = false) const;
    PacketGenerationResult generate_packet(const QString &profile_code, const QStringList &template_codes,
                                           OptionalId employee_id = std::nullopt,
                                           OptionalId employer_id = std::nullopt,
                                           OptionalId location_id = std::nullopt,
                                           OptionalId employment_id = std::nullopt,
                                           const OptionalFolder &packet_exports_root = std::nullopt) const;
    // True when the file exists and was handed to the desktop to open.
    bool open_generated_document(const QString &path) const;

private:
    struct EarlyTemplate;
    // The template the code will most likely resolve to, read; for a pool thread while the
    // connection opens.
    EarlyTemplate read_early(const QString &template_code) const;
    void check_generation_permission(const QString &template_code) const;
    std::shared_ptr<OfficialSourceLockedTemplateService> forms_service() const;
    ResolvedTemplate resolve_template(const QString &template_code, const DocumentTemplateRepository &templates) const;
    // What one generation works from: the resolved template, its context and the moment.
    struct Generation;
    Generation resolve_on(SqliteConnection &db, const QString &template_code, OptionalId employee_id,
                          OptionalId employer_id, OptionalId location_id, OptionalId employment_id,
                          const std::optional<QDateTime> &generated_at, bool skip_precheck,
                          EarlyTemplate *early) const;
    std::unique_ptr<RenderedOfficialDocument> render(const QString &template_code, const Generation &generation,
                                                     EarlyTemplate *early) const;
    // Saves under a temporary name in the folder and renames it to its free name; gives that path.
    QString place(RenderedOfficialDocument &rendered, const Generation &generation,
                  const OptionalFolder &export_root) const;
    // The generated_documents row of the file at file_path, committed.
    void record(SqliteConnection &db, const Generation &generation, const QString &file_path) const;
    // generate_document with every read and the history row on db, the caller's connection
    // outside any transaction: resolve, render, place, record.
    GeneratedDocumentResult generate_on(SqliteConnection &db, const QString &template_code, OptionalId employee_id,
                                        OptionalId employer_id, OptionalId location_id, OptionalId employment_id,
                                        const OptionalFolder &export_root, const std::optional<QDateTime> &generated_at,
                                        bool skip_precheck, EarlyTemplate *early = nullptr) const;
};
