/*
 * Builds a tab with counter tiles, a filtered patent queue and a details panel, and runs actions
 * on the chosen workflow. refresh_data is the hub: it reads the filtered snapshots into
 * workflow_rows in priority order, then fills the tiles, the table and the details. Selecting a
 * row has the service evaluate that workflow again, and show_workflow keeps the result in
 * current_snapshot and item_rows, on which the buttons act. Table rows are tied to snapshots by
 * workflow id, not position, since the user may sort them. Actions that change data finish with a
 * refresh, and service errors end in a message box.
 */
#include "ui/tabs/patent_workflow_tab.h"

#include "platform/desktop_opener.h"
#include "services/cut_form_fields.h"
#include "services/date_utils.h"
#include "services/deadline_status.h"
#include "services/patent_workflow_model.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/employer_dialog.h"
#include "ui/dialogs/employment_dialog.h"
#include "ui/employee_card_protocol.h"
#include "ui/dialogs/patent_workflow_dialog.h"
#include "ui/dialogs/patent_workflow_item_dialog.h"
#include "ui/item_data_id.h"
#include "ui/message_box.h"
#include "ui/navigator.h"
#include "ui/record_card_protocol.h"
#include "ui/refresh_hold.h"
#include "ui/tabs/patent_queue_rules.h"
#include "ui/tone_palette.h"
#include "ui/ui_guard.h"
#include "ui/widgets/choice_list.h"
#include "ui/widgets/column_fitter.h"
#include "ui/widgets/column_limits.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/generated_documents_history_widget.h"
#include "ui/widgets/tab_heading_label.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The panels' widths in a tab of 1300 px (wider or narrower tabs keep the proportion), and
// how narrow a narrowed queue column gets.
constexpr int QUEUE_PANEL_WIDTH = 980;
constexpr int DETAILS_PANEL_WIDTH = 320;
constexpr int QUEUE_COLUMN_MINIMUM_WIDTH = 90;
// The letters a filter list is wide enough for.
constexpr int FILTER_CONTENTS_LENGTH = 14;
const QString MUTED_TEXT_STYLE = QStringLiteral("color: #5f6b7a;");
const QString PLAIN_CELL_COLOR = QStringLiteral("#202020");

// These texts are map keys as well as captions: build_right_panel stores each value label under
// its caption, and show_snapshot looks it up by the same literal. A caption changed here but not
// there makes the lookup return a null label, which set_label would then dereference. The same
// holds for PATENT_ROWS.
const QStringList SUMMARY_ROWS = {
    QStringLiteral("Работник"), QStringLiteral("Работодатель"), QStringLiteral("Трудоустройство"),
    QStringLiteral("Тип"),      QStringLiteral("Статус"),       QStringLiteral("Готовность"),
    QStringLiteral("Обновлено"), QStringLiteral("Готовность по группам")};
const QStringList PATENT_ROWS = {
    QStringLiteral("Проверка"),       QStringLiteral("Статус"),           QStringLiteral("Режим"),
    QStringLiteral("Дата проверки"),  QStringLiteral("Доказательство"),   QStringLiteral("Повторная проверка"),
    QStringLiteral("Срок патента"),   QStringLiteral("Комментарий")};
// The object names of those rows' values, in the same order.
const QStringList SUMMARY_NAMES = {"summary_employee",   "summary_employer",  "summary_employment",
                                   "summary_type",       "summary_status",    "summary_readiness",
                                   "summary_updated",    "summary_groups"};
const QStringList PATENT_NAMES = {"patent_check",      "patent_status",   "patent_mode",    "patent_checked_at",
                                  "patent_evidence",   "patent_recheck",  "patent_deadline", "patent_comment"};

// Each of these texts is both the button's caption and its key in action_buttons, so the handlers
// table and update_buttons find a button by its constant. ATTACH_EVIDENCE and OPEN_DEADLINES also
// caption entries of the queue's context menu.
const QString OPEN_EMPLOYEE = QStringLiteral("Открыть работника");
const QString RECORD_PATENT_CHECK = QStringLiteral("Зафиксировать проверку патента");
const QString ATTACH_EVIDENCE = QStringLiteral("Приложить доказательство");
const QString OPEN_EMPLOYER = QStringLiteral("Открыть работодателя");
const QString OPEN_EMPLOYMENT = QStringLiteral("Открыть трудоустройство");
const QString EMPLOYER_PACKET = QStringLiteral("Сформировать пакет работодателя");
const QString PATENT_PACKET = QStringLiteral("Сформировать пакет по патенту");
const QString FULL_PACKET = QStringLiteral("Сформировать полный патентный пакет");
const QString OPEN_DOCUMENTS = QStringLiteral("Открыть сгенерированные документы");
const QString OPEN_DEADLINES = QStringLiteral("Открыть сроки патента");
const QString RECALCULATE = QStringLiteral("Пересчитать сроки");
const QString REFRESH_CHECKS = QStringLiteral("Обновить автопроверки");
const QStringList ACTION_BUTTONS = {OPEN_EMPLOYEE,   RECORD_PATENT_CHECK, ATTACH_EVIDENCE, OPEN_EMPLOYER,
                                    OPEN_EMPLOYMENT, EMPLOYER_PACKET,     PATENT_PACKET,   FULL_PACKET,
                                    OPEN_DOCUMENTS,  OPEN_DEADLINES,      RECALCULATE,     REFRESH_CHECKS};
// Paired with ACTION_BUTTONS by index. A new action needs an entry at the same position in both
// lists and a row in the handlers table of build_right_panel.
const QStringList ACTION_BUTTON_NAMES = {
    "open_employee_button",   "record_patent_check_button", "attach_evidence_button", "open_employer_button",
    "open_employment_button", "employer_packet_button",     "patent_packet_button",   "full_packet_button",
    "open_documents_button",  "open_deadlines_button",      "recalculate_button",     "refresh_checks_button"};

const TonePalette &palette() { return TonePalette::orange(); }

QString text_of(const QVariantMap &record, const char *key) { return record.value(QString::fromLatin1(key)).toString(); }

// An id that cannot be read becomes 0. The callers test for id > 0 or id <= 0, so a missing link
// and a missing snapshot take the same path.
qint64 id_of(const QVariantMap &record, const char *key) {
    return item_data_id(record.value(QString::fromLatin1(key))).value_or(0);
}

