#pragma once

// What the checks of an employee's fields share between the verification service and
// the providers: statuses, source names, the check value of each field and the records
// a check travels in. Providers include this unit, never the service itself.

#include "services/tones.h"
#include "repositories/base_repository.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Fields under check, always in this order.
inline const QString FIELD_INN = QStringLiteral("inn");
inline const QString FIELD_PATENT_NUMBER = QStringLiteral("patent_number");
inline const QString FIELD_RKL_CHECK = QStringLiteral("rkl_check");
inline const QStringList SUPPORTED_FIELDS = {FIELD_INN, FIELD_PATENT_NUMBER, FIELD_RKL_CHECK};

// Statuses of a check.
inline const QString STATUS_NOT_CHECKED = QStringLiteral("не проверялось");
inline const QString STATUS_PENDING = QStringLiteral("проверяется"); // reserved: no provider returns it
inline const QString STATUS_CONFIRMED = QStringLiteral("подтверждено"); // for rkl_check: found in the register
inline const QString STATUS_NOT_FOUND = QStringLiteral("не найдено");   // for rkl_check: the good outcome
inline const QString STATUS_ERROR = QStringLiteral("ошибка");
inline const QString STATUS_INFO = QStringLiteral("справочно");
inline const QStringList VERIFICATION_STATUSES = {STATUS_NOT_CHECKED, STATUS_PENDING, STATUS_CONFIRMED,
                                                  STATUS_NOT_FOUND,   STATUS_ERROR,   STATUS_INFO};

// Source names.
inline const QString SOURCE_LOCAL = QStringLiteral("Локальная проверка");
inline const QString SOURCE_INN_ASSISTED = QStringLiteral("Официальный сервис ФНС (ассистированный режим)");
inline const QString SOURCE_RKL_MANUAL = QStringLiteral("Официальный реестр МВД (ассистированный режим)");
inline const QString SOURCE_PATENT_ASSISTED = QStringLiteral("Официальный сервис МВД (ассистированный режим)");

// Workflow states.
inline const QString WORKFLOW_NOT_STARTED = QStringLiteral("not_started");
inline const QString WORKFLOW_PENDING = QStringLiteral("pending");
inline const QString WORKFLOW_CONFIRMED = QStringLiteral("confirmed");
inline const QString WORKFLOW_ONLINE_SUCCESS = QStringLiteral("online_success");
inline const QString WORKFLOW_ASSISTED_REQUIRED = QStringLiteral("assisted_required");
inline const QString WORKFLOW_TEMPORARY_UNAVAILABLE = QStringLiteral("temporary_unavailable");
inline const QString WORKFLOW_EVIDENCE_REQUIRED = QStringLiteral("evidence_required");


// Mode labels.
inline const QString MODE_LABEL_ONLINE = QStringLiteral("Онлайн");
inline const QString MODE_LABEL_ASSISTED = QStringLiteral("Ассистированная");
inline const QString MODE_LABEL_LOCAL = QStringLiteral("Локальная");

inline const QString STALE_SUFFIX = QStringLiteral(" (устарело)");
inline const QString CHANGED_VALUE_RESULT_TEXT =
    QStringLiteral("Текущее значение изменилось после последней проверки. Проверьте поле снова.");

// Evidence attachment types by field.
inline const QString EVIDENCE_TYPE_PATENT = QStringLiteral("patent_evidence");
inline const QString EVIDENCE_TYPE_RKL = QStringLiteral("rkl_evidence");
inline const QString EVIDENCE_TYPE_OTHER = QStringLiteral("other");

// true for the statuses of a completed check: "подтверждено", "не найдено", "справочно".
bool is_checked_status(const QString &status);

// The three check values keyed inn, patent_number, rkl_check, from any record that
// carries the employee fields (an employee row or the card's form data): the INN's
// digits, build_patent_check_value and build_rkl_check_value of the providers, which
// take their results' field_value from the same functions.
using VerificationFieldValues = QMap<QString, QString>;
VerificationFieldValues build_field_values(const QVariantMap &form_data);
// The check value of one of the three fields by the same rule; empty for any other field.
QString build_field_value(const QString &field_name, const QVariantMap &form_data);

// A result's or stored row's field_value in the form it is compared with the check
// value: inn its digits; patent_number the trimmed text when it holds "|", else its
// digits; any other field the trimmed text.
QString normalize_check_value(const QString &field_name, const QVariant &field_value);

