/*
 * Lets the user pick a template or a packet profile together with a worker, employer, employment
 * and location, shows what the document would contain and whether it can be made, and then
 * generates it. reload fills the tables and combos with signals blocked and afterwards updates the
 * panels, while user changes reach the same panel updates through guarded handlers. Generation
 * goes through run_readiness_loop, which can open a worker's or employer's card and check again; a
 * saved card refreshes this tab in the middle of that. Templates and profiles are therefore found
 * by code, and the chosen ids are read again after the check.
 */
#include "ui/tabs/documents_tab.h"

#include "errors.h"
#include "platform/desktop_opener.h"
#include "platform/path_utils.h"
#include "services/document_file_name_builder.h"
#include "services/storage_paths.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/employer_dialog.h"
#include "ui/dialogs/official_document_precheck_dialog.h"
#include "ui/dialogs/placeholder_catalog_dialog.h"
#include "ui/employee_card_protocol.h"
#include "ui/item_data_id.h"
#include "ui/message_box.h"
#include "ui/record_card_protocol.h"
#include "ui/tone_palette.h"
#include "ui/ui_guard.h"
#include "ui/widgets/choice_list.h"
#include "ui/widgets/column_limits.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/plain_text_label.h"
#include "ui/widgets/tab_heading_label.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString NO_CHOICE = u"Не выбрано"_s;
const QString NO_TEMPLATE_PREVIEW = u"Выберите шаблон, чтобы посмотреть контекст."_s;
const QString REFRESH_FAILED = u"Не удалось обновить вкладку документов."_s;
constexpr int CONTEXT_COMBO_LETTERS = 24;

QString text_of(const QVariantMap &row, const QString &key) { return row.value(key).toString(); }

QString trimmed_of(const QVariantMap &row, const QString &key) { return text_of(row, key).trimmed(); }

// Trims the parts and drops blank ones, so {"a ", "", " b"} gives "a", an empty line, then "b". If
// nothing is left the result is empty, which callers use to skip a tool tip or choose a fallback
// text.
QString joined_by_empty_line(const QStringList &parts) {
    QStringList kept;
    for (const QString &part : parts)
        if (!part.trimmed().isEmpty())
            kept << part.trimmed();
    return kept.join(u"\n\n"_s);
}

// Prefers the official status label and falls back to the classification label when that is blank.
// A template that needs the runtime gets the suffix as well, so "Готов" becomes "Готов (нужен
// LibreOffice)".
QString template_status_text(const QVariantMap &row) {
    QString status = trimmed_of(row, u"official_status_label"_s);
    if (status.isEmpty())
        status = trimmed_of(row, u"template_classification_label"_s);
    if (row.value(u"requires_excel_runtime"_s).toBool())
        status += u" (нужен LibreOffice)"_s;
    return status;
}

QString template_notes(const QVariantMap &row) {
    return joined_by_empty_line({text_of(row, u"official_status_reason"_s), text_of(row, u"runtime_requirement_note"_s)});
}

// Replaces an empty text only; a text made of spaces counts as present and is returned unchanged.
QString or_fallback(const QString &text, const QString &fallback) { return text.isEmpty() ? fallback : text; }

QLabel *info_label() { return plain_text_label(); }

// The flags leave out editing and ticking. The packet table relies on this for its name and code
// cells, because its edit triggers are not switched off as they are for the templates table.
QTableWidgetItem *read_only_item(const QString &text) {
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// Every column fitted to its contents and the last one stretched over the rest; a stretched
// last section is fitted only while it does not stretch.
void fit_columns(QTableWidget *table) {
    table->horizontalHeader()->setStretchLastSection(false);
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
}

OptionalId id_of(const QVariantMap &record, const QString &key) { return item_data_id(record.value(key)); }

// Chooses the id in the combo; no id chooses the no-choice entry, an id the list lacks
// leaves the combo as it is.
void choose_id(QComboBox *combo, OptionalId id) {
    // Index 0 is the "Не выбрано" entry that refill_choice_list is given for the four context
    // combos.
    if (!id) {
        combo->setCurrentIndex(0);
        return;
    }
    choose_by_data(combo, QVariant::fromValue<qint64>(*id));
}

// Gives an empty string when no id is chosen, so the words "Не выбрано" do not end up in an export
// folder name.
QString chosen_text(const QComboBox *combo) { return current_combo_id(combo) ? combo->currentText() : QString(); }


} // namespace

// The layout must come first: refresh_data works on the tables, combos and labels that
// build_layout creates. Under another FirstFill value the tab stays empty until refresh_data is
// called.
DocumentsTab::DocumentsTab(QWidget *parent, FirstFill first_fill) : QWidget(parent) {
    build_layout();
    if (first_fill == FirstFill::WhileBuilt)
        refresh_data();
}

