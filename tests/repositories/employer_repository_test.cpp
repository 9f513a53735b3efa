/*
 * Checks how EmployerRepository stores, lists and deletes employers, and how a delete affects the
 * rows that refer to them. A location refers to an employer as its default and gives way: the
 * reference is cleared. An employment record blocks the delete, and then nothing may change. The
 * tests for this create locations and employment records through their own repositories and read
 * the location column directly.
 */
#include "repositories/employer_repository.h"

#include "errors.h"
#include "repositories/employment_repository.h"
#include "repositories/location_repository.h"
#include "repositories/repository_fixture.h"

namespace {

class EmployerRepositoryTest : public RepositoryFixture {
protected:
    qint64 add(const QVariant &short_name, const QVariant &full_name = kNull) {
        return repo.create({{"short_name", short_name}, {"full_name", full_name}});
    }
    // Reads the stored column past LocationRepository; an invalid QVariant means NULL.
    QVariant default_employer_of(qint64 location_id) {
        return scalar("SELECT default_employer_id FROM locations WHERE id = ?", {location_id});
    }

    EmployerRepository repo;
    LocationRepository locations;
};

TEST_F(EmployerRepositoryTest, RecordRoundTripsTheTwentyFiveFields) {
    ASSERT_EQ(EmployerRepository::FIELDS.size(), 25);
    QVariantMap data;
    // Each field gets a value made from its own name, so a value bound to the wrong column can be
    // recognised.
    for (const QString &field : EmployerRepository::FIELDS)
        data[field] = field + "_value";
    data["okved"] = "";
    data.remove("email");
    const qint64 id = repo.create(data);
    const Record record = *repo.get_by_id(id);
    // The 25 fields plus id. The email key left out above still appears in the record, with a null
    // value.
    EXPECT_EQ(record.size(), 26);
    EXPECT_EQ(record.value("id").toLongLong(), id);
    EXPECT_EQ(record.value("representative_passport_issued_by"), QVariant("representative_passport_issued_by_value"));
    EXPECT_EQ(record.value("okved"), QVariant(""));
    EXPECT_FALSE(record.value("email").isValid());
    EXPECT_FALSE(repo.get_by_id(id + 1).has_value());
}

TEST_F(EmployerRepositoryTest, GetAllOrdersNullShortNamesFirstThenEmptyThenByShortName) {
    const qint64 cyr = add("Ромашка");
    const qint64 latin_upper = add("Beta");
    const qint64 latin_lower = add("alpha");
    const qint64 empty_b = add("", "b-full");
    const qint64 empty_a = add("", "A-full");
    const qint64 null_c = add(kNull, "C-full");
    const qint64 null_a = add(kNull, "a-full");
    const qint64 null_a2 = add(kNull, "A-FULL"); // tie under NOCASE: newest first

    QList<qint64> ids;
    for (const Record &r : repo.get_all())
        ids.append(r.value("id").toLongLong());
    // Rows with a null or empty short name are ordered by full name within their group: "a-full"
    // and "A-FULL" before "C-full", then "A-full" before "b-full". Latin names follow without
    // regard to case, so "alpha" precedes "Beta", and Cyrillic comes last.
    EXPECT_EQ(ids, (QList<qint64>{null_a2, null_a, null_c, empty_a, empty_b, latin_lower, latin_upper, cyr}));
}

TEST_F(EmployerRepositoryTest, OptionsFallBackToFullNameThenToTheNumberedText) {
    const qint64 short_only = add("Альфа", "ООО Альфа");
    const qint64 full_only = add("", "Ромашка");
    const qint64 nameless = add("", "");
    const qint64 null_names = add(kNull, kNull);
    const qint64 latin = add("zeta");

    // Empty text falls back just like NULL. The order follows the text shown, not the stored
    // columns: the numbered texts stand before "Ромашка" because "Ра" sorts before "Ро".
    const QList<OptionRecord> expected = {
        {latin, "zeta"},
        {short_only, "Альфа"},
        {nameless, QStringLiteral("Работодатель #%1").arg(nameless)},
        {null_names, QStringLiteral("Работодатель #%1").arg(null_names)},
        {full_only, "Ромашка"},
    };
    EXPECT_EQ(repo.get_options(), expected);
}

TEST_F(EmployerRepositoryTest, DeleteClearsTheLocationsDefaultEmployer) {
    const qint64 employer = add("Альфа");
    const qint64 other = add("Бета");
    const qint64 first = locations.create({{"name", "Склад"}, {"default_employer_id", employer}});
    const qint64 second = locations.create({{"name", "Офис"}, {"default_employer_id", employer}});
    const qint64 kept = locations.create({{"name", "Цех"}, {"default_employer_id", other}});

    // The delete has to release both locations of this employer and leave the one that points to
    // the other employer alone.
    repo.delete_record(employer);

    EXPECT_FALSE(repo.get_by_id(employer).has_value());
    EXPECT_FALSE(default_employer_of(first).isValid());
    EXPECT_FALSE(default_employer_of(second).isValid());
    EXPECT_EQ(default_employer_of(kept).toLongLong(), other);
    // A second delete finds no row and must pass quietly.
    EXPECT_NO_THROW(repo.delete_record(employer));
}

TEST_F(EmployerRepositoryTest, RefusedDeleteLeavesTheLocationsUntouched) {
    const qint64 employer = add("Альфа");
    const qint64 first = locations.create({{"name", "Склад"}, {"default_employer_id", employer}});
    const qint64 second = locations.create({{"name", "Офис"}, {"default_employer_id", employer}});
    // The employee is inserted with plain SQL, and RETURNING hands back the new id in the same
    // statement.
    const qint64 employee = scalar("INSERT INTO employees (last_name) VALUES ('Иванов') RETURNING id").toLongLong();
    EmploymentRepository().create({{"employee_id", employee}, {"employer_id", employer}});

    // Clearing the locations and deleting the employer have to succeed or fail as one. If the
    // clearing survived a refused delete, both locations would lose their default although the
    // employer is still there.
    EXPECT_THROW(repo.delete_record(employer), DatabaseIntegrityError);

    EXPECT_TRUE(repo.get_by_id(employer).has_value());
    EXPECT_EQ(default_employer_of(first).toLongLong(), employer);
    EXPECT_EQ(default_employer_of(second).toLongLong(), employer);
}

TEST_F(EmployerRepositoryTest, CanDeleteCountsOnlyEmploymentRecords) {
    const qint64 employer = add("Альфа");
    // A location's default employer does not count as use, since delete_record() clears it.
    locations.create({{"name", "Склад"}, {"default_employer_id", employer}});
    EmployerDeleteCheck check = repo.can_delete(employer);
    EXPECT_TRUE(check.allowed);
    EXPECT_TRUE(check.message.isEmpty());

    const qint64 employee = scalar("INSERT INTO employees (last_name) VALUES ('Иванов') RETURNING id").toLongLong();
    EmploymentRepository().create({{"employee_id", employee}, {"employer_id", employer}});
    // The answer agrees with delete_record(), which refuses an employer that has an employment
    // record. The message is filled in only when the delete is not allowed.
    check = repo.can_delete(employer);
    EXPECT_FALSE(check.allowed);
    EXPECT_EQ(check.message, QStringLiteral("Работодатель используется в разделе трудоустройств."));
}

} // namespace
