/*
 * Drives a DeadlinesTab over a database that is initialised for each test, with message boxes and
 * dialogs answered by installed responders instead of a user. A test stores employees, jobs and
 * deadlines through the repositories, builds or refreshes the tab, acts on its widgets or methods,
 * and reads the outcome back from the table model, the filter lists, `records` and the messages
 * shown. A tab built with its default arguments fills itself at once, so its data and the test
 * clock have to be in place before it is constructed; rows stored later appear after a refresh.
 * The responders and the clock live outside the fixture object, which is why they are put back
 * after each test. The last test runs the same tab inside a real MainWindow.
 */
#include "ui/tabs/deadlines_tab.h"

#include "database/init_db.h"
#include "repositories/deadline_repository.h"
#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
#include "repositories/employment_repository.h"
#include "repositories/location_repository.h"
#include "services/time_utils.h"
#include "support/fake_navigator.h"
#include "support/find_widget.h"
#include "support/test_env.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/employee_dialog.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/item_data_id.h"
#include "services/patent_workflow_service.h"
#include "ui/tabs/patent_workflow_tab.h"

#include <QAction>
#include <QBrush>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTest>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// Shared fixture: it builds data with short static creators and reads the tab with static readers,
// so a test body mostly states rows and expectations. The readers go through the table's model by
// widget name and do not need the tab to be on screen.
class DeadlinesTabTest : public SandboxTest {
protected:
    // Overriding SetUp replaces the base version, so the base one has to be called explicitly. The
    // database is initialised before a test body can use a repository.
    void SetUp() override {
        SandboxTest::SetUp();
        initialize_database();
        // The responder captures the fixture and reads `answer_yes` at the moment a question is
        // asked, so a test can change its answer between two calls. Because of that capture it
        // must not outlive the fixture.
        MessageBox::set_responder_for_tests([this](const MessageBox::Shown &shown) {
            // A box of another kind than Question gets Ok, so warnings and notices never wait for
            // input.
            if (shown.kind == MessageBox::Kind::Question)
                return answer_yes ? QMessageBox::Yes : QMessageBox::No;
            return QMessageBox::Ok;
        });
    }
    // Locals of the test body are already destroyed here, while a dialog responder may still hold
    // references to them. Both responders are therefore dropped before the base class tears down,
    // and the clock is reset so that a fixed date does not carry over into the next test.
    void TearDown() override {
        DialogRunner::reset_for_tests();
        MessageBox::reset_for_tests();
        reset_clock();
        SandboxTest::TearDown();
    }

    static qint64 employer(const QString &name) {
        return EmployerRepository().create({{QStringLiteral("short_name"), name}});
    }
    // The first name is the same for everybody, so a displayed name is the last name plus "Иван",
    // as in "Иванов Иван". Passing "Архив" as the status makes an employee whose deadlines the tab
    // leaves out.
    static qint64 employee(const QString &last_name, const QString &status = QStringLiteral("Активный")) {
        return EmployeeRepository().create({{QStringLiteral("last_name"), last_name},
                                            {QStringLiteral("first_name"), QStringLiteral("Иван")},
                                            {QStringLiteral("status"), status}});
    }
    // Returns the id of the job record, which a deadline refers to in order to get its employer
    // and location. A `location_id` of 0 stands for a job without a location.
    static qint64 employment(qint64 employee_id, qint64 employer_id, qint64 location_id = 0) {
        QVariantMap data{{QStringLiteral("employee_id"), employee_id},
                         {QStringLiteral("employer_id"), employer_id},
                         {QStringLiteral("status"), QStringLiteral("активно")}};
        // The key is left out rather than stored as 0, so the record does not refer to a location
        // with id 0.
        if (location_id > 0)
            data.insert(QStringLiteral("location_id"), location_id);
        return EmploymentRepository().create(data);
    }
    // The two ids are variants so that an invalid QVariant can stand for "no employee" or "no
    // job"; a plain number could not express that. Dates are passed as year-month-day text, and an
    // empty text gives a deadline without a date.
    static qint64 deadline(const QVariant &employee_id, const QVariant &employment_id, const QString &type,
                           const QString &status, const QString &priority, const QString &date,
                           const QString &source = {}) {
        return DeadlineRepository().create({{QStringLiteral("employee_id"), employee_id},
                                            {QStringLiteral("employment_record_id"), employment_id},
                                            {QStringLiteral("deadline_type"), type},
                                            {QStringLiteral("source_field"), source},
                                            {QStringLiteral("status"), status},
                                            {QStringLiteral("priority"), priority},
                                            {QStringLiteral("expiration_date"), date}});
    }

    static QStringList items(const QComboBox *combo) {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i) {
            const QVariant data = combo->itemData(i);
            list.append(combo->itemText(i) + "=" +
                        (!data.isValid() ? QStringLiteral("<none>") : data.toString()));
        }
        return list;
    }
    // What the table shows: a cell's data for a role, read through the table's model.
    static QVariant cell(const DeadlinesTab &tab, int row, int column, int role = Qt::DisplayRole) {
        const QModelIndex index = widget<QTableView>(&tab, "table")->model()->index(row, column);
        // EXPECT is used because a fatal gtest assertion cannot stand in a function that returns a
        // value. After a failure the read goes on, and an invalid index yields an invalid
        // QVariant.
        EXPECT_TRUE(index.isValid()) << row << " " << column;
        return index.data(role);
    }
    static int row_count(const DeadlinesTab &tab) { return widget<QTableView>(&tab, "table")->model()->rowCount(); }
    // A cell without a foreground role would come out here as the default brush's black,
    // "#000000". To check that a cell has no colour of its own, test the role's variant with
    // isValid() instead.
    static QString color(const DeadlinesTab &tab, int row, int column) {
        return cell(tab, row, column, Qt::ForegroundRole).value<QBrush>().color().name();
    }
    // False also covers a cell that has no font role, since a default QFont is not bold.
    static bool bold(const DeadlinesTab &tab, int row, int column) {
        return cell(tab, row, column, Qt::FontRole).value<QFont>().bold();
    }
    // A cell without the role gives 0, which differs from Qt::AlignCenter.
    static int alignment(const DeadlinesTab &tab, int row, int column) {
        return cell(tab, row, column, Qt::TextAlignmentRole).toInt();
    }
    // The deadline id travels in the user role of the employee cell; a row lacking it would read
    // as 0.
    static qint64 row_id(const DeadlinesTab &tab, int row) {
        return cell(tab, row, DeadlinesTab::EmployeeColumn, Qt::UserRole).toLongLong();
    }
    static QStringList column(const DeadlinesTab &tab, int column) {
        QStringList texts;
        for (int row = 0; row < row_count(tab); ++row)
            texts.append(cell(tab, row, column).toString());
        return texts;
    }
    // Lists the messages recorded since the last reset, oldest first, as "title | text". Comparing
    // the whole list therefore also proves that nothing else was shown.
    static QStringList shown() {
        QStringList texts;
        for (const auto &s : MessageBox::shown_for_tests())
            texts.append(s.title + " | " + s.text);
        return texts;
    }
    // Returns -1 when no row is selected, so a missing selection can be compared like a row
    // number.
    static int selected_row(const DeadlinesTab &tab) {
        const auto rows = widget<QTableView>(&tab, "table")->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    // Flattens a menu into text and enabled state: separators are skipped, and submenu entries
    // become "parent / child" without an entry for the parent. The map sorts by text, so comparing
    // two maps says nothing about menu order, and two entries with the same text would merge into
    // one.
    static QMap<QString, bool> enabled_entries(QMenu *menu) {
        QMap<QString, bool> entries;
        for (QAction *action : menu->actions()) {
            // A separator is an action too, with an empty text, and would otherwise add an entry
            // under the empty key.
            if (action->isSeparator())
                continue;
            if (action->menu()) {
                for (QAction *sub : action->menu()->actions())
                    entries.insert(action->text() + " / " + sub->text(), sub->isEnabled());
            } else {
                entries.insert(action->text(), action->isEnabled());
            }
        }
        return entries;
    }

    // The answer given to questions; true by default, so a deletion goes through unless a test
    // sets this to false first.
    bool answer_yes = true;
};

