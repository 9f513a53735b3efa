/*
 * Drives ZipWriter and ZipReader against real archives in a temporary folder and in memory. A
 * writer collects entries through add_file, add_bytes and add_copy, and the archive comes into
 * being at commit; a reader then lists, reads or extracts it. Where the writer would refuse a
 * name, or the stored form of an entry matters, the tests go to libzip directly, so the two
 * classes are not checked only against each other. Failure tests compare the Russian text of
 * DataStorageError and look at the folder afterwards, because a failed commit must leave neither a
 * damaged target nor a temporary file.
 */
#include "platform/zip_archive.h"

#include "errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <functional>
#include <sys/stat.h>
#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif
#include <csignal>
#include <zip.h>

namespace {

// Missing parent folders are created first. An ASSERT here returns from this helper alone, so the
// calling test carries on with the failure recorded.
void write_file(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file that cannot be opened gives an empty array, the same as an empty file, so callers compare
// with non-empty contents.
QByteArray read_file(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes an archive with raw libzip, so that names the writer refuses can be made.
void write_raw_zip(const QString &path, const QList<std::pair<QByteArray, QByteArray>> &entries, bool last_is_symlink = false) {
    int err = 0;
    // ZIP_TRUNCATE empties an archive already at this path. The extraction test reuses one path
    // for its cases and would otherwise add to the entries of the case before.
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto &[name, data] = entries[i];
        // The final 0 tells libzip not to take ownership of the buffer. It is not copied either,
        // so the bytes must live until zip_close; binding by reference into entries ensures that.
        zip_source_t *src = zip_source_buffer(za, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t idx = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(idx, 0) << name.constData();
        // For Unix entries the file mode sits in the upper 16 bits of the external attributes:
        // S_IFLNK | 0777 is 0xA1FF, which becomes 0xA1FF0000. The data of such an entry is the
        // link's target.
        if (last_is_symlink && i == entries.size() - 1)
            zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    // libzip reads the sources and writes the archive here, so a failure in either shows up in
    // this result.
    ASSERT_EQ(zip_close(za), 0);
}

// Each test gets its own temporary folder, deleted with the fixture, so file names may repeat
// between tests and a full listing of the folder shows just what that test left.
class ZipArchiveTest : public ::testing::Test {
protected:
    QString path(const QString &name) const { return m_dir.path() + u'/' + name; }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ZipArchiveTest, WritesEntriesInOrderWithTimesAndReadsThemBack) {
    // Large enough to make reading back more than a trivial few bytes, and checked by size, by
    // read and by extraction.
    const QByteArray db(200'000, 'x');
    write_file(path(QStringLiteral("snapshot.db")), db);
    // Both times have even seconds because the classic ZIP time field counts in steps of two; an
    // odd second might not come back equal.
    const QDateTime file_time(QDate(2023, 5, 17), QTime(9, 30, 12));
    const QDateTime bytes_time(QDate(2024, 2, 29), QTime(23, 59, 58));
    const QByteArray manifest = QStringLiteral("{\"version\": \"Кадрион\"}").toUtf8();

    ZipWriter writer(path(QStringLiteral("out.zip")));
    writer.add_file(QStringLiteral("data/stavlen.db"), path(QStringLiteral("snapshot.db")), file_time);
    // The length is given explicitly: without it the leading zero byte would end the string and
    // the entry would be empty.
    writer.add_bytes(QStringLiteral("templates/custom/Договор №1.docx"), QByteArray("\0\1\2", 3), bytes_time);
    writer.add_bytes(QStringLiteral("backup_manifest.json"), manifest, bytes_time);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("out.zip")))) << "nothing may appear before commit";
    writer.commit();

    ZipReader reader(path(QStringLiteral("out.zip")));
    ASSERT_EQ(reader.entries().size(), 3);
    EXPECT_EQ(reader.entries()[0].name, QStringLiteral("data/stavlen.db"));
    EXPECT_EQ(reader.entries()[1].name, QStringLiteral("templates/custom/Договор №1.docx"));
    EXPECT_EQ(reader.entries()[2].name, QStringLiteral("backup_manifest.json"));
    EXPECT_EQ(reader.entries()[0].size, db.size());
    EXPECT_EQ(reader.entries()[0].modified, file_time);
    EXPECT_EQ(reader.entries()[1].modified, bytes_time);
    EXPECT_FALSE(reader.entries()[0].is_directory);
    EXPECT_FALSE(reader.entries()[0].is_symlink);
    EXPECT_EQ(reader.read(0), db);
    EXPECT_EQ(reader.read(QStringLiteral("backup_manifest.json")), manifest);
    // An unknown name throws instead of giving an empty array, so it cannot be mistaken for an
    // entry without data.
    EXPECT_THROW(reader.read(QStringLiteral("missing")), DataStorageError);

    const QString out = path(QStringLiteral("restore"));
    // The target folder does not exist yet, nor do data and templates/custom below it; extraction
    // has to create them all.
    reader.extract_all(out);
    EXPECT_EQ(read_file(out + QStringLiteral("/data/stavlen.db")), db);
    EXPECT_EQ(read_file(out + QStringLiteral("/templates/custom/Договор №1.docx")), QByteArray("\0\1\2", 3));
    EXPECT_EQ(QFileInfo(out + QStringLiteral("/data/stavlen.db")).lastModified(), file_time);
}

TEST_F(ZipArchiveTest, FailedCommitLeavesTheTargetAsItWas) {
    const QString target = path(QStringLiteral("backup.zip"));
    const QString source = path(QStringLiteral("gone.db"));
    write_file(target, "previous archive");
    write_file(source, "data");

    ZipWriter writer(target);
    writer.add_file(QStringLiteral("data/stavlen.db"), source);
    // Removing the source after add_file succeeded moves the error into commit, at a moment when
    // the target already exists and could be lost.
    QFile::remove(source); // read only at commit
    try {
        writer.commit();
        FAIL() << "commit must fail";
    } catch (const DataStorageError &e) {
        // The message has two lines: which archive failed, then why. The reason is merely required
        // to be present.
        const QStringList lines = e.message().split(u'\n');
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], QStringLiteral("Не удалось записать архив «%1».").arg(target));
        EXPECT_FALSE(lines[1].isEmpty());
    }
    EXPECT_EQ(read_file(target), QByteArray("previous archive"));
    // Hidden files are listed too, so a temporary file with a leading dot would also be noticed.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("backup.zip")})
        << "no temporary file may be left behind";

