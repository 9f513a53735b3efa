/*
 * Decides whether an official document or a packet of them can be generated, and explains what
 * stands in the way. A request passes up to four gates in order: blocked templates, the
 * spreadsheet runtime, whether the code has requirements at all, and the filled data. The first
 * three can answer without reading any record; only the last, _evaluate_requirements, resolves ids
 * to rows, builds the document context and looks up each required key in it. The requirement
 * table, the field table and the context are joined by the same key strings, so a key has to be
 * spelled alike in all of them.
 */
#include "services/official_document_precheck_service.h"

#include "errors.h"
#include "services/template_catalog.h"

using namespace Qt::StringLiterals;

namespace {

// These texts are both headings shown to the user and the identity of a group, compared as
// strings. They stand above the items and tables that copy them because objects at namespace level
// in one source file are initialized from top to bottom; moved below, they would be copied before
// they hold their text.
const QString kWorker = u"Работник"_s;
const QString kEmployer = u"Работодатель"_s;
const QString kEmployment = u"Трудоустройство"_s;
const QString kFiling = u"Подача/представитель"_s;

// These three items stand for a whole record that is missing. Their keys are absent from
// FIELD_SPECS, so they are never taken for a single unfilled field; the label tells the user what
// to choose.
const MissingItem kMissingEmployee{kWorker, u"employee_record"_s,
                                   u"Выберите работника или трудоустройство с работником"_s};
const MissingItem kMissingEmployer{kEmployer, u"employer_record"_s,
                                   u"Выберите работодателя или трудоустройство с работодателем"_s};
const MissingItem kMissingEmployment{kEmployment, u"employment_record"_s,
                                     u"Выберите трудоустройство или заполните его реквизиты"_s};

// The 35 keys that the hire and termination notices share. Each call returns a new list, so the
// date appended for one form in TEMPLATE_REQUIREMENTS does not reach the other.
QStringList employer_notification_base() {
    return {u"territorial_mvd_body_name"_s, u"employer_status"_s, u"employer_full_name"_s, u"employer_inn"_s,
            u"employer_ogrn_or_ogrnip"_s, u"employer_address"_s, u"employer_phone"_s, u"employer_okved"_s,
            u"employee_last_name"_s, u"employee_first_name"_s, u"citizenship"_s, u"birth_date"_s,
            u"passport_doc_name"_s, u"passport_series"_s, u"passport_number"_s, u"passport_issue_date"_s,
            u"passport_issued_by"_s, u"patent_series"_s, u"patent_number"_s, u"patent_issue_date"_s,
            u"patent_issued_by"_s, u"patent_expiry_date"_s, u"position"_s, u"contract_type"_s, u"contract_date"_s,
            u"work_location_full_address"_s, u"representative_name"_s, u"representative_position"_s,
            u"representative_authority_basis"_s, u"representative_trust_number"_s, u"representative_trust_date"_s,
            u"representative_passport_series"_s, u"representative_passport_number"_s,
            u"representative_passport_issue_date"_s, u"representative_passport_issued_by"_s};
}

// A code that is not in the catalogue serves as its own name, so titles and message lines still
// say which template is meant.
QString catalogue_name(const QString &code) {
    const auto definition = get_template_definition(code);
    return definition ? definition->template_name : code;
}

// An unknown code and a catalogue entry with no reason get the same general text, so a refusal
// always has a summary.
QString blocked_summary(const QString &code) {
    const auto definition = get_template_definition(code);
    const QString reason = definition ? definition->official_status_reason : QString();
    return reason.isEmpty() ? u"Требуется source-locked реализация по официальному источнику"_s : reason;
}

// Fills only what all refusals share. The flag changes the label alone, "Не готово" or
// "Недоступно", and the tone is danger in both cases. The caller still has to add the code, the
// summary and the message.
PrecheckReport refusal(const QString &title, const QString &mode, bool critical_refusal) {
    PrecheckReport r;
    r.is_ready = false;
    r.status_label = critical_refusal ? u"Не готово"_s : u"Недоступно"_s;
    r.status_tone = u"danger"_s;
    r.title = title;
    r.mode = mode;
    return r;
}

// The answer for a code that has no requirements: ready, with no message and no entities, since no
// record was looked up. Its title is the bare code, not the catalogue name. The mode decides which
// of the two code members is filled.
PrecheckReport no_precheck(const QString &code, const QString &mode) {
    PrecheckReport r;
    r.is_ready = true;
    r.status_label = u"—"_s;
    r.title = code;
    r.mode = mode;
    if (mode == u"template"_s)
        r.template_code = code;
    else
        r.profile_code = code;
    r.summary_text = u"Проверка не требуется"_s;
    return r;
}

// The pointer leads into a constant static list, so it stays valid while the program runs. An
// unknown key gives null, and both callers handle that.
const PrecheckFieldSpec *field_spec(const QString &key) {
    for (const PrecheckFieldSpec &field : OfficialDocumentPrecheckService::FIELD_SPECS)
        if (field.key == key)
            return &field;
    return nullptr;
}

// A key without a specification falls into "Прочее", which GROUP_ORDER does not contain, so it can
// never make an employer or employment record compulsory.
QString group_of(const QString &key) {
    const PrecheckFieldSpec *field = field_spec(key);
    return field ? field->group : u"Прочее"_s;
}

// A missing id becomes an invalid variant: the key still appears in the record, with no value,
// instead of a misleading 0.
QVariant id_value(OptionalId id) { return id ? QVariant(*id) : QVariant(); }

QVariant record_value(const std::optional<Record> &record) { return record ? QVariant(*record) : QVariant(); }

} // namespace

