/*
 * Builds and runs the employment card: a scrollable form filled from an optional record, checked
 * on Save and read back as a map of storage values. Construction goes in a fixed order: widgets,
 * choice lists, record values, then the change signals. The location list follows the chosen
 * employer, and the termination date row follows the status text. Record keys double as object
 * names and as keys of the date inputs, which lets one table of dates drive filling, checking and
 * reading. Save reports the first problem and keeps the card open, while get_data() reads the
 * widgets afresh and throws on a bad date or salary.
 */
#include "ui/dialogs/employment_dialog.h"

#include "errors.h"
#include "platform/variant_kinds.h"
#include "repositories/base_repository.h"
#include "services/money_utils.h"
#include "ui/item_data_id.h"
#include "ui/message_box.h"
#include "ui/ui_guard.h"
#include "ui/widgets/choice_list.h"
#include "ui/widgets/date_input.h"
#include "ui/widgets/form_scroll_area.h"
#include "ui/window_size.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>

namespace {

const QString CHECK_TITLE = QStringLiteral("Проверка данных");
// Used both as a list item and as the text update_termination_row() compares with, so the two must
// stay the same string.
const QString STATUS_TERMINATED = QStringLiteral("прекращено");
// Both salary messages are shared: accept() shows them in a box, get_data() throws them.
const QString SALARY_NOT_A_NUMBER = QStringLiteral("Поле «Оклад / ставка» должно быть числом.");
const QString SALARY_NEGATIVE = QStringLiteral("Поле «Оклад / ставка» не может быть отрицательным.");

// The key names the record field, the widget and the entry in date_inputs alike; renaming it in
// one place only would make the lookup return a null input.
struct DateField {
    const char *key;
    const char *label;
};

// In the order Save checks them; the labels are those the date errors name.
const DateField DATE_FIELDS[] = {
    {"hire_date", "Дата приема"},
    {"termination_date", "Дата увольнения"},
    {"contract_date", "Дата договора"},
    {"hire_notification_sent_date", "Дата отправки уведомления о приеме"},
    {"termination_notification_sent_date", "Дата отправки уведомления о прекращении"},
};

// For ASCII keys only. The Cyrillic labels in DATE_FIELDS have to go through QString::fromUtf8
// instead, or they would come out garbled.
QString key_of(const char *key) { return QString::fromLatin1(key); }

// A stored value that is neither missing nor NULL.
bool has_value(const QVariantMap &record, const QString &key) {
    // A missing key gives an invalid QVariant, while a database NULL may arrive as a valid but
    // null one, hence both tests.
    const QVariant value = record.value(key);
    return value.isValid() && !value.isNull();
}

// Reads numbers and numeric text alike: 1 and "1" are set, while 0, NULL, a missing value and text
// that is no number are not.
bool flag_set(const QVariant &value) { return value.toDouble() != 0.0; }

// The shortest round-trip digits: plain notation for magnitudes from 1e-4 up to 1e16,
// scientific beyond, and a whole amount in plain notation with ".0".
QString shortest_text(double value) {
    // to_chars writes no terminating zero, so the length is taken from result.ptr. Plain notation
    // is limited to 1e-4 up to 1e16, which keeps the text far below 64 characters.
    char buffer[64];
    const double magnitude = std::fabs(value);
    const bool plain = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16);
    const auto result = plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                              : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // 12500 is written as "12500" and becomes "12500.0", while 0.5 already has its point.
    // Scientific text such as "1e+16" is left alone, since a suffix after the exponent would spoil
    // the number.
    if (plain && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

EmploymentDialog::SalaryReading EmploymentDialog::read_salary(const QString &text) {
    // Blank text is a valid "no salary", which get_data() stores as NULL. It is settled before
    // parsing so that it isn't mistaken for bad input.
    if (text.trimmed().isEmpty())
        return {true, std::nullopt};
    // The payroll's reading of a typed amount; "1e400" has the shape of a number but no
    // value a salary can hold, and is refused like any other text.
    const std::optional<double> value = parse_money_text(text);
    // An empty reading has valid set to false, which is how callers tell bad text from no text.
    if (!value)
        return {};
    return {true, *value};
}

QString EmploymentDialog::salary_text(const QVariant &stored) {
    if (!stored.isValid() || stored.isNull())
        return QString();
    // Numbers skip the text parser and are formatted directly: an integer 12500 shows as
    // "12500.0".
    if (holds_integer(stored) || holds_real(stored))
        return shortest_text(stored.toDouble());
    // Stored text goes through the same reading as typed text, so "12500,50" shows as "12500.5"
    // and blank text as an empty field. Text that can't be read is shown unchanged, which lets the
    // user see it and makes Save refuse it until it is corrected.
    const QString text = stored.toString();
    const SalaryReading reading = read_salary(text);
    if (!reading.valid)
        return text;
    return reading.value ? shortest_text(*reading.value) : QString();
}

// The order matters. fill() selects entries by id, so the lists must be loaded first, and the
// widgets must exist before that. The signals are connected last, so filling runs neither handler;
// that is why the termination row is updated by hand here. It is done before the resize, so the
// size follows the rows really shown.
EmploymentDialog::EmploymentDialog(QWidget *parent, const std::optional<QVariantMap> &record) : StoringDialog(parent) {
    setWindowTitle(QStringLiteral("Трудоустройство"));
    build();
    load_employees();
    load_employers();
    fill(record.value_or(QVariantMap()));
    update_termination_row();
    resize_to_layout_within_screen(this, QSize(620, 620));
    connect(employer_combo, &QComboBox::currentIndexChanged, this, [this] {
        // Changing the employer queries the database again. The query runs under guard() because
        // it is called from a Qt slot, and an exception must not escape into the event loop.
        guard(this, QStringLiteral("Трудоустройство"), QStringLiteral("Не удалось загрузить список точек."),
              [this] { rebuild_locations(); });
    });
    connect(status_combo, &QComboBox::currentTextChanged, this, [this] { update_termination_row(); });
}

// Creates the widgets row by row, in the order the user sees them, with the defaults of a new
// record. No data is loaded here; fill() later overrides the defaults a record has values for.
void EmploymentDialog::build() {
    auto *layout = new QVBoxLayout(this);
    m_form = new QFormLayout;
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    // Returns the label as well as registering the input, because the termination row's label has
    // to be kept for termination_row_shown().
    const auto add_date = [this](const char *key, const QString &label) {
        auto *input = new DateInput(this);
        input->setObjectName(key_of(key));
        date_inputs.insert(key_of(key), input);
        auto *label_widget = new QLabel(label, this);
        m_form->addRow(label_widget, input);
        return label_widget;
    };
    const auto add_text = [this](const char *key, const QString &label) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(key_of(key));
        m_form->addRow(label, edit);
        return edit;
    };
    const auto add_combo = [this](const char *key, const QString &label) {
        auto *combo = new QComboBox(this);
        combo->setObjectName(key_of(key));
        m_form->addRow(label, combo);
        return combo;
    };

    employee_combo = add_combo("employee_id", QStringLiteral("Работник"));
    employer_combo = add_combo("employer_id", QStringLiteral("Работодатель"));
    location_combo = add_combo("location_id", QStringLiteral("Точка"));
    // A long name is cut short in the list rather than widening the card past the screen.
    for (QComboBox *combo : {employee_combo, employer_combo, location_combo}) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(24);
    }
    position_edit = add_text("position", QStringLiteral("Должность"));
    contract_type_combo = add_combo("contract_type", QStringLiteral("Вид договора"));
    contract_type_combo->addItems({QString(), QStringLiteral("трудовой"), QStringLiteral("ГПХ")});
    // Index 1 is "трудовой", the default of a new record. The empty item at index 0 can still be
    // picked, and accept() then refuses the card.
    contract_type_combo->setCurrentIndex(1);
    add_date("hire_date", QStringLiteral("Дата приема"));
    termination_date_label = add_date("termination_date", QStringLiteral("Дата увольнения"));
    salary_edit = add_text("salary", QStringLiteral("Оклад / ставка"));
    schedule_edit = add_text("schedule", QStringLiteral("График"));
    contract_number_edit = add_text("contract_number", QStringLiteral("Номер договора"));
    add_date("contract_date", QStringLiteral("Дата договора"));
    status_combo = add_combo("status", QStringLiteral("Статус"));
    status_combo->addItems({QString(), QStringLiteral("активно"), STATUS_TERMINATED});
    // A new record starts as "активно", so its termination date row begins hidden.
    status_combo->setCurrentIndex(1);

