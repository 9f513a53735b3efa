#pragma once

#include <QHash>
#include <QIdentityProxyModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTranslator>

class QApplication;
class QFileDialog;
class QMenu;

// The toolkit's own Russian catalogues, in loading order.
inline const QStringList RUSSIAN_TRANSLATION_FILES = {QStringLiteral("qtbase_ru"), QStringLiteral("qt_ru")};

// Russian labels of the standard context-menu entries, by normalised English text.
const QHash<QString, QString> &context_menu_labels();

// Lower case, without "&" and "…", trimmed, inner white space collapsed.
QString normalize_menu_text(const QString &text);
// Gives an entry its Russian label. The label replaces only the part before the first tab:
// the toolkit puts the shortcut there ("&Copy\tCtrl+C" becomes "Копировать\tCtrl+C").
void translate_menu(QMenu *menu);

// Where the catalogues are looked for: the toolkit's translations folder, then
// "translations" beside the program (where the Windows deployment puts them).
QStringList russian_translation_candidates();
// The candidates that exist, as absolute paths, each only once (compared resolved).
QStringList russian_translation_folders(const QStringList &candidates = russian_translation_candidates());
// Loads each catalogue from the first folder that holds it and installs it on the
// application, which owns it. Returns the translators installed, possibly none.
QList<QTranslator *> load_russian_translators(QApplication &app, const QStringList &folders);

// Translates the standard context menus of text fields, also when no catalogue is found.
// Installed on the application object, it sees the events of every object.
class RussianContextMenuEventFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The text field whose standard menu a context-menu request on watched would show:
    // the field itself, the edit of a text viewport, or the inner field of an editable combo
    // box or a spin box. nullptr for anything else.
    static QWidget *text_widget_for(QObject *watched);
};

// The file dialog's size and date columns in Russian, in the program's default locale. The
// toolkit's file model writes them in the machine's own locale ("4.88 KiB", "26 Dec 2026"),
// which on a machine set to another language is not Russian.
class RussianFileColumnsModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // "512 байт", "4,88 КБ", "1,50 МБ": steps of 1024, as the Windows file dialogs count.
    static QString size_text(qint64 bytes);

    static constexpr int SIZE_COLUMN = 1;
    static constexpr int MODIFIED_COLUMN = 3;
};
// Gives a file dialog of the toolkit the columns above.
void use_russian_file_columns(QFileDialog &dialog);

// The toolkit's own texts that its Russian catalogues leave in Latin letters or lack, and
// all of them where no catalogue is found: the standard buttons of dialogs ("OK" reads "ОК",
// as in the message boxes) and the type column of the file dialog ("Folder" reads "Папка").
// Elsewhere the wording is the catalogue's.
class RussianStandardTextsTranslator : public QTranslator {
    Q_OBJECT
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *source_text, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};
// Installs it on the application, which owns it. The toolkit asks the translator installed
// last first: install it after the catalogues, whose "OK" reads "OK".
QTranslator *install_russian_standard_texts(QApplication &app);

// Sets the default locale to Russian (Russia), installs the catalogues that are found, the
// standard texts above, and the context-menu filter. Everything installed is owned by the
// application; the translators are returned.
QList<QTranslator *> install_russian_qt_translators(QApplication &app);
