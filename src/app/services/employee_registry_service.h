#pragma once

#include "repositories/attachment_repository.h"
#include "repositories/deadline_repository.h"
#include "repositories/employee_repository.h"
#include "repositories/employment_repository.h"
#include "repositories/field_verification_repository.h"
#include "repositories/option_record.h"
#include "repositories/registry_snapshot_reader.h"
#include "services/field_verification_service.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class RegistryRowBuilder;

// One computed line of the employee register. Tones are "success", "warning" or "danger".
// The trimmed name parts joined by single blanks, or "Работник #id" when there are none.
QString employee_display_name(const QVariantMap &employee);

struct RegistryRow {
    qint64 id = 0;
    QString full_name;
    QString employee_status;
    QString legal_status;
    // Of the preferred employment; 0 and empty without one.
    qint64 employer_id = 0;
    qint64 location_id = 0;
    qint64 employment_record_id = 0;
    QString employer_name;
    QString location_name;
    QString document_state;

    int deadline_overdue_count = 0;
    int deadline_critical_count = 0;
    QString deadline_indicator;
    QString deadline_tone;
    QString verification_indicator;
    QString verification_tone;
    QString attachments_indicator;
    QString attachments_tone;
    int attachments_count = 0;
    bool has_primary_photo = false;
    QString latest_activity;
    bool requires_patent_verification = false;

    bool inn_verification_present = false;
    bool patent_verification_present = false;
    bool rkl_verification_present = false;
    bool inn_verification_stale = false;
    bool patent_verification_stale = false;
    bool rkl_verification_stale = false;
    VerificationSummary inn_verification_summary;
    VerificationSummary patent_verification_summary;
    VerificationSummary rkl_verification_summary;
    QString patent_verification_result_code;
    QString rkl_verification_result_code;
    QString patent_verification_status_label;
    QString rkl_verification_status_label;
    bool patent_verification_requires_recheck = false;
    bool rkl_verification_requires_recheck = false;
    bool patent_verification_has_evidence = false;
    bool rkl_verification_has_evidence = false;

    QString patent_deadline_status; // "expired", "expiring_soon", "active" or empty
    QString patent_deadline_label;
    QString patent_expiration_status; // "expired", "expiring_soon", "active" or empty
    QString patent_expiration_date;
    bool has_deadline_problems = false;
    bool has_verification_problems = false;
    Record employee_record;

    QString inn_registry_label;
    QString inn_registry_tone;
    QString inn_registry_tooltip;
    QString rkl_registry_label;
    QString rkl_registry_tone;
    QString rkl_registry_tooltip;
    QString patent_registry_label;
    QString patent_registry_tone;
    QString patent_registry_tooltip;
    QString evidence_registry_label;
    QString patent_verified_at_label;
    QString patent_expiration_label;
    QString patent_expiration_tone;
    QString inn_verified_at_label;
    QString rkl_verified_at_label;
    QString last_verification_label;
    QString last_verification_field_label;
    QString last_verification_tooltip;
    bool has_missing_evidence = false;
    QString evidence_registry_tone;
    QString evidence_registry_tooltip;
    bool requires_recheck = false;
    bool patent_expiration_requires_attention = false;
    QString registry_attention_tone;
    bool requires_attention = false;
    bool is_problem_employee = false;

    // Every key above; the three summaries as their records.
    QVariantMap to_record() const;
    // The key names in their fixed order.
    static const QStringList KEYS;
};

// A copy of a registry row with the problem keys added.
struct ProblemRow : RegistryRow {
    QStringList problem_labels; // in the fixed order of the problem rules
    QString problem_summary;    // the labels joined by "; "
    int problem_count = 0;
    QString problem_tone;
    QStringList missing_key_fields;
    bool has_missing_verifications = false;
    bool has_stale_verifications = false;
    bool has_attachment_problems = false;

    ProblemRow() = default;
    explicit ProblemRow(const RegistryRow &row) : RegistryRow(row) {}

    // The registry row's keys followed by the problem keys.
    QVariantMap to_record() const;
    // The problem keys in their fixed order.
    static const QStringList PROBLEM_KEYS;
};

