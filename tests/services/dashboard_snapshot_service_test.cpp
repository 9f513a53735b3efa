#include "services/dashboard_snapshot_service.h"

#include "services/registry_test_support.h"

#include <gtest/gtest.h>

namespace {

QList<qint64> ids_of(const RecordList &rows) {
    QList<qint64> ids;
    for (const QVariantMap &row : rows)
        ids.append(row.value(QStringLiteral("id")).toLongLong());
    return ids;
}

QList<QPair<QString, QString>> warnings_of(const DashboardSnapshot &snapshot) {
    QList<QPair<QString, QString>> list;
    for (const DashboardWarning &warning : snapshot.warnings)
        list.append({warning.category, warning.message});
    return list;
}

QVariantMap deadline(const QString &date, const QString &status = QStringLiteral("активно"),
                     const QString &priority = QStringLiteral("низкий")) {
    return {{QStringLiteral("deadline_type"), QStringLiteral("Паспорт")},
            {QStringLiteral("expiration_date"), date},
            {QStringLiteral("status"), status},
            {QStringLiteral("priority"), priority}};
}

} // namespace

class DashboardSnapshotTest : public RegistryDatabaseTest {
protected:
    DashboardSnapshotService service;
};

TEST_F(DashboardSnapshotTest, EmptyDatabase) {
    const DashboardSnapshot snapshot = service.get_dashboard_snapshot();
    const QVariantMap summary = snapshot.summary.to_record();
    for (auto it = summary.constBegin(); it != summary.constEnd(); ++it) {
        if (it.key() == QStringLiteral("last_successful_backup"))
            EXPECT_EQ(it.value().toString(), QString());
        else
            EXPECT_EQ(it.value().toInt(), 0) << it.key().toStdString();
    }
    const QVariantMap migration = snapshot.migration_summary.to_record();
    EXPECT_EQ(migration.size(), 9);
    for (auto it = migration.constBegin(); it != migration.constEnd(); ++it)
        EXPECT_EQ(it.value().toInt(), 0) << it.key().toStdString();
    EXPECT_TRUE(snapshot.overdue_deadlines.isEmpty());
    EXPECT_TRUE(snapshot.upcoming_deadlines.isEmpty());
    EXPECT_TRUE(snapshot.recent_documents.isEmpty());
    EXPECT_TRUE(snapshot.recent_employees.isEmpty());
    EXPECT_TRUE(snapshot.recent_employments.isEmpty());
    EXPECT_TRUE(snapshot.warnings.isEmpty());
    EXPECT_EQ(snapshot.to_record().size(), 9);
}

