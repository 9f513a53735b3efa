/*
 * Builds the starting content of the document templates as lists of blocks: headings, paragraphs,
 * centred lines and tables with Russian text. The lookup at the end maps a kind to a builder, runs
 * it and returns the body. Names in double braces are plain text here; nothing in this code fills
 * them or checks their spelling. Small helpers make the blocks, so a builder reads like its
 * document from top to bottom. Places for handwriting are runs of underscores, empty table cells
 * or a box character.
 */
#include "services/system_template_bodies.h"

#include <QHash>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A line to be filled in by hand.
QString underscores(int length) { return QString(length, u'_'); }

// An ordinary character in a table cell, to be marked by hand; it does not follow the data.
const QString kCheckBox = u"□"_s;

// The text blocks fill the first two members of TemplateBlock and leave the table headers and rows
// empty. The members are set by position, so their order in the struct must stay type, text,
// headers, rows for these helpers and for table().
TemplateBlock heading(const QString &text) { return {TemplateBlock::Type::Heading, text, {}, {}}; }
TemplateBlock paragraph(const QString &text) { return {TemplateBlock::Type::Paragraph, text, {}, {}}; }
TemplateBlock centred(const QString &text) { return {TemplateBlock::Type::CentredParagraph, text, {}, {}}; }
TemplateBlock bold_centred(const QString &text) { return {TemplateBlock::Type::BoldCentredParagraph, text, {}, {}}; }

// The text member stays empty. Nothing here compares the length of a row with the number of
// headers, so a caller has to give as many cells as headers, with QString() for a blank cell.
TemplateBlock table(const QStringList &headers, const QList<QStringList> &rows) {
    return {TemplateBlock::Type::Table, {}, headers, rows};
}

// Fixes the two headers to "Поле" and "Значение", so each inner list must hold exactly a label and
// a value. Sections that need other header words or more columns call table() directly.
TemplateBlock key_value_table(const QList<QStringList> &pairs) { return table({u"Поле"_s, u"Значение"_s}, pairs); }

// The two parties of the closing table of the contracts.
QString employer_party(bool with_signer) {
    // The lines go into one table cell, parted by newlines. With a signer there are four: name,
    // registration address, signer and a blank of 16 underscores; without one there are three.
    QStringList lines{u"{{employer_full_name}}"_s, u"{{employer_registration_address}}"_s};
    if (with_signer)
        lines << u"Подписант: {{employer_signer_name}}"_s;
    lines << underscores(16);
    return lines.join(u'\n');
}

// Matches employer_party in shape: name, address and the same 16 underscores, joined into one
// cell, so the two signature blanks of a closing table are equally long.
QString worker_party() {
    return QStringList{u"{{employee_full_name}}"_s, u"{{residence_address_full}}"_s, underscores(16)}.join(u'\n');
}

// Two headed tables, one for personal data and one for papers and addresses. The passport, the
// patent and both addresses use the placeholders ending in _full, so each takes a single row
// instead of series, number and dates apart.
TemplateBody employee_card_body() {
    return {
        heading(u"Основные сведения"_s),
        key_value_table({
            {u"ФИО"_s, u"{{employee_full_name}}"_s},
            {u"Дата рождения"_s, u"{{birth_date}}"_s},
            {u"Гражданство"_s, u"{{citizenship}}"_s},
            {u"Телефон"_s, u"{{phone}}"_s},
            {u"СНИЛС"_s, u"{{snils}}"_s},
            {u"ИНН"_s, u"{{inn}}"_s},
        }),
        heading(u"Документы"_s),
        key_value_table({
            {u"Паспорт"_s, u"{{passport_full}}"_s},
            {u"Патент"_s, u"{{patent_full}}"_s},
            {u"Адрес миграционного учета"_s, u"{{migration_address_full}}"_s},
            {u"Адрес проживания"_s, u"{{residence_address_full}}"_s},
        }),
    };
}

// A single table of twelve rows. The hire date and the termination date both have a row whether or
// not the employment has ended, because a body is a fixed list of blocks and has no conditions.
TemplateBody employment_summary_body() {
    return {
        heading(u"Сводка по трудоустройству"_s),
        key_value_table({
            {u"Работник"_s, u"{{employee_full_name}}"_s},
            {u"Работодатель"_s, u"{{employer_short_name}}"_s},
            {u"Точка"_s, u"{{location_name}}"_s},
            {u"Должность"_s, u"{{position}}"_s},
            {u"Вид договора"_s, u"{{contract_type}}"_s},
            {u"Дата приема"_s, u"{{hire_date}}"_s},
            {u"Дата увольнения"_s, u"{{termination_date}}"_s},
            {u"Оклад / ставка"_s, u"{{salary}}"_s},
            {u"График"_s, u"{{schedule}}"_s},
            {u"Номер договора"_s, u"{{contract_number}}"_s},
            {u"Дата договора"_s, u"{{contract_date}}"_s},
            {u"Статус"_s, u"{{employment_status}}"_s},
        }),
    };
}

