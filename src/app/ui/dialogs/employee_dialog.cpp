/*
 * Builds the employee card from tables of field specs and moves values between a record map and
 * the widgets. One string key ties together a field's record entry, widget, kind, row and display
 * setting. The constructor creates the widgets, connects them, fills them from the record, and
 * then composes the read-only texts and applies the settings. Edits to source fields recompose
 * those texts. Saving checks names and dates, runs an optional store step, and freezes the
 * accepted values before closing. Check results are persisted separately, once an employee id is
 * known.
 */
#include "ui/dialogs/employee_dialog.h"

#include "errors.h"
#include "services/employee_helpers.h"
#include "ui/dialog_runner.h"
#include "ui/message_box.h"
#include "ui/navigator.h"
#include "ui/ui_guard.h"
#include "ui/widgets/date_input.h"
#include "ui/widgets/generated_documents_history_widget.h"
#include "ui/widgets/responsive_field_group.h"
#include "ui/widgets/scroll_page.h"
#include "ui/window_size.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

namespace {

using Kind = EmployeeDialog::InputKind;
using Field = EmployeeDialog::FieldSpec;

// The key serves as record key, settings key and object name, and is plain ASCII, so Latin-1 is
// enough. The label holds Cyrillic text and has to be read as UTF-8.
Field line(const char *key, const char *label, bool full = false) {
    return {QString::fromLatin1(key), QString::fromUtf8(label), Kind::Line, full, {}};
}
Field date(const char *key, const char *label) {
    return {QString::fromLatin1(key), QString::fromUtf8(label), Kind::Date, false, {}};
}
// Takes the full row width. The value is not read from the record or from the widget:
// fill_from_record and field_values both skip this kind, and current_values supplies the text.
Field computed(const char *key, const char *label) {
    return {QString::fromLatin1(key), QString::fromUtf8(label), Kind::Computed, true, {}};
}

// The prefix "migration" gives keys such as migration_region and migration_house, nine in all. The
// suffixes must match ADDRESS_PARTS: a part added only here would be shown and saved, but editing
// it would not recompose the full address, and it would not count as a stored part for the
// fallback.
QList<Field> address_fields(const QString &prefix) {
    static const QList<QPair<QString, QString>> parts = {
        {QStringLiteral("region"), QStringLiteral("Регион")},
        {QStringLiteral("district"), QStringLiteral("Район")},
        {QStringLiteral("city"), QStringLiteral("Город")},
        {QStringLiteral("settlement"), QStringLiteral("Населенный пункт")},
        {QStringLiteral("street"), QStringLiteral("Улица")},
        {QStringLiteral("house"), QStringLiteral("Дом")},
        {QStringLiteral("building"), QStringLiteral("Корпус")},
        {QStringLiteral("structure"), QStringLiteral("Строение")},
        {QStringLiteral("apartment"), QStringLiteral("Квартира")},
    };
    QList<Field> fields;
    for (const auto &[part, label] : parts)
        fields.append({prefix + QLatin1Char('_') + part, label, Kind::Line, false, {}});
    return fields;
}

// Text is trimmed and lowercased first, so " Да " is true. Anything outside the four listed words
// is false, including "2", an empty string and a null value.
bool true_flag(const QVariant &value) {
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed().toLower();
    return text == QStringLiteral("1") || text == QStringLiteral("yes") || text == QStringLiteral("true") ||
           text == QStringLiteral("да");
}

// The fallback is used per key, only when the setting lacks that key; a key that is present with a
// null value reads as false. Numbers are tried before words: "2" is true here although true_flag
// alone would reject it, "0" is false, and "yes" fails the number conversion and goes to
// true_flag.
bool setting_flag(const QVariantMap &setting, const QVariantMap &fallback, const QString &key) {
    const QVariant value = setting.contains(key) ? setting.value(key) : fallback.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    bool ok = false;
    const qlonglong number = value.toString().trimmed().toLongLong(&ok);
    return ok ? number != 0 : true_flag(value);
}

// Shared by the change tracking and by the test for stored address parts, so both look at the same
// nine suffixes.
const QStringList ADDRESS_PARTS = {QStringLiteral("region"), QStringLiteral("district"), QStringLiteral("city"),
                                   QStringLiteral("settlement"), QStringLiteral("street"), QStringLiteral("house"),
                                   QStringLiteral("building"), QStringLiteral("structure"),
                                   QStringLiteral("apartment")};

// The fields whose change recomposes the computed texts.
QStringList recomposition_fields() {
    // Twelve passport and patent keys here, twelve permit keys and eighteen address keys below
    // make 42. The list holds only inputs that are watched through textChanged; the
    // vnzh_is_indefinite check box also affects the result, but the constructor connects it by its
    // toggled signal.
    QStringList fields = {
        QStringLiteral("passport_series"), QStringLiteral("passport_number"), QStringLiteral("passport_issue_date"),
        QStringLiteral("passport_expiry_date"), QStringLiteral("passport_issued_by"),
        QStringLiteral("patent_series"), QStringLiteral("patent_number"), QStringLiteral("patent_issue_date"),
        QStringLiteral("patent_expiry_date"), QStringLiteral("patent_issued_by"), QStringLiteral("patent_region"),
        QStringLiteral("patent_profession"),
    };
    for (const QString &prefix : {QStringLiteral("rvp"), QStringLiteral("vnzh")})
        for (const QString &part : {QStringLiteral("series"), QStringLiteral("number"), QStringLiteral("issue_date"),
                                    QStringLiteral("expiry_date"), QStringLiteral("issued_by"),
                                    QStringLiteral("decision_number")})
            fields.append(prefix + QLatin1Char('_') + part);
    for (const QString &prefix : {QStringLiteral("migration"), QStringLiteral("residence")})
        for (const QString &part : ADDRESS_PARTS)
            fields.append(prefix + QLatin1Char('_') + part);
    return fields;
}

} // namespace

