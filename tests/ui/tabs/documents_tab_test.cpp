/*
 * Builds the documents tab on a test database and scratch folders, acts as the user would and
 * checks labels, message boxes, dialogs, stored rows and exported files. The fixture's SetUp puts
 * fakes in place of the form filler, the desktop opener, the spreadsheet probe, the message boxes
 * and the dialog runner, and TearDown takes them out again. A test builds the tab with make_tab,
 * makes choices with select_template and pick, then calls generate_document or generate_packet.
 * Dialogs opened on the way take their answers from the queue dialog_answers, so the answers have
 * to be queued before that call, in the order the dialogs will appear. Database changes made
 * behind the tab's back reach its lists through refresh_data or a newly built tab.
 */
#include "ui/tabs/documents_tab.h"

#include "errors.h"
#include "platform/docx_document.h"
#include "platform/recording_desktop_opener.h"
#include "repositories/generated_document_repository.h"
#include "repositories/settings_repository.h"
#include "services/document_test_support.h"
#include "services/storage_paths.h"
#include "services/template_catalog.h"
#include "support/database_write_lock.h"
#include "support/find_widget.h"
#include "support/screen_size.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/employee_dialog.h"
#include "ui/dialogs/employer_dialog.h"
#include "ui/dialogs/official_document_precheck_dialog.h"
#include "ui/dialogs/placeholder_catalog_dialog.h"
#include "ui/item_data_id.h"
#include "ui/message_box.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QUrl>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The codes are lookup keys: the first four name templates and are matched against column 0 of the
// templates table, while kHirePacket is matched against the item data of the profile list.
// kAppendixName is the display name that goes with kAppendix in the packet table and in the
// warning about cut fields.
const QString kAppendix = u"notification_appendix"_s;
const QString kAppendixName = u"Приложение к уведомлению"_s;
const QString kHireNotification = u"hire_notification_employer"_s;
const QString kTermination = u"termination_notification_employer"_s;
const QString kSummary = u"employment_summary"_s;
const QString kHirePacket = u"employer_hire_notification_packet"_s;
// The refusal text for a context without a worker. It is expected both in the preview and,
// unchanged, in a warning box, so a change of wording shows in both places.
const QString kChooseWorker = u"Выберите работника или трудоустройство с работником."_s;

// An official form fill that writes a placeholder file and reports the fields it cut.
class FakeRenderedForm : public RenderedOfficialDocument {
public:
    // The cut fields are fixed at construction and do not depend on what was rendered, so a test
    // can predict the warning that follows a generation.
    explicit FakeRenderedForm(CutFormFields cut) : m_cut(std::move(cut)) {}
    void save(const QString &target_path) override {
        QFile file(target_path);
        // write returns the number of bytes taken, 4 for "form"; a short write counts as a failure
        // just like a file that will not open. Either one leaves as a DataStorageError, the way a
        // storage failure reaches the caller.
        if (!file.open(QIODevice::WriteOnly) || file.write("form") != 4)
            throw DataStorageError(u"Бланк не удалось записать."_s);
    }
    CutFormFields cut_fields() const override { return m_cut; }

private:
    CutFormFields m_cut;
};

// Stands in for the official form filler and keeps a log of what it was asked to render. The tests
// read that log to prove which forms were filled, for which worker and in what order.
class FakeOfficialForms : public OfficialSourceLockedTemplateService {
public:
    // Mutable because render_document is const yet has to add to the log. The list grows through
    // the whole test, since nothing clears it between calls.
    mutable QStringList rendered; // code:employee_last_name
    // Two codes are accepted. The termination form is left out, so a test using it does not get a
    // fake form from here.
    bool supports(const QString &code) const override { return code == kAppendix || code == kHireNotification; }
    std::unique_ptr<RenderedOfficialDocument> render_document(const QString &code, const QString &,
                                                              const DocumentContext &context) const override {
        // One entry a call, the template code and the context's last name joined by a colon.
        // Taking the name from the context, not from the database, shows that the context built
        // for generation carried the right worker.
        rendered << code + u':' + context.value(u"employee_last_name"_s);
        const QString form = get_template_definition(code)->template_name;
        // Both cut fields belong to the same form, so the tab is expected to gather them in one
        // warning: the form's name once, then the two field names separated by a comma. The
        // numbers do not appear in that text.
        return std::make_unique<FakeRenderedForm>(
            CutFormFields{{form, u"Фамилия"_s, 10, 14}, {form, u"Место работы"_s, 20, 31}});
    }
};

class DocumentsTabTest : public DocumentDatabaseTest {
protected:
    // Shared pointers, because the same objects are handed to the code under test and read here
    // afterwards: the opener for what was opened, the forms for what was rendered.
    std::shared_ptr<RecordingDesktopOpener> opener = std::make_shared<RecordingDesktopOpener>();
    std::shared_ptr<FakeOfficialForms> forms = std::make_shared<FakeOfficialForms>();
    // Answers for the coming dialogs, first in, first out. A dialog that finds the queue empty is
    // rejected, so a test that expects no dialog still ends and can then check dialogs_seen.
    std::deque<std::function<void(QDialog &)>> dialog_answers;
    QStringList dialogs_seen; // class names

    // The base fixture goes first, as the later steps need its storage: the source forms are
    // written below its data root. The fakes must be in place before a test calls make_tab, since
    // the tab already resolves templates and the spreadsheet program while it fills its lists.
    void SetUp() override {
        DocumentDatabaseTest::SetUp();
        ExcelRuntimeService::reset_for_tests();
        // By default the spreadsheet program is there, so a test has to replace this probe to see
        // the tab without one. A probe of the real machine would make the results depend on what
        // is installed.
        ExcelRuntimeService::set_probe_for_tests([] { return ExcelRuntimeReport::available(u"16.0"_s); });
        set_official_source_locked_template_service_for_tests(forms);
        set_desktop_opener_for_tests(opener);
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        // The lambda holds the fixture's this pointer, so it must be taken out before the fixture
        // goes; TearDown does that. The class name is noted before an answer is looked for, which
        // records rejected dialogs as well.
        DialogRunner::set_responder_for_tests([this](QDialog &dialog) {
            dialogs_seen << QString::fromLatin1(dialog.metaObject()->className());
            if (dialog_answers.empty()) {
                dialog.reject();
                return;
            }
            // The answer is moved out and popped before it runs. A dialog opened from inside an
            // answer would then take the next entry; popping afterwards would give it the same
            // entry again.
            auto answer = std::move(dialog_answers.front());
            dialog_answers.pop_front();
            answer(dialog);
        });
        // Writes an empty but valid document as the source of both forms, so that template
        // resolution finds a file at the official path. The termination form gets no file here;
        // the test that needs one writes it.
        for (const QString &code : {kAppendix, kHireNotification}) {
            const QString path = official_source_of(code);
            QDir().mkpath(QFileInfo(path).absolutePath());
            DocxDocument::create_default().save(path);
        }
    }
    // The tab goes first, while the fakes it may still call are installed; then the responders,
    // which refer to this fixture, are dropped. The base fixture comes last because the steps
    // before it may still need its storage.
    void TearDown() override {
        tab.reset();
        DialogRunner::reset_for_tests();
        MessageBox::reset_for_tests();
        auto refusing = std::make_shared<RecordingDesktopOpener>();
        // Leaves an opener behind that answers false, in place of the test's own recorder, so code
        // running after this test neither adds to that recorder nor is told that something was
        // opened.
        refusing->answer = false;
        set_desktop_opener_for_tests(refusing);
        set_official_source_locked_template_service_for_tests(nullptr);
        ExcelRuntimeService::set_probe_for_tests({});
        ExcelRuntimeService::reset_for_tests();
        DocumentDatabaseTest::TearDown();
    }

    std::unique_ptr<DocumentsTab> tab;

