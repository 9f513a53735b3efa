// The employee card's checks, INN search, attachments, INN document and generated documents.
#include "ui/dialogs/employee_dialog.h"

#include "platform/worker_threads.h"
#include "services/date_utils.h"
#include "services/providers/inn_lookup_provider.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/assisted_verification_dialog.h"
#include "ui/dialogs/attachment_dialog.h"
#include "ui/dialogs/inn_document_dialog.h"
#include "ui/dialogs/storing_dialog.h"
#include "ui/message_box.h"
#include "ui/ui_guard.h"
#include "ui/widgets/generated_documents_history_widget.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Caption shared by the checks group's message box and by the ordinary outcome of run_field_check.
// The patent and INN flows pass their own titles to finish_result instead, so the user sees which
// flow a box belongs to.
const QString CHECK_TITLE = QStringLiteral("Проверка данных");
const QString PATENT_TITLE = QStringLiteral("Проверка патента");
const QString RKL_TITLE = QStringLiteral("Проверка РКЛ");
const QString INN_SEARCH_TITLE = QStringLiteral("Поиск ИНН");
const QString ATTACHMENTS_TITLE = QStringLiteral("Вложения");
const QString INN_DOCUMENT_TITLE = QStringLiteral("Документ ФНС по ИНН");
// Shown on both search routes when consent_to_inn returns false. The result is then dropped before
// finish_result, so it enters neither m_pending nor the database.
const QString NOT_INSERTED_TEXT =
    QStringLiteral("Найденный ИНН не был вставлен в поле, поэтому результат не сохранен как текущий.");

// Maps a tone name to the colour of a block's status and meta lines. Whatever is neither "success"
// nor "warning", an empty or unknown tone included, comes out red, so a new tone needs its own
// branch here to look different.
QString tone_color(const QString &tone) {
    if (tone == QStringLiteral("success"))
        return QStringLiteral("#2e7d32");
    if (tone == QStringLiteral("warning"))
        return QStringLiteral("#b26a00");
    return QStringLiteral("#c62828");
}

// These labels show service results, file names and notes. Plain text is forced because QLabel
// otherwise guesses the format, and a text that looks like markup would be rendered instead of
// shown as it was written.
QLabel *wrapped_label(QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Builds an empty read-only table in which whole rows are selected, one at a time. Attachment
// actions depend on that: selected_attachment takes the current row as the index of the record.
QTableWidget *make_table(const QStringList &headers, QWidget *parent) {
    auto *table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->setFixedHeight(180);
    return table;
}

// QTableWidget::setItem takes ownership of the item, so each cell made here has to be handed to a
// table.
QTableWidgetItem *cell(const QString &text) { return new QTableWidgetItem(text); }

// The order of the arguments is the order of preference. It gives an empty string when every
// candidate is empty, which callers test before adding a label. A text made of spaces counts as
// non-empty.
QString first_non_empty(std::initializer_list<QString> texts) {
    for (const QString &text : texts)
        if (!text.isEmpty())
            return text;
    return QString();
}

// A field other than the three checked ones falls back to its key, so a history row with an
// unexpected field still shows what it belongs to.
QString field_history_label(const QString &field) {
    if (field == FIELD_INN)
        return QStringLiteral("ИНН");
    if (field == FIELD_PATENT_NUMBER)
        return QStringLiteral("Патент");
    if (field == FIELD_RKL_CHECK)
        return QStringLiteral("РКЛ");
    return field;
}

VerificationChoiceList to_choices(const VerificationChoiceList &choices) { return choices; }

} // namespace

// --- building ---

QWidget *EmployeeDialog::build_checks_group() {
    // Builds the three check blocks in one loop and leaves their labels without text. The texts
    // come from refresh_check_blocks, which uses the label and button pointers set here and
    // therefore must not run before this method.
    auto *group = new QGroupBox(QStringLiteral("Проверка данных"));
    group->setObjectName(QStringLiteral("verification_group"));
    auto *layout = new QVBoxLayout(group);
    layout->setSpacing(12);
    struct Setup {
        CheckBlock *block;
        QString field;
        QString title;
        QString button;
    };
    // Each entry points at a member block, so the loop fills inn_block, patent_block and rkl_block
    // in place. The field key copied into block.field is what refresh_check_blocks later uses to
    // ask for the block's state.
    const Setup setups[] = {
        {&inn_block, FIELD_INN, QStringLiteral("ИНН"), QStringLiteral("Проверить ИНН")},
        {&patent_block, FIELD_PATENT_NUMBER, QStringLiteral("Патент"), QStringLiteral("Проверить патент")},
        {&rkl_block, FIELD_RKL_CHECK, QStringLiteral("РКЛ"), QStringLiteral("Проверить РКЛ")},
    };
    for (const Setup &setup : setups) {
        CheckBlock &block = *setup.block;
        block.field = setup.field;
        auto *widget = new QWidget(group);
        widget->setObjectName(setup.field + QStringLiteral("_check_block"));
        auto *block_layout = new QVBoxLayout(widget);
        block_layout->setContentsMargins(0, 0, 0, 0);
        block_layout->setSpacing(4);
        auto *header = new QHBoxLayout;
        block.title_label = new QLabel(setup.title, widget);
        block.title_label->setStyleSheet(QStringLiteral("font-weight: 600;"));
        header->addWidget(block.title_label);
        header->addStretch(1);
        if (setup.field == FIELD_INN) {
            // The INN block gets two document buttons in place of an evidence button, so
            // inn_block.open_evidence_button stays null. Code that walks over all three blocks has
            // to branch on FIELD_INN before it touches that pointer, as refresh_check_blocks does.
            open_inn_document_button = new QPushButton(QStringLiteral("Открыть документ"), widget);
            open_inn_document_button->setEnabled(false);
            attach_inn_document_button = new QPushButton(QStringLiteral("Документ ФНС по ИНН"), widget);
            header->addWidget(open_inn_document_button);
            header->addWidget(attach_inn_document_button);
            connect(open_inn_document_button, &QPushButton::clicked, this, [this] {
                guard(this, INN_DOCUMENT_TITLE, QStringLiteral("Не удалось открыть документ ФНС по ИНН."),
                      [this] { open_inn_document(); });
            });
            connect(attach_inn_document_button, &QPushButton::clicked, this, [this] {
                guard(this, INN_DOCUMENT_TITLE, QStringLiteral("Не удалось приложить документ ФНС по ИНН."),
                      [this] { attach_inn_document(); });
            });
        } else {
            block.open_evidence_button = new QPushButton(QStringLiteral("Открыть доказательство"), widget);
            // Disabled until refresh_check_blocks finds a stored employee and a state that has
            // evidence.
            block.open_evidence_button->setEnabled(false);
            header->addWidget(block.open_evidence_button);
            // The key is copied and captured by value: the setups array is local to this method
            // and is gone by the time the button is clicked.
            const QString field = setup.field;
            connect(block.open_evidence_button, &QPushButton::clicked, this, [this, field] {
                guard(this, TITLE, QStringLiteral("Не удалось открыть доказательство."),
                      [this, field] { open_evidence(field); });
            });
        }
        block.main_button = new QPushButton(setup.button, widget);
        block.main_button->setObjectName(setup.field + QStringLiteral("_check_button"));
        header->addWidget(block.main_button);
        block_layout->addLayout(header);
        block.status_label = wrapped_label(widget);
        block.meta_label = wrapped_label(widget);
        block.result_label = wrapped_label(widget);
        block_layout->addWidget(block.status_label);
        block_layout->addWidget(block.meta_label);
        block_layout->addWidget(block.result_label);
        if (setup.field == FIELD_INN) {
            inn_document_status_label = wrapped_label(widget);
            inn_document_meta_label = wrapped_label(widget);
            block_layout->addWidget(inn_document_status_label);
            block_layout->addWidget(inn_document_meta_label);
        }
        layout->addWidget(widget);
        const QString field = setup.field;
        // The click handler is the same whatever caption the button carries. "Найти ИНН" and
        // "Проверить ИНН" both land in run_field_check, which picks the search or the check from
        // the field's content at the moment of the click.
        connect(block.main_button, &QPushButton::clicked, this, [this, field] {
            guard(this, CHECK_TITLE, QStringLiteral("Не удалось выполнить проверку."),
                  [this, field] { run_field_check(field); });
        });
    }
    return group;
}

