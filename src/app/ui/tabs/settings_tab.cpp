/*
 * Builds the settings screen, a list of sections beside a stack of pages, and moves values between
 * its widgets and the settings repositories and services. Loading goes through reload_all, which
 * runs one load method per group of values and switches off the buttons of groups that failed.
 * Most actions on a button hold a BusyScope, check the numeric fields where needed, run the work
 * under a guard and then reload. The m_busy and m_refresh_pending flags tie this together: a
 * refresh asked for during an action or a load is remembered and done afterwards. The section
 * list, the page stack and SECTION_KEYS must keep the same order.
 */
#include "ui/tabs/settings_tab.h"

#include "app_metadata.h"
#include "errors.h"
#include "platform/desktop_opener.h"
#include "repositories/base_repository.h"
#include "services/date_utils.h"
#include "services/release_info_service.h"
#include "services/storage_paths.h"
#include "services/update_service.h"
#include "ui/navigator.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/whats_new_dialog.h"
#include "ui/message_box.h"
#include "ui/product_contact_actions.h"
#include "ui/ui_guard.h"
#include "ui/widgets/column_limits.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/number_input.h"
#include "ui/widgets/plain_text_label.h"
#include "ui/widgets/scroll_page.h"
#include "ui/widgets/tab_heading_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The value stored under this key is an entry of SECTION_KEYS, not a row number, so sections can
// be reordered without old settings opening the wrong one.
const QString kLastSectionKey = QStringLiteral("ui_settings_last_section");
const QString kScreenTitle = QStringLiteral("Настройки");
const QString kStorageTitle = QStringLiteral("Хранилище данных");
const QString kBackupTitle = QStringLiteral("Резервное копирование");
const QString kProductTitle = QStringLiteral("О продукте");
// Shared by the field, program, document and verification saves; the backup save has its own text.
const QString kSaveFailed = QStringLiteral("Не удалось сохранить настройки.");

// Extra data kept on the label item of each field row. load_field_settings puts it there and
// save_field_settings reads it back, so a save needs no second read of the repository. Roles start
// at Qt::UserRole because Qt uses the lower ones itself.
constexpr int kFieldNameRole = Qt::UserRole;
constexpr int kDisplayOrderRole = Qt::UserRole + 1;
constexpr int kComputedRole = Qt::UserRole + 2;

// Column numbers of the field table. They must follow the order of the header labels set in
// build_general_page, and the table is created with exactly these four columns.
enum FieldColumn { LabelColumn, RequiredColumn, ReadOnlyColumn, VisibleColumn };

// Row N of this list opens page N of the stack and is stored as SECTION_KEYS[N]. Row 3, for
// example, is the storage page and the key "storage". A new section has to be added at the same
// place in this list, in SECTION_KEYS and in build_ui.
const QStringList kSectionEntries = {
    QStringLiteral("Общие"),
    QStringLiteral("Документы и шаблоны"),
    QStringLiteral("Проверки"),
    QStringLiteral("Хранилище данных"),
    QStringLiteral("Резервное копирование"),
    QStringLiteral("О продукте"),
};

// Puts the detail, such as a path or an error text, on its own line under the message.
QString joined(const QString &message, const QString &detail) { return message + QLatin1Char('\n') + detail; }

// Reads a flag out of a record. A missing key, a NULL and a text that is no number count as off; a
// number other than 0 counts as on, so 1 and 2 both give true.
bool flag_of(const QVariant &value) { return value.isValid() && !value.isNull() && value.toLongLong() != 0; }

// The label has no parent here; the layout it is added to places it under the right widget.
QLabel *description_label(const QString &text) {
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// A row of buttons that wraps rather than squeezing them on a narrow window.
QLayout *button_row(const QList<QPushButton *> &buttons) {
    // Returned without a parent. The caller passes it to addLayout, which takes the layout over
    // and gives the buttons their parent widget.
    auto *row = new FlowLayout;
    for (QPushButton *button : buttons)
        row->addWidget(button);
    return row;
}

// Makes a table cell that holds just a check box. The flags leave out Qt::ItemIsEditable, so no
// text can be typed. Without Qt::ItemIsUserCheckable the mark is still drawn but a click does not
// change it. The table owns the item once setItem has taken it.
QTableWidgetItem *check_item(bool checked, bool editable) {
    auto *item = new QTableWidgetItem;
    item->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::ItemIsEnabled);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// A cell without an item counts as unchecked, so callers can pass the result of QTableWidget::item
// directly.
bool is_checked(const QTableWidgetItem *item) { return item && item->checkState() == Qt::Checked; }

// Callers use the same text for the label here and for the form row, so the field and its caption
// carry one name. The bounds serve twice: show_setting clamps loaded values to them and
// checked_value tests what the user typed.
NumberInput *whole_number_field(const QString &label, int minimum, int maximum) {
    return new NumberInput(NumberInput::Kind::WholeNumber, label, minimum, maximum);
}

// A stored value outside the field's range shows as the nearest bound, and is stored so at
// the next save of its section.
void show_setting(NumberInput *field, int value) {
    // The double is spelled out so that the int value and the bounds are compared as one type. For
    // the freshness field with its range of 1 to 3650, a stored 0 shows as 1 and a stored 5000
    // shows as 3650.
    field->set_value(std::clamp<double>(value, field->minimum(), field->maximum()));
}

// checked_value throws InvalidArgumentError for a bad entry, so run numbers_refused on the field
// first, as the saves do. The cast to int then loses nothing, since these fields take whole
// numbers.
int setting_value(const NumberInput *field) { return int(field->checked_value()); }

// Whether one of the fields holds no whole number of its range; the user is told which.
bool numbers_refused(QWidget *parent, const QString &title, const QList<NumberInput *> &fields) {
    // Stops at the first bad field, so the user gets one message at a time with the cursor already
    // in the field it concerns. With three bad fields it takes three attempts to see all the
    // messages.
    for (NumberInput *field : fields) {
        try {
            // Called for its exception alone; the value is dropped here and read again through
            // setting_value when the settings are collected.
            field->checked_value();
        } catch (const InvalidArgumentError &e) {
            MessageBox::warning(parent, title, e.message());
            field->setFocus();
            return true;
        }
    }
    return false;
}

} // namespace

// Stored names of the sections, in the order of kSectionEntries and of the pages added in
// build_ui. Renaming a key makes a value stored under the old name unknown, and
// restore_last_section then opens the first section.
const QStringList SettingsTab::SECTION_KEYS = {
    QStringLiteral("general"), QStringLiteral("documents"), QStringLiteral("verification"),
    QStringLiteral("storage"), QStringLiteral("backup"),    QStringLiteral("product"),
};

// Marks the screen busy for one action. Refresh requests that arrived meanwhile (from the
// main window, while a modal dialog or the credential store ran the event loop) are carried
// out when the action ends.
class SettingsTab::BusyScope {
public:
    // A scope opened while the tab is already busy stays inactive: it tests false, and its
    // destructor leaves the flag to the scope or load that set it. Callers must give the object a
    // name and return at once when it tests false; an unnamed temporary would end before the
    // action began.
    explicit BusyScope(SettingsTab *tab) : m_tab(tab), m_active(!tab->m_busy) {
        if (m_active)
            m_tab->m_busy = true;
    }
    // Runs on each way out of an action, early returns included, which is why the actions need no
    // cleanup of their own.
    ~BusyScope() {
        if (!m_active)
            return;
        // The flag has to be cleared before refresh_data is called. With m_busy still set,
        // refresh_data would just note the request again and return without loading.
        m_tab->m_busy = false;
        if (m_tab->m_refresh_pending)
            m_tab->refresh_data();
    }
    // A copy would clear the busy flag a second time, possibly while another action holds it.
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;
    explicit operator bool() const { return m_active; }

private:
    // Not owned. The tab must outlive the scope, since the destructor writes to it.
    SettingsTab *m_tab;
    bool m_active;
};

