/*
 * Checks that the release notes are offered on a fresh database, stop being offered once the
 * current version is stored as seen, and come back when the stored text is anything else.
 */
#include "services/release_info_service.h"

#include "app_metadata.h"
#include "database/init_db.h"
#include "repositories/settings_repository.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace {

class ReleaseInfoServiceTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        initialize_database();
    }
};

TEST_F(ReleaseInfoServiceTest, ShowsWhatsNewUntilTheInstalledVersionIsSeen) {
    const ReleaseInfoService service;
    ReleaseInfo info = service.get_release_info();
    EXPECT_TRUE(info.should_show_whats_new);
    EXPECT_EQ(info.current_release_notes_text, CURRENT_RELEASE_NOTES);
    EXPECT_FALSE(info.current_release_notes_text.isEmpty());

    service.mark_current_version_seen();
    EXPECT_EQ(SettingsRepository().get_value(PRODUCT_LAST_SEEN_VERSION_KEY), APP_VERSION);
    // Asked for anew, because info still holds the answer from before the version was marked as
    // seen.
    EXPECT_FALSE(service.get_release_info().should_show_whats_new);
}

TEST_F(ReleaseInfoServiceTest, AnyOtherStoredVersionShowsItAgain) {
    // Plain inequality, not an order: a downgrade shows the notes again too.
    const SettingsRepository settings;
    // Each turn overwrites the stored value. Padded, prefixed and empty texts must count as
    // another version just as a higher or lower number does.
    for (const QString &stored : {QStringLiteral("1.0.0"), QStringLiteral("0.9.0"), QStringLiteral(" 0.9.5"),
                                  QStringLiteral("v0.9.5"), QString()}) {
        settings.set_value(PRODUCT_LAST_SEEN_VERSION_KEY, stored);
        EXPECT_TRUE(ReleaseInfoService().get_release_info().should_show_whats_new) << stored.toStdString();
    }
}

} // namespace