// The order in which missing data is presented. Groups not named here are placed after these.
const QStringList OfficialDocumentPrecheckService::GROUP_ORDER = {kWorker, kEmployer, kEmployment, kFiling};

// Gives each key its group and its visible label. The group does more than sort: if a required key
// belongs to the employer or employment group, the matching record itself becomes compulsory.
// Moving a field to another group therefore changes which reports are critical.
const QList<PrecheckFieldSpec> OfficialDocumentPrecheckService::FIELD_SPECS = {
    {u"employee_last_name"_s, kWorker, u"Фамилия работника"_s},
    {u"employee_first_name"_s, kWorker, u"Имя работника"_s},
    {u"employee_middle_name"_s, kWorker, u"Отчество работника"_s},
    {u"citizenship"_s, kWorker, u"Гражданство"_s},
    {u"birth_date"_s, kWorker, u"Дата рождения"_s},
    {u"identity_doc_name"_s, kWorker, u"Документ, удостоверяющий личность"_s},
    {u"passport_doc_name"_s, kWorker, u"Документ, удостоверяющий личность"_s},
    {u"passport_series"_s, kWorker, u"Серия паспорта"_s},
    {u"passport_number"_s, kWorker, u"Номер паспорта"_s},
    {u"passport_issue_date"_s, kWorker, u"Дата выдачи паспорта"_s},
    {u"passport_issued_by"_s, kWorker, u"Кем выдан паспорт"_s},
    {u"patent_series"_s, kWorker, u"Серия патента"_s},
    {u"patent_number"_s, kWorker, u"Номер патента"_s},
    {u"patent_issue_date"_s, kWorker, u"Дата выдачи патента"_s},
    {u"patent_issued_by"_s, kWorker, u"Кем выдан патент"_s},
    {u"patent_expiry_date"_s, kWorker, u"Срок действия патента"_s},
    {u"employer_status"_s, kEmployer, u"Статус работодателя"_s},
    {u"employer_full_name"_s, kEmployer, u"Полное наименование работодателя"_s},
    {u"employer_inn"_s, kEmployer, u"ИНН работодателя"_s},
    {u"employer_ogrn_or_ogrnip"_s, kEmployer, u"ОГРН / ОГРНИП"_s},
    {u"employer_address"_s, kEmployer, u"Адрес работодателя"_s},
    {u"employer_phone"_s, kEmployer, u"Телефон работодателя"_s},
    {u"employer_okved"_s, kEmployer, u"ОКВЭД работодателя"_s},
    {u"position"_s, kEmployment, u"Должность / профессия"_s},
    {u"contract_type"_s, kEmployment, u"Вид договора"_s},
    {u"contract_date"_s, kEmployment, u"Дата договора"_s},
    {u"hire_date"_s, kEmployment, u"Дата приема"_s},
    {u"termination_date"_s, kEmployment, u"Дата прекращения"_s},
    {u"work_location_full_address"_s, kEmployment, u"Полный адрес места работы"_s},
    {u"territorial_mvd_body_name"_s, kFiling, u"Наименование территориального органа МВД"_s},
    {u"representative_name"_s, kFiling, u"ФИО представителя"_s},
    {u"representative_position"_s, kFiling, u"Должность представителя"_s},
    {u"representative_authority_basis"_s, kFiling, u"Основание полномочий представителя"_s},
    {u"representative_trust_number"_s, kFiling, u"Номер доверенности"_s},
    {u"representative_trust_date"_s, kFiling, u"Дата доверенности"_s},
    {u"representative_passport_series"_s, kFiling, u"Серия паспорта представителя"_s},
    {u"representative_passport_number"_s, kFiling, u"Номер паспорта представителя"_s},
    {u"representative_passport_issue_date"_s, kFiling, u"Дата выдачи паспорта представителя"_s},
    {u"representative_passport_issued_by"_s, kFiling, u"Кем выдан паспорт представителя"_s},
};

