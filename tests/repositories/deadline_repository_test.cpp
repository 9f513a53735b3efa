/*
 * Runs the deadline repository against a freshly initialised database and checks the order,
 * filters, joined names, counts and writes it gives. The fixture pins the clock, inserts
 * employees, employers and employment records with plain SQL, and creates most deadlines through
 * the repository itself. The insert helpers return the id of the new row, and those ids chain the
 * tables together: an employee and an employer make an employment record, which a deadline may
 * point to or leave NULL. Expected results are mostly lists, sets or maps built from the same ids.
 */
#include "repositories/deadline_repository.h"

#include "database/connection.h"
#include "database/init_db.h"
#include "services/time_utils.h"
#include "support/test_env.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// Rows go in parent first: employee and employer, then the employment record, then the deadline,
// since each later insert needs ids returned by the earlier ones.
class DeadlineRepositoryTest : public SandboxTest {
  protected:
    void SetUp() override {
        SandboxTest::SetUp();
        initialize_database();
        // Pinned once the database is ready, so a test starts at 10:00 on 1 March 2024 and can
        // compare timestamps and expiry dates exactly. A test that needs time to pass pins the
        // clock again.
        pin_clock(QStringLiteral("2024-03-01T10:00:00"));
    }

    static void pin_clock(const QString &stamp) {
        const QDateTime at = QDateTime::fromString(stamp, Qt::ISODate);
        // The moment is captured by value because the clock function outlives this call; a
        // reference to the local would dangle.
        set_clock_for_tests([at] { return at; });
    }

    static qint64 insert(const QString &sql, const QVariantList &params = {}) {
        SqliteConnection db = get_connection();
        // For an INSERT the result is the id of the new row, which callers use as the key for
        // dependent rows.
        return db.execute(sql, params);
    }
    // The name parts are QVariant rather than QString so that a test can leave one NULL by passing
    // QVariant().
    static qint64 add_employee(const QVariant &last, const QVariant &first, const QVariant &middle,
                               const QVariant &status = QStringLiteral("Активный")) {
        return insert(
            QStringLiteral("INSERT INTO employees (last_name, first_name, middle_name, status) VALUES (?, ?, ?, ?)"),
            {last, first, middle, status});
    }
    static qint64 add_employer(const QVariant &short_name, const QVariant &full_name) {
        return insert(QStringLiteral("INSERT INTO employers (short_name, full_name) VALUES (?, ?)"),
                      {short_name, full_name});
    }
    static qint64 add_employment(qint64 employee_id, qint64 employer_id) {
        return insert(QStringLiteral("INSERT INTO employment_records (employee_id, employer_id) VALUES (?, ?)"),
                      {employee_id, employer_id});
    }

    // Status and priority are free text, so tests can pass words the repository does not know. For
    // the optional values QVariant() means NULL and QString() an empty string, two cases the
    // ordering and source field checks tell apart. The defaults give a patent deadline without a
    // date or source field.
    qint64 add_deadline(qint64 employee_id, const QVariant &employment_id, const QString &status,
                        const QString &priority, const QVariant &expiration = QVariant(),
                        const QVariant &type = QStringLiteral("Патент"),
                        const QVariant &source_field = QVariant()) const {
        return repo.create({{"employee_id", employee_id},
                            {"employment_record_id", employment_id},
                            {"deadline_type", type},
                            {"source_field", source_field},
                            {"expiration_date", expiration},
                            {"status", status},
                            {"priority", priority}});
    }

    // Keeps the order of the rows, so comparing the result also checks how the read sorted them.
    static QList<qint64> ids_of(const RecordList &rows) {
        QList<qint64> ids;
        for (const Record &r : rows)
            ids.append(r.value("id").toLongLong());
        return ids;
    }

    static qint64 count() {
        SqliteConnection db = get_connection();
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM deadlines")).toLongLong();
    }

    DeadlineRepository repo;
};

