/*
 * Checks the two INN dialogs and the text helpers behind them by comparing exact wording, widget
 * state and what get_data() returns. The dialog tests build an EmployerAutofillResult and a card
 * map by hand, construct the dialog from them and then read or press its public widgets. The
 * fixture first swaps in a recording desktop opener, test addresses and an automatic message box
 * answer, so a pressed button leaves its traces in the opener, the clipboard and the box log. The
 * last two tests call the text helpers directly and need none of that, so they run without the
 * fixture.
 */
#include "ui/dialogs/employer_inn_autofill_dialog.h"
#include "ui/dialogs/employer_inn_fallback_dialog.h"
#include "ui/dialogs/employer_inn_lookup_texts.h"

#include "platform/recording_desktop_opener.h"
#include "services/providers/employer_registry_provider.h"
#include "support/qt_printers.h"
#include "ui/message_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Expected target whenever a result brings no assistance_url of its own.
const QString MANUAL_PAGE = QStringLiteral("https://manual.example/search.html");

// Installs the global substitutes before each test and replaces them afterwards. They are set
// through free functions and statics, not passed to the dialogs, so they must be in place before a
// button is pressed.
class EmployerInnDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A new opener per test starts with no recorded addresses. The test keeps its own pointer
        // to change the answer and read the addresses later.
        opener = std::make_shared<RecordingDesktopOpener>();
        set_desktop_opener_for_tests(opener);
        set_tax_service_addresses_for_tests(TaxServiceAddresses{QStringLiteral("https://search.example/"), MANUAL_PAGE});
        // Answers a box with Ok at once; a modal box would otherwise wait for a click that no one
        // makes.
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        // The clipboard outlives a single test, so text left by an earlier one could satisfy or
        // spoil a comparison.
        QApplication::clipboard()->clear();
    }
    void TearDown() override {
        // A refusing opener stays installed after the test, so a later call that reaches it is
        // answered with false.
        auto refusing = std::make_shared<RecordingDesktopOpener>();
        refusing->answer = false;
        set_desktop_opener_for_tests(refusing);
        // An empty optional withdraws the test addresses; it is not an address pair with empty
        // strings.
        set_tax_service_addresses_for_tests(std::nullopt);
        MessageBox::reset_for_tests();
    }
    // Flattens the recorded boxes to "title | text", so one list comparison checks their number,
    // order and wording.
    static QStringList boxes() {
        QStringList out;
        for (const MessageBox::Shown &shown : MessageBox::shown_for_tests())
            out.append(shown.title + QStringLiteral(" | ") + shown.text);
        return out;
    }

    std::shared_ptr<RecordingDesktopOpener> opener;
};

