/*
 * Exercises the attachment service on a sandbox with files on disk, rows in the attachments table
 * and a recording opener in place of the desktop. Tests either go through add_attachment, which
 * copies a picked file and writes its row, or plant the row and the file separately to reach
 * states such as a row whose file is gone. The pinned clock makes stored names and times
 * predictable, so expectations can be exact. The later tests follow the link from a saved field
 * check, or from an employee's INN document, to a file: resolving yields a status and a message,
 * and opening adds the call to the desktop.
 */
#include "services/attachment_service.h"

#include "errors.h"
#include "platform/recording_desktop_opener.h"
#include "repositories/repository_fixture.h"
#include "services/storage_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Field names under which checks are saved. The evidence tests resolve files for the first two,
// while the third serves as a field for which evidence is not supported.
const QString kPatent = QStringLiteral("patent_number");
const QString kRkl = QStringLiteral("rkl_check");
const QString kInn = QStringLiteral("inn");

// Returns a marker text when the file cannot be opened, so that a missing copy shows up as a
// readable mismatch and is not mistaken for an empty file.
QString read_all(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    return QString::fromUtf8(f.readAll());
}

class AttachmentServiceTest : public RepositoryFixture {
public:
    using RepositoryFixture::sandbox; // for the case tables' set-up functions
    AttachmentService service;
    // The test keeps its own pointer to the opener it installs. That lets it set answer, which the
    // service sees as the desktop's success or failure, and read afterwards which files were
    // handed over.
    std::shared_ptr<RecordingDesktopOpener> opener = std::make_shared<RecordingDesktopOpener>();
    // Starts at 0 in each test, because the framework builds a new fixture object for each one.
    int source_count = 0;

    void SetUp() override {
        // The base set-up comes first, and the clock is pinned after it. The pinned second ends up
        // in both added_at and the stored file name, for example 2024-03-07_10-00-00_a.pdf, so
        // changing it breaks the exact names expected throughout.
        RepositoryFixture::SetUp();
        pin_clock(0); // 2024-03-07T10:00:00
        set_desktop_opener_for_tests(opener);
    }
    void TearDown() override {
        // Undoes the set-up in reverse order, so this test's recorder is taken out before the base
        // fixture is torn down.
        set_desktop_opener_for_tests(nullptr);
        RepositoryFixture::TearDown();
    }

    static qint64 add_employee(const QString &last_name = QStringLiteral("Иванов")) {
        SqliteConnection db = get_connection();
        // Plain SQL with just a last name keeps these tests independent of the employee code. The
        // value returned by the insert is used as the employee's id.
        return db.execute(QStringLiteral("INSERT INTO employees (last_name) VALUES (?)"), {last_name});
    }

    // A file the user picks, each in a folder of its own so that names may repeat.
    QString make_source(const QString &name, const QByteArray &content = "content") {
        // The counter gives each call a new folder: two calls for scan.pdf yield picked/1/scan.pdf
        // and picked/2/scan.pdf. The name-clash test needs both sources to exist at once under one
        // name.
        const QString folder = sandbox() + QStringLiteral("/picked/%1").arg(++source_count);
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + name;
        QFile f(path);
        // An EXPECT and not an ASSERT, since the ASSERT macros return without a value and so do
        // not compile in a function that returns one.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        // The file object is closed when the function returns, so the content is written out
        // before the caller hands the path to the service.
        f.write(content);
        return path;
    }

    // A row as it may stand in the database, file or no file.
    static qint64 insert_row(qint64 employee_id, const QString &type, const QString &file_path,
                             const QString &original = QStringLiteral("orig.pdf"),
                             const QString &file_name = QStringLiteral("stored.pdf"),
                             const QString &added_at = QStringLiteral("2024-03-01T09:00:00")) {
        // Goes straight to the repository, so nothing is copied and file_path may name a file that
        // does not exist. The default added_at lies before the pinned clock, which makes such a
        // row older than one added through the service unless a test gives another time.
        return AttachmentRepository().create({{QStringLiteral("employee_id"), employee_id},
                                              {QStringLiteral("attachment_type"), type},
                                              {QStringLiteral("file_name"), file_name},
                                              {QStringLiteral("original_file_name"), original},
                                              {QStringLiteral("file_path"), file_path},
                                              {QStringLiteral("added_at"), added_at},
                                              {QStringLiteral("comment"), QString()}});
    }