// Creates the table and its buttons. load_attachments later fills the rows, sets the info text and
// decides which buttons are enabled. The column order here must match the column numbers used
// there.
QWidget *EmployeeDialog::build_attachments_group() {
    auto *group = new QGroupBox(ATTACHMENTS_TITLE);
    group->setObjectName(QStringLiteral("attachments_group"));
    auto *layout = new QVBoxLayout(group);
    attachments_info_label = wrapped_label(group);
    layout->addWidget(attachments_info_label);
    attachments_table = make_table({QStringLiteral("Тип"), QStringLiteral("Файл"), QStringLiteral("Добавлен"),
                                    QStringLiteral("Основное фото"), QStringLiteral("Комментарий")},
                                   group);
    layout->addWidget(attachments_table);
    auto *buttons = new QHBoxLayout;
    add_attachment_button = new QPushButton(QStringLiteral("Добавить файл"), group);
    open_attachment_button = new QPushButton(QStringLiteral("Открыть"), group);
    delete_attachment_button = new QPushButton(QStringLiteral("Удалить"), group);
    buttons->addWidget(add_attachment_button);
    buttons->addWidget(open_attachment_button);
    buttons->addWidget(delete_attachment_button);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(add_attachment_button, &QPushButton::clicked, this, [this] {
        guard(this, ATTACHMENTS_TITLE, QStringLiteral("Не удалось добавить файл."), [this] { add_attachment_file(); });
    });
    connect(open_attachment_button, &QPushButton::clicked, this, [this] {
        guard(this, ATTACHMENTS_TITLE, QStringLiteral("Не удалось открыть выбранный файл."),
              [this] { open_selected_attachment(); });
    });
    connect(delete_attachment_button, &QPushButton::clicked, this, [this] {
        guard(this, ATTACHMENTS_TITLE, QStringLiteral("Не удалось удалить файл."),
              [this] { delete_selected_attachment(); });
    });
    return group;
}

// Creates the empty history table; load_history fills it. The five headers must stay in step with
// the column numbers 0 to 4 used there, and the last one, the result, takes the width the others
// leave.
QWidget *EmployeeDialog::build_history_group() {
    auto *group = new QGroupBox(QStringLiteral("История проверок"));
    group->setObjectName(QStringLiteral("verification_history_group"));
    auto *layout = new QVBoxLayout(group);
    history_info_label = wrapped_label(group);
    layout->addWidget(history_info_label);
    history_table = make_table({QStringLiteral("Поле"), QStringLiteral("Статус"), QStringLiteral("Источник"),
                                QStringLiteral("Проверено"), QStringLiteral("Результат")},
                               group);
    history_table->setWordWrap(true);
    history_table->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
    // A narrower or wider column wraps its text differently, so row heights are recalculated after
    // each column change. The table is the context object, which ends the connection together with
    // the table.
    connect(history_table->horizontalHeader(), &QHeaderView::sectionResized, history_table,
            [table = history_table] { table->resizeRowsToContents(); });
    layout->addWidget(history_table);
    return group;
}

QWidget *EmployeeDialog::build_generated_group() {
    auto *group = new QGroupBox(QStringLiteral("Сгенерированные документы"));
    group->setObjectName(QStringLiteral("generated_documents_group"));
    auto *layout = new QVBoxLayout(group);
    packet_button = new QPushButton(QStringLiteral("Сформировать пакет миграционного контроля"), group);
    summary_button = new QPushButton(QStringLiteral("Сформировать сводку миграционного контроля"), group);
    for (QPushButton *button : {packet_button, summary_button}) {
        auto *row = new QHBoxLayout;
        row->addWidget(button);
        row->addStretch(1);
        layout->addLayout(row);
    }
    // The widget starts with no employee. update_generated_documents gives it the id, or none
    // while the card is unsaved.
    generated_documents_widget = new GeneratedDocumentsHistoryWidget(
        QStringLiteral("employee"), std::nullopt,
        QStringLiteral("Здесь показываются документы, уже сгенерированные по этому работнику."), group);
    generated_documents_widget->setFixedHeight(220);
    layout->addWidget(generated_documents_widget);
    connect(packet_button, &QPushButton::clicked, this, [this] {
        guard(this, TITLE, QStringLiteral("Не удалось сформировать пакет миграционного контроля сотрудника."),
              [this] { generate_migration_packet(); });
    });
    connect(summary_button, &QPushButton::clicked, this, [this] {
        guard(this, TITLE, QStringLiteral("Не удалось сформировать сводку миграционного контроля сотрудника."),
              [this] { generate_migration_summary(); });
    });
    return group;
}

// --- check blocks ---

void EmployeeDialog::load_stored_checks() { m_stored = m_verification_service.get_current_map_for_employee(m_employee_id); }

// Refills the history with at most 15 entries. The table is emptied first, so the early return for
// an unsaved employee leaves no old rows. finish_result calls this again after a result has been
// handed over for storing.
void EmployeeDialog::load_history() {
    history_table->setRowCount(0);
    if (m_employee_id <= 0) {
        history_info_label->setText(
            QStringLiteral("После сохранения работника здесь появится история проверок ИНН, патента и РКЛ."));
        return;
    }
    history_info_label->setText(QStringLiteral("Здесь показываются последние проверки с источником и временем выполнения."));
    const QList<VerificationDisplayState> rows = m_verification_service.get_history_for_employee(m_employee_id, 15);
    history_table->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const VerificationDisplayState &state = rows.at(row);
        history_table->setItem(row, 0, cell(field_history_label(state.field_name)));
        history_table->setItem(row, 1, cell(first_non_empty({state.display_status, state.verification_status})));
        // Source and result carry their full text as a tooltip too, because the source column is
        // capped in width below and a long text may not fit its cell.
        QTableWidgetItem *source = cell(state.verification_source);
        source->setToolTip(state.verification_source);
        history_table->setItem(row, 2, source);
        history_table->setItem(row, 3, cell(format_datetime_for_ui(state.verified_at)));
        QTableWidgetItem *result = cell(state.verification_result_text);
        result->setToolTip(state.verification_result_text);
        history_table->setItem(row, 4, result);
    }
    // The result wraps inside the card's width instead of widening the table.
    history_table->resizeColumnsToContents();
    // Caps the first four columns at 200 pixels: a source column that asks for 320 is cut to 200,
    // one that asks for 90 keeps 90. Column 4 is left out because it stretches.
    for (int column = 0; column < 4; ++column)
        history_table->setColumnWidth(column, std::min(history_table->columnWidth(column), 200));
    // Has to come after the widths are final, since the height of a wrapped row depends on them.
    history_table->resizeRowsToContents();
}

