/*
 * Fetches the latest-release document, compares its version with the program's and keeps the
 * outcome in the settings. check_for_updates calls the loader, by default load_release_document,
 * which turns a failed exchange into an exception carrying the text to record. A good document
 * passes through read_release_document, which makes plain text of its values, and then through
 * version_key and compare_keys, which decide whether it is newer. get_update_status later builds
 * its label from the stored settings alone, so the two share the keys and must agree on what an
 * empty value means.
 */
#include "services/update_service.h"

#include "errors.h"
#include "platform/ordered_json.h"
#include "services/time_utils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace {

// Longest time-out a caller may ask for; keeps the millisecond arithmetic sound.
constexpr double MAX_TIMEOUT_SECONDS = 600.0;

const QString UNKNOWN_FAILURE_TEXT = QStringLiteral("Неизвестная ошибка при проверке обновлений");
const QString NOT_UTF8_TEXT = QStringLiteral("Ответ сервера не является текстом в кодировке UTF-8");

// Whole numbers held as integers print as they are, 7 as "7", and a fraction in its shortest exact
// form, 1.5 as "1.5". The ".0" is added just where a finite double shows neither a point nor an
// exponent.
QString number_text(const QJsonValue &value) {
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
        return QString::number(variant.toLongLong());
    const double number = value.toDouble();
    QString text = QString::number(number, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(number) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// A value of the document as text: missing, null, false, zero and empty give "".
QString value_text(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QString();
    case QJsonValue::Double:
        return value.toDouble() == 0 ? QString() : number_text(value);
    case QJsonValue::String:
        return value.toString().trimmed();
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        // An unexpected array or object in a text field is kept as compact JSON, so a document of
        // odd shape does not fail the check.
        return array.isEmpty() ? QString()
                               : QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        return object.isEmpty() ? QString()
                                : QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    default:
        return QString();
    }
}

bool is_blank_or_hyphen(QChar c) { return c.isSpace() || c == QLatin1Char('-'); }

// Moves both ends inward, so list markers go and inner hyphens stay: "- Fixed sign-in -" becomes
// "Fixed sign-in". When nothing else is in the line the ends meet and the result is empty.
QString strip_blanks_and_hyphens(const QString &line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && is_blank_or_hyphen(line.at(begin))) ++begin;
    while (end > begin && is_blank_or_hyphen(line.at(end - 1))) --end;
    return line.mid(begin, end - begin);
}

// Text is split into lines that lose their list markers, while the items of an array go through
// value_text and keep their hyphens. The limit is applied last, so blank entries do not use it up:
// 12 lines with 3 blank leave 9 notes, of which the first 8 are returned.
QStringList read_notes(const QJsonValue &value) {
    QStringList notes;
    if (value.isString()) {
        // The pair \r\n comes first in the pattern, so that it splits once and not twice.
        const QStringList lines = value.toString().split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        for (const QString &line : lines) {
            if (line.trimmed().isEmpty()) continue;
            const QString note = strip_blanks_and_hyphens(line);
            // A line of nothing but hyphens carries no note.
            if (!note.isEmpty()) notes.append(note);
        }
    } else if (value.isArray()) {
        for (const QJsonValue &item : value.toArray()) {
            const QString note = value_text(item);
            if (!note.isEmpty()) notes.append(note);
        }
    }
    // Any other value (a number, true, an object) gives no notes.
    return notes.mid(0, MAX_RELEASE_NOTES);
}

QString notes_json(const QStringList &notes) {
    OrderedJson array = OrderedJson::array();
    for (const QString &note : notes) array.append(OrderedJson(note));
    return QString::fromUtf8(write_json(array, JsonLayout::Compact));
}

// Compares number by number, and the first difference decides. With equal beginnings the longer
// key is greater, so 1.2.0 counts as newer than 1.2.
int compare_keys(const QStringList &left, const QStringList &right) {
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i) {
        const QString &a = left.at(i);
        const QString &b = right.at(i);
        // Without leading zeros, the number with more digits is the larger: "10" beats "9", which
        // a plain text comparison would reverse. At equal length, text order and numeric order
        // agree.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        if (const int c = a.compare(b); c != 0) return c < 0 ? -1 : 1;
    }
    if (left.size() == right.size()) return 0;
    return left.size() < right.size() ? -1 : 1;
}

} // namespace

QString release_document_failure_text(const HttpResponse &response) {
    switch (response.failure) {
    case FailureKind::None:
        // An exchange that went well may still carry a refusal: status 404 gives the prefix
        // followed by 404.
        if (response.status < 200 || response.status >= 300)
            return UPDATE_ERROR_SERVER_STATUS_PREFIX + QString::number(response.status);
        return QString();
    case FailureKind::TooManyRedirects:
    case FailureKind::InsecureRedirect:
        // A redirect that was not followed: the server's answer was the 3xx itself.
        if (response.answered()) return UPDATE_ERROR_SERVER_STATUS_PREFIX + QString::number(response.status);
        return UPDATE_ERROR_SITE_UNREACHABLE;
    default:
        // No answer began: the site was not reached. Once it did, the failure is one of
        // reading the answer and keeps its own description.
        if (!response.answered()) return UPDATE_ERROR_SITE_UNREACHABLE;
        return response.message.isEmpty() ? UNKNOWN_FAILURE_TEXT : response.message;
    }
}

