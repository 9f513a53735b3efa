#pragma once

#include "ui/first_fill.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
#include "repositories/employment_repository.h"
#include "services/attachment_service.h"
#include "services/patent_workflow_service.h"
#include "ui/employee_migration_launchers.h"

class ColumnFitter;
class GeneratedDocumentsHistoryWidget;
class Navigator;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPoint;
class QPushButton;
class QTableWidget;

// The tab "Патентный контур": on the left the queue of patent workflows ordered by how
// urgently the worker's patent needs attention, with counters and filters; on the right the
// selected workflow with its patent check, problems, checklist items, generated documents
// and quick actions. It fills itself while it is built and again on every refresh_data.
class PatentWorkflowTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Патентный контур");
    static inline const QString ALL_EMPLOYEES = QStringLiteral("Все работники");
    static inline const QString ALL_EMPLOYERS = QStringLiteral("Все работодатели");
    static inline const QString ALL_TYPES = QStringLiteral("Все типы");
    static inline const QString ALL_STATUSES = QStringLiteral("Все статусы");
    static inline const QString CHOOSE_WORKFLOW = QStringLiteral("Выберите процесс.");
    static inline const QString CHOOSE_ITEM = QStringLiteral("Выберите пункт процесса.");
    static inline const QString PERSIST_WARNING = QStringLiteral("Работник сохранен, но проверки не удалось записать.");
    static const QStringList WORKFLOW_HEADERS;
    static const QStringList ITEM_HEADERS;

    // The employee card of a stored employee with an initial action ("", "patent_check" or
    // "patent_evidence"): shown modally; on acceptance the employee is updated and the card's
    // check results stored (a failure warned with PERSIST_WARNING and the error's text).
    // true when the card was accepted.
    using EmployeeCardRunner =
        std::function<bool(QWidget *parent, const QVariantMap &employee, const QString &initial_action)>;
    // An employer or employment card over a stored record. On Save it hands its data to
    // store while it is still open (a failure keeps it open); true when it was accepted.
    using RecordStore = std::function<void(const QVariantMap &data)>;
    using RecordCardRunner =
        std::function<bool(QWidget *parent, const QVariantMap &record, const RecordStore &store)>;
    // A migration-control launcher: parent, employee id, window title, the history to refresh.
    using MigrationLauncher = std::function<void(QWidget *parent, qint64 employee_id, const QString &title,
                                                 GeneratedDocumentsHistoryWidget *history)>;

    explicit PatentWorkflowTab(QWidget *parent = nullptr, FirstFill first_fill = FirstFill::WhileBuilt);
    ~PatentWorkflowTab() override;

    // Refills the filters, the queue (re-evaluated by the service), the counters and the
    // selected workflow, keeping the selection when it is still listed.
    void refresh_data();
    // Where a jump lands (the navigator hands it in once this tab is current): every filter
    // back to its first item, the employee (above 0) chosen by id with the signals blocked,
    // then one refresh; the queue then shows that employee's workflows.
    void show_employee(qint64 employee_id);
    // The jumps to deadline control and the employees register go through it; none
    // (nullptr): they are not offered.
    void set_navigator(Navigator *navigator) { m_navigator = navigator; }

    // Queue operations.
    void create_workflow();
    void open_selected_workflow();
    void archive_selected_workflow();
    void refresh_selected_workflows();
    // Selects the first queue row of that workflow (which opens it); nothing when unlisted.
    void select_workflow(qint64 workflow_id);
    // The queue entry of the current row, or nullptr.
    const QVariantMap *selected_workflow() const;

    // Items and documents.
    void edit_selected_item();
    void open_selected_item_document();
    void open_latest_generated_document();

    // Quick actions on the selected workflow.
    void open_employee_card();
    void run_patent_assisted_check();
    void attach_patent_evidence();
    void open_employer_card();
    void open_employment_card();
    void generate_employer_packet();
    void generate_patent_packet();
    void generate_full_packet();
    void open_patent_deadlines();
    void recalculate_deadlines();
    void refresh_verifications();

    // The queue's row menu for a row, filled as it would open (nullptr outside the rows).
    // Building it selects and opens the row's workflow.
    std::unique_ptr<QMenu> build_row_menu(int row);
    void open_patent_evidence(const QVariantMap &workflow);
    void jump_to_deadlines(const QVariantMap &workflow);
    void jump_to_employees_register(const QVariantMap &workflow);

    QList<QVariantMap> workflow_rows;
    QList<QVariantMap> item_rows;
    std::optional<QVariantMap> current_snapshot;

    // The cards and launchers the tab opens (the constructor installs the program's own:
    // run_employee_card, EmployerDialog, EmploymentDialog and the migration-control
    // launchers); tests put their own in place.
    EmployeeCardRunner employee_card_runner;
    RecordCardRunner employer_card_runner;
    RecordCardRunner employment_card_runner;
    MigrationLauncher packet_launcher;
    MigrationLauncher summary_launcher;

    // The information texts after a packet was made.
    static QString packet_done_text(const QString &first_line, const PacketGenerationResult &result);
    static QString full_packet_done_text(const FullPacketResult &result);

    // Whether the user has sorted the queue by a header click.
    bool user_sorted() const { return m_user_sorted; }

