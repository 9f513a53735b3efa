/*
 * Pins how a stored deadline becomes a row of the list, with its owner, context, urgency, tone and
 * next action, and how rows are put in order. A record goes in as a map or as a list entry, a
 * RowPreparer turns it into a Row and can fill an OrderKey on the way, and free functions make the
 * tooltips and texts from the Row. The fixture pins the clock, since a running patent deadline is
 * judged by its date against today. A preparer may serve many records in turn, so several tests
 * look for traces of an earlier record in a later row.
 */
#include "ui/tabs/deadline_row_presentation.h"

#include "services/time_utils.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The day the clock is pinned to; the rows' date is 20 days later.
const QDate kToday(2024, 4, 11);

// Leaves open the fields that decide the wording. The fixed date is 20 days after the pinned day,
// which gives a running patent medium priority whatever is passed in; dated() replaces it where
// another distance is needed.
QVariantMap row(const QString &type, const QString &status, const QString &priority, const QString &comment = {},
                const QString &source = {}) {
    return {{QStringLiteral("id"), 1},
            {QStringLiteral("employee_id"), 7},
            {QStringLiteral("employee_full_name"), QStringLiteral("Иванов Иван")},
            {QStringLiteral("deadline_type"), type},
            {QStringLiteral("source_field"), source},
            {QStringLiteral("status"), status},
            {QStringLiteral("priority"), priority},
            {QStringLiteral("comment"), comment},
            {QStringLiteral("expiration_date"), QStringLiteral("2024-05-01")}};
}

// A fresh preparer for each call, so nothing carries over from an earlier record. The flag decides
// whether a patent's tooltip offers the workflow tab.
deadline_rows::Row prepared(const QVariantMap &record, bool jump = false) {
    return deadline_rows::RowPreparer(jump).prepare(record);
}

QString value(const QVariantMap &record, const char *key) { return record.value(QString::fromLatin1(key)).toString(); }

// Takes the record by value and returns the changed copy, so the caller's map stays as it was.
QVariantMap dated(QVariantMap record, const QString &date) {
    record.insert(QStringLiteral("expiration_date"), date);
    return record;
}

// A running patent deadline is read by its date against today: the clock is pinned.
class DeadlineRowPresentation : public ::testing::Test {
protected:
    void SetUp() override { set_clock_for_tests([] { return QDateTime(kToday, QTime(9, 0, 0)); }); }
    // The clock is global; without this, later tests in the same process would go on living on 11
    // April 2024.
    void TearDown() override { reset_clock(); }
};

} // namespace