// The ranking follows meaning, not the alphabet. Status comes first: expired, active, completed,
// then an unknown word. Within a status the priority goes critical, high, medium, low, then an
// unknown word. After that the date ascends, with NULL before empty before a real date, and a
// remaining tie goes to the higher id.
TEST_F(DeadlineRepositoryTest, ListOrderRanksStatusThenPriorityThenDate) {
    const qint64 e = add_employee(QStringLiteral("Иванов"), QStringLiteral("Иван"), QVariant());
    const qint64 active_critical = add_deadline(e, QVariant(), QStringLiteral("активно"), QStringLiteral("критический"),
                                                QStringLiteral("2024-01-01"));
    // Low priority and the latest date of all, yet expected first: an expired status outranks
    // both.
    const qint64 overdue_low =
        add_deadline(e, QVariant(), QStringLiteral("истек"), QStringLiteral("низкий"), QStringLiteral("2025-01-01"));
    // Critical priority does not help an unknown status, which ends up behind even the completed
    // row.
    const qint64 unknown_status = add_deadline(e, QVariant(), QStringLiteral("прочее"), QStringLiteral("критический"));
    const qint64 done = add_deadline(e, QVariant(), QStringLiteral("исполнено"), QStringLiteral("критический"));
    const qint64 active_high_dated =
        add_deadline(e, QVariant(), QStringLiteral("активно"), QStringLiteral("высокий"), QStringLiteral("2024-02-01"));
    const qint64 active_high_empty =
        add_deadline(e, QVariant(), QStringLiteral("активно"), QStringLiteral("высокий"), QString());
    // This row and the next agree in status, priority and missing date, so only the id separates
    // them, and the later one is listed first.
    const qint64 active_high_null = add_deadline(e, QVariant(), QStringLiteral("активно"), QStringLiteral("высокий"));
    const qint64 active_high_null_later =
        add_deadline(e, QVariant(), QStringLiteral("активно"), QStringLiteral("высокий"));
    const qint64 active_other_priority = add_deadline(e, QVariant(), QStringLiteral("активно"), QStringLiteral("??"));
    const qint64 active_low = add_deadline(e, QVariant(), QStringLiteral("активно"), QStringLiteral("низкий"));
    const qint64 active_medium = add_deadline(e, QVariant(), QStringLiteral("активно"), QStringLiteral("средний"));

    // The four active rows of high priority show the date step: the two NULLs, then the empty
    // string, then 2024-02-01.
    EXPECT_EQ(
        ids_of(repo.get_all()),
        (QList<qint64>{overdue_low, active_critical, active_high_null_later, active_high_null, active_high_empty,
                       active_high_dated, active_medium, active_low, active_other_priority, done, unknown_status}));
}

// A deadline is listed even when a joined row is missing, be it the employment record or the
// employee. The missing parts are then filled with an empty string or NULL, and which of the two
// it is matters here.
TEST_F(DeadlineRepositoryTest, ListAddsNamesOfEmployeeAndEmployer) {
    const qint64 no_first =
        add_employee(QStringLiteral("Петров"), QVariant(), QStringLiteral("Петрович"), QStringLiteral("Архив"));
    const qint64 short_named = add_employer(QStringLiteral("ООО Ромашка"), QStringLiteral("Общество Ромашка"));
    // An empty short name counts as missing, so the full name is expected as the employer's name.
    const qint64 full_only = add_employer(QString(), QStringLiteral("ИП Сидоров"));
    const qint64 with_short = add_deadline(no_first, add_employment(no_first, short_named), QStringLiteral("активно"),
                                           QStringLiteral("низкий"), QStringLiteral("2024-01-01"));
    const qint64 with_full = add_deadline(no_first, add_employment(no_first, full_only), QStringLiteral("активно"),
                                          QStringLiteral("низкий"), QStringLiteral("2024-01-02"));
    const qint64 without_record = add_deadline(no_first, QVariant(), QStringLiteral("активно"),
                                               QStringLiteral("низкий"), QStringLiteral("2024-01-03"));
    const qint64 orphan = add_deadline(no_first, QVariant(), QStringLiteral("активно"), QStringLiteral("низкий"),
                                       QStringLiteral("2024-01-04"));
    {
        SqliteConnection db = get_connection();
        // SQLite keeps this setting per connection, so it has to be switched off on the very
        // connection that runs the update. With foreign keys enforced, pointing a deadline at the
        // absent employee 9999 would be refused.
        db.exec_script(QStringLiteral("PRAGMA foreign_keys = OFF"));
        db.execute(QStringLiteral("UPDATE deadlines SET employee_id = 9999 WHERE id = ?"), {orphan});
    }

    QMap<qint64, Record> by_id;
    for (const Record &r : repo.get_all())
        by_id.insert(r.value("id").toLongLong(), r);
    // The test stops here on a wrong count, because value() on an absent id would hand an empty
    // Record to the checks below.
    ASSERT_EQ(by_id.size(), 4);
    const Record a = by_id.value(with_short);
    // Two blanks in the middle: a NULL first name adds no text, but the separators on both of its
    // sides stay.
    EXPECT_EQ(a.value("employee_full_name").toString(), QStringLiteral("Петров  Петрович"));
    EXPECT_EQ(a.value("employee_status").toString(), QStringLiteral("Архив"));
    EXPECT_EQ(a.value("employer_name").toString(), QStringLiteral("ООО Ромашка"));
    EXPECT_EQ(a.value("employer_id").toLongLong(), short_named);
    EXPECT_EQ(by_id.value(with_full).value("employer_name").toString(), QStringLiteral("ИП Сидоров"));
    const Record c = by_id.value(without_record);
    // Without an employment record the name is an empty string, while the employer id is NULL. The
    // key for the id must still be there, so that readers find the same columns in such a row.
    EXPECT_EQ(c.value("employer_name"), QVariant(QString()));
    EXPECT_FALSE(c.value("employer_id").isValid());
    EXPECT_TRUE(c.contains("employer_id"));
    const Record d = by_id.value(orphan);
    EXPECT_EQ(d.value("employee_full_name").toString(), QString());
    EXPECT_FALSE(d.value("employee_status").isValid());
    // Even the orphan has the full set of 17 keys, including the four joined ones: employee name,
    // employee status, employer id and employer name.
    EXPECT_EQ(d.keys().size(), 17);
}

