/*
 * Tests the life of a field check for the INN, the patent and the RKL, from making a result to
 * showing and storing it. verify_field turns form data and the user's choice into a pending
 * result; get_display_state picks between that result and the stored current row by comparing
 * values, and build_summary condenses the state. sync_employee_verifications stores the results
 * for a whole card, persist_single_result stores one at once. Both write results back into the
 * caller's objects, attach evidence files and retire checks the saved data no longer supports.
 * Time comes from a clock the tests move by hand, and each test works on two employees in a test
 * database.
 */
#include "services/field_verification_service.h"

#include "errors.h"
#include "repositories/employee_repository.h"
#include "repositories/repository_fixture.h"
#include "services/storage_paths.h"
#include "services/time_utils.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

const QString kInn = QStringLiteral("inn");
// The patent check is filed under the number's field, although its value also takes in
// patent_series.
const QString kPatent = QStringLiteral("patent_number");
const QString kRkl = QStringLiteral("rkl_check");
// The last digit is a check digit: the first nine digits times the weights 2, 4, 10, 3, 5, 9, 4,
// 6, 8 add up to 267, and 267 mod 11 is 3. That is why 7707083894 serves as the number with a
// failing checksum.
const QString kValidInn = QStringLiteral("7707083893");
// Ages in these tests are counted back from this moment. February 2024 has 29 days, so 5 February
// at the same hour is 31 days earlier.
const QDateTime kStart(QDate(2024, 3, 7), QTime(10, 0, 0));

// Holds all parts the RKL check needs, but no INN and no patent. The two dates are written in
// different formats and the passport series has a blank, so the tests also exercise normalising.
QVariantMap person() {
    return {
        {QStringLiteral("last_name"), QStringLiteral("Иванов")},
        {QStringLiteral("first_name"), QStringLiteral("Иван")},
        {QStringLiteral("middle_name"), QStringLiteral("Петрович")},
        {QStringLiteral("birth_date"), QStringLiteral("1990-01-31")},
        {QStringLiteral("passport_series"), QStringLiteral("12 34")},
        {QStringLiteral("passport_number"), QStringLiteral("567890")},
        {QStringLiteral("passport_issue_date"), QStringLiteral("01.05.2020")},
    };
}

// Works on its own copy of the form: a key already present is overwritten, a new one is added, and
// the caller's map stays as it was.
QVariantMap with(QVariantMap form, const QVariantMap &changes) {
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        form.insert(it.key(), it.value());
    return form;
}

QVariantMap without(QVariantMap form, const QString &key) {
    form.remove(key);
    return form;
}

// The defaults give the check value 77|1234567, series and number joined by a bar.
QVariantMap patent_form(const QString &series = QStringLiteral("77"), const QString &number = QStringLiteral("1234567")) {
    return with(person(), {{QStringLiteral("patent_series"), series}, {kPatent, number}});
}

// The payload of a check whose outcome the user picks by hand. The tests pass confirmed, not_found
// and info; any other key counts as no choice.
QVariantMap choice(const QString &key) { return {{QStringLiteral("manual_choice"), key}}; }

// A server INN answer as the check-server provider hands it over.
ProviderResult server_answer(const QString &status, bool is_live, const QString &code, const QString &workflow,
                             const QString &status_label, const QString &field_value = QString()) {
    ProviderResult r;
    // One flag drives three: a live answer is a success, and an answer that isn't live is marked
    // assisted.
    r.success = is_live;
    r.status = status;
    r.source_name = QStringLiteral("Сервер Ортавин");
    r.result_text = QStringLiteral("Ответ сервера.");
    r.is_live = is_live;
    r.is_assisted = !is_live;
    r.checked_at = QStringLiteral("2024-03-07T10:00:00");
    r.field_name = QStringLiteral("inn");
    r.field_value = field_value;
    r.normalized_value = field_value;
    // The code, the workflow state and the label travel in details; the tests expect them to come
    // out of the display state and the summary again.
    r.details = {{QStringLiteral("result_code"), code},
                 {QStringLiteral("workflow_state"), workflow},
                 {QStringLiteral("status_label"), status_label}};
    return r;
}

class FieldVerificationServiceTest : public RepositoryFixture {
protected:
    FieldVerificationService service;
    // The clock reads this member at each call, so a test moves time by assigning to it.
    QDateTime now = kStart;
    qint64 ivanov = 0;  // the employee every storing test works on
    qint64 petrov = 0;  // a second employee whose checks must stay untouched

    void SetUp() override {
        RepositoryFixture::SetUp();
        // Set after the base fixture and before the employees are added. The lambda refers to this
        // fixture object and not to a copied time.
        set_clock_for_tests([this] { return now; });
        ivanov = add_employee(QStringLiteral("Иванов"));
        petrov = add_employee(QStringLiteral("Петров"));
    }

    // Writes the row directly with SQL, so the employee starts without an INN, patent or passport
    // data. The value returned by the insert is used as the employee's id.
    static qint64 add_employee(const QString &last_name) {
        SqliteConnection db = get_connection();
        return db.execute(QStringLiteral("INSERT INTO employees (last_name, first_name, status) VALUES (?, ?, ?)"),
                          {last_name, QStringLiteral("Иван"), QStringLiteral("активен")});
    }

    // The employee's row holds the form's data, as after the card was accepted.
    static void save(qint64 employee_id, const QVariantMap &form) { EmployeeRepository().update(employee_id, form); }

    static qint64 count(const QString &sql, const QVariantList &params = {}) {
        return scalar(sql, params).toLongLong();
    }

