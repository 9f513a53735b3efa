#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

struct BackupFrequencyOption {
    QString key;
    QString label;
};

// In the order the settings screen offers them.
inline const QList<BackupFrequencyOption> BACKUP_FREQUENCY_OPTIONS = {
    {QStringLiteral("startup"), QStringLiteral("при запуске")},
    {QStringLiteral("daily"), QStringLiteral("ежедневно")},
    {QStringLiteral("weekly"), QStringLiteral("еженедельно")},
    {QStringLiteral("monthly"), QStringLiteral("ежемесячно")},
};

// The check server's access token. Kept in the user's credential store, never as
// plain text in the settings table.
inline const QString SERVER_API_TOKEN_KEY = QStringLiteral("server_api_token");

struct BackupSettings {
    bool backup_enabled = false;
    QString backup_folder_path; // empty: the default backup folder
    QString backup_frequency;   // a label of BACKUP_FREQUENCY_OPTIONS
    int backup_max_copies = 10;
    bool backup_include_attachments = false;
    QString backup_last_success_at; // time stamp, or empty

    QVariantMap to_record() const;
};

struct DocumentSettings {
    bool documents_auto_open_after_generation = true;

    QVariantMap to_record() const;
};

struct ApplicationSettings {
    bool app_confirm_close_on_exit = true;

    QVariantMap to_record() const;
};

struct VerificationSettings {
    int verification_freshness_days = 30;
    bool provider_live_checks_enabled = true;
    int provider_timeout_seconds = 12;
    bool provider_assisted_fallback_enabled = true;
    bool employer_inn_live_enabled = false;
    bool enable_server_employer_lookup = true;
    bool enable_server_employee_inn_lookup = true;
    QString server_base_url;
    QString server_api_token; // secret: never log, show or copy it anywhere
    int server_timeout_seconds = 30;

    QVariantMap to_record() const;
};

// The settings table: one text value per key, and four typed groups on top of it.
// Every call opens its own connection and commits before it returns.
class SettingsRepository {
public:
    // The stored text of the key; a stored NULL gives ""; a key without a row gives
    // default_value. The access token is answered from the credential store.
    QString get_value(const QString &key, const QString &default_value = QString()) const;
    // Inserts or replaces the key's value. The access token goes to the credential store.
    void set_value(const QString &key, const QString &value) const;

    BackupSettings get_backup_settings() const;
    DocumentSettings get_document_settings() const;
    ApplicationSettings get_application_settings() const;
    VerificationSettings get_verification_settings() const;
    // The same with server_api_token left empty: the credential store is not asked.
    // For a worker thread that was handed a copy of the token read on the interface
    // thread (the store's jobs need that thread's event loop).
    VerificationSettings get_verification_settings_except_token() const;
    // verification_freshness_days alone (the same default and bound), without touching the
    // credential store.
    int get_verification_freshness_days() const;

    // Each save stores its group as a whole or not at all (one transaction); a key the
    // record lacks is stored with its save default.
    void save_backup_settings(const QVariantMap &settings) const;
    void save_backup_settings(const BackupSettings &settings) const { save_backup_settings(settings.to_record()); }
    void save_document_settings(const QVariantMap &settings) const;
    void save_document_settings(const DocumentSettings &settings) const {
        save_document_settings(settings.to_record());
    }
    void save_application_settings(const QVariantMap &settings) const;
    void save_application_settings(const ApplicationSettings &settings) const {
        save_application_settings(settings.to_record());
    }
    // Raises a DataStorageError when the credential store cannot take the access token
    // (an empty one included, which clears it); nothing of the group is stored then.
    // Without the token key in the record the stored token is left untouched.
    void save_verification_settings(const QVariantMap &settings) const;
    void save_verification_settings(const VerificationSettings &settings) const {
        save_verification_settings(settings.to_record());
    }

    // A whole decimal number (optional sign, blanks around it); anything else gives
    // default_value.
    static int _parse_int(const QVariant &value, int default_value);
    // A key or a label of BACKUP_FREQUENCY_OPTIONS in any letter case to its key;
    // anything else to "startup".
    static QString _normalize_backup_frequency_key(const QVariant &value);
    static QString _normalize_backup_frequency_label(const QVariant &value);

private:
    using KeyValue = QPair<QString, QString>;

    QString read_server_api_token() const;
    QVariantMap read_values(const QStringList &keys) const;
    // token: the group's access token (empty clears it), or nullopt for a group without one.
    void write_group(const QList<KeyValue> &rows, const std::optional<QString> &token = std::nullopt) const;
    void blank_plain_token() const;
};
