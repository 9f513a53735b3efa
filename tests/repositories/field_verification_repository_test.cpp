/*
 * Checks the store of field verification results, where a new result for an employee's field
 * retires the current row and keeps it as history. Most tests write through store, a short form of
 * replace_current, or through insert_raw, which puts rows into the table directly to produce
 * states the repository itself would not create. They then compare the various reads, single and
 * grouped, with each other and with the raw rows. The clock is pinned in SetUp and moved by hand,
 * so time stamps show exactly which call touched a row.
 */
#include "repositories/field_verification_repository.h"

#include "database/connection.h"
#include "database/init_db.h"
#include "errors.h"
#include "services/time_utils.h"
#include "support/test_env.h"

#include <QByteArray>
#include <QDate>
#include <QSize>
#include <gtest/gtest.h>

#include <limits>

namespace {

// The two names also matter for sorting: "inn" comes before "patent_number" in results ordered by
// field name.
const QString kInn = QStringLiteral("inn");
const QString kPatent = QStringLiteral("patent_number");

class FieldVerificationRepositoryTest : public SandboxTest {
  protected:
    void SetUp() override {
        SandboxTest::SetUp();
        initialize_database();
        // Tests that do not move the clock can rely on this stamp in created_at, updated_at and a
        // defaulted verified_at.
        pin_clock(QStringLiteral("2024-03-01T10:00:00"));
    }

    // Time stands still at the given ISO stamp until the next call. The lambda copies the value,
    // because it is called long after this function has returned.
    static void pin_clock(const QString &stamp) {
        const QDateTime at = QDateTime::fromString(stamp, Qt::ISODate);
        set_clock_for_tests([at] { return at; });
    }

    // Returns the id of the new row. Verifications are stored against this id, so tests take a new
    // employee whenever they need a clean history.
    static qint64 add_employee(const QString &last_name = QStringLiteral("Иванов")) {
        SqliteConnection db = get_connection();
        return db.execute(QStringLiteral("INSERT INTO employees (last_name) VALUES (?)"), {last_name});
    }

    // A row as an older version may have left it.
    static qint64 insert_raw(qint64 employee_id, const QString &field, int is_current, const QVariant &verified_at,
                             const QVariant &created_at, const QString &details_json = QStringLiteral("{}")) {
        // Writes past replace_current, so nothing is retired and one field can end up with two
        // current rows. The value is always 'x', and created_at fills updated_at too, which lets a
        // test see whether the row was touched later.
        SqliteConnection db = get_connection();
        return db.execute(QStringLiteral("INSERT INTO field_verifications (employee_id, field_name, field_value,"
                                         " verified_at, details_json, is_current, created_at, updated_at)"
                                         " VALUES (?, ?, 'x', ?, ?, ?, ?, ?)"),
                          {employee_id, field, verified_at, details_json, is_current, created_at, created_at});
    }

    // An unknown id gives an empty record, so a missing row shows up as a failed comparison and
    // not as access to an empty optional.
    static Record row(qint64 id) {
        SqliteConnection db = get_connection();
        return db.query_one(QStringLiteral("SELECT * FROM field_verifications WHERE id = ?"), {id}).value_or(Record());
    }

    // The condition is pasted into the statement as it stands; the default is true for every row
    // and so counts the whole table.
    static qint64 count(const QString &where = QStringLiteral("1 = 1")) {
        SqliteConnection db = get_connection();
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM field_verifications WHERE ") + where).toLongLong();
    }

    // Fixes the arguments that most tests do not care about: an empty verified_at, neither live
    // nor assisted, and an empty reference. Employee, field, value and details remain to be
    // chosen.
    static qint64 store(const FieldVerificationRepository &repo, qint64 employee_id, const QString &field,
                        const QString &value, const QVariantMap &details = {}) {
        return repo.replace_current(employee_id, field, value, QStringLiteral("подтверждено"), QStringLiteral("ФНС"),
                                    QStringLiteral("ИНН найден"), QString(), false, false, QString(), details);
    }

