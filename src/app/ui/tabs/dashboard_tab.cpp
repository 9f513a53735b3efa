/*
 * Builds a scrolling dashboard page once, then refills it from one snapshot on each refresh.
 * build_page creates the cards, tables and labels and keeps them in members and in maps keyed by
 * the spec lists; the fill methods look them up there, so the page has to exist before the first
 * refresh. The two spec lists drive both the creation and the filling of the cards. Buttons run a
 * callback given to the constructor or a service call, and all but the one that opens documents
 * refresh the page after success. Migration cards lead to other views through the navigator.
 */
#include "ui/tabs/dashboard_tab.h"

#include "repositories/base_repository.h"
#include "services/date_utils.h"
#include "services/time_utils.h"
#include "ui/message_box.h"
#include "ui/navigator.h"
#include "ui/ui_guard.h"
#include "ui/widgets/column_fitter.h"
#include "ui/widgets/panel_group_box.h"
#include "ui/widgets/column_limits.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/summary_card.h"
#include "ui/widgets/tab_heading_label.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Style fragments for the warnings frame. The title is placed in the margin area, so margin-top
// here is the room it is drawn in; dropping that margin would push the title onto the frame.
const QString kFrameLook = QStringLiteral("border-radius: 8px; margin-top: 8px; padding-top: 8px; font-weight: 600;");
const QString kTitleLook = QStringLiteral("subcontrol-origin: margin; left: 10px; padding: 0 4px;");

// Colours of the warnings block for one state. title_color serves twice: for the group title and
// for the text of the label shown when there are no warnings.
struct WarningLook {
    QString border;
    QString background;
    QString title_color;
};
const WarningLook kWarningsPresent{QStringLiteral("#f4c97b"), QStringLiteral("#fffaf0"), QStringLiteral("#9a3412")};
const WarningLook kNoWarnings{QStringLiteral("#b7dfc2"), QStringLiteral("#f3fbf5"), QStringLiteral("#1f6b3b")};

// The arguments fill %1 to %5 in order, all in one arg call, so a percent sign inside an inserted
// value is not taken for another placeholder. The selector names warningGroup, which keeps the
// frame off group boxes with other names; it must match the object name set in build_page.
QString warning_group_style(const WarningLook &look) {
    return QStringLiteral("QGroupBox#warningGroup { border: 1px solid %1; background: %2; %3 }"
                          "QGroupBox#warningGroup::title { %4 color: %5; }")
        .arg(look.border, look.background, kFrameLook, kTitleLook, look.title_color);
}

QString label_look(const QString &color) { return QStringLiteral("color: %1; font-weight: 600;").arg(color); }

// A new style sheet restyles the widget and all inside it, even when it is the same text.
void set_style(QWidget *widget, const QString &style) {
    if (widget->styleSheet() != style)
        widget->setStyleSheet(style);
}


// A missing key gives an invalid QVariant and an empty database field may give a null one; both
// end up as an empty string, so callers need no check of their own.
QString text_of(const QVariantMap &record, const QString &key) {
    const QVariant value = record.value(key);
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// Skips empty parts so that no stray separator is left: a status "A" with an empty priority,
// joined with " / ", gives "A" and not "A / ". Parts of spaces alone are kept, so callers trim
// first.
QString joined_non_empty(const QStringList &parts, const QString &separator) {
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            kept.append(part);
    }
    return kept.join(separator);
}

// The value under key wins unless it is missing or only spaces; then the fallback key is read.
// Both are trimmed, and the result is empty when neither has text.
QString first_non_empty(const QVariantMap &record, const QString &key, const QString &fallback) {
    const QString value = text_of(record, key).trimmed();
    return value.isEmpty() ? text_of(record, fallback).trimmed() : value;
}

// Moves the table out of the parent it was created with and into a titled group, which owns it
// from then on. The caller still has to put the returned group into a layout.
QGroupBox *table_group(const QString &title, QTableWidget *table, QWidget *parent) {
    auto *group = new PanelGroupBox(title, parent);
    auto *layout = new QVBoxLayout(group);
    table->setParent(group);
    layout->addWidget(table);
    return group;
}

// Shared by the overdue and upcoming tables. The order must match the cells that deadline_rows
// builds in fill_tables, and the column numbers passed to make_table count along this list: 3 is
// the end date.
const QStringList kDeadlineHeaders = {QStringLiteral("Работник"), QStringLiteral("Работодатель"),
                                      QStringLiteral("Тип срока"), QStringLiteral("Дата окончания"),
                                      QStringLiteral("Статус / приоритет")};

} // namespace

