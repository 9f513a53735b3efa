/*
 * Checks how DialogRunner runs dialogs, with a test responder answering them and without one. A
 * responder gets the dialog once it is visible and modal and acts on it as a user would; the
 * runner returns the result code and records each run in shown_for_tests. NameCard refuses an
 * empty name, PickDialog is a second type the responders can tell apart, and SelfStartingCard
 * opens a PickDialog by itself. The later tests cover nesting, early closing, self-deletion and
 * replacing the responder.
 */
#include "ui/dialog_runner.h"

#include "ui/message_box.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A card in miniature: one required field, checked on acceptance; a failed check keeps
// the dialog open with a warning, as the program's cards do.
class NameCard : public QDialog {
    Q_OBJECT
public:
    explicit NameCard(QWidget *parent = nullptr) : QDialog(parent) {
        setWindowTitle(QStringLiteral("Карточка"));
        auto *layout = new QVBoxLayout(this);
        name = new QLineEdit(this);
        name->setObjectName(QStringLiteral("name"));
        layout->addWidget(name);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        ok = buttons->button(QDialogButtonBox::Ok);
        // Goes through the virtual accept below, so a click on OK and a direct call pass the same
        // check.
        connect(buttons, &QDialogButtonBox::accepted, this, &NameCard::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &NameCard::reject);
        layout->addWidget(buttons);
    }
    void accept() override {
        ++accept_calls;
        // Spaces alone count as empty. Returning without QDialog::accept leaves the dialog open
        // and its result unset.
        if (name->text().trimmed().isEmpty()) {
            MessageBox::warning(this, QStringLiteral("Карточка"), QStringLiteral("Укажите имя."));
            return;
        }
        QDialog::accept();
    }

    QLineEdit *name = nullptr;
    QPushButton *ok = nullptr;
    int accept_calls = 0;
};

class PickDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
};

class DialogRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Answers the card's warning at once; a real message box would wait for a user and hang
        // the test.
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
    }
    // Responders capture locals of the test by reference, so they must not outlive it.
    void TearDown() override {
        DialogRunner::reset_for_tests();
        MessageBox::reset_for_tests();
    }
};

TEST_F(DialogRunnerTest, ResponderFillsAndAnswersAsAUserWould) {
    struct Case {
        const char *name;
        std::function<void(NameCard &)> act;
        // What run must return; a code passed to done, such as 7, comes back unchanged.
        int result;
        // True when the responder returned with the dialog still open, which sets a forced close
        // apart from a reject by the card although both give Rejected.
        bool left_open;
        int warnings;
    };
    const Case cases[] = {
        {"filled and OK clicked",
         [](NameCard &card) {
             card.name->setText(QStringLiteral("Иванов"));
             card.ok->click();
         },
         QDialog::Accepted, false, 0},
        {"accept() called directly", [](NameCard &card) {
             card.name->setText(QStringLiteral("Иванов"));
             card.accept();
         },
         QDialog::Accepted, false, 0},
        {"rejected", [](NameCard &card) { card.reject(); }, QDialog::Rejected, false, 0},
        {"done with a code of its own", [](NameCard &card) { card.done(7); }, 7, false, 0},
        // The card's own check refuses: it stays open, and the runner closes it as cancelled.
        {"accept refused by the card's check", [](NameCard &card) { card.ok->click(); }, QDialog::Rejected, true, 1},
        {"no answer at all", [](NameCard &) {}, QDialog::Rejected, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The counts below are expected per case, so installing a responder has to start its
        // record afresh: the refused case leaves one warning, and the case after it expects none.
        MessageBox::set_responder_for_tests([](const MessageBox::Shown &) { return QMessageBox::Ok; });
        bool was_visible = false;
        bool was_modal = false;
        DialogRunner::set_responder_for_tests([&](QDialog &dialog) {
            // Noted inside the responder, since the dialog is hidden again by the time run
            // returns.
            was_visible = dialog.isVisible();
            was_modal = QApplication::activeModalWidget() == &dialog;
            c.act(static_cast<NameCard &>(dialog));
        });
        NameCard card;
        EXPECT_EQ(DialogRunner::run(card), c.result);
        EXPECT_TRUE(was_visible);
        EXPECT_TRUE(was_modal);
        EXPECT_FALSE(card.isVisible());
        // For the refused case: the click calls accept, the empty name raises one warning, the
        // card stays open, and the runner then closes it with Rejected.
        EXPECT_EQ(MessageBox::shown_for_tests().size(), c.warnings);
        const QList<DialogRunner::Shown> &shown = DialogRunner::shown_for_tests();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].class_name, QStringLiteral("NameCard"));
        EXPECT_EQ(shown[0].title, QStringLiteral("Карточка"));
        EXPECT_EQ(shown[0].result, c.result);
        EXPECT_EQ(shown[0].left_open, c.left_open);
        // The modal attribute is the dialog's own again afterwards.
        EXPECT_FALSE(card.testAttribute(Qt::WA_ShowModal));
    }
}

