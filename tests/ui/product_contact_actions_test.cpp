/*
 * Drives the actions that open the site, write to support and copy contact details, with a
 * recording desktop opener and a message box answered by code in place of a person. Each test
 * walks a table of actions through one set of checks. The fixture installs a new opener
 * beforehand, and the checks read back the recorded addresses, the boxes shown and the application
 * clipboard.
 */
#include "ui/product_contact_actions.h"

#include "app_metadata.h"
#include "platform/recording_desktop_opener.h"
#include "ui/message_box.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class ProductContactActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        opener = std::make_shared<RecordingDesktopOpener>();
        set_desktop_opener_for_tests(opener);
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        // The clipboard outlives a single test, so text left by an earlier one could otherwise
        // satisfy a copy check.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override {
        // Leaves a recorder that answers false in place of this test's own, so a later open
        // request in the same process meets a refusal.
        auto refusing = std::make_shared<RecordingDesktopOpener>();
        refusing->answer = false;
        set_desktop_opener_for_tests(refusing);
        MessageBox::reset_for_tests();
    }
    std::shared_ptr<RecordingDesktopOpener> opener;
};

TEST_F(ProductContactActionsTest, OpenersWarnOnlyWhenTheDesktopRefuses) {
    struct Case {
        std::function<void(QWidget *, const QString &)> action;
        QUrl url;
        QString warning;
    };
    const Case cases[] = {
        {open_product_website, QUrl(WEBSITE_URL), QStringLiteral("Не удалось открыть сайт:\n") + WEBSITE_URL},
        {contact_product_support, QUrl(build_support_mailto_url()),
         QStringLiteral("Не удалось открыть почтовый клиент.\nНапишите на ") + SUPPORT_EMAIL + QLatin1Char('.')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        opener->answer = true;
        opener->urls.clear();
        // The round before leaves one recorded box behind, while the checks below count from an
        // empty record, so this setup has to stay ahead of the action in each round.
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        c.action(nullptr, QStringLiteral("Заголовок"));
        EXPECT_EQ(opener->urls, QList<QUrl>{c.url});
        EXPECT_TRUE(MessageBox::shown_for_tests().isEmpty());

        opener->answer = false;
        c.action(nullptr, QStringLiteral("Заголовок"));
        ASSERT_EQ(MessageBox::shown_for_tests().size(), 1);
        const MessageBox::Shown shown = MessageBox::shown_for_tests().first();
        EXPECT_EQ(shown.kind, MessageBox::Kind::Warning);
        EXPECT_EQ(shown.title, QStringLiteral("Заголовок"));
        EXPECT_EQ(shown.text, c.warning);
    }
}

TEST_F(ProductContactActionsTest, CopiesPutTheValueOnTheClipboardAndSaySo) {
    struct Case {
        std::function<void(QWidget *, const QString &)> action;
        QString value;
        QString first_line;
    };
    const Case cases[] = {
        {copy_support_email, SUPPORT_EMAIL, QStringLiteral("Email поддержки скопирован:")},
        {copy_product_requisites, build_formatted_requisites(), QStringLiteral("Реквизиты скопированы:")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first_line.toStdString());
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        c.action(nullptr, QStringLiteral("О программе"));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.value);
        ASSERT_EQ(MessageBox::shown_for_tests().size(), 1);
        const MessageBox::Shown shown = MessageBox::shown_for_tests().first();
        EXPECT_EQ(shown.kind, MessageBox::Kind::Information);
        EXPECT_EQ(shown.title, QStringLiteral("О программе"));
        EXPECT_EQ(shown.text, c.first_line + QLatin1Char('\n') + c.value);
    }
    // SetUp made this opener for the test alone, so zero calls covers both copy actions.
    EXPECT_EQ(opener->calls(), 0);
}

} // namespace
