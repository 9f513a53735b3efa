#include "platform/memory_secret_store.h"
#include "platform/recording_desktop_opener.h"
#include "platform/secret_store.h"

#include <QCoreApplication>
#include <QLocale>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // No test may reach the user's real credential store.
    set_secret_store_for_tests(std::make_shared<MemorySecretStore>());
    // Nor start a viewer: the desktop refuses to open anything unless a test installs its own.
    auto refusing = std::make_shared<RecordingDesktopOpener>();
    refusing->answer = false;
    set_desktop_opener_for_tests(refusing);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
