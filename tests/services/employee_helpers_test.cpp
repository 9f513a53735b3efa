/*
 * Checks the helpers that turn an employee record into document and address texts, and the tables
 * that describe its fields. Most tests run a table of cases through one helper and compare whole
 * results, so wording, separators and order are all fixed by the expected strings. The later tests
 * compare the seed rows, the default settings, the labels and the list of computed fields with one
 * another, so a field added to one table may need changes in several tests here.
 */
#include "services/employee_helpers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Converts to UTF-8 so that a failed comparison prints readable Cyrillic text. It also turns a
// null QString and an empty one into the same empty std::string, so these tests don't tell the two
// apart.
std::string u8(const QString &text) { return text.toStdString(); }

// Lets one case table cover four helpers; a new value also needs a branch in compose.
enum class Composer { Passport, Patent, Rvp, Vnzh };

// The switch has no default, so a compiler with the matching warning enabled can point out a value
// without a branch. The return after it is reached only for a value outside the enumerators.
QString compose(Composer composer, const QVariantMap &record) {
    switch (composer) {
    case Composer::Passport: return compose_passport_full(record);
    case Composer::Patent: return compose_patent_full(record);
    case Composer::Rvp: return compose_rvp_full(record);
    case Composer::Vnzh: return compose_vnzh_full(record);
    }
    return {};
}

// The name is printed when a case fails, and is the only thing that identifies the row, so keep it
// distinct.
struct ComposeCase {
    const char *name;
    Composer composer;
    QVariantMap record;
    QString expected;
};