    // Counts the whole history of a field by default; with current_only it counts just the row in
    // force, which should be 1 or 0.
    qint64 rows_of(qint64 employee_id, const QString &field, bool current_only = false) const {
        return count(QStringLiteral("SELECT COUNT(*) FROM field_verifications WHERE employee_id = ? AND field_name = ?") +
                         (current_only ? QStringLiteral(" AND is_current = 1") : QString()),
                     {employee_id, field});
    }

    // A stored current check of the field, made at the given time.
    void store_row(qint64 employee_id, const QString &field, const QString &value, const QString &status,
                   const QString &code, const QString &verified_at, bool assisted = true) const {
        // Goes straight to the repository, so a test can choose any time, status or code without
        // running a check. The source is the patent one for all fields, so rows made here are no
        // basis for expectations about the source.
        service.repository.replace_current(employee_id, field, value, status, SOURCE_PATENT_ASSISTED,
                                           QStringLiteral("Проверено."), verified_at, false, assisted, QString(),
                                           {{QStringLiteral("result_code"), code}});
    }

    // Loads the employee's current checks anew on each call, so it shows what is in the database
    // at that moment.
    VerificationDisplayState shown(const QString &field, const QVariantMap &form, qint64 employee_id,
                                   const PendingVerificationMap &pending = {}) const {
        return service.get_display_state(field, form, service.get_current_map_for_employee(employee_id), pending);
    }

    // The file lies in the sandbox but apart from the application's attachments, like a file the
    // user picks from their own disk. Its name is kept, its content is plain text whatever the
    // extension says.
    QString make_file(const QString &name) const {
        const QString folder = sandbox() + QStringLiteral("/picked");
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("evidence");
        return path;
    }
};

