/*
 * Checks how EmployeeRepository stores, lists, archives and deletes employees. Most rows are made
 * with add() and read back through the repository; exec_unchecked() is used where columns outside
 * its field list must be filled. NULL and empty text are kept apart throughout, because they are
 * stored and sorted differently. The order tests and the bulk status test expect an employee table
 * that starts out empty.
 */
#include "repositories/employee_repository.h"

#include "errors.h"
#include "repositories/employment_repository.h"
#include "repositories/repository_fixture.h"

#include <QSet>

namespace {

class EmployeeRepositoryTest : public RepositoryFixture {
protected:
    // Passes a name that was not given as an explicit null, so it is stored as NULL and not as
    // empty text.
    qint64 add(const QVariant &last, const QVariant &first = kNull, const QVariant &middle = kNull) {
        return repo.create({{"last_name", last}, {"first_name", first}, {"middle_name", middle}});
    }
    // Keeps the order of the rows, which the order test compares.
    QList<qint64> ids_of(const RecordList &rows) {
        QList<qint64> ids;
        for (const Record &r : rows)
            ids.append(r.value("id").toLongLong());
        return ids;
    }
    // Dereferences the result directly, so the id must exist. A null status reads as empty text.
    QString status_of(qint64 id) { return repo.get_by_id(id)->value("status").toString(); }

