/*
 * Checks how names for exported documents, folders and tables are built from parts, and how a path
 * gets a counter when its name is taken. Each part is cleaned and cut to the cap of its role
 * before the parts are joined with a spaced hyphen, mostly followed by a time stamp. The path
 * tests work with real entries in a sandbox folder that is emptied before each table case. The
 * long-name test joins both halves: it builds names beyond the byte limit of a file system,
 * creates them and asks for a second free path.
 */
#include "services/document_file_name_builder.h"

#include "services/time_utils.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The 59 seconds would show up as 09-06 if the stamp were rounded; it is cut to the minute. The
// single-digit hour and minute show the leading zeros.
const QDateTime kMoment(QDate(2024, 3, 7), QTime(9, 5, 59));
// A hyphen separates hour and minute, since a colon is among the characters that the cleaning
// removes.
const QString kStamp = u"2024-03-07 09-05"_s;

// GoogleTest prints a std::string as text, so a failed comparison shows both names.
std::string show(const QString &s) { return s.toStdString(); }

QString repeated(const QString &piece, int times) { return piece.repeated(times); }

// The document title is cleaned like every other part; the whole name shows
// what happened to it.
struct CleanCase {
    const char *what;
    QString title;
    // Only the title part; the test adds the fixed remainder of the name.
    QString expected_title;
};

// Forbidden characters, control characters and white space act alike: a run of them, mixed or not,
// becomes one blank. Blanks and dots are then taken off both ends, and a title with nothing left
// becomes Документ. For example, the forbidden characters in "*. ? :" turn into blanks, which
// leaves a lone dot between blanks, and stripping the ends removes that as well. DEL and the
// zero-width space belong to none of these groups and stay.
TEST(DocumentFileNameBuilder, CleansEveryPart) {
    const CleanCase cases[] = {
        {"slash and its blanks collapse", u"Опись / чек-лист документов работника"_s,
         u"Опись чек-лист документов работника"_s},
        {"each forbidden character", u"a<b>c:d\"e/f\\g|h?i*j"_s, u"a b c d e f g h i j"_s},
        {"a run of forbidden characters", u"Акт<>:\"/\\|?*приёма"_s, u"Акт приёма"_s},
        {"forbidden next to blanks", u"Акт : приёма"_s, u"Акт приёма"_s},
        {"tab, line feed, carriage return", u"Акт\tприёма\r\nи\nпередачи"_s, u"Акт приёма и передачи"_s},
        {"other control characters", u"Акт\u0001\u001fприёма\u001c"_s, u"Акт приёма"_s},
        {"DEL is no control character", u"Акт\u007fприёма"_s, u"Акт\u007fприёма"_s},
        {"Unicode white space", u"Акт\u00a0\u2003 \u3000приёма"_s, u"Акт приёма"_s},
        {"zero-width space is kept", u"Акт\u200bприёма"_s, u"Акт\u200bприёма"_s},
        {"blanks and dots at both ends", u"  ..Договор №5..  "_s, u"Договор №5"_s},
        {"dots and blanks mixed at the ends", u". . Договор . ."_s, u"Договор"_s},
        {"inner dots and hyphens stay", u"Д-р И.И. Иванов"_s, u"Д-р И.И. Иванов"_s},
        {"guillemets stay", u"Договор с ООО «Ромашка»"_s, u"Договор с ООО «Ромашка»"_s},
        {"empty", u""_s, u"Документ"_s},
        {"null", QString(), u"Документ"_s},
        {"blank", u" \t\n "_s, u"Документ"_s},
        {"only forbidden characters", u"///"_s, u"Документ"_s},
        {"only dots", u"..."_s, u"Документ"_s},
        {"forbidden, dots and blanks", u"*. ? :"_s, u"Документ"_s},
        {"only control characters", u"\u0001\u0002"_s, u"Документ"_s},
    };
    for (const CleanCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The neighbouring parts need no cleaning, so a difference can only come from the title or
        // the frame around it.
        EXPECT_EQ(show(build_generated_document_file_name(c.title, u"Иванов"_s, u"ООО"_s, kMoment)),
                  show(c.expected_title + u" - Иванов - ООО - "_s + kStamp + u".docx"_s));
    }
}

// A name role: how to build a name around one part, and what the whole name
// must be for a given part text.
struct Role {
    const char *what;
    // Counted in characters, where a surrogate pair is one, and not in QChar units or bytes.
    int cap;
    std::function<QString(const QString &)> build;
    // Takes the part as it should look after cleaning and cutting, and puts the same frame around
    // it as build does.
    std::function<QString(const QString &)> expected;
};

