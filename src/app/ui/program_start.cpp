#include "ui/program_start.h"

#include "app_metadata.h"
#include "database/connection.h"
#include "database/init_db.h"
#include "services/backup_service.h"
#include "services/data_storage_service.h"
#include "services/release_info_service.h"
#include "services/storage_paths.h"
#include "services/template_folders_hook.h"
#include "services/work_leftovers.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/whats_new_dialog.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/qt_localization.h"
#include "ui/ui_guard.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

const QString STORAGE_TITLE = QStringLiteral("Хранилище данных");
constexpr int STARTUP_UPDATE_CHECK_DELAY_MS = 1200;
constexpr int STARTUP_FAILURE_EXIT_CODE = 1;

// Ends the start in an orderly way: one box with the failure's own text.
int stop_startup(QWidget *parent, const QString &what_failed) {
    const QString reason = current_error_text();
    MessageBox::critical(parent, APP_NAME,
                         reason.isEmpty() ? what_failed : what_failed + QStringLiteral("\n\n") + reason);
    return STARTUP_FAILURE_EXIT_CODE;
}

void schedule_startup_update_check(MainWindow *window) {
    QTimer::singleShot(STARTUP_UPDATE_CHECK_DELAY_MS, window, [window] { window->start_startup_update_check(); });
}

void show_whats_new(MainWindow *window) {
    try {
        WhatsNewDialog dialog(window);
        DialogRunner::run(dialog);
    } catch (...) {
    }
    try {
        ReleaseInfoService().mark_current_version_seen();
    } catch (...) {
        // The notes then show again at the next start; nothing more is lost.
    }
    schedule_startup_update_check(window);
}

}  // namespace

void prepare_application_attributes() {
    // The toolkit's own dialogs only.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

int run_program(QApplication &app) {
    QApplication::setOrganizationName(BRAND_NAME);
    QApplication::setOrganizationDomain(WEBSITE_DOMAIN);
    QApplication::setApplicationName(PRODUCT_NAME);
    QApplication::setApplicationDisplayName(APP_NAME);

    // Russian texts of the toolkit, before any widget exists.
    install_russian_qt_translators(app);

    // The working data folder.
    QString storage_info;
    try {
        const StartupStorageResult storage = DataStorageService().prepare_startup_storage();
        if (!storage.warning_message.isEmpty())
            MessageBox::warning(nullptr, STORAGE_TITLE, storage.warning_message);
        storage_info = storage.info_message;
    } catch (...) {
        return stop_startup(nullptr, QStringLiteral("Не удалось подготовить папку рабочих данных."));
    }

    // A restore cut off last time is finished before anything reads the folder.
    QString interrupted_restore;
    try {
        interrupted_restore = BackupService().finish_interrupted_restore().value_or(QString());
    } catch (...) {
    }

    // The database.
    QString database_path;
    try {
        database_path = get_live_database_path();
        initialize_database(database_path);
    } catch (...) {
        return stop_startup(nullptr, database_path.isEmpty()
                                         ? QStringLiteral("Не удалось открыть базу данных.")
                                         : QStringLiteral("Не удалось открыть базу данных:\n") + database_path);
    }

    // Template and export folders; the program runs with whatever there is.
    try {
        prepare_template_folders(resolve_working_data_root());
    } catch (...) {
    }

    // What interrupted backups, restores and document writes left behind, then a backup that is due.
    BackupService().remove_leftovers();
    remove_work_leftovers();
    try {
        BackupService().run_scheduled_backup_if_needed();
    } catch (...) {
    }

    // The main window.
    std::unique_ptr<MainWindow> window;
    try {
        window = std::make_unique<MainWindow>(MainWindow::StartFill::AfterFirstPaint);
        window->show();
    } catch (...) {
        window.reset();
        return stop_startup(nullptr, QStringLiteral("Не удалось открыть главное окно программы."));
    }

    // What happened to the data folder, over the window.
    if (!storage_info.isEmpty())
        MessageBox::information(window.get(), STORAGE_TITLE, storage_info);
    if (!interrupted_restore.isEmpty())
        MessageBox::warning(window.get(), STORAGE_TITLE, interrupted_restore);

    // What's new first, then the update check.
    bool whats_new = false;
    try {
        whats_new = ReleaseInfoService().get_release_info().should_show_whats_new;
    } catch (...) {
        whats_new = false;
    }
    MainWindow *main_window = window.get();
    if (whats_new)
        QTimer::singleShot(0, main_window, [main_window] { show_whats_new(main_window); });
    else
        schedule_startup_update_check(main_window);

    return app.exec();
}
