#pragma once

#include "repositories/field_settings_repository.h"
#include "services/attachment_service.h"
#include "services/field_verification_service.h"
#include "ui/employee_inn_lookup_worker.h"
#include "ui/employee_migration_launchers.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class DateInput;
class GeneratedDocumentsHistoryWidget;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QThread;
class ResponsiveFieldGroup;

// The employee card. It hands its data back to the screen that opened it, which stores the
// employee; the card itself stores only check results, attachments, INN documents and the
// migration-control outputs, and only for an employee that already has a row. Every input's
// object name is its field key.
class EmployeeDialog : public QDialog {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Работник");
    static constexpr int DEFAULT_WIDTH = 1040;
    static constexpr int DEFAULT_HEIGHT = 820;
    static constexpr int MIN_WIDTH = 820;
    static constexpr int MIN_HEIGHT = 680;
    static constexpr int TWO_COLUMN_WIDTH = 960;

    // The initial actions an opener may schedule.
    static inline const QString ACTION_PATENT_CHECK = QStringLiteral("patent_check");
    static inline const QString ACTION_RKL_CHECK = QStringLiteral("rkl_check");
    static inline const QString ACTION_PATENT_EVIDENCE = QStringLiteral("patent_evidence");
    static inline const QString ACTION_RKL_EVIDENCE = QStringLiteral("rkl_evidence");

    enum class InputKind { Line, Date, List, Check, Multi, Computed };
    struct FieldSpec {
        QString key;
        QString label;
        InputKind kind;
        bool full_width = false;
        QStringList items; // a list's items; a check box's text as the only item
    };
    struct GroupSpec {
        QString title;
        QList<FieldSpec> fields;
    };
    // The form's field groups by tab: "Основное", "Документы", "Адреса и учет".
    static const QList<GroupSpec> &main_tab_groups();
    static const QList<GroupSpec> &documents_tab_groups();
    static const QList<GroupSpec> &addresses_tab_groups();
    static const QStringList DATE_FIELDS;
    static const QStringList REQUIRED_FIELDS;

    explicit EmployeeDialog(QWidget *parent = nullptr, const std::optional<QVariantMap> &employee = std::nullopt);
    ~EmployeeDialog() override;

    qint64 employee_id() const { return m_employee_id; }

    // The accepted data once Save succeeded; before that the current values, dates as shown.
    QVariantMap get_data() const;
    // Stores the pending check results for the stored employee; errors reach the caller.
    void persist_verifications(qint64 employee_id, const QVariantMap &data = {});

    // Initial actions (run by openers on a 0 ms timer).
    void open_patent_assisted_check();
    void open_rkl_assisted_check();
    void open_patent_evidence_link_flow();
    void open_rkl_evidence_link_flow();
    // One of the four action names; false for any other.
    bool run_initial_action(const QString &action);

    // Run at Save after the card's own checks, before the card closes: an opener that stores
    // the data here keeps the card open when storing fails. It throws to refuse.
    void set_store_step(std::function<void(const QVariantMap &data)> store);

    void accept() override;
    void done(int result) override;

    // The current values: every field but the computed ones as its input shows it, then the
    // composed texts and the two address copies.
    QVariantMap current_values() const;

    // Widgets by field key, and the parts of the card that tests and openers reach.
    QWidget *input(const QString &field) const { return m_inputs.value(field); }
    QWidget *field_row(const QString &field) const { return m_rows.value(field); }
    ResponsiveFieldGroup *field_group(const QString &title) const { return m_groups.value(title); }
    QList<ResponsiveFieldGroup *> field_groups() const { return m_group_list; }
    QTabWidget *tab_widget = nullptr;
    QPushButton *save_button = nullptr;
    QPushButton *cancel_button = nullptr;

    struct CheckBlock {
        QString field;
        QLabel *title_label = nullptr;
        QLabel *status_label = nullptr;
        QLabel *meta_label = nullptr;
        QLabel *result_label = nullptr;
        QPushButton *main_button = nullptr;
        QPushButton *open_evidence_button = nullptr; // patent and RKL
    };
    CheckBlock inn_block;
    CheckBlock patent_block;
    CheckBlock rkl_block;
    QPushButton *open_inn_document_button = nullptr;
    QPushButton *attach_inn_document_button = nullptr;
    QLabel *inn_document_status_label = nullptr;
    QLabel *inn_document_meta_label = nullptr;

