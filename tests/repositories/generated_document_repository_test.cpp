/*
 * Exercises the repository of generated documents against a database prepared anew in each test's
 * setup, with rows written through the repository's own create and read back through its queries.
 * Raw SQL fills the template and employee tables that those reads consult for display names. The
 * tests pin how a template name is chosen, how an employee name is built, the newest-first order
 * under combined filters, and exact matching of file paths. Since results are compared as id
 * lists, the ids returned by the inserts are the reference for the assertions.
 */
#include "repositories/generated_document_repository.h"

#include "database/connection.h"
#include "database/init_db.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace {

class GeneratedDocumentRepositoryTest : public SandboxTest {
  protected:
    // The base setup has to run first, because the schema must be created inside the sandbox it
    // prepares. The tables exist before a test body inserts its first row.
    void SetUp() override {
        SandboxTest::SetUp();
        initialize_database();
    }

    // Opens a connection for the single statement and passes back what execute returns, which the
    // callers use as the new row's id after an INSERT. Being static, it can also be called from a
    // lambda that captures nothing, as the template test does.
    static qint64 exec(const QString &sql, const QVariantList &params = {}) {
        SqliteConnection db = get_connection();
        return db.execute(sql, params);
    }

    // A default-constructed QVariant stands for a NULL column, so a test can leave out the
    // employee, employer or employment. The date is a required argument because the reads sort by
    // it; code and path have defaults for tests that don't depend on them.
    qint64 add(const QVariant &employee, const QVariant &employer, const QVariant &employment,
               const QString &generated_at, const QVariant &template_version = QStringLiteral("employee_card"),
               const QString &file_path = QStringLiteral("exports/doc.docx")) const {
        return repo.create({{"document_type", QStringLiteral("Карточка")},
                            {"employee_id", employee},
                            {"employer_id", employer},
                            {"employment_record_id", employment},
                            {"generated_at", generated_at},
                            {"template_version", template_version},
                            {"file_path", file_path},
                            {"status", QStringLiteral("generated")}});
    }

    // Keeps the order of the rows, so comparing its result checks sorting as well as membership.
    static QList<qint64> ids_of(const RecordList &rows) {
        QList<qint64> ids;
        for (const Record &r : rows)
            ids.append(r.value("id").toLongLong());
        return ids;
    }

    GeneratedDocumentRepository repo;
};

