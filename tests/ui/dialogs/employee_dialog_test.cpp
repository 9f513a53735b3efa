/*
 * Drives the employee card through its public fields and methods as a user would and then compares
 * the card, the message boxes shown and the rows in a sandbox database. Dialogs, file choices,
 * opened addresses and the INN search are replaced by process-wide hooks that a test sets before
 * the step using them and TearDown clears. A card whose data carry an id stores checks of stored
 * values at once; one without an id holds them until persist_verifications() is given an id.
 * Searches run on a worker thread, so those tests turn the event loop until the answer is in.
 */
#include "ui/dialogs/employee_dialog.h"

#include "database/connection.h"
#include "database/init_db.h"
#include "platform/recording_desktop_opener.h"
#include "repositories/employee_repository.h"
#include "repositories/field_settings_repository.h"
#include "repositories/field_verification_repository.h"
#include "repositories/settings_repository.h"
#include "support/database_write_lock.h"
#include "support/test_env.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/assisted_verification_dialog.h"
#include "ui/dialogs/attachment_dialog.h"
#include "ui/dialogs/inn_document_dialog.h"
#include "ui/employee_card_protocol.h"
#include "ui/employee_inn_lookup_worker.h"
#include "ui/message_box.h"
#include "ui/widgets/date_input.h"
#include "ui/widgets/responsive_field_group.h"
#include "ui/window_size.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSemaphore>
#include <QTabWidget>
#include <QUrl>
#include <QTableWidget>
#include <QPointer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// Turns this thread's event loop while it waits, because a worker's answer reaches the card as an
// event and a plain sleep would never deliver it. A condition that already holds returns at once
// without handling events; after `ms` milliseconds the result is false, so callers assert it.
bool wait_until(const std::function<bool()> &condition, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Dates are in storage form, year first. There is no id and no INN: a test adds the id once the
// employee is stored, and the empty INN makes the main button of the INN block start a search.
QVariantMap sample_employee() {
    return {
        {QStringLiteral("last_name"), QStringLiteral("Каримов")},
        {QStringLiteral("first_name"), QStringLiteral("Рустам")},
        {QStringLiteral("middle_name"), QStringLiteral("Алиевич")},
        {QStringLiteral("birth_date"), QStringLiteral("1990-04-12")},
        {QStringLiteral("citizenship"), QStringLiteral("Узбекистан")},
        {QStringLiteral("legal_status"), QStringLiteral("Патент")},
        {QStringLiteral("status"), QStringLiteral("Активный")},
        {QStringLiteral("passport_series"), QStringLiteral("4510")},
        {QStringLiteral("passport_number"), QStringLiteral("1234567")},
        {QStringLiteral("passport_issue_date"), QStringLiteral("2019-03-01")},
        {QStringLiteral("patent_series"), QStringLiteral("77")},
        {QStringLiteral("patent_number"), QStringLiteral("123456789")},
        {QStringLiteral("patent_issue_date"), QStringLiteral("2024-02-01")},
        {QStringLiteral("patent_expiry_date"), QStringLiteral("2025-02-01")},
    };
}

class EmployeeDialogTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        initialize_database();
        opener = std::make_shared<RecordingDesktopOpener>();
        set_desktop_opener_for_tests(opener);
        // Keeps a copy of each box and answers it at once. The lambda holds `this`, so it must be
        // removed before the fixture goes, which TearDown does.
        MessageBox::set_responder_for_tests([this](const MessageBox::Shown &shown) {
            boxes.append(shown);
            return answer_yes ? QMessageBox::Yes : QMessageBox::No;
        });
    }
    void TearDown() override {
        DialogRunner::reset_for_tests();
        MessageBox::reset_for_tests();
        FileDialog::reset_for_tests();
        // An empty function takes out the search a test has put in, whose captured variables would
        // not outlive that test.
        set_employee_inn_lookup_operation({});
        set_desktop_opener_for_tests(nullptr);
        SandboxTest::TearDown();
    }

    // Returns the new row's id but leaves the caller's map untouched. Tests insert the id
    // themselves before they hand the map to a card, which would otherwise treat the employee as
    // new.
    qint64 stored_employee(const QVariantMap &data = sample_employee()) { return EmployeeRepository().create(data); }
    // Reads the row again from the database on each call, so it shows what was stored and not what
    // a card holds. Empty when there is no such row.
    std::optional<QVariantMap> record(qint64 id) { return EmployeeRepository().get_by_id(id); }
    // A file of the given name and content in the sandbox, as a user would pick it.
    QString sandbox_file(const QString &name, const QByteArray &content) {
        const QString path = sandbox() + QLatin1Char('/') + name;
        QFile file(path);
        // The check that all bytes were taken is part of the expectation; the file is flushed and
        // closed when `file` leaves the function, before the caller uses the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size()) << path.toStdString();
        return path;
    }

    static QLineEdit *line(EmployeeDialog &card, const char *key) {
        // Gives null when the key's input is not a line edit, such as a combo box or a check box.
        // The date fields are line edits too and take the shown form, 12.04.1990.
        return qobject_cast<QLineEdit *>(card.input(QString::fromLatin1(key)));
    }
    QStringList box_texts() const {
        QStringList texts;
        for (const MessageBox::Shown &shown : boxes)
            texts.append(shown.text);
        return texts;
    }

    std::shared_ptr<RecordingDesktopOpener> opener;
    // The test's own list in order of appearance. Tests clear it between steps so that indexes and
    // counts refer to the latest step alone.
    QList<MessageBox::Shown> boxes;
    // Looked up when a box appears, so setting it to false in a test affects the boxes that
    // follow.
    bool answer_yes = true;
};

TEST_F(EmployeeDialogTest, TabsFieldsAndObjectNamesFollowTheForm) {
    EmployeeDialog card;
    EXPECT_EQ(card.windowTitle(), QStringLiteral("Работник"));
    // Within the screen, so that the Save button stays reachable on a laptop.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The wanted size goes through the same size_within() as in the card, so the test also holds
    // on a screen smaller than 1040 × 820.
    EXPECT_EQ(card.size(), size_within(QSize(1040, 820), area));
    EXPECT_EQ(card.minimumSize(), size_within(QSize(820, 680), area));
    EXPECT_LE(card.height(), area.height());
    QStringList tabs;
    for (int i = 0; i < card.tab_widget->count(); ++i)
        tabs.append(card.tab_widget->tabText(i));
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("Основное"), QStringLiteral("Документы"), QStringLiteral("Адреса и учет"),
                                 QStringLiteral("Вложения"), QStringLiteral("История")}));
    int fields = 0;
    // Walks the card's own field description instead of a second list: each described field must
    // have an input under its key, an object name equal to that key and a caption with the
    // described text.
    for (const auto *groups : {&EmployeeDialog::main_tab_groups(), &EmployeeDialog::documents_tab_groups(),
                               &EmployeeDialog::addresses_tab_groups()}) {
        for (const EmployeeDialog::GroupSpec &group : *groups) {
            ASSERT_NE(card.field_group(group.title), nullptr) << group.title.toStdString();
            for (const EmployeeDialog::FieldSpec &field : group.fields) {
                ++fields;
                QWidget *input = card.input(field.key);
                ASSERT_NE(input, nullptr) << field.key.toStdString();
                EXPECT_EQ(input->objectName(), field.key);
                auto *caption = card.field_row(field.key)->findChild<QLabel *>();
                EXPECT_EQ(caption->text(), field.label);
            }
        }
    }
    // Fixed numbers, so a field that is added or lost has to be noticed here. get_data() hands
    // back two entries more than the form has inputs.
    EXPECT_EQ(fields, 63);
    EXPECT_EQ(card.get_data().size(), 65);
    // A new card: "Активный" status, empty legal basis.
    EXPECT_EQ(qobject_cast<QComboBox *>(card.input(QStringLiteral("status")))->currentText(), QStringLiteral("Активный"));
    EXPECT_EQ(qobject_cast<QComboBox *>(card.input(QStringLiteral("legal_status")))->currentText(), QString());
    EXPECT_TRUE(qobject_cast<QLineEdit *>(card.input(QStringLiteral("patent_full")))->isReadOnly());

    // The default status belongs to new cards only. A stored employee whose status is blank must
    // open with it blank, or merely saving the card would change the record.
    QVariantMap blank_status = sample_employee();
    blank_status.insert(QStringLiteral("id"), stored_employee());
    blank_status.insert(QStringLiteral("status"), QString());
    EmployeeDialog stored(nullptr, blank_status);
    EXPECT_EQ(qobject_cast<QComboBox *>(stored.input(QStringLiteral("status")))->currentText(), QString());
}

