/*
 * Checks how the working data folder is found at startup, how it is switched, and how its data is
 * backed up and restored. Everything happens in sandbox folders that stand for the user's data
 * folder, the program folder and a folder chosen by the user. The tests lay out such folders, call
 * the service, then compare its result with the files on disk and with the choice recorded in the
 * storage state. That recorded choice, or its absence, decides which folder is current while
 * STAVLEN_HOME is empty, so the order of laying out, recording and calling matters.
 */
#include "services/data_storage_service.h"

#include "errors.h"
#include "platform/zip_archive.h"
#include "services/storage_paths.h"
#include "services/time_utils.h"
#include "support/test_env.h"
#include "working_folder_builder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

using namespace test_storage;

namespace {

// Messages show paths in the platform's own spelling, so expected texts must be built the same way
// from the canonical path.
QString native(const QString &path) { return QDir::toNativeSeparators(canonical_path(path)); }

// A folder that does not exist gives an empty list, so this also works where no backup was ever
// made.
QStringList files_in(const QString &folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

} // namespace

// The working data folder comes from the storage state here, not from STAVLEN_HOME.
class DataStorageServiceTest : public SandboxTest {
protected:
    // The base class runs first because the paths below lie in its sandbox and its value of
    // STAVLEN_HOME has to be cleared again.
    void SetUp() override {
        SandboxTest::SetUp();
        set_env("STAVLEN_HOME", QString());
        QDir().mkpath(bundle_root());
        // Points the program folder into the sandbox, so the test decides whether older data lies
        // there.
        set_env("STAVLEN_BUNDLE_ROOT", bundle_root());
        // Fixes the time, which OverviewManualBackupAndRestore later expects as
        // 2024-03-07T14:05:09.
        set_clock_for_tests([] { return QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9)); });
    }

    // The folder in use when neither the environment nor the storage state names another one.
    QString default_root() const { return local_app_data() + QStringLiteral("/Ortavin/Kadrion"); }
    // An older place for working data, which startup looks into when the current folder holds
    // none.
    QString programs_root() const { return local_app_data() + QStringLiteral("/Programs/Ortavin/Kadrion"); }
    QString bundle_root() const { return sandbox() + QStringLiteral("/bundle"); }
    // Gets its meaning only from being recorded with set_selected_working_data_root; the program
    // has no such folder of its own.
    QString chosen_root() const { return sandbox() + QStringLiteral("/chosen"); }

    // Empty folders and the environment of SetUp again, for the next case of a table.
    void start_afresh() {
        // Ends the running set-up before the folders go and starts a new one after. googletest
        // calls TearDown once more at the end of the test, so the calls stay paired.
        TearDown();
        for (const QString &folder : {local_app_data(), bundle_root(), chosen_root(), working_root()})
            QDir(folder).removeRecursively();
        SetUp();
    }

    // Tells "no choice recorded" apart from a recorded folder, and compares canonical paths so
    // that the spelling of a path makes no difference.
    std::optional<QString> recorded_choice() const {
        const QVariantMap state = load_storage_state();
        if (!state.contains(QStringLiteral("working_data_root")))
            return std::nullopt;
        return canonical_path(state.value(QStringLiteral("working_data_root")).toString());
    }

    // start_afresh does not replace this object, so the cases of a table also show that it follows
    // the environment and the state as they are at each call.
    DataStorageService service;
};

