/*
 * Checks the readiness reports of official document forms and packets: which data are missing, in
 * what order and group, and the exact status, tone and message texts the user reads. Each test
 * passes a template code or packet profile, with ids from the database fixture, to one const
 * service and compares the returned report field by field. The spreadsheet runtime probe is shared
 * static state, so the fixture replaces it with a fixed "missing" answer before a test and clears
 * it afterwards. Forms that need LibreOffice are refused under that answer, while the others go on
 * to the data check.
 */
#include "services/official_document_precheck_service.h"

#include "services/document_test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class OfficialDocumentPrecheckServiceTest : public DocumentDatabaseTest {
protected:
    void SetUp() override {
        DocumentDatabaseTest::SetUp();
        ExcelRuntimeService::reset_for_tests();
        // A fixed answer makes the results the same on machines with and without LibreOffice. The
        // text given here comes back as the first detail line of the packet refusal.
        ExcelRuntimeService::set_probe_for_tests(
            [] { return ExcelRuntimeReport::unavailable(SpreadsheetProbeFailure::Missing, u"нет LibreOffice"_s); });
    }
    void TearDown() override {
        // The empty function takes the stub out before the base class tears down, so a later test
        // in the same process does not inherit it.
        ExcelRuntimeService::set_probe_for_tests({});
        ExcelRuntimeService::reset_for_tests();
        DocumentDatabaseTest::TearDown();
    }

    // The employer with every datum an employer notification asks for.
    void complete_employer() {
        EmployerRepository repository;
        // The optional is dereferenced unchecked, so the base fixture must have created the
        // employer. The record is read first and written back with one field added, which returns
        // the other fields as they were read.
        Record employer = *repository.get_by_id(employer_id);
        employer.insert(u"actual_address"_s, u"г. Москва, ул. Тверская, 1"_s);
        repository.update(employer_id, employer);
    }

    // Keeps the order of missing_items, so a comparison with a list checks the order as well as
    // the content.
    static QStringList labels(const PrecheckReport &r) {
        QStringList out;
        for (const MissingItem &item : r.missing_items)
            out << item.label;
        return out;
    }
    // Takes the name of each group in report order and leaves out the items behind it.
    static QStringList groups(const PrecheckReport &r) {
        QStringList out;
        for (const auto &g : r.missing_by_group)
            out << g.first;
        return out;
    }

    const OfficialDocumentPrecheckService service;
};

TEST_F(OfficialDocumentPrecheckServiceTest, NothingChosenForTheHireNotification) {
    const PrecheckReport r = service.get_template_report(u"hire_notification_employer"_s);
    EXPECT_FALSE(r.is_ready);
    EXPECT_EQ(r.status_label, u"Нужны данные"_s);
    EXPECT_EQ(r.status_tone, u"danger"_s);
    EXPECT_EQ(r.summary_text, u"Не хватает обязательных данных для официальной формы"_s);
    EXPECT_EQ(r.title, u"Уведомление о заключении договора с иностранным гражданином"_s);
    EXPECT_EQ(r.template_code, u"hire_notification_employer"_s);
    // Three prompts to choose a worker, an employer and an employment come first, then 36 single
    // fields, 39 items in all.
    ASSERT_EQ(r.missing_items.size(), 3 + 36);
    EXPECT_EQ(labels(r).mid(0, 3), (QStringList{u"Выберите работника или трудоустройство с работником"_s,
                                                u"Выберите работодателя или трудоустройство с работодателем"_s,
                                                u"Выберите трудоустройство или заполните его реквизиты"_s}));
    // With nothing chosen no group is complete, so the report shows the whole group order.
    EXPECT_EQ(groups(r), OfficialDocumentPrecheckService::GROUP_ORDER);
    // The message sorts items by group, unlike missing_items: the worker's surname follows the
    // worker prompt directly here, while in the flat list the employer prompt comes second.
    EXPECT_TRUE(r.message.startsWith(u"Для формирования шаблона «Уведомление о заключении договора с иностранным "
                                     u"гражданином» не хватает обязательных данных.\n\nРаботник:\n- Выберите "
                                     u"работника или трудоустройство с работником\n- Фамилия работника\n"_s))
        << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(u"\n\nРаботодатель:\n- Выберите работодателя"_s));
    EXPECT_TRUE(r.message.endsWith(u"\n- Кем выдан паспорт представителя"_s));
    EXPECT_FALSE(r.resolved_employee_id);
}

