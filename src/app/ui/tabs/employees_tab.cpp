/*
 * Shows the register of employees, or those with problems, in one table under filters, counters
 * and action buttons. refresh_data loads the rows and indexes them by id; a changed filter redraws
 * from these rows through refresh_filtered_table, which calls draw_register or draw_problems. They
 * work out positions into the rows and hand show_lines a function that answers for single cells.
 * Each view has its own model, and m_drawn_problem_view with the matching lines object records
 * what is on screen. The problem rows are derived from the registry rows when first needed, so
 * they must be dropped whenever those are replaced.
 */
#include "ui/tabs/employees_tab.h"

#include "errors.h"
#include "platform/csv_writer.h"
#include "services/document_file_name_builder.h"
#include "services/storage_paths.h"
#include "services/tones.h"
#include "ui/navigator.h"
#include "ui/employee_card_protocol.h"
#include "ui/item_data_id.h"
#include "ui/message_box.h"
#include "ui/tabs/employee_register_rules.h"
#include "ui/ui_guard.h"
#include "ui/widgets/choice_list.h"
#include "ui/widgets/column_limits.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/row_table_model.h"
#include "ui/widgets/tab_heading_label.h"
#include "ui/widgets/text_size_delegate.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

using namespace employee_register;

// These three texts stand for "no filter" and are compared with what a list shows. An item spelled
// differently would be passed on as a real filter value.
const QString ALL = QStringLiteral("Все");
const QString ALL_DEADLINES = QStringLiteral("Все сроки");
const QString ALL_PROBLEMS = QStringLiteral("Все проблемные");

// The lists filled from the data are this many characters wide, whatever names they hold.
constexpr int DATA_LIST_CHARACTERS = 18;
// The summary's title and counters share one height, so that they line up.
constexpr int COUNTER_HEIGHT = 26;
// The narrowing bar cuts a long name short to keep within this width.
constexpr int NARROWING_TEXT_WIDTH = 480;

// The counter palettes: frame, background, title, value.
struct CounterPalette {
    // The pointers refer to string literals, so a palette can be returned and copied freely.
    const char *frame;
    const char *background;
    const char *title;
    const char *value;
};
// The value is tested along with the tone: a warning counter at 0 is drawn in the neutral palette,
// and at 3 in the warning one. The total has an empty tone and stays neutral at any value.
CounterPalette counter_palette(const QString &tone, int value) {
    if (value != 0 && tone == TONE_WARNING)
        return {"#fdba74", "#fff7ed", "#9a3412", "#c2410c"};
    if (value != 0 && tone == TONE_DANGER)
        return {"#fca5a5", "#fef2f2", "#991b1b", "#c62828"};
    return {"#cbd5e1", "#f8fafc", "#64748b", "#0f172a"};
}

// Turns the list's "Все" into the empty string, which keeps_every_row and the filter record read
// as no filter.
QString check_filter_value(const QComboBox *combo) {
    const QString text = combo->currentText();
    return text == ALL ? QString() : text;
}

// An invalid variant tells the view that the cell has no tip.
QVariant tip_value(const QString &tip) { return tip.isEmpty() ? QVariant() : QVariant(tip); }

// An invalid variant leaves the text in the view's default colour, so columns without a tone need
// no colour of their own.
QVariant color_value(const QString &color) { return color.isEmpty() ? QVariant() : QVariant(QBrush(QColor(color))); }

// A text of a register row: one of its fields, or one worked out from the row.
struct RowText {
    // The constructors set at most one of the two pointers, and of() gives an empty text when
    // neither is set. That is what a {} in the column table below means: no tip, or no tone.
    const QString RegistryRow::*field = nullptr;
    QString (*make)(const RegistryRow &) = nullptr;

    RowText() = default;
    // This constructor and the next are left implicit on purpose of use: the column table can then
    // list a field or a function directly, without naming RowText.
    RowText(const QString RegistryRow::*of_field) : field(of_field) {}
    RowText(QString (*made_by)(const RegistryRow &)) : make(made_by) {}
    QString of(const RegistryRow &row) const { return field ? row.*field : (make ? make(row) : QString()); }
};

// The register's columns: a cell's text, tip and tone.
struct RegisterColumn {
    RowText text;
    RowText tip;
    RowText tone;
};
// A column's place in this table is its number in the view, so the entries must follow the order
// of REGISTER_HEADERS. register_cell also relies on the numbers: column 0 carries the id, and
// columns 6 to 13, from the INN check to the attachments, are centred. A column inserted in
// between means changing that range too.
const RegisterColumn REGISTER_COLUMNS[] = {
    {&RegistryRow::full_name, overview_tip, &RegistryRow::registry_attention_tone},
    {&RegistryRow::employer_name, {}, {}},
    {&RegistryRow::location_name, {}, {}},
    {&RegistryRow::employee_status, {}, {}},
    {&RegistryRow::legal_status, {}, {}},
    {&RegistryRow::document_state, {}, {}},
    {&RegistryRow::inn_registry_label, &RegistryRow::inn_registry_tooltip, &RegistryRow::inn_registry_tone},
    {&RegistryRow::rkl_registry_label, &RegistryRow::rkl_registry_tooltip, &RegistryRow::rkl_registry_tone},
    {&RegistryRow::patent_registry_label, &RegistryRow::patent_registry_tooltip, &RegistryRow::patent_registry_tone},
    {&RegistryRow::evidence_registry_label, &RegistryRow::evidence_registry_tooltip,
     &RegistryRow::evidence_registry_tone},
    {last_check_text, &RegistryRow::last_verification_tooltip, &RegistryRow::registry_attention_tone},
    {&RegistryRow::patent_expiration_label, patent_term_tip, &RegistryRow::patent_expiration_tone},
    {&RegistryRow::deadline_indicator, &RegistryRow::deadline_indicator, &RegistryRow::deadline_tone},
    {&RegistryRow::attachments_indicator, &RegistryRow::attachments_indicator, &RegistryRow::attachments_tone},
    {&RegistryRow::latest_activity, {}, {}},
};
constexpr int REGISTER_COLUMN_COUNT = int(std::size(REGISTER_COLUMNS));

// The register cells are worked out when the table asks for them (a screenful and the rows
// the column widths are measured on), never for every row of a fill. No sort keys: a header
// click orders the display texts in the user's collation, as an item table did.
QVariant register_cell(const RegistryRow &row, int column, int role) {
    if (column < 0 || column >= REGISTER_COLUMN_COUNT)
        return {};
    const RegisterColumn &cell = REGISTER_COLUMNS[column];
    switch (role) {
    case Qt::DisplayRole:
        return cell.text.of(row);
    case Qt::ToolTipRole:
        return tip_value(cell.tip.of(row));
    case Qt::ForegroundRole:
        // The text is worked out again here because it can overrule the tone: "не требуется" is
        // grey even in a column whose tone is danger.
        return color_value(register_cell_color(cell.text.of(row), cell.tone.of(row)));
    case Qt::TextAlignmentRole:
        return column >= 6 && column <= 13 ? QVariant(int(Qt::AlignCenter)) : QVariant();
    case Qt::UserRole:
        // Only the first cell of a line carries the employee's id. ProblemLines::cell keeps to the
        // same rule, so the id is found in the same place in both views.
        return column == 0 ? QVariant(row.id) : QVariant();
    default:
        return {};
    }
}