// Being listed here is what makes a template subject to the data check; one that is absent is
// reported as ready without it. The groups of the keys also decide which records are needed. No
// list contains employee_middle_name, so a worker without a patronymic does not hold up a form.
const QMap<QString, QStringList> OfficialDocumentPrecheckService::TEMPLATE_REQUIREMENTS = {
    {u"hire_notification_employer"_s, employer_notification_base() << u"hire_date"_s},
    {u"termination_notification_employer"_s, employer_notification_base() << u"termination_date"_s},
    {u"notification_appendix"_s,
     {u"employee_last_name"_s, u"employee_first_name"_s, u"birth_date"_s, u"citizenship"_s, u"passport_series"_s,
      u"passport_number"_s, u"employer_full_name"_s, u"employer_inn"_s, u"employer_ogrn_or_ogrnip"_s,
      u"patent_series"_s, u"patent_number"_s}},
    {u"patent_activity_notification_worker"_s,
     {u"territorial_mvd_body_name"_s, u"employee_last_name"_s, u"employee_first_name"_s, u"citizenship"_s,
      u"birth_date"_s, u"identity_doc_name"_s, u"passport_series"_s, u"passport_number"_s,
      u"passport_issue_date"_s, u"passport_issued_by"_s, u"patent_series"_s, u"patent_number"_s,
      u"patent_issue_date"_s, u"patent_issued_by"_s, u"position"_s}},
    {u"patent_activity_notification_appendix"_s,
     {u"employee_last_name"_s, u"employee_first_name"_s, u"birth_date"_s, u"citizenship"_s, u"patent_series"_s,
      u"patent_number"_s}},
};

// Packets with these codes are evaluated even when none of their templates has requirements, so
// they still need an employee to be found.
const QStringList OfficialDocumentPrecheckService::PATENT_PACKET_PROFILE_CODES = {
    u"patent_notification_packet"_s, u"employer_hire_notification_packet"_s,
    u"employer_termination_notification_packet"_s};

