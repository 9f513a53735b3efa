#include "errors.h"
#include "platform/memory_secret_store.h"
#include "platform/secret_store.h"

#include <QThread>
#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(MemorySecretStoreTest, KeepsRemovesAndReportsMissingEntries) {
    MemorySecretStore store;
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
    try {
        store.read(QStringLiteral("k"));
    } catch (const DataStorageError &e) {
        EXPECT_FALSE(e.message().isEmpty());
    }

    store.set_available(true);
    EXPECT_EQ(store.read(QStringLiteral("k")), QStringLiteral("v"));
}

TEST(SecretStoreSlotTest, InstalledStoreIsWhatEveryThreadGets) {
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
    ASSERT_TRUE(worker->wait(5000));
    EXPECT_EQ(seen_by_worker, mine);
    EXPECT_EQ(mine->entries().value(QStringLiteral("k")), QStringLiteral("from worker"));

    set_secret_store_for_tests(std::make_shared<MemorySecretStore>());
}

} // namespace
