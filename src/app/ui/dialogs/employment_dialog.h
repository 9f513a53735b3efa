#pragma once

#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
#include "repositories/location_repository.h"
#include "ui/dialogs/storing_dialog.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class DateInput;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The employment card: which employee works for which employer at which location, in
// which position and under which contract, since and until when, at what salary, and
// which notifications to the authorities are needed. The opener's store step writes
// get_data() after Save while the card is still open. A database failure while its lists
// load reaches the opener from the constructor.
class EmploymentDialog : public StoringDialog {
    Q_OBJECT
public:
    // A typed salary: valid with no value for an empty text, valid with the number for a
    // decimal number (comma or point, optional sign and exponent), invalid otherwise.
    struct SalaryReading {
        bool valid = false;
        std::optional<double> value;
    };
    static SalaryReading read_salary(const QString &text);
    // A stored salary as the field shows it: the shortest text that reads back to the
    // same number, with a point ("12500.0"); "" for no value; a stored text that is no
    // number unchanged.
    static QString salary_text(const QVariant &stored);

    explicit EmploymentDialog(QWidget *parent = nullptr, const std::optional<QVariantMap> &record = std::nullopt);

    // The 17 fields; throws DateValidationError for an invalid date, which Save has ruled
    // out once the card is accepted.
    QVariantMap get_data() const;

    void accept() override;

    QComboBox *employee_combo = nullptr;
    QComboBox *employer_combo = nullptr;
    QComboBox *location_combo = nullptr;
    QLineEdit *position_edit = nullptr;
    QComboBox *contract_type_combo = nullptr;
    QLineEdit *salary_edit = nullptr;
    QLineEdit *schedule_edit = nullptr;
    QLineEdit *contract_number_edit = nullptr;
    QComboBox *status_combo = nullptr;
    QCheckBox *need_hire_notification_check = nullptr;
    QCheckBox *need_termination_notification_check = nullptr;
    QPlainTextEdit *comment_edit = nullptr;
    QHash<QString, DateInput *> date_inputs;  // the five dates by key
    QLabel *termination_date_label = nullptr;
    QDialogButtonBox *button_box = nullptr;

    // Whether the termination row is shown (the dialog itself may be hidden).
    bool termination_row_shown() const;

private:
    void build();
    void load_employees();
    void load_employers();
    void rebuild_locations();
    void fill(const QVariantMap &record);
    void update_termination_row();

    EmployeeRepository m_employees;
    EmployerRepository m_employers;
    LocationRepository m_locations;
    QFormLayout *m_form = nullptr;
};