// How each result reads while it is fresh, from the check that makes it to the summary.
TEST_F(FieldVerificationServiceTest, EachResultCodeReadsWithItsStatusLabelToneAndRecheck) {
    struct Case {
        const char *code;
        QString field;
        QVariantMap form;
        // A function instead of a ready result: the service belongs to the fixture, and each row
        // is to be made from its own form inside the loop.
        std::function<VerificationResult(const FieldVerificationService &, const QVariantMap &)> make;
        QString status;
        bool checked;
        QString workflow;
        QString label;
        QString summary_label;
        QString tone;
        bool recheck;
    };
    const auto check = [](const QString &field, const QVariantMap &payload = {}) {
        // Field and payload are captured by value because the returned function is stored in the
        // table and called after the arguments are gone.
        return [field, payload](const FieldVerificationService &s, const QVariantMap &form) {
            return s.verify_field(field, form, payload);
        };
    };
    // Covers the other way in: a provider's answer is converted directly, so the form plays no
    // part in making the result. It still matters when the result is shown.
    const auto server = [](ProviderResult answer) {
        return [answer](const FieldVerificationService &s, const QVariantMap &) {
            return s.build_result_from_provider(answer);
        };
    };
    const auto manual_inn = [](const QString &number) { return QVariantMap{{QStringLiteral("manual_inn"), number}}; };
    const QString e = STATUS_ERROR, ok = STATUS_CONFIRMED, nf = STATUS_NOT_FOUND, info = STATUS_INFO;
    const QString danger = TONE_DANGER, warning = TONE_WARNING, success = TONE_SUCCESS;
    const QString no_inn = QStringLiteral("Не проверен");

    // One code can stand for two situations. inn_missing_value has the workflow not_started when
    // the form is checked, but assisted_required when the user typed a number by hand; "абв"
    // counts as missing because it holds no digits. The colours follow the meaning and not the
    // status: for the RKL, found is danger and not found is success, while for a patent it is the
    // other way round.
    const Case cases[] = {
        {"inn_missing_value", kInn, person(), check(kInn), e, false, "not_started", no_inn, "не проверен", danger, false},
        {"inn_invalid_length", kInn, with(person(), {{kInn, "12345678901"}}), check(kInn), e, false, "not_started",
         no_inn, "не проверен", danger, false},
        {"inn_checksum_failed", kInn, with(person(), {{kInn, "7707083894"}}), check(kInn), e, false, "not_started",
         no_inn, "не проверен", danger, false},
        {"inn_local_confirmed", kInn, with(person(), {{kInn, "7707 083-893"}}), check(kInn), ok, true, "confirmed",
         "Локально проверен", "подтвержден", success, false},
        {"inn_assisted_missing_data", kInn, without(person(), "birth_date"), check(kInn, manual_inn(kValidInn)), e,
         false, "assisted_required", no_inn, "не проверен", danger, false},
        {"inn_missing_value", kInn, person(), check(kInn, manual_inn("абв")), e, false, "assisted_required", no_inn,
         "не проверен", danger, false},
        {"inn_invalid_length", kInn, with(person(), {{kInn, "123"}}), check(kInn, manual_inn("123")), e, false,
         "assisted_required", no_inn, "не проверен", danger, false},
        {"inn_checksum_failed", kInn, with(person(), {{kInn, "7707083894"}}), check(kInn, manual_inn("7707083894")), e,
         false, "assisted_required", no_inn, "не проверен", danger, false},
        {"inn_assisted_confirmed", kInn, with(person(), {{kInn, kValidInn}}), check(kInn, manual_inn("7707 083 893")),
         info, true, "confirmed", "Подтвержден через ФНС", "справочно", warning, false},
        {"inn_online_found", kInn, with(person(), {{kInn, kValidInn}}),
         server(server_answer(ok, true, "inn_online_found", "online_success", "Официальный ответ получен", kValidInn)),
         ok, true, "online_success", "Официальный ответ получен", "подтвержден", success, false},
        {"inn_assisted_required", kInn, person(),
         server(server_answer(info, false, "inn_assisted_required", "assisted_required", "Доступен ассистированный поиск")),
         info, true, "assisted_required", "Доступен ассистированный поиск", "справочно", warning, false},
        {"inn_lookup_validation_error", kInn, person(),
         server(server_answer(e, false, "inn_lookup_validation_error", "pending", "Нужны данные")), e, false, "pending",
         no_inn, "не проверен", danger, false},
        {"inn_server_failure", kInn, person(),
         server(server_answer(e, false, "inn_server_failure", "temporary_unavailable",
                              "Серверная проверка не завершилась")),
         e, false, "temporary_unavailable", no_inn, "не проверен", danger, false},
        {"server_timeout", kInn, person(),
         server(server_answer(e, false, "server_timeout", "temporary_unavailable", "Серверная проверка не завершилась")),
         e, false, "temporary_unavailable", no_inn, "не проверен", danger, false},
        {"patent_missing_data", kPatent, person(), check(kPatent), e, false, "not_started", "Ожидается подтверждение",
         "не проверен", danger, false},
        {"patent_missing_number", kPatent, patent_form("77", ""), check(kPatent), e, false, "not_started",
         "Ожидается подтверждение", "не проверен", danger, false},
        {"patent_local_only", kPatent, patent_form(), check(kPatent), info, true, "evidence_required",
         "Требуются подтверждения", "требует повторной проверки", warning, true},
        {"patent_valid", kPatent, patent_form(), check(kPatent, choice("confirmed")), ok, true, "confirmed",
         "Патент подтвержден", "действителен", success, false},
        {"patent_not_found", kPatent, patent_form(), check(kPatent, choice("not_found")), nf, true, "confirmed",
         "Патент не найден", "не найден", danger, false},
        {"patent_unresolved", kPatent, patent_form(), check(kPatent, choice("info")), info, true, "pending",
         "Требует уточнения", "требует повторной проверки", warning, true},
        // A number holding "|" beside a series: the result is made for the same value the
        // form is compared by, so it is shown rather than dropped.
        {"patent_valid", kPatent, patent_form("12", "123|456"), check(kPatent, choice("confirmed")), ok, true,
         "confirmed", "Патент подтвержден", "действителен", success, false},
        {"rkl_missing_data", kRkl, without(person(), "passport_issue_date"), check(kRkl), e, false, "not_started",
         "Ожидается результат", "не проверен", danger, false},
        {"rkl_missing_choice", kRkl, person(), check(kRkl, choice("maybe")), e, false, "pending", "Ожидается результат",
         "не проверен", danger, false},
        {"rkl_found", kRkl, person(), check(kRkl, choice("confirmed")), ok, true, "confirmed", "Найден в РКЛ", "найден",
         danger, false},
        {"rkl_not_found", kRkl, person(), check(kRkl, choice("not_found")), nf, true, "confirmed", "Не найден в РКЛ",
         "не найден", success, false},
        {"rkl_unresolved", kRkl, person(), check(kRkl, choice("info")), info, true, "pending", "Требует уточнения",
         "требует повторной проверки", warning, true},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const VerificationResult result = c.make(service, c.form);
        // Stops the test at a row whose check gave another code, since the remaining expectations
        // would then describe the wrong result.
        ASSERT_EQ(result.details.value("result_code").toString(), QString::fromLatin1(c.code));

        // The map of stored checks is empty, so whatever appears can come only from the pending
        // result. That result is shown if it was made for the value the form holds now.
        const VerificationDisplayState state = service.get_display_state(c.field, c.form, {}, {{c.field, result}});
        // The pending result itself is shown, not an empty or unchecked state.
        EXPECT_EQ(state.details.value("result_code").toString(), QString::fromLatin1(c.code));
        EXPECT_EQ(state.verification_status, c.status);
        // Error results count as unchecked. Confirmed, not found and informational ones count as
        // checked, even when they still ask for a repeat.
        EXPECT_EQ(state.is_checked, c.checked);
        EXPECT_EQ(state.ui_tone, c.tone);
        EXPECT_FALSE(state.is_stale);
        EXPECT_EQ(state.display_status, c.label);
        // No setting has been stored, so the default of 30 days applies; it is reported for the
        // INN as well, although INN checks don't age.
        EXPECT_EQ(state.freshness_threshold_days, std::optional<int>(30));

        // The summary is built from the display state alone, so it can't disagree with what the
        // field shows about status, label or tone.
        const VerificationSummary summary = service.build_summary(c.field, state);
        EXPECT_EQ(summary.status, c.status);
        EXPECT_EQ(summary.result_code, QString::fromLatin1(c.code));
        EXPECT_EQ(summary.is_checked, c.checked);
        EXPECT_EQ(summary.workflow_state, c.workflow);
        EXPECT_EQ(summary.status_label_for_ui, c.label);
        EXPECT_EQ(summary.display_status, c.label);
        EXPECT_EQ(summary.normalized_status_label, c.summary_label);
        EXPECT_EQ(summary.ui_tone, c.tone);
        // Among fresh results, the informational ones for patent and RKL ask for a repeat.
        // Informational INN results read as "справочно" and don't.
        EXPECT_EQ(summary.needs_recheck, c.recheck);
    }
}

