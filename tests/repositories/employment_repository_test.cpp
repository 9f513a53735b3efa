/*
 * Checks how employment records are created, read, listed, updated and deleted through
 * EmploymentRepository. SetUp stores one employee, one employer and one location, and full_record
 * builds a field map around their ids, so a test varies just the hire date or single keys. Results
 * are read back through the repository, while exec_unchecked changes tables behind its back. Time
 * comes from a clock that the tests pin.
 */
#include "repositories/employment_repository.h"

#include "errors.h"
#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
#include "repositories/location_repository.h"
#include "repositories/repository_fixture.h"

namespace {

// gtest builds a new object for each test, repo included, before SetUp runs, so the three ids are
// 0 until SetUp fills them.
class EmploymentRepositoryTest : public RepositoryFixture {
protected:
    void SetUp() override {
        RepositoryFixture::SetUp();
        // No first name is given, which is why the full names expected below hold two spaces: the
        // empty part still keeps its separator.
        employee = EmployeeRepository().create({{"last_name", "Иванов"}, {"middle_name", "Петрович"}});
        // With an empty short_name the full name stands in wherever the employer is shown.
        employer = EmployerRepository().create({{"short_name", ""}, {"full_name", "ООО Ромашка"}});
        location = LocationRepository().create({{"name", "Склад"}});
    }
    QVariantMap full_record(const QVariant &hire_date) const {
        QVariantMap data;
        // Fields start as NULL so that the map names all of FIELDS; the assignments below must
        // come after this loop or they would be wiped.
        for (const QString &field : EmploymentRepository::FIELDS)
            data[field] = QVariant();
        data["employee_id"] = employee;
        data["employer_id"] = employer;
        data["location_id"] = location;
        data["position"] = "Грузчик";
        data["salary"] = 50000.5;
        data["need_hire_notification"] = 1;
        data["hire_date"] = hire_date;
        return data;
    }

    EmploymentRepository repo;
    qint64 employee = 0, employer = 0, location = 0;
};

TEST_F(EmploymentRepositoryTest, ReadsJoinTheThreeNames) {
    const qint64 id = repo.create(full_record("2024-01-10"));
    const Record record = *repo.get_by_id(id);
    // The id, 17 stored fields, two time stamps and three joined names make 23 values.
    EXPECT_EQ(record.size(), 1 + 17 + 2 + 3);
    EXPECT_EQ(record.value("employee_full_name"), QVariant("Иванов  Петрович"));
    EXPECT_EQ(record.value("employer_name"), QVariant("ООО Ромашка"));
    EXPECT_EQ(record.value("location_name"), QVariant("Склад"));
    EXPECT_EQ(record.value("salary").toDouble(), 50000.5);
    EXPECT_EQ(repo.get_all(), RecordList{record});
}

TEST_F(EmploymentRepositoryTest, RecordsWithMissingRowsAreStillListedWithEmptyNames) {
    const qint64 gone = repo.create(full_record("2024-01-10"));
    // The employment row keeps its location_id although the location is gone, so an inner join
    // would drop it from the list.
    exec_unchecked("DELETE FROM locations WHERE id = ?", {location});
    // A map may leave fields out. This row has no employee, employer or location, and without a
    // hire date it is listed after the dated one.
    const qint64 bare = repo.create({{"position", "Без связей"}});

    const RecordList rows = repo.get_all();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).value("id").toLongLong(), gone);
    EXPECT_EQ(rows.at(0).value("location_name"), QVariant(""));
    EXPECT_EQ(rows.at(0).value("employee_full_name"), QVariant("Иванов  Петрович"));
    EXPECT_EQ(rows.at(0).value("location_id").toLongLong(), location);
    const Record lonely = *repo.get_by_id(bare);
    EXPECT_EQ(lonely.value("employee_full_name"), QVariant(""));
    EXPECT_EQ(lonely.value("employer_name"), QVariant(""));
    EXPECT_EQ(lonely.value("location_name"), QVariant(""));
}

