/*
 * Checks that registry rows come out right when they are built from a snapshot put together in
 * memory. SetUp pins the clock, makes the verification service and the builder that uses it, then
 * fills a snapshot with employees, employments, checks and counters that each test turns into
 * rows. One test fixes the order and the values of full rows, one holds partial rows against full
 * ones, and one holds rows built in several parts against rows built in one. The service has to
 * exist before the builder, which receives it as an argument.
 */
#include "services/registry_row_builder.h"

#include "services/field_verification_service_constants.h"
#include "services/parallel_work.h"
#include "services/registry_test_support.h"
#include "services/time_utils.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// The pinned clock and the builder's own date both come from this day, so moving it changes which
// checks are stale and how close the patent's end is: 2024-03-20 is 13 days later.
const QDate kToday(2024, 3, 7);

// Fills the members by walking the column table, so the map needs only the columns a case cares
// about. A column the map lacks gets the empty QVariant that value() returns.
SnapshotEmployee employee(qint64 id, const QVariantMap &columns) {
    SnapshotEmployee made;
    made.id = id;
    for (const auto &[name, member] : SnapshotEmployee::columns())
        made.*member = columns.value(name);
    made.record = columns;
    // The record carries the id as well, because a full row's employee_record is compared with
    // this map as a whole.
    made.record.insert(QStringLiteral("id"), id);
    return made;
}

// The employee id is a QVariant so that a case can pass a number, padded text or nothing. Employer
// and location ids are derived from the record's id (12 gives 120 and 1200), so an expected
// employer id also tells which record was chosen.
SnapshotEmployment employment(qint64 id, const QVariant &employee_id, const QString &status, const QString &hire_date,
                              const QString &employer) {
    SnapshotEmployment made;
    made.id = id;
    made.employee_id = employee_id;
    made.employer_id = id * 10;
    made.location_id = id * 100;
    made.position = QStringLiteral("Грузчик");
    made.status = status;
    made.hire_date = hire_date;
    made.employer_name = employer;
    made.location_name = QStringLiteral("Склад");
    return made;
}

// A current check made for the employee's present value of the field.
CurrentCheck check(const SnapshotEmployee &of, qint64 id, const QString &field, const QString &status,
                   const QVariantMap &details, const QString &verified_at) {
    CurrentCheck made;
    made.id = id;
    made.field_name = field;
    // Computed here from the employee's columns and not refreshed later, so the employee has to be
    // filled in before a check is made for it.
    made.field_value = build_field_value(field, check_form_of(of));
    made.verification_status = status;
    made.verification_source = SOURCE_LOCAL;
    made.verification_result_text = QStringLiteral("Проверено");
    made.verified_at = verified_at;
    made.details = details;
    return made;
}

} // namespace