TEST_F(DeadlineRowPresentation, ContextUrgencyToneAndNextAction) {
    struct Case {
        QVariantMap record;
        QString context;
        QString urgency;
        QString tone;
        QString next_action;
    };
    // Distances from 11 April decide for running patents: 1 May is 20 days off and amber without
    // hurry, 21 April is 10 and "Скоро", 14 April is 3 and red, 1 June is 51 and blue. Type and
    // status match regardless of case and outer spaces. A recheck's context keeps the last check
    // up to the end of its sentence with runs of spaces closed up, so "вчера   вечером! Ещё" gives
    // "вчера вечером", while the dots inside 01.02.2024 do not cut it.
    const Case cases[] = {
        {row("Патент", "активно", "средний"), "Контроль срока патента", "Активно", "#b26a00", "Открыть проверку патента"},
        {dated(row("Патент", "активно", "высокий"), "2024-04-21"), "Патент истекает скоро", "Скоро", "#b26a00",
         "Открыть проверку патента"},
        {dated(row(" патент ", "Активно", "КРИТИЧЕСКИЙ"), "2024-04-14"), "Патент истекает скоро", "Скоро", "#c62828",
         "Открыть проверку патента"},
        {dated(row("Патент", "истек", "критический"), "2024-04-01"), "Патент истёк", "Просрочено", "#c62828",
         "Открыть проверку патента"},
        {dated(row("Патент", "активно", "низкий"), "2024-06-01"), "Контроль срока патента", "Активно", "#38598b",
         "Открыть проверку патента"},
        // The priority rule comes before the done rule.
        {row("Паспорт", "исполнено", "критический"), "Контроль срока: паспорт", "Исполнено", "#c62828",
         "Открыть карточку"},
        {row("Паспорт", "исполнено", "низкий"), "Контроль срока: паспорт", "Исполнено", "#5f6b7a", "Открыть карточку"},
        {row("Паспорт", "отложено", "низкий"), "Контроль срока: паспорт", "Отложено", "#5f6b7a", "Открыть карточку"},
        {row("Паспорт", "", ""), "Контроль срока: паспорт", "Не указано", "#5f6b7a", "Открыть карточку"},
        {row("", "", ""), "Контроль срока", "Не указано", "#5f6b7a", "Открыть карточку"},
        {row("Паспорт", "активно", "низкий", "Автоматически создано по сроку действия паспорта."),
         "Автоматически создано по сроку действия паспорта", "Активно", "#5f6b7a", "Открыть карточку"},
        {row("Повторная проверка РКЛ", "активно", "критический", "Проверка устарела. Последняя проверка: 01.02.2024."),
         "Нужна повторная проверка РКЛ. Последняя проверка: 01.02.2024", "Скоро", "#c62828", "Открыть проверку РКЛ"},
        {row("Повторная проверка РКЛ", "истек", "критический", "Последняя проверка: 01.02.2024."),
         "Просрочена повторная проверка РКЛ. Последняя проверка: 01.02.2024", "Просрочено", "#c62828",
         "Открыть проверку РКЛ"},
        {row("Повторная проверка патента", "активно", "низкий", "ПОСЛЕДНЯЯ ПРОВЕРКА:   вчера   вечером! Ещё"),
         "Нужна повторная проверка патента. Последняя проверка: вчера вечером", "Активно", "#38598b",
         "Открыть проверку патента"},
        // Related by the source field alone.
        {row("Другое", "активно", "низкий", {}, "rkl_verification_recheck"), "Контроль срока: другое", "Активно",
         "#38598b", "Открыть проверку РКЛ"},
    };
    for (const Case &c : cases) {
        const deadline_rows::Row r = prepared(c.record);
        SCOPED_TRACE((value(c.record, "deadline_type") + " " + value(c.record, "status") + " " + value(c.record, "comment")).toStdString());
        EXPECT_EQ(r.context_label, c.context);
        EXPECT_EQ(r.urgency_label, c.urgency);
        EXPECT_EQ(deadline_rows::tone_color(r.tone), c.tone);
        EXPECT_EQ(r.next_action_label, c.next_action);
    }

    // Without an employee there is no card to open, so the suggested action falls back to checking
    // the record.
    QVariantMap nobody = row("Паспорт", "активно", "низкий");
    nobody.remove(QStringLiteral("employee_id"));
    EXPECT_EQ(prepared(nobody).next_action_label, "Проверить запись");
}