    FieldVerificationRepository repo;
};

TEST_F(FieldVerificationRepositoryTest, SecondCheckRetiresTheFirstAndLeadsTheHistory) {
    const qint64 employee = add_employee();
    const qint64 first = store(repo, employee, kInn, QStringLiteral("111"));
    pin_clock(QStringLiteral("2024-03-02T11:30:00"));
    const qint64 second = store(repo, employee, kInn, QStringLiteral("222"));

    // Retiring changes the flag and updated_at and leaves created_at alone, so the old row still
    // tells when its check was stored.
    const Record old_row = row(first);
    EXPECT_EQ(old_row.value("is_current").toLongLong(), 0);
    EXPECT_EQ(old_row.value("updated_at").toString(), QStringLiteral("2024-03-02T11:30:00"));
    EXPECT_EQ(old_row.value("created_at").toString(), QStringLiteral("2024-03-01T10:00:00"));
    const Record new_row = row(second);
    EXPECT_EQ(new_row.value("is_current").toLongLong(), 1);
    EXPECT_EQ(new_row.value("created_at").toString(), QStringLiteral("2024-03-02T11:30:00"));
    EXPECT_EQ(new_row.value("updated_at").toString(), QStringLiteral("2024-03-02T11:30:00"));

    const RecordList history = repo.get_history_for_employee(employee);
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].value("id").toLongLong(), second);
    EXPECT_EQ(history[1].value("id").toLongLong(), first);

    // History holds both rows, but the current reads must show just the second one.
    const RecordList current = repo.get_current_for_employee(employee);
    ASSERT_EQ(current.size(), 1);
    EXPECT_EQ(current[0].value("field_value").toString(), QStringLiteral("222"));
    EXPECT_EQ(repo.get_current_map_for_employee(employee).value(kInn).value("id").toLongLong(), second);
}

TEST_F(FieldVerificationRepositoryTest, StoredColumnsFollowTheArguments) {
    const qint64 employee = add_employee();
    // The explicit verified_at differs from the pinned clock, so the check below can tell a stored
    // argument from a default.
    const qint64 id = repo.replace_current(employee, kPatent, QStringLiteral("77 №123"), QStringLiteral("действителен"),
                                           QStringLiteral("МВД"), QStringLiteral("Патент действителен"),
                                           QStringLiteral("2024-02-28T09:15:00"), true, true, QStringLiteral("ref-1"));
    const Record stored = row(id);
    EXPECT_EQ(stored.value("employee_id").toLongLong(), employee);
    EXPECT_EQ(stored.value("field_name").toString(), kPatent);
    EXPECT_EQ(stored.value("field_value").toString(), QStringLiteral("77 №123"));
    EXPECT_EQ(stored.value("verification_status").toString(), QStringLiteral("действителен"));
    EXPECT_EQ(stored.value("verification_source").toString(), QStringLiteral("МВД"));
    EXPECT_EQ(stored.value("verification_result_text").toString(), QStringLiteral("Патент действителен"));
    EXPECT_EQ(stored.value("verified_at").toString(), QStringLiteral("2024-02-28T09:15:00"));
    EXPECT_EQ(stored.value("is_live").toLongLong(), 1);
    EXPECT_EQ(stored.value("is_assisted").toLongLong(), 1);
    EXPECT_EQ(stored.value("raw_reference").toString(), QStringLiteral("ref-1"));
    // Details left out are stored as an empty JSON object, not as NULL or empty text.
    EXPECT_EQ(stored.value("details_json").toString(), QStringLiteral("{}"));

    // Without verified_at the moment of storing stands in, equal to created_at.
    const qint64 unstamped = store(repo, employee, kInn, QStringLiteral("1"));
    const Record plain = row(unstamped);
    EXPECT_EQ(plain.value("verified_at").toString(), plain.value("created_at").toString());
    EXPECT_EQ(plain.value("verified_at").toString(), QStringLiteral("2024-03-01T10:00:00"));
    EXPECT_EQ(plain.value("is_live").toLongLong(), 0);
    EXPECT_EQ(plain.value("is_assisted").toLongLong(), 0);
    EXPECT_EQ(plain.value("raw_reference"), QVariant(QString()));
}

