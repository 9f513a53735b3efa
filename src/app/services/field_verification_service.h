#pragma once

#include "repositories/employee_repository.h"
#include "repositories/field_verification_repository.h"
#include "repositories/settings_repository.h"
#include "services/attachment_service.h"
#include "services/field_verification_service_constants.h"
#include "services/providers/provider_result.h"
#include "services/providers/verification_provider_manager.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// What the check states of many employees built at once share: the freshness threshold,
// the present moment (local time) and the check times already read, by their text.
struct VerificationStateContext {
    int threshold_days = 1;
    QDateTime now;
    mutable QHash<QString, std::optional<QDateTime>> check_times;
};

// The checks of an employee's INN, work patent and RKL entry: what each field shows,
// running one check through the providers, and storing results with their evidence.
// Every call reads the current database and settings.
class FieldVerificationService {
public:
    static inline const QStringList SUPPORTED_FIELDS = ::SUPPORTED_FIELDS;

    static inline const QString STATUS_NOT_CHECKED = ::STATUS_NOT_CHECKED;
    static inline const QString STATUS_PENDING = ::STATUS_PENDING;
    static inline const QString STATUS_CONFIRMED = ::STATUS_CONFIRMED;
    static inline const QString STATUS_NOT_FOUND = ::STATUS_NOT_FOUND;
    static inline const QString STATUS_ERROR = ::STATUS_ERROR;
    static inline const QString STATUS_INFO = ::STATUS_INFO;

    static inline const QString SOURCE_LOCAL = ::SOURCE_LOCAL;
    static inline const QString SOURCE_INN_ASSISTED = ::SOURCE_INN_ASSISTED;
    static inline const QString SOURCE_RKL_MANUAL = ::SOURCE_RKL_MANUAL;
    static inline const QString SOURCE_PATENT_ASSISTED = ::SOURCE_PATENT_ASSISTED;

    static inline const QString RKL_CHOICE_CONFIRMED = QStringLiteral("confirmed");
    static inline const QString RKL_CHOICE_NOT_FOUND = QStringLiteral("not_found");
    static inline const QString RKL_CHOICE_INFO = QStringLiteral("info");

    FieldVerificationRepository repository;
    SettingsRepository settings_repository;
    VerificationProviderManager provider_manager;
    AttachmentService attachment_service;
    EmployeeRepository employee_repository;

    // --- reading ---

    // Field name -> current stored row (with decoded details); empty for an id below 1.
    CurrentVerificationMap get_current_map_for_employee(qint64 employee_id) const;
    // Stored rows of all fields, newest first, each decorated; empty for an id below 1.
    QList<VerificationDisplayState> get_history_for_employee(qint64 employee_id, int limit = 20) const;
    VerificationSettings get_verification_settings() const;
    int get_freshness_threshold_days() const;
    VerificationFieldValues build_field_values(const QVariantMap &form_data) const;

    VerificationDisplayState get_display_state(const QString &field_name, const QVariantMap &form_data,
                                               const CurrentVerificationMap &stored = {},
                                               const PendingVerificationMap &pending = {}) const;
    // The same with the freshness threshold already read: for callers that build the
    // states of many employees at once.
    VerificationDisplayState get_display_state(const QString &field_name, const QVariantMap &form_data,
                                               const CurrentVerificationMap &stored,
                                               const PendingVerificationMap &pending, int threshold_days) const;
    // The same within one build of many states (see make_state_context), from a current
    // check row read without a record (null: no current check of the field) and with no
    // pending results; the state's base record is left empty.
    VerificationDisplayState get_display_state(const QString &field_name, const QVariantMap &form_data,
                                               const CurrentCheck *stored,
                                               const VerificationStateContext &context) const;
    // Of build_summary(field_name, get_display_state(field_name, form_data, stored, context)),
    // field_name, status, result_code, is_checked, is_stale, needs_recheck, has_evidence,
    // verified_at, ui_tone and normalized_status_label alone, without making the state's or
    // the summary's texts (left empty): for counting the checks of many employees.
    VerificationSummary get_summary_flags(const QString &field_name, const QVariantMap &form_data,
                                          const CurrentCheck *stored, const VerificationStateContext &context) const;
    // The threshold from the settings and the present moment, read once.
    VerificationStateContext make_state_context() const;
    VerificationSummary build_summary(const QString &field_name, const VerificationDisplayState &state) const;

    // --- checking and storing ---

    // Runs one check; stores nothing. Raises InvalidArgumentError for a field other
    // than the three.
    VerificationResult verify_field(const QString &field_name, const QVariantMap &form_data,
                                    const AssistedCheckPayload &payload = {}) const;
    VerificationResult build_result_from_provider(const ProviderResult &result) const;

    // Stores the pending results whose value matches the form data (each replaced in
    // place by what was stored), retires changed or emptied checks of all three fields
    // and regenerates the employee's deadlines. Nothing for an id below 1.
    void sync_employee_verifications(qint64 employee_id, const QVariantMap &form_data,
                                     PendingVerificationMap &pending) const;
    void sync_employee_verifications(qint64 employee_id, const QVariantMap &form_data) const;
    // What became of a result handed to persist_single_result.
    enum class SingleResult {
        Stored,      // the field's current check now; the result holds what was stored
        KeptPending, // made for the card's value, which is not the stored one: it waits for the card
        Dropped,     // made for a value the card no longer holds
    };
    // A result of a check made in the card of a saved employee, whose data the card may
    // still change or drop: everything is judged by the employee's stored row, never by the
    // card's unsaved data. The result becomes the field's current check when it was made for
    // both the card's value (form_data) and the stored one; the current checks of the three
    // fields whose stored value is now empty or another are retired; the employee's deadlines
    // are regenerated. Nothing for an id below 1 (KeptPending).
    SingleResult persist_single_result(qint64 employee_id, const QString &field_name, const QVariantMap &form_data,
                                       VerificationResult &result) const;

    bool requires_manual_choice(const QString &field_name) const;
    VerificationChoiceList get_manual_choices(const QString &field_name) const;
    VerificationChoiceList get_patent_choices() const;
    QStringList get_missing_inn_lookup_fields(const QVariantMap &form_data) const;
    AssistancePayload build_inn_lookup_assistance(const QVariantMap &form_data) const;
    QStringList get_missing_rkl_fields(const QVariantMap &form_data) const;
    AssistancePayload build_rkl_assistance(const QVariantMap &form_data) const;
    AssistancePayload build_patent_assistance(const QVariantMap &form_data) const;

private:
    // Returns the fields whose pending result was stored.
    QStringList store_fields(qint64 employee_id, const QVariantMap &form_data, PendingVerificationMap &pending,
                             const QStringList &fields) const;
    VerificationResult prepare_for_storage(qint64 employee_id, const QString &field_name,
                                           const VerificationResult &result) const;
    VerificationDisplayState empty_state(const QString &field_name, const QVariantMap &form_data) const;
    VerificationDisplayState decorate(const VerificationDisplayState &base, bool outdated, int threshold,
                                      const VerificationStateContext *context = nullptr) const;
    // The state when no stored or pending result holds the field's present value;
    // stored_verified_at: the time of the stored check of another value, if any.
    VerificationDisplayState unmatched_state(const QString &field_name, const QVariantMap &form_data,
                                             const QString &check_value, const QVariant *stored_verified_at,
                                             int threshold, const VerificationStateContext *context = nullptr) const;
};