TEST_F(DeadlineRowPresentation, TooltipsAndOwner) {
    QVariantMap record = row("Паспорт", "активно", "низкий", "Автоматически создано по сроку действия паспорта.");
    record.insert(QStringLiteral("employer_name"), QStringLiteral(" ООО Ромашка "));
    record.insert(QStringLiteral("employment_record_id"), 5);
    // The same preparer serves the following calls while the record changes under employment id 5,
    // so an owner label remembered by that id alone would come out stale.
    deadline_rows::RowPreparer preparer(true);
    EXPECT_EQ(preparer.prepare(record).owner_label, "ООО Ромашка");
    record.insert(QStringLiteral("location_name"), QStringLiteral(" Склад "));
    deadline_rows::Row r = preparer.prepare(record);
    EXPECT_EQ(r.owner_label, "ООО Ромашка / Склад");
    EXPECT_EQ(r.location_name, "Склад");
    // Three lines: the context without its final full stop, the comment as stored, then status and
    // priority. The first two look alike because the context was taken from the automatic comment.
    EXPECT_EQ(deadline_rows::context_tooltip(r), "Автоматически создано по сроку действия паспорта\n"
                                                 "Автоматически создано по сроку действия паспорта.\n"
                                                 "Статус основы: активно / низкий");
    EXPECT_EQ(deadline_rows::status_priority_label(r), "активно / низкий");
    EXPECT_EQ(deadline_rows::next_action_tooltip(r), "ПКМ по строке: Открыть карточку работника");
    // The record tooltip ends with the whole context tooltip, which is why the expected text calls
    // that function instead of repeating its lines.
    EXPECT_EQ(deadline_rows::record_tooltip(r),
              "Иванов Иван\nООО Ромашка / Склад\nПаспорт\n" + deadline_rows::context_tooltip(r));
    EXPECT_EQ(deadline_rows::date_text(r), "01.05.2024");

    // Another record of the same employment whose employer reads otherwise gets its own owner.
    QVariantMap renamed = record;
    renamed.insert(QStringLiteral("employer_name"), QStringLiteral("ООО Астра"));
    renamed.insert(QStringLiteral("location_name"), QStringLiteral("Склад"));
    EXPECT_EQ(preparer.prepare(renamed).owner_label, "ООО Астра / Склад");
    // Back to the first employer, now with an empty location: the label must lose its second half
    // and not keep "Склад" from an earlier call.
    record.insert(QStringLiteral("location_name"), QStringLiteral(""));
    EXPECT_EQ(preparer.prepare(record).owner_label, "ООО Ромашка");
    // A location without an employment record is none.
    record.remove(QStringLiteral("employment_record_id"));
    record.insert(QStringLiteral("location_name"), QStringLiteral("Склад"));
    EXPECT_EQ(preparer.prepare(record).owner_label, "ООО Ромашка");
    EXPECT_EQ(preparer.prepare(record).location_name, "");

    // A row with no employer, comment, status or priority. The owner falls back to a set text, the
    // tooltip shrinks to the context line, and the status label stays empty instead of showing a
    // lone slash.
    QVariantMap alone = row("Паспорт", "", "");
    EXPECT_EQ(prepared(alone).owner_label, "Не указано");
    EXPECT_EQ(deadline_rows::context_tooltip(prepared(alone)), "Контроль срока: паспорт");
    EXPECT_EQ(deadline_rows::status_priority_label(prepared(alone)), "");
    // An unreadable date gives an empty text, not its raw characters.
    alone.insert(QStringLiteral("expiration_date"), QStringLiteral("не дата"));
    EXPECT_EQ(deadline_rows::date_text(prepared(alone)), "");

    // For a patent the flag adds the workflow tab as a last action. The recheck row further down
    // is prepared with true as well and gets no such entry.
    const QVariantMap patent = row("Патент", "активно", "низкий");
    EXPECT_EQ(deadline_rows::next_action_tooltip(prepared(patent, true)),
              "ПКМ по строке: Открыть карточку работника, Открыть проверку патента, "
              "Приложить доказательство по патенту, Открыть Патентный контур");
    EXPECT_EQ(deadline_rows::next_action_tooltip(prepared(patent, false)),
              "ПКМ по строке: Открыть карточку работника, Открыть проверку патента, "
              "Приложить доказательство по патенту");
    EXPECT_EQ(deadline_rows::next_action_tooltip(prepared(row("Повторная проверка РКЛ", "активно", "низкий"), true)),
              "ПКМ по строке: Открыть карточку работника, Открыть проверку РКЛ, Приложить доказательство по РКЛ");
}

