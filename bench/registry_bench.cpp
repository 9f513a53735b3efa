// The register, the problem list, the dashboard and the full deadline regeneration over
// 5,000 employees, each beside a plain SQL read of the same source rows, and beside the
// floor: the sqlite3 command-line shell reading and printing every row these services
// read, timed as a process. Compare the figures of one run only; on a shared machine run
// it with --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true and read
// the medians.

#include "database/connection.h"
#include "database/init_db.h"
#include "repositories/field_verification_repository.h"
#include "repositories/registry_snapshot_reader.h"
#include "services/dashboard_snapshot_service.h"
#include "services/deadline_service.h"
#include "services/employee_registry_service.h"
#include "services/field_verification_service_constants.h"
#include "services/time_utils.h"

#include "bench_sandbox.h"
#include "employee_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kEmployees = 5000;

QList<qint64> g_employee_ids;
QString g_shell_command;

// What the registry, the dashboard and the regeneration read, as whole tables.
const char kShellQueries[] = "SELECT * FROM employees;\n"
                             "SELECT * FROM employment_records;\n"
                             "SELECT * FROM field_verifications WHERE is_current = 1;\n"
                             "SELECT * FROM deadlines;\n"
                             "SELECT * FROM attachments;\n"
                             "SELECT * FROM employers;\n"
                             "SELECT * FROM locations;\n";

// Single-quoted for the shell.
QString shell_quoted(const QString &text) {
    return u'\'' + QString(text).replace(QStringLiteral("'"), QStringLiteral("'\\''")) + u'\'';
}

void prepare_shell_floor(const QString &sandbox) {
    const QString queries = sandbox + QStringLiteral("/queries.sql");
    QFile file(queries);
    if (!file.open(QIODevice::WriteOnly) || file.write(kShellQueries) < 0)
        throw std::runtime_error("cannot write queries.sql");
    file.close();
    g_shell_command = QStringLiteral("sqlite3 ") + shell_quoted(get_live_database_path()) + QStringLiteral(" < ") +
                      shell_quoted(queries) + QStringLiteral(" > /dev/null");
}

void fill_database() { fill_employee_fixture(kEmployees, &g_employee_ids); }

// The source rows of one registry build, read with plain SQL on one connection: all
// employees, all employment records with their names, the current checks, the deadline
// and attachment counters and all generated deadlines.
void read_registry_sources(SqliteConnection &db) {
    RecordList employees = db.query(QStringLiteral("SELECT * FROM employees"));
    RecordList employments = db.query(
        QStringLiteral("SELECT r.*, m.short_name AS employer_name, l.name AS location_name FROM employment_records r"
                       " LEFT JOIN employers m ON m.id = r.employer_id LEFT JOIN locations l ON l.id = r.location_id"));
    RecordList checks = db.query(QStringLiteral("SELECT * FROM field_verifications WHERE is_current = 1"));
    RecordList deadline_counts = db.query(QStringLiteral(
        "SELECT employee_id, SUM(CASE WHEN status = 'истек' THEN 1 ELSE 0 END) AS overdue_count,"
        " SUM(CASE WHEN status = 'активно' AND priority = 'критический' THEN 1 ELSE 0 END) AS critical_count"
        " FROM deadlines GROUP BY employee_id"));
    RecordList attachment_counts = db.query(
        QStringLiteral("SELECT employee_id, COUNT(*) AS attachments_count, SUM(is_primary_photo) AS primary_photo_count"
                       " FROM attachments GROUP BY employee_id"));
    RecordList generated =
        db.query(QStringLiteral("SELECT * FROM deadlines WHERE source_field IS NOT NULL AND source_field <> ''"));
    benchmark::DoNotOptimize(employees);
    benchmark::DoNotOptimize(employments);
    benchmark::DoNotOptimize(checks);
    benchmark::DoNotOptimize(deadline_counts);
    benchmark::DoNotOptimize(attachment_counts);
    benchmark::DoNotOptimize(generated);
}