private:
    void build_screen();
    QWidget *build_left_panel();
    QWidget *build_right_panel();
    void reload_filters();
    QVariantMap current_filters() const;
    void set_counters();
    void fill_queue();
    // Shows a workflow's details and items (none: clears them).
    void show_workflow(const std::optional<WorkflowSnapshot> &snapshot);
    void show_snapshot(const QVariantMap &snapshot);
    void clear_details();
    void fill_items();
    void update_buttons();
    const QVariantMap *selected_item() const;
    void open_item_document(const QVariantMap &item);
    void show_queue_menu(const QPoint &position);
    void refresh_related_views();
    // A packet of the selected workflow: its information text, then a warning with the
    // fields cut in official forms, then refresh_data.
    void run_packet(const std::function<std::pair<QString, CutFormFields>(qint64 workflow_id)> &generate);
    // The employee card of the workflow's worker; on acceptance the related views refresh.
    void open_card_for(const QVariantMap &workflow, const QString &initial_action);
    void run_record_card(qint64 id, const QString &missing_id_text, const QString &missing_row_text,
                         const std::function<std::optional<Record>(qint64)> &read, const RecordCardRunner &runner,
                         const std::function<void(qint64, const QVariantMap &)> &store);
    // The queue entry that carries that workflow id, or nullptr.
    const QVariantMap *workflow_entry(qint64 workflow_id) const;

    QLabel *title_label = nullptr;
    QLabel *info_label = nullptr;
    // counter key (patent_queue::COUNTER_KEYS) -> its label
    QMap<QString, QLabel *> counter_labels;
    // "Все работники" (no item data), then one item per employee with the employee id
    // (qint64) as its data.
    QComboBox *employee_filter = nullptr;
    QComboBox *employer_filter = nullptr;
    QComboBox *workflow_type_filter = nullptr;
    QComboBox *workflow_status_filter = nullptr;
    QPushButton *create_button = nullptr;
    QPushButton *open_button = nullptr;
    QPushButton *refresh_button = nullptr;
    QPushButton *archive_button = nullptr;
    QPushButton *refresh_readiness_button = nullptr;
    QTableWidget *queue_table = nullptr;

    // "Сводка процесса" and "Статус проверки патента", by row title.
    QMap<QString, QLabel *> summary_labels;
    QMap<QString, QLabel *> patent_labels;
    // The twelve quick action buttons, by text.
    QMap<QString, QPushButton *> action_buttons;
    QPlainTextEdit *problems_edit = nullptr;
    QPushButton *edit_item_button = nullptr;
    QPushButton *open_item_document_button = nullptr;
    QTableWidget *items_table = nullptr;
    GeneratedDocumentsHistoryWidget *history_widget = nullptr;

    Navigator *m_navigator = nullptr;
    PatentWorkflowService m_service;
    EmployeeRepository m_employee_repository;
    EmployerRepository m_employer_repository;
    EmploymentRepository m_employment_repository;
    AttachmentService m_attachment_service;
    EmployeeMigrationPacketLauncher m_packet_launcher;
    EmployeeMigrationSummaryLauncher m_summary_launcher;
    bool m_user_sorted = false;
    ColumnFitter *m_queue_fitter = nullptr;
};