    // Neither the constructor nor add_bytes touches the folder, so the missing path is reported by
    // commit alone.
    ZipWriter to_missing_folder(path(QStringLiteral("no/such/folder/x.zip")));
    to_missing_folder.add_bytes(QStringLiteral("a.txt"), "a", QDateTime());
    EXPECT_THROW(to_missing_folder.commit(), DataStorageError);
}

// libzip by itself leaves no file when an archive without entries is closed, so this case needs
// its own handling in the writer.
TEST_F(ZipArchiveTest, AnArchiveWithoutEntriesIsStillWritten) {
    ZipWriter writer(path(QStringLiteral("empty.zip")));
    writer.commit();
    ZipReader reader(path(QStringLiteral("empty.zip")));
    EXPECT_TRUE(reader.entries().isEmpty());
}

TEST_F(ZipArchiveTest, OpeningFailuresReadInRussian) {
    write_file(path(QStringLiteral("notes.txt")), "just text, no archive");
    struct Case {
        const char *name;
        std::function<void()> open;
        QString message;
    };
    // The broken bytes begin with a local header signature but have no central directory, so they
    // must be reported like plain text. A missing file gets a different reason. For in-memory data
    // the name passed to from_bytes stands in the message where a path would.
    const Case cases[] = {
        {"not a zip", [&] { ZipReader reader(path(QStringLiteral("notes.txt"))); },
         QStringLiteral("Не удалось открыть архив «%1».\nФайл не является ZIP-архивом.").arg(path(QStringLiteral("notes.txt")))},
        {"broken bytes", [] { ZipReader::from_bytes(QByteArray("PK\3\4 broken"), QStringLiteral("x.docx")); },
         QStringLiteral("Не удалось открыть архив «x.docx».\nФайл не является ZIP-архивом.")},
        {"missing", [&] { ZipReader reader(path(QStringLiteral("missing.zip"))); },
         QStringLiteral("Не удалось открыть архив «%1».\nФайл не найден.").arg(path(QStringLiteral("missing.zip")))},
    };
    for (const Case &c : cases) {
        try {
            c.open();
            // ADD_FAILURE does not leave the function, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": opened";
        } catch (const DataStorageError &e) {
            EXPECT_EQ(e.message(), c.message) << c.name;
        }
    }
}

