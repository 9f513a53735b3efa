#include "ui/tabs/employees_tab.h"

#include "errors.h"
#include "platform/csv_writer.h"
#include "services/document_file_name_builder.h"
#include "services/storage_paths.h"
#include "services/tones.h"
#include "ui/ancestor_slot.h"
#include "ui/employee_card_protocol.h"
#include "ui/item_data_id.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/tabs/employee_register_rules.h"
#include "ui/tabs/patent_workflow_tab.h"
#include "ui/ui_guard.h"
#include "ui/widgets/choice_list.h"
#include "ui/widgets/tab_heading_label.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVBoxLayout>

namespace {

using namespace employee_register;

const QString ALL = QStringLiteral("Все");
const QString ALL_DEADLINES = QStringLiteral("Все сроки");
const QString ALL_PROBLEMS = QStringLiteral("Все проблемные");

QComboBox *fixed_list(QWidget *parent, const QStringList &items) {
    auto *combo = new QComboBox(parent);
    combo->addItems(items);
    return combo;
}

// The counter palettes: frame, background, title, value.
struct CounterPalette {
    const char *frame;
    const char *background;
    const char *title;
    const char *value;
};
CounterPalette counter_palette(const QString &tone, int value) {
    if (value != 0 && tone == TONE_WARNING)
        return {"#fdba74", "#fff7ed", "#9a3412", "#c2410c"};
    if (value != 0 && tone == TONE_DANGER)
        return {"#fca5a5", "#fef2f2", "#991b1b", "#c62828"};
    return {"#cbd5e1", "#f8fafc", "#64748b", "#0f172a"};
}

QString check_filter_value(const QComboBox *combo) {
    const QString text = combo->currentText();
    return text == ALL ? QString() : text;
}

void paint(QTableWidgetItem *item, const QString &color) {
    if (!color.isEmpty())
        item->setForeground(QBrush(QColor(color)));
}

} // namespace

EmployeesTab::EmployeesTab(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    title_label = new TabHeadingLabel(TITLE, this);
    layout->addWidget(title_label);
    build_filters(layout);
    build_summary(layout);
    build_buttons(layout);
    info_label = new QLabel(this);
    info_label->setWordWrap(true);
    layout->addWidget(info_label);
    build_table(layout);
    refresh_data();
}

EmployeesTab::~EmployeesTab() = default;

void EmployeesTab::build_filters(QVBoxLayout *layout) {
    auto *group = new QGroupBox(QStringLiteral("Фильтры и режимы"), this);
    auto *grid = new QGridLayout(group);
    view_mode_combo = fixed_list(group, {REGISTER_VIEW, PROBLEM_VIEW});
    preset_filter = fixed_list(group, PRESET_ITEMS);
    problem_filter = fixed_list(group, PROBLEM_ITEMS);
    employer_filter = new QComboBox(group);
    location_filter = new QComboBox(group);
    status_filter = new QComboBox(group);
    legal_status_filter = new QComboBox(group);
    inn_verification_filter = fixed_list(group, CHECK_ITEMS);
    patent_verification_filter = fixed_list(group, CHECK_ITEMS);
    rkl_verification_filter = fixed_list(group, CHECK_ITEMS);
    deadline_filter = fixed_list(group, DEADLINE_ITEMS);
    search_edit = new QLineEdit(group);
    search_edit->setPlaceholderText(QStringLiteral("Поиск по ФИО, работодателю, точке, документу"));
    refill_choice_list(employer_filter, QStringLiteral("Все работодатели"), {}, RestoreChoice::ByData);
    refill_choice_list(location_filter, QStringLiteral("Все точки"), {}, RestoreChoice::ByData);
    refill_choice_list(status_filter, QStringLiteral("Все статусы"), {}, RestoreChoice::ByData);
    refill_choice_list(legal_status_filter, QStringLiteral("Все основания"), {}, RestoreChoice::ByData);

    const auto place = [&](int row, int column, const QString &label_text, QWidget *field) {
        auto *label = new QLabel(label_text, group);
        grid->addWidget(label, row, column);
        grid->addWidget(field, row, column + 1);
        return label;
    };
    place(0, 0, QStringLiteral("Режим"), view_mode_combo);
    register_only_labels.append(place(0, 2, QStringLiteral("Быстрый фильтр"), preset_filter));
    problem_filter_label = place(0, 4, QStringLiteral("Проблемы"), problem_filter);
    place(1, 0, QStringLiteral("Работодатель"), employer_filter);
    place(1, 2, QStringLiteral("Точка"), location_filter);
    place(1, 4, QStringLiteral("Статус"), status_filter);
    place(2, 0, QStringLiteral("Основание"), legal_status_filter);
    register_only_labels.append(place(2, 2, QStringLiteral("Проверка ИНН"), inn_verification_filter));
    register_only_labels.append(place(2, 4, QStringLiteral("Проверка патента"), patent_verification_filter));
    register_only_labels.append(place(3, 0, QStringLiteral("Проверка РКЛ"), rkl_verification_filter));
    register_only_labels.append(place(3, 2, QStringLiteral("Сроки"), deadline_filter));
    place(3, 4, QStringLiteral("Текстовый поиск"), search_edit);
    reset_filters_button = new QPushButton(QStringLiteral("Сбросить фильтры"), group);
    grid->addWidget(reset_filters_button, 4, 5);
    layout->addWidget(group);

    for (QComboBox *combo : {view_mode_combo, preset_filter, problem_filter, employer_filter, location_filter,
                             status_filter, legal_status_filter, inn_verification_filter, patent_verification_filter,
                             rkl_verification_filter, deadline_filter})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { redraw_guarded(); });
    connect(search_edit, &QLineEdit::textChanged, this, [this] { redraw_guarded(); });
    connect(reset_filters_button, &QPushButton::clicked, this, [this] {
        guard(this, TITLE, QStringLiteral("Не удалось обновить список работников."), [this] { reset_filters(); });
    });
}

