/*
 * Checks the storage and querying of employee attachments against a database set up anew by the
 * fixture for each test. Rows go in through the repository's create, or by plain SQL where many
 * are needed, and are compared by id. The rules under test are the list order, the choice of the
 * latest attachment of a type, and the per-employee counts. Several rows exist merely as decoys
 * that would surface if a filter on employee or type were dropped.
 */
#include "repositories/attachment_repository.h"

#include "database/connection.h"
#include "database/init_db.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace {

class AttachmentRepositoryTest : public SandboxTest {
  protected:
    // The base class prepares the sandbox first; the tables must then exist before a test inserts
    // its first employee.
    void SetUp() override {
        SandboxTest::SetUp();
        initialize_database();
    }

    // The value returned by execute for the INSERT serves as the new employee's id.
    static qint64 add_employee() {
        SqliteConnection db = get_connection();
        return db.execute(QStringLiteral("INSERT INTO employees (last_name) VALUES ('Иванов')"));
    }

    // Tests vary type, time and primary mark; the names have defaults. The path is derived from
    // the id and the stored name: employee 7 gives attachments/7/20240101_file.pdf.
    qint64 add(qint64 employee_id, const QString &type, const QString &added_at, int primary = 0,
               const QVariant &file_name = QStringLiteral("20240101_file.pdf"),
               const QVariant &original = QStringLiteral("file.pdf")) const {
        return repo.create(
            {{"employee_id", employee_id},
             {"attachment_type", type},
             {"file_name", file_name},
             {"original_file_name", original},
             {"file_path", QStringLiteral("attachments/%1/%2").arg(employee_id).arg(file_name.toString())},
             {"mime_type", QStringLiteral("application/pdf")},
             {"added_at", added_at},
             {"is_primary_photo", primary}});
    }

    static QList<qint64> ids_of(const RecordList &rows) {
        QList<qint64> ids;
        for (const Record &r : rows)
            ids.append(r.value("id").toLongLong());
        return ids;
    }

    AttachmentRepository repo;
};

TEST_F(AttachmentRepositoryTest, EmployeeListPutsThePrimaryPhotoFirst) {
    const qint64 e = add_employee();
    const qint64 other = add_employee();
    const qint64 photo = add(e, QStringLiteral("photo"), QStringLiteral("2024-01-01T00:00:00"), 1);
    const qint64 newest = add(e, QStringLiteral("passport"), QStringLiteral("2024-06-01T00:00:00"));
    const qint64 tie_low = add(e, QStringLiteral("patent"), QStringLiteral("2024-03-01T00:00:00"));
    const qint64 tie_high = add(e, QStringLiteral("other"), QStringLiteral("2024-03-01T00:00:00"));
    add(other, QStringLiteral("photo"), QStringLiteral("2025-01-01T00:00:00"), 1);

    // The primary photo leads although it is the oldest. The rest go from newest to oldest, and at
    // equal times the higher id comes first.
    EXPECT_EQ(ids_of(repo.get_by_employee(e)), (QList<qint64>{photo, newest, tie_high, tie_low}));

    repo.clear_primary_photo(e);
    // Without its mark the photo sorts by date like the others and drops to the end.
    EXPECT_EQ(ids_of(repo.get_by_employee(e)), (QList<qint64>{newest, tie_high, tie_low, photo}));
    // Clearing is limited to one employee: the other's photo is still primary.
    EXPECT_EQ(repo.get_by_employee(other).value(0).value("is_primary_photo").toLongLong(), 1);
}

TEST_F(AttachmentRepositoryTest, CreateStoresTheRecordAndDefaultsThePrimaryMark) {
    const qint64 e = add_employee();
    // Leaves out the primary mark and passes a key that is no column, so create must supply 0 for
    // the one and skip the other.
    const qint64 id = repo.create({{"employee_id", e},
                                   {"attachment_type", QStringLiteral("inn_document")},
                                   {"file_name", QStringLiteral("x.pdf")},
                                   {"comment", QString()},
                                   {"obtained_at", QStringLiteral("2024-02-02")},
                                   {"ignored_key", QStringLiteral("?")}});
    const std::optional<Record> row = repo.get_by_id(id);
    ASSERT_TRUE(row);
    // The row has all 13 columns, though just five of the six keys passed were stored.
    EXPECT_EQ(row->keys().size(), 13);
    EXPECT_EQ(row->value("is_primary_photo").toLongLong(), 0);
    EXPECT_EQ(row->value("obtained_at").toString(), QStringLiteral("2024-02-02"));
    // A valid value means the column is not NULL. A comment given as a null QString is stored as
    // text, while the omitted mime_type reads back as NULL.
    EXPECT_TRUE(row->value("comment").isValid()); // "" stays text
    EXPECT_FALSE(row->value("mime_type").isValid());

    EXPECT_FALSE(repo.get_by_id(9999));
    // Deleting an id that does not exist must pass without an error.
    repo.delete_record(9999);
    repo.delete_record(id);
    EXPECT_FALSE(repo.get_by_id(id));
}

