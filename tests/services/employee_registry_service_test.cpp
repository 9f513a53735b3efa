/*
 * Tests the employee registry service from its pure rules up to database builds split over several
 * threads. The plain tests run filters and problem rules on rows made by hand, while the fixture
 * tests write employees, jobs, checks and deadlines to a test database and read finished rows
 * back. The two larger fixtures fill that database in SetUp and keep the new ids, so that row_of
 * finds a row whatever its place in the sorted list. Built rows are then passed on to the problem
 * rows, whose labels, tones and order depend on what the build put in. Expected dates assume a
 * test clock that stands at 7 March 2024 until a test moves it.
 */
#include "services/employee_registry_service.h"

#include "services/deadline_service.h"
#include "services/registry_test_support.h"

#include "errors.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Keeps the order and any duplicates, so comparing its result with a list of ids checks sorting as
// well as membership.
QList<qint64> ids_of(const QList<RegistryRow> &rows) {
    QList<qint64> ids;
    for (const RegistryRow &row : rows)
        ids.append(row.id);
    return ids;
}

} // namespace

// The rule looks for words that mark an employee as inactive or archived and takes anything else
// as operational. A status of no known kind, or none at all, therefore keeps the employee in the
// working lists.
TEST(RegistryOperationalStatus, InactiveMarkersAnywhereInAnyCase) {
    struct Case {
        QVariant status;
        bool operational;
    };
    // "Неактивный" contains "активный" and "inactive" contains "active", so a rule that searched
    // for the active words would pass both by mistake. "Уволен" carries neither marker and counts
    // as operational. "В АРХИВЕ" and "moved to ARCHIVE" show that the marker may stand inside a
    // longer text, in capitals and with an ending.
    const Case cases[] = {
        {QVariant(), true},
        {QString(), true},
        {QStringLiteral("  "), true},
        {QStringLiteral("Активный"), true},
        {QStringLiteral("active"), true},
        {QStringLiteral("Уволен"), true},
        {QStringLiteral("Неактивный"), false},
        {QStringLiteral(" Архив "), false},
        {QStringLiteral("inactive"), false},
        {QStringLiteral("В АРХИВЕ"), false},
        {QStringLiteral("Archived"), false},
        {QStringLiteral("moved to ARCHIVE"), false},
    };
    // The status itself is the failure message, as the cases have no names. The null, empty and
    // blank cases print as nothing visible.
    for (const Case &c : cases)
        EXPECT_EQ(EmployeeRegistryService::is_operational_employee_status(c.status), c.operational)
            << c.status.toString().toStdString();
}

// Adds a service with its default repositories to the database fixture. GoogleTest makes a new
// fixture object for each test, so changes to the service do not pass from one test to the next.
class RegistryRowsTest : public RegistryDatabaseTest {
protected:
    // Not bound to a connection: it reads committed data, so whatever a test writes has to be
    // committed before the service can show it. Tests that need uncommitted data make a bound copy
    // instead.
    EmployeeRegistryService service;
};

// The steps depend on their order: the first check needs a database without employees, and the
// later ones need the two inactive employees added after it.
TEST_F(RegistryRowsTest, NoEmployeesOrOnlyInactiveOnesGiveNoRows) {
    EXPECT_TRUE(service.get_registry_rows().isEmpty());
    add_employee(
        {{QStringLiteral("last_name"), QStringLiteral("А")}, {QStringLiteral("status"), QStringLiteral("Архив")}});
    add_employee(
        {{QStringLiteral("last_name"), QStringLiteral("Б")}, {QStringLiteral("status"), QStringLiteral("Неактивный")}});
    // std::nullopt stands for no employee restriction or ready rows here, and false leaves the
    // inactive employees out. Both employees are inactive, so nothing remains.
    EXPECT_TRUE(service.get_registry_rows(std::nullopt, false).isEmpty());
    EXPECT_EQ(service.get_registry_rows().size(), 2);
    // The defaults of the two calls are opposite. Without arguments the registry rows include
    // inactive employees, giving 2 above, while the problem rows leave them out and need true as
    // second argument to list the same 2.
    EXPECT_TRUE(service.get_problem_rows().isEmpty());
    EXPECT_EQ(service.get_problem_rows(std::nullopt, true).size(), 2);
}

// Employees that together meet the rules: a fully checked patent holder, an employee with
// nothing on file, one with unreadable dates and an unknown legal basis and status, and two
// that are not operational.
class RegistryFixtureTest : public RegistryRowsTest {
protected:
    // The base SetUp goes first because the helpers below write to the test database. Employers
    // and the location come before the employment that refers to their ids.
    void SetUp() override {
        RegistryRowsTest::SetUp();
        const qint64 alpha = add_employer(QStringLiteral("ООО Альфа"));
        const qint64 beta = add_employer(QStringLiteral("ООО Бета"));
        const qint64 store = add_location(QStringLiteral("Склад"));

        // complete_employee supplies the fields not given here, among them the surname and first
        // name behind "Иванов Иван Иванович", and the map overrides or adds to them. The patent
        // runs out 299 days after 7 March 2024, far beyond the 30 days within which a term counts
        // as expiring soon.
        checked = add_employee(complete_employee({
            {QStringLiteral("middle_name"), QStringLiteral("Иванович")},
            {QStringLiteral("legal_status"), QStringLiteral("Патент")},
            {QStringLiteral("patent_series"), QStringLiteral("77")},
            {QStringLiteral("patent_number"), QStringLiteral("123456")},
            {QStringLiteral("patent_expiry_date"), QStringLiteral("2024-12-31")},
            {QStringLiteral("inn"), QStringLiteral("7707083893")},
        }));
        // This is the job the row has to show. The blanks around the position must be gone in the
        // row's activity text, which reads "Грузчик | 10.01.2022".
        active_job = add_employment(checked, {{QStringLiteral("employer_id"), alpha},
                                              {QStringLiteral("location_id"), store},
                                              {QStringLiteral("position"), QStringLiteral(" Грузчик ")},
                                              {QStringLiteral("hire_date"), QStringLiteral("2022-01-10")},
                                              {QStringLiteral("status"), QStringLiteral("активно")}});
        // The ended job starts two years later than the active one. If the hire date were ranked
        // before the status, the row would show "ООО Бета", and that employer would also turn up
        // in the filter options.
        add_employment(checked, {{QStringLiteral("employer_id"), beta},
                                 {QStringLiteral("hire_date"), QStringLiteral("2024-01-01")},
                                 {QStringLiteral("status"), QStringLiteral("прекращено")}});
        add_check(checked, FIELD_INN, STATUS_CONFIRMED, {{"result_code", QStringLiteral("inn_local_confirmed")}},
                  QStringLiteral("2024-03-01T10:00:00"));
        // The evidence flag and the file name travel in the check's details and come out as "есть:
        // patent.pdf" in the tooltips. They are what keeps this check from adding a problem of its
        // own.
        add_check(checked, FIELD_PATENT_NUMBER, STATUS_CONFIRMED,
                  {{"result_code", QStringLiteral("patent_valid")},
                   {"evidence_present", true},
                   {"evidence_file_name", QStringLiteral("patent.pdf")}},
                  QStringLiteral("2024-03-05T09:00:00"));
        // The details hold no evidence on purpose. This gap is the single problem of an otherwise
        // complete employee, and the warning tones of the row and its one problem label follow
        // from it.
        add_check(checked, FIELD_RKL_CHECK, STATUS_NOT_FOUND, {{"result_code", QStringLiteral("rkl_not_found")}},
                  QStringLiteral("2024-03-05T18:00:00"));
        add_attachments(checked, 2, true);
        // The source field is what ties this deadline to the patent's expiry date. Its date equals
        // the one on the employee, so the deadline texts and the expiration texts of the row must
        // agree.
        add_deadline(checked, {{QStringLiteral("deadline_type"), QStringLiteral("Патент")},
                               {QStringLiteral("source_field"), QStringLiteral("patent_expiry_date")},
                               {QStringLiteral("expiration_date"), QStringLiteral("2024-12-31")},
                               {QStringLiteral("status"), QStringLiteral("активно")},
                               {QStringLiteral("priority"), QStringLiteral("низкий")}});

        // Without any name the row falls back to a text built from the id. The patent number is
        // there to show that a residence permit as legal basis wins over a patent that happens to
        // be on file.
        nameless = add_employee({{QStringLiteral("legal_status"), QStringLiteral("ВНЖ")},
                                 {QStringLiteral("patent_number"), QStringLiteral("999")}});

        unreadable = add_employee({
            {QStringLiteral("last_name"), QStringLiteral("Петров")},
            {QStringLiteral("first_name"), QStringLiteral("Пётр")},
            {QStringLiteral("legal_status"), QStringLiteral("Странное основание")},
            {QStringLiteral("status"), QStringLiteral("???")},
            {QStringLiteral("patent_number"), QStringLiteral("555")},
            {QStringLiteral("patent_expiry_date"), QStringLiteral("31.02.2024")},
            {QStringLiteral("birth_date"), QStringLiteral("abc")},
            {QStringLiteral("passport_number"), QStringLiteral("1")},
            {QStringLiteral("citizenship"), QStringLiteral("Таджикистан")},
            {QStringLiteral("inn"), QStringLiteral("123")},
        });
        // The two employees that are not operational have complete personal data. Their problems
        // come from the checks and attachments they lack, which shows that being inactive does not
        // by itself remove problems from a row.
        archived = add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Архивов")},
                                                   {QStringLiteral("status"), QStringLiteral("Архив")}}));
        inactive = add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Ушедший")},
                                                   {QStringLiteral("status"), QStringLiteral("Неактивный")}}));
    }

    // Set in SetUp. A row uses 0 for a record that does not exist, so 0 here cannot be taken for
    // the id of a stored record.
    qint64 checked = 0;
    qint64 active_job = 0;
    qint64 nameless = 0;
    qint64 unreadable = 0;
    qint64 archived = 0;
    qint64 inactive = 0;
};

TEST_F(RegistryFixtureTest, RowsAreSortedAndInactiveOnesLeftOutOnRequest) {
    const QList<RegistryRow> all = service.get_registry_rows();
    // The order follows the shown name: Архивов, Иванов, Петров, Работник #, Ушедший. The nameless
    // employee sorts by the substitute text, since an empty name could not end up between the last
    // two surnames. The archived employee is not moved to the end.
    EXPECT_EQ(ids_of(all), (QList<qint64>{archived, checked, unreadable, nameless, inactive}));
    const QList<RegistryRow> working = service.get_registry_rows(std::nullopt, false);
    EXPECT_EQ(ids_of(working), (QList<qint64>{checked, unreadable, nameless}));
}