void EmployeesTab::build_summary(QVBoxLayout *layout) {
    summary_group = new QGroupBox(QStringLiteral("Сводка реестра"), this);
    auto *grid = new QGridLayout(summary_group);
    grid->setContentsMargins(8, 6, 8, 8);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    for (int i = 0; i < 6; ++i) {
        auto *label = new QLabel(summary_group);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setMinimumWidth(150);
        label->setTextFormat(Qt::RichText);
        grid->addWidget(label, i / 3, i % 3);
        counter_labels.append(label);
    }
    layout->addWidget(summary_group);
}

void EmployeesTab::build_buttons(QVBoxLayout *layout) {
    const auto grid_of = [&](const QList<QPushButton **> &targets, const QStringList &texts) {
        auto *grid = new QGridLayout;
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(8);
        for (int i = 0; i < targets.size(); ++i) {
            *targets[i] = new QPushButton(texts[i], this);
            grid->addWidget(*targets[i], i / 3, i % 3);
        }
        layout->addLayout(grid);
    };
    grid_of({&add_button, &open_card_button, &edit_button, &delete_button, &refresh_button},
            {QStringLiteral("Добавить"), QStringLiteral("Открыть карточку"), QStringLiteral("Редактировать"),
             QStringLiteral("Удалить"), QStringLiteral("Обновить")});
    grid_of({&recalculate_button, &packets_button, &export_button, &archive_button, &restore_button},
            {QStringLiteral("Пересчитать сроки по выбранным"),
             QStringLiteral("Сформировать пакеты миграционного контроля"), QStringLiteral("Экспорт реестра"),
             QStringLiteral("Архивировать выбранных"), QStringLiteral("Восстановить выбранных")});
    connect(add_button, &QPushButton::clicked, this, [this] { add_employee(); });
    connect(open_card_button, &QPushButton::clicked, this, [this] { open_selected_card(); });
    connect(edit_button, &QPushButton::clicked, this, [this] { edit_employee(); });
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_employee(); });
    connect(refresh_button, &QPushButton::clicked, this,
            [this] { guard(this, TITLE, QStringLiteral("Не удалось обновить данные."), [this] { refresh_data(); }); });
    connect(recalculate_button, &QPushButton::clicked, this, [this] { recalculate_deadlines_for_selected(); });
    connect(packets_button, &QPushButton::clicked, this, [this] { generate_packets_for_selected(); });
    connect(export_button, &QPushButton::clicked, this, [this] { export_current_view(); });
    connect(archive_button, &QPushButton::clicked, this, [this] { archive_selected(); });
    connect(restore_button, &QPushButton::clicked, this, [this] { restore_selected(); });
}

void EmployeesTab::build_table(QVBoxLayout *layout) {
    table = new QTableWidget(this);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSectionsClickable(true);
    table->horizontalHeader()->setSortIndicatorShown(false);
    // Column widths from the first rows only: measuring every cell of thousands of rows
    // costs more than the whole fill.
    table->horizontalHeader()->setResizeContentsPrecision(RESIZE_PRECISION_ROWS);
    table->setSortingEnabled(false);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(table, 1);
    connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { header_clicked(column); });
    connect(table, &QTableWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { show_context_menu(pos); });
    connect(table, &QTableWidget::itemSelectionChanged, this, [this] { update_info_line(); });
    connect(table, &QTableWidget::cellDoubleClicked, this, [this](int, int) { open_selected_card(); });
}

// ---- loading and drawing ----