// Only these packets have a readable title; another profile is shown by its code.
const QMap<QString, QString> OfficialDocumentPrecheckService::PATENT_PACKET_TITLES = {
    {u"patent_notification_packet"_s, u"Уведомление по патенту"_s},
    {u"employer_hire_notification_packet"_s, u"Уведомление работодателя о приеме"_s},
    {u"employer_termination_notification_packet"_s, u"Уведомление работодателя о прекращении"_s},
};

QVariantMap MissingItem::to_record() const {
    return {{u"group"_s, group}, {u"key"_s, key}, {u"label"_s, label}};
}

QVariantMap PrecheckReport::to_record() const {
    QVariantList items;
    for (const MissingItem &item : missing_items)
        items << item.to_record();
    // Groups go out as a list of small records because a QVariantMap keyed by group name would
    // sort them alphabetically and lose the display order.
    QVariantList groups;
    for (const auto &[group, labels] : missing_by_group)
        groups << QVariantMap{{u"group"_s, group}, {u"labels"_s, labels}};
    // Stays an empty map for reports that ended before any record was looked up. After an
    // evaluation all four keys exist, and a record that was not found is an invalid variant.
    QVariantMap entity_map;
    if (entities)
        entity_map = {{u"employee"_s, record_value(entities->employee)},
                      {u"employer"_s, record_value(entities->employer)},
                      {u"location"_s, record_value(entities->location)},
                      {u"employment"_s, record_value(entities->employment)}};
    return {
        {u"is_ready"_s, is_ready},
        {u"status_label"_s, status_label},
        {u"status_tone"_s, status_tone},
        {u"title"_s, title},
        {u"mode"_s, mode},
        {u"template_code"_s, template_code ? QVariant(*template_code) : QVariant()},
        {u"profile_code"_s, profile_code ? QVariant(*profile_code) : QVariant()},
        {u"template_codes"_s, template_codes},
        {u"missing_items"_s, items},
        {u"missing_by_group"_s, groups},
        {u"message"_s, message},
        {u"summary_text"_s, summary_text},
        {u"resolved_employee_id"_s, id_value(resolved_employee_id)},
        {u"resolved_employer_id"_s, id_value(resolved_employer_id)},
        {u"resolved_location_id"_s, id_value(resolved_location_id)},
        {u"resolved_employment_id"_s, id_value(resolved_employment_id)},
        {u"context"_s, context.to_variant_map()},
        {u"entities"_s, entity_map},
    };
}

bool OfficialDocumentPrecheckService::needs_precheck_for_template(const QString &template_code) {
    return TEMPLATE_REQUIREMENTS.contains(template_code);
}

// Copies the service and then moves the four repositories and the context service to the given
// connection, so that all reads of one check go through it. The original is left unchanged, and
// the runtime service is kept as copied because it is not rebound. A repository added to the class
// has to be added here too, or the copy would go on using the original's.
OfficialDocumentPrecheckService OfficialDocumentPrecheckService::bound_to(SqliteConnection &db) const {
    OfficialDocumentPrecheckService bound(*this);
    bound.employee_repository = on_connection(employee_repository, db);
    bound.employer_repository = on_connection(employer_repository, db);
    bound.location_repository = on_connection(location_repository, db);
    bound.employment_repository = on_connection(employment_repository, db);
    bound.context_service = context_service.bound_to(db);
    return bound;
}

bool OfficialDocumentPrecheckService::needs_precheck_for_profile(const QString &profile_code) {
    return PATENT_PACKET_PROFILE_CODES.contains(profile_code);
}