TEST_F(AttachmentRepositoryTest, LatestOfTypeByFileName) {
    const qint64 e = add_employee();
    const qint64 other = add_employee();
    // Can be found by its stored name or by the original one, scan.pdf, but loses to the next row
    // when no name is given.
    const qint64 older = add(e, QStringLiteral("patent_evidence"), QStringLiteral("2024-01-01T00:00:00"), 0,
                             QStringLiteral("20240101_scan.pdf"), QStringLiteral("scan.pdf"));
    const qint64 newer = add(e, QStringLiteral("patent_evidence"), QStringLiteral("2024-02-01T00:00:00"), 0,
                             QStringLiteral("20240201_check.pdf"), QStringLiteral("check.pdf"));
    add(e, QStringLiteral("rkl_evidence"), QStringLiteral("2024-02-01T00:00:00"));
    add(e, QStringLiteral("rkl_evidence"), QStringLiteral("2024-01-01T00:00:00"));
    // This row and the next are later and named scan.pdf, but have another type or another
    // employee. Either would win if its filter were missing.
    add(e, QStringLiteral("patent"), QStringLiteral("2025-01-01T00:00:00"), 0, QStringLiteral("scan.pdf"));
    add(other, QStringLiteral("patent_evidence"), QStringLiteral("2025-01-01T00:00:00"), 0, QStringLiteral("scan.pdf"));
    // Shares its time with the first rkl_evidence row but has a higher id, so it decides the tie.
    const qint64 later_tie = add(e, QStringLiteral("rkl_evidence"), QStringLiteral("2024-02-01T00:00:00"));

    struct Case {
        const char *name;
        QString type;
        QString file_name;
        std::optional<qint64> expected;
    };
    // A name narrows the search after trimming, and one of spaces alone counts as none. Matching
    // is case-sensitive, so "SCAN.pdf" finds nothing.
    const Case cases[] = {
        {"no name", QStringLiteral("patent_evidence"), {}, newer},
        {"blank name means none", QStringLiteral("patent_evidence"), QStringLiteral("   "), newer},
        {"chosen file name", QStringLiteral("patent_evidence"), QStringLiteral("scan.pdf"), older},
        {"stored name trimmed", QStringLiteral("patent_evidence"), QStringLiteral("  20240101_scan.pdf\t"), older},
        {"no match", QStringLiteral("patent_evidence"), QStringLiteral("SCAN.pdf"), std::nullopt},
        {"equal time, highest id", QStringLiteral("rkl_evidence"), {}, later_tie},
        {"unknown type", QStringLiteral("medical_book"), {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Record> found = repo.find_latest_by_employee_and_type(e, c.type, c.file_name);
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_EQ(found->value("id").toLongLong(), *c.expected);
        }
    }
}

TEST_F(AttachmentRepositoryTest, SummaryCountsPerEmployee) {
    EXPECT_TRUE(repo.get_summary_for_employee_ids({}).isEmpty());
    const qint64 e = add_employee();
    const qint64 without = add_employee();
    const qint64 photos = add_employee();
    add(e, QStringLiteral("patent"), QStringLiteral("2024-01-01T00:00:00"));
    add(e, QStringLiteral("patent_evidence"), QStringLiteral("2024-01-01T00:00:00"));
    add(e, QStringLiteral("rkl_evidence"), QStringLiteral("2024-01-01T00:00:00"));
    add(e, QStringLiteral("passport"), QStringLiteral("2024-01-01T00:00:00"));
    add(photos, QStringLiteral("photo"), QStringLiteral("2024-01-01T00:00:00"), 1);
    add(photos, QStringLiteral("photo"), QStringLiteral("2024-01-02T00:00:00"), 0);

    // Employee e is listed twice and must not be counted twice; one without attachments is absent
    // from the result instead of having zeros.
    const auto summary = repo.get_summary_for_employee_ids({without, e, photos, e});
    EXPECT_EQ(summary.keys(), (QList<qint64>{e, photos}));
    // Total, primary photo, patent and rkl counts. Both patent and patent_evidence fall into the
    // third; the passport adds to the total alone.
    EXPECT_EQ(summary.value(e), (AttachmentSummary{4, 0, 2, 1}));
    // Two photos, but the second number is 1 because one of them is primary.
    EXPECT_EQ(summary.value(photos), (AttachmentSummary{2, 1, 0, 0}));
}

TEST_F(AttachmentRepositoryTest, SummaryOverSeveralChunksEqualsOneStatement) {
    QList<qint64> employees;
    {
        SqliteConnection db = get_connection();
        // One transaction spares a separate commit for each of the thousands of inserts. The block
        // ends before the repository reads.
        SqliteTransaction tx(db);
        const QStringList types{QStringLiteral("photo"), QStringLiteral("patent"), QStringLiteral("rkl_evidence")};
        for (int i = 0; i < 1200; ++i) {
            const qint64 e = db.execute(QStringLiteral("INSERT INTO employees (last_name) VALUES ('Ф')"));
            // Prepending puts the ids in descending order, so the result cannot depend on a sorted
            // list.
            employees.prepend(e);
            // Gives 0 to 4 attachments in turn, the first being a primary photo.
            for (int n = 0; n < i % 5; ++n)
                db.execute(QStringLiteral("INSERT INTO attachments (employee_id, attachment_type, is_primary_photo)"
                                          " VALUES (?, ?, ?)"),
                           {e, types[n % 3], n == 0 ? 1 : 0});
        }
        tx.commit();
    }
    const auto whole = repo.get_summary_for_employee_ids(employees);
    // The same list read in parts of 500 and merged.
    QMap<qint64, AttachmentSummary> chunked;
    // The parts hold 500, 500 and 200 ids, as mid stops at the end. No id is in two parts, so
    // merging overwrites nothing.
    for (qsizetype i = 0; i < employees.size(); i += 500)
        chunked.insert(repo.get_summary_for_employee_ids(employees.mid(i, 500)));
    // One employee in five has no attachments and is left out: 1200 - 240 = 960.
    EXPECT_EQ(whole.size(), 960);
    EXPECT_EQ(chunked, whole);
    // 1199 % 5 is 4, so the types are photo, patent, rkl_evidence and photo again, with the first
    // one primary.
    EXPECT_EQ(chunked.value(employees.first()), (AttachmentSummary{4, 1, 1, 1})); // i = 1199
}

} // namespace
