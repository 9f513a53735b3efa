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
// geometry, the close confirmation, the start-up update check, and the switchboard through
// which screens refresh one another. Screens reach it as their top-level window
// (qobject_cast<MainWindow *>(widget->window())) and jump through tab_widget.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int MIN_WIDTH = 1040;
    static constexpr int MIN_HEIGHT = 720;
    static constexpr int DEFAULT_WIDTH = 1380;
    static constexpr int DEFAULT_HEIGHT = 880;
    static constexpr int SCREEN_MARGIN = 80;
    static inline const QString GEOMETRY_SETTING = QStringLiteral("main_window_geometry");

    MainWindow();
    ~MainWindow() override;

    // The smallest size, cut down to a screen's available area (less the window frame).
    static QSize minimum_size(const std::optional<QRect> &available_area);
    // The default size and place in a screen's available area, never larger than the area
    // less the window frame; without a screen, the default size at no particular place (the
    // position is left to the window system).
    static QRect default_geometry(const std::optional<QRect> &available_area);

    // Dashboard, employees, deadline control (refresh_after_external_change) and patent
    // workflow, in this order. Called after an employee, its checks or attachments changed.
    // Of these, only the tab shown now refreshes; the others are marked stale and refresh
    // when they are shown (every tab refreshes whenever it becomes current).
    Q_INVOKABLE void refresh_employee_related_views();
    // The same for every tab in display order (after a restore or a folder switch).
    Q_INVOKABLE void refresh_after_storage_change();
    // Between these two, a refresh asked of the tab shown waits as for a tab not shown;
    // the last release refreshes it once if one was asked (in the last way asked). The card
    // protocol holds the refreshes while its outcome is stored: the card's own notice and
    // the opener's refresh then cost one refresh.
    Q_INVOKABLE void hold_refreshes();
    Q_INVOKABLE void release_refreshes();
    // Whether a refresh asked of a tab waits for the tab to be shown. Every tab but the
    // current one starts stale: the window fills a tab only when it is shown.
    bool is_stale(QWidget *tab) const { return m_stale.contains(tab); }
    // Runs the update check on a worker thread; at most once per window.
    Q_INVOKABLE void start_startup_update_check();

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

    QTabWidget *tab_widget = nullptr;
    DashboardTab *dashboard_tab = nullptr;
    EmployersTab *employers_tab = nullptr;
    LocationsTab *locations_tab = nullptr;
    EmployeesTab *employees_tab = nullptr;
    EmploymentsTab *employments_tab = nullptr;
    PatentWorkflowTab *patent_workflow_tab = nullptr;
    DocumentsTab *documents_tab = nullptr;
    DeadlinesTab *deadlines_tab = nullptr;
    SettingsTab *settings_tab = nullptr;
    ShiftsSettlementsTab *shifts_settlements_tab = nullptr;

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

    struct TabEntry {
        QWidget *widget;
        QString title;
        std::function<void()> refresh;
    };

    void on_current_tab_changed(int index);
    void refresh_tab(const TabEntry &entry);
    // Runs a refresh of a tab now when it is the current one, else marks it stale.
    void refresh_or_mark_stale(QWidget *tab, const QString &operation, const std::function<void()> &refresh);
    const TabEntry &entry_of(QWidget *tab) const;
    void refresh_settings_tab();
    void notify_refresh(QWidget *tab, const QString &operation);
    void refresh_related_after_dashboard_action();
    void on_update_check_finished(const UpdateCheckResult &result);

    void show_whats_new();
    void show_about();

    SettingsRepository m_settings_repository;
    UpdateService m_update_service;
    QList<TabEntry> m_tabs;  // display order
    QSet<QWidget *> m_stale;
    int m_holds = 0;
    struct HeldRefresh {
        QWidget *tab = nullptr;
        QString operation;
        std::function<void()> refresh;
    };
    std::optional<HeldRefresh> m_held;
    UpdateCheckController *m_update_check = nullptr;
    bool m_update_check_started = false;
    RefreshObserver m_refresh_observer;
};
