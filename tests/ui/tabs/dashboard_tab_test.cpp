/*
 * Drives the dashboard page from outside: records are written through the repositories, the page
 * is built, buttons and cards are clicked, and texts, colours and message boxes are read back. Key
 * figure cards just show a value, while migration cards jump to another tab; the jumps are tried
 * against a fake navigator that records requests and then inside a real main window. The clock and
 * the message box responder are global, so a test sets them before the page needs them and the
 * fixture puts them back. Records have to exist before the page is built or refreshed.
 */
#include "ui/tabs/dashboard_tab.h"

#include "database/connection.h"
#include "database/init_db.h"
#include "repositories/deadline_repository.h"
#include "repositories/employee_repository.h"
#include "repositories/settings_repository.h"
#include "services/deadline_service.h"
#include "services/time_utils.h"
#include "support/fake_navigator.h"
#include "support/find_widget.h"
#include "support/test_env.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/tabs/deadlines_tab.h"
#include "ui/tabs/employees_tab.h"
#include "ui/tabs/patent_workflow_tab.h"
#include "ui/widgets/summary_card.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Readies a sandbox and a schema before each test. The helpers are static, so a callback handed to
// a tab can call them without capturing the fixture.
class DashboardTabTest : public SandboxTest {
protected:
    // The base class goes first because the database is set up inside the environment it prepares.
    // The responder answers Ok in place of a user, so a click that reports something returns and
    // its text can be read afterwards.
    void SetUp() override {
        SandboxTest::SetUp();
        initialize_database();
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
    }
    // Undoes the setup in reverse. A pinned clock outlives the test that set it and would shift
    // the dates seen by the next one.
    void TearDown() override {
        MessageBox::reset_for_tests();
        reset_clock();
        SandboxTest::TearDown();
    }

    // Returns the id that a deadline needs to refer to its employee. An empty citizenship makes
    // the incomplete record that the warnings table reports.
    static qint64 employee(const QString &last_name, const QString &citizenship = QStringLiteral("Узбекистан")) {
        return EmployeeRepository().create({{QStringLiteral("last_name"), last_name},
                                            {QStringLiteral("first_name"), QStringLiteral("Иван")},
                                            {QStringLiteral("citizenship"), citizenship},
                                            {QStringLiteral("birth_date"), QStringLiteral("1990-01-01")},
                                            {QStringLiteral("passport_number"), QStringLiteral("123")},
                                            {QStringLiteral("status"), QStringLiteral("Активный")}});
    }
    // The priority is stored as "низкий" whatever the date, so a higher priority in a table has
    // been worked out from the expiration date.
    static void deadline(qint64 employee_id, const QString &type, const QString &status, const QString &date) {
        DeadlineRepository().create({{QStringLiteral("employee_id"), employee_id},
                                     {QStringLiteral("deadline_type"), type},
                                     {QStringLiteral("status"), status},
                                     {QStringLiteral("priority"), QStringLiteral("низкий")},
                                     {QStringLiteral("expiration_date"), date}});
    }
    // Cuts the colour out of the style sheet text. The marker "color: " is seven characters long
    // and so is a "#rrggbb" value: for "color: #c62828" with the marker at 0, the slice starts at
    // 7 and gives "#c62828". The first match counts, so the colour wanted has to come before other
    // uses of the marker.
    static QString value_color(const SummaryCard *card) {
        const QString style = card->value_label->styleSheet();
        const qsizetype at = style.indexOf(QStringLiteral("color: "));
        return style.mid(at + 7, 7);
    }
    // Joins title and text as "title | text", so that one comparison covers both.
    static QStringList shown() {
        QStringList texts;
        for (const auto &s : MessageBox::shown_for_tests())
            texts.append(s.title + " | " + s.text);
        return texts;
    }
    static SummaryCard *summary(const QWidget *tab, const QString &key) {
        return widget<SummaryCard>(tab, ("summary_card_" + key).toLatin1().constData());
    }
    // "employees_total" is a key in both families of cards, so the prefix decides whether a test
    // gets the card that shows a figure or the one that jumps.
    static SummaryCard *migration(const QWidget *tab, const QString &key) {
        return widget<SummaryCard>(tab, ("migration_card_" + key).toLatin1().constData());
    }
    static QTableWidget *table(const QWidget *tab, const char *name) { return widget<QTableWidget>(tab, name); }
    static QPushButton *button(const QWidget *tab, const char *name) { return widget<QPushButton>(tab, name); }
    static QLabel *label(const QWidget *tab, const char *name) { return widget<QLabel>(tab, name); }
    static QStringList row_texts(const QTableWidget *table, int row) {
        QStringList texts;
        for (int column = 0; column < table->columnCount(); ++column)
            texts.append(table->item(row, column) ? table->item(row, column)->text() : QStringLiteral("<none>"));
        return texts;
    }
};

