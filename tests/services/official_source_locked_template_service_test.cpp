/*
 * Checks how the official DOCX, XLSX and XLS forms are filled, box by box, against the forms
 * committed with the program. The first tests call the static helpers for boxes, dates and
 * employer status; later ones render a whole form, save it in the sandbox, reopen it and read its
 * cells. The termination form is checked as a plain list of addresses and texts, without a
 * spreadsheet program. The rest covers values too long for their boxes, the layout the field maps
 * rely on, and the errors for unsuitable files. The clock is fixed for each test because the
 * signature date can fall back to it.
 */
#include "services/official_source_locked_template_service.h"

#include "platform/docx_document.h"
#include "platform/xlsx_workbook.h"
#include "platform/office_test_support.h"
#include "services/official_forms_test_support.h"
#include "services/time_utils.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Service = OfficialSourceLockedTemplateService;

namespace {

// Each test gets its own sandbox folder, a fixed clock and the service. The fill helper covers the
// path from template code to saved file for the DOCX and XLSX forms.
class OfficialFormsTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // The day equals the today value of the default context, so signature dates read the same
        // whether they come from the context or from the clock.
        set_clock_for_tests([] { return QDateTime(QDate(2024, 3, 7), QTime(10, 0)); });
    }

    // Fills the committed form of `code` with the context and saves it in the sandbox.
    QString fill(const QString &code, const DocumentContext &context, CutFormFields *cut = nullptr,
                 const QString &source = QString()) const {
        // A test may pass a source of its own, for example an altered copy, but the field map is
        // still chosen by the code. The target's suffix is taken from the committed form in either
        // case.
        auto rendered = service.render_document(code, source.isEmpty() ? committed_form(code) : source, context);
        const QString target = sandbox() + u'/' + code + u'.' + QFileInfo(committed_form(code)).suffix();
        // Several fills of one code within a test share this path, so the earlier result is
        // removed first. Callers open each result before they fill the same code again.
        QFile::remove(target);
        rendered->save(target);
        // The caller's list is replaced, not appended to, so it holds the cuts of this fill alone.
        if (cut)
            *cut = rendered->cut_fields();
        return target;
    }

    const Service service;
};

TEST_F(OfficialFormsTest, TheBoxRule) {
    // The second value shows the white space rule: its tab, line break and outer spaces reduce it
    // to "Ли Мин Хо", nine characters for nine boxes.
    struct Case {
        QString value;
        int boxes;
        QString expected; // the boxes joined by "|"
    } cases[] = {
        {u"Иванов"_s, 8, u"И|в|а|н|о|в||"_s},
        {u"  Ли \t Мин\nХо "_s, 9, u"Л|и| |М|и|н| |Х|о"_s}, // white space runs take one box, the ends none
        {u"Абвгдеж"_s, 3, u"А|б|в"_s},                       // cut at the last box
        {QString(), 3, u"||"_s},                               // a missing value empties every box
        {u"иванов"_s, 3, u"и|в|а"_s},                         // no letter changes its case
        {u"1-2"_s, 3, u"1|-|2"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Service::_box_texts(c.value, c.boxes).join(u'|'), c.expected) << c.value.toStdString();
}

TEST_F(OfficialFormsTest, DateDigitsAndLetterDates) {
    // A date is found as day.month.year anywhere in the text, and day and month are padded to two
    // digits, so 5.3.2024 gives 05032024. The letter form takes the month's name and the last two
    // digits of the year.
    struct Case {
        QString value;
        QString digits;
        Service::LetterDate letter;
    } cases[] = {
        {u"05.03.1990"_s, u"05031990"_s, {u"05"_s, u"марта"_s, u"90"_s}},
        {u"5.3.2024"_s, u"05032024"_s, {u"05"_s, u"марта"_s, u"24"_s}},
        {u"выдан 31.02.2000 г."_s, u"31022000"_s, {u"31"_s, u"февраля"_s, u"00"_s}}, // not validated
        {u"01.13.2024"_s, u"01132024"_s, {u"01"_s, QString(), u"24"_s}},             // month 13: no name
        {u"2024-03-05"_s, QString(), {}},                                               // year first: nothing
        {QString(), QString(), {}},
        {u"12.3.2024, 01.01.2025"_s, u"12032024"_s, {u"12"_s, u"марта"_s, u"24"_s}}, // the first date
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Service::_extract_date_digits(c.value), c.digits) << c.value.toStdString();
        EXPECT_EQ(Service::_parse_letter_date(c.value), c.letter) << c.value.toStdString();
    }
}

