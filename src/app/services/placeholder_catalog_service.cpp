/*
 * Holds the table of template placeholders and turns it into rows for display. The table is built
 * once, during static initialisation, from literals in build_catalog; build_rows then walks it in
 * order and joins each entry with its value from a document context, if one is given. The table
 * decides which rows exist and in what order, while the context supplies values alone. The service
 * has no fields, and the shared lists are constant once built.
 */
#include "services/placeholder_catalog_service.h"

using namespace Qt::StringLiterals;

// These are the same group texts that build_catalog gives its entries, in the order in which the
// groups follow one another there. They are spelled out in both places, so renaming a group in one
// alone would leave entries with a group this list does not contain. The extern declaration in the
// header makes this const list visible to other files.
const QStringList PLACEHOLDER_GROUP_ORDER = {u"Работник"_s, u"Работодатель"_s, u"Точка"_s, u"Трудоустройство"_s,
                                             u"Системные"_s};

namespace {

// Uses nothing but its own literals, so it does not depend on other variables being initialised
// before it. That matters because it runs during static initialisation.
QList<PlaceholderCatalogEntry> build_catalog() {
    // One QString per group, used by its entries: copying a QString shares its data, and a single
    // spelling keeps a group from splitting in two through a typo.
    const QString worker = u"Работник"_s, employer = u"Работодатель"_s, location = u"Точка"_s,
                  employment = u"Трудоустройство"_s, system = u"Системные"_s;
    // The fields are group, key and description by position; all three are QString, so swapped
    // values would still compile. Keys are written without braces, as build_rows looks them up in
    // the context in that form and adds the braces itself. Order here is display order, so a new
    // entry belongs among those of its group. Two keys may share a description, as employer_ogrn
    // and employer_ogrn_or_ogrnip do; the key is what tells entries apart.
    return {
        {worker, u"employee_last_name"_s, u"Фамилия работника"_s},
        {worker, u"employee_first_name"_s, u"Имя работника"_s},
        {worker, u"employee_middle_name"_s, u"Отчество работника"_s},
        {worker, u"employee_full_name"_s, u"Полное ФИО работника"_s},
        {worker, u"citizenship"_s, u"Гражданство"_s},
        {worker, u"birth_date"_s, u"Дата рождения"_s},
        {worker, u"passport_doc_name"_s, u"Наименование документа, удостоверяющего личность"_s},
        {worker, u"identity_doc_name"_s, u"Наименование документа для уведомлений"_s},
        {worker, u"passport_series"_s, u"Серия паспорта"_s},
        {worker, u"passport_number"_s, u"Номер паспорта"_s},
        {worker, u"passport_issue_date"_s, u"Дата выдачи паспорта"_s},
        {worker, u"passport_expiry_date"_s, u"Срок действия паспорта"_s},
        {worker, u"passport_issued_by"_s, u"Кем выдан паспорт"_s},
        {worker, u"passport_full"_s, u"Паспорт полностью"_s},
        {worker, u"migration_card_number"_s, u"Номер миграционной карты"_s},
        {worker, u"migration_entry_date"_s, u"Дата въезда"_s},
        {worker, u"patent_document_name"_s, u"Наименование патентного документа"_s},
        {worker, u"patent_series"_s, u"Серия патента"_s},
        {worker, u"patent_number"_s, u"Номер патента"_s},
        {worker, u"patent_issue_date"_s, u"Дата выдачи патента"_s},
        {worker, u"patent_expiry_date"_s, u"Срок действия патента"_s},
        {worker, u"patent_issued_by"_s, u"Кем выдан патент"_s},
        {worker, u"patent_region"_s, u"Регион патента"_s},
        {worker, u"patent_profession"_s, u"Профессия по патенту"_s},
        {worker, u"patent_full"_s, u"Патент полностью"_s},
        {worker, u"rvp_series"_s, u"Серия РВП"_s},
        {worker, u"rvp_number"_s, u"Номер РВП"_s},
        {worker, u"rvp_issue_date"_s, u"Дата выдачи РВП"_s},
        {worker, u"rvp_expiry_date"_s, u"Срок действия РВП"_s},
        {worker, u"rvp_issued_by"_s, u"Кем выдан РВП"_s},
        {worker, u"rvp_decision_number"_s, u"Номер решения по РВП"_s},
        {worker, u"rvp_full"_s, u"РВП полностью"_s},
        {worker, u"vnzh_series"_s, u"Серия ВНЖ"_s},
        {worker, u"vnzh_number"_s, u"Номер ВНЖ"_s},
        {worker, u"vnzh_issue_date"_s, u"Дата выдачи ВНЖ"_s},
        {worker, u"vnzh_expiry_date"_s, u"Срок действия ВНЖ"_s},
        {worker, u"vnzh_issued_by"_s, u"Кем выдан ВНЖ"_s},
        {worker, u"vnzh_decision_number"_s, u"Номер решения по ВНЖ"_s},
        {worker, u"vnzh_full"_s, u"ВНЖ полностью"_s},
        {worker, u"migration_address_full"_s, u"Полный адрес миграционного учета"_s},
        {worker, u"residence_address_full"_s, u"Полный адрес проживания"_s},
        {worker, u"snils"_s, u"СНИЛС"_s},
        {worker, u"inn"_s, u"ИНН работника"_s},
        {worker, u"phone"_s, u"Телефон работника"_s},
        {employer, u"employer_status"_s, u"Статус работодателя"_s},
        {employer, u"employer_type"_s, u"Тип работодателя"_s},
        {employer, u"employer_short_name"_s, u"Краткое наименование работодателя"_s},
        {employer, u"employer_full_name"_s, u"Полное наименование работодателя"_s},
        {employer, u"employer_inn"_s, u"ИНН работодателя"_s},
        {employer, u"employer_ogrn"_s, u"ОГРН / ОГРНИП"_s},
        {employer, u"employer_ogrn_or_ogrnip"_s, u"ОГРН / ОГРНИП"_s},
        {employer, u"employer_phone"_s, u"Телефон работодателя"_s},
        {employer, u"employer_email"_s, u"Email работодателя"_s},
        {employer, u"employer_okved"_s, u"ОКВЭД работодателя"_s},
        {employer, u"employer_address"_s, u"Основной адрес работодателя"_s},
        {employer, u"employer_registration_address"_s, u"Адрес регистрации работодателя"_s},
        {employer, u"employer_actual_address"_s, u"Фактический адрес работодателя"_s},
        {employer, u"employer_signer_name"_s, u"ФИО подписанта"_s},
        {employer, u"employer_signer_position"_s, u"Должность подписанта"_s},
        {employer, u"employer_signer_authority_basis"_s, u"Основание полномочий"_s},
        {employer, u"representative_name"_s, u"ФИО представителя"_s},
        {employer, u"representative_position"_s, u"Должность представителя"_s},
        {employer, u"representative_authority_basis"_s, u"Основание полномочий представителя"_s},
        {employer, u"representative_trust_number"_s, u"Номер доверенности представителя"_s},
        {employer, u"representative_trust_date"_s, u"Дата доверенности представителя"_s},
        {employer, u"representative_passport_series"_s, u"Серия паспорта представителя"_s},
        {employer, u"representative_passport_number"_s, u"Номер паспорта представителя"_s},
        {employer, u"representative_passport_issue_date"_s, u"Дата выдачи паспорта представителя"_s},
        {employer, u"representative_passport_issued_by"_s, u"Кем выдан паспорт представителя"_s},
        {employer, u"sender_name"_s, u"Отправитель"_s},
        {employer, u"sender_address"_s, u"Адрес отправителя"_s},
        {location, u"location_name"_s, u"Наименование точки"_s},
        {location, u"location_address"_s, u"Адрес точки"_s},
        {location, u"work_location_full_address"_s, u"Полный адрес места работы"_s},
        {employment, u"position"_s, u"Должность"_s},
        {employment, u"contract_type"_s, u"Вид договора"_s},
        {employment, u"hire_date"_s, u"Дата приема"_s},
        {employment, u"termination_date"_s, u"Дата увольнения"_s},
        {employment, u"salary"_s, u"Оклад / ставка"_s},
        {employment, u"schedule"_s, u"График"_s},
        {employment, u"contract_number"_s, u"Номер договора"_s},
        {employment, u"contract_date"_s, u"Дата договора"_s},
        {employment, u"employment_status"_s, u"Статус трудоустройства"_s},
        {system, u"today"_s, u"Сегодня"_s},
        {system, u"current_date"_s, u"Текущая дата"_s},
        {system, u"template_name"_s, u"Имя текущего шаблона"_s},
        {system, u"recipient_name"_s, u"Получатель / адресат"_s},
        {system, u"territorial_mvd_body_name"_s, u"Наименование территориального органа МВД"_s},
        {system, u"recipient_address"_s, u"Адрес получателя"_s},
        {system, u"appendix_field_number"_s, u"Номер поля для приложения"_s},
        {system, u"appendix_field_name"_s, u"Название поля для приложения"_s},
        {system, u"appendix_extra_text"_s, u"Дополнительный текст приложения"_s},
    };
}

} // namespace

// Filled by a call at run time. The order of such initialisation between source files is not
// fixed, so a static object in another file must not read this list in its constructor: the list
// might not be constructed yet.
const QList<PlaceholderCatalogEntry> PLACEHOLDER_CATALOG = build_catalog();

QList<PlaceholderRow> PlaceholderCatalogService::build_rows(const std::optional<DocumentContext> &context) const {
    QList<PlaceholderRow> rows;
    // The size is exact, as the loop skips no entry.
    rows.reserve(PLACEHOLDER_CATALOG.size());
    // For the key inn the row gets the placeholder {{inn}}, the bare key inn and the description
    // "ИНН работника". Values go in by position and are all text, so their order must follow the
    // fields of PlaceholderRow. Without a context the example is empty but the row stays, which
    // keeps the number of rows the same in both cases.
    for (const PlaceholderCatalogEntry &entry : PLACEHOLDER_CATALOG)
        rows.append({entry.group, u"{{"_s + entry.key + u"}}"_s, entry.key, entry.description,
                     context ? context->value(entry.key) : QString()});
    return rows;
}