// With no data the status list still has its fixed entries, while the type and employer lists are
// built from stored deadlines and hold just "Все".
TEST_F(DeadlinesTabTest, EmptyDatabaseShowsNothingAndOnlyAll) {
    DeadlinesTab tab;
    EXPECT_EQ(row_count(tab), 0);
    EXPECT_EQ(tab.records.size(), 0);
    EXPECT_EQ(items(widget<QComboBox>(&tab, "status_filter")), (QStringList{"Все=", "активно=активно", "истек=истек", "исполнено=исполнено"}));
    EXPECT_EQ(items(widget<QComboBox>(&tab, "deadline_type_filter")), QStringList{"Все="});
    EXPECT_EQ(items(widget<QComboBox>(&tab, "employer_filter")), QStringList{"Все=<none>"});
    EXPECT_EQ(selected_row(tab), -1);
    EXPECT_EQ(widget<QTableView>(&tab, "table")->model()->columnCount(), 7);
    QStringList headers;
    for (int column = 0; column < widget<QTableView>(&tab, "table")->model()->columnCount(); ++column)
        headers.append(widget<QTableView>(&tab, "table")->model()->headerData(column, Qt::Horizontal).toString());
    EXPECT_EQ(headers, (QStringList{"Работник", "Работодатель / точка", "Тип срока", "Контекст", "Дата срока",
                                    "Срочность", "Что сделать"}));
    EXPECT_EQ(widget<QLineEdit>(&tab, "search_edit")->placeholderText(), "Поиск по работнику");
    EXPECT_FALSE(widget<QTableView>(&tab, "table")->isSortingEnabled());
    EXPECT_EQ(widget<QTableView>(&tab, "table")->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(widget<QTableView>(&tab, "table")->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(widget<QTableView>(&tab, "table")->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(widget<QTableView>(&tab, "table")->verticalHeader()->isVisible());
    EXPECT_TRUE(widget<QTableView>(&tab, "table")->alternatingRowColors());
    EXPECT_TRUE(widget<QTableView>(&tab, "table")->horizontalHeader()->stretchLastSection());
    EXPECT_EQ(widget<QTableView>(&tab, "table")->contextMenuPolicy(), Qt::CustomContextMenu);

    // With nothing selected each of these three actions stops at its own message. The list
    // compared below fixes both the wording and the order, and shows that none of them asks a
    // question first.
    tab.mark_completed();
    tab.delete_deadline();
    tab.recalculate_selected_employee();
    EXPECT_EQ(shown(), (QStringList{"Контроль сроков | Выберите срок, который нужно отметить исполненным.",
                                    "Контроль сроков | Выберите срок для удаления.",
                                    "Контроль сроков | Выберите запись срока, чтобы пересчитать сроки для этого работника."}));
    EXPECT_EQ(shown().size(), 3);
}

// Four of the five stored deadlines are expected; the fifth belongs to an archived employee and is
// given the earliest date and top priority, so that it would be conspicuous if it were let in.
TEST_F(DeadlinesTabTest, ListsOperationalEmployeesOrderedAndDrawn) {
    const qint64 romashka = employer(QStringLiteral("ООО Ромашка"));
    // The name is just spaces and the employer has a job for the archived employee alone, so it
    // must not turn up as a blank entry in the employer list.
    const qint64 astra = employer(QStringLiteral("  "));
    // The spaces around the name check trimming: the owner column has to read "ООО Ромашка /
    // Склад".
    const qint64 store = LocationRepository().create({{QStringLiteral("name"), QStringLiteral(" Склад ")}});
    const qint64 ivanov = employee(QStringLiteral("Иванов"));
    const qint64 archived = employee(QStringLiteral("Архивов"), QStringLiteral("Архив"));
    const qint64 ivanov_job = employment(ivanov, romashka, store);
    const qint64 archived_job = employment(archived, astra);
    const qint64 passport = deadline(ivanov, ivanov_job, "Паспорт", "активно", "критический", "2030-01-01");
    const qint64 patent = deadline(ivanov, ivanov_job, "Патент", "активно", "высокий", "2031-01-01");
    const qint64 overdue = deadline(ivanov, ivanov_job, "Виза", "истек", "низкий", "2031-06-01");
    // A deadline may have no employee, job or date. It is still listed, comes last, and shows "Не
    // указано" as its owner.
    const qint64 nobody = deadline(QVariant(), QVariant(), "Прочее", "активно", "низкий", "");
    deadline(archived, archived_job, "Полис", "истек", "критический", "2020-01-01");
    // The patent's date is read against today: 12 days left, as its stored priority says.
    set_clock_for_tests([] { return QDateTime(QDate(2030, 12, 20), QTime(9, 0, 0)); });

    // Built after the clock is set, because the fill done in the constructor already reads today's
    // date.
    DeadlinesTab tab;
    ASSERT_EQ(tab.records.size(), 4);
    QList<qint64> ids;
    for (int row = 0; row < row_count(tab); ++row)
        ids.append(row_id(tab, row));
    // The order is not by date. The expired visa comes first although 2031-06-01 is the latest
    // date here, and the patent of 2031-01-01 comes before the passport of 2030-01-01.
    EXPECT_EQ(ids, (QList<qint64>{overdue, patent, passport, nobody}));
    // Table row n and `records[n]` have to describe the same deadline; other tests find a row in
    // `records` and then use the same index on the tab.
    for (int row = 0; row < row_count(tab); ++row)
        EXPECT_EQ(tab.records[row].id, ids[row]);
    EXPECT_EQ(column(tab, DeadlinesTab::OwnerColumn),
              (QStringList{"ООО Ромашка / Склад", "ООО Ромашка / Склад", "ООО Ромашка / Склад", "Не указано"}));
    // The stored status decides the first label: the visa reads "Просрочено" because its status is
    // "истек", though its date is still months ahead of the set clock.
    EXPECT_EQ(column(tab, DeadlinesTab::UrgencyColumn), (QStringList{"Просрочено", "Скоро", "Скоро", "Активно"}));
    // Stored 2031-06-01 is shown as 01.06.2031, and an empty date stays an empty cell.
    EXPECT_EQ(column(tab, DeadlinesTab::DateColumn), (QStringList{"01.06.2031", "01.01.2031", "01.01.2030", ""}));
    // The suggested action depends on the row: a patent leads to the patent check, and a row
    // without an employee can offer no card, so it asks to check the record.
    EXPECT_EQ(column(tab, DeadlinesTab::ActionColumn),
              (QStringList{"Открыть карточку", "Открыть проверку патента", "Открыть карточку", "Проверить запись"}));

    // Colours, bold and centring.
    EXPECT_EQ(color(tab, 1, DeadlinesTab::UrgencyColumn), "#b26a00");
    EXPECT_TRUE(bold(tab, 1, DeadlinesTab::UrgencyColumn));
    EXPECT_EQ(alignment(tab, 1, DeadlinesTab::UrgencyColumn), int(Qt::AlignCenter));
    EXPECT_EQ(color(tab, 0, DeadlinesTab::EmployeeColumn), "#c62828");
    EXPECT_EQ(color(tab, 0, DeadlinesTab::TypeColumn), "#c62828");
    EXPECT_EQ(alignment(tab, 0, DeadlinesTab::ActionColumn), int(Qt::AlignCenter));
    EXPECT_EQ(alignment(tab, 0, DeadlinesTab::DateColumn), int(Qt::AlignCenter));
    EXPECT_NE(alignment(tab, 0, DeadlinesTab::OwnerColumn), int(Qt::AlignCenter));
    EXPECT_FALSE(bold(tab, 0, DeadlinesTab::EmployeeColumn));
    // The urgency cell shows a derived word, so its tooltip keeps the stored status and priority
    // that the word came from.
    EXPECT_EQ(cell(tab, 1, DeadlinesTab::UrgencyColumn, Qt::ToolTipRole).toString(), "активно / высокий");
    // The owner and context columns keep their own colour; the id is on the first cell only.
    EXPECT_FALSE(cell(tab, 0, DeadlinesTab::OwnerColumn, Qt::ForegroundRole).isValid());
    EXPECT_FALSE(cell(tab, 0, DeadlinesTab::ContextColumn, Qt::ForegroundRole).isValid());
    EXPECT_EQ(color(tab, 3, DeadlinesTab::ActionColumn), "#5f6b7a");
    EXPECT_FALSE(cell(tab, 0, DeadlinesTab::OwnerColumn, Qt::UserRole).isValid());
    // The plain cells carry the record tooltip, the context its own.
    const QString record_tip = cell(tab, 1, DeadlinesTab::EmployeeColumn, Qt::ToolTipRole).toString();
    EXPECT_EQ(record_tip, "Иванов Иван\nООО Ромашка / Склад\nПатент\nПатент истекает скоро\n"
                          "Статус основы: активно / высокий");
    for (const int column : {DeadlinesTab::OwnerColumn, DeadlinesTab::TypeColumn, DeadlinesTab::DateColumn})
        EXPECT_EQ(cell(tab, 1, column, Qt::ToolTipRole).toString(), record_tip) << column;
    EXPECT_EQ(cell(tab, 1, DeadlinesTab::ContextColumn, Qt::ToolTipRole).toString(),
              "Патент истекает скоро\nСтатус основы: активно / высокий");
    EXPECT_EQ(cell(tab, 1, DeadlinesTab::ActionColumn, Qt::ToolTipRole).toString(),
              "ПКМ по строке: Открыть карточку работника, Открыть проверку патента, "
              "Приложить доказательство по патенту");
    // A first fill selects the top row, so the actions have a target without a click.
    EXPECT_EQ(selected_row(tab), 0);

    // The archived employee's type and employer are not offered; a blank employer name is.
    EXPECT_EQ(items(widget<QComboBox>(&tab, "deadline_type_filter")),
              (QStringList{"Все=", "Виза=Виза", "Паспорт=Паспорт", "Патент=Патент", "Прочее=Прочее"}));
    // An employer entry carries the employer's id as its data, so filtering goes by id and not by
    // the name shown.
    EXPECT_EQ(items(widget<QComboBox>(&tab, "employer_filter")), (QStringList{"Все=<none>", QStringLiteral("ООО Ромашка=%1").arg(romashka)}));

    // Filters narrow the list and their change refreshes it.
    widget<QComboBox>(&tab, "status_filter")->setCurrentIndex(widget<QComboBox>(&tab, "status_filter")->findText("истек"));
    EXPECT_EQ(tab.records.size(), 1);
    // Back to "Все" before the next filter is tried, so that the counts below show one filter at a
    // time.
    widget<QComboBox>(&tab, "status_filter")->setCurrentIndex(0);
    // The spaces around the text must not count: the search still finds the three deadlines of
    // "Иванов" and leaves out the row without an employee.
    widget<QLineEdit>(&tab, "search_edit")->setText(QStringLiteral(" Иванов "));
    EXPECT_EQ(tab.records.size(), 3);
    widget<QLineEdit>(&tab, "search_edit")->clear();
    // Entry 1 is the one real employer; its job record is behind three of the four rows.
    widget<QComboBox>(&tab, "employer_filter")->setCurrentIndex(1);
    EXPECT_EQ(tab.records.size(), 3);
}

// Four rows cover an expired patent, an RKL recheck, a patent without an employee and a passport,
// so that each condition of the menu is met in one row and missed in another.
TEST_F(DeadlinesTabTest, RowMenuEnablingPerRow) {
    const qint64 ivanov = employee(QStringLiteral("Иванов"));
    deadline(ivanov, QVariant(), "Патент", "истек", "критический", "2020-01-01", "patent_expiry_date");
    deadline(ivanov, QVariant(), "Повторная проверка РКЛ", "активно", "критический", "2020-02-01",
             "rkl_verification_recheck");
    deadline(ivanov, QVariant(), "Паспорт", "активно", "низкий", "2020-03-01");
    deadline(QVariant(), QVariant(), "Патент", "активно", "низкий", "2099-04-01");

    QWidget window; // no navigator
    // The parent window owns the tab and deletes it, so there is no delete here. The plain parent
    // also gives the tab no way to reach a main window.
    auto *tab = new DeadlinesTab(&window);
    ASSERT_EQ(tab->records.size(), 4);
    // The empty text is the separator's. Order and separator are checked here because the map
    // compared further down loses both.
    const QStringList order = {"Открыть карточку работника", "Сформировать пакет миграционного контроля",
                               "Сформировать сводку миграционного контроля", "Открыть проверку патента",
                               "Открыть проверку РКЛ", "Приложить доказательство", "", "Открыть Патентный контур"};
    // The caller owns the menu. It is kept for the whole test because its actions are triggered
    // again later.
    std::unique_ptr<QMenu> first = tab->build_row_menu(0);
    QStringList texts;
    for (QAction *action : first->actions())
        texts.append(action->text());
    EXPECT_EQ(texts, order);

    using Entries = QMap<QString, bool>;
    // Builds the expected map from three facts about a row. A check or an evidence entry needs
    // both an employee and the matching kind of deadline, so (false, true, false) gives a menu
    // with every entry disabled.
    const auto entries = [](bool employee, bool patent, bool rkl) {
        return Entries{{"Открыть карточку работника", employee},
                       {"Сформировать пакет миграционного контроля", employee},
                       {"Сформировать сводку миграционного контроля", employee},
                       {"Открыть проверку патента", employee && patent},
                       {"Открыть проверку РКЛ", employee && rkl},
                       {"Приложить доказательство / По патенту", employee && patent},
                       {"Приложить доказательство / По РКЛ", employee && rkl},
                       // Outside the main window the jump is never available.
                       {"Открыть Патентный контур", false}};
    };
    EXPECT_EQ(enabled_entries(first.get()), entries(true, true, false));
    // The temporary unique_ptr lives until the end of the full expression, so the menu still
    // exists while its entries are read.
    EXPECT_EQ(enabled_entries(tab->build_row_menu(1).get()), entries(true, false, true));
    // Among the plain active rows the patent one (of no employee) comes first.
    EXPECT_EQ(enabled_entries(tab->build_row_menu(2).get()), entries(false, true, false));
    EXPECT_EQ(enabled_entries(tab->build_row_menu(3).get()), entries(true, false, false));
    // There are rows 0 to 3; an index past the end gives a null pointer rather than an empty menu,
    // so a caller has to check before using it.
    EXPECT_EQ(tab->build_row_menu(4), nullptr);

    // The launchers get this tab, the employee and the window title.
    QList<QPair<qint64, QString>> launched;
    // The launchers are replaceable members. Here they note their arguments instead of producing
    // documents.
    tab->packet_launcher = [&](QWidget *parent, qint64 employee_id, const QString &title) {
        EXPECT_EQ(parent, tab);
        launched.append({employee_id, "пакет " + title});
    };
    tab->summary_launcher = [&](QWidget *, qint64 employee_id, const QString &title) {
        launched.append({employee_id, "сводка " + title});
    };
    // The menu was built before the launchers were replaced, and triggering it must still reach
    // the new ones. So the actions have to look up the launcher when triggered and not copy it
    // when the menu is built.
    for (QAction *action : first->actions()) {
        if (action->text().startsWith("Сформировать"))
            action->trigger();
    }
    EXPECT_EQ(launched, (QList<QPair<qint64, QString>>{{ivanov, "пакет Контроль сроков"},
                                                        {ivanov, "сводка Контроль сроков"}}));

    // No stored evidence: no entry to open it, and opening it anyway says why.
    EXPECT_FALSE(enabled_entries(first.get()).contains("Открыть доказательство патента"));
    tab->open_evidence(ivanov, QStringLiteral("patent_number"));
    ASSERT_EQ(MessageBox::shown_for_tests().size(), 1);
    EXPECT_EQ(MessageBox::shown_for_tests()[0].title, "Контроль сроков");
    EXPECT_FALSE(MessageBox::shown_for_tests()[0].text.isEmpty());
    // Clears the recorded messages so that the last check sees just its own. The responder is
    // installed again after the reset, this time answering Ok to everything.
    MessageBox::reset_for_tests();
    MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });

    // Without a main window the jump says so.
    tab->jump_to_patent_workflow(ivanov);
    EXPECT_EQ(shown(), QStringList{"Контроль сроков | Переход в Патентный контур недоступен в текущем окне."});
}

// Follows one list through a refresh, a completion, a refused deletion and a confirmed one,
// checking after each which row ends up selected.
TEST_F(DeadlinesTabTest, MarkCompletedDeleteAndSelectionByRefresh) {
    const qint64 ivanov = employee(QStringLiteral("Иванов"));
    const qint64 first = deadline(ivanov, QVariant(), "Виза", "истек", "критический", "2020-01-01");
    const qint64 second = deadline(ivanov, QVariant(), "Паспорт", "активно", "низкий", "2020-02-01");
    const qint64 third = deadline(ivanov, QVariant(), "Полис", "активно", "низкий", "2020-03-01");

    DeadlinesTab tab;
    // Row 1 is chosen on purpose: a fill selects row 0 by default, so selecting row 0 could not
    // show that the refresh kept the selection.
    widget<QTableView>(&tab, "table")->selectRow(1);
    tab.refresh_data();
    EXPECT_EQ(selected_row(tab), 1);
    // The current index has to follow the selection as well, since keyboard movement in the view
    // starts from it.
    EXPECT_EQ(widget<QTableView>(&tab, "table")->currentIndex().row(), 1);

    // Completed: the row moves to the end, reads "Исполнено", turns muted and stays selected.
    widget<QTableView>(&tab, "table")->selectRow(0);
    tab.mark_completed();
    // The first deadline moved from row 0 to row 2, so a selection kept by row number would now be
    // on another deadline; it has to be restored by id.
    ASSERT_EQ(row_id(tab, 2), first);
    EXPECT_EQ(selected_row(tab), 2);
    EXPECT_EQ(cell(tab, 2, DeadlinesTab::UrgencyColumn).toString(), "Исполнено");
    EXPECT_EQ(color(tab, 2, 0), "#5f6b7a");
    // Read through a fresh repository, which shows that the new status was stored and not just
    // drawn.
    EXPECT_EQ(DeadlineRepository().get_all(QStringLiteral("исполнено")).size(), 1);

    // "No" leaves the row; "yes" deletes it; the first row is selected afterwards.
    widget<QTableView>(&tab, "table")->selectRow(0);
    // The rows are now passport, policy, visa, so row 0 is the passport that both questions below
    // name.
    answer_yes = false;
    tab.delete_deadline();
    EXPECT_EQ(tab.records.size(), 3);
    answer_yes = true;
    // Nothing is selected again in between: refusing the first question must leave the row
    // selected for this second call.
    tab.delete_deadline();
    EXPECT_EQ(tab.records.size(), 2);
    // Two questions and nothing more, so marking as completed reported no message and a confirmed
    // deletion adds no notice of its own.
    EXPECT_EQ(shown(), (QStringList{"Удаление срока | Удалить срок «Паспорт»?", "Удаление срока | Удалить срок «Паспорт»?"}));
    EXPECT_EQ(row_id(tab, 0), third);
    // The deleted row cannot be found again, so the selection falls back to the top row, which is
    // now the policy.
    EXPECT_EQ(selected_row(tab), 0);
    EXPECT_FALSE(DeadlineRepository().get_all().isEmpty());
    Q_UNUSED(second);
}

// Deletes the single deadline of the type that is being filtered by, so the choice itself goes
// away with the row.
TEST_F(DeadlinesTabTest, ChosenTypeThatDisappearsFallsBackToAll) {
    const qint64 ivanov = employee(QStringLiteral("Иванов"));
    const qint64 visa = deadline(ivanov, QVariant(), "Виза", "активно", "низкий", "2020-01-01");
    deadline(ivanov, QVariant(), "Паспорт", "активно", "низкий", "2020-02-01");
    DeadlinesTab tab;
    widget<QComboBox>(&tab, "deadline_type_filter")->setCurrentIndex(widget<QComboBox>(&tab, "deadline_type_filter")->findText("Виза"));
    ASSERT_EQ(tab.records.size(), 1);
    widget<QTableView>(&tab, "table")->selectRow(0);
    // The default answer is yes, so the visa is deleted and the tab refreshes. Had the filter
    // stayed on "Виза", the list would be empty; instead the passport appears.
    tab.delete_deadline();
    EXPECT_EQ(widget<QComboBox>(&tab, "deadline_type_filter")->currentText(), "Все");
    EXPECT_EQ(tab.records.size(), 1);
    EXPECT_EQ(column(tab, DeadlinesTab::TypeColumn), QStringList{"Паспорт"});
    Q_UNUSED(visa);
}

// The main window fills the tab by refresh_data alone: each refresh brings the type and
// employer lists up to date as well, keeping the choices by their data; a choice that is gone
// falls back to "Все" before the rows are read.
TEST_F(DeadlinesTabTest, RefreshBringsTheFilterListsUpToDate) {
    const qint64 romashka = employer(QStringLiteral("ООО Ромашка"));
    const qint64 ivanov = employee(QStringLiteral("Иванов"));
    const qint64 passport =
        deadline(ivanov, employment(ivanov, romashka), "Паспорт", "активно", "низкий", "2030-01-01");
    // With WhenShown the constructor leaves the rows unread, and the type list holds nothing but
    // "Все" until a refresh. The tab is never shown here, so each fill below comes from an
    // explicit refresh or a filter change.
    DeadlinesTab tab(nullptr, FirstFill::WhenShown);
    EXPECT_EQ(items(widget<QComboBox>(&tab, "deadline_type_filter")), QStringList{"Все="});
    EXPECT_EQ(row_count(tab), 0);
    tab.refresh_data();
    EXPECT_EQ(items(widget<QComboBox>(&tab, "deadline_type_filter")), (QStringList{"Все=", "Паспорт=Паспорт"}));
    EXPECT_EQ(items(widget<QComboBox>(&tab, "employer_filter")), (QStringList{"Все=<none>", QStringLiteral("ООО Ромашка=%1").arg(romashka)}));

    // A type and an employer appear elsewhere, under a chosen type: the next refresh offers
    // them and keeps the choice.
    widget<QComboBox>(&tab, "deadline_type_filter")->setCurrentIndex(1);
    const qint64 astra = employer(QStringLiteral("Астра"));
    const qint64 petrov = employee(QStringLiteral("Петров"));
    deadline(petrov, employment(petrov, astra), "Виза", "активно", "низкий", "2030-02-01");
    // A deadline without an employee contributes its type as well, though it has no employer to
    // offer.
    deadline(QVariant(), QVariant(), "Патент", "активно", "низкий", "2030-03-01");
    tab.refresh_data();
    EXPECT_EQ(items(widget<QComboBox>(&tab, "deadline_type_filter")), (QStringList{"Все=", "Виза=Виза", "Паспорт=Паспорт", "Патент=Патент"}));
    // Employers are listed by name and not in order of creation: Астра was stored later but comes
    // first.
    EXPECT_EQ(items(widget<QComboBox>(&tab, "employer_filter")), (QStringList{"Все=<none>", QStringLiteral("Астра=%1").arg(astra),
                                                       QStringLiteral("ООО Ромашка=%1").arg(romashka)}));
    // "Паспорт" moved from entry 1 to entry 2 when "Виза" was added before it. Keeping the index
    // would have switched the filter to "Виза".
    EXPECT_EQ(widget<QComboBox>(&tab, "deadline_type_filter")->currentText(), "Паспорт");
    EXPECT_EQ(column(tab, DeadlinesTab::TypeColumn), QStringList{"Паспорт"});

    // The chosen type is gone: "Все" is chosen and every row shown.
    DeadlineRepository().delete_record(passport);
    tab.refresh_data();
    EXPECT_EQ(widget<QComboBox>(&tab, "deadline_type_filter")->currentText(), "Все");
    EXPECT_EQ(items(widget<QComboBox>(&tab, "deadline_type_filter")), (QStringList{"Все=", "Виза=Виза", "Патент=Патент"}));
    // The patent leads although its date is a month later than the visa's.
    EXPECT_EQ(column(tab, DeadlinesTab::TypeColumn), (QStringList{"Патент", "Виза"}));

    // Narrowed to patents expiring soon, the lists still offer what every row offers.
    set_clock_for_tests([] { return QDateTime(QDate(2030, 2, 20), QTime(9, 0, 0)); });
    deadline(ivanov, QVariant(), "Полис", "активно", "низкий", "2031-01-01");
    // The patent of 2030-03-01 is 9 days after the set date of 2030-02-20 and so counts as
    // expiring soon. The flag is set before the refresh so that the refresh applies it.
    tab.set_expiring_patents_only(true);
    tab.refresh_data();
    EXPECT_EQ(column(tab, DeadlinesTab::TypeColumn), QStringList{"Патент"});
    EXPECT_EQ(items(widget<QComboBox>(&tab, "deadline_type_filter")),
              (QStringList{"Все=", "Виза=Виза", "Патент=Патент", "Полис=Полис"}));
    EXPECT_TRUE(shown().isEmpty());
}

// Under every filter the lists offer what all deadlines of operational employees offer, and
// the rows are those of the repository's list, each with its employer and location.
TEST_F(DeadlinesTabTest, ListsAndRowsAgreeUnderEveryFilter) {
    const qint64 romashka = employer(QStringLiteral("ООО Ромашка"));
    // The spaces have to be trimmed in two places: the employer list and the owner column both
    // show "Астра".
    const qint64 astra = employer(QStringLiteral(" Астра "));
    // Employs nobody but the archived employee, so it must be missing from the employer list in
    // each case below.
    const qint64 hidden = employer(QStringLiteral("Только архив"));
    const qint64 store = LocationRepository().create({{QStringLiteral("name"), QStringLiteral(" Склад ")}});
    const qint64 ivanov = employee(QStringLiteral("Иванов"));
    const qint64 petrov = employee(QStringLiteral("Петров"));
    const qint64 archived = employee(QStringLiteral("Архивов"), QStringLiteral("Архив"));
    const qint64 ivanov_store = employment(ivanov, romashka, store);
    const qint64 petrov_astra = employment(petrov, astra);
    // Petrov has two jobs with different employers. The owner shown must therefore come from the
    // job the deadline refers to, not from the employee.
    const qint64 petrov_store = employment(petrov, romashka, store);
    // Expected owner text by deadline id. The archived employee's deadline is not entered, as it
    // must never be drawn.
    QMap<qint64, QString> owners;
    owners.insert(deadline(ivanov, ivanov_store, "Паспорт", "активно", "низкий", "2030-01-01"), "ООО Ромашка / Склад");
    owners.insert(deadline(petrov, petrov_astra, "Виза", "истек", "высокий", "2029-01-01"), "Астра");
    // Ivanov does have a job, but this deadline does not refer to it, so its owner is still "Не
    // указано".
    owners.insert(deadline(ivanov, QVariant(), "Виза", "активно", "низкий", "2030-05-01"), "Не указано");
    owners.insert(deadline(petrov, petrov_store, "Паспорт", "исполнено", "низкий", "2028-01-01"),
                  "ООО Ромашка / Склад");
    owners.insert(deadline(QVariant(), QVariant(), "Прочее", "активно", "низкий", ""), "Не указано");
    deadline(archived, employment(archived, hidden), "Полис", "активно", "низкий", "2030-01-01");

    // Both lists are declared once outside the loop, because a filter may change the rows but not
    // what the filters offer.
    const QStringList types = {"Все=", "Виза=Виза", "Паспорт=Паспорт", "Прочее=Прочее"};
    const QStringList employers = {"Все=<none>", QStringLiteral("Астра=%1").arg(astra),
                                   QStringLiteral("ООО Ромашка=%1").arg(romashka)};
    // One combination of filters. An empty status, type or search and an invalid employer mean
    // that the filter is not applied.
    struct Case {
        const char *name;
        QString status;
        QString type;
        QVariant employer;
        QString search;
    };
    // Each filter is tried alone and then all four together. "активно" leaves three rows, since
    // the archived policy is dropped; the last case leaves one, Petrov's completed passport of
    // 2028. "петр" checks that a lower-case part of a name is found.
    const Case cases[] = {
        {"nothing", "", "", QVariant(), ""},
        {"status", "активно", "", QVariant(), ""},
        {"type", "", "Паспорт", QVariant(), ""},
        {"employer", "", "", QVariant::fromValue(romashka), ""},
        {"search", "", "", QVariant(), "петр"},
        {"all", "исполнено", "Паспорт", QVariant::fromValue(romashka), "Петров"},
    };
    DeadlinesTab tab(nullptr, FirstFill::WhenShown);
    // The lists must be filled before the loop, which looks for entries by their data.
    tab.refresh_data();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // As the jumps set them: signals blocked, then one refresh.
        for (QComboBox *combo : {widget<QComboBox>(&tab, "status_filter"), widget<QComboBox>(&tab, "deadline_type_filter"), widget<QComboBox>(&tab, "employer_filter")}) {
            const QSignalBlocker blocker(combo);
            const QVariant data = combo == widget<QComboBox>(&tab, "status_filter")          ? QVariant(c.status)
                                  : combo == widget<QComboBox>(&tab, "deadline_type_filter") ? QVariant(c.type)
                                                                      : c.employer;
            // Starts at "Все", so a value that is not applied, or is not in the list, ends on
            // entry 0.
            int index = 0;
            for (int i = 0; i < combo->count(); ++i) {
                if (combo->itemData(i) == data)
                    index = i;
            }
            combo->setCurrentIndex(index);
        }
        {
            // The blocker has a scope of its own so that signals are released again before the
            // refresh.
            const QSignalBlocker blocker(widget<QLineEdit>(&tab, "search_edit"));
            widget<QLineEdit>(&tab, "search_edit")->setText(c.search);
        }
        tab.refresh_data();
        EXPECT_EQ(items(widget<QComboBox>(&tab, "deadline_type_filter")), types);
        EXPECT_EQ(items(widget<QComboBox>(&tab, "employer_filter")), employers);

        QSet<qint64> expected;
        // The repository is asked with the same filters but also returns archived employees'
        // deadlines; leaving those out is the tab's part of the work, so it is repeated here.
        for (const Record &r :
             DeadlineRepository().get_all(c.status, c.type, item_data_id(c.employer), c.search)) {
            if (r.value("employee_status").toString() != "Архив")
                expected.insert(r.value("id").toLongLong());
        }
        QSet<qint64> ids;
        for (int row = 0; row < row_count(tab); ++row) {
            const qint64 id = row_id(tab, row);
            ids.insert(id);
            EXPECT_EQ(cell(tab, row, DeadlinesTab::OwnerColumn).toString(), owners.value(id)) << id;
        }
        EXPECT_EQ(ids, expected);
        // Two empty sets would be equal and would prove nothing, so every case has to match at
        // least one row.
        EXPECT_FALSE(ids.isEmpty());
    }
    EXPECT_TRUE(shown().isEmpty());
}

