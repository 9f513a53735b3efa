#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <functional>

// The main of every benchmark program: a throw-away working data folder (LOCALAPPDATA and
// STAVLEN_HOME inside a temporary folder), `prepare` run once on it, then the benchmarks.
// `prepare` gets the temporary folder; the working data folder is its "work" sub-folder.
// Benchmarks of screens pass QApplication (include it first).
template <class Application = QCoreApplication>
int run_benchmarks_in_sandbox(int argc, char **argv, const std::function<void(const QString &)> &prepare) {
    Application app(argc, argv);
    QTemporaryDir sandbox;
    if (!sandbox.isValid()) {
        std::fprintf(stderr, "Cannot create a temporary folder\n");
        return 1;
    }
    const QString base = sandbox.path();
    QDir().mkpath(base + QStringLiteral("/localappdata"));
    qputenv("LOCALAPPDATA", (base + QStringLiteral("/localappdata")).toUtf8());
    qputenv("STAVLEN_HOME", (base + QStringLiteral("/work")).toUtf8());
    qunsetenv("STAVLEN_DB_PATH");
    qunsetenv("STAVLEN_BUNDLE_ROOT");

    try {
        prepare(base);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Cannot prepare the benchmark data: %s\n", error.what());
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