// Each key does three jobs: it ends the card's object name, finds the card in summary_cards and
// names the field read from the summary record. A key that the record lacks shows as 0, not as an
// error. The order sets the place in the grid, four to a row, so inserting an entry shifts the
// cards after it.
const QList<DashboardTab::KeyFigureSpec> DashboardTab::KEY_FIGURE_SPECS = {
    {QStringLiteral("employees_total"), QStringLiteral("Работники всего"), ToneRule::Neutral},
    {QStringLiteral("employees_active"), QStringLiteral("Работники активные"), ToneRule::Neutral},
    {QStringLiteral("employments_active"), QStringLiteral("Трудоустройства активные"), ToneRule::Neutral},
    {QStringLiteral("deadlines_overdue"), QStringLiteral("Сроки: просроченные"), ToneRule::MutedOrDanger},
    {QStringLiteral("deadlines_critical"), QStringLiteral("Сроки: критические"), ToneRule::CriticalScale},
    {QStringLiteral("documents_total"), QStringLiteral("Документы сгенерировано всего"), ToneRule::Neutral},
    {QStringLiteral("last_successful_backup"), QStringLiteral("Последний успешный бэкап"), ToneRule::BackupAge},
    {QStringLiteral("employees_without_inn_verification"), QStringLiteral("Сотрудники без проверки ИНН"),
     ToneRule::MutedOrDanger},
    {QStringLiteral("employees_without_patent_verification"), QStringLiteral("Сотрудники без проверки патента"),
     ToneRule::MutedOrDanger},
    {QStringLiteral("employees_without_rkl_verification"), QStringLiteral("Сотрудники без проверки РКЛ"),
     ToneRule::MutedOrDanger},
    {QStringLiteral("stale_verifications"), QStringLiteral("Проверки устарели"), ToneRule::MutedOrWarning},
};

// The last fields say where a click leads, and their meaning depends on the Jump value. For
// Deadlines they are a deadline type and a status; for the two employee views only the filter text
// is used; for PatentWorkflow neither is read. The final flag is written out just for the patents
// that expire soon, to tell them apart from other active patent deadlines.
const QList<DashboardTab::MigrationCardSpec> DashboardTab::MIGRATION_CARD_SPECS = {
    {QStringLiteral("employees_total"), QStringLiteral("Всего работников"), QStringLiteral("Реестр работников"),
     ToneRule::Neutral, Jump::EmployeesRegister, QString(), QString()},
    {QStringLiteral("requires_attention"), QStringLiteral("Требуют внимания"), QStringLiteral("Открыть работников"),
     ToneRule::MutedOrWarning, Jump::EmployeesRegister, QStringLiteral("Требуют внимания"), QString()},
    {QStringLiteral("patent_expiring_soon"), QStringLiteral("Патент истекает скоро"), QStringLiteral("Открыть сроки"),
     ToneRule::MutedOrWarning, Jump::Deadlines, QStringLiteral("Патент"), DEADLINE_STATUS_ACTIVE, true},
    {QStringLiteral("patent_expired"), QStringLiteral("Патент истёк"), QStringLiteral("Открыть сроки"),
     ToneRule::MutedOrDanger, Jump::Deadlines, QStringLiteral("Патент"), DEADLINE_STATUS_EXPIRED},
    {QStringLiteral("patent_recheck"), QStringLiteral("Нужна повторная проверка патента"),
     QStringLiteral("Патентный контур"), ToneRule::MutedOrWarning, Jump::PatentWorkflow, QString(), QString()},
    {QStringLiteral("rkl_recheck"), QStringLiteral("Нужна повторная проверка РКЛ"), QStringLiteral("Открыть сроки"),
     ToneRule::MutedOrWarning, Jump::Deadlines, QStringLiteral("Повторная проверка РКЛ"), DEADLINE_STATUS_ACTIVE},
    {QStringLiteral("missing_evidence"), QStringLiteral("Нет доказательств"), QStringLiteral("Открыть работников"),
     ToneRule::MutedOrWarning, Jump::EmployeesRegister, QStringLiteral("Нет доказательств"), QString()},
    {QStringLiteral("critical_checks_missing"), QStringLiteral("Не проверены критичные проверки"),
     QStringLiteral("Открыть проблемы"), ToneRule::MutedOrDanger, Jump::EmployeesProblems,
     QStringLiteral("Без проверки"), QString()},
};