// Takes the employee card through its four outcomes: saved, cancelled, employee deleted in the
// meantime, and no employee at all.
TEST_F(DeadlinesTabTest, EmployeeCardStoresTheEmployeeAndRefreshesTheRelatedViews) {
    const qint64 ivanov = employee(QStringLiteral("Иванов"));
    deadline(ivanov, QVariant(), "Патент", "активно", "низкий", "2020-01-01");
    const qint64 gone = employee(QStringLiteral("Удалёнов"));
    deadline(gone, QVariant(), "Паспорт", "активно", "низкий", "2020-02-01");
    deadline(QVariant(), QVariant(), "Прочее", "активно", "низкий", "2020-03-01");

    FakeNavigator window;
    // The fake window is both the parent that owns the tab and, through the next call, the
    // navigator that counts refresh requests.
    auto *tab = new DeadlinesTab(&window);
    tab->set_navigator(&window);
    ASSERT_EQ(tab->records.size(), 3);

    // Accepted with a new last name: stored; the card's check results refresh the related
    // views, and this tab refreshes them once more after the card.
    QStringList seen;
    DialogRunner::set_responder_for_tests([&seen](QDialog &dialog) {
        seen.append(QString::fromLatin1(dialog.metaObject()->className()));
        // For the card the responder acts as the user would, typing a name and pressing save; it
        // returns without rejecting, so the outcome is the one the save button produces. Other
        // dialogs are rejected.
        if (auto *card = qobject_cast<EmployeeDialog *>(&dialog)) {
            qobject_cast<QLineEdit *>(card->input(QStringLiteral("last_name")))->setText(QStringLiteral("Петров"));
            card->save_button->click();
            return;
        }
        dialog.reject();
    });
    // The row is found by its type, so the test does not depend on the sort order. The assertion
    // after the loop stops the test before -1 could be used as an index.
    int patent_row = -1;
    for (int row = 0; row < tab->records.size(); ++row) {
        if (tab->records[row].deadline_type == "Патент")
            patent_row = row;
    }
    ASSERT_GE(patent_row, 0);
    tab->open_employee_card(tab->records[patent_row]);
    EXPECT_EQ(seen, QStringList{"EmployeeDialog"});
    EXPECT_EQ(EmployeeRepository().get_by_id(ivanov)->value("last_name").toString(), "Петров");
    EXPECT_EQ(window.employee_data_changes, 2);
    EXPECT_TRUE(shown().isEmpty());

    // A cancelled card with its initial check: the check opens over the card, nothing more.
    seen.clear();
    DialogRunner::set_responder_for_tests([&seen](QDialog &dialog) {
        seen.append(QString::fromLatin1(dialog.metaObject()->className()));
        dialog.reject();
    });
    tab->open_employee_card(tab->records[patent_row], QStringLiteral("rkl_check"));
    ASSERT_FALSE(seen.isEmpty());
    // The card is recorded last because the check opened over it is answered first; the size check
    // below confirms that there was such a dialog.
    EXPECT_EQ(seen.last(), "EmployeeDialog");
    EXPECT_GE(seen.size(), 2);
    // Still 2 from the saved card: cancelling must not ask the related views to refresh.
    EXPECT_EQ(window.employee_data_changes, 2);
    // Whatever the initial check reported is dropped, so that the final list holds the two
    // messages of the cases below.
    MessageBox::reset_for_tests();
    MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });

    // A deleted employee and a row without one.
    int row_gone = -1;
    int row_nobody = -1;
    for (int row = 0; row < tab->records.size(); ++row) {
        const QString type = tab->records[row].deadline_type;
        if (type == "Паспорт")
            row_gone = row;
        if (type == "Прочее")
            row_nobody = row;
    }
    ASSERT_GE(row_gone, 0);
    ASSERT_GE(row_nobody, 0);
    // The employee went away after the list was drawn: no card, and the list is drawn anew
    // without the deadline that went with the employee.
    const deadline_rows::Row gone_row = tab->records[row_gone];
    // Both rows are copies and not references, because opening the deleted employee's card
    // rebuilds `records` and would leave a reference dangling.
    const deadline_rows::Row nobody_row = tab->records[row_nobody];
    EmployeeRepository().delete_record(gone);
    seen.clear();
    tab->open_employee_card(gone_row);
    EXPECT_TRUE(seen.isEmpty());
    ASSERT_EQ(tab->records.size(), 2);
    for (const deadline_rows::Row &row : tab->records)
        EXPECT_NE(row.deadline_type, "Паспорт");
    // A row without an employee stops at its own message, different from the one for an employee
    // that can no longer be found.
    tab->open_employee_card(nobody_row);
    EXPECT_EQ(shown(), (QStringList{"Контроль сроков | Карточка работника не найдена.",
                                    "Контроль сроков | Не удалось определить работника для выбранного срока."}));
}

