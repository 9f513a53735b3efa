/*
 * Declares the debts list as a PayrollListSection whose overrides supply the filters, rows, cells
 * and single records, with four public actions on top.
 */
#pragma once

#include "ui/first_fill.h"

#include "ui/tabs/payroll_list_section.h"

class QComboBox;

// "Долги": worker debts, their repayment and archiving.
class DebtsSection : public PayrollListSection {
    Q_OBJECT
public:
    // Serves both as the section's title and as the caption of its message boxes.
    static inline const QString TITLE = QStringLiteral("Долги");

    explicit DebtsSection(Callback on_data_changed = {}, QWidget *parent = nullptr,
                 FirstFill first_fill = FirstFill::WhileBuilt);

    void add_debt();
    void edit_debt();
    void repay_debt();
    void archive_debt();

protected:
    SettlementFilters build_filters() const override;
    RecordList fetch_rows(const SettlementFilters &filters) const override;
    QList<QTableWidgetItem *> row_cells(const QVariantMap &row) const override;
    std::optional<QVariantMap> read_record(qint64 id) const override;
    // Sends the base class's edit request through the same path as the edit button.
    void edit_current() override { edit_debt(); }

private:
    // Created in the constructor; null until then.
    QComboBox *status_filter = nullptr;
};
