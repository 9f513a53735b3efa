-- Tables of the program's database. Runs at every start, so every statement
-- creates only what is missing. Columns that older databases lack are added
-- afterwards by the column upgrades; the indexes live in indexes.sql, which
-- runs after them (an index on a column not yet added would fail here).
--
-- References: the business rows of an employee, employer, employment record
-- or location refuse its delete; the derived rows of an employee (its
-- deadlines and its check history) go with it. Rows meant to outlive their
-- target (generated documents, a location's proposed employer, the context
-- ids of a patent workflow) carry no reference.

CREATE TABLE IF NOT EXISTS settings (
    key TEXT NOT NULL UNIQUE,
    value TEXT
);

CREATE TABLE IF NOT EXISTS employers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    type TEXT,
    short_name TEXT,
    full_name TEXT,
    inn TEXT,
    ogrn_or_ogrnip TEXT,
    registration_address TEXT,
    actual_address TEXT,
    phone TEXT,
    email TEXT,
    okved TEXT,
    territorial_mvd_body_name TEXT,
    signer_name TEXT,
    signer_position TEXT,
    signer_authority_basis TEXT,
    representative_name TEXT,
    representative_position TEXT,
    representative_authority_basis TEXT,
    representative_trust_number TEXT,
    representative_trust_date TEXT,
    representative_passport_series TEXT,
    representative_passport_number TEXT,
    representative_passport_issued_by TEXT,
    representative_passport_issue_date TEXT,
    notes TEXT,
    status TEXT
);

CREATE TABLE IF NOT EXISTS locations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT,
    address TEXT,
    default_employer_id INTEGER,
    notes TEXT,
    status TEXT
);

CREATE TABLE IF NOT EXISTS employees (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    last_name TEXT,
    first_name TEXT,
    middle_name TEXT,
    birth_date TEXT,
    citizenship TEXT,
    legal_status TEXT,
    passport_series TEXT,
    passport_number TEXT,
    passport_issue_date TEXT,
    passport_expiry_date TEXT,
    passport_issued_by TEXT,
    migration_card_number TEXT,
    migration_entry_date TEXT,
    migration_registration_address TEXT,
    migration_registration_expiry TEXT,
    migration_region TEXT,
    migration_district TEXT,
    migration_city TEXT,
    migration_settlement TEXT,
    migration_street TEXT,
    migration_house TEXT,
    migration_building TEXT,
    migration_structure TEXT,
    migration_apartment TEXT,
    migration_address_full TEXT,
    patent_series TEXT,
    patent_number TEXT,
    patent_full TEXT,
    patent_issue_date TEXT,
    patent_expiry_date TEXT,
    patent_issued_by TEXT,
    patent_region TEXT,
    patent_profession TEXT,
    rvp_series TEXT,
    rvp_number TEXT,
    rvp_full TEXT,
    rvp_issue_date TEXT,
    rvp_expiry_date TEXT,
    rvp_issued_by TEXT,
    rvp_decision_number TEXT,
    vnzh_series TEXT,
    vnzh_number TEXT,
    vnzh_full TEXT,
    vnzh_issue_date TEXT,
    vnzh_issued_by TEXT,
    vnzh_decision_number TEXT,
    vnzh_is_indefinite INTEGER NOT NULL DEFAULT 0,
    vnzh_expiry_date TEXT,
    snils TEXT,
    inn TEXT,
    phone TEXT,
    residence_region TEXT,
    residence_district TEXT,
    residence_city TEXT,
    residence_settlement TEXT,
    residence_street TEXT,
    residence_house TEXT,
    residence_building TEXT,
    residence_structure TEXT,
    residence_apartment TEXT,
    residence_address_full TEXT,
    residence_address TEXT,
    notes TEXT,
    status TEXT,
    visa_number TEXT,
    visa_expiry_date TEXT,
    migration_registration_date TEXT,
    insurance_policy TEXT,
    insurance_expiry_date TEXT,
    medical_book_number TEXT,
    medical_book_expiry TEXT
);

CREATE TABLE IF NOT EXISTS employment_records (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER REFERENCES employees(id) ON DELETE RESTRICT,
    employer_id INTEGER REFERENCES employers(id) ON DELETE RESTRICT,
    location_id INTEGER REFERENCES locations(id) ON DELETE RESTRICT,
    position TEXT,
    contract_type TEXT,
    hire_date TEXT,
    termination_date TEXT,
    salary REAL,
    schedule TEXT,
    contract_number TEXT,
    contract_date TEXT,
    status TEXT,
    need_hire_notification INTEGER,
    need_termination_notification INTEGER,
    hire_notification_sent_date TEXT,
    termination_notification_sent_date TEXT,
    comment TEXT,
    created_at TEXT,
    updated_at TEXT
);

CREATE TABLE IF NOT EXISTS deadlines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER REFERENCES employees(id) ON DELETE CASCADE,
    employment_record_id INTEGER REFERENCES employment_records(id) ON DELETE SET NULL,
    deadline_type TEXT,
    source_field TEXT,
    expiration_date TEXT,
    reminder_date_1 TEXT,
    reminder_date_2 TEXT,
    status TEXT,
    priority TEXT,
    comment TEXT,
    created_at TEXT,
    updated_at TEXT
);

