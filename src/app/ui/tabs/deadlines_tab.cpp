/*
 * Runs the deadline tab: filters and action buttons above a table whose cells are computed on
 * request from prepared rows. A reload streams repository entries through a RowPreparer, drops
 * those the tab does not show, sorts them by index and replaces records, from which cell() then
 * answers the table model. A jump can add two narrowings, to one employee and to expiring patents;
 * these are kept outside the filter lists and applied row by row during the reload. Actions take
 * what they need from the selected record, do their work under guard and then reload. A reload
 * replaces records, so no pointer or reference to a row may be kept across one.
 */
#include "ui/tabs/deadlines_tab.h"

#include "services/date_utils.h"
#include "services/employee_registry_service.h"
#include "ui/employee_card_protocol.h"
#include "ui/item_data_id.h"
#include "ui/message_box.h"
#include "ui/navigator.h"
#include "ui/tabs/deadline_row_presentation.h"
#include "ui/ui_guard.h"
#include "ui/widgets/choice_list.h"
#include "ui/widgets/column_fitter.h"
#include "ui/widgets/column_limits.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/row_table_model.h"
#include "ui/widgets/tab_heading_label.h"
#include "ui/widgets/text_size_delegate.h"

#include <QAction>
#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The letters a filter list is wide enough for; a longer choice is elided in the closed list.
constexpr int FILTER_CONTENTS_LENGTH = 16;
// The four kInitial texts go to the employee card as its initial action; an empty text opens the
// card with none.
const QString kInitialPatentCheck = QStringLiteral("patent_check");
const QString kInitialRklCheck = QStringLiteral("rkl_check");
const QString kInitialPatentEvidence = QStringLiteral("patent_evidence");
const QString kInitialRklEvidence = QStringLiteral("rkl_evidence");
// Field names under which the attachment service looks up evidence. kRklField has the same text as
// kInitialRklCheck but plays another part, so the two must not be merged.
const QString kPatentField = QStringLiteral("patent_number");
const QString kRklField = QStringLiteral("rkl_check");

// The choices of the type and employer lists, gathered from the deadlines of operational
// employees (and of no employee).
class FilterChoices {
public:
    // Called once per deadline. A type counts once by its trimmed text and an employer once by id,
    // so the first name met for an id is the one shown.
    void add(const QString &deadline_type, std::optional<qint64> employer_id, const QString &employer_name) {
        // The rows share their type texts: a type whose storage was met before is known
        // without reading it (the texts are kept, so that their storage is not taken anew).
        const std::pair<const QChar *, qsizetype> storage(deadline_type.constData(), deadline_type.size());
        // The key is the address and length of the text, not its letters. Equal texts in different
        // storage get past this test and are stopped by m_seen_types below, so it only saves work
        // and decides nothing.
        if (!deadline_type.isEmpty() && !m_seen_raw_types.contains(storage)) {
            m_seen_raw_types.insert(storage);
            m_raw_types.append(deadline_type);
            const QString type = deadline_type.trimmed();
            // "Патент" and "Патент " are two raw texts but give one choice; a type of blanks alone
            // gives none.
            if (!type.isEmpty() && !m_seen_types.contains(type)) {
                m_seen_types.insert(type);
                m_types.append({type, type});
            }
        }
        if (employer_id && !m_seen_employers.contains(*employer_id)) {
            m_seen_employers.insert(*employer_id);
            QString name = employer_name.trimmed();
            // An employer without a name still needs a visible choice: id 7 becomes "Работодатель
            // #7".
            if (name.isEmpty())
                name = QStringLiteral("Работодатель #%1").arg(*employer_id);
            m_employers.append({name, *employer_id});
        }
    }
    // "Все" first, then the rest by lower-cased text.
    ChoiceItems types() const { return with_all(m_types, QString(QStringLiteral(""))); }
    // The data of an employer choice is an id, so "Все" carries an invalid value here, where the
    // type list uses an empty text.
    ChoiceItems employers() const { return with_all(m_employers, QVariant()); }

private:
    // Takes the items by value, so sorting and prepending leave the gathered members as they are.
    static ChoiceItems with_all(ChoiceItems items, const QVariant &all_data) {
        std::sort(items.begin(), items.end(), [](const ChoiceItem &a, const ChoiceItem &b) {
            const QString left = a.text.toLower();
            const QString right = b.text.toLower();
            // Texts equal in lower case, such as "Альфа" and "альфа", are then compared as
            // written, which keeps their order the same from one refresh to the next.
            return left != right ? left < right : a.text < b.text;
        });
        // Added after the sort so that it is at index 0 whatever the other texts are;
        // refill_keeping_data and show() choose index 0 to mean no restriction.
        items.prepend({DeadlinesTab::ALL, all_data});
        return items;
    }

