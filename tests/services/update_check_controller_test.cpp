/*
 * Drives the update check controller against a local HTTP server with a fresh settings database,
 * from start to finished signal, abort or destruction. The check runs on a worker thread while the
 * test turns its own event loop in wait_until, because the result only arrives through that loop.
 * What a check recorded is then read back from the settings.
 */
#include "services/update_check_controller.h"

#include "database/init_db.h"
#include "platform/http_test_server.h"
#include "repositories/settings_repository.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

class UpdateCheckControllerTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        initialize_database();
        ASSERT_TRUE(server.listening());
    }
    void TearDown() override {
        // The default addresses are static and outlive the fixture, so a test that sets them would
        // otherwise send later controllers to a server that is gone.
        UpdateCheckController::set_default_addresses_for_tests(std::nullopt);
        SandboxTest::TearDown();
    }

    UpdateCheckAddresses addresses(const QString &path) {
        return {server.url(path), server.url("/download.html"), server.url("/updates.html")};
    }

    static QString setting(const QString &key) { return SettingsRepository().get_value(key); }

    HttpTestServer server;
};

TEST_F(UpdateCheckControllerTest, DeliversTheResultOnItsOwnThread) {
    server.route("/latest", HttpTestServer::json(R"({"version": "1.0.0"})"));
    UpdateCheckController controller(addresses("/latest"));
    std::optional<UpdateCheckResult> result;
    Qt::HANDLE received_on = nullptr;
    // With no context object the lambda runs in whichever thread emits finished. The recorded
    // thread id therefore proves that the signal comes from the controller's own thread, and
    // writing to result needs no lock.
    QObject::connect(&controller, &UpdateCheckController::finished, [&](const UpdateCheckResult &r) {
        result = r;
        received_on = QThread::currentThreadId();
    });

    ASSERT_TRUE(controller.start(1.0));
    EXPECT_TRUE(controller.is_running());
    EXPECT_FALSE(controller.start(1.0)); // one check at a time
    ASSERT_TRUE(wait_until([&] { return result.has_value(); }));
    EXPECT_TRUE(result->success);
    EXPECT_TRUE(result->should_notify);
    EXPECT_EQ(result->updates_page_url, server.url("/updates.html"));
    EXPECT_EQ(received_on, QThread::currentThreadId());
    EXPECT_FALSE(controller.is_running());
    EXPECT_EQ(setting(APP_UPDATES_LAST_KNOWN_VERSION_KEY), QStringLiteral("1.0.0"));
    // The refused second start must not have sent a request of its own.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(UpdateCheckControllerTest, FailedCheckStillFinishes) {
    server.route("/latest", HttpTestServer::answer(500, "Internal Server Error", "{}"));
    UpdateCheckController controller(addresses("/latest"));
    std::optional<UpdateCheckResult> result;
    QObject::connect(&controller, &UpdateCheckController::finished, [&](const UpdateCheckResult &r) { result = r; });
    ASSERT_TRUE(controller.start(1.0));
    ASSERT_TRUE(wait_until([&] { return result.has_value(); }));
    EXPECT_FALSE(result->success);
    EXPECT_EQ(setting(APP_UPDATES_LAST_CHECK_ERROR_KEY), QStringLiteral("Сервер вернул ошибку 500"));
}

TEST_F(UpdateCheckControllerTest, AbortStopsASilentServerAtOnceAndRecordsNothing) {
    server.route("/latest", HttpTestServer::silent());
    UpdateCheckController controller(addresses("/latest"));
    bool finished = false;
    QObject::connect(&controller, &UpdateCheckController::finished, [&] { finished = true; });
    ASSERT_TRUE(controller.start(30.0));
    // Waiting for the request to arrive makes sure the abort interrupts an exchange in progress,
    // not one that has yet to begin.
    ASSERT_TRUE(wait_until([&] { return !server.requests().isEmpty(); }));

    QElapsedTimer timer;
    timer.start();
    controller.abort_and_wait();
    // Far below the 30 second time-out given to start, so only a real interruption can pass.
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_FALSE(controller.is_running());
    wait_until([] { return false; }, 200); // let a stray result arrive, if one would
    EXPECT_FALSE(finished);
    EXPECT_EQ(setting(APP_UPDATES_LAST_CHECKED_AT_KEY), QString());
    controller.abort_and_wait(); // harmless when nothing runs
}

TEST_F(UpdateCheckControllerTest, DestroyingTheControllerDuringACheckJoinsItsThread) {
    server.route("/latest", HttpTestServer::trickle(50));
    // Must come before the construction below, which passes no addresses and so relies on these
    // defaults.
    UpdateCheckController::set_default_addresses_for_tests(addresses("/latest"));
    auto controller = std::make_unique<UpdateCheckController>();
    ASSERT_TRUE(controller->start(30.0));
    ASSERT_TRUE(wait_until([&] { return !server.requests().isEmpty(); }));
    QElapsedTimer timer;
    timer.start();
    controller.reset();
    EXPECT_LT(timer.elapsed(), 2000);
    // The released thread and worker go away with the next turns of the loop.
    wait_until([] { return false; }, 100);
}

} // namespace