// Covers a row with an employee, a row without one, and a double click while nothing is selected.
TEST_F(DeadlinesTabTest, DoubleClickOpensTheSelectedRowsCard) {
    const qint64 ivanov = employee(QStringLiteral("Иванов"));
    deadline(ivanov, QVariant(), "Патент", "активно", "низкий", "2020-01-01");
    deadline(QVariant(), QVariant(), "Прочее", "активно", "низкий", "2020-03-01");

    FakeNavigator window;
    auto *tab = new DeadlinesTab(&window);
    tab->set_navigator(&window);
    ASSERT_EQ(row_count(*tab), 2);
    QStringList seen;
    DialogRunner::set_responder_for_tests([&seen](QDialog &dialog) {
        seen.append(QString::fromLatin1(dialog.metaObject()->className()));
        dialog.reject();
    });
    widget<QTableView>(tab, "table")->selectRow(0);
    // The signal is emitted directly, without simulating a mouse, and with a column other than the
    // employee's, since the double click must work across the row.
    emit widget<QTableView>(tab, "table")->doubleClicked(widget<QTableView>(tab, "table")->model()->index(0, DeadlinesTab::ContextColumn));
    EXPECT_EQ(seen, QStringList{"EmployeeDialog"});

    widget<QTableView>(tab, "table")->selectRow(1);
    emit widget<QTableView>(tab, "table")->doubleClicked(widget<QTableView>(tab, "table")->model()->index(1, 0));
    widget<QTableView>(tab, "table")->clearSelection();
    // The index still points at row 1, but with the selection cleared the tab asks for a choice.
    // So the handler goes by the selected row and not by the index the signal carries.
    emit widget<QTableView>(tab, "table")->doubleClicked(widget<QTableView>(tab, "table")->model()->index(1, 0));
    EXPECT_EQ(seen.size(), 1);
    EXPECT_EQ(shown(), (QStringList{"Контроль сроков | Не удалось определить работника для выбранного срока.",
                                    "Контроль сроков | Выберите срок, чтобы открыть карточку работника."}));
}

