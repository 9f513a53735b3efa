/*
 * Puts the toolkit's own texts into Russian in layers: catalogue files first, then a built-in
 * table of standard texts, then an event filter on the application that relabels menus by their
 * English wording. install_russian_qt_translators sets the default locale and puts these layers in
 * place. The proxy model for file columns stands apart: it is attached dialog by dialog and
 * formats its sizes and dates by that default locale, so the locale has to be set before such a
 * dialog shows its rows.
 */
#include "ui/qt_localization.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTextEdit>
#include <QTranslator>

#include <iterator>
#include <memory>

const QHash<QString, QString> &context_menu_labels() {
    // Keys must be written the way normalize_menu_text returns them, in lower case and without "&"
    // or "…", or the lookup in translate_menu misses them.
    static const QHash<QString, QString> labels = {
        {QStringLiteral("undo"), QStringLiteral("Отменить")},
        {QStringLiteral("redo"), QStringLiteral("Повторить")},
        {QStringLiteral("cut"), QStringLiteral("Вырезать")},
        {QStringLiteral("copy"), QStringLiteral("Копировать")},
        {QStringLiteral("paste"), QStringLiteral("Вставить")},
        {QStringLiteral("delete"), QStringLiteral("Удалить")},
        {QStringLiteral("clear"), QStringLiteral("Очистить")},
        {QStringLiteral("select all"), QStringLiteral("Выделить всё")},
    };
    return labels;
}

QString normalize_menu_text(const QString &text) {
    QString key = text;
    key.remove(QLatin1Char('&'));
    key.remove(QChar(0x2026));
    // simplified() comes after the removals, so a space that stood before a removed "…" is trimmed
    // too: "Select &All …" ends as "select all".
    return key.simplified().toLower();
}

void translate_menu(QMenu *menu) {
    if (!menu)
        return;
    const QHash<QString, QString> &labels = context_menu_labels();
    for (QAction *action : menu->actions()) {
        // Submenus are relabelled first, to any depth; the entry that opens one then goes through
        // the same lookup as the others.
        if (QMenu *sub = action->menu())
            translate_menu(sub);
        const QString text = action->text();
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        const QString key = normalize_menu_text(tab < 0 ? text : text.left(tab));
        const auto it = labels.constFind(key);
        // An entry without a match keeps its text. That covers separators, whose text is empty,
        // and labels already in Russian, so a second pass over the same menu changes nothing.
        if (it == labels.cend())
            continue;
        // mid(tab) starts at the tab itself, so the separator and the shortcut after it are
        // carried over unchanged.
        action->setText(tab < 0 ? *it : *it + text.mid(tab));
    }
}

QStringList russian_translation_candidates() {
    return {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
    };
}

QStringList russian_translation_folders(const QStringList &candidates) {
    QStringList folders;
    QSet<QString> seen;
    for (const QString &candidate : candidates) {
        if (candidate.isEmpty())
            continue;
        const QFileInfo info(candidate);
        if (!info.isDir())
            continue;
        const QString canonical = info.canonicalFilePath();
        // The canonical path resolves links, so two candidates that lead to one folder share a key
        // and the second is dropped. It is empty when the path cannot be resolved; the absolute
        // path then serves as the key.
        const QString key = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        folders.append(key);
    }
    return folders;
}

QList<QTranslator *> load_russian_translators(QApplication &app, const QStringList &folders) {
    QList<QTranslator *> installed;
    QSet<QString> loaded;
    for (const QString &folder : folders) {
        for (const QString &name : RUSSIAN_TRANSLATION_FILES) {
            // The choice is made per catalogue, not per folder: if the first folder holds only
            // qtbase_ru, qt_ru can still come from the second. A name already loaded is not
            // replaced by a later folder's copy.
            if (loaded.contains(name))
                continue;
            auto translator = std::make_unique<QTranslator>(&app);
            if (!translator->load(name, folder))
                continue;  // the unique_ptr drops it again
            app.installTranslator(translator.get());
            // The application is the parent and keeps the translator, so the unique_ptr must let
            // go here; otherwise it would delete a translator that has just been installed.
            installed.append(translator.release());
            loaded.insert(name);
        }
        // Stops the search once each catalogue has been found.
        if (loaded.size() == RUSSIAN_TRANSLATION_FILES.size())
            break;
    }
    return installed;
}

