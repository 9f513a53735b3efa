/*
 * Runs patent workflows as a checklist per worker, with refresh_workflow as the hub. A refresh
 * brings the stored items in line with the catalogue, evaluates them against a bundle of related
 * records, merges the result with the user's statuses, writes it back and returns a snapshot for
 * the screens. Creating a workflow, re-running checks and generating packets end in such a
 * refresh, so the stored state follows what they changed. Archiving, manual item edits and
 * deadline recalculation write without one, and a later refresh picks their effects up. The
 * methods are const because the object keeps no workflow state between calls; what changes lies
 * behind the repositories and services.
 */
#include "services/patent_workflow_service.h"

#include "errors.h"
#include "platform/path_utils.h"
#include "services/date_utils.h"
#include "services/document_file_name_builder.h"
#include "services/employee_registry_service.h"
#include "services/storage_paths.h"
#include "services/stored_path_resolver.h"
#include "services/time_utils.h"

using namespace Qt::StringLiterals;
using namespace patent_workflow;

namespace {

const QString WORKFLOW_NOT_FOUND = u"Процесс не найден."_s;
const QString PROFILE_NOT_FOUND = u"Не найден профиль пакета документов."_s;

// A workflow column that is not listed here does not reach the screens. The three name keys at the
// end are filled by build_snapshot from the bundle before the copy.
const QStringList SNAPSHOT_ROW_KEYS = {
    keys::ID,           keys::EMPLOYEE_ID,     keys::EMPLOYER_ID,        keys::EMPLOYMENT_RECORD_ID,
    keys::WORKFLOW_TYPE, keys::WORKFLOW_STATUS, u"created_at"_s,          keys::UPDATED_AT,
    keys::NOTES,        keys::EMPLOYEE_FULL_NAME, keys::EMPLOYER_NAME,    keys::LOCATION_NAME,
};

// The stored item with the evaluation written over it and the merged status.
QVariantMap overlaid(const Record &stored, const WorkflowItemState &state, const QString &merged_status) {
    QVariantMap item = stored;
    // Insertion replaces equal keys, so when no document is linked any more the empty texts of the
    // evaluation wipe out the stored document name and path.
    const QVariantMap evaluated = state.to_record();
    for (auto it = evaluated.constBegin(); it != evaluated.constEnd(); ++it)
        item.insert(it.key(), it.value());
    // The evaluation carries its own suggestion under auto_item_status; item_status gets the
    // merged value, so a status chosen by the user is not lost in the snapshot.
    item.insert(keys::ITEM_STATUS, merged_status);
    // Stored item rows hold the document name under this key, and get_workflow_rows copies it the
    // other way when it skips the refresh. Filling both keys gives the two paths the same shape.
    item.insert(u"generated_document_type"_s, state.generated_document_name);
    item.insert(u"generated_document_generated_at"_s, state.document.value(u"generated_at"_s));
    return item;
}

// Reduces a deadline row to the codes used for tone and label. An active row of medium priority or
// above gives "expiring_soon", an active row of another priority gives "active", and no row or
// another status gives an empty text.
QString deadline_status_of(const std::optional<Record> &deadline) {
    if (!deadline)
        return {};
    const QString status = record_text(*deadline, u"status"_s).trimmed();
    if (status == DEADLINE_STATUS_EXPIRED)
        return u"expired"_s;
    if (status == DEADLINE_STATUS_ACTIVE) {
        const QString priority = record_text(*deadline, u"priority"_s).trimmed();
        if (priority == DEADLINE_PRIORITY_CRITICAL || priority == DEADLINE_PRIORITY_HIGH ||
            priority == DEADLINE_PRIORITY_MEDIUM)
            return u"expiring_soon"_s;
        return u"active"_s;
    }
    return {};
}

} // namespace

