#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>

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

// A deadline as the list shows it: its record as read, with what the list shows and acts on
// taken from it. The texts every row shows are kept; the tooltips, read only when the user
// points at a cell, and the shown date are made from the row on demand.
struct Row {
    QVariantMap record;
    qint64 id = 0;                   // the deadline id, 0 when absent
    qint64 employee_id = 0;          // above 0, else 0 (no employee)
    qint64 employment_record_id = 0; // above 0, else 0
    bool operational = true;         // of no employee, or of one whose status is in operation
    QString employee_full_name;
    QString employer_name;   // trimmed
    QString location_name;   // trimmed; empty without an employment record or its location
    QString deadline_type;   // as stored
    QVariant expiration_date; // as stored
    // Normalized; of a running patent deadline, what its date gives today.
    QString status;
    QString priority;
    QString owner_label;
    QString urgency_label;
    QString context_label;
    QString next_action_label;
    Tone tone = Tone::Muted;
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
    QString date;
    QString name;
    qint64 id = 0;
    // The date as the number YYYYMMDD when it is written as YYYY-MM-DD, else -1: two such
    // dates compare as their texts do, without reading the texts.
    qint64 date_number = -1;

    bool operator<(const OrderKey &other) const;
};

// Prepares the rows of one list. Each record is read in one pass and kept in its row, so
// that the row shares its texts instead of copying them; texts that many rows share (what a
// deadline type reads as, the owner of an employment record) are made once per list.
class RowPreparer {
public:
    // Running patent deadlines are read against the day of today().
    explicit RowPreparer(bool patent_jump_available);

    // The row of a record, its owner the employer alone until add_location. With key, its
    // place in the order as well.
    Row prepare(QVariantMap record, OrderKey *key = nullptr);
    // The location of the row's employment record from the location names by employment
    // record id, and the owner with it.
    void add_location(Row &row, const QHash<qint64, QString> &location_names);

    // A key of the records read: its text, and the field it holds (-1: none read).
    struct KeySlot {
        const QChar *key;
        qsizetype size;
        int field;
    };

private:
    struct TypeTexts {
        QString normalized;
        QString context; // "Контроль срока: " and the normalized type
        bool patent_deadline = false;
    };
    struct Owner {
        QString employer;
        QString location;
        QString label;
    };
    const TypeTexts &type_texts(const QString &type);
    bool operational(const QVariant &employee_status);

    bool m_patent_jump_available;
    QDate m_today;
    QHash<QString, TypeTexts> m_types; // by the type as stored
    QHash<QString, bool> m_operational; // by the employee status as stored
    QHash<qint64, Owner> m_owners;     // by employment record id
    std::vector<KeySlot> m_layout;     // the keys of the record read last, in order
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
