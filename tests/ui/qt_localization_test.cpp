/*
 * Checks the Russian texts that the program gives to Qt's own widgets: context menus, standard
 * dialog buttons and the columns of the file dialog. Menus are tested twice, first by translating
 * a menu directly and then through an application-wide event filter and a simulated right click.
 * The catalogue tests check which folders are searched and in what order. Translators and filters
 * act on the whole application, so the fixtures take them off again after each test. The file
 * dialog fills its list asynchronously, and those tests pump events until the row they need
 * appears.
 */
#include "ui/qt_localization.h"

#include "ui/message_box.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

TEST(ContextMenuTranslation, ReplacesTheLabelAndKeepsTheShortcut) {
    struct Case {
        QString text;
        QString expected;
    };
    // The rows fix the matching rules. An ampersand, letter case, stray whitespace and a trailing
    // ellipsis do not prevent a match, and the part after the tab is carried over: "Cu&t\tCtrl+X"
    // gives "Вырезать\tCtrl+X". A label without an entry keeps its ampersand too.
    const Case cases[] = {
        {QStringLiteral("&Undo\tCtrl+Z"), QStringLiteral("Отменить\tCtrl+Z")},
        {QStringLiteral("&Redo\tCtrl+Shift+Z"), QStringLiteral("Повторить\tCtrl+Shift+Z")},
        {QStringLiteral("Cu&t\tCtrl+X"), QStringLiteral("Вырезать\tCtrl+X")},
        {QStringLiteral("&Copy\tCtrl+C"), QStringLiteral("Копировать\tCtrl+C")},
        {QStringLiteral("&Paste\tCtrl+V"), QStringLiteral("Вставить\tCtrl+V")},
        {QStringLiteral("Delete"), QStringLiteral("Удалить")},
        {QStringLiteral("Clear"), QStringLiteral("Очистить")},
        {QStringLiteral("Select All\tCtrl+A"), QStringLiteral("Выделить всё\tCtrl+A")},
        {QStringLiteral("  SELECT \n All\u2026 "), QStringLiteral("Выделить всё")},
        {QStringLiteral("&Copy"), QStringLiteral("Копировать")},
        // Entries that are not in the table keep their text.
        {QStringLiteral("Copy &Link Location"), QStringLiteral("Copy &Link Location")},
        {QStringLiteral("&Step up"), QStringLiteral("&Step up")},
        {QStringLiteral("&Копировать\tCtrl+C"), QStringLiteral("&Копировать\tCtrl+C")},
        {QString(), QString()},
    };
    QMenu menu;
    // The same entries go into a submenu, to show that translation descends into nested menus. The
    // submenu's own entry becomes the first action of the top menu.
    QMenu *sub = menu.addMenu(QStringLiteral("More"));
    for (const Case &c : cases) {
        menu.addAction(c.text);
        sub->addAction(c.text);
    }
    translate_menu(&menu);
    const QList<QAction *> top = menu.actions();
    const QList<QAction *> inner = sub->actions();
    // The 14 cases plus the submenu entry make 15 actions. The test must stop on a different
    // count, because the loop below indexes both lists by case number.
    ASSERT_EQ(top.size(), int(std::size(cases)) + 1);
    EXPECT_EQ(top[0]->text(), QStringLiteral("More"));
    // Case i sits at i + 1 in the top menu, behind the submenu entry, but at i inside the submenu.
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].text.toStdString());
        EXPECT_EQ(top[i + 1]->text(), cases[i].expected);
        EXPECT_EQ(inner[i]->text(), cases[i].expected);
    }
}

// Installs the filter for one test, and a right click helper that reads the menu shown.
class ContextMenuFilterTest : public ::testing::Test {
protected:
    // A filter on the application sees events before the widget they are meant for, so the fields
    // under test need no setup of their own.
    void SetUp() override { qApp->installEventFilter(&filter); }
    void TearDown() override { qApp->removeEventFilter(&filter); }

