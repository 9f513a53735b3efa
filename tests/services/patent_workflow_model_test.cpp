/*
 * Exercises the rules of the patent workflow model as plain functions: the item catalogue, the
 * merge of stored and computed statuses, readiness, problem texts, the workflow status, queue
 * filters and the worker's name. The tests need no fixture; items are built in memory as maps and
 * handed straight to the function under test. Most tests run a table of cases in a loop and print
 * the case name or the stored value on failure, so a broken row can be found without a debugger.
 * The Russian literals are compared letter by letter, so rewording a label or status in the model
 * shows up here.
 */
#include "services/patent_workflow_model.h"

#include "services/template_catalog.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace patent_workflow;

namespace {

// Defaults leave the status, problem and document empty, so a case spells out what matters to it.
// An omitted document_id is a null QVariant, which is a different input from the explicit 0 tried
// in StatusDerivation.
QVariantMap item(const QString &group, int required, const QString &readiness, const QString &status = {},
                 const QString &problem = {}, const QVariant &document_id = {}) {
    return {{u"item_group"_s, group},   {u"is_required"_s, required},   {u"readiness_status"_s, readiness},
            {u"item_status"_s, status}, {u"problem_text"_s, problem}, {u"generated_document_id"_s, document_id}};
}

} // namespace

// Entries are picked by index, so inserting or moving a definition ahead of hire[7] or
// termination[1] fails here. Both samples share the code notification_appendix but differ in
// title, so a title can be found only by type and code together.
TEST(PatentWorkflowModel, CatalogueOfBothTypes) {
    const QList<WorkflowItemDefinition> hire = workflow_item_definitions(TYPE_HIRE);
    const QList<WorkflowItemDefinition> termination = workflow_item_definitions(TYPE_TERMINATION);
    ASSERT_EQ(hire.size(), 15);
    ASSERT_EQ(termination.size(), 5);
    EXPECT_EQ(hire[7], (WorkflowItemDefinition{u"notification_appendix"_s, u"Приложение к уведомлению работодателя"_s,
                                               u"Документы"_s, 1}));
    EXPECT_EQ(termination[1],
              (WorkflowItemDefinition{u"notification_appendix"_s, u"Приложение к уведомлению"_s, u"Документы"_s, 1}));
    // The flag is added up as a number, which counts correctly as long as it is 0 or 1. Ten of the
    // fifteen hire items are mandatory.
    int required = 0;
    for (const WorkflowItemDefinition &d : hire)
        required += d.is_required;
    EXPECT_EQ(required, 10);
    // An unknown type gives an empty list, not an error. A refresh depends on this: a workflow
    // with such a type ends up with no items.
    EXPECT_TRUE(workflow_item_definitions(u" прием патентного работника"_s).isEmpty()) << "matched exactly";

    // The size is asserted before the loop because an empty list would let the loop pass without
    // checking anything. Each listed code must resolve in the template catalogue.
    ASSERT_EQ(TEMPLATE_ITEM_CODES.size(), 7);
    for (const QString &code : TEMPLATE_ITEM_CODES)
        EXPECT_TRUE(get_template_definition(code).has_value()) << code.toStdString();
    EXPECT_EQ(ITEM_STATUSES.size(), 8);
    EXPECT_EQ(ADVANCED_ITEM_STATUSES.first(), u"распечатано"_s);
    EXPECT_EQ(ADVANCED_ITEM_STATUSES.size(), 6);
}