// These strings decide whether a check still belongs to the form, so a change to how they are
// built would make stored checks look outdated.
TEST_F(FieldVerificationServiceTest, CheckValuesFollowOneRulePerField) {
    struct Case {
        const char *what;
        QVariantMap form;
        QString inn;
        QString patent;
        QString rkl;
    };
    // The fixed order and the names are part of the value. Blanks leave the series, so "12 34"
    // becomes 1234, and the issue date 01.05.2020 is rewritten as 2020-05-01.
    const QString rkl_full = QStringLiteral(
        "last_name=Иванов|first_name=Иван|middle_name=Петрович|birth_date=1990-01-31|passport_series=1234|"
        "passport_number=567890|passport_issue_date=2020-05-01");
    // For patents the digits are kept and joined by a bar: "77 0" and "12-34" give 770|1234, and a
    // missing half leaves out the bar. A number that itself holds a bar is taken whole, just
    // trimmed, when there is a series, and the series is then not put in front; without a series
    // it is cut to digits. For the RKL a blank middle name is allowed, but a missing passport
    // number or unreadable birth date empties the whole value.
    const Case cases[] = {
        {"digits of the INN", with(person(), {{kInn, " 7707-083 893 "}}), kValidInn, "", rkl_full},
        {"series and number digits", patent_form("77 0", "12-34"), "", "770|1234", rkl_full},
        {"series without number", patent_form("77", ""), "", "77", rkl_full},
        {"number without series", patent_form("", "1234"), "", "1234", rkl_full},
        {"number holding a bar beside a series", patent_form("12", " 123|456 "), "", "123|456", rkl_full},
        {"number holding a bar without series", patent_form("", "123|456"), "", "123456", rkl_full},
        {"passport series with a blank", with(person(), {{"passport_series", "1234"}}), "", "", rkl_full},
        {"empty middle name", with(person(), {{"middle_name", "  "}}), "", "",
         QString(rkl_full).replace(QStringLiteral("Петрович"), QString())},
        {"unreadable birth date", with(person(), {{"birth_date", "когда-то"}}), "", "", ""},
        {"no passport number", without(person(), "passport_number"), "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // One call builds the values of all three fields, so each row also shows that a change to
        // one field leaves the others alone.
        const VerificationFieldValues values = service.build_field_values(c.form);
        EXPECT_EQ(values.value(kInn), c.inn);
        EXPECT_EQ(values.value(kPatent), c.patent);
        EXPECT_EQ(values.value(kRkl), c.rkl);
    }
}

TEST_F(FieldVerificationServiceTest, PatentAndRklChecksAgeAfterTheFreshnessPeriod) {
    struct Case {
        const char *what;
        QString field;
        QString status;
        QString code;
        QString verified_at;
        bool stale;
        QString display;
    };
    const QString inn_value = kValidInn;
    // A check is outdated once its age in whole days is above 30. At 2024-02-05T10:00:00 it is
    // exactly 31 days old and outdated; one second later it still counts as 30 and is fresh. A
    // time in the future or one that can't be read doesn't make a check outdated, and INN checks
    // are exempt at any age.
    const Case cases[] = {
        {"patent 31 days old", kPatent, STATUS_CONFIRMED, "patent_valid", "2024-02-05T10:00:00", true,
         "Патент подтвержден (устарело)"},
        {"patent 30 days 23 hours old", kPatent, STATUS_CONFIRMED, "patent_valid", "2024-02-06T11:00:00", false,
         "Патент подтвержден"},
        {"patent one second short of 31 days", kPatent, STATUS_CONFIRMED, "patent_valid", "2024-02-05T10:00:01",
         false, "Патент подтвержден"},
        {"RKL 31 days old", kRkl, STATUS_NOT_FOUND, "rkl_not_found", "2024-02-05T09:00:00", true,
         "Не найден в РКЛ (устарело)"},
        {"INN years old", kInn, STATUS_CONFIRMED, "inn_local_confirmed", "2019-01-01T10:00:00", false,
         "Локально проверен"},
        {"time in the future", kPatent, STATUS_CONFIRMED, "patent_valid", "2024-05-01T10:00:00", false,
         "Патент подтвержден"},
        {"unreadable time", kPatent, STATUS_CONFIRMED, "patent_valid", "вчера", false, "Патент подтвержден"},
    };
    const QVariantMap form = with(patent_form(), {{kInn, inn_value}});
    // The rows are stored under exactly the value the form yields. With any other value the
    // changed-value state would be shown and age would not come into it.
    const VerificationFieldValues values = service.build_field_values(form);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each call replaces the current row of that field, so the several patent cases don't
        // disturb one another.
        store_row(ivanov, c.field, values.value(c.field), c.status, c.code, c.verified_at, c.field != kInn);
        const VerificationDisplayState state = shown(c.field, form, ivanov);
        EXPECT_EQ(state.is_stale, c.stale);
        EXPECT_EQ(state.display_status, c.display);
        EXPECT_TRUE(state.is_checked);
        const VerificationSummary summary = service.build_summary(c.field, state);
        // None of the stored statuses asks for a repeat by itself, so here the flag follows age
        // alone.
        EXPECT_EQ(summary.needs_recheck, c.stale);
        // The summary's display never carries the suffix.
        EXPECT_FALSE(summary.display_status.contains(STALE_SUFFIX));
        if (c.stale) {
            // Age overrides the result's own colour and summary label: a confirmed patent turns
            // from success to warning.
            EXPECT_EQ(state.ui_tone, TONE_WARNING);
            EXPECT_EQ(summary.normalized_status_label, QStringLiteral("требует повторной проверки"));
        }
    }
}

TEST_F(FieldVerificationServiceTest, FreshnessThresholdIsReadOnEveryCall) {
    const QVariantMap form = patent_form();
    store_row(ivanov, kPatent, service.build_field_values(form).value(kPatent), STATUS_CONFIRMED, "patent_valid",
              "2024-02-25T10:00:00"); // 11 days old
    // Eleven days is within the default of 30. With the setting at 10 the same row is outdated,
    // without being stored again.
    EXPECT_FALSE(shown(kPatent, form, ivanov).is_stale);

    // Changed through the repository the service itself uses; a threshold kept from the first call
    // would make the next expectation fail.
    service.settings_repository.set_value(QStringLiteral("verification_freshness_days"), QStringLiteral("10"));
    const VerificationDisplayState state = shown(kPatent, form, ivanov);
    EXPECT_TRUE(state.is_stale);
    EXPECT_EQ(state.freshness_threshold_days, std::optional<int>(10));

    // A setting that isn't a number falls back to 30 days, so the 11-day-old row is fresh again.
    service.settings_repository.set_value(QStringLiteral("verification_freshness_days"), QStringLiteral("много"));
    EXPECT_EQ(service.get_freshness_threshold_days(), 30);
    EXPECT_FALSE(shown(kPatent, form, ivanov).is_stale);
}