// The cells of one line of the problem view, with the name's tip: the reason tip, then the
// context tip.
struct ProblemLineCells {
    ProblemCells cells;
    QString name_tip;

    // problem_cells runs once here and then serves all columns and roles of the line. The tip is
    // joined from its results, with no blank line when either part is empty.
    explicit ProblemLineCells(const ProblemRow &row) : cells(problem_cells(row)) {
        QStringList lines;
        if (!cells.reason_tip.isEmpty())
            lines.append(cells.reason_tip);
        if (!cells.context_tip.isEmpty())
            lines.append(cells.context_tip);
        name_tip = lines.join(QLatin1Char('\n'));
    }
};

QString problem_text(const ProblemRow &row, const ProblemLineCells &line, int column) {
    switch (column) {
    case 0: return row.full_name;
    case 1: return line.cells.owner_text;
    case 2: return line.cells.type_label;
    case 3: return line.cells.reason_text;
    case 4: return line.cells.urgency_label;
    case 5: return line.cells.context_text;
    case 6: return row.latest_activity;
    default: return {};
    }
}

// The type and the reason share one tip, since both are explained by the full list of problems.
QString problem_tip(const ProblemLineCells &line, int column) {
    switch (column) {
    case 0: return line.name_tip;
    case 1: return line.cells.owner_tip;
    case 2:
    case 3: return line.cells.reason_tip;
    case 4: return line.cells.urgency_tip;
    case 5: return line.cells.context_tip;
    default: return {};
    }
}

// The owner and the last activity have no tone. Only the context column uses context_tone, and the
// others show how serious the row is as a whole.
QString problem_tone(const ProblemLineCells &line, int column) {
    switch (column) {
    case 0:
    case 2:
    case 3:
    case 4: return line.cells.display_tone;
    case 5: return line.cells.context_tone;
    default: return {};
    }
}

// The filter record drops nothing: every key empty (or 0) and the problem list on its first
// item. The service would then copy every row only to keep it.
bool keeps_every_row(const RegistryFilters &filters) {
    // A key added to the record has to be looked at here too.
    struct KeysLookedAt {
        // Mirrors the record's make-up, two ids and nine texts, only for its size. A tenth text in
        // RegistryFilters changes the size and stops the build, as a reminder to extend the test
        // below. When that happens, change both this struct and the return expression.
        qint64 ids[2];
        QString texts[9];
    };
    static_assert(sizeof(RegistryFilters) == sizeof(KeysLookedAt));
    // Ids of 0 or less mean no choice. The problem list's first item counts as empty because
    // current_filters passes that list's text on as it stands, without turning it into "".
    return filters.employer_id <= 0 && filters.location_id <= 0 && filters.status.isEmpty() &&
           filters.legal_status.isEmpty() && filters.inn_verification.isEmpty() &&
           filters.patent_verification.isEmpty() && filters.rkl_verification.isEmpty() &&
           filters.deadline_state.isEmpty() && filters.preset.isEmpty() && filters.search_text.isEmpty() &&
           (filters.problem_filter.isEmpty() || filters.problem_filter == ALL_PROBLEMS);
}

// Where each row stands in its list, by id.
template <typename Row>
QHash<qint64, qsizetype> positions_by_id(const QList<Row> &rows) {
    // The positions hold only for the list they were made from, so the index has to be replaced
    // together with it. If an id occurred twice, the later position would win.
    QHash<qint64, qsizetype> index;
    index.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        index.insert(rows.at(i).id, i);
    return index;
}

// Positions of the rows a filter record keeps: all of them when it drops nothing, else those
// of the rows `apply` passes (as copies), found by id.
template <typename Row, typename Apply>
QList<qsizetype> kept_positions(const QList<Row> &rows, const QHash<qint64, qsizetype> &index,
                                const RegistryFilters &filters, Apply apply) {
    // Skips the service altogether, along with the copy of the rows it would return.
    if (keeps_every_row(filters))
        return all_positions(rows.size());
    const QList<Row> passed = apply(rows, filters);
    QList<qsizetype> kept;
    kept.reserve(passed.size());
    // The order of the passed rows is kept. An id the index does not know would give position 0,
    // that is the first row, so apply may only return rows taken from the same list.
    for (const Row &row : passed)
        kept.append(index.value(row.id));
    return kept;
}

} // namespace

// The lines a view shows: positions into the rows it was drawn from, in the order built.
// The rows are shared with the tab's lists, never copied one by one.
struct EmployeesTab::RegisterLines {
    // Holds its own share of the list. When refresh_data replaces m_registry_rows, the lines on
    // screen still point into the rows they were drawn from.
    QList<RegistryRow> rows;
    QList<qsizetype> order;

    const RegistryRow &at(int line) const { return rows.at(order.at(line)); }
};

struct EmployeesTab::ProblemLines {
    QList<ProblemRow> rows;
    QList<qsizetype> order;
    // Has to be as long as order before any cell is asked for; draw_problems sees to that. It is
    // mutable because the model reads cells through const methods.
    mutable std::vector<std::unique_ptr<const ProblemLineCells>> cells; // made on first look

    const ProblemRow &at(int line) const { return rows.at(order.at(line)); }
    const ProblemLineCells &cells_of(int line) const {
        // Taken by reference, so that the cells made below stay in the vector for the next look at
        // the same line.
        std::unique_ptr<const ProblemLineCells> &slot = cells[size_t(line)];
        if (!slot)
            slot = std::make_unique<const ProblemLineCells>(at(line));
        return *slot;
    }
    // Roles and columns that can be answered from the row alone come first, so that they do not
    // cause the line's cells to be worked out. Anything placed after cells_of pays for the whole
    // line on its first look.
    QVariant cell(int line, int column, int role) const {
        if (role == Qt::UserRole)
            return column == 0 ? QVariant(at(line).id) : QVariant();
        if (role == Qt::TextAlignmentRole)
            return column == 2 || column == 4 || column == 5 ? QVariant(int(Qt::AlignCenter)) : QVariant();
        // The name and the last activity are plain fields. Reading them here lets the table sort
        // or measure these two columns without building ProblemCells for each row.
        if (role == Qt::DisplayRole && (column == 0 || column == 6))
            return column == 0 ? at(line).full_name : at(line).latest_activity;
        switch (role) {
        case Qt::DisplayRole:
            return problem_text(at(line), cells_of(line), column);
        case Qt::ToolTipRole:
            return tip_value(problem_tip(cells_of(line), column));
        case Qt::ForegroundRole:
            // The columns without a colour are tested before cells_of is called, again to spare
            // the work.
            return column == 1 || column == 6 ? QVariant() : color_value(tone_color(problem_tone(cells_of(line), column)));
        default:
            return {};
        }
    }
};