// The data storage service is given the same BackupService that the backup page uses, so both
// pages work through one object. Members are initialised in the order the class declares them, so
// m_backup_service has to be declared before m_data_storage_service.
SettingsTab::SettingsTab(QWidget *parent, FirstFill first_fill)
    : QWidget(parent), m_backup_service(std::make_shared<BackupService>()), m_data_storage_service(m_backup_service),
      m_release_info_service(std::make_unique<ReleaseInfoService>()),
      m_update_service(std::make_unique<UpdateService>()) {
    // The order matters: restore_last_section selects a row in the list and shows a page of the
    // stack, so both must exist by then.
    build_ui();
    restore_last_section();
    // With another value the widgets stay unfilled, and the settings are first read when
    // refresh_data is called.
    if (first_fill == FirstFill::WhileBuilt)
        refresh_data();
}

// Defined here, where ReleaseInfoService and UpdateService are complete types; std::unique_ptr
// needs that to delete them.
SettingsTab::~SettingsTab() = default;

// ---------------------------------------------------------------- layout

void SettingsTab::build_ui() {
    setMinimumWidth(720);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(12);

    auto *title = new TabHeadingLabel(kScreenTitle, this);
    layout->addWidget(title);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    section_list = new QListWidget(this);
    section_list->setObjectName(QStringLiteral("section_list"));
    section_list->setMinimumWidth(220);
    section_list->setMaximumWidth(260);
    // currentRowChanged is connected later, in restore_last_section, so filling the list cannot
    // overwrite the stored section.
    section_list->addItems(kSectionEntries);
    row->addWidget(section_list);

    section_stack = new QStackedWidget(this);
    section_stack->setObjectName(QStringLiteral("section_stack"));
    section_stack->setMinimumWidth(700);
    // The order of these calls gives each page its index, and on_section_changed uses the list row
    // as that index. Keep it in step with kSectionEntries and SECTION_KEYS.
    section_stack->addWidget(build_general_page());
    section_stack->addWidget(build_documents_page());
    section_stack->addWidget(build_verification_page());
    section_stack->addWidget(build_storage_page());
    section_stack->addWidget(build_backup_page());
    section_stack->addWidget(build_product_page());
    // The stretch of 1 hands spare width to the pages, while the list stays within its maximum
    // width.
    row->addWidget(section_stack, 1);

    layout->addLayout(row, 1);
}

// Builds the page for the worker field table and the program options. Each of the two groups has
// its own save button and its own save method, so saving one does not store edits in the other.
QWidget *SettingsTab::build_general_page() {
    auto *fields_group = new QGroupBox(QStringLiteral("Настройки полей работников"));
    auto *fields_layout = new QVBoxLayout(fields_group);
    fields_layout->addWidget(description_label(QStringLiteral(
        "Здесь можно настроить обязательность, режим только чтения и видимость выбранных полей работников.")));

    // Starts without rows; load_field_settings creates them, one per worker field.
    field_table = new QTableWidget(0, 4);
    field_table->setObjectName(QStringLiteral("field_table"));
    field_table->setHorizontalHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Обязательное"),
                                            QStringLiteral("Только чтение"), QStringLiteral("Видимое")});
    field_table->verticalHeader()->setVisible(false);
    field_table->setMinimumHeight(260);
    field_table->setSelectionMode(QAbstractItemView::NoSelection);
    // The field name takes the width that is left over, and the three check columns stay as narrow
    // as their contents.
    field_table->horizontalHeader()->setSectionResizeMode(LabelColumn, QHeaderView::Stretch);
    for (int column : {RequiredColumn, ReadOnlyColumn, VisibleColumn})
        field_table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    ColumnLimits::apply(field_table);
    fields_layout->addWidget(field_table);

    save_field_settings_button = new QPushButton(QStringLiteral("Сохранить настройки полей"));
    save_field_settings_button->setObjectName(QStringLiteral("save_field_settings_button"));
    refresh_fields_button = new QPushButton(QStringLiteral("Обновить поля"));
    refresh_fields_button->setObjectName(QStringLiteral("refresh_fields_button"));
    fields_layout->addLayout(button_row({save_field_settings_button, refresh_fields_button}));
    // Passing this as the context object ends the connection when the tab is destroyed, so the
    // lambda cannot run on a deleted tab. The same holds for the other buttons of the screen.
    connect(save_field_settings_button, &QPushButton::clicked, this, [this] { save_field_settings(); });
    // Reloads the whole screen and not just this table, so unsaved edits in the other sections are
    // replaced by the stored values as well.
    connect(refresh_fields_button, &QPushButton::clicked, this, [this] { refresh_data(); });

    auto *app_group = new QGroupBox(QStringLiteral("Программа"));
    auto *app_layout = new QVBoxLayout(app_group);
    app_layout->addWidget(description_label(QStringLiteral("Общие параметры поведения приложения при закрытии окна.")));
    confirm_close_checkbox = new QCheckBox(QStringLiteral("Подтверждать выход из программы"));
    confirm_close_checkbox->setObjectName(QStringLiteral("confirm_close_checkbox"));
    app_layout->addWidget(confirm_close_checkbox);
    save_application_settings_button = new QPushButton(QStringLiteral("Сохранить настройки программы"));
    save_application_settings_button->setObjectName(QStringLiteral("save_application_settings_button"));
    app_layout->addLayout(button_row({save_application_settings_button}));
    connect(save_application_settings_button, &QPushButton::clicked, this, [this] { save_application_settings(); });

    return scroll_page({fields_group, app_group});
}

// One check box and its save. The box gets its state from load_document_settings, so it means
// nothing before the first load.
QWidget *SettingsTab::build_documents_page() {
    auto *group = new QGroupBox(QStringLiteral("Документы"));
    auto *layout = new QVBoxLayout(group);
    layout->addWidget(description_label(
        QStringLiteral("Здесь можно включить автоматическое открытие созданного документа после генерации.")));
    auto_open_documents_checkbox = new QCheckBox(QStringLiteral("Открывать документ после генерации"));
    auto_open_documents_checkbox->setObjectName(QStringLiteral("auto_open_documents_checkbox"));
    layout->addWidget(auto_open_documents_checkbox);
    save_document_settings_button = new QPushButton(QStringLiteral("Сохранить настройки документов"));
    save_document_settings_button->setObjectName(QStringLiteral("save_document_settings_button"));
    layout->addLayout(button_row({save_document_settings_button}));
    connect(save_document_settings_button, &QPushButton::clicked, this, [this] { save_document_settings(); });
    return scroll_page({group});
}

