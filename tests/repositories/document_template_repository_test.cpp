/*
 * Runs DocumentTemplateRepository against the tables that SetUp() prepares. Rows get in either
 * through repo.upsert() or through insert_raw(), which goes past the repository to build states
 * such as two rows of one pair or a null name. Results are read back through the repository, or
 * with raw() and count() when the stored columns themselves matter. A template is addressed by its
 * code together with its custom flag, so the same code can stand for a system row and a custom row
 * at once.
 */
#include "repositories/document_template_repository.h"

#include "database/connection.h"
#include "database/init_db.h"
#include "errors.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace {

// Shared by system and custom rows alike, so in most tests the custom flag is what tells two rows
// apart.
const QString kCode = QStringLiteral("test_contract");

class DocumentTemplateRepositoryTest : public SandboxTest {
  protected:
    // The base setup goes first so that initialize_database() works inside the sandbox; the
    // inserts and queries of the tests need its tables.
    void SetUp() override {
        SandboxTest::SetUp();
        initialize_database();
    }

    // Leaves out is_active, status and name on purpose: upsert() has to supply them. With code
    // test_contract and custom set, file_path becomes "templates/custom/test_contract.docx".
    static QVariantMap template_data(const QString &code, bool custom,
                                     const QString &name = QStringLiteral("Договор")) {
        const QString folder = custom ? QStringLiteral("custom") : QStringLiteral("system");
        return {{"template_code", code},
                {"template_name", name},
                {"document_type", QStringLiteral("Договор")},
                {"source_scope", QStringLiteral("employment")},
                {"file_name", code + QStringLiteral(".docx")},
                {"file_path", QStringLiteral("templates/%1/%2.docx").arg(folder, code)},
                {"is_custom", custom},
                {"created_at", QStringLiteral("2024-01-01T00:00:00")},
                {"updated_at", QStringLiteral("2024-01-01T00:00:00")}};
    }

    // Takes QVariant for the texts so that QVariant() can store NULL. Nothing stops a second row
    // with the same code and flag, which the tests for pairs rely on. The status text is derived
    // from active, so the two columns agree: 1 gives "active", 0 gives "inactive". Callers use the
    // result as the id of the new row.
    static qint64 insert_raw(const QVariant &code, const QVariant &template_name, const QVariant &name, int custom,
                             int active = 1) {
        SqliteConnection db = get_connection();
        return db.execute(
            QStringLiteral("INSERT INTO document_templates (template_code, template_name, name, is_custom,"
                           " is_active, status) VALUES (?, ?, ?, ?, ?, ?)"),
            {code, template_name, name, custom, active,
             active ? QStringLiteral("active") : QStringLiteral("inactive")});
    }

    // Selects every column, including the old name column that the repository's records leave out.
    // An unknown id yields an empty Record, so a test fails on a value instead of dereferencing an
    // empty optional.
    static Record raw(qint64 id) {
        SqliteConnection db = get_connection();
        return db.query_one(QStringLiteral("SELECT * FROM document_templates WHERE id = ?"), {id}).value_or(Record());
    }

    // Counts the whole table, so tests compare it with an earlier count and not with a fixed
    // number.
    static qint64 count() {
        SqliteConnection db = get_connection();
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM document_templates")).toLongLong();
    }

    DocumentTemplateRepository repo;
};