TEST_F(OfficialFormsTest, SharedRules) {
    // The rows try the clues to the employer's status: the type, the number of digits once spaces
    // and hyphens are dropped, and the "ИП " prefix of the name. With no usable clue the key is
    // empty.
    struct StatusCase {
        QString type, number, full_name, key;
    } statuses[] = {
        {u"ИП"_s, u"304770000000012"_s, u"Лютиков Л. Л."_s, u"sole_proprietor"_s},
        {u"ООО"_s, QString(), u"Ромашка"_s, u"legal_entity"_s},
        {QString(), u"1027 7000-00001"_s, u"Ромашка"_s, u"legal_entity"_s}, // 13 digits
        {QString(), u"304770000000012"_s, u"Лютик"_s, u"sole_proprietor"_s}, // 15 digits
        {QString(), QString(), u"ИП Лютиков"_s, u"sole_proprietor"_s},
        {QString(), u"770123456789"_s, u"Ипполит"_s, QString()}, // 12 digits, no "ип " prefix
    };
    // All three keys are overridden, since the defaults describe a legal entity and would
    // otherwise supply clues of their own.
    for (const StatusCase &c : statuses)
        EXPECT_EQ(Service::_resolve_hire_employer_status_key(official_form_context(
                      {{u"employer_type"_s, c.type}, {u"employer_ogrn_or_ogrnip"_s, c.number},
                       {u"employer_full_name"_s, c.full_name}})),
                  c.key)
            << c.full_name.toStdString();

    // The long passport name is reduced to one word in capitals, which fits the short box run of
    // the form.
    EXPECT_EQ(Service::_build_worker_identity_doc_name(official_form_context()), u"ПАСПОРТ"_s);
    // With the first key empty the second one supplies the name. It is no passport, so it keeps
    // its letters and is cut at 16 characters, in the middle of a word.
    EXPECT_EQ(Service::_build_worker_identity_doc_name(official_form_context(
                  {{u"identity_doc_name"_s, QString()}, {u"passport_doc_name"_s, u"Удостоверение беженца РФ"_s}})),
              u"Удостоверение бе"_s);
    // The flag is trimmed and compared without regard to case against whole words, so "Yes" counts
    // and a lone "y" does not.
    for (const QString &yes : {u"1"_s, u" X "_s, u"Yes"_s, u"TRUE"_s, u"да"_s})
        EXPECT_TRUE(Service::_is_truthy_flag(yes)) << yes.toStdString();
    for (const QString &no : {QString(), u"0"_s, u"нет"_s, u"y"_s})
        EXPECT_FALSE(Service::_is_truthy_flag(no)) << no.toStdString();
    // Empty parts drop out together with their separator, and runs of spaces inside a part shrink
    // to one.
    EXPECT_EQ(Service::_join_parts({u" a "_s, QString(), u"b  c"_s}), u"a; b c"_s);
    EXPECT_EQ(Service::_prefixed(u"ИНН"_s, u" 77 "_s), u"ИНН: 77"_s);
    // A blank value gives no text at all, so a joined block does not end up with a label that has
    // nothing behind it.
    EXPECT_EQ(Service::_prefixed(u"ИНН"_s, u"  "_s), QString());
    EXPECT_EQ(Service::_pick_signature_date(official_form_context({{u"today"_s, QString()}})), u"07.03.2024"_s);
    DocumentContext none;
    EXPECT_EQ(Service::_pick_signature_date(none), u"07.03.2024"_s); // the clock's day
    // The last suffix decides, in upper or lower case. A name ending in .xlsx.bak and one without
    // a suffix both get 56.
    for (const auto &[path, code] : QList<std::pair<QString, int>>{
             {u"a.xlsx"_s, 51}, {u"A.XLSX"_s, 51}, {u"a.xls"_s, 56}, {u"a"_s, 56}, {u"a.xlsx.bak"_s, 56}})
        EXPECT_EQ(Service::_resolve_file_format(path), code) << path.toStdString();

    EXPECT_TRUE(service.supports(u"notification_appendix"_s));
    EXPECT_FALSE(service.supports(u"labor_contract"_s));
    // The source path is empty as well, yet the error is about the code, so support is checked
    // before the file is opened.
    try {
        service.render_document(u"labor_contract"_s, QString(), none);
        FAIL() << "no error";
    } catch (const InvalidArgumentError &e) {
        EXPECT_EQ(e.message(), u"Шаблон «labor_contract» не поддерживает source-locked генерацию."_s);
    }
}

