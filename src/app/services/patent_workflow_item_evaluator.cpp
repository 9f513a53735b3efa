/*
 * Turns the stored records of one workflow into the state of its checklist items. build_bundle
 * comes first: it follows the ids from the workflow to the employment, worker, employer, location,
 * checks, deadlines and documents, and keeps what it found in a WorkflowBundle. evaluate_item then
 * picks a rule by item code and answers with a readiness, an automatic status and a text saying
 * what is lacking. Most rules look at the bundle alone, while the checks and the template items
 * also ask the verification and document services. The bundle has to come from the same workflow
 * map that evaluate_item gets, because evaluate_template takes ids from the map and documents and
 * deadlines from the bundle.
 */
#include "services/patent_workflow_item_evaluator.h"

#include "errors.h"

#include <QPair>

using namespace Qt::StringLiterals;
using namespace patent_workflow;

namespace {

using FieldLabels = QList<QPair<QString, QString>>;

// The first of each pair is the key read from the record, the second the label put into the
// problem text. Labels appear there in the order of this list. A field added here turns cards that
// lack it from ready to partial.
const FieldLabels EMPLOYEE_CARD_FIELDS = {
    {u"last_name"_s, u"фамилия"_s},
    {u"first_name"_s, u"имя"_s},
    {u"birth_date"_s, u"дата рождения"_s},
    {u"citizenship"_s, u"гражданство"_s},
    {u"passport_series"_s, u"серия паспорта"_s},
    {u"passport_number"_s, u"номер паспорта"_s},
    {u"passport_issue_date"_s, u"дата выдачи паспорта"_s},
    {u"passport_issued_by"_s, u"кем выдан паспорт"_s},
    {u"patent_series"_s, u"серия патента"_s},
    {u"patent_number"_s, u"номер патента"_s},
    {u"patent_issue_date"_s, u"дата выдачи патента"_s},
    {u"patent_issued_by"_s, u"кем выдан патент"_s},
};

// All eleven must be filled for the card to be ready, the three about the representative included.
const FieldLabels EMPLOYER_CARD_FIELDS = {
    {u"status"_s, u"статус работодателя"_s},
    {u"full_name"_s, u"полное наименование"_s},
    {u"inn"_s, u"ИНН"_s},
    {u"ogrn_or_ogrnip"_s, u"ОГРН / ОГРНИП"_s},
    {u"registration_address"_s, u"адрес регистрации"_s},
    {u"phone"_s, u"телефон"_s},
    {u"okved"_s, u"ОКВЭД"_s},
    {u"territorial_mvd_body_name"_s, u"территориальный орган МВД"_s},
    {u"representative_name"_s, u"ФИО представителя"_s},
    {u"representative_position"_s, u"должность представителя"_s},
    {u"representative_authority_basis"_s, u"основание полномочий представителя"_s},
};

// Status and termination date are left out here because evaluate_closing_actions judges them.
const FieldLabels EMPLOYMENT_FIELDS = {
    {u"position"_s, u"должность / профессия"_s},
    {u"contract_type"_s, u"вид договора"_s},
    {u"hire_date"_s, u"дата приема"_s},
};

// These two are compared whole with a deadline's deadline_type, so they must match the stored text
// letter for letter; a difference leaves the item without a due date.
const QString DEADLINE_HIRE_NOTIFICATION = u"Уведомление о приеме"_s;
const QString DEADLINE_TERMINATION_NOTIFICATION = u"Уведомление о прекращении"_s;

// The inventory must stay first: evaluate_postal_packet links the document of the first code to
// the item. The length of the list is also the number of documents a complete packet needs.
const QStringList POSTAL_TEMPLATE_CODES = {u"postal_inventory_f107"_s, u"postal_cover_sheet"_s,
                                           u"stitched_label"_s};

// Without a text the item has no problem to report, and problem_summary passes over it.
WorkflowItemState state(const QString &readiness, const QString &auto_status, const QString &text = {}) {
    WorkflowItemState s;
    s.readiness_status = readiness;
    s.auto_item_status = auto_status;
    s.problem_text = text;
    return s;
}

// Copies the document and its id, type and path into the state; without a document the state stays
// as it was. Call it after state(), whose result replaces the whole struct and would wipe the
// link.
void link_document(WorkflowItemState &s, const std::optional<Record> &document) {
    if (!document)
        return;
    s.document = *document;
    s.generated_document_id = record_id(*document, u"id"_s);
    s.generated_document_name = record_text(*document, u"document_type"_s);
    s.generated_file_path = record_text(*document, u"file_path"_s);
}

// A value made of spaces alone counts as not filled.
bool blank(const QVariantMap &record, const QString &key) { return record_text(record, key).trimmed().isEmpty(); }

// Grades a record by how many of the listed fields are blank: none is ready, some is partial, all
// is missing. An employer with only the phone and ОКВЭД blank has 2 of 11 missing, so it is
// partial and the text ends in "телефон, ОКВЭД.".
WorkflowItemState evaluate_fields(const QString &title, const QVariantMap &record, const FieldLabels &fields) {
    // An empty map means no record was found, which gets its own text; a record that exists with
    // blank fields goes on to the count below.
    if (record.isEmpty())
        return state(ITEM_MISSING, ITEM_STATUS_NOT_STARTED, title + u": запись не выбрана."_s);
    QStringList missing;
    for (const auto &[key, label] : fields)
        if (blank(record, key))
            missing << label;
    if (missing.isEmpty())
        return state(ITEM_READY, ITEM_STATUS_PREPARED);
    // Each field adds at most one label, so equal sizes mean that not one field is filled.
    if (missing.size() == fields.size())
        return state(ITEM_MISSING, ITEM_STATUS_NOT_STARTED, title + u": заполните основные данные."_s);
    return state(ITEM_PARTIAL, ITEM_STATUS_PREPARED,
                 title + u": не хватает полей — "_s + missing.join(u", "_s) + u'.');
}

// Counts how many of the packet's templates have a document. Three give ready and one or two give
// partial. With none the readiness is still partial rather than missing, and the not started
// status tells the two apart.
WorkflowItemState evaluate_postal_packet(const WorkflowBundle &bundle) {
    int present = 0;
    for (const QString &code : POSTAL_TEMPLATE_CODES)
        if (bundle.latest_by_template.contains(code))
            ++present;
    // Stays empty when the packet has other documents but no inventory; link_document then leaves
    // the item without a link.
    std::optional<Record> inventory;
    if (bundle.latest_by_template.contains(POSTAL_TEMPLATE_CODES.first()))
        inventory = bundle.latest_by_template.value(POSTAL_TEMPLATE_CODES.first());
    WorkflowItemState s;
    if (present == POSTAL_TEMPLATE_CODES.size())
        s = state(ITEM_READY, ITEM_STATUS_PREPARED);
    else if (present > 0)
        s = state(ITEM_PARTIAL, ITEM_STATUS_PREPARED, u"Почтовый пакет сформирован частично."_s);
    else
        return state(ITEM_PARTIAL, ITEM_STATUS_NOT_STARTED, u"Почтовый пакет еще не сформирован."_s);
    link_document(s, inventory);
    return s;
}

// Ready needs a main photo among the attachments: three files without one are partial. A bundle
// without a worker has zero counts and so ends as missing.
WorkflowItemState evaluate_attachments(const WorkflowBundle &bundle) {
    const AttachmentSummary &summary = bundle.attachment_summary;
    if (summary.attachments_count > 0 && summary.primary_photo_count > 0)
        return state(ITEM_READY, ITEM_STATUS_PREPARED);
    if (summary.attachments_count > 0)
        return state(ITEM_PARTIAL, ITEM_STATUS_PREPARED, u"Есть вложения, но нет основной фотографии."_s);
    return state(ITEM_MISSING, ITEM_STATUS_NOT_STARTED, u"По работнику пока нет вложений."_s);
}

WorkflowItemState evaluate_supporting_data(const WorkflowBundle &bundle) {
    int present = 0;
    for (const QString &key : {u"medical_book_number"_s, u"insurance_policy"_s, u"inn"_s, u"snils"_s})
        if (!blank(bundle.employee, key))
            ++present;
    // The 4 is the number of keys in the loop above; a key added or removed there has to change it
    // too.
    if (present == 4)
        return state(ITEM_READY, ITEM_STATUS_PREPARED);
    if (present > 0)
        return state(ITEM_PARTIAL, ITEM_STATUS_PREPARED, u"Не все поддерживающие реквизиты заполнены."_s);
    return state(ITEM_MISSING, ITEM_STATUS_NOT_STARTED, u"Не заполнены медкнижка / полис / ИНН / СНИЛС."_s);
}

// The termination date carries the most weight: date and status together are ready, the date alone
// is partial, and the status without a date is missing like having neither.
WorkflowItemState evaluate_closing_actions(const WorkflowBundle &bundle) {
    if (bundle.employment.isEmpty())
        return state(ITEM_MISSING, ITEM_STATUS_NOT_STARTED, u"Трудоустройство не найдено."_s);
    const bool terminated = record_text(bundle.employment, u"status"_s).trimmed() == u"прекращено"_s;
    const bool has_date = !blank(bundle.employment, u"termination_date"_s);
    if (terminated && has_date)
        return state(ITEM_READY, ITEM_STATUS_PREPARED);
    if (has_date)
        return state(ITEM_PARTIAL, ITEM_STATUS_PREPARED, u"Укажите статус прекращенного трудоустройства."_s);
    return state(ITEM_MISSING, ITEM_STATUS_NOT_STARTED, u"Не заполнены закрывающие действия по трудоустройству."_s);
}

// The worker's status decides first, so an archived worker closes the item whatever the employment
// says. The search is for a part of the word, in lower case, so "Архивный" matches as well.
// Missing is not a result here, since archiving is done only when needed.
WorkflowItemState evaluate_archiving(const WorkflowBundle &bundle) {
    const QString worker = record_text(bundle.employee, u"status"_s).trimmed().toLower();
    const QString employment = record_text(bundle.employment, u"status"_s).trimmed().toLower();
    if (worker.contains(u"архив"_s))
        return state(ITEM_READY, ITEM_STATUS_DONE);
    if (employment == u"прекращено"_s)
        return state(ITEM_PARTIAL, ITEM_STATUS_PREPARED, u"Трудоустройство закрыто, но работник еще не архивирован."_s);
    return state(ITEM_PARTIAL, ITEM_STATUS_NOT_STARTED, u"При необходимости переведите работника в архивный статус."_s);
}

// Names the kind of deadline whose date a template item shows; an empty result means the item has
// none and spares the search.
QString due_deadline_type(const QString &template_code, const QVariantMap &workflow) {
    if (template_code == u"hire_notification_employer"_s)
        return DEADLINE_HIRE_NOTIFICATION;
    if (template_code == u"termination_notification_employer"_s)
        return DEADLINE_TERMINATION_NOTIFICATION;
    // The appendix is on both checklists, so its code alone does not tell which deadline applies.
    // A workflow type other than termination gets the hire deadline.
    if (template_code == u"notification_appendix"_s)
        return record_text(workflow, keys::WORKFLOW_TYPE) == TYPE_TERMINATION ? DEADLINE_TERMINATION_NOTIFICATION
                                                                             : DEADLINE_HIRE_NOTIFICATION;
    return {};
}

} // namespace

