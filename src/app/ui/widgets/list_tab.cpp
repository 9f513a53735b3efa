/*
 * Builds the shared frame of a list tab and moves data from records to the table. A refresh turns
 * records into rows of an id and cell texts, stores them in m_rows, and lets the model read its
 * cells from there. The selection goes the other way: the table's current row is mapped back to an
 * entry of m_rows, whose id serves to read the record again. The card and delete helpers both end
 * in a refresh once their work succeeded. Reading and deleting run through guard, whose result
 * decides whether the next step happens.
 */
#include "ui/widgets/list_tab.h"

#include "errors.h"
#include "ui/message_box.h"
#include "ui/ui_guard.h"
#include "ui/widgets/column_fitter.h"
#include "ui/widgets/column_limits.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/row_table_model.h"
#include "ui/widgets/tab_heading_label.h"
#include "ui/widgets/text_size_delegate.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

ListTab::ListTab(Setup setup, QWidget *parent)
    : QWidget(parent), m_title(std::move(setup.title)), m_columns(std::move(setup.columns)),
      m_load_failure_text(std::move(setup.load_failure_text)),
      m_save_failure_text(std::move(setup.save_failure_text)),
      m_delete_failure_text(std::move(setup.delete_failure_text)) {
    // Only the title, columns and failure texts were moved out of setup, so its refresh flag and
    // narrowable columns can still be read below.
    auto *layout = new QVBoxLayout(this);
    title_label = new TabHeadingLabel(m_title, this);
    title_label->setObjectName(QStringLiteral("title_label"));
    layout->addWidget(title_label);

    auto *buttons = new FlowLayout;
    const auto button = [&](const char *name, const QString &text) {
        auto *made = new QPushButton(text, this);
        made->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(made);
        return made;
    };
    add_button = button("add_button", QStringLiteral("Добавить"));
    edit_button = button("edit_button", QStringLiteral("Редактировать"));
    delete_button = button("delete_button", QStringLiteral("Удалить"));
    // Without this flag refresh_button stays null, which is why its connection below is
    // conditional.
    if (setup.with_refresh_button)
        refresh_button = button("refresh_button", QStringLiteral("Обновить"));
    layout->addLayout(buttons);

    QStringList headers;
    for (const Column &column : std::as_const(m_columns))
        headers.append(column.header);
    m_model = new RowTableModel(headers, this);
    table = new QTableView(this);
    table->setObjectName(QStringLiteral("table"));
    table->setModel(m_model);
    m_sizes = new TextSizeDelegate(table);
    table->setItemDelegate(m_sizes);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSortingEnabled(false);
    table->setWordWrap(false);  // a long text is cut short with "…" rather than squeezed into the row
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setResizeContentsPrecision(RESIZE_PRECISION_ROWS);
    // One long name (a full legal name, say) must not push the other columns out of sight.
    ColumnLimits::apply(table, MAX_COLUMN_WIDTH);
    // An empty list means every column may be narrowed: with four columns it becomes 0, 1, 2, 3.
    QList<int> narrowable = setup.narrowable_columns;
    if (narrowable.isEmpty()) {
        for (int column = 0; column < m_columns.size(); ++column)
            narrowable.append(column);
    }
    m_fitter = new ColumnFitter(table, narrowable);
    layout->addWidget(table, 1);

    // The virtual actions are called when a signal arrives, not while the frame is being built, so
    // the derived tab's overrides are the ones that run.
    connect(add_button, &QPushButton::clicked, this, [this] { add_requested(); });
    connect(edit_button, &QPushButton::clicked, this, [this] { edit_requested(); });
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_requested(); });
    if (refresh_button)
        connect(refresh_button, &QPushButton::clicked, this, [this] { refresh_data(); });
    connect(table, &QTableView::doubleClicked, this, [this](const QModelIndex &) { edit_requested(); });
}

void ListTab::refresh_data() {
    // Every row is read and drawn first, so that a failure leaves the table as it was.
    guard(this, m_title, m_load_failure_text, [this] { show_rows(load_rows()); });
}

ListTab::Rows ListTab::load_rows() {
    const RecordList records = load_records();
    Rows rows;
    rows.reserve(records.size());
    for (const QVariantMap &record : records) {
        // A record without an id gets 0, which selected_id() and the Qt::UserRole data treat as no
        // id; the row is still shown.
        Row row{record_id(record, QStringLiteral("id")).value_or(0), {}};
        row.cells.reserve(m_columns.size());
        // A column without a cell function adds an empty text, so that each row has as many cells
        // as there are columns; show_rows() indexes the cells by column.
        for (const Column &column : std::as_const(m_columns))
            row.cells.append(column.cell ? column.cell(record) : QString());
        rows.append(std::move(row));
    }
    return rows;
}

