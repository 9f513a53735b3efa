/*
 * Drives EmployeesTab through its widgets, public methods and context menu, against a database
 * initialised in a sandbox. Repositories write the employees, a tab built afterwards reads them,
 * and the checks look at the table model, the recorded message boxes, the database and the
 * exported files. The fixture replaces the clock, the message boxes and the dialogs, so nothing
 * waits for a user; its boxes, answer, dialogs and card_step are shared by the steps of a test and
 * need clearing or setting between them. When data changes behind an existing tab, refresh_data()
 * has to run before the table is compared. The last tests put the tab in a window of a given size
 * and measure its layout.
 */
#include "ui/tabs/employees_tab.h"

#include "database/connection.h"
#include "database/init_db.h"
#include "platform/recording_desktop_opener.h"
#include "repositories/field_verification_repository.h"
#include "services/attachment_service.h"
#include "services/deadline_service.h"
#include "services/employee_registry_service.h"
#include "services/field_verification_service_constants.h"
#include "errors.h"
#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
#include "repositories/employment_repository.h"
#include "repositories/location_repository.h"
#include "services/storage_paths.h"
#include "services/time_utils.h"
#include "support/find_widget.h"
#include "support/screen_frame.h"
#include "support/test_env.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/employee_dialog.h"
#include "ui/employee_migration_launchers.h"
#include "ui/item_data_id.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/tabs/employee_register_rules.h"
#include "ui/tabs/patent_workflow_tab.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QBrush>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

QComboBox *combo(const EmployeesTab &tab, const char *name) { return widget<QComboBox>(&tab, name); }
QLineEdit *search_of(const EmployeesTab &tab) { return widget<QLineEdit>(&tab, "search_edit"); }
QTableView *table_of(const EmployeesTab &tab) { return widget<QTableView>(&tab, "table"); }
// All counter labels share one object name, so they come back as a list; tests address them by
// position, with the total at index 0.
QList<QLabel *> counters_of(const EmployeesTab &tab) {
    return tab.findChildren<QLabel *>(QStringLiteral("counter_label"));
}

QStringList items_of(const QComboBox *combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

// What the table shows, read through its model as a view would.
QVariant cell(const QTableView *table, int row, int column, int role = Qt::DisplayRole) {
    return table->model()->index(row, column).data(role);
}
QString cell_text(const QTableView *table, int row, int column) { return cell(table, row, column).toString(); }
// Returns an invalid QColor when the model gives no foreground. expect_line relies on this to tell
// an uncoloured cell from a black one.
QColor cell_color(const QTableView *table, int row, int column) {
    const QVariant brush = cell(table, row, column, Qt::ForegroundRole);
    return brush.isValid() ? qvariant_cast<QBrush>(brush).color() : QColor();
}
// Compares the whole alignment value, so a cell centred in one direction alone does not pass.
bool cell_centred(const QTableView *table, int row, int column) {
    return cell(table, row, column, Qt::TextAlignmentRole).toInt() == int(Qt::AlignCenter);
}
int row_count(const QTableView *table) { return table->model()->rowCount(); }

// One cell as the fill must make it: no tip and no colour where those are empty.
struct ExpectedCell {
    QString text;
    QString tip;
    QString color;
    bool centred = false;
};
// Compares one whole row with its expected cells. An ASSERT failure leaves this helper only, and
// the calling test carries on after it.
void expect_line(const QTableView *table, int row, qint64 id, const QList<ExpectedCell> &cells) {
    ASSERT_EQ(table->model()->columnCount(), cells.size());
    for (int c = 0; c < cells.size(); ++c) {
        // Adds the column number to a failure message; otherwise each column would fail at the
        // same place in the code with nothing to tell them apart.
        SCOPED_TRACE(c);
        EXPECT_EQ(cell_text(table, row, c), cells[c].text);
        // The raw variant is kept because a cell without a tip must return no value at all; an
        // empty string would convert to the same text and hide the difference.
        const QVariant tip = cell(table, row, c, Qt::ToolTipRole);
        if (cells[c].tip.isEmpty())
            EXPECT_FALSE(tip.isValid());
        else
            EXPECT_EQ(tip.toString(), cells[c].tip);
        EXPECT_EQ(cell_color(table, row, c), cells[c].color.isEmpty() ? QColor() : QColor(cells[c].color));
        EXPECT_EQ(cell_centred(table, row, c), cells[c].centred);
        // The employee id is stored under Qt::UserRole in the first column and must be absent from
        // the others.
        EXPECT_EQ(cell(table, row, c, Qt::UserRole), c == 0 ? QVariant(id) : QVariant());
        // Editing is checked per item, apart from the edit triggers of the view, which another
        // test covers.
        EXPECT_EQ(table->model()->flags(table->model()->index(row, c)) & Qt::ItemIsEditable, Qt::NoItemFlags);
    }
}

QStringList headers_of(const QTableView *table) {
    QStringList headers;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        headers.append(table->model()->headerData(c, Qt::Horizontal).toString());
    return headers;
}

// Lists the ids from top to bottom as displayed. A row without an id becomes 0, so it spoils the
// comparison instead of shortening the list unnoticed.
QList<qint64> shown_ids(const QTableView *table) {
    QList<qint64> ids;
    for (int r = 0; r < row_count(table); ++r)
        ids.append(view_row_id(table, r).value_or(0));
    return ids;
}

// How many times the table's rows were replaced (a fill is one model reset).
struct ResetCounter {
    // The connection is bound to the context member, so it ends together with the counter and the
    // lambda cannot run on a destroyed object.
    explicit ResetCounter(const QTableView *table) {
        QObject::connect(table->model(), &QAbstractItemModel::modelReset, &context, [this] { ++resets; });
    }
    QObject context;
    int resets = 0;
};

// Searches depth first by exact text and returns nullptr if nothing matches. An action is compared
// before its submenu is entered, so entries such as "По РКЛ", which are not on the top level, are
// found as well.
QAction *find_action(QMenu *menu, const QString &text) {
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction *inner = find_action(action->menu(), text))
                return inner;
    }
    return nullptr;
}

