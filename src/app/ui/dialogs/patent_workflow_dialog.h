#pragma once

#include <QVariantMap>

#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
#include "repositories/employment_repository.h"
#include "ui/dialogs/storing_dialog.h"

class QComboBox;
class QDialogButtonBox;
class QPlainTextEdit;

// "Создание процесса": the type, the worker, the employer, the employment and a note of a
// new patent workflow. Choosing an employment fills the worker and the employer from it.
// The opener's store step hands get_data to the service while the dialog is still open.
class PatentWorkflowDialog : public StoringDialog {
    Q_OBJECT
public:
    static inline const QString CHOOSE_EMPLOYEE = QStringLiteral("Выберите работника");
    static inline const QString NO_EMPLOYER = QStringLiteral("Не выбран");
    static inline const QString NO_EMPLOYMENT = QStringLiteral("Не выбрано");
    static inline const QString REFUSAL = QStringLiteral("Выберите работника или трудоустройство.");

    explicit PatentWorkflowDialog(QWidget *parent = nullptr);

    // workflow_type, employee_id, employer_id, employment_record_id (each qint64 or no
    // value), notes (trimmed).
    QVariantMap get_data() const;

    QComboBox *type_combo = nullptr;
    QComboBox *employee_combo = nullptr;
    QComboBox *employer_combo = nullptr;
    QComboBox *employment_combo = nullptr;
    QPlainTextEdit *notes_edit = nullptr;
    QDialogButtonBox *buttons = nullptr;

    // Save: refused with a warning while neither a worker nor an employment is chosen.
    void accept() override;

private:
    void on_employment_changed();

    EmployeeRepository m_employee_repository;
    EmployerRepository m_employer_repository;
    EmploymentRepository m_employment_repository;
};