    need_hire_notification_check = new QCheckBox(QStringLiteral("Нужно отправить уведомление о приеме"), this);
    need_hire_notification_check->setObjectName(QStringLiteral("need_hire_notification"));
    // Matches fill(), which also ticks this box when the record has no value for it.
    need_hire_notification_check->setChecked(true);
    m_form->addRow(need_hire_notification_check);
    need_termination_notification_check =
        new QCheckBox(QStringLiteral("Нужно отправить уведомление о прекращении"), this);
    need_termination_notification_check->setObjectName(QStringLiteral("need_termination_notification"));
    m_form->addRow(need_termination_notification_check);
    add_date("hire_notification_sent_date", QStringLiteral("Дата отправки уведомления о приеме"));
    add_date("termination_notification_sent_date", QStringLiteral("Дата отправки уведомления о прекращении"));

    comment_edit = new QPlainTextEdit(this);
    comment_edit->setTabChangesFocus(true);
    comment_edit->setObjectName(QStringLiteral("comment"));
    m_form->addRow(QStringLiteral("Комментарий"), comment_edit);
    layout->addWidget(new FormScrollArea(m_form, this), 1);

    button_box = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    // Save goes to the overridden accept(), which closes nothing until the checks pass.
    connect(button_box, &QDialogButtonBox::accepted, this, &EmploymentDialog::accept);
    connect(button_box, &QDialogButtonBox::rejected, this, &EmploymentDialog::reject);
    layout->addWidget(button_box);
}

