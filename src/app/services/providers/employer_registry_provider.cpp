/*
 * Looks up an employer by INN and turns the outcome into a ProviderResult. lookup() checks the
 * digits locally, reads the settings, then takes one route: the check server, the tax register's
 * web search through RegisterSearch, or a purely local answer. A failed online route is handed
 * back as it is or, when the fallback setting is on, rewritten by local_result() with the failed
 * route's record kept as diagnostics. The register route shares one process-wide failure memory,
 * consulted before a search and updated after it. A search blocks its thread, pauses included.
 */
#include "services/providers/employer_registry_provider.h"

#include "services/field_verification_service_constants.h"
#include "services/providers/inn_lookup_provider.h"
#include "services/providers/online_lookup_support.h"
#include "services/providers/provider_support.h"
#include "services/time_utils.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <mutex>

using namespace online_lookup;

namespace {

// Wait before the same request is sent again after a repeatable failure.
constexpr int REPEAT_PAUSE_MS = 200;
// Wait before each result request, the first included, so two of them add at least 500 ms to a
// search.
constexpr int RESULT_PAUSE_MS = 250;
// Counts the first try: 2 means one repeat at most. It applies to the search request; result
// requests get a single attempt each.
constexpr int SEARCH_ATTEMPTS = 2;
constexpr int RESULT_REQUESTS = 2;
// Used when the provider time-out setting is 0, and written into the record of an answer taken
// from the failure memory, where no request goes out.
constexpr int DEFAULT_TIMEOUT_SECONDS = 12;
// 4 * 1024 * 1024 = 4194304 bytes, passed to the HTTP client as the body cap of each request.
constexpr qint64 REGISTER_BODY_CAP = 4 * 1024 * 1024;

// lookup() tries the three refusals in this order: length is judged only when there are digits,
// and the checksum only when there are 10 or 12 of them.
const QString REFUSAL_NO_DIGITS = QStringLiteral("Укажите ИНН работодателя для автозаполнения.");
const QString REFUSAL_LENGTH = QStringLiteral("ИНН работодателя должен содержать 10 или 12 цифр.");
const QString REFUSAL_CHECKSUM = QStringLiteral("ИНН работодателя не прошел локальную проверку контрольной суммы.");

// The user's wording for several different causes, among them an empty body, an HTML page and JSON
// that is not an object. The record keeps them apart through exception_class and failure_stage.
const QString TEXT_GENERAL = QStringLiteral("Не удалось получить ответ от реестра.");
const QString TEXT_UNAVAILABLE = QStringLiteral("Официальный онлайн-сервис временно недоступен.");
const QString TEXT_TIMEOUT = QStringLiteral("Официальный онлайн-сервис временно недоступен: истек таймаут ожидания.");
const QString TEXT_TLS =
    QStringLiteral("Официальный онлайн-сервис временно недоступен: не удалось завершить защищенное соединение.");
const QString TEXT_RESET = QStringLiteral("Официальный онлайн-сервис временно недоступен: соединение было прервано.");
const QString TEXT_BAD_FORMAT = QStringLiteral("Не удалось получить ответ от реестра в ожидаемом формате.");
const QString TEXT_NO_ROWS = QStringLiteral("По ИНН не удалось получить запись из официального реестра ФНС.");
const QString TEXT_SUCCESS = QStringLiteral(
    "Данные получены из официального веб-реестра ФНС. Перед применением проверьте наименование, статус и адрес.");
// Shown when the failure memory answers in place of the register; the cause of the earlier failure
// goes into the record, not into this text.
const QString TEXT_REMEMBERED =
    QStringLiteral("Официальный онлайн-сервис временно недоступен. Повторная онлайн-попытка будет выполнена позже.");

// Part of each text in local_text_for(), so a change here shows in the local result for every
// reason.
const QString LOCAL_TAIL = QStringLiteral("Локально можно определить только тип работодателя по формату ИНН.");

// ---- addresses ---------------------------------------------------------------------

struct AddressSlot {
    std::mutex mutex;
    // Unset means the built-in addresses are used.
    std::optional<TaxServiceAddresses> override_addresses;
};

// A function-local static is built on first use, and the language makes that first use
// thread-safe. Returning a reference gives all callers the same mutex and value.
AddressSlot &address_slot() {
    static AddressSlot slot;
    return slot;
}

// ---- the memory of the last failure ------------------------------------------------

struct MemorySlot {
    std::mutex mutex;
    // Starts as a default value. The memory holds one failure for the whole process and is not
    // keyed by INN, so a failure met with one INN also answers lookups of another until it runs
    // out.
    AssistedEmployerRegistryProvider::FailureMemory value;
};

MemorySlot &memory_slot() {
    static MemorySlot slot;
    return slot;
}

// Wall-clock seconds by the program's clock.
double wall_seconds() {
    return double(now_datetime().toMSecsSinceEpoch()) / 1000.0;
}

// Replaces whatever was remembered. The deadline is worked out before the lock is taken, so the
// mutex covers just the assignment. Answers served from the memory do not come through here, so
// they do not push the deadline further away.
void remember_failure(const QString &reason, const QString &details) {
    MemorySlot &slot = memory_slot();
    const double until = wall_seconds() + LIVE_FAILURE_CACHE_SECONDS;
    std::lock_guard lock(slot.mutex);
    slot.value = {until, reason, details};
}

void forget_failure() {
    MemorySlot &slot = memory_slot();
    std::lock_guard lock(slot.mutex);
    slot.value = {};
}

// Returns a copy, so the caller holds no lock while it builds its result. The entry counts as live
// strictly before its deadline; at the deadline itself the register is asked again. An expired
// entry is left in place and simply ignored, and an entry whose deadline is 0 counts as none.
std::optional<AssistedEmployerRegistryProvider::FailureMemory> remembered_failure() {
    MemorySlot &slot = memory_slot();
    const double now = wall_seconds();
    std::lock_guard lock(slot.mutex);
    if (slot.value.until > 0 && now < slot.value.until) return slot.value;
    return std::nullopt;
}

// ---- records -----------------------------------------------------------------------

QVariantMap base_record(const QString &inn, const QVariantMap &snapshot) {
    // The input values come first and the three common keys are laid over them. Routes that go
    // online or fall back later overwrite mode and fallback_reason, while request_log must exist
    // as a list because attempts are appended to it.
    QVariantMap d = employer_input_record(inn, snapshot);
    d.insert(QStringLiteral("mode"), QStringLiteral("local"));
    d.insert(QStringLiteral("fallback_reason"), QString());
    d.insert(QStringLiteral("request_log"), QVariantList());
    return d;
}

// Fills every register key in advance, so a search that stops early still yields a record of the
// same shape. Keys that no step reaches keep their empty or zero values, which debug_reference()
// shows as n/a for the status and the stage.
QVariantMap register_record(const QString &inn, const QVariantMap &snapshot, int timeout, const QString &endpoint) {
    QVariantMap d = base_record(inn, snapshot);
    d.insert(QStringLiteral("mode"), QStringLiteral("online"));
    d.insert(QStringLiteral("started_at"), now_timestamp());
    d.insert(QStringLiteral("finished_at"), QString());
    d.insert(QStringLiteral("elapsed_ms"), 0);
    d.insert(QStringLiteral("connect_timeout_seconds"), timeout);
    // One setting serves both waits; attempt_once() gives the client the same value for connecting
    // and for reading.
    d.insert(QStringLiteral("read_timeout_seconds"), timeout);
    d.insert(QStringLiteral("retry_attempted"), false);
    d.insert(QStringLiteral("retry_count"), 0);
    d.insert(QStringLiteral("negative_cache_hit"), false);
    d.insert(QStringLiteral("endpoint"), endpoint);
    d.insert(QStringLiteral("final_url"), QString());
    d.insert(QStringLiteral("http_status_code"), QString());
    d.insert(QStringLiteral("redirect_chain"), QVariantList());
    d.insert(QStringLiteral("content_type"), QString());
    d.insert(QStringLiteral("body_length"), 0);
    for (const char *key : {"body_preview", "exception_class", "exception_message", "failure_stage"})
        d.insert(QString::fromLatin1(key), QString());
    return d;
}

QString record_text(const QVariantMap &record, const char *key) {
    return record.value(QString::fromLatin1(key)).toString();
}

// final_url | status | stage, and the failure's kind and message when there is one.
QString debug_reference(const QVariantMap &record, const QString &search_url) {
    const QString final_url = record_text(record, "final_url");
    const QString status = record_text(record, "http_status_code");
    const QString stage = record_text(record, "failure_stage");
    // After a first request refused with status 503 the record has no final_url and no
    // http_status_code, because those are copied into it from 2xx answers. The text then reads:
    // search address | status=n/a | stage=http | HttpErrorStatus: HTTP 503 Service Unavailable.
    QString reference = (final_url.isEmpty() ? search_url : final_url) + QStringLiteral(" | status=") +
                        (status.isEmpty() ? QStringLiteral("n/a") : status) + QStringLiteral(" | stage=") +
                        (stage.isEmpty() ? QStringLiteral("n/a") : stage);
    const QString kind = record_text(record, "exception_class");
    const QString message = record_text(record, "exception_message");
    if (!kind.isEmpty() || !message.isEmpty()) reference += QStringLiteral(" | ") + kind + QStringLiteral(": ") + message;
    return reference;
}

// Common shape of a failed register lookup, live or remembered. The reason lands in
// fallback_reason, where lookup() picks it up to choose the local text, and the record travels on
// as diagnostics.
ProviderResult register_failure(const QString &inn, const QString &text, const QString &reason,
                                const QVariantMap &record, const QString &reference) {
    ProviderResult result;
    result.success = false;
    result.status = STATUS_ERROR;
    result.source_name = AssistedEmployerRegistryProvider::LIVE_SOURCE_NAME;
    result.result_text = text;
    result.raw_value = inn;
    result.normalized_value = inn;
    result.normalized_values = {{FIELD_INN, inn}};
    result.raw_reference = reference;
    result.fallback_reason = reason;
    result.diagnostics = record;
    result.checked_at = now_timestamp();
    return result;
}

// ---- one register search -----------------------------------------------------------

struct SearchFailure {
    // It also becomes the remembered reason, so later lookups answered from the memory report the
    // same kind.
    QString kind;    // the reason of the failure and its exception_class
    QString message;
    QString stage;
    // What the user reads; message is meant for the record and the debug reference.
    QString user_text;
    // Permission for request() to try again. It has effect only while attempts are left.
    bool repeatable = false;
};

SearchFailure classify_exchange_failure(const HttpResponse &response) {
    const QString kind = failure_kind_name(response.failure, response.phase);
    // Anything short of the reading phase counts as connecting. That choice affects the user's
    // text for a time-out and the right to repeat for a reset.
    const bool connecting = response.phase != FailurePhase::Read;
    switch (response.failure) {
    case FailureKind::Timeout:
        // A time-out before the request was out says no more than "no answer".
        return {kind, response.message, QStringLiteral("read"), connecting ? TEXT_GENERAL : TEXT_TIMEOUT, true};
    case FailureKind::Tls:
        return {kind, response.message, QStringLiteral("tls/handshake"), TEXT_TLS, false};
    case FailureKind::Reset:
        // A reset is repeated only if it came before the reading phase. One that cuts off an
        // answer being read is final.
        return {kind, response.message, QStringLiteral("tls/handshake"), TEXT_RESET, connecting};
    // Every other kind ends here without a repeat, including the two refused redirects that
    // attempt_once() lets through to this function.
    default:
        return {kind, response.message, QStringLiteral("connect"), TEXT_GENERAL, false};
    }
}

// A missing list, or a value that is not an array, gives an empty result rather than a failure.
// Items that are not objects are dropped, so the first row used by success() is an object.
QList<OrderedJson> object_rows(const OrderedJson &answer) {
    QList<OrderedJson> rows;
    const OrderedJson list = answer.value(QStringLiteral("rows"));
    if (!list.is_array()) return rows;
    for (const OrderedJson &item : list.items())
        if (item.is_object()) rows.append(item);
    return rows;
}

// The order of the keys is their priority: the first one with a non-empty text wins and the rest
// are not read. An empty string means that none of them had a text.
QString first_text(const OrderedJson &row, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        const QString text = member_text(row, QString::fromLatin1(key));
        if (!text.isEmpty()) return text;
    }
    return QString();
}

