#pragma once

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QRect>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "repositories/settings_repository.h"
#include "services/update_service.h"
#include "ui/navigator.h"

class QCloseEvent;
class QTabWidget;
class DashboardTab;
class EmployersTab;
class LocationsTab;
class EmployeesTab;
class EmploymentsTab;
class PatentWorkflowTab;
class DocumentsTab;
class DeadlinesTab;
class SettingsTab;
class ShiftsSettlementsTab;
class UpdateCheckController;

// The program's only top-level window: the ten screens as tabs, the help menu, the saved
// geometry, the close confirmation, the start-up update check, and the navigator through
// which screens steer and refresh one another. Every access to a tab goes through its
// accessor.
class MainWindow : public QMainWindow, public Navigator {
    Q_OBJECT
public:
    static constexpr int MIN_WIDTH = 1040;
    static constexpr int MIN_HEIGHT = 720;
    static constexpr int DEFAULT_WIDTH = 1380;
    static constexpr int DEFAULT_HEIGHT = 880;
    static constexpr int SCREEN_MARGIN = 80;
    static inline const QString GEOMETRY_SETTING = QStringLiteral("main_window_geometry");

    // When the tab shown first is filled: while the window is built, or right after the
    // window is first drawn on the screen (the program's start: the window appears at once).
    enum class StartFill { WhileBuilt, AfterFirstPaint };

    explicit MainWindow(StartFill start_fill = StartFill::WhileBuilt);
    ~MainWindow() override;

    // The smallest size, cut down to a screen's available area (less the window frame).
    static QSize minimum_size(const std::optional<QRect> &available_area);
    // The default size and place in a screen's available area, never larger than the area
    // less the window frame; without a screen, the default size at no particular place (the
    // position is left to the window system).
    static QRect default_geometry(const std::optional<QRect> &available_area);

    // Navigator. The jumps make their tab current (it refreshes by the tab rule), then hand
    // the jump to the tab's own entry point.
    void show_employees(const EmployeesJump &jump) override;
    void show_deadlines(const DeadlinesJump &jump) override;
    void show_patent_workflow(qint64 employee_id) override;
    bool can_show_patent_workflow() const override { return true; }
    // Dashboard, employees, deadline control (refresh_after_external_change) and patent
    // workflow, in this order. Of these, only the tab shown now refreshes; the others are
    // marked stale and refresh when they are shown (every tab refreshes whenever it becomes
    // current).
    void employee_data_changed() override;
    // The same for every tab in display order.
    void storage_changed() override;
    // Between these two, a refresh asked of the tab shown waits as for a tab not shown;
    // the last release refreshes it once if one was asked (in the last way asked). The card
    // protocol holds the refreshes while its outcome is stored: the card's own notice and
    // the opener's refresh then cost one refresh.
    void hold_refreshes() override;
    void release_refreshes() override;
    // Whether a refresh asked of a tab waits for the tab to be shown. Every tab but the
    // current one starts stale: the window fills a tab only when it is shown.
    bool is_stale(QWidget *tab) const;
    // Runs the update check on a worker thread; at most once per window.
    Q_INVOKABLE void start_startup_update_check();

    // Each tab is built when it is first shown or asked for here, and filled when shown.
    DashboardTab *dashboard_tab();
    EmployersTab *employers_tab();
    LocationsTab *locations_tab();
    EmployeesTab *employees_tab();
    EmploymentsTab *employments_tab();
    PatentWorkflowTab *patent_workflow_tab();
    DocumentsTab *documents_tab();
    DeadlinesTab *deadlines_tab();
    SettingsTab *settings_tab();
    ShiftsSettlementsTab *shifts_settlements_tab();
    // Whether the tab at that place in display order has been built.
    bool is_built(int index) const;
    // The tab shown, and making a tab the one shown (which refreshes it when it was not).
    QWidget *current_tab();
    void show_tab(QWidget *tab);

    // The dashboard's quick actions.
    void add_employee_from_dashboard();
    void add_employment_from_dashboard();
    void open_documents_from_dashboard();

    // Tests see every refresh the window makes on a tab: the tab and the operation's name
    // ("refresh_data" or "refresh_after_external_change").
    using RefreshObserver = std::function<void(QWidget *tab, const QString &operation)>;
    void set_refresh_observer_for_tests(RefreshObserver observer) { m_refresh_observer = std::move(observer); }
    // Whether an update check runs now.
    bool is_update_check_running() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void build_tabs();
    void build_help_menu();
    void restore_window_geometry();
    void apply_default_geometry();
    void save_window_geometry();
    bool confirm_close();
    void stop_update_check();

    // The tabs in display order. Until a tab is built, a blank page holds its place.
    enum Tab { Dashboard, Employers, Locations, Employees, Employments, PatentWorkflow, Documents, Deadlines, Settings,
               ShiftsSettlements, TabCount };
    struct TabEntry {
        QString title;
        std::function<QWidget *()> build;
        std::function<void()> refresh;
        QWidget *screen = nullptr;
    };

    QWidget *tab_at(int index);
    template <typename T> T *tab_as(int index) { return static_cast<T *>(tab_at(index)); }
    int index_of(QWidget *tab) const;
    void on_current_tab_changed(int index);
    void refresh_tab(int index);
    void fill_shown_tab_if_stale();
    // Runs a refresh of a tab now when it is the current one, else marks it stale.
    void refresh_or_mark_stale(int index, const QString &operation, const std::function<void()> &refresh);
    void refresh_settings_tab();
    void notify_refresh(QWidget *tab, const QString &operation);
    void refresh_related_after_dashboard_action();
    void on_update_check_finished(const UpdateCheckResult &result);

    void show_whats_new();
    void show_about();

    QTabWidget *m_tab_widget = nullptr;
    SettingsRepository m_settings_repository;
    UpdateService m_update_service;
    QList<TabEntry> m_tabs;  // display order
    QSet<int> m_stale;
    int m_holds = 0;
    struct HeldRefresh {
        int tab = -1;
        QString operation;
        std::function<void()> refresh;
    };
    std::optional<HeldRefresh> m_held;
    UpdateCheckController *m_update_check = nullptr;
    bool m_update_check_started = false;
    RefreshObserver m_refresh_observer;
};
