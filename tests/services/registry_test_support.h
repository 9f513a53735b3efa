/*
 * Gives registry tests an initialised database in the sandbox and short ways to fill it. An
 * employee is added first, because its id is what employments, checks, attachments and deadlines
 * are stored under. The helpers are static and make a repository or open a connection on each
 * call, so the database is the state they share. Once the rows are built, row_of() finds one by
 * employee id, for tests that do not care about the order.
 */
#pragma once

// A fresh database with the clock pinned to 2024-03-07 10:00, and small helpers that
// put employees, their employment records, checks, attachments and deadlines into it.

#include "database/connection.h"
#include "database/init_db.h"
#include "repositories/attachment_repository.h"
#include "repositories/deadline_repository.h"
#include "repositories/employee_repository.h"
#include "repositories/employment_repository.h"
#include "repositories/field_verification_repository.h"
#include "services/employee_registry_service.h"
#include "services/field_verification_service_constants.h"
#include "services/time_utils.h"
#include "support/test_env.h"

#include <QDate>
#include <QDateTime>
#include <QVariantMap>
#include <gtest/gtest.h>

class RegistryDatabaseTest : public SandboxTest {
protected:
    // Static, so the clock lambda below can use it without capturing anything.
    static inline const QDate kToday = QDate(2024, 3, 7);

    void SetUp() override {
        SandboxTest::SetUp();
        // Pinned before the database is set up, so whatever initialisation takes from this clock
        // is fixed too.
        set_clock_for_tests([] { return QDateTime(kToday, QTime(10, 0, 0)); });
        initialize_database();
    }
    void TearDown() override {
        reset_clock();
        SandboxTest::TearDown();
    }

    // Negative numbers give past dates: in_days(-7) is "2024-02-29", as 2024 is a leap year, and
    // in_days(13) is "2024-03-20".
    static QString in_days(int days) { return kToday.addDays(days).toString(QStringLiteral("yyyy-MM-dd")); }

    // An employee whose key data and RKL data are complete, with data written over it.
    static QVariantMap complete_employee(const QVariantMap &data = {}) {
        QVariantMap employee{
            {QStringLiteral("last_name"), QStringLiteral("Иванов")},
            {QStringLiteral("first_name"), QStringLiteral("Иван")},
            {QStringLiteral("birth_date"), QStringLiteral("1990-01-31")},
            {QStringLiteral("citizenship"), QStringLiteral("Узбекистан")},
            {QStringLiteral("passport_series"), QStringLiteral("12")},
            {QStringLiteral("passport_number"), QStringLiteral("345678")},
            {QStringLiteral("passport_issue_date"), QStringLiteral("2020-05-01")},
            {QStringLiteral("status"), QStringLiteral("Активный")},
        };
        // insert() replaces the value of a key that is already there, so a test can change or
        // blank a default by passing its key. A default cannot be removed this way.
        for (auto it = data.constBegin(); it != data.constEnd(); ++it)
            employee.insert(it.key(), it.value());
        return employee;
    }

    static qint64 add_employee(const QVariantMap &data) { return EmployeeRepository().create(data); }

    static qint64 add_employer(const QString &short_name) {
        SqliteConnection db = get_connection();
        // What execute() returns for this INSERT is handed on as the id of the new row.
        return db.execute(QStringLiteral("INSERT INTO employers (short_name) VALUES (?)"), {short_name});
    }

    static qint64 add_location(const QString &name) {
        SqliteConnection db = get_connection();
        return db.execute(QStringLiteral("INSERT INTO locations (name) VALUES (?)"), {name});
    }

    static qint64 add_employment(qint64 employee_id, const QVariantMap &data) {
        QVariantMap record = data;
        // Inserted last, so the argument wins over an employee_id that data may already hold.
        record.insert(QStringLiteral("employee_id"), employee_id);
        return EmploymentRepository().create(record);
    }

    // A current check made for the employee's present value of the field.
    static void add_check(qint64 employee_id, const QString &field, const QString &status, const QVariantMap &details,
                          const QString &verified_at = QStringLiteral("2024-03-01T10:00:00")) {
        // The employee must already be stored, since the result is dereferenced at once. The
        // check's value is built from this stored data, so an employee edited afterwards has a
        // check made for an older value.
        const QVariantMap employee = *EmployeeRepository().get_by_id(employee_id);
        FieldVerificationRepository().replace_current(employee_id, field, build_field_values(employee).value(field),
                                                      status, SOURCE_LOCAL, QStringLiteral("Проверено"), verified_at,
                                                      false, false, QString(), details);
    }

    // Only the first attachment can be the photo: a count of 3 with a photo makes f0.jpg the
    // primary photo, while f1.jpg and f2.jpg are of type "other". A count of 0 adds nothing, even
    // when a photo is asked for. The loop stores records and writes no image files itself.
    static void add_attachments(qint64 employee_id, int count, bool with_photo) {
        for (int i = 0; i < count; ++i)
            AttachmentRepository().create({
                {QStringLiteral("employee_id"), employee_id},
                {QStringLiteral("attachment_type"),
                 i == 0 && with_photo ? QStringLiteral("photo") : QStringLiteral("other")},
                {QStringLiteral("file_name"), QStringLiteral("f%1.jpg").arg(i)},
                {QStringLiteral("file_path"), QStringLiteral("attachments/%1/f%2.jpg").arg(employee_id).arg(i)},
                {QStringLiteral("added_at"), QStringLiteral("2024-03-01T10:00:00")},
                {QStringLiteral("is_primary_photo"), i == 0 && with_photo ? 1 : 0},
            });
    }

    static qint64 add_deadline(qint64 employee_id, const QVariantMap &data) {
        QVariantMap row = data;
        // As with employments, the argument replaces an employee_id given in data.
        row.insert(QStringLiteral("employee_id"), employee_id);
        return DeadlineRepository().create(row);
    }

    static QVariant scalar(const QString &sql, const QVariantList &params = {}) {
        SqliteConnection db = get_connection();
        return db.scalar(sql, params);
    }

    static void execute(const QString &sql, const QVariantList &params = {}) {
        SqliteConnection db = get_connection();
        db.execute(sql, params);
    }
};

// The row of that employee; a test failure when there is none.
inline const RegistryRow &row_of(const QList<RegistryRow> &rows, qint64 id) {
    for (const RegistryRow &row : rows) {
        if (row.id == id)
            return row;
    }
    // The function returns a reference, so the fallback row has to outlive the call. ADD_FAILURE()
    // does not stop the test, which goes on with this empty row. A found row is valid only as long
    // as the caller's list is.
    static const RegistryRow none;
    ADD_FAILURE() << "no row for employee " << id;
    return none;
}
