#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The one kind of answer every check provider gives, success or failure alike;
// providers never raise. A text that a provider does not fill stays empty, a record
// stays empty, so callers read every member without further checks.
struct ProviderResult {
    // Present in every answer.
    bool success = false;          // a usable answer: a recordable check, or data for the employer card
    QString status;                // "подтверждено", "не найдено", "справочно" or "ошибка"
    QString source_name;           // who answered
    QString result_text;           // shown to the user unchanged
    QString raw_value;             // before normalising (the assisted INN: the number as typed)
    QString normalized_value;      // INN digits, the patent value, the RKL value
    QVariantMap normalized_values; // inn; patent_series and patent_number; registry_row
    QVariantMap suggested_field_updates; // field name -> value to put into a card
    bool is_live = false;          // an official answer received online
    bool is_assisted = false;      // rests on a search the user makes on an official page
    QString raw_reference;         // official page, endpoint or a reference for diagnosis
    QString checked_at;            // time stamp of the answer

    // Field checks (inn, patent_number, rkl_check).
    QVariantMap details;           // the check's details record, stored with the check
    QString field_name;
    QString field_value;           // the check value the result was made for

    // Online providers.
    bool is_local = false;
    QVariantMap field_sources;     // field name -> "online", "local" or what the server names
    QVariantMap diagnostics;
    QString fallback_reason;
    QString lookup_action;         // online, assisted_required, validation_error, server_unavailable, disabled
    QString diagnostic_code;
    QString assistance_title;
    QString assistance_instructions;
    QString assistance_url;
    QString assistance_copy_text;
    QStringList missing_fields;
};

// What the employee card's assisted dialog shows for one check.
struct AssistancePayload {
    QString title;
    QString source_name;
    QString reference_url;
    QString instructions;
    QString copy_text; // lines joined by "\n"

    bool operator==(const AssistancePayload &) const = default;
};

// One result the user can choose after checking on an official page.
struct VerificationChoice {
    QString key;
    QString label;

    bool operator==(const VerificationChoice &) const = default;
};
using VerificationChoiceList = QList<VerificationChoice>;