// The other parts are a letter or two at most, so that the caps decide alone and the limit on
// bytes stays out of play. The widest frame is the bulk folder: with 80 Cyrillic letters at two
// bytes each its name comes to 240 bytes, still under 255. A new role with a longer frame or a
// higher cap could cross that limit and fail for another reason than its cap.
const Role roles[] = {
    {"document title", 80,
     [](const QString &v) { return build_generated_document_file_name(v, u"И"_s, u"О"_s, kMoment); },
     [](const QString &p) { return p + u" - И - О - "_s + kStamp + u".docx"_s; }},
    {"document employee", 60,
     [](const QString &v) { return build_generated_document_file_name(u"Д"_s, v, u"О"_s, kMoment); },
     [](const QString &p) { return u"Д - "_s + p + u" - О - "_s + kStamp + u".docx"_s; }},
    {"document employer", 50,
     [](const QString &v) { return build_generated_document_file_name(u"Д"_s, u"И"_s, v, kMoment); },
     [](const QString &p) { return u"Д - И - "_s + p + u" - "_s + kStamp + u".docx"_s; }},
    {"packet employee", 60, [](const QString &v) { return build_packet_folder_name(v, u"О"_s, kMoment); },
     [](const QString &p) { return u"Пакет документов - "_s + p + u" - О - "_s + kStamp; }},
    {"packet employer", 50, [](const QString &v) { return build_packet_folder_name(u"И"_s, v, kMoment); },
     [](const QString &p) { return u"Пакет документов - И - "_s + p + u" - "_s + kStamp; }},
    {"workflow title", 80,
     [](const QString &v) { return build_workflow_export_folder_name(v, u"И"_s, u"О"_s, kMoment); },
     [](const QString &p) { return p + u" - И - О - "_s + kStamp; }},
    {"bulk profile", 80, [](const QString &v) { return build_bulk_packet_folder_name(v, 3, kMoment); },
     [](const QString &p) { return u"Пакет документов - 3 сотрудников - "_s + p + u" - "_s + kStamp; }},
    {"report title", 80, [](const QString &v) { return build_report_export_file_name(v); },
     [](const QString &p) { return p + u" - без периода.docx"_s; }},
    {"report subject", 80, [](const QString &v) { return build_report_export_file_name(u"О"_s, v); },
     [](const QString &p) { return u"О - "_s + p + u" - без периода.docx"_s; }},
    {"report period end", 20, [](const QString &v) { return build_report_export_file_name(u"О"_s, {}, {}, v); },
     [](const QString &p) { return u"О - "_s + p + u".docx"_s; }},
    {"registry subject", 80, [](const QString &v) { return build_registry_export_file_name(v, kMoment); },
     [](const QString &p) { return u"Реестр сотрудников - "_s + p + u" - "_s + kStamp + u".csv"_s; }},
    {"problem title", 80, [](const QString &v) { return build_problem_export_file_name(v, u"С"_s, kMoment); },
     [](const QString &p) { return p + u" - С - "_s + kStamp + u".csv"_s; }},
    {"problem subject", 80, [](const QString &v) { return build_problem_export_file_name(u"П"_s, v, kMoment); },
     [](const QString &p) { return u"П - "_s + p + u" - "_s + kStamp + u".csv"_s; }},
};

TEST(DocumentFileNameBuilder, CutsEachPartToTheCapOfItsRole) {
    const QString ch = u"ж"_s;
    for (const Role &role : roles) {
        SCOPED_TRACE(role.what);
        const int cap = role.cap;
        struct Cut {
            const char *what;
            QString value;
            QString part;
        };
        // With a cap of 20, 17 letters and the spaced hyphen fill the cap exactly, and the loose
        // end is then stripped, which leaves 17. Likewise 16 letters followed by dot, blank,
        // hyphen and dot go back to 16. In the last case the tabs collapse first: 20 characters
        // are then ten letters with a blank after each, and losing the final blank leaves nine
        // pairs and one letter. That formula needs an even cap, which each role has.
        const Cut cuts[] = {
            {"exactly the cap stays whole", repeated(ch, cap), repeated(ch, cap)},
            {"longer is cut to the cap", repeated(ch, cap + 7), repeated(ch, cap)},
            {"cut after a separator loses blank and hyphen", repeated(ch, cap - 3) + u" - хвост"_s,
             repeated(ch, cap - 3)},
            {"cut before a hyphen and blank", repeated(ch, cap - 2) + u" - хвост"_s, repeated(ch, cap - 2)},
            {"cut after a dot loses the dot", repeated(ch, cap - 1) + u".хвост"_s, repeated(ch, cap - 1)},
            {"cut after dots, hyphens and blanks", repeated(ch, cap - 4) + u". -.-хвост"_s, repeated(ch, cap - 4)},
            {"a surrogate pair is one character", repeated(ch, cap - 1) + u"😀😀"_s, repeated(ch, cap - 1) + u"😀"_s},
            {"white space collapses before the cut", repeated(ch + u"\t\t"_s, cap),
             repeated(ch + u" "_s, cap / 2 - 1) + ch},
        };
        // The outer trace names the role and this inner one the cut, so a failure tells which
        // combination broke.
        for (const Cut &c : cuts) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(show(role.build(c.value)), show(role.expected(c.part)));
        }
    }
}

