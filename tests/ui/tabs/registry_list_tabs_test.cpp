/*
 * Drives the employer, location and employment list tabs against a database, with message boxes
 * and dialogs answered by callbacks instead of a person. A typical test writes records through the
 * repositories, builds a tab, which loads its list at once, then selects a row and clicks a
 * button. The click runs the fixture's `respond` on a dialog that opens and takes `answer` for a
 * question, so both must be set before the click. Afterwards the checks read the table's model,
 * the log of boxes and the database. Records written after a tab was built stay out of its table
 * until it reloads, and several tests use that to tell whether it did.
 */
#include "ui/tabs/employers_tab.h"
#include "ui/tabs/employments_tab.h"
#include "ui/tabs/locations_tab.h"

#include "database/connection.h"
#include "database/init_db.h"
#include "repositories/employee_repository.h"
#include "services/date_utils.h"
#include "support/database_write_lock.h"
#include "support/find_widget.h"
#include "support/screen_frame.h"
#include "support/test_env.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/employer_dialog.h"
#include "ui/dialogs/employment_dialog.h"
#include "ui/dialogs/location_dialog.h"
#include "ui/message_box.h"
#include "ui/widgets/date_input.h"

#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Widgets are found by object name, so a name changed in a tab shows up as a failing test and not
// as a build error.
QTableView *table_of(const QWidget &tab) { return widget<QTableView>(&tab, "table"); }
QPushButton *button_of(const QWidget &tab, const char *name) { return widget<QPushButton>(&tab, name); }

// Reads the model and not the header view, so the result has the whole texts in model order,
// whatever the column widths are.
QStringList headers_of(const QTableView *table) {
    QStringList out;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        out.append(table->model()->headerData(c, Qt::Horizontal).toString());
    return out;
}

// With Qt's table models a row of -1 gives an invalid index and so an empty string. A missed
// row_of() passed in here therefore reads as an empty cell, not as an error.
QString cell_of(const QTableView *table, int row, int column, int role = Qt::DisplayRole) {
    return table->model()->index(row, column).data(role).toString();
}

int row_count(const QTableView *table) { return table->model()->rowCount(); }

// Display texts only, in the order the model holds them. A comparison with this result checks the
// row order too, unless the caller sorts both sides first.
QList<QStringList> cells_of(const QTableView *table) {
    QList<QStringList> rows;
    for (int r = 0; r < row_count(table); ++r) {
        QStringList row;
        for (int c = 0; c < table->model()->columnCount(); ++c)
            row.append(cell_of(table, r, c));
        rows.append(row);
    }
    return rows;
}

// Matches the whole text exactly and gives the first row when several are equal, or -1 when none
// is. An empty text is a valid search: it finds the first row whose cell is blank.
int row_of(const QTableView *table, int column, const QString &text) {
    for (int r = 0; r < row_count(table); ++r)
        if (cell_of(table, r, column) == text)
            return r;
    return -1;
}

// A table name cannot be bound as an SQL parameter, so it is pasted into the statement. Pass a
// literal name only.
qint64 count_rows(const QString &table) {
    return get_connection().scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong();
}

// Fixture shared by the tests below. It holds the two scripted reactions, `answer` for questions
// and `respond` for dialogs, and the installed callbacks read them at the moment a box or dialog
// appears.
class RegistryListTabsTest : public SandboxTest {
protected:
    // The base set-up runs before the database is initialized, and both responders are in place
    // before a test body can build a tab, since loading a list may already show a warning.
    void SetUp() override {
        SandboxTest::SetUp();
        initialize_database();
        // Captures the fixture and not the value, so a test can change `answer` between two clicks
        // without installing anything again. Boxes that are not questions get Ok.
        MessageBox::set_responder_for_tests([this](const MessageBox::Shown &shown) {
            if (shown.kind == MessageBox::Kind::Question)
                return answer;
            return QMessageBox::Ok;
        });
        // Without a `respond` the dialog is rejected, so a card that a test did not plan for
        // closes again as cancelled.
        DialogRunner::set_responder_for_tests([this](QDialog &dialog) {
            if (respond)
                respond(dialog);
            else
                dialog.reject();
        });
    }
    // Both responders hold a pointer to this fixture, so they are removed before it is destroyed.
    // The order is the reverse of SetUp.
    void TearDown() override {
        DialogRunner::reset_for_tests();
        MessageBox::reset_for_tests();
        SandboxTest::TearDown();
    }
    // Joins title and text as "title | text", in the order shown since the responder was last
    // installed. One list comparison thus checks the wording, the order and that no further box
    // appeared.
    static QStringList boxes() {
        QStringList out;
        for (const MessageBox::Shown &shown : MessageBox::shown_for_tests())
            out.append(shown.title + QStringLiteral(" | ") + shown.text);
        return out;
    }
    // A fresh responder forgets the boxes shown so far; the answers stay the same.
    void reinstall_boxes() {
        // The same rule as in SetUp. Change both together, or a test will get other answers after
        // it has cleared the log.
        MessageBox::set_responder_for_tests([this](const MessageBox::Shown &shown) {
            if (shown.kind == MessageBox::Kind::Question)
                return answer;
            return QMessageBox::Ok;
        });
    }
    // Sets the current index, which is what the edit and delete buttons are tested against. A row
    // of -1 gives an invalid index and leaves nothing chosen.
    static void select_row(QTableView *table, int row) { table->setCurrentIndex(table->model()->index(row, 0)); }

    // Yes by default, so a delete goes ahead unless the test sets No first.
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    // Runs inside the click that opened the dialog, so its effects are there when click() returns.
    // It stays set for later dialogs until replaced; a lambda that captures locals by reference
    // must not be called after they are gone.
    std::function<void(QDialog &)> respond;
};

// ----- employers -----