// Redraws all three blocks from the form, m_stored and m_pending. The values are read once, so the
// blocks are judged against the same state of the form. Callers that changed stored checks must
// run load_stored_checks first, because m_stored is used here as it is. The INN document lines are
// redrawn too, which is why attachment changes also end with a call to this method.
void EmployeeDialog::refresh_check_blocks() {
    const QVariantMap values = current_values();
    for (CheckBlock *block : {&inn_block, &patent_block, &rkl_block}) {
        const VerificationDisplayState state =
            m_verification_service.get_display_state(block->field, values, m_stored, m_pending);
        fill_block(*block, state);
        const bool checked = is_checked_status(state.verification_status);
        if (block->field == FIELD_INN) {
            // While the search thread runs the caption is left alone. The button's enabled state
            // is not touched here either: start_inn_lookup disables it, and the two answer
            // handlers enable it again.
            if (!inn_lookup_running()) {
                // A checked state wins over the content of the field. Otherwise the caption tells
                // what a click will do: with a number typed in it is a check, with an empty or
                // blank field it is a search, the same test run_field_check makes.
                if (checked)
                    block->main_button->setText(QStringLiteral("Обновить проверку"));
                else if (!values.value(FIELD_INN).toString().trimmed().isEmpty())
                    block->main_button->setText(QStringLiteral("Проверить ИНН"));
                else
                    block->main_button->setText(QStringLiteral("Найти ИНН"));
            }
        } else {
            block->main_button->setText(checked ? QStringLiteral("Обновить проверку")
                                                : (block->field == FIELD_PATENT_NUMBER
                                                       ? QStringLiteral("Проверить патент")
                                                       : QStringLiteral("Проверить РКЛ")));
            // open_evidence looks the file up by employee id, so a state with evidence is not
            // enough for a card that has no row yet.
            block->open_evidence_button->setEnabled(m_employee_id > 0 && state.has_evidence);
        }
    }
    refresh_inn_document_lines();
}

// Writes one block's three labels and its colours. For most texts the summary's wording is
// preferred and the raw display state fills the gaps, so a summary that leaves a text empty does
// not blank the line.
void EmployeeDialog::fill_block(CheckBlock &block, const VerificationDisplayState &state) {
    const VerificationSummary summary = m_verification_service.build_summary(state.field_name, state);
    block.status_label->setText(
        QStringLiteral("Статус: ") + first_non_empty({summary.status_label_for_ui, state.display_status,
                                                      summary.normalized_status_label, state.verification_status,
                                                      STATUS_NOT_CHECKED}));
    // Parts with no text are skipped, so the joined line has no empty labels or doubled
    // separators. If nothing is left, the line says the check has not been run yet.
    QStringList parts;
    const QString mode = first_non_empty({summary.mode_label, state.verification_mode_label});
    if (!mode.isEmpty())
        parts.append(QStringLiteral("Режим: ") + mode);
    const QString source = first_non_empty({summary.source_text, state.verification_source});
    if (!source.isEmpty())
        parts.append(QStringLiteral("Источник: ") + source);
    const QString verified = format_datetime_for_ui(state.verified_at);
    if (!verified.isEmpty())
        parts.append(QStringLiteral("Проверено: ") + verified);
    if (summary.has_evidence)
        parts.append(summary.evidence_file_name.isEmpty() ? QStringLiteral("Доказательство приложено")
                                                          : QStringLiteral("Доказательство: ") + summary.evidence_file_name);
    // The plain recheck note is for results that are not stale. A stale one gets the line below
    // instead, which also names the age limit, so the two notes never appear together.
    if (state.needs_recheck && !state.is_stale)
        parts.append(QStringLiteral("Нужна повторная проверка"));
    if (state.is_stale && state.verification_status != STATUS_NOT_CHECKED) {
        // An unset, zero or negative threshold is shown as 30 days, while a threshold of 14 gives
        // "старше 14 дн.". The dereference is reached only with a value above zero, so the
        // optional is known to be filled there.
        const int days = state.freshness_threshold_days.value_or(0) > 0 ? *state.freshness_threshold_days : 30;
        parts.append(QStringLiteral("Устарело: старше %1 дн.").arg(days));
    }
    block.meta_label->setText(parts.isEmpty() ? QStringLiteral("Проверка ещё не запускалась")
                                              : parts.join(QStringLiteral(" | ")));
    QString result = first_non_empty({summary.result_text, state.verification_result_text}).trimmed();
    const QString hint = summary.next_step_hint;
    // The next step is added unless the result text already contains it word for word, which keeps
    // the same sentence from showing twice. With no result text the hint stands alone, otherwise a
    // blank line separates them.
    if (!hint.isEmpty() && !result.contains(hint))
        result = result.isEmpty() ? QStringLiteral("Следующий шаг: ") + hint
                                  : result + QStringLiteral("\n\nСледующий шаг: ") + hint;
    block.result_label->setText(result.isEmpty() ? QStringLiteral("Нет данных проверки.") : result);
    // A state without a tone is shown as danger, so a missing tone never looks like a success.
    set_block_tone(block, state.ui_tone.isEmpty() ? QStringLiteral("danger") : state.ui_tone);
}

// The tone colours the status and meta lines; the result text stays grey in every tone.
void EmployeeDialog::set_block_tone(CheckBlock &block, const QString &tone) {
    const QString color = tone_color(tone);
    block.status_label->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(color));
    block.meta_label->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    block.result_label->setStyleSheet(QStringLiteral("color: #4b5563;"));
}

// Shows the stored INN document. Without an employee row there is nothing to look up, so the
// method sets fixed texts, disables both buttons and returns before asking the service. It has to
// set the colours on both paths, because the same labels are reused when the card is redrawn.
void EmployeeDialog::refresh_inn_document_lines() {
    attach_inn_document_button->setEnabled(m_employee_id > 0);
    if (m_employee_id <= 0) {
        inn_document_status_label->setText(QStringLiteral("Документ ФНС по ИНН можно приложить после сохранения карточки"));
        inn_document_meta_label->setText(QStringLiteral("Файл документа пока не приложен."));
        inn_document_status_label->setStyleSheet(QStringLiteral("color: #5f6b7a; font-weight: 600;"));
        inn_document_meta_label->setStyleSheet(QStringLiteral("color: #5f6b7a;"));
        open_inn_document_button->setEnabled(false);
        return;
    }
    const InnDocumentSummary summary = m_attachment_service.get_inn_document_summary(m_employee_id);
    inn_document_status_label->setText(summary.status_label.isEmpty() ? QStringLiteral("Документ по ИНН отсутствует")
                                                                       : summary.status_label);
    QStringList parts;
    const QString added = format_datetime_for_ui(summary.added_at);
    if (!added.isEmpty())
        parts.append(QStringLiteral("Добавлен: ") + added);
    const QString obtained = format_date_for_ui(summary.obtained_at);
    if (!obtained.isEmpty())
        parts.append(QStringLiteral("Получен: ") + obtained);
    if (!summary.source_kind_label.isEmpty())
        parts.append(QStringLiteral("Источник: ") + summary.source_kind_label);
    if (!summary.file_name.isEmpty())
        parts.append(QStringLiteral("Файл: ") + summary.file_name);
    if (!summary.note.isEmpty())
        parts.append(QStringLiteral("Заметка: ") + summary.note);
    inn_document_meta_label->setText(parts.isEmpty() ? QStringLiteral("Файл документа пока не приложен.")
                                                     : parts.join(QStringLiteral(" | ")));
    // has_document decides both the green status and whether the document can be opened, so the
    // two agree even when the service supplies its own status label.
    inn_document_status_label->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600;").arg(summary.has_document ? QStringLiteral("#2e7d32")
                                                                                : QStringLiteral("#5f6b7a")));
    inn_document_meta_label->setStyleSheet(QStringLiteral("color: #5f6b7a;"));
    open_inn_document_button->setEnabled(summary.has_document);
}

