#include "ui/tabs/employees_tab.h"

#include "database/init_db.h"
#include "errors.h"
#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
#include "repositories/employment_repository.h"
#include "repositories/location_repository.h"
#include "services/storage_paths.h"
#include "services/time_utils.h"
#include "support/test_env.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/employee_dialog.h"
#include "ui/employee_migration_launchers.h"
#include "ui/item_data_id.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/tabs/patent_workflow_tab.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <set>

namespace {

QStringList items_of(const QComboBox *combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

QStringList headers_of(const QTableWidget *table) {
    QStringList headers;
    for (int c = 0; c < table->columnCount(); ++c)
        headers.append(table->horizontalHeaderItem(c)->text());
    return headers;
}

QList<qint64> shown_ids(const QTableWidget *table) {
    QList<qint64> ids;
    for (int r = 0; r < table->rowCount(); ++r)
        ids.append(table_row_id(table, r).value_or(0));
    return ids;
}

QAction *find_action(QMenu *menu, const QString &text) {
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction *inner = find_action(action->menu(), text))
                return inner;
    }
    return nullptr;
}

class EmployeesTabTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        initialize_database();
        set_clock_for_tests([] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)); });
        MessageBox::set_responder_for_tests([this](const MessageBox::Shown &shown) {
            boxes.append(shown);
            return answer;
        });
        DialogRunner::set_responder_for_tests([this](QDialog &dialog) {
            ++dialogs;
            if (card_step)
                card_step(dialog);
            else
                dialog.reject();
        });
    }
    void TearDown() override {
        set_migration_summary_generator({});
        DialogRunner::reset_for_tests();
        MessageBox::reset_for_tests();
        reset_clock();
        SandboxTest::TearDown();
    }

    qint64 employer(const QString &name) { return EmployerRepository().create({{QStringLiteral("short_name"), name}}); }
    qint64 location(const QString &name) { return LocationRepository().create({{QStringLiteral("name"), name}}); }
    qint64 employee(const QString &last_name, const QVariantMap &extra = {}) {
        QVariantMap data{{QStringLiteral("last_name"), last_name},
                         {QStringLiteral("first_name"), QStringLiteral("Иван")},
                         {QStringLiteral("status"), QStringLiteral("Активный")}};
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            data.insert(it.key(), it.value());
        return EmployeeRepository().create(data);
    }
    qint64 employ(qint64 employee_id, qint64 employer_id, qint64 location_id = 0) {
        QVariantMap data{{QStringLiteral("employee_id"), employee_id},
                         {QStringLiteral("employer_id"), employer_id},
                         {QStringLiteral("status"), QStringLiteral("активно")}};
        if (location_id > 0)
            data.insert(QStringLiteral("location_id"), location_id);
        return EmploymentRepository().create(data);
    }
    static void select_ids(EmployeesTab &tab, const QList<qint64> &ids) {
        tab.table->clearSelection();
        for (int r = 0; r < tab.table->rowCount(); ++r) {
            if (ids.contains(table_row_id(tab.table, r).value_or(0)))
                tab.table->selectionModel()->select(tab.table->model()->index(r, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    QStringList box_texts() const {
        QStringList texts;
        for (const MessageBox::Shown &box : boxes)
            texts.append(box.title + QStringLiteral(" | ") + box.text);
        return texts;
    }
    static QByteArray read_bytes(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString saved_path() const {
        const QString text = boxes.isEmpty() ? QString() : boxes.last().text;
        return QDir::fromNativeSeparators(text.section(QLatin1Char('\n'), 1));
    }

    QList<MessageBox::Shown> boxes;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    int dialogs = 0;
    std::function<void(QDialog &)> card_step;
};

TEST_F(EmployeesTabTest, ListsHeadersAndAnEmptyRegister) {
    EmployeesTab tab;
    EXPECT_EQ(items_of(tab.view_mode_combo), (QStringList{"Реестр сотрудников", "Проблемные сотрудники"}));
    EXPECT_EQ(items_of(tab.preset_filter),
              (QStringList{"Все", "Требуют внимания", "Патент не проверен", "Патент истекает скоро", "Патент истёк",
                           "РКЛ не проверен", "Требуется повторная проверка", "Нет доказательств",
                           "Только проблемные"}));
    EXPECT_EQ(items_of(tab.problem_filter), (QStringList{"Все проблемные", "Без проверки", "Истекают сроки",
                                                         "Просрочено", "Без вложений", "Устаревшие проверки"}));
    for (QComboBox *combo : {tab.inn_verification_filter, tab.patent_verification_filter, tab.rkl_verification_filter})
        EXPECT_EQ(items_of(combo), (QStringList{"Все", "Есть проверка", "Нет проверки", "Устарела"}));
    EXPECT_EQ(items_of(tab.deadline_filter), (QStringList{"Все сроки", "Просроченные", "Критические", "Есть проблемы"}));
    EXPECT_EQ(items_of(tab.employer_filter), QStringList{"Все работодатели"});
    EXPECT_EQ(items_of(tab.location_filter), QStringList{"Все точки"});
    EXPECT_EQ(items_of(tab.status_filter), QStringList{"Все статусы"});
    EXPECT_EQ(items_of(tab.legal_status_filter), QStringList{"Все основания"});
    EXPECT_EQ(tab.search_edit->placeholderText(), QStringLiteral("Поиск по ФИО, работодателю, точке, документу"));
    EXPECT_EQ(headers_of(tab.table), EmployeesTab::REGISTER_HEADERS);
    EXPECT_EQ(tab.table->rowCount(), 0);
    EXPECT_EQ(tab.info_label->text(),
              QStringLiteral("Показано сотрудников: 0 из 0. Выбрано: 0. По умолчанию сотрудники отсортированы по "
                             "важности. Двойной клик открывает карточку, ПКМ по строке — быстрые действия."));
    ASSERT_EQ(tab.counter_labels.size(), 6);
    for (QLabel *label : tab.counter_labels) {
        EXPECT_EQ(label->property("counter_value").toInt(), 0);
        EXPECT_EQ(label->property("counter_palette").toString(), QStringLiteral("#cbd5e1"));
    }
    EXPECT_EQ(tab.export_button->text(), QStringLiteral("Экспорт реестра"));
    EXPECT_FALSE(tab.table->isSortingEnabled());
    EXPECT_FALSE(tab.table->horizontalHeader()->isSortIndicatorShown());
}

TEST_F(EmployeesTabTest, SteeringDrawsOnceAndFiltersComeBackByIdAfterARefill) {
    const qint64 alpha = employer(QStringLiteral("ООО Альфа"));
    const qint64 beta = employer(QStringLiteral("ООО Бета"));
    const qint64 a = employee(QStringLiteral("Алиев"));
    const qint64 b = employee(QStringLiteral("Бобров"));
    employ(a, alpha);
    const qint64 b_work = employ(b, beta);
    EmployeesTab tab;
    EXPECT_EQ(items_of(tab.employer_filter), (QStringList{"Все работодатели", "ООО Альфа", "ООО Бета"}));

    int draws = tab.draw_count_for_tests();
    tab.refresh_data();
    EXPECT_EQ(tab.draw_count_for_tests(), draws + 1);

    // Another screen's protocol: signals blocked, items by exact text, one explicit redraw.
    draws = tab.draw_count_for_tests();
    {
        const QSignalBlocker b1(tab.preset_filter);
        const QSignalBlocker b2(tab.search_edit);
        tab.preset_filter->setCurrentText(QStringLiteral("Нет доказательств"));
        tab.search_edit->setText(QStringLiteral("Алиев"));
    }
    EXPECT_EQ(tab.draw_count_for_tests(), draws);
    tab.refresh_filtered_table();
    EXPECT_EQ(tab.draw_count_for_tests(), draws + 1);

    tab.employer_filter->setCurrentIndex(2);
    tab.inn_verification_filter->setCurrentIndex(2);
    tab.deadline_filter->setCurrentIndex(1);
    draws = tab.draw_count_for_tests();
    tab.reset_filters();
    EXPECT_EQ(tab.draw_count_for_tests(), draws + 1);
    for (QComboBox *combo : {tab.view_mode_combo, tab.preset_filter, tab.employer_filter, tab.inn_verification_filter,
                             tab.deadline_filter})
        EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_TRUE(tab.search_edit->text().isEmpty());

    // Chosen by id: a renamed employer stays chosen; one that no longer occurs falls back.
    tab.employer_filter->setCurrentIndex(2);
    EXPECT_EQ(shown_ids(tab.table), QList<qint64>{b});
    EmployerRepository().update(beta, {{QStringLiteral("short_name"), QStringLiteral("АО Бета-Плюс")}});
    tab.refresh_data();
    EXPECT_EQ(tab.employer_filter->currentText(), QStringLiteral("АО Бета-Плюс"));
    EXPECT_EQ(current_combo_id(tab.employer_filter), beta);
    EXPECT_EQ(shown_ids(tab.table), QList<qint64>{b});
    EmploymentRepository().delete_record(b_work);
    tab.refresh_data();
    EXPECT_EQ(tab.employer_filter->currentIndex(), 0);
    EXPECT_EQ(items_of(tab.employer_filter), (QStringList{"Все работодатели", "ООО Альфа"}));
    EXPECT_EQ(shown_ids(tab.table).size(), 2);
}

TEST_F(EmployeesTabTest, CountersCountBeforeTheQuickFilterAndTheProblemViewHidesThem) {
    const qint64 archived = employee(QStringLiteral("Архипов"), {{QStringLiteral("status"), QStringLiteral("Архив")}});
    const qint64 active = employee(QStringLiteral("Беков"));
    EmployeesTab tab;
    ASSERT_EQ(tab.table->rowCount(), 2);
    tab.preset_filter->setCurrentText(QStringLiteral("Требуют внимания"));
    EXPECT_EQ(tab.counter_labels[0]->property("counter_value").toInt(), 2);
    EXPECT_EQ(tab.counter_labels[0]->property("counter_title").toString(), QStringLiteral("Всего работников"));

    tab.view_mode_combo->setCurrentText(QStringLiteral("Проблемные сотрудники"));
    EXPECT_EQ(headers_of(tab.table), EmployeesTab::PROBLEM_HEADERS);
    EXPECT_TRUE(tab.summary_group->isHidden());
    EXPECT_FALSE(tab.problem_filter->isHidden());
    EXPECT_FALSE(tab.preset_filter->isEnabled());
    EXPECT_FALSE(tab.deadline_filter->isEnabled());
    EXPECT_EQ(tab.export_button->text(), QStringLiteral("Экспорт списка проблемных"));
    // Nobody is checked, so the active employee is a problem one; the archived never shows here.
    EXPECT_EQ(shown_ids(tab.table), QList<qint64>{active});
    EXPECT_TRUE(tab.info_label->text().startsWith(QStringLiteral("Проблемных сотрудников: 1 из 2. Выбрано: 0.")));
    EXPECT_EQ(tab.table->item(0, 2)->text(), QStringLiteral("Данные")); // no birth date, passport, citizenship
    EXPECT_EQ(tab.table->item(0, 1)->text(), QStringLiteral("Без привязки"));
    EXPECT_EQ(tab.table->item(0, 0)->foreground().color(), QColor(QStringLiteral("#c62828")));

    tab.view_mode_combo->setCurrentIndex(0);
    EXPECT_TRUE(tab.problem_filter->isHidden());
    EXPECT_TRUE(tab.preset_filter->isEnabled());
    Q_UNUSED(archived);
}

TEST_F(EmployeesTabTest, ImportanceOrderUntilAHeaderIsClickedThenThatColumnAlsoAfterRefills) {
    // Complete key data, so the only difference is an expired patent for "Яшин".
    const QVariantMap complete{{QStringLiteral("birth_date"), QStringLiteral("1990-01-01")},
                               {QStringLiteral("citizenship"), QStringLiteral("Узбекистан")},
                               {QStringLiteral("passport_number"), QStringLiteral("123")}};
    const qint64 a = employee(QStringLiteral("Абаев"), complete);
    QVariantMap expired = complete;
    expired.insert(QStringLiteral("legal_status"), QStringLiteral("Патент"));
    expired.insert(QStringLiteral("patent_number"), QStringLiteral("777"));
    expired.insert(QStringLiteral("patent_expiry_date"), QStringLiteral("2025-01-01"));
    const qint64 y = employee(QStringLiteral("Яшин"), expired);
    EmployeesTab tab;
    EXPECT_EQ(shown_ids(tab.table), (QList<qint64>{y, a}));
    emit tab.table->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(shown_ids(tab.table), (QList<qint64>{a, y}));
    tab.refresh_data();
    EXPECT_EQ(shown_ids(tab.table), (QList<qint64>{a, y}));
    emit tab.table->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(shown_ids(tab.table), (QList<qint64>{y, a}));
    // The export keeps the built order whatever the header sort shows.
    emit tab.table->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(tab.shown_registry_rows().first().id, y);
}

TEST_F(EmployeesTabTest, SelectionAndTheSingleRecordActions) {
    const qint64 a = employee(QStringLiteral("Алиев"));
    const qint64 b = employee(QStringLiteral("Бобров"));
    EmployeesTab tab;
    select_ids(tab, {a, b});
    const QList<qint64> selected = tab.selected_employee_ids();
    EXPECT_EQ(std::set<qint64>(selected.begin(), selected.end()), (std::set<qint64>{a, b}));
    EXPECT_TRUE(tab.info_label->text().contains(QStringLiteral("Выбрано: 2.")));
    tab.open_selected_card();
    tab.edit_employee();
    tab.delete_employee();
    EXPECT_EQ(box_texts(), (QStringList{"Работники | Выберите одного работника для открытия карточки.",
                                        "Работники | Выберите одного работника для открытия карточки.",
                                        "Работники | Выберите одного работника для удаления."}));
    EXPECT_EQ(dialogs, 0);

    boxes.clear();
    select_ids(tab, {b});
    answer = QMessageBox::No;
    tab.delete_employee();
    EXPECT_EQ(tab.table->rowCount(), 2);
    answer = QMessageBox::Yes;
    tab.delete_employee();
    EXPECT_EQ(box_texts(), (QStringList{"Удаление работника | Удалить запись «Бобров Иван»?",
                                        "Удаление работника | Удалить запись «Бобров Иван»?"}));
    EXPECT_EQ(shown_ids(tab.table), QList<qint64>{a});
    EXPECT_FALSE(EmployeeRepository().get_by_id(b).has_value());
}

TEST_F(EmployeesTabTest, EditStoresTheCardAndAGoneRowOpensNoCard) {
    const qint64 a = employee(QStringLiteral("Алиев"));
    const qint64 b = employee(QStringLiteral("Бобров"));
    EmployeesTab tab;
    card_step = [](QDialog &dialog) {
        auto *card = qobject_cast<EmployeeDialog *>(&dialog);
        ASSERT_NE(card, nullptr);
        qobject_cast<QLineEdit *>(card->input(QStringLiteral("last_name")))->setText(QStringLiteral("Алиева"));
        card->save_button->click();
    };
    select_ids(tab, {a});
    tab.edit_employee();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(EmployeeRepository().get_by_id(a)->value(QStringLiteral("last_name")).toString(), QStringLiteral("Алиева"));
    EXPECT_EQ(tab.table->item(0, 0)->text(), QStringLiteral("Алиева Иван")); // refreshed without a window

    // Deleted elsewhere after the tab drew it.
    select_ids(tab, {b});
    EmployeeRepository().delete_record(b);
    boxes.clear();
    tab.edit_employee();
    EXPECT_EQ(dialogs, 1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].kind, MessageBox::Kind::Warning);
    EXPECT_EQ(box_texts(), QStringList{"Работники | Карточка работника не найдена."});
    EXPECT_EQ(shown_ids(tab.table), QList<qint64>{a});
}

TEST_F(EmployeesTabTest, ArchiveRestoreAndRecalculateReportWhatTheyDid) {
    const qint64 a = employee(QStringLiteral("Алиев"), {{QStringLiteral("status"), QStringLiteral("Архив")}});
    const qint64 b = employee(QStringLiteral("Бобров"), {{QStringLiteral("passport_expiry_date"), QStringLiteral("2026-01-01")}});
    EmployeesTab tab;
    tab.archive_selected();
    tab.recalculate_deadlines_for_selected();
    EXPECT_EQ(box_texts(), (QStringList{"Работники | Выберите хотя бы одного работника.",
                                        "Работники | Выберите хотя бы одного работника."}));
    boxes.clear();
    select_ids(tab, {a, b});
    tab.archive_selected();
    EXPECT_EQ(box_texts(), (QStringList{"Архивировать сотрудников | Архивировать 2 выбранных сотрудников?",
                                        "Работники | Обновлено сотрудников: 2. Новый статус: Архив."}));
    EXPECT_EQ(EmployeeRepository().get_by_id(b)->value(QStringLiteral("status")).toString(), QStringLiteral("Архив"));

    boxes.clear();
    select_ids(tab, {b});
    tab.restore_selected();
    EXPECT_EQ(box_texts(), (QStringList{"Восстановить сотрудников | Восстановить 1 выбранных сотрудников?",
                                        "Работники | Обновлено сотрудников: 1. Новый статус: Активный."}));
    boxes.clear();
    select_ids(tab, {b});
    tab.recalculate_deadlines_for_selected();
    EXPECT_EQ(box_texts(),
              QStringList{"Контроль сроков | Пересчитано сотрудников: 1.\nОбновлено записей сроков: 1."});
}

TEST_F(EmployeesTabTest, RegisterExportBytesNameAndAFolderThatCannotBeWritten) {
    const qint64 alpha = employer(QStringLiteral("ООО Альфа"));
    const qint64 a = employee(QStringLiteral("Ким;Ли"));
    const qint64 b = employee(QStringLiteral("Бобров"));
    employ(a, alpha);
    employ(b, alpha);
    EmployeesTab tab;
    tab.export_current_view();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Экспорт"));
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Реестр сотрудников сохранен:\n")));
    const QString path = saved_path();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(get_exports_root()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(path).fileName().contains(QStringLiteral("ООО Альфа"))) << path.toStdString();
    const QByteArray bytes = read_bytes(path);
    const QByteArray header = QStringLiteral("ФИО;Работодатель;Точка;Статус работника;Основание пребывания/работы;"
                                             "Патент / РВП / ВНЖ;Сроки;Проверки;Вложения / фото;Последняя активность\r\n")
                                  .toUtf8();
    EXPECT_TRUE(bytes.startsWith(QByteArray("\xEF\xBB\xBF") + header));
    const QList<QByteArray> lines = bytes.mid(3).split('\n');
    ASSERT_EQ(lines.size(), 4); // header, two rows, the empty tail after the last CR LF
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Бобров Иван;ООО Альфа;;Активный;").toUtf8())) << lines[1].constData();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("\"Ким;Ли Иван\";ООО Альфа;").toUtf8())) << lines[2].constData();
    EXPECT_TRUE(lines[2].endsWith('\r'));

    // Only the selected rows are written; the second file gets a name of its own.
    boxes.clear();
    select_ids(tab, {a});
    tab.export_current_view();
    const QString second = saved_path();
    EXPECT_NE(second, path);
    EXPECT_EQ(read_bytes(second).count('\n'), 2);

    // The exports folder is a file: a warning, never the success text.
    QDir(get_exports_root()).removeRecursively();
    QFile blocker(get_exports_root());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    boxes.clear();
    tab.export_current_view();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].kind, MessageBox::Kind::Warning);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Работники"));
    EXPECT_FALSE(boxes[0].text.contains(QStringLiteral("сохранен:")));
}

