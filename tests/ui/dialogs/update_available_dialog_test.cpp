/*
 * Checks the dialog that announces a newer release: what it displays, what it shows when release
 * data is blank, and how its buttons end the notice or keep it open. The tests build the dialog
 * from one sample result, altered where a case needs it, and click its real buttons. Pages go to a
 * recording opener and warnings to the MessageBox test record, so the outcome is read from those
 * two and from the dialog's own state. Both hooks are global: the fixture installs them before
 * each test and replaces them afterwards.
 */
#include "ui/dialogs/update_available_dialog.h"

#include "platform/recording_desktop_opener.h"
#include "ui/message_box.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The title carries markup and the notes carry padding and an empty entry, so a test that uses the
// sample unchanged also covers plain-text display, trimming and the dropping of blanks.
UpdateCheckResult newer_release() {
    UpdateCheckResult result;
    result.success = true;
    result.should_notify = true;
    result.current_version = QStringLiteral("0.9.5");
    result.latest_version = QStringLiteral("1.0.0");
    result.build_date = QStringLiteral("2026-05-01");
    result.release_channel = QStringLiteral("stable");
    result.title = QStringLiteral("Выпуск <b>1.0</b>");
    result.release_notes = {QStringLiteral(" Первое "), QString(), QStringLiteral("Второе")};
    result.download_page_url = QStringLiteral("https://kadrion.example/download.html");
    result.updates_page_url = QStringLiteral("https://kadrion.example/updates.html");
    return result;
}

class UpdateAvailableDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture keeps a share of the opener it hands to the global hook, so a test can read
        // the recorded addresses and change the answer while the dialog uses the same object.
        opener = std::make_shared<RecordingDesktopOpener>();
        set_desktop_opener_for_tests(opener);
        // The responder answers in place of a user, so a click that raises a warning returns
        // without anyone closing the box.
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
    }
    void TearDown() override {
        // The hook outlives the fixture. A refusing recorder stays behind instead of a null
        // pointer, so later code that opens a page gets false until another opener is installed.
        auto refusing = std::make_shared<RecordingDesktopOpener>();
        refusing->answer = false;
        set_desktop_opener_for_tests(refusing);
        MessageBox::reset_for_tests();
    }
    std::shared_ptr<RecordingDesktopOpener> opener;
};

TEST_F(UpdateAvailableDialogTest, ShowsTheReleaseAsPlainText) {
    UpdateAvailableDialog dialog(newer_release());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Доступна новая версия"));
    EXPECT_EQ(dialog.size(), QSize(560, 420));
    EXPECT_TRUE(dialog.isModal());

    const auto *headline = dialog.findChild<QLabel *>(QStringLiteral("headline"));
    ASSERT_NE(headline, nullptr);
    EXPECT_EQ(headline->text(), QStringLiteral("Выпуск <b>1.0</b>"));
    EXPECT_EQ(headline->textFormat(), Qt::PlainText); // the title comes from the web site
    EXPECT_TRUE(headline->wordWrap());

    // Qt returns children in the order they were added to their parent, so the indexes below also
    // fix which group comes first.
    const QList<QGroupBox *> groups = dialog.findChildren<QGroupBox *>();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0]->title(), QStringLiteral("Сведения о выпуске"));
    const auto *form = qobject_cast<QFormLayout *>(groups[0]->layout());
    ASSERT_EQ(form->rowCount(), 4);
    const QStringList labels = {QStringLiteral("Текущая версия"), QStringLiteral("Доступна версия"),
                                QStringLiteral("Дата сборки"), QStringLiteral("Канал релиза")};
    const QStringList values = {QStringLiteral("0.9.5"), QStringLiteral("1.0.0"), QStringLiteral("2026-05-01"),
                                QStringLiteral("stable")};
    // Label and value are read from the same row, so a value beside the wrong label fails: row 1
    // must pair "Доступна версия" with "1.0.0".
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(qobject_cast<QLabel *>(form->itemAt(i, QFormLayout::LabelRole)->widget())->text(), labels[i]);
        EXPECT_EQ(qobject_cast<QLabel *>(form->itemAt(i, QFormLayout::FieldRole)->widget())->text(), values[i]);
    }
    EXPECT_EQ(groups[1]->title(), QStringLiteral("Кратко об изменениях"));
    const auto *notes = dialog.findChild<QPlainTextEdit *>(QStringLiteral("release_notes"));
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->isReadOnly());
    // Three notes went in and two lines come out: the empty one is dropped, and " Первое " is
    // trimmed before it gets its "- ".
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("- Первое\n- Второе"));

    EXPECT_EQ(dialog.download_button()->text(), QStringLiteral("Открыть страницу загрузки"));
    EXPECT_EQ(dialog.updates_button()->text(), QStringLiteral("Открыть страницу обновлений"));
    EXPECT_EQ(dialog.later_button()->text(), QStringLiteral("Напомнить позже"));
}