// An internal summary, as its first paragraph tells the reader, not an official form. Sections 2
// to 4 each take one check, the INN, the RKL and the patent, and show status, mode, last check and
// comment in the same relative order; the RKL and the patent also have a row for evidence, the INN
// has none.
TemplateBody migration_control_summary_body() {
    // The patent recheck label appears in section 4 and again in section 5, so both rows show the
    // same text, while the RKL recheck has its only row in section 5. Section numbers are part of
    // the heading text, so a section put in the middle means renumbering the later ones by hand;
    // the same holds for the other bodies with numbered headings.
    return {
        paragraph(u"Внутренняя аналитическая сводка по миграционному контуру сотрудника. Документ не является официальной формой и используется для оперативного контроля сроков, проверок и подтверждающих материалов."_s),
        heading(u"1. Сотрудник"_s),
        key_value_table({
            {u"ФИО"_s, u"{{employee_full_name}}"_s},
            {u"Дата рождения"_s, u"{{birth_date}}"_s},
            {u"Гражданство"_s, u"{{citizenship}}"_s},
            {u"Работодатель"_s, u"{{migration_summary_employer_label}}"_s},
            {u"Точка"_s, u"{{migration_summary_location_label}}"_s},
            {u"Должность / трудоустройство"_s, u"{{migration_summary_employment_label}}"_s},
        }),
        heading(u"2. ИНН"_s),
        key_value_table({
            {u"ИНН в карточке"_s, u"{{inn_presence_label}}"_s},
            {u"Значение"_s, u"{{inn_value_label}}"_s},
            {u"Статус проверки"_s, u"{{inn_verification_status_label}}"_s},
            {u"Режим"_s, u"{{inn_verification_mode_label}}"_s},
            {u"Последняя проверка"_s, u"{{inn_verification_verified_at_label}}"_s},
            {u"Комментарий"_s, u"{{inn_verification_comment}}"_s},
        }),
        heading(u"3. РКЛ"_s),
        key_value_table({
            {u"Статус"_s, u"{{rkl_verification_status_label}}"_s},
            {u"Режим"_s, u"{{rkl_verification_mode_label}}"_s},
            {u"Последняя проверка"_s, u"{{rkl_verification_verified_at_label}}"_s},
            {u"Доказательство"_s, u"{{rkl_verification_evidence_label}}"_s},
            {u"Комментарий"_s, u"{{rkl_verification_comment}}"_s},
        }),
        heading(u"4. Патент"_s),
        key_value_table({
            {u"Статус"_s, u"{{patent_verification_status_label}}"_s},
            {u"Режим"_s, u"{{patent_verification_mode_label}}"_s},
            {u"Срок патента"_s, u"{{migration_summary_patent_expiration_label}}"_s},
            {u"Последняя проверка"_s, u"{{patent_verification_verified_at_label}}"_s},
            {u"Нужна повторная проверка"_s, u"{{patent_verification_recheck_label}}"_s},
            {u"Доказательство"_s, u"{{patent_verification_evidence_label}}"_s},
            {u"Комментарий"_s, u"{{patent_verification_comment}}"_s},
        }),
        heading(u"5. Сроки и риски"_s),
        key_value_table({
            {u"Патентный риск"_s, u"{{migration_summary_patent_risk_label}}"_s},
            {u"Повторная проверка патента"_s, u"{{patent_verification_recheck_label}}"_s},
            {u"Повторная проверка РКЛ"_s, u"{{rkl_verification_recheck_label}}"_s},
            {u"Сроки по сотруднику"_s, u"{{migration_summary_deadlines_overview}}"_s},
            {u"Иные критичные сигналы"_s, u"{{migration_summary_other_signals}}"_s},
        }),
        heading(u"6. Итоговая operational summary"_s),
        key_value_table({
            {u"Статус контура"_s, u"{{migration_summary_operational_status}}"_s},
            {u"Краткий вывод"_s, u"{{migration_summary_operational_conclusion}}"_s},
        }),
    };
}

// Serves two kinds, hiring and termination, which differ only in the three arguments. event_word
// is placed after "О " and must therefore be in the prepositional case: "заключении" gives "О
// заключении договора с иностранным гражданином". The label and the value make up one row of the
// contract table, for instance "Дата заключения договора" with {{hire_date}}.
TemplateBody notification_body(const QString &event_word, const QString &event_date_label,
                               const QString &event_date_value) {
    // The signer's name and position stand in section 1 and again in section 4, and
    // {{current_date}} serves both as the date of preparation and as the date of signing, so these
    // pairs agree in a filled form. The contract date has its own row above the event date, and
    // the two may differ. Section 4 has the header "Реквизит" and so cannot use key_value_table.
    return {
        paragraph(u"Форма подготовлена как рабочий официальный шаблон уведомления для территориального органа МВД России. Перед использованием рекомендуется проверить актуальные региональные требования и реквизиты адресата."_s),
        key_value_table({
            {u"Кому направляется"_s, u"{{recipient_name}}"_s},
            {u"Адрес получателя"_s, u"{{recipient_address}}"_s},
            {u"Дата подготовки"_s, u"{{current_date}}"_s},
            {u"Вид уведомления"_s, u"О "_s + event_word + u" договора с иностранным гражданином"_s},
        }),
        heading(u"1. Сведения о работодателе"_s),
        key_value_table({
            {u"Полное наименование"_s, u"{{employer_full_name}}"_s},
            {u"Краткое наименование"_s, u"{{employer_short_name}}"_s},
            {u"Тип работодателя"_s, u"{{employer_type}}"_s},
            {u"ИНН"_s, u"{{employer_inn}}"_s},
            {u"ОГРН / ОГРНИП"_s, u"{{employer_ogrn_or_ogrnip}}"_s},
            {u"Адрес регистрации"_s, u"{{employer_registration_address}}"_s},
            {u"Фактический адрес"_s, u"{{employer_actual_address}}"_s},
            {u"ФИО подписанта"_s, u"{{employer_signer_name}}"_s},
            {u"Должность подписанта"_s, u"{{employer_signer_position}}"_s},
            {u"Основание полномочий"_s, u"{{employer_signer_authority_basis}}"_s},
        }),
        heading(u"2. Сведения об иностранном гражданине"_s),
        key_value_table({
            {u"ФИО"_s, u"{{employee_full_name}}"_s},
            {u"Дата рождения"_s, u"{{birth_date}}"_s},
            {u"Гражданство"_s, u"{{citizenship}}"_s},
            {u"Паспорт: серия"_s, u"{{passport_series}}"_s},
            {u"Паспорт: номер"_s, u"{{passport_number}}"_s},
            {u"Дата выдачи паспорта"_s, u"{{passport_issue_date}}"_s},
            {u"Срок действия паспорта"_s, u"{{passport_expiry_date}}"_s},
            {u"Кем выдан паспорт"_s, u"{{passport_issued_by}}"_s},
            {u"Патент"_s, u"{{patent_full}}"_s},
        }),
        heading(u"3. Сведения о договоре и месте работы"_s),
        key_value_table({
            {u"Вид договора"_s, u"{{contract_type}}"_s},
            {u"Номер договора"_s, u"{{contract_number}}"_s},
            {u"Дата договора"_s, u"{{contract_date}}"_s},
            {event_date_label, event_date_value},
            {u"Должность / работа"_s, u"{{position}}"_s},
            {u"Место работы"_s, u"{{location_name}}"_s},
            {u"Адрес места работы"_s, u"{{location_address}}"_s},
        }),
        heading(u"4. Подписание"_s),
        table({u"Реквизит"_s, u"Значение"_s},
              {
                  {u"Подписант"_s, u"{{employer_signer_name}}"_s},
                  {u"Должность"_s, u"{{employer_signer_position}}"_s},
                  {u"Подпись"_s, underscores(28)},
                  {u"Дата подписания"_s, u"{{current_date}}"_s},
              }),
    };
}