    // Right-clicks the child inside the window and returns the texts of the popup that
    // opens (empty when none does); the popup is closed again.
    QStringList texts_of_menu_on_right_click(QWidget &window, QWidget *child) {
        window.show();
        // The click goes to the native window handle, so the window has to be on screen first.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QStringList texts;
        bool done = false;
        // Looks for a popup every 10 ms and gives up after the first look and 30 retries, roughly
        // 0.3 seconds. Both endings must set done, since the loop at the bottom waits for it.
        std::function<void(int)> poll = [&](int tries) {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *a : menu->actions())
                    if (!a->isSeparator())
                        texts.append(a->text());
                menu->close();
                done = true;
            } else if (tries > 0) {
                QTimer::singleShot(10, [&poll, tries] { poll(tries - 1); });
            } else {
                done = true;
            }
        };
        // Scheduled before the click because a menu may run its own nested event loop, and the
        // click would then return only after the popup has closed. A timer still fires inside such
        // a loop, so the poll can read the menu and close it.
        QTimer::singleShot(10, [&poll] { poll(30); });
        const QPoint at = child->mapTo(&window, child->rect().center());
        // A click on the window handle takes the route of real input, on which Qt derives a
        // context menu request from the right button. The QTest overload for widgets would deliver
        // the mouse events alone. This is why the child's centre is mapped to window coordinates.
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, at);
        QDeadlineTimer deadline(3000);
        while (!done && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return texts;
    }

    RussianContextMenuEventFilter filter;
};

TEST_F(ContextMenuFilterTest, LineEditMenuIsRussianWithShortcuts) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(QStringLiteral("текст"), &window);
    layout->addWidget(edit);
    const QStringList texts = texts_of_menu_on_right_click(window, edit);
    // Only the presence of these entries is required, so other entries in the menu do not matter.
    for (const QString &expected : {QStringLiteral("Отменить\tCtrl+Z"), QStringLiteral("Вырезать\tCtrl+X"),
                                    QStringLiteral("Копировать\tCtrl+C"), QStringLiteral("Вставить\tCtrl+V"),
                                    QStringLiteral("Удалить"), QStringLiteral("Выделить всё\tCtrl+A")})
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString() << " in " << texts.join('|').toStdString();
}

TEST_F(ContextMenuFilterTest, PlainTextAndSpinBoxMenusAreRussian) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *plain = new QPlainTextEdit(QStringLiteral("текст"), &window);
    auto *spin = new QSpinBox(&window);
    layout->addWidget(plain);
    layout->addWidget(spin);
    window.resize(300, 300);
    // The spin box builds its own menu: it is translated as it is shown.
    for (QWidget *field : {static_cast<QWidget *>(plain), static_cast<QWidget *>(spin)}) {
        SCOPED_TRACE(field->metaObject()->className());
        const QStringList texts = texts_of_menu_on_right_click(window, field);
        EXPECT_TRUE(texts.contains(QStringLiteral("Копировать\tCtrl+C"))) << texts.join('|').toStdString();
        // The pattern accepts the label alone or followed by a tab and a shortcut, but not a
        // longer label that merely begins with the same words.
        EXPECT_FALSE(texts.filter(QRegularExpression(QStringLiteral("^Выделить всё(\t|$)"))).isEmpty())
            << texts.join('|').toStdString();
    }
}

TEST_F(ContextMenuFilterTest, FieldWithItsOwnMenuIsLeftAlone) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(&window);
    // With this policy Qt emits a signal and leaves the menu to the field's owner, so the filter
    // must not open one of its own.
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(edit);
    QSignalSpy requested(edit, &QWidget::customContextMenuRequested);
    const QStringList texts = texts_of_menu_on_right_click(window, edit);
    EXPECT_TRUE(texts.isEmpty()) << texts.join('|').toStdString();
    // An empty list would also result if the click had never arrived. The single signal proves
    // that the request reached the field and was not swallowed by the filter.
    EXPECT_EQ(requested.count(), 1);
}

class TranslationFoldersTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (QTranslator *t : installed) {
            // Each translator comes off the application before it is deleted, and the fixture owns
            // whatever a test puts in the list.
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }
    // Only builds the path inside Qt's translations folder; whether the file exists is left to the
    // caller.
    static QString system_catalogue(const QString &name) {
        return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(name + QStringLiteral(".qm"));
    }
    QList<QTranslator *> installed;
};

