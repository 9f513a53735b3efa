// The employees tab's refresh over 5,000 employees beside the registry build alone: the
// tab's part (filter lists, counters, order, column widths; in the problem view also the
// problem rows) is what the ratio shows. On a busy machine compare medians of a run with
// --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true.

#include "database/connection.h"
#include "database/init_db.h"
#include "repositories/field_verification_repository.h"
#include "services/employee_registry_service.h"
#include "services/field_verification_service_constants.h"
#include "services/time_utils.h"
#include "ui/tabs/employees_tab.h"

#include "bench_sandbox.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

// Gives 15,000 checks, 30,000 deadlines and 15,000 attachments in the tables that the registry
// build draws on.
constexpr int kEmployees = 5000;

// Takes negative counts for past dates, as the patent and hire dates below need.
QString date_in(int days) { return today().addDays(days).toString(QStringLiteral("yyyy-MM-dd")); }

// Each employee: an employment, 3 current checks, 6 deadlines and 3 attachments (one a
// primary photo), with patent terms spread from expired to two months ahead.
void fill_database() {
    const QString stamp = now_timestamp();
    SqliteConnection db = get_connection();
    // Holds the inserts of the whole population, so SQLite commits once and not after each of some
    // 70,000 statements.
    SqliteTransaction tx(db);
    // Employees alternate between the two by i % 2, which gives each employer 2,500 of them.
    const qint64 employers[] = {
        db.execute(QStringLiteral("INSERT INTO employers (short_name) VALUES (?)"), {QStringLiteral("ООО Ромашка")}),
        db.execute(QStringLiteral("INSERT INTO employers (short_name) VALUES (?)"), {QStringLiteral("ООО Лютик")}),
    };
    const qint64 location =
        db.execute(QStringLiteral("INSERT INTO locations (name) VALUES (?)"), {QStringLiteral("Склад №1")});
    for (int i = 0; i < kEmployees; ++i) {
        // The same map supplies the insert, the check values and the deadline dates. The patent
        // term is i % 60 - 10 days from today: i = 0 lies ten days back, i = 10 is today, i = 59
        // is 49 days ahead, and 840 of the 5,000 are already past. Each tenth employee, starting
        // with i = 0, is archived, 500 in all.
        const QVariantMap employee{
            {QStringLiteral("last_name"), QStringLiteral("Работник%1").arg(i)},
            {QStringLiteral("first_name"), QStringLiteral("Иван")},
            {QStringLiteral("birth_date"), QStringLiteral("1990-01-31")},
            {QStringLiteral("citizenship"), QStringLiteral("Узбекистан")},
            {QStringLiteral("legal_status"), QStringLiteral("Патент")},
            {QStringLiteral("passport_series"), QStringLiteral("AA")},
            {QStringLiteral("passport_number"), QString::number(1000000 + i)},
            {QStringLiteral("passport_expiry_date"), date_in(400 + i % 50)},
            {QStringLiteral("migration_registration_expiry"), date_in(20 + i % 30)},
            {QStringLiteral("patent_series"), QStringLiteral("77")},
            {QStringLiteral("patent_number"), QString::number(2000000 + i)},
            {QStringLiteral("patent_expiry_date"), date_in(i % 60 - 10)},
            {QStringLiteral("visa_expiry_date"), date_in(90)},
            {QStringLiteral("insurance_expiry_date"), date_in(180)},
            {QStringLiteral("inn"), QStringLiteral("7707083893")},
            {QStringLiteral("status"), i % 10 == 0 ? QStringLiteral("Архив") : QStringLiteral("Активный")},
        };
        // The column list and the values both follow this key order, so names and values stay
        // paired in the statement built below.
        const QStringList columns = employee.keys();
        QVariantList values;
        for (const QString &column : columns)
            values.append(employee.value(column));
        const qint64 id =
            db.execute(QStringLiteral("INSERT INTO employees (") + columns.join(QStringLiteral(", ")) +
                           QStringLiteral(") VALUES (") + placeholders(int(columns.size())) + QStringLiteral(")"),
                       values);
        // Zero to 19 days ago, repeating after 20 employees.
        const QString hire_date = date_in(-(i % 20));
        const qint64 employment = db.execute(
            QStringLiteral("INSERT INTO employment_records (employee_id, employer_id, location_id, hire_date, status,"
                           " need_hire_notification, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 1, ?, ?)"),
            {id, employers[i % 2], location, hire_date, QStringLiteral("активно"), stamp, stamp});
        // Built from the inserted map, so that field_value agrees with the data the employee has
        // now.
        const VerificationFieldValues check_values = build_field_values(employee);
        // The three checks differ in field, value and status only; their details are encoded from
        // an empty map.
        for (const QString &field : {FIELD_INN, FIELD_PATENT_NUMBER, FIELD_RKL_CHECK})
            db.execute(QStringLiteral("INSERT INTO field_verifications (employee_id, field_name, field_value,"
                                      " verification_status, verification_source, verification_result_text,"
                                      " verified_at, details_json, is_current, created_at, updated_at)"
                                      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)"),
                       {id, field, check_values.value(field),
                        field == FIELD_RKL_CHECK ? STATUS_NOT_FOUND : STATUS_CONFIRMED, SOURCE_LOCAL,
                        QStringLiteral("Проверено"), stamp, FieldVerificationRepository::encode_details({}), stamp,
                        stamp});
        // The last pair names hire_date, which is not a key of the employee map; the insert below
        // handles that case.
        const QList<QPair<QString, QString>> deadlines{
            {QStringLiteral("Паспорт"), QStringLiteral("passport_expiry_date")},
            {QStringLiteral("Миграционный учет"), QStringLiteral("migration_registration_expiry")},
            {QStringLiteral("Патент"), QStringLiteral("patent_expiry_date")},
            {QStringLiteral("Виза"), QStringLiteral("visa_expiry_date")},
            {QStringLiteral("Полис"), QStringLiteral("insurance_expiry_date")},
            {QStringLiteral("Уведомление о приеме"), QStringLiteral("hire_date")},
        };
        // The second argument of value() is the fallback for a missing key. Five sources are found
        // in the map, and hire_date falls back to the local hire date. A misspelled source would
        // therefore silently get the hire date too.
        for (const auto &[type, source] : deadlines)
            db.execute(QStringLiteral("INSERT INTO deadlines (employee_id, employment_record_id, deadline_type,"
                                      " source_field, expiration_date, status, priority, created_at, updated_at)"
                                      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {id, employment, type, source, employee.value(source, hire_date), QStringLiteral("активно"),
                        QStringLiteral("средний"), stamp, stamp});
        // Only n = 0 is a photo and primary. The paths are stored without creating files.
        for (int n = 0; n < 3; ++n)
            db.execute(QStringLiteral("INSERT INTO attachments (employee_id, attachment_type, file_name,"
                                      " original_file_name, file_path, added_at, is_primary_photo)"
                                      " VALUES (?, ?, ?, ?, ?, ?, ?)"),
                       {id, n == 0 ? QStringLiteral("photo") : QStringLiteral("passport"),
                        QStringLiteral("f%1.jpg").arg(n), QStringLiteral("f.jpg"),
                        QStringLiteral("attachments/%1/f%2.jpg").arg(id).arg(n), stamp, n == 0 ? 1 : 0});
    }
    // Has to happen before the benchmarks read: other connections do not see uncommitted rows.
    tx.commit();
}

// The figure to hold the tab refreshes against. The service is created outside the loop and not
// timed, but the rows are destroyed at the end of each iteration, so freeing them counts.
void BM_RegistryRows(benchmark::State &state) {
    const EmployeeRegistryService service;
    for (auto _ : state) {
        QList<RegistryRow> rows = service.get_registry_rows();
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_RegistryRows)->Unit(benchmark::kMillisecond);

// The same build while the rows of the build before are still held, as a screen holds the
// rows it shows until the new ones are drawn: the part of a refresh that holding rows costs.
void BM_RegistryRowsWhileThePreviousAreHeld(benchmark::State &state) {
    const EmployeeRegistryService service;
    // Built before the timing starts, so that the first iteration already runs with an older set
    // in memory.
    QList<RegistryRow> previous = service.get_registry_rows();
    for (auto _ : state) {
        QList<RegistryRow> rows = service.get_registry_rows();
        // The move comes after the new rows are complete, so both sets exist together during the
        // build. The older set is released within the timed iteration.
        previous = std::move(rows);
        benchmark::DoNotOptimize(previous);
    }
}
BENCHMARK(BM_RegistryRowsWhileThePreviousAreHeld)->Unit(benchmark::kMillisecond);

// The rows the tab builds: those of the register without the whole employee records.
void BM_ShownRegistryRows(benchmark::State &state) {
    const EmployeeRegistryService service;
    for (auto _ : state) {
        // Set against BM_RegistryRows, this shows what leaving out the whole employee records
        // saves.
        QList<RegistryRow> rows = service.get_shown_registry_rows();
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ShownRegistryRows)->Unit(benchmark::kMillisecond);

// The same while the rows of the build before are still held.
void BM_ShownRegistryRowsWhileThePreviousAreHeld(benchmark::State &state) {
    const EmployeeRegistryService service;
    // As in the full build above, an untimed first set makes the first iteration equal to the
    // later ones.
    QList<RegistryRow> previous = service.get_shown_registry_rows();
    for (auto _ : state) {
        QList<RegistryRow> rows = service.get_shown_registry_rows();
        previous = std::move(rows);
        benchmark::DoNotOptimize(previous);
    }
}
BENCHMARK(BM_ShownRegistryRowsWhileThePreviousAreHeld)->Unit(benchmark::kMillisecond);

// One tab serves all the iterations, so its construction is not timed and each pass refreshes a
// tab that already exists.
void BM_EmployeesTabRefresh(benchmark::State &state) {
    EmployeesTab tab;
    for (auto _ : state)
        tab.refresh_data();
    // Reports how many rows the tab holds after the last refresh, which shows that the time
    // belongs to a filled table.
    state.counters["rows"] = double(tab.registry_rows().size());
}
BENCHMARK(BM_EmployeesTabRefresh)->Unit(benchmark::kMillisecond);

// The same refresh while the problem view is current.
void BM_EmployeesTabRefreshProblemView(benchmark::State &state) {
    EmployeesTab tab;
    // The combo is found by its object name, so this text must match the name set in the tab;
    // otherwise findChild returns null. The switch is made before the loop, so its own cost is
    // left out.
    tab.findChild<QComboBox *>(QStringLiteral("view_mode_combo"))->setCurrentText(EmployeesTab::PROBLEM_VIEW);
    for (auto _ : state)
        tab.refresh_data();
}
BENCHMARK(BM_EmployeesTabRefreshProblemView)->Unit(benchmark::kMillisecond);

// A keystroke in the search field: a redraw from the rows held.
void BM_EmployeesTabRedraw(benchmark::State &state) {
    // The loop never calls refresh_data, so what it redraws are the rows the tab has after
    // construction.
    EmployeesTab tab;
    for (auto _ : state)
        tab.refresh_filtered_table();
}
BENCHMARK(BM_EmployeesTabRedraw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Must be set before the QApplication is constructed, because Qt chooses its platform plugin
    // then. With it the tabs need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets need QApplication; the default QCoreApplication of the template is not enough for
    // them.
    return run_benchmarks_in_sandbox<QApplication>(argc, argv, [](const QString &) {
        initialize_database();
        fill_database();
    });
}
