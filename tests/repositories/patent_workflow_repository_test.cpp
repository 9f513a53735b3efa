/*
 * Covers patent workflows and their checklist items on one shared set of employee, employers,
 * location and employment. The workflow tests look at the names joined into the list, at what
 * remains after an employment is deleted, and at ordering by last change. The item tests derive
 * from the same fixture, so each first creates a workflow and then attaches items to it. Time is
 * pinned to exact offsets, which makes stamps and tie-breaking predictable; a test has to move the
 * clock before the change it wants to see.
 */
#include "repositories/patent_workflow_repository.h"

#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
#include "repositories/employment_repository.h"
#include "repositories/location_repository.h"
#include "repositories/patent_workflow_item_repository.h"
#include "repositories/repository_fixture.h"

namespace {

class PatentWorkflowRepositoryTest : public RepositoryFixture {
protected:
    // The clock is pinned before the first record is created, so offset 0 gives the stamp
    // 2024-03-07T10:00:00 checked later. The employment comes last because it needs the ids of the
    // employee, employer and location.
    void SetUp() override {
        RepositoryFixture::SetUp();
        pin_clock(0);
        employee = EmployeeRepository().create({{"last_name", "Каримов"}, {"first_name", "Алишер"}});
        // Two employers are kept apart deliberately: the workflow uses this one and the employment
        // uses the other, so a name taken from the wrong side of the join shows up as "Бета".
        own_employer = EmployerRepository().create({{"short_name", "Альфа"}});
        other_employer = EmployerRepository().create({{"short_name", "Бета"}});
        location = LocationRepository().create({{"name", "Склад"}});
        employment = EmploymentRepository().create({{"employee_id", employee},
                                                    {"employer_id", other_employer},
                                                    {"location_id", location},
                                                    {"position", "Грузчик"}});
    }
    // Accepts NULL for the employment, which gives a workflow without location or position. The
    // employer is the workflow's own in either case.
    qint64 add_workflow(const QVariant &employment_id) {
        return workflows.create({{"employee_id", employee},
                                 {"employer_id", own_employer},
                                 {"employment_record_id", employment_id},
                                 {"workflow_type", "hire"},
                                 {"workflow_status", "draft"}});
    }
    QList<qint64> listed_ids() {
        QList<qint64> ids;
        for (const Record &r : workflows.get_all())
            ids.append(r.value("id").toLongLong());
        return ids;
    }

    PatentWorkflowRepository workflows;
    // Ids are filled in by SetUp for every test; the zeros are only placeholders until then.
    qint64 employee = 0, own_employer = 0, other_employer = 0, location = 0, employment = 0;
};

TEST_F(PatentWorkflowRepositoryTest, ListAddsNamesFromTheEmploymentAndTheWorkflowsOwnEmployer) {
    const qint64 id = add_workflow(employment);
    const Record row = workflows.get_all().at(0);
    EXPECT_EQ(row.value("employee_full_name"), QVariant("Каримов Алишер"));
    // "Альфа" comes from the workflow row itself, whereas the location and position below come
    // from the linked employment.
    EXPECT_EQ(row.value("employer_name"), QVariant("Альфа"));
    EXPECT_EQ(row.value("location_name"), QVariant("Склад"));
    EXPECT_EQ(row.value("position"), QVariant("Грузчик"));

    const Record stored = *workflows.get_by_id(id);
    // Reading one workflow returns just its nine stored columns; the joined names belong to the
    // list query alone.
    EXPECT_EQ(stored.size(), 9);
    EXPECT_EQ(stored.value("created_at"), QVariant("2024-03-07T10:00:00"));
    EXPECT_FALSE(stored.contains("employee_full_name"));
}

TEST_F(PatentWorkflowRepositoryTest, WorkflowOfARemovedEmploymentIsStillListed) {
    add_workflow(employment);
    // The delete succeeds although a workflow was created for this employment. The list must keep
    // the workflow, with empty strings for what came from the employment and the employer name
    // intact, as it doesn't depend on it.
    EmploymentRepository().delete_record(employment);
    const RecordList rows = workflows.get_all();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).value("location_name"), QVariant(""));
    EXPECT_EQ(rows.at(0).value("position"), QVariant(""));
    EXPECT_EQ(rows.at(0).value("employer_name"), QVariant("Альфа"));
}

