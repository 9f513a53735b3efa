#pragma once

#include "ui/first_fill.h"

#include "repositories/employee_repository.h"
#include "services/attachment_service.h"
#include "services/deadline_service.h"
#include "services/employee_registry_service.h"
#include "ui/employee_migration_launchers.h"
#include "ui/navigator.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QVBoxLayout;
class QPoint;
class RowTableModel;
class TextSizeDelegate;

// The tab "Работники": the register of employees and the problem view, their filters,
// counters, actions, bulk operations and CSV exports. It fills itself while it is built
// and again on every refresh_data. Other screens steer it through show(EmployeesJump).
class EmployeesTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Работники");
    static inline const QString REGISTER_VIEW = QStringLiteral("Реестр сотрудников");
    static inline const QString PROBLEM_VIEW = QStringLiteral("Проблемные сотрудники");
    static inline const QString PERSIST_WARNING =
        QStringLiteral("Работник сохранен, но статус проверки не удалось записать.");
    static inline const QStringList PRESET_ITEMS = {
        QStringLiteral("Все"),
        QStringLiteral("Требуют внимания"),
        QStringLiteral("Патент не проверен"),
        QStringLiteral("Патент истекает скоро"),
        QStringLiteral("Патент истёк"),
        QStringLiteral("РКЛ не проверен"),
        QStringLiteral("Требуется повторная проверка"),
        QStringLiteral("Нет доказательств"),
        QStringLiteral("Только проблемные"),
    };
    static inline const QStringList PROBLEM_ITEMS = {
        QStringLiteral("Все проблемные"), QStringLiteral("Без проверки"), QStringLiteral("Истекают сроки"),
        QStringLiteral("Просрочено"),     QStringLiteral("Без вложений"), QStringLiteral("Устаревшие проверки"),
    };
    static inline const QStringList CHECK_ITEMS = {QStringLiteral("Все"), QStringLiteral("Есть проверка"),
                                                   QStringLiteral("Нет проверки"), QStringLiteral("Устарела")};
    static inline const QStringList DEADLINE_ITEMS = {QStringLiteral("Все сроки"), QStringLiteral("Просроченные"),
                                                      QStringLiteral("Критические"), QStringLiteral("Есть проблемы")};
    static inline const QStringList REGISTER_HEADERS = {
        QStringLiteral("ФИО"),           QStringLiteral("Работодатель"),       QStringLiteral("Точка"),
        QStringLiteral("Статус"),        QStringLiteral("Основание"),          QStringLiteral("Патент / РВП / ВНЖ"),
        QStringLiteral("ИНН"),           QStringLiteral("РКЛ"),                QStringLiteral("Патент"),
        QStringLiteral("Доказательства"), QStringLiteral("Последняя проверка"), QStringLiteral("Срок патента"),
        QStringLiteral("Сроки"),         QStringLiteral("Вложения / фото"),    QStringLiteral("Последняя активность"),
    };
    static inline const QStringList PROBLEM_HEADERS = {
        QStringLiteral("ФИО"),     QStringLiteral("Работодатель / точка"), QStringLiteral("Тип проблемы"),
        QStringLiteral("Причина"), QStringLiteral("Срочность"),            QStringLiteral("Контекст"),
        QStringLiteral("Последняя активность"),
    };

    static constexpr int RESIZE_PRECISION_ROWS = 200;
    // No column grows wider than this; a longer text is cut short, whole in its tool tip.
    static constexpr int MAX_COLUMN_WIDTH = 360;

    explicit EmployeesTab(QWidget *parent = nullptr, FirstFill first_fill = FirstFill::WhileBuilt);
    ~EmployeesTab() override;

    // Reloads every row (one registry build), refills the data lists keeping the choices by
    // item data, and redraws once.
    void refresh_data();
    // Redraws the current view from the rows held; nothing while the lists are being set.
    void refresh_filtered_table();
    // Every list to its first item, the search emptied and a jump's narrowing ended, then one redraw.
    void reset_filters();
    // A jump from another screen: every list to the item the jump names (by its exact text)
    // or else to its first item, the search emptied, then one redraw. An employee id in the
    // jump shows that employee alone until the narrowing is cleared (its button, "Сбросить
    // фильтры" or another jump).
    void show(const EmployeesJump &jump);

    void add_employee();
    void open_selected_card();
    void edit_employee();
    void delete_employee();
    void recalculate_deadlines_for_selected();
    void generate_packets_for_selected();
    void export_current_view();
    void archive_selected();
    void restore_selected();

    // Every filter back to its first choice and the search emptied, without a refresh.
    void clear_filter_choices();
    bool is_problem_view() const;
    // The ids in the selected rows' first cells, each once, in the order the selection lists the rows.
    QList<qint64> selected_employee_ids() const;
    // The row context menu of one employee of the current view (none without its row);
    // the caller shows it.
    std::unique_ptr<QMenu> build_context_menu(qint64 employee_id);
    // Opens the card of one employee, optionally with an initial action.
    void open_card(qint64 employee_id, const QString &initial_action = {});
    // Makes the patent workflow tab current and chooses the employee in its employee list.
    void open_patent_workflow(qint64 employee_id);

    const QList<RegistryRow> &registry_rows() const { return m_registry_rows; }
    // The rows drawn now in the order the view was built (importance or urgency), whatever
    // column the user sorts the table by.
    QList<RegistryRow> shown_registry_rows() const;
    QList<ProblemRow> shown_problem_rows() const;
    int draw_count_for_tests() const { return m_draw_count; }

