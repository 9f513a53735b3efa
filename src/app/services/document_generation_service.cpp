/*
 * Turns a template code and record ids into a finished document on disk plus a database row
 * describing it. Single documents and packets both pass through generate_on, which finds the
 * template and builds the context, renders in memory, places the file under a free name and then
 * stores the row. A Generation value carries the template, context and moment between those steps,
 * so they all work from the same data. The database connection is opened by the public entry
 * points and handed down, and repositories and helper services are bound to it so that their reads
 * join its transaction. The remaining methods prepare lists for the interface, run readiness
 * checks without generating, or open a stored file.
 */
#include "services/document_generation_service.h"

#include "database/connection.h"
#include "errors.h"
#include "platform/desktop_opener.h"
#include "platform/docx_document.h"
#include "platform/docx_placeholder_replacer.h"
#include "platform/file_error_text.h"
#include "services/document_file_name_builder.h"
#include "services/document_packet_catalog.h"
#include "services/parallel_work.h"
#include "services/storage_paths.h"
#include "services/stored_path_resolver.h"
#include "services/time_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <exception>
#include <future>

using namespace Qt::StringLiterals;

// Keys are the values ResolvedTemplate::resolution_source takes, plus "missing", which
// get_templates_for_ui uses when resolution fails. A new source needs an entry here, or it will be
// shown as not found.
const QMap<QString, QString> DocumentGenerationService::RESOLUTION_SOURCE_LABELS = {
    {u"official_source_locked"_s, u"Официальный источник"_s},
    {u"custom"_s, u"Пользовательский"_s},
    {u"system"_s, u"Системный"_s},
    {u"missing"_s, u"Не найден"_s},
};

