/*
 * Gives out the current time, day and timestamp text, all through now_datetime, so a clock pinned
 * for tests moves the three together.
 */
#include "services/time_utils.h"

#include <mutex>

namespace {
std::mutex g_clock_mutex;
std::function<QDateTime()> g_clock;
}

QDateTime now_datetime() {
    {
        // The pinned clock runs while this lock is held, so it must not ask now_datetime for the
        // time itself.
        std::lock_guard lock(g_clock_mutex);
        if (g_clock)
            return g_clock();
    }
    return QDateTime::currentDateTime();
}

QDate today() { return now_datetime().date(); }

QString format_timestamp(const QDateTime &value) {
    return value.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

QString now_timestamp() { return format_timestamp(now_datetime()); }

void set_clock_for_tests(std::function<QDateTime()> clock) {
    std::lock_guard lock(g_clock_mutex);
    g_clock = std::move(clock);
}

void reset_clock() {
    std::lock_guard lock(g_clock_mutex);
    g_clock = nullptr;
}