    // An address identifies a text only while that text is alive, so entries here are valid only
    // as long as m_raw_types holds its copies. The two must grow together.
    QSet<std::pair<const QChar *, qsizetype>> m_seen_raw_types;
    QStringList m_raw_types;
    QSet<QString> m_seen_types;
    QSet<qint64> m_seen_employers;
    ChoiceItems m_types;
    ChoiceItems m_employers;
};

// Refills a list with its signals blocked and chooses again the item whose data equals
// what was chosen before; without one, the first item.
void refill_keeping_data(QComboBox *combo, const ChoiceItems &items) {
    // Read before clear(), which leaves the list without a current item.
    const QVariant previous = combo->currentData();
    // Clearing and adding items moves the current index. Unblocked, that would run the filter
    // handler and start another load from inside load_rows, which calls this through fill_filters.
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const ChoiceItem &item : items)
        combo->addItem(item.text, item.data);
    const int index = find_choice_by_data(combo, previous);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

} // namespace

// The position of a title is its column number, so the order has to agree with the column
// constants that cell() switches on.
const QStringList DeadlinesTab::HEADERS = {
    QStringLiteral("Работник"),   QStringLiteral("Работодатель / точка"), QStringLiteral("Тип срока"),
    QStringLiteral("Контекст"),   QStringLiteral("Дата срока"),           QStringLiteral("Срочность"),
    QStringLiteral("Что сделать")};

DeadlinesTab::DeadlinesTab(QWidget *parent, FirstFill first_fill) : QWidget(parent) {
    // The menu entries call through these two members, so whatever they hold at the moment of the
    // click is what runs.
    packet_launcher = [this](QWidget *parent, qint64 employee_id, const QString &title) {
        m_packet_launcher.launch(parent, employee_id, title);
    };
    summary_launcher = [this](QWidget *parent, qint64 employee_id, const QString &title) {
        m_summary_launcher.launch(parent, employee_id, title);
    };
    // Comes before the connections below: they need the widgets to exist, and the first items put
    // into the filter lists must not start a load.
    build_screen();

    // A filter the user changes ends a jump's narrowing to expiring patents (not the one to
    // an employee), and drops a status or type the jump added to its list.
    const auto refresh = [this] {
        // Both named choices are settled before refresh_data(), because the load rebuilds the
        // lists from them. If a jump added a type and the user then picks "Все", m_named_type is
        // emptied here and the next fill_filters leaves that type out.
        if (!same_choice_data(status_filter->currentData(), m_named_status))
            m_named_status = QVariant();
        if (!same_choice_data(deadline_type_filter->currentData(), m_named_type))
            m_named_type = QVariant();
        set_expiring_patents_only(false);
        refresh_data();
    };
    // Lifts both narrowings, the employee as well as the patents, but leaves the filter lists and
    // the search text as chosen.
    connect(clear_narrowing_button, &QPushButton::clicked, this, [this] {
        clear_narrowing();
        refresh_data();
    });
    connect(status_filter, &QComboBox::currentIndexChanged, this, refresh);
    connect(deadline_type_filter, &QComboBox::currentIndexChanged, this, refresh);
    connect(employer_filter, &QComboBox::currentIndexChanged, this, refresh);
    connect(search_edit, &QLineEdit::textChanged, this, refresh);
    connect(refresh_button, &QPushButton::clicked, this, refresh);
    connect(recalculate_button, &QPushButton::clicked, this, [this] { recalculate_selected_employee(); });
    connect(recalculate_all_button, &QPushButton::clicked, this, [this] { recalculate_all(); });
    connect(mark_completed_button, &QPushButton::clicked, this, [this] { mark_completed(); });
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_deadline(); });
    connect(table, &QAbstractItemView::doubleClicked, this, [this] { open_selected_card(); });
    connect(table, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) { show_row_menu(pos); });

    // With any other value the table stays empty until refresh_data() or show() is called.
    if (first_fill == FirstFill::WhileBuilt)
        refresh_data();
}