namespace {

// An unknown source gets the same label as "missing" instead of an empty string.
QString source_label(const QString &source) {
    return DocumentGenerationService::RESOLUTION_SOURCE_LABELS.value(source, u"Не найден"_s);
}

// A code without a catalogue entry is shown as itself, so error messages can still name the
// document.
QString catalogue_name_or_code(const QString &code) {
    const auto definition = ::get_template_definition(code);
    return definition ? definition->template_name : code;
}

// A UserError carries its text as a QString; for other exceptions what() is read as UTF-8.
QString error_text(const std::exception &error) {
    if (const auto *user = dynamic_cast<const UserError *>(&error))
        return user->message();
    return QString::fromUtf8(error.what());
}

// file_path stays as the registry stores it, while resolved_path is the path the document is
// opened from. The whole row is kept too, so that to_record can return columns that have no field
// of their own.
ResolvedTemplate from_row(const Record &row, const QString &resolved_path, const QString &source) {
    ResolvedTemplate t;
    t.template_code = record_text(row, u"template_code"_s);
    t.template_name = record_text(row, u"template_name"_s);
    t.document_type = record_text(row, u"document_type"_s);
    t.source_scope = record_text(row, u"source_scope"_s);
    t.file_name = record_text(row, u"file_name"_s);
    t.file_path = record_text(row, u"file_path"_s);
    t.resolved_path = resolved_path;
    t.resolution_source = source;
    t.row = row;
    return t;
}

// The names of the employee and employer as file and folder names show them.
QString employee_name_for_files(const BuiltDocumentContext &built) {
    // When the context has no name but the employee record was loaded, the id stands in: id 17
    // gives "Работник 17", and a record without an id gives "Работник 0". Without a record the
    // name stays empty.
    const QString name = built.context.value(u"employee_full_name"_s);
    if (name.isEmpty() && built.records.employee)
        return u"Работник "_s + QString::number(record_id(*built.records.employee, u"id"_s).value_or(0));
    return name;
}

// The short name is preferred, then the full one, then "Работодатель 5" for a record with id 5.
// With no employer record the result is empty.
QString employer_name_for_files(const BuiltDocumentContext &built) {
    QString name = built.context.value(u"employer_short_name"_s);
    if (name.isEmpty())
        name = built.context.value(u"employer_full_name"_s);
    if (name.isEmpty() && built.records.employer)
        return u"Работодатель "_s + QString::number(record_id(*built.records.employer, u"id"_s).value_or(0));
    return name;
}

// An absent record and a record without an id both give a null QVariant, which is stored as NULL
// and not as 0.
QVariant record_id_value(const std::optional<Record> &record) {
    if (!record)
        return QVariant();
    const OptionalId id = record_id(*record, u"id"_s);
    return id ? QVariant(*id) : QVariant();
}

// A file inside the working data root is stored relative to it: with root /data/app,
// /data/app/exports/a.docx becomes "exports/a.docx". Such a path survives a move of the whole
// root. A file elsewhere keeps its full path, written with forward slashes.
QString stored_path_of(const QString &path) {
    const QString root = resolve_working_data_root();
    if (!is_path_within(path, root))
        return QDir::fromNativeSeparators(path);
    // Both sides are made canonical because relativeFilePath compares the text of paths; a link in
    // just one of them would produce a chain of "..".
    return QDir(canonical_path(root)).relativeFilePath(canonical_path(path));
}

// A free name in `folder` that keeps the extension, for writing before the rename.
QString temporary_path_in(const QString &folder, const QString &extension) {
    // Draws a 64-bit random number until the name is free. The check does not reserve the name;
    // NewOnly in write_new_file catches a file that appears afterwards.
    for (;;) {
        const QString candidate = folder + u"/~kadrion-"_s +
                                  QString::number(QRandomGenerator::global()->generate64(), 16) + extension;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

// Writes bytes into a file that does not exist yet; the caller removes it after a failure.
void write_new_file(const QString &path, const QByteArray &bytes) {
    // NewOnly makes open fail on an existing file, so nothing is overwritten. A short write counts
    // as a failure, and flush brings out errors of buffered data here, before the file gets its
    // final name.
    QFile file(path);
    // The system error is cleared first so that the reason read after a failure belongs to this
    // file and not to an earlier call.
    clear_system_error();
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw DataStorageError(u"Не удалось сохранить документ «"_s + QDir::toNativeSeparators(path) + u"».\n"_s +
                               file_error_reason(last_system_error(), file.errorString()));
}

// Renames a written file to its free name; the caller removes it after a failure.
void move_into_place(const QString &temporary, const QString &target) {
    // QFile::rename refuses to replace an existing file. If the target name was taken after it was
    // chosen, this ends in an error and the other file stays as it was.
    if (!QFile::rename(temporary, target))
        throw DataStorageError(u"Не удалось сохранить файл «"_s + QDir::toNativeSeparators(target) + u"»."_s);
}

// An ordinary template filled with its values, written in one piece under the name it is given.
class FilledTemplate : public RenderedOfficialDocument {
public:
    // Takes the document over by move, so the object can outlive the function that filled it.
    explicit FilledTemplate(DocxDocument document) : m_document(std::move(document)) {}
    // The whole document is turned into bytes before the file is created, so a failure to
    // serialise leaves no file behind.
    void save(const QString &target_path) override { write_new_file(target_path, m_document.to_bytes()); }

private:
    DocxDocument m_document;
};

} // namespace

// A registry template starts from its full row. A source-locked one has an empty row, so the
// record is assembled from the fields.
QVariantMap ResolvedTemplate::to_record() const {
    QVariantMap out = row;
    if (out.isEmpty())
        out = {{u"template_code"_s, template_code},
               {u"template_name"_s, template_name},
               {u"document_type"_s, document_type},
               {u"source_scope"_s, source_scope},
               {u"file_name"_s, file_name}};
    // These three go in last and replace columns of the same name, so the result reflects the
    // resolution even where the row held something else.
    out.insert(u"file_path"_s, file_path);
    out.insert(u"resolved_path"_s, resolved_path);
    out.insert(u"resolution_source"_s, resolution_source);
    return out;
}

std::optional<TemplateDefinition> DocumentGenerationService::get_template_definition(const QString &code) const {
    // The leading :: picks the free function; without it the method would call itself endlessly.
    return ::get_template_definition(code);
}

DocumentContext DocumentGenerationService::build_context_preview(const QString &template_name, OptionalId employee_id,
                                                                 OptionalId employer_id, OptionalId location_id,
                                                                 OptionalId employment_id) const {
    // Only the context is returned; the records found while building it are dropped. The template
    // name is passed on without looking the template up.
    return context_service.build_context(template_name, employee_id, employer_id, location_id, employment_id).context;
}

PrecheckReport DocumentGenerationService::get_template_precheck(const QString &template_code, OptionalId employee_id,
                                                                OptionalId employer_id, OptionalId location_id,
                                                                OptionalId employment_id) const {
    return precheck_service.get_template_report(template_code, employee_id, employer_id, location_id, employment_id);
}

PrecheckReport DocumentGenerationService::get_packet_precheck(const QString &profile_code,
                                                              const QStringList &template_codes,
                                                              OptionalId employee_id, OptionalId employer_id,
                                                              OptionalId location_id, OptionalId employment_id) const {
    return precheck_service.get_packet_report(profile_code, template_codes, employee_id, employer_id, location_id,
                                              employment_id);
}

// Reads through the service's own repository. Code that already holds a connection uses the
// overload below with a bound repository, so that the lookup belongs to its transaction.
ResolvedTemplate DocumentGenerationService::resolve_template(const QString &template_code) const {
    return resolve_template(template_code, template_repository);
}

// Picks the file in a fixed order: official source for locked templates, then a usable custom
// template, then the system one. It checks that the file exists but does not open it, so a damaged
// file is noticed only in render.
ResolvedTemplate DocumentGenerationService::resolve_template(const QString &template_code,
                                                             const DocumentTemplateRepository &templates) const {
    const auto definition = ::get_template_definition(template_code);
    if (!definition)
        throw DocumentGenerationError(u"Не найден шаблон с кодом «"_s + template_code + u"» в каталоге."_s);
    // Locked templates are settled from the catalogue alone. The registry is not asked, so a
    // custom row for the same code has no effect on them.
    if (is_source_locked_official_template(template_code)) {
        const QString relative = definition->official_source_relative_path;
        if (relative.isEmpty())
            throw DocumentGenerationError(u"Для шаблона «"_s + definition->template_name +
                                          u"» не задан официальный источник."_s);
        const QString path = storage_service.resolve_relative_path(relative);
        if (!QFileInfo(path).isFile())
            throw DocumentGenerationError(u"Файл официального источника не найден:\n"_s + path);
        ResolvedTemplate t;
        t.template_code = definition->template_code;
        t.template_name = definition->template_name;
        t.document_type = definition->document_type;
        t.source_scope = definition->source_scope;
        t.file_name = definition->file_name;
        // The catalogue's relative path is kept as file_path and the row stays empty, which is
        // what makes to_record build its record from the fields.
        t.file_path = relative;
        t.resolved_path = path;
        t.resolution_source = u"official_source_locked"_s;
        return t;
    }
    // A custom template wins only if it has an active row, a non-empty path and a file at that
    // path. If one of these fails, the search goes on to the system template without an error.
    if (const auto custom = templates.get_active_by_code(template_code, true)) {
        const QString path = storage_service.resolve_relative_path(record_text(*custom, u"file_path"_s));
        if (!record_text(*custom, u"file_path"_s).isEmpty() && QFileInfo(path).isFile())
            return from_row(*custom, path, u"custom"_s);
    }
    // Nothing stands behind the system template, so a missing row or a missing file ends the
    // resolution with an error.
    const auto system = templates.get_active_by_code(template_code, false);
    if (!system)
        throw DocumentGenerationError(u"Не найден активный шаблон с кодом «"_s + template_code + u"»."_s);
    const QString path = storage_service.resolve_relative_path(record_text(*system, u"file_path"_s));
    if (!QFileInfo(path).isFile())
        throw DocumentGenerationError(u"Файл шаблона не найден:\n"_s + path);
    return from_row(*system, path, u"system"_s);
}

// Throws when the template may not be generated now and returns quietly otherwise. The block is
// tested before the runtime, so a blocked template reports its own reason even on a machine where
// the spreadsheet runtime is absent too.
void DocumentGenerationService::check_generation_permission(const QString &template_code) const {
    const auto definition = ::get_template_definition(template_code);
    const QString name = definition ? definition->template_name : template_code;
    if (is_blocked_official_template(template_code)) {
        QString text = u"Шаблон «"_s + name + u"» пока не готов к безопасной официальной генерации."_s;
        if (definition && !definition->official_status_reason.isEmpty())
            text += u'\n' + definition->official_status_reason;
        throw DocumentGenerationError(text);
    }
    // Availability is asked only for templates that need the runtime; the others are generated
    // without it.
    if (requires_excel_runtime(template_code) && !excel_runtime_service.is_available())
        throw DocumentGenerationError(
            ExcelRuntimeService::build_unavailable_message(name, excel_runtime_service.get_report()));
}

// Work done ahead of resolution, handed down to resolve_on and render. Once opening was tried,
// either document or error is set; render uses them only if path equals the resolved path.
struct DocumentGenerationService::EarlyTemplate {
    TemplateStorageService::PreparedFolders folders;
    QString path; // empty when nothing was read
    std::optional<DocxDocument> document;
    std::exception_ptr error; // what opening path raised
};

// Guesses the template file from the disk without the registry, since it runs on a pool thread
// while the connection is still being opened. A wrong guess costs one extra read, because render
// compares paths before using the result.
DocumentGenerationService::EarlyTemplate DocumentGenerationService::read_early(const QString &template_code) const {
    EarlyTemplate early;
    // A locked template is not read ahead. The empty path tells render that it has to obtain the
    // document itself.
    if (is_source_locked_official_template(template_code))
        return early;
    // The file resolve_template finds when the registry is as the storage checks keep it:
    // the custom file while templates/custom holds one, else the system template.
    const auto definition = ::get_template_definition(template_code);
    if (!definition)
        return early;
    const bool custom = QFileInfo(get_custom_templates_root() + u'/' + definition->file_name).isFile();
    early.path = storage_service.resolve_relative_path((custom ? u"templates/custom/"_s : u"templates/system/"_s) +
                                                       definition->file_name);
    // The exception is kept and not thrown, because the guessed file may turn out not to be the
    // one needed. render raises it again only when the paths match.
    try {
        early.document.emplace(DocxDocument::open(early.path));
    } catch (...) {
        early.error = std::current_exception();
    }
    return early;
}

// A service set on this object takes precedence over the shared one.
std::shared_ptr<OfficialSourceLockedTemplateService> DocumentGenerationService::forms_service() const {
    return official_forms_service ? official_forms_service : official_source_locked_template_service();
}

// Generates one document on a connection of its own. The folder checks, the early read and the
// opening of the connection overlap in time; from generate_on onwards the work is sequential.
GeneratedDocumentResult DocumentGenerationService::generate_document(
    const QString &template_code, OptionalId employee_id, OptionalId employer_id, OptionalId location_id,
    OptionalId employment_id, const OptionalFolder &export_root, const std::optional<QDateTime> &generated_at,
    bool skip_precheck) const {
    // The file side of the storage checks and the reading of the template run on pool
    // threads while the connection opens.
    std::future<TemplateStorageService::PreparedFolders> folders_ready =
        start_pooled([this] { return storage_service.prepare_folders(); });
    std::future<EarlyTemplate> template_ready =
        start_pooled([this, &template_code] { return read_early(template_code); });
    // The pool threads use this service and the frame's values: every way out waits for them.
    const auto wait_for_pool = qScopeGuard([&] {
        // get() leaves a future invalid, and waiting on an invalid one is undefined behaviour, so
        // futures already collected are skipped. The guard is declared after both futures and
        // therefore runs before they are destroyed.
        if (folders_ready.valid())
            folders_ready.wait();
        if (template_ready.valid())
            template_ready.wait();
    });
    SqliteConnection db = get_connection();
    // get() rethrows what prepare_folders raised, so a storage fault stops the call before the
    // registry is touched.
    TemplateStorageService::PreparedFolders folders = folders_ready.get();
    // What was read beside the checks serves only when they wrote no template (and only when
    // it is the file resolution finds); a fault while reading it leaves the template to be
    // opened in its turn.
    EarlyTemplate early;
    // If the checks wrote templates, the parallel read may have seen a file before or during its
    // writing. early then keeps its empty path and render opens the file again.
    if (folders.templates_written == 0) {
        try {
            early = template_ready.get();
        } catch (...) {
        }
    }
    early.folders = std::move(folders);
    // The pointer refers to a local of this frame, which lives until generate_on has returned.
    return generate_on(db, template_code, employee_id, employer_id, location_id, employment_id, export_root,
                       generated_at, skip_precheck, &early);
}

// What resolve_on fixed for one document. The same moment goes into the file name and the
// generated_at column, so the two agree.
struct DocumentGenerationService::Generation {
    ResolvedTemplate resolved;
    BuiltDocumentContext built;
    QDateTime moment;
};

// Brings storage into order, checks permission, then reads all the data the document needs. Errors
// from here reach the caller unchanged, because generate_on calls it outside its wrapping try
// block.
DocumentGenerationService::Generation DocumentGenerationService::resolve_on(
    SqliteConnection &db, const QString &template_code, OptionalId employee_id, OptionalId employer_id,
    OptionalId location_id, OptionalId employment_id, const std::optional<QDateTime> &generated_at,
    bool skip_precheck, EarlyTemplate *early) const {
    // With early given, the folders were already prepared on a pool thread and only the registry
    // part is left; without it the full check runs here.
    if (early)
        storage_service.prepare_registry(db, early->folders);
    else
        storage_service.ensure_storage_ready(db);
    check_generation_permission(template_code);
    // The reads below see one state of the database and take its lock once.
    SqliteTransaction reads(db, false);
    // generate_packet skips this step because it has already checked all of its documents
    // together.
    if (!skip_precheck) {
        const PrecheckReport report = precheck_service.bound_to(db).get_template_report(
            template_code, employee_id, employer_id, location_id, employment_id);
        if (!report.is_ready)
            throw DocumentGenerationError(report.message.isEmpty() ? u"Не хватает данных для генерации документа."_s
                                                                   : report.message);
    }
    Generation generation;
    // Resolution comes first because the context is built with the name of the template found,
    // which for a registry template comes from its row and not from the catalogue.
    generation.resolved = resolve_template(template_code, on_connection(template_repository, db));
    generation.built = context_service.bound_to(db).build_context(generation.resolved.template_name, employee_id,
                                                                  employer_id, location_id, employment_id);
    // The reads end here, so rendering and file writing, which can take long, run outside this
    // transaction.
    reads.commit();
    // A packet passes its own moment, so its documents share one time stamp; a single document
    // without one takes the clock now.
    generation.moment = generated_at ? *generated_at : now_datetime();
    return generation;
}

// Produces the document without writing it; saving is left to place. A locked template goes to the
// forms service if that supports the code, and in other cases the file is opened as DOCX and its
// placeholders are filled.
std::unique_ptr<RenderedOfficialDocument> DocumentGenerationService::render(const QString &template_code,
                                                                            const Generation &generation,
                                                                            EarlyTemplate *early) const {
    const ResolvedTemplate &resolved = generation.resolved;
    if (resolved.resolution_source == u"official_source_locked"_s) {
        const std::shared_ptr<OfficialSourceLockedTemplateService> forms = forms_service();
        if (forms && forms->supports(template_code))
            return forms->render_document(template_code, resolved.resolved_path, generation.built.context);
    }
    std::optional<DocxDocument> document;
    // Paths can differ when a file lies in templates/custom but its registry row is not active:
    // read_early took the custom file, resolution chose the system one. The early result, its
    // error included, is then ignored.
    if (early && !early->path.isEmpty() && early->path == resolved.resolved_path) {
        if (early->error)
            std::rethrow_exception(early->error);
        // The document is moved out, so one EarlyTemplate can serve a single rendering.
        document = std::move(early->document);
    } else {
        document.emplace(DocxDocument::open(resolved.resolved_path));
    }
    // Replacement works on the document in memory; the result goes to the path given to save, not
    // back to the template.
    replace_docx_placeholders(*document, generation.built.context.lookup());
    return std::make_unique<FilledTemplate>(std::move(*document));
}

// Chooses the name, makes the folder and writes through a temporary file, so the final name
// appears only once the content is complete. Returns the path actually used, which may carry a
// counter.
QString DocumentGenerationService::place(RenderedOfficialDocument &rendered, const Generation &generation,
                                         const OptionalFolder &export_root) const {
    const ResolvedTemplate &resolved = generation.resolved;
    QString title = resolved.document_type;
    // The test is repeated for each candidate, so the first non-empty one wins: type, then
    // template name, then code, then the word "Документ".
    for (const QString &fallback : {resolved.template_name, resolved.template_code, u"Документ"_s})
        if (title.isEmpty())
            title = fallback;
    // Ordinary templates are saved as DOCX. A locked form keeps the format of its source in lower
    // case: "FORM.XLS" gives ".xls", and a source without a suffix stays with ".docx".
    QString extension = u".docx"_s;
    if (resolved.resolution_source == u"official_source_locked"_s) {
        const QString suffix = QFileInfo(resolved.resolved_path).suffix().toLower();
        if (!suffix.isEmpty())
            extension = u'.' + suffix;
    }
    const QString file_name =
        build_generated_document_file_name(title, employee_name_for_files(generation.built),
                                           employer_name_for_files(generation.built), generation.moment, extension);
    const QString folder = export_root ? *export_root : get_exports_root();
    if (!QDir().mkpath(folder))
        throw DataStorageError(u"Не удалось создать папку «"_s + QDir::toNativeSeparators(folder) + u"»."_s);
    // The name is free at this moment but not reserved. Should it be taken during saving,
    // move_into_place fails.
    const QString target = make_unique_path(folder + u'/' + file_name);
    // The temporary file lies in the target folder, so the rename does not have to carry data to
    // another drive.
    const QString temporary = temporary_path_in(folder, extension);
    try {
        rendered.save(temporary);
        move_into_place(temporary, target);
    } catch (...) {
        // A failed save can leave part of a file, and a failed rename a whole one; both go under
        // the temporary name. If nothing was created, remove just returns false.
        QFile::remove(temporary);
        throw;
    }
    return target;
}

// Stores the row in a write transaction of its own, separate from the reads in resolve_on. The
// template_version column receives the template code, and an absent employee, employer or
// employment is stored as NULL.
void DocumentGenerationService::record(SqliteConnection &db, const Generation &generation,
                                       const QString &file_path) const {
    const BuiltDocumentContext &built = generation.built;
    SqliteTransaction tx(db);
    on_connection(generated_document_repository, db)
        .create({
            {u"document_type"_s, generation.resolved.document_type},
            {u"employee_id"_s, record_id_value(built.records.employee)},
            {u"employer_id"_s, record_id_value(built.records.employer)},
            {u"employment_record_id"_s, record_id_value(built.records.employment)},
            {u"generated_at"_s, format_timestamp(generation.moment)},
            {u"template_version"_s, generation.resolved.template_code},
            {u"file_path"_s, stored_path_of(file_path)},
            {u"status"_s, u"generated"_s},
        });
    tx.commit();
}

// Runs the full sequence for one document on the caller's connection. If it throws, the row was
// not committed and removal of the file it had placed has been attempted.
GeneratedDocumentResult DocumentGenerationService::generate_on(
    SqliteConnection &db, const QString &template_code, OptionalId employee_id, OptionalId employer_id,
    OptionalId location_id, OptionalId employment_id, const OptionalFolder &export_root,
    const std::optional<QDateTime> &generated_at, bool skip_precheck, EarlyTemplate *early) const {
    const Generation generation = resolve_on(db, template_code, employee_id, employer_id, location_id,
                                             employment_id, generated_at, skip_precheck, early);
    GeneratedDocumentResult result;
    // Only rendering and placing are wrapped, which adds the template name to the message and
    // turns various exception types into DocumentGenerationError.
    try {
        const std::unique_ptr<RenderedOfficialDocument> rendered = render(template_code, generation, early);
        result.file_path = place(*rendered, generation, export_root);
        // Asked for after place, when save has already run.
        result.cut_fields = rendered->cut_fields();
    } catch (const std::exception &error) {
        throw DocumentGenerationError(u"Не удалось сгенерировать документ «"_s + generation.resolved.template_name +
                                      u"».\n"_s + error_text(error));
    }
    // The file is under its name before its row commits: a stop in between leaves a file
    // without a row, never a row whose file is missing. A row that cannot be stored takes
    // its file away again.
    try {
        record(db, generation, result.file_path);
    } catch (...) {
        // Only this document's file is removed; files that a packet made earlier stay.
        QFile::remove(result.file_path);
        throw;
    }
    return result;
}

// Built from the catalogue alone, without a connection. A code that has no definition stays in the
// list, with the code itself as name and type.
QList<QVariantMap> DocumentGenerationService::get_packet_profiles_for_ui() const {
    QList<QVariantMap> rows;
    for (const PacketProfile &profile : PACKET_PROFILES) {
        QVariantList documents;
        for (const QString &code : profile.template_codes) {
            const auto definition = ::get_template_definition(code);
            documents << QVariantMap{{u"template_code"_s, code},
                                     {u"template_name"_s, definition ? definition->template_name : code},
                                     {u"document_type"_s, definition ? definition->document_type : code}};
        }
        rows << QVariantMap{{u"profile_code"_s, profile.profile_code},
                            {u"profile_name"_s, profile.profile_name},
                            {u"description"_s, profile.description},
                            {u"documents"_s, documents}};
    }
    return rows;
}

// Gives one row per catalogue template, including those that cannot be resolved, so the interface
// can show what is wrong with each.
QList<QVariantMap> DocumentGenerationService::get_templates_for_ui() const {
    SqliteConnection db = get_connection();
    storage_service.ensure_storage_ready(db);
    const DocumentTemplateRepository templates = on_connection(template_repository, db);
    // The runtime report is taken once, so all rows describe the same state.
    const ExcelRuntimeReport excel = excel_runtime_service.get_report();
    QList<QVariantMap> rows;
    for (const TemplateDefinition &d : SYSTEM_TEMPLATE_DEFINITIONS) {
        // Without a stored path the expected location is shown, for example templates/custom/ plus
        // the catalogue file name. A path in the result therefore does not mean that a file is
        // there.
        const auto path_of = [&](const std::optional<Record> &row, const QString &folder) {
            const QString stored = row ? record_text(*row, u"file_path"_s) : QString();
            return storage_service.resolve_relative_path(stored.isEmpty() ? folder + d.file_name : stored);
        };
        const auto system_row = templates.get_by_code(d.template_code, false);
        const auto custom_row = templates.get_by_code(d.template_code, true);
        const QString system_path = path_of(system_row, u"templates/system/"_s);
        const QString custom_path = path_of(custom_row, u"templates/custom/"_s);

        QString active_path, source = u"missing"_s, error;
        // A template that cannot be resolved keeps the source "missing" and carries the error text
        // in its row. Other exception types are not caught and end the whole listing.
        try {
            const ResolvedTemplate resolved = resolve_template(d.template_code, templates);
            active_path = resolved.resolved_path;
            source = resolved.resolution_source;
        } catch (const DocumentGenerationError &e) {
            error = e.message();
        }
        // An absent official source stays an empty string and is not resolved, so
        // official_source_exists below is false for it.
        const QString official_path = d.official_source_relative_path.isEmpty()
                                          ? QString()
                                          : storage_service.resolve_relative_path(d.official_source_relative_path);
        // has_custom_template and custom_override_active can differ: a custom file whose row is
        // not active gives true for the first and false for the second.
        QVariantMap row{
            {u"template_code"_s, d.template_code},
            {u"template_name"_s, d.template_name},
            {u"document_type"_s, d.document_type},
            {u"source_scope"_s, d.source_scope},
            {u"template_classification"_s, d.template_classification},
            {u"template_classification_label"_s, d.template_classification_label},
            {u"official_status"_s, d.official_status},
            {u"official_status_label"_s, d.official_status_label},
            {u"official_status_reason"_s, d.official_status_reason},
            {u"official_source_format"_s, d.official_source_format},
            {u"official_source_format_label"_s, d.official_source_format_label},
            {u"official_source_display_path"_s, official_path},
            {u"official_source_exists"_s, !official_path.isEmpty() && QFileInfo(official_path).isFile()},
            {u"active_template_path"_s, active_path},
            {u"resolution_source"_s, source},
            {u"resolution_source_label"_s, source_label(source)},
            {u"template_origin_label"_s, source_label(source)},
            {u"system_template_path"_s, system_path},
            {u"custom_template_path"_s, custom_path},
            {u"has_custom_template"_s, custom_row.has_value() && QFileInfo(custom_path).isFile()},
            {u"custom_override_active"_s, source == u"custom"_s},
            {u"error_message"_s, error},
            {u"requires_excel_runtime"_s, d.requires_excel_runtime},
            {u"runtime_requirement_label"_s, d.runtime_requirement_label},
        };
        // The null QVariant means that availability does not apply; false in the other branch
        // means the runtime is needed but was not found.
        if (!d.requires_excel_runtime) {
            row.insert(u"runtime_requirement_note"_s, QString());
            row.insert(u"excel_runtime_available"_s, QVariant());
            row.insert(u"excel_runtime_status_label"_s, u"Дополнительные программы не требуются"_s);
            row.insert(u"excel_runtime_status_message"_s, QString());
        } else {
            row.insert(u"runtime_requirement_note"_s, excel.requirement_note());
            row.insert(u"excel_runtime_available"_s, excel.is_available);
            row.insert(u"excel_runtime_status_label"_s,
                       excel.status_label.isEmpty() ? u"LibreOffice не найден"_s : excel.status_label);
            row.insert(u"excel_runtime_status_message"_s, excel.status_message());
        }
        rows << row;
    }
    return rows;
}

// Does the checks that cover the whole packet before creating its folder, then generates the
// documents one by one. There is no rollback across documents: each commits its own row.
PacketGenerationResult DocumentGenerationService::generate_packet(const QString &profile_code,
                                                                  const QStringList &template_codes,
                                                                  OptionalId employee_id, OptionalId employer_id,
                                                                  OptionalId location_id, OptionalId employment_id,
                                                                  const OptionalFolder &packet_exports_root) const {
    SqliteConnection db = get_connection();
    storage_service.ensure_storage_ready(db);
    const auto found = PACKET_PROFILE_BY_CODE.constFind(profile_code);
    if (found == PACKET_PROFILE_BY_CODE.constEnd())
        throw InvalidArgumentError(u"Не найден выбранный профиль пакета документов."_s);
    const PacketProfile &profile = *found;
    QStringList kept;
    // Codes outside the profile are dropped silently; the caller's order and repeats are kept.
    // With a profile of A and B, the list A, X, A becomes A, A, and the second file gets a name
    // with "(2)".
    for (const QString &code : template_codes)
        if (profile.template_codes.contains(code))
            kept << code;
    if (kept.isEmpty())
        throw InvalidArgumentError(u"Отметьте хотя бы один документ для генерации пакета."_s);

    const PrecheckReport report = precheck_service.bound_to(db).get_packet_report(profile_code, kept, employee_id,
                                                                                  employer_id, location_id,
                                                                                  employment_id);
    if (!report.is_ready)
        throw DocumentGenerationError(report.message.isEmpty() ? u"Не хватает данных для генерации пакета."_s
                                                               : report.message);
    // This context serves only to name the folder, so the first document's template name is
    // enough. Each document builds its own context later in resolve_on.
    const auto first = ::get_template_definition(kept.first());
    const BuiltDocumentContext built = context_service.bound_to(db).build_context(
        first ? first->template_name : profile.profile_name, employee_id, employer_id, location_id, employment_id);
    const DocumentTemplateRepository templates = on_connection(template_repository, db);
    // A trial run whose results are dropped: a missing template is reported here, before a folder
    // or any document exists.
    for (const QString &code : kept)
        resolve_template(code, templates);

    // One moment is used for the folder name and for all documents in it, even if generation runs
    // past the minute.
    const QDateTime moment = now_datetime();
    const QString root = packet_exports_root ? *packet_exports_root : get_exports_root();
    // A second packet for the same people within one minute gets the next free folder name, so its
    // files do not mix with the first packet's.
    const QString folder = make_unique_path(
        root + u'/' + build_packet_folder_name(employee_name_for_files(built), employer_name_for_files(built), moment));
    if (!QDir().mkpath(folder))
        throw DocumentGenerationError(u"Не удалось создать папку пакета «"_s + QDir::toNativeSeparators(folder) +
                                      u"»."_s);

    PacketGenerationResult result{profile.profile_code, profile.profile_name, folder, {}, {}};
    for (const QString &code : kept) {
        try {
            // The packet folder takes the place of the export root, and the last argument skips
            // the precheck already made for all the kept codes.
            const GeneratedDocumentResult document = generate_on(db, code, employee_id, employer_id, location_id,
                                                                 employment_id, folder, moment, true);
            result.generated_files.append({code, catalogue_name_or_code(code), document.file_path});
            result.cut_fields += document.cut_fields;
        } catch (const std::exception &error) {
            // The first failure ends the packet. Documents made before it stay in the folder with
            // their rows, so the message gives the count, such as 2 of 5, and the folder where
            // they are.
            throw DocumentGenerationError(
                QStringList{u"Не удалось полностью сформировать пакет «"_s + profile.profile_name + u"»."_s,
                            u"Ошибка на документе: "_s + catalogue_name_or_code(code),
                            u"Уже создано документов: %1 из %2."_s.arg(result.generated_files.size()).arg(kept.size()),
                            u"Папка пакета: "_s + QDir::toNativeSeparators(folder), error_text(error)}
                    .join(u'\n'));
        }
    }
    return result;
}

// Tells two failures apart: a path that resolves outside the working root raises an error with the
// refusal text, while an empty path or a missing file returns false.
bool DocumentGenerationService::open_generated_document(const QString &path) const {
    const StoredPathResolution resolved = resolve_stored_path(path);
    if (resolved.outside_working_root)
        throw DataStorageError(resolved.refusal_message);
    if (resolved.path.isEmpty() || !QFileInfo(resolved.path).isFile())
        return false;
    // The resolved path is opened, not the stored one, which may be relative to the working root.
    return desktop_opener()->open_file(resolved.path);
}
