/*
 * Turns the settlement of a period into a stored payout register and keeps its items consistent
 * while payments are entered. Settlement lines are read once, at creation; later payments and
 * exports work from the stored items, so a later change in the settlement does not reach them.
 * Created and edited items pass through prepare_item_data, which works out the unpaid remainder
 * and the status from the two amounts and overwrites whatever the caller gave for them. Creating
 * and deleting a register run in a transaction, with the repositories put on its connection.
 */
#include "services/payout_service.h"

#include "errors.h"
#include "services/date_utils.h"
#include "services/money_utils.h"
#include "services/time_utils.h"

#include <algorithm>

namespace {

// Amounts in the export tables: an empty one as 0,00.
QString money_cell(const QVariant &value) { return format_money(read_money(value)); }

// An empty count, or text that is not a number, gives 0, since toLongLong returns 0 when it cannot
// convert.
QString count_cell(const QVariant &value) { return QString::number(value.toLongLong()); }

QString trimmed_text(const QVariantMap &record, const QString &key) {
    return record_text(record, key).trimmed();
}

// Start and end as DD.MM.YYYY joined by " - ", one of them alone, or "Не задан"; a stored
// date that cannot be read is shown as stored.
QString register_period_label(const Record &register_row) {
    QStringList parts;
    for (const char *key : {"period_start", "period_end"}) {
        const QString stored = record_text(register_row, QString::fromLatin1(key));
        if (stored.trimmed().isEmpty())
            continue;
        // An empty result means the date could not be read, and the stored text takes its place so
        // the period does not silently lose one end.
        const QString shown = format_date_for_ui(stored);
        parts.append(shown.isEmpty() ? stored : shown);
    }
    return parts.isEmpty() ? QStringLiteral("Не задан") : parts.join(QStringLiteral(" - "));
}

} // namespace

QString PayoutService::build_register_title(const QString &employer_name, const QString &period_start,
                                            const QString &period_end) {
    QString employer = employer_name.trimmed();
    if (employer.isEmpty())
        employer = QStringLiteral("Без работодателя");
    // Dates go in as given, without conversion to the display format: 2024-03-01 and 2024-03-31
    // give "2024-03-01_2024-03-31", and a start alone gives "2024-03-01" with no underscore.
    QStringList period;
    for (const QString &date : {period_start, period_end})
        if (!date.isEmpty())
            period.append(date);
    return QStringLiteral("Ведомость выплат - ") + employer + QStringLiteral(" - ") +
           (period.isEmpty() ? QStringLiteral("без периода") : period.join(u'_'));
}

qint64 PayoutService::create_register(qint64 employer_id, const QString &employer_name, const QString &period_start,
                                      const QString &period_end, const QString &title,
                                      const QString &comment) const {
    // The settlement is read before the transaction opens, so an empty period is refused while
    // nothing has been written yet.
    const QList<SettlementRow> lines = m_settlement.get_period_report(
        {{QStringLiteral("employer_id"), employer_id},
         {QStringLiteral("date_from"), period_start},
         {QStringLiteral("date_to"), period_end}});
    if (lines.isEmpty())
        throw InvalidArgumentError(QStringLiteral("За выбранный период нет данных для формирования ведомости."));
    const QString shown_title = title.trimmed().isEmpty()
                                    ? build_register_title(employer_name, period_start, period_end)
                                    : title.trimmed();
    // The register with every item, or nothing: a register that misses workers would be paid from.
    return in_transaction([&](SqliteConnection &db) {
        // The register comes first because its new id goes into the items. on_connection puts the
        // repository on db, so this write shares one transaction with the items below.
        const qint64 register_id = on_connection(m_registers, db)
                                       .create({{QStringLiteral("employer_id"), employer_id},
                                                {QStringLiteral("period_start"), period_start},
                                                {QStringLiteral("period_end"), period_end},
                                                {QStringLiteral("register_title"), shown_title},
                                                {QStringLiteral("status"), REGISTER_STATUS_DRAFT},
                                                {QStringLiteral("comment"), comment.trimmed()}});
        const PayoutItemRepository items = on_connection(m_items, db);
        // A worker whose deductions exceed the accruals can have a negative to_pay; it is stored
        // as 0. With to_pay at -500 the item gets payable 0, remainder 0 and, by
        // resolve_payment_status, the status "выплачено", so it does not appear in the unpaid
        // export.
        for (const SettlementRow &line : lines)
            items.create(prepare_item_data({
                {QStringLiteral("payout_register_id"), register_id},
                {QStringLiteral("employee_id"), line.employee_id},
                {QStringLiteral("employment_record_id"), QVariant()},
                {QStringLiteral("accrued_total"), line.total_accrued},
                {QStringLiteral("deductions_total"), line.total_deducted},
                {QStringLiteral("debt_balance_snapshot"), line.remaining_debt},
                {QStringLiteral("payable_amount"), std::max(line.to_pay, 0.0)},
                {QStringLiteral("paid_amount"), 0.0},
                {QStringLiteral("payment_date"), QString()},
                {QStringLiteral("payment_method"), QString()},
                {QStringLiteral("comment"), QString()},
            }));
        return register_id;
    });
}