TEST_F(RegistryFixtureTest, CheckedPatentHolderRow) {
    // The row is copied, not held by reference, because the list it is found in is a temporary
    // that ends with this statement.
    const RegistryRow row = row_of(service.get_registry_rows(), checked);
    EXPECT_EQ(row.full_name, QStringLiteral("Иванов Иван Иванович"));
    EXPECT_EQ(row.employee_status, QStringLiteral("Активный"));
    EXPECT_EQ(row.employment_record_id, active_job);
    EXPECT_EQ(row.employer_name, QStringLiteral("ООО Альфа"));
    EXPECT_EQ(row.location_name, QStringLiteral("Склад"));
    // Position and hire date are joined with a bar, and the stored ISO date is turned round to
    // day, month and year. The trimmed position proves that stored blanks do not reach the screen.
    EXPECT_EQ(row.latest_activity, QStringLiteral("Грузчик | 10.01.2022"));
    EXPECT_EQ(row.document_state, QStringLiteral("Патент: 123456"));
    EXPECT_TRUE(row.requires_patent_verification);

    // All three must be present before the combined texts below can mean what they say; a missing
    // check would change both the indicator and its tone.
    EXPECT_TRUE(row.inn_verification_present && row.patent_verification_present && row.rkl_verification_present);
    // The indicator joins the three checks in one line and adds "док-во" to the part whose check
    // has evidence. The RKL part has no such ending because its evidence is missing, and the INN
    // part has none either.
    EXPECT_EQ(row.verification_indicator,
              QStringLiteral("ИНН: Локально проверен | Патент: Патент подтвержден, док-во | РКЛ: Не найден в РКЛ"));
    EXPECT_EQ(row.verification_tone, QStringLiteral("success"));
    EXPECT_EQ(row.patent_verification_result_code, QStringLiteral("patent_valid"));
    // The status label is the short normalized word, while the registry label of the same check is
    // the longer "Патент подтвержден". The two are separate fields and are not interchangeable in
    // comparisons.
    EXPECT_EQ(row.patent_verification_status_label, QStringLiteral("действителен"));
    EXPECT_EQ(row.rkl_verification_status_label, QStringLiteral("не найден"));
    EXPECT_EQ(row.inn_registry_label, QStringLiteral("Локально проверен"));
    EXPECT_EQ(row.inn_registry_tone, QStringLiteral("success"));
    // Only the beginning is compared, since the text goes on after the comment line. The actual
    // tooltip is printed on failure because a failed startsWith would otherwise say nothing about
    // the difference.
    EXPECT_TRUE(row.inn_registry_tooltip.startsWith(
        QStringLiteral("ИНН: 7707083893\nСтатус: Локально проверен\nДата проверки: 01.03.2024\nРежим: Локальная\n"
                       "Источник: Локальная проверка\nКомментарий: Проверено")))
        << row.inn_registry_tooltip.toStdString();
    // An INN check takes no evidence, so the line is left out altogether. The RKL tooltip below
    // keeps the line and says "нет", because there the evidence is expected and absent.
    EXPECT_FALSE(row.inn_registry_tooltip.contains(QStringLiteral("Доказательство")));
    EXPECT_EQ(row.patent_registry_label, QStringLiteral("Патент подтвержден"));
    EXPECT_EQ(row.patent_registry_tone, QStringLiteral("success"));
    EXPECT_TRUE(row.patent_registry_tooltip.contains(QStringLiteral("\nДоказательство: есть: patent.pdf\n")));
    // The patent term is appended as the last line of the tooltip, after the text of the check.
    EXPECT_TRUE(row.patent_registry_tooltip.endsWith(QStringLiteral("\nСрок патента: Действует до 31.12.2024")));
    EXPECT_EQ(row.rkl_registry_label, QStringLiteral("Не найден в РКЛ"));
    EXPECT_EQ(row.rkl_registry_tone, QStringLiteral("success"));
    EXPECT_TRUE(row.rkl_registry_tooltip.contains(QStringLiteral("\nДоказательство: нет")));

    // The RKL result needs evidence that is missing; the patent's is there.
    EXPECT_EQ(row.evidence_registry_label, QStringLiteral("Частично"));
    // The evidence tooltip names the two checks that need a proof. The INN check stays out of it,
    // in the same way as it stays out of the label.
    EXPECT_EQ(row.evidence_registry_tooltip, QStringLiteral("Патент: есть: patent.pdf\nРКЛ: нет"));
    EXPECT_TRUE(row.has_missing_evidence);
    EXPECT_EQ(row.evidence_registry_tone, QStringLiteral("warning"));

    // The row holds the patent's term twice: the deadline fields come from the generated deadline,
    // and the expiration fields from that deadline or else from the employee's date. Here both
    // have the same date and give the same answer.
    EXPECT_EQ(row.patent_deadline_status, QStringLiteral("active"));
    EXPECT_EQ(row.patent_deadline_label, QStringLiteral("Действует до 31.12.2024"));
    EXPECT_EQ(row.patent_expiration_status, QStringLiteral("active"));
    // This field keeps the stored text, while the labels beside it carry the reformatted date.
    // Code that computes with the date should therefore read this one.
    EXPECT_EQ(row.patent_expiration_date, QStringLiteral("2024-12-31"));
    EXPECT_EQ(row.patent_expiration_label, QStringLiteral("Действует до 31.12.2024"));
    EXPECT_EQ(row.patent_expiration_tone, QStringLiteral("success"));

    // Patent and RKL both checked on 05.03.2024: the earlier field in the order wins.
    EXPECT_EQ(row.last_verification_label, QStringLiteral("05.03.2024"));
    // The field label and the tooltip share one order: INN, RKL, patent. The INN check of 1 March
    // is older and cannot be the latest.
    EXPECT_EQ(row.last_verification_field_label, QStringLiteral("РКЛ"));
    EXPECT_EQ(row.last_verification_tooltip, QStringLiteral("ИНН: 01.03.2024\nРКЛ: 05.03.2024\nПатент: 05.03.2024"));
    EXPECT_EQ(row.patent_verified_at_label, QStringLiteral("05.03.2024"));

    EXPECT_EQ(row.attachments_indicator, QStringLiteral("2 / фото"));
    EXPECT_EQ(row.attachments_tone, QStringLiteral("success"));
    // The one deadline is active, of low priority and months away, so it counts neither as overdue
    // nor as critical.
    EXPECT_EQ(row.deadline_indicator, QStringLiteral("OK"));
    EXPECT_FALSE(row.requires_recheck);
    // The tones of the checks, the attachments and the patent term are all success. The missing
    // RKL evidence alone is enough to raise the whole row to warning and to make it a problem row.
    EXPECT_EQ(row.registry_attention_tone, QStringLiteral("warning"));
    EXPECT_TRUE(row.requires_attention);
    EXPECT_TRUE(row.is_problem_employee);
}

// Each field has a defined value even when there is nothing to show: 0 for ids, an empty string
// for names, or a readable text. Callers can use the row without testing for null.
TEST_F(RegistryFixtureTest, EmployeeWithNothingOnFile) {
    const RegistryRow row = row_of(service.get_registry_rows(), nameless);
    // The id is the one part of the text that tells two nameless employees apart.
    EXPECT_EQ(row.full_name, QStringLiteral("Работник #%1").arg(nameless));
    EXPECT_EQ(row.employer_id, 0);
    EXPECT_EQ(row.location_id, 0);
    EXPECT_EQ(row.employment_record_id, 0);
    EXPECT_EQ(row.employer_name, QString());
    EXPECT_EQ(row.latest_activity, QString());
    // "ВНЖ" with a patent on file: the title of the legal basis alone, no patent check.
    EXPECT_EQ(row.document_state, QStringLiteral("ВНЖ"));
    EXPECT_FALSE(row.requires_patent_verification);
    EXPECT_EQ(row.patent_registry_label, QStringLiteral("Не требуется"));
    EXPECT_EQ(row.patent_registry_tone, QStringLiteral("success"));
    // When no patent is required, one sentence takes the place of the usual tooltip with its
    // status, date and evidence lines.
    EXPECT_EQ(row.patent_registry_tooltip,
              QStringLiteral("Проверка патента не требуется для текущего правового статуса."));
    EXPECT_EQ(row.patent_expiration_label, QStringLiteral("Не требуется"));
    // The status stays empty although the label has a text. Comparing it with "expired" or
    // "expiring_soon" is therefore false, and an employee who needs no patent cannot raise a
    // patent term problem.
    EXPECT_EQ(row.patent_expiration_status, QString());
    EXPECT_EQ(row.verification_indicator,
              QStringLiteral("ИНН: Не проверен | Патент: не требуется | РКЛ: Ожидается результат"));
    EXPECT_EQ(row.verification_tone, QStringLiteral("danger"));
    // An empty INN has a label of its own in the registry column, while the combined indicator
    // above shows the same state as "Не проверен".
    EXPECT_EQ(row.inn_registry_label, QStringLiteral("Нет ИНН"));
    EXPECT_EQ(row.inn_registry_tone, QStringLiteral("danger"));
    EXPECT_TRUE(row.inn_registry_tooltip.startsWith(QStringLiteral("ИНН не заполнен в карточке работника.\nСтатус: ")));
    EXPECT_EQ(row.evidence_registry_label, QStringLiteral("Не требуется"));
    EXPECT_EQ(row.evidence_registry_tooltip,
              QStringLiteral("По текущим результатам проверки доказательства не требуются."));
    EXPECT_EQ(row.last_verification_label, QStringLiteral("Нет дат"));
    EXPECT_EQ(row.last_verification_field_label, QString());
    // The patent has no line here because it is not required. A check that is required but was not
    // made keeps its line and says that the date is missing.
    EXPECT_EQ(row.last_verification_tooltip, QStringLiteral("ИНН: нет даты\nРКЛ: нет даты"));
    EXPECT_EQ(row.attachments_indicator, QStringLiteral("Нет"));
    EXPECT_EQ(row.attachments_tone, QStringLiteral("warning"));
    EXPECT_EQ(row.registry_attention_tone, QStringLiteral("danger"));
}

TEST_F(RegistryFixtureTest, UnreadableDatesAndUnknownValuesStillGiveARow) {
    const RegistryRow row = row_of(service.get_registry_rows(std::nullopt, false), unreadable);
    EXPECT_EQ(row.employee_status, QStringLiteral("???"));
    EXPECT_EQ(row.document_state, QStringLiteral("Патент: 555"));
    EXPECT_TRUE(row.requires_patent_verification);
    // The unreadable text is passed on as it was stored, so that the user can see what to correct.
    // The status is empty because no comparison with today is possible, and the tone is warning,
    // neither success nor danger.
    EXPECT_EQ(row.patent_expiration_date, QStringLiteral("31.02.2024"));
    EXPECT_EQ(row.patent_expiration_status, QString());
    EXPECT_EQ(row.patent_expiration_label, QStringLiteral("Нет данных о сроке"));
    EXPECT_EQ(row.patent_expiration_tone, QStringLiteral("warning"));
    // This employee has no generated deadline, so the deadline label is empty, while the
    // expiration label above still has its text about missing data.
    EXPECT_EQ(row.patent_deadline_label, QString());
    EXPECT_TRUE(row.patent_registry_tooltip.endsWith(QStringLiteral("\nСрок патента: нет данных")));
    // The unreadable birth date counts as missing, so the RKL check lacks data.
    EXPECT_TRUE(row.rkl_registry_tooltip.contains(QStringLiteral("Дата рождения")))
        << row.rkl_registry_tooltip.toStdString();
}