TEST_F(EmployeeDialogTest, ColumnRuleSwitchesAtNineHundredSixtyPixels) {
    EmployeeDialog card;
    card.show();
    ResponsiveFieldGroup *passport = card.field_group(QStringLiteral("Паспорт"));
    // Finds a field by its row widget and returns its grid row, column and column span, so {2, 0,
    // 2} is the third line across both columns.
    auto position = [&](const char *field) {
        const int index = passport->grid()->indexOf(card.field_row(QString::fromLatin1(field)));
        int row = -1, column = -1, row_span = 0, column_span = 0;
        passport->grid()->getItemPosition(index, &row, &column, &row_span, &column_span);
        return QList<int>{row, column, column_span};
    };
    card.resize(960, 820);
    for (ResponsiveFieldGroup *group : card.field_groups())
        EXPECT_EQ(group->column_count(), 2);
    EXPECT_EQ(position("passport_series"), (QList<int>{0, 0, 1}));
    EXPECT_EQ(position("passport_number"), (QList<int>{0, 1, 1}));
    EXPECT_EQ(position("passport_expiry_date"), (QList<int>{1, 1, 1}));
    EXPECT_EQ(position("passport_issued_by"), (QList<int>{2, 0, 2}));
    EXPECT_EQ(position("passport_full"), (QList<int>{3, 0, 2}));
    card.resize(959, 820);
    for (ResponsiveFieldGroup *group : card.field_groups())
        EXPECT_EQ(group->column_count(), 1);
    EXPECT_EQ(position("passport_number"), (QList<int>{1, 0, 1}));
    EXPECT_EQ(position("passport_full"), (QList<int>{5, 0, 1}));
}