QString short_name_of(const QString &full_name, const QString &inn) {
    // A 12-digit INN is enough to treat the name as an entrepreneur's; for a 10-digit one the
    // phrase itself must occur in the name, whatever its case.
    if (inn.size() == 12 || full_name.toUpper().contains(QStringLiteral("ИНДИВИДУАЛЬНЫЙ ПРЕДПРИНИМАТЕЛЬ"))) {
        QString shortened = full_name;
        const qsizetype at = shortened.indexOf(QStringLiteral("Индивидуальный предприниматель"));
        // Shortens the first occurrence and keeps the rest: "Индивидуальный предприниматель X"
        // becomes "ИП X".
        if (at >= 0) shortened.replace(at, QStringLiteral("Индивидуальный предприниматель").size(), QStringLiteral("ИП"));
        shortened = shortened.trimmed();
        // An empty result after trimming gives way to the name as received.
        return shortened.isEmpty() ? full_name : shortened;
    }
    return full_name;
}

// Three outcomes: a closing marker gives "архив", any other text "активен", and no text at all an
// empty status. A silent row is therefore not reported as active.
QString status_of(const OrderedJson &row) {
    QStringList parts;
    for (const char *key : {"e", "v", "state", "status"}) {
        const QString text = member_text(row, QString::fromLatin1(key));
        if (!text.isEmpty()) parts.append(text);
    }
    const QString joined = parts.join(QLatin1Char(' ')).toUpper();
    // The markers are word stems compared in upper case, so different endings match:
    // "Ликвидировано" becomes "ЛИКВИДИРОВАНО", which contains "ЛИКВИД". One marker in any of the
    // joined texts outweighs everything else there.
    for (const char *marker : {"ПРЕКРАЩ", "ЛИКВИД", "ИСКЛЮЧ", "НЕДЕЙСТВ"})
        if (joined.contains(QString::fromUtf8(marker))) return QStringLiteral("архив");
    return joined.isEmpty() ? QString() : QStringLiteral("активен");
}