TEST_F(TranslationFoldersTest, FolderReachedTwiceIsSearchedOnceAndMissingOnesAreSkipped) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString real = dir.filePath(QStringLiteral("translations"));
    ASSERT_TRUE(QDir().mkpath(real));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(real, link));
    // Five entries shrink to one: the link and the path with ".." lead to the same folder as the
    // first entry, and the missing folder and the null string drop out.
    const QStringList folders = russian_translation_folders(
        {real, link, real + QStringLiteral("/../translations"), dir.filePath(QStringLiteral("missing")), QString()});
    ASSERT_EQ(folders.size(), 1);
    // Canonical paths are compared because the temporary folder may itself be reached through a
    // link, and any spelling of the folder is acceptable.
    EXPECT_EQ(QDir(folders[0]).canonicalPath(), QDir(real).canonicalPath());
}

TEST_F(TranslationFoldersTest, NoCatalogueInstallsNothing) {
    QTemporaryDir dir;
    // An existing folder that holds no catalogue and, below, an empty list of folders must both
    // give an empty result.
    installed = load_russian_translators(*qApp, {dir.path()});
    EXPECT_TRUE(installed.isEmpty());
    installed = load_russian_translators(*qApp, {});
    EXPECT_TRUE(installed.isEmpty());
}

TEST_F(TranslationFoldersTest, EachCatalogueComesFromTheFirstFolderThatHoldsIt) {
    // The catalogues are copied from the Qt installation, so there is nothing to test with where
    // they are absent.
    if (!QFile::exists(system_catalogue(QStringLiteral("qtbase_ru"))) ||
        !QFile::exists(system_catalogue(QStringLiteral("qt_ru"))))
        GTEST_SKIP() << "the toolkit's Russian catalogues are not installed";
    QTemporaryDir first, second;
    ASSERT_TRUE(QFile::copy(system_catalogue(QStringLiteral("qtbase_ru")), first.filePath(QStringLiteral("qtbase_ru.qm"))));
    // qt_ru only points at the module catalogues beside it: copy them all.
    const QDir system(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // The pattern also matches qtbase_ru, so that catalogue now lies in both folders and the order
    // of the folders decides between them.
    for (const QString &file : system.entryList({QStringLiteral("qt*_ru.qm")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(system.filePath(file), second.filePath(file)));

    installed = load_russian_translators(*qApp, {first.path(), second.path()});
    // One translator per catalogue: qtbase_ru from the first folder although the second has it
    // too, then qt_ru from the second, the only one that holds it.
    ASSERT_EQ(installed.size(), 2);
    EXPECT_TRUE(installed[0]->filePath().startsWith(first.path()));
    EXPECT_TRUE(installed[1]->filePath().startsWith(second.path()));
    EXPECT_TRUE(installed[1]->filePath().contains(QStringLiteral("qt_ru")));
}

// What install_russian_qt_translators put on the application goes again at the end.
class StandardTextsTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (QTranslator *t : installed) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
        // The filter is looked up as a child of the application. findChild returns null for a test
        // that added none, and deleting null does nothing.
        delete qApp->findChild<RussianContextMenuEventFilter *>();
    }
    QList<QTranslator *> installed;
};

// The text is UTF-8 and is decoded at the comparison. An ampersand in it marks the keyboard
// mnemonic and is part of the expected value.
struct ButtonText {
    QDialogButtonBox::StandardButton button;
    const char *text;
};
const ButtonText BUTTON_TEXTS[] = {
    {QDialogButtonBox::Ok, "ОК"},          {QDialogButtonBox::Cancel, "Отмена"},
    {QDialogButtonBox::Save, "Сохранить"}, {QDialogButtonBox::Close, "Закрыть"},
    {QDialogButtonBox::Yes, "&Да"},        {QDialogButtonBox::No, "&Нет"},
    {QDialogButtonBox::Apply, "Применить"}, {QDialogButtonBox::Open, "Открыть"},
};

// Builds a separate box for each button, so the translators must be installed before the call.
void expect_russian_buttons() {
    for (const ButtonText &c : BUTTON_TEXTS) {
        QDialogButtonBox box(c.button);
        EXPECT_EQ(box.button(c.button)->text(), QString::fromUtf8(c.text));
    }
}

// The program's own start: the toolkit's catalogues where this machine has them, the
// standard texts beneath.
TEST_F(StandardTextsTest, DialogButtonsReadRussianAsTheMessageBoxesDo) {
    installed = install_russian_qt_translators(*qApp);
    expect_russian_buttons();
}

// A machine without the toolkit's catalogues.
TEST_F(StandardTextsTest, DialogButtonsReadRussianWithoutTheCatalogues) {
    // The single translator is wrapped in a list so that TearDown removes and deletes it like the
    // others.
    installed = {install_russian_standard_texts(*qApp)};
    expect_russian_buttons();
}

TEST_F(StandardTextsTest, FileDialogCallsAFolderAFolderInRussian) {
    installed = install_russian_qt_translators(*qApp);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Договоры")));
    const std::unique_ptr<QFileDialog> dialog = FileDialog::make_dialog(
        nullptr, QStringLiteral("Выберите папку"), dir.path(), QString(), FileDialog::Purpose::OpenFile);
    // The view is found by the object name it has in Qt's own file dialog; a native dialog would
    // offer no such child.
    auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    const QAbstractItemModel *model = view->model();
    QModelIndex folder;
    QDeadlineTimer deadline(5000);
    // The model reads the folder in the background and its rows arrive through the event loop,
    // hence the repeated scan for up to 5 seconds. Once the row is found no more events are
    // processed, since a plain QModelIndex may turn invalid when the model changes.
    while (!folder.isValid() && !deadline.hasExpired()) {
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, view->rootIndex());
            if (index.data().toString() == QStringLiteral("Договоры"))
                folder = index;
        }
        if (!folder.isValid())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(folder.isValid()) << "the folder never showed in the dialog";
    // Column 2 of the file model holds the type, after the name and the size.
    EXPECT_EQ(folder.siblingAtColumn(2).data().toString(), QStringLiteral("Папка"));
}

