/*
 * Checks that a registry snapshot read in parts holds the same data as one read in order on a
 * single connection. The fixture spreads ids widely and adds rows that are easy to lose or double
 * when parts are joined: a second patent deadline, a second current check, and deadlines without a
 * living employee. The first test turns both snapshots into plain maps with dump and compares them
 * section by section. The second compares the registry rows and the dashboard built on such reads,
 * then checks that regenerating deadlines is repeatable.
 */
#include "repositories/registry_snapshot_reader.h"

#include "services/dashboard_snapshot_service.h"
#include "services/deadline_service.h"
#include "services/employee_registry_service.h"
#include "services/registry_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A snapshot as plain values, in a fixed order, for comparing two reads.
QVariantMap dump(const RegistrySnapshot &snapshot) {
    // Sorted copies, so the order in which employees arrive is not part of the comparison. The
    // employments below are treated the same way.
    QList<SnapshotEmployee> employees = snapshot.employees;
    std::sort(employees.begin(), employees.end(),
              [](const SnapshotEmployee &a, const SnapshotEmployee &b) { return a.id < b.id; });
    QVariantList employee_rows;
    for (const SnapshotEmployee &employee : employees) {
        QVariantMap row{{QStringLiteral("id"), employee.id},
                        {QStringLiteral("extra"), employee.extra},
                        {QStringLiteral("record"), employee.record}};
        // Each column comes as a name with a pointer to member, so a column added to that list is
        // compared without a change here.
        for (const auto &[name, member] : SnapshotEmployee::columns())
            row.insert(name, employee.*member);
        employee_rows.append(row);
    }
    QList<SnapshotEmployment> employments = snapshot.employments;
    std::sort(employments.begin(), employments.end(), [](const SnapshotEmployment &a, const SnapshotEmployment &b) {
        // The employment id is a QVariant, so it is turned into a number; compared as text, 10
        // would come before 2.
        return a.id.toLongLong() < b.id.toLongLong();
    });
    QVariantList employment_rows;
    for (const SnapshotEmployment &employment : employments) {
        QVariantMap row;
        for (const char *column : {"id", "employee_id", "employer_id", "location_id", "position", "hire_date",
                                   "termination_date", "status", "need_hire_notification",
                                   "need_termination_notification", "employer_name", "location_name", "changed",
                                   "employee_status"})
            row.insert(QString::fromLatin1(column), employment.value(QString::fromLatin1(column)));
        employment_rows.append(row);
    }
    QVariantMap checks;
    // The keyed sections become maps with the id as text. A QVariantMap sorts its keys, so the
    // iteration order of the source container cannot make two equal snapshots differ. The rows
    // inside one employee's list keep their order, and a difference there does fail the
    // comparison.
    for (auto it = snapshot.checks.cbegin(); it != snapshot.checks.cend(); ++it) {
        QVariantList rows;
        for (const CurrentCheck &check : *it)
            rows.append(QVariantList{check.id, check.field_name, check.field_value, check.verification_status,
                                     check.verification_source, check.verification_result_text, check.is_live,
                                     check.is_assisted, check.raw_reference, check.verified_at, check.details});
        checks.insert(QString::number(it.key()), rows);
    }
    QVariantMap counts;
    for (auto it = snapshot.deadline_counts.cbegin(); it != snapshot.deadline_counts.cend(); ++it)
        counts.insert(QString::number(it.key()), QVariantList{it->overdue_count, it->critical_count});
    QVariantMap terms;
    for (auto it = snapshot.patent_terms.cbegin(); it != snapshot.patent_terms.cend(); ++it)
        terms.insert(QString::number(it.key()), QVariantList{it->expiration_date, it->status, it->priority});
    QVariantMap attachments;
    for (auto it = snapshot.attachment_counts.cbegin(); it != snapshot.attachment_counts.cend(); ++it)
        attachments.insert(QString::number(it.key()),
                           QVariantList{it->attachments_count, it->primary_photo_count, it->patent_evidence_count,
                                        it->rkl_evidence_count});
    QVariantList generated;
    // This list and the two after it are copied unsorted: a read in parts that joined its parts in
    // the wrong order would show up here.
    for (const StoredDeadlineValues &row : snapshot.generated_deadlines)
        generated.append(QVariantList{row.id, row.values});
    QVariantList deadlines;
    // A deadline without an employee becomes an invalid QVariant, which keeps it apart from a
    // deadline whose employee id is 0.
    for (const SnapshotDeadline &row : snapshot.deadlines)
        deadlines.append(QVariantList{row.id, row.employee_id ? QVariant(*row.employee_id) : QVariant(),
                                      row.expiration_date, row.status, row.priority});
    QVariantList documents;
    for (const QVariantMap &row : snapshot.recent_documents)
        documents.append(row);
    return {{QStringLiteral("employees"), employee_rows},   {QStringLiteral("employments"), employment_rows},
            {QStringLiteral("checks"), checks},             {QStringLiteral("deadline_counts"), counts},
            {QStringLiteral("patent_terms"), terms},        {QStringLiteral("attachments"), attachments},
            {QStringLiteral("generated"), generated},       {QStringLiteral("deadlines"), deadlines},
            {QStringLiteral("documents"), documents},       {QStringLiteral("documents_total"), snapshot.documents_total}};
}

} // namespace