// What the employees screen filters by. An empty text (or 0 for an id) filters nothing,
// and so does a value outside a key's accepted list.
struct RegistryFilters {
    qint64 employer_id = 0;
    qint64 location_id = 0;
    QString status;
    QString legal_status;
    QString inn_verification;    // "Все", "Есть проверка", "Нет проверки", "Устарела"
    QString patent_verification; // the same
    QString rkl_verification;    // the same
    QString deadline_state;      // "Просроченные", "Критические", "Есть проблемы"
    QString preset; // "Проблемные сотрудники", "Без проверки", "С истекающими сроками", "Архив"
    QString search_text;
    // Read by apply_problem_filters only: "Все проблемные", "Без проверки", "Истекают сроки",
    // "Просрочено", "Без вложений", "Устаревшие проверки".
    QString problem_filter;
};

// The choices of the employees screen's filter lists.
struct RegistryFilterOptions {
    OptionList employers; // sorted by lower-cased name
    OptionList locations;
    QStringList statuses; // distinct, non-empty, plain character order
    QStringList legal_statuses;
};

// The employee register: one computed row per employee, the problem rows built on them,
// and the filters of the employees screen. Every build reads the database anew.
class EmployeeRegistryService {
public:
    static inline const QStringList VERIFICATION_FIELDS = {QStringLiteral("inn"), QStringLiteral("patent_number"),
                                                           QStringLiteral("rkl_check")};
    static inline const QString PATENT_DEADLINE_TYPE = QStringLiteral("Патент");
    static inline const QStringList INACTIVE_STATUS_MARKERS = {QStringLiteral("неактив"), QStringLiteral("архив"),
                                                               QStringLiteral("inactive"), QStringLiteral("archive")};
    // Key employee fields of the problem rules, with the label of each when empty.
    static inline const QList<QPair<QString, QString>> KEY_FIELD_LABELS = {
        {QStringLiteral("birth_date"), QStringLiteral("нет даты рождения")},
        {QStringLiteral("passport_number"), QStringLiteral("нет номера паспорта")},
        {QStringLiteral("citizenship"), QStringLiteral("нет гражданства")},
    };

    EmployeeRepository employee_repository;
    EmploymentRepository employment_repository;
    DeadlineRepository deadline_repository;
    AttachmentRepository attachment_repository;
    FieldVerificationRepository verification_repository;
    FieldVerificationService verification_service;

    // Rows of all employees (only operational ones unless include_inactive), filtered by
    // apply_filters when filters are given, sorted by lower-cased full name, lower-cased
    // employer name, id.
    QList<RegistryRow> get_registry_rows(const std::optional<RegistryFilters> &filters = std::nullopt,
                                         bool include_inactive = true) const;

    // The rows of get_registry_rows() for a screen that shows them and hands them on to no
    // one: employee_record holds only the key fields of KEY_FIELD_LABELS (what the problem
    // rules read), not the whole record. Every other key is the same.
    QList<RegistryRow> get_shown_registry_rows() const;

    // Empty, or without any of the inactive markers (trimmed, any letter case).
    static bool is_operational_employee_status(const QVariant &status);

    QList<RegistryRow> apply_filters(const QList<RegistryRow> &rows,
                                     const std::optional<RegistryFilters> &filters = std::nullopt) const;
    // Problem rows of the given rows (a fresh build when none are given), in their order;
    // rows of employees who are not operational are dropped unless include_inactive.
    QList<ProblemRow> get_problem_rows(const std::optional<QList<RegistryRow>> &source_rows = std::nullopt,
                                       bool include_inactive = false) const;
    QList<ProblemRow> apply_problem_filters(const QList<ProblemRow> &rows,
                                            const std::optional<RegistryFilters> &filters = std::nullopt) const;
    RegistryFilterOptions get_filter_options() const;
    // The same options from rows already built.
    static RegistryFilterOptions get_filter_options(const QList<RegistryRow> &rows);

    // The problem keys of one row (labels in the fixed order of the rules).
    static ProblemRow build_problem_row(const RegistryRow &row);

    // Whether any of the repositories runs on a caller's connection (made by on_connection).
    bool is_bound() const;
    // The reader of what the rows are built from: on the connection a repository is bound
    // to (every read in order on that connection), else on connections of its own.
    RegistrySnapshotReader snapshot_reader() const;
    // The builder of the rows, with today's date and the check states' threshold and present
    // moment read now.
    RegistryRowBuilder row_builder() const;
};
