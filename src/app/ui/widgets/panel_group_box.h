#pragma once

#include <QColor>
#include <QGroupBox>

// A group drawn as a white panel with a thin rounded border and its title in bold above the
// border's top line. Drawn by hand rather than by a style sheet: a style sheet on a screen
// makes every widget inside it go through the style-sheet style, which costs a screen with
// many widgets a noticeable part of the program's start.
class PanelGroupBox : public QGroupBox {
    Q_OBJECT
public:
    static inline const QColor BORDER = QColor(0xd8, 0xde, 0xe9);
    static inline const QColor TITLE = QColor(0x37, 0x41, 0x51);

    explicit PanelGroupBox(const QString &title, QWidget *parent = nullptr);

    // The rounded panel, as cards and groups draw it.
    static void paint_panel(QWidget *widget, const QRectF &area, const QColor &border, const QColor &fill);

protected:
    void paintEvent(QPaintEvent *event) override;
};
