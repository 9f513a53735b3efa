/*
 * Drives the employment and location cards against a sandbox database and checks what they show,
 * what they refuse and what they hand back for storing. The fixture creates employees, employers
 * and locations whose links decide which locations an employer leaves in the list. A typical test
 * builds a card, sets widgets as a user would and calls save(), which runs the card through
 * DialogRunner and its accept(). The result is then read from get_data() or, after a refusal, from
 * the message box log. Salary parsing and formatting are also tested on their own through static
 * functions.
 */
#include "ui/dialogs/employment_dialog.h"
#include "ui/dialogs/location_dialog.h"

#include "database/connection.h"
#include "database/init_db.h"
#include "errors.h"
#include "support/test_env.h"
#include "ui/dialog_runner.h"
#include "ui/message_box.h"
#include "ui/widgets/date_input.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <limits>

namespace {

// Returns the items in display order, so comparing with a list checks wording, order and
// completeness together.
QStringList items_of(const QComboBox *combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
    return texts;
}

// Gives each test its own card environment: a prepared database, an automatic answer for message
// boxes, and helpers that fill and save a card.
class CardsTest : public SandboxTest {
protected:
    void SetUp() override {
        // The sandbox comes up before the database is created and goes down last in TearDown, so
        // all the work here happens inside it.
        SandboxTest::SetUp();
        initialize_database();
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        ivanov = EmployeeRepository().create({{"last_name", QStringLiteral("Иванов")}, {"first_name", QStringLiteral("Иван")}});
        // No name at all, so the card has to make up a caption from the id.
        nameless = EmployeeRepository().create({{"citizenship", QStringLiteral("Узбекистан")}});
        romashka = EmployerRepository().create({{"short_name", QStringLiteral("Ромашка")}});
        // Has only a full name, which the employer list must show in place of the short one.
        lutik = EmployerRepository().create({{"full_name", QStringLiteral("ООО «Лютик»")}});
        // The employers must exist already, since the locations refer to their ids. Two locations
        // belong to romashka and one to lutik, and they are created out of alphabetical order so
        // that sorting can be seen.
        shop = LocationRepository().create({{"name", QStringLiteral("Магазин")}, {"default_employer_id", romashka}});
        depot = LocationRepository().create({{"name", QStringLiteral("Склад")}, {"default_employer_id", lutik}});
        kiosk = LocationRepository().create({{"name", QStringLiteral("Киоск")}, {"default_employer_id", romashka}});
    }
    void TearDown() override {
        DialogRunner::reset_for_tests();
        MessageBox::reset_for_tests();
        SandboxTest::TearDown();
    }
    // One "title | text" string per recorded box, in the order they were shown.
    static QStringList boxes() {
        QStringList out;
        for (const MessageBox::Shown &shown : MessageBox::shown_for_tests())
            out.append(shown.title + QStringLiteral(" | ") + shown.text);
        return out;
    }
    // Presses Save; true when the card closed accepted.
    static bool save(QDialog &card) {
        // The responder stands in for the user while the card runs. It calls accept(), where the
        // card makes its checks; if they fail the card does not close as accepted, and the next
        // line yields false.
        DialogRunner::set_responder_for_tests([](QDialog &dialog) { dialog.accept(); });
        return DialogRunner::accepted(card);
    }
    // Picks an item by its text, so a test does not depend on positions. A missing item is a fatal
    // failure, but ASSERT_GE only leaves this helper; the calling test runs on with the old
    // choice.
    static void choose(QComboBox *combo, const QString &text) {
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);  // as the user does: signals on
    }
    // The fields every Save needs.
    void fill_required(EmploymentDialog &card) {
        // Contract type and status are required too, but a new card already has valid defaults for
        // them, so they are not set here.
        choose(card.employee_combo, QStringLiteral("Иванов Иван"));
        choose(card.employer_combo, QStringLiteral("Ромашка"));
        card.date_inputs.value("hire_date")->setText(QStringLiteral("01.03.2024"));
    }

    // Ids of the rows made in SetUp. Google Test builds a new fixture object for each test, so
    // they are never carried over.
    qint64 ivanov = 0, nameless = 0, romashka = 0, lutik = 0, shop = 0, depot = 0, kiosk = 0;
};

