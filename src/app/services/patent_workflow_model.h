#pragma once

// The vocabulary of patent workflows, their item catalogue and the pure rules that turn
// evaluated items into readiness, a problem text and the workflow status. Records are
// QVariantMaps; a key they lack reads as empty.

#include "database/sqlite_db.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace patent_workflow {

inline const QString TYPE_HIRE = QStringLiteral("прием патентного работника");
inline const QString TYPE_TERMINATION = QStringLiteral("прекращение работы патентного работника");

inline const QString STATUS_DRAFT = QStringLiteral("черновик");
inline const QString STATUS_IN_PROGRESS = QStringLiteral("в работе");
inline const QString STATUS_READY = QStringLiteral("готово к подаче");
inline const QString STATUS_PARTIAL = QStringLiteral("частично выполнено");
inline const QString STATUS_COMPLETED = QStringLiteral("завершено");
inline const QString STATUS_ARCHIVE = QStringLiteral("архив");

inline const QString ITEM_READY = QStringLiteral("готово");
inline const QString ITEM_PARTIAL = QStringLiteral("частично готово");
inline const QString ITEM_MISSING = QStringLiteral("не хватает данных");

inline const QString ITEM_STATUS_NOT_STARTED = QStringLiteral("не начато");
inline const QString ITEM_STATUS_PREPARED = QStringLiteral("подготовлено");
inline const QString ITEM_STATUS_PRINTED = QStringLiteral("распечатано");
inline const QString ITEM_STATUS_SIGNED = QStringLiteral("подписано");
inline const QString ITEM_STATUS_FILED = QStringLiteral("подано");
inline const QString ITEM_STATUS_ISSUED = QStringLiteral("выдано работнику");
inline const QString ITEM_STATUS_DONE = QStringLiteral("завершено");
inline const QString ITEM_STATUS_SKIPPED = QStringLiteral("пропущено");

// In the order the user chooses them.
inline const QStringList ITEM_STATUSES = {ITEM_STATUS_NOT_STARTED, ITEM_STATUS_PREPARED, ITEM_STATUS_PRINTED,
                                          ITEM_STATUS_SIGNED,      ITEM_STATUS_FILED,    ITEM_STATUS_ISSUED,
                                          ITEM_STATUS_DONE,        ITEM_STATUS_SKIPPED};
// From "распечатано" on: set by the user and kept by every refresh.
inline const QStringList ADVANCED_ITEM_STATUSES = ITEM_STATUSES.mid(2);

inline const QString WORKFLOW_READY = QStringLiteral("Готово к подаче");
inline const QString WORKFLOW_PARTIAL = QStringLiteral("Частично готово");
inline const QString WORKFLOW_MISSING = QStringLiteral("Нужны данные");
inline const QString GROUP_READY = QStringLiteral("Готово");
inline const QString GROUP_PARTIAL = QStringLiteral("Частично готово");
inline const QString GROUP_MISSING = QStringLiteral("Нужны данные");
inline const QString GROUP_OTHER = QStringLiteral("Прочее");

struct WorkflowItemDefinition {
    QString item_code;
    QString item_title;
    QString item_group;
    int is_required = 1;

    bool operator==(const WorkflowItemDefinition &) const = default;
};

// Items of each workflow type, in checklist order.
extern const QMap<QString, QList<WorkflowItemDefinition>> WORKFLOW_ITEMS;
// Item codes that are also template codes and are evaluated as template items.
extern const QStringList TEMPLATE_ITEM_CODES;

// The catalogue entries of a type text matched exactly; none for any other text.
QList<WorkflowItemDefinition> workflow_item_definitions(const QString &workflow_type);

