/*
 * Exercises the main window as a whole: when tabs are built and refilled, the help menu, the saved
 * geometry, the question on closing and the update check. The refresh tests switch tabs or send a
 * change notice, then compare the refreshes recorded by an observer and ask which tabs are stale.
 * Responders answer dialogs and message boxes, and the update check talks to a small server inside
 * the test. The fixture owns one window at a time and destroys it before it resets the hooks.
 */
#include "ui/main_window.h"

#include "database/init_db.h"
#include "repositories/employee_repository.h"
#include "repositories/settings_repository.h"
#include "services/patent_workflow_service.h"
#include "services/release_info_service.h"
#include "services/update_check_controller.h"
#include "services/update_service.h"
#include "support/find_widget.h"
#include "support/test_env.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/employee_dialog.h"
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
#include <QListWidget>
#include "ui/tabs/shifts_settlements_tab.h"
#include "ui/window_size.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Runs the event loop in short slices, so queued signals and socket events are delivered during
// the wait. The condition is tested before the deadline, so one that already holds returns true
// without processing any event.
bool wait_until(const std::function<bool()> &done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

QTabWidget *tabs(const MainWindow &window) { return widget<QTabWidget>(&window, "tab_widget"); }

// One observed refresh: the tab and the operation that refilled it. The defaulted comparison lets
// a test compare whole lists, so the order and the number of refreshes count as well.
struct Refresh {
    QWidget *tab;
    QString operation;
    bool operator==(const Refresh &) const = default;
};

// Serves one fixed answer to every request, or keeps the connection open and silent.
class ReleaseServer : public QObject {
public:
    // The server runs on signals in the test's own thread, so it accepts and answers only while
    // that thread processes events, as wait_until does.
    explicit ReleaseServer(QByteArray body, bool silent = false) : m_body(std::move(body)), m_silent(silent) {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the loop empties the queue.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                m_sockets.append(socket);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    // A request may arrive in pieces, so the answer waits for the blank line that
                    // ends the HTTP headers. A silent server reads the request and leaves the
                    // client waiting.
                    if (m_silent || !m_request.contains("\r\n\r\n"))
                        return;
                    // The length is counted in bytes, not characters, which matters for a body
                    // with a Cyrillic title.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                  QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
                    // Qt closes the connection only after the written data has been sent, so the
                    // answer is not cut short.
                    socket->disconnectFromHost();
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    // listen() was given no port, so the system picks a free one and the address can be built only
    // from the running server.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/data/latest-release.json").arg(m_server.serverPort()); }
    int connections = 0;

private:
    QTcpServer m_server;
    QByteArray m_body;
    bool m_silent;
    QByteArray m_request;
    QList<QTcpSocket *> m_sockets;
};

class MainWindowTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        initialize_database();
        // The responder reads question_answer when a box appears, so a test can change the answer
        // after SetUp. Only a WarningQuestion gets it; other kinds get Ok.
        MessageBox::set_responder_for_tests([this](const MessageBox::Shown &shown) {
            return shown.kind == MessageBox::Kind::WarningQuestion ? question_answer : QMessageBox::Ok;
        });
    }
    void TearDown() override {
        // The window is destroyed first, while the hooks, the settings and the database that it
        // was made with are still in place.
        window.reset();
        DialogRunner::reset_for_tests();
        MessageBox::reset_for_tests();
        UpdateCheckController::set_default_addresses_for_tests(std::nullopt);
        SandboxTest::TearDown();
    }

    // The new window is built before the old one is destroyed, and references to the old one are
    // invalid from then on. The observer is attached after construction, so the dashboard's first
    // fill does not appear in refreshes.
    MainWindow &make_window() {
        window = std::make_unique<MainWindow>();
        window->set_refresh_observer_for_tests(
            [this](QWidget *tab, const QString &operation) { refreshes.append({tab, operation}); });
        return *window;
    }

    // Saves a default settings object with this one value changed, so application settings that a
    // test saved earlier return to their defaults.
    void set_confirm_close(bool on) {
        ApplicationSettings settings;
        settings.app_confirm_close_on_exit = on;
        SettingsRepository().save_application_settings(settings);
    }

    // Sets only the address of the release data; the other addresses keep the struct's defaults.
    // The tests call it before they make the window.
    void aim_update_check_at(const QString &url) {
        UpdateCheckAddresses addresses;
        addresses.latest_release_info_url = url;
        UpdateCheckController::set_default_addresses_for_tests(addresses);
    }

    int refreshes_of(QWidget *tab) const {
        return int(std::count_if(refreshes.cbegin(), refreshes.cend(), [tab](const Refresh &r) { return r.tab == tab; }));
    }

    QMessageBox::StandardButton question_answer = QMessageBox::Yes;
    std::unique_ptr<MainWindow> window;
    QList<Refresh> refreshes;
};