TEST_F(OfficialFormsTest, HireNotificationBoxByBox) {
    CutFormFields cut;
    const DocxDocument doc = DocxDocument::open(fill(u"hire_notification_employer"_s, official_form_context(), &cut));
    EXPECT_EQ(cut, CutFormFields());
    // A space takes a box of its own, so the third position is blank.
    EXPECT_EQ(docx_cells(doc, 0, 0, 0, 5), u"Г|У| |М|В|Д"_s);
    EXPECT_EQ(docx_cells(doc, 4, 0, 0, 0), u"X"_s); // ООО: legal entity
    // Four tables with two boxes each hold the employer status. One is marked, and the other seven
    // must be empty.
    for (int table = 4; table <= 7; ++table)
        for (int cell : {0, 2})
            if (table != 4 || cell != 0)
                EXPECT_EQ(doc.table(table).row(0).cell(cell).text(), QString()) << table << ":" << cell;
    EXPECT_EQ(docx_cells(doc, 8, 0, 1, 6), u"5|6|.|1|0|"_s);
    // The label is written into the boxes along with the number: 4 letters, a space and 13 digits
    // fill 18 of the 19, so the last one is empty.
    EXPECT_EQ(docx_cells(doc, 12, 0, 0, 18), boxes_of(u"ОГРН 1027700000001"_s, 19));
    EXPECT_EQ(docx_cells(doc, 18, 0, 0, 11), boxes_of(u"7701234567"_s, 12));
    // The printed label keeps position 0, and the surname starts at position 1.
    EXPECT_EQ(docx_cells(doc, 22, 0, 0, 8), u"Фамилия|"_s + boxes_of(u"Каримов"_s, 8));
    EXPECT_EQ(docx_cells(doc, 26, 0, 1, 10), boxes_of(u"05031990"_s, 10));
    EXPECT_EQ(docx_cells(doc, 28, 0, 1, 7), boxes_of(u"FA"_s, 7));
    // One table row carries three runs: the series at 1 to 7, the number at 9 to 17 and the issue
    // date at 19 to 31. Positions 8 and 18 lie between the runs and are not read.
    EXPECT_EQ(docx_cells(doc, 28, 0, 9, 17), boxes_of(u"0123456"_s, 9));
    EXPECT_EQ(docx_cells(doc, 28, 0, 19, 31), boxes_of(u"12072019"_s, 13));
    EXPECT_EQ(docx_cells(doc, 32, 0, 1, 7), boxes_of(u"Патент"_s, 7));
    EXPECT_EQ(docx_cells(doc, 33, 0, 20, 29), boxes_of(u"10012024"_s, 10)); // the issue date twice
    EXPECT_EQ(docx_cells(doc, 36, 0, 1, 12), boxes_of(u"10012024"_s, 12));
    EXPECT_EQ(docx_cells(doc, 36, 0, 14, 23), boxes_of(u"09012025"_s, 10));
    EXPECT_EQ(doc.table(45).row(0).cell(0).text() + u'|' + doc.table(45).row(0).cell(2).text(), u"X|"_s);
    EXPECT_EQ(docx_cells(doc, 53, 0, 0, 2), u"Генеральный директор||Петров Пётр Петрович"_s);
    // Day, month name and two-digit year go into separate cells, with cells between them that are
    // not read here.
    const DocxRow signature = doc.table(54).row(0);
    EXPECT_EQ(signature.cell(1).text() + u' ' + signature.cell(3).text() + u' ' + signature.cell(5).text(),
              u"07 марта 24"_s);
    EXPECT_EQ(doc.table(54).row(3).cell(7).text(), QString()); // no power of attorney: emptied

    // A sole proprietor, a civil-law contract, a long middle name, a representative's passport.
    const QString long_middle = u"Абдурахмонович-Бахтиёрович-Ибн-Сино"_s; // 35: row 0 holds 28, row 1 the rest
    // The file is written to the same path as the first result, which has already been read into
    // its own document object.
    const DocxDocument second = DocxDocument::open(
        fill(u"hire_notification_employer"_s,
             official_form_context({{u"employer_type"_s, u"ИП"_s},
                                    {u"employer_ogrn_or_ogrnip"_s, u"304770000000012"_s},
                                    {u"contract_type"_s, u"ГПХ"_s},
                                    {u"employee_middle_name"_s, long_middle},
                                    {u"representative_passport_number"_s, u"012345"_s},
                                    {u"representative_passport_issue_date"_s, u"1.2.2015"_s},
                                    {u"representative_trust_date"_s, u"01.13.2024"_s}})));
    // The label and number make 22 characters, and the comparison covers the first 21 positions.
    EXPECT_EQ(docx_cells(second, 12, 0, 0, 20), boxes_of(u"ОГРНИП 304770000000012"_s, 21));
    EXPECT_EQ(second.table(5).row(0).cell(0).text(), u"X"_s);
    // The mark moves with the status: the legal entity's box must be empty once the sole
    // proprietor's is set.
    EXPECT_EQ(second.table(4).row(0).cell(0).text(), QString());
    EXPECT_EQ(second.table(45).row(0).cell(0).text(), QString());
    EXPECT_EQ(second.table(45).row(0).cell(2).text(), u"X"_s);
    EXPECT_EQ(docx_cells(second, 24, 0, 1, 28), boxes_of(long_middle.left(28), 28));
    // Seven characters are left for the second row, so its other 21 boxes must be empty.
    EXPECT_EQ(docx_cells(second, 24, 1, 1, 28), boxes_of(long_middle.mid(28), 28));
    EXPECT_EQ(second.table(55).row(0).cell(3).text(), u"012345"_s); // whole, its zero kept
    // The day is padded from "1" to "01", and the month is written as a word.
    EXPECT_EQ(second.table(55).row(0).cell(6).text() + second.table(55).row(0).cell(8).text(), u"01февраля"_s);
    EXPECT_EQ(second.table(54).row(3).cell(11).text(), QString()); // month 13
    // An unknown month blanks the month cell alone; the year is still written.
    EXPECT_EQ(second.table(54).row(3).cell(13).text(), u"24"_s);

    // An empty contract type marks neither box.
    const DocxDocument third =
        DocxDocument::open(fill(u"hire_notification_employer"_s, official_form_context({{u"contract_type"_s, QString()}})));
    EXPECT_EQ(third.table(45).row(0).cell(0).text() + third.table(45).row(0).cell(2).text(), QString());
}

