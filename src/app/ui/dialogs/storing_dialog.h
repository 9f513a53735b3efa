#pragma once

#include <QDialog>
#include <QString>

#include <functional>

// A card or dialog whose opener stores what was typed while the dialog is still open:
// once the dialog's own checks let it be accepted, the store step runs, and the dialog
// closes only when it stored. A failure keeps the dialog open with everything typed in
// it: an invalid-argument error shows its own text, any other error the fixed first line
// and the error on the next, in a warning titled after the opener. Without a store step
// the dialog closes as any dialog does.
class StoringDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    void set_store(const QString &title, const QString &first_line, std::function<void()> store);
    // Called by a store step that has itself told the user why it stores nothing: the
    // dialog stays open.
    void keep_open() { m_keep_open = true; }

    void done(int result) final;

protected:
    const QString &store_title() const { return m_store_title; }
    // Runs when the dialog really closes, accepted after its store step or not.
    virtual void closing() {}

private:
    bool stored();

    QString m_store_title;
    QString m_store_first_line;
    std::function<void()> m_store;
    bool m_keep_open = false;
};

// Sets the store step and runs the dialog through the dialog runner; true when it was
// accepted, and so stored.
bool run_and_store(StoringDialog &dialog, const QString &title, const QString &first_line,
                   std::function<void()> store);