void PayoutService::delete_register(qint64 register_id) const {
    // Items and register together: apart, a failure would leave an empty register behind.
    in_transaction([&](SqliteConnection &db) {
        on_connection(m_items, db).delete_by_register(register_id);
        on_connection(m_registers, db).delete_record(register_id);
    });
}

void PayoutService::set_register_status(qint64 register_id, const QString &status) const {
    m_registers.update_status(register_id, status);
}

// Rounding happens before the comparison with 0, so binary noise in the difference is gone first.
// Payable 1000 and paid 400 leave 600; paid 1200 leaves 0, not -200.
double PayoutService::calculate_remaining_unpaid(double payable, double paid) {
    return std::max(round_money(payable - paid), 0.0);
}

// Payable is tested first: with nothing to pay, an item with paid 0 counts as paid rather than
// unpaid. For a payable of 1000, paid 0 gives unpaid, 400 partial, and 1000 or 1200 paid.
QString PayoutService::resolve_payment_status(double payable, double paid) {
    if (payable <= 0)
        return PAYMENT_STATUS_PAID;
    if (paid <= 0)
        return PAYMENT_STATUS_UNPAID;
    // The doubles are compared exactly. prepare_item_data rounds both amounts the same way
    // beforehand, so equal sums meet as equal; unrounded values could turn a full payment into a
    // partial one.
    return paid >= payable ? PAYMENT_STATUS_PAID : PAYMENT_STATUS_PARTIAL;
}

QVariantMap PayoutService::prepare_item_data(const QVariantMap &item) const {
    // Starts from a copy so that keys not touched below, such as employee_id and
    // payout_register_id, pass through unchanged.
    QVariantMap prepared = item;
    for (const char *key : {"accrued_total", "deductions_total", "debt_balance_snapshot"}) {
        const QString field = QString::fromLatin1(key);
        prepared.insert(field, round_money(read_money(item.value(field))));
    }
    // Negative input becomes 0 before rounding. The rounded pair feeds both derived fields, so the
    // stored amounts, remainder and status agree with one another.
    const double payable = round_money(std::max(read_money(item.value(QStringLiteral("payable_amount"))), 0.0));
    const double paid = round_money(std::max(read_money(item.value(QStringLiteral("paid_amount"))), 0.0));
    prepared.insert(QStringLiteral("payable_amount"), payable);
    prepared.insert(QStringLiteral("paid_amount"), paid);
    prepared.insert(QStringLiteral("remaining_unpaid_amount"), calculate_remaining_unpaid(payable, paid));
    prepared.insert(QStringLiteral("payment_status"), resolve_payment_status(payable, paid));
    prepared.insert(QStringLiteral("payment_method"), trimmed_text(item, QStringLiteral("payment_method")));
    prepared.insert(QStringLiteral("comment"), trimmed_text(item, QStringLiteral("comment")));
    prepared.insert(QStringLiteral("payment_date"), record_text(item, QStringLiteral("payment_date")));
    return prepared;
}

void PayoutService::update_payout_item(qint64 item_id, const QVariantMap &changes) const {
    const auto stored = m_items.get_by_id(item_id);
    if (!stored)
        return;
    // The stored row is the base because the derived fields need both amounts. With 1000 stored as
    // payable and only paid_amount 400 in changes, the merge yields remainder 600 and status
    // "частично"; preparing the changes alone would read the payable amount as 0 and call the item
    // paid.
    QVariantMap merged = *stored;
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    m_items.update(item_id, prepare_item_data(merged));
}