TEST_F(OfficialFormsTest, AppendixBlocksMoveUpAndEmpty) {
    const DocxDocument employer = DocxDocument::open(fill(u"notification_appendix"_s, official_form_context()));
    EXPECT_EQ(docx_cells(employer, 0, 0, 1, 8), boxes_of(u"Каримов"_s, 8));
    // Each block is five tables of boxes followed by a caption table: tables 3 to 7 with caption
    // 8, 9 to 13 with 14, 15 to 19 with 20, and 21 to 25 with 26.
    EXPECT_EQ(docx_cells(employer, 8, 0, 0, 2), u"2.4||Гражданство"_s);
    EXPECT_EQ(docx_cells(employer, 3, 0, 0, 10), boxes_of(u"Узбекистан"_s, 11));
    EXPECT_EQ(docx_cells(employer, 9, 0, 0, 10), boxes_of(u"05.03.1990"_s, 11)); // with its dots
    EXPECT_EQ(docx_cells(employer, 26, 0, 0, 2), u"||Сведения о работодателе и документе на работу"_s);
    // Labelled parts are joined by "; " into one running text, and a part without a value would
    // leave no trace in it.
    const QString employer_block = u"ООО «Ромашка»; ИНН: 7701234567; ОГРН / ОГРНИП: 1027700000001; Патент; серия: "
                                   u"77; номер: 2400123456; действует до: 09.01.2025"_s;
    const int width = employer.table(21).row(0).grid_size();
    EXPECT_EQ(docx_cells(employer, 21, 0, 0, width - 1), boxes_of(employer_block.left(width), width));
    // The text runs on from one table to the next at the box width, without regard to word ends.
    EXPECT_EQ(docx_cells(employer, 22, 0, 0, width - 1), boxes_of(employer_block.mid(width, width), width));

    // Without citizenship the birth date moves up, keeping its own number and name; block 4 empties.
    const DocxDocument patent = DocxDocument::open(fill(
        u"patent_activity_notification_appendix"_s,
        official_form_context({{u"citizenship"_s, QString()}, {u"employee_middle_name"_s, QString()}})));
    // Blocks without a value are skipped and the later ones close the gap, so the birth date takes
    // the first block but is still numbered 1.5.
    EXPECT_EQ(docx_cells(patent, 8, 0, 0, 2), u"1.5||Дата рождения"_s);
    EXPECT_EQ(docx_cells(patent, 14, 0, 0, 2), u"1.6||Документ, удостоверяющий личность"_s);
    EXPECT_EQ(docx_cells(patent, 20, 0, 0, 2), u"2||Сведения о патенте"_s);
    // Three values are left for four blocks, so the last block's caption is cleared as well as its
    // boxes.
    EXPECT_EQ(docx_cells(patent, 26, 0, 0, 2), u"||"_s);
    EXPECT_EQ(docx_cells(patent, 21, 0, 0, 3), u"|||"_s);
    EXPECT_EQ(docx_cells(patent, 2, 0, 1, 3), u"||"_s); // no middle name
}