struct NameCase {
    const char *what;
    // Holds the finished name and not a call, so the whole table is built before the first
    // comparison.
    QString actual;
    QString expected;
};

// A part without usable text is treated by role. Titles, employee, employer and bulk profile get a
// fallback text, while the subject of a report, registry or problem export is left out together
// with its separator. Text that cleans to nothing, such as "?*", counts as missing too.
TEST(DocumentFileNameBuilder, BuildsWholeNames) {
    // Two period ends are joined by an underscore, one end stands alone, and none gives "без
    // периода". The end "..." cleans to nothing, so only "01 2024" remains of that period. A
    // trailing dot is stripped from each part and not just from the whole name, hence "Петров П.П"
    // in the middle. Bulk counts below one are written as 1.
    const NameCase cases[] = {
        {"document with guillemets in the employer",
         build_generated_document_file_name(u"Опись / чек-лист документов работника"_s, u"Иванов Иван Иванович"_s,
                                            u"ООО «Ромашка»"_s, kMoment),
         u"Опись чек-лист документов работника - Иванов Иван Иванович - ООО «Ромашка» - 2024-03-07 09-05.docx"_s},
        {"document without employee and employer", build_generated_document_file_name(u"Договор"_s, {}, {}, kMoment),
         u"Договор - Без работника - Без работодателя - 2024-03-07 09-05.docx"_s},
        {"document with forbidden-only names",
         build_generated_document_file_name(u"Договор"_s, u"?*"_s, u". ."_s, kMoment),
         u"Договор - Без работника - Без работодателя - 2024-03-07 09-05.docx"_s},
        {"initials lose their final dot",
         build_generated_document_file_name(u"Договор"_s, u"Петров П.П."_s, u"ИП"_s, kMoment),
         u"Договор - Петров П.П - ИП - 2024-03-07 09-05.docx"_s},
        {"extension without its dot",
         build_generated_document_file_name(u"Договор"_s, u"А"_s, u"Б"_s, kMoment, u"pdf"_s),
         u"Договор - А - Б - 2024-03-07 09-05.pdf"_s},
        {"packet folder", build_packet_folder_name(u"Иванов И.И."_s, u"ООО «Ромашка»"_s, kMoment),
         u"Пакет документов - Иванов И.И - ООО «Ромашка» - 2024-03-07 09-05"_s},
        {"packet folder without names", build_packet_folder_name({}, {}, kMoment),
         u"Пакет документов - Без работника - Без работодателя - 2024-03-07 09-05"_s},
        {"workflow folder", build_workflow_export_folder_name(u"Патентный контур"_s, u"Иванов"_s, {}, kMoment),
         u"Патентный контур - Иванов - Без работодателя - 2024-03-07 09-05"_s},
        {"workflow folder without title", build_workflow_export_folder_name(u"  "_s, {}, u"ООО"_s, kMoment),
         u"Патентный контур - Без работника - ООО - 2024-03-07 09-05"_s},
        {"bulk packet", build_bulk_packet_folder_name(u"Приём на работу"_s, 12, kMoment),
         u"Пакет документов - 12 сотрудников - Приём на работу - 2024-03-07 09-05"_s},
        {"bulk packet of none counts one", build_bulk_packet_folder_name(u"Приём"_s, 0, kMoment),
         u"Пакет документов - 1 сотрудников - Приём - 2024-03-07 09-05"_s},
        {"bulk packet of a negative count", build_bulk_packet_folder_name({}, -5, kMoment),
         u"Пакет документов - 1 сотрудников - Пакет - 2024-03-07 09-05"_s},
        {"report without subject and period", build_report_export_file_name(u"Расчётный лист"_s),
         u"Расчётный лист - без периода.docx"_s},
        {"report with everything",
         build_report_export_file_name(u"Ведомость"_s, u"ООО «Ромашка»"_s, u"2024-01-01"_s, u"2024-01-31"_s, u"csv"_s),
         u"Ведомость - ООО «Ромашка» - 2024-01-01_2024-01-31.csv"_s},
        {"report with the period end only", build_report_export_file_name(u"Ведомость"_s, {}, {}, u"2024-01-31"_s),
         u"Ведомость - 2024-01-31.docx"_s},
        {"report with the period start only", build_report_export_file_name(u"Ведомость"_s, {}, u"01.01.2024"_s),
         u"Ведомость - 01.01.2024.docx"_s},
        {"report period ends are cleaned", build_report_export_file_name(u"Ведомость"_s, {}, u"01/2024"_s, u"..."_s),
         u"Ведомость - 01 2024.docx"_s},
        {"report subject that cleans to nothing is left out",
         build_report_export_file_name({}, u"???"_s, u"2024-01-01"_s, u"2024-01-31"_s),
         u"Отчет - 2024-01-01_2024-01-31.docx"_s},
        {"registry export", build_registry_export_file_name({}, kMoment),
         u"Реестр сотрудников - 2024-03-07 09-05.csv"_s},
        {"registry export with subject", build_registry_export_file_name(u"ООО «Ромашка»"_s, kMoment, u"xlsx"_s),
         u"Реестр сотрудников - ООО «Ромашка» - 2024-03-07 09-05.xlsx"_s},
        {"registry subject that cleans to nothing", build_registry_export_file_name(u"|/."_s, kMoment),
         u"Реестр сотрудников - 2024-03-07 09-05.csv"_s},
        {"problem export by default", build_problem_export_file_name(u"Проблемные сотрудники"_s, {}, kMoment),
         u"Проблемные сотрудники - 2024-03-07 09-05.csv"_s},
        {"problem export without title", build_problem_export_file_name({}, u"ИП Петров"_s, kMoment),
         u"Проблемные сотрудники - ИП Петров - 2024-03-07 09-05.csv"_s},
        {"problem export with title", build_problem_export_file_name(u"Просрочены патенты"_s, {}, kMoment),
         u"Просрочены патенты - 2024-03-07 09-05.csv"_s},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(show(c.actual), show(c.expected));
    }
}