TEST_F(RegistryFixtureTest, ProblemRowsOfOperationalEmployeesInSourceOrder) {
    // The rows are read once and handed to the calls below, which work on the given list. The
    // problem rows keep its order, so they come out sorted by name as well.
    const QList<RegistryRow> rows = service.get_registry_rows();
    const QList<ProblemRow> problems = service.get_problem_rows(rows);
    ASSERT_EQ(problems.size(), 3);
    EXPECT_EQ(problems[0].id, checked);
    // A whole list is compared, so an additional label for this otherwise settled employee fails
    // the test too.
    EXPECT_EQ(problems[0].problem_labels, QStringList{QStringLiteral("Нет доказательства по проверке РКЛ")});
    EXPECT_EQ(problems[0].problem_tone, QStringLiteral("warning"));
    EXPECT_EQ(problems[1].id, unreadable);
    EXPECT_EQ(problems[2].id, nameless);
    // The summary joins the labels with "; " in their fixed order. A missing patent check is not
    // mentioned because the legal basis needs none, and the three missing personal fields share
    // one label; the list below tells which they are.
    EXPECT_EQ(problems[2].problem_summary,
              QStringLiteral("ИНН не проверен; РКЛ не проверен; Нет вложений; Неполные ключевые данные"));
    EXPECT_EQ(problems[2].missing_key_fields,
              (QStringList{QStringLiteral("нет даты рождения"), QStringLiteral("нет номера паспорта"),
                           QStringLiteral("нет гражданства")}));
    EXPECT_EQ(problems[2].problem_tone, QStringLiteral("danger"));
    // The archived and inactive employees are problems as well, and are listed on request.
    EXPECT_TRUE(row_of(rows, archived).is_problem_employee);
    // Three operational employees and two that are not, which makes five.
    EXPECT_EQ(service.get_problem_rows(rows, true).size(), 5);
    // An empty list counts as a given list. If it were taken as a request to read the database,
    // three rows would come back.
    EXPECT_TRUE(service.get_problem_rows(QList<RegistryRow>{}).isEmpty());
}

// Employers and locations are taken from the employment that each row prefers, so an option in the
// list has at least one row behind it when the user picks it.
TEST_F(RegistryFixtureTest, FilterOptionsComeFromPreferredEmployments) {
    const RegistryFilterOptions options = service.get_filter_options();
    ASSERT_EQ(options.employers.size(), 1); // "ООО Бета" employs only through an ended record
    EXPECT_EQ(options.employers[0].display_name.toString(), QStringLiteral("ООО Альфа"));
    ASSERT_EQ(options.locations.size(), 1);
    EXPECT_EQ(options.locations[0].display_name.toString(), QStringLiteral("Склад"));
    // The statuses include those of archived and inactive employees, since the register can show
    // them. The list is sorted, which puts the question marks before the letters, and repeated
    // values appear once.
    EXPECT_EQ(options.statuses, (QStringList{QStringLiteral("???"), QStringLiteral("Активный"), QStringLiteral("Архив"),
                                             QStringLiteral("Неактивный")}));
    EXPECT_EQ(options.legal_statuses,
              (QStringList{QStringLiteral("ВНЖ"), QStringLiteral("Патент"), QStringLiteral("Странное основание")}));
}

TEST_F(RegistryFixtureTest, RecordCarriesEveryKey) {
    const QList<RegistryRow> rows = service.get_registry_rows();
    const QVariantMap record = rows.first().to_record();
    // Compared as sets because a QVariantMap is sorted by key while KEYS has an order of its own.
    // A field added to the record but not to KEYS fails here, and so does the reverse.
    EXPECT_EQ(QSet<QString>(record.keyBegin(), record.keyEnd()),
              QSet<QString>(RegistryRow::KEYS.begin(), RegistryRow::KEYS.end()));
    // The fixed number makes a change of the record's keys a deliberate step. It also finds a key
    // that is listed twice, which the comparison of sets would hide.
    EXPECT_EQ(RegistryRow::KEYS.size(), 72);
    const ProblemRow problem = EmployeeRegistryService::build_problem_row(rows.first());
    const QVariantMap problem_record = problem.to_record();
    // The sum holds only if no problem key has the name of a row key: with equal names one value
    // would replace the other in the map and the size would be smaller.
    EXPECT_EQ(problem_record.size(), 72 + ProblemRow::PROBLEM_KEYS.size());
    // A check summary is stored as a nested map, not as flat text, and names the field it belongs
    // to.
    EXPECT_EQ(record.value(QStringLiteral("inn_verification_summary")).toMap().value(QStringLiteral("field_name")),
              QStringLiteral("inn"));
}

// Each case gives one employee two jobs and names the one the row must show. The rules apply in
// turn, so a later one decides only when those before it leave a tie.
TEST_F(RegistryRowsTest, PreferredEmploymentRanksActiveThenHireDateThenId) {
    struct Job {
        QString status;
        QString hire_date;
    };
    struct Case {
        const char *name;
        QList<Job> jobs;
        int preferred; // index into jobs
    };
    // In the second case the record with the later hire date has the lower id, which shows that
    // the date is ranked before the id. In the third the dates are equal and the second status is
    // " Активно ": it wins by its higher id only if the status is compared trimmed and in any
    // case, as otherwise index 0 would be the single active job.
    const Case cases[] = {
        {"active before a later ended one",
         {{QStringLiteral("активно"), QStringLiteral("2022-01-01")},
          {QStringLiteral("прекращено"), QStringLiteral("2024-01-01")}},
         0},
        {"later hire date of two active",
         {{QStringLiteral("активно"), QStringLiteral("2023-05-01")},
          {QStringLiteral("активно"), QStringLiteral("2022-01-01")}},
         0},
        {"equal dates: higher id",
         {{QStringLiteral("активно"), QStringLiteral("2023-05-01")},
          {QStringLiteral(" Активно "), QStringLiteral("2023-05-01")}},
         1},
        {"undated below dated",
         {{QStringLiteral("активно"), QString()}, {QStringLiteral("активно"), QStringLiteral("2001-01-01")}},
         1},
    };
    // Runs parallel to the cases: entry i belongs to case i, which is how the last loop finds the
    // name for its message.
    QList<QPair<qint64, qint64>> expected; // employee, employment record
    for (const Case &c : cases) {
        const qint64 employee = add_employee({{QStringLiteral("last_name"), QString::fromUtf8(c.name)}});
        QList<qint64> records;
        for (const Job &job : c.jobs)
            records.append(add_employment(
                employee, {{QStringLiteral("status"), job.status}, {QStringLiteral("hire_date"), job.hire_date}}));
        expected.append({employee, records[c.preferred]});
    }
    // Read once after all the cases are stored, so the choice is made for several employees in one
    // build and a mix-up between employees would show.
    const QList<RegistryRow> rows = service.get_registry_rows();
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(row_of(rows, expected[i].first).employment_record_id, expected[i].second) << cases[i].name;
}

// The label and the patent rule are tested together because they are linked: a patent is required
// by the legal basis or by a label that shows a patent.
TEST_F(RegistryRowsTest, DocumentLabelAndPatentRule) {
    struct Case {
        QString legal_status;
        QVariantMap documents;
        QString document_state;
        bool requires_patent;
    };
    // "Иное" with a patent number shows the patent and so requires its check, while "ВНЖ" with the
    // same number does neither. For the long text the first 24 characters are 22 digits, a blank
    // and a hyphen; the last two are trimmed, which leaves the 22 digits and the ellipsis. A text
    // of exactly 24 characters is not cut, so the limit is inclusive.
    const Case cases[] = {
        {QStringLiteral("Патент"), {}, QStringLiteral("Патент"), true},
        {QStringLiteral("РВП"),
         {{QStringLiteral("rvp_number"), QStringLiteral("12|345678")}},
         QStringLiteral("РВП: 12 345678"),
         false},
        {QStringLiteral("Иное"),
         {{QStringLiteral("patent_number"), QStringLiteral("123")}},
         QStringLiteral("Патент: 123"),
         true},
        {QStringLiteral("ВНЖ"),
         {{QStringLiteral("patent_number"), QStringLiteral("123")}},
         QStringLiteral("ВНЖ"),
         false},
        {QStringLiteral("ЕАЭС"), {}, QStringLiteral("ЕАЭС"), false},
        {QString(), {}, QStringLiteral("Нет данных"), false},
        // The one-line text goes before the number; the first filled document wins.
        {QString(),
         {{QStringLiteral("patent_number"), QString()},
          {QStringLiteral("rvp_full"), QStringLiteral("  серия  1 |\tномер 2 ")},
          {QStringLiteral("vnzh_number"), QStringLiteral("9")}},
         QStringLiteral("РВП: серия 1 номер 2"),
         false},
        // 30 characters: the first 24, less trailing blanks, dots and hyphens, then "…".
        {QStringLiteral("Патент"),
         {{QStringLiteral("patent_full"), QStringLiteral("1234567890123456789012 -. 45678")}},
         QStringLiteral("Патент: 1234567890123456789012…"),
         true},
        {QStringLiteral("Патент"),
         {{QStringLiteral("patent_full"), QStringLiteral("123456789012345678901234")}},
         QStringLiteral("Патент: 123456789012345678901234"),
         true},
    };
    QList<qint64> ids;
    for (const Case &c : cases) {
        QVariantMap data = c.documents;
        // Inserted after the documents were copied, and also when it is null, so the cases without
        // a legal basis store an explicit null string instead of leaving the key out.
        data.insert(QStringLiteral("legal_status"), c.legal_status);
        ids.append(add_employee(data));
    }
    const QList<RegistryRow> rows = service.get_registry_rows();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const RegistryRow &row = row_of(rows, ids[i]);
        EXPECT_EQ(row.document_state, cases[i].document_state) << i;
        EXPECT_EQ(row.requires_patent_verification, cases[i].requires_patent) << i;
    }
}

// Covers which source decides the patent's term: the date compared with today if it can be read,
// and the status and priority of the stored deadline otherwise.
TEST_F(RegistryRowsTest, PatentTermFromTheGeneratedDeadlineOrTheExpiryDate) {
    struct Case {
        QString deadline_status; // empty: no generated deadline
        QString deadline_priority;
        int expiry_in_days;
        QString deadline_state;
        QString deadline_label;
        QString expiration_status;
        QString expiration_tone;
        QString expiry_text = QString(); // stored instead of the date when set
    };
    const QString soon = QStringLiteral("expiring_soon");
    // The first four cases have no deadline and fix the limits: one day past is expired, today and
    // 30 days ahead are expiring soon, 31 days ahead is active. In the case with 60 days, a high
    // priority does not shorten the term, because 6 May 2024 is outside the 30 days. With an
    // unreadable date, an active deadline of medium priority is enough for expiring soon.
    const Case cases[] = {
        {QString(), QString(), -1, QString(), QString(), QStringLiteral("expired"), QStringLiteral("danger")},
        {QString(), QString(), 0, QString(), QString(), soon, QStringLiteral("warning")},
        {QString(), QString(), 30, QString(), QString(), soon, QStringLiteral("warning")},
        {QString(), QString(), 31, QString(), QString(), QStringLiteral("active"), QStringLiteral("success")},
        {QStringLiteral("истек"), QStringLiteral("критический"), -5, QStringLiteral("expired"),
         QStringLiteral("Истёк: 02.03.2024"), QStringLiteral("expired"), QStringLiteral("danger")},
        // The stored status and priority date from the last regeneration; the date decides.
        {QStringLiteral("активно"), QStringLiteral("высокий"), 60, QStringLiteral("active"),
         QStringLiteral("Действует до 06.05.2024"), QStringLiteral("active"), QStringLiteral("success")},
        {QStringLiteral("активно"), QStringLiteral("низкий"), 10, soon, QStringLiteral("Истекает скоро: 17.03.2024"),
         soon, QStringLiteral("warning")},
        {QStringLiteral("активно"), QStringLiteral("низкий"), -2, QStringLiteral("expired"),
         QStringLiteral("Истёк: 05.03.2024"), QStringLiteral("expired"), QStringLiteral("danger")},
        {QStringLiteral("истек"), QStringLiteral("критический"), 5, soon, QStringLiteral("Истекает скоро: 12.03.2024"),
         soon, QStringLiteral("warning")},
        // A date that cannot be read leaves the stored values to decide.
        {QStringLiteral("истек"), QStringLiteral("критический"), 0, QStringLiteral("expired"), QStringLiteral("Истёк"),
         QStringLiteral("expired"), QStringLiteral("danger"), QStringLiteral("не дата")},
        {QStringLiteral("активно"), QStringLiteral("средний"), 0, soon, QStringLiteral("Истекает скоро"), soon,
         QStringLiteral("warning"), QStringLiteral("не дата")},
        // Marked done: the deadline status is empty and the date decides.
        {QStringLiteral("исполнено"), QStringLiteral("низкий"), -3, QString(), QStringLiteral("04.03.2024"),
         QStringLiteral("expired"), QStringLiteral("danger")},
    };
    QList<qint64> ids;
    for (const Case &c : cases) {
        // The text replaces the computed date when it is set; the number of days in such a case,
        // 0, has no effect.
        const QString expiry = c.expiry_text.isEmpty() ? in_days(c.expiry_in_days) : c.expiry_text;
        const qint64 id = add_employee({{QStringLiteral("legal_status"), QStringLiteral("Патент")},
                                        {QStringLiteral("patent_expiry_date"), expiry}});
        // The same expiry text goes to the employee and to the deadline, as a regeneration would
        // leave them. The type is stored with blanks around it and must still be recognized. The
        // manual deadline that follows is 100 days overdue, so if it were taken for the patent's,
        // the states of the cases would turn to expired.
        if (!c.deadline_status.isEmpty())
            add_deadline(id, {{QStringLiteral("deadline_type"), QStringLiteral(" Патент ")},
                              {QStringLiteral("source_field"), QStringLiteral("patent_expiry_date")},
                              {QStringLiteral("expiration_date"), expiry},
                              {QStringLiteral("status"), c.deadline_status},
                              {QStringLiteral("priority"), c.deadline_priority}});
        // A manual deadline of the same type is not the patent deadline.
        add_deadline(id, {{QStringLiteral("deadline_type"), QStringLiteral("Патент")},
                          {QStringLiteral("source_field"), QString()},
                          {QStringLiteral("expiration_date"), in_days(-100)},
                          {QStringLiteral("status"), QStringLiteral("истек")}});
        ids.append(id);
    }
    const QList<RegistryRow> rows = service.get_registry_rows();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const RegistryRow &row = row_of(rows, ids[i]);
        EXPECT_EQ(row.patent_deadline_status, cases[i].deadline_state) << i;
        EXPECT_EQ(row.patent_deadline_label, cases[i].deadline_label) << i;
        EXPECT_EQ(row.patent_expiration_status, cases[i].expiration_status) << i;
        EXPECT_EQ(row.patent_expiration_tone, cases[i].expiration_tone) << i;
    }
}