void EmployeesTab::refresh_data() {
    QList<RegistryRow> rows = m_registry_service.get_registry_rows();
    QList<ProblemRow> problems = m_registry_service.get_problem_rows(rows);
    const RegistryFilterOptions options = filter_options(rows);
    m_registry_rows = std::move(rows);
    m_problem_rows = std::move(problems);
    m_row_index.clear();
    m_row_index.reserve(m_registry_rows.size());
    for (qsizetype i = 0; i < m_registry_rows.size(); ++i)
        m_row_index.insert(m_registry_rows[i].id, i);
    m_problem_index.clear();
    for (qsizetype i = 0; i < m_problem_rows.size(); ++i)
        m_problem_index.insert(m_problem_rows[i].id, i);

    m_updating_filters = true;
    const auto text_items = [](const QStringList &values) {
        ChoiceItems items;
        for (const QString &value : values)
            items.append({value, value});
        return items;
    };
    refill_choice_list(employer_filter, QStringLiteral("Все работодатели"),
                       choice_items_from_options(options.employers), RestoreChoice::ByData);
    refill_choice_list(location_filter, QStringLiteral("Все точки"), choice_items_from_options(options.locations),
                       RestoreChoice::ByData);
    refill_choice_list(status_filter, QStringLiteral("Все статусы"), text_items(options.statuses),
                       RestoreChoice::ByData);
    refill_choice_list(legal_status_filter, QStringLiteral("Все основания"), text_items(options.legal_statuses),
                       RestoreChoice::ByData);
    m_updating_filters = false;
    refresh_filtered_table();
}

void EmployeesTab::reset_filters() {
    m_updating_filters = true;
    for (QComboBox *combo : {view_mode_combo, preset_filter, problem_filter, employer_filter, location_filter,
                             status_filter, legal_status_filter, inn_verification_filter, patent_verification_filter,
                             rkl_verification_filter, deadline_filter})
        combo->setCurrentIndex(0);
    search_edit->clear();
    m_updating_filters = false;
    refresh_filtered_table();
}

bool EmployeesTab::is_problem_view() const { return view_mode_combo->currentText() == PROBLEM_VIEW; }

RegistryFilters EmployeesTab::current_filters(bool problem_view) const {
    RegistryFilters filters;
    filters.employer_id = current_combo_id(employer_filter).value_or(0);
    filters.location_id = current_combo_id(location_filter).value_or(0);
    filters.status = status_filter->currentData().toString().trimmed();
    filters.legal_status = legal_status_filter->currentData().toString().trimmed();
    filters.search_text = search_edit->text().trimmed();
    if (problem_view) {
        filters.problem_filter = problem_filter->currentText();
        return filters;
    }
    filters.inn_verification = check_filter_value(inn_verification_filter);
    filters.patent_verification = check_filter_value(patent_verification_filter);
    filters.rkl_verification = check_filter_value(rkl_verification_filter);
    const QString deadline = deadline_filter->currentText();
    filters.deadline_state = deadline == ALL_DEADLINES ? QString() : deadline;
    return filters;
}

void EmployeesTab::update_view_state(bool problem_view) {
    problem_filter_label->setVisible(problem_view);
    problem_filter->setVisible(problem_view);
    summary_group->setVisible(!problem_view);
    export_button->setText(problem_view ? QStringLiteral("Экспорт списка проблемных")
                                        : QStringLiteral("Экспорт реестра"));
    for (QWidget *widget : {static_cast<QWidget *>(preset_filter), static_cast<QWidget *>(inn_verification_filter),
                            static_cast<QWidget *>(patent_verification_filter),
                            static_cast<QWidget *>(rkl_verification_filter), static_cast<QWidget *>(deadline_filter)})
        widget->setEnabled(!problem_view);
    for (QLabel *label : register_only_labels)
        label->setEnabled(!problem_view);
}

void EmployeesTab::refresh_filtered_table() {
    if (m_updating_filters)
        return;
    const bool problem_view = is_problem_view();
    update_view_state(problem_view);
    ++m_draw_count;
    if (problem_view)
        draw_problems();
    else
        draw_register();
}

void EmployeesTab::redraw_guarded() {
    guard(this, TITLE, QStringLiteral("Не удалось обновить список работников."), [this] { refresh_filtered_table(); });
}