// With any first_fill other than WhileBuilt the cards and tables stay unfilled until refresh_data
// is called from elsewhere.
DashboardTab::DashboardTab(Callback add_employee, Callback add_employment, Callback open_documents,
                           QWidget *parent, FirstFill first_fill)
    : QWidget(parent), on_add_employee(std::move(add_employee)), on_add_employment(std::move(add_employment)),
      on_open_documents(std::move(open_documents)) {
    // Must come before the connections below, which use the buttons it creates.
    build_page();

    connect(refresh_button, &QPushButton::clicked, this, [this] { refresh_data(); });
    // The lambda captures this and not the callback, so the member is read at the time of the
    // click and a callback replaced later is the one that runs.
    connect(add_employee_button, &QPushButton::clicked, this, [this] { run_add_action(on_add_employee); });
    connect(add_employment_button, &QPushButton::clicked, this, [this] { run_add_action(on_add_employment); });
    // Tests for an empty callback itself because it does not go through run_add_action. It only
    // leads elsewhere, so no refresh follows.
    connect(open_documents_button, &QPushButton::clicked, this, [this] {
        if (on_open_documents)
            guard(this, TITLE, QStringLiteral("Не удалось перейти к документам."), [this] { on_open_documents(); });
    });
    connect(recalculate_button, &QPushButton::clicked, this, [this] { recalculate_deadlines(); });
    connect(backup_button, &QPushButton::clicked, this, [this] { create_backup(); });
    // Two buttons, one in the quick actions and one in the backup block, share the same handler.
    connect(backup_now_button, &QPushButton::clicked, this, [this] { create_backup(); });

    if (first_fill == FirstFill::WhileBuilt)
        refresh_data();
}