// Creates the widgets from top to bottom in layout order and loads nothing. The widgets have the
// tab or one of its children as parent, so Qt deletes them with it.
void DeadlinesTab::build_screen() {
    auto *layout = new QVBoxLayout(this);
    title_label = new TabHeadingLabel(TITLE, this);
    title_label->setObjectName(QStringLiteral("title_label"));
    layout->addWidget(title_label);

    auto *info = new QLabel(INFO_TEXT, this);
    info->setWordWrap(true);
    info->setStyleSheet(QStringLiteral("color: #5f6b7a;"));
    layout->addWidget(info);

    auto *filters = new QHBoxLayout;
    const auto add_filter = [&](const QString &label, const char *name) {
        filters->addWidget(new QLabel(label, this));
        auto *combo = new QComboBox(this);
        combo->setObjectName(QString::fromLatin1(name));
        // The width follows the fixed letter count instead of the longest item, so a long employer
        // name cannot widen the whole filter row.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(FILTER_CONTENTS_LENGTH);
        filters->addWidget(combo);
        return combo;
    };
    status_filter = add_filter(QStringLiteral("Статус"), "status_filter");
    // The data of "Все" is an empty text, which chosen_filter() passes on as an empty status.
    status_filter->addItem(ALL, QString(QStringLiteral("")));
    for (const QString &status : {DEADLINE_STATUS_ACTIVE, DEADLINE_STATUS_EXPIRED, DEADLINE_STATUS_COMPLETED})
        status_filter->addItem(status, status);
    deadline_type_filter = add_filter(QStringLiteral("Тип срока"), "deadline_type_filter");
    deadline_type_filter->addItem(ALL, QString(QStringLiteral("")));
    employer_filter = add_filter(QStringLiteral("Работодатель"), "employer_filter");
    employer_filter->addItem(ALL);
    filters->addWidget(new QLabel(QStringLiteral("Работник"), this));
    search_edit = new QLineEdit(this);
    search_edit->setObjectName(QStringLiteral("search_edit"));
    search_edit->setPlaceholderText(QStringLiteral("Поиск по работнику"));
    filters->addWidget(search_edit, 1);
    layout->addLayout(filters);

    auto *buttons = new FlowLayout;
    refresh_button = new QPushButton(QStringLiteral("Обновить"), this);
    recalculate_button = new QPushButton(QStringLiteral("Пересчитать сроки"), this);
    recalculate_all_button = new QPushButton(QStringLiteral("Пересчитать все"), this);
    mark_completed_button = new QPushButton(QStringLiteral("Отметить исполненным"), this);
    delete_button = new QPushButton(QStringLiteral("Удалить"), this);
    refresh_button->setObjectName(QStringLiteral("refresh_button"));
    recalculate_button->setObjectName(QStringLiteral("recalculate_button"));
    recalculate_all_button->setObjectName(QStringLiteral("recalculate_all_button"));
    mark_completed_button->setObjectName(QStringLiteral("mark_completed_button"));
    delete_button->setObjectName(QStringLiteral("delete_button"));
    for (QPushButton *button :
         {refresh_button, recalculate_button, recalculate_all_button, mark_completed_button, delete_button})
        buttons->addWidget(button);
    layout->addLayout(buttons);

    // Kept hidden until show_narrowing() has something to say; that method also replaces the text
    // set here.
    narrowing_bar = new QWidget(this);
    narrowing_bar->setObjectName(QStringLiteral("narrowing_bar"));
    auto *narrowing = new QHBoxLayout(narrowing_bar);
    narrowing->setContentsMargins(0, 0, 0, 0);
    narrowing_text =
        new QLabel(QStringLiteral("Показаны только патенты, истекающие в ближайшие 30 дней."), narrowing_bar);
    narrowing_text->setObjectName(QStringLiteral("narrowing_text"));
    narrowing_text->setStyleSheet(QStringLiteral("color: #b26a00;"));
    narrowing->addWidget(narrowing_text);
    clear_narrowing_button = new QPushButton(QStringLiteral("Показать все"), narrowing_bar);
    clear_narrowing_button->setObjectName(QStringLiteral("clear_narrowing_button"));
    narrowing->addWidget(clear_narrowing_button);
    narrowing->addStretch(1);
    narrowing_bar->setVisible(false);
    layout->addWidget(narrowing_bar);

    table = new QTableView(this);
    table->setObjectName(QStringLiteral("table"));
    m_model = new RowTableModel(HEADERS, table);
    table->setModel(m_model);
    // The columns are measured over the same few labels again and again.
    m_sizes = new TextSizeDelegate(table);
    table->setItemDelegate(m_sizes);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setStretchLastSection(true);
    // The rows already come in the order of display_order(), which a click on a header should not
    // disturb.
    table->setSortingEnabled(false);
    table->setWordWrap(false);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    // Limits how many rows are measured when a column is fitted to its contents, so the cost does
    // not grow with the length of the list.
    table->horizontalHeader()->setResizeContentsPrecision(COLUMN_FIT_SAMPLE_ROWS);
    // One brush per tone, stored at the tone's enum value, so that cell() only picks one by index
    // while painting. A new Tone has to be added to this loop and fit into m_tone_brushes.
    for (const deadline_rows::Tone tone : {deadline_rows::Tone::Danger, deadline_rows::Tone::Warning,
                                           deadline_rows::Tone::Neutral, deadline_rows::Tone::Muted})
        m_tone_brushes[static_cast<int>(tone)] = QBrush(QColor(deadline_rows::tone_color(tone)));
    // Long owners and contexts give way, so urgency and the next step stay in view; their
    // cells carry the whole text as a tooltip.
    m_column_fitter = new ColumnFitter(table, {OwnerColumn, ContextColumn, EmployeeColumn, TypeColumn}, 120);
    ColumnLimits::apply(table);
    layout->addWidget(table, 1);
}