private:
    // The tab's widgets, each named after its member (tests find them by that name); the
    // counters are "counter_label" each.
    QLabel *title_label = nullptr;
    QComboBox *view_mode_combo = nullptr;
    QComboBox *preset_filter = nullptr;
    QComboBox *problem_filter = nullptr;
    QComboBox *employer_filter = nullptr;
    QComboBox *location_filter = nullptr;
    QComboBox *status_filter = nullptr;
    QComboBox *legal_status_filter = nullptr;
    QComboBox *inn_verification_filter = nullptr;
    QComboBox *patent_verification_filter = nullptr;
    QComboBox *rkl_verification_filter = nullptr;
    QComboBox *deadline_filter = nullptr;
    QLineEdit *search_edit = nullptr;
    QPushButton *reset_filters_button = nullptr;
    QWidget *problem_filter_field = nullptr; // the label "Проблемы" and its list
    QList<QLabel *> register_only_labels;    // of the quick filter, the check lists and the deadline list
    QGroupBox *summary_group = nullptr;
    QList<QLabel *> counter_labels;
    QPushButton *add_button = nullptr;
    QPushButton *open_card_button = nullptr;
    QPushButton *edit_button = nullptr;
    QPushButton *delete_button = nullptr;
    QPushButton *refresh_button = nullptr;
    QPushButton *recalculate_button = nullptr;
    QPushButton *packets_button = nullptr;
    QPushButton *export_button = nullptr;
    QPushButton *archive_button = nullptr;
    QPushButton *restore_button = nullptr;
    // Says that a jump shows one employee alone, with the button that shows everyone again.
    QWidget *narrowing_bar = nullptr;
    QLabel *narrowing_label = nullptr;
    QPushButton *clear_narrowing_button = nullptr;
    QLabel *info_label = nullptr;
    // Shows the register or the problem view through a model over the rows the tab holds.
    QTableView *table = nullptr;

    // After an accepted card: the window's related views (where the tab lies in the window),
    // else the tab itself.
    void refresh_after_card();

    struct RegisterLines;
    struct ProblemLines;

    void build_filters(QVBoxLayout *layout);
    void build_narrowing_bar(QVBoxLayout *layout);
    void build_summary(QVBoxLayout *layout);
    void build_buttons(QVBoxLayout *layout);
    void build_table(QVBoxLayout *layout);
    RegistryFilters current_filters(bool problem_view) const;
    void update_view_state(bool problem_view);
    // A redraw asked for by a list or the search field: an error is shown, never thrown.
    void redraw_guarded();
    void draw_register();
    void draw_problems();
    // Puts the view's model under the table (the other one emptied), hands it the rows,
    // sizes the columns and updates the information line.
    void show_lines(RowTableModel *model, int count, std::function<QVariant(int, int, int)> cell);
    void update_counters(const QList<RegistryRow> &rows, const QList<qsizetype> &positions);
    void update_info_line();
    // The narrowing bar after a draw: shown with the employee's name while the view is narrowed.
    void update_narrowing_bar();
    void clear_narrowing();
    void header_clicked(int column);
    void show_context_menu(const QPoint &pos);
    // The problem rows of the rows loaded, built the first time a screen needs them.
    const QList<ProblemRow> &problem_rows() const;
    // Selected records of the current view, in selection order.
    QList<RegistryRow> selected_records() const;
    QList<ProblemRow> selected_problem_records() const;
    std::optional<RegistryRow> single_selected_record() const;
    void open_selected(const QString &missing_text);
    void set_status_of_selected(const QString &status, const QString &verb);
    void open_evidence(qint64 employee_id, const QString &field_name);
    QString export_subject(const QStringList &employer_names) const;
    QString export_path(const QString &file_name) const;

    EmployeeRegistryService m_registry_service;
    EmployeeRepository m_employee_repository;
    AttachmentService m_attachment_service;
    DeadlineService m_deadline_service;
    EmployeeMigrationPacketLauncher m_packet_launcher;
    EmployeeMigrationSummaryLauncher m_summary_launcher;

    RowTableModel *m_register_model = nullptr;
    RowTableModel *m_problem_model = nullptr;
    TextSizeDelegate *m_sizes = nullptr;

    // The loaded rows; read through const access only, as the drawn lines share them.
    QList<RegistryRow> m_registry_rows;
    QHash<qint64, qsizetype> m_row_index;
    mutable std::optional<QList<ProblemRow>> m_problem_rows;
    mutable QHash<qint64, qsizetype> m_problem_index;
    // What the table shows now; the models' cells read these, so they live until the next fill.
    std::shared_ptr<const RegisterLines> m_register_lines;
    std::shared_ptr<const ProblemLines> m_problem_lines;
    qint64 m_narrowed_employee_id = 0; // a jump's employee shown alone; 0: none
    bool m_updating_filters = false;
    bool m_drawn_problem_view = false;
    int m_draw_count = 0;
};