// Read from the loaded location row, not from the employment's own reference to it.
std::optional<qint64> WorkflowBundle::location_id() const { return record_id(location, u"id"_s); }

// The order of the steps matters: the employment is read first because it can supply the worker
// and employer ids, and those ids then steer the later reads.
WorkflowBundle PatentWorkflowItemEvaluator::build_bundle(const QVariantMap &workflow) const {
    WorkflowBundle bundle;
    const std::optional<qint64> employment_id = record_id(workflow, keys::EMPLOYMENT_RECORD_ID);
    if (employment_id)
        bundle.employment = employment_repository.get_by_id(*employment_id).value_or(Record());

    // An id on the workflow wins and the employment only fills a gap: a workflow without a worker
    // whose employment names worker 7 gets 7. The employer below follows the same rule.
    bundle.employee_id = record_id(workflow, keys::EMPLOYEE_ID);
    if (!bundle.employee_id)
        bundle.employee_id = record_id(bundle.employment, keys::EMPLOYEE_ID);
    bundle.employer_id = record_id(workflow, keys::EMPLOYER_ID);
    if (!bundle.employer_id)
        bundle.employer_id = record_id(bundle.employment, keys::EMPLOYER_ID);
    // When the row is gone the record becomes empty but the id stays, so checks, deadlines and
    // documents are still read by it.
    if (bundle.employee_id)
        bundle.employee = employee_repository.get_by_id(*bundle.employee_id).value_or(Record());
    if (bundle.employer_id)
        bundle.employer = employer_repository.get_by_id(*bundle.employer_id).value_or(Record());
    // The location is reached only through the employment, so without one it stays empty.
    if (!bundle.employment.isEmpty())
        if (const auto location_id = record_id(bundle.employment, u"location_id"_s))
            bundle.location = location_repository.get_by_id(*location_id).value_or(Record());

    if (bundle.employee_id) {
        bundle.verification_map = verification_repository.get_current_map_for_employee(*bundle.employee_id);
        // The summary is asked for a list of workers, here a list of one; value() gives a default
        // summary when the result has no entry for that worker.
        bundle.attachment_summary = attachment_repository.get_summary_for_employee_ids({*bundle.employee_id})
                                        .value(*bundle.employee_id);
    }
    // The repositories read every row when no id is given: a workflow that names nobody
    // gets no deadlines and no documents rather than everyone's.
    if (bundle.employee_id)
        bundle.deadlines = deadline_repository.get_for_context(bundle.employee_id, employment_id);
    if (bundle.employee_id || bundle.employer_id || employment_id)
        bundle.documents =
            generated_document_repository.get_by_context(bundle.employee_id, bundle.employer_id, employment_id);
    // Documents come newest first, so the first one met for a code is its latest. Without the
    // contains test each older document would overwrite it and the oldest would remain.
    for (const Record &document : bundle.documents) {
        const QString code = record_text(document, u"template_version"_s);
        if (!bundle.latest_by_template.contains(code))
            bundle.latest_by_template.insert(code, document);
    }
    bundle.freshness_threshold_days = verification_service.get_freshness_threshold_days();
    bundle.employee_name = worker_full_name(bundle.employee);
    // The short name is preferred; one that is blank after trimming gives way to the full name.
    const QString short_name = record_text(bundle.employer, u"short_name"_s).trimmed();
    bundle.employer_name = short_name.isEmpty() ? record_text(bundle.employer, u"full_name"_s).trimmed() : short_name;
    return bundle;
}