TEST_F(EmployeesTabTest, ProblemExportIsNamedAfterTheProblemListAndEmptyExportsSaySo) {
    EmployeesTab empty;
    empty.export_current_view();
    empty.view_mode_combo->setCurrentText(QStringLiteral("Проблемные сотрудники"));
    empty.export_current_view();
    EXPECT_EQ(box_texts(), (QStringList{"Экспорт | Нет данных для экспорта.",
                                        "Экспорт | Нет проблемных сотрудников для экспорта."}));

    const qint64 alpha = employer(QStringLiteral("ООО Альфа"));
    const qint64 beta = employer(QStringLiteral("ООО Бета"));
    employ(employee(QStringLiteral("Алиев")), alpha);
    employ(employee(QStringLiteral("Бобров")), beta);
    EmployeesTab tab;
    tab.view_mode_combo->setCurrentText(QStringLiteral("Проблемные сотрудники"));
    tab.problem_filter->setCurrentText(QStringLiteral("Без вложений"));
    boxes.clear();
    tab.export_current_view();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Список проблемных сотрудников сохранен:\n")));
    const QString name = QFileInfo(saved_path()).fileName();
    EXPECT_TRUE(name.startsWith(QStringLiteral("Без вложений"))) << name.toStdString();
    EXPECT_FALSE(name.contains(QStringLiteral("ООО"))) << name.toStdString(); // two employers: no subject
    EXPECT_TRUE(read_bytes(saved_path())
                    .startsWith(QByteArray("\xEF\xBB\xBF") +
                                QStringLiteral("ФИО;Работодатель;Точка;Проблемы;Сроки;Проверки;Последняя активность\r\n")
                                    .toUtf8()));
    tab.problem_filter->setCurrentIndex(0);
    boxes.clear();
    tab.export_current_view();
    EXPECT_TRUE(QFileInfo(saved_path()).fileName().startsWith(QStringLiteral("Проблемные сотрудники")));
}