CREATE TABLE IF NOT EXISTS attachments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER REFERENCES employees(id) ON DELETE RESTRICT,
    attachment_type TEXT,
    file_name TEXT,
    original_file_name TEXT,
    file_path TEXT,
    mime_type TEXT,
    added_at TEXT,
    comment TEXT,
    document_kind TEXT,
    source_kind TEXT,
    obtained_at TEXT,
    is_primary_photo INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS field_settings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entity_name TEXT,
    field_name TEXT,
    is_required INTEGER NOT NULL DEFAULT 0,
    is_read_only INTEGER NOT NULL DEFAULT 0,
    is_visible INTEGER NOT NULL DEFAULT 1,
    display_order INTEGER NOT NULL DEFAULT 0,
    is_computed INTEGER NOT NULL DEFAULT 0,
    updated_at TEXT,
    UNIQUE (entity_name, field_name)
);

CREATE TABLE IF NOT EXISTS field_verifications (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
    field_name TEXT NOT NULL,
    field_value TEXT,
    verification_status TEXT,
    verification_source TEXT,
    verification_result_text TEXT,
    verified_at TEXT,
    is_live INTEGER NOT NULL DEFAULT 0,
    is_assisted INTEGER NOT NULL DEFAULT 0,
    raw_reference TEXT,
    details_json TEXT NOT NULL DEFAULT '',
    is_current INTEGER NOT NULL DEFAULT 1,
    created_at TEXT,
    updated_at TEXT
);

CREATE TABLE IF NOT EXISTS document_templates (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT,
    document_type TEXT,
    file_path TEXT,
    status TEXT,
    template_code TEXT,
    template_name TEXT,
    source_scope TEXT,
    file_name TEXT,
    is_custom INTEGER NOT NULL DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT,
    updated_at TEXT
);

CREATE TABLE IF NOT EXISTS generated_documents (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    document_type TEXT,
    employee_id INTEGER,
    employer_id INTEGER,
    employment_record_id INTEGER,
    generated_at TEXT,
    template_version TEXT,
    file_path TEXT,
    status TEXT
);

CREATE TABLE IF NOT EXISTS patent_workflows (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE RESTRICT,
    employer_id INTEGER REFERENCES employers(id) ON DELETE RESTRICT,
    employment_record_id INTEGER,
    workflow_type TEXT,
    workflow_status TEXT,
    created_at TEXT,
    updated_at TEXT,
    notes TEXT
);

CREATE TABLE IF NOT EXISTS patent_workflow_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    workflow_id INTEGER NOT NULL REFERENCES patent_workflows(id) ON DELETE CASCADE,
    item_code TEXT,
    item_title TEXT,
    item_group TEXT,
    is_required INTEGER NOT NULL DEFAULT 1,
    readiness_status TEXT,
    item_status TEXT,
    generated_document_id INTEGER,
    due_date TEXT,
    notes TEXT,
    created_at TEXT,
    updated_at TEXT
);

CREATE TABLE IF NOT EXISTS shift_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE RESTRICT,
    employment_record_id INTEGER REFERENCES employment_records(id) ON DELETE RESTRICT,
    employer_id INTEGER REFERENCES employers(id) ON DELETE RESTRICT,
    location_id INTEGER REFERENCES locations(id) ON DELETE RESTRICT,
    shift_date TEXT,
    shift_count REAL,
    hours_worked REAL,
    pay_mode TEXT,
    rate REAL,
    calculated_amount REAL,
    manual_amount REAL,
    comment TEXT,
    created_at TEXT,
    updated_at TEXT
);

CREATE TABLE IF NOT EXISTS employee_debts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE RESTRICT,
    employer_id INTEGER REFERENCES employers(id) ON DELETE RESTRICT,
    debt_title TEXT,
    debt_type TEXT,
    start_date TEXT,
    original_amount REAL,
    repaid_amount REAL,
    remaining_amount REAL,
    status TEXT,
    comment TEXT,
    created_at TEXT,
    updated_at TEXT
);

CREATE TABLE IF NOT EXISTS payroll_adjustments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE RESTRICT,
    employment_record_id INTEGER REFERENCES employment_records(id) ON DELETE RESTRICT,
    employer_id INTEGER REFERENCES employers(id) ON DELETE RESTRICT,
    adjustment_date TEXT,
    adjustment_type TEXT,
    amount REAL,
    comment TEXT,
    linked_debt_id INTEGER REFERENCES employee_debts(id) ON DELETE RESTRICT,
    created_at TEXT,
    updated_at TEXT
);

CREATE TABLE IF NOT EXISTS payout_registers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employer_id INTEGER NOT NULL REFERENCES employers(id) ON DELETE RESTRICT,
    period_start TEXT,
    period_end TEXT,
    register_title TEXT,
    status TEXT,
    created_at TEXT,
    updated_at TEXT,
    comment TEXT
);

CREATE TABLE IF NOT EXISTS payout_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    payout_register_id INTEGER NOT NULL REFERENCES payout_registers(id) ON DELETE RESTRICT,
    employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE RESTRICT,
    employment_record_id INTEGER REFERENCES employment_records(id) ON DELETE RESTRICT,
    accrued_total REAL,
    deductions_total REAL,
    debt_balance_snapshot REAL,
    payable_amount REAL,
    paid_amount REAL,
    remaining_unpaid_amount REAL,
    payment_status TEXT,
    payment_date TEXT,
    payment_method TEXT,
    comment TEXT,
    created_at TEXT,
    updated_at TEXT
);
