/*
 * Sends a JSON request to the check server, sorts the exchange into an outcome and offers small
 * readers for the parsed answer. call_check_server builds the request, sends it, then tests for an
 * error status, an oversized body and a failed exchange before parse_answer judges the body, so a
 * later test can rely on the earlier ones. Each step also writes into the caller's diagnostics
 * map, which employer_input_record can start and finish_record closes with the times. The time-out
 * unit is the one value kept between calls.
 */
#include "services/providers/online_lookup_support.h"

#include "app_metadata.h"
#include "platform/desktop_opener.h"
#include "services/time_utils.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <atomic>

namespace online_lookup {

namespace {

constexpr int REAL_MS_PER_SECOND = 1000;
constexpr int PREVIEW_LENGTH = 500;
// 4 MiB, that is 4194304 bytes.
constexpr qint64 CHECK_SERVER_BODY_CAP = 4 * 1024 * 1024;

// Atomic, because a test may change the unit while a lookup on another thread reads it.
std::atomic_int g_ms_per_second{REAL_MS_PER_SECOND};

// The layer's own words for the refusals it made itself, as a sentence.
QString refusal_reason(const HttpResponse &response) {
    // Other failures give an empty reason, which failure_text takes as the sign to add no second
    // line.
    if (response.failure != FailureKind::InvalidAddress && response.failure != FailureKind::BodyTooLarge)
        return QString();
    QString text = response.message.trimmed();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    return text;
}

} // namespace

// A negative setting counts as 0. With the real unit 12 seconds give 12000; with the unit set to
// 10 they give 120.
int timeout_ms(int seconds) {
    return std::max(0, seconds) * g_ms_per_second.load();
}

void set_timeout_unit_for_tests(int ms_per_second) {
    g_ms_per_second = ms_per_second > 0 ? ms_per_second : REAL_MS_PER_SECOND;
}

QString decode_body(const QByteArray &body) {
    QByteArray bytes = body;
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

QString body_preview(const QString &text) {
    // Cut first, then replaced one character for one, so the length stays within the limit; a CR
    // LF pair becomes two blanks.
    QString preview = text.left(PREVIEW_LENGTH);
    preview.replace(QLatin1Char('\r'), QLatin1Char(' '));
    preview.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return preview;
}

JsonShape parse_answer(const QString &text, OrderedJson *object, QString *parse_message) {
    const QByteArray bytes = text.toUtf8();
    const std::optional<OrderedJson> value = parse_json(bytes);
    if (!value) {
        if (parse_message) {
            QJsonParseError error;
            // parse_json has already decided that the text is not JSON; this second parse serves
            // only to get a description. Should Qt accept what parse_json refused, the fixed text
            // stands in.
            QJsonDocument::fromJson(bytes, &error);
            *parse_message = error.error == QJsonParseError::NoError ? QStringLiteral("invalid JSON")
                                                                      : error.errorString();
        }
        return JsonShape::NotJson;
    }
    // *object is left untouched here, as it is for text that is not JSON.
    if (!value->is_object()) return JsonShape::OtherJson;
    if (object) *object = *value;
    return JsonShape::Object;
}

QString text_of(const OrderedJson &value) {
    switch (value.type()) {
    case OrderedJson::Type::String:
        return value.to_string();
    case OrderedJson::Type::Integer:
        return QString::number(value.to_integer());
    case OrderedJson::Type::Double:
        // 17 significant digits identify a double exactly, at the price of forms such as
        // 0.10000000000000001 for 0.1.
        return QString::number(value.to_double(), 'g', 17);
    case OrderedJson::Type::Bool:
        return value.to_bool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

QString member_text(const OrderedJson &object, const QString &key) {
    return text_of(object.value(key)).trimmed();
}

QVariantMap member_map(const OrderedJson &object, const QString &key) {
    const OrderedJson value = object.value(key);
    return value.is_object() ? value.to_variant().toMap() : QVariantMap();
}

QString web_address_or_empty(const QString &text) {
    return is_web_url(text) ? text.trimmed() : QString();
}

QVariantMap employer_input_record(const QString &inn, const QVariantMap &snapshot) {
    QString source = snapshot.value(QStringLiteral("_lookup_input_source")).toString().trimmed();
    // Filled in before the map is built, so a snapshot without a source also reports
    // used_current_ui_field as true.
    if (source.isEmpty()) source = QStringLiteral("current_ui_field");
    return {
        {QStringLiteral("lookup_inn"), inn},
        {QStringLiteral("input_source"), source},
        {QStringLiteral("raw_input_value"), snapshot.value(QStringLiteral("_lookup_raw_input")).toString()},
        {QStringLiteral("used_current_ui_field"), source == QLatin1String("current_ui_field")},
    };
}

void finish_record(QVariantMap &diagnostics, const QElapsedTimer &started) {
    // A timer that was never started has no meaningful elapsed time, so it is recorded as 0.
    diagnostics.insert(QStringLiteral("elapsed_ms"), std::max<qint64>(0, started.isValid() ? started.elapsed() : 0));
    diagnostics.insert(QStringLiteral("finished_at"), now_timestamp());
}

QString failure_text(const ServerFailure &failure, const CheckServerReply &reply) {
    return reply.reason.isEmpty() ? failure.text : failure.text + QLatin1Char('\n') + reply.reason;
}

QByteArray check_server_user_agent() {
    return "Ortavin-Kadrion-Desktop/" + APP_VERSION.toUtf8();
}

CheckServerReply call_check_server(const CheckServerCall &call, QVariantMap &diagnostics) {
    // Trimmed once here, so a token of blanks neither adds the header nor makes the call count as
    // sensitive.
    const QString token = call.api_token.trimmed();
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(call.endpoint);
    request.headers = {
        {"Content-Type", "application/json; charset=utf-8"},
        {"Accept", "application/json"},
        {"User-Agent", check_server_user_agent()},
        {"Connection", "close"},
    };
    if (!token.isEmpty()) request.headers.append({"Authorization", "Bearer " + token.toUtf8()});
    request.body = call.json_body;
    request.connect_timeout_ms = timeout_ms(call.timeout_seconds);
    request.read_timeout_ms = request.connect_timeout_ms;
    // For the default 12 seconds: 12000 ms to connect, 12000 ms for each read and 48000 ms for the
    // whole exchange.
    request.overall_deadline_ms = 4 * request.connect_timeout_ms;
    request.body_cap = CHECK_SERVER_BODY_CAP;
    // The token, and an employee's data, travel only over TLS (or to this machine) and
    // never follow a redirect to another origin.
    const bool sensitive = call.personal_data || !token.isEmpty();
    request.secure_transport_only = sensitive;
    request.same_origin_redirects_only = sensitive;

    CheckServerReply reply;
    HttpClient client;
    reply.response = client.send(request);
    const HttpResponse &response = reply.response;
    reply.reason = refusal_reason(response);

    const auto record_head = [&] {
        // The address is replaced only in a record that already has the key; callers ask for it by
        // inserting final_url beforehand.
        if (diagnostics.contains(QStringLiteral("final_url")))
            diagnostics.insert(QStringLiteral("final_url"),
                               response.final_url.isEmpty() ? call.endpoint : response.final_url.toString());
        diagnostics.insert(QStringLiteral("http_status_code"), response.status);
        diagnostics.insert(QStringLiteral("content_type"), QString::fromLatin1(response.content_type));
    };
    const auto record_answer = [&](const QString &text) {
        record_head();
        // Counts the UTF-16 units of the decoded text, not the bytes received: a Cyrillic letter
        // is two bytes in UTF-8 but adds 1.
        diagnostics.insert(QStringLiteral("body_length"), qint64(text.size()));
        diagnostics.insert(QStringLiteral("body_preview"), body_preview(text));
    };
    const auto record_failure = [&](const QString &kind, const QString &message) {
        diagnostics.insert(QStringLiteral("exception_class"), kind);
        diagnostics.insert(QStringLiteral("exception_message"), message);
    };

    // A refused redirect can still carry its 3xx status. Without this exception it would be
    // reported as an error answer instead of passing on to the failure checks below.
    const bool redirect_refused = response.failure == FailureKind::InsecureRedirect ||
                                  response.failure == FailureKind::TooManyRedirects;
    if (response.answered() && !(response.status >= 200 && response.status < 300) && !redirect_refused) {
        // An error answer: recorded, never parsed. Its body is empty when it could not be read.
        record_answer(decode_body(response.body));
        // Status 503 with the reason "Service Unavailable" gives "HTTP 503 Service Unavailable";
        // without a reason, trimming leaves "HTTP 503".
        record_failure(QStringLiteral("HttpErrorStatus"),
                       QStringLiteral("HTTP %1 %2").arg(response.status).arg(response.reason).trimmed());
        reply.outcome = CheckServerOutcome::ErrorAnswer;
        return reply;
    }
    // Tested ahead of the general failure check, so that an answer over the cap keeps an outcome
    // of its own.
    if (response.failure == FailureKind::BodyTooLarge) {
        // The answer began, but its body was never taken: no length or preview of it.
        record_head();
        record_failure(failure_kind_name(response.failure, response.phase), response.message);
        reply.outcome = CheckServerOutcome::TooLarge;
        return reply;
    }
    if (response.failed()) {
        // No status, content type or body is recorded on this path, and final_url keeps what the
        // caller put there.
        record_failure(failure_kind_name(response.failure, response.phase), response.message);
        reply.outcome = CheckServerOutcome::NoAnswer;
        return reply;
    }

    const QString text = decode_body(response.body);
    // Recorded before parsing, so the preview is there for diagnosis even when the body turns out
    // not to be JSON.
    record_answer(text);
    QString parse_message;
    switch (parse_answer(text, &reply.object, &parse_message)) {
    case JsonShape::NotJson:
        record_failure(QStringLiteral("InvalidJson"), parse_message);
        reply.outcome = CheckServerOutcome::InvalidJson;
        break;
    case JsonShape::OtherJson:
        // Valid JSON of another shape, such as [1, 2], is no parse error, so no exception keys are
        // written.
        reply.outcome = CheckServerOutcome::NotObject;
        break;
    case JsonShape::Object:
        reply.outcome = CheckServerOutcome::Answer;
        break;
    }
    return reply;
}

} // namespace online_lookup
