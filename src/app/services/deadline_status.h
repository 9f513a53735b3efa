#pragma once

#include <QDate>
#include <QString>

#include <optional>

// Statuses and priorities of deadlines.
inline const QString DEADLINE_STATUS_ACTIVE = QStringLiteral("активно");
inline const QString DEADLINE_STATUS_EXPIRED = QStringLiteral("истек");
inline const QString DEADLINE_STATUS_COMPLETED = QStringLiteral("исполнено");
inline const QString DEADLINE_PRIORITY_CRITICAL = QStringLiteral("критический");
inline const QString DEADLINE_PRIORITY_HIGH = QStringLiteral("высокий");
inline const QString DEADLINE_PRIORITY_MEDIUM = QStringLiteral("средний");
inline const QString DEADLINE_PRIORITY_LOW = QStringLiteral("низкий");

struct DeadlineStatusPriority {
    QString status;
    QString priority;
};

// Status and priority of a deadline by the days left until its date: below 0 "истек" and
// "критический"; 0 to 7 "критический", 8 to 15 "высокий", 16 to 30 "средний", else "низкий",
// all "активно".
DeadlineStatusPriority deadline_status_for_days_left(qint64 days_left);

// Whether a deadline type is that of the patent's deadline, "Патент" (trimmed, any case).
bool is_patent_deadline_type(const QString &deadline_type);

// The status and priority a running patent deadline stands at today. Its stored values are
// those of its last regeneration, and nothing regenerates them as days pass, so a deadline
// stored "активно" or "истек" (trimmed, any case) is read by its date against today; when
// the date cannot be read, by its stored values, trimmed and lower-cased. Nothing for a
// deadline that does not run: one marked done, or of another status.
std::optional<DeadlineStatusPriority> running_patent_deadline_state(const QString &status, const QString &priority,
                                                                    const std::optional<QDate> &expires_on,
                                                                    const QDate &today);