// The machine's locale here is not Russian; the file dialogs still show sizes and dates as
// the program's default locale writes them.
TEST(FileDialogColumns, SizesCountInRussianUnitsOf1024) {
    struct Case {
        // Sizes above 2 GB need 64 bits, which is why the larger rows widen the number before
        // shifting it.
        qint64 bytes;
        const char *text;
    };
    // Units change at each factor of 1024: 1023 is still bytes, and 5000 / 1024 = 4.88 КБ. ПБ is
    // the last unit, so 2^60 bytes read as 1 024 of them. The thousands separator is a no-break
    // space in UTF-8, and the literal is split after it because the hex escape would otherwise
    // take in the digits that follow.
    const Case cases[] = {
        {0, "0 байт"},          {1023, "1\xC2\xA0" "023 байт"},        {1024, "1,00 КБ"},
        {5000, "4,88 КБ"},      {1536 * 1024, "1,50 МБ"},    {qint64(3) << 30, "3,00 ГБ"},
        {qint64(2) << 40, "2,00 ТБ"}, {qint64(1) << 60, "1\xC2\xA0" "024,00 ПБ"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RussianFileColumnsModel::size_text(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST(FileDialogColumns, SizesAndDatesReadInTheDefaultLocale) {
    // The expected size and date are written the Russian way, so the test is meaningless under
    // another default locale and stops here.
    ASSERT_EQ(QLocale().language(), QLocale::Russian);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("копия.zip"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(QByteArray(5000, 'x')), 5000);
    // Bytes still buffered would be written at close, after the time is set, and would move the
    // modification time to the present.
    ASSERT_TRUE(file.flush());
    const QDateTime modified(QDate(2024, 3, 5), QTime(14, 5));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    const std::unique_ptr<QFileDialog> dialog =
        FileDialog::make_dialog(nullptr, QStringLiteral("Выберите файл"), dir.path(), QString(),
                                FileDialog::Purpose::OpenFile);
    auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    const QAbstractItemModel *model = view->model();
    QModelIndex name;
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        for (int row = 0; row < model->rowCount(view->rootIndex()) && !name.isValid(); ++row) {
            const QModelIndex index = model->index(row, 0, view->rootIndex());
            // A row may show its name before its file details have been read, so it counts only
            // once the size has text and the date is valid.
            if (index.data().toString() == QStringLiteral("копия.zip") &&
                !index.siblingAtColumn(1).data().toString().isEmpty() && index.siblingAtColumn(3).data().isValid())
                name = index;
        }
        // Leaves before more events are processed, so the index is still good for the checks
        // below.
        if (name.isValid())
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(name.isValid()) << "the file never showed in the dialog";
    // The 5000 bytes written above, divided by 1024 and shown with two decimals.
    EXPECT_EQ(name.siblingAtColumn(1).data().toString(), QStringLiteral("4,88 КБ"));
    EXPECT_EQ(name.siblingAtColumn(3).data().toString(), QStringLiteral("05.03.2024 14:05"));
}

}  // namespace
