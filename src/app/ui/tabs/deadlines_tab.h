#pragma once

#include "ui/first_fill.h"

#include "repositories/deadline_repository.h"
#include "repositories/employee_repository.h"
#include "services/attachment_service.h"
#include "services/deadline_service.h"
#include "ui/employee_migration_launchers.h"
#include "ui/tabs/deadline_row_presentation.h"
#include "ui/widgets/choice_list.h"

#include <QBrush>
#include <QFont>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPoint;
class QPushButton;
class QTableView;
class ColumnFitter;
class Navigator;
class RowTableModel;
struct DeadlinesJump;
class TextSizeDelegate;

// The tab "Контроль сроков": the deadlines of operational employees (and those of no
// employee), each explained in words, coloured and ordered by urgency; other tabs steer it
// through show(). It fills itself while it is built (unless told to wait until it is shown)
// and again on every refresh_data, which brings the filter lists up to date as well.
class DeadlinesTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Контроль сроков");
    static inline const QString ALL = QStringLiteral("Все");
    static inline const QString INFO_TEXT = QStringLiteral(
        "Миграционные дедлайны показывают причину, срочность и следующий шаг прямо в строке. Двойной клик "
        "открывает карточку работника, ПКМ даёт быстрые действия.");
    static const QStringList HEADERS;
    // The columns are sized to the contents of this many rows; a longer text elides.
    static constexpr int COLUMN_FIT_SAMPLE_ROWS = 200;
    static inline const QString PERSIST_WARNING = QStringLiteral("Работник сохранён, но проверки не удалось записать.");

    enum Column { EmployeeColumn, OwnerColumn, TypeColumn, ContextColumn, DateColumn, UrgencyColumn, ActionColumn };

    // A migration-control launcher: parent, employee id, window title.
    using MigrationLauncher = std::function<void(QWidget *parent, qint64 employee_id, const QString &title)>;

    explicit DeadlinesTab(QWidget *parent = nullptr, FirstFill first_fill = FirstFill::WhileBuilt);

    // Reads the rows under the filters once and redraws them, keeping the selection; the
    // type and employer lists are rebuilt with them, keeping their choices by item data.
    void refresh_data();
    // After a change elsewhere (employers and deadline types may have changed): refresh_data.
    void refresh_after_external_change();
    // Where a jump lands (the navigator hands it in once this tab is current): every filter
    // back to "Все" and the search emptied, the status and type the jump names chosen by
    // their item data with the signals blocked, its narrowing set, then one refresh. A status
    // or type the list does not hold is added to it, chosen, so that the list is empty with
    // that filter in view; it stays until the user chooses another item or the next jump.
    void show(const DeadlinesJump &jump);
    // The jumps this tab offers go through it; none (nullptr): no jumps offered.
    void set_navigator(Navigator *navigator) { m_navigator = navigator; }

    // Narrows the list to running patent deadlines due within 30 days (what the dashboard
    // counts as a patent expiring soon), on top of the filters, until the user changes a
    // filter or clears it; a note above the table says so. Does not redraw the table.
    void set_expiring_patents_only(bool on);
    bool is_narrowed_to_expiring_patents() const { return m_expiring_patents_only; }
    // The employee a jump narrowed the list to (by id, so namesakes stay apart), 0 for none;
    // the note above the table names the employee, until the next jump or "Показать все".
    qint64 narrowed_employee_id() const { return m_employee_id; }

    void recalculate_selected_employee();
    void recalculate_all();
    void mark_completed();
    void delete_deadline();

    // The row menu of a shown row (nullptr outside the rows), filled as it would open.
    std::unique_ptr<QMenu> build_row_menu(int row);
    // Whether this tab sits in a window it can jump to the patent workflow tab from.
    bool patent_jump_available() const;
    void jump_to_patent_workflow(qint64 employee_id);
    // The card of a row's employee, with an initial action or none; on acceptance the
    // employee and the card's check results are stored and the related views refreshed.
    void open_employee_card(const deadline_rows::Row &row, const QString &initial_action = QString());
    void open_evidence(qint64 employee_id, const QString &field_name);

    // The prepared rows now shown, in display order: table row i shows element i.
    deadline_rows::RowList records;

    // The migration-control packet and summary launchers of this tab (replaced in tests).
    MigrationLauncher packet_launcher;
    MigrationLauncher summary_launcher;

private:
    void build_screen();
    // Rebuilds the three filter lists, keeping their choices by item data; the table is
    // not redrawn.
    void reload_filters();
    // The note above the table: shown while a narrowing holds, saying which.
    void show_narrowing();
    // Ends both narrowings of a jump.
    void clear_narrowing();
    void load_rows();
    // Refills the lists with their signals blocked, keeping their choices by item data.
    void fill_filters(const ChoiceItems &types, const ChoiceItems &employers);
    DeadlineListFilter chosen_filter() const;
    void draw_table();
    void select_deadline(qint64 deadline_id);
    // The selected row's record, or nullptr.
    const deadline_rows::Row *selected_record() const;
    // What a cell of row (an index into records) shows for a role.
    QVariant cell(int row, int column, int role) const;
    void show_row_menu(const QPoint &position);
    void open_selected_card();
    void refresh_related_views();
    // The employee card of a stored employee through the card protocol: on acceptance the
    // employee is updated, the card's check results stored (PERSIST_WARNING when that
    // fails) and the related views refreshed. The only place this tab opens the card.
    void run_card(const QVariantMap &employee, const QString &initial_action);

    QLabel *title_label = nullptr;
    QComboBox *status_filter = nullptr;
    QComboBox *deadline_type_filter = nullptr;
    QComboBox *employer_filter = nullptr;
    QLineEdit *search_edit = nullptr;
    QPushButton *refresh_button = nullptr;
    QPushButton *recalculate_button = nullptr;
    QPushButton *recalculate_all_button = nullptr;
    QPushButton *mark_completed_button = nullptr;
    QPushButton *delete_button = nullptr;
    QWidget *narrowing_bar = nullptr;
    QLabel *narrowing_text = nullptr;
    QPushButton *clear_narrowing_button = nullptr;
    // Shows `records` through a model that reads the rows in place.
    QTableView *table = nullptr;

    Navigator *m_navigator = nullptr;
    bool m_expiring_patents_only = false;
    qint64 m_employee_id = 0;
    QString m_employee_name;
    // A status and a type a jump named that their lists do not hold: kept in the lists
    // (chosen) until the user chooses another item or the next jump.
    QVariant m_named_status;
    QVariant m_named_type;
    RowTableModel *m_model = nullptr;
    TextSizeDelegate *m_sizes = nullptr;
    ColumnFitter *m_column_fitter = nullptr;
    QFont m_bold_font;
    QBrush m_tone_brushes[4];
    DeadlineRepository m_deadline_repository;
    EmployeeRepository m_employee_repository;
    AttachmentService m_attachment_service;
    DeadlineService m_deadline_service;
    EmployeeMigrationPacketLauncher m_packet_launcher;
    EmployeeMigrationSummaryLauncher m_summary_launcher;
};
