/*
 * Fills the test database with one linked set of records before each test and keeps their ids in
 * protected members for derived tests to use. The base set-up runs first, then the employers, the
 * location, the employee and finally the two employments are inserted, because later records carry
 * the ids of earlier ones. The texts mix clean values with padded, blank and non-date ones, so
 * tests built on them also meet untidy input.
 */
#pragma once

// The people and firms of the document tests: an employee with two employment records (an
// older active one and a newer ended one), an employer without a short name whose signer
// stands in for the representative, and a location whose default employer is another firm.

#include "repositories/employer_repository.h"
#include "repositories/location_repository.h"
#include "services/registry_test_support.h"

#include <QVariantMap>

class DocumentDatabaseTest : public RegistryDatabaseTest {
protected:
    // All ids are 0 until SetUp assigns them. GoogleTest builds a new fixture object for each
    // test, so no id carries over from one test to the next.
    qint64 employee_id = 0;
    qint64 employer_id = 0;       // "ООО «Ромашка»", no short name
    qint64 other_employer_id = 0; // "Лютик", the location's default employer
    qint64 location_id = 0;
    qint64 active_employment_id = 0; // older, "активно", employer_id, location_id
    qint64 ended_employment_id = 0;  // newer, "прекращено", employer_id, no location

    // A derived fixture that overrides this must call it before using any id. The base call has to
    // stay first, since the inserts below follow from the set-up it does.
    void SetUp() override {
        RegistryDatabaseTest::SetUp();
        // The full name has a space at each end and the actual address is only spaces, while the
        // registration address is filled. A test can thus tell a blank value from a missing one
        // and see whether padding reaches its output.
        employer_id = EmployerRepository().create({
            {QStringLiteral("type"), QStringLiteral("ООО")},
            {QStringLiteral("short_name"), QString()},
            {QStringLiteral("full_name"), QStringLiteral(" ООО «Ромашка» ")},
            {QStringLiteral("inn"), QStringLiteral("7701234567")},
            {QStringLiteral("ogrn_or_ogrnip"), QStringLiteral("1027700000001")},
            {QStringLiteral("registration_address"), QStringLiteral("г. Москва, ул. Тверская, 1")},
            {QStringLiteral("actual_address"), QStringLiteral("  ")},
            {QStringLiteral("phone"), QStringLiteral("+7 495 000-00-00")},
            {QStringLiteral("okved"), QStringLiteral("56.10")},
            {QStringLiteral("signer_name"), QStringLiteral("Петров Пётр Петрович")},
            {QStringLiteral("signer_position"), QStringLiteral("Генеральный директор")},
            {QStringLiteral("signer_authority_basis"), QStringLiteral("Устав")},
            {QStringLiteral("status"), QStringLiteral("Активный")},
        });
        other_employer_id = EmployerRepository().create({
            {QStringLiteral("short_name"), QStringLiteral("Лютик")},
            {QStringLiteral("full_name"), QStringLiteral("ИП Лютиков Л. Л.")},
            {QStringLiteral("territorial_mvd_body_name"), QStringLiteral("ГУ МВД России по г. Москве")},
        });
        // The default employer here differs from the one in the active employment. A result naming
        // "Лютик" therefore came from the location, and one naming "Ромашка" from the employment.
        location_id = LocationRepository().create({
            {QStringLiteral("name"), QStringLiteral("Кафе на Ленина")},
            {QStringLiteral("address"), QStringLiteral("г. Москва, ул. Ленина, 5")},
            {QStringLiteral("default_employer_id"), other_employer_id},
        });
        // The patent parts disagree with the text passed as patent_full: composing them would
        // begin with "77 1234567890", so the output shows which source was used. The passport
        // expiry is text that is no date, and the middle name, rvp_full and residence address are
        // padded.
        employee_id = add_employee(complete_employee({
            {QStringLiteral("middle_name"), QStringLiteral(" Иванович ")},
            {QStringLiteral("legal_status"), QStringLiteral("Патент")},
            {QStringLiteral("passport_expiry_date"), QStringLiteral("не дата")},
            {QStringLiteral("passport_issued_by"), QStringLiteral("МВД Узбекистана")},
            {QStringLiteral("patent_series"), QStringLiteral("77")},
            {QStringLiteral("patent_number"), QStringLiteral("1234567890")},
            {QStringLiteral("patent_issue_date"), QStringLiteral("2024-01-10")},
            {QStringLiteral("patent_expiry_date"), QStringLiteral("2025-01-09")},
            {QStringLiteral("patent_issued_by"), QStringLiteral("ГУ МВД России по г. Москве")},
            {QStringLiteral("patent_full"), QStringLiteral("устаревшая строка")},
            {QStringLiteral("rvp_full"), QStringLiteral("  РВП 12 № 345  ")},
            {QStringLiteral("migration_city"), QStringLiteral("Москва")},
            {QStringLiteral("migration_street"), QStringLiteral("ул. Ленина")},
            {QStringLiteral("migration_house"), QStringLiteral("5")},
            {QStringLiteral("residence_address"), QStringLiteral(" г. Москва, ул. Мира, 2 ")},
            {QStringLiteral("inn"), QString()},
        }));
        // Inserted before the ended employment and hired a year earlier, so picking the latest row
        // or hire date gives a different record than picking by status.
        active_employment_id = add_employment(employee_id, {
            {QStringLiteral("employer_id"), employer_id},
            {QStringLiteral("location_id"), location_id},
            {QStringLiteral("position"), QStringLiteral("Повар")},
            {QStringLiteral("contract_type"), QStringLiteral("трудовой")},
            {QStringLiteral("hire_date"), QStringLiteral("2023-01-10")},
            {QStringLiteral("contract_date"), QStringLiteral("2023-01-09")},
            {QStringLiteral("contract_number"), QStringLiteral("ТД-7")},
            {QStringLiteral("salary"), 800.0},
            {QStringLiteral("status"), QStringLiteral("активно")},
        });
        // The salary is text with a decimal comma, whereas the active employment holds the number
        // 800.0, so both forms occur. No location_id is passed, which leaves this employment
        // without a workplace.
        ended_employment_id = add_employment(employee_id, {
            {QStringLiteral("employer_id"), employer_id},
            {QStringLiteral("position"), QStringLiteral("Официант")},
            {QStringLiteral("hire_date"), QStringLiteral("2024-01-15")},
            {QStringLiteral("termination_date"), QStringLiteral("2024-02-20")},
            {QStringLiteral("salary"), QStringLiteral("12,5")},
            {QStringLiteral("status"), QStringLiteral("прекращено")},
        });
    }
};