// A jump names a status, a type and an employee; every other filter goes back to "Все" and
// the search is emptied, with the signals blocked, and the tab redraws once. A status or type
// the list does not hold shows in the list, chosen, over no rows.
TEST_F(DeadlinesTabTest, AJumpSetsItsFiltersResetsTheOthersAndRedrawsOnce) {
    // Ivanov's patent is tied to the employer so that the employer list has an entry 1 to choose
    // before each jump.
    const qint64 romashka = employer(QStringLiteral("ООО Ромашка"));
    const qint64 ivanov = employee(QStringLiteral("Иванов"));
    const qint64 petrov = employee(QStringLiteral("Петров"));
    const qint64 ivanov_patent = deadline(ivanov, employment(ivanov, romashka), "Патент", "истек", "критический",
                                          "2020-01-01");
    const qint64 petrov_patent = deadline(petrov, QVariant(), "Патент", "истек", "критический", "2020-02-01");
    const qint64 passport = deadline(ivanov, QVariant(), "Паспорт", "активно", "низкий", "2030-01-01");

    // A jump together with the texts the two lists must then show and the ids of the rows that
    // must remain; an empty set means the jump matches nothing.
    struct Case {
        const char *name;
        DeadlinesJump jump;
        QString status;
        QString type;
        QSet<qint64> rows;
    };
    // A part that is left out and a part given as an empty text must both end on "Все". The last
    // two cases name values missing from the lists, which have to be added rather than replaced by
    // "Все".
    const Case cases[] = {
        {"status and type", {QStringLiteral("истек"), QStringLiteral("Патент")}, "истек", "Патент",
         {ivanov_patent, petrov_patent}},
        {"nothing named: everything", {}, "Все", "Все", {ivanov_patent, petrov_patent, passport}},
        {"empty texts are nothing named", {QString(), QString()}, "Все", "Все", {ivanov_patent, petrov_patent, passport}},
        {"a type no deadline has", {QStringLiteral("активно"), QStringLiteral("Повторная проверка РКЛ")}, "активно",
         "Повторная проверка РКЛ", {}},
        {"a status the list lacks", {QStringLiteral("просрочено"), QVariant()}, "просрочено", "Все", {}},
    };
    DeadlinesTab tab;
    auto *status = widget<QComboBox>(&tab, "status_filter");
    auto *type = widget<QComboBox>(&tab, "deadline_type_filter");
    auto *employer_list = widget<QComboBox>(&tab, "employer_filter");
    auto *search = widget<QLineEdit>(&tab, "search_edit");
    // One tab serves all cases, so each jump also has to undo what the previous one left in the
    // lists.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // What the user chose before the jump.
        employer_list->setCurrentIndex(1);
        search->setText(QStringLiteral("Иванов"));
        type->setCurrentIndex(type->findText("Паспорт"));
        // The spy is created after the user's choices, which redraw the table themselves, so it
        // counts the resets of the jump alone.
        QSignalSpy redraws(widget<QTableView>(&tab, "table")->model(), &QAbstractItemModel::modelReset);
        tab.show(c.jump);
        EXPECT_EQ(redraws.size(), 1);
        EXPECT_EQ(status->currentText(), c.status);
        EXPECT_EQ(type->currentText(), c.type);
        EXPECT_EQ(employer_list->currentIndex(), 0);
        // Had "Иванов" stayed in the search, Petrov's patent would be missing from the first case.
        EXPECT_EQ(search->text(), "");
        QSet<qint64> ids;
        for (const deadline_rows::Row &row : tab.records)
            ids.insert(row.id);
        EXPECT_EQ(ids, c.rows);
        // isVisibleTo asks whether the bar would show if the tab did, so the answer does not
        // depend on the tab being on screen.
        EXPECT_FALSE(widget<QWidget>(&tab, "narrowing_bar")->isVisibleTo(&tab));
    }

    // The type the jump added stays while chosen (a refresh keeps it) and goes when the
    // user chooses another.
    tab.show({QStringLiteral("активно"), QStringLiteral("Повторная проверка РКЛ")});
    tab.refresh_data();
    // An ordinary choice whose last deadline is gone falls back to "Все" on a refresh; a type put
    // in by a jump must not, even though no deadline has it.
    EXPECT_EQ(type->currentText(), "Повторная проверка РКЛ");
    EXPECT_EQ(tab.records.size(), 0);
    type->setCurrentIndex(0);
    EXPECT_EQ(type->findText("Повторная проверка РКЛ"), -1);
    // The status is still "активно" from the jump, so of the three deadlines just the passport is
    // left.
    EXPECT_EQ(tab.records.size(), 1);
    // The next jump drops it as well.
    tab.show({QStringLiteral("просрочено"), QStringLiteral("Повторная проверка РКЛ")});
    // This jump names no type, so both entries the previous one had added are gone and the two
    // expired patents are shown.
    tab.show({QStringLiteral("истек")});
    EXPECT_EQ(status->findText("просрочено"), -1);
    EXPECT_EQ(type->findText("Повторная проверка РКЛ"), -1);
    EXPECT_EQ(tab.records.size(), 2);
    EXPECT_TRUE(shown().isEmpty());
}