// Has to cover each Kind::Date field of the tab tables. accept converts just these to the storage
// form, so a date field left out would be saved as the text shown on screen. Each name must also
// have a DateInput, because accept casts the looked-up widget without a null test. The order
// decides which bad date is reported first.
const QStringList EmployeeDialog::DATE_FIELDS = {
    QStringLiteral("birth_date"),        QStringLiteral("passport_issue_date"),
    QStringLiteral("passport_expiry_date"), QStringLiteral("migration_entry_date"),
    QStringLiteral("migration_registration_expiry"), QStringLiteral("patent_issue_date"),
    QStringLiteral("patent_expiry_date"), QStringLiteral("rvp_issue_date"),
    QStringLiteral("rvp_expiry_date"),   QStringLiteral("vnzh_issue_date"),
    QStringLiteral("vnzh_expiry_date"),
};

// These are enforced in accept whatever the field settings say; the is_required setting only
// changes a tooltip.
const QStringList EmployeeDialog::REQUIRED_FIELDS = {QStringLiteral("last_name"), QStringLiteral("first_name")};

// build_form takes these groups by position 0, 1 and 2 and puts the checks block before the last
// one, so reordering them or inserting one here means changing build_form too. The empty first
// item of each list stands for "not chosen", and fill_from_record relies on it being at index 0.
const QList<EmployeeDialog::GroupSpec> &EmployeeDialog::main_tab_groups() {
    static const QList<GroupSpec> groups = {
        {QStringLiteral("Основные сведения"),
         {line("last_name", "Фамилия"), line("first_name", "Имя"), line("middle_name", "Отчество"),
          date("birth_date", "Дата рождения"), line("citizenship", "Гражданство"),
          {QStringLiteral("legal_status"), QStringLiteral("Основание пребывания/работы"), Kind::List, false,
           {QString(), QStringLiteral("Патент"), QStringLiteral("РВП"), QStringLiteral("ВНЖ"), QStringLiteral("ЕАЭС"),
            QStringLiteral("Виза"), QStringLiteral("Иное")}},
          {QStringLiteral("status"), QStringLiteral("Статус"), Kind::List, false,
           {QString(), QStringLiteral("Активный"), QStringLiteral("Неактивный"), QStringLiteral("Архив")}}}},
        {QStringLiteral("Контакты"), {line("snils", "СНИЛС"), line("inn", "ИНН"), line("phone", "Телефон")}},
        {QStringLiteral("Дополнительно"),
         {{QStringLiteral("notes"), QStringLiteral("Примечание"), Kind::Multi, true, {}}}},
    };
    return groups;
}