// Gives each test a fresh sandbox, an initialised database and replacements for everything that
// would otherwise wait for input or depend on the day.
class EmployeesTabTest : public SandboxTest {
protected:
    void SetUp() override {
        // The base class goes first, because the database must be created inside the sandbox it
        // prepares.
        SandboxTest::SetUp();
        initialize_database();
        // Fixes the present at 7 March 2025. An expiry date of 2025-01-01 is therefore past, and
        // 2025-03-20 lies 13 days ahead, whatever day the tests run on.
        set_clock_for_tests([] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)); });
        // Questions and notices both land in boxes in the order shown, and each gets the current
        // value of answer.
        MessageBox::set_responder_for_tests([this](const MessageBox::Shown &shown) {
            boxes.append(shown);
            return answer;
        });
        // Counts each dialog, then lets card_step act on it. Without a step the dialog is
        // rejected, so a test that does not care about the card still returns from it.
        DialogRunner::set_responder_for_tests([this](QDialog &dialog) {
            ++dialogs;
            if (card_step)
                card_step(dialog);
            else
                dialog.reject();
        });
    }
    // The responders capture this fixture, so they have to be removed before it is destroyed. The
    // base class goes last, mirroring the set-up.
    void TearDown() override {
        set_migration_summary_generator({});
        DialogRunner::reset_for_tests();
        MessageBox::reset_for_tests();
        reset_clock();
        SandboxTest::TearDown();
    }

    // The creation helpers write straight through the repositories and return the new id. A tab
    // that already exists is not told about the record.
    qint64 employer(const QString &name) { return EmployerRepository().create({{QStringLiteral("short_name"), name}}); }
    qint64 location(const QString &name) { return LocationRepository().create({{QStringLiteral("name"), name}}); }
    qint64 employee(const QString &last_name, const QVariantMap &extra = {}) {
        QVariantMap data{{QStringLiteral("last_name"), last_name},
                         {QStringLiteral("first_name"), QStringLiteral("Иван")},
                         {QStringLiteral("status"), QStringLiteral("Активный")}};
        // Inserting replaces an existing key, so a caller can override the defaults: passing the
        // status "Архив" replaces "Активный", and a first_name replaces "Иван".
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            data.insert(it.key(), it.value());
        return EmployeeRepository().create(data);
    }
    // A location_id of 0 stands for no location; the key is then left out of the record
    // altogether.
    qint64 employ(qint64 employee_id, qint64 employer_id, qint64 location_id = 0) {
        QVariantMap data{{QStringLiteral("employee_id"), employee_id},
                         {QStringLiteral("employer_id"), employer_id},
                         {QStringLiteral("status"), QStringLiteral("активно")}};
        if (location_id > 0)
            data.insert(QStringLiteral("location_id"), location_id);
        return EmploymentRepository().create(data);
    }
    // Replaces the selection with the rows of the given ids. Rows are added from top to bottom
    // whatever the order of ids, and an id that is not shown is passed over silently, so tests
    // check the visible rows where that matters.
    static void select_ids(EmployeesTab &tab, const QList<qint64> &ids) {
        table_of(tab)->clearSelection();
        for (int r = 0; r < row_count(table_of(tab)); ++r) {
            if (ids.contains(view_row_id(table_of(tab), r).value_or(0)))
                table_of(tab)->selectionModel()->select(table_of(tab)->model()->index(r, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Joins title and text as "title | text", so one list comparison covers which boxes appeared,
    // in which order and with what wording.
    QStringList box_texts() const {
        QStringList texts;
        for (const MessageBox::Shown &box : boxes)
            texts.append(box.title + QStringLiteral(" | ") + box.text);
        return texts;
    }
    // A file that cannot be opened reads as empty, which then fails the comparison in the calling
    // test.
    static QByteArray read_bytes(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The success box holds a sentence, a line break and the path. Everything after the first
    // break of the last box is taken and turned back to forward slashes, so it can be compared
    // with Qt paths; with no box the result is empty.
    QString saved_path() const {
        const QString text = boxes.isEmpty() ? QString() : boxes.last().text;
        return QDir::fromNativeSeparators(text.section(QLatin1Char('\n'), 1));
    }

    // Grows for the whole test; the tests clear it before a step whose boxes they compare exactly.
    QList<MessageBox::Shown> boxes;
    // Yes by default, so a confirmation lets the action proceed unless a test sets No.
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    int dialogs = 0;
    // Takes the place of the automatic reject, so a step that is set has to bring the dialog to an
    // end itself, for example by clicking its save button.
    std::function<void(QDialog &)> card_step;
};

// Pins the wording and order of the lists together with the initial table settings. The order
// matters because other tests choose items by index and index 0 stands for no filter.
TEST_F(EmployeesTabTest, ListsHeadersAndAnEmptyRegister) {
    EmployeesTab tab;
    EXPECT_EQ(items_of(combo(tab, "view_mode_combo")), (QStringList{"Реестр сотрудников", "Проблемные сотрудники"}));
    EXPECT_EQ(items_of(combo(tab, "preset_filter")),
              (QStringList{"Все", "Требуют внимания", "Патент не проверен", "Патент истекает скоро", "Патент истёк",
                           "РКЛ не проверен", "Требуется повторная проверка", "Нет доказательств",
                           "Только проблемные"}));
    EXPECT_EQ(items_of(combo(tab, "problem_filter")), (QStringList{"Все проблемные", "Без проверки", "Истекают сроки",
                                                         "Просрочено", "Без вложений", "Устаревшие проверки"}));
    // Inside the loop body combo is the list itself; in the braces it still names the helper
    // function, because the range is evaluated before the loop variable comes into scope.
    for (QComboBox *combo : {combo(tab, "inn_verification_filter"), combo(tab, "patent_verification_filter"), combo(tab, "rkl_verification_filter")})
        EXPECT_EQ(items_of(combo), (QStringList{"Все", "Есть проверка", "Нет проверки", "Устарела"}));
    EXPECT_EQ(items_of(combo(tab, "deadline_filter")), (QStringList{"Все сроки", "Просроченные", "Критические", "Есть проблемы"}));
    EXPECT_EQ(items_of(combo(tab, "employer_filter")), QStringList{"Все работодатели"});
    EXPECT_EQ(items_of(combo(tab, "location_filter")), QStringList{"Все точки"});
    EXPECT_EQ(items_of(combo(tab, "status_filter")), QStringList{"Все статусы"});
    EXPECT_EQ(items_of(combo(tab, "legal_status_filter")), QStringList{"Все основания"});
    EXPECT_EQ(search_of(tab)->placeholderText(), QStringLiteral("Поиск по ФИО, работодателю, точке, документу"));
    EXPECT_EQ(headers_of(table_of(tab)), EmployeesTab::REGISTER_HEADERS);
    EXPECT_EQ(row_count(table_of(tab)), 0);
    EXPECT_EQ(widget<QLabel>(&tab, "info_label")->text(),
              QStringLiteral("Показано сотрудников: 0 из 0. Выбрано: 0. По умолчанию сотрудники отсортированы по "
                             "важности. Двойной клик открывает карточку, ПКМ по строке — быстрые действия."));
    // An ASSERT, because with no labels found the loop below would check nothing and pass.
    ASSERT_EQ(counters_of(tab).size(), 6);
    for (QLabel *label : counters_of(tab)) {
        EXPECT_EQ(label->property("counter_value").toInt(), 0);
        EXPECT_EQ(label->property("counter_palette").toString(), QStringLiteral("#cbd5e1"));
    }
    EXPECT_EQ(widget<QPushButton>(&tab, "export_button")->text(), QStringLiteral("Экспорт реестра"));
    // The view's built-in sorting is off and no arrow is shown at first; rows are reordered in
    // answer to the header's sectionClicked signal, as the sorting tests show.
    EXPECT_FALSE(table_of(tab)->isSortingEnabled());
    EXPECT_FALSE(table_of(tab)->horizontalHeader()->isSortIndicatorShown());
    EXPECT_EQ(table_of(tab)->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table_of(tab)->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(table_of(tab)->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(table_of(tab)->verticalHeader()->isHidden());
    EXPECT_TRUE(table_of(tab)->horizontalHeader()->stretchLastSection());
    EXPECT_EQ(table_of(tab)->contextMenuPolicy(), Qt::CustomContextMenu);
}

// Follows two numbers, the draws counted by the tab and the resets of the table model, to show
// that a refresh or a reset of many filters fills the table once. The second half checks how the
// employer choice survives a refill.
TEST_F(EmployeesTabTest, SteeringDrawsOnceAndFiltersComeBackByIdAfterARefill) {
    const qint64 alpha = employer(QStringLiteral("ООО Альфа"));
    const qint64 beta = employer(QStringLiteral("ООО Бета"));
    const qint64 a = employee(QStringLiteral("Алиев"));
    const qint64 b = employee(QStringLiteral("Бобров"));
    // Both employees need an employment, as the employer list offers employers that occur among
    // the rows.
    employ(a, alpha);
    const qint64 b_work = employ(b, beta);
    EmployeesTab tab;
    EXPECT_EQ(items_of(combo(tab, "employer_filter")), (QStringList{"Все работодатели", "ООО Альфа", "ООО Бета"}));

    // Attached after the tab was built, so the first fill is not counted and the numbers start
    // from zero.
    const ResetCounter fills(table_of(tab));
    int draws = tab.draw_count_for_tests();
    tab.refresh_data();
    EXPECT_EQ(tab.draw_count_for_tests(), draws + 1);
    EXPECT_EQ(fills.resets, 1);

    // Another screen's protocol: signals blocked, items by exact text, one explicit redraw.
    draws = tab.draw_count_for_tests();
    {
        // The blockers last until the closing brace, so both widgets change without a redraw and
        // emit again afterwards. The redraw is then asked for once, with both values in place.
        const QSignalBlocker b1(combo(tab, "preset_filter"));
        const QSignalBlocker b2(search_of(tab));
        combo(tab, "preset_filter")->setCurrentText(QStringLiteral("Нет доказательств"));
        search_of(tab)->setText(QStringLiteral("Алиев"));
    }
    EXPECT_EQ(tab.draw_count_for_tests(), draws);
    EXPECT_EQ(fills.resets, 1);
    tab.refresh_filtered_table();
    EXPECT_EQ(tab.draw_count_for_tests(), draws + 1);
    EXPECT_EQ(fills.resets, 2);

    // These three changes may each draw, so the baselines are read after them; what is measured is
    // the reset alone.
    combo(tab, "employer_filter")->setCurrentIndex(2);
    combo(tab, "inn_verification_filter")->setCurrentIndex(2);
    combo(tab, "deadline_filter")->setCurrentIndex(1);
    draws = tab.draw_count_for_tests();
    const int resets = fills.resets;
    // Several lists and the search field go back to their defaults here, yet one draw and one
    // model reset are expected for all of them.
    tab.reset_filters();
    EXPECT_EQ(tab.draw_count_for_tests(), draws + 1);
    EXPECT_EQ(fills.resets, resets + 1);
    for (QComboBox *combo : {combo(tab, "view_mode_combo"), combo(tab, "preset_filter"), combo(tab, "employer_filter"), combo(tab, "inn_verification_filter"),
                             combo(tab, "deadline_filter")})
        EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_TRUE(search_of(tab)->text().isEmpty());

    // Chosen by id: a renamed employer stays chosen; one that no longer occurs falls back.
    combo(tab, "employer_filter")->setCurrentIndex(2);
    // Index 2 is "ООО Бета", whose one employee is Бобров.
    EXPECT_EQ(shown_ids(table_of(tab)), QList<qint64>{b});
    // After the rename a restore by the old text would find no item, so the choice can only come
    // back through the id kept with it.
    EmployerRepository().update(beta, {{QStringLiteral("short_name"), QStringLiteral("АО Бета-Плюс")}});
    tab.refresh_data();
    EXPECT_EQ(combo(tab, "employer_filter")->currentText(), QStringLiteral("АО Бета-Плюс"));
    EXPECT_EQ(current_combo_id(combo(tab, "employer_filter")), beta);
    EXPECT_EQ(shown_ids(table_of(tab)), QList<qint64>{b});
    // Without this employment no row has the employer any more. It leaves the list, and the filter
    // returns to index 0, which shows both employees again.
    EmploymentRepository().delete_record(b_work);
    tab.refresh_data();
    EXPECT_EQ(combo(tab, "employer_filter")->currentIndex(), 0);
    EXPECT_EQ(items_of(combo(tab, "employer_filter")), (QStringList{"Все работодатели", "ООО Альфа"}));
    EXPECT_EQ(shown_ids(table_of(tab)).size(), 2);
}

// Sets one filter at a time in the tab, asks the service the same question directly and compares
// the sets of ids. The tab is thus held to the service's meaning of a filter without repeating it
// here.
TEST_F(EmployeesTabTest, EachListAndTheSearchFilterTheRowsAsTheServiceDoes) {
    const qint64 alpha = employer(QStringLiteral("ООО Альфа"));
    const qint64 store = location(QStringLiteral("Склад"));
    // The three employees differ in employer, location, status, legal status and documents, so
    // each filter below has something to keep and something to drop.
    employ(employee(QStringLiteral("Алиев"), {{QStringLiteral("legal_status"), QStringLiteral("Патент")}}), alpha, store);
    employ(employee(QStringLiteral("Бобров"), {{QStringLiteral("status"), QStringLiteral("Архив")}}), alpha);
    const qint64 c = employee(QStringLiteral("Вахидов"), {{QStringLiteral("inn"), QStringLiteral("7707083893")},
                                                          {QStringLiteral("passport_expiry_date"), QStringLiteral("2025-01-01")}});
    // Writes the deadline records from the passport date. At the fixed clock 2025-01-01 is past,
    // which gives the overdue filters their match.
    DeadlineService().regenerate_for_employee(c);
    EmployeesTab tab;
    ASSERT_EQ(row_count(table_of(tab)), 3);
    // A null list means that the item is typed into the search field instead of being chosen.
    struct Case {
        QComboBox *list;
        QString item;
        bool problem_view;
    };
    const Case cases[] = {
        {combo(tab, "employer_filter"), QStringLiteral("ООО Альфа"), false},
        {combo(tab, "location_filter"), QStringLiteral("Склад"), false},
        {combo(tab, "status_filter"), QStringLiteral("Архив"), false},
        {combo(tab, "legal_status_filter"), QStringLiteral("Патент"), false},
        {combo(tab, "inn_verification_filter"), QStringLiteral("Есть проверка"), false},
        {combo(tab, "deadline_filter"), QStringLiteral("Просроченные"), false},
        {combo(tab, "employer_filter"), QStringLiteral("ООО Альфа"), true},
        {combo(tab, "problem_filter"), QStringLiteral("Просрочено"), true},
        {nullptr, QStringLiteral("вахид"), false},
        {nullptr, QStringLiteral("алиев"), true},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.item.toStdString());
        // Clears what the previous case set, so the filters do not add up. It has to come before
        // the view is chosen, because a reset also returns to the register view.
        tab.reset_filters();
        combo(tab, "view_mode_combo")->setCurrentIndex(one.problem_view ? 1 : 0);
        if (one.list)
            one.list->setCurrentText(one.item);
        else
            search_of(tab)->setText(one.item);
        // A list that is not editable ignores a text it does not contain. This catches a misspelt
        // item, which would otherwise leave the filter unset.
        ASSERT_TRUE(!one.list || one.list->currentText() == one.item);
        // Built from what the widgets now hold, so the service gets the choices the tab is
        // displaying, including ids stored behind the item texts.
        RegistryFilters filters;
        filters.employer_id = current_combo_id(combo(tab, "employer_filter")).value_or(0);
        filters.location_id = current_combo_id(combo(tab, "location_filter")).value_or(0);
        filters.status = combo(tab, "status_filter")->currentData().toString();
        filters.legal_status = combo(tab, "legal_status_filter")->currentData().toString();
        filters.search_text = search_of(tab)->text();
        std::set<qint64> expected;
        const EmployeeRegistryService service;
        // The problem view goes through other service calls: all problem rows are fetched and then
        // filtered, whereas the register passes its filters to the query for rows.
        if (one.problem_view) {
            filters.problem_filter = combo(tab, "problem_filter")->currentText();
            for (const ProblemRow &row : service.apply_problem_filters(service.get_problem_rows(), filters))
                expected.insert(row.id);
        } else {
            // The first item means no restriction and becomes an empty string; any other item is
            // passed by its text.
            const auto mode = [](const QComboBox *list) { return list->currentIndex() == 0 ? QString() : list->currentText(); };
            filters.inn_verification = mode(combo(tab, "inn_verification_filter"));
            filters.deadline_state = mode(combo(tab, "deadline_filter"));
            for (const RegistryRow &row : service.get_registry_rows(filters))
                expected.insert(row.id);
        }
        const QList<qint64> shown = shown_ids(table_of(tab));
        EXPECT_EQ(std::set<qint64>(shown.begin(), shown.end()), expected);
        // A set hides duplicates, so the length of the list is compared too: an employee drawn
        // twice would pass the check above and fail here.
        EXPECT_EQ(size_t(shown.size()), expected.size());
        // The number of rows without a filter: the three employees in the register, or the full
        // list of problem rows.
        const size_t all = one.problem_view ? size_t(service.get_problem_rows().size()) : 3;
        EXPECT_LT(expected.size(), all); // the case does filter something out
    }
}

// The archived employee belongs to the total of the register and is missing from the problem view,
// which lets one pair of employees check both rules.
TEST_F(EmployeesTabTest, CountersCountBeforeTheQuickFilterAndTheProblemViewHidesThem) {
    const qint64 archived = employee(QStringLiteral("Архипов"), {{QStringLiteral("status"), QStringLiteral("Архив")}});
    const qint64 active = employee(QStringLiteral("Беков"));
    EmployeesTab tab;
    ASSERT_EQ(row_count(table_of(tab)), 2);
    combo(tab, "preset_filter")->setCurrentText(QStringLiteral("Требуют внимания"));
    // The preset is already chosen, yet the total stays at 2: counters are taken from the rows
    // before the quick filter narrows them.
    EXPECT_EQ(counters_of(tab)[0]->property("counter_value").toInt(), 2);
    EXPECT_EQ(counters_of(tab)[0]->property("counter_title").toString(), QStringLiteral("Всего работников"));

    combo(tab, "view_mode_combo")->setCurrentText(QStringLiteral("Проблемные сотрудники"));
    EXPECT_EQ(headers_of(table_of(tab)), EmployeesTab::PROBLEM_HEADERS);
    EXPECT_TRUE(widget<QGroupBox>(&tab, "summary_group")->isHidden());
    // The tab itself is not on screen here, so isVisible() would be false for each child.
    // isVisibleTo asks whether the child would appear if the tab were shown.
    EXPECT_TRUE(combo(tab, "problem_filter")->isVisibleTo(&tab));
    EXPECT_FALSE(combo(tab, "preset_filter")->isEnabled());
    EXPECT_FALSE(combo(tab, "deadline_filter")->isEnabled());
    EXPECT_EQ(widget<QPushButton>(&tab, "export_button")->text(), QStringLiteral("Экспорт списка проблемных"));
    // Nobody is checked, so the active employee is a problem one; the archived never shows here.
    EXPECT_EQ(shown_ids(table_of(tab)), QList<qint64>{active});
    EXPECT_TRUE(widget<QLabel>(&tab, "info_label")->text().startsWith(QStringLiteral("Проблемных сотрудников: 1 из 2. Выбрано: 0.")));
    EXPECT_EQ(cell_text(table_of(tab), 0, 2), QStringLiteral("Данные")); // no birth date, passport, citizenship
    EXPECT_EQ(cell_text(table_of(tab), 0, 1), QStringLiteral("Без привязки"));
    // Missing key fields make the row critical, which is why the name carries the danger colour.
    EXPECT_EQ(cell_color(table_of(tab), 0, 0), QColor(QStringLiteral("#c62828")));

    // Going back must undo the switch: the problem filter disappears and the quick filter can be
    // used again.
    combo(tab, "view_mode_combo")->setCurrentIndex(0);
    EXPECT_FALSE(combo(tab, "problem_filter")->isVisibleTo(&tab));
    EXPECT_TRUE(combo(tab, "preset_filter")->isEnabled());
    Q_UNUSED(archived);
}

// Follows one tab through its orders: built by importance, by a clicked column, by the same column
// after a refill and after a visit to the other view.
TEST_F(EmployeesTabTest, ImportanceOrderUntilAHeaderIsClickedThenThatColumnAlsoAfterRefills) {
    // Complete key data, so the only difference is an expired patent for "Яшин".
    const QVariantMap complete{{QStringLiteral("birth_date"), QStringLiteral("1990-01-01")},
                               {QStringLiteral("citizenship"), QStringLiteral("Узбекистан")},
                               {QStringLiteral("passport_number"), QStringLiteral("123")}};
    const qint64 a = employee(QStringLiteral("Абаев"), complete);
    QVariantMap expired = complete;
    expired.insert(QStringLiteral("legal_status"), QStringLiteral("Патент"));
    expired.insert(QStringLiteral("patent_number"), QStringLiteral("777"));
    expired.insert(QStringLiteral("patent_expiry_date"), QStringLiteral("2025-01-01"));
    const qint64 y = employee(QStringLiteral("Яшин"), expired);
    EmployeesTab tab;
    // Яшин stands first although he was created later and his name comes later in the alphabet, so
    // the expired patent decides.
    EXPECT_EQ(shown_ids(table_of(tab)), (QList<qint64>{y, a}));
    // Emitting the signal stands in for a mouse click and works without the header being on
    // screen.
    emit table_of(tab)->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(shown_ids(table_of(tab)), (QList<qint64>{a, y}));
    tab.refresh_data();
    EXPECT_EQ(shown_ids(table_of(tab)), (QList<qint64>{a, y}));
    // Each view keeps its own choice: the problem view shows its urgency order, and the
    // register comes back in the column order chosen for it.
    combo(tab, "view_mode_combo")->setCurrentIndex(1);
    // The column chosen in the register does not carry over, so the problem view has no sort
    // arrow.
    EXPECT_FALSE(table_of(tab)->horizontalHeader()->isSortIndicatorShown());
    EXPECT_EQ(headers_of(table_of(tab)), EmployeesTab::PROBLEM_HEADERS);
    combo(tab, "view_mode_combo")->setCurrentIndex(0);
    EXPECT_EQ(shown_ids(table_of(tab)), (QList<qint64>{a, y}));
    EXPECT_TRUE(table_of(tab)->horizontalHeader()->isSortIndicatorShown());
    EXPECT_EQ(table_of(tab)->horizontalHeader()->sortIndicatorSection(), 0);
    // A second click on the same column turns the order round. Changing the view in between did
    // not count as a click.
    emit table_of(tab)->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(shown_ids(table_of(tab)), (QList<qint64>{y, a}));
    // The export keeps the built order whatever the header sort shows.
    emit table_of(tab)->horizontalHeader()->sectionClicked(0);
    // This was the third click, so the table is ascending again with a on top; y in first place
    // shows that the method does not follow the view.
    EXPECT_EQ(tab.shown_registry_rows().first().id, y);
}

// Takes the expected cells from the tab's own row and the rule functions, so it checks which field
// goes into which column with which tip and colour. The wording itself is pinned in the rule
// tests.
TEST_F(EmployeesTabTest, RegisterCellsCarryTheirTextsTipsTonesAndCentring) {
    const qint64 alpha = employer(QStringLiteral("ООО Альфа"));
    // The patent runs out 13 days after the fixed date, so the expiry column has a tone and a term
    // to show.
    const qint64 id = employee(QStringLiteral("Яшин"), {{QStringLiteral("legal_status"), QStringLiteral("Патент")},
                                                       {QStringLiteral("patent_number"), QStringLiteral("777")},
                                                       {QStringLiteral("patent_expiry_date"), QStringLiteral("2025-03-20")},
                                                       {QStringLiteral("inn"), QStringLiteral("7707083893")}});
    employ(id, alpha, location(QStringLiteral("Склад")));
    EmployeesTab tab;
    ASSERT_EQ(row_count(table_of(tab)), 1);
    const RegistryRow &row = tab.registry_rows().first();
    struct Expected {
        QString text;
        QString tip;
        QString tone;
    };
    // The position in this array is the column number, so it must follow the order of the register
    // headers, 15 in all.
    const Expected columns[] = {
        {row.full_name, employee_register::overview_tip(row), row.registry_attention_tone},
        {row.employer_name, {}, {}},
        {row.location_name, {}, {}},
        {row.employee_status, {}, {}},
        {row.legal_status, {}, {}},
        {row.document_state, {}, {}},
        {row.inn_registry_label, row.inn_registry_tooltip, row.inn_registry_tone},
        {row.rkl_registry_label, row.rkl_registry_tooltip, row.rkl_registry_tone},
        {row.patent_registry_label, row.patent_registry_tooltip, row.patent_registry_tone},
        {row.evidence_registry_label, row.evidence_registry_tooltip, row.evidence_registry_tone},
        {employee_register::last_check_text(row), row.last_verification_tooltip, row.registry_attention_tone},
        {row.patent_expiration_label, employee_register::patent_term_tip(row), row.patent_expiration_tone},
        {row.deadline_indicator, row.deadline_indicator, row.deadline_tone},
        {row.attachments_indicator, row.attachments_indicator, row.attachments_tone},
        {row.latest_activity, {}, {}},
    };
    // The row is rich enough for the comparison to mean something.
    EXPECT_EQ(row.full_name, QStringLiteral("Яшин Иван"));
    // These checks make sure that the row has content; if the fields were empty, empty cells would
    // agree with them and prove nothing.
    EXPECT_EQ(row.location_name, QStringLiteral("Склад"));
    EXPECT_FALSE(columns[0].tip.isEmpty());
    EXPECT_FALSE(columns[11].text.isEmpty());
    EXPECT_FALSE(row.patent_expiration_tone.isEmpty());
    QList<ExpectedCell> cells;
    int painted = 0;
    for (int c = 0; c < 15; ++c) {
        // The text takes part in the colour: a cell that says "Не проверен" is grey whatever its
        // tone.
        const QString color = employee_register::register_cell_color(columns[c].text, columns[c].tone);
        painted += int(!color.isEmpty());
        // Columns 6 to 13, from the INN check to the attachments, are centred; the columns before
        // them and the last activity are not.
        cells.append({columns[c].text, columns[c].tip, color, c >= 6 && c <= 13});
    }
    // Without coloured cells the colour comparison would hold for a table that ignores colours, so
    // at least three are required.
    EXPECT_GE(painted, 3);
    expect_line(table_of(tab), 0, id, cells);
}

// The counterpart for the problem view, with problem_cells supplying the texts, tips and tones for
// seven columns.
TEST_F(EmployeesTabTest, ProblemCellsCarryTheirTextsTipsTonesAndCentring) {
    const qint64 alpha = employer(QStringLiteral("ООО Альфа"));
    // The patent ran out on 20 January 2025, before the fixed date, which accounts for the danger
    // tone expected below.
    const qint64 id = employee(QStringLiteral("Яшин"), {{QStringLiteral("legal_status"), QStringLiteral("Патент")},
                                                       {QStringLiteral("patent_number"), QStringLiteral("777")},
                                                       {QStringLiteral("patent_expiry_date"), QStringLiteral("2025-01-20")}});
    employ(id, alpha, location(QStringLiteral("Склад")));
    EmployeesTab tab;
    combo(tab, "view_mode_combo")->setCurrentText(QStringLiteral("Проблемные сотрудники"));
    ASSERT_EQ(row_count(table_of(tab)), 1);
    const ProblemRow row = tab.shown_problem_rows().first();
    const employee_register::ProblemCells cells = employee_register::problem_cells(row);
    // The name cell joins both tips, so hovering over the name tells the reason and the context
    // together.
    const QString name_tip = cells.reason_tip + QStringLiteral("\n") + cells.context_tip;
    struct Expected {
        QString text;
        QString tip;
        QString tone;
    };
    const Expected columns[] = {
        {row.full_name, name_tip, cells.display_tone},
        {cells.owner_text, cells.owner_tip, {}},
        {cells.type_label, cells.reason_tip, cells.display_tone},
        {cells.reason_text, cells.reason_tip, cells.display_tone},
        {cells.urgency_label, cells.urgency_tip, cells.display_tone},
        {cells.context_text, cells.context_tip, cells.context_tone},
        {row.latest_activity, {}, {}},
    };
    EXPECT_FALSE(cells.reason_tip.isEmpty());
    EXPECT_FALSE(cells.context_tip.isEmpty());
    EXPECT_EQ(cells.owner_text, QStringLiteral("ООО Альфа / Склад"));
    EXPECT_EQ(cells.display_tone, QStringLiteral("danger"));
    QList<ExpectedCell> expected;
    // Columns 2, 4 and 5, the type, the urgency and the context, are centred. The colour comes
    // from the tone alone here, without the grey that the register gives to certain texts.
    for (int c = 0; c < 7; ++c)
        expected.append({columns[c].text, columns[c].tip, employee_register::tone_color(columns[c].tone),
                         c == 2 || c == 4 || c == 5});
    expect_line(table_of(tab), 0, id, expected);
}

// Uses a real QTableWidget as the measure, so the expected order comes from Qt's own item sorting
// and need not be spelled out for these names.
TEST_F(EmployeesTabTest, AHeaderClickOrdersRowsAsTheFormerItemTableDid) {
    // Texts whose order differs between code points and the user's collation ("Ё" stands
    // before "А" by code, lower case after upper case), and equal texts whose built order stays.
    for (const char *name : {"Ёлкин", "Абаев", "абаев", "Zimmer", "Яшин", "Ежов", "10", "9"})
        employee(QString::fromUtf8(name), {{QStringLiteral("status"), QString::fromUtf8(name)[0].isDigit()
                                                                          ? QStringLiteral("Архив")
                                                                          : QStringLiteral("Активный")}});
    // Column 0 has the names, column 3 the statuses. Only "10" and "9" are archived and the other
    // six rows share one status text, so that column shows what happens to ties.
    for (const int column : {0, 3}) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            SCOPED_TRACE(column * 10 + int(order));
            // A new tab for each case, so no click from an earlier one counts towards the sort
            // direction.
            EmployeesTab tab;
            // What a QTableWidget of the same texts in the same built order gives.
            QTableWidget former(row_count(table_of(tab)), 1);
            // The texts are copied before the first header click. The reference therefore starts
            // from the same built order, which decides where equal texts end up.
            for (int r = 0; r < row_count(table_of(tab)); ++r) {
                // The widget takes ownership of the item in setItem, so there is nothing to delete
                // here.
                auto *item = new QTableWidgetItem(cell_text(table_of(tab), r, column));
                // The id travels with its item through the sort and tells afterwards which
                // employee each text belonged to.
                item->setData(Qt::UserRole, view_row_id(table_of(tab), r).value_or(0));
                former.setItem(r, 0, item);
            }
            former.sortItems(0, order);
            QList<qint64> expected;
            for (int r = 0; r < former.rowCount(); ++r)
                expected.append(table_row_id(&former, r).value_or(0));

            emit table_of(tab)->horizontalHeader()->sectionClicked(column); // ascending first
            if (order == Qt::DescendingOrder)
                emit table_of(tab)->horizontalHeader()->sectionClicked(column);
            // The arrow must agree with the order of the rows, as the direction is kept apart from
            // the data.
            EXPECT_EQ(table_of(tab)->horizontalHeader()->sortIndicatorOrder(), order);
            EXPECT_EQ(shown_ids(table_of(tab)), expected);
            // A later fill keeps the chosen column and order.
            tab.refresh_data();
            EXPECT_EQ(shown_ids(table_of(tab)), expected);
        }
    }
}

// Covers what a selection of two allows and refuses, then a deletion answered with No and with
// Yes.
TEST_F(EmployeesTabTest, SelectionAndTheSingleRecordActions) {
    const qint64 a = employee(QStringLiteral("Алиев"));
    const qint64 b = employee(QStringLiteral("Бобров"));
    EmployeesTab tab;
    select_ids(tab, {a, b});
    const QList<qint64> selected = tab.selected_employee_ids();
    // Compared as sets, because the order of the returned ids is a matter of its own, checked
    // further down.
    EXPECT_EQ(std::set<qint64>(selected.begin(), selected.end()), (std::set<qint64>{a, b}));
    EXPECT_TRUE(widget<QLabel>(&tab, "info_label")->text().contains(QStringLiteral("Выбрано: 2.")));
    // Ids come in the order the selection lists the rows, not the order on screen.
    const int row_a = shown_ids(table_of(tab)).indexOf(a);
    const int row_b = shown_ids(table_of(tab)).indexOf(b);
    table_of(tab)->clearSelection();
    // Row b is selected first, so b is expected first in the result wherever the two rows stand on
    // the screen.
    for (const int r : {row_b, row_a})
        table_of(tab)->selectionModel()->select(table_of(tab)->model()->index(r, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(tab.selected_employee_ids(), (QList<qint64>{b, a}));
    select_ids(tab, {a, b});
    // Each of these actions needs exactly one employee. With two selected each shows a notice and
    // returns, and no dialog is opened.
    tab.open_selected_card();
    tab.edit_employee();
    tab.delete_employee();
    EXPECT_EQ(box_texts(), (QStringList{"Работники | Выберите одного работника для открытия карточки.",
                                        "Работники | Выберите одного работника для открытия карточки.",
                                        "Работники | Выберите одного работника для удаления."}));
    EXPECT_EQ(dialogs, 0);

    boxes.clear();
    select_ids(tab, {b});
    // A refused question must leave the record alone. The row stays selected, so the second call
    // asks about the same employee.
    answer = QMessageBox::No;
    tab.delete_employee();
    EXPECT_EQ(row_count(table_of(tab)), 2);
    answer = QMessageBox::Yes;
    tab.delete_employee();
    // One question per call and no notice after the deletion; the vanished row is the only sign of
    // success.
    EXPECT_EQ(box_texts(), (QStringList{"Удаление работника | Удалить запись «Бобров Иван»?",
                                        "Удаление работника | Удалить запись «Бобров Иван»?"}));
    EXPECT_EQ(shown_ids(table_of(tab)), QList<qint64>{a});
    EXPECT_FALSE(EmployeeRepository().get_by_id(b).has_value());
}

// First a card that is changed and saved, then a row whose record has gone by the time the card is
// asked for.
TEST_F(EmployeesTabTest, EditStoresTheCardAndAGoneRowOpensNoCard) {
    const qint64 a = employee(QStringLiteral("Алиев"));
    const qint64 b = employee(QStringLiteral("Бобров"));
    EmployeesTab tab;
    card_step = [](QDialog &dialog) {
        auto *card = qobject_cast<EmployeeDialog *>(&dialog);
        // An ASSERT inside a lambda leaves the lambda alone, which is still enough to keep the
        // lines below from using a null card.
        ASSERT_NE(card, nullptr);
        qobject_cast<QLineEdit *>(card->input(QStringLiteral("last_name")))->setText(QStringLiteral("Алиева"));
        card->save_button->click();
    };
    select_ids(tab, {a});
    tab.edit_employee();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(EmployeeRepository().get_by_id(a)->value(QStringLiteral("last_name")).toString(), QStringLiteral("Алиева"));
    EXPECT_EQ(cell_text(table_of(tab), 0, 0), QStringLiteral("Алиева Иван")); // refreshed without a window

    // Deleted elsewhere after the tab drew it.
    select_ids(tab, {b});
    // Deletes behind the tab's back: the table still shows the row and the selection still points
    // at it.
    EmployeeRepository().delete_record(b);
    boxes.clear();
    tab.edit_employee();
    // Still the one dialog from the first half, so no second card was opened for the missing
    // record.
    EXPECT_EQ(dialogs, 1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].kind, MessageBox::Kind::Warning);
    EXPECT_EQ(box_texts(), QStringList{"Работники | Карточка работника не найдена."});
    // The notice is followed by a refresh, which removes the stale row without a call from the
    // test.
    EXPECT_EQ(shown_ids(table_of(tab)), QList<qint64>{a});
}

// Compares every box word for word, because the numbers in the closing messages are the only
// report a bulk action gives.
TEST_F(EmployeesTabTest, ArchiveRestoreAndRecalculateReportWhatTheyDid) {
    const qint64 a = employee(QStringLiteral("Алиев"), {{QStringLiteral("status"), QStringLiteral("Архив")}});
    const qint64 b = employee(QStringLiteral("Бобров"), {{QStringLiteral("passport_expiry_date"), QStringLiteral("2026-01-01")}});
    EmployeesTab tab;
    // With nothing selected both actions stop at the same notice, before any question is asked.
    tab.archive_selected();
    tab.recalculate_deadlines_for_selected();
    EXPECT_EQ(box_texts(), (QStringList{"Работники | Выберите хотя бы одного работника.",
                                        "Работники | Выберите хотя бы одного работника."}));
    boxes.clear();
    // Алиев is archived already and is still counted: the message gives 2, the number of selected
    // employees, not the number whose status changed.
    select_ids(tab, {a, b});
    tab.archive_selected();
    EXPECT_EQ(box_texts(), (QStringList{"Архивировать сотрудников | Архивировать 2 выбранных сотрудников?",
                                        "Работники | Обновлено сотрудников: 2. Новый статус: Архив."}));
    EXPECT_EQ(EmployeeRepository().get_by_id(b)->value(QStringLiteral("status")).toString(), QStringLiteral("Архив"));

    boxes.clear();
    // Each step selects its rows itself and does not depend on what a refill leaves selected.
    select_ids(tab, {b});
    tab.restore_selected();
    EXPECT_EQ(box_texts(), (QStringList{"Восстановить сотрудников | Восстановить 1 выбранных сотрудников?",
                                        "Работники | Обновлено сотрудников: 1. Новый статус: Активный."}));
    boxes.clear();
    select_ids(tab, {b});
    // The passport date of 2026-01-01 gives Бобров one deadline record, hence one employee and one
    // record in the message.
    tab.recalculate_deadlines_for_selected();
    EXPECT_EQ(box_texts(),
              QStringList{"Контроль сроков | Пересчитано сотрудников: 1.\nОбновлено записей сроков: 1."});
}

// Reads the written file as bytes, because the encoding mark, the separators, the quoting and the
// line ends are what a spreadsheet program depends on.
TEST_F(EmployeesTabTest, RegisterExportBytesNameAndAFolderThatCannotBeWritten) {
    const qint64 alpha = employer(QStringLiteral("ООО Альфа"));
    // The name contains the field separator, so the export must quote it or the row would gain a
    // column.
    const qint64 a = employee(QStringLiteral("Ким;Ли"));
    const qint64 b = employee(QStringLiteral("Бобров"));
    employ(a, alpha);
    employ(b, alpha);
    EmployeesTab tab;
    tab.export_current_view();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Экспорт"));
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Реестр сотрудников сохранен:\n")));
    const QString path = saved_path();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(get_exports_root()).absoluteFilePath());
    // Both employees have the same employer, which therefore becomes part of the file name.
    EXPECT_TRUE(QFileInfo(path).fileName().contains(QStringLiteral("ООО Альфа"))) << path.toStdString();
    const QByteArray bytes = read_bytes(path);
    const QByteArray header = QStringLiteral("ФИО;Работодатель;Точка;Статус работника;Основание пребывания/работы;"
                                             "Патент / РВП / ВНЖ;Сроки;Проверки;Вложения / фото;Последняя активность\r\n")
                                  .toUtf8();
    // The file starts with the UTF-8 byte order mark, followed directly by the header row.
    EXPECT_TRUE(bytes.startsWith(QByteArray("\xEF\xBB\xBF") + header));
    // Skips the three bytes of the mark. Splitting at the line feed leaves the carriage return on
    // each line, which the check on its last character uses.
    const QList<QByteArray> lines = bytes.mid(3).split('\n');
    ASSERT_EQ(lines.size(), 4); // header, two rows, the empty tail after the last CR LF
    // The empty field between the two semicolons is the location, as neither employment names one.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Бобров Иван;ООО Альфа;;Активный;").toUtf8())) << lines[1].constData();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("\"Ким;Ли Иван\";ООО Альфа;").toUtf8())) << lines[2].constData();
    EXPECT_TRUE(lines[2].endsWith('\r'));

    // Only the selected rows are written; the second file gets a name of its own.
    boxes.clear();
    select_ids(tab, {a});
    tab.export_current_view();
    const QString second = saved_path();
    // The clock stands still in these tests, so a time in the name could not separate the two
    // files; the second export must still not overwrite the first.
    EXPECT_NE(second, path);
    // Two line feeds: the header and the one selected employee.
    EXPECT_EQ(read_bytes(second).count('\n'), 2);

    // The exports folder is a file: a warning, never the success text.
    QDir(get_exports_root()).removeRecursively();
    // The folder is removed first, since a file cannot be created where a directory stands. With a
    // plain file at that path no export can be written below it, and this needs no change of
    // permissions.
    QFile blocker(get_exports_root());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    boxes.clear();
    tab.export_current_view();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].kind, MessageBox::Kind::Warning);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Работники"));
    EXPECT_FALSE(boxes[0].text.contains(QStringLiteral("сохранен:")));
}

// Starts with a tab that has nothing to export in either view, then checks how the chosen problem
// filter shapes the file name.
TEST_F(EmployeesTabTest, ProblemExportIsNamedAfterTheProblemListAndEmptyExportsSaySo) {
    // Built before any employee is stored, so both views are empty and each answers with its own
    // notice instead of a file.
    EmployeesTab empty;
    empty.export_current_view();
    combo(empty, "view_mode_combo")->setCurrentText(QStringLiteral("Проблемные сотрудники"));
    empty.export_current_view();
    EXPECT_EQ(box_texts(), (QStringList{"Экспорт | Нет данных для экспорта.",
                                        "Экспорт | Нет проблемных сотрудников для экспорта."}));

    const qint64 alpha = employer(QStringLiteral("ООО Альфа"));
    const qint64 beta = employer(QStringLiteral("ООО Бета"));
    employ(employee(QStringLiteral("Алиев")), alpha);
    employ(employee(QStringLiteral("Бобров")), beta);
    EmployeesTab tab;
    combo(tab, "view_mode_combo")->setCurrentText(QStringLiteral("Проблемные сотрудники"));
    // The chosen filter becomes the beginning of the file name.
    combo(tab, "problem_filter")->setCurrentText(QStringLiteral("Без вложений"));
    boxes.clear();
    tab.export_current_view();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Список проблемных сотрудников сохранен:\n")));
    const QString name = QFileInfo(saved_path()).fileName();
    EXPECT_TRUE(name.startsWith(QStringLiteral("Без вложений"))) << name.toStdString();
    EXPECT_FALSE(name.contains(QStringLiteral("ООО"))) << name.toStdString(); // two employers: no subject
    EXPECT_TRUE(read_bytes(saved_path())
                    .startsWith(QByteArray("\xEF\xBB\xBF") +
                                QStringLiteral("ФИО;Работодатель;Точка;Проблемы;Сроки;Проверки;Последняя активность\r\n")
                                    .toUtf8()));
    // With the first item, which filters nothing, the name begins with the general title instead
    // of the item's text.
    combo(tab, "problem_filter")->setCurrentIndex(0);
    boxes.clear();
    tab.export_current_view();
    EXPECT_TRUE(QFileInfo(saved_path()).fileName().startsWith(QStringLiteral("Проблемные сотрудники")));
}

// Twelve employees, seven of which fail: enough to exceed the five details that the closing
// message lists.
TEST_F(EmployeesTabTest, BulkPacketsCountEveryoneAndListFiveDetails) {
    QList<qint64> ids;
    // The letters run from "А" to "Л", so the twelve names are all different.
    for (int i = 0; i < 12; ++i)
        ids.append(employee(QStringLiteral("Работник%1").arg(QChar(u'А' + i))));
    // The first seven ids created. The other five are the ones that can succeed.
    const std::set<qint64> failing(ids.begin(), ids.begin() + 7);
    // Stands in for the real document generator. It refers to the local set failing, so it must
    // not outlive the test body in use; TearDown replaces it.
    set_migration_summary_generator([&](qint64 employee_id, const std::optional<QString> &folder) -> QString {
        // The text of this exception is what each detail line is expected to end with.
        if (failing.count(employee_id))
            throw DocumentGenerationError(QStringLiteral("Шаблон не найден"));
        // Writes a small file into the folder it is given, or into the exports root if there is
        // none, so that the caller finds a document at the returned path.
        const QString target = folder.value_or(get_exports_root());
        QDir().mkpath(target);
        const QString path = QDir(target).filePath(QStringLiteral("Сводка.docx"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("docx");
        return path;
    });
    EmployeesTab tab;
    // Without a selection the action stops at a notice, and no question follows.
    tab.generate_packets_for_selected();
    EXPECT_EQ(box_texts(), QStringList{"Работники | Выберите хотя бы одного работника для формирования пакетов "
                                       "миграционного контроля."});
    boxes.clear();
    select_ids(tab, ids);
    tab.generate_packets_for_selected();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].title + QStringLiteral(" | ") + boxes[0].text,
              QStringLiteral("Пакеты миграционного контроля | Сформировать пакеты миграционного контроля для 12 "
                             "сотрудников?"));
    EXPECT_EQ(boxes[1].kind, MessageBox::Kind::Warning);
    const QStringList lines = boxes[1].text.split(QLatin1Char('\n'));
    // Guards the lines read by index below.
    ASSERT_GE(lines.size(), 6);
    // The numbers of successes and warnings are taken from the message itself, as a packet may end
    // in either group. "Успешно: " is 9 characters long, hence mid(9). The skipped number is fixed
    // at 7.
    EXPECT_EQ(lines.mid(0, 6), (QStringList{"Пакетная генерация завершена.", "Успешно: " + lines[1].mid(9),
                                            lines[2], "Пропущено: 7", "", "Подробности:"}));
    // Seven employees were skipped, but the list stops after five reasons.
    int skipped_details = 0;
    for (const QString &line : lines)
        skipped_details += int(line.endsWith(QStringLiteral(": Шаблон не найден")));
    EXPECT_EQ(skipped_details, 5);
    const int successes = lines[1].mid(9).toInt();
    const int warned = lines[2].mid(QStringLiteral("С предупреждениями: ").size()).toInt();
    // Everyone is accounted for: 12 selected less 7 skipped leaves 5, however they divide between
    // success and warning.
    EXPECT_EQ(successes + warned, 5);
}

// The first block uses a tab on its own; the second needs the main window, because the jump leads
// to another of its tabs.
TEST_F(EmployeesTabTest, ContextMenuEntriesAndTheJumpIntoThePatentTab) {
    // This employee's legal basis is not a patent, which decides which entries are enabled.
    const qint64 plain = employee(QStringLiteral("Алиев"), {{QStringLiteral("legal_status"), QStringLiteral("ВНЖ")}});
    const qint64 patent = employee(QStringLiteral("Бобров"), {{QStringLiteral("legal_status"), QStringLiteral("Патент")}});
    {
        EmployeesTab tab;
        // The menu is only built, not shown, so its entries can be read and triggered without a
        // popup. The caller owns it.
        std::unique_ptr<QMenu> menu = tab.build_context_menu(plain);
        ASSERT_NE(menu, nullptr);
        QStringList texts;
        // A separator has no text to compare, so a dash marks its place in the list.
        for (QAction *action : menu->actions())
            texts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
        EXPECT_EQ(texts, (QStringList{"Открыть карточку работника", "Сформировать пакет миграционного контроля",
                                      "Сформировать сводку миграционного контроля", "Открыть проверку патента",
                                      "Открыть проверку РКЛ", "Приложить доказательство", "—",
                                      "Открыть Патентный контур"}));
        // Entries that concern a patent stay in the menu but are disabled, so its layout is the
        // same for both kinds of employee.
        EXPECT_FALSE(find_action(menu.get(), QStringLiteral("Открыть проверку патента"))->isEnabled());
        EXPECT_FALSE(find_action(menu.get(), QStringLiteral("По патенту"))->isEnabled());
        EXPECT_TRUE(find_action(menu.get(), QStringLiteral("По РКЛ"))->isEnabled());
        EXPECT_FALSE(find_action(menu.get(), QStringLiteral("Открыть Патентный контур"))->isEnabled());
        // No employee has this id, and the tab then returns no menu at all.
        EXPECT_EQ(tab.build_context_menu(999), nullptr);

        // The card opens with the initial action; the responder sees the card.
        find_action(menu.get(), QStringLiteral("Открыть проверку РКЛ"))->trigger();
        EXPECT_GE(dialogs, 1);
    }
    MainWindow window;
    window.show_tab(window.employees_tab()); // the window fills a tab when it is shown
    std::unique_ptr<QMenu> menu = window.employees_tab()->build_context_menu(patent);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(find_action(menu.get(), QStringLiteral("Открыть проверку патента"))->isEnabled());
    QAction *jump = find_action(menu.get(), QStringLiteral("Открыть Патентный контур"));
    ASSERT_TRUE(jump->isEnabled());
    // The jump must do two things: bring the patent tab forward and choose this employee in its
    // filter.
    jump->trigger();
    EXPECT_EQ(window.current_tab(), window.patent_workflow_tab());
    EXPECT_EQ(current_combo_id(window.patent_workflow_tab()->findChild<QComboBox *>("employee_filter")), patent);
}

} // namespace