// The gates run from the cheapest and most final to the one that reads data. A blocked template is
// refused however complete its data is, so nobody is asked to fill in fields for a form that can't
// be produced anyway. The four ids matter only at the last step.
PrecheckReport OfficialDocumentPrecheckService::get_template_report(const QString &template_code,
                                                                    OptionalId employee_id, OptionalId employer_id,
                                                                    OptionalId location_id,
                                                                    OptionalId employment_id) const {
    const QString title = catalogue_name(template_code);
    if (is_blocked_official_template(template_code)) {
        PrecheckReport r = refusal(title, u"template"_s, true);
        r.template_code = template_code;
        r.summary_text = blocked_summary(template_code);
        const auto definition = get_template_definition(template_code);
        // The message repeats the catalogue's reason on a second line, but only if there is one;
        // the summary already has its general text for the other case.
        r.message = u"Шаблон «"_s + title + u"» пока не готов к безопасной официальной генерации."_s;
        if (definition && !definition->official_status_reason.isEmpty())
            r.message += u'\n' + definition->official_status_reason;
        return r;
    }
    // The runtime is asked about only for a template that needs it, so other templates do not
    // depend on whether it is installed.
    if (requires_excel_runtime(template_code) && !excel_runtime_service.is_available()) {
        PrecheckReport r = refusal(title, u"template"_s, false);
        r.template_code = template_code;
        r.summary_text = u"Для генерации нужен LibreOffice (soffice)"_s;
        r.message = ExcelRuntimeService::build_unavailable_message(title, excel_runtime_service.get_report());
        return r;
    }
    if (!needs_precheck_for_template(template_code))
        return no_precheck(template_code, u"template"_s);
    PrecheckReport r = _evaluate_requirements(TEMPLATE_REQUIREMENTS.value(template_code), title, u"template"_s,
                                              employee_id, employer_id, location_id, employment_id);
    // The evaluation knows the title and the mode but not the code, so the code is added
    // afterwards, as get_packet_report does for its profile.
    r.template_code = template_code;
    return r;
}

// Applies the same gates to a list of templates. The first two look at the whole list, and one
// failing template refuses the entire packet; the data check then runs once over the combined
// requirements, not once per template.
PrecheckReport OfficialDocumentPrecheckService::get_packet_report(const QString &profile_code,
                                                                  const QStringList &template_codes,
                                                                  OptionalId employee_id, OptionalId employer_id,
                                                                  OptionalId location_id,
                                                                  OptionalId employment_id) const {
    const QString title = PATENT_PACKET_TITLES.value(profile_code, profile_code);
    // All blocked templates are collected before refusing, so the user sees the full list at once
    // instead of meeting them one by one.
    QStringList blocked;
    for (const QString &code : template_codes)
        if (is_blocked_official_template(code))
            blocked << code;
    if (!blocked.isEmpty()) {
        PrecheckReport r = refusal(title, u"packet"_s, true);
        r.profile_code = profile_code;
        r.template_codes = template_codes;
        QStringList summaries, lines{u"В выбранный пакет входят официальные шаблоны, которые пока не готовы к "
                                     u"безопасной генерации:"_s};
        for (const QString &code : blocked) {
            summaries << blocked_summary(code);
            lines << u"- "_s + catalogue_name(code);
        }
        r.summary_text = summaries.join(u"; "_s);
        r.message = lines.join(u'\n');
        return r;
    }
    QStringList needs_excel;
    for (const QString &code : template_codes)
        if (requires_excel_runtime(code))
            needs_excel << code;
    // An empty list skips the runtime question altogether. When the answer is no, the message
    // names just the templates that need it, not the whole packet.
    if (!needs_excel.isEmpty() && !excel_runtime_service.is_available()) {
        PrecheckReport r = refusal(title, u"packet"_s, false);
        r.profile_code = profile_code;
        r.template_codes = template_codes;
        r.summary_text = u"Для части официальных шаблонов нужен LibreOffice (soffice)"_s;
        QStringList lines{u"В выбранный пакет входят официальные шаблоны, для которых нужен LibreOffice (soffice):"_s};
        for (const QString &code : needs_excel)
            lines << u"- "_s + catalogue_name(code);
        // The empty string becomes a blank line between the list of templates and the explanation.
        lines << QString() << excel_runtime_service.get_report().explanation();
        r.message = lines.join(u'\n');
        return r;
    }
    // Merges the requirements, keeping the order in which keys first appear and dropping repeats.
    // For the hire and termination notices together, 36 keys each, this gives 37: the shared 35
    // and the two dates. Without the test for repeats a missing field would be examined once per
    // template.
    QStringList relevant, required;
    for (const QString &code : template_codes)
        if (needs_precheck_for_template(code)) {
            relevant << code;
            for (const QString &key : TEMPLATE_REQUIREMENTS.value(code))
                if (!required.contains(key))
                    required << key;
        }
    // Both conditions are needed: a packet skips the data check only if no template in it has
    // requirements and its profile is not one of the listed ones.
    if (relevant.isEmpty() && !needs_precheck_for_profile(profile_code))
        return no_precheck(profile_code, u"packet"_s);
    PrecheckReport r = _evaluate_requirements(required, title, u"packet"_s, employee_id, employer_id, location_id,
                                              employment_id);
    r.profile_code = profile_code;
    // Here the report lists only the templates that took part in the data check, whereas the
    // refusals above return the full list they were given.
    r.template_codes = relevant;
    return r;
}