// Nothing regenerates the deadlines as days pass: the register reads the patent's date
// against today, while the stored deadline keeps the values of its regeneration.
TEST_F(RegistryRowsTest, PatentThatExpiredSinceTheLastRegenerationReadsExpired) {
    // Forty days after 7 March is 16 April 2024, beyond the 30 days, so the patent starts as
    // active.
    const qint64 id = add_employee(complete_employee({{QStringLiteral("legal_status"), QStringLiteral("Патент")},
                                                      {QStringLiteral("patent_number"), QStringLiteral("123456")},
                                                      {QStringLiteral("patent_expiry_date"), in_days(40)}}));
    // Must run before the clock is moved. The stored deadline then keeps the status it had 40 days
    // before the expiry, which is the outdated value this test needs.
    DeadlineService().regenerate_for_all();
    const RegistryRow fresh = row_of(service.get_registry_rows(), id);
    EXPECT_EQ(fresh.patent_expiration_label, QStringLiteral("Действует до 16.04.2024"));
    EXPECT_EQ(fresh.patent_expiration_tone, QStringLiteral("success"));

    // The clock now shows 21 April, five days after the expiry. Nothing in the database changes,
    // so a difference between the two builds comes from the date alone.
    set_clock_for_tests([] { return QDateTime(kToday.addDays(45), QTime(10, 0, 0)); });
    // Kept in a variable because the row below refers into it and the problem rows are made from
    // the same build.
    const QList<RegistryRow> rows = service.get_registry_rows();
    const RegistryRow &row = row_of(rows, id);
    EXPECT_EQ(row.patent_deadline_status, QStringLiteral("expired"));
    EXPECT_EQ(row.patent_deadline_label, QStringLiteral("Истёк: 16.04.2024"));
    EXPECT_EQ(row.patent_expiration_status, QStringLiteral("expired"));
    EXPECT_EQ(row.patent_expiration_label, QStringLiteral("Истёк: 16.04.2024"));
    EXPECT_EQ(row.patent_expiration_tone, QStringLiteral("danger"));
    // No patent check was ever made for this employee, and the label could say so; the expired
    // term takes precedence over the state of the check.
    EXPECT_EQ(row.patent_registry_label, QStringLiteral("Истёк"));
    EXPECT_EQ(row.patent_registry_tone, QStringLiteral("danger"));
    EXPECT_TRUE(row.patent_registry_tooltip.endsWith(QStringLiteral("\nСрок патента: Истёк: 16.04.2024")));
    EXPECT_EQ(row.registry_attention_tone, QStringLiteral("danger"));

    const QList<ProblemRow> problems = service.get_problem_rows(rows);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].problem_labels.contains(QStringLiteral("Патент истёк")))
        << problems[0].problem_summary.toStdString();
    EXPECT_EQ(problems[0].problem_tone, QStringLiteral("danger"));

    // Reads the deadline past the service. Its status is still active, which proves that the
    // register worked out the expiry while reading and wrote nothing back.
    const RecordList stored = DeadlineRepository().get_generated_of_type(QStringLiteral("Патент"), id);
    // An assertion and not an expectation, because the next line takes the first element.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value(QStringLiteral("status")).toString(), QStringLiteral("активно"));
}

// The two indicators are independent of each other, so one set of cases covers both: overdue,
// critical or nothing for the deadlines, and none, without photo or with photo for the
// attachments.
TEST_F(RegistryRowsTest, DeadlineCountsAndAttachmentIndicators) {
    struct Case {
        QStringList deadlines; // "status/priority"
        int attachments;
        bool photo;
        QString deadline_indicator;
        QString deadline_tone;
        QString attachments_indicator;
        QString attachments_tone;
    };
    // Three attachments give a warning without a photo and success with one, so the photo decides
    // and not the number. In the last case one deadline is overdue and one critical, but the text
    // names just the overdue one, and the tone rises from warning to danger.
    const Case cases[] = {
        {{},
         0,
         false,
         QStringLiteral("OK"),
         QStringLiteral("success"),
         QStringLiteral("Нет"),
         QStringLiteral("warning")},
        {{QStringLiteral("активно/критический"), QStringLiteral("активно/критический")},
         3,
         false,
         QStringLiteral("Критично: 2"),
         QStringLiteral("warning"),
         QStringLiteral("3"),
         QStringLiteral("warning")},
        // Overdue wins; a deadline stored "активно" and "критический" counts as critical only.
        {{QStringLiteral("истек/критический"), QStringLiteral("активно/критический"),
          QStringLiteral("активно/высокий")},
         3,
         true,
         QStringLiteral("Просрочено: 1"),
         QStringLiteral("danger"),
         QStringLiteral("3 / фото"),
         QStringLiteral("success")},
    };
    QList<qint64> ids;
    for (const Case &c : cases) {
        const qint64 id = add_employee({{QStringLiteral("last_name"), QStringLiteral("Сроков")}});
        // The part before the slash is the status and the part after it the priority. The first
        // case has no deadlines, so the loop adds nothing.
        for (const QString &d : c.deadlines)
            add_deadline(id, {{QStringLiteral("deadline_type"), QStringLiteral("Паспорт")},
                              {QStringLiteral("status"), d.section(u'/', 0, 0)},
                              {QStringLiteral("priority"), d.section(u'/', 1, 1)}});
        add_attachments(id, c.attachments, c.photo);
        ids.append(id);
    }
    const QList<RegistryRow> rows = service.get_registry_rows();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const RegistryRow &row = row_of(rows, ids[i]);
        EXPECT_EQ(row.deadline_indicator, cases[i].deadline_indicator) << i;
        EXPECT_EQ(row.deadline_tone, cases[i].deadline_tone) << i;
        EXPECT_EQ(row.attachments_indicator, cases[i].attachments_indicator) << i;
        EXPECT_EQ(row.attachments_tone, cases[i].attachments_tone) << i;
        // These employees have no checks on file, so the row as a whole asks for attention even
        // where the deadlines are in order.
        EXPECT_NE(row.registry_attention_tone, QStringLiteral("success")) << i;
    }
}

TEST_F(RegistryRowsTest, StaleAndRecheckChecks) {
    // A patent check awaiting clarification although no patent is required, and an INN
    // check made for a number that has changed since.
    const qint64 id = add_employee(complete_employee({{QStringLiteral("legal_status"), QStringLiteral("ВНЖ")},
                                                      {QStringLiteral("patent_number"), QStringLiteral("42")},
                                                      {QStringLiteral("inn"), QStringLiteral("7707083893")}}));
    // The recheck flag is stored although the legal basis needs no patent. The row reports the
    // flag as it is, and it is left to the problem rules to decide whether it matters.
    add_check(id, FIELD_PATENT_NUMBER, STATUS_INFO,
              {{"result_code", QStringLiteral("patent_unresolved")}, {"needs_recheck", true}});
    add_check(id, FIELD_INN, STATUS_CONFIRMED, {{"result_code", QStringLiteral("inn_local_confirmed")}});
    // Written straight to the table, so no service code gets a chance to react to the change. The
    // INN check remains the current one but carries the old number, and that difference is what
    // makes it stale.
    execute(QStringLiteral("UPDATE employees SET inn = ? WHERE id = ?"), {QStringLiteral("7736050003"), id});

    const RegistryRow row = row_of(service.get_registry_rows(), id);
    EXPECT_FALSE(row.requires_patent_verification);
    EXPECT_TRUE(row.patent_verification_requires_recheck);
    // Present and stale hold at the same time: the first says that a check exists, the second that
    // it was made for another value.
    EXPECT_TRUE(row.inn_verification_present);
    EXPECT_TRUE(row.inn_verification_stale);
    EXPECT_TRUE(row.requires_recheck);
    // The changed value shows as not checked.
    EXPECT_EQ(row.inn_registry_tone, QStringLiteral("danger"));
    const ProblemRow problem = EmployeeRegistryService::build_problem_row(row);
    EXPECT_TRUE(problem.has_stale_verifications);
    // The problem row counts as having stale checks, yet the patent label is left out because no
    // patent is required. The flag and the labels follow different rules here.
    EXPECT_FALSE(problem.problem_labels.contains(QStringLiteral("Патент требует повторной проверки")));
}

namespace {

// A row without any problem: every check present and settled, evidence and a photo on file.
RegistryRow settled_row() {
    // Built in memory, so the fields that a database build would derive have to be set by hand.
    // Fields not mentioned keep their defaults, such as deadline counts of 0 and checks that need
    // no recheck.
    RegistryRow row;
    row.id = 1;
    row.legal_status = QStringLiteral("Патент");
    // The legal basis and this label both call for a patent. A test that wants an employee without
    // the patent rule has to change the two together.
    row.document_state = QStringLiteral("Патент: 1");
    row.employee_status = QStringLiteral("Активный");
    row.inn_verification_present = row.patent_verification_present = row.rkl_verification_present = true;
    // These two result codes are settled ones, but they also call for evidence. Without the
    // evidence flags set further down, the row would have two problems.
    row.patent_verification_result_code = QStringLiteral("patent_valid");
    row.rkl_verification_result_code = QStringLiteral("rkl_not_found");
    row.patent_verification_has_evidence = row.rkl_verification_has_evidence = true;
    row.attachments_count = 2;
    row.has_primary_photo = true;
    // The key fields are read from the employee's record, as the row has no fields of its own for
    // them. A blank value counts as missing.
    row.employee_record = {{QStringLiteral("birth_date"), QStringLiteral("1990-01-01")},
                           {QStringLiteral("passport_number"), QStringLiteral("1")},
                           {QStringLiteral("citizenship"), QStringLiteral("Узбекистан")}};
    return row;
}

} // namespace