// Group titles are map keys in build_group, so they must be unique across all tabs, not just
// within this one. For a Kind::Check field the first item is the text beside the box, while the
// label goes to the row.
const QList<EmployeeDialog::GroupSpec> &EmployeeDialog::documents_tab_groups() {
    static const QList<GroupSpec> groups = {
        {QStringLiteral("Паспорт"),
         {line("passport_series", "Серия паспорта"), line("passport_number", "Номер паспорта"),
          date("passport_issue_date", "Дата выдачи паспорта"), date("passport_expiry_date", "Срок действия паспорта"),
          line("passport_issued_by", "Кем выдан паспорт", true), computed("passport_full", "Паспорт полностью")}},
        {QStringLiteral("Миграционная карта / въезд"),
         {line("migration_card_number", "Миграционная карта номер"), date("migration_entry_date", "Дата въезда")}},
        {QStringLiteral("Патент"),
         {line("patent_series", "Серия патента"), line("patent_number", "Номер патента"),
          date("patent_issue_date", "Дата выдачи патента"), date("patent_expiry_date", "Срок патента"),
          line("patent_issued_by", "Кем выдан патент", true), line("patent_region", "Регион патента"),
          line("patent_profession", "Профессия по патенту"), computed("patent_full", "Патент полностью")}},
        {QStringLiteral("РВП"),
         {line("rvp_series", "Серия РВП"), line("rvp_number", "Номер РВП"), date("rvp_issue_date", "Дата выдачи РВП"),
          date("rvp_expiry_date", "Срок РВП"), line("rvp_issued_by", "Кем выдан РВП", true),
          line("rvp_decision_number", "Номер решения по РВП"), computed("rvp_full", "РВП полностью")}},
        {QStringLiteral("ВНЖ"),
         {line("vnzh_series", "Серия ВНЖ"), line("vnzh_number", "Номер ВНЖ"), date("vnzh_issue_date", "Дата выдачи ВНЖ"),
          line("vnzh_issued_by", "Кем выдан ВНЖ", true), line("vnzh_decision_number", "Номер решения по ВНЖ"),
          {QStringLiteral("vnzh_is_indefinite"), QStringLiteral("Режим действия"), Kind::Check, false,
           {QStringLiteral("Бессрочно")}},
          date("vnzh_expiry_date", "Срок ВНЖ"), computed("vnzh_full", "ВНЖ полностью")}},
    };
    return groups;
}

// The lambda runs once, on the first call, because the address groups are assembled in code rather
// than listed. The migration group ends up with eleven fields (nine parts, the full address, the
// expiry date) and the residence group with ten.
const QList<EmployeeDialog::GroupSpec> &EmployeeDialog::addresses_tab_groups() {
    static const QList<GroupSpec> groups = [] {
        QList<Field> migration = address_fields(QStringLiteral("migration"));
        migration.append(computed("migration_address_full", "Полный адрес миграционного учета"));
        migration.append(date("migration_registration_expiry", "Срок миграционного учета"));
        QList<Field> residence = address_fields(QStringLiteral("residence"));
        residence.append(computed("residence_address_full", "Полный адрес проживания"));
        return QList<GroupSpec>{{QStringLiteral("Миграционный учет"), migration},
                                {QStringLiteral("Проживание"), residence}};
    }();
    return groups;
}

