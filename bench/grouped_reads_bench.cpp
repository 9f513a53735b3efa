// Grouped reads that the registry and the dashboard run on every refresh: the current
// checks and the deadline and attachment counters of all employees at once.

#include "database/connection.h"
#include "database/init_db.h"
#include "repositories/attachment_repository.h"
#include "repositories/deadline_repository.h"
#include "repositories/field_verification_repository.h"

#include "bench_sandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>

namespace {

// Times four repository reads against a database that is filled once beforehand. The setup creates
// the schema, then inserts the employees with their checks, deadlines and attachments, and
// collects the new ids in a shared list. The benchmarks pass that list to the repositories and do
// not change it, so it has to be complete before the first of them runs. Each reports employees as
// its items, which makes the rates comparable.
constexpr int kEmployees = 5000;
// Applies to checks, deadlines and attachments separately: 5000 * 10 = 50,000 rows in each of the
// three tables. The row number also becomes the day of a January date, so it must stay at 31 or
// below.
constexpr int kRowsPerEmployee = 10;

// Appended to in insertion order by fill_database, which does not clear it first; a second call
// would add to the ids already there.
QList<qint64> g_employee_ids;

void fill_database() {
    const QStringList fields{QStringLiteral("inn"), QStringLiteral("patent_number"), QStringLiteral("rkl_check")};
    const QStringList statuses{QStringLiteral("активно"), QStringLiteral("истек"), QStringLiteral("исполнено")};
    const QStringList priorities{QStringLiteral("критический"), QStringLiteral("высокий"), QStringLiteral("средний"),
                                 QStringLiteral("низкий")};
    const QStringList types{QStringLiteral("photo"), QStringLiteral("passport"), QStringLiteral("patent"),
                            QStringLiteral("patent_evidence"), QStringLiteral("rkl_evidence")};
    // Encoded once before the loops, as the check rows all store the same details.
    const QString details = FieldVerificationRepository::encode_details(
        {{"result_code", QStringLiteral("confirmed")}, {"summary_text", QStringLiteral("Патент действителен")}});

    SqliteConnection db = get_connection();
    // One transaction spans all 155,000 inserts (31 per employee); without it SQLite would commit
    // each one separately, making the setup far slower.
    SqliteTransaction tx(db);
    for (int i = 0; i < kEmployees; ++i) {
        // The value returned for this insert is used as the employee's id in the three child
        // tables.
        const qint64 employee =
            db.execute(QStringLiteral("INSERT INTO employees (last_name, first_name, status) VALUES (?, ?, ?)"),
                       {QStringLiteral("Работник%1").arg(i), QStringLiteral("Имя"), QStringLiteral("Активный")});
        g_employee_ids.append(employee);
        for (int n = 0; n < kRowsPerEmployee; ++n) {
            // The last check of each field is current, the earlier ones are history.
            const bool current = n >= kRowsPerEmployee - fields.size();
            // Zero-padded to two digits so that the text sorts by date: n = 0 gives 2024-01-01, n
            // = 9 gives 2024-01-10.
            const QString stamp = QStringLiteral("2024-01-%1T10:00:00").arg(n + 1, 2, 10, QLatin1Char('0'));
            db.execute(
                QStringLiteral("INSERT INTO field_verifications (employee_id, field_name, field_value,"
                               " verification_status, verification_source, verification_result_text, verified_at,"
                               " details_json, is_current, created_at, updated_at)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {employee, fields[n % fields.size()], QString::number(100000 + i), QStringLiteral("подтверждено"),
                 QStringLiteral("ФНС"), QStringLiteral("Проверено"), stamp, details, current ? 1 : 0, stamp, stamp});
            // Three statuses and four priorities cycle at different lengths, so the pairs vary: of
            // ten rows, three are "истек" (n = 1, 4, 7) and only n = 0 is both "активно" and
            // "критический".
            db.execute(
                QStringLiteral("INSERT INTO deadlines (employee_id, deadline_type, source_field, expiration_date,"
                               " status, priority, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {employee, QStringLiteral("Патент"), QStringLiteral("patent_expiry_date"), QStringLiteral("2025-01-01"),
                 statuses[n % statuses.size()], priorities[n % priorities.size()], stamp, stamp});
            // Each of the five types occurs twice per employee; the one primary photo is n = 0,
            // whose type is "photo".
            db.execute(
                QStringLiteral("INSERT INTO attachments (employee_id, attachment_type, file_name, original_file_name,"
                               " file_path, added_at, is_primary_photo) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {employee, types[n % types.size()], QStringLiteral("f%1.pdf").arg(n), QStringLiteral("f.pdf"),
                 QStringLiteral("attachments/%1/f%2.pdf").arg(employee).arg(n), stamp, n == 0 ? 1 : 0});
        }
    }
    tx.commit();
}

void BM_CurrentChecksGrouped(benchmark::State &state) {
    const FieldVerificationRepository repo;
    for (auto _ : state) {
        auto grouped = repo.get_current_grouped_for_employee_ids(g_employee_ids);
        benchmark::DoNotOptimize(grouped);
    }
    // One iteration covers the whole list, so items per second means employees per second.
    state.SetItemsProcessed(state.iterations() * g_employee_ids.size());
}
// One statement with the whole list as a single parameter.
BENCHMARK(BM_CurrentChecksGrouped)->Unit(benchmark::kMillisecond);

void BM_CurrentChecksOneQueryPerEmployee(benchmark::State &state) {
    const FieldVerificationRepository repo;
    for (auto _ : state) {
        for (qint64 id : g_employee_ids) {
            auto map = repo.get_current_map_for_employee(id);
            benchmark::DoNotOptimize(map);
        }
    }
    state.SetItemsProcessed(state.iterations() * g_employee_ids.size());
}
// For comparison only: what a per-employee loop would cost.
BENCHMARK(BM_CurrentChecksOneQueryPerEmployee)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DeadlineSummary(benchmark::State &state) {
    const DeadlineRepository repo;
    for (auto _ : state) {
        // Declared inside the loop, so freeing the result is timed along with the read.
        auto summary = repo.get_summary_for_employee_ids(g_employee_ids);
        benchmark::DoNotOptimize(summary);
    }
    state.SetItemsProcessed(state.iterations() * g_employee_ids.size());
}
BENCHMARK(BM_DeadlineSummary)->Unit(benchmark::kMillisecond);

void BM_AttachmentSummary(benchmark::State &state) {
    const AttachmentRepository repo;
    for (auto _ : state) {
        auto summary = repo.get_summary_for_employee_ids(g_employee_ids);
        benchmark::DoNotOptimize(summary);
    }
    state.SetItemsProcessed(state.iterations() * g_employee_ids.size());
}
BENCHMARK(BM_AttachmentSummary)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // The sandbox path is not needed here, as fill_database gets its database through
    // get_connection. The schema must exist before the inserts.
    return run_benchmarks_in_sandbox(argc, argv, [](const QString &) {
        initialize_database();
        fill_database();
    });
}