// Rows made of a snapshot put together here: nothing is read (the sandbox holds no
// database, so a read would fail).
class RegistryRowBuilderTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // The clock is set before the service and the builder are made, and to the same moment the
        // builder's context holds, so code that asks the clock and code that reads the context
        // agree on the time.
        set_clock_for_tests([] { return QDateTime(kToday, QTime(10, 0, 0)); });
        verification.emplace();
        // 30 is the age in days past which a check is stale. Counted from 2024-03-07, the RKL
        // check of 2024-01-01 is 66 days old and stale, while the INN check of 2024-03-01 is 6
        // days old.
        builder.emplace(*verification, kToday, VerificationStateContext{30, QDateTime(kToday, QTime(10, 0, 0)), {}});

        // A patent holder with two employment records, checks and counters; a worker with
        // nothing on file; an archived one; one whose employment names its id as text.
        holder = employee(3, {{QStringLiteral("last_name"), QStringLiteral(" Иванов ")},
                              {QStringLiteral("first_name"), QStringLiteral("Иван")},
                              {QStringLiteral("birth_date"), QStringLiteral("1990-01-31")},
                              {QStringLiteral("citizenship"), QStringLiteral("Узбекистан")},
                              {QStringLiteral("passport_series"), QStringLiteral("12")},
                              {QStringLiteral("passport_number"), QStringLiteral("345678")},
                              {QStringLiteral("passport_issue_date"), QStringLiteral("2020-05-01")},
                              {QStringLiteral("legal_status"), QStringLiteral("Патент")},
                              {QStringLiteral("patent_series"), QStringLiteral("77")},
                              {QStringLiteral("patent_number"), QStringLiteral("123456")},
                              {QStringLiteral("patent_expiry_date"), QStringLiteral("2024-03-20")},
                              {QStringLiteral("inn"), QStringLiteral("7707083893")},
                              {QStringLiteral("status"), QStringLiteral("Активный")}});
        // With no name the row must fall back to "Работник #7". The patent number sits under a
        // legal status that is not a patent, and the expected patent label stays "Не требуется",
        // so the number alone does not make a patent required.
        nameless = employee(7, {{QStringLiteral("legal_status"), QStringLiteral("ВНЖ")},
                                {QStringLiteral("patent_number"), QStringLiteral("999")}});
        // The archive status keeps this one out when the second argument of build_rows() is false,
        // which leaves three rows of the four employees.
        archived = employee(5, {{QStringLiteral("last_name"), QStringLiteral("Архивов")},
                                {QStringLiteral("status"), QStringLiteral("Архив")}});
        // The lower-case surname shows that sorting ignores case, and the bar inside the permit
        // number must be displayed as a space.
        texted = employee(4, {{QStringLiteral("last_name"), QStringLiteral("аникеев")},
                              {QStringLiteral("legal_status"), QStringLiteral("РВП")},
                              {QStringLiteral("rvp_number"), QStringLiteral("12|345678")}});
        // The list holds copies, so a later change to holder or its neighbours would not reach the
        // snapshot.
        snapshot.employees = {holder, nameless, archived, texted};
        // Employee 3 has an ended record hired in 2024 and an active one hired in 2022 whose
        // status and employer are padded. Record 13 names employee 4 as padded text. Record 14
        // names nobody, and employee 7 must still end up without an employment.
        snapshot.employments = {
            employment(11, 3, QStringLiteral("прекращено"), QStringLiteral("2024-01-01"), QStringLiteral("ООО Бета")),
            employment(12, 3, QStringLiteral(" Активно "), QStringLiteral("2022-01-10"), QStringLiteral(" ООО Альфа ")),
            employment(13, QStringLiteral(" 4 "), QStringLiteral("активно"), QString(), QStringLiteral("ООО Гамма")),
            employment(14, QVariant(), QStringLiteral("активно"), QStringLiteral("2025-01-01"), QStringLiteral("Никто")),
        };
        // Checks are keyed by employee id. Only the patent check carries evidence and only the RKL
        // check is past the stale limit, so the comparison of partial and full rows sees different
        // states in the three fields.
        snapshot.checks.insert(3, {check(holder, 1, FIELD_INN, STATUS_CONFIRMED,
                                         {{"result_code", QStringLiteral("inn_local_confirmed")}},
                                         QStringLiteral("2024-03-01T10:00:00")),
                                   check(holder, 2, FIELD_PATENT_NUMBER, STATUS_CONFIRMED,
                                         {{"result_code", QStringLiteral("patent_valid")}, {"evidence_present", true}},
                                         QStringLiteral("2024-03-05T09:00:00")),
                                   check(holder, 3, FIELD_RKL_CHECK, STATUS_NOT_FOUND,
                                         {{"result_code", QStringLiteral("rkl_not_found")}},
                                         QStringLiteral("2024-01-01T10:00:00"))});
        // The first number is the overdue count: the indicator is expected to read "Просрочено: 1"
        // and to leave the second number out.
        snapshot.deadline_counts.insert(3, DeadlineSummary{1, 2});
        // A nonzero second number adds the photo mark. {2, 1, 0, 0} is expected as "2 / фото",
        // while {3, 0, 0, 0} for employee 7 gives a plain "3".
        snapshot.attachment_counts.insert(3, AttachmentSummary{2, 1, 0, 0});
        snapshot.attachment_counts.insert(7, AttachmentSummary{3, 0, 0, 0});
        // The expiry date is the same as in the employee's own patent column, so both sources of
        // the term agree.
        snapshot.patent_terms.insert(3, SnapshotPatentTerm{QStringLiteral("2024-03-20"), QStringLiteral("активно"),
                                                           QStringLiteral("низкий")});
    }
    void TearDown() override {
        // Without this the fixed time would stay in force for tests that run later in the same
        // process.
        reset_clock();
        SandboxTest::TearDown();
    }

    // Both are optionals because they are made in SetUp, once the clock is pinned. Members are
    // destroyed in reverse order, so the builder goes before the service it was given.
    std::optional<FieldVerificationService> verification;
    std::optional<RegistryRowBuilder> builder;
    SnapshotEmployee holder, nameless, archived, texted;
    RegistrySnapshot snapshot;
    // Made by default, this reader lets rows be built in several parts. The last test also makes
    // one bound to a connection, which builds in a single part.
    const RegistrySnapshotReader reader;
};

