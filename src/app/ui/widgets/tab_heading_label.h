#pragma once

#include <QLabel>
#include <QString>

// The heading every tab of the main window begins with: the tab's name in the large,
// semi-bold style.
class TabHeadingLabel : public QLabel {
    Q_OBJECT
public:
    static inline const QString STYLE = QStringLiteral("font-size: 20px; font-weight: 600;");

    explicit TabHeadingLabel(const QString &text, QWidget *parent = nullptr);
};