// Changes the flag and the bar only; the rows shown stay as they are until the caller reloads.
void DeadlinesTab::set_expiring_patents_only(bool on) {
    m_expiring_patents_only = on;
    show_narrowing();
}

// The employee is cleared first because set_expiring_patents_only() redraws the bar, which reads
// m_employee_id and m_employee_name. Like that method, it does not reload.
void DeadlinesTab::clear_narrowing() {
    m_employee_id = 0;
    m_employee_name.clear();
    set_expiring_patents_only(false);
}

void DeadlinesTab::show_narrowing() {
    QStringList notes;
    if (m_expiring_patents_only)
        notes.append(QStringLiteral("Показаны только патенты, истекающие в ближайшие 30 дней."));
    // Both values go into one arg() call, which fills %1 and %2 in a single pass. With two chained
    // calls, a "%2" inside a name would be replaced by the id.
    if (m_employee_id > 0)
        notes.append(QStringLiteral("Показаны только сроки работника: %1 (ID %2).")
                         .arg(m_employee_name, QString::number(m_employee_id)));
    narrowing_text->setText(notes.join(QLatin1Char(' ')));
    narrowing_bar->setVisible(!notes.isEmpty());
}

// Opens the list as a jump asks for it. The narrowing is set first, then the lists are read again,
// then the choices are made with signals blocked, and a single load at the end shows the result.
void DeadlinesTab::show(const DeadlinesJump &jump) {
    // A negative id counts as no employee, since 0 is the value that turns this narrowing off.
    m_employee_id = std::max<qint64>(0, jump.employee_id);
    // Used when the employee is not found: for id 12 the bar then reads "Работник #12".
    m_employee_name = QStringLiteral("Работник #%1").arg(m_employee_id);
    m_expiring_patents_only = jump.expiring_patents_only;
    // Emptied before reload_filters(), which would otherwise put the choices of the previous jump
    // back into the lists.
    m_named_status = QVariant();
    m_named_type = QVariant();
    show_narrowing();
    if (!guard(this, TITLE, QStringLiteral("Не удалось обновить список сроков."), [this] {
            if (m_employee_id > 0) {
                if (const std::optional<Record> employee = m_employee_repository.get_by_id(m_employee_id))
                    m_employee_name = employee_display_name(*employee);
            }
            // The lists must be up to date before choose() searches them, or a type that exists by
            // now would be added as a named one.
            reload_filters();
        }))
        return;

    // By item data; one the list lacks is added and chosen, and stays in it while chosen.
    const auto choose = [](QComboBox *combo, const QVariant &wanted, QVariant &named) {
        // An invalid or blank wish selects index 0, "Все". A type "Виза" that the list lacks is
        // appended, stored in named and selected at count() - 1; if the list has it, named stays
        // invalid and nothing is added.
        const QString value = wanted.isValid() ? wanted.toString().trimmed() : QString();
        int index = value.isEmpty() ? 0 : find_choice_by_data(combo, value);
        if (index < 0) {
            named = value;
            combo->addItem(value, value);
            index = combo->count() - 1;
        }
        combo->setCurrentIndex(index);
    };
    {
        // Each of the four changes below would otherwise run the filter handler, which turns
        // m_expiring_patents_only off and reloads the table, undoing part of the jump halfway
        // through.
        const QSignalBlocker status_blocker(status_filter);
        const QSignalBlocker type_blocker(deadline_type_filter);
        const QSignalBlocker employer_blocker(employer_filter);
        const QSignalBlocker search_blocker(search_edit);
        choose(status_filter, jump.status, m_named_status);
        choose(deadline_type_filter, jump.deadline_type, m_named_type);
        employer_filter->setCurrentIndex(0);
        search_edit->clear();
    }
    // The bar was first filled before the employee was read; this puts the name found into it.
    show_narrowing();
    refresh_data();
}

void DeadlinesTab::refresh_data() {
    guard(this, TITLE, QStringLiteral("Не удалось обновить список сроков."), [this] { load_rows(); });
}

void DeadlinesTab::refresh_after_external_change() { refresh_data(); }

// Reads the choices independently of the chosen filter, so that picking one type does not reduce
// the type list to that type.
void DeadlinesTab::reload_filters() {
    FilterChoices choices;
    for (const DeadlineFilterChoice &choice : m_deadline_repository.get_filter_choices()) {
        if (EmployeeRegistryService::is_operational_employee_status(choice.employee_status))
            choices.add(choice.deadline_type, choice.employer_id, choice.employer_name);
    }
    fill_filters(choices.types(), choices.employers());
}

