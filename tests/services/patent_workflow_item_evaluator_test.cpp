/*
 * Checks how a workflow item is judged: its readiness, automatic status, problem text, linked
 * document and due date. Most tests store rows and then go through evaluate(), which finds the
 * item's definition, builds a bundle of related records from storage and passes both to
 * evaluate_item(). The rules that need only the bundle are fed hand-made bundles instead, and the
 * last test looks at build_bundle() by itself. The base fixture supplies the worker, employers and
 * employments whose ids the tests share. In the template test the steps build on each other,
 * because documents, deadlines and files added by one step are still there for the next.
 */
#include "services/patent_workflow_item_evaluator.h"

#include "services/patent_workflow_test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace patent_workflow;

namespace {

// Searches the definitions of the given type for the code and returns a copy of the match. A code
// that is not listed gets a stand-alone definition with the code in its first two fields, an empty
// string and 1, so a test can also ask about an item the type does not know.
WorkflowItemDefinition definition_of(const QString &type, const QString &code) {
    for (const WorkflowItemDefinition &d : workflow_item_definitions(type))
        if (d.item_code == code)
            return d;
    return {code, code, QString(), 1};
}

// The fields are filled by position in the tables: readiness, status, text. A {} in the last place
// is a null QString, which Qt compares equal to an empty one, so it means that no problem text is
// expected.
struct Expected {
    QString readiness, status, text;
};

// Uses EXPECT rather than ASSERT, so one failing case shows all its differences and the remaining
// cases still run. Failures are reported at these lines, not at the table row, which is why the
// case name has to be printed with them.
void expect_state(const WorkflowItemState &s, const Expected &e, const char *name) {
    EXPECT_EQ(s.readiness_status, e.readiness) << name;
    EXPECT_EQ(s.auto_item_status, e.status) << name;
    EXPECT_EQ(s.problem_text, e.text) << name;
}

} // namespace

class PatentWorkflowItemEvaluatorTest : public PatentWorkflowTest {
protected:
    // Built anew for each test, since googletest constructs a fresh fixture object every time, and
    // after the base fixture, whose constructor runs first.
    const PatentWorkflowItemEvaluator evaluator;

    // The bundle is rebuilt from storage on every call, so rows added between two calls are
    // visible to the second one. The template test relies on this when it evaluates the same item
    // before and after adding a document.
    WorkflowItemState evaluate(const QString &type, const QString &code, const QVariantMap &workflow) const {
        return evaluator.evaluate_item(definition_of(type, code), workflow, evaluator.build_bundle(workflow));
    }
    QVariantMap hire_workflow() const {
        return workflow_record(TYPE_HIRE, employee_id, employer_id, active_employment_id);
    }
};

