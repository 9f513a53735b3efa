/*
 * Fills an initialized database with synthetic rows through direct inserts, all in one
 * transaction. The employer and the location come first, because the employment rows refer to
 * their ids; the ids of an employee and of the employment then link the deadlines, while checks
 * and attachments hang on the employee alone. Expiry and hire dates are counted from today(), so
 * the mix of expired and coming terms does not depend on the day of the run. Callers run
 * initialize_database() before it, since the inserts need the tables.
 */
#pragma once

// The benchmark population: employees with an employment, their checks, generated
// deadlines and attachments, one employer, one location and 50 generated documents.

#include "database/connection.h"
#include "database/sqlite_db.h"
#include "repositories/field_verification_repository.h"
#include "services/field_verification_service.h"
#include "services/field_verification_service_constants.h"
#include "services/time_utils.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Negative counts give past dates: with today at 2024-03-07, -7 gives 2024-02-29. Text in this
// form sorts in date order.
inline QString fixture_date_in(int days) { return today().addDays(days).toString(QStringLiteral("yyyy-MM-dd")); }

// Each employee: an employment asking for the hire notification, 3 current checks made for
// the employee's present values, the 6 generated deadlines that regeneration expects (stored
// without reminders and comments, so the first regeneration rewrites every one) and
// 3 attachments (one a primary photo).
inline void fill_employee_fixture(int employees, QList<qint64> *employee_ids = nullptr) {
    // Taken once, so all rows of one fill carry the same creation, update and check time.
    const QString stamp = now_timestamp();
    // Kept apart from employee_ids, which may be null, because the generated documents at the end
    // need the ids in either case.
    QList<qint64> first_ids;
    SqliteConnection db = get_connection();
    // One transaction around all the inserts; outside one, SQLite would commit each statement
    // separately.
    SqliteTransaction tx(db);
    const qint64 employer =
        db.execute(QStringLiteral("INSERT INTO employers (short_name) VALUES (?)"), {QStringLiteral("ООО Ромашка")});
    const qint64 location =
        db.execute(QStringLiteral("INSERT INTO locations (name) VALUES (?)"), {QStringLiteral("Склад №1")});
    for (int i = 0; i < employees; ++i) {
        // This map feeds the insert, the check values and the deadline dates, so the three agree.
        // Days until expiry vary with i: passport 400 to 449, registration 20 to 49, patent -10 to
        // 49. For the patent, i = 0 expired ten days ago, i = 10 expires today and i = 59 in 49
        // days.
        const QVariantMap employee{
            {QStringLiteral("last_name"), QStringLiteral("Работник%1").arg(i)},
            {QStringLiteral("first_name"), QStringLiteral("Иван")},
            {QStringLiteral("middle_name"), QStringLiteral("Петрович")},
            {QStringLiteral("birth_date"), QStringLiteral("1990-01-31")},
            {QStringLiteral("citizenship"), QStringLiteral("Узбекистан")},
            {QStringLiteral("legal_status"), QStringLiteral("Патент")},
            {QStringLiteral("passport_series"), QStringLiteral("AA")},
            {QStringLiteral("passport_number"), QString::number(1000000 + i)},
            {QStringLiteral("passport_issue_date"), QStringLiteral("2020-05-01")},
            {QStringLiteral("passport_expiry_date"), fixture_date_in(400 + i % 50)},
            {QStringLiteral("migration_registration_expiry"), fixture_date_in(20 + i % 30)},
            {QStringLiteral("patent_series"), QStringLiteral("77")},
            {QStringLiteral("patent_number"), QString::number(2000000 + i)},
            {QStringLiteral("patent_expiry_date"), fixture_date_in(i % 60 - 10)},
            {QStringLiteral("visa_expiry_date"), fixture_date_in(90)},
            {QStringLiteral("insurance_expiry_date"), fixture_date_in(180)},
            {QStringLiteral("inn"), QStringLiteral("7707083893")},
            {QStringLiteral("status"), QStringLiteral("Активный")},
        };
        // The values are read in the order of this key list, so each value lands under its own
        // column; a field added to the map needs no change to the statement.
        QStringList columns = employee.keys();
        QVariantList values;
        for (const QString &column : columns)
            values.append(employee.value(column));
        const qint64 id =
            db.execute(QStringLiteral("INSERT INTO employees (") + columns.join(QStringLiteral(", ")) +
                           QStringLiteral(") VALUES (") + placeholders(int(columns.size())) + QStringLiteral(")"),
                       values);
        // Ids are appended in order of creation, and the caller's list is not cleared first.
        if (employee_ids)
            employee_ids->append(id);
        first_ids.append(id);

        // From today back to 19 days ago: i = 7 was hired a week ago, i = 20 again today.
        const QString hire_date = fixture_date_in(-(i % 20));
        const qint64 employment = db.execute(
            QStringLiteral("INSERT INTO employment_records (employee_id, employer_id, location_id, position, hire_date,"
                           " status, need_hire_notification, created_at, updated_at)"
                           " VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?)"),
            {id, employer, location, QStringLiteral("Грузчик"), hire_date, QStringLiteral("активно"), stamp, stamp});

        // Computed from the same map that was inserted, so the stored field_value matches the
        // employee's present data; a different value would make the check one of other data.
        const VerificationFieldValues check_values = build_field_values(employee);
        const QList<QPair<QString, QVariantMap>> checks{
            {FIELD_INN, {{"result_code", QStringLiteral("inn_local_confirmed")}}},
            {FIELD_PATENT_NUMBER, {{"result_code", QStringLiteral("patent_valid")}, {"evidence_present", true}}},
            {FIELD_RKL_CHECK, {{"result_code", QStringLiteral("rkl_not_found")}}},
        };
        // The three rows are inserted as current. The FIELD_RKL_CHECK row gets STATUS_NOT_FOUND,
        // in line with its result code, and the other two STATUS_CONFIRMED.
        for (const auto &[field, details] : checks)
            db.execute(QStringLiteral("INSERT INTO field_verifications (employee_id, field_name, field_value,"
                                      " verification_status, verification_source, verification_result_text,"
                                      " verified_at, details_json, is_current, created_at, updated_at)"
                                      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)"),
                       {id, field, check_values.value(field),
                        field == FIELD_RKL_CHECK ? STATUS_NOT_FOUND : STATUS_CONFIRMED, SOURCE_LOCAL,
                        QStringLiteral("Проверено"), stamp, FieldVerificationRepository::encode_details(details), stamp,
                        stamp});

        // Pairs of deadline type and employee column. The column name is stored as source_field
        // and is also the key that finds the date in the map, so it must be spelled as it is
        // there.
        const QList<QPair<QString, QString>> deadlines{
            {QStringLiteral("Паспорт"), QStringLiteral("passport_expiry_date")},
            {QStringLiteral("Виза"), QStringLiteral("visa_expiry_date")},
            {QStringLiteral("Миграционный учет"), QStringLiteral("migration_registration_expiry")},
            {QStringLiteral("Патент"), QStringLiteral("patent_expiry_date")},
            {QStringLiteral("Полис"), QStringLiteral("insurance_expiry_date")},
        };
        for (const auto &[type, source] : deadlines)
            db.execute(QStringLiteral("INSERT INTO deadlines (employee_id, employment_record_id, deadline_type,"
                                      " source_field, expiration_date, status, priority, created_at, updated_at)"
                                      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {id, employment, type, source, employee.value(source), QStringLiteral("активно"),
                        QStringLiteral("средний"), stamp, stamp});
        // Inserted apart from the other five because hire_date belongs to the employment and is no
        // key of the employee map, and because status and priority differ.
        db.execute(QStringLiteral("INSERT INTO deadlines (employee_id, employment_record_id, deadline_type,"
                                  " source_field, expiration_date, status, priority, created_at, updated_at)"
                                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {id, employment, QStringLiteral("Уведомление о приеме"), QStringLiteral("hire_date"), hire_date,
                    QStringLiteral("истек"), QStringLiteral("критический"), stamp, stamp});

        // Only rows are written; no file is created under file_path. The first of the three is the
        // photo and the only one marked primary.
        for (int n = 0; n < 3; ++n)
            db.execute(QStringLiteral("INSERT INTO attachments (employee_id, attachment_type, file_name,"
                                      " original_file_name, file_path, added_at, is_primary_photo)"
                                      " VALUES (?, ?, ?, ?, ?, ?, ?)"),
                       {id, n == 0 ? QStringLiteral("photo") : QStringLiteral("passport"),
                        QStringLiteral("f%1.jpg").arg(n), QStringLiteral("f.jpg"),
                        QStringLiteral("attachments/%1/f%2.jpg").arg(id).arg(n), stamp, n == 0 ? 1 : 0});
    }
    // The second bound covers small populations: 20 employees get 20 documents, and none get none.
    for (int i = 0; i < 50 && i < first_ids.size(); ++i)
        db.execute(QStringLiteral("INSERT INTO generated_documents (document_type, employee_id, employer_id,"
                                  " generated_at, file_path) VALUES (?, ?, ?, ?, ?)"),
                   {QStringLiteral("Трудовой договор"), first_ids[i], employer, stamp,
                    QStringLiteral("documents/%1.docx").arg(i)});
    // Nothing is kept before this point: an insert that throws skips the commit, so no partly
    // filled population is stored.
    tx.commit();
}

