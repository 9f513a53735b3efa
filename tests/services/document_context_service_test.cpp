/*
 * Checks the context that documents are filled from, a list of text values under fixed keys, and
 * the catalogue that offers the same keys as placeholders. The context tests ask for records by
 * id, build a context and compare chosen values through one shared helper. No test here sets a
 * date, yet today is expected as 07.03.2024, so the clock has to be fixed before the test bodies
 * run. The catalogue tests need no database; they compare key sets, so a key added on one side
 * alone fails there.
 */
#include "services/document_context_service.h"

#include "errors.h"
#include "services/document_test_support.h"
#include "services/placeholder_catalog_service.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// An empty subclass gives these tests a suite name of their own. The rows behind the ids are not
// inserted by the test bodies, apart from the deadlines and one extra employee.
class DocumentContextServiceTest : public DocumentDatabaseTest {};

struct Expect {
    QString key;
    QString value;
};

// Uses EXPECT, so one call reports each wrong key and not just the first; the key is streamed
// because the failure line points into this loop. QString counts null and empty as equal, so an
// expected QString() only means that there is no text.
void expect_values(const DocumentContext &context, std::initializer_list<Expect> expected) {
    for (const Expect &e : expected)
        EXPECT_EQ(context.value(e.key), e.value) << e.key.toStdString();
}

// Only the employment id is given. Employee and employer must be found through it, while the
// location stays unset although a work place could be expected.
TEST_F(DocumentContextServiceTest, OnlyAnEmploymentChosenFillsEveryRecordFromIt) {
    const BuiltDocumentContext built =
        DocumentContextService().build_context(u"Трудовой договор"_s, std::nullopt, std::nullopt, std::nullopt,
                                               ended_employment_id);
    // Compares two lists, so the order of the keys counts as well as their presence.
    EXPECT_EQ(built.context.keys(), DocumentContextService::CONTEXT_KEYS);
    // The number 92 returns as the offset of the summary keys and as the size of the catalogue, so
    // a new context key changes those tests too.
    ASSERT_EQ(built.context.size(), 92);
    // Must be an ASSERT, because the employee record is dereferenced below.
    ASSERT_TRUE(built.records.employee && built.records.employer && built.records.employment);
    EXPECT_FALSE(built.records.location);
    // Dates are reformatted for the context only: the record keeps 1990-01-31 while the context
    // gives 31.01.1990.
    EXPECT_EQ(built.records.employee->value(u"birth_date"_s), u"1990-01-31"_s) << "source records as stored";
    // Several values show a fallback: the short employer name is empty, so the sender name takes
    // the full one, and a recipient address that is not known becomes a rule of 28 underscores
    // instead of an empty text.
    expect_values(built.context, {
        {u"employee_full_name"_s, u"Иванов Иван Иванович"_s},
        {u"employee_middle_name"_s, u"Иванович"_s},
        {u"birth_date"_s, u"31.01.1990"_s},
        {u"passport_expiry_date"_s, QString()},
        {u"passport_doc_name"_s, u"Паспорт иностранного гражданина"_s},
        {u"identity_doc_name"_s, u"Паспорт иностранного гражданина"_s},
        {u"patent_document_name"_s, u"Патент"_s},
        {u"patent_issue_date"_s, u"10.01.2024"_s},
        {u"rvp_full"_s, u"РВП 12 № 345"_s},
        {u"residence_address_full"_s, u"г. Москва, ул. Мира, 2"_s},
        {u"inn"_s, QString()},
        {u"employer_short_name"_s, QString()},
        {u"employer_full_name"_s, u"ООО «Ромашка»"_s},
        {u"employer_ogrn"_s, u"1027700000001"_s},
        {u"employer_ogrn_or_ogrnip"_s, u"1027700000001"_s},
        // A stored address of blanks is taken and gives an empty text.
        {u"employer_address"_s, QString()},
        {u"sender_address"_s, QString()},
        {u"sender_name"_s, u"ООО «Ромашка»"_s},
        {u"representative_name"_s, u"Петров Пётр Петрович"_s},
        {u"representative_position"_s, u"Генеральный директор"_s},
        {u"representative_authority_basis"_s, u"Устав"_s},
        {u"representative_trust_number"_s, QString()},
        {u"territorial_mvd_body_name"_s, u"Территориальный орган МВД России"_s},
        {u"recipient_name"_s, u"Территориальный орган МВД России"_s},
        {u"recipient_address"_s, QString(28, u'_')},
        {u"location_name"_s, QString()},
        {u"position"_s, u"Официант"_s},
        {u"hire_date"_s, u"15.01.2024"_s},
        {u"termination_date"_s, u"20.02.2024"_s},
        {u"salary"_s, u"12,5"_s},
        {u"employment_status"_s, u"прекращено"_s},
        {u"appendix_field_number"_s, QString()},
        {u"today"_s, u"07.03.2024"_s},
        {u"current_date"_s, u"07.03.2024"_s},
        {u"template_name"_s, u"Трудовой договор"_s},
    });
    // Inequality alone would also pass for an empty line, so the patent number and the issue date
    // are looked for as well.
    const QString patent = built.context.value(u"patent_full"_s);
    EXPECT_NE(patent, u"устаревшая строка"_s) << "the patent line is always composed";
    EXPECT_TRUE(patent.contains(u"1234567890"_s) && patent.contains(u"10.01.2024"_s)) << patent.toStdString();
    // A text that is no date must not be carried into the composed passport line.
    EXPECT_FALSE(built.context.value(u"passport_full"_s).contains(u"не дата"_s));
    // Looks for the street only, which leaves the exact wording of the composed address open.
    EXPECT_TRUE(built.context.value(u"migration_address_full"_s).contains(u"ул. Ленина"_s));
}

