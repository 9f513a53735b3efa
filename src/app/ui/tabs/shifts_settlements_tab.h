#pragma once

#include "ui/first_fill.h"

#include <QWidget>

class AdjustmentsSection;
class DebtsSection;
class PayoutRegistersSection;
class PeriodSettlementSection;
class QLabel;
class QTabWidget;
class ShiftEntriesSection;

// The tab "Смены и расчеты": shifts, adjustments, debts, period settlement and payout
// registers. refresh_data refreshes only the section shown now, and a section refreshes
// whenever it becomes the one shown; a change stored in the shifts, adjustments or debts
// section refreshes that section (and the one shown, when another).
class ShiftsSettlementsTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Смены и расчеты");

    explicit ShiftsSettlementsTab(QWidget *parent = nullptr, FirstFill first_fill = FirstFill::WhileBuilt);

    void refresh_data();

private:
    QLabel *title_label = nullptr;
    QTabWidget *sections = nullptr;
    ShiftEntriesSection *shifts_section = nullptr;
    AdjustmentsSection *adjustments_section = nullptr;
    DebtsSection *debts_section = nullptr;
    PeriodSettlementSection *period_section = nullptr;
    PayoutRegistersSection *payouts_section = nullptr;

    void refresh_section(int index);
    void refresh_after_change(int changed);
};
