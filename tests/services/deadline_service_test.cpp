/*
 * Runs DeadlineService against a test database and checks which deadline rows it leaves there. A
 * test typically stores employees, employment records or checks, calls one of the regenerate
 * methods and reads the generated rows back through DeadlineRepository. Regeneration brings the
 * stored rows in line with the current data: it adds missing rows, updates existing ones in place
 * and removes those whose source no longer yields a deadline. Its return value counts the rows
 * that should stand afterwards, not the changes made. Most dates are given through in_days as
 * offsets, so expected reminders and priorities can be worked out from the offset.
 */
#include "services/deadline_service.h"

#include "errors.h"
#include "services/registry_test_support.h"

#include <gtest/gtest.h>

namespace {

// Sorts by id so that comparisons don't depend on the order the repository returns, and so that
// new rows appear in the order they were inserted. Without an employee id it covers the rows of
// all employees.
RecordList generated_rows(std::optional<qint64> employee_id = std::nullopt) {
    RecordList rows = DeadlineRepository().get_generated(employee_id);
    std::sort(rows.begin(), rows.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return a.value(QStringLiteral("id")).toLongLong() < b.value(QStringLiteral("id")).toLongLong();
    });
    return rows;
}

// Scans to the end instead of stopping at the first match, so that duplicates are counted and
// reported. The check is an EXPECT because a fatal ASSERT can't be used in a function that returns
// a value. With no match the caller gets an empty map, with several the last one.
QVariantMap only_row(const RecordList &rows, const QString &source_field) {
    QVariantMap found;
    int count = 0;
    for (const QVariantMap &row : rows) {
        if (row.value(QStringLiteral("source_field")).toString() == source_field) {
            found = row;
            ++count;
        }
    }
    EXPECT_EQ(count, 1) << source_field.toStdString();
    return found;
}

// Keys are converted from Latin-1, which suits the ASCII column names used here.
QString text(const QVariantMap &row, const char *key) { return record_text(row, QString::fromLatin1(key)); }

} // namespace

// GoogleTest builds a new fixture object for each test, so the service object is not carried over
// from one test to the next.
class DeadlineServiceTest : public RegistryDatabaseTest {
protected:
    DeadlineService service;
};

// Needs no database, since the function works from the number of days alone.
TEST(DeadlineStatus, ThresholdsOfTheDaysLeft) {
    struct Case {
        qint64 days_left;
        const char *status;
        const char *priority;
    };
    // The rows sit on both sides of each limit: -1 and 0, 7 and 8, 15 and 16, 30 and 31. The day
    // of expiry itself still counts as active, and the status changes only below zero, while the
    // priority has four steps.
    const Case cases[] = {
        {-400, "истек", "критический"}, {-1, "истек", "критический"}, {0, "активно", "критический"},
        {7, "активно", "критический"},  {8, "активно", "высокий"},    {15, "активно", "высокий"},
        {16, "активно", "средний"},     {30, "активно", "средний"},   {31, "активно", "низкий"},
    };
    for (const Case &c : cases) {
        const DeadlineStatusPriority state = deadline_status_for_days_left(c.days_left);
        EXPECT_EQ(state.status, QString::fromUtf8(c.status)) << c.days_left;
        EXPECT_EQ(state.priority, QString::fromUtf8(c.priority)) << c.days_left;
    }
}