TEST_F(PatentWorkflowRepositoryTest, ChangingTheStatusMovesAWorkflowToTheTop) {
    const qint64 first = add_workflow(employment);
    pin_clock(10);
    // The later stamp puts this workflow above the first one. The third is created at the same
    // offset, so only the id can separate the two.
    const qint64 second = add_workflow(kNull);
    pin_clock(10);
    const qint64 third = add_workflow(kNull); // same time stamp as second: higher id first
    EXPECT_EQ(listed_ids(), (QList<qint64>{third, second, first}));

    pin_clock(20);
    // The oldest workflow gets the stamp 10:00:20, later than the 10:00:10 of the others, and
    // moves to the front. Its created_at must stay at 10:00:00, because the list follows the
    // change time rather than the creation time.
    workflows.update_status(first, "done");
    EXPECT_EQ(listed_ids(), (QList<qint64>{first, third, second}));
    EXPECT_EQ(workflows.get_by_id(first)->value("workflow_status"), QVariant("done"));
    EXPECT_EQ(workflows.get_by_id(first)->value("created_at"), QVariant("2024-03-07T10:00:00"));

    pin_clock(30);
    // The employer is not passed, and the update therefore stores NULL for it. The new stamp,
    // 10:00:30, also moves this workflow to the top.
    workflows.update(second, {{"employee_id", employee}, {"workflow_type", "end"}});
    const Record updated = *workflows.get_by_id(second);
    EXPECT_EQ(listed_ids().at(0), second);
    EXPECT_FALSE(updated.value("employer_id").isValid());
    EXPECT_EQ(updated.value("updated_at"), QVariant("2024-03-07T10:00:30"));
}

// Inherits the setup above, so add_workflow and the employment are ready before an item is added.
class PatentWorkflowItemRepositoryTest : public PatentWorkflowRepositoryTest {
protected:
    // The title and the required flag are constant, as the tests vary only code, group and linked
    // document.
    qint64 add_item(qint64 workflow_id, const QVariant &code, const QVariant &group,
                    const QVariant &document_id = kNull) {
        return items.create({{"workflow_id", workflow_id},
                             {"item_code", code},
                             {"item_title", "Пункт"},
                             {"item_group", group},
                             {"is_required", 1},
                             {"generated_document_id", document_id}});
    }
    QList<qint64> item_ids(qint64 workflow_id) {
        QList<qint64> ids;
        for (const Record &r : items.get_by_workflow(workflow_id))
            ids.append(r.value("id").toLongLong());
        return ids;
    }
    // Reads codes in list order. A NULL code would appear as an empty string, so a leftover item
    // without a code would still be noticed in a comparison.
    QStringList item_codes(qint64 workflow_id) {
        QStringList codes;
        for (const Record &r : items.get_by_workflow(workflow_id))
            codes.append(r.value("item_code").toString());
        return codes;
    }

    PatentWorkflowItemRepository items;
};

TEST_F(PatentWorkflowItemRepositoryTest, ItemsComeByGroupThenInCreationOrder) {
    const qint64 workflow = add_workflow(employment);
    const qint64 other = add_workflow(kNull);
    // Groups are added out of order and this one is used again near the end, so plain creation
    // order can't pass for grouping.
    const qint64 docs_1 = add_item(workflow, "a", "документы");
    const qint64 beta = add_item(workflow, "b", "beta");
    const qint64 docs_capital = add_item(workflow, "c", "Документы");
    const qint64 alpha_upper = add_item(workflow, "d", "ALPHA");
    const qint64 alpha_lower = add_item(workflow, "e", "alpha"); // same group under NOCASE
    const qint64 docs_2 = add_item(workflow, "f", "документы");
    const qint64 no_group = add_item(workflow, "g", kNull);
    add_item(other, "a", "alpha");

    // NULL group first, then the two alpha items in creation order, then beta. "Документы"
    // precedes "документы" because case is ignored only for Latin letters, which makes them two
    // groups. Within a group the older item leads, unlike the workflow list, where the newer one
    // does.
    EXPECT_EQ(item_ids(workflow),
              (QList<qint64>{no_group, alpha_upper, alpha_lower, beta, docs_capital, docs_1, docs_2}));
}

