#pragma once

#include <QWidget>

class QLabel;

// The tab "Контроль сроков": the deadlines with their filters. It fills itself while it is
// built and again on every refresh_data.
class DeadlinesTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Контроль сроков");

    explicit DeadlinesTab(QWidget *parent = nullptr);

    void refresh_data();
    // Rebuilds the filter lists first (employers and deadline types may have changed
    // elsewhere), then refresh_data.
    void refresh_after_external_change();

    QLabel *title_label = nullptr;
};
