#pragma once

#include "platform/secret_store.h"

#include <QString>

// The operating system's credential store through QtKeychain: the Windows Credential
// Manager, the Secret Service (or KWallet) on Linux. The plain-text fallback of
// QtKeychain is never used: without a store, writing fails.
//
// QtKeychain works asynchronously; each call here waits for its job in a local event
// loop of the calling thread, at most timeout_ms. The local loop lets timers and
// queued signals of that thread run in the middle of the call.
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Ortavin Kadrion"), int timeout_ms = 10'000);

    std::optional<QString> read(const QString &key) override;
    void write(const QString &key, const QString &value) override;
    void remove(const QString &key) override;

private:
    // The Windows Credential Manager files a secret under its key alone, so the key
    // carries the service name to stay apart from other programs' entries.
    QString entry_name(const QString &key) const;

    QString m_service;
    int m_timeout_ms;
};
