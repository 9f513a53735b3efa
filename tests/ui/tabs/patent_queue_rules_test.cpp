/*
 * Checks the rules that turn one patent verification record into a group, the texts and tones of
 * its queue row, its place in the queue and its share in the counters. The tests pass plain
 * QVariantMap records to group_of, derive_row, priority_order and counters and compare the
 * results, so they need no widget and no database. The group comes first: it fixes the preset, the
 * status text of the urgent rows and the leading sort criterion. The helper patent() writes the
 * four keys that decide the group, and further keys are laid over them where a test needs labels
 * or tones.
 */
#include "ui/tabs/patent_queue_rules.h"

#include "services/tones.h"

#include <gtest/gtest.h>

using namespace patent_queue;

namespace {


// The three flags stand in the order checked, has_evidence, needs_recheck, which is easy to mix up
// at the call sites. Entries of extra are inserted last, and QVariantMap::insert replaces an
// existing key, so a test can also override one of the four base values.
QVariantMap patent(const QString &deadline_status, bool checked, bool has_evidence, bool needs_recheck,
                   const QVariantMap &extra = {}) {
    QVariantMap record{{QStringLiteral("patent_verification_deadline_status"), deadline_status},
                       {QStringLiteral("patent_verification_checked"), checked},
                       {QStringLiteral("patent_verification_has_evidence"), has_evidence},
                       {QStringLiteral("patent_verification_needs_recheck"), needs_recheck}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

} // namespace

TEST(PatentQueueRules, EachRowFallsIntoTheFirstGroupThatMatches) {
    struct Case {
        const char *name;
        QVariantMap record;
        Group group;
        QString preset;
    };
    // The records overlap on purpose. The first one is expired, unchecked and due for a recheck at
    // once, so it fits three groups and only the order of the tests inside group_of makes it
    // Group::Expired. Reordering those tests breaks the cases named "beats".
    const QList<Case> cases = {
        {"expired beats a recheck and a missing check", patent("expired", false, false, true), Group::Expired,
         "Патент истёк"},
        {"expiring soon beats a recheck", patent("expiring_soon", true, false, true), Group::ExpiringSoon,
         "Патент истекает скоро"},
        {"active with a recheck", patent("active", true, true, true), Group::NeedsRecheck,
         "Требуется повторная проверка"},
        {"checked without evidence", patent("active", true, false, false), Group::MissingEvidence, "Нет доказательств"},
        {"not checked", patent("", false, false, false), Group::Unchecked, "Патент не проверен"},
        {"checked with evidence", patent("active", true, true, false), Group::Default, "Все"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(group_of(c.record), c.group);
        // Preset texts are not the status texts of the rows: the recheck preset is "Требуется
        // повторная проверка" while the row says "Нужна повторная проверка", and "Патент не
        // проверен" stands against "Не проверен". One cannot be used in place of the other.
        EXPECT_EQ(employees_preset(c.group), c.preset);
    }
}

TEST(PatentQueueRules, DerivedCellsOfEachGroup) {
    struct Case {
        const char *name;
        QVariantMap record;
        QString status, row_tone, next, next_tone, deadline, deadline_tone, evidence, evidence_tone;
    };
    // The deadline cell shows what follows the colon, so "Срок патента: 01.04.2024" becomes
    // "01.04.2024". A label without a colon is shown whole, as the first default case below
    // expects.
    const QVariantMap labels{{QStringLiteral("patent_verification_validity_label"), QStringLiteral("Действителен")},
                             {QStringLiteral("patent_verification_deadline_label"),
                              QStringLiteral("Срок патента: 01.04.2024")}};
    // Tones are worked out per cell, not per row. The deadline is danger or warning for the
    // expired and expiring groups, neutral for another group with a date and muted when empty.
    // Missing evidence warns when the patent was checked but stays muted when it was not, since
    // nothing could have been attached yet. In the default group the row tone falls back from the
    // check's tone to the readiness tone and then to success.
    const QList<Case> cases = {
        {"expired", patent("expired", true, true, false, labels), "Патент истёк", TONE_DANGER,
         "Открыть сроки патента", TONE_DANGER, "01.04.2024", TONE_DANGER, "Есть", TONE_SUCCESS},
        {"expiring", patent("expiring_soon", true, false, false, labels), "Патент истекает скоро", TONE_WARNING,
         "Открыть сроки патента", TONE_WARNING, "01.04.2024", TONE_WARNING, "Нет", TONE_WARNING},
        {"recheck", patent("active", true, true, true, labels), "Нужна повторная проверка", TONE_WARNING,
         "Открыть проверку патента", TONE_WARNING, "01.04.2024", TONE_NEUTRAL, "Есть", TONE_SUCCESS},
        {"missing evidence shows the validity", patent("active", true, false, false, labels), "Действителен",
         TONE_WARNING, "Приложить доказательство", TONE_WARNING, "01.04.2024", TONE_NEUTRAL, "Нет", TONE_WARNING},
        {"unchecked without deadline", patent("", false, false, false), "Не проверен", TONE_MUTED,
         "Открыть проверку патента", TONE_WARNING, "", TONE_MUTED, "Нет", TONE_MUTED},
        {"default takes the check's tone", patent("active", true, true, false,
                                                   {{QStringLiteral("patent_verification_checked_label"),
                                                     QStringLiteral("Проверен")},
                                                    {QStringLiteral("patent_verification_status_tone"), TONE_DANGER},
                                                    {QStringLiteral("patent_verification_deadline_label"),
                                                     QStringLiteral("без двоеточия")}}),
         "Проверен", TONE_DANGER, "Открыть проверку патента", TONE_NEUTRAL, "без двоеточия", TONE_NEUTRAL, "Есть",
         TONE_SUCCESS},
        {"default falls back to the readiness tone",
         patent("active", true, true, false, {{QStringLiteral("workflow_readiness_tone"), TONE_WARNING}}),
         "Не проверен", TONE_WARNING, "Открыть карточку работника", TONE_NEUTRAL, "", TONE_MUTED, "Есть", TONE_SUCCESS},
        {"default without tones is success", patent("active", true, true, false), "Не проверен", TONE_SUCCESS,
         "Открыть карточку работника", TONE_NEUTRAL, "", TONE_MUTED, "Есть", TONE_SUCCESS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QueueRow row = derive_row(c.record);
        EXPECT_EQ(row.status_text, c.status);
        EXPECT_EQ(row.row_tone, c.row_tone);
        EXPECT_EQ(row.next_step_text, c.next);
        EXPECT_EQ(row.next_step_tone, c.next_tone);
        EXPECT_EQ(row.deadline_text, c.deadline);
        EXPECT_EQ(row.deadline_tone, c.deadline_tone);
        EXPECT_EQ(row.evidence_text, c.evidence);
        EXPECT_EQ(row.evidence_tone, c.evidence_tone);
    }
}

TEST(PatentQueueRules, OwnerTextAndTooltip) {
    struct Case {
        QString employer, location, owner;
    };
    // These records carry none of the patent keys, so derive_row also has to cope with their
    // absence. The separator " / " appears only when both parts are filled.
    for (const Case &c : QList<Case>{{"Ромашка", "Склад", "Ромашка / Склад"},
                                     {"Ромашка", "", "Ромашка"},
                                     {"", "Склад", "Склад"},
                                     {"", "", "Не указано"}}) {
        SCOPED_TRACE(c.owner.toStdString());
        EXPECT_EQ(derive_row({{QStringLiteral("employer_name"), c.employer}, {QStringLiteral("location_name"), c.location}})
                      .owner_text,
                  c.owner);
    }
    // The tooltip joins name, owner, status and the full deadline label with line breaks. The
    // record has no employer, hence "Не указано" in the second line, and its empty summary must
    // add no blank line at the end.
    const QueueRow row = derive_row(patent("expired", true, true, false,
                                           {{QStringLiteral("employee_name"), QStringLiteral("Иванов Иван")},
                                            {QStringLiteral("patent_verification_deadline_label"),
                                             QStringLiteral("Срок патента: 01.03.2024")},
                                            {QStringLiteral("patent_verification_summary_text"), QString()}}));
    EXPECT_EQ(row.tooltip, QStringLiteral("Иванов Иван\nНе указано\nПатент истёк\nСрок патента: 01.03.2024"));
}

TEST(PatentQueueRules, DeadlineSortKey) {
    // Keys are compared as text, so the date is turned to year-month-day: "01.04.2024" sorts as
    // "2024-04-01". A date without two-digit day and month is handed back unchanged, and an empty
    // one gets a far future key that puts it behind real dates.
    EXPECT_EQ(deadline_sort_key(QStringLiteral("01.04.2024")), QStringLiteral("2024-04-01"));
    EXPECT_EQ(deadline_sort_key(QStringLiteral("1.4.2024")), QStringLiteral("1.4.2024"));
    EXPECT_EQ(deadline_sort_key(QStringLiteral("")), QStringLiteral("9999-12-31"));
}

TEST(PatentQueueRules, PriorityOrderByGroupDeadlineNameThenId) {
    // Checked, with evidence and without a recheck, so the deadline status alone decides the group
    // of these rows.
    const auto row = [](qint64 id, const QString &name, const QString &deadline_status, const QString &date) {
        return patent(deadline_status, true, true, false,
                      {{QStringLiteral("id"), id},
                       {QStringLiteral("employee_name"), name},
                       {QStringLiteral("patent_verification_deadline_label"),
                        date.isEmpty() ? QString() : QStringLiteral("Срок патента: ") + date}});
    };
    // Traced through: 6 is expired and leads; 8 and 5 expire soon, 15.03 before 20.03; 7 has the
    // earliest date of the default group; 3, 2 and 4 share 10.05.2025, where "Алексеев" precedes
    // "борисов" and the equal names fall to the ids 2 and 4; 1 has no date and closes the list.
    const QList<QVariantMap> ordered = priority_order({
        row(1, "Яковлев", "active", ""),              // default, no deadline: last of its group
        row(2, "борисов", "active", "10.05.2025"),    // default, same date as 3: by name without case
        row(3, "Алексеев", "active", "10.05.2025"),
        row(4, "Борисов", "active", "10.05.2025"),    // same name as 2 in another case: by id
        row(5, "Васильев", "expiring_soon", "20.03.2024"),
        row(6, "Григорьев", "expired", "01.03.2024"),
        row(7, "Дмитриев", "active", "01.01.2025"),   // earlier expiry first in the group
        row(8, "Егоров", "expiring_soon", "15.03.2024"),
    });
    QList<qint64> ids;
    for (const QVariantMap &r : ordered)
        ids.append(r.value(QStringLiteral("id")).toLongLong());
    EXPECT_EQ(ids, (QList<qint64>{6, 8, 5, 7, 3, 2, 4, 1}));
}

TEST(PatentQueueRules, CountersCountGroupsAndMuteZeros) {
    const QList<Counter> empty = counters({});
    // An empty queue still gives all six counters, so the tab can draw them before there is data.
    // The assertion stops here on another size, as the comparisons below go by position.
    ASSERT_EQ(empty.size(), 6);
    QStringList keys, titles, tones;
    for (const Counter &c : empty) {
        keys.append(c.key);
        titles.append(c.title);
        tones.append(c.tone);
        EXPECT_EQ(c.value, 0);
    }
    EXPECT_EQ(keys, COUNTER_KEYS);
    EXPECT_EQ(titles, (QStringList{"Всего на контроле", "Патент истекает скоро", "Патент истёк",
                                   "Нужна повторная проверка", "Нет доказательств", "Не проверен"}));
    EXPECT_EQ(tones, (QStringList{TONE_NEUTRAL, TONE_MUTED, TONE_MUTED, TONE_MUTED, TONE_MUTED, TONE_MUTED}));

    // Five records give a total of 5 but only 4 in the groups, because the default group has no
    // counter of its own. The second record is both expired and unchecked and counts once, as
    // expired.
    const QList<Counter> some = counters({patent("expired", true, true, false), patent("expired", false, false, false),
                                          patent("active", true, false, false), patent("active", true, true, false),
                                          patent("", false, false, false)});
    QList<int> values;
    tones.clear();
    for (const Counter &c : some) {
        values.append(c.value);
        tones.append(c.tone);
    }
    EXPECT_EQ(values, (QList<int>{5, 0, 2, 0, 1, 1}));
    // A filled counter takes its group's tone, and for the unchecked group that tone is muted as
    // well, so the last entry looks the same with 1 as with 0.
    EXPECT_EQ(tones, (QStringList{TONE_NEUTRAL, TONE_MUTED, TONE_DANGER, TONE_MUTED, TONE_WARNING, TONE_MUTED}));
}
