#pragma once

#include "ui/first_fill.h"

#include "services/settlement_export_service.h"
#include "services/settlement_service.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class DateInput;
class QComboBox;
class QLabel;
class QTableWidget;
class QTableWidgetItem;

// "Расчет за период": the period reports per worker, per employer and of debts, with their
// CSV and DOCX exports of exactly the texts shown.
class PeriodSettlementSection : public QWidget {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Расчет за период");
    static inline const QString REPORT_EMPLOYEE = QStringLiteral("employee_period");
    static inline const QString REPORT_EMPLOYER = QStringLiteral("employer_summary");
    static inline const QString REPORT_DEBTS = QStringLiteral("debt_summary");

    struct ReportDefinition {
        QString key;
        QString title;
        QStringList headers;
    };
    static const QList<ReportDefinition> REPORT_DEFINITIONS;
    static const ReportDefinition &report_definition(const QString &key);

    explicit PeriodSettlementSection(QWidget *parent = nullptr, FirstFill first_fill = FirstFill::WhileBuilt);

    // Builds the report of the chosen type, period, employer and worker anew.
    void refresh_data();
    void export_docx();
    void export_csv();
    void open_exports_folder();

    // The number behind a money column of a report row; 0 for any other column.
    static double report_metric_value(const QString &report_type, const QVariantMap &row, int column);

    // What the last build showed, and what an export writes.
    const QList<QStringList> &export_rows() const { return m_export_rows; }
    const QString &built_report_type() const { return m_built_type; }

private:
    QComboBox *report_type_combo = nullptr;
    DateInput *date_from_input = nullptr;
    DateInput *date_to_input = nullptr;
    QComboBox *employer_filter = nullptr;
    QComboBox *employee_filter = nullptr;
    QLabel *empty_label = nullptr;
    QTableWidget *table = nullptr;

    void build_report();
    void export_report(bool docx);
    QList<QTableWidgetItem *> row_items(const QVariantMap &row, QStringList &texts) const;

    SettlementService m_service;
    SettlementExportService m_export;
    QList<QVariantMap> m_rows;
    QList<QStringList> m_export_rows;
    // The report type, period and subject the rows were built for: an export carries
    // these, whatever the fields hold by then.
    QString m_built_type;
    QString m_built_from;
    QString m_built_to;
    QString m_built_subject;
};
