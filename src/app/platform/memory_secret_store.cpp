/*
 * Keeps secrets in a map guarded by one mutex. Reading, writing and removing take the lock first
 * and test the availability flag under it, so a concurrent switch cannot fall between the test and
 * the map access.
 */
#include "platform/memory_secret_store.h"

#include "errors.h"

std::optional<QString> MemorySecretStore::read(const QString &key) {
    std::lock_guard lock(m_mutex);
    check_available();
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        return std::nullopt;
    return *it;
}

void MemorySecretStore::write(const QString &key, const QString &value) {
    std::lock_guard lock(m_mutex);
    check_available();
    m_entries.insert(key, value);
}

void MemorySecretStore::remove(const QString &key) {
    std::lock_guard lock(m_mutex);
    check_available();
    m_entries.remove(key);
}

void MemorySecretStore::set_available(bool available) {
    std::lock_guard lock(m_mutex);
    m_available = available;
}

QMap<QString, QString> MemorySecretStore::entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

// The caller must already hold m_mutex; it is not recursive, so it must not be locked again here.
void MemorySecretStore::check_available() const {
    if (!m_available)
        throw DataStorageError(QStringLiteral("Хранилище учетных данных системы недоступно."));
}
