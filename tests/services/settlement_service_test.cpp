/*
 * Checks how the settlement service prices shifts, keeps debts in step with their repayments, and
 * sums everything into reports. The tests write shifts, adjustments and debts through the service,
 * then read the result back through the repositories or the report calls. Ids tie the steps
 * together: a debt is created first, and its id is passed on as the link of the repayment. The
 * failure tests plant a trigger in the database and compare a text snapshot from before with one
 * from after, so a half-finished write shows up. Money is compared exactly, since results are
 * expected on whole hundredths.
 */
#include "services/settlement_service.h"

#include "errors.h"
#include "repositories/payroll_fixture.h"

namespace {

using S = SettlementService;

// The creation helpers return the id of the new row, which the tests use to link, update or delete
// it. Their defaults leave the employer empty, so a test that needs one must pass it.
class SettlementServiceTest : public PayrollFixture {
protected:
    // Uses the manual pay mode so that the accrual equals the given amount whatever the count and
    // hours are. A test can then set those two freely to check the report's counters, as with 250
    // for one shift of 8.5 hours.
    qint64 shift(qint64 employee, const QString &date, double amount, const QVariant &employer = kNull,
                 const QVariant &location = kNull, double count = 1.0, double hours = 0.0) {
        return service.create_shift({{"employee_id", employee},
                                     {"employer_id", employer},
                                     {"location_id", location},
                                     {"shift_date", date},
                                     {"pay_mode", S::SHIFT_PAY_MODE_MANUAL},
                                     {"shift_count", count},
                                     {"hours_worked", hours},
                                     {"manual_amount", amount}});
    }
    // The amount is a QVariant so that a test can pass text such as "300" as well as a number. The
    // default date lies inside March 2024, the period the report tests filter on; the link to a
    // debt stays empty unless given.
    qint64 adjustment(qint64 employee, const QString &type, const QVariant &amount, const QVariant &employer = kNull,
                      const QString &date = QStringLiteral("2024-03-05"), const QVariant &debt = kNull) {
        return service.create_adjustment({{"employee_id", employee},
                                          {"employer_id", employer},
                                          {"adjustment_date", date},
                                          {"adjustment_type", type},
                                          {"amount", amount},
                                          {"linked_debt_id", debt}});
    }
    // An empty status leaves the choice to the service, which derives it from what remains.
    // Passing "архив" is the way to get a debt whose status does not follow its amounts.
    qint64 debt(qint64 employee, const QVariant &employer, double amount, const QString &status = QString(),
                const QString &start = QStringLiteral("2024-01-10"), const QString &title = QStringLiteral("Долг"),
                double repaid = 0.0) {
        return service.create_debt({{"employee_id", employee},
                                    {"employer_id", employer},
                                    {"debt_title", title},
                                    {"start_date", start},
                                    {"original_amount", amount},
                                    {"repaid_amount", repaid},
                                    {"status", status}});
    }
    // The id must belong to a stored row, because the optional is dereferenced without a check.
    // The row is read afresh on each call, so a Record taken earlier does not show later changes.
    Record stored_debt(qint64 id) const { return *EmployeeDebtRepository().get_by_id(id); }
    static qint64 count(const QString &table) {
        return scalar(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
    }
    // A fault the engine raises in the middle of a write: a trigger that refuses a statement.
    static void fail_on(const QString &when) {
        SqliteConnection db = get_connection();
        // The argument supplies the timing, event, table and optional WHEN clause. RAISE(ABORT)
        // undoes just the refused statement and leaves earlier ones of the same transaction
        // standing, so an unchanged snapshot means the service itself rolled back. The trigger is
        // not a TEMP one, so it also acts on other connections to this database.
        db.execute(QStringLiteral("CREATE TRIGGER injected_fault ") + when +
                   QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'injected fault'); END"));
    }
    // Has to run before another fail_on in the same test, as the trigger name is fixed and
    // creating it twice is an error. Without a planted trigger the DROP itself fails.
    static void clear_fault() {
        SqliteConnection db = get_connection();
        db.execute(QStringLiteral("DROP TRIGGER injected_fault"));
    }
    // Every row of the payroll tables, to compare the whole state before and after.
    static QString snapshot() {
        QString all;
        SqliteConnection db = get_connection();
        // Ordering by id makes two snapshots of the same data come out as the same text. A null
        // and an empty string both print as nothing, so a change from one to the other would go
        // unnoticed here.
        for (const char *table : {"shift_entries", "payroll_adjustments", "employee_debts"})
            for (const Record &row : db.query(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table)))
                for (auto it = row.constBegin(); it != row.constEnd(); ++it)
                    all += it.key() + u'=' + it.value().toString() + u';';
        return all;
    }

