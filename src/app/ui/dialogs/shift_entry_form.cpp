/*
 * Edits the fields of one shift and keeps worker, employment, employer and location consistent
 * with each other. Choosing a worker narrows the employments; choosing an employment sets worker,
 * employer and location; changing the employer reloads the locations. When no employment decides
 * the context, values of the worker's last shift fill what is still empty. m_loading silences
 * these three handlers while code changes the lists, and the pay mode and number fields drive the
 * enabled state and the total. The owning dialog calls validate before get_data.
 */
#include "ui/dialogs/shift_entry_form.h"

#include "errors.h"
#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
#include "repositories/employment_repository.h"
#include "repositories/location_repository.h"
#include "services/date_utils.h"
#include "services/money_utils.h"
#include "ui/item_data_id.h"
#include "ui/tabs/payroll_list_helpers.h"
#include "ui/widgets/choice_list.h"
#include "ui/widgets/date_input.h"
#include "ui/widgets/number_input.h"
#include "ui/widgets/tab_order.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

using namespace payroll_ui;

namespace {

// Texts of the list entries that stand for no choice. They are shown to the user, while the code
// recognises the missing choice by the missing id and not by the text.
const QString NO_EMPLOYEE = QStringLiteral("Выберите работника");
const QString NO_EMPLOYMENT = QStringLiteral("Не выбрано");
const QString NO_EMPLOYER = QStringLiteral("Выберите работодателя");
const QString NO_LOCATION = QStringLiteral("Не выбрана");
const QString EMPLOYMENT_HINT = QStringLiteral("Контекст трудоустройства подставлен автоматически.");
const QString SUGGESTION_HINT =
    QStringLiteral("Подставлены последние значения по сотруднику: режим оплаты, ставка и рабочий контекст.");

// Sets the flag for a scope and clears it however the scope is left.
class LoadingScope {
public:
    // Remembers the earlier value, and the destructor restores that value instead of plain false.
    // An inner scope opened while the flag is already true therefore leaves it true for the outer
    // one.
    explicit LoadingScope(bool &flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~LoadingScope() { m_flag = m_was; }

private:
    bool &m_flag;
    bool m_was;
};

// Turns a zero into an invalid QVariant, so a field left at 0 is returned as no value: 0.0 gives
// null, 0.5 gives 0.5.
QVariant nonzero(double value) { return value == 0.0 ? QVariant() : QVariant(value); }

}  // namespace

// Builds the widgets, connects them and then fills them from the record. Suggestions from earlier
// shifts come last, and just for a new record that already names a worker.
ShiftEntryForm::ShiftEntryForm(const QVariantMap &record, bool with_date, QWidget *parent)
    : QGroupBox(QStringLiteral("Данные смены"), parent), m_record(record), m_with_date(with_date) {
    // Employments are loaded once. The list serves the filtering by worker, the map the lookup of
    // a chosen employment; a record without a usable id is in the list but not in the map.
    m_employments = EmploymentRepository().get_all();
    for (const QVariantMap &employment : std::as_const(m_employments))
        if (const auto id = item_data_id(employment.value(QStringLiteral("id"))))
            m_employment_by_id.insert(*id, employment);

    auto combo = [this](const QString &name) {
        auto *c = new QComboBox(this);
        c->setObjectName(name);
        c->setMinimumContentsLength(16);
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        return c;
    };
    employee_combo = combo(QStringLiteral("employee_id"));
    employment_combo = combo(QStringLiteral("employment_record_id"));
    employer_combo = combo(QStringLiteral("employer_id"));
    location_combo = combo(QStringLiteral("location_id"));
    // The date field exists just in the variant with a date. The other methods test the pointer
    // before using it, so new code must do the same.
    if (with_date) {
        shift_date_input = new DateInput(this);
        shift_date_input->setObjectName(QStringLiteral("shift_date"));
    }
    shift_count_input = make_number_field(QStringLiteral("Количество смен"), 1000.0, this, QStringLiteral("shift_count"));
    hours_input = make_number_field(QStringLiteral("Часы"), 1000.0, this, QStringLiteral("hours_worked"));
    pay_mode_combo = combo(QStringLiteral("pay_mode"));
    // The per-shift mode comes first because index 0 is the fallback for an unknown mode.
    // apply_employee_suggestions also treats this mode as one the user has not changed yet.
    pay_mode_combo->addItems({SettlementService::SHIFT_PAY_MODE_PER_SHIFT, SettlementService::SHIFT_PAY_MODE_PER_HOUR,
                              SettlementService::SHIFT_PAY_MODE_MANUAL});
    rate_input = make_number_field(QStringLiteral("Ставка"), 10000000.0, this, QStringLiteral("rate"));
    manual_amount_input =
        make_number_field(QStringLiteral("Сумма вручную"), 10000000.0, this, QStringLiteral("manual_amount"));
    total_amount_edit = new QLineEdit(this);
    // Read-only output of update_total. Its text is not read back, and get_data doesn't return it.
    total_amount_edit->setObjectName(QStringLiteral("calculated_amount"));
    total_amount_edit->setReadOnly(true);
    total_amount_edit->setStyleSheet(QStringLiteral("font-weight: 600;"));
    comment_edit = new QPlainTextEdit(this);
    comment_edit->setTabChangesFocus(true);
    comment_edit->setObjectName(QStringLiteral("comment"));
    comment_edit->setPlaceholderText(QStringLiteral("Комментарий"));
    hint_label = new QLabel(this);
    hint_label->setObjectName(QStringLiteral("hint"));
    hint_label->setWordWrap(true);
    hint_label->setStyleSheet(QStringLiteral("color: %1;").arg(COLOR_MUTED));

    grid = new QGridLayout(this);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // A field pair takes two of the four grid columns, the label in the given one and the field to
    // its right: column 2 puts the label in 2 and the field in 3.
    auto pair = [this](int row, int column, const QString &label, QWidget *field) {
        grid->addWidget(new QLabel(label, this), row, column);
        grid->addWidget(field, row, column + 1);
    };
    // The field spans columns 1 to 3, the full width beside its label. The top flag keeps the
    // label at the first line of a tall field.
    auto wide = [this](int row, const QString &label, QWidget *field, bool top = false) {
        auto *l = new QLabel(label, this);
        grid->addWidget(l, row, 0, top ? Qt::AlignTop : Qt::Alignment());
        grid->addWidget(field, row, 1, 1, 3);
    };
    pair(0, 0, QStringLiteral("Работник"), employee_combo);
    pair(0, 2, QStringLiteral("Трудоустройство"), employment_combo);
    pair(1, 0, QStringLiteral("Работодатель"), employer_combo);
    pair(1, 2, QStringLiteral("Точка"), location_combo);
    // The variant with a date needs one row more, so the rows are numbered separately. The row of
    // the comment gets the stretch and takes up spare height; its number has to change with the
    // layout.
    if (with_date) {
        pair(2, 0, QStringLiteral("Дата смены"), shift_date_input);
        pair(2, 2, QStringLiteral("Режим оплаты"), pay_mode_combo);
        pair(3, 0, QStringLiteral("Количество смен"), shift_count_input);
        pair(3, 2, QStringLiteral("Часы"), hours_input);
        pair(4, 0, QStringLiteral("Ставка"), rate_input);
        pair(4, 2, QStringLiteral("Сумма вручную"), manual_amount_input);
        wide(5, QStringLiteral("Итоговая сумма"), total_amount_edit);
        grid->addWidget(hint_label, 6, 0, 1, 4);
        wide(7, QStringLiteral("Комментарий"), comment_edit, true);
        grid->setRowStretch(7, 1);
    } else {
        pair(2, 0, QStringLiteral("Режим оплаты"), pay_mode_combo);
        pair(2, 2, QStringLiteral("Ставка"), rate_input);
        pair(3, 0, QStringLiteral("Количество смен"), shift_count_input);
        pair(3, 2, QStringLiteral("Часы"), hours_input);
        pair(4, 0, QStringLiteral("Сумма вручную"), manual_amount_input);
        pair(4, 2, QStringLiteral("Итоговая сумма"), total_amount_edit);
        grid->addWidget(hint_label, 5, 0, 1, 4);
        wide(6, QStringLiteral("Комментарий"), comment_edit, true);
        grid->setRowStretch(6, 1);
    }

    // The grid reads row by row; the fields were made in another order.
    if (with_date)
        set_tab_order({employee_combo, employment_combo, employer_combo, location_combo, shift_date_input,
                       pay_mode_combo, shift_count_input, hours_input, rate_input, manual_amount_input,
                       total_amount_edit, comment_edit});
    else
        set_tab_order({employee_combo, employment_combo, employer_combo, location_combo, pay_mode_combo, rate_input,
                       shift_count_input, hours_input, manual_amount_input, total_amount_edit, comment_edit});

    // Connected before the lists are filled, so the handlers of worker, employment and employer
    // have to check m_loading. The handlers for pay mode and numbers don't check it: they just set
    // the enabled state and the total and change no choice.
    connect(employee_combo, &QComboBox::currentIndexChanged, this, [this] { on_employee_changed(); });
    connect(employment_combo, &QComboBox::currentIndexChanged, this, [this] { on_employment_changed(); });
    connect(employer_combo, &QComboBox::currentIndexChanged, this, [this] { on_employer_changed(); });
    connect(pay_mode_combo, &QComboBox::currentIndexChanged, this, [this] { update_pay_mode_state(); });
    for (NumberInput *field : {shift_count_input, hours_input, rate_input, manual_amount_input})
        connect(field, &QLineEdit::textChanged, this, [this] { update_total(); });

    {
        // Employers are listed before the locations, since refill_locations reads the chosen
        // employer. The invalid worker id gives all employments until fill_from_record narrows
        // them.
        const LoadingScope loading(m_loading);
        refill_choice_list(employee_combo, NO_EMPLOYEE, choice_items_from_options(EmployeeRepository().get_options()),
                           RestoreChoice::ByData);
        refill_choice_list(employer_combo, NO_EMPLOYER, choice_items_from_options(EmployerRepository().get_options()),
                           RestoreChoice::ByData);
        widen_popup(employee_combo);
        widen_popup(employer_combo);
        refill_employments(QVariant(), QVariant());
        refill_locations(QVariant());
        fill_from_record();
    }
    // A stored shift keeps its own values, even empty ones. For a new one the suggestions run
    // after the loading scope has ended, because on_employment_changed, which they may call,
    // returns at once while m_loading is set.
    const bool is_new = !item_data_id(m_record.value(QStringLiteral("id")));
    if (is_new) {
        if (const auto employee = current_combo_id(employee_combo))
            apply_employee_suggestions(*employee);
    }
    // Called in any case, because a mode that was already at index 0 causes no index signal, and
    // then the fields would not get their enabled state.
    update_pay_mode_state();
}

// Runs while m_loading is set, so the stored employer and location are not replaced by those of
// the chosen employment. Each list is refilled before the value that depends on it is chosen.
void ShiftEntryForm::fill_from_record() {
    const QVariantMap &r = m_record;
    const QVariant employee = id_item_data(r.value(QStringLiteral("employee_id")));
    const QVariant employment = id_item_data(r.value(QStringLiteral("employment_record_id")));
    if (employee.isValid()) {
        choose_id_or_first(employee_combo, employee);
        // If the stored worker is no longer listed, the employments are not filtered, so the
        // stored employment can still be found among all of them.
        refill_employments(current_combo_id(employee_combo) ? employee : QVariant(), employment);
    } else {
        refill_employments(QVariant(), employment);
    }
    choose_id_or_first(employment_combo, employment);
    choose_id_or_first(employer_combo, r.value(QStringLiteral("employer_id")));
    // Comes after the employer is set, as the list holds the locations of that employer.
    refill_locations(r.value(QStringLiteral("location_id")));
    choose_id_or_first(location_combo, r.value(QStringLiteral("location_id")));
    if (shift_date_input)
        shift_date_input->set_date_value(r.value(QStringLiteral("shift_date")));

    const bool is_new = !item_data_id(r.value(QStringLiteral("id")));
    const QVariant count = read_nullable_money(r.value(QStringLiteral("shift_count")));
    // A missing count becomes 1 for a new shift and 0 for a stored one. So editing an old shift
    // doesn't give it a count it never had, while a count that is present, even 0, is shown as it
    // is.
    shift_count_input->set_value(count.isValid() ? count.toDouble() : (is_new ? 1.0 : 0.0));
    hours_input->set_value(read_money(r.value(QStringLiteral("hours_worked"))));
    rate_input->set_value(read_money(r.value(QStringLiteral("rate"))));
    manual_amount_input->set_value(read_money(r.value(QStringLiteral("manual_amount"))));
    const QString mode = r.value(QStringLiteral("pay_mode")).toString().trimmed();
    // A missing or unlisted mode gives a negative index and falls back to the first mode, per
    // shift.
    const int mode_index = find_choice_by_text(pay_mode_combo, mode);
    pay_mode_combo->setCurrentIndex(mode_index >= 0 ? mode_index : 0);
    comment_edit->setPlainText(r.value(QStringLiteral("comment")).toString());
}

// Without a worker all employments are returned, so the user can start from an employment and have
// the worker filled in. With a worker, employments that have no worker id don't match.
RecordList ShiftEntryForm::employments_of(const QVariant &employee_id) const {
    const std::optional<qint64> employee = item_data_id(employee_id);
    if (!employee)
        return m_employments;
    RecordList found;
    for (const QVariantMap &employment : m_employments)
        if (item_data_id(employment.value(QStringLiteral("employee_id"))) == employee)
            found.append(employment);
    return found;
}

// Joins worker, employer, position and hire date, leaving out blank parts so that no empty
// separators appear: without a position there are three parts and two bars. If all four are blank,
// the id tells the entries apart, as in "Трудоустройство #15".
QString ShiftEntryForm::employment_text(const QVariantMap &employment) {
    QStringList parts;
    for (const QString &part :
         {employment.value(QStringLiteral("employee_full_name")).toString().trimmed(),
          employment.value(QStringLiteral("employer_name")).toString().trimmed(),
          employment.value(QStringLiteral("position")).toString().trimmed(),
          format_date_for_ui(employment.value(QStringLiteral("hire_date")))})
        if (!part.isEmpty())
            parts.append(part);
    if (parts.isEmpty())
        return QStringLiteral("Трудоустройство #%1").arg(employment.value(QStringLiteral("id")).toString());
    return parts.join(QStringLiteral(" | "));
}

// Replaces the employments with those of the worker and then chooses keep, which is found just if
// it belongs to that worker. The signal is blocked, so a caller that wants the effects of a new
// employment must call on_employment_changed itself.
void ShiftEntryForm::refill_employments(const QVariant &employee_id, const QVariant &keep) {
    ChoiceItems items;
    for (const QVariantMap &employment : employments_of(employee_id))
        items.append({employment_text(employment), id_item_data(employment.value(QStringLiteral("id")))});
    const QSignalBlocker blocker(employment_combo);
    refill_choice_list(employment_combo, NO_EMPLOYMENT, items, RestoreChoice::ByData);
    choose_id_or_first(employment_combo, keep);
    widen_popup(employment_combo);
}

// Lists the locations of the chosen employer, or all of them when none is chosen. The employer
// must therefore be set before the call. The caller passes the location to keep, since the refill
// replaces the items.
void ShiftEntryForm::refill_locations(const QVariant &keep) {
    const std::optional<qint64> employer = current_combo_id(employer_combo);
    const OptionList options = employer ? LocationRepository().get_options(*employer) : LocationRepository().get_options();
    const QSignalBlocker blocker(location_combo);
    refill_choice_list(location_combo, NO_LOCATION, choice_items_from_options(options), RestoreChoice::ByData);
    choose_id_or_first(location_combo, keep);
    widen_popup(location_combo);
}

// Narrows the employments to the new worker and keeps the current one if it is still listed. An
// employment, kept or picked here, then decides employer and location; without one the worker's
// last shift is used, and without a worker the hint is cleared.
void ShiftEntryForm::on_employee_changed() {
    if (m_loading)
        return;
    const QVariant employee = employee_combo->currentData();
    refill_employments(employee, employment_combo->currentData());
    const RecordList own = employments_of(employee);
    // A sole employment is picked for the user; with two or more the choice stays open. The signal
    // is blocked because on_employment_changed is called directly below, and it would otherwise
    // run twice.
    if (current_combo_id(employee_combo) && !current_combo_id(employment_combo) && own.size() == 1) {
        const QSignalBlocker blocker(employment_combo);
        choose_id_or_first(employment_combo, own.first().value(QStringLiteral("id")));
    }
    if (current_combo_id(employment_combo)) {
        on_employment_changed();
        return;
    }
    if (const auto id = current_combo_id(employee_combo))
        apply_employee_suggestions(*id);
    else
        hint_label->clear();
}

// Copies the context of the chosen employment into worker, employer and location and says so in
// the hint. If the employment was cleared but a worker is chosen, the last-shift suggestions are
// tried instead.
void ShiftEntryForm::on_employment_changed() {
    if (m_loading)
        return;
    const std::optional<qint64> employment_id = current_combo_id(employment_combo);
    if (!employment_id) {
        if (const auto employee = current_combo_id(employee_combo))
            apply_employee_suggestions(*employee);
        return;
    }
    const auto found = m_employment_by_id.constFind(*employment_id);
    if (found == m_employment_by_id.constEnd())
        return;
    const QVariantMap employment = found.value();
    {
        // The changes below would set off on_employee_changed and on_employer_changed, which
        // refill the same lists and could come back here. With the flag set they return at once.
        const LoadingScope loading(m_loading);
        const QVariant employee = id_item_data(employment.value(QStringLiteral("employee_id")));
        // An employment picked from the full list brings its worker along. Picking employment 15
        // of worker 3 selects worker 3, narrows the list to that worker, and keeps 15 chosen
        // through the refill.
        if (!same_choice_data(employee_combo->currentData(), employee)) {
            choose_id_or_first(employee_combo, employee);
            refill_employments(employee_combo->currentData(), QVariant::fromValue<qint64>(*employment_id));
        }
        choose_id_or_first(employer_combo, employment.value(QStringLiteral("employer_id")));
        const QVariant location = id_item_data(employment.value(QStringLiteral("location_id")));
        // The employer has just been set, so the list now holds its locations. An employment
        // without a location keeps the current one, provided the new employer has it.
        refill_locations(location.isValid() ? location : location_combo->currentData());
        if (location.isValid())
            choose_id_or_first(location_combo, location);
    }
    QString hint = EMPLOYMENT_HINT;
    const QString position = employment.value(QStringLiteral("position")).toString().trimmed();
    if (!position.isEmpty())
        hint += QStringLiteral(" Должность: %1.").arg(position);
    hint_label->setText(hint);
}

// After a change by the user the location survives if it is in the new employer's list. The
// employment is not touched, so an employer other than the employment's can be chosen.
void ShiftEntryForm::on_employer_changed() {
    if (m_loading)
        return;
    refill_locations(location_combo->currentData());
}

// Fills gaps for a worker and leaves what is already chosen or typed. A sole employment takes
// precedence, and its context is applied through on_employment_changed; otherwise the last shift
// supplies employment, employer, location, pay mode and amounts. A worker with no earlier shift
// and no sole employment gets neither values nor a hint.
void ShiftEntryForm::apply_employee_suggestions(qint64 employee_id) {
    hint_label->clear();
    const std::optional<Record> last = m_service.get_last_shift_defaults(QVariant::fromValue<qint64>(employee_id));
    const RecordList own = employments_of(QVariant::fromValue<qint64>(employee_id));
    // The signal is blocked for the choice and the handler called once by hand, so the context and
    // hint of the employment are applied a single time.
    if (own.size() == 1 && !current_combo_id(employment_combo)) {
        {
            const QSignalBlocker blocker(employment_combo);
            choose_id_or_first(employment_combo, own.first().value(QStringLiteral("id")));
        }
        on_employment_changed();
        return;
    }
    if (!last)
        return;
    {
        // The flag keeps the handlers from reacting to each list in turn, which would refill the
        // lists and set the hint between the steps.
        const LoadingScope loading(m_loading);
        if (!current_combo_id(employment_combo))
            choose_id_or_first(employment_combo, last->value(QStringLiteral("employment_record_id")));
        if (!current_combo_id(employer_combo))
            choose_id_or_first(employer_combo, last->value(QStringLiteral("employer_id")));
        // The employer may have been set just above, so the locations are reloaded before one is
        // chosen. A location chosen earlier is preferred to that of the last shift.
        const QVariant current_location = location_combo->currentData();
        refill_locations(current_location.isValid() ? current_location : last->value(QStringLiteral("location_id")));
        if (!current_combo_id(location_combo))
            choose_id_or_first(location_combo, last->value(QStringLiteral("location_id")));
        const QString last_mode = last->value(QStringLiteral("pay_mode")).toString().trimmed();
        // Per shift is the starting mode and counts as not chosen yet, so just this mode gives way
        // to that of the last shift. A mode missing from the list is ignored.
        if (pay_mode_combo->currentText().trimmed() == SettlementService::SHIFT_PAY_MODE_PER_SHIFT && !last_mode.isEmpty()) {
            const int index = find_choice_by_text(pay_mode_combo, last_mode);
            if (index >= 0)
                pay_mode_combo->setCurrentIndex(index);
        }
        const std::pair<NumberInput *, QString> amounts[] = {{rate_input, QStringLiteral("rate")},
                                                             {shift_count_input, QStringLiteral("shift_count")},
                                                             {hours_input, QStringLiteral("hours_worked")},
                                                             {manual_amount_input, QStringLiteral("manual_amount")}};
        // A text that is no number is the user's and stays.
        for (const auto &[field, key] : amounts) {
            // A suggestion replaces a zero and nothing greater. With a last rate of 1500, a rate
            // of 0 becomes 1500 and a typed 1800 stays. The count of a new shift normally starts
            // at 1, so it isn't replaced by the last count.
            const double value = read_money(last->value(key));
            const std::optional<double> current = field->reading();
            if (current && *current <= 0.0 && value > 0.0)
                field->set_value(value);
        }
    }
    // The employment may have come from the last shift. Its own employer and location are then
    // applied over those taken from that shift, and the hint names the employment as the source.
    // This has to wait until the loading scope is closed.
    if (current_combo_id(employment_combo))
        on_employment_changed();
    else
        hint_label->setText(SUGGESTION_HINT);
    update_pay_mode_state();
}

// Enables the fields the mode needs: count and rate per shift, hours and rate per hour, the manual
// amount in manual mode. Disabled fields keep their numbers, so switching the mode back brings
// them into use again. The total follows, since it depends on the mode.
void ShiftEntryForm::update_pay_mode_state() {
    const QString mode = pay_mode_combo->currentText().trimmed().toLower();
    const bool per_shift = mode == SettlementService::SHIFT_PAY_MODE_PER_SHIFT;
    const bool per_hour = mode == SettlementService::SHIFT_PAY_MODE_PER_HOUR;
    shift_count_input->setEnabled(per_shift);
    hours_input->setEnabled(per_hour);
    rate_input->setEnabled(per_shift || per_hour);
    manual_amount_input->setEnabled(mode == SettlementService::SHIFT_PAY_MODE_MANUAL);
    update_total();
}

// Shows the amount for the current fields as calculated by the settlement service, so the form has
// no formula of its own. All four numbers must be readable, including those in fields the mode has
// disabled.
void ShiftEntryForm::update_total() {
    const std::optional<double> count = shift_count_input->reading();
    const std::optional<double> hours = hours_input->reading();
    const std::optional<double> rate = rate_input->reading();
    const std::optional<double> manual = manual_amount_input->reading();
    // While a field holds no number of its range there is no total to show.
    if (!count || !hours || !rate || !manual) {
        total_amount_edit->clear();
        return;
    }
    // The keys are those of the shift record, and pay_mode goes along with all four numbers.
    const QVariantMap shift{{QStringLiteral("shift_count"), *count},
                            {QStringLiteral("hours_worked"), *hours},
                            {QStringLiteral("pay_mode"), pay_mode_combo->currentText()},
                            {QStringLiteral("rate"), *rate},
                            {QStringLiteral("manual_amount"), *manual}};
    total_amount_edit->setText(format_money(m_service.calculate_shift_amount(shift)));
}

// Throws at the first problem and changes nothing. Employment and location are optional and are
// not checked; the date is checked when it is asked for and the form has the field.
void ShiftEntryForm::validate(bool date_required) const {
    if (!current_combo_id(employee_combo))
        throw InvalidArgumentError(QStringLiteral("Выберите работника."));
    if (!current_combo_id(employer_combo))
        throw InvalidArgumentError(QStringLiteral("Выберите работодателя."));
    if (date_required && shift_date_input)
        shift_date_input->validate_and_get_storage_value(QStringLiteral("Дата смены"), true);
    // All four fields are read before the mode is considered, because get_data makes the same
    // calls whatever the mode.
    const double count = shift_count_input->checked_value();
    const double hours = hours_input->checked_value();
    const double rate = rate_input->checked_value();
    const double manual = manual_amount_input->checked_value();
    const QString mode = pay_mode_combo->currentText().trimmed().toLower();
    // Just the fields used by the mode must be above zero. Per shift, a count of 2 with a rate of
    // 0 is refused, while hours of 0 don't matter.
    if (mode == SettlementService::SHIFT_PAY_MODE_PER_SHIFT && (count <= 0 || rate <= 0))
        throw InvalidArgumentError(QStringLiteral("Для оплаты за смену заполните количество смен и ставку."));
    if (mode == SettlementService::SHIFT_PAY_MODE_PER_HOUR && (hours <= 0 || rate <= 0))
        throw InvalidArgumentError(QStringLiteral("Для оплаты за час заполните часы и ставку."));
    if (mode == SettlementService::SHIFT_PAY_MODE_MANUAL && manual <= 0)
        throw InvalidArgumentError(QStringLiteral("Для ручного расчета укажите сумму вручную."));
}

// Builds the record from the widgets, using the keys that fill_from_record reads. Numbers of
// fields the mode has disabled are returned as well, so they are there when the shift is opened
// again.
QVariantMap ShiftEntryForm::get_data(bool date_required) const {
    // A list without a chosen id gives an invalid QVariant, so no choice is returned as an empty
    // value and not as id 0.
    auto id_of = [](const QComboBox *combo) {
        const auto id = current_combo_id(combo);
        return id ? QVariant::fromValue<qint64>(*id) : QVariant();
    };
    QVariantMap data{{QStringLiteral("employee_id"), id_of(employee_combo)},
                     {QStringLiteral("employment_record_id"), id_of(employment_combo)},
                     {QStringLiteral("employer_id"), id_of(employer_combo)},
                     {QStringLiteral("location_id"), id_of(location_combo)},
                     {QStringLiteral("shift_count"), nonzero(shift_count_input->checked_value())},
                     {QStringLiteral("hours_worked"), nonzero(hours_input->checked_value())},
                     {QStringLiteral("rate"), nonzero(rate_input->checked_value())},
                     {QStringLiteral("manual_amount"), nonzero(manual_amount_input->checked_value())},
                     {QStringLiteral("pay_mode"), pay_mode_combo->currentText().trimmed()},
                     {QStringLiteral("comment"), comment_edit->toPlainText().trimmed()}};
    // Without a date the key is left out altogether instead of being set to null. The batch dialog
    // relies on this form of the record and passes its dates separately.
    if (date_required && shift_date_input)
        data.insert(QStringLiteral("shift_date"),
                    shift_date_input->validate_and_get_storage_value(QStringLiteral("Дата смены"), true));
    return data;
}