// The order is a contract with to_record, which pairs these keys with its values by position. A
// key added, removed or moved here needs the same change there.
const QStringList PatentStatusSummary::KEYS = {
    u"patent_verification_checked"_s,         u"patent_verification_checked_label"_s,
    u"patent_verification_validity_label"_s,  u"patent_verification_verified_at"_s,
    u"patent_verification_mode_label"_s,      u"patent_verification_has_evidence"_s,
    u"patent_verification_evidence_label"_s,  u"patent_verification_needs_recheck"_s,
    u"patent_verification_needs_recheck_label"_s, u"patent_verification_status_tone"_s,
    u"patent_verification_deadline_status"_s, u"patent_verification_deadline_label"_s,
    u"patent_verification_result_code"_s,     u"patent_verification_summary_text"_s,
};

QVariantMap PatentStatusSummary::to_record() const {
    // Must list as many values as KEYS, in the same order: the loop below runs over KEYS and reads
    // values at the same index, so a shorter list would be read past its end.
    const QVariantList values = {checked,       checked_label,   validity_label,      verified_at, mode_label,
                                 has_evidence,  evidence_label,  needs_recheck,       needs_recheck_label,
                                 status_tone,   deadline_status, deadline_label,      result_code, summary_text};
    QVariantMap record;
    for (qsizetype i = 0; i < KEYS.size(); ++i)
        record.insert(KEYS.at(i), values.at(i));
    return record;
}

// --- creating ---

qint64 PatentWorkflowService::create_workflow(const NewWorkflowRequest &request) const {
    const std::optional<qint64> employment_id = record_id(request, keys::EMPLOYMENT_RECORD_ID);
    Record employment;
    // An employment that is not given or not found leaves an empty record, which yields no ids
    // below; the request alone must then name the worker.
    if (employment_id)
        employment = evaluator.employment_repository.get_by_id(*employment_id).value_or(Record());

    const std::optional<qint64> requested_employee = record_id(request, keys::EMPLOYEE_ID);
    const std::optional<qint64> requested_employer = record_id(request, keys::EMPLOYER_ID);
    const std::optional<qint64> employment_employee = record_id(employment, keys::EMPLOYEE_ID);
    const std::optional<qint64> employment_employer = record_id(employment, keys::EMPLOYER_ID);
    // An id in the request wins and the employment fills the gaps. A request with just an
    // employment whose employee_id is 3 creates a workflow for worker 3.
    const std::optional<qint64> employee_id = requested_employee ? requested_employee : employment_employee;
    const std::optional<qint64> employer_id = requested_employer ? requested_employer : employment_employer;
    // The worker is mandatory, while the employer may stay unknown and is then stored as null.
    if (!employee_id)
        throw InvalidArgumentError(u"Выберите работника для процесса."_s);
    // The packets fill one notification from the worker's card and the employment: both
    // must be about the same person and firm.
    if (requested_employee && employment_employee && *requested_employee != *employment_employee)
        throw InvalidArgumentError(u"Трудоустройство относится к другому работнику."_s);
    // A conflict needs both sides: when either the request or the employment names no employer,
    // there is nothing to compare and the known one is used.
    if (requested_employer && employment_employer && *requested_employer != *employment_employer)
        throw InvalidArgumentError(u"Трудоустройство относится к другому работодателю."_s);

    // An empty type falls back to hire. Other text is stored as it stands, and text that matches
    // no catalogue type exactly gets no checklist items.
    const QString type = record_text(request, keys::WORKFLOW_TYPE);
    const qint64 id = workflow_repository.create({
        {keys::EMPLOYEE_ID, *employee_id},
        {keys::EMPLOYER_ID, employer_id ? QVariant(*employer_id) : QVariant()},
        {keys::EMPLOYMENT_RECORD_ID, employment_id ? QVariant(*employment_id) : QVariant()},
        {keys::WORKFLOW_TYPE, type.isEmpty() ? TYPE_HIRE : type},
        {keys::WORKFLOW_STATUS, STATUS_DRAFT},
        {keys::NOTES, record_text(request, keys::NOTES).trimmed()},
    });
    // The new row has no items yet; this first refresh creates them from the catalogue and may
    // already move the workflow on from draft.
    refresh_workflow(id);
    return id;
}