// --- running checks ---

void EmployeeDialog::open_patent_assisted_check() { run_field_check(FIELD_PATENT_NUMBER); }
void EmployeeDialog::open_rkl_assisted_check() { run_field_check(FIELD_RKL_CHECK); }
// Runs the ordinary RKL check, whose dialog already accepts evidence. Unlike the patent flow, it
// does not preselect an earlier choice or comment.
void EmployeeDialog::open_rkl_evidence_link_flow() { run_field_check(FIELD_RKL_CHECK); }

// Entry point for the three check buttons and the initial actions. It gathers whatever manual
// input the field needs, calls verify_field, and passes the result to finish_result. Cancelling a
// dialog returns before verify_field, so pending and stored results stay as they were.
void EmployeeDialog::run_field_check(const QString &field) {
    const QVariantMap values = current_values();
    const VerificationSettings settings = m_verification_service.get_verification_settings();
    AssistedCheckPayload payload;
    // An empty or blank INN leaves nothing to check, so the search takes over. It may run on
    // another thread and reports through its own handlers, hence the return here without a result.
    if (field == FIELD_INN && values.value(FIELD_INN).toString().trimmed().isEmpty()) {
        start_inn_lookup();
        return;
    }
    if (field == FIELD_PATENT_NUMBER) {
        // With the assisted mode off the patent is still verified, just with an empty payload. The
        // branch for fields that need a manual choice refuses in that case, because without the
        // dialog there would be no choice to pass on.
        if (settings.provider_assisted_fallback_enabled) {
            const std::optional<QVariantMap> chosen = patent_dialog(QString(), QString(), QString());
            if (!chosen)
                return;
            payload = *chosen;
        }
    } else if (m_verification_service.requires_manual_choice(field)) {
        if (!settings.provider_assisted_fallback_enabled) {
            MessageBox::warning(this, RKL_TITLE,
                                QStringLiteral("Ассистированная проверка РКЛ отключена в настройках. В этом режиме "
                                               "автоматический запуск проверки недоступен."));
            return;
        }
        const std::optional<QVariantMap> chosen = rkl_dialog();
        if (!chosen)
            return;
        payload = *chosen;
    }
    VerificationResult result = m_verification_service.verify_field(field, values, payload);
    // The result carries the normalized number instead of the text as typed. The search paths set
    // the same form before they call finish_result.
    if (field == FIELD_INN)
        result.field_value = normalize_inn(values.value(FIELD_INN));
    const QString text = result.verification_result_text;
    // The service's text is passed both as success and as error text; finish_result picks one by
    // the status. The two defaults differ only for a result that has no text.
    finish_result(field, values, result, CHECK_TITLE, text.isEmpty() ? QStringLiteral("Проверка выполнена.") : text,
                  text.isEmpty() ? QStringLiteral("Проверка завершилась ошибкой.") : text);
}

// Asks for the outcome of a patent check. run_field_check passes empty arguments for a fresh
// question, while the evidence flow passes the earlier choice, comment and an introduction. An
// empty return means cancelled or no choice made; the user has already been told about the latter,
// so callers just stop.
std::optional<QVariantMap> EmployeeDialog::patent_dialog(const QString &selected_choice, const QString &comment,
                                                        const QString &intro) {
    const AssistancePayload assistance = m_verification_service.build_patent_assistance(current_values());
    AssistedVerificationDialog::Options options;
    options.title = assistance.title.isEmpty() ? PATENT_TITLE : assistance.title;
    options.instructions = assistance.instructions;
    // The introduction goes before the standard instructions with a blank line between them, or
    // stands alone when there are none.
    if (!intro.trimmed().isEmpty())
        options.instructions = options.instructions.isEmpty() ? intro : intro + QStringLiteral("\n\n") + options.instructions;
    options.reference_url = assistance.reference_url;
    options.copy_text = assistance.copy_text;
    options.choice_options = m_verification_service.get_patent_choices();
    options.selected_choice_key = selected_choice;
    options.allow_comment = true;
    options.comment_value = comment;
    options.allow_evidence = true;
    options.evidence_label = QStringLiteral("Доказательство проверки патента");
    options.evidence_attachment_type = ATTACHMENT_TYPE_PATENT_EVIDENCE;
    AssistedVerificationDialog dialog(options, this);
    if (!DialogRunner::accepted(dialog))
        return std::nullopt;
    const QVariantMap payload = dialog.get_payload();
    // Confirming without picking an outcome is treated as a cancel, so a check without a choice
    // never reaches verify_field from here.
    if (payload.value(QStringLiteral("manual_choice")).toString().isEmpty()) {
        MessageBox::information(this, PATENT_TITLE, QStringLiteral("Проверка патента отменена: результат не был выбран."));
        return std::nullopt;
    }
    QVariantMap result = payload;
    // The same dialog class serves the INN search, which reads "manual_inn". The key is removed so
    // that a patent payload carries no INN value.
    result.remove(QStringLiteral("manual_inn"));
    result.insert(QStringLiteral("evidence_attachment_type"), ATTACHMENT_TYPE_PATENT_EVIDENCE);
    return result;
}

// Works like patent_dialog but starts with no choice and no comment. A returned payload has a
// non-empty "manual_choice", no "manual_inn", and the RKL type for an attached file.
std::optional<QVariantMap> EmployeeDialog::rkl_dialog() {
    const AssistancePayload assistance = m_verification_service.build_rkl_assistance(current_values());
    AssistedVerificationDialog::Options options;
    options.title = assistance.title.isEmpty() ? RKL_TITLE : assistance.title;
    options.instructions = assistance.instructions;
    options.reference_url = assistance.reference_url;
    options.copy_text = assistance.copy_text;
    options.choice_options = to_choices(m_verification_service.get_manual_choices(FIELD_RKL_CHECK));
    options.allow_comment = true;
    options.allow_evidence = true;
    options.evidence_label = QStringLiteral("Доказательство проверки РКЛ");
    options.evidence_attachment_type = ATTACHMENT_TYPE_RKL_EVIDENCE;
    AssistedVerificationDialog dialog(options, this);
    if (!DialogRunner::accepted(dialog))
        return std::nullopt;
    const QVariantMap payload = dialog.get_payload();
    if (payload.value(QStringLiteral("manual_choice")).toString().isEmpty()) {
        MessageBox::information(this, RKL_TITLE, QStringLiteral("Проверка РКЛ отменена: результат не был выбран."));
        return std::nullopt;
    }
    QVariantMap result = payload;
    result.remove(QStringLiteral("manual_inn"));
    result.insert(QStringLiteral("evidence_attachment_type"), ATTACHMENT_TYPE_RKL_EVIDENCE);
    return result;
}

