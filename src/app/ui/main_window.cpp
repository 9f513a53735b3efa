/*
 * Puts the screens into one tabbed window and decides when each is built and when its data is
 * loaded. An entry in m_tabs pairs a builder with a refresh. tab_at swaps the blank page for the
 * real screen on first use, and refresh_tab fills it. Change notices pass through
 * refresh_or_mark_stale, which refreshes the shown tab at once, parks the request in m_held while
 * refreshes are held, or records the index in m_stale for later. build_tabs must run before
 * anything that takes an index, since the index addresses both m_tabs and the tab widget.
 */
#include "ui/main_window.h"

#include "app_metadata.h"
#include "services/update_check_controller.h"
#include "ui/after_first_paint.h"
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
#include <QSignalBlocker>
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

MainWindow::MainWindow(StartFill start_fill) : QMainWindow(nullptr) {
    setWindowTitle(build_main_window_title());
    const QScreen *screen = QGuiApplication::primaryScreen();
    setMinimumSize(minimum_size(screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt));
    build_tabs();
    restore_window_geometry();
    build_help_menu();
    // Only the tab the user sees is built and filled; the others when they are shown.
    for (int index = 0; index < m_tabs.size(); ++index)
        m_stale.insert(index);
    // The first screen is built in both start modes; only its filling differs. All indexes are
    // stale at this point, including this one, so the delayed path below finds it unfilled.
    tab_at(m_tab_widget->currentIndex());
    // The delayed fill looks up the current tab when it runs, so it fills whichever tab is shown
    // by then and does nothing if that one has already been refreshed.
    if (start_fill == StartFill::WhileBuilt)
        refresh_tab(m_tab_widget->currentIndex());
    else
        run_after_first_paint(this, [this] { fill_shown_tab_if_stale(); });
}

// A window can be destroyed without a close event, so the check is stopped here too. The
// controller is a child object and outlives this class's members, which on_update_check_finished
// uses.
MainWindow::~MainWindow() { stop_update_check(); }

// The entries must stand in the order of enum Tab, because the enumerators are used as indexes:
// Deadlines is 7, so the eighth entry has to build a DeadlinesTab. tab_as casts without checking,
// so two swapped entries would compile and then treat one screen as another type.
void MainWindow::build_tabs() {
    // Each screen is built unfilled when first needed; a blank page holds its place till then.
    m_tabs = {
        {QStringLiteral("Дашборд"),
         [this] {
             // The screens are created without a parent; inserting them into the tab widget in
             // tab_at gives them one. The quick actions are passed as callbacks, so the dashboard
             // needs no knowledge of the other tabs.
             auto *tab = new DashboardTab([this] { add_employee_from_dashboard(); },
                                          [this] { add_employment_from_dashboard(); },
                                          [this] { open_documents_from_dashboard(); }, nullptr, FirstFill::WhenShown);
             tab->set_navigator(this);
             return tab;
         },
         [this] { dashboard_tab()->refresh_data(); }},
        {QStringLiteral("Работодатели"), [] { return new EmployersTab(nullptr, FirstFill::WhenShown); },
         [this] { employers_tab()->refresh_data(); }},
        {QStringLiteral("Точки"), [] { return new LocationsTab(nullptr, FirstFill::WhenShown); },
         [this] { locations_tab()->refresh_data(); }},
        {QStringLiteral("Работники"), [] { return new EmployeesTab(nullptr, FirstFill::WhenShown); },
         [this] { employees_tab()->refresh_data(); }},
        {QStringLiteral("Трудоустройства"), [] { return new EmploymentsTab(nullptr, FirstFill::WhenShown); },
         [this] { employments_tab()->refresh_data(); }},
        {QStringLiteral("Патентный контур"),
         [this] {
             auto *tab = new PatentWorkflowTab(nullptr, FirstFill::WhenShown);
             tab->set_navigator(this);
             return tab;
         },
         [this] { patent_workflow_tab()->refresh_data(); }},
        {QStringLiteral("Документы"), [] { return new DocumentsTab(nullptr, FirstFill::WhenShown); },
         [this] { documents_tab()->refresh_data(); }},
        {QStringLiteral("Контроль сроков"),
         [this] {
             auto *tab = new DeadlinesTab(nullptr, FirstFill::WhenShown);
             tab->set_navigator(this);
             return tab;
         },
         [this] { deadlines_tab()->refresh_data(); }},
        {QStringLiteral("Настройки"), [] { return new SettingsTab(nullptr, FirstFill::WhenShown); },
         [this] { settings_tab()->refresh_data(); }},
        {QStringLiteral("Смены и расчеты"), [] { return new ShiftsSettlementsTab(nullptr, FirstFill::WhenShown); },
         [this] { shifts_settlements_tab()->refresh_data(); }},
    };
    // This catches a missing or extra entry in debug builds, but not a wrong order.
    Q_ASSERT(m_tabs.size() == TabCount);

    m_tab_widget = new QTabWidget(this);
    m_tab_widget->setObjectName(QStringLiteral("tab_widget"));
    // as_const keeps the loop from detaching the implicitly shared list.
    for (const TabEntry &entry : std::as_const(m_tabs))
        m_tab_widget->addTab(new QWidget, entry.title);
    setCentralWidget(m_tab_widget);
    // Connected only now: adding the first tab makes it current and would refresh it here.
    connect(m_tab_widget, &QTabWidget::currentChanged, this, &MainWindow::on_current_tab_changed);
}