TEST(EmployeeHelpersTest, DocumentTextsJoinFilledPartsInOrder) {
    // Series and number are joined by a space, and the later parts by a comma and a space. With
    // series "AB", number "123" and issue date "01.02.2020" the result is "AB 123, выдан
    // 01.02.2020". A blank or null part vanishes along with its label and separator, so a record
    // without series and number starts directly at "действует до". Dates pass through as given
    // apart from trimming, and the numeric patent values 77 and 1234567890 come out as plain
    // digits.
    const ComposeCase cases[] = {
        {"empty passport", Composer::Passport, {}, u""_s},
        {"blank passport fields", Composer::Passport,
         {{u"passport_series"_s, u"  "_s}, {u"passport_number"_s, QVariant()}}, u""_s},
        {"passport number alone", Composer::Passport, {{u"passport_number"_s, u"123"_s}}, u"123"_s},
        {"passport series alone", Composer::Passport, {{u"passport_series"_s, u"AB"_s}}, u"AB"_s},
        {"passport series, number and issue", Composer::Passport,
         {{u"passport_series"_s, u"AB"_s}, {u"passport_number"_s, u"123"_s},
          {u"passport_issue_date"_s, u"01.02.2020"_s}},
         u"AB 123, выдан 01.02.2020"_s},
        {"passport all parts, trimmed, dates as given", Composer::Passport,
         {{u"passport_series"_s, u" AB "_s}, {u"passport_number"_s, u"123 "_s},
          {u"passport_issue_date"_s, u"2020-02-01"_s}, {u"passport_expiry_date"_s, u" 2030-02-01"_s},
          {u"passport_issued_by"_s, u"  МВД Узбекистана "_s}},
         u"AB 123, выдан 2020-02-01, действует до 2030-02-01, кем выдан: МВД Узбекистана"_s},
        {"passport without number part", Composer::Passport,
         {{u"passport_expiry_date"_s, u"01.02.2030"_s}, {u"passport_issued_by"_s, u"МВД"_s}},
         u"действует до 01.02.2030, кем выдан: МВД"_s},
        {"patent with region and profession", Composer::Patent,
         {{u"patent_series"_s, 77}, {u"patent_number"_s, qint64(1234567890)},
          {u"patent_issue_date"_s, u"01.03.2024"_s}, {u"patent_expiry_date"_s, u"01.03.2025"_s},
          {u"patent_issued_by"_s, u"ГУ МВД"_s}, {u"patent_region"_s, u"Москва"_s},
          {u"patent_profession"_s, u"Повар"_s}},
         u"77 1234567890, выдан 01.03.2024, действует до 01.03.2025, кем выдан: ГУ МВД, регион: Москва, "
         u"профессия: Повар"_s},
        {"patent profession alone", Composer::Patent, {{u"patent_profession"_s, u"Повар"_s}},
         u"профессия: Повар"_s},
        {"patent ignores passport fields", Composer::Patent, {{u"passport_number"_s, u"123"_s}}, u""_s},
        {"rvp with decision", Composer::Rvp,
         {{u"rvp_number"_s, u"555"_s}, {u"rvp_expiry_date"_s, u"10.10.2026"_s},
          {u"rvp_decision_number"_s, u"12/34"_s}},
         u"555, действует до 10.10.2026, решение № 12/34"_s},
        {"vnzh full", Composer::Vnzh,
         {{u"vnzh_series"_s, u"82"_s}, {u"vnzh_number"_s, u"000111"_s}, {u"vnzh_issue_date"_s, u"01.01.2022"_s},
          {u"vnzh_expiry_date"_s, u"01.01.2027"_s}, {u"vnzh_issued_by"_s, u"УВМ"_s},
          {u"vnzh_decision_number"_s, u"7"_s}},
         u"82 000111, выдан 01.01.2022, действует до 01.01.2027, кем выдан: УВМ, решение № 7"_s},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a failure.
    for (const ComposeCase &c : cases)
        EXPECT_EQ(u8(compose(c.composer, c.record)), u8(c.expected)) << c.name;
}

// The flag replaces the expiry part instead of adding to it, even when an expiry date is stored.
TEST(EmployeeHelpersTest, IndefiniteResidencePermitHidesExpiryDate) {
    struct Case {
        QVariant flag;
        bool indefinite;
    };
    // Accepted text is compared without regard to case or surrounding spaces, as " да " and "YES"
    // show. The text "2" counts as false, so being a nonzero number is not enough. A null or empty
    // flag is also false.
    const Case cases[] = {
        {u"да"_s, true},     {u"ДА"_s, true},     {u"Да"_s, true},   {u" да "_s, true},
        {u"1"_s, true},      {u"yes"_s, true},    {u"YES"_s, true},  {u"true"_s, true},
        {u"True"_s, true},   {true, true},        {1, true},         {u"0"_s, false},
        {u"no"_s, false},    {u"нет"_s, false},   {u"false"_s, false}, {false, false},
        {0, false},          {QVariant(), false}, {u""_s, false},    {u"2"_s, false},
    };
    for (const Case &c : cases) {
        // The record always has an expiry date, so the flag alone decides the ending: "да" gives
        // "42, бессрочно" and "нет" gives "42, действует до 01.01.2030".
        const QVariantMap record{{u"vnzh_number"_s, u"42"_s},
                                 {u"vnzh_expiry_date"_s, u"01.01.2030"_s},
                                 {u"vnzh_is_indefinite"_s, c.flag}};
        const QString expected = c.indefinite ? u"42, бессрочно"_s : u"42, действует до 01.01.2030"_s;
        EXPECT_EQ(u8(compose_vnzh_full(record)), u8(expected)) << u8(c.flag.toString());
    }
    // Indefinite without any other field still names the validity.
    EXPECT_EQ(u8(compose_vnzh_full({{u"vnzh_is_indefinite"_s, true}})), u8(u"бессрочно"_s));
    // Not indefinite and no expiry date: no validity part at all.
    EXPECT_EQ(u8(compose_vnzh_full({{u"vnzh_number"_s, u"42"_s}, {u"vnzh_is_indefinite"_s, u"no"_s}})), "42");
}

// The address has three sources in a fixed order of preference: the parts under the given prefix,
// then the full fallback, then the older one. A source that is blank after trimming is passed
// over.
TEST(EmployeeHelpersTest, AddressJoinsPartsOrFallsBack) {
    struct Case {
        const char *name;
        QVariantMap record;
        QString prefix;
        // An empty initializer in the table makes this an invalid QVariant, which stands for a
        // fallback that was not supplied.
        QVariant full_fallback;
        QVariant older_fallback;
        QString expected;
    };
    // QVariantMap sorts by key, so the order written in a record has no influence; the helper
    // itself must put the region first and the apartment last. Only house, building, structure and
    // apartment gain a short label, so house " 10 " becomes "д. 10" while the city stays bare. In
    // the nine-part case both fallbacks are filled but must not appear. A house of two spaces
    // counts as no part at all, which lets the full fallback through.
    const Case cases[] = {
        {"house and apartment", {{u"migration_house"_s, u"5"_s}, {u"migration_apartment"_s, u"12"_s}},
         u"migration"_s, {}, {}, u"д. 5, кв. 12"_s},
        {"all nine parts in order",
         {{u"residence_apartment"_s, u"9"_s}, {u"residence_structure"_s, u"2"_s},
          {u"residence_building"_s, u"1"_s}, {u"residence_house"_s, u" 10 "_s},
          {u"residence_street"_s, u"ул. Ленина"_s}, {u"residence_settlement"_s, u"пос. Лесной"_s},
          {u"residence_city"_s, u"Подольск"_s}, {u"residence_district"_s, u"Подольский район"_s},
          {u"residence_region"_s, u"Московская область"_s}},
         u"residence"_s, u"ignored"_s, u"ignored too"_s,
         u"Московская область, Подольский район, Подольск, пос. Лесной, ул. Ленина, д. 10, корп. 1, стр. 2, "
         u"кв. 9"_s},
        {"other prefix is ignored", {{u"residence_city"_s, u"Тверь"_s}}, u"migration"_s, {}, {}, u""_s},
        {"full fallback trimmed", {{u"migration_house"_s, u"  "_s}}, u"migration"_s, u"  г. Москва, д. 1 "_s,
         u"старый адрес"_s, u"г. Москва, д. 1"_s},
        {"blank full fallback gives the older address", {}, u"migration"_s, u"   "_s, u" старый адрес "_s,
         u"старый адрес"_s},
        {"no fallbacks", {}, u"residence"_s, {}, {}, u""_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(u8(compose_address_full(c.record, c.prefix, c.full_fallback, c.older_fallback)), u8(c.expected))
            << c.name;
    }
    // Calls the helper with two arguments to check that both fallbacks may be omitted.
    EXPECT_EQ(u8(compose_address_full({{u"migration_city"_s, u"Казань"_s}}, u"migration"_s)), u8(u"Казань"_s));
}

// Fixes the content and the sequence of the seed rows, so inserting or moving a row means updating
// this table too.
TEST(EmployeeHelpersTest, SeedRowsInOrder) {
    struct Row {
        const char *field;
        int order;
        // One number serves both flags because they agree in every seed row: 1 for a composed
        // text, 0 for a field that is typed in.
        int read_only_and_computed;
    };
    // Orders rise in steps of ten, except patent_full, which sits at 45 between patent_number at
    // 40 and migration_region at 50.
    const Row expected[] = {
        {"passport_series", 10, 0},   {"passport_number", 20, 0},     {"patent_series", 30, 0},
        {"patent_number", 40, 0},     {"patent_full", 45, 1},         {"migration_region", 50, 0},
        {"migration_city", 60, 0},    {"migration_street", 70, 0},    {"migration_house", 80, 0},
        {"migration_apartment", 90, 0}, {"migration_address_full", 100, 1}, {"residence_region", 110, 0},
        {"residence_city", 120, 0},   {"residence_street", 130, 0},   {"residence_house", 140, 0},
        {"residence_apartment", 150, 0}, {"residence_address_full", 160, 1}, {"rvp_full", 170, 1},
        {"vnzh_full", 180, 1},
    };
    // This must be an ASSERT: the loop indexes the expected array by the seed's size and would
    // read past its end if the seed were longer.
    ASSERT_EQ(EMPLOYEE_FIELD_SETTINGS_SEED.size(), std::size(expected));
    for (qsizetype i = 0; i < EMPLOYEE_FIELD_SETTINGS_SEED.size(); ++i) {
        const QVariantMap &row = EMPLOYEE_FIELD_SETTINGS_SEED[i];
        const Row &want = expected[i];
        SCOPED_TRACE(want.field);
        // Seven keys in total, together with the seven value checks below, rule out an extra key.
        // A missing key would give an invalid QVariant and fail its own check.
        EXPECT_EQ(row.size(), 7);
        EXPECT_EQ(row.value(u"entity_name"_s), QVariant(u"employee"_s));
        EXPECT_EQ(row.value(u"field_name"_s), QVariant(QString::fromLatin1(want.field)));
        EXPECT_EQ(row.value(u"is_required"_s), QVariant(0));
        EXPECT_EQ(row.value(u"is_visible"_s), QVariant(1));
        EXPECT_EQ(row.value(u"display_order"_s), QVariant(want.order));
        EXPECT_EQ(row.value(u"is_read_only"_s), QVariant(want.read_only_and_computed));
        EXPECT_EQ(row.value(u"is_computed"_s), QVariant(want.read_only_and_computed));
    }
}

// A field with a seed row gets that row's order, such as 45 for patent_full. Any other gets 999,
// which places it after the seeded ones, whose highest order is 180.
TEST(EmployeeHelpersTest, DefaultFieldSetting) {
    struct Case {
        QString field;
        int order;
        int read_only;
        int computed;
    };
    // The passport_full case shows that the computed and read-only flags don't depend on a seed
    // row, since it has the fallback order 999 yet both flags are 1. An unknown name still yields
    // a complete setting, not an empty map.
    const Case cases[] = {
        {u"inn"_s, 999, 0, 0},
        {u"passport_full"_s, 999, 1, 1},  // computed, but without a seed row
        {u"patent_full"_s, 45, 1, 1},
        {u"passport_number"_s, 20, 0, 0},
        {u"unknown_field"_s, 999, 0, 0},
    };
    for (const Case &c : cases) {
        const QVariantMap setting = default_field_setting(c.field);
        SCOPED_TRACE(u8(c.field));
        EXPECT_EQ(setting.value(u"entity_name"_s), QVariant(u"employee"_s));
        EXPECT_EQ(setting.value(u"field_name"_s), QVariant(c.field));
        EXPECT_EQ(setting.value(u"is_required"_s), QVariant(0));
        EXPECT_EQ(setting.value(u"is_visible"_s), QVariant(1));
        EXPECT_EQ(setting.value(u"display_order"_s), QVariant(c.order));
        EXPECT_EQ(setting.value(u"is_read_only"_s), QVariant(c.read_only));
        EXPECT_EQ(setting.value(u"is_computed"_s), QVariant(c.computed));
    }
}

// Settings are handed out as values, so a caller may edit one without altering what later callers
// receive.
TEST(EmployeeHelpersTest, ChangingACopyLeavesTheSeedAlone) {
    QVariantMap setting = default_field_setting(u"patent_full"_s);
    setting[u"display_order"_s] = 1;
    setting[u"is_visible"_s] = 0;
    EXPECT_EQ(default_field_setting(u"patent_full"_s).value(u"display_order"_s), QVariant(45));
    // Index 4 is the patent_full row, the fifth in the seed order, so this check depends on that
    // position.
    EXPECT_EQ(EMPLOYEE_FIELD_SETTINGS_SEED[4].value(u"is_visible"_s), QVariant(1));

    // Qt containers share their data until one is written to. The write below detaches the list
    // and then the row, leaving the original row with "passport_series".
    QList<QVariantMap> seed = EMPLOYEE_FIELD_SETTINGS_SEED;
    seed[0][u"field_name"_s] = u"changed"_s;
    EXPECT_EQ(EMPLOYEE_FIELD_SETTINGS_SEED[0].value(u"field_name"_s), QVariant(u"passport_series"_s));
}

TEST(EmployeeHelpersTest, LabelsAndComputedFields) {
    // The exact count catches a label added or dropped by accident; change it together with the
    // label table.
    EXPECT_EQ(EMPLOYEE_FIELD_LABELS.size(), 63);
    EXPECT_EQ(u8(employee_field_label(u"legal_status"_s)), u8(u"Основание пребывания/работы"_s));
    EXPECT_EQ(u8(employee_field_label(u"migration_settlement"_s)), u8(u"Населенный пункт миграционного учета"_s));
    EXPECT_EQ(u8(employee_field_label(u"vnzh_is_indefinite"_s)), u8(u"ВНЖ бессрочный"_s));
    EXPECT_EQ(u8(employee_field_label(u"notes"_s)), u8(u"Примечание"_s));
    // A field without a label is shown under its own name. Here residence_address has none, unlike
    // the computed residence_address_full.
    EXPECT_EQ(u8(employee_field_label(u"residence_address"_s)), "residence_address");

    // List equality also compares order. The parentheses around the expected list keep its commas
    // from being read as separate macro arguments.
    EXPECT_EQ(COMPUTED_EMPLOYEE_FIELDS,
              (QStringList{u"passport_full"_s, u"patent_full"_s, u"rvp_full"_s, u"vnzh_full"_s,
                           u"migration_address_full"_s, u"residence_address_full"_s}));
    // Every computed field and every seeded field has a label of its own.
    for (const QString &field : COMPUTED_EMPLOYEE_FIELDS)
        EXPECT_TRUE(EMPLOYEE_FIELD_LABELS.contains(field)) << u8(field);
    // Without this check a seeded field lacking a label would go unnoticed, because the lookup
    // falls back to the field name instead of failing.
    for (const QVariantMap &row : EMPLOYEE_FIELD_SETTINGS_SEED)
        EXPECT_TRUE(EMPLOYEE_FIELD_LABELS.contains(row.value(u"field_name"_s).toString()));
}

}  // namespace