TEST_F(ZipArchiveTest, WriterRefusesNamesThatAreNotPlainRelativePaths) {
    // The writer is stricter than safe_relative_name: "./a.txt" and "a//b.txt" are refused here,
    // while the reader's function would tidy such names. Backslash and an inner colon are tried on
    // Windows alone, where they have a meaning in paths.
    const char *const bad[] = {"", "/abs.txt", "../up.txt", "a/../b.txt", "C:/x.txt", "./a.txt", "a//b.txt",
#ifdef Q_OS_WIN
                               "a\\b.txt", "a/b:c.txt"
#endif
    };
    for (const char *name : bad) {
        ZipWriter writer(path(QStringLiteral("names.zip")));
        // The refusal comes from add_bytes, before any commit, so a bad name is reported at the
        // call that supplied it.
        EXPECT_THROW(writer.add_bytes(QString::fromUtf8(name), "x", QDateTime()), DataStorageError) << name;
    }
}

TEST_F(ZipArchiveTest, ExtractionRefusesEntriesThatLeaveTheFolder) {
    struct Case {
        const char *name;
        bool symlink;
    };
    // Drive prefixes are refused on every platform, even in the form "c:x" without a slash. The
    // "link" case has a harmless name and is refused for its kind.
    const Case cases[] = {
        {"../x", false},      {"/abs", false},       {"C:/x", false},     {"c:x", false},
        {"a/../../x", false}, {"d:\\evil.txt", false}, {"link", true},
#ifdef Q_OS_WIN
        {"..\\evil.txt", false},
#endif
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = path(QStringLiteral("evil.zip"));
        // A harmless entry first: the refusal must come before anything is written.
        write_raw_zip(archive, {{"fine.txt", "ok"}, {c.name, c.symlink ? "/etc/passwd" : "payload"}}, c.symlink);
        ZipReader reader(archive);
        // Confirms that the reader recognised the mode bits set by write_raw_zip; otherwise the
        // symlink case could pass for another reason.
        EXPECT_EQ(reader.entries()[1].is_symlink, c.symlink);
        const QString out = path(QStringLiteral("out"));
        EXPECT_THROW(reader.extract_all(out), DataStorageError);
        // A folder that was never created also lists as empty, so this holds whether or not
        // extraction made it before refusing.
        EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        // "../x" taken from out would land exactly here, next to the archive.
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x"))));
        // Clears leftovers so that one failing case does not make the following ones fail as well.
        QDir(out).removeRecursively();
    }
}

// The entry name "sub/x.txt" is acceptable in itself. The way out is a link already on disk, so a
// check of names alone would let the payload through to the outside folder.
TEST_F(ZipArchiveTest, ExtractionDoesNotFollowALinkStandingInTheFolder) {
    const QString outside = path(QStringLiteral("outside"));
    const QString out = path(QStringLiteral("out"));
    QDir().mkpath(outside);
    QDir().mkpath(out);
    // Creates out/sub pointing to outside; both folders must exist by now.
    ASSERT_TRUE(QFile::link(outside, out + QStringLiteral("/sub")));
    write_raw_zip(path(QStringLiteral("a.zip")), {{"sub/x.txt", "payload"}});
    ZipReader reader(path(QStringLiteral("a.zip")));
    EXPECT_THROW(reader.extract_all(out), DataStorageError);
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/x.txt")));
}