// The values come from records, and a label would by default guess whether a text is rich text.
// Plain format shows a name or comment with angle brackets as it was typed.
QLabel *value_label(QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Sets the style on every call, also without a tone, because the labels are reused: otherwise the
// colour of the workflow shown before would stay on the new text.
void set_label(QLabel *label, const QString &text, const QString &tone = QString()) {
    label->setText(text);
    label->setStyleSheet(palette().label_style(tone));
}

// The item has no owner until the caller puts it into a table with setItem, which takes it over.
QTableWidgetItem *cell(const QString &text, const QString &tooltip = QString()) {
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (!tooltip.isEmpty())
        item->setToolTip(tooltip);
    return item;
}

// A toned cell: the tone's colour, or the plain text colour for no tone or an unknown one.
void paint(QTableWidgetItem *item, const QString &tone) {
    if (!palette().paint_item(item, tone))
        item->setForeground(QBrush(QColor(PLAIN_CELL_COLOR)));
}

// Shared by the queue and the items table. The labels must be set before the tool tips, because
// horizontalHeaderItem returns null for a column without a header item. Sorting is left off here,
// and selected_item depends on that for the items table.
void prepare_table(QTableWidget *table, const QStringList &headers) {
    table->setColumnCount(int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    // A narrowed column elides its header too; the whole header is its tool tip.
    for (int column = 0; column < table->columnCount(); ++column)
        table->horizontalHeaderItem(column)->setToolTip(headers[column]);
    table->setWordWrap(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setAlternatingRowColors(true);
}

// A tone the palette does not know is shown as neutral, so both the background and the text colour
// are always filled in from one known tone.
QString counter_style(const QString &tone) {
    const QString shown = palette().knows(tone) ? tone : TONE_NEUTRAL;
    return QStringLiteral("border: 1px solid #d9dee5; border-radius: 8px; padding: 6px 10px; background: %1; "
                          "color: %2; font-weight: 600;")
        .arg(palette().background(shown), palette().color(shown));
}

// Refills a list of fixed texts whose first entry carries the empty text, choosing again
// the first entry whose text or value is the remembered text.
void refill_text_filter(QComboBox *combo, const QString &all_text, const QStringList &values) {
    // Clearing and filling the list changes its current index, and that signal runs refresh_data,
    // which comes back here through reload_filters. The blocker lasts to the end of the function,
    // so it covers the final setCurrentIndex too.
    const QSignalBlocker blocker(combo);
    const QString remembered = combo->count() ? combo->currentText() : QString();
    combo->clear();
    combo->addItem(all_text, QString(QLatin1String("")));
    for (const QString &value : values)
        combo->addItem(value, value);
    // Index 0 is the "all" entry. It stays chosen on the first fill and when the remembered text
    // is no longer in the list.
    int index = 0;
    if (!remembered.isEmpty()) {
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemText(i) == remembered || combo->itemData(i).toString() == remembered) {
                index = i;
                break;
            }
    }
    combo->setCurrentIndex(index);
}


} // namespace

// The order is shared with the cells list in fill_queue and with the column numbers given to the
// ColumnFitter in build_left_panel. Moving a header means changing both.
const QStringList PatentWorkflowTab::WORKFLOW_HEADERS = {
    QStringLiteral("ФИО"),           QStringLiteral("Работодатель / точка"), QStringLiteral("Статус патента"),
    QStringLiteral("Срок патента"),  QStringLiteral("Последняя проверка"),   QStringLiteral("Доказательство"),
    QStringLiteral("Что сделать"),   QStringLiteral("Обновлено")};
// fill_items writes its cells to columns 0 to 6 in this order.
const QStringList PatentWorkflowTab::ITEM_HEADERS = {QStringLiteral("Группа"),     QStringLiteral("Пункт"),
                                                     QStringLiteral("Обяз."),      QStringLiteral("Готовность"),
                                                     QStringLiteral("Статус"),     QStringLiteral("Срок"),
                                                     QStringLiteral("Документ")};

// The cards and launchers are called through function members, so assigning another function
// changes what opens without touching the handlers. They are set before the screen is built.
// Without FirstFill::WhileBuilt the queue, the filters and the tiles stay empty until refresh_data
// or show_employee is called.
PatentWorkflowTab::PatentWorkflowTab(QWidget *parent, FirstFill first_fill) : QWidget(parent) {
    // The lambda's parent parameter hides the constructor's: the card gets the widget passed at
    // the call, which in open_card_for is the tab itself. The returned flag decides whether the
    // related views are refreshed.
    employee_card_runner = [](QWidget *parent, const QVariantMap &employee, const QString &initial_action) {
        return ::run_employee_card(parent, {employee, initial_action, TITLE, PERSIST_WARNING, {}}).accepted;
    };
    employer_card_runner = [](QWidget *parent, const QVariantMap &record, const RecordStore &store) {
        return open_record_card<EmployerDialog>(
            parent, {record, TITLE, QStringLiteral("Не удалось сохранить работодателя."), store, {}, {}});
    };
    // The store function comes from run_record_card and already knows the record's id, so the
    // dialog only has to supply its data.
    employment_card_runner = [](QWidget *parent, const QVariantMap &record, const RecordStore &store) {
        EmploymentDialog dialog(parent, record);
        return run_and_store(dialog, TITLE, QStringLiteral("Не удалось сохранить трудоустройство."),
                             [&] { store(dialog.get_data()); });
    };
    packet_launcher = [this](QWidget *parent, qint64 employee_id, const QString &title,
                             GeneratedDocumentsHistoryWidget *history) {
        m_packet_launcher.launch(parent, employee_id, title, {history});
    };
    summary_launcher = [this](QWidget *parent, qint64 employee_id, const QString &title,
                              GeneratedDocumentsHistoryWidget *history) {
        m_summary_launcher.launch(parent, employee_id, title, {history});
    };
    build_screen();
    // Has to come after build_screen, because the refresh reads the filter lists and the table.
    if (first_fill == FirstFill::WhileBuilt)
        refresh_data();
}

PatentWorkflowTab::~PatentWorkflowTab() = default;

// Lays out the heading, the tiles and the splitter from top to bottom. The widgets are created
// empty: set_counters gives the tiles their text and style, and refresh_data fills the rest.
void PatentWorkflowTab::build_screen() {
    auto *layout = new QVBoxLayout(this);
    title_label = new TabHeadingLabel(TITLE, this);
    title_label->setObjectName(QStringLiteral("title_label"));
    layout->addWidget(title_label);
    info_label = new QLabel(
        QStringLiteral("Операционный центр для приема и прекращения работы патентных работников. Готовность "
                       "считается на основе существующих карточек, проверок, сроков, вложений и уже работающей "
                       "генерации документов."),
        this);
    info_label->setObjectName(QStringLiteral("info_label"));
    info_label->setWordWrap(true);
    info_label->setStyleSheet(MUTED_TEXT_STYLE);
    layout->addWidget(info_label);

    auto *queue_group = new QGroupBox(QStringLiteral("Очередь по патентам"), this);
    // Above both panels, so that the tiles have the tab's width; each keeps its title on one
    // line, and the tiles wrap onto a further row only in a narrow window.
    auto *tiles = new FlowLayout(queue_group, 8);
    tiles->setContentsMargins(8, 6, 8, 8);
    // The keys come from the same rules as the counts. set_counters looks a tile up by its
    // counter's key without a null test, so each counter needs a tile made here.
    for (const QString &key : patent_queue::COUNTER_KEYS) {
        auto *label = new QLabel(queue_group);
        label->setObjectName(QStringLiteral("counter_") + key);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        counter_labels.insert(key, label);
        tiles->addWidget(label);
    }
    layout->addWidget(queue_group);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(build_left_panel());
    auto *scroll = new QScrollArea(splitter);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes over the panel. This must come before the minimum width is set, since
    // that asks the panel, through the scroll area, for its own minimum size.
    scroll->setWidget(build_right_panel());
    // The details scroll up and down, never sideways: the splitter leaves them their width.
    scroll->setMinimumWidth(scroll->widget()->minimumSizeHint().width() +
                            scroll->verticalScrollBar()->sizeHint().width());
    splitter->addWidget(scroll);
    // The queue is what the tab is for: it takes the larger part, and the details scroll.
    splitter->setChildrenCollapsible(false);
    splitter->setSizes({QUEUE_PANEL_WIDTH, DETAILS_PANEL_WIDTH});
    // The stretch gives spare height to the splitter, so the heading and the tiles keep theirs.
    layout->addWidget(splitter, 1);
}

// Creates the filters, the queue buttons and the queue table and connects them. The panel is
// parented to the tab for now; adding it to the splitter moves it there.
QWidget *PatentWorkflowTab::build_left_panel() {
    auto *panel = new QWidget(this);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);


    auto *hint = new QLabel(QStringLiteral("Список показывает, с кем по патентам нужно работать прямо сейчас: "
                                           "истёкшие, истекающие, без проверки и без доказательств поднимаются "
                                           "выше."),
                            panel);
    hint->setWordWrap(true);
    hint->setStyleSheet(MUTED_TEXT_STYLE);
    layout->addWidget(hint);

    // Two filters a row, each label beside its list.
    auto *filters = new QGroupBox(QStringLiteral("Фильтры очереди"), panel);
    auto *form = new QGridLayout(filters);
    form->setContentsMargins(8, 6, 8, 6);
    form->setVerticalSpacing(4);
    employee_filter = new QComboBox(filters);
    employer_filter = new QComboBox(filters);
    workflow_type_filter = new QComboBox(filters);
    workflow_status_filter = new QComboBox(filters);
    employee_filter->setObjectName(QStringLiteral("employee_filter"));
    employer_filter->setObjectName(QStringLiteral("employer_filter"));
    workflow_type_filter->setObjectName(QStringLiteral("workflow_type_filter"));
    workflow_status_filter->setObjectName(QStringLiteral("workflow_status_filter"));
    const QList<std::pair<QString, QComboBox *>> filter_rows = {{QStringLiteral("Работник"), employee_filter},
                                                               {QStringLiteral("Работодатель"), employer_filter},
                                                               {QStringLiteral("Тип процесса"), workflow_type_filter},
                                                               {QStringLiteral("Статус"), workflow_status_filter}};
    for (int i = 0; i < filter_rows.size(); ++i) {
        QComboBox *combo = filter_rows[i].second;
        // A long name is elided in the closed list rather than widening the panel.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(FILTER_CONTENTS_LENGTH);
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Each filter takes two grid columns, a label and its list. For i = 3 that is row 1, label
        // in column 2 and list in column 3. Only the list columns 1 and 3 are stretched below, so
        // the labels keep their natural width.
        form->addWidget(new QLabel(filter_rows[i].first, filters), i / 2, (i % 2) * 2);
        form->addWidget(combo, i / 2, (i % 2) * 2 + 1);
    }
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    layout->addWidget(filters);
    // A change in any filter reruns the whole refresh, including the filter lists themselves. Code
    // that sets a filter must therefore block its signals, as the refill functions and
    // show_employee do.
    for (QComboBox *filter : {employee_filter, employer_filter, workflow_type_filter, workflow_status_filter})
        connect(filter, &QComboBox::currentIndexChanged, this, [this] { refresh_data(); });

    auto *buttons = new FlowLayout(nullptr, 8);
    create_button = new QPushButton(QStringLiteral("Создать процесс"), panel);
    open_button = new QPushButton(QStringLiteral("Открыть"), panel);
    refresh_button = new QPushButton(QStringLiteral("Обновить"), panel);
    archive_button = new QPushButton(QStringLiteral("Архивировать"), panel);
    refresh_readiness_button = new QPushButton(QStringLiteral("Обновить готовность"), panel);
    create_button->setObjectName(QStringLiteral("create_button"));
    open_button->setObjectName(QStringLiteral("open_button"));
    refresh_button->setObjectName(QStringLiteral("refresh_button"));
    archive_button->setObjectName(QStringLiteral("archive_button"));
    refresh_readiness_button->setObjectName(QStringLiteral("refresh_readiness_button"));
    const QList<QPushButton *> queue_buttons = {create_button, open_button, refresh_button, archive_button,
                                                refresh_readiness_button};
    for (QPushButton *button : queue_buttons)
        buttons->addWidget(button);
    layout->addLayout(buttons);
    connect(create_button, &QPushButton::clicked, this, &PatentWorkflowTab::create_workflow);
    connect(open_button, &QPushButton::clicked, this, &PatentWorkflowTab::open_selected_workflow);
    connect(refresh_button, &QPushButton::clicked, this, &PatentWorkflowTab::refresh_data);
    connect(archive_button, &QPushButton::clicked, this, &PatentWorkflowTab::archive_selected_workflow);
    connect(refresh_readiness_button, &QPushButton::clicked, this, &PatentWorkflowTab::refresh_selected_workflows);

    queue_table = new QTableWidget(panel);
    queue_table->setObjectName(QStringLiteral("queue_table"));
    prepare_table(queue_table, WORKFLOW_HEADERS);
    // The name, the owner, the next step and the patent status give way down to their
    // headers; their cells elide, with the whole text in the tool tip. Dates stay whole.
    m_queue_fitter =
        new ColumnFitter(queue_table, {0, 1, 6, 2}, QUEUE_COLUMN_MINIMUM_WIDTH, ColumnFitter::Headers::KeepWhole);
    ColumnLimits::apply(queue_table);
    queue_table->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView *header = queue_table->horizontalHeader();
    header->setSectionsClickable(true);
    // No column may look sorted at first, because the rows come in priority order, which no single
    // header describes.
    header->setSortIndicatorShown(false);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // Until the user clicks a header, every fill shows the priority order; from the first
    // click on, the toolkit's header sort takes over and later fills keep that column.
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int section) {
        // Handles the first click only. Once sorting is enabled, the table reacts to header clicks
        // by itself.
        if (m_user_sorted)
            return;
        m_user_sorted = true;
        header->setSortIndicatorShown(true);
        // The column has to be set before sorting is enabled, because enabling it sorts at once by
        // the header's current section and order.
        header->setSortIndicator(section, Qt::AscendingOrder);
        queue_table->setSortingEnabled(true);
    });
    // Every selection change makes the service evaluate the workflow again. Code that moves the
    // selection itself blocks the table's signals and then shows the workflow once.
    connect(queue_table, &QTableWidget::itemSelectionChanged, this, &PatentWorkflowTab::open_selected_workflow);
    connect(queue_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const std::optional<qint64> id = table_row_id(queue_table, row);
        if (!id)
            return;
        // Normally the first click of the double click has already selected and opened the row.
        // This catches the case where the current row is another one, since open_employee_card
        // works from current_snapshot and not from the clicked row.
        if (current_table_row_id(queue_table) != id)
            select_workflow(*id);
        open_employee_card();
    });
    connect(queue_table, &QTableWidget::customContextMenuRequested, this, &PatentWorkflowTab::show_queue_menu);
    layout->addWidget(queue_table, 1);
    return panel;
}

