#pragma once

#include <QWidget>

class QLabel;

// The tab "Работодатели": the list of employers. It fills itself while it is built and
// again on every refresh_data.
class EmployersTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Работодатели");

    explicit EmployersTab(QWidget *parent = nullptr);

    void refresh_data();

    QLabel *title_label = nullptr;
};
