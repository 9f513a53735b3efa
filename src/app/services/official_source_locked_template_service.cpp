/*
 * Fills five official forms from a DocumentContext and returns each as a RenderedOfficialDocument
 * that can be saved and can report which values were too long for their boxes. render_document
 * chooses the path: three forms are DOCX tables written through DocxFill, one is an XLSX workbook
 * written through SheetSink, and the termination form becomes a list of address and text pairs
 * handed to an Excel artifact. All paths share the same text rules: _normalize_text cleans a
 * value, _box_texts spreads it one character per box, and a CutLog notes overflow. Table, row and
 * cell positions are fixed in the code, so they hold only for the matching source form.
 */
#include "services/official_source_locked_template_service.h"

#include "errors.h"
#include "platform/docx_document.h"
#include "platform/xlsx_workbook.h"
#include "services/excel_source_locked_workbook_artifact.h"
#include "services/template_catalog.h"
#include "services/time_utils.h"

#include <QRegularExpression>

#include <functional>
#include <mutex>

using namespace Qt::StringLiterals;
using Service = OfficialSourceLockedTemplateService;

// This list is the gate in render_document, but it does not choose a renderer. A code added here
// also needs its own branch there: a code without one is opened as DOCX and filled as an appendix.
const QStringList OfficialSourceLockedTemplateService::SUPPORTED_TEMPLATE_CODES = {
    u"hire_notification_employer"_s,          u"termination_notification_employer"_s, u"notification_appendix"_s,
    u"patent_activity_notification_worker"_s, u"patent_activity_notification_appendix"_s,
};

namespace {

// Indexed by month number minus one in _parse_letter_date, so the calendar order matters.
const QStringList kMonthsGenitive = {u"января"_s, u"февраля"_s, u"марта"_s,    u"апреля"_s,  u"мая"_s,    u"июня"_s,
                                     u"июля"_s,   u"августа"_s, u"сентября"_s, u"октября"_s, u"ноября"_s, u"декабря"_s};

// The hire form visits these keys to clear or mark its status boxes. Each key needs an entry in
// hire_employer_status_map: a missing one would yield table 0, row 0, cell 0, and the loop would
// overwrite the first box of the territorial body's name.
const QStringList kEmployerStatusKeys = {u"legal_entity"_s,   u"sole_proprietor"_s,
                                         u"individual_license_holder"_s, u"foreign_representative_office"_s,
                                         u"advocate"_s,       u"foreign_branch"_s,
                                         u"physical_person"_s, u"notary"_s};

// Gives the name shown with cut values. A code that the catalogue does not know stands in for its
// own name, so a cut entry is never left without a form.
QString form_name_of(const QString &template_code) {
    const auto definition = get_template_definition(template_code);
    return definition ? definition->template_name : template_code;
}

// The characters of a text, a surrogate pair counting as one.
QStringList characters_of(const QString &text) {
    // Boxes are counted with this list and not with QString::size(), which counts UTF-16 units. A
    // character outside the basic plane has size 2 but takes one box, and splitting its pair would
    // put half a character in each of two boxes.
    QStringList out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out << text.mid(i, 2);
            ++i;
        } else {
            out << QString(text[i]);
        }
    }
    return out;
}

// The values that did not fit their boxes; the screens warn about them after generation.
class CutLog {
public:
    explicit CutLog(QString form_name) : m_form_name(std::move(form_name)) {}
    // Both counts are in characters, not UTF-16 units. A value that fits leaves no entry: 12
    // characters in 10 boxes are recorded as kept 10, given 12, while 10 in 10 are ignored.
    void record(const QString &label, int kept, int given) {
        if (given > kept)
            m_fields.append({m_form_name, label, kept, given});
    }
    const CutFormFields &fields() const { return m_fields; }

private:
    QString m_form_name;
    CutFormFields m_fields;
};

QString value_of(const DocumentContext &context, const QString &key) { return Service::_normalize_text(context.value(key)); }

// Returns the first key's value that still has text after normalizing, so a key holding only
// spaces counts as absent and the next one is tried. The order of the keys is their priority.
QString first_value(const DocumentContext &context, const QStringList &keys) {
    for (const QString &key : keys)
        if (const QString v = value_of(context, key); !v.isEmpty())
            return v;
    return {};
}

// ---------------------------------------------------------------- DOCX forms

class RenderedDocx : public RenderedOfficialDocument {
public:
    // Takes over the filled document and a finished cut list, so saving needs neither the context
    // nor the DocxFill that produced them.
    RenderedDocx(DocxDocument document, CutFormFields cut) : m_document(std::move(document)), m_cut(std::move(cut)) {}
    void save(const QString &target_path) override { m_document.save(target_path); }
    CutFormFields cut_fields() const override { return m_cut; }

private:
    DocxDocument m_document;
    CutFormFields m_cut;
};

// One fill of a DOCX form: the box runs over its tables, rows and cells.
struct DocxFill {
    // The document and the context are references and must outlive the fill. The log is held by
    // value, so its entries have to be taken from this object once the form is filled.
    DocxDocument &doc;
    const DocumentContext &context;
    CutLog log;

    QString v(const QString &key) const { return value_of(context, key); }

    // All DOCX writes pass through here, so every value goes in with the Plain text format. An
    // empty text is a real write that clears whatever the source form had in the cell.
    static void _set_cell_text(DocxCell cell, const QString &text) { cell.set_text(text, DocxTextFormat::Plain); }

    void _fill_box_cells(const QList<DocxCell> &cells, const QString &value, const QString &label) {
        // _box_texts returns exactly one text per cell, which is what makes the unchecked texts[i]
        // valid. Cells past the end of the value get an empty text, so sample characters in the
        // source form do not survive.
        const QStringList texts = Service::_box_texts(value, int(cells.size()));
        for (qsizetype i = 0; i < cells.size(); ++i)
            _set_cell_text(cells[i], texts[i]);
        const int given = int(characters_of(Service::_normalize_text(value)).size());
        log.record(label, std::min(given, int(cells.size())), given);
    }

    // Walks grid positions from start up to the row's grid size. Callers pass 1 to leave a leading
    // cell of the row alone, and 0 when the whole row is boxes.
    static QList<DocxCell> row_cells_from(const DocxRow &row, int start) {
        QList<DocxCell> out;
        for (int i = start; i < row.grid_size(); ++i)
            out << row.cell(i);
        return out;
    }

    // Treats the first rows of several tables as one long run of boxes. A value longer than the
    // first table continues in the next at whatever character it has reached, without regard to
    // word ends.
    void _fill_line_tables(const QList<int> &tables, const QString &value, const QString &label) {
        QList<DocxCell> cells;
        for (int t : tables)
            cells << row_cells_from(doc.table(t).row(0), 0);
        _fill_box_cells(cells, value, label);
    }

    // One link of a chain: start applies to each of the listed rows. {29, {0}, 1} followed by {30,
    // {0}, 0} skips the first cell of table 29 and then uses table 30 from its first cell.
    struct ChainEntry {
        int table;
        QList<int> rows;
        int start;
    };

