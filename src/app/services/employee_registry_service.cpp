/*
 * Builds the employee register from a database snapshot, then filters it, derives problem rows and
 * collects filter choices in memory. For a build, snapshot_reader picks the connection, the reader
 * loads the snapshot, and row_builder turns it into RegistryRow values. The later steps work on
 * those values alone, so a list built once can be filtered, turned into problem rows and scanned
 * for choices without another read. Filter captions are compared as literal Russian text, so the
 * screen has to pass exactly these strings.
 */
#include "services/employee_registry_service.h"

#include "services/registry_row_builder.h"
#include "services/time_utils.h"

#include <QMap>
#include <QSet>

#include <algorithm>

namespace {

// Compared with RegistryRow::patent_deadline_status in problem_filter_passes. If the spelling
// drifted from what the rows carry, nothing would fail; the affected rows would just stop
// matching.
const QString kExpired = QStringLiteral("expired");
const QString kExpiringSoon = QStringLiteral("expiring_soon");

// The three modes are independent tests, not a partition: a check with present and stale both true
// passes "Есть проверка" as well as "Устарела". The mode is matched exactly, without trimming or
// case folding.
bool check_mode_passes(const QString &mode, bool present, bool stale) {
    if (mode == QStringLiteral("Есть проверка"))
        return present;
    if (mode == QStringLiteral("Нет проверки"))
        return !present;
    if (mode == QStringLiteral("Устарела"))
        return stale;
    // "Все", an empty mode and an unknown caption all end here, so a misspelt mode shows too many
    // rows rather than none.
    return true;
}

// All criteria are joined by AND, and the first one that fails rejects the row. It takes the base
// type, so apply_problem_filters can pass a ProblemRow through the same rules.
bool common_filter_passes(const RegistryRow &row, const RegistryFilters &filters) {
    // A row without an employment has id 0 here, so it fails as soon as a concrete employer or
    // location is asked for.
    if (filters.employer_id > 0 && row.employer_id != filters.employer_id)
        return false;
    if (filters.location_id > 0 && row.location_id != filters.location_id)
        return false;
    // Both sides are trimmed, matching the trimmed choices that get_filter_options offers. Letter
    // case still counts: "архив" does not select "Архив".
    const QString status = filters.status.trimmed();
    if (!status.isEmpty() && row.employee_status.trimmed() != status)
        return false;
    const QString legal_status = filters.legal_status.trimmed();
    if (!legal_status.isEmpty() && row.legal_status.trimmed() != legal_status)
        return false;
    if (!check_mode_passes(filters.inn_verification, row.inn_verification_present, row.inn_verification_stale))
        return false;
    if (!check_mode_passes(filters.patent_verification, row.patent_verification_present, row.patent_verification_stale))
        return false;
    if (!check_mode_passes(filters.rkl_verification, row.rkl_verification_present, row.rkl_verification_stale))
        return false;

    // The captions exclude each other, so at most one of these three tests can reject. The first
    // two read the counters, while "Есть проблемы" relies on the flag already computed for the
    // row.
    if (filters.deadline_state == QStringLiteral("Просроченные") && row.deadline_overdue_count <= 0)
        return false;
    if (filters.deadline_state == QStringLiteral("Критические") && row.deadline_critical_count <= 0)
        return false;
    if (filters.deadline_state == QStringLiteral("Есть проблемы") && !row.has_deadline_problems)
        return false;

    // A preset narrows the result further; it does not replace the other filters. With a preset
    // and an employer both set, a row must satisfy both.
    if (filters.preset == QStringLiteral("Проблемные сотрудники") &&
        !(row.has_deadline_problems || row.has_verification_problems))
        return false;
    // Rejects a row only when all three checks are present. With the inn and rkl checks present
    // and the patent check absent, the row stays.
    if (filters.preset == QStringLiteral("Без проверки") && row.inn_verification_present &&
        row.patent_verification_present && row.rkl_verification_present)
        return false;
    // Reads the same flag as the "Есть проблемы" deadline state, so the two choices keep the same
    // rows.
    if (filters.preset == QStringLiteral("С истекающими сроками") && !row.has_deadline_problems)
        return false;
    // Tests for this one status, which is narrower than is_operational_employee_status: a status
    // such as "неактивен" counts as inactive there but is not kept by this preset.
    if (filters.preset == QStringLiteral("Архив") && row.employee_status != QStringLiteral("Архив"))
        return false;

    // The search text is looked for as one continuous piece, not word by word. Since the fields
    // are joined by a blank, a match may span neighbours: full_name "A B" and employer_name "C"
    // give "a b c", which contains "b c" but not "a c".
    const QString search = filters.search_text.trimmed().toLower();
    if (!search.isEmpty()) {
        const QString haystack =
            QStringList{row.full_name, row.employer_name, row.location_name, row.document_state, row.latest_activity}
                .join(u' ')
                .toLower();
        if (!haystack.contains(search))
            return false;
    }
    return true;
}

// Works on top of common_filter_passes and looks only at the problem side of a row. One row can
// satisfy several of these filters, for instance with one overdue and one critical deadline.
bool problem_filter_passes(const ProblemRow &row, const QString &problem_filter) {
    const QString filter = problem_filter.trimmed();
    if (filter == QStringLiteral("Без проверки"))
        return row.has_missing_verifications;
    // The patent status is a second source beside the counters, here and in "Просрочено". A row
    // with deadline_overdue_count 0 and patent_deadline_status "expired" still passes
    // "Просрочено".
    if (filter == QStringLiteral("Истекают сроки"))
        return row.deadline_critical_count > 0 || row.patent_deadline_status == kExpiringSoon;
    if (filter == QStringLiteral("Просрочено"))
        return row.deadline_overdue_count > 0 || row.patent_deadline_status == kExpired;
    if (filter == QStringLiteral("Без вложений"))
        return row.has_attachment_problems;
    if (filter == QStringLiteral("Устаревшие проверки"))
        return row.has_stale_verifications;
    // "Все проблемные" has no branch of its own; it falls through to here like an empty text.
    return true;
}

} // namespace