void ListTab::show_rows(Rows rows) {
    // The id must be taken before m_rows is replaced, since selected_id() looks it up there;
    // afterwards the same position may hold another record.
    const std::optional<qint64> current = selected_id();
    // Without a current index the column is -1, which is raised to 0.
    const int current_column = std::max(0, table->currentIndex().column());
    table->setUpdatesEnabled(false);
    m_rows = std::move(rows);
    // The function reads m_rows instead of holding its own copy, so the new rows have to be in
    // place before the model gets it.
    m_model->set_rows(int(m_rows.size()), [this](int row, int column, int role) -> QVariant {
        const Row &shown = m_rows.at(row);
        if (role == Qt::UserRole)
            return column == 0 && shown.id > 0 ? QVariant::fromValue<qint64>(shown.id) : QVariant();
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        const QString &text = shown.cells.at(column);
        // The tool tip gives the whole text where the cell cuts it short.
        return role == Qt::ToolTipRole && text.isEmpty() ? QVariant() : QVariant(text);
    });
    // The row is found again by id, not by position: if id 7 moved from row 2 to row 5, row 5
    // becomes current. If the id is gone, no row is chosen here. view_row() turns a position in
    // m_rows into the model's row, the reverse of source_row() in selected_id().
    if (current) {
        for (int row = 0; row < m_rows.size(); ++row) {
            if (m_rows.at(row).id == *current) {
                table->setCurrentIndex(m_model->index(m_model->view_row(row), current_column));
                break;
            }
        }
    }
    // The columns are fitted while updates are still off, so the new rows are not painted at the
    // old widths first.
    fit_columns();
    table->setUpdatesEnabled(true);
}

void ListTab::fit_columns() {
    m_sizes->clear_sizes();
    m_fitter->fit_to_contents();
}

ListTab::Column ListTab::text_column(const QString &header, const QString &key) {
    // The key is captured by value because the column is used long after this call's argument is
    // gone.
    return {header, [key](const QVariantMap &record) { return record_text(record, key); }};
}

std::optional<qint64> ListTab::selected_id() const {
    // The table's row need not equal the position in m_rows, so it is mapped first; a result
    // outside the list or an id of 0 or less counts as no selection.
    const int row = m_model->source_row(table->currentIndex().row());
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).id <= 0)
        return std::nullopt;
    return m_rows.at(row).id;
}

// The read is not guarded here, so an exception from read_record() reaches the caller, unlike in
// selected_record_or_inform().
std::optional<QVariantMap> ListTab::selected_record() const {
    const std::optional<qint64> id = selected_id();
    return id ? read_record(*id) : std::nullopt;
}

std::optional<QVariantMap> ListTab::selected_record_or_inform(const QString &no_selection_text,
                                                               const QString &failure_text) {
    const std::optional<qint64> id = selected_id();
    std::optional<QVariantMap> record;
    // A failed read ends here, because guard has already dealt with the failure and the
    // no-selection text would be wrong for it. With no id the guard is skipped and the code goes
    // on to the message below.
    if (id && !guard(this, m_title, failure_text.isEmpty() ? m_load_failure_text : failure_text,
                     [&] { record = read_record(*id); }))
        return std::nullopt;
    if (!record) {
        if (id)
            refresh_data();  // the list was older than the record's deletion
        MessageBox::information(this, m_title, no_selection_text);
    }
    return record;
}

bool ListTab::run_card(StoringDialog &card, const std::function<void()> &store) {
    // A false result covers a cancelled card as well as one that was not stored; the table is left
    // alone in both cases.
    if (!run_and_store(card, m_title, m_save_failure_text, store))
        return false;
    refresh_data();
    return true;
}

bool ListTab::confirm_and_delete(const QString &question_title, const QString &question, const QString &refusal_text,
                                 const std::function<void()> &remove) {
    if (!MessageBox::question(this, question_title, question))
        return false;
    bool refused = false;
    const bool removed = guard(this, m_title, m_delete_failure_text, [&] {
        // The integrity error is caught inside the guarded function, so guard sees a normal return
        // and does not show the general failure text. That makes removed true even for a refusal,
        // so refused has to be tested first.
        try {
            remove();
        } catch (const DatabaseIntegrityError &) {
            refused = true;
        }
    });
    if (refused) {
        MessageBox::warning(this, DELETE_REFUSED_TITLE, refusal_text);
        return false;
    }
    if (!removed)
        return false;
    refresh_data();
    return true;
}
