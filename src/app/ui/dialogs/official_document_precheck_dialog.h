#pragma once

#include "services/official_document_precheck_service.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Why an official document or a packet cannot be generated yet. The user may choose to open
// the worker's or the employer's card, or cancel; the dialog itself opens nothing, the caller
// reads selected_action() after an accepted run.
class OfficialDocumentPrecheckDialog : public QDialog {
    Q_OBJECT
public:
    static inline const QString ACTION_CANCEL = QStringLiteral("cancel");
    static inline const QString ACTION_OPEN_EMPLOYEE = QStringLiteral("open_employee");
    static inline const QString ACTION_OPEN_EMPLOYER = QStringLiteral("open_employer");

    OfficialDocumentPrecheckDialog(const PrecheckReport &report, bool allow_open_employee, bool allow_open_employer,
                                   QWidget *parent = nullptr);

    const QString &selected_action() const { return m_selected_action; }

    QLabel *status_label = nullptr;
    QLabel *intro_label = nullptr;
    QPlainTextEdit *message_edit = nullptr;
    QPushButton *open_employee_button = nullptr;
    QPushButton *open_employer_button = nullptr;
    QPushButton *cancel_button = nullptr;

private:
    void choose(const QString &action);

    QString m_selected_action = ACTION_CANCEL;
};