// Follows the same limits through storage: one employee per case, a single regeneration for all of
// them, then one row read back per employee.
TEST_F(DeadlineServiceTest, EmployeeDatesByDaysLeftWithReminders) {
    struct Case {
        int days_left;
        const char *status;
        const char *priority;
    };
    const Case cases[] = {
        {-1, "истек", "критический"}, {0, "активно", "критический"}, {7, "активно", "критический"},
        {8, "активно", "высокий"},    {15, "активно", "высокий"},    {16, "активно", "средний"},
        {30, "активно", "средний"},   {31, "активно", "низкий"},
    };
    // Runs parallel to cases: ids[i] is the employee whose passport expires in cases[i].days_left
    // days.
    QList<qint64> ids;
    for (const Case &c : cases)
        ids.append(add_employee({{QStringLiteral("passport_expiry_date"), in_days(c.days_left)}}));
    // Each employee has one dated document, so the count equals the number of cases.
    EXPECT_EQ(service.regenerate_for_all(), int(std::size(cases)));
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QVariantMap row = only_row(generated_rows(ids[i]), QStringLiteral("passport_expiry_date"));
        EXPECT_EQ(text(row, "deadline_type"), QStringLiteral("Паспорт"));
        EXPECT_EQ(text(row, "expiration_date"), in_days(cases[i].days_left));
        EXPECT_EQ(text(row, "status"), QString::fromUtf8(cases[i].status)) << cases[i].days_left;
        EXPECT_EQ(text(row, "priority"), QString::fromUtf8(cases[i].priority)) << cases[i].days_left;
        // Reminders fall 30 and 7 days before expiry and are stored even when already past. With 8
        // days left they are 22 days ago and tomorrow.
        EXPECT_EQ(text(row, "reminder_date_1"), in_days(cases[i].days_left - 30));
        EXPECT_EQ(text(row, "reminder_date_2"), in_days(cases[i].days_left - 7));
        EXPECT_EQ(text(row, "comment"), QStringLiteral("Автоматически создано по сроку действия паспорта."));
        // No employment record: no employment_record_id.
        EXPECT_FALSE(row.value(QStringLiteral("employment_record_id")).isValid());
    }
}