TEST_F(RegistryRowBuilderTest, RowsOfOperationalEmployeesInTheirOrder) {
    const QList<RegistryRow> rows = builder->build_rows(snapshot, false, RowContent::Full, reader);
    // An ASSERT, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(rows.size(), 3);
    // Lower-cased names: "аникеев" before "иванов", and the nameless one last.
    EXPECT_EQ(rows[0].id, 4);
    EXPECT_EQ(rows[1].id, 3);
    EXPECT_EQ(rows[2].id, 7);
    EXPECT_EQ(builder->build_rows(snapshot, true, RowContent::Full, reader).size(), 4);

    const RegistryRow &row = rows[1];
    EXPECT_EQ(row.full_name, QStringLiteral("Иванов Иван"));
    // The active record, though the ended one was hired later.
    EXPECT_EQ(row.employment_record_id, 12);
    EXPECT_EQ(row.employer_id, 120);
    EXPECT_EQ(row.employer_name, QStringLiteral("ООО Альфа"));
    EXPECT_EQ(row.latest_activity, QStringLiteral("Грузчик | 10.01.2022"));
    EXPECT_EQ(row.document_state, QStringLiteral("Патент: 123456"));
    EXPECT_TRUE(row.requires_patent_verification);
    // 13 days are left between 2024-03-07 and 2024-03-20, which is near enough to count as
    // expiring soon.
    EXPECT_EQ(row.patent_deadline_status, QStringLiteral("expiring_soon"));
    EXPECT_EQ(row.patent_expiration_label, QStringLiteral("Истекает скоро: 20.03.2024"));
    // The RKL check is over 30 days old.
    EXPECT_TRUE(row.rkl_verification_stale);
    EXPECT_TRUE(row.requires_recheck);
    EXPECT_EQ(row.deadline_indicator, QStringLiteral("Просрочено: 1"));
    EXPECT_EQ(row.attachments_indicator, QStringLiteral("2 / фото"));
    EXPECT_EQ(row.registry_attention_tone, QStringLiteral("danger"));
    EXPECT_TRUE(row.is_problem_employee);
    EXPECT_EQ(row.employee_record, holder.record);

    // An employment record names its employee by an id read leniently.
    EXPECT_EQ(rows[0].employment_record_id, 13);
    EXPECT_EQ(rows[0].document_state, QStringLiteral("РВП: 12 345678"));
    EXPECT_EQ(rows[2].full_name, QStringLiteral("Работник #7"));
    // An employee without an employment gets a row all the same, with 0 as the record id.
    EXPECT_EQ(rows[2].employment_record_id, 0);
    EXPECT_EQ(rows[2].attachments_indicator, QStringLiteral("3"));
    EXPECT_EQ(rows[2].patent_registry_label, QStringLiteral("Не требуется"));
}

