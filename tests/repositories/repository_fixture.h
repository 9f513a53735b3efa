#pragma once

#include "database/connection.h"
#include "database/init_db.h"
#include "database/sqlite_db.h"
#include "services/time_utils.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QVariantMap>

// A fresh database in the sandbox's working data folder for every test.
class RepositoryFixture : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        initialize_database();
    }

    // Pins the clock to 2024-03-07T10:00:00 plus the given seconds.
    static void pin_clock(int seconds) {
        const QDateTime at = QDateTime(QDate(2024, 3, 7), QTime(10, 0, 0)).addSecs(seconds);
        set_clock_for_tests([at] { return at; });
    }

    // Runs one statement on a connection without foreign keys: sets up states that the
    // repositories' own connections would refuse (a row whose referenced row is gone).
    static void exec_unchecked(const QString &sql, const QVariantList &params = {}) {
        SqliteConnection db = SqliteConnection::open(get_live_database_path());
        db.execute(sql, params);
    }

    static QVariant scalar(const QString &sql, const QVariantList &params = {}) {
        SqliteConnection db = get_connection();
        return db.scalar(sql, params);
    }

    // Points the live database into a folder that does not exist: any connection fails.
    void make_database_unreachable() {
        set_env("STAVLEN_DB_PATH", sandbox() + QStringLiteral("/missing/folder/db.sqlite"));
    }
};

// NULL as the repositories read it back.
inline const QVariant kNull;