// An extra sheet for the employer's notice. It takes no arguments and lists the hire date as well
// as the termination date, so one sheet fits both uses of notification_body. The passport is given
// whole here, while the notice spreads it over five rows.
TemplateBody notification_appendix_body() {
    // Both tables have "Показатель" as the first header and therefore call table() directly. The
    // two runs of 60 underscores at the end are separate blocks, each a writing line of its own;
    // one run of 120 would be a single paragraph.
    return {
        paragraph(u"Приложение используется как дополнительный лист со сведениями к уведомлению работодателя. При необходимости пользователь может добавить региональные поля и служебные отметки."_s),
        heading(u"Основные сведения"_s),
        table({u"Показатель"_s, u"Значение"_s},
              {
                  {u"Работодатель"_s, u"{{employer_full_name}}"_s},
                  {u"ИНН работодателя"_s, u"{{employer_inn}}"_s},
                  {u"ОГРН / ОГРНИП"_s, u"{{employer_ogrn_or_ogrnip}}"_s},
                  {u"Иностранный гражданин"_s, u"{{employee_full_name}}"_s},
                  {u"Дата рождения"_s, u"{{birth_date}}"_s},
                  {u"Гражданство"_s, u"{{citizenship}}"_s},
                  {u"Паспорт"_s, u"{{passport_full}}"_s},
                  {u"Патент"_s, u"{{patent_full}}"_s},
              }),
        heading(u"Сведения о договоре"_s),
        table({u"Показатель"_s, u"Значение"_s},
              {
                  {u"Вид договора"_s, u"{{contract_type}}"_s},
                  {u"Номер договора"_s, u"{{contract_number}}"_s},
                  {u"Дата договора"_s, u"{{contract_date}}"_s},
                  {u"Дата приема"_s, u"{{hire_date}}"_s},
                  {u"Дата прекращения"_s, u"{{termination_date}}"_s},
                  {u"Должность / работа"_s, u"{{position}}"_s},
                  {u"Точка"_s, u"{{location_name}}"_s},
                  {u"Адрес точки"_s, u"{{location_address}}"_s},
              }),
        paragraph(u"Служебные отметки:"_s),
        paragraph(underscores(60)),
        paragraph(underscores(60)),
    };
}

// The notice about work under a patent, where the level of detail is the reverse of
// notification_body: the patent is split into series, number, dates, region and profession, and
// the passport comes whole with only its dates repeated apart.
TemplateBody patent_notification_body() {
    // There is no addressee table, so the recipient_ placeholders do not occur here. The signing
    // table has the same four rows as the one in notification_body, except that the last label is
    // "Дата"; the two are written out apart, so a change to one does not reach the other.
    return {
        paragraph(u"Рабочий шаблон уведомления об осуществлении трудовой деятельности по патенту. Формулировки можно уточнить под используемый комплект документов."_s),
        heading(u"1. Сведения об иностранном гражданине"_s),
        key_value_table({
            {u"ФИО"_s, u"{{employee_full_name}}"_s},
            {u"Дата рождения"_s, u"{{birth_date}}"_s},
            {u"Гражданство"_s, u"{{citizenship}}"_s},
            {u"Паспорт"_s, u"{{passport_full}}"_s},
            {u"Дата выдачи паспорта"_s, u"{{passport_issue_date}}"_s},
            {u"Срок действия паспорта"_s, u"{{passport_expiry_date}}"_s},
        }),
        heading(u"2. Сведения о патенте"_s),
        key_value_table({
            {u"Серия патента"_s, u"{{patent_series}}"_s},
            {u"Номер патента"_s, u"{{patent_number}}"_s},
            {u"Дата выдачи патента"_s, u"{{patent_issue_date}}"_s},
            {u"Срок действия патента"_s, u"{{patent_expiry_date}}"_s},
            {u"Регион действия"_s, u"{{patent_region}}"_s},
            {u"Профессия / вид деятельности"_s, u"{{patent_profession}}"_s},
        }),
        heading(u"3. Сведения о трудовой деятельности"_s),
        key_value_table({
            {u"Работодатель"_s, u"{{employer_full_name}}"_s},
            {u"Краткое наименование"_s, u"{{employer_short_name}}"_s},
            {u"ИНН работодателя"_s, u"{{employer_inn}}"_s},
            {u"Адрес работодателя"_s, u"{{employer_actual_address}}"_s},
            {u"Место работы"_s, u"{{location_name}}"_s},
            {u"Адрес места работы"_s, u"{{location_address}}"_s},
            {u"Должность / работа"_s, u"{{position}}"_s},
            {u"Дата начала работы"_s, u"{{hire_date}}"_s},
            {u"Номер договора"_s, u"{{contract_number}}"_s},
            {u"Дата договора"_s, u"{{contract_date}}"_s},
        }),
        heading(u"4. Подписание"_s),
        table({u"Реквизит"_s, u"Значение"_s},
              {
                  {u"Подписант"_s, u"{{employer_signer_name}}"_s},
                  {u"Должность"_s, u"{{employer_signer_position}}"_s},
                  {u"Подпись"_s, underscores(28)},
                  {u"Дата"_s, u"{{current_date}}"_s},
              }),
    };
}