TEST_F(FieldVerificationServiceTest, PendingResultForThePresentValueWinsOverTheStoredCheck) {
    const QVariantMap form = patent_form();
    store_row(ivanov, kPatent, service.build_field_values(form).value(kPatent), STATUS_CONFIRMED, "patent_valid",
              "2024-03-01T10:00:00");
    // Without a choice in the payload the patent check gets no further than the local stage. The
    // stored row is a confirmation, so the two are easy to tell apart.
    const VerificationResult local_only = service.verify_field(kPatent, form);

    const VerificationDisplayState state = shown(kPatent, form, ivanov, {{kPatent, local_only}});
    // The pending result wins although it is the weaker one: what counts is that it was made for
    // the value now in the form.
    EXPECT_EQ(state.details.value("result_code").toString(), QStringLiteral("patent_local_only"));
    EXPECT_EQ(state.verification_source, SOURCE_LOCAL);
    EXPECT_EQ(state.verification_mode_label, MODE_LABEL_LOCAL);
    EXPECT_TRUE(state.base.value(QStringLiteral("id")).isNull()); // not the stored row

    // A pending result made for an older value is ignored: the stored check shows.
    const QVariantMap changed = patent_form("77", "7654321");
    const VerificationResult for_new_value = service.verify_field(kPatent, changed, choice("confirmed"));
    // The pending result stands for 77|7654321 while the form holds 77|1234567, so it is passed
    // over and the stored row, recognised by its is_current column, is shown.
    const VerificationDisplayState stored = shown(kPatent, form, ivanov, {{kPatent, for_new_value}});
    EXPECT_EQ(stored.details.value("result_code").toString(), QStringLiteral("patent_valid"));
    EXPECT_EQ(stored.base.value(QStringLiteral("is_current")).toInt(), 1);
}

TEST_F(FieldVerificationServiceTest, ChangedAndEmptiedValuesShowTheirOwnStates) {
    const QVariantMap form = person();
    // Stored two days before the test's present, so any outdated mark below can't come from age.
    store_row(ivanov, kRkl, service.build_field_values(form).value(kRkl), STATUS_NOT_FOUND, "rkl_not_found",
              "2024-03-05T09:30:00");

    const VerificationDisplayState changed =
        shown(kRkl, with(form, {{"middle_name", QStringLiteral("Павлович")}}), ivanov);
    // A new middle name changes the RKL value, so the stored result no longer applies and the
    // field counts as not checked. The old check's time is still shown, and is_stale here means
    // that the value changed, not that time ran out.
    EXPECT_EQ(changed.verification_status, STATUS_NOT_CHECKED);
    EXPECT_FALSE(changed.is_checked);
    EXPECT_TRUE(changed.is_stale);
    EXPECT_EQ(changed.display_status, QStringLiteral("Ожидается результат"));
    EXPECT_EQ(changed.ui_tone, TONE_WARNING);
    EXPECT_EQ(changed.verified_at, QStringLiteral("2024-03-05T09:30:00"));
    EXPECT_EQ(changed.verification_result_text, CHANGED_VALUE_RESULT_TEXT);
    const VerificationSummary summary = service.build_summary(kRkl, changed);
    EXPECT_TRUE(summary.needs_recheck);
    // The status takes precedence over the repeat flag in this label: needs_recheck is true, yet
    // the text says not checked.
    EXPECT_EQ(summary.normalized_status_label, QStringLiteral("не проверен"));

    // Without the passport number no RKL value can be built, so there is nothing to compare the
    // stored row with. The state isn't marked outdated; instead it names the field to fill in.
    const VerificationDisplayState emptied = shown(kRkl, without(form, "passport_number"), ivanov);
    EXPECT_FALSE(emptied.is_stale);
    EXPECT_EQ(emptied.details.value("workflow_state").toString(), WORKFLOW_PENDING);
    EXPECT_EQ(emptied.verification_result_text,
              QStringLiteral("Для проверки РКЛ заполните поля:\n- Номер паспорта"));
}

TEST_F(FieldVerificationServiceTest, PendingResultKeepsTheTimeItWasMadeAndCallerHoldsWhatWasStored) {
    const QVariantMap form = with(person(), {{kInn, kValidInn}});
    PendingVerificationMap pending{{kInn, service.verify_field(kInn, form)}};
    // Half an hour passes between the check and the saving of the card. The stored time must stay
    // 10:00, when the result was made, and not become 10:30.
    now = kStart.addSecs(30 * 60);
    service.sync_employee_verifications(ivanov, form, pending);

    const Record row = service.get_current_map_for_employee(ivanov).value(kInn);
    EXPECT_EQ(row.value("verified_at").toString(), QStringLiteral("2024-03-07T10:00:00"));
    EXPECT_EQ(row.value("field_value").toString(), kValidInn);
    // The evidence type is settled while storing; the INN has no type of its own and gets "other".
    // The next expectation finds it in the caller's map too, so the map was updated in place.
    EXPECT_EQ(row.value("details").toMap().value("evidence_attachment_type").toString(), QStringLiteral("other"));
    EXPECT_EQ(pending.value(kInn).details.value("evidence_attachment_type").toString(), QStringLiteral("other"));

    // An id of 0 stands for an employee not saved yet: the call returns without an error and
    // writes no check.
    service.sync_employee_verifications(0, form, pending);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM field_verifications WHERE employee_id = 0")), 0);
}