TEST_F(OfficialDocumentPrecheckServiceTest, SignerStandsInForTheRepresentativeButNotForHisPapers) {
    // The address is filled first so that the representative's papers are the one group left with
    // gaps.
    complete_employer();
    // No employer or location id is passed. The employer id checked below is resolved from the ids
    // that were given.
    const PrecheckReport r =
        service.get_template_report(u"hire_notification_employer"_s, employee_id, std::nullopt, std::nullopt,
                                    active_employment_id);
    // What remains are fields, with no prompt to choose a worker, employer or employment, and the
    // status is the warning one. The reports in this suite that still hold such a prompt and check
    // the status get the danger one.
    EXPECT_EQ(r.status_label, u"Частично готово"_s);
    EXPECT_EQ(r.status_tone, u"warning"_s);
    EXPECT_EQ(r.summary_text, u"Есть обязательные поля, которые нужно дозаполнить"_s);
    EXPECT_EQ(groups(r), QStringList{u"Подача/представитель"_s});
    EXPECT_EQ(labels(r), (QStringList{u"Номер доверенности"_s, u"Дата доверенности"_s,
                                      u"Серия паспорта представителя"_s, u"Номер паспорта представителя"_s,
                                      u"Дата выдачи паспорта представителя"_s,
                                      u"Кем выдан паспорт представителя"_s}));
    EXPECT_EQ(r.resolved_employee_id, employee_id);
    EXPECT_EQ(r.resolved_employer_id, employer_id);
    EXPECT_EQ(r.resolved_employment_id, active_employment_id);
    // The context already carries a name for the representative, so no name item is listed. His
    // power of attorney and passport have no such substitute and make up the six items above.
    EXPECT_EQ(r.context.value(u"representative_name"_s), u"Петров Пётр Петрович"_s);
    // The entities can be absent, as in the report for the plain contract form below, so the
    // pointer is tested before its member is read.
    ASSERT_TRUE(r.entities && r.entities->employment);
}

TEST_F(OfficialDocumentPrecheckServiceTest, WhatEachFormAsksForAndWhereTheEmployerComesFrom) {
    // The appendices require no employment field; the patent worker form requires the position.
    const PrecheckReport appendix = service.get_template_report(u"patent_activity_notification_appendix"_s, employee_id);
    EXPECT_EQ(appendix.status_label, u"Готово"_s);
    EXPECT_EQ(appendix.status_tone, u"success"_s);
    EXPECT_EQ(appendix.summary_text, u"Все обязательные данные заполнены"_s);
    EXPECT_TRUE(appendix.message.isEmpty());

    // This form is a workbook, yet the missing runtime does not refuse it: it reaches the data
    // check under the same stub.
    const PrecheckReport worker = service.get_template_report(u"patent_activity_notification_worker"_s, employee_id);
    EXPECT_EQ(worker.status_label, u"Нужны данные"_s);
    EXPECT_EQ(labels(worker), (QStringList{u"Выберите трудоустройство или заполните его реквизиты"_s,
                                           u"Должность / профессия"_s}));

    // A location whose default employer fills the employer.
    const PrecheckReport by_location =
        service.get_template_report(u"notification_appendix"_s, employee_id, std::nullopt, location_id);
    // The second id is left empty, so the employer can come from the location. That employer has
    // neither number on record, which gives the two labels below.
    EXPECT_EQ(by_location.resolved_employer_id, other_employer_id);
    EXPECT_EQ(by_location.resolved_location_id, location_id);
    EXPECT_EQ(labels(by_location), (QStringList{u"ИНН работодателя"_s, u"ОГРН / ОГРНИП"_s}));

    // A code outside the official forms needs no check: it is ready at once, its code serves as
    // the title, and no entities are loaded.
    const PrecheckReport plain = service.get_template_report(u"labor_contract_foreign_worker"_s, employee_id);
    EXPECT_TRUE(plain.is_ready);
    EXPECT_EQ(plain.status_label, u"—"_s);
    EXPECT_EQ(plain.status_tone, QString());
    EXPECT_EQ(plain.summary_text, u"Проверка не требуется"_s);
    EXPECT_EQ(plain.title, u"labor_contract_foreign_worker"_s);
    EXPECT_FALSE(plain.entities);
}