    void _fill_table_chain(const QList<ChainEntry> &entries, const QString &value, const QString &label) {
        // All cells are gathered before anything is written, so the overflow is judged once
        // against the whole chain. Filling entry by entry would restart the value in each table
        // and log a cut for each.
        QList<DocxCell> cells;
        for (const ChainEntry &e : entries) {
            const DocxTable table = doc.table(e.table);
            for (int r : e.rows)
                cells << row_cells_from(table.row(r), e.start);
        }
        _fill_box_cells(cells, value, label);
    }

    void _fill_table_rows(int table, const QList<int> &rows, int start, const QString &value, const QString &label) {
        _fill_table_chain({{table, rows, start}}, value, label);
    }

    void _fill_table_row_segment(const DocxRow &row, const QList<int> &indexes, const QString &value,
                                 const QString &label) {
        QList<DocxCell> cells;
        for (int i : indexes)
            cells << row.cell(i);
        _fill_box_cells(cells, value, label);
    }

    // Here each table gets its own value, unlike _fill_line_tables, where one value runs on. The
    // three lists are matched by position; a missing value reads as empty and clears that table's
    // boxes.
    void _fill_named_box_tables(const QList<int> &tables, const QStringList &values, int skip,
                                const QStringList &labels) {
        for (qsizetype i = 0; i < tables.size(); ++i)
            _fill_box_cells(row_cells_from(doc.table(tables[i]).row(0), skip), values.value(i), labels.value(i));
    }

    // The digits are either eight or none. "5.3.2024" gives 05032024, placed in the first eight
    // listed cells; any further cells are emptied. A value without a readable date empties them
    // all, and no cut is logged for dates.
    static void fill_digits(const QList<DocxCell> &cells, const QString &value) {
        const QString digits = Service::_extract_date_digits(value);
        for (qsizetype i = 0; i < cells.size(); ++i)
            _set_cell_text(cells[i], i < digits.size() ? QString(digits[i]) : QString());
    }

    void _fill_date_boxes(int table, int row, const QList<int> &indexes, const QString &value) {
        const DocxRow r = doc.table(table).row(row);
        QList<DocxCell> cells;
        for (int i : indexes)
            cells << r.cell(i);
        fill_digits(cells, value);
    }

    // Fills three fields that share one table row. The cell lists must not overlap, since each
    // field also clears its unused cells and a later field would wipe part of an earlier one.
    void _fill_series_number_date_table(int table, const QString &series, const QString &number, const QString &date,
                                        const QList<int> &series_cells, const QList<int> &number_cells,
                                        const QList<int> &date_cells, const QString &series_label,
                                        const QString &number_label) {
        const DocxRow row = doc.table(table).row(0);
        _fill_table_row_segment(row, series_cells, series, series_label);
        _fill_table_row_segment(row, number_cells, number, number_label);
        QList<DocxCell> cells;
        for (int i : date_cells)
            cells << row.cell(i);
        fill_digits(cells, date);
    }

    // Writes a date as day, month word and two-digit year in three separate cells. The default
    // positions suit the plain signature row; rows where other fields come first pass their own.
    static void _fill_letter_date_row(const DocxRow &row, const QString &value, int day_cell = 1, int month_cell = 3,
                                      int year_cell = 5) {
        const Service::LetterDate date = Service::_parse_letter_date(value);
        _set_cell_text(row.cell(day_cell), date.day);
        _set_cell_text(row.cell(month_cell), date.month);
        _set_cell_text(row.cell(year_cell), date.year);
    }

    // Both ends are included: range(1, 7) gives seven cells, 1 to 7.
    QList<int> range(int first, int last) const {
        QList<int> out;
        for (int i = first; i <= last; ++i)
            out << i;
        return out;
    }
};

// The label is part of the boxed text and uses up boxes: "ОГРНИП " takes seven before the first
// digit. Without a number the result is empty, so the form never shows a label alone.
QString hire_registration_text(const DocumentContext &context) {
    const QString type = value_of(context, u"employer_type"_s);
    const QString number = value_of(context, u"employer_ogrn_or_ogrnip"_s);
    if (number.isEmpty())
        return {};
    return (type == u"ИП"_s ? u"ОГРНИП "_s : u"ОГРН "_s) + number;
}

// Table, row, cell of each employer status box on the hire form.
struct StatusBox {
    int table;
    int row;
    int cell;
};
// The table numbers belong to the hire form only; the termination form has its own list of
// addresses for the same eight keys.
const QMap<QString, StatusBox> &hire_employer_status_map() {
    static const QMap<QString, StatusBox> map = {
        {u"legal_entity"_s, {4, 0, 0}},   {u"individual_license_holder"_s, {4, 0, 2}},
        {u"sole_proprietor"_s, {5, 0, 0}}, {u"foreign_representative_office"_s, {5, 0, 2}},
        {u"advocate"_s, {6, 0, 0}},        {u"foreign_branch"_s, {6, 0, 2}},
        {u"physical_person"_s, {7, 0, 0}}, {u"notary"_s, {7, 0, 2}},
    };
    return map;
}

