#pragma once

#include "services/providers/provider_result.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The dialog of an assisted check: what to do on the official page, the data to copy
// there, and what the user found (a typed INN, or a chosen result with a comment and an
// evidence file). Which rows show depends on the options.
class AssistedVerificationDialog : public QDialog {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString instructions;
        QString reference_url;
        QString copy_text;
        QString input_label; // empty: no input row
        QString input_value;
        VerificationChoiceList choice_options; // empty: no choice row
        QString selected_choice_key;
        bool allow_comment = false;
        QString comment_label = QStringLiteral("Комментарий");
        QString comment_value;
        bool allow_evidence = false;
        QString evidence_label = QStringLiteral("Доказательство");
        QString evidence_attachment_type;
        QString evidence_path;
    };

    explicit AssistedVerificationDialog(const Options &options, QWidget *parent = nullptr);

    // manual_inn, manual_choice, verification_comment, pending_evidence_file_path,
    // evidence_attachment_type.
    QVariantMap get_payload() const;

    QLabel *instructions_label = nullptr;
    QPushButton *open_service_button = nullptr;
    QPushButton *copy_button = nullptr;
    QPlainTextEdit *copy_box = nullptr;
    QWidget *input_row = nullptr;
    QLineEdit *input_edit = nullptr;
    QWidget *choice_row = nullptr;
    QComboBox *choice_combo = nullptr;
    QWidget *comment_row = nullptr;
    QPlainTextEdit *comment_edit = nullptr;
    QWidget *evidence_row = nullptr;
    QLineEdit *evidence_path_edit = nullptr;
    QPushButton *choose_file_button = nullptr;
    QPushButton *clear_file_button = nullptr;

    void open_reference();
    void copy_data();
    void choose_evidence_file();

private:
    QString m_reference_url;
    QStringList m_choice_keys; // "" first, then the options' keys
    QString m_evidence_attachment_type;
};
