/*
 * Drives the patent workflow tab through its public methods, widgets and signals and checks what
 * it shows, what it stores and which messages it gives. The fixture puts recording replacements
 * behind message boxes, dialogs and the desktop opener, so that no test waits for a person. A test
 * usually creates records through the services, then builds the tab, which loads them on
 * construction; records added later need refresh_data or a filter change to appear. Results are
 * read from the widgets, from the tab's workflow_rows, item_rows and current_snapshot, and from
 * the database. Card runners and FakeNavigator stand in for cards and the main window, until the
 * last test uses the real MainWindow.
 */
#include "ui/tabs/patent_workflow_tab.h"

#include "platform/recording_desktop_opener.h"
#include "repositories/patent_workflow_item_repository.h"
#include "services/patent_workflow_test_support.h"
#include "support/database_write_lock.h"
#include "support/fake_navigator.h"
#include "support/find_widget.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/employer_dialog.h"
#include "ui/dialogs/employment_dialog.h"
#include "ui/dialogs/patent_workflow_dialog.h"
#include "ui/dialogs/patent_workflow_item_dialog.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/tabs/deadlines_tab.h"
#include "ui/tabs/employees_tab.h"
#include "ui/tabs/deadline_row_presentation.h"
#include "ui/widgets/generated_documents_history_widget.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace patent_workflow;

namespace {

// Expected as the heading of the tab, as the title of its general messages and as the title handed
// to the packet launcher; the archive question has a title of its own.
const QString TITLE = u"Патентный контур"_s;

QTableWidget *queue(const QWidget *tab) { return widget<QTableWidget>(tab, "queue_table"); }
QTableWidget *items_table(const QWidget *tab) { return widget<QTableWidget>(tab, "items_table"); }
// The byte array is a temporary that lives until the end of the whole expression, so the pointer
// from constData() is valid during the lookup but must not be kept beyond it.
QLabel *counter(const QWidget *tab, const QString &key) {
    return widget<QLabel>(tab, ("counter_" + key).toLatin1().constData());
}
QComboBox *combo(const QWidget *tab, const char *name) { return widget<QComboBox>(tab, name); }
QPushButton *button(const QWidget *tab, const char *name) { return widget<QPushButton>(tab, name); }
QLabel *label(const QWidget *tab, const char *name) { return widget<QLabel>(tab, name); }
// The twelve quick action buttons.
QList<QPushButton *> action_buttons(const QWidget *tab) {
    QList<QPushButton *> found;
    for (const char *name : {"open_employee_button", "record_patent_check_button", "attach_evidence_button",
                             "open_employer_button", "open_employment_button", "employer_packet_button",
                             "patent_packet_button", "full_packet_button", "open_documents_button",
                             "open_deadlines_button", "recalculate_button", "refresh_checks_button"})
        found.append(widget<QPushButton>(tab, name));
    return found;
}
// A quick action button by its text.
QPushButton *action(const QWidget *tab, const QString &text) {
    for (QPushButton *b : action_buttons(tab))
        if (b->text() == text)
            return b;
    ADD_FAILURE() << "no action " << text.toStdString();
    // Callers use the result at once without a null check, so the search ends the test by throwing
    // instead of returning a null pointer.
    throw std::runtime_error("no action");
}

} // namespace

// Gives each test a clean set of hooks around the tab. The responder installed in SetUp captures
// this fixture, so it must not outlive the test.
class PatentWorkflowTabTest : public PatentWorkflowTest {
protected:
    // Collects the boxes in the order they were shown. Tests clear it between steps when they want
    // to count or compare only what comes next.
    QList<MessageBox::Shown> boxes;
    // Returned for each box shown. The responder reads it at the moment of the call, so a test can
    // change the reply between two actions.
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    // Shared with the code under test: the test reads the opened paths from files and sets answer
    // to false to play a desktop that refuses to open a document.
    std::shared_ptr<RecordingDesktopOpener> opener = std::make_shared<RecordingDesktopOpener>();
    qint64 expired_employee = 0;

    void SetUp() override {
        // The base fixture is set up first and torn down last, so its records and folders exist
        // for as long as the hooks are installed.
        PatentWorkflowTest::SetUp();
        MessageBox::set_responder_for_tests([this](const MessageBox::Shown &shown) {
            boxes.append(shown);
            return answer;
        });
        // Drops any dialog responder an earlier test may have left, since such a responder can
        // hold references to that test's locals.
        DialogRunner::reset_for_tests();
        set_desktop_opener_for_tests(opener);
    }
    void TearDown() override {
        // The responder points to this fixture, which GoogleTest destroys after the test; left
        // installed, the next box would call into a dead object.
        MessageBox::reset_for_tests();
        DialogRunner::reset_for_tests();
        set_desktop_opener_for_tests(nullptr);
        PatentWorkflowTest::TearDown();
    }

    // Goes through the service and not through SQL, so the workflow comes with its checklist
    // items, on which several tests rely. A null employer or employment leaves the workflow
    // without one. Returns the id of the new workflow.
    static qint64 create(const QString &type, const QVariant &employee, const QVariant &employer = {},
                         const QVariant &employment = {}) {
        return PatentWorkflowService().create_workflow(workflow_record(type, employee, employer, employment));
    }

    // A patent worker whose patent ran out on 01.03.2024 (today is 07.03.2024), checked with evidence.
    qint64 add_expired_worker(const QString &last_name) {
        // The order matters: the check and the deadlines need the id of the stored employee, and
        // the deadlines are generated from the expiry date saved here. Workers made by this helper
        // share the same patent number and expiry, so two calls with one last name give true
        // namesakes.
        const qint64 id = add_employee(complete_employee({{u"last_name"_s, last_name},
                                                          {u"legal_status"_s, u"Патент"_s},
                                                          {u"patent_series"_s, u"77"_s},
                                                          {u"patent_number"_s, u"1111111111"_s},
                                                          {u"patent_expiry_date"_s, u"2024-03-01"_s}}));
        add_check(id, FIELD_PATENT_NUMBER, STATUS_CONFIRMED, {{u"evidence_present"_s, true}});
        DeadlineService().regenerate_for_employee(id);
        return id;
    }

    // Reads through item() without a null check, so it fits only columns whose cells are all
    // filled.
    static QStringList column(const QTableWidget *table, int column) {
        QStringList texts;
        for (int row = 0; row < table->rowCount(); ++row)
            texts.append(table->item(row, column)->text());
        return texts;
    }
    // QColor::name() gives lower-case "#rrggbb", so expected colours must be written in lower
    // case.
    static QString color(const QTableWidget *table, int row, int column) {
        return table->item(row, column)->foreground().color().name();
    }
    QStringList texts() const {
        QStringList list;
        for (const MessageBox::Shown &box : boxes)
            list.append(box.text);
        return list;
    }
    // Gives an empty text when no box was shown, so a missing message fails the comparison instead
    // of reading past the end of the list.
    QString last_text() const { return boxes.isEmpty() ? QString() : boxes.last().text; }
};

