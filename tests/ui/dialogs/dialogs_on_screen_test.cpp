// Every card and dialog on the screens users have: the keyboard reaches its buttons, and it
// fits a 1024 × 768 screen with its buttons in view.

#include "database/init_db.h"
#include "repositories/employee_repository.h"
#include "repositories/employer_repository.h"
#include "services/employer_inn_autofill_service.h"
#include "services/official_document_precheck_service.h"
#include "services/update_service.h"
#include "support/test_env.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/assisted_verification_dialog.h"
#include "ui/dialogs/attachment_dialog.h"
#include "ui/dialogs/employee_debt_dialog.h"
#include "ui/dialogs/employee_dialog.h"
#include "ui/dialogs/employer_dialog.h"
#include "ui/dialogs/employer_inn_autofill_dialog.h"
#include "ui/dialogs/employer_inn_fallback_dialog.h"
#include "ui/dialogs/employment_dialog.h"
#include "ui/dialogs/inn_document_dialog.h"
#include "ui/dialogs/location_dialog.h"
#include "ui/dialogs/official_document_precheck_dialog.h"
#include "ui/dialogs/patent_workflow_dialog.h"
#include "ui/dialogs/patent_workflow_item_dialog.h"
#include "ui/dialogs/payout_item_dialog.h"
#include "ui/dialogs/payout_register_dialog.h"
#include "ui/dialogs/payroll_adjustment_dialog.h"
#include "ui/dialogs/placeholder_catalog_dialog.h"
#include "ui/dialogs/shift_batch_dialog.h"
#include "ui/dialogs/shift_entry_dialog.h"
#include "ui/dialogs/update_available_dialog.h"
#include "ui/dialogs/whats_new_dialog.h"
#include "ui/message_box.h"
#include "ui/qt_localization.h"
#include "ui/widgets/form_scroll_area.h"
#include "ui/window_size.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Holds a factory rather than a dialog: the table is filled before main() runs, when there is no
// application or database yet, and each test needs a card in its initial state.
struct Card {
    const char *name;
    std::function<std::unique_ptr<QDialog>()> make;
};

// Switches on the input, choice, comment and evidence parts together, so the dialog is measured
// with all of these rows in it.
AssistedVerificationDialog::Options assisted_options() {
    AssistedVerificationDialog::Options options;
    options.title = QStringLiteral("Проверка РКЛ");
    options.instructions = QStringLiteral("Откройте официальный сервис МВД, выполните поиск по данным работника.");
    options.reference_url = QStringLiteral("https://xn--b1aew.xn--p1ai/rkl");
    options.copy_text = QStringLiteral("Проверка РКЛ через официальный сервис МВД\nФИО: Каримов Рустам");
    options.input_label = QStringLiteral("ИНН");
    options.choice_options = {{QStringLiteral("not_found"), QStringLiteral("Не найден в РКЛ")}};
    options.allow_comment = true;
    options.allow_evidence = true;
    return options;
}

// Used for two cards: as it is for the autofill dialog, and with its flags changed for the
// fallback dialog.
EmployerAutofillResult autofill_result() {
    EmployerAutofillResult result;
    result.inn = QStringLiteral("7707083893");
    result.fields = {{QStringLiteral("full_name"), QStringLiteral("Публичное акционерное общество «Сбербанк России»")},
                     {QStringLiteral("short_name"), QStringLiteral("ПАО Сбербанк")},
                     {QStringLiteral("employer_type"), QStringLiteral("Юрлицо")}};
    result.message = QStringLiteral("Данные получены с сервера проверок.");
    result.is_live = true;
    return result;
}

// A refusal with a message of several lines, so that the report takes more room than a single line
// would.
PrecheckReport precheck_report() {
    PrecheckReport report;
    report.status_label = QStringLiteral("Не готово");
    report.status_tone = QStringLiteral("danger");
    report.title = QStringLiteral("Уведомление о заключении трудового договора");
    report.message = QStringLiteral("Не заполнены поля работника:\n- Дата рождения\n- Паспорт");
    return report;
}

UpdateCheckResult update_info() {
    UpdateCheckResult info;
    info.success = true;
    info.current_version = QStringLiteral("1.0.0");
    info.latest_version = QStringLiteral("1.1.0");
    info.title = QStringLiteral("Доступна новая версия");
    info.release_notes = {QStringLiteral("Исправления")};
    info.download_page_url = QStringLiteral("https://example.org/download");
    info.updates_page_url = QStringLiteral("https://example.org/updates");
    return info;
}

