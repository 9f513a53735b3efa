#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

// Every message box of the program goes through here, so tests can answer them: a test
// installs a responder (or queues answers), and no modal window ever waits in a test.
class MessageBox {
public:
    enum class Kind { Information, Warning, Critical, Question, WarningQuestion };
    struct Shown {
        Kind kind;
        QString title;
        QString text;
    };
    // Answers a box instead of showing it; gets what would be shown.
    using Responder = std::function<QMessageBox::StandardButton(const Shown &)>;

    static void information(QWidget *parent, const QString &title, const QString &text);
    static void warning(QWidget *parent, const QString &title, const QString &text);
    static void critical(QWidget *parent, const QString &title, const QString &text);
    // true for "Да"; "Нет" is the default button.
    static bool question(QWidget *parent, const QString &title, const QString &text);
    // "Да" (the default), "Нет" and "Отмена"; Escape and closing the box give Cancel.
    static QMessageBox::StandardButton question_with_cancel(QWidget *parent, const QString &title,
                                                            const QString &text);
    // A warning with "Да" (the default) and "Нет"; true only for "Да" (Escape and closing
    // the box count as "Нет").
    static bool warning_question(QWidget *parent, const QString &title, const QString &text);

    static void set_responder_for_tests(Responder responder);
    static void reset_for_tests();
    // Boxes answered by the responder since the last reset.
    static const QList<Shown> &shown_for_tests();

private:
    static QMessageBox::StandardButton show(QWidget *parent, Kind kind, const QString &title, const QString &text,
                                            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def);
};

// Same idea for file and folder choosers.
class FileDialog {
public:
    using Responder = std::function<QString(const QString &caption)>;
    static QString get_open_file_name(QWidget *parent, const QString &caption, const QString &dir = QString(),
                                      const QString &filter = QString());
    static QString get_save_file_name(QWidget *parent, const QString &caption, const QString &dir = QString(),
                                      const QString &filter = QString());
    static QString get_existing_directory(QWidget *parent, const QString &caption, const QString &dir = QString());

    // The toolkit's dialog the three calls above run, its size and date columns in the
    // program's default locale.
    enum class Purpose { OpenFile, SaveFile, ExistingDirectory };
    static std::unique_ptr<QFileDialog> make_dialog(QWidget *parent, const QString &caption, const QString &dir,
                                                    const QString &filter, Purpose purpose);

    static void set_responder_for_tests(Responder responder);
    static void reset_for_tests();
};
