#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// How the deadline control list explains a deadline row: whose it is, what it is about,
// how urgent it is and what to do next, and where it stands in the list.
namespace deadline_rows {

inline const QString DANGER_COLOR = QStringLiteral("#c62828");
inline const QString WARNING_COLOR = QStringLiteral("#b26a00");
inline const QString NEUTRAL_COLOR = QStringLiteral("#38598b");
inline const QString MUTED_COLOR = QStringLiteral("#5f6b7a");

inline const QString TYPE_PATENT = QStringLiteral("Патент");
inline const QString TYPE_PATENT_RECHECK = QStringLiteral("Повторная проверка патента");
inline const QString TYPE_RKL_RECHECK = QStringLiteral("Повторная проверка РКЛ");

// Trimmed and lower-cased; collapsed runs of white space to one blank, trimmed.
QString normalized(const QVariant &value);
QString collapsed(const QVariant &value);

bool is_migration_deadline(const QVariantMap &row);
bool is_patent_related(const QVariantMap &row);
bool is_rkl_related(const QVariantMap &row);
// Status "активно" with priority "критический" or "высокий".
bool is_urgent(const QVariantMap &row);
// The row's employee id when above 0.
qint64 employee_id_of(const QVariantMap &row);

// The value after "Последняя проверка:" in the collapsed comment, or empty.
QString last_check_value(const QString &collapsed_comment);

// The place of a row in the list's order (see comes_before).
struct OrderKey {
    int group = 3;
    int migration_rank = 1;
    int priority_rank = 4;
    QString date;
    QString name;
    qint64 id = 0;

    bool operator<(const OrderKey &other) const;
};
// A copy of the record with the keys the list shows added: location_name (from the
// location names by employment record id), is_migration_deadline, owner_label,
// urgency_label, tone_color, context_label, context_tooltip, next_action_label,
// next_action_tooltip and status_priority_label.
// Taken by value: a record moved in is extended in place.
// With key, its place in the order as well.
QVariantMap prepare(QVariantMap record, const QHash<qint64, QString> &location_names, bool patent_jump_available,
                    OrderKey *key = nullptr);

// The tooltip of the row's plain cells: name, owner, type and the context lines.
QString record_tooltip(const QVariantMap &prepared);

// The list's own order: expired first, then urgent active, other active, the rest; within
// those migration deadlines first, then by priority, date (none last), name and id.
OrderKey order_key(const QVariantMap &row);
bool comes_before(const QVariantMap &a, const QVariantMap &b);

} // namespace deadline_rows