TEST_F(PatentWorkflowTabTest, EmptyQueueShowsZeroCountersAndAClearedDisabledPanel) {
    PatentWorkflowTab tab;
    EXPECT_EQ(label(&tab, "title_label")->text(), TITLE);
    EXPECT_EQ(queue(&tab)->rowCount(), 0);
    EXPECT_FALSE(tab.current_snapshot);
    // A counter label holds its title and its value on two lines, which is why the zero checks
    // below look at the end of the text.
    EXPECT_EQ(counter(&tab, u"total"_s)->text(), u"Всего на контроле\n0"_s);
    EXPECT_TRUE(counter(&tab, u"total"_s)->styleSheet().contains(u"#38598b"_s));
    for (const QString &key : {u"expiring_soon"_s, u"expired"_s, u"needs_recheck"_s, u"missing_evidence"_s, u"unchecked"_s}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(counter(&tab, key)->text().endsWith(u"\n0"_s));
        EXPECT_TRUE(counter(&tab, key)->styleSheet().contains(u"background: #f2f4f7; color: #5f6b7a"_s));
    }
    EXPECT_EQ(action_buttons(&tab).size(), 12);
    for (QPushButton *button : action_buttons(&tab))
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    // Editing an item or opening its document needs a chosen workflow, whereas creating, opening,
    // refreshing and archiving stay enabled and answer with a message when nothing is chosen.
    EXPECT_FALSE(button(&tab, "edit_item_button")->isEnabled());
    EXPECT_FALSE(button(&tab, "open_item_document_button")->isEnabled());
    for (QPushButton *button : {button(&tab, "create_button"), button(&tab, "open_button"), button(&tab, "refresh_button"), button(&tab, "archive_button"),
                                button(&tab, "refresh_readiness_button")})
        EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(combo(&tab, "employee_filter")->itemText(0), u"Все работники"_s);
    // "All" is marked by an invalid QVariant in the employee filter but by an empty string in the
    // type filter. Code that reads the filters has to treat both as no restriction.
    EXPECT_FALSE(combo(&tab, "employee_filter")->itemData(0).isValid());
    EXPECT_EQ(combo(&tab, "workflow_type_filter")->itemData(0), QVariant(QString(u""_s)));
    EXPECT_EQ(combo(&tab, "workflow_status_filter")->count(), 7);
    EXPECT_TRUE(boxes.isEmpty());

    // Every action that needs a workflow says so and changes nothing.
    for (auto action : {&PatentWorkflowTab::archive_selected_workflow, &PatentWorkflowTab::generate_employer_packet,
                        &PatentWorkflowTab::generate_patent_packet, &PatentWorkflowTab::generate_full_packet,
                        &PatentWorkflowTab::open_patent_deadlines, &PatentWorkflowTab::recalculate_deadlines,
                        &PatentWorkflowTab::refresh_verifications})
        (tab.*action)();
    EXPECT_EQ(texts(), QStringList(7, u"Выберите процесс."_s));
    boxes.clear();
    tab.open_employee_card();
    tab.open_employer_card();
    tab.open_employment_card();
    tab.edit_selected_item();
    // Cards and items have messages of their own, listed in the order of the four calls above.
    EXPECT_EQ(texts(), (QStringList{u"Для процесса не выбран работник."_s, u"Для процесса не выбран работодатель."_s,
                                    u"Для процесса не выбрано трудоустройство."_s, u"Выберите пункт процесса."_s}));
}