// Builds the details from top to bottom: summary, patent check, quick actions, problems, items and
// generated documents. It only creates and connects widgets; show_snapshot and clear_details give
// them content.
QWidget *PatentWorkflowTab::build_right_panel() {
    auto *panel = new QWidget(this);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);

    // Takes the label map by reference, so the same code fills summary_labels and patent_labels,
    // each keyed by its row caption.
    auto add_form_group = [&](const QString &title, const QStringList &rows, QMap<QString, QLabel *> &labels) {
        auto *group = new QGroupBox(title, panel);
        auto *form = new QFormLayout(group);
        for (const QString &row : rows) {
            QLabel *label = value_label(group);
            labels.insert(row, label);
            form->addRow(row, label);
        }
        layout->addWidget(group);
    };
    add_form_group(QStringLiteral("Сводка процесса"), SUMMARY_ROWS, summary_labels);
    add_form_group(QStringLiteral("Статус проверки патента"), PATENT_ROWS, patent_labels);
    // The object names are matched by index, so SUMMARY_ROWS and SUMMARY_NAMES must keep the same
    // length and order, and likewise the two patent lists below.
    for (int i = 0; i < SUMMARY_ROWS.size(); ++i)
        summary_labels.value(SUMMARY_ROWS[i])->setObjectName(SUMMARY_NAMES[i]);
    for (int i = 0; i < PATENT_ROWS.size(); ++i)
        patent_labels.value(PATENT_ROWS[i])->setObjectName(PATENT_NAMES[i]);

    auto *actions = new QGroupBox(QStringLiteral("Быстрые действия"), panel);
    auto *grid = new FlowLayout(actions, 8);
    for (int i = 0; i < ACTION_BUTTONS.size(); ++i) {
        auto *button = new QPushButton(ACTION_BUTTONS[i], actions);
        button->setObjectName(ACTION_BUTTON_NAMES[i]);
        action_buttons.insert(ACTION_BUTTONS[i], button);
        grid->addWidget(button);
    }
    layout->addWidget(actions);
    // Member function pointers of one type, so each action has to be a method without parameters
    // that returns nothing. It finds its workflow in current_snapshot. A button missing from this
    // table would appear but do nothing when clicked.
    const QList<std::pair<QString, void (PatentWorkflowTab::*)()>> handlers = {
        {OPEN_EMPLOYEE, &PatentWorkflowTab::open_employee_card},
        {RECORD_PATENT_CHECK, &PatentWorkflowTab::run_patent_assisted_check},
        {ATTACH_EVIDENCE, &PatentWorkflowTab::attach_patent_evidence},
        {OPEN_EMPLOYER, &PatentWorkflowTab::open_employer_card},
        {OPEN_EMPLOYMENT, &PatentWorkflowTab::open_employment_card},
        {EMPLOYER_PACKET, &PatentWorkflowTab::generate_employer_packet},
        {PATENT_PACKET, &PatentWorkflowTab::generate_patent_packet},
        {FULL_PACKET, &PatentWorkflowTab::generate_full_packet},
        {OPEN_DOCUMENTS, &PatentWorkflowTab::open_latest_generated_document},
        {OPEN_DEADLINES, &PatentWorkflowTab::open_patent_deadlines},
        {RECALCULATE, &PatentWorkflowTab::recalculate_deadlines},
        {REFRESH_CHECKS, &PatentWorkflowTab::refresh_verifications},
    };
    for (const auto &[text, handler] : handlers)
        connect(action_buttons.value(text), &QPushButton::clicked, this, handler);

    auto *problems = new QGroupBox(QStringLiteral("Проблемы и недостающие данные"), panel);
    auto *problems_layout = new QVBoxLayout(problems);
    problems_edit = new QPlainTextEdit(problems);
    problems_edit->setObjectName(QStringLiteral("problems_edit"));
    problems_edit->setReadOnly(true);
    problems_edit->setPlaceholderText(QStringLiteral("Здесь будут показаны недостающие данные и проблемные зоны процесса."));
    problems_layout->addWidget(problems_edit);
    layout->addWidget(problems);

    auto *items = new QGroupBox(QStringLiteral("Пункты оформления"), panel);
    auto *items_layout = new QVBoxLayout(items);
    auto *item_buttons = new FlowLayout(nullptr, 8);
    edit_item_button = new QPushButton(QStringLiteral("Изменить статус пункта"), items);
    open_item_document_button = new QPushButton(QStringLiteral("Открыть документ"), items);
    edit_item_button->setObjectName(QStringLiteral("edit_item_button"));
    open_item_document_button->setObjectName(QStringLiteral("open_item_document_button"));
    item_buttons->addWidget(edit_item_button);
    item_buttons->addWidget(open_item_document_button);
    items_layout->addLayout(item_buttons);
    items_table = new QTableWidget(items);
    items_table->setObjectName(QStringLiteral("items_table"));
    prepare_table(items_table, ITEM_HEADERS);
    ColumnLimits::apply(items_table);
    items_table->setMinimumHeight(220);
    items_layout->addWidget(items_table);
    layout->addWidget(items);
    connect(edit_item_button, &QPushButton::clicked, this, &PatentWorkflowTab::edit_selected_item);
    connect(open_item_document_button, &QPushButton::clicked, this, &PatentWorkflowTab::open_selected_item_document);

    auto *documents = new QGroupBox(QStringLiteral("Сгенерированные документы"), panel);
    auto *documents_layout = new QVBoxLayout(documents);
    // Starts without an entity. show_snapshot later gives it the employee of the shown workflow,
    // and clear_details takes that away again.
    history_widget = new GeneratedDocumentsHistoryWidget(
        QStringLiteral("employee"), std::nullopt,
        QStringLiteral("Документы, сгенерированные по работнику выбранного процесса."), documents);
    history_widget->setObjectName(QStringLiteral("history_widget"));
    history_widget->set_no_entity_text(QStringLiteral("Сгенерированные документы появятся после выбора процесса."));
    documents_layout->addWidget(history_widget);
    layout->addWidget(documents);
    return panel;
}

