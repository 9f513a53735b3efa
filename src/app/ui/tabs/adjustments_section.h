/*
 * Declares the payroll list section whose rows are adjustments: it overrides the
 * PayrollListSection hooks that build filters, fetch rows, make cells and read one record, and
 * adds its own add, edit and delete actions.
 */
#pragma once

#include "ui/first_fill.h"

#include "ui/tabs/payroll_list_section.h"

class DateInput;
class QComboBox;

// "Начисления / удержания": accruals, deductions and repayments of workers.
class AdjustmentsSection : public PayrollListSection {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Начисления / удержания");

    explicit AdjustmentsSection(Callback on_data_changed = {}, QWidget *parent = nullptr,
                 FirstFill first_fill = FirstFill::WhileBuilt);

    void add_adjustment();
    void edit_adjustment();
    void delete_adjustment();

protected:
    SettlementFilters build_filters() const override;
    RecordList fetch_rows(const SettlementFilters &filters) const override;
    QList<QTableWidgetItem *> row_cells(const QVariantMap &row) const override;
    std::optional<QVariantMap> read_record(qint64 id) const override;
    // Sends the base class's edit request down the same path as the public edit action.
    void edit_current() override { edit_adjustment(); }

private:
    QComboBox *type_filter = nullptr;
    DateInput *date_from_filter = nullptr;
    DateInput *date_to_filter = nullptr;
};
