// Generating documents: the labour contract for one employee (the fill alone, and the whole
// generation with its storage checks and history row), a packet of six documents, and the
// same fill by docxtemplater (Node) in the same run for comparison with our fill.
//
// The comparison needs bench/docxtemplater/setup.sh to have installed docxtemplater; without
// node or that folder it is left out.

#include "database/init_db.h"
#include "platform/docx_document.h"
#include "platform/docx_placeholder_replacer.h"
#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
#include "repositories/employment_repository.h"
#include "repositories/location_repository.h"
#include "services/document_generation_service.h"
#include "services/storage_paths.h"
#include "services/time_utils.h"

#include "bench_sandbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

namespace {

struct Data {
    QString sandbox;
    qint64 employee_id = 0;
    qint64 employment_id = 0;
    QString template_path;
    QHash<QString, QString> values;
} data;

// Every call a minute later, so that no two generations compete for one file name.
std::atomic<qint64> minutes{0};
void advancing_clock() {
    set_clock_for_tests([] { return QDateTime(QDate(2024, 3, 7), QTime(8, 0)).addSecs(60 * minutes++); });
}

void prepare(const QString &sandbox) {
    data.sandbox = sandbox;
    advancing_clock();
    initialize_database();
    const qint64 employer = EmployerRepository().create({
        {QStringLiteral("type"), QStringLiteral("ООО")},
        {QStringLiteral("full_name"), QStringLiteral("ООО «Ромашка»")},
        {QStringLiteral("short_name"), QStringLiteral("Ромашка")},
        {QStringLiteral("inn"), QStringLiteral("7701234567")},
        {QStringLiteral("ogrn_or_ogrnip"), QStringLiteral("1027700000001")},
        {QStringLiteral("actual_address"), QStringLiteral("г. Москва, ул. Тверская, 1")},
        {QStringLiteral("signer_name"), QStringLiteral("Петров Пётр Петрович")},
        {QStringLiteral("signer_position"), QStringLiteral("Генеральный директор")},
    });
    const qint64 location = LocationRepository().create({
        {QStringLiteral("name"), QStringLiteral("Кафе на Ленина")},
        {QStringLiteral("address"), QStringLiteral("г. Москва, ул. Ленина, 5")},
    });
    data.employee_id = EmployeeRepository().create({
        {QStringLiteral("last_name"), QStringLiteral("Иванов")},
        {QStringLiteral("first_name"), QStringLiteral("Иван")},
        {QStringLiteral("middle_name"), QStringLiteral("Иванович")},
        {QStringLiteral("birth_date"), QStringLiteral("1990-01-31")},
        {QStringLiteral("citizenship"), QStringLiteral("Узбекистан")},
        {QStringLiteral("passport_series"), QStringLiteral("AA")},
        {QStringLiteral("passport_number"), QStringLiteral("1234567")},
        {QStringLiteral("passport_issue_date"), QStringLiteral("2020-05-01")},
        {QStringLiteral("patent_series"), QStringLiteral("77")},
        {QStringLiteral("patent_number"), QStringLiteral("1234567890")},
        {QStringLiteral("status"), QStringLiteral("Активный")},
    });
    data.employment_id = EmploymentRepository().create({
        {QStringLiteral("employee_id"), data.employee_id},
        {QStringLiteral("employer_id"), employer},
        {QStringLiteral("location_id"), location},
        {QStringLiteral("position"), QStringLiteral("Повар")},
        {QStringLiteral("contract_type"), QStringLiteral("трудовой")},
        {QStringLiteral("hire_date"), QStringLiteral("2024-01-10")},
        {QStringLiteral("salary"), 80000.0},
        {QStringLiteral("status"), QStringLiteral("активно")},
    });
    const DocumentGenerationService service;
    service.storage_service.ensure_storage_ready();
    // A preparation trusts what it checked before only for files whose time stamps are some
    // seconds old (file times are coarse); the program's own start-up lies that far back too.
    QThread::msleep(2100);
    const ResolvedTemplate resolved = service.resolve_template(QStringLiteral("labor_contract_foreign_worker"));
    data.template_path = resolved.resolved_path;
    data.values = service.context_service
                      .build_context(resolved.template_name, data.employee_id, std::nullopt, std::nullopt,
                                     data.employment_id)
                      .context.lookup();
}

void fill_once(const QString &out) {
    DocxDocument doc = DocxDocument::open(data.template_path);
    replace_docx_placeholders(doc, data.values);
    doc.save(out);
}

// What docxtemplater does too: read the template, fill it, write the result.
void BM_FillLabourContractTemplate(benchmark::State &state) {
    const QString out = data.sandbox + QStringLiteral("/filled.docx");
    for (auto _ : state)
        fill_once(out);
}
BENCHMARK(BM_FillLabourContractTemplate)->Unit(benchmark::kMillisecond);

// The whole road of one document: storage checks of all system templates, registry sync,
// template resolution, context, fill, save through a temporary name, history row.
void BM_GenerateLabourContract(benchmark::State &state) {
    const DocumentGenerationService service;
    for (auto _ : state)
        service.generate_document(QStringLiteral("labor_contract_foreign_worker"), data.employee_id, std::nullopt,
                                  std::nullopt, data.employment_id);
}
BENCHMARK(BM_GenerateLabourContract)->Unit(benchmark::kMillisecond);

// The part of every generation that makes the template folder ready: the checks of the 21
// system templates and the registry sync.
void BM_PrepareTemplateStorage(benchmark::State &state) {
    const TemplateStorageService storage;
    for (auto _ : state)
        storage.ensure_storage_ready();
}
BENCHMARK(BM_PrepareTemplateStorage)->Unit(benchmark::kMillisecond);

void BM_BuildContext(benchmark::State &state) {
    const DocumentContextService service;
    for (auto _ : state)
        benchmark::DoNotOptimize(service.build_context(QStringLiteral("Трудовой договор"), data.employee_id,
                                                       std::nullopt, std::nullopt, data.employment_id));
}
BENCHMARK(BM_BuildContext)->Unit(benchmark::kMillisecond);

void BM_GeneratePacketOfSixDocuments(benchmark::State &state) {
    const DocumentGenerationService service;
    const QStringList codes = {
        QStringLiteral("postal_inventory_f107"), QStringLiteral("postal_cover_sheet"), QStringLiteral("stitched_label"),
        QStringLiteral("postal_inventory_f107"), QStringLiteral("postal_cover_sheet"), QStringLiteral("stitched_label"),
    };
    for (auto _ : state)
        service.generate_packet(QStringLiteral("postal_packet"), codes, data.employee_id, std::nullopt, std::nullopt,
                                data.employment_id);
    state.SetItemsProcessed(state.iterations() * codes.size());
}
BENCHMARK(BM_GeneratePacketOfSixDocuments)->Unit(benchmark::kMillisecond);

// docxtemplater's fill (Node: read the template, render the values, write the result) timed
// in this run beside our fill of the same template. Each repetition times both over the same
// number of documents, every call on its own: the mean and the median of one call. The
// machine is shared, so the medians over the repetitions of these counters are the figures
// to compare, with their minimum and maximum for the spread. Our fill is to stay at least
// five times as fast: docxtemplater_per_fill_median of 5 or more.
void BM_CompareWithDocxtemplater(benchmark::State &state) {
    const QString folder = QStringLiteral(KADRION_BENCH_SOURCE_DIR "/docxtemplater");
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty() || !QFileInfo::exists(folder + QStringLiteral("/node_modules/docxtemplater"))) {
        state.SkipWithError("run bench/docxtemplater/setup.sh first (needs node and npm)");
        return;
    }
    constexpr int kIterations = 200;
    const QString values_path = data.sandbox + QStringLiteral("/values.json");
    QJsonObject values;
    for (auto it = data.values.constBegin(); it != data.values.constEnd(); ++it)
        values.insert(it.key(), it.value());
    QFile values_file(values_path);
    values_file.open(QIODevice::WriteOnly);
    values_file.write(QJsonDocument(values).toJson());
    values_file.close();

