/*
 * Asks the program's server for a worker's INN and translates the outcome into a ProviderResult.
 * lookup checks the setting, builds the endpoint and a JSON body from the worker's fields, makes
 * the call, and then either returns a failure result or reads the answer. A diagnostics map is
 * started before the first exit and filled along the way, so the results built here carry it
 * whether or not the server answered. The action chosen for a result picks its texts in
 * details_for. An INN counts as confirmed under strict conditions; otherwise it is at most a
 * suggestion.
 */
#include "services/providers/employee_inn_server_provider.h"

#include "app_metadata.h"
#include "repositories/settings_repository.h"
#include "services/field_verification_service_constants.h"
#include "services/providers/online_lookup_support.h"
#include "services/providers/provider_support.h"
#include "services/server_endpoint_resolver.h"
#include "services/time_utils.h"

#include <QUuid>

#include <algorithm>

using namespace online_lookup;

namespace {

const QString ACTION_ONLINE = QStringLiteral("online");
// This word and the validation one below are also compared with the mode in the server's answer,
// which is lowered first; they must stay in lower case and match what the server sends.
const QString ACTION_ASSISTED = QStringLiteral("assisted_required");
const QString ACTION_VALIDATION = QStringLiteral("validation_error");
const QString ACTION_UNAVAILABLE = QStringLiteral("server_unavailable");
// details_for has no branch of its own for this action; it gets the same texts as an unavailable
// server, with its own result code.
const QString ACTION_DISABLED = QStringLiteral("disabled");

const QString DEFAULT_ASSISTANCE_TITLE = QStringLiteral("Поиск ИНН");

// The list drives both the request body and the lookup_ entries of the diagnostics, so a field
// added here is sent and recorded at once.
const QStringList LOOKUP_FIELDS = {
    QStringLiteral("last_name"),   QStringLiteral("first_name"),      QStringLiteral("middle_name"),
    QStringLiteral("birth_date"),  QStringLiteral("passport_series"), QStringLiteral("passport_number"),
};

const ServerFailure DISABLED{QStringLiteral("server disabled"), QStringLiteral("server_employee_lookup_disabled"),
                        QStringLiteral("Серверный поиск ИНН работника отключен в настройках.")};
const ServerFailure HTTP_ERROR{QStringLiteral("server http"), QStringLiteral("server_http_error"),
                          QStringLiteral("Сервер поиска ИНН работника вернул ошибку.")};
// Must stay above TOO_LARGE, which takes its text from here: variables of one file are initialised
// in the order of their definition.
const ServerFailure UNREACHABLE{QStringLiteral("server connect"), QStringLiteral("server_unreachable"),
                           QStringLiteral("Не удалось получить ответ от серверного поиска ИНН работника.")};
// The answer began, but it was larger than the program takes; the first line is that of no answer.
const ServerFailure TOO_LARGE{QStringLiteral("server read"), QStringLiteral("server_response_too_large"),
                         UNREACHABLE.text};
const ServerFailure INVALID_JSON{QStringLiteral("server parse"), QStringLiteral("server_invalid_json"),
                            QStringLiteral("Сервер поиска ИНН работника вернул неожиданный ответ.")};
const ServerFailure INVALID_PAYLOAD{QStringLiteral("server parse"), QStringLiteral("server_invalid_payload"),
                               QStringLiteral("Сервер поиска ИНН работника вернул неожиданный формат ответа.")};

// The first three actions have a fixed result code and ignore the one passed in. Any other action
// falls to the last block, where the passed code is kept and an empty one becomes
// "inn_server_failure".
QVariantMap details_for(const QString &action, const QString &result_code) {
    if (action == ACTION_ONLINE)
        return {
            {QStringLiteral("result_code"), QStringLiteral("inn_online_found")},
            {QStringLiteral("workflow_state"), WORKFLOW_ONLINE_SUCCESS},
            {QStringLiteral("status_label"), QStringLiteral("Официальный ответ получен")},
            {QStringLiteral("result_label"), QStringLiteral("ИНН получен через сервер")},
        };
    if (action == ACTION_ASSISTED)
        return {
            {QStringLiteral("result_code"), QStringLiteral("inn_assisted_required")},
            {QStringLiteral("workflow_state"), WORKFLOW_ASSISTED_REQUIRED},
            {QStringLiteral("status_label"), QStringLiteral("Доступен ассистированный поиск")},
            {QStringLiteral("result_label"), QStringLiteral("Требуется подтверждение через ФНС")},
            {QStringLiteral("next_step_hint"),
             QStringLiteral("Откройте официальный сервис ФНС и при наличии приложите документ ФНС по ИНН в "
                            "карточке работника.")},
        };
    if (action == ACTION_VALIDATION)
        return {
            {QStringLiteral("result_code"), QStringLiteral("inn_lookup_validation_error")},
            {QStringLiteral("workflow_state"), WORKFLOW_PENDING},
            {QStringLiteral("status_label"), QStringLiteral("Нужны данные")},
            {QStringLiteral("result_label"), QStringLiteral("Поиск ИНН не запущен")},
            {QStringLiteral("next_step_hint"),
             QStringLiteral("Заполните обязательные поля работника и повторите поиск ИНН.")},
        };
    return {
        {QStringLiteral("result_code"), result_code.isEmpty() ? QStringLiteral("inn_server_failure") : result_code},
        {QStringLiteral("workflow_state"), WORKFLOW_TEMPORARY_UNAVAILABLE},
        {QStringLiteral("status_label"), QStringLiteral("Серверная проверка не завершилась")},
        {QStringLiteral("result_label"), QStringLiteral("Официальный ответ не получен")},
        {QStringLiteral("next_step_hint"),
         QStringLiteral("Повторите попытку позже или перейдите к ассистированному поиску через ФНС.")},
    };
}

QString value_text(const QVariant &value) {
    return provider_support::trimmed_text(value);
}

// A parsed 0 stands for no usable setting and becomes 12; other values below 4, negative ones
// included, are raised to 4. So 0 gives 12, 2 gives 4, -5 gives 4 and 30 stays 30.
int timeout_seconds(const QVariantMap &settings) {
    const int given = SettingsRepository::_parse_int(settings.value(QStringLiteral("server_timeout_seconds")), 0);
    return std::max(4, given == 0 ? 12 : given);
}

// Sets the keys up front with empty values, so readers find them even when the lookup stops before
// the call.
QVariantMap initial_diagnostics(const QVariantMap &values, const QString &input_source, int timeout) {
    QVariantMap d{
        {QStringLiteral("input_source"), input_source},
        {QStringLiteral("used_current_ui_fields"), input_source == QLatin1String("current_ui_fields")},
        {QStringLiteral("server_timeout_seconds"), timeout},
        {QStringLiteral("endpoint"), QString()},
        {QStringLiteral("http_status_code"), QString()},
        {QStringLiteral("content_type"), QString()},
        {QStringLiteral("body_length"), 0},
        {QStringLiteral("body_preview"), QString()},
        {QStringLiteral("failure_stage"), QString()},
        {QStringLiteral("diagnostic_code"), QString()},
        {QStringLiteral("provider_code"), QString()},
        {QStringLiteral("exception_class"), QString()},
        {QStringLiteral("exception_message"), QString()},
    };
    // Records the values as they are sent, trimmed: last_name goes under lookup_last_name. The map
    // therefore contains the worker's name, birth date and passport number.
    for (const QString &field : LOOKUP_FIELDS)
        d.insert(QStringLiteral("lookup_") + field, value_text(values.value(field)));
    return d;
}

ProviderResult base_result() {
    ProviderResult result;
    result.field_name = FIELD_INN;
    result.source_name = EmployeeInnServerProvider::SOURCE_NAME;
    return result;
}

// Shared by the switched-off case and the failed calls. The map is taken by value, so the stage
// and code added here do not reach the caller's copy. An empty text falls back to the one in
// failure.
ProviderResult no_answer_result(const ServerFailure &failure, const QString &endpoint, QVariantMap diagnostics,
                                const QString &action, const QString &text = QString()) {
    diagnostics.insert(QStringLiteral("failure_stage"), failure.stage);
    diagnostics.insert(QStringLiteral("diagnostic_code"), failure.code);
    ProviderResult result = base_result();
    result.success = false;
    result.status = STATUS_ERROR;
    result.result_text = text.isEmpty() ? failure.text : text;
    result.raw_reference = endpoint;
    result.diagnostics = diagnostics;
    result.lookup_action = action;
    result.details = details_for(action, failure.code);
    result.checked_at = now_timestamp();
    result.diagnostic_code = failure.code;
    result.assistance_title = DEFAULT_ASSISTANCE_TITLE;
    return result;
}

QString digits_of(const QString &text) {
    return provider_support::digits_only(text);
}

QStringList text_list(const OrderedJson &value) {
    QStringList list;
    if (!value.is_array()) return list;
    for (const OrderedJson &item : value.items()) list.append(text_of(item));
    return list;
}

} // namespace