// A value is the cleaned name, nullopt a refusal. Cleaning drops "." and empty parts, so "./a//b/"
// becomes "a/b".
TEST_F(ZipArchiveTest, SafeRelativeNames) {
    struct Case {
        const char *name;
        std::optional<QString> expected;
    };
    // Outside Windows "..\\x" is one ordinary part, not a step up, and stays unchanged. The colon
    // in "12:30" is accepted, whereas the one in "C:a" looks like a drive and is refused.
    const Case cases[] = {
        {"a/b.txt", QStringLiteral("a/b.txt")},
        {"./a//b/", QStringLiteral("a/b")},
        {"dir/", QStringLiteral("dir")},
        {"../a", std::nullopt},
        {"/a", std::nullopt},
        {"C:a", std::nullopt},
        {"C:\\a", std::nullopt},
#ifdef Q_OS_WIN
        {"a\\b.txt", QStringLiteral("a/b.txt")},
        {"\\\\server\\share\\a", std::nullopt},
        {"a\\..\\..\\x", std::nullopt},
        {"a/b:stream", std::nullopt},
#else
        // Ordinary characters of a name here: nothing can leave the folder through them.
        {"exports/a\\b.txt", QStringLiteral("exports/a\\b.txt")},
        {"exports/..\\x", QStringLiteral("exports/..\\x")},
        {"exports/Отчёт 12:30.txt", QStringLiteral("exports/Отчёт 12:30.txt")},
        {"exports/../x", std::nullopt},
#endif
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZipReader::safe_relative_name(QString::fromUtf8(c.name)), c.expected) << c.name;
}

TEST_F(ZipArchiveTest, CopiesEntriesOfAnotherArchive) {
    const QByteArray big = QByteArray("compressible ").repeated(5000);
    write_raw_zip(path(QStringLiteral("src.zip")), {{"one.txt", big}, {"two.bin", QByteArray(300, '\0')}});
    ZipReader source(path(QStringLiteral("src.zip")));
    ZipWriter writer(path(QStringLiteral("dst.zip")));
    // Copied in reverse, so the order in the result has to follow the calls and not the source.
    // Without a third argument the entry keeps its name.
    writer.add_copy(source, 1);
    writer.add_copy(source, 0, QStringLiteral("renamed.txt"));
    writer.commit();
    ZipReader copy(path(QStringLiteral("dst.zip")));
    ASSERT_EQ(copy.entries().size(), 2);
    EXPECT_EQ(copy.entries()[0].name, QStringLiteral("two.bin"));
    EXPECT_EQ(copy.read(0), QByteArray(300, '\0'));
    EXPECT_EQ(copy.read(QStringLiteral("renamed.txt")), big);
    // Entry 1 of the copy is entry 0 of the source; renaming must not reset its time.
    EXPECT_EQ(copy.entries()[1].modified, source.entries()[0].modified);
}

// Small parts are stored and large ones deflated; a copy keeps each in its own form instead of
// deflating what was stored.
TEST_F(ZipArchiveTest, ACopyKeepsEachEntryStoredOrDeflatedAsItWas) {
    // 16 bytes times 20 give 320, small enough to be stored; the other entry has 13 times 5000, or
    // 65,000 bytes, and is deflated.
    const QByteArray small = QByteArray("<Relationships/>").repeated(20);
    const QByteArray big = QByteArray("compressible ").repeated(5000);
    ZipWriter first(path(QStringLiteral("first.zip")));
    first.set_compression_level(1);
    first.add_bytes(QStringLiteral("small.xml"), small, QDateTime());
    first.add_bytes(QStringLiteral("big.xml"), big, QDateTime());
    first.commit();
    ZipReader source(path(QStringLiteral("first.zip")));
    // No compression level is set on this writer. If it deflated the big entry afresh, the
    // compressed size could differ from the one made at level 1.
    ZipWriter second(path(QStringLiteral("second.zip")));
    second.add_copy(source, 0);
    second.add_copy(source, 1);
    second.commit();

    // Gives method and compressed size per entry, read through libzip. An archive that cannot be
    // opened gives an empty list, which the size check below catches.
    const auto methods = [](const QString &archive) {
        int err = 0;
        zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
        QList<std::pair<int, zip_uint64_t>> out;
        for (zip_uint64_t i = 0; za && i < zip_uint64_t(zip_get_num_entries(za, 0)); ++i) {
            zip_stat_t st;
            zip_stat_index(za, i, 0, &st);
            out.append({int(st.comp_method), st.comp_size});
        }
        if (za)
            zip_discard(za);
        return out;
    };
    const auto written = methods(path(QStringLiteral("first.zip")));
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0].first, ZIP_CM_STORE);
    EXPECT_EQ(written[1].first, ZIP_CM_DEFLATE);
    // 65,000 bytes must shrink below 6,500, which shows real compression and not just the method's
    // label.
    EXPECT_LT(written[1].second, zip_uint64_t(big.size()) / 10);
    EXPECT_EQ(methods(path(QStringLiteral("second.zip"))), written);
    ZipReader copy(path(QStringLiteral("second.zip")));
    EXPECT_EQ(copy.read(QStringLiteral("small.xml")), small);
    EXPECT_EQ(copy.read(QStringLiteral("big.xml")), big);
}