// Every test below runs through this table, so a dialog added here is checked for keyboard order,
// small screens and scrolling at once. The name appears in failure traces and in picture file
// names.
const Card CARDS[] = {
    {"employee", [] {
         // The map has no id, so this is the card of an employee who is not stored yet, with just
         // the names filled.
         return std::make_unique<EmployeeDialog>(
             nullptr, QVariantMap{{QStringLiteral("last_name"), QStringLiteral("Каримов")},
                                  {QStringLiteral("first_name"), QStringLiteral("Рустам")}});
     }},
    {"employer", [] { return std::make_unique<EmployerDialog>(); }},
    {"employment", [] { return std::make_unique<EmploymentDialog>(); }},
    {"location", [] { return std::make_unique<LocationDialog>(); }},
    {"shift entry", [] { return std::make_unique<ShiftEntryDialog>(); }},
    {"shift batch", [] { return std::make_unique<ShiftBatchDialog>(); }},
    {"payroll adjustment", [] { return std::make_unique<PayrollAdjustmentDialog>(); }},
    {"employee debt", [] { return std::make_unique<EmployeeDebtDialog>(); }},
    {"payout item", [] {
         return std::make_unique<PayoutItemDialog>(
             QVariantMap{{QStringLiteral("employee_full_name"), QStringLiteral("Каримов Рустам")},
                         {QStringLiteral("payable_amount"), 25000.0}});
     }},
    {"payout register", [] { return std::make_unique<PayoutRegisterDialog>(); }},
    {"patent workflow", [] { return std::make_unique<PatentWorkflowDialog>(); }},
    {"patent workflow item", [] {
         return std::make_unique<PatentWorkflowItemDialog>(
             QVariantMap{{QStringLiteral("item_title"), QStringLiteral("Уведомление о приеме")}},
             QStringList{QStringLiteral("Не начат"), QStringLiteral("Готово")});
     }},
    {"attachment", [] { return std::make_unique<AttachmentDialog>(QStringLiteral("/home/user/Документы/скан.pdf")); }},
    {"inn document", [] { return std::make_unique<InnDocumentDialog>(InnDocumentDialog::Prefill{}); }},
    {"assisted verification", [] { return std::make_unique<AssistedVerificationDialog>(assisted_options()); }},
    {"employer inn autofill", [] { return std::make_unique<EmployerInnAutofillDialog>(autofill_result(), QVariantMap{}); }},
    {"employer inn fallback", [] {
         EmployerAutofillResult result = autofill_result();
         // The fallback dialog is given the same fields, but marked as assisted instead of fetched
         // live.
         result.is_live = false;
         result.is_assisted = true;
         return std::make_unique<EmployerInnFallbackDialog>(result, QVariantMap{});
     }},
    {"official document precheck",
     [] { return std::make_unique<OfficialDocumentPrecheckDialog>(precheck_report(), true, true); }},
    {"placeholder catalog", [] { return std::make_unique<PlaceholderCatalogDialog>(); }},
    {"about", [] { return std::make_unique<AboutDialog>(); }},
    {"what's new", [] { return std::make_unique<WhatsNewDialog>(); }},
    {"update available", [] { return std::make_unique<UpdateAvailableDialog>(update_info()); }},
};

// The buttons that close the dialog: its button box's, or its own row of them.
QList<QAbstractButton *> closing_buttons(QDialog &dialog) {
    // May come back empty, as for the placeholder catalogue; the callers' loops over the buttons
    // then check nothing.
    QList<QAbstractButton *> buttons;
    for (QDialogButtonBox *box : dialog.findChildren<QDialogButtonBox *>())
        buttons += box->buttons();
    // These two dialogs lay out their own row of buttons, so the row replaces whatever the button
    // boxes gave instead of being added to it.
    if (auto *precheck = qobject_cast<OfficialDocumentPrecheckDialog *>(&dialog))
        buttons = {precheck->open_employee_button, precheck->open_employer_button, precheck->cancel_button};
    if (auto *update = qobject_cast<UpdateAvailableDialog *>(&dialog))
        buttons = {update->download_button(), update->updates_button(), update->later_button()};
    return buttons;
}

