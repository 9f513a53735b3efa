#pragma once

#include "app_metadata.h"
#include "errors.h"
#include "platform/http_client.h"
#include "repositories/settings_repository.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

inline const QString APP_UPDATES_DISMISSED_VERSION_KEY = QStringLiteral("app_updates_dismissed_version");
inline const QString APP_UPDATES_LAST_CHECKED_AT_KEY = QStringLiteral("app_updates_last_checked_at");
inline const QString APP_UPDATES_LAST_CHECK_ERROR_KEY = QStringLiteral("app_updates_last_check_error");
inline const QString APP_UPDATES_LAST_KNOWN_VERSION_KEY = QStringLiteral("app_updates_last_known_version");
inline const QString APP_UPDATES_LAST_KNOWN_BUILD_DATE_KEY = QStringLiteral("app_updates_last_known_build_date");
inline const QString APP_UPDATES_LAST_KNOWN_CHANNEL_KEY = QStringLiteral("app_updates_last_known_channel");
inline const QString APP_UPDATES_LAST_KNOWN_TITLE_KEY = QStringLiteral("app_updates_last_known_title");
inline const QString APP_UPDATES_LAST_KNOWN_NOTES_JSON_KEY = QStringLiteral("app_updates_last_known_notes_json");

inline constexpr double DEFAULT_UPDATE_CHECK_TIMEOUT_SECONDS = 3.0;
inline constexpr int MAX_RELEASE_NOTES = 8;
// The latest-release document is a few hundred bytes; anything near this is not it.
inline constexpr qint64 RELEASE_DOCUMENT_BODY_CAP = 1024 * 1024;

inline const QString UPDATE_STATUS_NEWER_PREFIX = QStringLiteral("Доступна новая версия ");
inline const QString UPDATE_STATUS_UP_TO_DATE = QStringLiteral("Установлена актуальная версия");
inline const QString UPDATE_STATUS_CHECK_FAILED = QStringLiteral("Не удалось проверить наличие новой версии");
inline const QString UPDATE_STATUS_NOT_CHECKED = QStringLiteral("Проверка новых версий выполняется при запуске");

inline const QString UPDATE_ERROR_SERVER_STATUS_PREFIX = QStringLiteral("Сервер вернул ошибку ");
inline const QString UPDATE_ERROR_SITE_UNREACHABLE = QStringLiteral("Сайт недоступен");
inline const QString UPDATE_ERROR_BAD_FORMAT = QStringLiteral("Сведения о выпуске получены в неверном формате");

struct UpdateCheckResult {
    bool success = false;
    QString current_version;
    QString latest_version;
    QString build_date;
    QString release_channel;
    QString title;
    QStringList release_notes;
    QString download_page_url;
    QString updates_page_url;
    bool should_notify = false;
};
Q_DECLARE_METATYPE(UpdateCheckResult)

struct UpdateStatus {
    QString status_label;
};

// The values the check reads from the latest-release document.
struct ReleaseDocument {
    QString version;
    QString build_date;
    QString release_channel;
    QString title;
    QStringList release_notes; // at most MAX_RELEASE_NOTES
};

// Takes the document's address and a time-out in seconds and returns the document.
// Fails by throwing a UserError whose message() is the text recorded as the failure.
using ReleaseDocumentLoader = std::function<QJsonObject(const QString &url, double timeout_seconds)>;

// Thrown by a loader whose exchange was stopped from outside (the program is closing).
// Such a check records nothing.
class UpdateCheckCancelled : public UserError {
public:
    UpdateCheckCancelled() : UserError(QStringLiteral("Проверка обновлений прервана")) {}
};

// The HTTP loader: GET with the program's User-Agent, redirects followed; the time-out
// bounds connecting and each read, four times it bounds the whole exchange, and the
// body may not pass RELEASE_DOCUMENT_BODY_CAP. Raises UserError with the failure text,
// or UpdateCheckCancelled when `cancel` was set.
QJsonObject load_release_document(const QString &url, double timeout_seconds, const HttpCancelFlag &cancel = {});

// The failure text of an exchange that did not give a usable body; empty when it did.
QString release_document_failure_text(const HttpResponse &response);

// Reads the keys the check uses; every other key is ignored.
ReleaseDocument read_release_document(const QJsonObject &document);

// All runs of decimal digits, each as a whole number written without leading zeros
// (kept as text, so that no run is too long to compare); {"0"} when there are none.
QStringList version_key(const QString &version);

// Asks the maker's web site whether a newer release is published, and remembers the
// outcome in the settings table. Keeps no state of its own between calls.
class UpdateService {
public:
    explicit UpdateService(SettingsRepository settings = SettingsRepository(),
                           QString latest_release_info_url = LATEST_RELEASE_INFO_URL,
                           QString download_page_url = DOWNLOAD_PAGE_URL, QString updates_page_url = UPDATES_PAGE_URL,
                           ReleaseDocumentLoader loader = {});

    // Never throws: a failure of the loader or of the settings store gives a result
    // with success false. A missing, zero or negative time-out means 3 seconds.
    UpdateCheckResult check_for_updates(std::optional<double> timeout_seconds = std::nullopt) const;
    // From the settings alone, no network.
    UpdateStatus get_update_status() const;
    void dismiss_version(const QString &version) const;
    static bool is_version_newer(const QString &remote_version, const QString &current_version);

    const QString &latest_release_info_url() const { return m_latest_release_info_url; }
    const QString &download_page_url() const { return m_download_page_url; }
    const QString &updates_page_url() const { return m_updates_page_url; }

private:
    UpdateCheckResult failed_result() const;

    SettingsRepository m_settings;
    QString m_latest_release_info_url;
    QString m_download_page_url;
    QString m_updates_page_url;
    ReleaseDocumentLoader m_loader;
};