class DocumentFileNameClockTest : public SandboxTest {};

TEST_F(DocumentFileNameClockTest, TimeStampComesFromTheProgramClockWhenNoMomentIsGiven) {
    // Two seconds before the new year: a stamp rounded up would change not only the minute but
    // also the day and the year.
    set_clock_for_tests([] { return QDateTime(QDate(2025, 12, 31), QTime(23, 59, 58)); });
    EXPECT_EQ(show(build_packet_folder_name(u"И"_s, u"О"_s)), show(u"Пакет документов - И - О - 2025-12-31 23-59"_s));
    // A null QDateTime passed explicitly counts as no moment given and leads to the clock as well.
    EXPECT_EQ(show(build_registry_export_file_name(u"О"_s, QDateTime())),
              show(u"Реестр сотрудников - О - 2025-12-31 23-59.csv"_s));
    // Called with no argument, the builder uses its default title and leaves out the subject.
    EXPECT_EQ(show(build_problem_export_file_name()), show(u"Проблемные сотрудники - 2025-12-31 23-59.csv"_s));
    // A moment given wins over the clock; hours run 00 to 23.
    EXPECT_EQ(show(build_generated_document_file_name(u"Д"_s, {}, {}, QDateTime(QDate(2024, 1, 2), QTime(0, 7)))),
              show(u"Д - Без работника - Без работодателя - 2024-01-02 00-07.docx"_s));
}