    // GoogleTest builds a new fixture object for each test, so an instance of the service is not
    // carried over from one test to the next.
    SettlementService service;
};

// ---------------------------------------------------------------- shifts

TEST_F(SettlementServiceTest, ShiftAmountByPayMode) {
    struct Case {
        QVariantMap shift;
        double amount;
    };
    // Pay modes match after trimming and without regard to case. A mode that is neither per shift
    // nor per hour, or is missing, takes the manual amount and ignores rate and count: "сдельно"
    // with 1200, rate 300 and 2 shifts gives 1200, not 600. A decimal comma is read, so "300,5"
    // times 2 is 601. Blank text, text with an inner space, letters and a number too large for a
    // double count as 0.
    const Case cases[] = {
        {{{"pay_mode", "за смену"}, {"shift_count", 2}, {"rate", 300}}, 600.0},
        {{{"pay_mode", "за час"}, {"hours_worked", 7.5}, {"rate", 100}}, 750.0},
        {{{"pay_mode", "  За Смену "}, {"shift_count", "2"}, {"rate", "300,5"}}, 601.0},
        {{{"pay_mode", "ЗА ЧАС"}, {"hours_worked", "1,5"}, {"rate", 0.25}}, 0.38}, // 0.375, a tie, to even
        {{{"pay_mode", "сдельно"}, {"manual_amount", 1200}, {"rate", 300}, {"shift_count", 2}}, 1200.0},
        {{{"pay_mode", "сдельно"}, {"rate", 300}, {"shift_count", 2}}, 0.0},
        {{{"pay_mode", ""}, {"manual_amount", "99,999"}}, 100.0},
        {{{"manual_amount", 5}}, 5.0},
        {{{"pay_mode", "за смену"}, {"shift_count", 0.5}, {"rate", 0.25}}, 0.12}, // 0.125 to the even hundredth
        {{{"pay_mode", "за смену"}, {"shift_count", 2}, {"rate", ""}}, 0.0},
        {{{"pay_mode", "за смену"}, {"shift_count", 2}, {"rate", "1 000,50"}}, 0.0},
        {{{"pay_mode", "вручную"}, {"manual_amount", "abc"}}, 0.0},
        {{{"pay_mode", "вручную"}, {"manual_amount", "1e309"}}, 0.0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(service.calculate_shift_amount(c.shift), c.amount) << c.shift.value("pay_mode").toString().toStdString();
}

TEST_F(SettlementServiceTest, PreparedShiftKeepsEmptyAmountsEmptyAndLeavesTheCallersRecord) {
    // Hours and the manual amount are left out while the rate is blank text, so both ways of
    // giving no amount are covered. "extra" stands for a key the service does not know.
    const QVariantMap input{{"employee_id", worker}, {"pay_mode", "за смену"}, {"shift_count", 2},
                            {"rate", ""},            {"comment", "x"},         {"extra", "kept"}};
    const QVariantMap prepared = service.prepare_shift_data(input);
    EXPECT_EQ(prepared.value("shift_count"), QVariant(2.0));
    // Blank and absent amounts become invalid variants rather than 0, which keeps "not entered"
    // apart from an entered zero. In the calculation they still count as 0, so 2 shifts without a
    // rate come to 0.0.
    EXPECT_FALSE(prepared.value("rate").isValid());
    EXPECT_FALSE(prepared.value("hours_worked").isValid());
    EXPECT_FALSE(prepared.value("manual_amount").isValid());
    EXPECT_EQ(prepared.value("calculated_amount"), QVariant(0.0));
    EXPECT_EQ(prepared.value("extra"), QVariant("kept"));
    EXPECT_EQ(input.value("rate"), QVariant("")); // the caller's record is untouched
    EXPECT_FALSE(input.contains("calculated_amount"));

    // The raw input goes in, not the prepared map: create_shift has to do the preparation itself.
    // The unknown key and the missing date do not stop the insert.
    const qint64 empty_rate = service.create_shift(input);
    const Record a = *ShiftEntryRepository().get_by_id(empty_rate);
    EXPECT_EQ(a.value("rate"), kNull);
    EXPECT_EQ(a.value("calculated_amount"), QVariant(0.0));

    const qint64 manual = service.create_shift(
        {{"employee_id", worker}, {"pay_mode", "вручную"}, {"manual_amount", "1500,5"}, {"rate", 300}});
    const Record b = *ShiftEntryRepository().get_by_id(manual);
    EXPECT_EQ(b.value("calculated_amount"), QVariant(1500.5));
    // A rate is stored even though manual mode does not use it, so what the user typed survives a
    // later change of pay mode.
    EXPECT_EQ(b.value("rate"), QVariant(300.0)); // kept, unused
    // The amount comes from the rounded inputs: 2.675 is held below the tie and stays 2.67.
    service.update_shift(manual, {{"employee_id", worker}, {"pay_mode", "за смену"}, {"shift_count", 1},
                                  {"rate", 2.675}});
    const Record c = *ShiftEntryRepository().get_by_id(manual);
    // The nearest double to 2.675 lies slightly below it, hence 2.67 and not 2.68. The rate is
    // rounded before it is multiplied, so the stored rate times the stored count reproduces the
    // stored amount.
    EXPECT_EQ(c.value("rate"), QVariant(2.67));
    EXPECT_EQ(c.value("calculated_amount"), QVariant(2.67));
    // An update replaces the whole entry. The manual amount of 1500.5 was not passed again and is
    // therefore cleared; callers must send each field they want to keep.
    EXPECT_EQ(c.value("manual_amount"), kNull);
    service.delete_shift(manual);
    EXPECT_FALSE(ShiftEntryRepository().get_by_id(manual).has_value());
    service.delete_shift(manual); // gone already: nothing happens
}

TEST_F(SettlementServiceTest, LastShiftDefaultsAndDuplicateDates) {
    // A null, zero or blank id gives an empty result instead of an error, and so does a real
    // worker who has no shifts yet.
    EXPECT_FALSE(service.get_last_shift_defaults(QVariant()).has_value());
    EXPECT_FALSE(service.get_last_shift_defaults(0).has_value());
    EXPECT_FALSE(service.get_last_shift_defaults(QStringLiteral("")).has_value());
    EXPECT_FALSE(service.get_last_shift_defaults(worker).has_value());

    shift(worker, "2024-03-01", 100, employer);
    const qint64 latest = shift(worker, "2024-03-02", 100, employer);
    shift(worker, "2024-03-02", 100, other_employer);
    shift(worker, "2024-03-03", 100); // no employer
    shift(other_worker, "2024-03-04", 100, employer);
    // Two of the worker's entries share the latest date, 2024-03-03, and the one created second
    // has to win. The other worker's entry of 2024-03-04 is later still, so it would surface if
    // the employee filter were lost.
    const qint64 newest = shift(worker, "2024-03-03", 100, kNull, location);
    // The id is passed as text on purpose: a number in string form must find the same worker.
    EXPECT_EQ(service.get_last_shift_defaults(QString::number(worker))->value("id").toLongLong(), newest);
    Q_UNUSED(latest);

    // The first two dates have two entries of this worker each, and 2024-03-09 has none, so it
    // must be absent from the results below.
    const QStringList dates{"2024-03-02", "2024-03-03", "2024-03-09"};
    // Without an employee, or without dates, there is nothing to compare and the list is empty; a
    // missing employee does not widen the search to other workers.
    EXPECT_TRUE(service.get_duplicate_shift_dates({}, dates).isEmpty());
    EXPECT_TRUE(service.get_duplicate_shift_dates({{"employee_id", worker}}, {}).isEmpty());
    // No employer given: entries under any employer match; a date with two entries comes twice.
    EXPECT_EQ(service.get_duplicate_shift_dates({{"employee_id", worker}}, dates),
              (QStringList{"2024-03-02", "2024-03-02", "2024-03-03", "2024-03-03"}));
    // Naming the employer leaves one match. The second entry of 2024-03-02 belongs to the other
    // employer, and both entries of 2024-03-03 have none.
    EXPECT_EQ(service.get_duplicate_shift_dates({{"employee_id", worker}, {"employer_id", employer}}, dates),
              QStringList{"2024-03-02"});
    // An id that reads as no number is not given; 0 is given and matches entries without one.
    EXPECT_EQ(service.get_duplicate_shift_dates({{"employee_id", worker}, {"employer_id", "x"}}, dates).size(), 4);
    EXPECT_EQ(service.get_duplicate_shift_dates({{"employee_id", worker}, {"employer_id", "0"}}, dates),
              (QStringList{"2024-03-03", "2024-03-03"}));
    // Employer 0 alone matches both entries of 2024-03-03; adding the location leaves the one that
    // was made with it. The conditions therefore narrow the result together.
    EXPECT_EQ(service.get_duplicate_shift_dates(
                  {{"employee_id", worker}, {"employer_id", 0}, {"location_id", location}}, dates),
              QStringList{"2024-03-03"});
}

TEST_F(SettlementServiceTest, BatchCreatesOneEntryPerDistinctDateOrNoneAtAll) {
    const QVariantMap base{{"employee_id", worker}, {"pay_mode", "за смену"}, {"shift_count", 1}, {"rate", 300}};
    // Five dates go in, but the two blank ones and the repeated 2024-03-01 are dropped. The return
    // value counts the rows created, here 2, not the dates passed.
    EXPECT_EQ(service.create_batch_shifts(base, {"2024-03-01", "", "2024-03-01", "2024-03-02", "  "}), 2);
    const RecordList rows = ShiftEntryRepository().get_all();
    ASSERT_EQ(rows.size(), 2);
    // The repository lists the latest date first, so the order is the reverse of the one the dates
    // were given in.
    EXPECT_EQ(rows[0].value("shift_date"), QVariant("2024-03-02"));
    EXPECT_EQ(rows[1].value("shift_date"), QVariant("2024-03-01"));
    EXPECT_EQ(rows[0].value("calculated_amount"), QVariant(300.0));
    EXPECT_EQ(service.create_batch_shifts(base, {"", ""}), 0);

    // The third insert fails: the two before it go too.
    const QString before = snapshot();
    // The table already holds two rows. The trigger sees counts of 2, 3 and 4 before the three
    // inserts, so it lets two through and refuses the last. A lower limit would fail at once and
    // prove nothing about undoing earlier inserts.
    fail_on(QStringLiteral("BEFORE INSERT ON shift_entries WHEN (SELECT count(*) FROM shift_entries) >= 4"));
    EXPECT_THROW(service.create_batch_shifts(base, {"2024-04-01", "2024-04-02", "2024-04-03"}), DatabaseError);
    EXPECT_EQ(snapshot(), before);
}

// ---------------------------------------------------------------- debts

TEST_F(SettlementServiceTest, DebtAmountsAndStatus) {
    struct Case {
        QVariant original, repaid;
        QString status;
        double remaining;
        QString resolved;
    };
    // What remains is original minus repaid, with 0 as the floor. An archive status is kept after
    // trimming and ignoring case, even at 0 remaining. Other statuses are recomputed: 1000 less
    // 700 with "погашен" requested leaves 300 and comes out as "активен". An original amount that
    // cannot be read counts as 0, which makes the debt repaid.
    const Case cases[] = {
        {1000, 1200, "", 0.0, "погашен"},
        {1000, 700, "погашен", 300.0, "активен"},
        {1000, 0, "  Архив ", 1000.0, "архив"},
        {1000, 1000, "АРХИВ", 0.0, "архив"},
        {"1000,50", "0,5", "активен", 1000.0, "активен"},
        {"abc", "", "", 0.0, "погашен"},
        {"1 000,50", 0, "", 0.0, "погашен"},
        {2.675, 0, "whatever", 2.67, "активен"},
    };
    for (const Case &c : cases) {
        const QVariantMap prepared =
            service.prepare_debt_data({{"original_amount", c.original}, {"repaid_amount", c.repaid},
                                       {"status", c.status}, {"debt_type", "прочее"}});
        EXPECT_EQ(prepared.value("remaining_amount"), QVariant(c.remaining)) << c.original.toString().toStdString();
        EXPECT_EQ(prepared.value("status"), QVariant(c.resolved)) << c.original.toString().toStdString();
        EXPECT_EQ(prepared.value("debt_type"), QVariant("прочее"));
    }
    EXPECT_EQ(S::calculate_remaining_amount(1000, 1200), 0.0);
    // In doubles 0.3 - 0.1 gives a value just under 0.2, so this exact comparison holds only
    // because the difference is rounded to hundredths.
    EXPECT_EQ(S::calculate_remaining_amount(0.3, 0.1), 0.2);
    // One hundredth is enough to keep a debt active; zero and negative remainders both count as
    // repaid.
    EXPECT_EQ(S::resolve_debt_status("", 0.01), S::DEBT_STATUS_ACTIVE);
    EXPECT_EQ(S::resolve_debt_status("", -5), S::DEBT_STATUS_REPAID);

    const qint64 id = debt(worker, employer, 1000, "", "2024-01-10", "Долг", 1200);
    Record row = stored_debt(id);
    // The overpaid 1200 is stored as entered, while the remainder stops at 0. The excess matters
    // later: once the original amount rises to 1500, the remainder is 1500 - 1200 = 300.
    EXPECT_EQ(row.value("repaid_amount"), QVariant(1200.0));
    EXPECT_EQ(row.value("remaining_amount"), QVariant(0.0));
    EXPECT_EQ(row.value("status"), QVariant("погашен"));
    service.update_debt(id, {{"employee_id", worker}, {"original_amount", 1500}, {"repaid_amount", 1200},
                             {"status", "погашен"}, {"debt_title", "Долг"}});
    row = stored_debt(id);
    EXPECT_EQ(row.value("remaining_amount"), QVariant(300.0));
    // The update asked for "погашен", but 300 is still owed, so the debt becomes active again. The
    // status sent by a caller does not override the amounts unless it is the archive one.
    EXPECT_EQ(row.value("status"), QVariant("активен"));
    service.archive_debt(id);
    row = stored_debt(id);
    // Archiving changes the status alone. The 300 stays on record and is not written off.
    EXPECT_EQ(row.value("status"), QVariant("архив"));
    EXPECT_EQ(row.value("remaining_amount"), QVariant(300.0));
}

// ---------------------------------------------------------------- repayments

TEST_F(SettlementServiceTest, RepaymentFollowsItsAdjustmentThroughCreateUpdateAndDelete) {
    const qint64 d = debt(worker, employer, 1000);
    // Reads the debt on each call, so the same lambda serves after each step. The three values are
    // compared together because repaid, remaining and status have to move as one.
    const auto totals = [&] {
        const Record r = stored_debt(d);
        return std::make_tuple(r.value("repaid_amount").toDouble(), r.value("remaining_amount").toDouble(),
                               r.value("status").toString());
    };
    // Spaces, a capital letter and a text amount must still be recognised as a repayment;
    // otherwise the debt would silently stay at 1000.
    const qint64 a = adjustment(worker, " Погашение долга ", "300", employer, "2024-03-05", d);
    EXPECT_EQ(totals(), std::make_tuple(300.0, 700.0, QStringLiteral("активен")));
    const QVariantMap repayment{{"employee_id", worker}, {"employer_id", employer}, {"adjustment_type", "погашение долга"},
                                {"amount", 1000}, {"linked_debt_id", d}};
    // The old 300 comes off before the new 1000 goes on, so repaid runs 300, 0, 1000. Adding the
    // new amount without that reversal would give 1300.
    service.update_adjustment(a, repayment);
    EXPECT_EQ(totals(), std::make_tuple(1000.0, 0.0, QStringLiteral("погашен")));
    // Another type takes the amount off the debt; the link stays on the adjustment without effect.
    QVariantMap bonus = repayment;
    bonus.insert("adjustment_type", "премия");
    service.update_adjustment(a, bonus);
    EXPECT_EQ(totals(), std::make_tuple(0.0, 1000.0, QStringLiteral("активен")));
    EXPECT_EQ(PayrollAdjustmentRepository().get_by_id(a)->value("linked_debt_id").toLongLong(), d);
    // Turning the bonus back into a repayment must add the full 1000 and subtract nothing first,
    // because the adjustment had no effect on the debt in between.
    service.update_adjustment(a, repayment);
    EXPECT_EQ(totals(), std::make_tuple(1000.0, 0.0, QStringLiteral("погашен")));
    service.delete_adjustment(a);
    EXPECT_EQ(totals(), std::make_tuple(0.0, 1000.0, QStringLiteral("активен")));
    EXPECT_FALSE(PayrollAdjustmentRepository().get_by_id(a).has_value());

    // Ids without a row: nothing at all.
    const QString before = snapshot();
    // The adjustment was deleted above while the debt still exists. If the update did not check
    // for the row first, it would put 1000 on the debt with no adjustment to account for it.
    service.update_adjustment(a, repayment);
    service.delete_adjustment(a);
    EXPECT_EQ(snapshot(), before);

    // Without a link, or with another type, the debt is never touched.
    adjustment(worker, "погашение долга", 50, employer);
    adjustment(worker, "штраф", 50, employer, "2024-03-05", d);
    EXPECT_EQ(totals(), std::make_tuple(0.0, 1000.0, QStringLiteral("активен")));
}

TEST_F(SettlementServiceTest, RepaymentKeepsAnArchiveAndNeverGoesBelowZero) {
    // A repayment still counts on an archived debt: 400 of 1000 is booked and 600 remains, but the
    // status is not recomputed to active.
    const qint64 archived = debt(worker, employer, 1000, "архив");
    adjustment(worker, "погашение долга", 400, employer, "2024-03-05", archived);
    Record r = stored_debt(archived);
    EXPECT_EQ(r.value("repaid_amount"), QVariant(400.0));
    EXPECT_EQ(r.value("remaining_amount"), QVariant(600.0));
    EXPECT_EQ(r.value("status"), QVariant("архив"));

    const qint64 d = debt(worker, employer, 1000);
    const qint64 a = adjustment(worker, "погашение долга", 500, employer, "2024-03-05", d);
    // The user lowers the repaid amount in the debt form; reversing the repayment stops at 0.
    service.update_debt(d, {{"employee_id", worker}, {"original_amount", 1000}, {"repaid_amount", 200},
                            {"status", "активен"}});
    // Taking 500 off the 200 now on record would give -300. The floor of 0 keeps the remainder at
    // the original 1000 instead of letting it grow to 1300.
    service.delete_adjustment(a);
    r = stored_debt(d);
    EXPECT_EQ(r.value("repaid_amount"), QVariant(0.0));
    EXPECT_EQ(r.value("remaining_amount"), QVariant(1000.0));

    // A repayment beyond the debt: all repaid, nothing remains.
    adjustment(worker, "погашение долга", 1500.125, employer, "2024-03-05", d);
    r = stored_debt(d);
    // 1500.125 is an exact tie and goes to the even hundredth, 1500.12. The amount beyond the debt
    // is kept as repaid and not cut down to 1000.
    EXPECT_EQ(r.value("repaid_amount"), QVariant(1500.12));
    EXPECT_EQ(r.value("remaining_amount"), QVariant(0.0));
    EXPECT_EQ(r.value("status"), QVariant("погашен"));

    // The linked debt is gone (removed past the engine's checks): taking the repayment back
    // touches no debt.
    const qint64 gone = debt(other_worker, employer, 100);
    const qint64 orphan = adjustment(other_worker, "погашение долга", 10, employer, "2024-03-05", gone);
    exec_unchecked(QStringLiteral("DELETE FROM employee_debts WHERE id = ?"), {gone});
    // The worker's own debt serves as the witness: comparing the complete record shows that the
    // reversal did not land on another row when its target was missing.
    const Record kept = stored_debt(d);
    service.delete_adjustment(orphan);
    EXPECT_FALSE(PayrollAdjustmentRepository().get_by_id(orphan).has_value());
    EXPECT_EQ(stored_debt(d), kept);
}

TEST_F(SettlementServiceTest, RepaymentAndItsAdjustmentStandOrFallTogether) {
    const qint64 d = debt(worker, employer, 1000);
    const qint64 a = adjustment(worker, "погашение долга", 300, employer, "2024-03-05", d);
    const QVariantMap changed{{"employee_id", worker}, {"employer_id", employer}, {"adjustment_type", "погашение долга"},
                              {"amount", 1000}, {"linked_debt_id", d}};
    const QString before = snapshot();

    // Create: the adjustment is written, then the debt update fails.
    fail_on(QStringLiteral("BEFORE UPDATE ON employee_debts"));
    // An unchanged snapshot means that the adjustment row, already inserted when the debt update
    // was refused, is gone again as well.
    EXPECT_THROW(adjustment(worker, "погашение долга", 100, employer, "2024-03-06", d), DatabaseError);
    EXPECT_EQ(snapshot(), before);
    // Update: the first write (taking the old repayment off) fails.
    EXPECT_THROW(service.update_adjustment(a, changed), DatabaseError);
    EXPECT_EQ(snapshot(), before);
    clear_fault();

    // Update: the old repayment is taken off and the adjustment overwritten, then putting the
    // new one on fails.
    fail_on(QStringLiteral("BEFORE UPDATE ON employee_debts WHEN NEW.repaid_amount = 1000"));
    // The reversal writes a repaid amount of 0, which the WHEN clause lets pass; putting the new
    // repayment on writes 1000 and is refused. By then both the debt and the adjustment have
    // changed, so both must be restored.
    EXPECT_THROW(service.update_adjustment(a, changed), DatabaseError);
    EXPECT_EQ(snapshot(), before);
    clear_fault();

    // Delete: the repayment is taken off the debt, then deleting the adjustment fails.
    fail_on(QStringLiteral("BEFORE DELETE ON payroll_adjustments"));
    EXPECT_THROW(service.delete_adjustment(a), DatabaseError);
    EXPECT_EQ(snapshot(), before);
    clear_fault();

    // The same call goes through once the triggers are gone, which shows that the failures came
    // from them and that the service can still write after several aborted attempts.
    service.update_adjustment(a, changed);
    EXPECT_EQ(stored_debt(d).value("repaid_amount"), QVariant(1000.0));
}

// ---------------------------------------------------------------- period report

TEST_F(SettlementServiceTest, WorkedExampleGivesOneLine) {
    shift(worker, "2024-03-01", 300, employer);
    shift(worker, "2024-03-02", 250, employer, kNull, 1.0, 8.5);
    adjustment(worker, "премия", 100, employer);
    adjustment(worker, "аванс", 200, employer);
    const QList<SettlementRow> rows = service.get_period_report();
    ASSERT_EQ(rows.size(), 1);
    // Accrued is 550 from shifts plus the 100 bonus, 650; less the 200 advance, 450 is to be paid.
    // Columns not set here keep the defaults of a fresh row, so a stray amount in a compared
    // column breaks the equality.
    SettlementRow expected;
    expected.employee_id = worker;
    expected.employer_id = employer;
    // The two spaces are intended: this worker has no name part between the two shown, and the
    // separators on both sides of the gap remain.
    expected.employee_name = QStringLiteral("Юсупов  Каримович");
    expected.employer_name = QStringLiteral("Альфа");
    expected.shift_count = 2;
    expected.hours_worked = 8.5;
    expected.shift_accrual = 550;
    expected.bonus_amount = 100;
    expected.advance_amount = 200;
    expected.total_accrued = 650;
    expected.total_deducted = 200;
    expected.to_pay = 450;
    EXPECT_EQ(rows[0], expected);
}

TEST_F(SettlementServiceTest, AdjustmentTypesLandInTheirColumns) {
    // The pointer to member lets one loop check a different report column for each type.
    struct Case {
        const char *type;
        double SettlementRow::*column;
    };
    // Types match after trimming and without regard to case. An unknown or empty type is counted
    // as another deduction, so a misspelt bonus lowers the pay instead of vanishing from the
    // report.
    const Case cases[] = {
        {"премия", &SettlementRow::bonus_amount},
        {"Премия", &SettlementRow::bonus_amount},
        {" ПРОЧЕЕ НАЧИСЛЕНИЕ ", &SettlementRow::other_accrual_amount},
        {"штраф", &SettlementRow::fine_amount},
        {"аванс", &SettlementRow::advance_amount},
        {"удержание за документы", &SettlementRow::document_deduction_amount},
        {"прочее удержание", &SettlementRow::other_deduction_amount},
        {"сверхурочные", &SettlementRow::other_deduction_amount},
        {"", &SettlementRow::other_deduction_amount},
        {"погашение долга", &SettlementRow::debt_repayment_amount},
    };
    for (const Case &c : cases) {
        const qint64 id = adjustment(worker, QString::fromUtf8(c.type), 10.5, employer);
        const QList<SettlementRow> rows = service.get_period_report();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].*c.column, 10.5) << c.type;
        // Two columns add to the pay and the rest subtract, the debt repayment included. The sign
        // of to_pay therefore checks the grouping separately from the column itself.
        const bool accrual = c.column == &SettlementRow::bonus_amount || c.column == &SettlementRow::other_accrual_amount;
        EXPECT_EQ(rows[0].to_pay, accrual ? 10.5 : -10.5) << c.type; // deductions beyond accruals go negative
        // Removed before the next round, so that the single report line holds one amount at a time
        // and to_pay is exactly plus or minus 10.5.
        service.delete_adjustment(id);
    }
}

TEST_F(SettlementServiceTest, DebtsMakeLinesAndAreNotNarrowedByThePeriod) {
    debt(worker, employer, 500, "", "2020-01-01"); // long before the period
    debt(other_worker, employer, 300, "", "2024-01-01", "Долг", 300); // repaid
    // An archived debt makes no line: it is the one record under this employer, and the report
    // below has two lines, not three. The fully repaid debt above does make one, with 0 remaining.
    debt(other_worker, other_employer, 900, "архив");
    const QList<SettlementRow> rows =
        service.get_period_report({{"date_from", "2024-03-01"}, {"date_to", "2024-03-31"}});
    ASSERT_EQ(rows.size(), 2);
    // Abdulloev before Юсупов: Latin letters before Cyrillic.
    EXPECT_EQ(rows[0].employee_id, other_worker);
    EXPECT_EQ(rows[0].remaining_debt, 0.0);
    EXPECT_EQ(rows[0].to_pay, 0.0);
    EXPECT_EQ(rows[1].employee_id, worker);
    EXPECT_EQ(rows[1].remaining_debt, 500.0);
    EXPECT_EQ(rows[1].total_accrued, 0.0);
    // The 500 still owed is shown for information and is not taken from the pay. A debt lowers
    // to_pay through a repayment adjustment, not by existing.
    EXPECT_EQ(rows[1].to_pay, 0.0);
}

TEST_F(SettlementServiceTest, FiltersNarrowWhatTheyNameOnly) {
    shift(worker, "2024-03-01", 100, employer, location);
    shift(worker, "2024-03-02", 40, employer);
    shift(worker, "2024-02-28", 1000, employer);
    shift(worker, "2024-03-03", 70, other_employer);
    adjustment(worker, "премия", 5, employer, "2024-03-04");
    adjustment(worker, "штраф", 500, employer, "2024-04-01");

    // The same worker under two employers: two lines, by employer name ("Альфа" < "ИП Бетов").
    const QList<SettlementRow> all = service.get_period_report({{"date_from", "2024-03-01"}, {"date_to", "2024-03-31"}});
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].employer_name, QStringLiteral("Альфа"));
    // 100 and 40 fall inside March; the 1000 of 28 February does not. The fine of 1 April is also
    // outside, which leaves the 0 two lines below.
    EXPECT_EQ(all[0].shift_accrual, 140.0);
    EXPECT_EQ(all[0].bonus_amount, 5.0);
    EXPECT_EQ(all[0].fine_amount, 0.0);
    EXPECT_EQ(all[1].employer_name, QStringLiteral("ИП Бетов"));
    EXPECT_EQ(all[1].shift_accrual, 70.0);

    // A location narrows the shifts only; the worker's adjustments still count.
    const QList<SettlementRow> at =
        service.get_period_report({{"location_id", location}, {"date_from", "2024-03-01"}, {"employer_id", employer}});
    ASSERT_EQ(at.size(), 1);
    // The shift of 40 has no location and drops out, so 100 is left.
    EXPECT_EQ(at[0].shift_accrual, 100.0);
    EXPECT_EQ(at[0].bonus_amount, 5.0);
    // No end date is given this time, so the April fine counts: 100 + 5 - 500 = -395.
    EXPECT_EQ(at[0].fine_amount, 500.0);
    EXPECT_EQ(at[0].to_pay, -395.0);

    // A period whose end is before its start holds nothing.
    EXPECT_TRUE(service.get_period_report({{"date_from", "2024-03-31"}, {"date_to", "2024-03-01"}}).isEmpty());
    // Empty and zero filters filter nothing.
    EXPECT_EQ(service.get_period_report({{"employee_id", 0}, {"employer_id", ""}, {"date_from", ""}}).size(), 2);
}