// Rebuilds all three lists. The status list is fixed but is refilled too, because that is how a
// status added by an earlier jump disappears once m_named_status is empty.
void DeadlinesTab::fill_filters(const ChoiceItems &types, const ChoiceItems &employers) {
    const auto with_named = [](ChoiceItems items, const QVariant &named) {
        // Guards against a double entry: a type named by a jump may have turned up among the
        // gathered types since.
        const bool listed = std::any_of(items.cbegin(), items.cend(),
                                        [&named](const ChoiceItem &item) { return same_choice_data(item.data, named); });
        if (named.isValid() && !listed)
            items.append({named.toString(), named});
        return items;
    };
    refill_keeping_data(status_filter, with_named({{ALL, QString(QStringLiteral(""))},
                                                   {DEADLINE_STATUS_ACTIVE, DEADLINE_STATUS_ACTIVE},
                                                   {DEADLINE_STATUS_EXPIRED, DEADLINE_STATUS_EXPIRED},
                                                   {DEADLINE_STATUS_COMPLETED, DEADLINE_STATUS_COMPLETED}},
                                                  m_named_status));
    refill_keeping_data(deadline_type_filter, with_named(types, m_named_type));
    refill_keeping_data(employer_filter, employers);
}

// Reads the item data and not the shown text, so the label "Все" never reaches the repository. The
// search text is passed on as typed, without trimming.
DeadlineListFilter DeadlinesTab::chosen_filter() const {
    return {status_filter->currentData().toString().trimmed(), deadline_type_filter->currentData().toString().trimmed(),
            item_data_id(employer_filter->currentData()), search_edit->text()};
}

// Reloads the table and keeps the selected deadline if it is still listed. New rows are collected
// aside and replace records only after reading and sorting are done, so an exception during the
// read leaves the old rows in place.
void DeadlinesTab::load_rows() {
    const int selected_view_row = table->selectionModel() && table->selectionModel()->hasSelection()
                                      ? table->selectionModel()->selectedRows().value(0).row()
                                      : -1;
    // The selection is remembered by deadline id because the place of a row can change with the
    // reload. EmployeeColumn is passed because cell() gives the id in that column alone.
    const qint64 selected_id = view_row_id(table, selected_view_row, EmployeeColumn).value_or(0);

    // The filter lists come from the rows read when no filter leaves any out; otherwise they
    // are read first, so that a choice that is gone falls back to "Все" before the rows are.
    DeadlineListFilter filter = chosen_filter();
    // If employer 7 is chosen and its last deadline has been deleted, reload_filters() sets that
    // list back to "Все". The filter is then read a second time, or the query would still ask for
    // employer 7.
    if (filter.narrows()) {
        reload_filters();
        filter = chosen_filter();
    }
    // The narrowings of a jump do not count here: they are applied after reading, so the rows read
    // still cover every choice.
    const bool choices_from_rows = !filter.narrows();

    deadline_rows::RowPreparer preparer(patent_jump_available());
    FilterChoices choices;
    deadline_rows::RowList prepared;
    std::vector<deadline_rows::OrderKey> keys;
    keys.reserve(size_t(records.size())); // as many as last time, most likely
    // One key serves all entries: it is moved into keys for a row that stays, and the next
    // prepare() fills it again.
    deadline_rows::OrderKey key;
    m_deadline_repository.for_each_list_entry(filter, [&](const DeadlineListEntry &entry) {
        // Prepared in place; rows of employees out of operation are dropped as they come.
        deadline_rows::Row &row = prepared.append();
        preparer.prepare(entry, row, &key);
        // Stands before the test below on purpose. A row hidden only by a jump's narrowing still
        // contributes its type and employer, so the lists do not shrink along with the table.
        if (row.operational && choices_from_rows)
            choices.add(row.deadline_type, entry.employer_id, entry.employer_name);
        if (!row.operational || (m_expiring_patents_only && !deadline_rows::is_patent_expiring_soon(row)) ||
            (m_employee_id > 0 && row.employee_id != m_employee_id)) {
            // Takes back the append above, so that prepared and keys keep the same length and
            // index i means the same row in both. The reference row is invalid after this call.
            prepared.remove_last();
            return;
        }
        keys.push_back(std::move(key));
    });
    if (choices_from_rows)
        fill_filters(choices.types(), choices.employers());

    // If an active, an expired and a completed deadline are read in that order, the result is {1,
    // 0, 2}: place 0 shows the row read second. Dropped rows have no key, so each index names a
    // row that exists.
    prepared.put_in_order(deadline_rows::display_order(keys));
    keys = {};
    // From here on, pointers from selected_record() to the previous rows are invalid. draw_table()
    // has to follow at once, since the model still has the old row count.
    records = std::move(prepared);

    draw_table();
    select_deadline(selected_id);
}