// Creates the widgets, then connects the signals at the very end, so a handler cannot run while a
// widget it reads is still missing. Nothing is loaded here; the tables start with no rows and the
// combos with no items.
void DocumentsTab::build_layout() {
    auto *layout = new QVBoxLayout(this);
    title_label = new TabHeadingLabel(TITLE, this);
    title_label->setObjectName(u"title_label"_s);
    layout->addWidget(title_label);

    refresh_button = new QPushButton(u"Обновить"_s);
    refresh_button->setObjectName(u"refresh_button"_s);
    generate_document_button = new QPushButton(u"Сгенерировать документ"_s);
    generate_document_button->setObjectName(u"generate_document_button"_s);
    generate_packet_button = new QPushButton(u"Сгенерировать пакет"_s);
    generate_packet_button->setObjectName(u"generate_packet_button"_s);
    open_templates_folder_button = new QPushButton(u"Открыть папку шаблонов"_s);
    open_templates_folder_button->setObjectName(u"open_templates_folder_button"_s);
    open_custom_templates_folder_button = new QPushButton(u"Открыть пользовательские шаблоны"_s);
    open_custom_templates_folder_button->setObjectName(u"open_custom_templates_folder_button"_s);
    open_exports_folder_button = new QPushButton(u"Открыть папку выгрузки"_s);
    open_exports_folder_button->setObjectName(u"open_exports_folder_button"_s);
    placeholder_catalog_button = new QPushButton(u"Каталог плейсхолдеров"_s);
    placeholder_catalog_button->setObjectName(u"placeholder_catalog_button"_s);
    // On a narrow window the buttons wrap onto a second line rather than being cut.
    auto *buttons = new FlowLayout;
    for (QPushButton *button : {refresh_button, generate_document_button, generate_packet_button,
                                open_templates_folder_button, open_custom_templates_folder_button,
                                open_exports_folder_button, placeholder_catalog_button})
        buttons->addWidget(button);
    layout->addLayout(buttons);

    splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(u"splitter"_s);
    layout->addWidget(splitter, 1);

    // Left: single documents, the catalogue over the whole height.
    auto *left = new QWidget;
    auto *left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);

    auto *single_group = new QGroupBox(u"Генерация отдельных документов"_s);
    auto *single_layout = new QVBoxLayout(single_group);
    // Six columns, matched by position with the header labels below and with the cells list in
    // fill_templates. The first column also carries the template code in its user role, which is
    // how a selected row is traced back to its record.
    templates_table = new QTableWidget(0, 6);
    templates_table->setObjectName(u"templates_table"_s);
    templates_table->setHorizontalHeaderLabels(
        {u"Код"_s, u"Шаблон"_s, u"Тип документа"_s, u"Статус"_s, u"Источник"_s, u"Активный путь"_s});
    templates_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    templates_table->setSelectionMode(QAbstractItemView::SingleSelection);
    templates_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    templates_table->verticalHeader()->setVisible(false);
    templates_table->horizontalHeader()->setStretchLastSection(true);
    // One line a row, so that the whole catalogue fits; a long name or path is elided, whole
    // in its tool tip.
    templates_table->setWordWrap(false);
    ColumnLimits::apply(templates_table);
    single_layout->addWidget(templates_table);
    left_layout->addWidget(single_group, 1);

    auto *packet_group = new QGroupBox(u"Пакетная генерация"_s);
    auto *packet_layout = new QVBoxLayout(packet_group);
    auto *packet_form = new QFormLayout;
    profile_combo = new QComboBox;
    profile_combo->setObjectName(u"profile_combo"_s);
    profile_description_label = new QLabel;
    profile_description_label->setObjectName(u"profile_description_label"_s);
    profile_description_label->setWordWrap(true);
    packet_readiness_label = info_label();
    packet_readiness_label->setObjectName(u"packet_readiness_label"_s);
    export_folder_label = info_label();
    export_folder_label->setObjectName(u"export_folder_label"_s);
    packet_form->addRow(u"Профиль пакета"_s, profile_combo);
    packet_form->addRow(u"Описание"_s, profile_description_label);
    packet_form->addRow(u"Готовность"_s, packet_readiness_label);
    packet_form->addRow(u"Папка выгрузки"_s, export_folder_label);
    packet_layout->addLayout(packet_form);
    // Column 0 holds the tick and, in its user role, the template code; columns 1 and 2 are for
    // reading. ticked_template_codes and the itemChanged handler both depend on the tick staying
    // in column 0.
    packet_documents_table = new QTableWidget(0, 3);
    packet_documents_table->setObjectName(u"packet_documents_table"_s);
    packet_documents_table->setHorizontalHeaderLabels({u"Вкл"_s, u"Документ"_s, u"Код"_s});
    packet_documents_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    packet_documents_table->setSelectionMode(QAbstractItemView::SingleSelection);
    packet_documents_table->verticalHeader()->setVisible(false);
    packet_documents_table->setWordWrap(false);
    ColumnLimits::apply(packet_documents_table);
    // A profile holds four documents at most: room for them, the rest goes to the templates.
    packet_documents_table->setMinimumHeight(120);
    packet_documents_table->setMaximumHeight(150);
    packet_layout->addWidget(packet_documents_table);
    splitter->addWidget(left);

    // Right: the context, packets (made for that context), the template's details and the
    // preview.
    auto *right = new QWidget;
    auto *right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);

    auto *context_group = new QGroupBox(u"Параметры генерации"_s);
    auto *context_form = new QFormLayout(context_group);
    employee_combo = new QComboBox;
    employee_combo->setObjectName(u"employee_combo"_s);
    employer_combo = new QComboBox;
    employer_combo->setObjectName(u"employer_combo"_s);
    employment_combo = new QComboBox;
    employment_combo->setObjectName(u"employment_combo"_s);
    location_combo = new QComboBox;
    location_combo->setObjectName(u"location_combo"_s);
    // A long name is elided rather than widening the panel past the window.
    for (QComboBox *combo : {employee_combo, employer_combo, employment_combo, location_combo}) {
        // Ties the size hint to the minimum length set on the next line instead of the longest
        // item, so a refill with longer names does not change it.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(CONTEXT_COMBO_LETTERS);
    }
    context_form->addRow(u"Работник"_s, employee_combo);
    context_form->addRow(u"Работодатель"_s, employer_combo);
    context_form->addRow(u"Трудоустройство"_s, employment_combo);
    context_form->addRow(u"Точка"_s, location_combo);
    right_layout->addWidget(context_group);
    right_layout->addWidget(packet_group);

    auto *info_group = new QGroupBox(u"Информация о шаблоне"_s);
    auto *info_form = new QFormLayout(info_group);
    template_code_label = info_label();
    template_code_label->setObjectName(u"template_code_label"_s);
    template_name_label = info_label();
    template_name_label->setObjectName(u"template_name_label"_s);
    template_status_label = info_label();
    template_status_label->setObjectName(u"template_status_label"_s);
    active_path_label = info_label();
    active_path_label->setObjectName(u"active_path_label"_s);
    resolution_source_label = info_label();
    resolution_source_label->setObjectName(u"resolution_source_label"_s);
    official_source_label = info_label();
    official_source_label->setObjectName(u"official_source_label"_s);
    runtime_label = info_label();
    runtime_label->setObjectName(u"runtime_label"_s);
    note_label = info_label();
    note_label->setObjectName(u"note_label"_s);
    custom_override_label = info_label();
    custom_override_label->setObjectName(u"custom_override_label"_s);
    custom_path_label = info_label();
    custom_path_label->setObjectName(u"custom_path_label"_s);
    info_form->addRow(u"Код шаблона"_s, template_code_label);
    info_form->addRow(u"Наименование"_s, template_name_label);
    info_form->addRow(u"Статус"_s, template_status_label);
    info_form->addRow(u"Активный путь"_s, active_path_label);
    info_form->addRow(u"Источник"_s, resolution_source_label);
    info_form->addRow(u"Официальный источник"_s, official_source_label);
    info_form->addRow(u"Среда выполнения"_s, runtime_label);
    info_form->addRow(u"Примечание"_s, note_label);
    info_form->addRow(u"Пользовательское переопределение"_s, custom_override_label);
    info_form->addRow(u"Путь пользовательского шаблона"_s, custom_path_label);
    right_layout->addWidget(info_group);

    auto *preview_group = new QGroupBox(u"Preview контекста"_s);
    auto *preview_layout = new QVBoxLayout(preview_group);
    preview_edit = new QPlainTextEdit;
    preview_edit->setObjectName(u"preview_edit"_s);
    preview_edit->setReadOnly(true);
    preview_edit->setPlaceholderText(u"Здесь появится простой preview контекста для выбранного шаблона."_s);
    preview_layout->addWidget(preview_edit);
    right_layout->addWidget(preview_group, 1);
    // Long paths and notes wrap onto several lines: on a small screen the panel scrolls
    // rather than cutting them off.
    preview_edit->setMinimumHeight(120);
    auto *right_scroll = new QScrollArea;
    // Lets the panel follow the width of the scroll area, which is what makes the labels wrap to
    // the visible width instead of keeping a fixed size.
    right_scroll->setWidgetResizable(true);
    right_scroll->setFrameShape(QFrame::NoFrame);
    right_scroll->setWidget(right);
    splitter->addWidget(right_scroll);
    // Starting proportions, not fixed widths: the splitter shares its real width in this ratio, so
    // at 1200 pixels for the panes the catalogue gets 700 and the right side 500.
    splitter->setSizes({700, 500});

    connect(refresh_button, &QPushButton::clicked, this, [this] { refresh_data(); });
    connect(generate_document_button, &QPushButton::clicked, this, [this] { generate_document(); });
    connect(generate_packet_button, &QPushButton::clicked, this, [this] { generate_packet(); });
    connect(open_templates_folder_button, &QPushButton::clicked, this, [this] { open_templates_folder(); });
    connect(open_custom_templates_folder_button, &QPushButton::clicked, this,
            [this] { open_custom_templates_folder(); });
    connect(open_exports_folder_button, &QPushButton::clicked, this, [this] { open_exports_folder(); });
    connect(placeholder_catalog_button, &QPushButton::clicked, this, [this] { open_placeholder_catalog(); });

    // The handlers below query the service or the repositories, which can throw, and an exception
    // must not pass through Qt's signal delivery. Each of them therefore runs inside guard with
    // the tab's refresh failure text.
    connect(templates_table, &QTableWidget::itemSelectionChanged, this,
            [this] { guard(this, TITLE, REFRESH_FAILED, [this] { update_template_panels(); }); });
    connect(profile_combo, &QComboBox::currentIndexChanged, this,
            [this] { guard(this, TITLE, REFRESH_FAILED, [this] { on_profile_changed(); }); });
    // itemChanged reports changes in any column and of any role, so only the tick column leads to
    // a new readiness check. fill_packet_documents blocks this signal while it builds the rows,
    // which keeps the check from running once per created tick.
    connect(packet_documents_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item && item->column() == 0)
            guard(this, TITLE, REFRESH_FAILED, [this] { update_packet_readiness(); });
    });
    // Employment is left out of this group because its own handler first copies values into these
    // three combos and then calls on_context_changed itself.
    for (QComboBox *combo : {employee_combo, employer_combo, location_combo})
        connect(combo, &QComboBox::currentIndexChanged, this,
                [this] { guard(this, TITLE, REFRESH_FAILED, [this] { on_context_changed(); }); });
    connect(employment_combo, &QComboBox::currentIndexChanged, this,
            [this] { guard(this, TITLE, REFRESH_FAILED, [this] { on_employment_changed(); }); });
}