    // Builds a tab and returns a reference to it. A second call destroys the tab of the first, so
    // references and widget pointers taken from the earlier one must not be used afterwards; loops
    // over cases therefore look their widgets up again. The new tab is built before the old one is
    // destroyed.
    DocumentsTab &make_tab() {
        tab = std::make_unique<DocumentsTab>();
        // Drops the boxes recorded so far, so messages() starts empty for this tab and a case in a
        // loop does not see those of the case before. The responder is set again after the reset,
        // so later boxes are still answered with Ok.
        MessageBox::reset_for_tests();
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        return *tab;
    }

    // A user's choice: the change signals fire.
    static void pick(QComboBox *combo, std::optional<qint64> id) {
        // No id means index 0, the "no choice" entry that heads the context lists. findData gives
        // -1 for an id that is not listed, which the assertion catches; it leaves this helper
        // alone, so the calling test runs on after the failure. The signals fire just when the
        // index really changes: picking the current entry again triggers nothing.
        const int index = id ? combo->findData(QVariant::fromValue<qint64>(*id)) : 0;
        ASSERT_GE(index, 0) << "no item with that id";
        combo->setCurrentIndex(index);
    }

    // Finds the row by the code in column 0 and selects it, as a click would. FAIL leaves this
    // helper alone, so a missing code is reported but the calling test goes on with the earlier
    // selection.
    void select_template(const QString &code) {
        for (int r = 0; r < widget<QTableWidget>(tab.get(), "templates_table")->rowCount(); ++r)
            if (widget<QTableWidget>(tab.get(), "templates_table")->item(r, 0)->text() == code) {
                widget<QTableWidget>(tab.get(), "templates_table")->selectRow(r);
                return;
            }
        FAIL() << "no row for " << code.toStdString();
    }

    // Gives -1 when no row has the code, so a caller that is not sure of the row asserts on the
    // result before reading cells from it.
    int row_of(const QString &code) const {
        for (int r = 0; r < widget<QTableWidget>(tab.get(), "templates_table")->rowCount(); ++r)
            if (widget<QTableWidget>(tab.get(), "templates_table")->item(r, 0)->text() == code)
                return r;
        return -1;
    }

    // Turns the recorded boxes into lines such as "info | title | text", in the order shown, so
    // that a whole sequence can be compared at once. A kind other than Information comes out as
    // "warning".
    static QStringList messages() {
        QStringList out;
        for (const MessageBox::Shown &shown : MessageBox::shown_for_tests()) {
            const char *kind = shown.kind == MessageBox::Kind::Information ? "info" : "warning";
            out << QString::fromLatin1(kind) + u" | "_s + shown.title + u" | "_s + shown.text;
        }
        return out;
    }

    static int document_rows() { return scalar(u"SELECT count(*) FROM generated_documents"_s).toInt(); }

    // Walks the exports folder with its subfolders, since a packet gets a folder of its own.
    // Hidden files are included, so a leftover temporary file would show too. The iterator
    // promises no order, hence the sort. A folder that does not exist gives an empty list.
    static QStringList exported_files() {
        QStringList out;
        const QDir root(get_exports_root());
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << root.relativeFilePath(it.next());
        out.sort();
        return out;
    }

    // The one file in the exports folder.
    static QString only_export() {
        // With no file or several the result is an empty string, which callers check for before
        // using the path. Native separators are used because the path is compared with message
        // text; comparing it with what the opener received needs a conversion back.
        const QStringList files = exported_files();
        return files.size() == 1 ? QDir::toNativeSeparators(get_exports_root() + u'/' + files.first()) : QString();
    }

    // A worker who lacks the patent number, employed at the complete employer.
    qint64 add_worker_without_patent_number(qint64 *employment = nullptr) {
        // The empty patent number overrides the complete worker's value and is the gap the
        // readiness check has to find. Series and expiry date are given, the date lying 20 days
        // ahead, so the patent has not run out.
        const qint64 worker = add_employee(complete_employee({{u"last_name"_s, u"Петров"_s},
                                                              {u"patent_series"_s, u"77"_s},
                                                              {u"patent_number"_s, QString()},
                                                              {u"patent_expiry_date"_s, in_days(20)}}));
        // The employer and location are the fixture's own, so the gap lies with the worker and is
        // cured in his card. The employment's id goes out through the pointer when one is given;
        // the return value is the worker's id.
        const qint64 record = add_employment(worker, {{u"employer_id"_s, employer_id},
                                                      {u"location_id"_s, location_id},
                                                      {u"position"_s, u"Повар"_s},
                                                      {u"hire_date"_s, u"2024-02-01"_s},
                                                      {u"status"_s, u"активно"_s}});
        if (employment)
            *employment = record;
        return worker;
    }

    // The program's shipped copies of the official forms stand in for missing ones: hide them.
    void without_shipped_forms() {
        // Points the bundle root at a folder that exists but holds nothing. Call it before
        // make_tab, so that the tab's first resolution of the templates already runs without the
        // shipped copies.
        const QString empty = sandbox() + u"/no_bundle"_s;
        QDir().mkpath(empty);
        set_env("STAVLEN_BUNDLE_ROOT", empty);
    }

    // Gives the place where a form's source is looked for in the working data. SetUp writes files
    // there and tests remove them, so both sides agree on the path that error texts are expected
    // to quote.
    static QString official_source_of(const QString &code) {
        return resolve_working_data_root() + u'/' + get_template_definition(code)->official_source_relative_path;
    }

    int employee_cards() const { return int(dialogs_seen.count(u"EmployeeDialog"_s)); }
    int employer_cards() const { return int(dialogs_seen.count(u"EmployerDialog"_s)); }

    // The employee card: the patent number typed and Save pressed, or the card cancelled.
    void answer_employee_card(const QString &patent_number, std::function<void(EmployeeDialog &)> before = {}) {
        // The number and the hook are copied into the queued answer because it runs later, inside
        // generate_document. The hook runs before the typing and also before a cancel. What a hook
        // captures by reference must still be alive when the card opens.
        dialog_answers.push_back([patent_number, before](QDialog &dialog) {
            auto *card = qobject_cast<EmployeeDialog *>(&dialog);
            ASSERT_NE(card, nullptr);
            if (before)
                before(*card);
            if (patent_number.isEmpty()) {
                card->reject();
                return;
            }
            auto *field = qobject_cast<QLineEdit *>(card->input(u"patent_number"_s));
            ASSERT_NE(field, nullptr);
            field->setText(patent_number);
            // Save is pressed through its button and not by calling accept, so the card's own
            // checks and saving take part.
            card->save_button->click();
        });
    }

    void answer_precheck(const QString &action, std::function<void(OfficialDocumentPrecheckDialog &)> check = {}) {
        // Looks at the readiness dialog first, through the optional check, and then presses one
        // button. An action other than the two named ones presses Cancel. In Qt, click() on a
        // disabled button does nothing, so asking for a card that the dialog does not offer leaves
        // the dialog as it was.
        dialog_answers.push_back([action, check](QDialog &dialog) {
            auto *precheck = qobject_cast<OfficialDocumentPrecheckDialog *>(&dialog);
            ASSERT_NE(precheck, nullptr);
            if (check)
                check(*precheck);
            if (action == u"open_employee"_s)
                precheck->open_employee_button->click();
            else if (action == u"open_employer"_s)
                precheck->open_employer_button->click();
            else
                precheck->cancel_button->click();
        });
    }
};

