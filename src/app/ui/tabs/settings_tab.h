#pragma once

#include "ui/first_fill.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "repositories/field_settings_repository.h"
#include "repositories/settings_repository.h"
#include "services/backup_service.h"
#include "services/data_storage_service.h"

class NumberInput;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class ReleaseInfoService;
class UpdateService;

// The settings screen: six sections chosen from a list on the left. Each group is saved by
// its own button, and every save or action reloads the whole screen from storage.
class SettingsTab : public QWidget {
    Q_OBJECT
public:
    // Section keys in list order, as ui_settings_last_section stores them.
    static const QStringList SECTION_KEYS;

    explicit SettingsTab(QWidget *parent = nullptr, FirstFill first_fill = FirstFill::WhileBuilt);
    ~SettingsTab() override;

    // Reloads every section; unsaved changes are discarded. A call that arrives while an
    // action or a refresh is running (the credential store and modal dialogs run the event
    // loop meanwhile) is carried out once that one has ended.
    Q_INVOKABLE void refresh_data();

    // The saves of the groups. Each shows its message, then reloads the screen.
    void save_field_settings();
    void save_application_settings();
    void save_document_settings();
    void save_verification_settings();

    // Data folder section.
    void open_working_data_folder();
    void create_storage_backup();
    void restore_storage_backup();
    void switch_working_directory();

    // Backup section.
    void choose_backup_folder();
    void create_backup_now();
    void open_backup_folder();
    void save_backup_settings();

    // Product section.
    void open_about_dialog();
    void open_whats_new_dialog();
    void open_website();
    void contact_support();
    void copy_requisites();

    // The key of the section shown now.
    QString current_section_key() const;
    // Whether an action or a refresh is running.
    bool is_busy() const { return m_busy; }

private:
    // Controls, in section order.
    QListWidget *section_list = nullptr;
    QStackedWidget *section_stack = nullptr;
    QTableWidget *field_table = nullptr;
    QPushButton *save_field_settings_button = nullptr;
    QPushButton *refresh_fields_button = nullptr;
    QCheckBox *confirm_close_checkbox = nullptr;
    QPushButton *save_application_settings_button = nullptr;
    QCheckBox *auto_open_documents_checkbox = nullptr;
    QPushButton *save_document_settings_button = nullptr;
    NumberInput *verification_freshness_input = nullptr;
    NumberInput *provider_timeout_input = nullptr;
    QLineEdit *server_base_url_edit = nullptr;
    QLineEdit *server_api_token_edit = nullptr;
    NumberInput *server_timeout_input = nullptr;
    QCheckBox *live_checks_checkbox = nullptr;
    QCheckBox *server_employer_lookup_checkbox = nullptr;
    QCheckBox *server_employee_inn_lookup_checkbox = nullptr;
    QCheckBox *assisted_fallback_checkbox = nullptr;
    QPushButton *save_verification_settings_button = nullptr;
    QLabel *working_root_value = nullptr;
    QLabel *database_path_value = nullptr;
    QLabel *attachments_root_value = nullptr;
    QLabel *backup_folder_value = nullptr;
    QLabel *storage_source_value = nullptr;
    QLabel *storage_notice_label = nullptr;
    QPushButton *open_working_folder_button = nullptr;
    QPushButton *create_storage_backup_button = nullptr;
    QPushButton *restore_storage_backup_button = nullptr;
    QPushButton *switch_working_directory_button = nullptr;
    QCheckBox *backup_enabled_checkbox = nullptr;
    QLineEdit *backup_folder_edit = nullptr;
    QPushButton *choose_backup_folder_button = nullptr;
    QComboBox *backup_frequency_combo = nullptr;
    NumberInput *backup_max_copies_input = nullptr;
    QCheckBox *backup_include_attachments_checkbox = nullptr;
    QLineEdit *backup_last_success_edit = nullptr;
    QPushButton *create_backup_now_button = nullptr;
    QPushButton *open_backup_folder_button = nullptr;
    QPushButton *save_backup_settings_button = nullptr;
    QLabel *product_value = nullptr;
    QLabel *build_date_value = nullptr;
    QLabel *release_channel_value = nullptr;
    QLabel *developer_value = nullptr;
    QLabel *support_value = nullptr;
    QLabel *general_contact_value = nullptr;
    QLabel *website_value = nullptr;
    QLabel *requisites_value = nullptr;
    QLabel *update_status_value = nullptr;
    QPushButton *refresh_status_button = nullptr;
    QPushButton *about_button = nullptr;
    QPushButton *whats_new_button = nullptr;
    QPushButton *open_website_button = nullptr;
    QPushButton *contact_support_button = nullptr;
    QPushButton *copy_requisites_button = nullptr;

    // The token as the form was filled with it: saving an unchanged field leaves the stored token alone,
    // so a credential store that cannot be reached does not block the other check settings.
    QString m_loaded_server_api_token;
    void build_ui();
    QWidget *build_general_page();
    QWidget *build_documents_page();
    QWidget *build_verification_page();
    QWidget *build_storage_page();
    QWidget *build_backup_page();
    QWidget *build_product_page();
    void on_section_changed(int row);
    void restore_last_section();

    class BusyScope;
    void reload_all();
    void load_field_settings();
    void load_backup_settings();
    void load_document_settings();
    void load_verification_settings();
    void load_application_settings();
    void load_storage_overview();
    void load_product_info();

    // Whether the number typed in the backup form is refused; the user was told why.
    bool backup_form_refused(const QString &title);
    // The backup form as the backup service gets it; the last success time is read from storage.
    BackupSettings form_backup_settings() const;
    void save_form_backup_settings() const;
    // Asks the top-level window to reload every tab, when it offers that.
    void request_storage_refresh();

    FieldSettingsRepository m_field_settings_repository;
    SettingsRepository m_settings_repository;
    std::shared_ptr<BackupService> m_backup_service;
    DataStorageService m_data_storage_service;
    std::unique_ptr<ReleaseInfoService> m_release_info_service;
    std::unique_ptr<UpdateService> m_update_service;

    bool m_busy = false;
    bool m_refresh_pending = false;
};