// Fills the date column of each entry in the service's own source table. A new entry is therefore
// filled in without a change here, but the count of 8 and the list of types below must be
// extended.
TEST_F(DeadlineServiceTest, EveryEmployeeSourceWithItsTypeAndComment) {
    QVariantMap data;
    for (const EmployeeDeadlineSource &source : DeadlineService::EMPLOYEE_DEADLINE_SOURCES)
        data.insert(source.source_field, QStringLiteral("2024-06-01"));
    const qint64 id = add_employee({});
    // Some of these columns are not written by the employee repository.
    for (auto it = data.constBegin(); it != data.constEnd(); ++it)
        execute(QStringLiteral("UPDATE employees SET %1 = ? WHERE id = ?").arg(it.key()), {it.value(), id});
    EXPECT_EQ(service.regenerate_for_employee(id), 8);
    const RecordList rows = generated_rows(id);
    // The order matters: rows are sorted by id, so this is the order in which the service inserts
    // them.
    const QStringList types{QStringLiteral("Паспорт"),   QStringLiteral("Виза"), QStringLiteral("Миграционный учет"),
                            QStringLiteral("Патент"),    QStringLiteral("РВП"),  QStringLiteral("ВНЖ"),
                            QStringLiteral("Медкнижка"), QStringLiteral("Полис")};
    // Fatal, because the loop and the fixed indexes below rely on both lists having the same
    // length.
    ASSERT_EQ(rows.size(), types.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(text(rows[i], "deadline_type"), types[i]);
    // Indexes 2, 3 and 6 are the migration registration, patent and medical book rows of the list
    // above. The wording differs between sources, so the comment can't be built from the type name
    // alone.
    EXPECT_EQ(text(rows[2], "comment"), QStringLiteral("Автоматически создано по сроку миграционного учета."));
    EXPECT_EQ(text(rows[3], "comment"), QStringLiteral("Автоматически создано по сроку патента."));
    EXPECT_EQ(text(rows[6], "comment"), QStringLiteral("Автоматически создано по сроку действия медкнижки."));
}

// Hire and termination dates belong to an employment record, so one employee can have several rows
// with the same source field, told apart by employment_record_id.
TEST_F(DeadlineServiceTest, EmploymentNotificationsPerRecord) {
    const qint64 id = add_employee({{QStringLiteral("passport_expiry_date"), in_days(100)}});
    // The termination date is set but its flag is 0, so this record contributes just its hire row.
    const qint64 first = add_employment(id, {{QStringLiteral("hire_date"), in_days(3)},
                                             {QStringLiteral("need_hire_notification"), 1},
                                             {QStringLiteral("termination_date"), in_days(40)},
                                             {QStringLiteral("need_termination_notification"), 0},
                                             {QStringLiteral("status"), QStringLiteral("прекращено")}});
    const qint64 second = add_employment(id, {{QStringLiteral("hire_date"), in_days(-2)},
                                              {QStringLiteral("need_hire_notification"), 1},
                                              {QStringLiteral("status"), QStringLiteral("активно")}});
    // Flag without a readable date, and a date without the flag: nothing.
    add_employment(
        id, {{QStringLiteral("hire_date"), QStringLiteral("когда-то")}, {QStringLiteral("need_hire_notification"), 1}});
    // The passport row plus the hire rows of the first two records.
    EXPECT_EQ(service.regenerate_for_all(), 3);

    // Two rows share this source field here, so only_row would report a failure.
    RecordList hires;
    for (const QVariantMap &row : generated_rows(id)) {
        if (text(row, "source_field") == QStringLiteral("hire_date"))
            hires.append(row);
    }
    ASSERT_EQ(hires.size(), 2);
    // Records in the preferred order: the active one first.
    EXPECT_EQ(hires[0].value(QStringLiteral("employment_record_id")).toLongLong(), second);
    // The first record was stored earlier yet its row has the higher id, since rows are inserted
    // in the preferred order of the records and not by their age.
    EXPECT_EQ(hires[1].value(QStringLiteral("employment_record_id")).toLongLong(), first);
    EXPECT_EQ(text(hires[1], "deadline_type"), QStringLiteral("Уведомление о приеме"));
    EXPECT_EQ(text(hires[1], "expiration_date"), in_days(3));
    // Hire reminders use shorter leads than documents, 7 and 1 days: 3 - 7 = -4 and 3 - 1 = 2.
    EXPECT_EQ(text(hires[1], "reminder_date_1"), in_days(-4));
    EXPECT_EQ(text(hires[1], "reminder_date_2"), in_days(2));
    EXPECT_EQ(text(hires[1], "priority"), QStringLiteral("критический"));
    EXPECT_EQ(text(hires[1], "comment"),
              QStringLiteral("Автоматически создано по дате приема. Используется упрощенная placeholder-логика без "
                             "расчета рабочих дней."));
    // This hire date was two days ago, which is below zero days left.
    EXPECT_EQ(text(hires[0], "status"), QStringLiteral("истек"));
    // The employee's own dates go with the preferred (active) record.
    EXPECT_EQ(only_row(generated_rows(id), QStringLiteral("passport_expiry_date"))
                  .value(QStringLiteral("employment_record_id"))
                  .toLongLong(),
              second);

    // Clearing the flag removes that record's row at the next regeneration.
    execute(QStringLiteral("UPDATE employment_records SET need_hire_notification = 0 WHERE id = ?"), {first});
    // What remains is the passport row and the hire row of the second record.
    EXPECT_EQ(service.regenerate_for_all(), 2);
    EXPECT_EQ(only_row(generated_rows(id), QStringLiteral("hire_date"))
                  .value(QStringLiteral("employment_record_id"))
                  .toLongLong(),
              second);
}

// Rows are matched to their source and updated, not deleted and written anew. The counts alone
// would not show the difference, so the ids are compared as well.
TEST_F(DeadlineServiceTest, RegeneratingTwiceKeepsTheIds) {
    const qint64 id = add_employee(
        {{QStringLiteral("passport_expiry_date"), in_days(10)}, {QStringLiteral("patent_expiry_date"), in_days(200)}});
    EXPECT_EQ(service.regenerate_for_employee(id), 2);
    const RecordList first = generated_rows();
    EXPECT_EQ(service.regenerate_for_employee(id), 2);
    // Both entry points must arrive at the same rows, so switching between them changes no id.
    EXPECT_EQ(service.regenerate_for_all(), 2);
    const RecordList second = generated_rows();
    ASSERT_EQ(second.size(), 2);
    for (qsizetype i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i].value(QStringLiteral("id")), second[i].value(QStringLiteral("id")));
    const QVariantMap passport = only_row(second, QStringLiteral("passport_expiry_date"));
    EXPECT_EQ(text(passport, "status"), QStringLiteral("активно"));
    // Ten days left falls in the 8 to 15 range.
    EXPECT_EQ(text(passport, "priority"), QStringLiteral("высокий"));
}