// A stored status that counts as advanced wins over the computed one; anything else gives way,
// even when that means going back from "подготовлено" to "не начато". Empty and unknown stored
// values also take the computed status.
TEST(PatentWorkflowModel, StatusMerge) {
    struct Case {
        QString stored, automatic, merged;
    };
    // " Подано " is recognised despite its spaces and capital letter, yet it comes back exactly as
    // stored. Code that later compares the merged value exactly will therefore not see it as
    // "подано".
    const Case cases[] = {
        {u"не начато"_s, u"подготовлено"_s, u"подготовлено"_s},
        {u"подготовлено"_s, u"не начато"_s, u"не начато"_s},
        {u"распечатано"_s, u"не начато"_s, u"распечатано"_s},
        {u" Подано "_s, u"завершено"_s, u" Подано "_s},
        {u"завершено"_s, u"подготовлено"_s, u"завершено"_s},
        {u"пропущено"_s, u"не начато"_s, u"пропущено"_s},
        {QString(), u"не начато"_s, u"не начато"_s},
        {u"что-то"_s, u"подготовлено"_s, u"подготовлено"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(merge_item_status(c.stored, c.automatic), c.merged) << c.stored.toStdString();
}

// Required items decide the label, and optional ones count only when there are no required ones.
// With one required item ready and one partial the result is partial; with the sole required item
// missing, a ready optional item does not lift it above "Нужны данные".
TEST(PatentWorkflowModel, WorkflowAndGroupReadiness) {
    struct Case {
        const char *name;
        RecordList items;
        ReadinessLabel expected;
    };
    const Case cases[] = {
        {"no items", {}, {u"Нужны данные"_s, u"danger"_s}},
        {"all required ready, optional missing",
         {item(u"A"_s, 1, ITEM_READY), item(u"A"_s, 0, ITEM_MISSING), item(u"B"_s, 1, ITEM_READY)},
         {u"Готово к подаче"_s, u"success"_s}},
        {"one required partial",
         {item(u"A"_s, 1, ITEM_READY), item(u"B"_s, 1, ITEM_PARTIAL)},
         {u"Частично готово"_s, u"warning"_s}},
        {"required missing, optional ready",
         {item(u"A"_s, 1, ITEM_MISSING), item(u"A"_s, 0, ITEM_READY)},
         {u"Нужны данные"_s, u"danger"_s}},
        {"empty readiness counts as missing", {item(u"A"_s, 1, QString())}, {u"Нужны данные"_s, u"danger"_s}},
        {"none required: all count",
         {item(u"A"_s, 0, ITEM_READY), item(u"A"_s, 0, ITEM_READY)},
         {u"Готово к подаче"_s, u"success"_s}},
        {"none required, one partial",
         {item(u"A"_s, 0, ITEM_READY), item(u"A"_s, 0, ITEM_MISSING)},
         {u"Частично готово"_s, u"warning"_s}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(workflow_readiness(c.items), c.expected) << c.name;

    // Groups come out in the order they first appear, so the second "Данные" item joins the first
    // group. An item without a group goes to "Прочее". "Вложения" has optional items alone, so
    // both count, and one ready plus one missing gives "Частично готово".
    const RecordList items = {item(u"Данные"_s, 1, ITEM_READY),    item(u"Проверки"_s, 1, ITEM_PARTIAL),
                              item(u"Данные"_s, 1, ITEM_READY),    item(QString(), 1, ITEM_MISSING),
                              item(u"Вложения"_s, 0, ITEM_READY), item(u"Вложения"_s, 0, ITEM_MISSING)};
    const QVariantList groups = group_summaries(items);
    const QVariantList expected = {
        QVariantMap{{u"group"_s, u"Данные"_s}, {u"label"_s, u"Готово"_s}, {u"tone"_s, u"success"_s}},
        QVariantMap{{u"group"_s, u"Проверки"_s}, {u"label"_s, u"Частично готово"_s}, {u"tone"_s, u"warning"_s}},
        QVariantMap{{u"group"_s, u"Прочее"_s}, {u"label"_s, u"Нужны данные"_s}, {u"tone"_s, u"danger"_s}},
        QVariantMap{{u"group"_s, u"Вложения"_s}, {u"label"_s, u"Частично готово"_s}, {u"tone"_s, u"warning"_s}},
    };
    EXPECT_EQ(groups, expected);
}

// Problems are gathered under their group in first-seen order, even when items of another group
// stand between them. The fourth item's text is whitespace, so it is not counted and its group
// gets no heading: four items give a count of 3.
TEST(PatentWorkflowModel, ProblemSummaryLines) {
    const RecordList items = {
        item(u"Данные"_s, 1, ITEM_MISSING, {}, u"Карточка работника заполнена: запись не выбрана."_s),
        item(u"Проверки"_s, 1, ITEM_MISSING, {}, u"Проверка ИНН: нет актуальной проверки."_s),
        item(u"Данные"_s, 1, ITEM_PARTIAL, {}, u"Трудоустройство создано: запись не выбрана."_s),
        item(u"Документы"_s, 1, ITEM_PARTIAL, {}, u"  \n "_s),
    };
    const ProblemSummary summary = problem_summary(items);
    EXPECT_EQ(summary.count, 3);
    // Splitting on the line feed turns the blank line between two groups into an empty entry of
    // its own, so a lost separator would be noticed.
    EXPECT_EQ(summary.text.split(u'\n'), (QStringList{
                                             u"Данные:"_s,
                                             u"- Карточка работника заполнена: запись не выбрана."_s,
                                             u"- Трудоустройство создано: запись не выбрана."_s,
                                             QString(),
                                             u"Проверки:"_s,
                                             u"- Проверка ИНН: нет актуальной проверки."_s,
                                         }));

    // A text with its own line feed is listed unchanged; nothing gives nothing.
    const ProblemSummary multi = problem_summary({item(u"Документы"_s, 1, ITEM_MISSING, {},
                                                       u"Анкета: Файл шаблона не найден:\n/x/анкета.docx"_s)});
    EXPECT_EQ(multi.text, u"Документы:\n- Анкета: Файл шаблона не найден:\n/x/анкета.docx"_s);
    EXPECT_EQ(problem_summary({item(u"A"_s, 1, ITEM_READY)}).text, QString());
    EXPECT_EQ(problem_summary({}).count, 0);
}

// Earlier rules win over later ones. An archived workflow stays archived whatever its items say,
// completion beats the partial status, and so does the ready label. After that any sign of
// progress gives partial, and without one the stored status decides between draft and in progress.
TEST(PatentWorkflowModel, StatusDerivation) {
    struct Case {
        const char *name;
        QString stored;
        RecordList items;
        QString readiness;
        QString expected;
    };
    // Carries no sign of progress: nothing ready, nothing started, no document. The result then
    // depends on the stored status alone, so " Черновик" stays a draft while "завершено" drops to
    // in progress.
    const RecordList untouched = {item(u"A"_s, 1, ITEM_MISSING, ITEM_STATUS_NOT_STARTED)};
    // Readiness is passed in and not worked out from the items. In the second case three required
    // items are filed, skipped and done, so the workflow is completed although its label says data
    // is missing; the optional item that was not started does not hold it back.
    const Case cases[] = {
        {"archive is final", u" Архив "_s, {item(u"A"_s, 1, ITEM_READY, ITEM_STATUS_FILED)}, WORKFLOW_READY,
         STATUS_ARCHIVE},
        {"every required filed, done or skipped",
         u"в работе"_s,
         {item(u"A"_s, 1, ITEM_MISSING, ITEM_STATUS_FILED), item(u"A"_s, 1, ITEM_MISSING, ITEM_STATUS_SKIPPED),
          item(u"A"_s, 1, ITEM_MISSING, ITEM_STATUS_DONE), item(u"A"_s, 0, ITEM_MISSING, ITEM_STATUS_NOT_STARTED)},
         WORKFLOW_MISSING,
         STATUS_COMPLETED},
        {"closed statuses compare exactly",
         u"в работе"_s,
         {item(u"A"_s, 1, ITEM_READY, u" подано"_s)},
         WORKFLOW_READY,
         STATUS_READY},
        {"no required items is never completed",
         u"в работе"_s,
         {item(u"A"_s, 0, ITEM_MISSING, ITEM_STATUS_FILED)},
         WORKFLOW_MISSING,
         STATUS_PARTIAL},
        {"ready label", u"черновик"_s, {item(u"A"_s, 1, ITEM_READY, ITEM_STATUS_PREPARED)}, WORKFLOW_READY,
         STATUS_READY},
        {"a started status", u"черновик"_s, {item(u"A"_s, 1, ITEM_MISSING, ITEM_STATUS_PREPARED)}, WORKFLOW_MISSING,
         STATUS_PARTIAL},
        {"a partial readiness", u"черновик"_s, {item(u"A"_s, 1, ITEM_PARTIAL, ITEM_STATUS_NOT_STARTED)},
         WORKFLOW_PARTIAL, STATUS_PARTIAL},
        {"a linked document",
         u"черновик"_s,
         {item(u"A"_s, 1, ITEM_MISSING, ITEM_STATUS_NOT_STARTED, {}, 7)},
         WORKFLOW_MISSING,
         STATUS_PARTIAL},
        {"a document id of 0 is none", u"черновик"_s,
         {item(u"A"_s, 1, ITEM_MISSING, ITEM_STATUS_NOT_STARTED, {}, 0)}, WORKFLOW_MISSING, STATUS_DRAFT},
        {"draft stays draft", u" Черновик"_s, untouched, WORKFLOW_MISSING, STATUS_DRAFT},
        {"no items: draft", u"черновик"_s, {}, WORKFLOW_MISSING, STATUS_DRAFT},
        {"anything else falls to in progress", u"готово к подаче"_s, untouched, WORKFLOW_MISSING,
         STATUS_IN_PROGRESS},
        {"completed falls back", u"завершено"_s, untouched, WORKFLOW_MISSING, STATUS_IN_PROGRESS},
    };
    for (const Case &c : cases)
        EXPECT_EQ(derive_workflow_status(c.stored, c.items, c.readiness), c.expected) << c.name;
}

// Ids are compared as numbers, so the text " 5 " finds worker 5. Blank entries and the unreadable
// id "abc" reject nothing here, while a real employer id does not match a snapshot without an
// employer.
TEST(PatentWorkflowModel, FilterMatching) {
    const QVariantMap snapshot = {{u"employee_id"_s, 5},
                                  {u"employer_id"_s, QVariant()},
                                  {u"workflow_type"_s, TYPE_HIRE},
                                  {u"workflow_status"_s, STATUS_PARTIAL}};
    struct Case {
        const char *name;
        QVariantMap filters;
        bool matches;
    };
    const Case cases[] = {
        {"no filters", {}, true},
        {"empty entries filter nothing",
         {{u"employee_id"_s, QString()}, {u"employer_id"_s, u"abc"_s}, {u"workflow_type"_s, u"  "_s}},
         true},
        {"same worker as text", {{u"employee_id"_s, u" 5 "_s}}, true},
        {"another worker", {{u"employee_id"_s, 6}}, false},
        {"an employer filter against none", {{u"employer_id"_s, 2}}, false},
        {"type exactly", {{u"workflow_type"_s, TYPE_HIRE}}, true},
        {"type other", {{u"workflow_type"_s, TYPE_TERMINATION}}, false},
        {"status exactly", {{u"workflow_status"_s, STATUS_PARTIAL}}, true},
        {"status other", {{u"workflow_status"_s, STATUS_DRAFT}}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(matches_filters(c.filters, snapshot), c.matches) << c.name;
}

// Parts are trimmed and empty ones dropped before joining, so a missing first name leaves one
// space and not two: " Иванов ", "" and "Иванович" become "Иванов Иванович". Absent keys behave
// like empty ones.
TEST(PatentWorkflowModel, WorkerFullName) {
    EXPECT_EQ(worker_full_name({{u"last_name"_s, u" Иванов "_s}, {u"first_name"_s, QString()},
                                {u"middle_name"_s, u"Иванович"_s}}),
              u"Иванов Иванович"_s);
    EXPECT_EQ(worker_full_name({}), QString());
}