// Employees, checks, deadlines and attachments whose ids lie far apart, so that the reads
// of every long table are split into parts read beside each other.
class RegistrySnapshotReaderTest : public RegistryDatabaseTest {
protected:
    void SetUp() override {
        RegistryDatabaseTest::SetUp();
        const qint64 alpha = add_employer(QStringLiteral("ООО Альфа"));
        const qint64 store = add_location(QStringLiteral("Склад"));
        qint64 row_id = 1;
        for (int i = 0; i < 12; ++i) {
            // Ids run 1, 5001, 10001 and so on up to 55001, so twelve rows cover a wide range.
            // Patent expiry runs from 20 days ago in steps of seven: i 2 gives -6 and i 3 gives 1,
            // so both past and coming dates occur. Only i 5 is archived.
            const qint64 id = 1 + i * 5000;
            const QString last_name = QStringLiteral("Работник%1").arg(i);
            execute(QStringLiteral("INSERT INTO employees (id, last_name, first_name, legal_status, patent_series,"
                                   " patent_number, patent_expiry_date, passport_number, passport_expiry_date,"
                                   " birth_date, citizenship, inn, status) VALUES (?, ?, 'Иван', ?, '77', ?, ?, ?,"
                                   " ?, '1990-01-31', 'Узбекистан', '7707083893', ?)"),
                    {id, last_name, i % 3 == 0 ? QStringLiteral("ВНЖ") : QStringLiteral("Патент"),
                     QString::number(100 + i), in_days(i * 7 - 20), QString::number(5000 + i), in_days(100 + i),
                     i == 5 ? QStringLiteral("Архив") : QStringLiteral("Активный")});
            ids.append(id);
            // Employments keep the dense ids 1 to 12. Those of i 0, 4 and 8 have no location,
            // which covers the missing join partner. The day in updated_at is i % 9 + 1, so i 9,
            // 10 and 11 share their stamps with i 0, 1 and 2.
            execute(QStringLiteral("INSERT INTO employment_records (id, employee_id, employer_id, location_id,"
                                   " hire_date, status, need_hire_notification, updated_at)"
                                   " VALUES (?, ?, ?, ?, ?, 'активно', 1, ?)"),
                    {row_id, id, alpha, i % 4 == 0 ? QVariant() : QVariant(store), in_days(-i),
                     QStringLiteral("2024-03-0%1T10:00:00").arg(i % 9 + 1)});
            for (const QString &field : {FIELD_INN, FIELD_PATENT_NUMBER, FIELD_RKL_CHECK}) {
                // Leaves some checks out so that employees differ in which ones they have. A field
                // name of three letters is skipped for i 2 and 7, where the sum is 5 and 10; names
                // of other lengths can drop out for other employees.
                if ((i + int(field.size())) % 5 == 0)
                    continue;
                add_check(id, field, i % 2 ? STATUS_CONFIRMED : STATUS_NOT_FOUND,
                          {{"result_code", i % 2 ? QStringLiteral("patent_valid") : QStringLiteral("rkl_not_found")}},
                          QStringLiteral("2024-0%1-01T10:00:00").arg(i % 3 + 1));
            }
            // Rows of the other tables under ids far apart.
            execute(QStringLiteral("UPDATE field_verifications SET id = id + ? WHERE employee_id = ? AND id < 1000"),
                    {row_id * 7000, id});
            for (int n = 0; n < 3; ++n) {
                // Three ids in a row for each employee, 12000 to 12002 for the first and 144000 to
                // 144002 for the last, with wide gaps between. The attachments below reuse the
                // same numbers in their own table.
                const qint64 deadline = row_id * 12000 + n;
                // The status is set by n and not by the date. For i 11 and n 1 the date lies 24
                // days ahead (33 - 10 + 1) although the status says expired, so a count by status
                // and a count by date give different results.
                execute(QStringLiteral("INSERT INTO deadlines (id, employee_id, deadline_type, source_field,"
                                       " expiration_date, status, priority) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                        {deadline, id, n == 0 ? QStringLiteral("Патент") : QStringLiteral("Паспорт"),
                         n == 2 ? QString() : QStringLiteral("patent_expiry_date"), in_days(i * 3 - 10 + n),
                         n == 1 ? QStringLiteral("истек") : QStringLiteral("активно"),
                         QStringLiteral("критический")});
                execute(QStringLiteral("INSERT INTO attachments (id, employee_id, attachment_type, file_name,"
                                       " file_path, is_primary_photo) VALUES (?, ?, ?, 'f.jpg', 'a/f.jpg', ?)"),
                        {deadline, id, n == 1 ? QStringLiteral("rkl_evidence") : QStringLiteral("photo"),
                         n == 0 ? 1 : 0});
            }
            ++row_id;
        }
        // A later patent deadline of one employee, and a second current INN check of another
        // (left by an older version), both read in later parts than the rows before them.
        execute(QStringLiteral("INSERT INTO deadlines (id, employee_id, deadline_type, source_field, expiration_date,"
                               " status, priority) VALUES (190000, ?, 'Патент', 'patent_expiry_date', ?, 'истек',"
                               " 'критический')"),
                {ids[3], in_days(-30)});
        // Copies the INN check this employee already has, so the SELECT must find a row or nothing
        // is inserted. The copy differs in status and details and stays current, which leaves two
        // current checks for one field.
        execute(QStringLiteral("INSERT INTO field_verifications (id, employee_id, field_name, field_value,"
                               " verification_status, verified_at, details_json, is_current)"
                               " SELECT 99000, employee_id, field_name, field_value, 'справочно', verified_at,"
                               " '{\"needs_recheck\": true}', 1 FROM field_verifications"
                               " WHERE employee_id = ? AND field_name = 'inn'"),
                {ids[1]});
        // A deadline of no employee and one of an employee that is gone.
        execute(QStringLiteral("INSERT INTO deadlines (id, deadline_type, expiration_date, status) VALUES"
                               " (200000, 'Виза', ?, 'истек'), (200001, 'Виза', ?, 'активно')"),
                {in_days(-1), in_days(2)});
        {
            // SQLite keeps the foreign key setting per connection, so it is switched off only on
            // this one, and the block ends the connection's life right after the update. With the
            // keys enforced, pointing a deadline at the absent employee 77777 would be refused.
            SqliteConnection db = get_connection();
            db.exec_script(QStringLiteral("PRAGMA foreign_keys = OFF"));
            db.execute(QStringLiteral("UPDATE deadlines SET employee_id = 77777 WHERE id = 200001"));
        }
        execute(QStringLiteral("INSERT INTO generated_documents (document_type, employee_id, generated_at, file_path)"
                               " VALUES ('Договор', 1, '2024-03-01T10:00:00', 'd.docx')"));
    }