void render_hire_notification_employer(DocxFill &f) {
    const DocumentContext &c = f.context;
    f._fill_line_tables({0, 1, 2}, f.v(u"territorial_mvd_body_name"_s), u"Территориальный орган МВД России"_s);
    // An empty status key equals none of the keys below, so all eight boxes are then cleared and
    // none is marked.
    const QString status = Service::_resolve_hire_employer_status_key(c);
    for (const QString &key : kEmployerStatusKeys) {
        const StatusBox b = hire_employer_status_map().value(key);
        // Every box is written, not just the matching one, so a mark already present in the source
        // form cannot stay beside the new one.
        DocxFill::_set_cell_text(f.doc.table(b.table).row(b.row).cell(b.cell), key == status ? u"X"_s : QString());
    }
    // Start 1 holds for both rows: the code runs through row 0 from cell 1 and goes on at cell 1
    // of row 1.
    f._fill_table_rows(8, {0, 1}, 1, f.v(u"employer_okved"_s), u"Код по ОКВЭД"_s);
    f._fill_line_tables({9, 10, 11}, f.v(u"employer_full_name"_s), u"Полное наименование работодателя"_s);
    f._fill_line_tables({12, 13, 14, 15, 16, 17}, hire_registration_text(c), u"ОГРН / ОГРНИП"_s);
    f._fill_line_tables({18}, f.v(u"employer_inn"_s), u"ИНН работодателя"_s);
    f._fill_line_tables({19, 20}, f.v(u"employer_address"_s), u"Адрес работодателя"_s);
    f._fill_table_rows(21, {0}, 1, f.v(u"employer_phone"_s), u"Телефон работодателя"_s);
    f._fill_table_rows(22, {0}, 1, f.v(u"employee_last_name"_s), u"Фамилия"_s);
    f._fill_table_rows(23, {0}, 1, f.v(u"employee_first_name"_s), u"Имя"_s);
    f._fill_table_rows(24, {0, 1}, 1, f.v(u"employee_middle_name"_s), u"Отчество"_s);
    f._fill_table_rows(25, {0}, 1, f.v(u"citizenship"_s), u"Гражданство"_s);
    f._fill_date_boxes(26, 0, f.range(1, 10), f.v(u"birth_date"_s));
    // The identity document's own name has priority; the passport's document name is used only
    // when the first is blank.
    f._fill_table_rows(27, {0, 1}, 1, first_value(c, {u"identity_doc_name"_s, u"passport_doc_name"_s}),
                       u"Документ, удостоверяющий личность"_s);
    f._fill_series_number_date_table(28, f.v(u"passport_series"_s), f.v(u"passport_number"_s),
                                     f.v(u"passport_issue_date"_s), f.range(1, 7), f.range(9, 17), f.range(19, 31),
                                     u"Серия паспорта"_s, u"Номер паспорта"_s);
    f._fill_table_chain({{29, {0}, 1}, {30, {0}, 0}}, f.v(u"passport_issued_by"_s), u"Кем выдан паспорт"_s);
    const QString patent_name = f.v(u"patent_document_name"_s);
    // A blank document name falls back to "Патент", so this line is filled even when the context
    // has no patent data.
    f._fill_table_rows(32, {0}, 1, patent_name.isEmpty() ? u"Патент"_s : patent_name, u"Документ на работу"_s);
    f._fill_series_number_date_table(33, f.v(u"patent_series"_s), f.v(u"patent_number"_s), f.v(u"patent_issue_date"_s),
                                     f.range(1, 7), f.range(9, 18), f.range(20, 29), u"Серия патента"_s,
                                     u"Номер патента"_s);
    f._fill_table_chain({{34, {0}, 1}, {35, {0}, 0}}, f.v(u"patent_issued_by"_s), u"Кем выдан патент"_s);
    // Both dates lie in row 0 of table 36: cells 1 to 12 take the issue date and 14 to 23 the
    // expiry date. Each has more cells than the eight digits, and the rest are emptied. Cell 13
    // belongs to neither list and is left as it is.
    f._fill_date_boxes(36, 0, f.range(1, 12), f.v(u"patent_issue_date"_s));
    f._fill_date_boxes(36, 0, f.range(14, 23), f.v(u"patent_expiry_date"_s));
    f._fill_line_tables({41, 42, 43}, f.v(u"position"_s), u"Профессия (должность)"_s);

    // The contract mark (_fill_hire_contract_checkbox).
    const DocxRow contract = f.doc.table(45).row(0);
    // Both marks are cleared first, then at most one is set. A type containing "гпх" in any letter
    // case marks cell 2, any other text marks cell 0, and a blank type leaves both empty.
    DocxFill::_set_cell_text(contract.cell(0), QString());
    DocxFill::_set_cell_text(contract.cell(2), QString());
    const QString contract_type = f.v(u"contract_type"_s).toLower();
    if (contract_type.contains(u"гпх"_s))
        DocxFill::_set_cell_text(contract.cell(2), u"X"_s);
    else if (!contract_type.isEmpty())
        DocxFill::_set_cell_text(contract.cell(0), u"X"_s);

    f._fill_date_boxes(46, 0, f.range(1, 10), f.v(u"contract_date"_s));
    f._fill_line_tables({47, 48, 49, 50, 51, 52}, f.v(u"work_location_full_address"_s), u"Адрес места работы"_s);

    const DocxRow signer = f.doc.table(53).row(0);
    DocxFill::_set_cell_text(signer.cell(0), f.v(u"representative_position"_s));
    DocxFill::_set_cell_text(signer.cell(1), QString());
    DocxFill::_set_cell_text(signer.cell(2), f.v(u"representative_name"_s));
    const DocxTable dates = f.doc.table(54);
    // Row 0 carries the signature date, which falls back to the current day. The trust and
    // passport dates below have no such fallback and stay blank when unknown.
    DocxFill::_fill_letter_date_row(dates.row(0), Service::_pick_signature_date(c));
    const DocxRow trust = dates.row(3);
    DocxFill::_set_cell_text(trust.cell(7), f.v(u"representative_trust_number"_s));
    DocxFill::_fill_letter_date_row(trust, f.v(u"representative_trust_date"_s), 9, 11, 13);
    const DocxRow passport = f.doc.table(55).row(0);
    DocxFill::_set_cell_text(passport.cell(1), f.v(u"representative_passport_series"_s));
    // Cells 3 and 4 are one wide cell on our form: the number goes there whole. On a form
    // where they are two cells, the number still goes whole into cell 3 and cell 4 is emptied.
    const DocxCell number_cell = passport.cell(3);
    DocxFill::_set_cell_text(number_cell, f.v(u"representative_passport_number"_s));
    // The comparison is needed because two grid positions can name the same merged cell. Emptying
    // position 4 without it would erase the number just written through position 3.
    if (!(passport.cell(4) == number_cell))
        DocxFill::_set_cell_text(passport.cell(4), QString());
    DocxFill::_fill_letter_date_row(passport, f.v(u"representative_passport_issue_date"_s), 6, 8, 10);
    DocxFill::_set_cell_text(f.doc.table(56).row(0).cell(1), f.v(u"representative_passport_issued_by"_s));
}

// ---------------------------------------------------------------- appendix forms

struct AppendixBlock {
    QString field_number;
    QString field_name;
    QString value;
};

// One numbered entry of an appendix: the tables holding its lines of boxes, and the table below
// them whose row names the field. line_tables must not be empty, because the first line sets the
// width by which the text is split.
struct AppendixBlockSpec {
    QList<int> line_tables;
    int meta_table;
};

// There are four layouts, matching the limit of four in build_blocks_from_candidates. Raising one
// without the other would leave blocks unprinted or layouts always blank.
const QList<AppendixBlockSpec> &appendix_block_specs() {
    // EMPLOYER_APPENDIX_BLOCK_SPECS and PATENT_APPENDIX_BLOCK_SPECS are the same layout.
    static const QList<AppendixBlockSpec> layouts = {
        {{3, 4, 5, 6, 7}, 8}, {{9, 10, 11, 12, 13}, 14}, {{15, 16, 17, 18, 19}, 20}, {{21, 22, 23, 24, 25}, 26}};
    return layouts;
}

// A ready passport_full is used whole. Otherwise the parts are joined and blank ones vanish with
// their labels: document name "Паспорт", series "AB", number "123" and no issuer give "Паспорт;
// серия: AB; номер: 123".
QString compose_passport_text(const DocumentContext &c) {
    if (const QString full = value_of(c, u"passport_full"_s); !full.isEmpty())
        return full;
    return Service::_join_parts({value_of(c, u"passport_doc_name"_s),
                                 Service::_prefixed(u"серия"_s, value_of(c, u"passport_series"_s)),
                                 Service::_prefixed(u"номер"_s, value_of(c, u"passport_number"_s)),
                                 Service::_prefixed(u"выдан"_s, value_of(c, u"passport_issued_by"_s))});
}

