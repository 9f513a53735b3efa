/*
 * Seeds a registry database with employees, employments, checks, deadlines and documents, then
 * compares the dashboard snapshot built from them with expected figures, lists and warnings. The
 * plain fixture starts without rows, and a derived one adds a shared set of rows in SetUp that
 * several tests count. One row added or changed there can therefore move the expected numbers of
 * several tests at once. Each test takes its snapshot after its rows are in place. Deadline dates
 * are given as a distance from the test day, so the day thresholds can be read straight from the
 * calls.
 */
#include "services/dashboard_snapshot_service.h"

#include "services/registry_test_support.h"

#include <gtest/gtest.h>

namespace {

// Keeps the order of the rows, so comparing the result with a list of ids checks both which rows
// came back and how they were sorted.
QList<qint64> ids_of(const RecordList &rows) {
    QList<qint64> ids;
    for (const QVariantMap &row : rows)
        ids.append(row.value(QStringLiteral("id")).toLongLong());
    return ids;
}

// Turns the warnings into plain pairs in their original order, so one comparison covers category,
// text, order and number.
QList<QPair<QString, QString>> warnings_of(const DashboardSnapshot &snapshot) {
    QList<QPair<QString, QString>> list;
    for (const DashboardWarning &warning : snapshot.warnings)
        list.append({warning.category, warning.message});
    return list;
}

// The defaults are the least urgent stored values. A test that expects "истек" or "критический"
// from such a row thus proves that the dashboard derived it from the date. The employee id is left
// out, since add_deadline takes it separately and the orphan row has none.
QVariantMap deadline(const QString &date, const QString &status = QStringLiteral("активно"),
                     const QString &priority = QStringLiteral("низкий")) {
    return {{QStringLiteral("deadline_type"), QStringLiteral("Паспорт")},
            {QStringLiteral("expiration_date"), date},
            {QStringLiteral("status"), status},
            {QStringLiteral("priority"), priority}};
}

} // namespace

// googletest builds a new fixture object for each test, so this member service is not carried from
// one test to the next.
class DashboardSnapshotTest : public RegistryDatabaseTest {
protected:
    DashboardSnapshotService service;
};

TEST_F(DashboardSnapshotTest, EmptyDatabase) {
    const DashboardSnapshot snapshot = service.get_dashboard_snapshot();
    const QVariantMap summary = snapshot.summary.to_record();
    // Walking the record instead of naming the fields means that a figure added to to_record later
    // is checked for zero as well.
    for (auto it = summary.constBegin(); it != summary.constEnd(); ++it) {
        // The backup time is the one entry that is not a number. An empty and a null QString
        // compare equal, so either passes for "no backup yet".
        if (it.key() == QStringLiteral("last_successful_backup"))
            EXPECT_EQ(it.value().toString(), QString());
        else
            EXPECT_EQ(it.value().toInt(), 0) << it.key().toStdString();
    }
    const QVariantMap migration = snapshot.migration_summary.to_record();
    // The loop below sees just the keys that exist, so the size is checked first to notice a
    // dropped figure. The nine are those that MigrationFigures checks one by one.
    EXPECT_EQ(migration.size(), 9);
    for (auto it = migration.constBegin(); it != migration.constEnd(); ++it)
        EXPECT_EQ(it.value().toInt(), 0) << it.key().toStdString();
    EXPECT_TRUE(snapshot.overdue_deadlines.isEmpty());
    EXPECT_TRUE(snapshot.upcoming_deadlines.isEmpty());
    EXPECT_TRUE(snapshot.recent_documents.isEmpty());
    EXPECT_TRUE(snapshot.recent_employees.isEmpty());
    EXPECT_TRUE(snapshot.recent_employments.isEmpty());
    EXPECT_TRUE(snapshot.warnings.isEmpty());
    // The record keeps its full set of keys even when the lists in it are empty.
    EXPECT_EQ(snapshot.to_record().size(), 9);
}