TEST_F(EmployeeDialogTest, AcceptanceRefusesMissingNamesAndBadDatesAndKeepsTheCardOpen) {
    struct Case {
        const char *name;
        QString last_name;
        QString first_name;
        const char *date_field;
        QString date_text;
        QString message;
    };
    // A first name of two blanks counts as missing and is listed together with the surname. The
    // date cases have both names filled, so the message is about the date: 12.05 lacks a year, and
    // 31.02.1990 is complete but no real day.
    const Case cases[] = {
        {"no names", QString(), QStringLiteral("  "), nullptr, QString(),
         QStringLiteral("Заполните обязательные поля:\n- Фамилия\n- Имя")},
        {"half-typed date", QStringLiteral("Иванов"), QStringLiteral("Иван"), "patent_expiry_date",
         QStringLiteral("12.05"),
         QStringLiteral("Поле «Срок патента» должно содержать корректную дату в формате ДД.ММ.ГГГГ.")},
        {"31 February", QStringLiteral("Иванов"), QStringLiteral("Иван"), "birth_date", QStringLiteral("31.02.1990"),
         QStringLiteral("Поле «Дата рождения» должно содержать корректную дату в формате ДД.ММ.ГГГГ.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        EmployeeDialog card;
        line(card, "last_name")->setText(c.last_name);
        line(card, "first_name")->setText(c.first_name);
        // Null means that the case types no date and all date fields stay empty, which is allowed.
        if (c.date_field)
            line(card, c.date_field)->setText(c.date_text);
        card.accept();
        // A refused accept() leaves the result unset instead of closing the card, and shows one
        // box, not one for each problem.
        EXPECT_NE(card.result(), QDialog::Accepted);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes.at(0).title, QStringLiteral("Работник"));
        EXPECT_EQ(boxes.at(0).text, c.message);
        // What was typed is still there after the refusal; get_data() hands names back without
        // surrounding blanks, hence the trimmed comparison.
        EXPECT_EQ(card.get_data().value(QStringLiteral("last_name")).toString(), c.last_name.trimmed());
    }
}

TEST_F(EmployeeDialogTest, DatesAreHandedBackInStorageFormWhileComposedTextsKeepTheShownForm) {
    EmployeeDialog card;
    line(card, "last_name")->setText(QStringLiteral("Иванов"));
    line(card, "first_name")->setText(QStringLiteral("Иван"));
    line(card, "patent_series")->setText(QStringLiteral("77"));
    line(card, "patent_number")->setText(QStringLiteral("123"));
    line(card, "patent_issue_date")->setText(QStringLiteral("01.02.2024"));
    line(card, "patent_expiry_date")->setText(QStringLiteral("01.02.2025"));
    // The composed text is built from its parts as they are typed and is kept here to compare it
    // after the acceptance.
    const QString shown = line(card, "patent_full")->text();
    EXPECT_EQ(shown, QStringLiteral("77 123, выдан 01.02.2024, действует до 01.02.2025"));
    // Until the card is accepted, get_data() gives dates as shown. Accepting turns 01.02.2024 into
    // 2024-02-01, so code that stores the data has to read them after accept().
    EXPECT_EQ(card.get_data().value(QStringLiteral("patent_issue_date")).toString(), QStringLiteral("01.02.2024"));
    card.accept();
    ASSERT_EQ(card.result(), QDialog::Accepted);
    const QVariantMap data = card.get_data();
    EXPECT_EQ(data.value(QStringLiteral("patent_issue_date")).toString(), QStringLiteral("2024-02-01"));
    EXPECT_EQ(data.value(QStringLiteral("patent_expiry_date")).toString(), QStringLiteral("2025-02-01"));
    // The composed text is meant for reading and printing, so its dates keep the dotted form
    // although the separate date fields have changed.
    EXPECT_EQ(data.value(QStringLiteral("patent_full")).toString(), shown);
    // A date left empty is valid and stays an empty text.
    EXPECT_EQ(data.value(QStringLiteral("birth_date")).toString(), QString());
}

TEST_F(EmployeeDialogTest, IndefiniteResidencePermitEmptiesAndDisablesItsExpiry) {
    EmployeeDialog card;
    line(card, "vnzh_number")->setText(QStringLiteral("82 0001"));
    // Typed before the box is ticked, so the test shows that an existing date is emptied and not
    // just that a new one is kept out.
    line(card, "vnzh_expiry_date")->setText(QStringLiteral("01.01.2030"));
    qobject_cast<QCheckBox *>(card.input(QStringLiteral("vnzh_is_indefinite")))->setChecked(true);
    EXPECT_FALSE(card.input(QStringLiteral("vnzh_expiry_date"))->isEnabled());
    EXPECT_EQ(line(card, "vnzh_full")->text(), QStringLiteral("82 0001, бессрочно"));
    const QVariantMap data = card.get_data();
    // The tick is handed back as the number 1.
    EXPECT_EQ(data.value(QStringLiteral("vnzh_is_indefinite")).toInt(), 1);
    EXPECT_EQ(data.value(QStringLiteral("vnzh_expiry_date")).toString(), QString());
    // Unticking makes the date available for typing again; whether the old date comes back is not
    // tested.
    qobject_cast<QCheckBox *>(card.input(QStringLiteral("vnzh_is_indefinite")))->setChecked(false);
    EXPECT_TRUE(card.input(QStringLiteral("vnzh_expiry_date"))->isEnabled());
}

TEST_F(EmployeeDialogTest, OneLineAddressOfAnOlderRecordSurvivesButAnEmptiedComposedAddressDoesNotReturn) {
    QVariantMap older = sample_employee();
    // This record has the address as one line and none of its parts, so there is nothing to
    // compose the full text from.
    older.insert(QStringLiteral("migration_registration_address"), QStringLiteral("г. Москва, ул. Ленина, д. 1"));
    older.insert(QStringLiteral("id"), stored_employee(older));
    {
        EmployeeDialog card(nullptr, older);
        EXPECT_EQ(line(card, "migration_address_full")->text(), QStringLiteral("г. Москва, ул. Ленина, д. 1"));
        EXPECT_EQ(card.get_data().value(QStringLiteral("migration_registration_address")).toString(),
                  QStringLiteral("г. Москва, ул. Ленина, д. 1"));
        // The first part typed takes over from the old line completely, and with all parts empty
        // again the old line returns, so a slip of the keyboard cannot lose it.
        line(card, "migration_city")->setText(QStringLiteral("Казань"));
        EXPECT_EQ(line(card, "migration_address_full")->text(), QStringLiteral("Казань"));
        line(card, "migration_city")->clear();
        EXPECT_EQ(line(card, "migration_address_full")->text(), QStringLiteral("г. Москва, ул. Ленина, д. 1"));
    }
    // Here the parts are stored and the one-line address equals the text composed from them. It is
    // no independent value, so once the parts are emptied it must not come back, or the user could
    // never delete an address.
    QVariantMap composed = sample_employee();
    composed.insert(QStringLiteral("residence_city"), QStringLiteral("Тверь"));
    composed.insert(QStringLiteral("residence_house"), QStringLiteral("5"));
    composed.insert(QStringLiteral("residence_address_full"), QStringLiteral("Тверь, д. 5"));
    composed.insert(QStringLiteral("residence_address"), QStringLiteral("Тверь, д. 5"));
    composed.insert(QStringLiteral("id"), stored_employee(composed));
    EmployeeDialog card(nullptr, composed);
    EXPECT_EQ(line(card, "residence_address_full")->text(), QStringLiteral("Тверь, д. 5"));
    line(card, "residence_city")->clear();
    line(card, "residence_house")->clear();
    EXPECT_EQ(line(card, "residence_address_full")->text(), QString());
    EXPECT_EQ(card.get_data().value(QStringLiteral("residence_address")).toString(), QString());
}

TEST_F(EmployeeDialogTest, FieldSettingsHideAndLockRowsAndHiddenValuesAreStillHandedBack) {
    // Saved before the card is built, so that the card finds these settings when it sets up its
    // rows.
    FieldSettingsRepository().save_employee_field_settings({
        {{QStringLiteral("field_name"), QStringLiteral("citizenship")}, {QStringLiteral("is_visible"), 0}},
        {{QStringLiteral("field_name"), QStringLiteral("snils")}, {QStringLiteral("is_visible"), 0}},
        {{QStringLiteral("field_name"), QStringLiteral("inn")}, {QStringLiteral("is_visible"), 0}},
        {{QStringLiteral("field_name"), QStringLiteral("phone")}, {QStringLiteral("is_visible"), 0}},
        {{QStringLiteral("field_name"), QStringLiteral("middle_name")}, {QStringLiteral("is_read_only"), 1},
         {QStringLiteral("is_required"), 1}},
        {{QStringLiteral("field_name"), QStringLiteral("status")}, {QStringLiteral("is_read_only"), 1}},
    });
    QVariantMap employee = sample_employee();
    employee.insert(QStringLiteral("snils"), QStringLiteral("112-233-445 95"));
    employee.insert(QStringLiteral("id"), stored_employee(employee));
    EmployeeDialog card(nullptr, employee);
    EXPECT_TRUE(card.field_row(QStringLiteral("citizenship"))->isHidden());
    // A group is hidden together with its last visible field: without the phone the contacts have
    // nothing to show, while the main group only loses the citizenship row.
    EXPECT_TRUE(card.field_group(QStringLiteral("Контакты"))->isHidden());
    EXPECT_FALSE(card.field_group(QStringLiteral("Основные сведения"))->isHidden());
    // A line edit is locked by making it read-only, which still lets its text be copied. A combo
    // box has no such state, so the status is locked by disabling it.
    EXPECT_TRUE(line(card, "middle_name")->isReadOnly());
    EXPECT_EQ(card.field_row(QStringLiteral("middle_name"))->toolTip(), QStringLiteral("Обязательное поле"));
    EXPECT_FALSE(card.input(QStringLiteral("status"))->isEnabled());
    card.accept();
    ASSERT_EQ(card.result(), QDialog::Accepted);
    // Hidden fields must be part of the data, since saving without them would wipe values that the
    // user could not see.
    EXPECT_EQ(card.get_data().value(QStringLiteral("citizenship")).toString(), QStringLiteral("Узбекистан"));
    EXPECT_EQ(card.get_data().value(QStringLiteral("snils")).toString(), QStringLiteral("112-233-445 95"));
}

TEST_F(EmployeeDialogTest, SavedEmployeeStoresAnAssistedRklCheckAtOnceAndShowsItInRed) {
    QVariantMap employee = sample_employee();
    const qint64 id = stored_employee(employee);
    employee.insert(QStringLiteral("id"), id);
    // Plays the user inside the dialog opened by the check. A failed ASSERT only leaves this
    // lambda, and the stored result missing further down then fails the test.
    DialogRunner::set_responder_for_tests([](QDialog &dialog) {
        auto *assisted = qobject_cast<AssistedVerificationDialog *>(&dialog);
        ASSERT_NE(assisted, nullptr);
        ASSERT_NE(assisted->choice_combo, nullptr);
        assisted->choice_combo->setCurrentText(QStringLiteral("Найден в РКЛ"));
        dialog.accept();
    });
    EmployeeDialog card(nullptr, employee);
    EXPECT_EQ(card.rkl_block.main_button->text(), QStringLiteral("Проверить РКЛ"));
    // The card is never accepted in this test: for an employee with an id the result has to be in
    // the database as soon as this call returns.
    card.open_rkl_assisted_check();
    const CurrentVerificationMap stored = FieldVerificationRepository().get_current_map_for_employee(id);
    ASSERT_TRUE(stored.contains(QStringLiteral("rkl_check")));
    // This status says that the check was carried out, not that its outcome was good. That the
    // person was found in the register shows only in the red colour of the status label below.
    EXPECT_EQ(stored.value(QStringLiteral("rkl_check")).value(QStringLiteral("verification_status")).toString(),
              QStringLiteral("подтверждено"));
    EXPECT_TRUE(card.pending_results().isEmpty());
    EXPECT_EQ(card.rkl_block.main_button->text(), QStringLiteral("Обновить проверку"));
    EXPECT_TRUE(card.rkl_block.status_label->styleSheet().contains(QStringLiteral("#c62828")));
    // The history is refilled after a check as well, without opening the card anew.
    EXPECT_EQ(card.history_table->rowCount(), 1);
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last().kind, MessageBox::Kind::Information);
}

