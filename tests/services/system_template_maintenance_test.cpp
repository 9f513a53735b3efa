/*
 * Checks the preparation that fills a folder with system templates and repairs those that are
 * damaged or outdated. The tests let it write real DOCX files into a sandbox, compare their text,
 * properties and layout with a table of expectations, then damage or edit files and run it again.
 * A file is written again when it is missing, fails the damage test, or belongs to a kind that
 * needs a version marker and lacks the current one; otherwise it keeps its bytes. An optional
 * record of checked files, passed from one run to the next, lets unchanged files go unread.
 */
#include "services/system_template_maintenance.h"

#include "errors.h"
#include "platform/docx_document.h"
#include "platform/docx_test_files.h"
#include "platform/file_stamp.h"
#include "platform/xml_support.h"
#include "platform/zip_archive.h"
#include "services/system_template_expectations.h"
#include "services/template_catalog.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <pugixml.hpp>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace system_template_expectations;

namespace {

// Gives an empty array when the file cannot be opened, so a before-and-after comparison needs a
// file known to exist.
QByteArray read_bytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content but creates no folders, so the template folder has to be written
// before this is called.
void write_bytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Loads the document, lets the callback change it and saves it over the same path, so the result
// is still a valid DOCX. This separates edits of the content from damage to the container.
void edit_docx(const QString &path, const std::function<void(DocxDocument &)> &edit) {
    DocxDocument doc = DocxDocument::open(path);
    edit(doc);
    doc.save(path);
}

std::string s(const QString &text) { return text.toStdString(); }

// Reads one part straight from the ZIP, so styles and run properties are checked in the XML
// itself. The byte array may go away on return because load_buffer parses a copy of its own.
pugi::xml_document parse_part(const QString &docx, const QString &part) {
    pugi::xml_document doc;
    const QByteArray xml = ZipReader(docx).read(part);
    EXPECT_TRUE(doc.load_buffer(xml.constData(), size_t(xml.size())));
    return doc;
}

// Joins the text of all w:t elements below the node, at any depth. Line breaks are separate
// elements and leave no trace in the result.
QString run_text(pugi::xml_node p) {
    QString text;
    for (pugi::xpath_node t : p.select_nodes(".//w:t"))
        text += QString::fromUtf8(t.node().text().get());
    return text;
}

class SystemTemplateMaintenanceTest : public SandboxTest {
protected:
    void SetUp() override {
        // The base class goes first because the folder path is built from the sandbox it sets up.
        SandboxTest::SetUp();
        folder = sandbox() + u"/templates/system"_s;
    }

    QString path_of(const QString &file_name) const { return folder + u'/' + file_name; }

    // Passes no record of checked files, so each call looks into the files again. Called a second
    // time, it plays the part of the next program start.
    void write_all() const { maintenance.ensure_system_templates(folder, SYSTEM_TEMPLATE_DEFINITIONS); }

    static const ExpectedTemplate &expected(const QString &file_name) {
        for (const ExpectedTemplate &t : expected_templates())
            if (t.file_name == file_name)
                return t;
        // A mistyped file name ends the test with an exception instead of letting it compare
        // against the wrong entry.
        throw std::logic_error("unknown template");
    }

    SystemTemplateMaintenance maintenance;
    QString folder;
};

TEST_F(SystemTemplateMaintenanceTest, AnEmptyFolderGetsAllTemplatesWithTheirTextsTitlesAndMarkers) {
    write_all();

    QStringList expected_files;
    for (const ExpectedTemplate &t : expected_templates())
        expected_files << t.file_name;
    // The folder listing comes back ordered by name, so the expected names are sorted before the
    // two are compared.
    expected_files.sort();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected_files);

    for (const ExpectedTemplate &t : expected_templates()) {
        SCOPED_TRACE(s(t.file_name));
        const QString path = path_of(t.file_name);
        EXPECT_EQ(lines(maintenance.extract_text(path)), lines(expected_text(t)));
        const DocxCoreProperties props = DocxDocument::read_core_properties(path);
        EXPECT_EQ(props.title, t.title);
        if (t.production)
            EXPECT_EQ(props.description, u"stavlen-contract-forms-v3"_s);
        else
            EXPECT_TRUE(props.description.isEmpty()) << s(props.description);
        // A file just written has to pass both checks, otherwise every later preparation would
        // write it again and user edits would be lost.
        EXPECT_FALSE(maintenance.template_has_obvious_corruption(path));
        EXPECT_FALSE(maintenance.template_requires_refresh(path, {t.file_name, t.title, t.kind}));
    }
}