TEST_F(PatentWorkflowTabTest, QueueInPriorityOrderWithCellsCountersAndSelection) {
    // Created first but expected second: the queue follows the priority rules, and the expired
    // patent goes before the unchecked one whatever their ids.
    const qint64 unchecked = create(TYPE_HIRE, employee_id, employer_id, active_employment_id);
    expired_employee = add_expired_worker(u"Яковлев"_s);
    const qint64 expired = create(TYPE_TERMINATION, expired_employee);

    PatentWorkflowTab tab;
    ASSERT_EQ(tab.workflow_rows.size(), 2);
    EXPECT_EQ(tab.workflow_rows[0].value(u"id"_s).toLongLong(), expired);
    EXPECT_EQ(tab.workflow_rows[1].value(u"id"_s).toLongLong(), unchecked);
    EXPECT_EQ(column(queue(&tab), 2), (QStringList{u"Патент истёк"_s, u"Не проверен"_s}));
    // An empty deadline is shown as "нет" here, although the row rules return an empty text for
    // it; the tab fills in the word.
    EXPECT_EQ(column(queue(&tab), 3), (QStringList{u"01.03.2024"_s, u"нет"_s}));
    EXPECT_EQ(column(queue(&tab), 5), (QStringList{u"Есть"_s, u"Нет"_s}));
    EXPECT_EQ(column(queue(&tab), 6), (QStringList{u"Открыть сроки патента"_s, u"Открыть проверку патента"_s}));
    EXPECT_EQ(queue(&tab)->item(1, 1)->text(), tab.workflow_rows[1].value(u"employer_name"_s).toString() + u" / "_s +
                                                       tab.workflow_rows[1].value(u"location_name"_s).toString());
    // The termination workflow was created without an employer, so the owner cell shows the
    // fallback text.
    EXPECT_EQ(queue(&tab)->item(0, 1)->text(), u"Не указано"_s);
    EXPECT_EQ(color(queue(&tab), 0, 0), u"#c62828"_s);
    EXPECT_EQ(color(queue(&tab), 0, 3), u"#c62828"_s);
    EXPECT_EQ(color(queue(&tab), 1, 2), u"#5f6b7a"_s);
    EXPECT_EQ(color(queue(&tab), 1, 3), u"#5f6b7a"_s);
    EXPECT_EQ(queue(&tab)->item(0, 2)->textAlignment(), int(Qt::AlignCenter));
    EXPECT_FALSE(queue(&tab)->item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(queue(&tab)->item(0, 4)->toolTip().contains(u"Патент истёк"_s));
    EXPECT_EQ(counter(&tab, u"total"_s)->text(), u"Всего на контроле\n2"_s);
    EXPECT_EQ(counter(&tab, u"expired"_s)->text(), u"Патент истёк\n1"_s);
    EXPECT_TRUE(counter(&tab, u"expired"_s)->styleSheet().contains(u"background: #fdeeee; color: #c62828"_s));
    EXPECT_EQ(counter(&tab, u"unchecked"_s)->text(), u"Не проверен\n1"_s);

    // The first row is opened; the termination workflow disables the patent packets.
    ASSERT_TRUE(tab.current_snapshot);
    EXPECT_EQ(tab.current_snapshot->value(u"id"_s).toLongLong(), expired);
    EXPECT_FALSE(action(&tab, u"Сформировать пакет по патенту"_s)->isEnabled());
    EXPECT_FALSE(action(&tab, u"Сформировать полный патентный пакет"_s)->isEnabled());
    // Attaching is offered only for a patent that was checked and has no evidence. This worker
    // fails the second condition, the one in the next row fails the first.
    EXPECT_FALSE(action(&tab, u"Приложить доказательство"_s)->isEnabled()) << "evidence is there";
    // The employment button stays enabled although this workflow names no employment and its
    // summary is empty; pressing it leads to a message instead of a card.
    EXPECT_TRUE(action(&tab, u"Открыть трудоустройство"_s)->isEnabled());
    EXPECT_EQ(label(&tab, "summary_employment")->text(), QString());
    EXPECT_EQ(label(&tab, "patent_check")->styleSheet(), u"color: #c62828; font-weight: 600;"_s);

    // Choosing another row opens it; a refresh keeps it by id.
    queue(&tab)->selectRow(1);
    ASSERT_EQ(tab.current_snapshot->value(u"id"_s).toLongLong(), unchecked);
    EXPECT_TRUE(action(&tab, u"Сформировать пакет по патенту"_s)->isEnabled());
    EXPECT_FALSE(action(&tab, u"Приложить доказательство"_s)->isEnabled()) << "not checked";
    EXPECT_EQ(label(&tab, "summary_employment")->text(),
              u"#%1 | "_s.arg(active_employment_id) + tab.current_snapshot->value(u"location_name"_s).toString());
    EXPECT_EQ(label(&tab, "patent_comment")->text().isEmpty(), false);
    EXPECT_EQ(items_table(&tab)->rowCount(), tab.item_rows.size());
    EXPECT_GT(items_table(&tab)->rowCount(), 0);
    // The history follows the worker of the chosen workflow, so the widget is given the employee
    // id and not the workflow id.
    EXPECT_EQ(widget<GeneratedDocumentsHistoryWidget>(&tab, "history_widget")->entity_id(), std::optional<qint64>(employee_id));
    tab.refresh_data();
    EXPECT_EQ(tab.current_snapshot->value(u"id"_s).toLongLong(), unchecked);

    // A checked patent without evidence enables "Приложить доказательство".
    add_check(employee_id, FIELD_PATENT_NUMBER, STATUS_CONFIRMED, {});
    tab.refresh_data();
    EXPECT_TRUE(action(&tab, u"Приложить доказательство"_s)->isEnabled());
    EXPECT_EQ(counter(&tab, u"missing_evidence"_s)->text(), u"Нет доказательств\n1"_s);
}

TEST_F(PatentWorkflowTabTest, ItemsTableReadinessTonesAndTheItemDialogRoundTrip) {
    create(TYPE_HIRE, employee_id, employer_id, active_employment_id);
    PatentWorkflowTab tab;
    ASSERT_GT(items_table(&tab)->rowCount(), 0);
    for (int row = 0; row < items_table(&tab)->rowCount(); ++row) {
        const QString readiness = items_table(&tab)->item(row, 3)->text();
        // Ready is green, partial is orange and any other readiness is red, so a new readiness
        // value would be expected in red without a change here.
        const QString expected = readiness == ITEM_READY ? u"#2e7d32"_s : readiness == ITEM_PARTIAL ? u"#ef6c00"_s : u"#c62828"_s;
        EXPECT_EQ(color(items_table(&tab), row, 3), expected) << row;
        EXPECT_EQ(items_table(&tab)->item(row, 1)->toolTip(), tab.item_rows[row].value(u"problem_text"_s).toString());
    }
    // Remembered before editing, because a save refills item_rows and the database must be asked
    // about the same item afterwards.
    const qint64 item_id = tab.item_rows[0].value(u"id"_s).toLongLong();
    // The edit works on the current row of the table. The choice has to survive the cancelled
    // dialog, since the second edit below does not set it again.
    items_table(&tab)->setCurrentCell(0, 0);

    // Cancel stores nothing.
    DialogRunner::set_responder_for_tests([](QDialog &dialog) { dialog.reject(); });
    tab.edit_selected_item();
    EXPECT_NE(scalar(u"SELECT item_status FROM patent_workflow_items WHERE id = ?"_s, {item_id}).toString(), ITEM_STATUS_SIGNED);

    DialogRunner::set_responder_for_tests([](QDialog &dialog) {
        // The cast is to a reference, so a dialog of another type throws std::bad_cast and fails
        // the test instead of passing unnoticed.
        auto &item_dialog = dynamic_cast<PatentWorkflowItemDialog &>(dialog);
        EXPECT_EQ(item_dialog.windowTitle(), u"Статус пункта процесса"_s);
        item_dialog.status_combo->setCurrentText(ITEM_STATUS_SIGNED);
        // The spaces around the text are there to show that notes are trimmed before they are
        // stored.
        item_dialog.notes_edit->setPlainText(u"  отдано на подпись  "_s);
        dialog.accept();
    });
    tab.edit_selected_item();
    EXPECT_EQ(scalar(u"SELECT item_status FROM patent_workflow_items WHERE id = ?"_s, {item_id}).toString(),
              ITEM_STATUS_SIGNED);
    EXPECT_EQ(scalar(u"SELECT notes FROM patent_workflow_items WHERE id = ?"_s, {item_id}).toString(),
              u"отдано на подпись"_s);
    EXPECT_EQ(items_table(&tab)->item(0, 4)->text(), ITEM_STATUS_SIGNED) << "the table shows the stored status";
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(PatentWorkflowTabTest, OpeningDocumentsReportsEachCase) {
    const qint64 workflow = create(TYPE_HIRE, employee_id, employer_id, active_employment_id);
    PatentWorkflowTab tab;
    tab.open_latest_generated_document();
    // The workflow has its checklist but no item has a file yet, so both ways of opening end in a
    // message, each with its own wording.
    EXPECT_EQ(last_text(), u"Для текущего процесса еще нет сгенерированных документов."_s);
    items_table(&tab)->setCurrentCell(0, 0);
    tab.open_selected_item_document();
    EXPECT_EQ(last_text(), u"Для пункта пока нет привязанного документа."_s);

    // Two items with files: the first of the checklist is opened; a missing file is named.
    const QList<QVariantMap> items = tab.item_rows;
    const QString present = working_root() + u"/exports/present.docx"_s;
    QDir().mkpath(working_root() + u"/exports"_s);
    // An empty file is enough: opening depends on the file being there, and the recording opener
    // never reads it.
    QFile file(present);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString missing = working_root() + u"/exports/gone.docx"_s;
    // The paths are put straight into the tab's public item_rows, not into the database. A refresh
    // between here and the calls below would load the stored items again and lose them.
    QList<QVariantMap> rows = tab.item_rows;
    rows[0].insert(u"generated_file_path"_s, missing);
    rows[1].insert(u"generated_file_path"_s, present);
    tab.item_rows = rows;
    tab.open_latest_generated_document();
    // Row 0 comes first in the checklist and its file is missing, so it is reported; the tab does
    // not move on to the existing file of row 1.
    EXPECT_EQ(last_text(), u"Файл не найден:\n"_s + missing);
    items_table(&tab)->setCurrentCell(1, 0);
    boxes.clear();
    tab.open_selected_item_document();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(opener->files, QStringList{present});
    // The file exists but the desktop refuses it, which must give a different message from the one
    // for a missing file.
    opener->answer = false;
    tab.open_selected_item_document();
    EXPECT_EQ(last_text(), u"Не удалось открыть документ."_s);
    (void)workflow;
    (void)items;
}

TEST_F(PatentWorkflowTabTest, CreatingArchivingAndTheirRefusals) {
    PatentWorkflowTab tab;
    DialogRunner::set_responder_for_tests([this](QDialog &dialog) {
        auto &create_dialog = dynamic_cast<PatentWorkflowDialog &>(dialog);
        // Only the employment is chosen here, yet the finished workflow must name the worker; the
        // comparison with employee_id below checks that.
        create_dialog.employment_combo->setCurrentIndex(create_dialog.employment_combo->findData(active_employment_id));
        dialog.accept();
    });
    tab.create_workflow();
    ASSERT_EQ(tab.workflow_rows.size(), 1);
    ASSERT_TRUE(tab.current_snapshot);
    const qint64 id = tab.current_snapshot->value(u"id"_s).toLongLong();
    EXPECT_EQ(tab.current_snapshot->value(u"employee_id"_s).toLongLong(), employee_id);

    // An employment of nobody: the service's refusal is shown and nothing is added.
    const qint64 nobody = add_employment(employee_id, {{u"employer_id"_s, employer_id}});
    // Written past the usual checks, because the state needed here is an employment record without
    // a worker.
    execute_unchecked(u"UPDATE employment_records SET employee_id = NULL WHERE id = ?"_s, {nobody});
    DialogRunner::set_responder_for_tests([nobody](QDialog &dialog) {
        auto &create_dialog = dynamic_cast<PatentWorkflowDialog &>(dialog);
        // The entry is added to the combo by hand, so that accepting the dialog sends this
        // employment to the service, which then has to refuse it.
        create_dialog.employment_combo->addItem(u"без работника"_s, nobody);
        create_dialog.employment_combo->setCurrentIndex(create_dialog.employment_combo->count() - 1);
        dialog.accept();
    });
    tab.create_workflow();
    EXPECT_EQ(last_text(), u"Выберите работника для процесса."_s);
    EXPECT_EQ(boxes.last().title, TITLE);
    EXPECT_EQ(tab.workflow_rows.size(), 1);

    // Archiving asks first; "Нет" keeps the workflow as it is.
    answer = QMessageBox::No;
    tab.archive_selected_workflow();
    EXPECT_EQ(boxes.last().title, u"Архивация процесса"_s);
    EXPECT_EQ(last_text(), u"Перевести процесс #%1 в архив?"_s.arg(id));
    EXPECT_NE(tab.current_snapshot->value(u"workflow_status"_s).toString(), STATUS_ARCHIVE);
    answer = QMessageBox::Yes;
    tab.archive_selected_workflow();
    // Archiving changes the status and does not remove the workflow, which stays in the queue as
    // long as no status is chosen.
    ASSERT_EQ(tab.workflow_rows.size(), 1);
    EXPECT_EQ(tab.current_snapshot->value(u"workflow_status"_s).toString(), STATUS_ARCHIVE);

    // The status filter hides it; "Все статусы" shows it again.
    combo(&tab, "workflow_status_filter")->setCurrentIndex(combo(&tab, "workflow_status_filter")->findData(STATUS_DRAFT));
    EXPECT_TRUE(tab.workflow_rows.isEmpty());
    EXPECT_FALSE(tab.current_snapshot);
    combo(&tab, "workflow_status_filter")->setCurrentIndex(0);
    EXPECT_EQ(tab.workflow_rows.size(), 1);
}

TEST_F(PatentWorkflowTabTest, FiltersRefillKeepingTheirChoiceAndFilterTheQueue) {
    create(TYPE_HIRE, employee_id);
    const qint64 other = add_expired_worker(u"Яковлев"_s);
    create(TYPE_TERMINATION, other);
    PatentWorkflowTab tab;
    ASSERT_EQ(tab.workflow_rows.size(), 2);

    // Another screen chooses the employee by id with the signals on: the tab refreshes itself.
    combo(&tab, "employee_filter")->setCurrentIndex(combo(&tab, "employee_filter")->findData(other));
    ASSERT_EQ(tab.workflow_rows.size(), 1);
    EXPECT_EQ(tab.workflow_rows[0].value(u"employee_id"_s).toLongLong(), other);
    EXPECT_EQ(counter(&tab, u"total"_s)->text(), u"Всего на контроле\n1"_s);
    // Filters add up: the chosen worker has only a termination workflow, so asking for hires as
    // well leaves nothing, although the other worker has one.
    combo(&tab, "workflow_type_filter")->setCurrentIndex(combo(&tab, "workflow_type_filter")->findData(TYPE_HIRE));
    EXPECT_TRUE(tab.workflow_rows.isEmpty());

    // A refill keeps both choices; an employee that leaves the list falls back to "all".
    const qint64 third = add_employee(complete_employee({{u"last_name"_s, u"Абрамов"_s}}));
    tab.refresh_data();
    EXPECT_EQ(combo(&tab, "employee_filter")->currentData().toLongLong(), other);
    EXPECT_EQ(combo(&tab, "workflow_type_filter")->currentText(), TYPE_HIRE);
    // Position 0 belongs to "all" and findData gives -1 for a missing value, so at least 1 means
    // that the new worker is really listed.
    EXPECT_GE(combo(&tab, "employee_filter")->findData(third), 1);
    // Removes the chosen worker behind the tab's back. Only the employee filter may fall back to
    // its first item; the type filter still has its value and keeps it.
    execute_unchecked(u"DELETE FROM employees WHERE id = ?"_s, {other});
    tab.refresh_data();
    EXPECT_EQ(combo(&tab, "employee_filter")->currentIndex(), 0);
    EXPECT_EQ(combo(&tab, "workflow_type_filter")->currentText(), TYPE_HIRE);
}

TEST_F(PatentWorkflowTabTest, HeaderSortOnlyAfterTheUsersClick) {
    create(TYPE_HIRE, employee_id);
    create(TYPE_TERMINATION, add_expired_worker(u"Яковлев"_s));
    PatentWorkflowTab tab;
    QHeaderView *header = queue(&tab)->horizontalHeader();
    // Without the user's click the priority order must stand. With sorting enabled from the start,
    // the table would reorder the rows while they are filled.
    EXPECT_FALSE(header->isSortIndicatorShown());
    EXPECT_FALSE(queue(&tab)->isSortingEnabled());
    const QStringList priority = column(queue(&tab), 0);
    tab.refresh_data();
    EXPECT_EQ(column(queue(&tab), 0), priority);

    // The click on "Статус патента" sorts by its text ("Не проверен" < "Патент истёк"), and later fills keep it.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2));
    EXPECT_TRUE(tab.user_sorted());
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(column(queue(&tab), 2), (QStringList{u"Не проверен"_s, u"Патент истёк"_s}));
    tab.refresh_data();
    EXPECT_EQ(column(queue(&tab), 2), (QStringList{u"Не проверен"_s, u"Патент истёк"_s}));
    // Selection and actions follow the id in the first cell, not the row position.
    queue(&tab)->selectRow(0);
    // After the sort, row 0 shows the unchecked worker, who stands at index 1 in the priority
    // order. Looking the workflow up by row number would open the other worker.
    EXPECT_EQ(tab.current_snapshot->value(u"employee_id"_s).toLongLong(), employee_id);
}

TEST_F(PatentWorkflowTabTest, ActionMessagesCarryWhatTheServiceDid) {
    // The worker has both an INN and a patent, and two automatic checks are reported for this
    // record below.
    const qint64 with_inn = add_employee(complete_employee({{u"inn"_s, u"7707083893"_s},
                                                            {u"legal_status"_s, u"Патент"_s},
                                                            {u"patent_series"_s, u"77"_s},
                                                            {u"patent_number"_s, u"1234567890"_s},
                                                            {u"patent_expiry_date"_s, u"2025-01-09"_s}}));
    create(TYPE_TERMINATION, with_inn);
    FakeNavigator window;
    // The window is the parent and deletes the tab when it goes out of scope, so the test must not
    // delete the tab itself.
    auto *tab = new PatentWorkflowTab(&window);
    tab->set_navigator(&window);
    ASSERT_TRUE(tab->current_snapshot);

    tab->refresh_verifications();
    EXPECT_EQ(last_text(), u"Обновлено автоматических проверок: 2.\nПроверка РКЛ остается ручной и не перезапускается "
                           u"автоматически."_s);
    EXPECT_EQ(window.employee_data_changes, 1);

    tab->recalculate_deadlines();
    // The count is read from the database after the recalculation, so the expected message follows
    // the stored rows and not a fixed number.
    const int stored = scalar(u"SELECT count(*) FROM deadlines WHERE employee_id = ?"_s, {with_inn}).toInt();
    EXPECT_EQ(last_text(), u"Сроки пересчитаны. Обновлено записей: %1."_s.arg(stored));
    EXPECT_EQ(window.employee_data_changes, 2);

    // The patent packet belongs to hires: the service's refusal is shown as a warning.
    tab->generate_patent_packet();
    EXPECT_EQ(boxes.last().kind, MessageBox::Kind::Warning);
    EXPECT_EQ(last_text(), u"Пакет по патенту доступен только для процесса приема патентного работника."_s);

    // "Обновить готовность" refreshes the related views through the window.
    tab->refresh_selected_workflows();
    // Traced: the checks give 1, the deadlines 2, the refused packet adds nothing and this refresh
    // makes 3. An action that failed does not announce changed data.
    EXPECT_EQ(window.employee_data_changes, 3);
}

TEST_F(PatentWorkflowTabTest, EmployeeCardFlowsAndEvidence) {
    const qint64 workflow = create(TYPE_HIRE, employee_id);
    PatentWorkflowTab tab;
    QStringList calls;
    bool accept = false;
    // Takes the place of the employee card and notes each call as "id:action". The lambda refers
    // to locals of the test, among them accept, which decides what the card gives back.
    tab.employee_card_runner = [&](QWidget *parent, const QVariantMap &employee, const QString &action) {
        EXPECT_EQ(parent, &tab);
        calls.append(QString::number(employee.value(u"id"_s).toLongLong()) + u":"_s + action);
        return accept;
    };
    tab.open_employee_card();
    tab.run_patent_assisted_check();
    // An ordinary opening passes an empty action, hence the text that ends in a colon; the
    // assisted check opens the same card with the action "patent_check".
    EXPECT_EQ(calls, (QStringList{u"%1:"_s.arg(employee_id), u"%1:patent_check"_s.arg(employee_id)}));
    EXPECT_TRUE(boxes.isEmpty());

    // With evidence already linked, only the message; without, the card opens on the linking.
    add_check(employee_id, FIELD_PATENT_NUMBER, STATUS_CONFIRMED, {{u"evidence_present"_s, true}});
    tab.refresh_data();
    tab.attach_patent_evidence();
    EXPECT_EQ(last_text(), u"Доказательство проверки патента уже приложено."_s);
    EXPECT_EQ(calls.size(), 2);
    // Stored after the check with evidence and without any itself, this one now decides: the tab
    // no longer sees evidence and opens the card.
    add_check(employee_id, FIELD_PATENT_NUMBER, STATUS_CONFIRMED, {});
    tab.refresh_data();
    accept = true;
    tab.attach_patent_evidence();
    EXPECT_EQ(calls.last(), u"%1:patent_evidence"_s.arg(employee_id));

    // The worker's row is gone: a warning, no card, and the tab drawn anew.
    ASSERT_FALSE(label(&tab, "summary_employee")->text().isEmpty());
    // The worker is removed while the tab still shows the workflow, so the card method has to look
    // the record up again and cannot rely on the snapshot.
    execute_unchecked(u"DELETE FROM employees WHERE id = ?"_s, {employee_id});
    tab.open_employee_card();
    EXPECT_EQ(boxes.last().kind, MessageBox::Kind::Warning);
    EXPECT_EQ(boxes.last().title, TITLE);
    EXPECT_EQ(last_text(), u"Карточка работника не найдена."_s);
    // Still three calls, so the runner was not asked to open a card for the missing worker; the
    // empty summary below shows that the tab was redrawn.
    EXPECT_EQ(calls.size(), 3);
    EXPECT_EQ(label(&tab, "summary_employee")->text(), QString());
    (void)workflow;
}

TEST_F(PatentWorkflowTabTest, EmployerAndEmploymentCardsStoreWhatTheyGiveBack) {
    create(TYPE_HIRE, employee_id, employer_id, active_employment_id);
    PatentWorkflowTab tab;
    // The card does not write to the database itself. It hands its data to the store callback it
    // was given and returns whether it was accepted.
    tab.employer_card_runner = [](QWidget *, const QVariantMap &record, const PatentWorkflowTab::RecordStore &store) {
        QVariantMap data = record;
        data.insert(u"short_name"_s, u"Ромашка-2"_s);
        store(data);
        return true;
    };
    // A card closed without saving returns false and leaves store unused; this must produce no
    // message.
    tab.employment_card_runner = [](QWidget *, const QVariantMap &, const PatentWorkflowTab::RecordStore &) {
        return false;
    };
    tab.open_employer_card();
    EXPECT_EQ(scalar(u"SELECT short_name FROM employers WHERE id = ?"_s, {employer_id}).toString(), u"Ромашка-2"_s);
    tab.open_employment_card();
    EXPECT_TRUE(boxes.isEmpty());
    // The tab still holds the employment id of the chosen workflow, but the record behind it is
    // gone, so the method must report that instead of opening an empty card.
    execute_unchecked(u"DELETE FROM employment_records WHERE id = ?"_s, {active_employment_id});
    tab.open_employment_card();
    EXPECT_EQ(last_text(), u"Трудоустройство не найдено."_s);
}

TEST_F(PatentWorkflowTabTest, GeneratedDocumentsLineSaysWhatTheChosenProcessShows) {
    PatentWorkflowTab tab;
    EXPECT_EQ(widget<GeneratedDocumentsHistoryWidget>(&tab, "history_widget")->info_label()->text(), u"Сгенерированные документы появятся после выбора процесса."_s);
    // The workflow is added after the tab was built. The refresh loads it and chooses it as the
    // first row, which changes the line from the hint to the count of documents.
    create(TYPE_HIRE, employee_id, employer_id, active_employment_id);
    tab.refresh_data();
    ASSERT_TRUE(tab.current_snapshot);
    EXPECT_EQ(widget<GeneratedDocumentsHistoryWidget>(&tab, "history_widget")->info_label()->text(),
              u"Документы, сгенерированные по работнику выбранного процесса. Показано записей: 0"_s);
}

TEST_F(PatentWorkflowTabTest, CardsAndDialogsWhoseSaveFailsStayOpenWithWhatWasTyped) {
    create(TYPE_HIRE, employee_id, employer_id, active_employment_id);
    // One row for each dialog that saves: how to open it, what to type, the first line of the
    // failure message, and the query that proves the later save.
    struct Case {
        const char *name;
        // std::function accepts a pointer to a member function as well as a lambda, so plain
        // methods of the tab can stand here directly.
        std::function<void(PatentWorkflowTab &)> open;
        // Types into the dialog and gives back the field typed into.
        std::function<QWidget *(QDialog &)> fill;
        QString first_line;
        QString stored_sql; // what the dialog stored, once it could
        QString stored;
    };
    // Knows two kinds of field. Whatever is not a QLineEdit is taken for a QPlainTextEdit without
    // a check, so a case with another kind of field has to extend this first.
    const auto text_of = [](QWidget *field) {
        if (auto *line = qobject_cast<QLineEdit *>(field))
            return line->text();
        return qobject_cast<QPlainTextEdit *>(field)->toPlainText();
    };
    const Case cases[] = {
        {"employer card", &PatentWorkflowTab::open_employer_card,
         [](QDialog &d) {
             QLineEdit *phone = dynamic_cast<EmployerDialog &>(d).line_edits.value(u"phone"_s);
             phone->setText(u"8 800"_s);
             return phone;
         },
         u"Не удалось сохранить работодателя."_s, u"SELECT phone FROM employers WHERE id = %1"_s.arg(employer_id),
         u"8 800"_s},
        {"employment card", &PatentWorkflowTab::open_employment_card,
         [](QDialog &d) {
             QLineEdit *position = dynamic_cast<EmploymentDialog &>(d).position_edit;
             position->setText(u"Повар"_s);
             return position;
         },
         u"Не удалось сохранить трудоустройство."_s,
         u"SELECT position FROM employment_records WHERE id = %1"_s.arg(active_employment_id), u"Повар"_s},
        {"new workflow", &PatentWorkflowTab::create_workflow,
         [this](QDialog &d) {
             auto &dialog = dynamic_cast<PatentWorkflowDialog &>(d);
             // Without a chosen employment the service could refuse the workflow for that reason,
             // and the case would no longer test a failing write.
             dialog.employment_combo->setCurrentIndex(dialog.employment_combo->findData(active_employment_id));
             dialog.notes_edit->setPlainText(u"Второй процесс"_s);
             return dialog.notes_edit;
         },
         u"Не удалось создать процесс."_s, u"SELECT notes FROM patent_workflows ORDER BY id DESC LIMIT 1"_s,
         u"Второй процесс"_s},
        {"workflow item",
         [](PatentWorkflowTab &tab) {
             // The checklist needs a current row before the edit, because the method works on the
             // chosen item and otherwise only gives a message.
             items_table(&tab)->setCurrentCell(0, 0);
             tab.edit_selected_item();
         },
         [](QDialog &d) {
             QPlainTextEdit *notes = dynamic_cast<PatentWorkflowItemDialog &>(d).notes_edit;
             notes->setPlainText(u"отдано на подпись"_s);
             return notes;
         },
         u"Не удалось сохранить пункт процесса."_s,
         u"SELECT count(*) FROM patent_workflow_items WHERE notes = 'отдано на подпись'"_s, u"1"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        // Each case has its own tab, but the database is shared: what an earlier case saved, such
        // as the second workflow, is there for the next one.
        PatentWorkflowTab tab;
        queue(&tab)->selectRow(0);
        ASSERT_TRUE(tab.current_snapshot);
        // Taken after the tab has loaded, so that loading is not affected and the first write that
        // fails is the save from the dialog.
        auto lock = std::make_unique<DatabaseWriteLock>();
        bool stayed_open = false;
        QString typed;
        QString kept;
        DialogRunner::set_responder_for_tests([&](QDialog &dialog) {
            QWidget *field = c.fill(dialog);
            typed = text_of(field);
            dialog.accept();
            // Noted between the two accepts. The first save fails on the lock, so the dialog must
            // still be visible and not accepted; after the second accept this could no longer be
            // seen.
            stayed_open = dialog.isVisible() && dialog.result() != QDialog::Accepted;
            kept = text_of(field);
            lock->release(); // Save once more stores what is still typed
            dialog.accept();
        });
        c.open(tab);
        EXPECT_TRUE(stayed_open);
        EXPECT_EQ(kept, typed);
        ASSERT_FALSE(boxes.isEmpty());
        // The first box is the one from the failed save, whatever the successful one may show
        // after it. Its text starts with the fixed line, and the details follow after a line
        // break.
        EXPECT_EQ(boxes.first().title, TITLE);
        EXPECT_TRUE(boxes.first().text.startsWith(c.first_line + u"\n"_s)) << boxes.first().text.toStdString();
        EXPECT_EQ(scalar(c.stored_sql).toString(), c.stored);
        // The responder holds references to locals of this loop pass, so it has to go before they
        // do.
        DialogRunner::reset_for_tests();
        lock.reset();
    }
}

TEST_F(PatentWorkflowTabTest, RowMenuEntriesAndTheirStates) {
    create(TYPE_HIRE, employee_id);
    create(TYPE_TERMINATION, add_expired_worker(u"Яковлев"_s));
    PatentWorkflowTab tab;
    // A row outside the queue gives no menu at all, so callers must check for null.
    EXPECT_EQ(tab.build_row_menu(5), nullptr);

    // Marks disabled entries with " (off)", so one comparison covers texts, order and states
    // together.
    const auto entries = [](QMenu *menu) {
        QStringList list;
        for (QAction *action : menu->actions())
            list.append(action->text() + (action->isEnabled() ? u""_s : u" (off)"_s));
        return list;
    };
    // Row 0: the expired worker, checked with evidence. Outside the main window the jumps are off.
    std::unique_ptr<QMenu> menu = tab.build_row_menu(0);
    ASSERT_TRUE(menu);
    // This worker's evidence is recorded, so opening it is offered and attaching it is off. The
    // last two entries are off because the tab has no navigator.
    EXPECT_EQ(entries(menu.get()),
              (QStringList{u"Открыть карточку работника"_s, u"Сформировать пакет миграционного контроля"_s,
                           u"Сформировать сводку миграционного контроля"_s, u"Открыть проверку патента"_s,
                           u"Открыть доказательство патента"_s, u"Приложить доказательство (off)"_s,
                           u"Открыть сроки патента (off)"_s, u"Открыть в реестре работников (off)"_s}));

    // Row 1: not checked, so no evidence entry; building the menu selects its workflow.
    menu = tab.build_row_menu(1);
    EXPECT_EQ(tab.current_snapshot->value(u"employee_id"_s).toLongLong(), employee_id);
    EXPECT_FALSE(entries(menu.get()).contains(u"Открыть доказательство патента"_s));

    // The launchers get the tab, the worker, the title and the history widget.
    QList<qint64> launched;
    tab.packet_launcher = [&](QWidget *parent, qint64 id, const QString &title, GeneratedDocumentsHistoryWidget *history) {
        EXPECT_EQ(parent, &tab);
        EXPECT_EQ(title, TITLE);
        EXPECT_EQ(history, widget<GeneratedDocumentsHistoryWidget>(&tab, "history_widget"));
        launched.append(id);
    };
    menu = tab.build_row_menu(1);
    // Entry 1 is the migration control packet. The optional evidence entry comes after the first
    // four, so this index is the same for rows with and without evidence.
    menu->actions()[1]->trigger();
    EXPECT_EQ(launched, QList<qint64>{employee_id});

    // A workflow that names no worker: the first four entries are off.
    tab.workflow_rows[1].insert(u"employee_id"_s, QVariant());
    menu = tab.build_row_menu(1);
    // These four are the card, the packet, the summary and the patent check, each of which needs a
    // worker to act on.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(menu->actions()[i]->isEnabled()) << i;
    EXPECT_TRUE(entries(menu.get()).contains(u"Приложить доказательство (off)"_s));
}

TEST_F(PatentWorkflowTabTest, EvidenceOpeningShowsTheServiceMessage) {
    create(TYPE_HIRE, employee_id);
    PatentWorkflowTab tab;
    // No check at all: the service's own words, in the box its level asks for.
    const EvidenceResolution expected = AttachmentService().resolve_verification_evidence(employee_id, u"patent_number"_s);
    tab.open_patent_evidence(*tab.current_snapshot);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, TITLE);
    // A message may come back empty, and then the tab's own text has to stand in, so the user
    // never sees an empty box.
    EXPECT_EQ(boxes[0].text, expected.message.isEmpty() ? u"Не удалось открыть доказательство."_s : expected.message);
    EXPECT_EQ(boxes[0].kind, expected.message_level == u"info"_s ? MessageBox::Kind::Information : MessageBox::Kind::Warning);
    EXPECT_TRUE(opener->files.isEmpty());

    // A check that names evidence whose attachment is gone: a warning.
    add_check(employee_id, FIELD_PATENT_NUMBER, STATUS_CONFIRMED, {{u"evidence_attachment_id"_s, 999}});
    tab.open_patent_evidence(*tab.current_snapshot);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].kind, MessageBox::Kind::Warning);
    EXPECT_FALSE(boxes[1].text.isEmpty());
}

