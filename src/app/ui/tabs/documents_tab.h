#pragma once

#include <QWidget>

class QLabel;

// The tab "Документы": templates, packets and the export folder. It fills itself while it is
// built and again on every refresh_data.
class DocumentsTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Документы");

    explicit DocumentsTab(QWidget *parent = nullptr);

    void refresh_data();

    QLabel *title_label = nullptr;
};
