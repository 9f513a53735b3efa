/*
 * Runs guard_generation over actions that succeed or throw, and compares the message box it leaves
 * behind with the expected one. MessageBox keeps the boxes it showed and the responder that
 * answers them in state shared by the whole program. That state is therefore reset around the test
 * and again before each case.
 */
#include "ui/ui_guard.h"

#include "errors.h"
#include "ui/message_box.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

class UiGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageBox::reset_for_tests();
        // Answers each box with Ok in place of a user.
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
    }
    void TearDown() override { MessageBox::reset_for_tests(); }
};

// What a generation's failure shows: its own errors as they stand, anything else after the
// fixed first line; nothing at all when it succeeds.
TEST_F(UiGuardTest, GenerationShowsItsOwnErrorsUnchangedAndTheRestAfterTheFirstLine) {
    const QString first_line = QStringLiteral("Не удалось сформировать пакет документов.");
    struct Case {
        const char *name;
        std::function<void()> action;
        QString shown; // empty: no box
    };
    // The thrown type decides the text. DataStorageError("Диск заполнен.") gives the first line, a
    // newline and its message, while DocumentGenerationError keeps its own text alone. The int 42
    // carries no message, so a fixed text stands in for it.
    const Case cases[] = {
        {"succeeds", [] {}, QString()},
        {"invalid input", [] { throw InvalidArgumentError(QStringLiteral("Выберите работника.")); },
         QStringLiteral("Выберите работника.")},
        {"invalid date", [] { throw DateValidationError(QStringLiteral("Дата указана неверно.")); },
         QStringLiteral("Дата указана неверно.")},
        {"generation error",
         [] { throw DocumentGenerationError(QStringLiteral("Файл официального источника не найден:\n/x.docx")); },
         QStringLiteral("Файл официального источника не найден:\n/x.docx")},
        {"storage error", [] { throw DataStorageError(QStringLiteral("Диск заполнен.")); },
         first_line + QStringLiteral("\nДиск заполнен.")},
        {"engine error", [] { throw DatabaseIntegrityError(QStringLiteral("история недоступна"), 19); },
         first_line + QStringLiteral("\nистория недоступна")},
        {"standard exception", [] { throw std::runtime_error("сбой"); }, first_line + QStringLiteral("\nсбой")},
        {"anything else", [] { throw 42; }, first_line + QStringLiteral("\nНеизвестная ошибка.")},
    };
    QWidget parent;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the box of the previous case, so that the size of 1 checked below counts this case
        // only.
        MessageBox::reset_for_tests();
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        const bool done = guard_generation(&parent, QStringLiteral("Документы"), first_line, c.action);
        // The guard returns true only for the action that throws nothing, which is the case with
        // no expected text.
        EXPECT_EQ(done, c.shown.isEmpty());
        const QList<MessageBox::Shown> &shown = MessageBox::shown_for_tests();
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(shown.isEmpty());
            continue;
        }
        // ASSERT leaves the test at once, because the lines below read shown[0] and an empty list
        // has no such element.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].kind, MessageBox::Kind::Warning);
        EXPECT_EQ(shown[0].title, QStringLiteral("Документы"));
        EXPECT_EQ(shown[0].text, c.shown);
    }
}

} // namespace