// --- listing and refreshing ---

QList<WorkflowSnapshot> PatentWorkflowService::get_workflow_rows(const WorkflowQueueFilters &filters, bool sync,
                                                                 bool include_inactive) const {
    QList<WorkflowSnapshot> rows;
    for (const Record &workflow : workflow_repository.get_all()) {
        const std::optional<qint64> id = record_id(workflow, keys::ID);
        if (!id)
            continue;
        WorkflowSnapshot snapshot;
        // With sync the listing writes: items and status are stored for every workflow visited,
        // including those the filters below then drop. Without it the snapshot is built from the
        // stored items and nothing is evaluated or saved.
        if (sync) {
            snapshot = refresh_workflow(*id);
        } else {
            const WorkflowBundle bundle = evaluator.build_bundle(workflow);
            RecordList items = item_repository.get_by_workflow(*id);
            // Stored rows carry the document name under generated_document_type, so it is copied
            // to the key that refreshed items use.
            for (Record &item : items)
                item.insert(keys::GENERATED_DOCUMENT_NAME, item.value(u"generated_document_type"_s));
            snapshot = build_snapshot(workflow, items, bundle);
        }
        // The worker's status comes from the bundle and is known only once the snapshot exists,
        // which is why this test cannot come before the work above.
        if (!include_inactive &&
            !EmployeeRegistryService::is_operational_employee_status(snapshot.value(keys::EMPLOYEE_STATUS)))
            continue;
        if (matches_filters(filters, snapshot))
            rows << snapshot;
    }
    return rows;
}

// Throws for an unknown workflow before anything is written. The item set is synchronised before
// the items are read, so that newly created rows take part in the same pass.
WorkflowSnapshot PatentWorkflowService::refresh_workflow(qint64 workflow_id) const {
    const Record workflow = require_workflow(workflow_id);
    const QList<WorkflowItemDefinition> definitions = workflow_item_definitions(record_text(workflow, keys::WORKFLOW_TYPE));
    sync_item_set(workflow_id, definitions);
    const RecordList stored_items = item_repository.get_by_workflow(workflow_id);
    const WorkflowBundle bundle = evaluator.build_bundle(workflow);

    RecordList items;
    // Walking the catalogue instead of the stored rows puts the snapshot's items in checklist
    // order, whatever order the repository returns.
    for (const WorkflowItemDefinition &definition : definitions) {
        const auto stored = std::find_if(stored_items.cbegin(), stored_items.cend(), [&](const Record &item) {
            return record_text(item, keys::ITEM_CODE) == definition.item_code;
        });
        if (stored == stored_items.cend())
            continue;
        const WorkflowItemState state = evaluator.evaluate_item(definition, workflow, bundle);
        // A stored "распечатано" survives an evaluated "подготовлено", while a stored
        // "подготовлено" falls back to "не начато" when the evaluation says so.
        const QString merged = merge_item_status(record_text(*stored, keys::ITEM_STATUS), state.auto_item_status);
        // Passes on just the evaluated fields and the merged status; the user's notes are not part
        // of this write.
        item_repository.update_sync_fields(record_id(*stored, keys::ID).value_or(0), state.readiness_status, merged,
                                           state.generated_document_id, state.due_date);
        items << overlaid(*stored, state, merged);
    }

    WorkflowSnapshot snapshot = build_snapshot(workflow, items, bundle);
    const QString stored_status = record_text(workflow, keys::WORKFLOW_STATUS);
    // Uses the merged items and the readiness label just computed, so it has to follow both the
    // loop and build_snapshot.
    const QString derived =
        derive_workflow_status(stored_status, items, snapshot.value(keys::WORKFLOW_READINESS_LABEL).toString());
    if (derived != stored_status) {
        workflow_repository.update_status(workflow_id, derived);
        // The snapshot was built from the row as read at the start, so the new status must be put
        // in here or the caller would see the old one.
        snapshot.insert(keys::WORKFLOW_STATUS, derived);
    }
    return snapshot;
}

