// The main window and its dashboard, deadline control and patent tabs on the screens users
// have: 1024 × 768 and 1366 × 768 (less a task bar). The offscreen screen is 800 × 800, so
// every size here is set explicitly.
#include "database/init_db.h"
#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
#include "services/deadline_service.h"
#include "services/patent_workflow_model.h"
#include "services/patent_workflow_service.h"
#include "support/find_widget.h"
#include "support/test_env.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/tabs/dashboard_tab.h"
#include "ui/tabs/deadlines_tab.h"
#include "ui/tabs/patent_queue_rules.h"
#include "ui/tabs/patent_workflow_tab.h"
#include "ui/widgets/generated_documents_history_widget.h"
#include "ui/widgets/summary_card.h"
#include "ui/window_size.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QRect SMALL_SCREEN(0, 0, 1024, 728);
const QRect LAPTOP_SCREEN(0, 0, 1366, 728);
// The laptop's window maximised over a thinner task bar.
const QSize LAPTOP_MAXIMISED(1366, 738);

class ScreenFitTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        initialize_database();
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
    }
    void TearDown() override {
        window.reset();
        MessageBox::reset_for_tests();
        SandboxTest::TearDown();
    }

    // Patent workers with names and an employer as long as real ones, their deadlines and
    // a hire workflow each.
    static void add_patent_workers(int count) {
        const qint64 employer = EmployerRepository().create(
            {{QStringLiteral("short_name"), QStringLiteral("ООО «Северная строительная компания»")}});
        for (int i = 0; i < count; ++i) {
            const qint64 id = EmployeeRepository().create({
                {QStringLiteral("last_name"), QStringLiteral("Абдурахмонов%1").arg(i)},
                {QStringLiteral("first_name"), QStringLiteral("Бахтиёр")},
                {QStringLiteral("middle_name"), QStringLiteral("Рустамович")},
                {QStringLiteral("citizenship"), QStringLiteral("Узбекистан")},
                {QStringLiteral("legal_status"), QStringLiteral("Патент")},
                {QStringLiteral("patent_series"), QStringLiteral("77")},
                {QStringLiteral("patent_number"), QString::number(2000000 + i)},
                {QStringLiteral("patent_expiry_date"), QStringLiteral("2030-01-%1").arg(10 + i % 18)},
                {QStringLiteral("passport_expiry_date"), QStringLiteral("2031-05-01")},
                {QStringLiteral("status"), QStringLiteral("Активный")},
            });
            DeadlineService().regenerate_for_employee(id);
            PatentWorkflowService().create_workflow({{QStringLiteral("workflow_type"), patent_workflow::TYPE_HIRE},
                                                     {QStringLiteral("employee_id"), id},
                                                     {QStringLiteral("employer_id"), employer}});
        }
    }

    // The window as it opens on a screen with that available area.
    MainWindow &open_window(const QRect &area) {
        window = std::make_unique<MainWindow>();
        window->setMinimumSize(MainWindow::minimum_size(area));
        window->setGeometry(MainWindow::default_geometry(area));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }

    static QTabWidget *tabs_of(MainWindow &w) { return qobject_cast<QTabWidget *>(w.centralWidget()); }

    template <typename Tab> static Tab *show_tab(MainWindow &w, Tab *tab) {
        w.show_tab(tab);
        QCoreApplication::processEvents();
        return tab;
    }
    static DashboardTab *show_dashboard(MainWindow &w) { return show_tab(w, w.dashboard_tab()); }
    static DeadlinesTab *show_deadlines(MainWindow &w) { return show_tab(w, w.deadlines_tab()); }
    static PatentWorkflowTab *show_patent(MainWindow &w) { return show_tab(w, w.patent_workflow_tab()); }

    std::unique_ptr<MainWindow> window;
};