    // A file under the working data folder at a relative path.
    static QString put_file(const QString &relative, const QByteArray &content = "evidence") {
        // Takes the same relative form that rows store in file_path, so one text can serve for
        // both the file and its row. The absolute path is returned for checks on the disk.
        const QString path = get_app_root() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    static void store_check(qint64 employee_id, const QString &field, const QVariantMap &details) {
        // The value, outcome and source of the check are the same each time. Tests vary the
        // details map alone, because that is where the link to the evidence is kept.
        FieldVerificationRepository().replace_current(employee_id, field, QStringLiteral("123"),
                                                      QStringLiteral("confirmed"), QStringLiteral("manual"),
                                                      QStringLiteral("ok"), QString(), false, true, QString(),
                                                      details);
    }

    // A missing row becomes an empty record instead of a failed access. In primary_of this reads
    // as 0, the same as an unmarked row, so a test that needs the row to exist has to check that
    // separately.
    static Record row(qint64 id) { return AttachmentRepository().get_by_id(id).value_or(Record()); }
    static int primary_of(qint64 id) { return row(id).value(QStringLiteral("is_primary_photo")).toInt(); }
    static qint64 row_count() { return scalar(QStringLiteral("SELECT COUNT(*) FROM attachments")).toLongLong(); }
    // A folder that does not exist gives an empty list, just like an empty one. The failure tests
    // can therefore ask for no leftover files without caring whether the folder was created.
    static QStringList files_under(const QString &folder) {
        QStringList names;
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
        for (const QFileInfo &fi : entries)
            names.append(fi.fileName());
        return names;
    }
};

// ---- adding ----

TEST_F(AttachmentServiceTest, AddCopiesIntoTheTypeFolderUnderAStampedSafeNameKeepingTheTime) {
    // The folder is listed apart from the type because the two differ: patent_evidence goes to
    // patent and rkl_evidence to verification.
    struct Case {
        QString source_name;
        QString type;
        QString folder;
        QString stored_name;
        QString mime;
    };
    const QString stamp = QStringLiteral("2024-03-07_10-00-00_");
    // An unknown or empty type lands in the folder other, while the row keeps the type as given.
    // In the first name the number sign and both brackets each become one underscore. The sources
    // contain just their own name as text, so the expected MIME type has to come from the
    // extension, whose case does not matter; an unknown or absent extension gives an empty one.
    const Case cases[] = {
        {QStringLiteral("Паспорт №1 (копия).pdf"), QStringLiteral("passport"), QStringLiteral("passport"),
         stamp + QStringLiteral("Паспорт _1 _копия_.pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("scan.PDF"), QStringLiteral("patent_evidence"), QStringLiteral("patent"),
         stamp + QStringLiteral("scan.PDF"), QStringLiteral("application/pdf")},
        {QStringLiteral("check.png"), QStringLiteral("rkl_evidence"), QStringLiteral("verification"),
         stamp + QStringLiteral("check.png"), QStringLiteral("image/png")},
        {QStringLiteral("book.jpg"), QStringLiteral("medical_book_photo"), QStringLiteral("medical_book"),
         stamp + QStringLiteral("book.jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("inn.pdf"), QStringLiteral("inn_document"), QStringLiteral("inn_document"),
         stamp + QStringLiteral("inn.pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("data.zzqx"), QStringLiteral("mystery"), QStringLiteral("other"),
         stamp + QStringLiteral("data.zzqx"), QString()},
        {QStringLiteral("scan0001"), QString(), QStringLiteral("other"), stamp + QStringLiteral("scan0001"), QString()},
    };
    const qint64 employee = add_employee();
    // A time far from now, so that a copy which merely gets the time of copying cannot pass the
    // comparison below.
    const QDateTime old_time(QDate(2020, 1, 2), QTime(3, 4, 5));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source_name.toStdString());
        const QString source = make_source(c.source_name, c.source_name.toUtf8());
        {
            // Setting the time needs an open file, and the inner block closes it again before the
            // service reads the source.
            QFile f(source);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(old_time, QFileDevice::FileModificationTime));
        }
        const qint64 id = service.add_attachment(employee, source, c.type);
        const Record r = row(id);
        // The row stores the path relative to the working data folder, with forward slashes. This
        // keeps rows valid when that folder moves, as the resolve test further down relies on.
        const QString relative =
            QStringLiteral("attachments/%1/%2/%3").arg(QString::number(employee), c.folder, c.stored_name);
        EXPECT_EQ(r.value(QStringLiteral("file_name")).toString(), c.stored_name);
        EXPECT_EQ(r.value(QStringLiteral("original_file_name")).toString(), c.source_name);
        EXPECT_EQ(r.value(QStringLiteral("file_path")).toString(), relative);
        EXPECT_EQ(r.value(QStringLiteral("mime_type")).toString(), c.mime);
        EXPECT_EQ(r.value(QStringLiteral("attachment_type")).toString(), c.type);
        EXPECT_EQ(r.value(QStringLiteral("added_at")).toString(), QStringLiteral("2024-03-07T10:00:00"));
        EXPECT_EQ(r.value(QStringLiteral("is_primary_photo")).toInt(), 0);
        const QString copy = get_app_root() + QLatin1Char('/') + relative;
        // Each source holds its own name as content, so a copy of the wrong file would be noticed.
        EXPECT_EQ(read_all(copy), c.source_name);
        EXPECT_EQ(QFileInfo(copy).lastModified(), old_time);
        EXPECT_TRUE(QFileInfo::exists(source)); // a copy, not a move
    }
}

// The safe name becomes part of a stored path, so it must be a single path component and must not
// be lost for names in other alphabets. These cases call the static function directly, without the
// time stamp that add_attachment puts in front.
TEST_F(AttachmentServiceTest, SafeNameKeepsLettersDigitsOfAnyAlphabetAndFallsBackToEncodedName) {
    struct Case {
        QString name;
        QString safe;
    };
    // Letters and digits of any alphabet, blanks, dots, hyphens and underscores stay, and other
    // characters turn into one underscore each. In the shell-like name the dollar sign and bracket
    // give the two leading underscores. Slashes go but dots stay, so dir/../x\y.txt becomes
    // dir_.._x_y.txt. Blanks are cut at the ends alone. If nothing is left, the original name is
    // percent-encoded after file_: three blanks give three %20, while twenty are cut to sixteen,
    // which is 48 characters. A tab is not cut off as a blank, so it gives an underscore and not
    // the fallback.
    const Case cases[] = {
        {QStringLiteral("scan_v-2.final.pdf"), QStringLiteral("scan_v-2.final.pdf")},
        {QStringLiteral("Паспорт №1 (копия).pdf"), QStringLiteral("Паспорт _1 _копия_.pdf")},
        {QStringLiteral("  отчёт 2024 .docx  "), QStringLiteral("отчёт 2024 .docx")},
        {QStringLiteral("a<b>c:d\"e|f?g*h.txt"), QStringLiteral("a_b_c_d_e_f_g_h.txt")},
        {QStringLiteral("dir/../x\\y.txt"), QStringLiteral("dir_.._x_y.txt")},
        {QStringLiteral("$(rm -rf);`x`&'y'.sh"), QStringLiteral("__rm -rf___x___y_.sh")},
        {QStringLiteral("ΑΒΓ_中文_١٢٣.png"), QStringLiteral("ΑΒΓ_中文_١٢٣.png")},
        {QStringLiteral("😀 фото.jpg"), QStringLiteral("_ фото.jpg")},      // one mark per character
        {QStringLiteral("tab\there.txt"), QStringLiteral("tab_here.txt")}, // only the blank stays
        {QStringLiteral("\t"), QStringLiteral("_")},
        {QStringLiteral("   "), QStringLiteral("file_%20%20%20")},
        {QString(20, QLatin1Char(' ')), QStringLiteral("file_") + QStringLiteral("%20").repeated(16)},
        {QStringLiteral(" \u00A0 "), QStringLiteral("_")}, // a no-break space is no blank
        {QString(), QStringLiteral("file_")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AttachmentService::safe_file_name(c.name), c.safe) << c.name.toStdString();
}

TEST_F(AttachmentServiceTest, SameNameInTheSameSecondGetsACounterAndNeverOverwrites) {
    const qint64 employee = add_employee();
    // The clock stands still between the three calls, so the stamped names would be identical.
    // This forces the clash that would otherwise need two additions within one second.
    const qint64 first = service.add_attachment(employee, make_source(QStringLiteral("scan.pdf"), "first"), "passport");
    const qint64 second =
        service.add_attachment(employee, make_source(QStringLiteral("scan.pdf"), "second"), "passport");
    const qint64 third = service.add_attachment(employee, make_source(QStringLiteral("scan.pdf"), "third"), "passport");

    struct Expect {
        qint64 id;
        QString name;
        QByteArray content;
    };
    // The first file has no number and the counter starts at 2, placed before the extension so
    // that the file type stays recognisable. The original name remains scan.pdf in all three rows.
    const Expect expected[] = {
        {first, QStringLiteral("2024-03-07_10-00-00_scan.pdf"), "first"},
        {second, QStringLiteral("2024-03-07_10-00-00_scan (2).pdf"), "second"},
        {third, QStringLiteral("2024-03-07_10-00-00_scan (3).pdf"), "third"},
    };
    for (const Expect &e : expected) {
        const Record r = row(e.id);
        EXPECT_EQ(r.value(QStringLiteral("file_name")).toString(), e.name);
        EXPECT_EQ(r.value(QStringLiteral("original_file_name")).toString(), QStringLiteral("scan.pdf"));
        EXPECT_EQ(r.value(QStringLiteral("file_path")).toString(),
                  QStringLiteral("attachments/%1/passport/%2").arg(employee).arg(e.name));
        // Reading the content back through the stored path proves that each row leads to its own
        // file; distinct names alone would not show that an earlier copy survived.
        EXPECT_EQ(read_all(AttachmentService::resolve_file_path(r.value(QStringLiteral("file_path")).toString())),
                  QString::fromUtf8(e.content));
    }
}

TEST_F(AttachmentServiceTest, MissingSourceRaisesAndWritesNothing) {
    const qint64 employee = add_employee();
    EXPECT_THROW(service.add_attachment(employee, sandbox() + QStringLiteral("/gone.pdf"), "passport"),
                 DataStorageError);
    EXPECT_THROW(service.add_attachment(employee, sandbox(), "passport"), DataStorageError); // a folder
    // Both calls have to fail before a row is written, and the check below asks the same of the
    // target folder.
    EXPECT_EQ(row_count(), 0);
    EXPECT_TRUE(files_under(get_app_root() + QStringLiteral("/attachments/%1/passport").arg(employee)).isEmpty());
}

TEST_F(AttachmentServiceTest, FailedInsertRemovesTheCopyAndKeepsTheOldPrimaryMark) {
    const qint64 employee = add_employee();
    const qint64 old_photo =
        service.add_attachment(employee, make_source(QStringLiteral("old.jpg")), "photo", QString(), true);
    // An assertion that stops the test, because the later check that the mark survived means
    // nothing if it was never set.
    ASSERT_EQ(primary_of(old_photo), 1);
    const QString photo_folder = get_app_root() + QStringLiteral("/attachments/%1/photo").arg(employee);

    {
        // The trigger makes the database refuse the insert itself, so the failure comes late, when
        // the file is already copied and the old primary mark already cleared. The connection
        // lives in its own block and is gone before the service is called.
        SqliteConnection db = get_connection();
        db.exec_script(QStringLiteral("CREATE TRIGGER refuse_attachment BEFORE INSERT ON attachments"
                                      " BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    }
    EXPECT_THROW(service.add_attachment(employee, make_source(QStringLiteral("new.jpg")), "photo", QString(), true),
                 DatabaseError);
    EXPECT_EQ(primary_of(old_photo), 1); // the clearing was undone with the insert
    EXPECT_EQ(row_count(), 1);
    // The old photo's file alone remains, so the copy of new.jpg was removed after the failed
    // insert. Without that clean-up a file would stay on disk with no row pointing to it.
    EXPECT_EQ(files_under(photo_folder), QStringList{QStringLiteral("2024-03-07_10-00-00_old.jpg")});

    {
        // With the trigger still in place the next call would fail because of it, and the foreign
        // key would go untested.
        SqliteConnection db = get_connection();
        db.exec_script(QStringLiteral("DROP TRIGGER refuse_attachment;"));
    }
    // An employee that does not exist: the foreign key refuses the row.
    EXPECT_THROW(service.add_attachment(employee + 100, make_source(QStringLiteral("x.pdf")), "passport"),
                 DatabaseIntegrityError);
    EXPECT_TRUE(files_under(get_app_root() + QStringLiteral("/attachments/%1/passport").arg(employee + 100)).isEmpty());
}

TEST_F(AttachmentServiceTest, PrimaryPhotoRules) {
    struct Case {
        const char *name;
        QString type;
        bool flag;
        int new_mark;
        bool clears_others;
    };
    // The mark needs both the flag and the type photo. A flag on any other type is dropped without
    // an error and must not clear the existing mark, or the employee would be left with no primary
    // photo. The medical book case guards against matching types that merely contain the word
    // photo.
    const Case cases[] = {
        {"primary photo", QStringLiteral("photo"), true, 1, true},
        {"plain photo", QStringLiteral("photo"), false, 0, false},
        {"flag on a passport", QStringLiteral("passport"), true, 0, false},
        {"flag on a medical book photo", QStringLiteral("medical_book_photo"), true, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // New employees for each case keep the marks set by one case from changing the counts of
        // the next.
        const qint64 employee = add_employee();
        // The neighbour has a primary photo too, so clearing that is not limited to one employee
        // is noticed.
        const qint64 neighbour = add_employee(QStringLiteral("Петров"));
        const qint64 old_photo =
            service.add_attachment(employee, make_source(QStringLiteral("a.jpg")), "photo", QString(), true);
        // An older version left a mark on another type; a primary photo clears it too.
        const qint64 marked_scan = insert_row(employee, QStringLiteral("passport"), QStringLiteral("x"));
        // Set by SQL, since adding a passport through the service would leave the mark at 0, as
        // the third case shows.
        exec_unchecked(QStringLiteral("UPDATE attachments SET is_primary_photo = 1 WHERE id = ?"), {marked_scan});
        const qint64 other_employee_photo =
            service.add_attachment(neighbour, make_source(QStringLiteral("b.jpg")), "photo", QString(), true);

        const qint64 added = service.add_attachment(employee, make_source(QStringLiteral("c.jpg")), c.type,
                                                    QString(), c.flag);
        EXPECT_EQ(primary_of(added), c.new_mark);
        // Checked together with the new mark: after a primary photo the employee has one marked
        // row, the new one, and after any other addition the earlier marks stand as they were.
        EXPECT_EQ(primary_of(old_photo), c.clears_others ? 0 : 1);
        EXPECT_EQ(primary_of(marked_scan), c.clears_others ? 0 : 1);
        EXPECT_EQ(primary_of(other_employee_photo), 1);
    }
}

TEST_F(AttachmentServiceTest, StoredDetailsAreTrimmedAndTheDateNormalised) {
    struct Case {
        QString obtained;
        QString stored;
    };
    // Dates with dots are read day first, so 05.03.2024 is the fifth of March. A text that is no
    // date is stored as empty and does not stop the attachment from being added.
    const Case cases[] = {
        {QStringLiteral("05.03.2024"), QStringLiteral("2024-03-05")},
        {QStringLiteral("2024-03-05"), QStringLiteral("2024-03-05")},
        {QStringLiteral("вчера"), QString()},
        {QString(), QString()},
    };
    const qint64 employee = add_employee();
    for (const Case &c : cases) {
        const qint64 id = service.add_attachment(employee, make_source(QStringLiteral("inn.pdf")), "inn_document",
                                                 QStringLiteral("  с сайта  "), false,
                                                 QStringLiteral("  tax_registry_extract "), QStringLiteral(" fns "),
                                                 c.obtained);
        const Record r = row(id);
        EXPECT_EQ(r.value(QStringLiteral("obtained_at")).toString(), c.stored) << c.obtained.toStdString();
        // The text comparison above cannot tell null from empty, as a null value also converts to
        // an empty text. This line makes sure that an empty text is stored.
        EXPECT_FALSE(r.value(QStringLiteral("obtained_at")).isNull());
        EXPECT_EQ(r.value(QStringLiteral("document_kind")).toString(), QStringLiteral("tax_registry_extract"));
        EXPECT_EQ(r.value(QStringLiteral("source_kind")).toString(), QStringLiteral("fns"));
        // Unlike the two kinds, the comment is stored with its outer blanks. It is trimmed on
        // reading, where it appears as note in the list and the INN summary.
        EXPECT_EQ(r.value(QStringLiteral("comment")).toString(), QStringLiteral("  с сайта  "));
    }
}

// ---- listing ----

TEST_F(AttachmentServiceTest, ListIsDecoratedAndPutsThePrimaryPhotoFirst) {
    const qint64 employee = add_employee();
    // The clock moves on by a minute per addition, so the primary photo is the oldest of the three
    // rows. If it comes first, that is due to its mark and not to its age.
    pin_clock(0);
    const qint64 photo =
        service.add_attachment(employee, make_source(QStringLiteral("p.jpg")), "photo", QString(), true);
    pin_clock(60);
    const qint64 inn = service.add_attachment(employee, make_source(QStringLiteral("inn.pdf")), "inn_document",
                                              QStringLiteral("  примечание \n"), false,
                                              QStringLiteral("tax_registry_extract"), QStringLiteral("gosuslugi"));
    pin_clock(120);
    const qint64 odd = service.add_attachment(employee, make_source(QStringLiteral("o.bin")), "scanner_output");

    const RecordList rows = service.get_employee_attachments(employee);
    // Stops here on a wrong count, since the loop below reads three rows by index.
    ASSERT_EQ(rows.size(), 3);
    struct Expect {
        qint64 id;
        QString type_label;
        QString kind_label;
        QString source_label;
        QString note;
    };
    // After the photo the order is newest first: the row added at 120 seconds precedes the one
    // from 60. A type without a label shows its key. The INN type label gets the document kind
    // appended with just its first letter in lower case, so the capitals of the abbreviation stay.
    // The note loses its blanks and the line break.
    const Expect expected[] = {
        {photo, QStringLiteral("Фото работника"), QString(), QString(), QString()},
        {odd, QStringLiteral("scanner_output"), QString(), QString(), QString()},
        {inn, QStringLiteral("Документ ФНС по ИНН: актуальная выписка ФНС"), QStringLiteral("Актуальная выписка ФНС"),
         QStringLiteral("Госуслуги"), QStringLiteral("примечание")},
    };
    for (int i = 0; i < 3; ++i) {
        const Record &r = rows[i];
        EXPECT_EQ(r.value(QStringLiteral("id")).toLongLong(), expected[i].id) << i;
        EXPECT_EQ(r.value(QStringLiteral("attachment_type_label")).toString(), expected[i].type_label);
        EXPECT_EQ(r.value(QStringLiteral("document_kind_label")).toString(), expected[i].kind_label);
        EXPECT_EQ(r.value(QStringLiteral("source_kind_label")).toString(), expected[i].source_label);
        EXPECT_EQ(r.value(QStringLiteral("note")).toString(), expected[i].note);
    }
}

TEST_F(AttachmentServiceTest, TypeAndInnListLabelsFallBackToTheirKeys) {
    // The size and both ends of the list are fixed here, so adding a type or changing which one
    // comes first or last has to be done on purpose.
    EXPECT_EQ(ATTACHMENT_TYPE_OPTIONS.size(), 9);
    EXPECT_EQ(ATTACHMENT_TYPE_OPTIONS.first().key, QStringLiteral("photo"));
    EXPECT_EQ(ATTACHMENT_TYPE_OPTIONS.last().key, QStringLiteral("other"));
    EXPECT_EQ(attachment_type_label(QStringLiteral("inn_document")), QStringLiteral("Документ ФНС по ИНН"));
    EXPECT_EQ(attachment_type_label(QStringLiteral("medical_book_photo")), QStringLiteral("Фото медкнижки"));
    // A key that the list does not know is returned unchanged, so a row with an unfamiliar type
    // still shows something. An empty source stays empty.
    EXPECT_EQ(attachment_type_label(QStringLiteral("unknown")), QStringLiteral("unknown"));
    EXPECT_EQ(inn_document_kind_label(QStringLiteral("legacy_inn_certificate")),
              QStringLiteral("Ранее выданное свидетельство"));
    EXPECT_EQ(inn_document_source_label(QStringLiteral("manual")), QStringLiteral("Вручную"));
    EXPECT_EQ(inn_document_source_label(QStringLiteral("portal")), QStringLiteral("portal"));
    EXPECT_EQ(inn_document_source_label(QString()), QString());
}

// ---- deleting and opening ----

TEST_F(AttachmentServiceTest, DeleteRemovesOnlyFilesInsideTheCurrentAttachmentsFolder) {
    struct Case {
        const char *name;
        // Each function creates its file, reports the absolute path through the second argument
        // and returns the text to store in the row. The two differ on purpose, as one file can be
        // named by a relative, absolute or climbing path or by a link.
        std::function<QString(AttachmentServiceTest &, QString &file)> stored_path; // sets the file it names
        bool file_removed;
    };
    // A file in the sandbox but beside the working data folder, standing for a user's own document
    // that a stored path happens to reach.
    auto outside_file = [](AttachmentServiceTest &t) {
        const QString path = t.sandbox() + QStringLiteral("/user/важный.docx");
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
        return path;
    };
    const Case cases[] = {
        {"own relative path",
         [](AttachmentServiceTest &, QString &file) {
             // The 1 in the path is just a folder name. It need not be the id of the employee who
             // owns the row, because the decision depends on where the file lies.
             file = put_file(QStringLiteral("attachments/1/other/a.pdf"));
             return QStringLiteral("attachments/1/other/a.pdf");
         },
         true},
        {"absolute path inside the current attachments",
         [](AttachmentServiceTest &, QString &file) {
             file = put_file(QStringLiteral("attachments/1/other/b.pdf"));
             return file;
         },
         true},
        {"absolute path outside",
         [&](AttachmentServiceTest &t, QString &file) {
             file = outside_file(t);
             return file;
         },
         false},
        {"relative path climbing out",
         [&](AttachmentServiceTest &t, QString &file) {
             file = outside_file(t);
             // From attachments/1 the first two steps up reach the working data folder and the
             // third leaves it, arriving at the user folder. The text still begins with
             // attachments, so looking at the start of the unresolved path would delete the file.
             return QStringLiteral("attachments/1/../../../user/важный.docx");
         },
         false},
        {"inside the working folder but not attachments",
         [](AttachmentServiceTest &, QString &file) {
             // Being inside the working data folder is not enough; other data there must survive
             // the deletion of an attachment.
             file = put_file(QStringLiteral("data/notes.txt"));
             return QStringLiteral("data/notes.txt");
         },
         false},
        {"a neighbour folder named like attachments",
         [](AttachmentServiceTest &, QString &file) {
             // The folder name begins with the word attachments, so a comparison of path prefixes
             // without the closing slash would wrongly count this file as inside.
             file = put_file(QStringLiteral("attachments2/1/x.pdf"));
             return QStringLiteral("attachments2/1/x.pdf");
         },
         false},
        {"another working folder's attachments",
         [](AttachmentServiceTest &t, QString &file) {
             // The path has the usual layout but belongs to a different working folder, which may
             // still be using the file.
             file = t.sandbox() + QStringLiteral("/old/attachments/1/other/c.pdf");
             QDir().mkpath(QFileInfo(file).absolutePath());
             QFile f(file);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             return file;
         },
         false},
#ifndef Q_OS_WIN
        {"a link inside attachments to a user's file",
         [&](AttachmentServiceTest &t, QString &file) {
             file = outside_file(t);
             // The link's own path lies inside attachments while its target does not. The file
             // checked afterwards is the target, so a deletion that follows the link is caught.
             // The case is left out on Windows, where Qt's link call creates a shortcut file
             // instead of a symbolic link.
             const QString link = get_app_root() + QStringLiteral("/attachments/1/other/link.docx");
             QDir().mkpath(QFileInfo(link).absolutePath());
             EXPECT_TRUE(QFile::link(file, link));
             return QStringLiteral("attachments/1/other/link.docx");
         },
         false},
#endif
    };
    const qint64 employee = add_employee();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString file;
        // Runs first because it both creates the file and fills in file, which the last check
        // needs.
        const QString stored = c.stored_path(*this, file);
        const qint64 id = insert_row(employee, QStringLiteral("other"), stored);
        service.delete_attachment(id);
        // The row goes in each case, whatever happens to the file. A refusal to touch a file must
        // not leave an attachment that cannot be deleted.
        EXPECT_FALSE(AttachmentRepository().get_by_id(id).has_value());
        EXPECT_EQ(QFileInfo::exists(file), !c.file_removed);
    }
}

TEST_F(AttachmentServiceTest, DeleteOfAMissingFileOrUnknownIdNeverFails) {
    const qint64 employee = add_employee();
    const qint64 id = insert_row(employee, QStringLiteral("other"), QStringLiteral("attachments/1/other/gone.pdf"));
    // A second row with an equally absent file, which shows that neither the deletion by id nor
    // the unknown id removes more than was asked.
    const qint64 keep = insert_row(employee, QStringLiteral("other"), QStringLiteral("attachments/1/other/k.pdf"));
    EXPECT_NO_THROW(service.delete_attachment(id));
    EXPECT_NO_THROW(service.delete_attachment(99999));
    EXPECT_FALSE(AttachmentRepository().get_by_id(id).has_value());
    EXPECT_TRUE(AttachmentRepository().get_by_id(keep).has_value());
}

TEST_F(AttachmentServiceTest, ResolveFilePathJoinsRelativePathsToTheCurrentFolder) {
    const QString outside = sandbox() + QStringLiteral("/elsewhere/x.pdf");
    EXPECT_EQ(AttachmentService::resolve_file_path(outside), outside);
    // The blank and the number sign come through unchanged, so the result is a plain file path and
    // not an encoded URL.
    EXPECT_EQ(AttachmentService::resolve_file_path(QStringLiteral("attachments/5/photo/a b#1.jpg")),
              get_app_root() + QStringLiteral("/attachments/5/photo/a b#1.jpg"));
    // After a switch the same row finds its file in the new folder.
    const QString other = sandbox() + QStringLiteral("/switched");
    // The working data folder is looked up again at each call, so changing the variable takes
    // effect in the middle of the test.
    set_env("STAVLEN_HOME", other);
    EXPECT_EQ(AttachmentService::resolve_file_path(QStringLiteral("attachments/5/photo/a.jpg")),
              get_app_root() + QStringLiteral("/attachments/5/photo/a.jpg"));
    // Confirms that the switch took place. The comparison above uses get_app_root on both sides
    // and would also pass if the folder had stayed the same.
    EXPECT_TRUE(get_app_root().endsWith(QStringLiteral("/switched")));
}

TEST_F(AttachmentServiceTest, OpenAttachmentAsksTheDesktopOnlyForAnExistingFile) {
    const qint64 employee = add_employee();
    const qint64 present = service.add_attachment(employee, make_source(QStringLiteral("a.pdf")), "passport");
    const qint64 missing = insert_row(employee, QStringLiteral("passport"), QStringLiteral("attachments/1/x/no.pdf"));

    // An unknown id and a row without its file both give a plain false, and the call count shows
    // that the decision was made before the desktop was asked.
    EXPECT_FALSE(service.open_attachment(99999));
    EXPECT_FALSE(service.open_attachment(missing));
    EXPECT_EQ(opener->calls(), 0);

    EXPECT_TRUE(service.open_attachment(present));
    // The recorder now reports failure, and open_attachment passes that on. The attempt is still
    // recorded, which is why the expected list names the same file twice.
    opener->answer = false;
    EXPECT_FALSE(service.open_attachment(present));
    const QString expected = get_app_root() + QStringLiteral("/attachments/%1/passport/2024-03-07_10-00-00_a.pdf")
                                                  .arg(employee);
    EXPECT_EQ(opener->files, (QStringList{expected, expected}));
}

TEST_F(AttachmentServiceTest, StoredPathsThatClimbOutOfTheWorkingFolderAreNeverOpened) {
    // A file beside the working data folder, which a row "../" reaches.
    const QString beside = sandbox() + QStringLiteral("/private.pdf");
    QFile f(beside);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("private");
    // Closed by hand, because the object lives until the end of the test and the content should be
    // on disk before the paths are used.
    f.close();
    // The folder attachments/1/other is three levels deep, so the fourth step up leaves the
    // working data folder and reaches the file beside it.
    const QString climbing = QStringLiteral("attachments/1/other/../../../../private.pdf");
    // Makes sure that the climbing path really leads to the existing file. Otherwise the refusals
    // below could be passing for a file that is merely missing.
    ASSERT_EQ(QDir::cleanPath(get_app_root() + QLatin1Char('/') + climbing), QDir::cleanPath(beside));
    // The message shows the cleaned path in the platform's own notation, with the steps up
    // resolved, so the user sees where the file really is. All three ways of opening share this
    // text.
    const QString refusal = QStringLiteral("Файл находится за пределами рабочего каталога данных и не будет открыт:\n") +
                            QDir::toNativeSeparators(QDir::cleanPath(beside));

    const qint64 employee = add_employee();
    const qint64 attachment = insert_row(employee, QStringLiteral("other"), climbing);
    // A try block and not EXPECT_THROW, because the message of the exception is checked too. FAIL
    // covers the case where nothing is thrown.
    try {
        service.open_attachment(attachment);
        FAIL() << "a path outside the working data folder was opened";
    } catch (const DataStorageError &e) {
        EXPECT_EQ(e.message(), refusal);
    }

    const qint64 evidence = insert_row(employee, QStringLiteral("patent_evidence"), climbing);
    store_check(employee, kPatent, {{"evidence_present", true}, {"evidence_attachment_id", evidence}});
    // Evidence reports the refusal as a status where open_attachment throws. Both calls run before
    // the first pass of the loop, and opening must return just what resolving did, since it goes
    // no further unless the file is ready.
    for (const EvidenceResolution &r : {service.resolve_verification_evidence(employee, kPatent),
                                        service.open_verification_evidence(employee, kPatent)}) {
        EXPECT_EQ(r.status, QStringLiteral("path_outside"));
        EXPECT_EQ(r.message_level, QStringLiteral("warning"));
        EXPECT_EQ(r.message, refusal);
        // The link counts as present although its file is refused: it says that the check points
        // to an attachment, not that the file can be opened.
        EXPECT_TRUE(r.has_linked_evidence);
    }

    insert_row(employee, QStringLiteral("inn_document"), climbing);
    const InnDocumentSummary inn = service.open_inn_document(employee);
    EXPECT_EQ(inn.status, QStringLiteral("path_outside"));
    EXPECT_EQ(inn.message_level, QStringLiteral("warning"));
    EXPECT_EQ(inn.message, refusal);

    // Taken after all the refused attempts and before the one that succeeds, so a single count
    // covers them all.
    EXPECT_EQ(opener->calls(), 0);

    // An absolute stored path is used as it is.
    const qint64 absolute = insert_row(employee, QStringLiteral("other"), beside);
    EXPECT_TRUE(service.open_attachment(absolute));
    EXPECT_EQ(opener->files, QStringList{beside});
}

// ---- check evidence ----

struct EvidenceContext {
    // Filled in by the loop before the set-up function runs; 0 stands for a card that has not been
    // saved yet.
    qint64 employee = 0;
    qint64 attachment = 0;  // the row the resolution must find, 0 for none
    QString relative_path;  // its stored path
    QString name;           // the name the file_missing message must show
};

TEST_F(AttachmentServiceTest, EvidenceResolutionStopsAndMessages) {
    struct Case {
        const char *name;
        // When false the loop passes employee id 0 and creates no employee.
        bool saved_employee;
        QString field;
        // May be empty for cases that need no rows, so the loop tests it before calling.
        std::function<void(EvidenceContext &)> setup;
        QString status;
        QString level;
        QString message; // "{path}" stands for the full path
        bool linked;
    };
    // Creates the file and its row together, so a resolution that finds the row can end in ready.
    // The time of adding is a parameter because several cases depend on which row is newest.
    auto with_file = [](EvidenceContext &ctx, const QString &type, const QString &original, const QString &stored,
                        const QString &added_at = QStringLiteral("2024-03-01T09:00:00")) {
        const QString rel = QStringLiteral("attachments/%1/%2/%3").arg(ctx.employee).arg(type, stored);
        put_file(rel);
        return insert_row(ctx.employee, type, rel, original, stored, added_at);
    };
    // The cases follow the order in which the resolution gives up: unsaved card, unsupported
    // field, no saved check, no link in the details, no row for the link, no file. The earlier
    // reason wins, so an unsaved card with an unsupported field still reports missing_employee.
    // Broken links are warnings, while things not yet done are just information.
    const Case cases[] = {
        {"unsaved card, evidence field", false, kPatent, nullptr, QStringLiteral("missing_employee"),
         QStringLiteral("info"),
         QStringLiteral("Сначала сохраните карточку работника, затем откройте доказательство проверки патента."),
         false},
        {"unsaved card, any field", false, kInn, nullptr, QStringLiteral("missing_employee"), QStringLiteral("info"),
         QStringLiteral("Сначала сохраните карточку работника, затем откройте доказательство проверки inn."), false},
        {"field without evidence", true, kInn,
         [](EvidenceContext &ctx) { store_check(ctx.employee, kInn, {{"evidence_present", true}}); },
         QStringLiteral("unsupported"), QStringLiteral("info"),
         QStringLiteral("Открытие доказательства для проверки inn не поддерживается."), false},
        {"no saved check", true, kRkl, nullptr, QStringLiteral("verification_missing"), QStringLiteral("info"),
         QStringLiteral("Сохранённый результат проверки РКЛ не найден."), false},
        {"only a retired check", true, kPatent,
         [](EvidenceContext &ctx) {
             // The check has evidence but is no longer the current one, and clear_current makes it
             // count as if no check had been saved.
             store_check(ctx.employee, kPatent, {{"evidence_present", true}});
             FieldVerificationRepository().clear_current(ctx.employee, kPatent);
         },
         QStringLiteral("verification_missing"), QStringLiteral("info"),
         QStringLiteral("Сохранённый результат проверки патента не найден."), false},
        {"check without evidence", true, kPatent, [](EvidenceContext &ctx) { store_check(ctx.employee, kPatent, {}); },
         QStringLiteral("evidence_missing"), QStringLiteral("info"),
         QStringLiteral("Доказательство проверки патента ещё не приложено."), false},
        {"evidence keys that link nothing", true, kRkl,
         [](EvidenceContext &ctx) {
             // Each value is present but empty in meaning: false, 0 and blanks. A type alone says
             // where to search and does not count as a link.
             store_check(ctx.employee, kRkl,
                         {{"evidence_present", false}, {"evidence_attachment_id", 0},
                          {"evidence_file_name", "   "}, {"evidence_attachment_type", "rkl_evidence"}});
         },
         QStringLiteral("evidence_missing"), QStringLiteral("info"),
         QStringLiteral("Доказательство проверки РКЛ ещё не приложено."), false},
        {"linked id without any row", true, kPatent,
         [](EvidenceContext &ctx) { store_check(ctx.employee, kPatent, {{"evidence_attachment_id", 99999}}); },
         QStringLiteral("attachment_missing"), QStringLiteral("warning"),
         QStringLiteral("Связь с доказательством проверки патента найдена, но запись вложения не обнаружена."), true},
        {"linked name that no row of the type has", true, kRkl,
         [&](EvidenceContext &ctx) {
             // Two near misses: the first row has the right type but another name, the second the
             // right name but another type. A wanted name that is not found must not fall back to
             // some other file of the type.
             with_file(ctx, QStringLiteral("rkl_evidence"), QStringLiteral("a.pdf"), QStringLiteral("s_a.pdf"));
             with_file(ctx, QStringLiteral("other"), QStringLiteral("wanted.pdf"), QStringLiteral("s_w.pdf"));
             store_check(ctx.employee, kRkl, {{"evidence_file_name", "wanted.pdf"}});
         },
         QStringLiteral("attachment_missing"), QStringLiteral("warning"),
         QStringLiteral("Связь с доказательством проверки РКЛ найдена, но запись вложения не обнаружена."), true},
        {"linked id wins over a newer row", true, kPatent,
         [&](EvidenceContext &ctx) {
             // The linked row is from January and the other from February, so choosing by age
             // would return the wrong file.
             ctx.attachment = with_file(ctx, QStringLiteral("patent_evidence"), QStringLiteral("old.pdf"),
                                        QStringLiteral("s_old.pdf"), QStringLiteral("2024-01-01T00:00:00"));
             with_file(ctx, QStringLiteral("patent_evidence"), QStringLiteral("new.pdf"), QStringLiteral("s_new.pdf"),
                       QStringLiteral("2024-02-01T00:00:00"));
             store_check(ctx.employee, kPatent, {{"evidence_present", true}, {"evidence_attachment_id", ctx.attachment}});
         },
         QStringLiteral("ready"), QStringLiteral("info"), QString(), true},
        {"stale id falls back to the newest row of the type", true, kPatent,
         [&](EvidenceContext &ctx) {
             // No row has the id 99999, so the search turns to the type. The February row beats
             // the January one, and the March row does not count because its type is patent and
             // not patent_evidence.
             with_file(ctx, QStringLiteral("patent_evidence"), QStringLiteral("old.pdf"), QStringLiteral("s_old.pdf"),
                       QStringLiteral("2024-01-01T00:00:00"));
             ctx.attachment = with_file(ctx, QStringLiteral("patent_evidence"), QStringLiteral("new.pdf"),
                                        QStringLiteral("s_new.pdf"), QStringLiteral("2024-02-01T00:00:00"));
             with_file(ctx, QStringLiteral("patent"), QStringLiteral("newest.pdf"), QStringLiteral("s_p.pdf"),
                       QStringLiteral("2024-03-01T00:00:00"));
             store_check(ctx.employee, kPatent, {{"evidence_attachment_id", 99999}});
         },
         QStringLiteral("ready"), QStringLiteral("info"), QString(), true},
        {"only a file name finds the newest row with that name", true, kPatent,
         [&](EvidenceContext &ctx) {
             // The name is compared after trimming, and it picks the January row over a newer one
             // with another name. Neither an id nor the evidence flag is needed for this.
             ctx.attachment = with_file(ctx, QStringLiteral("patent_evidence"), QStringLiteral("chosen.pdf"),
                                        QStringLiteral("s_1.pdf"), QStringLiteral("2024-01-01T00:00:00"));
             with_file(ctx, QStringLiteral("patent_evidence"), QStringLiteral("later.pdf"), QStringLiteral("s_2.pdf"),
                       QStringLiteral("2024-02-01T00:00:00"));
             store_check(ctx.employee, kPatent, {{"evidence_file_name", "  chosen.pdf "}});
         },
         QStringLiteral("ready"), QStringLiteral("info"), QString(), true},
        {"the stored name matches as well", true, kRkl,
         [&](EvidenceContext &ctx) {
             // Here the wanted name equals the stored file name and not the original one, x.pdf.
             ctx.attachment = with_file(ctx, QStringLiteral("rkl_evidence"), QStringLiteral("x.pdf"),
                                        QStringLiteral("2024_x.pdf"));
             store_check(ctx.employee, kRkl, {{"evidence_file_name", "2024_x.pdf"}});
         },
         QStringLiteral("ready"), QStringLiteral("info"), QString(), true},
        {"the evidence type of the details is searched", true, kPatent,
         [&](EvidenceContext &ctx) {
             // The type from the details, trimmed of its blanks, replaces the field's usual
             // evidence type. With no id or name given, the row of that type is taken.
             ctx.attachment =
                 with_file(ctx, QStringLiteral("other"), QStringLiteral("o.pdf"), QStringLiteral("s_o.pdf"));
             store_check(ctx.employee, kPatent, {{"evidence_present", true}, {"evidence_attachment_type", " other "}});
         },
         QStringLiteral("ready"), QStringLiteral("info"), QString(), true},
        {"file removed by hand", true, kRkl,
         [&](EvidenceContext &ctx) {
             // The file is created and then deleted again, leaving a valid row. The resolution
             // must still return the attachment and the path, so that the message can say what is
             // missing and where.
             ctx.attachment = with_file(ctx, QStringLiteral("rkl_evidence"), QStringLiteral("Скан РКЛ.pdf"),
                                        QStringLiteral("s_r.pdf"));
             ctx.relative_path = QStringLiteral("attachments/%1/rkl_evidence/s_r.pdf").arg(ctx.employee);
             QFile::remove(get_app_root() + QLatin1Char('/') + ctx.relative_path);
             store_check(ctx.employee, kRkl, {{"evidence_present", true}, {"evidence_attachment_id", ctx.attachment}});
         },
         QStringLiteral("file_missing"), QStringLiteral("warning"),
         QStringLiteral("Доказательство проверки РКЛ найдено, но файл недоступен: Скан РКЛ.pdf\n{path}"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EvidenceContext ctx;
        ctx.employee = c.saved_employee ? add_employee() : 0;
        if (c.setup)
            c.setup(ctx);
        // Resolving describes the state in its result and leaves the desktop alone, as the count
        // after the loop confirms.
        const EvidenceResolution r = service.resolve_verification_evidence(ctx.employee, c.field);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.message_level, c.level);
        EXPECT_EQ(r.field_name, c.field);
        EXPECT_EQ(r.has_linked_evidence, c.linked);
        // The quick yes-or-no question must agree with the full resolution in each case, including
        // those where the link exists but its row or file does not.
        EXPECT_EQ(service.has_verification_evidence(ctx.employee, c.field), c.linked);
        // A set id means that a row must be found. The attachment_missing cases take the other
        // branch: they are linked, yet have neither a record nor a path to return.
        if (ctx.attachment > 0) {
            ASSERT_TRUE(r.attachment.has_value());
            EXPECT_EQ(r.attachment->value(QStringLiteral("id")).toLongLong(), ctx.attachment);
            // The evidence comes back as the bare database row, without the labels that the
            // attachment list adds.
            EXPECT_FALSE(r.attachment->contains(QStringLiteral("attachment_type_label")));
            const QString expected_path =
                get_app_root() + QLatin1Char('/') + r.attachment->value(QStringLiteral("file_path")).toString();
            ASSERT_TRUE(r.file_path.has_value());
            EXPECT_EQ(*r.file_path, expected_path);
            // The full path depends on the employee id and the working folder, which are not known
            // when the table is built, so the placeholder is filled in here. The message is copied
            // first because replace changes its string in place.
            EXPECT_EQ(r.message, QString(c.message).replace(QStringLiteral("{path}"),
                                                            QDir::toNativeSeparators(expected_path)));
        } else {
            EXPECT_FALSE(r.attachment.has_value());
            EXPECT_FALSE(r.file_path.has_value());
            EXPECT_EQ(r.message, c.message);
        }
    }
    EXPECT_EQ(opener->calls(), 0);
}

TEST_F(AttachmentServiceTest, FileMissingNamesTheFileByTheFirstNameAtHand) {
    struct Case {
        QString original;
        QString stored;
        QString evidence_name;
        QString shown;
    };
    // The order is original name, stored name, name from the check's details, and last the file
    // part of the path. A name of blanks counts as absent, so the third case goes on to e.pdf, and
    // with all three empty the message shows on_disk.pdf.
    const Case cases[] = {
        {QStringLiteral("Скан.pdf"), QStringLiteral("s.pdf"), QStringLiteral("e.pdf"), QStringLiteral("Скан.pdf")},
        {QString(), QStringLiteral("s.pdf"), QStringLiteral("e.pdf"), QStringLiteral("s.pdf")},
        {QStringLiteral("  "), QString(), QStringLiteral("e.pdf"), QStringLiteral("e.pdf")},
        {QString(), QString(), QString(), QStringLiteral("on_disk.pdf")},
    };
    for (const Case &c : cases) {
        const qint64 employee = add_employee();
        // No file is created at this path, so each case ends in file_missing and its message has
        // to name the file.
        const QString rel = QStringLiteral("attachments/%1/patent/on_disk.pdf").arg(employee);
        const qint64 id = insert_row(employee, QStringLiteral("patent_evidence"), rel, c.original, c.stored);
        QVariantMap details{{"evidence_attachment_id", id}};
        // An empty name is left out of the map altogether, which gives the last case details
        // without that key.
        if (!c.evidence_name.isEmpty())
            details.insert(QStringLiteral("evidence_file_name"), c.evidence_name);
        store_check(employee, kPatent, details);
        const EvidenceResolution r = service.resolve_verification_evidence(employee, kPatent);
        EXPECT_EQ(r.status, QStringLiteral("file_missing"));
        EXPECT_EQ(r.message, QStringLiteral("Доказательство проверки патента найдено, но файл недоступен: %1\n%2")
                                 .arg(c.shown, QDir::toNativeSeparators(get_app_root() + QLatin1Char('/') + rel)));
    }
}

TEST_F(AttachmentServiceTest, OpenEvidenceHandsTheReadyFileToTheDesktop) {
    const qint64 employee = add_employee();
    const qint64 id = service.add_attachment(employee, make_source(QStringLiteral("p.pdf")), "patent_evidence");
    store_check(employee, kPatent, {{"evidence_present", true}, {"evidence_attachment_id", id}});
    // A saved check without evidence, so the last part of the test stops at evidence_missing and
    // not at a missing check.
    store_check(employee, kRkl, {});

    EvidenceResolution r = service.open_verification_evidence(employee, kPatent);
    EXPECT_EQ(r.status, QStringLiteral("opened"));
    EXPECT_EQ(r.message_level, QStringLiteral("info"));
    EXPECT_EQ(r.message, QString());
    ASSERT_EQ(opener->files.size(), 1);
    // What goes to the desktop is the same full path that the result reports.
    EXPECT_EQ(opener->files.first(), *r.file_path);

    // The file itself is still ready; just the desktop's answer changes, which separates
    // open_failed from the states found by resolving.
    opener->answer = false;
    r = service.open_verification_evidence(employee, kPatent);
    EXPECT_EQ(r.status, QStringLiteral("open_failed"));
    EXPECT_EQ(r.message_level, QStringLiteral("warning"));
    EXPECT_EQ(r.message, QStringLiteral("Не удалось открыть доказательство проверки патента."));

    // Anything but ready comes back as resolved, without asking the desktop.
    r = service.open_verification_evidence(employee, kRkl);
    EXPECT_EQ(r.status, QStringLiteral("evidence_missing"));
    EXPECT_EQ(r.message, QStringLiteral("Доказательство проверки РКЛ ещё не приложено."));
    // Two attempts for the patent, of which the second failed, and none for the check without
    // evidence.
    EXPECT_EQ(opener->files.size(), 2);
}

// ---- INN document ----

TEST_F(AttachmentServiceTest, InnSummaryWithoutDocumentIsTheEmptyOne) {
    const qint64 employee = add_employee();
    // The employee does have an attachment, but of another type, so the summary must look at the
    // type and not at whether any row exists.
    insert_row(employee, QStringLiteral("other"), QStringLiteral("x"));
    // Zero and negative ids are treated like an employee without a document and raise no error.
    // The casts give the list a single element type, which the loop needs.
    for (const qint64 id : {qint64(0), qint64(-3), employee}) {
        const InnDocumentSummary s = service.get_inn_document_summary(id);
        EXPECT_FALSE(s.has_document);
        EXPECT_EQ(s.status_key, QStringLiteral("missing"));
        EXPECT_EQ(s.status_label, QStringLiteral("Документ по ИНН отсутствует"));
        EXPECT_EQ(s.attachment_id, 0);
        EXPECT_FALSE(s.attachment.has_value());
        EXPECT_EQ(s.file_name, QString());
        EXPECT_EQ(s.document_kind_label, QString());
        EXPECT_EQ(s.added_at, QString());
        // The service address is filled in even when there is no document.
        EXPECT_TRUE(s.service_url.startsWith(QStringLiteral("https://")));
        EXPECT_TRUE(s.service_url.endsWith(QStringLiteral("/inn.do")));
    }
}

TEST_F(AttachmentServiceTest, InnSummaryByKindAndSource) {
    struct Case {
        QString kind;
        QString source;
        QString status_key;
        QString status_label;
        QString kind_label;
        QString source_label;
        QString type_label;
    };
    // The kind doubles as the status key, and an empty kind gives attached. An unknown kind keeps
    // its own key as label but gets the general status text. In the type label just the first
    // letter is lowered, so Scan_copy appears there as scan_copy and unchanged in the kind label.
    const Case cases[] = {
        {QStringLiteral("tax_registry_extract"), QStringLiteral("fns"), QStringLiteral("tax_registry_extract"),
         QStringLiteral("Приложена выписка"), QStringLiteral("Актуальная выписка ФНС"), QStringLiteral("ФНС"),
         QStringLiteral("Документ ФНС по ИНН: актуальная выписка ФНС")},
        {QStringLiteral("legacy_inn_certificate"), QStringLiteral("manual"), QStringLiteral("legacy_inn_certificate"),
         QStringLiteral("Приложено свидетельство"), QStringLiteral("Ранее выданное свидетельство"),
         QStringLiteral("Вручную"), QStringLiteral("Документ ФНС по ИНН: ранее выданное свидетельство")},
        {QString(), QString(), QStringLiteral("attached"), QStringLiteral("Приложен документ"), QString(), QString(),
         QStringLiteral("Документ ФНС по ИНН")},
        {QStringLiteral("Scan_copy"), QStringLiteral("portal"), QStringLiteral("Scan_copy"),
         QStringLiteral("Приложен документ"), QStringLiteral("Scan_copy"), QStringLiteral("portal"),
         QStringLiteral("Документ ФНС по ИНН: scan_copy")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status_key.toStdString());
        const qint64 employee = add_employee();
        const qint64 id = service.add_attachment(employee, make_source(QStringLiteral("ИНН.pdf")), "inn_document",
                                                 QStringLiteral(" взят на сайте "), false, c.kind, c.source,
                                                 QStringLiteral("01.02.2024"));
        const InnDocumentSummary s = service.get_inn_document_summary(employee);
        EXPECT_TRUE(s.has_document);
        EXPECT_EQ(s.attachment_id, id);
        EXPECT_EQ(s.status_key, c.status_key);
        EXPECT_EQ(s.status_label, c.status_label);
        EXPECT_EQ(s.document_kind, c.kind);
        EXPECT_EQ(s.document_kind_label, c.kind_label);
        EXPECT_EQ(s.source_kind, c.source);
        EXPECT_EQ(s.source_kind_label, c.source_label);
        EXPECT_EQ(s.file_name, QStringLiteral("ИНН.pdf"));
        // The date was given as 01.02.2024 and is read day first, hence February.
        EXPECT_EQ(s.obtained_at, QStringLiteral("2024-02-01"));
        EXPECT_EQ(s.added_at, QStringLiteral("2024-03-07T10:00:00"));
        EXPECT_EQ(s.note, QStringLiteral("взят на сайте"));
        ASSERT_TRUE(s.attachment.has_value());
        EXPECT_EQ(s.attachment->value(QStringLiteral("attachment_type_label")).toString(), c.type_label);
        // The summary alone leaves the status empty; open_inn_document fills it in. The state of
        // the document itself is in status_key.
        EXPECT_EQ(s.status, QString());
    }
}

TEST_F(AttachmentServiceTest, InnSummaryTakesTheNewestDocument) {
    const qint64 employee = add_employee();
    const QString doc = QStringLiteral("inn_document");
    insert_row(employee, doc, QStringLiteral("a"), QStringLiteral("old.pdf"), QStringLiteral("s1"),
               QStringLiteral("2024-01-01T00:00:00"));
    // This row and the next have the same time of adding, so the tie has to be settled by the
    // higher id.
    const qint64 tie_low = insert_row(employee, doc, QStringLiteral("b"), QStringLiteral("tie1.pdf"),
                                      QStringLiteral("s2"), QStringLiteral("2024-02-01T00:00:00"));
    const qint64 tie_high = insert_row(employee, doc, QStringLiteral("c"), QString(), QStringLiteral("tie2_stored.pdf"),
                                       QStringLiteral("2024-02-01T00:00:00"));
    // Newer than all the documents but of another type, so it must not be chosen.
    insert_row(employee, QStringLiteral("other"), QStringLiteral("d"), QStringLiteral("newer.pdf"),
               QStringLiteral("s4"), QStringLiteral("2024-03-01T00:00:00"));
    const InnDocumentSummary s = service.get_inn_document_summary(employee);
    EXPECT_EQ(s.attachment_id, tie_high);
    EXPECT_NE(s.attachment_id, tie_low);
    EXPECT_EQ(s.file_name, QStringLiteral("tie2_stored.pdf")); // the stored name when the original is empty
}

TEST_F(AttachmentServiceTest, OpenInnDocumentStatuses) {
    // The test uses a separate employee for each state, so a document added for one cannot change
    // the outcome of another.
    const qint64 none = add_employee();
    InnDocumentSummary s = service.open_inn_document(none);
    EXPECT_EQ(s.status, QStringLiteral("missing"));
    EXPECT_EQ(s.message_level, QStringLiteral("info"));
    EXPECT_EQ(s.message, QStringLiteral("Документ ФНС по ИНН ещё не приложен."));
    // An unsaved card gives the same status as a saved one without a document, whereas evidence
    // has a separate status for it.
    EXPECT_EQ(service.open_inn_document(0).status, QStringLiteral("missing"));

    const qint64 lost = add_employee();
    const QString rel = QStringLiteral("attachments/%1/inn_document/s.pdf").arg(lost);
    // The row is planted without a file, so the document is found but cannot be opened.
    insert_row(lost, QStringLiteral("inn_document"), rel, QStringLiteral("Выписка.pdf"));
    s = service.open_inn_document(lost);
    EXPECT_EQ(s.status, QStringLiteral("file_missing"));
    EXPECT_EQ(s.message_level, QStringLiteral("warning"));
    EXPECT_EQ(s.message, QStringLiteral("Документ ФНС по ИНН найден, но файл недоступен: Выписка.pdf\n") +
                             QDir::toNativeSeparators(get_app_root() + QLatin1Char('/') + rel));
    // Neither the missing document nor the lost file may reach the desktop. This also makes the
    // count at the end refer to the last employee alone.
    EXPECT_EQ(opener->calls(), 0);

    const qint64 present = add_employee();
    service.add_attachment(present, make_source(QStringLiteral("inn.pdf")), "inn_document");
    s = service.open_inn_document(present);
    EXPECT_EQ(s.status, QStringLiteral("opened"));
    EXPECT_EQ(s.message_level, QStringLiteral("info"));
    EXPECT_EQ(s.message, QString());
    EXPECT_TRUE(s.has_document);
    // The second call finds the same file but the desktop refuses it, so the status changes to
    // open_failed.
    opener->answer = false;
    s = service.open_inn_document(present);
    EXPECT_EQ(s.status, QStringLiteral("open_failed"));
    EXPECT_EQ(s.message_level, QStringLiteral("warning"));
    EXPECT_EQ(s.message, QStringLiteral("Не удалось открыть документ ФНС по ИНН."));
    // Both attempts were handed to the desktop, the failed one included.
    EXPECT_EQ(opener->files.size(), 2);
}

} // namespace