// Works in stages that depend on each other: complete the ids, load the records, build the
// context, collect what is missing, then group it and word the message. Missing data is reported
// in the result, not thrown. It does not know which template or packet it serves, so the callers
// add the codes.
PrecheckReport OfficialDocumentPrecheckService::_evaluate_requirements(const QStringList &required_keys,
                                                                       const QString &title, const QString &mode,
                                                                       OptionalId employee_id, OptionalId employer_id,
                                                                       OptionalId location_id,
                                                                       OptionalId employment_id) const {
    // Zero and negative ids count as not chosen. Otherwise an id of 0 would look like a choice and
    // keep the employment from supplying the real one.
    const auto given = [](OptionalId id) { return id && *id > 0 ? id : std::nullopt; };
    employee_id = given(employee_id);
    employer_id = given(employer_id);
    location_id = given(location_id);
    employment_id = given(employment_id);

    std::optional<Record> employment = employment_id ? employment_repository.get_by_id(*employment_id) : std::nullopt;
    // The employment only fills gaps; an id the caller gave wins. With employee 5 passed and an
    // employment that belongs to employee 7, employee 5 is checked. This has to come before the
    // loads below, which use the completed ids.
    if (employment) {
        if (!employee_id)
            employee_id = record_id(*employment, u"employee_id"_s);
        if (!employer_id)
            employer_id = record_id(*employment, u"employer_id"_s);
        if (!location_id)
            location_id = record_id(*employment, u"location_id"_s);
    }
    const std::optional<Record> employee = employee_id ? employee_repository.get_by_id(*employee_id) : std::nullopt;
    std::optional<Record> employer = employer_id ? employer_repository.get_by_id(*employer_id) : std::nullopt;
    const std::optional<Record> location = location_id ? location_repository.get_by_id(*location_id) : std::nullopt;
    // The location's default employer is the last resort, used when no employer id was found or
    // when the id led to no row. An employer that was found is never replaced by it.
    if (!employer && location)
        if (const OptionalId fallback = record_id(*location, u"default_employer_id"_s)) {
            employer = employer_repository.get_by_id(*fallback);
            // The id changes only once the fallback row has been loaded, so a default that points
            // to nothing does not overwrite the id already held.
            if (employer)
                employer_id = fallback;
        }

    PrecheckReport r;
    r.title = title;
    r.mode = mode;
    bool critical = false;
    // Without an employee no context is built. The loop over the required keys still runs, so the
    // report lists the unfilled fields as well as the request to choose a worker.
    if (!employee) {
        r.missing_items << kMissingEmployee;
        critical = true;
    } else {
        try {
            r.context = context_service
                            .build_context(title, employee_id, employer_id, location_id, employment_id)
                            .context;
        } catch (const InvalidArgumentError &) {
            // A refusal by the context service makes the report critical instead of ending the
            // check, and the fields that could not be filled are then found missing below.
            // Exceptions of other types go on to the caller.
            critical = true;
        }
    }
    // A record is demanded only if some required key belongs to its group. notification_appendix
    // has employer keys but no employment keys, so it can pass without an employment;
    // patent_activity_notification_worker asks for the position, so it needs an employment but no
    // employer.
    const auto requires_group = [&](const QString &group) {
        return std::any_of(required_keys.begin(), required_keys.end(),
                           [&](const QString &key) { return group_of(key) == group; });
    };
    if (!employer && requires_group(kEmployer)) {
        r.missing_items << kMissingEmployer;
        critical = true;
    }
    if (!employment && requires_group(kEmployment)) {
        r.missing_items << kMissingEmployment;
        critical = true;
    }
    for (const QString &key : required_keys) {
        // The filled context is tested, not the records, so a value counts wherever the context
        // took it from. Text made only of blanks counts as missing.
        if (!r.context.value(key).trimmed().isEmpty())
            continue;
        const PrecheckFieldSpec *field = field_spec(key);
        // A key without a specification is still reported, under "Прочее" and with the key as its
        // label, so a gap in FIELD_SPECS can't hide missing data.
        const MissingItem item{field ? field->group : u"Прочее"_s, key, field ? field->label : key};
        if (!r.missing_items.contains(item))
            r.missing_items << item;
    }

    // Starts with the fixed order and adds the groups it does not name, in the order they occur.
    // Without this step their items would be counted as missing but never shown.
    QStringList groups = GROUP_ORDER;
    for (const MissingItem &item : r.missing_items)
        if (!groups.contains(item.group))
            groups << item.group;
    for (const QString &group : groups) {
        QStringList labels;
        for (const MissingItem &item : r.missing_items)
            if (item.group == group)
                labels << item.label;
        // Groups with nothing missing are left out, so the message has no empty headings.
        if (!labels.isEmpty())
            r.missing_by_group.append({group, labels});
    }

    // These three ids are returned only if their record was found: an employee id of 5 without a
    // row comes back as no id.
    r.resolved_employee_id = employee ? employee_id : std::nullopt;
    r.resolved_employer_id = employer ? employer_id : std::nullopt;
    r.resolved_location_id = location ? location_id : std::nullopt;
    r.resolved_employment_id = employment_id;
    r.entities = DocumentSourceRecords{employee, employer, location, employment};

    // Readiness depends on the list of missing items, so it can be decided only after the record
    // tests and the key loop have both added to it.
    if (r.missing_items.isEmpty()) {
        r.is_ready = true;
        r.status_label = u"Готово"_s;
        r.status_tone = u"success"_s;
        r.summary_text = u"Все обязательные данные заполнены"_s;
        return r;
    }
    r.is_ready = false;
    // Two degrees of not ready: critical when a whole record is lacking or the context was
    // refused, and a mere warning when the records are there but some fields are blank.
    r.status_label = critical ? u"Нужны данные"_s : u"Частично готово"_s;
    r.status_tone = critical ? u"danger"_s : u"warning"_s;
    r.summary_text = critical ? u"Не хватает обязательных данных для официальной формы"_s
                              : u"Есть обязательные поля, которые нужно дозаполнить"_s;
    QStringList lines{(mode == u"template"_s ? u"Для формирования шаблона «"_s : u"Для формирования пакета «"_s) +
                          title + u"» не хватает обязательных данных."_s,
                      QString()};
    for (const auto &[group, labels] : r.missing_by_group) {
        lines << group + u':';
        for (const QString &label : labels)
            lines << u"- "_s + label;
        // Each group closes with a blank line that separates it from the next one.
        lines << QString();
    }
    // Drops the blank line after the last group. At this point something is missing, so at least
    // one group was written and the line removed is that separator, not the heading.
    lines.removeLast();
    r.message = lines.join(u'\n');
    return r;
}