// A row takes the trimmed answer if there is one, else the card's value, and its title names where
// the value came from. The inputs below hit each of these branches at least once.
TEST_F(EmployerInnDialogsTest, AutofillRowsTakeTheAnswerElseTheCardAndSayWhere) {
    EmployerAutofillResult result;
    result.is_live = true;
    result.message = QStringLiteral("Данные получены через сервер.");
    // The blank ogrn_or_ogrnip counts as no answer, although its source says "online". The row
    // therefore shows the card's 1027700132195, and its title speaks of the card, not of the
    // online source.
    result.fields = {{"type", QStringLiteral("АО")},
                     {"short_name", QStringLiteral("  ООО «Ромашка» ")},
                     {"full_name", QStringLiteral("Полное")},
                     {"ogrn_or_ogrnip", QStringLiteral("   ")},
                     {"okved", QStringLiteral("47.11")},
                     {"registration_address", QStringLiteral("г. Москва")}};
    // " ONLINE " must work like "online", so sources are compared trimmed and without regard to
    // case. "server" adds no note to the title, and neither does the absent source of
    // registration_address.
    result.field_sources = {{"type", QStringLiteral("online")},
                            {"short_name", QStringLiteral(" ONLINE ")},
                            {"full_name", QStringLiteral("local")},
                            {"ogrn_or_ogrnip", QStringLiteral("online")},
                            {"okved", QStringLiteral("server")}};
    // "Старое" must lose to the answer's short name. The empty status is no value either, so that
    // row falls through to its default "активен".
    const QVariantMap card{{"short_name", QStringLiteral("Старое")},
                           {"ogrn_or_ogrnip", QStringLiteral(" 1027700132195 ")},
                           {"actual_address", QStringLiteral("ул. Ленина")},
                           {"status", QString()}};
    EmployerInnAutofillDialog dialog(result, card);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Заполнение по ИНН"));
    EXPECT_EQ(dialog.width(), 560);
    // Only a lower bound, because the height may grow with the wrapped message while the width is
    // fixed.
    EXPECT_GE(dialog.height(), 440);
    EXPECT_EQ(dialog.message_label->text(), result.message);
    EXPECT_TRUE(dialog.message_label->wordWrap());

    // One expected row: the label with its source note, and the value as get_data() returns it.
    struct Row {
        const char *key;
        QString title;
        QString value;
    };
    const Row rows[] = {
        {"type", "Тип работодателя (получено онлайн)", ""},  // not an item: the empty one
        {"short_name", "Краткое наименование (получено онлайн)", "ООО «Ромашка»"},
        {"full_name", "Полное наименование (определено локально)", "Полное"},
        {"ogrn_or_ogrnip", "ОГРН / ОГРНИП (текущее значение карточки)", "1027700132195"},
        {"okved", "ОКВЭД", "47.11"},  // another source and nothing on the card
        {"registration_address", "Адрес регистрации", "г. Москва"},
        {"actual_address", "Фактический адрес (текущее значение карточки)", "ул. Ленина"},
        {"status", "Статус", "активен"},
    };
    const QVariantMap data = dialog.get_data();
    // The loop below looks only at the rows it knows, so the count is what catches an extra key.
    EXPECT_EQ(QStringList(data.keys()).size(), 8);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(dialog.row_labels.value(row.key)->text(), row.title);
        EXPECT_EQ(data.value(row.key), row.value);
    }
    // List equality also pins the order of the keys, which the lookups by key above do not see.
    EXPECT_EQ(EmployerInnAutofillDialog::KEYS,
              (QStringList{"type", "short_name", "full_name", "ogrn_or_ogrnip", "okved", "registration_address",
                           "actual_address", "status"}));

    // get_data() reads the widgets at the time of the call, so edits made after the first reading
    // show up, and typed text is trimmed like the answer's.
    dialog.line_edits.value("okved")->setText(QStringLiteral("  10.71 "));
    dialog.type_combo->setCurrentIndex(1);
    EXPECT_EQ(dialog.get_data().value("okved"), QStringLiteral("10.71"));
    EXPECT_EQ(dialog.get_data().value("type"), QStringLiteral("ИП"));
}