TEST_F(OfficialFormsTest, PatentWorkerNotificationCellByCell) {
    const QString path = fill(u"patent_activity_notification_worker"_s, official_form_context());
    XlsxWorkbook book = XlsxWorkbook::open(path);
    // The sheets are addressed by position, so their order in the workbook matters and their names
    // do not.
    const XlsxSheet worker = book.sheet(0), activity = book.sheet(1), signature = book.sheet(2);
    // A box in this run spans two columns, so the letters stand in every second one, from M to BO
    // in 28 boxes.
    EXPECT_EQ(sheet_cells(worker, every_second(22, u"M"_s, u"BO"_s)), boxes_of(u"Каримов"_s, 28));
    EXPECT_EQ(sheet_cells(worker, every_second(28, u"O"_s, u"BO"_s)), boxes_of(u"Узбекистан"_s, 27));
    // The columns of a date are not evenly spaced, since gaps separate day, month and year, so
    // they are listed one by one.
    EXPECT_EQ(sheet_cells(worker, on_row(30, u"Q S W Y AC AE AG AI"_s)), boxes_of(u"05031990"_s, 8));
    EXPECT_EQ(sheet_cells(worker, every_second(33, u"AE"_s, u"BO"_s)), boxes_of(u"ПАСПОРТ"_s, 19));
    EXPECT_EQ(sheet_cells(worker, on_row(36, u"W Y AA AC AE AG AI AK AM"_s)), boxes_of(u"0123456"_s, 9));
    EXPECT_EQ(sheet_cells(worker, on_row(48, u"AS AU AX AZ BC BE BG BI"_s)), boxes_of(u"10012024"_s, 8));
    // The three cells are the marks for a labor contract, a civil-law contract and any other
    // basis. The oral and civil-law fills below move the X.
    EXPECT_EQ(sheet_cells(activity, {u"A11"_s, u"R11"_s, u"A13"_s}), u"X||"_s);
    EXPECT_EQ(sheet_cells(activity, every_second(20, u"I"_s, u"AE"_s)), boxes_of(u"770123456789"_s, 12));
    EXPECT_EQ(sheet_cells(activity, every_second(26, u"A"_s, u"E"_s)), u"||"_s); // no insurance keys
    EXPECT_EQ(sheet_cells(activity, every_second(40, u"S"_s, u"W"_s)), u"||"_s);  // no e-mail
    EXPECT_EQ(sheet_cells(signature, {u"B21"_s, u"G21"_s, u"U21"_s}), u"07|марта|24"_s);
    // Not an oral agreement: the customer block and the signature sheet's rows stay as the form has them.
    EXPECT_EQ(sheet_cells(activity, every_second(46, u"A"_s, u"E"_s)), u"||"_s);

    XlsxWorkbook oral = XlsxWorkbook::open(
        fill(u"patent_activity_notification_worker"_s,
             official_form_context({{u"contract_type"_s, u"устная договорённость"_s}, {u"inn"_s, QString()}})));
    EXPECT_EQ(sheet_cells(oral.sheet(1), {u"A11"_s, u"R11"_s, u"A13"_s}), u"||X"_s);
    // For an oral agreement the customer is described in boxes. The row holds 34 of them, so the
    // expected text is cut to its first 34 characters.
    EXPECT_EQ(sheet_cells(oral.sheet(1), every_second(46, u"A"_s, u"BO"_s)),
              boxes_of(u"ООО «Ромашка»; ИНН: 7701234567; ОГРН / ОГРНИП: 1027700000001"_s.left(34), 34));
    // The oral agreement also fills the first row of the signature sheet with an address; both
    // addresses of the context begin with these characters.
    EXPECT_EQ(sheet_cells(oral.sheet(2), every_second(1, u"A"_s, u"G"_s)), u"г|.| |М"_s);
    EXPECT_EQ(sheet_cells(oral.sheet(1), every_second(20, u"I"_s, u"AE"_s)), boxes_of(QString(), 12));
    XlsxWorkbook civil = XlsxWorkbook::open(fill(u"patent_activity_notification_worker"_s,
                                                 official_form_context({{u"contract_type"_s, u"ГПХ"_s}})));
    EXPECT_EQ(sheet_cells(civil.sheet(1), {u"A11"_s, u"R11"_s, u"A13"_s}), u"|X|"_s);
}