TEST_F(FieldVerificationRepositoryTest, OlderDatabaseWithTwoCurrentRowsOfOneField) {
    struct Case {
        const char *name;
        bool clear;
    };
    // Both ways of retiring a row run against the same starting data; each pass takes its own
    // employee, so the passes do not see each other's rows.
    const Case cases[] = {{"replace_current", false}, {"clear_current", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 employee = add_employee();
        // The row with the lower id carries the later dates on purpose: low is from 2024, high
        // from 2023. A read that chose by date would pick low, whereas the repository is expected
        // to pick the higher id.
        const qint64 low = insert_raw(employee, kPatent, 1, QStringLiteral("2024-01-01T00:00:00"),
                                      QStringLiteral("2024-01-01T00:00:00"));
        const qint64 high = insert_raw(employee, kPatent, 1, QStringLiteral("2023-01-01T00:00:00"),
                                       QStringLiteral("2023-01-01T00:00:00"));
        const qint64 retired = insert_raw(employee, kPatent, 0, QStringLiteral("2022-01-01T00:00:00"),
                                          QStringLiteral("2022-01-01T00:00:00"));
        const qint64 other_field = insert_raw(employee, kInn, 1, QVariant(), QStringLiteral("2022-01-01T00:00:00"));

        EXPECT_EQ(repo.get_current_map_for_employee(employee).value(kPatent).value("id").toLongLong(), high);
        EXPECT_EQ(repo.get_current_grouped_for_employee_ids({employee})
                      .value(employee)
                      .value(kPatent)
                      .value("id")
                      .toLongLong(),
                  high);
        EXPECT_EQ(repo.get_current_states_for_employee_ids({employee})
                      .value(employee)
                      .value(kPatent)
                      .value("id")
                      .toLongLong(),
                  high);
        // The plain list does not reduce a field to one row. It shows both current patent rows,
        // ordered by field name and then by falling id, and leaves out the retired one.
        const RecordList current = repo.get_current_for_employee(employee);
        ASSERT_EQ(current.size(), 3);
        EXPECT_EQ(current[0].value("field_name").toString(), kInn);
        EXPECT_EQ(current[1].value("id").toLongLong(), high);
        EXPECT_EQ(current[2].value("id").toLongLong(), low);

        // The clock moves only now, so a stamp of 2024-05-05 marks a row changed by the call under
        // test.
        pin_clock(QStringLiteral("2024-05-05T05:05:05"));
        if (c.clear)
            repo.clear_current(employee, kPatent);
        else
            store(repo, employee, kPatent, QStringLiteral("new"));

        // Both current rows must be retired. Had just the winning one been changed, low would
        // become the current result again after clear_current.
        for (qint64 id : {low, high}) {
            EXPECT_EQ(row(id).value("is_current").toLongLong(), 0);
            EXPECT_EQ(row(id).value("updated_at").toString(), QStringLiteral("2024-05-05T05:05:05"));
        }
        // Rows that were not current stay exactly as they were; the other field too.
        EXPECT_EQ(row(retired).value("updated_at").toString(), QStringLiteral("2022-01-01T00:00:00"));
        EXPECT_EQ(row(other_field).value("is_current").toLongLong(), 1);
        EXPECT_EQ(row(other_field).value("updated_at").toString(), QStringLiteral("2022-01-01T00:00:00"));
        EXPECT_EQ(repo.get_current_map_for_employee(employee).contains(kPatent), !c.clear);
        // Four rows were inserted above. Clearing adds none, while replacing adds the new current
        // row and makes five; neither deletes anything.
        EXPECT_EQ(count(QStringLiteral("employee_id = %1").arg(employee)), c.clear ? 4 : 5);
        // Puts back the stamp from SetUp so that the next pass starts at the same time.
        pin_clock(QStringLiteral("2024-03-01T10:00:00"));
    }
}

TEST_F(FieldVerificationRepositoryTest, HistoryOrderAndLimit) {
    const qint64 employee = add_employee();
    // Without verified_at the row's created_at places it.
    const qint64 by_created = insert_raw(employee, kInn, 0, QVariant(), QStringLiteral("2024-02-15T00:00:00"));
    // This row has the latest verified_at but the earliest created_at, so sorting by created_at
    // alone would move it from first place to last.
    const qint64 newest =
        insert_raw(employee, kInn, 1, QStringLiteral("2024-03-01T00:00:00"), QStringLiteral("2024-01-01T00:00:00"));
    const qint64 oldest =
        insert_raw(employee, kInn, 0, QStringLiteral("2024-01-10T00:00:00"), QStringLiteral("2024-01-10T00:00:00"));
    const qint64 tie =
        insert_raw(employee, kInn, 0, QStringLiteral("2024-01-10T00:00:00"), QStringLiteral("2024-01-10T00:00:00"));
    // The other employee's row is dated 2025 and would head the history if rows were not filtered
    // by employee.
    const qint64 stranger = add_employee(QStringLiteral("Петров"));
    insert_raw(stranger, kInn, 1, QStringLiteral("2025-01-01T00:00:00"), QStringLiteral("2025-01-01T00:00:00"));

    QList<qint64> ids;
    for (const Record &r : repo.get_history_for_employee(employee))
        ids.append(r.value("id").toLongLong());
    // The dates used are 2024-03-01, then 2024-02-15 taken from created_at, then 2024-01-10 twice,
    // where the higher id goes first.
    EXPECT_EQ(ids, (QList<qint64>{newest, by_created, tie, oldest}));

    // These 25 rows are older than the four above, so they lengthen the history to 29 without
    // changing its first entry.
    for (int i = 0; i < 25; ++i)
        insert_raw(employee, kPatent, 0, QStringLiteral("2023-06-01T00:00:00"), QStringLiteral("2023-06-01T00:00:00"));
    struct Case {
        std::optional<int> limit;
        qsizetype expected;
    };
    // Without a limit 20 rows come back. Zero and negative limits are raised to 1, and a limit
    // beyond the end gives all 29 rows.
    const Case cases[] = {{std::nullopt, 20}, {0, 1}, {-4, 1}, {1, 1}, {3, 3}, {100, 29}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit.value_or(999));
        // The argument is left out for the first case, since the default value of the parameter is
        // what it checks.
        const RecordList rows =
            c.limit ? repo.get_history_for_employee(employee, *c.limit) : repo.get_history_for_employee(employee);
        ASSERT_EQ(rows.size(), c.expected);
        EXPECT_EQ(rows[0].value("id").toLongLong(), newest);
    }
}

