#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A table of display texts ready for export: every row as long as headers.
struct ExportTable {
    QStringList headers;
    QList<QStringList> rows;

    bool operator==(const ExportTable &) const = default;
};

// Writes one payroll table as a CSV file or a DOCX document into the exports folder of the
// working data folder (created when missing) and gives the new file's path. The name is the
// title, the subject when not blank and the period ("без периода" without dates) joined by
// " - ", made unique with " (2)", " (3)", ... A row longer than the headers, a folder that
// cannot be created or a file that cannot be written raises; no file is left half-written.
class SettlementExportService {
public:
    QString export_to_csv(const QString &report_title, const QStringList &headers, const QList<QStringList> &rows,
                          const QString &period_from = {}, const QString &period_to = {},
                          const QString &subject_name = {}) const;
    // Title, "Контекст: " and the subject when there is one, "Период: ", "Дата формирования: ",
    // then a "Table Grid" table with the headers first, or a line saying there are no data.
    // A table whose columns do not fit a portrait page goes on a landscape page, in a smaller
    // size where it must; the columns are as wide as each one's numbers (amounts, quantities,
    // dates) need to stay on one line and, where the page allows, its words.
    QString export_to_docx(const QString &report_title, const QStringList &headers, const QList<QStringList> &rows,
                           const QString &period_from = {}, const QString &period_to = {},
                           const QString &subject_name = {}) const;

    // "DD.MM.YYYY - DD.MM.YYYY", "с DD.MM.YYYY", "по DD.MM.YYYY" or "не задан"; a date that
    // cannot be read is shown as given.
    static QString period_label(const QString &period_from, const QString &period_to);
};