TEST_F(PatentWorkflowTabTest, DoubleClickOpensTheCardOfTheClickedRow) {
    create(TYPE_HIRE, employee_id);
    const qint64 other = add_expired_worker(u"Яковлев"_s);
    create(TYPE_TERMINATION, other);
    PatentWorkflowTab tab;
    QList<qint64> opened;
    tab.employee_card_runner = [&](QWidget *, const QVariantMap &employee, const QString &action) {
        EXPECT_EQ(action, QString());
        opened.append(employee.value(u"id"_s).toLongLong());
        return false;
    };
    // The expired worker is first and chosen at the start, so the double click on row 1 has to
    // change the choice. A method that used the old choice would open the wrong card.
    ASSERT_EQ(tab.current_snapshot->value(u"employee_id"_s).toLongLong(), other);
    // The signal is emitted directly with row and column, so the result does not depend on the
    // layout or the size of the table.
    emit queue(&tab)->cellDoubleClicked(1, 3);
    EXPECT_EQ(opened, QList<qint64>{employee_id});
    EXPECT_EQ(tab.current_snapshot->value(u"employee_id"_s).toLongLong(), employee_id);
}

// Both text builders are static and work on the result alone, so no tab and no files are needed.
// The full packet reports its root folder and the number of its parts, here the same packet twice,
// hence 2.
TEST_F(PatentWorkflowTabTest, PacketTexts) {
    PacketGenerationResult packet;
    packet.export_directory = u"/exports/Пакет"_s;
    EXPECT_EQ(PatentWorkflowTab::packet_done_text(u"Пакет по патенту сформирован."_s, packet),
              u"Пакет по патенту сформирован.\nПапка: /exports/Пакет"_s);
    FullPacketResult full;
    full.export_root = u"/exports/Патентный контур"_s;
    full.results = {packet, packet};
    EXPECT_EQ(PatentWorkflowTab::full_packet_done_text(full),
              u"Полный патентный пакет сформирован.\nКорневая папка: /exports/Патентный контур\nПодпакетов: 2"_s);
}