TEST_F(SystemTemplateMaintenanceTest, HireAndTerminationNotificationsDifferOnlyInTheirEvent) {
    write_all();
    const QStringList hire = maintenance.extract_text(path_of(u"hire_notification_employer.docx"_s));
    const QStringList termination = maintenance.extract_text(path_of(u"termination_notification_employer.docx"_s));
    // The loop below indexes both lists by the length of the first, so different lengths must end
    // the test here.
    ASSERT_EQ(hire.size(), termination.size());
    QList<std::pair<QString, QString>> differences;
    for (qsizetype i = 0; i < hire.size(); ++i)
        if (hire[i] != termination[i])
            differences.append({hire[i], termination[i]});
    // Pairs are collected in document order, so this list fixes both the wording and the position
    // of the four differences. Any fifth difference fails the comparison.
    const QList<std::pair<QString, QString>> want = {
        {u"Уведомление о заключении договора с иностранным гражданином"_s,
         u"Уведомление о прекращении договора с иностранным гражданином"_s},
        {u"О заключении договора с иностранным гражданином"_s, u"О прекращении договора с иностранным гражданином"_s},
        {u"Дата заключения договора"_s, u"Дата прекращения договора"_s},
        {u"{{hire_date}}"_s, u"{{termination_date}}"_s},
    };
    EXPECT_EQ(differences, want);
}

