/*
 * Checks the free functions that order, count, filter and describe employee rows, working on
 * hand-built RegistryRow and ProblemRow values with no database and no widget. The ordering tests
 * start from rows that report nothing and change just the fields under test, so a result can be
 * traced to those fields. Names and ids are chosen to pull the other way, which makes a comparator
 * that ignored its key fail. The remaining tests pin the exact Russian texts, tips and colour
 * codes that table cells are filled with.
 */
#include "ui/tabs/employee_register_rules.h"

#include <QString>
#include <gtest/gtest.h>

#include <functional>

using namespace employee_register;

namespace {

// A row with every check stored and nothing wrong: the quietest row there is.
RegistryRow quiet(qint64 id, const QString &name, const QString &employer = QStringLiteral("ООО Альфа")) {
    RegistryRow row;
    row.id = id;
    row.full_name = name;
    row.employer_name = employer;
    row.employee_status = QStringLiteral("Активный");
    row.inn_verification_present = true;
    row.rkl_verification_present = true;
    row.patent_verification_present = true;
    // Set so that clearing patent_verification_present turns into a gap; without the requirement
    // the missing check would not count.
    row.requires_patent_verification = true;
    // A "danger" or "warning" tone would lift the row by itself, so the base row needs a tone that
    // does neither.
    row.registry_attention_tone = QStringLiteral("success");
    return row;
}

// Two changes applied to otherwise quiet rows, with a label that names the pair when an
// expectation fails.
struct OrderCase {
    const char *label;
    std::function<void(RegistryRow &)> first;  // made to stand above
    std::function<void(RegistryRow &)> second; // made to stand below
};

} // namespace

// Walks down the groups critical, attention, gap and the rest by comparing neighbours, then
// compares rows inside one group, where the finer keys decide.
TEST(EmployeeRegisterImportance, EachKeyPutsItsRowsFirst) {
    const OrderCase cases[] = {
        {"critical above attention", [](RegistryRow &r) { r.deadline_overdue_count = 1; },
         [](RegistryRow &r) { r.requires_attention = true; }},
        {"danger tone without a gap is critical",
         [](RegistryRow &r) { r.registry_attention_tone = QStringLiteral("danger"); },
         [](RegistryRow &r) { r.registry_attention_tone = QStringLiteral("warning"); }},
        {"attention above gap", [](RegistryRow &r) { r.registry_attention_tone = QStringLiteral("warning"); },
         [](RegistryRow &r) { r.has_missing_evidence = true; }},
        {"danger tone with a gap is only a gap, below attention",
         [](RegistryRow &r) { r.requires_attention = true; },
         [](RegistryRow &r) {
             // With the INN check absent the danger tone is put down to the gap, so this row drops
             // from critical to gap and stands below a row that merely requires attention.
             r.registry_attention_tone = QStringLiteral("danger");
             r.inn_verification_present = false;
         }},
        {"gap above the rest", [](RegistryRow &r) { r.rkl_verification_present = false; }, [](RegistryRow &) {}},
        {"within critical: expired patent above overdue deadlines",
         [](RegistryRow &r) { r.patent_expiration_status = QStringLiteral("expired"); },
         [](RegistryRow &r) { r.deadline_overdue_count = 3; }},
        {"within critical: overdue above rkl found",
         [](RegistryRow &r) { r.deadline_overdue_count = 1; },
         [](RegistryRow &r) { r.rkl_verification_result_code = QStringLiteral("rkl_found"); }},
        {"within attention: expiring patent above recheck",
         [](RegistryRow &r) {
             // Both rows require attention and so share a group; the expiring patent is then the
             // key that decides.
             r.requires_attention = true;
             r.patent_expiration_status = QStringLiteral("expiring_soon");
         },
         [](RegistryRow &r) {
             r.requires_attention = true;
             r.requires_recheck = true;
         }},
        {"within gap: more gaps first",
         [](RegistryRow &r) {
             // Two missing checks against one in the other row: inside the gap group the larger
             // number stands first.
             r.inn_verification_present = false;
             r.rkl_verification_present = false;
         },
         [](RegistryRow &r) { r.inn_verification_present = false; }},
        {"within gap: a check gap above missing evidence alone",
         [](RegistryRow &r) { r.inn_verification_present = false; },
         [](RegistryRow &r) { r.has_missing_evidence = true; }},
        {"a patent check missing counts only when required",
         [](RegistryRow &r) { r.patent_verification_present = false; },
         [](RegistryRow &r) {
             // Both rows lack the patent check, but dropping the requirement here leaves this row
             // without a gap, so it falls among the rest.
             r.patent_verification_present = false;
             r.requires_patent_verification = false;
         }},
    };
    for (const OrderCase &c : cases) {
        // The names would order them the other way round, so only the key can decide.
        RegistryRow first = quiet(2, QStringLiteral("Яковлев"));
        // The ids oppose the expected order as well, so neither of the last tie-breakers can
        // produce a pass by accident.
        RegistryRow second = quiet(1, QStringLiteral("Абдуллаев"));
        c.first(first);
        c.second(second);
        // The reverse call matters too: a comparator that returned true for both directions would
        // pass the first check and still be unusable for sorting.
        EXPECT_TRUE(importance_less(first, second)) << c.label;
        EXPECT_FALSE(importance_less(second, first)) << c.label;
    }
}

