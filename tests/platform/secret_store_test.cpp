/*
 * Tests the in-memory secret store, the process-wide slot that hands out the current store, and
 * the keychain store on a system where no credential store can be reached. Failed operations
 * surface as DataStorageError. The slot is shared by the whole process, so the test that replaces
 * its store installs a fresh one at the end.
 */
#include "errors.h"
#include "platform/keychain_secret_store.h"
#include "platform/memory_secret_store.h"
#include "platform/secret_store.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include "support/test_env.h"

#include <functional>
#include <memory>

namespace {

TEST(MemorySecretStoreTest, KeepsRemovesAndReportsMissingEntries) {
    MemorySecretStore store;
    // A missing entry reads as nullopt, which keeps it distinct from a stored empty string.
    EXPECT_EQ(store.read(QStringLiteral("k")), std::nullopt);

    store.write(QStringLiteral("k"), QStringLiteral("первый"));
    store.write(QStringLiteral("k"), QStringLiteral("второй"));
    EXPECT_EQ(store.read(QStringLiteral("k")), QStringLiteral("второй"));
    EXPECT_EQ(store.read(QStringLiteral("other")), std::nullopt);

    store.remove(QStringLiteral("k"));
    store.remove(QStringLiteral("k")); // a missing entry is no error
    EXPECT_EQ(store.read(QStringLiteral("k")), std::nullopt);
}

TEST(MemorySecretStoreTest, UnavailableStoreFailsEveryOperationAndKeepsItsEntries) {
    MemorySecretStore store;
    store.write(QStringLiteral("k"), QStringLiteral("v"));
    store.set_available(false);

    EXPECT_THROW(store.read(QStringLiteral("k")), DataStorageError);
    EXPECT_THROW(store.write(QStringLiteral("k"), QStringLiteral("w")), DataStorageError);
    EXPECT_THROW(store.remove(QStringLiteral("k")), DataStorageError);
    // EXPECT_THROW discards the exception, so the read is repeated to look at its message.
    try {
        store.read(QStringLiteral("k"));
    } catch (const DataStorageError &e) {
        EXPECT_FALSE(e.message().isEmpty());
    }

    store.set_available(true);
    // The value is still "v": neither the refused write of "w" nor the refused removal touched the
    // entry.
    EXPECT_EQ(store.read(QStringLiteral("k")), QStringLiteral("v"));
}

TEST(SecretStoreSlotTest, InstalledStoreIsWhatEveryThreadGets) {
    // This has to come before the test installs its own store, or it would only find that one.
    EXPECT_NE(dynamic_cast<MemorySecretStore *>(secret_store().get()), nullptr)
        << "the test process must never use the platform's credential store";

    const auto mine = std::make_shared<MemorySecretStore>();
    set_secret_store_for_tests(mine);
    EXPECT_EQ(secret_store(), mine);

    std::shared_ptr<SecretStore> seen_by_worker;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        seen_by_worker = secret_store();
        seen_by_worker->write(QStringLiteral("k"), QStringLiteral("from worker"));
    }));
    worker->start();
    // Waiting ends the worker's access to the captured locals, so the result can be read below
    // without a lock.
    ASSERT_TRUE(worker->wait(5000));
    EXPECT_EQ(seen_by_worker, mine);
    EXPECT_EQ(mine->entries().value(QStringLiteral("k")), QStringLiteral("from worker"));

    // Otherwise the entry written by the worker would be visible to later tests in this process.
    set_secret_store_for_tests(std::make_shared<MemorySecretStore>());
}

// The real store on a machine without a session bus (and so without any credential
// store): every failure reads in Russian, the backend's English text stays out.
class KeychainSecretStoreTest : public SandboxTest {};

TEST_F(KeychainSecretStoreTest, FailuresWithoutAStoreReadInRussian) {
#ifndef Q_OS_LINUX
    // Skipping returns from the test, so on other platforms none of the calls below run.
    GTEST_SKIP() << "only a Linux machine can be kept away from its credential store";
#endif
    // The variables must be set before the store is used. The bus address names a socket inside
    // the sandbox, the runtime directory moves there too, and the empty display variables leave no
    // desktop session to find a bus through.
    set_env("DBUS_SESSION_BUS_ADDRESS", QStringLiteral("unix:path=") + sandbox() + QStringLiteral("/no-bus"));
    set_env("XDG_RUNTIME_DIR", sandbox());
    set_env("DISPLAY", QString());
    set_env("WAYLAND_DISPLAY", QString());
    KeychainSecretStore store(QStringLiteral("Kadrion test ") + QString::number(QCoreApplication::applicationPid()),
                              5000);

    const QString unavailable = QStringLiteral("Хранилище учетных данных системы недоступно.");
    const std::function<void()> calls[] = {
        [&] { store.read(QStringLiteral("k")); },
        [&] { store.write(QStringLiteral("k"), QStringLiteral("v")); },
        [&] { store.remove(QStringLiteral("k")); },
    };
    // Indexed together with `calls`: the message at i belongs to the operation at i.
    const QString first_lines[] = {
        QStringLiteral("Не удалось прочитать данные из хранилища учетных данных системы."),
        QStringLiteral("Не удалось сохранить данные в хранилище учетных данных системы."),
        QStringLiteral("Не удалось удалить данные из хранилища учетных данных системы."),
    };
    for (int i = 0; i < 3; ++i) {
        try {
            calls[i]();
            ADD_FAILURE() << "call " << i << " reached a credential store";
        } catch (const DataStorageError &e) {
            // The first line says which operation failed, the second why. Two reasons are accepted
            // for the second line.
            const QStringList lines = e.message().split(QLatin1Char('\n'));
            ASSERT_EQ(lines.size(), 2) << e.message().toStdString();
            EXPECT_EQ(lines[0], first_lines[i]);
            EXPECT_TRUE(lines[1] == unavailable ||
                        lines[1] == QStringLiteral("В системе не найдено хранилище учетных данных."))
                << lines[1].toStdString();
            // Any Latin letter fails the check, so the service name and the key must stay out of
            // the message as well as the backend's text.
            static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
            EXPECT_FALSE(e.message().contains(latin)) << e.message().toStdString();
        }
    }
}

} // namespace