TEST_F(PatentWorkflowItemEvaluatorTest, CardsAndEmployment) {
    // Every field the card asks for is filled except the basis of authority, which holds two
    // spaces. The item still reports that field as lacking, so a value of blanks counts as not
    // filled.
    const qint64 complete_employer = EmployerRepository().create({
        {u"status"_s, u"активен"_s},
        {u"full_name"_s, u"ООО «Василёк»"_s},
        {u"inn"_s, u"7707083893"_s},
        {u"ogrn_or_ogrnip"_s, u"1027700132195"_s},
        {u"registration_address"_s, u"г. Москва"_s},
        {u"phone"_s, u"+7 495 111-11-11"_s},
        {u"okved"_s, u"56.10"_s},
        {u"territorial_mvd_body_name"_s, u"ГУ МВД"_s},
        {u"representative_name"_s, u"Сидоров С. С."_s},
        {u"representative_position"_s, u"Менеджер"_s},
        {u"representative_authority_basis"_s, u"  "_s},
    });
    // Only the status is set, and the card is still expected to be MISSING rather than PARTIAL: a
    // status alone does not count as filled data.
    const qint64 bare_employee = add_employee({{u"status"_s, u"Активный"_s}});
    struct Case {
        const char *name;
        QString code;
        QVariantMap workflow;
        Expected expected;
    };
    // The pattern for cards and employment: nothing usable gives MISSING with NOT_STARTED, some
    // fields give PARTIAL with PREPARED and a text listing the absent ones, and a full record
    // gives READY with no text. The fixture's employer lacks four fields and complete_employer
    // one, so the two texts differ only in the length of that list. An unknown code falls outside
    // the pattern: PARTIAL with NOT_STARTED and no text.
    const Case cases[] = {
        {"complete worker", u"employee_card_filled"_s, hire_workflow(), {ITEM_READY, ITEM_STATUS_PREPARED, {}}},
        {"worker with nothing filled",
         u"employee_card_filled"_s,
         workflow_record(TYPE_HIRE, bare_employee, QVariant(), QVariant()),
         {ITEM_MISSING, ITEM_STATUS_NOT_STARTED, u"Карточка работника заполнена: заполните основные данные."_s}},
        {"employer lacking the body and the representative",
         u"employer_card_filled"_s,
         hire_workflow(),
         {ITEM_PARTIAL, ITEM_STATUS_PREPARED,
          u"Карточка работодателя заполнена: не хватает полей — территориальный орган МВД, ФИО представителя, "
          u"должность представителя, основание полномочий представителя."_s}},
        {"employer lacking only the basis of authority",
         u"employer_card_filled"_s,
         workflow_record(TYPE_HIRE, employee_id, complete_employer, QVariant()),
         {ITEM_PARTIAL, ITEM_STATUS_PREPARED,
          u"Карточка работодателя заполнена: не хватает полей — основание полномочий представителя."_s}},
        {"employment complete", u"employment_created"_s, hire_workflow(), {ITEM_READY, ITEM_STATUS_PREPARED, {}}},
        {"no employment",
         u"employment_created"_s,
         workflow_record(TYPE_HIRE, employee_id, employer_id, QVariant()),
         {ITEM_MISSING, ITEM_STATUS_NOT_STARTED, u"Трудоустройство создано: запись не выбрана."_s}},
        {"an employment without type",
         u"employment_created"_s,
         workflow_record(TYPE_HIRE, employee_id, employer_id, ended_employment_id),
         {ITEM_PARTIAL, ITEM_STATUS_PREPARED, u"Трудоустройство создано: не хватает полей — вид договора."_s}},
        {"an unknown code", u"gone_code"_s, hire_workflow(), {ITEM_PARTIAL, ITEM_STATUS_NOT_STARTED, {}}},
    };
    for (const Case &c : cases)
        expect_state(evaluate(TYPE_HIRE, c.code, c.workflow), c.expected, c.name);
}

TEST_F(PatentWorkflowItemEvaluatorTest, Checks) {
    const qint64 checked = add_employee(complete_employee({{u"inn"_s, u"7707083893"_s},
                                                           {u"patent_series"_s, u"77"_s},
                                                           {u"patent_number"_s, u"1234567890"_s}}));
    add_check(checked, FIELD_INN, STATUS_CONFIRMED, {});
    // The explicit time in 2023 makes this check out of date, so the patent item ends PARTIAL with
    // a text saying so. The other two checks pass no time and count as current.
    add_check(checked, FIELD_PATENT_NUMBER, STATUS_NOT_FOUND, {}, u"2023-01-01T10:00:00"_s);
    // For this register a confirmed result means that the worker was found in it, yet the item is
    // expected to be READY and DONE. The item asks whether a current check exists, not what the
    // check found.
    add_check(checked, FIELD_RKL_CHECK, STATUS_CONFIRMED, {});
    const QVariantMap with_checks = workflow_record(TYPE_HIRE, checked, QVariant(), QVariant());
    // No worker has the id 999. The expected text is that no worker is chosen, so an id whose row
    // does not exist is treated like an absent one, not like a worker without checks.
    const QVariantMap gone_worker = workflow_record(TYPE_HIRE, 999, QVariant(), QVariant());
    struct Case {
        const char *name;
        QString code;
        QVariantMap workflow;
        Expected expected;
    };
    // The worker of hire_workflow() has no patent check at all and gives MISSING, while the worker
    // in with_checks has an old one and gives PARTIAL. The two texts keep these situations apart
    // for the user.
    const Case cases[] = {
        {"no worker row", u"inn_verification"_s, gone_worker,
         {ITEM_MISSING, ITEM_STATUS_NOT_STARTED, u"Проверка ИНН: не выбран работник."_s}},
        {"no check", u"patent_verification"_s, hire_workflow(),
         {ITEM_MISSING, ITEM_STATUS_NOT_STARTED, u"Проверка патента: нет актуальной проверки."_s}},
        {"current check", u"inn_verification"_s, with_checks, {ITEM_READY, ITEM_STATUS_DONE, {}}},
        {"found in the register still makes the item ready", u"rkl_verification"_s, with_checks,
         {ITEM_READY, ITEM_STATUS_DONE, {}}},
        {"an old patent check", u"patent_verification"_s, with_checks,
         {ITEM_PARTIAL, ITEM_STATUS_PREPARED, u"Проверка патента: проверка устарела."_s}},
    };
    for (const Case &c : cases)
        expect_state(evaluate(TYPE_HIRE, c.code, c.workflow), c.expected, c.name);
}