void EmploymentDialog::load_employees() {
    ChoiceItems items;
    for (const OptionRecord &option : m_employees.get_options()) {
        // An employee whose name is missing or only spaces is still selectable: id 7 is listed as
        // "Работник #7".
        QString name = option.display_name.isValid() ? option.display_name.toString().trimmed() : QString();
        if (name.isEmpty())
            name = QStringLiteral("Работник #%1").arg(option.id);
        // Ids are stored as qint64, the same type fill() uses when it looks an entry up.
        items.append({name, QVariant::fromValue<qint64>(option.id)});
    }
    refill_choice_list(employee_combo, QStringLiteral("Выберите работника"), items, RestoreChoice::ByData);
}

void EmploymentDialog::load_employers() {
    refill_choice_list(employer_combo, QStringLiteral("Выберите работодателя"),
                       choice_items_from_options(m_employers.get_options()), RestoreChoice::ByData);
    // The location list depends on the chosen employer, so it is built after the employers are in
    // place.
    rebuild_locations();
}

// Runs during loading, again from fill() once the record's employer is set, and after each later
// change of employer.
void EmploymentDialog::rebuild_locations() {
    // Every location while no employer is chosen, else those whose default employer it is.
    const std::optional<qint64> employer_id = current_combo_id(employer_combo);
    refill_choice_list(location_combo, QStringLiteral("Не выбрана"),
                       choice_items_from_options(m_locations.get_options(employer_id)), RestoreChoice::ByData);
}

// Expects loaded lists. An empty map means a new record: ids stay unselected, texts are empty, and
// the contract type, status and hire notification keep their defaults.
void EmploymentDialog::fill(const QVariantMap &record) {
    if (const std::optional<qint64> id = record_id(record, QStringLiteral("employee_id")))
        choose_by_data(employee_combo, QVariant::fromValue<qint64>(*id));
    {
        // Signals are held back while the employer is set; the location list is rebuilt explicitly
        // further down instead.
        const QSignalBlocker blocker(employer_combo);
        if (const std::optional<qint64> id = record_id(record, QStringLiteral("employer_id")))
            choose_by_data(employer_combo, QVariant::fromValue<qint64>(*id));
    }

    position_edit->setText(record_text(record, QStringLiteral("position")));
    schedule_edit->setText(record_text(record, QStringLiteral("schedule")));
    contract_number_edit->setText(record_text(record, QStringLiteral("contract_number")));
    comment_edit->setPlainText(record_text(record, QStringLiteral("comment")));
    for (QLineEdit *edit : {position_edit, schedule_edit, contract_number_edit})
        edit->setCursorPosition(0);  // a long text shows its beginning
    for (const DateField &date : DATE_FIELDS)
        date_inputs.value(key_of(date.key))->set_date_value(record.value(key_of(date.key)));
    // Goes through salary_text() so that a whole amount shows its ".0" and unreadable stored text
    // is not lost.
    salary_edit->setText(salary_text(record.value(QStringLiteral("salary"))));

    // A stored text that is none of the items keeps the value of a new record.
    for (const auto &[combo, key] : {std::pair{contract_type_combo, QStringLiteral("contract_type")},
                                     std::pair{status_combo, QStringLiteral("status")}}) {
        // A missing or NULL value leaves the default that build() selected.
        if (has_value(record, key)) {
            const QSignalBlocker blocker(combo);
            choose_by_text(combo, record.value(key).toString());
        }
    }

    const QString hire_flag = QStringLiteral("need_hire_notification");
    // The two flags differ when nothing is stored: the hire notification is then needed, the
    // termination one is not. A stored 0 unticks both.
    need_hire_notification_check->setChecked(!has_value(record, hire_flag) || flag_set(record.value(hire_flag)));
    need_termination_notification_check->setChecked(
        flag_set(record.value(QStringLiteral("need_termination_notification"))));

    // Has to come after the employer is chosen and before the location is: the rebuild replaces
    // the list the location is picked from.
    rebuild_locations();
    if (const std::optional<qint64> id = record_id(record, QStringLiteral("location_id"))) {
        const QSignalBlocker blocker(location_combo);
        choose_by_data(location_combo, QVariant::fromValue<qint64>(*id));
    }
}

