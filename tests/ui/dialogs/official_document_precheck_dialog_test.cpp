/*
 * Checks the dialog that shows a precheck report and lets the user go to the worker's card, go to
 * the employer's card or cancel. The first test reads the widgets straight after construction. The
 * other two run the dialog through DialogRunner, where a responder presses the buttons in place of
 * a user, and compare both the result code and selected_action(). The responder is set through a
 * static call and outlives the test body, so the fixture resets it after each test.
 */
#include "ui/dialogs/official_document_precheck_dialog.h"

#include "ui/dialog_runner.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>

namespace {

// All three parameters are strings, so swapped arguments still compile: the order is status label,
// summary, message. Fields not set here keep the defaults of PrecheckReport.
PrecheckReport report_of(const QString &status, const QString &summary, const QString &message) {
    PrecheckReport report;
    report.status_label = status;
    report.summary_text = summary;
    report.message = message;
    return report;
}

class OfficialDocumentPrecheckDialogTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a responder that refers to the finished test's locals
    // is never left for the next one.
    void TearDown() override { DialogRunner::reset_for_tests(); }

    // Runs the dialog through the runner with the responder's action; the result and the
    // chosen action.
    static std::pair<int, QString> run(OfficialDocumentPrecheckDialog &dialog,
                                       const std::function<void(OfficialDocumentPrecheckDialog &)> &act) {
        // The lambda holds act by reference and is valid only until run() returns, so each call
        // installs a new one. The cast is unchecked and relies on the dialog passed in being the
        // one that is shown.
        DialogRunner::set_responder_for_tests(
            [&](QDialog &shown) { act(static_cast<OfficialDocumentPrecheckDialog &>(shown)); });
        // The action is read only after the runner returns, when the click or the closing has
        // already taken effect.
        const int result = DialogRunner::run(dialog);
        return {result, dialog.selected_action()};
    }
};

TEST_F(OfficialDocumentPrecheckDialogTest, ShowsTheReportAndEnablesTheCardButtonsByTheFlags) {
    struct Case {
        const char *name;
        PrecheckReport report;
        bool employee;
        bool employer;
        QString status_line;
    };
    // The status line joins label and summary with ": ". An empty label is replaced by "Нужны
    // данные", and an empty summary leaves the label alone without a colon, so "Не готово" with no
    // summary stays "Не готово".
    const Case cases[] = {
        {"missing data, both cards",
         report_of(QStringLiteral("Частично готово"), QStringLiteral("Есть обязательные поля, которые нужно дозаполнить"),
                   QStringLiteral("Работник:\n- Серия паспорта")),
         true, true, QStringLiteral("Частично готово: Есть обязательные поля, которые нужно дозаполнить")},
        {"no status label",
         report_of(QString(), QStringLiteral("Не хватает обязательных данных для официальной формы"), QString()), true,
         false, QStringLiteral("Нужны данные: Не хватает обязательных данных для официальной формы")},
        {"a report about Excel: no card to open",
         report_of(QStringLiteral("Недоступно"), QStringLiteral("Для генерации нужен LibreOffice (soffice)"),
                   QStringLiteral("Для генерации шаблона нужен LibreOffice (soffice).")),
         false, false, QStringLiteral("Недоступно: Для генерации нужен LibreOffice (soffice)")},
        {"no summary", report_of(QStringLiteral("Не готово"), QString(), QString()), false, true,
         QStringLiteral("Не готово")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OfficialDocumentPrecheckDialog dialog(c.report, c.employee, c.employer);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Проверка готовности документа"));
        EXPECT_EQ(dialog.size(), QSize(700, 520));
        EXPECT_EQ(dialog.status_label->text(), c.status_line);
        // With QLabel's default automatic format, report text that looks like markup would be
        // rendered instead of shown as written.
        EXPECT_EQ(dialog.status_label->textFormat(), Qt::PlainText);
        EXPECT_EQ(dialog.intro_label->text(),
                  QStringLiteral("Перед формированием официальной формы заполните обязательные реквизиты. Ниже "
                                 "показано, каких данных не хватает."));
        EXPECT_EQ(dialog.message_edit->toPlainText(), c.report.message);
        EXPECT_TRUE(dialog.message_edit->isReadOnly());
        EXPECT_EQ(dialog.open_employee_button->isEnabled(), c.employee);
        EXPECT_EQ(dialog.open_employer_button->isEnabled(), c.employer);
        EXPECT_TRUE(dialog.cancel_button->isEnabled());
        // The action is "cancel" before anything is pressed, so a dialog dismissed in any other
        // way needs no action of its own.
        EXPECT_EQ(dialog.selected_action(), QStringLiteral("cancel"));
    }
}

TEST_F(OfficialDocumentPrecheckDialogTest, EachButtonGivesItsActionAndOnlyTheCardsAccept) {
    struct Case {
        const char *name;
        std::function<void(OfficialDocumentPrecheckDialog &)> act;
        int result;
        QString action;
    };
    const Case cases[] = {
        {"worker", [](OfficialDocumentPrecheckDialog &d) { d.open_employee_button->click(); }, QDialog::Accepted,
         QStringLiteral("open_employee")},
        {"employer", [](OfficialDocumentPrecheckDialog &d) { d.open_employer_button->click(); }, QDialog::Accepted,
         QStringLiteral("open_employer")},
        {"cancel", [](OfficialDocumentPrecheckDialog &d) { d.cancel_button->click(); }, QDialog::Rejected,
         QStringLiteral("cancel")},
        {"window closed",
         [](OfficialDocumentPrecheckDialog &d) {
             // sendEvent() delivers the event before it returns, so the dialog's close handling
             // runs inside the responder, with no window system involved.
             QCloseEvent event;
             QCoreApplication::sendEvent(&d, &event);
         },
         QDialog::Rejected, QStringLiteral("cancel")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both flags are true so that both card buttons can be clicked; the empty report plays no
        // part in the outcome.
        OfficialDocumentPrecheckDialog dialog(report_of(QString(), QString(), QString()), true, true);
        const auto [result, action] = run(dialog, c.act);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(action, c.action);
    }
}

TEST_F(OfficialDocumentPrecheckDialogTest, ADisabledCardButtonChoosesNothing) {
    OfficialDocumentPrecheckDialog dialog(report_of(QStringLiteral("Недоступно"), QString(), QString()), false, false);
    // click() on a disabled button does nothing in Qt, so neither press may change the action or
    // end the dialog.
    const auto [result, action] = run(dialog, [](OfficialDocumentPrecheckDialog &d) {
        d.open_employee_button->click();
        d.open_employer_button->click();
    });
    EXPECT_EQ(result, QDialog::Rejected); // left open, closed by the runner
    EXPECT_EQ(action, QStringLiteral("cancel"));
}

} // namespace
