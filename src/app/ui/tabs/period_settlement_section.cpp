/*
 * Builds one of three settlement reports for a period, shows it as a coloured table and writes it
 * to DOCX or CSV. build_report reads the fields, queries the service, turns each result row into a
 * keyed map and hands it to row_items, which makes the cells and the matching export texts
 * together. The type, period, subject and texts of the built report are kept, and an export uses
 * those rather than the current fields, so a report must have been built first. Column numbers tie
 * the headers, the money keys and the colour sets together, and these have to change together.
 */
#include "ui/tabs/period_settlement_section.h"

#include "platform/desktop_opener.h"
#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
#include "services/money_utils.h"
#include "services/storage_paths.h"
#include "ui/message_box.h"
#include "ui/tabs/payroll_list_helpers.h"
#include "ui/ui_guard.h"
#include "ui/widgets/date_input.h"
#include "ui/widgets/flow_layout.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace payroll_ui;

namespace {

// In column order starting at column 3, so the index is the column minus 3: column 13 gives index
// 10, "to_pay". Inserting a key shifts every later column.
const QStringList EMPLOYEE_MONEY_KEYS = {
    QStringLiteral("shift_accrual"),          QStringLiteral("bonus_amount"),
    QStringLiteral("other_accrual_amount"),   QStringLiteral("fine_amount"),
    QStringLiteral("advance_amount"),         QStringLiteral("document_deduction_amount"),
    QStringLiteral("other_deduction_amount"), QStringLiteral("debt_repayment_amount"),
    QStringLiteral("total_accrued"),          QStringLiteral("total_deducted"),
    QStringLiteral("to_pay"),                 QStringLiteral("remaining_debt")};

// Table columns that turn green above zero: the three kinds of accrual, the total accrued and the
// amount to pay.
const QSet<int> EMPLOYEE_POSITIVE_COLUMNS = {3, 4, 5, 11, 13};
// The five kinds of deduction and the remaining debt. Column 12, the total deducted, is in neither
// set and keeps the default colour.
const QSet<int> EMPLOYEE_DEDUCTION_COLUMNS = {6, 7, 8, 9, 10, 14};
// The employer summary has its own numbering: accrued and to pay here, deducted and remaining debt
// in the next set.
const QSet<int> EMPLOYER_POSITIVE_COLUMNS = {3, 5};
const QSet<int> EMPLOYER_DEDUCTION_COLUMNS = {4, 6};
const QSet<int> DEBT_DEBT_COLUMNS = {4, 5, 6};

// The keys must match those in EMPLOYEE_MONEY_KEYS and row_items letter for letter. A key that
// does not match raises no error: the lookup gives an invalid value and the cell stays empty.
QVariantMap settlement_record(const SettlementRow &r) {
    return {{QStringLiteral("employee_name"), r.employee_name},
            {QStringLiteral("employer_name"), r.employer_name},
            {QStringLiteral("shift_count"), r.shift_count},
            {QStringLiteral("hours_worked"), r.hours_worked},
            {QStringLiteral("shift_accrual"), r.shift_accrual},
            {QStringLiteral("bonus_amount"), r.bonus_amount},
            {QStringLiteral("other_accrual_amount"), r.other_accrual_amount},
            {QStringLiteral("fine_amount"), r.fine_amount},
            {QStringLiteral("advance_amount"), r.advance_amount},
            {QStringLiteral("document_deduction_amount"), r.document_deduction_amount},
            {QStringLiteral("other_deduction_amount"), r.other_deduction_amount},
            {QStringLiteral("debt_repayment_amount"), r.debt_repayment_amount},
            {QStringLiteral("total_accrued"), r.total_accrued},
            {QStringLiteral("total_deducted"), r.total_deducted},
            {QStringLiteral("to_pay"), r.to_pay},
            {QStringLiteral("remaining_debt"), r.remaining_debt}};
}

// The same keyed form for an employer row, so that row_items and report_metric_value can work on
// one row type for all reports.
QVariantMap employer_record(const EmployerSummaryRow &r) {
    return {{QStringLiteral("employer_name"), r.employer_name},
            {QStringLiteral("employees_count"), r.employees_count},
            {QStringLiteral("employee_names"), r.employee_names},
            {QStringLiteral("accrued_amount"), r.accrued_amount},
            {QStringLiteral("deducted_amount"), r.deducted_amount},
            {QStringLiteral("to_pay"), r.to_pay},
            {QStringLiteral("remaining_debt"), r.remaining_debt}};
}

// Gives the record key behind a money column, or an empty string for a column that holds no
// amount. The range test guards the list access: in the debt report column 6 gives index 2,
// "remaining_amount", and column 7, the status, gives nothing. An unknown type is read as the
// employee report, as in report_definition.
QString metric_key(const QString &type, int column) {
    if (type == PeriodSettlementSection::REPORT_EMPLOYER) {
        static const QStringList keys = {QStringLiteral("accrued_amount"), QStringLiteral("deducted_amount"),
                                         QStringLiteral("to_pay"), QStringLiteral("remaining_debt")};
        return column >= 3 && column <= 6 ? keys.at(column - 3) : QString();
    }
    if (type == PeriodSettlementSection::REPORT_DEBTS) {
        static const QStringList keys = {QStringLiteral("original_amount"), QStringLiteral("repaid_amount"),
                                         QStringLiteral("remaining_amount")};
        return column >= 4 && column <= 6 ? keys.at(column - 4) : QString();
    }
    return column >= 3 && column <= 14 ? EMPLOYEE_MONEY_KEYS.at(column - 3) : QString();
}

// Unlike the shared text cells, this keeps text of spaces as it is; only missing and null values
// become empty.
QString text_of(const QVariant &value) { return value.isValid() && !value.isNull() ? value.toString() : QString(); }

}  // namespace