TEST_F(DocumentsTabTest, LayoutListsAndTheFirstTemplate) {
    DocumentsTab &t = make_tab();
    auto *templates_table = widget<QTableWidget>(&t, "templates_table");
    auto *employer_combo = widget<QComboBox>(&t, "employer_combo");
    auto *employment_combo = widget<QComboBox>(&t, "employment_combo");
    auto *profile_combo = widget<QComboBox>(&t, "profile_combo");
    auto *packet_documents_table = widget<QTableWidget>(&t, "packet_documents_table");
    EXPECT_EQ(widget<QLabel>(&t, "title_label")->text(), u"Документы"_s);
    const QStringList buttons{widget<QPushButton>(&t, "refresh_button")->text(),
                              widget<QPushButton>(&t, "generate_document_button")->text(),
                              widget<QPushButton>(&t, "generate_packet_button")->text(),
                              widget<QPushButton>(&t, "open_templates_folder_button")->text(),
                              widget<QPushButton>(&t, "open_custom_templates_folder_button")->text(),
                              widget<QPushButton>(&t, "open_exports_folder_button")->text(),
                              widget<QPushButton>(&t, "placeholder_catalog_button")->text()};
    EXPECT_EQ(buttons, (QStringList{u"Обновить"_s, u"Сгенерировать документ"_s, u"Сгенерировать пакет"_s,
                                    u"Открыть папку шаблонов"_s, u"Открыть пользовательские шаблоны"_s,
                                    u"Открыть папку выгрузки"_s, u"Каталог плейсхолдеров"_s}));

    QStringList headers;
    for (int c = 0; c < templates_table->columnCount(); ++c)
        headers << templates_table->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{u"Код"_s, u"Шаблон"_s, u"Тип документа"_s, u"Статус"_s, u"Источник"_s,
                                    u"Активный путь"_s}));
    // The table follows the catalogue one to one, so a new system template needs no change here.
    // The first definition is also the one whose details the panel must show at the start.
    EXPECT_EQ(templates_table->rowCount(), SYSTEM_TEMPLATE_DEFINITIONS.size());
    EXPECT_EQ(templates_table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(templates_table->verticalHeader()->isVisible());
    EXPECT_TRUE(templates_table->horizontalHeader()->stretchLastSection());

    // The first row is selected and its details shown.
    ASSERT_TRUE(t.selected_template().has_value());
    const QString first = SYSTEM_TEMPLATE_DEFINITIONS.first().template_code;
    EXPECT_EQ(widget<QLabel>(&t, "template_code_label")->text(), first);
    EXPECT_EQ(widget<QLabel>(&t, "template_status_label")->text(), u"Внутренний / системный"_s);
    EXPECT_EQ(widget<QLabel>(&t, "resolution_source_label")->text(), u"Системный"_s);
    EXPECT_EQ(widget<QLabel>(&t, "official_source_label")->text(), u"Не задан"_s);
    EXPECT_EQ(widget<QLabel>(&t, "runtime_label")->text(), u"Дополнительные программы не требуются"_s);
    EXPECT_EQ(widget<QLabel>(&t, "note_label")->text(), u"Дополнительных замечаний нет"_s);
    EXPECT_EQ(widget<QLabel>(&t, "custom_override_label")->text(), u"Нет"_s);
    EXPECT_EQ(widget<QLabel>(&t, "custom_path_label")->text(), u"Пользовательский шаблон не найден"_s);
    EXPECT_EQ(widget<QPlainTextEdit>(&t, "preview_edit")->placeholderText(), u"Здесь появится простой preview контекста для выбранного шаблона."_s);
    EXPECT_EQ(templates_table->item(0, 0)->toolTip(), QString()) << "a template without notes has no tool tip";

    // The XLS form: its status says it needs LibreOffice, every cell carries the notes.
    const int xls = row_of(kTermination);
    ASSERT_GE(xls, 0);
    EXPECT_EQ(templates_table->item(xls, 3)->text(), u"Официальный, source-locked (нужен LibreOffice)"_s);
    // The expected tool tip is put together from the definition's own reason, a blank line and the
    // runtime text, so a changed reason in the catalogue does not break the test.
    const QString notes = get_template_definition(kTermination)->official_status_reason +
                          u"\n\nДля генерации этого официального шаблона нужен LibreOffice (soffice). LibreOffice "
                          u"доступен."_s;
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(templates_table->item(xls, c)->toolTip(), notes) << c;
    // The code is also kept as data of the first cell, apart from the text shown there.
    EXPECT_EQ(templates_table->item(xls, 0)->data(Qt::UserRole).toString(), kTermination);

    // Context lists begin with no choice; the first packet profile is chosen with all its documents ticked.
    for (QComboBox *combo : {widget<QComboBox>(&t, "employee_combo"), employer_combo, employment_combo, widget<QComboBox>(&t, "location_combo")}) {
        // The "no choice" entry carries no data at all, which sets it apart from a real id.
        // current_combo_id is expected to give no value for it.
        EXPECT_EQ(combo->itemText(0), u"Не выбрано"_s);
        EXPECT_FALSE(combo->itemData(0).isValid());
        EXPECT_EQ(combo->currentIndex(), 0);
    }
    // Three entries each: the "no choice" line plus the fixture's two employers, and likewise its
    // active and its ended employment.
    EXPECT_EQ(employer_combo->count(), 3);
    EXPECT_EQ(employment_combo->count(), 3);
    EXPECT_EQ(profile_combo->itemText(0), u"Не выбрано"_s);
    EXPECT_EQ(profile_combo->currentData().toString(), kHirePacket);
    EXPECT_EQ(widget<QLabel>(&t, "profile_description_label")->text(),
              u"Практический пакет для подачи уведомления МВД о заключении договора с иностранным гражданином."_s);
    // The codes come in the order of the packet's rows, not in that of the templates table. Row 0
    // is the hire notification and row 1 the appendix, which later tests rely on when they untick
    // row 0.
    EXPECT_EQ(t.ticked_template_codes(), (QStringList{kHireNotification, kAppendix}));
    EXPECT_EQ(packet_documents_table->item(1, 1)->text(), kAppendixName);
    EXPECT_EQ(packet_documents_table->item(1, 2)->text(), kAppendix);
    // Column 0 holds the tick alone; a text there would stand beside the box.
    EXPECT_EQ(packet_documents_table->item(1, 0)->text(), QString());
    EXPECT_EQ(messages(), QStringList());
}

// On a 1024 × 768 screen every button and choice list shows whole (the button row wraps);
// on a 1366 × 768 one the templates list shows the whole catalogue, a line a template.
TEST_F(DocumentsTabTest, ButtonsWholeOnASmallScreenAndTheListTallOnALaptop) {
    // Five workers with long double names give the worker list wide entries, the hard case for a
    // narrow screen. They are stored before make_tab because the tab reads the list as it is
    // built.
    for (int i = 0; i < 5; ++i)
        EmployeeRepository().create({{u"last_name"_s, u"Абдурахмонов-Каримов"_s + QString::number(i)},
                                     {u"first_name"_s, u"Шахзодбек"_s},
                                     {u"middle_name"_s, u"Абдуллажонович"_s}});
    {
        DocumentsTab &t = make_tab();
        // release() gives up the fixture's ownership, so TearDown has nothing left to delete for
        // this tab, and t may be used only while shown is in scope. The braces end that scope
        // before the second tab is built.
        const auto shown = show_as_maximised_tab(tab.release(), SMALL_AVAILABLE);
        // If the layout's minimum were wider than the tab, something would have to be squeezed or
        // pushed out of view. The second check then looks for controls that are cut although the
        // total fits.
        EXPECT_LE(t.minimumSizeHint().width(), t.width());
        EXPECT_EQ(cut_controls(&t), QStringList());
    }
    DocumentsTab &t = make_tab();
    const auto shown = show_as_maximised_tab(tab.release(), LAPTOP_AVAILABLE);
    // Lets pending layout work finish first; the scroll bar's range is read below and would
    // otherwise come from an earlier size.
    settle();
    auto *templates_table = widget<QTableWidget>(&t, "templates_table");
    // The row count is asserted first because an empty table also has a scroll range of 0 and
    // would pass the check after it.
    ASSERT_EQ(templates_table->rowCount(), SYSTEM_TEMPLATE_DEFINITIONS.size());
    EXPECT_EQ(templates_table->verticalScrollBar()->maximum(), 0) << "the whole catalogue without scrolling";
}