// Namesakes: the jump narrows to the employee by id, says whose deadlines are shown, keeps the
// narrowing while the user changes the filters, and ends it with "Показать все".
TEST_F(DeadlinesTabTest, AJumpToAnEmployeeShowsThatEmployeesDeadlinesOnly) {
    // Both employees have the same first and last name, so a search by text would bring up the
    // deadlines of both.
    const qint64 first = employee(QStringLiteral("Иванов"));
    const qint64 second = employee(QStringLiteral("Иванов"));
    const qint64 first_patent = deadline(first, QVariant(), "Патент", "истек", "критический", "2020-01-01");
    const qint64 first_passport = deadline(first, QVariant(), "Паспорт", "активно", "низкий", "2030-01-01");
    deadline(second, QVariant(), "Патент", "истек", "критический", "2020-02-01");
    deadline(second, QVariant(), "Паспорт", "активно", "низкий", "2030-02-01");

    DeadlinesTab tab;
    // Reads `records` anew on each call, so the same lambda serves before and after each change.
    const auto ids = [&tab] {
        QSet<qint64> shown_ids;
        for (const deadline_rows::Row &row : tab.records)
            shown_ids.insert(row.id);
        return shown_ids;
    };
    auto *bar = widget<QWidget>(&tab, "narrowing_bar");
    // Kept in a variable because the same jump is made again at the end.
    DeadlinesJump jump{QStringLiteral("истек"), QStringLiteral("Патент")};
    jump.employee_id = first;
    tab.show(jump);
    EXPECT_EQ(ids(), QSet<qint64>{first_patent});
    // The getter returns the id the list is narrowed to; 0 means no narrowing.
    EXPECT_EQ(tab.narrowed_employee_id(), first);
    ASSERT_TRUE(bar->isVisibleTo(&tab));
    // The id in the text tells the reader which of the two namesakes is meant.
    EXPECT_EQ(widget<QLabel>(&tab, "narrowing_text")->text(),
              QStringLiteral("Показаны только сроки работника: Иванов Иван (ID %1).").arg(first));

    // With both filters back on "Все" two rows are expected, not four: the narrowing is separate
    // from the filters the user can change.
    widget<QComboBox>(&tab, "status_filter")->setCurrentIndex(0);
    widget<QComboBox>(&tab, "deadline_type_filter")->setCurrentIndex(0);
    EXPECT_EQ(ids(), (QSet<qint64>{first_patent, first_passport}));
    EXPECT_TRUE(bar->isVisibleTo(&tab));

    QTest::mouseClick(widget<QPushButton>(&tab, "clear_narrowing_button"), Qt::LeftButton);
    EXPECT_FALSE(bar->isVisibleTo(&tab));
    EXPECT_EQ(tab.narrowed_employee_id(), 0);
    // The filters were already on "Все", so ending the narrowing brings back the deadlines of both
    // employees.
    EXPECT_EQ(tab.records.size(), 4);

    // A jump without an employee ends it too.
    tab.show(jump);
    // An empty jump names no employee, which has to clear the one set just before.
    tab.show({});
    EXPECT_EQ(tab.records.size(), 4);
    EXPECT_FALSE(bar->isVisibleTo(&tab));
    EXPECT_TRUE(shown().isEmpty());
}