// The order of the calls matters. Connections need the widgets from build_form, and the computed
// texts need the filled fields, so recompose runs once after the fill instead of once per field.
EmployeeDialog::EmployeeDialog(QWidget *parent, const std::optional<QVariantMap> &employee) : QDialog(parent) {
    if (employee)
        m_record = *employee;
    // Only a positive whole number counts as an id: "15" gives 15, while a missing id, "abc" or
    // "-3" gives 0, which marks an employee that is not stored yet.
    bool ok = false;
    const qint64 id = m_record.value(QStringLiteral("id")).toString().trimmed().toLongLong(&ok);
    m_employee_id = ok && id > 0 ? id : 0;
    m_inn_lookup = employee_inn_lookup_operation();
    m_field_settings = m_field_settings_repository.get_employee_field_settings_map();

    setWindowTitle(TITLE);
    resize_within_screen(this, QSize(DEFAULT_WIDTH, DEFAULT_HEIGHT), QSize(MIN_WIDTH, MIN_HEIGHT));

    build_form();

    // A name that has no line edit behind it is skipped by the cast, so the list may name a field
    // the card does not show.
    for (const QString &field : recomposition_fields()) {
        if (auto *edit = qobject_cast<QLineEdit *>(m_inputs.value(field)))
            connect(edit, &QLineEdit::textChanged, this, [this] { recompose(); });
    }
    // A check box emits no textChanged, so it gets its own connection. Toggling it also clears or
    // unlocks the expiry date through recompose.
    connect(qobject_cast<QCheckBox *>(m_inputs.value(QStringLiteral("vnzh_is_indefinite"))), &QCheckBox::toggled, this,
            [this] { recompose(); });
    // Edits to these fields refresh the check blocks at once. While the form is being filled the
    // refresh is held back, since it would run on a half-filled card; the constructor makes one
    // refresh at its end instead.
    for (const char *key : {"inn", "patent_series", "patent_number", "last_name", "first_name", "middle_name",
                            "birth_date", "passport_series", "passport_number", "passport_issue_date"}) {
        if (auto *edit = qobject_cast<QLineEdit *>(m_inputs.value(QString::fromLatin1(key))))
            connect(edit, &QLineEdit::textChanged, this, [this] {
                if (!m_filling)
                    guard(this, TITLE, QStringLiteral("Не удалось обновить проверки."), [this] { refresh_check_blocks(); });
            });
    }

    fill_from_record();
    load_stored_checks();
    load_history();
    recompose();
    apply_field_settings();
    load_attachments();
    update_generated_documents();
    refresh_check_blocks();
}

// Covers a card destroyed without passing through done.
EmployeeDialog::~EmployeeDialog() { detach_inn_lookup(); }

