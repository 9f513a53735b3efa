/*
 * Builds the About dialog in a sandbox with an initialized database, clicks its buttons by caption
 * and compares what they show, open or copy. Addresses go to a recording opener instead of the
 * desktop, message boxes are answered by a lambda and kept in a list, and a dialog opened on top
 * is handed to a responder, so a test runs without a person. All three are process-wide: they have
 * to be in place before the click that uses them, and TearDown resets or replaces them for the
 * tests that follow.
 */
#include "ui/dialogs/about_dialog.h"

#include "app_metadata.h"
#include "database/init_db.h"
#include "platform/recording_desktop_opener.h"
#include "repositories/settings_repository.h"
#include "services/release_info_service.h"
#include "services/update_service.h"
#include "support/test_env.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/whats_new_dialog.h"
#include "ui/message_box.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Compares captions exactly and gives the first match in child order. nullptr means that no button
// has the caption, which the test of the product facts uses to report a missing one.
QPushButton *button(const QDialog &dialog, const QString &text) {
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        if (b->text() == text) return b;
    return nullptr;
}

class AboutDialogTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        initialize_database();
        opener = std::make_shared<RecordingDesktopOpener>();
        // The fixture keeps a second reference to the same object, so a test can still change the
        // answer or read the recorded addresses after this call.
        set_desktop_opener_for_tests(opener);
        // Each box returns OK at once; without a responder the click that raised it would have no
        // one to answer it.
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
    }
    void TearDown() override {
        // What stays installed after a test is a fresh recorder that answers false, so an address
        // opened later reaches neither the desktop nor the finished test's object.
        auto refusing = std::make_shared<RecordingDesktopOpener>();
        refusing->answer = false;
        set_desktop_opener_for_tests(refusing);
        DialogRunner::reset_for_tests();
        MessageBox::reset_for_tests();
        SandboxTest::TearDown();
    }

    static MessageBox::Shown only_box() {
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a void function. With no box
        // shown, value(0) gives a default one, so the caller's comparisons fail instead of reading
        // past the list.
        EXPECT_EQ(MessageBox::shown_for_tests().size(), 1);
        return MessageBox::shown_for_tests().value(0);
    }

    std::shared_ptr<RecordingDesktopOpener> opener;
};

TEST_F(AboutDialogTest, ShowsTheProductFacts) {
    AboutDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("О программе — Ортавин Кадрион"));
    EXPECT_EQ(dialog.size(), QSize(640, 560));

    const QList<QGroupBox *> groups = dialog.findChildren<QGroupBox *>();
    // The groups are told apart by position below, so their number is settled before they are
    // indexed.
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0]->title(), QStringLiteral("Информация о продукте"));
    EXPECT_EQ(groups[1]->title(), QStringLiteral("Заметки к релизу"));

    const auto *form = qobject_cast<QFormLayout *>(groups[0]->layout());
    ASSERT_NE(form, nullptr);
    // Captions are spelled out while values that change with a build come from the same constants
    // as in the program, so a new version or contact needs no edit here. The order is the order on
    // screen.
    const QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("Название"), QStringLiteral("Ортавин Кадрион")},
        {QStringLiteral("Версия"), APP_VERSION},
        {QStringLiteral("Дата сборки"), BUILD_DATE},
        {QStringLiteral("Канал релиза"), RELEASE_CHANNEL},
        {QStringLiteral("Разработчик"), QStringLiteral("Ортавин")},
        {QStringLiteral("Поддержка"), SUPPORT_EMAIL},
        {QStringLiteral("Общий контакт"), GENERAL_CONTACT_EMAIL},
        {QStringLiteral("Сайт"), WEBSITE_URL},
        {QStringLiteral("Правообладатель"), build_formatted_requisites()},
        {QStringLiteral("Описание"), APP_DESCRIPTION},
        {QStringLiteral("Обновления"), QStringLiteral("Проверка новых версий выполняется при запуске")},
    };
    // The loop runs over the form's rows but indexes this list too, so unequal counts have to stop
    // the test here.
    ASSERT_EQ(form->rowCount(), rows.size());
    for (int i = 0; i < form->rowCount(); ++i) {
        SCOPED_TRACE(rows[i].first.toStdString());
        const auto *label = qobject_cast<QLabel *>(form->itemAt(i, QFormLayout::LabelRole)->widget());
        const auto *value = qobject_cast<QLabel *>(form->itemAt(i, QFormLayout::FieldRole)->widget());
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(label->text(), rows[i].first);
        EXPECT_EQ(value->text(), rows[i].second);
        // Long values such as the requisites must wrap inside the form, and each value must be
        // selectable with the mouse for copying.
        EXPECT_TRUE(value->wordWrap());
        EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    const auto *notes = dialog.findChild<QPlainTextEdit *>(QStringLiteral("release_notes"));
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->isReadOnly());
    EXPECT_EQ(notes->toPlainText(), CURRENT_RELEASE_NOTES);

    for (const char *text : {"Что нового", "Открыть сайт", "Написать в поддержку", "Скопировать email поддержки",
                             "Скопировать реквизиты"})
        EXPECT_NE(button(dialog, QString::fromUtf8(text)), nullptr) << text;
    const auto *box = dialog.findChild<QDialogButtonBox *>();
    ASSERT_NE(box, nullptr);
    // Equality, not a test for one flag: a further standard button would fail here.
    EXPECT_EQ(box->standardButtons(), QDialogButtonBox::Close);
}