// Keys of the records of this subsystem.
namespace keys {
// WorkflowItemState (and the items of a snapshot)
inline const QString READINESS_STATUS = QStringLiteral("readiness_status");
inline const QString AUTO_ITEM_STATUS = QStringLiteral("auto_item_status");
inline const QString PROBLEM_TEXT = QStringLiteral("problem_text");
inline const QString GENERATED_DOCUMENT_ID = QStringLiteral("generated_document_id");
inline const QString GENERATED_DOCUMENT_NAME = QStringLiteral("generated_document_name");
inline const QString GENERATED_FILE_PATH = QStringLiteral("generated_file_path");
inline const QString DUE_DATE = QStringLiteral("due_date");
// PatentWorkflowItemRecord
inline const QString ITEM_CODE = QStringLiteral("item_code");
inline const QString ITEM_TITLE = QStringLiteral("item_title");
inline const QString ITEM_GROUP = QStringLiteral("item_group");
inline const QString IS_REQUIRED = QStringLiteral("is_required");
inline const QString ITEM_STATUS = QStringLiteral("item_status");
inline const QString NOTES = QStringLiteral("notes");
// WorkflowGroupSummary
inline const QString GROUP = QStringLiteral("group");
inline const QString LABEL = QStringLiteral("label");
inline const QString TONE = QStringLiteral("tone");
// WorkflowSnapshot, beside the workflow row's columns
inline const QString ITEMS = QStringLiteral("items");
inline const QString GROUP_SUMMARIES = QStringLiteral("group_summaries");
inline const QString WORKFLOW_READINESS_LABEL = QStringLiteral("workflow_readiness_label");
inline const QString WORKFLOW_READINESS_TONE = QStringLiteral("workflow_readiness_tone");
inline const QString PROBLEM_SUMMARY = QStringLiteral("problem_summary");
inline const QString PROBLEM_COUNT = QStringLiteral("problem_count");
inline const QString EMPLOYEE_NAME = QStringLiteral("employee_name");
inline const QString EMPLOYEE_STATUS = QStringLiteral("employee_status");
inline const QString EMPLOYER_NAME = QStringLiteral("employer_name");
inline const QString LOCATION_NAME = QStringLiteral("location_name");
inline const QString EMPLOYEE_FULL_NAME = QStringLiteral("employee_full_name");
// PatentWorkflowRecord, NewWorkflowRequest and WorkflowQueueFilters
inline const QString ID = QStringLiteral("id");
inline const QString EMPLOYEE_ID = QStringLiteral("employee_id");
inline const QString EMPLOYER_ID = QStringLiteral("employer_id");
inline const QString EMPLOYMENT_RECORD_ID = QStringLiteral("employment_record_id");
inline const QString WORKFLOW_TYPE = QStringLiteral("workflow_type");
inline const QString WORKFLOW_STATUS = QStringLiteral("workflow_status");
inline const QString UPDATED_AT = QStringLiteral("updated_at");
} // namespace keys

// What evaluation makes of one item.
struct WorkflowItemState {
    QString readiness_status;
    QString auto_item_status;
    QString problem_text;
    std::optional<qint64> generated_document_id;
    QString generated_document_name;
    QString generated_file_path;
    QString due_date;
    // The linked generated document's row; empty without one.
    Record document;

    // The seven keys; no document gives empty texts.
    QVariantMap to_record() const;
};

struct ReadinessLabel {
    QString label;
    QString tone;

    bool operator==(const ReadinessLabel &) const = default;
};

struct ProblemSummary {
    QString text;
    int count = 0;
};

// A user's status from "распечатано" on stays; anything below takes the evaluated one.
QString merge_item_status(const QString &stored_status, const QString &auto_status);
// Over the required items (all items when none is required).
ReadinessLabel workflow_readiness(const RecordList &items);
// One WorkflowGroupSummary record per group, groups in the order of their first item.
QVariantList group_summaries(const RecordList &items);
ProblemSummary problem_summary(const RecordList &items);
// The status a refresh gives the workflow, from its stored status, its merged items and
// its readiness label.
QString derive_workflow_status(const QString &stored_status, const RecordList &items,
                               const QString &readiness_label);
// Whether a snapshot passes every given filter of a WorkflowQueueFilters record.
bool matches_filters(const QVariantMap &filters, const QVariantMap &snapshot);
// Last, first and middle name, each trimmed, empty ones left out, joined by single blanks.
QString worker_full_name(const QVariantMap &employee);

} // namespace patent_workflow
