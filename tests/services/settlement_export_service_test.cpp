/*
 * Checks the CSV and DOCX exports of settlement tables by writing real files in the sandbox and
 * reading them back. CSV is compared byte for byte, while DOCX is opened again to look at its
 * text, page size and cell settings. Two tests also convert the document with LibreOffice and are
 * skipped where the programs they need are not installed. The fixture holds the tables the tests
 * share and pins the clock, because the document prints when it was made.
 */
#include "services/settlement_export_service.h"

#include "errors.h"
#include "platform/docx_document.h"
#include "platform/office_test_support.h"
#include "platform/opc_package.h"
#include "services/storage_paths.h"
#include "services/time_utils.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class SettlementExportServiceTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // The document shows this moment without its seconds, as "07.03.2024 14:05".
        set_clock_for_tests([] { return QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9)); });
    }
    void TearDown() override {
        reset_clock();
        SandboxTest::TearDown();
    }
    // A file that cannot be opened gives a marker text, not an empty array, so a missing file
    // cannot pass for an empty one.
    static QByteArray read_all(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    static QStringList paragraph_texts(const DocxDocument &doc) {
        QStringList texts;
        for (const DocxParagraph &p : doc.paragraphs())
            texts.append(p.text());
        return texts;
    }

    const QStringList headers{QStringLiteral("Работник"), QStringLiteral("К выплате"), QStringLiteral("Комментарий")};
    // The employee report of the period settlement screen: 15 columns.
    const QStringList employee_headers{
        QStringLiteral("Работник"), QStringLiteral("Работодатель"), QStringLiteral("Смен / часов"),
        QStringLiteral("Начислено за смены"), QStringLiteral("Премии"), QStringLiteral("Прочие начисления"),
        QStringLiteral("Штрафы"), QStringLiteral("Авансы"), QStringLiteral("Удержания за документы"),
        QStringLiteral("Прочие удержания"), QStringLiteral("Погашение долгов"), QStringLiteral("Итого начислено"),
        QStringLiteral("Итого удержано"), QStringLiteral("К выплате"), QStringLiteral("Остаток долга")};
    // The sums agree with each other. In the first row 125 000 + 15 000 + 2 500 = 142 500 accrued,
    // 1 000 + 30 000 + 5 734,50 + 12 000 = 48 734,50 withheld, and the difference is 93 765,50.
    // From column 2 on, each cell is made of digits and number signs only, which the PDF test
    // relies on.
    const QList<QStringList> employee_rows{
        {QStringLiteral("Абдурахмонов Бахтиёр Ибрагимович"), QStringLiteral("ООО «Ромашка»"),
         QStringLiteral("22 / 176"), QStringLiteral("125 000,00"), QStringLiteral("15 000,00"),
         QStringLiteral("2 500,00"), QStringLiteral("1 000,00"), QStringLiteral("30 000,00"),
         QStringLiteral("5 734,50"), QStringLiteral("0,00"), QStringLiteral("12 000,00"),
         QStringLiteral("142 500,00"), QStringLiteral("48 734,50"), QStringLiteral("93 765,50"),
         QStringLiteral("-1 250,00")},
        {QStringLiteral("Иванов Иван"), QStringLiteral("ИП Петров"), QStringLiteral("5 / 4,5"),
         QStringLiteral("5 734,50"), QStringLiteral("0,00"), QStringLiteral("0,00"), QStringLiteral("0,00"),
         QStringLiteral("0,00"), QStringLiteral("0,00"), QStringLiteral("0,00"), QStringLiteral("0,00"),
         QStringLiteral("5 734,50"), QStringLiteral("0,00"), QStringLiteral("5 734,50"),
         QStringLiteral("0,00")},
    };
    // The cells hold what CSV has to quote: a semicolon, double quotes and a line break. The
    // decimal commas need no quotes, since the separator is a semicolon.
    const QList<QStringList> rows{
        {QStringLiteral("Иванов; Иван"), QStringLiteral("1 000,50"), QStringLiteral("сказал \"да\"")},
        {QStringLiteral("Петров"), QStringLiteral("-150,00"), QStringLiteral("две\nстроки")},
    };
    SettlementExportService service;
};

