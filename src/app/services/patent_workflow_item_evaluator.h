#pragma once

#include "repositories/attachment_repository.h"
#include "repositories/deadline_repository.h"
#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
#include "repositories/employment_repository.h"
#include "repositories/field_verification_repository.h"
#include "repositories/generated_document_repository.h"
#include "repositories/location_repository.h"
#include "services/document_generation_service.h"
#include "services/field_verification_service.h"
#include "services/patent_workflow_model.h"

#include <QMap>
#include <QString>

#include <optional>

// The stored data of one workflow, read once per refresh. A record that is absent (or
// whose row has gone) is an empty map.
struct WorkflowBundle {
    Record employee;
    Record employer;
    Record employment;
    Record location;
    CurrentVerificationMap verification_map;
    AttachmentSummary attachment_summary; // zero counts without attachments or worker
    RecordList deadlines;                 // earliest expiration_date first, then highest id
    RecordList documents;                 // newest generated_at first, then highest id
    QMap<QString, Record> latest_by_template;
    QString employee_name;
    QString employer_name;
    // Read once for all the checks of the bundle; absent, each check reads the setting.
    std::optional<int> freshness_threshold_days;

    std::optional<qint64> employee_id;
    std::optional<qint64> employer_id;
    std::optional<qint64> location_id() const;
};

// Reads what a workflow is about and evaluates its checklist items; writes nothing.
class PatentWorkflowItemEvaluator {
public:
    EmployeeRepository employee_repository;
    EmployerRepository employer_repository;
    EmploymentRepository employment_repository;
    LocationRepository location_repository;
    FieldVerificationRepository verification_repository;
    AttachmentRepository attachment_repository;
    DeadlineRepository deadline_repository;
    GeneratedDocumentRepository generated_document_repository;
    FieldVerificationService verification_service;
    DocumentGenerationService document_service;

    WorkflowBundle build_bundle(const QVariantMap &workflow) const;
    // What a field shows with the bundle's worker and current checks.
    VerificationDisplayState display_state(const QString &field_name, const WorkflowBundle &bundle) const;
    // The evaluator is chosen by the item code; a code it does not know is "частично готово",
    // "не начато", without a text. Only a template that cannot be resolved is caught (it
    // becomes the item's text); every other error passes.
    patent_workflow::WorkflowItemState evaluate_item(const patent_workflow::WorkflowItemDefinition &definition,
                                                     const QVariantMap &workflow,
                                                     const WorkflowBundle &bundle) const;

private:
    patent_workflow::WorkflowItemState evaluate_check(const QString &field_name, const QString &title,
                                                      const WorkflowBundle &bundle) const;
    patent_workflow::WorkflowItemState evaluate_template(const QString &template_code, const QString &title,
                                                         const QVariantMap &workflow,
                                                         const WorkflowBundle &bundle) const;
};