// Four working employees and an archived one, with employment records, checks, deadlines
// and documents that together meet the counting rules.
class DashboardFixtureTest : public DashboardSnapshotTest {
protected:
    // The order of the inserts matters. Recent employees are expected with the last added first,
    // and deadlines with equal days left are expected by ascending id, so moving a block changes
    // the expected lists.
    void SetUp() override {
        DashboardSnapshotTest::SetUp();
        const qint64 alpha = add_employer(QStringLiteral("ООО Альфа"));
        const qint64 store = add_location(QStringLiteral("Склад"));

        // No patent number: a patent warning; INN checked; no patent or RKL check.
        patent_holder = add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Патентов")},
                                                        {QStringLiteral("first_name"), QStringLiteral("Павел")},
                                                        {QStringLiteral("legal_status"), QStringLiteral("Патент")},
                                                        {QStringLiteral("inn"), QStringLiteral("7707083893")}}));
        add_check(patent_holder, FIELD_INN, STATUS_CONFIRMED, {{"result_code", QStringLiteral("inn_local_confirmed")}});
        // Active with both employer and location, so this employment is counted but gives no
        // employment warning.
        holder_job = add_employment(patent_holder, {{QStringLiteral("employer_id"), alpha},
                                                    {QStringLiteral("location_id"), store},
                                                    {QStringLiteral("status"), QStringLiteral("активно")}});

        // "РВП" with a patent number on file, an INN without a check, no citizenship, and an
        // active employment without a location.
        rvp = add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Рвпшников")},
                                              {QStringLiteral("first_name"), QStringLiteral("Роман")},
                                              {QStringLiteral("legal_status"), QStringLiteral("РВП")},
                                              {QStringLiteral("patent_number"), QStringLiteral("123")},
                                              {QStringLiteral("inn"), QStringLiteral("7736050003")},
                                              {QStringLiteral("citizenship"), QString()},
                                              {QStringLiteral("status"), QStringLiteral("active")}}));
        // The capital letter and the surrounding blanks are part of the test: the status must
        // still count as active. The employer is set and the location is not, which is enough for
        // an employment warning.
        rvp_job = add_employment(
            rvp, {{QStringLiteral("employer_id"), alpha}, {QStringLiteral("status"), QStringLiteral(" Активно ")}});

        // Patent and RKL checked 40 days ago (stale), patent expiring in 20 days.
        stale = add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Старов")},
                                                {QStringLiteral("legal_status"), QStringLiteral("Патент")},
                                                {QStringLiteral("patent_number"), QStringLiteral("9")},
                                                {QStringLiteral("patent_expiry_date"), in_days(20)},
                                                {QStringLiteral("inn"), QStringLiteral("7707083893")},
                                                {QStringLiteral("status"), QStringLiteral("Активен")}}));
        // An INN check from 2020 still counts as done. The number of employees without an INN
        // check stays 1, and that one is rvp.
        add_check(stale, FIELD_INN, STATUS_CONFIRMED, {{"result_code", QStringLiteral("inn_local_confirmed")}},
                  QStringLiteral("2020-01-01T10:00:00"));
        add_check(stale, FIELD_PATENT_NUMBER, STATUS_CONFIRMED, {{"result_code", QStringLiteral("patent_valid")}},
                  QStringLiteral("2024-01-27T10:00:00"));
        add_check(stale, FIELD_RKL_CHECK, STATUS_NOT_FOUND, {{"result_code", QStringLiteral("rkl_not_found")}},
                  QStringLiteral("2024-01-27T10:00:00"));
        // An ended employment is not counted as active but still appears among the recent ones.
        stale_job = add_employment(stale, {{QStringLiteral("status"), QStringLiteral("прекращено")}});

        // The archived employee has an active employment and an overdue deadline, and neither may
        // reach the figures. Of this employee's rows, just the generated document is expected to
        // show.
        archived = add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Архивов")},
                                                   {QStringLiteral("legal_status"), QStringLiteral("Патент")},
                                                   {QStringLiteral("status"), QStringLiteral("Архив")}}));
        add_employment(archived, {{QStringLiteral("status"), QStringLiteral("активно")}});
        add_deadline(archived, deadline(in_days(-3), QStringLiteral("истек")));

        // An employee with no data at all is still one of the four in the total. It has no INN
        // that could be unchecked, but it does lack an RKL check, and warnings have to refer to it
        // by its id.
        nameless = add_employee({});

        // Deadlines of the patent holder at the thresholds; the dashboard works out status and
        // priority from the date, whatever was stored.
        yesterday = add_deadline(patent_holder, deadline(in_days(-1)));
        QVariantMap due_today = deadline(in_days(0));
        // The link to the employment gives this row its employer name, which DeadlineLists expects
        // to be "ООО Альфа".
        due_today.insert(QStringLiteral("employment_record_id"), holder_job);
        today_id = add_deadline(patent_holder, due_today);
        week = add_deadline(patent_holder, deadline(in_days(7)));
        // Day 15 is inserted between the two rows of day 8. Insertion order would give 8, 15, 8,
        // so the expected 8, 8, 15 shows that days left sort before the id.
        eight_a = add_deadline(patent_holder, deadline(in_days(8)));
        fifteen = add_deadline(patent_holder, deadline(in_days(15)));
        eight_b = add_deadline(patent_holder, deadline(in_days(8)));
        // Stored as expired and critical, yet 16 days ahead. The overdue figure stays 3 and the
        // critical one 2, because a readable date outranks the stored words.
        add_deadline(patent_holder, deadline(in_days(16), QStringLiteral("истек"), QStringLiteral("критический")));
        add_deadline(patent_holder, deadline(in_days(31)));
        // Completed, whatever its date; and a manual row without a date in foreign words.
        add_deadline(rvp, deadline(in_days(-5), QStringLiteral("completed")));
        // Two days ahead would be critical for an open deadline. The completed status takes it out
        // of the count, in Russian here as in English in the row before.
        add_deadline(rvp, deadline(in_days(2), QStringLiteral("Исполнено")));
        // "нет" is not a date, so status and priority have to come from the stored words:
        // "Expired" is shown as "истек" and "high" as "высокий".
        no_date = add_deadline(rvp, deadline(QStringLiteral("нет"), QStringLiteral("Expired"), QStringLiteral("high")));
        // A deadline whose employee row is gone still counts.
        orphan = DeadlineRepository().create(deadline(in_days(-2), QStringLiteral("истек")));

        // Six documents dated 1 to 6 March, one more than the recent list holds. The newest
        // belongs to the archived employee, and the oldest, "Документ 0", is the one that drops
        // out.
        for (int i = 0; i < 6; ++i)
            execute(QStringLiteral("INSERT INTO generated_documents (document_type, employee_id, employer_id,"
                                   " generated_at, file_path) VALUES (?, ?, ?, ?, ?)"),
                    {QStringLiteral("Документ %1").arg(i), i == 5 ? archived : patent_holder, alpha,
                     QStringLiteral("2024-03-0%1T10:00:00").arg(i + 1), QStringLiteral("doc%1.docx").arg(i)});
        // Makes the employment that was added first the one changed last, so the recent list must
        // follow updated_at and not the id.
        execute(QStringLiteral("UPDATE employment_records SET updated_at = ? WHERE id = ?"),
                {QStringLiteral("2024-03-08T00:00:00"), holder_job});
        // The dashboard is expected to pass this setting on unchanged as the last successful
        // backup.
        execute(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"),
                {QStringLiteral("backup_last_success_at"), QStringLiteral("2024-03-01T09:00:00")});
    }

    // Row ids filled in by SetUp. They stay 0 until then, so a test may use them in its body but
    // not in an initializer of the fixture.
    qint64 patent_holder = 0, holder_job = 0, rvp = 0, rvp_job = 0, stale = 0, stale_job = 0, archived = 0,
           nameless = 0;
    qint64 yesterday = 0, today_id = 0, week = 0, eight_a = 0, eight_b = 0, fifteen = 0, no_date = 0, orphan = 0;
};