TEST_F(DialogRunnerTest, AcceptedRunsTheDialogAgainWithAFreshResult) {
    int runs = 0;
    DialogRunner::set_responder_for_tests([&runs](QDialog &dialog) {
        // The first run accepts and the second does nothing, so the second must report false and
        // not the Accepted left from the first.
        if (++runs == 1)
            dialog.accept();
        // the second time: left open
    });
    NameCard card;
    // Without a name the card's own check would refuse the first accept.
    card.name->setText(QStringLiteral("Иванов"));
    EXPECT_TRUE(DialogRunner::accepted(card));
    EXPECT_FALSE(DialogRunner::accepted(card));
    EXPECT_EQ(runs, 2);
}

// A card that starts its own initial action once it is shown, on a 0 ms timer object.
class SelfStartingCard : public NameCard {
    Q_OBJECT
public:
    SelfStartingCard() {
        // A repeating timer would open a new PickDialog on each pass of the event loop.
        m_timer.setSingleShot(true);
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] { pick_a_name(this); });
    }
    static void pick_a_name(NameCard *card) {
        // The card is the parent, which lets the responder check that it is visible underneath.
        PickDialog pick(card);
        if (DialogRunner::accepted(pick))
            card->name->setText(QStringLiteral("Из проверки"));
    }