// Both calls differ only in the threshold: a bundle that carries one hands it on, otherwise the
// argument is left to its default.
VerificationDisplayState PatentWorkflowItemEvaluator::display_state(const QString &field_name,
                                                                   const WorkflowBundle &bundle) const {
    if (bundle.freshness_threshold_days)
        return verification_service.get_display_state(field_name, bundle.employee, bundle.verification_map, {},
                                                      *bundle.freshness_threshold_days);
    return verification_service.get_display_state(field_name, bundle.employee, bundle.verification_map, {});
}

// A new item code needs a branch here or a place in TEMPLATE_ITEM_CODES; otherwise it falls
// through to the last return.
WorkflowItemState PatentWorkflowItemEvaluator::evaluate_item(const WorkflowItemDefinition &definition,
                                                             const QVariantMap &workflow,
                                                             const WorkflowBundle &bundle) const {
    const QString &code = definition.item_code;
    if (code == u"employee_card_filled"_s)
        return evaluate_fields(u"Карточка работника заполнена"_s, bundle.employee, EMPLOYEE_CARD_FIELDS);
    if (code == u"employer_card_filled"_s)
        return evaluate_fields(u"Карточка работодателя заполнена"_s, bundle.employer, EMPLOYER_CARD_FIELDS);
    if (code == u"employment_created"_s)
        return evaluate_fields(u"Трудоустройство создано"_s, bundle.employment, EMPLOYMENT_FIELDS);
    if (code == u"inn_verification"_s)
        return evaluate_check(FIELD_INN, definition.item_title, bundle);
    if (code == u"patent_verification"_s)
        return evaluate_check(FIELD_PATENT_NUMBER, definition.item_title, bundle);
    if (code == u"rkl_verification"_s)
        return evaluate_check(FIELD_RKL_CHECK, definition.item_title, bundle);
    // For these items the item code is also the template code, so it is passed on unchanged.
    if (TEMPLATE_ITEM_CODES.contains(code))
        return evaluate_template(code, definition.item_title, workflow, bundle);
    if (code == u"postal_packet"_s)
        return evaluate_postal_packet(bundle);
    if (code == u"employee_attachments"_s)
        return evaluate_attachments(bundle);
    if (code == u"supporting_documents"_s)
        return evaluate_supporting_data(bundle);
    if (code == u"closing_actions_check"_s)
        return evaluate_closing_actions(bundle);
    if (code == u"archive_or_status_change"_s)
        return evaluate_archiving(bundle);
    return state(ITEM_PARTIAL, ITEM_STATUS_NOT_STARTED);
}