TEST_F(MainWindowTest, HoldsTheTenTabsInDisplayOrder) {
    MainWindow &w = make_window();
    struct Case {
        QString title;
        QWidget *tab;
    };
    // Asking for a tab builds it, so filling this table builds all ten. The loop then shows that
    // each one took its own place, whatever was there before.
    const Case cases[] = {
        {QStringLiteral("Дашборд"), w.dashboard_tab()},
        {QStringLiteral("Работодатели"), w.employers_tab()},
        {QStringLiteral("Точки"), w.locations_tab()},
        {QStringLiteral("Работники"), w.employees_tab()},
        {QStringLiteral("Трудоустройства"), w.employments_tab()},
        {QStringLiteral("Патентный контур"), w.patent_workflow_tab()},
        {QStringLiteral("Документы"), w.documents_tab()},
        {QStringLiteral("Контроль сроков"), w.deadlines_tab()},
        {QStringLiteral("Настройки"), w.settings_tab()},
        {QStringLiteral("Смены и расчеты"), w.shifts_settlements_tab()},
    };
    // A fatal check, because the loop below uses the tab number as an index into cases.
    ASSERT_EQ(tabs(w)->count(), int(std::size(cases)));
    for (int i = 0; i < tabs(w)->count(); ++i) {
        SCOPED_TRACE(cases[i].title.toStdString());
        ASSERT_NE(cases[i].tab, nullptr);
        EXPECT_EQ(tabs(w)->tabText(i), cases[i].title);
        EXPECT_EQ(tabs(w)->widget(i), cases[i].tab);
    }
    // Building the other nine tabs must not move the user away from the first.
    EXPECT_EQ(tabs(w)->currentIndex(), 0);
    EXPECT_EQ(w.centralWidget(), tabs(w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Ортавин Кадрион 0.9.5 - Учет иностранных работников"));
    // 1040 × 720, cut to the offscreen screen's 800 × 800.
    EXPECT_EQ(w.minimumSize(), size_within(QSize(1040, 720), QGuiApplication::primaryScreen()->availableGeometry()));
}

// At the window's smallest size every button of every settings page shows its whole text:
// a page may scroll sideways or wrap its rows, but never squeezes or cuts a button.
TEST_F(MainWindowTest, SettingsPagesShowEveryButtonWholeAtTheMinimumSize) {
    MainWindow &w = make_window();
    // The minimum on a screen that holds it (the offscreen screen does not).
    w.setMinimumSize(MainWindow::MIN_WIDTH, MainWindow::MIN_HEIGHT);
    w.resize(w.minimumSize());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The widths measured below mean something only if the window really got this size, so a
    // platform that changes it stops the test.
    ASSERT_EQ(w.size(), QSize(MainWindow::MIN_WIDTH, MainWindow::MIN_HEIGHT));
    tabs(w)->setCurrentWidget(w.settings_tab());

    QStackedWidget *pages = widget<QStackedWidget>(w.settings_tab(), "section_stack");
    for (int section = 0; section < pages->count(); ++section) {
        // Choosing a row in the list switches the page. The events processed after it let the
        // layout settle before buttons are measured.
        widget<QListWidget>(w.settings_tab(), "section_list")->setCurrentRow(section);
        QCoreApplication::processEvents();
        auto *scroll = qobject_cast<QScrollArea *>(pages->widget(section));
        ASSERT_NE(scroll, nullptr);
        QWidget *content = scroll->widget();
        const QList<QPushButton *> buttons = content->findChildren<QPushButton *>();
        // Without this check a page with no buttons would pass with nothing measured.
        ASSERT_FALSE(buttons.isEmpty());
        for (QPushButton *button : buttons) {
            SCOPED_TRACE((SettingsTab::SECTION_KEYS.at(section) + QStringLiteral(": ") + button->text()).toStdString());
            EXPECT_TRUE(button->isVisible());
            const int text_width = button->fontMetrics().horizontalAdvance(button->text());
            // The size hint covers the text together with the style's padding. The next check
            // compares with the bare text, so a hint that is itself too small is caught as well.
            EXPECT_GE(button->width(), button->sizeHint().width());
            EXPECT_GT(button->width(), text_width);
            // The whole button lies on the page (which may scroll), not cut off at its edge.
            const QRect on_page(button->mapTo(content, QPoint(0, 0)), button->size());
            EXPECT_TRUE(content->rect().contains(on_page));
            // Every ancestor up to the page leaves the button room.
            for (QWidget *p = button->parentWidget(); p && p != content; p = p->parentWidget()) {
                const QRect in_parent(button->mapTo(p, QPoint(0, 0)), button->size());
                EXPECT_TRUE(p->rect().contains(in_parent)) << p->metaObject()->className();
            }
        }
    }
}

TEST_F(MainWindowTest, HelpMenuOpensWhatsNewWithoutMarkingTheVersionSeenAndAbout) {
    MainWindow &w = make_window();
    const QList<QAction *> menus = w.menuBar()->actions();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("Справка"));
    const QList<QAction *> entries = menus[0]->menu()->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Что нового"));
    EXPECT_EQ(entries[1]->text(), QStringLiteral("О программе"));

    QString opened;
    // The responder takes the place of the modal run: it notes which dialog came up and rejects
    // it, so trigger() returns. An unexpected dialog is noted by its class name, which then shows
    // in the failure message.
    DialogRunner::set_responder_for_tests([&opened](QDialog &modal) {
        opened = qobject_cast<WhatsNewDialog *>(&modal) ? QStringLiteral("whats_new") : QString::fromLatin1(modal.metaObject()->className());
        modal.reject();
    });
    entries[0]->trigger();
    EXPECT_EQ(opened, QStringLiteral("whats_new"));
    // The setting for the last seen version is still empty, so reading the notes from the menu
    // does not count as the notice of a new version.
    EXPECT_EQ(SettingsRepository().get_value(PRODUCT_LAST_SEEN_VERSION_KEY), QString());

    DialogRunner::set_responder_for_tests([&opened](QDialog &modal) {
        opened = qobject_cast<AboutDialog *>(&modal) ? QStringLiteral("about") : QString::fromLatin1(modal.metaObject()->className());
        modal.reject();
    });
    entries[1]->trigger();
    EXPECT_EQ(opened, QStringLiteral("about"));
}

TEST_F(MainWindowTest, RefreshesATabWhenItBecomesCurrentOnly) {
    MainWindow &w = make_window();
    tabs(w)->setCurrentWidget(w.employees_tab());
    tabs(w)->setCurrentWidget(w.employees_tab());  // already current: nothing
    // Index 9 is the last tab, "Смены и расчеты". The employees tab that is being left must not
    // refresh again.
    tabs(w)->setCurrentIndex(9);
    const QList<Refresh> expected = {{w.employees_tab(), QStringLiteral("refresh_data")},
                                     {w.shifts_settlements_tab(), QStringLiteral("refresh_data")}};
    EXPECT_EQ(refreshes, expected);
}

TEST_F(MainWindowTest, BecomingCurrentReloadsWhatTheTabShows) {
    MainWindow &w = make_window();
    QVariantMap employee;
    employee[QStringLiteral("last_name")] = QStringLiteral("Иванов");
    employee[QStringLiteral("first_name")] = QStringLiteral("Иван");
    // The employee is written straight through the repository after the window exists, so no
    // notice tells the window about it. The filter can learn of it only by refilling when its tab
    // is shown.
    const qint64 id = EmployeeRepository().create(employee);

    auto *filter = widget<QComboBox>(w.patent_workflow_tab(), "employee_filter");
    ASSERT_TRUE(w.is_stale(w.patent_workflow_tab())); // not shown yet: not filled
    ASSERT_LE(filter->count(), 1);
    tabs(w)->setCurrentWidget(w.patent_workflow_tab());
    EXPECT_FALSE(w.is_stale(w.patent_workflow_tab()));
    // The two entries are "Все работники", which carries no id, and the new employee.
    ASSERT_EQ(filter->count(), 2);
    EXPECT_EQ(filter->itemText(0), QStringLiteral("Все работники"));
    EXPECT_FALSE(filter->itemData(0).isValid());
    EXPECT_EQ(filter->itemData(1).toLongLong(), id);
}

// A tab is built when it is first shown or asked for, and filled only when shown; the
// program's start fills the tab shown right after the window is first drawn.
TEST_F(MainWindowTest, OnlyTheTabShownIsBuiltAtStartAndTheStartFillsItAfterTheFirstPaint) {
    // This window is made in the default way, which builds and fills the first tab at once. The
    // second half of the test uses the other start mode.
    MainWindow &w = make_window();
    EXPECT_TRUE(w.is_built(0));
    for (int i = 1; i < tabs(w)->count(); ++i)
        EXPECT_FALSE(w.is_built(i)) << i;

    // Asked for: built, in its place, not filled.
    EmployeesTab *employees = w.employees_tab();
    EXPECT_TRUE(w.is_built(3));
    EXPECT_EQ(tabs(w)->widget(3), employees);
    EXPECT_EQ(tabs(w)->currentIndex(), 0);
    // Building and filling are separate steps: asking for the tab creates its widget, but it stays
    // stale and no refresh is recorded.
    EXPECT_TRUE(w.is_stale(employees));
    EXPECT_EQ(refreshes_of(employees), 0);
    // Shown: built and filled once.
    refreshes.clear();
    tabs(w)->setCurrentIndex(9);
    EXPECT_TRUE(w.is_built(9));
    EXPECT_EQ(tabs(w)->currentWidget(), w.shifts_settlements_tab());
    const QList<Refresh> filled = {{w.shifts_settlements_tab(), QStringLiteral("refresh_data")}};
    EXPECT_EQ(refreshes, filled);

    window.reset();
    refreshes.clear();
    // The window is made by hand because make_window passes no start mode, so the observer has to
    // be attached here too.
    window = std::make_unique<MainWindow>(MainWindow::StartFill::AfterFirstPaint);
    window->set_refresh_observer_for_tests(
        [this](QWidget *tab, const QString &operation) { refreshes.append({tab, operation}); });
    // Processing events is not enough to start the fill, because a window that has not been shown
    // is not painted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(refreshes.isEmpty()); // not drawn yet
    EXPECT_TRUE(window->is_stale(window->dashboard_tab()));
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !refreshes.isEmpty(); }, 5000));
    // Another round of events gives a second, unwanted refresh the chance to appear before the
    // list is compared.
    QCoreApplication::processEvents();
    const QList<Refresh> once = {{window->dashboard_tab(), QStringLiteral("refresh_data")}};
    EXPECT_EQ(refreshes, once);
    EXPECT_FALSE(window->is_stale(window->dashboard_tab()));
}