TEST_F(AboutDialogTest, ShownDialogShowsEveryFactWhole) {
    AboutDialog dialog;
    dialog.show();
    // Heights are final only after the layout has run for the shown window, hence show() and the
    // event pass before measuring.
    QCoreApplication::processEvents();
    const auto *form = qobject_cast<QFormLayout *>(dialog.findChildren<QGroupBox *>().value(0)->layout());
    ASSERT_NE(form, nullptr);
    for (int i = 0; i < form->rowCount(); ++i) {
        const auto *value = qobject_cast<QLabel *>(form->itemAt(i, QFormLayout::FieldRole)->widget());
        SCOPED_TRACE(value->text().toStdString());
        // A squeezed form would cut the requisites' last lines off.
        EXPECT_GE(value->height(), value->heightForWidth(value->width()));
    }
    // Lower bounds only, since a shown dialog may grow beyond 640 × 560 to give its rows their
    // height.
    EXPECT_GE(dialog.width(), 640);
    EXPECT_GE(dialog.height(), 560);
}

TEST_F(AboutDialogTest, StatusLineIsReadOnceWhenBuilt) {
    const SettingsRepository settings;
    // The two versions used here lie around the running one: 1.0.0 has to count as newer than it
    // and 0.9.5 as not newer.
    settings.set_value(APP_UPDATES_LAST_KNOWN_VERSION_KEY, QStringLiteral("1.0.0"));
    AboutDialog dialog;
    EXPECT_EQ(dialog.update_status_text(), QStringLiteral("Доступна новая версия 1.0.0"));

    // A check that finishes meanwhile shows only in the next dialog.
    settings.set_value(APP_UPDATES_LAST_KNOWN_VERSION_KEY, QStringLiteral("0.9.5"));
    settings.set_value(APP_UPDATES_LAST_CHECKED_AT_KEY, QStringLiteral("2026-04-12T09:30:15"));
    EXPECT_EQ(dialog.update_status_text(), QStringLiteral("Доступна новая версия 1.0.0"));
    // A second dialog built now reads the changed settings, which proves that the old text
    // belonged to the first dialog and was not simply still stored.
    EXPECT_EQ(AboutDialog().update_status_text(), QStringLiteral("Установлена актуальная версия"));
}

TEST_F(AboutDialogTest, OpensTheSiteAndTheMailProgram) {
    AboutDialog dialog;
    button(dialog, QStringLiteral("Открыть сайт"))->click();
    button(dialog, QStringLiteral("Написать в поддержку"))->click();
    // The opener lists addresses in the order of the clicks: the site first, then the mail
    // address. The count is asserted before both are indexed.
    ASSERT_EQ(opener->urls.size(), 2);
    EXPECT_EQ(opener->urls[0], QUrl(WEBSITE_URL));
    EXPECT_EQ(opener->urls[1], QUrl(build_support_mailto_url()));
    EXPECT_TRUE(MessageBox::shown_for_tests().isEmpty());
}