// Tests run from worst to best: no worker, no check, a stale check, a current one. Staleness is
// looked at only once a check is known to exist.
WorkflowItemState PatentWorkflowItemEvaluator::evaluate_check(const QString &field_name, const QString &title,
                                                              const WorkflowBundle &bundle) const {
    if (bundle.employee.isEmpty())
        return state(ITEM_MISSING, ITEM_STATUS_NOT_STARTED, title + u": не выбран работник."_s);
    const VerificationDisplayState display = display_state(field_name, bundle);
    if (!display.is_checked)
        return state(ITEM_MISSING, ITEM_STATUS_NOT_STARTED, title + u": нет актуальной проверки."_s);
    if (display.is_stale)
        return state(ITEM_PARTIAL, ITEM_STATUS_PREPARED, title + u": проверка устарела."_s);
    // A current check is done rather than prepared, and derive_workflow_status counts done as
    // closed without anyone marking the item.
    return state(ITEM_READY, ITEM_STATUS_DONE);
}

// Combines two questions: whether the data passes the precheck and whether a document was already
// generated. Both yes is ready, one yes is partial, both no is missing.
WorkflowItemState PatentWorkflowItemEvaluator::evaluate_template(const QString &template_code, const QString &title,
                                                                 const QVariantMap &workflow,
                                                                 const WorkflowBundle &bundle) const {
    std::optional<Record> latest;
    if (bundle.latest_by_template.contains(template_code))
        latest = bundle.latest_by_template.value(template_code);
    // Called only to see whether it throws. On failure the item returns at once, with neither a
    // due date nor a link to an earlier document.
    try {
        document_service.resolve_template(template_code);
    } catch (const DocumentGenerationError &error) {
        return state(ITEM_MISSING, ITEM_STATUS_NOT_STARTED, title + u": "_s + error.message());
    }
    const PrecheckReport report = document_service.precheck_service.get_template_report(
        template_code, record_id(workflow, keys::EMPLOYEE_ID), record_id(workflow, keys::EMPLOYER_ID),
        bundle.location_id(), record_id(workflow, keys::EMPLOYMENT_RECORD_ID));

    QString due_date;
    if (const QString due_type = due_deadline_type(template_code, workflow); !due_type.isEmpty()) {
        // Deadlines are sorted by the earliest expiration_date, so the first of the right type is
        // the nearest and the search can stop.
        for (const Record &deadline : bundle.deadlines)
            if (record_text(deadline, u"deadline_type"_s) == due_type) {
                due_date = record_text(deadline, u"expiration_date"_s);
                break;
            }
    }

    WorkflowItemState s;
    if (!report.is_ready) {
        // A document from before keeps the item at partial and stays linked although the data no
        // longer passes; the status is not started either way.
        s = state(latest ? ITEM_PARTIAL : ITEM_MISSING, ITEM_STATUS_NOT_STARTED,
                  report.summary_text.isEmpty() ? u"Не хватает данных."_s : report.summary_text);
        link_document(s, latest);
    } else if (latest) {
        s = state(ITEM_READY, ITEM_STATUS_PREPARED);
        link_document(s, latest);
    } else {
        s = state(ITEM_PARTIAL, ITEM_STATUS_NOT_STARTED, title + u": данные готовы, документ еще не сформирован."_s);
    }
    // Set last because each branch above assigns a whole new state; an earlier value would be
    // lost. It applies to every outcome of the precheck.
    s.due_date = due_date;
    return s;
}
