/*
 * Turns an employee record into one-line Russian texts for identity documents and addresses, and
 * supplies the initial settings of the card's fields. The compose functions collect non-empty
 * parts in a fixed order and join them with a comma and a blank, so a missing value leaves no
 * stray label or separator. Keys are formed from a prefix such as "patent" plus a suffix, which
 * ties the texts to the record's key names. The settings come from a table of seed rows, with a
 * computed default for fields outside it.
 */
#include "services/employee_helpers.h"

using namespace Qt::StringLiterals;

namespace {

QString field_text(const QVariantMap &record, const QString &key) {
    const QVariant value = record.value(key);
    if (!value.isValid() || value.isNull())
        return QString();
    return value.toString().trimmed();
}

QString value_text(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return QString();
    return value.toString().trimmed();
}

// Accepts a real bool or a stored form of one: the integer 1 becomes "1", and "Yes" or "ДА" match
// after lowercasing. Anything else, including 2, an empty text or a missing key, counts as false.
bool field_flag(const QVariantMap &record, const QString &key) {
    const QVariant value = record.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value_text(value).toLower();
    return text == u"1"_s || text == u"yes"_s || text == u"true"_s || text == u"да"_s;
}

// The label goes in only together with a value. Labels carry their own trailing blank, since
// nothing is put between the two.
void add_labelled(QStringList &parts, const QString &label, const QString &value) {
    if (!value.isEmpty())
        parts << label + value;
}

// Series and number joined by one blank; either may be missing.
void add_number(QStringList &parts, const QVariantMap &record, const QString &prefix) {
    // Series "AB" and number "123" become the single part "AB 123"; with the series missing the
    // part is just "123". Joining here keeps the comma separator from splitting them.
    QStringList number;
    for (const QString &key : {prefix + u"_series"_s, prefix + u"_number"_s}) {
        const QString text = field_text(record, key);
        if (!text.isEmpty())
            number << text;
    }
    if (!number.isEmpty())
        parts << number.join(u' ');
}

// The number, issue, validity and issuer parts that the four document texts share.
QStringList document_parts(const QVariantMap &record, const QString &prefix, bool indefinite = false) {
    QStringList parts;
    add_number(parts, record, prefix);
    add_labelled(parts, u"выдан "_s, field_text(record, prefix + u"_issue_date"_s));
    // An indefinite document ignores any expiry date still in the record, so the text never shows
    // both.
    if (indefinite)
        parts << u"бессрочно"_s;
    else
        add_labelled(parts, u"действует до "_s, field_text(record, prefix + u"_expiry_date"_s));
    add_labelled(parts, u"кем выдан: "_s, field_text(record, prefix + u"_issued_by"_s));
    return parts;
}

constexpr QStringView kPartSeparator = u", ";

}  // namespace

namespace employee_helpers_detail {

// Called from the initializer of EMPLOYEE_FIELD_SETTINGS_SEED, before main. The table holds only
// literals and integers, so it doesn't depend on other globals being constructed first.
QList<QVariantMap> build_field_settings_seed() {
    struct Row {
        const char *field_name;
        int display_order;
        int is_read_only;
        int is_computed;
    };
    // Rows stand in ascending display_order, mostly in steps of ten; patent_full takes 45 to sit
    // between patent_number and the migration address. Computed fields are also read-only, as
    // their values are composed rather than typed.
    static const Row rows[] = {
        {"passport_series", 10, 0, 0},
        {"passport_number", 20, 0, 0},
        {"patent_series", 30, 0, 0},
        {"patent_number", 40, 0, 0},
        {"patent_full", 45, 1, 1},
        {"migration_region", 50, 0, 0},
        {"migration_city", 60, 0, 0},
        {"migration_street", 70, 0, 0},
        {"migration_house", 80, 0, 0},
        {"migration_apartment", 90, 0, 0},
        {"migration_address_full", 100, 1, 1},
        {"residence_region", 110, 0, 0},
        {"residence_city", 120, 0, 0},
        {"residence_street", 130, 0, 0},
        {"residence_house", 140, 0, 0},
        {"residence_apartment", 150, 0, 0},
        {"residence_address_full", 160, 1, 1},
        {"rvp_full", 170, 1, 1},
        {"vnzh_full", 180, 1, 1},
    };
    QList<QVariantMap> seed;
    for (const Row &row : rows) {
        seed << QVariantMap{
            {u"entity_name"_s, u"employee"_s},
            {u"field_name"_s, QString::fromLatin1(row.field_name)},
            {u"is_required"_s, 0},
            {u"is_read_only"_s, row.is_read_only},
            {u"is_visible"_s, 1},
            {u"display_order"_s, row.display_order},
            {u"is_computed"_s, row.is_computed},
        };
    }
    return seed;
}

}  // namespace employee_helpers_detail