// Returns the screen at a valid index, building it on the first call and handing back the stored
// pointer afterwards. Building does not fill it: the stale mark is untouched, and refreshing is
// left to the caller.
QWidget *MainWindow::tab_at(int index) {
    TabEntry &entry = m_tabs[index];
    if (entry.screen)
        return entry.screen;
    // Built outside the tab widget, so that a screen that fails to build leaves its page as it was.
    std::unique_ptr<QWidget> built(entry.build());
    // The page is fetched before the swap, because removeTab takes it out of the widget without
    // deleting it and its index then belongs to another page.
    QWidget *page = m_tab_widget->widget(index);
    const int current = m_tab_widget->currentIndex();
    {
        // Removing the current page makes a neighbour current for a moment. With signals on,
        // on_current_tab_changed would build and refresh that neighbour, so the swap stays silent
        // and the old index is put back. Example: building tab 3 while tab 0 is shown removes and
        // inserts at 3, then selects 0 again.
        const QSignalBlocker quiet(m_tab_widget);
        m_tab_widget->removeTab(index);
        m_tab_widget->insertTab(index, built.get(), entry.title);
        m_tab_widget->setCurrentIndex(current);
    }
    // Deletion waits for the event loop, as this can run in the middle of an event.
    page->deleteLater();
    // The tab widget owns the screen since insertTab, so the unique_ptr has to let go of it;
    // otherwise it would be deleted twice.
    entry.screen = built.release();
    return entry.screen;
}

// Looks at the stored pointer instead of calling tab_at, so asking never builds a screen. An index
// outside the list gives false.
bool MainWindow::is_built(int index) const { return index >= 0 && index < m_tabs.size() && m_tabs[index].screen; }

DashboardTab *MainWindow::dashboard_tab() { return tab_as<DashboardTab>(Dashboard); }
EmployersTab *MainWindow::employers_tab() { return tab_as<EmployersTab>(Employers); }
LocationsTab *MainWindow::locations_tab() { return tab_as<LocationsTab>(Locations); }
EmployeesTab *MainWindow::employees_tab() { return tab_as<EmployeesTab>(Employees); }
EmploymentsTab *MainWindow::employments_tab() { return tab_as<EmploymentsTab>(Employments); }
PatentWorkflowTab *MainWindow::patent_workflow_tab() { return tab_as<PatentWorkflowTab>(PatentWorkflow); }
DocumentsTab *MainWindow::documents_tab() { return tab_as<DocumentsTab>(Documents); }
DeadlinesTab *MainWindow::deadlines_tab() { return tab_as<DeadlinesTab>(Deadlines); }
SettingsTab *MainWindow::settings_tab() { return tab_as<SettingsTab>(Settings); }
ShiftsSettlementsTab *MainWindow::shifts_settlements_tab() { return tab_as<ShiftsSettlementsTab>(ShiftsSettlements); }

// Gives -1 for null and for a widget that is not a page of the tab widget; show_tab then does
// nothing and is_stale answers false.
int MainWindow::index_of(QWidget *tab) const { return tab ? m_tab_widget->indexOf(tab) : -1; }

QWidget *MainWindow::current_tab() {
    const int index = m_tab_widget->currentIndex();
    return index < 0 ? nullptr : tab_at(index);
}

void MainWindow::show_tab(QWidget *tab) {
    const int index = index_of(tab);
    if (index >= 0)
        m_tab_widget->setCurrentIndex(index);
}

bool MainWindow::is_stale(QWidget *tab) const { return m_stale.contains(index_of(tab)); }

// ----- navigator -----

void MainWindow::show_employees(const EmployeesJump &jump) {
    // The order matters: the accessor builds the screen, making it current refreshes it
    // synchronously through currentChanged, and only then is the jump applied to loaded data. If
    // the tab was already current, no signal comes and the jump works on the data it has. The
    // other two jumps follow the same steps.
    show_tab(employees_tab());
    employees_tab()->show(jump);
}

void MainWindow::show_deadlines(const DeadlinesJump &jump) {
    show_tab(deadlines_tab());
    deadlines_tab()->show(jump);
}