    QLabel *history_info_label = nullptr;
    QTableWidget *history_table = nullptr;

    QLabel *attachments_info_label = nullptr;
    QTableWidget *attachments_table = nullptr;
    QPushButton *add_attachment_button = nullptr;
    QPushButton *open_attachment_button = nullptr;
    QPushButton *delete_attachment_button = nullptr;

    QPushButton *packet_button = nullptr;
    QPushButton *summary_button = nullptr;
    GeneratedDocumentsHistoryWidget *generated_documents_widget = nullptr;

    const PendingVerificationMap &pending_results() const { return m_pending; }
    const CurrentVerificationMap &stored_checks() const { return m_stored; }
    const RecordList &attachments() const { return m_attachments; }
    bool inn_lookup_running() const;
    QObject *inn_lookup_worker() const { return m_lookup_worker; }

    // Actions behind the buttons.
    void run_field_check(const QString &field);
    void start_inn_lookup();
    void open_evidence(const QString &field);
    void add_attachment_file();
    void open_selected_attachment();
    void delete_selected_attachment();
    void attach_inn_document();
    void open_inn_document();
    void generate_migration_packet();
    void generate_migration_summary();
    void refresh_check_blocks();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Form.
    void build_form();
    QWidget *build_tab(const QList<QWidget *> &groups);
    ResponsiveFieldGroup *build_group(const GroupSpec &group_def);
    QWidget *build_checks_group();
    QWidget *build_attachments_group();
    QWidget *build_history_group();
    QWidget *build_generated_group();
    void fill_from_record();
    void apply_field_settings();
    void apply_column_rule();
    void recompose();
    void apply_vnzh_expiry_state();
    QVariantMap field_values() const;
    QString address_fallback(const QString &prefix) const;

    // Checks.
    void load_stored_checks();
    void load_history();
    void fill_block(CheckBlock &block, const VerificationDisplayState &state);
    void set_block_tone(CheckBlock &block, const QString &tone);
    void refresh_inn_document_lines();
    std::optional<QVariantMap> patent_dialog(const QString &selected_choice, const QString &comment,
                                             const QString &intro);
    std::optional<QVariantMap> rkl_dialog();
    void finish_result(const QString &field, const QVariantMap &values, VerificationResult result,
                       const QString &title, QString success_text, QString error_text);
    void notify_main_window();

    // INN search.
    void run_assisted_inn_search(const QVariantMap &values, const AssistancePayload &override_payload,
                                 const QString &intro);
    bool inn_missing_data_warning(const QVariantMap &values);
    bool consent_to_inn(const VerificationResult &result);
    void on_inn_lookup_finished(const ProviderResult &result);
    void on_inn_lookup_failed(const QString &error_text);
    void release_inn_lookup();
    void detach_inn_lookup();

    // Files.
    void load_attachments();
    std::optional<QVariantMap> selected_attachment() const;
    void update_generated_documents();

    QVariantMap m_record;
    qint64 m_employee_id = 0;
    QMap<QString, QVariantMap> m_field_settings;
    AttachmentService m_attachment_service;
    FieldSettingsRepository m_field_settings_repository;
    FieldVerificationService m_verification_service;
    EmployeeInnLookupOperation m_inn_lookup;
    EmployeeMigrationPacketLauncher m_packet_launcher;
    EmployeeMigrationSummaryLauncher m_summary_launcher;

    QMap<QString, QWidget *> m_inputs;
    QMap<QString, InputKind> m_kinds;
    QMap<QString, QWidget *> m_rows;
    QMap<QString, ResponsiveFieldGroup *> m_groups;
    QMap<QString, QStringList> m_group_fields;
    QList<ResponsiveFieldGroup *> m_group_list;
    QMap<QString, bool> m_record_had_address_parts;

    CurrentVerificationMap m_stored;
    PendingVerificationMap m_pending;
    RecordList m_attachments;
    std::optional<QVariantMap> m_accepted;
    std::function<void(const QVariantMap &)> m_store_step;
    bool m_filling = false;

    QPointer<QThread> m_lookup_thread;
    QPointer<EmployeeInnLookupWorker> m_lookup_worker;
};
