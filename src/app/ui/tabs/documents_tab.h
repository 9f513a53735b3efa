#pragma once

#include "ui/first_fill.h"

#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
#include "repositories/employment_repository.h"
#include "repositories/location_repository.h"
#include "repositories/settings_repository.h"
#include "services/document_generation_service.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTableWidget;

// The tab "Документы": the catalogue templates with their status and source, the details and
// a context preview of the selected one for the chosen worker, employer, employment and
// location, generation of one document or of a packet after a readiness check that lets the
// user complete the worker's or the employer's card, the template and export folders, and the
// placeholder catalogue.
class DocumentsTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Документы");

    explicit DocumentsTab(QWidget *parent = nullptr, FirstFill first_fill = FirstFill::WhileBuilt);

    // Reloads templates, packet profiles and choice lists, keeping the selected template,
    // the profile and the four context choices; every document of the profile is ticked again.
    void refresh_data();

    void generate_document();
    void generate_packet();
    void open_templates_folder();
    void open_custom_templates_folder();
    void open_exports_folder();
    void open_placeholder_catalog();

    // The context preview of a template row (none: no template selected): the reason the
    // template cannot be previewed, a request to choose a worker or an employment, or one
    // "{{key}} = value" line per filled key in key order. build_context is asked last; its
    // error's text is the preview.
    static QString preview_text(const std::optional<QVariantMap> &row, bool worker_or_employment_chosen,
                                const std::function<DocumentContext()> &build_context);

    // The selected template's row, if a row is selected.
    std::optional<QVariantMap> selected_template() const;
    // The ticked template codes of the packet documents table, in table order.
    QStringList ticked_template_codes() const;

private:
    QLabel *title_label = nullptr;
    QPushButton *refresh_button = nullptr;
    QPushButton *generate_document_button = nullptr;
    QPushButton *generate_packet_button = nullptr;
    QPushButton *open_templates_folder_button = nullptr;
    QPushButton *open_custom_templates_folder_button = nullptr;
    QPushButton *open_exports_folder_button = nullptr;
    QPushButton *placeholder_catalog_button = nullptr;
    QSplitter *splitter = nullptr;
    QTableWidget *templates_table = nullptr;
    QComboBox *profile_combo = nullptr;
    QLabel *profile_description_label = nullptr;
    QLabel *packet_readiness_label = nullptr;
    QLabel *export_folder_label = nullptr;
    QTableWidget *packet_documents_table = nullptr;
    QComboBox *employee_combo = nullptr;
    QComboBox *employer_combo = nullptr;
    QComboBox *employment_combo = nullptr;
    QComboBox *location_combo = nullptr;
    QLabel *template_code_label = nullptr;
    QLabel *template_name_label = nullptr;
    QLabel *template_status_label = nullptr;
    QLabel *active_path_label = nullptr;
    QLabel *resolution_source_label = nullptr;
    QLabel *official_source_label = nullptr;
    QLabel *runtime_label = nullptr;
    QLabel *note_label = nullptr;
    QLabel *custom_override_label = nullptr;
    QLabel *custom_path_label = nullptr;
    QPlainTextEdit *preview_edit = nullptr;

    struct ChosenIds {
        OptionalId employee_id;
        OptionalId employer_id;
        OptionalId location_id;
        OptionalId employment_id;
    };

    void build_layout();
    void reload();
    void fill_templates();
    void fill_profiles();
    void fill_packet_documents();
    void fill_choice_lists();

    void update_template_panels();
    void update_preview();
    void update_export_folder_preview();
    void update_packet_readiness();
    void on_context_changed();
    void on_employment_changed();
    void on_profile_changed();

    ChosenIds chosen_ids() const;
    QString current_profile_code() const;
    std::optional<QVariantMap> current_profile() const;

    // Asks the report again after each saved card; true when generation may go on.
    bool run_readiness_loop(const std::function<PrecheckReport()> &report);
    bool edit_employee(OptionalId employee_id);
    bool edit_employer(OptionalId employer_id);
    void open_automatically(const QString &path);
    void warn_about_cut_fields(const CutFormFields &fields);

    DocumentGenerationService m_service;
    EmployeeRepository m_employee_repository;
    EmployerRepository m_employer_repository;
    LocationRepository m_location_repository;
    EmploymentRepository m_employment_repository;
    SettingsRepository m_settings_repository;

    QList<QVariantMap> m_template_rows;
    QList<QVariantMap> m_profile_rows;
    bool m_refreshing = false;
};