// Builds the form for the verification settings. Its single save button stores the numbers, the
// server address and token and the four check boxes together.
QWidget *SettingsTab::build_verification_page() {
    auto *group = new QGroupBox(QStringLiteral("Проверки"));
    auto *layout = new QVBoxLayout(group);
    layout->addWidget(description_label(QStringLiteral(
        "Порог свежести определяет, через сколько дней результаты проверок ИНН, патента и РКЛ будут показываться как "
        "устаревшие. Здесь же можно управлять live-проверками и ассистированным fallback для внешних источников.")));

    auto *form = new QFormLayout;
    // Kept in variables because each text is used twice, for the field itself and for its form
    // row.
    const QString freshness_label = QStringLiteral("Свежесть проверки (дней)");
    const QString provider_timeout_label = QStringLiteral("Таймаут внешней проверки (сек)");
    const QString server_timeout_label = QStringLiteral("Таймаут сервера (сек)");
    // A change to these bounds also affects stored values: load_verification_settings pulls a
    // value outside them to the nearest bound, and the next save stores that bound.
    verification_freshness_input = whole_number_field(freshness_label, 1, 3650);
    verification_freshness_input->setObjectName(QStringLiteral("verification_freshness_input"));
    provider_timeout_input = whole_number_field(provider_timeout_label, 3, 120);
    provider_timeout_input->setObjectName(QStringLiteral("provider_timeout_input"));
    server_base_url_edit = new QLineEdit;
    server_base_url_edit->setObjectName(QStringLiteral("server_base_url_edit"));
    // Shown while the field is empty, but not part of its text: a save with an empty field passes
    // on an empty address, not this one.
    server_base_url_edit->setPlaceholderText(WEBSITE_URL);
    server_base_url_edit->setToolTip(
        QStringLiteral("Укажите базовый адрес сервера проверок. Адрес по умолчанию можно оставить: маршруты API "
                       "программа добавляет сама."));
    server_api_token_edit = new QLineEdit;
    server_api_token_edit->setObjectName(QStringLiteral("server_api_token_edit"));
    // Hides the characters on screen; text() still returns the real token, which the save compares
    // and stores.
    server_api_token_edit->setEchoMode(QLineEdit::Password);
    server_api_token_edit->setPlaceholderText(QStringLiteral("Необязательно"));
    server_timeout_input = whole_number_field(server_timeout_label, 4, 60);
    server_timeout_input->setObjectName(QStringLiteral("server_timeout_input"));
    form->addRow(freshness_label, verification_freshness_input);
    form->addRow(provider_timeout_label, provider_timeout_input);
    form->addRow(QStringLiteral("Адрес сервера проверок"), server_base_url_edit);
    form->addRow(QStringLiteral("Токен сервера (если используется)"), server_api_token_edit);
    form->addRow(server_timeout_label, server_timeout_input);
    layout->addLayout(form);

    auto *hint = new QLabel(QStringLiteral("Указывайте только базовый адрес сервера, например ") + WEBSITE_URL +
                            QStringLiteral(". Программа сама добавит /api/v1/kadrion/... для проверки ИНН и других "
                                           "серверных задач."));
    // Plain text keeps QLabel from guessing the format and reading a part of the sentence as
    // markup.
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #5f6b7a;"));
    layout->addWidget(hint);

    live_checks_checkbox =
        new QCheckBox(QStringLiteral("Разрешить внешние live-проверки там, где есть прямой онлайн-маршрут"));
    server_employer_lookup_checkbox =
        new QCheckBox(QStringLiteral("Использовать сервер-посредник для проверки работодателя по ИНН"));
    server_employer_lookup_checkbox->setToolTip(
        QStringLiteral("Использует сервер проверок как посредник для получения данных работодателя по ИНН."));
    server_employee_inn_lookup_checkbox =
        new QCheckBox(QStringLiteral("Использовать сервер-посредник для маршрута поиска ИНН работника"));
    server_employee_inn_lookup_checkbox->setToolTip(QStringLiteral(
        "Использует сервер проверок для маршрута поиска ИНН работника. Если прямое онлайн-подтверждение недоступно, "
        "сервер вернёт честный ассистированный сценарий."));
    assisted_fallback_checkbox =
        new QCheckBox(QStringLiteral("Разрешить ассистированный режим там, где прямой онлайн-маршрут недоступен"));
    // Each of these boxes is saved as its own flag. Ticking or clearing one does not change or
    // disable another.
    live_checks_checkbox->setObjectName(QStringLiteral("live_checks_checkbox"));
    server_employer_lookup_checkbox->setObjectName(QStringLiteral("server_employer_lookup_checkbox"));
    server_employee_inn_lookup_checkbox->setObjectName(QStringLiteral("server_employee_inn_lookup_checkbox"));
    assisted_fallback_checkbox->setObjectName(QStringLiteral("assisted_fallback_checkbox"));
    for (QCheckBox *box : {live_checks_checkbox, server_employer_lookup_checkbox, server_employee_inn_lookup_checkbox,
                           assisted_fallback_checkbox})
        layout->addWidget(box);

    save_verification_settings_button = new QPushButton(QStringLiteral("Сохранить настройки проверок"));
    save_verification_settings_button->setObjectName(QStringLiteral("save_verification_settings_button"));
    layout->addLayout(button_row({save_verification_settings_button}));
    connect(save_verification_settings_button, &QPushButton::clicked, this, [this] { save_verification_settings(); });
    return scroll_page({group});
}

// Builds a page that displays paths and starts actions on the data folder. It has no save button,
// yet creating a backup, restoring one and switching the folder each store the form of the backup
// page first.
QWidget *SettingsTab::build_storage_page() {
    auto *group = new QGroupBox(QStringLiteral("Хранилище данных"));
    auto *layout = new QVBoxLayout(group);
    layout->addWidget(description_label(QStringLiteral(
        "Рабочая база, вложения, резервные копии и связанные файлы хранятся в отдельном рабочем каталоге данных. "
        "Обновление или переустановка программы не должны сбрасывать этот каталог автоматически.")));

    auto *form = new QFormLayout;
    // These labels are filled by load_storage_overview. The backup folder among them is the stored
    // one, so an unsaved edit on the backup page does not show here.
    working_root_value = plain_text_label();
    working_root_value->setObjectName(QStringLiteral("working_root_value"));
    database_path_value = plain_text_label();
    database_path_value->setObjectName(QStringLiteral("database_path_value"));
    attachments_root_value = plain_text_label();
    attachments_root_value->setObjectName(QStringLiteral("attachments_root_value"));
    backup_folder_value = plain_text_label();
    backup_folder_value->setObjectName(QStringLiteral("backup_folder_value"));
    storage_source_value = plain_text_label();
    storage_source_value->setObjectName(QStringLiteral("storage_source_value"));
    form->addRow(QStringLiteral("Текущий рабочий каталог"), working_root_value);
    form->addRow(QStringLiteral("Активная база данных"), database_path_value);
    form->addRow(QStringLiteral("Папка вложений / evidence"), attachments_root_value);
    form->addRow(QStringLiteral("Папка резервных копий"), backup_folder_value);
    form->addRow(QStringLiteral("Источник настройки"), storage_source_value);
    layout->addLayout(form);

    // Its text is put together in load_storage_overview from one fixed line and up to two
    // warnings.
    storage_notice_label = new QLabel;
    storage_notice_label->setObjectName(QStringLiteral("storage_notice_label"));
    storage_notice_label->setTextFormat(Qt::PlainText);
    storage_notice_label->setWordWrap(true);
    storage_notice_label->setStyleSheet(QStringLiteral("color: #8a5a00;"));
    layout->addWidget(storage_notice_label);

    open_working_folder_button = new QPushButton(QStringLiteral("Открыть папку"));
    open_working_folder_button->setObjectName(QStringLiteral("open_working_folder_button"));
    create_storage_backup_button = new QPushButton(QStringLiteral("Создать резервную копию"));
    create_storage_backup_button->setObjectName(QStringLiteral("create_storage_backup_button"));
    restore_storage_backup_button = new QPushButton(QStringLiteral("Восстановить из резервной копии"));
    restore_storage_backup_button->setObjectName(QStringLiteral("restore_storage_backup_button"));
    switch_working_directory_button = new QPushButton(QStringLiteral("Переключить рабочий каталог данных"));
    switch_working_directory_button->setObjectName(QStringLiteral("switch_working_directory_button"));
    layout->addLayout(button_row({open_working_folder_button, create_storage_backup_button,
                                  restore_storage_backup_button, switch_working_directory_button}));
    connect(open_working_folder_button, &QPushButton::clicked, this, [this] { open_working_data_folder(); });
    connect(create_storage_backup_button, &QPushButton::clicked, this, [this] { create_storage_backup(); });
    connect(restore_storage_backup_button, &QPushButton::clicked, this, [this] { restore_storage_backup(); });
    connect(switch_working_directory_button, &QPushButton::clicked, this, [this] { switch_working_directory(); });
    return scroll_page({group});
}