TEST_F(SettlementServiceTest, LinesSortByCodePointsOfLowerCasedNamesAndKeepTiesInOrder) {
    const auto employee = [](const char *last) {
        return EmployeeRepository().create({{"last_name", QString::fromUtf8(last)}});
    };
    const qint64 yo = employee("ёжиков");  // "ё" (U+0451) after "я" (U+044F)
    const qint64 ya = employee("Яковлев");
    const qint64 e = employee("Егоров");
    const qint64 twin_a = employee("Петров");
    const qint64 twin_b = employee("ПЕТРОВ");
    // The shifts have no employer, so the employer name cannot decide the order and the employee
    // names have to.
    shift(yo, "2024-03-01", 1);
    shift(ya, "2024-03-02", 1);
    shift(e, "2024-03-03", 1);
    shift(twin_b, "2024-03-04", 1); // latest first: twin_b's pair occurs before twin_a's
    shift(twin_a, "2024-03-01", 1);
    QList<qint64> order;
    for (const SettlementRow &row : service.get_period_report())
        order.append(row.employee_id);
    // Lower-cased first letters run "е", "п", "я", "ё" by code point. The two Petrovs are equal
    // once lower-cased, so they keep the order in which their shifts were met; sorting ties by id
    // would put twin_a first.
    EXPECT_EQ(order, (QList<qint64>{e, twin_b, twin_a, ya, yo}));
}