// A completed mark belongs to the date it was set for. It survives regeneration while the expiry
// date is unchanged and is dropped when the date changes.
TEST_F(DeadlineServiceTest, CompletedMarkLastsWhileTheDateStays) {
    const qint64 id = add_employee({{QStringLiteral("passport_expiry_date"), in_days(5)}});
    service.regenerate_for_all();
    const qint64 passport =
        only_row(generated_rows(), QStringLiteral("passport_expiry_date")).value(QStringLiteral("id")).toLongLong();
    DeadlineRepository().mark_completed(passport);
    // A completed row is still wanted, so it stays in the count.
    EXPECT_EQ(service.regenerate_for_all(), 1);
    QVariantMap row = only_row(generated_rows(), QStringLiteral("passport_expiry_date"));
    EXPECT_EQ(text(row, "status"), QStringLiteral("исполнено"));
    // Five days left would normally give the critical priority; the completed state overrides it
    // with the lowest.
    EXPECT_EQ(text(row, "priority"), QStringLiteral("низкий"));

    // A stored row whose values were changed by hand is written back in full.
    execute(QStringLiteral("UPDATE deadlines SET comment = 'x', reminder_date_1 = NULL WHERE id = ?"), {passport});
    service.regenerate_for_employee(id);
    row = only_row(generated_rows(), QStringLiteral("passport_expiry_date"));
    EXPECT_EQ(text(row, "comment"), QStringLiteral("Автоматически создано по сроку действия паспорта."));
    // The reminder is worked out again from the unchanged expiry date: 5 - 30 = -25. The completed
    // mark survives this repair.
    EXPECT_EQ(text(row, "reminder_date_1"), in_days(-25));
    EXPECT_EQ(text(row, "status"), QStringLiteral("исполнено"));

    // A new date reopens the same row: the id stays, the status returns to active, and 20 days
    // left gives the middle priority.
    execute(QStringLiteral("UPDATE employees SET passport_expiry_date = ? WHERE id = ?"), {in_days(20), id});
    service.regenerate_for_employee(id);
    row = only_row(generated_rows(), QStringLiteral("passport_expiry_date"));
    EXPECT_EQ(row.value(QStringLiteral("id")).toLongLong(), passport);
    EXPECT_EQ(text(row, "status"), QStringLiteral("активно"));
    EXPECT_EQ(text(row, "priority"), QStringLiteral("средний"));
}