// Pins what a card without a record offers and preselects. The other tests build on these
// defaults, above all on the contract type and the status.
TEST_F(CardsTest, NewEmploymentCardDefaults) {
    EmploymentDialog card;
    EXPECT_EQ(card.windowTitle(), QStringLiteral("Трудоустройство"));
    EXPECT_EQ(card.size(), QSize(620, 620));
    // The nameless employee comes before "Иванов Иван" although "Р" follows "И" in the alphabet,
    // so the order is not that of the captions.
    EXPECT_EQ(items_of(card.employee_combo),
              (QStringList{"Выберите работника", QStringLiteral("Работник #%1").arg(nameless), "Иванов Иван"}));
    EXPECT_EQ(items_of(card.employer_combo), (QStringList{"Выберите работодателя", "ООО «Лютик»", "Ромашка"}));
    // With no employer chosen the locations of all employers are listed, sorted by name and not by
    // creation.
    EXPECT_EQ(items_of(card.location_combo), (QStringList{"Не выбрана", "Киоск", "Магазин", "Склад"}));
    EXPECT_EQ(card.employee_combo->currentIndex(), 0);
    EXPECT_EQ(card.employer_combo->currentIndex(), 0);
    EXPECT_EQ(card.location_combo->currentIndex(), 0);
    EXPECT_EQ(items_of(card.contract_type_combo), (QStringList{"", "трудовой", "ГПХ"}));
    EXPECT_EQ(card.contract_type_combo->currentText(), QStringLiteral("трудовой"));
    EXPECT_EQ(items_of(card.status_combo), (QStringList{"", "активно", "прекращено"}));
    EXPECT_EQ(card.status_combo->currentText(), QStringLiteral("активно"));
    EXPECT_TRUE(card.need_hire_notification_check->isChecked());
    EXPECT_FALSE(card.need_termination_notification_check->isChecked());
    EXPECT_FALSE(card.termination_row_shown());
    EXPECT_EQ(card.salary_edit->text(), QString());
}

// Changing the employer refills the location list and keeps the chosen location only if it is
// still in the list.
TEST_F(CardsTest, ChosenEmployerNarrowsTheLocations) {
    EmploymentDialog card;
    // "Склад" belongs to lutik, so choosing "Ромашка" next must drop it.
    choose(card.location_combo, QStringLiteral("Склад"));
    choose(card.employer_combo, QStringLiteral("Ромашка"));
    EXPECT_EQ(items_of(card.location_combo), (QStringList{"Не выбрана", "Киоск", "Магазин"}));
    EXPECT_EQ(card.location_combo->currentText(), QStringLiteral("Не выбрана"));  // "Склад" is not among them

    choose(card.location_combo, QStringLiteral("Магазин"));
    // Returning to the placeholder lifts the filter, and the full list comes back.
    choose(card.employer_combo, QStringLiteral("Выберите работодателя"));
    EXPECT_EQ(items_of(card.location_combo), (QStringList{"Не выбрана", "Киоск", "Магазин", "Склад"}));
    EXPECT_EQ(card.location_combo->currentText(), QStringLiteral("Магазин"));  // still there: kept

    // Now "Магазин" is the one to disappear, since it is romashka's.
    choose(card.employer_combo, QStringLiteral("ООО «Лютик»"));
    EXPECT_EQ(items_of(card.location_combo), (QStringList{"Не выбрана", "Склад"}));
}

