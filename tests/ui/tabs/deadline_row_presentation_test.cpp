#include "ui/tabs/deadline_row_presentation.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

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

QVariantMap prepared(const QVariantMap &record, bool jump = false) { return deadline_rows::prepare(record, {}, jump); }

QString value(const QVariantMap &record, const char *key) { return record.value(QString::fromLatin1(key)).toString(); }

} // namespace

TEST(DeadlineRowPresentation, ContextUrgencyToneAndNextAction) {
    struct Case {
        QVariantMap record;
        QString context;
        QString urgency;
        QString tone;
        QString next_action;
    };
    const Case cases[] = {
        {row("Патент", "активно", "средний"), "Контроль срока патента", "Активно", "#b26a00", "Открыть проверку патента"},
        {row("Патент", "активно", "высокий"), "Патент истекает скоро", "Скоро", "#b26a00", "Открыть проверку патента"},
        {row(" патент ", "Активно", "КРИТИЧЕСКИЙ"), "Патент истекает скоро", "Скоро", "#c62828",
         "Открыть проверку патента"},
        {row("Патент", "истек", "критический"), "Патент истёк", "Просрочено", "#c62828", "Открыть проверку патента"},
        {row("Патент", "активно", "низкий"), "Контроль срока патента", "Активно", "#38598b",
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
        const QVariantMap r = prepared(c.record);
        SCOPED_TRACE((value(c.record, "deadline_type") + " " + value(c.record, "status") + " " + value(c.record, "comment")).toStdString());
        EXPECT_EQ(value(r, "context_label"), c.context);
        EXPECT_EQ(value(r, "urgency_label"), c.urgency);
        EXPECT_EQ(value(r, "tone_color"), c.tone);
        EXPECT_EQ(value(r, "next_action_label"), c.next_action);
    }

    QVariantMap nobody = row("Паспорт", "активно", "низкий");
    nobody.remove(QStringLiteral("employee_id"));
    EXPECT_EQ(value(prepared(nobody), "next_action_label"), "Проверить запись");
}

TEST(DeadlineRowPresentation, TooltipsAndOwner) {
    QVariantMap record = row("Паспорт", "активно", "низкий", "Автоматически создано по сроку действия паспорта.");
    record.insert(QStringLiteral("employer_name"), QStringLiteral(" ООО Ромашка "));
    record.insert(QStringLiteral("employment_record_id"), 5);
    const QVariantMap r = deadline_rows::prepare(record, {{5, QStringLiteral(" Склад ")}}, true);
    EXPECT_EQ(value(r, "owner_label"), "ООО Ромашка / Склад");
    EXPECT_EQ(value(r, "location_name"), "Склад");
    EXPECT_EQ(value(r, "context_tooltip"), "Автоматически создано по сроку действия паспорта\n"
                                           "Автоматически создано по сроку действия паспорта.\n"
                                           "Статус основы: активно / низкий");
    EXPECT_EQ(value(r, "status_priority_label"), "активно / низкий");
    EXPECT_EQ(value(r, "next_action_tooltip"), "ПКМ по строке: Открыть карточку работника");
    EXPECT_EQ(deadline_rows::record_tooltip(r), "Иванов Иван\nООО Ромашка / Склад\nПаспорт\n" + value(r, "context_tooltip"));

    QVariantMap alone = row("Паспорт", "", "");
    EXPECT_EQ(value(prepared(alone), "owner_label"), "Не указано");
    EXPECT_EQ(value(prepared(alone), "context_tooltip"), "Контроль срока: паспорт");

    const QVariantMap patent = row("Патент", "активно", "низкий");
    EXPECT_EQ(value(prepared(patent, true), "next_action_tooltip"),
              "ПКМ по строке: Открыть карточку работника, Открыть проверку патента, "
              "Приложить доказательство по патенту, Открыть Патентный контур");
    EXPECT_EQ(value(prepared(patent, false), "next_action_tooltip"),
              "ПКМ по строке: Открыть карточку работника, Открыть проверку патента, "
              "Приложить доказательство по патенту");
    EXPECT_EQ(value(prepared(row("Повторная проверка РКЛ", "активно", "низкий"), true), "next_action_tooltip"),
              "ПКМ по строке: Открыть карточку работника, Открыть проверку РКЛ, Приложить доказательство по РКЛ");
}

TEST(DeadlineRowPresentation, Order) {
    const auto make = [](int id, const QString &type, const QString &status, const QString &priority,
                         const QString &date, const QString &name = QStringLiteral("А")) {
        QVariantMap r = row(type, status, priority);
        r.insert(QStringLiteral("id"), id);
        r.insert(QStringLiteral("expiration_date"), date);
        r.insert(QStringLiteral("employee_full_name"), name);
        return r;
    };
    QList<QVariantMap> rows = {
        make(1, "Паспорт", "исполнено", "критический", "2020-01-01"),
        make(2, "Паспорт", "активно", "низкий", "2020-01-01"),
        make(3, "Паспорт", "активно", "критический", "2020-01-01"),
        make(4, "Патент", "активно", "высокий", "2030-01-01"),
        make(5, "Паспорт", "истек", "низкий", "2030-01-01"),
        make(6, "Патент", "активно", "критический", "2020-01-01"),
        make(7, "Патент", "активно", "критический", ""),
        make(8, "Патент", "активно", "критический", "2020-01-01", "б"),
        make(9, "Патент", "активно", "критический", "2020-01-01", "Б"),
    };
    std::sort(rows.begin(), rows.end(), deadline_rows::comes_before);
    QList<int> ids;
    for (const QVariantMap &r : rows)
        ids.append(r.value(QStringLiteral("id")).toInt());
    // Expired first; among urgent ones migration first whatever the priority; no date last
    // within its kind; equal names by id.
    EXPECT_EQ(ids, (QList<int>{5, 6, 8, 9, 7, 4, 3, 2, 1}));
}