QJsonObject load_release_document(const QString &url, double timeout_seconds, const HttpCancelFlag &cancel) {
    // Written as a negation so that NaN, for which every comparison is false, also gets the
    // default.
    if (!(timeout_seconds > 0)) timeout_seconds = DEFAULT_UPDATE_CHECK_TIMEOUT_SECONDS;
    timeout_seconds = std::min(timeout_seconds, MAX_TIMEOUT_SECONDS);
    // The upper bound makes this at most 600000, and four times that still fits an int. A tiny
    // time-out such as 0.0001 s rounds to 0 and is raised to 1 ms.
    const int wait_ms = std::max(1, int(std::lround(timeout_seconds * 1000.0)));

    HttpRequest request;
    request.method = "GET";
    request.url = QUrl(url);
    request.headers = {{"User-Agent", ("Ortavin-Kadrion/" + APP_VERSION).toUtf8()}};
    request.connect_timeout_ms = wait_ms;
    request.read_timeout_ms = wait_ms;
    request.overall_deadline_ms = 4 * wait_ms;
    request.body_cap = RELEASE_DOCUMENT_BODY_CAP;
    request.cancel = cancel;

    const HttpResponse response = http_send(request);
    // Tested before the failure text is built, since a cancelled exchange would otherwise end as
    // an ordinary UserError and be recorded as a failed check.
    if (response.failure == FailureKind::Cancelled) throw UpdateCheckCancelled();
    if (const QString failure = release_document_failure_text(response); !failure.isEmpty()) throw UserError(failure);

    QStringDecoder decoder(QStringConverter::Utf8);
    // Decoded here first, so that bytes that are not UTF-8 get a message of their own instead of
    // the one for a bad format.
    const QString text = decoder.decode(response.body);
    if (decoder.hasError()) throw UserError(NOT_UTF8_TEXT);

    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parse_error);
    // Valid JSON with an array at the top is refused as well, because the values are looked up by
    // key.
    if (parse_error.error != QJsonParseError::NoError || !document.isObject()) throw UserError(UPDATE_ERROR_BAD_FORMAT);
    return document.object();
}

// A missing key reads as empty text and is no failure. A document without a version therefore
// still makes a successful check, one that never notifies.
ReleaseDocument read_release_document(const QJsonObject &document) {
    ReleaseDocument result;
    result.version = value_text(document.value(QStringLiteral("version")));
    result.build_date = value_text(document.value(QStringLiteral("build_date")));
    result.release_channel = value_text(document.value(QStringLiteral("release_channel")));
    result.title = value_text(document.value(QStringLiteral("title")));
    result.release_notes = read_notes(document.value(QStringLiteral("release_notes")));
    return result;
}

// Collects the digit runs and takes everything between them as a separator: "v1.02.10" gives {"1",
// "2", "10"}. Digits in a suffix count too, so "1.2-beta3" gives {"1", "2", "3"} and ranks above
// "1.2".
QStringList version_key(const QString &version) {
    QStringList key;
    qsizetype i = 0;
    const qsizetype n = version.size();
    while (i < n) {
        const QChar c = version.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && version.at(j) >= QLatin1Char('0') && version.at(j) <= QLatin1Char('9')) ++j;
        // Stops one digit before the end of the run, so "000" becomes "0" and not an empty text.
        qsizetype first = i;
        while (first < j - 1 && version.at(first) == QLatin1Char('0')) ++first;
        key.append(version.mid(first, j - first));
        i = j;
    }
    if (key.isEmpty()) key.append(QStringLiteral("0"));
    return key;
}

UpdateService::UpdateService(SettingsRepository settings, QString latest_release_info_url, QString download_page_url,
                             QString updates_page_url, ReleaseDocumentLoader loader)
    : m_settings(std::move(settings)), m_latest_release_info_url(std::move(latest_release_info_url)),
      m_download_page_url(std::move(download_page_url)), m_updates_page_url(std::move(updates_page_url)),
      m_loader(std::move(loader)) {
    // An empty std::function throws when called, so the HTTP loader takes its place, here without
    // a cancel flag.
    if (!m_loader)
        m_loader = [](const QString &url, double timeout_seconds) { return load_release_document(url, timeout_seconds); };
}

bool UpdateService::is_version_newer(const QString &remote_version, const QString &current_version) {
    return compare_keys(version_key(remote_version), version_key(current_version)) > 0;
}