QWidget *RussianContextMenuEventFilter::text_widget_for(QObject *watched) {
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return nullptr;
    if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QTextEdit *>(widget) ||
        qobject_cast<QPlainTextEdit *>(widget))
        return widget;
    // Requests on a text edit arrive at its viewport.
    if (QWidget *parent = widget->parentWidget()) {
        // The viewport check keeps out the other children of a text edit, such as its scroll bars,
        // whose menus are not the text menu.
        if (auto *area = qobject_cast<QAbstractScrollArea *>(parent); area && area->viewport() == widget &&
                                                                      (qobject_cast<QTextEdit *>(parent) ||
                                                                       qobject_cast<QPlainTextEdit *>(parent)))
            return parent;
    }
    // A combo box that is not editable has no text field and so no standard menu to translate.
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->isEditable() ? combo->lineEdit() : nullptr;
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
        return spin->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

namespace {

// Returns a menu that the caller must delete, or nullptr for a widget that is none of the three
// field types.
QMenu *standard_menu_of(QWidget *text_widget, const QPoint &global_pos) {
    if (auto *line = qobject_cast<QLineEdit *>(text_widget))
        return line->createStandardContextMenu();
    if (auto *edit = qobject_cast<QTextEdit *>(text_widget)) {
        const QPoint in_viewport = edit->viewport()->mapFromGlobal(global_pos);
        // QTextEdit wants the position in document coordinates, so the scroll offsets are added: a
        // click 40 pixels down a viewport scrolled by 300 is at 340 in the document.
        const QPoint in_document(in_viewport.x() + edit->horizontalScrollBar()->value(),
                                 in_viewport.y() + edit->verticalScrollBar()->value());
        return edit->createStandardContextMenu(in_document);
    }
    if (auto *plain = qobject_cast<QPlainTextEdit *>(text_widget))
        return plain->createStandardContextMenu(plain->viewport()->mapFromGlobal(global_pos));
    return nullptr;
}

}  // namespace

bool RussianContextMenuEventFilter::eventFilter(QObject *watched, QEvent *event) {
    // Covers menus that other code opens: their labels are replaced as they are about to appear.
    // Returning false lets the show event go on to the menu.
    if (event->type() == QEvent::Show) {
        if (auto *menu = qobject_cast<QMenu *>(watched))
            translate_menu(menu);
        return false;
    }
    if (event->type() != QEvent::ContextMenu)
        return false;
    QWidget *text_widget = text_widget_for(watched);
    // The policy is read from the field, even when the request arrived at its viewport. A field
    // with another policy has its own menu, or none, and is left alone.
    if (!text_widget || text_widget->contextMenuPolicy() != Qt::DefaultContextMenu)
        return false;
    auto *menu_event = static_cast<QContextMenuEvent *>(event);
    // The standard menu is a child of the field: the field may go while the menu runs
    // (a timer closes its dialog), and takes the menu with it.
    QPointer<QMenu> menu = standard_menu_of(text_widget, menu_event->globalPos());
    if (!menu)
        return false;
    translate_menu(menu);
    menu->exec(menu_event->globalPos());
    // exec() runs its own event loop, so the menu may be gone by now; the QPointer is then null
    // and the delete does nothing.
    delete menu.data();
    // Accepting the event and returning true ends its handling here, so the field does not open
    // its own menu after this one.
    menu_event->accept();
    return true;
}

QVariant RussianFileColumnsModel::data(const QModelIndex &index, int role) const {
    if (role == Qt::DisplayRole && (index.column() == SIZE_COLUMN || index.column() == MODIFIED_COLUMN)) {
        // Size and date are read from the file model itself, not parsed from its text. Over any
        // other source model the columns pass through unchanged.
        if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel())) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == MODIFIED_COLUMN) {
                const QDateTime modified = files->lastModified(source);
                return modified.isValid() ? QLocale().toString(modified, QLocale::ShortFormat) : QString();
            }
            // A folder has no size to format, so it falls through to the text of the source model.
            if (!files->isDir(source))
                return size_text(files->size(source));
        }
    }
    return QIdentityProxyModel::data(index, role);
}

QString RussianFileColumnsModel::size_text(qint64 bytes) {
    static const QString units[] = {QStringLiteral("КБ"), QStringLiteral("МБ"), QStringLiteral("ГБ"),
                                    QStringLiteral("ТБ"), QStringLiteral("ПБ")};
    // Below 1024 the count is exact and shown without decimals; from 1024 on two decimals are
    // shown.
    if (bytes < 1024)
        return QLocale().toString(bytes) + QStringLiteral(" байт");
    double value = double(bytes) / 1024.0;
    int unit = 0;
    // Each step divides by 1024 and moves one unit on: 1572864 bytes start as 1536 КБ and end as
    // "1,50 МБ". The second condition keeps the index inside the array, so in the last unit the
    // number simply grows; the largest qint64 comes to about 8192 ПБ.
    while (value >= 1024.0 && unit + 1 < int(std::size(units))) {
        value /= 1024.0;
        ++unit;
    }
    return QLocale().toString(value, 'f', 2) + QLatin1Char(' ') + units[unit];
}

