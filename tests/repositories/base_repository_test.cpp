/*
 * Checks that repository copies made by on_connection write and read inside the transaction of the
 * connection they are given, while the repositories they were copied from keep working on their
 * own. The fixture holds one unbound repository per table. Each test opens a connection and a
 * transaction, binds copies to it, then counts rows to see what survived.
 */
#include "repositories/base_repository.h"

#include "errors.h"

#include "repositories/payroll_adjustment_repository.h"
#include "repositories/payroll_fixture.h"
#include "repositories/shift_entry_repository.h"

namespace {

class BaseRepositoryTest : public PayrollFixture {
protected:
    // The table name is joined into the SQL because SQLite cannot bind a table name as a
    // parameter.
    static qint64 count(const QString &table) {
        return scalar(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
    }

    ShiftEntryRepository shifts;
    PayrollAdjustmentRepository adjustments;
};

TEST_F(BaseRepositoryTest, BoundCopiesShareTheCallersTransaction) {
    const qint64 kept = shifts.create({{"employee_id", worker}, {"shift_date", "2024-03-01"}});
    {
        SqliteConnection db = get_connection();
        // Declared after the connection, so it is destroyed first and rolls back while the
        // connection still exists.
        SqliteTransaction tx(db);
        const ShiftEntryRepository bound = on_connection(shifts, db);
        const qint64 id = bound.create({{"employee_id", worker}, {"shift_date", "2024-03-02"}});
        bound.update(kept, {{"employee_id", worker}, {"shift_date", "2024-02-01"}});
        on_connection(adjustments, db).create({{"employee_id", worker}, {"amount", 5.0}});
        // Reads on the bound copy see what the transaction wrote so far.
        ASSERT_TRUE(bound.get_by_id(id).has_value());
        EXPECT_EQ(bound.get_by_id(kept)->value("shift_date"), QVariant("2024-02-01"));
        EXPECT_EQ(bound.get_all().size(), 2);
        // Left without commit: everything goes back.
    }
    EXPECT_EQ(count("shift_entries"), 1);
    EXPECT_EQ(count("payroll_adjustments"), 0);
    EXPECT_EQ(shifts.get_by_id(kept)->value("shift_date"), QVariant("2024-03-01"));

    SqliteConnection db = get_connection();
    SqliteTransaction tx(db);
    const qint64 id = on_connection(shifts, db).create({{"employee_id", other_worker}});
    on_connection(adjustments, db).create({{"employee_id", other_worker}, {"amount", 7.0}});
    // Without this call leaving the scope would undo both inserts, and the unbound reads below
    // would not find them.
    tx.commit();
    EXPECT_TRUE(shifts.get_by_id(id).has_value());
    EXPECT_EQ(count("payroll_adjustments"), 1);
}

TEST_F(BaseRepositoryTest, BoundFailureLeavesTheTransactionToTheCaller) {
    SqliteConnection db = get_connection();
    SqliteTransaction tx(db);
    const ShiftEntryRepository bound = on_connection(shifts, db);
    bound.create({{"employee_id", worker}});
    // A foreign key the engine refuses: the statement fails, the earlier write stays pending.
    EXPECT_THROW(bound.create({{"employee_id", 999999}}), DatabaseIntegrityError);
    // One row: the refused insert added nothing and did not take the earlier one with it.
    EXPECT_EQ(bound.get_all().size(), 1);
    tx.commit();
    EXPECT_EQ(count("shift_entries"), 1);
    // The original keeps its own road.
    shifts.create({{"employee_id", worker}});
    EXPECT_EQ(count("shift_entries"), 2);
}

} // namespace
