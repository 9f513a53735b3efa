/*
 * Runs the generated documents history widget against a sandbox database and file tree. Records
 * are written through the repository, the widget turns those of one employee or employer into
 * rows, and its buttons resolve the stored path under the working folder before handing it to the
 * desktop. A recording opener takes the place of the real desktop, and message boxes are answered
 * in code and kept in a list, so the tests read both to see what happened. Opener and message box
 * responder are global, so the fixture sets them before a test and replaces them afterwards.
 */
#include "ui/widgets/generated_documents_history_widget.h"

#include "database/connection.h"
#include "database/init_db.h"
#include "platform/recording_desktop_opener.h"
#include "repositories/generated_document_repository.h"
#include "services/storage_paths.h"
#include "support/test_env.h"
#include "ui/message_box.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

// Order matters here: the sandbox comes up before the database is initialised and goes down last,
// after the global hooks have been replaced.
class GeneratedDocumentsHistoryWidgetTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        initialize_database();
        // The fixture shares ownership of the opener, so a test can change its answer midway and
        // read the recorded paths after the widget has used it.
        opener = std::make_shared<RecordingDesktopOpener>();
        set_desktop_opener_for_tests(opener);
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
    }
    void TearDown() override {
        MessageBox::reset_for_tests();
        // Leaves an opener that answers no in place of the test's own, so the next request to open
        // something does not land in this test's records.
        auto refusing = std::make_shared<RecordingDesktopOpener>();
        refusing->answer = false;
        set_desktop_opener_for_tests(refusing);
        SandboxTest::TearDown();
    }

    // The returned number serves as the id of the new row: add_employee and add_employer pass it
    // on, and the tests use it as entity id.
    static qint64 exec(const QString &sql, const QVariantList &params = {}) {
        SqliteConnection db = get_connection();
        return db.execute(sql, params);
    }
    static qint64 add_employee() { return exec(QStringLiteral("INSERT INTO employees (last_name) VALUES ('Иванов')")); }
    static qint64 add_employer() {
        return exec(QStringLiteral("INSERT INTO employers (short_name) VALUES ('ООО Ромашка')"));
    }

    // The callers here fill either the employee or the employer and pass an invalid QVariant for
    // the other, which decides whose history the document belongs to. The optional document type
    // matters just where a test checks the artifact column.
    static qint64 add_document(const QVariant &employee_id, const QVariant &employer_id, const QString &generated_at,
                               const QVariant &template_version, const QString &file_path,
                               const QString &document_type = QStringLiteral("Документ")) {
        return GeneratedDocumentRepository().create({{"document_type", document_type},
                                                     {"employee_id", employee_id},
                                                     {"employer_id", employer_id},
                                                     {"employment_record_id", QVariant()},
                                                     {"generated_at", generated_at},
                                                     {"template_version", template_version},
                                                     {"file_path", file_path},
                                                     {"status", QStringLiteral("generated")}});
    }

    static QString cell(const GeneratedDocumentsHistoryWidget &w, int row, int column) {
        const QTableWidgetItem *item = w.table()->item(row, column);
        // Keeps a missing item apart from an item with empty text. The row without a template
        // version expects an empty string in column 2, so a cell that was never created would fail
        // there.
        return item ? item->text() : QStringLiteral("<none>");
    }
    static QPushButton *button(const GeneratedDocumentsHistoryWidget &w, int row, int column) {
        // Column 4 holds the button for the file and column 5 the one for its folder. The result
        // is null when the cell has no push button, so the row test asserts it before reading the
        // text.
        return qobject_cast<QPushButton *>(w.table()->cellWidget(row, column));
    }
    static void write_file(const QString &path) {
        // QFile creates the file but not its folders, so the path has to be made first. The
        // content is of no interest, just that the file exists.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // A failed ASSERT leaves this helper but not the calling test, which goes on without the
        // file and then fails at its own checks.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }

    std::shared_ptr<RecordingDesktopOpener> opener;
};

