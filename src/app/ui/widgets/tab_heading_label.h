#pragma once

#include <QLabel>
#include <QString>

// The heading every tab of the main window begins with: the tab's name in the large,
// semi-bold style. Where the tab is narrower than the name, the name is elided at the right
// and its whole text is the label's tool tip, so a heading never widens its tab.
class TabHeadingLabel : public QLabel {
    Q_OBJECT
public:
    static inline const QString STYLE = QStringLiteral("font-size: 20px; font-weight: 600;");

    explicit TabHeadingLabel(const QString &text, QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    bool is_elided() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};