// ---- filling ------------------------------------------------------------------------------

void DocumentsTab::refresh_data() {
    // A card saved from the readiness check refreshes the tab while the check is still running;
    // a box shown by a failed refresh must not start another one.
    if (m_refreshing)
        return;
    // Stays true until guard returns, which covers both the reload and a message box shown for its
    // failure. A refresh requested in that time is dropped, not queued.
    m_refreshing = true;
    guard(this, TITLE, REFRESH_FAILED, [this] { reload(); });
    m_refreshing = false;
}

// Fills the lists first and updates the panels last. The fills block signals, so the panels would
// keep their old contents without the explicit calls, and the panels read the selection, the
// combos and the ticks, which must be in place by then. An exception in one step skips the steps
// after it.
void DocumentsTab::reload() {
    fill_templates();
    fill_profiles();
    fill_choice_lists();
    update_template_panels();
    update_export_folder_preview();
    update_packet_readiness();
}

void DocumentsTab::fill_templates() {
    // Must run before m_template_rows is replaced, since selected_template looks the code up in
    // those rows. It returns a copy, so the old code survives the reload.
    const auto previous = selected_template();
    const QString previous_code = previous ? text_of(*previous, u"template_code"_s) : QString();
    m_template_rows = m_service.get_templates_for_ui();

    // Keeps clearing and reselecting from updating the panels on half-filled rows. The selection
    // itself still changes, because the selection model is a separate object; reload updates the
    // panels afterwards.
    const QSignalBlocker blocker(templates_table);
    templates_table->clearSelection();
    // Going through zero rows discards the old items, so no cell or tool tip of the previous
    // catalogue can remain in a reused row.
    templates_table->setRowCount(0);
    templates_table->setRowCount(int(m_template_rows.size()));
    int previous_row = -1;
    for (int r = 0; r < m_template_rows.size(); ++r) {
        const QVariantMap &row = m_template_rows.at(r);
        const QString code = text_of(row, u"template_code"_s);
        const QString active = text_of(row, u"active_template_path"_s);
        const QStringList cells{code,
                                text_of(row, u"template_name"_s),
                                text_of(row, u"document_type"_s),
                                template_status_text(row),
                                text_of(row, u"template_origin_label"_s),
                                active.isEmpty() ? u"Файл шаблона не найден"_s : active};
        const QString notes = template_notes(row);
        for (int c = 0; c < cells.size(); ++c) {
            QTableWidgetItem *item = read_only_item(cells.at(c));
            // The notes are put on all six cells of the row, so they appear wherever the pointer
            // rests. Without notes no tool tip is set here.
            if (!notes.isEmpty())
                item->setToolTip(notes);
            templates_table->setItem(r, c, item);
        }
        // The key selected_template reads. It is kept apart from the visible text so that the
        // lookup does not depend on how the cell is displayed.
        templates_table->item(r, 0)->setData(Qt::UserRole, code);
        if (code == previous_code)
            previous_row = r;
    }
    // Restores the selection by code, not by position: a template that moved from row 3 to row 5
    // is selected in row 5.
    if (previous_row >= 0)
        templates_table->selectRow(previous_row);
    // With no earlier selection, or when the earlier template is gone, the first row is chosen, so
    // the panels are blank only when the catalogue is empty.
    if (templates_table->selectionModel()->selectedRows().isEmpty() && templates_table->rowCount() > 0)
        templates_table->selectRow(0);
    fit_columns(templates_table);
}