TEST_F(FieldVerificationRepositoryTest, UndecodableDetailsReadAsEmpty) {
    struct Case {
        const char *stored;
        QVariantMap expected;
    };
    // Valid JSON is not enough: an array, a string or a number at the top level also reads as an
    // empty map, because details must be an object. Spaces around an object do no harm, and null,
    // nested lists and Cyrillic text survive.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"не JSON", {}},
        {"{\"a\": 1", {}},
        {"[1, 2]", {}},
        {"\"текст\"", {}},
        {"42", {}},
        {"  {\"a\": 1, \"b\": null, \"c\": [true, \"ж\"]}  ",
         {{"a", qint64(1)}, {"b", QVariant()}, {"c", QVariantList{true, QStringLiteral("ж")}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        const qint64 employee = add_employee();
        insert_raw(employee, kInn, 1, QStringLiteral("2024-01-01T00:00:00"), QStringLiteral("2024-01-01T00:00:00"),
                   QString::fromUtf8(c.stored));
        // All five reads have to decode details alike, so a change to the decoding in one of them
        // shows up here.
        EXPECT_EQ(repo.get_current_map_for_employee(employee).value(kInn).value("details").toMap(), c.expected);
        EXPECT_EQ(repo.get_current_for_employee(employee).value(0).value("details").toMap(), c.expected);
        EXPECT_EQ(repo.get_history_for_employee(employee).value(0).value("details").toMap(), c.expected);
        EXPECT_EQ(
            repo.get_current_grouped_for_employee_ids({employee}).value(employee).value(kInn).value("details").toMap(),
            c.expected);
        EXPECT_EQ(
            repo.get_current_states_for_employee_ids({employee}).value(employee).value(kInn).value("details").toMap(),
            c.expected);
    }
}

// What the check states are read from is the whole current row less its bookkeeping
// columns, for every employee of the list.
TEST_F(FieldVerificationRepositoryTest, CurrentStatesHoldTheStateColumnsOfTheCurrentRows) {
    const qint64 first = add_employee();
    const qint64 second = add_employee();
    // The employees differ in their fields, and the second one's patent is checked twice, so the
    // reads must leave out the retired "55|1" and keep "55|2".
    store(repo, first, kInn, QStringLiteral("7707083893"), {{"result_code", QStringLiteral("inn_local_confirmed")}});
    store(repo, first, kPatent, QStringLiteral("77|123"), {{"evidence_present", true}});
    store(repo, second, kPatent, QStringLiteral("55|1"), {{"evidence_present", true}});
    store(repo, second, kPatent, QStringLiteral("55|2"), {});
    const QStringList bookkeeping{QStringLiteral("employee_id"), QStringLiteral("is_current"),
                                  QStringLiteral("created_at"), QStringLiteral("updated_at"),
                                  QStringLiteral("details_json")};
    // The first id is listed twice to show that repeats do not alter the result. The grouped read
    // acts as the reference from which the expected states are derived.
    const auto whole = repo.get_current_grouped_for_employee_ids({first, second, first});
    const auto states = repo.get_current_states_for_employee_ids({first, second, first});
    ASSERT_EQ(states.keys(), whole.keys());
    for (auto employee = whole.cbegin(); employee != whole.cend(); ++employee) {
        ASSERT_EQ(states.value(employee.key()).keys(), employee->keys());
        for (auto field = employee->cbegin(); field != employee->cend(); ++field) {
            // Taking the bookkeeping columns out of a copy and comparing whole records catches a
            // column missing from the states as well as one too many. The raw details_json goes,
            // but the decoded details stay.
            Record expected = *field;
            for (const QString &column : bookkeeping)
                expected.remove(column);
            EXPECT_EQ(states.value(employee.key()).value(field.key()), expected) << field.key().toStdString();
        }
    }
    EXPECT_TRUE(repo.get_current_states_for_employee_ids({}).isEmpty());
}

TEST_F(FieldVerificationRepositoryTest, DetailsAreStoredAsCompactJsonWithRawCyrillic) {
    const qint64 employee = add_employee();
    // QVariantMap sorts its keys, so the stored text starts with evidence_attachment_id although
    // result_code is written first here.
    const QVariantMap details{
        {"result_code", QStringLiteral("confirmed")},
        {"evidence_attachment_id", QVariant()},
        {"evidence_present", true},
        {"summary_text", QStringLiteral("Патент «действителен» — ёж")},
        {"list", QVariantList{qint64(1), 2.5, QStringLiteral("x")}},
    };
    const qint64 id = store(repo, employee, kPatent, QStringLiteral("1"), details);
    EXPECT_EQ(row(id).value("details_json").toString(),
              QStringLiteral("{\"evidence_attachment_id\": null, \"evidence_present\": true, \"list\": [1, 2.5, \"x\"],"
                             " \"result_code\": \"confirmed\", \"summary_text\": \"Патент «действителен» — ёж\"}"));
    EXPECT_EQ(repo.get_current_map_for_employee(employee).value(kPatent).value("details").toMap(), details);
}

TEST_F(FieldVerificationRepositoryTest, DetailsJsonCannotHoldRefuseBeforeWriting) {
    const qint64 employee = add_employee();
    const qint64 previous = store(repo, employee, kPatent, QStringLiteral("old"));
    // The last two hide the bad value inside a map and behind a valid list element, so the check
    // has to go down through nested values. NaN is a double but has no form in JSON.
    const QVariantMap refused[] = {
        {{"blob", QByteArray("abc")}},
        {{"date", QDate(2024, 1, 1)}},
        {{"nested", QVariantMap{{"bad", std::numeric_limits<double>::quiet_NaN()}}}},
        {{"list", QVariantList{QStringLiteral("ok"), QVariant::fromValue(QSize(1, 2))}}},
    };
    for (const QVariantMap &details : refused) {
        EXPECT_THROW(store(repo, employee, kPatent, QStringLiteral("new"), details), InvalidArgumentError);
        // The refusal must come before the old row is retired; otherwise the field would be left
        // without a current result.
        EXPECT_EQ(count(), 1);
        EXPECT_EQ(row(previous).value("is_current").toLongLong(), 1);
    }
}

TEST_F(FieldVerificationRepositoryTest, FailedInsertKeepsThePreviousRowCurrent) {
    const qint64 employee = add_employee();
    const qint64 previous = store(repo, employee, kInn, QStringLiteral("old"));
    {
        // The inner block closes this connection before the repository goes to work. In SQLite,
        // ABORT undoes just the failing statement and leaves earlier ones in the transaction
        // standing, so a retirement made before the insert disappears only if the repository rolls
        // it back.
        SqliteConnection db = get_connection();
        db.exec_script(QStringLiteral("CREATE TRIGGER refuse_boom BEFORE INSERT ON field_verifications"
                                      " WHEN NEW.field_value = 'boom' BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    }
    pin_clock(QStringLiteral("2024-04-01T00:00:00"));
    EXPECT_THROW(store(repo, employee, kInn, QStringLiteral("boom")), DatabaseError);
    const Record kept = row(previous);
    EXPECT_EQ(kept.value("is_current").toLongLong(), 1);
    // The stamp from SetUp shows that no trace of the attempt made under the April clock remains
    // in the row.
    EXPECT_EQ(kept.value("updated_at").toString(), QStringLiteral("2024-03-01T10:00:00"));
    EXPECT_EQ(count(), 1);
}

TEST_F(FieldVerificationRepositoryTest, GroupedReadHoldsOnlyEmployeesWithCurrentRows) {
    EXPECT_TRUE(repo.get_current_grouped_for_employee_ids({}).isEmpty());

    const qint64 checked = add_employee();
    const qint64 only_history = add_employee();
    const qint64 never = add_employee();
    store(repo, checked, kInn, QStringLiteral("1"));
    store(repo, checked, kPatent, QStringLiteral("2"));
    insert_raw(only_history, kInn, 0, QStringLiteral("2024-01-01T00:00:00"), QStringLiteral("2024-01-01T00:00:00"));

    // The list mixes an employee never checked, one with retired rows alone, an id that was not
    // created, and a repeated id. The result has a key for just the one with current rows, so
    // callers must expect absent keys, not empty maps.
    const auto grouped = repo.get_current_grouped_for_employee_ids({never, checked, only_history, checked, 99999});
    EXPECT_EQ(grouped.keys(), QList<qint64>{checked});
    EXPECT_EQ(grouped.value(checked).keys(), (QStringList{kInn, kPatent}));
    EXPECT_EQ(grouped.value(checked).value(kPatent).value("field_value").toString(), QStringLiteral("2"));
}

TEST_F(FieldVerificationRepositoryTest, GroupedReadOverSeveralChunksEqualsOneStatement) {
    QList<qint64> ids;
    QList<qint64> unchecked;
    {
        SqliteConnection db = get_connection();
        // One transaction around several thousand inserts spares SQLite a commit for each of them.
        SqliteTransaction tx(db);
        for (int i = 0; i < 1200; ++i) {
            const qint64 employee = db.execute(QStringLiteral("INSERT INTO employees (last_name) VALUES ('Ф')"));
            ids.prepend(employee); // descending, so chunks do not follow the table order
            // Every seventh employee, from i = 3 on, gets no verification: 171 of 1200, which
            // leaves 1029 in the result.
            if (i % 7 == 3) {
                unchecked.append(employee);
                continue;
            }
            // Rounds 0 and 1 write two current patent rows and round 2 one for inn. Values are i *
            // 10 + n, so they tell both the employee and the round.
            for (int n = 0; n < 3; ++n)
                db.execute(
                    QStringLiteral("INSERT INTO field_verifications (employee_id, field_name, field_value, is_current)"
                                   " VALUES (?, ?, ?, 1)"),
                    {employee, n == 2 ? kInn : kPatent, QString::number(i * 10 + n)});
        }
        tx.commit();
    }
    const auto whole = repo.get_current_grouped_for_employee_ids(ids);
    // The same list read in parts of 500 and merged.
    QMap<qint64, CurrentVerificationMap> chunked;
    // The parts hold 500, 500 and 200 ids, as mid stops at the end of the list. No employee is in
    // two parts, so merging the maps overwrites nothing.
    for (qsizetype i = 0; i < ids.size(); i += 500)
        chunked.insert(repo.get_current_grouped_for_employee_ids(ids.mid(i, 500)));
    EXPECT_EQ(whole.size(), 1200 - unchecked.size());
    EXPECT_EQ(chunked, whole);
    // Of the two current patent rows the later one wins in both forms.
    const qint64 first = ids.last();
    // Ids were prepended, so the last one belongs to i = 0 with patent values 0 and 1, and the
    // first one to i = 1199 with 11990 and 11991.
    EXPECT_EQ(chunked.value(first).value(kPatent).value("field_value").toString(), QStringLiteral("1"));
    EXPECT_EQ(chunked.value(ids.first()).value(kPatent).value("field_value").toString(), QStringLiteral("11991"));
    for (qint64 id : unchecked)
        EXPECT_FALSE(chunked.contains(id));
}

} // namespace