TEST_F(DashboardFixtureTest, KeyFigures) {
    const DashboardSummary summary = service.get_dashboard_snapshot().summary;
    // patent_holder, rvp, stale and nameless; the archived employee is left out.
    EXPECT_EQ(summary.employees_total, 4);
    EXPECT_EQ(summary.employees_active, 3); // "Активный", "active", "Активен"; no status is not active
    // holder_job and rvp_job. The ended one of stale does not count, nor does the active one of
    // the archived employee.
    EXPECT_EQ(summary.employments_active, 2);
    // Yesterday's stored "активно", the orphan, and the undated "Expired".
    EXPECT_EQ(summary.deadlines_overdue, 3);
    // Due today and in 7 days; the completed one in 2 days is not.
    EXPECT_EQ(summary.deadlines_critical, 2);
    // Unlike the employee figures, this one includes the document of the archived employee.
    EXPECT_EQ(summary.documents_total, 6);
    EXPECT_EQ(summary.last_successful_backup, QStringLiteral("2024-03-01T09:00:00"));
    EXPECT_EQ(summary.employees_without_inn_verification, 1);    // the RVP holder's unchecked INN
    // A patent status without a number is enough to need the check, and so is a patent number
    // under another status. That is why both employees count.
    EXPECT_EQ(summary.employees_without_patent_verification, 2); // the patent holder and the RVP holder
    // patent_holder, rvp and nameless. stale has a check on file, and its age of 40 days does not
    // turn it into a missing one.
    EXPECT_EQ(summary.employees_without_rkl_verification, 3);
    EXPECT_EQ(summary.stale_verifications, 1); // patent and RKL of one employee
}

