// The registry rows, problem rows, filter options, dashboard snapshot and regenerated
// deadlines of one varied register, compared with what the program gave for it when the
// expected file was recorded. Run with KADRION_RECORD_EXPECTED=1 to write the file anew
// (only after checking that a difference is intended).

#include "services/dashboard_snapshot_service.h"
#include "services/deadline_service.h"
#include "services/employee_registry_service.h"
#include "services/registry_test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The data folder macro has to expand to a string literal, because it is joined to the file name
// when the code is compiled. The test reads and records at this one path, so a recording replaces
// the expected file in that folder directly.
const QString kExpectedFile = QStringLiteral(KADRION_TEST_DATA_DIR "/registry_equivalence_expected.json");

// Turns registry rows into JSON in the order the service gave them, so a changed sort order counts
// as a difference too. It serves both the recorded sections and the checks that compare two ways
// of reading the same rows.
QJsonArray rows_json(const QList<RegistryRow> &rows) {
    QJsonArray list;
    for (const RegistryRow &row : rows) {
        QVariantMap record = row.to_record();
        // The whole employee record is compared with the stored one by the test itself.
        record.remove(QStringLiteral("employee_record"));
        // The conversion keeps the kind of each value: a number 1 and a text "1" give different
        // JSON, so a field that changes its type is noticed even when it prints the same.
        list.append(QJsonObject::fromVariantMap(record));
    }
    return list;
}

// Cuts each problem row down to its id and the keys in PROBLEM_KEYS. The other fields are left out
// here, so a change in them has to be caught through the registry rows instead.
QJsonArray problems_json(const QList<ProblemRow> &rows) {
    QJsonArray list;
    for (const ProblemRow &row : rows) {
        QVariantMap record{{QStringLiteral("id"), row.id}};
        // The whole record is built once per row and then read key by key. A problem key that the
        // record lacks comes back as an invalid value and is written as JSON null, so the key
        // still appears in the output.
        const QVariantMap whole = row.to_record();
        for (const QString &key : ProblemRow::PROBLEM_KEYS)
            record.insert(key, whole.value(key));
        list.append(QJsonObject::fromVariantMap(record));
    }
    return list;
}

// Writes the four filter lists under fixed names. Arrays keep the order of the options, so a list
// that is sorted differently no longer equals the recorded one.
QJsonObject options_json(const RegistryFilterOptions &options) {
    // Each option becomes a two-element array of id and display name. Pairs keep options with
    // equal names apart, and the id goes through QVariant so that its own type is kept.
    const auto option_list = [](const OptionList &items) {
        QJsonArray list;
        for (const OptionRecord &item : items)
            list.append(QJsonArray{QJsonValue::fromVariant(item.id), QJsonValue::fromVariant(item.display_name)});
        return list;
    };
    return {{QStringLiteral("employers"), option_list(options.employers)},
            {QStringLiteral("locations"), option_list(options.locations)},
            {QStringLiteral("statuses"), QJsonArray::fromStringList(options.statuses)},
            {QStringLiteral("legal_statuses"), QJsonArray::fromStringList(options.legal_statuses)}};
}

// Takes the snapshot's record without its backup part. That part is removed as a whole, since
// folder paths would differ from one run to another and could never equal a recorded value.
QJsonObject dashboard_json(const DashboardSnapshot &snapshot) {
    QVariantMap record = snapshot.to_record();
    // The backup settings hold the paths of the test's own folder.
    record.remove(QStringLiteral("backup"));
    return QJsonObject::fromVariantMap(record);
}

// Reads the deadlines table directly instead of through a service, so the comparison sees what was
// really stored. SELECT * takes in each column, which means that a column added to the table
// changes the recorded sections. The sort by id makes the order of the rows definite.
QJsonArray deadlines_json() {
    SqliteConnection db = get_connection();
    QJsonArray list;
    for (const Record &row : db.query(QStringLiteral("SELECT * FROM deadlines ORDER BY id")))
        list.append(QJsonObject::fromVariantMap(row));
    return list;
}

