#pragma once

#include "repositories/base_repository.h"

#include <QStringList>

// Counts and sums over one register's items.
struct PayoutItemSummary {
    qint64 employees_count = 0;
    double payable_total = 0.0;
    double paid_total = 0.0;
    double remaining_unpaid_total = 0.0;
    qint64 unpaid_count = 0;
    qint64 partial_count = 0;
    qint64 paid_count = 0;

    QVariantMap to_record() const;
};

inline const QString PAYMENT_STATUS_UNPAID = QStringLiteral("не выплачено");
inline const QString PAYMENT_STATUS_PARTIAL = QStringLiteral("частично");
inline const QString PAYMENT_STATUS_PAID = QStringLiteral("выплачено");

// The payout_items table: the lines of a payout register.
class PayoutItemRepository : public BaseRepository {
public:
    static const QStringList FIELDS;

    // Filter keys: id, payout_register_id, employee_id, payment_status (equality). Rows add
    // employee_full_name, employer_name (of the register's employer) and employment_position.
    // By employee name (case-insensitive for Latin letters), then newest first.
    RecordList get_all(const QVariantMap &filters = {}) const;
    // As get_all lists it.
    std::optional<Record> get_by_id(qint64 item_id) const;
    qint64 create(const QVariantMap &data) const;
    void update(qint64 item_id, const QVariantMap &data) const;
    void delete_by_register(qint64 register_id) const;
    PayoutItemSummary get_summary(qint64 register_id) const;
};