TEST_F(RegistryListTabsTest, EmployersTabColumnsAndCells) {
    EmployerRepository employers;
    // The spaces around the INN are deliberate input: the expected row below has them too, so
    // neither the repository nor the tab trims this value.
    employers.create({{"short_name", QStringLiteral("Ромашка")}, {"full_name", QStringLiteral("ООО «Ромашка»")},
                      {"type", QStringLiteral("ООО")}, {"inn", QStringLiteral(" 7707083893 ")},
                      {"phone", QStringLiteral("+7 900")}, {"email", QStringLiteral("a@b.ru")},
                      {"status", QStringLiteral("активен")}});
    // Has no short name, so the first column falls back to the full name.
    employers.create({{"full_name", QStringLiteral("ИП Петров")}, {"type", QStringLiteral("ИП")}});
    // Has neither name, so its first cell stays blank. The null QString counts as an empty text
    // and not as NULL, which puts this row after the one above in the expected order.
    employers.create({{"short_name", QString()}, {"status", QStringLiteral("архив")}});

    EmployersTab tab;
    EXPECT_EQ(widget<QLabel>(&tab, "title_label")->text(), QStringLiteral("Работодатели"));
    EXPECT_EQ(widget<QLabel>(&tab, "title_label")->styleSheet(), QStringLiteral("font-size: 20px; font-weight: 600;"));
    // findChild gives null for a missing child, and that is the expected result here: the
    // employments tab has a refresh button, this one does not.
    EXPECT_EQ(tab.findChild<QPushButton *>(QStringLiteral("refresh_button")), nullptr);
    EXPECT_EQ(headers_of(table_of(tab)), (QStringList{"Краткое наименование", "Тип", "ИНН", "Телефон", "Email", "Статус"}));
    // In the repository's order: a NULL short name before an empty one.
    EXPECT_EQ(cells_of(table_of(tab)), (QList<QStringList>{{"ИП Петров", "ИП", "", "", "", ""},
                                                       {"", "", "", "", "", "архив"},
                                                       {"Ромашка", "ООО", " 7707083893 ", "+7 900", "a@b.ru", "активен"}}));
    // With sorting off, a row number in the view stays the position in tab.rows(). Other tests
    // rely on this when they take a record's id from rows() by table row.
    EXPECT_FALSE(table_of(tab)->isSortingEnabled());
    EXPECT_FALSE(table_of(tab)->verticalHeader()->isVisible());
}

TEST_F(RegistryListTabsTest, LongTextsAreCutShortInTheirCellsAndWholeInTheirToolTips) {
    // The phrase with its trailing space is 41 characters, so four make 164, and trimming leaves
    // 163. That is far too wide for one column.
    const QString long_name = QStringLiteral("Общество с ограниченной ответственностью ").repeated(4).trimmed();
    // No short name is given, so the long full name lands in column 0. The long status makes a
    // second column compete for the width.
    EmployerRepository().create({{"full_name", long_name}, {"status", long_name}});
    EmployersTab tab;
    ScreenFrame frame(tab, QSize(1366, 738));  // the columns are fitted to the table's width
    EXPECT_LE(table_of(tab)->columnWidth(0), ListTab::MAX_COLUMN_WIDTH);
    // The model still hands out the whole text; only the column width limits what can be seen. The
    // tool tip is checked separately because it is the user's way to read the rest.
    EXPECT_EQ(cell_of(table_of(tab), 0, 0), long_name);
    EXPECT_EQ(cell_of(table_of(tab), 0, 0, Qt::ToolTipRole), long_name);
    // Without this a long text could wrap onto further lines instead of being cut.
    EXPECT_FALSE(table_of(tab)->wordWrap());
    EXPECT_GT(table_of(tab)->columnWidth(0), 100);  // still sized to its contents up to the cap
}

TEST_F(RegistryListTabsTest, EmployersAddEditAndCancel) {
    EmployersTab tab;
    respond = [](QDialog &dialog) {
        auto *card = qobject_cast<EmployerDialog *>(&dialog);
        // ASSERT_NE returns from this lambda only, which is why the lambda must return void. The
        // test body goes on after the click, and its own checks then fail as well.
        ASSERT_NE(card, nullptr);
        // An id of 0 marks a card for a new record; the edit further down expects the real id.
        EXPECT_EQ(card->employer_id(), 0);
        // Typed with spaces on both sides; the cell and the stored name are later expected without
        // them, so the save path trims.
        card->line_edits.value("full_name")->setText(QStringLiteral(" ООО «Лютик» "));
        card->accept();
    };
    button_of(tab, "add_button")->click();
    // No refresh is called here: the tab reloads by itself after an accepted card.
    ASSERT_EQ(row_count(table_of(tab)), 1);
    EXPECT_EQ(cell_of(table_of(tab), 0, 0), QStringLiteral("ООО «Лютик»"));
    const qint64 id = tab.rows().at(0).id;
    // The test never typed a status, so this value is a default that the add path supplies.
    EXPECT_EQ(EmployerRepository().get_by_id(id)->value("status"), QStringLiteral("активен"));

    // A cancelled card writes nothing and does not reload.
    EmployerRepository().create({{"short_name", QStringLiteral("Тайком")}});
    respond = [](QDialog &dialog) { dialog.reject(); };
    button_of(tab, "add_button")->click();
    EXPECT_EQ(row_count(table_of(tab)), 1);
    EXPECT_EQ(count_rows("employers"), 2);

    // Brings the marker record into the table. The row of the first employer may have moved, so it
    // is looked up by name and not assumed to be 0.
    tab.refresh_data();
    const int row = row_of(table_of(tab), 0, QStringLiteral("ООО «Лютик»"));
    select_row(table_of(tab), row);
    respond = [id](QDialog &dialog) {
        auto *card = qobject_cast<EmployerDialog *>(&dialog);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->employer_id(), id);
        card->line_edits.value("phone")->setText(QStringLiteral("8 800"));
        card->accept();
    };
    // A double-click on any cell of the row acts as "Редактировать".
    emit table_of(tab)->doubleClicked(table_of(tab)->model()->index(row, 3));
    EXPECT_EQ(EmployerRepository().get_by_id(id)->value("phone"), QStringLiteral("8 800"));
    // Only the phone was changed in the card, so the name must come through the save untouched.
    EXPECT_EQ(EmployerRepository().get_by_id(id)->value("full_name"), QStringLiteral("ООО «Лютик»"));
    // The row is searched again because the accepted card made the tab reload.
    EXPECT_EQ(cell_of(table_of(tab), row_of(table_of(tab), 0, QStringLiteral("ООО «Лютик»")), 3), QStringLiteral("8 800"));
}

