/*
 * Shown when a lookup by INN brought no online details: it explains the outcome, offers to apply
 * the employer type found locally, and helps the user continue by hand on the official site. The
 * reason for the outcome is reduced to a group once, in the constructor, and that group selects
 * the mode and hint texts. Opening the site copies the search text to the clipboard, and a
 * successful opening rewrites those two texts and is remembered. The caller reads the user's
 * decision through get_data(); the card's values are only displayed.
 */
#include "ui/dialogs/employer_inn_fallback_dialog.h"

#include "platform/desktop_opener.h"
#include "services/providers/employer_registry_provider.h"
#include "ui/message_box.h"
#include "ui/window_size.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shared by the window and the warning box, so both carry the same title.
const QString TITLE = QStringLiteral("Заполнение по ИНН");

// Unavailable leaves the switch and takes the text after it, so that text also serves as the
// answer for a value no case matches. The switch has no default, which lets a compiler warn when a
// new group is not handled here.
QString mode_line(InnReasonGroup group) {
    switch (group) {
    case InnReasonGroup::NotFound:
        return QStringLiteral("Режим: Контролируемый ответ официального источника");
    case InnReasonGroup::SwitchedOff:
        return QStringLiteral("Режим: Локальная обработка");
    case InnReasonGroup::Unavailable:
        break;
    }
    return QStringLiteral("Режим: Контролируемый fallback");
}

// Selects by the same groups as mode_line(), so a new group needs a text in both functions.
QString hint(InnReasonGroup group) {
    switch (group) {
    case InnReasonGroup::NotFound:
        return QStringLiteral("Запись по ИНН не найдена в официальном источнике ФНС. При необходимости можно открыть "
                              "официальный источник и проверить реквизиты вручную.");
    case InnReasonGroup::SwitchedOff:
        return QStringLiteral("Автоматическая официальная проверка сейчас недоступна по конфигурации. При "
                              "необходимости можно открыть официальный источник и продолжить вручную.");
    case InnReasonGroup::Unavailable:
        break;
    }
    return QStringLiteral("Официальный источник временно недоступен или серверная проверка не завершилась. Можно "
                          "открыть официальный источник ФНС и продолжить вручную.");
}

// Joins the filled values among three card fields into one line for reference. With short_name
// "A", a blank full_name and ogrn_or_ogrnip "123" it gives "Текущие значения карточки: Краткое
// наименование: A | ОГРН / ОГРНИП: 123".
QString card_summary(const QVariantMap &current_values) {
    struct Part {
        const char *key;
        const char *label;
    };
    const Part parts[] = {{"short_name", "Краткое наименование"},
                          {"full_name", "Полное наименование"},
                          {"ogrn_or_ogrnip", "ОГРН / ОГРНИП"}};
    QStringList shown;
    for (const Part &part : parts) {
        const QString value = current_values.value(QString::fromLatin1(part.key)).toString().trimmed();
        // Blank parts are skipped whole, so no label stands without a value and no separator is
        // doubled.
        if (!value.isEmpty())
            shown.append(QString::fromUtf8(part.label) + QStringLiteral(": ") + value);
    }
    if (shown.isEmpty())
        return QStringLiteral("В карточке пока нет заполненных реквизитов, которые можно было бы использовать как "
                              "справочные.");
    return QStringLiteral("Текущие значения карточки: ") + shown.join(QStringLiteral(" | "));
}

