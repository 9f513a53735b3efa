/*
 * Runs the launchers that produce an employee's migration summary and the packet folder around it,
 * with a database and files in a sandbox. The fixture fixes the clock, answers message boxes,
 * records what would be opened and replaces the summary generator with a stub. A packet launch
 * goes from the employee's row through the summary, the evidence copies and the manifest to a
 * history record, then to a message box and, if the setting allows, to opening the folder. The
 * tests read the results from disk, the repositories and the recorders. The last test removes the
 * stub and lets the document services write the summary.
 */
#include "ui/employee_migration_launchers.h"

#include "database/init_db.h"
#include "errors.h"
#include "platform/recording_desktop_opener.h"
#include "repositories/employee_repository.h"
#include "repositories/generated_document_repository.h"
#include "repositories/settings_repository.h"
#include "services/field_verification_service.h"
#include "services/storage_paths.h"
#include "services/time_utils.h"
#include "support/test_env.h"
#include "ui/message_box.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>

namespace {

class MigrationLaunchersTest : public SandboxTest {
protected:
    void SetUp() override {
        // The base class goes first because the database is created in the environment that it
        // prepares.
        SandboxTest::SetUp();
        initialize_database();
        opener = std::make_shared<RecordingDesktopOpener>();
        set_desktop_opener_for_tests(opener);
        // This moment appears in two precisions: folder names stop at the minute, "2025-03-07
        // 14-05", while the manifest and the history keep the 9 seconds. The clock stands still,
        // so two packets in one test fall into the same minute.
        set_clock_for_tests([] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)); });
        MessageBox::set_responder_for_tests([this](const MessageBox::Shown &shown) {
            boxes.append(shown);
            return QMessageBox::Ok;
        });
        // The stub writes a small file numbered by its runs, so the first is "... - 1.docx". With
        // a folder given, the file goes there; without one it goes to the exports root. The count
        // rises before the failure check, so a failed run uses up a number too.
        set_migration_summary_generator([this](qint64 employee_id, const std::optional<QString> &folder) {
            ++summaries;
            if (fail_summary)
                throw DocumentGenerationError(QStringLiteral("Файл шаблона не найден:\nsummary.docx"));
            QDir().mkpath(folder.value_or(get_exports_root()));
            const QString target = QDir(folder.value_or(get_exports_root()))
                                       .filePath(QStringLiteral("Сводка миграционного контроля сотрудника - %1.docx")
                                                     .arg(summaries));
            QFile file(target);
            // EXPECT and not ASSERT: a fatal googletest check returns without a value, which does
            // not compile in a lambda that returns a path.
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("docx");
            Q_UNUSED(employee_id);
            return target;
        });
    }
    // The generator and the box responder capture this, while the hooks live on after the fixture,
    // so they are removed before the object is destroyed. The sandbox goes last, in the reverse
    // order of SetUp.
    void TearDown() override {
        set_migration_summary_generator({});
        MessageBox::reset_for_tests();
        set_desktop_opener_for_tests(nullptr);
        reset_clock();
        SandboxTest::TearDown();
    }

    // An empty last name blanks the first name as well, which gives an employee with no name at
    // all. The remaining fields are the same either way.
    qint64 employee(const QString &last_name = QStringLiteral("Каримов")) {
        return EmployeeRepository().create({{QStringLiteral("last_name"), last_name},
                                            {QStringLiteral("first_name"), last_name.isEmpty() ? QString() : QStringLiteral("Рустам")},
                                            {QStringLiteral("birth_date"), QStringLiteral("1990-04-12")},
                                            {QStringLiteral("passport_series"), QStringLiteral("4510")},
                                            {QStringLiteral("passport_number"), QStringLiteral("1234567")},
                                            {QStringLiteral("patent_series"), QStringLiteral("77")},
                                            {QStringLiteral("patent_number"), QStringLiteral("123456789")}});
    }
    // A stored patent check whose evidence is the given file.
    void patent_check_with_evidence(qint64 id, const QString &evidence) {
        FieldVerificationService service;
        // The id has to belong to a stored employee, because the lookup result is dereferenced at
        // once.
        const QVariantMap form = *EmployeeRepository().get_by_id(id);
        // Verifying only builds the result, from a manual choice and the path of the pending file.
        // Persisting it ties it to the employee, after which the evidence can be resolved by id
        // and field name.
        VerificationResult result = service.verify_field(
            QStringLiteral("patent_number"), form,
            {{QStringLiteral("manual_choice"), QStringLiteral("confirmed")},
             {QStringLiteral("pending_evidence_file_path"), evidence},
             {QStringLiteral("evidence_attachment_type"), QStringLiteral("patent_evidence")}});
        service.persist_single_result(id, QStringLiteral("patent_number"), form, result);
    }
    // A file that cannot be opened reads as empty text, so a missing manifest fails the comparison
    // that uses it.
    static QString read_text(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    std::shared_ptr<RecordingDesktopOpener> opener;
    QList<MessageBox::Shown> boxes;
    int summaries = 0;
    bool fail_summary = false;
};

