/*
 * Builds the DOCX files of the system templates and decides on each pass which of them have to be
 * written again. ensure_system_templates() gives each catalogue definition a kind, adds the legacy
 * stubs, and the kind settles the head lines, the body and whether a version mark is stored. A
 * file is first compared by stamp with the caller's record, then read for damage and version. Only
 * a file that fails goes to write_template(), which reads its own result back with the same damage
 * test.
 */
#include "services/system_template_maintenance.h"

#include "errors.h"
#include "platform/docx_document.h"
#include "services/storage_paths.h"
#include "services/system_template_bodies.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <exception>

using namespace Qt::StringLiterals;

// employee_card, employment_summary and generic are not listed, so a new TEMPLATE_VERSION leaves
// their files alone; those are replaced only when missing or damaged.
const QStringList PRODUCTION_TEMPLATE_KINDS = {
    u"migration_control_summary"_s, u"hire_notification"_s,     u"termination_notification"_s,
    u"notification_appendix"_s,     u"patent_notification"_s,   u"patent_notification_appendix"_s,
    u"labor_contract"_s,            u"gph_services"_s,          u"gph_work"_s,
    u"contract_addendum"_s,         u"employee_questionnaire"_s, u"employee_document_checklist"_s,
    u"postal_inventory"_s,          u"postal_cover_sheet"_s,    u"stitched_label"_s,
};

// The kinds are those of current forms, so a stub gets the same body and version mark as the form,
// under its own file name and title.
const QList<TemplateEntry> LEGACY_TEMPLATE_ENTRIES = {
    {u"hire_notification_stub.docx"_s, u"Черновик уведомления о заключении договора"_s, u"hire_notification"_s},
    {u"termination_notification_stub.docx"_s, u"Черновик уведомления о прекращении договора"_s,
     u"termination_notification"_s},
    {u"labor_contract_stub.docx"_s, u"Черновик трудового договора"_s, u"labor_contract"_s},
    {u"patent_activity_notification_stub.docx"_s, u"Черновик уведомления по патенту"_s, u"patent_notification"_s},
};

namespace {

const QString kGenericKind = u"generic"_s;
const QString kStitchedLabelKind = u"stitched_label"_s;

// Top and bottom 2 cm, left 2 cm, right 1.5 cm.
constexpr DocxPageMargins kPageMargins{1134, 1134, 1134, 850};

const QString kDateLine = u"Дата подготовки: {{current_date}}"_s;
const QString kTemplateNameLine = u"Шаблон: {{template_name}}"_s;

// stitched_label is the one kind that is both here and in PRODUCTION_TEMPLATE_KINDS, which is why
// write_template() asks this question before the production one.
bool has_two_line_head(const QString &kind) {
    return kind == u"employee_card"_s || kind == u"employment_summary"_s || kind == kStitchedLabelKind ||
           kind == kGenericKind;
}

// A block with 3 headers and 2 rows makes a table of 3 rows by 3 columns: the headers go to row 0
// and block row r to table row r + 1.
void render_table(DocxDocument &doc, const TemplateBlock &block) {
    const int columns = int(block.headers.size());
    DocxTable table = doc.add_table(1 + int(block.rows.size()), columns);
    for (int c = 0; c < columns; ++c)
        table.cell(0, c).paragraphs().first().add_run(block.headers[c], /*bold*/ true);
    for (int r = 0; r < block.rows.size(); ++r) {
        const QStringList &values = block.rows[r];
        // The header count fixes the width: a shorter row leaves its last cells empty, and values
        // beyond the last header are not written.
        for (int c = 0; c < columns && c < values.size(); ++c)
            if (!values[c].isEmpty())
                table.cell(r + 1, c).set_text(values[c]);
    }
}

void render_block(DocxDocument &doc, const TemplateBlock &block) {
    // There is no default branch, so a new TemplateBlock::Type needs its own case here, or its
    // blocks leave nothing in the document.
    switch (block.type) {
    case TemplateBlock::Type::Heading:
        doc.add_heading(block.text, 1);
        break;
    case TemplateBlock::Type::Paragraph:
        doc.add_paragraph(block.text);
        break;
    case TemplateBlock::Type::CentredParagraph:
        doc.add_paragraph(block.text).set_alignment(DocxAlignment::Center);
        break;
    case TemplateBlock::Type::BoldCentredParagraph: {
        // Bold belongs to a run, not to the paragraph, so the paragraph starts empty and the text
        // is added as a run.
        DocxParagraph p = doc.add_paragraph();
        p.add_run(block.text, /*bold*/ true);
        p.set_alignment(DocxAlignment::Center);
        break;
    }
    case TemplateBlock::Type::Table:
        render_table(doc, block);
        break;
    }
}

// A package is read into memory whole; a system template larger than this is taken for
// damaged without being read. Ours are a few dozen kilobytes.
constexpr qint64 kMaxTemplateFileSize = 32 * 1024 * 1024;

// QFileInfo::size() gives 0 for a missing file, which therefore counts as not too large. A file of
// exactly 33554432 bytes is still read, one byte more is not.
bool too_large_to_read(const QString &path) { return QFileInfo(path).size() > kMaxTemplateFileSize; }

// Trimming serves the test only; the text is kept with its own spaces.
void append_non_blank(QStringList &out, const QString &text) {
    if (!text.trimmed().isEmpty())
        out << text;
}

} // namespace