// Never returns an empty text, because a blank document name becomes "Патент". The patent block of
// an appendix is therefore present even when the context has no patent data.
QString compose_patent_text(const DocumentContext &c) {
    if (const QString full = value_of(c, u"patent_full"_s); !full.isEmpty())
        return full;
    const QString name = value_of(c, u"patent_document_name"_s);
    return Service::_join_parts({name.isEmpty() ? u"Патент"_s : name,
                                 Service::_prefixed(u"серия"_s, value_of(c, u"patent_series"_s)),
                                 Service::_prefixed(u"номер"_s, value_of(c, u"patent_number"_s)),
                                 Service::_prefixed(u"действует до"_s, value_of(c, u"patent_expiry_date"_s))});
}

// Lists the entries in print order. Any code other than notification_appendix gets the second set,
// so the caller must pass one of the two appendix codes.
QList<AppendixBlock> appendix_candidates(const QString &template_code, const DocumentContext &c) {
    if (template_code == u"notification_appendix"_s) {
        const QString employer = Service::_join_parts(
            {value_of(c, u"employer_full_name"_s), Service::_prefixed(u"ИНН"_s, value_of(c, u"employer_inn"_s)),
             Service::_prefixed(u"ОГРН / ОГРНИП"_s, value_of(c, u"employer_ogrn_or_ogrnip"_s))});
        return {{u"2.4"_s, u"Гражданство"_s, value_of(c, u"citizenship"_s)},
                {u"2.6"_s, u"Дата рождения"_s, value_of(c, u"birth_date"_s)},
                {u"2.7"_s, u"Документ, удостоверяющий личность"_s, compose_passport_text(c)},
                {QString(), u"Сведения о работодателе и документе на работу"_s,
                 Service::_join_parts({employer, compose_patent_text(c)})}};
    }
    return {{u"1.4"_s, u"Гражданство"_s, value_of(c, u"citizenship"_s)},
            {u"1.5"_s, u"Дата рождения"_s, value_of(c, u"birth_date"_s)},
            {u"1.6"_s, u"Документ, удостоверяющий личность"_s, compose_passport_text(c)},
            {u"2"_s, u"Сведения о патенте"_s, compose_patent_text(c)}};
}

// Blank entries are dropped and the rest move up, so a block's place on the page does not follow
// from its field number. With no birth date, 2.4 and 2.7 take the first two places, the unnumbered
// entry takes the third, and the fourth layout is cleared.
QList<AppendixBlock> build_blocks_from_candidates(const QList<AppendixBlock> &candidates) {
    QList<AppendixBlock> blocks;
    for (const AppendixBlock &b : candidates) {
        const QString value = Service::_normalize_text(b.value);
        if (value.isEmpty())
            continue;
        blocks.append({Service::_normalize_text(b.field_number), Service::_normalize_text(b.field_name), value});
        if (blocks.size() == 4)
            break;
    }
    return blocks;
}

void render_notification_appendix(DocxFill &f, const QString &template_code) {
    // Skip 1 leaves the first cell of each of the three name tables untouched.
    f._fill_named_box_tables({0, 1, 2},
                             {f.v(u"employee_last_name"_s), f.v(u"employee_first_name"_s), f.v(u"employee_middle_name"_s)},
                             1, {u"Фамилия"_s, u"Имя"_s, u"Отчество"_s});
    const QList<AppendixBlock> blocks = build_blocks_from_candidates(appendix_candidates(template_code, f.context));
    const QList<AppendixBlockSpec> &layouts = appendix_block_specs();
    for (qsizetype b = 0; b < layouts.size(); ++b) {
        // A layout without a block gets an empty one and still goes through all the writes below.
        // That clears its lines and its field name, and the log ignores it, since 0 kept of 0
        // given is no cut.
        const AppendixBlock block = b < blocks.size() ? blocks[b] : AppendixBlock();
        const AppendixBlockSpec &layout = layouts[b];
        QList<QList<DocxCell>> lines;
        int capacity = 0;
        for (int t : layout.line_tables) {
            lines << DocxFill::row_cells_from(f.doc.table(t).row(0), 0);
            capacity += int(lines.last().size());
        }
        // The first line's width is the step for every line, while capacity adds up the real
        // lengths. With five lines of 30 boxes, capacity is 150; line k takes characters k*30 to
        // k*30+29, so a text of 170 loses its last 20 and is logged as 150 of 170.
        const int width = int(lines.first().size());
        // _split_text_to_lines: the text cut to the capacity, in stretches of the first line's width.
        const QStringList chars = characters_of(Service::_normalize_text(block.value));
        const QStringList kept_chars = chars.mid(0, capacity);
        int kept = 0;
        for (qsizetype k = 0; k < lines.size(); ++k) {
            const QString line = QStringList(kept_chars.mid(k * width, width)).join(QString());
            // _box_texts normalizes the stretch again, so a space falling at the start of a line
            // is dropped and the word begins in the first box.
            const QStringList texts = Service::_box_texts(line, int(lines[k].size()));
            for (qsizetype i = 0; i < lines[k].size(); ++i)
                DocxFill::_set_cell_text(lines[k][i], texts[i]);
            // Counts the stretch before that trimming, so a space lost at a line break is not
            // reported as a cut. The smaller of stretch and line length is added, which keeps the
            // count to what the line had room for.
            kept += std::min(int(characters_of(line).size()), int(lines[k].size()));
        }
        f.log.record(block.field_name, kept, int(chars.size()));
        const DocxRow meta = f.doc.table(layout.meta_table).row(0);
        DocxFill::_set_cell_text(meta.cell(0), block.field_number);
        DocxFill::_set_cell_text(meta.cell(1), QString());
        DocxFill::_set_cell_text(meta.cell(2), block.field_name);
    }
}

// ---------------------------------------------------------------- spreadsheet forms

class CellSink {
public:
    // The address-based helpers below write only through this interface. That lets the same box
    // and date rules serve a live worksheet and a list of writes that is applied later.
    virtual ~CellSink() = default;
    virtual void set(const QString &address, const QString &text) = 0;
};

// The box rule over cell addresses (_fill_spreadsheet_character_cells, _fill_excel_character_cells).
void fill_character_cells(CellSink &sink, CutLog &log, const QStringList &addresses, const QString &value,
                          const QString &label) {
    // An empty value still produces one write per address, each with an empty text, which clears
    // the boxes.
    const QStringList texts = Service::_box_texts(value, int(addresses.size()));
    for (qsizetype i = 0; i < addresses.size(); ++i)
        sink.set(addresses[i], texts[i]);
    const int given = int(characters_of(Service::_normalize_text(value)).size());
    log.record(label, std::min(given, int(addresses.size())), given);
}

// Date digits over cell addresses (_fill_spreadsheet_date_cells): listed cells after the eighth emptied.
void fill_date_cells(CellSink &sink, const QStringList &addresses, const QString &value) {
    const QString digits = Service::_extract_date_digits(value);
    for (qsizetype i = 0; i < addresses.size(); ++i)
        sink.set(addresses[i], i < digits.size() ? QString(digits[i]) : QString());
}

// The three addresses are the day, month and year cells. A value with no readable date writes
// three empty texts.
void fill_letter_date(CellSink &sink, const QString &day, const QString &month, const QString &year,
                      const QString &value) {
    const Service::LetterDate date = Service::_parse_letter_date(value);
    sink.set(day, date.day);
    sink.set(month, date.month);
    sink.set(year, date.year);
}