QString type_of(const QString &full_name, const QString &inn) {
    // The length decides before the name is looked at, so a 12-digit INN gives "ИП" even when the
    // row has no name.
    if (inn.size() == 12) return QStringLiteral("ИП");
    const QString upper = full_name.trimmed().toUpper();
    // The abbreviation must be followed by a space or an opening quote, which keeps out longer
    // words that merely begin with the same letters. Other names give an empty type.
    if (upper.startsWith(QStringLiteral("ООО ")) || upper.startsWith(QStringLiteral("ООО«"))) return QStringLiteral("ООО");
    return QString();
}

// One object serves one search: the record, the request log and the timer build up over its
// requests and are not reset, so run() is to be called once per object.
class RegisterSearch {
public:
    RegisterSearch(const QString &inn, const QVariantMap &snapshot, int timeout, TaxServiceAddresses addresses)
        : m_inn(inn), m_timeout(timeout), m_addresses(std::move(addresses)),
          m_record(register_record(inn, snapshot, timeout, m_addresses.search_url)) {
        // Started in the constructor, so the measured time covers the requests and the pauses
        // between them.
        m_started.start();
    }

    ProviderResult run() {
        QList<OrderedJson> rows;
        // fetch() returns a failure or nothing. Nothing means that the exchange worked, even if
        // the list of rows is empty, and that case is handled separately below.
        if (const std::optional<SearchFailure> failure = fetch(&rows)) {
            m_record.insert(QStringLiteral("failure_stage"), failure->stage);
            m_record.insert(QStringLiteral("exception_class"), failure->kind);
            m_record.insert(QStringLiteral("exception_message"), failure->message);
            finish_record(m_record, m_started);
            remember_failure(failure->kind, failure->message);
            // reference() reads the stage, kind and message from the record, so they must have
            // been inserted before this call.
            return register_failure(m_inn, failure->user_text, failure->kind, m_record, reference());
        }
        // The register has answered with readable JSON, so an earlier failure no longer applies.
        forget_failure();
        if (rows.isEmpty()) {
            const QString reason = QStringLiteral("empty_response");
            m_record.insert(QStringLiteral("failure_stage"), QStringLiteral("empty body"));
            finish_record(m_record, m_started);
            // An answer without rows is remembered too, after the old entry was cleared. Until it
            // runs out, lookups on this route get the remembered failure, whichever INN they ask
            // for.
            remember_failure(reason, reason);
            return register_failure(m_inn, TEXT_NO_ROWS, reason, m_record, reference());
        }
        // success() copies the record into the result, so the record has to be finished first.
        finish_record(m_record, m_started);
        // Only the first usable row is taken, however many the register returned.
        return success(rows.first());
    }

private:
    QString reference() const { return debug_reference(m_record, m_addresses.search_url); }