// Recheck rows come from the state of a verification, not from a stored expiry date. Three
// employees cover a stale check, a patent check that does not apply and one that does.
TEST_F(DeadlineServiceTest, RecheckRowsFollowTheRegistryFlags) {
    // RKL checked 40 days ago: stale with the default threshold of 30 days.
    const qint64 stale = add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Старов")}}));
    const qint64 job = add_employment(stale, {{QStringLiteral("status"), QStringLiteral("активно")}});
    // The check dates in this test are literals, so they don't move with the test day as in_days
    // values do. This one must stay older than the threshold and the later one from March within
    // it.
    add_check(stale, FIELD_RKL_CHECK, STATUS_NOT_FOUND, {{"result_code", QStringLiteral("rkl_not_found")}},
              QStringLiteral("2024-01-27T10:00:00"));
    // A patent check asking for a recheck while no patent is required: no row.
    const qint64 no_patent = add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Визов")},
                                                             {QStringLiteral("legal_status"), QStringLiteral("ВНЖ")},
                                                             {QStringLiteral("patent_number"), QStringLiteral("7")}}));
    add_check(no_patent, FIELD_PATENT_NUMBER, STATUS_INFO,
              {{"result_code", QStringLiteral("patent_unresolved")}, {"needs_recheck", true}});
    // The same check with the patent required.
    const qint64 patent = add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Патентов")},
                                                          {QStringLiteral("legal_status"), QStringLiteral("Патент")},
                                                          {QStringLiteral("patent_number"), QStringLiteral("7")}}));
    // The text "bad" stands in place of a check date, to show that an unreadable one does not stop
    // the row from being created.
    add_check(patent, FIELD_PATENT_NUMBER, STATUS_INFO,
              {{"result_code", QStringLiteral("patent_unresolved")}, {"needs_recheck", true}}, QStringLiteral("bad"));

    service.regenerate_for_all();
    const QVariantMap rkl = only_row(generated_rows(stale), QStringLiteral("rkl_verification_recheck"));
    EXPECT_EQ(text(rkl, "deadline_type"), QStringLiteral("Повторная проверка РКЛ"));
    EXPECT_EQ(rkl.value(QStringLiteral("employment_record_id")).toLongLong(), job);
    // A recheck is due at once: expiry and both reminders are today, and zero days left makes it
    // active and critical.
    EXPECT_EQ(text(rkl, "expiration_date"), in_days(0));
    EXPECT_EQ(text(rkl, "reminder_date_1"), in_days(0));
    EXPECT_EQ(text(rkl, "reminder_date_2"), in_days(0));
    EXPECT_EQ(text(rkl, "status"), QStringLiteral("активно"));
    EXPECT_EQ(text(rkl, "priority"), QStringLiteral("критический"));
    EXPECT_EQ(text(rkl, "comment"),
              QStringLiteral("Автоматически создано по статусу проверки РКЛ: требуется повторная проверка. "
                             "Текущий статус: требует повторной проверки. Последняя проверка: 27.01.2024."));
    // The check asks for a recheck, but the flag alone is not enough when the legal status needs
    // no patent.
    EXPECT_TRUE(generated_rows(no_patent).isEmpty());
    const QVariantMap patent_row = only_row(generated_rows(patent), QStringLiteral("patent_verification_recheck"));
    EXPECT_EQ(text(patent_row, "deadline_type"), QStringLiteral("Повторная проверка патента"));
    EXPECT_FALSE(patent_row.value(QStringLiteral("employment_record_id")).isValid());
    // No check date that parses: the last sentence is left out.
    EXPECT_EQ(text(patent_row, "comment"),
              QStringLiteral("Автоматически создано по статусу проверки патента: требуется повторная проверка. "
                             "Текущий статус: требует повторной проверки."));

    // A completed mark on a recheck row lasts only until the next regeneration.
    DeadlineRepository().mark_completed(rkl.value(QStringLiteral("id")).toLongLong());
    // Unlike a passport row, where the mark holds while the date stays, a recheck row becomes
    // active again as long as the check is still stale.
    service.regenerate_for_employee(stale);
    EXPECT_EQ(text(only_row(generated_rows(stale), QStringLiteral("rkl_verification_recheck")), "status"),
              QStringLiteral("активно"));
    // Once the check no longer needs one, the row goes.
    add_check(stale, FIELD_RKL_CHECK, STATUS_NOT_FOUND, {{"result_code", QStringLiteral("rkl_not_found")}},
              QStringLiteral("2024-03-06T10:00:00"));
    service.regenerate_for_employee(stale);
    // This employee had no other generated row, so removing the recheck leaves nothing.
    EXPECT_TRUE(generated_rows(stale).isEmpty());
}

// Regenerating for one employee must touch neither another employee's rows nor rows entered by
// hand.
TEST_F(DeadlineServiceTest, OneEmployeeLeavesTheOthersAndManualRowsAlone) {
    const qint64 mine = add_employee({{QStringLiteral("passport_expiry_date"), in_days(50)}});
    const qint64 other = add_employee({{QStringLiteral("passport_expiry_date"), in_days(50)}});
    service.regenerate_for_all();
    // Manual rows are recognised by an empty or absent source field, and both forms are stored
    // here. The second has the type of a generated passport row, which shows that the type does
    // not decide it.
    const qint64 manual_empty = add_deadline(mine, {{QStringLiteral("deadline_type"), QStringLiteral("Свой срок")},
                                                    {QStringLiteral("source_field"), QString()},
                                                    {QStringLiteral("expiration_date"), in_days(1)}});
    const qint64 manual_null = add_deadline(mine, {{QStringLiteral("deadline_type"), QStringLiteral("Паспорт")},
                                                   {QStringLiteral("expiration_date"), in_days(2)}});
    const RecordList other_before = generated_rows(other);

    // Has no WHERE clause on purpose: the other employee's stored row is now out of date too, so a
    // run that reached it would change it and break the comparison with other_before.
    execute(QStringLiteral("UPDATE employees SET passport_expiry_date = ?"), {in_days(3)});
    set_clock_for_tests([] { return QDateTime(kToday, QTime(12, 0, 0)); });
    EXPECT_EQ(service.regenerate_for_employee(mine), 1);
    EXPECT_EQ(text(only_row(generated_rows(mine), QStringLiteral("passport_expiry_date")), "expiration_date"),
              in_days(3));
    // Compares whole rows, so a change in any returned column fails, not just one in the date.
    EXPECT_EQ(generated_rows(other), other_before);

    // Archived: every generated row goes, the manual ones stay.
    execute(QStringLiteral("UPDATE employees SET status = 'Архив' WHERE id = ?"), {mine});
    // An archived employee should have no generated deadlines, so the count is 0 even though the
    // passport date is still set.
    EXPECT_EQ(service.regenerate_for_employee(mine), 0);
    EXPECT_TRUE(generated_rows(mine).isEmpty());
    // Counted by id straight from the table, because generated_rows is not meant to return manual
    // rows.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM deadlines WHERE id IN (?, ?)"), {manual_empty, manual_null})
                  .toInt(),
              2);
    EXPECT_EQ(generated_rows(other), other_before);
    // An id that matches no employee gives 0 and no error.
    EXPECT_EQ(service.regenerate_for_employee(987654), 0);
}