// The build calls follow the order of the parts on the screen, from top to bottom. The first fill
// must come last, as it writes to the table, the counters, the narrowing bar and the info line.
// Without WhileBuilt the tab stays empty until something calls refresh_data.
EmployeesTab::EmployeesTab(QWidget *parent, FirstFill first_fill) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    title_label = new TabHeadingLabel(TITLE, this);
    title_label->setObjectName(QStringLiteral("title_label"));
    layout->addWidget(title_label);
    build_filters(layout);
    build_summary(layout);
    build_buttons(layout);
    build_narrowing_bar(layout);
    info_label = new QLabel(this);
    info_label->setObjectName(QStringLiteral("info_label"));
    info_label->setWordWrap(true);
    layout->addWidget(info_label);
    build_table(layout);
    if (first_fill == FirstFill::WhileBuilt)
        refresh_data();
}

// Defined here, where RegisterLines and ProblemLines are complete types.
EmployeesTab::~EmployeesTab() = default;

void EmployeesTab::build_filters(QVBoxLayout *layout) {
    auto *group = new QGroupBox(QStringLiteral("Фильтры и режимы"), this);
    group->setObjectName(QStringLiteral("filters_group"));
    auto *flow = new FlowLayout(group);
    flow->setContentsMargins(8, 4, 8, 6);
    // Creates a list, stores it in the member passed by reference and fills it. An empty item list
    // marks the lists whose choices come from the rows.
    const auto list = [&](QComboBox *&target, const char *name, const QStringList &items) {
        target = new QComboBox(group);
        target->setObjectName(QString::fromLatin1(name));
        target->addItems(items);
        if (items.isEmpty()) {
            // Filled from the data: a long employer or location name must not widen the row.
            target->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            target->setMinimumContentsLength(DATA_LIST_CHARACTERS);
        }
    };
    list(view_mode_combo, "view_mode_combo", {REGISTER_VIEW, PROBLEM_VIEW});
    list(preset_filter, "preset_filter", PRESET_ITEMS);
    list(problem_filter, "problem_filter", PROBLEM_ITEMS);
    list(employer_filter, "employer_filter", {});
    list(location_filter, "location_filter", {});
    list(status_filter, "status_filter", {});
    list(legal_status_filter, "legal_status_filter", {});
    list(inn_verification_filter, "inn_verification_filter", CHECK_ITEMS);
    list(patent_verification_filter, "patent_verification_filter", CHECK_ITEMS);
    list(rkl_verification_filter, "rkl_verification_filter", CHECK_ITEMS);
    list(deadline_filter, "deadline_filter", DEADLINE_ITEMS);
    search_edit = new QLineEdit(group);
    search_edit->setObjectName(QStringLiteral("search_edit"));
    search_edit->setPlaceholderText(QStringLiteral("Поиск по ФИО, работодателю, точке, документу"));
    // Wide enough to show the whole placeholder, with 24 pixels to spare for the frame and
    // margins.
    search_edit->setMinimumWidth(search_edit->fontMetrics().horizontalAdvance(search_edit->placeholderText()) + 24);
    // Until the first load these four lists offer only their "all" item, so current_filters can
    // read them before there is any data.
    refill_choice_list(employer_filter, QStringLiteral("Все работодатели"), {}, RestoreChoice::ByData);
    refill_choice_list(location_filter, QStringLiteral("Все точки"), {}, RestoreChoice::ByData);
    refill_choice_list(status_filter, QStringLiteral("Все статусы"), {}, RestoreChoice::ByData);
    refill_choice_list(legal_status_filter, QStringLiteral("Все основания"), {}, RestoreChoice::ByData);

    // Each list with its label beside it; the pairs wrap onto as many lines as the width needs.
    const auto place = [&](const QString &label_text, QWidget *field) {
        // The label and its field sit in one small widget, so a line break in the flow cannot part
        // them.
        auto *pair = new QWidget(group);
        auto *row = new QHBoxLayout(pair);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        auto *label = new QLabel(label_text, pair);
        label->setBuddy(field);
        row->addWidget(label);
        row->addWidget(field);
        flow->addWidget(pair);
        // Both are returned because callers need different ones: the problem list is hidden as a
        // whole pair, while the register's own filters stay in place and have their labels greyed
        // out.
        return std::pair{pair, label};
    };
    place(QStringLiteral("Режим"), view_mode_combo);
    register_only_labels.append(place(QStringLiteral("Быстрый фильтр"), preset_filter).second);
    // Keeps the pair and not just the list, so that update_view_state hides the label together
    // with it.
    problem_filter_field = place(QStringLiteral("Проблемы"), problem_filter).first;
    problem_filter_field->setObjectName(QStringLiteral("problem_filter_field"));
    place(QStringLiteral("Работодатель"), employer_filter);
    place(QStringLiteral("Точка"), location_filter);
    place(QStringLiteral("Статус"), status_filter);
    place(QStringLiteral("Основание"), legal_status_filter);
    register_only_labels.append(place(QStringLiteral("Проверка ИНН"), inn_verification_filter).second);
    register_only_labels.append(place(QStringLiteral("Проверка патента"), patent_verification_filter).second);
    register_only_labels.append(place(QStringLiteral("Проверка РКЛ"), rkl_verification_filter).second);
    register_only_labels.append(place(QStringLiteral("Сроки"), deadline_filter).second);
    place(QStringLiteral("Текстовый поиск"), search_edit);
    reset_filters_button = new QPushButton(QStringLiteral("Сбросить фильтры"), group);
    reset_filters_button->setObjectName(QStringLiteral("reset_filters_button"));
    flow->addWidget(reset_filters_button);
    layout->addWidget(group);

    // Connected only after the lists have their items. The first item added to an empty combo box
    // changes its current index, and that would start a redraw while the table does not exist yet.
    for (QComboBox *combo : {view_mode_combo, preset_filter, problem_filter, employer_filter, location_filter,
                             status_filter, legal_status_filter, inn_verification_filter, patent_verification_filter,
                             rkl_verification_filter, deadline_filter})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { redraw_guarded(); });
    // Each change of the text redraws at once, on the rows already loaded.
    connect(search_edit, &QLineEdit::textChanged, this, [this] { redraw_guarded(); });
    connect(reset_filters_button, &QPushButton::clicked, this, [this] {
        guard(this, TITLE, QStringLiteral("Не удалось обновить список работников."), [this] { reset_filters(); });
    });
}

