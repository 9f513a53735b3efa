/*
 * Collects one shift description and a repeat rule, and turns the rule into a list of dates. The
 * shared ShiftEntryForm supplies the shift without a date, while the period and the weekday boxes
 * supply the dates. batch_dates does the calculation for the preview, the check on acceptance and
 * the final payload, so the three follow the same rule. It throws on unusable input, which the
 * preview turns into a hint and acceptance into a warning.
 */
#include "ui/dialogs/shift_batch_dialog.h"

#include "errors.h"
#include "services/date_utils.h"
#include "ui/dialogs/shift_entry_form.h"
#include "ui/tabs/payroll_list_helpers.h"
#include "ui/widgets/date_input.h"
#include "ui/widgets/form_scroll_area.h"
#include "ui/window_size.h"

#include <QCheckBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The position is tied to QDate::dayOfWeek, which counts Monday as 1: index 0 is Monday and index
// 6 Sunday. The check boxes are created in this order and later read by that index.
const QStringList ShiftBatchDialog::WEEKDAY_LABELS = {QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"),
                                                      QStringLiteral("Чт"), QStringLiteral("Пт"), QStringLiteral("Сб"),
                                                      QStringLiteral("Вс")};

ShiftBatchDialog::ShiftBatchDialog(QWidget *parent, const QVariantMap &record) : PayrollDialog(parent) {
    setWindowTitle(QStringLiteral("Добавить несколько смен"));
    auto *layout = new QVBoxLayout(this);
    auto *fields = new QVBoxLayout;
    // False leaves out the form's own date field, because the dates come from the period below.
    // The calls of validate and get_data pass false as well.
    form = new ShiftEntryForm(record, false, this);
    fields->addWidget(form, 1);

    auto *repeat = new QGroupBox(QStringLiteral("Повторение"), this);
    auto *grid = new QGridLayout(repeat);
    period_from_input = new DateInput(repeat);
    period_from_input->setObjectName(QStringLiteral("period_from"));
    period_to_input = new DateInput(repeat);
    period_to_input->setObjectName(QStringLiteral("period_to"));
    grid->addWidget(new QLabel(QStringLiteral("Период с"), repeat), 0, 0);
    grid->addWidget(period_from_input, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("по"), repeat), 0, 2);
    grid->addWidget(period_to_input, 0, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Дни недели"), repeat), 1, 0);
    auto *days = new QHBoxLayout;
    for (const QString &label : WEEKDAY_LABELS) {
        auto *check = new QCheckBox(label, repeat);
        weekday_checks.append(check);
        days->addWidget(check);
    }
    days->addStretch(1);
    grid->addLayout(days, 1, 1, 1, 3);
    preview_label = new QLabel(repeat);
    preview_label->setObjectName(QStringLiteral("preview"));
    preview_label->setWordWrap(true);
    preview_label->setStyleSheet(QStringLiteral("color: %1;").arg(payroll_ui::COLOR_MUTED));
    grid->addWidget(preview_label, 2, 0, 1, 4);
    fields->addWidget(repeat);
    // The fields and the repeat group scroll together, while the buttons are added to the outer
    // layout and stay below the scroll area.
    layout->addWidget(new FormScrollArea(fields, this), 1);

    buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Создать смены"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ShiftBatchDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ShiftBatchDialog::reject);
    layout->addWidget(buttons);
    resize_to_layout_within_screen(this, QSize(780, 620));

    // Starts with a period of the one given day and its weekday ticked, so the batch holds exactly
    // that date. For a Wednesday dayOfWeek is 3, and index 2, "Ср", is ticked.
    const std::optional<QDate> date = parse_date_value(record.value(QStringLiteral("shift_date")));
    if (date) {
        period_from_input->set_date_value(*date);
        period_to_input->set_date_value(*date);
        weekday_checks.at(date->dayOfWeek() - 1)->setChecked(true);
    } else {
        // Without a usable date the working days are ticked, indexes 0 to 4, Monday to Friday.
        for (int day = 0; day < 5; ++day)
            weekday_checks.at(day)->setChecked(true);
    }
    // Connected after the starting values are set, so the preview is worked out once at the end
    // and not for each of them.
    connect(period_from_input, &QLineEdit::textChanged, this, &ShiftBatchDialog::update_preview);
    connect(period_to_input, &QLineEdit::textChanged, this, &ShiftBatchDialog::update_preview);
    for (QCheckBox *check : std::as_const(weekday_checks))
        connect(check, &QCheckBox::toggled, this, &ShiftBatchDialog::update_preview);
    update_preview();
}