TEST_F(FieldVerificationServiceTest, StoringRegeneratesTheEmployeesDeadlinesEvenWithNothingToStore) {
    // Set for both employees directly in the table, which creates no deadline by itself. A
    // deadline found later must come from regenerating that employee's deadlines.
    exec_unchecked(QStringLiteral("UPDATE employees SET passport_expiry_date = '2024-06-01'"));
    const auto deadlines_of = [](qint64 id) {
        return count(QStringLiteral("SELECT COUNT(*) FROM deadlines WHERE employee_id = ?"), {id});
    };

    // No pending results are passed, so no check is written, and still this employee gets a
    // deadline while the other one doesn't.
    service.sync_employee_verifications(ivanov, person());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM field_verifications")), 0);
    EXPECT_EQ(deadlines_of(ivanov), 1);
    EXPECT_EQ(deadlines_of(petrov), 0);

    VerificationResult inn = service.verify_field(kInn, with(person(), {{kInn, kValidInn}}));
    // The path for a single result regenerates deadlines as well, again for the employee
    // concerned.
    service.persist_single_result(petrov, kInn, with(person(), {{kInn, kValidInn}}), inn);
    EXPECT_EQ(deadlines_of(petrov), 1);
}

TEST_F(FieldVerificationServiceTest, StoringOneResultLeavesTheOtherFieldsToTheSavedData) {
    using Outcome = FieldVerificationService::SingleResult;
    const QVariantMap saved = with(patent_form(), {{kInn, kValidInn}});
    // persist_single_result compares with the employee's row as well as with the card, so the row
    // has to hold the data first.
    save(ivanov, saved);
    PendingVerificationMap first{{kRkl, service.verify_field(kRkl, saved, choice("not_found"))},
                                 {kPatent, service.verify_field(kPatent, saved, choice("confirmed"))}};
    // The pending map has no INN, so the INN stored further down is the first for this employee.
    service.sync_employee_verifications(ivanov, saved, first);
    ASSERT_EQ(rows_of(ivanov, kRkl, true), 1);

    // The card's passport number is edited but not saved, and the INN is checked at once.
    const QVariantMap card = with(saved, {{"passport_number", QStringLiteral("111111")}});
    // The edited passport number changes the RKL value of the card, but not that of the saved row.
    // Storing the INN must judge the other fields by the saved row, or cancelling the card would
    // lose a valid RKL check.
    VerificationResult inn = service.verify_field(kInn, card);
    EXPECT_EQ(service.persist_single_result(ivanov, kInn, card, inn), Outcome::Stored);
    EXPECT_EQ(rows_of(ivanov, kInn, true), 1);
    EXPECT_EQ(rows_of(ivanov, kRkl, true), 1); // still current: the card may yet be cancelled
    EXPECT_EQ(rows_of(ivanov, kPatent, true), 1);

    // A check of a patent the card holds but the employee does not waits for the card; the
    // stored check stays current.
    const QVariantMap other_patent = with(saved, {{kPatent, QStringLiteral("999")}});
    VerificationResult unsaved_patent = service.verify_field(kPatent, other_patent, choice("not_found"));
    // The card yields 77|999 and the saved row 77|1234567. The result fits the card but not the
    // employee, so nothing is written and the caller is told to hold on to it.
    EXPECT_EQ(service.persist_single_result(ivanov, kPatent, other_patent, unsaved_patent), Outcome::KeptPending);
    EXPECT_EQ(rows_of(ivanov, kPatent), 1);
    EXPECT_EQ(service.get_current_map_for_employee(ivanov).value(kPatent).value("field_value").toString(),
              QStringLiteral("77|1234567"));
    // One the card no longer holds is dropped.
    EXPECT_EQ(service.persist_single_result(ivanov, kPatent, saved, unsaved_patent), Outcome::Dropped);
    EXPECT_EQ(rows_of(ivanov, kPatent), 1);

    // A current check that the stored row no longer bears out is retired by the next check.
    save(ivanov, with(saved, {{kPatent, QStringLiteral("999")}}));
    // The saved row now gives 77|999, so the stored check of 77|1234567 has lost its basis.
    // Storing an INN result is enough to retire it, while the RKL check stays because the saved
    // passport data is unchanged.
    VerificationResult again = service.verify_field(kInn, saved);
    EXPECT_EQ(service.persist_single_result(ivanov, kInn, saved, again), Outcome::Stored);
    EXPECT_EQ(rows_of(ivanov, kPatent, true), 0);
    EXPECT_EQ(rows_of(ivanov, kRkl, true), 1);

    // Accepting the card reconciles all fields with the data now saved.
    save(ivanov, card);
    // Now the row holds passport number 111111, so the RKL check made for 567890 is retired. The
    // INN didn't change and its check remains current.
    service.sync_employee_verifications(ivanov, card);
    EXPECT_EQ(rows_of(ivanov, kRkl, true), 0);
    EXPECT_EQ(rows_of(ivanov, kInn, true), 1);
    // With no employee to attach it to, the result is kept for later and not dropped.
    EXPECT_EQ(service.persist_single_result(0, kInn, card, inn), Outcome::KeptPending);
}