TEST_F(EmployeeDialogTest, NewEmployeeHoldsResultsUntilPersistAndDropsThoseWhoseValueChanged) {
    DialogRunner::set_responder_for_tests([](QDialog &dialog) {
        auto *assisted = qobject_cast<AssistedVerificationDialog *>(&dialog);
        ASSERT_NE(assisted, nullptr);
        // Entry 0 is the prompt to choose a result, so 1 is the first real choice.
        assisted->choice_combo->setCurrentIndex(1);
        dialog.accept();
    });
    const QVariantMap sample = sample_employee();
    EmployeeDialog card;
    for (const char *key : {"last_name", "first_name", "birth_date", "passport_series", "passport_number",
                            "patent_series", "patent_number"}) {
        const QString field = QString::fromLatin1(key);
        QString value = sample.value(field).toString();
        // The sample has the storage form, while the input takes what a user would type, so the
        // birth date is replaced by its shown form.
        if (field == QStringLiteral("birth_date"))
            value = QStringLiteral("12.04.1990");
        line(card, key)->setText(value);
    }
    card.open_rkl_assisted_check();
    card.open_patent_assisted_check();
    // With no employee to attach them to, both results wait in the card, one for each checked
    // field.
    ASSERT_EQ(card.pending_results().size(), 2);
    EXPECT_EQ(card.attachments_info_label->text(),
              QStringLiteral("Вложения можно добавить после первого сохранения карточки работника."));
    // Attaching a document and making the packet both need a stored employee, so their buttons
    // stay off until there is an id.
    EXPECT_FALSE(card.attach_inn_document_button->isEnabled());
    EXPECT_FALSE(card.packet_button->isEnabled());
    // Changed after both checks were made. The register check was made for the old surname and no
    // longer applies, while the patent check rests on values that are still the same.
    line(card, "last_name")->setText(QStringLiteral("Каримова"));
    card.accept();
    ASSERT_EQ(card.result(), QDialog::Accepted);
    // The row is created by the caller; the card only learns its id through
    // persist_verifications(). The order is accept, create, persist.
    const qint64 id = EmployeeRepository().create(card.get_data());
    // An id of 0 stands for no employee: nothing is stored and both results go on waiting, so the
    // call can be repeated.
    card.persist_verifications(0, card.get_data());
    EXPECT_EQ(card.pending_results().size(), 2);
    // With a real id the patent result is stored, the register result is dropped because its
    // surname differs, and the waiting list ends up empty in both cases.
    card.persist_verifications(id, card.get_data());
    const CurrentVerificationMap stored = FieldVerificationRepository().get_current_map_for_employee(id);
    EXPECT_TRUE(stored.contains(QStringLiteral("patent_number")));
    EXPECT_FALSE(stored.contains(QStringLiteral("rkl_check")));
    EXPECT_TRUE(card.pending_results().isEmpty());
    // From here on the card works as that of a stored employee, which also turns on the buttons
    // that were off before.
    EXPECT_EQ(card.employee_id(), id);
    EXPECT_TRUE(card.packet_button->isEnabled());
}

TEST_F(EmployeeDialogTest, LocalInnCheckAndTheDisabledRklRoute) {
    QVariantMap employee = sample_employee();
    employee.insert(QStringLiteral("inn"), QStringLiteral("500100732259"));
    const qint64 id = stored_employee(employee);
    employee.insert(QStringLiteral("id"), id);
    {
        EmployeeDialog card(nullptr, employee);
        // The caption follows the state of the field: filled but unchecked offers a check, checked
        // offers a renewal, and empty offers a search.
        EXPECT_EQ(card.inn_block.main_button->text(), QStringLiteral("Проверить ИНН"));
        // This check is made locally and is finished when the call returns, so the database can be
        // read straight away.
        card.run_field_check(QStringLiteral("inn"));
        EXPECT_TRUE(FieldVerificationRepository().get_current_map_for_employee(id).contains(QStringLiteral("inn")));
        EXPECT_EQ(card.inn_block.main_button->text(), QStringLiteral("Обновить проверку"));
        line(card, "inn")->clear();
        EXPECT_EQ(card.inn_block.main_button->text(), QStringLiteral("Найти ИНН"));
    }
    // Changed before the second card is built, so that card works with the assisted route switched
    // off.
    SettingsRepository().set_value(QStringLiteral("provider_assisted_fallback_enabled"), QStringLiteral("0"));
    boxes.clear();
    EmployeeDialog card(nullptr, employee);
    card.open_rkl_assisted_check();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).title, QStringLiteral("Проверка РКЛ"));
    EXPECT_EQ(boxes.at(0).text, QStringLiteral("Ассистированная проверка РКЛ отключена в настройках. В этом режиме "
                                               "автоматический запуск проверки недоступен."));
    // The user gets an explanation only; the assisted dialog must not have opened behind it.
    EXPECT_TRUE(DialogRunner::shown_for_tests().isEmpty());
}

TEST_F(EmployeeDialogTest, InnSearchNamesTheMissingDataAndSendsNothing) {
    // Atomic, because a search that did start would call the operation from the worker's thread.
    std::atomic<int> calls{0};
    set_employee_inn_lookup_operation([&calls](const QVariantMap &, const QVariantMap &, const QString &) {
        ++calls;
        return ProviderResult{};
    });
    EmployeeDialog card;
    line(card, "last_name")->setText(QStringLiteral("Иванов"));
    line(card, "first_name")->setText(QStringLiteral("Иван"));
    // Passport number without series, and no birth date: the message has to name exactly these two
    // gaps and none of the filled fields.
    line(card, "passport_number")->setText(QStringLiteral("123"));
    card.inn_block.main_button->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).title, QStringLiteral("Поиск ИНН"));
    EXPECT_EQ(boxes.at(0).text, QStringLiteral("Для поиска ИНН заполните поля:\n- Дата рождения\n- Серия паспорта"));
    // The gaps are found before a worker is started, so nothing is running and the operation was
    // not called.
    EXPECT_FALSE(card.inn_lookup_running());
    EXPECT_EQ(calls.load(), 0);
}

