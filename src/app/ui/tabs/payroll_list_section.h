#pragma once

#include "database/sqlite_db.h"
#include "services/settlement_service.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class DateInput;
class QComboBox;
class QGroupBox;
class FlowLayout;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// One list of the payroll tab (shifts, accruals and deductions, debts): a row of filters and
// a row of buttons, each wrapping onto further lines on a narrow window, and the table. Every action, refresh and store runs inside the screen
// guard titled after the section; each stored change calls the tab's callback.
class PayrollListSection : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void()>;

    // Refills the filter lists (keeping the choices), reads the rows anew and fills the
    // table; the row that was current stays current when it is still listed. The table
    // keeps what it shows; the records read for it are not kept.
    void refresh_data();

    const QString &title() const { return m_title; }
    // The record whose id the current row carries, read anew; none without a current row
    // or when the record is gone.
    std::optional<QVariantMap> current_record() const;

protected:
    QGroupBox *filters_box = nullptr;
    QComboBox *employee_filter = nullptr;
    QComboBox *employer_filter = nullptr;
    QTableWidget *table = nullptr;

    PayrollListSection(const QString &title, const QStringList &headers, bool sortable, Callback on_data_changed,
                       QWidget *parent);

    QComboBox *add_filter_combo(const QString &label, const QString &object_name);
    DateInput *add_filter_date(const QString &label, const QString &object_name);
    QPushButton *add_action(const QString &text, const QString &object_name, std::function<void()> action);

    // The current record, or an information box titled after the section and nothing. A
    // record gone since the list was read is none: the section is refreshed first.
    std::optional<QVariantMap> record_or_inform(const QString &missing_text);
    // Runs an action of the section inside its guard.
    void run_action(const QString &first_line, const std::function<void()> &action);
    // After a stored change: the tab's callback, or the section's own refresh without one.
    void data_changed();

    virtual void reload_filters();
    virtual SettlementFilters build_filters() const = 0;
    virtual RecordList fetch_rows(const SettlementFilters &filters) const = 0;
    virtual QList<QTableWidgetItem *> row_cells(const QVariantMap &row) const = 0;
    // One record as the section's actions use it (the repository's get_by_id).
    virtual std::optional<QVariantMap> read_record(qint64 id) const = 0;
    virtual void edit_current() = 0;

    SettlementService m_service;

private:
    void fill_table(const RecordList &rows);

    QString m_title;
    bool m_sortable = false;
    Callback m_on_data_changed;
    FlowLayout *m_filters_layout = nullptr;
    FlowLayout *m_buttons_layout = nullptr;
    bool m_refreshing = false;
};