// A continuation sheet for text that did not fit into the patent notice. The name is asked for in
// three parts, surname, first name and patronymic, where the notice has the full name in one row.
TemplateBody patent_notification_appendix_body() {
    // The second table has three columns and five rows. The first row carries the appendix_
    // placeholders, which leaves room for one prepared entry; the four rows of empty strings below
    // are for entries by hand, and each still lists three cells to match the headers. The closing
    // line is for the foreign citizen to sign, not for the employer's signer.
    return {
        paragraph(u"Приложение используется для внесения недостающих сведений к уведомлению об осуществлении трудовой деятельности по патенту. Укажите номер поля, его наименование и дополнительный текст, который не поместился в основной форме."_s),
        heading(u"Сведения об иностранном гражданине"_s),
        table({u"Показатель"_s, u"Значение"_s},
              {
                  {u"Фамилия"_s, u"{{employee_last_name}}"_s},
                  {u"Имя"_s, u"{{employee_first_name}}"_s},
                  {u"Отчество"_s, u"{{employee_middle_name}}"_s},
                  {u"Дата рождения"_s, u"{{birth_date}}"_s},
                  {u"Гражданство"_s, u"{{citizenship}}"_s},
              }),
        heading(u"Дополнительная информация"_s),
        table({u"Номер поля"_s, u"Наименование поля"_s, u"Дополнительные сведения"_s},
              {
                  {u"{{appendix_field_number}}"_s, u"{{appendix_field_name}}"_s, u"{{appendix_extra_text}}"_s},
                  {QString(), QString(), QString()},
                  {QString(), QString(), QString()},
                  {QString(), QString(), QString()},
                  {QString(), QString(), QString()},
              }),
        paragraph(u"Подпись иностранного гражданина: "_s + underscores(20)),
    };
}

// An employment contract in eleven numbered sections, in which tables of data alternate with fixed
// clauses. {{position}} and {{schedule}} occur both as whole table cells and inside sentences, so
// replacing them has to work within running text too.
TemplateBody labor_contract_body() {
    // Section 7 lists passport, migration card, entry date, migration address, patent, RVP and
    // VNZh, seven rows that stay in place whichever of these papers the worker has. The closing
    // table asks employer_party for the signer line, filled from the same placeholder as the
    // signer in section 1.
    return {
        paragraph(u"Шаблон подготовлен как рабочая редактируемая основа трудового договора с иностранным гражданином. Перед использованием рекомендуется проверить условия оплаты, режим работы, ссылки на локальные нормативные акты и региональные требования."_s),
        heading(u"1. Реквизиты сторон"_s),
        key_value_table({
            {u"Работодатель"_s, u"{{employer_full_name}}"_s},
            {u"Краткое наименование"_s, u"{{employer_short_name}}"_s},
            {u"Тип работодателя"_s, u"{{employer_type}}"_s},
            {u"ИНН"_s, u"{{employer_inn}}"_s},
            {u"ОГРН / ОГРНИП"_s, u"{{employer_ogrn_or_ogrnip}}"_s},
            {u"Подписант"_s, u"{{employer_signer_name}}"_s},
            {u"Должность подписанта"_s, u"{{employer_signer_position}}"_s},
            {u"Основание полномочий"_s, u"{{employer_signer_authority_basis}}"_s},
            {u"Работник"_s, u"{{employee_full_name}}"_s},
            {u"Дата рождения"_s, u"{{birth_date}}"_s},
            {u"Гражданство"_s, u"{{citizenship}}"_s},
            {u"Паспорт"_s, u"{{passport_full}}"_s},
        }),
        heading(u"2. Предмет договора"_s),
        paragraph(u"Работодатель принимает Работника на работу по должности {{position}} для выполнения трудовой функции в интересах работодателя, а Работник обязуется лично выполнять обусловленную трудовую функцию и соблюдать правила внутреннего трудового распорядка."_s),
        heading(u"3. Трудовая функция и место работы"_s),
        key_value_table({
            {u"Должность"_s, u"{{position}}"_s},
            {u"Место работы"_s, u"{{location_name}}"_s},
            {u"Адрес места работы"_s, u"{{location_address}}"_s},
            {u"Дата начала работы"_s, u"{{hire_date}}"_s},
            {u"Вид договора"_s, u"{{contract_type}}"_s},
        }),
        heading(u"4. Условия оплаты труда"_s),
        key_value_table({
            {u"Оклад / ставка"_s, u"{{salary}}"_s},
            {u"График работы"_s, u"{{schedule}}"_s},
            {u"Номер договора"_s, u"{{contract_number}}"_s},
            {u"Дата договора"_s, u"{{contract_date}}"_s},
        }),
        paragraph(u"Порядок выплаты заработной платы, компенсаций и иных выплат определяется настоящим договором и локальными нормативными актами работодателя."_s),
        heading(u"5. Режим труда и отдыха"_s),
        paragraph(u"Режим рабочего времени, времени отдыха, выходных и отпусков устанавливается в соответствии с графиком {{schedule}}, правилами внутреннего трудового распорядка и действующим трудовым законодательством Российской Федерации."_s),
        heading(u"6. Права и обязанности сторон"_s),
        paragraph(u"Работодатель обязан предоставить работу, обеспечить условия труда и своевременную оплату. Работник обязан добросовестно исполнять трудовые обязанности, соблюдать внутренние правила и требования охраны труда."_s),
        heading(u"7. Документы иностранного гражданина"_s),
        table({u"Документ"_s, u"Реквизиты"_s},
              {
                  {u"Паспорт"_s, u"{{passport_full}}"_s},
                  {u"Миграционная карта"_s, u"{{migration_card_number}}"_s},
                  {u"Дата въезда"_s, u"{{migration_entry_date}}"_s},
                  {u"Адрес миграционного учета"_s, u"{{migration_address_full}}"_s},
                  {u"Патент"_s, u"{{patent_full}}"_s},
                  {u"РВП"_s, u"{{rvp_full}}"_s},
                  {u"ВНЖ"_s, u"{{vnzh_full}}"_s},
              }),
        paragraph(u"Работник подтверждает достоверность предоставленных документов. При изменении миграционного статуса или истечении сроков документов Работник обязан незамедлительно уведомить Работодателя."_s),
        heading(u"8. Ответственность сторон"_s),
        paragraph(u"Стороны несут ответственность за неисполнение или ненадлежащее исполнение обязательств по договору в соответствии с трудовым законодательством и настоящим договором."_s),
        heading(u"9. Прекращение договора"_s),
        paragraph(u"Прекращение трудового договора осуществляется по основаниям, предусмотренным трудовым законодательством Российской Федерации, с учетом миграционного статуса Работника и срока действия его документов."_s),
        heading(u"10. Заключительные положения"_s),
        paragraph(u"Во всем, что не урегулировано настоящим договором, стороны руководствуются законодательством Российской Федерации и локальными нормативными актами работодателя."_s),
        heading(u"11. Реквизиты и подписи сторон"_s),
        table({u"Сторона"_s, u"Реквизиты / подпись"_s},
              {
                  {u"Работодатель"_s, employer_party(true)},
                  {u"Работник"_s, worker_party()},
              }),
    };
}

