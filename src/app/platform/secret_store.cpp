/*
 * Hands out one process-wide secret store, guarded by a mutex and replaceable by tests.
 */
#include "platform/secret_store.h"

#include "platform/keychain_secret_store.h"

#include <mutex>

namespace {

struct StoreSlot {
    std::mutex mutex;
    std::shared_ptr<SecretStore> store;
};

StoreSlot &slot() {
    static StoreSlot instance;
    return instance;
}

} // namespace

std::shared_ptr<SecretStore> secret_store() {
    StoreSlot &s = slot();
    std::lock_guard lock(s.mutex);
    // Creating it under the lock gives concurrent first callers the same instance; an installed
    // nullptr leads here again.
    if (!s.store)
        s.store = std::make_shared<KeychainSecretStore>();
    return s.store;
}

void set_secret_store_for_tests(std::shared_ptr<SecretStore> store) {
    StoreSlot &s = slot();
    std::lock_guard lock(s.mutex);
    s.store = std::move(store);
}