TEST_F(PatentWorkflowItemEvaluatorTest, TemplatesWithTheirDocumentsAndDueDates) {
    // Comes before any template is resolved, because the steps below work with real files: one
    // template is deleted from disk and official sources are written.
    evaluator.document_service.storage_service.ensure_storage_ready();
    const QVariantMap hire = hire_workflow();

    // A questionnaire needs no readiness check: ready with a document, partial without.
    expect_state(evaluate(TYPE_HIRE, u"employee_questionnaire"_s, hire),
                 {ITEM_PARTIAL, ITEM_STATUS_NOT_STARTED,
                  u"Анкета работника: данные готовы, документ еще не сформирован."_s},
                 "questionnaire without document");
    // Three documents with the same template compete. The one of 5 March is the latest of all but
    // belongs to another employer and has no employment, so the expected link is the one of 2
    // March. Choosing by time alone would pick the wrong document.
    add_document(u"employee_questionnaire"_s, employee_id, employer_id, active_employment_id, u"2024-03-01T09:00:00"_s);
    const qint64 newest = add_document(u"employee_questionnaire"_s, employee_id, employer_id, active_employment_id,
                                       u"2024-03-02T09:00:00"_s, u"exports/Анкета.docx"_s);
    add_document(u"employee_questionnaire"_s, employee_id, other_employer_id, QVariant(), u"2024-03-05T09:00:00"_s);
    const WorkflowItemState linked = evaluate(TYPE_HIRE, u"employee_questionnaire"_s, hire);
    expect_state(linked, {ITEM_READY, ITEM_STATUS_PREPARED, {}}, "questionnaire with document");
    EXPECT_EQ(linked.generated_document_id, newest) << "the newest document of this worker, employer and employment";
    EXPECT_EQ(linked.generated_file_path, u"exports/Анкета.docx"_s);
    EXPECT_EQ(linked.generated_document_name, u"Документ employee_questionnaire"_s);

    // A template whose file has gone is the item's text, with the resolution's own lines.
    const ResolvedTemplate checklist = evaluator.document_service.resolve_template(u"employee_document_checklist"_s);
    // The path was resolved while the file still existed, because the expected text below quotes
    // it. ASSERT stops the test if the file cannot be deleted, since the later expectation would
    // then describe a state that was not reached.
    ASSERT_TRUE(QFile::remove(checklist.resolved_path));
    const WorkflowItemState missing_file = evaluate(TYPE_HIRE, u"employee_document_checklist"_s, hire);
    expect_state(missing_file,
                 {ITEM_MISSING, ITEM_STATUS_NOT_STARTED,
                  u"Чек-лист документов: Файл шаблона не найден:\n"_s + checklist.resolved_path},
                 "checklist file gone");

    // An official form that was never installed.
    const WorkflowItemState no_source = evaluate(TYPE_HIRE, u"hire_notification_employer"_s, hire);
    // Only the start of the text is compared, up to the line break after the heading; the rest of
    // it is printed if the check fails.
    EXPECT_EQ(no_source.readiness_status, ITEM_MISSING);
    EXPECT_TRUE(no_source.problem_text.startsWith(
        u"Уведомление работодателя о приеме: Файл официального источника не найден:\n"_s))
        << no_source.problem_text.toStdString();
    EXPECT_EQ(no_source.due_date, QString()) << "a template that cannot be resolved gets no due date";

    // Due dates: the earliest deadline of the item's type; the appendix follows the workflow type.
    write_official_source(u"notification_appendix"_s);
    // Both sources have to be in place before the due dates are checked, because an item whose
    // template cannot be resolved has an empty due date whatever deadlines are stored.
    write_official_source(u"termination_notification_employer"_s);
    add_deadline(employee_id, {{u"deadline_type"_s, u"Уведомление о приеме"_s},
                               {u"expiration_date"_s, in_days(20)},
                               {u"employment_record_id"_s, active_employment_id}});
    // Stored after the 20-day deadline of the same type and employment, yet it is the one
    // expected, so the order of insertion does not decide. For the hire workflow the result is
    // in_days(5).
    add_deadline(employee_id, {{u"deadline_type"_s, u"Уведомление о приеме"_s},
                               {u"expiration_date"_s, in_days(5)},
                               {u"employment_record_id"_s, active_employment_id}});
    add_deadline(employee_id, {{u"deadline_type"_s, u"Уведомление о прекращении"_s},
                               {u"expiration_date"_s, in_days(9)},
                               {u"employment_record_id"_s, active_employment_id}});
    // This is the nearest termination deadline, one day away, but it hangs on the ended
    // employment. The workflow refers to the active one, so the answer stays in_days(9) instead of
    // in_days(1).
    add_deadline(employee_id, {{u"deadline_type"_s, u"Уведомление о прекращении"_s},
                               {u"expiration_date"_s, in_days(1)},
                               {u"employment_record_id"_s, ended_employment_id}});
    const QVariantMap termination = workflow_record(TYPE_TERMINATION, employee_id, employer_id, active_employment_id);
    EXPECT_EQ(evaluate(TYPE_HIRE, u"notification_appendix"_s, hire).due_date, in_days(5));
    EXPECT_EQ(evaluate(TYPE_TERMINATION, u"notification_appendix"_s, termination).due_date, in_days(9))
        << "only the workflow's own employment";
    // The same worker now has four deadlines, but none of their types belongs to the
    // questionnaire, so its due date stays empty.
    EXPECT_EQ(evaluate(TYPE_HIRE, u"employee_questionnaire"_s, hire).due_date, QString());

    // Without a spreadsheet program the termination notice cannot be made.
    const WorkflowItemState no_excel = evaluate(TYPE_TERMINATION, u"termination_notification_employer"_s, termination);
    // Unlike the other template problems, this text stands without the item's title in front.
    expect_state(no_excel, {ITEM_MISSING, ITEM_STATUS_NOT_STARTED, u"Для генерации нужен LibreOffice (soffice)"_s},
                 "termination notice without Excel");
    // A missing program does not remove the due date, because the template itself was resolved.
    // This differs from the official form above, whose source was absent.
    EXPECT_EQ(no_excel.due_date, in_days(9));
    const qint64 notice = add_document(u"termination_notification_employer"_s, employee_id, employer_id,
                                       active_employment_id, u"2024-03-03T09:00:00"_s);
    // The stored document raises the readiness from MISSING to PARTIAL and is linked by its id,
    // but the status stays NOT_STARTED and the text still names the missing program. An existing
    // document therefore does not hide that a new one cannot be made.
    const WorkflowItemState kept_document =
        evaluate(TYPE_TERMINATION, u"termination_notification_employer"_s, termination);
    expect_state(kept_document,
                 {ITEM_PARTIAL, ITEM_STATUS_NOT_STARTED, u"Для генерации нужен LibreOffice (soffice)"_s},
                 "not ready, but a document exists");
    EXPECT_EQ(kept_document.generated_document_id, notice);

    // With it, the data decide: this employer lacks the territorial body and the representative.
    set_excel(true);
    const WorkflowItemState with_excel =
        evaluate(TYPE_TERMINATION, u"termination_notification_employer"_s, termination);
    // The wording is not fixed here. It is enough that the item is PARTIAL with some text, and
    // that this text is no longer the one about the missing program.
    EXPECT_EQ(with_excel.readiness_status, ITEM_PARTIAL);
    EXPECT_FALSE(with_excel.problem_text.isEmpty());
    EXPECT_NE(with_excel.problem_text, no_excel.problem_text);
}