TEST_F(DocumentTemplateRepositoryTest, LookupsByCodeAndCustomFlag) {
    const qint64 system = repo.upsert(template_data(kCode, false));
    const qint64 custom = repo.upsert(template_data(kCode, true));
    // An assertion that stops the test: if both upserts hit one row, the id checks below would
    // mean nothing.
    ASSERT_NE(system, custom);

    EXPECT_EQ(repo.get_active_by_code(kCode, true)->value("id").toLongLong(), custom);
    EXPECT_EQ(repo.get_active_by_code(kCode, false)->value("id").toLongLong(), system);

    // The second argument picks the custom row, the third is the new state. Afterwards
    // get_active_by_code() no longer finds the row, while get_by_code() still does.
    repo.set_active_by_code(kCode, true, false);
    EXPECT_FALSE(repo.get_active_by_code(kCode, true));
    const std::optional<Record> off = repo.get_by_code(kCode, true);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->value("id").toLongLong(), custom);
    EXPECT_EQ(off->value("status").toString(), QStringLiteral("inactive"));
    EXPECT_EQ(off->value("is_active").toLongLong(), 0);
    // Switching a template off changes is_active and status together but leaves the stored update
    // time as it was.
    EXPECT_EQ(off->value("updated_at").toString(), QStringLiteral("2024-01-01T00:00:00"));
    EXPECT_EQ(repo.get_active_by_code(kCode, false)->value("id").toLongLong(), system);

    repo.set_active_by_code(kCode, true, true);
    EXPECT_EQ(repo.get_active_by_code(kCode, true)->value("status").toString(), QStringLiteral("active"));
    EXPECT_FALSE(repo.get_by_code(QStringLiteral("no_such_code"), false));
    // Twelve equals id, the nine keys of template_data(), is_active and status. Adding a key to
    // the record means changing this number.
    EXPECT_EQ(repo.get_by_id(custom)->keys().size(), 12);
    EXPECT_FALSE(repo.get_by_id(999999));
}

TEST_F(DocumentTemplateRepositoryTest, UpsertSwitchesAnExistingRowOffAndOnAgain) {
    const qint64 id = repo.upsert(template_data(kCode, false));
    const qint64 rows = count();

    QVariantMap off = template_data(kCode, false, QStringLiteral("Договор (новый)"));
    off["is_active"] = 0;
    off["status"] = QStringLiteral("inactive");
    // A later creation time is passed to show that an update ignores it: the row keeps 2024-01-01,
    // while updated_at does move to the new value.
    off["created_at"] = QStringLiteral("2030-01-01T00:00:00");
    off["updated_at"] = QStringLiteral("2024-02-02T00:00:00");
    EXPECT_EQ(repo.upsert(off), id);
    Record row = raw(id);
    EXPECT_EQ(row.value("is_active").toLongLong(), 0);
    EXPECT_EQ(row.value("status").toString(), QStringLiteral("inactive"));
    EXPECT_EQ(row.value("template_name").toString(), QStringLiteral("Договор (новый)"));
    // The old name column is written along with template_name, so the two do not drift apart on an
    // update.
    EXPECT_EQ(row.value("name").toString(), QStringLiteral("Договор (новый)"));
    EXPECT_EQ(row.value("created_at").toString(), QStringLiteral("2024-01-01T00:00:00"));
    EXPECT_EQ(row.value("updated_at").toString(), QStringLiteral("2024-02-02T00:00:00"));

    // The data carries neither is_active nor status, and that means active: a plain upsert turns a
    // switched-off template on again.
    EXPECT_EQ(repo.upsert(template_data(kCode, false)), id);
    row = raw(id);
    EXPECT_EQ(row.value("is_active").toLongLong(), 1);
    EXPECT_EQ(row.value("status").toString(), QStringLiteral("active"));
    EXPECT_EQ(row.value("is_custom").toLongLong(), 0);
    EXPECT_EQ(count(), rows);
}

TEST_F(DocumentTemplateRepositoryTest, UpsertUsesTheLowestIdOfAPairAndSetActiveChangesAll) {
    const qint64 first = insert_raw(kCode, QStringLiteral("Первый"), QStringLiteral("Первый"), 0);
    const qint64 second = insert_raw(kCode, QStringLiteral("Второй"), QStringLiteral("Второй"), 0);
    EXPECT_EQ(repo.get_by_code(kCode, false)->value("id").toLongLong(), first);

    // With two rows of one pair, upsert() must pick the same row as get_by_code(), the one with
    // the lowest id. The second row keeps its text.
    EXPECT_EQ(repo.upsert(template_data(kCode, false, QStringLiteral("Обновлён"))), first);
    EXPECT_EQ(raw(first).value("template_name").toString(), QStringLiteral("Обновлён"));
    EXPECT_EQ(raw(second).value("template_name").toString(), QStringLiteral("Второй"));

    // Unlike upsert(), this reaches both rows of the pair; a duplicate left active would still be
    // found by get_active_by_code().
    repo.set_active_by_code(kCode, false, false);
    EXPECT_EQ(raw(first).value("is_active").toLongLong(), 0);
    EXPECT_EQ(raw(second).value("is_active").toLongLong(), 0);
    EXPECT_EQ(raw(second).value("status").toString(), QStringLiteral("inactive"));
    // A custom row of the code is another pair.
    const qint64 custom = insert_raw(kCode, QStringLiteral("Свой"), QVariant(), 1);
    repo.set_active_by_code(kCode, false, true);
    EXPECT_EQ(raw(custom).value("is_active").toLongLong(), 1);
    EXPECT_EQ(raw(first).value("is_active").toLongLong(), 1);
}