namespace {

// A check of the employee's present value of the field, with the evidence details given.
void store_check(qint64 employee_id, const QString &field, const QVariantMap &details) {
    // The id must belong to a stored employee, because the result is dereferenced at once. The
    // value is worked out from the record, so the check agrees with what the employee has now.
    const QVariantMap employee = *EmployeeRepository().get_by_id(employee_id);
    FieldVerificationRepository().replace_current(employee_id, field, build_field_values(employee).value(field),
                                                  STATUS_CONFIRMED, SOURCE_LOCAL, QStringLiteral("Проверено"),
                                                  QStringLiteral("2025-03-01T10:00:00"), false, false, QString(),
                                                  details);
}

// Runs SQL directly on the shared connection; the test of a locked database uses it to set up and
// remove triggers.
void execute(const QString &sql) { get_connection().exec_script(sql); }

TEST_F(EmployeesTabTest, EvidenceFromTheContextMenuOpensTheFileOrSaysWhyNot) {
    // Records the paths it is asked to open and returns a preset answer, so no program is started.
    // The test keeps its own pointer to read the list and change the answer.
    const auto opener = std::make_shared<RecordingDesktopOpener>();
    set_desktop_opener_for_tests(opener);
    const qint64 id = employee(QStringLiteral("Бобров"), {{QStringLiteral("legal_status"), QStringLiteral("Патент")},
                                                         {QStringLiteral("patent_number"), QStringLiteral("777")}});
    const QString source = QDir(sandbox()).filePath(QStringLiteral("патент.pdf"));
    {
        // The inner block closes the file, so its content is written out before the attachment
        // service reads it.
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF");
    }
    // The returned id is what ties the stored check to this file in the next statement.
    const qint64 attachment = AttachmentService().add_attachment(id, source, QStringLiteral("patent_evidence"));
    store_check(id, FIELD_PATENT_NUMBER, {{QStringLiteral("evidence_present"), true},
                                          {QStringLiteral("evidence_attachment_id"), attachment}});
    // The RKL check names an attachment that is gone.
    store_check(id, FIELD_RKL_CHECK, {{QStringLiteral("evidence_attachment_id"), 99999}});

    // The menu must offer the same evidence in both views, so each gets a new tab and goes through
    // all three outcomes.
    for (const QString &view : {EmployeesTab::REGISTER_VIEW, EmployeesTab::PROBLEM_VIEW}) {
        SCOPED_TRACE(view.toStdString());
        EmployeesTab tab;
        combo(tab, "view_mode_combo")->setCurrentText(view);
        ASSERT_EQ(shown_ids(table_of(tab)), QList<qint64>{id});
        std::unique_ptr<QMenu> menu = tab.build_context_menu(id);
        ASSERT_NE(menu, nullptr);
        QAction *patent = find_action(menu.get(), QStringLiteral("Открыть доказательство патента"));
        QAction *rkl = find_action(menu.get(), QStringLiteral("Открыть доказательство РКЛ"));
        ASSERT_NE(patent, nullptr);
        ASSERT_NE(rkl, nullptr);

        // The opener and the box list are shared by both passes, so what the previous view left
        // behind is cleared first.
        boxes.clear();
        opener->files.clear();
        opener->answer = true;
        patent->trigger();
        // Success is silent: the file goes to the desktop and no box appears.
        EXPECT_TRUE(boxes.isEmpty()) << box_texts().join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(opener->files.size(), 1);
        EXPECT_TRUE(opener->files[0].endsWith(QStringLiteral(".pdf"))) << opener->files[0].toStdString();
        EXPECT_TRUE(QFileInfo::exists(opener->files[0]));

        // A refused open is still recorded, which brings the list to two files, and it gives the
        // first warning. The RKL entry finds no attachment record, so it gives the second warning
        // and adds no file.
        opener->answer = false;
        patent->trigger();
        rkl->trigger();
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_EQ(boxes[0].kind, MessageBox::Kind::Warning);
        EXPECT_EQ(box_texts(),
                  (QStringList{"Работники | Не удалось открыть доказательство проверки патента.",
                               "Работники | Связь с доказательством проверки РКЛ найдена, но запись вложения не "
                               "обнаружена."}));
        EXPECT_EQ(boxes[1].kind, MessageBox::Kind::Warning);
        EXPECT_EQ(opener->files.size(), 2); // the gone attachment never reaches the desktop
    }
    // The fixture's TearDown does not reset this hook, so it is taken back here.
    set_desktop_opener_for_tests(nullptr);
}

// Triggers that raise "database is locked" imitate the failure without a second connection, and
// each can be aimed at one table or one employee. The same tab goes through all the failures and
// must work again at the end.
TEST_F(EmployeesTabTest, ALockedDatabaseDuringABulkActionIsAWarningAndNothingIsReportedDone) {
    // Each passport date yields a deadline record, so the recalculation has something to insert
    // for both employees.
    const qint64 a = employee(QStringLiteral("Алиев"), {{QStringLiteral("passport_expiry_date"), QStringLiteral("2026-01-01")}});
    const qint64 b = employee(QStringLiteral("Бобров"), {{QStringLiteral("passport_expiry_date"), QStringLiteral("2026-02-01")}});
    EmployeesTab tab;
    // Reads the record itself, because the table alone would not show whether something was
    // written.
    const auto status_of = [](qint64 id) {
        return EmployeeRepository().get_by_id(id)->value(QStringLiteral("status")).toString();
    };
    const auto kinds = [this] {
        QList<MessageBox::Kind> list;
        for (const MessageBox::Shown &box : boxes)
            list.append(box.kind);
        return list;
    };

    // Archiving: the one update is refused, so no status changes and no count is shown.
    execute(QStringLiteral("CREATE TRIGGER locked_employees BEFORE UPDATE ON employees BEGIN "
                           "SELECT RAISE(ABORT, 'database is locked'); END;"));
    // Both rows are selected and both updates would hit the trigger, so the action as a whole is
    // expected to fail.
    select_ids(tab, {a, b});
    tab.archive_selected();
    // The first box is the question, answered Yes; the second is the warning.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].kind, MessageBox::Kind::Warning);
    EXPECT_EQ(boxes[1].title, QStringLiteral("Работники"));
    EXPECT_EQ(boxes[1].text, QStringLiteral("Не удалось изменить статус сотрудников.\ndatabase is locked"));
    EXPECT_EQ(status_of(a), QStringLiteral("Активный"));
    EXPECT_EQ(status_of(b), QStringLiteral("Активный"));
    EXPECT_EQ(row_count(table_of(tab)), 2);
    // Removed before the next step, so that each part meets only the failure it is about.
    execute(QStringLiteral("DROP TRIGGER locked_employees"));

    // Recalculating: the second employee's deadlines are refused after the first one's were
    // written; the summary of a finished run never appears.
    execute(QStringLiteral("CREATE TRIGGER locked_deadlines BEFORE INSERT ON deadlines WHEN NEW.employee_id = %1 "
                           "BEGIN SELECT RAISE(ABORT, 'database is locked'); END;")
                .arg(b));
    // The trigger names employee b alone, so the run can write for a before it stops.
    boxes.clear();
    select_ids(tab, {a, b});
    tab.recalculate_deadlines_for_selected();
    // Recalculation asks no question, so the warning is the only box.
    ASSERT_EQ(kinds(), QList<MessageBox::Kind>{MessageBox::Kind::Warning});
    EXPECT_EQ(boxes[0].title, QStringLiteral("Работники"));
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Не удалось пересчитать сроки.\n"))) << boxes[0].text.toStdString();
    EXPECT_FALSE(box_texts().join(QString()).contains(QStringLiteral("Пересчитано сотрудников")));
    EXPECT_EQ(row_count(table_of(tab)), 2); // refreshed and drawn as usual

    // Packets whose history cannot be written count as done with warnings, never as successes.
    set_migration_summary_generator([](qint64, const std::optional<QString> &folder) -> QString {
        // This time the document itself is produced for both employees; what fails afterwards is
        // the record of it.
        const QString target = folder.value_or(get_exports_root());
        QDir().mkpath(target);
        const QString path = QDir(target).filePath(QStringLiteral("Сводка.docx"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("docx");
        return path;
    });
    // Refuses every insert into generated_documents, the table in which finished packets are
    // noted.
    execute(QStringLiteral("CREATE TRIGGER locked_history BEFORE INSERT ON generated_documents BEGIN "
                           "SELECT RAISE(ABORT, 'database is locked'); END;"));
    boxes.clear();
    select_ids(tab, {a, b});
    tab.generate_packets_for_selected();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].kind, MessageBox::Kind::Warning);
    const QStringList lines = boxes[1].text.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 4);
    // The files exist, so nobody is skipped, and the failed record moves both employees from
    // success to warnings.
    EXPECT_EQ(lines.mid(0, 4), (QStringList{"Пакетная генерация завершена.", "Успешно: 0", "С предупреждениями: 2",
                                            "Пропущено: 0"}));
    // The reason reaches the user in the closing message, not just the changed numbers.
    EXPECT_TRUE(boxes[1].text.contains(QStringLiteral("database is locked")));

