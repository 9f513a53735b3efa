// The program at the sizes of real registers: the time from starting the process to the
// main window drawn on the screen and its peak memory, beside a bare Qt Widgets window
// started the same way and that window with a menu and ten empty tabs; the peak after visiting every tab; and every tab's refresh beside
// the sqlite3 command-line shell reading and printing the rows the tab shows. The
// populations have 1,000, 5,000 and 20,000 employees (each with an employment, 3 checks,
// 6 deadlines and 3 attachments); "0" is a first start on an empty working data folder.
//
// Each case runs its measurements in turns with its floor, so that both meet the same load
// of a shared machine; the counters are medians (and ranges) of the turns. Run it under a
// virtual X server so that the windows really open:
//   xvfb-run -a -s "-screen 0 1366x768x24" build-rel/bench/kadrion_scale_bench
// The same program, started with --child, is what each measured start runs.

#include <QApplication>

#include "database/connection.h"
#include "database/init_db.h"
#include "repositories/display_names_sql.h"
#include "services/employee_registry_service.h"
#include "services/release_info_service.h"
#include "services/storage_paths.h"
#include "ui/main_window.h"
#include "ui/program_start.h"
#include "ui/tabs/dashboard_tab.h"
#include "ui/tabs/deadlines_tab.h"
#include "ui/tabs/documents_tab.h"
#include "ui/tabs/employees_tab.h"
#include "ui/tabs/employers_tab.h"
#include "ui/tabs/employments_tab.h"
#include "ui/tabs/locations_tab.h"
#include "ui/tabs/patent_workflow_tab.h"
#include "ui/tabs/settings_tab.h"
#include "ui/tabs/shifts_settlements_tab.h"

#include "employee_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kStartTurns = 7;
constexpr int kRefreshTurns = 5;

QString g_sandbox;
QString g_self;

// ---------------------------------------------------------------- the measured process

qint64 peak_kib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Says on standard output when the first window of the given kind has painted, then (for the
// program, with visit) makes every tab current in turn, and ends the process at once.
class FirstPaintWatcher : public QObject {
public:
    FirstPaintWatcher(bool program, bool visit) : m_program(program), m_visit(visit) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (m_done || event->type() != QEvent::Paint)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        QWidget *window = widget->window();
        const bool ours = m_program ? qobject_cast<MainWindow *>(window) != nullptr
                                    : qobject_cast<QMainWindow *>(window) != nullptr;
        if (!ours)
            return false;
        m_done = true;
        std::printf("READY %lld\n", static_cast<long long>(peak_kib()));
        std::fflush(stdout);
        if (m_visit) {
            auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("tab_widget"));
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                QCoreApplication::processEvents();
            }
            std::printf("VISITED %lld\n", static_cast<long long>(peak_kib()));
        }
        std::fflush(stdout);
        std::_Exit(0);
    }

private:
    bool m_program;
    bool m_visit;
    bool m_done = false;
};

int run_child(int argc, char **argv, const QString &mode, bool visit) {
    if (mode == QStringLiteral("bare") || mode == QStringLiteral("shell")) {
        QApplication app(argc, argv);
        FirstPaintWatcher watcher(false, false);
        app.installEventFilter(&watcher);
        QMainWindow window;
        if (mode == QStringLiteral("shell")) {
            // What any window of ours has before a screen is in it: text, a menu, ten tabs.
            QMenu *help = window.menuBar()->addMenu(QStringLiteral("Справка"));
            help->addAction(QStringLiteral("Что нового"));
            help->addAction(QStringLiteral("О программе"));
            auto *tabs = new QTabWidget(&window);
            for (const char *title : {"Дашборд", "Работодатели", "Точки", "Работники", "Трудоустройства",
                                      "Патентный контур", "Документы", "Контроль сроков", "Настройки",
                                      "Смены и расчеты"})
                tabs->addTab(new QWidget, QString::fromUtf8(title));
            window.setCentralWidget(tabs);
        }
        window.resize(1286, 720);
        window.show();
        return app.exec();
    }
    prepare_application_attributes();
    QApplication app(argc, argv);
    FirstPaintWatcher watcher(true, visit);
    app.installEventFilter(&watcher);
    return run_program(app);
}