// Reloads the profiles, keeps the chosen one by its code and then rebuilds the document ticks for
// it.
void DocumentsTab::fill_profiles() {
    m_profile_rows = m_service.get_packet_profiles_for_ui();
    ChoiceItems items;
    for (const QVariantMap &profile : m_profile_rows)
        items.append({text_of(profile, u"profile_name"_s), text_of(profile, u"profile_code"_s)});
    refill_choice_list(profile_combo, NO_CHOICE, items, RestoreChoice::ByData);
    // Entry 0 is "Не выбрано", so a count above 1 means that at least one profile exists and index
    // 1 is the first. This also applies on a refresh after the user picked "Не выбрано": the first
    // profile is chosen again.
    if (current_profile_code().isEmpty() && profile_combo->count() > 1) {
        // Without the blocker the index change would run on_profile_changed, repeating the fill
        // below and checking readiness before the context combos are refilled.
        const QSignalBlocker blocker(profile_combo);
        profile_combo->setCurrentIndex(1);
    }
    fill_packet_documents();
}

// Rebuilds the packet's document rows for the current profile, with the ticks set again. Unticked
// documents are therefore forgotten on a refresh as well as on a change of profile. With no
// profile the table stays empty and the description asks for one.
void DocumentsTab::fill_packet_documents() {
    const auto profile = current_profile();
    const QSignalBlocker blocker(packet_documents_table);
    packet_documents_table->setRowCount(0);
    profile_description_label->setText(profile ? text_of(*profile, u"description"_s) : u"Выберите профиль пакета."_s);
    if (profile) {
        const QVariantList documents = profile->value(u"documents"_s).toList();
        packet_documents_table->setRowCount(int(documents.size()));
        for (int r = 0; r < documents.size(); ++r) {
            const QVariantMap document = documents.at(r).toMap();
            const QString code = text_of(document, u"template_code"_s);
            auto *tick = new QTableWidgetItem;
            tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            tick->setCheckState(Qt::Checked);
            // The code travels with the tick, so ticked_template_codes can read the state and the
            // code from the same item.
            tick->setData(Qt::UserRole, code);
            packet_documents_table->setItem(r, 0, tick);
            packet_documents_table->setItem(r, 1, read_only_item(text_of(document, u"template_name"_s)));
            packet_documents_table->setItem(r, 2, read_only_item(code));
        }
    }
    fit_columns(packet_documents_table);
}

