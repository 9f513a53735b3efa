/*
 * Tests the shared frame of a list tab through a small subclass that keeps its records in memory.
 * Records flow from load_records into table rows, a button or double click reaches one of the
 * request hooks, and the hook runs a card or a confirmed deletion that changes the store and
 * reloads the table when it succeeds. Counters and lists in the subclass show which of these steps
 * happened. Dialogs and message boxes are answered by global responders, which have to be set
 * before the action and are reset after the test.
 */
#include "ui/widgets/list_tab.h"

#include "errors.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/storing_dialog.h"
#include "support/find_widget.h"
#include "ui/message_box.h"
#include "ui/widgets/flow_layout.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

QTableView *table_of(const QWidget &tab) { return widget<QTableView>(&tab, "table"); }
QPushButton *button_of(const QWidget &tab, const char *name) { return widget<QPushButton>(&tab, name); }

// A card in miniature: one name field, handed back by get_data.
class FakeCard : public StoringDialog {
    Q_OBJECT
public:
    // Keeps the record exactly as it was handed in, so a test can compare it with the loaded one.
    // The line edit belongs to the card through its Qt parent.
    FakeCard(const QVariantMap &record, QWidget *parent) : StoringDialog(parent), record(record) {
        name = new QLineEdit(record.value(QStringLiteral("name")).toString(), this);
    }
    QVariantMap get_data() const { return {{QStringLiteral("name"), name->text()}}; }

    QVariantMap record;
    QLineEdit *name = nullptr;
};

// A list tab over records held in memory; every read and write is counted.
class FakeListTab : public ListTab {
    Q_OBJECT
public:
    explicit FakeListTab(bool with_refresh = false, QWidget *parent = nullptr)
        : ListTab(Setup{QStringLiteral("Точки"),
                        {{QStringLiteral("Наименование"), [](const QVariantMap &r) { return r.value(QStringLiteral("name")).toString(); }},
                         {QStringLiteral("Статус"), [](const QVariantMap &r) {
                              const QString status = r.value(QStringLiteral("status")).toString();
                              // Gives the tests a record that loads well but fails while its cell
                              // text is being made. Other status values are returned unchanged.
                              if (status == QStringLiteral("сбой"))
                                  throw std::runtime_error("unreadable status");
                              return status;
                          }}},
                        with_refresh},
                  parent) {
        // Filling the table has to wait for this constructor body: during the base constructor a
        // virtual call would not reach load_records of this class. The member initialisers have
        // run by now, so the count goes from 0 to 1.
        refresh_data();
    }

    RecordList stored;
    int loads = 0;
    // Both hooks are optional and skipped while empty. A test sets them to throw, which imitates a
    // failing read or a refused deletion.
    std::function<void()> on_load;
    std::function<void(qint64)> on_remove;
    QList<qint64> removed;
    QList<QVariantMap> created;
    QList<std::pair<qint64, QVariantMap>> updated;
    bool store_fails = false;
    QStringList actions;

    void add_location() {
        // The card lives on the stack with the tab as its parent. It is destroyed on return,
        // before the tab, and takes itself off the parent's list of children, so it is not deleted
        // twice.
        FakeCard card(QVariantMap(), this);
        // The lambda is the storing step, handed to run_card so that cancelling can skip it. When
        // it throws, nothing has been appended yet, so a failed save leaves the created list
        // empty.
        run_card(card, [&] {
            if (store_fails)
                throw DataStorageError(QStringLiteral("Диск полон."));
            created.append(card.get_data());
        });
    }
    void edit_location() {
        const std::optional<QVariantMap> record = selected_record_or_inform(QStringLiteral("Выберите точку для редактирования."));
        if (!record)
            return;
        FakeCard card(*record, this);
        // The id has to come from the loaded record, since get_data returns the name alone.
        const qint64 id = record->value(QStringLiteral("id")).toLongLong();
        run_card(card, [&] { updated.append({id, card.get_data()}); });
    }
    void delete_location() {
        const std::optional<QVariantMap> record = selected_record_or_inform(QStringLiteral("Выберите точку для удаления."));
        if (!record)
            return;
        const qint64 id = record->value(QStringLiteral("id")).toLongLong();
        // The base class gets the title, the question, the text for a record still in use, and the
        // deletion itself as a callback that runs after a yes.
        confirm_and_delete(QStringLiteral("Удаление точки"),
                           QStringLiteral("Удалить точку «%1»?").arg(record->value(QStringLiteral("name")).toString()),
                           QStringLiteral("Не удалось удалить точку из-за связанных записей."), [&] {
                               // Runs before the id is noted, so a hook that throws leaves the
                               // removed list unchanged, as a refused deletion would.
                               if (on_remove)
                                   on_remove(id);
                               removed.append(id);
                           });
    }

protected:
    std::optional<QVariantMap> read_record(qint64 id) const override {
        // Looks in the store as it is now, not in the drawn rows, so a record that has gone from
        // it since the last refresh yields no value.
        for (const QVariantMap &record : stored)
            if (record.value(QStringLiteral("id")).toLongLong() == id)
                return record;
        return std::nullopt;
    }
    RecordList load_records() override {
        // Counted before the hook runs, so a read that throws counts as a load too.
        ++loads;
        if (on_load)
            on_load();
        return stored;
    }
    void add_requested() override {
        // Noted before the card opens, which lets a test tell how many times the tab asked for an
        // action, whatever came of it.
        actions.append(QStringLiteral("add"));
        add_location();
    }
    void edit_requested() override {
        actions.append(QStringLiteral("edit"));
        edit_location();
    }
    void delete_requested() override {
        actions.append(QStringLiteral("delete"));
        delete_location();
    }
};