// Only the tab shown refreshes at once; the others asked to refresh are marked stale and
// refresh, once, when they are shown.
TEST_F(MainWindowTest, RefreshProtocolsRefreshTheShownTabAndMarkTheOthersStale) {
    MainWindow &w = make_window();
    const QString rd = QStringLiteral("refresh_data");
    const QString external = QStringLiteral("refresh_after_external_change");
    EXPECT_FALSE(w.is_stale(w.dashboard_tab())); // only the tab shown at start is filled
    // These tabs have not been built yet; is_stale also answers for the widget that holds such a
    // place.
    for (int i = 1; i < tabs(w)->count(); ++i)
        EXPECT_TRUE(w.is_stale(tabs(w)->widget(i)));

    // The four related tabs, each in turn the one shown: it alone refreshes, in its own way.
    const struct {
        QWidget *tab;
        QString operation;
    } related[] = {{w.dashboard_tab(), rd}, {w.employees_tab(), rd}, {w.deadlines_tab(), external},
                   {w.patent_workflow_tab(), rd}};
    for (const auto &shown : related) {
        SCOPED_TRACE(shown.operation.toStdString());
        tabs(w)->setCurrentWidget(shown.tab);
        // Switching to a stale tab refreshes it, so the record is cleared after the switch. What
        // follows is the effect of employee_data_changed alone.
        refreshes.clear();
        w.employee_data_changed();
        const QList<Refresh> expected = {{shown.tab, shown.operation}};
        EXPECT_EQ(refreshes, expected);
        // After each notice one of the four related tabs is up to date and the other three are
        // stale, including the one that was current in the pass before.
        for (const auto &other : related)
            EXPECT_EQ(w.is_stale(other.tab), other.tab != shown.tab);
    }
    refreshes.clear();
    // The last pass left this tab stale, so the first call refreshes it. The second call changes
    // nothing, which leaves one refresh in the list.
    tabs(w)->setCurrentWidget(w.employees_tab());
    tabs(w)->setCurrentWidget(w.employees_tab());
    const QList<Refresh> shown_once = {{w.employees_tab(), rd}};
    EXPECT_EQ(refreshes, shown_once);
    EXPECT_FALSE(w.is_stale(w.employees_tab()));

    // After a restore: the tab shown refreshes, every other one is stale.
    tabs(w)->setCurrentWidget(w.documents_tab());
    // Showing the documents tab has just refreshed it; that refresh is not part of what
    // storage_changed does.
    refreshes.clear();
    w.storage_changed();
    const QList<Refresh> documents_only = {{w.documents_tab(), rd}};
    EXPECT_EQ(refreshes, documents_only);
    for (int i = 0; i < tabs(w)->count(); ++i)
        EXPECT_EQ(w.is_stale(tabs(w)->widget(i)), tabs(w)->widget(i) != w.documents_tab());
    refreshes.clear();
    for (int i = 0; i < tabs(w)->count(); ++i)
        if (tabs(w)->widget(i) != w.documents_tab())
            tabs(w)->setCurrentIndex(i);
    // Each of the nine other tabs refreshes once when it is visited, and after that none is stale.
    EXPECT_EQ(refreshes.size(), 9);
    for (int i = 0; i < tabs(w)->count(); ++i)
        EXPECT_FALSE(w.is_stale(tabs(w)->widget(i)));

    // The settings screen finds the window as its navigator.
    refreshes.clear();
    Navigator *navigator = find_navigator(w.settings_tab());
    // The window is compared as a Navigator pointer, since the address of a base class part can
    // differ from that of the whole object.
    ASSERT_EQ(navigator, static_cast<Navigator *>(&w));
    navigator->storage_changed();
    // The loop above ended on the last tab, so that one is shown and is the only one to refresh at
    // once.
    EXPECT_EQ(refreshes.size(), 1);
}