// A contract for services. It reuses the employment placeholders under other labels: the employer
// is the customer, the employee the provider, {{position}} names the kind of services, {{salary}}
// is the price, and {{hire_date}} and {{termination_date}} are the start and the end of the term.
TemplateBody gph_services_body() {
    // The list of services is a line of 60 underscores, and the order of payment is a fixed phrase
    // that refers to the contract and its annexes. employer_party(false) leaves out the signer
    // line, since section 1 already names the signer, so both cells of the closing table have
    // three lines. The party names there must match the clauses, "Заказчик" and "Исполнитель".
    return {
        paragraph(u"Шаблон подготовлен как практическая редактируемая основа договора возмездного оказания услуг с иностранным гражданином. Перед использованием рекомендуется уточнить предмет услуг, стоимость, этапы и порядок приемки."_s),
        heading(u"1. Стороны"_s),
        key_value_table({
            {u"Заказчик"_s, u"{{employer_full_name}}"_s},
            {u"Подписант заказчика"_s, u"{{employer_signer_name}}"_s},
            {u"Основание полномочий"_s, u"{{employer_signer_authority_basis}}"_s},
            {u"Исполнитель"_s, u"{{employee_full_name}}"_s},
            {u"Паспорт"_s, u"{{passport_full}}"_s},
            {u"Гражданство"_s, u"{{citizenship}}"_s},
        }),
        heading(u"2. Предмет договора"_s),
        paragraph(u"Исполнитель обязуется оказывать услуги по направлению {{position}}, а Заказчик обязуется принимать оказанные услуги и оплачивать их в порядке, предусмотренном договором."_s),
        heading(u"3. Перечень услуг"_s),
        paragraph(u"Перечень услуг, объем, периодичность и иные условия оказания уточняются сторонами:"_s),
        paragraph(underscores(60)),
        heading(u"4. Сроки оказания услуг"_s),
        key_value_table({
            {u"Дата начала"_s, u"{{hire_date}}"_s},
            {u"Дата окончания / прекращения"_s, u"{{termination_date}}"_s},
            {u"Место оказания услуг"_s, u"{{location_name}}"_s},
            {u"Адрес"_s, u"{{location_address}}"_s},
        }),
        heading(u"5. Стоимость и порядок оплаты"_s),
        key_value_table({
            {u"Стоимость / ставка"_s, u"{{salary}}"_s},
            {u"Порядок оплаты"_s, u"Определяется сторонами в тексте договора и приложениях"_s},
            {u"Номер договора"_s, u"{{contract_number}}"_s},
            {u"Дата договора"_s, u"{{contract_date}}"_s},
        }),
        heading(u"6. Права и обязанности сторон"_s),
        paragraph(u"Заказчик предоставляет необходимые исходные данные и принимает услуги. Исполнитель оказывает услуги лично либо в ином согласованном сторонами порядке, соблюдая требования договора."_s),
        heading(u"7. Приемка услуг"_s),
        paragraph(u"Оказанные услуги подтверждаются актом оказанных услуг или иным документом приемки, подписанным сторонами."_s),
        heading(u"8. Ответственность"_s),
        paragraph(u"Стороны несут ответственность за нарушение обязательств в соответствии с законодательством Российской Федерации и условиями договора."_s),
        heading(u"9. Расторжение"_s),
        paragraph(u"Договор может быть прекращен по соглашению сторон, по истечении срока, а также по иным основаниям, предусмотренным законодательством и договором."_s),
        heading(u"10. Реквизиты и подписи"_s),
        table({u"Сторона"_s, u"Реквизиты / подпись"_s},
              {
                  {u"Заказчик"_s, employer_party(false)},
                  {u"Исполнитель"_s, worker_party()},
              }),
    };
}