// ---- the queue -------------------------------------------------------------------------

void PatentWorkflowTab::reload_filters() {
    // The employees and employers are read again on each refresh, so additions made elsewhere turn
    // up here. The choice is restored by id, which survives a renamed employee, while the two
    // fixed lists below are restored by their text. Both callers catch what the repositories
    // throw.
    refill_choice_list(employee_filter, ALL_EMPLOYEES, choice_items_from_options(m_employee_repository.get_options()),
                       RestoreChoice::ByData);
    refill_choice_list(employer_filter, ALL_EMPLOYERS, choice_items_from_options(m_employer_repository.get_options()),
                       RestoreChoice::ByData);
    refill_text_filter(workflow_type_filter, ALL_TYPES, {patent_workflow::TYPE_HIRE, patent_workflow::TYPE_TERMINATION});
    refill_text_filter(workflow_status_filter, ALL_STATUSES,
                       {patent_workflow::STATUS_DRAFT, patent_workflow::STATUS_IN_PROGRESS, patent_workflow::STATUS_READY,
                        patent_workflow::STATUS_PARTIAL, patent_workflow::STATUS_COMPLETED,
                        patent_workflow::STATUS_ARCHIVE});
}

// Describes "no filter" in two ways: the id filters give an invalid QVariant when the list has no
// id chosen, and the type and status filters give the empty text carried by their first entry.
QVariantMap PatentWorkflowTab::current_filters() const {
    const auto id_value = [](const QComboBox *combo) {
        const std::optional<qint64> id = current_combo_id(combo);
        return id ? QVariant(*id) : QVariant();
    };
    return {{QStringLiteral("employee_id"), id_value(employee_filter)},
            {QStringLiteral("employer_id"), id_value(employer_filter)},
            {QStringLiteral("workflow_type"), workflow_type_filter->currentData().toString()},
            {QStringLiteral("workflow_status"), workflow_status_filter->currentData().toString()}};
}

// Reloads everything in a fixed order: filters, rows, tiles, table, then details. The selected id
// is read first because filling the table drops the selection.
void PatentWorkflowTab::refresh_data() {
    const std::optional<qint64> remembered = current_table_row_id(queue_table);
    try {
        reload_filters();
        // Assigned only when the service call and the ordering have both succeeded, so after an
        // error the old rows stay, in step with the table. The assignment invalidates pointers
        // from selected_workflow and workflow_entry, which must not be used across a refresh.
        workflow_rows = patent_queue::priority_order(m_service.get_workflow_rows(current_filters(), true));
    } catch (...) {
        MessageBox::warning(this, TITLE, current_error_text());
        return;
    }
    set_counters();
    {
        // Without the blocker, clearing the table and choosing a row would each run
        // open_selected_workflow and so an extra evaluation by the service. The block ends before
        // the details are shown.
        const QSignalBlocker blocker(queue_table);
        fill_queue();
        // The remembered workflow is searched by id, because it may now be in another row. If the
        // filters or a change removed it, the first row is taken instead, so a queue with rows
        // ends up with a workflow selected.
        if (remembered)
            for (int row = 0; row < queue_table->rowCount(); ++row)
                if (table_row_id(queue_table, row) == remembered) {
                    queue_table->setCurrentCell(row, 0);
                    break;
                }
        if (queue_table->currentRow() < 0 && queue_table->rowCount() > 0)
            queue_table->setCurrentCell(0, 0);
    }
    // The queue was evaluated just now: its entry is the selected workflow's snapshot.
    if (const QVariantMap *selected = selected_workflow())
        show_workflow(*selected);
    else
        show_workflow(std::nullopt);
}

// Shows the queue for one employee. The lists are reloaded first, so that an employee added since
// the last refresh can be found, and the other three filters are reset so that none of them hides
// the employee's workflows.
void PatentWorkflowTab::show_employee(qint64 employee_id) {
    try {
        reload_filters();
    } catch (...) {
        MessageBox::warning(this, TITLE, current_error_text());
        return;
    }
    {
        // Four unblocked changes could mean up to four refreshes, some with half the filters set.
        // The single refresh_data below runs after the blockers are gone and all the filters are
        // in place.
        const QSignalBlocker employee_blocker(employee_filter);
        const QSignalBlocker employer_blocker(employer_filter);
        const QSignalBlocker type_blocker(workflow_type_filter);
        const QSignalBlocker status_blocker(workflow_status_filter);
        // An id of 0 or less asks for all employees. An employee not in the list gives a negative
        // index, which max turns into the same "all" entry.
        const int index = employee_id > 0 ? find_choice_by_data(employee_filter, QVariant::fromValue(employee_id)) : 0;
        employee_filter->setCurrentIndex(std::max(0, index));
        employer_filter->setCurrentIndex(0);
        workflow_type_filter->setCurrentIndex(0);
        workflow_status_filter->setCurrentIndex(0);
    }
    refresh_data();
}

// Counts workflow_rows, so the tiles describe the queue as it is filtered now, not all workflows.
void PatentWorkflowTab::set_counters() {
    for (const patent_queue::Counter &counter : patent_queue::counters(workflow_rows)) {
        QLabel *label = counter_labels.value(counter.key);
        label->setText(counter.title + QLatin1Char('\n') + QString::number(counter.value));
        label->setStyleSheet(counter_style(counter.tone));
    }
}

