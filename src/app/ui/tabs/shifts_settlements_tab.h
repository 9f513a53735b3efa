#pragma once

#include <QWidget>

class QLabel;

// The tab "Смены и расчеты": shifts, adjustments, debts, period settlement and payout
// registers. refresh_data refreshes only the section shown now.
class ShiftsSettlementsTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Смены и расчеты");

    explicit ShiftsSettlementsTab(QWidget *parent = nullptr);

    void refresh_data();

    QLabel *title_label = nullptr;
};