// Unpacks the record for the overload that takes the separate parts. An absent name part is handed
// over as an invalid QVariant, and an absent or non-numeric id becomes 0.
QString employee_display_name(const QVariantMap &employee) {
    return employee_display_name(employee.value(QStringLiteral("last_name")), employee.value(QStringLiteral("first_name")),
                                 employee.value(QStringLiteral("middle_name")),
                                 employee.value(QStringLiteral("id")).toLongLong());
}

// QVariantMap sorts its entries by key, so the order of the fields exists only in this list. It is
// kept by hand: a new field needs an entry here and one in to_record.
const QStringList RegistryRow::KEYS = {
    QStringLiteral("id"),
    QStringLiteral("full_name"),
    QStringLiteral("employee_status"),
    QStringLiteral("legal_status"),
    QStringLiteral("employer_id"),
    QStringLiteral("location_id"),
    QStringLiteral("employment_record_id"),
    QStringLiteral("employer_name"),
    QStringLiteral("location_name"),
    QStringLiteral("document_state"),
    QStringLiteral("deadline_overdue_count"),
    QStringLiteral("deadline_critical_count"),
    QStringLiteral("deadline_indicator"),
    QStringLiteral("deadline_tone"),
    QStringLiteral("verification_indicator"),
    QStringLiteral("verification_tone"),
    QStringLiteral("attachments_indicator"),
    QStringLiteral("attachments_tone"),
    QStringLiteral("attachments_count"),
    QStringLiteral("has_primary_photo"),
    QStringLiteral("latest_activity"),
    QStringLiteral("requires_patent_verification"),
    QStringLiteral("inn_verification_present"),
    QStringLiteral("patent_verification_present"),
    QStringLiteral("rkl_verification_present"),
    QStringLiteral("inn_verification_stale"),
    QStringLiteral("patent_verification_stale"),
    QStringLiteral("rkl_verification_stale"),
    QStringLiteral("inn_verification_summary"),
    QStringLiteral("patent_verification_summary"),
    QStringLiteral("rkl_verification_summary"),
    QStringLiteral("patent_verification_result_code"),
    QStringLiteral("rkl_verification_result_code"),
    QStringLiteral("patent_verification_status_label"),
    QStringLiteral("rkl_verification_status_label"),
    QStringLiteral("patent_verification_requires_recheck"),
    QStringLiteral("rkl_verification_requires_recheck"),
    QStringLiteral("patent_verification_has_evidence"),
    QStringLiteral("rkl_verification_has_evidence"),
    QStringLiteral("patent_deadline_status"),
    QStringLiteral("patent_deadline_label"),
    QStringLiteral("patent_expiration_status"),
    QStringLiteral("patent_expiration_date"),
    QStringLiteral("has_deadline_problems"),
    QStringLiteral("has_verification_problems"),
    QStringLiteral("employee_record"),
    QStringLiteral("inn_registry_label"),
    QStringLiteral("inn_registry_tone"),
    QStringLiteral("inn_registry_tooltip"),
    QStringLiteral("rkl_registry_label"),
    QStringLiteral("rkl_registry_tone"),
    QStringLiteral("rkl_registry_tooltip"),
    QStringLiteral("patent_registry_label"),
    QStringLiteral("patent_registry_tone"),
    QStringLiteral("patent_registry_tooltip"),
    QStringLiteral("evidence_registry_label"),
    QStringLiteral("patent_verified_at_label"),
    QStringLiteral("patent_expiration_label"),
    QStringLiteral("patent_expiration_tone"),
    QStringLiteral("inn_verified_at_label"),
    QStringLiteral("rkl_verified_at_label"),
    QStringLiteral("last_verification_label"),
    QStringLiteral("last_verification_field_label"),
    QStringLiteral("last_verification_tooltip"),
    QStringLiteral("has_missing_evidence"),
    QStringLiteral("evidence_registry_tone"),
    QStringLiteral("evidence_registry_tooltip"),
    QStringLiteral("requires_recheck"),
    QStringLiteral("patent_expiration_requires_attention"),
    QStringLiteral("registry_attention_tone"),
    QStringLiteral("requires_attention"),
    QStringLiteral("is_problem_employee"),
};

