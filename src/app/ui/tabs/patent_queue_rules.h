#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// How the patent queue of the patent workflow tab groups, words, colours, orders and counts
// workflow snapshots. Pure functions of the snapshot records.
namespace patent_queue {

enum class Group { Expired, ExpiringSoon, NeedsRecheck, MissingEvidence, Unchecked, Default };

// The first group that matches the snapshot's patent check and patent deadline.
Group group_of(const QVariantMap &snapshot);
QString group_key(Group group); // "expired", ..., "default"
int group_rank(Group group);
// The preset of the employees register that shows the same kind of worker.
QString employees_preset(Group group);

// What one queue row shows, derived from its snapshot.
struct QueueRow {
    Group group = Group::Default;
    QString status_text;
    QString row_tone;
    QString next_step_text;
    QString next_step_tone;
    QString owner_text;
    QString deadline_text; // empty when the patent has no deadline
    QString deadline_tone;
    QString evidence_text;
    QString evidence_tone;
    QString tooltip;
};
QueueRow derive_row(const QVariantMap &snapshot);

// "yyyy-MM-dd" for a DD.MM.YYYY text, the text itself otherwise, "9999-12-31" when empty.
QString deadline_sort_key(const QString &deadline_text);
// Group rank, deadline, employee name without regard to case, workflow id.
QList<QVariantMap> priority_order(QList<QVariantMap> snapshots);

struct Counter {
    QString key;
    QString title;
    int value = 0;
    QString tone; // as shown: a zero counter is muted unless it is neutral
};
inline const QStringList COUNTER_KEYS = {QStringLiteral("total"),           QStringLiteral("expiring_soon"),
                                         QStringLiteral("expired"),         QStringLiteral("needs_recheck"),
                                         QStringLiteral("missing_evidence"), QStringLiteral("unchecked")};
QList<Counter> counters(const QList<QVariantMap> &snapshots);

} // namespace patent_queue