TEST_F(EmployeesTabTest, BulkPacketsCountEveryoneAndListFiveDetails) {
    QList<qint64> ids;
    for (int i = 0; i < 12; ++i)
        ids.append(employee(QStringLiteral("Работник%1").arg(QChar(u'А' + i))));
    const std::set<qint64> failing(ids.begin(), ids.begin() + 7);
    set_migration_summary_generator([&](qint64 employee_id, const std::optional<QString> &folder) -> QString {
        if (failing.count(employee_id))
            throw DocumentGenerationError(QStringLiteral("Шаблон не найден"));
        const QString target = folder.value_or(get_exports_root());
        QDir().mkpath(target);
        const QString path = QDir(target).filePath(QStringLiteral("Сводка.docx"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("docx");
        return path;
    });
    EmployeesTab tab;
    tab.generate_packets_for_selected();
    EXPECT_EQ(box_texts(), QStringList{"Работники | Выберите хотя бы одного работника для формирования пакетов "
                                       "миграционного контроля."});
    boxes.clear();
    select_ids(tab, ids);
    tab.generate_packets_for_selected();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].title + QStringLiteral(" | ") + boxes[0].text,
              QStringLiteral("Пакеты миграционного контроля | Сформировать пакеты миграционного контроля для 12 "
                             "сотрудников?"));
    EXPECT_EQ(boxes[1].kind, MessageBox::Kind::Warning);
    const QStringList lines = boxes[1].text.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines.mid(0, 6), (QStringList{"Пакетная генерация завершена.", "Успешно: " + lines[1].mid(9),
                                            lines[2], "Пропущено: 7", "", "Подробности:"}));
    int skipped_details = 0;
    for (const QString &line : lines)
        skipped_details += int(line.endsWith(QStringLiteral(": Шаблон не найден")));
    EXPECT_EQ(skipped_details, 5);
    const int successes = lines[1].mid(9).toInt();
    const int warned = lines[2].mid(QStringLiteral("С предупреждениями: ").size()).toInt();
    EXPECT_EQ(successes + warned, 5);
}