// In memory the writer gives the archive it would have written, and writes no file at all.
TEST_F(ZipArchiveTest, AnArchiveWrittenInMemoryReadsBackLikeAFile) {
    const QByteArray big = QByteArray("compressible ").repeated(5000);
    write_raw_zip(path(QStringLiteral("src.zip")), {{"one.txt", big}});
    ZipReader source(path(QStringLiteral("src.zip")));
    const QDateTime time(QDate(2024, 2, 29), QTime(23, 59, 58));
    // For a memory target the first argument is a label: no file of that name may appear, as the
    // listing after commit checks.
    ZipWriter writer(QStringLiteral("документ.docx"), ZipWriter::Target::Memory);
    writer.add_bytes(QStringLiteral("word/document.xml"), "<w:document/>", time);
    writer.add_copy(source, 0);
    writer.commit();
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("src.zip")});

    const ZipReader reader = ZipReader::from_bytes(writer.bytes());
    ASSERT_EQ(reader.entries().size(), 2);
    EXPECT_EQ(reader.entries()[0].name, QStringLiteral("word/document.xml"));
    EXPECT_EQ(reader.entries()[0].modified, time);
    EXPECT_EQ(reader.read(0), QByteArray("<w:document/>"));
    EXPECT_EQ(reader.read(QStringLiteral("one.txt")), big);
    EXPECT_THROW(writer.commit(), DataStorageError) << "committed once";

    // An empty archive must also work in memory, giving bytes that the reader accepts.
    ZipWriter empty(QStringLiteral("пусто.zip"), ZipWriter::Target::Memory);
    empty.commit();
    EXPECT_TRUE(ZipReader::from_bytes(empty.bytes()).entries().isEmpty());

    // Names are checked for memory targets as well, again at the add call.
    ZipWriter refused(QStringLiteral("x.zip"), ZipWriter::Target::Memory);
    EXPECT_THROW(refused.add_bytes(QStringLiteral("../a.txt"), "a", time), DataStorageError);
}

#ifndef Q_OS_WIN
TEST_F(ZipArchiveTest, AFailedSaveSaysWhyInRussian) {
    // Random bytes do not deflate, so the archive stays near 3 MiB and must hit the 1 MiB limit;
    // compressible data could fit and let commit succeed. The fixed seed repeats the same bytes in
    // each run.
    QByteArray noise(3 << 20, Qt::Uninitialized);
    QRandomGenerator random(7);
    random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    ZipWriter writer(path(QStringLiteral("big.zip")));
    writer.add_bytes(QStringLiteral("noise.bin"), noise, QDateTime());

    // Files limited to 1 MiB: the write fails as on a full disk, with the system's reason.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an ordinary error
    // that commit can report.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Lowers the soft limit alone. The hard limit stays, so an unprivileged process can raise the
    // soft one again.
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Stays empty if commit does not throw, and the comparison below then fails. Catching also
    // makes sure the limit is restored.
    QString message;
    try {
        writer.commit();
    } catch (const DataStorageError &e) {
        message = e.message();
    }
    // Restored before any check, since the limit applies to the whole process and would affect
    // later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_EQ(message, QStringLiteral("Не удалось записать архив «%1».\nОшибка записи файла. Файл слишком велик для "
                                      "этого диска.")
                           .arg(path(QStringLiteral("big.zip"))));
    // Neither the target nor a partial file may remain; names and sizes are printed to show what
    // was left.
    for (const QFileInfo &fi : QDir(m_dir.path()).entryInfoList(QDir::Files | QDir::Hidden))
        ADD_FAILURE() << fi.fileName().toStdString() << " " << fi.size();
}
#endif