TEST_F(DashboardTabTest, EmptyDatabaseShowsZerosEmptyTablesAndTheGreenWarningLook) {
    DashboardTab tab;
    // Both families are SummaryCard objects, so a search by type alone would return them together;
    // the name prefix tells them apart.
    const auto cards_named = [&tab](const QString &prefix) {
        int count = 0;
        for (const SummaryCard *card : tab.findChildren<SummaryCard *>())
            count += card->objectName().startsWith(prefix) ? 1 : 0;
        return count;
    };
    // The loops below walk the specs and would not notice a card built beyond them, so the totals
    // are fixed here.
    ASSERT_EQ(cards_named("summary_card_"), 11);
    ASSERT_EQ(cards_named("migration_card_"), 8);
    for (const auto &figure : DashboardTab::KEY_FIGURE_SPECS) {
        const SummaryCard *card = summary(&tab, figure.key);
        SCOPED_TRACE(figure.key.toStdString());
        EXPECT_EQ(card->title(), figure.title);
        // The backup figure is a date, not a count. A backup that was never made ranks as the
        // worst age, hence red, whereas a count of zero is grey or, for a neutral figure, blue.
        if (figure.key == "last_successful_backup") {
            EXPECT_EQ(card->value_label->text(), "нет");
            EXPECT_EQ(value_color(card), "#c62828");
        } else {
            EXPECT_EQ(card->value_label->text(), "0");
            EXPECT_EQ(value_color(card), figure.tone == DashboardTab::ToneRule::Neutral ? "#38598b" : "#5f6b7a");
        }
        EXPECT_FALSE(card->has_navigation());
        // isHidden reports the widget's own flag. isVisible would be false for a child here in any
        // case, since the page itself is not shown.
        EXPECT_TRUE(card->hint_label->isHidden());
        EXPECT_EQ(card->cursor().shape(), Qt::ArrowCursor);
    }
    for (const auto &figure : DashboardTab::MIGRATION_CARD_SPECS) {
        const SummaryCard *card = migration(&tab, figure.key);
        EXPECT_EQ(card->value_label->text(), "0");
        EXPECT_EQ(card->hint_label->text(), figure.hint);
        EXPECT_FALSE(card->hint_label->isHidden());
        EXPECT_EQ(card->toolTip(), figure.hint);
        EXPECT_EQ(card->cursor().shape(), Qt::PointingHandCursor);
    }
    for (const char *name : {"overdue_table", "upcoming_table", "documents_table", "employees_table",
                             "employments_table", "warnings_table"})
        EXPECT_EQ(table(&tab, name)->rowCount(), 0) << name;
    // Label and table take turns: without warnings the label stands in for the table, and the
    // later test with one warning expects the reverse.
    EXPECT_FALSE(label(&tab, "warnings_empty_label")->isHidden());
    EXPECT_TRUE(table(&tab, "warnings_table")->isHidden());
    EXPECT_EQ(label(&tab, "warnings_empty_label")->text(), "Критичных предупреждений сейчас нет.");
    EXPECT_TRUE(widget<QGroupBox>(&tab, "warningGroup")->styleSheet().contains("#b7dfc2"));
    EXPECT_TRUE(label(&tab, "warnings_empty_label")->styleSheet().contains("#1f6b3b"));
    // With no settings saved, backups read as switched off, in amber, and the folder line still
    // has a text.
    EXPECT_EQ(label(&tab, "backup_enabled_value")->text(), "Выключено");
    EXPECT_TRUE(label(&tab, "backup_enabled_value")->styleSheet().contains("#b26a00"));
    EXPECT_EQ(label(&tab, "backup_last_success_value")->text(), "нет");
    EXPECT_FALSE(label(&tab, "backup_folder_value")->text().isEmpty());

    // Outside the main window the quick actions and the cards do nothing.
    button(&tab, "add_employee_button")->click();
    button(&tab, "add_employment_button")->click();
    button(&tab, "open_documents_button")->click();
    // The page was built without callbacks or a navigator, so a click has to find out that it has
    // no target before it acts.
    QTest::mouseClick(migration(&tab, "patent_expired"), Qt::LeftButton);
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(DashboardTabTest, ToneThresholdsAndBackupAge) {
    using R = DashboardTab::ToneRule;
    struct Case {
        R rule;
        QVariant value;
        QString color;
    };
    // CriticalScale has three steps: 0 is grey, 1 to 4 amber, 5 red. The two muted rules leave
    // grey at the first item, one for red and one for amber. An empty string and an invalid
    // QVariant count as nothing, and Neutral is blue even at 9.
    const Case cases[] = {
        {R::CriticalScale, 0, "#5f6b7a"},      {R::CriticalScale, 1, "#b26a00"}, {R::CriticalScale, 4, "#b26a00"},
        {R::CriticalScale, 5, "#c62828"},      {R::MutedOrDanger, 0, "#5f6b7a"}, {R::MutedOrDanger, 1, "#c62828"},
        {R::MutedOrWarning, QString(), "#5f6b7a"}, {R::MutedOrWarning, 3, "#b26a00"},
        {R::MutedOrWarning, QVariant(), "#5f6b7a"}, {R::Neutral, 9, "#38598b"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DashboardTab::tone_for(c.rule, c.value), c.color) << c.value.toString().toStdString();

    // Ages are measured from this fixed noon, so the boundary cases do not depend on when the
    // tests run.
    const QDateTime now(QDate(2024, 6, 10), QTime(12, 0));
    set_clock_for_tests([now] { return now; });
    const auto stamp = [](const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); };
    // Green lasts until three days have gone by: 2 days and 23 hours are 255600 seconds and still
    // green, while 3 days are 259200 and amber. Seven days are still amber, eight are red.
    EXPECT_EQ(DashboardTab::backup_age_color(stamp(now.addSecs(-(2 * 86400 + 23 * 3600)))), "#2e7d32");
    EXPECT_EQ(DashboardTab::backup_age_color(stamp(now.addDays(-3))), "#b26a00");
    EXPECT_EQ(DashboardTab::backup_age_color(stamp(now.addDays(-7))), "#b26a00");
    EXPECT_EQ(DashboardTab::backup_age_color(stamp(now.addDays(-8))), "#c62828");
    // A missing date and a text that is no date rank like a backup that is too old, so a damaged
    // setting cannot pass for a recent backup.
    EXPECT_EQ(DashboardTab::backup_age_color(QString()), "#c62828");
    EXPECT_EQ(DashboardTab::backup_age_color(QStringLiteral("вчера")), "#c62828");
    // The trailing Z marks UTC while the pinned time is local. A day's distance leaves room for
    // the shift: 14 hours either way keep the age between 10 and 38 hours, under the three-day
    // limit.
    EXPECT_EQ(DashboardTab::backup_age_color(QStringLiteral("2024-06-09T12:00:00Z")), "#2e7d32");
    // A date in the future has a negative age and counts as fresh.
    EXPECT_EQ(DashboardTab::backup_age_color(QStringLiteral("2024-06-11T12:00:00")), "#2e7d32");

    // Switched off reads "Выключено" in warning colour even after a recent backup.
    BackupSettings settings;
    // The page reads the settings while it is being built, so they are saved first. One day before
    // the pinned noon is 2024-06-09T12:00:00, which the page writes as 09.06.2024 12:00.
    settings.backup_enabled = false;
    settings.backup_last_success_at = stamp(now.addDays(-1));
    SettingsRepository().save_backup_settings(settings);
    DashboardTab tab;
    EXPECT_EQ(label(&tab, "backup_enabled_value")->text(), "Выключено");
    EXPECT_TRUE(label(&tab, "backup_enabled_value")->styleSheet().contains("#b26a00"));
    EXPECT_EQ(label(&tab, "backup_last_success_value")->text(), "09.06.2024 12:00");
    EXPECT_TRUE(label(&tab, "backup_last_success_value")->styleSheet().contains("#2e7d32"));
    EXPECT_EQ(summary(&tab, "last_successful_backup")->value_label->text(), "09.06.2024 12:00");
    EXPECT_EQ(value_color(summary(&tab, "last_successful_backup")), "#2e7d32");
    settings.backup_enabled = true;
    SettingsRepository().save_backup_settings(settings);
    // The page was built with the earlier settings, so it is told to read them again.
    tab.refresh_data();
    EXPECT_EQ(label(&tab, "backup_enabled_value")->text(), "Включено");
    EXPECT_TRUE(label(&tab, "backup_enabled_value")->styleSheet().contains("#2e7d32"));
}

TEST_F(DashboardTabTest, FiguresTablesWarningsAndTheHeightRule) {
    const QDateTime now(QDate(2024, 6, 10), QTime(12, 0));
    set_clock_for_tests([now] { return now; });
    const qint64 ivanov = employee(QStringLiteral("Иванов"));
    employee(QStringLiteral("Петров"), QString());
    // These run out on 9, 8, 7, 6 and 5 June, with "активно" still stored as their status. Five is
    // also the count at which the overdue figure turns from amber to red.
    for (int i = 1; i <= 5; ++i)
        deadline(ivanov, QStringLiteral("Паспорт"), QStringLiteral("активно"),
                 now.date().addDays(-i).toString(QStringLiteral("yyyy-MM-dd")));
    // Due on 13 June, three days ahead, which is near enough for the upcoming table to call it
    // "критический" despite the low priority in the row.
    deadline(ivanov, QStringLiteral("Виза"), QStringLiteral("активно"),
             now.date().addDays(3).toString(QStringLiteral("yyyy-MM-dd")));

    DashboardTab tab;
    EXPECT_EQ(summary(&tab, "employees_total")->value_label->text(), "2");
    const SummaryCard *overdue = summary(&tab, "deadlines_overdue");
    EXPECT_EQ(overdue->value_label->text(), "5");
    EXPECT_EQ(value_color(overdue), "#c62828");
    ASSERT_EQ(table(&tab, "overdue_table")->rowCount(), 5);
    // The longest overdue deadline comes first, so the last one the loop made, 5 June, is in row
    // 0. Status and priority appear as the date makes them, not as stored.
    EXPECT_EQ(row_texts(table(&tab, "overdue_table"), 0).mid(2, 3),
              (QStringList{"Паспорт", QStringLiteral("05.06.2024"), "истек / критический"}));
    ASSERT_EQ(table(&tab, "upcoming_table")->rowCount(), 1);
    EXPECT_EQ(row_texts(table(&tab, "upcoming_table"), 0).mid(2, 3),
              (QStringList{"Виза", QStringLiteral("13.06.2024"), "активно / критический"}));
    ASSERT_EQ(table(&tab, "employees_table")->rowCount(), 2);
    // Петров was created second and is in the top row. The search covers the whole row, so the
    // column of the name is left open.
    EXPECT_TRUE(row_texts(table(&tab, "employees_table"), 0).contains("Петров Иван"));

    // The employee without a citizenship is a warning; the group takes its amber look.
    ASSERT_EQ(table(&tab, "warnings_table")->rowCount(), 1);
    // Reading through item(0, 0) relies on the row count asserted just above; without a row the
    // pointer would be null.
    EXPECT_EQ(table(&tab, "warnings_table")->item(0, 0)->text(), "Данные работника");
    EXPECT_FALSE(table(&tab, "warnings_table")->isHidden());
    EXPECT_TRUE(label(&tab, "warnings_empty_label")->isHidden());
    EXPECT_TRUE(widget<QGroupBox>(&tab, "warningGroup")->styleSheet().contains("#f4c97b"));

    // Every row visible without a scroll bar of the table's own.
    tab.resize(1366, 768);
    tab.show();
    QCoreApplication::processEvents();
    for (QTableWidget *table : {widget<QTableWidget>(&tab, "overdue_table"), widget<QTableWidget>(&tab, "employees_table"),
                                widget<QTableWidget>(&tab, "documents_table")}) {
        // Equal minimum and maximum make the height fixed, so the layout can neither squeeze the
        // table into scrolling nor stretch it.
        EXPECT_EQ(table->minimumHeight(), table->maximumHeight());
        // Rebuilds the height from its parts: header, frame above and below, room for a horizontal
        // scroll bar, 4 pixels to spare, then the rows. With a header of 24, a frame of 1, a bar
        // of 14 and five rows of 30 that is 24 + 2 + 14 + 4 + 150 = 194.
        int expected = table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth() +
                       table->horizontalScrollBar()->sizeHint().height() + 4;
        for (int row = 0; row < table->rowCount(); ++row)
            expected += table->rowHeight(row);
        EXPECT_EQ(table->height(), expected);
        // A range that ends at 0 leaves nothing to scroll.
        EXPECT_EQ(table->verticalScrollBar()->maximum(), 0);
    }
}

// The number of employees serves as a refresh detector: a callback adds one behind the page's
// back, and the figure moves once the page has read the database again.
TEST_F(DashboardTabTest, QuickActionsRefreshRecalculateAndBackUp) {
    int added = 0;
    // The first callback belongs to the add button and the third to the documents button; the
    // second is left empty, as its button is not pressed here. The counter is declared before the
    // page so that the reference held by the callback stays valid.
    DashboardTab tab(
        [&added] {
            ++added;
            employee(QStringLiteral("Новиков"));
        },
        {},
        [] { employee(QStringLiteral("Документов")); });
    button(&tab, "add_employee_button")->click();
    EXPECT_EQ(added, 1);
    EXPECT_EQ(summary(&tab, "employees_total")->value_label->text(), "1");
    // Going to the documents does not refresh.
    button(&tab, "open_documents_button")->click();
    // A second employee is stored by now, yet the figure still says 1.
    EXPECT_EQ(summary(&tab, "employees_total")->value_label->text(), "1");

    // Recalculating reloads the page too, and with that the second employee shows up in the
    // figure.
    button(&tab, "recalculate_button")->click();
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown()[0].startsWith("Дашборд | Сроки пересчитаны. Обработано записей: "));
    EXPECT_TRUE(shown()[0].endsWith("."));
    EXPECT_EQ(summary(&tab, "employees_total")->value_label->text(), "2");

    // Clears the earlier box, so that the size check counts the backup's box alone. A responder
    // has to be in place again before the next click.
    MessageBox::reset_for_tests();
    MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
    button(&tab, "backup_now_button")->click();
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown()[0].startsWith("Дашборд | Резервная копия успешно создана:\n"));
    // What follows the first line break is the path of the archive. It is looked up on disk, so
    // the success message is not taken at its word.
    const QString archive = shown()[0].section('\n', 1);
    EXPECT_TRUE(QFile::exists(archive)) << archive.toStdString();
    EXPECT_NE(summary(&tab, "last_successful_backup")->value_label->text(), "нет");
    EXPECT_NE(label(&tab, "backup_last_success_value")->text(), "нет");

    // A backup folder that cannot be made: the warning, and the page keeps what it showed.
    const QString blocked = sandbox() + QStringLiteral("/blocked");
    // A plain file now stands where the parent folder would have to be, so "/inner" cannot be
    // created beneath it, with no change to permissions.
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Starting from the stored settings keeps the date of the backup just made; the folder is the
    // one value that changes.
    BackupSettings settings = SettingsRepository().get_backup_settings();
    settings.backup_folder_path = blocked + QStringLiteral("/inner");
    SettingsRepository().save_backup_settings(settings);
    // Read before the click, for comparison: a failed backup must leave this text alone, although
    // another folder is stored by now.
    const QString before = label(&tab, "backup_folder_value")->text();
    MessageBox::reset_for_tests();
    MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
    // A second button for the same action; the success above went through backup_now_button, so
    // both ways in are covered.
    button(&tab, "backup_button")->click();
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown()[0].startsWith("Дашборд | Не удалось создать резервную копию.\n")) << shown()[0].toStdString();
    // The reason of the failure follows the heading. Its wording is left open and just its
    // presence is required.
    EXPECT_GT(shown()[0].section('\n', 1).size(), 0);
    EXPECT_EQ(label(&tab, "backup_folder_value")->text(), before);
}