// Flattens the row into a map under the names listed in KEYS. How much employee_record holds
// depends on how the row was built: rows from get_shown_registry_rows carry only the key fields in
// it.
QVariantMap RegistryRow::to_record() const {
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("full_name"), full_name},
        {QStringLiteral("employee_status"), employee_status},
        {QStringLiteral("legal_status"), legal_status},
        {QStringLiteral("employer_id"), employer_id},
        {QStringLiteral("location_id"), location_id},
        {QStringLiteral("employment_record_id"), employment_record_id},
        {QStringLiteral("employer_name"), employer_name},
        {QStringLiteral("location_name"), location_name},
        {QStringLiteral("document_state"), document_state},
        {QStringLiteral("deadline_overdue_count"), deadline_overdue_count},
        {QStringLiteral("deadline_critical_count"), deadline_critical_count},
        {QStringLiteral("deadline_indicator"), deadline_indicator},
        {QStringLiteral("deadline_tone"), deadline_tone},
        {QStringLiteral("verification_indicator"), verification_indicator},
        {QStringLiteral("verification_tone"), verification_tone},
        {QStringLiteral("attachments_indicator"), attachments_indicator},
        {QStringLiteral("attachments_tone"), attachments_tone},
        {QStringLiteral("attachments_count"), attachments_count},
        {QStringLiteral("has_primary_photo"), has_primary_photo},
        {QStringLiteral("latest_activity"), latest_activity},
        {QStringLiteral("requires_patent_verification"), requires_patent_verification},
        {QStringLiteral("inn_verification_present"), inn_verification_present},
        {QStringLiteral("patent_verification_present"), patent_verification_present},
        {QStringLiteral("rkl_verification_present"), rkl_verification_present},
        {QStringLiteral("inn_verification_stale"), inn_verification_stale},
        {QStringLiteral("patent_verification_stale"), patent_verification_stale},
        {QStringLiteral("rkl_verification_stale"), rkl_verification_stale},
        {QStringLiteral("inn_verification_summary"), inn_verification_summary.to_record()},
        {QStringLiteral("patent_verification_summary"), patent_verification_summary.to_record()},
        {QStringLiteral("rkl_verification_summary"), rkl_verification_summary.to_record()},
        {QStringLiteral("patent_verification_result_code"), patent_verification_result_code},
        {QStringLiteral("rkl_verification_result_code"), rkl_verification_result_code},
        {QStringLiteral("patent_verification_status_label"), patent_verification_status_label},
        {QStringLiteral("rkl_verification_status_label"), rkl_verification_status_label},
        {QStringLiteral("patent_verification_requires_recheck"), patent_verification_requires_recheck},
        {QStringLiteral("rkl_verification_requires_recheck"), rkl_verification_requires_recheck},
        {QStringLiteral("patent_verification_has_evidence"), patent_verification_has_evidence},
        {QStringLiteral("rkl_verification_has_evidence"), rkl_verification_has_evidence},
        {QStringLiteral("patent_deadline_status"), patent_deadline_status},
        {QStringLiteral("patent_deadline_label"), patent_deadline_label},
        {QStringLiteral("patent_expiration_status"), patent_expiration_status},
        {QStringLiteral("patent_expiration_date"), patent_expiration_date},
        {QStringLiteral("has_deadline_problems"), has_deadline_problems},
        {QStringLiteral("has_verification_problems"), has_verification_problems},
        {QStringLiteral("employee_record"), employee_record},
        {QStringLiteral("inn_registry_label"), inn_registry_label},
        {QStringLiteral("inn_registry_tone"), inn_registry_tone},
        {QStringLiteral("inn_registry_tooltip"), inn_registry_tooltip},
        {QStringLiteral("rkl_registry_label"), rkl_registry_label},
        {QStringLiteral("rkl_registry_tone"), rkl_registry_tone},
        {QStringLiteral("rkl_registry_tooltip"), rkl_registry_tooltip},
        {QStringLiteral("patent_registry_label"), patent_registry_label},
        {QStringLiteral("patent_registry_tone"), patent_registry_tone},
        {QStringLiteral("patent_registry_tooltip"), patent_registry_tooltip},
        {QStringLiteral("evidence_registry_label"), evidence_registry_label},
        {QStringLiteral("patent_verified_at_label"), patent_verified_at_label},
        {QStringLiteral("patent_expiration_label"), patent_expiration_label},
        {QStringLiteral("patent_expiration_tone"), patent_expiration_tone},
        {QStringLiteral("inn_verified_at_label"), inn_verified_at_label},
        {QStringLiteral("rkl_verified_at_label"), rkl_verified_at_label},
        {QStringLiteral("last_verification_label"), last_verification_label},
        {QStringLiteral("last_verification_field_label"), last_verification_field_label},
        {QStringLiteral("last_verification_tooltip"), last_verification_tooltip},
        {QStringLiteral("has_missing_evidence"), has_missing_evidence},
        {QStringLiteral("evidence_registry_tone"), evidence_registry_tone},
        {QStringLiteral("evidence_registry_tooltip"), evidence_registry_tooltip},
        {QStringLiteral("requires_recheck"), requires_recheck},
        {QStringLiteral("patent_expiration_requires_attention"), patent_expiration_requires_attention},
        {QStringLiteral("registry_attention_tone"), registry_attention_tone},
        {QStringLiteral("requires_attention"), requires_attention},
        {QStringLiteral("is_problem_employee"), is_problem_employee},
    };
}

