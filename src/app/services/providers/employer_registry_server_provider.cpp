/*
 * Asks the check server for an employer's register data by INN and turns each outcome into one
 * ProviderResult. The lookup opens a diagnostics record, posts a small JSON request, sorts the
 * transport outcome, and only then reads the answer's own ok and mode. One diagnostics map goes
 * along the whole path and is closed with finish_record before it is put into the result. Failures
 * of every kind leave through one lambda, so the record and the result carry the same code.
 */
#include "services/providers/employer_registry_server_provider.h"

#include "app_metadata.h"
#include "repositories/settings_repository.h"
#include "services/field_verification_service_constants.h"
#include "services/providers/online_lookup_support.h"
#include "services/providers/provider_support.h"
#include "services/server_endpoint_resolver.h"
#include "services/time_utils.h"

#include <QElapsedTimer>
#include <QUuid>

#include <algorithm>

using namespace online_lookup;

namespace {

// Each constant holds stage, code and text, in that order. The stage goes to the diagnostics, the
// code to both the diagnostics and fallback_reason, and the text is shown when the reply offers no
// better one.
const ServerFailure DISABLED{QStringLiteral("server disabled"), QStringLiteral("server_lookup_disabled"),
                       QStringLiteral("Серверный поиск работодателя по ИНН отключен.")};
const ServerFailure HTTP_ERROR{QStringLiteral("server http"), QStringLiteral("server_http_error"),
                         QStringLiteral("Сервер поиска работодателя вернул ошибку.")};
// Must stay defined above TOO_LARGE, which takes its text from here: constants in one source file
// are initialised in the order they are written.
const ServerFailure UNREACHABLE{QStringLiteral("server connect"), QStringLiteral("server_unreachable"),
                          QStringLiteral("Не удалось получить ответ от сервера поиска работодателя.")};
// The answer began, but it was larger than the program takes; the first line is that of no answer.
const ServerFailure TOO_LARGE{QStringLiteral("server read"), QStringLiteral("server_response_too_large"),
                        UNREACHABLE.text};
// Shares its stage with INVALID_PAYLOAD; only the code and the text tell broken JSON from JSON
// that is not an object.
const ServerFailure INVALID_JSON{QStringLiteral("server parse"), QStringLiteral("server_invalid_json"),
                           QStringLiteral("Сервер поиска работодателя вернул неожиданный ответ.")};
const ServerFailure INVALID_PAYLOAD{QStringLiteral("server parse"), QStringLiteral("server_invalid_payload"),
                              QStringLiteral("Сервер поиска работодателя вернул неожиданный формат ответа.")};

// A setting that reads as 0 means the default of 30 seconds, and the floor of 12 applies
// afterwards. So 0 gives 30, 5 gives 12, -1 gives 12 and 45 stays 45; there is no upper limit.
int timeout_seconds(const QVariantMap &settings) {
    const int given = SettingsRepository::_parse_int(settings.value(QStringLiteral("server_timeout_seconds")), 0);
    return std::max(12, given == 0 ? 30 : given);
}

// The keys are put in before anything can fail, so that even the exit for a disabled server starts
// from the full set. An insert replaces an equal key that came from employer_input_record.
QVariantMap initial_diagnostics(const QString &inn, const QVariantMap &snapshot, int timeout) {
    QVariantMap d = employer_input_record(inn, snapshot);
    d.insert(QStringLiteral("mode"), QStringLiteral("server"));
    d.insert(QStringLiteral("started_at"), now_timestamp());
    d.insert(QStringLiteral("finished_at"), QString());
    d.insert(QStringLiteral("elapsed_ms"), 0);
    d.insert(QStringLiteral("server_timeout_seconds"), timeout);
    // These start as empty strings, http_status_code included, so a reader must not expect a
    // number there.
    for (const char *key : {"endpoint", "final_url", "http_status_code", "content_type", "body_preview",
                            "failure_stage", "diagnostic_code", "provider_code", "exception_class",
                            "exception_message"})
        d.insert(QString::fromLatin1(key), QString());
    d.insert(QStringLiteral("body_length"), 0);
    return d;
}

} // namespace