// Four working employees and an archived one, with employment records, checks, deadlines
// and documents that together meet the counting rules.
class DashboardFixtureTest : public DashboardSnapshotTest {
protected:
    void SetUp() override {
        DashboardSnapshotTest::SetUp();
        const qint64 alpha = add_employer(QStringLiteral("ООО Альфа"));
        const qint64 store = add_location(QStringLiteral("Склад"));

        // No patent number: a patent warning; INN checked; no patent or RKL check.
        patent_holder = add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Патентов")},
                                                        {QStringLiteral("first_name"), QStringLiteral("Павел")},
                                                        {QStringLiteral("legal_status"), QStringLiteral("Патент")},
                                                        {QStringLiteral("inn"), QStringLiteral("7707083893")}}));
        add_check(patent_holder, FIELD_INN, STATUS_CONFIRMED, {{"result_code", QStringLiteral("inn_local_confirmed")}});
        holder_job = add_employment(patent_holder, {{QStringLiteral("employer_id"), alpha},
                                                    {QStringLiteral("location_id"), store},
                                                    {QStringLiteral("status"), QStringLiteral("активно")}});

        // "РВП" with a patent number on file, an INN without a check, no citizenship, and an
        // active employment without a location.
        rvp = add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Рвпшников")},
                                              {QStringLiteral("first_name"), QStringLiteral("Роман")},
                                              {QStringLiteral("legal_status"), QStringLiteral("РВП")},
                                              {QStringLiteral("patent_number"), QStringLiteral("123")},
                                              {QStringLiteral("inn"), QStringLiteral("7736050003")},
                                              {QStringLiteral("citizenship"), QString()},
                                              {QStringLiteral("status"), QStringLiteral("active")}}));
        rvp_job = add_employment(rvp, {{QStringLiteral("employer_id"), alpha},
                                       {QStringLiteral("status"), QStringLiteral(" Активно ")}});

        // Patent and RKL checked 40 days ago (stale), patent expiring in 20 days.
        stale = add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Старов")},
                                                {QStringLiteral("legal_status"), QStringLiteral("Патент")},
                                                {QStringLiteral("patent_number"), QStringLiteral("9")},
                                                {QStringLiteral("patent_expiry_date"), in_days(20)},
                                                {QStringLiteral("inn"), QStringLiteral("7707083893")},
                                                {QStringLiteral("status"), QStringLiteral("Активен")}}));
        add_check(stale, FIELD_INN, STATUS_CONFIRMED, {{"result_code", QStringLiteral("inn_local_confirmed")}},
                  QStringLiteral("2020-01-01T10:00:00"));
        add_check(stale, FIELD_PATENT_NUMBER, STATUS_CONFIRMED, {{"result_code", QStringLiteral("patent_valid")}},
                  QStringLiteral("2024-01-27T10:00:00"));
        add_check(stale, FIELD_RKL_CHECK, STATUS_NOT_FOUND, {{"result_code", QStringLiteral("rkl_not_found")}},
                  QStringLiteral("2024-01-27T10:00:00"));
        stale_job = add_employment(stale, {{QStringLiteral("status"), QStringLiteral("прекращено")}});

        archived = add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Архивов")},
                                                   {QStringLiteral("legal_status"), QStringLiteral("Патент")},
                                                   {QStringLiteral("status"), QStringLiteral("Архив")}}));
        add_employment(archived, {{QStringLiteral("status"), QStringLiteral("активно")}});
        add_deadline(archived, deadline(in_days(-3), QStringLiteral("истек")));

        nameless = add_employee({});

        // Deadlines of the patent holder at the thresholds; the dashboard works out status and
        // priority from the date, whatever was stored.
        yesterday = add_deadline(patent_holder, deadline(in_days(-1)));
        QVariantMap due_today = deadline(in_days(0));
        due_today.insert(QStringLiteral("employment_record_id"), holder_job);
        today_id = add_deadline(patent_holder, due_today);
        week = add_deadline(patent_holder, deadline(in_days(7)));
        eight_a = add_deadline(patent_holder, deadline(in_days(8)));
        fifteen = add_deadline(patent_holder, deadline(in_days(15)));
        eight_b = add_deadline(patent_holder, deadline(in_days(8)));
        add_deadline(patent_holder, deadline(in_days(16), QStringLiteral("истек"), QStringLiteral("критический")));
        add_deadline(patent_holder, deadline(in_days(31)));
        // Completed, whatever its date; and a manual row without a date in foreign words.
        add_deadline(rvp, deadline(in_days(-5), QStringLiteral("completed")));
        add_deadline(rvp, deadline(in_days(2), QStringLiteral("Исполнено")));
        no_date = add_deadline(rvp, deadline(QStringLiteral("нет"), QStringLiteral("active"), QStringLiteral("high")));
        // A deadline whose employee row is gone still counts.
        orphan = add_deadline(0, deadline(in_days(-2), QStringLiteral("истек")));
        execute(QStringLiteral("UPDATE deadlines SET employee_id = NULL WHERE id = ?"), {orphan});

        for (int i = 0; i < 6; ++i)
            execute(QStringLiteral("INSERT INTO generated_documents (document_type, employee_id, employer_id,"
                                   " generated_at, file_path) VALUES (?, ?, ?, ?, ?)"),
                    {QStringLiteral("Документ %1").arg(i), i == 5 ? archived : patent_holder, alpha,
                     QStringLiteral("2024-03-0%1T10:00:00").arg(i + 1), QStringLiteral("doc%1.docx").arg(i)});
        execute(QStringLiteral("UPDATE employment_records SET updated_at = ? WHERE id = ?"),
                {QStringLiteral("2024-03-08T00:00:00"), holder_job});
        execute(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"),
                {QStringLiteral("backup_last_success_at"), QStringLiteral("2024-03-01T09:00:00")});
    }

    qint64 patent_holder = 0, holder_job = 0, rvp = 0, rvp_job = 0, stale = 0, stale_job = 0, archived = 0,
           nameless = 0;
    qint64 yesterday = 0, today_id = 0, week = 0, eight_a = 0, eight_b = 0, fifteen = 0, no_date = 0, orphan = 0;
};

TEST_F(DashboardFixtureTest, KeyFigures) {
    const DashboardSummary summary = service.get_dashboard_snapshot().summary;
    EXPECT_EQ(summary.employees_total, 4);
    EXPECT_EQ(summary.employees_active, 3); // "Активный", "active", "Активен"; no status is not active
    EXPECT_EQ(summary.employments_active, 2);
    EXPECT_EQ(summary.deadlines_overdue, 3); // yesterday, the orphan, and the one stored "истек" for day 16? no:
}