TEST_F(PatentWorkflowItemEvaluatorTest, RulesOverTheBundle) {
    // Puts the code in both template_version and document_type, so the record reads the same
    // whichever of the two fields a rule looks at.
    const auto document = [](qint64 id, const QString &code) {
        return Record{{u"id"_s, id}, {u"template_version"_s, code}, {u"document_type"_s, code},
                      {u"file_path"_s, u"exports/"_s + code}};
    };
    // The id is raised before use, so documents are numbered from 11 in the order of the codes.
    // With the three postal codes the inventory gets 11, the cover sheet 12 and the label 13,
    // which is where the 11 in the table comes from.
    const auto bundle_with = [&](const QStringList &codes) {
        WorkflowBundle b;
        qint64 id = 10;
        for (const QString &code : codes)
            b.latest_by_template.insert(code, document(++id, code));
        return b;
    };
    WorkflowBundle photos;
    photos.attachment_summary.attachments_count = 2;
    photos.attachment_summary.primary_photo_count = 1;
    WorkflowBundle no_photo;
    no_photo.attachment_summary.attachments_count = 1;
    WorkflowBundle inn_and_snils;
    // Two of the four supporting values are filled: the medical book holds only a blank and the
    // policy has no entry at all. That is expected to give PARTIAL, between all_four and an empty
    // employee record.
    inn_and_snils.employee = {{u"inn"_s, u"7707083893"_s}, {u"snils"_s, u"123"_s}, {u"medical_book_number"_s, u" "_s}};
    WorkflowBundle all_four;
    all_four.employee = {{u"inn"_s, u"1"_s}, {u"snils"_s, u"2"_s}, {u"medical_book_number"_s, u"3"_s},
                         {u"insurance_policy"_s, u"4"_s}};
    // Builds a bundle that holds nothing but an employment. A default bundle has an empty
    // employment record instead, which the closing check reports as no employment found.
    const auto employment = [](const QString &status, const QString &date) {
        WorkflowBundle b;
        b.employment = {{u"id"_s, 1}, {u"status"_s, status}, {u"termination_date"_s, date}};
        return b;
    };
    // The employment is still active and has no end date, while the worker's status is the archive
    // one with spaces around it. The item is expected to be READY and DONE, so the worker's own
    // status decides here and is compared without the outer spaces.
    WorkflowBundle archived = employment(u"активно"_s, QString());
    archived.employee = {{u"status"_s, u" Архив "_s}};

    struct Case {
        const char *name;
        QString type;
        QString code;
        WorkflowBundle bundle;
        Expected expected;
        // An empty optional means that the item must not link to a document.
        std::optional<qint64> document_id;
    };
    // The postal packet links to the inventory, not to whatever is there: a label alone also has
    // the id 11, yet no document is expected. In the closing check the date carries the weight.
    // Date and ended status give READY, a date with an active status gives PARTIAL, and an ended
    // status with a blank date gives MISSING. Archiving needs no date: the ended status alone,
    // here written with a capital letter, gives PARTIAL.
    const Case cases[] = {
        {"all postal documents", TYPE_HIRE, u"postal_packet"_s,
         bundle_with({u"postal_inventory_f107"_s, u"postal_cover_sheet"_s, u"stitched_label"_s}),
         {ITEM_READY, ITEM_STATUS_PREPARED, {}}, 11},
        {"only the label", TYPE_HIRE, u"postal_packet"_s, bundle_with({u"stitched_label"_s}),
         {ITEM_PARTIAL, ITEM_STATUS_PREPARED, u"Почтовый пакет сформирован частично."_s}, std::nullopt},
        {"only the inventory", TYPE_TERMINATION, u"postal_packet"_s, bundle_with({u"postal_inventory_f107"_s}),
         {ITEM_PARTIAL, ITEM_STATUS_PREPARED, u"Почтовый пакет сформирован частично."_s}, 11},
        {"no postal documents", TYPE_HIRE, u"postal_packet"_s, {},
         {ITEM_PARTIAL, ITEM_STATUS_NOT_STARTED, u"Почтовый пакет еще не сформирован."_s}, std::nullopt},
        {"attachments with a photo", TYPE_HIRE, u"employee_attachments"_s, photos,
         {ITEM_READY, ITEM_STATUS_PREPARED, {}}, std::nullopt},
        {"attachments without a photo", TYPE_HIRE, u"employee_attachments"_s, no_photo,
         {ITEM_PARTIAL, ITEM_STATUS_PREPARED, u"Есть вложения, но нет основной фотографии."_s}, std::nullopt},
        {"no attachments", TYPE_HIRE, u"employee_attachments"_s, {},
         {ITEM_MISSING, ITEM_STATUS_NOT_STARTED, u"По работнику пока нет вложений."_s}, std::nullopt},
        {"INN and SNILS only", TYPE_HIRE, u"supporting_documents"_s, inn_and_snils,
         {ITEM_PARTIAL, ITEM_STATUS_PREPARED, u"Не все поддерживающие реквизиты заполнены."_s}, std::nullopt},
        {"all four", TYPE_HIRE, u"supporting_documents"_s, all_four, {ITEM_READY, ITEM_STATUS_PREPARED, {}},
         std::nullopt},
        {"no supporting data", TYPE_HIRE, u"supporting_documents"_s, {},
         {ITEM_MISSING, ITEM_STATUS_NOT_STARTED, u"Не заполнены медкнижка / полис / ИНН / СНИЛС."_s}, std::nullopt},
        {"closing: no employment", TYPE_TERMINATION, u"closing_actions_check"_s, {},
         {ITEM_MISSING, ITEM_STATUS_NOT_STARTED, u"Трудоустройство не найдено."_s}, std::nullopt},
        {"closing: ended with a date", TYPE_TERMINATION, u"closing_actions_check"_s,
         employment(u" прекращено "_s, u"2024-03-01"_s), {ITEM_READY, ITEM_STATUS_PREPARED, {}}, std::nullopt},
        {"closing: a date without the status", TYPE_TERMINATION, u"closing_actions_check"_s,
         employment(u"активно"_s, u"2024-03-01"_s),
         {ITEM_PARTIAL, ITEM_STATUS_PREPARED, u"Укажите статус прекращенного трудоустройства."_s}, std::nullopt},
        {"closing: nothing", TYPE_TERMINATION, u"closing_actions_check"_s, employment(u"прекращено"_s, u" "_s),
         {ITEM_MISSING, ITEM_STATUS_NOT_STARTED, u"Не заполнены закрывающие действия по трудоустройству."_s},
         std::nullopt},
        {"archiving: archived worker", TYPE_TERMINATION, u"archive_or_status_change"_s, archived,
         {ITEM_READY, ITEM_STATUS_DONE, {}}, std::nullopt},
        {"archiving: employment ended", TYPE_TERMINATION, u"archive_or_status_change"_s,
         employment(u"Прекращено"_s, QString()),
         {ITEM_PARTIAL, ITEM_STATUS_PREPARED, u"Трудоустройство закрыто, но работник еще не архивирован."_s},
         std::nullopt},
        {"archiving: nothing yet", TYPE_TERMINATION, u"archive_or_status_change"_s, {},
         {ITEM_PARTIAL, ITEM_STATUS_NOT_STARTED, u"При необходимости переведите работника в архивный статус."_s},
         std::nullopt},
    };
    for (const Case &c : cases) {
        // The workflow is passed empty, so the results can come only from the definition and the
        // bundle. No rows need to be stored for these cases.
        const WorkflowItemState s = evaluator.evaluate_item(definition_of(c.type, c.code), {}, c.bundle);
        expect_state(s, c.expected, c.name);
        EXPECT_EQ(s.generated_document_id, c.document_id) << c.name;
        // None of the bundles holds a deadline, so no item may report a due date.
        EXPECT_EQ(s.due_date, QString()) << c.name;
    }
}