// Reopens an already recorded patent check so that evidence or a comment can be added. The choice
// is rebuilt from the recorded result and the check is run again with it, so the new result
// replaces the old one through finish_result.
void EmployeeDialog::open_patent_evidence_link_flow() {
    const QVariantMap values = current_values();
    QVariantMap row;
    // A pending result is newer than the stored one and wins. Both end up in record form, so the
    // code below reads them the same way.
    if (m_pending.contains(FIELD_PATENT_NUMBER))
        row = m_pending.value(FIELD_PATENT_NUMBER).to_record();
    else if (m_stored.contains(FIELD_PATENT_NUMBER))
        row = m_stored.value(FIELD_PATENT_NUMBER);
    const VerificationDisplayState state =
        m_verification_service.get_display_state(FIELD_PATENT_NUMBER, values, m_stored, m_pending);
    // Evidence needs a result to belong to. With no record, or with a state that does not count as
    // checked, the ordinary check starts instead; its dialog accepts evidence as well when the
    // assisted mode is on.
    if (row.isEmpty() || !is_checked_status(state.verification_status)) {
        MessageBox::information(
            this, PATENT_TITLE,
            QStringLiteral("Сначала зафиксируйте результат проверки патента, затем приложите доказательство."));
        run_field_check(FIELD_PATENT_NUMBER);
        return;
    }
    const QVariantMap details = row.value(QStringLiteral("details")).toMap();
    const QString code = details.value(details_keys::RESULT_CODE).toString();
    // Turns the recorded outcome back into the dialog's choice key. The result code is tried first
    // because it is finer than the status: "patent_invalid" and "patent_not_found" both preselect
    // "not_found", and "patent_local_only" preselects "info".
    QString choice;
    if (code == QStringLiteral("patent_valid"))
        choice = QStringLiteral("confirmed");
    else if (code == QStringLiteral("patent_invalid") || code == QStringLiteral("patent_not_found"))
        choice = QStringLiteral("not_found");
    else if (code == QStringLiteral("patent_local_only") || code == QStringLiteral("patent_unresolved"))
        choice = QStringLiteral("info");
    else {
        // Used when the code is missing or is none of those above. If the status does not match
        // either, the choice stays empty and the dialog opens with nothing preselected, so the
        // user has to pick an outcome.
        const QString status = row.value(QStringLiteral("verification_status")).toString();
        if (status == STATUS_CONFIRMED)
            choice = QStringLiteral("confirmed");
        else if (status == STATUS_NOT_FOUND)
            choice = QStringLiteral("not_found");
        else if (status == STATUS_INFO)
            choice = QStringLiteral("info");
    }
    const std::optional<QVariantMap> payload =
        patent_dialog(choice, details.value(details_keys::VERIFICATION_COMMENT).toString(),
                      QStringLiteral("Текущий статус проверки патента уже сохранен. При необходимости уточните "
                                     "комментарий и приложите доказательство."));
    if (!payload)
        return;
    // Read again after the dialog, so the result is tied to what the form holds when the user
    // confirms and not to what it held when the flow began.
    const QVariantMap now_values = current_values();
    VerificationResult result = m_verification_service.verify_field(FIELD_PATENT_NUMBER, now_values, *payload);
    const QString text = result.verification_result_text;
    finish_result(FIELD_PATENT_NUMBER, now_values, result, PATENT_TITLE,
                  text.isEmpty() ? QStringLiteral("Доказательство проверки патента обновлено.") : text,
                  text.isEmpty() ? QStringLiteral("Не удалось обновить доказательство проверки патента.") : text);
}

// Common end of every check and search: keep the result, try to store it, redraw the card, tell
// the main window, then report to the user. The texts are taken by value because storing may
// replace them.
void EmployeeDialog::finish_result(const QString &field, const QVariantMap &values, VerificationResult result,
                                   const QString &title, QString success_text, QString error_text) {
    // Put among the pending results before any storing. For an unsaved employee it waits there for
    // persist_verifications, and after a failed write it is still there instead of being lost.
    m_pending.insert(field, result);
    bool stored = false;
    if (m_employee_id > 0) {
        try {
            // Storing works on a copy that it may change. If it throws, result still holds the
            // state from before the attempt, and the message at the end is chosen from that.
            VerificationResult updated = result;
            // A result for a value the employee does not have yet waits for the card's
            // acceptance; Cancel drops it and leaves the stored checks as they were.
            const FieldVerificationService::SingleResult outcome =
                m_verification_service.persist_single_result(m_employee_id, field, values, updated);
            // The text may have changed while storing, so the final message uses the updated one
            // for success and error alike.
            if (!updated.verification_result_text.isEmpty()) {
                success_text = updated.verification_result_text;
                error_text = updated.verification_result_text;
            }
            result = updated;
            // With any other outcome the entry is removed, so the redraw takes the state from
            // m_stored.
            if (outcome != FieldVerificationService::SingleResult::KeptPending)
                m_pending.remove(field);
            // Set before the reloads, so the main window is still notified if one of them throws
            // after the result was handed over. It is also set when the result was kept pending.
            stored = true;
            load_stored_checks();
            load_history();
            load_attachments();
        } catch (...) {
            // A failed write does not end the method: the user is warned, the block is redrawn
            // from the pending result, and the outcome of the check itself is still reported
            // below.
            MessageBox::warning(this, title,
                                QStringLiteral("Результат проверки получен, но не удалось сохранить его в базу.\n") +
                                    current_error_text());
        }
    }
    // Runs after the reloads because it draws from m_stored, and before the message boxes so that
    // the card behind them already shows the new state.
    refresh_check_blocks();
    if (stored)
        notify_main_window();
    // Only an error status gives a warning box. An outcome such as not found is a valid answer and
    // is shown as information.
    if (result.verification_status == STATUS_ERROR)
        MessageBox::warning(this, title, error_text.isEmpty() ? QStringLiteral("Проверка завершилась ошибкой.") : error_text);
    else
        MessageBox::information(this, title, success_text.isEmpty() ? QStringLiteral("Проверка выполнена.") : success_text);
}

// Opens the stored evidence by employee and field; the pending result is not consulted. Success is
// silent. Otherwise the level "info" gives an information box and any other level, an empty one
// included, a warning.
void EmployeeDialog::open_evidence(const QString &field) {
    const EvidenceResolution resolution = m_attachment_service.open_verification_evidence(m_employee_id, field);
    if (resolution.status == QStringLiteral("opened"))
        return;
    const QString message = resolution.message.isEmpty() ? QStringLiteral("Не удалось открыть доказательство.")
                                                         : resolution.message;
    if (resolution.message_level == QStringLiteral("info"))
        MessageBox::information(this, TITLE, message);
    else
        MessageBox::warning(this, TITLE, message);
}

// --- INN search ---

bool EmployeeDialog::inn_lookup_running() const { return m_lookup_thread && m_lookup_thread->isRunning(); }

// Returns true when the search must not go on, after listing the missing fields one per line.
// Callers only have to return, since the user has already been told.
bool EmployeeDialog::inn_missing_data_warning(const QVariantMap &values) {
    const QStringList missing = m_verification_service.get_missing_inn_lookup_fields(values);
    if (missing.isEmpty())
        return false;
    QString text = QStringLiteral("Для поиска ИНН заполните поля:");
    for (const QString &label : missing)
        text += QStringLiteral("\n- ") + label;
    MessageBox::warning(this, INN_SEARCH_TITLE, text);
    return true;
}