protected:
    void showEvent(QShowEvent *event) override {
        NameCard::showEvent(event);
        // Only starts the timer: the action waits for the event loop, by which time the card is
        // up.
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// The card protocol: an initial action on a 0 ms timer fires while the card is up and
// opens a dialog of its own; that dialog is answered first, then the card.
TEST_F(DialogRunnerTest, DialogOpenedFromAZeroTimerInsideAnotherIsAnsweredFirst) {
    struct Case {
        const char *name;
        std::function<std::unique_ptr<NameCard>()> make;
    };
    const Case cases[] = {
        {"scheduled by the opener before the run",
         [] {
             auto card = std::make_unique<NameCard>();
             NameCard *raw = card.get();
             // The card is the timer's context object, so the call is dropped if the card is
             // destroyed first. It cannot fire before run processes events.
             QTimer::singleShot(0, raw, [raw] { SelfStartingCard::pick_a_name(raw); });
             return card;
         }},
        {"started by the card when shown", [] { return std::make_unique<SelfStartingCard>(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList order;
        DialogRunner::set_responder_for_tests([&order](QDialog &dialog) {
            // Both dialogs reach this one responder, and the type decides the answer.
            if (auto *pick = qobject_cast<PickDialog *>(&dialog)) {
                order.append(QStringLiteral("pick"));
                EXPECT_TRUE(pick->parentWidget()->isVisible());  // the card is up underneath
                pick->accept();
                return;
            }
            auto &card = static_cast<NameCard &>(dialog);
            // Records the name as found, which proves that the picked text was already in the card
            // when its turn came.
            order.append(QStringLiteral("card:") + card.name->text());
            card.accept();
        });
        const std::unique_ptr<NameCard> card = c.make();
        EXPECT_EQ(DialogRunner::run(*card), QDialog::Accepted);
        // The pick is accepted, pick_a_name writes its text into the card, and only then is the
        // card answered.
        EXPECT_EQ(order, QStringList({QStringLiteral("pick"), QStringLiteral("card:Из проверки")}));
        const QList<DialogRunner::Shown> &shown = DialogRunner::shown_for_tests();
        ASSERT_EQ(shown.size(), 2);
        // The record follows the order of opening, not of answering: the card is entry 0 although
        // the pick finished first.
        EXPECT_EQ(shown[0].result, QDialog::Accepted);
        EXPECT_EQ(shown[1].class_name, QStringLiteral("PickDialog"));
        EXPECT_EQ(shown[1].result, QDialog::Accepted);
    }
}

TEST_F(DialogRunnerTest, DialogOpenedByTheResponderComesBackThroughIt) {
    QStringList order;
    DialogRunner::set_responder_for_tests([&order](QDialog &dialog) {
        // Has to be tested first: the run call below comes back into this same function, and
        // treating the pick as a card would nest without end.
        if (qobject_cast<PickDialog *>(&dialog)) {
            order.append(QStringLiteral("pick"));
            dialog.reject();
            return;
        }
        order.append(QStringLiteral("card"));
        PickDialog pick(&dialog);  // a button of the card that opens another dialog
        EXPECT_EQ(DialogRunner::run(pick), QDialog::Rejected);
        order.append(QStringLiteral("card again"));
        dialog.reject();
    });
    NameCard card;
    EXPECT_EQ(DialogRunner::run(card), QDialog::Rejected);
    // "card again" comes last because the inner run returns only after the pick has been answered.
    EXPECT_EQ(order, QStringList({QStringLiteral("card"), QStringLiteral("pick"), QStringLiteral("card again")}));
}

TEST_F(DialogRunnerTest, DialogClosedByItsInitialActionIsNotAnswered) {
    int answered = 0;
    DialogRunner::set_responder_for_tests([&answered](QDialog &dialog) {
        ++answered;
        dialog.accept();
    });
    NameCard card;
    // Fires once the runner processes events, and closes the card before the responder's turn.
    QTimer::singleShot(0, &card, [&card] { card.done(QDialog::Rejected); });
    EXPECT_EQ(DialogRunner::run(card), QDialog::Rejected);
    // The responder would have accepted, so a count of 0 and the Rejected result both show that it
    // was not called.
    EXPECT_EQ(answered, 0);
    ASSERT_EQ(DialogRunner::shown_for_tests().size(), 1);
    EXPECT_FALSE(DialogRunner::shown_for_tests()[0].left_open);
}

TEST_F(DialogRunnerTest, ADialogThatDeletesItselfOnCloseIsSafe) {
    DialogRunner::set_responder_for_tests([](QDialog &dialog) { dialog.accept(); });
    // QPointer turns null when the dialog is deleted, so the last check can tell without touching
    // freed memory.
    QPointer<QDialog> dialog = new QDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    EXPECT_EQ(DialogRunner::run(*dialog), QDialog::Accepted);
    // Closing only schedules the deletion; with no event loop running here, the pending delete
    // event is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(DialogRunnerTest, ResponderMayBeReplacedWhileItRuns) {
    int second = 0;
    DialogRunner::set_responder_for_tests([&second](QDialog &dialog) {
        // Replaces the function that is still executing, which must nevertheless finish and accept
        // its own dialog. The counter is a local of the test, so the new responder does not depend
        // on the old one.
        DialogRunner::set_responder_for_tests([&second](QDialog &inner) {
            ++second;
            inner.reject();
        });
        dialog.accept();
    });
    QDialog first;
    EXPECT_EQ(DialogRunner::run(first), QDialog::Accepted);
    QDialog next;
    // Rejected, with a count of 1, shows that the replacement answered this dialog.
    EXPECT_EQ(DialogRunner::run(next), QDialog::Rejected);
    EXPECT_EQ(second, 1);
}

// Without a responder the dialog runs its own modal loop, as in the program.
TEST_F(DialogRunnerTest, WithoutAResponderTheDialogRunsModally) {
    NameCard card;
    bool was_modal = false;
    // Scheduled beforehand because run blocks until the card closes; the timer fires inside the
    // modal loop and plays the user.
    QTimer::singleShot(0, &card, [&] {
        was_modal = QApplication::activeModalWidget() == &card;
        card.name->setText(QStringLiteral("Иванов"));
        card.ok->click();
    });
    EXPECT_EQ(DialogRunner::run(card), QDialog::Accepted);
    EXPECT_TRUE(was_modal);
    // Runs are recorded only while a responder is installed.
    EXPECT_TRUE(DialogRunner::shown_for_tests().isEmpty());
}

}  // namespace

#include "dialog_runner_test.moc"
