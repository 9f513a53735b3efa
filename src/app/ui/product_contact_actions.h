#pragma once

#include <QString>

class QWidget;

// The maker's contacts as the settings screen's product section and the about dialog offer
// them. Every message box they show is titled `title` and has parent `parent`.

// Opens the web-site address with the desktop's handler; on failure warns
// "Не удалось открыть сайт:" with the address on the next line.
void open_product_website(QWidget *parent, const QString &title);
// Opens the support mail link; on failure warns "Не удалось открыть почтовый клиент." and
// "Напишите на <address>." on the next line.
void contact_product_support(QWidget *parent, const QString &title);
// Puts the support address on the clipboard and says so, with the address.
void copy_support_email(QWidget *parent, const QString &title);
// Puts the requisites block on the clipboard and says so, with the whole block.
void copy_product_requisites(QWidget *parent, const QString &title);