// Gives each test an empty folder on disk and short helpers to fill it. The members are protected
// so that the test classes and the long-name fixture derived from this one can use them.
class MakeUniquePathTest : public SandboxTest {
protected:
    QString folder() const { return sandbox() + u"/exports"_s; }
    // Joins the text unchanged, so a name may contain a slash for a nested entry or end in one.
    QString at(const QString &name) const { return folder() + u'/' + name; }
    // Called from SetUp and again before each table case, because files left by one case would
    // take names in the next. It returns void since ASSERT needs that; a failed ASSERT leaves only
    // this helper and not the calling test.
    void start_empty() const {
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder()));
    }
    void SetUp() override {
        // The base has to run first, as the folder lies below the path that sandbox() returns.
        SandboxTest::SetUp();
        start_empty();
    }
    // Opening for writing creates an empty file, and the destructor of QFile closes it.
    void make_file(const QString &name) const {
        QFile f(at(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << show(name);
    }
    // Uses mkpath, so a nested name such as Папка.1/Отчет gets its parent folder too.
    void make_folder(const QString &name) const { ASSERT_TRUE(QDir().mkpath(at(name))) << show(name); }
    // Without the Hidden flag, names with a leading dot such as .profile would be missing from the
    // listing on Unix, and a change among them would go unnoticed.
    QStringList entries() const {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

// The counter starts at 2 and takes the first free number, not the one after the highest. Files
// and folders share one set of names, so either kind blocks the other.
TEST_F(MakeUniquePathTest, PutsTheCounterBeforeTheLastDot) {
    struct Case {
        const char *what;
        QStringList files;
        QStringList folders;
        QString requested;
        QString expected;
    };
    // The name is split at its last dot only if something other than dots stands before it;
    // otherwise the counter goes to the end, as for .profile and ..x. Folders follow the same
    // rule, which puts the counter between the initials in "И (2).И". Only the last component of
    // the path is looked at, so the dot in Папка.1 has no effect on Отчет.
    const Case cases[] = {
        {"free name stays", {}, {}, u"Отчет.docx"_s, u"Отчет.docx"_s},
        {"taken once", {u"Отчет.docx"_s}, {}, u"Отчет.docx"_s, u"Отчет (2).docx"_s},
        {"taken twice", {u"Отчет.docx"_s, u"Отчет (2).docx"_s}, {}, u"Отчет.docx"_s, u"Отчет (3).docx"_s},
        {"gap is reused", {u"Отчет.docx"_s, u"Отчет (3).docx"_s}, {}, u"Отчет.docx"_s, u"Отчет (2).docx"_s},
        {"a folder takes a file name", {}, {u"Отчет.docx"_s}, u"Отчет.docx"_s, u"Отчет (2).docx"_s},
        {"a file takes a folder name", {u"Пакет"_s}, {}, u"Пакет"_s, u"Пакет (2)"_s},
        {"folder without a dot", {}, {u"Пакет"_s, u"Пакет (2)"_s}, u"Пакет"_s, u"Пакет (3)"_s},
        {"folder with a dot",
         {},
         {u"Пакет - Иванов И.И - 2024-03-07 09-05"_s},
         u"Пакет - Иванов И.И - 2024-03-07 09-05"_s,
         u"Пакет - Иванов И (2).И - 2024-03-07 09-05"_s},
        {"only the last dot counts", {u"archive.tar.gz"_s}, {}, u"archive.tar.gz"_s, u"archive.tar (2).gz"_s},
        {"leading dot is no extension", {u".profile"_s}, {}, u".profile"_s, u".profile (2)"_s},
        {"only dots before the last dot", {u"..x"_s}, {}, u"..x"_s, u"..x (2)"_s},
        {"final dot", {u"name."_s}, {}, u"name."_s, u"name (2)."_s},
        {"nested path", {}, {u"Папка.1/Отчет"_s}, u"Папка.1/Отчет"_s, u"Папка.1/Отчет (2)"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start_empty();
        for (const QString &f : c.files)
            make_file(f);
        for (const QString &d : c.folders)
            make_folder(d);
        // Taken after the setup, so the later comparison shows only what the call itself did.
        // Creating the entry is left to the caller.
        const QStringList before = entries();
        EXPECT_EQ(show(make_unique_path(at(c.requested))), show(at(c.expected)));
        EXPECT_EQ(entries(), before) << "nothing is created";
    }
}

TEST_F(MakeUniquePathTest, FolderPathWithTrailingSlash) {
    make_folder(u"Пакет"_s);
    // The counter goes before the trailing slash, and the slash is kept. Appended after it, the
    // text would name an entry inside the existing folder.
    EXPECT_EQ(show(make_unique_path(at(u"Пакет/"_s))), show(at(u"Пакет (2)/"_s)));
}

#ifndef Q_OS_WIN
TEST_F(MakeUniquePathTest, DanglingLinkTakesTheName) {
    // The target does not exist. QFile::exists follows links and answers false for such a one, so
    // a plain existence check would take the name for free although the link occupies it.
    ASSERT_TRUE(QFile::link(at(u"нет такого"_s), at(u"Отчет.docx"_s)));
    EXPECT_EQ(show(make_unique_path(at(u"Отчет.docx"_s))), show(at(u"Отчет (2).docx"_s)));
}

// ext4 allows 255 bytes per name; a Cyrillic letter takes two, an emoji four.
class LongNameTest : public MakeUniquePathTest {};

// The caps alone are not enough here: 80 + 60 + 50 Cyrillic letters are 190 characters but 380
// bytes, and as emoji 760. The builders therefore have to shorten the parts once more by bytes.
TEST_F(LongNameTest, VeryLongNamesFitInTheByteLimitAndCanBeCreatedTwice) {
    const QString cyr = u"Ж"_s;
    struct Case {
        const char *what;
        QString name;
        int user_parts;  // parts that may be shortened, from the start of the name
        bool folder;
    };
    // The number counts only the leading parts that may shrink. In the report the third part is
    // the period, and elsewhere the time stamp follows, so these are not held to the minimum
    // length below.
    const Case cases[] = {
        {"document",
         build_generated_document_file_name(repeated(cyr, 200), repeated(cyr, 200), repeated(cyr, 200), kMoment), 3,
         false},
        {"document of emoji",
         build_generated_document_file_name(repeated(u"😀"_s, 80), repeated(u"😀"_s, 60), repeated(u"😀"_s, 50), kMoment),
         3, false},
        {"workflow folder",
         build_workflow_export_folder_name(repeated(cyr, 90), repeated(cyr, 70), repeated(cyr, 60), kMoment), 3, true},
        {"report",
         build_report_export_file_name(repeated(cyr, 90), repeated(cyr, 90), repeated(cyr, 25), repeated(cyr, 25)), 2,
         false},
        {"problem export", build_problem_export_file_name(repeated(cyr, 90), repeated(cyr, 90), kMoment), 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LE(c.name.toUtf8().size(), 255);
        // A cut inside a surrogate pair would leave half a character, which does not survive the
        // way to UTF-8 and back.
        EXPECT_EQ(QString::fromUtf8(c.name.toUtf8()), c.name) << "no code point cut in half";
        // The parts are repeated single characters without a separator inside, so splitting at the
        // spaced hyphen gives back exactly the parts that were joined.
        const QStringList parts = c.name.split(u" - "_s);
        // The minimum of 40 bytes stands for 20 Cyrillic letters or 10 emoji. It fails if the
        // whole excess is taken from one part while the others keep their length.
        for (int i = 0; i < c.user_parts; ++i) {
            SCOPED_TRACE(i);
            // Must be an ASSERT, because the index is used right after it.
            ASSERT_LT(i, parts.size());
            // Shortened evenly: no part is sacrificed, and none ends in a blank, dot or hyphen.
            EXPECT_GE(parts[i].toUtf8().size(), 40) << show(parts[i]);
            EXPECT_FALSE(parts[i].endsWith(u' ') || parts[i].endsWith(u'.') || parts[i].endsWith(u'-'));
        }

        // Starts without the entries of the case before, so that the first path is requested in an
        // empty folder.
        start_empty();
        const QString first = make_unique_path(at(c.name));
        if (c.folder) {
            // The first entry has to exist before the second path is requested, since nothing else
            // marks the name as taken.
            ASSERT_TRUE(QDir().mkdir(first));
        } else {
            QFile f(first);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << show(f.errorString());
        }
        // The counter of a second export must still fit.
        const QString second = make_unique_path(at(c.name));
        // The suffix " (2)" needs four more bytes. Put on a name that already fills 255 it would
        // make 259, so that room has to be found somewhere.
        EXPECT_NE(second, first);
        // A plain file serves for the folder case too: what is tested is whether the file system
        // accepts a name of this length.
        QFile f(second);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << show(f.errorString());
    }
}

TEST(DocumentFileNameBuilder, NamesWithinTheByteLimitAreNotShortened) {
    // 80 + 60 + 50 Latin letters: the caps alone decide.
    const QString name =
        build_generated_document_file_name(QString(90, u'a'), QString(70, u'b'), QString(60, u'c'), kMoment);
    // The inputs are ten letters over each cap. After the cut the name has 190 letters, 9 bytes of
    // separators, 16 of time stamp and 5 of extension, 220 bytes in all, so the limit of 255 must
    // not shorten it further.
    EXPECT_EQ(show(name), show(QString(80, u'a') + u" - "_s + QString(60, u'b') + u" - "_s + QString(50, u'c') +
                               u" - "_s + kStamp + u".docx"_s));
}
#endif

}  // namespace