// Loads the full option list of the four repositories; the lists are not narrowed by one another,
// so an employer stays selectable whichever worker is chosen. Restoring by data keeps a choice
// even if its display text has changed.
void DocumentsTab::fill_choice_lists() {
    // The four choices come back as they were, with the lists' signals blocked: choosing the
    // employment again would put its worker back over a worker the user chose since.
    refill_choice_list(employee_combo, NO_CHOICE, choice_items_from_options(m_employee_repository.get_options()),
                       RestoreChoice::ByData);
    refill_choice_list(employer_combo, NO_CHOICE, choice_items_from_options(m_employer_repository.get_options()),
                       RestoreChoice::ByData);
    refill_choice_list(employment_combo, NO_CHOICE,
                       choice_items_from_options(m_employment_repository.get_options()), RestoreChoice::ByData);
    refill_choice_list(location_combo, NO_CHOICE, choice_items_from_options(m_location_repository.get_options()),
                       RestoreChoice::ByData);
}

// ---- panels ---------------------------------------------------------------------------------

std::optional<QVariantMap> DocumentsTab::selected_template() const {
    // The result is empty when nothing is selected, when the row has no first cell or when its
    // code is not among the loaded rows. Otherwise it is a copy, which stays valid if a refresh
    // replaces m_template_rows while the caller still uses it.
    const QModelIndexList selected = templates_table->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return std::nullopt;
    const QTableWidgetItem *item = templates_table->item(selected.first().row(), 0);
    if (!item)
        return std::nullopt;
    const QString code = item->data(Qt::UserRole).toString();
    // Searches by code instead of using the table's row number as an index, so the table order and
    // the order of m_template_rows need not agree.
    for (const QVariantMap &row : m_template_rows)
        if (text_of(row, u"template_code"_s) == code)
            return row;
    return std::nullopt;
}

// Shows the selected template's record and then rebuilds the preview, on the empty path too. It
// reads the rows already loaded and does not fetch the catalogue again, so new template data
// appears only after a reload.
void DocumentsTab::update_template_panels() {
    const auto row = selected_template();
    // Listed once so that the path without a template and the tool tip reset below cover the same
    // labels. A new label left out of this list would keep the previous template's text when the
    // selection is emptied.
    const QList<QLabel *> labels{template_code_label, template_name_label, template_status_label,
                                 active_path_label,   resolution_source_label, official_source_label,
                                 runtime_label,       note_label,          custom_override_label,
                                 custom_path_label};
    if (!row) {
        for (QLabel *label : labels) {
            label->clear();
            label->setToolTip(QString());
        }
        update_preview();
        return;
    }
    const QString notes = template_notes(*row);
    const QString runtime_message = trimmed_of(*row, u"excel_runtime_status_message"_s);
    const QString status_tip = joined_by_empty_line({text_of(*row, u"official_status_reason"_s), runtime_message});

    template_code_label->setText(text_of(*row, u"template_code"_s));
    template_name_label->setText(text_of(*row, u"template_name"_s));
    template_status_label->setText(template_status_text(*row));
    active_path_label->setText(or_fallback(text_of(*row, u"active_template_path"_s), u"Файл не найден"_s));
    resolution_source_label->setText(text_of(*row, u"resolution_source_label"_s));
    official_source_label->setText(or_fallback(text_of(*row, u"official_source_display_path"_s), u"Не задан"_s));
    runtime_label->setText(or_fallback(text_of(*row, u"excel_runtime_status_label"_s),
                                       u"Дополнительные программы не требуются"_s));
    note_label->setText(or_fallback(notes, u"Дополнительных замечаний нет"_s));
    // Two separate flags: this one tells whether the custom template is in use, the next whether
    // one exists. With has_custom_template true and custom_override_active false the panel shows
    // "Нет" together with the custom file's path.
    custom_override_label->setText(row->value(u"custom_override_active"_s).toBool() ? u"Да"_s : u"Нет"_s);
    custom_path_label->setText(row->value(u"has_custom_template"_s).toBool() ? text_of(*row, u"custom_template_path"_s)
                                                                             : u"Пользовательский шаблон не найден"_s);
    // The tool tips are reset before three of them are set, so an explanation belonging to the
    // previously selected template cannot linger.
    for (QLabel *label : labels)
        label->setToolTip(QString());
    template_status_label->setToolTip(status_tip);
    note_label->setToolTip(status_tip);
    runtime_label->setToolTip(runtime_message);
    update_preview();
}

// Returns either the first obstacle found or the list of placeholder values. The checks run in
// order: no template, a recorded error, an official template that is not ready, a missing runtime,
// no worker or employment. build_context is called only once they have passed, so the callback may
// rely on row holding a value.
QString DocumentsTab::preview_text(const std::optional<QVariantMap> &row, bool worker_or_employment_chosen,
                                   const std::function<DocumentContext()> &build_context) {
    if (!row)
        return NO_TEMPLATE_PREVIEW;
    if (const QString error = text_of(*row, u"error_message"_s); !error.isEmpty())
        return error;
    if (text_of(*row, u"official_status"_s) == u"official_not_ready"_s)
        return or_fallback(text_of(*row, u"official_status_reason"_s),
                           u"Шаблон пока не готов к безопасной официальной генерации."_s);
    if (row->value(u"requires_excel_runtime"_s).toBool() && !row->value(u"excel_runtime_available"_s).toBool())
        return or_fallback(text_of(*row, u"excel_runtime_status_message"_s),
                           u"Для генерации этого официального шаблона требуется LibreOffice (soffice)."_s);
    if (!worker_or_employment_chosen)
        return u"Выберите работника или трудоустройство, чтобы preview заполнился."_s;

    DocumentContext context;
    // A failure to build the context becomes the preview's text instead of a message box, since
    // the preview is rebuilt on nearly every change of choice. The text is taken inside the
    // handler, while the exception is still the current one.
    try {
        context = build_context();
    } catch (...) {
        return current_error_text();
    }
    // Leaves out empty values and sorts the rest by placeholder name. Items b=2, a=(empty), c=3
    // give "{{b}} = 2" and "{{c}} = 3" on two lines; if nothing is left, the text says that the
    // context is empty.
    QList<DocumentContext::Item> items;
    for (const DocumentContext::Item &item : context.items())
        if (!item.second.isEmpty())
            items << item;
    std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList lines;
    for (const DocumentContext::Item &item : items)
        lines << u"{{"_s + item.first + u"}} = "_s + item.second;
    return lines.isEmpty() ? u"Контекст пока пуст."_s : lines.join(u'\n');
}