// Covers two sources of the employer that do not go through the employment: an id given by the
// caller, and the chosen location.
TEST_F(DocumentContextServiceTest, ExplicitIdsWinAndTheLocationSuppliesADefaultEmployer) {
    const DocumentContextService service;
    // The employment by itself leads to ООО «Ромашка», as the test above shows. The explicit id
    // must replace that employer.
    const DocumentContext explicit_employer =
        service.build_context(u"Т"_s, std::nullopt, other_employer_id, std::nullopt, ended_employment_id).context;
    // The territorial body changes along with the employer: the same employment gave the general
    // Территориальный орган МВД России before.
    expect_values(explicit_employer, {{u"employer_short_name"_s, u"Лютик"_s},
                                      {u"territorial_mvd_body_name"_s, u"ГУ МВД России по г. Москве"_s}});

    // Neither an employer nor an employment is given here, so the location has to supply the
    // employer.
    const DocumentContext by_location = service.build_context(u"Т"_s, employee_id, std::nullopt, location_id).context;
    // The sender name takes the short employer name when there is one; the full name served above
    // only because the short one was empty.
    expect_values(by_location, {{u"employer_short_name"_s, u"Лютик"_s},
                                {u"sender_name"_s, u"Лютик"_s},
                                {u"location_name"_s, u"Кафе на Ленина"_s},
                                {u"work_location_full_address"_s, u"г. Москва, ул. Ленина, 5"_s},
                                // Another template with only an employee: no employment is looked up.
                                {u"position"_s, QString()},
                                {u"salary"_s, QString()}});

    // An employer id without a row is no failure.
    EXPECT_EQ(service.build_context(u"Т"_s, employee_id, 9999).context.value(u"employer_full_name"_s), QString());
}