// Refreshes one by one in the given order. An unknown id throws and ends the loop, with the
// workflows before it already refreshed.
void PatentWorkflowService::refresh_selected_workflows(const QList<qint64> &workflow_ids) const {
    for (const qint64 id : workflow_ids)
        refresh_workflow(id);
}

// Repeating this call adds nothing new: a code that already has a row is skipped, and that row
// keeps its status, notes and title.
void PatentWorkflowService::sync_item_set(qint64 workflow_id, const QList<WorkflowItemDefinition> &definitions) const {
    QStringList present;
    for (const Record &item : item_repository.get_by_workflow(workflow_id))
        present << record_text(item, keys::ITEM_CODE);
    QStringList codes;
    for (const WorkflowItemDefinition &definition : definitions) {
        codes << definition.item_code;
        if (present.contains(definition.item_code))
            continue;
        item_repository.create({
            {u"workflow_id"_s, workflow_id},
            {keys::ITEM_CODE, definition.item_code},
            {keys::ITEM_TITLE, definition.item_title},
            {keys::ITEM_GROUP, definition.item_group},
            {keys::IS_REQUIRED, definition.is_required},
            {keys::READINESS_STATUS, ITEM_MISSING},
            {keys::ITEM_STATUS, ITEM_STATUS_NOT_STARTED},
            {keys::GENERATED_DOCUMENT_ID, QVariant()},
            {keys::DUE_DATE, QString()},
            {keys::NOTES, QString()},
        });
        // Recorded at once so that a code listed twice in the definitions would still get a single
        // row.
        present << definition.item_code;
    }
    // Gets every catalogue code, including those that already had rows; leaving these out of the
    // list would mark their rows as missing from the catalogue.
    item_repository.delete_missing_codes(workflow_id, codes);
}

// Assembles the flat map for the screens from data already loaded and writes nothing, so both the
// refreshing and the plain listing can use it.
WorkflowSnapshot PatentWorkflowService::build_snapshot(const Record &workflow, const RecordList &items,
                                                       const WorkflowBundle &bundle) const {
    WorkflowSnapshot snapshot;
    // Works on a copy, so the names of the bundle can replace the row's own without touching the
    // caller's record.
    Record row = workflow;
    row.insert(keys::EMPLOYEE_FULL_NAME, bundle.employee_name);
    row.insert(keys::EMPLOYER_NAME, bundle.employer_name);
    row.insert(keys::LOCATION_NAME, record_text(bundle.location, u"name"_s));
    // A key the row lacks is still inserted, with an empty value, so snapshots have the same set
    // of keys.
    for (const QString &key : SNAPSHOT_ROW_KEYS)
        snapshot.insert(key, row.value(key));

    QVariantList item_list;
    for (const Record &item : items)
        item_list << item;
    const ReadinessLabel readiness = workflow_readiness(items);
    const ProblemSummary problems = problem_summary(items);
    snapshot.insert(keys::ITEMS, item_list);
    snapshot.insert(keys::GROUP_SUMMARIES, group_summaries(items));
    snapshot.insert(keys::WORKFLOW_READINESS_LABEL, readiness.label);
    snapshot.insert(keys::WORKFLOW_READINESS_TONE, readiness.tone);
    snapshot.insert(keys::PROBLEM_SUMMARY, problems.text);
    snapshot.insert(keys::PROBLEM_COUNT, problems.count);
    snapshot.insert(keys::EMPLOYEE_NAME, bundle.employee_name);
    snapshot.insert(keys::EMPLOYEE_STATUS, record_text(bundle.employee, u"status"_s));
    // The patent keys go in beside the workflow's own; their common prefix keeps them from
    // overwriting entries such as the workflow status.
    const QVariantMap patent = build_patent_status_summary(bundle).to_record();
    for (auto it = patent.constBegin(); it != patent.constEnd(); ++it)
        snapshot.insert(it.key(), it.value());
    return snapshot;
}