void EmployeesTab::begin_fill(const QStringList &headers, int rows) {
    const QSignalBlocker blocker(table);
    table->setUpdatesEnabled(false);
    table->setSortingEnabled(false);
    table->clearContents();
    table->setColumnCount(int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->setRowCount(rows);
}

void EmployeesTab::end_fill(const SortChoice &sort) {
    QHeaderView *header = table->horizontalHeader();
    if (sort.column >= 0 && sort.column < table->columnCount()) {
        const QSignalBlocker blocker(table);
        table->sortItems(sort.column, sort.order);
        header->setSortIndicatorShown(true);
        header->setSortIndicator(sort.column, sort.order);
    } else {
        header->setSortIndicatorShown(false);
    }
    table->resizeColumnsToContents();
    table->setUpdatesEnabled(true);
    update_info_line();
}

void EmployeesTab::header_clicked(int column) {
    SortChoice &sort = is_problem_view() ? m_problem_sort : m_register_sort;
    if (sort.column == column)
        sort.order = sort.order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else
        sort = {column, Qt::AscendingOrder};
    const QSignalBlocker blocker(table);
    table->sortItems(sort.column, sort.order);
    table->horizontalHeader()->setSortIndicatorShown(true);
    table->horizontalHeader()->setSortIndicator(sort.column, sort.order);
}

void EmployeesTab::draw_register() {
    m_drawn_problem_view = false;
    QList<RegistryRow> filtered = m_registry_service.apply_filters(m_registry_rows, current_filters(false));
    update_counters(filtered);
    const QString preset = preset_filter->currentText();
    QList<RegistryRow> shown;
    shown.reserve(filtered.size());
    for (RegistryRow &row : filtered) {
        if (matches_preset(row, preset))
            shown.append(std::move(row));
    }
    m_shown_rows = sorted_by(std::move(shown), &importance_key);
    m_shown_problems.clear();

    begin_fill(REGISTER_HEADERS, int(m_shown_rows.size()));
    const QSignalBlocker blocker(table);
    for (int r = 0; r < m_shown_rows.size(); ++r) {
        const RegistryRow &row = m_shown_rows[r];
        const QString last_check = last_check_text(row);
        struct Cell {
            QString text;
            QString tip;
            QString tone;
        };
        const Cell cells[] = {
            {row.full_name, overview_tip(row), row.registry_attention_tone},
            {row.employer_name, {}, {}},
            {row.location_name, {}, {}},
            {row.employee_status, {}, {}},
            {row.legal_status, {}, {}},
            {row.document_state, {}, {}},
            {row.inn_registry_label, row.inn_registry_tooltip, row.inn_registry_tone},
            {row.rkl_registry_label, row.rkl_registry_tooltip, row.rkl_registry_tone},
            {row.patent_registry_label, row.patent_registry_tooltip, row.patent_registry_tone},
            {row.evidence_registry_label, row.evidence_registry_tooltip, row.evidence_registry_tone},
            {last_check, row.last_verification_tooltip, row.registry_attention_tone},
            {row.patent_expiration_label, patent_term_tip(row), row.patent_expiration_tone},
            {row.deadline_indicator, row.deadline_indicator, row.deadline_tone},
            {row.attachments_indicator, row.attachments_indicator, row.attachments_tone},
            {row.latest_activity, {}, {}},
        };
        for (int c = 0; c < 15; ++c) {
            auto *item = new QTableWidgetItem(cells[c].text);
            if (!cells[c].tip.isEmpty())
                item->setToolTip(cells[c].tip);
            if (c >= 6 && c <= 13)
                item->setTextAlignment(Qt::AlignCenter);
            paint(item, register_cell_color(cells[c].text, cells[c].tone));
            if (c == 0)
                item->setData(Qt::UserRole, row.id);
            table->setItem(r, c, item);
        }
    }
    end_fill(m_register_sort);
}

void EmployeesTab::draw_problems() {
    m_drawn_problem_view = true;
    m_shown_problems =
        sorted_by(m_registry_service.apply_problem_filters(m_problem_rows, current_filters(true)), &urgency_key);
    m_shown_rows.clear();

    begin_fill(PROBLEM_HEADERS, int(m_shown_problems.size()));
    const QSignalBlocker blocker(table);
    for (int r = 0; r < m_shown_problems.size(); ++r) {
        const ProblemRow &row = m_shown_problems[r];
        const ProblemCells cells = problem_cells(row);
        QStringList name_tip;
        if (!cells.reason_tip.isEmpty())
            name_tip.append(cells.reason_tip);
        if (!cells.context_tip.isEmpty())
            name_tip.append(cells.context_tip);
        struct Cell {
            QString text;
            QString tip;
            QString tone;
        };
        const Cell cols[] = {
            {row.full_name, name_tip.join(QLatin1Char('\n')), cells.display_tone},
            {cells.owner_text, cells.owner_tip, {}},
            {cells.type_label, cells.reason_tip, cells.display_tone},
            {cells.reason_text, cells.reason_tip, cells.display_tone},
            {cells.urgency_label, cells.urgency_tip, cells.display_tone},
            {cells.context_text, cells.context_tip, cells.context_tone},
            {row.latest_activity, {}, {}},
        };
        for (int c = 0; c < 7; ++c) {
            auto *item = new QTableWidgetItem(cols[c].text);
            if (!cols[c].tip.isEmpty())
                item->setToolTip(cols[c].tip);
            if (c == 2 || c == 4 || c == 5)
                item->setTextAlignment(Qt::AlignCenter);
            paint(item, tone_color(cols[c].tone));
            if (c == 0)
                item->setData(Qt::UserRole, row.id);
            table->setItem(r, c, item);
        }
    }
    end_fill(m_problem_sort);
}

void EmployeesTab::update_counters(const QList<RegistryRow> &rows) {
    const QList<Counter> values = counters(rows);
    for (int i = 0; i < values.size() && i < counter_labels.size(); ++i) {
        const Counter &counter = values[i];
        const CounterPalette palette = counter_palette(counter.tone, counter.value);
        QLabel *label = counter_labels[i];
        label->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 8px; background: %2;"
                                            " padding: 10px; }")
                                 .arg(QLatin1String(palette.frame), QLatin1String(palette.background)));
        label->setText(QStringLiteral("<div style=\"font-size: 11px; color: %1;\">%2</div>"
                                      "<div style=\"font-size: 22px; font-weight: 700; color: %3;\">%4</div>")
                           .arg(QLatin1String(palette.title), counter.title.toHtmlEscaped(),
                                QLatin1String(palette.value), QString::number(counter.value)));
        label->setProperty("counter_title", counter.title);
        label->setProperty("counter_value", counter.value);
        label->setProperty("counter_palette", QLatin1String(palette.frame));
    }
}

