#pragma once

#include "repositories/base_repository.h"

#include <QStringList>

// The payout_registers table. A register's items are deleted by PayoutItemRepository.
class PayoutRegisterRepository : public BaseRepository {
public:
    static const QStringList FIELDS;

    // Filter keys: id, employer_id, status (equality), period_start (periods starting on or
    // after it), period_end (periods ending on or before it). Rows add employer_name and the
    // item aggregates employees_count, payable_total, paid_total and remaining_total (0
    // without items). Latest period start first, then newest first.
    RecordList get_all(const QVariantMap &filters = {}) const;
    // As get_all lists it.
    std::optional<Record> get_by_id(qint64 register_id) const;
    // The newest register of the employer with exactly that period (a NULL date as empty
    // text), with employer_name but without the aggregates.
    std::optional<Record> find_similar(qint64 employer_id, const QString &period_start,
                                       const QString &period_end) const;
    qint64 create(const QVariantMap &data) const;
    void update(qint64 register_id, const QVariantMap &data) const;
    void update_status(qint64 register_id, const QString &status) const;
    // The register row only.
    void delete_record(qint64 register_id) const;
};
