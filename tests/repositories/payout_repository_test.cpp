/*
 * Tests payout registers together with the payout items that belong to them, on employers and
 * workers supplied by the payroll fixture. Items are added under a register id, and the register
 * reads then derive counts and sums from them, which must agree with the item repository's own
 * summary. Other tests fix filter meanings, sort order, the search for a register with the same
 * period, and the stamps left by updates. Expected results are mostly id lists, so creation order
 * matters wherever sort keys tie.
 */
#include "repositories/payout_item_repository.h"
#include "repositories/payout_register_repository.h"

#include "repositories/payroll_fixture.h"

namespace {

class PayoutRepositoryTest : public PayrollFixture {
protected:
    // Start and end are variants so that a test can store NULL or an empty string for an open
    // period.
    qint64 add_register(qint64 employer_id, const QVariant &start, const QVariant &end,
                        const QString &status = "черновик") {
        return registers.create({{"employer_id", employer_id},
                                 {"period_start", start},
                                 {"period_end", end},
                                 {"register_title", "Ведомость"},
                                 {"status", status}});
    }
    // The unpaid remainder is calculated here as payable minus paid, for instance 800.5 - 300.0 =
    // 500.5. The status is passed separately and isn't derived from the amounts, so callers must
    // choose one that fits.
    qint64 add_item(qint64 register_id, qint64 employee, double payable, double paid, const QString &status,
                    const QVariant &employment_id = kNull) {
        return items.create({{"payout_register_id", register_id},
                             {"employee_id", employee},
                             {"employment_record_id", employment_id},
                             {"payable_amount", payable},
                             {"paid_amount", paid},
                             {"remaining_unpaid_amount", payable - paid},
                             {"payment_status", status}});
    }