// Writes workflow_rows into the table and drops the selection on the way. refresh_data is its
// caller: it blocks the table's signals around this call and restores the selection afterwards.
void PatentWorkflowTab::fill_queue() {
    // With sorting on, the table may move a row as soon as its sort cell is set, and the remaining
    // cells would land in another workflow's row.
    queue_table->setSortingEnabled(false);
    queue_table->clearContents();
    queue_table->setRowCount(int(workflow_rows.size()));
    for (int row = 0; row < workflow_rows.size(); ++row) {
        const QVariantMap &snapshot = workflow_rows[row];
        const patent_queue::QueueRow derived = patent_queue::derive_row(snapshot);
        const QString last_check = format_datetime_for_ui(snapshot.value(QStringLiteral("patent_verification_verified_at")));
        // A tone of nullopt leaves the item's own colour alone, while an empty or unknown tone is
        // painted in the plain text colour.
        struct Cell {
            QString text;
            bool centred;
            std::optional<QString> tone;
        };
        // One entry per column in the order of WORKFLOW_HEADERS. The name and the status share the
        // row's tone, while the deadline, the evidence and the next step have their own. An
        // unchecked patent thus has a muted name but a warning colour on its next step.
        const QList<Cell> cells = {
            {text_of(snapshot, "employee_name"), false, derived.row_tone},
            {derived.owner_text, false, std::nullopt},
            {derived.status_text, true, derived.row_tone},
            {derived.deadline_text.isEmpty() ? QStringLiteral("нет") : derived.deadline_text, true, derived.deadline_tone},
            {last_check.isEmpty() ? QStringLiteral("нет") : last_check, true, std::nullopt},
            {derived.evidence_text, true, derived.evidence_tone},
            {derived.next_step_text, true, derived.next_step_tone},
            {format_datetime_for_ui(snapshot.value(QStringLiteral("updated_at"))), false, std::nullopt},
        };
        for (int column = 0; column < cells.size(); ++column) {
            QTableWidgetItem *item = cell(cells[column].text, derived.tooltip);
            if (cells[column].centred)
                item->setTextAlignment(Qt::AlignCenter);
            if (cells[column].tone)
                paint(item, *cells[column].tone);
            queue_table->setItem(row, column, item);
        }
        // The id is the link from a table row to its snapshot. After a sort by the user, table row
        // 3 is in general not workflow_rows[3], so the other methods look the workflow up by this
        // id.
        set_row_id(queue_table, row, id_of(snapshot, "id"));
    }
    m_queue_fitter->fit_to_contents();
    // Sorts the new rows by the user's column at once. This happens before refresh_data looks for
    // the remembered row, so the row number it finds is still right afterwards.
    if (m_user_sorted)
        queue_table->setSortingEnabled(true);
}

// The pointer leads into workflow_rows and is good until the next refresh_data. Take a copy, or
// just the id, before anything that may refresh, such as a dialog or a message box.
const QVariantMap *PatentWorkflowTab::workflow_entry(qint64 workflow_id) const {
    for (const QVariantMap &entry : workflow_rows)
        if (id_of(entry, "id") == workflow_id)
            return &entry;
    return nullptr;
}

const QVariantMap *PatentWorkflowTab::selected_workflow() const {
    const std::optional<qint64> id = current_table_row_id(queue_table);
    return id ? workflow_entry(*id) : nullptr;
}

// Selects by id and then opens the workflow explicitly. With the signals blocked it is opened
// exactly once, also when the row is already the current one and no selection signal would come.
// An id that is not in the table changes nothing.
void PatentWorkflowTab::select_workflow(qint64 workflow_id) {
    for (int row = 0; row < queue_table->rowCount(); ++row) {
        if (table_row_id(queue_table, row) != workflow_id)
            continue;
        {
            const QSignalBlocker blocker(queue_table);
            queue_table->setCurrentCell(row, 0);
        }
        open_selected_workflow();
        return;
    }
}

// Shows a fresh evaluation from the service rather than the entry in workflow_rows. The details
// can therefore be newer than the row beside them; the row catches up at the next refresh_data.
void PatentWorkflowTab::open_selected_workflow() {
    const QVariantMap *selected = selected_workflow();
    if (!selected) {
        show_workflow(std::nullopt);
        return;
    }
    WorkflowSnapshot snapshot;
    try {
        snapshot = m_service.refresh_workflow(id_of(*selected, "id"));
    } catch (...) {
        MessageBox::warning(this, TITLE, current_error_text());
        return;
    }
    show_workflow(snapshot);
}

// Sets current_snapshot and item_rows together and then draws from them. The state has to come
// first, because fill_items reads item_rows and update_buttons reads current_snapshot.
void PatentWorkflowTab::show_workflow(const std::optional<WorkflowSnapshot> &shown) {
    if (!shown) {
        current_snapshot.reset();
        item_rows.clear();
        clear_details();
        return;
    }
    const WorkflowSnapshot snapshot = *shown;  // a copy: it may be an entry of the queue
    current_snapshot = snapshot;
    item_rows.clear();
    // The items arrive as a list nested in the snapshot. They are unpacked in the same order,
    // which becomes the row order of the items table.
    for (const QVariant &item : snapshot.value(patent_workflow::keys::ITEMS).toList())
        item_rows.append(item.toMap());
    show_snapshot(snapshot);
}

void PatentWorkflowTab::create_workflow() {
    PatentWorkflowDialog dialog(this);
    // Filled in by the store function, and used only if run_and_store reports success.
    qint64 id = 0;
    if (!run_and_store(dialog, TITLE, QStringLiteral("Не удалось создать процесс."),
                       [&] { id = m_service.create_workflow(dialog.get_data()); }))
        return;
    // The refresh has to come first, since select_workflow can only find the new workflow once it
    // has a row. If the current filters hide it, the selection made by the refresh stays.
    refresh_data();
    select_workflow(id);
}

void PatentWorkflowTab::archive_selected_workflow() {
    const QVariantMap *selected = selected_workflow();
    if (!selected) {
        MessageBox::information(this, TITLE, CHOOSE_WORKFLOW);
        return;
    }
    // The id is copied before the question is asked. The box runs its own event loop, and a
    // refresh during it would leave the selected pointer dangling.
    const qint64 id = id_of(*selected, "id");
    if (!MessageBox::question(this, QStringLiteral("Архивация процесса"),
                              QStringLiteral("Перевести процесс #%1 в архив?").arg(id)))
        return;
    try {
        m_service.archive_workflow(id);
    } catch (...) {
        MessageBox::warning(this, TITLE, current_error_text());
        return;
    }
    refresh_data();
}

// Passes a list to the service, but the table allows one selected row, so the list has a single
// id. With nothing selected the service call is skipped and the views are refreshed all the same.
void PatentWorkflowTab::refresh_selected_workflows() {
    if (const QVariantMap *selected = selected_workflow()) {
        try {
            m_service.refresh_selected_workflows({id_of(*selected, "id")});
        } catch (...) {
            MessageBox::warning(this, TITLE, current_error_text());
            return;
        }
    }
    refresh_related_views();
}

// With a navigator the change is announced to the whole window and the tab does not refresh itself
// here; without one it can only refresh itself. Use this after changes that other screens show
// too, and refresh_data when the change concerns this tab alone.
void PatentWorkflowTab::refresh_related_views() {
    if (m_navigator) {
        guard(this, TITLE, QStringLiteral("Не удалось обновить связанные экраны."),
              [this] { m_navigator->employee_data_changed(); });
        return;
    }
    refresh_data();
}

// ---- details and items -------------------------------------------------------------------