// The same four employees seen by migration state. Three lack a required check, while the fourth,
// stale, has its checks but they are due again, so all four need attention for different reasons.
TEST_F(DashboardFixtureTest, MigrationFigures) {
    const MigrationSummary migration = service.get_dashboard_snapshot().migration_summary;
    EXPECT_EQ(migration.employees_total, 4);
    EXPECT_EQ(migration.requires_attention, 4);
    EXPECT_EQ(migration.problem_employees, 4);
    // The patent of stale runs out in 20 days: near enough to be "soon", but not expired, so the
    // next figure stays 0.
    EXPECT_EQ(migration.patent_expiring_soon, 1);
    EXPECT_EQ(migration.patent_expired, 0);
    // The two 40-day-old checks of stale count once here and once under RKL, while
    // stale_verifications in the summary counts the employee once.
    EXPECT_EQ(migration.patent_recheck, 1);
    EXPECT_EQ(migration.rkl_recheck, 1);
    EXPECT_EQ(migration.missing_evidence, 1);
    EXPECT_EQ(migration.critical_checks_missing, 3);
}

// The figures the dashboard takes from the registry rows agree with the problem rows and
// check states made of the same rows, also for an employee without any problem and one
// whose only problem is a missing photo.
TEST_F(DashboardFixtureTest, FiguresAgreeWithTheProblemRowsAndCheckStates) {
    // Makes an employee whose required checks are all on file. The status is "ВНЖ" and no patent
    // number is given, so no patent check is needed.
    const auto add_clean = [this](const QString &last_name, bool with_photo) {
        const qint64 id = add_employee(complete_employee({{QStringLiteral("last_name"), last_name},
                                                          {QStringLiteral("legal_status"), QStringLiteral("ВНЖ")},
                                                          {QStringLiteral("inn"), QStringLiteral("7707083893")}}));
        add_check(id, FIELD_INN, STATUS_CONFIRMED, {{"result_code", QStringLiteral("inn_local_confirmed")}});
        // The evidence flag is set because an employee without any problem must not lack evidence
        // for the RKL check.
        add_check(id, FIELD_RKL_CHECK, STATUS_NOT_FOUND,
                  {{"result_code", QStringLiteral("rkl_not_found")}, {"evidence_present", true}});
        add_attachments(id, 1, with_photo);
        return id;
    };
    add_clean(QStringLiteral("Чистов"), true);
    add_clean(QStringLiteral("Безфотов"), false);

    const DashboardSnapshot snapshot = service.get_dashboard_snapshot();
    // A separate registry service works the figures out by another route than the snapshot, from
    // the same stored rows.
    EmployeeRegistryService registry;
    const QList<RegistryRow> rows = registry.get_registry_rows(std::nullopt, false);
    const QList<ProblemRow> problems = registry.get_problem_rows(rows, false);
    int missing_checks = 0;
    for (const ProblemRow &row : problems)
        missing_checks += row.has_missing_verifications ? 1 : 0;
    // The two added employees raise the rows from 4 to 6 but the problems just from 4 to 5: the
    // one with a photo has no problem, the one without has one.
    EXPECT_EQ(rows.size(), 6);
    EXPECT_EQ(problems.size(), 5);
    EXPECT_EQ(snapshot.migration_summary.problem_employees, problems.size());
    EXPECT_EQ(snapshot.migration_summary.critical_checks_missing, missing_checks);
    // Agreement alone would also hold if both sides came out as 0, so the number itself is fixed
    // too. It is the same 3 as in MigrationFigures, as the added employees lack no check.
    EXPECT_EQ(snapshot.migration_summary.critical_checks_missing, 3);

    // The check figures as the verification service states them for the dashboard's own
    // employee columns.
    FieldVerificationService checks;
    int without_inn = 0, without_rkl = 0;
    for (const QVariantMap &employee : EmployeeRepository().get_all()) {
        // The dashboard leaves archived employees out, so the recount must as well. The archived
        // one has no RKL check and would otherwise raise without_rkl from 3 to 4.
        if (!EmployeeRegistryService::is_operational_employee_status(employee.value(QStringLiteral("status"))))
            continue;
        const CurrentVerificationMap stored =
            checks.get_current_map_for_employee(employee.value(QStringLiteral("id")).toLongLong());
        // Just a filled INN can be unchecked. nameless has none and is passed over, which leaves
        // rvp.
        if (!employee.value(QStringLiteral("inn")).toString().trimmed().isEmpty() &&
            !checks.get_display_state(FIELD_INN, employee, stored).is_checked)
            ++without_inn;
        // The RKL check does not depend on a filled field, so there is no such condition here and
        // nameless counts.
        if (!checks.get_display_state(FIELD_RKL_CHECK, employee, stored).is_checked)
            ++without_rkl;
    }
    EXPECT_EQ(snapshot.summary.employees_without_inn_verification, without_inn);
    EXPECT_EQ(snapshot.summary.employees_without_rkl_verification, without_rkl);
    EXPECT_EQ(snapshot.summary.employees_without_rkl_verification, 3);
    EXPECT_EQ(snapshot.summary.employees_total, 6);
}