void EmployeesTab::update_info_line() {
    const int selected = int(selected_employee_ids().size());
    const int total = int(m_registry_rows.size());
    if (m_drawn_problem_view)
        info_label->setText(QStringLiteral("Проблемных сотрудников: %1 из %2. Выбрано: %3. Сверху показаны самые "
                                           "рискованные случаи. Двойной клик открывает карточку, ПКМ по строке — "
                                           "быстрые действия.")
                                .arg(m_shown_problems.size())
                                .arg(total)
                                .arg(selected));
    else
        info_label->setText(QStringLiteral("Показано сотрудников: %1 из %2. Выбрано: %3. По умолчанию сотрудники "
                                           "отсортированы по важности. Двойной клик открывает карточку, ПКМ по "
                                           "строке — быстрые действия.")
                                .arg(m_shown_rows.size())
                                .arg(total)
                                .arg(selected));
}

// ---- selection ----

QList<qint64> EmployeesTab::selected_employee_ids() const {
    QList<qint64> ids;
    QSet<qint64> seen;
    if (!table->selectionModel())
        return ids;
    for (const QModelIndex &index : table->selectionModel()->selectedRows(0)) {
        const std::optional<qint64> id = table_row_id(table, index.row());
        if (id && !seen.contains(*id)) {
            seen.insert(*id);
            ids.append(*id);
        }
    }
    return ids;
}

QList<RegistryRow> EmployeesTab::selected_records() const {
    QList<RegistryRow> records;
    const bool problems = m_drawn_problem_view;
    for (const qint64 id : selected_employee_ids()) {
        if (problems) {
            if (const auto it = m_problem_index.constFind(id); it != m_problem_index.constEnd())
                records.append(m_problem_rows[*it]);
        } else if (const auto it = m_row_index.constFind(id); it != m_row_index.constEnd()) {
            records.append(m_registry_rows[*it]);
        }
    }
    return records;
}

QList<ProblemRow> EmployeesTab::selected_problem_records() const {
    QList<ProblemRow> records;
    for (const qint64 id : selected_employee_ids()) {
        if (const auto it = m_problem_index.constFind(id); it != m_problem_index.constEnd())
            records.append(m_problem_rows[*it]);
    }
    return records;
}

std::optional<RegistryRow> EmployeesTab::single_selected_record() const {
    const QList<RegistryRow> records = selected_records();
    if (records.size() != 1)
        return std::nullopt;
    return records.first();
}

// ---- actions ----

void EmployeesTab::add_employee() {
    run_employee_card(this, {std::nullopt, QString(), TITLE, PERSIST_WARNING, [this] { refresh_data(); }});
}

void EmployeesTab::open_selected(const QString &missing_text) {
    const std::optional<RegistryRow> record = single_selected_record();
    if (!record) {
        MessageBox::information(this, TITLE, missing_text);
        return;
    }
    open_card(record->id);
}

void EmployeesTab::open_selected_card() { open_selected(QStringLiteral("Выберите одного работника для открытия карточки.")); }

void EmployeesTab::edit_employee() { open_selected(QStringLiteral("Выберите одного работника для открытия карточки.")); }