// The outputs with each element of a list on a line of its own, so that a change of one row
// shows as the change of one line.
QByteArray written(const QJsonObject &outputs) {
    // The outer layout is put together by hand because QJsonDocument offers just a fully indented
    // and a fully compact form. QJsonObject returns its keys sorted, so the sections stand in the
    // file by name and not in the order in which outputs() inserts them.
    QByteArray text = "{\n";
    const QStringList keys = outputs.keys();
    for (qsizetype k = 0; k < keys.size(); ++k) {
        const QJsonValue value = outputs.value(keys[k]);
        // The key is written between quotes without escaping. Section names therefore have to stay
        // free of quotes, backslashes and control characters, as the names used in outputs() are.
        text += "  \"" + keys[k].toUtf8() + "\": ";
        if (value.isArray()) {
            const QJsonArray list = value.toArray();
            text += "[";
            for (qsizetype i = 0; i < list.size(); ++i) {
                // The separator goes in front of an element, and the first one gets a line break
                // without a comma. A list of a and b becomes "[", "a,", "b", "]" on four lines,
                // while an empty list closes at once as "[]".
                text += i ? ",\n    " : "\n    ";
                // QJsonDocument takes an object or an array at the top, not a bare value. The
                // element is therefore wrapped in an array of one, and the two brackets are cut
                // off again: 3 becomes "[3]", mid(1) gives "3]" and chopped(1) gives "3".
                text += QJsonDocument(QJsonArray{list.at(i)}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
            }
            text += list.isEmpty() ? "]" : "\n  ]";
        } else {
            text += QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        }
        // JSON allows no comma after the last member, so the last section ends with a plain line
        // break.
        text += k + 1 < keys.size() ? ",\n" : "\n";
    }
    return text + "}\n";
}

// The paths where two values differ, at most a few.
void differences(const QString &path, const QJsonValue &actual, const QJsonValue &expected, QStringList &found) {
    // The list is shared by the whole recursion and is checked on entry. A call adds at most one
    // line itself, so the list stops at 20 entries however many values differ. Equal values end
    // the descent at once, which spares walking through the parts that did not change.
    if (found.size() >= 20 || actual == expected)
        return;
    if (actual.isObject() && expected.isObject()) {
        const QJsonObject a = actual.toObject();
        const QJsonObject e = expected.toObject();
        // The keys of both sides are joined, so a key that was added and a key that was dropped
        // are both found. A key missing on one side reads as an undefined value, which is not
        // equal to a present one, not even to null.
        QStringList keys = a.keys() + e.keys();
        keys.removeDuplicates();
        for (const QString &key : keys)
            differences(path + u'.' + key, a.value(key), e.value(key), found);
        return;
    }
    // Elements are compared by position, which makes sense just for arrays of equal length. With
    // different lengths, one extra row would shift those after it and report each of them, so such
    // arrays fall through and are shown as one difference.
    if (actual.isArray() && expected.isArray() && actual.toArray().size() == expected.toArray().size()) {
        const QJsonArray a = actual.toArray();
        const QJsonArray e = expected.toArray();
        // The path grows with the position, so a differing status in the fourth row is reported
        // under "rows[3].employee_status".
        for (qsizetype i = 0; i < a.size(); ++i)
            differences(path + QStringLiteral("[%1]").arg(i), a.at(i), e.at(i), found);
        return;
    }
    // The value is wrapped in an array because a document cannot hold a bare one. The brackets
    // stay in the message, so a text prints as ["abc"], and a key that is absent on one side
    // prints as [null].
    const auto shown = [](const QJsonValue &value) {
        return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    };
    found.append(path + QStringLiteral(": ") + shown(actual) + QStringLiteral(" instead of ") + shown(expected));
}

} // namespace