// The source a result without any source of its own is stored with.
QString default_source_for_field(const QString &field_name);
// The attachment type of a field's evidence: patent_evidence, rkl_evidence, else other.
QString default_evidence_type_for_field(const QString &field_name);

// Keys of VerificationDetails, the record stored as JSON in details_json.
namespace details_keys {
inline const QString RESULT_CODE = QStringLiteral("result_code");
inline const QString WORKFLOW_STATE = QStringLiteral("workflow_state");
inline const QString STATUS_LABEL = QStringLiteral("status_label");
inline const QString RESULT_LABEL = QStringLiteral("result_label");
inline const QString NEXT_STEP_HINT = QStringLiteral("next_step_hint");
inline const QString SUMMARY_TEXT = QStringLiteral("summary_text");
inline const QString NEEDS_RECHECK = QStringLiteral("needs_recheck");
inline const QString VERIFICATION_COMMENT = QStringLiteral("verification_comment");
inline const QString EVIDENCE_PRESENT = QStringLiteral("evidence_present");
inline const QString EVIDENCE_ATTACHMENT_ID = QStringLiteral("evidence_attachment_id");
inline const QString EVIDENCE_FILE_NAME = QStringLiteral("evidence_file_name");
inline const QString EVIDENCE_ATTACHMENT_TYPE = QStringLiteral("evidence_attachment_type");
inline const QString PENDING_EVIDENCE_FILE_PATH = QStringLiteral("pending_evidence_file_path");
// Added to copies when read, never stored.
inline const QString STATUS_LABEL_FOR_UI = QStringLiteral("status_label_for_ui");
} // namespace details_keys

// The details of one check (keys above). An open record: providers write what they know.
using VerificationDetails = QVariantMap;

// What the card hands to verify_field after its assisted dialog. All keys optional:
// manual_inn; manual_choice, verification_comment, pending_evidence_file_path,
// evidence_attachment_type, evidence_attachment_id, evidence_file_name.
using AssistedCheckPayload = QVariantMap;

// One check's outcome, as handed to callers and kept by the card while pending.
struct VerificationResult {
    QString field_name;
    QString field_value; // the check value the result was made for
    QString verification_status;
    // No value: stored with the field's default source.
    std::optional<QString> verification_source;
    QString verification_result_text;
    QString verified_at;
    bool success = false;
    bool is_live = false;
    bool is_assisted = false;
    QString raw_reference;
    QString normalized_value;
    QVariantMap normalized_values;
    QVariantMap suggested_field_updates;
    VerificationDetails details;

    // Nothing set at all (a default-constructed result).
    bool is_empty() const;
    // Every key; verification_source only when it has a value.
    QVariantMap to_record() const;
};

// Pending results by field name.
using PendingVerificationMap = QMap<QString, VerificationResult>;

// What one field shows: a stored current row, a pending result or a built state,
// with the decoration added.
struct VerificationDisplayState {
    QString field_name;
    QString field_value;
    QString verification_status;
    QString verification_source;
    QString verification_result_text;
    QString verified_at;
    bool is_live = false;
    bool is_assisted = false;
    QString raw_reference;
    VerificationDetails details; // completed copy: workflow_state, status_label_for_ui, next_step_hint

    QString display_status;
    bool is_stale = false;
    bool is_checked = false;
    QString ui_tone;
    std::optional<int> freshness_threshold_days; // absent on history rows of earlier checks
    QString verification_mode_label;
    bool has_evidence = false;
    bool needs_recheck = false; // the details' own flag; staleness enters only the summary

    // Every key of the base (the stored row's columns, id, is_current, created_at ... ;
    // the pending result's keys; the built state's keys) as it came.
    Record base;

    // The base with the fields above written over it.
    QVariantMap to_record() const;
};

// The flat record that registers, documents and the card read.
struct VerificationSummary {
    QString field_name;
    QString status;
    QString result_code;
    bool is_checked = false;
    bool is_stale = false;
    bool needs_recheck = false;
    bool has_evidence = false;
    QString evidence_file_name;
    QString mode_label;
    QString source_text;
    QString verified_at;
    QString display_status;
    QString result_text;
    QString ui_tone;
    QString status_label;
    QString result_label;
    QString normalized_status_label;
    QString workflow_state;
    QString status_label_for_ui;
    QString next_step_hint;

    QVariantMap to_record() const;
    // The key names in their fixed order.
    static const QStringList KEYS;
};