// The headers of each report must stand in the order in which row_items adds its cells, 15, 7 and
// 8 of them. The first entry is also the fallback for an unknown key.
const QList<PeriodSettlementSection::ReportDefinition> PeriodSettlementSection::REPORT_DEFINITIONS = {
    {REPORT_EMPLOYEE,
     QStringLiteral("Расчет по сотруднику за период"),
     {QStringLiteral("Работник"), QStringLiteral("Работодатель"), QStringLiteral("Смен / часов"),
      QStringLiteral("Начислено за смены"), QStringLiteral("Премии"), QStringLiteral("Прочие начисления"),
      QStringLiteral("Штрафы"), QStringLiteral("Авансы"), QStringLiteral("Удержания за документы"),
      QStringLiteral("Прочие удержания"), QStringLiteral("Погашение долгов"), QStringLiteral("Итого начислено"),
      QStringLiteral("Итого удержано"), QStringLiteral("К выплате"), QStringLiteral("Остаток долга")}},
    {REPORT_EMPLOYER,
     QStringLiteral("Свод по работодателю за период"),
     {QStringLiteral("Работодатель"), QStringLiteral("Сотрудников"), QStringLiteral("Список сотрудников"),
      QStringLiteral("Начислено"), QStringLiteral("Удержано"), QStringLiteral("К выплате"),
      QStringLiteral("Остаток долгов")}},
    {REPORT_DEBTS,
     QStringLiteral("Свод по долгам"),
     {QStringLiteral("Работник"), QStringLiteral("Работодатель"), QStringLiteral("Тип долга"),
      QStringLiteral("Наименование долга"), QStringLiteral("Сумма долга"), QStringLiteral("Погашено"),
      QStringLiteral("Остаток"), QStringLiteral("Статус")}},
};

// The reference points into the constant list, so it may be held for as long as the program uses
// the list.
const PeriodSettlementSection::ReportDefinition &PeriodSettlementSection::report_definition(const QString &key) {
    for (const ReportDefinition &definition : REPORT_DEFINITIONS)
        if (definition.key == key)
            return definition;
    return REPORT_DEFINITIONS.first();
}