// Combines two independent sources, the check of the patent number and the patent deadline. Either
// may be absent, and they may disagree.
PatentStatusSummary PatentWorkflowService::build_patent_status_summary(const WorkflowBundle &bundle) const {
    const VerificationSummary check = evaluator.verification_service.build_summary(
        FIELD_PATENT_NUMBER, evaluator.display_state(FIELD_PATENT_NUMBER, bundle));

    std::optional<Record> deadline;
    // The first row of this type in the bundle's order decides; further patent deadlines are
    // ignored.
    for (const Record &row : bundle.deadlines)
        if (record_text(row, u"deadline_type"_s).trimmed() == u"Патент"_s) {
            deadline = row;
            break;
        }

    PatentStatusSummary s;
    s.checked = check.is_checked;
    s.needs_recheck = check.needs_recheck;
    s.has_evidence = check.has_evidence;
    s.deadline_status = deadline_status_of(deadline);
    const QString label = check.normalized_status_label;

    // The order of the branches is the rule: the worst finding wins. A check that says
    // "действителен" beside an expired deadline gives the danger tone, and a valid check that
    // needs a recheck gives a warning. Success is reached only by a current, valid check whose
    // deadline is neither expired nor close.
    if (s.deadline_status == u"expired"_s || label == u"не найден"_s || label == u"недействителен"_s)
        s.status_tone = TONE_DANGER;
    else if (!s.checked || s.needs_recheck || s.deadline_status == u"expiring_soon"_s)
        s.status_tone = TONE_WARNING;
    else if (label == u"действителен"_s)
        s.status_tone = TONE_SUCCESS;
    else
        s.status_tone = check.ui_tone.isEmpty() ? TONE_WARNING : check.ui_tone;

    // The verdict is shown only for a check that was made and is not outdated. A "не найден" that
    // needs a recheck therefore keeps this default text, although its tone above is already
    // danger.
    s.validity_label = u"Не удалось установить"_s;
    if (s.checked && !s.needs_recheck) {
        if (label == u"действителен"_s)
            s.validity_label = u"Действителен"_s;
        else if (label == u"недействителен"_s)
            s.validity_label = u"Недействителен"_s;
        else if (label == u"не найден"_s)
            s.validity_label = u"Не найден"_s;
    }

    // Evidence may exist without a usable file name; the last branch still confirms it instead of
    // showing an empty name.
    if (!s.has_evidence)
        s.evidence_label = u"Нет"_s;
    else if (const QString name = check.evidence_file_name.trimmed(); !name.isEmpty())
        s.evidence_label = u"Да, "_s + name;
    else
        s.evidence_label = u"Да, приложено"_s;

    // The label needs a date. An expired deadline whose date formats to nothing keeps its status
    // and danger tone but has an empty label.
    const QString date = deadline ? format_date_for_ui(deadline->value(u"expiration_date"_s)) : QString();
    if (!date.isEmpty()) {
        if (s.deadline_status == u"expired"_s)
            s.deadline_label = u"Патент истёк: "_s + date;
        else if (s.deadline_status == u"expiring_soon"_s)
            s.deadline_label = u"Патент истекает скоро: "_s + date;
        else
            s.deadline_label = u"Срок патента: "_s + date;
    }

    s.checked_label = s.checked ? u"Проверен"_s : u"Не проверен"_s;
    s.needs_recheck_label = s.needs_recheck ? u"Да"_s : u"Нет"_s;
    s.verified_at = check.verified_at;
    s.mode_label = check.mode_label;
    s.result_code = check.result_code;
    s.summary_text = check.result_text;
    return s;
}

// --- the user's changes ---

void PatentWorkflowService::archive_workflow(qint64 workflow_id) const {
    // Sets the status directly, without evaluating items. What a later refresh makes of an
    // archived workflow is up to derive_workflow_status.
    workflow_repository.update_status(workflow_id, STATUS_ARCHIVE);
}

// Stores the user's choice as given and does not refresh, so the workflow's own status and
// readiness follow at the next refresh_workflow.
void PatentWorkflowService::update_item_manual_state(qint64 item_id, const QString &item_status,
                                                     const QString &notes) const {
    item_repository.update_manual_fields(item_id, item_status, notes);
}