// Builds the backup form. The edits are stored by the save button, and also by the actions that
// create a backup, restore one or switch the data folder.
QWidget *SettingsTab::build_backup_page() {
    auto *group = new QGroupBox(QStringLiteral("Резервное копирование"));
    auto *layout = new QVBoxLayout(group);
    layout->addWidget(description_label(
        QStringLiteral("Настройте локальные резервные копии базы данных и, при необходимости, папки вложений.")));

    auto *form = new QFormLayout;
    backup_enabled_checkbox = new QCheckBox(QStringLiteral("Включить резервное копирование"));
    backup_enabled_checkbox->setObjectName(QStringLiteral("backup_enabled_checkbox"));
    form->addRow(QStringLiteral("Включить резервное копирование"), backup_enabled_checkbox);

    backup_folder_edit = new QLineEdit;
    backup_folder_edit->setObjectName(QStringLiteral("backup_folder_edit"));
    choose_backup_folder_button = new QPushButton(QStringLiteral("Выбрать"));
    choose_backup_folder_button->setObjectName(QStringLiteral("choose_backup_folder_button"));
    auto *folder_row = new QHBoxLayout;
    folder_row->addWidget(backup_folder_edit, 1);
    folder_row->addWidget(choose_backup_folder_button);
    form->addRow(QStringLiteral("Папка для бэкапов"), folder_row);

    backup_frequency_combo = new QComboBox;
    backup_frequency_combo->setObjectName(QStringLiteral("backup_frequency_combo"));
    // The label becomes the visible text and the key the item data. Loading and saving both go by
    // the visible text, so a changed label no longer matches values that were stored with the old
    // one.
    for (const BackupFrequencyOption &option : BACKUP_FREQUENCY_OPTIONS)
        backup_frequency_combo->addItem(option.label, option.key);
    form->addRow(QStringLiteral("Периодичность"), backup_frequency_combo);

    const QString max_copies_label = QStringLiteral("Количество копий");
    // backup_form_refused checks this range before an action reads the form.
    backup_max_copies_input = whole_number_field(max_copies_label, 1, 999);
    backup_max_copies_input->setObjectName(QStringLiteral("backup_max_copies_input"));
    form->addRow(max_copies_label, backup_max_copies_input);

    backup_include_attachments_checkbox = new QCheckBox(QStringLiteral("Включать вложения"));
    backup_include_attachments_checkbox->setObjectName(QStringLiteral("backup_include_attachments_checkbox"));
    form->addRow(QStringLiteral("Включать вложения"), backup_include_attachments_checkbox);

    backup_last_success_edit = new QLineEdit;
    backup_last_success_edit->setObjectName(QStringLiteral("backup_last_success_edit"));
    // For display only. form_backup_settings takes the time from the repository and does not read
    // it back from this field.
    backup_last_success_edit->setReadOnly(true);
    form->addRow(QStringLiteral("Последний успешный бэкап"), backup_last_success_edit);
    layout->addLayout(form);

    create_backup_now_button = new QPushButton(QStringLiteral("Создать резервную копию сейчас"));
    create_backup_now_button->setObjectName(QStringLiteral("create_backup_now_button"));
    open_backup_folder_button = new QPushButton(QStringLiteral("Открыть папку"));
    open_backup_folder_button->setObjectName(QStringLiteral("open_backup_folder_button"));
    save_backup_settings_button = new QPushButton(QStringLiteral("Сохранить настройки"));
    save_backup_settings_button->setObjectName(QStringLiteral("save_backup_settings_button"));
    layout->addLayout(button_row({create_backup_now_button, open_backup_folder_button, save_backup_settings_button}));
    // Choosing a folder just fills the edit field; the path is stored when the form is saved.
    connect(choose_backup_folder_button, &QPushButton::clicked, this, [this] { choose_backup_folder(); });
    connect(create_backup_now_button, &QPushButton::clicked, this, [this] { create_backup_now(); });
    connect(open_backup_folder_button, &QPushButton::clicked, this, [this] { open_backup_folder(); });
    connect(save_backup_settings_button, &QPushButton::clicked, this, [this] { save_backup_settings(); });
    return scroll_page({group});
}

// Builds the page of product details. The labels start empty and get their texts from
// load_product_info.
QWidget *SettingsTab::build_product_page() {
    auto *group = new QGroupBox(QStringLiteral("О продукте"));
    auto *layout = new QVBoxLayout(group);
    layout->addWidget(
        description_label(QStringLiteral("Версия программы, сведения о сборке, контакты и состояние обновлений.")));

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    product_value = plain_text_label(QString(), 320);
    product_value->setObjectName(QStringLiteral("product_value"));
    build_date_value = plain_text_label(QString(), 320);
    build_date_value->setObjectName(QStringLiteral("build_date_value"));
    release_channel_value = plain_text_label(QString(), 320);
    release_channel_value->setObjectName(QStringLiteral("release_channel_value"));
    developer_value = plain_text_label(QString(), 320);
    developer_value->setObjectName(QStringLiteral("developer_value"));
    support_value = plain_text_label(QString(), 320);
    support_value->setObjectName(QStringLiteral("support_value"));
    general_contact_value = plain_text_label(QString(), 320);
    general_contact_value->setObjectName(QStringLiteral("general_contact_value"));
    website_value = plain_text_label(QString(), 320);
    website_value->setObjectName(QStringLiteral("website_value"));
    requisites_value = plain_text_label(QString(), 320);
    requisites_value->setObjectName(QStringLiteral("requisites_value"));
    update_status_value = plain_text_label(QString(), 320);
    update_status_value->setObjectName(QStringLiteral("update_status_value"));
    form->addRow(QStringLiteral("Продукт"), product_value);
    form->addRow(QStringLiteral("Дата сборки"), build_date_value);
    form->addRow(QStringLiteral("Канал релиза"), release_channel_value);
    form->addRow(QStringLiteral("Разработчик"), developer_value);
    form->addRow(QStringLiteral("Поддержка"), support_value);
    form->addRow(QStringLiteral("Общий контакт"), general_contact_value);
    form->addRow(QStringLiteral("Сайт"), website_value);
    form->addRow(QStringLiteral("Правообладатель"), requisites_value);
    form->addRow(QStringLiteral("Обновления"), update_status_value);
    layout->addLayout(form);

    refresh_status_button = new QPushButton(QStringLiteral("Обновить статус"));
    refresh_status_button->setObjectName(QStringLiteral("refresh_status_button"));
    about_button = new QPushButton(QStringLiteral("О программе"));
    about_button->setObjectName(QStringLiteral("about_button"));
    whats_new_button = new QPushButton(QStringLiteral("Что нового"));
    whats_new_button->setObjectName(QStringLiteral("whats_new_button"));
    open_website_button = new QPushButton(QStringLiteral("Открыть сайт"));
    open_website_button->setObjectName(QStringLiteral("open_website_button"));
    contact_support_button = new QPushButton(QStringLiteral("Написать в поддержку"));
    contact_support_button->setObjectName(QStringLiteral("contact_support_button"));
    copy_requisites_button = new QPushButton(QStringLiteral("Скопировать реквизиты"));
    copy_requisites_button->setObjectName(QStringLiteral("copy_requisites_button"));
    layout->addLayout(button_row({refresh_status_button}));
    layout->addLayout(button_row({about_button, whats_new_button}));
    layout->addLayout(button_row({open_website_button, contact_support_button, copy_requisites_button}));
    // Reloads every section, not the update status alone, so unsaved edits elsewhere on the screen
    // give way to the stored values.
    connect(refresh_status_button, &QPushButton::clicked, this, [this] { refresh_data(); });
    connect(about_button, &QPushButton::clicked, this, [this] { open_about_dialog(); });
    connect(whats_new_button, &QPushButton::clicked, this, [this] { open_whats_new_dialog(); });
    connect(open_website_button, &QPushButton::clicked, this, [this] { open_website(); });
    connect(contact_support_button, &QPushButton::clicked, this, [this] { contact_support(); });
    connect(copy_requisites_button, &QPushButton::clicked, this, [this] { copy_requisites(); });
    return scroll_page({group});
}