// The floor: the sqlite3 shell started, reading every row above and printing it.
void BM_SqliteShellFloor(benchmark::State &state) {
    const QByteArray command = g_shell_command.toLocal8Bit();
    for (auto _ : state) {
        if (std::system(command.constData()) != 0) {
            state.SkipWithError("the sqlite3 shell failed");
            break;
        }
    }
}
BENCHMARK(BM_SqliteShellFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainReadRegistrySources(benchmark::State &state) {
    for (auto _ : state) {
        SqliteConnection db = get_connection();
        read_registry_sources(db);
    }
}
BENCHMARK(BM_PlainReadRegistrySources)->Unit(benchmark::kMillisecond)->UseRealTime();

// The snapshot the register and the dashboard are built from, read as the screens read it
// (beside each other, on connections and threads of their own) and read on one connection
// in order, as a caller's transaction reads it: what the threads buy.
RegistrySnapshotOptions register_and_dashboard_options() {
    RegistrySnapshotOptions options;
    options.dashboard = true;
    options.generated_deadlines = true;
    return options;
}

void BM_SnapshotReadBesideEachOther(benchmark::State &state) {
    const RegistrySnapshotReader reader;
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.read(register_and_dashboard_options()));
}
BENCHMARK(BM_SnapshotReadBesideEachOther)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SnapshotReadOnOneConnection(benchmark::State &state) {
    const RegistrySnapshotReader reader;
    for (auto _ : state) {
        SqliteConnection db = get_connection();
        benchmark::DoNotOptimize(on_connection(reader, db).read(register_and_dashboard_options()));
    }
}
BENCHMARK(BM_SnapshotReadOnOneConnection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RegistryRows(benchmark::State &state) {
    const EmployeeRegistryService service;
    for (auto _ : state) {
        QList<RegistryRow> rows = service.get_registry_rows();
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_RegistryRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the employees screen does on a refresh: the rows, then the problem rows made of them.
void BM_RegistryAndProblemRows(benchmark::State &state) {
    const EmployeeRegistryService service;
    for (auto _ : state) {
        QList<RegistryRow> rows = service.get_registry_rows();
        QList<ProblemRow> problems = service.get_problem_rows(rows);
        benchmark::DoNotOptimize(problems);
    }
}
BENCHMARK(BM_RegistryAndProblemRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProblemRowsFromRows(benchmark::State &state) {
    const EmployeeRegistryService service;
    const QList<RegistryRow> rows = service.get_registry_rows();
    for (auto _ : state) {
        QList<ProblemRow> problems = service.get_problem_rows(rows);
        benchmark::DoNotOptimize(problems);
    }
}
BENCHMARK(BM_ProblemRowsFromRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The dashboard's own five reads beside the registry's sources and the current checks again.
void BM_PlainReadDashboardSources(benchmark::State &state) {
    for (auto _ : state) {
        SqliteConnection db = get_connection();
        RecordList employees = db.query(QStringLiteral(
            "SELECT id, last_name, first_name, middle_name, citizenship, birth_date, passport_series,"
            " passport_number, passport_issue_date, legal_status, patent_series, patent_number, patent_expiry_date,"
            " inn, status FROM employees ORDER BY id DESC"));
        RecordList employments = db.query(QStringLiteral(
            "SELECT r.id, r.employee_id, r.employer_id, r.location_id, r.position, r.status, r.hire_date,"
            " r.created_at, r.updated_at, e.last_name, e.status AS employee_status, m.short_name"
            " FROM employment_records r LEFT JOIN employees e ON e.id = r.employee_id"
            " LEFT JOIN employers m ON m.id = r.employer_id ORDER BY r.updated_at DESC, r.id DESC"));
        RecordList deadlines = db.query(QStringLiteral(
            "SELECT d.id, d.employee_id, d.employment_record_id, d.deadline_type, d.expiration_date, d.status,"
            " d.priority, d.comment, e.last_name, e.status AS employee_status, m.short_name FROM deadlines d"
            " LEFT JOIN employees e ON e.id = d.employee_id"
            " LEFT JOIN employment_records r ON r.id = d.employment_record_id"
            " LEFT JOIN employers m ON m.id = r.employer_id ORDER BY d.expiration_date, d.id DESC"));
        RecordList documents =
            db.query(QStringLiteral("SELECT * FROM generated_documents ORDER BY generated_at DESC, id DESC LIMIT 5"));
        QVariant total = db.scalar(QStringLiteral("SELECT COUNT(*) FROM generated_documents"));
        RecordList checks = db.query(QStringLiteral("SELECT * FROM field_verifications WHERE is_current = 1"));
        read_registry_sources(db);
        benchmark::DoNotOptimize(employees);
        benchmark::DoNotOptimize(employments);
        benchmark::DoNotOptimize(deadlines);
        benchmark::DoNotOptimize(documents);
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(checks);
    }
}
BENCHMARK(BM_PlainReadDashboardSources)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DashboardSnapshot(benchmark::State &state) {
    const DashboardSnapshotService service;
    for (auto _ : state) {
        DashboardSnapshot snapshot = service.get_dashboard_snapshot();
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_DashboardSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();

// The regeneration's reads (its employee query, the employment records, the generated rows)
// beside the registry's sources.
void BM_PlainReadRegenerationSources(benchmark::State &state) {
    for (auto _ : state) {
        SqliteConnection db = get_connection();
        RecordList employees = db.query(QStringLiteral(
            "SELECT id, last_name, first_name, middle_name, status, passport_expiry_date, visa_expiry_date,"
            " migration_registration_expiry, patent_expiry_date, rvp_expiry_date, vnzh_expiry_date,"
            " medical_book_expiry, insurance_expiry_date FROM employees ORDER BY id"));
        RecordList employments = db.query(QStringLiteral("SELECT * FROM employment_records"));
        RecordList generated =
            db.query(QStringLiteral("SELECT * FROM deadlines WHERE source_field IS NOT NULL AND source_field <> ''"));
        read_registry_sources(db);
        benchmark::DoNotOptimize(employees);
        benchmark::DoNotOptimize(employments);
        benchmark::DoNotOptimize(generated);
    }
}
BENCHMARK(BM_PlainReadRegenerationSources)->Unit(benchmark::kMillisecond)->UseRealTime();

// The stored rows as fill_database left them: without reminders and comments, so that
// the next regeneration rewrites every one.
void make_generated_rows_stale() {
    SqliteConnection db = get_connection();
    db.execute(QStringLiteral("UPDATE deadlines SET reminder_date_1 = NULL, reminder_date_2 = NULL, comment = NULL"));
}

// 30,000 rows matched by key; the first run writes every one back, later runs find them up
// to date and write nothing. Each iteration of the first run starts from stale rows.
void BM_RegenerateAllFirstRun(benchmark::State &state) {
    const DeadlineService service;
    for (auto _ : state) {
        state.PauseTiming();
        make_generated_rows_stale();
        state.ResumeTiming();
        const int count = service.regenerate_for_all();
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_RegenerateAllFirstRun)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_RegenerateAllAgain(benchmark::State &state) {
    const DeadlineService service;
    service.regenerate_for_all(); // up to date, whatever ran before
    for (auto _ : state) {
        const int count = service.regenerate_for_all();
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_RegenerateAllAgain)->Unit(benchmark::kMillisecond)->UseRealTime();

// What storing one employee's checks costs afterwards.
void BM_RegenerateOneEmployee(benchmark::State &state) {
    const DeadlineService service;
    for (auto _ : state) {
        const int count = service.regenerate_for_employee(g_employee_ids[kEmployees / 2]);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_RegenerateOneEmployee)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every target case timed in turns, round after round, so that a change of the machine's
// load falls on all of them alike; the counters are the medians in milliseconds and their
// ratios (to the floor, and the dashboard to the registry rows).
void BM_TargetsInTurns(benchmark::State &state) {
    constexpr int kRounds = 11;
    const QByteArray command = g_shell_command.toLocal8Bit();
    const EmployeeRegistryService registry;
    const DashboardSnapshotService dashboard;
    const DeadlineService deadlines;
    deadlines.regenerate_for_all();
    enum Case { Floor, Rows, RowsAndProblems, Dashboard, FirstRegeneration, RegenerationAgain, CaseCount };
    std::vector<std::vector<double>> times(CaseCount);
    const auto timed = [&times](Case which, const auto &work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times[which].push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    };
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            timed(Floor, [&] {
                if (std::system(command.constData()) != 0)
                    throw std::runtime_error("the sqlite3 shell failed");
            });
            timed(Rows, [&] {
                QList<RegistryRow> rows = registry.get_registry_rows();
                benchmark::DoNotOptimize(rows);
            });
            timed(RowsAndProblems, [&] {
                QList<RegistryRow> rows = registry.get_registry_rows();
                QList<ProblemRow> problems = registry.get_problem_rows(rows);
                benchmark::DoNotOptimize(problems);
            });
            timed(Dashboard, [&] {
                DashboardSnapshot snapshot = dashboard.get_dashboard_snapshot();
                benchmark::DoNotOptimize(snapshot);
            });
            make_generated_rows_stale();
            timed(FirstRegeneration, [&] { benchmark::DoNotOptimize(deadlines.regenerate_for_all()); });
            timed(RegenerationAgain, [&] { benchmark::DoNotOptimize(deadlines.regenerate_for_all()); });
        }
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double floor = median(times[Floor]);
    const double rows = median(times[Rows]);
    state.counters["floor_ms"] = floor;
    state.counters["rows_ms"] = rows;
    state.counters["rows_and_problems_ms"] = median(times[RowsAndProblems]);
    state.counters["dashboard_ms"] = median(times[Dashboard]);
    state.counters["first_regeneration_ms"] = median(times[FirstRegeneration]);
    state.counters["regeneration_again_ms"] = median(times[RegenerationAgain]);
    state.counters["rows_and_problems_x_floor"] = median(times[RowsAndProblems]) / floor;
    state.counters["dashboard_x_rows"] = median(times[Dashboard]) / rows;
    state.counters["first_regeneration_x_floor"] = median(times[FirstRegeneration]) / floor;
    state.counters["regeneration_again_x_floor"] = median(times[RegenerationAgain]) / floor;
}
BENCHMARK(BM_TargetsInTurns)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    return run_benchmarks_in_sandbox(argc, argv, [](const QString &sandbox) {
        initialize_database();
        fill_database();
        prepare_shell_floor(sandbox);
    });
}
