/*
 * Checks how employee debts and payroll adjustments are stored, listed and filtered.
 * PayrollFixture supplies the employees, employers and clock, and the adjustment fixture derives
 * from the debt fixture so that its tests can create a debt with add() and link an adjustment to
 * it. Lists carry joined names and titles that a read by id leaves out. A filter id of 0 counts as
 * no filter.
 */
#include "repositories/employee_debt_repository.h"

#include "repositories/payroll_adjustment_repository.h"
#include "repositories/payroll_fixture.h"

namespace {

class EmployeeDebtRepositoryTest : public PayrollFixture {
protected:
    // The remainder is a QVariant so that tests can store a real, an integer, a text or NULL. The
    // original amount is fixed at 3000, whatever the remainder is.
    qint64 add(qint64 employee, const QVariant &title, const QVariant &remaining, const QVariant &status,
               const QVariant &start_date = "2024-01-01", const QVariant &employer_id = kNull) {
        return debts.create({{"employee_id", employee},
                             {"employer_id", employer_id},
                             {"debt_title", title},
                             {"start_date", start_date},
                             {"original_amount", 3000.0},
                             {"remaining_amount", remaining},
                             {"status", status}});
    }

    EmployeeDebtRepository debts;
};

TEST_F(EmployeeDebtRepositoryTest, OptionsShowTheRemainderAsMoneyText) {
    const qint64 open = add(worker, "Аванс", 1500.0, "активен", "2024-02-01");
    // Stored as an integer, yet it must be formatted like a real: 700 becomes "700,00".
    const qint64 integral = add(worker, "Спецодежда", qint64(700), "активен", "2024-01-15");
    // A null status must not hide the debt. In SQL a plain "not equal to archived" test yields
    // NULL for such a row and would drop it.
    const qint64 fraction = add(worker, "Жильё", 1234.56, kNull, "2024-01-10");
    const qint64 paid_off = add(worker, "Проезд", 0.0, "погашен", "2024-01-05");
    const qint64 no_remainder = add(worker, "Питание", kNull, "активен", "2024-01-04");
    const qint64 untitled = add(worker, kNull, 100.0, "активен", "2024-01-03");
    // A remainder that is no number is left out of the text, as are a zero and a null one, so just
    // the title is shown.
    const qint64 text_left = add(worker, "Штраф", "много", "активен", "2024-01-02");
    // Has the latest start date, so it would head the list if archived debts were offered.
    add(worker, "Старый долг", 900.0, "архив", "2024-03-01");

    // Newest start date first. Amounts get a blank between thousands and a comma before two
    // decimals, so 1234.56 reads "1 234,56". The untitled debt has a null label even though 100
    // remains.
    const OptionList expected{
        {open, "Аванс | остаток 1 500,00"},
        {integral, "Спецодежда | остаток 700,00"},
        {fraction, "Жильё | остаток 1 234,56"},
        {paid_off, "Проезд"},
        {no_remainder, "Питание"},
        {untitled, QVariant()},
        {text_left, "Штраф"},
    };
    EXPECT_EQ(debts.get_options(), expected);
}

TEST_F(EmployeeDebtRepositoryTest, OptionsFilterByEmployeeAndEmployerWhereGiven) {
    const qint64 mine = add(worker, "A", 10.0, "активен", "2024-01-01", employer);
    const qint64 mine_other_employer = add(worker, "B", 10.0, "активен", "2024-01-02", other_employer);
    const qint64 theirs = add(other_worker, "C", 10.0, "активен", "2024-01-03", employer);

    struct Case {
        std::optional<qint64> employee_id, employer_id;
        QList<qint64> expected;
    };
    // An id of 0 gives the same list as an absent one. Given together, the filters both have to
    // match: worker and employer leave "A", because "B" has the other employer and "C" the other
    // worker.
    const Case cases[] = {
        {{}, {}, {theirs, mine_other_employer, mine}},
        {0, 0, {theirs, mine_other_employer, mine}},
        {worker, {}, {mine_other_employer, mine}},
        {worker, employer, {mine}},
        {{}, employer, {theirs, mine}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids_of(debts.get_options(c.employee_id, c.employer_id)), c.expected);
}

TEST_F(EmployeeDebtRepositoryTest, ListFiltersArchiveAndRepaymentWrites) {
    const qint64 old = add(worker, "A", 500.0, "активен", "2023-12-01", employer);
    const qint64 recent = add(worker, "B", 200.0, "активен", "2024-02-01");
    const qint64 undated = add(other_worker, "C", 100.0, "активен", kNull);

    // The order is descending by start date, and the debt without a date comes last.
    EXPECT_EQ(ids_of(debts.get_all()), (QList<qint64>{recent, old, undated}));
    EXPECT_EQ(ids_of(debts.get_all({{"employee_id", worker}, {"employer_id", 0}})), (QList<qint64>{recent, old}));
    EXPECT_EQ(ids_of(debts.get_all({{"employer_id", employer}})), QList<qint64>{old});
    const Record listed = debts.get_all({{"employer_id", employer}}).at(0);
    // The comparison is exact, so the two blanks inside the name are part of what the list must
    // return.
    EXPECT_EQ(listed.value("employee_full_name"), QVariant("Юсупов  Каримович"));
    EXPECT_EQ(listed.value("employer_name"), QVariant("Альфа"));

    // The clock is pinned before the write so that updated_at can be compared exactly: 30 gives
    // 10:00:30.
    pin_clock(30);
    // The totals are stored as passed in, not worked out from the original amount, which stays
    // 3000 although 500 repaid and 0 remaining do not add up to it.
    debts.update_repayment_totals(old, 500.0, 0.0, "погашен");
    Record row = *debts.get_by_id(old);
    EXPECT_FALSE(row.contains("employee_full_name"));
    EXPECT_EQ(row.value("repaid_amount").toDouble(), 500.0);
    EXPECT_EQ(row.value("remaining_amount").toDouble(), 0.0);
    EXPECT_EQ(row.value("status"), QVariant("погашен"));
    EXPECT_EQ(row.value("original_amount").toDouble(), 3000.0);
    EXPECT_EQ(row.value("updated_at"), QVariant("2024-03-07T10:00:30"));

    pin_clock(60);
    // Archiving changes the status and keeps the remainder of 200. get_options() hides such a
    // debt, get_all() does not.
    debts.archive(recent);
    EXPECT_EQ(debts.get_by_id(recent)->value("status"), QVariant("архив"));
    EXPECT_EQ(debts.get_by_id(recent)->value("remaining_amount").toDouble(), 200.0);
    EXPECT_EQ(ids_of(debts.get_all({{"status", "архив"}})), QList<qint64>{recent});
    EXPECT_EQ(ids_of(debts.get_all()).size(), 3); // archived debts stay listed
}

// The tests of the base fixture are not run again for this class; it inherits just the helpers and
// members.
class PayrollAdjustmentRepositoryTest : public EmployeeDebtRepositoryTest {
protected:
    // Without a linked debt or employer the columns stay NULL, which gives the list tests rows
    // with nothing to join.
    qint64 add_adjustment(qint64 employee, const QVariant &date, const QString &type,
                          const QVariant &linked_debt = kNull, const QVariant &employer_id = kNull) {
        return adjustments.create({{"employee_id", employee},
                                   {"adjustment_date", date},
                                   {"adjustment_type", type},
                                   {"amount", 100.0},
                                   {"employer_id", employer_id},
                                   {"linked_debt_id", linked_debt}});
    }

    PayrollAdjustmentRepository adjustments;
};

TEST_F(PayrollAdjustmentRepositoryTest, ListAddsTheLinkedDebtTitleAndFilters) {
    const qint64 debt = add(worker, "Аванс", 1000.0, "активен");
    const qint64 deduction = add_adjustment(worker, "2024-03-02", "удержание", debt, employer);
    const qint64 bonus = add_adjustment(worker, "2024-03-05", "премия");
    const qint64 undated = add_adjustment(other_worker, kNull, "премия");

    // If "id" were applied, the bonus row could not also be a deduction, the list would be empty
    // and at(0) would fail.
    const Record row = adjustments.get_all({{"id", bonus}, {"adjustment_type", "удержание"}}).at(0);
    EXPECT_EQ(row.value("id").toLongLong(), deduction); // "id" is no filter key of this list
    EXPECT_EQ(row.value("linked_debt_title"), QVariant("Аванс"));
    EXPECT_EQ(row.value("employer_name"), QVariant("Альфа"));
    EXPECT_EQ(adjustments.get_all({{"id", bonus}}).size(), 3);

    struct Case {
        QVariantMap filters;
        QList<qint64> expected;
    };
    // A null date passes the upper bound but not the lower one, as an empty text would: date_to
    // 2024-03-03 keeps the undated row next to the one of 2024-03-02, while date_from drops both.
    // Without date filters the undated row comes last.
    const Case cases[] = {
        {{}, {bonus, deduction, undated}},
        {{{"employee_id", worker}}, {bonus, deduction}},
        {{{"adjustment_type", "премия"}, {"employee_id", 0}}, {bonus, undated}},
        {{{"date_from", "2024-03-03"}}, {bonus}},
        {{{"date_to", "2024-03-03"}}, {deduction, undated}},
        {{{"employer_id", employer}}, {deduction}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids_of(adjustments.get_all(c.filters)), c.expected);

    const Record bonus_row = adjustments.get_all({{"date_from", "2024-03-03"}}).at(0);
    // A row without a link stays in the list and gets empty text, not NULL, for the joined
    // columns.
    EXPECT_EQ(bonus_row.value("linked_debt_title"), QVariant(""));
    EXPECT_EQ(bonus_row.value("employer_name"), QVariant(""));
    EXPECT_FALSE(adjustments.get_by_id(deduction)->contains("linked_debt_title"));
    // The exact size also catches other list columns, such as employer_name, slipping into the
    // single record.
    EXPECT_EQ(adjustments.get_by_id(deduction)->size(), 1 + 8 + 2);

    adjustments.delete_record(deduction);
    EXPECT_FALSE(adjustments.get_by_id(deduction).has_value());
}

} // namespace