// Creates the widgets from top to bottom in the order they are shown. No data is read here: the
// texts and colours that depend on the snapshot are set by the fill methods.
void DashboardTab::build_page() {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // Lets the page follow the width of the viewport. Without it the page would keep its own size
    // and the stretch factors below would have no spare width to share out.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto *page = new QWidget(scroll);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    scroll->setWidget(page);

    auto *header = new QHBoxLayout;
    title_label = new TabHeadingLabel(TITLE, page);
    title_label->setObjectName(QStringLiteral("title_label"));
    header->addWidget(title_label);
    header->addStretch(1);
    refresh_button = new QPushButton(QStringLiteral("Обновить"), page);
    refresh_button->setObjectName(QStringLiteral("refresh_button"));
    header->addWidget(refresh_button);
    layout->addLayout(header);

    auto *actions = new PanelGroupBox(QStringLiteral("Быстрые действия"), page);
    auto *actions_row = new FlowLayout(actions, 8);
    actions_row->setContentsMargins(8, 8, 8, 8);
    add_employee_button = new QPushButton(QStringLiteral("Добавить работника"), actions);
    add_employment_button = new QPushButton(QStringLiteral("Добавить трудоустройство"), actions);
    open_documents_button = new QPushButton(QStringLiteral("Перейти к документам"), actions);
    recalculate_button = new QPushButton(QStringLiteral("Пересчитать сроки"), actions);
    backup_button = new QPushButton(QStringLiteral("Создать резервную копию"), actions);
    add_employee_button->setObjectName(QStringLiteral("add_employee_button"));
    add_employment_button->setObjectName(QStringLiteral("add_employment_button"));
    open_documents_button->setObjectName(QStringLiteral("open_documents_button"));
    recalculate_button->setObjectName(QStringLiteral("recalculate_button"));
    backup_button->setObjectName(QStringLiteral("backup_button"));
    for (QPushButton *button :
         {add_employee_button, add_employment_button, open_documents_button, recalculate_button, backup_button})
        actions_row->addWidget(button);
    layout->addWidget(actions);

    auto *figures = new PanelGroupBox(QStringLiteral("Ключевые показатели"), page);
    auto *figures_grid = new QGridLayout(figures);
    figures_grid->setContentsMargins(8, 8, 8, 8);
    figures_grid->setHorizontalSpacing(8);
    figures_grid->setVerticalSpacing(8);
    // Integer division gives the row and the remainder the column: the backup card has index 6, so
    // it goes to row 1, column 2. The map entry made here is what fill_key_figures relies on,
    // since it uses the pointer it finds without a check.
    for (int i = 0; i < KEY_FIGURE_SPECS.size(); ++i) {
        auto *card = new SummaryCard(KEY_FIGURE_SPECS[i].title, figures);
        card->setObjectName(QStringLiteral("summary_card_") + KEY_FIGURE_SPECS[i].key);
        summary_cards.insert(KEY_FIGURE_SPECS[i].key, card);
        figures_grid->addWidget(card, i / 4, i % 4);
    }
    // Equal stretch keeps the four columns sharing the width evenly, also below the last full row:
    // 11 cards leave the fourth place of the third row empty.
    for (int column = 0; column < 4; ++column)
        figures_grid->setColumnStretch(column, 1);
    layout->addWidget(figures);

    auto *migration = new PanelGroupBox(QStringLiteral("Миграционный контур"), page);
    auto *migration_layout = new QVBoxLayout(migration);
    auto *migration_text = new QLabel(QStringLiteral("Что сейчас требует внимания по работникам, срокам и проверкам. "
                                                     "Нажмите на карточку для перехода."),
                                      migration);
    migration_text->setWordWrap(true);
    migration_text->setStyleSheet(QStringLiteral("color: #5f6b7a;"));
    migration_layout->addWidget(migration_text);
    auto *migration_grid = new QGridLayout;
    migration_grid->setContentsMargins(0, 0, 0, 0);
    migration_grid->setSpacing(8);
    for (int i = 0; i < MIGRATION_CARD_SPECS.size(); ++i) {
        const MigrationCardSpec &figure = MIGRATION_CARD_SPECS[i];
        auto *card = new SummaryCard(figure.title, migration);
        card->setObjectName(QStringLiteral("migration_card_") + figure.key);
        // figure is captured by value, so the click handler keeps its own copy of the spec and
        // does not depend on the loop's reference.
        card->set_navigation(figure.hint, [this, figure] { jump(figure); });
        // A separate map from summary_cards is needed because employees_total is a key in both
        // spec lists; in one shared map the second card would replace the first.
        migration_cards.insert(figure.key, card);
        migration_grid->addWidget(card, i / 4, i % 4);
    }
    for (int column = 0; column < 4; ++column)
        migration_grid->setColumnStretch(column, 1);
    migration_layout->addLayout(migration_grid);
    layout->addWidget(migration);

    warnings_group = new QGroupBox(QStringLiteral("Что требует внимания сейчас"), page);
    // The style sheet from warning_group_style finds the group by this name. Renaming it here
    // alone would leave the block without its frame and colours.
    warnings_group->setObjectName(QStringLiteral("warningGroup"));
    auto *warnings_layout = new QVBoxLayout(warnings_group);
    // The label and the table below share the group; fill_warnings shows one and hides the other.
    warnings_empty_label = new QLabel(NO_WARNINGS_TEXT, warnings_group);
    warnings_empty_label->setObjectName(QStringLiteral("warnings_empty_label"));
    warnings_empty_label->setWordWrap(true);
    warnings_layout->addWidget(warnings_empty_label);
    warnings_table = make_table({QStringLiteral("Тип"), QStringLiteral("Сообщение")}, {1}, warnings_group);
    warnings_table->setObjectName(QStringLiteral("warnings_table"));
    warnings_layout->addWidget(warnings_table);
    layout->addWidget(warnings_group);

    auto *deadlines_row = new QHBoxLayout;
    deadlines_row->setSpacing(8);
    // The second argument lists the columns handed to ColumnFitter as narrowable. The end date,
    // column 3, is left out. The page is only the first parent, as table_group moves the table
    // into its group.
    overdue_table = make_table(kDeadlineHeaders, {0, 1, 2, 4}, page);
    upcoming_table = make_table(kDeadlineHeaders, {0, 1, 2, 4}, page);
    overdue_table->setObjectName(QStringLiteral("overdue_table"));
    upcoming_table->setObjectName(QStringLiteral("upcoming_table"));
    // The same stretch factor of 1 on both groups splits the row evenly between them.
    deadlines_row->addWidget(table_group(QStringLiteral("Просроченные сроки"), overdue_table, page), 1);
    deadlines_row->addWidget(table_group(QStringLiteral("Ближайшие сроки (до 15 дней)"), upcoming_table, page), 1);
    layout->addLayout(deadlines_row);

    documents_table = make_table({QStringLiteral("Дата"), QStringLiteral("Документ"), QStringLiteral("Работник"),
                                  QStringLiteral("Работодатель")},
                                 {1, 2, 3}, page);
    documents_table->setObjectName(QStringLiteral("documents_table"));
    layout->addWidget(table_group(QStringLiteral("Последние документы"), documents_table, page));

    auto *recent_row = new QHBoxLayout;
    recent_row->setSpacing(8);
    employees_table = make_table(
        {QStringLiteral("ID"), QStringLiteral("ФИО"), QStringLiteral("Гражданство"), QStringLiteral("Статус")}, {1, 2},
        page);
    employments_table = make_table({QStringLiteral("Дата изменения"), QStringLiteral("Работник"),
                                    QStringLiteral("Работодатель"), QStringLiteral("Статус")},
                                   {1, 2}, page);
    employees_table->setObjectName(QStringLiteral("employees_table"));
    employments_table->setObjectName(QStringLiteral("employments_table"));
    recent_row->addWidget(table_group(QStringLiteral("Новые работники"), employees_table, page), 1);
    recent_row->addWidget(table_group(QStringLiteral("Изменения трудоустройств"), employments_table, page), 1);
    layout->addLayout(recent_row);

    auto *backup = new PanelGroupBox(QStringLiteral("Резервное копирование"), page);
    auto *backup_layout = new QVBoxLayout(backup);
    auto *backup_grid = new QGridLayout;
    const QStringList backup_labels = {QStringLiteral("Резервное копирование"),
                                       QStringLiteral("Последний успешный бэкап"), QStringLiteral("Папка бэкапов")};
    // Collects the value labels by row, so the order of backup_labels must agree with the three
    // assignments after the loop. A new row put in the middle would shift the indexes.
    QList<QLabel *> values;
    for (int row = 0; row < backup_labels.size(); ++row) {
        backup_grid->addWidget(new QLabel(backup_labels[row], backup), row, 0);
        auto *value = new QLabel(backup);
        value->setWordWrap(true);
        // Plain text keeps a folder path that contains characters such as < or & from being read
        // as rich text.
        value->setTextFormat(Qt::PlainText);
        // Lets the user select and copy a value, for instance the folder path.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        backup_grid->addWidget(value, row, 1);
        values.append(value);
    }
    backup_grid->setColumnStretch(1, 1);
    backup_enabled_value = values[0];
    backup_last_success_value = values[1];
    backup_folder_value = values[2];
    backup_enabled_value->setObjectName(QStringLiteral("backup_enabled_value"));
    backup_last_success_value->setObjectName(QStringLiteral("backup_last_success_value"));
    backup_folder_value->setObjectName(QStringLiteral("backup_folder_value"));
    backup_layout->addLayout(backup_grid);
    backup_now_button = new QPushButton(QStringLiteral("Создать резервную копию сейчас"), backup);
    backup_now_button->setObjectName(QStringLiteral("backup_now_button"));
    backup_layout->addWidget(backup_now_button, 0, Qt::AlignLeft);
    layout->addWidget(backup);

    // Takes up spare height at the bottom, so that on a tall window the blocks stay together at
    // the top instead of spreading out.
    layout->addStretch(1);
}