// A fake navigator records the jump, so the tab's side is checked without a main window.
TEST_F(DeadlinesTabTest, TheJumpToThePatentWorkflowGoesThroughTheNavigator) {
    const qint64 ivanov = employee(QStringLiteral("Иванов"));
    deadline(ivanov, QVariant(), "Патент", "активно", "низкий", "2020-01-01");
    FakeNavigator navigator;
    auto *tab = new DeadlinesTab(&navigator);
    // Being a child of a navigator is not enough: the jump becomes available after set_navigator.
    EXPECT_FALSE(tab->patent_jump_available());
    tab->set_navigator(&navigator);
    EXPECT_TRUE(tab->patent_jump_available());
    tab->refresh_data(); // the rows offer the jump from now on
    EXPECT_TRUE(cell(*tab, 0, DeadlinesTab::ActionColumn, Qt::ToolTipRole).toString().endsWith("Открыть Патентный контур"));
    std::unique_ptr<QMenu> menu = tab->build_row_menu(0);
    ASSERT_TRUE(enabled_entries(menu.get()).value("Открыть Патентный контур"));
    // The jump is the last entry of the menu; triggering it must hand over the id of the row's
    // employee.
    menu->actions().last()->trigger();
    EXPECT_EQ(navigator.patent_jumps, QList<qint64>{ivanov});

    tab->jump_to_patent_workflow(0);
    EXPECT_EQ(shown(), QStringList{"Контроль сроков | Не удалось определить работника для перехода."});
    // An id of 0 is refused inside the tab, so the navigator still has just the first jump.
    EXPECT_EQ(navigator.patent_jumps.size(), 1);
    navigator.patent_available = false;
    // No refresh comes in between: availability is asked of the navigator at the time of the call
    // and not remembered.
    EXPECT_FALSE(tab->patent_jump_available());
}