// ---------------------------------------------------------------- sections

void SettingsTab::restore_last_section() {
    // Set before the read, so that a failed read still leaves a valid key and the first section
    // opens.
    QString stored = SECTION_KEYS.first();
    guard(this, kScreenTitle, QStringLiteral("Не удалось прочитать последний открытый раздел настроек."),
          [&] { stored = m_settings_repository.get_value(kLastSectionKey, SECTION_KEYS.first()); });
    // indexOf gives -1 for an unknown key, and the max turns that into 0, the first section. A
    // stored "backup" gives 4.
    const int index = std::max(0, int(SECTION_KEYS.indexOf(stored)));
    // Connected before the row is set, so that the selection below also switches the page.
    connect(section_list, &QListWidget::currentRowChanged, this, &SettingsTab::on_section_changed);
    // setCurrentRow emits no signal when the row is already current. In that case the handler is
    // called directly, or the stack would not be brought in line with the list.
    if (section_list->currentRow() == index)
        on_section_changed(index);
    else
        section_list->setCurrentRow(index);
}

// Shows the page of the chosen row and remembers its key for the next start. It also runs once
// while the tab is being built, through restore_last_section, which writes the restored key back.
void SettingsTab::on_section_changed(int row) {
    // The row is -1 when the list has no current item; nothing is shown or stored then.
    if (row < 0 || row >= SECTION_KEYS.size())
        return;
    // The page changes before the key is written, so a failed write costs the memory of the
    // section but not the switch itself.
    section_stack->setCurrentIndex(row);
    guard(this, kScreenTitle, QStringLiteral("Не удалось запомнить открытый раздел настроек."),
          [&] { m_settings_repository.set_value(kLastSectionKey, SECTION_KEYS.at(row)); });
}

// Returns an empty string while no row is selected, so callers should not assume the result is one
// of SECTION_KEYS.
QString SettingsTab::current_section_key() const {
    const int row = section_list->currentRow();
    return row >= 0 && row < SECTION_KEYS.size() ? SECTION_KEYS.at(row) : QString();
}

// ---------------------------------------------------------------- loading

void SettingsTab::refresh_data() {
    // An action or another load is running. Reloading now could replace form values the action is
    // still using, so the request is noted, and BusyScope or the loop below carries it out.
    if (m_busy) {
        m_refresh_pending = true;
        return;
    }
    // Set for the loads too: a message box shown by reload_all runs the event loop, and a refresh
    // arriving through it must not start a second load inside the first.
    m_busy = true;
    // reload_all clears the pending flag as it starts, so finding it set afterwards means a
    // request came in during the load and the values may be out of date. Several such requests
    // lead to one further pass.
    do {
        reload_all();
    } while (m_refresh_pending);
    m_busy = false;
}

// Loads each group of values and reports the failures together. Actions that hold a BusyScope call
// it directly, because refresh_data would see the busy flag and merely note the request.
void SettingsTab::reload_all() {
    // Cleared before the first read: this pass answers the requests made so far, while one that
    // arrives during it stays noted for another pass.
    m_refresh_pending = false;
    struct Step {
        void (SettingsTab::*load)();
        QList<QPushButton *> saves; // kept off while their section could not be read
    };
    // The steps do not depend on each other, so one failure does not stop the rest. The backup
    // step also controls three buttons of the storage page, because those actions save the backup
    // form before they start. The last two steps only fill labels and have nothing to save.
    const Step steps[] = {
        {&SettingsTab::load_field_settings, {save_field_settings_button}},
        {&SettingsTab::load_backup_settings,
         {save_backup_settings_button, create_backup_now_button, create_storage_backup_button,
          restore_storage_backup_button, switch_working_directory_button}},
        {&SettingsTab::load_document_settings, {save_document_settings_button}},
        {&SettingsTab::load_verification_settings, {save_verification_settings_button}},
        {&SettingsTab::load_application_settings, {save_application_settings_button}},
        {&SettingsTab::load_storage_overview, {}},
        {&SettingsTab::load_product_info, {}},
    };
    // Collected so the user gets one message instead of one per step.
    QStringList errors;
    for (const Step &step : steps) {
        bool loaded = true;
        try {
            (this->*step.load)();
        } catch (...) {
            loaded = false;
            // Has to be called inside the handler, while the exception being described is still
            // the current one.
            const QString text = current_error_text();
            // Several steps often fail for one reason, such as a database that cannot be read.
            // Equal texts are listed once.
            if (!errors.contains(text))
                errors.append(text);
        }
        // A form that could not be read holds stale or default values: saving it would
        // overwrite what is stored.
        for (QPushButton *button : step.saves)
            button->setEnabled(loaded);
    }
    if (!errors.isEmpty()) {
        // The loads are finished by now, and a failure to show the message must not escape into
        // the action or refresh that called this.
        try {
            MessageBox::warning(
                this, kScreenTitle,
                joined(QStringLiteral("Не удалось загрузить настройки."), errors.join(QLatin1Char('\n'))));
        } catch (...) {
        }
    }
}

// Rebuilds the field table from the repository, one row per field. Ticks that have not been saved
// are lost.
void SettingsTab::load_field_settings() {
    // Read before the table is touched, so a failed read leaves the earlier rows in place.
    const QList<QVariantMap> settings = m_field_settings_repository.get_employee_field_settings();
    // Holds back the table's signals while it is filled, so that item changes made by this code
    // are not announced as edits. The block ends when the method returns.
    const QSignalBlocker blocker(field_table);
    // Going through zero rows drops the old items first, so none of them can remain in the resized
    // table.
    field_table->setRowCount(0);
    field_table->setRowCount(int(settings.size()));
    for (int row = 0; row < settings.size(); ++row) {
        const QVariantMap &setting = settings.at(row);
        // For a computed field the read-only mark cannot be changed by the user, and
        // save_field_settings stores it as set whatever the cell shows.
        const bool computed = flag_of(setting.value(QStringLiteral("is_computed")));
        auto *label = new QTableWidgetItem(record_text(setting, QStringLiteral("label")));
        // Enabled but neither editable nor selectable: the name is there for reading, and the item
        // carries the hidden row data.
        label->setFlags(Qt::ItemIsEnabled);
        label->setData(kFieldNameRole, record_text(setting, QStringLiteral("field_name")));
        label->setData(kDisplayOrderRole, setting.value(QStringLiteral("display_order")));
        label->setData(kComputedRole, computed);
        field_table->setItem(row, LabelColumn, label);
        field_table->setItem(row, RequiredColumn,
                             check_item(flag_of(setting.value(QStringLiteral("is_required"))), true));
        field_table->setItem(row, ReadOnlyColumn,
                             check_item(flag_of(setting.value(QStringLiteral("is_read_only"))), !computed));
        field_table->setItem(row, VisibleColumn,
                             check_item(flag_of(setting.value(QStringLiteral("is_visible"))), true));
    }
}