ProviderResult EmployeeInnServerProvider::lookup(const QVariantMap &values, const QVariantMap &settings,
                                                 const QString &input_source) const {
    return provider_support::guarded(FIELD_INN, SOURCE_NAME, [&]() -> ProviderResult {
        const int timeout = timeout_seconds(settings);
        QVariantMap diagnostics = initial_diagnostics(values, input_source, timeout);

        const QVariant enabled = settings.value(QStringLiteral("enable_server_employee_inn_lookup"));
        // A missing or null setting leaves the lookup on; it takes a value that converts to false
        // to switch it off. This comes before the body is built, so nothing is sent in that case.
        if (enabled.isValid() && !enabled.isNull() && !enabled.toBool())
            return no_answer_result(DISABLED, QString(), diagnostics, ACTION_DISABLED);

        const QString base = normalize_server_base_url(settings.value(QStringLiteral("server_base_url")), WEBSITE_URL);
        const QString endpoint = build_server_endpoint_url(base, SERVER_ENDPOINT_PATH);
        diagnostics.insert(QStringLiteral("endpoint"), endpoint);

        // A lookup field without a value still gets its member in the body, so the server sees the
        // same names on each request.
        QList<OrderedJson::Member> body;
        for (const QString &field : LOOKUP_FIELDS) body.append({field, value_text(values.value(field))});
        body.append({QStringLiteral("request_id"), QUuid::createUuid().toString(QUuid::WithoutBraces)});
        body.append({QStringLiteral("product"), APP_NAME});
        body.append({QStringLiteral("app_version"), APP_VERSION});

        CheckServerCall call;
        call.endpoint = endpoint;
        call.json_body = write_json(OrderedJson::object(body));
        call.api_token = settings.value(QStringLiteral("server_api_token")).toString();
        call.timeout_seconds = timeout;
        call.personal_data = true;
        const CheckServerReply reply = call_check_server(call, diagnostics);
        // Captures by reference, so it sees the diagnostics and reply as they stand after the
        // call. The text comes from failure_text; if that is empty, no_answer_result uses the
        // failure's own.
        const auto failed = [&](const ServerFailure &failure) {
            return no_answer_result(failure, endpoint, diagnostics, ACTION_UNAVAILABLE, failure_text(failure, reply));
        };
        // Each outcome but Answer returns here, so below the switch reply.object can be read as
        // the answer. A new outcome without a case of its own would run on into that code.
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
        diagnostics.insert(QStringLiteral("provider_code"), provider_code.isEmpty() ? SERVER_PROVIDER_CODE : provider_code);
        diagnostics.insert(QStringLiteral("diagnostic_code"), diagnostic_code);

        // verification_mode takes precedence, with mode as the fallback. Lowering the text lets
        // "Online" match the lower-case words it is compared with.
        QString mode = member_text(answer, QStringLiteral("verification_mode"));
        if (mode.isEmpty()) mode = member_text(answer, QStringLiteral("mode"));
        mode = mode.toLower();
        const QString digits = digits_of(text_of(answer.value(QStringLiteral("inn"))));
        const OrderedJson ok = answer.value(QStringLiteral("ok"));
        // Four things must hold together: ok is a real JSON boolean, it is true, the mode is
        // online, and digits remain. The text "true" or the number 1 in ok does not pass. With ok
        // true, mode online and an inn without digits, the code goes on below, where no mode
        // matches and the action stays unavailable unless the diagnostic code says fields are
        // missing.
        const bool found = ok.type() == OrderedJson::Type::Bool && ok.to_bool() && mode == QLatin1String("online") &&
                           !digits.isEmpty();

        ProviderResult result = base_result();
        QString source = member_text(answer, QStringLiteral("source_label"));
        if (source.isEmpty()) source = member_text(answer, QStringLiteral("source"));
        if (!source.isEmpty()) result.source_name = source;
        const QString reference = member_text(answer, QStringLiteral("raw_reference"));
        result.raw_reference = reference.isEmpty() ? endpoint : reference;
        const QString checked_at = member_text(answer, QStringLiteral("checked_at"));
        result.checked_at = checked_at.isEmpty() ? now_timestamp() : checked_at;
        result.field_sources = member_map(answer, QStringLiteral("field_sources"));
        const QString message = member_text(answer, QStringLiteral("display_message"));
        result.diagnostics = diagnostics;

        if (found) {
            result.success = true;
            result.status = STATUS_CONFIRMED;
            result.result_text = message.isEmpty() ? QStringLiteral("ИНН получен через сервер.") : message;
            result.raw_value = digits;
            result.normalized_value = digits;
            result.normalized_values = {{FIELD_INN, digits}};
            result.suggested_field_updates = {{FIELD_INN, digits}};
            if (result.field_sources.isEmpty()) result.field_sources = {{FIELD_INN, QStringLiteral("online")}};
            result.is_live = true;
            result.lookup_action = ACTION_ONLINE;
            result.details = details_for(ACTION_ONLINE, QString());
            result.field_value = digits;
            return result;
        }

        // The order of these tests decides the action.
        QString action = ACTION_UNAVAILABLE;
        // The mode outranks the diagnostic code. The server_failure branch sets the default again,
        // yet it matters: without it, mode server_failure with the code missing_required_fields
        // would reach the last test and become a validation error.
        if (mode == ACTION_ASSISTED)
            action = ACTION_ASSISTED;
        else if (mode == ACTION_VALIDATION)
            action = ACTION_VALIDATION;
        else if (mode == QLatin1String("server_failure"))
            action = ACTION_UNAVAILABLE;
        else if (diagnostic_code == QLatin1String("missing_required_fields"))
            action = ACTION_VALIDATION;

        result.success = false;
        // An assisted search is a next step rather than a fault, so it is shown as information,
        // though success is false in both cases.
        result.status = action == ACTION_ASSISTED ? STATUS_INFO : STATUS_ERROR;
        result.result_text = message.isEmpty() ? QStringLiteral("Автоматический поиск ИНН работника не дал "
                                                                "подтвержденного официального результата.")
                                               : message;
        result.normalized_value = digits;
        result.field_value = digits;
        // Digits that came without confirmation are still offered as an update; success and status
        // are what set them apart from a confirmed INN.
        if (!digits.isEmpty()) {
            result.normalized_values = {{FIELD_INN, digits}};
            result.suggested_field_updates = {{FIELD_INN, digits}};
        }
        result.is_assisted = action == ACTION_ASSISTED;
        result.lookup_action = action;
        // The server's code reaches the details only for the unavailable action, the other two
        // having fixed codes; the next line keeps it in the result in any case.
        result.details = details_for(action, diagnostic_code);
        result.diagnostic_code = diagnostic_code;
        const QString title = member_text(answer, QStringLiteral("assistance_title"));
        result.assistance_title = title.isEmpty() ? DEFAULT_ASSISTANCE_TITLE : title;
        result.assistance_instructions = member_text(answer, QStringLiteral("assistance_instructions"));
        result.assistance_url = web_address_or_empty(member_text(answer, QStringLiteral("assistance_url")));
        result.assistance_copy_text = member_text(answer, QStringLiteral("assistance_copy_text"));
        result.missing_fields = text_list(answer.value(QStringLiteral("missing_fields")));
        return result;
    });
}
