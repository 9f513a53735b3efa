#pragma once

#include "database/sqlite_db.h"
#include "services/settlement_service.h"

#include <QGroupBox>
#include <QHash>
#include <QVariantMap>

class DateInput;
class NumberInput;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The fields of one shift, shared by the single and the batch dialog: the worker and the
// work context (filled from the employment, or from the worker's last shift for a new
// entry), pay mode and amounts, and the amount the shift will be stored with.
class ShiftEntryForm : public QGroupBox {
    Q_OBJECT
public:
    ShiftEntryForm(const QVariantMap &record, bool with_date, QWidget *parent = nullptr);

    // Throws InvalidArgumentError (DateValidationError for the date) naming the first
    // failing check; a number field that holds no number of its range is refused with its
    // range before the checks of the pay mode.
    void validate(bool date_required) const;
    // employee_id, employment_record_id, employer_id, location_id (no value for the first
    // item), shift_count, hours_worked, rate, manual_amount (no value where the field holds
    // 0), pay_mode, comment, and shift_date when the date is required.
    QVariantMap get_data(bool date_required) const;

    QComboBox *employee_combo = nullptr;
    QComboBox *employment_combo = nullptr;
    QComboBox *employer_combo = nullptr;
    QComboBox *location_combo = nullptr;
    DateInput *shift_date_input = nullptr; // single dialog only
    NumberInput *shift_count_input = nullptr;
    NumberInput *hours_input = nullptr;
    QComboBox *pay_mode_combo = nullptr;
    NumberInput *rate_input = nullptr;
    NumberInput *manual_amount_input = nullptr;
    QLineEdit *total_amount_edit = nullptr;
    QPlainTextEdit *comment_edit = nullptr;
    QLabel *hint_label = nullptr;
    QGridLayout *grid = nullptr;

private:
    void fill_from_record();
    void on_employee_changed();
    void on_employment_changed();
    void on_employer_changed();
    void apply_employee_suggestions(qint64 employee_id);
    void update_pay_mode_state();
    void update_total();

    void refill_employments(const QVariant &employee_id, const QVariant &keep);
    void refill_locations(const QVariant &keep);
    RecordList employments_of(const QVariant &employee_id) const;
    static QString employment_text(const QVariantMap &employment);

    QVariantMap m_record;
    bool m_with_date = false;
    RecordList m_employments;
    QHash<qint64, QVariantMap> m_employment_by_id;
    bool m_loading = false;
    SettlementService m_service;
};