// Joins each column with the row number: row 30 with Q and S gives Q30 and S30. The columns are
// listed singly because the boxes of a date are not evenly spaced.
QStringList addresses_in_row(int row, const QStringList &columns) {
    QStringList out;
    for (const QString &c : columns)
        out << c + QString::number(row);
    return out;
}

// The termination form's writes, gathered before any spreadsheet program runs.
class CollectingSink : public CellSink {
public:
    // Writes are appended, never merged by address. A checkbox appears twice, first with an empty
    // text and then with "X", so the list has to be applied in order for the mark to remain.
    void set(const QString &address, const QString &text) override { cells.append({address, text}); } // _set_excel_value
    QList<std::pair<QString, QString>> cells;
};

// _fill_excel_box_rows: every second column from start to end, both included, row after row.
void fill_excel_box_rows(CellSink &sink, CutLog &log, const QList<int> &rows, const QString &start,
                         const QString &end, const QString &value, const QString &label) {
    QStringList addresses;
    // Stepping by two from A, the columns are A, C, E and so on up to BO, which is 34 boxes a row;
    // BP is an upper bound that the step does not land on. Three rows from A to BP therefore hold
    // 102 characters.
    const int first = xlsx_column_number(start), last = xlsx_column_number(end);
    for (int row : rows)
        for (int column = first; column <= last; column += 2)
            addresses << xlsx_address(row, column);
    fill_character_cells(sink, log, addresses, value, label);
}

// The separator is exactly one space. A doubled space would produce an empty column name and so an
// address made of the row number alone.
QStringList cells_of(const QString &list) { return list.split(u' '); }

// True when at least one trust or passport detail of the representative has text. The
// representative's name and position are not counted, so a signer without those details does not
// cause the proxy lines to be written.
bool has_proxy_payload(const DocumentContext &c) {
    for (const QString &key : {u"representative_trust_number"_s, u"representative_trust_date"_s,
                               u"representative_passport_series"_s, u"representative_passport_number"_s,
                               u"representative_passport_issue_date"_s, u"representative_passport_issued_by"_s})
        if (!value_of(c, key).isEmpty())
            return true;
    return false;
}

// ---- the patent worker's form (XLSX)

class SheetSink : public CellSink {
public:
    // Holds the sheet by value and writes through it, while the caller saves the book. This relies
    // on an XlsxSheet referring to the book's own contents.
    explicit SheetSink(XlsxSheet sheet) : m_sheet(sheet) {}
    void set(const QString &address, const QString &text) override { m_sheet.set_cell_text(address, text); }
    XlsxSheet sheet() const { return m_sheet; }

private:
    XlsxSheet m_sheet;
};

// _get_spreadsheet_fill_coordinates: the boxes of one row, following the sheet's merged ranges.
QStringList spreadsheet_fill_coordinates(const XlsxSheet &sheet, const QList<XlsxRange> &merged, int row,
                                         int start_column) {
    QStringList out;
    // The row is read up to the sheet's last column, since no end column is passed. Every unmerged
    // cell on the way counts as one box.
    const int last_column = sheet.last_column();
    int column = start_column;
    while (column <= last_column) {
        const XlsxRange *covering = nullptr;
        for (const XlsxRange &r : merged)
            if (r.contains(row, column)) {
                covering = &r;
                break;
            }
        if (covering) {
            // Only the top left cell of a merged range counts as a box. With M22:N22 and O22:P22
            // merged, row 22 from M gives M22, then O22. A range that began in a row above or a
            // column to the left yields no box.
            if (covering->first.row == row && covering->first.column == column)
                out << xlsx_address(row, column);
            // Jumps past the whole range. The range contains the current column, so its last
            // column is at least that one and the loop always advances.
            column = covering->last.column + 1;
        } else {
            out << xlsx_address(row, column);
            ++column;
        }
    }
    return out;
}

void fill_spreadsheet_box_rows(SheetSink &sink, CutLog &log, const QList<int> &rows, const QString &start,
                               const QString &value, const QString &label) {
    const XlsxSheet sheet = sink.sheet();
    // The merged ranges are read once and used for all rows of the field. The boxes of those rows
    // then form one list, so the value runs from the end of one row into the next and is checked
    // for overflow once.
    const QList<XlsxRange> merged = sheet.merged_ranges();
    QStringList addresses;
    for (int row : rows)
        addresses << spreadsheet_fill_coordinates(sheet, merged, row, xlsx_column_number(start));
    fill_character_cells(sink, log, addresses, value, label);
}

class RenderedXlsx : public RenderedOfficialDocument {
public:
    // Keeps the filled workbook in memory until save is called, together with the cut list fixed
    // at that point.
    RenderedXlsx(XlsxWorkbook book, CutFormFields cut) : m_book(std::move(book)), m_cut(std::move(cut)) {}
    void save(const QString &target_path) override { m_book.save(target_path); }
    CutFormFields cut_fields() const override { return m_cut; }

private:
    XlsxWorkbook m_book;
    CutFormFields m_cut;
};