TEST_F(MigrationLaunchersTest, PacketWithoutChecksHoldsTheSummaryAndTheManifestAndIsRecorded) {
    const qint64 id = employee();
    const std::optional<QString> folder = EmployeeMigrationPacketLauncher().launch(nullptr, id, QStringLiteral("Работник"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(QFileInfo(*folder).fileName(), QStringLiteral("Пакет миграционного контроля - Каримов Рустам - 2025-03-07 14-05"));
    const QString manifest = read_text(QDir(*folder).filePath(QStringLiteral("manifest.txt")));
    // This is the whole manifest, not just its beginning, so wording, order and line breaks are
    // all fixed. Absent evidence still gets a line with its reason, and the manifest lists itself
    // among the files.
    const QString expected_start = QStringLiteral(
        "Пакет миграционного контроля сотрудника\nСобран: 2025-03-07 14:05:09\nРаботник: Каримов Рустам\nID работника: %1\n\n"
        "Состав:\n- Сводка миграционного контроля: Сводка миграционного контроля сотрудника - 1.docx\n"
        "- Доказательство патента: отсутствует (Сохранённый результат проверки патента не найден.)\n"
        "- Доказательство РКЛ: отсутствует (Сохранённый результат проверки РКЛ не найден.)\n\n"
        "Файлы в пакете:\n- Сводка миграционного контроля сотрудника - 1.docx\n- manifest.txt\n").arg(id);
    EXPECT_EQ(manifest, expected_start);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).kind, MessageBox::Kind::Information);
    EXPECT_EQ(boxes.at(0).title, QStringLiteral("Работник"));
    // The 2 files are the summary and manifest.txt. Evidence that was never stored adds no
    // warning, so the box is of the Information kind.
    EXPECT_TRUE(boxes.at(0).text.contains(QStringLiteral("\nФайлов в составе: 2\nДоказательств добавлено: 0\n"
                                                         "Точка входа: manifest.txt\n"
                                                         "Запись о пакете добавлена в историю генерации.")));
    // The stub adds nothing to the history, so the single record is the packet's own. It points at
    // the manifest, with a path that starts at "exports/" and not at the root of the disk.
    const RecordList history = GeneratedDocumentRepository().get_by_employee(id);
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.at(0).value(QStringLiteral("template_version")).toString(),
              QStringLiteral("employee_migration_control_packet"));
    EXPECT_EQ(history.at(0).value(QStringLiteral("file_path")).toString(),
              QStringLiteral("exports/Пакет миграционного контроля - Каримов Рустам - 2025-03-07 14-05/manifest.txt"));
    EXPECT_EQ(history.at(0).value(QStringLiteral("generated_at")).toString(), QStringLiteral("2025-03-07T14:05:09"));
    // The auto-open setting is on by default: the folder is opened.
    EXPECT_EQ(opener->folders, QStringList{*folder});
}