// A worker or an employment is enough for a preview; an employer or location alone is not. The
// lambda dereferences row without a test of its own because preview_text returns earlier when
// there is no template.
void DocumentsTab::update_preview() {
    const auto row = selected_template();
    const ChosenIds ids = chosen_ids();
    preview_edit->setPlainText(
        preview_text(row, ids.employee_id || ids.employment_id, [this, &row, &ids] {
            return m_service.build_context_preview(text_of(*row, u"template_name"_s), ids.employee_id,
                                                   ids.employer_id, ids.location_id, ids.employment_id);
        }));
}

// The folder name is made from the visible names of the chosen worker and employer. Employment and
// location are not passed in; an employment affects the result only through the worker and
// employer it puts into their combos.
void DocumentsTab::update_export_folder_preview() {
    const QString folder =
        join(get_exports_root(), build_packet_folder_name(chosen_text(employee_combo), chosen_text(employer_combo)));
    export_folder_label->setText(native(folder));
}

void DocumentsTab::update_packet_readiness() {
    const QString profile_code = current_profile_code();
    // Without a profile the text, the colour and the tool tip are cleared together, so the verdict
    // on an earlier packet does not stay behind in part.
    if (profile_code.isEmpty()) {
        packet_readiness_label->clear();
        packet_readiness_label->setStyleSheet(QString());
        packet_readiness_label->setToolTip(QString());
        return;
    }
    const ChosenIds ids = chosen_ids();
    // Checks just the ticked documents with the present choices, which is why a tick, a context
    // change and a change of profile all lead back to this method.
    const PrecheckReport report = m_service.get_packet_precheck(profile_code, ticked_template_codes(), ids.employee_id,
                                                                ids.employer_id, ids.location_id, ids.employment_id);
    // A label "Готово" with the summary "3 из 3" reads "Готово: 3 из 3"; without a summary the
    // label stands alone and no colon is added.
    packet_readiness_label->setText(report.summary_text.isEmpty() ? report.status_label
                                                                  : report.status_label + u": "_s + report.summary_text);
    // Three tones have a label style here. Another tone gets an empty style sheet, which also
    // removes the colour left by the previous report.
    const bool coloured = report.status_tone == TONE_SUCCESS || report.status_tone == TONE_WARNING ||
                          report.status_tone == TONE_DANGER;
    packet_readiness_label->setStyleSheet(coloured ? TonePalette::orange().label_style(report.status_tone) : QString());
    packet_readiness_label->setToolTip(report.message);
}

// Updates what depends on the chosen worker, employer, employment and location. The template
// details depend on the selected template alone and are left as they are.
void DocumentsTab::on_context_changed() {
    update_preview();
    update_export_folder_preview();
    update_packet_readiness();
}

// Copies the employment's worker, employer and location into their combos. An employment with
// worker 7, employer 3 and no location selects those two and sets the location to "Не выбрано". If
// no employment is chosen, or its record no longer exists, the three combos keep their values. The
// reverse does not happen: choosing another worker later leaves the employment selected.
void DocumentsTab::on_employment_changed() {
    if (const OptionalId employment_id = current_combo_id(employment_combo)) {
        if (const auto employment = m_employment_repository.get_by_id(*employment_id)) {
            // Without the blockers each changed combo would run on_context_changed on a mix of old
            // and new values. The single call at the end sees the complete set.
            const QSignalBlocker block_employee(employee_combo);
            const QSignalBlocker block_employer(employer_combo);
            const QSignalBlocker block_location(location_combo);
            choose_id(employee_combo, id_of(*employment, u"employee_id"_s));
            choose_id(employer_combo, id_of(*employment, u"employer_id"_s));
            choose_id(location_combo, id_of(*employment, u"location_id"_s));
        }
    }
    on_context_changed();
}

void DocumentsTab::on_profile_changed() {
    // Has to precede the readiness update, which reads the ticks of the new profile's documents
    // from the table.
    fill_packet_documents();
    update_export_folder_preview();
    update_packet_readiness();
}

// The values fill ChosenIds by position: worker, employer, location, employment. They share one
// type, so a swapped pair would compile and silently pass the wrong id to the service; the service
// calls in this tab list the ids in the same order.
DocumentsTab::ChosenIds DocumentsTab::chosen_ids() const {
    return {current_combo_id(employee_combo), current_combo_id(employer_combo), current_combo_id(location_combo),
            current_combo_id(employment_combo)};
}

// An empty result stands for "no profile chosen"; callers test for that instead of looking at the
// combo's index.
QString DocumentsTab::current_profile_code() const {
    const QVariant data = profile_combo->currentData();
    return data.isValid() ? data.toString() : QString();
}

// Also empty when the code is not among the loaded profiles, so fill_packet_documents treats a
// vanished profile like no choice.
std::optional<QVariantMap> DocumentsTab::current_profile() const {
    const QString code = current_profile_code();
    if (code.isEmpty())
        return std::nullopt;
    for (const QVariantMap &profile : m_profile_rows)
        if (text_of(profile, u"profile_code"_s) == code)
            return profile;
    return std::nullopt;
}

