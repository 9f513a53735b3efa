/*
 * Lets the user check and edit the employer details proposed by a lookup by INN before the caller
 * takes them. One static table of rows drives the whole dialog: the constructor walks it to create
 * a titled field per row, and the key list derived from the same table drives the read-back in
 * get_data(). The dialog writes nothing to the card itself.
 */
#include "ui/dialogs/employer_inn_autofill_dialog.h"

#include "ui/widgets/choice_list.h"
#include "ui/window_size.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The key is decoded as Latin-1 and must stay ASCII, while the label is decoded as UTF-8. Any key
// other than type and status gets a one-line text field.
struct Row {
    const char *key;
    const char *label;
};

// Labels as the card shows them.
const Row ROWS[] = {
    {"type", "Тип работодателя"},
    {"short_name", "Краткое наименование"},
    {"full_name", "Полное наименование"},
    {"ogrn_or_ogrnip", "ОГРН / ОГРНИП"},
    {"okved", "ОКВЭД"},
    {"registration_address", "Адрес регистрации"},
    {"actual_address", "Фактический адрес"},
    {"status", "Статус"},
};

// A missing key gives the same empty string as a blank value, so callers need only isEmpty().
QString trimmed_value(const QVariantMap &map, const QString &key) { return map.value(key).toString().trimmed(); }

// The item with that text, else the empty item.
void show_item_or_empty(QComboBox *combo, const QString &text) {
    // Index 0 works as the fallback only because both lists are filled with an empty string first.
    const int index = find_choice_by_text(combo, text);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

} // namespace

// Derived from ROWS so that the fields built and the fields read back cannot drift apart. ROWS
// holds only constants, so it is ready before this runs at startup.
const QStringList EmployerInnAutofillDialog::KEYS = [] {
    QStringList keys;
    for (const Row &row : ROWS)
        keys.append(QString::fromLatin1(row.key));
    return keys;
}();

EmployerInnAutofillDialog::EmployerInnAutofillDialog(const EmployerAutofillResult &result,
                                                     const QVariantMap &current_values, QWidget *parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Заполнение по ИНН"));

    auto *layout = new QVBoxLayout(this);
    message_label = new QLabel(result.message, this);
    message_label->setWordWrap(true);
    message_label->setTextFormat(Qt::PlainText);
    layout->addWidget(message_label);

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const Row &row : ROWS) {
        const QString key = QString::fromLatin1(row.key);
        const QString offered = trimmed_value(result.fields, key);
        const QString current = trimmed_value(current_values, key);
        // An offered value wins over the card's: with "A" offered and "B" on the card the field
        // starts as "A", and with nothing offered it starts as "B".
        QString value = !offered.isEmpty() ? offered : current;
        // Only status has a default, used when both the answer and the card are blank; its title
        // then gets no suffix.
        if (value.isEmpty() && key == QLatin1String("status"))
            value = QStringLiteral("активен");

        QString title = QString::fromUtf8(row.label);
        const QString source = trimmed_value(result.field_sources, key).toLower();
        if (!offered.isEmpty() && source == QLatin1String("online"))
            title += QStringLiteral(" (получено онлайн)");
        else if (!offered.isEmpty() && source == QLatin1String("local"))
            title += QStringLiteral(" (определено локально)");
        else if (!current.isEmpty())
            title += QStringLiteral(" (текущее значение карточки)");

        QWidget *field = nullptr;
        if (key == QLatin1String("type") || key == QLatin1String("status")) {
            auto *combo = new QComboBox(this);
            if (key == QLatin1String("type")) {
                combo->addItems({QString(), QStringLiteral("ИП"), QStringLiteral("ООО")});
                type_combo = combo;
            } else {
                combo->addItems({QString(), QStringLiteral("активен"), QStringLiteral("архив")});
                status_combo = combo;
            }
            // The items must already be in the list here, since the value is selected by its text.
            show_item_or_empty(combo, value);
            field = combo;
        } else {
            auto *edit = new QLineEdit(value, this);
            // Shows a long name or address from its beginning; the cursor would otherwise sit at
            // the end and scroll the start out of view.
            edit->setCursorPosition(0);
            line_edits.insert(key, edit);
            field = edit;
        }
        field->setObjectName(key);
        auto *label = new QLabel(title, this);
        row_labels.insert(key, label);
        form->addRow(label, field);
    }
    layout->addLayout(form);
    layout->addStretch(1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Taller where the wrapped texts need it, so that none of them is cut off.
    resize_within_screen(this, QSize(560, std::max(440, layout->totalHeightForWidth(560))));
}

// Returns what the fields hold now, including the user's edits. Every key is present even when its
// field is blank, so an empty string means an empty field. The lookup in line_edits is
// dereferenced unchecked, which relies on the constructor having made an edit for each remaining
// key.
QVariantMap EmployerInnAutofillDialog::get_data() const {
    QVariantMap data;
    for (const QString &key : KEYS) {
        if (key == QLatin1String("type"))
            data.insert(key, type_combo->currentText().trimmed());
        else if (key == QLatin1String("status"))
            data.insert(key, status_combo->currentText().trimmed());
        else
            data.insert(key, line_edits.value(key)->text().trimmed());
    }
    return data;
}