PeriodSettlementSection::PeriodSettlementSection(QWidget *parent, FirstFill first_fill) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(SECTION_MARGINS);
    auto *box = new QGroupBox(QStringLiteral("Параметры расчета"), this);
    auto *row = new FlowLayout(box);
    row->setContentsMargins(GROUP_MARGINS);
    report_type_combo = new QComboBox(box);
    report_type_combo->setObjectName(QStringLiteral("report_type_combo"));
    for (const ReportDefinition &definition : REPORT_DEFINITIONS)
        report_type_combo->addItem(definition.title, definition.key);
    date_from_input = new DateInput(box);
    date_from_input->setObjectName(QStringLiteral("date_from_input"));
    size_date_field(date_from_input);
    date_to_input = new DateInput(box);
    date_to_input->setObjectName(QStringLiteral("date_to_input"));
    size_date_field(date_to_input);
    employer_filter = new QComboBox(box);
    employer_filter->setObjectName(QStringLiteral("employer_filter"));
    size_filter_combo(employer_filter);
    employee_filter = new QComboBox(box);
    employee_filter->setObjectName(QStringLiteral("employee_filter"));
    size_filter_combo(employee_filter);
    row->addWidget(labelled_field(QStringLiteral("Тип отчета"), report_type_combo, box));
    row->addWidget(labelled_field(QStringLiteral("Период с"), date_from_input, box));
    row->addWidget(labelled_field(QStringLiteral("по"), date_to_input, box));
    row->addWidget(labelled_field(QStringLiteral("Работодатель"), employer_filter, box));
    row->addWidget(labelled_field(QStringLiteral("Работник"), employee_filter, box));
    layout->addWidget(box);

    // The report's actions on one row below the fields, so that the fields keep one line
    // on a laptop screen.
    auto *buttons = new FlowLayout;
    // Each button is bound to a member function without parameters; the checked state that the
    // click signal carries is dropped.
    auto button = [this, buttons](const QString &text, const QString &name, void (PeriodSettlementSection::*slot)()) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, slot);
    };
    button(QStringLiteral("Сформировать отчет"), QStringLiteral("build_button"), &PeriodSettlementSection::refresh_data);
    button(QStringLiteral("Экспорт в DOCX"), QStringLiteral("export_docx_button"), &PeriodSettlementSection::export_docx);
    button(QStringLiteral("Экспорт в CSV"), QStringLiteral("export_csv_button"), &PeriodSettlementSection::export_csv);
    button(QStringLiteral("Открыть папку выгрузки"), QStringLiteral("open_folder_button"),
           &PeriodSettlementSection::open_exports_folder);
    layout->addLayout(buttons);

    auto *note = new QLabel(QStringLiteral("Отчет показывает управленческий расчет по сменам, начислениям, удержаниям и "
                                           "остаткам долгов. Это не официальный налоговый или бухгалтерский расчет."),
                            this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(COLOR_MUTED));
    layout->addWidget(note);
    empty_label = new QLabel(QStringLiteral("Данные за выбранный период отсутствуют."), this);
    empty_label->setObjectName(QStringLiteral("empty_label"));
    empty_label->setWordWrap(true);
    empty_label->setStyleSheet(QStringLiteral("color: %1;").arg(COLOR_MUTED));
    layout->addWidget(empty_label);
    // Starts with the employee columns only so that the table has headers before the first report;
    // build_report replaces them each time.
    table = _create_table(report_definition(REPORT_EMPLOYEE).headers, this);
    table->setObjectName(QStringLiteral("table"));
    layout->addWidget(table, 1);

    // Connected after the list was filled and the table made. Adding the first item moves the
    // index from -1 to 0, and an earlier connection would have started a report on widgets that
    // did not exist yet.
    connect(report_type_combo, &QComboBox::currentIndexChanged, this, &PeriodSettlementSection::refresh_data);
    // Otherwise the filter lists stay empty and no report exists until refresh_data is called from
    // outside.
    if (first_fill == FirstFill::WhileBuilt)
        refresh_data();
}

void PeriodSettlementSection::refresh_data() {
    // Also the slot for the build button and for a change of report type; changing a date or a
    // person does not rebuild the report by itself.
    guard(this, TITLE, QStringLiteral("Не удалось сформировать отчет."), [this] { build_report(); });
}

