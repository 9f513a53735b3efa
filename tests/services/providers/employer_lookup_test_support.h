/*
 * Gives employer registry tests a fixture that replaces the clock, the service addresses and the
 * time-out unit in SetUp and undoes this in TearDown. A test stores its switches through the
 * settings repository, gives the two servers their answers and calls lookup(). The replacements
 * are made through free or static functions and not held in the fixture, so TearDown has to undo
 * them before the next test starts.
 */
#pragma once

// A database of its own, a check server and a register search site on 127.0.0.1, the
// program's clock pinned to a moment the test moves, and a fresh failure memory.

#include "database/init_db.h"
#include "platform/http_test_server.h"
#include "repositories/settings_repository.h"
#include "services/providers/employer_registry_provider.h"
#include "services/providers/online_lookup_support.h"
#include "services/time_utils.h"
#include "support/test_env.h"

#include <QDateTime>

#include <memory>

inline const QString INN_10 = QStringLiteral("7707083893");
inline const QString INN_12 = QStringLiteral("500100732259");
inline const QString MANUAL_SEARCH_URL = QStringLiteral("https://pb.example/search.html");
inline const QString LOOKUP_PINNED_TIMESTAMP = QStringLiteral("2024-03-07T10:00:00");

class EmployerLookupTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // The same moment as LOOKUP_PINNED_TIMESTAMP; change both together.
        m_now = QDateTime(QDate(2024, 3, 7), QTime(10, 0, 0));
        // The clock reads m_now at each call, so advance_clock() works at once. It captures this,
        // so it must be reset before the fixture is destroyed.
        set_clock_for_tests([this] { return m_now; });
        initialize_database();
        ASSERT_TRUE(check_server.listening());
        ASSERT_TRUE(register_site.listening());
        online_lookup::set_timeout_unit_for_tests(50);
        // The memory outlives a provider object, and lookup() makes a new one each time, so it is
        // cleared explicitly before and after each test.
        AssistedEmployerRegistryProvider::reset_live_failure_memory_for_tests();
        set_tax_service_addresses_for_tests(TaxServiceAddresses{register_site.url("/"), MANUAL_SEARCH_URL});
        set(QStringLiteral("server_base_url"), check_server.origin());
    }
    void TearDown() override {
        set_tax_service_addresses_for_tests(std::nullopt);
        AssistedEmployerRegistryProvider::reset_live_failure_memory_for_tests();
        online_lookup::set_timeout_unit_for_tests(0);
        reset_clock();
        SandboxTest::TearDown();
    }

    static void set(const QString &key, const QString &value) { SettingsRepository().set_value(key, value); }
    // Live checks on, the check server off, the register search on.
    static void use_register_search() {
        set(QStringLiteral("enable_server_employer_lookup"), QStringLiteral("0"));
        set(QStringLiteral("employer_inn_live_enabled"), QStringLiteral("1"));
    }
    static void assisted_fallback(bool on) {
        set(QStringLiteral("provider_assisted_fallback_enabled"), on ? QStringLiteral("1") : QStringLiteral("0"));
    }

    void advance_clock(int seconds) { m_now = m_now.addSecs(seconds); }

    ProviderResult lookup(const QString &inn, const QVariantMap &snapshot = {}) {
        return AssistedEmployerRegistryProvider().lookup(inn, snapshot);
    }

    // Answers with each handler in turn; the last one answers every later request.
    static HttpTestServer::Handler in_turn(QList<HttpTestServer::Handler> handlers) {
        // Copies of the returned handler share this counter, so the sequence goes on whichever
        // copy is called.
        auto next = std::make_shared<int>(0);
        return [handlers, next](QTcpSocket *socket, const RecordedHttpRequest &request) {
            // With two handlers the requests get 0, 1, 1, 1. The list must not be empty, as the
            // index would be -1.
            const int i = std::min<int>(*next, int(handlers.size()) - 1);
            ++*next;
            handlers.at(i)(socket, request);
        };
    }

    HttpTestServer check_server;
    HttpTestServer register_site;

private:
    QDateTime m_now;
};