TEST_F(MigrationLaunchersTest, EvidenceIsCopiedUnderASafeNameWithItsTimeAndADeletedOneBecomesAWarning) {
    const qint64 id = employee();
    const QString evidence = sandbox() + QStringLiteral("/скан: патент?.pdf");
    {
        QFile file(evidence);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("pdf");
        file.flush();
        // An old date tells a preserved time from the time of copying. It is set after the flush,
        // because a later write would replace it.
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)), QFileDevice::FileModificationTime));
    }
    patent_check_with_evidence(id, evidence);
    const MigrationPacketResult result = EmployeeMigrationPacketLauncher().generate_with_history(id);
    // Entry 0 is the patent evidence, the first of the two kinds that the manifest lists.
    ASSERT_TRUE(result.evidence_entries.at(0).packet_path);
    EXPECT_EQ(result.evidence_entries.at(0).manifest_status, QStringLiteral("добавлено"));
    // The colon and the question mark each become an underscore, while the space and the extension
    // stay: "скан: патент?.pdf" turns into "скан_ патент_.pdf".
    EXPECT_EQ(result.evidence_entries.at(0).relative_path, QStringLiteral("evidence/patent/скан_ патент_.pdf"));
    const EvidenceResolution stored = AttachmentService().resolve_verification_evidence(id, QStringLiteral("patent_number"));
    ASSERT_TRUE(stored.file_path);
    // The time has to survive two copies: from the source into the attachment storage, and from
    // there into the packet.
    EXPECT_EQ(QFileInfo(*result.evidence_entries.at(0).packet_path).lastModified(),
              QFileInfo(*stored.file_path).lastModified());
    EXPECT_EQ(QFileInfo(*stored.file_path).lastModified(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    // The three files are the summary, the evidence and the manifest.
    EXPECT_EQ(result.included_files.size(), 3);
    EXPECT_TRUE(result.warnings.isEmpty());

    // The stored copy of the evidence goes missing.
    const EvidenceResolution resolution = AttachmentService().resolve_verification_evidence(id, QStringLiteral("patent_number"));
    ASSERT_TRUE(resolution.file_path);
    // Only the file is deleted, and the stored check still refers to it. That is a state of its
    // own, between added and absent: the manifest reports a link whose file is unavailable, and
    // the launch warns but still succeeds.
    ASSERT_TRUE(QFile::remove(*resolution.file_path));
    boxes.clear();
    // With automatic opening off, the launch must leave the opener's list of folders empty, which
    // the last line checks.
    SettingsRepository().set_value(QStringLiteral("documents_auto_open_after_generation"), QStringLiteral("0"));
    const std::optional<QString> folder = EmployeeMigrationPacketLauncher().launch(nullptr, id, QStringLiteral("Работники"));
    ASSERT_TRUE(folder);
    // Same minute: the second folder gets the counter.
    EXPECT_TRUE(folder->endsWith(QStringLiteral("2025-03-07 14-05 (2)")));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).kind, MessageBox::Kind::Warning);
    EXPECT_TRUE(boxes.at(0).text.contains(QStringLiteral("\n\nПредупреждения:\n- Доказательство проверки патента найдено, "
                                                         "но файл недоступен: ")));
    const QString manifest = read_text(QDir(*folder).filePath(QStringLiteral("manifest.txt")));
    EXPECT_TRUE(manifest.contains(QStringLiteral("- Доказательство патента: связь есть, файл недоступен (")));
    EXPECT_TRUE(manifest.contains(QStringLiteral("\nПредупреждения:\n- Доказательство проверки патента найдено")));
    EXPECT_TRUE(opener->folders.isEmpty());
}