// Lists just the additions of ProblemRow; the full order of a problem record is RegistryRow::KEYS
// followed by these.
const QStringList ProblemRow::PROBLEM_KEYS = {
    QStringLiteral("problem_labels"),          QStringLiteral("problem_summary"),
    QStringLiteral("problem_count"),           QStringLiteral("problem_tone"),
    QStringLiteral("missing_key_fields"),      QStringLiteral("has_missing_verifications"),
    QStringLiteral("has_stale_verifications"), QStringLiteral("has_attachment_problems"),
};

// This hides the base method and does not override it, because to_record is not virtual. Called
// through a RegistryRow reference, a problem row would yield a record without the problem keys.
// None of the keys inserted here occurs in the base record, so nothing is overwritten.
QVariantMap ProblemRow::to_record() const {
    QVariantMap record = RegistryRow::to_record();
    record.insert(QStringLiteral("problem_labels"), problem_labels);
    record.insert(QStringLiteral("problem_summary"), problem_summary);
    record.insert(QStringLiteral("problem_count"), problem_count);
    record.insert(QStringLiteral("problem_tone"), problem_tone);
    record.insert(QStringLiteral("missing_key_fields"), missing_key_fields);
    record.insert(QStringLiteral("has_missing_verifications"), has_missing_verifications);
    record.insert(QStringLiteral("has_stale_verifications"), has_stale_verifications);
    record.insert(QStringLiteral("has_attachment_problems"), has_attachment_problems);
    return record;
}