// Makes an empty display table: it cannot be edited, selected in or focused. It also registers a
// ColumnFitter for the table in m_fitters, and fill_table uses that entry without a check, so a
// table that is to be filled there has to be made here.
QTableWidget *DashboardTab::make_table(const QStringList &headers, const QList<int> &narrowable, QWidget *parent) {
    auto *table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(24);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setAlternatingRowColors(true);
    table->setFrameShape(QFrame::NoFrame);
    // Base and AlternateBase are the two colours that setAlternatingRowColors switches between, so
    // both are set together to keep the stripes the same whatever the system theme.
    QPalette colours = table->palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::AlternateBase, QColor(0xf8, 0xfa, 0xfc));
    table->setPalette(colours);
    QFont header_font = table->horizontalHeader()->font();
    header_font.setWeight(QFont::DemiBold);
    table->horizontalHeader()->setFont(header_font);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setFocusPolicy(Qt::NoFocus);
    table->horizontalHeader()->setStretchLastSection(true);
    ColumnLimits::apply(table);
    m_fitters.insert(table, new ColumnFitter(table, narrowable));
    return table;
}

// Replaces the whole content of a table and then fixes its height to fit. An empty list is valid
// input and leaves the header alone.
void DashboardTab::fill_table(QTableWidget *table, const QList<QStringList> &rows) {
    // Painting is held back while items are replaced and columns fitted, which avoids drawing
    // half-filled states. It has to be switched on again below, or the table would stay frozen on
    // screen.
    table->setUpdatesEnabled(false);
    // Deletes the old items but keeps the header labels; clear() would drop those too.
    table->clearContents();
    table->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        // Stops at the shorter of the two lengths: values beyond the last column are dropped, and
        // a row with too few values leaves its remaining cells without an item.
        for (int column = 0; column < rows[row].size() && column < table->columnCount(); ++column) {
            auto *item = new QTableWidgetItem(rows[row][column]);
            // A narrowed column elides its text; the whole text stays at hand.
            item->setToolTip(rows[row][column]);
            table->setItem(row, column, item);
        }
    }
    // Runs after the items are set, because the widths are to be fitted to the new contents.
    m_fitters.value(table)->fit_to_contents();
    table->setUpdatesEnabled(true);

    // Every row visible without a scroll bar of its own: the page scrolls instead.
    int height = table->horizontalHeader()->sizeHint().height();
    // Adds the real row heights rather than a fixed size: three rows at the default 24 pixels add
    // 72 to the header height.
    for (int row = 0; row < table->rowCount(); ++row)
        height += table->rowHeight(row);
    // Room for the horizontal scroll bar is counted in whether or not it is showing, so that when
    // it appears it does not cover the last row.
    height += 2 * table->frameWidth() + table->horizontalScrollBar()->sizeHint().height() + 4;
    // Equal minimum and maximum pin the height, so the layout can neither squeeze nor stretch the
    // table. Both are set again on each fill because the number of rows changes.
    table->setMinimumHeight(height);
    table->setMaximumHeight(height);
}

