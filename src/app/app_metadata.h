#pragma once

#include "build_config.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Names, version, release history, the maker's pages and requisites. Everything
// here is built in; nothing is read from a file or the database.

inline const QString BRAND_NAME = QStringLiteral("Ортавин");
inline const QString PRODUCT_NAME = QStringLiteral("Кадрион");
inline const QString APP_NAME = BRAND_NAME + QLatin1Char(' ') + PRODUCT_NAME;
inline const QString APP_VERSION = QStringLiteral("0.9.5");
inline const QString BUILD_DATE = QStringLiteral("2026-04-11");
inline const QString RELEASE_CHANNEL = QStringLiteral("stable");
inline const QString DEVELOPER_NAME = BRAND_NAME;
inline const QString APP_DESCRIPTION = QStringLiteral(
    "Ортавин Кадрион — локальное настольное приложение для учета иностранных работников, "
    "контроля сроков, документов и управленческих расчетов.");

// Scheme and host, no trailing slash.
inline const QString WEBSITE_URL = QString::fromUtf8(KADRION_WEBSITE_URL);
inline const QString WEBSITE_DOMAIN = QString::fromUtf8(KADRION_WEBSITE_DOMAIN);
inline const QString DOWNLOAD_PAGE_URL = WEBSITE_URL + QStringLiteral("/download.html");
inline const QString UPDATES_PAGE_URL = WEBSITE_URL + QStringLiteral("/updates.html");
inline const QString LATEST_RELEASE_INFO_URL = WEBSITE_URL + QStringLiteral("/data/latest-release.json");
inline const QString RELEASES_INFO_URL = WEBSITE_URL + QStringLiteral("/data/releases.json");
inline const QString SUPPORT_EMAIL = QString::fromUtf8(KADRION_SUPPORT_EMAIL);
inline const QString GENERAL_CONTACT_EMAIL = QString::fromUtf8(KADRION_GENERAL_CONTACT_EMAIL);
inline const QString SUPPORT_CONTACT = SUPPORT_EMAIL;
inline const QString WEBSITE_PLACEHOLDER = WEBSITE_URL;
inline const QString OWNER_LEGAL_NAME = QString::fromUtf8(KADRION_OWNER_LEGAL_NAME);
inline const QString OWNER_INN = QString::fromUtf8(KADRION_OWNER_INN);
inline const QString OWNER_OGRNIP = QString::fromUtf8(KADRION_OWNER_OGRNIP);
inline const QString OWNER_REGION = QString::fromUtf8(KADRION_OWNER_REGION);

struct ReleaseEntry {
    QString version;
    QString date;  // storage form
    QString channel;
    QString title;
    QStringList changes;

    bool operator==(const ReleaseEntry &) const = default;
};

// Newest first; the first entry is the current version.
inline const QList<ReleaseEntry> RELEASE_HISTORY = {
    {APP_VERSION,
     BUILD_DATE,
     RELEASE_CHANNEL,
     QStringLiteral("Понятные статусы проверок и следующие действия"),
     {
         QStringLiteral("Улучшено отображение результатов проверок: статусы работодателя, сотрудника, РКЛ и "
                        "патента стали понятнее и точнее."),
         QStringLiteral("Исправлены формулировки controlled failure для проверки работодателя по ИНН без "
                        "ложных сообщений о недоступности онлайн-проверки или успешном fallback."),
         QStringLiteral("Проверка ИНН работника, РКЛ и патента теперь честно показывает assisted и "
                        "evidence-first сценарии с понятными следующими действиями."),
         QStringLiteral("Карточки, summary и registry labels используют согласованные user-facing статусы "
                        "вместо generic online-failure сообщений."),
     }},
    {QStringLiteral("0.9.0"),
     QStringLiteral("2026-04-08"),
     QStringLiteral("stable"),
     QStringLiteral("Локальный desktop MVP"),
     {
         QStringLiteral("SQLite-база, модульная структура и основные реестры."),
         QStringLiteral("Документы, сроки, проверки, вложения, смены, расчеты и выплаты."),
         QStringLiteral("Реестр проблемных сотрудников и bulk-операции."),
     }},
};

ReleaseEntry get_current_release_entry();
// The notes of the given entry, or of the current entry when none (or an empty
// entry) is given. Empty fields fall back to the current version, build date,
// channel and "Текущий релиз".
QString build_release_notes_text(const std::optional<ReleaseEntry> &entry = std::nullopt);
// Four lines: legal name, "ИНН …", "ОГРНИП …", "Регион: …".
QString build_formatted_requisites();
QString build_support_mailto_url();
QString build_main_window_title();

inline const QString CURRENT_RELEASE_NOTES = build_release_notes_text();