TEST_F(FieldVerificationServiceTest, PatentNumberWithABarIsStoredAsTheCurrentCheck) {
    // A bar in the number looks like the separator between series and number. The value must come
    // out the same when the result is made, when it is compared with the saved row and when it is
    // shown.
    const QVariantMap form = patent_form("12", "123|456");
    save(ivanov, form);
    VerificationResult result = service.verify_field(kPatent, form, choice("confirmed"));
    service.persist_single_result(ivanov, kPatent, form, result);

    const CurrentVerificationMap current = service.get_current_map_for_employee(ivanov);
    ASSERT_TRUE(current.contains(kPatent));
    EXPECT_EQ(current.value(kPatent).value("field_value").toString(), QStringLiteral("123|456"));
    // The stored value is compared with one built anew from the form. If the two were built by
    // different rules, the check would seem to belong to a changed value.
    EXPECT_TRUE(service.get_display_state(kPatent, form, current).is_checked);
}

TEST_F(FieldVerificationServiceTest, MissingEvidenceFileFailsTheStoreAndStoresThatFieldNothing) {
    const QVariantMap form = with(patent_form(), {{kInn, kValidInn}});
    save(ivanov, form);
    const QString missing = sandbox() + QStringLiteral("/picked/нет файла.png");
    QVariantMap payload = choice("confirmed");
    payload.insert("pending_evidence_file_path", missing);
    // verify_field takes the path as given and doesn't fail on the absent file; that comes out
    // when the result is stored.
    const VerificationResult patent = service.verify_field(kPatent, form, payload);
    PendingVerificationMap pending{{kInn, service.verify_field(kInn, form)},
                                   {kPatent, patent},
                                   {kRkl, service.verify_field(kRkl, form, choice("not_found"))}};

    try {
        // Results are stored field by field in the order INN, patent, RKL, without one transaction
        // round them all. The failure at the patent therefore leaves the INN stored and the RKL
        // untouched.
        service.sync_employee_verifications(ivanov, form, pending);
        FAIL() << "storing went through";
    } catch (const UserError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Не найден файл доказательства:\n") + missing);
    }
    EXPECT_EQ(rows_of(ivanov, kInn), 1);    // earlier in the order, already stored
    EXPECT_EQ(rows_of(ivanov, kPatent), 0); // the failing field
    EXPECT_EQ(rows_of(ivanov, kRkl), 0);    // later ones left as they were
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attachments")), 0);
    // The failing result keeps its pending path and its text, so the caller can store it again
    // once the file is there.
    EXPECT_EQ(pending.value(kPatent).details, patent.details);
    EXPECT_EQ(pending.value(kPatent).verification_result_text, patent.verification_result_text);

    VerificationResult single = patent;
    // Storing the single result refuses the missing file in the same way and leaves no row behind.
    EXPECT_THROW(service.persist_single_result(ivanov, kPatent, form, single), UserError);
    EXPECT_EQ(rows_of(ivanov, kPatent), 0);
}

TEST_F(FieldVerificationServiceTest, ChosenEvidenceFileIsAttachedAndLinked) {
    const QVariantMap form = patent_form();
    save(ivanov, form);
    const QString file = make_file(QStringLiteral("скрин.png"));
    QVariantMap payload = choice("confirmed");
    payload.insert("pending_evidence_file_path", file);
    // Blanks and closing dots are stripped before the comment is joined to the standard sentence,
    // as the attachment's comment below shows.
    payload.insert("verification_comment", QStringLiteral(" Проверено на сайте... "));
    VerificationResult result = service.verify_field(kPatent, form, payload);
    // Before storing, the text just announces the attachment. Storing must replace this sentence,
    // which the last expectations check.
    ASSERT_TRUE(result.verification_result_text.contains(
        QStringLiteral("Файл доказательства выбран и будет привязан после сохранения карточки.")));

    service.persist_single_result(ivanov, kPatent, form, result);

    const Record attachment = RecordList(service.attachment_service.get_employee_attachments(ivanov)).value(0);
    EXPECT_EQ(attachment.value("attachment_type").toString(), QStringLiteral("patent_evidence"));
    EXPECT_EQ(attachment.value("comment").toString(),
              QStringLiteral("Доказательство проверки патента. Проверено на сайте"));

    const QVariantMap details = service.get_current_map_for_employee(ivanov).value(kPatent).value("details").toMap();
    // The check row points to its evidence by this id, so it has to be the id of the attachment
    // just created.
    EXPECT_EQ(details.value("evidence_attachment_id").toLongLong(), attachment.value("id").toLongLong());
    EXPECT_EQ(details.value("evidence_file_name").toString(), QStringLiteral("скрин.png"));
    EXPECT_TRUE(details.value("evidence_present").toBool());
    // The path is emptied once the file has been taken over; from then on the id and the file name
    // stand for the evidence.
    EXPECT_EQ(details.value("pending_evidence_file_path").toString(), QString());
    EXPECT_EQ(result.details, details); // the caller holds what was stored
    EXPECT_TRUE(result.verification_result_text.contains(QStringLiteral("Доказательство приложено: скрин.png.")));
    EXPECT_FALSE(result.verification_result_text.contains(QStringLiteral("будет привязан")));
}

