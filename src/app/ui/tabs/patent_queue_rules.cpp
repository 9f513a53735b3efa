/*
 * Turns workflow snapshots, loosely typed maps, into the group, texts, tones, sort position and
 * counts of the patent queue. The group comes first and the rest hangs on it: derive_row words and
 * colours a row by it, priority_order sorts by its rank, and counters tallies its key. No state is
 * kept between calls. A missing key reads as an empty string or false, and the fallback texts and
 * tones are built on that.
 */
#include "ui/tabs/patent_queue_rules.h"

#include "services/tones.h"

#include <algorithm>

namespace patent_queue {

namespace {

QString text_of(const QVariantMap &snapshot, const char *key) {
    return snapshot.value(QString::fromLatin1(key)).toString();
}

bool flag_of(const QVariantMap &snapshot, const char *key) {
    return snapshot.value(QString::fromLatin1(key)).toBool();
}

// Falls from the validity label to the checked label to a fixed text, so the result is never
// empty. Only the MissingEvidence and Default rows use it; the other groups have a fixed status
// text.
QString validity_text(const QVariantMap &snapshot) {
    const QString validity = text_of(snapshot, "patent_verification_validity_label");
    if (!validity.isEmpty())
        return validity;
    const QString checked = text_of(snapshot, "patent_verification_checked_label");
    if (!checked.isEmpty())
        return checked;
    return QStringLiteral("Не проверен");
}

// Reached for the Default group only, which means a checked patent with evidence, no recheck due
// and no deadline alarm. That is why a snapshot without either tone ends as success rather than
// neutral.
QString default_tone(const QVariantMap &snapshot) {
    const QString status = text_of(snapshot, "patent_verification_status_tone");
    if (!status.isEmpty())
        return status;
    const QString readiness = text_of(snapshot, "workflow_readiness_tone");
    if (!readiness.isEmpty())
        return readiness;
    return TONE_SUCCESS;
}

QString owner_text(const QVariantMap &snapshot) {
    const QString employer = text_of(snapshot, "employer_name");
    const QString location = text_of(snapshot, "location_name");
    if (!employer.isEmpty() && !location.isEmpty())
        return employer + QStringLiteral(" / ") + location;
    if (!employer.isEmpty())
        return employer;
    if (!location.isEmpty())
        return location;
    return QStringLiteral("Не указано");
}

// Keeps what follows the last colon, so "Патент: 05.03.2025" gives "05.03.2025" and a label ending
// in a colon gives an empty text. A label without a colon comes back unchanged.
QString deadline_text(const QString &label) {
    const qsizetype colon = label.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return label;
    return label.mid(colon + 1).trimmed();
}

} // namespace

// The order of the tests is the priority. An expired patent that also needs a recheck is Expired,
// and a recheck flag wins over the patent being unchecked. What is left for Default is a checked
// patent with evidence and neither of the two deadline states.
Group group_of(const QVariantMap &snapshot) {
    const QString deadline_status = text_of(snapshot, "patent_verification_deadline_status");
    if (deadline_status == QLatin1String("expired"))
        return Group::Expired;
    if (deadline_status == QLatin1String("expiring_soon"))
        return Group::ExpiringSoon;
    if (flag_of(snapshot, "patent_verification_needs_recheck"))
        return Group::NeedsRecheck;
    const bool checked = flag_of(snapshot, "patent_verification_checked");
    if (checked && !flag_of(snapshot, "patent_verification_has_evidence"))
        return Group::MissingEvidence;
    if (!checked)
        return Group::Unchecked;
    return Group::Default;
}

// The keys must equal those in counters and COUNTER_KEYS, or a group is silently not counted.
// Default has a key but no counter. With no default label in the switch, a compiler can warn when
// a new group is added.
QString group_key(Group group) {
    switch (group) {
    case Group::Expired: return QStringLiteral("expired");
    case Group::ExpiringSoon: return QStringLiteral("expiring_soon");
    case Group::NeedsRecheck: return QStringLiteral("needs_recheck");
    case Group::MissingEvidence: return QStringLiteral("missing_evidence");
    case Group::Unchecked: return QStringLiteral("unchecked");
    case Group::Default: break;
    }
    return QStringLiteral("default");
}

// The rank is the declaration order of Group, from Expired = 0 to Default = 5, so reordering the
// enum reorders the queue.
int group_rank(Group group) { return static_cast<int>(group); }

// The text is handed to the employees register as its preset, so it works as an identifier. It is
// not always the row's status text: NeedsRecheck is "Требуется повторная проверка" here but "Нужна
// повторная проверка" in derive_row.
QString employees_preset(Group group) {
    switch (group) {
    case Group::Expired: return QStringLiteral("Патент истёк");
    case Group::ExpiringSoon: return QStringLiteral("Патент истекает скоро");
    case Group::NeedsRecheck: return QStringLiteral("Требуется повторная проверка");
    case Group::MissingEvidence: return QStringLiteral("Нет доказательств");
    case Group::Unchecked: return QStringLiteral("Патент не проверен");
    case Group::Default: break;
    }
    return QStringLiteral("Все");
}

QueueRow derive_row(const QVariantMap &snapshot) {
    QueueRow row;
    row.group = group_of(snapshot);
    switch (row.group) {
    case Group::Expired:
        row.status_text = QStringLiteral("Патент истёк");
        row.row_tone = TONE_DANGER;
        row.next_step_text = QStringLiteral("Открыть сроки патента");
        row.next_step_tone = TONE_DANGER;
        break;
    case Group::ExpiringSoon:
        row.status_text = QStringLiteral("Патент истекает скоро");
        row.row_tone = TONE_WARNING;
        row.next_step_text = QStringLiteral("Открыть сроки патента");
        row.next_step_tone = TONE_WARNING;
        break;
    case Group::NeedsRecheck:
        row.status_text = QStringLiteral("Нужна повторная проверка");
        row.row_tone = TONE_WARNING;
        row.next_step_text = QStringLiteral("Открыть проверку патента");
        row.next_step_tone = TONE_WARNING;
        break;
    case Group::MissingEvidence:
        row.status_text = validity_text(snapshot);
        row.row_tone = TONE_WARNING;
        row.next_step_text = QStringLiteral("Приложить доказательство");
        row.next_step_tone = TONE_WARNING;
        break;
    case Group::Unchecked:
        row.status_text = QStringLiteral("Не проверен");
        row.row_tone = TONE_MUTED;
        row.next_step_text = QStringLiteral("Открыть проверку патента");
        row.next_step_tone = TONE_WARNING;
        break;
    case Group::Default:
        row.status_text = validity_text(snapshot);
        row.row_tone = default_tone(snapshot);
        // With no group alarm, only a danger status tone still points to the patent check; the
        // other rows lead to the worker's card.
        row.next_step_text = text_of(snapshot, "patent_verification_status_tone") == TONE_DANGER
                                 ? QStringLiteral("Открыть проверку патента")
                                 : QStringLiteral("Открыть карточку работника");
        row.next_step_tone = TONE_NEUTRAL;
        break;
    }
    row.owner_text = owner_text(snapshot);
    const QString deadline_label = text_of(snapshot, "patent_verification_deadline_label");
    row.deadline_text = deadline_text(deadline_label);
    // Outside the two deadline groups the date has no alarm colour, even if the row itself is a
    // warning.
    if (row.group == Group::Expired)
        row.deadline_tone = TONE_DANGER;
    else if (row.group == Group::ExpiringSoon)
        row.deadline_tone = TONE_WARNING;
    else
        row.deadline_tone = row.deadline_text.isEmpty() ? TONE_MUTED : TONE_NEUTRAL;

    const bool checked = flag_of(snapshot, "patent_verification_checked");
    if (flag_of(snapshot, "patent_verification_has_evidence")) {
        row.evidence_text = QStringLiteral("Есть");
        row.evidence_tone = TONE_SUCCESS;
    } else {
        row.evidence_text = QStringLiteral("Нет");
        // Missing evidence is a warning only once a check exists that it could prove; before that
        // it is muted.
        row.evidence_tone = checked ? TONE_WARNING : TONE_MUTED;
    }

    QStringList lines;
    // The tooltip takes the full deadline label, not the shortened date. Empty parts are skipped
    // to avoid blank lines; owner and status are never empty, so at least two lines remain.
    for (const QString &line : {text_of(snapshot, "employee_name"), row.owner_text, row.status_text, deadline_label,
                                text_of(snapshot, "patent_verification_summary_text")})
        if (!line.isEmpty())
            lines.append(line);
    row.tooltip = lines.join(QLatin1Char('\n'));
    return row;
}

// "05.03.2025" becomes "2025-03-05", so comparing texts compares dates. Only the lengths of the
// parts are tested, not their digits. The key for an empty text puts workflows without a deadline
// after the dated ones of their group.
QString deadline_sort_key(const QString &text) {
    if (text.isEmpty())
        return QStringLiteral("9999-12-31");
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() == 3 && parts[0].size() == 2 && parts[1].size() == 2 && parts[2].size() == 4)
        return parts[2] + QLatin1Char('-') + parts[1] + QLatin1Char('-') + parts[0];
    return text;
}