TEST(ScreenFitGeometry, MinimumAndDefaultSizeAreCutToTheAvailableArea) {
    struct Case {
        const char *name;
        std::optional<QRect> area;
        QSize minimum;
        QRect geometry;
    };
    const Case cases[] = {
        {"1024 × 768", SMALL_SCREEN, QSize(1008, 680), QRect(0, 0, 1008, 680)},
        {"1366 × 768", LAPTOP_SCREEN, QSize(1040, 680), QRect(40, 0, 1286, 680)},
        {"1366 × 768 off the origin", QRect(1920, 30, 1366, 728), QSize(1040, 680), QRect(1960, 30, 1286, 680)},
        {"large screen: the sizes stay", QRect(0, 0, 1920, 1080), QSize(1040, 720), QRect(270, 100, 1380, 880)},
        {"no screen", std::nullopt, QSize(1040, 720), QRect(0, 0, 1380, 880)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MainWindow::minimum_size(c.area), c.minimum);
        EXPECT_EQ(MainWindow::default_geometry(c.area), c.geometry);
        if (c.area) {
            // With the frame the window manager adds (placed at the geometry's corner), the
            // window stays on the screen.
            const QRect framed(c.geometry.topLeft(), c.geometry.size() + QSize(16, 48));
            EXPECT_TRUE(c.area->contains(framed)) << framed.x() << "," << framed.y() << " " << framed.width() << "x"
                                                  << framed.height();
        }
    }
}

// At 1024 × 768 the window takes its default size (no tab asks for more room than it has),
// every tab title can be reached, and on the dashboard, deadline control and patent tabs
// every button shows its whole text and every card its whole title.
TEST_F(ScreenFitTest, AtTenTwentyFourNothingIsCut) {
    add_patent_workers(12);
    MainWindow &w = open_window(SMALL_SCREEN);
    const QRect expected = MainWindow::default_geometry(SMALL_SCREEN);
    EXPECT_EQ(w.size(), expected.size());
    EXPECT_TRUE(SMALL_SCREEN.contains(w.geometry()));

    QTabBar *bar = tabs_of(w)->tabBar();
    EXPECT_EQ(bar->count(), 10);
    EXPECT_EQ(bar->elideMode(), Qt::ElideNone);
    int titles_width = 0;
    for (int i = 0; i < bar->count(); ++i) {
        SCOPED_TRACE(bar->tabText(i).toStdString());
        EXPECT_GT(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)));
        titles_width += bar->tabRect(i).width();
    }
    EXPECT_TRUE(titles_width <= bar->width() || bar->usesScrollButtons());

    const auto check_tab = [&](QWidget *tab) {
        EXPECT_LE(tab->minimumSizeHint().width(), tab->width());
        EXPECT_LE(tab->minimumSizeHint().height(), tab->height());
        for (QAbstractButton *button : tab->findChildren<QAbstractButton *>()) {
            if (!button->isVisible() || button->text().isEmpty())
                continue;
            SCOPED_TRACE(button->text().toStdString());
            EXPECT_LE(button->sizeHint().width(), button->width());
        }
    };
    {
        SCOPED_TRACE("dashboard");
        DashboardTab *dashboard = show_dashboard(w);
        check_tab(dashboard);
        const QList<SummaryCard *> cards = dashboard->findChildren<SummaryCard *>();
        EXPECT_EQ(cards.size(), 19);
        for (SummaryCard *card : cards) {
            SCOPED_TRACE(card->title().toStdString());
            auto *title = widget<QLabel>(card, "title_label");
            EXPECT_TRUE(title->wordWrap());
            EXPECT_LE(title->minimumSizeHint().width(), title->width());
            EXPECT_GE(title->height(), title->heightForWidth(title->width()));
            EXPECT_EQ(card->accessibleName(), card->title());
        }
    }
    {
        SCOPED_TRACE("deadline control");
        check_tab(show_deadlines(w));
    }
    {
        SCOPED_TRACE("patent workflow");
        PatentWorkflowTab *patent = show_patent(w);
        check_tab(patent);
        for (const QString &key : patent_queue::COUNTER_KEYS) {
            auto *tile = widget<QLabel>(patent, qPrintable(QStringLiteral("counter_") + key));
            SCOPED_TRACE(tile->text().toStdString());
            EXPECT_FALSE(tile->wordWrap());
            EXPECT_GE(tile->width(), tile->sizeHint().width());
        }
    }
}