void EmployeesTab::build_summary(QVBoxLayout *layout) {
    // The title leads the six counters on their one line (a title above them would cost the
    // table a row), which wraps only where the window is too narrow for them.
    summary_group = new QGroupBox(this);
    summary_group->setObjectName(QStringLiteral("summary_group"));
    auto *row = new FlowLayout(summary_group, 10);
    row->setContentsMargins(8, 6, 8, 6);
    auto *title = new QLabel(QStringLiteral("Сводка реестра"), summary_group);
    title->setObjectName(QStringLiteral("summary_title"));
    title->setMinimumHeight(COUNTER_HEIGHT);
    row->addWidget(title);
    // Six labels for the six entries of counters(). update_counters stops at the shorter of the
    // two, so a seventh counter would not be seen until a label is added here.
    for (int i = 0; i < 6; ++i) {
        auto *label = new QLabel(summary_group);
        label->setObjectName(QStringLiteral("counter_label"));
        // update_counters writes HTML into these labels.
        label->setTextFormat(Qt::RichText);
        label->setMinimumHeight(COUNTER_HEIGHT);
        row->addWidget(label);
        counter_labels.append(label);
    }
    layout->addWidget(summary_group);
}

void EmployeesTab::build_buttons(QVBoxLayout *layout) {
    // One row that wraps where the window is too narrow for every button's whole text.
    auto *row = new FlowLayout;
    row->setSpacing(8);
    // Makes the button, stores it in the member given and adds it to the row, so the order of the
    // calls below is the order on the screen.
    const auto add = [&](QPushButton *&target, const char *name, const QString &text) {
        target = new QPushButton(text, this);
        target->setObjectName(QString::fromLatin1(name));
        row->addWidget(target);
    };
    add(add_button, "add_button", QStringLiteral("Добавить"));
    add(open_card_button, "open_card_button", QStringLiteral("Открыть карточку"));
    add(edit_button, "edit_button", QStringLiteral("Редактировать"));
    add(delete_button, "delete_button", QStringLiteral("Удалить"));
    add(refresh_button, "refresh_button", QStringLiteral("Обновить"));
    add(recalculate_button, "recalculate_button", QStringLiteral("Пересчитать сроки по выбранным"));
    add(packets_button, "packets_button", QStringLiteral("Сформировать пакеты миграционного контроля"));
    add(export_button, "export_button", QStringLiteral("Экспорт реестра"));
    add(archive_button, "archive_button", QStringLiteral("Архивировать выбранных"));
    add(restore_button, "restore_button", QStringLiteral("Восстановить выбранных"));
    layout->addLayout(row);
    connect(add_button, &QPushButton::clicked, this, [this] { add_employee(); });
    connect(open_card_button, &QPushButton::clicked, this, [this] { open_selected_card(); });
    connect(edit_button, &QPushButton::clicked, this, [this] { edit_employee(); });
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_employee(); });
    // refresh_data has no guard of its own, so the button supplies one with its message.
    connect(refresh_button, &QPushButton::clicked, this,
            [this] { guard(this, TITLE, QStringLiteral("Не удалось обновить данные."), [this] { refresh_data(); }); });
    connect(recalculate_button, &QPushButton::clicked, this, [this] { recalculate_deadlines_for_selected(); });
    connect(packets_button, &QPushButton::clicked, this, [this] { generate_packets_for_selected(); });
    connect(export_button, &QPushButton::clicked, this, [this] { export_current_view(); });
    connect(archive_button, &QPushButton::clicked, this, [this] { archive_selected(); });
    connect(restore_button, &QPushButton::clicked, this, [this] { restore_selected(); });
}

void EmployeesTab::build_narrowing_bar(QVBoxLayout *layout) {
    narrowing_bar = new QWidget(this);
    narrowing_bar->setObjectName(QStringLiteral("narrowing_bar"));
    auto *row = new QHBoxLayout(narrowing_bar);
    row->setContentsMargins(0, 0, 0, 0);
    narrowing_label = new QLabel(narrowing_bar);
    narrowing_label->setObjectName(QStringLiteral("narrowing_label"));
    // The label shows an employee's name. As plain text, characters such as "<" in it are shown
    // and not read as markup.
    narrowing_label->setTextFormat(Qt::PlainText);
    narrowing_label->setStyleSheet(QStringLiteral("color: #b26a00;"));
    row->addWidget(narrowing_label);
    clear_narrowing_button = new QPushButton(QStringLiteral("Показать всех"), narrowing_bar);
    clear_narrowing_button->setObjectName(QStringLiteral("clear_narrowing_button"));
    row->addWidget(clear_narrowing_button);
    row->addStretch(1);
    // Hidden until update_narrowing_bar finds that the tab is narrowed to one employee.
    narrowing_bar->setVisible(false);
    layout->addWidget(narrowing_bar);
    connect(clear_narrowing_button, &QPushButton::clicked, this, [this] {
        guard(this, TITLE, QStringLiteral("Не удалось обновить список работников."), [this] {
            // Lifts only the narrowing; the choices in the filter lists stay. It has to come
            // before the redraw, which reads m_narrowed_employee_id.
            clear_narrowing();
            refresh_filtered_table();
        });
    });
}

void EmployeesTab::build_table(QVBoxLayout *layout) {
    // One model per view, because the headers differ and because each model keeps its own sort
    // column. A sort chosen in the register is still there after a visit to the problem view.
    m_register_model = new RowTableModel(REGISTER_HEADERS, this);
    m_problem_model = new RowTableModel(PROBLEM_HEADERS, this);
    table = new QTableView(this);
    table->setObjectName(QStringLiteral("table"));
    table->setModel(m_register_model);
    m_sizes = new TextSizeDelegate(table);
    table->setItemDelegate(m_sizes);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSectionsClickable(true);
    // No arrow at first: the rows come in the built order, which is not the order of any single
    // column.
    table->horizontalHeader()->setSortIndicatorShown(false);
    // Column widths from the first rows only: measuring every cell of thousands of rows
    // costs more than the whole fill.
    table->horizontalHeader()->setResizeContentsPrecision(RESIZE_PRECISION_ROWS);
    // Header clicks are the tab's own (header_clicked): with sorting on, the view would sort
    // at once by the header's initial indicator and lose the built order.
    table->setSortingEnabled(false);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->setWordWrap(false);
    // Rows as high as one line of text needs, so that the register shows as many as it can.
    const int row_height = table->fontMetrics().height() + 8;
    table->verticalHeader()->setMinimumSectionSize(row_height);
    table->verticalHeader()->setDefaultSectionSize(row_height);
    // A long name is cut short in its cell (whole in the tool tip) rather than widening its column.
    ColumnLimits::apply(table, MAX_COLUMN_WIDTH);
    layout->addWidget(table, 1);
    connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { header_clicked(column); });
    connect(table, &QTableView::customContextMenuRequested, this,
            [this](const QPoint &pos) { show_context_menu(pos); });
    // This connects the selection model of the moment. Setting another model on the table brings a
    // new one, so show_lines has to make the same connection again.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { update_info_line(); });
    // The index is not used, as the action works on the selection. If several rows are selected,
    // the user is asked to choose one.
    connect(table, &QTableView::doubleClicked, this, [this](const QModelIndex &) { open_selected_card(); });
}

// ---- loading and drawing ----