TEST_F(OfficialDocumentPrecheckServiceTest, ExcelUnavailableRefusesBeforeAnyDataIsLookedAt) {
    // No ids are passed, so a data check would have listed missing items. The empty list below
    // shows that the runtime is asked first.
    const PrecheckReport single = service.get_template_report(u"termination_notification_employer"_s);
    EXPECT_FALSE(single.is_ready);
    EXPECT_EQ(single.status_label, u"Недоступно"_s);
    EXPECT_EQ(single.status_tone, u"danger"_s);
    EXPECT_EQ(single.summary_text, u"Для генерации нужен LibreOffice (soffice)"_s);
    // Reads the same stubbed probe, so the expected text is built from the very report the service
    // saw.
    const ExcelRuntimeReport missing = ExcelRuntimeService().get_report();
    EXPECT_EQ(single.message, ExcelRuntimeService::build_unavailable_message(
                                  u"Уведомление о прекращении договора с иностранным гражданином"_s, missing));
    EXPECT_TRUE(single.missing_items.isEmpty());

    const QStringList codes{u"termination_notification_employer"_s, u"notification_appendix"_s};
    const PrecheckReport packet =
        service.get_packet_report(u"employer_termination_notification_packet"_s, codes, employee_id);
    EXPECT_EQ(packet.status_label, u"Недоступно"_s);
    EXPECT_EQ(packet.title, u"Уведомление работодателя о прекращении"_s);
    EXPECT_EQ(packet.profile_code, u"employer_termination_notification_packet"_s);
    // Both codes stay in the report although the message names just the termination form, the one
    // that needs LibreOffice.
    EXPECT_EQ(packet.template_codes, codes);
    EXPECT_EQ(packet.summary_text, u"Для части официальных шаблонов нужен LibreOffice (soffice)"_s);
    EXPECT_EQ(packet.message,
              u"В выбранный пакет входят официальные шаблоны, для которых нужен LibreOffice (soffice):\n"
              u"- Уведомление о прекращении договора с иностранным гражданином\n\n"
              u"нет LibreOffice\nУстановите LibreOffice или добавьте папку с программой soffice в переменную окружения "
              u"PATH, затем перезапустите программу."_s);

    // The hire form is a DOCX, so the missing runtime does not stop it and the answer is about
    // data again.
    EXPECT_EQ(service.get_template_report(u"hire_notification_employer"_s).status_label, u"Нужны данные"_s);
}

TEST_F(OfficialDocumentPrecheckServiceTest, PacketReports) {
    // None of these three forms is an official one, so the packet is ready without a check, but it
    // still carries its profile code and mode.
    const PrecheckReport postal = service.get_packet_report(
        u"postal_packet"_s, {u"postal_inventory_f107"_s, u"postal_cover_sheet"_s, u"stitched_label"_s}, employee_id);
    EXPECT_TRUE(postal.is_ready);
    EXPECT_EQ(postal.status_label, u"—"_s);
    EXPECT_EQ(postal.summary_text, u"Проверка не требуется"_s);
    EXPECT_EQ(postal.mode, u"packet"_s);
    EXPECT_EQ(postal.profile_code, u"postal_packet"_s);

    // An empty selection does not switch the check off for this profile: with an employee it is
    // ready, and without one it asks for data.
    const PrecheckReport none_ticked = service.get_packet_report(u"patent_notification_packet"_s, {}, employee_id);
    EXPECT_EQ(none_ticked.status_label, u"Готово"_s);
    EXPECT_EQ(none_ticked.title, u"Уведомление по патенту"_s);
    EXPECT_EQ(service.get_packet_report(u"patent_notification_packet"_s, {}).status_label, u"Нужны данные"_s);

    // The union of the ticked forms' lists, each key once.
    const PrecheckReport both = service.get_packet_report(
        u"patent_notification_packet"_s,
        {u"patent_activity_notification_appendix"_s, u"labor_contract_foreign_worker"_s,
         u"patent_activity_notification_worker"_s},
        employee_id);
    // The labor contract is dropped because it has no check, and the two remaining codes keep the
    // order they were ticked in.
    EXPECT_EQ(both.template_codes,
              (QStringList{u"patent_activity_notification_appendix"_s, u"patent_activity_notification_worker"_s}));
    // The appendix adds nothing for this employee, so the union equals the worker form's own two
    // items.
    EXPECT_EQ(labels(both), (QStringList{u"Выберите трудоустройство или заполните его реквизиты"_s,
                                         u"Должность / профессия"_s}));
    EXPECT_TRUE(both.message.startsWith(
        u"Для формирования пакета «Уведомление по патенту» не хватает обязательных данных.\n\nТрудоустройство:\n"_s));
    // A packet covers several forms, so its record yields an invalid value under the key for a
    // single template code.
    EXPECT_EQ(both.to_record().value(u"template_code"_s), QVariant());
}

} // namespace
