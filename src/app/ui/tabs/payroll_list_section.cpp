/*
 * Runs one filterable list: it refills the filters, asks the derived class for rows and cells, and
 * puts them into the table. A refresh goes through reload_filters, build_filters, fetch_rows and
 * fill_table, all inside one guard. The base constructor makes neither employee_filter nor
 * employer_filter, and the base reload_filters uses both, so a derived class has to create them
 * before the first refresh. Actions read their record anew by the id of the current row and report
 * stored changes through data_changed.
 */
#include "ui/tabs/payroll_list_section.h"

#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
#include "ui/item_data_id.h"
#include "ui/message_box.h"
#include "ui/tabs/payroll_list_helpers.h"
#include "ui/ui_guard.h"
#include "ui/widgets/date_input.h"
#include "ui/widgets/flow_layout.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace payroll_ui;

// Does not load data: the rows come from pure virtual methods, which cannot be called until the
// derived part is built.
PayrollListSection::PayrollListSection(const QString &title, const QStringList &headers, bool sortable,
                                       Callback on_data_changed, QWidget *parent)
    : QWidget(parent), m_title(title), m_sortable(sortable), m_on_data_changed(std::move(on_data_changed)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(SECTION_MARGINS);
    filters_box = new QGroupBox(QStringLiteral("Фильтры"), this);
    filters_box->setObjectName(QStringLiteral("filters_box"));
    m_filters_layout = new FlowLayout(filters_box);
    m_filters_layout->setContentsMargins(GROUP_MARGINS);
    layout->addWidget(filters_box);
    m_buttons_layout = new FlowLayout;
    // The layout is created without a parent and is taken over here; the buttons put into it later
    // are children of the section.
    layout->addLayout(m_buttons_layout);
    table = _create_table(headers, this);
    table->setObjectName(QStringLiteral("table"));
    // Only sets the indicator. The rows follow it when end_fill turns sorting on.
    if (sortable)
        table->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    layout->addWidget(table, 1);
    // The lambda drops the row and column of the click, as edit_current works on the current
    // record.
    connect(table, &QTableWidget::cellDoubleClicked, this, [this] { edit_current(); });
}

QComboBox *PayrollListSection::add_filter_combo(const QString &label, const QString &object_name) {
    auto *combo = new QComboBox(filters_box);
    combo->setObjectName(object_name);
    size_filter_combo(combo);
    m_filters_layout->addWidget(labelled_field(label, combo, filters_box));
    return combo;
}

DateInput *PayrollListSection::add_filter_date(const QString &label, const QString &object_name) {
    auto *field = new DateInput(filters_box);
    field->setObjectName(object_name);
    size_date_field(field);
    m_filters_layout->addWidget(labelled_field(label, field, filters_box));
    return field;
}

QPushButton *PayrollListSection::add_action(const QString &text, const QString &object_name,
                                            std::function<void()> action) {
    auto *button = new QPushButton(text, this);
    button->setObjectName(object_name);
    m_buttons_layout->addWidget(button);
    // The action is moved into the connection and lives as long as it does, so whatever it
    // captures must last as long as the button.
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    return button;
}

void PayrollListSection::reload_filters() {
    const QVariant employee = employee_filter->currentData();
    const QVariant employer = employer_filter->currentData();
    _populate_combo(employee_filter, QStringLiteral("Все работники"), EmployeeRepository().get_options(), employee);
    _populate_combo(employer_filter, QStringLiteral("Все работодатели"), EmployerRepository().get_options(), employer);
    widen_popup(employee_filter);
    widen_popup(employer_filter);
}

void PayrollListSection::refresh_data() {
    // A refresh requested while one is running is dropped, not queued, which stops a handler fired
    // by the refresh from starting another.
    if (m_refreshing)
        return;
    m_refreshing = true;
    guard(this, m_title, QStringLiteral("Не удалось обновить список."), [this] {
        reload_filters();
        fill_table(fetch_rows(build_filters()));
    });
    m_refreshing = false;
}

void PayrollListSection::fill_table(const RecordList &rows) {
    // Taken before the cells are cleared, because the id is stored in them.
    const std::optional<qint64> current = current_table_row_id(table);
    // Keeps the table silent while rows are replaced, so listeners do not see a current row that
    // is only half filled.
    const QSignalBlocker blocker(table);
    begin_fill(table);
    table->clearContents();
    table->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const QList<QTableWidgetItem *> cells = row_cells(rows.at(row));
        // The table takes ownership of each cell.
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, cells.at(column));
    }
    end_fill(table, m_sortable);
    // When the record is no longer listed, nothing stays current. Otherwise the old row number
    // would point to another record, and the next edit or deletion would hit that one.
    if (current && !select_row_by_id(table, QVariant::fromValue<qint64>(*current)))
        table->setCurrentCell(-1, -1);
}

std::optional<QVariantMap> PayrollListSection::current_record() const {
    const std::optional<qint64> id = current_table_row_id(table);
    return id ? read_record(*id) : std::nullopt;
}

std::optional<QVariantMap> PayrollListSection::record_or_inform(const QString &missing_text) {
    const std::optional<qint64> id = current_table_row_id(table);
    // Having no current row and having a row whose record is gone both end in the message, but
    // only the second calls for a refresh.
    std::optional<QVariantMap> record = id ? read_record(*id) : std::nullopt;
    if (!record) {
        if (id)
            refresh_data();  // the list was older than the record's deletion
        MessageBox::information(this, m_title, missing_text);
    }
    return record;
}

void PayrollListSection::run_action(const QString &first_line, const std::function<void()> &action) {
    guard(this, m_title, first_line, action);
}

void PayrollListSection::data_changed() {
    // With a callback the section does not refresh itself, so its own list shows the change only
    // if the callback leads back to refresh_data.
    if (m_on_data_changed)
        m_on_data_changed();
    else
        refresh_data();
}