// The contract for work with a result to hand over. It has the same placeholders as
// gph_services_body and also ten sections, but the worker is "Подрядчик", section 3 describes the
// result, and acceptance in section 6 comes before the rights and duties in section 7, the reverse
// of the services contract. The two texts share only the helpers, so a change meant for both has
// to be made twice.
TemplateBody gph_work_body() {
    return {
        paragraph(u"Шаблон подготовлен как практическая редактируемая основа договора подряда с иностранным гражданином. Перед использованием рекомендуется уточнить результат работ, этапы сдачи и условия приемки."_s),
        heading(u"1. Стороны"_s),
        key_value_table({
            {u"Заказчик"_s, u"{{employer_full_name}}"_s},
            {u"Подписант заказчика"_s, u"{{employer_signer_name}}"_s},
            {u"Основание полномочий"_s, u"{{employer_signer_authority_basis}}"_s},
            {u"Подрядчик"_s, u"{{employee_full_name}}"_s},
            {u"Паспорт"_s, u"{{passport_full}}"_s},
            {u"Гражданство"_s, u"{{citizenship}}"_s},
        }),
        heading(u"2. Предмет договора"_s),
        paragraph(u"Подрядчик обязуется выполнить работы по направлению {{position}} и передать результат Заказчику, а Заказчик обязуется принять результат работ и оплатить его."_s),
        heading(u"3. Результат работ"_s),
        paragraph(u"Описание результата работ и критерии приемки:"_s),
        paragraph(underscores(60)),
        heading(u"4. Сроки выполнения"_s),
        key_value_table({
            {u"Дата начала"_s, u"{{hire_date}}"_s},
            {u"Дата завершения"_s, u"{{termination_date}}"_s},
            {u"Место выполнения работ"_s, u"{{location_name}}"_s},
            {u"Адрес"_s, u"{{location_address}}"_s},
        }),
        heading(u"5. Стоимость и порядок оплаты"_s),
        key_value_table({
            {u"Стоимость / цена работ"_s, u"{{salary}}"_s},
            {u"Порядок оплаты"_s, u"По условиям договора и подписанным актам"_s},
            {u"Номер договора"_s, u"{{contract_number}}"_s},
            {u"Дата договора"_s, u"{{contract_date}}"_s},
        }),
        heading(u"6. Сдача-приемка результата"_s),
        paragraph(u"Результат работ передается Заказчику по акту сдачи-приемки выполненных работ либо иному согласованному документу."_s),
        heading(u"7. Права и обязанности сторон"_s),
        paragraph(u"Заказчик обязан принять надлежащий результат работ, а Подрядчик обязан выполнить работы качественно, в срок и в соответствии с согласованным заданием."_s),
        heading(u"8. Ответственность"_s),
        paragraph(u"Стороны несут ответственность за нарушение обязательств в соответствии с законодательством Российской Федерации и условиями договора."_s),
        heading(u"9. Расторжение"_s),
        paragraph(u"Договор может быть изменен или расторгнут по соглашению сторон либо в иных случаях, предусмотренных законодательством и договором."_s),
        heading(u"10. Реквизиты и подписи"_s),
        table({u"Сторона"_s, u"Реквизиты / подпись"_s},
              {
                  {u"Заказчик"_s, employer_party(false)},
                  {u"Подрядчик"_s, worker_party()},
              }),
    };
}

// Not tied to one kind of contract: it cites the main one only by {{contract_number}} and
// {{contract_date}} and leaves the changed clauses to two blank lines. Section 1 names both
// parties, so the closing table puts just 16 underscores beside each and does not use
// employer_party or worker_party.
TemplateBody contract_addendum_body() {
    // The sentence on the effective date is joined from three pieces: the opening words, 20
    // underscores for a date by hand, and a slash with {{current_date}}. The spaces at the joints
    // belong to the literals on either side and have to stay, or the blank runs into the words.
    return {
        paragraph(u"Шаблон подготовлен как универсальная редактируемая форма дополнительного соглашения. Перед использованием рекомендуется конкретизировать изменяемые пункты и дату вступления изменений в силу."_s),
        heading(u"1. Основание заключения соглашения"_s),
        paragraph(u"Дополнительное соглашение к договору № {{contract_number}} от {{contract_date}}."_s),
        key_value_table({
            {u"Работник"_s, u"{{employee_full_name}}"_s},
            {u"Работодатель"_s, u"{{employer_full_name}}"_s},
            {u"Текущая должность / предмет"_s, u"{{position}}"_s},
            {u"Статус"_s, u"{{employment_status}}"_s},
            {u"Дата подготовки"_s, u"{{current_date}}"_s},
        }),
        heading(u"2. Изменяемые условия"_s),
        paragraph(u"Перечень пунктов и условий, подлежащих изменению:"_s),
        paragraph(underscores(60)),
        paragraph(underscores(60)),
        heading(u"3. Дата вступления в силу"_s),
        paragraph(u"Настоящее дополнительное соглашение вступает в силу с "_s + underscores(20) +
                  u" / {{current_date}}, если иное не указано сторонами."_s),
        heading(u"4. Прочие условия"_s),
        paragraph(u"Во всем остальном условия основного договора сохраняют силу в неизменном виде."_s),
        heading(u"5. Подписи сторон"_s),
        table({u"Сторона"_s, u"Подпись"_s},
              {
                  {u"Работодатель"_s, underscores(16)},
                  {u"Работник"_s, underscores(16)},
              }),
    };
}