TEST_F(OfficialFormsTest, TerminationAddressListWithoutAnyBackend) {
    // The fill is data, a list of address and text pairs, so the whole map can be checked without
    // LibreOffice.
    const Service::SpreadsheetFill fill = Service::_render_termination_notification_employer(official_form_context());
    // A later pair for an address replaces an earlier one, as it would when the pairs are written
    // in order.
    QMap<QString, QString> last; // the text each address ends with
    for (const auto &[address, text] : fill.cells)
        last.insert(address, text);
    const auto cells = [&](const QStringList &addresses) {
        QStringList out;
        // The marker separates a cell the fill leaves alone from one it writes as empty, which
        // would otherwise both read as an empty text.
        for (const QString &a : addresses)
            out << last.value(a, u"(not written)"_s);
        return out.join(u'|');
    };
    EXPECT_EQ(fill.cells.first(), (std::pair<QString, QString>{u"A12"_s, u"Г"_s}));
    EXPECT_EQ(cells(every_second(12, u"A"_s, u"BP"_s)), boxes_of(u"ГУ МВД России по г. Москве"_s, 34));
    EXPECT_FALSE(last.contains(u"B12"_s)); // the cells between the boxes are never written
    // All eight status cells are written, seven of them as empty, so a mark already in the form
    // would not survive.
    EXPECT_EQ(cells({u"A20"_s, u"A22"_s, u"A24"_s, u"A26"_s, u"AD20"_s, u"AD22"_s, u"AD24"_s, u"AD26"_s}),
              u"X|||||||"_s);
    EXPECT_EQ(cells(every_second(30, u"AS"_s, u"BO"_s)), boxes_of(u"56.10"_s, 12));
    // Just the first six of the 13 digits are read here, from columns A to K.
    EXPECT_EQ(cells(every_second(40, u"A"_s, u"K"_s)), u"1|0|2|7|7|0"_s);
    EXPECT_EQ(cells(every_second(66, u"M"_s, u"BO"_s)), boxes_of(u"Каримов"_s, 28));
    EXPECT_EQ(cells(on_row(76, u"P R W Y AD AF AH AJ"_s)), boxes_of(u"05031990"_s, 8));
    EXPECT_EQ(cells(every_second(79, u"AE"_s, u"BO"_s)), boxes_of(u"ПАСПОРТ"_s, 19));
    EXPECT_EQ(cells(on_row(81, u"X Z AB AD AF AH AJ AL AN AP"_s)), boxes_of(u"0123456"_s, 10));
    EXPECT_EQ(cells(every_second(93, u"V"_s, u"BH"_s)), boxes_of(u"Патент"_s, 20));
    // The run ends at BH after 20 boxes, so the next column of the same step must stay untouched.
    EXPECT_FALSE(last.contains(u"BJ93"_s));
    EXPECT_EQ(cells(on_row(101, u"AL AN AQ AS AV AX AZ BB"_s)), boxes_of(u"09012025"_s, 8));
    // No termination flag is set in the default context, so both cells for the employee's
    // initiative are written as empty.
    EXPECT_EQ(cells({u"A124"_s, u"U124"_s, u"D134"_s, u"L134"_s}), u"X|||"_s);
    EXPECT_EQ(cells(on_row(127, u"AQ AS AV AX BA BC BE BG"_s)), boxes_of(u"20022024"_s, 8));
    EXPECT_EQ(cells({u"A140"_s, u"C143"_s, u"H143"_s, u"V143"_s}), u"Генеральный директор; Петров Пётр Петрович|07|марта|24"_s);
    EXPECT_FALSE(last.contains(u"AE145"_s)); // no proxy field: the proxy block keeps what the form has

    // One proxy field writes the whole block; "граждан" marks the civil-law box; the flag word decides D134/L134.
    const Service::SpreadsheetFill proxy = Service::_render_termination_notification_employer(official_form_context(
        {{u"representative_trust_number"_s, u"1-2"_s},
         {u"contract_type"_s, u"гражданско-правовой"_s},
         {u"termination_on_employee_initiative"_s, u"да"_s},
         {u"representative_position"_s, QString()},
         {u"representative_name"_s, QString()}}));
    // The map still holds the first fill's addresses, which would hide a cell that the second fill
    // does not write.
    last.clear();
    for (const auto &[address, text] : proxy.cells)
        last.insert(address, text);
    // One value is enough to write all seven proxy cells. The six without a value are written as
    // empty, which clears what the form had there.
    EXPECT_EQ(cells({u"AE145"_s, u"AL145"_s, u"AQ145"_s, u"BA145"_s, u"AD147"_s, u"T148"_s, u"J149"_s}), u"1-2||||||"_s);
    EXPECT_EQ(cells({u"A124"_s, u"U124"_s, u"D134"_s, u"L134"_s}), u"|X|X|"_s);
    // Position and name of the representative are both blank here, so the signer's are used in the
    // same joined form.
    EXPECT_EQ(last.value(u"A140"_s), u"Генеральный директор; Петров Пётр Петрович"_s); // the signer stands in
}

TEST_F(OfficialFormsTest, CutValuesAreReportedPerForm) {
    const QString surname = u"Абдурахмонов-Бахтиёров-Ибрагимов-Шамсиддинов"_s; // 44
    // One address has 62 characters and is repeated without a separator, which makes 248, more
    // than the 204 boxes of the hire form and the 68 of the worker form.
    const QString address = QString(u"г. Москва, ул. Большая Садовая, д. 10, корп. 2, стр. 3, кв. 15"_s).repeated(4);
    const DocumentContext context = official_form_context(
        {{u"employee_last_name"_s, surname}, {u"work_location_full_address"_s, address}});
    // The reported length is that of the text after white space is reduced, so the expected number
    // is computed in the same way.
    const int address_length = int(address.simplified().size());

    CutFormFields hire;
    fill(u"hire_notification_employer"_s, context, &hire);
    const QString hire_name = u"Уведомление о заключении договора с иностранным гражданином"_s;
    // Both cuts are listed in the order surname, then address. The smaller number is the room in
    // the form, the larger one the length of the value.
    EXPECT_EQ(hire, (CutFormFields{{hire_name, u"Фамилия"_s, 28, 44}, {hire_name, u"Адрес места работы"_s, 204, address_length}}));

    const Service::SpreadsheetFill termination = Service::_render_termination_notification_employer(context);
    // The same context gives one cut here, since the long work address is not reported for the
    // termination form.
    EXPECT_EQ(termination.cut_fields,
              (CutFormFields{{u"Уведомление о прекращении договора с иностранным гражданином"_s, u"Фамилия"_s, 28, 44}}));

    CutFormFields worker;
    fill(u"patent_activity_notification_worker"_s, context, &worker);
    // Stops the test before the two entries are read by index.
    ASSERT_EQ(worker.size(), 2);
    EXPECT_EQ(worker[0].field_label, u"Фамилия"_s);
    EXPECT_EQ(worker[1], (CutFormField{u"Уведомление об осуществлении трудовой деятельности по патенту"_s,
                                       u"Адрес места работы"_s, 68, address_length}));

    CutFormFields appendix;
    fill(u"notification_appendix"_s, context, &appendix);
    EXPECT_EQ(appendix, (CutFormFields{{u"Приложение к уведомлению"_s, u"Фамилия"_s, 28, 44}}));
    // The cuts of one form become a single line that names the form once and lists its field
    // labels.
    EXPECT_EQ(format_cut_form_fields(hire),
              QStringList{u"Не поместилось в форму «"_s + hire_name + u"»: Фамилия, Адрес места работы."_s});
}