// Fills the backup form. The settings are read in one call before the first widget changes, so a
// failed read does not leave a mixture of old and new values.
void SettingsTab::load_backup_settings() {
    const BackupSettings settings = m_backup_service->get_backup_settings();
    backup_enabled_checkbox->setChecked(settings.backup_enabled);
    backup_folder_edit->setText(settings.backup_folder_path);
    // findText returns -1 for a stored text that is not among the options. The first option is
    // then selected, and the next save of this form stores it.
    const int frequency = backup_frequency_combo->findText(settings.backup_frequency);
    backup_frequency_combo->setCurrentIndex(std::max(0, frequency));
    show_setting(backup_max_copies_input, settings.backup_max_copies);
    backup_include_attachments_checkbox->setChecked(settings.backup_include_attachments);
    backup_last_success_edit->setText(format_datetime_for_ui(settings.backup_last_success_at));
}

void SettingsTab::load_document_settings() {
    auto_open_documents_checkbox->setChecked(
        m_settings_repository.get_document_settings().documents_auto_open_after_generation);
}

void SettingsTab::load_verification_settings() {
    // Cleared first, so a failed read never leaves an earlier token in the field.
    server_api_token_edit->clear();
    // The copy is cleared along with the field, so that after a failed read the two still agree
    // and no earlier token is kept for comparison.
    m_loaded_server_api_token.clear();
    const VerificationSettings settings = m_settings_repository.get_verification_settings();
    show_setting(verification_freshness_input, settings.verification_freshness_days);
    show_setting(provider_timeout_input, settings.provider_timeout_seconds);
    server_base_url_edit->setText(settings.server_base_url);
    server_api_token_edit->setText(settings.server_api_token);
    // Trimmed because the save trims the field before comparing. A stored " abc " would otherwise
    // differ from the "abc" read from the field and count as edited.
    m_loaded_server_api_token = settings.server_api_token.trimmed();
    show_setting(server_timeout_input, settings.server_timeout_seconds);
    live_checks_checkbox->setChecked(settings.provider_live_checks_enabled);
    server_employer_lookup_checkbox->setChecked(settings.enable_server_employer_lookup);
    server_employee_inn_lookup_checkbox->setChecked(settings.enable_server_employee_inn_lookup);
    assisted_fallback_checkbox->setChecked(settings.provider_assisted_fallback_enabled);
}

void SettingsTab::load_application_settings() {
    confirm_close_checkbox->setChecked(m_settings_repository.get_application_settings().app_confirm_close_on_exit);
}

// Fills the labels of the storage page. Both reads come before the first setText, so if either
// fails the labels keep the texts they had.
void SettingsTab::load_storage_overview() {
    const StorageOverview overview = m_data_storage_service.get_storage_overview();
    const BackupSettings backup = m_backup_service->get_backup_settings();
    working_root_value->setText(overview.working_root);
    database_path_value->setText(overview.database_path);
    attachments_root_value->setText(overview.attachments_root);
    // Comes from the backup settings, unlike the other four, which come from the storage overview.
    backup_folder_value->setText(backup.backup_folder_path);
    storage_source_value->setText(overview.storage_source_label);

    // The first line is shown in all cases. The environment notice and the warning about the
    // program folder follow when they apply, each on its own line.
    QStringList notice{QStringLiteral("Данные по умолчанию живут отдельно от папки установки программы.")};
    if (!overview.environment_notice.isEmpty())
        notice.append(overview.environment_notice);
    if (overview.is_inside_install_root)
        notice.append(QStringLiteral("Внимание: текущий рабочий каталог находится внутри папки программы. Это "
                                     "небезопасно для обновлений, лучше переключить каталог."));
    storage_notice_label->setText(notice.join(QLatin1Char('\n')));
}

// Fills the product page, mostly from constants built into the program.
void SettingsTab::load_product_info() {
    product_value->setText(APP_NAME + QLatin1Char(' ') + APP_VERSION);
    build_date_value->setText(BUILD_DATE);
    release_channel_value->setText(RELEASE_CHANNEL);
    developer_value->setText(DEVELOPER_NAME);
    support_value->setText(SUPPORT_EMAIL);
    general_contact_value->setText(GENERAL_CONTACT_EMAIL);
    website_value->setText(WEBSITE_URL);
    requisites_value->setText(build_formatted_requisites());
    // Without notes for the current release the dialog would have nothing to show, so its button
    // is off. The two service calls come last, so a failure in either still leaves the constants
    // above on screen.
    whats_new_button->setEnabled(!m_release_info_service->get_release_info().current_release_notes_text.isEmpty());
    update_status_value->setText(m_update_service->get_update_status().status_label);
}

// ---------------------------------------------------------------- saves

void SettingsTab::save_field_settings() {
    BusyScope busy(this);
    if (!busy)
        return;
    QList<QVariantMap> rows;
    for (int row = 0; row < field_table->rowCount(); ++row) {
        const QTableWidgetItem *label = field_table->item(row, LabelColumn);
        // A row without a label item has no field name to save under, so it is left out.
        if (!label)
            continue;
        const bool computed = label->data(kComputedRole).toBool();
        // Flags go out as 1 or 0, the form flag_of reads back. is_read_only is 1 for a computed
        // field even if its cell is unticked: computed with an empty cell gives 1, not computed
        // with an empty cell gives 0.
        QVariantMap setting{
            {QStringLiteral("field_name"), label->data(kFieldNameRole).toString()},
            {QStringLiteral("is_computed"), computed ? 1 : 0},
            {QStringLiteral("is_required"), is_checked(field_table->item(row, RequiredColumn)) ? 1 : 0},
            {QStringLiteral("is_visible"), is_checked(field_table->item(row, VisibleColumn)) ? 1 : 0},
            {QStringLiteral("is_read_only"), computed || is_checked(field_table->item(row, ReadOnlyColumn)) ? 1 : 0},
        };
        // The order is passed back as it was loaded. When the loaded record had none, the key is
        // left out rather than sent as an empty value.
        const QVariant order = label->data(kDisplayOrderRole);
        if (order.isValid() && !order.isNull())
            setting.insert(QStringLiteral("display_order"), order);
        rows.append(setting);
    }
    const QString title = QStringLiteral("Настройки");
    // After a failed save the method ends without reloading, so the user's ticks stay and the save
    // can be tried again.
    if (!guard(this, title, kSaveFailed, [&] { m_field_settings_repository.save_employee_field_settings(rows); }))
        return;
    MessageBox::information(this, title, QStringLiteral("Настройки полей работников сохранены."));
    // Shows what is really stored now. The call goes straight to reload_all because this action
    // still holds the busy flag; it also settles refresh requests that came in while the message
    // was open.
    reload_all();
}

void SettingsTab::save_application_settings() {
    BusyScope busy(this);
    if (!busy)
        return;
    // Carries the one option this group has. An option added to the group has to be set here as
    // well, or the save would write its default.
    ApplicationSettings settings;
    settings.app_confirm_close_on_exit = confirm_close_checkbox->isChecked();
    const QString title = QStringLiteral("Программа");
    if (!guard(this, title, kSaveFailed, [&] { m_settings_repository.save_application_settings(settings); }))
        return;
    MessageBox::information(this, title, QStringLiteral("Настройки программы сохранены."));
    reload_all();
}

void SettingsTab::save_document_settings() {
    BusyScope busy(this);
    if (!busy)
        return;
    // Filled from the check box alone, so the box must show the loaded state before a save makes
    // sense; reload_all keeps the button off after a failed load.
    DocumentSettings settings;
    settings.documents_auto_open_after_generation = auto_open_documents_checkbox->isChecked();
    const QString title = QStringLiteral("Документы");
    if (!guard(this, title, kSaveFailed, [&] { m_settings_repository.save_document_settings(settings); }))
        return;
    MessageBox::information(this, title, QStringLiteral("Настройки документов сохранены."));
    reload_all();
}