// Employees that together meet the rules of the rows, the problem rules, the dashboard
// figures and the deadline sources: every legal basis, checks missing, stale, made for an
// old value or doubled, evidence present and missing, generated deadlines of each term and
// manual ones of each status, attachments with and without a photo, inactive employees,
// employees without employment or with several, and dates that cannot be read.
class RegistryEquivalenceTest : public RegistryDatabaseTest {
protected:
    // Fills the database in a fixed order. The recorded sections contain row ids, and these follow
    // from the order of the inserts, so a new employee or deadline placed in the middle shifts the
    // later ids and changes many recorded lines. The base class has to set up first, since each
    // step below writes to the database.
    void SetUp() override {
        RegistryDatabaseTest::SetUp();
        const qint64 alpha = add_employer(QStringLiteral("ООО Альфа"));
        const qint64 beta = add_employer(QStringLiteral("ООО Бета"));
        const qint64 store = add_location(QStringLiteral("Склад"));
        const qint64 shop = add_location(QStringLiteral("Магазин"));

        // The fullest case: an employee with a patent, two jobs, three checks, a photo and stored
        // deadlines. The patent date is a fixed day because the generated deadline below repeats
        // it, and the stored row has to carry the same date as the employee's field.
        const qint64 checked = add_employee(complete_employee({
            {QStringLiteral("middle_name"), QStringLiteral("Иванович")},
            {QStringLiteral("legal_status"), QStringLiteral("Патент")},
            {QStringLiteral("patent_series"), QStringLiteral("77")},
            {QStringLiteral("patent_number"), QStringLiteral("123456")},
            {QStringLiteral("patent_expiry_date"), QStringLiteral("2024-12-31")},
            {QStringLiteral("passport_expiry_date"), in_days(200)},
            {QStringLiteral("migration_registration_expiry"), in_days(10)},
            {QStringLiteral("inn"), QStringLiteral("7707083893")},
        }));
        // The position has blanks around it, so the expected rows show how such text comes out of
        // the registry.
        add_employment(checked, {{QStringLiteral("employer_id"), alpha},
                                 {QStringLiteral("location_id"), store},
                                 {QStringLiteral("position"), QStringLiteral(" Грузчик ")},
                                 {QStringLiteral("hire_date"), QStringLiteral("2022-01-10")},
                                 {QStringLiteral("status"), QStringLiteral("активно")},
                                 {QStringLiteral("need_hire_notification"), 1}});
        // The ended second job asks for its notification with the word "да", whereas other jobs
        // use the number 1. Both spellings of a set flag are thereby covered, here with a
        // termination date three days back.
        add_employment(checked, {{QStringLiteral("employer_id"), beta},
                                 {QStringLiteral("location_id"), shop},
                                 {QStringLiteral("hire_date"), QStringLiteral("2024-01-01")},
                                 {QStringLiteral("termination_date"), in_days(-3)},
                                 {QStringLiteral("need_termination_notification"), QStringLiteral("да")},
                                 {QStringLiteral("status"), QStringLiteral("прекращено")}});
        add_check(checked, FIELD_INN, STATUS_CONFIRMED, {{"result_code", QStringLiteral("inn_local_confirmed")}},
                  QStringLiteral("2024-03-01T10:00:00"));
        // Evidence is given as a flag with a file name. Later employees give it as an attachment
        // id or as the text "true", so the different ways of stating it are each part of the
        // recorded result.
        add_check(checked, FIELD_PATENT_NUMBER, STATUS_CONFIRMED,
                  {{"result_code", QStringLiteral("patent_valid")},
                   {"evidence_present", true},
                   {"evidence_file_name", QStringLiteral("patent.pdf")}},
                  QStringLiteral("2024-03-05T09:00:00"));
        add_check(checked, FIELD_RKL_CHECK, STATUS_NOT_FOUND, {{"result_code", QStringLiteral("rkl_not_found")}},
                  QStringLiteral("2024-03-05T18:00:00"));
        add_attachments(checked, 2, true);
        add_deadline(checked,
                     generated(QStringLiteral("Патент"), QStringLiteral("patent_expiry_date"),
                               QStringLiteral("2024-12-31"), QStringLiteral("активно"), QStringLiteral("низкий")));
        // Two stored rows of one key, left by an older version.
        add_deadline(checked, generated(QStringLiteral("Паспорт"), QStringLiteral("passport_expiry_date"), in_days(200),
                                        QStringLiteral("активно"), QStringLiteral("низкий")));
        // This row differs from the one before it in its status alone. The deadlines recorded
        // after regeneration thus show what becomes of an active and a finished row that share one
        // key.
        add_deadline(checked, generated(QStringLiteral("Паспорт"), QStringLiteral("passport_expiry_date"), in_days(200),
                                        QStringLiteral("исполнено"), QStringLiteral("низкий")));

        // An employee with hardly any data: neither names nor dates are given, and the patent
        // number stands beside a legal basis other than a patent.
        add_employee({{QStringLiteral("legal_status"), QStringLiteral("ВНЖ")},
                      {QStringLiteral("patent_number"), QStringLiteral("999")}});

        // The dates fail in different ways: "31.02.2024" has the shape of a date but names a day
        // that does not exist, while "нет" and "abc" are no dates at all. The legal basis and the
        // status are unknown words, and the INN has just three digits.
        const qint64 unreadable = add_employee({
            {QStringLiteral("last_name"), QStringLiteral("Петров")},
            {QStringLiteral("first_name"), QStringLiteral("Пётр")},
            {QStringLiteral("legal_status"), QStringLiteral("Странное основание")},
            {QStringLiteral("status"), QStringLiteral("???")},
            {QStringLiteral("patent_number"), QStringLiteral("555")},
            {QStringLiteral("patent_expiry_date"), QStringLiteral("31.02.2024")},
            {QStringLiteral("passport_expiry_date"), QStringLiteral("нет")},
            {QStringLiteral("birth_date"), QStringLiteral("abc")},
            {QStringLiteral("passport_number"), QStringLiteral("1")},
            {QStringLiteral("citizenship"), QStringLiteral("Таджикистан")},
            {QStringLiteral("inn"), QStringLiteral("123")},
        });
        // The job names no employer and no location, and its hire date is a word. The notification
        // is still asked for, so a deadline has to be worked out from a date that cannot be read.
        add_employment(unreadable, {{QStringLiteral("status"), QStringLiteral("нет данных")},
                                    {QStringLiteral("hire_date"), QStringLiteral("вчера")},
                                    {QStringLiteral("need_hire_notification"), 1}});

        // An archived employee who otherwise looks busy, with an active job, a confirmed check and
        // pressing deadlines. A service that stopped leaving out inactive employees would change
        // its figures through these rows.
        const qint64 archived =
            add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Архивов")},
                                            {QStringLiteral("legal_status"), QStringLiteral("Патент")},
                                            {QStringLiteral("patent_number"), QStringLiteral("1")},
                                            {QStringLiteral("passport_expiry_date"), in_days(5)},
                                            {QStringLiteral("status"), QStringLiteral("Архив")}}));
        add_employment(archived,
                       {{QStringLiteral("employer_id"), alpha}, {QStringLiteral("status"), QStringLiteral("активно")}});
        // The empty details matter: the check has a status but no result code, so the outcome has
        // to be told from the status alone.
        add_check(archived, FIELD_INN, STATUS_CONFIRMED, {});
        add_deadline(archived, manual(in_days(-3), QStringLiteral("истек")));
        add_deadline(archived, generated(QStringLiteral("Паспорт"), QStringLiteral("passport_expiry_date"), in_days(5),
                                         QStringLiteral("активно"), QStringLiteral("критический")));

        // A second inactive status in another word than "Архив". This employee has no jobs, checks
        // or deadlines added, so just the employee's own fields can bring about a row or a
        // problem.
        add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Ушедший")},
                                        {QStringLiteral("status"), QStringLiteral("Неактивный")}}));

        // Patent and RKL checked 40 days ago, the patent expiring in 20 days.
        const qint64 stale = add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Старов")},
                                                             {QStringLiteral("legal_status"), QStringLiteral("Патент")},
                                                             {QStringLiteral("patent_number"), QStringLiteral("9")},
                                                             {QStringLiteral("patent_expiry_date"), in_days(20)},
                                                             {QStringLiteral("inn"), QStringLiteral("7707083893")},
                                                             {QStringLiteral("status"), QStringLiteral("Активен")}}));
        // The INN check is years older than the two that follow. Comparing them shows whether age
        // counts for this field in the same way as for the patent and the RKL.
        add_check(stale, FIELD_INN, STATUS_CONFIRMED, {{"result_code", QStringLiteral("inn_local_confirmed")}},
                  QStringLiteral("2020-01-01T10:00:00"));
        // The fixed time agrees with "40 days ago" when today is 2024-03-07: 4 days are left of
        // January, February 2024 has 29, and 7 of March make 40. The dates from in_days have to
        // count from that same day, or the check and the expiry date drift apart.
        add_check(stale, FIELD_PATENT_NUMBER, STATUS_CONFIRMED, {{"result_code", QStringLiteral("patent_valid")}},
                  QStringLiteral("2024-01-27T10:00:00"));
        add_check(stale, FIELD_RKL_CHECK, STATUS_NOT_FOUND, {{"result_code", QStringLiteral("rkl_not_found")}},
                  QStringLiteral("2024-01-27T10:00:00"));
        add_employment(stale, {{QStringLiteral("status"), QStringLiteral("прекращено")}});
        add_attachments(stale, 3, false);

        // On the register of controlled persons without evidence; INN not found.
        const qint64 found = add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Найденов")},
                                                             {QStringLiteral("legal_status"), QStringLiteral("ЕАЭС")},
                                                             {QStringLiteral("inn"), QStringLiteral("7736050003")},
                                                             {QStringLiteral("status"), QStringLiteral("active")}}));
        add_check(found, FIELD_INN, STATUS_NOT_FOUND, {});
        add_check(found, FIELD_RKL_CHECK, STATUS_CONFIRMED, {{"result_code", QStringLiteral("rkl_found")}});
        // The status is written with blanks around it and a capital letter, so the result depends
        // on whether the text is trimmed and its case ignored before it is compared.
        add_employment(found, {{QStringLiteral("employer_id"), beta},
                               {QStringLiteral("location_id"), shop},
                               {QStringLiteral("status"), QStringLiteral(" Активно ")},
                               {QStringLiteral("hire_date"), QStringLiteral("2023-02-01")}});
        // Three critical manual deadlines, at 3 and 4 days ahead and 8 days past. They carry the
        // same type, so the date and the status are what tells them apart.
        add_deadline(found, manual(in_days(3), QStringLiteral("активно"), QStringLiteral("критический")));
        add_deadline(found, manual(in_days(4), QStringLiteral("активно"), QStringLiteral("критический")));
        add_deadline(found, manual(in_days(-8), QStringLiteral("истек"), QStringLiteral("критический")));
        add_attachments(found, 1, true);

        // A reference INN check awaiting a recheck; a patent found invalid with evidence by id;
        // an RKL check with a blank workflow state; the patent expired five days ago.
        const qint64 info = add_employee(complete_employee({
            {QStringLiteral("last_name"), QStringLiteral("Справкин")},
            {QStringLiteral("legal_status"), QStringLiteral("Патент")},
            {QStringLiteral("patent_series"), QStringLiteral("88")},
            {QStringLiteral("patent_number"), QStringLiteral("777")},
            {QStringLiteral("patent_full"), QStringLiteral("  серия 88 | номер 777 выдан очень давно ")},
            {QStringLiteral("patent_expiry_date"), in_days(-5)},
            {QStringLiteral("inn"), QStringLiteral("500100732259")},
        }));
        // The recheck flag is a real boolean here. The employee for rechecks further down has it
        // as the text "true", so both forms are read.
        add_check(info, FIELD_INN, STATUS_INFO, {{"needs_recheck", true}});
        add_check(info, FIELD_PATENT_NUMBER, STATUS_CONFIRMED,
                  {{"result_code", QStringLiteral("patent_invalid")}, {"evidence_attachment_id", 5}});
        add_check(info, FIELD_RKL_CHECK, STATUS_INFO, {{"workflow_state", QStringLiteral("  ")}});
        // The type has blanks around it, while the field and the date match the employee's patent.
        // The result of regeneration shows whether this stored row is taken for the same deadline
        // or for another one.
        add_deadline(info, generated(QStringLiteral(" Патент "), QStringLiteral("patent_expiry_date"), in_days(-5),
                                     QStringLiteral("истек"), QStringLiteral("критический")));
        add_deadline(info, manual(in_days(-100), QStringLiteral("истек")));
        add_attachments(info, 1, false);

        // A patent not found, its deadline marked done; RKL not found with evidence.
        const qint64 missing =
            add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Ненайденов")},
                                            {QStringLiteral("legal_status"), QStringLiteral("Иное")},
                                            {QStringLiteral("patent_number"), QStringLiteral("321")},
                                            {QStringLiteral("patent_expiry_date"), in_days(-1)}}));
        add_check(missing, FIELD_PATENT_NUMBER, STATUS_NOT_FOUND,
                  {{"result_code", QStringLiteral("patent_not_found")}});
        // The evidence flag is a text instead of a boolean, and the file name has blanks at both
        // ends. Both have to be read from the details as they stand.
        add_check(missing, FIELD_RKL_CHECK, STATUS_NOT_FOUND,
                  {{"result_code", QStringLiteral("rkl_not_found")},
                   {"evidence_present", QStringLiteral("true")},
                   {"evidence_file_name", QStringLiteral(" rkl.pdf ")}});
        // The patent ran out yesterday, yet its deadline is marked as done. The expected values
        // record which of the two facts wins when the deadlines are made again.
        add_deadline(missing, generated(QStringLiteral("Патент"), QStringLiteral("patent_expiry_date"), in_days(-1),
                                        QStringLiteral("исполнено"), QStringLiteral("низкий")));

        // Checks made for values the employee no longer has, a field written twice, a field
        // outside the three.
        const qint64 changed =
            add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Сменов")},
                                            {QStringLiteral("legal_status"), QStringLiteral("Патент")},
                                            {QStringLiteral("patent_number"), QStringLiteral("10")},
                                            {QStringLiteral("inn"), QStringLiteral("7707083893")}}));
        add_check(changed, FIELD_INN, STATUS_CONFIRMED, {{"result_code", QStringLiteral("inn_local_confirmed")}});
        add_check(changed, FIELD_PATENT_NUMBER, STATUS_CONFIRMED, {{"result_code", QStringLiteral("patent_valid")}});
        add_check(changed, FIELD_RKL_CHECK, STATUS_CONFIRMED, {{"result_code", QStringLiteral("rkl_found")}});
        add_check(changed, QStringLiteral("unknown_field"), STATUS_CONFIRMED, {});
        // The change comes after the checks on purpose. They were made while the INN ended in 3
        // and the patent number was 10, and now the employee has an INN ending in 4 and the number
        // 11. Running the update first would leave the checks matching the current values.
        execute(QStringLiteral("UPDATE employees SET inn = '7707083894', patent_number = '11', passport_number = '2'"
                               " WHERE id = ?"),
                {changed});
        // Copies the RKL check into a second row that is also marked as current, so one field has
        // two current checks with different statuses. The details "[1]" are valid JSON but a list,
        // not the object that the other checks have.
        execute(
            QStringLiteral("INSERT INTO field_verifications (employee_id, field_name, field_value,"
                           " verification_status, verified_at, details_json, is_current)"
                           " SELECT employee_id, field_name, field_value, 'справочно', '2024-01-01T10:00:00', '[1]', 1"
                           " FROM field_verifications WHERE employee_id = ? AND field_name = 'rkl_check'"),
            {changed});
        // Writes the flags as a text and as the number 2 instead of 0 or 1. The copy above does
        // not list these two columns, so the update has to come after it for the copied row to get
        // the values as well.
        execute(
            QStringLiteral("UPDATE field_verifications SET is_live = 'true', is_assisted = 2 WHERE employee_id = ?"),
            {changed});

        // Manual deadlines of every status, attachments of the evidence types and no photo.
        const qint64 terms = add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Сроков")}}));
        // These deadlines pair statuses and dates that do not always agree: one is done before its
        // day, one is "completed" in English after it, and one is "Expired" with a date that
        // cannot be read. The last three lie 10, 40 and 15 days ahead, out of order, so that
        // sorting by date shows.
        add_deadline(terms, manual(in_days(-3), QStringLiteral("истек")));
        add_deadline(terms, manual(in_days(2), QStringLiteral("активно"), QStringLiteral("критический")));
        add_deadline(terms, manual(in_days(1), QStringLiteral("исполнено")));
        add_deadline(terms, manual(in_days(-4), QStringLiteral("completed")));
        add_deadline(terms, manual(QStringLiteral("нет"), QStringLiteral("Expired"), QStringLiteral("high")));
        add_deadline(terms, manual(in_days(10), QStringLiteral("активно"), QStringLiteral("средний")));
        add_deadline(terms, manual(in_days(40), QStringLiteral("активно"), QStringLiteral("низкий")));
        add_deadline(terms, manual(in_days(15), QStringLiteral("активно"), QStringLiteral("высокий")));
        // None of the three types is a photo, so the employee has attachments and still lacks a
        // photo. File name and path are the same for the three, which leaves the type as the one
        // thing that differs.
        for (const char *type : {"rkl_evidence", "patent", "patent_evidence"})
            AttachmentRepository().create({{QStringLiteral("employee_id"), terms},
                                           {QStringLiteral("attachment_type"), QString::fromLatin1(type)},
                                           {QStringLiteral("file_name"), QStringLiteral("e.pdf")},
                                           {QStringLiteral("file_path"), QStringLiteral("attachments/e.pdf")}});

        // Several employment records: two active with one hire date, one undated, and
        // notifications with readable and unreadable dates.
        const qint64 jobs = add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Двойнов")},
                                                            {QStringLiteral("legal_status"), QStringLiteral("РВП")},
                                                            {QStringLiteral("rvp_number"), QStringLiteral("12|345678")},
                                                            {QStringLiteral("patent_number"), QStringLiteral("55")},
                                                            {QStringLiteral("rvp_expiry_date"), in_days(300)},
                                                            {QStringLiteral("inn"), QStringLiteral("7707083893")}}));
        // This job and the next one are both active with the hire date 2023-05-01, so neither
        // field can decide which is the main one. The recorded row fixes the choice between alpha
        // and beta, and a change in the tie-break shows there.
        add_employment(jobs, {{QStringLiteral("employer_id"), alpha},
                              {QStringLiteral("location_id"), store},
                              {QStringLiteral("status"), QStringLiteral("активно")},
                              {QStringLiteral("hire_date"), QStringLiteral("2023-05-01")},
                              {QStringLiteral("need_hire_notification"), 1}});
        // The termination notification is asked for, but its date names a day that does not exist.
        // The job also has no location, unlike the one before it.
        add_employment(jobs, {{QStringLiteral("employer_id"), beta},
                              {QStringLiteral("status"), QStringLiteral("активно")},
                              {QStringLiteral("hire_date"), QStringLiteral("2023-05-01")},
                              {QStringLiteral("termination_date"), QStringLiteral("31.02.2024")},
                              {QStringLiteral("need_termination_notification"), 1}});
        // The flag is the text "0", which is not empty. Code that asked just whether the text is
        // present would take it for set and expect a hire notification.
        add_employment(jobs, {{QStringLiteral("status"), QStringLiteral("активно")},
                              {QStringLiteral("need_hire_notification"), QStringLiteral("0")}});

        // No status, no citizenship or birth date, a visa.
        add_employee({{QStringLiteral("last_name"), QStringLiteral("Безстатусов")},
                      {QStringLiteral("legal_status"), QStringLiteral("Виза")},
                      {QStringLiteral("passport_number"), QStringLiteral("77")},
                      {QStringLiteral("status"), QString()}});
        // The row is found by last name because the id was not kept, so no other employee may have
        // this name. An update by SQL also reaches the visa date, which the employee card does not
        // edit.
        execute(QStringLiteral("UPDATE employees SET visa_expiry_date = ? WHERE last_name = ?"),
                {in_days(31), QStringLiteral("Безстатусов")});

        // A legal basis written in capitals with blanks, a patent term without a number.
        add_employee({{QStringLiteral("last_name"), QStringLiteral("Заглавнов")},
                      {QStringLiteral("legal_status"), QStringLiteral(" ПАТЕНТ ")},
                      {QStringLiteral("patent_expiry_date"), in_days(100)},
                      {QStringLiteral("citizenship"), QStringLiteral("Киргизия")},
                      {QStringLiteral("birth_date"), QStringLiteral("1990-01-01")},
                      {QStringLiteral("passport_number"), QStringLiteral("5")}});

        // Checks awaiting a recheck, long ago and in other time zones; a label of the check's own.
        const qint64 recheck =
            add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Перепроверкин")},
                                            {QStringLiteral("legal_status"), QStringLiteral("Патент")},
                                            {QStringLiteral("patent_number"), QStringLiteral("4")},
                                            {QStringLiteral("patent_expiry_date"), in_days(45)}}));
        // The time carries an offset: 10:00 at +03:00 is 07:00 UTC. The next check ends in Z, so
        // the two cover both ways of writing a zone beside the times without one used elsewhere.
        add_check(recheck, FIELD_PATENT_NUMBER, STATUS_INFO,
                  {{"result_code", QStringLiteral("patent_unresolved")}, {"needs_recheck", QStringLiteral("true")}},
                  QStringLiteral("2023-12-01T10:00:00+03:00"));
        add_check(recheck, FIELD_RKL_CHECK, STATUS_NOT_FOUND,
                  {{"result_code", QStringLiteral("rkl_not_found")},
                   {"status_label_for_ui", QStringLiteral("Свой ярлык")},
                   {"evidence_attachment_id", 5}},
                  QStringLiteral("2024-01-01T10:00:00Z"));
        add_employment(recheck, {{QStringLiteral("employer_id"), alpha},
                                 {QStringLiteral("location_id"), store},
                                 {QStringLiteral("status"), QStringLiteral("активно")}});

        // Every employee date the deadlines come from.
        const qint64 dates =
            add_employee(complete_employee({{QStringLiteral("last_name"), QStringLiteral("Датов")},
                                            {QStringLiteral("passport_expiry_date"), in_days(10)},
                                            {QStringLiteral("migration_registration_expiry"), in_days(0)},
                                            {QStringLiteral("rvp_expiry_date"), in_days(7)},
                                            {QStringLiteral("vnzh_expiry_date"), in_days(8)}}));
        // The columns the card does not edit hold values of older data.
        execute(QStringLiteral("UPDATE employees SET visa_expiry_date = ?, medical_book_expiry = ?,"
                               " insurance_expiry_date = ? WHERE id = ?"),
                {in_days(-2), in_days(16), QStringLiteral("30.02.2024"), dates});

        // Settled employees: nothing to do, and only a photo missing.
        for (const bool photo : {true, false}) {
            // The two passes differ in the last name and in the photo argument of add_attachments,
            // and in nothing else. A difference between the two employees' results therefore comes
            // from the photo.
            const QString name = photo ? QStringLiteral("Чистов") : QStringLiteral("Безфотов");
            const qint64 id = add_employee(complete_employee({{QStringLiteral("last_name"), name},
                                                              {QStringLiteral("legal_status"), QStringLiteral("ВНЖ")},
                                                              {QStringLiteral("inn"), QStringLiteral("7707083893")}}));
            add_check(id, FIELD_INN, STATUS_CONFIRMED, {{"result_code", QStringLiteral("inn_local_confirmed")}});
            add_check(id, FIELD_RKL_CHECK, STATUS_NOT_FOUND,
                      {{"result_code", QStringLiteral("rkl_not_found")}, {"evidence_present", true}});
            add_attachments(id, 1, photo);
            add_employment(id, {{QStringLiteral("employer_id"), beta},
                                {QStringLiteral("location_id"), store},
                                {QStringLiteral("status"), QStringLiteral("активно")},
                                {QStringLiteral("hire_date"), QStringLiteral("2021-07-01")}});
        }

        // A deadline whose employee is gone, documents, a backup.
        DeadlineRepository().create(manual(in_days(-2), QStringLiteral("истек")));
        // Six documents dated 2024-03-01 to 2024-03-06, one a day. The newest, with i equal to 5,
        // belongs to the archived employee and the other five to the first one, so a list of
        // recent documents shows how inactive employees are treated. The day is a single digit in
        // the pattern, which limits the loop to nine passes.
        for (int i = 0; i < 6; ++i)
            execute(QStringLiteral("INSERT INTO generated_documents (document_type, employee_id, employer_id,"
                                   " generated_at, file_path) VALUES (?, ?, ?, ?, ?)"),
                    {QStringLiteral("Документ %1").arg(i), i == 5 ? archived : checked, alpha,
                     QStringLiteral("2024-03-0%1T10:00:00").arg(i + 1), QStringLiteral("doc%1.docx").arg(i)});
        // Gives the three jobs of this employee one fixed change time, later than the documents
        // above. A fixed time is needed wherever recent changes are shown, as the time of the run
        // could not equal a recorded one.
        execute(QStringLiteral("UPDATE employment_records SET updated_at = ? WHERE employee_id = ?"),
                {QStringLiteral("2024-03-08T00:00:00"), jobs});
        // The key may already have a row, so the statement replaces it instead of failing on a
        // second one.
        execute(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"),
                {QStringLiteral("backup_last_success_at"), QStringLiteral("2024-03-01T09:00:00")});
    }

    // Builds a deadline entered by hand. It is the absent source field that sets it apart from a
    // generated one; the type is "Паспорт" in both kinds, so the type cannot be used to tell them
    // apart. The employee is not part of the map and is supplied by the caller.
    static QVariantMap manual(const QString &date, const QString &status = QStringLiteral("активно"),
                              const QString &priority = QStringLiteral("низкий")) {
        return {{QStringLiteral("deadline_type"), QStringLiteral("Паспорт")},
                {QStringLiteral("expiration_date"), date},
                {QStringLiteral("status"), status},
                {QStringLiteral("priority"), priority}};
    }

    // Builds a deadline as if an earlier regeneration had stored it. The source field names the
    // employee column the date comes from, and the caller passes the date itself, so it has to
    // repeat the employee's value where a matching row is wanted.
    static QVariantMap generated(const QString &type, const QString &source_field, const QString &date,
                                 const QString &status, const QString &priority) {
        return {{QStringLiteral("deadline_type"), type},
                {QStringLiteral("source_field"), source_field},
                {QStringLiteral("expiration_date"), date},
                {QStringLiteral("status"), status},
                {QStringLiteral("priority"), priority}};
    }

    // Everything the services give for the register, in the order they are asked.
    QJsonObject outputs() const {
        // The order of the steps below is part of what was recorded. The plain reads come first,
        // because regeneration writes to the database. The method is const but leaves the stored
        // data changed, so a second call on the same database would start from other deadlines.
        const EmployeeRegistryService registry;
        const DashboardSnapshotService dashboard;
        const DeadlineService deadlines;
        QJsonObject result;

        const QList<RegistryRow> rows = registry.get_registry_rows();
        {
            // Read on a caller's connection, the rows are the same.
            SqliteConnection db = get_connection();
            // The copy gets each of the five repositories on the one open connection, and the
            // original service stays as it was for the later calls. A repository left out would go
            // on reading as before and this check would not cover it, so one added to the service
            // belongs here as well. The braces end the connection's life before anything is
            // written.
            EmployeeRegistryService bound = registry;
            bound.employee_repository = on_connection(registry.employee_repository, db);
            bound.employment_repository = on_connection(registry.employment_repository, db);
            bound.deadline_repository = on_connection(registry.deadline_repository, db);
            bound.attachment_repository = on_connection(registry.attachment_repository, db);
            bound.verification_repository = on_connection(registry.verification_repository, db);
            EXPECT_EQ(rows_json(bound.get_registry_rows()), rows_json(rows));
        }
        // The employee record was taken out of the JSON, so it is compared here with a fresh read
        // for each row. If the employee is not found, an empty record takes its place and the
        // comparison fails with the id in the message.
        for (const RegistryRow &row : rows)
            EXPECT_EQ(row.employee_record, EmployeeRepository().get_by_id(row.id).value_or(Record())) << row.id;
        // The rows a screen shows differ in the employee record alone, which holds the key
        // fields; their problem rows are the same.
        const QList<RegistryRow> shown = registry.get_shown_registry_rows();
        EXPECT_EQ(rows_json(shown), rows_json(rows));
        // The shorter length bounds the loop, so a missing row is reported by the comparison above
        // and does not lead to an index past the end of either list.
        for (qsizetype i = 0; i < std::min(shown.size(), rows.size()); ++i) {
            // The expected record is built from the full row with just the key fields. The
            // comparison is exact, so a shown row fails when it lacks a key field and also when it
            // carries a field beyond them.
            QVariantMap key_fields;
            for (const auto &key_field : EmployeeRegistryService::KEY_FIELD_LABELS)
                key_fields.insert(key_field.first, rows[i].employee_record.value(key_field.first));
            EXPECT_EQ(shown[i].employee_record, key_fields) << shown[i].id;
        }
        // Rows with the reduced employee record have to lead to the same problems as the full
        // ones. A problem rule that began to read an employee field outside KEY_FIELD_LABELS would
        // find it empty in the shown rows and could fail here.
        EXPECT_EQ(problems_json(registry.get_problem_rows(shown)), problems_json(registry.get_problem_rows(rows)));
        result.insert(QStringLiteral("rows"), rows_json(rows));
        // The operational employees' rows are the same rows, without the others.
        QJsonArray operational;
        // The full list is filtered by the service's own status rule, keeping its order, and then
        // compared with what the service returns when asked to leave the others out. The two have
        // to agree in content and in order.
        for (const QJsonValue &row : rows_json(rows)) {
            if (EmployeeRegistryService::is_operational_employee_status(
                    row.toObject().value(QStringLiteral("employee_status")).toString()))
                operational.append(row);
        }
        EXPECT_EQ(rows_json(registry.get_registry_rows(std::nullopt, false)), operational);
        result.insert(QStringLiteral("problem_rows"), problems_json(registry.get_problem_rows(rows)));
        // Here the service gets no rows and reads them itself, with inactive employees asked for.
        // The section before it was made from rows handed in, so the two sections cover both ways
        // of calling.
        result.insert(QStringLiteral("problem_rows_with_inactive"),
                      problems_json(registry.get_problem_rows(std::nullopt, true)));
        result.insert(QStringLiteral("filter_options"), options_json(registry.get_filter_options()));
        result.insert(QStringLiteral("dashboard"), dashboard_json(dashboard.get_dashboard_snapshot()));

        // Each employee's deadlines alone, one after another, then everyone's.
        QJsonArray counts;
        // Each call writes to the deadlines table and its return value is kept in the order of the
        // rows. A change for a single employee can therefore be found by its position in the list.
        for (const RegistryRow &row : rows)
            counts.append(deadlines.regenerate_for_employee(row.id));
        // No employee has the id 9999, so the last element records what the call returns for an
        // employee who does not exist.
        counts.append(deadlines.regenerate_for_employee(9999));
        result.insert(QStringLiteral("regenerated_one_by_one"), counts);
        result.insert(QStringLiteral("deadlines_after_one_by_one"), deadlines_json());
        // Sets the passport deadlines to done and low before the second run, so that it meets
        // stored rows that differ from what the first run left. Manual deadlines have no source
        // field and are not touched by this condition.
        execute(QStringLiteral("UPDATE deadlines SET status = 'исполнено', priority = 'низкий'"
                               " WHERE source_field = 'passport_expiry_date'"));
        // This employee was active while the deadlines were made one by one and is archived before
        // the run for everyone. The second run thus meets an inactive employee who already has
        // generated deadlines.
        execute(QStringLiteral("UPDATE employees SET status = 'Архив' WHERE last_name = 'Двойнов'"));
        result.insert(QStringLiteral("regenerated_all"), deadlines.regenerate_for_all());
        result.insert(QStringLiteral("deadlines_after_all"), deadlines_json());

        // The registry and the dashboard are read again after both runs, because their rows and
        // figures depend on the stored deadlines. Their differences from the first sections show
        // the effect of regeneration.
        result.insert(QStringLiteral("rows_after_regeneration"), rows_json(registry.get_registry_rows()));
        result.insert(QStringLiteral("dashboard_after_regeneration"),
                      dashboard_json(dashboard.get_dashboard_snapshot()));
        return result;
    }
};

