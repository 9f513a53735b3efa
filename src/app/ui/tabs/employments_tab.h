#pragma once

#include <QWidget>

class QLabel;

// The tab "Трудоустройства": the list of employment records. It fills itself while it is
// built and again on every refresh_data.
class EmploymentsTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Трудоустройства");

    explicit EmploymentsTab(QWidget *parent = nullptr);

    void refresh_data();
    // Opens an empty employment card; on acceptance inserts the record and refreshes the tab.
    // A cancelled card changes nothing.
    void add_record();

    QLabel *title_label = nullptr;
};