TEST_F(SystemTemplateMaintenanceTest, LayoutStylesAndBoldHeaderCells) {
    // The three files that follow cover the branches below: a labour contract, the stitched label
    // and an ordinary card.
    write_all();
    for (const QString &file : {u"labor_contract_foreign_worker.docx"_s, u"stitched_label.docx"_s,
                               u"employee_card.docx"_s}) {
        SCOPED_TRACE(s(file));
        const QString path = path_of(file);
        const ExpectedTemplate &t = expected(file);
        const DocxDocument doc = DocxDocument::open(path);

        const QList<DocxSection> sections = doc.sections();
        ASSERT_EQ(sections.size(), 1);
        const DocxPageMargins margins = sections[0].page_margins();
        EXPECT_EQ(margins.top, 1134);
        EXPECT_EQ(margins.bottom, 1134);
        EXPECT_EQ(margins.left, 1134);
        EXPECT_EQ(margins.right, 850);
        for (const auto &part : {sections[0].header(), sections[0].footer()}) {
            ASSERT_TRUE(part.has_value());
            // Header and footer exist from the start with one empty paragraph each. The damage
            // cases further down rely on that when they set text in the first header paragraph.
            ASSERT_EQ(part->paragraphs().size(), 1);
            EXPECT_EQ(part->paragraphs()[0].text(), QString());
        }

        const pugi::xml_document xml = parse_part(path, u"word/document.xml"_s);
        const pugi::xml_node body = xml.child("w:document").child("w:body");
        // Only direct children of the body are collected. Paragraphs inside table cells are left
        // out, so the indexes used below count the lines outside tables.
        std::vector<pugi::xml_node> paragraphs;
        for (pugi::xml_node p : body.children("w:p"))
            paragraphs.push_back(p);
        ASSERT_GE(paragraphs.size(), 3u);
        // In pugixml a missing child gives an empty node and its attribute an empty string, so an
        // unstyled paragraph yields "" without a null check.
        const auto style = [](pugi::xml_node p) { return std::string(p.child("w:pPr").child("w:pStyle").attribute("w:val").value()); };
        const auto centred = [](pugi::xml_node p) {
            return std::string(p.child("w:pPr").child("w:jc").attribute("w:val").value()) == "center";
        };
        // Title: the title style, centred, one run.
        EXPECT_EQ(style(paragraphs[0]), "Title");
        EXPECT_TRUE(centred(paragraphs[0]));
        EXPECT_EQ(std::distance(paragraphs[0].children("w:r").begin(), paragraphs[0].children("w:r").end()), 1);
        EXPECT_EQ(run_text(paragraphs[0]), t.title);
        // Contracts carry a centred date right below the title and no line with the template name,
        // which moves their later paragraphs up by one.
        if (t.kind == u"labor_contract"_s) {
            EXPECT_EQ(run_text(paragraphs[1]), u"Дата подготовки: {{current_date}}"_s);
            EXPECT_TRUE(centred(paragraphs[1]));
        } else {
            EXPECT_EQ(run_text(paragraphs[1]), u"Шаблон: {{template_name}}"_s);
            EXPECT_EQ(run_text(paragraphs[2]), u"Дата подготовки: {{current_date}}"_s);
            EXPECT_FALSE(centred(paragraphs[1]));
            EXPECT_FALSE(centred(paragraphs[2]));
            EXPECT_EQ(style(paragraphs[1]), "");
        }
        for (pugi::xml_node p : paragraphs) {
            if (run_text(p).startsWith(u"1. "_s) || run_text(p) == u"Основные сведения"_s) {
                EXPECT_EQ(style(p), "Heading1") << s(run_text(p));
            }
        }

        for (pugi::xml_node tbl : body.children("w:tbl")) {
            EXPECT_STREQ(tbl.child("w:tblPr").child("w:tblStyle").attribute("w:val").value(), "TableGrid");
            // Reset for each table and cleared only after a complete row, so all cells of the
            // first row must be bold and none of the later ones.
            bool header_row = true;
            for (pugi::xml_node tr : tbl.children("w:tr")) {
                for (pugi::xml_node tc : tr.children("w:tc")) {
                    // Looks at the first run of the first paragraph. A cell without text has no
                    // run, which counts as not bold, so empty cells pass in the rows below the
                    // header.
                    const pugi::xml_node first_run = tc.child("w:p").child("w:r");
                    if (header_row) {
                        EXPECT_TRUE(first_run.child("w:rPr").child("w:b")) << s(run_text(tc.child("w:p")));
                    } else {
                        EXPECT_FALSE(first_run.child("w:rPr").child("w:b")) << s(run_text(tc.child("w:p")));
                    }
                }
                header_row = false;
            }
        }
        if (t.kind == u"stitched_label"_s) {
            // Shown bold and centred: the first line of the body.
            const pugi::xml_node label = paragraphs[3];
            EXPECT_EQ(run_text(label), u"ПРОШИТО И ПРОНУМЕРОВАНО"_s);
            EXPECT_TRUE(centred(label));
            EXPECT_TRUE(label.child("w:r").child("w:rPr").child("w:b"));
            // Starts at 4 because 0 to 2 are the title, the template name and the date, and 3 is
            // the label just checked.
            for (size_t i = 4; i < paragraphs.size(); ++i)
                EXPECT_TRUE(centred(paragraphs[i])) << s(run_text(paragraphs[i]));
        }

        const pugi::xml_document styles = parse_part(path, u"word/styles.xml"_s);
        const pugi::xml_node normal = styles.child("w:styles").find_child_by_attribute("w:style", "w:styleId", "Normal");
        // Word takes the ascii font for basic Latin and the hAnsi font for other letters such as
        // Cyrillic, so both have to name the same family.
        EXPECT_STREQ(normal.child("w:rPr").child("w:rFonts").attribute("w:ascii").value(), "Times New Roman");
        EXPECT_STREQ(normal.child("w:rPr").child("w:rFonts").attribute("w:hAnsi").value(), "Times New Roman");
        // The w:sz value counts half points, so 22 means 11 pt.
        EXPECT_STREQ(normal.child("w:rPr").child("w:sz").attribute("w:val").value(), "22");
    }
}

TEST_F(SystemTemplateMaintenanceTest, ContractPartiesAreOneParagraphWithLineBreaks) {
    write_all();
    const DocxDocument doc = DocxDocument::open(path_of(u"labor_contract_foreign_worker.docx"_s));
    const DocxTable parties = doc.tables().last();
    ASSERT_EQ(parties.row_count(), 3);
    const DocxCell employer = parties.cell(1, 1);
    // One paragraph with four lines of text shows that the lines are joined by breaks and are not
    // paragraphs of their own. The last line is the 16 underscores for the signature.
    ASSERT_EQ(employer.paragraphs().size(), 1);
    EXPECT_EQ(employer.text(), u"{{employer_full_name}}\n{{employer_registration_address}}\n"
                               u"Подписант: {{employer_signer_name}}\n"_s + QString(16, u'_'));
    // Empty values leave the cell empty: the checklist's last column.
    const DocxDocument checklist = DocxDocument::open(path_of(u"employee_document_checklist.docx"_s));
    const DocxTable documents = checklist.tables().last();
    // One header row and 14 documents make 15, which is why the loop starts at row 1.
    ASSERT_EQ(documents.row_count(), 15);
    for (int r = 1; r < 15; ++r) {
        EXPECT_EQ(documents.cell(r, 2).text(), u"□"_s);
        EXPECT_EQ(documents.cell(r, 3).text(), QString());
    }
}

