/*
 * Checks how shift entries are stored, listed, filtered and looked up by running the repository
 * against the fixture's database. The fixture supplies the ids of two workers, a location, an
 * employer and an employment; add() turns them into rows, and the tests compare the ids or dates
 * that come back. The order of the add() calls matters, because later ids break ties between equal
 * dates. Undated rows appear both as null and as empty text.
 */
#include "repositories/shift_entry_repository.h"

#include "repositories/payroll_fixture.h"

namespace {

class ShiftEntryRepositoryTest : public PayrollFixture {
protected:
    // Links stay null unless given, so a test names just the ones its case depends on. The rate is
    // fixed and set, which the update test needs in order to see it disappear.
    qint64 add(qint64 employee, const QVariant &date, const QVariant &location_id = kNull,
               const QVariant &employer_id = kNull, const QVariant &employment_id = kNull) {
        return repo.create({{"employee_id", employee},
                            {"shift_date", date},
                            {"location_id", location_id},
                            {"employer_id", employer_id},
                            {"employment_record_id", employment_id},
                            {"shift_count", 1.0},
                            {"rate", 2500.0}});
    }

    ShiftEntryRepository repo;
};

TEST_F(ShiftEntryRepositoryTest, ListAddsNamesAndEmptyTextsWhereNothingJoins) {
    const qint64 full = add(worker, "2024-03-01", location, employer, employment);
    const qint64 bare = add(other_worker, "2024-03-02");
    const Record row = *repo.get_by_id(full);
    EXPECT_EQ(row.value("employee_full_name"), QVariant("Юсупов  Каримович"));
    EXPECT_EQ(row.value("employer_name"), QVariant("Альфа")); // the entry's employer, not the employment's
    EXPECT_EQ(row.value("location_name"), QVariant("Склад"));
    EXPECT_EQ(row.value("employment_position"), QVariant("Грузчик"));
    EXPECT_EQ(row.value("created_at"), QVariant("2024-03-07T10:00:00"));
    // The exact column count, 19, catches a column added to or lost from the joined row even when
    // the values above still match.
    EXPECT_EQ(row.size(), 1 + 12 + 2 + 4);
    const Record lonely = *repo.get_by_id(bare);
    EXPECT_EQ(lonely.value("employer_name"), QVariant(""));
    EXPECT_EQ(lonely.value("location_name"), QVariant(""));
    EXPECT_EQ(lonely.value("employment_position"), QVariant(""));
    EXPECT_EQ(lonely.value("employee_full_name"), QVariant("Abdulloev Rustam"));
}

TEST_F(ShiftEntryRepositoryTest, FiltersAndOrder) {
    const qint64 march_1 = add(worker, "2024-03-01", location, employer, employment);
    const qint64 march_5 = add(worker, "2024-03-05", kNull, employer);
    const qint64 undated = add(worker, kNull);
    const qint64 empty_date = add(worker, "");
    const qint64 other_march_3 = add(other_worker, "2024-03-03", location);
    const qint64 march_5_newer = add(worker, "2024-03-05");

    struct Case {
        const char *name;
        QVariantMap filters;
        QList<qint64> expected;
    };
    // Dates descend and the later id wins a tie, so march_5_newer precedes march_5. Rows without a
    // date come last, although their ids are higher than march_1.
    const QList<qint64> all{march_5_newer, march_5, other_march_3, march_1, empty_date, undated};
    // An undated row fails a lower bound but passes an upper one, so date_to 2024-03-03 drops the
    // two entries of 5 March and keeps both undated rows. With both bounds set, date_from decides
    // and they drop out.
    const Case cases[] = {
        {"none", {}, all},
        {"employee 0 filters nothing", {{"employee_id", 0}}, all},
        {"employee empty text filters nothing", {{"employee_id", ""}, {"location_id", kNull}}, all},
        {"employee", {{"employee_id", worker}}, {march_5_newer, march_5, march_1, empty_date, undated}},
        {"employee as text", {{"employee_id", QString::number(other_worker)}}, {other_march_3}},
        {"id", {{"id", march_1}}, {march_1}},
        {"location", {{"location_id", location}}, {other_march_3, march_1}},
        {"employer and employee", {{"employer_id", employer}, {"employee_id", worker}}, {march_5, march_1}},
        {"employment", {{"employment_record_id", employment}}, {march_1}},
        {"date_from drops undated", {{"date_from", "2024-03-03"}}, {march_5_newer, march_5, other_march_3}},
        {"date_to keeps undated", {{"date_to", "2024-03-03"}}, {other_march_3, march_1, empty_date, undated}},
        {"both bounds inclusive", {{"date_from", "2024-03-01"}, {"date_to", "2024-03-03"}}, {other_march_3, march_1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids_of(repo.get_all(c.filters)), c.expected) << c.name;
}

TEST_F(ShiftEntryRepositoryTest, LatestForEmployeePrefersTheLaterDateOverTheLaterEntry) {
    EXPECT_FALSE(repo.get_latest_for_employee(worker).has_value());
    add(worker, kNull);
    const qint64 later_date = add(worker, "2024-03-05");
    add(worker, "2024-03-01");
    add(worker, "");
    add(other_worker, "2024-04-01");
    const Record latest = *repo.get_latest_for_employee(worker);
    // The worker's two entries added afterwards have higher ids but an earlier date and an empty
    // one, so choosing by id alone would fail here.
    EXPECT_EQ(latest.value("id").toLongLong(), later_date);
    EXPECT_FALSE(latest.contains("employee_full_name"));

    const qint64 same_date_newer = add(worker, "2024-03-05");
    EXPECT_EQ(repo.get_latest_for_employee(worker)->value("id").toLongLong(), same_date_newer);
}

TEST_F(ShiftEntryRepositoryTest, LatestForEmployeeWithOnlyUndatedEntries) {
    add(worker, kNull);
    const qint64 newer = add(worker, "");
    const qint64 newest = add(worker, kNull);
    // Null and empty dates must count as equal here. A plain descending sort would put the empty
    // text before null and pick newer instead of newest.
    EXPECT_EQ(repo.get_latest_for_employee(worker)->value("id").toLongLong(), newest);
    Q_UNUSED(newer);
}

TEST_F(ShiftEntryRepositoryTest, ExistingDatesMatchTheGivenContext) {
    add(worker, "2024-03-02", location, employer, employment);
    add(worker, "2024-03-01", location, employer);
    add(worker, "2024-03-01");
    add(worker, "2024-03-03");
    add(worker, "");
    add(other_worker, "2024-03-01");
    // The dates are asked for out of order, yet the answers come sorted. The empty text is both
    // stored and asked for, but is not returned.
    const QStringList dates{"2024-03-03", "2024-03-01", "2024-03-02", ""};

    struct Case {
        const char *name;
        std::optional<qint64> employer_id, location_id, employment_id;
        QStringList expected;
    };
    // An unset id puts no condition on its column, while 0 asks for rows where it is empty.
    // Location 0 thus finds the third and fourth entries but not the first two. Matching rows are
    // not merged: without context 2024-03-01 comes back twice.
    const Case cases[] = {
        {"no context", {}, {}, {}, {"2024-03-01", "2024-03-01", "2024-03-02", "2024-03-03"}},
        {"location 0 finds the entries without location", {}, 0, {}, {"2024-03-01", "2024-03-03"}},
        {"location", {}, location, {}, {"2024-03-01", "2024-03-02"}},
        {"employer and employment 0", employer, {}, 0, {"2024-03-01"}},
        {"all three", employer, location, employment, {"2024-03-02"}},
        {"unknown employer", employer + 100, {}, {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(repo.get_existing_dates(worker, dates, c.employer_id, c.location_id, c.employment_id), c.expected)
            << c.name;
    EXPECT_EQ(repo.get_existing_dates(worker, {"2024-02-01"}), QStringList{});
}

TEST_F(ShiftEntryRepositoryTest, ExistingDatesOfNoDatesNeverOpenTheDatabase) {
    make_database_unreachable();
    EXPECT_EQ(repo.get_existing_dates(worker, {}, employer, location, employment), QStringList{});
}

TEST_F(ShiftEntryRepositoryTest, UpdateOverwritesEveryFieldAndDeleteRemoves) {
    const qint64 id = add(worker, "2024-03-01", location);
    pin_clock(45);
    // The record leaves out location_id and rate, and both end up null. An update replaces the
    // whole entry, so a caller must pass the fields it wants to keep.
    repo.update(id, {{"employee_id", worker}, {"shift_date", "2024-03-02"}, {"manual_amount", 1000.0}});
    const Record row = *repo.get_by_id(id);
    EXPECT_EQ(row.value("shift_date"), QVariant("2024-03-02"));
    EXPECT_FALSE(row.value("location_id").isValid());
    EXPECT_FALSE(row.value("rate").isValid());
    EXPECT_EQ(row.value("manual_amount").toDouble(), 1000.0);
    EXPECT_EQ(row.value("updated_at"), QVariant("2024-03-07T10:00:45"));
    EXPECT_EQ(row.value("created_at"), QVariant("2024-03-07T10:00:00"));

    repo.delete_record(id);
    EXPECT_FALSE(repo.get_by_id(id).has_value());
    EXPECT_NO_THROW(repo.delete_record(id));
}

} // namespace
