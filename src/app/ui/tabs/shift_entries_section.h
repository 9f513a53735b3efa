#pragma once

#include "ui/first_fill.h"

#include "ui/tabs/payroll_list_section.h"

#include <QStringList>
#include <QVariantMap>

#include <utility>

class DateInput;
class QComboBox;

// "Смены": the shift list with its filters, single and batch entry, edit and delete.
class ShiftEntriesSection : public PayrollListSection {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Смены");

    explicit ShiftEntriesSection(Callback on_data_changed = {}, QWidget *parent = nullptr,
                 FirstFill first_fill = FirstFill::WhileBuilt);

    void add_entry();
    void add_batch_entries();
    void edit_entry();
    void delete_entry();

protected:
    void reload_filters() override;
    SettlementFilters build_filters() const override;
    RecordList fetch_rows(const SettlementFilters &filters) const override;
    QList<QTableWidgetItem *> row_cells(const QVariantMap &row) const override;
    std::optional<QVariantMap> read_record(qint64 id) const override;
    void edit_current() override { edit_entry(); }

private:
    QComboBox *location_filter = nullptr;
    DateInput *date_from_filter = nullptr;
    DateInput *date_to_filter = nullptr;

    void refill_locations();
    // Asks about dates that already have a similar shift, creates the rest and says how
    // many; false when nothing was created.
    bool create_batch(const std::pair<QVariantMap, QStringList> &payload);
    QVariantMap filter_template() const;
};