TEST_F(DeadlineRepositoryTest, ListFilters) {
    const qint64 ivanov = add_employee(QStringLiteral("Иванов"), QStringLiteral("Иван"), QVariant());
    const qint64 smith = add_employee(QStringLiteral("Smith"), QStringLiteral("John"), QVariant());
    const qint64 alpha = add_employer(QStringLiteral("Альфа"), QVariant());
    const qint64 beta = add_employer(QStringLiteral("Бета"), QVariant());
    const qint64 ivanov_alpha = add_deadline(ivanov, add_employment(ivanov, alpha), QStringLiteral("активно"),
                                             QStringLiteral("низкий"), QStringLiteral("2024-06-01"));
    const qint64 smith_beta =
        add_deadline(smith, add_employment(smith, beta), QStringLiteral("истек"), QStringLiteral("низкий"),
                     QStringLiteral("2024-01-02"), QStringLiteral("Виза"));
    const qint64 ivanov_none = add_deadline(ivanov, QVariant(), QStringLiteral("активно"), QStringLiteral("низкий"),
                                            QStringLiteral("2024-06-03"));

    struct Case {
        const char *name;
        QString status;
        QString type;
        // Optional, so that "no employer filter" and "employer 0" stay distinct: std::nullopt lets
        // all rows through, while 0 is a real condition that no row meets.
        std::optional<qint64> employer;
        // Outer blanks are dropped before matching, and a search of blanks alone filters nothing.
        // Case is ignored for Cyrillic too, which SQLite's built-in LIKE does only for ASCII
        // letters. The characters _ and % act as wildcards, so "S%n" finds "Smith John".
        QString search;
        QList<qint64> expected;
    };
    // The expired row leads, then the two active ones by date, 1 June before 3 June.
    const QList<qint64> all{smith_beta, ivanov_alpha, ivanov_none};
    const Case cases[] = {
        {"nothing", {}, {}, std::nullopt, {}, all},
        {"blank search", {}, {}, std::nullopt, QStringLiteral("   "), all},
        {"status", QStringLiteral("активно"), {}, std::nullopt, {}, {ivanov_alpha, ivanov_none}},
        {"type", {}, QStringLiteral("Виза"), std::nullopt, {}, {smith_beta}},
        {"employer", {}, {}, alpha, {}, {ivanov_alpha}},
        {"employer zero", {}, {}, 0, {}, {}},
        {"search trimmed", {}, {}, std::nullopt, QStringLiteral("  Иванов "), {ivanov_alpha, ivanov_none}},
        {"latin case folded", {}, {}, std::nullopt, QStringLiteral("SMITH j"), {smith_beta}},
        {"cyrillic case folded", {}, {}, std::nullopt, QStringLiteral("иванов"), {ivanov_alpha, ivanov_none}},
        {"cyrillic upper case folded", {}, {}, std::nullopt, QStringLiteral("ИВАН"), {ivanov_alpha, ivanov_none}},
        {"underscore wildcard", {}, {}, std::nullopt, QStringLiteral("Ив_нов"), {ivanov_alpha, ivanov_none}},
        {"percent wildcard", {}, {}, std::nullopt, QStringLiteral("S%n"), {smith_beta}},
        {"all combined",
         QStringLiteral("активно"),
         QStringLiteral("Патент"),
         alpha,
         QStringLiteral("Иван"),
         {ivanov_alpha}},
        {"combined mismatch", QStringLiteral("истек"), {}, alpha, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Lists are compared, not sets, so a filter must also leave the order of the rows intact.
        EXPECT_EQ(ids_of(repo.get_all(c.status, c.type, c.employer, c.search)), c.expected);
    }
}

// Nothing regenerates the stored status as days pass: a running patent deadline is filtered
// by the status its date gives today (the clock stands at 2024-03-01), every other deadline
// by its stored status.
TEST_F(DeadlineRepositoryTest, StatusFilterReadsARunningPatentDeadlineByItsDate) {
    const qint64 ivanov = add_employee(QStringLiteral("Иванов"), QStringLiteral("Иван"), QVariant());
    // The rows share employee, priority and source field, so only type, stored status and date can
    // decide where each one is found.
    const auto add = [&](const QString &status, const QString &date, const QString &type = QStringLiteral("Патент")) {
        return add_deadline(ivanov, QVariant(), status, QStringLiteral("низкий"), date, type,
                            QStringLiteral("patent_expiry_date"));
    };
    // Stored as active, but 20 February lies before the pinned 1 March, so this row belongs to the
    // expired filter and must be absent from the active one.
    const qint64 lapsed = add(QStringLiteral("активно"), QStringLiteral("2024-02-20"));
    const qint64 soon = add(QStringLiteral("активно"), QStringLiteral("2024-03-10"));
    // The reverse case: stored as expired, but 1 May is still ahead, so it reads as active. Small
    // letters and outer blanks in the type do not stop it from counting as a patent.
    const qint64 renewed = add(QStringLiteral("истек"), QStringLiteral("2024-05-01"), QStringLiteral(" патент "));
    // No date can be read from this text, and the row is found under expired, the status it was
    // stored with.
    const qint64 unreadable = add(QStringLiteral("истек"), QStringLiteral("не дата"));
    // A completed deadline is no longer running, so its past date does not turn it into an expired
    // one.
    const qint64 done = add(QStringLiteral("исполнено"), QStringLiteral("2024-02-20"));
    // Same date, stored status and source field as the lapsed patent, but another type, so it
    // stays active although the date has passed.
    const qint64 passport = add(QStringLiteral("активно"), QStringLiteral("2024-02-20"), QStringLiteral("Паспорт"));

    struct Case {
        QString status;
        // A set, because the question here is which rows match and not in what order they come.
        QSet<qint64> expected;
    };
    const Case cases[] = {
        {QStringLiteral("истек"), {lapsed, unreadable}},
        {QStringLiteral("активно"), {soon, renewed, passport}},
        {QStringLiteral("исполнено"), {done}},
        {QString(), {lapsed, soon, renewed, unreadable, done, passport}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        const QList<qint64> ids = ids_of(repo.get_all(c.status));
        EXPECT_EQ(QSet<qint64>(ids.begin(), ids.end()), c.expected);
    }
}

// The list read gives the rows get_all gives under the same filters, with the same names, and
// the location of the employment record joined.
TEST_F(DeadlineRepositoryTest, ListEntriesAreTheRowsOfGetAllWithTheirLocation) {
    const auto add_location = [](const QVariant &name) {
        return insert(QStringLiteral("INSERT INTO locations (name) VALUES (?)"), {name});
    };
    // Unlike add_employment this sets the location as well, and a NULL location_id gives a record
    // that has an employer but no place.
    const auto add_placed_employment = [](qint64 employee_id, qint64 employer_id, const QVariant &location_id) {
        return insert(QStringLiteral("INSERT INTO employment_records (employee_id, employer_id, location_id)"
                                     " VALUES (?, ?, ?)"),
                      {employee_id, employer_id, location_id});
    };
    // Names the engine trims at the blanks alone: leading blanks, missing parts, a tab kept.
    const qint64 ivanov = add_employee(QStringLiteral("  Иванов"), QStringLiteral("Иван"), QVariant());
    // The middle name ends in blank, tab, blank. Trimming blanks alone removes the last one and
    // stops at the tab; a trim of all whitespace would remove the tab too and give a different
    // name.
    const qint64 petrov = add_employee(QStringLiteral("Петров"), QVariant(), QStringLiteral("Петрович \t "));
    // With a NULL last name the joined text would start with the separator, a leading blank that
    // has to be trimmed.
    const qint64 smith = add_employee(QVariant(), QStringLiteral("John"), QStringLiteral("Smith"));
    const qint64 archived = add_employee(QStringLiteral("Архивов"), QVariant(), QVariant(), QStringLiteral("Архив"));
    const qint64 alpha = add_employer(QStringLiteral("Альфа"), QVariant());
    const qint64 beta = add_employer(QString(), QStringLiteral("ООО Бета"));
    // The outer blanks must come back as stored: unlike the employee name, the location name is
    // not trimmed.
    const qint64 store = add_location(QStringLiteral(" Склад "));
    const qint64 ivanov_store = add_placed_employment(ivanov, alpha, store);
    const qint64 petrov_nowhere = add_placed_employment(petrov, beta, QVariant());
    const qint64 smith_store = add_placed_employment(smith, beta, store);
    // The rows of one employee or employment follow one another here and there, not always.
    const auto add = [&](qint64 employee, const QVariant &employment, const QString &status, const QString &date,
                         const QString &type) {
        return add_deadline(employee, employment, status, QStringLiteral("низкий"), date, type,
                            QStringLiteral("patent_expiry_date"));
    };
    add(ivanov, ivanov_store, QStringLiteral("активно"), QStringLiteral("2024-02-20"), QStringLiteral("Патент"));
    add(petrov, petrov_nowhere, QStringLiteral("истек"), QStringLiteral("2024-05-01"), QStringLiteral(" патент "));
    add(ivanov, QVariant(), QStringLiteral("активно"), QStringLiteral("2024-06-01"), QStringLiteral("Виза"));
    add(smith, smith_store, QStringLiteral("исполнено"), QStringLiteral("2024-02-20"), QStringLiteral("Патент"));
    add(ivanov, ivanov_store, QStringLiteral("истек"), QStringLiteral("2024-01-01"), QStringLiteral("Виза"));
    add(ivanov, QVariant(), QStringLiteral("истек"), QStringLiteral("2024-01-02"), QStringLiteral("Виза"));
    add(smith, QVariant(), QStringLiteral("истек"), QStringLiteral("2024-01-03"), QStringLiteral("Виза"));
    add(petrov, petrov_nowhere, QStringLiteral("активно"), QStringLiteral("2024-03-10"), QStringLiteral("Патент"));
    add(archived, QVariant(), QStringLiteral("активно"), QString(), QStringLiteral("Полис"));
    // A deadline of smith that points at the employment record of ivanov: the location has to be
    // joined through the record id on the deadline, not looked up through the employee.
    add(smith, ivanov_store, QStringLiteral("активно"), QStringLiteral("не дата"), QStringLiteral("Патент"));
    add(smith, smith_store, QStringLiteral("активно"), QStringLiteral("2024-07-01"), QStringLiteral("Патент"));
    const qint64 orphan =
        add(ivanov, QVariant(), QStringLiteral("активно"), QStringLiteral("2024-04-01"), QStringLiteral("Виза"));
    {
        SqliteConnection db = get_connection();
        db.exec_script(QStringLiteral("PRAGMA foreign_keys = OFF"));
        // The deadline now has no employee to join, and both reads must still deliver it.
        db.execute(QStringLiteral("UPDATE deadlines SET employee_id = 9999 WHERE id = ?"), {orphan});
    }

    struct Case {
        const char *name;
        DeadlineListFilter filter;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"expired, running patents by their date", {QStringLiteral("истек"), {}, std::nullopt, {}}},
        {"active", {QStringLiteral("активно"), {}, std::nullopt, {}}},
        {"done", {QStringLiteral("исполнено"), {}, std::nullopt, {}}},
        {"type", {{}, QStringLiteral("Виза"), std::nullopt, {}}},
        {"employer", {{}, {}, beta, {}}},
        {"search", {{}, {}, std::nullopt, QStringLiteral(" иВАН ")}},
        {"combined", {QStringLiteral("активно"), QStringLiteral("Патент"), alpha, QStringLiteral("Ив")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QMap<qint64, Record> expected;
        // The four fields of the filter are passed as separate arguments, so both reads work under
        // the same conditions.
        for (const Record &r : repo.get_all(c.filter.status, c.filter.deadline_type, c.filter.employer_id,
                                            c.filter.search_text))
            expected.insert(r.value("id").toLongLong(), r);
        // Keyed by id, so the order in which the rows arrive plays no part in the comparison.
        QMap<qint64, DeadlineListEntry> read;
        // Entries arrive one at a time through the callback; the map keeps a copy of each for the
        // checks after the read.
        repo.for_each_list_entry(c.filter, [&read](const DeadlineListEntry &entry) { read.insert(entry.id, entry); });
        // A mismatch has to stop the test, because looking up an id that get_all did not return
        // would give an empty Record to compare with.
        ASSERT_EQ(read.keys(), expected.keys());
        for (const DeadlineListEntry &entry : read) {
            const Record r = expected.value(entry.id);
            SCOPED_TRACE(entry.id);
            EXPECT_EQ(entry.employee_id, whole_number(r.value("employee_id")));
            EXPECT_EQ(entry.employment_record_id, whole_number(r.value("employment_record_id")));
            EXPECT_EQ(entry.deadline_type, record_text(r, "deadline_type"));
            EXPECT_EQ(entry.source_field, record_text(r, "source_field"));
            EXPECT_EQ(entry.expiration_date, record_text(r, "expiration_date"));
            EXPECT_EQ(entry.status, record_text(r, "status"));
            EXPECT_EQ(entry.priority, record_text(r, "priority"));
            EXPECT_EQ(entry.comment, record_text(r, "comment"));
            EXPECT_EQ(entry.employee_full_name, record_text(r, "employee_full_name"));
            EXPECT_EQ(entry.employee_status, record_text(r, "employee_status"));
            EXPECT_EQ(entry.employer_id, whole_number(r.value("employer_id")));
            EXPECT_EQ(entry.employer_name, record_text(r, "employer_name"));
            // The expected place follows from the test data: both of these records were created
            // with the store, petrov_nowhere with NULL, and a deadline without a record has no
            // place either. The last two cases read as an empty string.
            const QString location =
                entry.employment_record_id == ivanov_store || entry.employment_record_id == smith_store
                    ? QStringLiteral(" Склад ")
                    : QString();
            EXPECT_EQ(entry.location_name, location);
        }
    }
    // A filter narrows only if it can exclude rows. Blanks in the search do not count, but
    // employer 0 does, because the optional is set even though the number is zero.
    EXPECT_FALSE(DeadlineListFilter{}.narrows());
    EXPECT_FALSE((DeadlineListFilter{{}, {}, std::nullopt, QStringLiteral("  ")}).narrows());
    EXPECT_TRUE((DeadlineListFilter{{}, {}, 0, {}}).narrows());

    // What the filter lists are made of: one of each type, employer and employee status met.
    QSet<QString> choices;
    // Each choice is flattened into one string for comparison, with "-" for a missing employer id,
    // so that no employer cannot be confused with an employer whose name is empty.
    for (const DeadlineFilterChoice &choice : repo.get_filter_choices())
        choices.insert(choice.deadline_type + " | " +
                       (choice.employer_id ? QString::number(*choice.employer_id) : QStringLiteral("-")) + " | " +
                       choice.employer_name + " | " + choice.employee_status);
    const QString a = QString::number(alpha);
    const QString b = QString::number(beta);
    // Twelve deadlines come down to seven combinations. Types are taken as stored, so " патент "
    // stays apart from "Патент", and its trailing blank next to the separator explains the double
    // blank. The orphan accounts for the entry that has neither employer nor employee status.
    EXPECT_EQ(choices, (QSet<QString>{"Патент | " + a + " | Альфа | Активный", " патент  | " + b + " | ООО Бета | Активный",
                                      "Патент | " + b + " | ООО Бета | Активный", "Виза | " + a + " | Альфа | Активный",
                                      "Виза | - |  | Активный", "Полис | - |  | Архив", "Виза | - |  | "}));
}

// Takes one deadline from creation to deletion and moves the clock forward between the writes, so
// that each timestamp shows which call set it.
TEST_F(DeadlineRepositoryTest, CreateUpdateMarkCompletedAndDelete) {
    const qint64 e = add_employee(QStringLiteral("Иванов"), QVariant(), QVariant());
    // The created_at passed in is not used: the row must carry the pinned time, not 1999.
    const qint64 id = repo.create({{"employee_id", e},
                                   {"deadline_type", QStringLiteral("Патент")},
                                   {"status", QStringLiteral("истек")},
                                   {"priority", QStringLiteral("высокий")},
                                   {"comment", QString()},
                                   {"created_at", QStringLiteral("1999-01-01T00:00:00")}});
    // Queries afresh on each call. The employee has a single deadline, and value(0) gives an empty
    // Record if the row is gone.
    auto read = [&] { return repo.get_for_context(e).value(0); };
    Record row = read();
    EXPECT_EQ(row.value("created_at").toString(), QStringLiteral("2024-03-01T10:00:00"));
    EXPECT_EQ(row.value("updated_at").toString(), QStringLiteral("2024-03-01T10:00:00"));
    EXPECT_FALSE(row.value("employment_record_id").isValid());
    EXPECT_EQ(row.value("comment"), QVariant(QString()));
    // An empty comment stays an empty string, while a NULL, like the employment_record_id above,
    // comes back as an invalid QVariant.
    EXPECT_TRUE(row.value("comment").isValid());

    pin_clock(QStringLiteral("2024-03-02T12:00:00"));
    // Completing changes more than the status: the priority falls from high to low and updated_at
    // moves to 2 March.
    repo.mark_completed(id);
    row = read();
    EXPECT_EQ(row.value("status").toString(), QStringLiteral("исполнено"));
    EXPECT_EQ(row.value("priority").toString(), QStringLiteral("низкий"));
    EXPECT_EQ(row.value("updated_at").toString(), QStringLiteral("2024-03-02T12:00:00"));

    pin_clock(QStringLiteral("2024-03-03T12:00:00"));
    // An update replaces the record instead of merging into it, so a caller must pass again the
    // fields it wants to keep. Here the omitted type loses its "Патент".
    repo.update(id, {{"employee_id", e},
                     {"status", QStringLiteral("активно")},
                     {"source_field", QStringLiteral("patent_expiry_date")}});
    row = read();
    EXPECT_EQ(row.value("status").toString(), QStringLiteral("активно"));
    EXPECT_FALSE(row.value("deadline_type").isValid()); // a key the record lacks becomes NULL
    // The exception to that rule: created_at is absent from the record as well, yet keeps the time
    // of the first insert.
    EXPECT_EQ(row.value("created_at").toString(), QStringLiteral("2024-03-01T10:00:00"));
    EXPECT_EQ(row.value("updated_at").toString(), QStringLiteral("2024-03-03T12:00:00"));

    // Writes to an id that does not exist do nothing and raise no error, and the one real row
    // remains.
    repo.update(9999, {{"status", QStringLiteral("истек")}});
    repo.mark_completed(9999);
    repo.delete_record(9999);
    EXPECT_EQ(count(), 1);
    repo.delete_record(id);
    EXPECT_EQ(count(), 0);
}

// A deadline counts as generated when its source field holds text; NULL and an empty string both
// mean it does not. Of the seven rows below, two qualify.
TEST_F(DeadlineRepositoryTest, GeneratedRowsAndTypes) {
    const qint64 a = add_employee(QStringLiteral("А"), QVariant(), QVariant());
    const qint64 b = add_employee(QStringLiteral("Б"), QVariant(), QVariant());
    const qint64 gen_a = add_deadline(a, QVariant(), QStringLiteral("активно"), QStringLiteral("низкий"), QVariant(),
                                      QStringLiteral("Патент"), QStringLiteral("patent_expiry_date"));
    const qint64 gen_b = add_deadline(b, QVariant(), QStringLiteral("активно"), QStringLiteral("низкий"), QVariant(),
                                      QStringLiteral("visa"), QStringLiteral("visa_expiry_date"));
    // The source field is an empty string here and NULL in the rows after it, which covers both
    // ways of not being generated.
    add_deadline(a, QVariant(), QStringLiteral("активно"), QStringLiteral("низкий"), QVariant(), QStringLiteral("Виза"),
                 QString());
    add_deadline(a, QVariant(), QStringLiteral("активно"), QStringLiteral("низкий"), QVariant(),
                 QStringLiteral("Патент"));
    // An empty type here and a NULL one in the next row: neither may appear in the list of types.
    add_deadline(b, QVariant(), QStringLiteral("активно"), QStringLiteral("низкий"), QVariant(), QString());
    add_deadline(b, QVariant(), QStringLiteral("активно"), QStringLiteral("низкий"), QVariant(), QVariant());
    add_deadline(b, QVariant(), QStringLiteral("активно"), QStringLiteral("низкий"), QVariant(),
                 QStringLiteral("виза"));

    QList<qint64> all = ids_of(repo.get_generated());
    // Sorted first, so the check does not depend on the order get_generated returns.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (QList<qint64>{gen_a, gen_b}));
    EXPECT_EQ(ids_of(repo.get_generated(b)), QList<qint64>{gen_b});
    EXPECT_TRUE(repo.get_generated(9999).isEmpty());
    // Thirteen keys, four fewer than a row of get_all has.
    EXPECT_EQ(repo.get_generated(a).value(0).keys().size(), 13);

    // Code-point order: Latin before Cyrillic, capitals before small letters.
    EXPECT_EQ(repo.get_deadline_types(), (QStringList{QStringLiteral("visa"), QStringLiteral("Виза"),
                                                      QStringLiteral("Патент"), QStringLiteral("виза")}));
}

// An employer is offered once if at least one deadline reaches it through an employment record,
// however many records or deadlines lead there.
TEST_F(DeadlineRepositoryTest, EmployerOptionsOfEmployersThatDeadlinesReach) {
    const qint64 e = add_employee(QStringLiteral("И"), QVariant(), QVariant());
    const qint64 beta = add_employer(QStringLiteral("Бета"), QVariant());
    const qint64 alpha_small = add_employer(QStringLiteral("альфа"), QVariant());
    // No short name, so the label has to come from the full name.
    const qint64 latin = add_employer(QVariant(), QStringLiteral("Zeta LLC"));
    // Both names are empty, so the label is built from the id instead.
    const qint64 nameless = add_employer(QString(), QString());
    const qint64 unused = add_employer(QStringLiteral("Без сроков"), QVariant());
    // An employment record alone is not enough: no deadline points to this one, so the employer
    // must be missing from the options.
    add_employment(e, unused);
    const qint64 beta_job = add_employment(e, beta);
    // Two deadlines on one record and a third on another record of the same employer, which must
    // still give a single option for beta.
    for (int i = 0; i < 2; ++i)
        add_deadline(e, beta_job, QStringLiteral("активно"), QStringLiteral("низкий"));
    add_deadline(e, add_employment(e, beta), QStringLiteral("активно"), QStringLiteral("низкий"));
    add_deadline(e, add_employment(e, alpha_small), QStringLiteral("активно"), QStringLiteral("низкий"));
    add_deadline(e, add_employment(e, latin), QStringLiteral("активно"), QStringLiteral("низкий"));
    add_deadline(e, add_employment(e, nameless), QStringLiteral("активно"), QStringLiteral("низкий"));
    // A deadline without an employment record reaches no employer and adds nothing to the options.
    add_deadline(e, QVariant(), QStringLiteral("активно"), QStringLiteral("низкий"));

    // Sorted by the label shown, in code-point order: Latin Z, then Б, then Р, then the small а.
    // The employer without a name takes its place by its generated label, not by its empty name.
    const OptionList expected{
        {latin, QStringLiteral("Zeta LLC")},
        {beta, QStringLiteral("Бета")},
        {nameless, QStringLiteral("Работодатель #%1").arg(nameless)},
        {alpha_small, QStringLiteral("альфа")},
    };
    EXPECT_EQ(repo.get_employer_options(), expected);
}

// Without arguments all deadlines come back. Dates ascend, with NULL first and the empty string
// next.
TEST_F(DeadlineRepositoryTest, ContextReadFiltersAndOrders) {
    const qint64 a = add_employee(QStringLiteral("А"), QVariant(), QVariant());
    const qint64 b = add_employee(QStringLiteral("Б"), QVariant(), QVariant());
    const qint64 employer = add_employer(QStringLiteral("Альфа"), QVariant());
    const qint64 job = add_employment(a, employer);
    const qint64 a_late =
        add_deadline(a, job, QStringLiteral("активно"), QStringLiteral("низкий"), QStringLiteral("2024-05-01"));
    const qint64 a_null = add_deadline(a, QVariant(), QStringLiteral("истек"), QStringLiteral("низкий"));
    const qint64 a_early =
        add_deadline(a, job, QStringLiteral("активно"), QStringLiteral("низкий"), QStringLiteral("2024-01-01"));
    const qint64 a_empty = add_deadline(a, job, QStringLiteral("активно"), QStringLiteral("низкий"), QString());
    // Same date as a_early but a higher id, so it comes first of the two in the unfiltered read.
    const qint64 b_tie =
        add_deadline(b, QVariant(), QStringLiteral("активно"), QStringLiteral("низкий"), QStringLiteral("2024-01-01"));

    struct Case {
        const char *name;
        std::optional<qint64> employee;
        std::optional<qint64> employment;
        QList<qint64> expected;
    };
    // The two conditions are joined with AND: the job belongs to employee a, so asking for it
    // together with b finds nothing. Filtering by the job also leaves out a_null, which has no
    // employment record.
    const Case cases[] = {
        {"all", std::nullopt, std::nullopt, {a_null, a_empty, b_tie, a_early, a_late}},
        {"employee", a, std::nullopt, {a_null, a_empty, a_early, a_late}},
        {"employment", std::nullopt, job, {a_empty, a_early, a_late}},
        {"both", b, job, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids_of(repo.get_for_context(c.employee, c.employment)), c.expected);
    }
}

TEST_F(DeadlineRepositoryTest, SummaryCountsPerEmployee) {
    // With no ids to ask about the answer is an empty map, not a summary of all employees.
    EXPECT_TRUE(repo.get_summary_for_employee_ids({}).isEmpty());
    const qint64 busy = add_employee(QStringLiteral("А"), QVariant(), QVariant());
    const qint64 completed_only = add_employee(QStringLiteral("Б"), QVariant(), QVariant());
    const qint64 without = add_employee(QStringLiteral("В"), QVariant(), QVariant());
    add_deadline(busy, QVariant(), QStringLiteral("истек"), QStringLiteral("низкий"));
    add_deadline(busy, QVariant(), QStringLiteral("истек"), QStringLiteral("критический"), QVariant(),
                 QStringLiteral("Виза"), QStringLiteral("visa_expiry_date"));
    add_deadline(busy, QVariant(), QStringLiteral("активно"), QStringLiteral("критический"));
    add_deadline(busy, QVariant(), QStringLiteral("активно"), QStringLiteral("высокий"));
    add_deadline(busy, QVariant(), QStringLiteral("исполнено"), QStringLiteral("критический"));
    add_deadline(completed_only, QVariant(), QStringLiteral("исполнено"), QStringLiteral("низкий"));

    // The id of busy is given twice and must not double its counts.
    const auto summary = repo.get_summary_for_employee_ids({busy, completed_only, without, busy});
    // Having deadlines, even only completed ones, is enough for an entry with zeros. The employee
    // without deadlines has no entry, so callers must allow for a missing key.
    EXPECT_EQ(summary.keys(), (QList<qint64>{busy, completed_only}));
    // The first number counts expired deadlines, the second active critical ones. The expired
    // critical row counts only in the first, and the active high and completed critical rows in
    // neither, which gives 2 and 1.
    EXPECT_EQ(summary.value(busy), (DeadlineSummary{2, 1}));
    EXPECT_EQ(summary.value(completed_only), (DeadlineSummary{0, 0}));
}

TEST_F(DeadlineRepositoryTest, ManyIdsOverSeveralChunks) {
    QList<qint64> employees;
    QList<qint64> deadlines;
    {
        SqliteConnection db = get_connection();
        // One transaction spans all the inserts, and it has to be committed before the repository
        // reads, since leaving the block without a commit would undo them.
        SqliteTransaction tx(db);
        for (int i = 0; i < 1200; ++i) {
            const qint64 e = db.execute(QStringLiteral("INSERT INTO employees (last_name) VALUES ('Ф')"));
            // Prepending leaves the ids in descending order, so the summary is also asked for ids
            // that are not sorted, and first() is the employee inserted last.
            employees.prepend(e);
            // Employees get 0, 1, 2 or 3 deadlines in turn, 300 employees each, so there are 1800
            // deadlines in all and 900 employees have at least one. The second deadline of an
            // employee is expired, the others are active.
            for (int n = 0; n < i % 4; ++n)
                deadlines.append(db.execute(
                    QStringLiteral("INSERT INTO deadlines (employee_id, status, priority) VALUES (?, ?, ?)"),
                    {e, n == 1 ? QStringLiteral("истек") : QStringLiteral("активно"), QStringLiteral("критический")}));
        }
        tx.commit();
    }
    const auto whole = repo.get_summary_for_employee_ids(employees);
    // The same list read in parts of 500 and merged.
    QMap<qint64, DeadlineSummary> chunked;
    // The parts hold 500, 500 and 200 ids and share no employee, so inserting one map into the
    // other overwrites nothing.
    for (qsizetype i = 0; i < employees.size(); i += 500)
        chunked.insert(repo.get_summary_for_employee_ids(employees.mid(i, 500)));
    EXPECT_EQ(whole.size(), 900);
    EXPECT_EQ(chunked, whole);
    // 1199 % 4 is 3, so this employee has an active, an expired and another active deadline, all
    // critical: one expired and two active critical.
    EXPECT_EQ(chunked.value(employees.first()), (DeadlineSummary{1, 2})); // i = 1199: three deadlines

    // An empty list must delete nothing; treating it as "no condition" would empty the table.
    repo.delete_many({});
    EXPECT_EQ(count(), qint64(deadlines.size()));
    const QList<qint64> kept = deadlines.mid(0, 3);
    // Removes 1797 of the 1800 rows in one call. An id that does not exist and one that is listed
    // twice must not disturb the rest.
    repo.delete_many(deadlines.mid(3) + QList<qint64>{999999, deadlines.last()});
    QList<qint64> remaining = ids_of(repo.get_for_context());
    // The ids were collected in insertion order, so the rows left over are sorted by id before the
    // two lists are compared.
    std::sort(remaining.begin(), remaining.end());
    EXPECT_EQ(remaining, kept);
}

} // namespace