TEST_F(DashboardFixtureTest, DeadlineLists) {
    const DashboardSnapshot snapshot = service.get_dashboard_snapshot();
    // Two days ago comes before yesterday. The undated row follows because its text "нет" sorts
    // after texts that begin with a digit. The orphan is listed although it has no employee.
    EXPECT_EQ(ids_of(snapshot.overdue_deadlines), (QList<qint64>{orphan, yesterday, no_date}));
    const QVariantMap &undated = snapshot.overdue_deadlines[2];
    EXPECT_EQ(undated.value(QStringLiteral("dashboard_status")).toString(), QStringLiteral("истек"));
    EXPECT_EQ(undated.value(QStringLiteral("dashboard_priority")).toString(), QStringLiteral("высокий"));
    // Without a readable date there is no number of days. A 0 here would look like a deadline due
    // today.
    EXPECT_FALSE(undated.value(QStringLiteral("days_left")).isValid());
    // Days past the date are negative, and an overdue date makes the priority critical although
    // "низкий" was stored.
    EXPECT_EQ(snapshot.overdue_deadlines[1].value(QStringLiteral("days_left")).toLongLong(), -1);
    EXPECT_EQ(snapshot.overdue_deadlines[1].value(QStringLiteral("dashboard_priority")).toString(),
              QStringLiteral("критический"));

    // Equal days left by ascending id; day 16 is out.
    EXPECT_EQ(ids_of(snapshot.upcoming_deadlines), (QList<qint64>{today_id, week, eight_a, eight_b, fifteen}));
    // The index is the position in the upcoming list, so these cases depend on the order checked
    // just above.
    struct Case {
        int index;
        qint64 days_left;
        const char *priority;
    };
    // The rows sit on both sides of the thresholds: day 7 is still critical, day 8 is high, and
    // day 15 is the last one listed. Position 3 is skipped because it is the second row of day 8.
    const Case cases[] = {{0, 0, "критический"}, {1, 7, "критический"}, {2, 8, "высокий"}, {4, 15, "высокий"}};
    for (const Case &c : cases) {
        const QVariantMap &row = snapshot.upcoming_deadlines[c.index];
        EXPECT_EQ(row.value(QStringLiteral("days_left")).toLongLong(), c.days_left);
        EXPECT_EQ(row.value(QStringLiteral("dashboard_status")).toString(), QStringLiteral("активно"));
        EXPECT_EQ(row.value(QStringLiteral("dashboard_priority")).toString(), QString::fromUtf8(c.priority));
    }
    // The row due today is the one tied to an employment, so it can show the joined employee and
    // employer names.
    const QVariantMap &first = snapshot.upcoming_deadlines[0];
    EXPECT_EQ(first.value(QStringLiteral("employee_full_name")).toString(), QStringLiteral("Патентов Павел"));
    EXPECT_EQ(first.value(QStringLiteral("employer_name")).toString(), QStringLiteral("ООО Альфа"));
    // The stored columns stay in the row under their own names, next to the computed dashboard_
    // values.
    EXPECT_EQ(first.value(QStringLiteral("status")).toString(), QStringLiteral("активно"));
}