// Fills the three sheets in place. The first holds the worker, passport and patent, the second the
// work, contract and contacts; the third always gets the signature date and, for an oral contract,
// the rest of the customer's details.
void render_patent_activity_notification_worker(XlsxWorkbook &book, const DocumentContext &c, CutLog &log) {
    // Every sheet is taken first: a form with fewer than three fails before anything is written.
    SheetSink worker(book.sheet(0));
    SheetSink activity(book.sheet(1));
    SheetSink signature(book.sheet(2));
    const auto v = [&](const QString &key) { return value_of(c, key); };

    fill_spreadsheet_box_rows(worker, log, {13, 15, 17}, u"A"_s, v(u"territorial_mvd_body_name"_s),
                              u"Территориальный орган МВД России"_s);
    fill_spreadsheet_box_rows(worker, log, {22}, u"M"_s, v(u"employee_last_name"_s), u"Фамилия"_s);
    fill_spreadsheet_box_rows(worker, log, {24}, u"M"_s, v(u"employee_first_name"_s), u"Имя"_s);
    fill_spreadsheet_box_rows(worker, log, {26}, u"M"_s, v(u"employee_middle_name"_s), u"Отчество"_s);
    fill_spreadsheet_box_rows(worker, log, {28}, u"O"_s, v(u"citizenship"_s), u"Гражданство"_s);
    // The listed columns leave gaps where the sheet's date boxes are not adjacent. There are eight
    // of them, one for each digit of DDMMYYYY.
    fill_date_cells(worker, addresses_in_row(30, cells_of(u"Q S W Y AC AE AG AI"_s)), v(u"birth_date"_s));
    fill_spreadsheet_box_rows(worker, log, {33}, u"AE"_s, Service::_build_worker_identity_doc_name(c),
                              u"Документ, удостоверяющий личность"_s);
    fill_character_cells(worker, log, addresses_in_row(36, cells_of(u"F H J L N P R"_s)), v(u"passport_series"_s),
                         u"Серия паспорта"_s);
    fill_character_cells(worker, log, addresses_in_row(36, cells_of(u"W Y AA AC AE AG AI AK AM"_s)),
                         v(u"passport_number"_s), u"Номер паспорта"_s);
    fill_date_cells(worker, addresses_in_row(38, cells_of(u"L N R T X Z AB AD"_s)), v(u"passport_issue_date"_s));
    fill_spreadsheet_box_rows(worker, log, {41, 43}, u"M"_s, v(u"passport_issued_by"_s), u"Кем выдан паспорт"_s);
    fill_character_cells(worker, log, addresses_in_row(48, cells_of(u"E G I K M O Q"_s)), v(u"patent_series"_s),
                         u"Серия патента"_s);
    fill_character_cells(worker, log, addresses_in_row(48, cells_of(u"U W Y AA AC AE AG AI AK AM"_s)),
                         v(u"patent_number"_s), u"Номер патента"_s);
    fill_date_cells(worker, addresses_in_row(48, cells_of(u"AS AU AX AZ BC BE BG BI"_s)), v(u"patent_issue_date"_s));
    fill_spreadsheet_box_rows(worker, log, {54, 56, 58}, u"A"_s, v(u"position"_s), u"Профессия (должность)"_s);

    fill_spreadsheet_box_rows(activity, log, {3, 5}, u"A"_s, v(u"work_location_full_address"_s),
                              u"Адрес места работы"_s);
    // _fill_worker_contract_mark
    const QString contract_type = v(u"contract_type"_s).toLower();
    // All three marks are cleared before one is chosen, so a blank contract type leaves none.
    for (const QString &a : {u"A11"_s, u"R11"_s, u"A13"_s})
        activity.set(a, QString());
    // Tested before the other kinds, so a type that mentions both "устн" and "гпх" marks A13 and
    // not R11. The flag is used again below to decide whether the customer's details are written.
    const bool oral = contract_type.contains(u"устн"_s); // _is_worker_oral_contract
    if (!contract_type.isEmpty()) {
        if (oral)
            activity.set(u"A13"_s, u"X"_s);
        else if (contract_type.contains(u"гпх"_s) || contract_type.contains(u"граждан"_s))
            activity.set(u"R11"_s, u"X"_s);
        else
            activity.set(u"A11"_s, u"X"_s);
    }
    fill_date_cells(activity, addresses_in_row(17, cells_of(u"AQ AS AV AX BA BC BE BG"_s)), v(u"contract_date"_s));
    fill_spreadsheet_box_rows(activity, log, {20}, u"I"_s, v(u"inn"_s), u"ИНН работника"_s);
    // _build_worker_medical_document_text
    const QString medical =
        Service::_join_parts({v(u"insurance_policy"_s), Service::_prefixed(u"действует до"_s, v(u"insurance_expiry_date"_s))});
    fill_spreadsheet_box_rows(activity, log, {26, 28, 30}, u"A"_s, medical, u"Полис медицинского страхования"_s);
    fill_spreadsheet_box_rows(activity, log, {38}, u"S"_s, v(u"phone"_s), u"Телефон работника"_s);
    fill_spreadsheet_box_rows(activity, log, {40}, u"S"_s, v(u"email"_s), u"Электронная почта"_s);
    // These rows are written only for an oral contract. For other types they are not even cleared,
    // so they keep what the source form has there.
    if (oral) {
        // _build_worker_customer_text
        const QString customer = Service::_join_parts(
            {v(u"employer_full_name"_s), Service::_prefixed(u"ИНН"_s, v(u"employer_inn"_s)),
             Service::_prefixed(u"ОГРН / ОГРНИП"_s, v(u"employer_ogrn_or_ogrnip"_s))});
        fill_spreadsheet_box_rows(activity, log, {46, 49, 52, 55, 58, 61, 64, 67}, u"A"_s, customer,
                                  u"Сведения о заказчике"_s);
        fill_spreadsheet_box_rows(signature, log, {1, 4, 7}, u"A"_s, v(u"employer_address"_s), u"Адрес заказчика"_s);
        fill_spreadsheet_box_rows(signature, log, {11}, u"S"_s, v(u"employer_phone"_s), u"Телефон заказчика"_s);
    }
    fill_letter_date(signature, u"B21"_s, u"G21"_s, u"U21"_s, Service::_pick_signature_date(c));
}

} // namespace

// ---------------------------------------------------------------- shared rules

QString OfficialSourceLockedTemplateService::_normalize_text(const QString &value) { return value.simplified(); }

namespace {
const QRegularExpression &date_pattern() {
    // The pattern is not anchored, so a date is found inside a longer text such as "от 5.3.2024".
    // It needs dots and a four-digit year: "2024-03-05" does not match and is treated as no date.
    static const QRegularExpression pattern(u"([0-9]{1,2})\\.([0-9]{1,2})\\.([0-9]{4})"_s);
    return pattern;
}
} // namespace

QString OfficialSourceLockedTemplateService::_extract_date_digits(const QString &value) {
    const QRegularExpressionMatch m = date_pattern().match(_normalize_text(value));
    if (!m.hasMatch())
        return {};
    // Day and month are padded to two digits, so a match always gives eight: "5.3.2024" becomes
    // "05032024". The calendar is not checked, so day 45 would pass through as it is.
    return m.captured(1).rightJustified(2, u'0') + m.captured(2).rightJustified(2, u'0') + m.captured(3);
}

OfficialSourceLockedTemplateService::LetterDate OfficialSourceLockedTemplateService::_parse_letter_date(const QString &value) {
    const QRegularExpressionMatch m = date_pattern().match(_normalize_text(value));
    if (!m.hasMatch())
        return {};
    const int month = m.captured(2).toInt();
    // "5.3.2024" gives "05", "марта" and "24". A month outside 1 to 12 gives an empty word instead
    // of a bad index into the list, while day and year are still returned.
    return {m.captured(1).rightJustified(2, u'0'), month >= 1 && month <= 12 ? kMonthsGenitive[month - 1] : QString(),
            m.captured(3).right(2)};
}

QString OfficialSourceLockedTemplateService::_pick_signature_date(const DocumentContext &context) {
    // The context's date wins over the clock, so output that must not change from day to day needs
    // today or current_date in the context. The fallback is formatted with dots so that
    // _parse_letter_date can read it.
    const QString picked = first_value(context, {u"today"_s, u"current_date"_s});
    return picked.isEmpty() ? today().toString(u"dd.MM.yyyy"_s) : picked;
}

// Blank parts are dropped before joining, so there is no stray "; " at either end or between
// entries. A joined text can itself be a part, as in the appendix's employer entry.
QString OfficialSourceLockedTemplateService::_join_parts(const QStringList &parts) {
    QStringList kept;
    for (const QString &p : parts)
        if (const QString n = _normalize_text(p); !n.isEmpty())
            kept << n;
    return kept.join(u"; "_s);
}

// Returns nothing at all for a blank value, not the label alone; _join_parts then drops the part.
QString OfficialSourceLockedTemplateService::_prefixed(const QString &label, const QString &value) {
    const QString n = _normalize_text(value);
    return n.isEmpty() ? QString() : label + u": "_s + n;
}