// One preparer reads many records, one after another, with keys missing or added; each row
// keeps of its record what the list shows and the tooltips need.
TEST_F(DeadlineRowPresentation, RecordsOfOneReadAndRecordsWithOtherKeys) {
    deadline_rows::RowPreparer preparer(false);
    QVariantMap first = dated(row("Патент", "истек", "низкий", "Срок истёк. Последняя проверка: 02.03.2024."),
                              QStringLiteral("2024-04-01"));
    first.insert(QStringLiteral("employment_record_id"), 9);
    first.insert(QStringLiteral("employee_status"), QStringLiteral("Активный"));
    QVariantMap second = first; // the same key texts, other values
    second.insert(QStringLiteral("id"), 2);
    second.insert(QStringLiteral("deadline_type"), QStringLiteral("Виза"));
    second.insert(QStringLiteral("status"), QStringLiteral("активно"));
    // Present but null, unlike the employment key that is taken out further down; either way the
    // id has to read as 0.
    second.insert(QStringLiteral("employee_id"), QVariant());
    second.insert(QStringLiteral("comment"), QVariant());
    second.insert(QStringLiteral("employee_status"), QStringLiteral(" Архив "));
    // A QVariantMap keeps its keys sorted, so "aaa" moves the others one place down, "zzz" follows
    // them, and the removed key closes a gap in between. Reading by remembered positions would
    // pick up the wrong values.
    QVariantMap fewer = second; // a key gone, one more
    fewer.remove(QStringLiteral("employment_record_id"));
    fewer.insert(QStringLiteral("aaa"), 1);
    fewer.insert(QStringLiteral("zzz"), 2);
    fewer.insert(QStringLiteral("id"), 3);
    fewer.insert(QStringLiteral("employee_status"), QVariant());

    // The same key goes into the three calls, so each has to overwrite what the one before left in
    // it.
    deadline_rows::OrderKey key;
    const deadline_rows::Row a = preparer.prepare(first, &key);
    EXPECT_EQ(a.id, 1);
    EXPECT_EQ(a.employee_id, 7);
    EXPECT_EQ(a.employment_record_id, 9);
    // This follows the employee's status: "Активный" gives true, " Архив " gives false in spite of
    // its spaces, and the null status of the third record gives true.
    EXPECT_TRUE(a.operational);
    EXPECT_EQ(a.context_label, "Патент истёк. Последняя проверка: 02.03.2024");
    EXPECT_EQ(a.urgency_label, "Просрочено");
    EXPECT_TRUE(a.patent_related);
    // The last check is copied into the context, and the comment itself stays whole for the
    // tooltip.
    EXPECT_EQ(a.comment, "Срок истёк. Последняя проверка: 02.03.2024.");
    EXPECT_EQ(key.group, 0);
    // The name enters the key in lower case, so sorting by name ignores case.
    EXPECT_EQ(key.name, "иванов иван");
    EXPECT_EQ(key.date, "2024-04-01");

    const deadline_rows::Row b = preparer.prepare(second, &key);
    EXPECT_EQ(b.id, 2);
    EXPECT_EQ(b.employee_id, 0);
    EXPECT_EQ(b.employment_record_id, 9);
    EXPECT_EQ(b.deadline_type, "Виза");
    EXPECT_EQ(b.context_label, "Контроль срока: виза");
    EXPECT_EQ(b.next_action_label, "Проверить запись");
    // The type is a visa now and the source field is empty, so the mark of the first record must
    // not carry over.
    EXPECT_FALSE(b.patent_related);
    EXPECT_FALSE(b.operational);
    // A running visa of low priority falls into group 2, behind the expired in 0 and the urgent in
    // 1; done deadlines come last in 3.
    EXPECT_EQ(key.group, 2);
    EXPECT_EQ(key.id, 2);

    const deadline_rows::Row c = preparer.prepare(fewer, &key);
    EXPECT_EQ(c.id, 3);
    // The key is gone from this record, so the 9 of the two before must not survive.
    EXPECT_EQ(c.employment_record_id, 0);
    EXPECT_EQ(c.deadline_type, "Виза");
    EXPECT_EQ(c.urgency_label, "Активно");
    EXPECT_TRUE(c.operational);
    // And back to the first keys.
    EXPECT_EQ(preparer.prepare(first).context_label, a.context_label);
    EXPECT_EQ(preparer.prepare(second).id, 2);
}