void EmployeesTab::open_card(qint64 employee_id, const QString &initial_action) {
    std::optional<Record> employee;
    if (!guard(this, TITLE, QStringLiteral("Не удалось открыть карточку работника."),
               [&] { employee = m_employee_repository.get_by_id(employee_id); }))
        return;
    if (!employee) {
        // The row is gone (deleted elsewhere): a card on the old copy would save nothing.
        MessageBox::warning(this, TITLE, QStringLiteral("Карточка работника не найдена."));
        guard(this, TITLE, QStringLiteral("Не удалось обновить данные."), [this] { refresh_data(); });
        return;
    }
    run_employee_card(this, {*employee, initial_action, TITLE, PERSIST_WARNING, [this] {
                                 if (!invoke_ancestor_slot(this, "refresh_employee_related_views"))
                                     refresh_data();
                             }});
}

void EmployeesTab::delete_employee() {
    const std::optional<RegistryRow> record = single_selected_record();
    if (!record) {
        MessageBox::information(this, TITLE, QStringLiteral("Выберите одного работника для удаления."));
        return;
    }
    const qint64 id = record->id;
    if (!MessageBox::question(this, QStringLiteral("Удаление работника"),
                              QStringLiteral("Удалить запись «%1»?").arg(record->full_name)))
        return;
    guard(this, TITLE, QStringLiteral("Не удалось удалить работника."), [&] {
        try {
            m_employee_repository.delete_record(id);
        } catch (const DatabaseIntegrityError &) {
            MessageBox::warning(this, QStringLiteral("Удаление невозможно"),
                                QStringLiteral("Не удалось удалить работника из-за связанных записей."));
            return;
        }
        refresh_data();
    });
}

void EmployeesTab::recalculate_deadlines_for_selected() {
    const QList<RegistryRow> records = selected_records();
    if (records.isEmpty()) {
        MessageBox::information(this, TITLE, QStringLiteral("Выберите хотя бы одного работника."));
        return;
    }
    QList<qint64> ids;
    for (const RegistryRow &record : records)
        ids.append(record.id);
    int employees = 0;
    int rows = 0;
    const bool done = guard(this, TITLE, QStringLiteral("Не удалось пересчитать сроки."), [&] {
        for (const qint64 id : ids) {
            rows += m_deadline_service.regenerate_for_employee(id);
            ++employees;
        }
    });
    if (done)
        MessageBox::information(this, QStringLiteral("Контроль сроков"),
                                QStringLiteral("Пересчитано сотрудников: %1.\nОбновлено записей сроков: %2.")
                                    .arg(employees)
                                    .arg(rows));
    guard(this, TITLE, QStringLiteral("Не удалось обновить данные."), [this] { refresh_data(); });
}

void EmployeesTab::generate_packets_for_selected() {
    const QList<RegistryRow> records = selected_records();
    if (records.isEmpty()) {
        MessageBox::information(
            this, TITLE, QStringLiteral("Выберите хотя бы одного работника для формирования пакетов миграционного контроля."));
        return;
    }
    if (!MessageBox::question(this, QStringLiteral("Пакеты миграционного контроля"),
                              QStringLiteral("Сформировать пакеты миграционного контроля для %1 сотрудников?")
                                  .arg(records.size())))
        return;
    int successes = 0;
    QStringList warned;
    QStringList skipped;
    for (const RegistryRow &record : records) {
        const QString trimmed = record.full_name.trimmed();
        const QString name = trimmed.isEmpty() ? QString::number(record.id) : trimmed;
        try {
            const MigrationPacketResult result = m_packet_launcher.generate_with_history(record.id);
            QString first_warning;
            for (const QString &warning : result.warnings) {
                if (!warning.trimmed().isEmpty()) {
                    first_warning = warning.trimmed();
                    break;
                }
            }
            if (first_warning.isEmpty())
                ++successes;
            else
                warned.append(name + QStringLiteral(": ") + first_warning);
        } catch (...) {
            skipped.append(name + QStringLiteral(": ") + current_error_text());
        }
    }
    QStringList lines = {QStringLiteral("Пакетная генерация завершена."), QStringLiteral("Успешно: %1").arg(successes),
                         QStringLiteral("С предупреждениями: %1").arg(warned.size()),
                         QStringLiteral("Пропущено: %1").arg(skipped.size())};
    if (!warned.isEmpty() || !skipped.isEmpty()) {
        lines << QString() << QStringLiteral("Подробности:");
        lines << warned.mid(0, 5) << skipped.mid(0, 5);
    }
    const QString text = lines.join(QLatin1Char('\n'));
    if (warned.isEmpty() && skipped.isEmpty())
        MessageBox::information(this, TITLE, text);
    else
        MessageBox::warning(this, TITLE, text);
}

void EmployeesTab::archive_selected() { set_status_of_selected(QStringLiteral("Архив"), QStringLiteral("Архивировать")); }

void EmployeesTab::restore_selected() { set_status_of_selected(QStringLiteral("Активный"), QStringLiteral("Восстановить")); }