// Uses quiet rows throughout, so their importance is equal and the order comes from the
// tie-breakers alone.
TEST(EmployeeRegisterImportance, TiesGoByLowerCasedCodePointsThenEmployerThenId) {
    // Three names become "абаев" in lower case. Ids 2 and 6 then also agree on "ооо альфа" and go
    // by id, while 7 follows with "ооо бета", although it precedes both of them in the input.
    QList<RegistryRow> rows = {
        quiet(5, QStringLiteral("ёжиков")),  quiet(4, QStringLiteral("Яшин")),
        quiet(3, QStringLiteral("Smith")),   quiet(7, QStringLiteral("абаев"), QStringLiteral("ООО Бета")),
        quiet(6, QStringLiteral("Абаев"), QStringLiteral("ООО Альфа")), quiet(2, QStringLiteral("абаев"), QStringLiteral("ооо альфа")),
    };
    rows = sorted_by(rows, &importance_key);
    QList<qint64> ids;
    for (const RegistryRow &row : rows)
        ids.append(row.id);
    // Latin before Cyrillic, "ё" after "я"; equal lower-cased names and employers by id.
    EXPECT_EQ(ids, (QList<qint64>{3, 2, 6, 7, 4, 5}));
}

// Repeats the pairwise method for problem rows, whose order also takes in missing key fields, a
// second patent status and the number of problems.
TEST(EmployeeProblemUrgency, GroupsThenKeysThenCountThenNames) {
    // Each row starts with one problem, so the count stays neutral unless a case changes it.
    const auto problem = [](qint64 id, const QString &name) {
        ProblemRow row(quiet(id, name));
        row.problem_count = 1;
        return row;
    };
    struct Case {
        const char *label;
        std::function<void(ProblemRow &)> first;
        std::function<void(ProblemRow &)> second;
    };
    const Case cases[] = {
        {"missing key fields are critical, above attention",
         [](ProblemRow &r) { r.missing_key_fields = {QStringLiteral("нет гражданства")}; },
         [](ProblemRow &r) { r.deadline_critical_count = 2; }},
        {"attention above gap", [](ProblemRow &r) { r.has_stale_verifications = true; },
         [](ProblemRow &r) { r.has_missing_verifications = true; }},
        {"gap above the rest", [](ProblemRow &r) { r.has_attachment_problems = true; }, [](ProblemRow &) {}},
        {"same group: expired patent above overdue deadlines",
         [](ProblemRow &r) { r.patent_deadline_status = QStringLiteral("expired"); },
         [](ProblemRow &r) {
             // This row reports five problems against one and still stands below the expired
             // patent: the count is consulted after the keys.
             r.deadline_overdue_count = 1;
             r.problem_count = 5;
         }},
        {"patent status from the expiration first",
         [](ProblemRow &r) {
             // The two patent fields disagree on purpose. The expiration status is taken first, so
             // this row counts as expired in spite of the active deadline status.
             r.patent_expiration_status = QStringLiteral("expired");
             r.patent_deadline_status = QStringLiteral("active");
         },
         [](ProblemRow &r) {
             r.patent_expiration_status = QStringLiteral("active");
             r.patent_deadline_status = QStringLiteral("expired");
             // Keeps the row in the critical group, so the comparison turns on which patent status
             // was read and not on the group.
             r.deadline_overdue_count = 1;
         }},
        {"same group: rkl found above patent invalid",
         [](ProblemRow &r) { r.rkl_verification_result_code = QStringLiteral("rkl_found"); },
         [](ProblemRow &r) { r.patent_verification_result_code = QStringLiteral("patent_invalid"); }},
        {"same gap group: missing checks above missing evidence",
         [](ProblemRow &r) { r.has_missing_verifications = true; },
         [](ProblemRow &r) { r.has_missing_evidence = true; }},
        {"everything equal: more problems first", [](ProblemRow &r) { r.problem_count = 3; },
         [](ProblemRow &r) { r.problem_count = 2; }},
    };
    for (const Case &c : cases) {
        ProblemRow first = problem(2, QStringLiteral("Яковлев"));
        ProblemRow second = problem(1, QStringLiteral("Абдуллаев"));
        c.first(first);
        c.second(second);
        EXPECT_TRUE(urgency_less(first, second)) << c.label;
        EXPECT_FALSE(urgency_less(second, first)) << c.label;
    }
    // The names differ only in the case of the first letter and so tie; id 3 then goes before id
    // 9.
    ProblemRow a = problem(9, QStringLiteral("Иванов"));
    ProblemRow b = problem(3, QStringLiteral("иванов"));
    EXPECT_TRUE(urgency_less(b, a)); // full agreement: by id
}