QString employee_field_label(const QString &field_name) {
    return EMPLOYEE_FIELD_LABELS.value(field_name, field_name);
}

QString compose_passport_full(const QVariantMap &record) {
    return document_parts(record, u"passport"_s).join(kPartSeparator);
}

// Region and profession exist only for a patent and follow the shared parts: series "77", number
// "123" and region "Москва" give "77 123, регион: Москва".
QString compose_patent_full(const QVariantMap &record) {
    QStringList parts = document_parts(record, u"patent"_s);
    add_labelled(parts, u"регион: "_s, field_text(record, u"patent_region"_s));
    add_labelled(parts, u"профессия: "_s, field_text(record, u"patent_profession"_s));
    return parts.join(kPartSeparator);
}

QString compose_rvp_full(const QVariantMap &record) {
    QStringList parts = document_parts(record, u"rvp"_s);
    add_labelled(parts, u"решение № "_s, field_text(record, u"rvp_decision_number"_s));
    return parts.join(kPartSeparator);
}

QString compose_vnzh_full(const QVariantMap &record) {
    // Of the four documents only this one passes the indefinite flag; the others keep the default
    // false and show their expiry date.
    QStringList parts = document_parts(record, u"vnzh"_s, field_flag(record, u"vnzh_is_indefinite"_s));
    add_labelled(parts, u"решение № "_s, field_text(record, u"vnzh_decision_number"_s));
    return parts.join(kPartSeparator);
}

QString compose_address_full(const QVariantMap &record, const QString &prefix, const QVariant &full_fallback,
                             const QVariant &older_fallback) {
    QStringList parts;
    // Suffixes carry the underscore, so the prefix is passed without one: "migration" gives
    // "migration_city". These parts run from largest to smallest and go in without labels, unlike
    // the house-level ones below.
    for (const char *suffix : {"_region", "_district", "_city", "_settlement", "_street"}) {
        const QString text = field_text(record, prefix + QLatin1StringView(suffix));
        if (!text.isEmpty())
            parts << text;
    }
    const std::pair<const char *, QString> labelled[] = {
        {"_house", u"д. "_s},
        {"_building", u"корп. "_s},
        {"_structure", u"стр. "_s},
        {"_apartment", u"кв. "_s},
    };
    for (const auto &[suffix, label] : labelled)
        add_labelled(parts, label, field_text(record, prefix + QLatin1StringView(suffix)));
    // One filled part is enough to rule out both fallbacks: a record with only house "5" gives "д.
    // 5" even when a complete address text was passed.
    if (!parts.isEmpty())
        return parts.join(kPartSeparator);
    const QString full = value_text(full_fallback);
    if (!full.isEmpty())
        return full;
    return value_text(older_fallback);
}

QVariantMap default_field_setting(const QString &field_name) {
    for (const QVariantMap &row : EMPLOYEE_FIELD_SETTINGS_SEED) {
        if (row.value(u"field_name"_s).toString() == field_name)
            return row;
    }
    // Reached by fields without a seed row. passport_full is one: it is listed as computed, so it
    // comes back read-only and computed, while last_name gets 0 for both.
    const int computed = COMPUTED_EMPLOYEE_FIELDS.contains(field_name) ? 1 : 0;
    // Same seven keys as a seed row, so callers can treat both alike. Order 999 sorts after the
    // seed's highest, 180.
    return QVariantMap{
        {u"entity_name"_s, u"employee"_s},
        {u"field_name"_s, field_name},
        {u"is_required"_s, 0},
        {u"is_read_only"_s, computed},
        {u"is_visible"_s, 1},
        {u"display_order"_s, 999},
        {u"is_computed"_s, computed},
    };
}