    PayoutRegisterRepository registers;
    PayoutItemRepository items;
};

TEST_F(PayoutRepositoryTest, RegisterAggregatesAreZeroWithoutItems) {
    const qint64 empty = add_register(employer, "2024-03-01", "2024-03-15");
    // A register without items must still be found, with its employer name and a count of 0.
    const Record row = *registers.get_by_id(empty);
    EXPECT_EQ(row.value("employer_name"), QVariant("Альфа"));
    EXPECT_EQ(row.value("employees_count").toLongLong(), 0);
    for (const char *key : {"payable_total", "paid_total", "remaining_total"}) {
        // A sum over no rows is NULL in SQL and would convert to 0.0 as well, so validity is
        // checked separately to make sure a real zero is returned.
        EXPECT_TRUE(row.value(key).isValid()) << key;
        EXPECT_EQ(row.value(key).toDouble(), 0.0) << key;
    }

    const PayoutItemSummary summary = items.get_summary(empty);
    const QVariantMap record = summary.to_record();
    // Three amounts and four counts make up the seven entries, and each must be zero for an empty
    // register.
    EXPECT_EQ(record.size(), 7);
    for (auto it = record.begin(); it != record.end(); ++it)
        EXPECT_EQ(it.value().toDouble(), 0.0) << it.key().toStdString();
}

TEST_F(PayoutRepositoryTest, RegisterAggregatesSumItsOwnItems) {
    const qint64 reg = add_register(employer, "2024-03-01", "2024-03-15");
    const qint64 other = add_register(employer, "2024-03-16", "2024-03-31");
    add_item(reg, worker, 1000.0, 1000.0, PAYMENT_STATUS_PAID);
    add_item(reg, other_worker, 800.5, 300.0, PAYMENT_STATUS_PARTIAL);
    add_item(reg, other_worker, 200.0, 0.0, PAYMENT_STATUS_UNPAID);
    // Belongs to the second register; its 50.0 would show up in the totals if the sums were not
    // limited to one register.
    add_item(other, worker, 50.0, 0.0, PAYMENT_STATUS_UNPAID);

    const Record row = *registers.get_by_id(reg);
    // Counts items, not distinct people: other_worker appears twice, yet the result is 3.
    EXPECT_EQ(row.value("employees_count").toLongLong(), 3);
    // 1000.0 + 800.5 + 200.0 = 2000.5 payable and 1000.0 + 300.0 = 1300.0 paid, which leaves 0 +
    // 500.5 + 200.0 = 700.5.
    EXPECT_DOUBLE_EQ(row.value("payable_total").toDouble(), 2000.5);
    EXPECT_DOUBLE_EQ(row.value("paid_total").toDouble(), 1300.0);
    EXPECT_DOUBLE_EQ(row.value("remaining_total").toDouble(), 700.5);

    const PayoutItemSummary summary = items.get_summary(reg);
    EXPECT_EQ(summary.employees_count, 3);
    EXPECT_DOUBLE_EQ(summary.payable_total, 2000.5);
    EXPECT_DOUBLE_EQ(summary.paid_total, 1300.0);
    EXPECT_DOUBLE_EQ(summary.remaining_unpaid_total, 700.5);
    EXPECT_EQ(summary.unpaid_count, 1);
    EXPECT_EQ(summary.partial_count, 1);
    EXPECT_EQ(summary.paid_count, 1);

    // Clears the items of one register only; the other keeps its single item. The register itself
    // is removed afterwards, once it is empty.
    items.delete_by_register(reg);
    EXPECT_EQ(items.get_summary(reg).employees_count, 0);
    EXPECT_EQ(items.get_summary(other).employees_count, 1);
    registers.delete_record(reg);
    EXPECT_FALSE(registers.get_by_id(reg).has_value());
}

TEST_F(PayoutRepositoryTest, RegisterFiltersAndOrder) {
    // The order is by period start, latest first. The two March registers share a start, so the
    // newer one leads, and the undated one comes last.
    const qint64 march = add_register(employer, "2024-03-01", "2024-03-31");
    const qint64 feb = add_register(employer, "2024-02-01", "2024-02-29", "закрыт");
    const qint64 other_march = add_register(other_employer, "2024-03-01", "2024-03-15");
    const qint64 open_end = add_register(employer, "2024-04-01", kNull);
    const qint64 undated = add_register(employer, kNull, kNull);

    struct Case {
        const char *name;
        QVariantMap filters;
        QList<qint64> expected;
    };
    // An employer of 0 or an empty status counts as no filter. The period bounds treat NULL
    // differently: a start limit drops the undated register, whereas an end limit keeps registers
    // without an end date. March is dropped by the end limit because 2024-03-31 is after
    // 2024-03-15.
    const Case cases[] = {
        {"none", {}, {open_end, other_march, march, feb, undated}},
        {"employer", {{"employer_id", other_employer}}, {other_march}},
        {"employer 0", {{"employer_id", 0}, {"status", ""}}, {open_end, other_march, march, feb, undated}},
        {"status", {{"status", "закрыт"}}, {feb}},
        {"id", {{"id", march}}, {march}},
        {"period start not before", {{"period_start", "2024-03-01"}}, {open_end, other_march, march}},
        {"period end not after", {{"period_end", "2024-03-15"}}, {open_end, other_march, feb, undated}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids_of(registers.get_all(c.filters)), c.expected) << c.name;
}

TEST_F(PayoutRepositoryTest, FindSimilarMatchesThePeriodExactly) {
    add_register(employer, "2024-03-01", "2024-03-31");
    // Two open periods with the same start, one ending in NULL and one in an empty string, which
    // the search has to treat as equal.
    const qint64 open_null = add_register(employer, "2024-04-01", kNull);
    const qint64 open_empty = add_register(employer, "2024-04-01", "");
    const qint64 open_filled = add_register(employer, "2024-04-01", "2024-04-30");
    add_register(other_employer, "2024-04-01", "");

    // The filled end date of April 30 must not match an open period, and neither may the other
    // employer's register, although it is the newest of all.
    const std::optional<Record> found = registers.find_similar(employer, "2024-04-01", "");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->value("id").toLongLong(), open_empty); // of the two open periods the newer
    EXPECT_EQ(found->value("employer_name"), QVariant("Альфа"));
    // The search returns the register with its employer name but without the totals that get_by_id
    // adds.
    EXPECT_FALSE(found->contains("employees_count"));

    registers.delete_record(open_empty);
    // With the newer match gone, the same search falls back to the register whose end is NULL.
    EXPECT_EQ(registers.find_similar(employer, "2024-04-01", "")->value("id").toLongLong(), open_null);
    EXPECT_EQ(registers.find_similar(employer, "2024-04-01", "2024-04-30")->value("id").toLongLong(), open_filled);
    EXPECT_FALSE(registers.find_similar(employer, "2024-04-01", "2024-04-29").has_value());
    // A trailing space in the start date is enough to prevent a match, so the value is not trimmed
    // before comparing.
    EXPECT_FALSE(registers.find_similar(employer, "2024-04-01 ", "").has_value());
}

TEST_F(PayoutRepositoryTest, RegisterStatusAndUpdateStampTheChange) {
    const qint64 reg = add_register(employer, "2024-03-01", "2024-03-31");
    pin_clock(15);
    // Touches the status and the change stamp, 15 seconds after creation; the title stays as it
    // was.
    registers.update_status(reg, "закрыт");
    Record row = *registers.get_by_id(reg);
    EXPECT_EQ(row.value("status"), QVariant("закрыт"));
    EXPECT_EQ(row.value("register_title"), QVariant("Ведомость"));
    EXPECT_EQ(row.value("updated_at"), QVariant("2024-03-07T10:00:15"));

    pin_clock(30);
    // A full update, in contrast: the status isn't passed and becomes NULL. The creation stamp is
    // kept and the employer name follows the new employer id.
    registers.update(reg, {{"employer_id", other_employer}, {"period_start", "2024-03-02"}});
    row = *registers.get_by_id(reg);
    EXPECT_EQ(row.value("employer_name"), QVariant("ИП Бетов"));
    EXPECT_FALSE(row.value("status").isValid());
    EXPECT_EQ(row.value("created_at"), QVariant("2024-03-07T10:00:00"));
    EXPECT_EQ(row.value("updated_at"), QVariant("2024-03-07T10:00:30"));
}

TEST_F(PayoutRepositoryTest, ItemsListByWorkerNameWithTheRegistersEmployer) {
    // The small first letter is what matters: "юлдашев" must sort after the capitalised "Юсупов",
    // although л precedes с.
    const qint64 cyr_small = EmployeeRepository().create({{"last_name", "юлдашев"}});
    const qint64 latin_lower = EmployeeRepository().create({{"last_name", "akhmedov"}});
    const qint64 reg = add_register(employer, "2024-03-01", "2024-03-31");
    const qint64 other_reg = add_register(other_employer, "2024-03-01", "2024-03-31");

    // The employment belongs to the other employer: the item still shows the register's.
    const qint64 worker_item = add_item(reg, worker, 100, 0, PAYMENT_STATUS_UNPAID, employment);
    const qint64 small_item = add_item(reg, cyr_small, 100, 0, PAYMENT_STATUS_UNPAID);
    const qint64 latin_item = add_item(reg, latin_lower, 100, 100, PAYMENT_STATUS_PAID);
    const qint64 abdulloev_item = add_item(reg, other_worker, 100, 0, PAYMENT_STATUS_UNPAID);
    // Same worker and register as the item before, so the names tie and the newer item must be
    // listed first.
    const qint64 abdulloev_newer = add_item(reg, other_worker, 100, 0, PAYMENT_STATUS_UNPAID);
    const qint64 elsewhere = add_item(other_reg, worker, 100, 0, PAYMENT_STATUS_UNPAID);

    // "Abdulloev Rustam" < "akhmedov" under NOCASE; every capital Cyrillic letter before every small one.
    EXPECT_EQ(ids_of(items.get_all({{"payout_register_id", reg}})),
              (QList<qint64>{abdulloev_newer, abdulloev_item, latin_item, worker_item, small_item}));
    EXPECT_EQ(ids_of(items.get_all({{"payment_status", PAYMENT_STATUS_PAID}})), QList<qint64>{latin_item});
    // A register id of 0 switches that filter off, so the worker's items from both registers come
    // back, the newer one first.
    EXPECT_EQ(ids_of(items.get_all({{"employee_id", worker}, {"payout_register_id", 0}})),
              (QList<qint64>{elsewhere, worker_item}));
    EXPECT_EQ(items.get_all().size(), 6);

    const Record row = *items.get_by_id(worker_item);
    EXPECT_EQ(row.value("employer_name"), QVariant("Альфа"));
    EXPECT_EQ(row.value("employment_position"), QVariant("Грузчик"));
    // The worker has no first name, and the two separators around it remain as a double space.
    EXPECT_EQ(row.value("employee_full_name"), QVariant("Юсупов  Каримович"));
    // An item without an employment shows an empty position, not NULL.
    EXPECT_EQ(items.get_by_id(small_item)->value("employment_position"), QVariant(""));
    EXPECT_EQ(items.get_by_id(elsewhere)->value("employer_name"), QVariant("ИП Бетов"));

    pin_clock(20);
    // Register and employee are passed again because fields left out are not preserved:
    // payable_amount, 100 before, is NULL afterwards.
    items.update(small_item, {{"payout_register_id", reg},
                              {"employee_id", cyr_small},
                              {"paid_amount", 100.0},
                              {"payment_status", PAYMENT_STATUS_PAID}});
    const Record updated = *items.get_by_id(small_item);
    EXPECT_FALSE(updated.value("payable_amount").isValid());
    EXPECT_EQ(updated.value("payment_status"), QVariant(PAYMENT_STATUS_PAID));
    EXPECT_EQ(updated.value("updated_at"), QVariant("2024-03-07T10:00:20"));
}

} // namespace