TEST_F(FieldVerificationServiceTest, EvidenceCopyGoesAgainWhenTheCheckRowIsNotWritten) {
    const QVariantMap form = patent_form();
    save(ivanov, form);
    const QString file = make_file(QStringLiteral("скрин.png"));
    QVariantMap payload = choice("confirmed");
    payload.insert("pending_evidence_file_path", file);
    // Kept const and copied for each attempt, because storing changes the result it is given.
    const VerificationResult made = service.verify_field(kPatent, form, payload);
    {
        // The block ends the life of this connection before the service does its own work on the
        // database.
        SqliteConnection db = get_connection();
        // Makes the insert of a check row fail while attachments can still be written, which is
        // the moment when a copied file could be left behind without a check.
        db.exec_script(QStringLiteral("CREATE TRIGGER refuse_checks BEFORE INSERT ON field_verifications "
                                      "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END"));
    }

    // The second attempt shows that the first left nothing behind, neither a row nor a file nor a
    // changed result, that would make it go differently.
    for (int attempt = 0; attempt < 2; ++attempt) {
        VerificationResult result = made;
        EXPECT_THROW(service.persist_single_result(ivanov, kPatent, form, result), DatabaseError);
        EXPECT_EQ(result.details, made.details); // still pending as it was
    }
    EXPECT_EQ(rows_of(ivanov, kPatent), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attachments")), 0);
    const QDir attachments(get_attachments_root());
    // Either the folder was never created or it holds no file at any depth; empty subfolders are
    // allowed.
    EXPECT_TRUE(!attachments.exists() ||
                QDirIterator(attachments.path(), QDir::Files, QDirIterator::Subdirectories).hasNext() == false);
    EXPECT_TRUE(QFileInfo(file).isFile()); // the user's own file is never touched

    {
        SqliteConnection db = get_connection();
        db.exec_script(QStringLiteral("DROP TRIGGER refuse_checks"));
    }
    // The result that failed twice can be stored as soon as the database accepts rows. One
    // attachment and not three proves that the failed attempts were cleaned up.
    VerificationResult result = made;
    service.persist_single_result(ivanov, kPatent, form, result);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attachments")), 1);
    EXPECT_EQ(rows_of(ivanov, kPatent), 1);
}

TEST_F(FieldVerificationServiceTest, HistoryKeepsEarlierChecksAsTheyWereRecorded) {
    const QVariantMap form = patent_form();
    save(ivanov, form);
    save(petrov, form);
    // The clock goes back two years, so the first check gets its old time by the normal route
    // through verify_field.
    now = QDateTime(QDate(2022, 3, 1), QTime(9, 0, 0));
    VerificationResult old_check = service.verify_field(kPatent, form, choice("confirmed"));
    service.persist_single_result(ivanov, kPatent, form, old_check);
    // A check of the same field and value for the second employee; it must still be current after
    // the first employee's check is replaced.
    VerificationResult petrov_check = service.verify_field(kPatent, form, choice("confirmed"));
    service.persist_single_result(petrov, kPatent, form, petrov_check);

    now = QDateTime(QDate(2024, 1, 10), QTime(9, 0, 0));
    // Without a choice this gives patent_local_only, so the two entries in the history differ by
    // code as well as by time.
    VerificationResult newer = service.verify_field(kPatent, form);
    service.persist_single_result(ivanov, kPatent, form, newer);
    now = kStart; // the newer check is 57 days old

    EXPECT_EQ(rows_of(ivanov, kPatent), 2);
    // Storing the newer check retires the earlier row instead of deleting it: two rows, one of
    // them current.
    EXPECT_EQ(rows_of(ivanov, kPatent, true), 1);
    EXPECT_EQ(rows_of(petrov, kPatent, true), 1);

    const QList<VerificationDisplayState> history = service.get_history_for_employee(ivanov, 15);
    // The entries are taken by index below, so a shorter list has to stop the test here. The
    // current check comes first.
    ASSERT_EQ(history.size(), 2);
    const VerificationDisplayState &current = history.at(0);
    const VerificationDisplayState &earlier = history.at(1);

    EXPECT_EQ(current.base.value("is_current").toInt(), 1);
    EXPECT_EQ(current.details.value("result_code").toString(), QStringLiteral("patent_local_only"));
    // From 10 January to 7 March is 57 days, above the limit of 30, so the current entry is shown
    // as outdated.
    EXPECT_TRUE(current.is_stale);
    EXPECT_EQ(current.display_status, QStringLiteral("Требуются подтверждения (устарело)"));
    EXPECT_EQ(current.freshness_threshold_days, std::optional<int>(30));

    EXPECT_EQ(earlier.base.value("is_current").toInt(), 0);
    EXPECT_EQ(earlier.verified_at, QStringLiteral("2022-03-01T09:00:00"));
    // Two years old, yet not outdated: a superseded check is shown as it was recorded, with its
    // own label and colour, and isn't measured against today.
    EXPECT_FALSE(earlier.is_stale);
    EXPECT_EQ(earlier.display_status, QStringLiteral("Патент подтвержден"));
    EXPECT_EQ(earlier.ui_tone, TONE_SUCCESS);
    // No threshold applies to a superseded check, so the value is absent and the record leaves the
    // key out instead of holding a zero.
    EXPECT_FALSE(earlier.freshness_threshold_days.has_value());
    EXPECT_FALSE(earlier.to_record().contains(QStringLiteral("freshness_threshold_days")));

    // A limit of 0 is raised to one entry, so it means neither none nor all.
    EXPECT_EQ(service.get_history_for_employee(ivanov, 0).size(), 1);
    EXPECT_TRUE(service.get_history_for_employee(0).isEmpty());
}

TEST_F(FieldVerificationServiceTest, UnsupportedFieldIsRefused) {
    try {
        // There is no check for this field name, and the caller gets an exception, not a result
        // with an error status.
        service.verify_field(QStringLiteral("snils"), person());
        FAIL() << "no error";
    } catch (const InvalidArgumentError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unsupported verification field: snils"));
    }
    // Showing the same unknown field doesn't throw: a neutral state with a general prompt comes
    // back, so a display isn't broken by it.
    const VerificationDisplayState state = service.get_display_state(QStringLiteral("snils"), person());
    EXPECT_EQ(state.verification_result_text, QStringLiteral("Заполните поле и запустите проверку."));
    EXPECT_EQ(state.display_status, QStringLiteral("Не начато"));
}

} // namespace
