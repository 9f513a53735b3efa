/*
 * Drives the payroll tab, its sections and its dialogs through their own widgets against a newly
 * initialized database, then checks field texts, message boxes and stored rows. The fixture
 * answers the modal windows: a dialog run by a section gets the next function in acts, and a
 * question box gets the next value in answers, so a test queues these before it calls the section
 * method that opens the window. Dialog tests skip that path: they build a dialog, fill it and call
 * accept() themselves. Tests that loop over named cases call clear_boxes() wherever boxes are
 * compared, because the record of shown boxes otherwise runs on from one case to the next.
 */
#include "ui/tabs/shifts_settlements_tab.h"

#include "database/init_db.h"
#include "platform/docx_document.h"
#include "platform/recording_desktop_opener.h"
#include "repositories/employee_debt_repository.h"
#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
#include "repositories/employment_repository.h"
#include "repositories/location_repository.h"
#include "repositories/payout_item_repository.h"
#include "repositories/payout_register_repository.h"
#include "repositories/shift_entry_repository.h"
#include "services/payout_service.h"
#include "services/settlement_service.h"
#include "services/storage_paths.h"
#include "support/database_write_lock.h"
#include "support/find_widget.h"
#include "support/screen_size.h"
#include "support/test_env.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/employee_debt_dialog.h"
#include "ui/dialogs/payout_item_dialog.h"
#include "ui/dialogs/payout_register_dialog.h"
#include "ui/dialogs/payroll_dialog.h"
#include "ui/dialogs/payroll_adjustment_dialog.h"
#include "ui/dialogs/shift_batch_dialog.h"
#include "ui/dialogs/shift_entry_dialog.h"
#include "ui/dialogs/shift_entry_form.h"
#include "ui/item_data_id.h"
#include "ui/message_box.h"
#include "ui/tabs/adjustments_section.h"
#include "ui/tabs/debts_section.h"
#include "ui/tabs/payout_registers_section.h"
#include "ui/tabs/payroll_list_helpers.h"
#include "ui/tabs/period_settlement_section.h"
#include "ui/tabs/shift_entries_section.h"
#include "ui/widgets/date_input.h"
#include "ui/widgets/number_input.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

namespace {

using DialogAct = std::function<void(QDialog &)>;

// Owns the two answer queues and the ids of the seeded records. The responders it installs capture
// this, so they must not outlive the test object. Seeding is left to each test through
// seed_people(), which lets a test start from an empty database, as the one about actions without
// a row does.
class PayrollScreensTest : public SandboxTest {
protected:
    // The base class prepares the sandbox before the database is created in it. Both responders
    // are in place before the test body runs, so a modal window opened by a section is answered by
    // code and doesn't wait for a user.
    void SetUp() override {
        SandboxTest::SetUp();
        initialize_database();
        opener = std::make_shared<RecordingDesktopOpener>();
        set_desktop_opener_for_tests(opener);
        clear_boxes();
        DialogRunner::set_responder_for_tests([this](QDialog &dialog) {
            // With no act queued the responder returns without touching the dialog. A test that
            // expects no dialog therefore checks shown_for_tests(), or a variable that its act
            // would have filled.
            if (acts.empty())
                return;
            // The act is taken off the queue before it runs. If it opens another dialog in turn,
            // that one gets the next act and not the same one again.
            DialogAct act = std::move(acts.front());
            acts.pop_front();
            act(dialog);
        });
    }
    void TearDown() override {
        // The responders hold a pointer to this fixture and the opener belongs to it, so both
        // hooks are reset first and the sandbox is taken down last.
        DialogRunner::reset_for_tests();
        MessageBox::reset_for_tests();
        set_desktop_opener_for_tests(nullptr);
        SandboxTest::TearDown();
    }