void PayoutService::mark_paid(qint64 item_id) const {
    const auto stored = m_items.get_by_id(item_id);
    if (!stored)
        return;
    // Paid is set to the stored payable amount, which makes update_payout_item derive remainder 0
    // and the paid status; neither is set here. An item payable at 0 ends the same way.
    QVariantMap changes{{QStringLiteral("paid_amount"), stored->value(QStringLiteral("payable_amount"))}};
    // A date already entered is kept, so marking an item paid again does not move its payment
    // date.
    if (trimmed_text(*stored, QStringLiteral("payment_date")).isEmpty())
        changes.insert(QStringLiteral("payment_date"), today().toString(QStringLiteral("yyyy-MM-dd")));
    if (trimmed_text(*stored, QStringLiteral("payment_method")).isEmpty())
        changes.insert(QStringLiteral("payment_method"), PAYMENT_METHOD_CASH);
    update_payout_item(item_id, changes);
}

RegisterTotals PayoutService::get_register_totals(qint64 register_id) const { return m_items.get_summary(register_id); }

ExportTable PayoutService::get_export_payload(qint64 register_id, const QString &export_type) const {
    const auto register_row = m_registers.get_by_id(register_id);
    if (!register_row)
        return {};
    const QString employer = record_text(*register_row, QStringLiteral("employer_name"));
    const RecordList items = m_items.get_all({{QStringLiteral("payout_register_id"), register_id}});
    const auto text = [](const Record &r, const char *key) { return record_text(r, QString::fromLatin1(key)); };
    const auto money = [](const Record &r, const char *key) { return money_cell(r.value(QString::fromLatin1(key))); };
    const auto date = [](const Record &r, const char *key) { return format_date_for_ui(r.value(QString::fromLatin1(key))); };

    ExportTable table;
    if (export_type == QStringLiteral("summary")) {
        const RegisterTotals totals = get_register_totals(register_id);
        table.headers = {QStringLiteral("Показатель"), QStringLiteral("Значение")};
        table.rows = {
            {QStringLiteral("Работодатель"), employer},
            {QStringLiteral("Период"), register_period_label(*register_row)},
            {QStringLiteral("Сотрудников всего"), count_cell(totals.employees_count)},
            {QStringLiteral("К выплате всего"), format_money(totals.payable_total)},
            {QStringLiteral("Выплачено всего"), format_money(totals.paid_total)},
            {QStringLiteral("Не выплачено"), count_cell(totals.unpaid_count)},
            {QStringLiteral("Частично выплачено"), count_cell(totals.partial_count)},
            {QStringLiteral("Остаток невыплаченного"), format_money(totals.remaining_unpaid_total)},
        };
    } else if (export_type == QStringLiteral("unpaid")) {
        // Headers and row cells are matched by position alone, so a column added, moved or removed
        // here needs the same change in the row below.
        table.headers = {QStringLiteral("Работник"),      QStringLiteral("Работодатель"),
                         QStringLiteral("К выплате"),     QStringLiteral("Выплачено"),
                         QStringLiteral("Остаток невыплаченного"), QStringLiteral("Статус"),
                         QStringLiteral("Дата выплаты"),  QStringLiteral("Способ выплаты"),
                         QStringLiteral("Комментарий")};
        for (const Record &item : items) {
            // Partly paid items stay in, and so does an item whose status is empty or unfamiliar.
            // The stored text is lowered because PAYMENT_STATUS_PAID is in lower case.
            if (trimmed_text(item, QStringLiteral("payment_status")).toLower() == PAYMENT_STATUS_PAID)
                continue;
            table.rows.append({text(item, "employee_full_name"), employer, money(item, "payable_amount"),
                               money(item, "paid_amount"), money(item, "remaining_unpaid_amount"),
                               text(item, "payment_status"), date(item, "payment_date"), text(item, "payment_method"),
                               text(item, "comment")});
        }
    } else {
        // The employer has no column here, and the debt column shows the balance stored in the
        // item, not the debt on the day of the export.
        table.headers = {QStringLiteral("Работник"),     QStringLiteral("Начислено"),
                         QStringLiteral("Удержано"),     QStringLiteral("К выплате"),
                         QStringLiteral("Выплачено"),    QStringLiteral("Остаток невыплаченного"),
                         QStringLiteral("Статус выплаты"), QStringLiteral("Дата выплаты"),
                         QStringLiteral("Способ выплаты"), QStringLiteral("Остаток долга"),
                         QStringLiteral("Комментарий")};
        for (const Record &item : items)
            table.rows.append({text(item, "employee_full_name"), money(item, "accrued_total"),
                               money(item, "deductions_total"), money(item, "payable_amount"),
                               money(item, "paid_amount"), money(item, "remaining_unpaid_amount"),
                               text(item, "payment_status"), date(item, "payment_date"), text(item, "payment_method"),
                               money(item, "debt_balance_snapshot"), text(item, "comment")});
    }
    return table;
}