void EmployeeDialog::build_form() {
    auto *layout = new QVBoxLayout(this);
    tab_widget = new QTabWidget(this);
    tab_widget->setDocumentMode(true);
    tab_widget->setUsesScrollButtons(true);

    // The checks block is not described by a spec, which is why this tab is put together by hand
    // while the next two loop over their tables.
    QList<QWidget *> main_groups;
    const QList<GroupSpec> &main_specs = main_tab_groups();
    main_groups.append(build_group(main_specs.at(0)));
    main_groups.append(build_group(main_specs.at(1)));
    main_groups.append(build_checks_group());
    main_groups.append(build_group(main_specs.at(2)));
    tab_widget->addTab(build_tab(main_groups), QStringLiteral("Основное"));

    QList<QWidget *> document_groups;
    for (const GroupSpec &group_def : documents_tab_groups())
        document_groups.append(build_group(group_def));
    tab_widget->addTab(build_tab(document_groups), QStringLiteral("Документы"));

    QList<QWidget *> address_groups;
    for (const GroupSpec &group_def : addresses_tab_groups())
        address_groups.append(build_group(group_def));
    tab_widget->addTab(build_tab(address_groups), QStringLiteral("Адреса и учет"));

    tab_widget->addTab(build_tab({build_attachments_group()}), QStringLiteral("Вложения"));
    tab_widget->addTab(build_tab({build_history_group(), build_generated_group()}), QStringLiteral("История"));
    layout->addWidget(tab_widget, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    save_button = buttons->button(QDialogButtonBox::Save);
    cancel_button = buttons->button(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &EmployeeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &EmployeeDialog::reject);
    layout->addWidget(buttons);
    // Gives the new groups their column count from the current width, without waiting for a resize
    // event.
    apply_column_rule();
}

QWidget *EmployeeDialog::build_tab(const QList<QWidget *> &groups) { return scroll_page(groups); }

// Creates the widgets of one group and registers each under its key. The other methods find inputs
// only through these maps, so keys must be unique over the whole card: a second field with the
// same key would replace the first in m_inputs and leave its widget unread.
ResponsiveFieldGroup *EmployeeDialog::build_group(const GroupSpec &group_def) {
    auto *group = new ResponsiveFieldGroup(group_def.title);
    QStringList names;
    for (const FieldSpec &field : group_def.fields) {
        QWidget *input = nullptr;
        switch (field.kind) {
        case Kind::Line:
            input = new QLineEdit;
            break;
        case Kind::Date:
            input = new DateInput;
            break;
        case Kind::List: {
            auto *combo = new QComboBox;
            combo->addItems(field.items);
            // A new card starts as active, index 1 in the status list, rather than on the empty
            // first item. fill_from_record replaces this for an existing record.
            if (field.key == QStringLiteral("status"))
                combo->setCurrentIndex(int(field.items.indexOf(QStringLiteral("Активный"))));
            input = combo;
            break;
        }
        case Kind::Check:
            // value(0) yields an empty caption when the spec has no items, where at(0) would be
            // out of range.
            input = new QCheckBox(field.items.value(0));
            break;
        case Kind::Multi: {
            auto *edit = new QPlainTextEdit;
            // Tab moves on to the next field instead of being typed into the note.
            edit->setTabChangesFocus(true);
            edit->setFixedHeight(90);
            input = edit;
            break;
        }
        case Kind::Computed: {
            auto *edit = new QLineEdit;
            edit->setReadOnly(true);
            input = edit;
            break;
        }
        }
        input->setObjectName(field.key);
        // The row wraps the label and the input together, so hiding it hides both. For last_name
        // the row is named last_name_row.
        QWidget *row = make_field_row(field.label, input, group);
        row->setObjectName(field.key + QStringLiteral("_row"));
        group->add_row_widget(row, field.full_width);
        m_inputs.insert(field.key, input);
        m_kinds.insert(field.key, field.kind);
        m_rows.insert(field.key, row);
        names.append(field.key);
    }
    m_groups.insert(group_def.title, group);
    m_group_fields.insert(group_def.title, names);
    m_group_list.append(group);
    return group;
}

void EmployeeDialog::fill_from_record() {
    // Set for the whole fill so that the check refresh connected in the constructor stays silent.
    m_filling = true;
    for (auto it = m_inputs.cbegin(); it != m_inputs.cend(); ++it) {
        const QString &field = it.key();
        const Kind kind = m_kinds.value(field);
        if (kind == Kind::Computed)
            continue;
        const QVariant value = m_record.value(field);
        QWidget *input = it.value();
        // Lasts for one pass of the loop. Without it each assignment would run recompose on fields
        // that are only partly loaded.
        const QSignalBlocker blocker(input);
        switch (kind) {
        case Kind::Date:
            static_cast<DateInput *>(input)->set_date_value(value);
            break;
        case Kind::Check:
            static_cast<QCheckBox *>(input)->setChecked(true_flag(value));
            break;
        case Kind::Line:
            static_cast<QLineEdit *>(input)->setText(value.toString());
            break;
        case Kind::Multi:
            static_cast<QPlainTextEdit *>(input)->setPlainText(value.toString());
            break;
        case Kind::List:
            // A blank new card skips this and keeps the defaults set in build_group. For an
            // existing record an empty value selects the empty item, so a stored empty status is
            // not shown as active.
            if (m_employee_id > 0 || !m_record.isEmpty()) {
                auto *combo = static_cast<QComboBox *>(input);
                const int index = combo->findText(value.toString(), Qt::MatchExactly);
                if (index >= 0)
                    combo->setCurrentIndex(index);
                else if (value.toString().isEmpty())
                    combo->setCurrentIndex(0);
            }
            break;
        case Kind::Computed:
            break;
        }
    }
    // Measured on the record, not on the widgets, so clearing the parts during editing does not
    // change the answer. Text made only of spaces does not count as a part.
    for (const QString &prefix : {QStringLiteral("migration"), QStringLiteral("residence")}) {
        bool had = false;
        for (const QString &part : ADDRESS_PARTS)
            had = had || !m_record.value(prefix + QLatin1Char('_') + part).toString().trimmed().isEmpty();
        m_record_had_address_parts.insert(prefix, had);
    }
    m_filling = false;
}

// Reads the widgets as they are now, with dates in display form and check boxes as 1 or 0.
// Computed fields are left out so that the composed texts are always derived from their sources
// and not read back from the screen.
QVariantMap EmployeeDialog::field_values() const {
    QVariantMap values;
    for (auto it = m_inputs.cbegin(); it != m_inputs.cend(); ++it) {
        QWidget *input = it.value();
        switch (m_kinds.value(it.key())) {
        case Kind::Line:
            values.insert(it.key(), static_cast<QLineEdit *>(input)->text().trimmed());
            break;
        case Kind::Date:
            values.insert(it.key(), static_cast<DateInput *>(input)->ui_value());
            break;
        case Kind::List:
            values.insert(it.key(), static_cast<QComboBox *>(input)->currentText().trimmed());
            break;
        case Kind::Check:
            values.insert(it.key(), static_cast<QCheckBox *>(input)->isChecked() ? 1 : 0);
            break;
        case Kind::Multi:
            values.insert(it.key(), static_cast<QPlainTextEdit *>(input)->toPlainText().trimmed());
            break;
        case Kind::Computed:
            break;
        }
    }
    // An indefinite permit has no expiry date, so the key is kept but emptied.
    if (values.value(QStringLiteral("vnzh_is_indefinite")).toInt() == 1)
        values.insert(QStringLiteral("vnzh_expiry_date"), QString());
    return values;
}

// A one-line address of an older record, kept while the record had none of the parts.
// Once any part was stored, emptied parts give an empty address.
QString EmployeeDialog::address_fallback(const QString &prefix) const {
    // An empty result means there is nothing to fall back on.
    if (m_record_had_address_parts.value(prefix))
        return QString();
    // The two older keys are not built alike: migration_registration_address has an extra word, so
    // they cannot be derived from the prefix. The older key wins over the _address_full one when
    // both hold text.
    const QString copy_key = prefix == QStringLiteral("migration") ? QStringLiteral("migration_registration_address")
                                                                   : QStringLiteral("residence_address");
    const QString copy = m_record.value(copy_key).toString().trimmed();
    if (!copy.isEmpty())
        return copy;
    return m_record.value(prefix + QStringLiteral("_address_full")).toString().trimmed();
}

// Field values come first because the compose functions read them. Each address is then stored
// under two keys with the same text, which keeps the older one-line key in step with the
// _address_full key.
QVariantMap EmployeeDialog::current_values() const {
    QVariantMap values = field_values();
    values.insert(QStringLiteral("passport_full"), compose_passport_full(values));
    values.insert(QStringLiteral("patent_full"), compose_patent_full(values));
    values.insert(QStringLiteral("rvp_full"), compose_rvp_full(values));
    values.insert(QStringLiteral("vnzh_full"), compose_vnzh_full(values));
    const QString migration =
        compose_address_full(values, QStringLiteral("migration"), address_fallback(QStringLiteral("migration")));
    const QString residence =
        compose_address_full(values, QStringLiteral("residence"), address_fallback(QStringLiteral("residence")));
    values.insert(QStringLiteral("migration_address_full"), migration);
    values.insert(QStringLiteral("residence_address_full"), residence);
    values.insert(QStringLiteral("migration_registration_address"), migration);
    values.insert(QStringLiteral("residence_address"), residence);
    return values;
}

// Works out all values first and then writes them to the read-only edits, which still accept
// setText from code. A computed name without a line edit is skipped.
void EmployeeDialog::recompose() {
    const QVariantMap values = current_values();
    for (const QString &field : COMPUTED_EMPLOYEE_FIELDS) {
        if (auto *edit = qobject_cast<QLineEdit *>(m_inputs.value(field))) {
            const QSignalBlocker blocker(edit);
            edit->setText(values.value(field).toString());
        }
    }
    apply_vnzh_expiry_state();
}

// Ticking the box discards the date in the widget; unticking makes the field editable again but
// does not bring the old date back.
void EmployeeDialog::apply_vnzh_expiry_state() {
    auto *indefinite = qobject_cast<QCheckBox *>(m_inputs.value(QStringLiteral("vnzh_is_indefinite")));
    auto *expiry = qobject_cast<DateInput *>(m_inputs.value(QStringLiteral("vnzh_expiry_date")));
    if (!indefinite || !expiry)
        return;
    if (indefinite->isChecked()) {
        // Clearing would otherwise emit textChanged, and since this field is watched, recompose
        // would be entered again from within itself.
        const QSignalBlocker blocker(expiry);
        expiry->clear();
        expiry->setEnabled(false);
    } else {
        expiry->setEnabled(true);
    }
}

// Defaults apply at two levels: a field with no setting uses its whole default, and a setting that
// lacks one flag takes just that flag from the default. Settings change how a field is shown, not
// whether it is saved: field_values still reads hidden rows.
void EmployeeDialog::apply_field_settings() {
    for (auto group = m_group_fields.cbegin(); group != m_group_fields.cend(); ++group) {
        bool any_visible = false;
        for (const QString &field : group.value()) {
            const QVariantMap fallback = default_field_setting(field);
            const QVariantMap setting = m_field_settings.value(field, fallback);
            const bool visible = setting_flag(setting, fallback, QStringLiteral("is_visible"));
            const bool required = setting_flag(setting, fallback, QStringLiteral("is_required"));
            const bool read_only = setting_flag(setting, fallback, QStringLiteral("is_read_only"));
            QWidget *row = m_rows.value(field);
            row->setVisible(visible);
            // Uses the setting and not the widget's isVisible, which is false for everything until
            // the dialog itself is shown.
            any_visible = any_visible || visible;
            row->setToolTip(required ? QStringLiteral("Обязательное поле") : QString());
            QWidget *input = m_inputs.value(field);
            switch (m_kinds.value(field)) {
            case Kind::Line:
            case Kind::Date:
                // Date inputs are treated as line edits here, so both kinds share one read-only
                // switch.
                static_cast<QLineEdit *>(input)->setReadOnly(read_only);
                break;
            case Kind::Multi:
                static_cast<QPlainTextEdit *>(input)->setReadOnly(read_only);
                break;
            case Kind::List:
                // Qt combo boxes and check boxes have no read-only mode like that of a line edit,
                // so they are disabled instead.
                input->setEnabled(!read_only);
                break;
            case Kind::Check:
                input->setEnabled(!read_only);
                break;
            case Kind::Computed:
                // Composed by the card, never typed.
                static_cast<QLineEdit *>(input)->setReadOnly(true);
                break;
            }
        }
        // A group whose rows are all hidden would leave a bare title on the tab, so it is hidden
        // as well.
        m_groups.value(group.key())->setVisible(any_visible);
    }
    apply_vnzh_expiry_state();
}

void EmployeeDialog::apply_column_rule() {
    // A width exactly at the limit already gives two columns. While no groups exist the loop below
    // does nothing.
    const int columns = width() >= TWO_COLUMN_WIDTH ? 2 : 1;
    for (ResponsiveFieldGroup *group : m_group_list)
        group->set_column_count(columns);
}

void EmployeeDialog::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    apply_column_rule();
}