    // Employee ids by loop index: ids[3] is 15001.
    QList<qint64> ids;
};

TEST_F(RegistrySnapshotReaderTest, ReadsInPartsBesideEachOtherEqualTheReadsInOrder) {
    // Three option sets that load different parts of a snapshot: whole employee records, the
    // dashboard's lists without check texts, and the stored generated deadlines without counters
    // but with two extra columns.
    RegistrySnapshotOptions whole;
    whole.whole_records = true;
    RegistrySnapshotOptions dashboard;
    dashboard.dashboard = true;
    dashboard.check_texts = false;
    RegistrySnapshotOptions regeneration;
    regeneration.counters = false;
    regeneration.generated_deadlines = true;
    regeneration.extra_columns = {QStringLiteral("passport_expiry_date"), QStringLiteral("patent_expiry_date")};

    const RegistrySnapshotReader beside;
    SqliteConnection db = get_connection();
    // The bound reader works on db, so db has to stay open as long as in_order is used.
    const RegistrySnapshotReader in_order = on_connection(beside, db);
    for (const RegistrySnapshotOptions &options : {whole, dashboard, regeneration}) {
        const QVariantMap expected = dump(in_order.read(options));
        const QVariantMap read = dump(beside.read(options));
        // Comparing key by key names the differing section in the failure message. The size check
        // after the loop keeps two equally empty snapshots from passing.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            EXPECT_EQ(read.value(it.key()), *it) << it.key().toStdString();
        EXPECT_EQ(expected.value(QStringLiteral("employees")).toList().size(), 12);
    }
    // Every deadline in id order, the counters summed over the parts.
    const RegistrySnapshot read = beside.read(dashboard);
    // Twelve employees with three deadlines each make 36, and the rows 190000, 200000 and 200001
    // bring the total to 39.
    ASSERT_EQ(read.deadlines.size(), 39);
    EXPECT_TRUE(std::is_sorted(read.deadlines.cbegin(), read.deadlines.cend(),
                               [](const SnapshotDeadline &a, const SnapshotDeadline &b) { return a.id < b.id; }));
    // The past dates of ids[3] are one day ago (9 - 10 + 0) and the added row's 30 days ago. They
    // lie at ids 48000 and 190000, so the sum has to reach across parts.
    EXPECT_EQ(read.deadline_counts.value(ids[3]).overdue_count, 2);
    EXPECT_EQ(read.attachment_counts.value(ids[3]).attachments_count, 3);
    // Two patent deadlines compete here: 48000 is active and 190000 is expired. The row with the
    // higher id must not replace the first one when the parts are joined.
    EXPECT_EQ(read.patent_terms.value(ids[3]).status.toString(), QStringLiteral("активно"));
    ASSERT_EQ(read.checks.value(ids[1]).size(), 3);
    // The added INN check has the highest id and is expected at the end of the employee's list.
    EXPECT_EQ(read.checks.value(ids[1]).last().id.toLongLong(), 99000);

    // One employee's rows are those of the whole read that are that employee's.
    RegistrySnapshotOptions one = whole;
    one.only_employee = ids[7];
    const RegistrySnapshot alone = beside.read(one);
    // Fatal on purpose, because the next line indexes the list.
    ASSERT_EQ(alone.employees.size(), 1);
    // The options were copied from the whole-record set, so the record must match what the
    // repository returns for the same id.
    EXPECT_EQ(alone.employees[0].record, *EmployeeRepository().get_by_id(ids[7]));
    EXPECT_EQ(alone.checks.keys(), QList<qint64>{ids[7]});
    EXPECT_EQ(alone.employments.size(), 1);
    EXPECT_EQ(alone.deadline_counts.value(ids[7]), read.deadline_counts.value(ids[7]));
    EXPECT_EQ(alone.attachment_counts.value(ids[7]), read.attachment_counts.value(ids[7]));
    // The copied options do not ask for the dashboard, so the deadline list stays empty although
    // this employee has three deadlines; only their counts are filled.
    EXPECT_TRUE(alone.deadlines.isEmpty());
}

