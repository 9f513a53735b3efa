#pragma once

#include "ui/dialogs/payroll_dialog.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <utility>

class DateInput;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class ShiftEntryForm;

// "Добавить несколько смен": the same shift on every ticked weekday of a period.
class ShiftBatchDialog : public PayrollDialog {
    Q_OBJECT
public:
    static const QStringList WEEKDAY_LABELS; // Monday first

    explicit ShiftBatchDialog(QWidget *parent = nullptr, const QVariantMap &record = {});

    // The shift record without shift_date, and the dates of the batch (YYYY-MM-DD,
    // ascending), built anew at the call; throws InvalidArgumentError as the checks do.
    std::pair<QVariantMap, QStringList> get_batch_payload() const;

    ShiftEntryForm *form = nullptr;
    DateInput *period_from_input = nullptr;
    DateInput *period_to_input = nullptr;
    QList<QCheckBox *> weekday_checks;
    QLabel *preview_label = nullptr;
    QDialogButtonBox *buttons = nullptr;

protected:
    void validate_input() override;

private:
    QStringList batch_dates() const;
    void update_preview();
};