// Before acceptance this gives the live widget values with dates as displayed. After it, the
// snapshot taken in accept is returned, with dates in storage form, so callers see what was saved.
QVariantMap EmployeeDialog::get_data() const {
    if (m_accepted)
        return *m_accepted;
    return current_values();
}

// The function is run by accept before the dialog closes, and it reports failure by throwing.
void EmployeeDialog::set_store_step(std::function<void(const QVariantMap &)> store) { m_store_step = std::move(store); }

// Each failed step shows a warning and returns, which leaves the card open with the user's input
// intact. Nothing is stored until the names and all dates have passed.
void EmployeeDialog::accept() {
    QVariantMap values = current_values();
    QStringList missing;
    // Missing names are gathered first so that one message lists them all, unlike the dates, where
    // the first bad one stops the loop.
    for (const QString &field : REQUIRED_FIELDS)
        if (values.value(field).toString().trimmed().isEmpty())
            missing.append(QStringLiteral("- ") + employee_field_label(field));
    if (!missing.isEmpty()) {
        MessageBox::warning(this, TITLE, QStringLiteral("Заполните обязательные поля:\n") + missing.join(QLatin1Char('\n')));
        return;
    }
    // Converted dates are kept apart until the whole loop succeeds, then replace the display texts
    // under the same keys.
    QVariantMap storage;
    for (const QString &field : DATE_FIELDS) {
        try {
            storage.insert(field, static_cast<DateInput *>(m_inputs.value(field))
                                      ->validate_and_get_storage_value(employee_field_label(field), false));
        } catch (const DateValidationError &error) {
            MessageBox::warning(this, TITLE, error.message());
            return;
        }
    }
    for (auto it = storage.cbegin(); it != storage.cend(); ++it)
        values.insert(it.key(), it.value());
    // Repeated after the merge, because the loop above has just written vnzh_expiry_date again
    // from its widget.
    if (values.value(QStringLiteral("vnzh_is_indefinite")).toInt() == 1)
        values.insert(QStringLiteral("vnzh_expiry_date"), QString());
    if (m_store_step) {
        try {
            // Any exception type is caught here, so a failed save neither closes the card nor sets
            // m_accepted, and the user can try again.
            m_store_step(values);
        } catch (...) {
            MessageBox::warning(this, TITLE, QStringLiteral("Не удалось сохранить работника.\n") + current_error_text());
            return;
        }
    }
    // Set before the base call, which closes the dialog and emits accepted: a slot that calls
    // get_data then already gets the stored values.
    m_accepted = values;
    QDialog::accept();
}