// Compares the outputs as JSON values and not as text, so the line layout of the file has no
// influence on the result. The outputs are gathered before the mode is chosen, so the checks
// inside outputs() run while recording too.
TEST_F(RegistryEquivalenceTest, OutputsEqualTheRecordedOnes) {
    const QJsonObject actual = outputs();
    // It is enough that the variable exists: an empty value or 0 also starts a recording. The
    // variable has to be unset for a normal comparison.
    if (qEnvironmentVariableIsSet("KADRION_RECORD_EXPECTED")) {
        QFile file(kExpectedFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(written(actual));
        // The run ends as skipped, because nothing was compared with the file. Without this stop
        // the test would go on to read back what it had just written and would pass in any case.
        GTEST_SKIP() << "recorded " << kExpectedFile.toStdString();
    }
    QFile file(kExpectedFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << kExpectedFile.toStdString();
    const QJsonObject expected = QJsonDocument::fromJson(file.readAll()).object();
    // Text that cannot be parsed gives an empty object instead of an error. Stopping here reports
    // a damaged or empty file as such, where the loop below would simply have no section to visit.
    ASSERT_FALSE(expected.isEmpty());
    for (const QString &section : expected.keys()) {
        // Each section has a list of its own, so many differences in one section do not use up the
        // limit for the next. EXPECT lets the loop go on, and one run reports the sections
        // together.
        QStringList found;
        differences(section, actual.value(section), expected.value(section), found);
        EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
    }
    // The loop visits the sections of the file, so one that exists just in the new outputs would
    // go unnoticed there. Both key lists come sorted, which makes this a comparison of the names
    // alone.
    EXPECT_EQ(actual.keys(), expected.keys());
}
