// A full backup of a working data folder (a 50 MB database and 500 attachment files of
// 1 MB each) by the backup service, against `zip -r -6` of the same folder.

#include "database/connection.h"
#include "database/init_db.h"
#include "services/backup_service.h"
#include "services/storage_paths.h"

#include "bench_sandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <random>

namespace {

// The threshold is compared with the file size between batches, so the finished database ends at
// or above 52,428,800 bytes, by up to what one batch of 5,000 rows adds.
constexpr qint64 kDatabaseBytes = 50ll * 1024 * 1024;
constexpr int kAttachments = 500;
// A multiple of eight, so that write_attachments can fill the buffer in whole 64-bit words.
constexpr qint64 kAttachmentBytes = 1024 * 1024;

// Must name the same folder that the sandbox puts into STAVLEN_HOME, because the zip run archives
// this path directly.
QString g_root;   // the working data folder
// An archive written below g_root would become part of the input of the run that produces it.
QString g_output; // where the archives go, outside the working data folder

// Registry rows with varied text until the file reaches the size.
void fill_database() {
    // The fixed seed gives the same sequence of numbers in each run, so the text to compress stays
    // comparable.
    std::mt19937 random(7);
    const QStringList surnames{QStringLiteral("Иванов"), QStringLiteral("Петров"), QStringLiteral("Сидоров"),
                               QStringLiteral("Каримов"), QStringLiteral("Алиев"), QStringLiteral("Рахимов")};
    const QString database = get_database_path();
    // Runs on across batches, so the number appended to the surname does not repeat.
    int n = 0;
    // Connection and transaction live inside the loop body: a batch is committed and its
    // connection destroyed before the file is measured again.
    while (QFileInfo(database).size() < kDatabaseBytes) {
        SqliteConnection db = get_connection();
        SqliteTransaction tx(db);
        for (int i = 0; i < 5000; ++i, ++n) {
            const QString number = QString::number(random());
            // The day is 1 + n % 28, padded to two digits: n = 0 gives 1990-01-01, n = 27 gives
            // 1990-01-28 and n = 28 starts over at 01, so the date is valid for any n.
            db.execute(QStringLiteral("INSERT INTO employees (last_name, first_name, middle_name, birth_date, citizenship,"
                                      " passport_series, passport_number, passport_issued_by, migration_address_full,"
                                      " inn, snils, phone, notes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {surnames[int(random() % surnames.size())] + QString::number(n), QStringLiteral("Имя"),
                        QStringLiteral("Отчество"), QStringLiteral("1990-01-%1").arg(1 + n % 28, 2, 10, QLatin1Char('0')),
                        QStringLiteral("Узбекистан"), number.left(4), number,
                        QStringLiteral("МВД Республики Узбекистан, отдел %1").arg(random() % 900),
                        QStringLiteral("г. Москва, ул. Ленина, д. %1, кв. %2").arg(random() % 200).arg(random() % 300),
                        QString::number(random()) + QString::number(random()), number,
                        QStringLiteral("+7 9%1").arg(random() % 1000000000),
                        QStringLiteral("Примечание %1: ").arg(n) + QString::number(random()).repeated(8)});
        }
        tx.commit();
    }
}

// Scans and photos are compressed already: random content.
void write_attachments() {
    // One generator serves all the files, so their contents differ from each other while staying
    // the same from run to run.
    std::mt19937_64 random(11);
    QByteArray content(kAttachmentBytes, Qt::Uninitialized);
    for (int i = 0; i < kAttachments; ++i) {
        auto *words = reinterpret_cast<quint64 *>(content.data());
        // 1,048,576 bytes make 131,072 words, which overwrite the whole uninitialized buffer.
        for (qsizetype w = 0; w < content.size() / qsizetype(sizeof(quint64)); ++w)
            words[w] = random();
        // Spreads the files over 100 folders, five in each: folder 3 gets files 3, 103, 203, 303
        // and 403.
        const QString path = QStringLiteral("%1/attachments/%2/passport/Паспорт %3.pdf").arg(g_root).arg(i % 100).arg(i);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // The exception ends the preparation, and run_benchmarks_in_sandbox returns 1 instead of
        // measuring an incomplete folder.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            throw std::runtime_error("cannot write an attachment");
    }
}

void BM_BackupService(benchmark::State &state) {
    BackupService service;
    BackupRequest request;
    request.source_root = g_root;
    request.destination_dir = g_output;
    // The zip run takes the whole folder, so the attachments have to be in this archive too.
    request.include_attachments = true;
    request.record_success = false;
    request.prune_old_backups = false;
    qint64 size = 0;
    for (auto _ : state) {
        const QString archive = service.create_backup_now(request);
        // Reading the size and deleting the archive stay out of the measured time.
        state.PauseTiming();
        size = QFileInfo(archive).size();
        QFile::remove(archive);
        state.ResumeTiming();
    }
    state.counters["archive_MB"] = double(size) / (1024 * 1024);
}
// Wall time, because the zip run does its work in a child process, whose CPU time this process
// would not show.
BENCHMARK(BM_BackupService)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ZipCommandLine(benchmark::State &state) {
    const QString archive = g_output + QStringLiteral("/zip-cli.zip");
    qint64 size = 0;
    for (auto _ : state) {
        QProcess zip;
        zip.setWorkingDirectory(g_root);
        zip.start(QStringLiteral("zip"), {QStringLiteral("-r"), QStringLiteral("-6"), QStringLiteral("-q"), archive,
                                          QStringLiteral(".")});
        // waitForFinished also returns false when the program could not be started or ten minutes
        // have passed. After SkipWithError the loop has to be left by hand.
        if (!zip.waitForFinished(10 * 60 * 1000) || zip.exitCode() != 0) {
            state.SkipWithError("zip failed");
            break;
        }
        // The archive must be gone before the next iteration: zip updates an existing archive
        // instead of building a new one.
        state.PauseTiming();
        size = QFileInfo(archive).size();
        QFile::remove(archive);
        state.ResumeTiming();
    }
    state.counters["archive_MB"] = double(size) / (1024 * 1024);
}
BENCHMARK(BM_ZipCommandLine)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    return run_benchmarks_in_sandbox(argc, argv, [](const QString &base) {
        g_root = base + QStringLiteral("/work");
        g_output = base + QStringLiteral("/archives");
        QDir().mkpath(g_output);
        // The tables must exist before fill_database inserts into them.
        initialize_database();
        fill_database();
        write_attachments();
        std::fprintf(stderr, "database: %.1f MB, attachments: %d x %lld KB\n",
                     double(QFileInfo(get_database_path()).size()) / (1024 * 1024), kAttachments,
                     kAttachmentBytes / 1024);
    });
}