void EmployeesTab::set_status_of_selected(const QString &status, const QString &verb) {
    const QList<qint64> ids = selected_employee_ids();
    if (ids.isEmpty()) {
        MessageBox::information(this, TITLE, QStringLiteral("Выберите хотя бы одного работника."));
        return;
    }
    if (!MessageBox::question(this, QStringLiteral("%1 сотрудников").arg(verb),
                              QStringLiteral("%1 %2 выбранных сотрудников?").arg(verb).arg(ids.size())))
        return;
    QVariantList values;
    for (const qint64 id : ids)
        values.append(id);
    guard(this, TITLE, QStringLiteral("Не удалось изменить статус сотрудников."), [&] {
        const int changed = m_employee_repository.update_status_bulk(values, status);
        MessageBox::information(this, TITLE,
                                QStringLiteral("Обновлено сотрудников: %1. Новый статус: %2.").arg(changed).arg(status));
        refresh_data();
    });
}

QString EmployeesTab::export_subject(const QStringList &employer_names) const {
    if (employer_filter->currentIndex() > 0)
        return employer_filter->currentText();
    QSet<QString> names;
    for (const QString &name : employer_names) {
        if (!name.isEmpty())
            names.insert(name);
    }
    return names.size() == 1 ? *names.begin() : QString();
}

QString EmployeesTab::export_path(const QString &file_name) const {
    const QString folder = get_exports_root();
    if (!QDir().mkpath(folder))
        throw DataStorageError(QStringLiteral("Не удалось создать папку экспорта:\n") + QDir::toNativeSeparators(folder));
    return make_unique_path(QDir(folder).filePath(file_name));
}

void EmployeesTab::export_current_view() {
    guard(this, TITLE, QStringLiteral("Не удалось сохранить файл экспорта."), [this] {
        QList<QStringList> records;
        QStringList employer_names;
        QString path;
        if (m_drawn_problem_view) {
            QList<ProblemRow> rows = selected_problem_records();
            if (rows.isEmpty())
                rows = m_shown_problems;
            if (rows.isEmpty()) {
                MessageBox::information(this, QStringLiteral("Экспорт"),
                                        QStringLiteral("Нет проблемных сотрудников для экспорта."));
                return;
            }
            for (const ProblemRow &row : rows) {
                employer_names.append(row.employer_name);
                records.append({row.full_name, row.employer_name, row.location_name, row.problem_summary,
                                row.deadline_indicator, row.verification_indicator, row.latest_activity});
            }
            const QString list_text = problem_filter->currentText();
            const QString title = list_text == ALL_PROBLEMS ? PROBLEM_VIEW : list_text;
            path = export_path(build_problem_export_file_name(title, export_subject(employer_names)));
            write_csv_file(path,
                           {QStringLiteral("ФИО"), QStringLiteral("Работодатель"), QStringLiteral("Точка"),
                            QStringLiteral("Проблемы"), QStringLiteral("Сроки"), QStringLiteral("Проверки"),
                            QStringLiteral("Последняя активность")},
                           records);
            MessageBox::information(this, QStringLiteral("Экспорт"),
                                    QStringLiteral("Список проблемных сотрудников сохранен:\n") +
                                        QDir::toNativeSeparators(path));
            return;
        }
        QList<RegistryRow> rows = selected_records();
        if (rows.isEmpty())
            rows = m_shown_rows;
        if (rows.isEmpty()) {
            MessageBox::information(this, QStringLiteral("Экспорт"), QStringLiteral("Нет данных для экспорта."));
            return;
        }
        for (const RegistryRow &row : rows) {
            employer_names.append(row.employer_name);
            records.append({row.full_name, row.employer_name, row.location_name, row.employee_status,
                            row.legal_status, row.document_state, row.deadline_indicator, row.verification_indicator,
                            row.attachments_indicator, row.latest_activity});
        }
        path = export_path(build_registry_export_file_name(export_subject(employer_names)));
        write_csv_file(path,
                       {QStringLiteral("ФИО"), QStringLiteral("Работодатель"), QStringLiteral("Точка"),
                        QStringLiteral("Статус работника"), QStringLiteral("Основание пребывания/работы"),
                        QStringLiteral("Патент / РВП / ВНЖ"), QStringLiteral("Сроки"), QStringLiteral("Проверки"),
                        QStringLiteral("Вложения / фото"), QStringLiteral("Последняя активность")},
                       records);
        MessageBox::information(this, QStringLiteral("Экспорт"),
                                QStringLiteral("Реестр сотрудников сохранен:\n") + QDir::toNativeSeparators(path));
    });
}

// ---- context menu ----