TEST_F(PatentWorkflowTabTest, AFailingStoreLeavesTheDisplayAsItWas) {
    const qint64 workflow = create(TYPE_HIRE, employee_id, employer_id, active_employment_id);
    PatentWorkflowTab tab;
    ASSERT_TRUE(tab.current_snapshot);
    const int items = items_table(&tab)->rowCount();
    // Only the table of checklist items is gone, while the workflows can still be read. Loading
    // therefore fails part of the way, and the tab must not show the half it already has.
    execute_unchecked(u"DROP TABLE patent_workflow_items"_s);
    tab.refresh_data();
    // One failed refresh gives one warning. Rows, snapshot and checklist keep their earlier
    // contents, as the checks below compare them with the state before the failure.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].kind, MessageBox::Kind::Warning);
    EXPECT_EQ(boxes[0].title, TITLE);
    EXPECT_EQ(tab.workflow_rows.size(), 1);
    EXPECT_EQ(tab.current_snapshot->value(u"id"_s).toLongLong(), workflow);
    EXPECT_EQ(items_table(&tab)->rowCount(), items);
    // Opening the chosen workflow again also reads the missing table, so it adds a second warning
    // and again leaves the items in place.
    tab.open_selected_workflow();
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_EQ(items_table(&tab)->rowCount(), items);
}