void use_russian_file_columns(QFileDialog &dialog) {
    // The dialog owns the model. This takes effect only in the toolkit's own file dialog, since a
    // native one does not show its rows through the model.
    dialog.setProxyModel(new RussianFileColumnsModel(&dialog));
}

namespace {

// Context and source together form the lookup key and must match the toolkit's strings exactly,
// "&" included: "OK" and "&OK" are separate entries. The Russian text is read as UTF-8.
struct StandardText {
    const char *context;
    const char *source;
    const char *russian;
};

// The wording of the toolkit's own catalogue where it has one.
const StandardText STANDARD_TEXTS[] = {
    // Dialog buttons, as the toolkit's default theme words them.
    {"QPlatformTheme", "OK", "ОК"},
    {"QPlatformTheme", "Save", "Сохранить"},
    {"QPlatformTheme", "Save All", "Сохранить все"},
    {"QPlatformTheme", "Open", "Открыть"},
    {"QPlatformTheme", "&Yes", "&Да"},
    {"QPlatformTheme", "Yes to &All", "Да для &всех"},
    {"QPlatformTheme", "&No", "&Нет"},
    {"QPlatformTheme", "N&o to All", "Н&ет для всех"},
    {"QPlatformTheme", "Abort", "Прервать"},
    {"QPlatformTheme", "Retry", "Повторить"},
    {"QPlatformTheme", "Ignore", "Пропустить"},
    {"QPlatformTheme", "Close", "Закрыть"},
    {"QPlatformTheme", "Cancel", "Отмена"},
    {"QPlatformTheme", "Discard", "Отклонить"},
    {"QPlatformTheme", "Don't Save", "Не сохранять"},
    {"QPlatformTheme", "Help", "Справка"},
    {"QPlatformTheme", "Apply", "Применить"},
    {"QPlatformTheme", "Reset", "Сбросить"},
    {"QPlatformTheme", "Restore Defaults", "По умолчанию"},
    // The same as a GNOME desktop's theme words them.
    {"QGnomeTheme", "&OK", "&ОК"},
    {"QGnomeTheme", "&Save", "&Сохранить"},
    {"QGnomeTheme", "&Cancel", "От&мена"},
    {"QGnomeTheme", "&Close", "&Закрыть"},
    {"QGnomeTheme", "Close without Saving", "Закрыть без сохранения"},
    // The file dialog's type column; a file of a known kind reads as the desktop names it.
    {"QAbstractFileIconProvider", "Folder", "Папка"},
    {"QAbstractFileIconProvider", "File Folder", "Папка с файлами"},
    {"QAbstractFileIconProvider", "%1 File", "Файл %1"},
    {"QAbstractFileIconProvider", "File", "Файл"},
    {"QAbstractFileIconProvider", "Drive", "Диск"},
    {"QAbstractFileIconProvider", "Unknown", "Неизвестно"},
    {"QAbstractFileIconProvider", "Alias", "Псевдоним"},
    {"QAbstractFileIconProvider", "Shortcut", "Ярлык"},
};

}  // namespace

QString RussianStandardTextsTranslator::translate(const char *context, const char *source_text, const char *,
                                                  int) const {
    // Built on the first call and shared by all instances; initialisation of a local static is
    // thread-safe.
    static const QHash<QPair<QByteArray, QByteArray>, QString> texts = [] {
        QHash<QPair<QByteArray, QByteArray>, QString> table;
        for (const StandardText &text : STANDARD_TEXTS)
            table.insert({QByteArray(text.context), QByteArray(text.source)}, QString::fromUtf8(text.russian));
        return table;
    }();
    if (!context || !source_text)
        return QString();
    // A miss gives a null QString, which tells the toolkit to ask the next translator. That is how
    // texts outside the table still reach the catalogues.
    return texts.value({QByteArray(context), QByteArray(source_text)});
}

QTranslator *install_russian_standard_texts(QApplication &app) {
    auto *translator = new RussianStandardTextsTranslator(&app);
    app.installTranslator(translator);
    return translator;
}

QList<QTranslator *> install_russian_qt_translators(QApplication &app) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QList<QTranslator *> installed = load_russian_translators(app, russian_translation_folders());
    installed.append(install_russian_standard_texts(app));
    // Works on menu texts that are still English; where a catalogue has already translated them,
    // the lookup finds nothing to replace.
    app.installEventFilter(new RussianContextMenuEventFilter(&app));
    return installed;
}
