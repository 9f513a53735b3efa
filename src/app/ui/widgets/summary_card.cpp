/*
 * Stacks three labels in a card and turns a left press on it into a call of the stored callback.
 * The constructor shows "0" and hides the hint; the setters then change the labels in place. Each
 * new value is also copied to the accessible description, so the two stay equal.
 */
#include "ui/widgets/summary_card.h"

#include "ui/widgets/panel_group_box.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

QString value_style(const QString &color) {
    // Setting a style sheet replaces the label's earlier one, so size and weight are repeated with
    // every colour.
    return QStringLiteral("font-size: 18px; font-weight: 700; color: %1;").arg(color);
}

} // namespace

SummaryCard::SummaryCard(const QString &title, QWidget *parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);

    m_title_label = new QLabel(title, this);
    m_title_label->setObjectName(QStringLiteral("title_label"));
    m_title_label->setWordWrap(true);
    // Plain text keeps a title that contains "<" or "&" from being read as markup.
    m_title_label->setTextFormat(Qt::PlainText);
    m_title_label->setStyleSheet(QStringLiteral("font-weight: 600; color: #374151;"));
    layout->addWidget(m_title_label);

    value_label = new QLabel(QStringLiteral("0"), this);
    value_label->setAlignment(Qt::AlignCenter);
    value_label->setWordWrap(true);
    value_label->setTextFormat(Qt::PlainText);
    value_label->setStyleSheet(value_style(NEUTRAL_COLOR));
    layout->addWidget(value_label);

    hint_label = new QLabel(this);
    hint_label->setAlignment(Qt::AlignCenter);
    hint_label->setWordWrap(true);
    hint_label->setTextFormat(Qt::PlainText);
    hint_label->setStyleSheet(QStringLiteral("font-size: 11px; color: #6b7280;"));
    hint_label->setVisible(false);
    layout->addWidget(hint_label);

    setMinimumHeight(MINIMUM_HEIGHT);
    // set_value has not run yet, so the starting "0" is announced from here.
    setAccessibleDescription(value_label->text());
}

QString SummaryCard::title() const { return m_title_label->text(); }

void SummaryCard::set_value(const QVariant &value) {
    const QString text = value.isValid() && !value.isNull() ? value.toString().trimmed() : QString();
    // Text of spaces alone is empty after the trim and gets the placeholder too.
    value_label->setText(text.isEmpty() ? QStringLiteral("нет") : text);
    setAccessibleDescription(value_label->text());
}

void SummaryCard::set_tone(const QString &color) {
    // A new style sheet restyles the label even when it is the same text.
    const QString style = value_style(color);
    if (value_label->styleSheet() != style)
        value_label->setStyleSheet(style);
}

void SummaryCard::set_navigation(const QString &hint, std::function<void()> callback) {
    m_callback = std::move(callback);
    hint_label->setText(hint);
    hint_label->setVisible(!hint.isEmpty());
    setToolTip(hint);
    // The arrow is put back when the callback is empty, so a card that loses its navigation no
    // longer looks clickable.
    setCursor(m_callback ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SummaryCard::paintEvent(QPaintEvent *) { PanelGroupBox::paint_panel(this, rect(), PanelGroupBox::BORDER, Qt::white); }

void SummaryCard::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && m_callback) {
        event->accept();
        // The callback may switch tabs and refresh this very card; keep a copy.
        const auto callback = m_callback;
        callback();
        return;
    }
    // Other buttons, and left presses on a card without a callback, get the base handling, which
    // lets the parent widget see them.
    QFrame::mousePressEvent(event);
}