void DeadlinesTab::draw_table() {
    table->setSortingEnabled(false);
    // Derived from the table's font at each draw, so a change of that font is picked up with the
    // next reload.
    m_bold_font = table->font();
    m_bold_font.setBold(true);
    // The model gets a count and a function, no copies of the texts. It reads records whenever a
    // cell is painted, so records must already hold the new rows.
    m_model->set_rows(static_cast<int>(records.size()),
                      [this](int row, int column, int role) { return cell(row, column, role); });
    // Sizes measured for the earlier texts or font are dropped before the columns are fitted,
    // since the fitting measures through this delegate.
    m_sizes->clear_sizes();
    m_column_fitter->fit_to_contents();
}

// Answers the model for one cell and one role. The row is an index into records, which already
// gives the rows in display order; a role or column without an entry here gets an invalid value.
QVariant DeadlinesTab::cell(int row, int column, int role) const {
    if (row < 0 || row >= records.size())
        return {};
    const deadline_rows::Row &record = records[row];
    // An empty text becomes an invalid value, which means no tooltip.
    const auto tip = [](const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); };
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case EmployeeColumn:
            return record.employee_full_name;
        case OwnerColumn:
            return record.owner_label;
        case TypeColumn:
            return record.deadline_type;
        case ContextColumn:
            return record.context_label;
        case DateColumn:
            return deadline_rows::date_text(record);
        case UrgencyColumn:
            return record.urgency_label;
        case ActionColumn:
            return record.next_action_label;
        default:
            return {};
        }
    case Qt::ToolTipRole:
        switch (column) {
        case ContextColumn:
            return tip(deadline_rows::context_tooltip(record));
        case UrgencyColumn:
            return tip(deadline_rows::status_priority_label(record));
        case ActionColumn:
            return tip(deadline_rows::next_action_tooltip(record));
        default:
            return tip(deadline_rows::record_tooltip(record));
        }
    case Qt::ForegroundRole:
        // Owner, context and date keep the table's normal text colour.
        if (column == EmployeeColumn || column == TypeColumn || column == UrgencyColumn || column == ActionColumn)
            return m_tone_brushes[static_cast<int>(record.tone)];
        return {};
    case Qt::FontRole:
        return column == UrgencyColumn ? QVariant(m_bold_font) : QVariant();
    case Qt::TextAlignmentRole:
        if (column == TypeColumn || column == DateColumn || column == UrgencyColumn || column == ActionColumn)
            return int(Qt::AlignCenter);
        return {};
    case Qt::UserRole:
        // The only place where a cell gives out the deadline id; load_rows() depends on it to
        // restore the selection.
        return column == EmployeeColumn ? QVariant::fromValue(record.id) : QVariant();
    default:
        return {};
    }
}

// Selects the row of the given deadline, or the first row when the id is 0 or no longer listed, as
// after a deletion. An empty list is left without a selection.
void DeadlinesTab::select_deadline(qint64 deadline_id) {
    if (records.isEmpty())
        return;
    int row = 0;
    if (deadline_id > 0) {
        for (int i = 0; i < records.size(); ++i) {
            if (records[i].id == deadline_id) {
                row = i;
                break;
            }
        }
    }
    // Translates the index in records into the place in the view; a negative answer falls back to
    // the first row.
    const int view_row = std::max(0, m_model->view_row(row));
    table->setCurrentIndex(m_model->index(view_row, 0));
    table->selectRow(view_row);
}

// Returns a pointer into records, or null without a selection. It is good only until the next
// reload, so callers copy the id or the row before doing anything that may reload.
const deadline_rows::Row *DeadlinesTab::selected_record() const {
    if (!table->selectionModel())
        return nullptr;
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    // The selection counts rows as the view shows them, so the number has to be turned back into
    // an index of records.
    const int row = m_model->source_row(rows.first().row());
    return row >= 0 && row < records.size() ? &records[row] : nullptr;
}

void DeadlinesTab::recalculate_selected_employee() {
    const deadline_rows::Row *record = selected_record();
    // No selection and a deadline without an employee both come out as 0 and get the same message.
    const qint64 employee_id = record ? record->employee_id : 0;
    if (employee_id <= 0) {
        MessageBox::information(this, TITLE,
                                QStringLiteral("Выберите запись срока, чтобы пересчитать сроки для этого работника."));
        return;
    }
    // The list is reloaded only if the recalculation went through; after a failure it stays as it
    // was.
    if (guard(this, TITLE, QStringLiteral("Не удалось пересчитать сроки."),
              [&] { m_deadline_service.regenerate_for_employee(employee_id); }))
        refresh_after_external_change();
}