TEST_F(DashboardFixtureTest, RecentListsAndWarnings) {
    const DashboardSnapshot snapshot = service.get_dashboard_snapshot();
    // Stops the test if the list is shorter, since positions 0 to 4 are read below.
    ASSERT_EQ(snapshot.recent_documents.size(), 5);
    // Documents of every employee, the archived one's included.
    EXPECT_EQ(snapshot.recent_documents[0].value(QStringLiteral("employee_full_name")).toString(),
              QStringLiteral("Архивов Иван"));
    EXPECT_EQ(snapshot.recent_documents[0].value(QStringLiteral("generated_at")).toString(),
              QStringLiteral("2024-03-06T10:00:00"));
    EXPECT_EQ(snapshot.recent_documents[4].value(QStringLiteral("document_type")).toString(),
              QStringLiteral("Документ 1"));
    // Last added first. The archived employee was added between stale and nameless and must be
    // missing.
    EXPECT_EQ(ids_of(snapshot.recent_employees), (QList<qint64>{nameless, stale, rvp, patent_holder}));
    // holder_job leads because of its later updated_at, then the higher id comes first. The
    // archived employee's employment is left out.
    EXPECT_EQ(ids_of(snapshot.recent_employments), (QList<qint64>{holder_job, stale_job, rvp_job}));
    EXPECT_EQ(snapshot.recent_employments[2].value(QStringLiteral("employee_full_name")).toString(),
              QStringLiteral("Рвпшников Роман"));

    // Warnings are grouped by kind: patent, then employee data, then employment. Within the
    // employee data the later added nameless comes before rvp. rvp appears in two groups, so one
    // employee may have several warnings, while stale has none.
    const QList<QPair<QString, QString>> expected{
        {QStringLiteral("Патент"), QStringLiteral("Патентов Павел: не заполнены номер патента или срок его действия.")},
        {QStringLiteral("Данные работника"),
         QStringLiteral("Работник #%1: отсутствуют поля: гражданство, дата рождения, номер паспорта.").arg(nameless)},
        {QStringLiteral("Данные работника"), QStringLiteral("Рвпшников Роман: отсутствуют поля: гражданство.")},
        {QStringLiteral("Трудоустройство"),
         QStringLiteral("Рвпшников Роман: активное трудоустройство без работодателя или точки.")},
    };
    EXPECT_EQ(warnings_of(snapshot), expected);
    EXPECT_EQ(snapshot.to_record().value(QStringLiteral("warnings")).toList().size(), 4);
}

TEST_F(DashboardSnapshotTest, SevenOverdueListFiveAndCountSeven) {
    const qint64 id = add_employee({{QStringLiteral("last_name"), QStringLiteral("Сроков")}});
    QList<qint64> ids;
    // Runs from 10 days overdue for i = 0 to 4 days overdue for i = 6, so the order of the ids is
    // also the order of the dates.
    for (int i = 0; i < 7; ++i)
        ids.append(add_deadline(id, deadline(in_days(-10 + i), QStringLiteral("истек"))));
    const DashboardSnapshot snapshot = service.get_dashboard_snapshot();
    // The list keeps the five oldest, from 10 to 6 days overdue, while the figure below must count
    // all seven. The limit belongs to the list alone.
    EXPECT_EQ(ids_of(snapshot.overdue_deadlines), ids.mid(0, 5));
    EXPECT_EQ(snapshot.summary.deadlines_overdue, 7);
    EXPECT_TRUE(snapshot.upcoming_deadlines.isEmpty());
}