// One row is changed step by step, so each expectation depends on the assignments above it and the
// blocks cannot be reordered freely.
TEST(EmployeeRegisterCells, LastCheckTipsAndColours) {
    RegistryRow row = quiet(1, QStringLiteral("Каримов"));
    EXPECT_EQ(last_check_text(row), QStringLiteral("Нет дат"));
    row.last_verification_label = QStringLiteral("01.02.2025");
    EXPECT_EQ(last_check_text(row), QStringLiteral("01.02.2025"));
    row.last_verification_field_label = QStringLiteral("ИНН");
    EXPECT_EQ(last_check_text(row), QStringLiteral("ИНН · 01.02.2025"));
    // The field label "ИНН" is still set from the step before, yet it is not put in front of the
    // "Нет дат" placeholder.
    row.last_verification_label = QStringLiteral("Нет дат");
    EXPECT_EQ(last_check_text(row), QStringLiteral("Нет дат"));

    row.verification_indicator = QStringLiteral("3/3");
    row.attachments_indicator = QStringLiteral("2 файла");
    EXPECT_EQ(overview_tip(row), QStringLiteral("Проверки: 3/3\nВложения: 2 файла"));
    // Two identical texts give a single line in the tip; once they differ, both are listed, the
    // expiration first.
    row.patent_expiration_label = QStringLiteral("до 01.03.2025");
    row.patent_deadline_label = QStringLiteral("до 01.03.2025");
    EXPECT_EQ(patent_term_tip(row), QStringLiteral("до 01.03.2025"));
    row.patent_deadline_label = QStringLiteral("Срок: 01.03.2025");
    EXPECT_EQ(patent_term_tip(row), QStringLiteral("до 01.03.2025\nСрок: 01.03.2025"));

    // The text outranks the tone: an unchecked value is grey even with a danger tone, and the
    // spaces around it do not hinder the match.
    EXPECT_EQ(register_cell_color(QStringLiteral(" Не проверен "), QStringLiteral("danger")), QStringLiteral("#6b7280"));
    EXPECT_EQ(register_cell_color(QStringLiteral("нет дат"), QString()), QStringLiteral("#6b7280"));
    EXPECT_EQ(register_cell_color(QStringLiteral("Не требуется"), QStringLiteral("success")), QStringLiteral("#6b7280"));
    EXPECT_EQ(register_cell_color(QStringLiteral("OK"), QStringLiteral("success")), QStringLiteral("#2e7d32"));
    EXPECT_EQ(register_cell_color(QStringLiteral("2"), QStringLiteral("warning")), QStringLiteral("#ef6c00"));
    EXPECT_EQ(register_cell_color(QStringLiteral("2"), QStringLiteral("danger")), QStringLiteral("#c62828"));
    // A tone without a colour gives an empty string, which the table tests read as a cell with no
    // foreground of its own.
    EXPECT_EQ(register_cell_color(QStringLiteral("2"), QStringLiteral("neutral")), QString());
}