TEST_F(DataStorageServiceTest, StartupScenarios) {
    // TakenOver means that the older folder stays in use where it is. Migrated means that its data
    // was copied into the default folder.
    enum class Info { None, TakenOver, Migrated };
    // None means that the call left the record as it was before, not that there is no record.
    enum class Recorded { None, Programs, Chosen };
    struct Case {
        const char *name;
        std::function<void()> arrange;
        bool migrated;
        Info info;
        bool warning;
        Recorded recorded;
    };
    const Case cases[] = {
        {"STAVLEN_HOME set",
         [this] {
             // The older folder holds data and would be found, but a folder set by the environment
             // is final.
             lay_out_working_folder(programs_root(), {.employees = 2});
             set_env("STAVLEN_HOME", working_root());
         },
         false, Info::None, false, Recorded::None},
        {"first start, no older folder", [] {}, false, Info::None, false, Recorded::None},
        {"older folder in the program folder, empty default folder",
         [this] {
             // An empty default folder can receive the data, so it is copied there. No choice
             // needs recording, because the default folder is used without one.
             lay_out_working_folder(bundle_root(), {.employees = 2, .attachment = true, .export_file = true});
         },
         true, Info::Migrated, false, Recorded::None},
        {"default folder holds exports only",
         [this] {
             // Exports do not count as data worth keeping the folder for, but the folder is no
             // longer empty either. So nothing is copied in, and the older folder is recorded and
             // used in place.
             lay_out_working_folder(default_root(), {.database = false, .export_file = true});
             lay_out_working_folder(programs_root(), {.employees = 2});
         },
         false, Info::TakenOver, false, Recorded::Programs},
        {"recorded folder is empty",
         [this] {
             // Even a folder the user chose gives way when it is empty and an older one holds
             // data; the record then moves from the chosen folder to the older one.
             set_selected_working_data_root(chosen_root());
             lay_out_working_folder(programs_root(), {.employees = 2});
         },
         false, Info::TakenOver, false, Recorded::Programs},
        {"current folder holds one employee",
         [this] {
             // One employee is enough to keep the current folder, however much more the older one
             // holds.
             lay_out_working_folder(default_root(), {.employees = 1});
             lay_out_working_folder(programs_root(), {.employees = 5, .attachment = true});
         },
         false, Info::None, false, Recorded::None},
        {"program folder holds only shipped template sources",
         [this] {
             // Templates that come with the program are not user data, so they must not start a
             // migration.
             write_file(bundle_root() + QStringLiteral("/templates/sources/official/form.docx"), "form");
         },
         false, Info::None, false, Recorded::None},
        {"older folder holds only backups",
         [this] {
             // Backups are enough to try a migration, which then fails for lack of a database. The
             // older folder stays in use and is recorded, and the user gets a warning in place of
             // the information text.
             lay_out_working_folder(programs_root(), {.database = false, .backup_file = true});
         },
         false, Info::None, true, Recorded::Programs},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start_afresh();
        // Has to come after start_afresh, which would delete what is laid out here.
        c.arrange();
        // Read after arranging, because a case may record a choice itself, and before the call
        // that may change it.
        const std::optional<QString> choice_before = recorded_choice();

        const StartupStorageResult result = service.prepare_startup_storage();

        EXPECT_EQ(result.migrated, c.migrated);
        // The one migrated case has its data in the program folder; the take-over and warning
        // cases have theirs in the other older place.
        const QString legacy = c.info == Info::Migrated ? bundle_root() : programs_root();
        QString expected_info;
        if (c.info == Info::TakenOver)
            expected_info = QStringLiteral("Обнаружен прежний рабочий каталог с данными. Программа продолжит "
                                           "использовать его, чтобы не открыть новый пустой контур.\n\n"
                                           "Рабочий каталог:\n") +
                            native(legacy);
        if (c.info == Info::Migrated) {
            // The backup is expected in the new folder, not the old one. Its name is read from
            // disk for the message, so there must be exactly one file.
            const QStringList backups = files_in(default_root() + QStringLiteral("/data/backups"));
            ASSERT_EQ(backups.size(), 1);
            expected_info = QStringLiteral("Рабочие данные автоматически перенесены в безопасный каталог пользователя.\n\n"
                                           "Старый каталог:\n%1\n\nНовый каталог:\n%2\n\n"
                                           "Резервная копия перед переносом:\n%3")
                                .arg(native(legacy), native(default_root()),
                                     native(default_root() + QStringLiteral("/data/backups/") + backups.first()));
            // Compares the content on both sides, since a database file that merely exists could
            // still be empty.
            EXPECT_EQ(employee_names(get_database_path(default_root())),
                      employee_names(get_database_path(bundle_root())));
            EXPECT_EQ(file_tree(default_root() + QStringLiteral("/attachments")),
                      file_tree(bundle_root() + QStringLiteral("/attachments")));
            EXPECT_TRUE(QFileInfo::exists(default_root() + u'/' + kExportPath));
            EXPECT_TRUE(QFileInfo::exists(get_database_path(bundle_root()))) << "the older folder stays as it was";
        }
        // Also checks that cases without information give an empty text.
        EXPECT_EQ(result.info_message, expected_info);
        if (c.warning) {
            EXPECT_EQ(result.warning_message,
                      QStringLiteral("Не удалось автоматически перенести рабочие данные в безопасный каталог.\n\n"
                                     "Программа продолжит использовать прежний каталог:\n%1\n\n"
                                     "Причина:\nБаза данных не найдена: %2")
                          .arg(native(legacy), native(get_database_path(legacy))));
        } else {
            EXPECT_EQ(result.warning_message, QString());
        }

        switch (c.recorded) {
        case Recorded::None:
            EXPECT_EQ(recorded_choice(), choice_before);
            break;
        case Recorded::Programs:
            EXPECT_EQ(recorded_choice(), canonical_path(programs_root()));
            break;
        case Recorded::Chosen:
            EXPECT_EQ(recorded_choice(), canonical_path(chosen_root()));
            break;
        }
        if (c.info == Info::TakenOver) {
            EXPECT_FALSE(QFileInfo::exists(get_database_path(default_root()))) << "nothing is copied on a take-over";
        }
    }
}