void EmployeesTab::refresh_data() {
    // The rows, the options and the index are all made in local variables first. If one of these
    // steps throws, the members still hold the old rows with the index that belongs to them.
    QList<RegistryRow> rows = m_registry_service.get_shown_registry_rows();
    const RegistryFilterOptions options = filter_options(rows);
    QHash<qint64, qsizetype> index = positions_by_id(rows);
    m_registry_rows = std::move(rows);
    m_row_index = std::move(index);
    // The problem rows of these rows are built when the problem view or an action needs them.
    m_problem_rows.reset();
    // Goes together with the rows reset above: an index left over from the old problem rows would
    // point into a list that no longer exists.
    m_problem_index.clear();

    // While this is set, refresh_filtered_table returns at once. Otherwise refilling the lists
    // could redraw the table several times, with some lists still holding the old choices.
    m_updating_filters = true;
    // The label and the data are the same text, because current_filters reads the data of these
    // lists and not what they show.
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
    // The one redraw for all the changes above. It has to follow the reset of the flag, or it
    // would return without drawing.
    refresh_filtered_table();
}

// Sets every list to its first item, the view list included, and empties the search. Callers raise
// m_updating_filters first, since each change here would otherwise redraw.
void EmployeesTab::clear_filter_choices() {
    for (QComboBox *combo : {view_mode_combo, preset_filter, problem_filter, employer_filter, location_filter,
                             status_filter, legal_status_filter, inn_verification_filter, patent_verification_filter,
                             rkl_verification_filter, deadline_filter})
        combo->setCurrentIndex(0);
    search_edit->clear();
}

// Also ends the narrowing to one employee and returns to the first view, all with a single redraw
// at the end.
void EmployeesTab::reset_filters() {
    m_narrowed_employee_id = 0;
    m_updating_filters = true;
    clear_filter_choices();
    m_updating_filters = false;
    refresh_filtered_table();
}

// Shows the tab as a jump from elsewhere asks. Everything is cleared first, so the result depends
// on the jump alone and not on filters the user had set. It works on the rows already loaded and
// does not reload them.
void EmployeesTab::show(const EmployeesJump &jump) {
    const auto choose = [](QComboBox *combo, const QString &text) {
        // An empty text leaves the list on its first item, and so does a text that is not among
        // its items, as the loop then ends without a choice.
        if (text.isEmpty())
            return;
        for (int index = 0; index < combo->count(); ++index) {
            if (combo->itemText(index) == text) {
                combo->setCurrentIndex(index);
                return;
            }
        }
    };
    m_updating_filters = true;
    clear_filter_choices();
    choose(view_mode_combo, jump.view);
    choose(preset_filter, jump.preset);
    choose(problem_filter, jump.problem_filter);
    // Negative ids become 0, which stands for no narrowing.
    m_narrowed_employee_id = std::max<qint64>(0, jump.employee_id);
    m_updating_filters = false;
    refresh_filtered_table();
}

void EmployeesTab::clear_narrowing() { m_narrowed_employee_id = 0; }

// Tells what the list says, which may differ from what is drawn while the filters are being set or
// after a draw has failed. Code that deals with the lines on screen asks m_drawn_problem_view
// instead.
bool EmployeesTab::is_problem_view() const { return view_mode_combo->currentText() == PROBLEM_VIEW; }

// Collects the choices for the service. The quick filter is left out on purpose of the counters:
// draw_register applies it itself, after they have been taken.
RegistryFilters EmployeesTab::current_filters(bool problem_view) const {
    RegistryFilters filters;
    // The "all" item has no id and becomes 0, which keeps every employer.
    filters.employer_id = current_combo_id(employer_filter).value_or(0);
    filters.location_id = current_combo_id(location_filter).value_or(0);
    filters.status = status_filter->currentData().toString().trimmed();
    filters.legal_status = legal_status_filter->currentData().toString().trimmed();
    filters.search_text = search_edit->text().trimmed();
    // The problem view leaves the checks and the deadline empty. Their lists are greyed out there
    // but may still hold a choice from the register, and that must not filter unseen.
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

// Only switches widgets between the views. The register's lists are disabled and not reset, so
// their choices apply again on the way back.
void EmployeesTab::update_view_state(bool problem_view) {
    problem_filter_field->setVisible(problem_view);
    summary_group->setVisible(!problem_view);
    export_button->setText(problem_view ? QStringLiteral("Экспорт списка проблемных")
                                        : QStringLiteral("Экспорт реестра"));
    // The casts give the list one common type, which the loop over braces needs, as the fields are
    // declared as combo boxes.
    for (QWidget *widget : {static_cast<QWidget *>(preset_filter), static_cast<QWidget *>(inn_verification_filter),
                            static_cast<QWidget *>(patent_verification_filter),
                            static_cast<QWidget *>(rkl_verification_filter), static_cast<QWidget *>(deadline_filter)})
        widget->setEnabled(!problem_view);
    for (QLabel *label : register_only_labels)
        label->setEnabled(!problem_view);
}

// The way to every redraw: it reads the filters, draws the chosen view and brings the bar up to
// date. It does not load anything.
void EmployeesTab::refresh_filtered_table() {
    if (m_updating_filters)
        return;
    const bool problem_view = is_problem_view();
    update_view_state(problem_view);
    // Counts the draws that were let through; calls stopped by the flag above are not counted. It
    // goes up before drawing, so a draw that throws is included.
    ++m_draw_count;
    if (problem_view)
        draw_problems();
    else
        draw_register();
    update_narrowing_bar();
}

void EmployeesTab::update_narrowing_bar() {
    if (m_narrowed_employee_id <= 0) {
        narrowing_bar->setVisible(false);
        return;
    }
    QString name;
    // Looks among all loaded rows, so the name is found even when another filter hides the
    // employee. Without a row, or with a blank name, the bar shows "ID 15" for employee 15.
    if (const auto it = m_row_index.constFind(m_narrowed_employee_id); it != m_row_index.constEnd())
        name = m_registry_rows.at(*it).full_name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("ID %1").arg(m_narrowed_employee_id);
    const QString text = QStringLiteral("Показан только работник «%1».").arg(name);
    // A long name is cut short here too, whole in the tool tip.
    narrowing_label->setText(narrowing_label->fontMetrics().elidedText(text, Qt::ElideMiddle, NARROWING_TEXT_WIDTH));
    // The full text is set each time, even if nothing was cut, so a tip from an earlier employee
    // cannot remain.
    narrowing_label->setToolTip(text);
    narrowing_bar->setVisible(true);
}

// Used by the filter signals: an exception must not leave a slot and run into Qt's event loop.
void EmployeesTab::redraw_guarded() {
    guard(this, TITLE, QStringLiteral("Не удалось обновить список работников."), [this] { refresh_filtered_table(); });
}

// Builds the problem rows on first use and keeps them until refresh_data resets them. The list and
// its index are both finished before either member is set, so a failure leaves neither. The
// reference returned is good only until the next refresh.
const QList<ProblemRow> &EmployeesTab::problem_rows() const {
    if (!m_problem_rows) {
        QList<ProblemRow> problems = m_registry_service.get_problem_rows(m_registry_rows);
        QHash<qint64, qsizetype> index = positions_by_id(problems);
        m_problem_rows = std::move(problems);
        m_problem_index = std::move(index);
    }
    return *m_problem_rows;
}

void EmployeesTab::show_lines(RowTableModel *model, int count, std::function<QVariant(int, int, int)> cell) {
    RowTableModel *other = model == m_register_model ? m_problem_model : m_register_model;
    // The model that is not shown gives up its rows, so it does not hold on to lines of an earlier
    // draw.
    other->clear_rows();
    if (table->model() != model) {
        // QTableView makes a new selection model in setModel and does not delete the old one. It
        // is therefore remembered before the change and deleted after it, when the table no longer
        // uses it.
        QItemSelectionModel *old_selection = table->selectionModel();
        table->setModel(model);
        delete old_selection;
        connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { update_info_line(); });
    }
    // Painting is held back while the rows and the widths change, so the user does not see the
    // steps between. It must be turned on again below, or the table would stay frozen.
    table->setUpdatesEnabled(false);
    model->set_rows(count, std::move(cell)); // in the column order the user chose, if any
    QHeaderView *header = table->horizontalHeader();
    // The header is shared by both views, so its arrow has to be set from the model now shown:
    // either that model's sort, or none for the built order.
    if (model->sort_column() >= 0) {
        header->setSortIndicatorShown(true);
        header->setSortIndicator(model->sort_column(), model->sort_order());
    } else {
        header->setSortIndicatorShown(false);
    }
    // Comes before the resize, which asks the delegate for cell sizes, so that the widths are
    // measured on the new rows.
    m_sizes->clear_sizes();
    table->resizeColumnsToContents();
    table->setUpdatesEnabled(true);
    // The number of shown rows may have changed without any change of selection, so the line is
    // not left to the signal alone.
    update_info_line();
}

