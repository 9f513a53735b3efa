/*
 * Collects the employer, period, title and comment of a new payout register. Until the user types
 * a title, update_title() rebuilds it from the employer and the two dates whenever one of them
 * changes. Dates are read in two ways: validate_input() uses the strict call and lets its error
 * out, while the title and get_data() turn an unreadable date into an empty string. Run
 * validate_input() before relying on get_data(), which does not report bad input itself.
 */
#include "ui/dialogs/payout_register_dialog.h"

#include "errors.h"
#include "repositories/employer_repository.h"
#include "services/date_utils.h"
#include "services/payout_service.h"
#include "ui/item_data_id.h"
#include "ui/widgets/choice_list.h"
#include "ui/widgets/date_input.h"
#include "ui/window_size.h"

#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
// A date is incomplete while it is being typed, and the validating call then throws. Here that
// counts as no date yet, so the title can be rebuilt on each keystroke without an error. The field
// name passed on is not seen by the user, since the error is dropped.
QString storage_date_or_empty(const DateInput *field) {
    try {
        return field->validate_and_get_storage_value(QStringLiteral("Дата"), false);
    } catch (...) {
        return {};
    }
}
}  // namespace

PayoutRegisterDialog::PayoutRegisterDialog(QWidget *parent, const QVariantMap &initial) : PayrollDialog(parent) {
    setWindowTitle(QStringLiteral("Создать ведомость выплат"));
    resize_within_screen(this, QSize(560, 320));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    employer_combo = new QComboBox(this);
    employer_combo->setObjectName(QStringLiteral("employer_id"));
    // The width hint follows 20 characters, not the longest employer name, so a long name does not
    // widen the dialog.
    employer_combo->setMinimumContentsLength(20);
    employer_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    period_start_input = new DateInput(this);
    period_start_input->setObjectName(QStringLiteral("period_start"));
    period_end_input = new DateInput(this);
    period_end_input->setObjectName(QStringLiteral("period_end"));
    title_edit = new QLineEdit(this);
    title_edit->setObjectName(QStringLiteral("register_title"));
    comment_edit = new QPlainTextEdit(this);
    comment_edit->setTabChangesFocus(true);
    comment_edit->setObjectName(QStringLiteral("comment"));
    form->addRow(QStringLiteral("Работодатель"), employer_combo);
    form->addRow(QStringLiteral("Период с"), period_start_input);
    form->addRow(QStringLiteral("Период по"), period_end_input);
    form->addRow(QStringLiteral("Название ведомости"), title_edit);
    form->addRow(QStringLiteral("Комментарий"), comment_edit);
    layout->addLayout(form, 1);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Создать"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &PayoutRegisterDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PayoutRegisterDialog::reject);
    layout->addWidget(buttons);

    // The repository is a temporary that lives only for this statement. The list must be filled
    // before the next step can select the initial employer. Nothing here catches an exception, so
    // a failure to load reaches the code that creates the dialog.
    refill_choice_list(employer_combo, QStringLiteral("Выберите работодателя"),
                       choice_items_from_options(EmployerRepository().get_options()), RestoreChoice::ByData);
    if (const auto id = item_data_id(initial.value(QStringLiteral("employer_id"))))
        choose_by_data(employer_combo, QVariant::fromValue<qint64>(*id));
    period_start_input->set_date_value(initial.value(QStringLiteral("period_start")));
    period_end_input->set_date_value(initial.value(QStringLiteral("period_end")));
    title_edit->setText(initial.value(QStringLiteral("register_title")).toString());
    comment_edit->setPlainText(initial.value(QStringLiteral("comment")).toString());
    update_title();

    // Connected after the initial values are in place, so setting them does not rebuild the title
    // once for each field.
    connect(employer_combo, &QComboBox::currentIndexChanged, this, &PayoutRegisterDialog::update_title);
    connect(period_start_input, &QLineEdit::textChanged, this, &PayoutRegisterDialog::update_title);
    connect(period_end_input, &QLineEdit::textChanged, this, &PayoutRegisterDialog::update_title);
    // textEdited is emitted for the user's own edits but not for setText(), so a generated title
    // does not count as typed.
    connect(title_edit, &QLineEdit::textEdited, this, [this] { m_title_typed = true; });
}

void PayoutRegisterDialog::update_title() {
    // A typed title is left alone while it has visible text. Once the user clears it, the next
    // change of employer or period fills it again.
    if (m_title_typed && !title_edit->text().trimmed().isEmpty())
        return;
    // Index 0 is the prompt "Выберите работодателя" and -1 means no current item, so only a higher
    // index gives a name; otherwise the prompt would end up in the title.
    const QString employer = employer_combo->currentIndex() > 0 ? employer_combo->currentText() : QString();
    const QSignalBlocker blocker(title_edit);
    title_edit->setText(PayoutService::build_register_title(employer, storage_date_or_empty(period_start_input),
                                                            storage_date_or_empty(period_end_input)));
}

// The first failed check throws and ends the run, so the user sees one problem at a time:
// employer, start, end, their order, then the title. The true argument makes both dates required.
void PayoutRegisterDialog::validate_input() {
    if (!current_combo_id(employer_combo))
        throw InvalidArgumentError(QStringLiteral("Выберите работодателя."));
    const QString start = period_start_input->validate_and_get_storage_value(QStringLiteral("Период с"), true);
    const QString end = period_end_input->validate_and_get_storage_value(QStringLiteral("Период по"), true);
    // Storage dates are YYYY-MM-DD text, so comparing strings compares dates: "2024-02-01" >
    // "2024-01-31" is refused. Equal dates pass, which allows a period of one day.
    if (start > end)
        throw InvalidArgumentError(QStringLiteral("Дата начала периода не может быть позже даты окончания."));
    if (title_edit->text().trimmed().isEmpty())
        throw InvalidArgumentError(QStringLiteral("Укажите название ведомости."));
}

QVariantMap PayoutRegisterDialog::get_data() const {
    // With no employer chosen, employer_id is an invalid QVariant, not 0.
    const auto id = current_combo_id(employer_combo);
    return {{QStringLiteral("employer_id"), id ? QVariant::fromValue<qint64>(*id) : QVariant()},
            {QStringLiteral("employer_name"), employer_combo->currentText().trimmed()},
            {QStringLiteral("period_start"), storage_date_or_empty(period_start_input)},
            {QStringLiteral("period_end"), storage_date_or_empty(period_end_input)},
            {QStringLiteral("register_title"), title_edit->text().trimmed()},
            {QStringLiteral("comment"), comment_edit->toPlainText().trimmed()}};
}
