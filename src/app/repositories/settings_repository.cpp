/*
 * Turns the key/value text rows of the settings table into typed settings groups and back, and
 * keeps the check-server token in the system's credential store instead of the table. Getters
 * fetch a group's rows with read_values, fill gaps through stored_or and then parse, bound or
 * normalize each text, so bad stored text yields a usable value. Savers turn a record of typed
 * values into canonical text and hand all rows to write_group, which commits them together. The
 * token takes its own path: reading it can itself write, because a plain copy found in the table
 * is moved into the store and then blanked.
 */
#include "repositories/settings_repository.h"

#include "app_metadata.h"
#include "database/connection.h"
#include "errors.h"
#include "platform/secret_store.h"
#include "platform/variant_kinds.h"
#include "services/server_endpoint_resolver.h"

#include <QRegularExpression>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The first line of the error that write_group raises when the credential store fails; the store's
// own message follows on the next line.
const QString kTokenNotSaved = QStringLiteral(
    "Не удалось сохранить токен доступа к серверу проверок: хранилище учетных данных системы недоступно. "
    "В открытом виде токен не сохраняется.");

// Turns NULL and invalid values into the empty text, so callers can compare and trim without
// testing for them first.
QString text_of(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return QString();
    return value.toString();
}

// The stored text of key, or fallback when the key has no row; a stored NULL is "".
QString stored_or(const QVariantMap &values, const QString &key, const QString &fallback) {
    // A missing row and an empty one differ here: without a row a number setting gets its fallback
    // at once, while a stored NULL becomes "" and reaches that default only because _parse_int
    // rejects it.
    const auto it = values.constFind(key);
    return it == values.constEnd() ? fallback : text_of(*it);
}

// Backup flags are on only for exactly "1"; every other flag is on unless exactly "0".
bool on_when_one(const QString &stored) { return stored == QLatin1String("1"); }
// A blank or NULL stored value therefore reads as on here, but as off through on_when_one.
bool on_unless_zero(const QString &stored) { return stored != QLatin1String("0"); }

// A given flag value: true booleans, non-zero numbers, and texts other than "", "0"
// and "false" count as on.
bool given_flag(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return false;
    return value.toBool();
}

// There is a lower bound only: a stored "-5" for the number of backup copies becomes 1, while a
// huge number stays as _parse_int clamped it.
int bounded(int value, int lower) { return std::max(value, lower); }