void PatentWorkflowTab::show_snapshot(const QVariantMap &snapshot) {
    // Becomes "#42 | Склад" for record 42 with a location and "#42" when the location is blank. It
    // stays empty when the workflow has no employment record.
    QString employment;
    if (const qint64 employment_id = id_of(snapshot, "employment_record_id"); employment_id > 0) {
        employment = QStringLiteral("#") + QString::number(employment_id);
        const QString location = text_of(snapshot, "location_name");
        if (!location.trimmed().isEmpty())
            employment += QStringLiteral(" | ") + location;
    }
    QStringList groups;
    for (const QVariant &entry : snapshot.value(patent_workflow::keys::GROUP_SUMMARIES).toList()) {
        const QVariantMap group = entry.toMap();
        groups.append(text_of(group, "group") + QStringLiteral(": ") + text_of(group, "label"));
    }
    // Every label is set for every workflow, with an empty text if need be. A label skipped here
    // would go on showing the value of the workflow before it.
    set_label(summary_labels.value(QStringLiteral("Работник")), text_of(snapshot, "employee_name"));
    set_label(summary_labels.value(QStringLiteral("Работодатель")), text_of(snapshot, "employer_name"));
    set_label(summary_labels.value(QStringLiteral("Трудоустройство")), employment);
    set_label(summary_labels.value(QStringLiteral("Тип")), text_of(snapshot, "workflow_type"));
    set_label(summary_labels.value(QStringLiteral("Статус")), text_of(snapshot, "workflow_status"));
    set_label(summary_labels.value(QStringLiteral("Готовность")), text_of(snapshot, "workflow_readiness_label"),
              text_of(snapshot, "workflow_readiness_tone"));
    set_label(summary_labels.value(QStringLiteral("Обновлено")), format_datetime_for_ui(snapshot.value(QStringLiteral("updated_at"))));
    set_label(summary_labels.value(QStringLiteral("Готовность по группам")), groups.join(QLatin1Char('\n')));

    const auto or_text = [](const QString &text, const QString &fallback) { return text.isEmpty() ? fallback : text; };
    // Colours both the check and the status line, so the two cannot disagree in tone.
    const QString status_tone = text_of(snapshot, "patent_verification_status_tone");
    set_label(patent_labels.value(QStringLiteral("Проверка")),
              or_text(text_of(snapshot, "patent_verification_checked_label"), QStringLiteral("Не проверен")), status_tone);
    set_label(patent_labels.value(QStringLiteral("Статус")),
              or_text(text_of(snapshot, "patent_verification_validity_label"), QStringLiteral("Не удалось установить")),
              status_tone);
    set_label(patent_labels.value(QStringLiteral("Режим")), text_of(snapshot, "patent_verification_mode_label"));
    set_label(patent_labels.value(QStringLiteral("Дата проверки")),
              format_datetime_for_ui(snapshot.value(QStringLiteral("patent_verification_verified_at"))));
    set_label(patent_labels.value(QStringLiteral("Доказательство")),
              or_text(text_of(snapshot, "patent_verification_evidence_label"), QStringLiteral("Нет")));
    set_label(patent_labels.value(QStringLiteral("Повторная проверка")),
              or_text(text_of(snapshot, "patent_verification_needs_recheck_label"), QStringLiteral("Нет")));
    set_label(patent_labels.value(QStringLiteral("Срок патента")), text_of(snapshot, "patent_verification_deadline_label"));
    set_label(patent_labels.value(QStringLiteral("Комментарий")),
              or_text(text_of(snapshot, "patent_verification_summary_text"),
                      QStringLiteral("Результат проверки патента пока не зафиксирован.")));

    const QString problems = text_of(snapshot, "problem_summary");
    problems_edit->setPlainText(problems.isEmpty() ? QStringLiteral("Проблем не выявлено.") : problems);
    const qint64 employee_id = id_of(snapshot, "employee_id");
    // The documents are listed by employee, not by workflow: two workflows of the same person show
    // the same history. Without an employee the widget gets no entity and not the id 0.
    history_widget->set_entity_id(employee_id > 0 ? std::optional<qint64>(employee_id) : std::nullopt);
    fill_items();
    update_buttons();
}

// Called by show_workflow after current_snapshot has been reset, which is why update_buttons then
// disables all the buttons of the details panel. The queue and its own buttons are left alone.
void PatentWorkflowTab::clear_details() {
    for (QLabel *label : summary_labels)
        set_label(label, QString());
    for (QLabel *label : patent_labels)
        set_label(label, QString());
    problems_edit->clear();
    history_widget->set_entity_id(std::nullopt);
    items_table->setRowCount(0);
    update_buttons();
}

// Table row and index in item_rows stay equal, because this table is filled in order and never
// sorted. selected_item depends on that.
void PatentWorkflowTab::fill_items() {
    items_table->clearContents();
    items_table->setRowCount(int(item_rows.size()));
    for (int row = 0; row < item_rows.size(); ++row) {
        const QVariantMap &item = item_rows[row];
        const QString readiness = text_of(item, "readiness_status");
        // Any readiness other than ready or partial, a missing one included, is painted as danger,
        // so an unknown value stands out instead of passing for ready.
        const QString tone = readiness == patent_workflow::ITEM_READY     ? TONE_SUCCESS
                             : readiness == patent_workflow::ITEM_PARTIAL ? TONE_WARNING
                                                                          : TONE_DANGER;
        // The flag is read as a number: 1 gives "Да", while 0 or a missing value gives "Нет".
        const bool required = item.value(QStringLiteral("is_required")).toInt() != 0;
        items_table->setItem(row, 0, cell(text_of(item, "item_group")));
        // The item's problem goes into the title's tool tip, since it has no column of its own. An
        // item without a problem gets no tool tip.
        items_table->setItem(row, 1, cell(text_of(item, "item_title"), text_of(item, "problem_text")));
        items_table->setItem(row, 2, cell(required ? QStringLiteral("Да") : QStringLiteral("Нет")));
        QTableWidgetItem *readiness_cell = cell(readiness);
        paint(readiness_cell, tone);
        items_table->setItem(row, 3, readiness_cell);
        items_table->setItem(row, 4, cell(text_of(item, "item_status")));
        items_table->setItem(row, 5, cell(format_date_for_ui(item.value(QStringLiteral("due_date")))));
        items_table->setItem(row, 6, cell(text_of(item, "generated_document_name")));
        set_row_id(items_table, row, id_of(item, "id"), 1);
    }
    items_table->resizeColumnsToContents();
}

// First switches all the buttons of the details panel on or off with the selection, then narrows
// three of them. That order matters, because the loop would otherwise enable the special cases
// again.
void PatentWorkflowTab::update_buttons() {
    const bool selected = current_snapshot.has_value();
    for (QPushButton *button : action_buttons)
        button->setEnabled(selected);
    edit_item_button->setEnabled(selected);
    open_item_document_button->setEnabled(selected);
    const QVariantMap snapshot = current_snapshot.value_or(QVariantMap());
    // Evidence belongs to a recorded check, so the button needs a checked patent that has none
    // yet. A checked patent with evidence and an unchecked patent both leave it disabled.
    action_buttons.value(ATTACH_EVIDENCE)
        ->setEnabled(selected && snapshot.value(QStringLiteral("patent_verification_checked")).toBool() &&
                     !snapshot.value(QStringLiteral("patent_verification_has_evidence")).toBool());
    // The patent packet and the full packet are offered for hiring workflows only; the employer
    // packet stays available for the other type as well.
    const bool hire = selected && text_of(snapshot, "workflow_type") == patent_workflow::TYPE_HIRE;
    action_buttons.value(PATENT_PACKET)->setEnabled(hire);
    action_buttons.value(FULL_PACKET)->setEnabled(hire);
}

// The range test covers an empty table and a missing current row. The pointer is good until
// show_workflow fills item_rows again.
const QVariantMap *PatentWorkflowTab::selected_item() const {
    const int row = items_table->currentRow();
    return row >= 0 && row < item_rows.size() ? &item_rows[row] : nullptr;
}

void PatentWorkflowTab::edit_selected_item() {
    const QVariantMap *item = selected_item();
    if (!item) {
        MessageBox::information(this, TITLE, CHOOSE_ITEM);
        return;
    }
    // Copied because the dialog runs an event loop, in which a refresh could rebuild item_rows.
    // The store function below uses only this id and the dialog's data.
    const qint64 item_id = id_of(*item, "id");
    PatentWorkflowItemDialog dialog(*item, PatentWorkflowService::get_item_status_options(), this);
    if (!run_and_store(dialog, TITLE, QStringLiteral("Не удалось сохранить пункт процесса."), [&] {
            const QVariantMap data = dialog.get_data();
            m_service.update_item_manual_state(item_id, data.value(QStringLiteral("item_status")).toString(),
                                               data.value(QStringLiteral("notes")).toString());
        }))
        return;
    // A changed item can alter the readiness of the whole workflow, so the queue is read again and
    // not just this table.
    refresh_data();
}

void PatentWorkflowTab::open_selected_item_document() {
    const QVariantMap *item = selected_item();
    if (!item) {
        MessageBox::information(this, TITLE, CHOOSE_ITEM);
        return;
    }
    open_item_document(*item);
}

// Opens the first item in list order that has a file path. It compares no dates, so which document
// opens depends on the order of the items in the snapshot.
void PatentWorkflowTab::open_latest_generated_document() {
    for (const QVariantMap &item : item_rows)
        if (!text_of(item, "generated_file_path").trimmed().isEmpty()) {
            open_item_document(item);
            return;
        }
    MessageBox::information(this, TITLE, QStringLiteral("Для текущего процесса еще нет сгенерированных документов."));
}

