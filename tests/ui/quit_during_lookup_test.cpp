// Quitting the program while network lookups run: the event loop ends as it does when
// the last window closes, and the process must then end normally, nothing left running.

#include "database/init_db.h"
#include "platform/http_test_server.h"
#include "repositories/settings_repository.h"
#include "services/providers/provider_test_support.h"
#include "support/test_env.h"
#include "ui/dialogs/employee_dialog.h"
#include "ui/dialogs/employer_dialog.h"
#include "ui/message_box.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

constexpr char CHILD_VARIABLE[] = "KADRION_QUIT_DURING_LOOKUP_CHILD";
const QString CHILD_TEST = QStringLiteral("QuitDuringLookupTest.ChildQuitsWhileBothLookupsWait");

using QuitDuringLookupTest = SandboxTest;

// Run by the test below in a process of its own: an INN search of an employee card and a
// fill by INN of an employer card wait on a check server that never answers, both cards
// are closed, and the event loop ends.
TEST_F(QuitDuringLookupTest, ChildQuitsWhileBothLookupsWait) {
    if (!qEnvironmentVariableIsSet(CHILD_VARIABLE))
        GTEST_SKIP() << "run in a process of its own by QuitDuringLookupTest.TheProcessEndsNormally";
    initialize_database();
    HttpTestServer server;
    ASSERT_TRUE(server.listening());
    server.fallback(HttpTestServer::silent());
    SettingsRepository().set_value(QStringLiteral("server_base_url"), server.origin());
    SettingsRepository().set_value(QStringLiteral("provider_assisted_fallback_enabled"), QStringLiteral("0"));
    auto shown = std::make_shared<QStringList>();
    MessageBox::set_responder_for_tests([shown](const MessageBox::Shown &box) {
        shown->append(box.text);
        return QMessageBox::Ok;
    });

    QPointer<QThread> employee_thread;
    QPointer<QThread> employer_thread;
    {
        EmployeeDialog employee_card(nullptr, complete_employee());
        employee_card.start_inn_lookup();
        ASSERT_NE(employee_card.inn_lookup_worker(), nullptr);
        employee_thread = employee_card.inn_lookup_worker()->thread();
        EmployerDialog employer_card;
        employer_card.inn_edit->setText(QStringLiteral("7707083893"));
        employer_card.start_inn_lookup();
        employer_thread = employer_card.lookup_thread();
        ASSERT_FALSE(employer_thread.isNull());
        ASSERT_TRUE(wait_until([&] { return server.requests().size() == 2; }));
        employee_card.reject();
        employer_card.reject();
    }

    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec();
    // Once the loop has ended nothing runs on, and what a lookup still reports reaches nobody.
    EXPECT_TRUE(employee_thread.isNull() || employee_thread->isFinished());
    EXPECT_TRUE(employer_thread.isNull() || employer_thread->isFinished());
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown->isEmpty()) << shown->join(QLatin1Char('\n')).toStdString();
    MessageBox::reset_for_tests();
}

TEST(QuitDuringLookupProcessTest, TheProcessEndsNormally) {
    if (qEnvironmentVariableIsSet(CHILD_VARIABLE))
        GTEST_SKIP();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(CHILD_VARIABLE), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + CHILD_TEST});
    ASSERT_TRUE(child.waitForStarted(30000));
    const bool ended = child.waitForFinished(120000);
    if (!ended)
        child.kill();
    const QString output = QString::fromUtf8(child.readAll());
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test."))) << output.toStdString();
}

} // namespace