// Starts an INN search by one of two routes. The server route is preferred and runs on its own
// thread; the assisted dialog is used directly when that route is off. Missing personal data stops
// both before anything is started.
void EmployeeDialog::start_inn_lookup() {
    const QVariantMap values = current_values();
    const VerificationSettings settings = m_verification_service.get_verification_settings();
    if (inn_missing_data_warning(values))
        return;
    // One search at a time. The pointer is set until release_inn_lookup runs, so a second click is
    // ignored also while a finished thread is still winding down.
    if (m_lookup_thread)
        return;
    // The server route needs both settings; with just one of them on, the search goes to the
    // assisted dialog, or is refused if that is off too.
    const bool server_route = settings.provider_live_checks_enabled && settings.enable_server_employee_inn_lookup;
    const bool assisted_route = settings.provider_assisted_fallback_enabled;
    if (!server_route && !assisted_route) {
        MessageBox::warning(this, INN_SEARCH_TITLE,
                            QStringLiteral("Ассистированный поиск ИНН отключен, а серверный маршрут не настроен. Либо "
                                           "включите ассистированный режим, либо заполните ИНН вручную."));
        return;
    }
    if (!server_route) {
        run_assisted_inn_search(values, {}, QString());
        return;
    }
    // The card stays usable while the server works, so the button is blocked against a second
    // start. Both answer handlers have to enable it again. The texts set here are temporary and
    // are overwritten by the next refresh_check_blocks.
    inn_block.main_button->setEnabled(false);
    inn_block.status_label->setText(QStringLiteral("Статус: запрос отправлен на сервер"));
    inn_block.meta_label->setText(QStringLiteral("Источник: сервер Ортавин | Режим: серверный маршрут"));
    inn_block.result_label->setText(QStringLiteral(
        "Сервер пытается получить поддерживаемый результат: официальный ответ или ассистированный сценарий через ФНС."));

    // No parent: a thread owned by the card would end the process if the card went first.
    auto *thread = new QThread;
    auto *worker = new EmployeeInnLookupWorker(m_inn_lookup, values, settings.to_record());
    // An object with a parent cannot be moved to another thread, so the worker is created without
    // one. Once moved, its run slot executes on the new thread when started fires.
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &EmployeeInnLookupWorker::run);
    // The card and the worker live on different threads, so these two calls are queued to the
    // card's thread. The handlers may therefore touch widgets and open dialogs.
    connect(worker, &EmployeeInnLookupWorker::finished, this, &EmployeeDialog::on_inn_lookup_finished);
    connect(worker, &EmployeeInnLookupWorker::failed, this, &EmployeeDialog::on_inn_lookup_failed);
    // Directly, on the worker's thread: the thread ends itself even when no event loop
    // runs here any more.
    connect(worker, &EmployeeInnLookupWorker::finished, thread, &QThread::quit, Qt::DirectConnection);
    connect(worker, &EmployeeInnLookupWorker::failed, thread, &QThread::quit, Qt::DirectConnection);
    // Clean-up hangs on the thread's finished signal and not on the card. Neither object has a
    // parent, so without these two connections both would leak.
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, &EmployeeDialog::release_inn_lookup);
    // Both pointers are QPointer, which turn null by themselves if the object is deleted, so
    // inn_lookup_running can test them at any time.
    m_lookup_thread = thread;
    m_lookup_worker = worker;
    // Registered before the start, so the thread never runs untracked.
    track_worker_thread(thread);
    thread->start();
}

// Makes room for the next search. Nothing is deleted here: deletion belongs to the connections
// made in start_inn_lookup.
void EmployeeDialog::release_inn_lookup() {
    m_lookup_thread.clear();
    m_lookup_worker.clear();
}

// Cuts the card off from a search that may still be running. Just the connections whose receiver
// is this card are removed; those that stop the thread and delete both objects must survive, or
// the search would never be cleaned up.
void EmployeeDialog::detach_inn_lookup() {
    if (m_lookup_worker)
        disconnect(m_lookup_worker, nullptr, this, nullptr);
    if (m_lookup_thread)
        disconnect(m_lookup_thread, nullptr, this, nullptr);
    // The thread and the worker delete themselves once the search ends.
    m_lookup_thread.clear();
    m_lookup_worker.clear();
}

// Sorts the server's answer into cases, tried in this order: a live result, missing data, a
// request to continue by hand, and anything else. The last case offers the assisted search if it
// is enabled and otherwise ends with a warning.
void EmployeeDialog::on_inn_lookup_finished(const ProviderResult &answer) {
    guard(this, INN_SEARCH_TITLE, QStringLiteral("Не удалось обработать ответ поиска ИНН."), [this, answer] {
        // Done before the cases, since each of them returns on its own and may open a modal box
        // first.
        inn_block.main_button->setEnabled(true);
        // Both flags are needed. A successful answer that is not live falls through to the cases
        // below and is not recorded as a server result.
        if (answer.success && answer.is_live) {
            VerificationResult result = m_verification_service.build_result_from_provider(answer);
            if (!consent_to_inn(result)) {
                // Replaces the "request sent" texts with the actual state of the check. The
                // refused result was never made pending, so the block goes back to what it showed
                // before.
                refresh_check_blocks();
                MessageBox::information(this, INN_SEARCH_TITLE, NOT_INSERTED_TEXT);
                return;
            }
            // Read after the consent step, which may just have written the found number into the
            // field. With older values the result would be stored against the previous INN.
            const QVariantMap values = current_values();
            const QString digits = normalize_inn(values.value(FIELD_INN));
            // An empty field leaves the value that came with the provider's result.
            if (!digits.isEmpty())
                result.field_value = digits;
            const QString text = result.verification_result_text;
            finish_result(FIELD_INN, values, result, INN_SEARCH_TITLE,
                          text.isEmpty() ? QStringLiteral("ИНН найден через сервер.") : text,
                          text.isEmpty() ? QStringLiteral("Поиск ИНН завершился ошибкой.") : text);
            return;
        }
        if (answer.lookup_action == QStringLiteral("validation_error")) {
            refresh_check_blocks();
            MessageBox::warning(this, INN_SEARCH_TITLE,
                                answer.result_text.isEmpty() ? QStringLiteral("Для поиска ИНН не хватает данных.")
                                                             : answer.result_text);
            return;
        }
        if (answer.lookup_action == QStringLiteral("assisted_required")) {
            // The title falls back to the default caption here. Other texts may stay empty,
            // because run_assisted_inn_search then keeps the locally built ones.
            AssistancePayload override_payload;
            override_payload.title =
                answer.assistance_title.trimmed().isEmpty() ? INN_SEARCH_TITLE : answer.assistance_title;
            override_payload.instructions = answer.assistance_instructions;
            override_payload.reference_url = answer.assistance_url;
            override_payload.copy_text = answer.assistance_copy_text;
            const QString intro =
                (answer.result_text.isEmpty()
                     ? QStringLiteral("Серверная поддержка доступна, но полноценное автоматическое определение ИНН "
                                      "сейчас не выполняется.")
                     : answer.result_text) +
                QStringLiteral("\n\nПродолжите поиск через официальный сервис ФНС. После результата можно приложить "
                               "документ ФНС по ИНН в карточке работника.");
            // The form could be edited while the server was working, so the assisted search starts
            // from the current values and not from those that were sent.
            run_assisted_inn_search(current_values(), override_payload, intro);
            return;
        }
        // The settings are read again, because they may have changed since the search was started.
        if (m_verification_service.get_verification_settings().provider_assisted_fallback_enabled) {
            const QString intro =
                (answer.result_text.isEmpty() ? QStringLiteral("Серверная автоматическая проверка ИНН не завершилась.")
                                              : answer.result_text) +
                QStringLiteral("\n\nДоступен поддерживаемый ассистированный поиск через официальный сервис ФНС. Если "
                               "документ ФНС по ИНН уже есть, его можно приложить в карточке работника.");
            run_assisted_inn_search(current_values(), {}, intro);
            return;
        }
        refresh_check_blocks();
        MessageBox::warning(this, INN_SEARCH_TITLE,
                            answer.result_text.isEmpty() ? QStringLiteral("Не удалось получить результат поиска ИНН.")
                                                         : answer.result_text);
    });
}