// The match is exact, including case. The catalogue forms its file names as code + ".docx", so a
// new or renamed code needs its key here too; otherwise nothing fails, but the file gets the
// generic body and no version mark.
QString template_kind_for_file_name(const QString &file_name) {
    static const QHash<QString, QString> kinds = {
        {u"employee_card.docx"_s, u"employee_card"_s},
        {u"employment_summary.docx"_s, u"employment_summary"_s},
        {u"employee_migration_control_summary.docx"_s, u"migration_control_summary"_s},
        {u"hire_notification_employer.docx"_s, u"hire_notification"_s},
        {u"termination_notification_employer.docx"_s, u"termination_notification"_s},
        {u"notification_appendix.docx"_s, u"notification_appendix"_s},
        {u"patent_activity_notification_worker.docx"_s, u"patent_notification"_s},
        {u"patent_activity_notification_appendix.docx"_s, u"patent_notification_appendix"_s},
        {u"labor_contract_foreign_worker.docx"_s, u"labor_contract"_s},
        {u"gph_services_foreign_worker.docx"_s, u"gph_services"_s},
        {u"gph_work_foreign_worker.docx"_s, u"gph_work"_s},
        {u"contract_addendum.docx"_s, u"contract_addendum"_s},
        {u"employee_questionnaire.docx"_s, u"employee_questionnaire"_s},
        {u"employee_document_checklist.docx"_s, u"employee_document_checklist"_s},
        {u"postal_inventory_f107.docx"_s, u"postal_inventory"_s},
        {u"postal_cover_sheet.docx"_s, u"postal_cover_sheet"_s},
        {u"stitched_label.docx"_s, u"stitched_label"_s},
    };
    return kinds.value(file_name, kGenericKind);
}

bool is_production_template_kind(const QString &kind) { return PRODUCTION_TEMPLATE_KINDS.contains(kind); }

QList<TemplateEntry> SystemTemplateMaintenance::build_template_entries(const QList<TemplateDefinition> &definitions) {
    QList<TemplateEntry> entries;
    for (const TemplateDefinition &d : definitions)
        entries.append({d.file_name, d.template_name, template_kind_for_file_name(d.file_name)});
    // The stubs go last, so a write that throws on one of them comes after the catalogue files
    // have been dealt with.
    entries.append(LEGACY_TEMPLATE_ENTRIES);
    return entries;
}

