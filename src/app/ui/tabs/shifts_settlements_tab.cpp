/*
 * Puts five payroll sections on the pages of one tab widget and decides which of them to reload.
 * Switching pages or calling refresh_data reloads the page shown, while a change stored in one of
 * the first three sections comes back through its callback to refresh_after_change. The page index
 * ties it all together: the callbacks, the order of the addTab calls and the switch in
 * refresh_section must agree on the numbers 0 to 4.
 */
#include "ui/tabs/shifts_settlements_tab.h"

#include "ui/tabs/adjustments_section.h"
#include "ui/tabs/debts_section.h"
#include "ui/tabs/payout_registers_section.h"
#include "ui/tabs/payroll_list_helpers.h"
#include "ui/tabs/period_settlement_section.h"
#include "ui/tabs/shift_entries_section.h"
#include "ui/widgets/tab_heading_label.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

ShiftsSettlementsTab::ShiftsSettlementsTab(QWidget *parent, FirstFill first_fill) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    title_label = new TabHeadingLabel(TITLE, this);
    title_label->setObjectName(QStringLiteral("title_label"));
    layout->addWidget(title_label);
    auto *note = new QLabel(QStringLiteral("Практический управленческий расчет по сменам, начислениям, удержаниям и "
                                           "долгам. Модуль не заменяет официальную бухгалтерию, налоги и кадровый учет."),
                            this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(payroll_ui::COLOR_MUTED));
    layout->addWidget(note);

    // Each callback passes its own page index. They must not fire while this constructor runs,
    // because refresh_after_change reads the tab widget, which is still null at this point. The
    // period and payout sections get no callback, so their changes do not come back here.
    shifts_section = new ShiftEntriesSection([this] { refresh_after_change(0); }, this, first_fill);
    adjustments_section = new AdjustmentsSection([this] { refresh_after_change(1); }, this, first_fill);
    debts_section = new DebtsSection([this] { refresh_after_change(2); }, this, first_fill);
    period_section = new PeriodSettlementSection(this, first_fill);
    payouts_section = new PayoutRegistersSection(this, first_fill);
    shifts_section->setObjectName(QStringLiteral("shifts_section"));
    adjustments_section->setObjectName(QStringLiteral("adjustments_section"));
    debts_section->setObjectName(QStringLiteral("debts_section"));
    period_section->setObjectName(QStringLiteral("period_section"));
    payouts_section->setObjectName(QStringLiteral("payouts_section"));
    sections = new QTabWidget(this);
    sections->setObjectName(QStringLiteral("sections"));
    // The order of these calls fixes the page indexes; moving a page means changing the callbacks
    // above and the switch in refresh_section as well.
    sections->addTab(shifts_section, ShiftEntriesSection::TITLE);
    sections->addTab(adjustments_section, AdjustmentsSection::TITLE);
    sections->addTab(debts_section, DebtsSection::TITLE);
    sections->addTab(period_section, PeriodSettlementSection::TITLE);
    sections->addTab(payouts_section, PayoutRegistersSection::TITLE);
    layout->addWidget(sections, 1);
    // Connected after the pages are added, because adding the first page already emits
    // currentChanged. Connected earlier, that signal would reload the first section even when
    // first_fill asks for the fill to wait.
    connect(sections, &QTabWidget::currentChanged, this, [this](int index) { refresh_section(index); });
}

void ShiftsSettlementsTab::refresh_data() { refresh_section(sections->currentIndex()); }

void ShiftsSettlementsTab::refresh_section(int index) {
    // Every section guards its own refresh and reports under its own title.
    switch (index) {
    case 0: shifts_section->refresh_data(); break;
    case 1: adjustments_section->refresh_data(); break;
    case 2: debts_section->refresh_data(); break;
    case 3: period_section->refresh_data(); break;
    case 4: payouts_section->refresh_data(); break;
    // QTabWidget gives -1 when it has no current page; such an index is ignored.
    default: break;
    }
}

void ShiftsSettlementsTab::refresh_after_change(int changed) {
    // The other sections read the change when they are shown (a section refreshes whenever
    // it becomes the current one).
    refresh_section(changed);
    // The comparison avoids reading the same section twice. A change in section 0 while page 3 is
    // shown reloads 0 and then 3; with page 0 shown it reloads 0 once.
    if (sections->currentIndex() != changed)
        refresh_section(sections->currentIndex());
}