// Adds nothing to the fixture; it gives the test that builds a whole MainWindow a suite name of
// its own.
class DeadlinesInWindowTest : public DeadlinesTabTest {};

// The patent workflow tab shows the employee's workflows: the employee chosen by id, every
// other filter of the queue back to its first item.
TEST_F(DeadlinesInWindowTest, JumpToPatentWorkflowChoosesTheEmployee) {
    const qint64 alekseev = employee(QStringLiteral("Алексеев"));
    const qint64 ivanov = employee(QStringLiteral("Иванов"));
    deadline(ivanov, QVariant(), "Патент", "активно", "низкий", "2020-01-01");
    // A second employee with a workflow makes the narrowing visible: without the jump's filter
    // there would be two rows, and Алексеев sorts before Иванов, so taking the first name would be
    // wrong.
    PatentWorkflowService().create_workflow({{QStringLiteral("employee_id"), alekseev}});
    const qint64 workflow = PatentWorkflowService().create_workflow({{QStringLiteral("employee_id"), ivanov}});

    MainWindow window;
    DeadlinesTab *tab = window.deadlines_tab();
    // The tab is shown before its menu is built, because row 0 has to be loaded for the menu to
    // exist.
    window.show_tab(tab);
    EXPECT_TRUE(tab->patent_jump_available());
    std::unique_ptr<QMenu> menu = tab->build_row_menu(0);
    EXPECT_TRUE(enabled_entries(menu.get()).value("Открыть Патентный контур"));

    PatentWorkflowTab *patent = window.patent_workflow_tab();
    window.show_tab(patent);
    auto *status = widget<QComboBox>(patent, "workflow_status_filter");
    // The last status is chosen so that the return to entry 0 can be seen; a filter left untouched
    // would pass the check without being reset.
    status->setCurrentIndex(status->count() - 1);
    // Back to the deadlines, so that it is the jump that has to bring the patent tab to the front.
    window.show_tab(tab);
    tab->jump_to_patent_workflow(ivanov);
    EXPECT_EQ(window.current_tab(), patent);
    EXPECT_EQ(widget<QComboBox>(patent, "employee_filter")->currentData().toLongLong(), ivanov);
    EXPECT_EQ(status->currentIndex(), 0);
    // Fatal on purpose: the next line reads row 0, which must exist.
    ASSERT_EQ(patent->workflow_rows.size(), 1);
    EXPECT_EQ(patent->workflow_rows[0].value(QStringLiteral("id")).toLongLong(), workflow);

    // The real window gives the same refusal for an id of 0 as the fake navigator, and the
    // successful jump before it showed no message.
    tab->jump_to_patent_workflow(0);
    EXPECT_EQ(shown(), QStringList{"Контроль сроков | Не удалось определить работника для перехода."});
}

} // namespace
