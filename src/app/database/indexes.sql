-- Indexes; run after the column upgrades, since older databases get some of
-- the indexed columns only from them. Every referencing column is indexed so
-- that deleting the row it names does not scan the table.

CREATE INDEX IF NOT EXISTS idx_deadlines_employee ON deadlines(employee_id);
CREATE INDEX IF NOT EXISTS idx_deadlines_employment_record ON deadlines(employment_record_id);
CREATE INDEX IF NOT EXISTS idx_attachments_employee ON attachments(employee_id);
CREATE INDEX IF NOT EXISTS idx_document_templates_code ON document_templates(template_code);
CREATE INDEX IF NOT EXISTS idx_patent_workflows_employer ON patent_workflows(employer_id);
CREATE INDEX IF NOT EXISTS idx_shift_entries_employment_record ON shift_entries(employment_record_id);
CREATE INDEX IF NOT EXISTS idx_shift_entries_employer ON shift_entries(employer_id);
CREATE INDEX IF NOT EXISTS idx_shift_entries_location ON shift_entries(location_id);
CREATE INDEX IF NOT EXISTS idx_payroll_adjustments_employment_record ON payroll_adjustments(employment_record_id);
CREATE INDEX IF NOT EXISTS idx_payroll_adjustments_employer ON payroll_adjustments(employer_id);
CREATE INDEX IF NOT EXISTS idx_payroll_adjustments_linked_debt ON payroll_adjustments(linked_debt_id);
CREATE INDEX IF NOT EXISTS idx_employee_debts_employer ON employee_debts(employer_id);
CREATE INDEX IF NOT EXISTS idx_payout_items_employment_record ON payout_items(employment_record_id);
CREATE INDEX IF NOT EXISTS idx_employment_records_employee ON employment_records(employee_id);
CREATE INDEX IF NOT EXISTS idx_employment_records_employer ON employment_records(employer_id);
CREATE INDEX IF NOT EXISTS idx_employment_records_location ON employment_records(location_id);
CREATE INDEX IF NOT EXISTS idx_field_verifications_employee_field ON field_verifications(employee_id, field_name);
CREATE INDEX IF NOT EXISTS idx_generated_documents_employee ON generated_documents(employee_id);
CREATE INDEX IF NOT EXISTS idx_patent_workflows_employee ON patent_workflows(employee_id);
CREATE INDEX IF NOT EXISTS idx_patent_workflow_items_workflow ON patent_workflow_items(workflow_id);
CREATE INDEX IF NOT EXISTS idx_shift_entries_employee ON shift_entries(employee_id);
CREATE INDEX IF NOT EXISTS idx_payroll_adjustments_employee ON payroll_adjustments(employee_id);
CREATE INDEX IF NOT EXISTS idx_employee_debts_employee ON employee_debts(employee_id);
CREATE INDEX IF NOT EXISTS idx_payout_registers_employer ON payout_registers(employer_id);
CREATE INDEX IF NOT EXISTS idx_payout_items_register ON payout_items(payout_register_id);
CREATE INDEX IF NOT EXISTS idx_payout_items_employee ON payout_items(employee_id);