QString OfficialSourceLockedTemplateService::_resolve_hire_employer_status_key(const DocumentContext &context) {
    // The checks run from the stated type to the number. "ООО" decides at once, then "ИП" as the
    // type or at the start of the name, and only then the digit count: 13 means a legal entity and
    // 15 a sole proprietor. Only these two keys or an empty text are returned, so the other six
    // status boxes stay blank.
    const QString type = value_of(context, u"employer_type"_s).toLower();
    QString digits;
    // Only digits are kept, so spaces or a label typed with the number do not disturb the count of
    // 13 or 15.
    for (QChar ch : context.value(u"employer_ogrn_or_ogrnip"_s))
        if (ch >= u'0' && ch <= u'9')
            digits += ch;
    const QString full_name = value_of(context, u"employer_full_name"_s).toLower();
    if (type == u"ооо"_s)
        return u"legal_entity"_s;
    // The space after "ип" matters: without it, any name that merely begins with these two letters
    // would count as a sole proprietor.
    if (type == u"ип"_s || full_name.startsWith(u"ип "_s))
        return u"sole_proprietor"_s;
    if (digits.size() == 13)
        return u"legal_entity"_s;
    if (digits.size() == 15)
        return u"sole_proprietor"_s;
    return {};
}

QString OfficialSourceLockedTemplateService::_build_worker_identity_doc_name(const DocumentContext &context) {
    const QString name = first_value(context, {u"identity_doc_name"_s, u"passport_doc_name"_s});
    // Any name containing "паспорт", in any letter case, is reduced to the one word. Other names
    // are shortened to 16 characters, counted so that a surrogate pair is not split.
    if (name.toLower().contains(u"паспорт"_s))
        return u"ПАСПОРТ"_s;
    return QStringList(characters_of(name).mid(0, 16)).join(QString());
}

// Whatever is not on the list is false, including an empty text. Case and outer spaces do not
// matter. The caller checks separately whether the key is present at all.
bool OfficialSourceLockedTemplateService::_is_truthy_flag(const QString &value) {
    static const QStringList yes = {u"1"_s, u"x"_s, u"yes"_s, u"true"_s, u"да"_s};
    return yes.contains(_normalize_text(value).toLower());
}

// Returns exactly as many texts as there are boxes, and callers index the result on that promise.
// "Ли" in four boxes gives "Л", "и" and two empty texts; a longer value is cut at the last box.
QStringList OfficialSourceLockedTemplateService::_box_texts(const QString &value, int boxes) {
    const QStringList chars = characters_of(_normalize_text(value));
    QStringList out;
    for (int i = 0; i < boxes; ++i)
        out << (i < chars.size() ? chars[i] : QString());
    return out;
}

// Only the ending of the path decides, in any letter case. Every other ending, or none, selects
// the XLS format.
int OfficialSourceLockedTemplateService::_resolve_file_format(const QString &target_path) {
    return target_path.endsWith(u".xlsx"_s, Qt::CaseInsensitive) ? XL_FILE_FORMAT_XLSX : XL_FILE_FORMAT_XLS;
}