TEST_F(PatentWorkflowItemRepositoryTest, GeneratedDocumentKeysAreNullWhenTheDocumentIsGone) {
    const qint64 workflow = add_workflow(employment);
    const qint64 document =
        scalar("INSERT INTO generated_documents (document_type, generated_at, file_path, status) "
               "VALUES ('Уведомление', '2024-03-01T09:00:00', 'exports/a.docx', 'generated') RETURNING id")
            .toLongLong();
    const qint64 linked = add_item(workflow, "a", "g", document);
    // Refers to a document id that this test never creates, while the item after it has no link at
    // all. Both must stay in the list.
    const qint64 orphan = add_item(workflow, "b", "g", document + 50);
    const qint64 unlinked = add_item(workflow, "c", "g");

    const RecordList rows = items.get_by_workflow(workflow);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).value("id").toLongLong(), linked);
    EXPECT_EQ(rows.at(0).value("generated_file_path"), QVariant("exports/a.docx"));
    EXPECT_EQ(rows.at(0).value("generated_document_type"), QVariant("Уведомление"));
    EXPECT_EQ(rows.at(0).value("generated_document_generated_at"), QVariant("2024-03-01T09:00:00"));
    // The keys are present but NULL for both items. Checking contains first matters, since value()
    // on a missing key would also give an invalid QVariant.
    for (const Record &row : {rows.at(1), rows.at(2)}) {
        EXPECT_TRUE(row.contains("generated_file_path"));
        EXPECT_FALSE(row.value("generated_file_path").isValid());
        EXPECT_FALSE(row.value("generated_document_type").isValid());
        EXPECT_FALSE(row.value("generated_document_generated_at").isValid());
    }
    EXPECT_EQ(rows.at(1).value("id").toLongLong(), orphan);
    EXPECT_EQ(rows.at(2).value("id").toLongLong(), unlinked);
}

TEST_F(PatentWorkflowItemRepositoryTest, SyncAndManualUpdatesWriteTheirFieldsOnly) {
    const qint64 workflow = add_workflow(employment);
    // Starts with a document id of 5, so that the sync below can be seen to clear it.
    const qint64 item = add_item(workflow, "passport", "docs", 5);

    pin_clock(60);
    // Passing nullopt for the document writes NULL instead of leaving the old 5. The offset of 60
    // seconds turns the change stamp into 10:01:00, while created_at remains 10:00:00.
    items.update_sync_fields(item, "ready", "auto", std::nullopt, "2024-04-01");
    Record row = *items.get_by_code(workflow, "passport");
    EXPECT_EQ(row.value("readiness_status"), QVariant("ready"));
    EXPECT_EQ(row.value("item_status"), QVariant("auto"));
    EXPECT_FALSE(row.value("generated_document_id").isValid());
    EXPECT_EQ(row.value("due_date"), QVariant("2024-04-01"));
    EXPECT_EQ(row.value("updated_at"), QVariant("2024-03-07T10:01:00"));
    EXPECT_EQ(row.value("created_at"), QVariant("2024-03-07T10:00:00"));

    pin_clock(120);
    // Changes the status and the notes. The readiness set by the sync has to survive, so a manual
    // edit doesn't undo what the sync recorded.
    items.update_manual_fields(item, "done", "проверено");
    row = *items.get_by_code(workflow, "passport");
    EXPECT_EQ(row.value("item_status"), QVariant("done"));
    EXPECT_EQ(row.value("notes"), QVariant("проверено"));
    EXPECT_EQ(row.value("readiness_status"), QVariant("ready"));
    EXPECT_EQ(row.value("updated_at"), QVariant("2024-03-07T10:02:00"));

    // Created without the required flag, group or title; the flag is expected to default to 1.
    const qint64 without_flag = items.create({{"workflow_id", workflow}, {"item_code", "bare"}});
    EXPECT_EQ(items.get_by_code(workflow, "bare")->value("id").toLongLong(), without_flag);
    EXPECT_EQ(items.get_by_code(workflow, "bare")->value("is_required").toLongLong(), 1);
    EXPECT_FALSE(items.get_by_code(workflow, "missing").has_value());
    // The code exists, but under another workflow id, so the lookup must use both values.
    EXPECT_FALSE(items.get_by_code(workflow + 1, "passport").has_value());
}

TEST_F(PatentWorkflowItemRepositoryTest, DeleteMissingCodesKeepsExactlyTheListedCodes) {
    const qint64 workflow = add_workflow(employment);
    const qint64 other = add_workflow(kNull);
    for (const char *code : {"a", "b", "c", "d"})
        add_item(workflow, code, "g");
    // An item without a code can't be on the list of codes to keep, so it must be deleted too. In
    // SQL a NULL compared with NOT IN is neither true nor false, so a plain NOT IN condition would
    // leave it behind.
    add_item(workflow, kNull, "g");
    add_item(other, "z", "g");

    // Of a, b, c, d and the NULL code, only b and d remain. The listed "x" has no item and has no
    // effect: nothing is created for it.
    items.delete_missing_codes(workflow, {"b", "d", "x"});
    EXPECT_EQ(item_codes(workflow), (QStringList{"b", "d"}));

    // An empty list means keep nothing, so the workflow loses all its items. The other workflow's
    // item is untouched by either call.
    items.delete_missing_codes(workflow, {});
    EXPECT_TRUE(items.get_by_workflow(workflow).isEmpty());
    EXPECT_EQ(item_codes(other), QStringList{"z"});
}

} // namespace