    // With the lock gone the same tab carries on.
    execute(QStringLiteral("DROP TRIGGER locked_deadlines; DROP TRIGGER locked_history;"));
    boxes.clear();
    select_ids(tab, {a, b});
    tab.archive_selected();
    // The question comes first, so the result is the last box.
    EXPECT_EQ(box_texts().last(), QStringLiteral("Работники | Обновлено сотрудников: 2. Новый статус: Архив."));
    EXPECT_EQ(status_of(b), QStringLiteral("Архив"));
}

// The screen at the sizes users have. At 1366 × 768 (the window filling the available area)
// the register shows at least 15 rows; at 1024 × 768 the screen fits the window and every
// button shows its whole text, in both views and with a jump's narrowing shown.
TEST_F(EmployeesTabTest, TheRegisterKeepsMostOfTheHeightAndEveryButtonFitsAtCommonScreenSizes) {
    // Forty rows are more than the screen can hold, so the number that fits is limited by the
    // layout and not by the data.
    QList<qint64> ids;
    for (int i = 0; i < 40; ++i)
        ids.append(employee(QStringLiteral("Работник%1").arg(i, 2, 10, QLatin1Char('0'))));
    EmployeesTab tab;
    QTableView *table = table_of(tab);
    {
        // The inner block ends this frame before the tab is placed in the smaller one.
        ScreenFrame frame(tab, QSize(1366, 738));
        // Stores the measured height with the test result, which helps to see how close a later
        // change comes to the limit.
        RecordProperty("table_height_1366", table->height());
        EXPECT_GE(table->height(), 360);
        // Keeps the division below from dividing by zero when the row has no height.
        ASSERT_GT(table->rowHeight(0), 0);
        // Integer division counts whole rows: with a row height of 20, for example, a viewport of
        // 319 gives 15.
        EXPECT_GE(table->viewport()->height() / table->rowHeight(0), 15);
        expect_every_button_whole(tab);
    }
    ScreenFrame frame(tab, QSize(1024, 738));
    // A jump starts with the view and ends with an employee id, where 0 means no narrowing. The
    // third case adds the narrowing bar, which takes height from the table.
    const struct {
        const char *name;
        EmployeesJump jump;
    } cases[] = {
        {"register", {}},
        {"problems", {EmployeesTab::PROBLEM_VIEW, {}, {}, 0}},
        {"narrowed", {EmployeesTab::REGISTER_VIEW, {}, {}, ids[3]}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tab.show(c.jump);
        // The new layout has to be processed before sizes are read, otherwise the measurements
        // would belong to the previous case.
        ScreenFrame::settle();
        EXPECT_LE(tab.width(), frame.window().width());
        // The width alone may look right while the content asks for more than the window has, so
        // the minimum size is checked as well.
        EXPECT_LE(tab.minimumSizeHint().width(), frame.window().width());
        expect_every_button_whole(tab);
        EXPECT_GE(table->height(), 250);
    }
    // The last case leaves the narrowing in place, which confirms that its button was among those
    // measured.
    EXPECT_TRUE(widget<QPushButton>(&tab, "clear_narrowing_button")->isVisibleTo(&tab));
}

// A 10,000-character name (nothing limits its length) keeps its column at the cap, cut short
// with its whole text in the tool tip, in both views; a long employer in the employer list
// widens neither the list nor the screen.
TEST_F(EmployeesTabTest, AVeryLongNameIsCutShortInItsColumnAndShownWholeInItsToolTip) {
    const QString long_name = QString(10000, QChar(u'Ж'));
    const QString long_employer = QString(10000, QChar(u'Щ'));
    // A single row, so row 0 is the one to hover over in both views.
    employ(employee(long_name), employer(long_employer));
    EmployeesTab tab;
    ScreenFrame frame(tab, QSize(1366, 738));
    QTableView *table = table_of(tab);
    // Sends the viewport the event that Qt sends when the mouse rests on a cell, aimed at the
    // cell's centre, and returns the tip that appears or an empty string.
    const auto tool_tip_at = [table](int column) {
        const QRect cell = table->visualRect(table->model()->index(0, column));
        QHelpEvent help(QEvent::ToolTip, cell.center(), table->viewport()->mapToGlobal(cell.center()));
        // Hides a tip left from the previous call, so its text cannot be mistaken for the answer
        // to this one.
        QToolTip::hideText();
        QApplication::sendEvent(table->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    for (const QString &view : {EmployeesTab::REGISTER_VIEW, EmployeesTab::PROBLEM_VIEW}) {
        SCOPED_TRACE(view.toStdString());
        tab.show({view, {}, {}, 0});
        // Column widths are read next, so the pending layout work of the new view must be finished
        // first.
        ScreenFrame::settle();
        ASSERT_EQ(row_count(table), 1);
        for (int column = 0; column < table->model()->columnCount(); ++column)
            EXPECT_LE(table->columnWidth(column), EmployeesTab::MAX_COLUMN_WIDTH) << column;
        // The cap alone would also accept a collapsed column; this asks for a name column that can
        // still be read.
        EXPECT_GT(table->columnWidth(0), 100);
        // Looks for the name within the tip, because a cell's tip may contain further lines.
        EXPECT_TRUE(tool_tip_at(0).contains(long_name));
        EXPECT_TRUE(tool_tip_at(1).contains(long_employer));
    }
    // The list contains an employer name of 10,000 characters, and its width must not follow the
    // longest item.
    EXPECT_LE(combo(tab, "employer_filter")->width(), 400);
    EXPECT_LE(tab.minimumSizeHint().width(), 1366);
}

// A jump with an employee id shows that employee alone, namesakes apart, and says so above
// the table; the narrowing ends with its button, with "Сбросить фильтры" and with a jump
// without an employee.
TEST_F(EmployeesTabTest, AJumpWithAnEmployeeShowsThatEmployeeAloneUntilTheNarrowingIsCleared) {
    // Replaces the helper's default first name, so the two employees have the same full name and
    // only the id tells them apart.
    const QVariantMap bakhtiyor{{QStringLiteral("first_name"), QStringLiteral("Бахтиёр")}};
    const qint64 first = employee(QStringLiteral("Иванов"), bakhtiyor);
    const qint64 second = employee(QStringLiteral("Иванов"), bakhtiyor);
    const qint64 other = employee(QStringLiteral("Петров"));
    EmployeesTab tab;
    QTableView *table = table_of(tab);
    auto *bar = widget<QWidget>(&tab, "narrowing_bar");
    // Sorted by id, since the table has an order of its own that is of no interest here. The ids
    // grow with each creation, so first, second, other is already ascending.
    const auto all = [&] {
        QList<qint64> ids = shown_ids(table);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const QList<qint64> everyone = {first, second, other};
    EXPECT_FALSE(bar->isVisibleTo(&tab));

    // Each way of ending the narrowing is a function, so all of them go through the same steps
    // before and after.
    const struct {
        const char *name;
        std::function<void()> clear;
    } clearings[] = {
        {"its button", [&] { widget<QPushButton>(&tab, "clear_narrowing_button")->click(); }},
        {"reset", [&] { widget<QPushButton>(&tab, "reset_filters_button")->click(); }},
        {"another jump", [&] { tab.show({EmployeesTab::REGISTER_VIEW, {}, {}, 0}); }},
    };
    for (const auto &c : clearings) {
        SCOPED_TRACE(c.name);
        search_of(tab)->setText(QStringLiteral("Петров")); // set back by the jump
        tab.show({EmployeesTab::REGISTER_VIEW, {}, {}, second});
        EXPECT_EQ(shown_ids(table), QList<qint64>{second});
        // The text typed before the jump would have hidden Иванов, so the jump has to clear it to
        // show the employee.
        EXPECT_TRUE(search_of(tab)->text().isEmpty());
        ASSERT_TRUE(bar->isVisibleTo(&tab));
        EXPECT_EQ(widget<QLabel>(&tab, "narrowing_label")->text(),
                  QStringLiteral("Показан только работник «Иванов Бахтиёр»."));
        // Other filters still apply to the one employee.
        combo(tab, "view_mode_combo")->setCurrentText(EmployeesTab::PROBLEM_VIEW);
        // The employee has problems because nothing is checked, so the narrowed problem view still
        // contains one row.
        EXPECT_EQ(shown_ids(table), QList<qint64>{second});
        combo(tab, "view_mode_combo")->setCurrentText(EmployeesTab::REGISTER_VIEW);
        c.clear();
        EXPECT_EQ(all(), everyone);
        // Removing the narrowing must also hide the bar, or it would go on naming an employee
        // while everyone is listed.
        EXPECT_FALSE(bar->isVisibleTo(&tab));
    }

    // An employee gone since the jump's list leaves the view empty, the narrowing still named.
    tab.show({EmployeesTab::REGISTER_VIEW, {}, {}, other + 100});
    // No employee has this id, which stands for a record deleted between building the list and
    // jumping from it.
    EXPECT_TRUE(shown_ids(table).isEmpty());
    // With no record to take a name from, the label falls back to the id, so the user can see why
    // the table is empty.
    EXPECT_EQ(widget<QLabel>(&tab, "narrowing_label")->text(),
              QStringLiteral("Показан только работник «ID %1».").arg(other + 100));
}

} // namespace