// Both accept and reject of QDialog end here, so one override covers saving and cancelling.
void EmployeeDialog::done(int result) {
    // A search still running must not answer a closed card.
    detach_inn_lookup();
    QDialog::done(result);
}

// Meant for the moment when the employee has a stored id; an id below 1 is ignored. With an empty
// data map the card's own get_data is used.
void EmployeeDialog::persist_verifications(qint64 employee_id, const QVariantMap &data) {
    if (employee_id < 1)
        return;
    const QVariantMap form = data.isEmpty() ? get_data() : data;
    // The service works on a copy, and m_pending is cleared only after the call returns. If it
    // throws, the pending checks and the old id are still in place.
    PendingVerificationMap pending = m_pending;
    m_verification_service.sync_employee_verifications(employee_id, form, pending);
    // Assigned before the reloads below, so that they run with the card already tied to the stored
    // employee.
    m_employee_id = employee_id;
    m_pending.clear();
    load_stored_checks();
    load_history();
    load_attachments();
    update_generated_documents();
    refresh_check_blocks();
    notify_main_window();
}

void EmployeeDialog::notify_main_window() {
    // A card opened where no navigator is found simply skips the notice.
    if (Navigator *navigator = find_navigator(this))
        navigator->employee_data_changed();
}

// Tells the caller whether the action name was recognised, not whether the check or link
// succeeded. An unknown or empty name that matches none of the constants opens nothing and gives
// false.
bool EmployeeDialog::run_initial_action(const QString &action) {
    if (action == ACTION_PATENT_CHECK)
        open_patent_assisted_check();
    else if (action == ACTION_RKL_CHECK)
        open_rkl_assisted_check();
    else if (action == ACTION_PATENT_EVIDENCE)
        open_patent_evidence_link_flow();
    else if (action == ACTION_RKL_EVIDENCE)
        open_rkl_evidence_link_flow();
    else
        return false;
    return true;
}
