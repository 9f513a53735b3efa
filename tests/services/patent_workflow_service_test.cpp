/*
 * Runs the patent workflow service against a test database and compares both the snapshots it
 * returns and the rows it leaves behind. A test usually creates a workflow, changes rows through
 * the service or by direct SQL, and then calls refresh_workflow, which brings the items and the
 * workflow status back in line with the data. Steps within a test build on each other, so moving
 * one changes what the later expectations mean. Time comes from a clock set by the tests, which
 * fixes folder stamps and the age of checks. A second fixture adds a fully filled employer and
 * employment so that document packets can be generated.
 */
#include "services/patent_workflow_service.h"

#include "repositories/patent_workflow_item_repository.h"
#include "services/patent_workflow_test_support.h"

#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace patent_workflow;

// The helpers read the tables directly and not through the service, so a wrong value in a snapshot
// cannot hide a wrong value in the database, or the other way round.
class PatentWorkflowServiceTest : public PatentWorkflowTest {
protected:
    // Held as const, so the tests can use nothing but const members of it. What changes between
    // two calls is the database, the clock or the files.
    const PatentWorkflowService service;

    // Passes every key even when its value is null, so the service sees an empty choice and not an
    // absent field. The refusals further down depend on nulls arriving this way.
    qint64 create(const QString &type, const QVariant &employee, const QVariant &employer, const QVariant &employment,
                  const QString &notes = QString()) const {
        return service.create_workflow({{u"workflow_type"_s, type},
                                        {u"employee_id"_s, employee},
                                        {u"employer_id"_s, employer},
                                        {u"employment_record_id"_s, employment},
                                        {u"notes"_s, notes}});
    }
    static int workflow_rows() { return scalar(u"SELECT count(*) FROM patent_workflows"_s).toInt(); }
    // Reads the column itself, because the default listing and refresh_workflow would bring the
    // status up to date before showing it.
    static QString stored_status(qint64 id) {
        return scalar(u"SELECT workflow_status FROM patent_workflows WHERE id = ?"_s, {id}).toString();
    }
    // The optional is dereferenced without a check, so the code must belong to the type of that
    // workflow. Asking a termination workflow for a hire item is undefined behaviour, not a failed
    // expectation.
    static qint64 item_id(qint64 workflow, const QString &code) {
        return PatentWorkflowItemRepository().get_by_code(workflow, code)->value(u"id"_s).toLongLong();
    }
    // A worker can collect several patent checks, since the tests add one after another. The
    // is_current condition picks the one in force, which is what matters when an automatic rerun
    // might replace a confirmation.
    static QString current_patent_status(qint64 employee) {
        return scalar(u"SELECT verification_status FROM field_verifications WHERE employee_id = ? AND "
                      u"field_name = 'patent_number' AND is_current = 1"_s,
                      {employee})
            .toString();
    }
};