// ---------------------------------------------------------------- populations

QString home_of(int employees) { return g_sandbox + QStringLiteral("/home-%1").arg(employees); }

void use_home(const QString &home) { qputenv("STAVLEN_HOME", home.toUtf8()); }

// A working data folder with the population, as a user who has started the program before
// has it: the release notes seen, the template folders written.
const QString &population(int employees) {
    static std::map<int, QString> made;
    const auto found = made.find(employees);
    if (found != made.end())
        return found->second;
    const QString home = home_of(employees);
    QDir().mkpath(home);
    use_home(home);
    initialize_database();
    fill_employee_fixture(employees);
    ReleaseInfoService().mark_current_version_seen();
    return made.emplace(employees, home).first->second;
}

struct Start {
    double ms = 0;
    double peak_mib = 0;
    double visited_peak_mib = 0;
};
Start start_once(const QString &mode, const QString &home, bool visit);

// The population after one start of the program, which writes what a first start writes.
const QString &started_population(int employees) {
    static std::map<int, bool> started;
    const QString &home = population(employees);
    if (!started[employees]) {
        start_once(QStringLiteral("program"), home, false);
        started[employees] = true;
    }
    return home;
}

// ---------------------------------------------------------------- starts

Start start_once(const QString &mode, const QString &home, bool visit) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("STAVLEN_HOME"), home);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("--child"), mode};
    if (visit)
        arguments.append(QStringLiteral("--visit"));
    QElapsedTimer timer;
    timer.start();
    child.start(g_self, arguments);
    Start start;
    QByteArray output;
    while (child.state() != QProcess::NotRunning || child.bytesAvailable() > 0) {
        child.waitForReadyRead(50);
        output += child.readAll();
        if (start.ms == 0 && output.contains("READY "))
            start.ms = double(timer.nsecsElapsed()) / 1e6;
        if (output.contains("READY ") && (!visit || output.contains("VISITED ")) && output.endsWith('\n'))
            break;
        if (timer.elapsed() > 600000)
            throw std::runtime_error("a start took longer than ten minutes");
    }
    child.waitForFinished(60000);
    const auto figure = [&output](const char *word) {
        const qsizetype at = output.indexOf(word);
        if (at < 0)
            return -1.0;
        const qsizetype end = output.indexOf('\n', at);
        return output.mid(at + qsizetype(qstrlen(word)), end - at - qsizetype(qstrlen(word))).trimmed().toDouble() /
               1024.0;
    };
    start.peak_mib = figure("READY ");
    start.visited_peak_mib = figure("VISITED ");
    if (start.ms == 0 || start.peak_mib < 0)
        throw std::runtime_error("the started process did not draw its window");
    return start;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void set_range_counters(benchmark::State &state, const std::string &name, const std::vector<double> &values) {
    state.counters[name] = median(values);
    state.counters[name + "_min"] = *std::min_element(values.begin(), values.end());
    state.counters[name + "_max"] = *std::max_element(values.begin(), values.end());
}