// Each case changes a settled row and lists the exact labels that must follow. Since the starting
// row has no problem, whatever appears comes from the change.
TEST(ProblemRules, LabelsInTheirFixedOrderAndTheTone) {
    struct Case {
        const char *name;
        std::function<void(RegistryRow &)> change;
        QStringList labels;
        QString tone;
    };
    // The labels of one subject exclude each other, and the more serious or more general one wins:
    // a recheck hides the result, overdue hides critical, and no attachment hides the missing
    // photo. The last case has no label but a warning tone, so the tone cannot be derived from the
    // number of labels.
    const Case cases[] = {
        {"settled", [](RegistryRow &) {}, {}, QStringLiteral("success")},
        {"only the photo missing",
         [](RegistryRow &r) { r.has_primary_photo = false; },
         {QStringLiteral("Нет фото")},
         QStringLiteral("warning")},
        {"no attachment at all",
         [](RegistryRow &r) {
             // With no attachments the photo is missing as well, but the two are reported as one
             // problem.
             r.attachments_count = 0;
             r.has_primary_photo = false;
         },
         {QStringLiteral("Нет вложений")},
         QStringLiteral("warning")},
        {"RKL recheck with the found code",
         [](RegistryRow &r) {
             // A check that has to be repeated has no reliable result, so the found code is not
             // reported beside it. The tone is danger in either case.
             r.rkl_verification_requires_recheck = true;
             r.rkl_verification_result_code = QStringLiteral("rkl_found");
             r.rkl_verification_has_evidence = true;
         },
         {QStringLiteral("РКЛ требует повторной проверки")},
         QStringLiteral("danger")},
        {"RKL found",
         [](RegistryRow &r) { r.rkl_verification_result_code = QStringLiteral("rkl_found"); },
         {QStringLiteral("РКЛ: найден")},
         QStringLiteral("danger")},
        {"overdue and critical",
         [](RegistryRow &r) {
             // Two critical deadlines are present too, but the overdue one alone sets the label
             // and the tone.
             r.deadline_overdue_count = 1;
             r.deadline_critical_count = 2;
         },
         {QStringLiteral("Есть просроченные сроки")},
         QStringLiteral("danger")},
        {"critical only",
         [](RegistryRow &r) { r.deadline_critical_count = 1; },
         {QStringLiteral("Есть критические сроки")},
         QStringLiteral("warning")},
        {"patent not required and not checked",
         [](RegistryRow &r) {
             // Both fields change, because either of them would keep the patent rule in force. The
             // missing check and the "not found" code then have no effect.
             r.legal_status = QStringLiteral("ВНЖ");
             r.document_state = QStringLiteral("ВНЖ");
             r.patent_verification_present = false;
             r.patent_verification_result_code = QStringLiteral("patent_not_found");
         },
         {},
         QStringLiteral("success")},
        {"patent rule from the document label",
         [](RegistryRow &r) {
             // The legal basis no longer asks for a patent, but the label still reads "Патент: 1",
             // and that is enough to require the check.
             r.legal_status = QStringLiteral("Иное");
             r.patent_verification_present = false;
         },
         {QStringLiteral("Патент не проверен")},
         QStringLiteral("danger")},
        {"patent recheck before invalid",
         [](RegistryRow &r) {
             r.patent_verification_requires_recheck = true;
             r.patent_verification_result_code = QStringLiteral("patent_invalid");
         },
         {QStringLiteral("Патент требует повторной проверки")},
         QStringLiteral("danger")},
        {"patent invalid",
         [](RegistryRow &r) { r.patent_verification_result_code = QStringLiteral("patent_invalid"); },
         {QStringLiteral("Патент недействителен")},
         QStringLiteral("danger")},
        {"patent not found",
         [](RegistryRow &r) { r.patent_verification_result_code = QStringLiteral("patent_not_found"); },
         {QStringLiteral("Патент не найден")},
         QStringLiteral("danger")},
        {"expired patent deadline without a patent rule",
         [](RegistryRow &r) {
             // The term is judged by the deadline's status, not by the patent rule. An expired
             // deadline is therefore a problem even for an employee on another legal basis.
             r.legal_status = QStringLiteral("РВП");
             r.document_state = QStringLiteral("РВП: 1");
             r.patent_deadline_status = QStringLiteral("expired");
         },
         {QStringLiteral("Патент истёк")},
         QStringLiteral("danger")},
        {"patent expiring soon",
         [](RegistryRow &r) { r.patent_deadline_status = QStringLiteral("expiring_soon"); },
         {QStringLiteral("Патент истекает скоро")},
         QStringLiteral("warning")},
        {"patent evidence missing",
         [](RegistryRow &r) { r.patent_verification_has_evidence = false; },
         {QStringLiteral("Нет доказательства по проверке патента")},
         QStringLiteral("warning")},
        {"RKL evidence missing",
         [](RegistryRow &r) { r.rkl_verification_has_evidence = false; },
         {QStringLiteral("Нет доказательства по проверке РКЛ")},
         QStringLiteral("warning")},
        {"birth date and citizenship empty",
         [](RegistryRow &r) {
             // One field is blank and the other is gone from the record. Both count as missing,
             // and together they add one label, not two.
             r.employee_record.insert(QStringLiteral("birth_date"), QStringLiteral("  "));
             r.employee_record.remove(QStringLiteral("citizenship"));
         },
         {QStringLiteral("Неполные ключевые данные")},
         QStringLiteral("danger")},
        {"no checks and no attachments",
         [](RegistryRow &r) {
             // The result codes are cleared with the flags, as in a row whose checks were never
             // made. The evidence flags stay set and add nothing.
             r.inn_verification_present = r.patent_verification_present = r.rkl_verification_present = false;
             r.patent_verification_result_code.clear();
             r.rkl_verification_result_code.clear();
             // The photo flag is left set on purpose: with a count of 0 the label for no
             // attachments is used without regard to the photo.
             r.attachments_count = 0;
         },
         {QStringLiteral("ИНН не проверен"), QStringLiteral("Патент не проверен"), QStringLiteral("РКЛ не проверен"),
          QStringLiteral("Нет вложений")},
         QStringLiteral("danger")},
        {"one of every group",
         [](RegistryRow &r) {
             // Combines the groups to fix their order in the list: missing checks and rechecks,
             // the patent's term, evidence, deadlines, attachments, key fields. The patent's own
             // result code is still valid but is not used, as its check is marked absent.
             r.inn_verification_present = false;
             r.patent_verification_present = false;
             r.rkl_verification_requires_recheck = true;
             r.rkl_verification_has_evidence = false;
             r.patent_deadline_status = QStringLiteral("expired");
             r.deadline_overdue_count = 3;
             r.has_primary_photo = false;
             r.employee_record.remove(QStringLiteral("passport_number"));
         },
         {QStringLiteral("ИНН не проверен"), QStringLiteral("Патент не проверен"),
          QStringLiteral("РКЛ требует повторной проверки"), QStringLiteral("Патент истёк"),
          QStringLiteral("Нет доказательства по проверке РКЛ"), QStringLiteral("Есть просроченные сроки"),
          QStringLiteral("Нет фото"), QStringLiteral("Неполные ключевые данные")},
         QStringLiteral("danger")},
        {"a stale INN check alone is no problem",
         [](RegistryRow &r) { r.inn_verification_stale = true; },
         {},
         QStringLiteral("warning")},
    };
    for (const Case &c : cases) {
        // A new settled row for each case, so a change cannot carry over into the next one.
        RegistryRow row = settled_row();
        c.change(row);
        const ProblemRow problem = EmployeeRegistryService::build_problem_row(row);
        EXPECT_EQ(problem.problem_labels, c.labels) << c.name;
        // The count and the summary are derived from the labels. Checking them here keeps the
        // three in step, including the empty summary for a row without problems.
        EXPECT_EQ(problem.problem_count, c.labels.size()) << c.name;
        EXPECT_EQ(problem.problem_summary, c.labels.join(QStringLiteral("; "))) << c.name;
        EXPECT_EQ(problem.problem_tone, c.tone) << c.name;
    }
}

// The flags and the list of missing fields serve the filters and the details of a problem row, so
// they are checked apart from the labels.
TEST(ProblemRules, FlagsAndMissingKeyFields) {
    RegistryRow row = settled_row();
    // Replaces the whole record, which leaves the passport number as the one key field and makes
    // the other two missing.
    row.employee_record = {{QStringLiteral("passport_number"), QStringLiteral("1")}};
    row.patent_verification_present = false;
    row.rkl_verification_requires_recheck = true;
    row.has_primary_photo = false;
    const ProblemRow problem = EmployeeRegistryService::build_problem_row(row);
    EXPECT_EQ(problem.missing_key_fields,
              (QStringList{QStringLiteral("нет даты рождения"), QStringLiteral("нет гражданства")}));
    EXPECT_TRUE(problem.has_missing_verifications);
    // The RKL recheck is the cause here; no check in this row is marked as made for another value.
    EXPECT_TRUE(problem.has_stale_verifications);
    EXPECT_TRUE(problem.has_attachment_problems);
    // The cast reads the id from the registry part of the problem row, showing that the source row
    // was carried over and not just summarized.
    EXPECT_EQ(static_cast<const RegistryRow &>(problem).id, row.id);

    RegistryRow settled = settled_row();
    // Without the patent rule an absent patent check is not a missing one. The INN and RKL checks
    // are present, so the flag must be false.
    settled.legal_status = QStringLiteral("ВНЖ");
    settled.document_state = QStringLiteral("ВНЖ");
    settled.patent_verification_present = false;
    EXPECT_FALSE(EmployeeRegistryService::build_problem_row(settled).has_missing_verifications);
}

namespace {

// Four settled rows with ids 1 to 4, so the row at index i has the id i + 1. Each one then gets
// the values by which particular filters must find it, and a change here can alter the expected
// ids of several cases.
QList<RegistryRow> filter_rows() {
    QList<RegistryRow> rows;
    for (int i = 1; i <= 4; ++i) {
        RegistryRow row = settled_row();
        row.id = i;
        rows.append(row);
    }
    rows[0].full_name = QStringLiteral("Иванов Иван");
    rows[0].employer_id = 10;
    rows[0].location_id = 20;
    rows[0].employer_name = QStringLiteral("ООО Альфа");
    rows[0].location_name = QStringLiteral("Склад Новый");
    rows[0].deadline_overdue_count = 1;
    // The flag is set along with the count because no build derives it here. The filters for
    // overdue and critical deadlines follow the counts, and the one for deadline problems must
    // find rows 1 and 2.
    rows[0].has_deadline_problems = true;
    rows[1].full_name = QStringLiteral("Петров Пётр");
    rows[1].employer_id = 11;
    rows[1].employee_status = QStringLiteral("Архив");
    rows[1].legal_status = QStringLiteral("РВП");
    rows[1].inn_verification_present = false;
    rows[1].deadline_critical_count = 2;
    rows[1].has_deadline_problems = true;
    rows[2].full_name = QStringLiteral("Сидоров");
    // Differs from the row above in the first letter alone. It shows that the status filter and
    // the archive preset compare exactly, while the text search does not.
    rows[2].employee_status = QStringLiteral("архив");
    rows[2].rkl_verification_stale = true;
    rows[2].has_verification_problems = true;
    rows[2].latest_activity = QStringLiteral("Грузчик | 10.01.2022");
    rows[3].full_name = QStringLiteral("Козлов");
    // The number is split by a blank, which lets the search for "77 1" prove that the document
    // label is searched as one text.
    rows[3].document_state = QStringLiteral("Патент: 77 123");
    return rows;
}

} // namespace