// Tests the static preview_text by itself, without building a tab. It fixes which reason wins when
// the preview cannot be shown, and how the context is written when it can.
TEST_F(DocumentsTabTest, PreviewRules) {
    const QVariantMap plain{{u"template_code"_s, kSummary}, {u"template_name"_s, u"Сводка"_s}};
    // Makes a template row out of the plain one: a copy with the changes laid over it. Each case
    // thus states just the fields that matter to it, and the plain row stays as it is for the
    // next.
    const auto with = [&](const QVariantMap &changes) {
        QVariantMap row = plain;
        for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
            row.insert(it.key(), it.value());
        return row;
    };
    DocumentContext context;
    // The entries are chosen to show the rules for the lines: the empty middle name must be left
    // out, and Zeta must come before birth_date because capitals sort ahead of small letters by
    // character code (Z is 90, b is 98).
    context.insert(u"employer_inn"_s, u"7701234567"_s);
    context.insert(u"employee_middle_name"_s, QString());
    context.insert(u"birth_date"_s, u"31.01.1990"_s);
    context.insert(u"Zeta"_s, u"z"_s);
    DocumentContext empty_values;
    empty_values.insert(u"employee_full_name"_s, QString());

    struct Case {
        const char *name;
        std::optional<QVariantMap> row;
        bool chosen;
        std::function<DocumentContext()> build;
        QString preview;
    };
    // Fails the way a real context does without a worker. preview_text has to turn the exception
    // into its text and not let it through to the caller.
    const auto refuse = [] () -> DocumentContext { throw InvalidArgumentError(kChooseWorker); };
    // Goes to the cases that must be settled without a context. Building one costs database work
    // and may throw, so preview_text has to reach its answer before it calls the builder; a call
    // is reported as a failure at once.
    const auto never = []() -> DocumentContext {
        ADD_FAILURE() << "the context must not be built";
        return {};
    };
    // A row without its own reason gets a general text, which is why the official and the
    // spreadsheet cases come in pairs. "resolution error before the missing worker" has both
    // obstacles and fixes the order: the file error wins over the request to choose a worker.
    const Case cases[] = {
        {"no template", std::nullopt, true, never, u"Выберите шаблон, чтобы посмотреть контекст."_s},
        {"template cannot be resolved", with({{u"error_message"_s, u"Файл шаблона не найден:\n/x.docx"_s}}), true,
         never, u"Файл шаблона не найден:\n/x.docx"_s},
        {"official, not ready, with its reason",
         with({{u"official_status"_s, u"official_not_ready"_s}, {u"official_status_reason"_s, u"Бланк устарел."_s}}),
         true, never, u"Бланк устарел."_s},
        {"official, not ready, no reason", with({{u"official_status"_s, u"official_not_ready"_s}}), true, never,
         u"Шаблон пока не готов к безопасной официальной генерации."_s},
        {"needs Excel, unavailable",
         with({{u"requires_excel_runtime"_s, true},
               {u"excel_runtime_available"_s, false},
               {u"excel_runtime_status_message"_s, u"Excel не найден."_s}}),
         true, never, u"Excel не найден."_s},
        {"needs Excel, unavailable, no message",
         with({{u"requires_excel_runtime"_s, true}, {u"excel_runtime_available"_s, false}}), true, never,
         u"Для генерации этого официального шаблона требуется LibreOffice (soffice)."_s},
        {"resolution error before the missing worker", with({{u"error_message"_s, u"Нет файла."_s}}), false, never,
         u"Нет файла."_s},
        {"no worker, no employment", plain, false, never,
         u"Выберите работника или трудоустройство, чтобы preview заполнился."_s},
        {"needs Excel, available", with({{u"requires_excel_runtime"_s, true}, {u"excel_runtime_available"_s, true}}),
         true, [&] { return context; }, u"{{Zeta}} = z\n{{birth_date}} = 31.01.1990\n{{employer_inn}} = 7701234567"_s},
        {"only empty values", plain, true, [&] { return empty_values; }, u"Контекст пока пуст."_s},
        {"the context is refused", plain, true, refuse, kChooseWorker},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DocumentsTab::preview_text(c.row, c.chosen, c.build), c.preview);
    }
}

TEST_F(DocumentsTabTest, EmploymentChoiceFillsTheContextAndThePreview) {
    DocumentsTab &t = make_tab();
    auto *preview_edit = widget<QPlainTextEdit>(&t, "preview_edit");
    auto *employment_combo = widget<QComboBox>(&t, "employment_combo");
    auto *employee_combo = widget<QComboBox>(&t, "employee_combo");
    auto *employer_combo = widget<QComboBox>(&t, "employer_combo");
    auto *location_combo = widget<QComboBox>(&t, "location_combo");
    // The summary needs no official form and no spreadsheet program, so the missing worker is the
    // one thing left that can keep the preview empty.
    select_template(kSummary);
    EXPECT_EQ(preview_edit->toPlainText(), u"Выберите работника или трудоустройство, чтобы preview заполнился."_s);

    pick(employment_combo, active_employment_id);
    // Choosing an employment alone must carry the worker, the employer and the location over into
    // their own lists.
    EXPECT_EQ(current_combo_id(employee_combo), employee_id);
    EXPECT_EQ(current_combo_id(employer_combo), employer_id);
    EXPECT_EQ(current_combo_id(location_combo), location_id);
    const QStringList lines = preview_edit->toPlainText().split(u'\n');
    EXPECT_TRUE(lines.contains(u"{{employee_full_name}} = Иванов Иван Иванович"_s)) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(u"{{location_name}} = Кафе на Ленина"_s));
    QStringList keys;
    // Compares the keys and not whole lines, because the two sort differently: for the keys a and
    // a_b the cut parts "{{a" and "{{a_b" keep that order, but as whole lines "{{a_b}}" would come
    // before "{{a}}", since the underscore sorts ahead of the closing brace.
    for (const QString &line : lines)
        keys << line.section(u"}}"_s, 0, 0);
    QStringList sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(keys, sorted);
    EXPECT_FALSE(preview_edit->toPlainText().contains(u"= \n"_s)) << "empty values are left out";

    // The ended employment has no location: the location goes back to no choice.
    pick(employment_combo, ended_employment_id);
    EXPECT_EQ(current_combo_id(location_combo), std::nullopt);
    // No choice as employment changes nothing else.
    pick(employment_combo, std::nullopt);
    EXPECT_EQ(current_combo_id(employee_combo), employee_id);
    EXPECT_EQ(current_combo_id(employer_combo), employer_id);

    // The chosen worker is deleted after the lists were filled: the preview shows the refusal.
    const qint64 gone = add_employee(complete_employee({{u"last_name"_s, u"Удалённый"_s}}));
    // The worker was added after the tab had filled its lists, so without this refresh pick would
    // not find the id.
    t.refresh_data();
    pick(employee_combo, gone);
    execute(u"DELETE FROM employees WHERE id = ?"_s, {gone});
    // Deleting by SQL tells the tab nothing. Choosing a location, which was unset until now, fires
    // a change signal and makes the preview build its context again, this time for a worker who is
    // gone. No employment is chosen that could supply another one.
    pick(location_combo, location_id);
    EXPECT_EQ(preview_edit->toPlainText(), kChooseWorker);
    EXPECT_EQ(messages(), QStringList());
}