// Builds the list of writes and the cut list from the context alone, without touching a workbook.
// The order of the writes is part of the result, since checkboxes are cleared first and marked
// later in the same list.
OfficialSourceLockedTemplateService::SpreadsheetFill
OfficialSourceLockedTemplateService::_render_termination_notification_employer(const DocumentContext &c) {
    CollectingSink sink;
    CutLog log(form_name_of(u"termination_notification_employer"_s));
    const auto v = [&](const QString &key) { return value_of(c, key); };
    const QString A = u"A"_s, BP = u"BP"_s, BO = u"BO"_s;

    fill_excel_box_rows(sink, log, {12, 14, 16}, A, BP, v(u"territorial_mvd_body_name"_s),
                        u"Территориальный орган МВД России"_s);
    // _fill_termination_status_checkbox
    static const QList<std::pair<QString, QString>> status_cells = {
        {u"legal_entity"_s, u"A20"_s},     {u"sole_proprietor"_s, u"A22"_s},
        {u"advocate"_s, u"A24"_s},         {u"physical_person"_s, u"A26"_s},
        {u"individual_license_holder"_s, u"AD20"_s}, {u"foreign_representative_office"_s, u"AD22"_s},
        {u"foreign_branch"_s, u"AD24"_s},  {u"notary"_s, u"AD26"_s}};
    const QString status = _resolve_hire_employer_status_key(c);
    // Clearing all eight cells comes before the mark, so an unknown status leaves the whole group
    // empty.
    for (const auto &[key, address] : status_cells)
        sink.set(address, QString());
    for (const auto &[key, address] : status_cells)
        if (key == status)
            sink.set(address, u"X"_s);
    fill_excel_box_rows(sink, log, {30}, u"AS"_s, BO, v(u"employer_okved"_s), u"Код по ОКВЭД"_s);
    fill_excel_box_rows(sink, log, {34, 36, 38}, A, BP, v(u"employer_full_name"_s), u"Полное наименование работодателя"_s);
    // _build_termination_employer_details_text
    const QString details = _join_parts(
        {v(u"employer_ogrn_or_ogrnip"_s), _prefixed(u"ИНН"_s, v(u"employer_inn"_s)), v(u"employer_address"_s)});
    fill_excel_box_rows(sink, log, {40, 42, 44, 51, 53, 55, 57, 59, 61}, A, BP, details,
                        u"ОГРН, ИНН и адрес работодателя"_s);
    fill_excel_box_rows(sink, log, {63}, u"S"_s, BO, v(u"employer_phone"_s), u"Телефон работодателя"_s);
    fill_excel_box_rows(sink, log, {66}, u"M"_s, BO, v(u"employee_last_name"_s), u"Фамилия"_s);
    fill_excel_box_rows(sink, log, {68}, u"M"_s, BO, v(u"employee_first_name"_s), u"Имя"_s);
    fill_excel_box_rows(sink, log, {70}, u"M"_s, BO, v(u"employee_middle_name"_s), u"Отчество"_s);
    fill_excel_box_rows(sink, log, {72}, u"O"_s, BO, v(u"citizenship"_s), u"Гражданство"_s);
    fill_date_cells(sink, addresses_in_row(76, cells_of(u"P R W Y AD AF AH AJ"_s)), v(u"birth_date"_s));
    fill_excel_box_rows(sink, log, {79}, u"AE"_s, BP, _build_worker_identity_doc_name(c),
                        u"Документ, удостоверяющий личность"_s);
    fill_character_cells(sink, log, addresses_in_row(81, cells_of(u"G I K M O Q S"_s)), v(u"passport_series"_s),
                         u"Серия паспорта"_s);
    fill_character_cells(sink, log, addresses_in_row(81, cells_of(u"X Z AB AD AF AH AJ AL AN AP"_s)),
                         v(u"passport_number"_s), u"Номер паспорта"_s);
    fill_date_cells(sink, addresses_in_row(81, cells_of(u"AY BA BD BF BI BK BM BO"_s)), v(u"passport_issue_date"_s));
    fill_excel_box_rows(sink, log, {84, 86}, u"M"_s, BO, v(u"passport_issued_by"_s), u"Кем выдан паспорт"_s);
    const QString patent_name = v(u"patent_document_name"_s);
    // Column V to BI in steps of two gives 20 boxes. A blank name becomes "ПАТЕНТ".
    fill_excel_box_rows(sink, log, {93}, u"V"_s, u"BI"_s, patent_name.isEmpty() ? u"ПАТЕНТ"_s : patent_name,
                        u"Документ на работу"_s);
    fill_character_cells(sink, log, addresses_in_row(95, cells_of(u"F H J L N P R"_s)), v(u"patent_series"_s),
                         u"Серия патента"_s);
    fill_character_cells(sink, log, addresses_in_row(95, cells_of(u"W Y AA AC AE AG AI AK AM AO"_s)),
                         v(u"patent_number"_s), u"Номер патента"_s);
    fill_date_cells(sink, addresses_in_row(95, cells_of(u"AY BA BD BF BI BK BM BO"_s)), v(u"patent_issue_date"_s));
    fill_excel_box_rows(sink, log, {97, 99}, u"O"_s, BO, v(u"patent_issued_by"_s), u"Кем выдан патент"_s);
    fill_date_cells(sink, addresses_in_row(101, cells_of(u"P R U W Z AB AD AF"_s)), v(u"patent_issue_date"_s));
    fill_date_cells(sink, addresses_in_row(101, cells_of(u"AL AN AQ AS AV AX AZ BB"_s)), v(u"patent_expiry_date"_s));
    fill_excel_box_rows(sink, log, {115, 117, 119}, A, BP, v(u"position"_s), u"Профессия (должность)"_s);
    // _fill_termination_contract_checkbox
    sink.set(u"A124"_s, QString());
    sink.set(u"U124"_s, QString());
    const QString contract_type = v(u"contract_type"_s).toLower();
    if (contract_type.contains(u"гпх"_s) || contract_type.contains(u"граждан"_s))
        sink.set(u"U124"_s, u"X"_s);
    else if (!contract_type.isEmpty())
        sink.set(u"A124"_s, u"X"_s);
    fill_date_cells(sink, addresses_in_row(127, cells_of(u"AQ AS AV AX BA BC BE BG"_s)), v(u"termination_date"_s));
    // _fill_termination_employee_initiative_checkbox
    sink.set(u"D134"_s, QString());
    sink.set(u"L134"_s, QString());
    // Three outcomes: an absent key leaves both boxes empty, a true flag marks D134, and a key
    // that is present but false or blank marks L134. Callers must leave the key out when the
    // answer is unknown.
    if (c.contains(u"termination_on_employee_initiative"_s))
        sink.set(_is_truthy_flag(c.value(u"termination_on_employee_initiative"_s)) ? u"D134"_s : u"L134"_s, u"X"_s);
    // _build_termination_signature_text
    sink.set(u"A140"_s, _join_parts({first_value(c, {u"representative_position"_s, u"employer_signer_position"_s}),
                                     first_value(c, {u"representative_name"_s, u"employer_signer_name"_s})}));
    fill_letter_date(sink, u"C143"_s, u"H143"_s, u"V143"_s, _pick_signature_date(c));
    // Without proxy details these cells are not written at all and keep the source form's
    // contents. With at least one detail, all of them are written and the blank ones are emptied.
    if (has_proxy_payload(c)) {
        sink.set(u"AE145"_s, v(u"representative_trust_number"_s));
        fill_letter_date(sink, u"AL145"_s, u"AQ145"_s, u"BA145"_s, v(u"representative_trust_date"_s));
        sink.set(u"AD147"_s, v(u"representative_name"_s));
        sink.set(u"F148"_s, v(u"representative_passport_series"_s));
        sink.set(u"T148"_s, v(u"representative_passport_number"_s));
        fill_letter_date(sink, u"AI148"_s, u"AN148"_s, u"AZ148"_s, v(u"representative_passport_issue_date"_s));
        sink.set(u"J149"_s, v(u"representative_passport_issued_by"_s));
    }
    return {sink.cells, log.fields()};
}

// ---------------------------------------------------------------- entry points

bool OfficialSourceLockedTemplateService::supports(const QString &template_code) const {
    return SUPPORTED_TEMPLATE_CODES.contains(template_code);
}

std::unique_ptr<RenderedOfficialDocument>
OfficialSourceLockedTemplateService::render_document(const QString &template_code, const QString &source_path,
                                                     const DocumentContext &context) const {
    // Refused before any file is opened, so an unsupported code fails the same way whether or not
    // the source path exists.
    if (!supports(template_code))
        throw InvalidArgumentError(u"Шаблон «"_s + template_code + u"» не поддерживает source-locked генерацию."_s);
    // The artifact receives the source path, the context and the fill function, so no workbook is
    // opened in this function for the termination form.
    if (template_code == u"termination_notification_employer"_s)
        return std::make_unique<ExcelSourceLockedWorkbookArtifact>(source_path, context,
                                                                   &Service::_render_termination_notification_employer);
    if (template_code == u"patent_activity_notification_worker"_s) {
        XlsxWorkbook book = XlsxWorkbook::open(source_path);
        CutLog log(form_name_of(template_code));
        render_patent_activity_notification_worker(book, context, log);
        return std::make_unique<RenderedXlsx>(std::move(book), log.fields());
    }
    DocxDocument document = DocxDocument::open(source_path);
    // The fill refers to document, so the document is moved into the result only after the last
    // write.
    DocxFill fill{document, context, CutLog(form_name_of(template_code))};
    if (template_code == u"hire_notification_employer"_s)
        render_hire_notification_employer(fill);
    else
        render_notification_appendix(fill, template_code);
    // The fill must not be used to write after this point, since the document it refers to has
    // been moved from. Its log is its own and is still intact.
    return std::make_unique<RenderedDocx>(std::move(document), fill.log.fields());
}

namespace {

// The mutex guards the pointer only, not the calls made on the service. A caller that already
// holds the shared pointer keeps its service alive after the slot is changed.
struct ServiceSlot {
    std::mutex mutex;
    std::shared_ptr<OfficialSourceLockedTemplateService> service;
};

ServiceSlot &slot() {
    static ServiceSlot instance;
    return instance;
}

} // namespace

// Returns the service placed in the slot, or else a new one on each call. The new one is not
// stored, so two calls without a replacement return different objects.
std::shared_ptr<OfficialSourceLockedTemplateService> official_source_locked_template_service() {
    ServiceSlot &s = slot();
    const std::lock_guard lock(s.mutex);
    if (s.service)
        return s.service;
    return std::make_shared<OfficialSourceLockedTemplateService>();
}

// Passing a null pointer clears the slot, after which callers get a new service of their own
// again.
void set_official_source_locked_template_service_for_tests(std::shared_ptr<OfficialSourceLockedTemplateService> service) {
    ServiceSlot &s = slot();
    const std::lock_guard lock(s.mutex);
    s.service = std::move(service);
}