QStringList PatentWorkflowService::get_item_status_options() { return ITEM_STATUSES; }

// --- the worker's deadlines and checks ---

std::optional<qint64> PatentWorkflowService::workflow_employee_id(qint64 workflow_id) const {
    // An unknown workflow is no error here, unlike in require_workflow: the callers turn the
    // missing id into a count of 0.
    const std::optional<Record> workflow = workflow_repository.get_by_id(workflow_id);
    if (!workflow)
        return std::nullopt;
    return record_id(*workflow, keys::EMPLOYEE_ID);
}

// The item rows are not touched here; their due dates are rewritten when the workflow is next
// refreshed.
int PatentWorkflowService::recalculate_deadlines(qint64 workflow_id) const {
    const std::optional<qint64> employee_id = workflow_employee_id(workflow_id);
    if (!employee_id)
        return 0;
    return deadline_service.regenerate_for_employee(*employee_id);
}

// Returns 0 without a refresh when the workflow, its worker's id or the worker's card is missing.
int PatentWorkflowService::refresh_verifications(qint64 workflow_id) const {
    const std::optional<qint64> employee_id = workflow_employee_id(workflow_id);
    if (!employee_id)
        return 0;
    const std::optional<Record> employee = evaluator.employee_repository.get_by_id(*employee_id);
    if (!employee)
        return 0;

    const FieldVerificationService &verifications = evaluator.verification_service;
    int stored = 0;
    for (const QString &field : {FIELD_INN, FIELD_PATENT_NUMBER}) {
        // Read anew for each field and kept in a named local, because the iterator taken from it
        // is still used after the check has been stored.
        const CurrentVerificationMap before = verifications.get_current_map_for_employee(*employee_id);
        const auto current = before.constFind(field);
        if (field == FIELD_PATENT_NUMBER && current != before.cend()) {
            // Without the user's input the patent check only notes that the data are there: it
            // must not push aside a check of the same patent the user has already made.
            const QString value = build_field_value(field, *employee);
            // The stored value is normalised before the comparison, so a mere difference in
            // writing does not count as another patent. An empty present value does not skip the
            // check, and neither does a changed one.
            if (!value.isEmpty() && normalize_check_value(field, current->value(u"field_value"_s)) == value)
                continue;
        }
        VerificationResult result = verifications.verify_field(field, *employee);
        verifications.persist_single_result(*employee_id, field, *employee, result);
        const CurrentVerificationMap after = verifications.get_current_map_for_employee(*employee_id);
        const auto now_current = after.constFind(field);
        // Counts a result only if it became the current one. With current id 12 before, 15
        // afterwards counts and 12 again does not; a field with no current check before counts as
        // soon as it has one.
        if (now_current != after.cend() &&
            (current == before.cend() || record_id(*now_current, keys::ID) != record_id(*current, keys::ID)))
            ++stored;
    }
    // Runs even when nothing was counted, so the items and the status are evaluated on the checks
    // as they now stand.
    refresh_workflow(workflow_id);
    return stored;
}

// --- packets ---

Record PatentWorkflowService::require_workflow(qint64 workflow_id) const {
    const std::optional<Record> workflow = workflow_repository.get_by_id(workflow_id);
    if (!workflow)
        throw InvalidArgumentError(WORKFLOW_NOT_FOUND);
    return *workflow;
}

Record PatentWorkflowService::require_hire_workflow(qint64 workflow_id, const QString &refusal) const {
    Record workflow = require_workflow(workflow_id);
    // The type must equal the hire text exactly; the caller supplies the refusal so that the
    // message names the packet asked for.
    if (record_text(workflow, keys::WORKFLOW_TYPE) != TYPE_HIRE)
        throw InvalidArgumentError(refusal);
    return workflow;
}