// Tells three failures apart: no document is linked to the item, the linked file is not on the
// disk, or the desktop could not open it. A path that leads to a folder counts as not found,
// because isFile is false for it.
void PatentWorkflowTab::open_item_document(const QVariantMap &item) {
    const std::optional<QString> path = m_service.open_generated_document_path(item);
    if (!path) {
        MessageBox::information(this, TITLE, QStringLiteral("Для пункта пока нет привязанного документа."));
        return;
    }
    if (!QFileInfo(*path).isFile()) {
        MessageBox::warning(this, TITLE, QStringLiteral("Файл не найден:\n") + *path);
        return;
    }
    if (!desktop_opener()->open_file(*path))
        MessageBox::warning(this, TITLE, QStringLiteral("Не удалось открыть документ."));
}

// ---- actions and jumps ---------------------------------------------------------------------

void PatentWorkflowTab::open_card_for(const QVariantMap &workflow, const QString &initial_action) {
    // Callers pass an empty map when no workflow is shown. Its id reads as 0 and ends in the
    // message below, so they need no test of their own.
    const qint64 employee_id = id_of(workflow, "employee_id");
    if (employee_id <= 0) {
        MessageBox::information(this, TITLE, QStringLiteral("Для процесса не выбран работник."));
        return;
    }
    std::optional<Record> employee;
    try {
        // The card is opened on the employee's current record and not on the few fields copied
        // into the snapshot, which may be out of date.
        employee = m_employee_repository.get_by_id(employee_id);
    } catch (...) {
        MessageBox::warning(this, TITLE, current_error_text());
        return;
    }
    if (!employee) {
        // The row is gone (deleted elsewhere): the queue still shows what it had.
        MessageBox::warning(this, TITLE, QStringLiteral("Карточка работника не найдена."));
        refresh_data();
        return;
    }
    // The card's own notice and the related views' refresh after it: the window refreshes the tab once.
    const RefreshHold hold(m_navigator);
    // refresh_related_views runs only if the card reports that it was accepted, and still inside
    // the hold, which lasts to the end of the method.
    if (employee_card_runner(this, *employee, initial_action))
        refresh_related_views();
}

void PatentWorkflowTab::open_employee_card() { open_card_for(current_snapshot.value_or(QVariantMap()), QString()); }

void PatentWorkflowTab::run_patent_assisted_check() {
    open_card_for(current_snapshot.value_or(QVariantMap()), QStringLiteral("patent_check"));
}

// Works on a copy of the snapshot, because closing the card can refresh the tab and replace
// current_snapshot while open_card_for still has its reference.
void PatentWorkflowTab::attach_patent_evidence() {
    const QVariantMap snapshot = current_snapshot.value_or(QVariantMap());
    if (snapshot.value(QStringLiteral("patent_verification_has_evidence")).toBool()) {
        MessageBox::information(this, TITLE, QStringLiteral("Доказательство проверки патента уже приложено."));
        return;
    }
    open_card_for(snapshot, QStringLiteral("patent_evidence"));
}

// The common course of the employer and employment cards: test the id, read the record, let the
// runner show it, and refresh if it returns true. The two texts keep apart a workflow without a
// link and a link whose record no longer exists. Only this tab is refreshed, unlike after an
// employee card.
void PatentWorkflowTab::run_record_card(qint64 id, const QString &missing_id_text, const QString &missing_row_text,
                                        const std::function<std::optional<Record>(qint64)> &read,
                                        const RecordCardRunner &runner,
                                        const std::function<void(qint64, const QVariantMap &)> &store) {
    if (id <= 0) {
        MessageBox::information(this, TITLE, missing_id_text);
        return;
    }
    try {
        const std::optional<Record> record = read(id);
        if (!record) {
            MessageBox::warning(this, TITLE, missing_row_text);
            return;
        }
        // Binds the id to the store function, so a runner sees only the edited data. The lambda
        // refers to this call's parameters and must not be kept after the runner returns. The
        // surrounding try also covers exceptions that leave the runner.
        if (!runner(this, *record, [&](const QVariantMap &data) { store(id, data); }))
            return;
    } catch (...) {
        MessageBox::warning(this, TITLE, current_error_text());
        return;
    }
    refresh_data();
}

void PatentWorkflowTab::open_employer_card() {
    // Supplies the id, the texts and the repository calls, and leaves the course to
    // run_record_card. An empty map stands in for a missing snapshot and gives id 0, so the "not
    // chosen" text appears.
    run_record_card(
        id_of(current_snapshot.value_or(QVariantMap()), "employer_id"), QStringLiteral("Для процесса не выбран работодатель."),
        QStringLiteral("Карточка работодателя не найдена."), [this](qint64 id) { return m_employer_repository.get_by_id(id); },
        employer_card_runner, [this](qint64 id, const QVariantMap &data) { m_employer_repository.update(id, data); });
}

void PatentWorkflowTab::open_employment_card() {
    run_record_card(id_of(current_snapshot.value_or(QVariantMap()), "employment_record_id"),
                    QStringLiteral("Для процесса не выбрано трудоустройство."), QStringLiteral("Трудоустройство не найдено."),
                    [this](qint64 id) { return m_employment_repository.get_by_id(id); }, employment_card_runner,
                    [this](qint64 id, const QVariantMap &data) { m_employment_repository.update(id, data); });
}

QString PatentWorkflowTab::packet_done_text(const QString &first_line, const PacketGenerationResult &result) {
    return first_line + QStringLiteral("\nПапка: ") + result.export_directory;
}

QString PatentWorkflowTab::full_packet_done_text(const FullPacketResult &result) {
    return QStringLiteral("Полный патентный пакет сформирован.\nКорневая папка: %1\nПодпакетов: %2")
        .arg(result.export_root)
        .arg(result.results.size());
}

// The common course of the three packet buttons. The generate function gets the workflow id and
// returns the success text together with the form fields that were cut; it reports failure by
// throwing, and then nothing is refreshed.
void PatentWorkflowTab::run_packet(const std::function<std::pair<QString, CutFormFields>(qint64)> &generate) {
    if (!current_snapshot) {
        MessageBox::information(this, TITLE, CHOOSE_WORKFLOW);
        return;
    }
    std::pair<QString, CutFormFields> done;
    try {
        done = generate(id_of(*current_snapshot, "id"));
    } catch (...) {
        MessageBox::warning(this, TITLE, current_error_text());
        return;
    }
    // Success is announced before the warning about cut values, because the packet has been made
    // in either case.
    MessageBox::information(this, TITLE, done.first);
    // Official forms whose values did not fit their boxes, one line per form.
    if (const QStringList cut = format_cut_form_fields(done.second); !cut.isEmpty())
        MessageBox::warning(this, TITLE, cut.join(QLatin1Char('\n')));
    // Comes last, after the boxes are closed, so that the items table and the document history are
    // read again with the new files.
    refresh_data();
}

void PatentWorkflowTab::generate_employer_packet() {
    // The service result is reduced to the pair that run_packet expects. The text is composed here
    // because only this place knows which kind of packet was made.
    run_packet([this](qint64 id) {
        const PacketGenerationResult result = m_service.generate_employer_packet(id);
        return std::pair(packet_done_text(QStringLiteral("Пакет работодателя сформирован."), result), result.cut_fields);
    });
}

void PatentWorkflowTab::generate_patent_packet() {
    run_packet([this](qint64 id) {
        const PacketGenerationResult result = m_service.generate_patent_packet(id);
        return std::pair(packet_done_text(QStringLiteral("Пакет по патенту сформирован."), result), result.cut_fields);
    });
}

void PatentWorkflowTab::generate_full_packet() {
    run_packet([this](qint64 id) {
        const FullPacketResult result = m_service.generate_full_patent_packet(id);
        // A full packet consists of several packets, each with its own cut fields. They are joined
        // into one list so that the user gets one warning and not one per packet.
        CutFormFields cut_fields;
        for (const PacketGenerationResult &packet : result.results)
            cut_fields.append(packet.cut_fields);
        return std::pair(full_packet_done_text(result), cut_fields);
    });
}

// Uses the freshly evaluated snapshot of the details panel, while the context menu passes the
// queue's entry to the same jump.
void PatentWorkflowTab::open_patent_deadlines() {
    if (!current_snapshot) {
        MessageBox::information(this, TITLE, CHOOSE_WORKFLOW);
        return;
    }
    jump_to_deadlines(*current_snapshot);
}