void PeriodSettlementSection::build_report() {
    // The current choice is read as an argument, before the refill replaces the items, and is then
    // looked up by id in the new list.
    _populate_combo(employee_filter, QStringLiteral("Все работники"), EmployeeRepository().get_options(),
                    employee_filter->currentData());
    _populate_combo(employer_filter, QStringLiteral("Все работодатели"), EmployerRepository().get_options(),
                    employer_filter->currentData());
    widen_popup(employee_filter);
    widen_popup(employer_filter);
    // A combo without a current item has no data, and the employee report is then built.
    QString type = report_type_combo->currentData().toString();
    if (type.isEmpty())
        type = REPORT_EMPLOYEE;
    // An incomplete or invalid date becomes an empty string here and drops out of the filters
    // below, leaving that end of the period open.
    const QString from = _optional_filter_date(date_from_input);
    const QString to = _optional_filter_date(date_to_input);
    // The placeholders carry no data, so "all" means that the key is absent. With only employee 7
    // chosen and no dates, the record holds employee_id and nothing else.
    const SettlementFilters filters = given_filters({{QStringLiteral("employee_id"), employee_filter->currentData()},
                                                     {QStringLiteral("employer_id"), employer_filter->currentData()},
                                                     {QStringLiteral("date_from"), from},
                                                     {QStringLiteral("date_to"), to}});
    // Collected locally first. If a query throws, the members still hold the previous report, and
    // its table and export texts go on matching.
    QList<QVariantMap> rows;
    if (type == REPORT_EMPLOYER) {
        for (const EmployerSummaryRow &r : m_service.get_employer_summary_report(filters))
            rows.append(employer_record(r));
    } else if (type == REPORT_DEBTS) {
        // Debt rows already arrive as keyed maps, so they are taken over without conversion.
        for (const QVariantMap &r : m_service.get_debt_summary_report(filters))
            rows.append(r);
    } else {
        for (const SettlementRow &r : m_service.get_period_report(filters))
            rows.append(settlement_record(r));
    }

    // Index 0 is the placeholder and -1 means no item, so only a higher index is a real choice.
    const bool employee_chosen = employee_filter->currentIndex() > 0;
    const bool employer_chosen = employer_filter->currentIndex() > 0;
    QString subject;
    // The subject names the person or firm the report is about. An employee report filtered only
    // by employer therefore gets none, while a debt report takes the employee first and the
    // employer if no employee is chosen.
    if (type == REPORT_EMPLOYEE && employee_chosen)
        subject = employee_filter->currentText().trimmed();
    else if (type == REPORT_EMPLOYER && employer_chosen)
        subject = employer_filter->currentText().trimmed();
    else if (type == REPORT_DEBTS)
        subject = employee_chosen   ? employee_filter->currentText().trimmed()
                  : employer_chosen ? employer_filter->currentText().trimmed()
                                    : QString();

    m_rows = rows;
    // Set before the rows are made, because row_items reads the type from here. Together with the
    // period and subject it freezes what was shown: dates edited afterwards do not change the
    // export until the report is built again.
    m_built_type = type;
    m_built_from = from;
    m_built_to = to;
    m_built_subject = subject;
    m_export_rows.clear();
    const ReportDefinition &definition = report_definition(type);
    // Removes the header items along with the cells, so the labels have to be set again, and only
    // after the column count. Going from the employee report to the debt report, the count drops
    // from 15 to 8.
    table->clear();
    table->setRowCount(0);
    table->setColumnCount(int(definition.headers.size()));
    table->setHorizontalHeaderLabels(definition.headers);
    table->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        QStringList texts;
        // Fills both results in one pass: the cells go to the table, which then owns them, and the
        // texts to the export row.
        const QList<QTableWidgetItem *> items = row_items(m_rows.at(r), texts);
        for (int c = 0; c < items.size(); ++c)
            table->setItem(r, c, items.at(c));
        m_export_rows.append(texts);
    }
    fit_columns(table);
    // Exactly one of the table and the empty label is visible after a build.
    table->setVisible(!m_rows.isEmpty());
    empty_label->setVisible(m_rows.isEmpty());
}