void EmployeesTab::show_context_menu(const QPoint &pos) {
    const int row = table->rowAt(pos.y());
    if (row < 0)
        return;
    table->clearSelection();
    table->selectRow(row);
    const std::optional<qint64> id = table_row_id(table, row);
    if (!id)
        return;
    std::unique_ptr<QMenu> menu = build_context_menu(*id);
    if (menu)
        menu->exec(table->viewport()->mapToGlobal(pos));
}

std::unique_ptr<QMenu> EmployeesTab::build_context_menu(qint64 employee_id) {
    std::optional<RegistryRow> found;
    if (m_drawn_problem_view) {
        if (const auto it = m_problem_index.constFind(employee_id); it != m_problem_index.constEnd())
            found = m_problem_rows[*it];
    } else if (const auto it = m_row_index.constFind(employee_id); it != m_row_index.constEnd()) {
        found = m_registry_rows[*it];
    }
    if (!found)
        return nullptr;
    // Copies only: the rows are replaced by any refresh while an action runs.
    const qint64 id = found->id;
    const bool patent_required = found->requires_patent_verification;
    auto menu = std::make_unique<QMenu>(this);
    const auto card_action = [this, id](const QString &initial_action) {
        return [this, id, initial_action] { open_card(id, initial_action); };
    };
    connect(menu->addAction(QStringLiteral("Открыть карточку работника")), &QAction::triggered, this,
            card_action(QString()));
    connect(menu->addAction(QStringLiteral("Сформировать пакет миграционного контроля")), &QAction::triggered, this,
            [this, id] { m_packet_launcher.launch(this, id, TITLE); });
    connect(menu->addAction(QStringLiteral("Сформировать сводку миграционного контроля")), &QAction::triggered, this,
            [this, id] { m_summary_launcher.launch(this, id, TITLE); });
    QAction *patent_check = menu->addAction(QStringLiteral("Открыть проверку патента"));
    patent_check->setEnabled(patent_required);
    connect(patent_check, &QAction::triggered, this, card_action(QStringLiteral("patent_check")));
    connect(menu->addAction(QStringLiteral("Открыть проверку РКЛ")), &QAction::triggered, this,
            card_action(QStringLiteral("rkl_check")));
    if (found->patent_verification_has_evidence)
        connect(menu->addAction(QStringLiteral("Открыть доказательство патента")), &QAction::triggered, this,
                [this, id] { open_evidence(id, QStringLiteral("patent_number")); });
    if (found->rkl_verification_has_evidence)
        connect(menu->addAction(QStringLiteral("Открыть доказательство РКЛ")), &QAction::triggered, this,
                [this, id] { open_evidence(id, QStringLiteral("rkl_check")); });
    QMenu *evidence = menu->addMenu(QStringLiteral("Приложить доказательство"));
    QAction *by_patent = evidence->addAction(QStringLiteral("По патенту"));
    by_patent->setEnabled(patent_required);
    connect(by_patent, &QAction::triggered, this, card_action(QStringLiteral("patent_evidence")));
    connect(evidence->addAction(QStringLiteral("По РКЛ")), &QAction::triggered, this,
            card_action(QStringLiteral("rkl_evidence")));
    menu->addSeparator();
    QAction *jump = menu->addAction(QStringLiteral("Открыть Патентный контур"));
    const auto *window = qobject_cast<MainWindow *>(this->window());
    jump->setEnabled(window && window->tab_widget && window->patent_workflow_tab);
    connect(jump, &QAction::triggered, this, [this, id] { open_patent_workflow(id); });
    return menu;
}

void EmployeesTab::open_evidence(qint64 employee_id, const QString &field_name) {
    guard(this, TITLE, QStringLiteral("Не удалось открыть доказательство."), [&] {
        const EvidenceResolution result = m_attachment_service.open_verification_evidence(employee_id, field_name);
        if (result.status == QStringLiteral("opened"))
            return;
        const QString text = result.message.isEmpty() ? QStringLiteral("Не удалось открыть доказательство.") : result.message;
        if (result.message_level == QStringLiteral("info"))
            MessageBox::information(this, TITLE, text);
        else
            MessageBox::warning(this, TITLE, text);
    });
}

void EmployeesTab::open_patent_workflow(qint64 employee_id) {
    auto *window = qobject_cast<MainWindow *>(this->window());
    if (!window || !window->tab_widget || !window->patent_workflow_tab)
        return;
    PatentWorkflowTab *patent_tab = window->patent_workflow_tab;
    guard(this, TITLE, QStringLiteral("Не удалось открыть Патентный контур."), [&] {
        window->tab_widget->setCurrentWidget(patent_tab);
        patent_tab->refresh_data();
        if (!patent_tab->employee_filter)
            return;
        const int index = find_choice_by_data(patent_tab->employee_filter, QVariant::fromValue(employee_id));
        if (index >= 0)
            patent_tab->employee_filter->setCurrentIndex(index); // signals on: the tab reacts as to a user's choice
    });
}
