#pragma once

#include "repositories/patent_workflow_item_repository.h"
#include "repositories/patent_workflow_repository.h"
#include "services/deadline_service.h"
#include "services/document_generation_service.h"
#include "services/patent_workflow_item_evaluator.h"
#include "services/patent_workflow_model.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// What screens get for one workflow: the workflow row's columns with the names, items,
// group_summaries, readiness, problems, the worker's status and PatentStatusSummary's keys.
using WorkflowSnapshot = QVariantMap;
// workflow_type, employee_id, employer_id, employment_record_id, notes.
using NewWorkflowRequest = QVariantMap;
// employee_id, employer_id, workflow_type, workflow_status; a missing or empty entry filters nothing.
using WorkflowQueueFilters = QVariantMap;

// The state of the worker's patent check and patent deadline.
struct PatentStatusSummary {
    bool checked = false;
    QString checked_label;
    QString validity_label;
    QString verified_at;
    QString mode_label;
    bool has_evidence = false;
    QString evidence_label;
    bool needs_recheck = false;
    QString needs_recheck_label;
    QString status_tone;
    QString deadline_status; // "expired", "expiring_soon", "active" or empty
    QString deadline_label;
    QString result_code;
    QString summary_text;

    // The 14 keys, each prefixed "patent_verification_".
    QVariantMap to_record() const;
    static const QStringList KEYS;
};

struct FullPacketResult {
    QString export_root;
    QList<PacketGenerationResult> results; // the employer's hire packet, then the patent packet
};

// The screens' one entry into patent workflows: creating, listing with a fresh evaluation,
// archiving, the user's item status, deadlines and checks of the worker, and the packets.
class PatentWorkflowService {
public:
    static inline const QString TYPE_HIRE = patent_workflow::TYPE_HIRE;
    static inline const QString TYPE_TERMINATION = patent_workflow::TYPE_TERMINATION;
    static inline const QString STATUS_DRAFT = patent_workflow::STATUS_DRAFT;
    static inline const QString STATUS_IN_PROGRESS = patent_workflow::STATUS_IN_PROGRESS;
    static inline const QString STATUS_READY = patent_workflow::STATUS_READY;
    static inline const QString STATUS_PARTIAL = patent_workflow::STATUS_PARTIAL;
    static inline const QString STATUS_COMPLETED = patent_workflow::STATUS_COMPLETED;
    static inline const QString STATUS_ARCHIVE = patent_workflow::STATUS_ARCHIVE;
    static inline const QString ITEM_READY = patent_workflow::ITEM_READY;
    static inline const QString ITEM_PARTIAL = patent_workflow::ITEM_PARTIAL;
    static inline const QString ITEM_MISSING = patent_workflow::ITEM_MISSING;
    static inline const QString ITEM_STATUS_NOT_STARTED = patent_workflow::ITEM_STATUS_NOT_STARTED;
    static inline const QString ITEM_STATUS_PREPARED = patent_workflow::ITEM_STATUS_PREPARED;
    static inline const QString ITEM_STATUS_PRINTED = patent_workflow::ITEM_STATUS_PRINTED;
    static inline const QString ITEM_STATUS_SIGNED = patent_workflow::ITEM_STATUS_SIGNED;
    static inline const QString ITEM_STATUS_FILED = patent_workflow::ITEM_STATUS_FILED;
    static inline const QString ITEM_STATUS_ISSUED = patent_workflow::ITEM_STATUS_ISSUED;
    static inline const QString ITEM_STATUS_DONE = patent_workflow::ITEM_STATUS_DONE;
    static inline const QString ITEM_STATUS_SKIPPED = patent_workflow::ITEM_STATUS_SKIPPED;
    static inline const QStringList ADVANCED_ITEM_STATUSES = patent_workflow::ADVANCED_ITEM_STATUSES;
    static inline const QString WORKFLOW_READY = patent_workflow::WORKFLOW_READY;
    static inline const QString WORKFLOW_PARTIAL = patent_workflow::WORKFLOW_PARTIAL;
    static inline const QString WORKFLOW_MISSING = patent_workflow::WORKFLOW_MISSING;

    static inline const QString EMPLOYER_HIRE_PACKET = QStringLiteral("employer_hire_notification_packet");
    static inline const QString EMPLOYER_TERMINATION_PACKET = QStringLiteral("employer_termination_notification_packet");
    static inline const QString PATENT_PACKET = QStringLiteral("patent_notification_packet");
    static inline const QString FULL_PACKET_TITLE = QStringLiteral("Патентный контур");

    PatentWorkflowRepository workflow_repository;
    PatentWorkflowItemRepository item_repository;
    PatentWorkflowItemEvaluator evaluator;
    DeadlineService deadline_service;

    // Refuses (InvalidArgumentError) a request without a worker, and an employment of
    // another worker or employer, before anything is written.
    qint64 create_workflow(const NewWorkflowRequest &request) const;
    // Newest updated_at first, then highest id; with sync every workflow is refreshed first.
    QList<WorkflowSnapshot> get_workflow_rows(const WorkflowQueueFilters &filters = {}, bool sync = true,
                                              bool include_inactive = false) const;
    WorkflowSnapshot refresh_workflow(qint64 workflow_id) const;
    void refresh_selected_workflows(const QList<qint64> &workflow_ids) const;
    void archive_workflow(qint64 workflow_id) const;
    void update_item_manual_state(qint64 item_id, const QString &item_status, const QString &notes) const;
    // The worker's generated deadline rows created or updated; 0 without workflow or worker.
    int recalculate_deadlines(qint64 workflow_id) const;
    // Re-runs the INN check and, unless the worker has a current patent check for the
    // present patent value, the local patent check; the number of results stored (0 to 2).
    int refresh_verifications(qint64 workflow_id) const;
    PacketGenerationResult generate_employer_packet(qint64 workflow_id) const;
    PacketGenerationResult generate_patent_packet(qint64 workflow_id) const;
    FullPacketResult generate_full_patent_packet(qint64 workflow_id) const;
    static QStringList get_item_status_options();
    // The absolute path of the item's linked file; none for an empty path or one that a
    // relative stored path would place outside the working data folder.
    std::optional<QString> open_generated_document_path(const QVariantMap &item) const;

    PatentStatusSummary build_patent_status_summary(const WorkflowBundle &bundle) const;

private:
    Record require_workflow(qint64 workflow_id) const;
    // The workflow when it is a hire; refusal otherwise.
    Record require_hire_workflow(qint64 workflow_id, const QString &refusal) const;
    // The worker of the workflow; none when the workflow or its worker's id is missing.
    std::optional<qint64> workflow_employee_id(qint64 workflow_id) const;
    void sync_item_set(qint64 workflow_id, const QList<patent_workflow::WorkflowItemDefinition> &definitions) const;
    WorkflowSnapshot build_snapshot(const Record &workflow, const RecordList &items,
                                    const WorkflowBundle &bundle) const;
    PacketGenerationResult make_packet(const Record &workflow, const QString &profile_code,
                                       const OptionalFolder &root) const;
};