// Returns the codes in table order, which is the order of the profile's document list. The result
// is empty when nothing is ticked or no profile is chosen, and generate_packet stops in that case.
QStringList DocumentsTab::ticked_template_codes() const {
    QStringList codes;
    for (int r = 0; r < packet_documents_table->rowCount(); ++r) {
        const QTableWidgetItem *tick = packet_documents_table->item(r, 0);
        if (tick && tick->checkState() == Qt::Checked)
            codes << tick->data(Qt::UserRole).toString();
    }
    return codes;
}

// ---- generation -----------------------------------------------------------------------------

void DocumentsTab::generate_document() {
    // Runs in a fixed order: take the template's code, pass the readiness check, generate, report,
    // warn about cut fields, open if the settings say so. Leaving at an early step produces no
    // file and no success message.
    guard(this, TITLE, u"Не удалось сгенерировать документ."_s, [this] {
        const auto row = selected_template();
        if (!row) {
            MessageBox::information(this, TITLE, u"Выберите шаблон для генерации документа."_s);
            return;
        }
        const QString code = text_of(*row, u"template_code"_s);
        // The code is captured by value, so the check stays with the template the user started
        // with even if a refresh changes the selection. The ids are read inside the callback, so
        // each new round checks the choices as they then stand.
        const bool ready = run_readiness_loop([this, code] {
            const ChosenIds ids = chosen_ids();
            return m_service.get_template_precheck(code, ids.employee_id, ids.employer_id, ids.location_id,
                                                   ids.employment_id);
        });
        if (!ready)
            return;

        // Read again after the loop, because a card saved there refreshes the lists and an id held
        // from before could differ from what was last checked.
        const ChosenIds ids = chosen_ids();
        GeneratedDocumentResult result;
        // On failure guard_generation returns false and the method ends before result is used, so
        // the success message is tied to a completed call.
        if (!guard_generation(this, TITLE, u"Не удалось сгенерировать документ."_s, [&] {
                result = m_service.generate_document(code, ids.employee_id, ids.employer_id, ids.location_id,
                                                     ids.employment_id);
            }))
            return;

        const bool auto_open = m_settings_repository.get_document_settings().documents_auto_open_after_generation;
        const QString path = native(result.file_path);
        // Shown before the file is opened, as its text promises: with automatic opening on, the
        // document appears after this box and a possible warning about cut fields have been
        // closed.
        MessageBox::information(this, TITLE,
                                auto_open ? u"Документ успешно создан.\nПосле закрытия окна он будет открыт "
                                            u"автоматически.\n\n"_s + path
                                          : u"Документ успешно создан:\n"_s + path);
        warn_about_cut_fields(result.cut_fields);
        if (auto_open)
            open_automatically(result.file_path);
        // Redraws the template details and the preview, because the tab's lists may have been
        // refreshed during the check.
        update_template_panels();
    });
}

void DocumentsTab::generate_packet() {
    guard(this, TITLE, u"Не удалось сформировать пакет документов."_s, [this] {
        const QString profile_code = current_profile_code();
        if (profile_code.isEmpty()) {
            MessageBox::information(this, TITLE, u"Выберите профиль пакета документов."_s);
            return;
        }
        // The ticks as they are now: a card saved during the check refreshes the tab, which
        // ticks every document again.
        const QStringList codes = ticked_template_codes();
        if (codes.isEmpty()) {
            MessageBox::information(this, TITLE, u"Отметьте хотя бы один документ в составе пакета."_s);
            return;
        }
        // The same copy of the codes goes to the check and to the generation below, so the packet
        // made is the packet that was checked, whatever the table shows by then. The ids, in
        // contrast, are read afresh on each round.
        const bool ready = run_readiness_loop([this, profile_code, codes] {
            const ChosenIds ids = chosen_ids();
            return m_service.get_packet_precheck(profile_code, codes, ids.employee_id, ids.employer_id,
                                                 ids.location_id, ids.employment_id);
        });
        if (!ready)
            return;

        const ChosenIds ids = chosen_ids();
        PacketGenerationResult result;
        if (!guard_generation(this, TITLE, u"Не удалось сформировать пакет документов."_s, [&] {
                result = m_service.generate_packet(profile_code, codes, ids.employee_id, ids.employer_id,
                                                   ids.location_id, ids.employment_id);
            }))
            return;

        // Reports the profile, the number of files actually listed in the result and their folder.
        // A packet is not opened automatically; the auto-open setting is read for single documents
        // alone.
        MessageBox::information(this, TITLE,
                                QStringList{u"Пакет документов успешно сформирован."_s,
                                            u"Профиль: "_s + result.profile_name,
                                            u"Создано файлов: "_s + QString::number(result.generated_files.size()),
                                            u"Папка: "_s + native(result.export_directory)}
                                    .join(u'\n'));
        warn_about_cut_fields(result.cut_fields);
        update_template_panels();
        update_export_folder_preview();
    });
}

// Shows nothing when the formatter returns no lines, so both generation paths can call it without
// testing for cut fields first.
void DocumentsTab::warn_about_cut_fields(const CutFormFields &fields) {
    const QStringList lines = format_cut_form_fields(fields);
    if (!lines.isEmpty())
        MessageBox::warning(this, TITLE, lines.join(u'\n'));
}

