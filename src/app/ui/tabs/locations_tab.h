#pragma once

#include <QWidget>

class QLabel;

// The tab "Точки": the list of work locations. It fills itself while it is built and again
// on every refresh_data.
class LocationsTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Точки");

    explicit LocationsTab(QWidget *parent = nullptr);

    void refresh_data();

    QLabel *title_label = nullptr;
};