// A form for checking a worker's data, so several values are shown twice: the full name beside its
// three parts, and the passport as series and number and then whole. The migration address stands
// in section 3 and in section 5, filled from one placeholder, so the copies agree.
TemplateBody employee_questionnaire_body() {
    // Section 4 keeps the patent's issue and expiry dates as rows of their own below
    // {{patent_full}}. It uses table() because its headers are "Документ" and "Реквизиты". The
    // notes at the end are two separate writing lines.
    return {
        paragraph(u"Шаблон используется как внутренняя анкета работника для проверки документов и заполнения кадровых форм. При необходимости можно добавить локальные поля организации."_s),
        heading(u"1. Основные сведения"_s),
        key_value_table({
            {u"ФИО"_s, u"{{employee_full_name}}"_s},
            {u"Фамилия"_s, u"{{employee_last_name}}"_s},
            {u"Имя"_s, u"{{employee_first_name}}"_s},
            {u"Отчество"_s, u"{{employee_middle_name}}"_s},
            {u"Дата рождения"_s, u"{{birth_date}}"_s},
            {u"Гражданство"_s, u"{{citizenship}}"_s},
        }),
        heading(u"2. Паспортные данные"_s),
        key_value_table({
            {u"Серия паспорта"_s, u"{{passport_series}}"_s},
            {u"Номер паспорта"_s, u"{{passport_number}}"_s},
            {u"Паспорт полностью"_s, u"{{passport_full}}"_s},
            {u"Дата выдачи"_s, u"{{passport_issue_date}}"_s},
            {u"Кем выдан"_s, u"{{passport_issued_by}}"_s},
        }),
        heading(u"3. Миграционные данные"_s),
        key_value_table({
            {u"Миграционная карта"_s, u"{{migration_card_number}}"_s},
            {u"Дата въезда"_s, u"{{migration_entry_date}}"_s},
            {u"Адрес миграционного учета"_s, u"{{migration_address_full}}"_s},
        }),
        heading(u"4. Патент / РВП / ВНЖ"_s),
        table({u"Документ"_s, u"Реквизиты"_s},
              {
                  {u"Патент"_s, u"{{patent_full}}"_s},
                  {u"Дата выдачи патента"_s, u"{{patent_issue_date}}"_s},
                  {u"Срок патента"_s, u"{{patent_expiry_date}}"_s},
                  {u"РВП"_s, u"{{rvp_full}}"_s},
                  {u"ВНЖ"_s, u"{{vnzh_full}}"_s},
              }),
        heading(u"5. Адреса"_s),
        key_value_table({
            {u"Адрес миграционного учета"_s, u"{{migration_address_full}}"_s},
            {u"Адрес проживания"_s, u"{{residence_address_full}}"_s},
        }),
        heading(u"6. Контакты"_s),
        key_value_table({
            {u"Телефон"_s, u"{{phone}}"_s},
            {u"СНИЛС"_s, u"{{snils}}"_s},
            {u"ИНН"_s, u"{{inn}}"_s},
        }),
        heading(u"7. Сведения для работодателя"_s),
        key_value_table({
            {u"Работодатель"_s, u"{{employer_short_name}}"_s},
            {u"Должность / функция"_s, u"{{position}}"_s},
            {u"Место работы"_s, u"{{location_name}}"_s},
            {u"Адрес точки"_s, u"{{location_address}}"_s},
        }),
        heading(u"8. Примечания"_s),
        paragraph(underscores(60)),
        paragraph(underscores(60)),
    };
}

// Fourteen rows of four cells: the paper, its details, a box and a comment. The box is the same
// empty character in every row, whatever the details cell holds, so a filled number does not mean
// that the paper was seen; a person marks it.
TemplateBody employee_document_checklist_body() {
    // Five rows have an empty details cell: the passport translation, the patent receipts, the
    // policy, the medical book and the other papers. The contract row joins two placeholders in
    // one cell with the fixed word "от" between them. A new row needs all four cells, with
    // kCheckBox third, or the box would land under another header.
    return {
        paragraph(u"Чек-лист используется для внутренней проверки комплекта документов работника и может дополняться локальными строками организации."_s),
        key_value_table({
            {u"Работник"_s, u"{{employee_full_name}}"_s},
            {u"Работодатель"_s, u"{{employer_short_name}}"_s},
            {u"Должность / функция"_s, u"{{position}}"_s},
            {u"Дата подготовки"_s, u"{{current_date}}"_s},
        }),
        heading(u"Комплект документов"_s),
        table({u"Документ"_s, u"Реквизиты / отметка"_s, u"Есть"_s, u"Комментарий"_s},
              {
                  {u"Паспорт"_s, u"{{passport_full}}"_s, kCheckBox, QString()},
                  {u"Перевод паспорта"_s, QString(), kCheckBox, QString()},
                  {u"Миграционная карта"_s, u"{{migration_card_number}}"_s, kCheckBox, QString()},
                  {u"Миграционный учет"_s, u"{{migration_address_full}}"_s, kCheckBox, QString()},
                  {u"Патент"_s, u"{{patent_full}}"_s, kCheckBox, QString()},
                  {u"Чеки патента"_s, QString(), kCheckBox, QString()},
                  {u"РВП"_s, u"{{rvp_full}}"_s, kCheckBox, QString()},
                  {u"ВНЖ"_s, u"{{vnzh_full}}"_s, kCheckBox, QString()},
                  {u"СНИЛС"_s, u"{{snils}}"_s, kCheckBox, QString()},
                  {u"ИНН"_s, u"{{inn}}"_s, kCheckBox, QString()},
                  {u"Полис"_s, QString(), kCheckBox, QString()},
                  {u"Медкнижка"_s, QString(), kCheckBox, QString()},
                  {u"Трудовой договор / ГПХ"_s, u"{{contract_number}} от {{contract_date}}"_s, kCheckBox, QString()},
                  {u"Иные документы"_s, QString(), kCheckBox, QString()},
              }),
        paragraph(u"Итоговый комментарий:"_s),
        paragraph(underscores(60)),
    };
}