// Handles a search that ended with an error instead of an answer; no assisted search is offered
// here. The button is enabled outside the guarded call, so a failing refresh cannot leave it
// blocked.
void EmployeeDialog::on_inn_lookup_failed(const QString &error_text) {
    inn_block.main_button->setEnabled(true);
    guard(this, INN_SEARCH_TITLE, QStringLiteral("Не удалось обновить проверки."), [this] { refresh_check_blocks(); });
    MessageBox::warning(this, INN_SEARCH_TITLE, error_text);
}

// Lets the user look the INN up by hand and enter it. It is reached directly when the server route
// is off, and from on_inn_lookup_finished with an introduction and, if the server sent them, its
// own texts.
void EmployeeDialog::run_assisted_inn_search(const QVariantMap &values, const AssistancePayload &override_payload,
                                             const QString &intro) {
    // Checked again because a form edited during the server search may lack data by now. The
    // refresh removes the "request sent" texts that the server route left in the block.
    if (inn_missing_data_warning(values)) {
        refresh_check_blocks();
        return;
    }
    AssistancePayload assistance = m_verification_service.build_inn_lookup_assistance(values);
    // The override works field by field: non-blank texts win, blank ones keep the local text. An
    // override with just a link changes the link and leaves title, instructions and copy text
    // alone.
    if (!override_payload.title.trimmed().isEmpty())
        assistance.title = override_payload.title;
    if (!override_payload.instructions.trimmed().isEmpty())
        assistance.instructions = override_payload.instructions;
    if (!override_payload.reference_url.trimmed().isEmpty())
        assistance.reference_url = override_payload.reference_url;
    if (!override_payload.copy_text.trimmed().isEmpty())
        assistance.copy_text = override_payload.copy_text;
    if (!intro.trimmed().isEmpty())
        assistance.instructions =
            assistance.instructions.isEmpty() ? intro : intro + QStringLiteral("\n\n") + assistance.instructions;
    AssistedVerificationDialog::Options options;
    options.title = assistance.title.isEmpty() ? INN_SEARCH_TITLE : assistance.title;
    options.instructions = assistance.instructions;
    options.reference_url = assistance.reference_url;
    options.copy_text = assistance.copy_text;
    options.input_label = QStringLiteral("Найденный ИНН");
    // The INN input has to remain a QLineEdit, here and in consent_to_inn: the cast result is used
    // at once, and another widget type would give a null pointer.
    auto *inn_edit = qobject_cast<QLineEdit *>(m_inputs.value(FIELD_INN));
    options.input_value = inn_edit->text().trimmed();
    AssistedVerificationDialog dialog(options, this);
    const bool accepted = DialogRunner::accepted(dialog);
    // Empty both after a cancel and after confirming without a number. The two are told apart only
    // for the message, which is skipped for a plain cancel.
    const QString manual_inn = accepted ? dialog.get_payload().value(QStringLiteral("manual_inn")).toString() : QString();
    if (accepted && manual_inn.isEmpty())
        MessageBox::information(this, INN_SEARCH_TITLE, QStringLiteral("Поиск ИНН отменен: значение не было введено."));
    // Placed before the early return so that a cancelled search also restores the block's texts
    // after the server route.
    refresh_check_blocks();
    if (manual_inn.isEmpty())
        return;
    // The entered number travels in the payload, while values still holds the form as it was
    // before the dialog. The number reaches the form only through consent_to_inn.
    VerificationResult result =
        m_verification_service.verify_field(FIELD_INN, values, {{QStringLiteral("manual_inn"), manual_inn}});
    if (!consent_to_inn(result)) {
        MessageBox::information(this, INN_SEARCH_TITLE, NOT_INSERTED_TEXT);
        return;
    }
    // Read again because the consent may have changed the INN field. The result must match the
    // number that now stands in the form.
    const QVariantMap now_values = current_values();
    const QString digits = normalize_inn(now_values.value(FIELD_INN));
    if (!digits.isEmpty())
        result.field_value = digits;
    const QString text = result.verification_result_text;
    finish_result(FIELD_INN, now_values, result, INN_SEARCH_TITLE, text.isEmpty() ? QStringLiteral("ИНН найден.") : text,
                  text.isEmpty() ? QStringLiteral("Поиск ИНН завершился ошибкой.") : text);
}

// True means the result may be used, not that a number was inserted. With no proposed number, or
// when the field's normalized content already equals it, there is nothing to ask. A different
// number is written into the field only after the user agrees; a refusal leaves the field as it
// is.
bool EmployeeDialog::consent_to_inn(const VerificationResult &result) {
    const QString proposal = result.suggested_field_updates.value(FIELD_INN).toString().trimmed();
    auto *inn_edit = qobject_cast<QLineEdit *>(m_inputs.value(FIELD_INN));
    if (proposal.isEmpty() || proposal == normalize_inn(inn_edit->text()))
        return true;
    if (!MessageBox::question(this, INN_SEARCH_TITLE,
                              QStringLiteral("Найден ИНН: %1.\nВставить его в поле ИНН?").arg(proposal)))
        return false;
    inn_edit->setText(proposal);
    return true;
}

// --- attachments ---

void EmployeeDialog::load_attachments() {
    // Refills the list and keeps m_attachments and the table rows in the same order, which
    // selected_attachment relies on. Sorting the table on its own would make open and delete act
    // on the wrong file.
    attachments_table->setRowCount(0);
    if (m_employee_id <= 0) {
        // The list is cleared together with the table, so an unsaved card has no record left to
        // select.
        m_attachments.clear();
        attachments_info_label->setText(QStringLiteral("Вложения можно добавить после первого сохранения карточки работника."));
        add_attachment_button->setEnabled(false);
        open_attachment_button->setEnabled(false);
        delete_attachment_button->setEnabled(false);
        return;
    }
    add_attachment_button->setEnabled(true);
    m_attachments = m_attachment_service.get_employee_attachments(m_employee_id);
    attachments_table->setRowCount(int(m_attachments.size()));
    for (int row = 0; row < m_attachments.size(); ++row) {
        const Record &attachment = m_attachments.at(row);
        // The name the file had when it was chosen is preferred; "file_name" is the fallback.
        // delete_selected_attachment repeats this order so that its question names the file as the
        // table does.
        QString name = attachment.value(QStringLiteral("original_file_name")).toString();
        if (name.isEmpty())
            name = attachment.value(QStringLiteral("file_name")).toString();
        QString note = attachment.value(QStringLiteral("note")).toString();
        if (note.isEmpty())
            note = attachment.value(QStringLiteral("comment")).toString();
        attachments_table->setItem(row, 0, cell(attachment.value(QStringLiteral("attachment_type_label")).toString()));
        attachments_table->setItem(row, 1, cell(name));
        attachments_table->setItem(row, 2, cell(format_datetime_for_ui(attachment.value(QStringLiteral("added_at")))));
        attachments_table->setItem(
            row, 3, cell(attachment.value(QStringLiteral("is_primary_photo")).toInt() == 1 ? QStringLiteral("Да") : QString()));
        attachments_table->setItem(row, 4, cell(note));
    }
    attachments_table->resizeColumnsToContents();
    attachments_table->horizontalHeader()->setStretchLastSection(true);
    attachments_info_label->setText(m_attachments.isEmpty() ? QStringLiteral("Для работника пока нет вложений.")
                                                            : QStringLiteral("Вложений: %1.").arg(m_attachments.size()));
    // Enabled by the list having entries, not by a selection. That is why the open and delete
    // actions each handle the case of no selected row.
    open_attachment_button->setEnabled(!m_attachments.isEmpty());
    delete_attachment_button->setEnabled(!m_attachments.isEmpty());
}