// A filter that is empty, set to "Все" or holds an unknown deadline state lets each row through.
// Filters that are set must hold together.
TEST(RegistryFilters, CommonTestsOnEveryKey) {
    struct Case {
        const char *name;
        RegistryFilters filters;
        QList<qint64> ids;
    };
    // Starts from default filters and applies one change, so a case states only the key it is
    // about.
    const auto with = [](std::function<void(RegistryFilters &)> set) {
        RegistryFilters f;
        set(f);
        return f;
    };
    const QList<qint64> all{1, 2, 3, 4};
    // "альфа склад" finds row 1 because the employer's and the location's names are searched as
    // one joined text: it runs from the end of "ООО Альфа" into "Склад Новый". The preset for
    // problem employees gives 1 and 2 through their deadlines and 3 through its check. Row 4 has
    // no problem.
    const Case cases[] = {
        {"empty", RegistryFilters{}, all},
        {"employer", with([](RegistryFilters &f) { f.employer_id = 10; }), {1}},
        {"location", with([](RegistryFilters &f) { f.location_id = 20; }), {1}},
        {"status trimmed, exact", with([](RegistryFilters &f) { f.status = QStringLiteral(" Архив "); }), {2}},
        {"legal status", with([](RegistryFilters &f) { f.legal_status = QStringLiteral("РВП"); }), {2}},
        {"INN: no check", with([](RegistryFilters &f) { f.inn_verification = QStringLiteral("Нет проверки"); }), {2}},
        {"INN: checked",
         with([](RegistryFilters &f) { f.inn_verification = QStringLiteral("Есть проверка"); }),
         {1, 3, 4}},
        {"RKL: stale", with([](RegistryFilters &f) { f.rkl_verification = QStringLiteral("Устарела"); }), {3}},
        {"check mode Все", with([](RegistryFilters &f) { f.patent_verification = QStringLiteral("Все"); }), all},
        {"overdue", with([](RegistryFilters &f) { f.deadline_state = QStringLiteral("Просроченные"); }), {1}},
        {"critical", with([](RegistryFilters &f) { f.deadline_state = QStringLiteral("Критические"); }), {2}},
        {"deadline problems",
         with([](RegistryFilters &f) { f.deadline_state = QStringLiteral("Есть проблемы"); }),
         {1, 2}},
        {"unknown deadline state", with([](RegistryFilters &f) { f.deadline_state = QStringLiteral("Все сроки"); }),
         all},
        {"preset problems",
         with([](RegistryFilters &f) { f.preset = QStringLiteral("Проблемные сотрудники"); }),
         {1, 2, 3}},
        {"preset no check", with([](RegistryFilters &f) { f.preset = QStringLiteral("Без проверки"); }), {2}},
        {"preset archive is exact", with([](RegistryFilters &f) { f.preset = QStringLiteral("Архив"); }), {2}},
        {"search in any case", with([](RegistryFilters &f) { f.search_text = QStringLiteral("  ИВАН "); }), {1}},
        {"search location", with([](RegistryFilters &f) { f.search_text = QStringLiteral("новый"); }), {1}},
        {"search across fields", with([](RegistryFilters &f) { f.search_text = QStringLiteral("альфа склад"); }), {1}},
        {"search document", with([](RegistryFilters &f) { f.search_text = QStringLiteral("77 1"); }), {4}},
        {"search activity", with([](RegistryFilters &f) { f.search_text = QStringLiteral("грузчик"); }), {3}},
        {"two keys",
         with([](RegistryFilters &f) {
             // The deadline filter alone would leave rows 1 and 2; the name then removes row 1.
             f.deadline_state = QStringLiteral("Есть проблемы");
             f.search_text = QStringLiteral("петров");
         }),
         {2}},
    };
    const EmployeeRegistryService service;
    const QList<RegistryRow> rows = filter_rows();
    // Called without filters, so the default argument is covered too.
    EXPECT_EQ(ids_of(service.apply_filters(rows)), all);
    for (const Case &c : cases)
        EXPECT_EQ(ids_of(service.apply_filters(rows, c.filters)), c.ids) << c.name;
}

TEST(RegistryFilters, ProblemFilter) {
    struct Case {
        QString problem_filter;
        QList<qint64> ids;
    };
    QList<ProblemRow> rows;
    for (int i = 1; i <= 5; ++i) {
        // Made straight from the registry row without applying the rules. The problem flags
        // therefore start unset and each test value below stands alone.
        ProblemRow row(settled_row());
        row.id = i;
        rows.append(row);
    }
    // One flag or count per row, so the ids in a result tell which conditions a filter accepts.
    // Expiring terms cover a critical deadline or a patent that ends soon, rows 2 and 3. Overdue
    // covers an expired patent or an overdue deadline, rows 4 and 5.
    rows[0].has_missing_verifications = true;
    rows[1].deadline_critical_count = 1;
    rows[2].patent_deadline_status = QStringLiteral("expiring_soon");
    rows[3].patent_deadline_status = QStringLiteral("expired");
    rows[4].deadline_overdue_count = 1;
    rows[4].has_attachment_problems = true;
    rows[0].has_stale_verifications = true;
    const Case cases[] = {
        {QString(), {1, 2, 3, 4, 5}},
        {QStringLiteral("Все проблемные"), {1, 2, 3, 4, 5}},
        {QStringLiteral(" Без проверки "), {1}},
        {QStringLiteral("Истекают сроки"), {2, 3}},
        {QStringLiteral("Просрочено"), {4, 5}},
        {QStringLiteral("Без вложений"), {5}},
        {QStringLiteral("Устаревшие проверки"), {1}},
        {QStringLiteral("что-то иное"), {1, 2, 3, 4, 5}},
    };
    const EmployeeRegistryService service;
    for (const Case &c : cases) {
        RegistryFilters filters;
        filters.problem_filter = c.problem_filter;
        QList<qint64> ids;
        for (const ProblemRow &row : service.apply_problem_filters(rows, filters))
            ids.append(row.id);
        EXPECT_EQ(ids, c.ids) << c.problem_filter.toStdString();
    }
    // Rows 4 and 5 pass the problem filter, but the search text occurs in no row. The empty result
    // shows that the common filters apply to problem rows as well.
    RegistryFilters both;
    both.problem_filter = QStringLiteral("Просрочено");
    both.search_text = QStringLiteral("нет такого");
    EXPECT_TRUE(service.apply_problem_filters(rows, both).isEmpty());
}

// Employees whose every column holds something, odd values among them, with checks made
// for their values, for values they no longer have, with unreadable or old times, own
// labels in the details, flags as text, and a field of no known name.
class RegistryOddDataTest : public RegistryRowsTest {
protected:
    // Works in three steps: employees with each column filled, then checks made for their present
    // values, then direct SQL that changes the values or the stored checks. The order matters,
    // since a check becomes outdated only if the value changes after it.
    void SetUp() override {
        RegistryRowsTest::SetUp();
        // The values that must differ from the generated filler. The third employee has a
        // residence permit and also a patent number, and the fourth is archived, so the row rules
        // meet both cases.
        const QList<QVariantMap> people = {
            {{QStringLiteral("legal_status"), QStringLiteral("Патент")},
             {QStringLiteral("patent_series"), QStringLiteral("77")},
             {QStringLiteral("patent_number"), QStringLiteral("123456")},
             {QStringLiteral("inn"), QStringLiteral("7707083893")}},
            {{QStringLiteral("legal_status"), QStringLiteral("Странное основание")},
             {QStringLiteral("status"), QStringLiteral("???")},
             {QStringLiteral("patent_number"), QStringLiteral("77 | 55")},
             {QStringLiteral("birth_date"), QStringLiteral("31.02.1990")},
             {QStringLiteral("passport_issue_date"), QStringLiteral("abc")}},
            {{QStringLiteral("legal_status"), QStringLiteral("ВНЖ")},
             {QStringLiteral("vnzh_full"), QStringLiteral("82|1234567 выдан МВД")},
             {QStringLiteral("passport_series"), QString()},
             {QStringLiteral("patent_number"), QStringLiteral("9")}},
            {{QStringLiteral("status"), QStringLiteral("Архив")}, {QStringLiteral("legal_status"), QStringLiteral("РВП")}},
        };
        for (int i = 0; i < people.size(); ++i) {
            QVariantMap employee;
            for (const QString &field : EmployeeRepository::FIELDS) {
                // Recognized by the ending of the column's name. Such columns get a readable date
                // 100 or more days ahead; the others get the column's name and the index with
                // blanks around them, which makes a mixed-up column visible and tests trimming.
                const bool date = field.endsWith(QStringLiteral("_date")) || field.endsWith(QStringLiteral("_expiry"));
                employee.insert(field, date ? in_days(100 + i) : QStringLiteral(" %1 %2 ").arg(field).arg(i));
            }
            // Set after the loop so that 0 or 1 replaces any filler text in this column.
            employee.insert(QStringLiteral("vnzh_is_indefinite"), i % 2);
            // Applied last, since an insert with an existing key replaces the value that is there.
            for (auto it = people[i].constBegin(); it != people[i].constEnd(); ++it)
                employee.insert(it.key(), it.value());
            const qint64 id = add_employee(employee);
            ids.append(id);
            add_employment(id, {{QStringLiteral("status"), QStringLiteral("активно")},
                                {QStringLiteral("hire_date"), in_days(-i)}});
        }
        add_check(ids[0], FIELD_INN, STATUS_CONFIRMED, {{"result_code", QStringLiteral("inn_local_confirmed")}});
        // The recheck flag is the text "true" instead of a boolean, and the time carries an
        // offset. On 7 March 2024 the check is 97 days old, which makes its freshness depend on
        // the threshold.
        add_check(ids[0], FIELD_PATENT_NUMBER, STATUS_INFO,
                  {{"result_code", QStringLiteral("patent_unresolved")}, {"needs_recheck", QStringLiteral("true")}},
                  QStringLiteral("2023-12-01T10:00:00+03:00"));
        // Brings a label of its own and names its evidence by an attachment id, where the other
        // fixture uses a flag and a file name.
        add_check(ids[0], FIELD_RKL_CHECK, STATUS_NOT_FOUND,
                  {{"result_code", QStringLiteral("rkl_not_found")},
                   {"status_label_for_ui", QStringLiteral("Свой ярлык")},
                   {"evidence_attachment_id", 5}},
                  QStringLiteral("2024-01-01T10:00:00Z"));
        // No status, no details and a time that cannot be read: the smallest check that can still
        // be the current one.
        add_check(ids[1], FIELD_PATENT_NUMBER, QString(), {}, QStringLiteral("bad"));
        add_check(ids[1], FIELD_RKL_CHECK, STATUS_CONFIRMED, {{"result_code", QStringLiteral("rkl_found")}});
        add_check(ids[2], FIELD_PATENT_NUMBER, STATUS_CONFIRMED, {{"result_code", QStringLiteral("patent_valid")}},
                  QStringLiteral("2024-03-07T09:00:00"));
        // A field the registry has no column for. It must neither disturb the other checks nor get
        // lost when the checks are read.
        add_check(ids[2], QStringLiteral("unknown_field"), STATUS_CONFIRMED, {});
        add_check(ids[3], FIELD_RKL_CHECK, STATUS_INFO, {{"workflow_state", QStringLiteral("  ")}});
        // Checks for values the employees no longer have, and a field written twice.
        execute(QStringLiteral("UPDATE employees SET inn = '7707083894', passport_number = '1' WHERE id = ?"),
                {ids[0]});
        // The check made above for the patent number "9" is still the current one, but its value
        // no longer matches.
        execute(QStringLiteral("UPDATE employees SET patent_number = '10' WHERE id = ?"), {ids[2]});
        // SQLite allows such values in a flag column, so the reader must cope with a text and with
        // a number other than 0 and 1.
        execute(QStringLiteral("UPDATE field_verifications SET is_live = 'true', is_assisted = 2 WHERE employee_id = ?"),
                {ids[1]});
        // Copies the RKL check of the second employee into a second row that is also marked
        // current. Its details are valid JSON, but an array where the other checks have an object.
        // The readers must agree on which of the two rows counts.
        execute(QStringLiteral("INSERT INTO field_verifications (employee_id, field_name, field_value,"
                               " verification_status, verified_at, details_json, is_current)"
                               " SELECT employee_id, field_name, field_value, 'справочно', '2024-01-01T10:00:00', '[1]', 1"
                               " FROM field_verifications WHERE employee_id = ? AND field_name = 'rkl_check'"),
                {ids[1]});
    }