// The first click on a column sorts it upwards, the next downwards, the one after upwards again,
// and a click on another column starts upwards there. No click leads back to the built order.
void EmployeesTab::header_clicked(int column) {
    // Goes by the view that is drawn, as its model is the one the table shows.
    RowTableModel *model = m_drawn_problem_view ? m_problem_model : m_register_model;
    const bool flip = model->sort_column() == column && model->sort_order() == Qt::AscendingOrder;
    const Qt::SortOrder order = flip ? Qt::DescendingOrder : Qt::AscendingOrder;
    model->sort(column, order);
    table->horizontalHeader()->setSortIndicatorShown(true);
    table->horizontalHeader()->setSortIndicator(column, order);
}

void EmployeesTab::draw_register() {
    // Works on positions throughout, so narrowing and sorting the register never move the rows
    // themselves. The filters from the lists come first, then the single employee, then the quick
    // filter.
    QList<qsizetype> kept = kept_positions(m_registry_rows, m_row_index, current_filters(false),
                                           [this](const QList<RegistryRow> &rows, const RegistryFilters &filters) {
                                               return m_registry_service.apply_filters(rows, filters);
                                           });
    if (m_narrowed_employee_id > 0)
        kept.removeIf([&](qsizetype i) { return m_registry_rows.at(i).id != m_narrowed_employee_id; });
    // Taken before the quick filter. If the other filters leave 40 rows and the quick filter 5 of
    // them, the table shows 5 lines while the counters still speak of the 40.
    update_counters(m_registry_rows, kept);
    const QString preset = preset_filter->currentText();
    if (preset != ALL)
        kept.removeIf([&](qsizetype i) { return !matches_preset(m_registry_rows.at(i), preset); });

    // Shared between the tab, which needs the lines for export and the info line, and the cell
    // function given to the model. The lines live as long as either of them uses them.
    auto lines = std::make_shared<RegisterLines>();
    lines->rows = m_registry_rows;
    lines->order = ordered_positions(m_registry_rows, kept, &importance_key);
    // The flag and both lines members are set before show_lines, because that ends in
    // update_info_line, which reads them.
    m_drawn_problem_view = false;
    m_register_lines = lines;
    // Only the lines of the drawn view are kept, so shown_problem_rows gives an empty list while
    // the register is up.
    m_problem_lines.reset();
    show_lines(m_register_model, int(lines->order.size()),
               [lines](int line, int column, int role) { return register_cell(lines->at(line), column, role); });
}

void EmployeesTab::draw_problems() {
    // Built here on the first visit after a refresh. Showing only the register does not pay for
    // it.
    const QList<ProblemRow> &problems = problem_rows();
    QList<qsizetype> kept = kept_positions(problems, m_problem_index, current_filters(true),
                                           [this](const QList<ProblemRow> &rows, const RegistryFilters &filters) {
                                               return m_registry_service.apply_problem_filters(rows, filters);
                                           });
    if (m_narrowed_employee_id > 0)
        kept.removeIf([&](qsizetype i) { return problems.at(i).id != m_narrowed_employee_id; });

    auto lines = std::make_shared<ProblemLines>();
    lines->rows = problems;
    lines->order = ordered_positions(problems, kept, &urgency_key);
    // One empty slot per line, which cells_of fills when a cell is first asked for. It must be
    // done after the order is known and before show_lines starts asking.
    lines->cells.resize(size_t(lines->order.size()));
    // As in draw_register, these members must be right before show_lines updates the info line.
    m_drawn_problem_view = true;
    m_problem_lines = lines;
    m_register_lines.reset();
    show_lines(m_problem_model, int(lines->order.size()),
               [lines](int line, int column, int role) { return lines->cell(line, column, role); });
}

void EmployeesTab::update_counters(const QList<RegistryRow> &rows, const QList<qsizetype> &positions) {
    const QList<Counter> values = counters(rows, positions);
    // Runs to the shorter of the two lists, so neither a missing label nor a missing counter is
    // read.
    for (int i = 0; i < values.size() && i < counter_labels.size(); ++i) {
        const Counter &counter = values[i];
        const CounterPalette palette = counter_palette(counter.tone, counter.value);
        QLabel *label = counter_labels[i];
        label->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 6px; background: %2;"
                                            " padding: 3px 10px; }")
                                 .arg(QLatin1String(palette.frame), QLatin1String(palette.background)));
        // Title and figure on one line, so the six counters take one row.
        label->setText(QStringLiteral("<span style=\"font-size: 11px; color: %1;\">%2</span>&nbsp;&nbsp;"
                                      "<span style=\"font-size: 16px; font-weight: 700; color: %3;\">%4</span>")
                           .arg(QLatin1String(palette.title), counter.title.toHtmlEscaped(),
                                QLatin1String(palette.value), QString::number(counter.value)));
        // The same figures without markup, so they can be read from the label without taking its
        // HTML apart. The palette is named by its frame colour.
        label->setProperty("counter_title", counter.title);
        label->setProperty("counter_value", counter.value);
        label->setProperty("counter_palette", QLatin1String(palette.frame));
    }
}