// Looks for the markers anywhere in the lower-cased status, so one stem covers several word forms:
// "Неактивен" contains "неактив" and is not operational. The markers themselves must therefore be
// lower case. An invalid, null or blank status counts as operational, so employees without a
// status stay in the register.
bool EmployeeRegistryService::is_operational_employee_status(const QVariant &status) {
    const QString text = status.isValid() && !status.isNull() ? status.toString().trimmed().toLower() : QString();
    if (text.isEmpty())
        return true;
    for (const QString &marker : INACTIVE_STATUS_MARKERS) {
        if (text.contains(marker))
            return false;
    }
    return true;
}

// The verification service holds a repository of its own, separate from verification_repository,
// so both are asked. Keep this set in step with the list in snapshot_reader.
bool EmployeeRegistryService::is_bound() const {
    return employee_repository.is_bound() || employment_repository.is_bound() || deadline_repository.is_bound() ||
           attachment_repository.is_bound() || verification_repository.is_bound() ||
           verification_service.repository.is_bound();
}

// The first bound repository in this order decides the connection for the whole snapshot. Reading
// on the caller's connection lets a build inside an open transaction see that transaction's
// uncommitted changes. A repository added to the service belongs in this list and in is_bound.
RegistrySnapshotReader EmployeeRegistryService::snapshot_reader() const {
    for (const BaseRepository *repository :
         std::initializer_list<const BaseRepository *>{&employee_repository, &employment_repository,
                                                       &deadline_repository, &attachment_repository,
                                                       &verification_repository, &verification_service.repository}) {
        if (repository->is_bound())
            return on_connection_of(RegistrySnapshotReader(), *repository);
    }
    return RegistrySnapshotReader();
}

// The date and the state context are fixed when the builder is made, so all rows of one build are
// judged by the same day and threshold. Make a new builder for each build; a kept one would go on
// using the old date.
RegistryRowBuilder EmployeeRegistryService::row_builder() const {
    return RegistryRowBuilder(verification_service, today(), verification_service.make_state_context());
}

// Inactive employees are dropped during the build, before the filters run. With include_inactive
// false, the "Архив" preset therefore leaves no rows, because that status contains an inactive
// marker.
QList<RegistryRow> EmployeeRegistryService::get_registry_rows(const std::optional<RegistryFilters> &filters,
                                                              bool include_inactive) const {
    RegistrySnapshotOptions options;
    // Goes together with RowContent::Full below: employee_record can be complete only if the
    // snapshot was asked for whole records.
    options.whole_records = true;
    const RegistrySnapshotReader reader = snapshot_reader();
    const RegistrySnapshot snapshot = reader.read(options);
    // The builder receives the reader as well as the snapshot, so anything it still has to read
    // comes through the same reader.
    const QList<RegistryRow> rows = row_builder().build_rows(snapshot, include_inactive, RowContent::Full, reader);
    return filters ? apply_filters(rows, filters) : rows;
}

// Inactive employees are included, so a screen can apply the "Архив" preset to the result. The
// default options and RowContent::Shown belong together, just as whole_records and Full do in
// get_registry_rows; change them as a pair.
QList<RegistryRow> EmployeeRegistryService::get_shown_registry_rows() const {
    const RegistrySnapshotReader reader = snapshot_reader();
    const RegistrySnapshot snapshot = reader.read(RegistrySnapshotOptions());
    return row_builder().build_rows(snapshot, true, RowContent::Shown, reader);
}

// Keeps the order of the input and leaves the list passed in unchanged. Absent filters and a
// default-constructed RegistryFilters give the same rows.
QList<RegistryRow> EmployeeRegistryService::apply_filters(const QList<RegistryRow> &rows,
                                                          const std::optional<RegistryFilters> &filters) const {
    if (!filters)
        return rows;
    QList<RegistryRow> kept;
    for (const RegistryRow &row : rows) {
        if (common_filter_passes(row, *filters))
            kept.append(row);
    }
    return kept;
}

ProblemRow EmployeeRegistryService::build_problem_row(const RegistryRow &row) {
    return RegistryRowBuilder::build_problem_row(row);
}

