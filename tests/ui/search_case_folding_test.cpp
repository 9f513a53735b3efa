// Every search field of the program ignores letter case, for Cyrillic as for Latin.

#include "database/init_db.h"
#include "repositories/deadline_repository.h"
#include "repositories/employee_repository.h"
#include "support/find_widget.h"
#include "support/test_env.h"
#include "ui/dialogs/placeholder_catalog_dialog.h"
#include "ui/message_box.h"
#include "ui/tabs/deadlines_tab.h"
#include "ui/tabs/employees_tab.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QTableView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Checks that differently cased spellings of a word give the same row count in three searches:
// deadline control, employees and the placeholder catalogue. The fixture prepares a database and
// answers message boxes with Ok, and a helper stores the people to be found. The test then drives
// all three searches through one table of line edits and row counters, so each gets identical
// input. Equal counts alone could all be zero, so further checks demand a match, an empty result
// and exact totals.
class SearchCaseFoldingTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Runs after the base SetUp, so the database is created in the environment that the base
        // class has prepared.
        initialize_database();
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
    }
    void TearDown() override {
        MessageBox::reset_for_tests();
        SandboxTest::TearDown();
    }

    // The deadline carries the new employee's id, so one call gives both the employees table and
    // deadline control a row for the same person.
    static void employee_with_deadline(const QString &last_name, const QString &first_name) {
        const qint64 id = EmployeeRepository().create({{QStringLiteral("last_name"), last_name},
                                                       {QStringLiteral("first_name"), first_name},
                                                       {QStringLiteral("status"), QStringLiteral("Активный")}});
        DeadlineRepository().create({{QStringLiteral("employee_id"), id},
                                     {QStringLiteral("deadline_type"), QStringLiteral("Паспорт")},
                                     {QStringLiteral("status"), QStringLiteral("активно")},
                                     {QStringLiteral("priority"), QStringLiteral("низкий")},
                                     {QStringLiteral("expiration_date"), QStringLiteral("2030-01-01")}});
    }
};

TEST_F(SearchCaseFoldingTest, LowerAndUpperCyrillicFindTheSameRowsInEverySearch) {
    employee_with_deadline(QStringLiteral("Ёлкин"), QStringLiteral("Иван"));
    employee_with_deadline(QStringLiteral("Елисеев"), QStringLiteral("Пётр"));
    employee_with_deadline(QStringLiteral("Smith"), QStringLiteral("John"));

    DeadlinesTab deadlines;
    EmployeesTab employees;
    DocumentContext context;
    // The catalogue is given this value directly through the context, so a search for the surname
    // has something to match there.
    context.insert(QStringLiteral("employee_last_name"), QStringLiteral("Ёлкин"));
    PlaceholderCatalogDialog placeholders(nullptr, context);
    // Counts only the children of the top-level groups, so a group heading adds nothing. Hidden
    // children would still count.
    const auto placeholder_rows = [&placeholders] {
        int rows = 0;
        for (int group = 0; group < placeholders.tree->topLevelItemCount(); ++group)
            rows += placeholders.tree->topLevelItem(group)->childCount();
        return rows;
    };

    struct Search {
        const char *name;
        QLineEdit *edit;
        // Called again after every text change, because the count depends on the current filter.
        std::function<int()> rows;
    };
    const Search searches[] = {
        {"deadline control", widget<QLineEdit>(&deadlines, "search_edit"), [&deadlines] { return int(deadlines.records.size()); }},
        {"employees", employees.findChild<QLineEdit *>(QStringLiteral("search_edit")), [&employees] { return employees.findChild<QTableView *>(QStringLiteral("table"))->model()->rowCount(); }},
        {"placeholder catalogue", placeholders.search_edit, placeholder_rows},
    };
    // Each list of spellings finds one set of rows; "е" and "ё" stay different letters.
    const QStringList spellings[] = {
        {QStringLiteral("Ёлкин"), QStringLiteral("ёлкин"), QStringLiteral("ЁЛКИН"), QStringLiteral("ёЛкИн")},
        {QStringLiteral("Пётр"), QStringLiteral("пётр"), QStringLiteral("ПЁТР")},
        {QStringLiteral("Smith"), QStringLiteral("smith"), QStringLiteral("SMITH")},
    };
    for (const Search &search : searches) {
        SCOPED_TRACE(search.name);
        for (const QStringList &same : spellings) {
            search.edit->setText(same.first());
            // The first spelling sets the expected count for its list. It is read straight after
            // setText, with no event processing, so a search must apply its filter at once.
            const int expected = search.rows();
            for (const QString &spelling : same) {
                SCOPED_TRACE(spelling.toStdString());
                search.edit->setText(spelling);
                EXPECT_EQ(search.rows(), expected);
            }
        }
        search.edit->setText(QStringLiteral("Ёлкин"));
        EXPECT_GT(search.rows(), 0);
        // "Елисеев" starts with "е" but does not contain "елкин", so zero rows shows that "е" did
        // not match the "ё" of "Ёлкин".
        search.edit->setText(QStringLiteral("елкин"));
        EXPECT_EQ(search.rows(), 0);
    }
    // Exact totals out of three people: lower case finds "Ёлкин" by surname, and upper case finds
    // "Елисеев" by his first name, "Пётр".
    widget<QLineEdit>(&deadlines, "search_edit")->setText(QStringLiteral("ёлкин"));
    EXPECT_EQ(deadlines.records.size(), 1);
    employees.findChild<QLineEdit *>(QStringLiteral("search_edit"))->setText(QStringLiteral("ПЁТР"));
    EXPECT_EQ(employees.findChild<QTableView *>(QStringLiteral("table"))->model()->rowCount(), 1);
}

} // namespace