TEST_F(PatentWorkflowItemEvaluatorTest, BundleOfAWorkflow) {
    // Tied to the worker but to no employment. It is therefore left out of the bundle built from
    // an employment and included in the one built from the worker alone.
    add_deadline(employee_id, {{u"deadline_type"_s, u"Патент"_s}, {u"expiration_date"_s, in_days(40)}});
    const qint64 own = add_deadline(employee_id, {{u"deadline_type"_s, u"Уведомление о приеме"_s},
                                                  {u"expiration_date"_s, in_days(3)},
                                                  {u"employment_record_id"_s, active_employment_id}});
    add_document(u"a"_s, employee_id, employer_id, active_employment_id, u"2024-03-01T09:00:00"_s);
    const qint64 newest = add_document(u"a"_s, employee_id, employer_id, active_employment_id, u"2024-03-04T09:00:00"_s);
    // The latest document of the three, but made for the ended employment. It must appear neither
    // among the two documents of the active employment nor as the latest for its template.
    add_document(u"a"_s, employee_id, employer_id, ended_employment_id, u"2024-03-05T09:00:00"_s);

    // From the employment alone: worker, employer and location come from it.
    const WorkflowBundle from_employment =
        evaluator.build_bundle(workflow_record(TYPE_HIRE, QVariant(), u""_s, active_employment_id));
    // The workflow gives the worker as a null value and the employer as an empty string. Both
    // count as not set and are filled in from the employment record, which is where this name
    // comes from.
    EXPECT_EQ(from_employment.employee_name, u"Иванов Иван Иванович"_s);
    EXPECT_EQ(from_employment.employer_name, u"ООО «Ромашка»"_s) << "full name trimmed when no short name";
    EXPECT_EQ(from_employment.location_id(), location_id);
    // ASSERT rather than EXPECT, because first() must not be called on an empty list.
    ASSERT_EQ(from_employment.deadlines.size(), 1);
    EXPECT_EQ(record_id(from_employment.deadlines.first(), u"id"_s), own);
    ASSERT_EQ(from_employment.documents.size(), 2);
    EXPECT_EQ(record_id(from_employment.latest_by_template.value(u"a"_s), u"id"_s), newest);

    // Without an employment: no location even though the worker has employments; all deadlines.
    const WorkflowBundle worker_only =
        evaluator.build_bundle(workflow_record(TYPE_HIRE, employee_id, other_employer_id, QVariant()));
    EXPECT_TRUE(worker_only.location.isEmpty());
    EXPECT_EQ(worker_only.employer_name, u"Лютик"_s);
    // Both the patent deadline and the hire notification count here: with no employment in the
    // workflow, the deadlines are limited by worker only.
    EXPECT_EQ(worker_only.deadlines.size(), 2);
    EXPECT_TRUE(worker_only.documents.isEmpty()) << "restricted to the workflow's employer";

    // Rows that have gone read as empty records.
    const WorkflowBundle gone = evaluator.build_bundle(workflow_record(TYPE_HIRE, 900, 901, 902));
    EXPECT_TRUE(gone.employee.isEmpty());
    EXPECT_TRUE(gone.employer.isEmpty());
    EXPECT_TRUE(gone.employment.isEmpty());
    // With no employee row the name is empty too, not a placeholder, and the attachment summary
    // equals a default one.
    EXPECT_EQ(gone.employee_name, QString());
    EXPECT_EQ(gone.attachment_summary, AttachmentSummary());

    // Two deadlines and three documents are in storage at this point, so empty lists show that
    // absent ids are not read as a search without a filter.
    const WorkflowBundle nobody = evaluator.build_bundle(workflow_record(TYPE_HIRE, QVariant(), QVariant(), QVariant()));
    EXPECT_TRUE(nobody.deadlines.isEmpty()) << "not everyone's deadlines";
    EXPECT_TRUE(nobody.documents.isEmpty()) << "not everyone's documents";
}