TEST_F(SystemTemplateMaintenanceTest, KindsOfFileNames) {
    struct Case {
        QString file_name;
        QString kind;
        bool production;
    };
    // Names are matched with their case, so Employee_Card.docx falls back to generic just like an
    // unknown or empty name. The first two entries show that a kind of its own does not make a
    // template a production one.
    const Case cases[] = {
        {u"employee_card.docx"_s, u"employee_card"_s, false},
        {u"employment_summary.docx"_s, u"employment_summary"_s, false},
        {u"postal_inventory_f107.docx"_s, u"postal_inventory"_s, true},
        {u"patent_activity_notification_appendix.docx"_s, u"patent_notification_appendix"_s, true},
        {u"stitched_label.docx"_s, u"stitched_label"_s, true},
        {u"Employee_Card.docx"_s, u"generic"_s, false},
        {u"something_else.docx"_s, u"generic"_s, false},
        {QString(), u"generic"_s, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(template_kind_for_file_name(c.file_name), c.kind) << s(c.file_name);
        EXPECT_EQ(is_production_template_kind(template_kind_for_file_name(c.file_name)), c.production)
            << s(c.file_name);
    }
    EXPECT_EQ(PRODUCTION_TEMPLATE_KINDS.size(), 15);
}

TEST_F(SystemTemplateMaintenanceTest, AnEntryOfNoKindGetsTheStarterBody) {
    TemplateDefinition own;
    own.template_code = u"own_form"_s;
    own.template_name = u"Своя форма"_s;
    own.file_name = u"own_form.docx"_s;
    // Only one entry is passed, yet the folder ends up with five files: this one and four legacy
    // stubs, which are written whatever the list holds.
    maintenance.ensure_system_templates(folder, {own});

    const QString path = path_of(u"own_form.docx"_s);
    EXPECT_EQ(lines(maintenance.extract_text(path)),
              lines({u"Своя форма"_s, u"Шаблон: {{template_name}}"_s, u"Дата подготовки: {{current_date}}"_s,
                           u"Стартовый шаблон. При необходимости замените текст и структуру на ваши рабочие формулировки."_s}));
    EXPECT_TRUE(DocxDocument::read_core_properties(path).description.isEmpty());
    // The legacy stubs follow the catalogue's entries.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 5);
}

// Each case damages or edits one written template and says whether the next preparation
// must write it again.
struct DamageCase {
    // Shown in the trace of a failing case, so it should say what was done to the file.
    const char *name;
    QString file_name;
    std::function<void(const QString &path)> damage;
    // When false, the file must keep exactly the bytes it had after the damage step, not merely
    // the same text.
    bool rewritten;
};

const DamageCase kDamageCases[] = {
    {"zero bytes", u"labor_contract_foreign_worker.docx"_s, [](const QString &p) { write_bytes(p, {}); }, true},
    {"not a ZIP archive", u"employee_card.docx"_s, [](const QString &p) { write_bytes(p, "PK? no, plain text"); }, true},
    {"a ZIP without a document", u"employee_card.docx"_s,
     [](const QString &p) {
         // This is a valid archive that opens without trouble, so only the missing document part
         // can give it away.
         ZipWriter zip(p);
         zip.add_bytes(u"readme.txt"_s, "hello", QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
         zip.commit();
     },
     true},
    {"no text at all", u"employee_card.docx"_s, [](const QString &p) { DocxDocument::create_default().save(p); }, true},
    {"three question marks in a paragraph", u"employee_card.docx"_s,
     [](const QString &p) { edit_docx(p, [](DocxDocument &d) { d.paragraphs()[0].set_text(u"Карточка ???"_s); }); }, true},
    {"three question marks in a cell", u"employee_card.docx"_s,
     [](const QString &p) { edit_docx(p, [](DocxDocument &d) { d.table(1).cell(2, 1).set_text(u"Патент????"_s); }); },
     true},
    {"three question marks in the header", u"employee_card.docx"_s,
     [](const QString &p) {
         edit_docx(p, [](DocxDocument &d) { d.sections()[0].header()->paragraphs()[0].set_text(u"???"_s); });
     },
     true},
    {"three question marks in the footer", u"employment_summary.docx"_s,
     [](const QString &p) {
         edit_docx(p, [](DocxDocument &d) { d.sections()[0].footer()->add_paragraph(u"стр. ???"_s); });
     },
     true},
    {"two question marks are fine", u"employee_card.docx"_s,
     [](const QString &p) { edit_docx(p, [](DocxDocument &d) { d.paragraphs()[0].set_text(u"Карточка?? ?"_s); }); }, false},
    {"a user's edit is kept", u"labor_contract_foreign_worker.docx"_s,
     [](const QString &p) {
         // The contract is a production kind, but the edit leaves its marker in place, so the
         // added clause survives.
         edit_docx(p, [](DocxDocument &d) { d.add_paragraph(u"Дополнительный пункт организации."_s); });
     },
     false},
    {"marker cleared in a production kind", u"labor_contract_foreign_worker.docx"_s,
     [](const QString &p) { edit_docx(p, [](DocxDocument &d) { d.set_description(QString()); }); }, true},
    {"older marker", u"stitched_label.docx"_s,
     [](const QString &p) { edit_docx(p, [](DocxDocument &d) { d.set_description(u"stavlen-contract-forms-v2"_s); }); },
     true},
    {"marker cleared in a legacy stub", u"labor_contract_stub.docx"_s,
     [](const QString &p) { edit_docx(p, [](DocxDocument &d) { d.set_description(u"  "_s); }); }, true},
    {"marker with blanks around it", u"postal_cover_sheet.docx"_s,
     [](const QString &p) {
         edit_docx(p, [](DocxDocument &d) { d.set_description(u" stavlen-contract-forms-v3\n"_s); });
     },
     false},
    {"marker cleared in the employee card", u"employee_card.docx"_s,
     [](const QString &p) { edit_docx(p, [](DocxDocument &d) { d.set_description(u"моя правка"_s); }); }, false},
};

TEST_F(SystemTemplateMaintenanceTest, DamagedOrOutdatedTemplatesAreWrittenAgainAndOthersLeftAlone) {
    for (const DamageCase &c : kDamageCases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, so damage from the previous one cannot influence
        // the result.
        QDir(folder).removeRecursively();
        write_all();
        const QString path = path_of(c.file_name);
        c.damage(path);
        // Read after the damage and before the second run, because the cases that are left alone
        // are compared with the edited file, not with the original template.
        const QByteArray damaged = read_bytes(path);
        // An untouched neighbour stays byte for byte.
        const QString neighbour = path_of(u"gph_work_foreign_worker.docx"_s);
        const QByteArray neighbour_bytes = read_bytes(neighbour);

        write_all();

        EXPECT_EQ(read_bytes(neighbour), neighbour_bytes);
        if (c.rewritten) {
            const ExpectedTemplate &t = expected(c.file_name);
            EXPECT_EQ(lines(maintenance.extract_text(path)), lines(expected_text(t)));
            // Rewriting also restores the marker, and for kinds without one it leaves the
            // description empty.
            EXPECT_EQ(DocxDocument::read_core_properties(path).description,
                      t.production ? u"stavlen-contract-forms-v3"_s : QString());
        } else {
            EXPECT_EQ(read_bytes(path), damaged);
        }
    }
}

// A record of checked files spares reading a file again only while the file keeps the stamp
// it had when it passed, and only once that stamp lay clearly behind the check.
TEST_F(SystemTemplateMaintenanceTest, CheckedFilesAreReadAgainOnlyWhenTheirStampChanged) {
    CheckedTemplateFiles checked;
    maintenance.ensure_system_templates(folder, SYSTEM_TEMPLATE_DEFINITIONS, &checked);
    // The record holds one entry per file, with the legacy stubs counted in addition to the
    // catalogue.
    ASSERT_EQ(checked.size(), SYSTEM_TEMPLATE_DEFINITIONS.size() + LEGACY_TEMPLATE_ENTRIES.size());
    for (auto it = checked.cbegin(); it != checked.cend(); ++it)
        EXPECT_EQ(file_stamp(it.key()), it->stamp) << s(it.key());
    // Taken as the files were being written: not settled, so they are read at the next check.
    const QString card = path_of(u"employee_card.docx"_s);
    EXPECT_FALSE(is_settled(checked.value(card).stamp, checked.value(card).checked_at_ns));

    // As if every check had been made well after the files were written.
    const auto settle = [&](const QString &path) {
        const FileStamp stamp = *file_stamp(path);
        // Sets the check time three seconds after the later of the two file times, for example a
        // file changed at 10 s counts as checked at 13 s. That puts the stamp clearly behind the
        // check without the test having to wait.
        checked.insert(path, {stamp, std::max(stamp.modified_ns, stamp.changed_ns) + 3'000'000'000});
    };
    // The list returned by keys() is a copy, so settle can insert into the map during the loop.
    for (const QString &path : checked.keys())
        settle(path);

    // Damaged behind a record that still matches it: taken as checked, not read.
    write_bytes(card, "garbage");
    // The record is renewed after the damage, so its stamp matches the garbage. This is the one
    // damaged file that the next run must not notice.
    settle(card);
    // Damaged, written again elsewhere and moved in, removed: each stamp differs, each is repaired.
    const QString cover = path_of(u"postal_cover_sheet.docx"_s);
    // From here on settle is not called again. The records of these files still hold the old
    // stamps and no longer match what is on disk.
    write_bytes(cover, "garbage");
    const QString addendum = path_of(u"contract_addendum.docx"_s);
    edit_docx(addendum, [](DocxDocument &doc) { doc.table(0).cell(1, 1).set_text(u"???"_s); });
    const QString label = path_of(u"stitched_label.docx"_s);
    ASSERT_TRUE(QFile::remove(label));
    // Damaged with a record that was never settled: read, repaired.
    const QString questionnaire = path_of(u"employee_questionnaire.docx"_s);
    write_bytes(questionnaire, {});
    // The stamp does match here, but the check time is the present moment, too close to the write
    // to be relied on. The empty file therefore has to be read and repaired.
    checked[questionnaire] = {*file_stamp(questionnaire), file_clock_now_ns()};
    const QString neighbour = path_of(u"gph_work_foreign_worker.docx"_s);
    const QByteArray neighbour_bytes = read_bytes(neighbour);

    maintenance.ensure_system_templates(folder, SYSTEM_TEMPLATE_DEFINITIONS, &checked);

    // Garbage that stays is the proof that the file was not opened: had it been read, it would
    // have been repaired.
    EXPECT_EQ(read_bytes(card), "garbage");
    for (const QString &path : {cover, addendum, label, questionnaire}) {
        const ExpectedTemplate &t = expected(QFileInfo(path).fileName());
        EXPECT_EQ(lines(maintenance.extract_text(path)), lines(expected_text(t))) << s(path);
        // After a repair the record must hold the stamp of the new file, otherwise the next run
        // would have to read it again.
        EXPECT_EQ(checked.value(path).stamp, file_stamp(path)) << s(path);
    }
    EXPECT_EQ(read_bytes(neighbour), neighbour_bytes);

    // Without a record every file is read again: the damaged card is repaired.
    write_all();
    EXPECT_EQ(lines(maintenance.extract_text(card)), lines(expected_text(expected(u"employee_card.docx"_s))));
}

// Files a restore may have put into the folder that would crash or exhaust the start-up check:
// each is taken for damaged and written again.
TEST_F(SystemTemplateMaintenanceTest, DeepHugeAndOversizedFilesAreWrittenAgain) {
    const QByteArray paragraph = "<w:p><w:r><w:t>x</w:t></w:r></w:p>";
    struct Case {
        const char *name;
        std::function<void(const QString &)> write;
    };
    // The first three cases are small in content but extremely deep, which would exhaust the stack
    // of code that walks the tree by recursion. The other two are about sheer size.
    const Case cases[] = {
        {"300,000 custom XML levels",
         [&](const QString &p) {
             write_minimal_docx(p, word_document(nested("<w:customXml>", "</w:customXml>", 300'000, paragraph)));
         }},
        {"300,000 content control levels",
         [&](const QString &p) {
             write_minimal_docx(p, word_document(nested("<w:sdt><w:sdtContent>", "</w:sdtContent></w:sdt>", 300'000,
                                                        paragraph)));
         }},
        {"300,000 hyperlink levels",
         [&](const QString &p) {
             write_minimal_docx(p, word_document("<w:p>" +
                                                 nested("<w:hyperlink>", "</w:hyperlink>", 300'000,
                                                        "<w:r><w:t>x</w:t></w:r>") +
                                                 "</w:p>"));
         }},
        {"a body beyond the XML bound",
         [&](const QString &p) {
             // The element <w:p/> is six bytes long, so dividing by six fills the part up to at
             // most five bytes below the bound, and the document markup around it carries it over.
             write_minimal_docx(p, word_document(QByteArray("<w:p/>").repeated(int(xml_support::kMaxPartSize / 6))));
         }},
        {"a file too large to read whole",
         [&](const QString &p) {
             QByteArray noise(33 * 1024 * 1024, Qt::Uninitialized);
             // The fixed seed gives the same bytes on each run. The size, 33 * 1024 * 1024 =
             // 34,603,008, divides evenly by four, so the fill covers the whole buffer and no
             // uninitialized byte is left.
             QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
             write_bytes(p, noise);
         }},
    };
    write_all();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The contract would be rewritten for its missing marker alone, while the card needs no
        // marker, so its repair can only come from the damage test.
        for (const QString &file_name : {u"employee_card.docx"_s, u"labor_contract_foreign_worker.docx"_s}) {
            const QString path = path_of(file_name);
            c.write(path);
            // Checked directly as well, because a rewritten file would not show whether damage or
            // the marker was the reason.
            EXPECT_TRUE(maintenance.template_has_obvious_corruption(path));

            write_all();

            EXPECT_EQ(lines(maintenance.extract_text(path)), lines(expected_text(expected(file_name))));
        }
    }
}

TEST_F(SystemTemplateMaintenanceTest, ChecksOnFilesThatCannotBeRead) {
    const QString missing = path_of(u"missing.docx"_s);
    EXPECT_TRUE(maintenance.template_has_obvious_corruption(missing));
    // A file that cannot be read has no marker, so a production kind asks for a refresh. The two
    // kinds below need no marker and leave a missing file to the damage test.
    EXPECT_TRUE(maintenance.template_requires_refresh(missing, {u"x.docx"_s, u"X"_s, u"labor_contract"_s}));
    EXPECT_FALSE(maintenance.template_requires_refresh(missing, {u"x.docx"_s, u"X"_s, u"employee_card"_s}));
    EXPECT_FALSE(maintenance.template_requires_refresh(missing, {u"x.docx"_s, u"X"_s, u"generic"_s}));
    EXPECT_THROW(maintenance.extract_text(missing), DocxFormatError);
}

TEST_F(SystemTemplateMaintenanceTest, AFileThatFailsTheDamageTestAfterWritingEndsThePreparation) {
    TemplateDefinition bad;
    bad.template_code = u"bad"_s;
    // The template name ends up in the title of the document, so the freshly written file itself
    // contains the three question marks that the damage test looks for.
    bad.template_name = u"Шаблон ???"_s;
    bad.file_name = u"bad.docx"_s;
    const TemplateDefinition card = *get_template_definition(u"employee_card"_s);
    try {
        // The card comes second on purpose: it is a good template, and its absence afterwards
        // shows that the error ended the run at the first entry. The legacy stubs are not reached
        // either.
        maintenance.ensure_system_templates(folder, {bad, card});
        // FAIL returns from the test and throws nothing, so the handler below cannot mistake it
        // for the expected error.
        FAIL() << "no error";
    } catch (const InvalidArgumentError &e) {
        EXPECT_EQ(e.message(), u"Не удалось безопасно записать шаблон: bad.docx"_s);
    }
    EXPECT_TRUE(QFileInfo::exists(path_of(u"bad.docx"_s))) << "the written file stays";
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{u"bad.docx"_s}) << "nothing after it was looked at";
}

TEST_F(SystemTemplateMaintenanceTest, AFileThatCannotBeWrittenRaisesTheStorageFailure) {
    // A folder standing where the file should go makes writing impossible on any platform, without
    // changing permissions.
    ASSERT_TRUE(QDir().mkpath(path_of(u"employment_summary.docx"_s)));
    EXPECT_THROW(write_all(), DataStorageError);
    // Entries are handled in catalogue order: the card comes before the blocked file and is
    // already written, while the migration summary comes after it and is not. Files finished
    // before the failure stay in place.
    EXPECT_TRUE(QFileInfo::exists(path_of(u"employee_card.docx"_s)));
    EXPECT_FALSE(QFileInfo::exists(path_of(u"employee_migration_control_summary.docx"_s)));
}

} // namespace