// Passports carry letter series: a series of letters is filled, and the search sends it.
TEST_F(EmployeeDialogTest, InnSearchSendsALetterPassportSeries) {
    std::atomic<int> calls{0};
    QVariantMap sent;
    // The operation writes `sent` on the worker's thread and the test reads it on its own, so both
    // sides take this lock.
    QMutex sent_lock;
    set_employee_inn_lookup_operation(
        [&](const QVariantMap &values, const QVariantMap &, const QString &) {
            {
                QMutexLocker lock(&sent_lock);
                sent = values;
            }
            ++calls;
            ProviderResult result;
            // An answer without a number, so the card shows the text from the server and does not
            // ask to insert anything.
            result.lookup_action = QStringLiteral("validation_error");
            result.result_text = QStringLiteral("Сервер не нашёл ИНН.");
            return result;
        });
    EmployeeDialog card;
    line(card, "last_name")->setText(QStringLiteral("Иванов"));
    line(card, "first_name")->setText(QStringLiteral("Иван"));
    line(card, "birth_date")->setText(QStringLiteral("12.04.1990"));
    line(card, "passport_series")->setText(QStringLiteral("AB"));
    line(card, "passport_number")->setText(QStringLiteral("123456"));
    card.inn_block.main_button->click();
    // The box appears only once the worker's answer has been delivered by the event loop, at which
    // point `calls` and `sent` are filled.
    ASSERT_TRUE(wait_until([&] { return !boxes.isEmpty(); }));
    EXPECT_EQ(calls.load(), 1);
    {
        QMutexLocker lock(&sent_lock);
        EXPECT_EQ(sent.value(QStringLiteral("passport_series")).toString(), QStringLiteral("AB"));
    }
    EXPECT_EQ(box_texts(), QStringList{QStringLiteral("Сервер не нашёл ИНН.")});
    // The operation refers to local variables of this test, so the worker has to be finished
    // before they go out of scope.
    ASSERT_TRUE(wait_until([&] { return !card.inn_lookup_running(); }));
}

TEST_F(EmployeeDialogTest, ServerInnNeedsConsentAndADeclineLeavesNothingHeld) {
    // A complete, live success with a suggested value: everything needed for storing is there, so
    // only the user's answer decides what happens.
    set_employee_inn_lookup_operation([](const QVariantMap &, const QVariantMap &, const QString &) {
        ProviderResult result;
        result.success = true;
        result.is_live = true;
        result.status = QStringLiteral("подтверждено");
        result.field_name = QStringLiteral("inn");
        result.field_value = QStringLiteral("500100732259");
        result.normalized_value = QStringLiteral("500100732259");
        result.suggested_field_updates = {{QStringLiteral("inn"), QStringLiteral("500100732259")}};
        result.result_text = QStringLiteral("ИНН найден.");
        return result;
    });
    QVariantMap employee = sample_employee();
    const qint64 id = stored_employee(employee);
    employee.insert(QStringLiteral("id"), id);
    // Answers the question about inserting the number with No; the sample has no INN, so the click
    // below starts a search.
    answer_yes = false;
    EmployeeDialog card(nullptr, employee);
    card.inn_block.main_button->click();
    // Checked before the event loop turns again. The answer cannot have been delivered yet, so the
    // card is bound to be in its waiting state.
    EXPECT_FALSE(card.inn_block.main_button->isEnabled());
    EXPECT_EQ(card.inn_block.status_label->text(), QStringLiteral("Статус: запрос отправлен на сервер"));
    // Two boxes belong to a refusal: the question, then the notice that the result was not kept.
    ASSERT_TRUE(wait_until([&] { return boxes.size() >= 2; }));
    EXPECT_EQ(boxes.at(0).text, QStringLiteral("Найден ИНН: 500100732259.\nВставить его в поле ИНН?"));
    EXPECT_EQ(boxes.at(1).text,
              QStringLiteral("Найденный ИНН не был вставлен в поле, поэтому результат не сохранен как текущий."));
    EXPECT_TRUE(card.inn_block.main_button->isEnabled());
    // A declined number must leave no trace: it is neither waiting for the next save nor stored as
    // a check.
    EXPECT_TRUE(card.pending_results().isEmpty());
    EXPECT_TRUE(FieldVerificationRepository().get_current_map_for_employee(id).isEmpty());
    ASSERT_TRUE(wait_until([&] { return !card.inn_lookup_running(); }));
}

TEST_F(EmployeeDialogTest, AnInnSearchRefusedByTheProgramSaysWhyUnderTheFirstLine) {
    // The program's own search: an employee's data never go over plain http to another machine.
    SettingsRepository().set_value(QStringLiteral("server_base_url"), QStringLiteral("http://kadrion.invalid"));
    SettingsRepository().set_value(QStringLiteral("provider_assisted_fallback_enabled"), QStringLiteral("0"));
    EmployeeDialog card(nullptr, sample_employee());
    // No replacement operation is set in this test, so the call goes through the program's real
    // search and its rules for addresses.
    card.start_inn_lookup();
    ASSERT_TRUE(wait_until([&] { return !boxes.isEmpty(); }));
    EXPECT_EQ(boxes.at(0).title, QStringLiteral("Поиск ИНН"));
    // The first line says what failed in general and the second gives the reason, so the user
    // learns that the address in the settings is at fault.
    EXPECT_EQ(boxes.at(0).text, QStringLiteral("Не удалось получить ответ от серверного поиска ИНН работника.\n"
                                               "Адрес без защищенного соединения не допускается."));
    ASSERT_TRUE(wait_until([&] { return !card.inn_lookup_running(); }));
}

TEST_F(EmployeeDialogTest, ClosingTheCardDuringASlowInnSearchDropsTheLateAnswer) {
    // Shared and captured by value, because the worker can still be inside the operation after the
    // card is gone; both objects live until the last holder lets go.
    auto release = std::make_shared<QSemaphore>();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    set_employee_inn_lookup_operation([release, answered](const QVariantMap &, const QVariantMap &, const QString &) {
        // Holds the answer back until the test releases it, which makes sure that the card is
        // closed while the search is still running.
        release->acquire();
        ProviderResult result;
        result.success = true;
        result.is_live = true;
        result.status = QStringLiteral("подтверждено");
        result.suggested_field_updates = {{QStringLiteral("inn"), QStringLiteral("500100732259")}};
        answered->store(true);
        return result;
    });
    QVariantMap employee = sample_employee();
    const qint64 id = stored_employee(employee);
    employee.insert(QStringLiteral("id"), id);
    // Becomes null by itself when the worker is destroyed, so the test can see the end of an
    // object it does not own.
    QPointer<QObject> worker;
    {
        auto card = std::make_unique<EmployeeDialog>(nullptr, employee);
        card->start_inn_lookup();
        worker = card->inn_lookup_worker();
        ASSERT_FALSE(worker.isNull());
        ASSERT_TRUE(card->inn_lookup_running());
        // The card is rejected and then destroyed at the end of this block, with the worker still
        // waiting. Neither step may wait for the search to end.
        card->reject();
    }
    release->release();
    ASSERT_TRUE(wait_until([&] { return answered->load(); }));
    ASSERT_TRUE(wait_until([&] {
        // A plain processEvents() call may leave deleteLater() requests unhandled when no event
        // loop is running around it, so they are sent explicitly; otherwise the worker might never
        // be seen to go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return worker.isNull();
    }));
    // One more round gives a late answer the chance to show a box, so that the empty list below
    // means something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(FieldVerificationRepository().get_current_map_for_employee(id).isEmpty());
}

