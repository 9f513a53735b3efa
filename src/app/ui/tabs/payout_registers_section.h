/*
 * Declares the widget that shows payout registers in one table and payout items in another, with
 * filters above and buttons for creating, closing, paying and exporting. Two record lists,
 * m_registers and m_items, sit beside the two tables, while the repositories and services that
 * supply and change the data are members of the widget itself. The public methods are the user's
 * operations; the private ones reload, select and enable.
 */
#pragma once

#include "ui/first_fill.h"

#include "database/sqlite_db.h"
#include "repositories/employer_repository.h"
#include "repositories/payout_item_repository.h"
#include "repositories/payout_register_repository.h"
#include "services/payout_service.h"
#include "services/settlement_export_service.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class DateInput;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// "Выплаты / ведомости": payout registers with their totals and items, payments, status
// changes and exports.
class PayoutRegistersSection : public QWidget {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Выплаты / ведомости");
    // The export type words are constants so that code filling a list and code testing the choice
    // can share one spelling.
    static inline const QString EXPORT_REGISTER = QStringLiteral("register");
    static inline const QString EXPORT_SUMMARY = QStringLiteral("summary");
    static inline const QString EXPORT_UNPAID = QStringLiteral("unpaid");

    explicit PayoutRegistersSection(QWidget *parent = nullptr, FirstFill first_fill = FirstFill::WhileBuilt);

    void refresh_data();

    void create_register();
    void close_register();
    void archive_register();
    void delete_register();
    void edit_payment(const QString &dialog_title = QStringLiteral("Редактировать выплату"));
    void mark_paid();
    void export_docx();
    void export_csv();
    void open_exports_folder();

    // Both selections come back by value, and no selection is std::nullopt rather than an empty
    // map, so callers must test before reading a field.
    std::optional<QVariantMap> selected_register() const;
    std::optional<QVariantMap> selected_item() const;

private:
    QComboBox *employer_filter = nullptr;
    QComboBox *status_filter = nullptr;
    DateInput *period_start_filter = nullptr;
    DateInput *period_end_filter = nullptr;
    QPushButton *create_button = nullptr;
    QPushButton *close_button = nullptr;
    QPushButton *archive_button = nullptr;
    QPushButton *delete_button = nullptr;
    QPushButton *refresh_button = nullptr;
    QTableWidget *registers_table = nullptr;
    QHash<QString, QLabel *> total_labels; // by RegisterTotals key
    QPushButton *edit_payment_button = nullptr;
    QPushButton *partial_payment_button = nullptr;
    QPushButton *mark_paid_button = nullptr;
    QComboBox *export_type_combo = nullptr;
    QPushButton *export_docx_button = nullptr;
    QPushButton *export_csv_button = nullptr;
    QPushButton *open_folder_button = nullptr;
    QLabel *items_empty_label = nullptr;
    QTableWidget *items_table = nullptr;

    void reload(std::optional<qint64> select_id, bool keep_selection);
    void fill_registers();
    void select_register(std::optional<qint64> id);
    void load_items();
    void update_actions();
    bool editable() const;
    void export_register(bool docx);
    std::optional<QVariantMap> item_for_payment();
    void run(const QString &first_line, const std::function<void()> &action);

    // Held by value, so their headers are included above, whereas the widgets are pointers and
    // need only forward declarations. They live exactly as long as the section.
    PayoutRegisterRepository m_registers_repo;
    PayoutItemRepository m_items_repo;
    EmployerRepository m_employers;
    PayoutService m_payouts;
    SettlementExportService m_export;
    RecordList m_registers;
    RecordList m_items;
    bool m_filling = false;
};