// The snapshot is fetched before any widget is touched, so if the fetch throws, the page keeps the
// figures it had and the guard deals with the error.
void DashboardTab::refresh_data() {
    guard(this, TITLE, QStringLiteral("Не удалось обновить дашборд."),
          [this] { show_snapshot(m_snapshot_service.get_dashboard_snapshot()); });
}

// All blocks are filled from the same snapshot, so the cards, tables and warnings on the page
// belong to one read of the data.
void DashboardTab::show_snapshot(const DashboardSnapshot &snapshot) {
    fill_key_figures(snapshot);
    fill_migration_cards(snapshot);
    fill_tables(snapshot);
    fill_backup_block(snapshot.backup);
    fill_warnings(snapshot.warnings);
}

// Turns a raw value into a colour. A value that is missing or not a whole number counts as 0 and
// so gets the muted colour under the counting rules.
QString DashboardTab::tone_for(ToneRule rule, const QVariant &value) {
    const qint64 number = whole_number(value).value_or(0);
    switch (rule) {
    case ToneRule::Neutral:
        return NEUTRAL_CARD_COLOR;
    case ToneRule::MutedOrWarning:
        return number == 0 ? MUTED_COLOR : WARNING_COLOR;
    case ToneRule::MutedOrDanger:
        return number == 0 ? MUTED_COLOR : DANGER_COLOR;
    // Three steps: 0 is muted, 1 to 4 is a warning, 5 and more is danger.
    case ToneRule::CriticalScale:
        return number == 0 ? MUTED_COLOR : (number < 5 ? WARNING_COLOR : DANGER_COLOR);
    // The value is a stored time here, so the number worked out above is not used.
    case ToneRule::BackupAge:
        return backup_age_color(value.toString());
    }
    // Every case above returns, so this is reached only by a rule value that none of them handles.
    return NEUTRAL_CARD_COLOR;
}

// Colours a stored backup time by its age. Empty or unreadable text gives the danger colour, so
// having no backup looks the same as having one that is too old.
QString DashboardTab::backup_age_color(const QString &stored_time) {
    const std::optional<QDateTime> time = parse_iso_datetime(stored_time.trimmed());
    if (!time || !time->isValid())
        return DANGER_COLOR;
    // A time ahead of the clock counts as made just now.
    const qint64 days = std::max<qint64>(0, time->secsTo(now_datetime())) / 86400;
    // Whole days, rounded down, are compared with an inclusive limit. An age of 47 hours is 169200
    // seconds, which gives 1 day; a backup turns from one colour to the next only once a full day
    // beyond the limit has passed.
    if (days <= BACKUP_RECENT_DAYS)
        return SUCCESS_COLOR;
    if (days <= BACKUP_STALE_DAYS)
        return WARNING_COLOR;
    return DANGER_COLOR;
}

