#include "ui/widgets/list_tab.h"

#include "errors.h"
#include "ui/message_box.h"
#include "ui/ui_guard.h"
#include "ui/widgets/tab_heading_label.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

ListTab::ListTab(Setup setup, QWidget *parent)
    : QWidget(parent), m_title(std::move(setup.title)), m_columns(std::move(setup.columns)),
      m_load_failure_text(std::move(setup.load_failure_text)),
      m_save_failure_text(std::move(setup.save_failure_text)),
      m_delete_failure_text(std::move(setup.delete_failure_text)) {
    auto *layout = new QVBoxLayout(this);
    title_label = new TabHeadingLabel(m_title, this);
    layout->addWidget(title_label);

    auto *buttons = new QHBoxLayout;
    add_button = new QPushButton(QStringLiteral("Добавить"), this);
    edit_button = new QPushButton(QStringLiteral("Редактировать"), this);
    delete_button = new QPushButton(QStringLiteral("Удалить"), this);
    buttons->addWidget(add_button);
    buttons->addWidget(edit_button);
    buttons->addWidget(delete_button);
    if (setup.with_refresh_button) {
        refresh_button = new QPushButton(QStringLiteral("Обновить"), this);
        buttons->addWidget(refresh_button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);

    table = new QTableWidget(0, int(m_columns.size()), this);
    QStringList headers;
    for (const Column &column : std::as_const(m_columns))
        headers.append(column.header);
    table->setHorizontalHeaderLabels(headers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSortingEnabled(false);
    table->setWordWrap(false);  // a long text is cut short with "…" rather than squeezed into the row
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table);

    connect(add_button, &QPushButton::clicked, this, [this] { add_requested(); });
    connect(edit_button, &QPushButton::clicked, this, [this] { edit_requested(); });
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_requested(); });
    if (refresh_button)
        connect(refresh_button, &QPushButton::clicked, this, [this] { refresh_data(); });
    connect(table, &QTableWidget::cellDoubleClicked, this, [this](int, int) { edit_requested(); });
}

void ListTab::refresh_data() {
    guard(this, m_title, m_load_failure_text, [this] {
        RecordList records = load_records();
        fill_table(records);
        m_records = std::move(records);
    });
}

void ListTab::fill_table(const RecordList &records) {
    // Every text first, so that a failing cell leaves the table as it was.
    QList<QStringList> rows;
    rows.reserve(records.size());
    for (const QVariantMap &record : records) {
        QStringList cells;
        for (const Column &column : std::as_const(m_columns))
            cells.append(column.cell ? column.cell(record) : QString());
        rows.append(cells);
    }

    table->setUpdatesEnabled(false);
    table->clearContents();
    table->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        for (int column = 0; column < rows.at(row).size(); ++column) {
            auto *item = new QTableWidgetItem(rows.at(row).at(column));
            item->setToolTip(item->text());  // the whole text where the cell cuts it short
            table->setItem(row, column, item);
        }
    }
    table->setUpdatesEnabled(true);
    table->resizeColumnsToContents();
    // One long name (a full legal name, say) must not push the other columns out of sight.
    int others = 0;
    for (int column = 0; column + 1 < table->columnCount(); ++column) {
        table->setColumnWidth(column, std::min(table->columnWidth(column), MAX_COLUMN_WIDTH));
        others += table->columnWidth(column);
    }
    // Sized to its contents, the last column no longer stretches by itself: it gets the room left.
    const int last = table->columnCount() - 1;
    if (last >= 0)
        table->setColumnWidth(last, std::max(table->columnWidth(last), table->viewport()->width() - others));
}

ListTab::Column ListTab::text_column(const QString &header, const QString &key) {
    return {header, [key](const QVariantMap &record) { return record_text(record, key); }};
}

std::optional<QVariantMap> ListTab::selected_record() const {
    const int row = table->currentRow();
    if (row < 0 || row >= m_records.size())
        return std::nullopt;
    return m_records.at(row);
}

std::optional<QVariantMap> ListTab::selected_record_or_inform(const QString &no_selection_text) {
    std::optional<QVariantMap> record = selected_record();
    if (!record)
        MessageBox::information(this, m_title, no_selection_text);
    return record;
}

bool ListTab::run_card(StoringDialog &card, const std::function<void()> &store) {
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