// At 1024 × 768 every tab, each made current in turn, fits the window, which stays within
// the screen, and shows every visible button whole.
TEST_F(ScreenFitTest, AtTenTwentyFourEveryTabFitsTheWindow) {
    add_patent_workers(12);
    MainWindow &w = open_window(SMALL_SCREEN);
    QTabWidget *tabs = tabs_of(w);
    for (int i = 0; i < tabs->count(); ++i) {
        SCOPED_TRACE(tabs->tabText(i).toStdString());
        tabs->setCurrentIndex(i);
        QCoreApplication::processEvents();
        QWidget *tab = tabs->widget(i);
        EXPECT_TRUE(SMALL_SCREEN.contains(w.geometry()));
        EXPECT_LE(w.minimumSizeHint().width(), SMALL_SCREEN.width());
        EXPECT_LE(tab->minimumSizeHint().width(), tab->width());
        for (QAbstractButton *button : tab->findChildren<QAbstractButton *>()) {
            if (!button->isVisible() || button->text().isEmpty())
                continue;
            SCOPED_TRACE(button->text().toStdString());
            EXPECT_LE(button->sizeHint().width(), button->width());
        }
    }
}

// At 1366 × 768 deadline control's table takes most of the maximised window's height, and
// the patent queue shows its eight columns with whole headers and no horizontal scroll bar
// in the default window.
TEST_F(ScreenFitTest, AtThirteenSixtySixTheTablesHaveTheRoom) {
    add_patent_workers(12);
    MainWindow &w = open_window(LAPTOP_SCREEN);

    PatentWorkflowTab *patent = show_patent(w);
    auto *queue = widget<QTableView>(patent, "queue_table");
    ASSERT_EQ(queue->model()->rowCount(), 12);
    EXPECT_FALSE(queue->horizontalScrollBar()->isVisible());
    QHeaderView *header = queue->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        SCOPED_TRACE(queue->model()->headerData(column, Qt::Horizontal).toString().toStdString());
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column));
    }
    // The long names give way to the columns beside them.
    EXPECT_LT(header->sectionSize(0), static_cast<const QAbstractItemView *>(queue)->sizeHintForColumn(0));
    for (int tile = 0; tile < patent_queue::COUNTER_KEYS.size(); ++tile) {
        auto *label = widget<QLabel>(patent, qPrintable(QStringLiteral("counter_") + patent_queue::COUNTER_KEYS[tile]));
        auto *first = widget<QLabel>(patent, qPrintable(QStringLiteral("counter_") + patent_queue::COUNTER_KEYS[0]));
        EXPECT_EQ(label->y(), first->y()) << "tiles on one line";
    }

    w.resize(LAPTOP_MAXIMISED);
    DeadlinesTab *deadlines = show_deadlines(w);
    auto *table = deadlines->findChild<QTableView *>();
    ASSERT_NE(table, nullptr);
    EXPECT_GT(table->model()->rowCount(), 12);
    EXPECT_GE(table->height(), w.height() * 7 / 10) << table->height() << " of " << w.height();
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
}

// Every table of the three tabs caps its columns, so that a long value cannot widen one
// without end.
TEST_F(ScreenFitTest, TablesCapTheirColumns) {
    MainWindow &w = open_window(LAPTOP_SCREEN);
    for (QWidget *tab : {static_cast<QWidget *>(show_dashboard(w)),
                         static_cast<QWidget *>(show_deadlines(w)),
                         static_cast<QWidget *>(show_patent(w))}) {
        for (QTableView *table : tab->findChildren<QTableView *>()) {
            // The generated documents' list is a widget of its own, not the tab's.
            if (qobject_cast<GeneratedDocumentsHistoryWidget *>(table->parentWidget()))
                continue;
            SCOPED_TRACE((tab->metaObject()->className() + QStringLiteral(" ") + table->objectName()).toStdString());
            EXPECT_LE(table->horizontalHeader()->maximumSectionSize(), 420);
        }
    }
}

}  // namespace