// Walks the same spec list that build_page used, so each key has a card waiting in the map.
void DashboardTab::fill_key_figures(const DashboardSnapshot &snapshot) {
    const QVariantMap summary = snapshot.summary.to_record();
    for (const KeyFigureSpec &figure : KEY_FIGURE_SPECS) {
        SummaryCard *card = summary_cards.value(figure.key);
        const QVariant value = summary.value(figure.key);
        // The backup figure is shown as a date and time; the other figures are counts, with 0
        // standing in for a missing one.
        if (figure.tone == ToneRule::BackupAge)
            card->set_value(format_datetime_for_ui(value));
        else
            card->set_value(whole_number(value).value_or(0));
        // The tone is taken from the raw value, not from the text on the card, because
        // backup_age_color has to parse the stored time format.
        card->set_tone(tone_for(figure.tone, value));
    }
}

// Works like fill_key_figures but reads migration_summary, so a key found in both lists,
// employees_total, can take its value from a different record here.
void DashboardTab::fill_migration_cards(const DashboardSnapshot &snapshot) {
    const QVariantMap summary = snapshot.migration_summary.to_record();
    for (const MigrationCardSpec &figure : MIGRATION_CARD_SPECS) {
        SummaryCard *card = migration_cards.value(figure.key);
        const QVariant value = summary.value(figure.key);
        card->set_value(whole_number(value).value_or(0));
        card->set_tone(tone_for(figure.tone, value));
    }
}

// Turns the record lists into rows of text, one table after another. Cells are placed by position
// only, so the order in each append must match the headers given to make_table in build_page.
void DashboardTab::fill_tables(const DashboardSnapshot &snapshot) {
    const auto deadline_rows = [](const RecordList &records) {
        QList<QStringList> rows;
        rows.reserve(records.size());
        for (const QVariantMap &record : records) {
            // The dashboard_ fields take precedence over the plain ones when they hold text; the
            // same holds for the priority below.
            const QString status = first_non_empty(record, QStringLiteral("dashboard_status"), QStringLiteral("status"));
            const QString priority =
                first_non_empty(record, QStringLiteral("dashboard_priority"), QStringLiteral("priority"));
            rows.append({text_of(record, QStringLiteral("employee_full_name")),
                         text_of(record, QStringLiteral("employer_name")),
                         text_of(record, QStringLiteral("deadline_type")),
                         format_date_for_ui(record.value(QStringLiteral("expiration_date"))),
                         joined_non_empty({status, priority}, QStringLiteral(" / "))});
        }
        return rows;
    };
    fill_table(overdue_table, deadline_rows(snapshot.overdue_deadlines));
    fill_table(upcoming_table, deadline_rows(snapshot.upcoming_deadlines));

    QList<QStringList> documents;
    for (const QVariantMap &record : snapshot.recent_documents) {
        documents.append({format_datetime_for_ui(record.value(QStringLiteral("generated_at"))),
                          text_of(record, QStringLiteral("document_type")),
                          text_of(record, QStringLiteral("employee_full_name")),
                          text_of(record, QStringLiteral("employer_name"))});
    }
    fill_table(documents_table, documents);

    QList<QStringList> employees;
    for (const QVariantMap &record : snapshot.recent_employees) {
        // Each part is trimmed before joining, so a missing middle name, or one made of spaces,
        // leaves no double or trailing space in the full name.
        const QString name = joined_non_empty({text_of(record, QStringLiteral("last_name")).trimmed(),
                                               text_of(record, QStringLiteral("first_name")).trimmed(),
                                               text_of(record, QStringLiteral("middle_name")).trimmed()},
                                              QStringLiteral(" "));
        employees.append({text_of(record, QStringLiteral("id")), name, text_of(record, QStringLiteral("citizenship")),
                          text_of(record, QStringLiteral("status"))});
    }
    fill_table(employees_table, employees);

    QList<QStringList> employments;
    for (const QVariantMap &record : snapshot.recent_employments) {
        QVariant changed = record.value(QStringLiteral("updated_at"));
        // A record without an update time shows its creation time, so the change column is filled
        // for employments that were never edited as well.
        if (changed.isNull() || changed.toString().isEmpty())
            changed = record.value(QStringLiteral("created_at"));
        employments.append({format_datetime_for_ui(changed), text_of(record, QStringLiteral("employee_full_name")),
                            text_of(record, QStringLiteral("employer_name")),
                            text_of(record, QStringLiteral("status"))});
    }
    fill_table(employments_table, employments);
}