QVariantMap location(qint64 id, const QString &name, const QString &status = QString()) {
    QVariantMap r{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    // A null status, the default, leaves the key out altogether, while an empty but non-null
    // string would still be stored. The record without the key is the one whose status cell must
    // come out empty.
    if (!status.isNull())
        r.insert(QStringLiteral("status"), status);
    return r;
}

QStringList column_texts(const QTableView *table, int column) {
    QStringList texts;
    // Reads the display text through the model, so it sees what the table would draw and not the
    // records behind it.
    for (int row = 0; row < table->model()->rowCount(); ++row)
        texts.append(table->model()->index(row, column).data().toString());
    return texts;
}

// The ids of the rows the tab holds, and of records, in their order.
QList<qint64> row_ids(const ListTab &tab) {
    QList<qint64> ids;
    for (const ListTab::Row &row : tab.rows())
        ids.append(row.id);
    return ids;
}
QList<qint64> ids_of(const RecordList &records) {
    QList<qint64> ids;
    for (const QVariantMap &record : records)
        ids.append(record.value(QStringLiteral("id")).toLongLong());
    return ids;
}

void set_current_cell(QTableView *table, int row, int column) {
    // Making a cell current is how these tests choose a record: the tab goes by the current row,
    // whichever column was hit.
    table->setCurrentIndex(table->model()->index(row, column));
}

class ListTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda reads answer_yes when a question is asked, so a test can change the answer
        // after the responder is set. It holds a pointer to the fixture and therefore must not
        // outlive it, which the reset in TearDown sees to.
        MessageBox::set_responder_for_tests([this](const MessageBox::Shown &shown) {
            if (shown.kind == MessageBox::Kind::Question)
                return answer_yes ? QMessageBox::Yes : QMessageBox::No;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override {
        DialogRunner::reset_for_tests();
        MessageBox::reset_for_tests();
    }
    // The boxes shown since the responder was set, as "title | text".
    static QStringList boxes() {
        QStringList out;
        for (const MessageBox::Shown &shown : MessageBox::shown_for_tests())
            out.append(shown.title + QStringLiteral(" | ") + shown.text);
        return out;
    }
    // A tab already holding two records.
    static std::unique_ptr<FakeListTab> tab_with_two() {
        auto tab = std::make_unique<FakeListTab>();
        // The ids 7 and 3 are in descending order, so a tab that sorted its rows by id would be
        // noticed.
        tab->stored = {location(7, QStringLiteral("Склад"), QStringLiteral("Активна")), location(3, QStringLiteral("Офис"))};
        // The second load, as the constructor already made one with an empty store. Tests using
        // this helper start from a count of 2, and one successful action with its reload brings it
        // to 3.
        tab->refresh_data();
        return tab;
    }

    bool answer_yes = true;
};

TEST_F(ListTabTest, FrameOfHeadingButtonsAndAReadOnlyTable) {
    struct Case {
        bool with_refresh;
        QStringList buttons;
    };
    const Case cases[] = {
        {false, {QStringLiteral("Добавить"), QStringLiteral("Редактировать"), QStringLiteral("Удалить")}},
        {true, {QStringLiteral("Добавить"), QStringLiteral("Редактировать"), QStringLiteral("Удалить"), QStringLiteral("Обновить")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.with_refresh);
        FakeListTab tab(c.with_refresh);
        auto *layout = qobject_cast<QVBoxLayout *>(tab.layout());
        ASSERT_NE(layout, nullptr);
        // Heading, button row and table, in this order; the checks below rely on the positions 0,
        // 1 and 2.
        ASSERT_EQ(layout->count(), 3);
        EXPECT_EQ(layout->itemAt(0)->widget(), widget<QLabel>(&tab, "title_label"));
        EXPECT_EQ(widget<QLabel>(&tab, "title_label")->text(), QStringLiteral("Точки"));
        EXPECT_EQ(widget<QLabel>(&tab, "title_label")->styleSheet(), QStringLiteral("font-size: 20px; font-weight: 600;"));
        EXPECT_EQ(layout->itemAt(2)->widget(), table_of(tab));

        // Buttons left-aligned in a row that wraps on a narrow window.
        auto *row = dynamic_cast<FlowLayout *>(layout->itemAt(1)->layout());
        ASSERT_NE(row, nullptr);
        QStringList texts;
        for (int i = 0; i < row->count(); ++i)
            texts.append(qobject_cast<QPushButton *>(row->itemAt(i)->widget())->text());
        EXPECT_EQ(texts, c.buttons);
        // The button must not exist at all without the option, which is more than being hidden.
        EXPECT_EQ(tab.findChild<QPushButton *>(QStringLiteral("refresh_button")) != nullptr, c.with_refresh);
        EXPECT_EQ(layout->stretch(2), 1); // the table takes the height left

        QTableView *table = table_of(tab);
        EXPECT_EQ(table->model()->columnCount(), 2);
        EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Наименование"));
        EXPECT_EQ(table->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Статус"));
        EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(table->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_FALSE(table->isSortingEnabled());
        EXPECT_TRUE(table->verticalHeader()->isHidden());
        EXPECT_TRUE(table->horizontalHeader()->stretchLastSection());
        EXPECT_EQ(tab.loads, 1);  // the tab's constructor filled it once
    }
}

TEST_F(ListTabTest, RefreshShowsTheRecordsInTheirOrder) {
    auto tab = tab_with_two();
    EXPECT_EQ(column_texts(table_of(*tab), 0), QStringList({QStringLiteral("Склад"), QStringLiteral("Офис")}));
    EXPECT_EQ(column_texts(table_of(*tab), 1), QStringList({QStringLiteral("Активна"), QString()}));  // missing: empty cell
    EXPECT_EQ(row_ids(*tab), QList<qint64>({7, 3}));

    tab->stored = {location(9, QStringLiteral("Новая"))};
    tab->refresh_data();
    EXPECT_EQ(column_texts(table_of(*tab), 0), QStringList({QStringLiteral("Новая")}));
    // Compared with the store while both still agree. After the failures below, the rows must go
    // on matching the last list that was drawn in full.
    EXPECT_EQ(row_ids(*tab), ids_of(tab->stored));

    // A failed read keeps what was drawn, and says so under the tab's name.
    tab->on_load = [] { throw DatabaseError(QStringLiteral("database is locked"), 5); };
    tab->refresh_data();
    EXPECT_EQ(column_texts(table_of(*tab), 0), QStringList({QStringLiteral("Новая")}));
    EXPECT_EQ(row_ids(*tab), ids_of(tab->stored));
    // So does a record whose cell cannot be drawn; the table is not left half drawn or frozen.
    tab->on_load = nullptr;
    // The store is about to be replaced by records that cannot all be drawn, so the ids now on
    // screen are kept for the comparison.
    const RecordList before = tab->stored;
    // The first record can be drawn and the second cannot, so the failure comes in the middle of
    // the list. "Первая" must not appear in the table either.
    tab->stored = {location(1, QStringLiteral("Первая")), location(2, QStringLiteral("Вторая"), QStringLiteral("сбой"))};
    tab->refresh_data();
    EXPECT_EQ(column_texts(table_of(*tab), 0), QStringList({QStringLiteral("Новая")}));
    EXPECT_EQ(row_ids(*tab), ids_of(before));
    // Updates switched off for the redraw have to be switched on again on the way out of an
    // exception, or the table would stop painting.
    EXPECT_TRUE(table_of(*tab)->updatesEnabled());
    EXPECT_EQ(boxes(), QStringList({QStringLiteral("Точки | Не удалось загрузить список.\ndatabase is locked"),
                                    QStringLiteral("Точки | Не удалось загрузить список.\nunreadable status")}));
}

TEST_F(ListTabTest, SelectedRecordIsTheOneAtTheCurrentRow) {
    auto tab = tab_with_two();
    EXPECT_EQ(tab->selected_record(), std::nullopt);
    // Column 1 is chosen on purpose: the record depends on the row, here the second one with id 3.
    set_current_cell(table_of(*tab), 1, 1);
    EXPECT_EQ(tab->selected_record(), location(3, QStringLiteral("Офис")));
    tab->stored.clear();
    tab->refresh_data();
    EXPECT_EQ(tab->selected_record(), std::nullopt);
}

TEST_F(ListTabTest, WithoutASelectionEditAndDeleteOnlyInform) {
    auto tab = tab_with_two();
    int cards = 0;
    // Stands ready in case a card opens after all: it counts the card and closes it, so the test
    // fails on the count instead of waiting for a user.
    DialogRunner::set_responder_for_tests([&cards](QDialog &dialog) {
        ++cards;
        dialog.reject();
    });
    button_of(*tab, "edit_button")->click();
    button_of(*tab, "delete_button")->click();
    EXPECT_EQ(boxes(), QStringList({QStringLiteral("Точки | Выберите точку для редактирования."),
                                    QStringLiteral("Точки | Выберите точку для удаления.")}));
    EXPECT_EQ(cards, 0);
    EXPECT_TRUE(tab->removed.isEmpty());
    EXPECT_EQ(tab->loads, 2);
}

TEST_F(ListTabTest, CardsStoreOnlyWhenAccepted) {
    struct Case {
        const char *name;
        bool accept;
        bool store_fails;
        int created;
        int loads_after;  // the tab filled itself twice before the action
        QStringList boxes;
        bool left_open;  // the card stayed open after Save, with what was typed
    };
    const Case cases[] = {
        {"accepted", true, false, 1, 3, {}, false},
        {"cancelled", false, false, 0, 2, {}, false},
        {"store failed", true, true, 0, 2, {QStringLiteral("Точки | Не удалось сохранить запись.\nДиск полон.")}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Setting the responder again starts a new list of shown boxes, so the comparison at the
        // end sees just those of the current case.
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        auto tab = tab_with_two();
        tab->store_fails = c.store_fails;
        QWidget *parent = nullptr;
        bool open_after = false;
        QString kept;
        // Acts as the user while the card is open: types a name, then saves or cancels. What it
        // sees is copied out, because the card is gone once the click returns.
        DialogRunner::set_responder_for_tests([&](QDialog &dialog) {
            parent = dialog.parentWidget();
            static_cast<FakeCard &>(dialog).name->setText(QStringLiteral("Киоск"));
            if (c.accept)
                dialog.accept();
            else
                dialog.reject();
            // Read straight after accept or reject. When storing fails the card must still be
            // visible at this point, with the typed name in it, so that nothing has to be entered
            // again.
            open_after = dialog.isVisible();
            kept = static_cast<FakeCard &>(dialog).name->text();
        });
        button_of(*tab, "add_button")->click();
        EXPECT_EQ(parent, tab.get());
        EXPECT_EQ(tab->created.size(), c.created);
        if (c.created)
            EXPECT_EQ(tab->created[0], QVariantMap({{QStringLiteral("name"), QStringLiteral("Киоск")}}));
        // An accepted card reloads the table, 2 + 1 = 3. A cancelled or failed one leaves the
        // count at 2.
        EXPECT_EQ(tab->loads, c.loads_after);
        EXPECT_EQ(boxes(), c.boxes);
        EXPECT_EQ(open_after, c.left_open);
        if (c.left_open)
            EXPECT_EQ(kept, QStringLiteral("Киоск"));
    }
}

TEST_F(ListTabTest, DoubleClickEditsTheRowWithTheRecordAsLoaded) {
    auto tab = tab_with_two();
    tab->resize(600, 300);
    tab->show();
    QVariantMap opened_with;
    DialogRunner::set_responder_for_tests([&](QDialog &dialog) {
        auto &card = static_cast<FakeCard &>(dialog);
        opened_with = card.record;
        card.name->setText(QStringLiteral("Офис 2"));
        card.accept();
    });
    // The place of a cell is known once the tab has a size and is shown, hence the resize and show
    // above. Row 1 is the record with id 3.
    const QPoint centre = table_of(*tab)->visualRect(table_of(*tab)->model()->index(1, 1)).center();
    // A real double click begins with a single one, so both are sent. Together they must ask for
    // one edit, not two.
    QTest::mouseClick(table_of(*tab)->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(table_of(*tab)->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(tab->actions, QStringList({QStringLiteral("edit")}));
    EXPECT_EQ(opened_with, location(3, QStringLiteral("Офис")));
    ASSERT_EQ(tab->updated.size(), 1);
    // The id comes from the loaded record and the new name from the card, so the two halves of the
    // update are checked separately.
    EXPECT_EQ(tab->updated[0].first, 3);
    EXPECT_EQ(tab->updated[0].second, QVariantMap({{QStringLiteral("name"), QStringLiteral("Офис 2")}}));
    EXPECT_EQ(tab->loads, 3);
}

TEST_F(ListTabTest, DeleteAsksFirstAndReportsARefusal) {
    struct Case {
        const char *name;
        bool yes;
        std::function<void(qint64)> remove;
        bool removed;
        int loads_after;
        QStringList boxes;  // after the question
    };
    const QString question = QStringLiteral("Удаление точки | Удалить точку «Склад»?");
    const Case cases[] = {
        {"confirmed", true, nullptr, true, 3, {}},
        {"declined: not reloaded", false, nullptr, false, 2, {}},
        {"still referenced", true,
         [](qint64) { throw DatabaseIntegrityError(QStringLiteral("FOREIGN KEY constraint failed"), 787); }, false, 2,
         {QStringLiteral("Удаление невозможно | Не удалось удалить точку из-за связанных записей.")}},
        {"other failure", true, [](qint64) { throw std::runtime_error("disk I/O error"); }, false, 2,
         {QStringLiteral("Точки | Не удалось удалить запись.\ndisk I/O error")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answer_yes = c.yes;
        // Runs the fixture's setup once more to begin a new list of boxes for this case; otherwise
        // the question from the case before would still be in it.
        SetUp();
        auto tab = tab_with_two();
        // The null hook of the first two cases is skipped, so a confirmed deletion simply notes id
        // 7. The throwing ones stop before that.
        tab->on_remove = c.remove;
        set_current_cell(table_of(*tab), 0, 0);
        button_of(*tab, "delete_button")->click();
        EXPECT_EQ(tab->removed == QList<qint64>({7}), c.removed);
        // Only a deletion that went through reloads the table: 3 after "confirmed", 2 after a no
        // or a failure.
        EXPECT_EQ(tab->loads, c.loads_after);
        EXPECT_EQ(boxes(), QStringList({question}) + c.boxes);
    }
}

TEST_F(ListTabTest, RefreshButtonReloads) {
    FakeListTab tab(/*with_refresh=*/true);
    tab.stored = {location(1, QStringLiteral("Первая"))};
    button_of(tab, "refresh_button")->click();
    // One load from the constructor and one from the click; filling the store does not reload by
    // itself.
    EXPECT_EQ(tab.loads, 2);
    EXPECT_EQ(column_texts(table_of(tab), 0), QStringList({QStringLiteral("Первая")}));
}

TEST_F(ListTabTest, LastColumnStillFillsTheTableAfterARefresh) {
    FakeListTab tab;
    tab.resize(900, 500);
    tab.show();
    // Lets the pending layout and resize events run, as the width of the last column is settled by
    // them.
    QCoreApplication::processEvents();
    const QHeaderView *header = table_of(tab)->horizontalHeader();
    // The header's length is the sum of its column widths, so being equal to the viewport width
    // means neither a gap on the right nor a horizontal scroll.
    EXPECT_EQ(header->length(), table_of(tab)->viewport()->width());
    tab.stored = {location(1, QStringLiteral("Склад"), QStringLiteral("Активна"))};
    tab.refresh_data();
    QCoreApplication::processEvents();
    EXPECT_EQ(header->length(), table_of(tab)->viewport()->width());
    tab.resize(1100, 500);  // a wider window widens the last column again
    QCoreApplication::processEvents();
    EXPECT_EQ(header->length(), table_of(tab)->viewport()->width());
}

}  // namespace

#include "list_tab_test.moc"