// Worker and employment may be chosen apart from each other. A refresh refills the lists and
// restores the choices, and it must not let the restored employment overwrite the worker the user
// picked after it.
TEST_F(DocumentsTabTest, RefreshKeepsTheUsersWorkerOverTheEmploymentsOwn) {
    const qint64 other = add_employee(complete_employee({{u"last_name"_s, u"Сидоров"_s}}));
    DocumentsTab &t = make_tab();
    auto *employment_combo = widget<QComboBox>(&t, "employment_combo");
    auto *employee_combo = widget<QComboBox>(&t, "employee_combo");
    select_template(kSummary);
    pick(employment_combo, active_employment_id);
    // The order matters: the employment first brings its own worker, then the user replaces him.
    // The assertion after it shows that changing the worker leaves the employment chosen.
    pick(employee_combo, other);
    ASSERT_EQ(current_combo_id(employment_combo), active_employment_id);

    t.refresh_data();
    EXPECT_EQ(current_combo_id(employee_combo), other);
    EXPECT_EQ(current_combo_id(employment_combo), active_employment_id);
    EXPECT_EQ(current_combo_id(widget<QComboBox>(&t, "employer_combo")), employer_id);
    EXPECT_EQ(current_combo_id(widget<QComboBox>(&t, "location_combo")), location_id);
    EXPECT_EQ(t.selected_template()->value(u"template_code"_s).toString(), kSummary);
    EXPECT_TRUE(widget<QPlainTextEdit>(&t, "preview_edit")->toPlainText().contains(u"{{employee_last_name}} = Сидоров"_s));

    // Generation gets both: the chosen worker with the employment.
    SettingsRepository().save_document_settings(DocumentSettings{false});
    t.generate_document();
    // The row is looked up under the chosen worker and must point at the employment, although that
    // employment belongs to somebody else. This proves that generation passes on both choices as
    // they stand.
    const RecordList rows = GeneratedDocumentRepository().get_by_employee(other);
    ASSERT_EQ(rows.size(), 1) << messages().join(u'\n').toStdString();
    EXPECT_EQ(rows.first().value(u"employment_record_id"_s).toLongLong(), active_employment_id);

    // An id that no longer exists leaves no choice.
    execute(u"DELETE FROM generated_documents"_s);
    execute(u"DELETE FROM employees WHERE id = ?"_s, {other});
    t.refresh_data();
    EXPECT_EQ(current_combo_id(employee_combo), std::nullopt);
    EXPECT_EQ(current_combo_id(employment_combo), active_employment_id);
}

// Follows one full round: the check finds the missing number, the card is opened and saved, the
// check is made again and passes, and the document is generated without a second press.
TEST_F(DocumentsTabTest, ReadinessLoopEditsTheWorkerThenGenerates) {
    qint64 employment = 0;
    const qint64 worker = add_worker_without_patent_number(&employment);
    DocumentsTab &t = make_tab();
    auto *employment_combo = widget<QComboBox>(&t, "employment_combo");
    select_template(kAppendix);
    pick(employment_combo, employment);
    answer_precheck(u"open_employee"_s, [](OfficialDocumentPrecheckDialog &d) {
        EXPECT_TRUE(d.open_employee_button->isEnabled());
        EXPECT_TRUE(d.message_edit->toPlainText().contains(u"Номер патента"_s));
    });
    // Set by the hook when the card opens, which proves that the card was opened for this worker.
    // It starts at 0, so a card that does not open fails the comparison below.
    qint64 card_id = 0;
    answer_employee_card(u"5555555555"_s, [&](EmployeeDialog &card) { card_id = card.employee_id(); });

    t.generate_document();

    EXPECT_EQ(card_id, worker);
    EXPECT_EQ(EmployeeRepository().get_by_id(worker)->value(u"patent_number"_s).toString(), u"5555555555"_s);
    // The second check leaves no trace in this list, since a check that passes shows no dialog. A
    // second readiness dialog here would mean that the saved number was not picked up.
    EXPECT_EQ(dialogs_seen, (QStringList{u"OfficialDocumentPrecheckDialog"_s, u"EmployeeDialog"_s}))
        << "asked again after the card, and ready";
    EXPECT_EQ(forms->rendered, QStringList{kAppendix + u":Петров"_s});
    const QString path = only_export();
    ASSERT_FALSE(path.isEmpty());
    // Two boxes in a fixed order: the success text, then the warning about the cut fields. The
    // wording is that of automatic opening, because this test leaves the document settings alone.
    EXPECT_EQ(messages(), (QStringList{
                              u"info | Документы | Документ успешно создан.\nПосле закрытия окна он будет открыт "
                              u"автоматически.\n\n"_s + path,
                              u"warning | Документы | Не поместилось в форму «Приложение к уведомлению»: Фамилия, "
                              u"Место работы."_s,
                          }));
    // The opener is given the path with forward slashes while the message shows native separators,
    // hence the conversion; on Windows the two differ.
    EXPECT_EQ(opener->files, QStringList{QDir::fromNativeSeparators(path)});
    EXPECT_EQ(current_combo_id(employment_combo), employment) << "the choices survive the card's refresh";
    EXPECT_EQ(current_combo_id(widget<QComboBox>(&t, "employee_combo")), worker);
}