// The given rows may come from get_shown_registry_rows, since the problem rules need no more of
// employee_record than the key fields.
QList<ProblemRow> EmployeeRegistryService::get_problem_rows(const std::optional<QList<RegistryRow>> &source_rows,
                                                            bool include_inactive) const {
    // An empty list is not the same as no list: it gives an empty result without touching the
    // database, while nullopt starts a full build.
    const QList<RegistryRow> rows = source_rows ? *source_rows : get_registry_rows(std::nullopt, include_inactive);
    QList<ProblemRow> problems;
    for (const RegistryRow &row : rows) {
        // Needed for rows supplied by the caller, which may include inactive employees; a fresh
        // build has already left them out.
        if (!include_inactive && !is_operational_employee_status(row.employee_status))
            continue;
        ProblemRow problem = build_problem_row(row);
        // The count from the problem rules decides membership here; the row's is_problem_employee
        // flag is not consulted.
        if (problem.problem_count > 0)
            problems.append(std::move(problem));
    }
    return problems;
}

// Runs the common rules first and the problem filter second, so a row must pass both. The kept
// items are whole ProblemRow values, with their problem keys intact.
QList<ProblemRow> EmployeeRegistryService::apply_problem_filters(const QList<ProblemRow> &rows,
                                                                 const std::optional<RegistryFilters> &filters) const {
    if (!filters)
        return rows;
    QList<ProblemRow> kept;
    for (const ProblemRow &row : rows) {
        if (common_filter_passes(row, *filters) && problem_filter_passes(row, filters->problem_filter))
            kept.append(row);
    }
    return kept;
}

// Costs a full build over all employees, inactive ones included, so archive statuses appear among
// the choices. Where rows are already at hand, the overload taking them avoids the read.
RegistryFilterOptions EmployeeRegistryService::get_filter_options() const {
    return get_filter_options(get_registry_rows());
}

// Choices come only from what the rows contain, so an employer or location that no row refers to
// is not offered. If one id appears with different names, the last row wins; equal names under
// different ids stay separate choices.
RegistryFilterOptions EmployeeRegistryService::get_filter_options(const QList<RegistryRow> &rows) {
    QMap<qint64, QString> employers;
    QMap<qint64, QString> locations;
    QSet<QString> statuses;
    QSet<QString> legal_statuses;
    for (const RegistryRow &row : rows) {
        // Id 0 means no employment and, as a filter value, would switch the filter off, so it must
        // not become a choice.
        if (row.employer_id != 0 && !row.employer_name.trimmed().isEmpty())
            employers.insert(row.employer_id, row.employer_name.trimmed());
        if (row.location_id != 0 && !row.location_name.trimmed().isEmpty())
            locations.insert(row.location_id, row.location_name.trimmed());
        // Trimming merges values that differ only in outer blanks, and the filter ignores those
        // too. Variants in letter case stay separate, because the filter tells them apart.
        if (!row.employee_status.trimmed().isEmpty())
            statuses.insert(row.employee_status.trimmed());
        if (!row.legal_status.trimmed().isEmpty())
            legal_statuses.insert(row.legal_status.trimmed());
    }
    // The map is walked in ascending id order, and the stable sort keeps that order for equal
    // names: ids 7 and 3 sharing one name come out as 3, 7.
    const auto sorted_options = [](const QMap<qint64, QString> &names) {
        OptionList options;
        for (auto it = names.constBegin(); it != names.constEnd(); ++it)
            options.append(OptionRecord{it.key(), it.value()});
        // Compares lower-cased text by character code, not by the rules of a language, so "ё"
        // sorts after "я".
        std::stable_sort(options.begin(), options.end(), [](const OptionRecord &a, const OptionRecord &b) {
            return a.display_name.toString().toLower() < b.display_name.toString().toLower();
        });
        return options;
    };
    // A QSet has no dependable order, so the sort is what keeps the list the same from call to
    // call. Capitals come before small letters: "Я" precedes "а".
    const auto sorted_values = [](const QSet<QString> &values) {
        QStringList list(values.begin(), values.end());
        std::sort(list.begin(), list.end());
        return list;
    };
    RegistryFilterOptions options;
    options.employers = sorted_options(employers);
    options.locations = sorted_options(locations);
    options.statuses = sorted_values(statuses);
    options.legal_statuses = sorted_values(legal_statuses);
    return options;
}
