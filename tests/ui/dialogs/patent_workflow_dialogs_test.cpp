/*
 * Checks the dialog that starts a patent workflow and the one that edits a single workflow item.
 * The tests select combo box entries by record id, let the dialog fill its other fields, and read
 * the outcome from the widgets or from get_data(). The records come from the PatentWorkflowTest
 * base fixture. Message boxes and dialog runs are answered by responders, which are installed
 * before use and reset before the base fixture is torn down.
 */
#include "ui/dialogs/patent_workflow_dialog.h"
#include "ui/dialogs/patent_workflow_item_dialog.h"

#include "services/patent_workflow_service.h"
#include "services/patent_workflow_test_support.h"
#include "ui/dialog_runner.h"
#include "ui/message_box.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

class PatentWorkflowDialogTest : public PatentWorkflowTest {
protected:
    // Boxes in the order they were shown. GoogleTest builds a new fixture object for each test, so
    // the list starts empty.
    QList<MessageBox::Shown> boxes;
    void SetUp() override {
        // This override hides the base one, so the inherited set-up has to be called explicitly.
        PatentWorkflowTest::SetUp();
        // The responder captures this fixture, so TearDown() must reset it before the object is
        // destroyed.
        MessageBox::set_responder_for_tests([this](const MessageBox::Shown &shown) {
            boxes.append(shown);
            return QMessageBox::Ok;
        });
    }
    void TearDown() override {
        MessageBox::reset_for_tests();
        DialogRunner::reset_for_tests();
        PatentWorkflowTest::TearDown();
    }
    // An unknown id makes findData() return -1, which clears the selection instead of failing
    // here; the mistake shows only in later expectations.
    static void choose(QComboBox *combo, const QVariant &id) { combo->setCurrentIndex(combo->findData(id)); }
};

TEST_F(PatentWorkflowDialogTest, ListsAndTheEmploymentFill) {
    PatentWorkflowDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), u"Создание процесса"_s);
    EXPECT_EQ(dialog.size(), QSize(520, 320));
    EXPECT_EQ(dialog.type_combo->count(), 2);
    EXPECT_EQ(dialog.type_combo->currentText(), u"прием патентного работника"_s);
    EXPECT_EQ(dialog.employee_combo->itemText(0), u"Выберите работника"_s);
    EXPECT_EQ(dialog.employer_combo->itemText(0), u"Не выбран"_s);
    EXPECT_EQ(dialog.employment_combo->itemText(0), u"Не выбрано"_s);
    // The "not chosen" row carries an invalid QVariant, which keeps it distinct from a row with a
    // record id.
    EXPECT_FALSE(dialog.employment_combo->itemData(0).isValid());
    EXPECT_EQ(dialog.notes_edit->placeholderText(), u"Примечание по процессу"_s);
    EXPECT_EQ(dialog.notes_edit->height(), 90);

    // The employment fills worker and employer; "Не выбрано" afterwards leaves both.
    choose(dialog.employment_combo, active_employment_id);
    EXPECT_EQ(dialog.employee_combo->currentData().toLongLong(), employee_id);
    EXPECT_EQ(dialog.employer_combo->currentData().toLongLong(), employer_id);
    dialog.employment_combo->setCurrentIndex(0);
    EXPECT_EQ(dialog.employee_combo->currentData().toLongLong(), employee_id);
    EXPECT_EQ(dialog.employer_combo->currentData().toLongLong(), employer_id);

    // An employment without an employer sets "Работодатель" back to "Не выбран".
    const qint64 no_employer = add_employment(employee_id, {{u"position"_s, u"Грузчик"_s}});
    // A new dialog is needed because the first one was built before this employment was added.
    PatentWorkflowDialog second;
    // An employer is picked first so that the return to row 0 is a real change; otherwise the
    // check would pass on the starting state.
    choose(second.employer_combo, other_employer_id);
    choose(second.employment_combo, no_employer);
    EXPECT_EQ(second.employer_combo->currentIndex(), 0);
    EXPECT_EQ(second.employee_combo->currentData().toLongLong(), employee_id);
}