// The figures and the checks read parts of a row: those parts are the full row's, and the
// rest stays empty.
TEST_F(RegistryRowBuilderTest, PartialRowsHoldTheFullRowsParts) {
    using Text = QString RegistryRow::*;
    using Flag = bool RegistryRow::*;
    // Pointers to members let one loop compare many fields of two rows. A field that the figures
    // start to use has to be added here, or this test will not notice when a partial row lacks it.
    const QList<Text> figure_texts = {
        &RegistryRow::employee_status,        &RegistryRow::legal_status,
        &RegistryRow::document_state,         &RegistryRow::patent_verification_result_code,
        &RegistryRow::rkl_verification_result_code,  &RegistryRow::patent_verification_status_label,
        &RegistryRow::rkl_verification_status_label, &RegistryRow::patent_deadline_status,
        &RegistryRow::patent_expiration_status,      &RegistryRow::patent_expiration_date,
        &RegistryRow::inn_registry_tone,      &RegistryRow::rkl_registry_tone,
        &RegistryRow::patent_registry_tone,   &RegistryRow::patent_expiration_tone,
        &RegistryRow::evidence_registry_tone, &RegistryRow::registry_attention_tone,
    };
    const QList<Flag> figure_flags = {
        &RegistryRow::requires_patent_verification,   &RegistryRow::inn_verification_present,
        &RegistryRow::patent_verification_present,    &RegistryRow::rkl_verification_present,
        &RegistryRow::inn_verification_stale,         &RegistryRow::patent_verification_stale,
        &RegistryRow::rkl_verification_stale,         &RegistryRow::patent_verification_requires_recheck,
        &RegistryRow::rkl_verification_requires_recheck, &RegistryRow::patent_verification_has_evidence,
        &RegistryRow::rkl_verification_has_evidence,  &RegistryRow::has_primary_photo,
        &RegistryRow::has_deadline_problems,          &RegistryRow::has_missing_evidence,
        &RegistryRow::requires_recheck,               &RegistryRow::patent_expiration_requires_attention,
        &RegistryRow::requires_attention,             &RegistryRow::is_problem_employee,
    };
    // Packs the parts of a summary that figures depend on into one list, so a single comparison
    // covers them. The rest of a summary may differ between a figures row and a full row.
    const auto summary_flags = [](const VerificationSummary &summary) {
        return QVariantList{summary.field_name,   summary.status,        summary.result_code,
                            summary.is_checked,   summary.is_stale,      summary.needs_recheck,
                            summary.has_evidence, summary.verified_at,   summary.ui_tone,
                            summary.normalized_status_label};
    };
    for (const RowSources &sources : RegistryRowBuilder::sources_of(snapshot, true)) {
        // Adds the employee's id to failure messages from this turn of the loop, since the same
        // expectations run for several employees.
        SCOPED_TRACE(sources.employee->id);
        // The rows are new on each turn because build_row() fills the row it is given. A field
        // left over from the previous employee would hide that a partial build had skipped it.
        RegistryRow full, figures, checks;
        builder->build_row(full, sources, RowContent::Full);
        builder->build_row(figures, sources, RowContent::Figures);
        builder->build_row(checks, sources, RowContent::Checks);
        EXPECT_EQ(figures.id, full.id);
        for (const Text text : figure_texts)
            EXPECT_EQ(figures.*text, full.*text);
        for (const Flag flag : figure_flags)
            EXPECT_EQ(figures.*flag, full.*flag);
        EXPECT_EQ(figures.deadline_overdue_count, full.deadline_overdue_count);
        EXPECT_EQ(figures.deadline_critical_count, full.deadline_critical_count);
        EXPECT_EQ(figures.attachments_count, full.attachments_count);
        for (const auto summary : {&RegistryRow::inn_verification_summary, &RegistryRow::patent_verification_summary,
                                   &RegistryRow::rkl_verification_summary})
            EXPECT_EQ(summary_flags(figures.*summary), summary_flags(full.*summary));
        // Spot checks of fields that a figures row leaves unfilled. If figures come to need one of
        // them, it moves to the lists above.
        EXPECT_TRUE(figures.full_name.isEmpty() && figures.inn_registry_tooltip.isEmpty() &&
                    figures.patent_registry_label.isEmpty() && figures.employee_record.isEmpty());

        EXPECT_EQ(checks.full_name, full.full_name);
        EXPECT_EQ(checks.employment_record_id, full.employment_record_id);
        EXPECT_EQ(checks.requires_patent_verification, full.requires_patent_verification);
        // For the checks content the patent and RKL summaries must match in everything to_record()
        // gives, not just in the parts compared for figures.
        EXPECT_EQ(checks.patent_verification_summary.to_record(), full.patent_verification_summary.to_record());
        EXPECT_EQ(checks.rkl_verification_summary.to_record(), full.rkl_verification_summary.to_record());
        // The checks content does without the INN summary, and an empty field name marks a summary
        // that was not filled.
        EXPECT_TRUE(checks.inn_verification_summary.field_name.isEmpty());
    }
}