    // Flattens the recorded boxes to "title | text" in the order shown, so one list comparison
    // checks the number of boxes, their order and their wording. The box kind is left out; a test
    // that cares about it reads shown_for_tests() directly.
    static QStringList boxes() {
        QStringList texts;
        for (const auto &s : MessageBox::shown_for_tests())
            texts.append(s.title + QStringLiteral(" | ") + s.text);
        return texts;
    }
    // Installs the answering responder anew, which also forgets the boxes shown so far.
    void clear_boxes() {
        // The queues are left alone here: an answer pushed before clear_boxes() still stands for
        // the next question.
        MessageBox::set_responder_for_tests([this](const MessageBox::Shown &shown) {
            // Information and warning boxes get Ok and take nothing from answers. A test thus
            // queues answers for questions alone, however many other boxes come in between.
            if (shown.kind != MessageBox::Kind::Question)
                return QMessageBox::Ok;
            // A question with no queued answer gets No, so a confirmation the test did not foresee
            // declines the action. The question still appears in boxes().
            if (answers.empty())
                return QMessageBox::No;
            const QMessageBox::StandardButton answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }

    // Two workers, two employers, a location each; the first worker has one employment.
    void seed_people() {
        // Creation follows the references: employers come before the locations that name them as
        // default, and the employment comes last since it needs a worker, an employer and a
        // location. worker_2 is left without an employment, which several tests use to get a
        // worker with no context to fill in.
        employer_a = EmployerRepository().create({{"short_name", "ООО Альфа"}, {"full_name", "ООО Альфа"}});
        employer_b = EmployerRepository().create({{"short_name", "ООО Бета"}, {"full_name", "ООО Бета"}});
        location_a = LocationRepository().create({{"name", "Склад"}, {"default_employer_id", employer_a}});
        location_b = LocationRepository().create({{"name", "Кафе"}, {"default_employer_id", employer_b}});
        worker_1 = EmployeeRepository().create({{"last_name", "Иванов"}, {"first_name", "Иван"}});
        worker_2 = EmployeeRepository().create({{"last_name", "Петров"}, {"first_name", "Пётр"}});
        employment_1 = EmploymentRepository().create({{"employee_id", worker_1},
                                                      {"employer_id", employer_a},
                                                      {"location_id", location_a},
                                                      {"position", "Кладовщик"},
                                                      {"hire_date", "2024-01-10"}});
    }
    // Stores a shift through the service, so it gets the same calculation as one entered by a
    // user. It is paid per shift with a count of 1, so the amount equals the rate: a rate of
    // 1234.5 shows as 1 234,50. Employer and location are those of the first pair, even for
    // worker_2.
    qint64 add_shift(const QString &date, double rate, qint64 employee = 0) {
        // An employee of 0 stands for worker_1. That default can't be written in the signature,
        // because worker_1 is a member that gets its value at run time.
        const qint64 worker = employee ? employee : worker_1;
        return SettlementService().create_shift({{"employee_id", worker},
                                                 {"employment_record_id", worker == worker_1 ? QVariant(employment_1) : QVariant()},
                                                 {"employer_id", employer_a},
                                                 {"location_id", location_a},
                                                 {"shift_date", date},
                                                 {"shift_count", 1},
                                                 {"pay_mode", "за смену"},
                                                 {"rate", rate}});
    }
    // Picks an entry by the id kept as item data, so tests don't depend on the order of the list.
    // The id is wrapped as qint64, the type these ids have. Changing the index emits the combo's
    // signals, so dependent fields react as they do for a user.
    static void choose(QComboBox *combo, qint64 id) {
        const int index = combo->findData(QVariant::fromValue<qint64>(id));
        // A fatal assertion leaves this helper and not the calling test. The test goes on with the
        // combo unchanged, and the object name in the message tells which list lacked the id.
        ASSERT_GE(index, 0) << combo->objectName().toStdString();
        combo->setCurrentIndex(index);
    }
    // Reads a column from top to bottom as it is sorted at the moment, since QTableWidget moves
    // its items when it sorts. A cell without an item gives an empty string, so the result has one
    // text per row.
    static QStringList column_texts(const QTableWidget *table, int column) {
        QStringList texts;
        for (int row = 0; row < table->rowCount(); ++row)
            texts.append(table->item(row, column) ? table->item(row, column)->text() : QString());
        return texts;
    }
    // Unlike column_texts, this needs an item in every cell of the table. It is used on the period
    // report, whose rows are filled completely.
    static QList<QStringList> table_texts(const QTableWidget *table) {
        QList<QStringList> rows;
        for (int row = 0; row < table->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < table->columnCount(); ++column)
                cells.append(table->item(row, column)->text());
            rows.append(cells);
        }
        return rows;
    }
    // Builds the expected export byte for byte: UTF-8 with a byte order mark, semicolons between
    // cells, and CRLF after each row including the last. Cells are joined without quoting, so the
    // seeded texts must hold no semicolon, quote or line break.
    static QByteArray csv_of(const QStringList &header, const QList<QStringList> &rows) {
        QByteArray out("\xEF\xBB\xBF");
        auto add = [&](const QStringList &r) { out += r.join(';').toUtf8() + "\r\n"; };
        add(header);
        for (const auto &r : rows)
            add(r);
        return out;
    }

    // Shared with the desktop hook, so the recorder lives as long as either side holds it.
    std::shared_ptr<RecordingDesktopOpener> opener;
    // Consumed from the front, one per question. Values left over from one case would answer the
    // next case's question, so a loop that may leave some must clear the queue.
    std::deque<QMessageBox::StandardButton> answers;
    // Consumed from the front, one per dialog run through DialogRunner. Acts often capture locals
    // of the test by reference, so one that was not used must not run after those locals are gone.
    std::deque<DialogAct> acts;
    // Zero until seed_people() has run. add_shift() also reads 0 as "use worker_1", so these are
    // not valid ids before seeding.
    qint64 employer_a = 0, employer_b = 0, location_a = 0, location_b = 0, worker_1 = 0, worker_2 = 0, employment_1 = 0;
};

// Types text as the user would, one key event per character (QTest::keyClicks takes
// ASCII only).
void type_text(QWidget *widget, const QString &text) {
    // The key code is 0 and the character travels in the event's text, which is what a line edit
    // inserts. sendEvent delivers at once, so the field has handled each character before the next
    // one is sent.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Gives an act its dialog under the real type. The caller must know which dialog its section
// opens: the check records a mismatch with the actual class name, but being non-fatal it does not
// end the act.
template <class D>
D &as(QDialog &dialog) {
    auto *d = qobject_cast<D *>(&dialog);
    EXPECT_NE(d, nullptr) << dialog.metaObject()->className();
    return *d;
}

// ----- dialogs -----

TEST_F(PayrollScreensTest, ShiftEntryDialogChecksItsFieldsInOrder) {
    // Each refusal case breaks one rule, while the first two leave several fields empty at once.
    // With nothing filled in, the single box must name the worker, and with the worker chosen it
    // must name the employer, which fixes the order of the checks.
    seed_people();
    struct Case {
        const char *name;
        std::function<void(ShiftEntryDialog &)> fill;
        QString message; // empty: accepted
    };
    // Fills in a shift that passes every check. The cases below call it first and then spoil one
    // value, so the message they get can have no other cause. The shift count comes from the
    // dialog's initial values.
    auto base = [this](ShiftEntryDialog &d) {
        choose(d.form->employee_combo, worker_2);
        choose(d.form->employer_combo, employer_b);
        d.form->shift_date_input->setText("05.03.2024");
        d.form->rate_input->set_value(3000);
    };
    const Case cases[] = {
        {"no worker", [](ShiftEntryDialog &) {}, "Выберите работника."},
        {"no employer", [this](ShiftEntryDialog &d) { choose(d.form->employee_combo, worker_2); },
         "Выберите работодателя."},
        {"no date",
         [&](ShiftEntryDialog &d) {
             base(d);
             d.form->shift_date_input->clear();
         },
         "Поле «Дата смены» обязательно для заполнения."},
        {"impossible date",
         [&](ShiftEntryDialog &d) {
             base(d);
             d.form->shift_date_input->setText("31.02.2024");
         },
         "Поле «Дата смены» должно содержать корректную дату в формате ДД.ММ.ГГГГ."},
        {"per shift without rate",
         [&](ShiftEntryDialog &d) {
             base(d);
             // Zero counts as not filled in, although it lies inside the field's range. The
             // refusal comes from the rule of the pay mode and not from the number check.
             d.form->rate_input->set_value(0);
         },
         "Для оплаты за смену заполните количество смен и ставку."},
        {"per hour without hours",
         [&](ShiftEntryDialog &d) {
             base(d);
             // The rate of 3000 set by base stays in place, so the missing hours alone cause the
             // refusal.
             d.form->pay_mode_combo->setCurrentText("за час");
         },
         "Для оплаты за час заполните часы и ставку."},
        {"manual without amount",
         [&](ShiftEntryDialog &d) {
             base(d);
             // The count of 1 and the rate of 3000 would give an amount per shift, but in this
             // mode only the manual amount is looked at, and it was never filled in.
             d.form->pay_mode_combo->setCurrentText("вручную");
         },
         "Для ручного расчета укажите сумму вручную."},
        {"valid", [&](ShiftEntryDialog &d) { base(d); }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clear_boxes();
        // A new dialog for each case keeps one case's values and result from reaching the next.
        // The count of 1 is passed in as the sections do for a new shift, so the per-shift cases
        // depend on the rate alone.
        ShiftEntryDialog dialog(nullptr, {{"shift_count", 1}});
        c.fill(dialog);
        dialog.accept();
        if (c.message.isEmpty()) {
            // accept() is called directly, without exec(), so the result stays at its initial
            // value of Rejected unless the checks let the dialog close.
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(boxes(), QStringList());
            const QVariantMap data = dialog.get_data();
            // The user types day, month and year, while the data carries the ISO form, so
            // 05.03.2024 leaves the dialog as 2024-03-05.
            EXPECT_EQ(data.value("shift_date").toString(), "2024-03-05");
            EXPECT_EQ(data.value("employee_id").toLongLong(), worker_2);
            EXPECT_FALSE(data.value("hours_worked").isValid()); // 0 goes on as no value
            EXPECT_EQ(data.value("pay_mode").toString(), "за смену");
        } else {
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(boxes(), QStringList{"Проверка данных | " + c.message});
        }
    }
}

// Checks that the total is recomputed on each change and that only the inputs the pay mode uses
// stay enabled. In hourly mode 8 hours at 500 give 4 000,00.
TEST_F(PayrollScreensTest, ShiftFormShowsTheAmountAsTheUserTypesAndFollowsThePayMode) {
    seed_people();
    ShiftEntryDialog dialog(nullptr, {{"shift_count", 1}});
    ShiftEntryForm &f = *dialog.form;
    f.pay_mode_combo->setCurrentText("за час");
    f.hours_input->set_value(8);
    f.rate_input->set_value(500);
    EXPECT_EQ(f.total_amount_edit->text(), "4 000,00");
    EXPECT_TRUE(f.hours_input->isEnabled());
    EXPECT_FALSE(f.shift_count_input->isEnabled());
    f.pay_mode_combo->setCurrentText("вручную");
    // Hours and rate still hold 8 and 500, yet the total falls to zero: in manual mode it follows
    // the manual amount, which is empty so far.
    EXPECT_EQ(f.total_amount_edit->text(), "0,00");
    EXPECT_FALSE(f.shift_count_input->isEnabled());
    EXPECT_FALSE(f.hours_input->isEnabled());
    EXPECT_FALSE(f.rate_input->isEnabled());
    EXPECT_TRUE(f.manual_amount_input->isEnabled());
    f.manual_amount_input->set_value(1234.5);
    EXPECT_EQ(f.total_amount_edit->text(), "1 234,50");
}

// Two sources can fill in a new shift. A worker with exactly one employment gets employer,
// location and position from it, even when earlier shifts exist. With two employments the choice
// is unclear, so the last shift supplies context, pay mode and values.
TEST_F(PayrollScreensTest, NewShiftTakesTheOnlyEmploymentOrTheLastShiftOfTheWorker) {
    seed_people();
    add_shift("2024-03-01", 2500);
    {
        // One employment: its context and the position, no value of the last shift.
        ShiftEntryDialog dialog(nullptr, {{"shift_count", 1}, {"employee_id", worker_1}});
        EXPECT_EQ(current_combo_id(dialog.form->employment_combo), employment_1);
        EXPECT_EQ(current_combo_id(dialog.form->employer_combo), employer_a);
        EXPECT_EQ(current_combo_id(dialog.form->location_combo), location_a);
        EXPECT_EQ(dialog.form->hint_label->text(),
                  "Контекст трудоустройства подставлен автоматически. Должность: Кладовщик.");
        // The stored shift had a rate of 2500. Reading 0 here shows that the employment path takes
        // no value from it; the count of 1 comes from the initial values.
        EXPECT_EQ(dialog.form->rate_input->reading(), 0.0);
        EXPECT_EQ(dialog.form->shift_count_input->reading(), 1.0);
    }
    // Two employments and a stored shift without one: the shift's context and values.
    EmploymentRepository().create({{"employee_id", worker_2}, {"employer_id", employer_a}, {"hire_date", "2024-01-01"}});
    // The second employment is what matters: with one, the dialog would choose it and never look
    // at the shift. The employers differ, so finding employer_b below shows that the shift's own
    // employer was taken.
    EmploymentRepository().create({{"employee_id", worker_2}, {"employer_id", employer_b}, {"hire_date", "2024-02-01"}});
    SettlementService().create_shift({{"employee_id", worker_2},
                                      {"employer_id", employer_b},
                                      {"location_id", location_b},
                                      {"shift_date", "2024-03-02"},
                                      {"pay_mode", "за час"},
                                      {"hours_worked", 10},
                                      {"rate", 450}});
    ShiftEntryDialog dialog(nullptr, {{"shift_count", 1}, {"employee_id", worker_2}});
    // The stored shift names no employment, and none may be guessed from the two that exist,
    // although one of them is with the same employer.
    EXPECT_FALSE(current_combo_id(dialog.form->employment_combo));
    EXPECT_EQ(current_combo_id(dialog.form->employer_combo), employer_b);
    EXPECT_EQ(current_combo_id(dialog.form->location_combo), location_b);
    EXPECT_EQ(dialog.form->pay_mode_combo->currentText(), "за час");
    EXPECT_EQ(dialog.form->rate_input->reading(), 450.0);
    EXPECT_EQ(dialog.form->hours_input->reading(), 10.0);
    EXPECT_EQ(dialog.form->hint_label->text(),
              "Подставлены последние значения по сотруднику: режим оплаты, ставка и рабочий контекст.");
    // 10 hours at 450 give 4 500,00, so the total is worked out from the suggested values without
    // any further input.
    EXPECT_EQ(dialog.form->total_amount_edit->text(), "4 500,00");
}

// The amount fields take typed values up to 10 000 000, and these records hold more. Opening such
// a record and saving it without touching the field must not clamp the figure to the maximum, or
// an edit of the comment alone would change the money.
TEST_F(PayrollScreensTest, StoredValuesAboveTheFieldMaximumComeBackUnchanged) {
    seed_people();
    const qint64 id = SettlementService().create_shift({{"employee_id", worker_1},
                                                        {"employer_id", employer_a},
                                                        {"shift_date", "2024-03-01"},
                                                        {"pay_mode", "вручную"},
                                                        {"manual_amount", 12345678.9}});
    ShiftEntryDialog dialog(nullptr, *ShiftEntryRepository().get_by_id(id));
    EXPECT_DOUBLE_EQ(dialog.get_data().value("manual_amount").toDouble(), 12345678.9);
    PayoutItemDialog item({{"payable_amount", 20000000}, {"paid_amount", 15000000.5}});
    EXPECT_DOUBLE_EQ(item.get_data().value("paid_amount").toDouble(), 15000000.5);
}

// The preview and the check on accept go through the same period and weekdays, but word their
// findings differently. A period that can't be evaluated shows the general hint, while a valid
// period without a matching day says that there are no dates.
TEST_F(PayrollScreensTest, BatchDialogBuildsItsDatesAndRefusesBadPeriods) {
    seed_people();
    struct Case {
        const char *name;
        QString from, to;
        // Days are added to the ticks present, so a case that wants just its own days must also
        // set clear_days. The Sunday case does this; otherwise Monday to Friday would stay ticked.
        QList<int> days; // ticked weekdays, Monday 0; empty keeps Monday to Friday
        bool clear_days;
        QString preview;
        QString refusal; // empty: accepted
    };
    // Shown for a missing or malformed date, a reversed period or no weekday, since no dates can
    // be worked out from those.
    const QString general = "Выберите период и дни недели. Смена будет создана только по отмеченным датам.";
    // Worked counts: 1 March 2024 is a Friday, followed by four full working weeks, so 1 + 4 × 5 =
    // 21, and the last date is Friday the 29th, not the 31st. 2 and 3 March are a weekend, so none
    // of the default days match. The years 2024 and 2025 have 52 Sundays each, from 7 January 2024
    // to 28 December 2025, which gives 104.
    const Case cases[] = {
        {"March weekdays", "01.03.2024", "31.03.2024", {}, false, "Будет создано смен: 21. Период: 01.03.2024 - 29.03.2024.", ""},
        {"weekend only", "02.03.2024", "03.03.2024", {}, false, "По выбранным параметрам пока нет дат для создания смен.",
         "По выбранным параметрам не найдено ни одной даты для создания смен."},
        {"start after end", "10.03.2024", "01.03.2024", {}, false, general,
         "Дата начала периода не может быть позже даты окончания."},
        {"no weekday", "01.03.2024", "31.03.2024", {}, true, general,
         "Выберите хотя бы один день недели для повторения смен."},
        {"no start", "", "31.03.2024", {}, false, general, "Поле «Период с» обязательно для заполнения."},
        {"half-typed end", "01.03.2024", "12.03", {}, false, general,
         "Поле «Период по» должно содержать корректную дату в формате ДД.ММ.ГГГГ."},
        {"two years, Sundays", "01.01.2024", "31.12.2025", {6}, true,
         "Будет создано смен: 104. Период: 07.01.2024 - 28.12.2025.", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clear_boxes();
        // Worker, employer and rate are given, so a refusal can come from the period or the
        // weekdays alone.
        ShiftBatchDialog dialog(nullptr, {{"employee_id", worker_2}, {"employer_id", employer_b}, {"rate", 1000}});
        dialog.period_from_input->setText(c.from);
        dialog.period_to_input->setText(c.to);
        // Clearing comes before ticking, or it would undo the days the case asks for.
        if (c.clear_days)
            for (QCheckBox *check : dialog.weekday_checks)
                check->setChecked(false);
        for (int day : c.days)
            dialog.weekday_checks.at(day)->setChecked(true);
        // Read before accept(), because the preview has to follow each change of the inputs and
        // not wait for the user to save.
        EXPECT_EQ(dialog.preview_label->text(), c.preview);
        dialog.accept();
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(boxes(), QStringList());
        } else {
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(boxes(), QStringList{"Проверка данных | " + c.refusal});
        }
    }
}

// Starting from a stored shift, the batch begins as that one day: both ends of the period are its
// date and the weekday ticks hold its weekday alone, in place of the usual Monday to Friday.
TEST_F(PayrollScreensTest, BatchDialogOnAStoredWednesdayStartsThereWithoutSuggestions) {
    seed_people();
    const qint64 id = add_shift("2024-03-06", 1800);
    ShiftBatchDialog dialog(nullptr, *ShiftEntryRepository().get_by_id(id));
    EXPECT_EQ(dialog.period_from_input->text(), "06.03.2024");
    EXPECT_EQ(dialog.period_to_input->text(), "06.03.2024");
    QList<bool> ticked;
    for (QCheckBox *check : dialog.weekday_checks)
        ticked.append(check->isChecked());
    // The ticks count from Monday at index 0, so Wednesday, 6 March 2024, is index 2.
    EXPECT_EQ(ticked, (QList<bool>{false, false, true, false, false, false, false}));
    const auto [base, dates] = dialog.get_batch_payload();
    EXPECT_EQ(dates, QStringList{"2024-03-06"});
    // The base holds what the shifts of a batch have in common, and the dates are returned beside
    // it. A shift_date left in the base would compete with the date of each shift created.
    EXPECT_FALSE(base.contains("shift_date"));
    EXPECT_EQ(base.value("rate").toDouble(), 1800.0);
}

// Runs two tables of cases, one per dialog, both built like the shift dialog's: an untouched
// dialog names the first missing field, and later cases spoil one value of a filled form. One box
// per refusal shows that the checks stop at the first fault found.
TEST_F(PayrollScreensTest, AdjustmentAndDebtDialogsCheckTheirFieldsInOrder) {
    seed_people();
    // Gives the repayment case a debt to link. It belongs to the same worker and employer that the
    // base function chooses.
    const qint64 debt = SettlementService().create_debt({{"employee_id", worker_1},
                                                          {"employer_id", employer_a},
                                                          {"debt_title", "Патент"},
                                                          {"start_date", "2024-02-01"},
                                                          {"original_amount", 1000}});
    struct AdjustmentCase {
        const char *name;
        std::function<void(PayrollAdjustmentDialog &)> fill;
        QString message;
    };
    auto base = [this](PayrollAdjustmentDialog &d) {
        choose(d.employee_combo, worker_1);
        choose(d.employer_combo, employer_a);
        d.date_input->setText("05.03.2024");
        d.amount_input->set_value(500);
    };
    const AdjustmentCase adjustment_cases[] = {
        {"no worker", [](PayrollAdjustmentDialog &) {}, "Выберите работника."},
        {"no employer", [this](PayrollAdjustmentDialog &d) { choose(d.employee_combo, worker_1); },
         "Выберите работодателя."},
        {"no date",
         [&](PayrollAdjustmentDialog &d) {
             base(d);
             // An empty date and an unreadable one get different messages; compare the half-typed
             // date further down.
             d.date_input->clear();
         },
         "Укажите дату корректировки."},
        {"no amount",
         [&](PayrollAdjustmentDialog &d) {
             base(d);
             d.amount_input->set_value(0);
         },
         "Сумма должна быть больше нуля."},
        {"letters in the amount",
         [&](PayrollAdjustmentDialog &d) {
             base(d);
             d.amount_input->selectAll();
             // Typed as keys because set_value() takes a number and could not put letters in the
             // field. The text is selected first, so the letters replace the 500. The refusal
             // names the range instead of treating the field as zero.
             QTest::keyClicks(d.amount_input, "abc");
         },
         "Поле «Сумма» должно содержать число от 0 до 10 000 000."},
        {"repayment without debt",
         [&](PayrollAdjustmentDialog &d) {
             base(d);
             // Only the type changes; date and amount stay valid. This type needs a linked debt,
             // which the others do without.
             d.type_combo->setCurrentText("погашение долга");
         },
         "Для погашения долга выберите связанный долг."},
        {"half-typed date",
         [&](PayrollAdjustmentDialog &d) {
             base(d);
             d.date_input->setText("12.03");
         },
         "Поле «Дата» должно содержать корректную дату в формате ДД.ММ.ГГГГ."},
        {"valid repayment",
         [&](PayrollAdjustmentDialog &d) {
             base(d);
             // The type is switched before the debt is chosen, in the order open to a user, since
             // the debt list starts out disabled.
             d.type_combo->setCurrentText("погашение долга");
             choose(d.debt_combo, debt);
         },
         ""},
    };
    for (const AdjustmentCase &c : adjustment_cases) {
        SCOPED_TRACE(c.name);
        clear_boxes();
        PayrollAdjustmentDialog dialog;
        // These two are checked before the case fills anything in: a new adjustment starts as a
        // bonus, and a bonus has no debt to link.
        EXPECT_EQ(dialog.type_combo->currentText(), "премия");
        EXPECT_FALSE(dialog.debt_combo->isEnabled());
        c.fill(dialog);
        dialog.accept();
        // An empty message marks the case that must be accepted, so one comparison covers both
        // outcomes.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.message.isEmpty());
        EXPECT_EQ(boxes(), c.message.isEmpty() ? QStringList() : QStringList{"Проверка данных | " + c.message});
    }

    struct DebtCase {
        const char *name;
        std::function<void(EmployeeDebtDialog &)> fill;
        QString message;
    };
    // The amount already repaid is left alone, so the valid case also shows that it may stay at
    // its default.
    auto debt_base = [this](EmployeeDebtDialog &d) {
        choose(d.employee_combo, worker_1);
        choose(d.employer_combo, employer_a);
        d.title_edit->setText("Спецодежда");
        d.original_amount_input->set_value(1000);
        d.start_date_input->setText("01.03.2024");
    };
    const DebtCase debt_cases[] = {
        {"no worker", [](EmployeeDebtDialog &) {}, "Выберите работника."},
        {"no employer", [this](EmployeeDebtDialog &d) { choose(d.employee_combo, worker_1); }, "Выберите работодателя."},
        {"blank title",
         [&](EmployeeDebtDialog &d) {
             debt_base(d);
             // A title of spaces is refused like an empty one, so the text is trimmed before the
             // check.
             d.title_edit->setText("   ");
         },
         "Укажите наименование долга."},
        {"no amount",
         [&](EmployeeDebtDialog &d) {
             debt_base(d);
             d.original_amount_input->set_value(0);
         },
         "Сумма долга должна быть больше нуля."},
        {"no start date",
         [&](EmployeeDebtDialog &d) {
             debt_base(d);
             d.start_date_input->clear();
         },
         "Поле «Дата начала» обязательно для заполнения."},
        {"valid", [&](EmployeeDebtDialog &d) { debt_base(d); }, ""},
    };
    for (const DebtCase &c : debt_cases) {
        SCOPED_TRACE(c.name);
        clear_boxes();
        EmployeeDebtDialog dialog;
        c.fill(dialog);
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.message.isEmpty());
        EXPECT_EQ(boxes(), c.message.isEmpty() ? QStringList() : QStringList{"Проверка данных | " + c.message});
    }
}

// Remaining sum and status are derived from the amounts while the dialog is open. For a debt, 1000
// − 1000 leaves 0,00 and the repaid status, and going back to 400 leaves 600,00 and the active
// one, so the status can change in both directions.
TEST_F(PayrollScreensTest, DialogPreviewsFollowTheAmounts) {
    seed_people();
    EmployeeDebtDialog debt;
    debt.original_amount_input->set_value(1000);
    debt.repaid_amount_input->set_value(1000);
    EXPECT_EQ(debt.remaining_edit->text(), "0,00");
    EXPECT_EQ(debt.status_combo->currentText(), "погашен");
    debt.repaid_amount_input->set_value(400);
    EXPECT_EQ(debt.remaining_edit->text(), "600,00");
    EXPECT_EQ(debt.status_combo->currentText(), "активен");
    // An archived status chosen by hand is not derived from amounts. Full repayment would
    // otherwise switch it to repaid, so it has to survive this change.
    debt.status_combo->setCurrentText("архив");
    debt.repaid_amount_input->set_value(1000);
    EXPECT_EQ(debt.status_combo->currentText(), "архив");

    PayoutItemDialog item({{"employee_full_name", "Иванов Иван"}, {"payable_amount", 1000}});
    EXPECT_EQ(item.windowTitle(), "Выплата");
    // The steps run on one dialog, so each status must replace the one before. Of 1000 payable,
    // 400 is partly paid with 600,00 left, 1000 is paid in full, and 0 returns to unpaid with the
    // whole sum outstanding.
    const std::pair<double, QStringList> steps[] = {{400, {"600,00", "частично"}},
                                                    {1000, {"0,00", "выплачено"}},
                                                    {0, {"1 000,00", "не выплачено"}}};
    for (const auto &[paid, shown] : steps) {
        item.paid_amount_input->set_value(paid);
        EXPECT_EQ((QStringList{item.remaining_edit->text(), item.status_edit->text()}), shown);
    }
    // February has no 31st, so the text has the right shape and still names no date. The amounts
    // are valid at this point and leave the date as the one cause of refusal.
    item.payment_date_input->setText("31.02.2024");
    clear_boxes();
    item.accept();
    EXPECT_NE(item.result(), QDialog::Accepted);
    EXPECT_EQ(boxes(), QStringList{"Проверка данных | Поле «Дата выплаты» должно содержать корректную дату в формате "
                                   "ДД.ММ.ГГГГ."});
}

// Clears a field and types the text key by key, as the user would.
void retype(QWidget *field, const QString &text) {
    // Select all and Delete go through the field's own key handling, so the value changes in the
    // way a user would change it. An empty text just clears the field. set_value() would skip the
    // reading of typed text that these tests are about.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// Opens a dialog that would be accepted as it stands, retypes one number field and saves. The
// outcome then depends on the typed text alone. Accepted values are read back from the dialog's
// data, not from the field, so parsing is covered too.
TEST_F(PayrollScreensTest, EveryNumberFieldTakesBothDecimalMarksAndRefusesValuesOutsideItsRange) {
    seed_people();
    // These are the window titles, used here as keys for the kind of dialog. The loop compares the
    // opened window's title with the key, so a key that falls through to the last return of open
    // is caught.
    const QString shift = "Смена", batch = "Добавить несколько смен", adjustment = "Начисление / удержание",
                  debt = "Долг работника", payout = "Выплата";
    // Builds each dialog with the values it needs to pass its checks. They are returned as the
    // common base type, which lets the loop treat all five alike; data_of finds the concrete type
    // again.
    const auto open = [&](const QString &title) -> std::unique_ptr<PayrollDialog> {
        if (title == shift)
            return std::make_unique<ShiftEntryDialog>(nullptr, QVariantMap{{"employee_id", worker_2},
                                                                           {"employer_id", employer_b},
                                                                           {"shift_date", "2024-03-05"},
                                                                           {"shift_count", 1},
                                                                           {"rate", 3000}});
        if (title == batch) {
            auto dialog = std::make_unique<ShiftBatchDialog>(
                nullptr, QVariantMap{{"employee_id", worker_2}, {"employer_id", employer_b}, {"shift_count", 1}, {"rate", 3000}});
            // 4 to 8 March 2024 runs from Monday to Friday, so the default weekdays give five
            // dates and the period itself causes no refusal.
            dialog->period_from_input->setText("04.03.2024");
            dialog->period_to_input->setText("08.03.2024");
            return dialog;
        }
        if (title == adjustment)
            return std::make_unique<PayrollAdjustmentDialog>(
                nullptr, QVariantMap{{"employee_id", worker_1}, {"employer_id", employer_a}, {"adjustment_date", "2024-03-05"},
                                     {"amount", 500}});
        if (title == debt)
            return std::make_unique<EmployeeDebtDialog>(
                nullptr, QVariantMap{{"employee_id", worker_1}, {"employer_id", employer_a}, {"debt_title", "Спецодежда"},
                                     {"start_date", "2024-03-01"}, {"original_amount", 1000}});
        return std::make_unique<PayoutItemDialog>(QVariantMap{{"payable_amount", 1000}});
    };
    // Undoes the common base type of open, because the data getters belong to the concrete
    // dialogs. The last line relies on open producing five kinds: what is none of the first four
    // is a payment.
    const auto data_of = [&](PayrollDialog &dialog) -> QVariantMap {
        if (auto *d = qobject_cast<ShiftEntryDialog *>(&dialog))
            return d->get_data();
        // The number fields are shared by the shifts of a batch, so they are found in the base
        // part of the payload and not in the dates.
        if (auto *d = qobject_cast<ShiftBatchDialog *>(&dialog))
            return d->get_batch_payload().first;
        if (auto *d = qobject_cast<PayrollAdjustmentDialog *>(&dialog))
            return d->get_data();
        if (auto *d = qobject_cast<EmployeeDebtDialog *>(&dialog))
            return d->get_data();
        return qobject_cast<PayoutItemDialog *>(&dialog)->get_data();
    };
    const QString to_thousand = " должно содержать число от 0 до 1 000.";
    const QString to_ten_million = " должно содержать число от 0 до 10 000 000.";
    struct Case {
        QString dialog;
        // One name serves twice: findChild uses it to get the widget, and the same string picks
        // the value from the data. A field renamed in one place and not in the other fails here.
        const char *field; // the field's object name, also its key in the dialog's data
        QString typed;
        double stored;     // when accepted
        QString refusal;   // empty: accepted
        QString pay_mode = {}; // chosen first: a field of another mode takes no keys
    };
    // Limits are tried on both sides: 10000000 is accepted and 10000000.01 refused, and hours of
    // 1000.01 are just over 1 000. Point and comma both mark decimals, and a space may group
    // thousands, so "1 500,50" is 1500.5. Two marks, as in "15.00.5", are no number. The stored
    // figure in refusal cases is not looked at.
    const Case cases[] = {
        {shift, "rate", "1500.5", 1500.5, ""},
        {shift, "rate", "1500,5", 1500.5, ""},
        {shift, "rate", "1 500,50", 1500.5, ""},
        {shift, "rate", "10000000", 10000000, ""},
        {shift, "rate", "99999999", 0, "Поле «Ставка»" + to_ten_million},
        {shift, "rate", "-5", 0, "Поле «Ставка»" + to_ten_million},
        {shift, "rate", "15.00.5", 0, "Поле «Ставка»" + to_ten_million},
        {shift, "shift_count", "2.5", 2.5, ""},
        {shift, "shift_count", "5000", 0, "Поле «Количество смен»" + to_thousand},
        {shift, "hours_worked", "7,5", 7.5, "", "за час"},
        {shift, "hours_worked", "1000.01", 0, "Поле «Часы»" + to_thousand, "за час"},
        {shift, "manual_amount", "1500.5", 1500.5, "", "вручную"},
        {shift, "manual_amount", "-0,5", 0, "Поле «Сумма вручную»" + to_ten_million, "вручную"},
        {batch, "rate", "700.5", 700.5, ""},
        {batch, "shift_count", "5000", 0, "Поле «Количество смен»" + to_thousand},
        {adjustment, "amount", "700.5", 700.5, ""},
        {adjustment, "amount", "700,5", 700.5, ""},
        {adjustment, "amount", "10000000.01", 0, "Поле «Сумма»" + to_ten_million},
        {adjustment, "amount", "-5", 0, "Поле «Сумма»" + to_ten_million},
        {debt, "original_amount", "1500.5", 1500.5, ""},
        {debt, "original_amount", "99999999", 0, "Поле «Сумма долга»" + to_ten_million},
        {debt, "repaid_amount", "200,25", 200.25, ""},
        {debt, "repaid_amount", "-5", 0, "Поле «Уже погашено»" + to_ten_million},
        {payout, "paid_amount", "400.5", 400.5, ""},
        {payout, "paid_amount", "-5", 0, "Поле «Выплачено»" + to_ten_million},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.dialog + " | " + c.field + " | " + c.typed).toStdString());
        clear_boxes();
        std::unique_ptr<PayrollDialog> dialog = open(c.dialog);
        ASSERT_EQ(dialog->windowTitle(), c.dialog);
        // The mode comes before the field is looked up and typed into, because hours and manual
        // amount are disabled while shifts are paid per shift.
        if (!c.pay_mode.isEmpty())
            dialog->findChild<QComboBox *>("pay_mode")->setCurrentText(c.pay_mode);
        auto *field = dialog->findChild<QWidget *>(c.field);
        ASSERT_NE(field, nullptr);
        // Keys sent to a disabled field would be lost and the dialog would be accepted with its
        // old value, so a wrong pay mode in a case is stopped here.
        ASSERT_TRUE(field->isEnabled());
        retype(field, c.typed);
        dialog->accept();
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(boxes(), QStringList());
            ASSERT_EQ(dialog->result(), QDialog::Accepted);
            // Compared under the same name as the field. The typed text has passed through parsing
            // and the data map by now, with the tolerance EXPECT_DOUBLE_EQ allows for a
            // floating-point value.
            EXPECT_DOUBLE_EQ(data_of(*dialog).value(c.field).toDouble(), c.stored);
        } else {
            EXPECT_NE(dialog->result(), QDialog::Accepted);
            EXPECT_EQ(boxes(), QStringList{"Проверка данных | " + c.refusal});
        }
    }
}

// Derived figures must follow each key, including states in the middle of typing. When the text is
// no number or is out of range, they go blank, because the last valid figure would look like the
// result of what is now in the field.
TEST_F(PayrollScreensTest, LiveAmountsFollowEveryKeyAndNeverShowAStaleFigure) {
    seed_people();
    ShiftEntryDialog shift(nullptr, {{"shift_count", 2}});
    QWidget *rate = shift.findChild<QWidget *>("rate");
    QLineEdit *total = shift.form->total_amount_edit;
    // Empties the field first, so that the first key below starts a new number and is not added to
    // the text shown at the start.
    retype(rate, "");
    // Each figure is twice the rate typed so far, as the shift count is 2: 15 gives 30,00 and 1500
    // gives 3 000,00. The decimal point alone changes nothing, since "1500." still reads as 1500,
    // and the final 5 makes 1500.5 × 2 = 3 001,00.
    const std::pair<const char *, const char *> keys[] = {{"1", "2,00"},         {"5", "30,00"},
                                                          {"0", "300,00"},       {"0", "3 000,00"},
                                                          {".", "3 000,00"},     {"5", "3 001,00"}};
    for (const auto &[key, shown] : keys) {
        SCOPED_TRACE(key);
        QTest::keyClicks(rate, key);
        EXPECT_EQ(total->text(), shown);
    }
    QTest::keyClicks(rate, "x"); // no number: no total rather than the last one
    EXPECT_EQ(total->text(), "");
    // Removing the stray letter leaves 1500.5 in the field, and the total has to come back without
    // the user typing the number again.
    QTest::keyClick(rate, Qt::Key_Backspace);
    EXPECT_EQ(total->text(), "3 001,00");
    // The other factor counts as well: a shift count of 5000 is over its limit of 1 000, so the
    // total goes blank although the rate is valid.
    retype(shift.findChild<QWidget *>("shift_count"), "5000");
    EXPECT_EQ(total->text(), "");

    EmployeeDebtDialog debt(nullptr, {{"original_amount", 1000}});
    retype(debt.findChild<QWidget *>("repaid_amount"), "400,5");
    EXPECT_EQ(debt.remaining_edit->text(), "599,50");
    // A lone minus sign may be the start of a number but is none yet. 1000 − 400.5 = 599.50 was
    // shown just before and must not stay.
    retype(debt.findChild<QWidget *>("repaid_amount"), "-");
    EXPECT_EQ(debt.remaining_edit->text(), "");

    PayoutItemDialog item({{"payable_amount", 1000}});
    retype(item.findChild<QWidget *>("paid_amount"), "250.5");
    EXPECT_EQ((QStringList{item.remaining_edit->text(), item.status_edit->text()}), (QStringList{"749,50", "частично"}));
    // Status and remaining sum are both derived from the paid amount, so both go blank together
    // when it is out of range.
    retype(item.findChild<QWidget *>("paid_amount"), "99999999");
    EXPECT_EQ((QStringList{item.remaining_edit->text(), item.status_edit->text()}), (QStringList{"", ""}));
}

// For each dialog that saves, blocks the database, presses save, and expects one error box with
// the dialog still open. The block is then lifted and the same dialog is saved again without
// retyping, which must store one row. The comment serves as the mark, since each of these dialogs
// has one.
TEST_F(PayrollScreensTest, PayrollDialogsWhoseSaveFailsStayOpenWithWhatWasTyped) {
    seed_people();
    // Gives the register a worker with something to be paid, so the payment case has an item to
    // edit. It is created before any lock is taken.
    add_shift("2024-03-01", 1000);
    const qint64 register_id = PayoutService().create_register(employer_a, "ООО Альфа", "2024-03-01", "2024-03-31");
    // Shared by the single and the batch dialog, which embed the same form. The dates are left out
    // because each dialog has its own date fields.
    const auto fill_shift = [this](ShiftEntryForm &form) {
        choose(form.employee_combo, worker_2);
        choose(form.employer_combo, employer_b);
        retype(form.rate_input, "3000");
    };
    struct Case {
        const char *name;
        std::function<void()> open;
        std::function<QPlainTextEdit *(QDialog &)> fill; // gives back the comment field
        QString first_line;
        QString table; // where the comment is stored
    };
    // The sections are built once and used by all the cases, while the database is still writable.
    // A case that depends on newer rows has to refresh its section itself, as the payment case
    // does.
    ShiftEntriesSection shifts;
    AdjustmentsSection adjustments;
    DebtsSection debts;
    PayoutRegistersSection registers;
    auto *registers_table = widget<QTableWidget>(&registers, "registers_table");
    const Case cases[] = {
        {"shift", [&] { shifts.add_entry(); },
         [&](QDialog &d) {
             auto &dialog = as<ShiftEntryDialog>(d);
             fill_shift(*dialog.form);
             dialog.form->shift_date_input->setText("05.03.2024");
             return dialog.form->comment_edit;
         },
         "Смены | Не удалось сохранить смену.", "shift_entries"},
        {"shift batch", [&] { shifts.add_batch_entries(); },
         [&](QDialog &d) {
             auto &dialog = as<ShiftBatchDialog>(d);
             fill_shift(*dialog.form);
             // One Monday at both ends makes the batch a single shift. The row count checked after
             // saving is then 1, as in the other cases.
             dialog.period_from_input->setText("04.03.2024");
             dialog.period_to_input->setText("04.03.2024");
             return dialog.form->comment_edit;
         },
         "Смены | Не удалось добавить смены.", "shift_entries"},
        {"adjustment", [&] { adjustments.add_adjustment(); },
         [&](QDialog &d) {
             auto &dialog = as<PayrollAdjustmentDialog>(d);
             choose(dialog.employee_combo, worker_1);
             choose(dialog.employer_combo, employer_a);
             dialog.date_input->setText("05.03.2024");
             retype(dialog.amount_input, "500");
             return dialog.comment_edit;
         },
         "Начисления / удержания | Не удалось сохранить запись.", "payroll_adjustments"},
        {"debt", [&] { debts.add_debt(); },
         [&](QDialog &d) {
             auto &dialog = as<EmployeeDebtDialog>(d);
             choose(dialog.employee_combo, worker_1);
             choose(dialog.employer_combo, employer_a);
             dialog.title_edit->setText("Спецодежда");
             dialog.start_date_input->setText("01.03.2024");
             retype(dialog.original_amount_input, "1000");
             return dialog.comment_edit;
         },
         "Долги | Не удалось сохранить долг.", "employee_debts"},
        {"payout register",
         [&] {
             // No register may be current when a new one is created, so the dialog's contents come
             // from the act and not from a row left chosen.
             registers_table->setCurrentCell(-1, -1);
             registers.create_register();
         },
         [&](QDialog &d) {
             auto &dialog = as<PayoutRegisterDialog>(d);
             choose(dialog.employer_combo, employer_a);
             dialog.period_start_input->setText("01.03.2024");
             dialog.period_end_input->setText("31.03.2024");
             return dialog.comment_edit;
         },
         "Выплаты / ведомости | Не удалось создать ведомость.", "payout_registers"},
        {"payment",
         [&] {
             // The case before this one added a register for the same period, so the list is read
             // again and the wanted register is chosen by id instead of by position. The item must
             // be current as well, since edit_payment() works on the current item.
             registers.refresh_data();
             payroll_ui::select_row_by_id(registers_table, QVariant::fromValue<qint64>(register_id));
             widget<QTableWidget>(&registers, "items_table")->setCurrentCell(0, 0);
             registers.edit_payment();
         },
         [&](QDialog &d) {
             auto &dialog = as<PayoutItemDialog>(d);
             retype(dialog.paid_amount_input, "400");
             return dialog.comment_edit;
         },
         "Выплаты / ведомости | Не удалось сохранить выплату.", "payout_items"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clear_boxes();
        // The seeded register covers the same employer and month, so the register case is asked
        // about it. The other cases leave this answer unused, and it is cleared at the end of the
        // loop.
        answers.push_back(QMessageBox::No); // a similar register: create a new one
        // Taken after the seeding and before the dialog opens, so the first save is the one that
        // meets it. It is held by pointer, which lets the act release it while the dialog is still
        // open.
        auto lock = std::make_unique<DatabaseWriteLock>();
        bool stayed_open = false;
        QString kept;
        // The order matters: fill, save against the lock, note the state, release, save again. The
        // notes are taken between the two saves, because by the end of the act the dialog has been
        // accepted.
        acts.push_back([&](QDialog &d) {
            QPlainTextEdit *comment = c.fill(d);
            comment->setPlainText("Набрано вручную");
            d.accept();
            // Both conditions are needed: a dialog could be hidden without being accepted, or be
            // accepted while its window is still visible.
            stayed_open = d.isVisible() && d.result() != QDialog::Accepted;
            kept = comment->toPlainText();
            lock->release(); // Save once more stores what is still typed
            d.accept();
        });
        c.open();
        EXPECT_TRUE(stayed_open);
        EXPECT_EQ(kept, "Набрано вручную");
        const QStringList shown = boxes();
        // The box carries the fixed first line, then a newline and details that the test does not
        // pin down. Counting instead of comparing the whole list allows for the question and
        // success boxes of some cases, while the second save must add no further error.
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                                [&](const QString &box) { return box.startsWith(c.first_line + "\n"); }),
                  1)
            << shown.join("\n--\n").toStdString();
        // A count of exactly 1 checks two things: the refused save left no row behind, and the
        // second one stored the text that had stayed in the dialog.
        EXPECT_EQ(get_connection()
                      .scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE comment = 'Набрано вручную'").arg(c.table))
                      .toInt(),
                  1);
        // The lock object ends with its case, before the cleanup below writes to the same
        // database.
        lock.reset();
        answers.clear();
        // Two cases store into shift_entries. Without wiping the mark, the batch case would count
        // the row of the shift case too and find 2.
        get_connection().exec_script(QStringLiteral("UPDATE %1 SET comment = NULL").arg(c.table));
    }
}

