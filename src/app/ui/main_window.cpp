#include "ui/main_window.h"

#include "app_metadata.h"
#include "services/update_check_controller.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/update_available_dialog.h"
#include "ui/dialogs/whats_new_dialog.h"
#include "ui/message_box.h"
#include "ui/tabs/dashboard_tab.h"
#include "ui/tabs/deadlines_tab.h"
#include "ui/tabs/documents_tab.h"
#include "ui/tabs/employees_tab.h"
#include "ui/tabs/employers_tab.h"
#include "ui/tabs/employments_tab.h"
#include "ui/tabs/locations_tab.h"
#include "ui/tabs/patent_workflow_tab.h"
#include "ui/tabs/settings_tab.h"
#include "ui/tabs/shifts_settlements_tab.h"
#include "ui/ui_guard.h"
#include "ui/window_size.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>

#include <algorithm>
#include <memory>

namespace {

const QString CLOSE_TITLE = QStringLiteral("Подтверждение выхода");
const QString CLOSE_TEXT =
    QStringLiteral("Вы уверены, что хотите закрыть программу? Несохраненные данные могут быть потеряны.");
const QString REFRESH_FAILED = QStringLiteral("Не удалось обновить данные вкладки.");
const QString REFRESH_DATA = QStringLiteral("refresh_data");
const QString REFRESH_AFTER_EXTERNAL_CHANGE = QStringLiteral("refresh_after_external_change");

}  // namespace

MainWindow::MainWindow() : QMainWindow(nullptr) {
    setWindowTitle(build_main_window_title());
    const QScreen *screen = QGuiApplication::primaryScreen();
    setMinimumSize(minimum_size(screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt));
    build_tabs();
    restore_window_geometry();
    build_help_menu();
    // Only the tab the user sees is filled; the others fill when they are shown.
    for (const TabEntry &entry : std::as_const(m_tabs))
        m_stale.insert(entry.widget);
    if (!m_tabs.isEmpty())
        refresh_tab(m_tabs.at(tab_widget->currentIndex()));
}

MainWindow::~MainWindow() { stop_update_check(); }

void MainWindow::build_tabs() {
    // Built in the order the screens depend on one another, shown in display order, none
    // filled yet. Until the tab widget holds them, the unique_ptrs own them, so a screen that
    // fails to build leaves nothing behind.
    auto employers = std::make_unique<EmployersTab>(nullptr, FirstFill::WhenShown);
    auto locations = std::make_unique<LocationsTab>(nullptr, FirstFill::WhenShown);
    auto employees = std::make_unique<EmployeesTab>(nullptr, FirstFill::WhenShown);
    auto employments = std::make_unique<EmploymentsTab>(nullptr, FirstFill::WhenShown);
    auto patent_workflow = std::make_unique<PatentWorkflowTab>(nullptr, FirstFill::WhenShown);
    auto shifts_settlements = std::make_unique<ShiftsSettlementsTab>(nullptr, FirstFill::WhenShown);
    auto documents = std::make_unique<DocumentsTab>(nullptr, FirstFill::WhenShown);
    auto deadlines = std::make_unique<DeadlinesTab>(nullptr, FirstFill::WhenShown);
    auto settings = std::make_unique<SettingsTab>(nullptr, FirstFill::WhenShown);
    auto dashboard = std::make_unique<DashboardTab>([this] { add_employee_from_dashboard(); },
                                                    [this] { add_employment_from_dashboard(); },
                                                    [this] { open_documents_from_dashboard(); }, nullptr,
                                                    FirstFill::WhenShown);

    tab_widget = new QTabWidget(this);
    dashboard_tab = dashboard.release();
    employers_tab = employers.release();
    locations_tab = locations.release();
    employees_tab = employees.release();
    employments_tab = employments.release();
    patent_workflow_tab = patent_workflow.release();
    documents_tab = documents.release();
    deadlines_tab = deadlines.release();
    settings_tab = settings.release();
    shifts_settlements_tab = shifts_settlements.release();

    m_tabs = {
        {dashboard_tab, QStringLiteral("Дашборд"), [this] { dashboard_tab->refresh_data(); }},
        {employers_tab, QStringLiteral("Работодатели"), [this] { employers_tab->refresh_data(); }},
        {locations_tab, QStringLiteral("Точки"), [this] { locations_tab->refresh_data(); }},
        {employees_tab, QStringLiteral("Работники"), [this] { employees_tab->refresh_data(); }},
        {employments_tab, QStringLiteral("Трудоустройства"), [this] { employments_tab->refresh_data(); }},
        {patent_workflow_tab, QStringLiteral("Патентный контур"), [this] { patent_workflow_tab->refresh_data(); }},
        {documents_tab, QStringLiteral("Документы"), [this] { documents_tab->refresh_data(); }},
        {deadlines_tab, QStringLiteral("Контроль сроков"), [this] { deadlines_tab->refresh_data(); }},
        {settings_tab, QStringLiteral("Настройки"), [this] { settings_tab->refresh_data(); }},
        {shifts_settlements_tab, QStringLiteral("Смены и расчеты"), [this] { shifts_settlements_tab->refresh_data(); }},
    };
    for (const TabEntry &entry : std::as_const(m_tabs))
        tab_widget->addTab(entry.widget, entry.title);
    setCentralWidget(tab_widget);
    // Connected only now: adding the first tab makes it current and would refresh it here.
    connect(tab_widget, &QTabWidget::currentChanged, this, &MainWindow::on_current_tab_changed);
}