// Saves the verification form. It differs from the simpler saves in two ways: the numbers are
// checked first, and the token is left out of the record when it was not edited.
void SettingsTab::save_verification_settings() {
    BusyScope busy(this);
    if (!busy)
        return;
    const QString title = QStringLiteral("Проверки");
    // Must come before the setting_value calls below, which would throw on a bad number outside
    // any guard.
    if (numbers_refused(this, title, {verification_freshness_input, provider_timeout_input, server_timeout_input}))
        return;
    VerificationSettings settings;
    settings.verification_freshness_days = setting_value(verification_freshness_input);
    settings.provider_live_checks_enabled = live_checks_checkbox->isChecked();
    settings.provider_timeout_seconds = setting_value(provider_timeout_input);
    settings.provider_assisted_fallback_enabled = assisted_fallback_checkbox->isChecked();
    // The page has no check box for this setting, so a save from here passes false.
    settings.employer_inn_live_enabled = false;
    settings.enable_server_employer_lookup = server_employer_lookup_checkbox->isChecked();
    settings.enable_server_employee_inn_lookup = server_employee_inn_lookup_checkbox->isChecked();
    settings.server_base_url = server_base_url_edit->text().trimmed();
    settings.server_api_token = server_api_token_edit->text().trimmed();
    settings.server_timeout_seconds = setting_value(server_timeout_input);
    // Made into a map so that a single entry can be taken out before saving.
    QVariantMap record = settings.to_record();
    // An unedited token is not written again. With "abc" loaded, "abc" or "abc " in the field
    // removes the entry; "xyz" or a cleared field keeps it, so a token can be replaced or erased.
    if (settings.server_api_token == m_loaded_server_api_token)
        record.remove(SERVER_API_TOKEN_KEY);
    if (!guard(this, title, kSaveFailed, [&] { m_settings_repository.save_verification_settings(record); }))
        return;
    MessageBox::information(this, title, QStringLiteral("Настройки проверок сохранены."));
    reload_all();
}

// ---------------------------------------------------------------- data folder and backups

bool SettingsTab::backup_form_refused(const QString &title) {
    // The number of copies is the one numeric field of the backup form. Actions that save the form
    // call this first, before opening a dialog, so the user does not pick a file or folder only to
    // be turned back. The title is a parameter because both the storage and the backup page use
    // it.
    return numbers_refused(this, title, {backup_max_copies_input});
}

// Collects the backup settings from the form. The number of copies must have passed
// backup_form_refused, or setting_value throws; the repository read can throw as well, so callers
// run this inside a guard or a try block.
BackupSettings SettingsTab::form_backup_settings() const {
    BackupSettings settings;
    settings.backup_enabled = backup_enabled_checkbox->isChecked();
    settings.backup_folder_path = backup_folder_edit->text().trimmed();
    // The visible text is what gets stored, and load_backup_settings looks it up again with
    // findText.
    settings.backup_frequency = backup_frequency_combo->currentText();
    settings.backup_max_copies = setting_value(backup_max_copies_input);
    settings.backup_include_attachments = backup_include_attachments_checkbox->isChecked();
    // Read from the repository because the form field holds a text formatted for display. Taking
    // the stored value also keeps a backup time recorded since the form was loaded.
    settings.backup_last_success_at = m_settings_repository.get_backup_settings().backup_last_success_at;
    return settings;
}

// Called by the save button and ahead of each backup, restore or folder switch, so that the
// operation runs with the settings on screen. Failures are thrown on to the caller.
void SettingsTab::save_form_backup_settings() const { m_backup_service->save_backup_settings(form_backup_settings()); }

// Tells the rest of the window that the data underneath has been replaced. Does nothing when the
// tab has no navigator above it.
void SettingsTab::request_storage_refresh() {
    try {
        if (Navigator *navigator = find_navigator(this))
            navigator->storage_changed();
    } catch (...) {
        // Each tab guards its own refresh; nothing of this may leave the action.
    }
}

void SettingsTab::open_working_data_folder() {
    BusyScope busy(this);
    if (!busy)
        return;
    // Declared outside the guarded lambda so the path is still available for opening the folder
    // and for the message.
    QString root;
    if (!guard(this, kStorageTitle, QStringLiteral("Не удалось открыть рабочий каталог данных."),
               [&] { root = m_data_storage_service.get_storage_overview().working_root; }))
        return;
    // mkpath also succeeds when the folder already exists. The folder is opened only after that,
    // and a failure of either step gives the same message with the path.
    if (!QDir().mkpath(root) || !desktop_opener()->open_folder(root))
        MessageBox::warning(this, kStorageTitle,
                            joined(QStringLiteral("Не удалось открыть рабочий каталог данных:"), root));
}

void SettingsTab::create_storage_backup() {
    BusyScope busy(this);
    if (!busy)
        return;
    if (backup_form_refused(kStorageTitle))
        return;
    QString archive;
    // The form is saved first so the backup follows the values on screen. Those values stay stored
    // even if creating the archive then fails.
    if (!guard(this, kStorageTitle, QStringLiteral("Не удалось создать резервную копию рабочего каталога."), [&] {
            save_form_backup_settings();
            archive = m_data_storage_service.create_manual_backup();
        }))
        return;
    // Unlike the plain saves, this reloads before the message, so the screen behind the box
    // already shows the state after the backup.
    reload_all();
    MessageBox::information(this, kStorageTitle,
                            joined(QStringLiteral("Резервная копия рабочего каталога создана:"), archive));
}

// Replaces the working data with the contents of a chosen archive. Nothing is stored or changed
// until the user has picked a file and confirmed.
void SettingsTab::restore_storage_backup() {
    BusyScope busy(this);
    if (!busy)
        return;
    if (backup_form_refused(kStorageTitle))
        return;
    // The dialog starts in the folder typed on the backup page, saved or not. The storage overview
    // is asked only when that field is empty, and a failed read then ends the action.
    QString start_folder = backup_folder_edit->text().trimmed();
    if (start_folder.isEmpty() &&
        !guard(this, kStorageTitle, QStringLiteral("Не удалось восстановить рабочий каталог из резервной копии."),
               [&] { start_folder = m_data_storage_service.get_storage_overview().backup_root; }))
        return;
    const QString archive = FileDialog::get_open_file_name(this, QStringLiteral("Выберите резервную копию Stavlen"),
                                                           start_folder, QStringLiteral("ZIP archives (*.zip)"));
    // Empty when the user cancels the dialog; the action ends without a message.
    if (archive.isEmpty())
        return;
    if (!MessageBox::question(this, kStorageTitle,
                              QStringLiteral("Перед восстановлением будет автоматически создана резервная копия "
                                             "текущего состояния. Продолжить?")))
        return;

    // Lives outside the lambda because the message below is built from it.
    RestoreResult result;
    if (!guard(this, kStorageTitle, QStringLiteral("Не удалось восстановить рабочий каталог из резервной копии."), [&] {
            save_form_backup_settings();
            result = m_data_storage_service.restore_backup(archive);
        }))
        return;

    // The other tabs are told first. This tab is still busy, so if it is asked to refresh as well
    // the request is just noted, and the reload_all that follows clears it: the screen loads once,
    // not twice.
    request_storage_refresh();
    reload_all();
    QString message = joined(QStringLiteral("Рабочий каталог восстановлен из резервной копии:"), result.archive_path);
    // The path is optional, so both a missing and an empty one leave this part out of the message.
    if (result.safety_backup_path && !result.safety_backup_path->isEmpty())
        message += QStringLiteral("\n\n") +
                   joined(QStringLiteral("Защитная копия текущего состояния:"), *result.safety_backup_path);
    if (result.replaced_files_archive_path && !result.replaced_files_archive_path->isEmpty())
        message += QStringLiteral("\n\nКопия заменённых файлов: ") + *result.replaced_files_archive_path;
    MessageBox::information(this, kStorageTitle, message);
}