    HttpHeaders headers(bool form) const {
        const QByteArray root = m_addresses.search_url.toUtf8();
        // The Referer keeps the address as it is, while the Origin is sent without trailing
        // slashes.
        QByteArray origin = root;
        while (origin.endsWith('/')) origin.chop(1);
        HttpHeaders h = {
            {"User-Agent", "Mozilla/5.0"},
            {"Accept", "application/json, text/javascript, */*; q=0.01"},
            {"Accept-Language", "ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7"},
            {"X-Requested-With", "XMLHttpRequest"},
        };
        // Content-Type and Origin accompany the search form alone; result requests carry no body
        // and go without them.
        if (form) h.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"));
        h.append(std::pair<QByteArray, QByteArray>("Referer", root));
        if (form) h.append(std::pair<QByteArray, QByteArray>("Origin", origin));
        h.append(std::pair<QByteArray, QByteArray>("Connection", "close"));
        return h;
    }

    // Works in two steps. The search request may return rows at once; if it returns a token
    // instead, the rows are asked for separately by that token. A failure in either step ends the
    // search, and rows is meaningful only when no failure is returned.
    std::optional<SearchFailure> fetch(QList<OrderedJson> *rows) {
        const QByteArray form = form_encode({
            {QStringLiteral("query"), m_inn},
            {QStringLiteral("page"), QString()},
            {QStringLiteral("region"), QString()},
            {QStringLiteral("PreventChromeAutocomplete"), QString()},
        });
        OrderedJson answer;
        if (auto failure = request(QStringLiteral("search"), m_addresses.search_url, form, SEARCH_ATTEMPTS, &answer))
            return failure;
        *rows = object_rows(answer);
        const QString token = member_text(answer, QStringLiteral("t"));
        // Without rows and without a token there is nothing left to ask for, so the empty list is
        // the final answer.
        if (!rows->isEmpty() || token.isEmpty()) return std::nullopt;

        for (int i = 0; i < RESULT_REQUESTS; ++i) {
            QThread::msleep(RESULT_PAUSE_MS);
            // The token comes from the answer: one encoded path segment, whatever it holds.
            QString url = m_addresses.search_url + FNS_EGRUL_RESULT_URL_TEMPLATE;
            // The encoding also turns braces into percent codes, so a token that happened to
            // contain the text of the second placeholder would not be altered by the next
            // replacement.
            url.replace(QStringLiteral("{token}"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
            // The upper bound is exclusive: the value runs from 100000 to 999999, six digits each
            // time.
            url.replace(QStringLiteral("{random_value}"),
                        QString::number(QRandomGenerator::global()->bounded(100000, 1000000)));
            // One attempt only. A failure here is returned even when it is repeatable, whereas an
            // answer without rows lets the loop ask once more.
            if (auto failure = request(QStringLiteral("result"), url, QByteArray(), 1, &answer)) return failure;
            *rows = object_rows(answer);
            if (!rows->isEmpty()) return std::nullopt;
        }
        // Both result requests came back without rows; run() reports that as empty_response.
        return std::nullopt;
    }

    // Sends one request up to the given number of attempts and returns the last failure, or
    // nothing as soon as an attempt succeeds. Each attempt writes its own entry to request_log.
    std::optional<SearchFailure> request(const QString &stage, const QString &url, const QByteArray &form,
                                         int attempts, OrderedJson *answer) {
        for (int attempt = 1; attempt <= attempts; ++attempt) {
            std::optional<SearchFailure> failure = attempt_once(stage, url, form, attempt, answer);
            if (!failure) return std::nullopt;
            if (attempt > 1) {
                m_record.insert(QStringLiteral("retry_attempted"), true);
                m_record.insert(QStringLiteral("retry_count"),
                                std::max(m_record.value(QStringLiteral("retry_count")).toInt(), attempt - 1));
            }
            // With two attempts, a repeatable failure of the first leads to a pause and a second
            // try. The second failure is returned whatever its kind, since no attempt is left.
            if (attempt < attempts && failure->repeatable) {
                QThread::msleep(REPEAT_PAUSE_MS);
                continue;
            }
            return failure;
        }
        // Reached only when attempts is below 1, because the last pass of the loop always returns.
        // The callers here pass 2 or 1.
        return std::nullopt;
    }

    std::optional<SearchFailure> attempt_once(const QString &stage, const QString &url, const QByteArray &form,
                                              int attempt, OrderedJson *answer) {
        HttpRequest request;
        // The body alone selects the method. The search form always holds the query key, so it is
        // posted; result requests pass an empty body and become GET.
        request.method = form.isEmpty() ? QByteArray("GET") : QByteArray("POST");
        request.url = QUrl(url);
        request.headers = headers(!form.isEmpty());
        request.body = form;
        request.connect_timeout_ms = timeout_ms(m_timeout);
        request.read_timeout_ms = request.connect_timeout_ms;
        // Bounds one whole request, not the search. With a 12 second setting that is 48 seconds
        // per request, and a search may send up to four: two search attempts and two result
        // requests.
        request.overall_deadline_ms = 4 * request.connect_timeout_ms;
        request.body_cap = REGISTER_BODY_CAP;
        const HttpResponse response = m_client.send(request);

        QVariantMap entry{
            {QStringLiteral("stage"), stage},
            {QStringLiteral("attempt"), attempt},
            {QStringLiteral("url"), url},
        };
        const auto answer_keys = [&](QVariantMap &target, const QString &text) {
            // Falls back to the requested address when the client reports no final one, which also
            // keeps the redirect check below from seeing a change.
            target.insert(QStringLiteral("final_url"), response.final_url.isEmpty() ? url : response.final_url.toString());
            target.insert(QStringLiteral("http_status_code"), response.status);
            target.insert(QStringLiteral("content_type"), QString::fromLatin1(response.content_type));
            // Counts UTF-16 units of the decoded text, not bytes received: a Cyrillic letter
            // counts as 1 although it takes two bytes in UTF-8.
            target.insert(QStringLiteral("body_length"), qint64(text.size()));
            target.insert(QStringLiteral("body_preview"), body_preview(text));
        };
        // Taking the list out of the record yields a copy, so it has to be inserted again after
        // the append. The entry is copied as well; keys added to it after this call would not
        // reach the log.
        const auto log = [&] {
            QVariantList list = m_record.value(QStringLiteral("request_log")).toList();
            list.append(entry);
            m_record.insert(QStringLiteral("request_log"), list);
        };

        // A refused redirect may come with a 3xx status. Without this exception it would be
        // recorded as a plain HTTP error rather than under its own failure kind.
        const bool redirect_refused = response.failure == FailureKind::InsecureRedirect ||
                                      response.failure == FailureKind::TooManyRedirects;
        if (response.answered() && !(response.status >= 200 && response.status < 300) && !redirect_refused) {
            const QString message = QStringLiteral("HTTP %1 %2").arg(response.status).arg(response.reason).trimmed();
            const QString reason = response.reason.toLower();
            // Only the reason phrase is examined, not the number: 504 with "Gateway Timeout" may
            // be repeated, 503 with "Service Unavailable" may not.
            const bool timed_out = reason.contains(QLatin1String("timeout")) || reason.contains(QLatin1String("timed out"));
            answer_keys(entry, decode_body(response.body));
            entry.insert(QStringLiteral("error_class"), QStringLiteral("HttpErrorStatus"));
            entry.insert(QStringLiteral("error_message"), message);
            log();
            return SearchFailure{QStringLiteral("HttpErrorStatus"), message, QStringLiteral("http"), TEXT_UNAVAILABLE,
                                 timed_out};
        }
        // Covers exchanges without a usable answer. Their log entry has no status or body keys,
        // and a failure stage takes their place.
        if (response.failed()) {
            const SearchFailure failure = classify_exchange_failure(response);
            entry.insert(QStringLiteral("error_class"), failure.kind);
            entry.insert(QStringLiteral("error_message"), failure.message);
            entry.insert(QStringLiteral("failure_stage"), failure.stage);
            log();
            return failure;
        }

        const QString text = decode_body(response.body);
        answer_keys(entry, text);
        log();
        // Reached for 2xx answers only, so the record describes the latest of these while
        // request_log keeps every attempt. A result answer overwrites what the search answer left
        // here.
        answer_keys(m_record, text);
        const QString final_url = entry.value(QStringLiteral("final_url")).toString();
        if (final_url != url) {
            QVariantList chain = m_record.value(QStringLiteral("redirect_chain")).toList();
            chain.append(QVariantMap{{QStringLiteral("from"), url}, {QStringLiteral("to"), final_url}});
            m_record.insert(QStringLiteral("redirect_chain"), chain);
        }

        const QString trimmed = text.trimmed();
        // The body is judged from the simplest case to the most specific. These failures are not
        // repeatable, and the answer already stands in the log and the record when they are
        // returned.
        if (trimmed.isEmpty())
            return SearchFailure{QStringLiteral("EmptyBody"), QStringLiteral("empty_body"), QStringLiteral("empty body"),
                                 TEXT_GENERAL, false};
        // Checked before parsing; otherwise a web page sent in place of data would be reported as
        // broken JSON.
        if (trimmed.startsWith(QLatin1Char('<')))
            return SearchFailure{QStringLiteral("UnexpectedHtml"), QStringLiteral("unexpected_html_response"),
                                 QStringLiteral("anti-bot / unexpected html"), TEXT_GENERAL, false};
        QString parse_message;
        switch (parse_answer(text, answer, &parse_message)) {
        case JsonShape::NotJson:
            return SearchFailure{QStringLiteral("InvalidJson"), parse_message, QStringLiteral("parse"), TEXT_BAD_FORMAT,
                                 false};
        case JsonShape::OtherJson:
            return SearchFailure{QStringLiteral("UnexpectedJsonValue"),
                                 QStringLiteral("Сервис ФНС вернул неожиданный формат ответа."),
                                 QStringLiteral("connect"), TEXT_GENERAL, false};
        // The single shape that counts as success. It may still lack rows, which is for fetch() to
        // deal with.
        case JsonShape::Object:
            break;
        }
        return std::nullopt;
    }

    ProviderResult success(const OrderedJson &row) const {
        const QString full_name = first_text(row, {"n", "name"});
        const QString address = first_text(row, {"a", "address"});
        const QString ogrn = first_text(row, {"g", "ogrn"});
        const QString type = type_of(full_name, m_inn);
        const QString short_name = short_name_of(full_name, m_inn);
        const QString status = status_of(row);

        QVariantMap fields, sources;
        // Enters each key into both maps, so they always hold the same keys. An empty value gets
        // an empty source, so no origin is claimed for something that was not found.
        const auto put = [&](const char *key, const QString &value, const char *word) {
            fields.insert(QString::fromLatin1(key), value);
            sources.insert(QString::fromLatin1(key), value.isEmpty() ? QString() : QString::fromLatin1(word));
        };
        // Type and short name are marked local because they are worked out here from the INN and
        // the full name, not read from the row as such.
        put("type", type, "local");
        put("short_name", short_name, "local");
        put("full_name", full_name, "online");
        put("ogrn_or_ogrnip", ogrn, "online");
        put("registration_address", address, "online");
        // Not taken from the row; the key is still present, with an empty value and an empty
        // source. The same goes for okved.
        put("actual_address", QString(), "");
        put("status", status, "online");
        put("okved", QString(), "");

        ProviderResult result;
        result.success = true;
        result.status = STATUS_INFO;
        result.source_name = AssistedEmployerRegistryProvider::LIVE_SOURCE_NAME;
        result.result_text = TEXT_SUCCESS;
        result.raw_value = m_inn;
        result.normalized_value = m_inn;
        // The whole row is kept beside the INN, so values that are not turned into fields remain
        // available to the caller.
        result.normalized_values = {{FIELD_INN, m_inn}, {QStringLiteral("registry_row"), row.to_variant()}};
        result.suggested_field_updates = fields;
        result.field_sources = sources;
        result.is_live = true;
        result.raw_reference = reference();
        result.diagnostics = m_record;
        result.checked_at = now_timestamp();
        return result;
    }

    QString m_inn;
    int m_timeout;
    TaxServiceAddresses m_addresses;
    // Must stay declared after m_addresses: members are initialised in order of declaration, and
    // the record's initialiser reads the search address from that member.
    QVariantMap m_record;
    QElapsedTimer m_started;
    HttpClient m_client;
};

// Builds the same kind of failure as a real search, but sends nothing and leaves the memory
// untouched. The original reason is passed on, so the local text chosen later still matches the
// first cause; circuit_open is used only when no reason was stored.
ProviderResult remembered_failure_result(const QString &inn, const QVariantMap &snapshot,
                                         const AssistedEmployerRegistryProvider::FailureMemory &memory,
                                         const QString &search_url) {
    QElapsedTimer started;
    started.start();
    const QString reason = memory.reason.isEmpty() ? QStringLiteral("circuit_open") : memory.reason;
    const QString detail = memory.details;
    QVariantMap record = register_record(inn, snapshot, DEFAULT_TIMEOUT_SECONDS, search_url);
    record.insert(QStringLiteral("negative_cache_hit"), true);
    record.insert(QStringLiteral("fallback_reason"), reason);
    record.insert(QStringLiteral("failure_stage"), QStringLiteral("negative cache"));
    record.insert(QStringLiteral("exception_class"), reason);
    record.insert(QStringLiteral("exception_message"), detail.isEmpty() ? reason : detail);
    finish_record(record, started);
    return register_failure(inn, TEXT_REMEMBERED, reason, record,
                            search_url + QStringLiteral(" | cached_failure: ") + (detail.isEmpty() ? reason : detail));
}

// ---- the local result --------------------------------------------------------------

QString local_text_for(const QString &reason) {
    if (reason == QLatin1String("employer_live_disabled"))
        return QStringLiteral("Онлайн-заполнение работодателя по ИНН сейчас отключено по умолчанию, потому что "
                              "официальный источник не подтвержден как стабильно доступный в текущей среде. ") +
               LOCAL_TAIL;
    // Has to come before the test for the "server_" prefix, which would also match this reason and
    // give the text for a server check that was actually tried.
    if (reason == QLatin1String("server_lookup_disabled"))
        return QStringLiteral("Серверный поиск работодателя по ИНН не настроен или отключен. ") + LOCAL_TAIL;
    if (reason == QLatin1String("official_not_found"))
        return QStringLiteral("По указанному ИНН запись в официальном источнике ФНС не найдена. ") + LOCAL_TAIL +
               QStringLiteral(" Полные реквизиты работодателя нужно проверить вручную по официальному источнику.");
    if (reason == QLatin1String("live_checks_disabled") || reason == QLatin1String("official_lookup_disabled"))
        return QStringLiteral("Официальная проверка работодателя по ИНН сейчас отключена. ") + LOCAL_TAIL;
    if (reason.startsWith(QLatin1String("server_")))
        return QStringLiteral("Серверная проверка работодателя не завершилась подтвержденным официальным "
                              "результатом. ") +
               LOCAL_TAIL;
    // Reasons that match no test, such as HttpErrorStatus or EmptyBody from the register search,
    // get the general text at the end.
    if (reason == QLatin1String("circuit_open") || reason == QLatin1String("empty_response") ||
        reason == QLatin1String("live_lookup_failed") || reason.endsWith(QLatin1String("_error")))
        return QStringLiteral("Официальный источник ФНС временно недоступен или не вернул подтвержденный ответ. ") +
               LOCAL_TAIL;
    return QStringLiteral("Официальный ответ по ИНН сейчас не получен. ") + LOCAL_TAIL +
           QStringLiteral(" Полное наименование, ОГРН / ОГРНИП, статус и адрес онлайн не получены и требуют ручной "
                          "проверки.");
}

// Counts as a success with an informational status even after a failed online route. The failure
// stays visible in the text, in fallback_reason and in the diagnostics.
ProviderResult local_result(const QString &inn, const QVariantMap &snapshot, const QString &reason,
                            const QString &failure_text, const std::optional<QVariantMap> &record,
                            const QString &manual_search_url) {
    QString text = local_text_for(reason);
    const QString failure = failure_text.trimmed();
    // The failure text goes in front as a paragraph of its own, unless the local text already
    // contains it.
    if (!failure.isEmpty() && !text.contains(failure)) text = failure + QStringLiteral("\n\n") + text;
    if (inn.size() == 12)
        text += QStringLiteral(" По ИНН локально определен тип работодателя: ИП.");
    else if (inn.size() == 10)
        text += QStringLiteral(" По формату ИНН это юридическое лицо, но организационно-правовая форма локально не "
                               "определяется.");

    // A failed route's record is taken over with its request log and failure stage, and only the
    // mode and the reason are rewritten. A fresh record is made when no online route was tried.
    QVariantMap diagnostics = record ? *record : base_record(inn, snapshot);
    diagnostics.insert(QStringLiteral("mode"), QStringLiteral("local"));
    diagnostics.insert(QStringLiteral("fallback_reason"), reason);

    ProviderResult result;
    result.success = true;
    result.status = STATUS_INFO;
    result.source_name = AssistedEmployerRegistryProvider::LOCAL_SOURCE_NAME;
    result.result_text = text;
    result.raw_value = inn;
    result.normalized_value = inn;
    result.normalized_values = {{FIELD_INN, inn}};
    // Twelve digits settle the type, so it is suggested as a field. Ten digits leave the legal
    // form open and no field is suggested.
    if (inn.size() == 12) {
        result.suggested_field_updates = {{QStringLiteral("type"), QStringLiteral("ИП")}};
        result.field_sources = {{QStringLiteral("type"), QStringLiteral("local")}};
    }
    result.is_local = true;
    result.raw_reference = manual_search_url;
    result.assistance_url = web_address_or_empty(manual_search_url);
    result.assistance_copy_text = inn;
    result.fallback_reason = reason;
    result.diagnostics = diagnostics;
    result.checked_at = now_timestamp();
    return result;
}

// For an INN rejected before the settings are read. It sets no fallback_reason and offers no
// manual search address, unlike a local result.
ProviderResult refusal(const QString &digits, const QString &text, const QVariantMap &record) {
    ProviderResult result;
    result.success = false;
    result.status = STATUS_ERROR;
    result.source_name = AssistedEmployerRegistryProvider::LOCAL_SOURCE_NAME;
    result.result_text = text;
    result.raw_value = digits;
    result.normalized_value = digits;
    if (!digits.isEmpty()) result.normalized_values = {{FIELD_INN, digits}};
    result.is_local = true;
    result.diagnostics = record;
    result.checked_at = now_timestamp();
    return result;
}

} // namespace

// Returns a copy made under the lock. lookup() takes it once, so a change of addresses during a
// search does not mix old and new ones.
TaxServiceAddresses tax_service_addresses() {
    AddressSlot &slot = address_slot();
    std::lock_guard lock(slot.mutex);
    if (slot.override_addresses) return *slot.override_addresses;
    return {FNS_EGRUL_SEARCH_URL, FNS_EMPLOYER_MANUAL_SEARCH_URL};
}

// Passing nullopt brings the built-in addresses back.
void set_tax_service_addresses_for_tests(std::optional<TaxServiceAddresses> addresses) {
    AddressSlot &slot = address_slot();
    std::lock_guard lock(slot.mutex);
    slot.override_addresses = std::move(addresses);
}

AssistedEmployerRegistryProvider::AssistedEmployerRegistryProvider() = default;

// Returns the stored entry even when its deadline has passed; compare the deadline before treating
// it as current.
AssistedEmployerRegistryProvider::FailureMemory AssistedEmployerRegistryProvider::live_failure_memory() {
    MemorySlot &slot = memory_slot();
    std::lock_guard lock(slot.mutex);
    return slot.value;
}

void AssistedEmployerRegistryProvider::reset_live_failure_memory_for_tests() {
    forget_failure();
}

ProviderResult AssistedEmployerRegistryProvider::lookup(const QString &inn_text, const QVariantMap &snapshot,
                                                        const std::optional<QString> &server_api_token) {
    const QString inn = provider_support::digits_only(inn_text);
    // The checks run from cheap to strict, and the checksum test sees only texts of 10 or 12
    // digits. An empty refusal text means that the INN may be looked up.
    const QString refusal_text = inn.isEmpty()                          ? REFUSAL_NO_DIGITS
                                 : (inn.size() != 10 && inn.size() != 12) ? REFUSAL_LENGTH
                                 : !is_valid_inn(inn)                      ? REFUSAL_CHECKSUM
                                                                           : QString();
    if (!refusal_text.isEmpty()) {
        return provider_support::guarded(QString(), LOCAL_SOURCE_NAME, [&] {
            return refusal(inn, refusal_text, base_record(inn, snapshot));
        });
    }

    // Read anew on every call; a failure of the database reaches the caller. The token
    // comes from the caller when it read the credential store on its own thread.
    VerificationSettings settings = server_api_token ? m_settings.get_verification_settings_except_token()
                                                     : m_settings.get_verification_settings();
    if (server_api_token) settings.server_api_token = *server_api_token;

    return provider_support::guarded(QString(), LOCAL_SOURCE_NAME, [&]() -> ProviderResult {
        const TaxServiceAddresses addresses = tax_service_addresses();
        const bool fallback = settings.provider_assisted_fallback_enabled;
        // Turns a failed online result into a local one. The failure's own reason wins, and the
        // default serves a failure that came without one.
        const auto fall_back = [&](const ProviderResult &failure, const QString &default_reason) {
            const QString reason = failure.fallback_reason.isEmpty() ? default_reason : failure.fallback_reason;
            return local_result(inn, snapshot, reason, failure.result_text, failure.diagnostics,
                                addresses.manual_search_url);
        };

        // The server has priority. Once it is tried, the register is not, even if the server
        // fails: the result is its own answer or the local fallback.
        if (settings.provider_live_checks_enabled && settings.enable_server_employer_lookup) {
            const ProviderResult answer = m_server_provider.lookup(inn, snapshot, settings.to_record());
            if (answer.success || !fallback) return answer;
            return fall_back(answer, QStringLiteral("server_lookup_failed"));
        }
        if (settings.provider_live_checks_enabled && settings.employer_inn_live_enabled) {
            // Checked before a search object exists, so a remembered failure costs no request.
            // With the fallback on, the user gets the local result instead of the error.
            if (const std::optional<FailureMemory> memory = remembered_failure()) {
                const ProviderResult failure = remembered_failure_result(inn, snapshot, *memory, addresses.search_url);
                return fallback ? fall_back(failure, QStringLiteral("circuit_open")) : failure;
            }
            // Zero means the default of 12 seconds, and other values have a floor of 4: a setting
            // of 2 gives 4, and 30 stays 30.
            const int timeout = std::max(4, settings.provider_timeout_seconds == 0 ? DEFAULT_TIMEOUT_SECONDS
                                                                                  : settings.provider_timeout_seconds);
            const ProviderResult answer = RegisterSearch(inn, snapshot, timeout, addresses).run();
            if (answer.success || !fallback) return answer;
            return fall_back(answer, QStringLiteral("live_lookup_failed"));
        }
        // Names the first switch found off, in this order. If everything is off the reason is
        // server_lookup_disabled; live_checks_disabled appears only when both specific switches
        // are on and the general one is off.
        const QString reason = !settings.enable_server_employer_lookup ? QStringLiteral("server_lookup_disabled")
                               : !settings.employer_inn_live_enabled   ? QStringLiteral("employer_live_disabled")
                                                                       : QStringLiteral("live_checks_disabled");
        return local_result(inn, snapshot, reason, QString(), std::nullopt, addresses.manual_search_url);
    });
}