TEST_F(DeadlineRowPresentation, Order) {
    // The name defaults to one common value, so it decides the order just where a case sets
    // another.
    const auto make = [](int id, const QString &type, const QString &status, const QString &priority,
                         const QString &date, const QString &name = QStringLiteral("А")) {
        QVariantMap r = row(type, status, priority);
        r.insert(QStringLiteral("id"), id);
        r.insert(QStringLiteral("expiration_date"), date);
        r.insert(QStringLiteral("employee_full_name"), name);
        return r;
    };
    // Row 5 is stored as expired and leads; 1 is done and goes last for all its critical priority.
    // Among the urgent, patents come first: 6, 8 and 9 are due in 4 days and critical, 7 is
    // critical without a date, 4 is due in 9 days and high. Passport 3 follows, then 2, which is
    // not urgent. "б" and "Б" are equal once case is ignored, so the ids put 8 before 9.
    QList<QVariantMap> rows = {
        make(1, "Паспорт", "исполнено", "критический", "2020-01-01"),
        make(2, "Паспорт", "активно", "низкий", "2020-01-01"),
        make(3, "Паспорт", "активно", "критический", "2020-01-01"),
        make(4, "Патент", "активно", "высокий", "2024-04-20"),
        make(5, "Паспорт", "истек", "низкий", "2030-01-01"),
        make(6, "Патент", "активно", "критический", "2024-04-15"),
        make(7, "Патент", "активно", "критический", ""),
        make(8, "Патент", "активно", "критический", "2024-04-15", "б"),
        make(9, "Патент", "активно", "критический", "2024-04-15", "Б"),
    };
    // std::sort gives no promise about equal elements, so a fixed result needs the id as the last
    // criterion.
    std::sort(rows.begin(), rows.end(), deadline_rows::comes_before);
    QList<int> ids;
    for (const QVariantMap &r : rows)
        ids.append(r.value(QStringLiteral("id")).toInt());
    // Expired first; among urgent ones migration first whatever the priority; no date last
    // within its kind; equal names by id.
    EXPECT_EQ(ids, (QList<int>{5, 6, 8, 9, 7, 4, 3, 2, 1}));

    // Dates compare as stored texts, whether or not they are written as YYYY-MM-DD; the
    // prepared rows keep that order.
    QList<QVariantMap> dated = {
        make(1, "Паспорт", "активно", "низкий", "abc"),        make(2, "Паспорт", "активно", "низкий", "2020-1-5"),
        make(3, "Паспорт", "активно", "низкий", ""),           make(4, "Паспорт", "активно", "низкий", "2020-02-01"),
        make(5, "Паспорт", "активно", "низкий", "2020-01-01"), make(6, "Паспорт", "активно", "низкий", "2020-0a-01"),
        make(7, "Паспорт", "активно", "низкий", "2019-12-31"),
    };
    // Character by character, 2019-12-31, 2020-01-01 and 2020-02-01 come first, then "2020-0a-01"
    // because a letter is above a digit, then "2020-1-5" because 1 is above 0. The empty date
    // follows these but still comes before "abc".
    std::sort(dated.begin(), dated.end(), deadline_rows::comes_before);
    ids.clear();
    for (const QVariantMap &r : dated)
        ids.append(r.value(QStringLiteral("id")).toInt());
    EXPECT_EQ(ids, (QList<int>{7, 5, 4, 6, 2, 3, 1}));
    deadline_rows::RowPreparer preparer(false);
    // Trying each neighbouring pair both ways rules out ties, so the keys of prepared rows have to
    // give the same strict order as the comparison of the records did.
    for (int i = 1; i < dated.size(); ++i) {
        deadline_rows::OrderKey before;
        deadline_rows::OrderKey after;
        preparer.prepare(dated[i - 1], &before);
        preparer.prepare(dated[i], &after);
        EXPECT_TRUE(before < after) << i;
        EXPECT_FALSE(after < before) << i;
    }
}