// One dialog goes through all the cases, each adding to what the earlier ones filled in, so their
// order can't be changed. It also shows that a refused dialog can be corrected and saved again,
// and that its title follows employer and period until the user types one.
TEST_F(PayrollScreensTest, RegisterDialogChecksAndWorksOutItsTitle) {
    seed_people();
    PayoutRegisterDialog dialog;
    EXPECT_EQ(dialog.title_edit->text(), "Ведомость выплат - Без работодателя - без периода");
    struct Case {
        const char *name;
        std::function<void()> fill;
        QString message;
    };
    const Case cases[] = {
        {"no employer", [] {}, "Выберите работодателя."},
        {"no start", [&] { choose(dialog.employer_combo, employer_a); }, "Поле «Период с» обязательно для заполнения."},
        {"start after end",
         [&] {
             // Neither date alone is wrong; the refusal comes from comparing them. The start of 10
             // March stays for the rest of the test, which is why it shows up in the title below.
             dialog.period_start_input->setText("10.03.2024");
             dialog.period_end_input->setText("01.03.2024");
         },
         "Дата начала периода не может быть позже даты окончания."},
        {"no title",
         [&] {
             // Moving the end to the 31st repairs the period first, so the empty title is the
             // fault that is left. It is cleared last because a change of the period fills it in
             // again.
             dialog.period_end_input->setText("31.03.2024");
             dialog.title_edit->clear();
         },
         "Укажите название ведомости."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clear_boxes();
        c.fill();
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(boxes(), QStringList{"Проверка данных | " + c.message});
    }
    // The cleared title is filled again at the next change; a typed one stays.
    dialog.period_end_input->setText("30.03.2024");
    EXPECT_EQ(dialog.title_edit->text(), "Ведомость выплат - ООО Альфа - 2024-03-10_2024-03-30");
    dialog.title_edit->clear();
    // Key events are used because QLineEdit emits textEdited for them and not for setText() or
    // clear(). Those two leave the title open to being worked out again, while a typed title must
    // survive the change of the period on the next line.
    type_text(dialog.title_edit, "Мартовская");
    dialog.period_start_input->setText("01.03.2024");
    EXPECT_EQ(dialog.title_edit->text(), "Мартовская");
}

// ----- sections -----

TEST_F(PayrollScreensTest, ShiftListSortsNumbersAndDatesByValueAndKeepsTheChosenRecord) {
    // Twelve shifts with mixed amounts and dates tell sorting by value from sorting by text: as
    // text, "10 000,00" would come before "700,00". The second half checks that the chosen record
    // is followed by its id through sorting, refreshing, editing and deleting.
    seed_people();
    const double rates[] = {999, 1000, 1500, 800, 12000, 950, 1001, 2000, 700, 10000, 990, 5000};
    QList<qint64> ids;
    // (i × 7) % 28 + 1 cycles through the days 1, 8, 15 and 22, so the dates are out of step with
    // the ids. The highest rate, at index 4, falls on 1 March, the date the question before
    // deletion names.
    for (int i = 0; i < 12; ++i)
        ids.append(add_shift(QStringLiteral("2024-03-%1").arg((i * 7) % 28 + 1, 2, 10, QLatin1Char('0')), rates[i]));
    ShiftEntriesSection section;
    auto *table = widget<QTableWidget>(&section, "table");
    // At first: the newest (the highest id) first, by number.
    QStringList by_id;
    // Twelve records take the ids to two digits, where number order and text order part ways: as
    // text, 9 would stand above 12.
    for (int i = 11; i >= 0; --i)
        by_id.append(QString::number(ids[i]));
    EXPECT_EQ(column_texts(table, 0), by_id);

    table->horizontalHeader()->setSortIndicator(9, Qt::AscendingOrder);
    const QStringList amounts = column_texts(table, 9);
    EXPECT_EQ(amounts.first(), "700,00");
    EXPECT_EQ(amounts.last(), "12 000,00");
    // The second highest amount must be just below 12 000,00. Sorted by text it would be near the
    // top, so this position shows that the number is compared.
    EXPECT_EQ(amounts.at(10), "10 000,00");

    table->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
    const QStringList dates = column_texts(table, 1);
    EXPECT_EQ(dates.first(), "01.03.2024");
    EXPECT_EQ(dates.last(), "22.03.2024");

    // Sorted by amount, the first shown row is chosen; after a refresh it stays chosen
    // and the edit opens its shift.
    table->horizontalHeader()->setSortIndicator(9, Qt::DescendingOrder);
    table->selectRow(0);
    // The id is taken before the refresh, which fills the rows anew. The check after it has to
    // find the same record and not merely the same row.
    const qint64 chosen = *current_table_row_id(table);
    EXPECT_EQ(chosen, ids[4]); // 12 000,00
    section.refresh_data();
    EXPECT_EQ(current_table_row_id(table), chosen);
    EXPECT_EQ(column_texts(table, 9).first(), "12 000,00");
    QVariantMap opened;
    // The act copies the dialog's data and then rejects, so the edit stores nothing. The copy is
    // checked after edit_entry() returns, when the dialog may be gone.
    acts.push_back([&](QDialog &d) {
        opened = as<ShiftEntryDialog>(d).get_data();
        d.reject();
    });
    section.edit_entry();
    EXPECT_EQ(opened.value("rate").toDouble(), 12000.0);

    // Deleting asks first, and an unanswered question gets No. clear_boxes() on the next line
    // drops the recorded boxes but keeps this answer.
    answers.push_back(QMessageBox::Yes);
    clear_boxes();
    section.delete_entry();
    // The date in the question belongs to the shift of 12 000,00, so the user is asked about the
    // record in the highlighted row.
    EXPECT_EQ(boxes(), QStringList{"Удаление смены | Удалить запись смены от 01.03.2024?"});
    EXPECT_FALSE(ShiftEntryRepository().get_by_id(chosen));
}

// The lists keep only what they show: an action reads its record as stored now, and a row
// whose record is gone opens nothing and reads the list anew.
TEST_F(PayrollScreensTest, ListActionsReadTheRecordAsStoredNowAndAGoneRowOpensNothing) {
    // Changes the database behind the list twice, once by an update and once by a delete, without
    // refreshing the section in between. The table still shows the old state when the user acts on
    // it.
    seed_people();
    const qint64 shift = add_shift(QStringLiteral("2024-03-01"), 1000);
    ShiftEntriesSection section;
    auto *table = widget<QTableWidget>(&section, "table");
    ASSERT_EQ(table->rowCount(), 1);
    get_connection().execute(QStringLiteral("UPDATE shift_entries SET rate = 1500 WHERE id = ?"), {shift});
    QVariantMap opened;
    acts.push_back([&](QDialog &d) {
        opened = as<ShiftEntryDialog>(d).get_data();
        d.reject();
    });
    table->selectRow(0);
    section.edit_entry();
    // The list was built when the rate was 1000. Seeing 1500 means that the dialog was filled from
    // the database and not from the row.
    EXPECT_EQ(opened.value("rate").toDouble(), 1500.0);

    get_connection().execute(QStringLiteral("DELETE FROM shift_entries WHERE id = ?"), {shift});
    clear_boxes();
    // Emptied so that the next check can tell whether the dialog opened: the second act would fill
    // it again.
    opened.clear();
    acts.push_back([&](QDialog &d) {
        opened = as<ShiftEntryDialog>(d).get_data();
        d.reject();
    });
    table->selectRow(0);
    section.edit_entry();
    // The stale row counts as no choice at all. The user gets the same message as with nothing
    // selected, no dialog opens, and the row disappears because the list is read again.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(boxes(), QStringList{"Смены | Выберите запись для редактирования."});
    // The act queued for the second edit was never taken, and it refers to locals of this test.
    acts.clear();
}

// Both shifts belong to the first employer and location, so the row counts depend on the dates
// alone. Choosing an employer narrows the location list at once, but the table changes only when
// refresh_data() is called.
TEST_F(PayrollScreensTest, ShiftFiltersApplyAtTheNextRefreshAndHalfTypedDatesFilterNothing) {
    seed_people();
    add_shift("2024-03-04", 1000);
    add_shift("2024-04-04", 1000);
    ShiftEntriesSection section;
    auto *employer_filter = widget<QComboBox>(&section, "employer_filter");
    auto *location_filter = widget<QComboBox>(&section, "location_filter");
    auto *table = widget<QTableWidget>(&section, "table");
    auto *date_from_filter = widget<DateInput>(&section, "date_from_filter");
    auto *date_to_filter = widget<DateInput>(&section, "date_to_filter");
    choose(employer_filter, employer_a);
    choose(location_filter, location_a);
    choose(employer_filter, employer_b); // at once: the location is not Beta's
    EXPECT_EQ(location_filter->currentText(), "Все точки");
    // What is left is the entry for all locations and the one location of the second employer. The
    // earlier choice is not in this list, so the filter fell back to all.
    EXPECT_EQ(location_filter->count(), 2);
    employer_filter->setCurrentIndex(0);
    // No refresh has run since the section was built, so the filter changes above left the table
    // as it was.
    EXPECT_EQ(table->rowCount(), 2);
    struct Case {
        QString from, to;
        int rows;
    };
    // An unfinished date and an impossible one both leave the filter open, hence 2 rows. With
    // valid dates, starting on 1 April leaves the April shift and ending on 31 March leaves the
    // March one.
    const Case cases[] = {{"12.03", "", 2}, {"31.02.2024", "", 2}, {"01.04.2024", "", 1}, {"", "31.03.2024", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE((c.from + "|" + c.to).toStdString());
        date_from_filter->setText(c.from);
        date_to_filter->setText(c.to);
        EXPECT_EQ(table->rowCount(), 2); // typing alone refreshes nothing
        section.refresh_data();
        EXPECT_EQ(table->rowCount(), c.rows);
        // Both filters are emptied and applied, so the next case starts with two rows again and
        // its check before the refresh has a known value.
        date_from_filter->clear();
        date_to_filter->clear();
        section.refresh_data();
    }
    // A filter date that can't be read is passed over silently, unlike in the dialogs, where
    // saving with one brings up a message.
    EXPECT_EQ(boxes(), QStringList());
}

// Nothing is seeded, so the lists have no row that could be current. Each method is called
// directly, and the expected list follows the order of the calls.
TEST_F(PayrollScreensTest, ListActionsWithoutARowSayWhatIsMissing) {
    ShiftsSettlementsTab tab;
    auto *shifts_section = widget<ShiftEntriesSection>(&tab, "shifts_section");
    auto *adjustments_section = widget<AdjustmentsSection>(&tab, "adjustments_section");
    auto *debts_section = widget<DebtsSection>(&tab, "debts_section");
    shifts_section->edit_entry();
    shifts_section->delete_entry();
    adjustments_section->edit_adjustment();
    adjustments_section->delete_adjustment();
    debts_section->edit_debt();
    debts_section->repay_debt();
    debts_section->archive_debt();
    EXPECT_EQ(boxes(), (QStringList{"Смены | Выберите запись для редактирования.",
                                     "Смены | Выберите запись для удаления.",
                                     "Начисления / удержания | Выберите запись для редактирования.",
                                     "Начисления / удержания | Выберите запись для удаления.",
                                     "Долги | Выберите запись для редактирования.", "Долги | Выберите долг для погашения.",
                                     "Долги | Выберите долг для архивации."}));
    EXPECT_TRUE(DialogRunner::shown_for_tests().isEmpty());
}

// 4 and 5 March are taken already. The period from 4 to 15 March holds ten weekdays, so after a
// Yes eight shifts are created for the other dates, and after a No none are. Running No first
// keeps the two duplicates the same for both cases.
TEST_F(PayrollScreensTest, BatchWithDuplicatesAsksAndCreatesOnlyTheOtherDates) {
    seed_people();
    add_shift("2024-03-04", 1000);
    add_shift("2024-03-05", 1000);
    struct Case {
        const char *name;
        QMessageBox::StandardButton answer;
        QString to;
        QString last_box;
        int created;
    };
    const Case cases[] = {
        {"No", QMessageBox::No, "15.03.2024", "", 0},
        {"Yes", QMessageBox::Yes, "15.03.2024", "Добавление нескольких смен | Создано смен: 8.", 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShiftsSettlementsTab tab;
        ShiftEntriesSection &section = *widget<ShiftEntriesSection>(&tab, "shifts_section");
        // The act below chooses neither worker nor employer, and the dialog is accepted
        // nonetheless, so a new batch takes them from these filters.
        choose(widget<QComboBox>(&section, "employee_filter"), worker_1);
        choose(widget<QComboBox>(&section, "employer_filter"), employer_a);
        clear_boxes();
        // Counted anew in each case, so the expectations below are differences and do not depend
        // on what an earlier case stored.
        const int before = int(ShiftEntryRepository().get_all().size());
        acts.push_back([&](QDialog &d) {
            auto &batch = as<ShiftBatchDialog>(d);
            // The location matches the stored shifts too, so worker, employer, location and date
            // all agree with the two that are found as duplicates.
            choose(batch.form->location_combo, location_a);
            batch.form->rate_input->set_value(1000);
            batch.period_from_input->setText("04.03.2024");
            batch.period_to_input->setText(c.to);
            d.accept();
        });
        answers.push_back(c.answer);
        // With no row current, the batch starts from the filters and not from a stored shift,
        // whose date would set the period and the weekday.
        widget<QTableWidget>(&section, "table")->setCurrentCell(-1, -1);
        section.add_batch_entries();
        QStringList expected{"Добавление нескольких смен | Для части дат уже есть похожие смены.\n\nНайдено дублей: "
                             "2.\nДаты: 04.03.2024, 05.03.2024\n\nСоздать смены только для остальных дат?"};
        if (!c.last_box.isEmpty())
            expected.append(c.last_box);
        EXPECT_EQ(boxes(), expected);
        EXPECT_EQ(ShiftEntryRepository().get_all().size(), before + c.created);
        // The filters match each stored shift, so the table must have as many rows as the
        // database.
        EXPECT_EQ(widget<QTableWidget>(&section, "table")->rowCount(), before + c.created); // refreshed without "Обновить"
    }
}

TEST_F(PayrollScreensTest, BatchWhoseDatesAllExistCreatesNothingAndSevenDuplicatesListFive) {
    // Shifts exist for 4 to 8, 11 and 12 March; the 9th and 10th are a weekend. These are just the
    // seven weekdays of the period chosen below, so nothing is left to create. With seven
    // duplicates the question names five dates and ends the list with dots.
    seed_people();
    for (int day = 4; day <= 12; ++day)
        if (day != 9 && day != 10)
            add_shift(QStringLiteral("2024-03-%1").arg(day, 2, 10, QLatin1Char('0')), 1000);
    ShiftEntriesSection section;
    acts.push_back([&](QDialog &d) {
        auto &batch = as<ShiftBatchDialog>(d);
        choose(batch.form->employee_combo, worker_1);
        choose(batch.form->employer_combo, employer_a);
        choose(batch.form->location_combo, location_a);
        batch.form->rate_input->set_value(1000);
        batch.period_from_input->setText("04.03.2024");
        batch.period_to_input->setText("12.03.2024");
        d.accept();
    });
    // Yes is answered on purpose: the user agrees to create the remaining dates, and there are
    // none, which calls for a box of its own instead of a report of zero shifts.
    answers.push_back(QMessageBox::Yes);
    widget<QTableWidget>(&section, "table")->setCurrentCell(-1, -1);
    section.add_batch_entries();
    EXPECT_EQ(boxes(),
              (QStringList{"Добавление нескольких смен | Для части дат уже есть похожие смены.\n\nНайдено дублей: 7.\n"
                           "Даты: 04.03.2024, 05.03.2024, 06.03.2024, 07.03.2024, 08.03.2024, ...\n\n"
                           "Создать смены только для остальных дат?",
                           "Добавление нескольких смен | Все выбранные даты уже существуют. Новые записи не созданы."}));
    EXPECT_EQ(ShiftEntryRepository().get_all().size(), 7);
}

// The worker disappears between opening the dialog and saving it. The fields still pass the
// dialog's own checks, so the refusal comes from storing, and what was typed must remain in the
// open dialog.
TEST_F(PayrollScreensTest, AShiftForAWorkerDeletedMeanwhileKeepsTheDialogOpen) {
    struct Case {
        const char *name;
        bool batch;
        QString first_line;
    };
    const Case cases[] = {{"single", false, "Не удалось сохранить смену.\n"}, {"batch", true, "Не удалось добавить смены.\n"}};
    seed_people();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Created inside the loop, since each case deletes its own worker, and before the section
        // and dialog are built, so that the worker can be chosen there.
        const qint64 worker = EmployeeRepository().create({{"last_name", "Сидоров"}, {"first_name", "Сидор"}});
        ShiftEntriesSection section;
        widget<QTableWidget>(&section, "table")->setCurrentCell(-1, -1);
        clear_boxes();
        bool stayed_open = false;
        QString typed;
        acts.push_back([&](QDialog &d) {
            ShiftEntryForm *form = c.batch ? as<ShiftBatchDialog>(d).form : as<ShiftEntryDialog>(d).form;
            choose(form->employee_combo, worker);
            choose(form->employer_combo, employer_b);
            if (c.batch) {
                as<ShiftBatchDialog>(d).period_from_input->setText("04.03.2024");
                as<ShiftBatchDialog>(d).period_to_input->setText("08.03.2024");
            } else {
                form->shift_date_input->setText("05.03.2024");
            }
            form->rate_input->set_value(2500);
            form->comment_edit->setPlainText("Ночная");
            // The dialog goes on holding the id of a worker that no longer exists. Deleting any
            // earlier would leave nothing to choose; any later, the save would succeed.
            EmployeeRepository().delete_record(worker);
            d.accept();
            // Noted inside the act, straight after the failed save, while the dialog and its form
            // still exist.
            stayed_open = d.isVisible() && d.result() != QDialog::Accepted;
            typed = form->comment_edit->toPlainText();
        });
        if (c.batch)
            section.add_batch_entries();
        else
            section.add_entry();
        EXPECT_TRUE(stayed_open);
        EXPECT_EQ(typed, "Ночная");
        // Fatal, because the lines after it read the first box and need one to be there.
        ASSERT_EQ(MessageBox::shown_for_tests().size(), 1);
        EXPECT_EQ(MessageBox::shown_for_tests().first().title, "Смены");
        EXPECT_TRUE(MessageBox::shown_for_tests().first().text.startsWith(c.first_line))
            << MessageBox::shown_for_tests().first().text.toStdString();
        // The batch covers five weekdays, so an empty table also shows that a failed batch leaves
        // none of its shifts behind.
        EXPECT_TRUE(ShiftEntryRepository().get_all().isEmpty());
    }
}

// Three debts cover the possible answers: one with a remainder, one archived and one repaid in
// full. The last two are refused with different messages. The first is repaid in part, and the
// other sections are then checked for the new adjustment.
TEST_F(PayrollScreensTest, RepaymentFromTheDebtsListUpdatesEverySection) {
    seed_people();
    const qint64 active = SettlementService().create_debt({{"employee_id", worker_1},
                                                            {"employer_id", employer_a},
                                                            {"debt_title", "Патент"},
                                                            {"start_date", "2024-02-01"},
                                                            {"original_amount", 1000}});
    const qint64 archived = SettlementService().create_debt({{"employee_id", worker_1},
                                                              {"employer_id", employer_a},
                                                              {"debt_title", "Форма"},
                                                              {"start_date", "2024-02-02"},
                                                              {"original_amount", 300}});
    // Archived with the full 300 still owed, so the refusal is about the status and not about a
    // missing remainder.
    SettlementService().archive_debt(archived);
    const qint64 repaid = SettlementService().create_debt({{"employee_id", worker_1},
                                                            {"employer_id", employer_a},
                                                            {"debt_title", "Аванс"},
                                                            {"start_date", "2024-02-03"},
                                                            {"original_amount", 300},
                                                            {"repaid_amount", 300}});
    // Built after the debts are stored, so that its debts list holds them when the loop below
    // selects rows by id.
    ShiftsSettlementsTab tab;
    auto *period_section = widget<PeriodSettlementSection>(&tab, "period_section");
    auto *adjustments_section = widget<AdjustmentsSection>(&tab, "adjustments_section");
    DebtsSection &debts = *widget<DebtsSection>(&tab, "debts_section");
    auto *table = widget<QTableWidget>(&debts, "table");
    for (qint64 id : {archived, repaid}) {
        payroll_ui::select_row_by_id(table, QVariant::fromValue<qint64>(id));
        debts.repay_debt();
    }
    EXPECT_EQ(boxes(), (QStringList{"Долги | Архивный долг нельзя погашать из этого экрана.",
                                     "Долги | У выбранного долга уже нет остатка."}));
    EXPECT_TRUE(DialogRunner::shown_for_tests().isEmpty());

    // Going through the list row, and not straight to the service, checks that debt, type and
    // comment reach the dialog from the chosen record.
    payroll_ui::select_row_by_id(table, QVariant::fromValue<qint64>(active));
    acts.push_back([&](QDialog &d) {
        auto &dialog = as<PayrollAdjustmentDialog>(d);
        EXPECT_EQ(dialog.type_combo->currentText(), "погашение долга");
        EXPECT_TRUE(dialog.debt_combo->isEnabled());
        EXPECT_EQ(current_combo_id(dialog.debt_combo), active);
        EXPECT_EQ(dialog.comment_edit->toPlainText(), "Погашение долга: Патент");
        // The date is not suggested and has to be given by the user. The act fills in date and
        // amount alone, so acceptance shows that the rest was filled in correctly.
        EXPECT_TRUE(dialog.date_input->is_empty());
        dialog.date_input->setText("10.03.2024");
        dialog.amount_input->set_value(400);
        d.accept();
    });
    debts.repay_debt();
    // The repayment rebuilds the list, so the row is looked up again by id. A result of -1 stops
    // the test below, before the cells are read.
    const int row = [&] {
        for (int r = 0; r < table->rowCount(); ++r)
            if (table_row_id(table, r) == active)
                return r;
        return -1;
    }();
    ASSERT_GE(row, 0);
    // 400 repaid out of 1000 leaves 600,00. The remainder is above zero, so it is shown in red and
    // the debt stays active.
    EXPECT_EQ(table->item(row, 7)->text(), "400,00");
    EXPECT_EQ(table->item(row, 8)->text(), "600,00");
    EXPECT_EQ(table->item(row, 8)->foreground().color().name(), "#c62828");
    EXPECT_EQ(table->item(row, 9)->text(), "активен");
    // The other sections read the repayment when they are shown.
    widget<QTabWidget>(&tab, "sections")->setCurrentWidget(period_section);
    const QStringList repayment = column_texts(widget<QTableWidget>(period_section, "table"), 10);
    EXPECT_EQ(repayment, QStringList{"400,00"});
    widget<QTabWidget>(&tab, "sections")->setCurrentWidget(adjustments_section);
    EXPECT_EQ(widget<QTableWidget>(adjustments_section, "table")->item(0, 5)->foreground().color().name(), "#b26a00");
}

// Adds a shift after the tab is built and refreshes while the first page is shown. That page shows
// the new shift, while the hidden period section keeps its empty table until it is opened.
TEST_F(PayrollScreensTest, TabRefreshesOnlyTheSectionShown) {
    seed_people();
    ShiftsSettlementsTab tab;
    auto *sections = widget<QTabWidget>(&tab, "sections");
    auto *period_section = widget<PeriodSettlementSection>(&tab, "period_section");
    EXPECT_EQ(sections->count(), 5);
    EXPECT_EQ(sections->tabText(4), "Выплаты / ведомости");
    add_shift("2024-03-01", 100);
    tab.refresh_data();
    EXPECT_EQ(widget<QTableWidget>(widget<ShiftEntriesSection>(&tab, "shifts_section"), "table")->rowCount(), 1);
    EXPECT_EQ(widget<QTableWidget>(period_section, "table")->rowCount(), 0);
    // Index 3 is the period section. Its row count goes from 0 to 1 through the page change alone.
    sections->setCurrentIndex(3);
    EXPECT_EQ(widget<QTableWidget>(period_section, "table")->rowCount(), 1);
}

// ----- period settlement -----

TEST_F(PayrollScreensTest, PeriodExportWritesTheTableTextsWithThePeriodItWasBuiltFor) {
    seed_people();
    add_shift("2024-03-04", 1234.5);
    // An April shift of another amount, so that an export reading the filters again would differ
    // in its rows and not just in its name.
    add_shift("2024-04-04", 777);
    PeriodSettlementSection section;
    auto *date_from_input = widget<DateInput>(&section, "date_from_input");
    auto *date_to_input = widget<DateInput>(&section, "date_to_input");
    auto *employee_filter = widget<QComboBox>(&section, "employee_filter");
    auto *table = widget<QTableWidget>(&section, "table");
    date_from_input->setText("01.03.2024");
    date_to_input->setText("31.03.2024");
    choose(employee_filter, worker_1);
    section.refresh_data();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 3)->text(), "1 234,50");
    // Only the March shift is counted here; the April one lies outside the period the report was
    // built for.
    EXPECT_EQ(table->item(0, 2)->text(), "1 / 0");
    // The user moves to April but does not build the report again.
    date_from_input->setText("01.04.2024");
    date_to_input->setText("30.04.2024");
    // Removes the worker from the filter as well. The file name must still carry the worker's
    // name, which then can come only from the report as built.
    employee_filter->setCurrentIndex(0);
    section.export_csv();
    ASSERT_EQ(MessageBox::shown_for_tests().size(), 1);
    const QString text = MessageBox::shown_for_tests().first().text;
    ASSERT_TRUE(text.startsWith("Выгрузка успешно создана:\n")) << text.toStdString();
    // The box gives a fixed first line and then the path. Everything after the first line break is
    // taken, so the path doesn't have to be worked out a second time here.
    const QString path = text.section('\n', 1);
    EXPECT_EQ(QFileInfo(path).fileName(), "Расчет по сотруднику за период - Иванов Иван - 2024-03-01_2024-03-31.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList headers;
    for (int c = 0; c < table->columnCount(); ++c)
        headers.append(table->horizontalHeaderItem(c)->text());
    // Compares the whole file with bytes built from the table's own headings and cell texts, so
    // the formatting of amounts, the column order and the row order must all match the screen.
    EXPECT_EQ(file.readAll(), csv_of(headers, table_texts(table)));

    section.export_docx();
    // The CSV export left a box before this one, so the last box is the one to read.
    const QString docx = MessageBox::shown_for_tests().last().text.section('\n', 1);
    EXPECT_EQ(QFileInfo(docx).fileName(), "Расчет по сотруднику за период - Иванов Иван - 2024-03-01_2024-03-31.docx");
    QStringList lines;
    for (const DocxParagraph &p : DocxDocument::open(docx).paragraphs())
        lines.append(p.text());
    EXPECT_TRUE(lines.contains("Контекст: Иванов Иван")) << lines.join(" / ").toStdString();
    EXPECT_TRUE(lines.contains("Период: 01.03.2024 - 31.03.2024")) << lines.join(" / ").toStdString();
    // Row 0 holds the headings, so the first record is in row 1. Column 3 is the amount that was
    // checked in the table above.
    EXPECT_EQ(DocxDocument::open(docx).table(0).cell(1, 3).text(), "1 234,50");
}

// Starts with a report that has no rows, where both exports refuse with the same message, and goes
// on to two adjustments without any shift, one negative in total and one positive.
TEST_F(PayrollScreensTest, PeriodReportColoursAndEmptyAnswers) {
    seed_people();
    PeriodSettlementSection section;
    auto *table = widget<QTableWidget>(&section, "table");
    // The section is never shown in this test, so isVisible() would be false for each of its
    // widgets. isHidden() tells whether the widget itself is hidden, which is what is being
    // tested.
    EXPECT_TRUE(table->isHidden());
    EXPECT_FALSE(widget<QLabel>(&section, "empty_label")->isHidden());
    section.export_csv();
    section.export_docx();
    const QString none = "Расчет за период | Нет данных для выгрузки. Сначала сформируйте отчет за выбранный период.";
    EXPECT_EQ(boxes(), (QStringList{none, none}));

    // A fine with no earnings to set against it: the total for this worker becomes −500,00, which
    // calls for the red colour.
    SettlementService().create_adjustment({{"employee_id", worker_1},
                                           {"employer_id", employer_a},
                                           {"adjustment_date", "2024-03-01"},
                                           {"adjustment_type", "штраф"},
                                           {"amount", 500}});
    SettlementService().create_adjustment({{"employee_id", worker_2},
                                           {"employer_id", employer_b},
                                           {"adjustment_date", "2024-03-01"},
                                           {"adjustment_type", "премия"},
                                           {"amount", 300}});
    section.refresh_data();
    ASSERT_EQ(table->rowCount(), 2);
    // Neither worker has a shift, so a row must appear for adjustments alone.
    EXPECT_EQ(table->item(0, 2)->text(), "0 / 0");
    EXPECT_EQ(table->item(0, 13)->text(), "-500,00");
    EXPECT_EQ(table->item(0, 13)->foreground().color().name(), "#c62828");
    EXPECT_EQ(table->item(0, 6)->foreground().color().name(), "#b26a00");
    EXPECT_EQ(table->item(1, 4)->foreground().color().name(), "#2e7d32");
    // Changing the report type rebuilds the table without a refresh. The columns are different
    // from here on, so index 5 now holds the total that index 13 held before.
    widget<QComboBox>(&section, "report_type_combo")->setCurrentIndex(1); // rebuilds at once
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Сотрудников");
    EXPECT_EQ(table->item(0, 5)->text(), "-500,00");
    // The same negative total has no colour in this report. NoBrush means that no foreground was
    // set on the item, so it is drawn in the default text colour.
    EXPECT_EQ(table->item(0, 5)->foreground().style(), Qt::NoBrush);
}

// ----- payout registers -----

TEST_F(PayrollScreensTest, SimilarRegisterQuestionOpensCreatesOrCancels) {
    seed_people();
    add_shift("2024-03-04", 1000);
    const qint64 first = PayoutService().create_register(employer_a, "ООО Альфа", "2024-03-01", "2024-03-31");
    PayoutRegistersSection section;
    auto *registers_table = widget<QTableWidget>(&section, "registers_table");
    auto fill = [this](QDialog &d) {
        auto &dialog = as<PayoutRegisterDialog>(d);
        choose(dialog.employer_combo, employer_a);
        dialog.period_start_input->setText("01.03.2024");
        dialog.period_end_input->setText("31.03.2024");
        d.accept();
    };
    const QString question = "Создание ведомости | Похожая ведомость за этот период уже существует.\n\n"
                             "Да - открыть существующую\nНет - создать новую\nОтмена - отменить действие";
    struct Case {
        const char *name;
        QMessageBox::StandardButton answer;
        int registers;
        QStringList boxes;
    };
    const Case cases[] = {
        {"Cancel", QMessageBox::Cancel, 1, {question}},
        {"Yes", QMessageBox::Yes, 1, {question}},
        {"No", QMessageBox::No, 2, {question, "Создание ведомости | Ведомость выплат успешно создана."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clear_boxes();
        // Clears the selection so that the current row checked afterwards is the work of
        // create_register() and not left from the last case.
        registers_table->setCurrentCell(-1, -1);
        acts.push_back(fill);
        answers.push_back(c.answer);
        section.create_register();
        EXPECT_EQ(boxes(), c.boxes);
        EXPECT_EQ(PayoutRegisterRepository().get_all().size(), c.registers);
        // Yes opens the existing register by making it current. After No, the new one must be
        // current instead.
        if (c.answer == QMessageBox::Yes) {
            EXPECT_EQ(current_table_row_id(registers_table), first);
        }
        if (c.answer == QMessageBox::No) {
            EXPECT_NE(current_table_row_id(registers_table), first);
        }
    }
}

// Eleven registers for the same period, with two workers owed 1000 and 2000. After sorting, the
// chosen register is no longer where it was created, so closing and deleting must go by the record
// in the highlighted row.
TEST_F(PayrollScreensTest, RegisterActionsFollowTheHighlightedRowAfterSorting) {
    seed_people();
    add_shift("2024-03-04", 1000);
    add_shift("2024-03-05", 2000, worker_2);
    PayoutService payouts;
    QList<qint64> ids;
    // The service creates these without asking about similar ones; that question belongs to the
    // section. Eleven are enough to bring the ids to two digits, where sorting by number and by
    // text differ.
    for (int i = 0; i < 11; ++i)
        ids.append(payouts.create_register(employer_a, "ООО Альфа", "2024-03-01", "2024-03-31",
                                           QStringLiteral("Ведомость %1").arg(i)));
    PayoutRegistersSection section;
    auto *registers_table = widget<QTableWidget>(&section, "registers_table");
    auto *items_table = widget<QTableWidget>(&section, "items_table");
    // With no selection made, the newest register is current and its items and totals are loaded,
    // so the labels below show two workers and 1000 + 2000 = 3 000,00.
    EXPECT_EQ(current_table_row_id(registers_table), ids.last());
    EXPECT_EQ(table_row_id(registers_table, 0), ids.last());
    EXPECT_EQ(table_row_id(registers_table, 10), ids.first()); // 11 above 2 by number
    EXPECT_EQ(widget<QLabel>(&section, "employees_count")->text(), "2");
    EXPECT_EQ(widget<QLabel>(&section, "payable_total")->text(), "3 000,00");
    registers_table->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
    payroll_ui::select_row_by_id(registers_table, QVariant::fromValue<qint64>(ids[3]));
    section.refresh_data();
    EXPECT_EQ(current_table_row_id(registers_table), ids[3]);

    // Closing asks for confirmation. The queued Yes is used up here, and the deletion further down
    // needs its own.
    answers.push_back(QMessageBox::Yes);
    section.close_register();
    EXPECT_EQ(PayoutRegisterRepository().get_by_id(ids[3])->value("status").toString(), "закрыт");
    // Closing reads the list again, and the register must still be current, so that what the user
    // does next applies to it.
    EXPECT_EQ(current_table_row_id(registers_table), ids[3]);
    EXPECT_FALSE(widget<QPushButton>(&section, "edit_payment_button")->isEnabled());
    items_table->setCurrentCell(0, 0);
    clear_boxes();
    // The button is disabled, but the method can be called in other ways, so it checks the status
    // itself. An item is made current first, or the message could be about a missing choice.
    section.edit_payment();
    EXPECT_EQ(boxes(), QStringList{"Выплаты / ведомости | Редактирование доступно только для черновика."});

    answers.push_back(QMessageBox::Yes);
    section.delete_register();
    EXPECT_FALSE(PayoutRegisterRepository().get_by_id(ids[3]));
    // After the deletion no neighbouring register moves into its place, so a second press can't
    // hit a record the user did not choose. With none chosen, the items table is hidden and the
    // totals show a dash.
    EXPECT_FALSE(current_table_row_id(registers_table));
    EXPECT_TRUE(items_table->isHidden());
    EXPECT_EQ(widget<QLabel>(&section, "paid_total")->text(), "-");
}

// Puts an ordinary file where the exports folder belongs, so the folder can't be created. The
// failure has to reach the user as a single warning.
TEST_F(PayrollScreensTest, RegisterExportIntoAFolderThatCannotBeWrittenWarns) {
    seed_people();
    add_shift("2024-03-04", 1000);
    PayoutService().create_register(employer_a, "ООО Альфа", "2024-03-01", "2024-03-31");
    PayoutRegistersSection section;
    // The type is chosen so that the export has rows to write. With an empty list it might stop
    // before it ever touches the folder.
    widget<QComboBox>(&section, "export_type_combo")->setCurrentIndex(2); // nothing paid yet: the unpaid list has rows
    const QString exports = get_exports_root();
    QDir(exports).removeRecursively();
    QFile blocker(exports);
    // The file has to exist before the export runs, so opening it for writing is a fatal check.
    // Closing it afterwards leaves the file in place.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    clear_boxes();
    section.export_csv();
    ASSERT_EQ(MessageBox::shown_for_tests().size(), 1);
    EXPECT_EQ(MessageBox::shown_for_tests().first().kind, MessageBox::Kind::Warning);
    EXPECT_EQ(MessageBox::shown_for_tests().first().title, "Выплаты / ведомости");
    EXPECT_TRUE(MessageBox::shown_for_tests().first().text.startsWith("Не удалось создать выгрузку.\n"));
}

// ----- layout -----

// On a 1024 × 768 screen every section shows each button and choice list whole: the filter
// and button rows wrap instead of squeezing them.
TEST_F(PayrollScreensTest, EverySectionShowsItsButtonsAndListsWholeOnASmallScreen) {
    // Gives the sections rows to show, so that widths are measured with filled tables and a
    // register is present.
    seed_people();
    add_shift("2024-03-04", 1000);
    PayoutService().create_register(employer_a, "ООО Альфа", "2024-03-01", "2024-03-31");
    auto *tab = new ShiftsSettlementsTab;
    // The returned value is kept until the end of the test, and the tab is measured while it
    // lives.
    const auto shown = show_as_maximised_tab(tab, SMALL_AVAILABLE);
    // If the tab's minimum were wider than the space it got, the layout would be squeezed or
    // pushed past the edge before any single control is looked at.
    EXPECT_LE(tab->minimumSizeHint().width(), tab->width());
    auto *sections = widget<QTabWidget>(tab, "sections");
    for (int i = 0; i < sections->count(); ++i) {
        SCOPED_TRACE(sections->tabText(i).toStdString());
        sections->setCurrentIndex(i);
        widget<PayoutRegistersSection>(tab, "payouts_section")->refresh_data();
        // Layouts are worked out through events, so the page must settle after the switch and the
        // refresh. Geometry read earlier could still be that of the previous state.
        settle();
        // The helper returns a list of the controls that are cut, so a failure prints which ones
        // they are, under the page title from the trace.
        EXPECT_EQ(cut_controls(sections->currentWidget()), QStringList());
    }
}

// On a 1366 × 768 screen each list gives most of the tab's height to its table; the
// registers section, with its totals and two rows of actions, shares a smaller part between
// its two tables, and still shows a few registers.
TEST_F(PayrollScreensTest, EveryListGivesMostOfTheHeightToItsTable) {
    seed_people();
    add_shift("2024-03-04", 1000);
    PayoutService().create_register(employer_a, "ООО Альфа", "2024-03-01", "2024-03-31");
    auto *tab = new ShiftsSettlementsTab;
    const auto shown = show_as_maximised_tab(tab, LAPTOP_AVAILABLE);
    auto *sections = widget<QTabWidget>(tab, "sections");
    struct Case {
        const char *section;
        QStringList tables;
        // A percentage of the tab's whole height, not of the section's, so the page bar, filters
        // and buttons count against the table. The register page adds up two tables and needs 40.
        int percent;
    };
    const Case cases[] = {
        {"shifts_section", {"table"}, LIST_TABLE_SHARE_PERCENT},
        {"adjustments_section", {"table"}, LIST_TABLE_SHARE_PERCENT},
        {"debts_section", {"table"}, LIST_TABLE_SHARE_PERCENT},
        {"period_section", {"table"}, LIST_TABLE_SHARE_PERCENT},
        {"payouts_section", {"registers_table", "items_table"}, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.section);
        auto *section = widget<QWidget>(tab, c.section);
        sections->setCurrentWidget(section);
        // A page laid out for the first time gets its height through events, so the tables are
        // measured after those have run.
        settle();
        int height = 0;
        for (const QString &name : c.tables) {
            // The Latin-1 copy is a temporary that lasts until the end of this statement, which is
            // as long as the pointer to it is needed.
            auto *table = widget<QTableWidget>(section, name.toLatin1().constData());
            // This asks for real visibility: a hidden table could still report a height and add to
            // the sum.
            EXPECT_TRUE(table->isVisible()) << name.toStdString();
            height += table->height();
        }
        // Multiplying before dividing keeps the integer result exact to the pixel: at a height of
        // 700, 40 percent is 28000 / 100 = 280, while 40 / 100 alone would be 0.
        EXPECT_GE(height, tab->height() * c.percent / 100) << "of " << tab->height();
    }
    auto *registers = widget<QTableWidget>(tab, "registers_table");
    // The share above is a sum, which a tall items table could reach alone. This sets a minimum
    // for the registers table: its viewport, which leaves out the heading, must hold three rows.
    EXPECT_GE(registers->viewport()->height(), 3 * registers->verticalHeader()->defaultSectionSize());
}

// Needs no database, so it runs without the fixture. It checks the two limits of fitting columns:
// short texts must not leave a gap at the right edge, and a very long text must not push the other
// columns away.
TEST(PayrollListHelpers, FittedColumnsStillFillAShownTable) {
    QTableWidget table(1, 3);
    table.horizontalHeader()->setStretchLastSection(true);
    table.resize(900, 300);
    // The table is shown and its events are handled before fitting, because the viewport has its
    // real width only after it has been laid out.
    table.show();
    QCoreApplication::processEvents();
    for (int column = 0; column < 3; ++column)
        table.setItem(0, column, new QTableWidgetItem(QStringLiteral("Склад")));
    payroll_ui::fit_columns(&table);
    QCoreApplication::processEvents();
    // The three short texts are far narrower than 900 pixels, so this equality holds only if the
    // last section still stretches after the fit.
    EXPECT_EQ(table.horizontalHeader()->length(), table.viewport()->width());
    // Too wide for the table: long texts are cut, none but the last past the limit.
    table.setItem(0, 0, new QTableWidgetItem(QString(400, QLatin1Char('x'))));
    // The 400 letters would take more than one pixel each, so a column sized to its contents would
    // be wider than 400. Staying below that shows that the limit was applied to a column other
    // than the last.
    payroll_ui::fit_columns(&table);
    EXPECT_LT(table.columnWidth(0), 400);
}

}  // namespace