void MainWindow::build_help_menu() {
    QMenu *help = menuBar()->addMenu(QStringLiteral("Справка"));
    QAction *whats_new = help->addAction(QStringLiteral("Что нового"));
    QAction *about = help->addAction(QStringLiteral("О программе"));
    connect(whats_new, &QAction::triggered, this, &MainWindow::show_whats_new);
    connect(about, &QAction::triggered, this, &MainWindow::show_about);
}

void MainWindow::show_whats_new() {
    guard(this, APP_NAME, QStringLiteral("Не удалось открыть сведения о версии."), [this] {
        WhatsNewDialog dialog(this);
        DialogRunner::run(dialog);
    });
}

void MainWindow::show_about() {
    guard(this, APP_NAME, QStringLiteral("Не удалось открыть сведения о программе."), [this] {
        AboutDialog dialog(this);
        DialogRunner::run(dialog);
    });
}

// ----- refresh protocol -----

void MainWindow::notify_refresh(QWidget *tab, const QString &operation) {
    if (m_refresh_observer)
        m_refresh_observer(tab, operation);
}

void MainWindow::refresh_tab(const TabEntry &entry) {
    m_stale.remove(entry.widget);
    notify_refresh(entry.widget, REFRESH_DATA);
    guard(this, entry.title, REFRESH_FAILED, entry.refresh);
}

const MainWindow::TabEntry &MainWindow::entry_of(QWidget *tab) const {
    return *std::find_if(m_tabs.cbegin(), m_tabs.cend(), [tab](const TabEntry &e) { return e.widget == tab; });
}

void MainWindow::refresh_or_mark_stale(QWidget *tab, const QString &operation,
                                       const std::function<void()> &refresh) {
    if (tab_widget->currentWidget() != tab) {
        m_stale.insert(tab);
        return;
    }
    if (m_holds > 0) {
        m_stale.insert(tab);
        m_held = HeldRefresh{tab, operation, refresh};
        return;
    }
    m_stale.remove(tab);
    notify_refresh(tab, operation);
    guard(this, entry_of(tab).title, REFRESH_FAILED, refresh);
}

void MainWindow::hold_refreshes() { ++m_holds; }

void MainWindow::release_refreshes() {
    if (m_holds == 0 || --m_holds > 0 || !m_held)
        return;
    const HeldRefresh held = *m_held;
    m_held.reset();
    // A tab no longer shown stays stale and refreshes when it is shown.
    if (m_stale.contains(held.tab))
        refresh_or_mark_stale(held.tab, held.operation, held.refresh);
}

void MainWindow::on_current_tab_changed(int index) {
    if (index < 0 || index >= m_tabs.size())
        return;
    refresh_tab(m_tabs.at(index));
}

void MainWindow::refresh_employee_related_views() {
    for (QWidget *tab : {static_cast<QWidget *>(dashboard_tab), static_cast<QWidget *>(employees_tab)})
        refresh_or_mark_stale(tab, REFRESH_DATA, entry_of(tab).refresh);
    refresh_or_mark_stale(deadlines_tab, REFRESH_AFTER_EXTERNAL_CHANGE,
                          [this] { deadlines_tab->refresh_after_external_change(); });
    refresh_or_mark_stale(patent_workflow_tab, REFRESH_DATA, entry_of(patent_workflow_tab).refresh);
}

void MainWindow::refresh_after_storage_change() {
    // Copied: a refresh runs the event loop (message boxes), and must not see the list change.
    const QList<TabEntry> tabs = m_tabs;
    for (const TabEntry &entry : tabs)
        refresh_or_mark_stale(entry.widget, REFRESH_DATA, entry.refresh);
}

void MainWindow::refresh_settings_tab() { refresh_or_mark_stale(settings_tab, REFRESH_DATA, entry_of(settings_tab).refresh); }

// ----- dashboard quick actions -----

void MainWindow::refresh_related_after_dashboard_action() {
    refresh_employee_related_views();
    for (QWidget *tab : {static_cast<QWidget *>(employments_tab), static_cast<QWidget *>(shifts_settlements_tab),
                         static_cast<QWidget *>(documents_tab)})
        refresh_or_mark_stale(tab, REFRESH_DATA, entry_of(tab).refresh);
}

