#pragma once

#include "repositories/payout_item_repository.h"
#include "repositories/payout_register_repository.h"
#include "services/settlement_export_service.h"
#include "services/settlement_service.h"

#include <QString>
#include <QVariantMap>

// Counts and sums of one register's items; every field 0 without items.
using RegisterTotals = PayoutItemSummary;

// Payout registers: what one employer pays its workers for one period, built from the period
// settlement as a snapshot, with each item's payment and its status worked out from the
// amounts. A register and its items are written, and deleted, in one transaction.
class PayoutService {
public:
    static inline const QString REGISTER_STATUS_DRAFT = QStringLiteral("черновик");
    static inline const QString REGISTER_STATUS_CLOSED = QStringLiteral("закрыт");
    static inline const QString REGISTER_STATUS_ARCHIVE = QStringLiteral("архив");
    static inline const QString PAYMENT_STATUS_UNPAID = QStringLiteral("не выплачено");
    static inline const QString PAYMENT_STATUS_PARTIAL = QStringLiteral("частично");
    static inline const QString PAYMENT_STATUS_PAID = QStringLiteral("выплачено");
    static inline const QString PAYMENT_METHOD_CASH = QStringLiteral("наличные");
    static inline const QString PAYMENT_METHOD_TRANSFER = QStringLiteral("перевод");
    static inline const QString PAYMENT_METHOD_OTHER = QStringLiteral("иное");

    // "Ведомость выплат - <employer or Без работодателя> - <start_end, one of them, or без периода>".
    static QString build_register_title(const QString &employer_name, const QString &period_start,
                                        const QString &period_end);
    // A draft with one item per line of the employer's settlement for the period. A period
    // without lines raises InvalidArgumentError and writes nothing.
    qint64 create_register(qint64 employer_id, const QString &employer_name, const QString &period_start,
                           const QString &period_end, const QString &title = {}, const QString &comment = {}) const;
    void delete_register(qint64 register_id) const;
    // Writes the text as given; no transition is checked here.
    void set_register_status(qint64 register_id, const QString &status) const;

    // A copy with the amounts read and rounded (payable and paid never below 0), the unpaid
    // remainder and payment status worked out, method and comment trimmed, the date as given.
    QVariantMap prepare_item_data(const QVariantMap &item) const;
    // The changed fields laid over the stored item, prepared and written; nothing when the id
    // has no row.
    void update_payout_item(qint64 item_id, const QVariantMap &changes) const;
    // Paid in full; an empty date becomes today, an empty method "наличные".
    void mark_paid(qint64 item_id) const;
    static double calculate_remaining_unpaid(double payable, double paid);
    static QString resolve_payment_status(double payable, double paid);

    RegisterTotals get_register_totals(qint64 register_id) const;
    // export_type "summary", "unpaid", anything else the full register. A register that is
    // gone gives an empty table.
    ExportTable get_export_payload(qint64 register_id, const QString &export_type) const;

private:
    SettlementService m_settlement;
    PayoutRegisterRepository m_registers;
    PayoutItemRepository m_items;
};