TEST_F(DocumentContextServiceTest, WithoutAnEmployeeTheCallIsRefused) {
    const DocumentContextService service;
    // Returns the message of the refusal, or an empty text when the call goes through. The empty
    // text never equals the expected message, so a call that does not throw fails the comparison;
    // another type of exception is not caught here and fails the test by itself.
    const auto refused = [&](auto call) {
        try {
            call();
        } catch (const InvalidArgumentError &e) {
            return e.message();
        }
        return QString();
    };
    const QString text = u"Выберите работника или трудоустройство с работником."_s;
    EXPECT_EQ(refused([&] { service.build_context(u"Т"_s); }), text);
    EXPECT_EQ(refused([&] { service.build_context(u"Т"_s, 9999); }), text);
    // Employer and location are given, but neither leads to an employee. An id of 0 and an
    // employment id of 9999 end in the same refusal as no id.
    EXPECT_EQ(refused([&] { service.build_context(u"Т"_s, 0, employer_id, location_id, 9999); }), text);
}

TEST_F(DocumentContextServiceTest, SalaryIsWrittenWithoutNeedlessDecimals) {
    // The QVariant keeps the kind of the stored value, which matters: 12.567 is rounded to 12.57,
    // and the text 12.50 is read as a number and loses its zero, but 12,5 with a comma stays as
    // typed, like a word. Null, empty and blank values give no text.
    const struct {
        QVariant stored;
        QString written;
    } cases[] = {
        {800.0, u"800"_s},        {12.567, u"12.57"_s}, {12.5, u"12.5"_s},     {u"12.50"_s, u"12.5"_s},
        {u"12,5"_s, u"12,5"_s},   {QString(), QString()}, {QVariant(), QString()}, {u"  "_s, QString()},
        {u"договорная"_s, u"договорная"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DocumentContextService::format_salary(c.stored), c.written) << c.stored.toString().toStdString();
}

// No employment id is passed. For the summary template the service looks one up itself and must
// prefer the active employment to the ended one.
TEST_F(DocumentContextServiceTest, SummaryUsesThePreferredEmploymentAndJudgesChecksAndDeadlines) {
    // Two overdue and three critical deadlines of the active employment; one of the other
    // employment, which does not count.
    const auto deadline = [&](const QString &type, const QString &date, const QString &status, const QString &priority,
                              qint64 employment) {
        add_deadline(employee_id, {{u"deadline_type"_s, type}, {u"expiration_date"_s, date}, {u"status"_s, status},
                                   {u"priority"_s, priority}, {u"employment_record_id"_s, employment}});
    };
    deadline(u"Патент"_s, u"2024-03-01"_s, u"истек"_s, u"критический"_s, active_employment_id);
    // Has no date, so the overview names it as expired without one.
    deadline(u"Миграционный учет"_s, QString(), u"истек"_s, u"критический"_s, active_employment_id);
    // The third signal and the last one spelled out in the overview; the two critical rows after
    // it are only counted.
    deadline(u"Паспорт"_s, u"2024-03-09"_s, u"активно"_s, u"критический"_s, active_employment_id);
    // A row without a type still counts among the three critical ones.
    deadline(QString(), u"2024-03-10"_s, u"активно"_s, u"критический"_s, active_employment_id);
    deadline(u"РВП"_s, u"2024-03-11"_s, u"активно"_s, u"критический"_s, active_employment_id);
    // If this row were counted, the overview would start with three overdue deadlines instead of
    // two.
    deadline(u"Чужой"_s, u"2024-03-02"_s, u"истек"_s, u"критический"_s, ended_employment_id);

    // The blanks show that the template is recognised by its trimmed name, while template_name in
    // the context keeps the text as passed.
    const QString name = u"  "_s + DocumentContextService::MIGRATION_CONTROL_SUMMARY_TEMPLATE_NAME + u" "_s;
    const BuiltDocumentContext built = DocumentContextService().build_context(name, employee_id);
    // The 92 common keys are followed by 27 summary keys, which makes 119.
    ASSERT_EQ(built.context.size(), 119);
    // The summary keys come after the common ones, so positions of the common keys are the same
    // for either kind of template.
    EXPECT_EQ(built.context.keys().mid(92), DocumentContextService::MIGRATION_SUMMARY_KEYS);
    ASSERT_TRUE(built.records.employment);
    EXPECT_EQ(record_id(*built.records.employment, u"id"_s), active_employment_id);
    expect_values(built.context, {
        {u"template_name"_s, name},
        {u"position"_s, u"Повар"_s},
        {u"salary"_s, u"800"_s},
        {u"migration_summary_employer_label"_s, u"ООО «Ромашка»"_s},
        {u"migration_summary_location_label"_s, u"Кафе на Ленина"_s},
        {u"migration_summary_employment_label"_s, u"Повар | трудовой | 10.01.2023 | активно"_s},
        {u"inn_presence_label"_s, u"Нет"_s},
        {u"inn_value_label"_s, u"Не указан"_s},
        {u"inn_verification_status_label"_s, u"Не проверен"_s},
        {u"inn_verification_mode_label"_s, u"Не указан"_s},
        {u"inn_verification_verified_at_label"_s, u"Не проверялся"_s},
        {u"inn_verification_comment"_s,
         u"ИНН в карточке не заполнен. Документ ФНС по ИНН: документ по инн отсутствует."_s},
        {u"rkl_verification_status_label"_s, u"Не проверен"_s},
        {u"rkl_verification_evidence_label"_s, u"Нет"_s},
        {u"rkl_verification_recheck_label"_s, u"Нет"_s},
        {u"patent_verification_status_label"_s, u"Не проверен"_s},
        {u"migration_summary_deadlines_overview"_s,
         // In the deadlines' own order: rows without a date first.
         u"Просрочено: 2. Критичных сроков: 3. Ключевые сигналы: Миграционный учет: истёк; "
         u"Патент: истёк 01.03.2024; Паспорт: до 09.03.2024."_s},
        {u"migration_summary_operational_status"_s, u"Критичные проблемы"_s},
    });
    // The conclusion opens with the status; the rest of its wording is left open.
    EXPECT_TRUE(built.context.value(u"migration_summary_operational_conclusion"_s)
                    .startsWith(u"Критичные проблемы: "_s));
}

TEST_F(DocumentContextServiceTest, SummaryOfAnEmployeeWithoutPatentOrEmployment) {
    // Overrides two fields of an otherwise complete employee and adds no employment for the new
    // row.
    const qint64 plain = add_employee(complete_employee({{u"legal_status"_s, u"ВНЖ"_s}, {u"inn"_s, u"7707083893"_s}}));
    const DocumentContext c =
        DocumentContextService()
            .build_context(DocumentContextService::MIGRATION_CONTROL_SUMMARY_TEMPLATE_NAME, plain)
            .context;
    // Missing employment gives explanatory labels instead of empty ones. The patent is reported as
    // not required, where the employee of the test above got Не проверен.
    expect_values(c, {
        {u"migration_summary_employer_label"_s, u"Не указан"_s},
        {u"migration_summary_location_label"_s, u"Не указана"_s},
        {u"migration_summary_employment_label"_s, u"Нет данных о трудоустройстве"_s},
        {u"inn_presence_label"_s, u"Есть"_s},
        {u"patent_verification_status_label"_s, u"Не требуется"_s},
        {u"patent_verification_mode_label"_s, u"Не применяется"_s},
        {u"patent_verification_recheck_label"_s, u"Нет"_s},
        {u"patent_verification_evidence_label"_s, u"Не требуется"_s},
        {u"patent_verification_comment"_s, u"Основание работы сотрудника не связано с патентом."_s},
        {u"migration_summary_patent_expiration_label"_s, u"Не требуется"_s},
        {u"migration_summary_patent_risk_label"_s, u"Патентный риск не актуален"_s},
        {u"migration_summary_deadlines_overview"_s, u"Просроченных и критичных сроков нет."_s},
    });
}

TEST(PlaceholderCatalogTest, NinetyTwoRowsOfTheContextKeysInFiveGroups) {
    ASSERT_EQ(PLACEHOLDER_CATALOG.size(), 92);
    QStringList catalogue_keys;
    QMap<QString, int> per_group;
    QStringList groups_seen;
    // A group is noted whenever it differs from the one before, so a group split into two runs
    // would appear twice and fail the comparison with the expected order.
    for (const PlaceholderCatalogEntry &e : PLACEHOLDER_CATALOG) {
        catalogue_keys << e.key;
        ++per_group[e.group];
        if (groups_seen.isEmpty() || groups_seen.last() != e.group)
            groups_seen << e.group;
    }
    EXPECT_EQ(groups_seen, PLACEHOLDER_GROUP_ORDER) << "each group's entries stand together, in order";
    // The five counts add up to 92, which leaves no entry outside these groups.
    EXPECT_EQ(per_group.value(u"Работник"_s), 44);
    EXPECT_EQ(per_group.value(u"Работодатель"_s), 27);
    EXPECT_EQ(per_group.value(u"Точка"_s), 3);
    EXPECT_EQ(per_group.value(u"Трудоустройство"_s), 9);
    EXPECT_EQ(per_group.value(u"Системные"_s), 9);
    // Sorted copies are compared because the two orders may differ. Duplicates survive sorting, so
    // a repeated key is found too.
    QStringList sorted_catalogue = catalogue_keys, sorted_context = DocumentContextService::CONTEXT_KEYS;
    sorted_catalogue.sort();
    sorted_context.sort();
    EXPECT_EQ(sorted_catalogue, sorted_context);
    EXPECT_EQ(catalogue_keys.indexOf(u"employer_okved"_s) + 1, catalogue_keys.indexOf(u"employer_address"_s));
    // The first four groups hold 44 + 27 + 3 + 9 = 83 entries, so index 83 starts the last group,
    // whose nine keys are fixed here in order.
    EXPECT_EQ(catalogue_keys.mid(83), (QStringList{u"today"_s, u"current_date"_s, u"template_name"_s,
                                                   u"recipient_name"_s, u"territorial_mvd_body_name"_s,
                                                   u"recipient_address"_s, u"appendix_field_number"_s,
                                                   u"appendix_field_name"_s, u"appendix_extra_text"_s}));
}

TEST(PlaceholderCatalogTest, RowsTakeExampleValuesFromAContext) {
    // Without a context the rows are still complete; only their example values are empty.
    const QList<PlaceholderRow> empty = PlaceholderCatalogService().build_rows();
    ASSERT_EQ(empty.size(), 92);
    EXPECT_TRUE(std::all_of(empty.begin(), empty.end(), [](const PlaceholderRow &r) { return r.example_value.isEmpty(); }));

    DocumentContext context;
    context.insert(u"employee_full_name"_s, u"Иванов Иван"_s);
    // A summary key has no row in the catalogue. The size check below shows that it adds none.
    context.insert(u"migration_summary_employer_label"_s, u"ООО"_s);
    const QList<PlaceholderRow> rows = PlaceholderCatalogService().build_rows(context);
    ASSERT_EQ(rows.size(), 92);
    EXPECT_EQ(rows[3], (PlaceholderRow{u"Работник"_s, u"{{employee_full_name}}"_s, u"employee_full_name"_s,
                                       u"Полное ФИО работника"_s, u"Иванов Иван"_s}));
    // Returns a copy of the row. The search result is dereferenced at once, so the key must be one
    // from the catalogue.
    const auto row_of = [&](const QString &key) {
        return *std::find_if(rows.begin(), rows.end(), [&](const PlaceholderRow &r) { return r.key == key; });
    };
    EXPECT_EQ(row_of(u"sender_name"_s).group, u"Работодатель"_s);
    EXPECT_EQ(row_of(u"territorial_mvd_body_name"_s).group, u"Системные"_s);
}

} // namespace