// The overdue list keeps the engine's order of expiration_date (no value first, then texts
// by their bytes, so an unreadable or differently written date sorts as text), then the
// higher id first.
TEST_F(DashboardSnapshotTest, OverdueListInTheOrderOfTheStoredDates) {
    const qint64 employee = add_employee(complete_employee());
    QList<qint64> ids;
    QVariantMap undated = deadline(QString(), QStringLiteral("истек"));
    // deadline() takes a QString and cannot express a missing value, so an empty QVariant replaces
    // the text afterwards.
    undated.insert(QStringLiteral("expiration_date"), QVariant());
    // Both unreadable texts are overdue by their stored status; a code point above U+FFFF
    // sorts after U+FF10 although its first UTF-16 unit is lower.
    for (const QVariantMap &row : {deadline(in_days(-3)), deadline(in_days(-3)), undated,
                                   deadline(kToday.addDays(-2).toString(QStringLiteral("dd.MM.yyyy"))),
                                   deadline(QStringLiteral("\U0001F600"), QStringLiteral("истек")),
                                   deadline(QStringLiteral("\uFF10"), QStringLiteral("expired"))})
        ids.append(add_deadline(employee, row));

    const DashboardSnapshot snapshot = service.get_dashboard_snapshot();
    // The row written as dd.MM.yyyy is stored as "активно" and still counts, so that format is
    // read as a date even though the list sorts it as text.
    EXPECT_EQ(snapshot.summary.deadlines_overdue, 6);
    SqliteConnection db = get_connection();
    QList<qint64> expected;
    // SQLite's own sorting serves as the reference for the order that the service has to
    // reproduce.
    for (const QVariantMap &row :
         db.query(QStringLiteral("SELECT id FROM deadlines ORDER BY expiration_date ASC, id DESC LIMIT 5")))
        expected.append(row.value(QStringLiteral("id")).toLongLong());
    // Checks the reference itself first. The missing value leads, the day-first date starts with 0
    // and comes before the year-first ones, and of the two equal dates the higher id wins. In
    // UTF-8, U+FF10 starts with EF and the emoji with F0, so the emoji is sixth and cut off.
    // Comparing UTF-16 units would put it fifth instead.
    EXPECT_EQ(expected, (QList<qint64>{ids[2], ids[3], ids[1], ids[0], ids[5]}));
    EXPECT_EQ(ids_of(snapshot.overdue_deadlines), expected);
}

TEST_F(DashboardSnapshotTest, WarningsStopAtFive) {
    // The patent number is missing although the expiry date is set, and one of the two is enough
    // for a warning. The status must be recognised despite capitals and blanks. The other required
    // fields are filled, so no employee data warning is added.
    add_employee({{QStringLiteral("last_name"), QStringLiteral("Патентов")},
                  {QStringLiteral("legal_status"), QStringLiteral(" ПАТЕНТ ")},
                  {QStringLiteral("patent_expiry_date"), in_days(100)},
                  {QStringLiteral("citizenship"), QStringLiteral("Узбекистан")},
                  {QStringLiteral("birth_date"), QStringLiteral("1990-01-01")},
                  {QStringLiteral("passport_number"), QStringLiteral("1")}});
    // Each of the six lacks a passport number and has an active employment without an employer.
    // With the patent warning that makes 1 + 6 + 6 = 13 candidates for five places.
    for (int i = 0; i < 6; ++i) {
        const qint64 id = add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Н%1").arg(i)},
                                                          {QStringLiteral("passport_number"), QString()}}));
        add_employment(id, {{QStringLiteral("status"), QStringLiteral("активно")}});
    }
    const DashboardSnapshot snapshot = service.get_dashboard_snapshot();
    ASSERT_EQ(snapshot.warnings.size(), 5);
    EXPECT_EQ(snapshot.warnings[0].category, QStringLiteral("Патент"));
    // The limit cuts the grouped list, so employee data takes the four places left after the
    // patent warning and no employment warning gets in.
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(snapshot.warnings[i].category, QStringLiteral("Данные работника"));
    // Н5 was added last, so it comes first in its group.
    EXPECT_EQ(snapshot.warnings[1].message, QStringLiteral("Н5 Иван: отсутствуют поля: номер паспорта."));
}
