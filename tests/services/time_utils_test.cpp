/*
 * Checks now_timestamp and today against a clock pinned at 14:05:09.700, whose milliseconds must
 * vanish, then the 19-character form after reset.
 */
#include "services/time_utils.h"
#include "support/test_env.h"

class TimeUtilsTest : public SandboxTest {};

TEST_F(TimeUtilsTest, PinnedClockGivesTimestampWithoutZoneOrFraction) {
    set_clock_for_tests([] { return QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9, 700)); });
    EXPECT_EQ(now_timestamp(), QStringLiteral("2024-03-07T14:05:09"));
    EXPECT_EQ(today(), QDate(2024, 3, 7));
    reset_clock();
    EXPECT_EQ(now_timestamp().size(), 19);
}
