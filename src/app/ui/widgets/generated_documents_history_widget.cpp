/*
 * Lists the documents generated for one employer or worker, with buttons that open each file or
 * its folder. The scope chosen at construction decides which query runs; the entity may change
 * later, and each change of it or of the no-entity text reloads the table through refresh_data.
 * Loading and both button actions run through guard, each with its own failure text. Opening
 * resolves the stored path at the moment of the click, so it sees the disk as it is then.
 */
#include "ui/widgets/generated_documents_history_widget.h"

#include "platform/desktop_opener.h"
#include "repositories/base_repository.h"
#include "repositories/generated_document_repository.h"
#include "services/date_utils.h"
#include "services/internal_generated_artifact_catalog.h"
#include "services/storage_paths.h"
#include "services/stored_path_resolver.h"
#include "ui/message_box.h"
#include "ui/ui_guard.h"

#include <QBrush>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Документы");

// The order must match the header labels set in the constructor, and the table's column count the
// number of names here.
enum Column { DateColumn, ArtifactColumn, TemplateColumn, FileColumn, OpenColumn, OpenFolderColumn };

// Any scope other than "employer" is taken as the worker's, as load_rows does when it picks the
// query.
QString default_title(const QString &scope) {
    return scope == QStringLiteral("employer")
               ? QStringLiteral("Документы, сгенерированные по выбранному работодателю.")
               : QStringLiteral("Документы, сгенерированные по выбранному работнику.");
}

QTableWidgetItem *read_only_item(const QString &text) {
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// The version stands in where a record has no template name.
QString template_text(const QVariantMap &record) {
    const QString name = record_text(record, QStringLiteral("template_name"));
    if (!name.isEmpty())
        return name;
    return record_text(record, QStringLiteral("template_version"));
}

} // namespace

GeneratedDocumentsHistoryWidget::GeneratedDocumentsHistoryWidget(const QString &scope, std::optional<qint64> entity_id,
                                                                 const QString &title, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_entity_id(entity_id), m_title(title.trimmed()),
      m_no_entity_text(QStringLiteral("История появится после сохранения записи.")) {
    // The title was trimmed before, so one of blanks alone also gets the default.
    if (m_title.isEmpty())
        m_title = default_title(m_scope);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_info_label = new QLabel(this);
    m_info_label->setWordWrap(true);
    // Titles are shown letter for letter; characters that look like markup are not interpreted.
    m_info_label->setTextFormat(Qt::PlainText);
    layout->addWidget(m_info_label);

    m_table = new QTableWidget(0, 6, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Дата генерации"), QStringLiteral("Артефакт"),
                                        QStringLiteral("Шаблон"), QStringLiteral("Файл"), QStringLiteral("Открыть"),
                                        QStringLiteral("Открыть папку")});
    m_table->verticalHeader()->setVisible(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->horizontalHeader()->setStretchLastSection(false);
    layout->addWidget(m_table);

    // Comes last because loading writes to both the label and the table.
    refresh_data();
}

void GeneratedDocumentsHistoryWidget::set_entity_id(std::optional<qint64> entity_id) {
    m_entity_id = entity_id;
    refresh_data();
}

void GeneratedDocumentsHistoryWidget::set_no_entity_text(const QString &text) {
    m_no_entity_text = text;
    refresh_data();
}

void GeneratedDocumentsHistoryWidget::refresh_data() {
    guard(this, kTitle, QStringLiteral("Не удалось загрузить историю документов."), [this] { load_rows(); });
}

void GeneratedDocumentsHistoryWidget::load_rows() {
    // Emptied before anything else, so rows of the previous entity are gone even when there is no
    // entity now or the query fails. The buttons in the cells go with their rows.
    m_table->setRowCount(0);
    // An id of 0 is treated like no id: the entity has not been saved yet.
    if (!m_entity_id || *m_entity_id == 0) {
        m_info_label->setText(m_no_entity_text);
        return;
    }

    GeneratedDocumentRepository repository;
    const RecordList rows = m_scope == QStringLiteral("employer") ? repository.get_by_employer(*m_entity_id)
                                                                  : repository.get_by_employee(*m_entity_id);

    m_table->setUpdatesEnabled(false);
    m_table->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const QVariantMap record = rows.at(row);
        m_table->setItem(row, DateColumn,
                         read_only_item(format_datetime_for_ui(record.value(QStringLiteral("generated_at")))));

        auto *artifact = read_only_item(get_internal_migration_artifact_label(record));
        // The kind only sets the text colour; other kinds than these two keep the table's own
        // colour.
        const QString kind = get_internal_migration_artifact_kind(record);
        if (kind == QStringLiteral("packet"))
            artifact->setForeground(QBrush(QColor(QStringLiteral("#c2410c"))));
        else if (kind == QStringLiteral("summary"))
            artifact->setForeground(QBrush(QColor(QStringLiteral("#0369a1"))));
        m_table->setItem(row, ArtifactColumn, artifact);

        m_table->setItem(row, TemplateColumn, read_only_item(template_text(record)));
        m_table->setItem(row, FileColumn, read_only_item(display_file_name(record)));

        // Each button keeps its own copy of the record: a later refresh replaces the rows.
        auto *open_button = new QPushButton(QStringLiteral("Открыть"), m_table);
        connect(open_button, &QPushButton::clicked, this, [this, record] {
            guard(this, kTitle, QStringLiteral("Не удалось открыть файл."), [&] { open_file(record); });
        });
        // The table takes over the button and deletes it when its row is removed.
        m_table->setCellWidget(row, OpenColumn, open_button);

        auto *folder_button = new QPushButton(QStringLiteral("Открыть папку"), m_table);
        connect(folder_button, &QPushButton::clicked, this, [this, record] {
            guard(this, kTitle, QStringLiteral("Не удалось открыть папку."), [&] { open_folder(record); });
        });
        m_table->setCellWidget(row, OpenFolderColumn, folder_button);
    }
    // Done after the last row, since the widths are measured from the cells present.
    m_table->resizeColumnsToContents();
    m_table->setUpdatesEnabled(true);

    m_info_label->setText(m_title + QStringLiteral(" Показано записей: ") + QString::number(rows.size()));
}

