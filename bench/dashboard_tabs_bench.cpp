// The dashboard and deadline control tabs over 5,000 employees (each with an employment,
// 3 checks, 6 deadlines and 3 attachments), each tab's refresh beside the reads it is made
// of: the dashboard snapshot, and the deadline list with the employment records. The tabs
// should add little to their reads. Compare the figures of one run only; on a busy machine
// the medians of --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true.

#include <QApplication>

#include "database/init_db.h"
#include "repositories/deadline_repository.h"
#include "repositories/employment_repository.h"
#include "services/dashboard_snapshot_service.h"
#include "ui/tabs/dashboard_tab.h"
#include "ui/tabs/deadlines_tab.h"

#include "bench_sandbox.h"
#include "employee_fixture.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kEmployees = 5000;

void BM_DashboardSnapshot(benchmark::State &state) {
    const DashboardSnapshotService service;
    for (auto _ : state) {
        DashboardSnapshot snapshot = service.get_dashboard_snapshot();
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_DashboardSnapshot)->Unit(benchmark::kMillisecond);

void BM_DashboardSnapshotBesideATab(benchmark::State &state) {
    DashboardTab tab;
    tab.resize(1366, 768);
    const DashboardSnapshotService service;
    for (auto _ : state) {
        DashboardSnapshot snapshot = service.get_dashboard_snapshot();
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_DashboardSnapshotBesideATab)->Unit(benchmark::kMillisecond);

void BM_DashboardTabRefresh(benchmark::State &state) {
    DashboardTab tab;
    tab.resize(1366, 768);
    for (auto _ : state)
        tab.refresh_data();
}
BENCHMARK(BM_DashboardTabRefresh)->Unit(benchmark::kMillisecond);

// What the tab adds to the snapshot: showing one already read.
void BM_DashboardTabShowSnapshot(benchmark::State &state) {
    const DashboardSnapshot snapshot = DashboardSnapshotService().get_dashboard_snapshot();
    DashboardTab tab;
    tab.resize(1366, 768);
    for (auto _ : state)
        tab.show_snapshot(snapshot);
}
BENCHMARK(BM_DashboardTabShowSnapshot)->Unit(benchmark::kMillisecond);

// What a deadline control refresh reads: the unfiltered list and the employment records.
void BM_DeadlineListReads(benchmark::State &state) {
    const DeadlineRepository deadlines;
    const EmploymentRepository employments;
    for (auto _ : state) {
        RecordList rows = deadlines.get_all();
        RecordList records = employments.get_all();
        benchmark::DoNotOptimize(rows);
        benchmark::DoNotOptimize(records);
    }
}
BENCHMARK(BM_DeadlineListReads)->Unit(benchmark::kMillisecond);

// The same reads while the records of the reads before are still held, as the tab holds the
// rows it shows until the new ones are drawn: the part of a refresh that holding rows costs.
void BM_DeadlineListReadsWhileThePreviousAreHeld(benchmark::State &state) {
    const DeadlineRepository deadlines;
    const EmploymentRepository employments;
    RecordList previous = deadlines.get_all();
    for (auto _ : state) {
        RecordList rows = deadlines.get_all();
        RecordList records = employments.get_all();
        benchmark::DoNotOptimize(records);
        previous = std::move(rows);
    }
}
BENCHMARK(BM_DeadlineListReadsWhileThePreviousAreHeld)->Unit(benchmark::kMillisecond);

void BM_DeadlinesTabRefresh(benchmark::State &state) {
    DeadlinesTab tab;
    tab.resize(1366, 768);
    for (auto _ : state)
        tab.refresh_data();
    state.counters["rows"] = double(tab.records.size());
}
BENCHMARK(BM_DeadlinesTabRefresh)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return run_benchmarks_in_sandbox<QApplication>(argc, argv, [](const QString &) {
        initialize_database();
        fill_employee_fixture(kEmployees);
    });
}
