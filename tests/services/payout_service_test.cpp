/*
 * Checks how payout registers are built from shifts, adjustments and debts, then changed,
 * totalled, exported and deleted. Tests enter source amounts through the settlement service, let
 * the payout service turn them into a register with one item per worker, and read the stored rows
 * back through the repositories. Both services work on the fixture's database, so the source rows
 * must exist before a register is created; the items are a snapshot from then on. Failures are
 * injected with SQLite triggers, to show that a register and its items are written or removed as
 * one unit.
 */
#include "services/payout_service.h"

#include "errors.h"
#include "repositories/payroll_fixture.h"

namespace {

using P = PayoutService;

class PayoutServiceTest : public PayrollFixture {
protected:
    // Manual pay mode makes the accrual equal to the given amount, so expected totals can be added
    // up by hand without any rate.
    void shift(qint64 employee, const QString &date, double amount, const QVariant &employer) {
        settlement.create_shift({{"employee_id", employee},
                                 {"employer_id", employer},
                                 {"shift_date", date},
                                 {"pay_mode", "вручную"},
                                 {"shift_count", 1},
                                 {"manual_amount", amount}});
    }
    // The default date lies inside March 2024, the period that most registers here cover. The
    // amount is passed as a positive number; the type decides its effect, so "штраф" with 200
    // lowers what is to be paid by 200.
    void adjustment(qint64 employee, const QString &type, double amount, const QVariant &employer,
                    const QString &date = QStringLiteral("2024-03-10")) {
        settlement.create_adjustment({{"employee_id", employee},
                                      {"employer_id", employer},
                                      {"adjustment_date", date},
                                      {"adjustment_type", type},
                                      {"amount", amount}});
    }
    // The table name is joined into the text because SQL parameters can stand for values but not
    // for table names. Pass only fixed names.
    static qint64 count(const QString &table) {
        return scalar(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
    }
    // Takes the timing, table and optional WHEN part of a trigger that aborts the matching
    // statement. RAISE(ABORT) undoes only that statement and leaves an open transaction open, so
    // earlier writes vanish only if the service rolls them back. The trigger is stored in the
    // schema under a fixed name: drop it before the next call, or creating the second one fails.
    static void fail_on(const QString &when) {
        SqliteConnection db = get_connection();
        db.execute(QStringLiteral("CREATE TRIGGER injected_fault ") + when +
                   QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'injected fault'); END"));
    }
    // Tests that need a certain worker's item search these rows by employee_id and do not rely on
    // their position.
    RecordList items(qint64 register_id) const {
        return PayoutItemRepository().get_all({{"payout_register_id", register_id}});
    }
    // A register of employer "Альфа" for March: worker earns 1000, other_worker ends at -150.
    qint64 march_register() {
        shift(worker, "2024-03-01", 1000, employer);
        shift(other_worker, "2024-03-02", 50, employer);
        // 50 accrued less the fine of 200 gives the -150, a case where deductions exceed earnings.
        adjustment(other_worker, "штраф", 200, employer);
        return service.create_register(employer, "Альфа", "2024-03-01", "2024-03-31");
    }

    SettlementService settlement;
    PayoutService service;
};

TEST_F(PayoutServiceTest, TitleNamesEmployerAndPeriod) {
    struct Case {
        const char *employer, *start, *end, *title;
    };
    // The employer is trimmed, and an empty one becomes "Без работодателя". Two dates are joined
    // by an underscore, a single date stands alone without one, and no dates at all give "без
    // периода".
    const Case cases[] = {
        {" Альфа ", "2024-03-01", "2024-03-31", "Ведомость выплат - Альфа - 2024-03-01_2024-03-31"},
        {"", "2024-03-01", "", "Ведомость выплат - Без работодателя - 2024-03-01"},
        {"Альфа", "", "2024-03-31", "Ведомость выплат - Альфа - 2024-03-31"},
        {"Альфа", "", "", "Ведомость выплат - Альфа - без периода"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(P::build_register_title(QString::fromUtf8(c.employer), QString::fromUtf8(c.start),
                                          QString::fromUtf8(c.end)),
                  QString::fromUtf8(c.title));
}

TEST_F(PayoutServiceTest, PaymentStatusAndRemainderFollowTheAmounts) {
    struct Case {
        QVariant payable, paid;
        double remaining;
        QString status;
    };
    // The remainder is payable less paid, never below zero: 1000 and 400 leave 600, while 1000 and
    // 1200 leave 0. Nothing left to pay counts as paid, even when payable is 0 or negative.
    // Negative or unreadable paid amounts count as 0, and a comma is accepted as the decimal mark.
    const Case cases[] = {
        {1000, 400, 600.0, "частично"},   {1000, 1200, 0.0, "выплачено"},  {1000, 0, 1000.0, "не выплачено"},
        {1000, 1000, 0.0, "выплачено"},   {0, 0, 0.0, "выплачено"},        {-150, 0, 0.0, "выплачено"},
        {1000, -50, 1000.0, "не выплачено"}, {"1000,005", "abc", 1000.0, "не выплачено"},
        {"999,995", 1000, 0.0, "выплачено"},
    };
    for (const Case &c : cases) {
        const QVariantMap prepared = service.prepare_item_data(
            {{"payable_amount", c.payable}, {"paid_amount", c.paid}, {"payment_method", "  перевод "},
             {"accrued_total", "2,675"}, {"payout_register_id", 7}});
        EXPECT_EQ(prepared.value("remaining_unpaid_amount"), QVariant(c.remaining)) << c.payable.toString().toStdString();
        EXPECT_EQ(prepared.value("payment_status"), QVariant(c.status)) << c.payable.toString().toStdString();
        // Negative input is raised to zero in the stored amounts too, not only in the remainder:
        // -150 payable and -50 paid both become 0.
        EXPECT_GE(prepared.value("payable_amount").toDouble(), 0.0);
        EXPECT_GE(prepared.value("paid_amount").toDouble(), 0.0);
        EXPECT_EQ(prepared.value("payment_method"), QVariant("перевод"));
        // Date and comment were not passed in; they come back as empty strings, not as nulls.
        EXPECT_EQ(prepared.value("payment_date"), QVariant(""));
        EXPECT_EQ(prepared.value("comment"), QVariant(""));
        // The double nearest to 2.675 lies slightly below it, so rounding to two places gives 2.67
        // and not 2.68. Changing the rounding method would show up here.
        EXPECT_EQ(prepared.value("accrued_total"), QVariant(2.67));
        // A field that takes no part in the calculation passes through unchanged.
        EXPECT_EQ(prepared.value("payout_register_id"), QVariant(7));
    }
}

TEST_F(PayoutServiceTest, RegisterIsADraftWithOneItemPerWorker) {
    // Debts are entered before the register is created, since their balance is copied into the
    // items at that moment. This worker also has a shift and a fine; the next one has a debt and
    // nothing else.
    settlement.create_debt({{"employee_id", other_worker}, {"employer_id", employer}, {"original_amount", 80}});
    const qint64 debtor = EmployeeRepository().create({{"last_name", "Должник"}});
    settlement.create_debt({{"employee_id", debtor}, {"employer_id", employer}, {"original_amount", 500}});
    shift(worker, "2024-04-01", 999, employer);        // outside the period
    shift(worker, "2024-03-05", 999, other_employer);  // another employer
    const qint64 id = march_register();

    const Record reg = *PayoutRegisterRepository().get_by_id(id);
    EXPECT_EQ(reg.value("register_title"), QVariant("Ведомость выплат - Альфа - 2024-03-01_2024-03-31"));
    EXPECT_EQ(reg.value("status"), QVariant("черновик"));
    EXPECT_EQ(reg.value("comment"), QVariant(""));
    EXPECT_EQ(reg.value("period_start"), QVariant("2024-03-01"));
    EXPECT_EQ(reg.value("employer_id").toLongLong(), employer);

    const RecordList rows = items(id);
    // Two workers come from the shifts and the third from the debt alone, so an open debt is
    // enough to get an item.
    ASSERT_EQ(rows.size(), 3);
    QMap<qint64, Record> by_worker;
    for (const Record &r : rows)
        by_worker.insert(r.value("employee_id").toLongLong(), r);
    // This worker is owed the full 1000 and has received nothing yet.
    const Record paid_in_full = by_worker.value(worker);
    // Had the two 999 shifts been counted, this would be 2998.
    EXPECT_EQ(paid_in_full.value("accrued_total"), QVariant(1000.0));
    EXPECT_EQ(paid_in_full.value("payable_amount"), QVariant(1000.0));
    EXPECT_EQ(paid_in_full.value("paid_amount"), QVariant(0.0));
    EXPECT_EQ(paid_in_full.value("payment_status"), QVariant("не выплачено"));
    // The shift was entered without an employment record, so the item holds a null here.
    EXPECT_EQ(paid_in_full.value("employment_record_id"), kNull);
    EXPECT_EQ(paid_in_full.value("payment_date"), QVariant(""));
    // to_pay -150: nothing payable, born paid; the debt goes into the snapshot, not the amount.
    const Record negative = by_worker.value(other_worker);
    EXPECT_EQ(negative.value("accrued_total"), QVariant(50.0));
    EXPECT_EQ(negative.value("deductions_total"), QVariant(200.0));
    EXPECT_EQ(negative.value("payable_amount"), QVariant(0.0));
    EXPECT_EQ(negative.value("payment_status"), QVariant("выплачено"));
    EXPECT_EQ(negative.value("debt_balance_snapshot"), QVariant(80.0));
    // With no accruals there is nothing to pay, so the item starts as paid while the 500 owed
    // stays visible in the snapshot.
    const Record debt_only = by_worker.value(debtor);
    EXPECT_EQ(debt_only.value("payable_amount"), QVariant(0.0));
    EXPECT_EQ(debt_only.value("payment_status"), QVariant("выплачено"));
    EXPECT_EQ(debt_only.value("debt_balance_snapshot"), QVariant(500.0));

    // A snapshot: later shifts do not change it.
    shift(worker, "2024-03-20", 5000, employer);
    // A recalculated item would show 6000 here.
    EXPECT_EQ(PayoutItemRepository().get_by_id(paid_in_full.value("id").toLongLong())->value("payable_amount"),
              QVariant(1000.0));

    // Given title and comment are trimmed; a title of blanks gives the built one.
    const qint64 named = service.create_register(employer, "Альфа", "2024-03-01", "2024-03-31", "  Март  ", " к ");
    EXPECT_EQ(PayoutRegisterRepository().get_by_id(named)->value("register_title"), QVariant("Март"));
    EXPECT_EQ(PayoutRegisterRepository().get_by_id(named)->value("comment"), QVariant("к"));
    const qint64 blank = service.create_register(employer, "Альфа", "2024-03-01", "2024-03-31", "   ");
    EXPECT_EQ(PayoutRegisterRepository().get_by_id(blank)->value("register_title"),
              QVariant("Ведомость выплат - Альфа - 2024-03-01_2024-03-31"));
}

TEST_F(PayoutServiceTest, APeriodWithoutDataWritesNothing) {
    shift(worker, "2024-02-01", 100, employer);
    settlement.create_debt({{"employee_id", worker}, {"employer_id", employer}, {"original_amount", 80},
                            {"status", "архив"}});
    // The February shift is outside the first period and the archived debt does not count, so no
    // worker qualifies. The second pair has its dates reversed and ends in the same message, not
    // in a separate error.
    for (const auto &[start, end] : {std::pair{"2024-03-01", "2024-03-31"}, std::pair{"2024-03-31", "2024-03-01"}}) {
        try {
            service.create_register(employer, "Альфа", start, end);
            // FAIL returns from the test at once, so a register created by mistake is reported
            // here and the counts below are not reached.
            FAIL() << "created";
        } catch (const InvalidArgumentError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("За выбранный период нет данных для формирования ведомости."));
        }
    }
    // The refusal must leave no empty register behind.
    EXPECT_EQ(count("payout_registers"), 0);
    EXPECT_EQ(count("payout_items"), 0);
}

TEST_F(PayoutServiceTest, RegisterAndItemsAreWrittenAndDeletedTogether) {
    shift(worker, "2024-03-01", 1000, employer);
    shift(other_worker, "2024-03-02", 50, employer);
    // The second item fails: neither the register nor the first item stays.
    fail_on(QStringLiteral("BEFORE INSERT ON payout_items WHEN (SELECT count(*) FROM payout_items) >= 1"));
    // Two workers mean two item inserts. The trigger lets the first through, as the table is still
    // empty, and aborts the second, so a register and one item have already been written when the
    // error comes.
    EXPECT_THROW(service.create_register(employer, "Альфа", "2024-03-01", "2024-03-31"), DatabaseError);
    EXPECT_EQ(count("payout_registers"), 0);
    EXPECT_EQ(count("payout_items"), 0);
    {
        SqliteConnection db = get_connection();
        db.execute(QStringLiteral("DROP TRIGGER injected_fault"));
    }

    // The same call now succeeds, which shows that the trigger alone caused the failure above.
    const qint64 id = service.create_register(employer, "Альфа", "2024-03-01", "2024-03-31");
    EXPECT_EQ(count("payout_items"), 2);
    // The items go, then deleting the register fails: the items come back with it.
    fail_on(QStringLiteral("BEFORE DELETE ON payout_registers"));
    // Items are deleted before their register, so by the time this fails they are already gone
    // within the transaction; the count of 2 below proves the rollback.
    EXPECT_THROW(service.delete_register(id), DatabaseError);
    EXPECT_EQ(count("payout_registers"), 1);
    EXPECT_EQ(count("payout_items"), 2);
    {
        SqliteConnection db = get_connection();
        db.execute(QStringLiteral("DROP TRIGGER injected_fault"));
    }
    service.delete_register(id);
    EXPECT_EQ(count("payout_registers"), 0);
    EXPECT_EQ(count("payout_items"), 0);
}

TEST_F(PayoutServiceTest, AWorkerGoneAfterHisShiftsRefusesTheWholeRegister) {
    const qint64 gone = EmployeeRepository().create({{"last_name", "Ушедший"}});
    shift(worker, "2024-03-01", 1000, employer);
    shift(gone, "2024-03-01", 100, employer);
    // The shift stays behind and points to an employee who no longer exists, so a valid item for
    // that worker cannot be written.
    exec_unchecked(QStringLiteral("DELETE FROM employees WHERE id = ?"), {gone});
    // One bad worker stops everything: the other worker's item for 1000 is not kept either, so a
    // register never silently lacks someone.
    EXPECT_THROW(service.create_register(employer, "Альфа", "2024-03-01", "2024-03-31"), DatabaseIntegrityError);
    EXPECT_EQ(count("payout_registers"), 0);
    EXPECT_EQ(count("payout_items"), 0);
}

TEST_F(PayoutServiceTest, ItemChangesRecomputeStatusAndMarkPaidFillsTheGaps) {
    // The fixed clock makes the payment date that mark_paid fills in predictable.
    pin_clock(0); // 2024-03-07
    const qint64 id = march_register();
    // Looks the item up by employee, since the register also holds the other worker's item; 0
    // means none was found.
    const qint64 item = [&] {
        for (const Record &r : items(id))
            if (r.value("employee_id").toLongLong() == worker)
                return r.value("id").toLongLong();
        return qint64(0);
    }();
    // The amount arrives as text and the comment with blanks around it. Both are normalised, and
    // the remainder and status are worked out again from the stored payable: 1000 less 400 leaves
    // 600, hence "частично".
    service.update_payout_item(item, {{"paid_amount", "400"}, {"comment", " аванс наличными "}});
    Record r = *PayoutItemRepository().get_by_id(item);
    EXPECT_EQ(r.value("paid_amount"), QVariant(400.0));
    EXPECT_EQ(r.value("remaining_unpaid_amount"), QVariant(600.0));
    EXPECT_EQ(r.value("payment_status"), QVariant("частично"));
    EXPECT_EQ(r.value("comment"), QVariant("аванс наличными"));
    EXPECT_EQ(r.value("payable_amount"), QVariant(1000.0)); // fields not named stay

    // Raises the paid amount to the payable one, here from 400 to 1000, and fills the empty date
    // with today and the empty method with cash.
    service.mark_paid(item);
    r = *PayoutItemRepository().get_by_id(item);
    EXPECT_EQ(r.value("paid_amount"), QVariant(1000.0));
    EXPECT_EQ(r.value("payment_status"), QVariant("выплачено"));
    EXPECT_EQ(r.value("payment_date"), QVariant("2024-03-07"));
    EXPECT_EQ(r.value("payment_method"), QVariant("наличные"));

    // A date and method already set are kept.
    service.update_payout_item(item, {{"paid_amount", 0}, {"payment_date", "2024-03-02"}, {"payment_method", "перевод"}});
    // The paid amount was just put back to 0, so this call again has something to settle, but now
    // finds a date and method in place.
    service.mark_paid(item);
    r = *PayoutItemRepository().get_by_id(item);
    EXPECT_EQ(r.value("payment_date"), QVariant("2024-03-02"));
    EXPECT_EQ(r.value("payment_method"), QVariant("перевод"));

    // Gone ids: nothing happens.
    service.update_payout_item(999999, {{"paid_amount", 1}});
    service.mark_paid(999999);

    service.set_register_status(id, "закрыт");
    EXPECT_EQ(PayoutRegisterRepository().get_by_id(id)->value("status"), QVariant("закрыт"));
    const RegisterTotals totals = service.get_register_totals(id);
    EXPECT_EQ(totals.employees_count, 2);
    EXPECT_EQ(totals.payable_total, 1000.0);
    EXPECT_EQ(totals.paid_total, 1000.0);
    // The worker at -150 counts as paid from the start, so both items are in this count although
    // only one received money.
    EXPECT_EQ(totals.paid_count, 2);
    EXPECT_EQ(totals.unpaid_count, 0);
    // An unknown register gives the same totals as a default-constructed value, not an error.
    EXPECT_EQ(service.get_register_totals(999999).to_record(), RegisterTotals().to_record());
}

TEST_F(PayoutServiceTest, ExportTables) {
    pin_clock(0);
    // The new surname and first name appear together in the exported tables as "Юсупов Алишер".
    EmployeeRepository().update(worker, {{"last_name", "Юсупов"}, {"first_name", "Алишер"}});
    shift(worker, "2024-03-01", 1234567.5, employer);
    shift(other_worker, "2024-03-02", 50, employer);
    adjustment(other_worker, "штраф", 200, employer);
    settlement.create_debt({{"employee_id", worker}, {"employer_id", employer}, {"original_amount", 80}});
    const qint64 id = service.create_register(employer, "Альфа", "2024-03-01", "2024-03-31");
    qint64 item = 0;
    for (const Record &r : items(id))
        if (r.value("employee_id").toLongLong() == worker)
            item = r.value("id").toLongLong();
    // A partial payment makes the status "частично" and leaves 1234567.5 - 1000.5 = 1233567, the
    // remainder expected in all three tables.
    service.update_payout_item(item, {{"paid_amount", 1000.5}, {"payment_date", "2024-03-15"},
                                      {"payment_method", "перевод"}, {"comment", "часть; остальное позже"}});

    const ExportTable summary = service.get_export_payload(id, "summary");
    EXPECT_EQ(summary.headers, (QStringList{"Показатель", "Значение"}));
    // Unpaid and partly paid are counted apart: the one open item is partial, so "Не выплачено" is
    // 0. Dates are shown day first, and amounts with grouped thousands and a decimal comma.
    EXPECT_EQ(summary.rows, (QList<QStringList>{{"Работодатель", "Альфа"},
                                                {"Период", "01.03.2024 - 31.03.2024"},
                                                {"Сотрудников всего", "2"},
                                                {"К выплате всего", "1 234 567,50"},
                                                {"Выплачено всего", "1 000,50"},
                                                {"Не выплачено", "0"},
                                                {"Частично выплачено", "1"},
                                                {"Остаток невыплаченного", "1 233 567,00"}}));

    const ExportTable unpaid = service.get_export_payload(id, "unpaid");
    EXPECT_EQ(unpaid.headers, (QStringList{"Работник", "Работодатель", "К выплате", "Выплачено",
                                           "Остаток невыплаченного", "Статус", "Дата выплаты", "Способ выплаты",
                                           "Комментарий"}));
    // A partly paid item belongs in this table because money is still due. The other worker is
    // left out, as his item has nothing payable and counts as paid.
    EXPECT_EQ(unpaid.rows, (QList<QStringList>{{"Юсупов Алишер", "Альфа", "1 234 567,50", "1 000,50",
                                                "1 233 567,00", "частично", "15.03.2024", "перевод",
                                                "часть; остальное позже"}}));

    const ExportTable full = service.get_export_payload(id, "register");
    EXPECT_EQ(full.headers, (QStringList{"Работник", "Начислено", "Удержано", "К выплате", "Выплачено",
                                         "Остаток невыплаченного", "Статус выплаты", "Дата выплаты", "Способ выплаты",
                                         "Остаток долга", "Комментарий"}));
    // The full table keeps paid items and adds accruals, deductions and the debt balance. Row
    // order is compared too. Empty dates and methods stay blank, while zero amounts print as
    // "0,00".
    EXPECT_EQ(full.rows,
              (QList<QStringList>{{"Abdulloev Rustam", "50,00", "200,00", "0,00", "0,00", "0,00", "выплачено", "", "",
                                   "0,00", ""},
                                  {"Юсупов Алишер", "1 234 567,50", "0,00", "1 234 567,50", "1 000,50",
                                   "1 233 567,00", "частично", "15.03.2024", "перевод", "80,00",
                                   "часть; остальное позже"}}));
    // An unknown kind of export falls back to the full register.
    EXPECT_EQ(service.get_export_payload(id, "anything").rows, full.rows);

    // All paid: the unpaid table has no rows; the summary keeps its eight.
    service.mark_paid(item);
    // Settling the only open item empties this table, while the register itself still exists.
    EXPECT_TRUE(service.get_export_payload(id, "unpaid").rows.isEmpty());
    EXPECT_EQ(service.get_export_payload(id, "summary").rows.size(), 8);
    // A register that is gone gives an empty table.
    EXPECT_EQ(service.get_export_payload(999999, "summary"), ExportTable());
}

TEST_F(PayoutServiceTest, SummaryPeriodLabel) {
    shift(worker, "2024-03-01", 100, employer);
    struct Case {
        const char *start, *end, *label;
    };
    const Case cases[] = {
        {"2024-03-01", "", "01.03.2024"},
        {"", "2024-03-31", "31.03.2024"},
        {"", "", "Не задан"},
        {"март", "2024-03-31", "март - 31.03.2024"},
    };
    for (const Case &c : cases) {
        // The register is inserted directly, past the service, so that periods with a missing or
        // unreadable date can be stored as they are. It has no items, and the summary must still
        // be produced.
        const qint64 id = PayoutRegisterRepository().create(
            {{"employer_id", employer}, {"period_start", c.start}, {"period_end", c.end}, {"status", "черновик"}});
        // The period is the second row of the summary. A text that is not a date is shown
        // unchanged beside the formatted one: "март - 31.03.2024".
        EXPECT_EQ(service.get_export_payload(id, "summary").rows.value(1),
                  (QStringList{"Период", QString::fromUtf8(c.label)}));
    }
}

} // namespace
