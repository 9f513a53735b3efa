#pragma once

#include <QLayout>
#include <QStyle>
#include <QList>

// A row of widgets that wraps onto further lines when it is narrower than the widgets
// need, left-aligned, each widget at its size hint. Its height follows its width, so a
// scroll area or a group above it grows as the row wraps.
class FlowLayout : public QLayout {
public:
    // spacing < 0: the style's horizontal and vertical layout spacing.
    explicit FlowLayout(QWidget *parent = nullptr, int spacing = -1);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    // The widest single item (a line may hold one), with the margins.
    QSize minimumSize() const override;
    // Everything on one line.
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Lays the items out in rect (moving them only when apply) and returns the height used.
    int arrange(const QRect &rect, bool apply) const;
    int gap(QStyle::PixelMetric metric) const;

    QList<QLayoutItem *> m_items;
};
