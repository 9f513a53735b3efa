// The office-document work of every start and generation: writing the system templates,
// checking them again when they are in place, and editing a long DOCX.

#include "platform/docx_document.h"
#include "services/system_template_maintenance.h"
#include "services/template_catalog.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QTemporaryDir &sandbox() {
    static QTemporaryDir dir;
    return dir;
}

// All 21 files (17 catalogue templates, 4 legacy stubs) into an empty folder, each one
// checked again after writing.
void BM_WriteAllSystemTemplates(benchmark::State &state) {
    const SystemTemplateMaintenance maintenance;
    const QString folder = sandbox().path() + QStringLiteral("/write");
    for (auto _ : state) {
        state.PauseTiming();
        QDir(folder).removeRecursively();
        state.ResumeTiming();
        maintenance.ensure_system_templates(folder, SYSTEM_TEMPLATE_DEFINITIONS);
    }
    state.SetItemsProcessed(state.iterations() * 21);
}
BENCHMARK(BM_WriteAllSystemTemplates)->Unit(benchmark::kMillisecond);

// The same call when every file is in place and current: only the checks run.
void BM_CheckAllSystemTemplates(benchmark::State &state) {
    const SystemTemplateMaintenance maintenance;
    const QString folder = sandbox().path() + QStringLiteral("/check");
    maintenance.ensure_system_templates(folder, SYSTEM_TEMPLATE_DEFINITIONS);
    for (auto _ : state)
        maintenance.ensure_system_templates(folder, SYSTEM_TEMPLATE_DEFINITIONS);
    state.SetItemsProcessed(state.iterations() * 21);
}
BENCHMARK(BM_CheckAllSystemTemplates)->Unit(benchmark::kMillisecond);

// 32 sections of a heading, four long paragraphs and a small table: 30 A4 pages as
// LibreOffice lays them out.
constexpr int kSections = 32;
constexpr int kParagraphsPerSection = 4;

QString long_document() {
    const QString path = sandbox().path() + QStringLiteral("/long.docx");
    if (QFileInfo::exists(path))
        return path;
    DocxDocument doc = DocxDocument::create_default();
    const QString sentence = QStringLiteral("Работник обязуется добросовестно исполнять трудовые обязанности, "
                                            "соблюдать правила внутреннего трудового распорядка {{position}}. ");
    for (int section = 0; section < kSections; ++section) {
        doc.add_heading(QStringLiteral("Раздел %1").arg(section + 1), 1);
        for (int p = 0; p < kParagraphsPerSection; ++p)
            doc.add_paragraph(sentence.repeated(5));
        DocxTable table = doc.add_table(4, 3);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                table.cell(r, c).set_text(QStringLiteral("Ячейка %1.%2").arg(r).arg(c));
    }
    doc.save(path);
    return path;
}

// Open a 30-page document, rewrite 50 of its paragraphs, save it under a new name.
void BM_Edit50ParagraphsOf30PageDocx(benchmark::State &state) {
    const QString source = long_document();
    const QString target = sandbox().path() + QStringLiteral("/long_edited.docx");
    for (auto _ : state) {
        DocxDocument doc = DocxDocument::open(source);
        const QList<DocxParagraph> paragraphs = doc.paragraphs();
        const qsizetype step = paragraphs.size() / 50;
        for (int i = 0; i < 50; ++i) {
            DocxParagraph p = paragraphs[i * step];
            p.set_text(p.text().replace(QStringLiteral("{{position}}"), QStringLiteral("продавец-кассир")));
        }
        doc.save(target);
    }
    state.counters["paragraphs"] = double(DocxDocument::open(source).paragraphs().size());
}
BENCHMARK(BM_Edit50ParagraphsOf30PageDocx)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (!sandbox().isValid()) {
        std::fprintf(stderr, "Cannot create a temporary folder\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