// Writes the two texts that on_when_one and on_unless_zero both read back to the same flag, so a
// saved flag means the same under either rule.
QString flag_text(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// Saturates instead of wrapping: 3000000000 becomes 2147483647, where a plain cast would give a
// negative number.
int clamp_to_int(qint64 value) {
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

// The keys are the row keys of the settings table and also the ones save_backup_settings looks up,
// so a record can be changed and handed back. The values stay typed; turning them into text is
// left to the saver.
QVariantMap BackupSettings::to_record() const {
    return {
        {QStringLiteral("backup_enabled"), backup_enabled},
        {QStringLiteral("backup_folder_path"), backup_folder_path},
        {QStringLiteral("backup_frequency"), backup_frequency},
        {QStringLiteral("backup_max_copies"), backup_max_copies},
        {QStringLiteral("backup_include_attachments"), backup_include_attachments},
        {QStringLiteral("backup_last_success_at"), backup_last_success_at},
    };
}

QVariantMap DocumentSettings::to_record() const {
    return {{QStringLiteral("documents_auto_open_after_generation"), documents_auto_open_after_generation}};
}

QVariantMap ApplicationSettings::to_record() const {
    return {{QStringLiteral("app_confirm_close_on_exit"), app_confirm_close_on_exit}};
}

// The token's key is present even when server_api_token is blank. Passing this record to
// save_verification_settings thus counts as giving a token: blank text removes the stored one,
// which matters for settings read by get_verification_settings_except_token.
QVariantMap VerificationSettings::to_record() const {
    return {
        {QStringLiteral("verification_freshness_days"), verification_freshness_days},
        {QStringLiteral("provider_live_checks_enabled"), provider_live_checks_enabled},
        {QStringLiteral("provider_timeout_seconds"), provider_timeout_seconds},
        {QStringLiteral("provider_assisted_fallback_enabled"), provider_assisted_fallback_enabled},
        {QStringLiteral("employer_inn_live_enabled"), employer_inn_live_enabled},
        {QStringLiteral("enable_server_employer_lookup"), enable_server_employer_lookup},
        {QStringLiteral("enable_server_employee_inn_lookup"), enable_server_employee_inn_lookup},
        {QStringLiteral("server_base_url"), server_base_url},
        {SERVER_API_TOKEN_KEY, server_api_token},
        {QStringLiteral("server_timeout_seconds"), server_timeout_seconds},
    };
}

// ---- values -----------------------------------------------------------------------

QString SettingsRepository::get_value(const QString &key, const QString &default_value) const {
    // The token must not be read from the table alone, since its row is normally blank. An empty
    // token counts as missing and gives the default, whereas any other key with an empty row gives
    // the empty text.
    if (key == SERVER_API_TOKEN_KEY) {
        const QString token = read_server_api_token();
        return token.isEmpty() ? default_value : token;
    }
    return stored_or(read_values({key}), key, default_value);
}

void SettingsRepository::set_value(const QString &key, const QString &value) const {
    if (key == SERVER_API_TOKEN_KEY) {
        // Goes through write_group with no rows, so the store and the blanking of the plain row
        // are handled as in a group save. A value of spaces alone trims to "" and removes the
        // token.
        write_group({}, value.trimmed());
        return;
    }
    write_group({{key, value}});
}

// Fetches several keys in one statement, with one placeholder for each key and the keys bound as
// values. Keys without a row are absent from the result, and stored_or relies on that to choose
// the fallback.
QVariantMap SettingsRepository::read_values(const QStringList &keys) const {
    SqliteConnection db = get_connection();
    const RecordList rows = db.query(
        QStringLiteral("SELECT key, value FROM settings WHERE key IN (%1)").arg(placeholders(int(keys.size()))),
        QVariantList(keys.cbegin(), keys.cend()));
    QVariantMap values;
    for (const Record &row : rows)
        values.insert(row.value(QStringLiteral("key")).toString(), row.value(QStringLiteral("value")));
    return values;
}

// ---- parsing ----------------------------------------------------------------------

int SettingsRepository::_parse_int(const QVariant &value, int default_value) {
    if (!value.isValid() || value.isNull())
        return default_value;
    // Unsigned 64-bit values are handled before the signed branch, because toLongLong would turn
    // the largest of them negative and the clamp would then pick the wrong end.
    if (value.typeId() == QMetaType::ULongLong)
        return value.toULongLong() > quint64(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                              : int(value.toULongLong());
    if (holds_integer(value))
        return clamp_to_int(value.toLongLong());
    if (holds_real(value)) {
        const double d = value.toDouble();
        // Only whole numbers are taken: 12.0 gives 12, while 12.5, NaN and the infinities give the
        // default.
        if (!std::isfinite(d) || d != std::trunc(d))
            return default_value;
        // The clamp has to come before the cast, since converting a double outside the range of
        // int is undefined in C++.
        return int(std::clamp<double>(d, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray)
        return default_value;
    // Leading zeros are dropped from the digits but one digit is always kept: "007" captures "7"
    // and "000" captures "0". Text such as "12.0", "1e3" or "" does not match and gives the
    // default.
    static const QRegularExpression whole(QStringLiteral("^([+-]?)0*([0-9]+)$"));
    const QRegularExpressionMatch m = whole.match(value.toString().trimmed());
    if (!m.hasMatch())
        return default_value;
    const bool negative = m.captured(1) == QLatin1String("-");
    const QString digits = m.captured(2);
    // With leading zeros gone, more than ten digits is beyond int for certain. Up to ten digits
    // (at most 9999999999) fit in qint64, so the conversion below cannot overflow, and
    // clamp_to_int settles the rest.
    if (digits.size() > 10)
        return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    const qint64 magnitude = digits.toLongLong();
    return clamp_to_int(negative ? -magnitude : magnitude);
}

// Accepts either the key or the label, because the getter hands out labels and the table stores
// keys. Only the input is lowercased, so an entry of BACKUP_FREQUENCY_OPTIONS has to be in lower
// case to be matched.
QString SettingsRepository::_normalize_backup_frequency_key(const QVariant &value) {
    const QString text = text_of(value).trimmed().toLower();
    for (const BackupFrequencyOption &option : BACKUP_FREQUENCY_OPTIONS) {
        if (text == option.key || text == option.label)
            return option.key;
    }
    // Unknown or blank text falls back to the first option, so the order of the table matters and
    // it must not be empty.
    return BACKUP_FREQUENCY_OPTIONS.first().key;
}

QString SettingsRepository::_normalize_backup_frequency_label(const QVariant &value) {
    // Going through the key first lets a label, a key or unknown text all end in a label from the
    // table.
    const QString key = _normalize_backup_frequency_key(value);
    for (const BackupFrequencyOption &option : BACKUP_FREQUENCY_OPTIONS) {
        if (option.key == key)
            return option.label;
    }
    return BACKUP_FREQUENCY_OPTIONS.first().label;
}

// ---- groups -----------------------------------------------------------------------

BackupSettings SettingsRepository::get_backup_settings() const {
    const QVariantMap v = read_values({
        QStringLiteral("backup_enabled"),
        QStringLiteral("backup_folder_path"),
        QStringLiteral("backup_frequency"),
        QStringLiteral("backup_max_copies"),
        QStringLiteral("backup_include_attachments"),
        QStringLiteral("backup_last_success_at"),
    });
    BackupSettings s;
    s.backup_enabled = on_when_one(stored_or(v, QStringLiteral("backup_enabled"), QStringLiteral("0")));
    s.backup_folder_path = stored_or(v, QStringLiteral("backup_folder_path"), QString());
    // The field carries the label, not the stored key; save_backup_settings maps it back.
    s.backup_frequency =
        _normalize_backup_frequency_label(stored_or(v, QStringLiteral("backup_frequency"), QStringLiteral("startup")));
    // Two defaults work in turn: "10" when there is no row, and 10 when the row's text is no whole
    // number. The bound then raises 0 or less to 1.
    s.backup_max_copies =
        bounded(_parse_int(stored_or(v, QStringLiteral("backup_max_copies"), QStringLiteral("10")), 10), 1);
    s.backup_include_attachments =
        on_when_one(stored_or(v, QStringLiteral("backup_include_attachments"), QStringLiteral("0")));
    s.backup_last_success_at = stored_or(v, QStringLiteral("backup_last_success_at"), QString());
    return s;
}

DocumentSettings SettingsRepository::get_document_settings() const {
    const QString key = QStringLiteral("documents_auto_open_after_generation");
    DocumentSettings s;
    s.documents_auto_open_after_generation = on_unless_zero(stored_or(read_values({key}), key, QStringLiteral("1")));
    return s;
}

ApplicationSettings SettingsRepository::get_application_settings() const {
    const QString key = QStringLiteral("app_confirm_close_on_exit");
    ApplicationSettings s;
    s.app_confirm_close_on_exit = on_unless_zero(stored_or(read_values({key}), key, QStringLiteral("1")));
    return s;
}

// Reads the one row with the same default and bound as get_verification_settings_except_token; the
// two have to be changed together.
int SettingsRepository::get_verification_freshness_days() const {
    const QString key = QStringLiteral("verification_freshness_days");
    return bounded(_parse_int(stored_or(read_values({key}), key, QStringLiteral("30")), 30), 1);
}

VerificationSettings SettingsRepository::get_verification_settings() const {
    VerificationSettings s = get_verification_settings_except_token();
    // This step consults the credential store and may move a plain token, so callers that need no
    // token can avoid it with get_verification_settings_except_token.
    s.server_api_token = read_server_api_token();
    return s;
}

VerificationSettings SettingsRepository::get_verification_settings_except_token() const {
    const QVariantMap v = read_values({
        QStringLiteral("verification_freshness_days"),
        QStringLiteral("provider_live_checks_enabled"),
        QStringLiteral("provider_timeout_seconds"),
        QStringLiteral("provider_assisted_fallback_enabled"),
        QStringLiteral("employer_inn_live_enabled"),
        QStringLiteral("enable_server_employer_lookup"),
        QStringLiteral("enable_server_employee_inn_lookup"),
        QStringLiteral("server_base_url"),
        QStringLiteral("server_timeout_seconds"),
    });
    const auto flag = [&v](const char *key, const char *fallback) {
        return on_unless_zero(stored_or(v, QString::fromLatin1(key), QString::fromLatin1(fallback)));
    };
    // The fallback serves both a missing row and unreadable text, and the bound applies last. For
    // provider_timeout_seconds, with fallback 12 and bound 3, "abc" gives 12 and "1" gives 3.
    const auto number = [&v](const char *key, int fallback, int lower) {
        return bounded(_parse_int(stored_or(v, QString::fromLatin1(key), QString::number(fallback)), fallback), lower);
    };

    VerificationSettings s;
    s.verification_freshness_days = number("verification_freshness_days", 30, 1);
    s.provider_live_checks_enabled = flag("provider_live_checks_enabled", "1");
    s.provider_timeout_seconds = number("provider_timeout_seconds", 12, 3);
    s.provider_assisted_fallback_enabled = flag("provider_assisted_fallback_enabled", "1");
    s.employer_inn_live_enabled = flag("employer_inn_live_enabled", "0");
    s.enable_server_employer_lookup = flag("enable_server_employer_lookup", "1");
    s.enable_server_employee_inn_lookup = flag("enable_server_employee_inn_lookup", "1");
    s.server_base_url =
        normalize_server_base_url(stored_or(v, QStringLiteral("server_base_url"), WEBSITE_URL), WEBSITE_URL);
    // Guarantees a non-empty address even if normalizing yields nothing.
    if (s.server_base_url.isEmpty())
        s.server_base_url = WEBSITE_URL;
    s.server_timeout_seconds = number("server_timeout_seconds", 30, 4);
    return s;
}

// Replaces the whole group: a field missing from the record is written as its default, not left as
// stored. A record holding only backup_enabled would empty the folder path and the last success
// time and set the copies back to 10, so callers must pass the full record.
void SettingsRepository::save_backup_settings(const QVariantMap &settings) const {
    const auto has = [&settings](const char *key) { return settings.contains(QString::fromLatin1(key)); };
    const auto given = [&settings](const char *key) { return settings.value(QString::fromLatin1(key)); };

    write_group({
        {QStringLiteral("backup_enabled"),
         has("backup_enabled") ? flag_text(given_flag(given("backup_enabled"))) : QStringLiteral("0")},
        {QStringLiteral("backup_folder_path"), text_of(given("backup_folder_path"))},
        {QStringLiteral("backup_frequency"), has("backup_frequency")
                                                 ? _normalize_backup_frequency_key(given("backup_frequency"))
                                                 : QStringLiteral("startup")},
        {QStringLiteral("backup_max_copies"),
         has("backup_max_copies") ? QString::number(bounded(_parse_int(given("backup_max_copies"), 10), 1))
                                  : QStringLiteral("10")},
        {QStringLiteral("backup_include_attachments"),
         has("backup_include_attachments") ? flag_text(given_flag(given("backup_include_attachments")))
                                           : QStringLiteral("0")},
        {QStringLiteral("backup_last_success_at"), text_of(given("backup_last_success_at"))},
    });
}

void SettingsRepository::save_document_settings(const QVariantMap &settings) const {
    const QString key = QStringLiteral("documents_auto_open_after_generation");
    write_group({{key, settings.contains(key) ? flag_text(given_flag(settings.value(key))) : QStringLiteral("1")}});
}

void SettingsRepository::save_application_settings(const QVariantMap &settings) const {
    const QString key = QStringLiteral("app_confirm_close_on_exit");
    write_group({{key, settings.contains(key) ? flag_text(given_flag(settings.value(key))) : QStringLiteral("1")}});
}

// Fields missing from the record are overwritten with defaults, except the token. There an absent
// key becomes nullopt and leaves the store untouched, while a present but blank value becomes an
// empty text and removes the entry.
void SettingsRepository::save_verification_settings(const QVariantMap &settings) const {
    QList<KeyValue> rows;
    const auto save_flag = [&rows, &settings](const char *name, const char *missing) {
        const QString key = QString::fromLatin1(name);
        rows.append({key, settings.contains(key) ? flag_text(given_flag(settings.value(key)))
                                                 : QString::fromLatin1(missing)});
    };
    const auto save_number = [&rows, &settings](const char *name, int fallback, int lower) {
        const QString key = QString::fromLatin1(name);
        // The text is built from the parsed and bounded number, so the row holds plain digits
        // whatever form was given: " 007 " is stored as "7".
        rows.append({key, QString::number(settings.contains(key)
                                              ? bounded(_parse_int(settings.value(key), fallback), lower)
                                              : fallback)});
    };

    save_number("verification_freshness_days", 30, 1);
    save_flag("provider_live_checks_enabled", "1");
    save_number("provider_timeout_seconds", 12, 3);
    save_flag("provider_assisted_fallback_enabled", "1");
    save_flag("employer_inn_live_enabled", "0");
    save_flag("enable_server_employer_lookup", "0");
    save_flag("enable_server_employee_inn_lookup", "1");
    const QString url_key = QStringLiteral("server_base_url");
    rows.append({url_key, settings.contains(url_key) ? normalize_server_base_url(settings.value(url_key), WEBSITE_URL)
                                                     : normalize_server_base_url(WEBSITE_URL)});
    save_number("server_timeout_seconds", 30, 4);
    // A record without the token leaves the stored token as it is.
    write_group(rows, settings.contains(SERVER_API_TOKEN_KEY)
                          ? std::optional<QString>(text_of(settings.value(SERVER_API_TOKEN_KEY)).trimmed())
                          : std::nullopt);
}

// One group stands or falls as a whole: its rows go in one transaction, and the token
// (when the group has one) is put into the credential store before the commit. A store
// that cannot take it rolls the rows back; a commit that fails after the store took it
// puts the store's previous entry back.
void SettingsRepository::write_group(const QList<KeyValue> &rows, const std::optional<QString> &token) const {
    // Without a token the store stays null, and the tests of store below stand for "this group has
    // a token". Saving ordinary settings thus never depends on the credential store.
    const std::shared_ptr<SecretStore> store = token ? secret_store() : nullptr;
    // Keeps the exception type while putting the readable explanation before the store's own
    // message.
    const auto refused = [](const DataStorageError &e) {
        return DataStorageError(kTokenNotSaved + QLatin1Char('\n') + e.message());
    };
    // What the store holds now, to put back should the commit fail; read before the write
    // lock is taken, since the store may keep us waiting.
    std::optional<QString> previous;
    if (store) {
        try {
            previous = store->read(SERVER_API_TOKEN_KEY);
        } catch (const DataStorageError &e) {
            // No row has been written yet, so there is nothing to undo.
            throw refused(e);
        }
    }

    SqliteConnection db = get_connection();
    if (store) // freed space is zeroed, so a blanked plain token does not linger in the file's pages
        db.exec_script(QStringLiteral("PRAGMA secure_delete = ON"));
    // Leaving the function by an exception before commit rolls the rows back; the throws below
    // rely on it.
    SqliteTransaction tx(db);
    // The upsert inserts a new key or replaces the value of an existing one, so saving again adds
    // no second row. It needs a unique key column in settings.
    for (const KeyValue &row : rows)
        db.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                                  "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                   {row.first, row.second});
    if (!store) {
        tx.commit();
        return;
    }

    // No entry and an empty entry count as the same, so clearing a token that was never set makes
    // no call to the store. An unchanged token is not rewritten either, and then a failed commit
    // has nothing to put back.
    const bool store_changes = previous.value_or(QString()) != *token;
    if (store_changes) {
        try {
            if (token->isEmpty())
                store->remove(SERVER_API_TOKEN_KEY);
            else
                store->write(SERVER_API_TOKEN_KEY, *token);
        } catch (const DataStorageError &e) {
            throw refused(e);
        }
    }
    // Runs even when the store did not change. A plain text left here after the token was removed
    // would be taken for a token by the next read_server_api_token and moved back into the store.
    // The condition on value leaves a NULL or blank row unwritten.
    db.execute(QStringLiteral("UPDATE settings SET value = '' WHERE key = ? AND value IS NOT NULL AND value <> ''"),
               {SERVER_API_TOKEN_KEY});
    try {
        tx.commit();
    } catch (...) {
        // The transaction covers the table alone, so the store's change has to be reversed by
        // hand: the old entry is written again, or the new one removed if there was none.
        if (store_changes) {
            try {
                if (previous)
                    store->write(SERVER_API_TOKEN_KEY, *previous);
                else
                    store->remove(SERVER_API_TOKEN_KEY);
            } catch (const DataStorageError &e) {
                // Logged and not thrown, so that the caller gets the commit's error, which the
                // throw below passes on.
                qWarning().noquote() << "Could not put the previous check-server token back:" << e.message();
            }
        }
        throw;
    }
}

// ---- access token -----------------------------------------------------------------

// Reading prefers the credential store. A plain value that an older version left in
// the settings table is moved into the store on first sight; the row is blanked only
// once the store holds the token, so a store that cannot be reached loses nothing.
QString SettingsRepository::read_server_api_token() const {
    // Trimmed, so a row of spaces counts as no token and is never moved into the store.
    const QString plain = stored_or(read_values({SERVER_API_TOKEN_KEY}), SERVER_API_TOKEN_KEY, QString()).trimmed();
    const std::shared_ptr<SecretStore> store = secret_store();

    std::optional<QString> kept;
    // Tells a store that failed from one that has no entry; kept is empty in both cases, but only
    // the second permits moving the plain token.
    bool reachable = true;
    try {
        kept = store->read(SERVER_API_TOKEN_KEY);
    } catch (const DataStorageError &e) {
        reachable = false;
        qWarning().noquote() << "Credential store not reachable while reading the check-server token:" << e.message();
    }

    // Failing to blank the row must not fail the read, as the token is already known. Only
    // database errors are swallowed here.
    const auto blank_row = [this] {
        try {
            blank_plain_token();
        } catch (const DatabaseError &e) {
            // The token is safe in the store; the next read tries again.
            qWarning().noquote() << "Could not blank the plain check-server token row:" << e.message();
        }
    };

    // An entry of spaces alone counts as none, so a plain token can still replace it.
    if (kept && !kept->trimmed().isEmpty()) {
        // The store's token is the current one; a plain copy beside it must not stay in clear.
        if (!plain.isEmpty())
            blank_row();
        return kept->trimmed();
    }
    // Covers two cases: no token anywhere gives the empty text, and with an unreachable store the
    // plain token is used for now and its row stays for a later read to move.
    if (plain.isEmpty() || !reachable)
        return plain;
    try {
        store->write(SERVER_API_TOKEN_KEY, plain);
    } catch (const DataStorageError &e) {
        qWarning().noquote() << "Could not move the plain check-server token into the credential store:" << e.message();
        // The row is left as it was, so the token still exists in one place and the next read
        // tries the move again.
        return plain;
    }
    // Comes only after the write succeeded; in the other order, a failing write would lose the
    // token.
    blank_row();
    return plain;
}

// Commits a transaction of its own, apart from any group save. If it fails, the store and the
// table both hold the token, and the next read finds the store's entry first and blanks the row
// then.
void SettingsRepository::blank_plain_token() const {
    SqliteConnection db = get_connection();
    // Freed space is zeroed, so the old text does not linger in the file's pages.
    db.exec_script(QStringLiteral("PRAGMA secure_delete = ON"));
    SqliteTransaction tx(db);
    db.execute(QStringLiteral("UPDATE settings SET value = '' WHERE key = ? AND value IS NOT NULL AND value <> ''"),
               {SERVER_API_TOKEN_KEY});
    tx.commit();
}
