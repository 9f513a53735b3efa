#pragma once

#include <QDialog>
#include <QString>

#include <functional>

// A dialog of the payroll tab. Acceptance runs the dialog's checks (an invalid value shows
// "Проверка данных" with its text), then what the section stores with the dialog's data;
// when either fails the dialog stays open with everything typed in it.
class PayrollDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    // title and first_line word the warning of a failed store, after the section.
    void set_store(const QString &title, const QString &first_line, std::function<void()> store);

public slots:
    void accept() override;

protected:
    // Throws InvalidArgumentError (DateValidationError included) with the text to show.
    virtual void validate_input() = 0;

private:
    QString m_store_title;
    QString m_store_first_line;
    std::function<void()> m_store;
};
