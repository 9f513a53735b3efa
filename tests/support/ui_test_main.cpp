/*
 * Runs widget tests in a QApplication with a Russian locale, secrets kept in memory and a desktop
 * opener that refuses.
 */
#include "platform/memory_secret_store.h"
#include "platform/recording_desktop_opener.h"
#include "platform/secret_store.h"

#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    // Must come before QApplication, which loads the platform plugin when constructed; a value
    // already set wins.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? qgetenv("QT_QPA_PLATFORM") : "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    set_secret_store_for_tests(std::make_shared<MemorySecretStore>());
    auto refusing = std::make_shared<RecordingDesktopOpener>();
    refusing->answer = false;
    set_desktop_opener_for_tests(refusing);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
