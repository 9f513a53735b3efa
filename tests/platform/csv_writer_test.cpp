/*
 * Pins the byte format produced by csv_field and csv_document, then the file behaviour of
 * write_csv_file. The format tests spell out expected UTF-8 bytes by hand, so the file tests can
 * use csv_document itself as the reference for what lands on disk. The file tests run under
 * sandbox() and also list that folder, which exposes stray files after a success or a failure.
 */
#include "platform/csv_writer.h"

#include "errors.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QByteArray read_all(const QString &path) {
    // The marker text keeps a file that cannot be opened distinct from an empty one, so a
    // comparison fails visibly.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TEST(CsvWriterTest, FieldsAreQuotedOnlyForSeparatorQuoteAndLineBreaks) {
    struct Case {
        QString value;
        QByteArray bytes;
    };
    // Quoting wraps the field and doubles each inner quote, so a lone quote becomes four: the
    // outer pair plus the doubled one. Line breaks inside a field stay exactly as given.
    const Case cases[] = {
        {QString(), ""},
        {QStringLiteral("plain"), "plain"},
        {QStringLiteral("a;b"), "\"a;b\""},
        {QStringLiteral("say \"hi\""), "\"say \"\"hi\"\"\""},
        {QStringLiteral("\""), "\"\"\"\""},
        {QStringLiteral("line\nbreak"), "\"line\nbreak\""},
        {QStringLiteral("cr\rhere"), "\"cr\rhere\""},
        {QStringLiteral("both\r\nends"), "\"both\r\nends\""},
        // Written bare: commas, blanks, a leading minus or equals sign, a tab.
        {QStringLiteral("1,5"), "1,5"},
        {QStringLiteral(" padded "), " padded "},
        {QStringLiteral("-1 000,50"), "-1 000,50"},
        {QStringLiteral("=SUM(A1)"), "=SUM(A1)"},
        {QStringLiteral("a\tb"), "a\tb"},
        {QStringLiteral("Ёлкин; «Ключ»"), "\"\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB8\xD0\xBD; \xC2\xAB\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87\xC2\xBB\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(csv_field(c.value), c.bytes) << c.value.toStdString();
}

TEST(CsvWriterTest, DocumentStartsWithTheMarkAndEndsEveryRecordWithCrLf) {
    const QByteArray bytes = csv_document({QStringLiteral("Работник"), QStringLiteral("Сумма")},
                                          {{QStringLiteral("Иванов И."), QStringLiteral("1 000,50")},
                                           {QStringLiteral("Петров; П."), QStringLiteral("два\nряда")},
                                           {QString(), QString()}});
    // The second row is quoted for different reasons, a semicolon in one field and a line feed in
    // the other, and that line feed is not turned into CR LF. Two null fields still yield their
    // separator, giving a record of just ";" and CR LF.
    const QByteArray expected = "\xEF\xBB\xBF"
                                "\xD0\xA0\xD0\xB0\xD0\xB1\xD0\xBE\xD1\x82\xD0\xBD\xD0\xB8\xD0\xBA;"
                                "\xD0\xA1\xD1\x83\xD0\xBC\xD0\xBC\xD0\xB0\r\n"
                                "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2 \xD0\x98.;1 000,50\r\n"
                                "\"\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2; \xD0\x9F.\";"
                                "\"\xD0\xB4\xD0\xB2\xD0\xB0\n\xD1\x80\xD1\x8F\xD0\xB4\xD0\xB0\"\r\n"
                                ";\r\n";
    EXPECT_EQ(bytes, expected);
    // No rows: the header record alone, still ended.
    EXPECT_EQ(csv_document({QStringLiteral("A"), QStringLiteral("B")}, {}), QByteArray("\xEF\xBB\xBF" "A;B\r\n"));
}

class CsvWriterFileTest : public SandboxTest {};

TEST_F(CsvWriterFileTest, WritesTheDocumentBytesAndReplacesAnOlderFile) {
    const QString path = sandbox() + QStringLiteral("/выгрузка.csv");
    {
        // The inner scope closes the file, flushing the old content before write_csv_file runs.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // These 46 bytes outlast the 44 of the new document, so overwriting without truncation
        // would leave a two-byte tail.
        old.write("older and longer content that must not survive");
    }
    const QStringList header{QStringLiteral("Имя"), QStringLiteral("Комментарий")};
    const QList<QStringList> rows{{QStringLiteral("А"), QStringLiteral("x\ny")}};
    write_csv_file(path, header, rows);
    EXPECT_EQ(read_all(path), csv_document(header, rows));
    // Nothing else was left beside it.
    EXPECT_EQ(QDir(sandbox()).entryList(QDir::Files), QStringList{QStringLiteral("выгрузка.csv")});
}

TEST_F(CsvWriterFileTest, AFailedWriteRaisesARussianErrorAndLeavesNoFile) {
    // The parent folder does not exist, so the file cannot be created.
    const QString missing = sandbox() + QStringLiteral("/нет/файл.csv");
    try {
        write_csv_file(missing, {QStringLiteral("A")}, {});
        FAIL() << "no error raised";
    } catch (const DataStorageError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не удалось записать файл «%1».\n")
                                               .arg(QDir::toNativeSeparators(missing))))
            << e.message().toStdString();
        // The reason, too, is in Russian.
        const QString reason = e.message().section(u'\n', 1);
        EXPECT_TRUE(std::any_of(reason.begin(), reason.end(), [](QChar c) { return c >= u'а' && c <= u'я'; }))
            << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(missing));

    // A folder where the file should go stays a folder.
    const QString folder = sandbox() + QStringLiteral("/taken.csv");
    // The inner folder makes the target a non-empty directory, and its survival shows the failed
    // write removed nothing.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inner")));
    EXPECT_THROW(write_csv_file(folder, {QStringLiteral("A")}, {{QStringLiteral("1")}}), DataStorageError);
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/inner")).isDir());
    // QDir::Files skips directories, so taken.csv itself is not listed.
    EXPECT_EQ(QDir(sandbox()).entryList(QDir::Files), QStringList());
}

} // namespace