TEST_F(EmployeesTabTest, ContextMenuEntriesAndTheJumpIntoThePatentTab) {
    const qint64 plain = employee(QStringLiteral("Алиев"), {{QStringLiteral("legal_status"), QStringLiteral("ВНЖ")}});
    const qint64 patent = employee(QStringLiteral("Бобров"), {{QStringLiteral("legal_status"), QStringLiteral("Патент")}});
    {
        EmployeesTab tab;
        std::unique_ptr<QMenu> menu = tab.build_context_menu(plain);
        ASSERT_NE(menu, nullptr);
        QStringList texts;
        for (QAction *action : menu->actions())
            texts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
        EXPECT_EQ(texts, (QStringList{"Открыть карточку работника", "Сформировать пакет миграционного контроля",
                                      "Сформировать сводку миграционного контроля", "Открыть проверку патента",
                                      "Открыть проверку РКЛ", "Приложить доказательство", "—",
                                      "Открыть Патентный контур"}));
        EXPECT_FALSE(find_action(menu.get(), QStringLiteral("Открыть проверку патента"))->isEnabled());
        EXPECT_FALSE(find_action(menu.get(), QStringLiteral("По патенту"))->isEnabled());
        EXPECT_TRUE(find_action(menu.get(), QStringLiteral("По РКЛ"))->isEnabled());
        EXPECT_FALSE(find_action(menu.get(), QStringLiteral("Открыть Патентный контур"))->isEnabled());
        EXPECT_EQ(tab.build_context_menu(999), nullptr);

        // The card opens with the initial action; the responder sees the card.
        find_action(menu.get(), QStringLiteral("Открыть проверку РКЛ"))->trigger();
        EXPECT_GE(dialogs, 1);
    }
    MainWindow window;
    std::unique_ptr<QMenu> menu = window.employees_tab->build_context_menu(patent);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(find_action(menu.get(), QStringLiteral("Открыть проверку патента"))->isEnabled());
    QAction *jump = find_action(menu.get(), QStringLiteral("Открыть Патентный контур"));
    ASSERT_TRUE(jump->isEnabled());
    int changes = 0;
    QObject::connect(window.patent_workflow_tab->employee_filter, &QComboBox::currentIndexChanged,
                     [&changes] { ++changes; });
    jump->trigger();
    EXPECT_EQ(window.tab_widget->currentWidget(), window.patent_workflow_tab);
    EXPECT_EQ(current_combo_id(window.patent_workflow_tab->employee_filter), patent);
    EXPECT_GE(changes, 1); // an ordinary change, signals on
}

} // namespace