    // A new file every time, as generation writes one: replacing one file again and again
    // would leave a deleted file behind at every call, which slows the creation of files
    // that follow on some file systems (ext4 without a journal avoids reusing them for a while).
    QDir().mkpath(data.sandbox + QStringLiteral("/fills"));
    int fills = 0;
    const auto fill = [&] { fill_once(data.sandbox + QStringLiteral("/fills/%1.docx").arg(++fills)); };
    struct Times {
        double mean = 0, median = 0;
    };
    const auto time_calls = [&](const std::function<void()> &once) {
        for (int i = 0; i < 10; ++i)
            once();
        std::vector<double> ms;
        ms.reserve(kIterations);
        QElapsedTimer timer;
        for (int i = 0; i < kIterations; ++i) {
            timer.start();
            once();
            ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        Times t;
        for (double m : ms)
            t.mean += m / kIterations;
        std::nth_element(ms.begin(), ms.begin() + kIterations / 2, ms.end());
        t.median = ms[kIterations / 2];
        return t;
    };

    Times theirs, ours_fill;
    for (auto _ : state) {
        QProcess process;
        process.start(node, {folder + QStringLiteral("/fill.js"), data.template_path, values_path,
                             data.sandbox + QStringLiteral("/docxtemplater.docx"), QString::number(kIterations)});
        if (!process.waitForFinished(300'000) || process.exitCode() != 0) {
            state.SkipWithError(process.readAllStandardError().constData());
            return;
        }
        const QJsonObject report = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        theirs = {report.value("mean_ms").toDouble(), report.value("median_ms").toDouble()};
        ours_fill = time_calls(fill);
    }
    state.counters["docxtemplater_ms"] = theirs.mean;
    state.counters["docxtemplater_median_ms"] = theirs.median;
    state.counters["fill_ms"] = ours_fill.mean;
    state.counters["fill_median_ms"] = ours_fill.median;
    state.counters["docxtemplater_per_fill"] = theirs.mean / ours_fill.mean;
    state.counters["docxtemplater_per_fill_median"] = theirs.median / ours_fill.median;
}
BENCHMARK(BM_CompareWithDocxtemplater)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return run_benchmarks_in_sandbox(argc, argv, prepare); }