TEST_F(PatentWorkflowTabTest, TheProgramsOwnCardsOpenOverTheWorkflowsRecords) {
    create(TYPE_HIRE, employee_id, employer_id, active_employment_id);
    FakeNavigator window;
    auto *tab = new PatentWorkflowTab(&window);
    tab->set_navigator(&window);
    QStringList shown;
    bool accept = false;
    // No card runner is set here, so the tab opens its built-in dialogs. The class name from the
    // meta object tells which one came up, and accept decides how it is closed.
    DialogRunner::set_responder_for_tests([&](QDialog &dialog) {
        shown.append(QString::fromLatin1(dialog.metaObject()->className()));
        accept ? dialog.accept() : dialog.reject();
    });
    tab->open_employee_card();
    tab->open_employer_card();
    tab->open_employment_card();
    EXPECT_EQ(shown, (QStringList{u"EmployeeDialog"_s, u"EmployerDialog"_s, u"EmploymentDialog"_s}));
    EXPECT_EQ(window.employee_data_changes, 0) << "a closed card refreshes nothing";

    accept = true;
    tab->open_employee_card();
    // Once from the card as it stores its checks, once more from the tab after the card.
    EXPECT_EQ(window.employee_data_changes, 2);
    // The card was accepted without any typing, so the stored name must be unchanged: saving an
    // untouched card loses nothing.
    EXPECT_EQ(scalar(u"SELECT last_name FROM employees WHERE id = ?"_s, {employee_id}).toString(), u"Иванов"_s);
    EXPECT_TRUE(boxes.isEmpty()) << (boxes.isEmpty() ? std::string() : boxes.last().text.toStdString());
}