TEST_F(SettlementServiceTest, EveryAdditionIsRoundedAndTotalsUseTheUnroundedSums) {
    // Amounts written past the service, with more than two decimals.
    for (double amount : {0.005, 0.005, 0.005})
        exec_unchecked(QStringLiteral("INSERT INTO payroll_adjustments (employee_id, adjustment_type, amount)"
                                      " VALUES (?, 'премия', ?)"),
                       {worker, amount});
    // 0 + 0.005 -> 0.01, + 0.005 -> 0.015 held below the tie -> 0.01, + 0.005 -> 0.01 again.
    const QList<SettlementRow> rows = service.get_period_report();
    // The rows were inserted without an employer or a date. They still count in a report without
    // filters and share one line.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].bonus_amount, 0.01);
    EXPECT_EQ(rows[0].total_accrued, 0.01);
    EXPECT_EQ(rows[0].to_pay, 0.01);
}

TEST_F(SettlementServiceTest, AWorkerGoneAfterHisShiftsKeepsALineWithoutAName) {
    const qint64 gone = EmployeeRepository().create({{"last_name", "Ушедший"}});
    shift(gone, "2024-03-01", 100, employer);
    exec_unchecked(QStringLiteral("DELETE FROM employees WHERE id = ?"), {gone});
    const QList<SettlementRow> rows = service.get_period_report();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].employee_id, gone);
    // The line is kept under the id alone, so money already earned does not drop out of the report
    // when the name can no longer be looked up.
    EXPECT_EQ(rows[0].employee_name, QString());
    EXPECT_EQ(rows[0].shift_accrual, 100.0);
}