// Tries the service first and the desktop opener second; the warning appears only if both report
// failure. An exception from the service counts as a failed first attempt, so the fallback still
// gets its turn. The document already exists at this point, and the warning therefore gives its
// path.
void DocumentsTab::open_automatically(const QString &path) {
    bool opened = false;
    try {
        opened = m_service.open_generated_document(path);
    } catch (...) {
        opened = false;
    }
    if (!opened)
        opened = desktop_opener()->open_url(QUrl::fromLocalFile(path));
    if (!opened)
        MessageBox::warning(this, TITLE,
                            u"Документ создан, но не удалось открыть его автоматически.\n"_s + native(path));
}

// Repeats check, dialog and card until the report is ready. True means that the latest report was
// ready. False means that the user closed the dialog, chose an action other than the two cards, or
// did not complete a card. For example, a missing worker field leads to the employee card; once
// that is accepted, report_of runs again and may now point to the employer.
bool DocumentsTab::run_readiness_loop(const std::function<PrecheckReport()> &report_of) {
    for (;;) {
        const PrecheckReport report = report_of();
        if (report.is_ready)
            return true;
        // Copies: the dialog's run lets other screens refresh this tab underneath.
        const OptionalId employee_id = report.resolved_employee_id;
        const OptionalId employer_id = report.resolved_employer_id;
        // The two flags tell the dialog whether a worker and an employer were resolved, that is,
        // whether there is an id with which their cards could be opened.
        OfficialDocumentPrecheckDialog dialog(report, employee_id.has_value(), employer_id.has_value(), this);
        if (!DialogRunner::accepted(dialog))
            return false;
        const QString action = dialog.selected_action();
        if (action == OfficialDocumentPrecheckDialog::ACTION_OPEN_EMPLOYEE) {
            // An accepted card leads to another check, not straight to success, since other
            // requirements may still be unmet. A cancelled card ends the whole generation.
            if (!edit_employee(employee_id))
                return false;
        } else if (action == OfficialDocumentPrecheckDialog::ACTION_OPEN_EMPLOYER) {
            if (!edit_employer(employer_id))
                return false;
        } else {
            return false;
        }
    }
}

// Returns true only if the card was accepted, which is what sends run_readiness_loop round again.
// A missing id, an id of 0 or below, and a deleted worker each show a message and return false.
bool DocumentsTab::edit_employee(OptionalId employee_id) {
    if (!employee_id || *employee_id <= 0) {
        MessageBox::information(this, TITLE, u"Не удалось определить работника для редактирования."_s);
        return false;
    }
    const auto record = m_employee_repository.get_by_id(*employee_id);
    if (!record) {
        // The row is gone (deleted elsewhere): the choices still offer what they had.
        MessageBox::warning(this, TITLE, u"Карточка работника не найдена."_s);
        refresh_data();
        return false;
    }
    // The record read just above is passed on, so the card opens with stored data instead of what
    // the combos show. Its refresh callback reloads this tab, which is why the generation methods
    // hold copies of their codes.
    return run_employee_card(this, {*record, QString(), TITLE,
                                    u"Работник сохранен, но статус проверки не удалось записать."_s,
                                    [this] { refresh_data(); }})
        .accepted;
}

// The employer's counterpart of edit_employee, with the same meaning of the returned value for the
// readiness loop. It opens the general record card, which is given its own save step and reloads
// this tab through the callback.
bool DocumentsTab::edit_employer(OptionalId employer_id) {
    if (!employer_id || *employer_id <= 0) {
        MessageBox::information(this, TITLE, u"Не удалось определить работодателя для редактирования."_s);
        return false;
    }
    const auto record = m_employer_repository.get_by_id(*employer_id);
    if (!record) {
        MessageBox::warning(this, TITLE, u"Карточка работодателя не найдена."_s);
        return false;
    }
    return open_record_card<EmployerDialog>(this, {record, TITLE, u"Не удалось сохранить работодателя."_s,
                                                   create_or_update(m_employer_repository, record),
                                                   [this] { refresh_data(); }, {}});
}

// ---- folders and catalogue ------------------------------------------------------------------

void DocumentsTab::open_templates_folder() {
    // Storage preparation comes before opening in the three folder actions; if it throws, guard
    // takes over and no folder window is requested.
    guard(this, TITLE, u"Не удалось открыть папку шаблонов."_s, [this] {
        m_service.storage_service.ensure_storage_ready();
        desktop_opener()->open_folder(get_templates_root());
    });
}

void DocumentsTab::open_custom_templates_folder() {
    guard(this, TITLE, u"Не удалось открыть папку пользовательских шаблонов."_s, [this] {
        m_service.storage_service.ensure_storage_ready();
        desktop_opener()->open_folder(get_custom_templates_root());
    });
}

void DocumentsTab::open_exports_folder() {
    guard(this, TITLE, u"Не удалось открыть папку выгрузки."_s, [this] {
        m_service.storage_service.ensure_storage_ready();
        desktop_opener()->open_folder(get_exports_root());
    });
}

void DocumentsTab::open_placeholder_catalog() {
    // The catalogue opens with or without a context. With a template selected its placeholder
    // values are tried for the current choices, even when no worker is chosen; without a template
    // the context stays empty.
    guard(this, TITLE, u"Не удалось открыть каталог плейсхолдеров."_s, [this] {
        std::optional<DocumentContext> context;
        if (const auto row = selected_template()) {
            const ChosenIds ids = chosen_ids();
            try {
                context = m_service.build_context_preview(text_of(*row, u"template_name"_s), ids.employee_id,
                                                          ids.employer_id, ids.location_id, ids.employment_id);
            } catch (...) {
                // A failed build is ignored here because the values are optional for the
                // catalogue. The preview panel is where the same kind of error is shown as text.
                context.reset();
            }
        }
        PlaceholderCatalogDialog dialog(this, context);
        DialogRunner::run(dialog);
    });
}