// For a control packet the folder tells more than the entry file, whose name is fixed. A path
// "exports/A1/" followed by the entry file name shows "A1"; a bare entry file name has no folder
// and shows itself. Another file of a packet shows its own name, and an empty name the word for
// packet.
QString GeneratedDocumentsHistoryWidget::display_file_name(const QVariantMap &record) {
    const QFileInfo info(record_text(record, QStringLiteral("file_path")));
    if (is_migration_control_packet_record(record)) {
        // A bare file name has no folder of its own ("." is no name to show).
        const QString parent = info.path();
        const QString folder_name = parent == QStringLiteral(".") ? QString() : QFileInfo(parent).fileName();
        if (info.fileName().compare(MIGRATION_CONTROL_PACKET_ENTRY_FILE_NAME, Qt::CaseInsensitive) == 0 &&
            !folder_name.isEmpty())
            return folder_name;
        return info.fileName().isEmpty() ? QStringLiteral("Пакет") : info.fileName();
    }
    return info.fileName();
}

// The leading :: reaches the global function; without it the call would find this method itself.
// Only the path is handed back, without the refusal, so open_file and open_folder ask the global
// function directly.
QString GeneratedDocumentsHistoryWidget::resolve_stored_path(const QString &stored_path) {
    return ::resolve_stored_path(stored_path).path;
}

void GeneratedDocumentsHistoryWidget::open_file(const QVariantMap &record) {
    const StoredPathResolution resolved = ::resolve_stored_path(record_text(record, QStringLiteral("file_path")));
    // A refused path ends here, before the disk is asked about it or the opener sees it.
    if (resolved.outside_working_root) {
        MessageBox::warning(this, kTitle, resolved.refusal_message);
        return;
    }
    const QString &path = resolved.path;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        // A packet's stored path is its entry file, so the message names that instead of a plain
        // file.
        const QString first = is_migration_control_packet_record(record)
                                  ? QStringLiteral("Точка входа пакета не найдена:")
                                  : QStringLiteral("Файл не найден:");
        MessageBox::warning(this, kTitle, first + QLatin1Char('\n') + path);
        return;
    }
    // A stored path may also name a folder, which goes to the opener's folder call.
    if (info.isDir()) {
        if (!desktop_opener()->open_folder(path))
            MessageBox::warning(this, kTitle, QStringLiteral("Не удалось открыть папку."));
        return;
    }
    // The opener tries the Windows shell first and the desktop's handler after it.
    if (!desktop_opener()->open_file(path))
        MessageBox::warning(this, kTitle, QStringLiteral("Не удалось открыть файл."));
}

// Opens the nearest folder that makes sense: the stored folder itself, else the one holding the
// file, else the exports root. The warning appears only when the exports root is missing too.
void GeneratedDocumentsHistoryWidget::open_folder(const QVariantMap &record) {
    const StoredPathResolution resolved = ::resolve_stored_path(record_text(record, QStringLiteral("file_path")));
    // Checked before the fallback, so a refused path does not lead to the exports root but to the
    // message alone.
    if (resolved.outside_working_root) {
        MessageBox::warning(this, kTitle, resolved.refusal_message);
        return;
    }
    const QString &path = resolved.path;
    QString folder;
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        // The file itself need not exist: if "exports/A1/a.docx" was deleted, "exports/A1" is
        // still opened as long as it is there.
        folder = info.isDir() ? path : info.absolutePath();
    }
    // Covers both an empty stored path and a folder that has since been moved or deleted.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = get_exports_root();
    if (!QFileInfo(folder).isDir()) {
        MessageBox::warning(this, kTitle, QStringLiteral("Папка не найдена:") + QLatin1Char('\n') + folder);
        return;
    }
    desktop_opener()->open_folder(folder);
}