// Covers what the service fills in by itself and what it refuses. The first workflow names just an
// employment: worker and employer are taken from that record, and the note is trimmed.
TEST_F(PatentWorkflowServiceTest, CreatingAndItsRefusals) {
    const qint64 from_employment = create(QString(), QVariant(), QVariant(), active_employment_id, u"  срочно  "_s);
    const Record row = *PatentWorkflowRepository().get_by_id(from_employment);
    EXPECT_EQ(row.value(u"employee_id"_s).toLongLong(), employee_id);
    EXPECT_EQ(row.value(u"employer_id"_s).toLongLong(), employer_id);
    EXPECT_EQ(row.value(u"workflow_type"_s), TYPE_HIRE) << "an empty type is a hire";
    EXPECT_EQ(row.value(u"notes"_s), u"срочно"_s);
    EXPECT_EQ(row.value(u"workflow_status"_s), STATUS_PARTIAL) << "evaluated at once";

    // A second worker who has no part in active_employment_id, needed to provoke the mismatch
    // between worker and employment.
    const qint64 stranger = add_employee(complete_employee({{u"last_name"_s, u"Петров"_s}}));
    struct Case {
        const char *name;
        QVariant employee, employer, employment;
        QString error;
    };
    // Employment 999 does not exist, so it cannot supply a worker, and the refusal is the same as
    // when nothing was chosen. The last two cases name a real employment but contradict its worker
    // or its employer, and each gets its own message.
    const Case cases[] = {
        {"nobody", QVariant(), QVariant(), QVariant(), u"Выберите работника для процесса."_s},
        {"an employment that has gone", u""_s, QVariant(), 999, u"Выберите работника для процесса."_s},
        {"another worker's employment", stranger, QVariant(), active_employment_id,
         u"Трудоустройство относится к другому работнику."_s},
        {"another employer's employment", employee_id, other_employer_id, active_employment_id,
         u"Трудоустройство относится к другому работодателю."_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(error_of<InvalidArgumentError>([&] { create(TYPE_HIRE, c.employee, c.employer, c.employment); }),
                  c.error)
            << c.name;
        // The single row is the workflow created at the top of the test, so a refusal must not
        // leave a half-made one behind.
        EXPECT_EQ(workflow_rows(), 1) << c.name << ": nothing stored";
    }
    // The same worker and employer as the employment, and a worker without an employment, are fine.
    create(TYPE_HIRE, employee_id, employer_id, active_employment_id);
    create(TYPE_TERMINATION, stranger, other_employer_id, QVariant());
    // One row from the start plus the two calls just above; the four refused calls added none.
    EXPECT_EQ(workflow_rows(), 3);
}

// Follows three workflows through the listing: which ones appear, in what order, and which values
// of the worker, employer and location are put into each row.
TEST_F(PatentWorkflowServiceTest, ListingRefreshesAndKeepsItsOrder) {
    const qint64 hire = create(TYPE_HIRE, employee_id, employer_id, active_employment_id);
    // Moves the clock forward so that the next workflow gets a later time than the first. With
    // equal times "newest first" would say nothing about which of the two leads.
    set_clock_for_tests([] { return QDateTime(kToday, QTime(11, 0, 0)); });
    const qint64 termination = create(TYPE_TERMINATION, employee_id, employer_id, ended_employment_id);
    // This worker's workflow is hidden by the default listing, so the first call returns two rows
    // out of three.
    const qint64 archived_worker = add_employee(complete_employee({{u"status"_s, u"В архиве"_s}}));
    const qint64 of_archived = create(TYPE_HIRE, archived_worker, QVariant(), QVariant());

    const QList<WorkflowSnapshot> rows = service.get_workflow_rows();
    ASSERT_EQ(rows.size(), 2) << "the archived worker's workflow is left out";
    EXPECT_EQ(rows[0].value(u"id"_s).toLongLong(), termination) << "newest first";
    EXPECT_EQ(rows[1].value(u"id"_s).toLongLong(), hire);
    EXPECT_EQ(rows[1].value(u"items"_s).toList().size(), 15);
    EXPECT_EQ(rows[0].value(u"items"_s).toList().size(), 5);
    EXPECT_EQ(rows[1].value(u"workflow_status"_s), STATUS_PARTIAL);
    EXPECT_EQ(rows[1].value(u"employee_name"_s), u"Иванов Иван Иванович"_s);
    EXPECT_EQ(rows[1].value(u"employer_name"_s), u"ООО «Ромашка»"_s);
    EXPECT_EQ(rows[1].value(u"location_name"_s), u"Кафе на Ленина"_s);
    EXPECT_EQ(rows[1].value(u"employee_status"_s), u"Активный"_s);
    EXPECT_EQ(rows[0].value(u"location_name"_s), QString()) << "the ended employment has no location";
    // The groups follow the catalogue, since a group takes its place from its first item.
    QStringList groups;
    for (const QVariant &g : rows[1].value(u"group_summaries"_s).toList())
        groups << g.toMap().value(u"group"_s).toString();
    EXPECT_EQ(groups, (QStringList{u"Данные"_s, u"Проверки"_s, u"Документы"_s, u"Вложения"_s}));
    const QStringList problems = rows[1].value(u"problem_summary"_s).toString().split(u'\n');
    EXPECT_EQ(problems.first(), u"Данные:"_s);
    // Group headings and blank lines do not begin with a dash, so filtering for "- " leaves the
    // problems themselves, and their number has to agree with problem_count. The anchor works per
    // entry because the text was split into lines first.
    EXPECT_EQ(rows[1].value(u"problem_count"_s).toInt(), problems.filter(QRegularExpression(u"^- "_s)).size());
    // The patent summary is spread over the row as separate keys, so a reader of the row needs no
    // nested map for it.
    for (const QString &key : PatentStatusSummary::KEYS)
        EXPECT_TRUE(rows[1].contains(key)) << key.toStdString();
    // Catalogue order in the snapshot.
    EXPECT_EQ(rows[1].value(u"items"_s).toList().first().toMap().value(u"item_code"_s), u"employee_card_filled"_s);

    // The second argument asks for a refresh before listing, and the third lets workflows of
    // archived workers in, which brings the count from two to three.
    EXPECT_EQ(service.get_workflow_rows({}, true, true).size(), 3);
    EXPECT_EQ(stored_status(of_archived), STATUS_PARTIAL) << "left out of the list, but refreshed";
    struct Case {
        const char *name;
        WorkflowQueueFilters filters;
        QList<qint64> ids;
    };
    // The employer id is given as text to show that ids are matched by number. The archived
    // worker's workflow has no employer, so that filter leaves it out. No workflow is a draft any
    // more, because creation already evaluated all three to partial.
    const Case cases[] = {
        {"by type", {{u"workflow_type"_s, TYPE_TERMINATION}}, {termination}},
        {"by worker", {{u"employee_id"_s, archived_worker}}, {of_archived}},
        {"by employer", {{u"employer_id"_s, QString::number(employer_id)}}, {termination, hire}},
        {"by status", {{u"workflow_status"_s, STATUS_DRAFT}}, {}},
    };
    for (const Case &c : cases) {
        QList<qint64> ids;
        for (const WorkflowSnapshot &s : service.get_workflow_rows(c.filters, true, true))
            ids << s.value(u"id"_s).toLongLong();
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}

// With the refresh switched off, the listing has to show what is stored, even where an evaluation
// would give something else.
TEST_F(PatentWorkflowServiceTest, ListingWithoutSyncWritesNothing) {
    const qint64 id = create(TYPE_HIRE, employee_id, employer_id, active_employment_id);
    const qint64 card = item_id(id, u"employee_card_filled"_s);
    // Sets the item and, below, the workflow to values that a refresh would change. If the listing
    // evaluated anything in secret, the item would turn to prepared and the workflow to partial.
    service.update_item_manual_state(card, ITEM_STATUS_NOT_STARTED, u"позвонить"_s);
    execute(u"UPDATE patent_workflows SET workflow_status = 'в работе' WHERE id = ?"_s, {id});
    // Joins the update times of all items into one string, so one comparison covers the whole
    // table.
    const QVariant before = scalar(u"SELECT group_concat(updated_at) FROM patent_workflow_items"_s);

    const QList<WorkflowSnapshot> rows = service.get_workflow_rows({}, false);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(u"workflow_status"_s), STATUS_IN_PROGRESS);
    EXPECT_EQ(item_of(rows[0], u"employee_card_filled"_s).value(u"item_status"_s), ITEM_STATUS_NOT_STARTED);
    EXPECT_EQ(item_of(rows[0], u"employee_card_filled"_s).value(u"notes"_s), u"позвонить"_s);
    EXPECT_EQ(rows[0].value(u"problem_summary"_s), QString()) << "no evaluation, no texts";
    EXPECT_EQ(stored_status(id), STATUS_IN_PROGRESS);
    EXPECT_EQ(scalar(u"SELECT group_concat(updated_at) FROM patent_workflow_items"_s), before);

    // The next refresh overwrites a status below "распечатано" and keeps the note.
    const WorkflowSnapshot refreshed = service.refresh_workflow(id);
    // "не начато" is not an advanced status, so the computed "подготовлено" replaces it. The note
    // is the user's own text and no evaluation touches it.
    EXPECT_EQ(item_of(refreshed, u"employee_card_filled"_s).value(u"item_status"_s), ITEM_STATUS_PREPARED);
    EXPECT_EQ(item_of(refreshed, u"employee_card_filled"_s).value(u"notes"_s), u"позвонить"_s);
    EXPECT_EQ(stored_status(id), STATUS_PARTIAL);
}

// A refresh adds items the catalogue has and the workflow lacks, and removes those the catalogue
// does not know. It does not rewrite the titles of items that remain.
TEST_F(PatentWorkflowServiceTest, ItemSetFollowsTheCatalogue) {
    const qint64 id = create(TYPE_HIRE, employee_id, employer_id, active_employment_id);
    const qint64 appendix = item_id(id, u"notification_appendix"_s);
    // Three departures from the catalogue are made at once: a changed title, a deleted item and an
    // extra code. The refresh below repairs the last two and leaves the first alone.
    execute(u"UPDATE patent_workflow_items SET item_title = 'Старое название' WHERE id = ?"_s, {appendix});
    execute(u"DELETE FROM patent_workflow_items WHERE workflow_id = ? AND item_code = 'postal_packet'"_s, {id});
    PatentWorkflowItemRepository().create({{u"workflow_id"_s, id},
                                           {u"item_code"_s, u"old_code"_s},
                                           {u"item_title"_s, u"Снятый пункт"_s},
                                           {u"readiness_status"_s, ITEM_READY}});

    const WorkflowSnapshot snapshot = service.refresh_workflow(id);
    QStringList codes;
    for (const QVariant &item : snapshot.value(u"items"_s).toList())
        codes << item.toMap().value(u"item_code"_s).toString();
    QStringList catalogue;
    for (const WorkflowItemDefinition &d : workflow_item_definitions(TYPE_HIRE))
        catalogue << d.item_code;
    // The restored postal_packet row is newer than its neighbours and still has to stand in its
    // catalogue place, so the order cannot come from the time of insertion.
    EXPECT_EQ(codes, catalogue);
    EXPECT_FALSE(PatentWorkflowItemRepository().get_by_code(id, u"old_code"_s).has_value());
    EXPECT_EQ(item_of(snapshot, u"notification_appendix"_s).value(u"item_title"_s), u"Старое название"_s)
        << "an existing item keeps its title";
    // Fifteen items, less the deleted one, plus the extra one made fifteen before the refresh as
    // well, so this count means something only together with the comparison of codes above.
    EXPECT_EQ(scalar(u"SELECT count(*) FROM patent_workflow_items WHERE workflow_id = ?"_s, {id}).toInt(), 15);

    // A type the catalogue does not know loses every item and never becomes "черновик" again.
    execute(u"UPDATE patent_workflows SET workflow_type = 'прочее', workflow_status = 'черновик' WHERE id = ?"_s,
            {id});
    const WorkflowSnapshot unknown = service.refresh_workflow(id);
    EXPECT_TRUE(unknown.value(u"items"_s).toList().isEmpty());
    EXPECT_TRUE(unknown.value(u"group_summaries"_s).toList().isEmpty());
    EXPECT_EQ(unknown.value(u"workflow_readiness_label"_s), WORKFLOW_MISSING);
    EXPECT_EQ(unknown.value(u"problem_count"_s).toInt(), 0);
    EXPECT_EQ(stored_status(id), STATUS_DRAFT);
    // With no items there is no sign of progress, so the stored status decides. The draft above
    // stayed a draft, while "завершено" cannot hold without closed required items and falls back
    // to "в работе".
    execute(u"UPDATE patent_workflows SET workflow_status = 'завершено' WHERE id = ?"_s, {id});
    service.refresh_workflow(id);
    EXPECT_EQ(stored_status(id), STATUS_IN_PROGRESS);
}

// Takes one workflow through its life: items closed by hand, completion, reopening, and finally
// the archive. Every step starts from the state the previous one stored.
TEST_F(PatentWorkflowServiceTest, UserStatusesCompletionAndArchive) {
    const qint64 id = create(TYPE_TERMINATION, employee_id, employer_id, ended_employment_id);
    const qint64 notice = item_id(id, u"termination_notification_employer"_s);
    service.update_item_manual_state(notice, ITEM_STATUS_FILED, u"отправлено"_s);
    service.update_item_manual_state(item_id(id, u"notification_appendix"_s), ITEM_STATUS_SKIPPED, QString());
    // The capital letter is deliberate. The merge recognises "Подано" as advanced and keeps it,
    // but the completion rule compares exactly, so this one item holds the workflow at partial
    // until the exact value is set below.
    service.update_item_manual_state(item_id(id, u"closing_actions_check"_s), u"Подано"_s, QString());
    service.refresh_workflow(id);
    EXPECT_EQ(stored_status(id), STATUS_PARTIAL) << "\"Подано\" is kept but is not exactly \"подано\"";
    service.update_item_manual_state(item_id(id, u"closing_actions_check"_s), ITEM_STATUS_FILED, QString());
    const WorkflowSnapshot completed = service.refresh_workflow(id);
    EXPECT_EQ(completed.value(u"workflow_status"_s), STATUS_COMPLETED);
    EXPECT_EQ(item_of(completed, u"termination_notification_employer"_s).value(u"item_status"_s), ITEM_STATUS_FILED);

    // "подготовлено" is not advanced, so setting it hands the item back to the automatic
    // evaluation. The next refresh computes "не начато" for it, and with a required item open
    // again the workflow is no longer completed.
    service.update_item_manual_state(notice, ITEM_STATUS_PREPARED, u"отправлено"_s);
    const WorkflowSnapshot reopened = service.refresh_workflow(id);
    EXPECT_EQ(item_of(reopened, u"termination_notification_employer"_s).value(u"item_status"_s),
              ITEM_STATUS_NOT_STARTED);
    EXPECT_NE(stored_status(id), STATUS_COMPLETED);

    service.archive_workflow(id);
    service.archive_workflow(4242); // no such workflow: nothing happens
    // A refresh does not revive an archived workflow, because the archive status is final when the
    // status is derived.
    EXPECT_EQ(service.refresh_workflow(id).value(u"workflow_status"_s), STATUS_ARCHIVE);
    // Archiving a workflow differs from archiving its worker: the default listing leaves out
    // workflows of archived workers, but not archived workflows.
    EXPECT_EQ(service.get_workflow_rows().size(), 1) << "an archived workflow is still listed";
    EXPECT_EQ(error_of<InvalidArgumentError>([&] { service.refresh_workflow(4242); }), u"Процесс не найден."_s);
    // A batch with an unknown id raises the same error as a single refresh. The id is not passed
    // over in silence.
    EXPECT_EQ(error_of<InvalidArgumentError>([&] { service.refresh_selected_workflows({id, 4242, id}); }),
              u"Процесс не найден."_s);
    EXPECT_EQ(PatentWorkflowService::get_item_status_options(), ITEM_STATUSES);
}

// A workflow can outlive its worker, employer and employment. Refreshing it has to report them as
// not chosen and must not throw, so the user can still open the queue.
TEST_F(PatentWorkflowServiceTest, RowsThatHaveGone) {
    const qint64 id = create(TYPE_HIRE, employee_id, employer_id, active_employment_id);
    execute_unchecked(u"DELETE FROM employment_records WHERE id = ?"_s, {active_employment_id});
    execute_unchecked(u"DELETE FROM employers WHERE id = ?"_s, {employer_id});
    execute_unchecked(u"DELETE FROM employees WHERE id = ?"_s, {employee_id});
    WorkflowSnapshot snapshot;
    ASSERT_NO_THROW(snapshot = service.refresh_workflow(id));
    EXPECT_EQ(item_of(snapshot, u"employee_card_filled"_s).value(u"problem_text"_s),
              u"Карточка работника заполнена: запись не выбрана."_s);
    EXPECT_EQ(item_of(snapshot, u"employer_card_filled"_s).value(u"problem_text"_s),
              u"Карточка работодателя заполнена: запись не выбрана."_s);
    // Check items word the gap differently from card items: a check says that no worker is chosen,
    // a card that no record is chosen.
    EXPECT_EQ(item_of(snapshot, u"inn_verification"_s).value(u"problem_text"_s),
              u"Проверка ИНН: не выбран работник."_s);
    EXPECT_EQ(snapshot.value(u"employee_name"_s), QString());
    EXPECT_EQ(snapshot.value(u"patent_verification_checked_label"_s), u"Не проверен"_s);
    // The listing hides workers known to be archived. A worker who is gone has no status, and that
    // is not taken for archived, so the workflow stays in view.
    EXPECT_EQ(service.get_workflow_rows().size(), 1) << "an empty worker status is operational";
    // Without a worker there is nothing to check, so the count of stored checks is 0 and no error
    // is raised.
    EXPECT_EQ(service.refresh_verifications(id), 0);
}

// Builds bundles through the service's own evaluator and asks for the summary alone, with no
// stored workflow. First the checks vary, then the deadlines under one confirmed check.
TEST_F(PatentWorkflowServiceTest, PatentStatusSummary) {
    const PatentWorkflowItemEvaluator &evaluator = service.evaluator;
    const QVariantMap workflow = workflow_record(TYPE_HIRE, employee_id, QVariant(), QVariant());
    // The type is padded with spaces on purpose: a deadline has to be recognised as a patent
    // deadline after trimming.
    const auto deadline = [](const QString &status, const QString &priority, const QString &date) {
        return Record{{u"deadline_type"_s, u" Патент "_s},
                      {u"status"_s, status},
                      {u"priority"_s, priority},
                      {u"expiration_date"_s, date}};
    };
    // No check exists yet. The summary must then say "not checked" with a warning tone, and not
    // pass the patent off as valid or invalid.
    const WorkflowBundle unchecked = evaluator.build_bundle(workflow);
    const PatentStatusSummary none = service.build_patent_status_summary(unchecked);
    EXPECT_FALSE(none.checked);
    EXPECT_EQ(none.checked_label, u"Не проверен"_s);
    EXPECT_EQ(none.validity_label, u"Не удалось установить"_s);
    EXPECT_EQ(none.status_tone, u"warning"_s);
    EXPECT_EQ(none.evidence_label, u"Нет"_s);
    EXPECT_EQ(none.deadline_label, QString());

    // The file name has spaces around it and appears trimmed in the evidence label, as "Да,
    // скан.pdf".
    add_check(employee_id, FIELD_PATENT_NUMBER, STATUS_CONFIRMED,
              {{u"evidence_present"_s, true}, {u"evidence_file_name"_s, u" скан.pdf "_s}});
    const WorkflowBundle confirmed = evaluator.build_bundle(workflow);
    struct Case {
        const char *name;
        RecordList deadlines;
        QString tone, deadline_status, deadline_label;
    };
    // The deadline sets the tone on top of a confirmed check. An expired one gives danger, an
    // active one of medium or high priority gives a warning, and low priority keeps success. A
    // fulfilled deadline still shows its date but has no deadline status. An unreadable date
    // empties the label yet leaves the expired status in place. In the last case the passport is
    // passed over and the patent deadline of 20.03.2024 counts, not the expired one after it.
    const Case cases[] = {
        {"no deadline", {}, u"success"_s, QString(), QString()},
        {"expired", {deadline(u"истек"_s, u"критический"_s, u"2024-03-01"_s)}, u"danger"_s, u"expired"_s,
         u"Патент истёк: 01.03.2024"_s},
        {"medium priority", {deadline(u"активно"_s, u"средний"_s, u"2024-04-01"_s)}, u"warning"_s,
         u"expiring_soon"_s, u"Патент истекает скоро: 01.04.2024"_s},
        {"low priority", {deadline(u" активно "_s, u"низкий"_s, u"2024-09-01"_s)}, u"success"_s, u"active"_s,
         u"Срок патента: 01.09.2024"_s},
        {"fulfilled", {deadline(u"исполнено"_s, u"низкий"_s, u"2024-09-01"_s)}, u"success"_s, QString(),
         u"Срок патента: 01.09.2024"_s},
        {"unreadable date", {deadline(u"истек"_s, u"критический"_s, u"не дата"_s)}, u"danger"_s, u"expired"_s,
         QString()},
        {"the first patent deadline counts",
         {Record{{u"deadline_type"_s, u"Паспорт"_s}, {u"status"_s, u"истек"_s}},
          deadline(u"активно"_s, u"высокий"_s, u"2024-03-20"_s), deadline(u"истек"_s, u"критический"_s, u"x"_s)},
         u"warning"_s, u"expiring_soon"_s, u"Патент истекает скоро: 20.03.2024"_s},
    };
    for (const Case &c : cases) {
        // Works on a copy with just the deadlines replaced, so the confirmed check is the same in
        // each round. That is why validity, evidence and recheck labels are expected to be
        // identical for all cases.
        WorkflowBundle bundle = confirmed;
        bundle.deadlines = c.deadlines;
        const PatentStatusSummary s = service.build_patent_status_summary(bundle);
        EXPECT_EQ(s.status_tone, c.tone) << c.name;
        EXPECT_EQ(s.deadline_status, c.deadline_status) << c.name;
        EXPECT_EQ(s.deadline_label, c.deadline_label) << c.name;
        EXPECT_EQ(s.validity_label, u"Действителен"_s) << c.name;
        EXPECT_EQ(s.checked_label, u"Проверен"_s) << c.name;
        EXPECT_EQ(s.evidence_label, u"Да, скан.pdf"_s) << c.name;
        EXPECT_EQ(s.needs_recheck_label, u"Нет"_s) << c.name;
    }

    // The newer check takes the place of the confirmed one. It has an attachment id but no file
    // name, so the evidence label falls back to the general "приложено".
    add_check(employee_id, FIELD_PATENT_NUMBER, STATUS_NOT_FOUND, {{u"evidence_attachment_id"_s, 5}});
    const PatentStatusSummary not_found = service.build_patent_status_summary(evaluator.build_bundle(workflow));
    EXPECT_EQ(not_found.validity_label, u"Не найден"_s);
    EXPECT_EQ(not_found.status_tone, u"danger"_s);
    EXPECT_EQ(not_found.evidence_label, u"Да, приложено"_s);

    // Confirmed, but dated January 2023 while the test clock stands in March 2024. An outdated
    // confirmation still counts as checked, yet it no longer proves validity: the label turns to
    // "Не удалось установить" and the tone to warning.
    add_check(employee_id, FIELD_PATENT_NUMBER, STATUS_CONFIRMED, {}, u"2023-01-01T10:00:00"_s);
    const PatentStatusSummary stale = service.build_patent_status_summary(evaluator.build_bundle(workflow));
    EXPECT_TRUE(stale.checked);
    EXPECT_EQ(stale.needs_recheck_label, u"Да"_s);
    EXPECT_EQ(stale.validity_label, u"Не удалось установить"_s);
    EXPECT_EQ(stale.status_tone, u"warning"_s);
    EXPECT_EQ(stale.verified_at, u"2023-01-01T10:00:00"_s);
    EXPECT_EQ(stale.to_record().size(), 14);
}

// The automatic rerun stores its own informational patent note. That note must not push out a
// confirmation made by the user for the same patent number, because the summary shows the current
// check.
TEST_F(PatentWorkflowServiceTest, RefreshingChecksKeepsAConfirmedPatentCheck) {
    const qint64 with_inn = add_employee(complete_employee({{u"inn"_s, u"7707083893"_s},
                                                            {u"legal_status"_s, u"Патент"_s},
                                                            {u"patent_series"_s, u"77"_s},
                                                            {u"patent_number"_s, u"1234567890"_s}}));
    const qint64 fresh = create(TYPE_HIRE, with_inn, QVariant(), QVariant());
    EXPECT_EQ(service.refresh_verifications(fresh), 2) << "INN and the local patent note";
    EXPECT_EQ(current_patent_status(with_inn), STATUS_INFO);

    // The user confirms the patent with evidence; the automatic rerun leaves that check current.
    add_check(with_inn, FIELD_PATENT_NUMBER, STATUS_CONFIRMED, {{u"evidence_present"_s, true}});
    // Counts the deadlines that ask for the patent to be checked again, so the rerun can be
    // watched for side effects on the worker's deadlines.
    const auto recheck_rows = [&] {
        return scalar(u"SELECT count(*) FROM deadlines WHERE employee_id = ? AND deadline_type = "
                      u"'Повторная проверка патента'"_s,
                      {with_inn})
            .toInt();
    };
    // Regenerates the deadlines first, so the zero is a real starting point: a confirmed patent
    // asks for no repeated check. The same count after the rerun shows that it did not bring one
    // about.
    DeadlineService().regenerate_for_employee(with_inn);
    EXPECT_EQ(recheck_rows(), 0);
    EXPECT_EQ(service.refresh_verifications(fresh), 1) << "only the INN check is stored";
    EXPECT_EQ(current_patent_status(with_inn), STATUS_CONFIRMED);
    EXPECT_EQ(recheck_rows(), 0);
    const WorkflowSnapshot snapshot = service.refresh_workflow(fresh);
    EXPECT_EQ(snapshot.value(u"patent_verification_validity_label"_s).toString(), u"Действителен"_s);
    EXPECT_EQ(snapshot.value(u"patent_verification_status_tone"_s).toString(), u"success"_s);

    // A new patent number has no check of its own yet: the local note is stored for it.
    execute(u"UPDATE employees SET patent_number = '5555555555' WHERE id = ?"_s, {with_inn});
    EXPECT_EQ(service.refresh_verifications(fresh), 2);
    EXPECT_EQ(current_patent_status(with_inn), STATUS_INFO);

    // No INN and a confirmed patent: nothing is stored, and the screen hears 0.
    add_check(employee_id, FIELD_PATENT_NUMBER, STATUS_CONFIRMED, {});
    const qint64 without_inn = create(TYPE_HIRE, employee_id, employer_id, active_employment_id);
    EXPECT_EQ(service.refresh_verifications(without_inn), 0);
    EXPECT_EQ(scalar(u"SELECT count(*) FROM field_verifications WHERE employee_id = ? AND field_name = 'inn'"_s,
                     {employee_id})
                  .toInt(),
              0);
    // An unknown workflow gives 0 here, unlike refresh_workflow, which throws for the same id.
    // Callers cannot tell this case from a worker with nothing to check.
    EXPECT_EQ(service.refresh_verifications(4242), 0);
}

// Readiness and item status part ways over time: readiness follows the age of the check, while a
// status of done is not taken back.
TEST_F(PatentWorkflowServiceTest, ACheckItemKeepsItsStatusWhenTheCheckGrowsOld) {
    // The check is one day old at the fixture's date. "Not found" is a good outcome for this field
    // and makes the item ready, whereas the same status on the patent number gives the danger
    // tone.
    add_check(employee_id, FIELD_RKL_CHECK, STATUS_NOT_FOUND, {}, u"2024-03-06T10:00:00"_s);
    const qint64 id = create(TYPE_HIRE, employee_id, employer_id, active_employment_id);
    const QVariantMap fresh = item_of(service.refresh_workflow(id), u"rkl_verification"_s);
    EXPECT_EQ(fresh.value(u"readiness_status"_s), ITEM_READY);
    EXPECT_EQ(fresh.value(u"item_status"_s), ITEM_STATUS_DONE);

    // Sixty days later the same check is too old. Readiness falls to partial and a problem text
    // appears, but done is an advanced status, so the merge keeps it.
    set_clock_for_tests([] { return QDateTime(kToday.addDays(60), QTime(10, 0, 0)); });
    const QVariantMap old = item_of(service.refresh_workflow(id), u"rkl_verification"_s);
    EXPECT_EQ(old.value(u"readiness_status"_s), ITEM_PARTIAL);
    EXPECT_EQ(old.value(u"item_status"_s), ITEM_STATUS_DONE);
    EXPECT_EQ(old.value(u"problem_text"_s), u"Проверка РКЛ: проверка устарела."_s);
}

// The returned number is the count of deadlines produced, and 0 covers both an unknown workflow
// and a worker who is not active.
TEST_F(PatentWorkflowServiceTest, RecalculatingDeadlines) {
    const qint64 id = create(TYPE_HIRE, employee_id, employer_id, active_employment_id);
    EXPECT_GT(service.recalculate_deadlines(id), 0);
    EXPECT_EQ(service.recalculate_deadlines(4242), 0);
    // The status is changed by SQL, which leaves the existing deadlines where they are. The next
    // call has to produce none and also clear those with a source_field, or an inactive worker
    // would keep stale reminders.
    execute(u"UPDATE employees SET status = 'Неактивен' WHERE id = ?"_s, {employee_id});
    EXPECT_EQ(service.recalculate_deadlines(id), 0);
    EXPECT_EQ(scalar(u"SELECT count(*) FROM deadlines WHERE employee_id = ? AND source_field <> ''"_s, {employee_id})
                  .toInt(),
              0);
}

// Stored paths may be relative to the data root or absolute. A blank or missing path gives no
// result, and neither does a relative one that climbs out of the root with "..".
TEST_F(PatentWorkflowServiceTest, GeneratedDocumentPaths) {
    const auto path_of = [&](const QString &stored) {
        return service.open_generated_document_path({{u"generated_file_path"_s, stored}});
    };
    const QString root = resolve_working_data_root();
    // The stored text is trimmed and then joined to the root: " exports/Пакет/Уведомление.docx "
    // becomes the root followed by /exports/Пакет/Уведомление.docx. An absolute path, as in the
    // next line, comes back unchanged.
    EXPECT_EQ(path_of(u" exports/Пакет/Уведомление.docx "_s), root + u"/exports/Пакет/Уведомление.docx"_s);
    EXPECT_EQ(path_of(sandbox() + u"/elsewhere.docx"_s), sandbox() + u"/elsewhere.docx"_s);
    EXPECT_EQ(path_of(u"  "_s), std::nullopt);
    EXPECT_EQ(service.open_generated_document_path({}), std::nullopt);
    EXPECT_EQ(path_of(u"../../outside.docx"_s), std::nullopt);

    const QString other = sandbox() + u"/other_root"_s;
    // The folder has to exist before canonicalPath is asked for it below. For a missing folder Qt
    // returns an empty string, and every path starts with that.
    QDir().mkpath(other);
    // The root changes after paths have already been resolved, so the following lines fail if the
    // service remembers the old root.
    set_env("STAVLEN_HOME", other);
    EXPECT_EQ(path_of(u"exports/a.docx"_s), resolve_working_data_root() + u"/exports/a.docx"_s);
    EXPECT_TRUE(path_of(u"exports/a.docx"_s)->startsWith(QDir(other).canonicalPath()));
}

// Adds what packet generation needs on top of the service fixture. The inherited helpers stay
// available, while the tests of the base fixture are not run again for this class.
class PatentWorkflowPacketTest : public PatentWorkflowServiceTest {
protected:
    qint64 ready_employer = 0;
    qint64 ready_employment = 0;

    void SetUp() override {
        // Has to come first: the employee and location ids used below are set up by the base
        // fixture, and the repositories need its database.
        PatentWorkflowServiceTest::SetUp();
        // Packet generation depends on a spreadsheet program being found, so its presence is fixed
        // here and not left to the machine. The last test turns it off again.
        set_excel(true);
        set_official_source_locked_template_service_for_tests(std::make_shared<CopyingOfficialForms>());
        // Sources are written for the employer forms of both workflow types and for the worker's
        // patent forms, so one fixture serves hire and termination packets.
        for (const QString &code :
             {u"hire_notification_employer"_s, u"termination_notification_employer"_s, u"notification_appendix"_s,
              u"patent_activity_notification_worker"_s, u"patent_activity_notification_appendix"_s})
            write_official_source(code);
        // All these fields are filled, including the representative's warrant and passport, so
        // that the precheck finds nothing missing. Emptying one can turn the packet tests below
        // into refusals.
        ready_employer = EmployerRepository().create({
            {u"type"_s, u"ООО"_s},
            {u"status"_s, u"активен"_s},
            {u"short_name"_s, u"Василёк"_s},
            {u"full_name"_s, u"ООО «Василёк»"_s},
            {u"inn"_s, u"7707083893"_s},
            {u"ogrn_or_ogrnip"_s, u"1027700132195"_s},
            {u"registration_address"_s, u"г. Москва, ул. Садовая, 3"_s},
            {u"phone"_s, u"+7 495 111-11-11"_s},
            {u"okved"_s, u"56.10"_s},
            {u"territorial_mvd_body_name"_s, u"ГУ МВД России по г. Москве"_s},
            {u"representative_name"_s, u"Сидоров Семён Семёнович"_s},
            {u"representative_position"_s, u"Менеджер"_s},
            {u"representative_authority_basis"_s, u"Доверенность"_s},
            {u"representative_trust_number"_s, u"12"_s},
            {u"representative_trust_date"_s, u"2024-01-10"_s},
            {u"representative_passport_series"_s, u"4510"_s},
            {u"representative_passport_number"_s, u"123456"_s},
            {u"representative_passport_issue_date"_s, u"2015-05-05"_s},
            {u"representative_passport_issued_by"_s, u"ОВД Тверской"_s},
        });
        // Has both a hire date and a termination date, so the same employment can back a hire
        // workflow and a termination workflow.
        ready_employment = add_employment(employee_id, {
                                                           {u"employer_id"_s, ready_employer},
                                                           {u"location_id"_s, location_id},
                                                           {u"position"_s, u"Повар"_s},
                                                           {u"contract_type"_s, u"трудовой"_s},
                                                           {u"hire_date"_s, u"2024-03-01"_s},
                                                           {u"termination_date"_s, u"2024-03-05"_s},
                                                           {u"contract_date"_s, u"2024-02-28"_s},
                                                           {u"status"_s, u"активно"_s},
                                                       });
    }

    // Walks subfolders and returns paths relative to the folder, which lets a test filter by
    // packet folder name. They are sorted because QDirIterator promises no order.
    static QStringList files_under(const QString &folder) {
        QStringList out;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(folder).relativeFilePath(it.next());
        out.sort();
        return out;
    }
};

// Follows a full hire packet from checked data to files on disk and back into the workflow, where
// the new documents must make the required items ready.
TEST_F(PatentWorkflowPacketTest, FullPacketFolderLayoutAndCounter) {
    // The INN and a check for each supported field are put in place before the workflow exists.
    // The documents are then what is still missing, and generating them can lift the status from
    // partial to ready.
    execute(u"UPDATE employees SET inn = '7707083893' WHERE id = ?"_s, {employee_id});
    for (const QString &field : SUPPORTED_FIELDS)
        add_check(employee_id, field, STATUS_NOT_FOUND, {});
    const qint64 id = create(TYPE_HIRE, employee_id, ready_employer, ready_employment);
    EXPECT_EQ(stored_status(id), STATUS_PARTIAL);
    // Asked for ahead of generation so that incomplete test data stops the test here with the
    // precheck's own message.
    const PrecheckReport check = service.evaluator.document_service.get_packet_precheck(
        u"employer_hire_notification_packet"_s, {u"hire_notification_employer"_s, u"notification_appendix"_s},
        employee_id, ready_employer, location_id, ready_employment);
    ASSERT_TRUE(check.is_ready) << check.message.toStdString();

    const FullPacketResult full = service.generate_full_patent_packet(id);
    // The stamp goes down to the minute, with a dash in place of the colon, and comes from the
    // test clock.
    const QString stamp = u"2024-03-07 10-00"_s;
    const QString root_name = u"Патентный контур - Иванов Иван Иванович - Василёк - "_s + stamp;
    EXPECT_EQ(full.export_root, get_exports_root() + u'/' + root_name);
    ASSERT_EQ(full.results.size(), 2);
    const QString packet = u"Пакет документов - Иванов Иван Иванович - Василёк - "_s + stamp;
    EXPECT_EQ(full.results[0].profile_code, u"employer_hire_notification_packet"_s);
    EXPECT_EQ(full.results[0].export_directory, full.export_root + u'/' + packet);
    EXPECT_EQ(full.results[1].profile_code, u"patent_notification_packet"_s);
    // Both packets are for the same worker, employer and minute, so they would share a folder
    // name. The second one gets " (2)" and does not write into the first.
    EXPECT_EQ(full.results[1].export_directory, full.export_root + u'/' + packet + u" (2)"_s);
    const QStringList files = files_under(full.export_root);
    // Two packets of two documents each make four files, and the filter below finds two of them in
    // the numbered folder, so neither packet has overwritten the other.
    ASSERT_EQ(files.size(), 4) << files.join(u", "_s).toStdString();
    EXPECT_EQ(files.filter(packet + u" (2)/"_s).size(), 2);

    // The refresh after the packets links the new documents.
    const WorkflowSnapshot snapshot = service.refresh_workflow(id);
    // The first two codes come from the employer packet and the last two from the patent packet.
    // Each item must be ready and its stored path must lead to a file that exists.
    for (const QString &code : {u"hire_notification_employer"_s, u"notification_appendix"_s,
                                u"patent_activity_notification_worker"_s, u"patent_activity_notification_appendix"_s}) {
        const QVariantMap item = item_of(snapshot, code);
        EXPECT_EQ(item.value(u"readiness_status"_s), ITEM_READY) << code.toStdString()
                                                                 << item.value(u"problem_text"_s).toString().toStdString();
        const std::optional<QString> path = service.open_generated_document_path(item);
        ASSERT_TRUE(path.has_value()) << code.toStdString();
        EXPECT_TRUE(QFileInfo::exists(*path)) << path->toStdString();
    }

    EXPECT_EQ(snapshot.value(u"workflow_readiness_label"_s).toString(), WORKFLOW_READY)
        << snapshot.value(u"problem_summary"_s).toString().toStdString();
    EXPECT_EQ(stored_status(id), STATUS_READY) << "every required item is ready";

    // A second full packet in the same minute gets a root folder of its own.
    EXPECT_EQ(service.generate_full_patent_packet(id).export_root, full.export_root + u" (2)"_s);
}

// The employer packet exists for both types and picks its profile by the type of the workflow. The
// patent packet and the full packet belong to hire, and each refuses a termination with its own
// message.
TEST_F(PatentWorkflowPacketTest, PacketsByWorkflowType) {
    const qint64 termination = create(TYPE_TERMINATION, employee_id, ready_employer, ready_employment);
    EXPECT_EQ(service.generate_employer_packet(termination).profile_code,
              u"employer_termination_notification_packet"_s);
    EXPECT_EQ(error_of<InvalidArgumentError>([&] { service.generate_patent_packet(termination); }),
              u"Пакет по патенту доступен только для процесса приема патентного работника."_s);
    EXPECT_EQ(error_of<InvalidArgumentError>([&] { service.generate_full_patent_packet(termination); }),
              u"Полный патентный пакет доступен только для процесса приема патентного работника."_s);
    // Wrapped in std::function because each lambda has a type of its own and the braced list needs
    // a single one. An unknown workflow is reported before anything about its type.
    for (const auto &call : {std::function<void()>([&] { service.generate_employer_packet(4242); }),
                             std::function<void()>([&] { service.generate_patent_packet(4242); }),
                             std::function<void()>([&] { service.generate_full_patent_packet(4242); })})
        EXPECT_EQ(error_of<InvalidArgumentError>(call), u"Процесс не найден."_s);

    const qint64 hire = create(TYPE_HIRE, employee_id, ready_employer, ready_employment);
    EXPECT_EQ(service.generate_employer_packet(hire).profile_code, u"employer_hire_notification_packet"_s);
    EXPECT_EQ(service.generate_patent_packet(hire).generated_files.size(), 2);

    // Without the spreadsheet program the termination packet is refused with the precheck's text.
    set_excel(false);
    const QString refusal =
        error_of<DocumentGenerationError>([&] { service.generate_employer_packet(termination); });
    EXPECT_NE(refusal, u"(no error)"_s);
    EXPECT_TRUE(refusal.contains(u"LibreOffice (soffice)"_s)) << refusal.toStdString();
}