// Every table, row and cell (DOCX) and sheet and box (XLSX) the maps address is on the committed forms.
TEST_F(OfficialFormsTest, CommittedFormsHoldWhatTheirMapsAddress) {
    const DocxDocument hire = DocxDocument::open(committed_form(u"hire_notification_employer"_s));
    // The highest table index in the list below is 56, so at least 57 tables are needed.
    ASSERT_GE(hire.tables().size(), 57);
    // Each entry gives a table, the least number of rows, the row to look at and the least number
    // of grid positions in it. For table 54, row 3, the fill reaches position 13, so 14 positions
    // are required.
    struct Need {
        int table, rows, row, positions;
    } needs[] = {{0, 1, 0, 34},  {4, 1, 0, 3},  {7, 1, 0, 3},   {8, 2, 1, 2},   {24, 2, 1, 2},  {27, 2, 1, 2},
                 {26, 1, 0, 11}, {28, 1, 0, 32}, {33, 1, 0, 30}, {36, 1, 0, 24}, {45, 1, 0, 3},  {46, 1, 0, 11},
                 {53, 1, 0, 3},  {54, 4, 0, 6},  {54, 4, 3, 14}, {55, 1, 0, 11}, {56, 1, 0, 2}};
    for (const Need &n : needs) {
        EXPECT_GE(hire.table(n.table).row_count(), n.rows) << n.table;
        EXPECT_GE(hire.table(n.table).row(n.row).grid_size(), n.positions) << n.table;
    }
    // The boxes are distinct cells, so one character never overwrites another.
    for (int t : {22, 28, 33, 36}) {
        const DocxRow row = hire.table(t).row(0);
        // Equal counts mean that no cell in the row spans more than one grid position.
        EXPECT_EQ(row.cells().size(), row.grid_size()) << t;
    }
    for (const QString &code : {u"notification_appendix"_s, u"patent_activity_notification_appendix"_s}) {
        const DocxDocument appendix = DocxDocument::open(committed_form(code));
        ASSERT_GE(appendix.tables().size(), 27);
        // The skipped index is the caption table that closes each block of six: (8 - 3) % 6 is 5,
        // and the same holds for 14 and 20. The rest are box rows of 34.
        for (int t = 3; t <= 25; ++t)
            if ((t - 3) % 6 != 5)
                EXPECT_EQ(appendix.table(t).row(0).grid_size(), 34) << t;
        // A caption needs three positions, since its number stands in the first and its name in
        // the third.
        for (int t : {8, 14, 20, 26})
            EXPECT_GE(appendix.table(t).row(0).grid_size(), 3) << t;
    }

    XlsxWorkbook worker = XlsxWorkbook::open(committed_form(u"patent_activity_notification_worker"_s));
    ASSERT_GE(worker.sheet_count(), 3);
    // The box runs the merged ranges give: (sheet, row, start, boxes).
    struct Run {
        int sheet, row;
        QString start;
        int boxes;
    } runs[] = {{0, 13, u"A"_s, 34}, {0, 22, u"M"_s, 28}, {0, 28, u"O"_s, 27}, {0, 33, u"AE"_s, 19},
                {0, 41, u"M"_s, 28}, {0, 54, u"A"_s, 34}, {1, 3, u"A"_s, 34},  {1, 20, u"I"_s, 12},
                {1, 38, u"S"_s, 25}, {1, 67, u"A"_s, 34}, {2, 1, u"A"_s, 34},  {2, 11, u"S"_s, 25}};
    for (const Run &r : runs) {
        // The walk along the row: a range that begins here is one box, a free cell is one box.
        const XlsxSheet sheet = worker.sheet(r.sheet);
        int boxes = 0;
        // The walk goes on to the sheet's last column instead of a given end, so the count also
        // shows that no further box follows the run.
        const int last = sheet.last_column();
        for (int column = xlsx_column_number(r.start); column <= last;) {
            const XlsxRange *covering = nullptr;
            // The list is held in a local variable because the pointer to the covering range
            // points into it and is used after the inner loop.
            const QList<XlsxRange> merged = sheet.merged_ranges();
            for (const XlsxRange &m : merged)
                if (m.contains(r.row, column))
                    covering = &m;
            if (covering) {
                // A range counts if its top left cell is the current one. A range that began in a
                // row above adds nothing, but the walk still jumps past its last column.
                boxes += covering->first.row == r.row && covering->first.column == column;
                column = covering->last.column + 1;
            } else {
                ++boxes;
                ++column;
            }
        }
        EXPECT_EQ(boxes, r.boxes) << r.sheet << ":" << r.row;
    }
    // A single address must be a free cell or the top left of its range: a fill writes them all.
    EXPECT_NO_THROW(fill(u"patent_activity_notification_worker"_s,
                         official_form_context({{u"contract_type"_s, u"устная"_s}})));
}