// Runs on each change of selection as well as after each draw. The total is always that of the
// loaded registry, in the problem view too: 12 problem lines among 300 employees read "12 из 300".
void EmployeesTab::update_info_line() {
    const int selected = int(selected_employee_ids().size());
    const int total = int(m_registry_rows.size());
    // The lines object is absent before the first draw, and the count is then 0.
    const qsizetype shown = m_drawn_problem_view ? (m_problem_lines ? m_problem_lines->order.size() : 0)
                                                 : (m_register_lines ? m_register_lines->order.size() : 0);
    if (m_drawn_problem_view)
        info_label->setText(QStringLiteral("Проблемных сотрудников: %1 из %2. Выбрано: %3. Сверху показаны самые "
                                           "рискованные случаи. Двойной клик открывает карточку, ПКМ по строке — "
                                           "быстрые действия.")
                                .arg(shown)
                                .arg(total)
                                .arg(selected));
    else
        info_label->setText(QStringLiteral("Показано сотрудников: %1 из %2. Выбрано: %3. По умолчанию сотрудники "
                                           "отсортированы по важности. Двойной клик открывает карточку, ПКМ по "
                                           "строке — быстрые действия.")
                                .arg(shown)
                                .arg(total)
                                .arg(selected));
}

// ---- selection ----

QList<qint64> EmployeesTab::selected_employee_ids() const { return selected_view_row_ids(table); }

// Copies in the built order. A sort by a header click lives in the model and does not change
// order, so an export of all rows follows importance and not the clicked column.
QList<RegistryRow> EmployeesTab::shown_registry_rows() const {
    return m_register_lines ? rows_at(m_register_lines->rows, m_register_lines->order) : QList<RegistryRow>();
}

QList<ProblemRow> EmployeesTab::shown_problem_rows() const {
    return m_problem_lines ? rows_at(m_problem_lines->rows, m_problem_lines->order) : QList<ProblemRow>();
}

QList<RegistryRow> EmployeesTab::selected_records() const {
    QList<RegistryRow> records;
    // In the problem view each selected row is cut down to its RegistryRow part, so the actions
    // can work on one type of row whichever view is up.
    if (m_drawn_problem_view) {
        for (const ProblemRow &row : selected_problem_records())
            records.append(row);
        return records;
    }
    for (const qint64 id : selected_employee_ids()) {
        // An id that is no longer among the loaded rows is passed over, so the result may be
        // shorter than the selection.
        if (const auto it = m_row_index.constFind(id); it != m_row_index.constEnd())
            records.append(m_registry_rows.at(*it));
    }
    return records;
}

QList<ProblemRow> EmployeesTab::selected_problem_records() const {
    QList<ProblemRow> records;
    const QList<qint64> ids = selected_employee_ids();
    // Leaves before problem_rows is called, which might have to build the whole list just to find
    // nothing selected.
    if (ids.isEmpty())
        return records;
    const QList<ProblemRow> &problems = problem_rows();
    for (const qint64 id : ids) {
        if (const auto it = m_problem_index.constFind(id); it != m_problem_index.constEnd())
            records.append(problems.at(*it));
    }
    return records;
}

// Empty both for no selection and for more than one row, so callers need only one message for the
// two cases.
std::optional<RegistryRow> EmployeesTab::single_selected_record() const {
    const QList<RegistryRow> records = selected_records();
    if (records.size() != 1)
        return std::nullopt;
    return records.first();
}

// ---- actions ----

void EmployeesTab::add_employee() {
    // No record is passed, which is what sets adding apart from open_card. The callback brings the
    // tab up to date afterwards.
    run_employee_card(this, {std::nullopt, QString(), TITLE, PERSIST_WARNING, [this] { refresh_after_card(); }});
}

// Exactly one of the two happens: with a navigator the news goes to it, and without one the tab
// reloads its own rows.
void EmployeesTab::refresh_after_card() {
    if (Navigator *navigator = find_navigator(this))
        navigator->employee_data_changed();
    else
        refresh_data();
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

// Does the same as open_selected_card, as editing takes place in the card.
void EmployeesTab::edit_employee() { open_selected(QStringLiteral("Выберите одного работника для открытия карточки.")); }

// Reads the employee afresh by id and does not use the row on screen, which may be out of date.
// The initial action is handed on to the card, and an empty one just opens it.
void EmployeesTab::open_card(qint64 employee_id, const QString &initial_action) {
    std::optional<Record> employee;
    // A false result means the reading failed, which differs from an employee who was not found:
    // that case gives an empty record and is handled below.
    if (!guard(this, TITLE, QStringLiteral("Не удалось открыть карточку работника."),
               [&] { employee = m_employee_repository.get_by_id(employee_id); }))
        return;
    if (!employee) {
        // The row is gone (deleted elsewhere): a card on the old copy would save nothing.
        MessageBox::warning(this, TITLE, QStringLiteral("Карточка работника не найдена."));
        // Reloads so that the row of the missing employee leaves the table.
        guard(this, TITLE, QStringLiteral("Не удалось обновить данные."), [this] { refresh_data(); });
        return;
    }
    run_employee_card(this, {*employee, initial_action, TITLE, PERSIST_WARNING, [this] { refresh_after_card(); }});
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
        // A refusal because of linked records gets its own explanation here. Other exceptions go
        // on to the guard and its general message.
        try {
            m_employee_repository.delete_record(id);
        } catch (const DatabaseIntegrityError &) {
            MessageBox::warning(this, QStringLiteral("Удаление невозможно"),
                                QStringLiteral("Не удалось удалить работника из-за связанных записей."));
            // Nothing was deleted, so the reload is skipped and the selection stays.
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
    // Employees are handled one by one, so a failure part of the way leaves those before it
    // recalculated. With 5 selected and the third failing, employees is 2 and the summary below is
    // not shown.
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
    // Runs whether or not all went well, since some deadlines may have changed before a failure.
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
        // An employee with a blank name is listed by id, so each line of the details can be traced
        // to someone.
        const QString name = trimmed.isEmpty() ? QString::number(record.id) : trimmed;
        // The try stands inside the loop: a failure puts one employee on the skipped list and the
        // rest are still processed.
        try {
            const MigrationPacketResult result = m_packet_launcher.generate_with_history(record.id);
            // Only the first warning with text is reported. For warnings "", " a " and "b" it is
            // "a", and if all of them are blank the employee counts as a success.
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
            // Called inside the handler, while the exception it reports on is still at hand.
            skipped.append(name + QStringLiteral(": ") + current_error_text());
        }
    }
    QStringList lines = {QStringLiteral("Пакетная генерация завершена."), QStringLiteral("Успешно: %1").arg(successes),
                         QStringLiteral("С предупреждениями: %1").arg(warned.size()),
                         QStringLiteral("Пропущено: %1").arg(skipped.size())};
    if (!warned.isEmpty() || !skipped.isEmpty()) {
        lines << QString() << QStringLiteral("Подробности:");
        // At most five lines of each kind, so ten in all, to keep the message box readable. The
        // totals above still count everyone: with 12 warnings the figure is 12 and 5 are listed.
        lines << warned.mid(0, 5) << skipped.mid(0, 5);
    }
    const QString text = lines.join(QLatin1Char('\n'));
    if (warned.isEmpty() && skipped.isEmpty())
        MessageBox::information(this, TITLE, text);
    else
        MessageBox::warning(this, TITLE, text);
}

// The status text is written to the records as it stands here, and it is also shown in the closing
// message.
void EmployeesTab::archive_selected() { set_status_of_selected(QStringLiteral("Архив"), QStringLiteral("Архивировать")); }

void EmployeesTab::restore_selected() { set_status_of_selected(QStringLiteral("Активный"), QStringLiteral("Восстановить")); }

// Serves archiving and restoring alike. It needs only the ids, so it does not look up the rows,
// and it works the same in both views.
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
        // The figure reported is the one the repository returns and not the size of the selection,
        // which may differ.
        const int changed = m_employee_repository.update_status_bulk(values, status);
        MessageBox::information(this, TITLE,
                                QStringLiteral("Обновлено сотрудников: %1. Новый статус: %2.").arg(changed).arg(status));
        // Needed so that the status column, the filters and the counters follow the new status.
        refresh_data();
    });
}

