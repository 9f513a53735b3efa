#pragma once

#include "repositories/deadline_repository.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <iterator>
#include <memory>
#include <vector>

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

// The value after "Последняя проверка:" in the collapsed comment, or empty.
QString last_check_value(const QString &collapsed_comment);

enum class Tone : unsigned char { Danger, Warning, Neutral, Muted };
// The tone as hex text.
QString tone_color(Tone tone);

// A deadline as the list shows it: what the list shows and acts on, taken from its entry as
// read. The texts every row shows are kept, most of them shared with the rows alike; the
// tooltips, read only when the user points at a cell, and the shown date are made from the row
// on demand.
struct Row {
    qint64 id = 0;                   // the deadline id, 0 when absent
    qint64 employee_id = 0;          // above 0, else 0 (no employee)
    qint64 employment_record_id = 0; // above 0, else 0
    QString employee_full_name;
    QString employer_name;   // trimmed
    QString location_name;   // trimmed; empty without an employment record or its location
    QString deadline_type;   // as stored
    QString expiration_date; // as stored
    QString comment;         // collapsed
    // Normalized; of a running patent deadline, what its date gives today.
    QString status;
    QString priority;
    QString owner_label;
    QString urgency_label;
    QString context_label;
    QString next_action_label;
    Tone tone = Tone::Muted;
    bool operational = true; // of no employee, or of one whose status is in operation
    bool is_migration_deadline = false;
    bool patent_related = false;
    bool rkl_related = false;
    // Whether the jump to the patent workflow tab was available when the row was prepared.
    bool patent_jump_available = false;
};

// The place of a row in the list's order: expired first, then urgent active, other active,
// the rest; within those migration deadlines first, then by priority, date (none last),
// name and id.
struct OrderKey {
    int group = 3;
    int migration_rank = 1;
    int priority_rank = 4;
    QString date; // as stored, compared as text: dates written YYYY-MM-DD in their order
    QString name; // the employee's name in lower case
    qint64 id = 0;

    bool operator<(const OrderKey &other) const;
};

// The order of the keys: element i is the index of the key that comes i-th. The same order as
// sorting by OrderKey::operator<, with the dates and names ranked once among their distinct
// texts so that a long list is sorted by numbers.
std::vector<int> display_order(const std::vector<OrderKey> &keys);

// The prepared rows of one list, kept in the order they were read and shown in the list's
// order: element i is the row shown at place i (until put in order, the row read i-th).
// Putting the rows in order moves none of them. The rows are kept in blocks of a few thousand:
// a long list never asks for one large piece of memory, which the system would hand out
// afresh, page by page, at every refresh.
class RowList {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Row;
        using difference_type = qsizetype;
        using pointer = const Row *;
        using reference = const Row &;

        const_iterator(const RowList *list, qsizetype place) : m_list(list), m_place(place) {}
        const Row &operator*() const { return (*m_list)[m_place]; }
        const Row *operator->() const { return &(*m_list)[m_place]; }
        const_iterator &operator++() {
            ++m_place;
            return *this;
        }
        bool operator==(const const_iterator &other) const = default;

    private:
        const RowList *m_list;
        qsizetype m_place;
    };

    static constexpr qsizetype BLOCK_ROWS = 2048;

    // A new row at the end, as Row() makes it; the rows are shown as read until put in order.
    Row &append();
    void remove_last();
    // order: the index among the rows read of the row shown at each place, each index once
    // (display_order).
    void put_in_order(std::vector<int> order);

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const Row &operator[](qsizetype place) const {
        const qsizetype index = m_order.empty() ? place : m_order[size_t(place)];
        return m_blocks[size_t(index / BLOCK_ROWS)][size_t(index % BLOCK_ROWS)];
    }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    std::vector<std::vector<Row>> m_blocks;
    qsizetype m_size = 0;
    std::vector<int> m_order;
};

// Prepares the rows of one list. What rows alike share (what a type, status, priority and
// comment read as, the owner of an employment record, the name of an employee in lower case)
// is made once per list and shared by the rows.
class RowPreparer {
public:
    // Running patent deadlines are read against the day of today().
    explicit RowPreparer(bool patent_jump_available);
    ~RowPreparer();
    RowPreparer(const RowPreparer &) = delete;
    RowPreparer &operator=(const RowPreparer &) = delete;

    // The row of an entry, into row (whatever it held). With key, its place in the order as well.
    void prepare(const DeadlineListEntry &entry, Row &row, OrderKey *key = nullptr);
    Row prepare(const DeadlineListEntry &entry, OrderKey *key = nullptr);
    // The same from a record with the keys of DeadlineRepository::get_all and location_name.
    Row prepare(const QVariantMap &record, OrderKey *key = nullptr);

private:
    struct Caches;
    bool m_patent_jump_available;
    QDate m_today;
    std::unique_ptr<Caches> m_caches;
};

// A running "Патент" deadline due within 30 days today (by its date, or by its stored
// priority when the date cannot be read): a patent expiring soon.
bool is_patent_expiring_soon(const Row &row);

// The shown expiration date (DD.MM.YYYY, empty when it is no date).
QString date_text(const Row &row);
// The tooltips: of column "Срочность" (status / priority), of "Контекст", of "Что сделать",
// and the record tooltip of the plain cells (name, owner, type and the context lines).
QString status_priority_label(const Row &row);
QString context_tooltip(const Row &row);
QString next_action_tooltip(const Row &row);
QString record_tooltip(const Row &row);

// The order of records of the deadline list, as the rows prepared from them take it.
OrderKey order_key(const QVariantMap &record);
bool comes_before(const QVariantMap &a, const QVariantMap &b);

} // namespace deadline_rows

Q_DECLARE_TYPEINFO(deadline_rows::Row, Q_RELOCATABLE_TYPE);