TEST_F(DocumentTemplateRepositoryTest, UpsertWithoutCodeFailsBeforeWriting) {
    const qint64 rows = count();
    QVariantMap data = template_data(kCode, false);
    data.remove("template_code");
    EXPECT_THROW(repo.upsert(data), InvalidArgumentError);
    // A key that is present but null must be refused just like a missing key.
    data["template_code"] = QVariant();
    EXPECT_THROW(repo.upsert(data), InvalidArgumentError);
    EXPECT_EQ(count(), rows);
}

TEST_F(DocumentTemplateRepositoryTest, ShownNameFallsBackAndOrdersTheList) {
    struct Case {
        const char *name;
        QVariant template_name;
        QVariant stored_name;
        QVariant code;
        QString expected;
    };
    // The shown name is template_name, then name, then template_code, then empty text. Only NULL
    // moves on to the next source: row c2 keeps its empty template_name although "Старое" is
    // stored, while c3 has NULL there and shows "Старое". With both names NULL, c4 shows its code.
    const Case cases[] = {
        {"template_name", QStringLiteral("Основное"), QStringLiteral("Старое"), QStringLiteral("c1"),
         QStringLiteral("Основное")},
        {"empty template_name stays", QString(), QStringLiteral("Старое"), QStringLiteral("c2"), QString()},
        {"older row", QVariant(), QStringLiteral("Старое"), QStringLiteral("c3"), QStringLiteral("Старое")},
        {"code", QVariant(), QVariant(), QStringLiteral("c4"), QStringLiteral("c4")},
        {"nothing", QVariant(), QVariant(), QVariant(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Record> row = repo.get_by_id(insert_raw(c.code, c.template_name, c.stored_name, 0));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->value("template_name").toString(), c.expected);
        // toString() turns a null value into empty text too, so the last case needs this check to
        // prove that the record holds a text and not NULL.
        EXPECT_TRUE(row->value("template_name").isValid());
        EXPECT_FALSE(row->contains("name"));
    }
}

TEST_F(DocumentTemplateRepositoryTest, ListOrder) {
    {
        // The full list is compared below, so rows from initialization have to go. The inner block
        // closes this connection before insert_raw() opens its own.
        SqliteConnection db = get_connection();
        db.execute(QStringLiteral("DELETE FROM document_templates"));
    }
    const qint64 system = insert_raw(kCode, QStringLiteral("Договор"), QVariant(), 0);
    const qint64 custom = insert_raw(kCode, QStringLiteral("Договор"), QVariant(), 1);
    const qint64 custom_later = insert_raw(QStringLiteral("x"), QStringLiteral("Договор"), QVariant(), 1);
    const qint64 latin_small = insert_raw(QStringLiteral("y"), QStringLiteral("act"), QVariant(), 0);
    const qint64 latin_capital = insert_raw(QStringLiteral("z"), QStringLiteral("Bill"), QVariant(), 0);
    const qint64 cyr_small = insert_raw(QStringLiteral("w"), QStringLiteral("акт"), QVariant(), 0);
    const qint64 yo_capital = insert_raw(QStringLiteral("v"), QStringLiteral("Ёлка"), QVariant(), 0);
    const qint64 by_old_name = insert_raw(QStringLiteral("u"), QVariant(), QStringLiteral("Бланк"), 0);

    QList<qint64> ids;
    for (const Record &r : repo.get_all())
        ids.append(r.value("id").toLongLong());
    // Latin case is ignored, so "act" precedes "Bill". Cyrillic goes by code point: Ё (U+0401), Б
    // (U+0411), Д (U+0414), then small а (U+0430). The row without template_name sorts by its old
    // name "Бланк". Among the three equal names custom rows come before the system row.
    EXPECT_EQ(ids, (QList<qint64>{latin_small, latin_capital, yo_capital, by_old_name, custom, custom_later, system,
                                  cyr_small}));
}

} // namespace