// Counts three rows, one of them archived, then tries quick filter names on single rows.
TEST(EmployeeRegisterCounters, ArchivedCountOnlyInTheTotalAndPresetsPickTheirRows) {
    RegistryRow active = quiet(1, QStringLiteral("А"));
    active.requires_attention = true;
    active.patent_expiration_status = QStringLiteral("expired");
    // A copy that differs in id and status alone, so any difference in the counters is due to the
    // archive status.
    RegistryRow archived = active;
    archived.id = 2;
    archived.employee_status = QStringLiteral("Архив");
    RegistryRow soon = quiet(3, QStringLiteral("Б"));
    soon.patent_expiration_status = QStringLiteral("expiring_soon");
    soon.has_missing_evidence = true;
    soon.requires_recheck = true;
    const QList<Counter> values = counters({active, archived, soon});
    // Stops the test before the indexing below could run past the end of a shorter list.
    ASSERT_EQ(values.size(), 6);
    const QList<int> numbers = {values[0].value, values[1].value, values[2].value,
                                values[3].value, values[4].value, values[5].value};
    // Three rows in total. Two of them have an expired patent, but the counter at index 3 says 1
    // because the archived one is left out.
    EXPECT_EQ(numbers, (QList<int>{3, 1, 1, 1, 1, 1}));
    EXPECT_EQ(values[3].title, QStringLiteral("Патент истёк"));
    EXPECT_EQ(values[3].tone, QStringLiteral("danger"));

    // matches_preset does not exclude archived rows: this row matches although the counter of the
    // same title skipped it.
    EXPECT_TRUE(matches_preset(archived, QStringLiteral("Патент истёк")));
    EXPECT_FALSE(matches_preset(soon, QStringLiteral("Патент истёк")));
    EXPECT_TRUE(matches_preset(soon, QStringLiteral("Патент истекает скоро")));
    EXPECT_TRUE(matches_preset(soon, QStringLiteral("Нет доказательств")));
    // A preset name that is not recognised filters nothing out.
    EXPECT_TRUE(matches_preset(soon, QStringLiteral("никакой")));
    RegistryRow unchecked = quiet(4, QStringLiteral("В"));
    unchecked.patent_verification_present = false;
    EXPECT_TRUE(matches_preset(unchecked, QStringLiteral("Патент не проверен")));
    // The check is still missing, but once it is no longer required the row stops matching the
    // preset.
    unchecked.requires_patent_verification = false;
    EXPECT_FALSE(matches_preset(unchecked, QStringLiteral("Патент не проверен")));
}