TEST_F(MigrationLaunchersTest, NamelessEmployeeAndRefusals) {
    const qint64 id = employee(QString());
    const MigrationPacketResult result = EmployeeMigrationPacketLauncher().build_packet(id);
    // The id takes the place of the missing name: an employee with id 1 appears as "Работник 1",
    // both in the folder name and in the manifest.
    EXPECT_EQ(QFileInfo(result.packet_directory).fileName(),
              QStringLiteral("Пакет миграционного контроля - Работник %1 - 2025-03-07 14-05").arg(id));
    EXPECT_TRUE(read_text(result.manifest_path).contains(QStringLiteral("\nРаботник: Работник %1\n").arg(id)));

    // Id 0 means that no employee is known. Both launchers then show a box and return an empty
    // optional, but the summary uses the Information kind and the packet the Warning kind.
    EXPECT_FALSE(EmployeeMigrationSummaryLauncher().launch(nullptr, 0, QStringLiteral("Контроль сроков")));
    EXPECT_FALSE(EmployeeMigrationPacketLauncher().launch(nullptr, 0, QStringLiteral("Контроль сроков")));
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.at(0).kind, MessageBox::Kind::Information);
    EXPECT_EQ(boxes.at(0).text,
              QStringLiteral("Не удалось определить работника для формирования сводки миграционного контроля."));
    EXPECT_EQ(boxes.at(1).kind, MessageBox::Kind::Warning);
    EXPECT_EQ(boxes.at(1).text,
              QStringLiteral("Не удалось определить работника для формирования пакета миграционного контроля."));

    // A failed summary leaves no empty packet folder behind.
    fail_summary = true;
    // Moving the clock to the next day gives the failing packet a date that no earlier folder
    // carries, so the search below can find only what this attempt left. The stub throws before it
    // creates any folder, so a leftover one would come from the launcher.
    set_clock_for_tests([] { return QDateTime(QDate(2025, 3, 8), QTime(9, 0)); });
    EXPECT_THROW(EmployeeMigrationPacketLauncher().build_packet(id), DocumentGenerationError);
    EXPECT_TRUE(QDir(get_exports_root()).entryList({QStringLiteral("*2025-03-08*")}, QDir::Dirs).isEmpty());
}

TEST_F(MigrationLaunchersTest, SummaryAnnouncesThePathAndOpensItWhenTheSettingIsOn) {
    const qint64 id = employee();
    const std::optional<QString> path = EmployeeMigrationSummaryLauncher().launch(nullptr, id, QStringLiteral("Работник"));
    ASSERT_TRUE(path);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).text, QStringLiteral("Сводка миграционного контроля сотрудника успешно сформирована.\n"
                                               "После закрытия окна документ будет открыт автоматически.\n\n") +
                                    QDir::toNativeSeparators(*path));
    EXPECT_EQ(opener->files, QStringList{*path});
    // A refused opening does not undo the summary: the usual success box comes first and a second
    // box then reports that the file could not be opened.
    opener->answer = false;
    boxes.clear();
    EmployeeMigrationSummaryLauncher().launch(nullptr, id, QStringLiteral("Работник"));
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes.at(1).text.startsWith(
        QStringLiteral("Сводка миграционного контроля сотрудника сформирована, но не удалось открыть её автоматически.\n")));
}

} // namespace

namespace {

TEST_F(MigrationLaunchersTest, PacketWithTheDocumentServicesSummary) {
    // An empty function takes the stub away, so the document services write a real summary, named
    // after the employee and the missing employer.
    set_migration_summary_generator({});
    const qint64 id = employee();
    const MigrationPacketResult result = EmployeeMigrationPacketLauncher().generate_with_history(id);
    EXPECT_EQ(QFileInfo(result.summary_path).fileName(),
              QStringLiteral("Сводка миграционного контроля сотрудника - Каримов Рустам - Без работодателя - "
                             "2025-03-07 14-05.docx"));
    EXPECT_TRUE(QFileInfo(result.summary_path).isFile());
    // The summary must lie directly in the packet folder, not in the exports root.
    EXPECT_EQ(QFileInfo(result.summary_path).absolutePath(), QFileInfo(result.packet_directory).absoluteFilePath());
    // There are two records here against one with the stub: the summary now gets its own beside
    // the packet's.
    EXPECT_EQ(GeneratedDocumentRepository().get_by_employee(id).size(), 2);
}

} // namespace