TEST_F(DataStorageServiceTest, SwitchBacksUpRecordsAndPreparesTheNewFolder) {
    lay_out_working_folder(default_root(), {.employees = 1, .attachment = true});
    // The folder does not exist yet and has a blank in its name; the switch has to create it.
    const QString target = sandbox() + QStringLiteral("/new root");

    const WorkingDirectorySwitchResult result = service.switch_working_directory(target);

    EXPECT_TRUE(result.changed);
    // True because the target had no database. On the way back below it must be false, as the
    // database there is opened again.
    EXPECT_TRUE(result.created_new_database);
    EXPECT_EQ(result.working_root, canonical_path(target));
    EXPECT_EQ(result.database_path, get_database_path(target));
    EXPECT_EQ(recorded_choice(), canonical_path(target));
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/templates/system")).isDir());
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/templates/custom")).isDir());
    ASSERT_TRUE(result.backup_path.has_value());
    // The backup is kept with the data it was made from, in the folder being left.
    EXPECT_TRUE(is_path_within(*result.backup_path, default_root() + QStringLiteral("/data/backups")));
    const ZipReader backup(*result.backup_path);
    EXPECT_TRUE(backup.contains(kAttachmentPath)) << "attachments are always included";
    // Compares the manifest as text, so the blank after the colon counts too.
    EXPECT_TRUE(QString::fromUtf8(backup.read(QStringLiteral("backup_manifest.json")))
                    .contains(QStringLiteral("\"reason\": \"before_working_directory_switch\"")));
    // A switch does not carry the employees over; they stay behind in the old folder.
    EXPECT_TRUE(employee_names(result.database_path).isEmpty());

    // Back to the default folder: the recorded choice goes.
    const WorkingDirectorySwitchResult back = service.switch_working_directory(default_root());
    EXPECT_TRUE(back.changed);
    EXPECT_FALSE(back.created_new_database);
    // The key is removed instead of being set to the default path, so the program is back to
    // having no recorded choice.
    EXPECT_FALSE(load_storage_state().contains(QStringLiteral("working_data_root")));
    EXPECT_EQ(employee_names(get_database_path()), QStringList{QStringLiteral("Сотрудник 1")});

    // To the current folder: nothing changes, no backup.
    const qsizetype backups = files_in(default_root() + QStringLiteral("/data/backups")).size();
    // The trailing slash makes the text differ from the current folder's path, so the folders must
    // be compared in canonical form.
    const WorkingDirectorySwitchResult same = service.switch_working_directory(default_root() + QStringLiteral("/"));
    EXPECT_FALSE(same.changed);
    EXPECT_FALSE(same.backup_path.has_value());
    EXPECT_EQ(same.working_root, canonical_path(default_root()));
    EXPECT_EQ(files_in(default_root() + QStringLiteral("/data/backups")).size(), backups);
}

TEST_F(DataStorageServiceTest, SwitchRefusals) {
    lay_out_working_folder(default_root(), {.employees = 1, .export_file = true});
    lay_out_working_folder(sandbox() + QStringLiteral("/attachments only"), {.database = false, .attachment = true});
    // Has just one of the five expected tables; the message must name the other four.
    write_foreign_database(sandbox() + QStringLiteral("/foreign/data/stavlen.db"), {QStringLiteral("employees")});
    // Text where SQLite expects its file header, so opening it ends with SQLite's own words "file
    // is not a database".
    write_file(sandbox() + QStringLiteral("/damaged/data/stavlen.db"), QByteArray(4096, 'x'));

    // Just the start of the message is compared, as some texts are given here without their
    // ending.
    struct Case {
        const char *name;
        QString folder;
        QString message_start;
    };
    const Case cases[] = {
        {"sub-folder of the exports", default_root() + QStringLiteral("/exports/registers/new"),
         QStringLiteral("Нельзя выбирать внутреннюю служебную подпапку текущего контура. Выберите отдельный рабочий "
                        "каталог верхнего уровня.")},
        {"the data folder", default_root() + QStringLiteral("/data"),
         QStringLiteral("Нельзя выбирать внутреннюю служебную подпапку текущего контура.")},
        {"the program folder", get_install_root(),
         QStringLiteral("Рабочий каталог данных нельзя размещать внутри папки программы.")},
        {"inside the program folder", get_install_root() + QStringLiteral("/data"),
         QStringLiteral("Рабочий каталог данных нельзя размещать внутри папки программы.")},
        {"attachments without a database", sandbox() + QStringLiteral("/attachments only"),
         QStringLiteral("В выбранном каталоге уже есть связанные файлы Stavlen, но не найдена основная база данных.")},
        {"database of another program", sandbox() + QStringLiteral("/foreign"),
         QStringLiteral("Выбранный каталог содержит чужую или несовместимую базу данных. Не найдены таблицы: "
                        "employers, employment_records, locations, settings.")},
        {"damaged database", sandbox() + QStringLiteral("/damaged"),
         QStringLiteral("Файл базы данных повреждён или не относится к Stavlen.\nfile is not a database")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            service.switch_working_directory(c.folder);
            ADD_FAILURE() << "switch accepted";
        } catch (const WorkingDirectoryValidationError &e) {
            EXPECT_TRUE(e.message().startsWith(c.message_start)) << e.message().toStdString();
        }
        // A refusal comes before any change: no choice is recorded and no backup is written.
        EXPECT_FALSE(load_storage_state().contains(QStringLiteral("working_data_root")));
        EXPECT_TRUE(files_in(default_root() + QStringLiteral("/data/backups")).isEmpty());
    }

    // Set after the table, since this override alone refuses a switch and would hide the reasons
    // tested there.
    set_env("STAVLEN_HOME", working_root());
    try {
        service.switch_working_directory(sandbox() + QStringLiteral("/elsewhere"));
        ADD_FAILURE() << "switch accepted";
    } catch (const DataStorageError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Рабочий каталог сейчас зафиксирован через переменную среды STAVLEN_HOME. "
                                              "Сначала уберите внешнее переопределение."));
    }
    // The refused folder must not be created either.
    EXPECT_FALSE(QFileInfo::exists(sandbox() + QStringLiteral("/elsewhere")));
}