// Fills the three value labels of the backup block. Styles go through set_style, so a refresh that
// changes no colour does not restyle the labels.
void DashboardTab::fill_backup_block(const BackupSettings &backup) {
    backup_enabled_value->setText(backup.backup_enabled ? QStringLiteral("Включено") : QStringLiteral("Выключено"));
    set_style(backup_enabled_value, label_look(backup.backup_enabled ? SUCCESS_COLOR : WARNING_COLOR));

    // When the formatted time is empty the label shows a word for "none", while the colour below
    // still comes from the stored text, which for an empty time is the danger colour.
    const QString last = format_datetime_for_ui(backup.backup_last_success_at);
    backup_last_success_value->setText(last.isEmpty() ? QStringLiteral("нет") : last);
    set_style(backup_last_success_value, label_look(backup_age_color(backup.backup_last_success_at)));

    backup_folder_value->setText(backup.backup_folder_path);
    set_style(backup_folder_value, label_look(MUTED_COLOR));
}

// The table is filled even when there are no warnings, which clears the rows of the previous
// refresh before it is hidden.
void DashboardTab::fill_warnings(const QList<DashboardWarning> &warnings) {
    QList<QStringList> rows;
    for (const DashboardWarning &warning : warnings)
        rows.append({warning.category, warning.message});
    fill_table(warnings_table, rows);

    const bool present = !warnings.isEmpty();
    warnings_empty_label->setVisible(!present);
    warnings_table->setVisible(present);
    // One look colours both the frame and the empty label. The label gets its colour even while
    // hidden, so it is already right when the last warning goes away.
    const WarningLook &look = present ? kWarningsPresent : kNoWarnings;
    set_style(warnings_group, warning_group_style(look));
    set_style(warnings_empty_label, label_look(look.title_color));
}

// Shared by the two add buttons. The refresh depends only on the guard reporting success, so it
// also follows when the callback returned normally without adding a record.
void DashboardTab::run_add_action(const Callback &callback) {
    if (!callback)
        return;
    // Copied: the callback may replace this tab's callbacks while it runs.
    const Callback action = callback;
    if (guard(this, TITLE, QStringLiteral("Не удалось выполнить действие."), action))
        refresh_data();
}

// The count is written through a reference captured by the lambda, which works because the guard
// runs it before returning. If the guard reports failure, neither the refresh nor the success
// message follows.
void DashboardTab::recalculate_deadlines() {
    int processed = 0;
    if (!guard(this, TITLE, QStringLiteral("Не удалось пересчитать сроки."),
               [this, &processed] { processed = m_deadline_service.regenerate_for_all(); }))
        return;
    // Comes before the message, so the page already shows the recalculated deadlines while the
    // user reads the result.
    refresh_data();
    MessageBox::information(this, TITLE,
                            QStringLiteral("Сроки пересчитаны. Обработано записей: %1.").arg(processed));
}

// Handles errors itself instead of using guard, so that the message can carry its own lead text
// together with the error's. current_error_text takes no argument and is called inside the
// handler, while the exception is still the current one.
void DashboardTab::create_backup() {
    QString archive;
    try {
        archive = m_backup_service.create_backup_now();
    } catch (...) {
        MessageBox::warning(this, TITLE,
                            QStringLiteral("Не удалось создать резервную копию.\n") + current_error_text());
        return;
    }
    // Reloads the snapshot so that the backup card and the backup block can pick up the new backup
    // time before the message appears.
    refresh_data();
    MessageBox::information(this, TITLE, QStringLiteral("Резервная копия успешно создана:\n") + archive);
}

// Opens the view that belongs to a migration card. Until a navigator is set, a click does nothing.
void DashboardTab::jump(const MigrationCardSpec &figure) {
    if (!m_navigator)
        return;
    guard(this, TITLE, QStringLiteral("Не удалось открыть вкладку."), [&] {
        switch (figure.jump) {
        case Jump::EmployeesRegister:
            // The filter text goes into the second field here and into the third for the problems
            // view below; the fields are matched by position, so swapping them would put the text
            // into the wrong filter.
            m_navigator->show_employees({EMPLOYEES_REGISTER_VIEW, figure.filter, QString()});
            return;
        case Jump::EmployeesProblems:
            m_navigator->show_employees({EMPLOYEES_PROBLEM_VIEW, QString(), figure.filter});
            return;
        case Jump::Deadlines:
            // For the card of patents that expire soon this passes the active status, the patent
            // type, 0 and true. The card for expired patents differs in its status and does not
            // set the flag in its spec.
            m_navigator->show_deadlines({figure.status, figure.filter, 0, figure.expiring_patents_only});
            return;
        case Jump::PatentWorkflow:
            m_navigator->show_patent_workflow(0);
            return;
        }
    });
}