TEST_F(EmployeeDialogTest, CardProtocolStoresTheEmployeeAndKeepsTheCardOpenWhenStoringFails) {
    int refreshes = 0;
    // Acts on the card while run_employee_card() has it open. It serves both runs below, so the
    // second one types the same data and differs only in what the database does.
    DialogRunner::set_responder_for_tests([](QDialog &dialog) {
        auto *card = qobject_cast<EmployeeDialog *>(&dialog);
        ASSERT_NE(card, nullptr);
        qobject_cast<QLineEdit *>(card->input(QStringLiteral("last_name")))->setText(QStringLiteral("Петров"));
        qobject_cast<QLineEdit *>(card->input(QStringLiteral("first_name")))->setText(QStringLiteral("Пётр"));
        qobject_cast<QLineEdit *>(card->input(QStringLiteral("birth_date")))->setText(QStringLiteral("01.02.1991"));
        card->save_button->click();
    });
    QWidget opener;
    // No employee is passed, so this opens a new card; the last entry is called to refresh the
    // caller's list after storing.
    const EmployeeCardOutcome outcome = run_employee_card(
        &opener, {std::nullopt, QString(), QStringLiteral("Работники"),
                  QStringLiteral("Работник сохранен, но статус проверки не удалось записать."), [&] { ++refreshes; }});
    ASSERT_TRUE(outcome.accepted);
    const std::optional<QVariantMap> stored = record(outcome.employee_id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value(QStringLiteral("last_name")).toString(), QStringLiteral("Петров"));
    // Typed as 01.02.1991 and stored year first, so the conversion on acceptance took place before
    // the row was written.
    EXPECT_EQ(stored->value(QStringLiteral("birth_date")).toString(), QStringLiteral("1991-02-01"));
    EXPECT_EQ(refreshes, 1);

    // The database refuses the write: the card stays open with a warning, nothing is stored.
    get_connection().exec_script(QStringLiteral(
        "CREATE TRIGGER refuse_employees BEFORE INSERT ON employees BEGIN SELECT RAISE(ABORT, 'database is locked'); END;"));
    boxes.clear();
    // Save is clicked again, but now the insert fails. The card must not close, since the typed
    // data exist nowhere else.
    const EmployeeCardOutcome refused = run_employee_card(
        &opener, {std::nullopt, QString(), QStringLiteral("Работники"), QStringLiteral("x"), [&] { ++refreshes; }});
    EXPECT_FALSE(refused.accepted);
    ASSERT_FALSE(DialogRunner::shown_for_tests().isEmpty());
    // The runner notes that the dialog was still open when the responder returned, which is how a
    // card kept open shows in a test.
    EXPECT_TRUE(DialogRunner::shown_for_tests().last().left_open);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.at(0).text.startsWith(QStringLiteral("Не удалось сохранить работника.\n")));
    // Still the one refresh and the one row of the first run: a failed save neither refreshes the
    // caller's list nor leaves half a record.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(EmployeeRepository().get_all().size(), 1);
}

// A check made while the card is open is judged by the stored employee, not by the card's
// unsaved data: a wrong INN typed and checked, typed back, then Cancel, leaves the confirmed
// check current, and the error for the wrong INN only waited in the card.
TEST_F(EmployeeDialogTest, CheckOfAnUnsavedValueWaitsForTheCardAndCancelKeepsTheStoredCheck) {
    const QString inn = QStringLiteral("500100732259");
    QVariantMap employee = sample_employee();
    employee.insert(QStringLiteral("inn"), inn);
    const qint64 id = stored_employee(employee);
    employee.insert(QStringLiteral("id"), id);
    // Reads the database on each call, so it can be used before and after the card was open.
    const auto current_inn_check = [id] {
        return FieldVerificationRepository().get_current_map_for_employee(id).value(QStringLiteral("inn"));
    };
    {
        EmployeeDialog card(nullptr, employee);
        // The INN in the card equals the stored one, so this check is stored at once and becomes
        // the confirmed state that the rest of the test must not disturb.
        card.run_field_check(QStringLiteral("inn"));
    }
    ASSERT_EQ(current_inn_check().value(QStringLiteral("verification_status")).toString(),
              QStringLiteral("подтверждено"));

    bool waited = false;
    DialogRunner::set_responder_for_tests([&](QDialog &dialog) {
        auto *card = qobject_cast<EmployeeDialog *>(&dialog);
        ASSERT_NE(card, nullptr);
        // Differs from the right number in the last digit only. That is a check digit of the INN,
        // so the local check has to find an error.
        line(*card, "inn")->setText(QStringLiteral("500100732250"));
        card->run_field_check(QStringLiteral("inn"));
        // Read while the card is open, because the waiting results go with it when it closes.
        waited = card->pending_results().contains(QStringLiteral("inn"));
        line(*card, "inn")->setText(inn);
        // Typing the number back does not store the waiting error, and Cancel discards it together
        // with the card.
        card->cancel_button->click();
    });
    QWidget opener;
    const EmployeeCardOutcome outcome =
        run_employee_card(&opener, {employee, QString(), QStringLiteral("Работники"), QStringLiteral("x"), {}});
    EXPECT_FALSE(outcome.accepted);
    EXPECT_TRUE(waited);
    const QVariantMap check = current_inn_check();
    EXPECT_EQ(check.value(QStringLiteral("field_value")).toString(), inn);
    EXPECT_EQ(check.value(QStringLiteral("verification_status")).toString(), QStringLiteral("подтверждено"));
    // Nothing was written for the wrong INN, not even as history.
    EXPECT_EQ(get_connection()
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM field_verifications WHERE employee_id = ?"), {id})
                  .toLongLong(),
              1);
}

TEST_F(EmployeeDialogTest, InitialActionRunsOverTheShownCard) {
    QVariantMap employee = sample_employee();
    const qint64 id = stored_employee(employee);
    employee.insert(QStringLiteral("id"), id);
    // Records the order in which the runner hands over dialogs, which is what shows when the
    // action ran.
    QStringList seen;
    DialogRunner::set_responder_for_tests([&seen](QDialog &dialog) {
        seen.append(QString::fromLatin1(dialog.metaObject()->className()));
        // The action's dialog is accepted with a real choice; the early return keeps it away from
        // the rejection meant for the card.
        if (auto *assisted = qobject_cast<AssistedVerificationDialog *>(&dialog)) {
            assisted->choice_combo->setCurrentIndex(1);
            dialog.accept();
            return;
        }
        dialog.reject();
    });
    QWidget opener;
    const EmployeeCardOutcome outcome =
        run_employee_card(&opener, {employee, EmployeeDialog::ACTION_RKL_CHECK, QStringLiteral("Работники"),
                                    QStringLiteral("Работник сохранен, но статус проверки не удалось записать."), {}});
    EXPECT_FALSE(outcome.accepted);
    // The assisted dialog comes first: the action is finished before the responder gets to act on
    // the card, though the card is already on screen by then.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("AssistedVerificationDialog"), QStringLiteral("EmployeeDialog")}));
    // A saved employee's check stays even though the card was cancelled.
    EXPECT_TRUE(FieldVerificationRepository().get_current_map_for_employee(id).contains(QStringLiteral("rkl_check")));
}