// Makes the cells of one row from left to right. The position of an add call is its column number,
// so a call moved or inserted here needs the same change in the headers, metric_key and the colour
// sets.
QList<QTableWidgetItem *> PeriodSettlementSection::row_items(const QVariantMap &row, QStringList &texts) const {
    const QString type = m_built_type;
    QList<QTableWidgetItem *> items;
    // Appends one cell and one text per call, which keeps the exported columns in step with the
    // shown ones. Colour and alignment exist only in the cell.
    auto add = [&](const QString &text, bool right, const QString &color) {
        auto *item = new QTableWidgetItem(text);
        if (right)
            right_aligned(item);
        painted(item, color);
        texts.append(text);
        items.append(item);
    };
    auto metric = [&](int column) { return report_metric_value(type, row, column); };
    if (type == REPORT_EMPLOYER) {
        add(text_of(row.value(QStringLiteral("employer_name"))), false, {});
        // A missing count is shown as 0, not as an empty cell, because the conversion gives 0.
        add(QString::number(row.value(QStringLiteral("employees_count")).toLongLong()), true, {});
        add(text_of(row.value(QStringLiteral("employee_names"))), false, {});
        for (int column = 3; column <= 6; ++column) {
            QString color;
            // Only amounts above zero are coloured. A deduction of 500 is painted as a warning,
            // while 0 or an empty value keeps the default colour.
            if (EMPLOYER_POSITIVE_COLUMNS.contains(column) && metric(column) > 0)
                color = COLOR_SUCCESS;
            else if (EMPLOYER_DEDUCTION_COLUMNS.contains(column) && metric(column) > 0)
                color = COLOR_WARNING;
            add(_format_money(row.value(metric_key(type, column))), true, color);
        }
    } else if (type == REPORT_DEBTS) {
        // Columns 0 to 3; the amounts that follow therefore start at 4.
        for (const char *key : {"employee_full_name", "employer_name", "debt_type", "debt_title"})
            add(text_of(row.value(QString::fromLatin1(key))), false, {});
        for (int column = 4; column <= 6; ++column) {
            QString color;
            if (DEBT_DEBT_COLUMNS.contains(column) && metric(column) > 0)
                color = column == 6 ? COLOR_DANGER : COLOR_WARNING;
            add(_format_money(row.value(metric_key(type, column))), true, color);
        }
        // Folded only for the comparison, so that case and outer spaces do not matter; the cell
        // shows the stored text. A status that is neither repaid nor archived gets the warning
        // colour, an empty one included.
        const QString status = folded(row.value(QStringLiteral("status")));
        add(text_of(row.value(QStringLiteral("status"))), false,
            status == SettlementService::DEBT_STATUS_REPAID    ? COLOR_SUCCESS
            : status == SettlementService::DEBT_STATUS_ARCHIVE ? COLOR_MUTED
                                                               : COLOR_WARNING);
    } else {
        add(text_of(row.value(QStringLiteral("employee_name"))), false, {});
        add(text_of(row.value(QStringLiteral("employer_name"))), false, {});
        // Two quantities share one cell with a slash between them, for example 5 shifts and 40
        // hours. If both are blank, the slash remains.
        add(_format_quantity(row.value(QStringLiteral("shift_count"))) + QStringLiteral(" / ") +
                _format_quantity(row.value(QStringLiteral("hours_worked"))),
            true, {});
        for (int column = 3; column <= 14; ++column) {
            QString color;
            if (EMPLOYEE_POSITIVE_COLUMNS.contains(column) && metric(column) > 0)
                color = COLOR_SUCCESS;
            else if (EMPLOYEE_DEDUCTION_COLUMNS.contains(column) && metric(column) > 0)
                color = COLOR_WARNING;
            // The tests above need a value over zero, so they never colour a negative amount.
            // Deductions larger than the accruals, say 1000 accrued and 1500 deducted, can leave
            // less than nothing to pay, and that is shown as danger.
            if (column == 13 && metric(column) < 0)
                color = COLOR_DANGER;
            // The text comes from the stored value, not from the number used for the colour, so
            // text that is no number is shown unchanged.
            add(_format_money(row.value(metric_key(type, column))), true, color);
        }
    }
    return items;
}

// Returns 0.0 for a column without an amount, which the colour rules treat as neither positive nor
// negative.
double PeriodSettlementSection::report_metric_value(const QString &report_type, const QVariantMap &row, int column) {
    const QString key = metric_key(report_type, column);
    return key.isEmpty() ? 0.0 : read_money(row.value(key));
}

void PeriodSettlementSection::export_docx() { export_report(true); }

void PeriodSettlementSection::export_csv() { export_report(false); }

void PeriodSettlementSection::export_report(bool docx) {
    // Empty both before the first report and after one that found nothing. No query runs here: the
    // export writes the texts already on screen.
    if (m_export_rows.isEmpty()) {
        MessageBox::information(this, TITLE,
                                QStringLiteral("Нет данных для выгрузки. Сначала сформируйте отчет за выбранный период."));
        return;
    }
    // Taken from the built type and not from the combo, so title and headers fit the stored rows.
    const ReportDefinition &definition = report_definition(m_built_type);
    // Declared outside the guarded lambda, because the message after it needs the path.
    QString path;
    const bool written = guard(this, TITLE, QStringLiteral("Не удалось сформировать выгрузку."), [&] {
        path = docx ? m_export.export_to_docx(definition.title, definition.headers, m_export_rows, m_built_from,
                                              m_built_to, m_built_subject)
                    : m_export.export_to_csv(definition.title, definition.headers, m_export_rows, m_built_from,
                                             m_built_to, m_built_subject);
    });
    // The path is filled only when the export came through, so the success message depends on the
    // guard's result.
    if (written)
        MessageBox::information(this, TITLE, QStringLiteral("Выгрузка успешно создана:\n%1").arg(path));
}

void PeriodSettlementSection::open_exports_folder() {
    // Guarded as well, since both finding the export root and opening it happen inside the call.
    guard(this, TITLE, QStringLiteral("Не удалось открыть папку выгрузки."),
          [this] { desktop_opener()->open_folder(get_exports_root()); });
}