// Nothing regenerates the stored status and priority as days pass: a running patent deadline
// reads as its date gives today, in the urgency, the tone, the context, the status tooltip
// and the order; a deadline of another type, or one marked done, as stored.
TEST_F(DeadlineRowPresentation, RunningPatentDeadlineReadsItsDateAgainstToday) {
    struct Case {
        QVariantMap record;
        QString urgency;
        QString context;
        QString tone;
        QString status_priority;
        int group;
    };
    // Counted from 11 April: 6 April is 5 days past and expired, 21 April is 10 ahead and high, 1
    // May is 20 and medium, 31 May is 50 and low, even though that row is stored as expired and
    // critical. The done patent and the passport are also past their dates, yet keep their stored
    // values and fall into groups 3 and 2.
    const Case cases[] = {
        {dated(row("Патент", "активно", "низкий"), "2024-04-06"), "Просрочено", "Патент истёк", "#c62828",
         "истек / критический", 0},
        {dated(row("Патент", "активно", "низкий"), "2024-04-21"), "Скоро", "Патент истекает скоро", "#b26a00",
         "активно / высокий", 1},
        {dated(row("Патент", "активно", "низкий"), "2024-05-01"), "Активно", "Контроль срока патента", "#b26a00",
         "активно / средний", 2},
        {dated(row(" ПАТЕНТ ", "Истек", "критический"), "2024-05-31"), "Активно", "Контроль срока патента",
         "#38598b", "активно / низкий", 2},
        {dated(row("Патент", "исполнено", "низкий"), "2024-04-06"), "Исполнено", "Контроль срока патента", "#5f6b7a",
         "исполнено / низкий", 3},
        // A date that cannot be read leaves the stored values to decide.
        {dated(row("Патент", "активно", "низкий"), "не дата"), "Активно", "Контроль срока патента", "#38598b",
         "активно / низкий", 2},
        {dated(row("Паспорт", "активно", "низкий"), "2024-04-06"), "Активно", "Контроль срока: паспорт", "#5f6b7a",
         "активно / низкий", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((value(c.record, "deadline_type") + " " + value(c.record, "status") + " " +
                      value(c.record, "expiration_date"))
                         .toStdString());
        deadline_rows::OrderKey key;
        const deadline_rows::Row r = deadline_rows::RowPreparer(false).prepare(c.record, &key);
        EXPECT_EQ(r.urgency_label, c.urgency);
        EXPECT_EQ(r.context_label, c.context);
        EXPECT_EQ(deadline_rows::tone_color(r.tone), c.tone);
        EXPECT_EQ(deadline_rows::status_priority_label(r), c.status_priority);
        EXPECT_EQ(key.group, c.group);
        // order_key takes the record directly, without a row, and has to arrive at the same group
        // as the key filled in by prepare.
        EXPECT_EQ(deadline_rows::order_key(c.record).group, c.group);
    }
}

// The list is put in order through ranks of the dates and names: the same order as the keys'
// own, whether texts are shared or stored apart, dates written as dates or not.
TEST_F(DeadlineRowPresentation, DisplayOrderIsTheOrderOfTheKeys) {
    // The pools hold duplicates, malformed dates and empty texts, so ties and odd values keep
    // coming up. Repeated entries are equal in text but apart in storage. U+1F600 is stored as a
    // pair that starts with 0xD83D, which is below 0xFFFF.
    const QStringList dates = {"2024-01-05", "2024-1-5", "", "abc", "2023-12-31", "9999-12-31", "2024-01-05"};
    // Code units, not code points: a character beyond U+FFFF comes before U+FFFF.
    const QStringList names = {"иванов", "", "Иванов", "петров", "иванов иван", "иванов",
                               QString::fromUcs4(U"\U0001F600"), QString(QChar(0xFFFF))};
    std::vector<deadline_rows::OrderKey> keys;
    // A fixed seed gives the same keys in each run, so a failure can be repeated.
    unsigned seed = 7;
    const auto next = [&seed](unsigned below) {
        // Unsigned arithmetic wraps around by definition, so the overflow is harmless. The upper
        // bits are used because the low bits of such a generator repeat quickly. The result lies
        // between 0 and below - 1, and below must not be 0.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    for (int i = 0; i < 600; ++i) {
        deadline_rows::OrderKey key;
        // Small ranges make ties frequent in the leading fields, so that the date, the name and
        // the id get to decide.
        key.group = int(next(4));
        key.migration_rank = int(next(2));
        key.priority_rank = int(next(5));
        // Every other text is a copy of its own, not shared with the pool.
        const QString &date = dates[qsizetype(next(unsigned(dates.size())))];
        const QString &name = names[qsizetype(next(unsigned(names.size())))];
        // Building a QString from pointer and size makes new storage. Odd i copies the date, and i
        // not divisible by 3 copies the name: at i = 2 the date is shared and the name apart, at i
        // = 3 it is the other way round.
        key.date = i % 2 ? QString(date.constData(), date.size()) : date;
        key.name = i % 3 ? QString(name.constData(), name.size()) : name;
        key.id = qint64(next(40));
        keys.push_back(key);
    }
    const auto check = [](const std::vector<deadline_rows::OrderKey> &keys) {
        std::vector<int> expected(keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            expected[i] = int(i);
        // The reference order comes from the keys' own comparison. The sort is stable, so
        // display_order also has to leave equal keys in the order they came in.
        std::stable_sort(expected.begin(), expected.end(), [&keys](int a, int b) {
            return keys[size_t(a)] < keys[size_t(b)];
        });
        EXPECT_EQ(deadline_rows::display_order(keys), expected);
    };
    check(keys);
    // No keys must give an empty order.
    check({});
    // A key outside the ranks a row can have is still put in its place.
    keys[5].group = 9;
    // The generated groups run from 0 to 3 and the priority ranks from 0 to 4, so 9 lies above its
    // range and -1 below. Used unchecked as a table index or packed into a few bits, they would
    // land in the wrong place.
    keys[6].priority_rank = -1;
    check(keys);
}

// One preparer reads the entries of a list one after another; texts met lately are found by
// their storage. Texts made anew for every entry (whose storage the next ones may take over)
// still read as a preparer of their own reads them.
TEST_F(DeadlineRowPresentation, EntriesReadInTurnReadAsOnTheirOwn) {
    // Besides plain values the pools hold spellings that need trimming or folding, an unreadable
    // date and empty texts, so the entries reach the special cases too.
    const QStringList types = {"Патент", "Виза", "Повторная проверка РКЛ", " ПАТЕНТ "};
    const QStringList statuses = {"активно", "истек", "исполнено", "Отложено"};
    const QStringList priorities = {"низкий", "критический", "средний"};
    const QStringList dates = {"2024-04-06", "2024-04-21", "2024-06-01", "не дата"};
    const QStringList comments = {"", "Проверка устарела. Последняя проверка: 01.02.2024.", "Срок."};
    const QStringList names = {"Иванов Иван", "Петров  Пётр", ""};
    const QStringList employee_statuses = {"Активный", "Архив", ""};
    const QStringList employers = {"ООО Ромашка", " Астра ", ""};
    const QStringList locations = {"Склад", "", " Цех "};
    // Returns a deep copy with storage of its own, and wraps round when i exceeds the pool. The
    // copies die with their entry at the end of a round, and the allocator may give the same
    // address to a different text in the next; a lookup by address alone would then return the
    // wrong text.
    const auto fresh = [](const QStringList &pool, int i) {
        const QString &text = pool[i % pool.size()];
        return QString(text.constData(), text.size());
    };
    // Lives through all 400 rounds, so what it remembers of earlier texts is put to use.
    deadline_rows::RowPreparer preparer(true);
    for (int i = 0; i < 400; ++i) {
        DeadlineListEntry entry;
        entry.id = i + 1;
        // Unset and zero ids both come up: i = 5 leaves the employee unset and i = 7 gives 0. For
        // the employment below, i = 4 is unset and i = 3 gives 0.
        entry.employee_id = i % 5 ? std::optional<qint64>(i % 7) : std::nullopt;
        entry.employment_record_id = i % 4 ? std::optional<qint64>(i % 3) : std::nullopt;
        // The type changes each round and the fields below more and more slowly, so a text repeats
        // for a while beside others that change. At i = 10 the picks, counted from 0, are type 2,
        // status 3, priority 2 and date 1.
        entry.deadline_type = fresh(types, i);
        // This pool is a temporary that ends with the statement; the copy made by fresh does not
        // depend on it.
        entry.source_field = fresh({"patent_expiry_date", "", "rkl_verification_recheck"}, i / 2);
        entry.status = fresh(statuses, i / 3);
        entry.priority = fresh(priorities, i / 5);
        entry.expiration_date = fresh(dates, i / 7);
        entry.comment = fresh(comments, i / 11);
        entry.employee_full_name = fresh(names, i / 13);
        entry.employee_status = fresh(employee_statuses, i / 17);
        entry.employer_name = fresh(employers, i / 19);
        entry.location_name = fresh(locations, i / 23);
        deadline_rows::OrderKey key;
        const deadline_rows::Row row = preparer.prepare(entry, &key);
        deadline_rows::OrderKey own_key;
        // The yardstick: a preparer that has met no other entry reads the same one, so a
        // difference can come only from what the shared preparer carried over.
        const deadline_rows::Row own = deadline_rows::RowPreparer(true).prepare(entry, &own_key);
        SCOPED_TRACE(i);
        EXPECT_EQ(row.deadline_type, own.deadline_type);
        EXPECT_EQ(row.expiration_date, own.expiration_date);
        EXPECT_EQ(row.employee_full_name, own.employee_full_name);
        EXPECT_EQ(row.operational, own.operational);
        EXPECT_EQ(row.status, own.status);
        EXPECT_EQ(row.priority, own.priority);
        EXPECT_EQ(row.comment, own.comment);
        EXPECT_EQ(row.context_label, own.context_label);
        EXPECT_EQ(row.urgency_label, own.urgency_label);
        EXPECT_EQ(row.next_action_label, own.next_action_label);
        EXPECT_EQ(row.tone, own.tone);
        EXPECT_EQ(row.employer_name, own.employer_name);
        EXPECT_EQ(row.location_name, own.location_name);
        EXPECT_EQ(row.owner_label, own.owner_label);
        EXPECT_EQ(row.patent_related, own.patent_related);
        EXPECT_EQ(row.rkl_related, own.rkl_related);
        // Neither key being less than the other means they are equal in whatever the comparison
        // looks at, so no check field by field is needed.
        EXPECT_FALSE(key < own_key || own_key < key);
    }
}
