/*
 * Fills the fresh database of the base fixture with a small set of linked rows through the
 * repositories themselves and keeps their ids for the tests. The base SetUp has to run first,
 * since it initializes the database, and the referenced rows are created before the employment
 * that names them.
 */
#pragma once

#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
#include "repositories/employment_repository.h"
#include "repositories/location_repository.h"
#include "repositories/repository_fixture.h"

// Two workers, two employers, a location and an employment of the first worker.
class PayrollFixture : public RepositoryFixture {
protected:
    void SetUp() override {
        RepositoryFixture::SetUp();
        pin_clock(0);
        worker = EmployeeRepository().create({{"last_name", "Юсупов"}, {"middle_name", "Каримович"}});
        other_worker = EmployeeRepository().create({{"last_name", "Abdulloev"}, {"first_name", "Rustam"}});
        employer = EmployerRepository().create({{"short_name", "Альфа"}, {"full_name", "ООО Альфа"}});
        // The short name is NULL here, and it is this employer, not the first one, that the
        // employment below refers to.
        other_employer = EmployerRepository().create({{"short_name", kNull}, {"full_name", "ИП Бетов"}});
        location = LocationRepository().create({{"name", "Склад"}});
        employment = EmploymentRepository().create(
            {{"employee_id", worker}, {"employer_id", other_employer}, {"position", "Грузчик"}});
    }

    static QList<qint64> ids_of(const RecordList &rows) {
        QList<qint64> ids;
        for (const Record &r : rows)
            ids.append(r.value("id").toLongLong());
        return ids;
    }
    static QList<qint64> ids_of(const OptionList &options) {
        QList<qint64> ids;
        for (const OptionRecord &o : options)
            ids.append(o.id);
        return ids;
    }

    // Zero until SetUp has stored the created ids.
    qint64 worker = 0, other_worker = 0, employer = 0, other_employer = 0, location = 0, employment = 0;
};
