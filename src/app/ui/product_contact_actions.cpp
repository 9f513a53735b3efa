/*
 * Hands an address or a text to the desktop and reports through a message box. The two openers
 * show a box only on failure, while the two copiers confirm with one, since a clipboard write
 * leaves nothing to see.
 */
#include "ui/product_contact_actions.h"

#include "app_metadata.h"
#include "platform/desktop_opener.h"
#include "ui/message_box.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

namespace {

QString lines(const QString &message, const QString &value) { return message + QLatin1Char('\n') + value; }

} // namespace

void open_product_website(QWidget *parent, const QString &title) {
    if (!desktop_opener()->open_url(QUrl(WEBSITE_URL)))
        MessageBox::warning(parent, title, lines(QStringLiteral("Не удалось открыть сайт:"), WEBSITE_URL));
}

void contact_product_support(QWidget *parent, const QString &title) {
    // A false return leads to the fallback, which spells out the address so that the user can
    // write by hand.
    if (!desktop_opener()->open_url(QUrl(build_support_mailto_url())))
        MessageBox::warning(parent, title,
                            lines(QStringLiteral("Не удалось открыть почтовый клиент."),
                                  QStringLiteral("Напишите на ") + SUPPORT_EMAIL + QLatin1Char('.')));
}

void copy_support_email(QWidget *parent, const QString &title) {
    QGuiApplication::clipboard()->setText(SUPPORT_EMAIL);
    MessageBox::information(parent, title, lines(QStringLiteral("Email поддержки скопирован:"), SUPPORT_EMAIL));
}

void copy_product_requisites(QWidget *parent, const QString &title) {
    // Built once, so the clipboard and the box carry the same text.
    const QString requisites = build_formatted_requisites();
    QGuiApplication::clipboard()->setText(requisites);
    MessageBox::information(parent, title, lines(QStringLiteral("Реквизиты скопированы:"), requisites));
}
