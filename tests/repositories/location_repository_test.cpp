/*
 * Checks how locations are stored, listed and protected, using a repository on the fixture's
 * database. Reads add the display name of the default employer to the stored columns, while option
 * lists carry an id and a name in the same order as the full list. Links that the tests need but
 * don't write through create, such as a dangling or zero employer id, are set by direct SQL. The
 * last test covers overwriting updates and the refusal to delete a location that an employment
 * uses.
 */
#include "repositories/location_repository.h"

#include "errors.h"
#include "repositories/employer_repository.h"
#include "repositories/employment_repository.h"
#include "repositories/repository_fixture.h"

namespace {

class LocationRepositoryTest : public RepositoryFixture {
protected:
    qint64 add(const QVariant &name, const QVariant &default_employer_id = kNull) {
        return repo.create({{"name", name}, {"address", "адрес"}, {"default_employer_id", default_employer_id}});
    }
    static QList<qint64> ids_of(const OptionList &options) {
        QList<qint64> ids;
        for (const OptionRecord &o : options)
            ids.append(o.id);
        return ids;
    }

    LocationRepository repo;
};

TEST_F(LocationRepositoryTest, ReadsAddTheDefaultEmployersShownName) {
    // Without a short name the employer is shown by its full name, which is what the joined field
    // must contain.
    const qint64 employer = EmployerRepository().create({{"short_name", kNull}, {"full_name", "ИП Сидоров"}});
    const qint64 with_employer = add("Склад", employer);
    const qint64 dangling = add("Офис");
    // Points the row at an employer this test never created. The location must still be readable,
    // with an empty employer name, just like one that has no employer.
    exec_unchecked("UPDATE locations SET default_employer_id = 777 WHERE id = ?", {dangling});
    const qint64 without = add("Цех");

    const Record record = *repo.get_by_id(with_employer);
    EXPECT_EQ(record.size(), 7);
    EXPECT_EQ(record.value("default_employer_name"), QVariant("ИП Сидоров"));
    EXPECT_EQ(repo.get_by_id(dangling)->value("default_employer_name"), QVariant(""));
    EXPECT_EQ(repo.get_by_id(without)->value("default_employer_name"), QVariant(""));
    EXPECT_FALSE(repo.get_by_id(without)->value("default_employer_id").isValid());
    EXPECT_EQ(repo.get_all().size(), 3);
}

TEST_F(LocationRepositoryTest, OrderedByNameCaseInsensitiveForLatinOnly) {
    const qint64 small = add("склад");
    const qint64 capital = add("Склад");
    const qint64 yo = add("Ёлка");
    const qint64 latin_upper = add("Beta");
    const qint64 latin_lower = add("alpha");
    const qint64 latin_tie = add("ALPHA");
    const qint64 empty = add("");
    const qint64 null_name = add(kNull);

    // NULL sorts first, then the empty string. "ALPHA" and "alpha" tie when case is ignored, so
    // the later insert leads. Cyrillic follows code points: Ё precedes С, and capital С precedes
    // small с, so "Склад" and "склад" do not tie.
    const QList<qint64> expected{null_name, empty, latin_tie, latin_lower, latin_upper, yo, capital, small};
    QList<qint64> all_ids;
    for (const Record &r : repo.get_all())
        all_ids.append(r.value("id").toLongLong());
    EXPECT_EQ(all_ids, expected);

    const OptionList options = repo.get_options();
    EXPECT_EQ(ids_of(options), expected);
    EXPECT_FALSE(options.at(0).display_name.isValid()); // a NULL name stays NULL
    EXPECT_EQ(options.at(1).display_name, QVariant(""));
}

TEST_F(LocationRepositoryTest, OptionsFilterByTheGivenEmployerZeroIncluded) {
    const qint64 employer = EmployerRepository().create({{"short_name", "Альфа"}});
    const qint64 a = add("Склад", employer);
    const qint64 b = add("Офис", employer);
    const qint64 none = add("Цех");
    const qint64 zero = add("Ноль");
    // Stores a literal 0, to tell a filter value of zero apart from having no filter.
    exec_unchecked("UPDATE locations SET default_employer_id = 0 WHERE id = ?", {zero});

    EXPECT_EQ(ids_of(repo.get_options(employer)), (QList<qint64>{b, a}));
    // Zero is compared like any other id here and finds just the row holding 0. Leaving the
    // argument out is what lists everything, including the row with NULL.
    EXPECT_EQ(ids_of(repo.get_options(0)), (QList<qint64>{zero}));
    EXPECT_EQ(ids_of(repo.get_options(employer + 100)), QList<qint64>{});
    EXPECT_EQ(ids_of(repo.get_options()), (QList<qint64>{zero, b, a, none}));
}

TEST_F(LocationRepositoryTest, UpdateOverwritesAndDeleteIsRefusedWhileReferenced) {
    const qint64 id = add("Склад");
    // The address is left out, so the update clears the one set by add instead of keeping it.
    // Callers have to pass every field they want to preserve.
    repo.update(id, {{"name", "Новый склад"}, {"status", "Активный"}});
    const Record record = *repo.get_by_id(id);
    EXPECT_EQ(record.value("name"), QVariant("Новый склад"));
    EXPECT_FALSE(record.value("address").isValid());

    const qint64 employee = scalar("INSERT INTO employees (last_name) VALUES ('Иванов') RETURNING id").toLongLong();
    EmploymentRepository().create({{"employee_id", employee}, {"location_id", id}});
    // The employment created above refers to the location, so the delete throws and the row must
    // still be there afterwards.
    EXPECT_THROW(repo.delete_record(id), DatabaseIntegrityError);
    EXPECT_TRUE(repo.get_by_id(id).has_value());
}

} // namespace