TEST_F(DataStorageServiceTest, FailedSwitchRecordsThePreviousChoiceAgain) {
    lay_out_working_folder(chosen_root(), {.employees = 1});
    set_selected_working_data_root(chosen_root());
    // The template folders cannot be made: a file stands where the templates folder goes.
    const QString target = sandbox() + QStringLiteral("/target");
    // The target has a valid database and passes the checks, so the failure comes later, while the
    // folder is being prepared.
    lay_out_working_folder(target, {.employees = 2});
    write_file(target + QStringLiteral("/templates"), "in the way");

    EXPECT_THROW(service.switch_working_directory(target), DataStorageError);

    // The record must name the old folder again, or the next start would open the half-prepared
    // target.
    EXPECT_EQ(recorded_choice(), canonical_path(chosen_root()));
    EXPECT_EQ(get_app_root(), canonical_path(chosen_root()));
    EXPECT_EQ(files_in(chosen_root() + QStringLiteral("/data/backups")).size(), 1) << "the backup came first";
}

TEST_F(DataStorageServiceTest, OverviewManualBackupAndRestore) {
    lay_out_working_folder(chosen_root(), {.employees = 2, .attachment = true});
    set_selected_working_data_root(chosen_root());
    // Points the database elsewhere to show that the overview reports the override in its own
    // field, while database_path remains the one inside the working folder.
    set_env("STAVLEN_DB_PATH", sandbox() + QStringLiteral("/override.db"));

    const StorageOverview overview = service.get_storage_overview();
    EXPECT_EQ(overview.working_root, canonical_path(chosen_root()));
    EXPECT_EQ(overview.database_path, get_database_path(chosen_root()));
    EXPECT_EQ(overview.backup_root, get_default_backup_root(chosen_root()));
    EXPECT_EQ(overview.default_working_root, canonical_path(default_root()));
    EXPECT_EQ(overview.selected_working_root, canonical_path(chosen_root()));
    EXPECT_EQ(overview.database_override_path, canonical_path(sandbox() + QStringLiteral("/override.db")));
    EXPECT_EQ(overview.storage_source_label, QStringLiteral("Настройка рабочего каталога"));
    EXPECT_FALSE(overview.is_using_safe_default);
    EXPECT_FALSE(overview.is_inside_install_root);
    EXPECT_TRUE(overview.has_app_data);
    // Cleared before the backup, so that backup and restore work on the folder's own database and
    // not on the override.
    set_env("STAVLEN_DB_PATH", QString());

    const QString archive = service.create_manual_backup();
    EXPECT_TRUE(ZipReader(archive).contains(kAttachmentPath));
    // The time comes from the fixed clock and is kept in the settings, where the dashboard test
    // reads the same key.
    EXPECT_EQ(service.backup_service->get_backup_settings().backup_last_success_at, QStringLiteral("2024-03-07T14:05:09"));

    // Removes the file after it was archived, so its return can come just from the restore.
    QFile::remove(chosen_root() + u'/' + kAttachmentPath);
    const RestoreResult restored = service.restore_backup(archive);
    EXPECT_TRUE(QFileInfo::exists(chosen_root() + u'/' + kAttachmentPath));
    ASSERT_TRUE(restored.safety_backup_path.has_value());
    // The attachment was already gone when the restore began, so the safety backup, which holds
    // the state before the restore, does not contain it.
    EXPECT_FALSE(ZipReader(*restored.safety_backup_path).contains(kAttachmentPath));
}