void MainWindow::add_employee_from_dashboard() {
    tab_widget->setCurrentWidget(employees_tab);
    guard(this, QStringLiteral("Работники"), QStringLiteral("Не удалось добавить работника."),
          [this] { employees_tab->add_employee(); });
    refresh_related_after_dashboard_action();
}

void MainWindow::add_employment_from_dashboard() {
    tab_widget->setCurrentWidget(employments_tab);
    guard(this, QStringLiteral("Трудоустройства"), QStringLiteral("Не удалось добавить трудоустройство."),
          [this] { employments_tab->add_record(); });
    refresh_related_after_dashboard_action();
}

void MainWindow::open_documents_from_dashboard() { tab_widget->setCurrentWidget(documents_tab); }

// ----- geometry -----

QSize MainWindow::minimum_size(const std::optional<QRect> &available_area) {
    return size_within(QSize(MIN_WIDTH, MIN_HEIGHT), available_area);
}

QRect MainWindow::default_geometry(const std::optional<QRect> &available_area) {
    if (!available_area)
        return QRect(0, 0, DEFAULT_WIDTH, DEFAULT_HEIGHT);
    const QRect &area = *available_area;
    const QSize largest = size_within(QSize(DEFAULT_WIDTH, DEFAULT_HEIGHT), area);
    const QSize smallest = minimum_size(area);
    const int width = std::max(smallest.width(), std::min(largest.width(), area.width() - SCREEN_MARGIN));
    const int height = std::max(smallest.height(), std::min(largest.height(), area.height() - SCREEN_MARGIN));
    // Centred, but never so far that the frame around the window leaves the area.
    const QSize frame = area.size() - size_within(area.size(), area);
    const int x = area.left() + std::max(0, std::min((area.width() - width) / 2, area.width() - width - frame.width()));
    const int y =
        area.top() + std::max(0, std::min((area.height() - height) / 2, area.height() - height - frame.height()));
    return QRect(x, y, width, height);
}

void MainWindow::apply_default_geometry() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        resize(DEFAULT_WIDTH, DEFAULT_HEIGHT);
        return;
    }
    const QRect geometry = default_geometry(screen->availableGeometry());
    resize(geometry.size());
    move(geometry.topLeft());
}

void MainWindow::restore_window_geometry() {
    QString saved;
    try {
        saved = m_settings_repository.get_value(GEOMETRY_SETTING).trimmed();
    } catch (...) {
        saved.clear();
    }
    QString ascii;
    for (const QChar c : std::as_const(saved))
        if (c.unicode() < 0x80)
            ascii.append(c);
    const auto decoded =
        QByteArray::fromBase64Encoding(ascii.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || !restoreGeometry(decoded.decoded))
        apply_default_geometry();
}

void MainWindow::save_window_geometry() {
    try {
        m_settings_repository.set_value(GEOMETRY_SETTING, QString::fromLatin1(saveGeometry().toBase64()));
    } catch (...) {
        // A failed write never keeps the program from closing.
    }
}

// ----- closing -----

bool MainWindow::confirm_close() {
    bool ask = true;
    try {
        ask = m_settings_repository.get_application_settings().app_confirm_close_on_exit;
    } catch (...) {
        ask = true;  // unreadable counts as "ask"
    }
    if (!ask)
        return true;
    try {
        return MessageBox::warning_question(this, CLOSE_TITLE, CLOSE_TEXT);
    } catch (...) {
        return false;
    }
}

void MainWindow::closeEvent(QCloseEvent *event) {
    if (!confirm_close()) {
        event->ignore();
        return;
    }
    save_window_geometry();
    stop_update_check();
    event->accept();
}

// ----- start-up update check -----

bool MainWindow::is_update_check_running() const { return m_update_check && m_update_check->is_running(); }

void MainWindow::start_startup_update_check() {
    if (m_update_check_started)
        return;
    m_update_check_started = true;
    m_update_check = new UpdateCheckController(this);
    connect(m_update_check, &UpdateCheckController::finished, this, &MainWindow::on_update_check_finished);
    m_update_check->start();
}

void MainWindow::stop_update_check() {
    if (m_update_check)
        m_update_check->abort_and_wait();
}

void MainWindow::on_update_check_finished(const UpdateCheckResult &finished_result) {
    const UpdateCheckResult result = finished_result;
    refresh_settings_tab();
    if (!result.success || !result.should_notify)
        return;
    guard(this, APP_NAME, QStringLiteral("Не удалось показать сведения о новой версии."), [this, &result] {
        UpdateAvailableDialog dialog(result, this);
        DialogRunner::run(dialog);
        if (!result.latest_version.isEmpty())
            m_update_service.dismiss_version(result.latest_version);
    });
    refresh_settings_tab();
}