// Having no entity and having entity id 0 count as the same state: no rows, and the hint that the
// history appears after saving. Going back to 0 must also clear the row that was already drawn.
TEST_F(GeneratedDocumentsHistoryWidgetTest, UnsavedRecordThenRowsAfterSetEntityId) {
    const qint64 employee = add_employee();
    add_document(employee, QVariant(), QStringLiteral("2024-03-05T09:07:00"), QStringLiteral("employee_card"),
                 QStringLiteral("exports/card.docx"));

    GeneratedDocumentsHistoryWidget widget(QStringLiteral("employee"));
    EXPECT_EQ(widget.info_label()->text(), QStringLiteral("История появится после сохранения записи."));
    EXPECT_EQ(widget.table()->rowCount(), 0);
    EXPECT_EQ(widget.table()->columnCount(), 6);

    widget.set_entity_id(employee);
    EXPECT_EQ(widget.table()->rowCount(), 1);
    EXPECT_EQ(widget.info_label()->text(),
              QStringLiteral("Документы, сгенерированные по выбранному работнику. Показано записей: 1"));

    widget.set_entity_id(0);
    EXPECT_EQ(widget.table()->rowCount(), 0);
    EXPECT_EQ(widget.info_label()->text(), QStringLiteral("История появится после сохранения записи."));
}

// Four documents belong to the employer under test and a fifth to another one, so a count of 4
// also proves the filter. The fourth has a date that cannot be parsed: it is shown as stored and
// still comes first, having been added last.
TEST_F(GeneratedDocumentsHistoryWidgetTest, RowsShowDateArtifactTemplateAndFile) {
    const qint64 employer = add_employer();
    const qint64 other_employer = add_employer();
    add_document(QVariant(), employer, QStringLiteral("2024-03-05T09:07:00"), QStringLiteral("no_such_template"),
                 QStringLiteral("exports/Договор.docx"));
    // Stored with the default type "Документ", yet its artifact is expected to read "Внутренняя
    // сводка", so that label has to come from the template version and not from the stored type.
    add_document(QVariant(), employer, QStringLiteral("2024-03-06T10:00:00"),
                 QStringLiteral("employee_migration_control_summary"), QStringLiteral("exports/summary.docx"));
    // The manifest name is in capitals here, so recognising a packet's manifest must not depend on
    // case. The row then shows the folder, "Пакет Иванов", in place of the file name.
    add_document(QVariant(), employer, QStringLiteral("2024-03-07T11:30:00"),
                 QStringLiteral("employee_migration_control_packet"),
                 QStringLiteral("exports/Пакет Иванов/MANIFEST.TXT"), QStringLiteral("Внутренний пакет"));
    add_document(QVariant(), employer, QStringLiteral("вчера"), QVariant(), QStringLiteral("report.xlsx"));
    add_document(QVariant(), other_employer, QStringLiteral("2024-03-08T10:00:00"), QVariant(),
                 QStringLiteral("exports/foreign.docx"));

    // The heading carries outer spaces and its own full stop. The label must come out as "История.
    // Показано записей: 4", trimmed and with a single full stop before the count.
    GeneratedDocumentsHistoryWidget widget(QStringLiteral("employer"), employer, QStringLiteral("  История.  "));
    EXPECT_EQ(widget.info_label()->text(), QStringLiteral("История. Показано записей: 4"));
    ASSERT_EQ(widget.table()->rowCount(), 4);

    struct Row {
        QString date, artifact, template_text, file;
        QString colour; // empty: the table's own colour
    };
    // The repository's newest-first order (by id: the text date is not a date).
    const Row expected[] = {
        {QStringLiteral("вчера"), QStringLiteral("Документ"), QString(), QStringLiteral("report.xlsx"), QString()},
        {QStringLiteral("07.03.2024 11:30"), QStringLiteral("Внутренний пакет"),
         QStringLiteral("Пакет миграционного контроля сотрудника"), QStringLiteral("Пакет Иванов"),
         QStringLiteral("#c2410c")},
        {QStringLiteral("06.03.2024 10:00"), QStringLiteral("Внутренняя сводка"),
         QStringLiteral("Сводка миграционного контроля сотрудника"), QStringLiteral("summary.docx"),
         QStringLiteral("#0369a1")},
        {QStringLiteral("05.03.2024 09:07"), QStringLiteral("Документ"), QStringLiteral("no_such_template"),
         QStringLiteral("Договор.docx"), QString()},
    };
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const Row &e = expected[row];
        EXPECT_EQ(cell(widget, row, 0), e.date);
        EXPECT_EQ(cell(widget, row, 1), e.artifact);
        EXPECT_EQ(cell(widget, row, 2), e.template_text);
        EXPECT_EQ(cell(widget, row, 3), e.file);
        // An item without a colour of its own returns an invalid QVariant for this role, and the
        // view then paints it in the table's usual colour.
        const QVariant colour = widget.table()->item(row, 1)->data(Qt::ForegroundRole);
        if (e.colour.isEmpty())
            EXPECT_FALSE(colour.isValid());
        else
            EXPECT_EQ(colour.value<QBrush>().color(), QColor(e.colour));
        ASSERT_TRUE(button(widget, row, 4));
        EXPECT_EQ(button(widget, row, 4)->text(), QStringLiteral("Открыть"));
        ASSERT_TRUE(button(widget, row, 5));
        EXPECT_EQ(button(widget, row, 5)->text(), QStringLiteral("Открыть папку"));
        EXPECT_FALSE(widget.table()->item(row, 0)->flags() & Qt::ItemIsEditable);
    }
}

