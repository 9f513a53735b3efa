/*
 * Shows a form for one location, either blank or filled from a record, and hands the entered
 * values back as a map. The constructor builds the fields, loads the employer choices and only
 * then copies the record in, since an employer can be selected only once its item exists. Save
 * goes through accept(), which keeps the dialog open until a name is given. get_data() reads the
 * widgets directly, so it reflects what is on screen at the moment of the call.
 */
#include "ui/dialogs/location_dialog.h"

#include "repositories/base_repository.h"
#include "ui/item_data_id.h"
#include "ui/message_box.h"
#include "ui/widgets/choice_list.h"
#include "ui/window_size.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

LocationDialog::LocationDialog(QWidget *parent, const std::optional<QVariantMap> &record) : StoringDialog(parent) {
    setWindowTitle(QStringLiteral("Точка"));
    resize_within_screen(this, QSize(520, 320));

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    name_edit = new QLineEdit(this);
    name_edit->setObjectName(QStringLiteral("name"));
    form->addRow(QStringLiteral("Наименование точки"), name_edit);
    address_edit = new QLineEdit(this);
    address_edit->setObjectName(QStringLiteral("address"));
    form->addRow(QStringLiteral("Адрес точки"), address_edit);
    default_employer_combo = new QComboBox(this);
    default_employer_combo->setObjectName(QStringLiteral("default_employer_id"));
    // A long name is cut short in the list rather than widening the card past the screen.
    default_employer_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With this size policy the width hint follows this count of 24 characters, not the longest
    // employer name.
    default_employer_combo->setMinimumContentsLength(24);
    form->addRow(QStringLiteral("Работодатель по умолчанию"), default_employer_combo);
    notes_edit = new QPlainTextEdit(this);
    // Tab would otherwise insert a tab character and keep keyboard users inside the note.
    notes_edit->setTabChangesFocus(true);
    notes_edit->setObjectName(QStringLiteral("notes"));
    form->addRow(QStringLiteral("Примечание"), notes_edit);
    status_combo = new QComboBox(this);
    status_combo->setObjectName(QStringLiteral("status"));
    status_combo->addItems({QString(), QStringLiteral("Активный"), QStringLiteral("Неактивный")});
    // Index 0 is the blank status and index 1 is "Активный", so a new location starts as active.
    status_combo->setCurrentIndex(1);
    form->addRow(QStringLiteral("Статус"), status_combo);
    layout->addLayout(form, 1);

    button_box = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    connect(button_box, &QDialogButtonBox::accepted, this, &LocationDialog::accept);
    connect(button_box, &QDialogButtonBox::rejected, this, &LocationDialog::reject);
    layout->addWidget(button_box);

    refill_choice_list(default_employer_combo, QStringLiteral("Не выбран"),
                       choice_items_from_options(m_employers.get_options()), RestoreChoice::ByData);

    const QVariantMap data = record.value_or(QVariantMap());
    name_edit->setText(record_text(data, QStringLiteral("name")));
    address_edit->setText(record_text(data, QStringLiteral("address")));
    notes_edit->setPlainText(record_text(data, QStringLiteral("notes")));
    for (QLineEdit *edit : {name_edit, address_edit})
        edit->setCursorPosition(0);  // a long text shows its beginning
    const QVariant status = data.value(QStringLiteral("status"));
    // A record without a status, or with a null one, keeps the preset "Активный".
    if (status.isValid() && !status.isNull())
        choose_by_text(status_combo, status.toString());
    if (const std::optional<qint64> id = record_id(data, QStringLiteral("default_employer_id")))
        choose_by_data(default_employer_combo, QVariant::fromValue<qint64>(*id));
}

void LocationDialog::accept() {
    // Spaces alone count as no name: "  " trims to an empty text, so the warning is shown and the
    // dialog stays open. get_data() trims the same way, so a name that passes here is not blank in
    // the map.
    if (name_edit->text().trimmed().isEmpty()) {
        MessageBox::warning(this, QStringLiteral("Проверка данных"), QStringLiteral("Укажите наименование точки."));
        return;
    }
    QDialog::accept();
}

QVariantMap LocationDialog::get_data() const {
    // With no employer chosen the key is still present but holds an invalid QVariant, not 0.
    const std::optional<qint64> employer_id = current_combo_id(default_employer_combo);
    return {
        {QStringLiteral("name"), name_edit->text().trimmed()},
        {QStringLiteral("address"), address_edit->text().trimmed()},
        {QStringLiteral("default_employer_id"),
         employer_id ? QVariant::fromValue<qint64>(*employer_id) : QVariant()},
        {QStringLiteral("notes"), notes_edit->toPlainText().trimmed()},
        {QStringLiteral("status"), status_combo->currentText()},
    };
}