// ---------------------------------------------------------------- employer summary and debts

TEST_F(SettlementServiceTest, EmployerSummaryGroupsByName) {
    // A short name of spaces and an empty full name amount to no name at all. This employer is
    // expected to share a group with shifts that have no employer.
    const qint64 nameless = EmployerRepository().create({{"short_name", "  "}, {"full_name", ""}});
    const qint64 twin = EmployeeRepository().create({{"last_name", "Юсупов"}, {"middle_name", "Каримович"}});
    shift(worker, "2024-03-01", 100, employer);
    shift(other_worker, "2024-03-01", 50.5, employer);
    adjustment(other_worker, "штраф", 20, employer);
    shift(twin, "2024-03-02", 10, employer); // the same name as worker: listed once
    shift(worker, "2024-03-01", 7, nameless);
    shift(other_worker, "2024-03-01", 3, kNull);
    debt(worker, employer, 250);

    const QList<EmployerSummaryRow> groups = service.get_employer_summary_report();
    ASSERT_EQ(groups.size(), 2);
    // Three shifts give 100 + 50.5 + 10 = 160.5; the fine of 20 leaves 140.5, and 250 is still
    // owed. Distinct employee names are sorted and joined with commas.
    EXPECT_EQ(groups[0], (EmployerSummaryRow{QStringLiteral("Альфа"), 3, 160.5, 20, 140.5, 250,
                                             QStringLiteral("Abdulloev Rustam, Юсупов  Каримович")}));
    // The shift of 7 under the nameless employer and the one of 3 without an employer merge here,
    // because groups form by displayed name and not by id.
    EXPECT_EQ(groups[1], (EmployerSummaryRow{QStringLiteral("Без работодателя"), 2, 10, 0, 10, 0,
                                             QStringLiteral("Abdulloev Rustam, Юсупов  Каримович")}));
}