// Loads a full record, saves it untouched and expects the same values back, apart from the id and
// the normalised ones.
TEST_F(CardsTest, EmploymentRecordRoundTrip) {
    // Some values are stored in a loose form on purpose: the employer id is a string, the position
    // has blanks around it and the flags are 0 and 1.
    const QVariantMap record{
        {"id", 40},
        {"employee_id", nameless},
        {"employer_id", QString::number(lutik)},  // ids read leniently
        {"location_id", depot},
        {"position", QStringLiteral(" Грузчик ")},
        {"contract_type", QStringLiteral("ГПХ")},
        {"hire_date", QStringLiteral("2024-03-01")},
        {"termination_date", QStringLiteral("2024-12-31")},
        {"salary", 12500.0},
        {"schedule", QStringLiteral("5/2")},
        {"contract_number", QStringLiteral("17-А")},
        {"contract_date", QStringLiteral("2024-02-28")},
        {"status", QStringLiteral("прекращено")},
        {"need_hire_notification", 0},
        {"need_termination_notification", 1},
        {"hire_notification_sent_date", QStringLiteral("2024-03-04")},
        {"termination_notification_sent_date", QString()},
        {"comment", QStringLiteral("Первая строка\nвторая")},
    };
    // The location can be selected only if it belongs to the selected employer. Here depot is
    // lutik's, so both survive loading.
    EmploymentDialog card(nullptr, record);
    EXPECT_EQ(card.employee_combo->currentText(), QStringLiteral("Работник #%1").arg(nameless));
    EXPECT_EQ(card.employer_combo->currentText(), QStringLiteral("ООО «Лютик»"));
    EXPECT_EQ(card.location_combo->currentText(), QStringLiteral("Склад"));
    EXPECT_EQ(card.salary_edit->text(), QStringLiteral("12500.0"));
    EXPECT_EQ(card.date_inputs.value("hire_date")->text(), QStringLiteral("01.03.2024"));
    EXPECT_FALSE(card.need_hire_notification_check->isChecked());
    EXPECT_TRUE(card.need_termination_notification_check->isChecked());
    EXPECT_TRUE(card.termination_row_shown());

    ASSERT_TRUE(save(card));
    QVariantMap expected = record;
    // The card does not return the id. The record has 18 entries, which leaves the 17 that are
    // counted below.
    expected.remove("id");
    expected["employer_id"] = lutik;
    expected["position"] = QStringLiteral("Грузчик");
    const QVariantMap data = card.get_data();
    EXPECT_EQ(data.size(), 17);
    // Comparing as strings hides differences between integer types and between an empty string and
    // a null value. It still tells 1 from true, because a bool would turn into "true".
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(data.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
}

// Shows what the card selects when a record holds something its lists do not offer.
TEST_F(CardsTest, StoredValuesOutsideTheListsAndMissingFlags) {
    // A location not among its employer's, unknown words, no flags at all.
    const QVariantMap record{{"employee_id", 999},
                             {"employer_id", romashka},
                             {"location_id", depot},
                             {"contract_type", QStringLiteral("подряд")},
                             {"status", QStringLiteral("уволен")},
                             {"hire_date", QStringLiteral("2024-03-01")}};
    // Employee 999 does not exist and depot is not romashka's, so both lists fall back to their
    // placeholders. Unknown words and missing flags get the defaults of a new card.
    EmploymentDialog card(nullptr, record);
    EXPECT_EQ(card.employee_combo->currentIndex(), 0);
    EXPECT_EQ(card.location_combo->currentText(), QStringLiteral("Не выбрана"));
    EXPECT_EQ(card.contract_type_combo->currentText(), QStringLiteral("трудовой"));
    EXPECT_EQ(card.status_combo->currentText(), QStringLiteral("активно"));
    EXPECT_TRUE(card.need_hire_notification_check->isChecked());
    EXPECT_FALSE(card.need_termination_notification_check->isChecked());
    // The placeholder is no employee, so Save would be refused without this choice.
    choose(card.employee_combo, QStringLiteral("Иванов Иван"));
    ASSERT_TRUE(save(card));
    EXPECT_FALSE(card.get_data().value("location_id").isValid());  // Save stores no location

    // An empty text is an item of both lists and is kept as stored. Only a word outside the list
    // is replaced by the default.
    EmploymentDialog empty_texts(nullptr, QVariantMap{{"contract_type", QString()}, {"status", QString()}});
    EXPECT_EQ(empty_texts.contract_type_combo->currentText(), QString());
    EXPECT_EQ(empty_texts.status_combo->currentText(), QString());
}

// Hiding the termination date does not clear it: a hidden date is still saved and still checked.
TEST_F(CardsTest, TerminationRowFollowsTheStatusAndItsDateStays) {
    EmploymentDialog card;
    fill_required(card);
    choose(card.status_combo, QStringLiteral("прекращено"));
    EXPECT_TRUE(card.termination_row_shown());
    card.date_inputs.value("termination_date")->setText(QStringLiteral("31.05.2024"));
    // Switching back hides the row while 31.05.2024 stays in it, and get_data() later returns it
    // as 2024-05-31.
    choose(card.status_combo, QStringLiteral("активно"));
    EXPECT_FALSE(card.termination_row_shown());
    ASSERT_TRUE(save(card));
    EXPECT_EQ(card.get_data().value("termination_date"), QStringLiteral("2024-05-31"));

    EmploymentDialog hidden_bad;
    fill_required(hidden_bad);
    choose(hidden_bad.status_combo, QStringLiteral("прекращено"));
    // June has 30 days, so this date is invalid. Save must refuse it even though the row is hidden
    // again by then.
    hidden_bad.date_inputs.value("termination_date")->setText(QStringLiteral("31.06.2024"));
    choose(hidden_bad.status_combo, QStringLiteral("активно"));
    EXPECT_FALSE(save(hidden_bad));
    EXPECT_EQ(boxes().last(), QStringLiteral("Проверка данных | Поле «Дата увольнения» должно содержать корректную "
                                             "дату в формате ДД.ММ.ГГГГ."));
}

// Save reports one problem at a time. Most cases spoil a single field; two spoil a pair, to show
// which check comes first.
TEST_F(CardsTest, EmploymentSaveChecksInOrder) {
    // Builds the shared refusal text around a field label. The label is a plain UTF-8 literal,
    // hence fromUtf8.
    const auto date_error = [](const char *label) {
        return QStringLiteral("Поле «%1» должно содержать корректную дату в формате ДД.ММ.ГГГГ.").arg(QString::fromUtf8(label));
    };
    // change spoils a card that would otherwise be accepted, so the refusal can only come from
    // that change.
    struct Case {
        const char *name;
        std::function<void(EmploymentDialog &)> change;  // applied after the required fields
        QString refusal;                                 // empty: accepted
    };
    // An empty hire date is reported as missing, while "01.03" without a year is reported as
    // malformed. The bad dates fail in different ways: 31 February, day 00 and month 13.
    const Case cases[] = {
        {"all required", [](EmploymentDialog &) {}, ""},
        {"no employee", [](EmploymentDialog &c) { c.employee_combo->setCurrentIndex(0); }, "Выберите работника."},
        {"no employer", [](EmploymentDialog &c) { c.employer_combo->setCurrentIndex(0); }, "Выберите работодателя."},
        {"untouched hire date", [](EmploymentDialog &c) { c.date_inputs.value("hire_date")->clear(); }, "Укажите дату приема."},
        {"hire date of day and month", [](EmploymentDialog &c) { c.date_inputs.value("hire_date")->setText("01.03"); },
         date_error("Дата приема")},
        {"no contract type", [](EmploymentDialog &c) { c.contract_type_combo->setCurrentIndex(0); }, "Укажите вид договора."},
        {"no status", [](EmploymentDialog &c) { c.status_combo->setCurrentIndex(0); }, "Укажите статус."},
        {"salary with a blank", [](EmploymentDialog &c) { c.salary_edit->setText("12 500"); },
         "Поле «Оклад / ставка» должно быть числом."},
        {"salary before dates",
         [](EmploymentDialog &c) {
             // Both fields are wrong, and only the salary may be named, since it is checked before
             // the contract date.
             c.salary_edit->setText("abc");
             c.date_inputs.value("contract_date")->setText("31.02.2024");
         },
         "Поле «Оклад / ставка» должно быть числом."},
        {"contract date", [](EmploymentDialog &c) { c.date_inputs.value("contract_date")->setText("31.02.2024"); },
         date_error("Дата договора")},
        {"hire notification date", [](EmploymentDialog &c) { c.date_inputs.value("hire_notification_sent_date")->setText("00.01.2024"); },
         date_error("Дата отправки уведомления о приеме")},
        {"termination notification date",
         [](EmploymentDialog &c) { c.date_inputs.value("termination_notification_sent_date")->setText("12.13.2024"); },
         date_error("Дата отправки уведомления о прекращении")},
        {"dates in their order",
         [](EmploymentDialog &c) {
             // The fields are spoiled in the reverse of the expected order. The answer names the
             // contract date, so the order of the checks decides and not the order of editing.
             c.date_inputs.value("termination_notification_sent_date")->setText("12.13.2024");
             c.date_inputs.value("contract_date")->setText("31.02.2024");
         },
         date_error("Дата договора")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case compares the whole box log, so boxes from the case before must not remain in
        // it.
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        EmploymentDialog card;
        fill_required(card);
        c.change(card);
        // Read after the change, so a spoiled salary is included. A refused Save must not tidy it
        // up or clear it.
        const QString salary_typed = card.salary_edit->text();
        EXPECT_EQ(save(card), c.refusal.isEmpty());
        EXPECT_EQ(boxes(), c.refusal.isEmpty() ? QStringList{} : QStringList{"Проверка данных | " + c.refusal});
        EXPECT_EQ(card.salary_edit->text(), salary_typed);  // nothing typed is lost
    }
}

// Covers reading typed text, showing stored values, and both together through a card.
TEST_F(CardsTest, SalaryIsReadAndShownAsItsNumber) {
    // valid and value are separate because an empty field is valid yet has no number; a refused
    // text has neither.
    struct Case {
        QString typed;
        bool valid;
        std::optional<double> value;
    };
    // Comma and point both serve as the decimal mark, so "+1,25e3" reads as 1250. Digits may be
    // missing on one side of the mark but not on both, and an exponent needs digits. A blank
    // inside, a second comma, hexadecimal, inf, nan and 1e400, which overflows a double, are
    // refused. A negative number is still a number here; the card rejects it on Save.
    const Case cases[] = {
        {"", true, std::nullopt},
        {"   ", true, std::nullopt},
        {"850,5", true, 850.5},
        {" 850.5 ", true, 850.5},
        {"12500", true, 12500.0},
        {"-3", true, -3.0},
        {"+1,25e3", true, 1250.0},
        {"5.", true, 5.0},
        {",5", true, 0.5},
        {"12 500", false, std::nullopt},
        {"12,500,00", false, std::nullopt},
        {"1e400", false, std::nullopt},
        {"inf", false, std::nullopt},
        {"nan", false, std::nullopt},
        {"0x10", false, std::nullopt},
        {"12500 руб.", false, std::nullopt},
        {"e5", false, std::nullopt},
        {".", false, std::nullopt},
        {"1e", false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const EmploymentDialog::SalaryReading reading = EmploymentDialog::read_salary(c.typed);
        EXPECT_EQ(reading.valid, c.valid);
        EXPECT_EQ(reading.value, c.value);
    }

    struct Shown {
        QVariant stored;
        QString text;
    };
    // Numbers appear with enough digits to read back the same double, as 0.1 + 0.2 shows, and
    // whole ones keep ".0". A stored string is normalised if it reads as a number, so "850,50"
    // becomes "850.5"; other text is shown as it is, so that it is not lost. A null of type double
    // is as empty as an invalid value.
    const Shown shown[] = {
        {QVariant(), ""},
        {QVariant(QMetaType(QMetaType::Double)), ""},
        {12500.0, "12500.0"},
        {850.5, "850.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.0, "0.0"},
        {-7.0, "-7.0"},
        {1000000.0, "1000000.0"},
        {1e16, "1e+16"},
        {qint64(300), "300.0"},
        {QStringLiteral("850,50"), "850.5"},
        {QStringLiteral("по договорённости"), "по договорённости"},
    };
    for (const Shown &s : shown) {
        SCOPED_TRACE(s.stored.toString().toStdString());
        EXPECT_EQ(EmploymentDialog::salary_text(s.stored), s.text);
    }

    // Through the card: typed, saved, and shown again as stored.
    EmploymentDialog card;
    fill_required(card);
    card.salary_edit->setText(QStringLiteral("850,5"));
    ASSERT_TRUE(save(card));
    const QVariant salary = card.get_data().value("salary");
    // The type matters as well: a number has to be handed on, not the typed string with its comma.
    EXPECT_EQ(salary.typeId(), QMetaType::Double);
    EXPECT_EQ(salary.toDouble(), 850.5);
    // get_data() follows the field even without another Save. An empty field gives an invalid
    // value, not 0, so "no salary" stays distinct from a salary of zero.
    card.salary_edit->clear();
    EXPECT_FALSE(card.get_data().value("salary").isValid());
}

// The sign is checked on Save, apart from the parsing above: -5 reads as a number but gets a
// refusal of its own.
TEST_F(CardsTest, TypedSalaryTakesBothDecimalMarksAndNoNegative) {
    // typed is sent as keystrokes, and stored is compared only when the card was saved.
    struct Case {
        const char *typed;
        std::optional<double> stored;
        QString refusal; // empty: saved
    };
    // Zero is the lowest salary accepted, and -0,01 shows that the limit is not rounded. "12 500"
    // gets the message for a non-number, not the one for a negative.
    const Case cases[] = {
        {"850.5", 850.5, ""},
        {"850,5", 850.5, ""},
        {"12500", 12500.0, ""},
        {"0", 0.0, ""},
        {"-5", std::nullopt, "Поле «Оклад / ставка» не может быть отрицательным."},
        {"-0,01", std::nullopt, "Поле «Оклад / ставка» не может быть отрицательным."},
        {"12 500", std::nullopt, "Поле «Оклад / ставка» должно быть числом."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        EmploymentDialog card;
        fill_required(card);
        // Key events go through whatever the field does with typed characters, such as a
        // validator, which setText would bypass. A field that dropped the comma or the point would
        // fail here.
        QTest::keyClicks(card.salary_edit, QString::fromUtf8(c.typed));
        const bool saved = save(card);
        EXPECT_EQ(saved, c.refusal.isEmpty());
        if (saved)
            EXPECT_EQ(card.get_data().value("salary").toDouble(), *c.stored);
        else
            EXPECT_EQ(boxes(), QStringList{"Проверка данных | " + c.refusal});
    }
}

// The constructor reads the lists from the database, and a failed read has to leave it as a
// DatabaseError. A card with an empty location list would look as if there were no locations.
TEST_F(CardsTest, EmploymentCardRefusesToOpenWhenItsListsFail) {
    get_connection().execute(QStringLiteral("DROP TABLE locations"));
    EXPECT_THROW(EmploymentDialog card, DatabaseError);
}

// Follows one new card from its defaults through a refused and an accepted Save, then loads
// records with odd values.
TEST_F(CardsTest, LocationCard) {
    LocationDialog fresh;
    EXPECT_EQ(fresh.windowTitle(), QStringLiteral("Точка"));
    EXPECT_EQ(fresh.size(), QSize(520, 320));
    EXPECT_EQ(items_of(fresh.default_employer_combo), (QStringList{"Не выбран", "ООО «Лютик»", "Ромашка"}));
    EXPECT_EQ(items_of(fresh.status_combo), (QStringList{"", "Активный", "Неактивный"}));
    EXPECT_EQ(fresh.status_combo->currentText(), QStringLiteral("Активный"));
    // A name of blanks counts as missing, because the check looks at the trimmed text.
    fresh.name_edit->setText(QStringLiteral("   "));
    EXPECT_FALSE(save(fresh));
    EXPECT_EQ(boxes(), QStringList{"Проверка данных | Укажите наименование точки."});
    // The same card is used again after the refusal, so it must still be editable and able to
    // save.
    fresh.name_edit->setText(QStringLiteral(" Рынок "));
    fresh.notes_edit->setPlainText(QStringLiteral(" заметка \n"));
    ASSERT_TRUE(save(fresh));
    // Texts are trimmed, including the line break at the end of the notes. With no employer chosen
    // the value is an invalid QVariant, not 0 or an empty string.
    EXPECT_EQ(fresh.get_data(), (QVariantMap{{"name", QStringLiteral("Рынок")},
                                             {"address", QString()},
                                             {"default_employer_id", QVariant()},
                                             {"notes", QStringLiteral("заметка")},
                                             {"status", QStringLiteral("Активный")}}));

    // employer and status are the captions the two lists must show once the record is loaded.
    struct Case {
        const char *name;
        QVariantMap record;
        QString employer;
        QString status;
    };
    // An unknown word and a missing status both lead to "Активный", but a stored empty status
    // stays empty because it is an item of the list. Employer 999, an empty id and an absent one
    // all end at the placeholder.
    const Case cases[] = {
        {"stored", {{"name", "Склад"}, {"default_employer_id", lutik}, {"status", "Неактивный"}}, "ООО «Лютик»", "Неактивный"},
        {"unknown status", {{"name", "Склад"}, {"default_employer_id", 999}, {"status", "закрыт"}}, "Не выбран", "Активный"},
        {"no status", {{"name", "Склад"}, {"default_employer_id", QString()}}, "Не выбран", "Активный"},
        {"empty status", {{"name", "Склад"}, {"status", ""}}, "Не выбран", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LocationDialog card(nullptr, c.record);
        EXPECT_EQ(card.name_edit->text(), QStringLiteral("Склад"));
        EXPECT_EQ(card.default_employer_combo->currentText(), c.employer);
        EXPECT_EQ(card.status_combo->currentText(), c.status);
    }
}

}  // namespace
