#pragma once

#include <QLineEdit>
#include <QString>
#include <QVariant>

// The one-line field every date of the program is typed in: DD.MM.YYYY behind a fixed
// mask, handed back in the storage form YYYY-MM-DD.
class DateInput : public QLineEdit {
    Q_OBJECT
public:
    explicit DateInput(QWidget *parent = nullptr);

    // The typed text without blanks, surrounding white space and surrounding dots;
    // empty when no digit has been typed.
    QString ui_value() const;
    bool is_empty() const;
    // Shows any parsable date as DD.MM.YYYY, clears the field otherwise. Emits no change
    // signal.
    void set_date_value(const QVariant &value);
    // "" for an empty optional field, else YYYY-MM-DD; throws DateValidationError.
    QString validate_and_get_storage_value(const QString &field_label, bool required = false) const;
};
