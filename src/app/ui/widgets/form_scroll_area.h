#pragma once

#include <QScrollArea>

class QLayout;

// The fields of a card in a frameless scroll area: on a screen too small for the whole form
// the fields scroll while the card's buttons, kept outside, stay in view.
class FormScrollArea : public QScrollArea {
    Q_OBJECT
public:
    // Puts the form on the area's own content widget. Give the card as parent before the
    // form's fields are moved, so that they stay in the card's tab order.
    explicit FormScrollArea(QLayout *form, QWidget *parent);

    // The whole form's minimum size: the room it took before it could scroll.
    QSize sizeHint() const override;
    // As wide as the form and the vertical scroll bar; a few lines high.
    QSize minimumSizeHint() const override;
    // How much higher the whole form is than the area at its minimum.
    int height_beyond_minimum() const;
};