// Computes the sort keys once per snapshot instead of in each comparison. The list is taken by
// value so that its maps can be moved into the keyed entries and out again.
QList<QVariantMap> priority_order(QList<QVariantMap> snapshots) {
    struct Keyed {
        int rank;
        QString deadline;
        QString name;
        qint64 id;
        QVariantMap snapshot;
    };
    QList<Keyed> keyed;
    keyed.reserve(snapshots.size());
    for (QVariantMap &snapshot : snapshots) {
        const QueueRow row = derive_row(snapshot);
        // A braced list is evaluated from left to right, so the name and id are read before the
        // last element moves the map away. Keep the move last.
        keyed.append({group_rank(row.group), deadline_sort_key(row.deadline_text),
                      text_of(snapshot, "employee_name").toLower(),
                      snapshot.value(QStringLiteral("id")).toLongLong(), std::move(snapshot)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (const int c = a.deadline.compare(b.deadline); c != 0)
            return c < 0;
        if (const int c = a.name.compare(b.name); c != 0)
            return c < 0;
        return a.id < b.id;
    });
    QList<QVariantMap> ordered;
    ordered.reserve(keyed.size());
    for (Keyed &entry : keyed)
        ordered.append(std::move(entry.snapshot));
    return ordered;
}

QList<Counter> counters(const QList<QVariantMap> &snapshots) {
    QList<Counter> result = {
        {QStringLiteral("total"), QStringLiteral("Всего на контроле"), 0, TONE_NEUTRAL},
        {QStringLiteral("expiring_soon"), QStringLiteral("Патент истекает скоро"), 0, TONE_WARNING},
        {QStringLiteral("expired"), QStringLiteral("Патент истёк"), 0, TONE_DANGER},
        {QStringLiteral("needs_recheck"), QStringLiteral("Нужна повторная проверка"), 0, TONE_WARNING},
        {QStringLiteral("missing_evidence"), QStringLiteral("Нет доказательств"), 0, TONE_WARNING},
        {QStringLiteral("unchecked"), QStringLiteral("Не проверен"), 0, TONE_MUTED},
    };
    // The total includes the Default group, which has no tile: with 2 expired, 3 unchecked and 5
    // default snapshots it shows 10 while the other tiles add up to 5.
    result[0].value = int(snapshots.size());
    for (const QVariantMap &snapshot : snapshots) {
        const QString key = group_key(group_of(snapshot));
        for (Counter &counter : result)
            if (counter.key == key && key != QLatin1String("total"))
                ++counter.value;
    }
    // Runs after the counting, because the tones above are those of a counter that has something
    // to show.
    for (Counter &counter : result)
        if (counter.value == 0 && counter.tone != TONE_NEUTRAL)
            counter.tone = TONE_MUTED;
    return result;
}

} // namespace patent_queue