// The same loop with three other endings. They differ in whether the card opens at all and whether
// a document follows: a cancelled card stops without a word, check results that cannot be stored
// only warn and generation goes on, and a deleted worker warns and stops.
TEST_F(DocumentsTabTest, ReadinessLoopStopsOrWarnsAsTheCardAnswers) {
    struct Case {
        const char *name;
        QString typed; // empty: the card is cancelled
        bool persist_fails;
        bool delete_worker_first;
        QStringList messages;
        int cards;
        int documents;
    };
    const Case cases[] = {
        {"card cancelled", QString(), false, false, {}, 1, 0},
        {"check results not stored", u"5555555555"_s, true, false,
         {u"warning | Документы | Работник сохранен, но статус проверки не удалось записать.\nсроки недоступны"_s}, 1,
         1},
        {"worker deleted meanwhile", u"5555555555"_s, false, true,
         {u"warning | Документы | Карточка работника не найдена."_s}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so the stored documents are removed to let document_rows
        // count this case alone. The trigger of the failing case is dropped as well, or later
        // saves would run into it.
        execute(u"DELETE FROM generated_documents"_s);
        execute(u"DROP TRIGGER IF EXISTS no_deadlines"_s);
        dialogs_seen.clear();
        qint64 employment = 0;
        // A new worker for each case, since the one before may have had his number filled in or
        // been deleted.
        const qint64 worker = add_worker_without_patent_number(&employment);
        DocumentsTab &t = make_tab();
        SettingsRepository().save_document_settings(DocumentSettings{false});
        select_template(kAppendix);
        pick(widget<QComboBox>(&t, "employment_combo"), employment);
        // The worker disappears while the readiness dialog is open, after the check has read him
        // and before his card is asked for. His employment is deleted first because it refers to
        // him.
        answer_precheck(u"open_employee"_s, [&](OfficialDocumentPrecheckDialog &) {
            if (c.delete_worker_first) {
                execute(u"DELETE FROM employment_records WHERE id = ?"_s, {employment});
                execute(u"DELETE FROM employees WHERE id = ?"_s, {worker});
            }
        });
        // The trigger is created as the card opens, so the earlier steps are not touched by it. It
        // makes storing the deadlines fail with a known text, which must then appear in the
        // warning while the worker himself stays saved.
        answer_employee_card(c.typed, [&](EmployeeDialog &) {
            if (c.persist_fails)
                execute(u"CREATE TRIGGER no_deadlines BEFORE INSERT ON deadlines "
                        u"BEGIN SELECT RAISE(ABORT, 'сроки недоступны'); END"_s);
        });

        t.generate_document();

        EXPECT_EQ(employee_cards(), c.cards);
        EXPECT_EQ(document_rows(), c.documents);
        QStringList shown = messages();
        // A generated document adds two boxes after those of the case: success and cut fields.
        // With one expected message there are three; the success box is taken from position 1, the
        // last one is dropped, and the first is left to compare.
        if (c.documents == 1) {
            ASSERT_EQ(shown.size(), c.messages.size() + 2) << shown.join(u"\n--\n").toStdString();
            EXPECT_TRUE(shown.takeAt(c.messages.size()).startsWith(u"info | Документы | Документ успешно создан:\n"_s));
            shown.removeLast(); // the cut fields
        }
        EXPECT_EQ(shown, c.messages) << shown.join(u"\n--\n").toStdString();
        if (!c.typed.isEmpty() && !c.delete_worker_first) {
            EXPECT_EQ(EmployeeRepository().get_by_id(worker)->value(u"patent_number"_s).toString(), c.typed)
                << "the worker is stored even when the checks are not";
        }
        if (c.delete_worker_first) {
            // The choices are drawn anew: the worker and his employment are gone from them.
            EXPECT_LT(widget<QComboBox>(&t, "employee_combo")->findData(QVariant::fromValue<qint64>(worker)), 0);
            EXPECT_LT(widget<QComboBox>(&t, "employment_combo")->findData(QVariant::fromValue<qint64>(employment)), 0);
        }
        // When the worker was deleted his card did not open, and its answer is still queued. Left
        // there, it would be given to the first dialog of a following case.
        dialog_answers.clear();
    }
}

// A save that fails must not cost the user his typing: the card reports the failure, stays open
// and can be saved again once the database is free.
TEST_F(DocumentsTabTest, AnEmployerCardWhoseSaveFailsStaysOpenWithWhatWasTyped) {
    const qint64 employment = add_employment(employee_id, {{u"employer_id"_s, other_employer_id},
                                                           {u"position"_s, u"Повар"_s},
                                                           {u"status"_s, u"активно"_s}});
    DocumentsTab &t = make_tab();
    SettingsRepository().save_document_settings(DocumentSettings{false});
    select_template(kAppendix);
    pick(widget<QComboBox>(&t, "employment_combo"), employment);
    answer_precheck(u"open_employer"_s);
    bool stayed_open = false;
    QString kept;
    // The answer is written out here because it has to press Save twice in the same card, first
    // while the database is locked and then after the lock is gone.
    dialog_answers.push_back([&](QDialog &dialog) {
        auto *card = qobject_cast<EmployerDialog *>(&dialog);
        ASSERT_NE(card, nullptr);
        card->line_edits.value(u"inn"_s)->setText(u"7707083893"_s);
        card->line_edits.value(u"ogrn_or_ogrnip"_s)->setText(u"1027700132195"_s);
        {
            // Another program holds the database while Save is pressed.
            DatabaseWriteLock lock;
            card->accept();
            // Read while the lock is still held, straight after the failed save. A card that had
            // closed would be hidden or have the result Accepted.
            stayed_open = card->isVisible() && card->result() != QDialog::Accepted;
            kept = card->line_edits.value(u"inn"_s)->text();
        }
        // The lock ended with the inner block, so this second save goes through with the values
        // typed before.
        card->accept();
    });

    t.generate_document();

    EXPECT_TRUE(stayed_open);
    EXPECT_EQ(kept, u"7707083893"_s);
    const QStringList shown = messages();
    ASSERT_FALSE(shown.isEmpty());
    // The failure's warning must be the first box, ahead of those that belong to the later
    // generation. One card in all shows that the second try used the same dialog and not a new
    // one.
    EXPECT_TRUE(shown.first().startsWith(u"warning | Документы | Не удалось сохранить работодателя.\n"_s))
        << shown.join(u'\n').toStdString();
    EXPECT_EQ(employer_cards(), 1);
    EXPECT_EQ(EmployerRepository().get_by_id(other_employer_id)->value(u"inn"_s).toString(), u"7707083893"_s);
    EXPECT_EQ(document_rows(), 1) << shown.join(u'\n').toStdString();
}

TEST_F(DocumentsTabTest, ReadinessLoopEditsTheEmployer) {
    // The location's firm lacks its INN and OGRN.
    const qint64 employment = add_employment(employee_id, {{u"employer_id"_s, other_employer_id},
                                                           {u"position"_s, u"Повар"_s},
                                                           {u"status"_s, u"активно"_s}});
    DocumentsTab &t = make_tab();
    SettingsRepository().save_document_settings(DocumentSettings{false});
    select_template(kAppendix);
    pick(widget<QComboBox>(&t, "employment_combo"), employment);
    // The gap is on the employer's side here, so it is the employer's button that has to be
    // enabled.
    answer_precheck(u"open_employer"_s, [](OfficialDocumentPrecheckDialog &d) {
        EXPECT_TRUE(d.open_employer_button->isEnabled());
    });
    dialog_answers.push_back([](QDialog &dialog) {
        auto *card = qobject_cast<EmployerDialog *>(&dialog);
        ASSERT_NE(card, nullptr);
        card->line_edits.value(u"inn"_s)->setText(u"7707083893"_s);
        card->line_edits.value(u"ogrn_or_ogrnip"_s)->setText(u"1027700132195"_s);
        card->accept();
    });

    t.generate_document();

    EXPECT_EQ(employer_cards(), 1);
    // No worker card may appear: the loop opens the card that was asked for and then checks again.
    EXPECT_EQ(employee_cards(), 0);
    EXPECT_EQ(EmployerRepository().get_by_id(other_employer_id)->value(u"inn"_s).toString(), u"7707083893"_s);
    EXPECT_EQ(document_rows(), 1) << messages().join(u'\n').toStdString();

    // Cancelled at the check: nothing more is generated.
    execute(u"UPDATE employers SET inn = NULL WHERE id = ?"_s, {other_employer_id});
    t.refresh_data();
    answer_precheck(u"cancel"_s);
    t.generate_document();
    EXPECT_EQ(document_rows(), 1);
    EXPECT_EQ(employer_cards(), 1);
}

TEST_F(DocumentsTabTest, SpreadsheetFormWithoutSpreadsheetProgram) {
    // SetUp writes no file for this form. An empty one is enough to make the source exist, so what
    // the tab reports is the missing program and not a missing file.
    QFile xls(official_source_of(kTermination));
    ASSERT_TRUE(xls.open(QIODevice::WriteOnly));
    xls.close();
    // Replaces SetUp's report of an available program. This has to happen before make_tab, because
    // the template rows carry the availability and its message.
    ExcelRuntimeService::reset_for_tests();
    ExcelRuntimeService::set_probe_for_tests(
            [] { return ExcelRuntimeReport::unavailable(SpreadsheetProbeFailure::Missing, u"soffice не найден"_s); });
    DocumentsTab &t = make_tab();
    auto *employment_combo = widget<QComboBox>(&t, "employment_combo");
    select_template(kTermination);
    pick(employment_combo, active_employment_id);
    const QString runtime_message = t.selected_template()->value(u"excel_runtime_status_message"_s).toString();
    ASSERT_FALSE(runtime_message.isEmpty());
    EXPECT_EQ(widget<QPlainTextEdit>(&t, "preview_edit")->toPlainText(), runtime_message);
    EXPECT_EQ(widget<QLabel>(&t, "runtime_label")->toolTip(), runtime_message);
    QString report_message;
    // Both card buttons must be disabled, as no data typed into a card can supply a missing
    // program. The answer still asks for the worker's card: the click has no effect, and the zero
    // cards counted below show that none was opened.
    answer_precheck(u"open_employee"_s, [&](OfficialDocumentPrecheckDialog &d) {
        EXPECT_FALSE(d.open_employee_button->isEnabled());
        EXPECT_FALSE(d.open_employer_button->isEnabled());
        report_message = d.message_edit->toPlainText();
    });

    t.generate_document();

    // The dialog's text is compared with the message the service builds for this form's name and
    // the present report, so the tab must pass it on without changes.
    EXPECT_EQ(report_message,
              ExcelRuntimeService::build_unavailable_message(get_template_definition(kTermination)->template_name,
                                                             ExcelRuntimeService().get_report()));
    EXPECT_EQ(employee_cards(), 0);
    EXPECT_EQ(document_rows(), 0);
    EXPECT_EQ(exported_files(), QStringList());
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(current_combo_id(employment_combo), active_employment_id);
}

// The refresh after the card fills the packet table again and ticks all its rows. The packet must
// still contain what was ticked when the button was pressed, so generate_packet needs its own copy
// of the codes from before the readiness loop.
TEST_F(DocumentsTabTest, PacketUsesTheTicksOfThePressAfterTheCardRefreshedTheTab) {
    qint64 employment = 0;
    add_worker_without_patent_number(&employment);
    DocumentsTab &t = make_tab();
    auto *packet_documents_table = widget<QTableWidget>(&t, "packet_documents_table");
    pick(widget<QComboBox>(&t, "employment_combo"), employment);
    // Makes sure that row 0 is the hire notification before it is unticked, so a changed order
    // fails here and not in the later checks.
    ASSERT_EQ(packet_documents_table->item(0, 2)->text(), kHireNotification);
    packet_documents_table->item(0, 0)->setCheckState(Qt::Unchecked);
    ASSERT_EQ(t.ticked_template_codes(), QStringList{kAppendix});
    answer_precheck(u"open_employee"_s);
    answer_employee_card(u"5555555555"_s);

    t.generate_packet();

    EXPECT_EQ(employee_cards(), 1);
    EXPECT_EQ(t.ticked_template_codes(), (QStringList{kHireNotification, kAppendix})) << "ticked again by the refresh";
    // The log shows the appendix alone, although by now both rows are ticked.
    EXPECT_EQ(forms->rendered, QStringList{kAppendix + u":Петров"_s});
    const QStringList files = exported_files();
    ASSERT_EQ(files.size(), 1);
    // The file's relative path holds the packet's folder and the file name; path() drops the name.
    // The message must quote that folder and not the exports root.
    const QString folder = QDir::toNativeSeparators(get_exports_root() + u'/' + QFileInfo(files.first()).path());
    EXPECT_EQ(messages(),
              (QStringList{u"info | Документы | Пакет документов успешно сформирован.\nПрофиль: Уведомление "
                           u"работодателя о приеме\nСоздано файлов: 1\nПапка: "_s + folder,
                           u"warning | Документы | Не поместилось в форму «Приложение к уведомлению»: Фамилия, "
                           u"Место работы."_s}));
    EXPECT_TRUE(opener->files.isEmpty()) << "a packet is not opened";
}

TEST_F(DocumentsTabTest, PacketGuards) {
    DocumentsTab &t = make_tab();
    auto *profile_combo = widget<QComboBox>(&t, "profile_combo");
    auto *packet_documents_table = widget<QTableWidget>(&t, "packet_documents_table");
    // Index 0 is the "no choice" entry. It must empty the description, the readiness and the
    // document table, so that nothing of the earlier profile can still be generated.
    profile_combo->setCurrentIndex(0);
    EXPECT_EQ(widget<QLabel>(&t, "profile_description_label")->text(), u"Выберите профиль пакета."_s);
    EXPECT_EQ(widget<QLabel>(&t, "packet_readiness_label")->text(), QString());
    EXPECT_EQ(packet_documents_table->rowCount(), 0);
    t.generate_packet();
    profile_combo->setCurrentIndex(1);
    for (int r = 0; r < packet_documents_table->rowCount(); ++r)
        packet_documents_table->item(r, 0)->setCheckState(Qt::Unchecked);
    t.generate_packet();
    // Each press is stopped by its own guard, first the missing profile and then the missing
    // ticks, with a plain information box. The guards come before the readiness check, so no
    // dialog is opened.
    EXPECT_EQ(messages(), (QStringList{u"info | Документы | Выберите профиль пакета документов."_s,
                                       u"info | Документы | Отметьте хотя бы один документ в составе пакета."_s}));
    EXPECT_TRUE(dialogs_seen.isEmpty());
}

// Collects one box from each of four failing presses and compares them at the end. A known refusal
// shows its text alone; another failure gets a general first line with the cause below it.
TEST_F(DocumentsTabTest, InvalidArgumentAndGenerationErrorsShowTheirOwnTextOthersAFirstLine) {
    without_shipped_forms();
    DocumentsTab &t = make_tab();
    auto *employment_combo = widget<QComboBox>(&t, "employment_combo");
    // Without a selected row the panel is empty and generation has nothing to work on, which is
    // the first of the four presses.
    widget<QTableWidget>(&t, "templates_table")->clearSelection();
    EXPECT_EQ(widget<QLabel>(&t, "template_code_label")->text(), QString());
    EXPECT_EQ(widget<QPlainTextEdit>(&t, "preview_edit")->toPlainText(), u"Выберите шаблон, чтобы посмотреть контекст."_s);
    t.generate_document();

    // No worker for an ordinary template: the invalid-argument text as it is.
    select_template(kSummary);
    t.generate_document();

    // The official form's file is deleted after the list was filled.
    pick(employment_combo, active_employment_id);
    select_template(kAppendix);
    // Confirms that the tab has resolved the form to the file removed next. Otherwise the removal
    // might leave the template in use untouched.
    ASSERT_EQ(t.selected_template()->value(u"active_template_path"_s).toString(), official_source_of(kAppendix));
    ASSERT_TRUE(QFile::remove(official_source_of(kAppendix)));
    t.generate_document();

    // A failure that is no generation error: the history row cannot be written.
    select_template(kSummary);
    // The trigger lets the press get as far as storing the history row and fails there. A file
    // already written by then must be taken away again, which the empty exports folder below
    // proves.
    execute(u"CREATE TRIGGER no_history BEFORE INSERT ON generated_documents "
            u"BEGIN SELECT RAISE(ABORT, 'история недоступна'); END"_s);
    t.generate_document();

    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0], u"info | Документы | Выберите шаблон для генерации документа."_s);
    EXPECT_EQ(shown[1], u"warning | Документы | "_s + kChooseWorker);
    EXPECT_EQ(shown[2], u"warning | Документы | Файл официального источника не найден:\n"_s + official_source_of(kAppendix));
    EXPECT_TRUE(shown[3].startsWith(u"warning | Документы | Не удалось сгенерировать документ.\n"_s)) << shown[3].toStdString();
    EXPECT_TRUE(shown[3].contains(u"история недоступна"_s));
    EXPECT_EQ(exported_files(), QStringList()) << "no partial file";
    EXPECT_EQ(current_combo_id(employment_combo), active_employment_id);
    EXPECT_EQ(t.selected_template()->value(u"template_code"_s).toString(), kSummary);
}