TEST_F(RegistryListTabsTest, NoSelectionInformsInEachTab) {
    // Gives the employers table a row that is not chosen, while the other two tables are empty.
    // Both situations must lead to the same kind of message.
    EmployerRepository().create({{"short_name", QStringLiteral("Ромашка")}});
    EmployersTab employers;
    LocationsTab locations;
    EmploymentsTab employments;
    // The casts give the list one element type; three pointers to different classes could not be
    // deduced as one.
    for (ListTab *tab : {static_cast<ListTab *>(&employers), static_cast<ListTab *>(&locations),
                         static_cast<ListTab *>(&employments)}) {
        // An invalid index clears the current row, in case the tab chose one when it loaded.
        table_of(*tab)->setCurrentIndex(QModelIndex());
        button_of(*tab, "edit_button")->click();
        button_of(*tab, "delete_button")->click();
    }
    EXPECT_EQ(boxes(), (QStringList{"Работодатели | Выберите работодателя для редактирования.",
                                    "Работодатели | Выберите работодателя для удаления.",
                                    "Точки | Выберите точку для редактирования.",
                                    "Точки | Выберите точку для удаления.",
                                    "Трудоустройства | Выберите запись для редактирования.",
                                    "Трудоустройства | Выберите запись для удаления."}));
    // The message must replace the card: with nothing chosen, no dialog may open at all.
    EXPECT_TRUE(DialogRunner::shown_for_tests().isEmpty());
}