TEST_F(OfficialFormsTest, AFormThatLacksWhatItsMapAddressesFailsWithTheReadersText) {
    // A DOCX with five tables stands in for the hire form.
    DocxDocument small = DocxDocument::create_default();
    // The tables are wide enough for the first box runs, so it is the missing sixth table that
    // stops the fill.
    for (int i = 0; i < 5; ++i) {
        small.add_table(1, 40);
        small.add_paragraph();
    }
    const QString docx = sandbox() + u"/small.docx"_s;
    small.save(docx);
    try {
        // Rendering alone raises the error, so no file has to be saved to see it.
        service.render_document(u"hire_notification_employer"_s, docx, official_form_context());
        FAIL() << "no error";
    } catch (const InvalidArgumentError &e) {
        EXPECT_EQ(e.message(), u"В документе нет таблицы № 5 (всего таблиц: 5)."_s);
    }

    // The worker form without its third sheet.
    Parts parts = read_package(committed_form(u"patent_activity_notification_worker"_s));
    // Only the sheet's entry in the workbook list is taken out; the package keeps its other parts,
    // so the file still opens as a workbook with two sheets.
    for (auto &[name, data] : parts)
        if (name == u"xl/workbook.xml"_s)
            data.replace(QByteArray(R"(<sheet name="Подпись" sheetId="3" r:id="rId3"/>)"), QByteArray());
    const QString two_sheets = sandbox() + u"/two.xlsx"_s;
    write_package(two_sheets, parts);
    try {
        service.render_document(u"patent_activity_notification_worker"_s, two_sheets, official_form_context());
        FAIL() << "no error";
    } catch (const InvalidArgumentError &e) {
        // Sheets are numbered from 1 in this text, so the missing one is № 3 of 2, while the DOCX
        // text above gives the zero-based index 5.
        EXPECT_EQ(e.message(), u"В книге нет листа № 3 (всего листов: 2)."_s);
    }

    // A file that is no DOCX or no workbook at all.
    const QString text = sandbox() + u"/form.docx"_s;
    // The same file goes to the DOCX and the workbook reader. An unreadable file raises a storage
    // error, unlike the argument error for a form that opens but lacks a part.
    write_bytes(text, "not a form");
    for (const QString &code : {u"notification_appendix"_s, u"patent_activity_notification_worker"_s}) {
        try {
            service.render_document(code, text, official_form_context());
            FAIL() << "no error";
        } catch (const DataStorageError &e) {
            EXPECT_TRUE(e.message().startsWith(u"Файл «"_s)) << e.message().toStdString();
        }
    }
}

// The box walk follows the merged ranges of the actual source, not fixed columns. With O22:P22
// split, both cells become boxes and the rest of the surname moves along.
TEST_F(OfficialFormsTest, AnUnmergedCellBetweenBoxesTakesACharacter) {
    Parts parts = read_package(committed_form(u"patent_activity_notification_worker"_s));
    for (auto &[name, data] : parts)
        if (name == u"xl/worksheets/sheet1.xml"_s) {
            // If the form no longer held this range, the replacement would change nothing and the
            // test would run on the ordinary form, so its presence is required first.
            ASSERT_TRUE(data.contains(R"(<mergeCell ref="O22:P22"/>)"));
            data.replace(QByteArray(R"(<mergeCell ref="O22:P22"/>)"), QByteArray());
        }
    const QString source = sandbox() + u"/split.xlsx"_s;
    write_package(source, parts);
    XlsxWorkbook book = XlsxWorkbook::open(fill(u"patent_activity_notification_worker"_s, official_form_context(),
                                                nullptr, source));
    // In the unaltered form the third letter stands in Q22. Here it takes P22, and the fourth and
    // fifth letters follow in Q22 and S22.
    EXPECT_EQ(sheet_cells(book.sheet(0), {u"M22"_s, u"O22"_s, u"P22"_s, u"Q22"_s, u"S22"_s}), u"К|а|р|и|м"_s);
}

} // namespace