void DeadlinesTab::recalculate_all() {
    if (guard(this, TITLE, QStringLiteral("Не удалось пересчитать сроки."),
              [this] { m_deadline_service.regenerate_for_all(); }))
        refresh_after_external_change();
}

void DeadlinesTab::mark_completed() {
    const deadline_rows::Row *record = selected_record();
    if (!record) {
        MessageBox::information(this, TITLE, QStringLiteral("Выберите срок, который нужно отметить исполненным."));
        return;
    }
    // Copied while the record is known to be valid; the reload below replaces it.
    const qint64 deadline_id = record->id;
    if (guard(this, TITLE, QStringLiteral("Не удалось отметить срок исполненным."),
              [&] { m_deadline_repository.mark_completed(deadline_id); }))
        refresh_data();
}

void DeadlinesTab::delete_deadline() {
    const deadline_rows::Row *record = selected_record();
    if (!record) {
        MessageBox::information(this, TITLE, QStringLiteral("Выберите срок для удаления."));
        return;
    }
    // Copied before the question: a refresh while it is open replaces the rows.
    const qint64 deadline_id = record->id;
    const QString type = record->deadline_type;
    if (!MessageBox::question(this, QStringLiteral("Удаление срока"),
                              QStringLiteral("Удалить срок «") + type + QStringLiteral("»?")))
        return;
    if (guard(this, TITLE, QStringLiteral("Не удалось удалить срок."),
              [&] { m_deadline_repository.delete_record(deadline_id); }))
        refresh_after_external_change();
}

// Asks the navigator at the moment of the call, unlike Row::patent_jump_available, which keeps the
// answer from when the row was prepared.
bool DeadlinesTab::patent_jump_available() const {
    return m_navigator && m_navigator->can_show_patent_workflow();
}

void DeadlinesTab::jump_to_patent_workflow(qint64 employee_id) {
    // Tested again although the menu entry is already disabled in this case; it also ensures that
    // m_navigator is not null in the call at the end.
    if (!patent_jump_available()) {
        MessageBox::information(this, TITLE, QStringLiteral("Переход в Патентный контур недоступен в текущем окне."));
        return;
    }
    if (employee_id <= 0) {
        MessageBox::warning(this, TITLE, QStringLiteral("Не удалось определить работника для перехода."));
        return;
    }
    m_navigator->show_patent_workflow(employee_id);
}

// Builds the menu for an index of records and returns null when the index is out of range. The
// caller owns the menu and has to keep it alive while it is open.
std::unique_ptr<QMenu> DeadlinesTab::build_row_menu(int row) {
    if (row < 0 || row >= records.size())
        return nullptr;
    // A copy, because the actions run later and may reload the list; the functions below capture
    // this copy or the plain id.
    const deadline_rows::Row record = records[row];
    const qint64 employee_id = record.employee_id;
    const bool available = employee_id > 0;
    const bool patent = record.patent_related;
    const bool rkl = record.rkl_related;

    auto menu = std::make_unique<QMenu>(this);
    // Each action runs under guard, so a failure is reported with a common message instead of
    // leaving the signal handler as an exception.
    const auto add = [this](QMenu *into, const QString &text, bool enabled, std::function<void()> action) {
        QAction *entry = into->addAction(text);
        entry->setEnabled(enabled);
        connect(entry, &QAction::triggered, this, [this, action = std::move(action)] {
            guard(this, TITLE, QStringLiteral("Не удалось выполнить действие."), action);
        });
        return entry;
    };
    // Makes an action that opens the card with a given first step. Its copy of the record belongs
    // to the returned function, which outlives this method.
    const auto card = [this, record](const QString &initial_action) {
        return [this, record, initial_action] { open_employee_card(record, initial_action); };
    };

    add(menu.get(), QStringLiteral("Открыть карточку работника"), available, card(QString()));
    add(menu.get(), QStringLiteral("Сформировать пакет миграционного контроля"), available, [this, employee_id] {
        if (packet_launcher)
            packet_launcher(this, employee_id, TITLE);
    });
    add(menu.get(), QStringLiteral("Сформировать сводку миграционного контроля"), available, [this, employee_id] {
        if (summary_launcher)
            summary_launcher(this, employee_id, TITLE);
    });
    // Checks that do not fit the row are shown disabled, so the menu keeps its shape; the entries
    // for opening evidence below appear only when there is some.
    add(menu.get(), QStringLiteral("Открыть проверку патента"), available && patent, card(kInitialPatentCheck));
    add(menu.get(), QStringLiteral("Открыть проверку РКЛ"), available && rkl, card(kInitialRklCheck));
    QMenu *evidence = menu->addMenu(QStringLiteral("Приложить доказательство"));
    add(evidence, QStringLiteral("По патенту"), available && patent, card(kInitialPatentEvidence));
    add(evidence, QStringLiteral("По РКЛ"), available && rkl, card(kInitialRklEvidence));
    // The attachment service is asked last, so rows without an employee or unrelated to a patent
    // cost no lookup.
    if (available && patent && m_attachment_service.has_verification_evidence(employee_id, kPatentField))
        add(menu.get(), QStringLiteral("Открыть доказательство патента"), true,
            [this, employee_id] { open_evidence(employee_id, kPatentField); });
    if (available && rkl && m_attachment_service.has_verification_evidence(employee_id, kRklField))
        add(menu.get(), QStringLiteral("Открыть доказательство РКЛ"), true,
            [this, employee_id] { open_evidence(employee_id, kRklField); });
    menu->addSeparator();
    add(menu.get(), QStringLiteral("Открыть Патентный контур"), available && patent && patent_jump_available(),
        [this, employee_id] { jump_to_patent_workflow(employee_id); });
    return menu;
}

