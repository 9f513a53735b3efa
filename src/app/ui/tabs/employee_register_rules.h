#pragma once

#include "services/employee_registry_service.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

// What the employees tab draws of the registry and problem rows, kept apart from the
// widgets: the two orders, the cell texts, tips and colours, the counters and the quick
// filter. Names are compared lower-cased by code point (Latin before Cyrillic, "ё" after "я").
namespace employee_register {

inline const QString NO_DATES = QStringLiteral("Нет дат");
inline const QString GREY = QStringLiteral("#6b7280");

// The importance order of the register: true when a stands before b.
bool importance_less(const RegistryRow &a, const RegistryRow &b);
// The urgency order of the problem view.
bool urgency_less(const ProblemRow &a, const ProblemRow &b);
// 0 critical, 1 attention, 2 gap, 3 otherwise (the problem view's groups).
int urgency_group(const ProblemRow &row);

// What the two orders compare, worked out once per row: ranks (lower first), then the
// lower-cased full name, the lower-cased employer name and the id.
struct OrderKey {
    std::array<int, 12> ranks{};
    QString name;
    QString employer;
    qint64 id = 0;
    bool operator<(const OrderKey &other) const;
};
OrderKey importance_key(const RegistryRow &row);
OrderKey urgency_key(const ProblemRow &row);

// 0, 1, ..., count - 1.
QList<qsizetype> all_positions(qsizetype count);

// Copies of the rows at the positions given, in that order.
template <typename Row>
QList<Row> rows_at(const QList<Row> &rows, const QList<qsizetype> &positions) {
    QList<Row> picked;
    picked.reserve(positions.size());
    for (const qsizetype position : positions)
        picked.append(rows.at(position));
    return picked;
}

// Positions into rows put in an order by the keys of their rows, each key made once; the
// rows themselves are neither copied nor moved.
template <typename Row>
QList<qsizetype> ordered_positions(const QList<Row> &rows, const QList<qsizetype> &positions,
                                   OrderKey (*key_of)(const Row &)) {
    std::vector<OrderKey> keys;
    keys.reserve(size_t(positions.size()));
    for (const qsizetype position : positions)
        keys.push_back(key_of(rows.at(position)));
    QList<qsizetype> order = all_positions(positions.size());
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) { return keys[size_t(a)] < keys[size_t(b)]; });
    return rows_at(positions, order);
}

// Rows put in an order by their keys, each key made once.
template <typename Row>
QList<Row> sorted_by(const QList<Row> &rows, OrderKey (*key_of)(const Row &)) {
    return rows_at(rows, ordered_positions(rows, all_positions(rows.size()), key_of));
}

// The text of the column "Последняя проверка": "ИНН · 01.02.2025", the date alone, or "Нет дат".
QString last_check_text(const RegistryRow &row);
QString overview_tip(const RegistryRow &row);
QString patent_term_tip(const RegistryRow &row);
// The text colour of a register cell: grey for the muted texts, else the tone's colour,
// else "" (the default colour).
QString register_cell_color(const QString &text, const QString &tone);
// "#2e7d32", "#ef6c00", "#c62828" for success, warning and danger; "" for anything else.
QString tone_color(const QString &tone);

// Whether a row stays under the quick filter's item (an unknown text keeps every row).
bool matches_preset(const RegistryRow &row, const QString &preset);

struct Counter {
    QString title;
    QString tone; // "" for the default palette
    int value = 0;
};
// The six counters of "Сводка реестра" over the rows the filters left (those at the
// positions given, or all).
QList<Counter> counters(const QList<RegistryRow> &rows, const QList<qsizetype> &positions);
QList<Counter> counters(const QList<RegistryRow> &rows);

// The filter lists' choices made from rows already built, as the registry service makes
// them from a build of its own: employers and locations that occur, by lower-cased name;
// distinct non-empty statuses and legal bases in plain text order.
RegistryFilterOptions filter_options(const QList<RegistryRow> &rows);

// The cells of the problem view.
struct ProblemCells {
    QString owner_text;
    QString owner_tip;
    QString type_label;
    QString reason_text;
    QString reason_tip;
    QString urgency_label;
    QString urgency_tip;
    QString context_text;
    QString context_tip;
    QString display_tone;
    QString context_tone;
};
ProblemCells problem_cells(const ProblemRow &row);

} // namespace employee_register