TEST_F(DocumentsTabTest, MissingTemplateFileInTheListPanelAndPreview) {
    without_shipped_forms();
    // Removed before the tab is built, so its first listing already meets the missing file.
    // Shipped copies are hidden above, as one of them would fill the gap.
    ASSERT_TRUE(QFile::remove(official_source_of(kAppendix)));
    DocumentsTab &t = make_tab();
    select_template(kAppendix);
    pick(widget<QComboBox>(&t, "employment_combo"), active_employment_id);
    const int row = row_of(kAppendix);
    // The same missing file is worded differently in three places: the table cell, the panel and
    // the preview. The preview alone names the full path, which tells the user where the file
    // belongs.
    EXPECT_EQ(widget<QTableWidget>(&t, "templates_table")->item(row, 5)->text(), u"Файл шаблона не найден"_s);
    EXPECT_EQ(widget<QLabel>(&t, "active_path_label")->text(), u"Файл не найден"_s);
    EXPECT_EQ(widget<QLabel>(&t, "resolution_source_label")->text(), u"Не найден"_s);
    EXPECT_EQ(widget<QPlainTextEdit>(&t, "preview_edit")->toPlainText(), u"Файл официального источника не найден:\n"_s + official_source_of(kAppendix));
}

TEST_F(DocumentsTabTest, ExportFolderThatCannotBeWritten) {
    DocumentsTab &t = make_tab();
    auto *employment_combo = widget<QComboBox>(&t, "employment_combo");
    SettingsRepository().save_document_settings(DocumentSettings{false});
    select_template(kSummary);
    pick(employment_combo, active_employment_id);
    ASSERT_TRUE(QDir(get_exports_root()).removeRecursively());
    widget<QTableWidget>(&t, "packet_documents_table")->item(0, 0)->setCheckState(Qt::Unchecked); // the appendix alone is ready
    // A plain file with the folder's name takes its place, so the folder cannot be created again
    // and writing below it fails whatever rights the user has.
    QFile blocker(get_exports_root());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    t.generate_document();
    t.generate_packet();

    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 2) << shown.join(u"\n--\n").toStdString();
    EXPECT_TRUE(shown[0].startsWith(u"warning | Документы | Не удалось сгенерировать документ.\n"_s))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(get_exports_root())) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].startsWith(u"warning | Документы | Не удалось сформировать пакет документов.\n"_s))
        << shown[1].toStdString();
    EXPECT_TRUE(shown[1].contains(get_exports_root())) << shown[1].toStdString();
    EXPECT_EQ(document_rows(), 0);
    // The blocking file must still be there: a failed generation may not remove or replace what
    // stands at that path. No history row is stored either.
    EXPECT_TRUE(QFileInfo(get_exports_root()).isFile());
    EXPECT_EQ(current_combo_id(employment_combo), active_employment_id);
    EXPECT_EQ(t.selected_template()->value(u"template_code"_s).toString(), kSummary);
}