TEST_F(EmployeeDialogTest, AssistedDialogRowsPayloadAndOnlyWebAddressesOpen) {
    AssistedVerificationDialog::Options options;
    options.title = QStringLiteral("Проверка РКЛ");
    options.reference_url = QStringLiteral("file:///etc/passwd");
    options.copy_text = QStringLiteral("Каримов Рустам");
    options.choice_options = {{QStringLiteral("not_found"), QStringLiteral("Не найден в РКЛ")}};
    // This key is not among the options, so the combo box falls back to its prompt and the payload
    // has an empty choice instead of an unknown one.
    options.selected_choice_key = QStringLiteral("unknown");
    options.allow_evidence = true;
    options.evidence_attachment_type = QStringLiteral("rkl_evidence");
    AssistedVerificationDialog dialog(options);
    // No input label is set and comments are not allowed, so these two rows are not built at all
    // and their pointers stay null.
    EXPECT_EQ(dialog.input_row, nullptr);
    EXPECT_EQ(dialog.comment_row, nullptr);
    EXPECT_EQ(dialog.choice_combo->currentText(), QStringLiteral("Выберите результат"));
    EXPECT_EQ(dialog.get_payload().value(QStringLiteral("manual_choice")).toString(), QString());
    EXPECT_EQ(dialog.get_payload().value(QStringLiteral("evidence_attachment_type")).toString(),
              QStringLiteral("rkl_evidence"));
    // An address that is not a web address never reaches the opener, although this opener would
    // accept it. The user gets the same message as for a failed opening.
    dialog.open_service_button->click();
    EXPECT_TRUE(opener->urls.isEmpty());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).title, QStringLiteral("Официальный сервис"));
    EXPECT_EQ(boxes.at(0).text, QStringLiteral("Не удалось открыть ссылку:\nfile:///etc/passwd"));
    dialog.choice_combo->setCurrentIndex(1);
    EXPECT_EQ(dialog.get_payload().value(QStringLiteral("manual_choice")).toString(), QStringLiteral("not_found"));

    // The options are changed and reused for the next dialog, which is built anew because a dialog
    // gets its address when it is constructed.
    options.reference_url = QStringLiteral("https://example.org/check");
    AssistedVerificationDialog web(options);
    web.open_service_button->click();
    EXPECT_EQ(opener->urls, QList<QUrl>{QUrl(QStringLiteral("https://example.org/check"))});
    // Shown in its own letters, requested as it is.
    opener->answer = false;
    boxes.clear();
    options.reference_url = QStringLiteral("https://xn--b1aew.xn--p1ai/rkl");
    AssistedVerificationDialog rkl(options);
    rkl.open_service_button->click();
    EXPECT_EQ(opener->urls.last(), QUrl(QStringLiteral("https://xn--b1aew.xn--p1ai/rkl")));
    // Comparing QUrl objects does not show which spelling is sent, so the encoded text is checked
    // as well: the request keeps the ASCII host while the message shows it in Cyrillic.
    EXPECT_EQ(opener->urls.last().toString(QUrl::FullyEncoded), QStringLiteral("https://xn--b1aew.xn--p1ai/rkl"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).text, QStringLiteral("Не удалось открыть ссылку:\nhttps://мвд.рф/rkl"));

    // An address of blanks counts as none, so the button is off from the start and there is no
    // error to show.
    options.reference_url = QStringLiteral("  ");
    AssistedVerificationDialog none(options);
    EXPECT_FALSE(none.open_service_button->isEnabled());
}

TEST_F(EmployeeDialogTest, AttachmentsAreAddedMarkedAndDeletedAtOnce) {
    QVariantMap employee = sample_employee();
    const qint64 id = stored_employee(employee);
    employee.insert(QStringLiteral("id"), id);
    const QString photo = sandbox_file(QStringLiteral("photo.jpg"), "jpg");
    FileDialog::set_responder_for_tests([photo](const QString &) { return photo; });
    DialogRunner::set_responder_for_tests([](QDialog &dialog) {
        if (auto *attachment = qobject_cast<AttachmentDialog *>(&dialog)) {
            // The mark as main photo is available for the first type only. Choosing another type
            // has to disable it, so the test goes there and back before ticking it.
            attachment->type_combo->setCurrentIndex(1);
            EXPECT_FALSE(attachment->primary_photo_check->isEnabled());
            attachment->type_combo->setCurrentIndex(0);
            attachment->primary_photo_check->setChecked(true);
            dialog.accept();
        } else if (qobject_cast<InnDocumentDialog *>(&dialog)) {
            dialog.accept(); // no file chosen: refused, the dialog stays open
        }
    });
    EmployeeDialog card(nullptr, employee);
    EXPECT_EQ(card.attachments_info_label->text(), QStringLiteral("Для работника пока нет вложений."));
    // Nothing is selected in the empty table, so both calls only ask for a selection; neither
    // opens nor deletes anything.
    card.open_selected_attachment();
    card.delete_selected_attachment();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.at(0).text, QStringLiteral("Выберите вложение для открытия."));
    EXPECT_EQ(boxes.at(1).text, QStringLiteral("Выберите вложение для удаления."));
    // The same file is added twice, marked as main photo both times. Both are kept as separate
    // attachments, but only one row may carry the mark afterwards.
    card.add_attachment_file();
    card.add_attachment_file();
    ASSERT_EQ(card.attachments().size(), 2);
    EXPECT_EQ(card.attachments_info_label->text(), QStringLiteral("Вложений: 2."));
    EXPECT_EQ(card.attachments_table->item(0, 3)->text(), QStringLiteral("Да"));
    EXPECT_EQ(card.attachments_table->item(1, 3)->text(), QString());
    boxes.clear();
    // The dialog is accepted without a file and refuses, so there is one message and the number of
    // attachments is unchanged.
    card.attach_inn_document();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).text, QStringLiteral("Выберите файл, который нужно приложить к карточке работника."));
    EXPECT_EQ(card.attachments().size(), 2);
    boxes.clear();
    card.attachments_table->setCurrentCell(0, 0);
    // Deleting asks first, and the fixture answers Yes. The row goes from the card and from the
    // database at once, without the card being saved.
    card.delete_selected_attachment();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).text, QStringLiteral("Удалить файл «photo.jpg»?"));
    EXPECT_EQ(card.attachments().size(), 1);
    EXPECT_EQ(AttachmentService().get_employee_attachments(id).size(), 1);
}