void DeadlinesTab::show_row_menu(const QPoint &position) {
    // The position is relative to the viewport, both for rowAt() and for mapToGlobal() below.
    // Under the last row rowAt() gives -1, and no menu opens.
    const int view_row = table->rowAt(position.y());
    const int row = m_model->source_row(view_row);
    if (row < 0)
        return;
    // Selects the row under the pointer first, so the highlighted row is the one the menu acts on.
    table->setCurrentIndex(m_model->index(view_row, 0));
    table->selectRow(view_row);
    // Declared outside the guarded call so that it survives it. It stays null if building fails,
    // for example in the evidence lookup.
    std::unique_ptr<QMenu> menu;
    if (!guard(this, TITLE, QStringLiteral("Не удалось открыть меню."), [&] { menu = build_row_menu(row); }) ||
        !menu)
        return;
    // Blocks until the menu closes, so the menu lives long enough for the chosen action and is
    // deleted on return.
    menu->exec(table->viewport()->mapToGlobal(position));
}

void DeadlinesTab::open_selected_card() {
    const deadline_rows::Row *record = selected_record();
    if (!record) {
        MessageBox::information(this, TITLE, QStringLiteral("Выберите срок, чтобы открыть карточку работника."));
        return;
    }
    // The card can trigger a reload while it is open, which would leave a reference into records
    // dangling.
    const deadline_rows::Row copy = *record;
    guard(this, TITLE, QStringLiteral("Не удалось открыть карточку работника."), [&] { open_employee_card(copy); });
}

// Reads the employee anew by id and hands that record to the card; the row supplies nothing but
// the id.
void DeadlinesTab::open_employee_card(const deadline_rows::Row &row, const QString &initial_action) {
    const qint64 employee_id = row.employee_id;
    if (employee_id <= 0) {
        MessageBox::warning(this, TITLE, QStringLiteral("Не удалось определить работника для выбранного срока."));
        return;
    }
    const std::optional<Record> employee = m_employee_repository.get_by_id(employee_id);
    if (!employee) {
        // The row is gone (deleted elsewhere): the list still shows what it had.
        MessageBox::warning(this, TITLE, QStringLiteral("Карточка работника не найдена."));
        // Reloads so that the list no longer offers a row whose employee cannot be opened.
        refresh_after_external_change();
        return;
    }
    run_card(*employee, initial_action);
}

void DeadlinesTab::run_card(const QVariantMap &employee, const QString &initial_action) {
    // The last value is a callback through which the card can have the views reloaded after a
    // change.
    run_employee_card(this, {employee, initial_action, TITLE, PERSIST_WARNING, [this] { refresh_related_views(); }});
}

// With a navigator the change is announced to it, so other views can follow; without one this tab
// reloads only itself.
void DeadlinesTab::refresh_related_views() {
    if (m_navigator)
        m_navigator->employee_data_changed();
    else
        refresh_after_external_change();
}

// Any status other than "opened" ends in a message. An empty one is replaced by a general text,
// and every level except "info" is shown as a warning.
void DeadlinesTab::open_evidence(qint64 employee_id, const QString &field_name) {
    const EvidenceResolution result = m_attachment_service.open_verification_evidence(employee_id, field_name);
    if (result.status == QStringLiteral("opened"))
        return;
    const QString message = result.message.isEmpty() ? QStringLiteral("Не удалось открыть доказательство.") : result.message;
    if (result.message_level == QStringLiteral("info"))
        MessageBox::information(this, TITLE, message);
    else
        MessageBox::warning(this, TITLE, message);
}