    // A copy of the employee with the employment records and checks (under the given id,
    // or the next one), for builds of many rows.
    static qint64 copy_employee(SqliteConnection &db, qint64 from, std::optional<qint64> to = std::nullopt) {
        // The column names are read from the database, so a column added to the table later is
        // copied without a change here. The id is taken out because the new row must get another
        // one.
        QStringList columns = db.table_columns(QStringLiteral("employees"));
        columns.removeAll(QStringLiteral("id"));
        const QString list = columns.join(QStringLiteral(", "));
        // A null id makes SQLite assign the next one. The first parameter is the new id, the
        // second the employee to copy, in the order of the question marks.
        const qint64 id = db.execute(QStringLiteral("INSERT INTO employees (id, %1) SELECT ?, %1 FROM employees"
                                                    " WHERE id = ?")
                                         .arg(list),
                                     {to ? QVariant(*to) : QVariant(), from});
        for (const QString &table : {QStringLiteral("employment_records"), QStringLiteral("field_verifications")}) {
            QStringList owned = db.table_columns(table);
            owned.removeAll(QStringLiteral("id"));
            QStringList selected = owned;
            // The employee's id is replaced by a parameter in the selected list, so the copies
            // belong to the new employee. The pattern is anchored at both ends and leaves columns
            // alone that merely contain this name.
            selected.replaceInStrings(QRegularExpression(QStringLiteral("^employee_id$")), QStringLiteral("?"));
            // Ordered by id so that the copies get their ids in the same sequence. Rules that
            // prefer the higher id among equal records then choose the same record for the copy as
            // for the original.
            db.execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE employee_id = ? ORDER BY id")
                           .arg(table, owned.join(QStringLiteral(", ")), selected.join(QStringLiteral(", "))),
                       {id, from});
        }
        return id;
    }

    // The odd employees many times over, some under ids far apart: enough rows for the
    // build to split its reads and rows over several threads.
    void add_copies() const {
        SqliteConnection db = get_connection();
        // A single transaction keeps the many inserts together and spares a commit for each of
        // them.
        SqliteTransaction tx(db);
        // Four source employees and 60 copies give 15 of each.
        for (int i = 0; i < 60; ++i)
            copy_employee(db, ids[i % ids.size()]);
        // The remainders of 700, 1501 and 3002 by 4 are 0, 1 and 2, so the first three employees
        // are copied once more. With the originals there are then 67 employees.
        for (const qint64 far : {700, 1501, 3002})
            copy_employee(db, ids[far % ids.size()], far);
        // The unbound service reads through other connections, which can see the copies only after
        // the commit.
        tx.commit();
    }

    // The service with every repository on the connection.
    EmployeeRegistryService bound_to(SqliteConnection &db) const {
        // A copy, so the fixture's own service stays unbound and the two can be compared in one
        // test. The connection has to stay open for as long as the copy is used.
        EmployeeRegistryService bound = service;
        // All five repositories are set. One left out would read elsewhere and miss what the
        // caller's transaction has written.
        bound.employee_repository = on_connection(service.employee_repository, db);
        bound.employment_repository = on_connection(service.employment_repository, db);
        bound.deadline_repository = on_connection(service.deadline_repository, db);
        bound.attachment_repository = on_connection(service.attachment_repository, db);
        bound.verification_repository = on_connection(service.verification_repository, db);
        return bound;
    }

    // Turns the rows into maps so that whole rows can be compared at once, nested summaries
    // included.
    static QList<QVariantMap> records_of(const QList<RegistryRow> &rows) {
        QList<QVariantMap> records;
        for (const RegistryRow &row : rows)
            records.append(row.to_record());
        return records;
    }

    // In the order of the people in SetUp, so index 0 is the patent holder and index 3 the
    // archived employee. The copies are not in it.
    QList<qint64> ids;
};

// The build on the caller's connection serves as the reference for the one split over threads.
// Order and content must both be equal, as a wrongly joined part could have the right rows in the
// wrong places.
TEST_F(RegistryOddDataTest, RowsBuiltOnSeveralThreadsEqualThoseReadOnTheCallersConnection) {
    add_copies();
    add_attachments(ids[0], 2, true);
    add_deadline(ids[1], {{QStringLiteral("deadline_type"), QStringLiteral("Виза")},
                          {QStringLiteral("status"), QStringLiteral("истек")}});
    // Runs after the copies exist, so they get their generated deadlines as well and the rows have
    // more to differ in.
    DeadlineService().regenerate_for_all();
    // If the service were bound, both builds would take the same path and the comparison would
    // prove nothing.
    ASSERT_FALSE(service.is_bound());
    SqliteConnection db = get_connection();
    const EmployeeRegistryService bound = bound_to(db);
    ASSERT_TRUE(bound.is_bound());
    for (const bool include_inactive : {true, false}) {
        SCOPED_TRACE(include_inactive);
        const QList<RegistryRow> rows = service.get_registry_rows(std::nullopt, include_inactive);
        const QList<RegistryRow> on_connection_rows = bound.get_registry_rows(std::nullopt, include_inactive);
        // Guards the size the test depends on. All 67 employees are listed with the inactive ones;
        // without the archived original and its 15 copies 51 remain, still above 48.
        ASSERT_GE(rows.size(), 48);
        EXPECT_EQ(ids_of(rows), ids_of(on_connection_rows));
        const QList<QVariantMap> records = records_of(rows);
        const QList<QVariantMap> expected = records_of(on_connection_rows);
        // The smaller size bounds the loop, because an unequal number of rows is reported above
        // without ending the test. Comparing row by row names the employee that differs.
        for (qsizetype i = 0; i < std::min(records.size(), expected.size()); ++i)
            EXPECT_EQ(records[i], expected[i]) << "row " << i << " of employee " << rows[i].id;

        // The problem rows of many rows are built in chunks too: in the rows' order, as one by one.
        QList<QVariantMap> problems;
        for (const ProblemRow &row : service.get_problem_rows(rows, include_inactive))
            problems.append(row.to_record());
        QList<QVariantMap> one_by_one;
        // Repeats the selection with the public rules, one row at a time: at least one problem,
        // and an operational status unless inactive employees are included.
        for (const RegistryRow &row : on_connection_rows) {
            const ProblemRow problem = EmployeeRegistryService::build_problem_row(row);
            if (problem.problem_count > 0 &&
                (include_inactive || EmployeeRegistryService::is_operational_employee_status(row.employee_status)))
                one_by_one.append(problem.to_record());
        }
        // Two empty lists would also be equal, so this makes sure that there was something to
        // compare.
        EXPECT_FALSE(one_by_one.isEmpty());
        EXPECT_EQ(problems, one_by_one);
    }
}

// Bound to a connection inside its transaction, the build reads what the transaction has
// written and not yet committed; unbound, it reads the last committed state.
TEST_F(RegistryOddDataTest, BoundRowsSeeTheWritesOfTheCallersTransaction) {
    add_copies();
    SqliteConnection db = get_connection();
    // Not committed anywhere in this test, which is what separates the two reads below.
    SqliteTransaction tx(db);
    db.execute(QStringLiteral("UPDATE employment_records SET position = 'Сварщик' WHERE employee_id = ?"), {ids[0]});
    // The date lies six days before the test's today, so the deadline counts as expired. The
    // employee's own patent date is 100 days ahead, so the expired state can come from this row
    // alone.
    db.execute(QStringLiteral("INSERT INTO deadlines (employee_id, deadline_type, source_field, expiration_date,"
                              " status, priority) VALUES (?, 'Патент', 'patent_expiry_date', '2024-03-01', 'истек',"
                              " 'критический')"),
               {ids[0]});
    const QList<RegistryRow> bound_rows = bound_to(db).get_registry_rows();
    const RegistryRow &seen = row_of(bound_rows, ids[0]);
    EXPECT_TRUE(seen.latest_activity.startsWith(QStringLiteral("Сварщик"))) << seen.latest_activity.toStdString();
    EXPECT_EQ(seen.patent_deadline_status, QStringLiteral("expired"));
    // Read while the transaction is still open. Seeing the new position here would mean that the
    // service had used the caller's connection without being bound to it.
    const QList<RegistryRow> committed_rows = service.get_registry_rows();
    const RegistryRow &committed = row_of(committed_rows, ids[0]);
    EXPECT_FALSE(committed.latest_activity.startsWith(QStringLiteral("Сварщик")));
    EXPECT_NE(committed.patent_deadline_status, QStringLiteral("expired"));
}