// Shared last step of the packet methods, which have already loaded the workflow and checked its
// type where that matters. An unknown profile throws before any document is generated.
PacketGenerationResult PatentWorkflowService::make_packet(const Record &workflow, const QString &profile_code,
                                                          const OptionalFolder &root) const {
    const WorkflowBundle bundle = evaluator.build_bundle(workflow);
    const DocumentGenerationService &documents = evaluator.document_service;
    QStringList template_codes;
    bool found = false;
    for (const QVariantMap &profile : documents.get_packet_profiles_for_ui()) {
        if (record_text(profile, u"profile_code"_s) != profile_code)
            continue;
        found = true;
        // Takes all documents of the profile in its own order; the user makes no selection here.
        for (const QVariant &document : profile.value(u"documents"_s).toList())
            template_codes << record_text(document.toMap(), u"template_code"_s);
        break;
    }
    if (!found)
        throw InvalidArgumentError(PROFILE_NOT_FOUND);
    const PacketGenerationResult result = documents.generate_packet(
        profile_code, template_codes, record_id(workflow, keys::EMPLOYEE_ID), record_id(workflow, keys::EMPLOYER_ID),
        bundle.location_id(), record_id(workflow, keys::EMPLOYMENT_RECORD_ID), root);
    // Evaluates the items again after generation, so that they can link to the new documents and
    // move on from "не начато".
    refresh_workflow(record_id(workflow, keys::ID).value_or(0));
    return result;
}

PacketGenerationResult PatentWorkflowService::generate_employer_packet(qint64 workflow_id) const {
    const Record workflow = require_workflow(workflow_id);
    // Only the exact termination text selects the termination packet; any other type gets the hire
    // packet.
    const bool termination = record_text(workflow, keys::WORKFLOW_TYPE) == TYPE_TERMINATION;
    return make_packet(workflow, termination ? EMPLOYER_TERMINATION_PACKET : EMPLOYER_HIRE_PACKET, std::nullopt);
}

PacketGenerationResult PatentWorkflowService::generate_patent_packet(qint64 workflow_id) const {
    const Record workflow = require_hire_workflow(
        workflow_id, u"Пакет по патенту доступен только для процесса приема патентного работника."_s);
    // Without a root folder the choice of the target is left to the document service, unlike in
    // the full packet.
    return make_packet(workflow, PATENT_PACKET, std::nullopt);
}

// The type is checked before any folder is created, so a refused request leaves no empty export
// folder behind.
FullPacketResult PatentWorkflowService::generate_full_patent_packet(qint64 workflow_id) const {
    const Record workflow = require_hire_workflow(
        workflow_id, u"Полный патентный пакет доступен только для процесса приема патентного работника."_s);
    const WorkflowBundle bundle = evaluator.build_bundle(workflow);
    const QString exports = ensure_directory(get_exports_root());
    FullPacketResult result;
    // The name is built from the title, worker, employer and current time, then made unique and
    // created at once, so this run gets a folder of its own. The bundle above serves only to
    // supply the two names.
    result.export_root = ensure_directory(make_unique_path(join(
        exports, build_workflow_export_folder_name(FULL_PACKET_TITLE, bundle.employee_name, bundle.employer_name,
                                                   now_datetime()))));
    // Both packets go into the same folder, and each call refreshes the workflow, so the second
    // starts with the items already updated for the first. The order matches the one promised for
    // the results.
    result.results << make_packet(workflow, EMPLOYER_HIRE_PACKET, result.export_root);
    result.results << make_packet(workflow, PATENT_PACKET, result.export_root);
    return result;
}

// Only resolves the path and opens nothing. The item must carry generated_file_path, as the items
// of a refreshed snapshot do; a path that the resolver does not clear for opening gives no value
// instead of an error.
std::optional<QString> PatentWorkflowService::open_generated_document_path(const QVariantMap &item) const {
    const QString stored = record_text(item, keys::GENERATED_FILE_PATH).trimmed();
    if (stored.isEmpty())
        return std::nullopt;
    const StoredPathResolution resolution = resolve_stored_path(stored);
    if (!resolution.can_open())
        return std::nullopt;
    return resolution.path;
}