TEST_F(AboutDialogTest, FailedOpeningsNameTheAddress) {
    // Has to be set before the clicks; the installed opener is this same object, so it takes
    // effect at once.
    opener->answer = false;
    struct Case {
        const char *button;
        QString text;
    };
    const Case cases[] = {
        {"Открыть сайт", QStringLiteral("Не удалось открыть сайт:\n") + WEBSITE_URL},
        // Without a mail program the user can still write by hand.
        {"Написать в поддержку",
         QStringLiteral("Не удалось открыть почтовый клиент.\nНапишите на ") + SUPPORT_EMAIL + QStringLiteral(".")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        // Empties the list of boxes so that only_box() counts this case alone, and the responder
        // is installed again after the reset.
        MessageBox::reset_for_tests();
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        AboutDialog dialog;
        button(dialog, QString::fromUtf8(c.button))->click();
        const MessageBox::Shown shown = only_box();
        EXPECT_EQ(shown.kind, MessageBox::Kind::Warning);
        EXPECT_EQ(shown.title, QStringLiteral("О программе"));
        EXPECT_EQ(shown.text, c.text);
    }
}

TEST_F(AboutDialogTest, CopiesTheSupportAddressAndTheRequisites) {
    struct Case {
        const char *button;
        QString clipboard;
        QString text;
    };
    const Case cases[] = {
        {"Скопировать email поддержки", SUPPORT_EMAIL, QStringLiteral("Email поддержки скопирован:\n") + SUPPORT_EMAIL},
        {"Скопировать реквизиты", build_formatted_requisites(),
         QStringLiteral("Реквизиты скопированы:\n") + build_formatted_requisites()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        MessageBox::reset_for_tests();
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        // Cleared for each case, so the text compared below can only come from this click and not
        // from the case before.
        QGuiApplication::clipboard()->clear();
        AboutDialog dialog;
        button(dialog, QString::fromUtf8(c.button))->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard);
        const MessageBox::Shown shown = only_box();
        EXPECT_EQ(shown.kind, MessageBox::Kind::Information);
        EXPECT_EQ(shown.title, QStringLiteral("О программе"));
        EXPECT_EQ(shown.text, c.text);
    }
}

TEST_F(AboutDialogTest, WhatsNewOpensOverItWithoutRecordingTheVersion) {
    AboutDialog dialog;
    dialog.show();
    // Both start empty: if the click opens no dialog, the title and parent comparisons fail.
    QString opened_title;
    QWidget *opened_parent = nullptr;
    // Runs in place of the user while the dialog is open: it notes what is needed and rejects,
    // since the pointer is of no use once the dialog is gone.
    DialogRunner::set_responder_for_tests([&](QDialog &w) {
        opened_title = w.windowTitle();
        opened_parent = w.parentWidget();
        w.reject();
    });
    button(dialog, QStringLiteral("Что нового"))->click();
    EXPECT_EQ(opened_title, QStringLiteral("Что нового — Ортавин Кадрион"));
    EXPECT_EQ(opened_parent, &dialog);
    EXPECT_EQ(SettingsRepository().get_value(PRODUCT_LAST_SEEN_VERSION_KEY), QString());
    // Looking at the news from here must not count as having seen it, so the automatic display is
    // still due.
    EXPECT_TRUE(ReleaseInfoService().get_release_info().should_show_whats_new);
}

TEST_F(AboutDialogTest, EnterClosesTheDialog) {
    AboutDialog dialog;
    dialog.show();
    // Without an active window focusWidget() gives null, and the key press below would have no
    // target.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    // Should Enter open another dialog, it is closed again and noted.
    bool other_dialog = false;
    QTimer closer;
    // A dialog opened by Enter would run its own event loop inside keyClick() and block the test.
    // The timer fires in that loop too, so it can reject the dialog and let keyClick() return.
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()); modal && modal != &dialog) {
            other_dialog = true;
            modal->reject();
        }
    });
    closer.start();

    // The key goes to whatever the dialog itself gave the focus, as it would for a user who
    // presses Enter straight after opening.
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_Return);
    EXPECT_FALSE(other_dialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

} // namespace
