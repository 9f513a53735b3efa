#pragma once

#include "ui/first_fill.h"

#include "services/backup_service.h"
#include "services/dashboard_snapshot_service.h"
#include "services/deadline_service.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;
class SummaryCard;
class ColumnFitter;
class Navigator;

// The tab "Дашборд": what needs attention now, in one scrollable page filled from one
// dashboard snapshot per refresh, with quick actions that the main window hands in as
// callbacks and cards that jump through the navigator. It fills itself while it is built
// and again on every refresh_data.
class DashboardTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Дашборд");
    using Callback = std::function<void()>;

    static inline const QString NEUTRAL_CARD_COLOR = QStringLiteral("#38598b");
    static inline const QString SUCCESS_COLOR = QStringLiteral("#2e7d32");
    static inline const QString WARNING_COLOR = QStringLiteral("#b26a00");
    static inline const QString DANGER_COLOR = QStringLiteral("#c62828");
    static inline const QString MUTED_COLOR = QStringLiteral("#5f6b7a");
    static constexpr int BACKUP_RECENT_DAYS = 2;
    static constexpr int BACKUP_STALE_DAYS = 7;
    // View texts of the employees tab that its jumps choose.
    static inline const QString EMPLOYEES_REGISTER_VIEW = QStringLiteral("Реестр сотрудников");
    static inline const QString EMPLOYEES_PROBLEM_VIEW = QStringLiteral("Проблемные сотрудники");
    static inline const QString NO_WARNINGS_TEXT = QStringLiteral("Критичных предупреждений сейчас нет.");

    // How a card's value is coloured.
    enum class ToneRule {
        Neutral,
        MutedOrWarning,  // 0 muted, else warning
        MutedOrDanger,   // 0 muted, else danger
        CriticalScale,   // 0 muted, 1..4 warning, from 5 danger
        BackupAge,
    };
    // Where a migration card leads.
    enum class Jump { EmployeesRegister, EmployeesProblems, Deadlines, PatentWorkflow };

    struct KeyFigureSpec {
        QString key;
        QString title;
        ToneRule tone;
    };
    struct MigrationCardSpec {
        QString key;
        QString title;
        QString hint;
        ToneRule tone;
        Jump jump;
        // The employees tab's quick or problem filter, or the deadline type.
        QString filter;
        // The deadline status of a deadline jump.
        QString status;
        // A deadline jump narrowed to the patents expiring soon.
        bool expiring_patents_only = false;
    };
    static const QList<KeyFigureSpec> KEY_FIGURE_SPECS;
    static const QList<MigrationCardSpec> MIGRATION_CARD_SPECS;

    // A missing callback leaves its button doing nothing.
    explicit DashboardTab(Callback on_add_employee = {}, Callback on_add_employment = {},
                          Callback on_open_documents = {}, QWidget *parent = nullptr,
                          FirstFill first_fill = FirstFill::WhileBuilt);

    // Reads the snapshot once and shows it.
    void refresh_data();
    // Refills every part of the page from a snapshot.
    void show_snapshot(const DashboardSnapshot &snapshot);
    // The migration cards jump through it; none (nullptr): a click on a card does nothing.
    void set_navigator(Navigator *navigator) { m_navigator = navigator; }

    // The colour a rule gives a value (read as a whole number, absent or empty as 0).
    static QString tone_for(ToneRule rule, const QVariant &value);
    // Success up to BACKUP_RECENT_DAYS whole days old, warning up to BACKUP_STALE_DAYS,
    // danger beyond and for an absent or unreadable time.
    static QString backup_age_color(const QString &stored_time);

private:
    void build_page();
    // The narrowable columns give way first when the contents are wider than the table.
    QTableWidget *make_table(const QStringList &headers, const QList<int> &narrowable, QWidget *parent);
    void fill_table(QTableWidget *table, const QList<QStringList> &rows);
    void fill_key_figures(const DashboardSnapshot &snapshot);
    void fill_migration_cards(const DashboardSnapshot &snapshot);
    void fill_tables(const DashboardSnapshot &snapshot);
    void fill_backup_block(const BackupSettings &backup);
    void fill_warnings(const QList<DashboardWarning> &warnings);

    // After adding an employee or an employment the dashboard refreshes itself once more.
    void run_add_action(const Callback &callback);
    void recalculate_deadlines();
    void create_backup();
    void jump(const MigrationCardSpec &figure);

    Callback on_add_employee;
    Callback on_add_employment;
    Callback on_open_documents;

    QLabel *title_label = nullptr;
    QPushButton *refresh_button = nullptr;
    QPushButton *add_employee_button = nullptr;
    QPushButton *add_employment_button = nullptr;
    QPushButton *open_documents_button = nullptr;
    QPushButton *recalculate_button = nullptr;
    QPushButton *backup_button = nullptr;
    QPushButton *backup_now_button = nullptr;

    QMap<QString, SummaryCard *> summary_cards;
    QMap<QString, SummaryCard *> migration_cards;

    QTableWidget *overdue_table = nullptr;
    QTableWidget *upcoming_table = nullptr;
    QTableWidget *documents_table = nullptr;
    QTableWidget *employees_table = nullptr;
    QTableWidget *employments_table = nullptr;
    QTableWidget *warnings_table = nullptr;
    QGroupBox *warnings_group = nullptr;
    QLabel *warnings_empty_label = nullptr;

    QLabel *backup_enabled_value = nullptr;
    QLabel *backup_last_success_value = nullptr;
    QLabel *backup_folder_value = nullptr;
    Navigator *m_navigator = nullptr;

    QHash<QTableWidget *, ColumnFitter *> m_fitters;
    DashboardSnapshotService m_snapshot_service;
    DeadlineService m_deadline_service;
    BackupService m_backup_service;
};