TEST_F(RegistryListTabsTest, EmployerDeletePaths) {
    EmployerRepository employers;
    // Four employers for four outcomes: `used` has an employment, `free` is only a location's
    // default, `nameless` has no reference, and `in_workflow` is a location's default and is also
    // named by a patent workflow.
    const qint64 used = employers.create({{"short_name", QStringLiteral("Занятой")}});
    const qint64 free = employers.create({{"full_name", QStringLiteral("Свободный")}});
    const qint64 nameless = employers.create({{"inn", QStringLiteral("7707083893")}});
    const qint64 in_workflow = employers.create({{"short_name", QStringLiteral("В патенте")}});
    const qint64 employee = EmployeeRepository().create({{"last_name", QStringLiteral("Иванов")}});
    EmploymentRepository().create({{"employee_id", employee}, {"employer_id", used}, {"hire_date", "2024-01-01"}});
    const qint64 shop = LocationRepository().create({{"name", QStringLiteral("Магазин")}, {"default_employer_id", free}});
    // Shows whether a refused delete leaves other records alone: this location must still have its
    // default employer at the end.
    const qint64 kiosk = LocationRepository().create({{"name", QStringLiteral("Киоск")}, {"default_employer_id", in_workflow}});
    // This reference is not covered by the check made before the question, so the refusal comes
    // from the database after the user has said Yes.
    get_connection().execute(QStringLiteral("INSERT INTO patent_workflows (employee_id, employer_id) VALUES (?, ?)"),
                             {employee, in_workflow});

    EmployersTab tab;
    // Looks the row up at each call, since a successful delete reloads the table and moves rows.
    // An empty name selects the employer with a blank first cell.
    const auto select = [&](const QString &name) { select_row(table_of(tab), row_of(table_of(tab), 0, name)); };
    // One attempt to delete: the row to choose, the answer to give, the exact boxes expected, and
    // whether the employer is gone afterwards.
    struct Case {
        const char *name;
        QString row;
        QMessageBox::StandardButton answer;
        QStringList boxes;
        bool deleted;
    };
    // The cases share one tab and one database, so their order counts. The No for "Свободный" must
    // come before the case that deletes it, and the first three must leave the list as it was
    // loaded.
    const Case cases[] = {
        {"used by employments: refused before asking", "Занятой", QMessageBox::Yes,
         {"Удаление невозможно | Работодатель используется в разделе трудоустройств."}, false},
        {"answered No", "Свободный", QMessageBox::No, {"Удаление работодателя | Удалить запись «Свободный»?"}, false},
        {"referenced elsewhere: the database refuses", "В патенте", QMessageBox::Yes,
         {"Удаление работодателя | Удалить запись «В патенте»?",
          "Удаление невозможно | Не удалось удалить работодателя из-за связанных записей."},
         false},
        {"no name", "", QMessageBox::Yes, {"Удаление работодателя | Удалить запись «выбранного работодателя»?"}, true},
        {"deleted", "Свободный", QMessageBox::Yes, {"Удаление работодателя | Удалить запись «Свободный»?"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reinstall_boxes();
        answer = c.answer;
        // The count makes the marker's name new when it has to be. The first four cases start from
        // 4 rows and each add a "Новый 4"; the fourth deletes one and reloads, giving 4 - 1 + 4 =
        // 7 rows. The last case then adds "Новый 7", which cannot be confused with the markers
        // already listed.
        const int rows_before = row_count(table_of(tab));
        EmployerRepository().create({{"short_name", QStringLiteral("Новый %1").arg(rows_before)}});  // behind the tab's back
        select(c.row);
        button_of(tab, "delete_button")->click();
        EXPECT_EQ(boxes(), c.boxes);
        // Reloaded only after a delete.
        EXPECT_EQ(row_of(table_of(tab), 0, QStringLiteral("Новый %1").arg(rows_before)) >= 0, c.deleted);
    }
    // Checked in the database as well, because an unchanged table alone would not show that the
    // record survived.
    EXPECT_TRUE(employers.get_by_id(used).has_value());
    EXPECT_TRUE(employers.get_by_id(in_workflow).has_value());
    EXPECT_FALSE(employers.get_by_id(nameless).has_value());
    EXPECT_FALSE(employers.get_by_id(free).has_value());
    // Deleted with its location's default employer cleared; a refused delete kept it.
    EXPECT_FALSE(LocationRepository().get_by_id(shop)->value("default_employer_id").isValid());
    EXPECT_EQ(LocationRepository().get_by_id(kiosk)->value("default_employer_id"), in_workflow);
}

TEST_F(RegistryListTabsTest, DatabaseFailuresAreWarningsTitledAfterTheTab) {
    EmployerRepository().create({{"short_name", QStringLiteral("Ромашка")}});
    LocationRepository().create({{"name", QStringLiteral("Магазин")}});
    EmployersTab employers;
    LocationsTab locations;
    EmploymentsTab employments;
    // Dropped only after the tabs were built, so their first load succeeds and just the later
    // actions fail.
    get_connection().execute(QStringLiteral("DROP TABLE employment_records"));

    reinstall_boxes();
    select_row(table_of(employers), 0);
    button_of(employers, "delete_button")->click();
    button_of(employments, "refresh_button")->click();
    // Two clicks, two boxes: the employer's delete fails while looking for employments, so the
    // question is never asked.
    ASSERT_EQ(boxes().size(), 2);
    // Only the part up to the line break is compared; the details after it are left open.
    EXPECT_TRUE(boxes().at(0).startsWith(QStringLiteral("Работодатели | Не удалось удалить работодателя.\n")));
    EXPECT_TRUE(boxes().at(1).startsWith(QStringLiteral("Трудоустройства | Не удалось загрузить список трудоустройств.\n")));
    // The failed delete must leave the list on screen as it was.
    EXPECT_EQ(row_count(table_of(employers)), 1);

    // A card whose lists cannot be read does not open; the tab stays usable.
    get_connection().execute(QStringLiteral("DROP TABLE employers"));
    // Starts a new log, so that the positions 0 and 1 below belong to the two add clicks.
    reinstall_boxes();
    // Both cards offer a choice of employers, so both need the table that was just dropped.
    button_of(employments, "add_button")->click();
    button_of(locations, "add_button")->click();
    ASSERT_EQ(boxes().size(), 2);
    EXPECT_TRUE(boxes().at(0).startsWith(QStringLiteral("Трудоустройства | Не удалось открыть карточку трудоустройства.\n")));
    EXPECT_TRUE(boxes().at(1).startsWith(QStringLiteral("Точки | Не удалось открыть карточку точки.\n")));
    EXPECT_TRUE(DialogRunner::shown_for_tests().isEmpty());
    EXPECT_EQ(row_count(table_of(locations)), 1);
}

// ----- locations -----

TEST_F(RegistryListTabsTest, LocationsTabCellsAddAndDelete) {
    const qint64 romashka = EmployerRepository().create({{"short_name", QStringLiteral("Ромашка")}});
    // Has only a full name, so the employer column must fall back to it just as the employers tab
    // does in its first column.
    const qint64 lutik = EmployerRepository().create({{"full_name", QStringLiteral("ООО «Лютик»")}});
    LocationRepository locations;
    const qint64 shop = locations.create({{"name", QStringLiteral("Магазин")}, {"address", QStringLiteral("ул. Ленина, 1")},
                                          {"default_employer_id", romashka}, {"status", QStringLiteral("Активный")}});
    locations.create({{"name", QStringLiteral("Склад")}, {"default_employer_id", lutik}});
    // A location without a name sorts first and has a blank first cell, which is why it is later
    // found by its address.
    const qint64 unnamed = locations.create({{"address", QStringLiteral("пустырь")}});
    const qint64 employee = EmployeeRepository().create({{"last_name", QStringLiteral("Иванов")}});
    // This employment refers to the shop, so the database will refuse to delete that location.
    EmploymentRepository().create({{"employee_id", employee}, {"employer_id", romashka}, {"location_id", shop}});

    LocationsTab tab;
    EXPECT_EQ(widget<QLabel>(&tab, "title_label")->text(), QStringLiteral("Точки"));
    EXPECT_EQ(headers_of(table_of(tab)), (QStringList{"Наименование точки", "Адрес точки", "Работодатель по умолчанию", "Статус"}));
    EXPECT_EQ(cells_of(table_of(tab)), (QList<QStringList>{{"", "пустырь", "", ""},
                                                       {"Магазин", "ул. Ленина, 1", "Ромашка", "Активный"},
                                                       {"Склад", "", "ООО «Лютик»", ""}}));

    respond = [lutik](QDialog &dialog) {
        auto *card = qobject_cast<LocationDialog *>(&dialog);
        ASSERT_NE(card, nullptr);
        card->name_edit->setText(QStringLiteral("Киоск"));
        // findText gives -1 for an unknown text, which would leave no employer chosen; the checks
        // on the new row would then fail.
        card->default_employer_combo->setCurrentIndex(card->default_employer_combo->findText(QStringLiteral("ООО «Лютик»")));
        card->accept();
    };
    button_of(tab, "add_button")->click();
    const int kiosk_row = row_of(table_of(tab), 0, QStringLiteral("Киоск"));
    ASSERT_GE(kiosk_row, 0);
    EXPECT_EQ(cell_of(table_of(tab), kiosk_row, 2), QStringLiteral("ООО «Лютик»"));
    // Uses the table row as the position in rows(), which holds as long as the view shows the rows
    // in loaded order.
    EXPECT_EQ(LocationRepository().get_by_id(tab.rows().at(kiosk_row).id)->value("default_employer_id"), lutik);

    reinstall_boxes();
    // The shop is asked about first and refused afterwards, whereas an employer with employments
    // is refused before the question.
    select_row(table_of(tab), row_of(table_of(tab), 0, QStringLiteral("Магазин")));
    button_of(tab, "delete_button")->click();
    select_row(table_of(tab), row_of(table_of(tab), 1, QStringLiteral("пустырь")));
    answer = QMessageBox::No;
    button_of(tab, "delete_button")->click();
    answer = QMessageBox::Yes;
    // No new selection is needed: after the No the list was not reloaded, so the same row is still
    // current.
    button_of(tab, "delete_button")->click();
    EXPECT_EQ(boxes(), (QStringList{"Удаление точки | Удалить точку «Магазин»?",
                                    "Удаление невозможно | Не удалось удалить точку из-за связанных записей.",
                                    "Удаление точки | Удалить точку «»?", "Удаление точки | Удалить точку «»?"}));
    EXPECT_TRUE(locations.get_by_id(shop).has_value());
    EXPECT_FALSE(locations.get_by_id(unnamed).has_value());
    // Three locations were created and the kiosk added, then one was deleted: 3 + 1 - 1 = 3.
    EXPECT_EQ(row_count(table_of(tab)), 3);
}

// ----- layout -----

// At 1366 × 768 (the window filling the available area) each tab gives its table most of the
// height; at 1024 × 768 each fits the window and every button shows its whole text.
TEST_F(RegistryListTabsTest, EachTableTakesMostOfTheHeightAndEveryButtonFitsAtCommonScreenSizes) {
    EmployersTab employers;
    LocationsTab locations;
    EmploymentsTab employments;
    // Pairs each tab with a name, used for the failure trace and for the key of the recorded
    // height.
    const struct {
        const char *name;
        ListTab *tab;
    } tabs[] = {{"employers", &employers}, {"locations", &locations}, {"employments", &employments}};
    for (const auto &[name, tab] : tabs) {
        SCOPED_TRACE(name);
        {
            // The inner block ends this frame's life before the second one is built around the
            // same tab.
            ScreenFrame frame(*tab, QSize(1366, 738));
            // Written to the test report as a property, so the height can be read even when the
            // check passes.
            RecordProperty(std::string("table_height_1366_") + name, table_of(*tab)->height());
            // Whole-number arithmetic, rounded down: a tab 700 px high needs a table of at least
            // 700 * 85 / 100 = 595 px.
            EXPECT_GE(table_of(*tab)->height(), tab->height() * 85 / 100);
        }
        ScreenFrame frame(*tab, QSize(1024, 738));
        // A tab whose minimum width is too large would come out wider than the window.
        EXPECT_LE(tab->width(), frame.window().width());
        expect_every_button_whole(*tab);
    }
}

// The eleven employment columns fit the default window (1286 px wide on a 1366 px screen)
// without a horizontal scroll bar: the long texts give way, cut short and whole in their
// tool tips; the short columns keep their whole texts.
TEST_F(RegistryListTabsTest, EmploymentColumnsFitTheDefaultWindowWithoutScrollingSideways) {
    // The names here and below are long on purpose: columns 1 to 5 hold the texts that must give
    // way to the others.
    const qint64 employer = EmployerRepository().create({{"short_name", QStringLiteral("ООО «Северная строительная компания»")}});
    const qint64 location =
        LocationRepository().create({{"name", QStringLiteral("Склад №1, ул. Промышленная, д. 12, корп. 3")}});
    const qint64 employee = EmployeeRepository().create({{"last_name", QStringLiteral("Абдурахмонов")},
                                                         {"first_name", QStringLiteral("Бахтиёржон")},
                                                         {"middle_name", QStringLiteral("Илхомжонович")}});
    EmploymentRepository().create({{"employee_id", employee}, {"employer_id", employer}, {"location_id", location},
                                   {"position", QStringLiteral("Подсобный рабочий на строительной площадке")},
                                   {"contract_type", QStringLiteral("трудовой договор")},
                                   {"hire_date", "2024-03-01"}, {"termination_date", "2024-12-31"},
                                   {"status", QStringLiteral("прекращено")}, {"need_hire_notification", 1}});
    EmploymentsTab tab;
    ScreenFrame frame(tab, QSize(1286, 720));
    // The size hints below are asked for through QAbstractItemView because QTableView redeclares
    // sizeHintForColumn as protected, while the base class has it public.
    QTableView *table = table_of(tab);
    // length() is the sum of the column widths, so this holds exactly when there is nothing to
    // scroll to sideways.
    EXPECT_LE(table->horizontalHeader()->length(), table->viewport()->width());
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
    // The id, dates, status and flags stay whole.
    for (int column : {0, 6, 7, 8, 9, 10})
        EXPECT_GE(table->columnWidth(column), static_cast<const QAbstractItemView *>(table)->sizeHintForColumn(column)) << column;
    // The name is put together from last, first and middle name, and the tool tip must give all of
    // it.
    EXPECT_EQ(cell_of(table, 0, 1, Qt::ToolTipRole), QStringLiteral("Абдурахмонов Бахтиёржон Илхомжонович"));
}

// ----- employments -----

TEST_F(RegistryListTabsTest, EmploymentsTabCells) {
    const qint64 romashka = EmployerRepository().create({{"short_name", QStringLiteral("Ромашка")}});
    const qint64 shop = LocationRepository().create({{"name", QStringLiteral("Магазин")}});
    const qint64 ivanov = EmployeeRepository().create(
        {{"last_name", QStringLiteral("Иванов")}, {"first_name", QStringLiteral("Иван")}, {"middle_name", QStringLiteral("Ильич")}});
    // With no part of a name stored, the employee cell is blank; nothing such as an id is put in
    // its place.
    const qint64 nameless = EmployeeRepository().create({{"citizenship", QStringLiteral("Таджикистан")}});
    EmploymentRepository repository;
    // The flags 1 and 2 are both expected as "Да", so what counts is being non-zero and not being
    // equal to 1.
    const qint64 full = repository.create({{"employee_id", ivanov}, {"employer_id", romashka}, {"location_id", shop},
                                           {"position", QStringLiteral("Продавец")}, {"contract_type", QStringLiteral("трудовой")},
                                           {"hire_date", "2024-03-01"}, {"termination_date", "2024-12-31"},
                                           {"status", QStringLiteral("прекращено")}, {"need_hire_notification", 1},
                                           {"need_termination_notification", 2}});
    // The 31st of February does not exist, so the date cell must be blank instead of showing the
    // stored text. The termination flag is not given at all and must read "Нет", like the stored
    // 0.
    const qint64 bare = repository.create({{"employee_id", nameless}, {"hire_date", QStringLiteral("31.02.2024")},
                                           {"need_hire_notification", 0}});

    EmploymentsTab tab;
    EXPECT_EQ(widget<QLabel>(&tab, "title_label")->text(), QStringLiteral("Трудоустройства"));
    // An ASSERT and not an EXPECT, because the next line dereferences the button.
    ASSERT_NE(button_of(tab, "refresh_button"), nullptr);
    EXPECT_EQ(button_of(tab, "refresh_button")->text(), QStringLiteral("Обновить"));
    EXPECT_EQ(headers_of(table_of(tab)),
              (QStringList{"ID", "Работник", "Работодатель", "Точка", "Должность", "Вид договора", "Дата приема",
                           "Дата увольнения", "Статус", "Уведомление о приеме", "Уведомление о прекращении"}));
    // Dates are stored as 2024-03-01 and shown as 01.03.2024.
    const QList<QStringList> expected = {
        {QString::number(full), "Иванов Иван Ильич", "Ромашка", "Магазин", "Продавец", "трудовой", "01.03.2024",
         "31.12.2024", "прекращено", "Да", "Да"},
        {QString::number(bare), "", "", "", "", "", "", "", "", "Нет", "Нет"},
    };
    // Ordered by hire date: the unreadable one sorts as text after the ISO date.
    QList<QStringList> shown = cells_of(table_of(tab));
    // Both lists are sorted before the comparison, so this test checks which rows are shown but
    // not their order.
    std::sort(shown.begin(), shown.end());
    QList<QStringList> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(shown, sorted);

    // "Обновить" reads the list anew.
    repository.create({{"employee_id", ivanov}, {"hire_date", "2023-01-01"}});
    button_of(tab, "refresh_button")->click();
    EXPECT_EQ(row_count(table_of(tab)), 3);
}

// The list reads only its columns; what it shows is what the whole records of get_all give
// through the column rules, whatever is stored: numbers and odd texts in the flags, dates in
// other forms or none, names and rows that are missing.
TEST_F(RegistryListTabsTest, EmploymentsListShowsWhatTheWholeRecordsGive) {
    const qint64 romashka = EmployerRepository().create({{"full_name", QStringLiteral("ООО «Ромашка»")}});
    const qint64 shop = LocationRepository().create({{"name", QStringLiteral("Магазин")}});
    const qint64 ivanov = EmployeeRepository().create({{"last_name", QStringLiteral("Иванов")}, {"middle_name", QStringLiteral("Ильич")}});
    const qint64 nameless = EmployeeRepository().create({{"citizenship", QStringLiteral("Таджикистан")}});
    // Each line is one record, mixing value types as well as values: a number as position, a date
    // as the integer 20240301, a date with spaces around it, flags given as text, fraction,
    // negative number or nothing.
    const QVariant values[][5] = {
        // hire date, termination date, position, hire flag, termination flag
        {QStringLiteral("2024-03-01"), QStringLiteral("2024-12-31T10:00:00"), QStringLiteral("Продавец"), 1, 0},
        {QStringLiteral("01.03.2024"), QStringLiteral(""), 42, QStringLiteral("1"), QStringLiteral("0")},
        {QStringLiteral("31.02.2024"), QVariant(), QVariant(), 0.5, QStringLiteral("да")},
        {20240301, QStringLiteral("  2024-03-02 "), QStringLiteral(""), QVariant(), -1},
        {QVariant(), QStringLiteral("нет даты"), QStringLiteral("Повар"), 2, QStringLiteral("0.0")},
    };
    EmploymentRepository repository;
    int n = 0;
    // The counter spreads the missing references. Records 1 and 3 have the employee without a name
    // and no location; 0 and 3 have no employer. Record 1 also has the number 7 as status, and
    // record 2 has no contract type.
    for (const auto &v : values) {
        repository.create({{"employee_id", n % 2 ? nameless : ivanov}, {"employer_id", n % 3 ? QVariant(romashka) : QVariant()},
                           {"location_id", n % 2 ? QVariant() : QVariant(shop)}, {"hire_date", v[0]},
                           {"termination_date", v[1]}, {"position", v[2]}, {"need_hire_notification", v[3]},
                           {"need_termination_notification", v[4]}, {"status", n == 1 ? QVariant(7) : QVariant(QStringLiteral("активно"))},
                           {"contract_type", n == 2 ? QVariant() : QVariant(QStringLiteral("трудовой"))}});
        ++n;
    }
    // A record whose location is gone.
    const qint64 orphan = repository.create({{"employee_id", nameless}, {"employer_id", romashka}, {"location_id", shop},
                                             {"hire_date", QStringLiteral("2023-01-01")}});
    // Foreign keys have to be off, or the database would refuse to delete a location still in use.
    // Records 0, 2 and 4 lose their location too, not just the one created above.
    get_connection().exec_script(QStringLiteral("PRAGMA foreign_keys = OFF; DELETE FROM locations WHERE id = %1").arg(shop));

    // States the flag rule apart from the tab. 0.5 and -1 give "Да"; NULL and "0.0" give "Нет",
    // and so does the word "да", since a text that is no number converts to 0.
    const auto flag = [](const QVariant &value) { return value.toDouble() != 0.0 ? QStringLiteral("Да") : QStringLiteral("Нет"); };
    QList<QStringList> expected;
    for (const QVariantMap &r : repository.get_all())
        expected.append({QString::number(r.value("id").toLongLong()), record_text(r, "employee_full_name"),
                         record_text(r, "employer_name"), record_text(r, "location_name"), record_text(r, "position"),
                         record_text(r, "contract_type"), format_date_for_ui(r.value("hire_date")),
                         format_date_for_ui(r.value("termination_date")), record_text(r, "status"),
                         flag(r.value("need_hire_notification")), flag(r.value("need_termination_notification"))});
    // Five records from the table of values and the one after it. Without this check, two lists
    // that were both empty would pass as equal.
    ASSERT_EQ(expected.size(), 6);
    EmploymentsTab tab;
    // Compared unsorted, so the tab must also keep the order of get_all.
    EXPECT_EQ(cells_of(table_of(tab)), expected);
    // The record itself must still be listed, and only its location cell be blank. Its id is
    // looked up first, because the row depends on the hire date.
    EXPECT_EQ(cell_of(table_of(tab), row_of(table_of(tab), 0, QString::number(orphan)), 3), QString());
}

TEST_F(RegistryListTabsTest, EmploymentsAddEditAndDelete) {
    const qint64 romashka = EmployerRepository().create({{"short_name", QStringLiteral("Ромашка")}});
    const qint64 ivanov = EmployeeRepository().create({{"last_name", QStringLiteral("Иванов")}});
    const qint64 nameless = EmployeeRepository().create({{"citizenship", QStringLiteral("Таджикистан")}});
    EmploymentsTab tab;

    respond = [](QDialog &dialog) {
        auto *card = qobject_cast<EmploymentDialog *>(&dialog);
        ASSERT_NE(card, nullptr);
        // Chosen by the visible text, so the combo must show the employee under the last name
        // alone when nothing else is stored.
        card->employee_combo->setCurrentIndex(card->employee_combo->findText(QStringLiteral("Иванов")));
        card->employer_combo->setCurrentIndex(card->employer_combo->findText(QStringLiteral("Ромашка")));
        card->date_inputs.value("hire_date")->setText(QStringLiteral("01.03.2024"));
        // A decimal comma is accepted as input; the number stored is 850.5, and the card later
        // shows it with a point.
        card->salary_edit->setText(QStringLiteral("850,5"));
        card->accept();
    };
    tab.add_record();  // the dashboard's quick action
    ASSERT_EQ(row_count(table_of(tab)), 1);
    const qint64 id = tab.rows().at(0).id;
    const QVariantMap stored = *EmploymentRepository().get_by_id(id);
    EXPECT_EQ(stored.value("salary").toDouble(), 850.5);
    EXPECT_EQ(stored.value("hire_date"), QStringLiteral("2024-03-01"));
    EXPECT_EQ(stored.value("employer_id"), romashka);
    // The test did not touch this flag, so a new employment starts with it set.
    EXPECT_EQ(stored.value("need_hire_notification"), 1);
    // No location was chosen, and that must be stored as NULL and not as an id of 0.
    EXPECT_FALSE(stored.value("location_id").isValid());

    select_row(table_of(tab), 0);
    respond = [](QDialog &dialog) {
        auto *card = qobject_cast<EmploymentDialog *>(&dialog);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->salary_edit->text(), QStringLiteral("850.5"));
        card->salary_edit->setText(QStringLiteral("12500"));
        card->accept();
    };
    button_of(tab, "edit_button")->click();
    EXPECT_EQ(EmploymentRepository().get_by_id(id)->value("salary").toDouble(), 12500.0);

    // Its employee has no name, so the question below must fall back to "ID" and the record's
    // number.
    const qint64 other = EmploymentRepository().create({{"employee_id", nameless}, {"hire_date", "2020-01-01"}});
    // A shift that refers to the employment makes the database refuse its deletion.
    get_connection().execute(QStringLiteral("INSERT INTO shift_entries (employee_id, employment_record_id) VALUES (?, ?)"),
                             {ivanov, id});
    // Needed for the record created past the tab to have a row that can be selected.
    tab.refresh_data();
    reinstall_boxes();
    select_row(table_of(tab), row_of(table_of(tab), 0, QString::number(id)));
    button_of(tab, "delete_button")->click();
    select_row(table_of(tab), row_of(table_of(tab), 0, QString::number(other)));
    answer = QMessageBox::No;
    button_of(tab, "delete_button")->click();
    // The row is still current after the No, so only the answer changes before the second click.
    answer = QMessageBox::Yes;
    button_of(tab, "delete_button")->click();
    EXPECT_EQ(boxes(), (QStringList{"Удаление трудоустройства | Удалить запись трудоустройства для «Иванов»?",
                                    "Удаление невозможно | Не удалось удалить запись из-за связанных данных.",
                                    QStringLiteral("Удаление трудоустройства | Удалить запись трудоустройства для «ID %1»?").arg(other),
                                    QStringLiteral("Удаление трудоустройства | Удалить запись трудоустройства для «ID %1»?").arg(other)}));
    EXPECT_TRUE(EmploymentRepository().get_by_id(id).has_value());
    EXPECT_FALSE(EmploymentRepository().get_by_id(other).has_value());
    // Of the two employments one was refused and one deleted, and the table must show that without
    // a refresh.
    EXPECT_EQ(row_count(table_of(tab)), 1);
}

// ----- a list older than its records -----

// The tabs keep only what they show: a card opens with its record as stored now, and a
// row whose record is gone opens nothing and reads the list anew.
TEST_F(RegistryListTabsTest, CardsOpenTheRecordAsStoredNowAndAGoneRowOpensNothing) {
    const qint64 employer = EmployerRepository().create({{"short_name", QStringLiteral("Ромашка")}});
    const qint64 location = LocationRepository().create({{"name", QStringLiteral("Склад")}});
    const qint64 employee = EmployeeRepository().create({{"last_name", QStringLiteral("Иванов")}});
    // Refers to neither the employer nor the location above, so each of those can be deleted in
    // its own case without breaking a foreign key.
    const qint64 employment =
        EmploymentRepository().create({{"employee_id", employee}, {"position", QStringLiteral("Грузчик")}});
    // Lets one loop body serve the three tabs: how to build the tab, which stored field to change,
    // and how to read that field from the opened card.
    struct Case {
        const char *name;
        // A factory and not a tab, because the tab has to be built inside the loop, just before
        // its record is changed.
        std::function<std::unique_ptr<ListTab>()> make_tab;
        QString table;
        qint64 id;
        QString column;  // changed behind the tab's back
        std::function<QString(QDialog &)> card_text;
        QString no_selection;
    };
    // The casts are to references, so a dialog of another class throws std::bad_cast instead of
    // giving a null pointer.
    const Case cases[] = {
        {"employer", [] { return std::make_unique<EmployersTab>(); }, QStringLiteral("employers"), employer,
         QStringLiteral("phone"),
         [](QDialog &d) { return dynamic_cast<EmployerDialog &>(d).line_edits.value("phone")->text(); },
         QStringLiteral("Работодатели | Выберите работодателя для редактирования.")},
        {"location", [] { return std::make_unique<LocationsTab>(); }, QStringLiteral("locations"), location,
         QStringLiteral("address"), [](QDialog &d) { return dynamic_cast<LocationDialog &>(d).address_edit->text(); },
         QStringLiteral("Точки | Выберите точку для редактирования.")},
        {"employment", [] { return std::make_unique<EmploymentsTab>(); }, QStringLiteral("employment_records"),
         employment, QStringLiteral("position"),
         [](QDialog &d) { return dynamic_cast<EmploymentDialog &>(d).position_edit->text(); },
         QStringLiteral("Трудоустройства | Выберите запись для редактирования.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ListTab> tab = c.make_tab();
        ASSERT_EQ(row_count(table_of(*tab)), 1);
        // Table and column names are pasted in because they cannot be bound; the id is bound. The
        // tab was built before this, so its list still has the old value.
        get_connection().execute(QStringLiteral("UPDATE %1 SET %2 = 'сейчас' WHERE id = ?").arg(c.table, c.column),
                                 {c.id});
        QString opened_with;
        // Captures this round's locals by reference. That is sound because the next round sets a
        // new callback before it opens a card, and no card opens after the loop.
        respond = [&](QDialog &dialog) {
            opened_with = c.card_text(dialog);
            dialog.reject();
        };
        select_row(table_of(*tab), 0);
        button_of(*tab, "edit_button")->click();
        EXPECT_EQ(opened_with, QStringLiteral("сейчас"));

        // Gone: no card; the list is read anew and the user told to choose a row.
        get_connection().execute(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(c.table), {c.id});
        reinstall_boxes();
        // Emptied so that an empty text below can only mean that no card was opened the second
        // time.
        opened_with.clear();
        select_row(table_of(*tab), 0);
        button_of(*tab, "edit_button")->click();
        EXPECT_TRUE(opened_with.isEmpty());
        // The reload happens within the edit click; the test calls no refresh.
        EXPECT_EQ(row_count(table_of(*tab)), 0);
        EXPECT_EQ(boxes(), QStringList{c.no_selection});
    }
}

}  // namespace

// ----- a save that fails -----

TEST_F(RegistryListTabsTest, ACardWhoseSaveFailsStaysOpenWithWhatWasTyped) {
    const qint64 romashka = EmployerRepository().create({{"short_name", QStringLiteral("Ромашка")}});
    EmployeeRepository().create({{"last_name", QStringLiteral("Иванов")}});
    // One save to be disturbed: the tab, whether to add or edit, the field to type into, the
    // warning expected, and the query that shows the text once it is stored.
    struct Case {
        const char *name;
        std::function<std::unique_ptr<ListTab>()> make_tab;
        bool edit;  // the row of "Ромашка" edited, else a record added
        // Types into the card and gives back the field typed into.
        std::function<QLineEdit *(QDialog &)> fill;
        QString typed;
        QString first_line;
        QString stored_sql;  // gives the typed text once the card stored
    };
    // Each `fill` returns the field it is about, so the loop can type into it and read it back
    // without knowing the card's class.
    const Case cases[] = {
        {"new employer", [] { return std::make_unique<EmployersTab>(); }, false,
         [](QDialog &d) {
             auto &card = dynamic_cast<EmployerDialog &>(d);
             return card.line_edits.value("full_name");
         },
         QStringLiteral("ООО «Лютик»"), QStringLiteral("Работодатели | Не удалось сохранить работодателя."),
         QStringLiteral("SELECT full_name FROM employers WHERE full_name = 'ООО «Лютик»'")},
        {"edited employer", [] { return std::make_unique<EmployersTab>(); }, true,
         [](QDialog &d) { return dynamic_cast<EmployerDialog &>(d).line_edits.value("phone"); },
         QStringLiteral("8 800"), QStringLiteral("Работодатели | Не удалось сохранить работодателя."),
         QStringLiteral("SELECT phone FROM employers WHERE id = %1").arg(romashka)},
        {"new location", [] { return std::make_unique<LocationsTab>(); }, false,
         [](QDialog &d) { return dynamic_cast<LocationDialog &>(d).name_edit; }, QStringLiteral("Киоск"),
         QStringLiteral("Точки | Не удалось сохранить точку."),
         QStringLiteral("SELECT name FROM locations WHERE name = 'Киоск'")},
        {"new employment", [] { return std::make_unique<EmploymentsTab>(); }, false,
         [](QDialog &d) {
             // The other fields are filled in first, with the same kind of values as in the add
             // test; only the position is typed by the loop and checked.
             auto &card = dynamic_cast<EmploymentDialog &>(d);
             card.employee_combo->setCurrentIndex(card.employee_combo->findText(QStringLiteral("Иванов")));
             card.employer_combo->setCurrentIndex(card.employer_combo->findText(QStringLiteral("Ромашка")));
             card.date_inputs.value("hire_date")->setText(QStringLiteral("01.03.2024"));
             return card.position_edit;
         },
         QStringLiteral("Повар"), QStringLiteral("Трудоустройства | Не удалось сохранить трудоустройство."),
         QStringLiteral("SELECT position FROM employment_records WHERE position = 'Повар'")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reinstall_boxes();
        // Built before the lock is taken, so the list is loaded normally and the lock meets only
        // the save.
        std::unique_ptr<ListTab> tab = c.make_tab();
        // On the heap so that the object can be destroyed at a chosen point, after the checks.
        auto lock = std::make_unique<DatabaseWriteLock>();
        bool stayed_open = false;
        QString kept;
        // Plays the whole story inside one opened dialog: type, try to save under the lock, look
        // at the card, free the database, save again.
        respond = [&](QDialog &dialog) {
            QLineEdit *field = c.fill(dialog);
            ASSERT_NE(field, nullptr);
            field->setText(c.typed);
            // The save fails here and the warning is answered at once by the box responder, so the
            // call returns with the dialog still open.
            dialog.accept();
            // Two signs are needed: still visible, and not already marked as accepted.
            stayed_open = dialog.isVisible() && dialog.result() != QDialog::Accepted;
            // Read before the second accept, while the card is in the state the failed save left
            // it in.
            kept = field->text();
            // The lock is gone: Save once more stores what is still typed.
            lock->release();
            dialog.accept();
        };
        if (c.edit) {
            select_row(table_of(*tab), row_of(table_of(*tab), 0, QStringLiteral("Ромашка")));
            button_of(*tab, "edit_button")->click();
        } else {
            button_of(*tab, "add_button")->click();
        }
        EXPECT_TRUE(stayed_open);
        EXPECT_EQ(kept, c.typed);
        // Two accepts but one box: the first warned, and the second must succeed without a word.
        ASSERT_EQ(boxes().size(), 1);
        EXPECT_TRUE(boxes().first().startsWith(c.first_line + QStringLiteral("\n"))) << boxes().first().toStdString();
        // For a new record the query searches by the typed text, so nothing stored gives an empty
        // result and the comparison fails.
        EXPECT_EQ(get_connection().scalar(c.stored_sql).toString(), c.typed);
        EXPECT_EQ(DialogRunner::shown_for_tests().last().left_open, false);
        lock.reset();
    }
}