ProviderResult EmployerRegistryServerProvider::lookup(const QString &inn, const QVariantMap &snapshot,
                                                      const QVariantMap &settings) const {
    // The whole body, the building of the diagnostics included, runs inside guarded. The header's
    // promise never to throw rests on that, so work moved out of the lambda would lose it.
    return provider_support::guarded(QString(), SOURCE_NAME, [&]() -> ProviderResult {
        QElapsedTimer started;
        started.start();
        const int timeout = timeout_seconds(settings);
        QVariantMap diagnostics = initial_diagnostics(inn, snapshot, timeout);

        // The diagnostics are copied by value into the result, so the stage, the code and
        // finish_record must come before that assignment; later changes to the map would not reach
        // the caller. A non-empty text replaces the standard one of the failure.
        const auto failure = [&](const ServerFailure &f, const QString &reference, const QString &text = QString()) {
            diagnostics.insert(QStringLiteral("failure_stage"), f.stage);
            diagnostics.insert(QStringLiteral("diagnostic_code"), f.code);
            finish_record(diagnostics, started);
            ProviderResult result;
            result.success = false;
            result.status = STATUS_ERROR;
            result.source_name = SOURCE_NAME;
            result.result_text = text.isEmpty() ? f.text : text;
            result.raw_value = inn;
            result.normalized_value = inn;
            result.normalized_values = {{FIELD_INN, inn}};
            result.raw_reference = reference;
            result.fallback_reason = f.code;
            result.diagnostics = diagnostics;
            result.checked_at = now_timestamp();
            return result;
        };

        // A missing key gives an invalid QVariant, which reads as false. This exit comes before
        // the address is built, so the endpoint in the record stays empty and nothing is sent.
        if (!settings.value(QStringLiteral("enable_server_employer_lookup")).toBool())
            return failure(DISABLED, QString());

        const QString base = normalize_server_base_url(settings.value(QStringLiteral("server_base_url")), WEBSITE_URL);
        const QString endpoint = build_server_endpoint_url(base, SERVER_ENDPOINT_PATH);
        // Recorded before the call, so that a failed connection still shows where the request was
        // going.
        diagnostics.insert(QStringLiteral("endpoint"), endpoint);

        CheckServerCall call;
        call.endpoint = endpoint;
        // request_id is a new random UUID for each lookup, so two requests for the same INN can be
        // told apart.
        call.json_body = write_json(OrderedJson::object({
            {QStringLiteral("inn"), inn},
            {QStringLiteral("request_id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {QStringLiteral("product"), APP_NAME},
            {QStringLiteral("app_version"), APP_VERSION},
        }));
        // The token is put only into the call here, not into the body or the diagnostics, because
        // the diagnostics travel on with the result.
        call.api_token = settings.value(QStringLiteral("server_api_token")).toString();
        call.timeout_seconds = timeout;
        const CheckServerReply reply = call_check_server(call, diagnostics);
        // For failures without a usable answer: there is no reference to give, and failure_text
        // may supply a text drawn up for this reply. If it returns an empty one, the constant's
        // text is used.
        const auto failed = [&](const ServerFailure &f) { return failure(f, QString(), failure_text(f, reply)); };
        // Each outcome but Answer returns. There is no default branch: a new outcome without a
        // case would drop out of the switch and be read as an answer.
        switch (reply.outcome) {
        case CheckServerOutcome::ErrorAnswer:
            return failed(HTTP_ERROR);
        case CheckServerOutcome::NoAnswer:
            return failed(UNREACHABLE);
        case CheckServerOutcome::TooLarge:
            return failed(TOO_LARGE);
        case CheckServerOutcome::InvalidJson:
            return failed(INVALID_JSON);
        case CheckServerOutcome::NotObject:
            return failed(INVALID_PAYLOAD);
        case CheckServerOutcome::Answer:
            break;
        }

        const OrderedJson &answer = reply.object;
        const QString provider_code = member_text(answer, QStringLiteral("provider_code"));
        const QString diagnostic_code = member_text(answer, QStringLiteral("diagnostic_code"));
        const QString reference = member_text(answer, QStringLiteral("raw_reference"));
        const QString message = member_text(answer, QStringLiteral("display_message"));
        // Written before ok is looked at, so that a refusal by the server names its provider as
        // well.
        diagnostics.insert(QStringLiteral("provider_code"), provider_code.isEmpty() ? SERVER_PROVIDER_CODE : provider_code);
        const OrderedJson ok = answer.value(QStringLiteral("ok"));
        // Only a JSON boolean true counts; the text "true" or the number 1 does not. The type is
        // tested first, so to_bool is reached only for a boolean. The mode is compared in lower
        // case: "Online" passes, while ok with another mode is treated as a failure.
        const bool online = ok.type() == OrderedJson::Type::Bool && ok.to_bool() &&
                            member_text(answer, QStringLiteral("mode")).toLower() == QLatin1String("online");

        if (!online) {
            const QString stage = member_text(answer, QStringLiteral("failure_stage"));
            // The server answered properly but has no online result. Each gap is filled on its
            // own: an answer with only the code "not_found" keeps that code and gets the standard
            // stage and text.
            const ServerFailure controlled{
                stage.isEmpty() ? QStringLiteral("server controlled failure") : stage,
                diagnostic_code.isEmpty() ? QStringLiteral("server_lookup_failed") : diagnostic_code,
                message.isEmpty() ? QStringLiteral("Серверный поиск работодателя не вернул официальный результат.")
                                  : message,
            };
            return failure(controlled, reference.isEmpty() ? endpoint : reference);
        }

        // On success the server's code is taken as it is, even when empty; no default is put in,
        // unlike in the failure branch.
        diagnostics.insert(QStringLiteral("diagnostic_code"), diagnostic_code);
        finish_record(diagnostics, started);
        ProviderResult result;
        result.success = true;
        result.status = STATUS_INFO;
        const QString source = member_text(answer, QStringLiteral("source"));
        result.source_name = source.isEmpty() ? SOURCE_NAME : source;
        result.result_text = message.isEmpty() ? QStringLiteral("Данные получены через сервер.") : message;
        result.raw_value = inn;
        result.normalized_value = inn;
        result.normalized_values = {{FIELD_INN, inn}};
        result.suggested_field_updates = member_map(answer, QStringLiteral("employer"));
        result.field_sources = member_map(answer, QStringLiteral("field_sources"));
        result.is_live = true;
        result.raw_reference = reference.isEmpty() ? endpoint : reference;
        result.diagnostics = diagnostics;
        const QString checked_at = member_text(answer, QStringLiteral("checked_at"));
        // The server's own time of checking wins; the local clock is used only if the answer names
        // none.
        result.checked_at = checked_at.isEmpty() ? now_timestamp() : checked_at;
        return result;
    });
}