// A date that can no longer be read counts as no date. Keeping the earlier row would leave a
// deadline that the employee's data no longer supports.
TEST_F(DeadlineServiceTest, UnreadableDateRemovesItsEarlierRow) {
    // Stored day first, this text has to be read as 7 April, and the deadline row then holds it in
    // the storage form.
    const qint64 id = add_employee({{QStringLiteral("passport_expiry_date"), QStringLiteral("07.04.2024")},
                                    {QStringLiteral("patent_expiry_date"), in_days(9)}});
    EXPECT_EQ(service.regenerate_for_all(), 2);
    EXPECT_EQ(text(only_row(generated_rows(id), QStringLiteral("passport_expiry_date")), "expiration_date"),
              QStringLiteral("2024-04-07"));
    execute(QStringLiteral("UPDATE employees SET passport_expiry_date = '31.02.2024' WHERE id = ?"), {id});
    // Only the patent row is left, as 31 February does not exist.
    EXPECT_EQ(service.regenerate_for_all(), 1);
    const RecordList rows = generated_rows(id);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(text(rows[0], "source_field"), QStringLiteral("patent_expiry_date"));
}

// Two stored rows share the same employee and source field, as if generated twice. Regeneration
// keeps the one added first, deletes the other and inserts nothing new.
TEST_F(DeadlineServiceTest, DuplicateStoredRowsOfOneKeyCollapse) {
    const qint64 id = add_employee({{QStringLiteral("passport_expiry_date"), in_days(40)}});
    const QVariantMap row{{QStringLiteral("deadline_type"), QStringLiteral("Паспорт")},
                          {QStringLiteral("source_field"), QStringLiteral("passport_expiry_date")},
                          {QStringLiteral("expiration_date"), in_days(40)}};
    const qint64 kept = add_deadline(id, row);
    add_deadline(id, row);
    EXPECT_EQ(service.regenerate_for_all(), 1);
    const RecordList rows = generated_rows(id);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(QStringLiteral("id")).toLongLong(), kept);
}

// A regeneration is all or nothing: if one write fails, the changes made before it in the same run
// must be undone.
TEST_F(DeadlineServiceTest, FailedWriteLeavesTheStoredRowsAsTheyWere) {
    const qint64 id = add_employee({{QStringLiteral("passport_expiry_date"), in_days(40)}});
    service.regenerate_for_all();
    const RecordList before = generated_rows();
    // Sets up one update and one insert. The passport row exists and would move to the new date,
    // while the patent row is new.
    execute(QStringLiteral("UPDATE employees SET passport_expiry_date = ?, patent_expiry_date = ? WHERE id = ?"),
            {in_days(5), in_days(6), id});
    // Makes the database itself refuse the patent insert, so the failure comes in the middle of
    // the writes and not from the service's own checks.
    execute(QStringLiteral("CREATE TRIGGER refuse_patent BEFORE INSERT ON deadlines WHEN NEW.deadline_type = 'Патент'"
                           " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_THROW(service.regenerate_for_employee(id), DatabaseIntegrityError);
    // Without a rollback the passport row could already carry its new date here.
    EXPECT_EQ(generated_rows(), before);
    execute(QStringLiteral("DROP TRIGGER refuse_patent"));
    // Repeating the call after the trigger is gone shows that the failed run left no open
    // transaction behind that would block the next one.
    EXPECT_EQ(service.regenerate_for_employee(id), 2);
    EXPECT_EQ(generated_rows().size(), 2);
}