// The numbers in the first column are typed text, so a row added in the middle means renumbering
// the later ones by hand. The five enclosures are fixed: the notice, its appendix, and copies of
// the contract, the patent and the passport, the last three with their details inside the
// sentence.
TemplateBody postal_inventory_body() {
    // Sender and addressee use the same four placeholders as postal_cover_sheet_body, so the two
    // papers of one packet agree when filled from the same values. Sheet counts and remarks stay
    // empty for the sender to write in.
    return {
        paragraph(u"Опись вложения ф. 107 подготовлена как редактируемый рабочий шаблон для отправки уведомлений и сопроводительных материалов."_s),
        key_value_table({
            {u"Отправитель"_s, u"{{sender_name}}"_s},
            {u"Адрес отправителя"_s, u"{{sender_address}}"_s},
            {u"Получатель"_s, u"{{recipient_name}}"_s},
            {u"Адрес получателя"_s, u"{{recipient_address}}"_s},
            {u"Дата отправки / подготовки"_s, u"{{current_date}}"_s},
        }),
        heading(u"Перечень вложений"_s),
        table({u"№"_s, u"Наименование вложения"_s, u"Кол-во листов / экз."_s, u"Примечание"_s},
              {
                  {u"1"_s, u"Уведомление по форме МВД"_s, QString(), QString()},
                  {u"2"_s, u"Приложение к уведомлению"_s, QString(), QString()},
                  {u"3"_s, u"Копия договора № {{contract_number}} от {{contract_date}}"_s, QString(), QString()},
                  {u"4"_s, u"Копия патента {{patent_full}}"_s, QString(), QString()},
                  {u"5"_s, u"Копия паспорта {{passport_full}}"_s, QString(), QString()},
              }),
        paragraph(u"Подпись отправителя: "_s + underscores(20) + u"    Дата: {{current_date}}"_s),
    };
}

// The cover sheet of a postal packet: the route first, then what the packet is about.
// {{template_name}} occurs in no other body here and fills the row for the document or package.
// Sender and employer are separate placeholders, so the two may differ.
TemplateBody postal_cover_sheet_body() {
    // The contents table identifies the packet by worker, employer, position and workplace and
    // does not list the enclosures; those are in postal_inventory_body. The last line gives the
    // employer's signer as the person responsible for the preparation.
    return {
        paragraph(u"Сопроводительный лист можно использовать как первую страницу почтового пакета и внутренний контрольный лист отправки."_s),
        heading(u"Маршрут отправления"_s),
        key_value_table({
            {u"Отправитель"_s, u"{{sender_name}}"_s},
            {u"Адрес отправителя"_s, u"{{sender_address}}"_s},
            {u"Получатель"_s, u"{{recipient_name}}"_s},
            {u"Адрес получателя"_s, u"{{recipient_address}}"_s},
        }),
        heading(u"Содержание пакета"_s),
        key_value_table({
            {u"Работник"_s, u"{{employee_full_name}}"_s},
            {u"Работодатель"_s, u"{{employer_short_name}}"_s},
            {u"Документ / пакет"_s, u"{{template_name}}"_s},
            {u"Должность / работа"_s, u"{{position}}"_s},
            {u"Точка"_s, u"{{location_name}}"_s},
            {u"Адрес точки"_s, u"{{location_address}}"_s},
            {u"Дата подготовки"_s, u"{{current_date}}"_s},
        }),
        paragraph(u"Краткое содержание отправления:"_s),
        paragraph(underscores(60)),
        paragraph(underscores(60)),
        paragraph(u"Ответственный за подготовку: {{employer_signer_name}} / {{employer_signer_position}}"_s),
    };
}

// A label of six centred lines without headings or tables, and the only body made with centred()
// and bold_centred(). The number of sheets is left to be written: 8 underscores, then 22 more
// inside brackets. The signature line has 23; position, name and date are placeholders.
TemplateBody stitched_label_body() {
    return {
        bold_centred(u"ПРОШИТО И ПРОНУМЕРОВАНО"_s),
        centred(u"на "_s + underscores(8) + u" ("_s + underscores(22) + u") листах"_s),
        centred(u"Должность: {{employer_signer_position}}"_s),
        centred(u"Подпись: "_s + underscores(23)),
        centred(u"ФИО: {{employer_signer_name}}"_s),
        centred(u"Дата: {{current_date}}"_s),
    };
}

// One paragraph without placeholders. It also serves as the fallback of system_template_body, so
// its text has to stay free of anything tied to a particular document.
TemplateBody generic_body() {
    return {
        paragraph(u"Стартовый шаблон. При необходимости замените текст и структуру на ваши рабочие формулировки."_s),
    };
}

} // namespace

// Matches the kind exactly, case included. An unknown kind is not an error and gets the generic
// body, so a misspelt key shows itself only by the starter text. The body is built anew on each
// call, so a caller may change it without touching later results.
TemplateBody system_template_body(const QString &kind) {
    // Built once, at the first call, and only read afterwards. It holds functions and not finished
    // bodies, so only the body asked for is put together. Entries have to be callable without
    // arguments, which is why the two notification kinds are wrapped in lambdas that supply the
    // event word, the date label and the date placeholder.
    static const QHash<QString, std::function<TemplateBody()>> bodies = {
        {u"employee_card"_s, employee_card_body},
        {u"employment_summary"_s, employment_summary_body},
        {u"migration_control_summary"_s, migration_control_summary_body},
        {u"hire_notification"_s,
         [] { return notification_body(u"заключении"_s, u"Дата заключения договора"_s, u"{{hire_date}}"_s); }},
        {u"termination_notification"_s,
         [] { return notification_body(u"прекращении"_s, u"Дата прекращения договора"_s, u"{{termination_date}}"_s); }},
        {u"notification_appendix"_s, notification_appendix_body},
        {u"patent_notification"_s, patent_notification_body},
        {u"patent_notification_appendix"_s, patent_notification_appendix_body},
        {u"labor_contract"_s, labor_contract_body},
        {u"gph_services"_s, gph_services_body},
        {u"gph_work"_s, gph_work_body},
        {u"contract_addendum"_s, contract_addendum_body},
        {u"employee_questionnaire"_s, employee_questionnaire_body},
        {u"employee_document_checklist"_s, employee_document_checklist_body},
        {u"postal_inventory"_s, postal_inventory_body},
        {u"postal_cover_sheet"_s, postal_cover_sheet_body},
        {u"stitched_label"_s, stitched_label_body},
        {u"generic"_s, generic_body},
    };
    // constFind looks up without inserting, so a miss leaves the shared table as it is.
    const auto found = bodies.constFind(kind);
    return found != bodies.constEnd() ? found.value()() : generic_body();
}
