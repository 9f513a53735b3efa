/*
 * Checks how the display settings of employee fields are read, saved and defaulted. SetUp
 * initializes a sandbox database whose settings table comes already seeded, and the tests compare
 * what the repository returns with the seed list or with the raw rows. Reads use the table as soon
 * as it holds any row and fall back to the seed when it is empty. Saves accept partial rows, fill
 * in what is missing, and either store the whole batch or nothing.
 */
#include "repositories/field_settings_repository.h"

#include "database/connection.h"
#include "database/init_db.h"
#include "errors.h"
#include "services/employee_helpers.h"
#include "services/time_utils.h"
#include "support/test_env.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

class FieldSettingsRepositoryTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        initialize_database();
    }

    // Reads the table past the repository, ordered by id and not by display order, so that two
    // snapshots can be compared index by index.
    static RecordList table_rows() {
        SqliteConnection db = get_connection();
        return db.query(QStringLiteral("SELECT * FROM field_settings ORDER BY id"));
    }
    // Removes the seeded rows, which is the state that triggers the fallback to the seed.
    static void clear_table() {
        SqliteConnection db = get_connection();
        db.execute(QStringLiteral("DELETE FROM field_settings"));
    }
    // Keeps the order of the input, so comparing two results compares the sorting as well as the
    // set of fields.
    static QStringList names(const QList<QVariantMap> &settings) {
        QStringList out;
        for (const QVariantMap &s : settings)
            out << s.value(QStringLiteral("field_name")).toString();
        return out;
    }
    static QStringList seed_names() { return names(EMPLOYEE_FIELD_SETTINGS_SEED); }

    FieldSettingsRepository repo;
};

TEST_F(FieldSettingsRepositoryTest, SeededTableReadsInDisplayOrderWithLabels) {
    const QList<QVariantMap> settings = repo.get_employee_field_settings();
    ASSERT_EQ(settings.size(), 19);
    // The seed list is itself written in display order, so it can serve as the expected order
    // here.
    EXPECT_EQ(names(settings), seed_names());
    EXPECT_TRUE(settings.first().value(QStringLiteral("id")).isValid());
    EXPECT_EQ(settings.first().value(QStringLiteral("label")), QVariant(QStringLiteral("Серия паспорта")));

    const QMap<QString, QVariantMap> map = repo.get_employee_field_settings_map();
    ASSERT_EQ(map.size(), 19);
    // The map is keyed by field name and loses the display order of the list, but each entry still
    // carries it as a value.
    EXPECT_EQ(map.value(QStringLiteral("patent_full")).value(QStringLiteral("display_order")).toInt(), 45);
    EXPECT_EQ(map.value(QStringLiteral("patent_full")).value(QStringLiteral("label")),
              QVariant(QStringLiteral("Патент полностью")));
}

TEST_F(FieldSettingsRepositoryTest, EmptyTableFallsBackToSeedCopiesUntilSomethingIsSaved) {
    clear_table();
    const QList<QVariantMap> seeded = repo.get_employee_field_settings();
    ASSERT_EQ(names(seeded), seed_names());
    for (const QVariantMap &s : seeded) {
        // Seed copies have no table row behind them, hence no id and no time stamp, though labels
        // are already added.
        EXPECT_FALSE(s.contains(QStringLiteral("id")));
        EXPECT_FALSE(s.contains(QStringLiteral("updated_at")));
        EXPECT_FALSE(s.value(QStringLiteral("label")).toString().isEmpty());
    }
    EXPECT_EQ(repo.get_employee_field_settings_map().size(), 19);

    set_clock_for_tests([] { return QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9)); });
    // The table is still empty here, so these four rows become its whole content. From now on the
    // seed no longer shows through: the next read gives 4 settings, not 19.
    repo.save_employee_field_settings({
        {{QStringLiteral("field_name"), QStringLiteral("inn")}},
        {{QStringLiteral("field_name"), QStringLiteral("passport_full")}},
        {{QStringLiteral("field_name"), QStringLiteral("patent_full")}, {QStringLiteral("display_order"), 5}},
        {{QStringLiteral("field_name"), QStringLiteral("custom_note")}, {QStringLiteral("is_required"), true}},
    });
    ASSERT_EQ(table_rows().size(), 4);

    struct Expected {
        const char *field;
        int required, read_only, visible, order, computed;
        const char *label;
    };
    // Omitted values are filled in per field: patent_full and passport_full come back read-only
    // and computed though the save mentioned neither flag, while inn does not. A field without a
    // known label, custom_note, is labelled with its own name. Order 5 puts patent_full first; the
    // three rows sharing 999 keep the order in which they were saved.
    const Expected expected[] = {
        {"patent_full", 0, 1, 1, 5, 1, "Патент полностью"},
        {"inn", 0, 0, 1, 999, 0, "ИНН"},
        {"passport_full", 0, 1, 1, 999, 1, "Паспорт полностью"},
        {"custom_note", 1, 0, 1, 999, 0, "custom_note"},
    };
    const QList<QVariantMap> read = repo.get_employee_field_settings();
    ASSERT_EQ(read.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QVariantMap &s = read.at(i);
        const Expected &e = expected[i];
        EXPECT_EQ(s.value(QStringLiteral("field_name")).toString(), QString::fromLatin1(e.field)) << i;
        EXPECT_EQ(s.value(QStringLiteral("entity_name")).toString(), QStringLiteral("employee"));
        EXPECT_EQ(s.value(QStringLiteral("is_required")).toInt(), e.required) << e.field;
        EXPECT_EQ(s.value(QStringLiteral("is_read_only")).toInt(), e.read_only) << e.field;
        EXPECT_EQ(s.value(QStringLiteral("is_visible")).toInt(), e.visible) << e.field;
        EXPECT_EQ(s.value(QStringLiteral("display_order")).toInt(), e.order) << e.field;
        EXPECT_EQ(s.value(QStringLiteral("is_computed")).toInt(), e.computed) << e.field;
        // Labels hold Cyrillic and need UTF-8 decoding, while the field names above are plain
        // ASCII and get by with Latin-1.
        EXPECT_EQ(s.value(QStringLiteral("label")).toString(), QString::fromUtf8(e.label)) << e.field;
        EXPECT_EQ(s.value(QStringLiteral("updated_at")).toString(), QStringLiteral("2024-03-07T14:05:09"));
    }
}