// Names the employer for the file name. A choice in the employer list wins; otherwise the exported
// rows decide, if they agree on one name. Rows of "А", "" and "А" give "А", while "А" and "Б" give
// an empty text.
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
    // mkpath also succeeds when the folder is already there, so this fails only if it cannot be
    // made. The exception reaches the guard in export_current_view.
    if (!QDir().mkpath(folder))
        throw DataStorageError(QStringLiteral("Не удалось создать папку экспорта:\n") + QDir::toNativeSeparators(folder));
    return make_unique_path(QDir(folder).filePath(file_name));
}

// Exports the selected rows, or all shown ones when nothing is selected, in the form of the view
// that is drawn. Everything runs in one guard, so the success message appears only after the file
// has been written.
void EmployeesTab::export_current_view() {
    guard(this, TITLE, QStringLiteral("Не удалось сохранить файл экспорта."), [this] {
        QList<QStringList> records;
        QStringList employer_names;
        QString path;
        if (m_drawn_problem_view) {
            QList<ProblemRow> rows = selected_problem_records();
            if (rows.isEmpty())
                rows = shown_problem_rows();
            if (rows.isEmpty()) {
                MessageBox::information(this, QStringLiteral("Экспорт"),
                                        QStringLiteral("Нет проблемных сотрудников для экспорта."));
                return;
            }
            for (const ProblemRow &row : rows) {
                employer_names.append(row.employer_name);
                // Seven values in the order of the seven headings passed to write_csv_file below.
                // A column must be added in both places.
                records.append({row.full_name, row.employer_name, row.location_name, row.problem_summary,
                                row.deadline_indicator, row.verification_indicator, row.latest_activity});
            }
            const QString list_text = problem_filter->currentText();
            // The first item of the problem list is replaced by the view's name, so an unfiltered
            // export is titled as the whole view.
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
            // Ends the problem branch, as the code below is for the register alone.
            return;
        }
        QList<RegistryRow> rows = selected_records();
        if (rows.isEmpty())
            rows = shown_registry_rows();
        if (rows.isEmpty()) {
            MessageBox::information(this, QStringLiteral("Экспорт"), QStringLiteral("Нет данных для экспорта."));
            return;
        }
        for (const RegistryRow &row : rows) {
            employer_names.append(row.employer_name);
            // Ten values that must stay in step with the ten headings below. They are the rows'
            // own fields, not the cell texts of the table, so the checks are given as one
            // indicator.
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
    // Gives -1 for a click below the last row, and there is no menu there.
    const int row = table->rowAt(pos.y());
    if (row < 0)
        return;
    // The selection is replaced by the clicked row, so the highlighted row is the one the menu
    // acts on.
    table->clearSelection();
    table->selectRow(row);
    // The id is read from the view, because after a header sort the row's number no longer matches
    // its place in the built order.
    const std::optional<qint64> id = view_row_id(table, row);
    if (!id)
        return;
    std::unique_ptr<QMenu> menu = build_context_menu(*id);
    // The position is relative to the viewport, so it is mapped from there. exec returns when the
    // menu closes, which is why a local owner is enough.
    if (menu)
        menu->exec(table->viewport()->mapToGlobal(pos));
}

// Only builds the menu and leaves showing it to the caller. The row is looked up in the list of
// the drawn view, and an unknown id gives no menu.
std::unique_ptr<QMenu> EmployeesTab::build_context_menu(qint64 employee_id) {
    std::optional<RegistryRow> found;
    if (m_drawn_problem_view) {
        const QList<ProblemRow> &problems = problem_rows();
        if (const auto it = m_problem_index.constFind(employee_id); it != m_problem_index.constEnd())
            found = problems.at(*it);
    } else if (const auto it = m_row_index.constFind(employee_id); it != m_row_index.constEnd()) {
        found = m_registry_rows.at(*it);
    }
    if (!found)
        return nullptr;
    // Copies only: the rows are replaced by any refresh while an action runs.
    const qint64 id = found->id;
    const bool patent_required = found->requires_patent_verification;
    // The tab is the parent, but the caller owns the menu through the pointer and destroys it
    // before the tab does.
    auto menu = std::make_unique<QMenu>(this);
    // Makes a slot that holds its own copies of the id and the action, so nothing in it depends on
    // local variables of this method.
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
    // Entries for a patent that is not required are greyed out and keep their place, whereas the
    // two that open evidence appear only if there is some.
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
    const Navigator *navigator = find_navigator(this);
    // Checked when the menu is built, and checked again by open_patent_workflow when the entry is
    // chosen.
    jump->setEnabled(navigator && navigator->can_show_patent_workflow());
    connect(jump, &QAction::triggered, this, [this, id] { open_patent_workflow(id); });
    return menu;
}

void EmployeesTab::open_evidence(qint64 employee_id, const QString &field_name) {
    guard(this, TITLE, QStringLiteral("Не удалось открыть доказательство."), [&] {
        const EvidenceResolution result = m_attachment_service.open_verification_evidence(employee_id, field_name);
        // Success needs no message, as the evidence itself has been opened.
        if (result.status == QStringLiteral("opened"))
            return;
        // Makes sure the user is told something even if the service gives no message of its own.
        const QString text = result.message.isEmpty() ? QStringLiteral("Не удалось открыть доказательство.") : result.message;
        if (result.message_level == QStringLiteral("info"))
            MessageBox::information(this, TITLE, text);
        else
            MessageBox::warning(this, TITLE, text);
    });
}

void EmployeesTab::open_patent_workflow(qint64 employee_id) {
    Navigator *navigator = find_navigator(this);
    // Does nothing without a navigator that can show this view. It repeats the menu's test because
    // the method can also be reached without the menu.
    if (!navigator || !navigator->can_show_patent_workflow())
        return;
    guard(this, TITLE, QStringLiteral("Не удалось открыть Патентный контур."),
          [&] { navigator->show_patent_workflow(employee_id); });
}
