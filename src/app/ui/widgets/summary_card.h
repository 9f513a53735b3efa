#pragma once

#include <QFrame>
#include <QString>
#include <QVariant>

#include <functional>

class QLabel;
class QMouseEvent;
class QPaintEvent;

// A framed figure: a title (wrapping onto further lines where the card is narrow), a large
// value and an optional hint below it. Accessibility tools read the title as the card's name
// and the value as its description. A card with a navigation callback shows a pointing hand
// and runs the callback on a left click.
class SummaryCard : public QFrame {
    Q_OBJECT
public:
    static inline const QString NEUTRAL_COLOR = QStringLiteral("#38598b");
    static constexpr int MINIMUM_HEIGHT = 86;

    explicit SummaryCard(const QString &title, QWidget *parent = nullptr);

    QString title() const;
    // The value as trimmed text; no value or an empty text shows "нет" (0 shows "0").
    void set_value(const QVariant &value);
    // The value's colour as "#rrggbb"; its size and weight stay.
    void set_tone(const QString &color);
    // The hint shows under the value and as the tooltip, only when it is not empty.
    void set_navigation(const QString &hint = QString(), std::function<void()> callback = {});
    bool has_navigation() const { return static_cast<bool>(m_callback); }

    QLabel *value_label = nullptr;
    QLabel *hint_label = nullptr;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title_label = nullptr;
    std::function<void()> m_callback;
};