TEST_F(DashboardTabTest, FailedRecalculationIsAWarningAndTheTabStaysUsable) {
    employee(QStringLiteral("Иванов"));
    DashboardTab tab;
    // The table goes after the page has been built, so that it is the recalculation, not the first
    // load, that meets the missing table.
    get_connection().execute(QStringLiteral("DROP TABLE deadlines"));
    button(&tab, "recalculate_button")->click();
    ASSERT_EQ(MessageBox::shown_for_tests().size(), 1);
    EXPECT_EQ(MessageBox::shown_for_tests()[0].kind, MessageBox::Kind::Warning);
    EXPECT_TRUE(shown()[0].startsWith("Дашборд | Не удалось пересчитать сроки.\n")) << shown()[0].toStdString();
    // The figure read before the failure is still there, so the error did not clear the page.
    EXPECT_EQ(summary(&tab, "employees_total")->value_label->text(), "1");
}

// Each card asks the navigator for its own target; a right click and the key figures ask
// nothing.
TEST_F(DashboardTabTest, CardJumpsAskTheNavigatorForTheirTargets) {
    FakeNavigator navigator;
    auto *tab = new DashboardTab({}, {}, {}, &navigator);
    tab->set_navigator(&navigator);
    // Empty fields carry meaning: an empty employees_view expects no employees jump, an empty type
    // no deadlines jump, and patent says whether the workflow list gets an entry. A case thus also
    // states which lists must stay empty.
    struct Case {
        const char *card;
        QString employees_view; // an employees jump
        QString preset;
        QString problem;
        QString status;         // a deadlines jump
        QString type;
        bool expiring_only;
        bool patent;            // the patent workflow tab, every filter "Все"
    };
    // In patent_expiring_soon the flag matters beside the status: "активно" alone would also bring
    // in patents with months to run.
    const Case cases[] = {
        {"employees_total", "Реестр сотрудников", "", "", "", "", false, false},
        {"requires_attention", "Реестр сотрудников", "Требуют внимания", "", "", "", false, false},
        {"patent_expiring_soon", "", "", "", "активно", "Патент", true, false},
        {"patent_expired", "", "", "", "истек", "Патент", false, false},
        {"patent_recheck", "", "", "", "", "", false, true},
        {"rkl_recheck", "", "", "", "активно", "Повторная проверка РКЛ", false, false},
        {"missing_evidence", "Реестр сотрудников", "Нет доказательств", "", "", "", false, false},
        {"critical_checks_missing", "Проблемные сотрудники", "", "Без проверки", "", "", false, false},
    };
    // Keeps this table in step with the cards: a card added to MIGRATION_CARD_SPECS without a case
    // here fails at once.
    ASSERT_EQ(std::size(cases), size_t(DashboardTab::MIGRATION_CARD_SPECS.size()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.card);
        // One navigator serves all the cases, so leftovers of one would spoil the counts of the
        // next.
        navigator.employees_jumps.clear();
        navigator.deadlines_jumps.clear();
        navigator.patent_jumps.clear();
        // The right click comes first, while the lists are known to be empty; a jump it caused
        // would otherwise mix with that of the left click.
        QTest::mouseClick(migration(tab, QString::fromLatin1(c.card)), Qt::RightButton);
        EXPECT_TRUE(navigator.employees_jumps.isEmpty() && navigator.deadlines_jumps.isEmpty() &&
                    navigator.patent_jumps.isEmpty());
        QTest::mouseClick(migration(tab, QString::fromLatin1(c.card)), Qt::LeftButton);
        if (!c.employees_view.isEmpty()) {
            ASSERT_EQ(navigator.employees_jumps.size(), 1);
            const EmployeesJump &jump = navigator.employees_jumps[0];
            EXPECT_EQ(jump.view, c.employees_view);
            EXPECT_EQ(jump.preset, c.preset);
            EXPECT_EQ(jump.problem_filter, c.problem);
            // Zero stands for no employee in particular: the card asks for a list, not for one
            // person.
            EXPECT_EQ(jump.employee_id, 0);
        } else {
            EXPECT_TRUE(navigator.employees_jumps.isEmpty());
        }
        if (!c.type.isEmpty()) {
            ASSERT_EQ(navigator.deadlines_jumps.size(), 1);
            const DeadlinesJump &jump = navigator.deadlines_jumps[0];
            EXPECT_EQ(jump.status.toString(), c.status);
            EXPECT_EQ(jump.deadline_type.toString(), c.type);
            EXPECT_EQ(jump.expiring_patents_only, c.expiring_only);
            EXPECT_EQ(jump.employee_id, 0);
        } else {
            EXPECT_TRUE(navigator.deadlines_jumps.isEmpty());
        }
        // The list holds employee ids. A single 0 is one request for the workflow tab with nobody
        // chosen, and an empty list is no request.
        EXPECT_EQ(navigator.patent_jumps, c.patent ? QList<qint64>{0} : QList<qint64>());
    }
    // This key figure shares its key with the first case above, but as a key figure it must stay
    // silent.
    navigator.employees_jumps.clear();
    QTest::mouseClick(summary(tab, "employees_total"), Qt::LeftButton);
    EXPECT_TRUE(navigator.employees_jumps.isEmpty());
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(DashboardTabTest, CardJumpsSetTheirTargetsInTheWindow) {
    const qint64 ivanov = employee(QStringLiteral("Иванов"));
    // One expired patent and one running passport, with dates far apart because this test leaves
    // the clock alone. The passport row shows whether the filters really exclude something.
    deadline(ivanov, QStringLiteral("Патент"), QStringLiteral("истек"), QStringLiteral("2020-01-01"));
    deadline(ivanov, QStringLiteral("Паспорт"), QStringLiteral("активно"), QStringLiteral("2030-01-01"));

    MainWindow window;
    DashboardTab *tab = window.dashboard_tab();
    DeadlinesTab *deadlines = window.deadlines_tab();
    auto *search = widget<QLineEdit>(deadlines, "search_edit");
    auto *status = widget<QComboBox>(deadlines, "status_filter");
    auto *type = widget<QComboBox>(deadlines, "deadline_type_filter");
    auto *employer = widget<QComboBox>(deadlines, "employer_filter");
    // Matches neither record. Left in place, this search would empty the list while the card
    // counts one, so the jump has to clear it.
    search->setText(QStringLiteral("Петров"));

    QTest::mouseClick(migration(tab, "patent_expired"), Qt::LeftButton);
    EXPECT_EQ(window.current_tab(), deadlines);
    EXPECT_EQ(search->text(), "");
    EXPECT_EQ(status->currentText(), "истек");
    EXPECT_EQ(type->currentText(), "Патент");
    EXPECT_EQ(employer->currentIndex(), 0);
    ASSERT_EQ(deadlines->records.size(), 1);
    EXPECT_EQ(deadlines->records[0].deadline_type, "Патент");

    // No "Повторная проверка РКЛ" type listed: the list shows that type, chosen, and no rows,
    // as many as the card counts.
    window.show_tab(tab);
    // The dashboard is current again at this point, so ending up on the deadlines is the work of
    // this click and not of the jump before.
    QTest::mouseClick(migration(tab, "rkl_recheck"), Qt::LeftButton);
    EXPECT_EQ(window.current_tab(), deadlines);
    EXPECT_EQ(status->currentText(), "активно");
    EXPECT_EQ(type->currentText(), "Повторная проверка РКЛ");
    EXPECT_EQ(type->currentData().toString(), "Повторная проверка РКЛ");
    EXPECT_EQ(deadlines->records.size(), 0);
    EXPECT_EQ(migration(tab, "rkl_recheck")->value_label->text(), "0");

    // A right click does nothing.
    window.show_tab(tab);
    QTest::mouseClick(migration(tab, "patent_recheck"), Qt::RightButton);
    EXPECT_EQ(window.current_tab(), tab);
    QTest::mouseClick(summary(tab, "employees_total"), Qt::LeftButton);
    EXPECT_EQ(window.current_tab(), tab);

    PatentWorkflowTab *patent = window.patent_workflow_tab();
    window.show_tab(patent);
    auto *patent_employee = widget<QComboBox>(patent, "employee_filter");
    auto *patent_employer = widget<QComboBox>(patent, "employer_filter");
    auto *patent_type = widget<QComboBox>(patent, "workflow_type_filter");
    auto *patent_status = widget<QComboBox>(patent, "workflow_status_filter");
    // Moves these filters away from their first entry, so that finding them at index 0 after the
    // jump proves a reset. The last entry is taken by count, as the length of the lists is not
    // fixed here.
    patent_employee->setCurrentIndex(1);
    patent_type->setCurrentIndex(patent_type->count() - 1);
    patent_status->setCurrentIndex(patent_status->count() - 1);
    window.show_tab(tab);
    QTest::mouseClick(migration(tab, "patent_recheck"), Qt::LeftButton);
    EXPECT_EQ(window.current_tab(), patent);
    EXPECT_EQ(patent_employee->currentText(), "Все работники");
    EXPECT_EQ(patent_employer->currentIndex(), 0);
    EXPECT_EQ(patent_type->currentIndex(), 0);
    EXPECT_EQ(patent_status->currentIndex(), 0);

    EmployeesTab *employees = window.employees_tab();
    // The event goes straight to the card, so the dashboard need not be the current tab for this
    // click.
    QTest::mouseClick(migration(tab, "requires_attention"), Qt::LeftButton);
    EXPECT_EQ(window.current_tab(), static_cast<QWidget *>(employees));
    EXPECT_EQ(widget<QComboBox>(employees, "view_mode_combo")->currentText(), "Реестр сотрудников");
    EXPECT_EQ(widget<QComboBox>(employees, "preset_filter")->currentText(), "Требуют внимания");
    // Follows directly on the jump before, so the view mode has to change from the register to the
    // problem list, and with it the filter that is set.
    QTest::mouseClick(migration(tab, "critical_checks_missing"), Qt::LeftButton);
    EXPECT_EQ(window.current_tab(), static_cast<QWidget *>(employees));
    EXPECT_EQ(widget<QComboBox>(employees, "view_mode_combo")->currentText(), "Проблемные сотрудники");
    EXPECT_EQ(widget<QComboBox>(employees, "problem_filter")->currentText(), "Без проверки");
    EXPECT_TRUE(shown().isEmpty());
}

// Nothing regenerates the stored deadlines as days pass. Regenerated while every patent still
// had more than 30 days, the deadlines stay stored "активно" and "низкий"; 40 days later two
// of the patents have lapsed and three run out within 30 days. Each card counts the rows its
// jump shows.
TEST_F(DashboardTabTest, PatentTermCardsCountTheRowsTheirJumpsShow) {
    const QDate start(2024, 3, 1);
    // The deadlines are generated under this first clock, 1 March 2024, and read by the page under
    // the second one, set further down.
    set_clock_for_tests([start] { return QDateTime(start, QTime(10, 0, 0)); });
    // 40 days on: two lapsed, three due within 30 days, two further off.
    const int days_left_at_start[] = {35, 38, 45, 52, 69, 75, 120};
    // After 40 days the terms left are -5, -2, 5, 12, 29, 35 and 80 days. At the start even the
    // shortest, 35, is above 30, so no patent is urgent when the deadlines are stored.
    for (qsizetype i = 0; i < std::size(days_left_at_start); ++i)
        EmployeeRepository().create({{QStringLiteral("last_name"), QStringLiteral("Работник %1").arg(i + 1)},
                                     {QStringLiteral("first_name"), QStringLiteral("Иван")},
                                     {QStringLiteral("status"), QStringLiteral("Активный")},
                                     {QStringLiteral("legal_status"), QStringLiteral("Патент")},
                                     {QStringLiteral("patent_number"), QStringLiteral("12345%1").arg(i)},
                                     {QStringLiteral("patent_expiry_date"),
                                      start.addDays(days_left_at_start[i]).toString(Qt::ISODate)}});
    // Derives the deadlines from the patent dates and stores status and priority as they stand on
    // 1 March.
    DeadlineService().regenerate_for_all();
    // Confirms the starting point: with a row already stored as expired, the figures below could
    // come from the stored status and would prove nothing about the date.
    for (const QVariantMap &stored : DeadlineRepository().get_all())
        ASSERT_EQ(stored.value(QStringLiteral("status")).toString(), QStringLiteral("активно"));
    // Moves on to 10 April without regenerating, and before the window is built, so that the page
    // meets rows whose stored status is out of date.
    set_clock_for_tests([start] { return QDateTime(start.addDays(40), QTime(10, 0, 0)); });

    MainWindow window;
    DashboardTab *tab = window.dashboard_tab();
    // The patent term cards, and the RKL recheck card whose type no deadline has.
    const struct {
        const char *card;
        int figure;
    } cards[] = {{"patent_expired", 2}, {"patent_expiring_soon", 3}, {"rkl_recheck", 0}, {"patent_expired", 2}};
    // patent_expired comes round again after the expiring and the recheck jumps, so a narrowing or
    // a type they left behind would change its two rows.
    for (const auto &c : cards) {
        SCOPED_TRACE(c.card);
        window.show_tab(tab);
        const SummaryCard *card = migration(tab, QString::fromLatin1(c.card));
        EXPECT_EQ(card->value_label->text(), QString::number(c.figure));
        QTest::mouseClick(migration(tab, QString::fromLatin1(c.card)), Qt::LeftButton);
        ASSERT_EQ(window.current_tab(), window.deadlines_tab());
        // The figure comes from one tab and the rows from another; equal numbers mean that both
        // judge a patent by its date against the same clock.
        EXPECT_EQ(window.deadlines_tab()->records.size(), c.figure);
    }

    // The narrowing of the jump is said above the table and ends when the user clears it.
    window.show_tab(tab);
    QTest::mouseClick(migration(tab, QStringLiteral("patent_expiring_soon")), Qt::LeftButton);
    DeadlinesTab *deadlines = window.deadlines_tab();
    auto *bar = widget<QWidget>(deadlines, "narrowing_bar");
    // isVisibleTo asks whether the bar would show if the deadlines tab did, which works although
    // the window is not shown in this test.
    ASSERT_TRUE(bar->isVisibleTo(deadlines));
    QTest::mouseClick(widget<QPushButton>(deadlines, "clear_narrowing_button"), Qt::LeftButton);
    EXPECT_FALSE(bar->isVisibleTo(deadlines));
    // Clearing lifts the 30-day limit but keeps status and type: three due soon and two further
    // off, 3 + 2 = 5. The two lapsed patents stay out.
    EXPECT_EQ(deadlines->records.size(), 5); // every running patent deadline
}

} // namespace
