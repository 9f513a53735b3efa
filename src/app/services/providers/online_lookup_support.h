#pragma once

// What the online lookups share: the exchange with the check server, reading answers
// (body text, preview, JSON shape, values as text), the diagnostics record's finishing
// and the conversion of a time-out setting into the HTTP layer's milliseconds.
#include "platform/http_client.h"
#include "platform/ordered_json.h"

#include <QElapsedTimer>
#include <QString>
#include <QVariantMap>

namespace online_lookup {

// Milliseconds of a time-out given in seconds. Tests shrink the unit so that a
// bound of "4 seconds" passes in a fraction of a second.
int timeout_ms(int seconds);
// ms_per_second 0 (or less) puts the real unit back.
void set_timeout_unit_for_tests(int ms_per_second);

// The body as text: UTF-8 with a leading byte-order mark skipped and undecodable
// bytes replaced.
QString decode_body(const QByteArray &body);
// The first 500 characters with every carriage return and line feed made a blank.
QString body_preview(const QString &text);

enum class JsonShape { Object, OtherJson, NotJson };
// Parses a decoded body; *object receives the value when it is a JSON object, and
// *parse_message a description when the text is not JSON.
JsonShape parse_answer(const QString &text, OrderedJson *object, QString *parse_message = nullptr);

// A member read as text: a string as it is, a number in decimal, true/false; null,
// arrays, objects and missing members give "".
QString text_of(const OrderedJson &value);
// text_of the member, trimmed.
QString member_text(const OrderedJson &object, const QString &key);
// An object member as a map; anything else gives an empty map.
QVariantMap member_map(const OrderedJson &object, const QString &key);

// The text when it is an absolute http or https address with a host, else "": an
// address that came from an answer is handed to the user only in that form.
QString web_address_or_empty(const QString &text);

// The first keys of every employer lookup's record: lookup_inn, input_source (the
// snapshot's _lookup_input_source, else "current_ui_field"), raw_input_value (the
// snapshot's _lookup_raw_input) and used_current_ui_field.
QVariantMap employer_input_record(const QString &inn, const QVariantMap &snapshot);

// Sets elapsed_ms (never negative) from the start moment and finished_at to now.
void finish_record(QVariantMap &diagnostics, const QElapsedTimer &started);

// One request to the check server and what came of it.
// A check-server failure without a usable answer: its stage, result code and text.
struct ServerFailure {
    QString stage;
    QString code;
    QString text;
};

struct CheckServerCall {
    QString endpoint;
    QByteArray json_body;
    QString api_token; // untrimmed as stored; a blank token sends no Authorization
    int timeout_seconds = 12;
    // The body holds an employee's personal data: then, as with a token, only https
    // (or plain http to a loopback host), and redirects only within the origin.
    bool personal_data = false;
};

// TooLarge: an answer began but its body passed the cap (or its headers announced more).
enum class CheckServerOutcome { Answer, ErrorAnswer, NoAnswer, TooLarge, InvalidJson, NotObject };

struct CheckServerReply {
    CheckServerOutcome outcome = CheckServerOutcome::NoAnswer;
    HttpResponse response;
    OrderedJson object; // the answer, for Outcome::Answer
    // Why the exchange was refused, as a sentence for the user, where the program itself
    // refused it: an address it does not send to, an answer over the cap. Empty otherwise.
    QString reason;
};

// The failure's text for the user: its fixed first line, then the reply's reason on a
// line of its own where there is one.
QString failure_text(const ServerFailure &failure, const CheckServerReply &reply);

// Sends the call by the check server's conventions (POST, the JSON body, headers in
// their order, the time-out on the connection and each wait, four times it on the
// whole exchange) and records into diagnostics: the answer's status, content type,
// body length and preview for an answer or an error answer, final_url where the
// record has that key, and exception_class and exception_message for an error
// answer, an exchange without answer, an answer over the cap and a body that is not JSON.
CheckServerReply call_check_server(const CheckServerCall &call, QVariantMap &diagnostics);

// The user agent of every request to the check server: the product and the version.
QByteArray check_server_user_agent();

} // namespace online_lookup