TEST_F(UpdateAvailableDialogTest, FallsBackWithoutTitleOrNotes) {
    UpdateCheckResult result = newer_release();
    // Three spaces must count as no title, so the fallback has to look at the trimmed text.
    result.title = QStringLiteral("   ");
    // The list has two entries, but both are blank. The fallback therefore depends on what is left
    // after blanks are dropped, not on the length of the list.
    result.release_notes = {QStringLiteral("  "), QString()};
    UpdateAvailableDialog dialog(result);
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("headline"))->text(),
              QStringLiteral("На сайте опубликован новый выпуск программы."));
    EXPECT_EQ(dialog.findChild<QPlainTextEdit *>(QStringLiteral("release_notes"))->toPlainText(),
              QStringLiteral("Краткое описание изменений пока не опубликовано."));
}

TEST_F(UpdateAvailableDialogTest, OpenedPageAcceptsTheNotice) {
    struct Case {
        const char *name;
        bool download;
        QString url;
    };
    const Case cases[] = {{"download", true, QStringLiteral("https://kadrion.example/download.html")},
                          {"updates", false, QStringLiteral("https://kadrion.example/updates.html")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The opener is shared by both cases; without this the second one would find two
        // addresses.
        opener->urls.clear();
        UpdateAvailableDialog dialog(newer_release());
        dialog.show();
        (c.download ? dialog.download_button() : dialog.updates_button())->click();
        ASSERT_EQ(opener->urls.size(), 1);
        EXPECT_EQ(opener->urls.first(), QUrl(c.url));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(MessageBox::shown_for_tests().isEmpty());
    }
}

// Pairs each page button with two failures: an address the opener refuses and an address that is
// empty. The second line of the warning holds the address, or "Адрес не указан." when there is
// none.
TEST_F(UpdateAvailableDialogTest, PageThatCannotBeOpenedWarnsAndKeepsTheNoticeOpen) {
    struct Case {
        const char *name;
        bool download;
        bool empty_addresses;
        QString text;
    };
    const Case cases[] = {
        {"download refused", true, false,
         QStringLiteral("Не удалось открыть страницу загрузки.\nhttps://kadrion.example/download.html")},
        {"updates refused", false, false,
         QStringLiteral("Не удалось открыть страницу обновлений.\nhttps://kadrion.example/updates.html")},
        {"download without address", true, true, QStringLiteral("Не удалось открыть страницу загрузки.\nАдрес не указан.")},
        {"updates without address", false, true,
         QStringLiteral("Не удалось открыть страницу обновлений.\nАдрес не указан.")},
    };
    opener->answer = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly one box is expected per case, so the record of the case before has to go. The
        // responder is set again after the reset so that the next box is answered.
        MessageBox::reset_for_tests();
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        opener->urls.clear();
        UpdateCheckResult result = newer_release();
        if (c.empty_addresses) result.download_page_url = result.updates_page_url = QString();
        UpdateAvailableDialog dialog(result);
        dialog.show();
        (c.download ? dialog.download_button() : dialog.updates_button())->click();
        // A refused address still reaches the opener and is recorded, hence 1. An empty one never
        // gets that far, hence 0.
        EXPECT_EQ(opener->urls.size(), c.empty_addresses ? 0 : 1);
        ASSERT_EQ(MessageBox::shown_for_tests().size(), 1);
        const MessageBox::Shown &shown = MessageBox::shown_for_tests().first();
        EXPECT_EQ(shown.kind, MessageBox::Kind::Warning);
        EXPECT_EQ(shown.title, QStringLiteral("Обновления"));
        EXPECT_EQ(shown.text, c.text);
        EXPECT_TRUE(dialog.isVisible());
    }
}

// Putting the notice off gives Rejected where an opened page gives Accepted, so the result code
// tells the two apart.
TEST_F(UpdateAvailableDialogTest, RemindLaterRejects) {
    UpdateAvailableDialog dialog(newer_release());
    dialog.show();
    dialog.later_button()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(opener->urls.isEmpty());
}

} // namespace
