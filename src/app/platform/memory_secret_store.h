#pragma once

#include "platform/secret_store.h"

#include <QMap>
#include <QString>

#include <mutex>

// A secret store in memory, for tests. It can be switched to behave like an
// unreachable store: every operation then fails as the real one would.
class MemorySecretStore : public SecretStore {
public:
    std::optional<QString> read(const QString &key) override;
    void write(const QString &key, const QString &value) override;
    void remove(const QString &key) override;

    void set_available(bool available);
    // What the store holds, read without going through the failure switch.
    QMap<QString, QString> entries() const;

private:
    void check_available() const;

    mutable std::mutex m_mutex;
    QMap<QString, QString> m_entries;
    bool m_available = true;
};