TEST_F(PatentWorkflowDialogTest, SaveNeedsAWorkerOrAnEmployment) {
    const qint64 other = add_employee(complete_employee({{u"last_name"_s, u"Петров"_s}}));
    PatentWorkflowDialog dialog;
    // Notes of spaces alone must come back from get_data() as an empty string, which is checked at
    // the end of the second run.
    dialog.notes_edit->setPlainText(u"   "_s);
    // This responder stays installed for all the runs in the test, so each of them presses Save
    // once.
    DialogRunner::set_responder_for_tests([](QDialog &d) {
        static_cast<PatentWorkflowDialog &>(d).buttons->button(QDialogButtonBox::Save)->click();
    });
    // Save is refused with a message box and the dialog stays open, which the runner reports as
    // not accepted. The same object is then filled in and run again.
    EXPECT_FALSE(DialogRunner::accepted(dialog));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, u"Патентный контур"_s);
    EXPECT_EQ(boxes[0].text, u"Выберите работника или трудоустройство."_s);
    EXPECT_TRUE(DialogRunner::shown_for_tests().last().left_open);

    // A worker of one employment and another's employment are handed back as chosen.
    choose(dialog.employment_combo, active_employment_id);
    // The order matters: choosing the employment fills in its worker, so the other worker must be
    // chosen afterwards or it would be overwritten.
    choose(dialog.employee_combo, other);
    dialog.type_combo->setCurrentIndex(1);
    EXPECT_TRUE(DialogRunner::accepted(dialog));
    const QVariantMap data = dialog.get_data();
    EXPECT_EQ(data.value(u"workflow_type"_s).toString(), u"прекращение работы патентного работника"_s);
    EXPECT_EQ(data.value(u"employee_id"_s).toLongLong(), other);
    // The employer was never picked by hand; it comes from the employment and survives the change
    // of worker.
    EXPECT_EQ(data.value(u"employer_id"_s).toLongLong(), employer_id);
    EXPECT_EQ(data.value(u"employment_record_id"_s).toLongLong(), active_employment_id);
    EXPECT_EQ(data.value(u"notes"_s).toString(), QString());

    PatentWorkflowDialog only_employment;
    choose(only_employment.employment_combo, active_employment_id);
    // Clearing the worker that was filled in leaves the employment as the only choice, which is
    // enough for Save.
    only_employment.employee_combo->setCurrentIndex(0);
    EXPECT_TRUE(DialogRunner::accepted(only_employment));
    // value() gives an invalid QVariant both for a missing key and for a key stored without a
    // value, so either form passes.
    EXPECT_FALSE(only_employment.get_data().value(u"employee_id"_s).isValid());
}

TEST_F(PatentWorkflowDialogTest, ItemDialogShowsTheItemAndGivesBackItsChoice) {
    const QStringList options = PatentWorkflowService::get_item_status_options();
    struct Case {
        QVariantMap item;
        QString readiness, status;
    };
    // The problem text goes on a second line only when there is one. A status outside the options,
    // such as "неизвестно", and a missing status both end up as "не начато".
    const QList<Case> cases = {
        {{{u"item_title"_s, u"Уведомление"_s},
          {u"readiness_status"_s, u"частично готово"_s},
          {u"problem_text"_s, u"Нет даты"_s},
          {u"item_status"_s, u"подписано"_s},
          {u"notes"_s, u"заметка"_s}},
         u"Готовность: частично готово\nНет даты"_s, u"подписано"_s},
        {{{u"readiness_status"_s, u"готово"_s}, {u"item_status"_s, u"неизвестно"_s}}, u"Готовность: готово"_s,
         u"не начато"_s},
        {{{u"readiness_status"_s, u"готово"_s}}, u"Готовность: готово"_s, u"не начато"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        PatentWorkflowItemDialog dialog(c.item, options);
        EXPECT_EQ(dialog.windowTitle(), u"Статус пункта процесса"_s);
        EXPECT_EQ(dialog.size(), QSize(500, 320));
        EXPECT_EQ(dialog.title_label->text(), c.item.value(u"item_title"_s).toString());
        EXPECT_EQ(dialog.readiness_label->text(), c.readiness);
        EXPECT_EQ(dialog.status_combo->currentText(), c.status);
        // The count equals the options passed in, so an unknown status is not added to the list as
        // an extra entry.
        EXPECT_EQ(dialog.status_combo->count(), options.size());
        EXPECT_EQ(dialog.notes_edit->toPlainText(), c.item.value(u"notes"_s).toString());
        EXPECT_EQ(dialog.notes_edit->height(), 120);
    }
    PatentWorkflowItemDialog dialog(cases[0].item, options);
    dialog.status_combo->setCurrentText(u"подано"_s);
    dialog.notes_edit->setPlainText(u"  сдано в МВД \n"_s);
    // The whole map is compared, so get_data() must return exactly these two keys and none of the
    // item's other fields. Notes are trimmed at both ends, newline included, while inner spaces
    // stay.
    EXPECT_EQ(dialog.get_data(), (QVariantMap{{u"item_status"_s, u"подано"_s}, {u"notes"_s, u"сдано в МВД"_s}}));
}