TEST_F(FieldSettingsRepositoryTest, SaveReplacesGivenFieldsAndLeavesTheRest) {
    const RecordList before = table_rows();
    set_clock_for_tests([] { return QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5)); });
    // Numbers may arrive in several types: text with spaces around it, a bool, a whole double such
    // as 41.0 and a 64-bit integer are all taken as integers.
    repo.save_employee_field_settings({
        {{QStringLiteral("field_name"), QStringLiteral("passport_series")},
         {QStringLiteral("is_required"), QStringLiteral(" 1 ")},
         {QStringLiteral("is_visible"), false}},
        {{QStringLiteral("field_name"), QStringLiteral("patent_number")},
         {QStringLiteral("display_order"), 41.0},
         {QStringLiteral("is_read_only"), qint64(1)}},
    });
    const RecordList after = table_rows();
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        const QString field = after.at(i).value(QStringLiteral("field_name")).toString();
        // Existing rows must be updated in place. Deleting and inserting them again would hand out
        // new ids, and the pairing by index would break as well.
        EXPECT_EQ(after.at(i).value(QStringLiteral("id")), before.at(i).value(QStringLiteral("id")));
        if (field == QLatin1String("passport_series")) {
            EXPECT_EQ(after.at(i).value(QStringLiteral("is_required")).toInt(), 1);
            EXPECT_EQ(after.at(i).value(QStringLiteral("is_visible")).toInt(), 0);
            EXPECT_EQ(after.at(i).value(QStringLiteral("display_order")).toInt(), 10); // from the default
            EXPECT_EQ(after.at(i).value(QStringLiteral("updated_at")).toString(),
                      QStringLiteral("2030-01-02T03:04:05"));
        } else if (field == QLatin1String("patent_number")) {
            EXPECT_EQ(after.at(i).value(QStringLiteral("display_order")).toInt(), 41);
            EXPECT_EQ(after.at(i).value(QStringLiteral("is_read_only")).toInt(), 1);
        } else {
            // The whole row is compared, updated_at included, so fields outside the batch must not
            // receive the 2030 stamp either.
            EXPECT_EQ(after.at(i), before.at(i)) << field.toStdString();
        }
    }
}

TEST_F(FieldSettingsRepositoryTest, BadRowFailsTheWholeSaveAndChangesNothing) {
    const QVariantMap good{{QStringLiteral("field_name"), QStringLiteral("passport_number")},
                           {QStringLiteral("is_required"), 1}};
    const QVariantMap new_field{{QStringLiteral("field_name"), QStringLiteral("inn")}};
    struct Case {
        const char *what;
        QVariantMap bad;
    };
    // A key that is present but NULL or empty is refused, unlike an absent key, which gets a
    // default. Fractions are refused too: 2.5 fails where 41.0 passes in the test above.
    const Case cases[] = {
        {"no field_name", {{QStringLiteral("is_required"), 1}}},
        {"NULL field_name", {{QStringLiteral("field_name"), QVariant()}}},
        {"blank field_name", {{QStringLiteral("field_name"), QStringLiteral("  ")}}},
        {"word as flag",
         {{QStringLiteral("field_name"), QStringLiteral("snils")},
          {QStringLiteral("is_visible"), QStringLiteral("yes")}}},
        {"fraction as order",
         {{QStringLiteral("field_name"), QStringLiteral("snils")}, {QStringLiteral("display_order"), 2.5}}},
        {"empty text as flag",
         {{QStringLiteral("field_name"), QStringLiteral("snils")}, {QStringLiteral("is_required"), QString()}}},
        {"NULL flag",
         {{QStringLiteral("field_name"), QStringLiteral("snils")}, {QStringLiteral("is_computed"), QVariant()}}},
    };
    // One snapshot serves all cases, since each failed save has to leave the table as it was.
    const RecordList before = table_rows();
    for (const Case &c : cases) {
        try {
            // The bad row comes last, after a change to an existing field and a second valid row,
            // so a save that wrote row by row without undoing it would show up in the comparison
            // below.
            repo.save_employee_field_settings({good, new_field, c.bad});
            // A try block is used instead of EXPECT_THROW because the start of the message is
            // checked as well.
            ADD_FAILURE() << c.what << ": the save went through";
        } catch (const InvalidArgumentError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Настройки полей не сохранены"))) << c.what;
        }
        EXPECT_EQ(table_rows(), before) << c.what;
    }
}

} // namespace