// Returns the ticked weekdays of the period in ascending order. Missing or reversed limits and an
// empty set of weekdays throw. An empty list is a valid result: a period from Monday to Tuesday
// with just Sunday ticked has no match.
QStringList ShiftBatchDialog::batch_dates() const {
    const QString from = period_from_input->validate_and_get_storage_value(QStringLiteral("Период с"), true);
    const QString to = period_to_input->validate_and_get_storage_value(QStringLiteral("Период по"), true);
    const std::optional<QDate> start = parse_date_value(from);
    const std::optional<QDate> end = parse_date_value(to);
    if (!start || !end)
        throw InvalidArgumentError(QStringLiteral("Укажите корректный диапазон дат."));
    // Equal limits are allowed and make a period of one day.
    if (*start > *end)
        throw InvalidArgumentError(QStringLiteral("Дата начала периода не может быть позже даты окончания."));
    QList<bool> ticked;
    bool any = false;
    for (const QCheckBox *check : weekday_checks) {
        ticked.append(check->isChecked());
        any = any || check->isChecked();
    }
    if (!any)
        throw InvalidArgumentError(QStringLiteral("Выберите хотя бы один день недели для повторения смен."));
    QStringList dates;
    // Both ends are included. For ten days from a Monday to the Wednesday of the next week, with
    // Monday and Wednesday ticked, the result has four dates.
    for (QDate day = *start; day <= *end; day = day.addDays(1))
        if (ticked.at(day.dayOfWeek() - 1))
            dates.append(day.toString(QStringLiteral("yyyy-MM-dd")));
    return dates;
}

// Runs at every edit, when half-typed dates are normal, so errors of the input become a hint in
// the label and not a message box.
void ShiftBatchDialog::update_preview() {
    QStringList dates;
    try {
        dates = batch_dates();
    } catch (const UserError &) {
        preview_label->setText(
            QStringLiteral("Выберите период и дни недели. Смена будет создана только по отмеченным датам."));
        return;
    }
    if (dates.isEmpty()) {
        preview_label->setText(QStringLiteral("По выбранным параметрам пока нет дат для создания смен."));
        return;
    }
    // The first arg call fills %1, the second fills %2 and %3. The period shown runs from the
    // first to the last matching date, not between the typed limits: a week from Monday to Sunday
    // with just Wednesday ticked shows that Wednesday twice and a count of 1.
    preview_label->setText(QStringLiteral("Будет создано смен: %1. Период: %2 - %3.")
                               .arg(dates.size())
                               .arg(format_date_for_ui(dates.first()), format_date_for_ui(dates.last())));
}

// The shift fields are checked first, so their message comes before one about the period.
// batch_dates lets an empty result pass, and here it becomes an error, since there would be
// nothing to create.
void ShiftBatchDialog::validate_input() {
    form->validate(false);
    if (batch_dates().isEmpty())
        throw InvalidArgumentError(QStringLiteral("По выбранным параметрам не найдено ни одной даты для создания смен."));
}

// Reads the widgets again and keeps nothing from the check, so an edit made in between would be
// included.
std::pair<QVariantMap, QStringList> ShiftBatchDialog::get_batch_payload() const {
    return {form->get_data(false), batch_dates()};
}