TEST_F(MainWindowTest, DashboardQuickActionsSwitchTabsAndRefreshTheRelatedOnes) {
    MainWindow &w = make_window();
    QStringList cards;
    // Each card that opens is noted by its title and cancelled, so the checks below cover the path
    // on which nothing was saved.
    DialogRunner::set_responder_for_tests([&cards](QDialog &modal) {
        cards.append(modal.windowTitle());
        modal.reject();
    });
    const QString rd = QStringLiteral("refresh_data");
    struct Case {
        const char *name;
        QPushButton *button;
        QWidget *target;
    };
    const Case cases[] = {
        {"add employee", widget<QPushButton>(w.dashboard_tab(), "add_employee_button"), w.employees_tab()},
        {"add employment", widget<QPushButton>(w.dashboard_tab(), "add_employment_button"), w.employments_tab()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both buttons belong to the dashboard, so each case starts there. The refresh that this
        // switch may cause is cleared before the click.
        tabs(w)->setCurrentIndex(0);
        refreshes.clear();
        c.button->click();  // the card is cancelled: the same refreshes all the same
        EXPECT_EQ(tabs(w)->currentWidget(), c.target);
        // Shown, the target refreshes; after the card, of the related tabs only the one shown
        // refreshes again and the others wait, stale, to be shown.
        const QList<Refresh> expected = {{c.target, rd}, {c.target, rd}};
        EXPECT_EQ(refreshes, expected);
        // Of these seven only the target is up to date. For the dashboard that is a change caused
        // by the click: it was the current tab, and so freshly filled, just before.
        for (QWidget *related : {static_cast<QWidget *>(w.dashboard_tab()), static_cast<QWidget *>(w.employees_tab()),
                                 static_cast<QWidget *>(w.deadlines_tab()), static_cast<QWidget *>(w.patent_workflow_tab()),
                                 static_cast<QWidget *>(w.employments_tab()),
                                 static_cast<QWidget *>(w.shifts_settlements_tab()),
                                 static_cast<QWidget *>(w.documents_tab())})
            EXPECT_EQ(w.is_stale(related), related != c.target);
    }
    // value() gives an empty string when no card was recorded, so a missing card fails the
    // comparison and does not read past the end of the list.
    EXPECT_EQ(cards.value(0), QStringLiteral("Работник"));
    EXPECT_EQ(cards.value(1), QStringLiteral("Трудоустройство"));

    tabs(w)->setCurrentIndex(0);
    refreshes.clear();
    widget<QPushButton>(w.dashboard_tab(), "open_documents_button")->click();
    EXPECT_EQ(tabs(w)->currentWidget(), w.documents_tab());
    const QList<Refresh> documents_only = {{w.documents_tab(), rd}};
    EXPECT_EQ(refreshes, documents_only);
}

// The card tells the window of its stored checks and the employees tab refreshes after it:
// with the tab shown, a saved card costs one refresh of it, the related tabs wait, stale.
TEST_F(MainWindowTest, ASavedEmployeeCardRefreshesTheEmployeesTabShownOnce) {
    const qint64 id = EmployeeRepository().create(
        {{QStringLiteral("last_name"), QStringLiteral("Иванов")}, {QStringLiteral("first_name"), QStringLiteral("Иван")}});
    MainWindow &w = make_window();
    tabs(w)->setCurrentWidget(w.employees_tab());
    QString typed;
    // The responder plays the user: it types the names into the card and presses its save button.
    // It captures typed by reference, so each case sets its last name before it opens the card.
    // Dialogs of other kinds are rejected.
    DialogRunner::set_responder_for_tests([&typed](QDialog &dialog) {
        auto *card = qobject_cast<EmployeeDialog *>(&dialog);
        if (!card) {
            dialog.reject();
            return;
        }
        qobject_cast<QLineEdit *>(card->input(QStringLiteral("last_name")))->setText(typed);
        qobject_cast<QLineEdit *>(card->input(QStringLiteral("first_name")))->setText(QStringLiteral("Иван"));
        card->save_button->click();
    });
    // Reads the first column of the table that is on the screen, not the database. Sorting makes
    // the result independent of the order of the rows.
    const auto shown_names = [&w] {
        QStringList names;
        const QAbstractItemModel *model = widget<QTableView>(w.employees_tab(), "table")->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names.append(model->index(row, 0).data().toString());
        names.sort();
        return names;
    };
    struct Case {
        const char *name;
        QString typed;
        std::function<void()> open;
        QStringList shown;
    };
    // The cases build on each other and must keep their order: the first renames Иванов to Петров,
    // and the second adds Сидоров beside him, so its list holds two names.
    const Case cases[] = {
        {"edited", QStringLiteral("Петров"), [&w, id] { w.employees_tab()->open_card(id); }, {QStringLiteral("Петров Иван")}},
        {"added", QStringLiteral("Сидоров"), [&w] { w.employees_tab()->add_employee(); },
         {QStringLiteral("Петров Иван"), QStringLiteral("Сидоров Иван")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        typed = c.typed;
        refreshes.clear();
        // refreshes counts requests and this counter counts drawings of the table. Both have to
        // grow by exactly one, so a second drawing without a second request is noticed too.
        const int draws = w.employees_tab()->draw_count_for_tests();
        c.open();
        const QList<Refresh> once = {{w.employees_tab(), QStringLiteral("refresh_data")}};
        EXPECT_EQ(refreshes, once);
        EXPECT_EQ(w.employees_tab()->draw_count_for_tests(), draws + 1);
        EXPECT_EQ(shown_names(), c.shown);
        for (QWidget *related : {static_cast<QWidget *>(w.dashboard_tab()), static_cast<QWidget *>(w.deadlines_tab()),
                                 static_cast<QWidget *>(w.patent_workflow_tab())})
            EXPECT_TRUE(w.is_stale(related));
        EXPECT_FALSE(w.is_stale(w.employees_tab()));
    }
}

// From the patent workflow tab the card's notice and the tab's refresh of the related views
// after the card cost one refresh of the tab too.
TEST_F(MainWindowTest, ASavedEmployeeCardFromThePatentTabRefreshesItOnce) {
    const qint64 employee = EmployeeRepository().create(
        {{QStringLiteral("last_name"), QStringLiteral("Иванов")}, {QStringLiteral("first_name"), QStringLiteral("Иван")}});
    // The workflow is created before the window, so the tab finds it when it is first filled and
    // it can be selected.
    const qint64 workflow = PatentWorkflowService().create_workflow({{QStringLiteral("employee_id"), employee}});
    MainWindow &w = make_window();
    tabs(w)->setCurrentWidget(w.patent_workflow_tab());
    // The selection decides whose card open_employee_card opens.
    w.patent_workflow_tab()->select_workflow(workflow);
    DialogRunner::set_responder_for_tests([](QDialog &dialog) {
        auto *card = qobject_cast<EmployeeDialog *>(&dialog);
        if (!card) {
            dialog.reject();
            return;
        }
        qobject_cast<QLineEdit *>(card->input(QStringLiteral("last_name")))->setText(QStringLiteral("Петров"));
        card->save_button->click();
    });
    // Showing the tab has already refreshed it, so the record starts again just before the card
    // opens.
    refreshes.clear();
    w.patent_workflow_tab()->open_employee_card();
    // Shows that the card was really saved. Counting refreshes after a card that refused to save
    // would prove nothing.
    EXPECT_EQ(EmployeeRepository().get_by_id(employee)->value(QStringLiteral("last_name")).toString(),
              QStringLiteral("Петров"));
    const QList<Refresh> once = {{w.patent_workflow_tab(), QStringLiteral("refresh_data")}};
    EXPECT_EQ(refreshes, once);
    EXPECT_TRUE(w.is_stale(w.employees_tab()));
}

// The geometry is computed from a rectangle alone, so this test needs no fixture, window or
// database.
TEST(MainWindowGeometry, DefaultGeometryFitsTheAvailableArea) {
    struct Case {
        const char *name;
        std::optional<QRect> area;
        QRect expected;
    };
    // On the laptop screen 40 stay free at each side (40 + 1286 + 40 = 1366) and 48 below (680 +
    // 48 = 728). The large screen holds the full 1380 × 880, centred: (1920 - 1380) / 2 = 270 and
    // (1080 - 880) / 2 = 100. At a width of 1461 half of the spare 81 is 40.5, which becomes 40.
    // At a height of 961 the top is 33 and not 40, because 33 + 880 + 48 = 961.
    const Case cases[] = {
        // The height and the place leave room for the window's frame on the screen.
        {"laptop screen", QRect(0, 0, 1366, 728), QRect(40, 0, 1286, 680)},
        {"large screen", QRect(0, 0, 1920, 1080), QRect(270, 100, 1380, 880)},
        {"area off the origin", QRect(1920, 30, 1366, 728), QRect(1960, 30, 1286, 680)},
        {"odd remainder dropped", QRect(0, 0, 1461, 961), QRect(40, 33, 1380, 880)},
        {"smaller than the minimum", QRect(10, 20, 800, 600), QRect(10, 20, 784, 552)},
        {"no screen", std::nullopt, QRect(0, 0, 1380, 880)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MainWindow::default_geometry(c.area), c.expected);
    }
}

TEST_F(MainWindowTest, GeometrySavedOnCloseIsRestoredByTheNextWindow) {
    // With the question switched off, close() depends on no answer.
    set_confirm_close(false);
    MainWindow &w = make_window();
    w.show();
    w.resize(1111, 777);
    w.move(23, 17);
    ASSERT_TRUE(w.close());
    const QString saved = SettingsRepository().get_value(MainWindow::GEOMETRY_SETTING);
    ASSERT_FALSE(saved.isEmpty());
    // The geometry is stored as base64 text, so it must decode to at least one byte.
    EXPECT_FALSE(QByteArray::fromBase64(saved.toLatin1()).isEmpty());

    // This call destroys the first window, so w must not be used from here on. The new window
    // knows the size only from the setting.
    MainWindow &next = make_window();
    EXPECT_EQ(next.size(), QSize(1111, 777));
}

TEST_F(MainWindowTest, BrokenSavedGeometryGivesTheDefault) {
    const QSize expected = MainWindow::default_geometry(QGuiApplication::primaryScreen()->availableGeometry()).size();
    // The values fail in different ways: nothing stored, only blanks, characters outside base64,
    // proper base64 of bytes that are no geometry, and letters that Latin-1 cannot hold. Each must
    // lead to the default size.
    const QString cases[] = {
        QString(),
        QStringLiteral("   "),
        QStringLiteral("this is not base64 %%%"),
        QString::fromLatin1(QByteArray("not a geometry at all").toBase64()),
        QStringLiteral("ЖЖЖЖ"),
    };
    for (const QString &text : cases) {
        SCOPED_TRACE(text.toStdString());
        SettingsRepository().set_value(MainWindow::GEOMETRY_SETTING, text);
        MainWindow &w = make_window();
        EXPECT_EQ(w.size(), expected);
    }
}

TEST_F(MainWindowTest, CloseConfirmation) {
    struct Case {
        const char *name;
        bool confirm_on;
        QMessageBox::StandardButton answer;
        bool asked;
        bool closes;
    };
    const Case cases[] = {
        {"no question when off", false, QMessageBox::No, false, true},
        {"confirmed", true, QMessageBox::Yes, true, true},
        {"declined", true, QMessageBox::No, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so the last check tells whether this very window saved its
        // geometry.
        SettingsRepository().set_value(MainWindow::GEOMETRY_SETTING, QString());
        set_confirm_close(c.confirm_on);
        question_answer = c.answer;
        // The third case expects one box although the second has already shown one, so setting the
        // responder also has to start a new record of boxes.
        MessageBox::set_responder_for_tests([this](const MessageBox::Shown &shown) {
            return shown.kind == MessageBox::Kind::WarningQuestion ? question_answer : QMessageBox::Ok;
        });
        MainWindow &w = make_window();
        w.show();
        EXPECT_EQ(w.close(), c.closes);
        EXPECT_EQ(w.isVisible(), !c.closes);
        const QList<MessageBox::Shown> &shown = MessageBox::shown_for_tests();
        if (c.asked) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0].title, QStringLiteral("Подтверждение выхода"));
            EXPECT_EQ(shown[0].text,
                      QStringLiteral("Вы уверены, что хотите закрыть программу? Несохраненные данные могут быть потеряны."));
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
        // Geometry is saved only by a close that goes through. After a declined one the setting is
        // still empty.
        EXPECT_EQ(SettingsRepository().get_value(MainWindow::GEOMETRY_SETTING).isEmpty(), !c.closes);
    }
}

TEST_F(MainWindowTest, ClosingDuringARunningUpdateCheckStopsAndJoinsIt) {
    // The silent server never answers, so the check stays in the middle of its request until
    // something stops it.
    ReleaseServer server(QByteArray(), /*silent=*/true);
    aim_update_check_at(server.url());
    set_confirm_close(false);
    MainWindow &w = make_window();
    w.show();
    w.start_startup_update_check();
    // Closing waits until the connection has been accepted; otherwise the check might not have
    // reached the network yet.
    ASSERT_TRUE(wait_until([&] { return server.connections > 0; }));
    ASSERT_TRUE(w.is_update_check_running());

    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(w.close());
    // The request would get no answer however long it ran, so a quick return shows that close()
    // cuts the check short. The thread must have ended by the time close() returns, not at some
    // later moment.
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_FALSE(w.is_update_check_running());
    window.reset();  // the window goes with no thread left running
}

TEST_F(MainWindowTest, UpdateCheckWithoutNewerVersionOnlyReloadsTheSettingsScreen) {
    // The server offers 0.9.5, the version in the window's title, so there is nothing newer to
    // announce.
    ReleaseServer server(QByteArray("{\"version\": \"0.9.5\"}"));
    aim_update_check_at(server.url());
    MainWindow &w = make_window();
    bool dialog_seen = false;
    DialogRunner::set_responder_for_tests([&dialog_seen](QDialog &modal) {
        dialog_seen = true;
        modal.reject();
    });
    w.start_startup_update_check();
    w.start_startup_update_check();  // a second call starts nothing
    // The settings tab has been stale since the start, because it was never shown, so in practice
    // the wait ends when the check stops running.
    ASSERT_TRUE(wait_until([&] { return w.is_stale(w.settings_tab()) && !w.is_update_check_running(); }));
    ASSERT_TRUE(wait_until([&] { return server.connections > 0; }));
    // Events are processed once more so that a second connection, if there were one, would be
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.connections, 1);
    EXPECT_FALSE(dialog_seen);
    // The settings screen, not shown, reloads when it is shown; shown, at once.
    EXPECT_EQ(refreshes_of(w.settings_tab()), 0);
    // Nothing was recorded while the tab was hidden. Showing it clears the stale mark with a
    // single refresh.
    tabs(w)->setCurrentWidget(w.settings_tab());
    EXPECT_EQ(refreshes_of(w.settings_tab()), 1);
}

TEST_F(MainWindowTest, UpdateNoticeClosedDismissesTheVersion) {
    ReleaseServer server(QByteArray("{\"version\": \"99.0.0\", \"title\": \"Новый выпуск\"}"));
    aim_update_check_at(server.url());
    MainWindow &w = make_window();
    QString seen_version;
    DialogRunner::set_responder_for_tests([&seen_version](QDialog &modal) {
        // The cast leaves seen_version empty for a dialog of another kind, so the check below also
        // shows that the update notice was the one that opened.
        if (auto *dialog = qobject_cast<UpdateAvailableDialog *>(&modal))
            seen_version = dialog->update_info().latest_version;
        modal.reject();  // "Напомнить позже"
    });
    // With the settings tab shown, its reloads happen at once and can be counted. The refresh
    // caused by showing it is cleared first.
    tabs(w)->setCurrentWidget(w.settings_tab());
    refreshes.clear();
    w.start_startup_update_check();
    // The wait is for a second refresh, not just the first, and has a limit of 10 seconds instead
    // of 5. The checks below need the notice to have been shown and answered.
    ASSERT_TRUE(wait_until([&] { return refreshes_of(w.settings_tab()) >= 2; }, 10000));
    EXPECT_EQ(seen_version, QStringLiteral("99.0.0"));
    // Rejecting the notice stores the version it offered, so the program remembers which release
    // was put off.
    EXPECT_EQ(SettingsRepository().get_value(APP_UPDATES_DISMISSED_VERSION_KEY), QStringLiteral("99.0.0"));
}

}  // namespace
