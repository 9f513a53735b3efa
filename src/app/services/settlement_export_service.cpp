#include "services/settlement_export_service.h"

#include "errors.h"
#include "platform/csv_writer.h"
#include "platform/docx_document.h"
#include "services/date_utils.h"
#include "services/document_file_name_builder.h"
#include "services/storage_paths.h"
#include "services/time_utils.h"

namespace {

void check_row_lengths(const QStringList &headers, const QList<QStringList> &rows) {
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows.at(i).size() > headers.size())
            throw InvalidArgumentError(
                QStringLiteral("Строка %1 выгрузки содержит больше значений (%2), чем столбцов (%3).")
                    .arg(i + 1)
                    .arg(rows.at(i).size())
                    .arg(headers.size()));
}

QString target_path(const QString &report_title, const QString &subject_name, const QString &period_from,
                    const QString &period_to, const QString &extension) {
    const QString folder = ensure_directory(get_exports_root());
    return make_unique_path(
        folder + u'/' +
        build_report_export_file_name(report_title, subject_name, period_from, period_to, extension));
}

QString shown_date(const QString &value) {
    const QString shown = format_date_for_ui(value);
    return shown.isEmpty() ? value : shown;
}

} // namespace

QString SettlementExportService::period_label(const QString &period_from, const QString &period_to) {
    const bool has_from = !period_from.trimmed().isEmpty();
    const bool has_to = !period_to.trimmed().isEmpty();
    if (has_from && has_to)
        return shown_date(period_from) + QStringLiteral(" - ") + shown_date(period_to);
    if (has_from)
        return QStringLiteral("с ") + shown_date(period_from);
    if (has_to)
        return QStringLiteral("по ") + shown_date(period_to);
    return QStringLiteral("не задан");
}

QString SettlementExportService::export_to_csv(const QString &report_title, const QStringList &headers,
                                               const QList<QStringList> &rows, const QString &period_from,
                                               const QString &period_to, const QString &subject_name) const {
    check_row_lengths(headers, rows);
    const QString path = target_path(report_title, subject_name, period_from, period_to, QStringLiteral(".csv"));
    write_csv_file(path, headers, rows);
    return path;
}

QString SettlementExportService::export_to_docx(const QString &report_title, const QStringList &headers,
                                                const QList<QStringList> &rows, const QString &period_from,
                                                const QString &period_to, const QString &subject_name) const {
    check_row_lengths(headers, rows);
    DocxDocument doc = DocxDocument::create_default();
    doc.add_heading(report_title, 0);
    if (!subject_name.isEmpty())
        doc.add_paragraph(QStringLiteral("Контекст: ") + subject_name);
    doc.add_paragraph(QStringLiteral("Период: ") + period_label(period_from, period_to));
    doc.add_paragraph(QStringLiteral("Дата формирования: ") +
                      now_datetime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    if (rows.isEmpty() || headers.isEmpty()) {
        doc.add_paragraph(QStringLiteral("Данные за выбранный период отсутствуют."));
    } else {
        DocxTable table = doc.add_table(int(rows.size()) + 1, int(headers.size()));
        for (int column = 0; column < headers.size(); ++column)
            table.cell(0, column).set_text(headers.at(column));
        for (int row = 0; row < rows.size(); ++row) {
            const QStringList &values = rows.at(row);
            for (int column = 0; column < values.size(); ++column)
                table.cell(row + 1, column).set_text(values.at(column));
        }
    }
    const QString path = target_path(report_title, subject_name, period_from, period_to, QStringLiteral(".docx"));
    doc.save(path);
    return path;
}