void MainWindow::show_patent_workflow(qint64 employee_id) {
    show_tab(patent_workflow_tab());
    patent_workflow_tab()->show_employee(employee_id);
}

void MainWindow::build_help_menu() {
    QMenu *help = menuBar()->addMenu(QStringLiteral("Справка"));
    QAction *whats_new = help->addAction(QStringLiteral("Что нового"));
    QAction *about = help->addAction(QStringLiteral("О программе"));
    connect(whats_new, &QAction::triggered, this, &MainWindow::show_whats_new);
    connect(about, &QAction::triggered, this, &MainWindow::show_about);
}

void MainWindow::show_whats_new() {
    // The dialog is constructed inside the guarded lambda, so a failure while building it is
    // handled like one while it runs.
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

// Building and refreshing are guarded separately. If the screen cannot be built, the method
// returns before the stale mark is removed, so the tab still counts as unfilled.
void MainWindow::refresh_tab(int index) {
    QWidget *tab = nullptr;
    if (!guard(this, m_tabs[index].title, REFRESH_FAILED, [&] { tab = tab_at(index); }))
        return;
    // The mark is cleared before the refresh runs, not after, so that a new mark set during the
    // refresh is not wiped out. The observer is also told beforehand and therefore sees refreshes
    // that fail.
    m_stale.remove(index);
    notify_refresh(tab, REFRESH_DATA);
    guard(this, m_tabs[index].title, REFRESH_FAILED, m_tabs[index].refresh);
}

void MainWindow::fill_shown_tab_if_stale() {
    const int index = m_tab_widget->currentIndex();
    if (index >= 0 && m_stale.contains(index))
        refresh_tab(index);
}

// Only the current tab can get past the first check. A tab in the background keeps just its mark,
// so the operation and callback passed here are dropped, and showing it later runs the refresh
// from its m_tabs entry.
void MainWindow::refresh_or_mark_stale(int index, const QString &operation, const std::function<void()> &refresh) {
    if (m_tab_widget->currentIndex() != index) {
        m_stale.insert(index);
        return;
    }
    if (m_holds > 0) {
        m_stale.insert(index);
        // One slot is enough because only the shown tab gets here: a later request replaces an
        // earlier one. If the user switched tabs during the hold, the replaced tab still has its
        // stale mark.
        m_held = HeldRefresh{index, operation, refresh};
        return;
    }
    m_stale.remove(index);
    notify_refresh(tab_at(index), operation);
    guard(this, m_tabs[index].title, REFRESH_FAILED, refresh);
}

// Holds nest, so each one needs its own release.
void MainWindow::hold_refreshes() { ++m_holds; }

void MainWindow::release_refreshes() {
    // Zero is tested before the decrement, so a surplus release cannot make the count negative.
    // With two holds, the first release goes from 2 to 1 and stops; the second reaches 0 and runs
    // the held request, if there is one.
    if (m_holds == 0 || --m_holds > 0 || !m_held)
        return;
    // The request is copied out and the slot emptied first, because the refresh may run the event
    // loop, where a new hold could store another request and destroy the callback being executed.
    const HeldRefresh held = *m_held;
    m_held.reset();
    // A tab no longer shown stays stale and refreshes when it is shown.
    if (m_stale.contains(held.tab))
        refresh_or_mark_stale(held.tab, held.operation, held.refresh);
}

// Each switch refreshes the tab, whether or not it is stale and even during a hold. That clears
// its mark, so a request held for it is skipped on release. The index is -1 when the tab widget
// has no current page.
void MainWindow::on_current_tab_changed(int index) {
    if (index < 0 || index >= m_tabs.size())
        return;
    refresh_tab(index);
}

void MainWindow::employee_data_changed() {
    for (int index : {int(Dashboard), int(Employees)})
        refresh_or_mark_stale(index, REFRESH_DATA, m_tabs[index].refresh);
    // This separate operation is used only if the deadlines tab is shown now, or still shown when
    // a hold ends. If it is merely marked stale, showing it later runs the plain refresh_data.
    refresh_or_mark_stale(Deadlines, REFRESH_AFTER_EXTERNAL_CHANGE,
                          [this] { deadlines_tab()->refresh_after_external_change(); });
    refresh_or_mark_stale(PatentWorkflow, REFRESH_DATA, m_tabs[PatentWorkflow].refresh);
}

void MainWindow::storage_changed() {
    // Copied: a refresh runs the event loop (message boxes), and must not see the list change.
    const QList<TabEntry> tabs = m_tabs;
    for (int index = 0; index < tabs.size(); ++index)
        refresh_or_mark_stale(index, REFRESH_DATA, tabs[index].refresh);
}

void MainWindow::refresh_settings_tab() { refresh_or_mark_stale(Settings, REFRESH_DATA, m_tabs[Settings].refresh); }

// ----- dashboard quick actions -----

void MainWindow::refresh_related_after_dashboard_action() {
    // Each tab that can be affected is named once, so the shown one reloads once. After adding an
    // employment with its tab still in front, Employments refreshes and the six others are only
    // marked.
    employee_data_changed();
    for (int index : {int(Employments), int(ShiftsSettlements), int(Documents)})
        refresh_or_mark_stale(index, REFRESH_DATA, m_tabs[index].refresh);
}

void MainWindow::add_employee_from_dashboard() {
    // The tab is shown, and thereby refreshed, before the add starts. The result of guard is not
    // looked at, so the related tabs are refreshed or marked even when the add fails.
    show_tab(employees_tab());
    guard(this, QStringLiteral("Работники"), QStringLiteral("Не удалось добавить работника."),
          [this] { employees_tab()->add_employee(); });
    refresh_related_after_dashboard_action();
}

void MainWindow::add_employment_from_dashboard() {
    show_tab(employments_tab());
    guard(this, QStringLiteral("Трудоустройства"), QStringLiteral("Не удалось добавить трудоустройство."),
          [this] { employments_tab()->add_record(); });
    refresh_related_after_dashboard_action();
}

void MainWindow::open_documents_from_dashboard() { show_tab(documents_tab()); }

// ----- geometry -----

QSize MainWindow::minimum_size(const std::optional<QRect> &available_area) {
    return size_within(QSize(MIN_WIDTH, MIN_HEIGHT), available_area);
}

// Works out the size first, then the position, in the coordinates of the given area, which need
// not start at 0,0.
QRect MainWindow::default_geometry(const std::optional<QRect> &available_area) {
    if (!available_area)
        return QRect(0, 0, DEFAULT_WIDTH, DEFAULT_HEIGHT);
    const QRect &area = *available_area;
    const QSize largest = size_within(QSize(DEFAULT_WIDTH, DEFAULT_HEIGHT), area);
    const QSize smallest = minimum_size(area);
    // The margin may shrink the default size but not below the minimum. If the frame leaves room,
    // an area 1400 wide gives min(1380, 1320) = 1320, while one 1100 wide would give 1020 and is
    // raised to 1040.
    const int width = std::max(smallest.width(), std::min(largest.width(), area.width() - SCREEN_MARGIN));
    const int height = std::max(smallest.height(), std::min(largest.height(), area.height() - SCREEN_MARGIN));
    // Centred, but never so far that the frame around the window leaves the area.
    const QSize frame = area.size() - size_within(area.size(), area);
    // The frame is what size_within takes off the full area. With 1400 for a width of 1320,
    // centring gives 40; a frame of 50 leaves only 80 - 50 = 30, so x becomes 30. The max with 0
    // keeps the corner inside the area when the frame needs more than the spare room.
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
    // move positions the outer corner of the frame, while resize sets the size inside it, which is
    // why default_geometry reserves room for the frame.
    move(geometry.topLeft());
}

// Reads the text written by save_window_geometry back into Qt's geometry bytes. Whatever goes
// wrong on the way, the window ends up with the default geometry.
void MainWindow::restore_window_geometry() {
    QString saved;
    try {
        saved = m_settings_repository.get_value(GEOMETRY_SETTING).trimmed();
    } catch (...) {
        saved.clear();
    }
    // Characters outside ASCII are dropped before decoding: toLatin1 would turn them into question
    // marks or high bytes, and a single one would make the strict decoding fail.
    QString ascii;
    for (const QChar c : std::as_const(saved))
        if (c.unicode() < 0x80)
            ascii.append(c);
    const auto decoded =
        QByteArray::fromBase64Encoding(ascii.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // An empty setting decodes without an error, so emptiness is tested separately.
    // restoreGeometry comes last and returns false for bytes it does not recognise.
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
    // A refusal returns before anything is saved or stopped, so the window and a running update
    // check carry on unchanged.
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
    // The flag stays set after the check ends, which limits it to one per window. The signal is
    // connected before start so that no result can be missed.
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
    // The copy keeps the result valid while the dialog runs its own event loop, whatever happens
    // to the sender's object.
    const UpdateCheckResult result = finished_result;
    // The settings tab is refreshed for every outcome, including failed and silent ones, and again
    // at the end because the dismissal may have changed what is stored.
    refresh_settings_tab();
    if (!result.success || !result.should_notify)
        return;
    guard(this, APP_NAME, QStringLiteral("Не удалось показать сведения о новой версии."), [this, &result] {
        UpdateAvailableDialog dialog(result, this);
        DialogRunner::run(dialog);
        // The version is dismissed once the dialog has closed, however it was closed. If the
        // dialog fails, the lambda is left before this point and nothing is dismissed.
        if (!result.latest_version.isEmpty())
            m_update_service.dismiss_version(result.latest_version);
    });
    refresh_settings_tab();
}