int SystemTemplateMaintenance::ensure_system_templates(const QString &folder,
                                                       const QList<TemplateDefinition> &definitions,
                                                       CheckedTemplateFiles *checked) const {
    int written = 0;
    ensure_directory(folder);
    const QDir dir(folder);
    for (const TemplateEntry &entry : build_template_entries(definitions)) {
        const QString path = dir.filePath(entry.file_name);
        const qint64 looked_at = file_clock_now_ns(); // before the stamp: its moment errs early
        const std::optional<FileStamp> stamp = file_stamp(path);
        if (checked) {
            // An equal stamp alone is not enough to skip the file: it must also count as settled
            // for the moment it was recorded. Without a record from the caller, each file is read
            // on each call.
            const auto known = checked->constFind(path);
            if (stamp && known != checked->constEnd() && known->stamp == *stamp &&
                is_settled(known->stamp, known->checked_at_ns))
                continue;
            // The old record goes before the tests, so that if a read or write throws, nothing is
            // left that would let the file through unread next time.
            checked->remove(path);
        }
        // The order saves work: a missing file is not opened, and the version is not looked up in
        // a file already found damaged.
        if (!QFileInfo::exists(path) || template_has_obvious_corruption(path) || template_requires_refresh(path, entry)) {
            // Like looked_at, this is taken before the event it describes, so the recorded moment
            // is not later than the write.
            const qint64 written_at = file_clock_now_ns();
            write_template(path, entry);
            ++written;
            if (const std::optional<FileStamp> now_stamp = file_stamp(path); checked && now_stamp)
                checked->insert(path, {*now_stamp, written_at});
        } else if (checked && stamp) {
            // The stamp from before the tests is recorded, not a fresh one: a change made while
            // the file was being read then shows up as a different stamp on the next pass.
            checked->insert(path, {*stamp, looked_at});
        }
    }
    return written;
}

QStringList SystemTemplateMaintenance::extract_text(const QString &path) const {
    const DocxDocument doc = DocxDocument::open(path);
    QStringList texts;
    for (const DocxParagraph &p : doc.paragraphs())
        append_non_blank(texts, p.text());
    for (const DocxTable &table : doc.tables())
        for (const DocxRow &row : table.rows())
            for (const DocxCell &cell : row.cells())
                append_non_blank(texts, cell.text());
    // Headers and footers count as text as well, so a file with a blank body but words in its
    // footer is not taken for empty.
    for (const DocxSection &section : doc.sections()) {
        if (const auto header = section.header())
            for (const DocxParagraph &p : header->paragraphs())
                append_non_blank(texts, p.text());
        if (const auto footer = section.footer())
            for (const DocxParagraph &p : footer->paragraphs())
                append_non_blank(texts, p.text());
    }
    return texts;
}

bool SystemTemplateMaintenance::template_has_obvious_corruption(const QString &path) const {
    if (too_large_to_read(path))
        return true;
    QStringList texts;
    try {
        texts = extract_text(path);
    } catch (const std::exception &) {
        return true; // unreadable counts as damaged
    }
    if (texts.isEmpty())
        return true;
    for (const QString &text : texts)
        if (text.contains(u"???"_s))
            return true;
    return false;
}

bool SystemTemplateMaintenance::template_requires_refresh(const QString &path, const TemplateEntry &entry) const {
    if (!is_production_template_kind(entry.kind))
        return false;
    // ensure_system_templates() has caught this size in the damage test already; the check here
    // serves direct callers.
    if (too_large_to_read(path))
        return true;
    try {
        // An absent property reads as a null text, which trims to empty.
        return DocxDocument::read_core_properties(path).description.trimmed() != TEMPLATE_VERSION;
    } catch (const std::exception &) {
        return true;
    }
}

void SystemTemplateMaintenance::write_template(const QString &path, const TemplateEntry &entry) const {
    DocxDocument doc = DocxDocument::create_default();
    doc.set_style_font(u"Normal"_s, u"Times New Roman"_s, 11);

    DocxSection section = doc.sections().first();
    section.set_page_margins(kPageMargins);
    // The added paragraph is blank, so extract_text() passes over it and it cannot make an
    // otherwise empty file look filled.
    for (auto part : {section.header(), section.footer()})
        if (part && part->paragraphs().isEmpty())
            part->add_paragraph();

    const bool production = is_production_template_kind(entry.kind);
    doc.set_title(entry.title);
    if (production)
        doc.set_description(TEMPLATE_VERSION);

    doc.add_heading(entry.title, 0).set_alignment(DocxAlignment::Center);
    // The two-line head wins over the centred date: stitched_label is a production kind but gets
    // the name and date lines.
    if (has_two_line_head(entry.kind)) {
        doc.add_paragraph(kTemplateNameLine);
        doc.add_paragraph(kDateLine);
    } else if (production) {
        doc.add_paragraph(kDateLine).set_alignment(DocxAlignment::Center);
    }
    for (const TemplateBlock &block : system_template_body(entry.kind))
        render_block(doc, block);

    doc.save(path);

    if (template_has_obvious_corruption(path))
        throw InvalidArgumentError(u"Не удалось безопасно записать шаблон: %1"_s.arg(entry.file_name));
}
