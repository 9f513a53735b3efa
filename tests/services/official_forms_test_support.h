/*
 * Gives the tests of the official forms a shared set of field values and turns filled forms back
 * into comparable text. A test starts from the default context, overrides a few keys, fills a form
 * and reads its cells with the DOCX or sheet readers. Actual and expected values are joined by
 * "|", so one string comparison covers the number of boxes, their order and the empty ones. The
 * functions are inline, so several test sources can include them, and none of them keeps state.
 */
#pragma once

// A full document context for the official forms and readers of what a fill wrote.

#include "platform/docx_document.h"
#include "platform/xlsx_workbook.h"
#include "services/document_context.h"
#include "services/template_catalog.h"

#include <QString>
#include <QStringList>

#include <utility>

// The committed source form of a template code, in the program's resource folder.
inline QString committed_form(const QString &template_code) {
    // The macro must expand to a string literal, because it is joined to the next literal at
    // compile time. The catalog result is dereferenced unchecked, so the code must be a known one.
    return QStringLiteral(KADRION_SOURCE_ROOT "/resources/") +
           get_template_definition(template_code)->official_source_relative_path;
}

// Describes a legal entity that employs a patent holder under a labor contract, with a signer who
// is also the representative. The representative's power of attorney and passport keys are present
// but empty, so a test that fills one of them sees what this single value changes.
inline DocumentContext official_form_context(const QList<std::pair<QString, QString>> &changes = {}) {
    const QList<std::pair<QString, QString>> values = {
        {QStringLiteral("territorial_mvd_body_name"), QStringLiteral("ГУ МВД России по г. Москве")},
        {QStringLiteral("employer_type"), QStringLiteral("ООО")},
        {QStringLiteral("employer_ogrn_or_ogrnip"), QStringLiteral("1027700000001")},
        {QStringLiteral("employer_full_name"), QStringLiteral("ООО «Ромашка»")},
        {QStringLiteral("employer_okved"), QStringLiteral("56.10")},
        {QStringLiteral("employer_inn"), QStringLiteral("7701234567")},
        {QStringLiteral("employer_address"), QStringLiteral("г. Москва, ул. Тверская, 1")},
        {QStringLiteral("employer_phone"), QStringLiteral("+7 495 000-00-00")},
        {QStringLiteral("employer_signer_position"), QStringLiteral("Генеральный директор")},
        {QStringLiteral("employer_signer_name"), QStringLiteral("Петров Пётр Петрович")},
        {QStringLiteral("employee_last_name"), QStringLiteral("Каримов")},
        {QStringLiteral("employee_first_name"), QStringLiteral("Алишер")},
        {QStringLiteral("employee_middle_name"), QStringLiteral("Бахтиёрович")},
        {QStringLiteral("citizenship"), QStringLiteral("Узбекистан")},
        {QStringLiteral("birth_date"), QStringLiteral("05.03.1990")},
        {QStringLiteral("identity_doc_name"), QStringLiteral("Паспорт иностранного гражданина")},
        {QStringLiteral("passport_doc_name"), QStringLiteral("Паспорт иностранного гражданина")},
        {QStringLiteral("passport_series"), QStringLiteral("FA")},
        {QStringLiteral("passport_number"), QStringLiteral("0123456")},
        {QStringLiteral("passport_issue_date"), QStringLiteral("12.07.2019")},
        {QStringLiteral("passport_issued_by"), QStringLiteral("МВД Узбекистана")},
        {QStringLiteral("patent_document_name"), QStringLiteral("Патент")},
        {QStringLiteral("patent_series"), QStringLiteral("77")},
        {QStringLiteral("patent_number"), QStringLiteral("2400123456")},
        {QStringLiteral("patent_issue_date"), QStringLiteral("10.01.2024")},
        {QStringLiteral("patent_expiry_date"), QStringLiteral("09.01.2025")},
        {QStringLiteral("patent_issued_by"), QStringLiteral("ГУ МВД России по г. Москве")},
        {QStringLiteral("position"), QStringLiteral("Повар")},
        {QStringLiteral("contract_type"), QStringLiteral("трудовой")},
        {QStringLiteral("contract_date"), QStringLiteral("09.01.2024")},
        {QStringLiteral("termination_date"), QStringLiteral("20.02.2024")},
        {QStringLiteral("work_location_full_address"), QStringLiteral("г. Москва, ул. Ленина, 5")},
        {QStringLiteral("representative_position"), QStringLiteral("Генеральный директор")},
        {QStringLiteral("representative_name"), QStringLiteral("Петров Пётр Петрович")},
        {QStringLiteral("representative_trust_number"), QString()},
        {QStringLiteral("representative_trust_date"), QString()},
        {QStringLiteral("representative_passport_series"), QString()},
        {QStringLiteral("representative_passport_number"), QString()},
        {QStringLiteral("representative_passport_issue_date"), QString()},
        {QStringLiteral("representative_passport_issued_by"), QString()},
        {QStringLiteral("inn"), QStringLiteral("770123456789")},
        {QStringLiteral("phone"), QStringLiteral("+7 926 111-22-33")},
        {QStringLiteral("today"), QStringLiteral("07.03.2024")},
        {QStringLiteral("current_date"), QStringLiteral("07.03.2024")},
    };
    DocumentContext context;
    for (const auto &[key, value] : values)
        context.insert(key, value);
    // Changes go in after the defaults and replace them under the same key. An empty QString
    // therefore blanks a field, but its key stays in the context.
    for (const auto &[key, value] : changes)
        context.insert(key, value);
    return context;
}

// The texts of cells `first` .. `last` (grid positions) of a DOCX row, joined by "|".
inline QString docx_cells(const DocxDocument &doc, int table, int row, int first, int last) {
    // Both ends are included: positions 0 to 5 give six texts and five bars.
    QStringList out;
    const DocxRow r = doc.table(table).row(row);
    for (int i = first; i <= last; ++i)
        out << r.cell(i).text();
    return out.join(u'|');
}

// The box texts a value fills into `count` boxes, joined by "|" ("К|а|р||").
inline QString boxes_of(const QString &text, int count) {
    // The text is taken as it stands, without trimming, and is cut at count. For example, "FA" in
    // 7 boxes gives "F|A|||||", two letters and five empty boxes.
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << (i < text.size() ? QString(text[i]) : QString());
    return out.join(u'|');
}

// Cell texts of a sheet at the addresses, joined by "|".
inline QString sheet_cells(const XlsxSheet &sheet, const QStringList &addresses) {
    // The addresses decide the order of the texts, so a run with uneven gaps can be read as one
    // value.
    QStringList out;
    for (const QString &a : addresses)
        out << sheet.cell_text(a);
    return out.join(u'|');
}

// Every second column from `first` to `last` on a row: "A12", "C12", ...
inline QStringList every_second(int row, const QString &first, const QString &last) {
    // Both ends count if the step meets them: M to BO is columns 13 to 67, which gives 28
    // addresses. From A to BP the walk stops at BO, column 67, with 34 addresses.
    QStringList out;
    for (int c = xlsx_column_number(first); c <= xlsx_column_number(last); c += 2)
        out << xlsx_address(row, c);
    return out;
}

// Serves box runs whose columns are not evenly spaced, such as dates. The column names must be
// separated by one space, since a doubled space would give an address without a column.
inline QStringList on_row(int row, const QString &columns) {
    QStringList out;
    for (const QString &c : columns.split(u' '))
        out << c + QString::number(row);
    return out;
}