// A read that fails raises the engine's error to the caller, with the same text on
// several threads as on the caller's connection; of two failing reads, the earlier one.
TEST_F(RegistryOddDataTest, AFailingReadReachesTheCaller) {
    add_copies();
    struct Case {
        QString table;
        QString column; // renamed away for the case, and back after it
    };
    // Each column is one the build reads, and renaming it makes exactly the reads that name it
    // fail. The tables are damaged one at a time, so the error can be traced to its read.
    const Case cases[] = {
        {QStringLiteral("employees"), QStringLiteral("inn")},
        {QStringLiteral("employment_records"), QStringLiteral("position")},
        {QStringLiteral("field_verifications"), QStringLiteral("details_json")},
        // The deadline counters and the patent terms both read it: the counters come first.
        {QStringLiteral("deadlines"), QStringLiteral("priority")},
        {QStringLiteral("attachments"), QStringLiteral("is_primary_photo")},
    };
    // Opens a connection of its own, which closes when the lambda returns and is out of the way of
    // the build that follows. Names of tables and columns cannot be bound as parameters, so they
    // are put into the text.
    const auto rename = [](const QString &table, const QString &from, const QString &to) {
        SqliteConnection db = get_connection();
        db.exec_script(QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3").arg(table, from, to));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table.toStdString());
        const QString gone = c.column + QStringLiteral("_gone");
        rename(c.table, c.column, gone);
        std::string beside;
        std::string on_connection_text;
        // Caught by hand, since the text is needed for the comparison. Finishing without an error
        // is reported as a failure but does not end the test, so the column still gets its name
        // back.
        try {
            (void)service.get_registry_rows();
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError &error) {
            beside = error.what();
        }
        {
            // The block closes this connection before the column is renamed again below.
            SqliteConnection db = get_connection();
            try {
                (void)bound_to(db).get_registry_rows();
                ADD_FAILURE() << "no error on the connection";
            } catch (const DatabaseError &error) {
                on_connection_text = error.what();
            }
        }
        // The message must be the engine's own and name the column, not a general statement that a
        // worker failed.
        EXPECT_NE(beside.find("no such column"), std::string::npos) << beside;
        EXPECT_NE(beside.find(c.column.toStdString()), std::string::npos) << beside;
        EXPECT_EQ(beside, on_connection_text);
        // Restores the schema for the next case, which would otherwise fail on this table instead
        // of its own.
        rename(c.table, gone, c.column);
    }
    // Shows that the failures left nothing behind: the same service builds its rows again once the
    // columns are back.
    EXPECT_GE(service.get_registry_rows().size(), 60);
}

// The state of a check can be reached in two ways, from general records and from typed rows. The
// test holds the two together, and with them the registry rows built on the typed ones.
TEST_F(RegistryOddDataTest, StatesFromCheckRowsEqualTheStatesFromRecords) {
    const FieldVerificationService verification;
    const FieldVerificationRepository repository;
    const QMap<qint64, CurrentVerificationMap> records = repository.get_current_states_for_employee_ids(ids);
    const QHash<qint64, CurrentChecks> rows = repository.get_current_checks_for_employee_ids(ids);
    // A list long enough to be read by one pass over the table.
    QList<qint64> long_list = ids;
    // None of these ids belongs to an employee in this test. They make the list longer without
    // adding checks, so both readings must return the same ones.
    for (qint64 i = 1000; i < 1100; ++i)
        long_list.append(i);
    const QHash<qint64, CurrentChecks> scanned = repository.get_current_checks_for_employee_ids(long_list);
    // Made once and passed to each call, so all the states are judged with the same threshold and
    // the same present time.
    const VerificationStateContext context = verification.make_state_context();
    const QList<RegistryRow> registry_rows = service.get_registry_rows();
    for (const qint64 id : std::as_const(ids)) {
        const QVariantMap employee = *EmployeeRepository().get_by_id(id);
        // Found without a test for absence, as SetUp gives each of the four employees at least one
        // check.
        const CurrentChecks &checks = *rows.constFind(id);
        EXPECT_EQ(checks.size(), scanned.value(id).size());
        for (const QString &field : {FIELD_INN, FIELD_PATENT_NUMBER, FIELD_RKL_CHECK, QStringLiteral("unknown_field")}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(id).arg(field).toStdString());
            // A missing check is a null pointer on one side and an absent key on the other; the
            // two must agree before the states are compared.
            EXPECT_EQ(find_current_check(checks, field) != nullptr, records.value(id).contains(field));
            VerificationDisplayState expected = verification.get_display_state(
                field, employee, records.value(id), {}, verification.get_freshness_threshold_days());
            const VerificationDisplayState typed =
                verification.get_display_state(field, employee, find_current_check(checks, field), context);
            const VerificationDisplayState again =
                verification.get_display_state(field, employee, find_current_check(scanned.value(id), field), context);
            // Emptied because the state made from typed rows does not carry this part. The rest of
            // the two records must be equal.
            expected.base = {};
            EXPECT_EQ(typed.to_record(), expected.to_record());
            EXPECT_EQ(again.to_record(), expected.to_record());
            const QVariantMap summary = verification.build_summary(field, expected).to_record();
            EXPECT_EQ(verification.build_summary(field, typed).to_record(), summary);
            // The registry reads the columns the checks need alone: its rows say the same.
            const RegistryRow &row = row_of(registry_rows, id);
            EXPECT_EQ(row.employee_record, employee);
            // The unknown field passes through none of the branches, since the row has no summary
            // for it.
            if (field == FIELD_INN) {
                EXPECT_EQ(row.inn_verification_summary.to_record(), summary);
            } else if (field == FIELD_PATENT_NUMBER) {
                EXPECT_EQ(row.patent_verification_summary.to_record(), summary);
            } else if (field == FIELD_RKL_CHECK) {
                EXPECT_EQ(row.rkl_verification_summary.to_record(), summary);
            }
        }
    }
}

// The flags of a check state read without its texts are those of the whole summary, for
// checks made for the present value, for an old one, doubled, odd or missing.
TEST_F(RegistryOddDataTest, SummaryFlagsEqualThoseOfTheWholeSummary) {
    const FieldVerificationService verification;
    const QHash<qint64, CurrentChecks> rows = FieldVerificationRepository().get_current_checks_for_employee_ids(ids);
    for (const qint64 id : std::as_const(ids)) {
        const QVariantMap employee = *EmployeeRepository().get_by_id(id);
        // Staleness depends on the threshold. The patent check of the first employee is 97 days
        // old, so by age it is stale with 1 and 30 and fresh with 400. Both outcomes are thus
        // compared.
        for (const int threshold : {1, 30, 400}) {
            const VerificationStateContext context{threshold, now_datetime().toLocalTime(), {}};
            for (const QString &field : {FIELD_INN, FIELD_PATENT_NUMBER, FIELD_RKL_CHECK, QStringLiteral("unknown_field")}) {
                SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(id).arg(field).arg(threshold).toStdString());
                const CurrentCheck *stored = find_current_check(rows.value(id), field);
                const VerificationSummary whole =
                    verification.build_summary(field, verification.get_display_state(field, employee, stored, context));
                const VerificationSummary flags = verification.get_summary_flags(field, employee, stored, context);
                EXPECT_EQ(flags.field_name, whole.field_name);
                EXPECT_EQ(flags.status, whole.status);
                EXPECT_EQ(flags.result_code, whole.result_code);
                EXPECT_EQ(flags.is_checked, whole.is_checked);
                EXPECT_EQ(flags.is_stale, whole.is_stale);
                EXPECT_EQ(flags.needs_recheck, whole.needs_recheck);
                EXPECT_EQ(flags.has_evidence, whole.has_evidence);
                EXPECT_EQ(flags.verified_at, whole.verified_at);
                EXPECT_EQ(flags.ui_tone, whole.ui_tone);
                EXPECT_EQ(flags.normalized_status_label, whole.normalized_status_label);
                // These texts must stay empty: they are the part this way of reading leaves out,
                // so a caller that needs them has to ask for the whole summary.
                EXPECT_TRUE(flags.status_label_for_ui.isEmpty() && flags.next_step_hint.isEmpty());
            }
        }
    }
}

TEST_F(RegistryOddDataTest, SummariesOfALongIdListEqualThoseOfAShortOne) {
    add_attachments(ids[0], 3, true);
    add_attachments(ids[2], 1, false);
    // An attachment of the RKL evidence type beside a plain one, so the count of evidence is told
    // apart from the number of attachments.
    AttachmentRepository().create({{QStringLiteral("employee_id"), ids[2]},
                                   {QStringLiteral("attachment_type"), QStringLiteral("rkl_evidence")},
                                   {QStringLiteral("file_name"), QStringLiteral("r.pdf")},
                                   {QStringLiteral("file_path"), QStringLiteral("attachments/r.pdf")}});
    // The four pairs are overdue, critical, neither, and a critical priority without a status. One
    // overdue and one critical deadline are expected, so the priority alone does not count: the
    // deadline must also be active.
    for (const auto &[status, priority] : QList<QPair<QString, QString>>{{QStringLiteral("истек"), QString()},
                                                                         {QStringLiteral("активно"), QStringLiteral("критический")},
                                                                         {QStringLiteral("активно"), QStringLiteral("низкий")},
                                                                         {QString(), QStringLiteral("критический")}})
        add_deadline(ids[1], {{QStringLiteral("deadline_type"), QStringLiteral("Паспорт")},
                              {QStringLiteral("status"), status},
                              {QStringLiteral("priority"), priority}});
    add_deadline(ids[0], {{QStringLiteral("deadline_type"), QStringLiteral("Виза")},
                          {QStringLiteral("status"), QStringLiteral("истек")}});
    QList<qint64> long_list = ids;
    // A hundred ids without an employee. The equal maps below also show that such ids add no
    // entries of their own.
    for (qint64 i = 1000; i < 1100; ++i)
        long_list.append(i);
    const QMap<qint64, DeadlineSummary> deadlines = DeadlineRepository().get_summary_for_employee_ids(ids);
    EXPECT_EQ(DeadlineRepository().get_summary_for_employee_ids(long_list), deadlines);
    EXPECT_EQ(deadlines.value(ids[1]).overdue_count, 1);
    EXPECT_EQ(deadlines.value(ids[1]).critical_count, 1);
    const QMap<qint64, AttachmentSummary> attachments = AttachmentRepository().get_summary_for_employee_ids(ids);
    EXPECT_EQ(AttachmentRepository().get_summary_for_employee_ids(long_list), attachments);
    EXPECT_EQ(attachments.value(ids[0]).attachments_count, 3);
    EXPECT_EQ(attachments.value(ids[0]).primary_photo_count, 1);
    EXPECT_EQ(attachments.value(ids[2]).rkl_evidence_count, 1);
    // An employee without attachments has no entry at all, not one with zeros. Callers need a
    // default for an absent key, which value() gives them.
    EXPECT_FALSE(attachments.contains(ids[1]));
}

// Regeneration reads only the columns the patent and RKL checks need: its recheck rows
// are those the full registry rows call for.
TEST_F(RegistryOddDataTest, RecheckRowsFollowTheFullRegistryRows) {
    // Has to come first: it writes the recheck deadlines that are read from the table further
    // down.
    DeadlineService().regenerate_for_all();
    QStringList expected;
    for (const RegistryRow &row : service.get_registry_rows(std::nullopt, false)) {
        // A patent recheck gets a deadline only if a patent is required. The third employee has a
        // residence permit and an outdated patent check, so the second condition keeps that one
        // out. The RKL check has no such condition.
        if (row.patent_verification_requires_recheck && row.requires_patent_verification)
            expected.append(QStringLiteral("%1 patent_verification_recheck %2")
                                .arg(row.id)
                                .arg(row.patent_verification_summary.normalized_status_label));
        if (row.rkl_verification_requires_recheck)
            expected.append(QStringLiteral("%1 rkl_verification_recheck %2")
                                .arg(row.id)
                                .arg(row.rkl_verification_summary.normalized_status_label));
    }
    // Both lists are sorted because the query states no order and the rows come by name, while the
    // comparison is about content.
    expected.sort();
    // Ensures that enough rechecks exist for the comparison to mean something.
    ASSERT_GE(expected.size(), 3);
    QStringList stored;
    SqliteConnection db = get_connection();
    for (const Record &row : db.query(QStringLiteral(
             "SELECT employee_id, source_field, comment FROM deadlines WHERE source_field LIKE '%_recheck'"))) {
        const QString comment = row.value(QStringLiteral("comment")).toString();
        // 16 is the length of the text searched for, with its final blank, so the position lands
        // on the first letter of the status. The status then runs up to the next full stop, which
        // works as long as the label itself contains none.
        const qsizetype from = comment.indexOf(QStringLiteral("Текущий статус: ")) + 16;
        stored.append(QStringLiteral("%1 %2 %3")
                          .arg(row.value(QStringLiteral("employee_id")).toLongLong())
                          .arg(row.value(QStringLiteral("source_field")).toString())
                          .arg(comment.mid(from, comment.indexOf(u'.', from) - from)));
    }
    stored.sort();
    // Joined into one text each and converted, so that a failure prints readable lines and shows
    // which recheck is missing or surplus.
    EXPECT_EQ(stored.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}
