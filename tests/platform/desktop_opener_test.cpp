#include "platform/desktop_opener.h"

#include "platform/recording_desktop_opener.h"
#include "support/test_env.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(DesktopOpenerTest, WebUrlAcceptsOnlyAbsoluteHttpAddressesWithAHost) {
    struct Case {
        const char *text;
        bool web;
    };
    const Case cases[] = {
        {"https://service.nalog.ru/inn.do", true},
        {"  http://example.org/a?b=1#c  ", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"https://", false},
        {"http:/relative", false},
        {"file:///etc/passwd", false},
        {"ftp://example.org/file", false},
        {"\\\\server\\share\\tool.exe", false},
        {"ms-settings:privacy", false},
        {"javascript:alert(1)", false},
        {"example.org", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(is_web_url(QString::fromUtf8(c.text)), c.web) << c.text;
}

TEST(DesktopOpenerTest, AddressesReadInTheirOwnLetters) {
    struct Case {
        const char *address;
        const char *shown;
    };
    const Case cases[] = {
        {"https://xn--b1aew.xn--p1ai/rkl", "https://мвд.рф/rkl"},
        {"  https://xn--b1aew.xn--p1ai/  ", "https://мвд.рф/"},
        {"https://service.nalog.ru/inn.do", "https://service.nalog.ru/inn.do"},
        {"https://example.org/a%20b?q=%D0%B0", "https://example.org/a b?q=а"},
        {"https://user:secret@example.org/", "https://user@example.org/"},
        {"не адрес", "не адрес"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(address_for_display(QString::fromUtf8(c.address)), QString::fromUtf8(c.shown)) << c.address;
}

class DesktopOpenerSlotTest : public SandboxTest {
protected:
    void TearDown() override {
        set_desktop_opener_for_tests(nullptr);
        SandboxTest::TearDown();
    }
};

TEST_F(DesktopOpenerSlotTest, InstalledOpenerServesEveryCallUntilReset) {
    auto fake = std::make_shared<RecordingDesktopOpener>();
    set_desktop_opener_for_tests(fake);
    EXPECT_EQ(desktop_opener().get(), fake.get());
    fake->answer = false;
    EXPECT_FALSE(desktop_opener()->open_file(QStringLiteral("/x/y.pdf")));
    EXPECT_EQ(fake->files, QStringList{QStringLiteral("/x/y.pdf")});

    set_desktop_opener_for_tests(nullptr);
    EXPECT_NE(desktop_opener().get(), fake.get());
    EXPECT_NE(dynamic_cast<SystemDesktopOpener *>(desktop_opener().get()), nullptr);
}

TEST_F(DesktopOpenerSlotTest, SystemOpenerRefusesWhatIsNotThereWithoutAskingTheDesktop) {
    SystemDesktopOpener opener;
    const QString missing = sandbox() + QStringLiteral("/нет такого файла.pdf");
    EXPECT_FALSE(opener.open_file(missing));
    EXPECT_FALSE(opener.open_file(QString()));
    EXPECT_FALSE(opener.open_file(sandbox())); // a folder is no file
    EXPECT_FALSE(opener.open_folder(missing));
    EXPECT_FALSE(opener.open_url(QUrl()));
}

} // namespace