// Covers the three ways a finished document is handed over. The setting picks the wording of the
// success text, and the opener's answer decides whether a warning follows it.
TEST_F(DocumentsTabTest, SuccessMessageAndAutomaticOpeningBySetting) {
    struct Case {
        const char *name;
        bool auto_open;
        bool opener_answer;
        bool with_path_after_colon;
        bool opening_warning;
        int file_opens;
        int url_opens;
    };
    const Case cases[] = {
        {"auto open, opened", true, true, false, false, 1, 0},
        {"auto open, nothing opens it", true, false, false, true, 1, 1},
        {"no auto open", false, true, true, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the exports of the case before, since only_export gives a path for exactly one
        // file. The opener's lists are emptied for the same reason, as their sizes are compared
        // below.
        QDir(get_exports_root()).removeRecursively();
        opener->files.clear();
        opener->urls.clear();
        opener->answer = c.opener_answer;
        SettingsRepository().save_document_settings(DocumentSettings{c.auto_open});
        DocumentsTab &t = make_tab();
        select_template(kSummary);
        pick(widget<QComboBox>(&t, "employment_combo"), active_employment_id);

        t.generate_document();

        const QString path = only_export();
        ASSERT_FALSE(path.isEmpty()) << messages().join(u'\n').toStdString();
        QStringList expected{c.with_path_after_colon
                                 ? u"info | Документы | Документ успешно создан:\n"_s + path
                                 : u"info | Документы | Документ успешно создан.\nПосле закрытия окна он будет "
                                   u"открыт автоматически.\n\n"_s + path};
        if (c.opening_warning)
            expected << u"warning | Документы | Документ создан, но не удалось открыть его автоматически.\n"_s + path;
        EXPECT_EQ(messages(), expected);
        EXPECT_EQ(opener->files.size(), c.file_opens);
        EXPECT_EQ(opener->urls.size(), c.url_opens);
        if (c.url_opens) {
            // The fallback URL must point at the same file. It is built from the path with forward
            // slashes, so the comparison does not depend on the platform.
            EXPECT_EQ(opener->urls.first(), QUrl::fromLocalFile(QDir::fromNativeSeparators(path)));
        }
    }
}

TEST_F(DocumentsTabTest, PacketReadinessAndFolderPreview) {
    DocumentsTab &t = make_tab();
    auto *packet_readiness_label = widget<QLabel>(&t, "packet_readiness_label");
    auto *export_folder_label = widget<QLabel>(&t, "export_folder_label");
    auto *profile_combo = widget<QComboBox>(&t, "profile_combo");
    // Nothing chosen: the hire notification packet needs data, in red, the list in the tool tip.
    EXPECT_EQ(packet_readiness_label->text(), u"Нужны данные: Не хватает обязательных данных для официальной формы"_s);
    EXPECT_EQ(packet_readiness_label->styleSheet(), u"color: #c62828; font-weight: 600;"_s);
    EXPECT_FALSE(packet_readiness_label->toolTip().isEmpty());
    EXPECT_EQ(export_folder_label->text(),
              QDir::toNativeSeparators(get_exports_root() +
                                       u"/Пакет документов - Без работника - Без работодателя - 2024-03-07 10-00"_s));

    pick(widget<QComboBox>(&t, "employment_combo"), active_employment_id);
    EXPECT_EQ(export_folder_label->text(),
              QDir::toNativeSeparators(get_exports_root() + u"/Пакет документов - Иванов Иван Иванович - "_s +
                                       widget<QComboBox>(&t, "employer_combo")->currentText().trimmed() + u" - 2024-03-07 10-00"_s));
    const QString with_employment = packet_readiness_label->text();
    // Asserts no more than that the first text is gone: with the employment chosen the readiness
    // must have been worked out again.
    EXPECT_NE(with_employment, u"Нужны данные: Не хватает обязательных данных для официальной формы"_s);

    // Unticking the hire notification asks again: the appendix alone is ready for this worker.
    widget<QTableWidget>(&t, "packet_documents_table")->item(0, 0)->setCheckState(Qt::Unchecked);
    // A changed tick must start the check anew, as the readiness depends on the ticked documents
    // and not on the profile alone. The colour has to follow the new result too.
    EXPECT_TRUE(packet_readiness_label->text().startsWith(u"Готово"_s)) << packet_readiness_label->text().toStdString();
    EXPECT_EQ(packet_readiness_label->styleSheet(), u"color: #2e7d32; font-weight: 600;"_s);

    // A profile without a check: the report's dash and text, uncoloured.
    profile_combo->setCurrentIndex(profile_combo->findData(u"postal_packet"_s));
    // Switching from a coloured result to one without a check must also clear the old colour and
    // the old tool tip, or the label would still look like the state before.
    EXPECT_EQ(packet_readiness_label->text(), u"—: Проверка не требуется"_s);
    EXPECT_EQ(packet_readiness_label->styleSheet(), QString());
    EXPECT_EQ(packet_readiness_label->toolTip(), QString());
    EXPECT_EQ(t.ticked_template_codes().size(), 3);

    // The profile survives a refresh.
    t.refresh_data();
    EXPECT_EQ(profile_combo->currentData().toString(), u"postal_packet"_s);
}

TEST_F(DocumentsTabTest, FolderButtonsAndTheCatalogue) {
    DocumentsTab &t = make_tab();
    // Takes the custom templates folder away after the tab is built, so the button itself has to
    // create it before opening; a desktop opener cannot show a folder that does not exist.
    QDir(get_custom_templates_root()).removeRecursively();
    widget<QPushButton>(&t, "open_templates_folder_button")->click();
    widget<QPushButton>(&t, "open_custom_templates_folder_button")->click();
    widget<QPushButton>(&t, "open_exports_folder_button")->click();
    EXPECT_EQ(opener->folders, (QStringList{get_templates_root(), get_custom_templates_root(), get_exports_root()}));
    EXPECT_TRUE(QFileInfo(get_custom_templates_root()).isDir()) << "the storage is made ready first";

    // The catalogue gets the preview's context, or none when it cannot be built.
    QStringList full_names;
    // Answers the catalogue dialog by noting the example shown for the worker's full name, then
    // closes it. It serves two openings and adds one entry for each, so full_names keeps them in
    // order.
    const auto read_catalogue = [&](QDialog &dialog) {
        auto *catalogue = qobject_cast<PlaceholderCatalogDialog *>(&dialog);
        ASSERT_NE(catalogue, nullptr);
        for (const PlaceholderRow &row : catalogue->rows())
            if (row.key == u"employee_full_name"_s)
                full_names << row.example_value;
        dialog.reject();
    };
    select_template(kSummary);
    // The first opening has no worker, so the context is refused. The catalogue must open all the
    // same with an empty example, and the refusal may not appear as a message box.
    dialog_answers.push_back(read_catalogue);
    widget<QPushButton>(&t, "placeholder_catalog_button")->click();
    pick(widget<QComboBox>(&t, "employment_combo"), active_employment_id);
    dialog_answers.push_back(read_catalogue);
    // The second opening calls the method directly where the first pressed the button, so both
    // ways in are covered. By now the employment supplies a worker and the example shows his name.
    t.open_placeholder_catalog();
    EXPECT_EQ(full_names, (QStringList{QString(), u"Иванов Иван Иванович"_s}));
    EXPECT_EQ(messages(), QStringList());
}

} // namespace