// Also the starting point of a successful result, which then sets success and the release's
// values. Unless they are set, success and should_notify stay false.
UpdateCheckResult UpdateService::failed_result() const {
    UpdateCheckResult result;
    result.current_version = APP_VERSION;
    result.download_page_url = m_download_page_url;
    result.updates_page_url = m_updates_page_url;
    return result;
}

UpdateCheckResult UpdateService::check_for_updates(std::optional<double> timeout_seconds) const {
    try {
        const double timeout = timeout_seconds && *timeout_seconds > 0 ? *timeout_seconds
                                                                       : DEFAULT_UPDATE_CHECK_TIMEOUT_SECONDS;
        // Taken before the loader runs, so the recorded time is the start of the check and not its
        // end.
        const QString checked_at = now_timestamp();

        bool failed = false;
        QString failure;
        QJsonObject document;
        try {
            document = m_loader(m_latest_release_info_url, timeout);
        } catch (const UpdateCheckCancelled &) {
            // UpdateCheckCancelled is a UserError, so this handler must stay ahead of the next
            // one. It returns before any setting is written.
            return failed_result();
        } catch (const UserError &error) {
            failed = true;
            failure = error.message();
        } catch (const std::exception &error) {
            failed = true;
            failure = QString::fromUtf8(error.what());
        } catch (...) {
            failed = true;
        }
        if (failed) {
            if (failure.isEmpty()) failure = UNKNOWN_FAILURE_TEXT;
            // Just the time and the error are written. The last known version stays, so
            // get_update_status can go on offering a release found earlier.
            m_settings.set_value(APP_UPDATES_LAST_CHECKED_AT_KEY, checked_at);
            m_settings.set_value(APP_UPDATES_LAST_CHECK_ERROR_KEY, failure);
            return failed_result();
        }

        const ReleaseDocument release = read_release_document(document);
        const QString dismissed = m_settings.get_value(APP_UPDATES_DISMISSED_VERSION_KEY).trimmed();
        const bool newer = !release.version.isEmpty() && is_version_newer(release.version, APP_VERSION);

        m_settings.set_value(APP_UPDATES_LAST_CHECKED_AT_KEY, checked_at);
        m_settings.set_value(APP_UPDATES_LAST_CHECK_ERROR_KEY, QString());
        m_settings.set_value(APP_UPDATES_LAST_KNOWN_VERSION_KEY, release.version);
        m_settings.set_value(APP_UPDATES_LAST_KNOWN_BUILD_DATE_KEY, release.build_date);
        m_settings.set_value(APP_UPDATES_LAST_KNOWN_CHANNEL_KEY, release.release_channel);
        m_settings.set_value(APP_UPDATES_LAST_KNOWN_TITLE_KEY, release.title);
        m_settings.set_value(APP_UPDATES_LAST_KNOWN_NOTES_JSON_KEY, notes_json(release.release_notes));
        // A dismissal is dropped once the dismissed release is no longer newer than the program:
        // with 1.4 dismissed, installed and still published, the key is cleared. With 1.4
        // dismissed and 1.5 published it stays, and does no harm as the texts differ.
        if (!newer && !dismissed.isEmpty() && dismissed == release.version)
            m_settings.set_value(APP_UPDATES_DISMISSED_VERSION_KEY, QString());

        UpdateCheckResult result = failed_result();
        result.success = true;
        result.latest_version = release.version;
        result.build_date = release.build_date;
        result.release_channel = release.release_channel;
        result.title = release.title;
        result.release_notes = release.release_notes;
        // The dismissal is matched as exact text, unlike the comparison by numbers above:
        // dismissing "1.4" does not silence "1.4.0".
        result.should_notify = newer && release.version != dismissed;
        return result;
    } catch (...) {
        // The settings store failed: the check still ends with a result.
        return failed_result();
    }
}

UpdateStatus UpdateService::get_update_status() const {
    const QString known_version = m_settings.get_value(APP_UPDATES_LAST_KNOWN_VERSION_KEY).trimmed();
    const QString checked_at = m_settings.get_value(APP_UPDATES_LAST_CHECKED_AT_KEY);
    const QString error = m_settings.get_value(APP_UPDATES_LAST_CHECK_ERROR_KEY);
    // Compared afresh with the running version, so a stored release stops being offered once it is
    // installed. It comes before the error, so a newer release already known outweighs a later
    // check that failed.
    if (!known_version.isEmpty() && is_version_newer(known_version, APP_VERSION))
        return {UPDATE_STATUS_NEWER_PREFIX + known_version};
    if (!checked_at.isEmpty() && error.isEmpty()) return {UPDATE_STATUS_UP_TO_DATE};
    if (!error.isEmpty()) return {UPDATE_STATUS_CHECK_FAILED};
    return {UPDATE_STATUS_NOT_CHECKED};
}

void UpdateService::dismiss_version(const QString &version) const {
    // Trimmed like the version read from the document, so that the two can match as text. An empty
    // version withdraws the dismissal.
    m_settings.set_value(APP_UPDATES_DISMISSED_VERSION_KEY, version.trimmed());
}