// The rows, the dashboard and the regenerated deadlines of reads in parts equal those of
// the reads in order on a caller's connection.
TEST_F(RegistrySnapshotReaderTest, RowsAndDashboardOfPartsEqualThoseReadInOrder) {
    const EmployeeRegistryService registry;
    const DashboardSnapshotService dashboard;
    SqliteConnection db = get_connection();
    EmployeeRegistryService bound_registry = registry;
    // Only the copies are bound to db, so the original services keep their own way of reading. The
    // repository is replaced before the registry service is handed to the dashboard, so that the
    // dashboard's registry reads on db too.
    bound_registry.employee_repository = on_connection(registry.employee_repository, db);
    DashboardSnapshotService bound_dashboard = dashboard;
    bound_dashboard.registry_service = bound_registry;

    QList<QVariantMap> rows, bound_rows;
    for (const RegistryRow &row : registry.get_registry_rows())
        rows.append(row.to_record());
    for (const RegistryRow &row : bound_registry.get_registry_rows())
        bound_rows.append(row.to_record());
    ASSERT_EQ(rows.size(), 12);
    EXPECT_EQ(rows, bound_rows);

    QVariantMap snapshot = dashboard.get_dashboard_snapshot().to_record();
    QVariantMap bound_snapshot = bound_dashboard.get_dashboard_snapshot().to_record();
    EXPECT_EQ(snapshot, bound_snapshot);
    const QVariantMap summary = snapshot.value(QStringLiteral("summary")).toMap();
    // The archived employee of i 5 is not counted, hence 11 of 12. For the overdue count below, i
    // 0, 1 and 2 have three past dates each, i 3 has one, and the added row 190000 makes eleven;
    // row 200000 is the twelfth. Counting by stored status would give 13 instead: one for each of
    // eleven employees, plus both added rows.
    EXPECT_EQ(summary.value(QStringLiteral("employees_total")).toInt(), 11);
    // Eleven of the operational employees' deadlines and the one of no employee are past.
    EXPECT_EQ(summary.value(QStringLiteral("deadlines_overdue")).toInt(), 12);
    EXPECT_EQ(snapshot.value(QStringLiteral("recent_employments")).toList().size(), 5);

    const int count = DeadlineService().regenerate_for_all();
    EXPECT_GT(count, 11);
    // A second run must return the same number, so deadlines written by the first run do not
    // change what is generated.
    EXPECT_EQ(DeadlineService().regenerate_for_all(), count);
}