void PatentWorkflowTab::recalculate_deadlines() {
    if (!current_snapshot) {
        MessageBox::information(this, TITLE, CHOOSE_WORKFLOW);
        return;
    }
    int updated = 0;
    try {
        // The returned number goes into the message only. The views are refreshed even when it is
        // 0.
        updated = m_service.recalculate_deadlines(id_of(*current_snapshot, "id"));
    } catch (...) {
        MessageBox::warning(this, TITLE, current_error_text());
        return;
    }
    MessageBox::information(this, TITLE, QStringLiteral("Сроки пересчитаны. Обновлено записей: %1.").arg(updated));
    // Deadlines have a screen of their own in the window, so the change is announced to the
    // related views and not only shown in this tab.
    refresh_related_views();
}

// Follows the same steps as recalculate_deadlines: it needs a shown workflow, reports the number
// of updated checks and then refreshes the related views. An exception ends it before either of
// the last two.
void PatentWorkflowTab::refresh_verifications() {
    if (!current_snapshot) {
        MessageBox::information(this, TITLE, CHOOSE_WORKFLOW);
        return;
    }
    int updated = 0;
    try {
        updated = m_service.refresh_verifications(id_of(*current_snapshot, "id"));
    } catch (...) {
        MessageBox::warning(this, TITLE, current_error_text());
        return;
    }
    MessageBox::information(this, TITLE,
                            QStringLiteral("Обновлено автоматических проверок: %1.\nПроверка РКЛ остается ручной и не "
                                           "перезапускается автоматически.")
                                .arg(updated));
    refresh_related_views();
}

// Selects the row and builds its menu without showing it. Null means that the row has no id or
// that its workflow is not in workflow_rows, and the caller then shows nothing. The row is a
// position in the table as sorted now, so it is turned into an id first.
std::unique_ptr<QMenu> PatentWorkflowTab::build_row_menu(int row) {
    const std::optional<qint64> id = table_row_id(queue_table, row);
    if (!id || !workflow_entry(*id))
        return nullptr;
    select_workflow(*id);
    // Looked up a second time on purpose: opening the workflow may show a message box, and the
    // queue can be refilled while that is open, which would leave an earlier pointer dangling.
    const QVariantMap *entry = workflow_entry(*id);
    if (!entry)
        return nullptr;
    // A copy that decides which entries are enabled. The actions do not use it; they capture the
    // id and read the entry again when they are triggered.
    const QVariantMap workflow = *entry;
    const qint64 workflow_id = *id;
    const bool has_employee = id_of(workflow, "employee_id") > 0;
    const bool checked = workflow.value(QStringLiteral("patent_verification_checked")).toBool();
    const bool has_evidence = workflow.value(QStringLiteral("patent_verification_has_evidence")).toBool();

    auto menu = std::make_unique<QMenu>(this);
    // Each entry selects and opens its workflow once more before it runs.
    const auto add = [&](const QString &text, bool enabled, std::function<void(const QVariantMap &)> run) {
        QAction *action = menu->addAction(text);
        action->setEnabled(enabled);
        // The entry is looked up only now, because selecting may again show a message box. If the
        // workflow is gone by then, the action gets an empty map, in which the employee id reads
        // as 0 and the flags as false.
        connect(action, &QAction::triggered, this, [this, workflow_id, run = std::move(run)] {
            select_workflow(workflow_id);
            const QVariantMap *current = workflow_entry(workflow_id);
            run(current ? *current : QVariantMap());
        });
    };
    add(QStringLiteral("Открыть карточку работника"), has_employee,
        [this](const QVariantMap &w) { open_card_for(w, QString()); });
    add(QStringLiteral("Сформировать пакет миграционного контроля"), has_employee, [this](const QVariantMap &w) {
        packet_launcher(this, id_of(w, "employee_id"), TITLE, history_widget);
    });
    add(QStringLiteral("Сформировать сводку миграционного контроля"), has_employee, [this](const QVariantMap &w) {
        summary_launcher(this, id_of(w, "employee_id"), TITLE, history_widget);
    });
    add(QStringLiteral("Открыть проверку патента"), has_employee,
        [this](const QVariantMap &w) { open_card_for(w, QStringLiteral("patent_check")); });
    // Left out entirely without evidence, whereas the other entries stay in the menu and are
    // merely disabled.
    if (has_evidence)
        add(QStringLiteral("Открыть доказательство патента"), true,
            [this](const QVariantMap &w) { open_patent_evidence(w); });
    // The flag is tested again when the entry runs, since the queue may have been refilled after
    // the menu decided to enable it.
    add(ATTACH_EVIDENCE, has_employee && checked && !has_evidence, [this](const QVariantMap &w) {
        if (w.value(QStringLiteral("patent_verification_has_evidence")).toBool()) {
            MessageBox::information(this, TITLE, QStringLiteral("Доказательство проверки патента уже приложено."));
            return;
        }
        open_card_for(w, QStringLiteral("patent_evidence"));
    });
    // Both jumps leave the tab and need a navigator. Without one they are disabled, and the jump
    // methods test for it as well because buttons call them too.
    add(OPEN_DEADLINES, m_navigator != nullptr, [this](const QVariantMap &w) { jump_to_deadlines(w); });
    add(QStringLiteral("Открыть в реестре работников"), m_navigator != nullptr,
        [this](const QVariantMap &w) { jump_to_employees_register(w); });
    return menu;
}

void PatentWorkflowTab::show_queue_menu(const QPoint &position) {
    // The position is in the coordinates of the table's viewport, which is what indexAt expects.
    // It is therefore mapped through the viewport below; mapping it through the table would shift
    // the menu by the height of the header. A click below the last row gives an invalid index and
    // no menu.
    const QModelIndex index = queue_table->indexAt(position);
    if (!index.isValid())
        return;
    std::unique_ptr<QMenu> menu = build_row_menu(index.row());
    // exec returns after the menu has closed and a chosen action has run, so the menu can be
    // destroyed at the end of this method.
    if (menu)
        menu->exec(queue_table->viewport()->mapToGlobal(position));
}

void PatentWorkflowTab::open_patent_evidence(const QVariantMap &workflow) {
    EvidenceResolution result;
    try {
        result = m_attachment_service.open_verification_evidence(id_of(workflow, "employee_id"),
                                                                 QStringLiteral("patent_number"));
    } catch (...) {
        MessageBox::warning(this, TITLE, current_error_text());
        return;
    }
    // A file that was opened needs no message. In every other case the service's level chooses
    // between an information box and a warning, and an empty message is replaced by a general one.
    if (result.status == QLatin1String("opened"))
        return;
    const QString message = result.message.isEmpty() ? QStringLiteral("Не удалось открыть доказательство.") : result.message;
    if (result.message_level == QLatin1String("info"))
        MessageBox::information(this, TITLE, message);
    else
        MessageBox::warning(this, TITLE, message);
}

void PatentWorkflowTab::jump_to_deadlines(const QVariantMap &workflow) {
    if (!m_navigator) {
        MessageBox::information(this, TITLE, QStringLiteral("Переход в Контроль сроков недоступен в текущем окне."));
        return;
    }
    const bool expired = text_of(workflow, "patent_verification_deadline_status") == QLatin1String("expired");
    // An expired patent has only its own deadline of type "Патент" left to show, whatever
    // its recheck state: "Повторная проверка патента" never carries the status "истек".
    const bool recheck = !expired && workflow.value(QStringLiteral("patent_verification_needs_recheck")).toBool();
    DeadlinesJump jump;
    // A patent that expires soon and needs a recheck leads to type "Повторная проверка патента"
    // with the active status. The same patent once expired leads to type "Патент" with the expired
    // status.
    jump.deadline_type = recheck ? QStringLiteral("Повторная проверка патента") : QStringLiteral("Патент");
    jump.status = expired ? DEADLINE_STATUS_EXPIRED : DEADLINE_STATUS_ACTIVE;
    jump.employee_id = id_of(workflow, "employee_id");
    m_navigator->show_deadlines(jump);
}

void PatentWorkflowTab::jump_to_employees_register(const QVariantMap &workflow) {
    if (!m_navigator) {
        MessageBox::information(this, TITLE, QStringLiteral("Переход в реестр работников недоступен в текущем окне."));
        return;
    }
    EmployeesJump jump;
    // The preset comes from the same group_of that sorted and coloured the row, so the register
    // opens on the category the user saw in the queue.
    jump.preset = patent_queue::employees_preset(patent_queue::group_of(workflow));
    jump.employee_id = id_of(workflow, "employee_id");
    m_navigator->show_employees(jump);
}