bool inside_scroll_area(const QWidget *widget, const QWidget *top) {
    // Starts at the parent, so a widget that is itself a scroll area does not count as inside one,
    // and stops at `top`, so nothing around the dialog counts either. Text edits and tables are
    // not QScrollArea and are passed over.
    for (const QWidget *w = widget->parentWidget(); w && w != top; w = w->parentWidget())
        if (qobject_cast<const QScrollArea *>(w))
            return true;
    return false;
}

// The scroll area of the dialog's own layout that holds the widget, if any.
const QScrollArea *outer_scroll_area(const QWidget *widget, const QWidget *top) {
    const QScrollArea *outer = nullptr;
    // Goes on to the top instead of stopping at the first hit, so with one area nested in another
    // the outer one is returned.
    for (const QWidget *w = widget->parentWidget(); w && w != top; w = w->parentWidget())
        if (const auto *area = qobject_cast<const QScrollArea *>(w))
            outer = area;
    return outer;
}

// Where a widget's middle sits within `top`, as if every scroll area showed its whole content.
QPoint place_in(const QWidget *widget, const QWidget *top) {
    QPoint place;
    for (const QWidget *w = widget; w && w != top; w = w->parentWidget()) {
        const QWidget *parent = w->parentWidget();
        // The content of a scroll area is a child of its viewport, and its pos() is the scroll
        // offset: scrolled down by 300 it sits at y = -300. That one step is left out, so a field
        // at 400 in the content counts as 400 below the viewport's top however far the area is
        // scrolled.
        const auto *area = parent ? qobject_cast<const QAbstractScrollArea *>(parent->parentWidget()) : nullptr;
        if (!(area && area->viewport() == parent))
            place += w->pos();
    }
    // Only the vertical place is the middle; x stays at the left edge. A low check box and a
    // taller field on one row therefore get nearly the same y.
    return place + QPoint(0, widget->height() / 2);
}

// Whether `after` comes after `before` in reading order: lower, or further right on the same
// line. Widgets in different scroll areas, or one in and one out, compare by the places of
// what holds them in the dialog.
bool reads_after(const QWidget *before, const QWidget *after, const QWidget *dialog) {
    const QScrollArea *a = outer_scroll_area(before, dialog), *b = outer_scroll_area(after, dialog);
    // A widget stands for itself when both share the same outer area or when it lies in none;
    // otherwise its area stands for it. A field far down a long form thus still comes before the
    // Save button under the form, though its unscrolled place may be lower than the button's.
    const QWidget *from_widget = a == b || !a ? before : a, *to_widget = a == b || !b ? after : b;
    const QPoint from = place_in(from_widget, dialog), to = place_in(to_widget, dialog);
    // Middles up to one text height apart count as one line. With a height of 16, y = 100 and y =
    // 110 are the same line and x decides, while y = 100 and y = 120 are two lines and the lower
    // one comes later.
    const bool same_line = std::abs(to.y() - from.y()) <= before->fontMetrics().height();
    return same_line ? to.x() > from.x() : to.y() > from.y();
}

// Every widget that Tab should stop at.
QList<QWidget *> tab_stops(QDialog &dialog) {
    QList<QWidget *> stops;
    // Depends on the dialog being shown, because isVisible() is false before that; widgets on tab
    // pages not in front are left out for the same reason. A widget with a focus proxy is skipped
    // since its proxy takes the focus instead. Comparing with the whole TabFocus flag also accepts
    // policies that contain it, such as StrongFocus.
    for (QWidget *w : dialog.findChildren<QWidget *>())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy())
            stops.append(w);
    return stops;
}

// Gives failure messages a readable name made of the class, the object name if set and a button's
// caption. Null is allowed.
QString describe(const QWidget *w) {
    if (!w)
        return QStringLiteral("(nothing)");
    QString text = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        text += QLatin1Char(' ') + w->objectName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        text += QStringLiteral(" «") + button->text() + QStringLiteral("»");
    return text;
}

class DialogsOnScreenTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        initialize_database();
        // One employee and one employer are stored before the cards are built, so a card that
        // reads these tables finds a row.
        EmployeeRepository().create({{"last_name", QStringLiteral("Абдурахмонов")},
                                     {"first_name", QStringLiteral("Бахтиёр")}});
        EmployerRepository().create({{"short_name", QStringLiteral("ООО «Ромашка и партнёры»")}});
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        // The cards under test are shown directly and do not pass through the runner; this closes
        // at once whatever they might open through it.
        DialogRunner::set_responder_for_tests([](QDialog &dialog) { dialog.reject(); });
        // The buttons' Russian texts, as the program has them.
        translators = install_russian_qt_translators(*qApp);
    }
    void TearDown() override {
        // The translators were handed over to the fixture, so it detaches each from the
        // application and then deletes it; left installed, they would pile up from test to test.
        for (QTranslator *translator : translators) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        // The filter hangs on qApp and would outlive the test. findChild() gives null when there
        // is none, and deleting null does nothing.
        delete qApp->findChild<RussianContextMenuEventFilter *>();
        // Takes back the screen area a test has set, so the next test does not inherit its size.
        set_available_area_for_tests(std::nullopt);
        DialogRunner::reset_for_tests();
        MessageBox::reset_for_tests();
        SandboxTest::TearDown();
    }
    QList<QTranslator *> translators;
    static void show(QDialog &dialog) {
        dialog.show();
        // A failure here ends only this helper, not the test that called it. The event pass that
        // follows lets pending layout work finish, so sizes and places read afterwards are
        // settled.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
    }
};

// Tab goes from the first stop through every field in reading order to the closing
// buttons, out of plain-text fields too, and round again.
TEST_F(DialogsOnScreenTest, TabRunsThroughEveryFieldToTheButtons) {
    for (const Card &card : CARDS) {
        SCOPED_TRACE(card.name);
        const std::unique_ptr<QDialog> dialog = card.make();
        show(*dialog);
        const QList<QWidget *> stops = tab_stops(*dialog);
        // The search for the starting point below takes the first element, which an empty list
        // does not have.
        ASSERT_FALSE(stops.isEmpty());
        // The placeholder catalogue has no buttons of its own to close it.
        const QList<QAbstractButton *> buttons = closing_buttons(*dialog);

        // The list is in child order, which need not be the order on screen, so the starting point
        // is found by place: the topmost stop, and the leftmost of those at the same height.
        QWidget *first = stops.first();
        for (QWidget *w : stops) {
            const QPoint a = place_in(w, dialog.get()), b = place_in(first, dialog.get());
            if (a.y() < b.y() || (a.y() == b.y() && a.x() < b.x()))
                first = w;
        }
        first->setFocus(Qt::TabFocusReason);
        // Asserted, because the loop below sends its keys to the focused widget and compares
        // against this start.
        ASSERT_EQ(QApplication::focusWidget(), first) << describe(first).toStdString();

        QList<QWidget *> order = {first};
        // Ends when the focus is back at the start, is lost, or lands on a stop already visited;
        // 300 is only a ceiling. A field that keeps Tab for itself shows up as the same widget
        // twice, and a path such as A, B, C, B ends at B, so both fail the check for coming round.
        for (int press = 0; press < 300; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            if (now == first || !now || order.contains(now))
                break;
            order.append(now);
        }
        QStringList visited;
        for (const QWidget *w : order)
            visited.append(describe(w));
        const std::string trail = visited.join(QStringLiteral(" → ")).toStdString();
        EXPECT_EQ(QApplication::focusWidget(), first) << "Tab does not come round again: " << trail;
        for (QWidget *w : stops)
            EXPECT_TRUE(order.contains(w)) << "never reached: " << describe(w).toStdString() << "\n" << trail;

        // With no closing buttons this stays -1, and the order check below has nothing to run
        // over.
        int last_button = -1;
        for (QAbstractButton *button : buttons) {
            EXPECT_TRUE(order.contains(button)) << "never reached: " << describe(button).toStdString();
            // The furthest button counts, so the order is checked up to the last of them. A button
            // that was not reached gives -1 and leaves the maximum as it was.
            last_button = std::max(last_button, int(order.indexOf(button)));
        }
        // Up to the buttons each stop lies after the one before: lower, or further right on
        // the same line.
        for (int i = 1; i <= last_button; ++i)
            EXPECT_TRUE(reads_after(order[i - 1], order[i], dialog.get()))
                << describe(order[i]).toStdString() << " comes after " << describe(order[i - 1]).toStdString()
                << "\n" << trail;
    }
}