TEST_F(SettlementServiceTest, DebtSummaryFiltersByStartDateAndSortsByNames) {
    const qint64 b = debt(worker, employer, 100, "", "2024-03-10", "Билет");
    const qint64 a = debt(worker, employer, 100, "", "2024-03-01", "аванс");
    const qint64 undated = debt(worker, employer, 100, "", "", "Форма");
    const qint64 early = debt(worker, employer, 100, "", "2024-02-01", "Аренда");
    const qint64 other = debt(other_worker, other_employer, 100, "архив", "2024-03-05", "Долг");
    // Reduces the rows to ids in report order, so one comparison checks both which debts were
    // selected and how they are sorted.
    const auto ids = [](const RecordList &rows) {
        QList<qint64> list;
        for (const Record &r : rows)
            list.append(r.value("id").toLongLong());
        return list;
    };
    // The employee's name decides first: Abdulloev leads although his employer sorts after the
    // other one. Titles are compared in lower case; by raw code points the capitals of "Аренда"
    // and "Билет" would come before the small "а" of "аванс".
    EXPECT_EQ(ids(service.get_debt_summary_report()), (QList<qint64>{other, a, early, b, undated})); // "аванс" < "Аренда" < "Билет"
    // Spaces around the date are ignored and the start date itself is included, so the debt of
    // 2024-03-01 stays. The February one drops out, while the undated debt passes both limits.
    EXPECT_EQ(ids(service.get_debt_summary_report({{"date_from", " 2024-03-01 "}, {"date_to", "2024-03-31"}})),
              (QList<qint64>{other, a, b, undated}));
    // Archived debts can be listed here, unlike in the period report, where they make no line.
    EXPECT_EQ(ids(service.get_debt_summary_report({{"status", "архив"}})), QList<qint64>{other});
    // The debt of 2024-03-10 is past the end date, and the other worker's debt falls to the
    // employer filter. The undated one still passes.
    EXPECT_EQ(ids(service.get_debt_summary_report({{"employer_id", employer}, {"date_to", "2024-03-05"}})),
              (QList<qint64>{a, early, undated}));
    // QList::value returns a default record when the list is empty, so a lost row fails the
    // expectations below instead of reading past the end.
    const Record first = service.get_debt_summary_report({{"employee_id", other_worker}}).value(0);
    EXPECT_EQ(first.value("employee_full_name"), QVariant("Abdulloev Rustam"));
    EXPECT_EQ(first.value("employer_name"), QVariant("ИП Бетов"));
}

} // namespace
