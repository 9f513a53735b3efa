/*
 * Grades a deadline by the days left to its date; the patent reader uses the same grading, so both
 * agree for the same day.
 */
#include "services/deadline_status.h"

namespace {

// Must stay lower case: it is compared with lower-cased text.
const QString kPatentType = QStringLiteral("патент");

} // namespace

DeadlineStatusPriority deadline_status_for_days_left(qint64 days_left) {
    if (days_left < 0)
        return {DEADLINE_STATUS_EXPIRED, DEADLINE_PRIORITY_CRITICAL};
    // Bounds rise from test to test, so each needs only its upper limit: 7 stops here, 8 falls
    // through to high.
    if (days_left <= 7)
        return {DEADLINE_STATUS_ACTIVE, DEADLINE_PRIORITY_CRITICAL};
    if (days_left <= 15)
        return {DEADLINE_STATUS_ACTIVE, DEADLINE_PRIORITY_HIGH};
    if (days_left <= 30)
        return {DEADLINE_STATUS_ACTIVE, DEADLINE_PRIORITY_MEDIUM};
    return {DEADLINE_STATUS_ACTIVE, DEADLINE_PRIORITY_LOW};
}

bool is_patent_deadline_type(const QString &deadline_type) {
    return deadline_type.trimmed().toLower() == kPatentType;
}

std::optional<DeadlineStatusPriority> running_patent_deadline_state(const QString &status, const QString &priority,
                                                                    const std::optional<QDate> &expires_on,
                                                                    const QDate &today) {
    const QString stored_status = status.trimmed().toLower();
    if (stored_status != DEADLINE_STATUS_ACTIVE && stored_status != DEADLINE_STATUS_EXPIRED)
        return std::nullopt;
    // The date outranks the stored status: yesterday's date gives -1, hence expired, even if
    // stored as active.
    if (expires_on)
        return deadline_status_for_days_left(today.daysTo(*expires_on));
    return DeadlineStatusPriority{stored_status, priority.trimmed().toLower()};
}