// The checks of one card on one screen.
void expect_fits_with_buttons_in_view(QDialog &dialog, const QRect &area) {
    // The room a window has there, its frame and title bar left out.
    const QSize room = size_within(QSize(10000, 10000), area);
    // An oversized request of 10000 × 10000 comes back cut to the largest size allowed in the
    // area, so the limit used here follows the rule of size_within() and is not repeated as
    // numbers.
    EXPECT_LE(dialog.width(), room.width());
    EXPECT_LE(dialog.height(), room.height());
    for (QAbstractButton *button : closing_buttons(dialog)) {
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_TRUE(button->isVisible());
        // A button inside a scroll area could be scrolled out of sight even though it lies in view
        // as the dialog opens.
        EXPECT_FALSE(inside_scroll_area(button, &dialog));
        // The button's corner is mapped to the dialog's coordinates, since pos() would be relative
        // to its direct parent. The whole rectangle has to lie inside, not just the corner.
        EXPECT_TRUE(dialog.rect().contains(QRect(button->mapTo(&dialog, QPoint()), button->size())));
    }
    for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>()) {
        // Hidden buttons are skipped, and so are check boxes and radio buttons, which share the
        // base class; the width rule is meant for push and tool buttons.
        if (!button->isVisible() || !(qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button)))
            continue;
        EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
    }
}

// On a 1024 × 768 screen less a task bar, and on a 1366 × 768 laptop that enlarges
// everything by a quarter, every card fits, its closing buttons stay in view outside what
// scrolls, and every button shows its whole text.
TEST_F(DialogsOnScreenTest, EveryCardFitsASmallScreenWithItsButtonsInView) {
    struct Screen {
        const char *name;
        QRect area;
    };
    // The first height is 768 less 40 for the task bar. In the second, 1366 / 1.25 = 1092.8 is
    // taken as 1093, and 768 / 1.25 = 614.4 less the same 40 gives 574.
    const Screen screens[] = {
        {"1024 × 768", QRect(0, 0, 1024, 728)},
        {"1366 × 768 at 125 %", QRect(0, 0, 1093, 574)},
    };
    for (const Screen &screen : screens) {
        SCOPED_TRACE(screen.name);
        // Set before the cards are made, because a card can already choose its size while it is
        // being built.
        set_available_area_for_tests(screen.area);
        for (const Card &card : CARDS) {
            SCOPED_TRACE(card.name);
            const std::unique_ptr<QDialog> dialog = card.make();
            show(*dialog);
            expect_fits_with_buttons_in_view(*dialog, screen.area);
        }
    }
}

// On a large screen the cards open as large as their fields need: nothing scrolls.
TEST_F(DialogsOnScreenTest, OnALargeScreenNoFormScrolls) {
    set_available_area_for_tests(QRect(0, 0, 1920, 1040));
    for (const Card &card : CARDS) {
        SCOPED_TRACE(card.name);
        const std::unique_ptr<QDialog> dialog = card.make();
        show(*dialog);
        // A scroll bar with a maximum of 0 has no range, which means that the content fits the
        // viewport. Cards without such an area pass with nothing to check.
        for (FormScrollArea *form : dialog->findChildren<FormScrollArea *>()) {
            EXPECT_EQ(form->verticalScrollBar()->maximum(), 0);
            EXPECT_EQ(form->horizontalScrollBar()->maximum(), 0);
        }
    }
}

// With KADRION_SHOTS naming a folder, saves a picture of every card as it opens on this
// machine's screen (run under a virtual X server of the size to look at).
TEST_F(DialogsOnScreenTest, PicturesForAPersonToLookAt) {
    const QString folder = qEnvironmentVariable("KADRION_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KADRION_SHOTS names no folder";
    // mkpath() also succeeds when the folder is already there, so the pictures can be taken again
    // into the same place.
    ASSERT_TRUE(QDir().mkpath(folder));
    // With no screen area known the size becomes 0 × 0, which ends up in the file names but does
    // not stop the pictures.
    const QSize screen = available_screen_area(nullptr).value_or(QRect()).size();
    for (const Card &card : CARDS) {
        const std::unique_ptr<QDialog> dialog = card.make();
        show(*dialog);
        // On an area of 1024 × 728 the About card is saved as "1024x728 about.png", so runs on
        // screens of different sizes can share a folder.
        const QString name = QStringLiteral("%1x%2 %3.png").arg(screen.width()).arg(screen.height()).arg(QString::fromLatin1(card.name));
        EXPECT_TRUE(dialog->grab().save(QDir(folder).filePath(name))) << card.name;
    }
}

}  // namespace