    EmployeeRepository repo;
};

TEST_F(EmployeeRepositoryTest, RecordHoldsIdAndTheSixtyFourFieldsOnly) {
    ASSERT_EQ(EmployeeRepository::FIELDS.size(), 64);
    // A set drops duplicates, so a size of 64 shows that no field is listed twice.
    EXPECT_EQ(QSet<QString>(EmployeeRepository::FIELDS.begin(), EmployeeRepository::FIELDS.end()).size(), 64);
    const qint64 id = add("Иванов");
    // Both columns exist in the table but not in FIELDS. They are filled to show that the record
    // leaves them out even when they hold a value.
    exec_unchecked("UPDATE employees SET visa_number = 'V1', medical_book_number = 'M1' WHERE id = ?", {id});

    const Record record = *repo.get_by_id(id);
    // The 64 fields plus id.
    EXPECT_EQ(record.size(), 65);
    EXPECT_FALSE(record.contains("visa_number"));
    EXPECT_FALSE(record.contains("medical_book_number"));
    EXPECT_EQ(repo.get_all().at(0).size(), 65);
}

TEST_F(EmployeeRepositoryTest, CreateAndUpdateKeepNullApartFromEmptyText) {
    // A key that is no column is ignored and must not make the insert fail.
    const qint64 id = repo.create({{"last_name", "Петров"},
                                   {"first_name", ""},
                                   {"inn", "770100000000"},
                                   {"vnzh_is_indefinite", 1},
                                   {"no_such_column", "ignored"}});
    Record record = *repo.get_by_id(id);
    EXPECT_EQ(record.value("last_name"), QVariant("Петров"));
    EXPECT_EQ(record.value("first_name"), QVariant(""));
    EXPECT_FALSE(record.value("middle_name").isValid()); // missing key stored as NULL
    EXPECT_EQ(record.value("vnzh_is_indefinite").toLongLong(), 1);

    // A full overwrite: whatever the record lacks becomes NULL.
    record.remove("inn");
    record["phone"] = "+7 900";
    record["vnzh_is_indefinite"] = 0;
    // The record is passed back as it was read, with its "id" key still inside; the first argument
    // names the row.
    repo.update(id, record);
    const Record updated = *repo.get_by_id(id);
    EXPECT_FALSE(updated.value("inn").isValid());
    EXPECT_EQ(updated.value("phone"), QVariant("+7 900"));
    EXPECT_EQ(updated.value("first_name"), QVariant(""));

    repo.update(9999, record); // no row: nothing happens
    EXPECT_FALSE(repo.get_by_id(9999).has_value());
}

TEST_F(EmployeeRepositoryTest, ARecordWithoutTheIndefiniteFlagStoresItsDefault) {
    // The table keeps the flag NOT NULL: a record without it must still be stored.
    const qint64 id = repo.create({{"last_name", "Иванов"}});
    EXPECT_EQ(repo.get_by_id(id)->value("vnzh_is_indefinite").toLongLong(), 0);
    // Sets the flag to 1 first, so that the 0 expected after the next update can only come from
    // the default. An explicit null there has to act like a missing key.
    repo.update(id, {{"last_name", "Иванов"}, {"vnzh_is_indefinite", 1}});
    EXPECT_EQ(repo.get_by_id(id)->value("vnzh_is_indefinite").toLongLong(), 1);
    repo.update(id, {{"last_name", "Иванов"}, {"vnzh_is_indefinite", QVariant()}});
    EXPECT_EQ(repo.get_by_id(id)->value("vnzh_is_indefinite").toLongLong(), 0);
}

TEST_F(EmployeeRepositoryTest, OptionsShowTheTrimmedFullName) {
    struct Case {
        QVariant last, first, middle;
        QString expected;
    };
    // The parts are joined with blanks and only the outer blanks are trimmed. "Анна" without the
    // other two names therefore loses both blanks, while a gap in the middle stays. An employee
    // with no name at all shows empty text, not NULL.
    const Case cases[] = {
        {"Иванов", kNull, "Петрович", "Иванов  Петрович"}, // two blanks where the first name is missing
        {"Иванов", "", "Петрович", "Иванов  Петрович"},
        {kNull, "Анна", kNull, "Анна"},
        {"", "Анна", "", "Анна"},
        {kNull, kNull, kNull, ""},
        {"Smith", "John", kNull, "Smith John"},
        {"Ли", "Мин", "Хо", "Ли Мин Хо"},
    };
    for (const Case &c : cases) {
        const qint64 id = add(c.last, c.first, c.middle);
        // Without this flag a row missing from the options would pass, since the comparison in the
        // loop would never run.
        bool found = false;
        for (const OptionRecord &option : repo.get_options())
            if (option.id == id) {
                found = true;
                EXPECT_EQ(option.display_name, QVariant(c.expected)) << c.expected.toStdString();
            }
        EXPECT_TRUE(found);
        repo.delete_record(id);
    }
}

TEST_F(EmployeeRepositoryTest, ListsOrderNullEmptyLatinThenCyrillicByCodePoint) {
    const qint64 cyr_small = add("абаев", "Б");
    const qint64 cyr_yo = add("Ёлкин", "А");
    const qint64 cyr_capital = add("Абаев", "А");
    const qint64 zeta = add("Zeta", "A");
    const qint64 alpha_b = add("alpha", "b");
    const qint64 alpha_a = add("Alpha", "A");
    const qint64 alpha_a2 = add("ALPHA", "a"); // same names under NOCASE: newest first
    const qint64 empty = add("", "Z");
    const qint64 null_last = add(kNull, "Z");

    // Ё (U+0401) comes before А (U+0410) and small а (U+0430). "alpha b" follows both "Alpha A"
    // rows because the first name is the second sort key.
    EXPECT_EQ(ids_of(repo.get_all()),
              (QList<qint64>{null_last, empty, alpha_a2, alpha_a, alpha_b, zeta, cyr_yo, cyr_capital, cyr_small}));

    // Options by the full name alone ("Z" and " Z" trim to the same text): newest first on ties.
    QList<qint64> option_ids;
    for (const OptionRecord &o : repo.get_options())
        option_ids.append(o.id);
    // The two rows without a last name move: both show as "Z", which sorts after "alpha b" and
    // before "Zeta A". The one with the null last name was added later, so it comes first.
    EXPECT_EQ(option_ids,
              (QList<qint64>{alpha_a2, alpha_a, alpha_b, null_last, empty, zeta, cyr_yo, cyr_capital, cyr_small}));
}

TEST_F(EmployeeRepositoryTest, UpdateStatusBulkCountsChangedRows) {
    for (int i = 0; i < 5; ++i)
        add(QStringLiteral("Работник %1").arg(i + 1));
    // ids 1..5 exist
    struct Case {
        QVariantList ids;
        int expected;
        QList<qint64> archived;
    };
    // The cases build on one another, so archived lists the rows of earlier cases too. In the
    // first, 5 counts once and 999 matches no row, giving 1. In the second, the text "2" and the
    // numbers 3 and 3.0 name two rows. In the third, -3 and 0 are dropped and 1 remains.
    const Case cases[] = {
        {{5, 5, 999}, 1, {5}},
        {{"2", QVariant(qint64(3)), 3.0}, 2, {2, 3, 5}},
        {{1, -3, 0}, 1, {1, 2, 3, 5}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(repo.update_status_bulk(c.ids, "Архив"), c.expected);
        for (qint64 id = 1; id <= 5; ++id)
            EXPECT_EQ(status_of(id) == "Архив", c.archived.contains(id)) << id;
    }
}

TEST_F(EmployeeRepositoryTest, UpdateStatusBulkWithoutValidIdsNeverOpensTheDatabase) {
    make_database_unreachable();
    EXPECT_EQ(repo.update_status_bulk({0, -3}, "Архив"), 0);
    EXPECT_EQ(repo.update_status_bulk({}, "Архив"), 0);
    // Shows that the database really is out of reach: one valid id is enough to need it, so the
    // zeros above were returned without a connection.
    EXPECT_THROW(repo.update_status_bulk({5}, "Архив"), DatabaseError);
}

TEST_F(EmployeeRepositoryTest, UpdateStatusBulkRefusesAnIdThatIsNoNumber) {
    const qint64 id = add("Иванов");
    // The valid id comes first in the list, yet its status must stay NULL: one bad id means
    // nothing is written.
    EXPECT_THROW(repo.update_status_bulk({id, "abc"}, "Архив"), InvalidArgumentError);
    EXPECT_FALSE(repo.get_by_id(id)->value("status").isValid());
}

TEST_F(EmployeeRepositoryTest, DeleteOfAReferencedEmployeeIsRefused) {
    const qint64 id = add("Иванов");
    // The employment row refers to the employee, and that reference makes the database refuse the
    // delete.
    EmploymentRepository().create({{"employee_id", id}});
    EXPECT_THROW(repo.delete_record(id), DatabaseIntegrityError);
    EXPECT_TRUE(repo.get_by_id(id).has_value());

    const qint64 free = add("Петров");
    repo.delete_record(free);
    EXPECT_FALSE(repo.get_by_id(free).has_value());
    // Deleting an id that is already gone is not an error.
    EXPECT_NO_THROW(repo.delete_record(free));
}

} // namespace