// Checks a sparse row first, which brings out the fallback texts, then the same row filled with
// more problems than the cells can show.
TEST(EmployeeProblemCells, TextsTipsAndTones) {
    ProblemRow row(quiet(1, QStringLiteral("Каримов")));
    // Without employer and location the owner cell falls back to "Без привязки" and has no tip.
    row.employer_name.clear();
    row.problem_labels = {QStringLiteral("ИНН не проверен")};
    row.problem_summary = QStringLiteral("ИНН не проверен");
    row.problem_count = 1;
    row.has_missing_verifications = true;
    // A deadline indicator of "OK" contributes no part to context_text, which is expected to name
    // the unchecked fields alone.
    row.deadline_indicator = QStringLiteral("OK");
    ProblemCells cells = problem_cells(row);
    EXPECT_EQ(cells.owner_text, QStringLiteral("Без привязки"));
    EXPECT_EQ(cells.owner_tip, QString());
    EXPECT_EQ(cells.type_label, QStringLiteral("Проверки"));
    EXPECT_EQ(cells.reason_text, QStringLiteral("ИНН не проверен"));
    EXPECT_EQ(cells.urgency_label, QStringLiteral("Не проверено"));
    EXPECT_EQ(cells.urgency_tip, QStringLiteral("Не проверено\nПроблем по строке: 1"));
    EXPECT_EQ(cells.context_text, QStringLiteral("Есть непроверенные поля"));
    // The two tones are worked out separately: the same row gives a warning for display and a
    // danger for its context.
    EXPECT_EQ(cells.display_tone, QStringLiteral("warning"));
    EXPECT_EQ(cells.context_tone, QStringLiteral("danger"));

    // With the last flag cleared no context part applies, so the cell shows its fallback text.
    row.has_missing_verifications = false;
    cells = problem_cells(row);
    EXPECT_EQ(cells.context_text, QStringLiteral("Требует разбора"));

    row.employer_name = QStringLiteral("ООО Альфа");
    row.location_name = QStringLiteral("Склад");
    // The blank label is dropped. Three remain, so the reason shows the first one and "(+ ещё 2)",
    // while the tip lists all three.
    row.problem_labels = {QStringLiteral("Патент истёк"), QStringLiteral(" "), QStringLiteral("Есть просроченные сроки"),
                          QStringLiteral("Нет вложений")};
    // These fields do not enter the "+ ещё" number; they are joined by commas into one closing
    // line of the reason tip.
    row.missing_key_fields = {QStringLiteral("нет даты рождения"), QStringLiteral("нет гражданства")};
    row.patent_expiration_status = QStringLiteral("expired");
    row.patent_expiration_label = QStringLiteral("Истёк 01.01.2025");
    row.patent_expiration_tone = QStringLiteral("danger");
    row.deadline_indicator = QStringLiteral("Просрочено: 2");
    row.deadline_overdue_count = 2;
    row.has_missing_evidence = true;
    row.requires_recheck = true;
    row.last_verification_label = QStringLiteral("02.02.2025");
    row.last_verification_field_label = QStringLiteral("РКЛ");
    // A check tip of "Нет дат" adds no line, so context_tip below has two lines, for the patent
    // and the deadlines.
    row.last_verification_tooltip = QStringLiteral("Нет дат");
    // Adds the closing sentence about the employee register to the urgency tip.
    row.requires_attention = true;
    row.problem_count = 3;
    cells = problem_cells(row);
    EXPECT_EQ(cells.owner_text, QStringLiteral("ООО Альфа / Склад"));
    EXPECT_EQ(cells.owner_tip, QStringLiteral("Работодатель: ООО Альфа\nТочка: Склад"));
    EXPECT_EQ(cells.type_label, QStringLiteral("Патент"));
    EXPECT_EQ(cells.reason_text, QStringLiteral("Патент истёк (+ ещё 2)"));
    EXPECT_EQ(cells.reason_tip, QStringLiteral("Патент истёк\nЕсть просроченные сроки\nНет вложений\n"
                                               "Неполные данные: нет даты рождения, нет гражданства"));
    EXPECT_EQ(cells.urgency_label, QStringLiteral("Критично"));
    EXPECT_EQ(cells.urgency_tip, QStringLiteral("Критично\nПроблем по строке: 3\n"
                                                "Сотрудник требует внимания и в реестре работников."));
    // Four parts apply; three are shown.
    EXPECT_EQ(cells.context_text, QStringLiteral("Истёк 01.01.2025 · Просрочено: 2 · Нет доказательств"));
    EXPECT_EQ(cells.context_tip, QStringLiteral("Срок патента: Истёк 01.01.2025\nСроки: Просрочено: 2"));
    EXPECT_EQ(cells.display_tone, QStringLiteral("danger"));
    EXPECT_EQ(cells.context_tone, QStringLiteral("danger"));
}