// A file attached while another program holds the database: the dialog stays open with
// what was chosen and typed in it, and a second Save, once the database is free, attaches it.
TEST_F(EmployeeDialogTest, AnAttachmentWhoseSaveFailsKeepsItsDialogOpenWithWhatWasTyped) {
    QVariantMap employee = sample_employee();
    const qint64 id = stored_employee(employee);
    employee.insert(QStringLiteral("id"), id);
    const QString scan = sandbox_file(QStringLiteral("скан.pdf"), "pdf");
    FileDialog::set_responder_for_tests([scan](const QString &) { return scan; });
    // Both ways of attaching follow one course and differ in how the dialog is opened and filled,
    // so the cases carry these steps as functions. `first_line` is the box's title and the first
    // line of its text, joined by a bar.
    struct Case {
        const char *name;
        std::function<void(EmployeeDialog &)> action;
        // Fills the dialog and gives back the note typed in it.
        std::function<QPlainTextEdit *(QDialog &)> fill;
        QString first_line;
        QString attachment_type;
    };
    const Case cases[] = {
        {"file", [](EmployeeDialog &card) { card.add_attachment_file(); },
         [](QDialog &dialog) {
             auto *attachment = qobject_cast<AttachmentDialog *>(&dialog);
             EXPECT_NE(attachment, nullptr);
             // Entry 1 of the combo box has to be entry 1 of ATTACHMENT_TYPE_OPTIONS, whose key is
             // expected in the stored row further down.
             attachment->type_combo->setCurrentIndex(1);
             return attachment->comment_edit;
         },
         QStringLiteral("Вложения | Не удалось добавить файл."),
         ATTACHMENT_TYPE_OPTIONS.at(1).key},
        {"INN document", [](EmployeeDialog &card) { card.attach_inn_document(); },
         [scan](QDialog &dialog) {
             auto *document = qobject_cast<InnDocumentDialog *>(&dialog);
             EXPECT_NE(document, nullptr);
             document->file_path_edit->setText(scan);
             document->obtained_at_input->setText(QStringLiteral("01.03.2024"));
             return document->note_edit;
         },
         QStringLiteral("Документ ФНС по ИНН | Не удалось приложить документ ФНС по ИНН."),
         ATTACHMENT_TYPE_INN_DOCUMENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmployeeDialog card(nullptr, employee);
        boxes.clear();
        bool stayed_open = false;
        QString kept;
        // Runs inside c.action() while the dialog is open. It refers to locals of this pass, so it
        // is set anew for each case.
        DialogRunner::set_responder_for_tests([&](QDialog &dialog) {
            QPlainTextEdit *note = c.fill(dialog);
            ASSERT_NE(note, nullptr);
            note->setPlainText(QStringLiteral("Заверенная копия"));
            {
                // The lock lasts for this inner block alone. The first save fails under it, and
                // what the dialog still holds is read before the lock is released.
                DatabaseWriteLock lock;
                dialog.accept();
                stayed_open = dialog.isVisible() && dialog.result() != QDialog::Accepted;
                kept = note->toPlainText();
            }
            // The second attempt is made on the same dialog with nothing typed again, so the
            // stored comment proves that the first failure lost nothing.
            dialog.accept();
        });
        c.action(card);
        EXPECT_TRUE(stayed_open);
        EXPECT_EQ(kept, QStringLiteral("Заверенная копия"));
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_EQ(boxes.first().kind, MessageBox::Kind::Warning);
        // The line break after the expected text means that the reason for the failure must follow
        // on the next line.
        EXPECT_TRUE((boxes.first().title + QStringLiteral(" | ") + boxes.first().text)
                        .startsWith(c.first_line + QStringLiteral("\n")))
            << boxes.first().text.toStdString();
        EXPECT_EQ(DialogRunner::shown_for_tests().last().left_open, false);
        const RecordList stored = AttachmentService().get_employee_attachments(id);
        // Exactly one row: the failed attempt must not have left an attachment beside the one from
        // the second save.
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored.first().value(QStringLiteral("attachment_type")).toString(), c.attachment_type);
        EXPECT_EQ(stored.first().value(QStringLiteral("comment")).toString(), QStringLiteral("Заверенная копия"));
        EXPECT_EQ(card.attachments().size(), 1);
        // Both cases use the same employee, so the rows are removed to let the next case count
        // from zero again.
        for (const Record &row : stored)
            AttachmentService().delete_attachment(row.value(QStringLiteral("id")).toLongLong());
    }
}

TEST_F(EmployeeDialogTest, EvidenceGoneBeforeStoringKeepsTheResultPendingWithTheStoringWarning) {
    QVariantMap employee = sample_employee();
    const qint64 id = stored_employee(employee);
    employee.insert(QStringLiteral("id"), id);
    // Only a path; no file is ever created there, as if the scan had been deleted after it was
    // chosen.
    const QString gone = sandbox() + QStringLiteral("/удалённый скан.pdf");
    DialogRunner::set_responder_for_tests([gone](QDialog &dialog) {
        auto *assisted = qobject_cast<AssistedVerificationDialog *>(&dialog);
        ASSERT_NE(assisted, nullptr);
        assisted->choice_combo->setCurrentIndex(1);
        assisted->evidence_path_edit->setText(gone);
        dialog.accept();
    });
    EmployeeDialog card(nullptr, employee);
    // The employee is stored and the result would be written at once, but the evidence file cannot
    // be found at that moment.
    card.open_patent_assisted_check();
    ASSERT_GE(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).kind, MessageBox::Kind::Warning);
    EXPECT_EQ(boxes.at(0).title, QStringLiteral("Проверка данных"));
    EXPECT_TRUE(boxes.at(0).text.startsWith(
        QStringLiteral("Результат проверки получен, но не удалось сохранить его в базу.\nНе найден файл доказательства:")));
    // The outcome of the check is not lost with the file: it waits in the card as it would for a
    // new employee, while the database has no check without its evidence.
    EXPECT_TRUE(card.pending_results().contains(QStringLiteral("patent_number")));
    EXPECT_TRUE(FieldVerificationRepository().get_current_map_for_employee(id).isEmpty());
}

} // namespace

namespace {

// Not a check: with KADRION_CARD_SNAPSHOT_DIR set, saves every tab of a filled card at its
// default and at its minimum size as PNG files there, for a look at the layout (run it under
// a real X server too).
TEST_F(EmployeeDialogTest, SnapshotsOfEveryTab) {
    const QString folder = qEnvironmentVariable("KADRION_CARD_SNAPSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "KADRION_CARD_SNAPSHOT_DIR not set";
    QVariantMap employee = sample_employee();
    employee.insert(QStringLiteral("inn"), QStringLiteral("500100732259"));
    employee.insert(QStringLiteral("migration_city"), QStringLiteral("Москва"));
    employee.insert(QStringLiteral("migration_street"), QStringLiteral("Профсоюзная"));
    employee.insert(QStringLiteral("migration_house"), QStringLiteral("12"));
    employee.insert(QStringLiteral("notes"), QStringLiteral("Работает на складе с марта."));
    const qint64 id = stored_employee(employee);
    employee.insert(QStringLiteral("id"), id);
    // A small file stands in for a scan, so that the attachments tab has a row to show. It is
    // closed before it is added, which makes sure that its content is on disk.
    const QString evidence = sandbox() + QStringLiteral("/patent-check.pdf");
    QFile file(evidence);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("pdf");
    file.close();
    AttachmentService().add_attachment(id, evidence, QStringLiteral("passport"), QStringLiteral("Скан разворота"));
    DialogRunner::set_responder_for_tests([](QDialog &dialog) {
        if (auto *assisted = qobject_cast<AssistedVerificationDialog *>(&dialog)) {
            assisted->choice_combo->setCurrentIndex(2);
            dialog.accept();
        }
    });
    {
        // The checks are made in a card of their own that is then destroyed, so the card in the
        // pictures shows them as loaded from the database, the way a user sees them on reopening.
        EmployeeDialog card(nullptr, employee);
        card.open_rkl_assisted_check();
        card.run_field_check(QStringLiteral("inn"));
    }
    EmployeeDialog card(nullptr, employee);
    card.show();
    // The minimum size is taken from the card, because on a small screen it may be less than the
    // usual 820 × 680.
    for (const QSize size : {QSize(1040, 820), card.minimumSize()}) {
        card.resize(size);
        for (int tab = 0; tab < card.tab_widget->count(); ++tab) {
            card.tab_widget->setCurrentIndex(tab);
            // A page brought to the front is laid out by events, so without this pass the picture
            // could show it unfinished.
            QCoreApplication::processEvents();
            // The first tab at the default size is saved as card-1040x820-tab0.png; tabs are
            // numbered from 0.
            const QString name = QStringLiteral("%1/card-%2x%3-tab%4.png")
                                     .arg(folder)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(tab);
            EXPECT_TRUE(card.grab().save(name));
        }
        card.tab_widget->setCurrentIndex(0);
        auto *scroll = qobject_cast<QScrollArea *>(card.tab_widget->currentWidget());
        // The check results can lie below the visible part of the first tab, so one more picture
        // is taken with that page scrolled to them.
        scroll->ensureWidgetVisible(card.rkl_block.result_label);
        QCoreApplication::processEvents();
        EXPECT_TRUE(card.grab().save(QStringLiteral("%1/card-%2x%3-checks.png").arg(folder).arg(size.width()).arg(size.height())));
    }
}

} // namespace