// Hides the label together with the field but leaves the date itself in place, so it comes back
// when the status returns to "прекращено".
void EmploymentDialog::update_termination_row() {
    m_form->setRowVisible(date_inputs.value(QStringLiteral("termination_date")),
                          status_combo->currentText() == STATUS_TERMINATED);
}

// Uses isHidden() rather than isVisible(), since the latter is false for every child of a dialog
// that isn't on screen yet.
bool EmploymentDialog::termination_row_shown() const {
    return !date_inputs.value(QStringLiteral("termination_date"))->isHidden() && !termination_date_label->isHidden();
}

// Checks one field after another and stops at the first problem, so the user sees one message at a
// time. Each refusal returns before QDialog::accept(), which leaves the card open with everything
// typed.
void EmploymentDialog::accept() {
    const auto refuse = [this](const QString &text) { MessageBox::warning(this, CHECK_TITLE, text); };
    if (!current_combo_id(employee_combo))
        return refuse(QStringLiteral("Выберите работника."));
    if (!current_combo_id(employer_combo))
        return refuse(QStringLiteral("Выберите работодателя."));
    // An empty hire date gets its own message here, ahead of the loop that checks whether the
    // dates are valid.
    if (date_inputs.value(QStringLiteral("hire_date"))->is_empty())
        return refuse(QStringLiteral("Укажите дату приема."));
    if (contract_type_combo->currentText().isEmpty())
        return refuse(QStringLiteral("Укажите вид договора."));
    if (status_combo->currentText().isEmpty())
        return refuse(QStringLiteral("Укажите статус."));
    const SalaryReading salary = read_salary(salary_edit->text());
    if (!salary.valid)
        return refuse(SALARY_NOT_A_NUMBER);
    // An empty salary and a zero both pass; only a number below zero is refused.
    if (salary.value && *salary.value < 0)
        return refuse(SALARY_NEGATIVE);
    // The termination date counts also while its row is hidden.
    for (const DateField &date : DATE_FIELDS) {
        try {
            // Only the exception matters here. The returned value is dropped, and get_data()
            // converts the date again.
            date_inputs.value(key_of(date.key))->validate_and_get_storage_value(QString::fromUtf8(date.label));
        } catch (const DateValidationError &e) {
            return refuse(e.message());
        }
    }
    QDialog::accept();
}

// Reads the current state of the widgets, so it can be called more than once. It repeats the date
// and salary checks by throwing, but not the checks of employee, employer, contract type and
// status: without accept() those may come back null or empty.
QVariantMap EmploymentDialog::get_data() const {
    QVariantMap data;
    // An entry without an id, such as the "Не выбрана" placeholder, becomes a null QVariant rather
    // than 0, which would look like a real id.
    const auto id_or_null = [](const std::optional<qint64> &id) {
        return id ? QVariant::fromValue<qint64>(*id) : QVariant();
    };
    data.insert(QStringLiteral("employee_id"), id_or_null(current_combo_id(employee_combo)));
    data.insert(QStringLiteral("employer_id"), id_or_null(current_combo_id(employer_combo)));
    data.insert(QStringLiteral("location_id"), id_or_null(current_combo_id(location_combo)));
    data.insert(QStringLiteral("position"), position_edit->text().trimmed());
    data.insert(QStringLiteral("contract_type"), contract_type_combo->currentText());
    for (const DateField &date : DATE_FIELDS) {
        // Only the hire date is required; the other four may be empty.
        const bool required = key_of(date.key) == QLatin1String("hire_date");
        data.insert(key_of(date.key), date_inputs.value(key_of(date.key))
                                          ->validate_and_get_storage_value(QString::fromUtf8(date.label), required));
    }
    const SalaryReading salary = read_salary(salary_edit->text());
    if (!salary.valid)
        throw InvalidArgumentError(SALARY_NOT_A_NUMBER);
    if (salary.value && *salary.value < 0)
        throw InvalidArgumentError(SALARY_NEGATIVE);
    // An empty field is stored as null and a typed "0" as 0.0, so "no salary" and "zero salary"
    // stay distinct.
    data.insert(QStringLiteral("salary"), salary.value ? QVariant(*salary.value) : QVariant());
    data.insert(QStringLiteral("schedule"), schedule_edit->text().trimmed());
    data.insert(QStringLiteral("contract_number"), contract_number_edit->text().trimmed());
    data.insert(QStringLiteral("status"), status_combo->currentText());
    // Stored as the integers 1 and 0, which flag_set() reads back when the card is opened again.
    data.insert(QStringLiteral("need_hire_notification"), need_hire_notification_check->isChecked() ? 1 : 0);
    data.insert(QStringLiteral("need_termination_notification"),
                need_termination_notification_check->isChecked() ? 1 : 0);
    data.insert(QStringLiteral("comment"), comment_edit->toPlainText().trimmed());
    return data;
}