// Moves the program to another data folder, which may already hold a database or get a new one. As
// with a restore, the form is saved and the switch made only after the user confirms.
void SettingsTab::switch_working_directory() {
    BusyScope busy(this);
    if (!busy)
        return;
    if (backup_form_refused(kStorageTitle))
        return;
    // Used both when the current folder cannot be read and when the switch itself fails.
    const QString failure = QStringLiteral("Не удалось переключить рабочий каталог данных.");
    QString current_root;
    if (!guard(this, kStorageTitle, failure,
               [&] { current_root = m_data_storage_service.get_storage_overview().working_root; }))
        return;
    const QString folder =
        FileDialog::get_existing_directory(this, QStringLiteral("Выберите новый рабочий каталог данных"), current_root);
    if (folder.isEmpty())
        return;
    if (!MessageBox::question(this, kStorageTitle,
                              QStringLiteral("Перед переключением будет автоматически создана резервная копия "
                                             "текущего состояния. Продолжить?")))
        return;

    WorkingDirectorySwitchResult result;
    // Handled here instead of by guard because the two kinds of failure read differently: a
    // DataStorageError is shown with its own message alone, anything else goes under the general
    // failure text.
    try {
        save_form_backup_settings();
        result = m_data_storage_service.switch_working_directory(folder);
    } catch (const DataStorageError &e) {
        MessageBox::warning(this, kStorageTitle, e.message());
        return;
    } catch (...) {
        MessageBox::warning(this, kStorageTitle, joined(failure, current_error_text()));
        return;
    }

    request_storage_refresh();
    reload_all();
    // The chosen folder was already in use. The backup form has still been saved by this point,
    // which is one reason the reload comes before this check.
    if (!result.changed) {
        MessageBox::information(this, kStorageTitle,
                                QStringLiteral("Уже используется выбранный рабочий каталог данных."));
        return;
    }
    const QString headline = result.created_new_database
                                 ? QStringLiteral("В выбранном каталоге создана новая рабочая база данных.")
                                 : QStringLiteral("Подключён существующий рабочий каталог данных.");
    QString message = headline + QStringLiteral("\n\n") + joined(QStringLiteral("Новый каталог:"), result.working_root);
    // Shown only when the switch reports a backup of the previous state.
    if (result.backup_path && !result.backup_path->isEmpty())
        message += QStringLiteral("\n\n") +
                   joined(QStringLiteral("Защитная копия предыдущего состояния:"), *result.backup_path);
    MessageBox::information(this, kStorageTitle, message);
}

// Puts a folder into the edit field without storing it; the save button or one of the backup
// actions does that later.
void SettingsTab::choose_backup_folder() {
    BusyScope busy(this);
    if (!busy)
        return;
    // Starts at the typed folder if there is one, otherwise at the stored one.
    QString start_folder = backup_folder_edit->text().trimmed();
    if (start_folder.isEmpty() &&
        !guard(this, kBackupTitle, QStringLiteral("Не удалось прочитать настройки резервного копирования."),
               [&] { start_folder = m_backup_service->get_backup_settings().backup_folder_path; }))
        return;
    const QString folder =
        FileDialog::get_existing_directory(this, QStringLiteral("Выберите папку для бэкапов"), start_folder);
    // Qt's dialogs use forward slashes, so on Windows C:/Backups appears as C:\Backups. A
    // cancelled dialog leaves the field as it was.
    if (!folder.isEmpty())
        backup_folder_edit->setText(QDir::toNativeSeparators(folder));
}

// The counterpart of create_storage_backup on the backup page: it asks the backup service directly
// and reports under this page's title.
void SettingsTab::create_backup_now() {
    BusyScope busy(this);
    if (!busy)
        return;
    if (backup_form_refused(kBackupTitle))
        return;
    QString archive;
    // Saving and archiving share one guard, so a failure in either gives the same message and
    // skips the reload.
    if (!guard(this, kBackupTitle, QStringLiteral("Не удалось создать резервную копию."), [&] {
            save_form_backup_settings();
            archive = m_backup_service->create_backup_now();
        }))
        return;
    reload_all();
    MessageBox::information(this, kBackupTitle, joined(QStringLiteral("Резервная копия создана:"), archive));
}

void SettingsTab::open_backup_folder() {
    BusyScope busy(this);
    if (!busy)
        return;
    // Opens the folder currently typed, even if it has not been saved; the stored path is the
    // fallback for an empty field.
    QString folder = backup_folder_edit->text().trimmed();
    if (folder.isEmpty() &&
        !guard(this, kBackupTitle, QStringLiteral("Не удалось прочитать настройки резервного копирования."),
               [&] { folder = m_backup_service->get_backup_settings().backup_folder_path; }))
        return;
    // Expanded before use because QDir takes a leading ~ as an ordinary folder name and would
    // create a folder called that.
    folder = expand_home(folder);
    // Creates missing parent folders too and succeeds if the folder is already there, so a backup
    // folder that has not been used yet can be opened.
    if (!QDir().mkpath(folder)) {
        MessageBox::warning(this, kBackupTitle,
                            joined(QStringLiteral("Не удалось создать папку для бэкапов:"), folder));
        return;
    }
    desktop_opener()->open_folder(folder);
}

void SettingsTab::save_backup_settings() {
    BusyScope busy(this);
    if (!busy)
        return;
    if (backup_form_refused(kBackupTitle))
        return;
    // The whole form is read and written inside the guard, since both the repository read in
    // form_backup_settings and the write can throw.
    if (!guard(this, kBackupTitle, QStringLiteral("Не удалось сохранить настройки резервного копирования."),
               [&] { save_form_backup_settings(); }))
        return;
    MessageBox::information(this, kBackupTitle, QStringLiteral("Настройки резервного копирования сохранены."));
    reload_all();
}

// ---------------------------------------------------------------- product

void SettingsTab::open_about_dialog() {
    BusyScope busy(this);
    if (!busy)
        return;
    // The dialog lives on the stack of the lambda and is gone once it closes. The busy scope spans
    // the whole time it is open, so refresh requests wait and the reload_all below answers them
    // together.
    if (!guard(this, kProductTitle, QStringLiteral("Не удалось открыть сведения о программе."), [&] {
            AboutDialog dialog(this);
            DialogRunner::run(dialog);
        }))
        return;
    reload_all();
}

void SettingsTab::open_whats_new_dialog() {
    BusyScope busy(this);
    if (!busy)
        return;
    if (!guard(this, kProductTitle, QStringLiteral("Не удалось показать сведения о выпуске."), [&] {
            WhatsNewDialog dialog(this);
            DialogRunner::run(dialog);
            // Reached once the dialog has closed normally. If showing it throws, the version is
            // not marked, so the notes still count as unseen.
            m_release_info_service->mark_current_version_seen();
        }))
        return;
    reload_all();
}

// This and the next two actions hand over to shared functions and take no BusyScope, so they
// neither hold back refreshes nor reload the screen.
void SettingsTab::open_website() { open_product_website(this, kProductTitle); }

void SettingsTab::contact_support() { contact_product_support(this, kProductTitle); }

void SettingsTab::copy_requisites() { copy_product_requisites(this, kProductTitle); }