// The current row is -1 when nothing is selected, and both bounds are checked before indexing. The
// record is returned as a copy, so it stays valid when the list is reloaded.
std::optional<QVariantMap> EmployeeDialog::selected_attachment() const {
    const int row = attachments_table->currentRow();
    if (row < 0 || row >= m_attachments.size())
        return std::nullopt;
    return m_attachments.at(row);
}

// The file is picked first and its details are asked for second; cancelling the picker ends the
// action without a message. An unsaved employee has no id to attach to, so the method returns at
// once.
void EmployeeDialog::add_attachment_file() {
    if (m_employee_id <= 0)
        return;
    const QString path = FileDialog::get_open_file_name(this, QStringLiteral("Выберите файл"));
    if (path.isEmpty())
        return;
    AttachmentDialog dialog(path, this);
    const qint64 employee_id = m_employee_id;
    // The lambda captures locals by reference, so it may run only while this call is active. When
    // the call returns false, the reloads below are skipped.
    if (!run_and_store(dialog, ATTACHMENTS_TITLE, QStringLiteral("Не удалось добавить файл."), [&] {
            const QVariantMap data = dialog.get_data();
            m_attachment_service.add_attachment(employee_id, path,
                                                data.value(QStringLiteral("attachment_type")).toString(),
                                                data.value(QStringLiteral("comment")).toString(),
                                                data.value(QStringLiteral("is_primary_photo")).toBool());
        }))
        return;
    // The order is list, blocks, main window: the blocks are redrawn after the list is current,
    // and other screens are told once this card is up to date.
    load_attachments();
    refresh_check_blocks();
    notify_main_window();
}

void EmployeeDialog::open_selected_attachment() {
    const std::optional<QVariantMap> attachment = selected_attachment();
    if (!attachment) {
        MessageBox::information(this, ATTACHMENTS_TITLE, QStringLiteral("Выберите вложение для открытия."));
        return;
    }
    if (!m_attachment_service.open_attachment(attachment->value(QStringLiteral("id")).toLongLong()))
        MessageBox::warning(this, ATTACHMENTS_TITLE, QStringLiteral("Не удалось открыть выбранный файл."));
}

void EmployeeDialog::delete_selected_attachment() {
    const std::optional<QVariantMap> attachment = selected_attachment();
    if (!attachment) {
        MessageBox::information(this, ATTACHMENTS_TITLE, QStringLiteral("Выберите вложение для удаления."));
        return;
    }
    QString name = attachment->value(QStringLiteral("original_file_name")).toString();
    if (name.isEmpty())
        name = attachment->value(QStringLiteral("file_name")).toString();
    const qint64 id = attachment->value(QStringLiteral("id")).toLongLong();
    // Nothing is removed before the user agrees. The id and name were taken from the copied
    // record, so they do not depend on the selection while the question is open.
    if (!MessageBox::question(this, ATTACHMENTS_TITLE, QStringLiteral("Удалить файл «%1»?").arg(name)))
        return;
    m_attachment_service.delete_attachment(id);
    load_attachments();
    // The deleted file may have been the INN document, whose lines and open button are redrawn by
    // this call.
    refresh_check_blocks();
    notify_main_window();
}

// Stores a new attachment of the INN document type. The dialog is prefilled with the kind, source,
// date and note of the current document, but that document itself is neither changed nor deleted
// here.
void EmployeeDialog::attach_inn_document() {
    if (m_employee_id <= 0)
        return;
    const InnDocumentSummary current = m_attachment_service.get_inn_document_summary(m_employee_id);
    InnDocumentDialog dialog({current.document_kind, current.source_kind, current.obtained_at, current.note}, this);
    const qint64 employee_id = m_employee_id;
    // Filled by the lambda when storing succeeds and used below only after that.
    qint64 id = 0;
    if (!run_and_store(dialog, INN_DOCUMENT_TITLE, QStringLiteral("Не удалось приложить документ ФНС по ИНН."), [&] {
            const QVariantMap payload = dialog.get_payload();
            id = m_attachment_service.add_attachment(
                employee_id, payload.value(QStringLiteral("file_path")).toString(), ATTACHMENT_TYPE_INN_DOCUMENT,
                payload.value(QStringLiteral("note")).toString(), false,
                payload.value(QStringLiteral("document_kind")).toString(),
                payload.value(QStringLiteral("source_kind")).toString(),
                payload.value(QStringLiteral("obtained_at")).toString());
        }))
        return;
    load_attachments();
    refresh_check_blocks();
    notify_main_window();
    // Read again after storing, so the message describes the document as the service now reports
    // it. If no file name is given, the new attachment's id is shown in its place: id 57 appears
    // as "Файл: 57".
    const InnDocumentSummary summary = m_attachment_service.get_inn_document_summary(m_employee_id);
    MessageBox::information(
        this, INN_DOCUMENT_TITLE,
        (summary.status_label.isEmpty() ? QStringLiteral("Документ ФНС по ИНН приложен") : summary.status_label) +
            QStringLiteral(".\nФайл: ") + (summary.file_name.isEmpty() ? QString::number(id) : summary.file_name));
}

// Follows the same pattern as open_evidence: silent when opened, otherwise a box whose kind
// depends on the message level, with a default text for an empty message.
void EmployeeDialog::open_inn_document() {
    const InnDocumentSummary result = m_attachment_service.open_inn_document(m_employee_id);
    if (result.status == QStringLiteral("opened"))
        return;
    const QString message = result.message.isEmpty() ? QStringLiteral("Не удалось открыть документ ФНС по ИНН.")
                                                     : result.message;
    if (result.message_level == QStringLiteral("info"))
        MessageBox::information(this, INN_DOCUMENT_TITLE, message);
    else
        MessageBox::warning(this, INN_DOCUMENT_TITLE, message);
}

// --- generated documents ---

void EmployeeDialog::update_generated_documents() {
    // An id of 0 means the employee has no row yet, so the widget gets no entity and both buttons
    // are disabled. This keeps the generate actions, which pass the id straight on, from being
    // clicked for an unsaved card.
    generated_documents_widget->set_entity_id(m_employee_id > 0 ? std::optional<qint64>(m_employee_id) : std::nullopt);
    packet_button->setEnabled(m_employee_id > 0);
    summary_button->setEnabled(m_employee_id > 0);
}

void EmployeeDialog::generate_migration_packet() {
    m_packet_launcher.launch(this, m_employee_id, TITLE, {generated_documents_widget});
}

void EmployeeDialog::generate_migration_summary() {
    m_summary_launcher.launch(this, m_employee_id, TITLE, {generated_documents_widget});
}