TEST_F(GeneratedDocumentRepositoryTest, TemplateNameCascade) {
    auto add_template = [](const QVariant &code, const QVariant &template_name, const QVariant &name, int custom,
                           int active) {
        exec(QStringLiteral("INSERT INTO document_templates (template_code, template_name, name, is_custom, is_active)"
                            " VALUES (?, ?, ?, ?, ?)"),
             {code, template_name, name, custom, active});
    };
    // A custom, active row competes with the built-in title of the packet code. The first case
    // still expects the built-in title, so a stored template can't rename that code.
    add_template(QStringLiteral("employee_migration_control_packet"), QStringLiteral("Чужое имя"), QVariant(), 1, 1);
    // For t_rank an active system row meets an inactive custom one. The custom row is expected to
    // win, which shows that custom is weighed before active.
    add_template(QStringLiteral("t_rank"), QStringLiteral("Системный активный"), QVariant(), 0, 1);
    add_template(QStringLiteral("t_rank"), QStringLiteral("Свой выключенный"), QVariant(), 1, 0);
    // All three t_active rows are custom, so the next criteria decide: the inactive one drops
    // behind although its id is lowest, and of the two active ones the earlier insert wins.
    add_template(QStringLiteral("t_active"), QStringLiteral("Свой выключенный"), QVariant(), 1, 0);
    add_template(QStringLiteral("t_active"), QStringLiteral("Свой включённый"), QVariant(), 1, 1);
    add_template(QStringLiteral("t_active"), QStringLiteral("Свой включённый поздний"), QVariant(), 1, 1);
    // With template_name NULL, the text has to come from the name column instead.
    add_template(QStringLiteral("t_old"), QVariant(), QStringLiteral("Старое имя"), 0, 1);

    struct Case {
        const char *name;
        QVariant template_version;
        QString expected;
    };
    const Case cases[] = {
        {"packet", QStringLiteral("employee_migration_control_packet"),
         QStringLiteral("Пакет миграционного контроля сотрудника")},
        {"summary", QStringLiteral("employee_migration_control_summary"),
         QStringLiteral("Сводка миграционного контроля сотрудника")},
        {"custom before system", QStringLiteral("t_rank"), QStringLiteral("Свой выключенный")},
        {"active before inactive, then lowest id", QStringLiteral("t_active"), QStringLiteral("Свой включённый")},
        {"older row's name", QStringLiteral("t_old"), QStringLiteral("Старое имя")},
        {"unknown code", QStringLiteral("gone_template"), QStringLiteral("gone_template")},
        {"no code", QVariant(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own path, so the lookup below can only find the row just added, even
        // though all rows share one date.
        const qint64 id = add(QVariant(), QVariant(), QVariant(), QStringLiteral("2024-01-01T00:00:00"),
                              c.template_version, QStringLiteral("exports/%1").arg(c.name));
        const std::optional<Record> row = repo.get_latest_by_file_path(QStringLiteral("exports/%1").arg(c.name));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->value("id").toLongLong(), id);
        EXPECT_EQ(row->value("template_name").toString(), c.expected);
        // Separates an empty string from NULL: in the "no code" case toString() would give an
        // empty text for both, but only a real string is valid.
        EXPECT_TRUE(row->value("template_name").isValid());
    }
}

TEST_F(GeneratedDocumentRepositoryTest, EmployeeNameOfTheRow) {
    // The missing first name leaves its separators in place, so the expected text further down has
    // two spaces between last and middle name.
    const qint64 named =
        exec(QStringLiteral("INSERT INTO employees (last_name, first_name, middle_name) VALUES (?, ?, ?)"),
             {QStringLiteral("Петров"), QVariant(), QStringLiteral("Петрович")});
    const qint64 deleted = exec(QStringLiteral("INSERT INTO employees (last_name) VALUES ('Удалённый')"));
    const qint64 with_name = add(named, QVariant(), QVariant(), QStringLiteral("2024-01-02T00:00:00"));
    const qint64 of_deleted = add(deleted, QVariant(), QVariant(), QStringLiteral("2024-01-01T00:00:00"));
    // The employee goes only after its document was stored. The document must outlive it, keep the
    // old employee_id and show an empty name rather than vanish from the list.
    exec(QStringLiteral("DELETE FROM employees WHERE id = ?"), {deleted});
    const qint64 without = add(QVariant(), QVariant(), QVariant(), QStringLiteral("2023-01-01T00:00:00"));

    // The three dates descend in creation order, which fixes the row indexes used below: 0 named,
    // 1 deleted employee, 2 no employee.
    const RecordList rows = repo.get_by_context();
    ASSERT_EQ(ids_of(rows), (QList<qint64>{with_name, of_deleted, without}));
    EXPECT_EQ(rows[0].value("employee_name").toString(), QStringLiteral("Петров  Петрович"));
    EXPECT_EQ(rows[1].value("employee_name"), QVariant(QString()));
    EXPECT_TRUE(rows[1].value("employee_name").isValid());
    EXPECT_EQ(rows[1].value("employee_id").toLongLong(), deleted);
    EXPECT_EQ(rows[2].value("employee_name"), QVariant(QString()));
    // Guards the shape of a row: a column added to or dropped from the query changes this count.
    EXPECT_EQ(rows[0].keys().size(), 11);
}

TEST_F(GeneratedDocumentRepositoryTest, ContextReadsNewestFirst) {
    // Insertion order and dates disagree on purpose. This row has the lowest id but shares the
    // latest date with the third one, so sorting by id alone or by date alone would not give the
    // expected lists.
    const qint64 late_low_id = add(1, 10, 100, QStringLiteral("2024-05-01T00:00:00"));
    const qint64 early = add(1, 10, 101, QStringLiteral("2024-01-01T00:00:00"));
    const qint64 tie_high_id = add(1, 20, 102, QStringLiteral("2024-05-01T00:00:00"));
    const qint64 other_employee = add(2, 10, 100, QStringLiteral("2024-03-01T00:00:00"));
    const qint64 no_context = add(QVariant(), QVariant(), QVariant(), QStringLiteral("2024-04-01T00:00:00"));

    struct Case {
        const char *name;
        std::optional<qint64> employee;
        std::optional<qint64> employer;
        std::optional<qint64> employment;
        QList<qint64> expected;
    };
    // Filters combine with AND and nullopt switches one off. Employee 1 with employer 10 and
    // employment 100 leaves a single row, while employee 2 with employer 20 matches none, though
    // each value occurs by itself. In the whole history the two May rows lead, higher id first.
    const Case cases[] = {
        {"whole history",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {tie_high_id, late_low_id, no_context, other_employee, early}},
        {"employee", 1, std::nullopt, std::nullopt, {tie_high_id, late_low_id, early}},
        {"employer", std::nullopt, 10, std::nullopt, {late_low_id, other_employee, early}},
        {"employment", std::nullopt, std::nullopt, 100, {late_low_id, other_employee}},
        {"all three", 1, 10, 100, {late_low_id}},
        {"no match", 2, 20, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids_of(repo.get_by_context(c.employee, c.employer, c.employment)), c.expected);
    }
    // The shortcuts must agree with the matching single-filter cases above, order included.
    EXPECT_EQ(ids_of(repo.get_by_employee(1)), (QList<qint64>{tie_high_id, late_low_id, early}));
    EXPECT_EQ(ids_of(repo.get_by_employer(10)), (QList<qint64>{late_low_id, other_employee, early}));
}

TEST_F(GeneratedDocumentRepositoryTest, LatestByExactFilePath) {
    const QString path = QStringLiteral("exports/Иванов/card.docx");
    add(1, QVariant(), QVariant(), QStringLiteral("2024-01-01T00:00:00"), QStringLiteral("employee_card"), path);
    const qint64 newest =
        add(1, QVariant(), QVariant(), QStringLiteral("2024-02-01T00:00:00"), QStringLiteral("employee_card"), path);
    // This row is the newest of all, but its path is one character longer. A prefix or pattern
    // match would return it instead of the February row.
    add(1, QVariant(), QVariant(), QStringLiteral("2025-01-01T00:00:00"), QStringLiteral("employee_card"),
        path + QStringLiteral("x"));

    EXPECT_EQ(repo.get_latest_by_file_path(path)->value("id").toLongLong(), newest);
    // Differs from the stored path only in the case of one Cyrillic letter, and must not match;
    // neither may the bare folder below.
    EXPECT_FALSE(repo.get_latest_by_file_path(QStringLiteral("exports/иванов/card.docx")));
    EXPECT_FALSE(repo.get_latest_by_file_path(QStringLiteral("exports/Иванов")));

    const Record row = *repo.get_latest_by_file_path(path);
    EXPECT_EQ(row.value("status").toString(), QStringLiteral("generated"));
    EXPECT_EQ(row.value("document_type").toString(), QStringLiteral("Карточка"));
    // The NULL written for the employer reads back as an invalid QVariant, not as 0.
    EXPECT_FALSE(row.value("employer_id").isValid());
}

} // namespace