// The program's start beside a bare window's, in turns; with 0 employees each start is the
// first on an empty working data folder.
void BM_StartInTurns(benchmark::State &state) {
    const int employees = int(state.range(0));
    const QString home = employees > 0 ? started_population(employees) : QString();
    std::vector<double> bare, shell, program, ratio, shell_ratio, bare_peak, peak, visited_peak;
    int empty_folders = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < kStartTurns; ++turn) {
            const Start b = start_once(QStringLiteral("bare"), QString(), false);
            const Start s = start_once(QStringLiteral("shell"), QString(), false);
            QString folder = home;
            if (employees == 0) {
                folder = g_sandbox + QStringLiteral("/empty-%1").arg(++empty_folders);
                QDir().mkpath(folder);
            }
            const Start p = start_once(QStringLiteral("program"), folder, false);
            bare.push_back(b.ms);
            shell.push_back(s.ms);
            program.push_back(p.ms);
            ratio.push_back(p.ms / b.ms);
            shell_ratio.push_back(s.ms / b.ms);
            bare_peak.push_back(b.peak_mib);
            peak.push_back(p.peak_mib);
        }
        if (employees > 0)
            for (int turn = 0; turn < 3; ++turn)
                visited_peak.push_back(start_once(QStringLiteral("program"), home, true).visited_peak_mib);
    }
    set_range_counters(state, "bare_ms", bare);
    set_range_counters(state, "start_ms", program);
    set_range_counters(state, "start_x_bare", ratio);
    set_range_counters(state, "shell_ms", shell);
    set_range_counters(state, "shell_x_bare", shell_ratio);
    set_range_counters(state, "bare_peak_mib", bare_peak);
    set_range_counters(state, "peak_mib", peak);
    if (!visited_peak.empty())
        set_range_counters(state, "visited_peak_mib", visited_peak);
}
BENCHMARK(BM_StartInTurns)->Arg(0)->Arg(1000)->Arg(5000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---------------------------------------------------------------- tab refreshes

// What each tab shows, as the shell reads it: where a tab reads its rows with its own SQL
// (the list of employments, the choice lists of workers, employers, employments and
// locations), the floor runs the same statement.
struct TabCase {
    const char *name;
    std::function<QWidget *(MainWindow &)> tab;
    std::function<void(MainWindow &)> refresh;
    QString floor_sql;
    // A second floor in the program's own terms, where the tab's refresh is compared with one.
    std::function<void()> program_floor = {};
    const char *program_floor_name = nullptr;
};

const char kRegistrySql[] = "SELECT * FROM employees;\n"
                            "SELECT r.*, m.short_name, l.name FROM employment_records r"
                            " LEFT JOIN employers m ON m.id = r.employer_id LEFT JOIN locations l ON l.id = r.location_id;\n"
                            "SELECT * FROM field_verifications WHERE is_current = 1;\n"
                            "SELECT employee_id, status, priority, deadline_type, expiration_date FROM deadlines;\n"
                            "SELECT employee_id, is_primary_photo FROM attachments;\n";

QString employee_options_sql() {
    return QStringLiteral("SELECT e.id, %1 FROM employees e ORDER BY %1 COLLATE NOCASE, e.id DESC;\n")
        .arg(employee_full_name_sql(QStringLiteral("e")));
}

QString employer_options_sql() {
    return QStringLiteral("SELECT id, display_name FROM (SELECT m.id AS id, (CASE WHEN %1 <> '' THEN %1"
                          " ELSE 'Работодатель #' || m.id END) AS display_name FROM employers m)"
                          " ORDER BY display_name COLLATE NOCASE;\n")
        .arg(employer_shown_name_sql(QStringLiteral("m")));
}

QString location_options_sql() {
    return QStringLiteral("SELECT id, name FROM locations ORDER BY name COLLATE NOCASE, id DESC;\n");
}

QString employment_options_sql() {
    const QString employer = employer_shown_name_sql(QStringLiteral("m"));
    return QStringLiteral("SELECT r.id, %1 || (CASE WHEN %2 <> '' THEN ' | ' || %2 ELSE '' END)"
                          " || (CASE WHEN coalesce(r.hire_date, '') <> '' THEN ' | ' || r.hire_date ELSE '' END)"
                          " FROM employment_records r LEFT JOIN employees e ON e.id = r.employee_id"
                          " LEFT JOIN employers m ON m.id = r.employer_id ORDER BY r.hire_date DESC, r.id DESC;\n")
        .arg(employee_full_name_sql(QStringLiteral("e")), employer);
}

QString employments_list_sql() {
    return QStringLiteral("SELECT r.id, %1, %2, coalesce(l.name, ''), r.position, r.contract_type, r.hire_date,"
                          " r.termination_date, r.status, r.need_hire_notification, r.need_termination_notification"
                          " FROM employment_records r LEFT JOIN employees e ON e.id = r.employee_id"
                          " LEFT JOIN employers m ON m.id = r.employer_id LEFT JOIN locations l ON l.id = r.location_id"
                          " ORDER BY r.hire_date DESC, r.id DESC;\n")
        .arg(employee_full_name_sql(QStringLiteral("e")), employer_shown_name_sql(QStringLiteral("m")));
}

const std::vector<TabCase> &tab_cases() {
    static const std::vector<TabCase> cases = {
        {"dashboard", [](MainWindow &w) { return w.dashboard_tab(); }, [](MainWindow &w) { w.dashboard_tab()->refresh_data(); },
         QStringLiteral("SELECT * FROM employees;\n"
                        "SELECT r.*, e.last_name, e.status, m.short_name FROM employment_records r"
                        " LEFT JOIN employees e ON e.id = r.employee_id LEFT JOIN employers m ON m.id = r.employer_id;\n"
                        "SELECT * FROM field_verifications WHERE is_current = 1;\n"
                        "SELECT * FROM deadlines;\n"
                        "SELECT employee_id, is_primary_photo FROM attachments;\n"
                        "SELECT * FROM generated_documents ORDER BY generated_at DESC LIMIT 5;\n"
                        "SELECT COUNT(*) FROM generated_documents;\n")},
        {"employers", [](MainWindow &w) { return w.employers_tab(); }, [](MainWindow &w) { w.employers_tab()->refresh_data(); },
         QStringLiteral("SELECT * FROM employers;\n")},
        {"locations", [](MainWindow &w) { return w.locations_tab(); }, [](MainWindow &w) { w.locations_tab()->refresh_data(); },
         QStringLiteral("SELECT l.*, m.short_name FROM locations l LEFT JOIN employers m ON m.id = l.default_employer_id;\n")},
        {"employees", [](MainWindow &w) { return w.employees_tab(); }, [](MainWindow &w) { w.employees_tab()->refresh_data(); },
         QString::fromUtf8(kRegistrySql),
         [] { benchmark::DoNotOptimize(EmployeeRegistryService().get_registry_rows()); }, "registry_rows"},
        // The columns the list shows, in its order.
        {"employments", [](MainWindow &w) { return w.employments_tab(); },
         [](MainWindow &w) { w.employments_tab()->refresh_data(); }, employments_list_sql()},
        // The queue is built from the workflows (none in the population) and the records they
        // name; the filters list every worker and employer.
        {"patent_workflow", [](MainWindow &w) { return w.patent_workflow_tab(); },
         [](MainWindow &w) { w.patent_workflow_tab()->refresh_data(); },
         employee_options_sql() + employer_options_sql() +
             QStringLiteral("SELECT * FROM patent_workflows;\nSELECT * FROM patent_workflow_items;\n")},
        // The templates, and the four choice lists of the packet's context.
        {"documents", [](MainWindow &w) { return w.documents_tab(); }, [](MainWindow &w) { w.documents_tab()->refresh_data(); },
         QStringLiteral("SELECT * FROM document_templates;\n") + employee_options_sql() + employer_options_sql() +
             employment_options_sql() + location_options_sql()},
        {"deadlines", [](MainWindow &w) { return w.deadlines_tab(); }, [](MainWindow &w) { w.deadlines_tab()->refresh_data(); },
         QStringLiteral("SELECT d.*, e.last_name, e.first_name, e.middle_name, e.status, m.short_name, l.name FROM deadlines d"
                        " LEFT JOIN employees e ON e.id = d.employee_id"
                        " LEFT JOIN employment_records r ON r.id = d.employment_record_id"
                        " LEFT JOIN employers m ON m.id = r.employer_id LEFT JOIN locations l ON l.id = r.location_id;\n")},
        {"settings", [](MainWindow &w) { return w.settings_tab(); }, [](MainWindow &w) { w.settings_tab()->refresh_data(); },
         QStringLiteral("SELECT * FROM settings;\nSELECT * FROM field_settings;\n")},
        // The section shown first: the shift entries (none in the population) and its three
        // choice lists.
        {"shifts_settlements", [](MainWindow &w) { return w.shifts_settlements_tab(); },
         [](MainWindow &w) { w.shifts_settlements_tab()->refresh_data(); },
         QStringLiteral("SELECT * FROM shift_entries;\n") + employee_options_sql() + employer_options_sql() +
             location_options_sql()},
    };
    return cases;
}

double time_ms(const std::function<void()> &work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Single-quoted for the shell.
QString shell_quoted(const QString &text) {
    return u'\'' + QString(text).replace(QStringLiteral("'"), QStringLiteral("'\\''")) + u'\'';
}

// Each tab made current (its first fill), then its refresh beside the shell, in turns.
void BM_TabRefreshInTurns(benchmark::State &state) {
    const int employees = int(state.range(0));
    use_home(started_population(employees));
    MainWindow window;
    window.resize(1366, 768);
    for (auto _ : state) {
        for (const TabCase &c : tab_cases()) {
            QWidget *tab = c.tab(window);
            window.show_tab(tab);
            QCoreApplication::processEvents();
            const QString queries = g_sandbox + QStringLiteral("/%1.sql").arg(QString::fromLatin1(c.name));
            QFile file(queries);
            if (!file.open(QIODevice::WriteOnly) || file.write(c.floor_sql.toUtf8()) < 0)
                throw std::runtime_error("cannot write the queries");
            file.close();
            const QByteArray command =
                (QStringLiteral("sqlite3 ") + shell_quoted(get_live_database_path()) + QStringLiteral(" < ") +
                 shell_quoted(queries) + QStringLiteral(" > /dev/null"))
                    .toLocal8Bit();
            std::vector<double> refresh, floor, ratio, program_floor, program_ratio;
            for (int turn = 0; turn < kRefreshTurns; ++turn) {
                const double f = time_ms([&] {
                    if (std::system(command.constData()) != 0)
                        throw std::runtime_error("the sqlite3 shell failed");
                });
                const double r = time_ms([&] { c.refresh(window); });
                floor.push_back(f);
                refresh.push_back(r);
                ratio.push_back(r / f);
                if (c.program_floor) {
                    const double p = time_ms(c.program_floor);
                    program_floor.push_back(p);
                    program_ratio.push_back(r / p);
                }
            }
            if (c.program_floor) {
                const std::string floor_name = std::string(c.name) + "_" + c.program_floor_name;
                state.counters[floor_name + "_ms"] = median(program_floor);
                set_range_counters(state, std::string(c.name) + "_x_" + c.program_floor_name, program_ratio);
            }
            set_range_counters(state, std::string(c.name) + "_ms", refresh);
            state.counters[std::string(c.name) + "_floor_ms"] = median(floor);
            state.counters[std::string(c.name) + "_x_floor"] = median(ratio);
        }
    }
}
BENCHMARK(BM_TabRefreshInTurns)->Arg(1000)->Arg(5000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--child") == 0 && i + 1 < argc) {
            bool visit = false;
            for (int j = i + 2; j < argc; ++j)
                visit = visit || qstrcmp(argv[j], "--visit") == 0;
            return run_child(argc, argv, QString::fromLocal8Bit(argv[i + 1]), visit);
        }
    }
    QApplication app(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
    QTemporaryDir sandbox;
    if (!sandbox.isValid()) {
        std::fprintf(stderr, "Cannot create a temporary folder\n");
        return 1;
    }
    g_sandbox = sandbox.path();
    QDir().mkpath(g_sandbox + QStringLiteral("/localappdata"));
    qputenv("LOCALAPPDATA", (g_sandbox + QStringLiteral("/localappdata")).toUtf8());
    qunsetenv("STAVLEN_DB_PATH");
    qunsetenv("STAVLEN_BUNDLE_ROOT");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