TEST_F(GeneratedDocumentsHistoryWidgetTest, PacketFileNameFallbacks) {
    struct Case {
        const char *name;
        QString path;
        QString shown;
    };
    // The folder name stands in for the file name when a packet's manifest lies in a folder:
    // "exports/Пакет/manifest.txt" gives "Пакет". A manifest with no folder and other files of the
    // packet keep their own name, and an empty path falls back to the general word.
    const Case cases[] = {
        {"packet folder", QStringLiteral("exports/Пакет/manifest.txt"), QStringLiteral("Пакет")},
        {"manifest without a folder", QStringLiteral("manifest.txt"), QStringLiteral("manifest.txt")},
        {"other file of a packet", QStringLiteral("exports/Пакет/readme.txt"), QStringLiteral("readme.txt")},
        {"no file name", QString(), QStringLiteral("Пакет")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap packet{{"template_version", QStringLiteral("employee_migration_control_packet")},
                                 {"file_path", c.path}};
        EXPECT_EQ(GeneratedDocumentsHistoryWidget::display_file_name(packet), c.shown);
    }
    // Without the packet's template version the same manifest name is an ordinary file, so its
    // folder is not shown.
    EXPECT_EQ(GeneratedDocumentsHistoryWidget::display_file_name({{"file_path", QStringLiteral("a/manifest.txt")}}),
              QStringLiteral("manifest.txt"));
}

// The record holds a relative path while the opener must receive absolute ones, which shows that
// the widget joins it to the working folder. The file exists, so both clicks go through without a
// message.
TEST_F(GeneratedDocumentsHistoryWidgetTest, OpenPacketOpensManifestAndFolder) {
    const qint64 employee = add_employee();
    const QString manifest = working_root() + QStringLiteral("/exports/Пакет/manifest.txt");
    write_file(manifest);
    add_document(employee, QVariant(), QStringLiteral("2024-03-07T11:30:00"),
                 QStringLiteral("employee_migration_control_packet"), QStringLiteral("exports/Пакет/manifest.txt"));

    GeneratedDocumentsHistoryWidget widget(QStringLiteral("employee"), employee);
    ASSERT_EQ(widget.table()->rowCount(), 1);
    button(widget, 0, 4)->click();
    button(widget, 0, 5)->click();
    EXPECT_EQ(opener->files, QStringList{manifest});
    EXPECT_EQ(opener->folders, QStringList{working_root() + QStringLiteral("/exports/Пакет")});
    EXPECT_TRUE(MessageBox::shown_for_tests().isEmpty());
}

TEST_F(GeneratedDocumentsHistoryWidgetTest, MissingFilesAndFailedOpens) {
    const qint64 employee = add_employee();
    // The employee has no documents, so the table stays empty. The open methods are called
    // directly with maps that hold just the keys they need.
    GeneratedDocumentsHistoryWidget widget(QStringLiteral("employee"), employee);
    const QString exports = working_root() + QStringLiteral("/exports");
    const QVariantMap deleted{{"file_path", QStringLiteral("exports/gone/doc.docx")}};
    const QVariantMap packet{{"template_version", QStringLiteral("employee_migration_control_packet")},
                             {"file_path", QStringLiteral("exports/gone/manifest.txt")}};

    // Nothing there, not even the exports folder.
    widget.open_file(deleted);
    widget.open_file(packet);
    widget.open_folder(deleted);
    ASSERT_EQ(MessageBox::shown_for_tests().size(), 3);
    EXPECT_EQ(MessageBox::shown_for_tests().at(0).title, QStringLiteral("Документы"));
    EXPECT_EQ(MessageBox::shown_for_tests().at(0).text,
              QStringLiteral("Файл не найден:\n") + exports + QStringLiteral("/gone/doc.docx"));
    EXPECT_EQ(MessageBox::shown_for_tests().at(1).text,
              QStringLiteral("Точка входа пакета не найдена:\n") + exports + QStringLiteral("/gone/manifest.txt"));
    // The message names the exports folder rather than "exports/gone": the lost folder was given
    // up for its fallback, and that did not exist either.
    EXPECT_EQ(MessageBox::shown_for_tests().at(2).text, QStringLiteral("Папка не найдена:\n") + exports);
    EXPECT_EQ(opener->calls(), 0);

    // The folder that held the file is gone: the exports folder instead.
    QDir().mkpath(exports);
    widget.open_folder(deleted);
    EXPECT_EQ(opener->folders, QStringList{exports});

    // The folder is still there.
    QDir().mkpath(exports + QStringLiteral("/gone"));
    widget.open_folder(deleted);
    EXPECT_EQ(opener->folders.last(), exports + QStringLiteral("/gone"));

    // The desktop refuses: one warning per kind.
    MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
    opener->answer = false;
    write_file(exports + QStringLiteral("/gone/doc.docx"));
    widget.open_file(deleted);
    // The stored path names a folder here, so open_file passes it to the folder opener and the
    // refusal speaks of a folder.
    widget.open_file({{"file_path", QStringLiteral("exports/gone")}});
    // Two and not five: setting the responder again began a new list, so the three earlier
    // messages are no longer counted.
    ASSERT_EQ(MessageBox::shown_for_tests().size(), 2);
    EXPECT_EQ(MessageBox::shown_for_tests().at(0).text, QStringLiteral("Не удалось открыть файл."));
    EXPECT_EQ(MessageBox::shown_for_tests().at(1).text, QStringLiteral("Не удалось открыть папку."));
    // A refused request is recorded all the same, so the paths can be checked even though nothing
    // was opened.
    EXPECT_EQ(opener->files.last(), exports + QStringLiteral("/gone/doc.docx"));
    EXPECT_EQ(opener->folders.last(), exports + QStringLiteral("/gone"));
}

TEST_F(GeneratedDocumentsHistoryWidgetTest, RelativePathsFollowTheCurrentWorkingFolder) {
    const QString absolute = sandbox() + QStringLiteral("/elsewhere/doc.docx");
    EXPECT_EQ(GeneratedDocumentsHistoryWidget::resolve_stored_path(absolute), absolute);
    EXPECT_EQ(GeneratedDocumentsHistoryWidget::resolve_stored_path(QStringLiteral("exports/doc.docx")),
              working_root() + QStringLiteral("/exports/doc.docx"));
    // Moves the working folder between two calls. The second result must follow it, so the root
    // may not be remembered from the first call.
    set_env("STAVLEN_HOME", sandbox() + QStringLiteral("/other"));
    EXPECT_EQ(GeneratedDocumentsHistoryWidget::resolve_stored_path(QStringLiteral("exports/doc.docx")),
              sandbox() + QStringLiteral("/other/exports/doc.docx"));
}

TEST_F(GeneratedDocumentsHistoryWidgetTest, PathsThatClimbOutOfTheWorkingFolderAreNeverOpened) {
    const qint64 employee = add_employee();
    // The file really exists, so a refusal cannot be put down to a missing file. From the working
    // folder the stored path goes into "exports", climbs two levels and ends in "private" beside
    // the working folder.
    write_file(sandbox() + QStringLiteral("/private/doc.docx"));
    add_document(employee, QVariant(), QStringLiteral("2024-03-05T09:07:00"), QStringLiteral("employee_card"),
                 QStringLiteral("exports/../../private/doc.docx"));
    GeneratedDocumentsHistoryWidget widget(QStringLiteral("employee"), employee);
    ASSERT_EQ(widget.table()->rowCount(), 1);

    button(widget, 0, 4)->click();
    button(widget, 0, 5)->click();

    // The warning shows the path with its ".." steps already worked out, so the user sees where
    // the file really lies. Both buttons must give this same text.
    const QString warning = QStringLiteral("Файл находится за пределами рабочего каталога данных и не будет открыт:\n") +
                            QDir::toNativeSeparators(sandbox() + QStringLiteral("/private/doc.docx"));
    ASSERT_EQ(MessageBox::shown_for_tests().size(), 2);
    for (const MessageBox::Shown &shown : MessageBox::shown_for_tests()) {
        EXPECT_EQ(shown.kind, MessageBox::Kind::Warning);
        EXPECT_EQ(shown.title, QStringLiteral("Документы"));
        EXPECT_EQ(shown.text, warning);
    }
    EXPECT_TRUE(opener->files.isEmpty());
    EXPECT_TRUE(opener->folders.isEmpty());
}

} // namespace