// Built in parts beside each other, the rows are those built in one part on this thread.
TEST_F(RegistryRowBuilderTest, RowsBuiltInPartsEqualThoseBuiltInOne) {
    // Employments, counters and patent terms stay as they were and match only the employees that
    // keep their first ids. Employees and checks are multiplied below.
    RegistrySnapshot many = snapshot;
    many.employees.clear();
    // A step of 10 keeps the ids unique, because the first ids 3, 4, 5 and 7 are all below 10. 100
    // copies of 4 employees give the 400 rows expected later.
    for (qint64 copy = 0; copy < 100; ++copy) {
        // Taken by value, since each copy gets its own id and the snapshot must stay unchanged for
        // the next round.
        for (SnapshotEmployee made : snapshot.employees) {
            made.id += copy * 10;
            made.record.insert(QStringLiteral("id"), made.id);
            many.employees.append(made);
            // The id has already been raised, so the first one is worked out again for the lookup:
            // 993 - 990 = 3. The iterator belongs to the other snapshot, so inserting into this
            // one does not invalidate it.
            if (const auto found = snapshot.checks.constFind(made.id - copy * 10); found != snapshot.checks.constEnd())
                many.checks.insert(made.id, *found);
        }
    }
    // No table is made in this database. It is there to tie a reader to a connection, which keeps
    // the build to one part.
    SqliteConnection memory = SqliteConnection::open(QStringLiteral(":memory:"));
    const RegistrySnapshotReader in_order = on_connection(reader, memory);
    // 400 employees at 64 to a part fill 6 whole parts, unless the machine offers fewer threads.
    // These asserts establish how each list was split before the two are compared; with one
    // thread, both are built in one part.
    ASSERT_EQ(reader.part_count(many.employees.size(), 64), std::min<qsizetype>(6, parallel_thread_count()));
    ASSERT_EQ(in_order.part_count(many.employees.size(), 64), 1);
    const QList<RegistryRow> beside = builder->build_rows(many, true, RowContent::Full, reader);
    const QList<RegistryRow> one = builder->build_rows(many, true, RowContent::Full, in_order);
    ASSERT_EQ(beside.size(), 400);
    ASSERT_EQ(one.size(), beside.size());
    for (qsizetype i = 0; i < beside.size(); ++i)
        EXPECT_EQ(beside[i].to_record(), one[i].to_record()) << i;
    // 993 is employee 3 in the last copy (99 * 10 + 3). This ties a row from the far end to a
    // known name, not just to its twin in the other list.
    EXPECT_EQ(row_of(beside, 993).full_name, QStringLiteral("Иванов Иван"));
}
