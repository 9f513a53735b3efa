#pragma once

#include "ui/dialogs/storing_dialog.h"

#include <QString>
#include <QVariantMap>

class DateInput;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Attaches a tax-service document on the employee's INN: which kind, where it came from,
// when it was obtained, the file and a note. The opener attaches it while the dialog is
// still open.
class InnDocumentDialog : public StoringDialog {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Документ ФНС по ИНН");
    static inline const QString DATE_LABEL = QStringLiteral("Дата получения документа");

    struct Prefill {
        QString document_kind;
        QString source_kind;
        QString obtained_at;
        QString note;
    };
    explicit InnDocumentDialog(const Prefill &prefill, QWidget *parent = nullptr);

    // document_kind, source_kind, obtained_at (YYYY-MM-DD or ""), note, file_path.
    // Raises DateValidationError for a date that is no date.
    QVariantMap get_payload() const;
    void accept() override;

    QPushButton *open_service_button = nullptr;
    QComboBox *kind_combo = nullptr;
    QComboBox *source_combo = nullptr;
    DateInput *obtained_at_input = nullptr;
    QLineEdit *file_path_edit = nullptr;
    QPushButton *choose_file_button = nullptr;
    QPushButton *clear_file_button = nullptr;
    QPlainTextEdit *note_edit = nullptr;

private:
    void open_service();
    void choose_file();
};