namespace {

// A hand-made workflow row for the jumps, which take what they need from the map; worker 42 need
// not exist in the database. The defaults mean checked with evidence, so unless a case says
// otherwise, the deadline status and the recheck flag decide the group. The spaces around the name
// have no effect on a jump that goes by id.
QVariantMap jump_workflow(const QString &deadline_status, bool needs_recheck, bool checked = true,
                          bool has_evidence = true) {
    return {{u"employee_id"_s, 42},
            {u"employee_name"_s, u"  Иванов Иван  "_s},
            {u"patent_verification_deadline_status"_s, deadline_status},
            {u"patent_verification_needs_recheck"_s, needs_recheck},
            {u"patent_verification_checked"_s, checked},
            {u"patent_verification_has_evidence"_s, has_evidence}};
}

} // namespace

TEST_F(PatentWorkflowTabTest, JumpToDeadlinesNamesTypeStatusAndTheWorkerById) {
    FakeNavigator navigator;
    auto *tab = new PatentWorkflowTab(&navigator);
    tab->set_navigator(&navigator);
    struct Case {
        const char *name;
        QVariantMap workflow;
        QString status;
        QString type;
    };
    // The deadline status wins over the recheck: an expired patent leads to its own deadline even
    // when a recheck is due. A patent that expires soon has not run out yet, so its deadline is
    // looked for as "активно", and only a pure recheck asks for the recheck type.
    const QList<Case> cases = {
        {"expired with a recheck: the patent's own deadline", jump_workflow(u"expired"_s, true), u"истек"_s,
         u"Патент"_s},
        {"expired", jump_workflow(u"expired"_s, false), u"истек"_s, u"Патент"_s},
        {"expiring soon", jump_workflow(u"expiring_soon"_s, false), u"активно"_s, u"Патент"_s},
        {"recheck", jump_workflow(u"active"_s, true), u"активно"_s, u"Повторная проверка патента"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the size of 1 below proves that this call made exactly one
        // jump.
        navigator.deadlines_jumps.clear();
        tab->jump_to_deadlines(c.workflow);
        ASSERT_EQ(navigator.deadlines_jumps.size(), 1);
        const DeadlinesJump &jump = navigator.deadlines_jumps[0];
        EXPECT_EQ(jump.status.toString(), c.status);
        EXPECT_EQ(jump.deadline_type.toString(), c.type);
        EXPECT_EQ(jump.employee_id, 42);
        EXPECT_FALSE(jump.expiring_patents_only);
    }
    EXPECT_TRUE(navigator.employees_jumps.isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(PatentWorkflowTabTest, JumpToTheRegisterNamesThePresetOfTheGroupAndTheWorkerById) {
    FakeNavigator navigator;
    auto *tab = new PatentWorkflowTab(&navigator);
    tab->set_navigator(&navigator);
    struct Case {
        QVariantMap workflow;
        QString preset;
    };
    // The presets are those of the row's group, one record for each of the six groups; a record
    // without a problem opens the register on "Все".
    const QList<Case> cases = {
        {jump_workflow(u"expired"_s, false), u"Патент истёк"_s},
        {jump_workflow(u"expiring_soon"_s, false), u"Патент истекает скоро"_s},
        {jump_workflow(u"active"_s, true), u"Требуется повторная проверка"_s},
        {jump_workflow(u"active"_s, false, true, false), u"Нет доказательств"_s},
        {jump_workflow(u""_s, false, false, false), u"Патент не проверен"_s},
        {jump_workflow(u"active"_s, false), u"Все"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.preset.toStdString());
        navigator.employees_jumps.clear();
        tab->jump_to_employees_register(c.workflow);
        ASSERT_EQ(navigator.employees_jumps.size(), 1);
        const EmployeesJump &jump = navigator.employees_jumps[0];
        EXPECT_TRUE(jump.view.isEmpty()); // the register
        EXPECT_EQ(jump.preset, c.preset);
        // The preset already narrows the register, so the jump sets no problem filter besides it,
        // and the worker travels as an id.
        EXPECT_TRUE(jump.problem_filter.isEmpty());
        EXPECT_EQ(jump.employee_id, 42);
    }
    EXPECT_TRUE(navigator.deadlines_jumps.isEmpty());
}

// The row menu offers the jumps only with a navigator, and they go through it.
TEST_F(PatentWorkflowTabTest, RowMenuJumpsGoThroughTheNavigator) {
    const qint64 expired = add_expired_worker(u"Яковлев"_s);
    create(TYPE_TERMINATION, expired);
    FakeNavigator navigator;
    auto *tab = new PatentWorkflowTab(&navigator);
    tab->set_navigator(&navigator);
    std::unique_ptr<QMenu> menu = tab->build_row_menu(0);
    ASSERT_TRUE(menu);
    const QList<QAction *> actions = menu->actions();
    // Counted from the end, because the optional evidence entry shifts the positions after the
    // fourth entry. The texts are checked next, before the entries are used.
    QAction *deadlines = actions[actions.size() - 2];
    QAction *register_entry = actions.last();
    ASSERT_EQ(deadlines->text(), u"Открыть сроки патента"_s);
    ASSERT_EQ(register_entry->text(), u"Открыть в реестре работников"_s);
    EXPECT_TRUE(deadlines->isEnabled());
    EXPECT_TRUE(register_entry->isEnabled());
    // The fake navigator only records the jumps, so the tab stays as it is and both entries of one
    // menu can be triggered in turn.
    deadlines->trigger();
    register_entry->trigger();
    ASSERT_EQ(navigator.deadlines_jumps.size(), 1);
    EXPECT_EQ(navigator.deadlines_jumps[0].employee_id, expired);
    ASSERT_EQ(navigator.employees_jumps.size(), 1);
    EXPECT_EQ(navigator.employees_jumps[0].employee_id, expired);
    EXPECT_EQ(navigator.employees_jumps[0].preset, u"Патент истёк"_s);
}

// Every filter back to its first item, the employee chosen by id with the signals blocked,
// and one refresh that shows the employee's workflows.
TEST_F(PatentWorkflowTabTest, ShowEmployeeChoosesTheEmployeeAndResetsTheOtherFilters) {
    create(TYPE_HIRE, employee_id, employer_id, active_employment_id);
    const qint64 other = add_expired_worker(u"Яковлев"_s);
    const qint64 others = create(TYPE_TERMINATION, other);
    PatentWorkflowTab tab;
    // All three filters are moved away from their first item, so the test can tell a reset from a
    // filter that was never touched.
    combo(&tab, "employer_filter")->setCurrentIndex(combo(&tab, "employer_filter")->findData(employer_id));
    combo(&tab, "workflow_type_filter")->setCurrentIndex(combo(&tab, "workflow_type_filter")->findData(TYPE_HIRE));
    combo(&tab, "workflow_status_filter")->setCurrentIndex(1);
    int signals_seen = 0;
    // Connected after the filters were set up, so the counter sees only what show_employee does.
    // With the signals blocked, three resets and a choice do not cause a reload each.
    for (const char *name : {"employee_filter", "employer_filter", "workflow_type_filter", "workflow_status_filter"})
        QObject::connect(combo(&tab, name), &QComboBox::currentIndexChanged, [&signals_seen] { ++signals_seen; });

    tab.show_employee(other);
    EXPECT_EQ(signals_seen, 0);
    EXPECT_EQ(combo(&tab, "employee_filter")->currentData().toLongLong(), other);
    for (const char *name : {"employer_filter", "workflow_type_filter", "workflow_status_filter"})
        EXPECT_EQ(combo(&tab, name)->currentIndex(), 0) << name;
    // No signal reached the tab, so this row can only come from the refresh that show_employee
    // starts itself.
    ASSERT_EQ(tab.workflow_rows.size(), 1);
    EXPECT_EQ(tab.workflow_rows[0].value(u"id"_s).toLongLong(), others);

    // No worker has the id 0, so the employee filter falls back to "all" and both workflows
    // return.
    tab.show_employee(0);
    EXPECT_EQ(combo(&tab, "employee_filter")->currentIndex(), 0);
    EXPECT_EQ(tab.workflow_rows.size(), 2);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(PatentWorkflowTabTest, JumpsWithoutANavigatorOnlyInform) {
    PatentWorkflowTab tab;
    // The jump data is complete, so the missing navigator is the only reason for the two messages.
    tab.jump_to_deadlines(jump_workflow(u"expired"_s, false));
    tab.jump_to_employees_register(jump_workflow(u"expired"_s, false));
    EXPECT_EQ(texts(), (QStringList{u"Переход в Контроль сроков недоступен в текущем окне."_s,
                                    u"Переход в реестр работников недоступен в текущем окне."_s}));
}

// Namesakes in one register: the jump into deadline control shows the chosen worker's
// deadlines only, the register opens on the worker's group.
TEST_F(PatentWorkflowTabTest, JumpsInTheRealWindowMakeTheTargetCurrent) {
    // Both workers have the same name, patent and expiry date, and only the first gets a workflow,
    // so the queue holds one row and the id is the only thing that tells them apart.
    const qint64 chosen = add_expired_worker(u"Яковлев"_s);
    const qint64 namesake = add_expired_worker(u"Яковлев"_s);
    create(TYPE_TERMINATION, chosen);
    MainWindow window;
    PatentWorkflowTab *tab = window.patent_workflow_tab();
    window.show_tab(tab);
    ASSERT_TRUE(tab->current_snapshot);
    ASSERT_EQ(tab->current_snapshot->value(u"employee_id"_s).toLongLong(), chosen);
    tab->open_patent_deadlines();
    DeadlinesTab *deadlines = window.deadlines_tab();
    EXPECT_EQ(window.current_tab(), deadlines);
    EXPECT_EQ(combo(deadlines, "deadline_type_filter")->currentText(), u"Патент"_s);
    EXPECT_EQ(combo(deadlines, "status_filter")->currentData().toString(), u"истек"_s);
    // The search field stays empty because a search for the name would find both workers; the jump
    // narrows the list by employee id instead.
    EXPECT_EQ(widget<QLineEdit>(deadlines, "search_edit")->text(), QString());
    EXPECT_EQ(deadlines->narrowed_employee_id(), chosen);
    ASSERT_EQ(deadlines->records.size(), 1);
    EXPECT_EQ(deadlines->records[0].employee_id, chosen);
    // The window was never shown, so isVisible() would be false for all its widgets. isVisibleTo
    // asks whether the bar would appear if the tab were shown.
    EXPECT_TRUE(widget<QWidget>(deadlines, "narrowing_bar")->isVisibleTo(deadlines));
    // Without the narrowing the namesake's deadline is there too.
    QTest::mouseClick(widget<QPushButton>(deadlines, "clear_narrowing_button"), Qt::LeftButton);
    // Gathered as a set, because neither the order of the rows nor the number of rows per worker
    // matters here. The type and status filters still apply, so the namesake was hidden by the
    // narrowing alone.
    QSet<qint64> employees;
    for (const deadline_rows::Row &row : deadlines->records)
        employees.insert(row.employee_id);
    EXPECT_EQ(employees, (QSet<qint64>{chosen, namesake}));

    window.show_tab(tab);
    // The jump to the register is the last entry of the menu. It is enabled here because the
    // window supplies the navigator, which the test does not set by hand.
    std::unique_ptr<QMenu> menu = tab->build_row_menu(0);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->actions().last()->isEnabled());
    menu->actions().last()->trigger();
    EXPECT_EQ(window.current_tab(), window.employees_tab());
    EXPECT_EQ(widget<QComboBox>(window.employees_tab(), "view_mode_combo")->currentText(), u"Реестр сотрудников"_s);
    EXPECT_EQ(widget<QComboBox>(window.employees_tab(), "preset_filter")->currentText(), u"Патент истёк"_s);
    EXPECT_EQ(widget<QLineEdit>(window.employees_tab(), "search_edit")->text(), QString());
    EXPECT_TRUE(boxes.isEmpty());
}