// The reason alone changes the mode line and the hint. All other texts and states are the same for
// each case, so they are checked inside the loop.
TEST_F(EmployerInnDialogsTest, FallbackTextsByReasonGroup) {
    // One reason with the two texts it must select; name only labels a failure.
    struct Case {
        const char *name;
        QString reason;
        QString mode_line;
        QString hint;
    };
    // The reasons fall into three groups: not found, switched off by configuration, and the rest.
    // An empty reason belongs to the rest, and so does "Official_Not_Found", because the
    // comparison is case sensitive.
    const Case cases[] = {
        {"not found", "official_not_found", "Режим: Контролируемый ответ официального источника",
         "Запись по ИНН не найдена в официальном источнике ФНС. При необходимости можно открыть официальный источник и проверить реквизиты вручную."},
        {"live checks off", "live_checks_disabled", "Режим: Локальная обработка",
         "Автоматическая официальная проверка сейчас недоступна по конфигурации. При необходимости можно открыть официальный источник и продолжить вручную."},
        {"register search off", "employer_live_disabled", "Режим: Локальная обработка",
         "Автоматическая официальная проверка сейчас недоступна по конфигурации. При необходимости можно открыть официальный источник и продолжить вручную."},
        {"server lookup off", "server_lookup_disabled", "Режим: Локальная обработка",
         "Автоматическая официальная проверка сейчас недоступна по конфигурации. При необходимости можно открыть официальный источник и продолжить вручную."},
        {"official lookup off", "official_lookup_disabled", "Режим: Локальная обработка",
         "Автоматическая официальная проверка сейчас недоступна по конфигурации. При необходимости можно открыть официальный источник и продолжить вручную."},
        {"unreachable", "server_unreachable", "Режим: Контролируемый fallback",
         "Официальный источник временно недоступен или серверная проверка не завершилась. Можно открыть официальный источник ФНС и продолжить вручную."},
        {"no reason", "", "Режим: Контролируемый fallback",
         "Официальный источник временно недоступен или серверная проверка не завершилась. Можно открыть официальный источник ФНС и продолжить вручную."},
        {"case differs", "Official_Not_Found", "Режим: Контролируемый fallback",
         "Официальный источник временно недоступен или серверная проверка не завершилась. Можно открыть официальный источник ФНС и продолжить вручную."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmployerAutofillResult result;
        result.inn = QStringLiteral("500100732259");
        // With automatic format detection a QLabel would render these tags as bold text. The plain
        // text format checked below makes the message appear literally.
        result.message = QStringLiteral("<b>Ответ</b>");
        result.fallback_reason = c.reason;
        // The spaces must be gone both in the label, which ends "ИП.", and in the type from
        // get_data().
        result.fields = {{"type", QStringLiteral(" ИП ")}};
        EmployerInnFallbackDialog dialog(result, {{"short_name", QStringLiteral(" Ромашка ")},
                                                  {"ogrn_or_ogrnip", QStringLiteral("304500116000157")}});
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Заполнение по ИНН"));
        // As tall as the wrapped texts need, and at least as planned.
        EXPECT_EQ(dialog.width(), 520);
        EXPECT_GE(dialog.height(), 280);
        // totalHeightForWidth gives the height the layout needs once its texts wrap at 520 pixels.
        // A lower dialog would cut off lines, and the need differs between the hints.
        EXPECT_GE(dialog.height(), dialog.layout()->totalHeightForWidth(520));
        EXPECT_EQ(dialog.message_label->text(), QStringLiteral("<b>Ответ</b>"));
        EXPECT_EQ(dialog.message_label->textFormat(), Qt::PlainText);
        EXPECT_EQ(dialog.mode_label->text(), c.mode_line);
        EXPECT_EQ(dialog.hint_label->text(), c.hint);
        EXPECT_EQ(dialog.inn_label->text(), QStringLiteral("ИНН для поиска: 500100732259"));
        EXPECT_EQ(dialog.type_label->text(), QStringLiteral("Локально определен только тип работодателя: ИП."));
        EXPECT_EQ(dialog.notice_label->text(),
                  QStringLiteral("Текущие значения карточки не считаются полученными из официального источника и не "
                                 "будут применены автоматически."));
        EXPECT_EQ(dialog.card_summary_label->text(),
                  QStringLiteral("Текущие значения карточки: Краткое наименование: Ромашка | ОГРН / ОГРНИП: "
                                 "304500116000157"));
        EXPECT_EQ(dialog.apply_type_check->text(), QStringLiteral("Применить локально определенный тип работодателя"));
        // A known type is offered ready ticked, so pressing on applies it unless the user clears
        // the box.
        EXPECT_TRUE(dialog.apply_type_check->isChecked());
        EXPECT_TRUE(dialog.apply_type_check->isEnabled());
        EXPECT_EQ(dialog.open_source_button->text(), QStringLiteral("Открыть официальный источник"));
        EXPECT_EQ(dialog.continue_button->text(), QStringLiteral("Продолжить"));
        EXPECT_EQ(dialog.cancel_button->text(), QStringLiteral("Отмена"));
        // Comparing the whole map rules out extra keys. assisted_started is still false, since the
        // source button has not been pressed.
        EXPECT_EQ(dialog.get_data(), (QVariantMap{{"apply_type", true}, {"type", QStringLiteral("ИП")},
                                                  {"assisted_started", false}}));
    }
}

// The opposite of the case above: no type in the result and nothing usable on the card. A
// full_name of blanks counts as empty, and phone is filled but is not one of the details the
// summary shows.
TEST_F(EmployerInnDialogsTest, FallbackWithoutTypeOrCardValues) {
    EmployerAutofillResult result;
    result.inn = QStringLiteral("7707083893");
    EmployerInnFallbackDialog dialog(result, {{"full_name", QStringLiteral("   ")}, {"phone", QStringLiteral("1")}});
    EXPECT_EQ(dialog.type_label->text(),
              QStringLiteral("Локально определить тип работодателя по введенному ИНН не удалось."));
    EXPECT_EQ(dialog.card_summary_label->text(),
              QStringLiteral("В карточке пока нет заполненных реквизитов, которые можно было бы использовать как справочные."));
    EXPECT_FALSE(dialog.apply_type_check->isChecked());
    EXPECT_FALSE(dialog.apply_type_check->isEnabled());
    // Disabling a box blocks only user input, so setChecked still ticks it and reaches the state
    // that get_data() has to guard against.
    dialog.apply_type_check->setChecked(true);  // even so: no type, nothing to apply
    EXPECT_EQ(dialog.get_data().value("apply_type"), false);
}

// Pressing the button fills the clipboard, asks the desktop to open the page and, only if that
// succeeds, switches the dialog to the assisted wording.
TEST_F(EmployerInnDialogsTest, OpeningTheOfficialSource) {
    // The first four values are the input, desktop_answer is what the opener replies, and the rest
    // is the state expected after the press. hint_after is read only when started is true.
    struct Case {
        const char *name;
        QString assistance_url;
        QString copy_text;
        QString inn;
        bool desktop_answer;
        QString opened;     // empty: nothing handed to the desktop
        QString clipboard;
        bool started;
        QString hint_after;
    };
    const QString copied = QStringLiteral("Официальный источник открыт. ИНН скопирован в буфер обмена для поиска.");
    const QString refused = QStringLiteral("Не удалось открыть официальный источник в браузере.");
    // An empty assistance_url falls back to the manual page and an empty copy text to the INN,
    // while " 7707083893 " is copied trimmed. In the refused cases the INN is on the clipboard all
    // the same, so the user can go on by hand.
    const Case cases[] = {
        {"the result's page and text", "https://pb.example/search.html?q=1", " 7707083893 ", "7707083893", true,
         "https://pb.example/search.html?q=1", "7707083893", true, copied},
        {"the manual page, the INN copied", "", "", "500100732259", true, MANUAL_PAGE, "500100732259", true, copied},
        {"nothing to copy", "", "", "", true, MANUAL_PAGE, "", true, "Официальный источник открыт в браузере."},
        {"the desktop refuses", "", "", "500100732259", false, MANUAL_PAGE, "500100732259", false, ""},
        {"a file address is never opened", "file:///C:/Windows/System32/calc.exe", "", "500100732259", true, "",
         "500100732259", false, ""},
        {"a custom scheme is never opened", "ms-settings:privacy", "", "500100732259", true, "", "500100732259", false,
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The refused cases each expect exactly one box, so the log must start empty for every
        // case. Installing the responder again is the step this relies on.
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        QApplication::clipboard()->clear();
        opener->urls.clear();
        // Both odd addresses run with an answer of true. An empty list of opened addresses then
        // shows that the dialog turned them down itself, before asking the desktop.
        opener->answer = c.desktop_answer;
        EmployerAutofillResult result;
        result.inn = c.inn;
        result.assistance_url = c.assistance_url;
        result.assistance_copy_text = c.copy_text;
        result.fallback_reason = QStringLiteral("official_not_found");
        EmployerInnFallbackDialog dialog(result, {});
        // Taken before the press, because a refused opening must leave both texts as they were.
        const QString mode_before = dialog.mode_label->text();
        const QString hint_before = dialog.hint_label->text();

        dialog.open_source_button->click();
        // An empty opened stands for no call at all; QUrl(c.opened) would instead expect one call
        // with an empty address.
        EXPECT_EQ(opener->urls, c.opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(c.opened)});
        EXPECT_EQ(QApplication::clipboard()->text(), c.clipboard);
        EXPECT_EQ(dialog.get_data().value("assisted_started").toBool(), c.started);
        if (c.started) {
            EXPECT_TRUE(boxes().isEmpty());
            EXPECT_EQ(dialog.mode_label->text(), QStringLiteral("Режим: Ассистированная проверка через официальный источник"));
            EXPECT_EQ(dialog.hint_label->text(), c.hint_after);
        } else {
            EXPECT_EQ(boxes(), QStringList{QStringLiteral("Заполнение по ИНН | ") + refused});
            EXPECT_EQ(dialog.mode_label->text(), mode_before);
            EXPECT_EQ(dialog.hint_label->text(), hint_before);
        }
        EXPECT_TRUE(dialog.open_source_button->isEnabled());  // may be pressed again
    }
}

// The flags are added to the same result step by step. In the last step both are set and the word
// is "Онлайн", so live wins over assisted.
TEST(EmployerInnLookupTexts, ModeWordAndReasonGroups) {
    EmployerAutofillResult r;
    EXPECT_EQ(inn_result_mode_word(r), QStringLiteral("Локальная"));
    r.is_assisted = true;
    EXPECT_EQ(inn_result_mode_word(r), QStringLiteral("Ассистированная"));
    r.is_live = true;
    EXPECT_EQ(inn_result_mode_word(r), QStringLiteral("Онлайн"));

    EXPECT_EQ(inn_reason_group(QStringLiteral("official_not_found")), InnReasonGroup::NotFound);
    for (const char *reason : {"live_checks_disabled", "employer_live_disabled", "server_lookup_disabled",
                               "official_lookup_disabled"})
        EXPECT_EQ(inn_reason_group(QString::fromLatin1(reason)), InnReasonGroup::SwitchedOff) << reason;
    // The leading space in " official_not_found" is deliberate: reasons are matched exactly,
    // without trimming, unlike the field sources in the autofill dialog.
    for (const char *reason : {"", "server_unreachable", "circuit_open", "empty_response", " official_not_found"})
        EXPECT_EQ(inn_reason_group(QString::fromLatin1(reason)), InnReasonGroup::Unavailable) << reason;
}

// First a bare result to show the lines that are always there with their defaults, then full
// diagnostics to show the optional ones and their order.
TEST(EmployerInnLookupTexts, ToolTipLinesFromTheDiagnostics) {
    EmployerAutofillResult r;
    r.inn = QStringLiteral("7707083893");
    // Without diagnostics the searched INN comes from the result itself, the entered value stays
    // empty and no optional line appears.
    EXPECT_EQ(inn_result_tool_tip(r, QStringLiteral("Локальная")),
              QStringLiteral("Введено в поле: \nИНН для поиска: 7707083893\nИсточник значения ИНН: текущее поле "
                             "карточки\nИспользовано текущее поле: нет\nРежим: Локальная"));

    r.raw_reference = QStringLiteral("https://egrul.example | cached_failure: timeout");
    // raw_input_value is shown untouched, so its own leading space yields two spaces after the
    // colon. An elapsed_ms of 0 counts as not measured and gets no line.
    r.diagnostics = {{"raw_input_value", QStringLiteral(" 7707-083893")},
                     {"lookup_inn", QStringLiteral("7707083893")},
                     {"input_source", QStringLiteral("batch")},
                     {"used_current_ui_field", true},
                     {"elapsed_ms", 0},
                     {"failure_stage", QStringLiteral("negative cache")},
                     {"negative_cache_hit", true},
                     {"fallback_reason", QStringLiteral("circuit_open")}};
    EXPECT_EQ(inn_result_tool_tip(r, QStringLiteral("Ассистированная")),
              QStringLiteral("Введено в поле:  7707-083893\n"
                             "ИНН для поиска: 7707083893\n"
                             "Источник значения ИНН: batch\n"
                             "Использовано текущее поле: да\n"
                             "Режим: Ассистированная\n"
                             "Этап сбоя: negative cache\n"
                             "Повторная онлайн-попытка пропущена после недавнего сбоя: да\n"
                             "Причина fallback: circuit_open\n"
                             "Диагностика: https://egrul.example | cached_failure: timeout"));

    // insert replaces the 0 under the same key, and the time line appears. The line breaks on both
    // sides prove that it stands as a line of its own between others.
    r.diagnostics.insert("elapsed_ms", 1530);
    EXPECT_TRUE(inn_result_tool_tip(r, QStringLiteral("Онлайн")).contains(QStringLiteral("\nВремя обработки: 1530 мс\n")));
}

}  // namespace