TEST_F(SettlementExportServiceTest, CsvBytesAndUniqueNamesInTheExportsFolder) {
    const QString first = service.export_to_csv(QStringLiteral("Ведомость"), headers, rows, "2024-03-01",
                                                "2024-03-31", QStringLiteral("Альфа"));
    EXPECT_EQ(first, get_exports_root() + QStringLiteral("/Ведомость - Альфа - 2024-03-01_2024-03-31.csv"));
    // The file opens with the UTF-8 byte order mark and each record ends in \r\n, while the line
    // break inside a cell stays a single \n. A cell with a separator, quote or line break is put
    // in quotes and its own quotes are doubled, so сказал "да" becomes "сказал ""да""".
    const QByteArray expected = QByteArray("\xEF\xBB\xBF") +
                                QStringLiteral("Работник;К выплате;Комментарий\r\n"
                                               "\"Иванов; Иван\";1 000,50;\"сказал \"\"да\"\"\"\r\n"
                                               "Петров;-150,00;\"две\nстроки\"\r\n")
                                    .toUtf8();
    EXPECT_EQ(read_all(first), expected);

    // Same title, subject and period, so the name is already taken. The next exports get (2) and
    // (3) before the extension, and the first file is not overwritten.
    const QString second = service.export_to_csv(QStringLiteral("Ведомость"), headers, rows, "2024-03-01",
                                                 "2024-03-31", QStringLiteral("Альфа"));
    const QString third = service.export_to_csv(QStringLiteral("Ведомость"), headers, {}, "2024-03-01",
                                                "2024-03-31", QStringLiteral("Альфа"));
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("Ведомость - Альфа - 2024-03-01_2024-03-31 (2).csv"));
    EXPECT_EQ(QFileInfo(third).fileName(), QStringLiteral("Ведомость - Альфа - 2024-03-01_2024-03-31 (3).csv"));
    EXPECT_EQ(read_all(second), expected);
    // No rows: the header record alone.
    EXPECT_EQ(read_all(third), QByteArray("\xEF\xBB\xBF") + QStringLiteral("Работник;К выплате;Комментарий\r\n").toUtf8());

    // Without a subject that part of the name is dropped. Without dates "без периода" takes the
    // period's place, and a start date given alone stands by itself.
    EXPECT_EQ(QFileInfo(service.export_to_csv(QStringLiteral("Отчет"), headers, {})).fileName(),
              QStringLiteral("Отчет - без периода.csv"));
    EXPECT_EQ(QFileInfo(service.export_to_csv(QStringLiteral("Отчет"), headers, {}, "2024-03-01")).fileName(),
              QStringLiteral("Отчет - 2024-03-01.csv"));
}