TEST_F(EmploymentRepositoryTest, TimeStampsAreTheRepositorysOwn) {
    pin_clock(0);
    QVariantMap data = full_record("2024-01-10");
    data["created_at"] = "1999-01-01T00:00:00";
    data["updated_at"] = "1999-01-01T00:00:00";
    const qint64 id = repo.create(data);
    Record record = *repo.get_by_id(id);
    EXPECT_EQ(record.value("created_at"), QVariant("2024-03-07T10:00:00"));
    EXPECT_EQ(record.value("updated_at"), QVariant("2024-03-07T10:00:00"));

    // The argument counts seconds from 10:00:00, so 90 gives 10:01:30.
    pin_clock(90);
    // An update writes the whole record: a field missing from the map becomes NULL instead of
    // keeping its old value. The map also still carries the id and the joined names, which update
    // has to put up with.
    record.remove("salary");
    record["created_at"] = "1999-01-01T00:00:00";
    repo.update(id, record);
    const Record updated = *repo.get_by_id(id);
    EXPECT_FALSE(updated.value("salary").isValid());
    EXPECT_EQ(updated.value("created_at"), QVariant("2024-03-07T10:00:00"));
    EXPECT_EQ(updated.value("updated_at"), QVariant("2024-03-07T10:01:30"));
    EXPECT_EQ(updated.value("position"), QVariant("Грузчик"));
}

TEST_F(EmploymentRepositoryTest, ListedByHireDateLatestFirstThenNewest) {
    const qint64 undated_null = repo.create(full_record(kNull));
    const qint64 older = repo.create(full_record("2023-05-01"));
    const qint64 undated_empty = repo.create(full_record(""));
    const qint64 latest = repo.create(full_record("2024-02-01"));
    const qint64 older_newer = repo.create(full_record("2023-05-01"));

    // Dates descend and equal dates put the higher id first, so older_newer precedes older. NULL
    // and empty dates both follow the dated rows.
    const QList<qint64> expected{latest, older_newer, older, undated_empty, undated_null};
    QList<qint64> ids, option_ids;
    for (const Record &r : repo.get_all())
        ids.append(r.value("id").toLongLong());
    for (const OptionRecord &o : repo.get_options())
        option_ids.append(o.id);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(option_ids, expected);

    // This date is later than the others, so the row would head the list if get_for_employee did
    // not filter by employee.
    QVariantMap someone_else = full_record("2025-01-01");
    someone_else["employee_id"] = EmployeeRepository().create({{"last_name", "Другой"}});
    repo.create(someone_else);
    QList<qint64> own_ids;
    for (const Record &r : repo.get_for_employee(employee))
        own_ids.append(r.value("id").toLongLong());
    EXPECT_EQ(own_ids, expected);
}

TEST_F(EmploymentRepositoryTest, OptionTextsAddEmployerAndDateOnlyWhenPresent) {
    // With neither name filled the employer adds nothing to the option text, not even its
    // separator.
    const qint64 nameless_employer = EmployerRepository().create({{"short_name", ""}, {"full_name", kNull}});
    const qint64 named_employer = EmployerRepository().create({{"short_name", "Альфа"}, {"full_name", "ООО Альфа"}});
    struct Case {
        QVariant employer_id;
        QVariant hire_date;
        QString expected;
    };
    const Case cases[] = {
        {named_employer, "2024-01-10", "Иванов  Петрович | Альфа | 2024-01-10"},
        {employer, kNull, "Иванов  Петрович | ООО Ромашка"},
        {nameless_employer, "2024-01-10", "Иванов  Петрович | 2024-01-10"},
        {kNull, "", "Иванов  Петрович"},
    };
    for (const Case &c : cases) {
        QVariantMap data = full_record(c.hire_date);
        data["employer_id"] = c.employer_id;
        const qint64 id = repo.create(data);
        const OptionList options = repo.get_options();
        ASSERT_EQ(options.size(), 1);
        EXPECT_EQ(options.at(0), (OptionRecord{id, c.expected}));
        // Each case needs the table to itself: a leftover record would make get_options return two
        // entries and stop the test at the size check.
        repo.delete_record(id);
    }
}

TEST_F(EmploymentRepositoryTest, ReferencedRecordCannotBeDeleted) {
    const qint64 id = repo.create(full_record("2024-01-10"));
    // This reference from a shift entry is what makes the delete fail.
    exec_unchecked("INSERT INTO shift_entries (employee_id, employment_record_id) VALUES (?, ?)", {employee, id});
    EXPECT_THROW(repo.delete_record(id), DatabaseIntegrityError);
    EXPECT_TRUE(repo.get_by_id(id).has_value());
}

} // namespace