// Plain text keeps markup characters in service messages and card values from being rendered as
// formatting. Word wrap makes the height depend on the width, which the window size computed at
// the end of the constructor takes into account.
QLabel *wrapped_label(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The group and the type are taken from the result parameter, not from m_result, so they do not
// depend on the order in which the members are initialized. An empty type means that it could not
// be determined locally, and the label, the check box and get_data() all follow from that.
EmployerInnFallbackDialog::EmployerInnFallbackDialog(const EmployerAutofillResult &result,
                                                     const QVariantMap &current_values, QWidget *parent)
    : QDialog(parent), m_result(result), m_group(inn_reason_group(result.fallback_reason)),
      m_type(result.fields.value(QStringLiteral("type")).toString().trimmed()) {
    setWindowTitle(TITLE);

    auto *layout = new QVBoxLayout(this);
    message_label = wrapped_label(result.message, this);
    mode_label = wrapped_label(mode_line(m_group), this);
    inn_label = wrapped_label(QStringLiteral("ИНН для поиска: ") + result.inn, this);
    type_label = wrapped_label(
        m_type.isEmpty() ? QStringLiteral("Локально определить тип работодателя по введенному ИНН не удалось.")
                         : QStringLiteral("Локально определен только тип работодателя: %1.").arg(m_type),
        this);
    notice_label = wrapped_label(QStringLiteral("Текущие значения карточки не считаются полученными из официального "
                                                "источника и не будут применены автоматически."),
                                 this);
    card_summary_label = wrapped_label(card_summary(current_values), this);
    apply_type_check = new QCheckBox(QStringLiteral("Применить локально определенный тип работодателя"), this);
    apply_type_check->setObjectName(QStringLiteral("apply_type"));
    // A type that was found is applied unless the user unticks the box; without one the box is
    // unticked and disabled, so it cannot be turned on.
    apply_type_check->setChecked(!m_type.isEmpty());
    apply_type_check->setEnabled(!m_type.isEmpty());
    hint_label = wrapped_label(hint(m_group), this);
    open_source_button = new QPushButton(QStringLiteral("Открыть официальный источник"), this);

    // The casts give the list a single element type; pointers to different widget classes would
    // not compile here. The order of the list is the order on screen.
    for (QWidget *w : {static_cast<QWidget *>(message_label), static_cast<QWidget *>(mode_label),
                       static_cast<QWidget *>(inn_label), static_cast<QWidget *>(type_label),
                       static_cast<QWidget *>(notice_label), static_cast<QWidget *>(card_summary_label),
                       static_cast<QWidget *>(apply_type_check), static_cast<QWidget *>(hint_label)})
        layout->addWidget(w);
    layout->addWidget(open_source_button, 0, Qt::AlignLeft);
    layout->addStretch(1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    continue_button = buttons->button(QDialogButtonBox::Ok);
    // Changing the text leaves the button's role as it was, so it still triggers accepted, and the
    // renamed cancel button still triggers rejected.
    continue_button->setText(QStringLiteral("Продолжить"));
    cancel_button = buttons->button(QDialogButtonBox::Cancel);
    cancel_button->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Taller where the wrapped texts need it, so that none of them is cut off.
    resize_within_screen(this, QSize(520, std::max(280, layout->totalHeightForWidth(520))));

    // The lambda drops the returned bool, as open_official_source() reports a failure to the user
    // itself. Opening the site does not close the dialog.
    connect(open_source_button, &QPushButton::clicked, this, [this] { open_official_source(); });
}

// An address supplied with the result takes precedence over the general manual search page.
QString EmployerInnFallbackDialog::page_url() const {
    return m_result.assistance_url.isEmpty() ? tax_service_addresses().manual_search_url : m_result.assistance_url;
}

// Falls back to the INN itself, so the user still has something to paste into the search form when
// the result brings no text of its own.
QString EmployerInnFallbackDialog::copy_text() const {
    return m_result.assistance_copy_text.isEmpty() ? m_result.inn : m_result.assistance_copy_text;
}

// Returns true only when the desktop accepted the address. The clipboard is filled first, so the
// text is ready to paste when the browser appears, and it stays there even if the opening fails. A
// blank text leaves the clipboard untouched.
bool EmployerInnFallbackDialog::open_official_source() {
    const QString text = copy_text().trimmed();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);

    // Only a web address goes to the desktop: anything else handed over (a file: address,
    // a network path, a custom scheme) could start a program on this machine.
    const QString url = page_url().trimmed();
    // The order matters: the address is handed to the desktop only after the web check has passed.
    // Strict parsing makes a malformed address invalid instead of silently correcting it. On
    // either failure the labels and m_assisted_started keep their state, so the user can press the
    // button again.
    if (!is_web_url(url) || !desktop_opener()->open_url(QUrl(url, QUrl::StrictMode))) {
        MessageBox::warning(this, TITLE, QStringLiteral("Не удалось открыть официальный источник в браузере."));
        return false;
    }
    // Set only after a successful opening and not cleared by a later failed attempt.
    m_assisted_started = true;
    mode_label->setText(QStringLiteral("Режим: Ассистированная проверка через официальный источник"));
    hint_label->setText(text.isEmpty() ? QStringLiteral("Официальный источник открыт в браузере.")
                                       : QStringLiteral("Официальный источник открыт. ИНН скопирован в буфер обмена "
                                                        "для поиска."));
    return true;
}

// The type is returned even when the box is unticked, so the caller must look at apply_type before
// using it. apply_type is true only with a non-empty type, even if the box was ticked by code
// while disabled.
QVariantMap EmployerInnFallbackDialog::get_data() const {
    return {
        {QStringLiteral("apply_type"), apply_type_check->isChecked() && !m_type.isEmpty()},
        {QStringLiteral("type"), m_type},
        {QStringLiteral("assisted_started"), m_assisted_started},
    };
}