TEST_F(SettlementExportServiceTest, FailuresRaiseAndLeaveNoFile) {
    // A row longer than the headers.
    EXPECT_THROW(service.export_to_csv(QStringLiteral("Отчет"), headers, {{"1", "2", "3", "4"}}), InvalidArgumentError);
    EXPECT_THROW(service.export_to_docx(QStringLiteral("Отчет"), headers, {{"1", "2", "3", "4"}}), InvalidArgumentError);
    // The refusal must come without a file left behind. The list is also empty when the exports
    // folder was never made.
    EXPECT_TRUE(QDir(get_exports_root()).entryList(QDir::Files).isEmpty());

    // The exports folder cannot be created: a file stands where it should be.
    QDir().mkpath(working_root());
    // Only the parent folder may exist at this point, otherwise the blocking file could not take
    // the name of the exports folder.
    ASSERT_TRUE(!QFileInfo::exists(get_exports_root()));
    {
        // Closed by its destructor at the end of this block, before the exports run into it.
        QFile blocker(get_exports_root());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // The rows are valid here, so the error has to be the storage one and not the one for bad
    // arguments.
    EXPECT_THROW(service.export_to_csv(QStringLiteral("Отчет"), headers, rows), DataStorageError);
    EXPECT_THROW(service.export_to_docx(QStringLiteral("Отчет"), headers, rows), DataStorageError);
    // The blocking file must still be there and still be empty: a failed export neither replaces
    // it nor writes into it.
    EXPECT_EQ(read_all(get_exports_root()), QByteArray());
}

TEST_F(SettlementExportServiceTest, PeriodLabels) {
    struct Case {
        const char *from, *to, *label;
    };
    // Dates are turned from year-first to day-first. Blank text counts as not given, and text that
    // is not a date, such as "начало", is shown as it stands.
    const Case cases[] = {
        {"2024-03-01", "2024-03-31", "01.03.2024 - 31.03.2024"},
        {"2024-03-01", "", "с 01.03.2024"},
        {"", "2024-03-31", "по 31.03.2024"},
        {"", "", "не задан"},
        {"  ", "", "не задан"},
        {"начало", "2024-03-31", "начало - 31.03.2024"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SettlementExportService::period_label(QString::fromUtf8(c.from), QString::fromUtf8(c.to)),
                  QString::fromUtf8(c.label));
}

TEST_F(SettlementExportServiceTest, DocxHoldsTitleContextPeriodDateAndTheTable) {
    const QString path = service.export_to_docx(QStringLiteral("Расчет за период"), headers, rows, "2024-03-01",
                                                "2024-03-31", QStringLiteral("Юсупов"));
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Расчет за период - Юсупов - 2024-03-01_2024-03-31.docx"));
    const DocxDocument doc = DocxDocument::open(path);
    const QList<DocxParagraph> paragraphs = doc.paragraphs();
    // The first four paragraphs are looked at below. More may follow them, so the number is only a
    // lower limit.
    ASSERT_GE(paragraphs.size(), 4);
    EXPECT_EQ(paragraphs[0].style_id(), QStringLiteral("Title"));
    EXPECT_EQ(paragraph_texts(doc).mid(0, 4),
              (QStringList{"Расчет за период", "Контекст: Юсупов", "Период: 01.03.2024 - 31.03.2024",
                           "Дата формирования: 07.03.2024 14:05"}));
    ASSERT_EQ(doc.tables().size(), 1);
    const DocxTable table = doc.table(0);
    // Table row 0 holds the headers, so data row 0 is table row 1.
    ASSERT_EQ(table.row_count(), 3);
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(table.cell(0, column).text(), headers[column]);
        EXPECT_EQ(table.cell(1, column).text(), rows[0][column]);
        EXPECT_EQ(table.cell(2, column).text(), rows[1][column]);
    }
    // The table's style is looked for as exact markup in the package's main part, past the
    // document classes used for the other checks.
    const QByteArray body = OpcPackage::open(path).read_part(QStringLiteral("/word/document.xml"));
    EXPECT_TRUE(body.contains("<w:tblStyle w:val=\"TableGrid\"/>")) << body.left(2000).toStdString();

    // A short row leaves its last cells empty.
    const DocxDocument short_row =
        DocxDocument::open(service.export_to_docx(QStringLiteral("Коротко"), headers, {{QStringLiteral("один")}}));
    // One cell under three headers is accepted, unlike a row that is longer than the headers.
    EXPECT_EQ(short_row.table(0).cell(1, 0).text(), QStringLiteral("один"));
    EXPECT_EQ(short_row.table(0).cell(1, 2).text(), QString());
}

TEST_F(SettlementExportServiceTest, DocxWithoutRowsSubjectOrDates) {
    const QString path = service.export_to_docx(QStringLiteral("Долги"), headers, {});
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Долги - без периода.docx"));
    const DocxDocument doc = DocxDocument::open(path);
    // Without rows the document has no table at all, whereas a CSV file keeps its header record. A
    // sentence saying that there is no data takes the table's place.
    EXPECT_TRUE(doc.tables().isEmpty());
    QStringList texts = paragraph_texts(doc);
    while (!texts.isEmpty() && texts.last().isEmpty()) // the default template may end in an empty paragraph
        texts.removeLast();
    while (!texts.isEmpty() && texts.first().isEmpty())
        texts.removeFirst();
    // The whole text is compared, which also shows that no "Контекст" line is written when there
    // is no subject.
    EXPECT_EQ(texts, (QStringList{"Долги", "Период: не задан", "Дата формирования: 07.03.2024 14:05",
                                  "Данные за выбранный период отсутствуют."}));

    const DocxDocument from_only = DocxDocument::open(
        service.export_to_docx(QStringLiteral("Долги"), headers, {}, "2024-03-01", "", QStringLiteral("Альфа")));
    EXPECT_TRUE(paragraph_texts(from_only).contains(QStringLiteral("Период: с 01.03.2024")));
    EXPECT_TRUE(paragraph_texts(from_only).contains(QStringLiteral("Контекст: Альфа")));
}

// LibreOffice opens the export and reads the Cyrillic cells back.
TEST_F(SettlementExportServiceTest, DocxConvertsWithLibreOffice) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // The conversion depends on an outside program, so its absence skips the test and does not
    // fail it.
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    const QString path = service.export_to_docx(QStringLiteral("Ведомость"), headers, rows, "2024-03-01",
                                                "2024-03-31", QStringLiteral("Альфа"));
    // A profile of its own keeps this run apart from the user's LibreOffice settings and from an
    // instance that may already be open. The folder is removed when the test ends.
    QTemporaryDir profile;
    ASSERT_TRUE(profile.isValid());
    const QString out_dir = sandbox() + QStringLiteral("/converted");
    QProcess process;
    // Error output goes into the same stream, so the log printed by the assertions below holds
    // both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(soffice, {QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                            QStringLiteral("-env:UserInstallation=file://") + profile.path(),
                            QStringLiteral("--convert-to"), QStringLiteral("txt:Text (encoded):UTF8"),
                            QStringLiteral("--outdir"), out_dir, path});
    ASSERT_TRUE(process.waitForStarted(30'000)) << process.errorString().toStdString();
    // On a timeout the process is killed and waited for before FAIL() leaves the test, so that it
    // has ended by the time the QProcess is destroyed.
    if (!process.waitForFinished(120'000)) {
        process.kill();
        process.waitForFinished(10'000);
        FAIL() << "LibreOffice did not finish within two minutes";
    }
    const QString log = QString::fromUtf8(process.readAll());
    // Looked at before the exit code, which means something only after a normal exit.
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << log.toStdString();
    ASSERT_EQ(process.exitCode(), 0) << log.toStdString();
    // LibreOffice names its result after the input file with the new extension. If there is no
    // such file, read_all() gives its marker text and the expectations below fail with the log
    // attached.
    const QString text =
        QString::fromUtf8(read_all(out_dir + u'/' + QFileInfo(path).completeBaseName() + QStringLiteral(".txt")));
    // Each text is searched for and the file is not compared as a whole, because the layout of the
    // converted text is up to LibreOffice.
    for (const QString &expected :
         {QStringLiteral("Ведомость"), QStringLiteral("Контекст: Альфа"), QStringLiteral("Период: 01.03.2024 - 31.03.2024"),
          QStringLiteral("Работник"), QStringLiteral("Иванов; Иван"), QStringLiteral("1 000,50"),
          QStringLiteral("сказал \"да\""), QStringLiteral("-150,00")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString() << log.toStdString();
}

// A table wider than a portrait page goes on a landscape page; no number cell may wrap.
TEST_F(SettlementExportServiceTest, WideTablesGoOnALandscapePageAndNumberCellsDoNotWrap) {
    // The page is expected to follow the width of the table: the 15 columns of the employee report
    // turn it, while tables of two and three columns stay upright.
    const struct {
        const char *what;
        QStringList headers;
        QList<QStringList> rows;
        bool landscape;
    } cases[] = {
        {"the employee report", employee_headers, employee_rows, true},
        {"three columns", headers, rows, false},
        {"the register summary",
         {QStringLiteral("Показатель"), QStringLiteral("Значение")},
         {{QStringLiteral("К выплате всего"), QStringLiteral("1 250 000,00")},
          {QStringLiteral("Период"), QStringLiteral("01.03.2024 - 31.03.2024")}},
         false},
    };
    // Matches text with at least one digit and otherwise only digits, spaces, minus signs, commas,
    // dots and slashes. "22 / 176", "-1 250,00" and "01.03.2024 - 31.03.2024" match; "К выплате"
    // and a lone "-" do not.
    const QRegularExpression number(QStringLiteral("^[-0-9 ,./]*[0-9][-0-9 ,./]*$"));
    for (const auto &c : cases) {
        const DocxDocument doc = DocxDocument::open(service.export_to_docx(QStringLiteral("Отчет"), c.headers, c.rows));
        const DocxPageSize page = doc.sections().first().page_size();
        EXPECT_EQ(page.orientation, c.landscape ? DocxOrientation::Landscape : DocxOrientation::Portrait) << c.what;
        // Word measures pages in twentieths of a point, so 11906 by 16838 is A4. A landscape page
        // needs its width and height exchanged as well as the orientation set, so all three are
        // checked.
        EXPECT_EQ(page.width, c.landscape ? 16838 : 11906) << c.what;
        EXPECT_EQ(page.height, c.landscape ? 11906 : 16838) << c.what;
        const DocxTable table = doc.table(0);
        for (int row = 0; row <= c.rows.size(); ++row)
            for (int column = 0; column < c.headers.size(); ++column) {
                // The table is one row longer than the data because of the headers, hence row - 1.
                const QString text = row == 0 ? c.headers[column] : c.rows[row - 1][column];
                // Holds in both directions: a number must not wrap, and a text cell must stay free
                // to.
                EXPECT_EQ(table.cell(row, column).no_wrap(), number.match(text).hasMatch())
                    << c.what << ": " << text.toStdString();
            }
    }
}

// What the reader sees: the employee report on a landscape page, every amount whole on its line.
TEST_F(SettlementExportServiceTest, WideReportConvertedToPdfKeepsEachNumberOnOneLine) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    // One missing program is enough to skip: LibreOffice makes the PDF, pdfinfo gives the page
    // size and pdftotext gives the text.
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty() || pdftotext.isEmpty() ||
        pdfinfo.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) or poppler-utils is not installed";
    const QString path = service.export_to_docx(QStringLiteral("Расчет по сотруднику за период"), employee_headers,
                                                employee_rows, "2024-03-01", "2024-03-31");
    const QString out_dir = sandbox() + QStringLiteral("/converted");
    QString log;
    // An empty result means that the conversion failed, and the log then tells why.
    ASSERT_FALSE(convert_with_libreoffice(path, QStringLiteral("pdf"), QStringLiteral("pdf"), out_dir, &log).isEmpty())
        << log.toStdString();
    const QString pdf = out_dir + u'/' + QFileInfo(path).completeBaseName() + QStringLiteral(".pdf");
    // A program that does not start gives empty text. The page size is then not found or the
    // amounts are missing, so the test fails at those assertions.
    const auto output_of = [](const QString &program, const QStringList &arguments) {
        QProcess process;
        process.start(program, arguments);
        process.waitForFinished(60'000);
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    // pdfinfo prints the width before the height, so on a landscape page the first number is the
    // larger one.
    const QRegularExpressionMatch page =
        QRegularExpression(QStringLiteral("Page size:\\s*([0-9.]+) x ([0-9.]+)")).match(output_of(pdfinfo, {pdf}));
    ASSERT_TRUE(page.hasMatch());
    EXPECT_GT(page.captured(1).toDouble(), page.captured(2).toDouble()) << "a landscape page";

    // With -layout the cells of one table row stay on one line of text, and "-" sends that text to
    // standard output.
    QStringList lines = output_of(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).split(u'\n');
    // Gaps between columns shrink to one space, and a space at both ends lets a value at the edge
    // of a line be found whole. The search for " 0,00 " therefore does not match inside " 15
    // 000,00 ".
    for (QString &line : lines)
        line = u' ' + line.simplified() + u' ';
    // Columns 0 and 1 hold names, which may wrap, so the search starts at column 2. An amount
    // broken across two lines would be found whole in neither.
    for (const QStringList &row : employee_rows)
        for (qsizetype column = 2; column < row.size(); ++column)
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const QString &line) { return line.contains(u' ' + row[column] + u' '); }))
                << row[column].toStdString() << "\n" << lines.join(u'\n').toStdString();
}

} // namespace
